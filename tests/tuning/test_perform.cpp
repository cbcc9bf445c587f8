// The performance monitor's rules without a window: class words, the
// explained statistics, the I/O statement, history file names, captions,
// reading (damaged and foreign files refused), matching and increments,
// and when the automatic save is due.
#include "tuning/vnperform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace vn::perform;

namespace
{

std::string sPerform(const QString &q)
{
    return q.toStdString();
}

TEST(PerformClass, WordsOfTheBits)
{
    const struct
    {
        qint64 cls;
        const char *text;
    } cases[] = {{0, ""}, {1, "USER "}, {3, "USER REDO "}, {136, "CACHE DEBUG "},
                 {255, "USER REDO ENQ CACHE OS ORAC SQL DEBUG "}, {64, "SQL "}};
    for (const auto &c : cases)
        EXPECT_EQ(sPerform(ClassText(c.cls)), c.text) << c.cls;
}

TEST(PerformExplanations, KeysWithoutRegardToCase)
{
    EXPECT_EQ(Explanations().size(), 17);
    EXPECT_TRUE(ExplanationOf(QStringLiteral("Consistent Gets")).startsWith(QStringLiteral("ブロックに対して")));
    EXPECT_FALSE(ExplanationOf(QStringLiteral("shared pool free memory")).isEmpty());
    EXPECT_TRUE(ExplanationOf(QStringLiteral("free memory")).isEmpty());
    EXPECT_TRUE(ExplanationOf(QString()).isEmpty());
}

TEST(PerformSegmentStatement, ByGroupingAndCheckedStatistics)
{
    EXPECT_TRUE(SegmentStatisticsSQL(0, {}).isEmpty());
    const QString where = QStringLiteral("FROM V$SEGMENT_STATISTICS WHERE OWNER LIKE :OWNER AND OBJECT_NAME LIKE "
                                         ":NAME AND TABLESPACE_NAME LIKE :TBS AND STATISTIC_NAME IN ('logical "
                                         "reads','ITL waits') ");
    const QStringList two = {QStringLiteral("logical reads"), QStringLiteral("ITL waits")};
    EXPECT_EQ(sPerform(SegmentStatisticsSQL(0, two)),
              sPerform(QStringLiteral("SELECT NULL NAME, NULL OBJECT_TYPE, NULL TABLESPACE_NAME, STATISTIC_NAME, SUM(VALUE) ") +
                where + QStringLiteral("GROUP BY STATISTIC_NAME")));
    EXPECT_EQ(sPerform(SegmentStatisticsSQL(1, two)),
              sPerform(QStringLiteral("SELECT NULL NAME, NULL OBJECT_TYPE, TABLESPACE_NAME, STATISTIC_NAME, SUM(VALUE) ") +
                where + QStringLiteral("GROUP BY TABLESPACE_NAME, STATISTIC_NAME")));
    EXPECT_EQ(sPerform(SegmentStatisticsSQL(2, two)),
              sPerform(QStringLiteral("SELECT OWNER || '.' || OBJECT_NAME NAME, OBJECT_TYPE, TABLESPACE_NAME, "
                               "STATISTIC_NAME, VALUE ") +
                where));
}

TEST(PerformHistoryNames, KindsPrefixesAndCaptions)
{
    EXPECT_EQ(sPerform(HistoryKind(0, 0)), "SYSSTAT");
    EXPECT_EQ(sPerform(HistoryKind(1, 2)), "SGASTAT");
    EXPECT_EQ(sPerform(HistoryKind(2, 0)), "PGASTAT");
    EXPECT_EQ(sPerform(HistoryKind(3, 0)), "SEGSTAL");
    EXPECT_EQ(sPerform(HistoryKind(3, 1)), "SEGSTSP");
    EXPECT_EQ(sPerform(HistoryKind(3, 2)), "SEGSTOB");
    const QString prefix = HistoryPrefix(QStringLiteral("SYSSTAT"), QStringLiteral("db:1/x"));
    EXPECT_EQ(sPerform(prefix), "SYSSTATdb1x");
    EXPECT_EQ(sPerform(FormatLogCaption(QStringLiteral("SYSSTATdb1x20261214093501.log"), int(prefix.size()))),
              "26/12/14 09:35");
    const struct
    {
        const char *name;
        bool ours;
    } files[] = {{"SYSSTATdb1x202612140935.log", true},
                 {"SYSSTATdb1x20261214093501.log", true},
                 {"SYSSTATdb1x202612140935100.log", true},
                 {"sysstatDB1X202612140935.LOG", true},
                 {"SYSSTATdb1xy202612140935.log", false}, // another server's
                 {"SYSSTATdb1x2026121409.log", false},
                 {"SYSSTATdb1x202612140935.log.bak", false},
                 {"SGASTATdb1x202612140935.log", false}};
    for (const auto &f : files)
        EXPECT_EQ(IsHistoryFile(QString::fromUtf8(f.name), prefix), f.ours) << f.name;
}

class HistoryFolderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    void writeRaw(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(HistoryFolderTest, SavesInOneMinuteGetNumbersAndListOldestFirst)
{
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 35, 10));
    const QString first = NewHistoryFile(dir.path(), QStringLiteral("SYSSTATdemo"), when);
    EXPECT_TRUE(first.endsWith(QStringLiteral("/SYSSTATdemo202612140935.log")));
    WriteHistoryFile(first, {{QStringLiteral("   0logons"), QStringLiteral("1")}});
    const QString second = NewHistoryFile(dir.path(), QStringLiteral("SYSSTATdemo"), when);
    EXPECT_TRUE(second.endsWith(QStringLiteral("/SYSSTATdemo20261214093501.log")));
    WriteHistoryFile(second, {});
    WriteHistoryFile(path(QStringLiteral("SYSSTATdemo202512310000.log")), {});
    WriteHistoryFile(path(QStringLiteral("SYSSTATdemo2202612140935.log")), {});
    EXPECT_EQ(HistoryFiles(dir.path(), QStringLiteral("SYSSTATdemo")),
              (QStringList{QStringLiteral("SYSSTATdemo202512310000.log"), QStringLiteral("SYSSTATdemo202612140935.log"),
                           QStringLiteral("SYSSTATdemo20261214093501.log")}));
    // Nothing of the write is left beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(HistoryFolderTest, RoundTripAndRefusals)
{
    const QList<HistoryLine> lines = {{QStringLiteral("   9session logical reads"), QStringLiteral("12345678901234")},
                                      {QStringLiteral("shared poolfree memory"), QStringLiteral("-5")},
                                      {QStringLiteral("no value"), QString()}};
    WriteHistoryFile(path(QStringLiteral("a.log")), lines);
    const auto back = ReadHistoryFile(path(QStringLiteral("a.log")));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3);
    EXPECT_EQ(sPerform((*back)[0].Key), "   9session logical reads");
    EXPECT_EQ(sPerform((*back)[0].Value), "12345678901234");
    EXPECT_EQ(sPerform((*back)[2].Value), "");

