// The dataset engine against the simulator: the dataset's own error and
// warning events, BCD values between fields and records, record
// comparison, LOB locators of the old record, the refresh of a REF CURSOR
// query and updates of a query over a join.

#include "empsim.h"

#include "access/odora.h"
#include "access/odoraWrapper.h"

#include <gtest/gtest.h>

#include <bit>

using namespace vn::access;
using namespace vn::db;

namespace
{

// Namespace-scope character arrays, so they can serve as template arguments of the simulator
// fixture.
constexpr char kDatasetEventsAlias[] = "VNDSEVENTS";
constexpr char kDbNameText[] = "EVDB";
using EventsSim = empsim::EmpSimTest<kDatasetEventsAlias, kDbNameText>;
using empsim::errorOf;

// The first Oracle code of an error; 0 for none or for a layer error.
int codeOf(const EOCIErrorBase *e)
{
    // Only native errors carry server codes; any other kind of error, or an empty list, yields 0.
    const auto *native = dynamic_cast<const EOCINativeError *>(e);
    return native && native->ErrorCount() > 0 ? native->GetErrors(0).ErrorCode : 0;
}

// Collects what a handler hears, so that several calls can be checked afterwards.
struct Heard {
    QList<int> codes;
    QStringList texts;
    QStringList senders;
};

// ---------------------------------------------------------------------------
// Error and warning events

TEST_F(EventsSim, ErrorsOfOwnCallsReachTheDataSetFirst)
{
    // How the dataset's OnError answers: leave the error, swap in a new one, or clear it so
    // nothing is raised.
    enum Answer { keep, replace, clear };
    struct Case {
        const char *name;
        const char *sql;
        bool open;       // Open, else ExecSQL
        Answer answer;
        int code;        // heard by the dataset
        const char *raised; // part of the raised text; empty: nothing raised
    } cases[] = {
        {"select of a missing table", "select * from NOPE", true, keep, 942, "ORA-00942"},
        {"duplicate key, replaced", "insert into EMP (ID) values (1)", false, replace, 1,
         "qryTest: 置き換え"},
        {"duplicate key, cleared", "insert into EMP (ID) values (1)", false, clear, 1, ""},
        {"unknown column at prepare", "select NOPE from EMP", true, keep, 904, "ORA-00904"},
    };
    for (const Case &c : cases) {
        auto q = query(QString::fromUtf8(c.sql));
        Heard own, conn;
        // The dataset's handler runs first and may change or clear the error through the
        // reference.
        q->OnError = [&](TOCIDataSet *sender, std::unique_ptr<EOCIErrorBase> &e) {
            EXPECT_EQ(sender, q.get()) << c.name;
            own.codes << codeOf(e.get());
            if (c.answer == replace)
                e = std::make_unique<EOCIDBError>(QStringLiteral("qryTest: 置き換え"));
            else if (c.answer == clear)
                e.reset();
        };
        // The connection's handler is reached only when the dataset leaves an error behind.
        db->OnError = [&](QObject *sender, std::unique_ptr<EOCIErrorBase> &e) {
            conn.texts << QString::fromUtf8(e->what());
            conn.senders << sender->objectName();
        };
        const QString raised = errorOf([&] {
            if (c.open)
                q->Open();
            else
                q->ExecSQL();
        });
        // The dataset hears exactly one error per failing call, with its server code.
        EXPECT_EQ(own.codes, QList<int>{c.code}) << c.name;
        if (*c.raised) {
            EXPECT_TRUE(raised.contains(QString::fromUtf8(c.raised))) << c.name << ": "
                                                                      << raised.toStdString();
            // The connection hears what the dataset left.
            ASSERT_EQ(conn.texts.size(), 1) << c.name;
            EXPECT_TRUE(conn.texts[0].contains(QString::fromUtf8(c.raised))) << c.name;
            EXPECT_EQ(conn.senders[0], QString("qryTest")) << c.name;
        } else {
            EXPECT_TRUE(raised.isEmpty()) << c.name << ": " << raised.toStdString();
            EXPECT_TRUE(conn.texts.isEmpty()) << c.name;
        }
        // Even when the error is cleared, the connection is not left busy.
        EXPECT_EQ(db->BusyCount(), 0) << c.name;
        // The handler captures this iteration's locals, so it is removed before they go out of
        // scope.
        db->OnError = nullptr;
    }
    // The rejected duplicate inserts did not change the table's three names.
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"}));
}

TEST_F(EventsSim, ErrorOfAnotherDataSetIsNotHeard)
{
    auto watching = query("select ID from EMP");
    int heard = 0;
    // This handler belongs to the watching dataset alone.
    watching->OnError = [&](TOCIDataSet *, std::unique_ptr<EOCIErrorBase> &) { ++heard; };
    watching->Open();
    auto failing = query("select * from NOPE");
    failing->Name = "qryOther";
    EXPECT_TRUE(errorOf([&] { failing->Open(); }).contains("ORA-00942"));
    // A statement run directly on the connection does not reach a dataset's handler either.
    EXPECT_TRUE(errorOf([&] { db->ExecSQL("delete from NOPE"); }).contains("ORA-00942"));
    EXPECT_EQ(heard, 0);
}

TEST_F(EventsSim, WarningsOfOwnCallsReachTheDataSet)
{
    struct Case {
        const char *name;
        // A rule for the simulator that forces a warning status on execute calls whose SQL
        // contains EVWARN.
        const char *fault; // simulator fault rule; empty for none
        const char *sql;
        bool open;
        bool clear;   // the dataset's handler clears the warning
        int code;
    } cases[] = {
        {"stored code compiled with errors", "",
         "create or replace procedure BADPROC is begin NOPE; end;", false, false, 24344},
        {"warning of a select's execute", "fault.add call=execute match=EVWARN code=28002 status=1",
         "select ID from EMP EVWARN order by ID", true, false, 28002},
        {"warning cleared by the dataset", "fault.add call=execute match=EVWARN code=28002 status=1",
         "select ID from EMP EVWARN order by ID", true, true, 28002},
    };
    for (const Case &c : cases) {
        // Cases without a rule rely on the statement itself causing a warning.
        if (*c.fault)
            control(c.fault);
        auto q = query(QString::fromUtf8(c.sql));
        QList<int> own, conn;
        q->OnWarning = [&](TOCIDataSet *sender, std::unique_ptr<EOCIErrorBase> &w) {
            EXPECT_EQ(sender, q.get()) << c.name;
            own << codeOf(w.get());
            if (c.clear)
                w.reset();
        };
        // A warning must never be routed to OnError.
        q->OnError = [&](TOCIDataSet *, std::unique_ptr<EOCIErrorBase> &) {
            ADD_FAILURE() << c.name << ": a warning is no error";
        };
        db->OnWarning = [&](QObject *, std::unique_ptr<EOCIErrorBase> &w) {
            conn << codeOf(w.get());
        };
        // The call must still succeed: a warning does not stop Open or ExecSQL.
        bool done = false;
        const QString raised = errorOf([&] {
            if (c.open) {
                q->Open();
                done = q->Active();
            } else {
                done = q->ExecSQL();
            }
        });
        EXPECT_TRUE(raised.isEmpty()) << c.name << ": " << raised.toStdString();
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(own, QList<int>{c.code}) << c.name;
        // A warning the dataset clears never reaches the connection.
        EXPECT_EQ(conn, c.clear ? QList<int>{} : QList<int>{c.code}) << c.name;
        db->OnWarning = nullptr;
        // Rules are cleared every time, so one case's fault cannot affect the next.
        control("fault.clear");
    }
}

// ---------------------------------------------------------------------------
// BCD values

TEST_F(EventsSim, BcdValuesKeepTheirAmount)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    // With BCD enabled the numeric AMT column becomes an ftBCD field, as asserted below.
    q->DataFormat().SetEnableBCD(true);
    q->SetUnidirectional(false);
    q->Open();
    TField *amt = q->FieldByName("AMT");
    TField *name = q->FieldByName("NAME");
    ASSERT_EQ(amt->DataType(), ftBCD);
    // 0.1 + 0.2 differs from 0.3 in its last bit, so a conversion that rounded would fail the bit
    // comparison below.
    const double unrounded = 0.1 + 0.2; // not 0.3: the field would round it

