// The materialized view log editor's rules: key recording, the CREATE,
// ALTER and DROP texts, and on the server the log's contents after
// inserts, updates and deletes on a master with a long name.
#include "../editorsim.h"

#include "editors/tables/vnmviewlogddl.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vn;

TEST(MViewLogRules, KeyItemAndStatements)
{
    const struct {
        const char *rowids, *pk;
        int item;
        const char *clause; // written from 8.0
    } keys[] = {
        {"NO", "YES", 0, "WITH PRIMARY KEY"},
        {"YES", "NO", 1, "WITH ROWID"},
        {"YES", "YES", 2, "WITH PRIMARY KEY, ROWID"},
        {"NO", "NO", -1, nullptr},
        {" ", " ", -1, nullptr},
    };
    for (const auto &k : keys) {
        const int item = MViewLogKeyItem(QString::fromLatin1(k.rowids), QString::fromLatin1(k.pk));
        EXPECT_EQ(item, k.item) << k.rowids << k.pk;
        QStringList expected{u"CREATE MATERIALIZED VIEW LOG ON EMP"_qs, u"PCTFREE 5"_qs};
        if (k.clause)
            expected << QString::fromLatin1(k.clause);
        expected << u"/"_qs;
        EXPECT_EQ(MViewLogCreateLines(u"EMP"_qs, {u"PCTFREE 5"_qs}, item, 80000), expected);
        // Before 8.0 a log records ROWIDs and says nothing of it.
        EXPECT_EQ(MViewLogCreateLines(u"EMP"_qs, {}, item, 73400),
                  (QStringList{u"CREATE MATERIALIZED VIEW LOG ON EMP"_qs, u"/"_qs}));
    }
    EXPECT_TRUE(MViewLogAlterLines(u"SCOTT"_qs, u"EMP"_qs, {}).isEmpty());
    EXPECT_EQ(MViewLogAlterLines(u"SCOTT"_qs, u"Emp"_qs, {u"PCTFREE 5"_qs}),
              (QStringList{u"ALTER MATERIALIZED VIEW LOG ON SCOTT.\"Emp\""_qs, u"PCTFREE 5"_qs,
                           u"/"_qs}));
    EXPECT_EQ(MViewLogDropLines(u"SCOTT"_qs, u"EMP"_qs),
              (QStringList{u"DROP MATERIALIZED VIEW LOG ON SCOTT.EMP"_qs, u"/"_qs}));
    EXPECT_EQ(MViewLogOnlyQuery(u"SCOTT"_qs, u"MLOG$_EMP"_qs), u"SELECT * FROM SCOTT.MLOG$_EMP"_qs);
    EXPECT_EQ(MViewLogContentsQuery(u"SCOTT"_qs, u"my emp"_qs, u"MLOG$_my emp"_qs),
              u"SELECT B.*, A.DMLTYPE$$, A.SNAPTIME$$, A.M_ROW$$ FROM SCOTT.\"MLOG$_my emp\" A, "
              "SCOTT.\"my emp\" B WHERE A.M_ROW$$ = B.ROWID(+)"_qs);
}

