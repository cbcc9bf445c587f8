// A process killed with a transaction open, on tables whose writes call SQL
// functions (a function-based index, a check, a virtual column, an index on
// a stored function): the next process to open the database writes the
// rows back and every logon works. A table whose changes cannot be written
// back is held alone, named in its error, and the rest of the database
// stays open; DROP TABLE ends the hold.
#include "peer_process.h"
#include "sim_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vnsimtest;

namespace {

namespace fs = std::filesystem;

class CrashRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::string(TEST_BINARY_DIR) + "/simcrash";
        fs::create_directories(dir_);
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        static int counter = 0;
        alias_ = "c" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        file_ = dir_ + "/" + alias_ + ".db";
        removeFiles();
        inst_ = vnsim::Instance::create(alias_, "11.1.0.7");
        inst_->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
        a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    }
    void TearDown() override
    {
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        removeFiles();
        std::error_code ec;
        fs::remove_all(dir_ + "/admin/" + alias_, ec);
    }
    void removeFiles()
    {
        for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
            fs::remove(file_ + suffix);
    }
    // This process lets the file go, the peer is killed, and the file is
    // opened again: the recovery at open runs here.
    void killAndReopen(Peer &peer)
    {
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        peer.kill9();
        inst_ = vnsim::Instance::open(alias_);
        a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    }
    std::string alertLog()
    {
        std::string text;
        std::error_code ec;
        for (const auto &f : fs::recursive_directory_iterator(dir_ + "/admin/" + alias_, ec))
            if (f.path().filename().string().rfind("alert_", 0) == 0) {
                std::ifstream in(f.path());
                text.append(std::istreambuf_iterator<char>(in), {});
            }
        return text;
    }
    // The store name of scott's table `name` among the records left.
    std::string recordTable(const std::string &name)
    {
        const Rows r = rawRows(file_, "SELECT DISTINCT tab FROM \"vn$undo\" WHERE tab LIKE '%" + name + "'");
        EXPECT_EQ(r.size(), 1u) << name;
        return r.empty() ? std::string() : r[0][0];
    }

    std::string dir_, alias_, file_;
    std::shared_ptr<vnsim::Instance> inst_;
    std::unique_ptr<vnsim::Session> a_;
};

struct Schema {
    const char *name;
    std::vector<const char *> ddl;
    const char *probe; // a query through what calls the function: the id of row 'two'
};

struct Change {
    const char *name;
    const char *sql;
};

const Schema kSchemas[] = {
    {"FunctionIndex",
     {"CREATE TABLE r (id NUMBER PRIMARY KEY, v VARCHAR2(20))", "CREATE INDEX r_f ON r (UPPER(v))"},
     "SELECT id FROM r WHERE UPPER(v) = 'TWO'"},
    {"CheckCallingAFunction",
     {"CREATE TABLE r (id NUMBER PRIMARY KEY, v VARCHAR2(20) CONSTRAINT r_lower CHECK (LOWER(v) = v))"},
     "SELECT id FROM r WHERE LOWER(v) = 'two'"},
    {"VirtualColumn",
     {"CREATE TABLE r (id NUMBER PRIMARY KEY, v VARCHAR2(20), u AS (UPPER(v)) NOT NULL)", "CREATE INDEX r_u ON r (u)"},
     "SELECT id FROM r WHERE u = 'TWO'"},
    {"StoredFunctionIndex",
     {"CREATE OR REPLACE FUNCTION up (x VARCHAR2) RETURN VARCHAR2 DETERMINISTIC IS BEGIN RETURN UPPER(x); END;",
      "CREATE TABLE r (id NUMBER PRIMARY KEY, v VARCHAR2(20))", "CREATE INDEX r_f ON r (up(v))"},
     "SELECT id FROM r WHERE up(v) = 'TWO'"},
};

const Change kChanges[] = {
    {"Insert", "INSERT INTO r (id, v) VALUES (3, 'three')"},
    {"Update", "UPDATE r SET v = 'changed' WHERE id = 2"},
    {"Delete", "DELETE FROM r WHERE id = 2"},
};

TEST_F(CrashRecoveryTest, AKilledTransactionOnTablesThatCallFunctionsGoesBackAtTheNextOpen)
{
    for (const Schema &schema : kSchemas)
        for (const Change &change : kChanges) {
            SCOPED_TRACE(std::string(schema.name) + " " + change.name);
            errorOf(*a_, "DROP TABLE r PURGE");
            for (const char *ddl : schema.ddl)
                exec(*a_, ddl);
            exec(*a_, "INSERT INTO r (id, v) VALUES (1, 'one')");
            exec(*a_, "INSERT INTO r (id, v) VALUES (2, 'two')");
            a_->commit();
            Peer peer(dir_, alias_);
            ASSERT_EQ(peer.ask(std::string("exec ") + change.sql), "ok 1");
            killAndReopen(peer);
            EXPECT_EQ(query(*a_, "SELECT id, v FROM r ORDER BY id"), (Rows{{"1", "one"}, {"2", "two"}}));
            EXPECT_EQ(query(*a_, schema.probe), (Rows{{"2"}}));
            EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), (Rows{{"0"}}));
            // A logon of another process, and the table takes writes again.
            Peer next(dir_, alias_);
            EXPECT_EQ(next.ask("query SELECT id, v FROM r ORDER BY id"), "1,one;2,two;");
            EXPECT_EQ(next.ask(std::string("exec ") + change.sql), "ok 1");
            EXPECT_EQ(next.ask("rollback"), "ok");
        }
}

