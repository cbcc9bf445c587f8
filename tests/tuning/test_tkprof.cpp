// What the trace viewer hands to TKPROF, without a window: the 46-byte sort
// items and their keys, the argument list for each combination of options,
// the output file's name, and the NUL clean-up of the output in place.
#include "common/vnsubtext.h"
#include "tuning/vntkprof.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

using namespace vn;

TEST(TkprofSortItems, EveryItemIsFortySixBytesWithItsKeyAtByteFortyOne)
{
    const QStringList items = TkprofSortItems();
    ASSERT_EQ(items.size(), 23);
    QStringList keys;
    for (const QString &item : items) {
        EXPECT_EQ(ToCp932(item).size(), 46) << item.toStdString();
        keys << TkprofSortKey(item);
    }
    EXPECT_EQ(keys.first(), u"PRSCNT"_qs);
    EXPECT_EQ(keys.at(5), u"PRSCU"_qs);
    EXPECT_EQ(keys.at(12), u"EXECU"_qs);
    EXPECT_EQ(keys.last(), u"USERID"_qs);
    // Half-width katakana take one byte, so their labels carry more blanks.
    EXPECT_EQ(items.at(3), u"解析処理 ﾃﾞｨｽｸｱｸｾｽ数"_qs + QString(20, u' ') + u"PRSDSK"_qs);
    EXPECT_EQ(items.at(0), u"解析処理 回数"_qs + QString(27, u' ') + u"PRSCNT"_qs);
    // A five-letter key ends in a blank that the key leaves behind.
    EXPECT_TRUE(items.at(5).endsWith(u"PRSCU "_qs));
}

TEST(TkprofSortItems, KeyOfAForeignLineIsTakenByBytePosition)
{
    // A saved line that is no item of the list still gives bytes 41 to 46.
    EXPECT_EQ(TkprofSortKey(QString(40, u'x') + u"ABC   "_qs), u"ABC"_qs);
    EXPECT_EQ(TkprofSortKey(u"short"_qs), QString());
}

namespace
{

struct ArgumentCase
{
    const char *name;
    TTkprofRun run;
    QStringList expected;
};

void PrintTo(const ArgumentCase &c, std::ostream *os)
{
    *os << c.name;
}

TTkprofRun baseRun()
{
    TTkprofRun r;
    r.TraceFile = u"/tmp/tr ace/orcl_ora_12.trc"_qs;
    r.OutputFile = u"/tmp/work/orcl_ora_12.prf"_qs;
    r.Account = u"scott/tiger@orcl"_qs;
    return r;
}

const QString prscu = TkprofSortItems().at(5);
const QString execu = TkprofSortItems().at(12);

std::vector<ArgumentCase> argumentCases()
{
    std::vector<ArgumentCase> out;
    {
        TTkprofRun r = baseRun();
        r.SortItems = {prscu, execu};
        out.push_back({"sort keys joined without blanks", r,
                       {r.TraceFile, r.OutputFile, u"explain='scott/tiger@orcl'"_qs, u"Aggregate=yes"_qs,
                        u"sys=no"_qs, u"sort=PRSCU,EXECU"_qs}});
    }
    {
        TTkprofRun r = baseRun();
        r.Plan = false;
        r.PlanTable = u"SCOTT.PLAN_TABLE"_qs;
        r.Print = u"10"_qs;
        r.Aggregate = false;
        r.Sys = true;
        r.SortItems = {execu};
        out.push_back({"no plan: no explain and no table", r,
                       {r.TraceFile, r.OutputFile, u"print=10"_qs, u"Aggregate=no"_qs, u"sys=yes"_qs,
                        u"sort=EXECU"_qs}});
    }
    for (const char *print : {"", "0", "-3", "x"}) {
        TTkprofRun r = baseRun();
        r.Plan = false;
        r.Print = QString::fromLatin1(print);
        out.push_back({"print not above zero", r, {r.TraceFile, r.OutputFile, u"Aggregate=yes"_qs, u"sys=no"_qs}});
    }
    {
        TTkprofRun r = baseRun();
        r.Account = u"sys/o'k@orcl AS SYSDBA"_qs;
        r.PlanTable = u"SCOTT.PLAN_TABLE"_qs;
        out.push_back({"SYSDBA account quoted, plan table", r,
                       {r.TraceFile, r.OutputFile, u"explain='sys/o''k@orcl AS SYSDBA'"_qs,
                        u"table=SCOTT.PLAN_TABLE"_qs, u"Aggregate=yes"_qs, u"sys=no"_qs}});
    }
    {
        TTkprofRun r = baseRun();
        r.PlanTable = u"SCOTT.MY-PLAN"_qs;
        out.push_back({"plan table needing quotes", r,
                       {r.TraceFile, r.OutputFile, u"explain='scott/tiger@orcl'"_qs,
                        u"table=SCOTT.\"MY-PLAN\""_qs, u"Aggregate=yes"_qs, u"sys=no"_qs}});
    }
    return out;
}

class TkprofArgumentsTest : public ::testing::TestWithParam<ArgumentCase>
{
};

} // namespace

TEST_P(TkprofArgumentsTest, ArgumentsInOrder)
{
    const ArgumentCase &c = GetParam();
    EXPECT_EQ(TkprofArguments(c.run).join(u'|').toStdString(), c.expected.join(u'|').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Options, TkprofArgumentsTest, ::testing::ValuesIn(argumentCases()));

TEST(TkprofOutputFile, TempFolderAndTheTraceNameWithPrf)
{
    QTemporaryDir dir;
    EXPECT_EQ(TkprofOutputFile(dir.path(), u" /a/b/orcl_ora_1.x.trc "_qs), dir.path() + u"/orcl_ora_1.x.prf"_qs);
}

TEST(ReplaceNulBytesInPlace, EveryNulAcrossBlocksBecomesABlank)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.prf"_qs);
    // NULs at the start, on both sides of the 123-byte block edges, and last.
    QByteArray bytes(400, 'a');
    for (int at : {0, 122, 123, 245, 246, 399})
        bytes[at] = '\0';
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_TRUE(ReplaceNulBytesInPlace(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray expected = bytes;
    expected.replace('\0', ' ');
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_FALSE(ReplaceNulBytesInPlace(dir.filePath(u"missing"_qs)));
}
