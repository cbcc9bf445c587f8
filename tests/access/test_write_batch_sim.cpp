// Writes of several records as one save (WriteBatch) and the host's wrap of
// each save (AroundWrite): a batch that fails or is stopped in its wait for
// another session's lock leaves none of its rows on the server, the
// transaction's earlier work untouched and the rows read again; one that
// ends commits once, when the dataset commits its updates. Each case is
// checked against what a third session reads.

#include "access/dberrors.h"
#include "empsim.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;
using empsim::errorOf;

namespace
{

constexpr char kWriteBatchAlias[] = "VNWBATCH";
constexpr char kWriteBatchDbName[] = "WBATCHDB";
constexpr char kThirdName[] = "WBATCHTHIRD";

class WriteBatchSim : public empsim::EmpSimTest<kWriteBatchAlias, kWriteBatchDbName>
{
protected:
    void prepareSchema() override
    {
        EmpSimTest::prepareSchema();
        // A child row keeps its parent from a delete.
        fixtureSql("CREATE TABLE EMP_NOTE (EMP_ID NUMBER(10) REFERENCES EMP, TEXT VARCHAR2(20))");
    }
    void SetUp() override
    {
        EmpSimTest::SetUp();
        if (HasFatalFailure())
            return;
        third = newDatabase();
        third->SetDatabaseName(QString::fromLatin1(kThirdName));
        third->Open();
    }
    void TearDown() override
    {
        third.reset();
        db.reset();
        // EMP's rows go back before the next case: nothing may refer to them.
        fixtureSql("DELETE FROM EMP_NOTE");
        EmpSimTest::TearDown();
    }

    // The names as the third session reads them, in ID order.
    QStringList committedNames()
    {
        TvnOraQuery q;
        q.SetDatabaseName(QString::fromLatin1(kThirdName));
        q.SetSQLText("select NAME from EMP order by ID");
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName("NAME")->AsString();
        return out;
    }
    // EMP open for writing, each write committed as the frame's are.
    std::unique_ptr<TvnOraQuery> emp()
    {
        auto q = query("select ID, NAME from EMP order by ID");
        q->SetUnidirectional(false);
        q->UpdateToCommitFlag = true;
        q->Open();
        return q;
    }
    // Deletes the records of these IDs, from the last to the first.
    static void deleteIds(TvnOraQuery &q, const QList<int> &ids)
    {
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            ASSERT_TRUE(q.Locate("ID", ids[i], {}));
            q.Delete();
        }
    }
    int recordCount(TvnOraQuery &q)
    {
        int n = 0;
        for (q.First(); !q.Eof(); q.Next())
            ++n;
        return n;
    }

    std::unique_ptr<TvnOraDatabase> third;
};

} // namespace

TEST_F(WriteBatchSim, EachWriteIsWrappedAndABatchAroundItsWrites)
{
    auto q = emp();
    // The depth of each wrap as it begins.
    QList<int> wraps;
    int depth = 0;
    q->AroundWrite = [&](const std::function<void()> &write) {
        wraps << ++depth;
        write();
        --depth;
    };
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Amy");
    q->Post();
    ASSERT_TRUE(q->Locate("ID", 3, {}));
    q->Delete();
    EXPECT_EQ(wraps, (QList<int>{1, 1}));
    wraps.clear();
    q->WriteBatch([&] { deleteIds(*q, {1, 2}); });
    EXPECT_EQ(wraps, (QList<int>{1, 2, 2}));
    EXPECT_EQ(committedNames(), QStringList());
}

TEST_F(WriteBatchSim, ABatchCommitsOnceAtItsEnd)
{
    auto q = emp();
    QStringList seenMeanwhile;
    q->WriteBatch([&] {
        deleteIds(*q, {1});
        // Deleted, not yet committed: the third session still reads it.
        seenMeanwhile = committedNames();
        deleteIds(*q, {2});
    });
    EXPECT_EQ(seenMeanwhile, (QStringList{"Ann", "Ben", "Cid"}));
    EXPECT_EQ(committedNames(), QStringList{"Cid"});
}

TEST_F(WriteBatchSim, AFailingBatchLeavesNoneOfItsRowsAndTheEarlierWork)
{
    fixtureSql("INSERT INTO EMP_NOTE VALUES (1, 'keeps Ann')");
    auto q = emp();
    // The transaction's work before the batch, not yet committed.
    db->ExecSQL("update EMP set AMT = 99 where ID = 3");
    // Ben goes first, then Ann's note refuses her delete.
    const QString err = errorOf([&] { q->WriteBatch([&] { deleteIds(*q, {1, 2}); }); });
    EXPECT_TRUE(err.contains("ORA-02292")) << err.toStdString();
    EXPECT_EQ(committedNames(), (QStringList{"Ann", "Ben", "Cid"}));
    // The rows were read again: the dataset shows what the server holds.
    EXPECT_EQ(recordCount(*q), 3);
    EXPECT_EQ(columnValues("select AMT from EMP where ID = 3", "AMT"), QStringList{"99"});
    db->Commit();
    EXPECT_EQ(committedNames(), (QStringList{"Ann", "Ben", "Cid"}));
}

TEST_F(WriteBatchSim, ABatchStoppedInItsWaitLeavesNoneOfItsRows)
{
    auto holder = newDatabase();
    holder->Open();
    holder->ExecSQL("update EMP set AMT = 1 where ID = 1");
    auto q = emp();
    db->ExecSQL("update EMP set AMT = 99 where ID = 3");
    int yields = 0;
    q->AroundWrite = [&](const std::function<void()> &write) {
        db->SetNonBlockingMode(true);
        db->OnYield = [&](QObject *) {
            if (++yields == 3)
                db->BreakExecution();
        };
        struct Back {
            TvnOraDatabase *db;
            ~Back()
            {
                db->OnYield = nullptr;
                db->SetNonBlockingMode(false);
            }
        } back{db.get()};
        write();
    };
    // Ben goes, then Ann waits for the holder until the stop.
    const QString err = errorOf([&] { q->WriteBatch([&] { deleteIds(*q, {1, 2}); }); });
    EXPECT_TRUE(err.contains("ORA-01013")) << err.toStdString();
    EXPECT_GE(yields, 3);
    holder->Rollback();
    EXPECT_EQ(committedNames(), (QStringList{"Ann", "Ben", "Cid"}));
    EXPECT_EQ(recordCount(*q), 3);
    EXPECT_EQ(columnValues("select AMT from EMP where ID = 3", "AMT"), QStringList{"99"});
    db->Rollback();
}
