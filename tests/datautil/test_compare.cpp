// The object comparison without a window or a server: the object-list text
// of a side, the keys, the pairing with its results, filters, cancelling and
// failed scripts, and the clipboard text.
#include "datautil/vncompare.h"

#include <QMap>

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

QString key(const QString &owner, const QString &name, const QString &type, bool withOwner = true)
{
    return CompareKey(owner, name, type, withOwner);
}

struct Row
{
    QString name, schema, type;
    TCompareResult result;
    bool operator==(const Row &) const = default;
};

void PrintTo(const Row &r, std::ostream *os)
{
    *os << r.name.toStdString() << "/" << r.schema.toStdString() << "/" << r.type.toStdString() << "/"
        << CompareResultText(r.result).toStdString();
}

// A comparison over scripted DDL: the text of an object per side, keyed by
// owner.name; a missing entry is a script that failed.
struct CompareRun
{
    QMap<QString, QByteArray> ddl1, ddl2;
    QList<Row> rows;
    QStringList scripted;
    QStringList progress;
    int cancelAfter = -1;
    int polls = 0;

    bool operator()(const QStringList &keys1, const QStringList &keys2, const QString &schema1,
                    const QString &schema2, TCompareFilter filter = {})
    {
        TCompareHost host;
        host.Script = [this](int side, int kind, const QString &owner, const QString &name)
            -> std::optional<QByteArray> {
            scripted << QString::number(side) + u':' + QString::number(kind) + u':' + owner + u'.' + name;
            const QMap<QString, QByteArray> &ddl = side == 1 ? ddl1 : ddl2;
            const auto it = ddl.find(owner + u'.' + name);
            if (it == ddl.end())
                return std::nullopt;
            return *it;
        };
        host.Cancelled = [this] { return cancelAfter >= 0 && polls++ >= cancelAfter; };
        host.Progress = [this](qsizetype done, qsizetype total) {
            progress << QString::number(done) + u'/' + QString::number(total);
        };
        host.Add = [this](const TCompareItem &item) {
            rows << Row{item.Name, item.Schema, item.Type, item.Result};
        };
        return RunCompare(keys1, keys2, schema1, schema2, filter, host);
    }
};

} // namespace

TEST(CompareObjectQuery, EveryKindWhenNoneChosenAndTheSchemaQuoted)
{
    const QString all = CompareObjectQuery({}, u"(全て)"_s, false);
    const QStringList lines = all.split(u"\r\n"_s);
    EXPECT_EQ(lines.count(u"UNION ALL"_s), 20);
    EXPECT_EQ(lines.last(), u"ORDER BY 1, 2, 3"_s);
    EXPECT_EQ(lines.first(),
              u"SELECT OBJECT_TYPE, OBJECT_NAME, OWNER FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE'"_s);
    EXPECT_FALSE(all.contains(u"OWNER = "_s));
    EXPECT_TRUE(all.contains(u"FROM USER_MVIEW_LOGS "_s));
    EXPECT_TRUE(all.contains(u"FROM ALL_DB_LINKS "_s));
    EXPECT_TRUE(all.contains(u"OBJECT_TYPE = 'PACKAGE BODY'"_s));
    EXPECT_TRUE(all.contains(u"OBJECT_TYPE = 'LIBRARY'"_s));

    EXPECT_EQ(CompareObjectQuery({46, 62, 64}, u"O'NEIL"_s, true),
              u"SELECT OBJECT_TYPE, OBJECT_NAME, OWNER FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'INDEX'\r\n"
              " AND OWNER = 'O''NEIL'\r\n"
              "UNION ALL\r\n"
              "SELECT 'MATERIALIZED VIEW LOG', MASTER, LOG_OWNER FROM DBA_MVIEW_LOGS \r\n"
              "WHERE LOG_OWNER = 'O''NEIL'\r\n"
              "UNION ALL\r\n"
              "SELECT 'DATABASE LINK', DB_LINK, OWNER FROM DBA_DB_LINKS \r\n"
              "WHERE OWNER = 'O''NEIL'\r\n"
              "ORDER BY 1, 2, 3"_s);
    EXPECT_EQ(CompareObjectQuery({61, 63}, u"SCOTT"_s, false),
              u"SELECT 'MATERIALIZED VIEW', MVIEW_NAME, OWNER FROM ALL_MVIEWS \r\n"
              "WHERE OWNER = 'SCOTT'\r\n"
              "UNION ALL\r\n"
              "SELECT 'REFRESH GROUP', RNAME, ROWNER FROM ALL_REFRESH \r\n"
              "WHERE ROWNER = 'SCOTT'\r\n"
              "ORDER BY 1, 2, 3"_s);
}

