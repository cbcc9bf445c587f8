// Excel definition documents written and read back, the documents refused,
// and definition sheets written from a template made here, read back with
// an independent reader (zipfile and ElementTree, not our workbook layer).
#include "datautil/vndefdoc.h"
#include "datautil/vndefsheet.h"
#include "main/vnusercmd.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // An ASSERT in a void helper ends only this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString &file)
{
    QFile f(file);
    // An unreadable file reads as empty bytes, which never equals the expected contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One of every part: items of all three groups, a template, every number.
TvnDefDocument sample(int type)
{
    TvnDefDocument d;
    d.Present = d.HasBodyTop = d.HasBodyCount = true;
    d.XlsFile = u"フォーム/定義.xlsx"_s;
    d.BodyTop = 6;
    d.BodyCount = 12;
    d.OutputType = 1;
    d.Type = type;
    d.Header = {{diSchema, 2, 3}, {diComment, 3, 3}};
    d.Body = {{diSeq, 1, 1}, {diComment, 2, 5}};
    // A second body list is only filled for tables, so only the table round trip covers Body2.
    if (type == diTable)
        d.Body2 = {{diConstName, 1, 2}};
    return d;
}

TEST(DefinitionDocument, RoundTripPerType)
{
    QTemporaryDir dir;
    // Each type is written over the same file and must read back equal, field by field, through
    // operator==.
    for (int type : {diObject, diTable, diView}) {
        const QString file = dir.filePath(u"d.def"_s);
        const TvnDefDocument d = sample(type);
        WriteDefinitionFile(file, d);
        EXPECT_EQ(ReadDefinitionFile(file), d) << type;
        // Attributes and items in the order the other readers expect.
        const QByteArray bytes = readBytes(file);
        // indexOf returns -1 for a missing key, which breaks the rising order and fails the check.
        const qsizetype order[] = {bytes.indexOf("XLSFILE="),   bytes.indexOf("BODYTOP="),
                                   bytes.indexOf("BODYCOUNT="), bytes.indexOf("OUTPUTTYPE="),
                                   bytes.indexOf("TYPE=\""),    bytes.indexOf("<HEADER"),
                                   bytes.indexOf("<BODY ")};
        for (size_t i = 1; i < std::size(order); ++i)
            EXPECT_LT(order[i - 1], order[i]) << type << " " << i;
        EXPECT_TRUE(bytes.contains("VNDOC-VERSION=\"2\""));
    }
}

TEST(DefinitionDocument, UnknownKeysReadAsObjectListAndAreWrittenBackAsObject)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"d.def"_s);
    // Unknown names fall back: the TYPE "NOSUCH" and the BODY item "nosuch" both read as diObject.
    // The OTHER element and the FOOTER item are skipped, so Header and Body keep one item each.
    writeFile(file, R"(<?xml version="1.0"?><VNDOC VNDOC-VERSION="2"><OTHER/>
        <XLSDEF XLSFILE="" BODYTOP="3" BODYCOUNT="4" OUTPUTTYPE="0" TYPE="NOSUCH">
        <HEADER NAME="SCHEMA" ROW="1" COL="2"/><BODY NAME="nosuch" ROW="1"/><FOOTER NAME="SEQ"/>
        </XLSDEF></VNDOC>)");
    const TvnDefDocument d = ReadDefinitionFile(file);
    EXPECT_EQ(d.Type, diObject);
    ASSERT_EQ(d.Body.size(), 1);
    EXPECT_EQ(d.Body[0], (TvnDefItem{diObject, 1, 0})); // a missing COL reads as 0
    EXPECT_EQ(d.Header.size(), 1);
    // Writing the document back turns the fallback into the name "OBJECT" with COL="0".
    const QByteArray written = DefinitionDocument(d);
    EXPECT_TRUE(written.contains(R"(<BODY NAME="OBJECT" ROW="1" COL="0"/>)")) << written.data();
    EXPECT_TRUE(written.contains(R"(TYPE="OBJECT")"));
    // "INDEX" is in the item table but is no definition type.
    writeFile(file, R"(<VNDOC VNDOC-VERSION="1"><XLSDEF TYPE="INDEX"/></VNDOC>)");
    const TvnDefDocument index = ReadDefinitionFile(file);
    EXPECT_EQ(index.Type, 3);
    EXPECT_FALSE(DefinitionTypes().contains(index.Type));
    EXPECT_FALSE(index.HasBodyTop || index.HasBodyCount);
}