    // Each case converts a value for one field, into the record format when toNative is set and
    // out of it otherwise.
    struct Case {
        const char *name;
        TField *field;
        QVariant value;
        bool toNative;
        QVariant expected;
    } cases[] = {
        {"currency amount into the record", amt, QVariant::fromValue(TCurrency{123456}), true,
         12.3456},
        {"double into the record unchanged", amt, unrounded, true, unrounded},
        {"double out of the record unchanged", amt, unrounded, false, unrounded},
        {"text into the record as the field converts it", amt, QString("1.23456"), true, 1.2346},
        {"other type as its field converts it", name, 42, true, QString("42")},
        {"null stays null", amt, QVariant(), true, QVariant()},
    };
    for (const Case &c : cases) {
        // Worked cases: TCurrency{123456} becomes 12.3456, and "1.23456" is rounded by the field
        // to 1.2346.
        const QVariant got = q->DataConvert(c.field, c.value, c.toNative);
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.name;
        // Doubles are compared bit for bit, so even a one-ulp change fails.
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_EQ(std::bit_cast<quint64>(got.toDouble()),
                      std::bit_cast<quint64>(c.expected.toDouble()))
                << c.name << ": " << got.toDouble();
        else
            EXPECT_EQ(got, c.expected) << c.name;
    }

