// Sessions served on connections that earlier sessions ended with: nothing
// of an earlier session's state reaches the next one, and DDL of another
// session or process is seen at once through a connection that read the
// schema before it. Tables re-created by ALTER TABLE keep their rows, ROWIDs
// and indexes whichever way their rows are carried.
#include "eventually.h"
#include "peer_process.h"
#include "sim_fixture.h"

#include "engine/instance/instance.h"

using namespace vnsimtest;

namespace {

using ConnectionReuseTest = SimTest;

TEST_F(ConnectionReuseTest, ANewSessionCarriesNothingOfTheOneBefore)
{
    inst_->exec("scott", "CREATE GLOBAL TEMPORARY TABLE scratch (n NUMBER) ON COMMIT PRESERVE ROWS");
    std::string firstSid;
    {
        auto first = scott();
        exec(*first, "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY'");
        exec(*first, "INSERT INTO scratch VALUES (1)");
        first->commit();
        EXPECT_EQ(query(*first, "SELECT COUNT(*) FROM scratch"), (Rows{{"1"}}));
        firstSid = query(*first, "SELECT SYS_CONTEXT('USERENV', 'SID') FROM dual")[0][0];
        EXPECT_EQ(query(*first, "SELECT TO_CHAR(DATE '2020-03-04') FROM dual"), (Rows{{"2020"}}));
    }
    for (int i = 0; i < 3; ++i) {
        auto next = userWith("reader" + std::to_string(i), "CREATE SESSION, SELECT ANY TABLE");
        EXPECT_EQ(query(*next, "SELECT USER FROM dual"), (Rows{{"READER" + std::to_string(i)}}));
        EXPECT_EQ(query(*next, "SELECT TO_CHAR(DATE '2020-03-04') FROM dual"), (Rows{{"04-MAR-20"}}));
        EXPECT_EQ(query(*next, "SELECT SYS_CONTEXT('USERENV', 'SID') FROM dual")[0][0],
                  std::to_string(next->sid()));
        EXPECT_EQ(query(*next, "SELECT COUNT(*) FROM scott.scratch"), (Rows{{"0"}}));
    }
}

TEST_F(ConnectionReuseTest, DdlOfAnotherSessionIsSeenAtOnceOnAConnectionThatReadTheSchemaBefore)
{
    // Sessions that read the schema and ended: their connections wait for
    // the next sessions.
    for (int i = 0; i < 3; ++i) {
        auto s = scott();
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_tables"), (Rows{{"0"}}));
    }
    auto maker = scott();
    exec(*maker, "CREATE TABLE fresh (id NUMBER PRIMARY KEY, name VARCHAR2(10))");
    exec(*maker, "INSERT INTO fresh VALUES (1, 'one')");
    maker->commit();
    {
        auto reader = scott();
        EXPECT_EQ(query(*reader, "SELECT id, name FROM fresh"), (Rows{{"1", "one"}}));
    }
    exec(*maker, "ALTER TABLE fresh ADD (extra NUMBER DEFAULT 5)");
    {
        auto reader = scott();
        EXPECT_EQ(query(*reader, "SELECT id, name, extra FROM fresh"), (Rows{{"1", "one", "5"}}));
    }
    exec(*maker, "DROP TABLE fresh PURGE");
    auto reader = scott();
    EXPECT_EQ(errorOf(*reader, "SELECT * FROM fresh"), 942);
}

TEST_F(TwoProcessTest, DdlOfTheOtherProcessIsSeenAtOnceOnAConnectionThatReadTheSchemaBefore)
{
    for (int i = 0; i < 3; ++i) {
        auto s = vnsim::Session::logon(inst_, "scott", "tiger");
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
    }
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec CREATE TABLE made_there (id NUMBER, note VARCHAR2(10))"), "ok 0");
    EXPECT_EQ(peer.ask("exec INSERT INTO made_there VALUES (7, 'seven')"), "ok 1");
    EXPECT_EQ(peer.ask("commit"), "ok");
    {
        auto here = vnsim::Session::logon(inst_, "scott", "tiger");
        EXPECT_EQ(query(*here, "SELECT id, note FROM made_there"), (Rows{{"7", "seven"}}));
    }
    EXPECT_EQ(peer.ask("exec DROP TABLE made_there PURGE"), "ok 0");
    auto here = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(errorOf(*here, "SELECT * FROM made_there"), 942);
}

// A re-created table's rows are copied back below a size and its copy
// renamed above it: both keep every row, its ROWID and the indexes.
class RebuiltTableTest : public SimTest, public ::testing::WithParamInterface<int> {};

TEST_P(RebuiltTableTest, AlterThatRecreatesTheTableKeepsRowsRowidsAndIndexes)
{
    const int rows = GetParam();
    auto s = scott();
    exec(*s, "CREATE TABLE big (id NUMBER(9) PRIMARY KEY, name VARCHAR2(20))");
    exec(*s, "CREATE INDEX big_name ON big (name)");
    if (rows > 0)
        exec(*s, "INSERT INTO big VALUES (1, 'n1')");
    for (int n = 1; n < rows; n *= 2)
        exec(*s, "INSERT INTO big SELECT id + " + std::to_string(n) + ", 'n' || (id + " + std::to_string(n) +
                     ") FROM big WHERE id + " + std::to_string(n) + " <= " + std::to_string(rows));
    s->commit();
    const Rows before = query(*s, "SELECT ROWID, id, name FROM big WHERE MOD(id, 997) = 1 ORDER BY id");
    exec(*s, "ALTER TABLE big ADD CONSTRAINT big_name_ck CHECK (name LIKE 'n%')");
    EXPECT_EQ(query(*s, "SELECT ROWID, id, name FROM big WHERE MOD(id, 997) = 1 ORDER BY id"), before);
    EXPECT_EQ(query(*s, "SELECT COUNT(*), NVL(SUM(id), 0) FROM big"),
              (Rows{{std::to_string(rows), std::to_string(int64_t(rows) * (rows + 1) / 2)}}));
    EXPECT_EQ(query(*s, "SELECT index_name FROM user_indexes WHERE table_name = 'BIG' ORDER BY index_name"),
              (Rows{{"BIG_NAME"}, {query(*s, "SELECT index_name FROM user_constraints WHERE constraint_type = 'P'")[0][0]}}));
    EXPECT_EQ(errorOf(*s, "INSERT INTO big VALUES (" + std::to_string(rows + 1) + ", 'x')"), 2290);
    if (rows > 0)
        EXPECT_EQ(errorOf(*s, "INSERT INTO big VALUES (1, 'n1')"), 1);
    exec(*s, "ALTER TABLE big ADD (extra NUMBER DEFAULT 3)");
    EXPECT_EQ(query(*s, "SELECT ROWID, id, name FROM big WHERE MOD(id, 997) = 1 ORDER BY id"), before);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM big WHERE extra = 3"), (Rows{{std::to_string(rows)}}));
}

// An empty table, a few rows, and more rows than are copied back.
INSTANTIATE_TEST_SUITE_P(Sizes, RebuiltTableTest, ::testing::Values(0, 5, 20500));

} // namespace
