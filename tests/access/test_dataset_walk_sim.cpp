// Walking a query's records against the simulator while records are edited
// and deleted: where the dataset settles after a change, that a forward-only
// walk neither loses nor repeats a row across block ends, record numbers
// past the end and exact counts under named filters.

#include "access/dberrors.h"
#include "empsim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vn::access;
using namespace vn::db;
using empsim::errorOf;

namespace
{

constexpr char kDatasetWalkAlias[] = "VNDSWALK";
constexpr char kDatasetWalkDbName[] = "WALKDB";
constexpr int kWalkRows = 25;

class DataSetWalkSim : public empsim::EmpSimTest<kDatasetWalkAlias, kDatasetWalkDbName>
{
protected:
    void prepareSchema() override
    {
        EmpSimTest::prepareSchema();
        fixtureSql("CREATE TABLE W (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30))");
    }
    void SetUp() override
    {
        EmpSimTest::SetUp();
        if (HasFatalFailure())
            return;
        fixtureSql("DELETE FROM W");
        for (int id = 1; id <= kWalkRows; ++id)
            fixtureSql("INSERT INTO W (ID, NAME) VALUES (" + std::to_string(id) + ", 'w" +
                       std::to_string(id) + "')");
    }

    std::vector<int> serverIds(const char *table)
    {
        std::vector<int> out;
        for (const QString &id : columnValues(
                 QStringLiteral("select ID from %1 order by ID").arg(QString::fromLatin1(table)),
                 "ID"))
            out.push_back(id.toInt());
        return out;
    }
    static int id(TOCIDataSet &q) { return q.FieldByName("ID")->AsInteger(); }
};

std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// A scrollable query deletes its first, middle and last record, reached
// going forward and going back: it shows the nearest row before the deleted
// one (the next when there is none), both walks show exactly the server's
// rows, and the record shown can be edited.
TEST_F(DataSetWalkSim, DeleteSettlesOnANeighbourOfAScrollableQuery)
{
    struct Case {
        int target;
        bool fromEnd;
        int rowset;
        int shown;
    } cases[] = {
        {1, false, 10, 2}, {2, false, 10, 1}, {3, false, 10, 2}, {1, true, 10, 2}, {2, true, 10, 1},
        {3, true, 10, 2},  {1, false, 2, 2},  {2, true, 2, 1},   {3, false, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "delete " << c.target << (c.fromEnd ? " back" : "")
                                        << " rowset " << c.rowset);
        auto q = query("select ID, NAME from EMP order by ID");
        q->SetUnidirectional(false);
        q->FetchParams().SetRowsetSize(c.rowset);
        q->Open();
        if (c.fromEnd) {
            q->Last();
            while (id(*q) != c.target)
                q->Prior();
        } else {
            while (id(*q) != c.target)
                q->Next();
        }
        q->Delete();
        std::vector<int> rest = serverIds("EMP");
        std::vector<int> expected = range(1, 3);
        expected.erase(std::find(expected.begin(), expected.end(), c.target));
        ASSERT_EQ(rest, expected);
        EXPECT_EQ(id(*q), c.shown);

        std::vector<int> forward, backward;
        for (q->First(); !q->Eof(); q->Next())
            forward.push_back(id(*q));
        for (q->Last(); !q->Bof(); q->Prior())
            backward.insert(backward.begin(), id(*q));
        EXPECT_EQ(forward, expected);
        EXPECT_EQ(backward, expected);
        EXPECT_EQ(q->RecordCount(), 2);

        q->First();
        q->Edit();
        q->FieldByName("NAME")->SetAsString("edited");
        q->Post();
        EXPECT_EQ(
            columnValues(QStringLiteral("select NAME from EMP where ID = %1").arg(expected.front()),
                         "NAME"),
            QStringList{"edited"});
        // Nothing was committed: the next case starts from the three rows.
        db->ExecSQL("ROLLBACK");
    }
}

// A forward-only query (the program's default) edits or deletes one row
// anywhere in a walk of 25 rows, for block sizes of 1, 2 and 10 rows: the
// walk shows every row before the change once, settles on a row the server
// still has, and goes on with exactly the rows after it.
TEST_F(DataSetWalkSim, ForwardOnlyWalkGoesOnAfterAChangeAtEveryBlockEnd)
{
    for (const int block : {1, 2, 10}) {
        for (const bool remove : {false, true}) {
            for (int target = 1; target <= kWalkRows; ++target) {
                SCOPED_TRACE(testing::Message()
                             << (remove ? "delete " : "edit ") << target << " block " << block);
                auto q = query("select ID, NAME from W order by ID");
                q->FetchParams().SetRowsetSize(block);
                q->Open();
                std::vector<int> before;
                for (; !q->Eof() && id(*q) != target; q->Next())
                    before.push_back(id(*q));
                ASSERT_FALSE(q->Eof());
                EXPECT_EQ(before, range(1, target - 1));
                if (remove) {
                    q->Delete();
                } else {
                    q->Edit();
                    q->FieldByName("NAME")->SetAsString("changed");
                    q->Post();
                }
                const std::vector<int> server = serverIds("W");
                std::vector<int> expected = range(1, kWalkRows);
                if (remove)
                    expected.erase(expected.begin() + (target - 1));
                ASSERT_EQ(server, expected);

                int shown = 0;
                if (remove) {
                    if (q->Eof() && q->IsEmpty()) {
                        shown = target == kWalkRows ? target - 1 : 0;
                        EXPECT_EQ(target, kWalkRows) << "only the last row may end the walk";
                    } else {
                        shown = id(*q);
                        EXPECT_NE(shown, target) << "the deleted row is still shown";
                        EXPECT_TRUE(std::find(server.begin(), server.end(), shown) != server.end());
                        EXPECT_GE(shown, target - 1);
                        EXPECT_LE(shown, target + 1);
                    }
                } else {
                    shown = id(*q);
                    EXPECT_EQ(shown, target) << "the edited row stays the current one";
                    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("changed"));
                }
                std::vector<int> after;
                if (!q->IsEmpty()) {
                    for (q->Next(); !q->Eof(); q->Next())
                        after.push_back(id(*q));
                }
                std::vector<int> expectedAfter;
                for (int v : server)
                    if (v > shown)
                        expectedAfter.push_back(v);
                EXPECT_EQ(after, expectedAfter);
                q.reset();
                db->ExecSQL("ROLLBACK");
            }
        }
    }
}

