// The STATSPACK window's rules without the window: levels by release, the
// snapshot block, the answers and what SQL*Plus reads, the section titles
// and how a report's headings are found, and the run of SQL*Plus through a
// stand-in that records what it was given.
#include "tuning/vnstatspack.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace vn;
using namespace vn::statspack;

namespace
{

struct LevelCase {
    int version;
    QStringList items;
};

void PrintTo(const LevelCase &c, std::ostream *os)
{
    *os << c.version;
}

class SnapshotLevelsByRelease : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(SnapshotLevelsByRelease, OffersTheLevelsOfTheRelease)
{
    EXPECT_EQ(SnapshotLevels(GetParam().version), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, SnapshotLevelsByRelease,
    ::testing::Values(LevelCase{80174, {u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs}},
                      LevelCase{90000, {u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs}},
                      LevelCase{90001, {u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs, u"LEVEL6"_qs}},
                      LevelCase{90199, {u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs, u"LEVEL6"_qs}},
                      LevelCase{90200,
                                {u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs, u"LEVEL6"_qs, u"LEVEL7"_qs,
                                 u"LEVEL10"_qs}},
                      LevelCase{100204,
                                {u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs, u"LEVEL6"_qs, u"LEVEL7"_qs,
                                 u"LEVEL10"_qs}}));

TEST(StatspackRules, EachItemGivesItsLevel)
{
    QList<int> levels;
    for (const QString &item : SnapshotLevels(110107))
        levels << LevelOfItem(item);
    EXPECT_EQ(levels, (QList<int>{0, 5, 6, 7, 10}));
}

TEST(StatspackRules, SnapshotBlockIsTheFunctionFormFromNine)
{
    EXPECT_EQ(SnapshotBlock(7, 90000),
              u"DECLARE\n    RET INTEGER;\nBEGIN\n    RET := statspack.snap(7);\nEND;"_qs);
    EXPECT_EQ(SnapshotBlock(0, 89999), u"BEGIN\n    statspack.snap(0);\nEND;"_qs);
}

TEST(StatspackRules, SnapshotRangeIsSmallerFirstAndRefusesWhatIsNotTwoIds)
{
    EXPECT_EQ(SnapshotRange(u"12"_qs, u"7"_qs), qMakePair(qint64(7), qint64(12)));
    EXPECT_EQ(SnapshotRange(u"7"_qs, u"12"_qs), qMakePair(qint64(7), qint64(12)));
    EXPECT_EQ(SnapshotRange(u"0"_qs, u"100000"_qs), qMakePair(qint64(0), qint64(100000)));
    for (const auto &[a, b] :
         {std::pair{u"5"_qs, u"5"_qs}, {u"-1"_qs, u"3"_qs}, {u"x"_qs, u"3"_qs}, {u""_qs, u"3"_qs}})
        EXPECT_FALSE(SnapshotRange(a, b)) << a.toStdString() << " " << b.toStdString();
}

TEST(StatspackRules, LocalServerLeavesNoAtPart)
{
    EXPECT_EQ(ConnectArgument(u"perfstat/pw@<LOCAL>"_qs), u"perfstat/pw"_qs);
    EXPECT_EQ(ConnectArgument(u"perfstat/pw@<local> AS SYSDBA"_qs), u"perfstat/pw AS SYSDBA"_qs);
    EXPECT_EQ(ConnectArgument(u"perfstat/pw@DEMO"_qs), u"perfstat/pw@DEMO"_qs);
    EXPECT_EQ(ConnectArgument(u"/"_qs), u"/"_qs);
}

TEST(StatspackRules, AnswersOfTheThreeScripts)
{
    EXPECT_EQ(ReportAnswers(7, 12, u"/home/a b/My \"R\".lst"_qs),
              (QStringList{u"7"_qs, u"12"_qs, u"\"/home/a b/My \"\"R\"\".lst\""_qs, u"EXIT"_qs}));
    EXPECT_EQ(PurgeAnswers(3), (QStringList{u"3"_qs, u"3"_qs, u"EXIT"_qs}));
    EXPECT_EQ(TruncateAnswers(), (QStringList{QString(), u"EXIT"_qs}));
}

TEST(StatspackRules, SqlPlusReadsTheConnectTheScriptAndTheAnswers)
{
    EXPECT_EQ(SqlPlusArguments(), (QStringList{u"-S"_qs, u"/nolog"_qs}));
    EXPECT_EQ(SqlPlusInput(u"perfstat/pw@DEMO"_qs, u"/opt/o h/sppurge.sql"_qs, PurgeAnswers(4)),
              QByteArray("CONNECT perfstat/pw@DEMO\n@\"/opt/o h/sppurge.sql\"\n4\n4\nEXIT\n"));
}

TEST(StatspackRules, ScriptNameIsComparedInUpperCase)
{
    const QStringList names{u"SPREPORT.SQL"_qs, u"STATSREP.SQL"_qs};
    EXPECT_TRUE(ScriptNamed(u"/x/spreport.sql"_qs, names));
    EXPECT_TRUE(ScriptNamed(u"/x/StatsRep.SQL"_qs, names));
    EXPECT_FALSE(ScriptNamed(u"/x/spreport.sql.bak"_qs, names));
    EXPECT_FALSE(ScriptNamed(u"/spreport.sql/other.sql"_qs, names));
}

TEST(StatspackRules, AnswerFileHasCrLfLinesInAFolderMadeForIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"temp/SPTRUNCATE.TXT"_qs);
    WriteAnswerFile(path, TruncateAnswers());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\r\nEXIT\r\n"));
    // A folder in the way of the file is an error, not a silent success.
    QDir().mkpath(dir.filePath(u"busy.txt"_qs));
    EXPECT_THROW(WriteAnswerFile(dir.filePath(u"busy.txt"_qs), PurgeAnswers(1)), std::exception);
}

TEST(StatspackRules, SectionTableHoldsTheTitlesAndTheIndentedOnes)
{
    const QList<TStatsSection> &table = ItemDescTable();
    ASSERT_EQ(table.size(), 75);
    int indented = 0;
    for (const TStatsSection &s : table) {
        EXPECT_FALSE(s.Explanation.isEmpty()) << s.Title.toStdString();
        if (s.Title.startsWith(u' ')) {
            ++indented;
            EXPECT_EQ(statspack::ExplanationOf(s.Title.mid(1)), s.Explanation) << s.Title.toStdString();
        }
    }
    EXPECT_EQ(indented, 25);
    EXPECT_EQ(table.first().Title, u"DataBase"_qs);
    EXPECT_EQ(table[49].Title, u"init.ora Parameters"_qs);
    EXPECT_EQ(statspack::ExplanationOf(u"database"_qs),
              u"インスタンス名やOracleバージョンなどの基本的な情報を表示します。"_qs);
    EXPECT_EQ(
        statspack::ExplanationOf(u"Top 5 Timed Events"_qs),
        u"開始・終了スナップショット間で、特に待機時間が長かった待機イベントのTop5が表示され、\r\n"
        "パフォーマンスにおけるボトルネックの確認を行うことができます。"_qs);
    EXPECT_TRUE(statspack::ExplanationOf(u"Top 5"_qs).isEmpty());
}

// A report in the layout of Oracle's, with a form feed between pages.
const char *const kReport = "STATSPACK report for\n"
                            "\n"
                            "Database    DB Id    Instance     Inst Num Startup Time\n"
                            "Snapshots of this instance:\n"
                            "Load Profile                            Per Second\n"
                            "~~~~~~~~~~~~\n"
                            "                 User commits:          1.00\n"
                            "\fTop 5 Timed Events                                  Avg %Total\n"
                            "Background Wait Events for DB: XE  Instance: xe\n"
                            " Wait Events\n"
                            "Wait Eventsful\n"
                            "SQL ordered by Gets for DB: XE\n"
                            "Top Process Memory (by component) DB: XE\n"
                            "Rule Sets\r\n"
                            "The Load Profile above\n";

TEST(StatspackRules, ReportHeadingsAreFoundLongestTitleFirst)
{
    const QString text = ReportText(QByteArray(kReport));
    EXPECT_FALSE(text.contains(u'\f'));
    QStringList found;
    QList<int> lines;
    for (const TStatsSectionHit &hit : FindSections(text)) {
        found << ItemDescTable()[hit.Section].Title;
        lines << hit.Line;
        EXPECT_EQ(text.split(u'\n')[hit.Line].mid(hit.Column, hit.Length).toUpper(),
                  ItemDescTable()[hit.Section].Title.toUpper());
    }
    EXPECT_EQ(found, (QStringList{u"DataBase"_qs, u"Load Profile"_qs, u"Top 5 Timed Events"_qs,
                                  u"Background Wait Events"_qs, u"Wait Events"_qs,
                                  u"SQL ordered by Gets"_qs,
                                  u"Top Process Memory (by component)"_qs, u"Rule Sets"_qs}));
    EXPECT_EQ(lines, (QList<int>{2, 4, 7, 8, 9, 11, 12, 13}));
}

TEST(StatspackRules, TitleUnderTheCaret)
{
    const QString line = u"Background Wait Events for DB: XE   Load Profile"_qs;
    EXPECT_EQ(ItemDescTable()[SectionAt(line, 0)].Title, u"Background Wait Events"_qs);
    EXPECT_EQ(ItemDescTable()[SectionAt(line, 13)].Title, u"Background Wait Events"_qs);
    EXPECT_EQ(ItemDescTable()[SectionAt(line, 21)].Title, u"Background Wait Events"_qs);
    EXPECT_EQ(SectionAt(line, 22), -1);
    EXPECT_EQ(SectionAt(line, 27), -1);
    EXPECT_EQ(ItemDescTable()[SectionAt(line, int(line.size()) - 1)].Title, u"Load Profile"_qs);
    EXPECT_EQ(SectionAt(QString(), 0), -1);
}

// A stand-in SQL*Plus that records its arguments and standard input.
class SqlPlusRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = dir.filePath(u"sqlplus"_qs);
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "here=$(dirname \"$0\")\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/argv\"\n"
                "cat > \"$here/stdin\"\n"
                "echo done\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray recorded(const char *name)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
    QString program;
};