// One table's records written back fail (a record spoilt after the crash);
// the other table's go back, and the database opens. Every statement on the
// held table, and only there, fails naming it; DROP TABLE ends the hold and
// a new table of the name is whole.
TEST_F(CrashRecoveryTest, ATableWhoseChangesCannotGoBackIsHeldAloneUntilDropped)
{
    exec(*a_, "CREATE TABLE t_good (id NUMBER PRIMARY KEY, v VARCHAR2(20))");
    exec(*a_, "CREATE TABLE t_bad (id NUMBER PRIMARY KEY, v VARCHAR2(20))");
    for (const char *t : {"t_good", "t_bad"})
        for (int i = 1; i <= 3; ++i)
            exec(*a_, std::string("INSERT INTO ") + t + " VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) +
                          "')");
    a_->commit();
    Peer peer(dir_, alias_);
    for (const char *t : {"t_good", "t_bad"}) {
        ASSERT_EQ(peer.ask(std::string("exec DELETE FROM ") + t + " WHERE id = 2"), "ok 1");
        ASSERT_EQ(peer.ask(std::string("exec UPDATE ") + t + " SET v = 'lost' WHERE id = 3"), "ok 1");
    }
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    peer.kill9();
    // The deleted row's record loses its image: written back, its row would
    // have no key.
    const std::string bad = recordTable("T_BAD");
    rawWrite(file_, "UPDATE \"vn$undo\" SET img = NULL WHERE tab = '" + bad + "' AND kind = 'D'");
    inst_ = vnsim::Instance::open(alias_);
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*a_, "SELECT id, v FROM t_good ORDER BY id"), (Rows{{"1", "v1"}, {"2", "v2"}, {"3", "v3"}}));
    const std::string held = "ORA-00600: internal error code, arguments: [vnsim-undo], [SCOTT.T_BAD]";
    for (const char *sql : {"SELECT COUNT(*) FROM t_bad", "INSERT INTO t_bad VALUES (9, 'x')",
                            "UPDATE t_bad SET v = 'x'", "DELETE FROM t_bad",
                            "SELECT g.id FROM t_good g JOIN t_bad b ON b.id = g.id"}) {
        SCOPED_TRACE(sql);
        std::string message;
        EXPECT_EQ(errorOf(*a_, sql, &message), 600);
        EXPECT_EQ(message, held);
    }
    EXPECT_NE(alertLog().find("table SCOTT.T_BAD"), std::string::npos) << alertLog();
    // The rest of the database works, in this process and another.
    EXPECT_EQ(exec(*a_, "UPDATE t_good SET v = 'new' WHERE id = 1"), 1u);
    a_->commit();
    {
        Peer next(dir_, alias_);
        EXPECT_EQ(next.ask("query SELECT COUNT(*) FROM t_good"), "3;");
        EXPECT_EQ(next.ask("exec SELECT COUNT(*) FROM t_bad"), "ORA-00600");
    }
    // Opened again, the hold stays: the record is still spoilt.
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    inst_ = vnsim::Instance::open(alias_);
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(errorOf(*a_, "SELECT COUNT(*) FROM t_bad"), 600);
    exec(*a_, "DROP TABLE t_bad");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM user_recyclebin WHERE original_name = 'T_BAD'"), (Rows{{"0"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$held\""), (Rows{{"0"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$held_undo\""), (Rows{{"0"}}));
    exec(*a_, "CREATE TABLE t_bad (id NUMBER PRIMARY KEY)");
    EXPECT_EQ(exec(*a_, "INSERT INTO t_bad VALUES (1)"), 1u);
    a_->commit();
    EXPECT_EQ(query(*a_, "SELECT id FROM t_bad"), (Rows{{"1"}}));
}

// A held table whose records can be written back after all (here: its
// spoilt record mended) goes back at the next open, as if nothing was held.
TEST_F(CrashRecoveryTest, AHeldTableGoesBackAtAnOpenThatCanWriteItBack)
{
    exec(*a_, "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(20))");
    exec(*a_, "INSERT INTO t VALUES (1, 'kept')");
    exec(*a_, "INSERT INTO t VALUES (2, 'kept too')");
    a_->commit();
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec DELETE FROM t WHERE id = 2"), "ok 1");
    ASSERT_EQ(peer.ask("exec UPDATE t SET v = 'lost' WHERE id = 1"), "ok 1");
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    peer.kill9();
    const std::string table = recordTable("T");
    const Rows image = rawRows(file_, "SELECT hex(img) FROM \"vn$undo\" WHERE kind = 'D'");
    ASSERT_EQ(image.size(), 1u);
    rawWrite(file_, "UPDATE \"vn$undo\" SET img = NULL WHERE kind = 'D'");
    inst_ = vnsim::Instance::open(alias_);
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(errorOf(*a_, "SELECT COUNT(*) FROM t"), 600);
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    rawWrite(file_, "UPDATE \"vn$held_undo\" SET img = x'" + image[0][0] + "' WHERE kind = 'D'");
    inst_ = vnsim::Instance::open(alias_);
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*a_, "SELECT id, v FROM t ORDER BY id"), (Rows{{"1", "kept"}, {"2", "kept too"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$held\" WHERE tab = '" + table + "'"), (Rows{{"0"}}));
}

} // namespace