// Record numbers past the last row, when every row is fetched, move
// nowhere and raise nothing.
TEST_F(DataSetWalkSim, SetRecNoPastTheEndStaysQuiet)
{
    for (const int rowset : {1, 2, 10}) {
        SCOPED_TRACE(rowset);
        auto q = query("select ID from EMP order by ID");
        q->SetUnidirectional(false);
        q->FetchParams().SetRowsetSize(rowset);
        q->Open();
        q->Last();
        q->SetRecNo(2);
        EXPECT_EQ(id(*q), 2);
        EXPECT_EQ(errorOf([&] { q->SetRecNo(40); }), QString());
        EXPECT_FALSE(q->IsEmpty());
        const int shown = id(*q);
        EXPECT_TRUE(shown == 2 || shown == 3) << shown;
        EXPECT_EQ(q->RecNo(), shown);
        q->SetRecNo(1);
        EXPECT_EQ(id(*q), 1);
    }
}

// An active named filter makes the exact count count what the filter lets
// through, as the dataset's own filter does.
TEST_F(DataSetWalkSim, ExactCountHonoursNamedFilters)
{
    for (const TOCIRecordCountMode mode : {cmExactOnOpen, cmExactAllways}) {
        SCOPED_TRACE(int(mode));
        auto q = query("select ID, NAME from EMP order by ID");
        q->SetUnidirectional(false);
        TOCIFilter *f = q->Filters().Add();
        f->SetName("Odd");
        f->SetText("ID <> 2");
        f->SetActive(true);
        q->RecordCountMode = mode;
        q->Open();
        EXPECT_FALSE(q->IsSequenced());
        EXPECT_EQ(q->RecordCount(), 2);
        EXPECT_EQ(id(*q), 1) << "counting keeps the position";
        f->SetActive(false);
        if (mode == cmExactAllways) {
            EXPECT_TRUE(q->IsSequenced());
            EXPECT_EQ(q->RecordCount(), 3);
        }
    }
}

} // namespace