TEST(MViewLogRules, RecreatedLogKeepsItsShapeAsTheReleaseKnowsIt)
{
    TMViewLogShape full;
    full.PrimaryKey = full.Rowid = full.Sequence = full.NewValues = true;
    full.Filter = {u"NOTE"_qs, u"区分"_qs};
    TMViewLogShape rowid;
    rowid.Rowid = true;
    const struct {
        const char *name;
        TMViewLogShape log;
        int version;
        QStringList expected;
    } cases[] = {
        {"everything", full, 100204,
         {u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"my emp\""_qs,
          u"  WITH PRIMARY KEY, ROWID, SEQUENCE, (NOTE, \"区分\")"_qs, u"  INCLUDING NEW VALUES"_qs, u"/"_qs}},
        // 8.x knows neither SEQUENCE nor new values.
        {"before 9.0", full, 81700,
         {u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"my emp\""_qs, u"  WITH PRIMARY KEY, ROWID, (NOTE, \"区分\")"_qs,
          u"/"_qs}},
        // Oracle7 logs record ROWIDs and say nothing of it.
        {"before 8.0", full, 73400, {u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"my emp\""_qs, u"/"_qs}},
        {"rowid alone", rowid, 100204,
         {u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"my emp\""_qs, u"  WITH ROWID"_qs, u"/"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MViewLogRecreateLines(u"SCOTT"_qs, u"my emp"_qs, c.log, c.version), c.expected) << c.name;
}

// The window chooses what the log records; what it does not show of the
// log it makes again (sequence, filter columns, new values) is kept.
TEST(MViewLogRules, LogMadeAgainFromTheWindowKeepsWhatItDoesNotShow)
{
    TMViewLogShape full;
    full.PrimaryKey = full.Rowid = full.Sequence = full.NewValues = true;
    full.Filter = {u"NOTE"_qs, u"区分"_qs};
    const TMViewLogShape plain;
    const struct {
        const char *name;
        const TMViewLogShape *kept;
        int item, version;
        QStringList expected;
    } cases[] = {
        {"primary key kept with the rest", &full, 0, 100204,
         {u"WITH PRIMARY KEY, SEQUENCE, (NOTE, \"区分\")"_qs, u"INCLUDING NEW VALUES"_qs}},
        {"before 9.0", &full, 1, 81700, {u"WITH ROWID, (NOTE, \"区分\")"_qs}},
        {"no key chosen", &full, -1, 100204, {u"WITH SEQUENCE, (NOTE, \"区分\")"_qs, u"INCLUDING NEW VALUES"_qs}},
        {"nothing more to keep", &plain, 2, 100204, {u"WITH PRIMARY KEY, ROWID"_qs}},
        {"a new log", nullptr, 0, 100204, {u"WITH PRIMARY KEY"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MViewLogCreateLines(u"EMP"_qs, {u"PCTFREE 5"_qs}, c.item, c.version, c.kept),
                  (QStringList{u"CREATE MATERIALIZED VIEW LOG ON EMP"_qs, u"PCTFREE 5"_qs} + c.expected +
                   QStringList{u"/"_qs}))
            << c.name;
}

// A source text that only adds to what the log records is an ALTER of it;
// one that takes anything away, or says anything else, needs the log made
// again.
TEST(MViewLogRules, SourceThatOnlyAddsIsAnAlter)
{
    TMViewLogShape loaded;
    loaded.PrimaryKey = true;
    loaded.Sequence = true;
    loaded.Filter = {u"V"_qs};
    const QStringList head{u"CREATE MATERIALIZED VIEW LOG ON SCOTT.KM_T"_qs, u"PCTFREE 10"_qs};
    const QString on = u"ALTER MATERIALIZED VIEW LOG ON SCOTT.KM_T"_qs;
    const struct {
        const char *what;
        QStringList with;
        std::optional<QStringList> alter;
    } cases[] = {
        {"as loaded", {u"WITH PRIMARY KEY, SEQUENCE, (V)"_qs}, QStringList{}},
        {"ROWID and a column added", {u"WITH PRIMARY KEY, ROWID, SEQUENCE (V, \"w x\")"_qs},
         QStringList{on, u"ADD ROWID, (\"w x\")"_qs, u"/"_qs}},
        {"new values, on lines of their own", {u"with primary key,"_qs, u"  sequence, (v)"_qs, u"INCLUDING NEW VALUES"_qs, u"/"_qs},
         QStringList{on, u"INCLUDING NEW VALUES"_qs, u"/"_qs}},
        {"the sequence taken away", {u"WITH PRIMARY KEY, (V)"_qs}, std::nullopt},
        {"a filter column taken away", {u"WITH PRIMARY KEY, SEQUENCE"_qs}, std::nullopt},
        {"the key taken away for ROWID", {u"WITH ROWID, SEQUENCE, (V)"_qs}, std::nullopt},
        {"something else", {u"WITH PRIMARY KEY, SEQUENCE, (V) PURGE IMMEDIATE"_qs}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MViewLogSourceAsAlter(head + c.with, head, loaded, u"SCOTT"_qs, u"KM_T"_qs, 100204), c.alter)
            << c.what;
    // Other storage is another log; a release without ADD has no ALTER.
    EXPECT_FALSE(MViewLogSourceAsAlter({head[0], u"PCTFREE 20"_qs, u"WITH PRIMARY KEY, SEQUENCE, (V)"_qs}, head, loaded,
                                       u"SCOTT"_qs, u"KM_T"_qs, 100204));
    EXPECT_FALSE(MViewLogSourceAsAlter(head + QStringList{u"WITH PRIMARY KEY, ROWID"_qs}, head, TMViewLogShape{},
                                       u"SCOTT"_qs, u"KM_T"_qs, 73400));
}

namespace
{

inline constexpr char AliasLog[] = "MVLOGED";

class MViewLogSimTest : public vntest::EditorSimSuite<AliasLog>
{
protected:
    void prepareSchema() override { execAs("SYS", "GRANT CREATE MATERIALIZED VIEW TO SCOTT"); }
    // The error a statement fails with; empty when it runs.
    QString failure(const QString &sql)
    {
        try {
            exec(sql);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what()).trimmed();
        }
        return {};
    }
};

// A log made after a view's last refresh lacks what changed before it came:
// a fast refresh answers ORA-12034 until a complete one, a refresh that may
// choose does a complete one; a log changed by ALTER keeps its place.
TEST_F(MViewLogSimTest, LogYoungerThanTheLastRefreshNeedsACompleteOne)
{
    run({u"CREATE TABLE KM_T (ID NUMBER PRIMARY KEY, V VARCHAR2(10))"_qs, u"/"_qs,
         u"CREATE MATERIALIZED VIEW LOG ON KM_T WITH PRIMARY KEY, ROWID"_qs, u"/"_qs,
         u"CREATE MATERIALIZED VIEW KM_MV REFRESH FAST AS SELECT ID, V FROM KM_T"_qs, u"/"_qs,
         u"CREATE MATERIALIZED VIEW KM_MF REFRESH FORCE AS SELECT ID, V FROM KM_T"_qs, u"/"_qs,
         u"INSERT INTO KM_T VALUES (1, 'a')"_qs, u"/"_qs, u"COMMIT"_qs, u"/"_qs});
    // Added to by ALTER: the change waiting in it still reaches the view.
    run({u"ALTER MATERIALIZED VIEW LOG ON KM_T ADD SEQUENCE"_qs, u"/"_qs});
    EXPECT_EQ(failure(u"BEGIN DBMS_MVIEW.REFRESH('KM_MV', 'F'); END;"_qs), QString());
    EXPECT_EQ(rows(u"SELECT ID FROM KM_MV"_qs), (QList<QStringList>{{u"1"_qs}}));

    run({u"INSERT INTO KM_T VALUES (2, 'b')"_qs, u"/"_qs, u"COMMIT"_qs, u"/"_qs,
         u"DROP MATERIALIZED VIEW LOG ON KM_T"_qs, u"/"_qs,
         u"CREATE MATERIALIZED VIEW LOG ON KM_T WITH PRIMARY KEY"_qs, u"/"_qs});
    const QString refused = failure(u"BEGIN DBMS_MVIEW.REFRESH('KM_MV', 'F'); END;"_qs);
    EXPECT_TRUE(refused.contains(u"ORA-12034: materialized view log on \"SCOTT\".\"KM_T\" younger than last refresh"_qs))
        << refused.toStdString();
    EXPECT_EQ(rows(u"SELECT ID FROM KM_MV ORDER BY ID"_qs), (QList<QStringList>{{u"1"_qs}}));
    EXPECT_EQ(failure(u"BEGIN DBMS_MVIEW.REFRESH('KM_MF'); END;"_qs), QString());
    EXPECT_EQ(rows(u"SELECT ID, LAST_REFRESH_TYPE FROM KM_MF, USER_MVIEWS WHERE MVIEW_NAME = 'KM_MF' ORDER BY ID"_qs),
              (QList<QStringList>{{u"1"_qs, u"COMPLETE"_qs}, {u"2"_qs, u"COMPLETE"_qs}}));
    EXPECT_EQ(failure(u"BEGIN DBMS_MVIEW.REFRESH('KM_MV', 'C'); END;"_qs), QString());
    run({u"INSERT INTO KM_T VALUES (3, 'c')"_qs, u"/"_qs, u"COMMIT"_qs, u"/"_qs});
    EXPECT_EQ(failure(u"BEGIN DBMS_MVIEW.REFRESH('KM_MV', 'F'); END;"_qs), QString());
    EXPECT_EQ(rows(u"SELECT ID FROM KM_MV ORDER BY ID"_qs),
              (QList<QStringList>{{u"1"_qs}, {u"2"_qs}, {u"3"_qs}}));
    EXPECT_EQ(rows(u"SELECT LAST_REFRESH_TYPE FROM USER_MVIEWS WHERE MVIEW_NAME = 'KM_MV'"_qs),
              (QList<QStringList>{{u"FAST"_qs}}));
    run({u"DROP MATERIALIZED VIEW KM_MV"_qs, u"/"_qs, u"DROP MATERIALIZED VIEW KM_MF"_qs, u"/"_qs,
         u"DROP TABLE KM_T PURGE"_qs, u"/"_qs});
}

TEST_F(MViewLogSimTest, ContentsAfterInsertsUpdatesAndDeletes)
{
    // A master name long enough that the server shortens its log's name.
    const QString master = u"EMPLOYEES_OF_THE_NORTH_OFFICE"_qs;
    run({u"CREATE TABLE "_qs + master + u" (ID NUMBER PRIMARY KEY, NAME VARCHAR2(10))"_qs,
         u"/"_qs});
    run(MViewLogCreateLines(master, {}, 2, 100204));
    const auto log =
        rows(u"SELECT LOG_TABLE, ROWIDS, PRIMARY_KEY FROM USER_MVIEW_LOGS WHERE MASTER = :M"_qs,
             {master});
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(MViewLogKeyItem(log[0][1], log[0][2]), 2);
    const QString logTable = log[0][0];
    EXPECT_NE(logTable, u"MLOG$_"_qs + master);

    run({u"INSERT INTO "_qs + master + u" VALUES (1, 'ANN')"_qs, u"/"_qs,
         u"INSERT INTO "_qs + master + u" VALUES (2, 'BOB')"_qs, u"/"_qs,
         u"UPDATE "_qs + master + u" SET NAME = 'ANNE' WHERE ID = 1"_qs, u"/"_qs,
         u"DELETE FROM "_qs + master + u" WHERE ID = 2"_qs, u"/"_qs, u"COMMIT"_qs, u"/"_qs});
    // The master's columns (ID, NAME) then DMLTYPE$$: the deleted row has
    // no master row left beside it.
    QStringList seen;
    for (const QStringList &r : rows(MViewLogContentsQuery(u"SCOTT"_qs, master, logTable)))
        seen << r[0] + u'/' + r[1] + u'/' + r[2];
    seen.sort();
    EXPECT_EQ(seen, (QStringList{u"//D"_qs, u"//I"_qs, u"1/ANNE/I"_qs, u"1/ANNE/U"_qs}));
    EXPECT_EQ(rows(MViewLogOnlyQuery(u"SCOTT"_qs, logTable)).size(), 4);

    run(MViewLogDropLines(u"SCOTT"_qs, master));
    EXPECT_TRUE(rows(u"SELECT 1 FROM USER_MVIEW_LOGS"_qs).isEmpty());
}

} // namespace
