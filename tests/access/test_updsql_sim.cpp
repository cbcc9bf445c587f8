// Generated update SQL against the simulator with two sessions: edits that
// post, rows changed, deleted or locked by the other session, inserts that
// read their ROWID back, names that need quotes and values of each type.

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraStatement.h"
#include "access/odoraUpdateSQL.h"
#include "errorof.h"
#include "simhost.h"
#include "test_updsql_dataset.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

const char kUpdsqlAlias[] = "VNUPDSQL";
using UpdsqlSim = simhost::SimSuite<kUpdsqlAlias>;

const QString kDeleted = "対象レコードが他のユーザーにより削除されています。";
const QString kUpdated = "対象レコードが他のユーザーにより更新されています。";
const QString kLocked = "対象レコードが他のユーザーによりロックされています。";
const QString kMultiple = "対象レコードが複数見つかりました。";

void fixtureSqlUpdsql(const std::string &sql)
{
    UpdsqlSim::execAs("SCOTT", sql);
}

// The statements a session sent since the last clear.
// Pessimistic locking with the lock taken as the edit starts.
void lockAtOnce(TOCIUpdateSQL &upd)
{
    upd.SetLockMode(lmPessimistic);
    upd.SetLockPoint(lpImmediate);
}

std::vector<std::string> receivedUpdsql()
{
    std::vector<std::string> out;
    for (const auto &[kind, text] : UpdsqlSim::journal())
        if (kind == "execute")
            out.push_back(text);
    return out;
}

std::unique_ptr<TvnOraDatabase> makeDbUpdsql()
{
    auto db = UpdsqlSim::newDatabase();
    db->Open();
    return db;
}

// One row of a query with each column defined as the given type; empty
// when there is no row. Values in the record form, nulls invalid.
std::vector<QVariant> fetchRow(TOCICustomDatabase &db, const QString &sql,
                               const std::vector<std::pair<TOCIVarDataType, int>> &types)
{
    TOCIStatement st(db.Environment());
    st.Prepare(sql);
    std::vector<std::unique_ptr<TOCIVariable>> vars;
    for (size_t i = 0; i < types.size(); ++i) {
        auto v = std::make_unique<TOCIVariable>(&st);
        v->SetVarType(odDefine);
        v->SetDataType(types[i].first);
        if (types[i].second)
            v->SetDataSize(types[i].second);
        v->Position = int(i) + 1;
        v->Bind();
        vars.push_back(std::move(v));
    }
    st.Execute(db.Service(), 1, 0, false);
    std::vector<QVariant> out;
    if (st.RowsProcessed < 1)
        return out;
    for (auto &v : vars)
        out.push_back(v->IsNullAt(0) ? QVariant() : v->GetValue(0, vfRecord));
    return out;
}

using vntest::errorOf;

class UpdSqlSim : public UpdsqlSim
{
protected:
    void SetUp() override
    {
        UpdsqlSim::SetUp();
        if (HasFatalFailure())
            return;
        control(std::string("locks.waitlimit alias=") + kUpdsqlAlias + " ms=300");
        fixtureSqlUpdsql("DELETE FROM EMP");
        fixtureSqlUpdsql("INSERT INTO EMP (ID, NAME, AMT, HIRED) VALUES (1, 'Ann', 10.5, "
                   "TO_DATE('2001-02-03 04:05:06', 'YYYY-MM-DD HH24:MI:SS'))");
        fixtureSqlUpdsql("INSERT INTO EMP (ID, NAME, AMT) VALUES (2, 'Ben', 0.1)");
        a = makeDbUpdsql();
        b = makeDbUpdsql();
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        UpdsqlSim::TearDown();
    }
    void prepareSchema() override
    {
        fixtureSqlUpdsql("CREATE TABLE EMP (ID NUMBER(10), NAME VARCHAR2(30), AMT NUMBER(14,6), "
                   "HIRED DATE, NOTE CLOB)");
    }

