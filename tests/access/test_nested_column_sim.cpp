// A nested dataset over a cursor column of its master's current row, the
// master a query with a CURSOR expression, against the simulator.

#include "empsim.h"

#include "access/odoraNested.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

constexpr char kNestedColumnAlias[] = "VNNESTCOL";
constexpr char kNestedColumnDbNameText[] = "NCDB";

constexpr const char *kMaster =
    "SELECT d.deptno, CURSOR(SELECT e.ename FROM emp e WHERE e.deptno = d.deptno "
    "ORDER BY e.ename) emps FROM dept d ORDER BY d.deptno";

QStringList column(TDataSet &ds, const char *field)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(field)->AsString();
    return out;
}

// EMP's rows get a department: Ann and Ben in 10, Cid in 20; 30 has nobody.
class NestedColumnSim : public empsim::EmpSimTest<kNestedColumnAlias, kNestedColumnDbNameText>
{
    using Base = empsim::EmpSimTest<kNestedColumnAlias, kNestedColumnDbNameText>;

protected:
    void prepareSchema() override
    {
        Base::prepareSchema();
        fixtureSql("ALTER TABLE EMP ADD (ENAME VARCHAR2(10), DEPTNO NUMBER(2))");
        fixtureSql("CREATE TABLE DEPT (DEPTNO NUMBER(2))");
        for (const char *d : {"10", "20", "30"})
            fixtureSql(std::string("INSERT INTO DEPT VALUES (") + d + ")");
    }
    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        fixtureSql("UPDATE EMP SET ENAME = NAME, DEPTNO = CASE WHEN ID < 3 THEN 10 ELSE 20 END");
    }

    // The master over kMaster and a nested dataset on its EMPS column.
    void open(bool bidirectional, int rowsetSize = 0)
    {
        master = query(kMaster);
        master->SetUnidirectional(!bidirectional);
        if (rowsetSize > 0)
            master->FetchParams().SetRowsetSize(rowsetSize);
        master->Open();
        field = dynamic_cast<TDataSetField *>(master->FieldByName("EMPS"));
        ASSERT_NE(field, nullptr) << "a cursor column is a dataset field";
        emps.Name = "nstEmps";
        emps.SetDataSetField(field);
        emps.Open();
    }

    std::unique_ptr<TvnOraQuery> master;
    TDataSetField *field = nullptr;
    TOCINestedDataSet emps;
};

TEST_F(NestedColumnSim, FollowsAForwardMaster)
{
    // Blocks of one row, of two (the second block short) and all rows at once.
    for (int rowset : {1, 2, 50}) {
        SCOPED_TRACE(rowset);
        open(false, rowset);
        ASSERT_TRUE(emps.Active());
        EXPECT_EQ(master->FieldByName("DEPTNO")->AsInteger(), 10);
        EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Ann", "Ben"}));
        master->Next();
        ASSERT_TRUE(emps.Active());
        EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Cid"}));
        // A department without employees: an empty nested cursor.
        master->Next();
        EXPECT_EQ(master->FieldByName("DEPTNO")->AsInteger(), 30);
        ASSERT_TRUE(emps.Active());
        EXPECT_TRUE(emps.IsEmpty());
        // A Next at the end stays on the last row, and so does the nested set.
        master->Next();
        EXPECT_TRUE(master->Eof());
        EXPECT_TRUE(emps.Active());
        EXPECT_TRUE(emps.IsEmpty());
        master->Close();
        EXPECT_FALSE(emps.Active());
        emps.SetDataSetField(nullptr);
    }
}

TEST_F(NestedColumnSim, GoesBackWithAMasterThatScrollsBack)
{
    for (int rowset : {1, 50}) {
        SCOPED_TRACE(rowset);
        open(true, rowset);
        EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Ann", "Ben"}));
        master->Next();
        master->Next();
        EXPECT_TRUE(emps.IsEmpty());
        // The rows of rows seen before come back from the master's row.
        master->Prior();
        EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Cid"}));
        master->First();
        EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Ann", "Ben"}));
        master->Last();
        EXPECT_TRUE(emps.Active());
        EXPECT_TRUE(emps.IsEmpty());
        master->First();
        EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Ann", "Ben"}));
        master->Close();
        emps.SetDataSetField(nullptr);
    }
}

TEST_F(NestedColumnSim, ClosedByItsUserItStaysClosedUntilOpened)
{
    open(true);
    emps.Close();
    master->Next();
    EXPECT_FALSE(emps.Active());
    emps.Open();
    EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Cid"}));

    // Closing the master closes it; the master opened again (a new run,
    // seeing new rows) opens it on the first row.
    master->Close();
    EXPECT_FALSE(emps.Active());
    fixtureSql("UPDATE EMP SET DEPTNO = 10 WHERE ID = 3");
    master->Open();
    ASSERT_TRUE(emps.Active());
    EXPECT_EQ(column(emps, "ENAME"), (QStringList{"Ann", "Ben", "Cid"}));
    master->Next();
    EXPECT_TRUE(emps.IsEmpty());
    master->Close();
    emps.Close();
    EXPECT_EQ(db->BusyCount(), 0);
}

} // namespace