TEST_F(SqlPlusRun, StandardInputCarriesTheLogonAndArgumentsDoNot)
{
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    const QByteArray input =
        SqlPlusInput(u"perfstat/secret1@DEMO"_qs, u"/h/sptrunc.sql"_qs, TruncateAnswers());
    QString output;
    ASSERT_TRUE(RunSqlPlus(program, input, &output));
    EXPECT_EQ(recorded("argv"), QByteArray("-S\n/nolog\n"));
    EXPECT_EQ(recorded("stdin"), input);
    EXPECT_TRUE(output.contains(u"done"_qs));
    EXPECT_FALSE(RunSqlPlus(dir.filePath(u"missing"_qs), input));
}

} // namespace

// Only a whole report is put in place: its heading and its end, in order.
TEST(StatspackRules, ASpoolIsAReportOnlyWhole)
{
    const struct {
        const char *spooled;
        bool whole;
    } cases[] = {
        {"\nSTATSPACK report for\n\nDB Name ...\n\nEnd of Report\n", true},
        {"STATSPACK report for\r\n...\r\nEnd of Report ( /tmp/r.lst )\r\n", true},
        {"SP2-0640: Not connected\n", false},
        {"STATSPACK report for\n\nDB Name ...\nLoad Pro", false},
        {"End of Report\nSTATSPACK report for\n", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(statspack::ReportComplete(QByteArray(c.spooled)), c.whole) << c.spooled;
}