    // The dataset over EMP as a query selecting ROWID and the columns shows
    // it, holding the row of one ID.
    std::unique_ptr<UpdDataSet> empDataSet(int id, bool rowIdKey = false)
    {
        const TProviderFlags keyFlags = pfInUpdate | pfInWhere | pfInKey;
        auto ds = std::make_unique<UpdDataSet>(std::vector<UpdDataSet::Col>{
            {"ROWID", ftString, otROWID, 18,
             rowIdKey ? TProviderFlags(pfInWhere | pfInKey) : TProviderFlags(0)},
            {"ID", ftInteger, otInteger, 0,
             rowIdKey ? TProviderFlags(pfInUpdate | pfInWhere) : keyFlags},
            {"NAME", ftString, otString, 30},
            {"AMT", ftFloat, otFloat},
            {"HIRED", ftDateTime, otDateTime},
        });
        if (id) {
            const auto row = fetchRow(
                *a,
                QString("SELECT ROWID, ID, NAME, AMT, HIRED FROM EMP "
                        "WHERE ID = %1")
                    .arg(id),
                {{otString, 18}, {otInteger, 0}, {otString, 30}, {otFloat, 0}, {otDateTime, 0}});
            EXPECT_EQ(row.size(), 5u);
            ds->AddRow(row);
        }
        openOver(*ds, "EMP");
        return ds;
    }
    // Opens a dataset over a table of the first connection.
    void openOver(UpdDataSet &ds, const QString &table, bool toCommit = false)
    {
        ds.database = a.get();
        ds.table = table;
        ds.toCommit = toCommit;
        ds.Open();
    }
    std::vector<QVariant> empRow(int id)
    {
        return fetchRow(*b, QString("SELECT ID, NAME, AMT, HIRED FROM EMP WHERE ID = %1").arg(id),
                        {{otInteger, 0}, {otString, 30}, {otFloat, 0}, {otDateTime, 0}});
    }

    std::unique_ptr<TvnOraDatabase> a, b;
};

} // namespace

TEST_F(UpdSqlSim, EditAndPostReachesTheOtherSessionWithValuesAsBinds)
{
    auto ds = empDataSet(1);
    ds->toCommit = true;
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    const QDateTime when = OCIMakeDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
    clearJournal();
    ds->Edit();
    EXPECT_FALSE(upd.Apply(skLock, aoRecord)); // the defaults lock nothing
    ds->FieldByName("NAME")->SetAsString("O'Brien; 日本");
    ds->FieldByName("AMT")->SetAsFloat(-12.25);
    ds->FieldByName("HIRED")->SetValue(when);
    EXPECT_TRUE(upd.Apply(skUpdate, 0));
    ds->Post();
    upd.Apply(skUnlock, aoRecord | aoPosted);

    const auto sent = receivedUpdsql();
    const auto row = empRow(1);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[1].toString(), "O'Brien; 日本");
    EXPECT_DOUBLE_EQ(row[2].toDouble(), -12.25);
    EXPECT_EQ(row[3].toDateTime(), when);
    const std::vector<std::string> expected{
        "SAVEPOINT VNINTERNALUPD",
        "UPDATE EMP\nSET \"NAME\" = :\"NEW_NAME\", \"AMT\" = :\"NEW_AMT\", \"HIRED\" = "
        ":\"NEW_HIRED\"\nWHERE \"ID\" = :\"OLD_ID\"",
        "COMMIT"};
    EXPECT_EQ(sent, expected);
    // The other row is untouched.
    EXPECT_EQ(empRow(2)[1].toString(), "Ben");
}