// What follows the definition element (more elements, text, a second
// definition) is read while the document still stands: the last definition
// counts, and nothing reaches freed memory.
TEST(DefinitionDocument, ContentAfterTheDefinitionIsReadSafely)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"after.def"_s);
    const struct {
        const char *name;
        const char *content;
        int bodyTop;
    } cases[] = {
        {"element after", R"(<VNDOC VNDOC-VERSION="2"><XLSDEF BODYTOP="3"/><OTHER/></VNDOC>)", 3},
        {"text after", R"(<VNDOC VNDOC-VERSION="2"><XLSDEF BODYTOP="4"/>tail text</VNDOC>)", 4},
        {"second definition", R"(<VNDOC VNDOC-VERSION="2"><XLSDEF BODYTOP="1"/>x<XLSDEF BODYTOP="5"/><Y/></VNDOC>)", 5},
    };
    for (const auto &c : cases) {
        writeFile(file, c.content);
        const TvnDefDocument d = ReadDefinitionFile(file);
        EXPECT_TRUE(d.Present) << c.name;
        EXPECT_EQ(d.BodyTop, c.bodyTop) << c.name;
    }
}

TEST(DefinitionDocument, RefusedEnvelopes)
{
    const struct
    {
        const char *name;
        QByteArray content;
        EDocumentError::Kind kind;
    } cases[] = {
        {"later_version", R"(<VNDOC VNDOC-VERSION="2.5"><XLSDEF/></VNDOC>)", EDocumentError::Refused},
        {"no_version", R"(<VNDOC><XLSDEF/></VNDOC>)", EDocumentError::Refused},
        {"version_not_a_number", R"(<VNDOC VNDOC-VERSION="two"><XLSDEF/></VNDOC>)",
         EDocumentError::Refused},
        {"foreign_root", R"(<vndoc VNDOC-VERSION="2"><XLSDEF/></vndoc>)", EDocumentError::Refused},
        {"not_xml", "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF>", EDocumentError::Malformed},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString file = dir.filePath(u"d.def"_s);
        writeFile(file, c.content);
        // If no exception is thrown, the document was read and ADD_FAILURE records the case.
        try {
            ReadDefinitionFile(file);
            ADD_FAILURE() << c.name << " was read";
        } catch (const EDocumentError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.kind == EDocumentError::Refused
                                                         ? UnsupportedVersionText
                                                         : UnknownFormatText))
                << c.name;
        }
    }
}

TEST(DefinitionDocument, NamesThatLeaveTheFolderAreRefused)
{
    // Names with parent steps, either slash, a colon, an asterisk or only a blank are refused.
    // Japanese text, an inner space and an inner dot are allowed.
    const std::pair<const char *, bool> cases[] = {
        {"テーブル定義", true}, {"abc 1", true},  {"../x", false}, {"a/b", false},
        {"a\\b", false},       {"..", false},    {" ", false},    {"a:b", false},
        {"a*", false},         {"a.b", true},
    };
    for (const auto &[name, ok] : cases)
        EXPECT_EQ(IsValidDefinitionName(QString::fromUtf8(name)), ok) << name;
}

// --- Definition sheets ------------------------------------------------------

class DefinitionSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The folder ends in "/" because define() and the tests append names to it directly.
        m_folder = m_dir.filePath(u"xlsdef/"_s);
        QDir().mkpath(m_folder);
    }

    // The template: title, header labels, a block of two records of two
    // rows from row 5 with borders, a number format, heights and merges.
    void makeTemplate(const QString &file)
    {
        QProcess p;
        // The script named by DEFSHEET_XLSX runs under the VN_PYTHON3 interpreter. Its "template"
        // mode writes the template file, and the run may take up to 60 seconds.
        p.start(QStringLiteral(VN_PYTHON3),
                {QString::fromUtf8(DEFSHEET_XLSX), u"template"_s, file});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QJsonObject readBack(const QString &file)
    {
        QProcess p;
        // The "read" mode prints the workbook as JSON: sheets, cells with value, type, format,
        // border and formula, row heights, merges and the selection.
        p.start(QStringLiteral(VN_PYTHON3), {QString::fromUtf8(DEFSHEET_XLSX), u"read"_s, file});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "cannot read " << file.toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            // On failure an empty object is returned, so later lookups come out undefined and fail
            // their own checks.
            return {};
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    void define(const QString &name, const TvnDefDocument &d)
    {
        WriteDefinitionFile(m_folder + name + u".def"_s, d);
    }

    QString write(const QString &definition, const TvnDocSource &source)
    {
        const QString target = m_dir.filePath(u"out/"_s + definition + u".xlsx"_s);
        // The callback hands back the same source whatever definition was read, and the output
        // goes into an out/ subfolder.
        WriteDocFile(m_folder, definition, target, [&](const TvnDefDocument &) { return source; });
        return target;
    }

    static TvnDefDocument tableDefinition(const QString &xlsFile)
    {
        TvnDefDocument d;
        d.Present = d.HasBodyTop = d.HasBodyCount = true;
        d.XlsFile = xlsFile;
        d.BodyTop = 5;
        d.BodyCount = 2;
        d.Type = diTable;
        d.Header = {{diSchema, 2, 2}, {diTableName, 3, 2}, {diLogging, 2, 4}, {diPctFree, 3, 4},
                    {diViewName, 1, 6}};
        d.Body = {{diSeq, 1, 1},    {diColumnName, 1, 2}, {diDataType, 1, 3}, {diPK, 1, 4},
                  {diLength, 2, 1}, {diScale, 2, 2},      {diComment, 2, 3}};
        d.Body2 = {{diSeq, 1, 1}, {diConstName, 1, 2}, {diConstValue, 1, 3}};
        return d;
    }

    static TvnDocSource tableSource()
    {
        TvnDocSource s;
        s.Header = {{diSchema, u"HR"_s}, {diTableName, u"EMP_T"_s}, {diLogging, true},
                    {diPctFree, u"10"_s}, {diViewName, u"not a table item"_s}};
        // The ID length "10,2" is written as a length of "10" and a scale of "2" (A6 and B6). The
        // NAME comment starts with blanks and "=" to test that it is not written as a formula.
        s.Columns = {{u"ID"_s, u"NUMBER"_s, u"10,2"_s, true, {}, u"番号"_s},
                     {u"NAME"_s, u"VARCHAR2"_s, u"30"_s, false, u"'x'"_s, u"  =SUM(A1)"_s},
                     {u"CREATED"_s, u"DATE"_s, {}, false, {}, {}}};
        s.PrimaryKey = {u"ID"_s};
        s.Constraints = {{66, u"PK_T"_s, u"(ID)"_s},
                         {66, u"CK_T"_s, u"(NAME IS NOT NULL)"_s},
                         {46, u"IX_T"_s, u"(CREATED)"_s}};
        return s;
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

QJsonValue cell(const QJsonObject &sheet, const char *ref, const char *what = "v")
{
    // Returns the cell's attribute `what`, by default its value "v"; the result is undefined when
    // the cell or attribute is missing.
    return sheet["cells"][QString::fromLatin1(ref)][QString::fromLatin1(what)];
}

TEST_F(DefinitionSheet, TableFromTemplateRepeatsTheRecordBlockWithItsFormats)
{
    // A bare template name with another extension: the same name with the
    // target's extension in the definition folder is taken.
    makeTemplate(m_folder + u"form.xlsx"_s);
    define(u"table"_s, tableDefinition(u"form.xls"_s));
    // The definition names "form.xls" while the template is "form.xlsx".
    const QJsonObject s = readBack(write(u"table"_s, tableSource()));

    EXPECT_EQ(s["sheets"].toArray().first().toString(), u"定義"_s);
    EXPECT_EQ(cell(s, "A1").toString(), u"テーブル定義書"_s);
    // Header cells, typed.
    EXPECT_EQ(cell(s, "B2").toString(), u"HR"_s);
    EXPECT_EQ(cell(s, "B3").toString(), u"EMP_T"_s);
    EXPECT_EQ(cell(s, "D2", "t").toString(), u"b"_s);
    EXPECT_TRUE(cell(s, "D2").toBool());
    EXPECT_EQ(cell(s, "D3").toString(), u"10"_s);
    EXPECT_TRUE(cell(s, "F1").isUndefined()); // an item of another type

    // 3 columns, a blank record, two constraints, a blank record, the
    // index: 8 records of 2 rows in blocks of 2 records = 4 blocks.
    const struct
    {
        int row;
        QJsonValue a, b, c, d;
    } records[] = {
        {5, 1, u"ID"_s, u"NUMBER"_s, 1},
        {7, 2, u"NAME"_s, u"VARCHAR2"_s, {}},
        {9, 3, u"CREATED"_s, u"DATE"_s, {}},
        {11, {}, {}, {}, {}},
        {13, 1, u"PK_T"_s, u"(ID)"_s, {}},
        {15, 2, u"CK_T"_s, u"(NAME IS NOT NULL)"_s, {}},
        {17, {}, {}, {}, {}},
        {19, 3, u"IX_T"_s, u"(CREATED)"_s, {}},
    };
    for (const auto &r : records) {
        const QByteArray n = QByteArray::number(r.row);
        const QJsonValue got[] = {cell(s, "A" + n), cell(s, "B" + n), cell(s, "C" + n),
                                  cell(s, "D" + n)};
        const QJsonValue want[] = {r.a, r.b, r.c, r.d};
        for (int c = 0; c < 4; ++c) {
            // A null entry ({}) in the table means the cell must be absent, so it is compared as
            // Undefined.
            const QJsonValue expected = want[c].isNull() ? QJsonValue(QJsonValue::Undefined) : want[c];
            EXPECT_EQ(got[c], expected) << "row " << r.row << " column " << c + 1;
        }
        // Every record, copied or not, keeps the template's formats.
        EXPECT_EQ(cell(s, "A" + n, "format").toString(), u"000"_s) << r.row;
        EXPECT_EQ(s["cells"][u"A"_s + QString::number(r.row)]["border"]["top"].toString(), u"medium"_s) << r.row;
        EXPECT_EQ(s["cells"][u"C"_s + QString::number(r.row + 1)]["border"]["left"].toString(), u"thin"_s) << r.row;
        EXPECT_EQ(s["heights"][QString::number(r.row)].toDouble(), 21) << r.row;
        EXPECT_EQ(s["heights"][QString::number(r.row + 1)].toDouble(), 14) << r.row;
        EXPECT_TRUE(s["merged"].toArray().contains(u"C%1:D%1"_s.arg(r.row + 1))) << r.row;
    }
    EXPECT_EQ(cell(s, "A6").toString(), u"10"_s);
    EXPECT_EQ(cell(s, "B6").toString(), u"2"_s);
    EXPECT_EQ(cell(s, "A8").toString(), u"30"_s);
    EXPECT_TRUE(cell(s, "B8").isUndefined());
    EXPECT_EQ(cell(s, "C6").toString(), u"番号"_s);
    // A comment that looks like a formula stays text.
    EXPECT_EQ(cell(s, "C8").toString(), u"  =SUM(A1)"_s);
    EXPECT_FALSE(cell(s, "C8", "formula").toBool());
    // The template's text in the body area is emptied; nothing past it.
    EXPECT_TRUE(cell(s, "B5").toString() != u"template text"_s);
    EXPECT_TRUE(s["heights"]["21"].isUndefined());
    EXPECT_TRUE(cell(s, "A21").isUndefined());
    // One merge per record (8) plus one more in the template gives 9.
    EXPECT_EQ(s["merged"].toArray().size(), 9);
    EXPECT_EQ(s["selection"].toString(), u"A1"_s);
}

TEST_F(DefinitionSheet, RecordBlocksFollowTheRecordCount)
{
    makeTemplate(m_folder + u"form.xlsx"_s);
    TvnDefDocument d = tableDefinition(u"form.xlsx"_s);
    // A block now holds 10 records of 2 rows, 20 rows in all; 25 records need blocks starting at
    // rows 5, 25 and 45, and fill rows 5 to 54.
    d.BodyCount = 10;
    d.Body2.clear();
    define(u"geometry"_s, d);
    TvnDocSource source;
    for (int i = 1; i <= 25; ++i)
        source.Columns.append({u"C%1"_s.arg(i), u"NUMBER"_s, QString::number(i), false, {}, {}});
    EXPECT_EQ(DocRecords(d, source).Total, 25);
    const QJsonObject s = readBack(write(u"geometry"_s, source));
    // Blocks of 20 rows from row 5: the first is the template's, blocks 2
    // and 3 are its copies, and 25 records fill rows 5 to 54.
    for (const char *ref : {"A5", "A25", "A45"})
        EXPECT_EQ(cell(s, ref, "format").toString(), u"000"_s) << ref;
    EXPECT_TRUE(cell(s, "A65", "format").isUndefined());
    // Row 53 holds the 25th record's sequence number as a number, and row 54 its length as text.
    EXPECT_EQ(cell(s, "A53").toDouble(), 25);
    EXPECT_EQ(cell(s, "A54").toString(), u"25"_s);
    EXPECT_TRUE(cell(s, "A55").isUndefined());
    EXPECT_EQ(s["heights"]["45"].toDouble(), 21);
}

TEST_F(DefinitionSheet, EmptyTemplateGivesANewOneSheetWorkbook)
{
    // An empty template name gives a new workbook; records land on the same rows as with the
    // template.
    define(u"plain"_s, tableDefinition(QString()));
    const QJsonObject s = readBack(write(u"plain"_s, tableSource()));
    EXPECT_EQ(s["sheets"].toArray().size(), 1);
    EXPECT_EQ(cell(s, "B3").toString(), u"EMP_T"_s);
    EXPECT_EQ(cell(s, "B9").toString(), u"CREATED"_s);
    EXPECT_EQ(cell(s, "B19").toString(), u"IX_T"_s);
}

TEST_F(DefinitionSheet, ViewRecordsAreItsRowsWithoutKeysOrConstraints)
{
    TvnDefDocument d = tableDefinition(QString());
    d.Type = diView;
    d.Header = {{diViewName, 1, 1}, {diDDL, 1, 2}};
    define(u"view"_s, d);
    TvnDocSource source = tableSource();
    source.View = true;
    source.Header = {{diViewName, u"EMP_V"_s}, {diDDL, u"CREATE VIEW\r\n/\r\n"_s}};
    // The empty column becomes record 4 on row 11, with a sequence number and no name.
    source.Columns.append(TTableColumn{});
    const QJsonObject s = readBack(write(u"view"_s, source));
    EXPECT_EQ(cell(s, "A1").toString(), u"EMP_V"_s);
    EXPECT_EQ(cell(s, "B1").toString(), u"CREATE VIEW\r\n/\r\n"_s);
    EXPECT_EQ(cell(s, "A5").toDouble(), 1);
    EXPECT_TRUE(cell(s, "D5").isUndefined()); // no key position for a view
    EXPECT_EQ(cell(s, "A11").toDouble(), 4);  // the blank row is a record
    EXPECT_TRUE(cell(s, "B11").isUndefined());
    // Views get no constraint records, so nothing follows the column records.
    EXPECT_TRUE(cell(s, "A13").isUndefined()); // no constraint records
}

TEST_F(DefinitionSheet, DocumentsThatCannotBeLaidOutAreRefusedBeforeWriting)
{
    const struct
    {
        const char *name;
        QByteArray xlsdef;
    } cases[] = {
        {"no_records_per_block", R"(<XLSDEF BODYTOP="5" BODYCOUNT="0" TYPE="TABLE"/>)"},
        {"negative_records", R"(<XLSDEF BODYTOP="5" BODYCOUNT="-2" TYPE="TABLE"/>)"},
        {"no_start_row", R"(<XLSDEF BODYCOUNT="2" TYPE="TABLE"/>)"},
        {"no_count", R"(<XLSDEF BODYTOP="2" TYPE="TABLE"/>)"},
    };
    const QString target = m_dir.filePath(u"earlier.xlsx"_s);
    writeFile(target, "earlier");
    for (const auto &c : cases) {
        writeFile(m_folder + u"bad.def"_s,
                  R"(<VNDOC VNDOC-VERSION="2">)" + c.xlsdef + "</VNDOC>");
        bool asked = false;
        try {
            WriteDocFile(m_folder, u"bad"_s, target, [&](const TvnDefDocument &) {
                asked = true;
                return tableSource();
            });
            ADD_FAILURE() << c.name << " was written";
        } catch (const EDocumentError &e) {
            EXPECT_EQ(e.kind(), EDocumentError::Malformed) << c.name;
            EXPECT_EQ(e.message(), QString::fromUtf8(UnknownFormatText)) << c.name;
        }
        // Refusal must come before the source callback runs and before the earlier target file is
        // touched.
        EXPECT_FALSE(asked) << c.name;
        EXPECT_EQ(readBytes(target), "earlier") << c.name;
    }
}

TEST_F(DefinitionSheet, NoBodyItemsLeaveTheBodyAreaAlone)
{
    makeTemplate(m_folder + u"form.xlsx"_s);
    TvnDefDocument d = tableDefinition(u"form.xlsx"_s);
    d.Body.clear();
    d.Body2.clear();
    define(u"header"_s, d);
    const QJsonObject s = readBack(write(u"header"_s, tableSource()));
    EXPECT_EQ(cell(s, "B3").toString(), u"EMP_T"_s);
    EXPECT_EQ(cell(s, "B5").toString(), u"template text"_s);
    // Without body items no block is copied, so A9 keeps no format and B5 keeps the template's
    // text.
    EXPECT_TRUE(cell(s, "A9", "format").isUndefined()); // no block copied
}

TEST(DependencyTree, OneLinePerEntryIndentedByFullWidthBlanks)
{
    // Each depth level adds one full-width blank (U+3000). Lines are joined by "\n" with no
    // newline at the end, and an empty list gives an empty string.
    EXPECT_EQ(DependencyText({{0, u"HR.EMP"_s}, {1, u"HR.DEPT"_s}, {2, u"HR.LOC"_s}}),
              u"HR.EMP\n　HR.DEPT\n　　HR.LOC"_s);
    EXPECT_EQ(DependencyText({}), QString());
}

} // namespace