    // A currency amount set on the field reaches the server.
    q->Edit();
    // TCurrency{123400} stands for 12.34, which the check query reads back from the server.
    amt->SetValue(QVariant::fromValue(TCurrency{123400}));
    q->Post();
    auto check = query("select AMT from EMP where ID = 1");
    check->Open();
    EXPECT_DOUBLE_EQ(check->FieldByName("AMT")->AsFloat(), 12.34);
}

// ---------------------------------------------------------------------------
// Record comparison

TEST_F(EventsSim, CompareRecordByFieldName)
{
    fixtureSql("CREATE TABLE CMPDOC (ID NUMBER(10) PRIMARY KEY, BODY CLOB)");
    fixtureSql("INSERT INTO CMPDOC VALUES (1, 'one')");
    fixtureSql("INSERT INTO CMPDOC VALUES (2, 'two')");
    // EMP is read twice, once per query, so the two datasets hold separate copies of the same
    // rows.
    auto own = query("select ID, NAME, AMT from EMP order by ID");
    own->SetUnidirectional(false);
    own->Open();
    // Other has no AMT, and an extra column of its own.
    auto other = query("select ID, NAME, 'x' EXTRA from EMP order by ID");
    // Record comparison goes by field name: other's missing AMT and extra EXTRA do not make equal
    // records differ.
    other->SetUnidirectional(false);
    other->Open();
    // Same ID, a different CLOB: LOBs take no part.
    auto lobA = query("select 1 ID, BODY from CMPDOC where ID = 1");
    // Both rows have ID 1 but different CLOB bodies.
    auto lobB = query("select 1 ID, BODY from CMPDOC where ID = 2");
    lobA->Open();
    lobB->Open();
    // BODY really is a CLOB, so the equality below comes from LOBs being left out of the
    // comparison.
    ASSERT_EQ(lobA->GetFieldODataType(lobA->FieldByName("BODY")->FieldNo), otCLOB);
    EXPECT_TRUE(lobA->CompareRecord(lobB.get(), dsBrowse, dsBrowse));

    struct Case {
        const char *name;
        int otherRecord; // 1-based
        TDataSetState ownKind, otherKind;
        bool equal;
    };
    // While a record is edited its new version is still the stored row;
    // while the change is written it is the changed one.
    const Case editing[] = {
        {"edited values against the same record", 1, dsBrowse, dsBrowse, false},
        {"old values against the same record", 1, dsOldValue, dsBrowse, true},
        {"old values against the other's old values", 1, dsOldValue, dsOldValue, true},
        {"old values against another record", 2, dsOldValue, dsBrowse, false},
        {"current values against another record", 2, dsBrowse, dsBrowse, false},
    };
    // Run inside the update handler, where dsNewValue shows the change being written.
    const Case writing[] = {
        {"new values against the unchanged record", 1, dsNewValue, dsBrowse, false},
        {"old values against the unchanged record", 1, dsOldValue, dsBrowse, true},
    };
    // Moves other to each case's record and compares it with own's current record, using the view
    // each side asks for.
    auto run = [&](const auto &cases) {
        for (const Case &c : cases) {
            other->SetRecNo(c.otherRecord);
            EXPECT_EQ(own->CompareRecord(other.get(), c.ownKind, c.otherKind), c.equal) << c.name;
        }
    };
    int written = 0;
    // The handler reports every kind as applied and runs the writing cases only during the update.
    own->SetOnUpdateRecord([&](TDataSet *, TOCISQLKind kind, TOCIUpdateAction &action) {
        if (kind == skUpdate) {
            ++written;
            run(writing);
        }
        action = uaApplied;
    });
    own->Edit();
    own->FieldByName("NAME")->SetAsString("Anna");
    // While editing, dsBrowse shows the edited NAME, while dsOldValue still matches the stored
    // row.
    run(editing);
    own->Post();
    // Post wrote exactly one update.
    EXPECT_EQ(written, 1);
    other->SetRecNo(1);
    // other was read before the edit and still holds the old NAME, so own's posted record differs.
    EXPECT_FALSE(own->CompareRecord(other.get(), dsBrowse, dsBrowse));
    // A dataset compared with itself in the same view is equal.
    EXPECT_TRUE(own->CompareRecord(own.get(), dsBrowse, dsBrowse));
}