TEST_F(UpdSqlSim, RowChangedByTheOtherSessionIsReportedAndKept)
{
    struct Case {
        const char *name;
        TUpdateMode mode;
        TOCILockPoint point;
        const char *other;
        TOCISQLKind kind;
        QString message;
    };
    const Case cases[] = {
        // A row found by its key was changed, not deleted.
        {"updated, compare all", upWhereAll, lpDeferred, "UPDATE EMP SET AMT = 99 WHERE ID = 1",
         skUpdate, kUpdated},
        {"updated, compare changed", upWhereChanged, lpDeferred,
         "UPDATE EMP SET NAME = 'Zed' WHERE ID = 1", skUpdate, kUpdated},
        {"updated before our delete, compare all", upWhereAll, lpDeferred,
         "UPDATE EMP SET AMT = 99 WHERE ID = 1", skDelete, kUpdated},
        {"deleted, compare all", upWhereAll, lpDeferred, "DELETE FROM EMP WHERE ID = 1", skUpdate,
         kDeleted},
        {"deleted, key only", upWhereKeyOnly, lpDeferred, "DELETE FROM EMP WHERE ID = 1", skUpdate,
         kDeleted},
        {"deleted before our delete", upWhereKeyOnly, lpDeferred, "DELETE FROM EMP WHERE ID = 1",
         skDelete, kDeleted},
        {"updated, re-read when editing begins", upWhereKeyOnly, lpImmediate,
         "UPDATE EMP SET AMT = 99 WHERE ID = 1", skLock, kUpdated},
        {"deleted, re-read when editing begins", upWhereKeyOnly, lpImmediate,
         "DELETE FROM EMP WHERE ID = 1", skLock, kDeleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto ds = empDataSet(1);
        TOCIUpdateSQL upd;
        upd.SetDataSet(ds.get());
        upd.SetUpdateMode(c.mode);
        upd.SetLockPoint(c.point);
        b->ExecSQL(c.other);
        b->ExecSQL("COMMIT");
        const auto before = empRow(1);
        ds->Edit();
        QString error;
        if (c.kind == skLock) {
            error = errorOf([&] { upd.Apply(skLock, aoRecord); });
        } else {
            ds->FieldByName("NAME")->SetAsString("Mine");
            error = errorOf([&] { upd.Apply(c.kind, 0); });
        }
        EXPECT_EQ(error, c.message);
        ds->Cancel();
        a->ExecSQL("COMMIT");
        // What the other session wrote is what the table holds.
        EXPECT_EQ(empRow(1), before);
        TearDown();
    }
}

TEST_F(UpdSqlSim, TwoMatchingRowsAreUndoneAndReported)
{
    fixtureSqlUpdsql("CREATE TABLE DUP (K NUMBER, V VARCHAR2(10))");
    fixtureSqlUpdsql("INSERT INTO DUP VALUES (1, 'a')");
    fixtureSqlUpdsql("INSERT INTO DUP VALUES (1, 'a')");
    fixtureSqlUpdsql("INSERT INTO DUP VALUES (2, 'b')");
    UpdDataSet ds({{"K", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey},
                   {"V", ftString, otString, 10}});
    ds.AddRow({qint64(1), QString("a")});
    openOver(ds, "DUP");
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    a->ExecSQL("INSERT INTO DUP VALUES (3, 'kept')");
    ds.Edit();
    ds.FieldByName("V")->SetAsString("z");
    EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), kMultiple);
    ds.Cancel();
    // Only the update was undone: the session's earlier work stays.
    a->ExecSQL("COMMIT");
    const auto z = fetchRow(*b, "SELECT COUNT(*) FROM DUP WHERE V = 'z'", {{otInteger, 0}});
    EXPECT_EQ(z[0].toInt(), 0);
    const auto all = fetchRow(*b, "SELECT COUNT(*) FROM DUP", {{otInteger, 0}});
    EXPECT_EQ(all[0].toInt(), 4);
    fixtureSqlUpdsql("DROP TABLE DUP");
}

TEST_F(UpdSqlSim, PessimisticLockMeetsTheOtherSessionsLock)
{
    auto ds = empDataSet(1);
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    lockAtOnce(upd);
    EXPECT_EQ(upd.GetSQL(skLock).last(), "FOR UPDATE NOWAIT");

    // The other session holds the row.
    b->ExecSQL("UPDATE EMP SET NAME = NAME WHERE ID = 1");
    ds->Edit();
    EXPECT_EQ(errorOf([&] { upd.Apply(skLock, aoRecord); }), kLocked);
    ds->Cancel();
    b->ExecSQL("ROLLBACK");

    // The server's own NOWAIT refusal gives the same message.
    control(std::string("fault.add call=execute match=\"FOR UPDATE NOWAIT\" code=54 alias=") +
            kUpdsqlAlias);
    ds->Edit();
    EXPECT_EQ(errorOf([&] { upd.Apply(skLock, aoRecord); }), kLocked);
    ds->Cancel();
    control("fault.clear");
    EXPECT_FALSE(a->GetInTransaction());

    // Now ours: the other session is refused until we post.
    ds->Edit();
    EXPECT_TRUE(upd.Apply(skLock, aoRecord));
    EXPECT_NE(errorOf([&] { b->ExecSQL("UPDATE EMP SET NAME = NAME WHERE ID = 1"); }), QString());
    ds->FieldByName("NAME")->SetAsString("Locked edit");
    EXPECT_TRUE(upd.Apply(skUpdate, 0));
    ds->Post();
    EXPECT_TRUE(upd.Apply(skUnlock, aoRecord | aoPosted));
    EXPECT_EQ(empRow(1)[1].toString(), "Locked edit");
}

