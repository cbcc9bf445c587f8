// The trace-file statement statistics without a window: the list's growth
// and lookup, the counters of a PARSE/EXEC/FETCH line, the reading gate and
// the blocks of the fixture trace files, the files a folder offers since a
// time, the result rows, and a stop between files.
#include "tuning/vntracestat.h"

#include "controls/vnchklst.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>

using namespace vn;

namespace
{

std::string sTracestat(const QString &q)
{
    return q.toStdString();
}

QString fixture(const char *name)
{
    return QString::fromUtf8(TEST_DATA_DIR) + u"/trace/"_qs + QString::fromUtf8(name);
}

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_qs);
}

const QDateTime fromTracestat = at("2024-05-01 10:00:00");

// What one item adds up to, as text for a readable failure.
std::string summary(const TTraceItem &i)
{
    return sTracestat(i.SID) + " n=" + std::to_string(i.ExecCount) + " c=" + std::to_string(i.CPU) +
           " e=" + std::to_string(i.Elapsed) + " p=" + std::to_string(i.Disk) +
           " cr=" + std::to_string(i.Query) + " cu=" + std::to_string(i.Current) +
           " r=" + std::to_string(i.Rows) + " | " + sTracestat(i.SQLText);
}

std::vector<std::string> summaries(const TTraceList &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(summary(list.Item(i)));
    return out;
}

const std::string emp = "SELECT ENAME FROM EMP WHERE EMPNO = 7369";
const std::string dept = "SELECT DNAME\r\n  FROM DEPT WHERE LOC = '東京'";
const std::string lowerEmp = "select ename from emp where empno = 7369";
const std::string update = "UPDATE EMP SET SAL = SAL * 2";

// --- The list ----------------------------------------------------------------

TEST(TraceList, CapacityGrowsByFourThenSixteenThenAQuarter)
{
    TTraceList list;
    const struct {
        int count, capacity;
    } steps[] = {{1, 4},   {4, 4},   {5, 8},   {9, 12},  {13, 28},
                 {29, 44}, {61, 76}, {77, 95}, {96, 118}};
    for (const auto &step : steps) {
        while (list.Count() < step.count)
            list.Add(QString::number(list.Count()));
        EXPECT_EQ(list.Capacity(), step.capacity) << step.count;
    }
}

TEST(TraceList, IndexOfFindsTheFirstExactTextAfterInsertsAndClear)
{
    TTraceList list;
    EXPECT_EQ(list.Add(u"A"_qs), 0);
    EXPECT_EQ(list.Add(u"B"_qs), 1);
    EXPECT_EQ(list.Add(u"A"_qs), 2);
    EXPECT_EQ(list.IndexOf(u"A"_qs), 0);
    EXPECT_EQ(list.IndexOf(u"a"_qs), -1);
    EXPECT_EQ(list.IndexOf(u"A "_qs), -1);
    list.Insert(0, u"B"_qs);
    EXPECT_EQ(list.IndexOf(u"B"_qs), 0);
    EXPECT_EQ(list.IndexOf(u"A"_qs), 1);
    EXPECT_EQ(sTracestat(list.Item(3).SQLText), "A");
    const TTraceItem &fresh = list.Item(0);
    EXPECT_TRUE(fresh.SID.isEmpty());
    EXPECT_EQ(fresh.ExecCount + fresh.CPU + fresh.Elapsed + fresh.Disk + fresh.Query +
                  fresh.Current + fresh.Rows,
              0);
    EXPECT_THROW(list.Item(4), EListError);
    EXPECT_THROW(list.Item(-1), EListError);
    EXPECT_THROW(list.Insert(6, u"C"_qs), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf(u"A"_qs), -1);
    EXPECT_THROW(list.Item(0), EListError);
}

