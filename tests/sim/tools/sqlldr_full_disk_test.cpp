// sqlldr on a disk that fills during the load (a small file system made for
// the test, holding the database and the log; the data file lies elsewhere):
// the rows committed before the space ran out stay, the log gives the
// table's counts and the SKIP that continues the load, and a run continued
// so once there is room loads each record once.

#include "../small_disk.h"
#include "exp_toolfixture.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

namespace
{

// Where the space runs out: the table's tablespace unable to grow on the
// full disk, or one sized beyond the disk whose write the disk refuses
// (the table's segment unable to extend still, for the file's reason).
struct Shortage {
    const char *name;
    const char *tablespace; // made for the table, "" for the user's default
    const char *error;      // what the load is aborted with
};
void PrintTo(const Shortage &s, std::ostream *os)
{
    *os << s.name;
}
const Shortage kShortages[] = {
    {"TablespaceCannotGrow", "", "ORA-01653: unable to extend table SCOTT.T by "},
    {"DiskRefusesTheWrite", "CREATE TABLESPACE big DATAFILE 'big01.dbf' SIZE 500M",
     "ORA-01653: unable to extend table SCOTT.T by 128 in tablespace BIG\n"
     "ORA-27072: File I/O error\n"},
};

class SqlldrFullDiskTest : public exptest::ToolTest, public ::testing::WithParamInterface<Shortage>
{
protected:
    SqlldrFullDiskTest() : disk_(64 << 20) {}
    void SetUp() override
    {
        SKIP_WITHOUT(disk_);
        ToolTest::SetUp();
        makeUser("SCOTT", "tiger");
        std::string in;
        if (*GetParam().tablespace) {
            sql("SYS", GetParam().tablespace);
            sql("SYS", "ALTER USER scott QUOTA UNLIMITED ON big");
            in = " TABLESPACE big";
        }
        sql("SCOTT", "CREATE TABLE t (id NUMBER, pad VARCHAR2(1000))" + in);
        // 30,000 records of 1 KB, beside the test's program.
        data_ = std::string(TEST_BINARY_DIR) + "/" + alias_ + ".dat";
        std::FILE *f = std::fopen(data_.c_str(), "w");
        const std::string pad(1000, 'x');
        for (int i = 1; i <= 30000; ++i)
            std::fprintf(f, "%d,%s\n", i, pad.c_str());
        std::fclose(f);
        exptest::writeFile(
            path("t.ctl"),
            "LOAD DATA\nINFILE '" + data_ +
                "'\nAPPEND\nINTO TABLE t\nFIELDS TERMINATED BY ','\n(id, pad CHAR(1000))\n");
    }
    void TearDown() override
    {
        if (disk_.path().empty())
            return;
        ToolTest::TearDown();
        std::filesystem::remove(data_);
    }
    std::string makeFolder() override
    {
        const std::string folder = disk_.path() + "/load";
        std::filesystem::create_directories(folder);
        return folder;
    }
    exptest::ToolRun load(const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> args{"'" + connect("scott", "tiger") + "'",
                                      "CONTROL=" + path("t.ctl"), "LOG=" + path("t.log")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run("sqlldr", args);
    }
    long long loadedRows(const std::string &what)
    {
        auto r = query("SCOTT", "tiger", what);
        return r.empty() || !r[0][0] ? -1 : std::stoll(*r[0][0]);
    }
    // The number a line of the log that begins with `lead` continues with.
    static long long after(const std::string &log, const std::string &lead)
    {
        const size_t at = log.find(lead);
        return at == std::string::npos ? -1 : std::stoll(log.substr(at + lead.size()));
    }

    vnsimtest::SmallDisk disk_;
    std::string data_;
};

TEST_P(SqlldrFullDiskTest, AFullDiskEndsTheLoadWithItsCountsAndTheSkipThatContinuesIt)
{
    disk_.fill(4 << 20);
    const auto r = load();
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_OUTPUT_HAS(
        r,
        std::string("SQL*Loader-2026: the load was aborted because SQL Loader cannot continue.\n") +
            GetParam().error);
    const std::string log = exptest::readFile(path("t.log"));
    const long long committed = loadedRows("SELECT COUNT(*) FROM t");
    ASSERT_GT(committed, 0) << log;
    ASSERT_LT(committed, 30000) << log;
    EXPECT_NE(log.find("Table SCOTT.T:\n  " + std::to_string(committed) +
                       " Rows successfully loaded.\n"
                       "  0 Rows not loaded due to data errors.\n"),
              std::string::npos)
        << log;
    const long long skip = after(log, "Specify SKIP=");
    EXPECT_EQ(skip, committed) << log;
    EXPECT_EQ(after(log, "Total logical records rejected:  "), 0) << log;
    EXPECT_FALSE(std::filesystem::exists(path("t.bad")));

    // Room again: the load continued where the log says loads the rest once.
    disk_.makeRoom();
    const auto rest = load({"SKIP=" + std::to_string(skip)});
    EXPECT_EQ(rest.code, 0) << rest.output;
    EXPECT_EQ(loadedRows("SELECT COUNT(*) FROM t"), 30000);
    EXPECT_EQ(loadedRows("SELECT COUNT(DISTINCT id) FROM t"), 30000);
}

std::string shortageName(const ::testing::TestParamInfo<Shortage> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shortages, SqlldrFullDiskTest, ::testing::ValuesIn(kShortages),
                         shortageName);

} // namespace
