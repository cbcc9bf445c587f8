// The connection's non-blocking mode against the simulator: the same
// statements answer alike in both modes, OnYield runs while a call is under
// way, and BreakExecution stops a long call with ORA-01013 and leaves the
// session ready for the next statement.

#include "access/dberrors.h"
#include "access/odoraStatement.h"
#include "empsim.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vn::access;
using namespace vn::db;

namespace
{

constexpr char kNonblockingAlias[] = "VNNONBLK";
constexpr char kNonblockingDbName[] = "NBDB";

class NonBlockingSim : public empsim::EmpSimTest<kNonblockingAlias, kNonblockingDbName>
{
protected:
    void prepareSchema() override
    {
        EmpSimTest::prepareSchema();
        fixtureSql("CREATE TABLE DOCS (ID NUMBER PRIMARY KEY, BODY CLOB)");
        fixtureSql("INSERT INTO DOCS VALUES (1, 'a long story')");
        fixtureSql("CREATE TABLE BIG AS SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= 300");
        // The instance's wait counts show a sleep broken rather than run out;
        // reading them takes a grant, as on the server.
        execAs("SYS", "GRANT SELECT ON V_$SYSTEM_EVENT TO SCOTT");
    }
    // Runs sql to its end (a query: every row); the text it gives back.
    QString run(const QString &sql, const std::function<void(TvnOraQuery &)> &setUp = {})
    {
        auto q = query(sql);
        if (setUp)
            setUp(*q);
        QStringList out;
        try {
            if (sql.startsWith(QStringLiteral("select")) ||
                sql.contains(QStringLiteral("open :C"))) {
                q->Open();
                for (; !q->Eof(); q->Next()) {
                    QStringList row;
                    for (int i = 0; i < q->Fields().Count(); ++i)
                        row << q->Fields()[i]->AsString();
                    out << row.join(QLatin1Char(','));
                }
            } else {
                q->ExecSQL();
                out << QStringLiteral("rows %1").arg(q->RowsProcessed);
                for (int i = 0; i < q->Params().Count(); ++i)
                    out << q->Params().Items(i)->Name() + "=" + q->Params().Items(i)->AsString();
            }
        } catch (const EOCINativeError &e) {
            out << QString::fromUtf8(e.what()).trimmed() +
                       QStringLiteral(" at %1").arg(e.ErrorOffset);
        }
        return out.join(QLatin1Char('|'));
    }

    // The statements of the comparison, each with what it gives back.
    QStringList conversation()
    {
        QStringList out;
        out << run("create table NBT (N number, S varchar2(10))");
        out << run("insert into NBT values (:N, :S)", [](TvnOraQuery &q) {
            q.ParamByName("N")->SetAsInteger(7);
            q.ParamByName("S")->SetAsString("seven");
        });
        out << run("update EMP set AMT = AMT * 2 where ID >= :F",
                   [](TvnOraQuery &q) { q.ParamByName("F")->SetAsInteger(2); });
        out << run("select ID, NAME, AMT from EMP where ID >= :F order by ID",
                   [](TvnOraQuery &q) { q.ParamByName("F")->SetAsInteger(1); });
        out << run("begin :R := :A * 2; end;", [](TvnOraQuery &q) {
            q.ParamByName("R")->SetODataType(otInteger);
            q.ParamByName("R")->SetOParamType(odOut);
            q.ParamByName("A")->SetAsInteger(21);
        });
        out << run("begin open :C for select NAME from EMP order by ID; end;", [](TvnOraQuery &q) {
            q.ParamByName("C")->SetODataType(otCursor);
            q.ParamByName("C")->SetOParamType(odOut);
        });
        {
            auto lob = query("select BODY from DOCS");
            lob->Open();
            out << QString::fromUtf8(
                lob->CreateBlobStream(lob->FieldByName("BODY"), bmRead)->readAll());
        }
        out << run("update EMP set NOPE = 1");
        // Before the DDL, which would commit the update.
        db->Rollback();
        out << run("drop table NBT");
        return out;
    }