TEST(CompareKey, FieldsOfThirtyReadBack)
{
    const QString k = key(u"SCOTT"_s, u"社員"_s, u"PACKAGE BODY"_s);
    ASSERT_EQ(k.size(), 90);
    EXPECT_EQ(k.mid(25, 5), u"SCOTT"_s);
    EXPECT_EQ(CompareKeyOwner(k), u"SCOTT"_s);
    EXPECT_EQ(CompareKeyName(k), u"社員"_s);
    EXPECT_EQ(CompareKeyType(k), u"PACKAGE BODY"_s);
    // Two schemas apart pair by name and type alone.
    EXPECT_EQ(key(u"SCOTT"_s, u"T"_s, u"TABLE"_s, false), key(u"SCOTT2"_s, u"T"_s, u"TABLE"_s, false));
    EXPECT_EQ(CompareKeyOwner(key(u"SCOTT"_s, u"T"_s, u"TABLE"_s, false)), QString());
    EXPECT_TRUE(SchemasApart(u"SCOTT"_s, u"SCOTT2"_s));
    EXPECT_FALSE(SchemasApart(u"SCOTT"_s, u"SCOTT"_s));
    EXPECT_FALSE(SchemasApart(u"(全て)"_s, u"SCOTT"_s));
}

TEST(RunCompare, EveryResultOnceAndInTheOrderOfTheLists)
{
    CompareRun run;
    const QStringList keys1{key({}, u"A"_s, u"TABLE"_s, false), key({}, u"B"_s, u"VIEW"_s, false),
                            key({}, u"ONLY1"_s, u"SEQUENCE"_s, false), key({}, u"C"_s, u"TABLE"_s, false)};
    const QStringList keys2{key({}, u"C"_s, u"TABLE"_s, false), key({}, u"ONLY2"_s, u"SYNONYM"_s, false),
                            key({}, u"B"_s, u"VIEW"_s, false), key({}, u"A"_s, u"TABLE"_s, false),
                            key({}, u"B"_s, u"TABLE"_s, false)};
    run.ddl1 = {{u"S1.A"_s, "CREATE TABLE A (X NUMBER)"}, {u"S1.B"_s, "CREATE VIEW B AS SELECT 1 X"},
                {u"S1.C"_s, "CREATE TABLE C (X NUMBER)"}};
    run.ddl2 = {{u"S2.A"_s, "CREATE TABLE A (X NUMBER)"}, {u"S2.B"_s, "CREATE VIEW B AS SELECT 2 X"},
                {u"S2.C"_s, "CREATE TABLE C (X NUMBER)"}};
    ASSERT_TRUE(run(keys1, keys2, u"S1"_s, u"S2"_s));
    const QList<Row> expected{
        {u"C"_s, u"S1"_s, u"TABLE"_s, TCompareResult::Equal},
        {u"B"_s, u"S1"_s, u"VIEW"_s, TCompareResult::Different},
        {u"A"_s, u"S1"_s, u"TABLE"_s, TCompareResult::Equal},
        {u"ONLY1"_s, u"S1"_s, u"SEQUENCE"_s, TCompareResult::Only1},
        {u"B"_s, u"S2"_s, u"TABLE"_s, TCompareResult::Only2},
        {u"ONLY2"_s, u"S2"_s, u"SYNONYM"_s, TCompareResult::Only2},
    };
    EXPECT_EQ(run.rows, expected);
    // Side 2 first, each for its chosen schema, with the type's kind.
    EXPECT_EQ(run.scripted.mid(0, 2), (QStringList{u"2:45:S2.C"_s, u"1:45:S1.C"_s}));
    EXPECT_EQ(run.scripted.size(), 6);
    EXPECT_EQ(run.progress, (QStringList{u"0/4"_s, u"1/4"_s, u"2/4"_s, u"3/4"_s}));
}