// Every list raises the one list-index error with the platform's message, so
// that a caller's catch means the same whichever list failed.
TEST(TraceList, AnIndexOutsideRaisesThePlatformsListError)
{
    TTraceList list;
    list.Add(u"A"_qs);
    try {
        list.Item(5);
        ADD_FAILURE() << "no error";
    } catch (const EListError &e) {
        EXPECT_EQ(e.index(), 5);
        EXPECT_EQ(QString::fromUtf8(e.what()), u"リストのインデックスが範囲を超えています (5)"_qs);
    }
}

// --- Counters ----------------------------------------------------------------

struct CounterCase {
    const char *line;
    qint64 c, e, p, cr, cu, r;
};
void PrintTo(const CounterCase &c, std::ostream *os)
{
    *os << c.line;
}

class TraceCounters : public ::testing::TestWithParam<CounterCase>
{
};

TEST_P(TraceCounters, Read)
{
    const CounterCase &k = GetParam();
    const TTraceCounters got = ParseTraceCounters(QByteArrayView(k.line));
    EXPECT_EQ(got.c, k.c);
    EXPECT_EQ(got.e, k.e);
    EXPECT_EQ(got.p, k.p);
    EXPECT_EQ(got.cr, k.cr);
    EXPECT_EQ(got.cu, k.cu);
    EXPECT_EQ(got.r, k.r);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TraceCounters,
    ::testing::Values(
        CounterCase{"EXEC #1:c=10,e=20,p=3,cr=4,cu=5,mis=0,r=6,dep=0,og=1,tim=123456789", 10, 20, 3,
                    4, 5, 6},
        // the last key of the line has no comma after it
        CounterCase{"FETCH #2:c=1,e=2,p=0,cr=9,cu=0,r=7", 1, 2, 0, 9, 0, 7},
        // ":e=" is not ",e="
        CounterCase{"PARSE #1:e=5,r=1", 0, 0, 0, 0, 0, 1},
        CounterCase{"PARSE #1: c=5,e=6", 0, 6, 0, 0, 0, 0},
        CounterCase{"EXEC #1:c=abc,e=,p=12x,cr= 4,cu=+3,r=-2", 0, 0, 0, 0, 3, -2},
        CounterCase{
            "EXEC "
            "#1:c=9223372036854775807,e=9223372036854775808,p=-9223372036854775808,cr=4294967296",
            9223372036854775807LL, 0, std::numeric_limits<qint64>::min(), 4294967296LL, 0, 0},
        // first occurrence wins; ",cr=" and ",cu=" are not ",c..."; mis and tim are not read
        CounterCase{"EXEC #1:c=1,e=2,e=3,cu=8,cr=7,mis=99,r=4,r=5,tim=77", 1, 2, 0, 7, 8, 4},
        CounterCase{"", 0, 0, 0, 0, 0, 0}));

// --- Reading -----------------------------------------------------------------