TEST_F(UpdSqlSim, CancelledPessimisticEditKeepsTheSessionsOtherWork)
{
    auto ds = empDataSet(2);
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    lockAtOnce(upd);
    // Another window of the same connection wrote a row in the connection's
    // transaction and has not committed yet.
    a->StartTransaction();
    a->ExecSQL("INSERT INTO EMP (ID, NAME) VALUES (7, 'other window')");
    ds->Edit();
    EXPECT_TRUE(upd.Apply(skLock, aoRecord));
    ds->Cancel();
    EXPECT_TRUE(upd.Apply(skUnlock, aoRecord));
    EXPECT_TRUE(a->GetInTransaction());
    a->Commit();
    ASSERT_EQ(empRow(7).size(), 4u);
    EXPECT_EQ(empRow(7)[1].toString(), "other window");
}

TEST_F(UpdSqlSim, InsertReadsTheNewRowIdBackAndEditsByIt)
{
    auto ds = empDataSet(0, true);
    ds->toCommit = true;
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    ds->Append();
    EXPECT_FALSE(upd.Apply(skLock, aoNewRecord));
    ds->FieldByName("ID")->SetAsInteger(910);
    ds->FieldByName("NAME")->SetAsString("New");
    EXPECT_EQ(upd.GetSQL(skInsert), (QStringList{"INSERT INTO EMP", "(\"ID\", \"NAME\")",
                                                 "VALUES (:\"NEW_ID\", :\"NEW_NAME\")",
                                                 "RETURNING \"ROWID\" INTO :\"NEW_ROWID\""}));
    EXPECT_TRUE(upd.Apply(skInsert, 0));
    const QString rowId = ds->FieldByName("ROWID")->AsString();
    ds->Post();
    EXPECT_EQ(rowId.size(), 18);
    const auto server = fetchRow(*b, "SELECT ROWID FROM EMP WHERE ID = 910", {{otString, 18}});
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0].toString(), rowId);

    // The row is found again by its ROWID alone.
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Renamed");
    EXPECT_EQ(upd.GetSQL(skUpdate).last(), "WHERE \"ROWID\" = :\"OLD_ROWID\"");
    EXPECT_TRUE(upd.Apply(skUpdate, 0));
    ds->Post();
    EXPECT_EQ(empRow(910)[1].toString(), "Renamed");
}

TEST_F(UpdSqlSim, ServerBelowEightRefreshesInsteadOfReturning)
{
    control(std::string("profile.set alias=") + kUpdsqlAlias + " server=7.3.4.0.0");
    struct Restore {
        ~Restore() { control(std::string("profile.set alias=") + kUpdsqlAlias + " server=10.2.0.4"); }
    } restore;
    auto db = makeDbUpdsql();
    ASSERT_LT(db->GetServerVersionNo(), OCIVersion80);
    b->ExecSQL("UPDATE EMP SET AMT = 77 WHERE ID = 1");
    b->ExecSQL("COMMIT");
    auto ds = empDataSet(1);
    ds->database = db.get();
    ds->toCommit = true;
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Old server");
    clearJournal();
    EXPECT_TRUE(upd.Apply(skUpdate, 0));
    // The refresh re-read what the server holds, the other session's amount
    // included.
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Old server");
    EXPECT_DOUBLE_EQ(ds->FieldByName("AMT")->AsFloat(), 77);
    ds->Post();
    const auto sent = receivedUpdsql();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().rfind("BEGIN\nSELECT \"ROWID\", \"ID\"", 0), 0u) << sent.back();
    for (const auto &s : sent)
        EXPECT_EQ(s.find("RETURNING"), std::string::npos);
}

