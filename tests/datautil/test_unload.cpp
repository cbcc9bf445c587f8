// The unload's text rules without a server: the control file for a faked
// column list (virtual columns in the middle and last, every kind of date,
// time and interval, quoted names, long fields), the row query that writes
// them through their masks, how each data type is written, the lengths the
// definitions allow, and the loader's parameter lines.
#include "datautil/floader.h"
#include "datautil/vnunload.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

using namespace vn;

namespace
{

// Returns an empty string when the golden file cannot be opened, so the comparison then fails with
// an empty expected text rather than an error.
QString goldenText(const char *name)
{
    QFile file(QString::fromUtf8(TEST_DATA_DIR) + u"/loader/"_qs + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Built once and shared by the control-file and row-query tests, whose goldens depend on this
// order: each entry is name, data type, virtual flag and defined length, with virtual columns at
// index 1 and last, and the CLOB at index 9.
const QList<TUnloadColumn> &columns()
{
    static const QList<TUnloadColumn> c{{u"ID"_qs, u"NUMBER"_qs, false, 22},
                                        {u"SUM"_qs, u"NUMBER"_qs, true, 22},
                                        {u"WHEN"_qs, u"DATE"_qs, false, 7},
                                        {u"Q\"T"_qs, u"VARCHAR2"_qs, false, 2000},
                                        {u"AT"_qs, u"TIMESTAMP(6)"_qs, false, 11},
                                        {u"At zone"_qs, u"TIMESTAMP(9) WITH TIME ZONE"_qs, false, 13},
                                        {u"LOCAL"_qs, u"TIMESTAMP(6) WITH LOCAL TIME ZONE"_qs, false, 11},
                                        {u"YM"_qs, u"INTERVAL YEAR(2) TO MONTH"_qs, false, 5},
                                        {u"DS"_qs, u"INTERVAL DAY(2) TO SECOND(6)"_qs, false, 11},
                                        {u"NOTE"_qs, u"CLOB"_qs, false, 4000},
                                        {u"TOTAL"_qs, u"NUMBER"_qs, true, 22}};
    return c;
}

} // namespace

TEST(UnloadControl, EveryKindByItsMaskAndLongFieldsWithTheirLength)
{
    // One bound per column, in column order, as the control file expects its byte lengths parallel
    // to the columns.
    QList<qint64> bytes;
    for (const TUnloadColumn &c : columns())
        bytes << UnloadFieldBound(c);
    // The CLOB's longest field is what the data held.
    bytes[9] = 70000;
    // The name holds a quote and a dot; the row query below shows it split at the dot into
    // "Mi'x"."Tab".
    const QStringList lines = UnloadControlLines(u"Mi'x.Tab"_qs, columns(), bytes);
    // A virtual column in the middle keeps its comma, the last its blank.
    EXPECT_EQ((lines.join(u'\n') + u'\n').toStdString(), goldenText("VIRTUAL.CTL").toStdString());
}

TEST(UnloadControl, RowQueryWritesDatesTimesAndIntervalsThroughTheirMasks)
{
    // Virtual columns are selected as NULL, the quote in Q"T is doubled and mixed-case or spaced
    // names are quoted; the local-zone timestamp is cast to a zoned one so the TZR mask has a
    // region to print, while intervals take TO_CHAR without a mask.
    EXPECT_EQ(UnloadRowQuery(u"Mi'x.Tab"_qs, columns()).toStdString(),
              "SELECT ID, NULL, LTRIM(TO_CHAR(WHEN, 'SYYYY/MM/DD HH24:MI:SS')), \"Q\"\"T\", "
              "LTRIM(TO_CHAR(AT, 'SYYYY/MM/DD HH24:MI:SS.FF9')), "
              "LTRIM(TO_CHAR(\"At zone\", 'SYYYY/MM/DD HH24:MI:SS.FF9 TZR')), "
              "LTRIM(TO_CHAR(CAST(LOCAL AS TIMESTAMP WITH TIME ZONE), 'SYYYY/MM/DD HH24:MI:SS.FF9 TZR')), "
              "TO_CHAR(YM), "
              "TO_CHAR(DS), NOTE, NULL "
              "FROM \"Mi'x\".\"Tab\"");
    // At 110000 the column query reads ALL_TAB_COLS with its virtual flag and leaves hidden
    // columns out; at 102000 it reads ALL_TAB_COLUMNS.
    EXPECT_TRUE(UnloadColumnSQL(110000).contains(u"VIRTUAL_COLUMN FROM ALL_TAB_COLS"_qs));
    EXPECT_TRUE(UnloadColumnSQL(110000).contains(u"HIDDEN_COLUMN = 'NO'"_qs));
    EXPECT_TRUE(UnloadColumnSQL(102000).contains(u"FROM ALL_TAB_COLUMNS"_qs));
}

TEST(UnloadControl, FieldBoundsFromTheDefinition)
{
    // Text and RAW bounds are twice the defined length (4000 to 8000, 200 to 400, 2000 to 4000);
    // LONG, LONG RAW and NCLOB give -1, a number 0, and a virtual column 0 whatever its type.
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"VARCHAR2"_qs, false, 4000}), 8000);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"NCHAR"_qs, false, 200}), 400);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"RAW"_qs, false, 2000}), 4000);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"LONG RAW"_qs, false, 0}), -1);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"NCLOB"_qs, false, 4000}), -1);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"LONG"_qs, false, 0}), -1);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"NUMBER"_qs, false, 22}), 0);
    EXPECT_EQ(UnloadFieldBound({u"A"_qs, u"CLOB"_qs, true, 4000}), 0) << "a virtual column writes nothing";
}