struct ReadCase {
    const char *name;
    std::vector<const char *> files;
    bool merge;
    bool crlf; // the files' lines end with CR LF
    std::vector<std::string> items;
};
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class TraceRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(TraceRead, Items)
{
    const ReadCase &k = GetParam();
    TTraceList list;
    for (const char *name : k.files) {
        QFile f(fixture(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        QByteArray bytes = f.readAll();
        if (k.crlf)
            bytes.replace("\n", "\r\n");
        ReadTraceStatisticsText(bytes, list, k.merge, fromTracestat);
    }
    EXPECT_EQ(summaries(list), k.items);
}

const std::string empMerged = "12 n=2 c=6000 e=10010 p=4 cr=10 cu=0 r=2 | " + emp;
const std::string empFirst = "12 n=1 c=5000 e=8000 p=4 cr=6 cu=0 r=1 | " + emp;
const std::string empSecond = "12 n=1 c=1000 e=2010 p=0 cr=4 cu=0 r=1 | " + emp;
const std::string deptItem = "12 n=1 c=3000 e=4100 p=2 cr=3 cu=0 r=2 | " + dept;
const std::string lowerItem = "12 n=0 c=100 e=200 p=0 cr=0 cu=0 r=0 | " + lowerEmp;
const std::string updateItem = "12 n=1 c=3010 e=5020 p=1 cr=7 cu=15 r=14 | " + update;
const std::string oldEmp = " n=1 c=1 e=2 p=0 cr=2 cu=0 r=1 | " + emp;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TraceRead,
    ::testing::Values(
        // Blocks before the from-time and after a stamp that closes the
        // gate again are left out; #12's lines do not count for #1.
        ReadCase{
            "merged", {"current.trc"}, true, false, {empMerged, deptItem, lowerItem, updateItem}},
        ReadCase{"separate",
                 {"current.trc"},
                 false,
                 false,
                 {empFirst, deptItem, empSecond, lowerItem, updateItem}},
        ReadCase{"crlf", {"current.trc"}, true, true, {empMerged, deptItem, lowerItem, updateItem}},
        // A first line naming the file opens the gate of a file without stamps.
        ReadCase{"old", {"old.trc"}, true, false, {oldEmp}},
        // A later file's session fills an empty SID; a SID after it differs.
        ReadCase{
            "old then current",
            {"old.trc", "current.trc"},
            true,
            false,
            {"12 n=3 c=6001 e=10012 p=4 cr=12 cu=0 r=3 | " + emp, deptItem, lowerItem, updateItem}},
        ReadCase{
            "current then old",
            {"current.trc", "old.trc"},
            true,
            false,
            {"* n=3 c=6001 e=10012 p=4 cr=12 cu=0 r=3 | " + emp, deptItem, lowerItem, updateItem}},
        // A SESSION ID line inside a block's stretch is not read.
        ReadCase{"session inside",
                 {"sessioninside.trc"},
                 true,
                 false,
                 {"21 n=1 c=20 e=20 p=0 cr=0 cu=0 r=1 | SELECT 1 FROM DUAL",
                  "21 n=1 c=10 e=10 p=0 cr=0 cu=0 r=0 | SELECT 2 FROM DUAL"}},
        // Without END OF STMT the text runs to the end of the file.
        ReadCase{
            "no end",
            {"noend.trc"},
            true,
            false,
            {" n=0 c=0 e=0 p=0 cr=0 cu=0 r=0 | SELECT 'cut' FROM DUAL\r\n"
             "EXEC "
             "#4:c=10,e=10,p=0,cr=0,cu=0,mis=0,r=0,dep=0,og=1,tim=1\r\n=====================\r\n"
             "PARSING IN CURSOR #5 len=23 dep=0 uid=54 oct=3 lid=54 tim=2 hv=2 ad='2'\r\n"
             "SELECT 'next' FROM DUAL"}}),
    [](const ::testing::TestParamInfo<ReadCase> &info) {
        std::string n = info.param.name;
        for (char &c : n)
            if (c == ' ')
                c = '_';
        return n;
    });

TEST(TraceReadGate, StampsAndTheFirstLine)
{
    const QByteArray block = "=====================\nPARSING IN CURSOR #1 len=1\nX\nEND OF STMT\n"
                             "EXEC #1:c=1,e=1,p=0,cr=0,cu=0,mis=0,r=0\n";
    const struct {
        const char *name;
        QByteArray text;
        int count;
    } cases[] = {
        {"no stamp, no path line", "Dump file /x/ora_1.trc\n" + block, 0},
        {"path line without .trc", "/x/ora_1.log\n" + block, 0},
        {"path line later than the first", "header\n/x/ora_1.trc\n" + block, 0},
        {"stamp at the from-time", "*** 2024-05-01 10:00:00.000\n" + block, 1},
        {"stamp a second before", "*** 2024-05-01 09:59:59.999\n" + block, 0},
        {"invalid date leaves the gate", "/x/a.trc\n*** 2024-02-30 11:00:00.000\n" + block, 1},
        {"stamp without fraction", "*** 2024-05-01 10:00:01\n" + block, 1},
        {"stamp too short", "/x/a.trc\n*** 2024-05-01 09:00\n" + block, 1},
        {"closing stamp before the block", "/x/a.trc\n*** 2024-05-01 09:00:00.000\n" + block, 0},
        // A stamp inside an open block's stretch does not close the gate.
        {"stamp inside a stretch", "/x/a.trc\n" + block + "*** 2024-05-01 09:00:00.000\n" + block,
         2},
        // The line after a separator that opens no block is passed over, stamp or not.
        {"separator without block",
         "/x/a.trc\n=====================\n*** 2024-05-01 09:00:00.000\n" + block, 1},
        {"separator at the end", "/x/a.trc\n=====================", 0},
        {"separator of 22",
         "/x/a.trc\n======================\nPARSING IN CURSOR #1\nX\nEND OF STMT\n", 0},
        {"empty text",
         "/x/a.trc\n=====================\nPARSING IN CURSOR #1\nEND OF STMT\nEXEC #1:c=1\n", 1},
    };
    for (const auto &c : cases) {
        TTraceList list;
        ReadTraceStatisticsText(c.text, list, false, fromTracestat);
        EXPECT_EQ(list.Count(), c.count) << c.name;
        if (list.Count() > 0) {
            EXPECT_EQ(list.Item(0).ExecCount, 1) << c.name;
        }
    }
}

TEST(TraceReadFile, MissingFileAddsNothingAndThePollStopsBetweenFiles)
{
    TTraceList list;
    ReadTraceStatistics(fixture("missing.trc"), list, true, fromTracestat);
    EXPECT_EQ(list.Count(), 0);
    int polls = 0;
    auto poll = [&polls] {
        if (++polls == 2)
            throw std::runtime_error("stop");
    };
    ReadTraceStatistics(fixture("sessioninside.trc"), list, true, fromTracestat, poll);
    EXPECT_THROW(ReadTraceStatistics(fixture("current.trc"), list, true, fromTracestat, poll),
                 std::runtime_error);
    // The items of the first file stay; nothing of the second was read.
    EXPECT_EQ(list.Count(), 2);
}

TEST(TraceReadFile, LargeFileReadsAsItsBytesDo)
{
    // Lines cross the reader's pieces anywhere, one line is longer than a
    // piece, and the last line has no line feed.
    QByteArray bytes = "/x/big.trc\r\n";
    for (int i = 0; i < 40000; ++i) {
        bytes +=
            "=====================\nPARSING IN CURSOR #" + QByteArray::number(i % 7) + " len=9\n";
        bytes += i == 20000 ? QByteArray(3 << 20, 'x')
                            : "SELECT " + QByteArray::number(i % 13) + " FROM DUAL";
        bytes += "\nEND OF STMT\nEXEC #" + QByteArray::number(i % 7) +
                 ":c=1,e=" + QByteArray::number(i) + ",p=0,cr=2,cu=0,mis=0,r=1\n";
    }
    bytes += "FETCH #1:c=5,e=5,p=5,cr=5,cu=5,mis=0,r=5"; // of the last block, SELECT 11
    QTemporaryDir dir;
    QFile file(dir.filePath(u"big.trc"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    TTraceList fromFile, fromBytes;
    ReadTraceStatistics(file.fileName(), fromFile, true, fromTracestat);
    ReadTraceStatisticsText(bytes, fromBytes, true, fromTracestat);
    ASSERT_EQ(fromBytes.Count(), 14);
    EXPECT_EQ(summaries(fromFile), summaries(fromBytes));
    qint64 executions = 0;
    for (int i = 0; i < fromFile.Count(); ++i)
        executions += fromFile.Item(i).ExecCount;
    EXPECT_EQ(executions, 40000);
    EXPECT_EQ(fromFile.Item(fromFile.IndexOf(u"SELECT 11 FROM DUAL"_qs)).Rows, 3077 + 5);
}

TEST(TraceFolder, TraceFilesWrittenSinceTheFromTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *name;
        const char *written;
    } files[] = {{"a.trc", "2024-05-01 09:59:59"},
                 {"b.trc", "2024-05-01 10:00:00"},
                 {"c.TRC", "2024-06-01 00:00:00"},
                 {"d.log", "2024-06-01 00:00:00"},
                 {"e.trc.bak", "2024-06-01 00:00:00"}};
    for (const auto &f : files) {
        QFile file(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(at(f.written), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"f.trc"_qs));
    QStringList got = TraceFilesSince(dir.path(), fromTracestat);
    got.sort();
    EXPECT_EQ(got, (QStringList{dir.filePath(u"b.trc"_qs), dir.filePath(u"c.TRC"_qs)}));
    EXPECT_FALSE(TraceFileSince(dir.filePath(u"a.trc"_qs), fromTracestat));
    EXPECT_TRUE(TraceFileSince(dir.filePath(u"a.trc"_qs), at("2024-05-01 09:59:59")));
    EXPECT_FALSE(TraceFileSince(dir.filePath(u"none.trc"_qs), fromTracestat));
    EXPECT_TRUE(TraceFilesSince(dir.filePath(u"none"_qs), fromTracestat).isEmpty());
}

// --- Result rows ---------------------------------------------------------------

TEST(TraceResultRow, SumsUpToOneExecutionAveragesFromTwo)
{
    const struct {
        qint64 n;
        const char *row;
    } cases[] = {
        {0, "7|0|1.2346|0.0020|10.0|20.0|3.0|4.0|S"},
        {1, "7|1|1.2346|0.0020|10.0|20.0|3.0|4.0|S"},
        {2, "7|2|0.6173|0.0010|5.0|10.0|1.5|2.0|S"},
        {3, "7|3|0.4115|0.0007|3.3|6.7|1.0|1.3|S"},
    };
    for (const auto &c : cases) {
        TTraceItem item;
        item.SID = u"7"_qs;
        item.SQLText = u"S"_qs;
        item.ExecCount = c.n;
        item.CPU = 1234567;
        item.Elapsed = 2000;
        item.Disk = 10;
        item.Query = 20;
        item.Current = 3;
        item.Rows = 4;
        EXPECT_EQ(sTracestat(TraceResultRow(item).join(u'|')), c.row) << c.n;
    }
    TTraceItem big;
    big.Disk = 9223372036854775807LL;
    EXPECT_EQ(sTracestat(TraceResultRow(big).value(4)), "9223372036854775807.0");
}

} // namespace

// Counters near the 64-bit limits (a damaged or made-up file) add up to the
// limit, never past it into a negative total.
TEST(TraceReadText, CounterSumsStopAtTheLimits)
{
    const QByteArray max = QByteArray::number(std::numeric_limits<qint64>::max());
    const QByteArray min = QByteArray::number(std::numeric_limits<qint64>::min());
    const QByteArray text = "/x/a.trc\n=====================\nPARSING IN CURSOR #1 len=8\nSELECT 1\n"
                            "END OF STMT\nEXEC #1:c=" + max + ",e=" + min + ",p=" + max + ",cr=1,cu=" + min +
                            ",mis=0,r=" + max + "\nEXEC #1:c=" + max + ",e=" + min + ",p=5,cr=" + max + ",cu=" +
                            min + ",mis=0,r=1\n";
    TTraceList list;
    ReadTraceStatisticsText(text, list, false, from);
    ASSERT_EQ(list.Count(), 1);
    const TTraceItem &item = list.Item(0);
    EXPECT_EQ(item.ExecCount, 2);
    EXPECT_EQ(item.CPU, std::numeric_limits<qint64>::max());
    EXPECT_EQ(item.Elapsed, std::numeric_limits<qint64>::min());
    EXPECT_EQ(item.Disk, std::numeric_limits<qint64>::max());
    EXPECT_EQ(item.Query, std::numeric_limits<qint64>::max());
    EXPECT_EQ(item.Current, std::numeric_limits<qint64>::min());
    EXPECT_EQ(item.Rows, std::numeric_limits<qint64>::max());
    EXPECT_EQ(TraceResultRow(item).size(), 9);
}