// ---------------------------------------------------------------------------
// Row lock marks and column sizes

TEST_F(EventsSim, RowLockMarksFollowTheRowInHand)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    q->SetUnidirectional(false);
    q->Open();
    // NAME's server size is 30; an unknown field number such as 99 gives 0.
    EXPECT_EQ(q->GetFieldODataSize(q->FieldByName("NAME")->FieldNo), 30);
    EXPECT_EQ(q->GetFieldODataSize(99), 0);

    // The lock mark is kept on the current row and follows it as the cursor moves.
    q->SetRowLocked(true);
    EXPECT_TRUE(q->GetRowLocked());
    q->Next();
    EXPECT_FALSE(q->GetRowLocked()) << "the mark is the row's, not the dataset's";
    q->Prior();
    EXPECT_TRUE(q->GetRowLocked());

    // While the store writes a change, the row being written is the one.
    QList<bool> seen;
    q->SetOnUpdateRecord([&](TDataSet *, TOCISQLKind kind, TOCIUpdateAction &action) {
        if (kind == skUpdate) {
            // During the write, the store reports that updates are being applied, and the row
            // being written, the unmarked second one, is the one it reports on.
            seen << q->GetApplyingUpdates() << q->GetRowLocked();
            q->SetRowLocked(false);
        }
        action = uaApplied;
    });
    q->Next();
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Bea");
    // Leaving the edited record posts it, which runs the update handler.
    q->Prior(); // posts the second record
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    EXPECT_TRUE(q->GetRowLocked()) << "the first record keeps its mark";
}