// A sequence used on one side has moved on: where it starts now is no part
// of its definition, what it is made of is.
TEST(RunCompare, SequencesCompareByTheirDefinitionNotWhereTheyStand)
{
    CompareRun run;
    const QStringList keys{key({}, u"USED"_s, u"SEQUENCE"_s, false), key({}, u"STEP"_s, u"SEQUENCE"_s, false),
                           key({}, u"T"_s, u"TABLE"_s, false)};
    run.ddl1 = {{u"S1.USED"_s, "CREATE SEQUENCE USED\r\nINCREMENT BY 1\r\nSTART WITH 1\r\nNOCACHE\r\n/\r\n"},
                {u"S1.STEP"_s, "CREATE SEQUENCE STEP\r\nINCREMENT BY 1\r\nSTART WITH 1\r\n/\r\n"},
                {u"S1.T"_s, "CREATE TABLE T (A NUMBER)\r\nSTART WITH 1\r\n"}};
    run.ddl2 = {{u"S2.USED"_s, "CREATE SEQUENCE USED\r\nINCREMENT BY 1\r\nSTART WITH 21\r\nNOCACHE\r\n/\r\n"},
                {u"S2.STEP"_s, "CREATE SEQUENCE STEP\r\nINCREMENT BY 2\r\nSTART WITH 1\r\n/\r\n"},
                {u"S2.T"_s, "CREATE TABLE T (A NUMBER)\r\nSTART WITH 2\r\n"}};
    ASSERT_TRUE(run(keys, keys, u"S1"_s, u"S2"_s));
    const QList<Row> expected{{u"T"_s, u"S1"_s, u"TABLE"_s, TCompareResult::Different},
                              {u"STEP"_s, u"S1"_s, u"SEQUENCE"_s, TCompareResult::Different},
                              {u"USED"_s, u"S1"_s, u"SEQUENCE"_s, TCompareResult::Equal}};
    EXPECT_EQ(run.rows, expected);
}

TEST(RunCompare, KeysWithOwnersPairWithinTheOwnerAndScriptForIt)
{
    CompareRun run;
    const QStringList keys1{key(u"SCOTT"_s, u"T"_s, u"TABLE"_s), key(u"HR"_s, u"T"_s, u"TABLE"_s)};
    const QStringList keys2{key(u"SCOTT"_s, u"T"_s, u"TABLE"_s)};
    run.ddl1 = {{u"SCOTT.T"_s, "X"}, {u"HR.T"_s, "X"}};
    run.ddl2 = {{u"SCOTT.T"_s, "X"}};
    ASSERT_TRUE(run(keys1, keys2, u"(全て)"_s, u"SCOTT"_s));
    const QList<Row> expected{{u"T"_s, u"SCOTT"_s, u"TABLE"_s, TCompareResult::Equal},
                              {u"T"_s, u"HR"_s, u"TABLE"_s, TCompareResult::Only1}};
    EXPECT_EQ(run.rows, expected);
    EXPECT_EQ(run.scripted, (QStringList{u"2:45:SCOTT.T"_s, u"1:45:SCOTT.T"_s}));
}

struct FailCase
{
    const char *label;
    bool fail1, fail2;
};

void PrintTo(const FailCase &c, std::ostream *os)
{
    *os << c.label;
}

class FailedScript : public testing::TestWithParam<FailCase>
{
};

// Two objects whose DDL could not be written are not equal, and no filter
// hides that they were not compared.
TEST_P(FailedScript, IsItsOwnResultWhateverTheFilter)
{
    CompareRun run;
    if (!GetParam().fail1)
        run.ddl1 = {{u"S1.V"_s, ""}};
    if (!GetParam().fail2)
        run.ddl2 = {{u"S2.V"_s, ""}};
    const QStringList keys{key({}, u"V"_s, u"VIEW"_s, false)};
    ASSERT_TRUE(run(keys, keys, u"S1"_s, u"S2"_s, {false, false, true, true}));
    EXPECT_EQ(run.rows, (QList<Row>{{u"V"_s, u"S1"_s, u"VIEW"_s, TCompareResult::Failed}}));
    EXPECT_EQ(CompareResultText(TCompareResult::Failed), u"スクリプト作成失敗"_s);
}

INSTANTIATE_TEST_SUITE_P(Sides, FailedScript,
                         testing::Values(FailCase{"side1", true, false}, FailCase{"side2", false, true},
                                         FailCase{"both", true, true}),
                         [](const testing::TestParamInfo<FailCase> &i) { return i.param.label; });

struct FilterCase
{
    const char *label;
    TCompareFilter filter;
    QList<TCompareResult> listed;
};

void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.label;
}

class Filters : public testing::TestWithParam<FilterCase>
{
};