    // Counts OnYield calls; after breakAfter of them (0: never) it breaks.
    struct Yields {
        int count = 0;
        int breakAfter = 0;
    };
    // The instance's sleeps of DBMS_LOCK so far: all that ended, and those
    // of them that ran their whole time.
    QStringList sleepCounts()
    {
        return columnValues("select NVL(SUM(TOTAL_WAITS), 0) N from V$SYSTEM_EVENT where EVENT = 'PL/SQL lock timer' "
                            "union all select NVL(SUM(TOTAL_TIMEOUTS), 0) from V$SYSTEM_EVENT "
                            "where EVENT = 'PL/SQL lock timer'",
                            "N");
    }
    void watch(Yields &y)
    {
        db->OnYield = [this, &y](QObject *sender) {
            EXPECT_EQ(sender, db.get());
            if (++y.count == y.breakAfter)
                db->BreakExecution();
        };
    }
};

} // namespace

TEST_F(NonBlockingSim, StatementsAnswerAlikeInBothModes)
{
    Yields y;
    watch(y);
    EXPECT_FALSE(db->NonBlockingMode());
    const QStringList blocking = conversation();
    EXPECT_EQ(y.count, 0) << "a blocking connection never yields";
    ASSERT_EQ(blocking.size(), 9);
    EXPECT_EQ(blocking[1], "rows 1|N=7|S=seven");
    EXPECT_EQ(blocking[3], "1,Ann,10|2,Ben,40|3,Cid,60");
    EXPECT_EQ(blocking[4], "rows 1|R=42|A=21");
    EXPECT_EQ(blocking[5], "Ann|Ben|Cid");
    EXPECT_EQ(blocking[6], "a long story");
    EXPECT_TRUE(blocking[7].startsWith("ORA-00904")) << blocking[7].toStdString();
    EXPECT_TRUE(blocking[7].endsWith(" at 15")) << blocking[7].toStdString();

    db->SetNonBlockingMode(true);
    EXPECT_TRUE(db->NonBlockingMode());
    EXPECT_EQ(conversation(), blocking);
}

TEST_F(NonBlockingSim, TheModeSetBeforeConnectingIsAppliedAtConnect)
{
    db->Close();
    db->SetNonBlockingMode(true);
    db->Open();
    Yields y;
    watch(y);
    EXPECT_EQ(run("begin DBMS_LOCK.SLEEP(0.1); end;"), "rows 1");
    EXPECT_GE(y.count, 1);
    db->SetNonBlockingMode(false);
    y.count = 0;
    EXPECT_EQ(run("begin DBMS_LOCK.SLEEP(0.1); end;"), "rows 1");
    EXPECT_EQ(y.count, 0);
}

TEST_F(NonBlockingSim, BreakFromOnYieldStopsALongCallAndKeepsTheSession)
{
    struct Case {
        const char *sql;
    } cases[] = {
        {"begin DBMS_LOCK.SLEEP(30); end;"},
        // 300 to the fourth rows: no machine counts them before the break
        // comes, however few yields a busy one gives.
        {"select count(*) from BIG A, BIG B, BIG C, BIG D"},
        {"select 1 from DUAL union all select 2 from DUAL union all "
         "select count(*) from BIG A, BIG B, BIG C, BIG D"},
    };
    db->SetNonBlockingMode(true);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.sql);
        db->ExecSQL("update EMP set NAME = 'Zed' where ID = 3");
        Yields y{0, 3};
        watch(y);
        const QString answer = run(QString::fromLatin1(k.sql));
        EXPECT_TRUE(answer.contains("ORA-01013")) << answer.toStdString();
        EXPECT_GE(y.count, 3);
        db->OnYield = nullptr;
        // The session takes the next statement; the work done before the
        // cancelled call is still there to commit or roll back.
        EXPECT_EQ(columnValues("select NAME from EMP where ID = 3", "NAME"), QStringList{"Zed"});
        db->Rollback();
        EXPECT_EQ(columnValues("select NAME from EMP where ID = 3", "NAME"), QStringList{"Cid"});
    }
}

TEST_F(NonBlockingSim, BreakStopsARowLockWait)
{
    auto holder = newDatabase();
    holder->Open();
    holder->ExecSQL("update EMP set AMT = 1 where ID = 1");
    db->SetNonBlockingMode(true);
    Yields y{0, 2};
    watch(y);
    const QString answer = run("update EMP set AMT = 2 where ID = 1");
    EXPECT_TRUE(answer.contains("ORA-01013")) << answer.toStdString();
    holder->Rollback();
    db->OnYield = nullptr;
    EXPECT_EQ(run("update EMP set AMT = 2 where ID = 1"), "rows 1");
    db->Commit();
    EXPECT_EQ(columnValues("select AMT from EMP where ID = 1", "AMT"), QStringList{"2"});
}