// ---------------------------------------------------------------------------
// LOB locators of the old record

TEST_F(EventsSim, RefreshReadsLobsIntoTheOldRecord)
{
    fixtureSql("CREATE TABLE LOBDOC (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30), BODY CLOB)");
    fixtureSql("INSERT INTO LOBDOC VALUES (1, 'first', 'original text')");
    fixtureSql("INSERT INTO LOBDOC VALUES (2, 'second', 'other text')");
    auto q = query("select ID, NAME, BODY from LOBDOC order by ID");
    q->SetUnidirectional(false);
    q->Open();
    // Reads the current record's BODY through a blob stream, so each call reflects the locator the
    // record holds at that moment.
    auto body = [&] {
        auto stream = q->CreateBlobStream(q->FieldByName("BODY"), bmRead);
        return QString::fromUtf8(stream->readAll());
    };
    EXPECT_EQ(body(), QString("original text"));

    TField *bodyField = q->FieldByName("BODY");
    // The locator handle of the current record's LOB, kept to show that a refresh replaces it.
    void *const firstLocator = q->UpdateFieldHandle(bodyField);
    ASSERT_NE(firstLocator, nullptr);

    // The refresh compares every column but the LOB, which it reads anew
    // into a fresh locator of the record.
    fixtureSql("UPDATE LOBDOC SET BODY = 'changed elsewhere' WHERE ID = 1");
    // RefreshRecord reads the LOB anew into a fresh locator, so the body changed elsewhere is
    // seen.
    q->RefreshRecord();
    EXPECT_NE(q->UpdateFieldHandle(bodyField), firstLocator);
    EXPECT_EQ(body(), QString("changed elsewhere"));

    // Fresh locators alone hold nothing until the server's are read in.
    q->AttachOldLobLocators();
    // The attached locators are fresh and hold nothing yet, so the field reads as null and empty.
    EXPECT_TRUE(bodyField->IsNull());
    EXPECT_EQ(body(), QString());
    // A refresh reads the server's locators into them again.
    q->RefreshRecord();
    EXPECT_EQ(body(), QString("changed elsewhere"));

    // The other record's locator is its own.
    q->Next();
    // Each record keeps its own locator: moving on and back shows each body.
    EXPECT_EQ(body(), QString("other text"));
    q->Prior();
    EXPECT_EQ(body(), QString("changed elsewhere"));

    fixtureSql("UPDATE LOBDOC SET BODY = NULL WHERE ID = 1");
    q->RefreshRecord();
    // A LOB set to NULL on the server comes back empty and null.
    EXPECT_EQ(body(), QString());
    EXPECT_TRUE(q->FieldByName("BODY")->IsNull());
}

// ---------------------------------------------------------------------------
// Refresh of a REF CURSOR query

TEST_F(EventsSim, RefreshOfRefCursorQueryRunsTheBlockOnce)
{
    fixtureSql("CREATE TABLE RUNS (N NUMBER(10))");
    fixtureSql("INSERT INTO RUNS VALUES (0)");
    // Reads the run counter through a separate query, so each call sees how often the block has
    // run.
    auto runs = [&] {
        auto r = query("select N from RUNS");
        r->Open();
        return int(r->FieldByName("N")->AsInteger());
    };
    auto q = query("begin update RUNS set N = N + 1; "
                   "open :C for select ROWID, ID, NAME from EMP order by ID; end;");
    // C must be declared an output cursor so Open can fetch rows from it.
    q->ParamByName("C")->SetODataType(otCursor);
    q->ParamByName("C")->SetOParamType(odOut);
    q->SetUnidirectional(false);
    // Opening runs the block once, which increments N.
    q->Open();
    const int afterOpen = runs();
    // The cursor's ROWID column serves as the key, which lets Refresh find the same record again.
    EXPECT_EQ(q->KeyFields(), QString("ROWID"));
    q->Next();
    // The block's own transaction is open: the change comes from it too.
    db->ExecSQL("UPDATE EMP SET NAME = 'Bob' WHERE ID = 2");

    // Refresh runs the block again and moves back to the record with ID 2.
    q->Refresh();
    EXPECT_EQ(runs(), afterOpen + 1) << "one run of the block per refresh";
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2) << "back on the same record";
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Bob"));
    // Every Refresh adds exactly one run.
    q->Refresh();
    EXPECT_EQ(runs(), afterOpen + 2);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);
    // The refreshed cursor is still positioned among its rows, so Next reaches the third record.
    q->Next();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Cid"));
}

