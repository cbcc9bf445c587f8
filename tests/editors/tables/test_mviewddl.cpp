// The materialized view editor's rules without a window: the START WITH
// text, the CREATE, ALTER and DROP texts, re-creation and the refresh call.
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "editors/tables/vnmviewddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

const QString kDate = u"yyyy/MM/dd"_qs;
const QString kTime = u"HH:mm:ss"_qs;

TMViewValues onDemand(const QString &start, const QString &next = {})
{
    TMViewValues v;
    v.OnCommit = false;
    v.OnDemand = true;
    v.StartDate = start;
    v.NextDate = next;
    v.Query = u"SELECT * FROM EMP"_qs;
    return v;
}

} // namespace

TEST(MViewSchedule, StartWithText)
{
    EXPECT_EQ(OracleTimeFormat(kTime), u"hh24:mi:ss"_qs);
    EXPECT_EQ(OracleTimeFormat(u"hh:MM"_qs), u"hh24:mi"_qs);
    const struct {
        const char *what;
        TMViewValues v;
        const char *expected;
    } cases[] = {
        {"sysdate in any case, as typed", onDemand(u" sysdate + 1/24"_qs),
         "START WITH  sysdate + 1/24 "},
        {"as long as the date format", onDemand(u"2024/04/01"_qs),
         "START WITH TO_DATE('2024/04/01', 'yyyy/MM/dd') "},
        {"one longer takes the time format", onDemand(u"2024/04/011"_qs),
         "START WITH TO_DATE('2024/04/011', 'yyyy/MM/dd hh24:mi:ss') "},
        {"date and time", onDemand(u"2024/04/01 06:00:00"_qs),
         "START WITH TO_DATE('2024/04/01 06:00:00', 'yyyy/MM/dd hh24:mi:ss') "},
        {"a quote in the text stays a literal", onDemand(u"x'y"_qs),
         "START WITH TO_DATE('x''y', 'yyyy/MM/dd') "},
        {"blank start", onDemand(u"   "_qs), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MViewStartWith(c.v, kDate, kTime), QString::fromUtf8(c.expected)) << c.what;
    TMViewValues commit = onDemand(u"2024/04/01"_qs);
    commit.OnDemand = false;
    commit.OnCommit = true;
    EXPECT_TRUE(MViewStartWith(commit, kDate, kTime).isEmpty());
}

TEST(MViewCreate, Lines)
{
    TMViewValues force = onDemand(u"2024/04/01"_qs, u"SYSDATE + 1"_qs);
    force.Type = 2;
    EXPECT_EQ(MViewCreateLines(u"SCOTT.EMP_MV"_qs, {u"PCTFREE 10"_qs}, force, kDate, kTime),
              (QStringList{u"CREATE MATERIALIZED VIEW SCOTT.EMP_MV"_qs, u"PCTFREE 10"_qs,
                           u"REFRESH FORCE ON DEMAND"_qs,
                           u"START WITH TO_DATE('2024/04/01', 'yyyy/MM/dd') NEXT SYSDATE + 1"_qs,
                           u"AS"_qs, u"SELECT * FROM EMP"_qs, u"/"_qs}));

    TMViewValues defaults;
    defaults.Query = u"SELECT A\nFROM T"_qs;
    defaults.Updatable = true;
    EXPECT_EQ(MViewCreateLines(u"M"_qs, {}, defaults, kDate, kTime),
              (QStringList{u"CREATE MATERIALIZED VIEW M"_qs, u"REFRESH COMPLETE ON COMMIT"_qs,
                           u"FOR UPDATE"_qs, u"AS"_qs, u"SELECT A"_qs, u"FROM T"_qs, u"/"_qs}));

    // A next time without a start time; a mode that is neither: no ON, no
    // schedule.
    TMViewValues nextOnly = onDemand({}, u"SYSDATE + 7"_qs);
    nextOnly.Type = 1;
    EXPECT_EQ(MViewCreateLines(u"M"_qs, {}, nextOnly, kDate, kTime).mid(1, 2),
              (QStringList{u"REFRESH FAST ON DEMAND"_qs, u"NEXT SYSDATE + 7"_qs}));
    TMViewValues neither = onDemand(u"2024/04/01"_qs, u"SYSDATE + 7"_qs);
    neither.OnDemand = false;
    EXPECT_EQ(MViewCreateLines(u"M"_qs, {}, neither, kDate, kTime).mid(1, 2),
              (QStringList{u"REFRESH COMPLETE"_qs, u"AS"_qs}));
}

TEST(MViewAlter, Lines)
{
    const QString q = u"SCOTT.EMP_MV"_qs;
    const QString head = u"ALTER MATERIALIZED VIEW SCOTT.EMP_MV"_qs;
    const QString sched = u"START WITH TO_DATE('2024/04/01', 'yyyy/MM/dd') "_qs;
    const struct {
        const char *what;
        TMViewValues v;
        QStringList clauses;
        int version;
        TCompressChange compress;
        QStringList expected;
    } cases[] = {
        {"next time only",
         onDemand(u"2024/04/01"_qs, u"SYSDATE + 1"_qs),
         {},
         10020004,
         TCompressChange::None,
         {head, u"REFRESH  ON DEMAND"_qs, sched + u"NEXT SYSDATE + 1"_qs, u"/"_qs}},
        {"start without next",
         onDemand(u"2024/04/01"_qs),
         {},
         10020004,
         TCompressChange::None,
         {head, u"REFRESH  ON DEMAND"_qs, sched + u"NEXT NULL"_qs, u"/"_qs}},
        {"compression on",
         onDemand({}),
         {u"PCTFREE 5"_qs},
         9020003,
         TCompressChange::On,
         {head, u"PCTFREE 5"_qs, u"REFRESH  ON DEMAND"_qs, u"/"_qs, head, u"MOVE COMPRESS"_qs,
          u"/"_qs}},
        {"compression off",
         onDemand({}),
         {},
         9020003,
         TCompressChange::Off,
         {head, u"MOVE NOCOMPRESS"_qs, u"/"_qs, head, u"REFRESH  ON DEMAND"_qs, u"/"_qs}},
        {"no moves on 9.2.0.2",
         onDemand({}),
         {},
         9020002,
         TCompressChange::On,
         {head, u"REFRESH  ON DEMAND"_qs, u"/"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MViewAlterLines(q, c.clauses, c.v, kDate, kTime, c.version, c.compress),
                  c.expected)
            << c.what;
    TMViewValues neither = onDemand(u"2024/04/01"_qs);
    neither.OnDemand = false;
    EXPECT_TRUE(
        MViewAlterLines(q, {}, neither, kDate, kTime, 10020004, TCompressChange::On).isEmpty());
}

TEST(MViewRecreate, ChangesThatNeedIt)
{
    const TMViewValues loaded = onDemand(u"2024/04/01"_qs, u"SYSDATE + 1"_qs);
    const struct {
        const char *what;
        void (*change)(TMViewValues &);
        bool recreate;
    } cases[] = {
        {"nothing", [](TMViewValues &) {}, false},
        {"next time", [](TMViewValues &v) { v.NextDate = u"SYSDATE + 2"_qs; }, false},
        {"mode",
         [](TMViewValues &v) {
             v.OnCommit = true;
             v.OnDemand = false;
         },
         false},
        {"type", [](TMViewValues &v) { v.Type = 1; }, true},
        {"updatable", [](TMViewValues &v) { v.Updatable = true; }, true},
        {"query", [](TMViewValues &v) { v.Query += u" WHERE 1 = 1"_qs; }, true},
    };
    for (const auto &c : cases) {
        TMViewValues now = loaded;
        c.change(now);
        EXPECT_EQ(MViewNeedsRecreate(now, loaded), c.recreate) << c.what;
    }
}

TEST(MViewDropAndRefresh, OwnerGoesWithTheName)
{
    EXPECT_EQ(MViewDropLines(u"SCOTT"_qs, u"EMP_MV"_qs),
              (QStringList{u"DROP MATERIALIZED VIEW SCOTT.EMP_MV"_qs, u"/"_qs}));
    EXPECT_EQ(MViewRefreshCall(u"SCOTT"_qs, u"EMP_MV"_qs),
              u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.EMP_MV'); END;"_qs);
    EXPECT_EQ(MViewRefreshCall(u"SCOTT"_qs, u"Emp Mv"_qs),
              u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.\"Emp Mv\"'); END;"_qs);
}

TEST(ContainerRow, AttributesFromTheTableRow)
{
    // PCT_FREE .. CACHE, COMPRESSION after two leading columns; CACHE comes
    // padded as the dictionary pads it.
    const QStringList row{u"X"_qs,     u"Y"_qs,     u"10"_qs,    u"40"_qs,      u"2"_qs,
                          u"255"_qs,   u"USERS"_qs, u"65536"_qs, u"1048576"_qs, u"1"_qs,
                          u"2147483645"_qs, QString(), u"NO"_qs, u"    Y"_qs,  u"ENABLED"_qs};
    TStorageValues v;
    ContainerRowToStorage(row, 2, v);
    EXPECT_EQ(v.Attrs.PctFree, u"10"_qs);
    EXPECT_EQ(v.Attrs.PctUsed, u"40"_qs);
    EXPECT_EQ(v.Attrs.TrnInit, u"2"_qs);
    EXPECT_EQ(v.Attrs.TrnMax, u"255"_qs);
    EXPECT_EQ(v.Attrs.Tablespace, u"USERS"_qs);
    EXPECT_EQ(v.Attrs.Init, u"64"_qs);
    EXPECT_EQ(v.Attrs.InitUnit, 1);
    EXPECT_EQ(v.Attrs.Next, u"1"_qs);
    EXPECT_EQ(v.Attrs.NextUnit, 0);
    EXPECT_EQ(v.Attrs.Max, u"2147483645"_qs);
    EXPECT_TRUE(v.Attrs.PctInc.isEmpty());
    EXPECT_FALSE(v.Logging);
    EXPECT_TRUE(v.Cache);
    EXPECT_TRUE(v.Compress);

    // A log table's row ends at CACHE: no compression to read.
    TStorageValues log;
    ContainerRowToStorage(row.mid(0, 14), 2, log);
    EXPECT_FALSE(log.Compress);
    EXPECT_TRUE(log.Cache);
}