TEST_P(Filters, ListOnlyTheChosenResultsButComparePairsAlways)
{
    CompareRun run;
    const QStringList keys1{key({}, u"SAME"_s, u"TABLE"_s, false), key({}, u"DIFF"_s, u"TABLE"_s, false),
                            key({}, u"ONE"_s, u"TABLE"_s, false)};
    const QStringList keys2{key({}, u"SAME"_s, u"TABLE"_s, false), key({}, u"DIFF"_s, u"TABLE"_s, false),
                            key({}, u"TWO"_s, u"TABLE"_s, false)};
    run.ddl1 = {{u"A.SAME"_s, "s"}, {u"A.DIFF"_s, "d1"}};
    run.ddl2 = {{u"B.SAME"_s, "s"}, {u"B.DIFF"_s, "d2"}};
    ASSERT_TRUE(run(keys1, keys2, u"A"_s, u"B"_s, GetParam().filter));
    QList<TCompareResult> listed;
    for (const Row &r : run.rows)
        listed << r.result;
    EXPECT_EQ(listed, GetParam().listed);
    EXPECT_EQ(run.scripted.size(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Results, Filters,
    testing::Values(
        FilterCase{"all", {true, true, true, true},
                   {TCompareResult::Different, TCompareResult::Equal, TCompareResult::Only1,
                    TCompareResult::Only2}},
        FilterCase{"equal", {true, false, false, false}, {TCompareResult::Equal}},
        FilterCase{"different", {false, true, false, false}, {TCompareResult::Different}},
        FilterCase{"only1", {false, false, true, false}, {TCompareResult::Only1}},
        FilterCase{"only2", {false, false, false, true}, {TCompareResult::Only2}}),
    [](const testing::TestParamInfo<FilterCase> &i) { return i.param.label; });

TEST(RunCompare, KeyListedTwicePairsOnceEach)
{
    CompareRun run;
    const QString k = key(u"S"_s, u"T"_s, u"TABLE"_s);
    run.ddl1 = {{u"S.T"_s, "x"}};
    run.ddl2 = {{u"S.T"_s, "x"}};
    ASSERT_TRUE(run({k, k}, {k}, u"(全て)"_s, u"(全て)"_s));
    EXPECT_EQ(run.rows, (QList<Row>{{u"T"_s, u"S"_s, u"TABLE"_s, TCompareResult::Equal},
                                    {u"T"_s, u"S"_s, u"TABLE"_s, TCompareResult::Only1}}));
}

TEST(RunCompare, CancelStopsAtOnceAndKeepsWhatWasListed)
{
    CompareRun run;
    QStringList keys;
    for (int i = 0; i < 10; ++i) {
        const QString name = u"T"_s + QString::number(i);
        keys << key({}, name, u"TABLE"_s, false);
        run.ddl1[u"A."_s + name] = "x";
        run.ddl2[u"B."_s + name] = "x";
    }
    run.cancelAfter = 3;
    EXPECT_FALSE(run(keys, keys, u"A"_s, u"B"_s));
    EXPECT_EQ(run.rows.size(), 3);
    EXPECT_EQ(run.rows.first().name, u"T9"_s);
    EXPECT_EQ(run.scripted.size(), 6);

    // Cancelled while listing what one side holds alone.
    CompareRun rest;
    rest.cancelAfter = 1;
    EXPECT_FALSE(rest({}, keys, u"A"_s, u"B"_s));
    EXPECT_EQ(rest.rows.size(), 1);
}

TEST(CompareCopyText, SeparatorLineBreaksAndQuotes)
{
    const QList<QStringList> rows{{u"A,B"_s, u"S"_s, u"TABLE"_s, u"内容一致"_s},
                                  {u"X\r\nY"_s, u"say \"hi\""_s, u"L\nF"_s, u"tab\there"_s}};
    EXPECT_EQ(CompareCopyText(rows, u','),
              u"\"A,B\",S,TABLE,内容一致\r\n"
              "X Y,\"say \"\"hi\"\"\",\"L\nF\",\"tab\there\"\r\n"_s);
    EXPECT_EQ(CompareCopyText(rows, u'\t'),
              u"A,B\tS\tTABLE\t内容一致\r\n"
              "X Y\t\"say \"\"hi\"\"\"\t\"L\nF\"\t\"tab\there\"\r\n"_s);
    EXPECT_EQ(CompareCopyText({}, u','), QString());
}