TEST_F(NonBlockingSim, BreakFromAnotherThreadStopsABlockingCall)
{
    std::atomic<bool> returned{false};
    std::thread breaker([&] {
        while (!returned) {
            db->BreakExecution();
            std::this_thread::yield();
        }
    });
    const QString answer = run("begin DBMS_LOCK.SLEEP(30); end;");
    returned = true;
    breaker.join();
    EXPECT_TRUE(answer.contains("ORA-01013")) << answer.toStdString();
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"}));
}

TEST_F(NonBlockingSim, BreakWithNothingRunningChangesNothing)
{
    db->BreakExecution();
    db->SetNonBlockingMode(true);
    db->BreakExecution();
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"}));
    db->Close();
    db->BreakExecution(); // no service at all
}

TEST_F(NonBlockingSim, AnOnYieldHandlerThatThrowsLeavesTheSessionUsable)
{
    const QStringList before = sleepCounts();
    db->SetNonBlockingMode(true);
    db->OnYield = [](QObject *) { throw EAbort(); };
    EXPECT_THROW(db->ExecSQL("begin DBMS_LOCK.SLEEP(30); end;"), EAbort);
    db->OnYield = nullptr;
    // The sleep had ended when the call came back, broken rather than run out.
    const QStringList after = sleepCounts();
    ASSERT_EQ(before.size(), 2);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].toInt(), before[0].toInt() + 1);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"}));
}

// Closing a data set whose rows are not all fetched cancels its cursor on
// the server, a call that may still be running when it first answers.
TEST_F(NonBlockingSim, ClosingADataSetWaitsForTheCancelOfItsCursor)
{
    struct Case {
        const char *name;
        bool unidirectional;
    } cases[] = {{"forward only", true}, {"scrollable", false}};
    db->SetNonBlockingMode(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto q = query("select N from BIG order by N");
        q->FetchParams().SetRowsetSize(10);
        q->SetUnidirectional(c.unidirectional);
        q->Open();
        q->Next();
        EXPECT_EQ(q->FieldByName("N")->AsInteger(), 2);
        Yields y;
        watch(y);
        control("fault.add call=cancel delay=200");
        EXPECT_EQ(empsim::errorOf([&] { q->Close(); }), QString());
        control("fault.clear");
        EXPECT_GE(y.count, 1) << "the cancel answered at once: nothing was tested";
        EXPECT_FALSE(q->Active());
        db->OnYield = nullptr;
        // Nothing of the cancel is left running on the session.
        EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"}));
        db->ExecSQL("update EMP set NAME = 'Zed' where ID = 3");
        db->Rollback();
    }
}

