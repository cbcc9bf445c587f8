// The SQL statements PL/SQL runs are translated once and run again while
// the catalogue stands; another session's DDL, in this process or another
// one, reaches a statement kept so: a revoked grant is ORA-00942 or
// ORA-01031 at its next run, a repointed synonym reads its new table, a
// table dropped and made again is read as it is now, a replaced function
// answers as it is now, a renamed column is ORA-00904. A client's prepared
// statement, run again, meets the same.
#include "eventually.h"
#include "session_peer.h"

#include <future>

using namespace vnsimtest;

namespace {

class CodeStatementReuseTest : public PeerModeTest {
protected:
    void SetUp() override
    {
        PeerModeTest::SetUp();
        inst_->exec("SYS", "CREATE USER reader IDENTIFIED BY p");
        inst_->exec("SYS", "GRANT CREATE SESSION, CREATE PROCEDURE TO reader");
        inst_->exec("SYS", "GRANT CREATE PUBLIC SYNONYM, DROP PUBLIC SYNONYM TO scott");
        run({"CREATE TABLE flags (k NUMBER)", "CREATE TABLE turns (k NUMBER)", "GRANT SELECT ON flags TO reader",
             "GRANT INSERT ON turns TO reader"});
        reader_ = vnsim::Session::logon(inst_, "reader", "p");
        // Tells the test, whatever the reader's transaction, that a run
        // reached its loop.
        exec(*reader_, "CREATE PROCEDURE note_turn(k NUMBER) IS\n  PRAGMA AUTONOMOUS_TRANSACTION;\nBEGIN\n"
                       "  INSERT INTO scott.turns VALUES (k);\n  COMMIT;\nEND;");
    }
    void TearDown() override
    {
        reader_.reset();
        PeerModeTest::TearDown();
    }
    // The objects every case starts from: ACCT and ACCT2 (ID 1 has 999)
    // readable by READER, PACCT a public synonym for ACCT; and what the
    // case grants besides.
    void freshObjects(const char *grant = nullptr)
    {
        exec(*a_, "BEGIN EXECUTE IMMEDIATE 'DROP TABLE acct2'; EXCEPTION WHEN OTHERS THEN NULL; END;");
        exec(*a_, "BEGIN EXECUTE IMMEDIATE 'REVOKE UPDATE ON acct FROM reader'; EXCEPTION WHEN OTHERS THEN NULL; "
                  "END;");
        run({"CREATE TABLE acct2 (id NUMBER, bal NUMBER)", "INSERT INTO acct2 VALUES (1, 999)",
             "GRANT SELECT ON acct TO reader", "GRANT SELECT ON acct2 TO reader",
             "CREATE OR REPLACE PUBLIC SYNONYM pacct FOR scott.acct",
             "CREATE OR REPLACE FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 2; END;",
             "GRANT EXECUTE ON twice TO reader"});
        if (grant)
            run({grant});
    }

