// The export and import front ends without widgets: their parameter files
// against golden files, the table-name rule, the candidate queries, the user
// mapping rows, and the dump scanner on dumps made here.
#include "datautil/vnexpimp.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

// A golden file with "<DIR>" standing for the existing folder of the case.
QString golden(const char *name, const QString &dir)
{
    QFile file(QString::fromUtf8(TEST_DATA_DIR) + u"/expimp/"_s + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return u"missing golden file "_s + QString::fromLatin1(name);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(u"<DIR>"_s, QDir::cleanPath(dir));
    text.replace(u"<CWD>"_s, QDir::currentPath());
    return text;
}

QString joined(const QStringList &lines)
{
    return lines.join(u'\n') + u'\n';
}

struct ExpCase {
    const char *golden;
    TExpParameters params;
};

void PrintTo(const ExpCase &c, std::ostream *os)
{
    *os << c.golden;
}

class ExpParameterFile : public testing::TestWithParam<ExpCase>
{
};

TEST_P(ExpParameterFile, MatchesGolden)
{
    QTemporaryDir dir;
    TExpParameters p = GetParam().params;
    p.FileName.replace(u"<DIR>"_s, dir.path());
    p.LogFile.replace(u"<DIR>"_s, dir.path());
    EXPECT_EQ(joined(ExpParameterLines(p)).toStdString(),
              golden(GetParam().golden, dir.path()).toStdString());
}

TExpParameters exp(int mode, const QString &file, const QString &log, const QString &buffer,
                   const QString &record, const QStringList &names)
{
    TExpParameters p;
    p.Mode = mode;
    p.FileName = file;
    p.LogFile = log;
    p.BufSize = buffer;
    p.RecSize = record;
    p.Names = names;
    return p;
}

ExpCase usersCase()
{
    ExpCase c{"exp_users.prm",
              exp(1, u"<DIR>/users.dmp"_s, QString(), u"0"_s, u"2048"_s, {u" HR "_s, u"SCOTT"_s})};
    c.params.Compress = false;
    c.params.Grants = false;
    c.params.Rows = false;
    c.params.IncType = 2;
    c.params.Record = false;
    c.params.Consistent = true;
    c.params.Statistics = 1;
    return c;
}

ExpCase tablesCase()
{
    // The folder of the output file does not exist: still the whole path (the
    // window refuses to start before). A buffer too large to round drops the
    // record length after it as well.
    ExpCase c{"exp_tables.prm",
              exp(2, u"<DIR>/missing/tables.dmp"_s, u"<DIR>/tables.log"_s, u"1e30"_s, u"512"_s,
                  {u"SCOTT.EMP"_s, u"Scott . MixedCase"_s, u"lonely"_s})};
    c.params.Indexes = false;
    c.params.Constraints = false;
    c.params.IncType = 3;
    c.params.Statistics = 2;
    return c;
}

ExpCase tablespacesCase()
{
    // 12.5 rounds to the even neighbour; a text that is no number is 0. A
    // bare name is the file in the current folder, named whole.
    ExpCase c{"exp_tablespaces_none.prm", exp(3, u"bare.dmp"_s, QString(), u"12.5"_s, u"abc"_s, {})};
    c.params.IncType = 1;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExpParameterFile,
    testing::Values(ExpCase{"exp_full.prm", exp(0, u"<DIR>/EXPDAT.DMP"_s, u"<DIR>/EXP.LOG"_s, u"4096"_s,
                                                u"1024"_s, {u"IGNORED"_s})},
                    usersCase(), tablesCase(), tablespacesCase()),
    [](const testing::TestParamInfo<ExpCase> &info) {
        return QString::fromLatin1(info.param.golden).section(u'.', 0, 0).toStdString();
    });

struct ImpCase {
    const char *golden;
    TImpParameters params;
};

void PrintTo(const ImpCase &c, std::ostream *os)
{
    *os << c.golden;
}

class ImpParameterFile : public testing::TestWithParam<ImpCase>
{
};

TEST_P(ImpParameterFile, MatchesGolden)
{
    QTemporaryDir dir;
    TImpParameters p = GetParam().params;
    p.FileName.replace(u"<DIR>"_s, dir.path());
    p.LogFile.replace(u"<DIR>"_s, dir.path());
    EXPECT_EQ(joined(ImpParameterLines(p)).toStdString(),
              golden(GetParam().golden, dir.path()).toStdString());
}

ImpCase impUsers()
{
    ImpCase c{"imp_users.prm", {}};
    TImpParameters &p = c.params;
    p.Mode = 1;
    p.FileName = u"<DIR>/EXPDAT.DMP"_s;
    p.LogFile = u"<DIR>/IMP.LOG"_s;
    p.BufSize = u"4096"_s;
    p.RecSize = u"1024"_s;
    p.Indexes = false;
    p.IncType = 1;
    p.IndexFile = u"/no such/idx file.sql"_s;
    p.Ignore = true;
    p.UserRows = {ImpUserRow(u"SCOTT"_s, QString()),
                  ImpUserRow(u"A_SOURCE_USER_LONGER_THAN_THIRTY"_s, u"SCOTT2"_s),
                  ImpUserRow(u"利用者"_s, u" HR "_s)};
    // Tables only go with mode 2.
    p.Tables = {u"EMP"_s};
    return c;
}

ImpCase impTables()
{
    ImpCase c{"imp_tables.prm", {}};
    TImpParameters &p = c.params;
    p.Mode = 2;
    p.FileName = u"<DIR>/EXPDAT.DMP"_s;
    p.Grants = false;
    p.Constraints = false;
    p.IncType = 2;
    p.IndexFile = u"   "_s;
    p.Commit = true;
    p.Destroy = true;
    p.UserRows = {ImpUserRow(u"SCOTT"_s, u"HR"_s)};
    p.Tables = {u"EMP"_s, u"Mixed"_s};
    return c;
}

ImpCase impFull()
{
    ImpCase c{"imp_full.prm", {}};
    c.params.Mode = 0;
    c.params.FileName = u"<DIR>/EXPDAT.DMP"_s;
    c.params.RecSize = u"1024"_s;
    c.params.UserRows = {ImpUserRow(u"SCOTT"_s, QString())};
    return c;
}

INSTANTIATE_TEST_SUITE_P(Modes, ImpParameterFile, testing::Values(impUsers(), impTables(), impFull()),
                         [](const testing::TestParamInfo<ImpCase> &info) {
                             return QString::fromLatin1(info.param.golden).section(u'.', 0, 0).toStdString();
                         });

TEST(ToolTableLine, UpperCaseWholeOtherwiseOwnerAndNameEscaped)
{
    const std::pair<QString, QString> cases[] = {
        {u"SCOTT.EMP"_s, u"\"SCOTT.EMP\""_s},
        {u"  SCOTT.EMP_1$ "_s, u"\"SCOTT.EMP_1$\""_s},
        {u"SCOTT.Emp"_s, u"\\\"SCOTT\\\".\\\"Emp\\\""_s},
        {u"scott . emp.x"_s, u"\\\"scott\\\".\\\"emp.x\\\""_s},
        {u"solo"_s, u"\\\"solo\\\""_s},
        // Only a to z have a case here; a Japanese name is upper case.
        {u"SCOTT.社員"_s, u"\"SCOTT.社員\""_s},
    };
    for (const auto &[entry, line] : cases)
        EXPECT_EQ(ToolTableLine(entry).toStdString(), line.toStdString()) << entry.toStdString();
}

TEST(ExpCandidateSQL, RecycleBinLeftOutFromVersion10)
{
    const QString tables = u"SELECT RTRIM(OWNER) || '.' || OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE'"_s;
    EXPECT_TRUE(ExpCandidateSQL(0, 100000).isEmpty());
    EXPECT_EQ(ExpCandidateSQL(1, 90200), u"SELECT USERNAME FROM ALL_USERS"_s);
    EXPECT_EQ(ExpCandidateSQL(2, 99999), tables);
    EXPECT_EQ(ExpCandidateSQL(2, 100000),
              tables + u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN)"_s);
    EXPECT_EQ(ExpCandidateSQL(3, 80100), u"SELECT TABLESPACE_NAME FROM USER_TABLESPACES ORDER BY 1"_s);
}

TEST(ImpUserRow, PaddedToThirtyAndReadBack)
{
    struct Case {
        QString source, target, row, readSource, readTarget;
    } cases[] = {
        {u"SCOTT"_s, u"HR"_s, u"SCOTT                          → HR"_s, u"SCOTT"_s, u"HR"_s},
        {u"SCOTT"_s, u"  "_s, u"SCOTT                          → SCOTT"_s, u"SCOTT"_s, u"SCOTT"_s},
        // Longer than 30: no padding, and still read back whole.
        {u"A_SOURCE_USER_LONGER_THAN_THIRTY"_s, u"B"_s, u"A_SOURCE_USER_LONGER_THAN_THIRTY → B"_s,
         u"A_SOURCE_USER_LONGER_THAN_THIRTY"_s, u"B"_s},
        // Display columns are counted: a full-width character takes two.
        {u"利用者"_s, u"担当"_s, u"利用者                         → 担当"_s, u"利用者"_s, u"担当"_s},
        {u"ｶﾅ"_s, QString(), u"ｶﾅ                             → ｶﾅ"_s, u"ｶﾅ"_s, u"ｶﾅ"_s},
    };
    for (const Case &c : cases) {
        const QString row = ImpUserRow(c.source, c.target);
        EXPECT_EQ(row.toStdString(), c.row.toStdString());
        EXPECT_EQ(ImpRowSource(row).toStdString(), c.readSource.toStdString());
        EXPECT_EQ(ImpRowTarget(row).toStdString(), c.readTarget.toStdString());
    }
}

// --- Dump scanner -------------------------------------------------------

constexpr int kHead = 128;
constexpr int kBlock = 32768;

// An export dump as the tool writes one: a binary header, then records each
// after a line feed, with binary noise between them.
struct Dump {
    QByteArray bytes;
    Dump &raw(const QByteArray &b)
    {
        bytes += b;
        return *this;
    }
    // A record between line feeds.
    Dump &line(const QByteArray &text)
    {
        bytes += '\n' + text + '\n';
        return *this;
    }
    // Noise without a line feed up to `offset`.
    Dump &fillTo(qsizetype offset)
    {
        while (bytes.size() < offset)
            bytes += char(bytes.size() % 7 == 0 ? '\0' : 'x');
        return *this;
    }
};

const QByteArray kHeader("\x03\x00" "EXPORT:V10.02.01\x00\x01", 21);

TDumpScan scan(const QByteArray &bytes, const std::function<bool()> &stop = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ScanExportDump(buffer, stop);
}

struct ScanCase {
    const char *name;
    QByteArray dump;
    QStringList users;
    QStringList tables;
};

void PrintTo(const ScanCase &c, std::ostream *os)
{
    *os << c.name;
}

class DumpScan : public testing::TestWithParam<ScanCase>
{
};

TEST_P(DumpScan, FindsUsersAndTables)
{
    const TDumpScan found = scan(GetParam().dump);
    EXPECT_EQ(found.Users.join(u'|').toStdString(), GetParam().users.join(u'|').toStdString());
    EXPECT_EQ(found.Tables.join(u'|').toStdString(), GetParam().tables.join(u'|').toStdString());
    EXPECT_FALSE(found.Stopped);
}

ScanCase usersAndTables()
{
    Dump d;
    d.raw(kHeader).line("DSCOTT").line("RUSERS").line("CONNECT SCOTT").line("TABLE \"EMP\"");
    d.line("DDL CREATE TABLE \"EMP\"").raw(QByteArray("\x00\x01\xff", 3)).line("TABLE \"DEPT\"");
    d.line("CONNECT HR").line("TABLE \"EMP\"").line("TABLE ").line("TABLE \"\"").line("TABLE \"");
    d.line("CONNECT SCOTT").line("TABLE \"EMP\"").line("TABLE \"Mixed Case\"").line("EXIT").raw("\n");
    return {"exporter_then_users", d.bytes, {u"SCOTT"_s, u"HR"_s},
            {u"SCOTT.EMP"_s, u"SCOTT.DEPT"_s, u"HR.EMP"_s, u"SCOTT.Mixed Case"_s}};
}

ScanCase withoutExporter()
{
    Dump d;
    d.raw(kHeader).line("RTABLES").line("TABLE \"T0\"").line("CONNECT HR").line("TABLE \"T1\"").raw("\n");
    return {"no_exporter_line", d.bytes, {u"HR"_s}, {u".T0"_s, u"HR.T1"_s}};
}

ScanCase exporterBeyondHead()
{
    // A "D" line that begins after the first 128 bytes names nobody.
    Dump d;
    d.raw(kHeader).fillTo(kHead + 10).line("DLATE").line("TABLE \"T\"").raw("\n");
    return {"exporter_line_late", d.bytes, {}, {u".T"_s}};
}

ScanCase crossingBoundaries()
{
    // A "CONNECT " line whose start lies eight bytes before the first block
    // boundary, and a "TABLE " line cut in the middle of its name by the
    // next one.
    Dump d;
    d.raw(kHeader).line("DSCOTT").fillTo(kHead + kBlock - 8).line("CONNECT BLAKE");
    d.line("TABLE \"BEFORE\"").fillTo(kHead + 2 * kBlock - 10).line("TABLE \"ACROSS_TWO\"");
    d.fillTo(kHead + 3 * kBlock + 100).line("TABLE \"AFTER\"").raw("\n");
    return {"lines_across_block_boundaries", d.bytes, {u"SCOTT"_s, u"BLAKE"_s},
            {u"BLAKE.BEFORE"_s, u"BLAKE.ACROSS_TWO"_s, u"BLAKE.AFTER"_s}};
}

ScanCase longBinaryRun()
{
    Dump d;
    d.raw(kHeader).line("DSCOTT").line("TABLE \"A\"").line(QByteArray(70000, 'z'));
    d.line("CONNECT HR").line("TABLE \"B\"").raw("\n");
    return {"long_run_without_line_feed", d.bytes, {u"SCOTT"_s, u"HR"_s}, {u"SCOTT.A"_s, u"HR.B"_s}};
}

ScanCase notNames()
{
    // Names that would break out of their quotes in the parameter file.
    Dump d;
    d.raw(kHeader).line("DSCOTT").line("TABLE \"A\"),FULL=(Y\"").line("TABLE \"B\tC\"");
    d.line("CONNECT X\"Y").line("TABLE \"UNDER_BAD_USER\"").line("CONNECT HR").line("TABLE \"OK\"");
    return {"quotes_and_control_characters", d.bytes, {u"SCOTT"_s, u"HR"_s}, {u"HR.OK"_s}};
}

ScanCase unfinishedLast()
{
    // The name of a last line that no line feed ends may be cut short.
    Dump d;
    d.raw(kHeader).line("DSCOTT").line("TABLE \"A\"").raw("\nTABLE \"PART");
    return {"last_line_unfinished", d.bytes, {u"SCOTT"_s}, {u"SCOTT.A"_s}};
}

INSTANTIATE_TEST_SUITE_P(Dumps, DumpScan,
                         testing::Values(usersAndTables(), withoutExporter(), exporterBeyondHead(),
                                         crossingBoundaries(), longBinaryRun(), notNames(), unfinishedLast(),
                                         ScanCase{"empty", {}, {}, {}},
                                         ScanCase{"short_header_only", QByteArray("\nDX", 3), {}, {}}),
                         [](const testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

TEST(DumpScanBoundary, NoLineLostAtAnyCut)
{
    // Every position of a "TABLE " and a "CONNECT " line around the boundary
    // between the first two blocks.
    for (int shift = -24; shift <= 4; ++shift) {
        for (const bool connect : {false, true}) {
            Dump d;
            d.raw(kHeader).line("DSCOTT").fillTo(kHead + kBlock + shift);
            if (connect)
                d.line("CONNECT ALLEN");
            d.line("TABLE \"CUT_TABLE\"").raw("\n");
            const TDumpScan found = scan(d.bytes);
            const QString owner = connect ? u"ALLEN"_s : u"SCOTT"_s;
            EXPECT_EQ(found.Tables.join(u'|').toStdString(), (owner + u".CUT_TABLE"_s).toStdString())
                << "shift " << shift << (connect ? " with CONNECT" : "");
        }
    }
}

TEST(DumpScanStop, AskedAfterEachFullBlockAndKeepsWhatWasFound)
{
    Dump d;
    d.raw(kHeader).line("DSCOTT").line("TABLE \"FIRST\"").fillTo(kHead + kBlock + 50);
    d.line("TABLE \"SECOND\"").fillTo(kHead + 2 * kBlock + 50).line("TABLE \"THIRD\"").raw("\n");
    int asked = 0;
    const TDumpScan stopped = scan(d.bytes, [&asked] { return ++asked == 2; });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stopped.Tables.join(u'|').toStdString(), "SCOTT.FIRST|SCOTT.SECOND");
    const TDumpScan whole = scan(d.bytes, [] { return false; });
    EXPECT_FALSE(whole.Stopped);
    EXPECT_EQ(whole.Tables.size(), 3);
}

// A dump naming many thousands of distinct tables is read in one pass: the
// look-up of what was found does not search the list for each new name. A
// quadratic scan of this input takes minutes; a linear one a fraction of a
// second, far inside the bound.
TEST(DumpScanScale, ManyDistinctTablesInOnePass)
{
    constexpr int kTables = 160000;
    QByteArray bytes = kHeader;
    bytes += "\nDSCOTT\n";
    for (int i = 0; i < kTables; ++i)
        bytes += "TABLE \"T" + QByteArray::number(i) + "\"\n";
    QElapsedTimer timer;
    timer.start();
    const TDumpScan found = scan(bytes, [] { return false; });
    const qint64 ms = timer.elapsed();
    ASSERT_EQ(found.Tables.size(), kTables);
    EXPECT_EQ(found.Tables.first().toStdString(), "SCOTT.T0");
    EXPECT_EQ(found.Tables.last().toStdString(), "SCOTT.T159999");
    EXPECT_LT(ms, 20000);
}

} // namespace
