// Partition clauses on a table, index or materialized view without
// partitions answer ORA-14501, whatever the clause, and change nothing.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class NotPartitionedTest : public SimTest {};

TEST_F(NotPartitionedTest, EveryPartitionClauseAnswers14501)
{
    inst_->exec("SYS", "GRANT CREATE MATERIALIZED VIEW TO scott");
    auto s = scott();
    for (const char *sql : {"CREATE TABLE t (id NUMBER PRIMARY KEY, v NUMBER)", "CREATE INDEX ti ON t (v)",
                            "CREATE TABLE t2 (id NUMBER PRIMARY KEY, v NUMBER)", "INSERT INTO t VALUES (1, 1)",
                            "COMMIT", "CREATE MATERIALIZED VIEW mv AS SELECT * FROM t"})
        exec(*s, sql);
    const char *statements[] = {
        "ALTER TABLE t ADD PARTITION p2 VALUES LESS THAN (10)",
        "ALTER TABLE t DROP PARTITION p1",
        "ALTER TABLE t TRUNCATE PARTITION p1",
        "ALTER TABLE t SPLIT PARTITION p1 AT (5) INTO (PARTITION a, PARTITION b)",
        "ALTER TABLE t MERGE PARTITIONS a, b INTO PARTITION c",
        "ALTER TABLE t MOVE PARTITION p1 TABLESPACE users",
        "ALTER TABLE t EXCHANGE PARTITION p1 WITH TABLE t2",
        "ALTER TABLE t RENAME PARTITION p1 TO p2",
        "ALTER TABLE t MODIFY PARTITION p1 LOGGING",
        "ALTER TABLE t COALESCE PARTITION",
        "ALTER TABLE t MODIFY DEFAULT ATTRIBUTES TABLESPACE users",
        "ALTER INDEX ti REBUILD PARTITION p1",
        "ALTER INDEX ti DROP PARTITION p1",
        "ALTER INDEX ti RENAME PARTITION p1 TO p2",
        "ALTER INDEX ti MODIFY PARTITION p1 LOGGING",
        "ALTER INDEX ti SPLIT PARTITION p1 AT (5) INTO (PARTITION a, PARTITION b)",
        "ALTER INDEX ti MODIFY DEFAULT ATTRIBUTES TABLESPACE users",
        "ALTER MATERIALIZED VIEW mv MOVE PARTITION p1 TABLESPACE users",
        "ALTER MATERIALIZED VIEW mv RENAME PARTITION p1 TO p2",
        "ANALYZE TABLE t PARTITION (p1) COMPUTE STATISTICS",
        "SELECT * FROM t PARTITION (p1)",
    };
    for (const char *sql : statements) {
        SCOPED_TRACE(sql);
        std::string message;
        EXPECT_EQ(errorOf(*s, sql, &message), 14501) << message;
    }
    // Still one row each; a missing object is ORA-00942 / 12003 first.
    EXPECT_EQ(query(*s, "SELECT (SELECT COUNT(*) FROM t), (SELECT COUNT(*) FROM mv) FROM dual"), (Rows{{"1", "1"}}));
    EXPECT_EQ(errorOf(*s, "ALTER TABLE no_such MODIFY DEFAULT ATTRIBUTES TABLESPACE users"), 942);
    EXPECT_EQ(errorOf(*s, "ALTER MATERIALIZED VIEW no_such MOVE PARTITION p1"), 12003);
}

} // namespace