TEST_F(UpdSqlSim, QuotedAndLongColumnNamesGetTheirOwnValues)
{
    const QString long27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1";
    fixtureSqlUpdsql("CREATE TABLE QN (NAME VARCHAR2(10), ID NUMBER, \\\"NAM_$0\\\" VARCHAR2(10), "
               "\\\"Mixed Col\\\" VARCHAR2(10), ABCDEFGHIJKLMNOPQRSTUVWXYZ1 VARCHAR2(10))");
    UpdDataSet ds({{"NAME", ftString, otString, 10},
                   {"ID", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey},
                   {"NAM_$0", ftString, otString, 10},
                   {"Mixed Col", ftString, otString, 10},
                   {long27, ftString, otString, 10}});
    openOver(ds, "QN", true);
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    ds.Append();
    ds.FieldByName("NAME")->SetAsString("name");
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.FieldByName("NAM_$0")->SetAsString("decoy");
    ds.FieldByName("Mixed Col")->SetAsString("mixed");
    ds.FieldByName(long27)->SetAsString("long");
    EXPECT_TRUE(upd.Apply(skInsert, 0));
    ds.Post();
    const auto row =
        fetchRow(*b, "SELECT NAME, \"NAM_$0\", \"Mixed Col\", ABCDEFGHIJKLMNOPQRSTUVWXYZ1 FROM QN",
                 {{otString, 10}, {otString, 10}, {otString, 10}, {otString, 10}});
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0].toString(), "name");
    EXPECT_EQ(row[1].toString(), "decoy");
    EXPECT_EQ(row[2].toString(), "mixed");
    EXPECT_EQ(row[3].toString(), "long");

    // All of them compared and re-read under their own names.
    upd.SetUpdateMode(upWhereAll);
    ds.Edit();
    ds.FieldByName(long27)->SetAsString("longer");
    EXPECT_TRUE(upd.Apply(skUpdate, 0));
    ds.Post();
    EXPECT_TRUE(upd.Apply(skRefresh, 0));
    EXPECT_EQ(ds.FieldByName("Mixed Col")->AsString(), "mixed");
    EXPECT_EQ(ds.FieldByName(long27)->AsString(), "longer");
    fixtureSqlUpdsql("DROP TABLE QN");
}

TEST_F(UpdSqlSim, ValuesOfEachTypeRoundTripAndMatchAgain)
{
    fixtureSqlUpdsql("CREATE TABLE TY (ID NUMBER(10), I NUMBER(12), F NUMBER, S VARCHAR2(40), "
               "D DATE, C CLOB)");
    UpdDataSet ds({{"ID", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey},
                   {"I", ftInteger, otInteger},
                   {"F", ftFloat, otFloat},
                   {"S", ftString, otString, 40},
                   {"D", ftDateTime, otDateTime},
                   {"C", ftMemo, otCLOB}});
    openOver(ds, "TY", true);
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    upd.SetUpdateMode(upWhereAll);
    struct Case {
        qint64 i;
        double f;
        QString s;
        QDateTime d;
    };
    const Case cases[] = {
        // Integer binds stay positive: the simulator reads a negative SQLT_INT
        // bind as its unsigned 32-bit value.
        {1234567, 0.1, "日本語 'quoted'", OCIMakeDateTime(QDate(1899, 12, 30), QTime(1, 2, 3))},
        {0, 1e-7, " padded ", OCIMakeDateTime(QDate(2038, 1, 19), QTime(3, 14, 8))},
        {42, 123456.789012, "x", OCIMakeDateTime(QDate(1, 1, 1))},
        {7, -2.5, "negative", OCIMakeDateTime(QDate(2000, 2, 29), QTime(12, 0))},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s.toStdString());
        ++id;
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(id);
        ds.FieldByName("I")->SetAsInteger(c.i);
        ds.FieldByName("F")->SetAsFloat(c.f);
        ds.FieldByName("S")->SetAsString(c.s);
        ds.FieldByName("D")->SetValue(c.d);
        EXPECT_TRUE(upd.Apply(skInsert, 0));
        ds.Post();
        const auto row = fetchRow(*b, QString("SELECT I, F, S, D FROM TY WHERE ID = %1").arg(id),
                                  {{otInteger, 0}, {otFloat, 0}, {otString, 40}, {otDateTime, 0}});
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0].toLongLong(), c.i);
        EXPECT_DOUBLE_EQ(row[1].toDouble(), c.f);
        EXPECT_EQ(row[2].toString(), c.s);
        EXPECT_EQ(row[3].toDateTime(), c.d);
        // Every old value, the floating one included, matches the stored row.
        ds.Edit();
        ds.FieldByName("S")->SetAsString(c.s + "!");
        EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), QString());
        ds.Post();
        EXPECT_EQ(
            fetchRow(*b, QString("SELECT S FROM TY WHERE ID = %1").arg(id), {{otString, 40}})[0]
                .toString(),
            c.s + "!");
    }
    // Nulls are written and matched with IS NULL.
    ds.Edit();
    ds.FieldByName("F")->Clear();
    ds.FieldByName("D")->Clear();
    EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), QString());
    ds.Post();
    ds.Edit();
    ds.FieldByName("S")->SetAsString("after nulls");
    EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), QString());
    ds.Post();
    EXPECT_EQ(fetchRow(*b,
                       "SELECT COUNT(*) FROM TY WHERE F IS NULL AND D IS NULL AND "
                       "S = 'after nulls'",
                       {{otInteger, 0}})[0]
                  .toInt(),
              1);
    fixtureSqlUpdsql("DROP TABLE TY");
}

