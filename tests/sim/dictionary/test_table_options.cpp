// The PARALLEL and MONITORING clauses of CREATE and ALTER TABLE and INDEX
// show in ALL_TABLES and ALL_INDEXES, as the release keeps them; the
// columns ALL_TABLES has in each release.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct TableOptionCase {
    const char *name;
    std::vector<const char *> statements;
    Rows tables;  // table, degree, monitoring before 10g, monitoring from 10g
    Rows indexes; // index, degree
};

void PrintTo(const TableOptionCase &c, std::ostream *os)
{
    *os << c.name;
}

const TableOptionCase kTableOptions[] = {
    {"defaults",
     {"CREATE TABLE t (n NUMBER)", "CREATE INDEX i ON t (n)"},
     {{"T", "         1", "NO", "YES"}},
     {{"I", "1"}}},
    {"degree and monitoring at create",
     {"CREATE TABLE t (n NUMBER) PARALLEL 4 MONITORING", "CREATE INDEX i ON t (n) PARALLEL 3"},
     {{"T", "         4", "YES", "YES"}},
     {{"I", "3"}}},
    {"default degree",
     {"CREATE TABLE t (n NUMBER) PARALLEL NOMONITORING", "CREATE INDEX i ON t (n) PARALLEL"},
     {{"T", "   DEFAULT", "NO", "YES"}},
     {{"I", "DEFAULT"}}},
    {"altered",
     {"CREATE TABLE t (n NUMBER) PARALLEL 4", "ALTER TABLE t NOPARALLEL", "ALTER TABLE t MONITORING",
      "CREATE INDEX i ON t (n) PARALLEL 2", "ALTER INDEX i NOPARALLEL"},
     {{"T", "         1", "YES", "YES"}},
     {{"I", "1"}}},
    {"altered back",
     {"CREATE TABLE t (n NUMBER) MONITORING", "ALTER TABLE t NOMONITORING PARALLEL 8"},
     {{"T", "         8", "NO", "YES"}},
     {}},
    {"temporary table",
     {"CREATE GLOBAL TEMPORARY TABLE t (n NUMBER)"},
     {{"T", "         1", "NO", "NO"}},
     {}},
};

class TableOptionsTest : public ::testing::TestWithParam<std::tuple<const char *, TableOptionCase>> {
protected:
    void TearDown() override
    {
        inst_.reset();
        vnsim::Instance::closeAll();
    }
    std::shared_ptr<vnsim::Instance> inst_;
};

TEST_P(TableOptionsTest, ShownAsTheReleaseKeepsThem)
{
    const auto &[release, c] = GetParam();
    static int counter = 0;
    inst_ = vnsim::Instance::create("opt" + std::to_string(getpid()) + "_" + std::to_string(++counter), release,
                                    ":memory:");
    inst_->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
    inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
    auto s = vnsim::Session::logon(inst_, "scott", "tiger");
    for (const char *sql : c.statements)
        exec(*s, sql);
    const bool v10 = releaseVersion(release) >= 100000;
    Rows tables;
    for (const auto &r : c.tables)
        tables.push_back({r[0], r[1], v10 ? r[3] : r[2]});
    EXPECT_EQ(query(*s, "SELECT table_name, degree, monitoring FROM user_tables ORDER BY 1"), tables);
    EXPECT_EQ(query(*s, "SELECT index_name, degree FROM user_indexes ORDER BY 1"), c.indexes);
}

INSTANTIATE_TEST_SUITE_P(Options, TableOptionsTest,
                         ::testing::Combine(::testing::Values("9.2.0.4", "10.2.0.4"),
                                            ::testing::ValuesIn(kTableOptions)));

class TableColumnsReleaseTest : public ReleaseTest {};

// STATUS from 10.2, the free list figures from 8.0: there, and NULL until
// the table is analyzed.
TEST_P(TableColumnsReleaseTest, ColumnsOfTheRelease)
{
    const int v = releaseVersion(GetParam());
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    EXPECT_EQ(errorOf(*s, "SELECT status FROM user_tables"), v >= 100200 ? 0 : 904);
    if (v >= 100200)
        EXPECT_EQ(query(*s, "SELECT status FROM user_tables WHERE table_name = 'T'"), (Rows{{"VALID"}}));
    const char *freelists = "SELECT NVL(TO_CHAR(avg_space_freelist_blocks), '-'), NVL(TO_CHAR(num_freelist_blocks), "
                            "'-') FROM user_tables WHERE table_name = 'T'";
    if (v < 80000) {
        EXPECT_EQ(errorOf(*s, freelists), 904);
        return;
    }
    EXPECT_EQ(query(*s, freelists), (Rows{{"-", "-"}}));
    exec(*s, "ANALYZE TABLE t COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, freelists), (Rows{{"0", "0"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, TableColumnsReleaseTest,
                         ::testing::Values("7.3.4", "8.0.6", "9.2.0.4", "10.2.0.4", "11.1.0.7"), releaseTestName);

} // namespace
