// The unload's text rules without a server: the control file for a faked
// column list (a virtual column in the middle and last, a DATE, quoted
// names), how each field type of the access layer is written, and the
// loader's parameter lines.
#include "datautil/floader.h"
#include "datautil/vnunload.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

using namespace vn;

namespace
{

QString goldenText(const char *name)
{
    QFile file(QString::fromUtf8(TEST_DATA_DIR) + u"/loader/"_qs + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(UnloadControl, VirtualColumnsAreFillersAndTheLastKeepsItsBlank)
{
    const QList<TUnloadColumn> columns{{u"ID"_qs, u"NUMBER"_qs, false},
                                       {u"SUM"_qs, u"NUMBER"_qs, true},
                                       {u"WHEN"_qs, u"DATE"_qs, false},
                                       {u"Q\"T"_qs, u"VARCHAR2"_qs, false},
                                       {u"TOTAL"_qs, u"NUMBER"_qs, true}};
    const QStringList lines =
        UnloadControlLines(u"Mi'x.Tab"_qs, columns, UnloadDateMask(u"yyyy/MM/dd"_qs, u"hh24:mi:ss"_qs));
    // A virtual column in the middle keeps its comma.
    EXPECT_EQ((lines.join(u'\n') + u'\n').toStdString(), goldenText("VIRTUAL.CTL").toStdString());
}

TEST(UnloadControl, DateFieldsFollowTheDisplayFormats)
{
    const QStringList lines = UnloadControlLines(u"A.B"_qs, {{u"D"_qs, u"DATE"_qs, false}},
                                                 UnloadDateMask(u"dd.MM.yyyy"_qs, u"hh24:mi"_qs));
    EXPECT_EQ(lines.at(7).toStdString(), "  \"D\" DATE \"dd.MM.yyyy hh24:mi\"");
    EXPECT_EQ(UnloadColumnSQL(110000).contains(u"VIRTUAL_COLUMN FROM ALL_TAB_COLS"_qs), true);
    EXPECT_EQ(UnloadColumnSQL(102000).contains(u"FROM ALL_TAB_COLUMNS"_qs), true);
}

namespace
{

struct FieldCase
{
    const char *name;
    db::TFieldType type;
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

TEST_P(UnloadFieldTest, WrittenByTheFieldType)
{
    const FieldCase &c = GetParam();
    const TUnloadField kind = UnloadFieldKind(c.type);
    EXPECT_EQ(UnloadFieldText(kind, c.isNull, QString::fromUtf8(c.text)).toStdString(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Types, UnloadFieldTest,
    ::testing::Values(FieldCase{"number bare even with a comma", db::ftBCD, false, "1,5", "1,5"},
                      FieldCase{"float bare", db::ftFloat, false, "-0.25", "-0.25"},
                      FieldCase{"date bare", db::ftDateTime, false, "2024/05/01 10:20:30", "2024/05/01 10:20:30"},
                      FieldCase{"text quote doubled", db::ftString, false, "a\"b,c", "\"a\"\"b,c\""},
                      FieldCase{"fixed char quoted", db::ftFixedChar, false, "x,\"y ", "\"x,\"\"y \""},
                      FieldCase{"memo quoted", db::ftMemo, false, "long, text", "\"long, text\""},
                      FieldCase{"clob quoted", db::ftOraClob, false, "c", "\"c\""},
                      FieldCase{"raw as quoted hex", db::ftVarBytes, false, "0AFF", "\"0AFF\""},
                      FieldCase{"empty text a quoted blank", db::ftString, false, "", "\" \""},
                      FieldCase{"null text nothing", db::ftString, true, "", ""},
                      FieldCase{"null number nothing", db::ftBCD, true, "", ""}),
    [](const ::testing::TestParamInfo<FieldCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(UnloadField, BlobsAreRefusedAndLongRawIsBinary)
{
    EXPECT_EQ(UnloadFieldKind(db::ftOraBlob), TUnloadField::Refused);
    EXPECT_EQ(UnloadFieldKind(db::ftBlob), TUnloadField::Binary);
    EXPECT_EQ(UnloadFieldKind(db::ftLargeint), TUnloadField::Number);
    EXPECT_EQ(UnloadFieldKind(db::ftDate), TUnloadField::Date);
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
    const QStringList expected{u"CONTROL=\""_qs + dir.path() + u"/a.ctl\""_qs, u"DATA=\"bare.dat\""_qs,
                               u"LOG=\"x.log\""_qs, u"DISCARDMAX=10"_qs, u"SKIP= 5"_qs, u"ERRORS=50"_qs,
                               u"DIRECT=TRUE"_qs};
    EXPECT_EQ(LoadParameterLines(p).join(u'|').toStdString(), expected.join(u'|').toStdString());
    // An empty allowed-discard box writes no line.
    EXPECT_EQ(LoadParameterLines(TLoadParameters{}), QStringList());
}
