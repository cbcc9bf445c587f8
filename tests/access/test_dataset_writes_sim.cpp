// What a query writes back to the simulator: tables named as the user wrote
// them, CLOB values written while their record is edited, pessimistic locks
// that end as each post or cancel says, and filters that keep cached changes
// out of an apply. Each case is checked against what another session reads.

#include "access/dberrors.h"
#include "empsim.h"

#include <gtest/gtest.h>

#include <string>

using namespace vn::access;
using namespace vn::db;
using empsim::errorOf;

namespace
{

constexpr char kDatasetWritesAlias[] = "VNDSWRITE";
constexpr char kDatasetWritesDbName[] = "WRITEDB";
constexpr char kOtherName[] = "WRITEOTHER";

class DataSetWriteSim : public empsim::EmpSimTest<kDatasetWritesAlias, kDatasetWritesDbName>
{
protected:
    void prepareSchema() override
    {
        EmpSimTest::prepareSchema();
        fixtureSql("CREATE TABLE DOC (ID NUMBER(10) PRIMARY KEY, BODY CLOB)");
        fixtureSql("CREATE TABLE emp_lc (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30))");
        fixtureSql("CREATE TABLE 社員_t (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30))");
    }
    void SetUp() override
    {
        EmpSimTest::SetUp();
        if (HasFatalFailure())
            return;
        fixtureSql("DELETE FROM DOC");
        fixtureSql("INSERT INTO DOC (ID, BODY) VALUES (1, 'first text')");
        other = newDatabase();
        other->SetDatabaseName(QString::fromLatin1(kOtherName));
        other->Open();
    }
    void TearDown() override
    {
        other.reset();
        EmpSimTest::TearDown();
    }

    // One column of every row the other session reads, in ID order.
    QStringList committed(const QString &sql, const char *field)
    {
        TvnOraQuery q;
        q.SetDatabaseName(QString::fromLatin1(kOtherName));
        q.SetSQLText(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(QString::fromLatin1(field))->AsString();
        return out;
    }
    // The CLOB of DOC's row as the other session reads it.
    QByteArray committedBody()
    {
        TvnOraQuery q;
        q.SetDatabaseName(QString::fromLatin1(kOtherName));
        q.SetSQLText("select BODY from DOC where ID = 1");
        q.Open();
        return q.CreateBlobStream(q.FieldByName("BODY"), bmRead)->readAll();
    }
    // Whether the other session may change the row now; it lets it go again.
    bool otherMayLock(int id)
    {
        const QString err = errorOf([&] {
            other->ExecSQL(QStringLiteral("UPDATE EMP SET NAME = NAME WHERE ID = %1").arg(id));
        });
        other->ExecSQL("ROLLBACK");
        return err.isEmpty();
    }
    int forUpdatesSent()
    {
        int n = 0;
        for (const auto &e : journal())
            if (e.kind == "execute" && e.text.find("FOR UPDATE") != std::string::npos)
                ++n;
        return n;
    }

    std::unique_ptr<TvnOraDatabase> other;
};

// A table is written to under the name the query gave it: lower case,
// Japanese, quoted and owner-qualified names, each through an edit, an
// insert and a delete.
TEST_F(DataSetWriteSim, TablesAreWrittenAsTheQueryNamesThem)
{
    const struct Case {
        const char *from;   // as the query writes it
        const char *server; // as another session reads it
    } cases[] = {
        {"emp_lc", "EMP_LC"},
        {"scott.emp_lc", "EMP_LC"},
        {"社員_t", "社員_T"},
        {"\"Mixed Case\"", "\"Mixed Case\""},
        {"SCOTT.\"Mixed Case\"", "\"Mixed Case\""},
    };
    db->ExecSQL("CREATE TABLE \"Mixed Case\" (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30))");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        const QString server = QString::fromUtf8(c.server);
        db->ExecSQL(QStringLiteral("DELETE FROM %1").arg(server));
        db->ExecSQL(QStringLiteral("INSERT INTO %1 (ID, NAME) VALUES (1, 'one')").arg(server));
        db->ExecSQL(QStringLiteral("INSERT INTO %1 (ID, NAME) VALUES (2, 'two')").arg(server));
        db->ExecSQL("COMMIT");
        auto q = query(
            QStringLiteral("select ID, NAME from %1 order by ID").arg(QString::fromUtf8(c.from)));
        q->SetUnidirectional(false);
        q->UpdateToCommitFlag = true;
        q->Open();
        q->Edit();
        q->FieldByName("NAME")->SetAsString("uno");
        q->Post();
        q->Last();
        q->Delete();
        q->Append();
        q->FieldByName("ID")->SetAsInteger(3);
        q->FieldByName("NAME")->SetAsString("tres");
        q->Post();
        EXPECT_EQ(committed(QStringLiteral("select NAME from %1 order by ID").arg(server), "NAME"),
                  (QStringList{"uno", "tres"}));
    }
}

// While a record is edited its CLOB reads what the server holds and a write
// goes to the server through the row's locator; once the row is locked the
// post commits it, without a lock the server refuses the write itself.
TEST_F(DataSetWriteSim, ClobOfARecordInEditIsReadAndWritten)
{
    for (const bool pessimistic : {true, false}) {
        SCOPED_TRACE(pessimistic);
        db->ExecSQL("UPDATE DOC SET BODY = 'first text' WHERE ID = 1");
        db->ExecSQL("COMMIT");
        auto q = query("select ID, BODY from DOC");
        if (pessimistic) {
            q->OwnUpdateSQL().SetLockMode(lmPessimistic);
            q->OwnUpdateSQL().SetLockPoint(lpImmediate);
        }
        q->Open();
        q->Edit();
        TField *body = q->FieldByName("BODY");
        {
            auto r = q->CreateBlobStream(body, bmRead);
            EXPECT_EQ(r->readAll(), QByteArray("first text"));
        }
        const QString err = errorOf([&] {
            auto w = q->CreateBlobStream(body, bmWrite);
            w->write("second text");
            w->close();
        });
        if (pessimistic) {
            EXPECT_EQ(err, QString());
            q->Post();
            EXPECT_EQ(committedBody(), "second text");
            auto r = q->CreateBlobStream(body, bmRead);
            EXPECT_EQ(r->readAll(), QByteArray("second text"));
        } else {
            EXPECT_TRUE(err.contains("ORA-22920")) << err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("読込み専用"))) << err.toStdString();
            q->Cancel();
            EXPECT_EQ(committedBody(), "first text");
        }
    }
}