TEST_F(UpdSqlSim, InsertedLobIsWrittenThroughTheRefreshedLocator)
{
    UpdDataSet ds({{"ID", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey},
                   {"NOTE", ftMemo, otCLOB}});
    openOver(ds, "EMP");
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    // The dataset's locator for the record's LOB column.
    TOCIStatement holder(a->Environment());
    TOCIVariable note(&holder);
    note.SetDataType(otCLOB);
    note.AllocElements(0, true);
    ds.handles[ds.FieldByName("NOTE")] = note.GetHandleAt(0);

    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(30);
    EXPECT_TRUE(upd.Apply(skInsert, 0));
    EXPECT_EQ(upd.GetSQL(skInsert).at(2), "VALUES (:\"NEW_ID\", EMPTY_CLOB())");
    ds.Post();
    // Re-read only the LOB columns: the locator now points at the new row.
    EXPECT_TRUE(upd.Apply(skRefresh, aoObjectsOnly));
    TOCILobLocator loc(a->Service(), static_cast<OCILobLocator *>(note.GetHandleAt(0)),
                       OCI_DTYPE_LOB);
    const QByteArray text = QString("長い本文 CLOB").toUtf8();
    ub4 amount = ub4(QString("長い本文 CLOB").size());
    loc.Write(text.constData(), ub4(text.size()), amount, 1);
    a->ExecSQL("COMMIT");

    TOCIStatement st(b->Environment());
    st.Prepare("SELECT NOTE FROM EMP WHERE ID = 30");
    TOCIVariable v(&st);
    v.SetVarType(odDefine);
    v.SetDataType(otCLOB);
    v.Position = 1;
    v.Bind();
    st.Execute(b->Service(), 1, 0, false);
    ASSERT_EQ(st.RowsProcessed, 1);
    TOCILobLocator read(b->Service(), static_cast<OCILobLocator *>(v.GetHandleAt(0)),
                        OCI_DTYPE_LOB);
    QByteArray buffer(256, '\0');
    ub4 got = 100;
    read.Read(buffer.data(), ub4(buffer.size()), got, 1);
    EXPECT_EQ(QString::fromUtf8(buffer.left(int(got))), "長い本文 CLOB");
}

TEST_F(UpdSqlSim, GivenUpdateTextRunsWithOldNewAndSaveParameters)
{
    auto ds = empDataSet(2);
    ds->toCommit = true;
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    upd.SetSQL(skUpdate,
               {"UPDATE EMP SET NAME = :NEW_NAME || '/' || :OLD_NAME || TO_CHAR(:VN_SAVE)",
                "WHERE ID = :\"OLD_ID\""});
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Bea");
    EXPECT_TRUE(upd.Apply(skUpdate, aoPosted));
    ds->Post();
    EXPECT_EQ(empRow(2)[1].toString(), "Bea/Ben1");
    // A q-quote holding an apostrophe and a colon is a value, not a marker.
    upd.SetSQL(skUpdate, {"UPDATE EMP SET NAME = :NEW_NAME || q'[ it's :NOT_A_BIND]'",
                          "WHERE ID = :OLD_ID"});
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Cy");
    EXPECT_TRUE(upd.Apply(skUpdate, aoPosted));
    ds->Post();
    EXPECT_EQ(empRow(2)[1].toString(), "Cy it's :NOT_A_BIND");
    // A text that hits no row reports it like a generated one.
    upd.SetSQL(skUpdate, {"UPDATE EMP SET NAME = :NEW_NAME WHERE ID = :OLD_ID + 100"});
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Nobody");
    EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), kDeleted);
    ds->Cancel();
    a->ExecSQL("ROLLBACK");
}