    EXPECT_FALSE(ReadHistoryFile(path(QStringLiteral("missing.log"))).has_value());
    const struct
    {
        const char *name;
        QByteArray bytes;
    } bad[] = {{"binary.log", QByteArray("PK\x03\x04\0\0zip", 10)},
               {"notab.log", "   0logons 1\r\n"},
               {"text.log", "   0logons\tmany\r\n"},
               {"sql.log", "x\t1; DROP TABLE t\r\n"}};
    for (const auto &b : bad) {
        writeRaw(QString::fromUtf8(b.name), b.bytes);
        EXPECT_FALSE(ReadHistoryFile(path(QString::fromUtf8(b.name))).has_value()) << b.name;
    }
    writeRaw(QStringLiteral("empty.log"), {});
    EXPECT_TRUE(ReadHistoryFile(path(QStringLiteral("empty.log"))).has_value());
}

TEST(PerformHistoryMatch, ByPositionWhenCountsAgreeElseByKey)
{
    const QStringList keys = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Same count: by position, keys not compared.
    EXPECT_EQ(MatchHistory(keys, {{QStringLiteral("x"), QStringLiteral("1")},
                                  {QStringLiteral("y"), QStringLiteral("2")},
                                  {QStringLiteral("z"), QStringLiteral("3")}}),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Fewer lines (a statistic added since): by key, exactly; the rest empty.
    EXPECT_EQ(MatchHistory(keys, {{QStringLiteral("c"), QStringLiteral("30")},
                                  {QStringLiteral("A"), QStringLiteral("10")}}),
              (QStringList{QString(), QString(), QStringLiteral("30")}));
}

struct IncrementCase
{
    const char *name;
    QList<QStringList> columns;
    QList<QStringList> expected;
};

void PrintTo(const IncrementCase &c, std::ostream *os)
{
    *os << c.name;
}

class IncrementTest : public ::testing::TestWithParam<IncrementCase>
{
};

TEST_P(IncrementTest, EachColumnMinusTheOlderOne)
{
    QList<QStringList> columns = GetParam().columns;
    ToIncrements(columns);
    EXPECT_EQ(columns, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncrementTest,
    ::testing::Values(
        IncrementCase{"OneHistoryColumn", {{"150"}, {"100"}}, {{"50"}, {"100"}}},
        IncrementCase{"ThreeSnapshots", {{"30", "7"}, {"20", "5"}, {"5", "1"}}, {{"10", "2"}, {"15", "4"}, {"5", "1"}}},
        IncrementCase{"NewStatisticHasNoHistory", {{"42"}, {""}}, {{"42"}, {""}}},
        IncrementCase{"TextCountsZero", {{"abc"}, {"3"}}, {{"-3"}, {"3"}}},
        IncrementCase{"BeyondThirtyTwoBits", {{"9000000000"}, {"4294967296"}}, {{"4705032704"}, {"4294967296"}}},
        IncrementCase{"NoHistory", {{"8"}}, {{"8"}}}),
    [](const ::testing::TestParamInfo<IncrementCase> &i) { return std::string(i.param.name); });

TEST(PerformAutoSave, DueByModeRoleAndDays)
{
    const double now = 46000;
    const struct
    {
        int mode;
        bool dba;
        double last;
        int days;
        bool due;
    } cases[] = {{1, true, 0, 30, false},     {0, false, 0, 30, false},   {0, true, now - 29, 30, false},
                 {0, true, now - 30, 30, false}, {0, true, now - 30.5, 30, true}, {0, true, 0, 30, true},
                 {2, true, now - 1, 0, true}};
    for (const auto &c : cases)
        EXPECT_EQ(AutoSaveDue(c.mode, c.dba, now, c.last, c.days), c.due)
            << c.mode << " " << c.dba << " " << c.last << " " << c.days;
}

TEST(PerformAutoSave, QuestionTexts)
{
    EXPECT_EQ(sPerform(AutoSaveQuestion(46000, 30)),
              "前回の自動保存から30日以上が経過しています。\r\n現在のパフォーマンス情報を保存しますか？");
    const std::string enabled =
        "パフォーマンス情報の自動保存設定が有効になっています。\r\n現在のパフォーマンス情報を保存しますか？";
    EXPECT_EQ(sPerform(AutoSaveQuestion(0, 30)), enabled);
    EXPECT_EQ(sPerform(AutoSaveQuestion(46000, 0)), enabled);
    EXPECT_DOUBLE_EQ(ToDays(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
}

} // namespace