// CLOB text goes to the server and comes back whole whatever its characters:
// the server counts a CLOB in UTF-16 code units (an emoji is two), so every
// offset the stream moves by counts alike. Written in small pieces that cut
// characters in two, read back through the device's read-ahead of 4096 units.
TEST_F(DataSetWriteSim, ClobTextOfAnyCharactersIsWrittenAndReadBackWhole)
{
    const QString emoji = QString::fromUtf8("😀");
    const struct Case {
        const char *name;
        QString text;
    } cases[] = {
        {"ASCII", "plain text"},
        {"Japanese", QString::fromUtf8("日本語のテキスト")},
        {"emoji alone", emoji},
        {"emoji across the read-ahead", QString(4095, u'a') + emoji + u'z'},
        {"mixed", QString::fromUtf8("a😀b寿司🍣x\n終わり")},
        {"longer than one piece", QString::fromUtf8("寿😀司").repeated(2500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.text.toUtf8();
        db->ExecSQL("UPDATE DOC SET BODY = 'first text' WHERE ID = 1");
        db->ExecSQL("COMMIT");
        auto q = query("select ID, BODY from DOC");
        q->OwnUpdateSQL().SetLockMode(lmPessimistic);
        q->OwnUpdateSQL().SetLockPoint(lpImmediate);
        q->Open();
        q->Edit();
        TField *body = q->FieldByName("BODY");
        {
            auto w = q->CreateBlobStream(body, bmWrite);
            for (qsizetype at = 0; at < bytes.size(); at += 1001)
                ASSERT_EQ(w->write(bytes.mid(at, 1001)), qMin<qsizetype>(1001, bytes.size() - at));
            w->close();
        }
        q->Post();
        EXPECT_EQ(committed("select DBMS_LOB.GETLENGTH(BODY) N from DOC where ID = 1", "N"),
                  QStringList{QString::number(c.text.size())});
        EXPECT_EQ(committedBody(), bytes);
        auto r = q->CreateBlobStream(body, bmRead);
        EXPECT_EQ(r->readAll(), bytes);
    }
}

// Pessimistic locks at either lock point: every edit locks its row (the
// other session is refused while it is held), and every post, cancel,
// insert and delete ends the lock's transaction, committing what was posted.
TEST_F(DataSetWriteSim, PessimisticLocksEndAsEachChangeEnds)
{
    enum Op { EditPost, EditCancel, InsertPost, Delete };
    const struct Case {
        TOCILockPoint point;
        Op op;
        QStringList names; // what the other session reads afterwards
    } cases[] = {
        {lpImmediate, EditPost, {"Amy", "Ben", "Cid"}},
        {lpDeferred, EditPost, {"Amy", "Ben", "Cid"}},
        {lpImmediate, EditCancel, {"Ann", "Ben", "Cid"}},
        {lpDeferred, EditCancel, {"Ann", "Ben", "Cid"}},
        {lpImmediate, InsertPost, {"Ann", "Ben", "Cid", "Dan"}},
        {lpDeferred, InsertPost, {"Ann", "Ben", "Cid", "Dan"}},
        {lpImmediate, Delete, {"Ben", "Cid"}},
        {lpDeferred, Delete, {"Ben", "Cid"}},
    };
    // The other session gives up on a held row at once.
    control(std::string("locks.waitlimit alias=") + kDatasetWritesAlias + " ms=0");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.point << " op " << c.op);
        db->ExecSQL("ROLLBACK");
        resetEmp();
        auto q = query("select ID, NAME from EMP order by ID");
        q->SetUnidirectional(false);
        q->OwnUpdateSQL().SetLockMode(lmPessimistic);
        q->OwnUpdateSQL().SetLockPoint(c.point);
        q->Open();
        // Twice, so that the second change of the same row locks again.
        for (int round = 0; round < (c.op == EditPost || c.op == EditCancel ? 2 : 1); ++round) {
            SCOPED_TRACE(round);
            clearJournal();
            switch (c.op) {
            case EditPost:
            case EditCancel:
                q->Edit();
                EXPECT_EQ(otherMayLock(1), c.point == lpDeferred) << "held while editing";
                q->FieldByName("NAME")->SetAsString("Amy");
                if (c.op == EditPost)
                    q->Post();
                else
                    q->Cancel();
                // A deferred lock is taken only to write the change.
                EXPECT_EQ(forUpdatesSent(), c.op == EditPost || c.point == lpImmediate ? 1 : 0)
                    << "each edit locks its row";
                break;
            case InsertPost:
                q->Append();
                q->FieldByName("ID")->SetAsInteger(4);
                q->FieldByName("NAME")->SetAsString("Dan");
                q->Post();
                break;
            case Delete:
                q->Delete();
                EXPECT_EQ(forUpdatesSent(), 1);
                break;
            }
            EXPECT_FALSE(db->GetInTransaction()) << "the lock's transaction is over";
            EXPECT_TRUE(otherMayLock(1));
        }
        EXPECT_EQ(committed("select NAME from EMP order by ID", "NAME"), c.names);
    }
    control(std::string("locks.waitlimit alias=") + kDatasetWritesAlias + " ms=10000");
}