// Transaction and LOB calls answer OCI_STILL_EXECUTING as statements do: the
// layer calls them again until they end and goes on with their result.
TEST_F(NonBlockingSim, TransactionAndLobCallsAreCalledAgainUntilTheyEnd)
{
    auto readBody = [this] {
        auto q = query("select BODY from DOCS where ID = 1");
        q->Open();
        return QString::fromUtf8(q->CreateBlobStream(q->FieldByName("BODY"), bmRead)->readAll());
    };
    auto writeBody = [this](const QByteArray &text) {
        auto q = query("select ID, BODY from DOCS where ID = 1");
        q->OwnUpdateSQL().SetLockMode(lmPessimistic);
        q->OwnUpdateSQL().SetLockPoint(lpImmediate);
        q->Open();
        q->Edit();
        {
            auto w = q->CreateBlobStream(q->FieldByName("BODY"), bmWrite);
            w->write(text);
            w->close();
        }
        q->Post();
    };
    const struct Case {
        const char *call;
        std::function<void()> action;
        QStringList names; // EMP after a rollback
        QString body;      // DOCS 1 after a rollback
    } cases[] = {
        {"commit",
         [&] {
             db->ExecSQL("update EMP set NAME = 'Zed' where ID = 3");
             db->Commit();
         },
         {"Ann", "Ben", "Zed"},
         "a long story"},
        {"rollback",
         [&] {
             db->ExecSQL("update EMP set NAME = 'Zed' where ID = 3");
             db->Rollback();
         },
         {"Ann", "Ben", "Cid"},
         "a long story"},
        {"transstart",
         [&] {
             db->StartTransaction();
             db->ExecSQL("update EMP set NAME = 'Zed' where ID = 3");
             db->Commit();
         },
         {"Ann", "Ben", "Zed"},
         "a long story"},
        {"lobread",
         [&] { EXPECT_EQ(readBody(), "a long story"); },
         {"Ann", "Ben", "Cid"},
         "a long story"},
        {"lob",
         [&] { EXPECT_EQ(readBody(), "a long story"); },
         {"Ann", "Ben", "Cid"},
         "a long story"},
        {"lobopen",
         [&] {
             writeBody("opened");
             db->Commit();
         },
         {"Ann", "Ben", "Cid"},
         "opened"},
        {"lobclose",
         [&] {
             writeBody("closed");
             db->Commit();
         },
         {"Ann", "Ben", "Cid"},
         "closed"},
        {"lobwrite",
         [&] {
             writeBody("a short one");
             db->Commit();
         },
         {"Ann", "Ben", "Cid"},
         "a short one"},
        {"lobtrim",
         [&] {
             writeBody("short");
             db->Commit();
         },
         {"Ann", "Ben", "Cid"},
         "short"},
    };
    db->SetNonBlockingMode(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        Yields y;
        watch(y);
        control(std::string("fault.add call=") + c.call + " status=-3123");
        EXPECT_EQ(empsim::errorOf([&] { c.action(); }), QString());
        control("fault.clear");
        EXPECT_GE(y.count, 1) << "no call of this kind was made";
        db->OnYield = nullptr;
        db->Rollback();
        EXPECT_EQ(serverNames(), c.names);
        EXPECT_EQ(readBody(), c.body);
        resetEmp();
        fixtureSql("UPDATE DOCS SET BODY = 'a long story' WHERE ID = 1");
    }
}

// A call made from the yield hook while another waits for the server (a
// timer or a paint reaching the data) is refused with the layer's own
// message before it reaches the server; the waiting call goes on to its end
// and the session stays usable.
TEST_F(NonBlockingSim, ACallFromTheYieldHookIsRefusedAndTheWaitingCallEnds)
{
    auto open = query("select N from BIG order by N");
    open->FetchParams().SetRowsetSize(5);
    open->SetUnidirectional(true);
    const struct Case {
        const char *name;
        std::function<void()> nested;
    } cases[] = {
        {"a query of its own", [&] { columnValues("select NAME from EMP", "NAME"); }},
        {"a commit", [&] { db->Commit(); }},
        {"the next rows of an open data set",
         [&] {
             for (int i = 0; i < 10; ++i)
                 open->Next();
         }},
    };
    const QString busy = QString::fromUtf8(msg::ServiceBusy);
    db->SetNonBlockingMode(true);
    open->Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList refusals;
        db->OnYield = [&](QObject *) {
            if (refusals.isEmpty())
                refusals << empsim::errorOf([&] { c.nested(); });
        };
        control("fault.add call=execute match=WAITING delay=100");
        EXPECT_EQ(run("update EMP set NAME = 'Zed' where ID = 3 and 'WAITING' is not null"),
                  "rows 1");
        control("fault.clear");
        db->OnYield = nullptr;
        ASSERT_EQ(refusals.size(), 1) << "the hook never ran";
        EXPECT_EQ(refusals[0], busy);
        EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Zed"}));
        db->Rollback();
    }
    // Another connection is free to work from the same hook.
    auto other = newDatabase();
    other->SetDatabaseName("NBOTHER");
    other->Open();
    other->SetNonBlockingMode(true);
    QString otherError = QStringLiteral("the hook never ran");
    db->OnYield = [&](QObject *) {
        otherError =
            empsim::errorOf([&] { other->ExecSQL("update EMP set AMT = 5 where ID = 1"); });
    };
    EXPECT_EQ(run("begin DBMS_LOCK.SLEEP(0.1); end;"), "rows 1");
    db->OnYield = nullptr;
    EXPECT_EQ(otherError, QString());
    other->Rollback();

    // The open data set lost no row to the refused fetches: it goes on from
    // the row it stands on, one by one, to the last.
    QList<int> rows;
    for (; !open->Eof(); open->Next())
        rows << open->FieldByName("N")->AsInteger();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_GT(rows.first(), 1) << "the nested moves never ran";
    for (int i = 1; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], rows.first() + i);
    EXPECT_EQ(rows.last(), 300);
}
