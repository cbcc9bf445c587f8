#pragma once

// Internals of the workbook layer: the cell model of a sheet, the package
// parts and the XML reading and writing helpers. Private to src/platform.

#include "platform/workbook.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class QIODevice;
class QXmlStreamReader;
class QXmlStreamAttributes;

namespace vn::platform::xlsx
{

// A message text written in UTF-8 here.
inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline constexpr const char *MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char *RelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char *PackageRelNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char *WorksheetRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char *WorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// An attribute as written: qualified name and value.
struct Attribute {
    QString name;
    QString value;
};
using Attributes = QList<Attribute>;
// The stored attributes without those of the names in `skip` (attributes in
// a namespace are always kept).
Attributes attributesExcept(const QXmlStreamAttributes &all,
                            std::initializer_list<const char *> skip);

// A cell as the model holds it. Cells the program never touched keep their
// stored form (`Raw`: the type attribute and the XML inside the cell, a
// formula for example) and are written back as they were.
struct Cell {
    enum Type : quint8 { Blank, Number, Text, Boolean, Shared, Raw };
    int column = 0;
    int style = 0;     // 0: none
    double number = 0; // Number, Boolean (0/1), Shared (index)
    // Text: the value; Raw: the type attribute, a line feed and the inner
    // XML (one member keeps a million cells small).
    QString text;
    Type type = Blank;

    void setRaw(const QString &typeAttribute, const QByteArray &inner);
    QString rawType() const { return text.left(text.indexOf(u'\n')); }
    QByteArray rawInner() const { return text.mid(text.indexOf(u'\n') + 1).toUtf8(); }
};

struct Row {
    Attributes attributes;   // as stored, without r and spans
    std::vector<Cell> cells; // by column
    Cell *find(int column);
    const Cell *find(int column) const;
    Cell &at(int column);
};

// One <col> range.
struct ColumnRange {
    int min = 0;
    int max = 0;
    Attributes attributes; // without min and max
    double width() const;
};

struct MergeArea {
    int row, column, lastRow, lastColumn;
};

// The parsed model of a sheet and the stored XML its other parts come from.
struct SheetModel {
    QByteArray xml;
    bool parsed = false;
    std::map<int, Row> rows;
    QList<ColumnRange> columns;
    QList<MergeArea> merges;
    double defaultColumnWidth = 8.43;
    QString selection = QStringLiteral("A1");
    QString activeCell = QStringLiteral("A1");
    bool selectionChanged = false;
};

// A relationship of a part.
struct Relationship {
    QString id;
    QString type;
    QString target;
    QString targetMode;
};

// The styles the model needs to know of: how many cell formats there are,
// which are dates, and the date formats it added.
struct StyleInfo {
    int xfCount = 1;
    QList<int> xfNumFmt;         // per cell format
    QHash<int, QString> numFmts; // custom number formats by id
    int addedDate = 0;           // 0 until added
    int addedDateTime = 0;
    int nextNumFmtId = 164;
    bool isDate(int style) const;
};

// Reading.
// The next element start inside the current element; false at its end.
bool nextChild(QXmlStreamReader &reader);
// Throws WorkbookError for the reader's error, naming file and part.
void checkXml(const QXmlStreamReader &reader, const QString &file, const QString &part);
QList<Relationship> parseRelationships(const QByteArray &xml, const QString &file,
                                       const QString &part);
QStringList parseSharedStrings(const QByteArray &xml, const QString &file);
StyleInfo parseStyles(const QByteArray &xml, const QString &file);
void parseSheet(SheetModel &sheet, const QString &file, const QString &part);
// The text of <t> and <r><t> children of a string item or inline string.
QString readStringItem(QXmlStreamReader &reader);

// Writing.
// Escapes for element text and attribute values.
void appendEscaped(QByteArray &out, QStringView text, bool attribute);
// Text that holds characters XML cannot carry writes them as _xHHHH_.
QString encodeCellText(const QString &text);
QString decodeCellText(const QString &text);
// Appends the shortest text that reads back as the same double.
void appendNumber(QByteArray &out, double value);

// Copies the current token of a reader as raw XML, keeping qualified names
// and namespace declarations as they stand.
class XmlCopier
{
public:
    explicit XmlCopier(QByteArray &out) : m_out(out) {}
    void copy(const QXmlStreamReader &reader);
    // An element of our own.
    void start(const QString &qualifiedName, const Attributes &attributes = {});
    void end(const QString &qualifiedName);
    void raw(const QByteArray &bytes);
    // Closes a start tag left open for a possible empty element.
    void flushStart();

private:
    QByteArray &m_out;
    bool m_openStart = false;
};

// Writes `write`'s output in place of the reader's current element and
// moves past that element.
void replaceElement(QXmlStreamReader &reader, XmlCopier &copier,
                    const std::function<void()> &write);

// The sheet's XML with the model's cells, widths, merges and selection.
// `write` receives the output in pieces as it grows.
void writeSheet(const SheetModel &sheet, bool selected, const QString &file, const QString &part,
                const std::function<void(const QByteArray &)> &write);
QByteArray patchStyles(const QByteArray &xml, const StyleInfo &styles, const QString &file);

// A part of the package. One read from a file keeps its entry as stored
// (`stored`, with the entry's method, checksum and unpacked size) until the
// layer reads it through unpack(); one the layer never reads is saved again
// as it was stored, never unpacked.
struct Part {
    Part() = default;
    Part(QByteArray unpacked) : bytes(std::move(unpacked)) {}
    QByteArray bytes;
    bool stored = false;
    int method = 0;
    quint32 crc = 0;
    quint64 size = 0;
};
using Package = QMap<QString, Part>;

// The entries of a package file as stored. Throws WorkbookError naming the
// file: no zip, a damaged or encrypted entry, or an entry name beginning
// with "/" or holding "\\" or a ".." step.
Package readPackage(const QString &file);
// The part's bytes, unpacked in pieces; throws WorkbookError naming the file
// and the part when it passes MaxPartSize or MaxPartRatio, is damaged or is
// packed in a way this layer does not read.
QByteArray unpack(const Part &part, const QString &file, const QString &name);

// The parts of the blank package, by name.
QMap<QString, QByteArray> blankPackage(int sheets);
QByteArray blankSheet();

} // namespace vn::platform::xlsx