// ---------------------------------------------------------------------------
// A query over a join writes to the table after FROM

TEST_F(EventsSim, JoinQueryUpdatesItsFirstTable)
{
    // One department per employee ID, so the join pairs each EMP row with the DEPTJ row of the
    // same ID.
    fixtureSql("CREATE TABLE DEPTJ (ID NUMBER(10) PRIMARY KEY, DNAME VARCHAR2(30))");
    for (const char *row : {"1, 'Sales'", "2, 'Ops'", "3, 'Dev'"})
        fixtureSql(std::string("INSERT INTO DEPTJ VALUES (") + row + ")");
    // Reads DEPTJ's names through a query, to show that no post ever writes to the second table.
    auto deptNames = [&] { return columnValues("select DNAME from DEPTJ order by ID", "DNAME"); };

    struct Case {
        const char *name;
        const char *sql;
        const char *field;
        const char *error; // part of the post's error; empty when none
        QStringList emp, dept;
    } cases[] = {
        {"columns of the first table", "select E.ID ID, E.NAME NAME from EMP E, DEPTJ D where E.ID = D.ID "
                                       "order by E.ID",
         "NAME", "", {"Edited", "Ben", "Cid"}, {"Sales", "Ops", "Dev"}},
        {"column of the second table", "select E.ID ID, D.DNAME DNAME from EMP E, DEPTJ D where E.ID = D.ID "
                                       "order by E.ID",
         "DNAME", "ORA-00904", {"Ann", "Ben", "Cid"}, {"Sales", "Ops", "Dev"}},
        {"join written with JOIN", "select E.ID ID, E.NAME NAME from EMP E join DEPTJ D on E.ID = D.ID "
                                   "order by E.ID",
         "NAME", "", {"Edited", "Ben", "Cid"}, {"Sales", "Ops", "Dev"}},
    };
    // Each case starts with record 1's name restored and checks both tables after its post.
    for (const Case &c : cases) {
        // The connection's own transaction holds the earlier case's change.
        db->ExecSQL("UPDATE EMP SET NAME = 'Ann' WHERE ID = 1");
        auto q = query(QString::fromUtf8(c.sql));
        q->Open();
        // The table named first after FROM becomes the update target, for comma joins and JOIN
        // syntax alike.
        EXPECT_EQ(q->TableName(), QString("EMP")) << c.name;
        EXPECT_TRUE(q->CanModify()) << c.name;
        q->Edit();
        // Writing DNAME goes to EMP, which has no such column, so the post fails with ORA-00904.
        q->FieldByName(c.field)->SetAsString("Edited");
        const QString err = errorOf([&] { q->Post(); });
        if (*c.error) {
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.error))) << c.name << ": "
                                                                  << err.toStdString();
            // A refused post leaves the record in edit, so it is cancelled before the next case.
            EXPECT_EQ(q->State(), dsEdit) << c.name;
            q->Cancel();
        } else {
            EXPECT_TRUE(err.isEmpty()) << c.name << ": " << err.toStdString();
        }
        // Only record 1 of EMP changes, and only when the edited field belongs to EMP.
        EXPECT_EQ(serverNames(), c.emp) << c.name;
        EXPECT_EQ(deptNames(), c.dept) << c.name;
    }
}

} // namespace
