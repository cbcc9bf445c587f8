#pragma once

// Excel definition documents: how the definition sheet of a table or a view,
// or a list of objects, is laid out in a workbook. Kept as
// DataDir + "xlsdef/" + name + ".def" in the program's document envelope;
// the file name without its extension is the definition's name. Items are
// rows of the definition-document item table (FindDocItem). Nothing here
// needs a window.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vn
{

// The rows of the item table (DocItems) the definitions switch on.
enum TvnDocItemRow {
    diObject = 0, diTable = 1, diView = 2,
    diSeq = 5, diSchema = 7, diComment = 10, diTableName = 11, diStorageType = 12,
    diStorage = 13, diLogging = 14, diPctFree = 15, diPctUsed = 16, diIniTrans = 17,
    diMaxTrans = 18, diInitExt = 19, diNextExt = 20, diPctInc = 21, diMinExt = 22,
    diMaxExt = 23, diFreeList = 24, diFreeGroup = 25, diBufferPool = 26, diCache = 27,
    diPartKey = 28, diCross = 29, diCoverCross = 30, diRowMovement = 31, diViewName = 32,
    diDDL = 33, diColumnName = 36, diDataType = 37, diLength = 38, diScale = 39,
    diNotNull = 40, diDefault = 41, diPK = 42, diConstName = 43, diConstValue = 44,
};

// One cell item: header items name an absolute cell; body items the line
// inside one record and the sheet column.
struct TvnDefItem
{
    int Item = 0;
    int Row = 0;
    int Col = 0;
    bool operator==(const TvnDefItem &) const = default;
};

struct TvnDefDocument
{
    // False when the envelope holds no "XLSDEF" element.
    bool Present = false;
    QString XlsFile;
    int BodyTop = 0;
    int BodyCount = 0;
    // Whether the attributes were there at all (a missing one reads as 0).
    bool HasBodyTop = false;
    bool HasBodyCount = false;
    int OutputType = 0;
    // The item-table row of the "TYPE" key; 0 (the object list) when the
    // key is not in the table.
    int Type = 0;
    QList<TvnDefItem> Header;
    QList<TvnDefItem> Body;
    QList<TvnDefItem> Body2;
    bool operator==(const TvnDefDocument &) const = default;
};

// DataDir + "xlsdef/".
QString DefinitionFolder();

// Reads a definition document; the last "XLSDEF" element counts. Throws
// EDocumentError: an unparsable file (Malformed, "指定されたファイルの形式を
// 認識できません。"), a foreign root or a version above 2 or none (Refused).
TvnDefDocument ReadDefinitionFile(const QString &file);
// The document's bytes: every attribute written, items in list order.
QByteArray DefinitionDocument(const TvnDefDocument &doc);
// Writes the document in one step; a failure throws std::runtime_error
// naming the file and leaves any earlier file as it was.
void WriteDefinitionFile(const QString &file, const TvnDefDocument &doc);

// Whether a name typed for a definition is a plain file name of the
// definition folder: not blank, no folder separator, no "." or ".." and no
// character a file name may not hold.
bool IsValidDefinitionName(const QString &name);

// The item rows offered, in table order: the definition types, and per
// type the header, body and second-body items.
QList<int> DefinitionTypes();
QList<int> HeaderItems(int type);
QList<int> BodyItems(int type);
QList<int> Body2Items(int type);

} // namespace vn