    std::unique_ptr<vnsim::Session> reader_;
};

struct ReuseCase {
    const char *name;
    const char *grant;                    // READER's besides SELECT on ACCT and ACCT2
    const char *statement;                // READER's, leaving its answer in v
    std::vector<const char *> changes;    // what the other session does meanwhile
    const char *answer;                   // the statement's answer after them
};

const ReuseCase kReuseCases[] = {
    {"RevokedSelect", nullptr, "SELECT bal INTO v FROM scott.acct WHERE id = 1", {"REVOKE SELECT ON acct FROM reader"},
     "ORA-00942: table or view does not exist"},
    {"RevokedUpdate", "GRANT UPDATE ON acct TO reader", "UPDATE scott.acct SET bal = bal WHERE id = 1 RETURNING bal INTO v",
     {"REVOKE UPDATE ON acct FROM reader"}, "ORA-01031: insufficient privileges"},
    {"RepointedSynonym", nullptr, "SELECT bal INTO v FROM pacct WHERE id = 1",
     {"CREATE OR REPLACE PUBLIC SYNONYM pacct FOR scott.acct2"}, "999"},
    {"TableMadeAgain", nullptr, "SELECT bal INTO v FROM scott.acct2 WHERE id = 1",
     {"DROP TABLE acct2 PURGE", "CREATE TABLE acct2 (bal NUMBER, id NUMBER)", "INSERT INTO acct2 VALUES (555, 1)",
      "GRANT SELECT ON acct2 TO reader"},
     "555"},
    {"ReplacedFunction", nullptr, "v := scott.twice(1)",
     {"CREATE OR REPLACE FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 3; END;"}, "3"},
    {"RenamedColumn", nullptr, "SELECT bal INTO v FROM scott.acct2 WHERE id = 1",
     {"ALTER TABLE acct2 RENAME COLUMN bal TO amount"}, "ORA-00904: \"BAL\": invalid identifier"},
};

// A block of READER runs the statement round a loop (kept after its first
// run) until the other session has made its changes and raised the case's
// flag, then runs it once more; the other session acts only once the loop
// has run.
TEST_P(CodeStatementReuseTest, AKeptStatementMeetsAnotherSessionsDdl)
{
    auto other = otherSession();
    int k = 0;
    for (const ReuseCase &c : kReuseCases) {
        SCOPED_TRACE(c.name);
        ++k;
        freshObjects(c.grant);
        const std::string kk = std::to_string(k);
        const std::string block = std::string("DECLARE\n  v NUMBER;\n  c NUMBER;\n  n NUMBER := 0;\nBEGIN\n  LOOP\n") +
                                  "    BEGIN\n      " + c.statement + ";\n    EXCEPTION\n      WHEN OTHERS THEN\n" +
                                  "        NULL;\n    END;\n    COMMIT;\n    n := n + 1;\n    IF n = 1 THEN\n" +
                                  "      note_turn(" + kk + ");\n    END IF;\n" +
                                  "    SELECT COUNT(*) INTO c FROM scott.flags WHERE k = " + kk + ";\n" +
                                  "    EXIT WHEN c > 0;\n  END LOOP;\n  " + c.statement + ";\n  COMMIT;\n" +
                                  "  :r := v;\nEXCEPTION\n  WHEN OTHERS THEN\n    ROLLBACK;\n    :r := SQLERRM;\nEND;";
        auto running = std::async(std::launch::async, [&] {
            vnsim::Value r;
            reader_->prepare(block)->execute({&r});
            return r.text;
        });
        ASSERT_TRUE(eventually([&] { return query(*a_, "SELECT COUNT(*) FROM turns WHERE k = " + kk) == Rows{{"1"}}; }));
        for (const char *change : c.changes)
            EXPECT_EQ(other->ask(std::string("exec ") + change).rfind("ok", 0), 0u) << change;
        EXPECT_EQ(other->ask("exec INSERT INTO flags VALUES (" + kk + ")"), "ok 1");
        EXPECT_EQ(other->ask("commit"), "ok");
        EXPECT_EQ(running.get(), c.answer);
    }
}

// A client's statement prepared once and run again after another session
// revoked what it needs, or repointed the synonym it names.
TEST_P(CodeStatementReuseTest, APreparedStatementRunAgainMeetsAnotherSessionsDdl)
{
    auto other = otherSession();
    freshObjects();
    auto read = reader_->prepare("SELECT bal FROM pacct WHERE id = 1");
    const auto answer = [&]() -> std::string {
        try {
            read->execute({});
            std::vector<vnsim::Value> row;
            return read->fetch(row) ? row[0].text : "no row";
        } catch (const vnsim::OraError &e) {
            return e.message;
        }
    };
    EXPECT_EQ(answer(), "100");
    EXPECT_EQ(other->ask("exec CREATE OR REPLACE PUBLIC SYNONYM pacct FOR scott.acct2"), "ok 0");
    EXPECT_EQ(answer(), "999");
    EXPECT_EQ(other->ask("exec REVOKE SELECT ON acct2 FROM reader"), "ok 0");
    EXPECT_EQ(answer(), "ORA-00942: table or view does not exist");
}

INSTANTIATE_TEST_SUITE_P(Modes, CodeStatementReuseTest, ::testing::Values(PeerMode::Process, PeerMode::Thread),
                         peerModeName);

} // namespace