namespace
{

// One fetched value and the text the data file must hold for it; name also becomes the test's
// name.
struct FieldCase
{
    const char *name;
    const char *dataType;
    bool isNull;
    const char *text;
    const char *written;
};

void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnloadFieldTest : public ::testing::TestWithParam<FieldCase>
{
};

} // namespace

TEST_P(UnloadFieldTest, WrittenByTheDataType)
{
    const FieldCase &c = GetParam();
    // The field text depends only on the kind derived from the type string, the null flag and the
    // fetched text.
    const TUnloadKind kind = UnloadKindOf(QString::fromLatin1(c.dataType));
    EXPECT_EQ(UnloadFieldText(kind, c.isNull, QString::fromUtf8(c.text)).toStdString(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Types, UnloadFieldTest,
    ::testing::Values(
        FieldCase{"number bare even with a comma", "NUMBER", false, "1,5", "1,5"},
        FieldCase{"binary double bare", "BINARY_DOUBLE", false, "-0.25", "-0.25"},
        FieldCase{"date bare", "DATE", false, "1950/06/15 10:20:30", "1950/06/15 10:20:30"},
        FieldCase{"timestamp bare", "TIMESTAMP(6)", false, "2024/05/01 10:20:30.123456000",
                  "2024/05/01 10:20:30.123456000"},
        FieldCase{"zoned quoted", "TIMESTAMP(6) WITH TIME ZONE", false,
                  "2024/05/01 10:20:30.000000000 +09:00",
                  "\"2024/05/01 10:20:30.000000000 +09:00\""},
        FieldCase{"interval quoted", "INTERVAL DAY(2) TO SECOND(6)", false, "+01 02:03:04.500000",
                  "\"+01 02:03:04.500000\""},
        FieldCase{"text quote doubled", "VARCHAR2", false, "a\"b,c", "\"a\"\"b,c\""},
        FieldCase{"text with a line break", "VARCHAR2", false, "a\r\nb|\"", "\"a\r\nb|\"\"\""},
        FieldCase{"fixed char quoted", "CHAR", false, "x,\"y ", "\"x,\"\"y \""},
        FieldCase{"clob quoted", "CLOB", false, "long, text", "\"long, text\""},
        FieldCase{"empty clob no blank", "CLOB", false, "", "\"\""},
        FieldCase{"blank clob kept", "NCLOB", false, " ", "\" \""},
        FieldCase{"null clob nothing", "CLOB", true, "", ""},
        FieldCase{"raw as quoted hex", "RAW", false, "0AFF", "\"0AFF\""},
        FieldCase{"empty text a quoted blank", "VARCHAR2", false, "", "\" \""},
        FieldCase{"null text nothing", "VARCHAR2", true, "", ""},
        FieldCase{"null number nothing", "NUMBER", true, "", ""}),
    [](const ::testing::TestParamInfo<FieldCase> &info) {
        // Test names may hold only letters, digits and underscores, so "number bare even with a
        // comma" becomes "number_bare_even_with_a_comma".
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(UnloadField, KindsOfTheDataTypes)
{
    // Both float types count as numbers, LONG and ROWID as text, LONG RAW as binary, and BLOB and
    // BFILE are refused.
    const std::pair<const char *, TUnloadKind> kinds[] = {
        {"FLOAT", TUnloadKind::Number},
        {"BINARY_FLOAT", TUnloadKind::Number},
        {"TIMESTAMP(0)", TUnloadKind::Timestamp},
        {"TIMESTAMP(3) WITH LOCAL TIME ZONE", TUnloadKind::Zoned},
        {"INTERVAL YEAR(4) TO MONTH", TUnloadKind::YearMonth},
        {"LONG RAW", TUnloadKind::Binary},
        {"LONG", TUnloadKind::Text},
        {"CLOB", TUnloadKind::Lob},
        {"NCLOB", TUnloadKind::Lob},
        {"NVARCHAR2", TUnloadKind::Text},
        {"ROWID", TUnloadKind::Text},
        {"BLOB", TUnloadKind::Refused},
        {"BFILE", TUnloadKind::Refused},
    };
    for (const auto &[type, kind] : kinds)
        EXPECT_EQ(UnloadKindOf(QString::fromLatin1(type)), kind) << type;
}

// The terminator cannot stand inside a record: a bar and a lone quote
// before CR LF would need an odd run of quotes inside a text.
TEST(UnloadField, NoWrittenTextHoldsTheRecordTerminator)
{
    // The terminator is the one the test comment above gives: a bar and a quote followed by CR LF.
    const QString end = QString::fromLatin1(UnloadRecordEnd);
    for (const char *text : {"|\"\r\n", "a|\"\r\nb", "|", "\"\r\n", "x|\"", "|\"\"\r\n", "\"|\"\r\n"}) {
        const QString record = u"1,"_qs + UnloadFieldText(TUnloadKind::Text, false, QString::fromUtf8(text)) +
                               u","_qs;
        // Dropping the last character of the appended terminator keeps every place it could begin
        // inside the record, including a match that runs on into the real terminator, but not the
        // real one itself.
        EXPECT_FALSE((record + end).left(record.size() + end.size() - 1).contains(end)) << text;
    }
}

// A table name may hold any character but the double quote; its files
// keep every other one a file name can hold and stay apart from each other.
TEST(UnloadFiles, StemHoldsNoCharacterAFileNameCannot)
{
    // A slash becomes %2F and a percent sign itself becomes %25, so "A/B" and "A%2FB" get
    // different stems; a tab becomes %09, while spaces and non-ASCII letters stay.
    const std::pair<const char *, const char *> cases[] = {
        {"SCOTT.EMP", "SCOTT.EMP"},       {"SCOTT.A/B", "SCOTT.A%2FB"},
        {"SCOTT.A%2FB", "SCOTT.A%252FB"}, {"S.a\\b:c*d?e<f>g|h", "S.a%5Cb%3Ac%2Ad%3Fe%3Cf%3Eg%7Ch"},
        {"S.tab\tx", "S.tab%09x"},        {"S.日本 表", "S.日本 表"},
    };
    for (const auto &[entry, stem] : cases)
        EXPECT_EQ(UnloadFileStem(QString::fromUtf8(entry)).toStdString(), stem) << entry;
    QList<TUnloadColumn> one{{u"ID"_qs, u"NUMBER"_qs, false, 22}};
    // The data file the control file names is the stem with .DAT appended.
    EXPECT_TRUE(UnloadControlLines(u"SCOTT.A/B"_qs, one, {0})
                    .contains(u"INFILE 'SCOTT.A%2FB.DAT' \"str X'7C220D0A'\""_qs));
}

// A LOB column gets a filler before it that says NULL; its name is none of
// the table's columns.
TEST(UnloadControl, LobColumnsAreNullOnlyByTheirFiller)
{
    // A column already named NULL_1, so the fillers for the two LOBs are numbered NULL_2 and
    // NULL_3 to stay apart from it.
    const QList<TUnloadColumn> c{{u"NULL_1"_qs, u"NUMBER"_qs, false, 22},
                                 {u"A"_qs, u"CLOB"_qs, false, 4000},
                                 {u"B"_qs, u"NCLOB"_qs, false, 4000}};
    // With bounds 10 and 300, only the NCLOB gets a CHAR length in the expected lines.
    const QStringList lines = UnloadControlLines(u"S.T"_qs, c, {0, 10, 300});
    // The first seven lines are the header before the field list.
    EXPECT_EQ(lines.mid(7).join(u'\n').toStdString(), "  \"NULL_1\",\n"
                                                      "  \"NULL_2\" FILLER CHAR(1),\n"
                                                      "  \"A\" NULLIF \"NULL_2\"='N',\n"
                                                      "  \"NULL_3\" FILLER CHAR(1),\n"
                                                      "  \"B\" CHAR(300) NULLIF \"NULL_3\"='N'\n"
                                                      ")");
}

TEST(LoadParameters, FilesOnlyWhenNamedNumbersAsTyped)
{
    QTemporaryDir dir;
    TLoadParameters p;
    p.ControlFile = dir.filePath(u"a.ctl"_qs);
    p.DataFile = u"bare.dat"_qs;
    p.LogFile = u"/no/such/folder/x.log"_qs;
    p.BadFile = u"  "_qs;
    p.Discard = u"10"_qs;
    p.Skip = u" 5"_qs;
    p.Errors = u"50"_qs;
    p.Direct = true;
    // The control file keeps its full path and the data file its bare name; the log file, whose
    // folder does not exist, is reduced to its file name; the blank bad file writes no line, and
    // Skip keeps its leading blank.
    const QStringList expected{u"CONTROL=\""_qs + dir.path() + u"/a.ctl\""_qs, u"DATA=\"bare.dat\""_qs,
                               u"LOG=\"x.log\""_qs, u"DISCARDMAX=10"_qs, u"SKIP= 5"_qs, u"ERRORS=50"_qs,
                               u"DIRECT=TRUE"_qs};
    EXPECT_EQ(LoadParameterLines(p).join(u'|').toStdString(), expected.join(u'|').toStdString());
    // An empty allowed-discard box writes no line.
    EXPECT_EQ(LoadParameterLines(TLoadParameters{}), QStringList());
}