// Cached changes of rows that an active filter refuses stay out of the
// apply when the filter is used in applies, and go in when it is not.
TEST_F(DataSetWriteSim, ApplyFiltersKeepRefusedRowsOut)
{
    for (const bool useInApply : {true, false}) {
        SCOPED_TRACE(useInApply);
        db->ExecSQL("ROLLBACK");
        resetEmp();
        auto q = query("select ID, NAME from EMP order by ID");
        q->SetUnidirectional(false);
        q->SetCachedUpdates(true);
        q->Open();
        for (const char *name : {"Ann2", "Ben2", "Cid2"}) {
            q->Edit();
            q->FieldByName("NAME")->SetAsString(name);
            q->Post();
            q->Next();
        }
        TOCIFilter *f = q->Filters().Add();
        f->SetName("NotBen");
        f->SetText("ID <> 2");
        f->SetUseInApplyUpdates(useInApply);
        f->SetActive(true);
        q->ApplyUpdates();
        q->CommitUpdates();
        q->Close();
        db->ExecSQL("COMMIT");
        const QStringList expected =
            useInApply ? QStringList{"Ann2", "Ben", "Cid2"} : QStringList{"Ann2", "Ben2", "Cid2"};
        EXPECT_EQ(committed("select NAME from EMP order by ID", "NAME"), expected);
    }
}

} // namespace