TEST_F(UpdSqlSim, PessimisticLockOnAChangedRowReleasesItAndReports)
{
    auto ds = empDataSet(1);
    TOCIUpdateSQL upd;
    upd.SetDataSet(ds.get());
    lockAtOnce(upd);
    b->ExecSQL("UPDATE EMP SET NAME = 'Theirs' WHERE ID = 1");
    b->ExecSQL("COMMIT");
    ds->Edit();
    EXPECT_EQ(errorOf([&] { upd.Apply(skLock, aoRecord); }), kUpdated);
    ds->Cancel();
    EXPECT_FALSE(a->GetInTransaction());
    // The row is free again for the other session.
    b->ExecSQL("UPDATE EMP SET AMT = 5 WHERE ID = 1");
    b->ExecSQL("COMMIT");
    EXPECT_EQ(empRow(1)[1].toString(), "Theirs");
}

TEST_F(UpdSqlSim, NumbersMatchWhateverTheSessionsNumericCharacters)
{
    fixtureSqlUpdsql("CREATE TABLE NU (N NUMBER, F NUMBER(14,6), S VARCHAR2(20))");
    // The session reads a number's text with a decimal comma: a text of the
    // program's own form would be no number there.
    a->ExecSQL("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
    UpdDataSet ds({{"N", ftString, otNumber, 64, pfInUpdate | pfInWhere | pfInKey},
                   {"F", ftFloat, otFloat},
                   {"S", ftString, otString, 20}});
    openOver(ds, "NU", true);
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    upd.SetUpdateMode(upWhereAll);
    const auto held = [&] {
        return fetchRow(*b,
                        "SELECT COUNT(*), MAX(TO_CHAR(N) || ' ' || TO_CHAR(F) || ' ' || S) FROM NU",
                        {{otInteger, 0}, {otString, 80}});
    };
    ds.Append();
    ds.FieldByName("N")->SetAsString("-1.5e-3");
    ds.FieldByName("F")->SetAsFloat(0.1);
    ds.FieldByName("S")->SetAsString("new");
    EXPECT_EQ(errorOf([&] { upd.Apply(skInsert, 0); }), QString());
    ds.Post();
    EXPECT_EQ(held()[1].toString(), "-.0015 .1 new");
    // Every number of the row is compared as the session stores it.
    ds.Edit();
    ds.FieldByName("S")->SetAsString("edited");
    EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), QString());
    ds.Post();
    EXPECT_EQ(held()[1].toString(), "-.0015 .1 edited");
    // A row the other session changed is found by its number key and told
    // as changed, not as gone.
    b->ExecSQL("UPDATE NU SET S = 'theirs'");
    b->ExecSQL("COMMIT");
    ds.Edit();
    ds.FieldByName("S")->SetAsString("mine");
    EXPECT_EQ(errorOf([&] { upd.Apply(skUpdate, 0); }), kUpdated);
    ds.Cancel();
    ds.Edit();
    ds.FieldByName("S")->SetAsString("theirs");
    ds.Post();
    EXPECT_EQ(errorOf([&] { upd.Apply(skDelete, 0); }), QString());
    EXPECT_EQ(held()[0].toInt(), 0);
    // A text that is no number of the program's form is the session's to
    // read: typed with its decimal comma, it is stored.
    ds.Append();
    ds.FieldByName("N")->SetAsString("2,5");
    ds.FieldByName("S")->SetAsString("comma");
    EXPECT_EQ(errorOf([&] { upd.Apply(skInsert, 0); }), QString());
    ds.Post();
    EXPECT_EQ(held()[1].toString(), "2.5  comma");
    fixtureSqlUpdsql("DROP TABLE NU");
}
