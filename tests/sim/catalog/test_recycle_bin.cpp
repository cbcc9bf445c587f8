// What the recycle bin keeps of a dropped table beyond its rows and
// indexes: its triggers, under BIN$ names, back with it when it is restored
// under another name; and a session that turns the bin off.
#include "sim_fixture.h"

#include <filesystem>

using namespace vnsimtest;

namespace {

TEST_F(SimTest, TriggersGoIntoTheBinWithTheirTableAndComeBackWithIt)
{
    auto s = scott();
    exec(*s, "CREATE TABLE acct (id NUMBER PRIMARY KEY, n NUMBER)");
    exec(*s, "CREATE INDEX acct_n ON acct (n)");
    exec(*s, "CREATE TABLE audit_log (what VARCHAR2(10))");
    exec(*s, "CREATE TRIGGER acct_ins AFTER INSERT ON acct FOR EACH ROW BEGIN INSERT INTO audit_log VALUES ('ins'); "
             "END;");
    exec(*s, "INSERT INTO acct VALUES (1, 10)");
    exec(*s, "INSERT INTO acct VALUES (2, 20)");
    exec(*s, "COMMIT");
    exec(*s, "DROP TABLE acct");
    EXPECT_EQ(query(*s, "SELECT SUBSTR(original_name, 1, 6), type, can_undrop FROM user_recyclebin ORDER BY type, "
                        "original_name"),
              (Rows{{"ACCT_N", "INDEX", "NO"}, {"SYS_C0", "INDEX", "NO"}, {"ACCT", "TABLE", "YES"},
                    {"ACCT_I", "TRIGGER", "NO"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_triggers WHERE trigger_name = 'ACCT_INS'"), (Rows{{"0"}}));

    // A new table of the name has nothing of the dropped one's trigger.
    exec(*s, "CREATE TABLE acct (id NUMBER)");
    exec(*s, "INSERT INTO acct VALUES (3)");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM audit_log"), (Rows{{"2"}}));

    // Restored under another name: rows, index and trigger (BIN$-named) with it.
    exec(*s, "FLASHBACK TABLE acct TO BEFORE DROP RENAME TO acct_old");
    EXPECT_EQ(query(*s, "SELECT id, n FROM acct_old ORDER BY id"), (Rows{{"1", "10"}, {"2", "20"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_indexes WHERE table_name = 'ACCT_OLD'"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s, "SELECT SUBSTR(trigger_name, 1, 4), table_name FROM user_triggers"),
              (Rows{{"BIN$", "ACCT_OLD"}}));
    exec(*s, "INSERT INTO acct_old VALUES (4, 40)");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM audit_log"), (Rows{{"3"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_recyclebin"), (Rows{{"0"}}));

    // Purged, the trigger goes with the table.
    exec(*s, "DROP TABLE acct_old");
    exec(*s, "PURGE RECYCLEBIN");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_triggers"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_objects WHERE object_type = 'TRIGGER'"), (Rows{{"0"}}));
}

// A trigger back from the bin keeps its text and what it was compiled
// against: it shows in USER_SOURCE under its BIN$ name, compiles again on
// demand, and after a change to its table compiles again and fires.
TEST_F(SimTest, ATriggerBackFromTheBinKeepsItsTextAndCompiles)
{
    auto s = scott();
    exec(*s, "CREATE TABLE acct (id NUMBER, note VARCHAR2(10))");
    exec(*s, "CREATE TRIGGER acct_bi BEFORE INSERT ON acct FOR EACH ROW\nBEGIN\n  :new.note := 'set';\nEND;");
    const Rows text = query(*s, "SELECT line, text FROM user_source WHERE name = 'ACCT_BI' ORDER BY line");
    ASSERT_FALSE(text.empty());
    exec(*s, "DROP TABLE acct");
    exec(*s, "FLASHBACK TABLE acct TO BEFORE DROP");
    const std::string bin = query(*s, "SELECT trigger_name FROM user_triggers WHERE table_name = 'ACCT'")[0][0];
    ASSERT_EQ(bin.substr(0, 4), "BIN$");
    Rows back = query(*s, "SELECT line, text FROM user_source WHERE name = '" + bin + "' ORDER BY line");
    EXPECT_EQ(back, text);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_dependencies WHERE name = '" + bin +
                            "' AND referenced_name = 'ACCT'"),
              (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s, "ALTER TRIGGER \"" + bin + "\" COMPILE"), 0);
    exec(*s, "ALTER TABLE acct ADD (extra NUMBER)");
    exec(*s, "INSERT INTO acct (id) VALUES (1)");
    EXPECT_EQ(query(*s, "SELECT note FROM acct"), (Rows{{"set"}}));
    EXPECT_EQ(query(*s, "SELECT status FROM user_objects WHERE object_name = '" + bin + "'"), (Rows{{"VALID"}}));
    EXPECT_EQ(query(*s, "SELECT trigger_name FROM user_triggers"), (Rows{{bin}}));
}

TEST_F(SimTest, RecycleBinOffDropsForGood)
{
    auto s = scott();
    exec(*s, "CREATE TABLE gone (a NUMBER)");
    exec(*s, "ALTER SESSION SET recyclebin = OFF");
    exec(*s, "DROP TABLE gone");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_recyclebin"), (Rows{{"0"}}));
    exec(*s, "ALTER SESSION SET recyclebin = ON");
    exec(*s, "CREATE TABLE kept (a NUMBER)");
    exec(*s, "DROP TABLE kept");
    EXPECT_EQ(query(*s, "SELECT original_name FROM user_recyclebin"), (Rows{{"KEPT"}}));
    EXPECT_EQ(errorOf(*s, "ALTER SESSION SET recyclebin = maybe"), 2248);
}

} // namespace

// A tablespace that would have to grow first takes back the space of the
// tables in the recycle bin, the oldest first, as Oracle does: a table
// dropped and loaded again and again keeps its database file and its data
// file about the size of one load. The file is the database's own on disk.
TEST(RecycleBinSpace, DroppedTablesGiveTheirSpaceBeforeTheFileGrows)
{
    const std::string dir = std::string(TEST_BINARY_DIR) + "/simdata-bin";
    std::filesystem::create_directories(dir);
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    const std::string alias = "bin" + std::to_string(getpid());
    const std::string file = dir + "/" + alias + ".db";
    auto inst = vnsim::Instance::create(alias, "10.2.0.4");
    inst->exec("SYS", "CREATE TABLESPACE small DATAFILE 'small01.dbf' SIZE 6M AUTOEXTEND ON NEXT 1M MAXSIZE 200M");
    inst->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger DEFAULT TABLESPACE small");
    inst->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
    auto s = vnsim::Session::logon(inst, "scott", "tiger");
    // The database file's bytes once its log is in it.
    auto fileBytes = [&] {
        query(*s, "SELECT 1 FROM dual");
        sqlite3 *db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close(db);
        return int64_t(std::filesystem::file_size(file));
    };
    std::vector<int64_t> sizes;
    for (int cycle = 1; cycle <= 5; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle > 1)
            exec(*s, "DROP TABLE t");
        exec(*s, "CREATE TABLE t (id NUMBER, pad VARCHAR2(200))");
        EXPECT_EQ(exec(*s, "INSERT INTO t SELECT LEVEL + " + std::to_string(cycle * 100000) +
                               ", RPAD('x', 200, 'x') FROM dual CONNECT BY LEVEL <= 25000"),
                  25000u);
        s->commit();
        sizes.push_back(fileBytes());
    }
    // A load is some 5 MB: the file grows by the second (the dropped table
    // is taken back once the tablespace would grow), then stays.
    EXPECT_LT(sizes[4], sizes[1] + (2 << 20)) << sizes[0] << " " << sizes[1] << " " << sizes[4];
    EXPECT_EQ(query(*s, "SELECT COUNT(*), MIN(id) FROM t"), (Rows{{"25000", "500001"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_recyclebin WHERE droptime IS NOT NULL AND type = 'TABLE'"),
              (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*s, "FLASHBACK TABLE t TO BEFORE DROP RENAME TO t_old"), 38305);
    s->end();
    s.reset();
    inst.reset();
    vnsim::Instance::closeAll();
    EXPECT_EQ(rawRows(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
}
