// An UPDATE's records keep of each row only the columns it changed. Another
// process still reads every row whole as committed: the columns the update
// left alone, those a trigger changed in the same statement, and those the
// same transaction changed, deleted or took a key from afterwards; rollback,
// recovery after a killed process and a serializable snapshot put back or
// keep the rows whole too.
#include "peer_process.h"
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct PartCase {
    const char *name;
    int rows;
    const char *setup;  // run before the rows go in
    const char *update; // the update of every row, through whatever setup made
};

// A few rows go into the records as the statement ends; past a few
// thousand the parts are taken as the rows change. A trigger's change of
// the row and an update through a view whose names are not its table's go
// past what the statement names.
const PartCase kPartCases[] = {
    {"few", 12, "", "UPDATE pt SET v = v + 1"},
    {"past the spill", 5000, "", "UPDATE pt SET v = v + 1"},
    {"a trigger sets another column", 5000,
     "CREATE TRIGGER pt_b BEFORE UPDATE ON pt FOR EACH ROW BEGIN :NEW.s := 'trigger ' || :OLD.id; END;",
     "UPDATE pt SET v = v + 1"},
    {"through a view naming columns otherwise", 5000, "CREATE VIEW ptv AS SELECT id, k AS v, v AS k, s FROM pt",
     "UPDATE ptv SET v = v + 1000000"},
};

TEST_F(TwoProcessTest, UpdatedRowsReadWholeAsCommittedWhateverTheTransactionDidNext)
{
    for (const PartCase &c : kPartCases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(c.rows);
        exec(*a_, "CREATE TABLE pt (id NUMBER PRIMARY KEY, v NUMBER, k NUMBER UNIQUE, s VARCHAR2(30), c CLOB)");
        if (*c.setup)
            exec(*a_, c.setup);
        exec(*a_, "INSERT INTO pt SELECT LEVEL, LEVEL, LEVEL, 's' || LEVEL, TO_CLOB('clob ' || LEVEL) FROM dual "
                  "CONNECT BY LEVEL <= " +
                      n);
        a_->commit();
        const std::string firstRows = "SELECT id, v, k, s, DBMS_LOB.SUBSTR(c, 20, 1) FROM pt WHERE id <= 8 ORDER BY id";
        const std::string sums = "SELECT COUNT(*), SUM(v), SUM(k), SUM(LENGTH(s)) FROM pt";
        const Rows committedRows = query(*a_, firstRows);
        const Rows committedSums = query(*a_, sums);
        ASSERT_EQ(committedRows.size(), 8u);
        auto serial = serializableSession();
        EXPECT_EQ(query(*serial, sums), committedSums);
        for (const char *end : {"rollback", "kill", "commit"}) {
            SCOPED_TRACE(end);
            auto peer = std::make_unique<Peer>(dir_, alias_);
            EXPECT_EQ(peer->ask(std::string("exec ") + c.update), "ok " + n);
            // The same rows again: another column, a key, the same column,
            // and a row gone.
            EXPECT_EQ(peer->ask("exec UPDATE pt SET s = 'later' WHERE id <= 3"), "ok 3");
            EXPECT_EQ(peer->ask("exec UPDATE pt SET k = -k WHERE id = 5"), "ok 1");
            EXPECT_EQ(peer->ask("exec UPDATE pt SET v = v + 1 WHERE id = 7"), "ok 1");
            EXPECT_EQ(peer->ask("exec DELETE FROM pt WHERE id = 6"), "ok 1");
            EXPECT_EQ(peer->ask("exec UPDATE pt SET c = TO_CLOB('changed') WHERE id = 8"), "ok 1");
            const std::string theirRows = peer->ask("query " + firstRows);
            const std::string theirSums = peer->ask("query " + sums);
            EXPECT_EQ(query(*a_, firstRows), committedRows);
            EXPECT_EQ(query(*a_, sums), committedSums);
            EXPECT_EQ(query(*a_, "SELECT id, s FROM pt WHERE k = 5"), (Rows{{"5", "s5"}}));
            // The key the transaction took away from row 5 stays its own until
            // it ends; one it left alone is free.
            inst_->setLockWait(50);
            EXPECT_EQ(errorOf(*a_, "INSERT INTO pt (id, v, k) VALUES (" + std::to_string(c.rows + 1) + ", 0, 5)"),
                      4021);
            EXPECT_EQ(errorOf(*a_, "SELECT id FROM pt WHERE id = 4 FOR UPDATE NOWAIT"), 54);
            a_->rollback();
            const std::string end_(end);
            if (end_ == "rollback") {
                EXPECT_EQ(peer->ask("rollback"), "ok");
            } else if (end_ == "kill") {
                reopenAfterKilling(peer, serial);
                serial = serializableSession();
                EXPECT_EQ(query(*serial, sums), committedSums);
            } else {
                EXPECT_EQ(peer->ask("commit"), "ok");
                EXPECT_EQ(query(*serial, firstRows), committedRows) << "the snapshot keeps the rows whole";
                EXPECT_EQ(query(*serial, sums), committedSums);
                std::string ours;
                for (const auto &r : query(*a_, firstRows)) {
                    for (size_t i = 0; i < r.size(); ++i)
                        ours += (i ? "," : "") + r[i];
                    ours += ";";
                }
                EXPECT_EQ(ours, theirRows);
                EXPECT_NE(query(*a_, sums), committedSums);
                break;
            }
            EXPECT_EQ(query(*a_, firstRows), committedRows);
            EXPECT_EQ(query(*a_, sums), committedSums);
            EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), Rows{{"0"}});
        }
        serial->commit();
        for (const char *drop : {"DROP VIEW ptv", "DROP TABLE pt"})
            errorOf(*a_, drop);
    }
}

} // namespace
