#pragma once

// The user's own commands and report definitions as the menus list them and
// the runs read them: the documents under DataDir + "USERCMD/" and
// DataDir + "xlsdef/", the order of the command menu, the substitution of an
// object's values into a command, and the names of report sheets. Nothing
// here needs a window.

#include <QDomElement>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vn
{

// The refusal of a document whose envelope is of a later (or no) version.
inline constexpr const char *UnsupportedVersionText = "このバージョンのファイルには対応していません。";
// The refusal of a document that is not well-formed XML.
inline constexpr const char *UnknownFormatText = "指定されたファイルの形式を認識できません。";

class EDocumentError : public std::runtime_error
{
public:
    enum Kind { Unreadable, Malformed, Refused };
    EDocumentError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// The document an element was read from, held for as long as the element
// is: a DOM element does not keep its document alive, and one whose document
// has gone reaches freed memory through its siblings and its parent.
struct TvnDocumentHolder
{
    QDomDocument Document;
};
// An element together with its document (the document is released last).
class TvnDocElement : private TvnDocumentHolder, public QDomElement
{
public:
    TvnDocElement() = default;
    TvnDocElement(const QDomDocument &document, const QDomElement &element)
        : TvnDocumentHolder{document}, QDomElement(element)
    {
    }
};

// Reads a document of the program's envelope (root "VNDOC", attribute
// "VNDOC-VERSION" at most 2; a missing attribute counts as
// `missingVersion`) and answers its first child element named `element`,
// null when there is none. Throws EDocumentError. Keep the answer as a
// TvnDocElement while its siblings or parent are walked.
TvnDocElement ReadVnDocument(const QString &file, const QString &element, double missingVersion);

// A value of a document element: the attribute of that name, else the text
// of the first child element of that name; empty when neither exists.
QString DocText(const QDomElement &element, const QString &name);
// As an integer; 0 when missing or not a number.
int DocInt(const QDomElement &element, const QString &name);
// "1", "-1", "true", "yes" (any case) are true; everything else false.
bool DocBool(const QDomElement &element, const QString &name);

// A menu shortcut stored as virtual-key code + 8192 Shift + 16384 Ctrl +
// 32768 Alt; empty for 0 or a key this desktop has no name for.
QKeySequence ShortCutFromStored(int stored);
// The stored form of a shortcut's first key; 0 for none or a key without a
// virtual-key code of its own.
int StoredFromShortCut(const QKeySequence &shortcut);

// --- User commands -------------------------------------------------------------

struct TvnCommandEntry
{
    QString Name;
    int Seq = 0;
    int ShortCut = 0;
};

// The commands of a folder ("*.cmd") in menu order: by name without regard
// to case, then by SEQ with an exchange sort (entries of equal SEQ keep
// whatever order it leaves). A document that cannot be read is listed with
// SEQ and shortcut 0. A document without a version counts as of that
// version: the menu accepts it (0), the command editor refuses it (99.9).
QList<TvnCommandEntry> ListUserCommands(const QString &folder, double missingVersion = 0);
// The exchange sort itself.
void OrderBySeq(QList<TvnCommandEntry> &entries);

struct TvnUserCommand
{
    bool Dialog = false;
    bool SQLWindow = false;
    // Per-object runs go on with the next object after a failure.
    bool GoOnAfterError = false;
    QString SQL;
};
// One command document; every failure ends with the silent abort.
TvnUserCommand LoadUserCommandFile(const QString &file);

// Raised when a value cannot be put into the statement without changing
// what it does.
class EMarkerRefused : public std::runtime_error
{
public:
    explicit EMarkerRefused(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The statement with an object's values in place of its markers ("&NAME",
// "&OWNER", "&TYPE", "&0", and "&1" ... "&n" for the sub-items but the
// last; the highest number that fits is taken, case does not matter). The
// text is read once, so a value is never read as a marker. Inside a
// single-quoted literal a value has its quotes doubled, inside a
// double-quoted name its double quotes; elsewhere the name and owner go
// through the identifier quoting and any other value holding a quote, a
// double quote, ";", a comment's "--", "/*" or "*/", or a line break is
// refused with EMarkerRefused.
QString SubstituteMarkers(const QString &sql, const QString &caption, const QStringList &subItems);

// --- Report definitions --------------------------------------------------------

struct TvnReportEntry
{
    QString Name;
    // 0 object list, 1 one workbook per object, 2 one sheet per object;
    // "OUTPUTTYPE" + 1 for definition sheets.
    int Tag = 0;
};
// The definitions of a folder ("*.def"), sorted by name without regard to
// case; a document that cannot be read gives tag 0.
QList<TvnReportEntry> ListReports(const QString &folder);

// One cell item of an object-list definition: the row of the item table,
// its worksheet row and column.
struct TvnDocCell
{
    int Item = 0;
    int Row = 0;
    int Col = 0;
};
struct TvnListDefinition
{
    QString Template;
    int BodyTop = 0;
    int BodyCount = 0;
    QList<TvnDocCell> Header;
    QList<TvnDocCell> Body;
};
// Reads an object-list definition; a missing BODYTOP or BODYCOUNT is an
// error. Throws EDocumentError.
TvnListDefinition ReadListDefinition(const QString &file);
// The template a definition names: a bare name lies in the definition
// folder; the same name with the output's extension is taken when that file
// exists. Empty when the definition names none.
QString ResolveTemplate(const QString &name, const QString &definitionFolder,
                        const QString &outputFile);

// A worksheet name from free text: the characters that a file or sheet name
// may not hold removed, cut to 31 characters, and made unique among `taken`
// (without regard to case) by a numeric suffix "_2", "_3" ...
QString UniqueSheetName(const QString &text, const QStringList &taken);

} // namespace vn
