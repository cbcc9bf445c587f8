// Renaming what hangs on a table, as Oracle documents it: ALTER INDEX ...
// RENAME TO, ALTER TABLE ... RENAME CONSTRAINT and ALTER TABLE ... RENAME
// TO keep a key bound to its index, the index enforcing, the partitions,
// LOBs and keys with their table; DROP TABLE without CASCADE CONSTRAINTS
// refuses a table that another table's foreign key references.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class RenameObjects : public SimTest {};

} // namespace

TEST_F(RenameObjects, AnIndexRenamedKeepsItsColumnsAndItsUniqueness)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(5))");
    exec(*s, "CREATE UNIQUE INDEX t_ix ON t (b, a) NOLOGGING");
    exec(*s, "ALTER INDEX t_ix RENAME TO \"New ix\"");
    EXPECT_EQ(query(*s, "SELECT index_name, uniqueness, logging FROM user_indexes"),
              (Rows{{"New ix", "UNIQUE", "NO"}}));
    EXPECT_EQ(query(*s, "SELECT index_name, column_name, column_position FROM user_ind_columns ORDER BY 3"),
              (Rows{{"New ix", "B", "1"}, {"New ix", "A", "2"}}));
    exec(*s, "INSERT INTO t VALUES (1, 'x')");
    EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (1, 'x')"), 1);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_objects WHERE object_type = 'INDEX' AND object_name = 'T_IX'"),
              (Rows{{"0"}}));
    exec(*s, "DROP INDEX \"New ix\"");
    exec(*s, "INSERT INTO t VALUES (1, 'x')");
}

TEST_F(RenameObjects, AnIndexRenamedInOneSessionIsTheSameIndexInAnother)
{
    auto s = scott();
    auto other = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(5))");
    exec(*s, "CREATE UNIQUE INDEX t_ix ON t (b)");
    exec(*s, "INSERT INTO t VALUES (1, 'x')");
    exec(*s, "INSERT INTO t VALUES (2, 'y')");
    exec(*s, "COMMIT");
    // The other session has used the table and its index before the rename.
    EXPECT_EQ(query(*other, "SELECT a FROM t WHERE b = 'y'"), (Rows{{"2"}}));
    exec(*s, "ALTER INDEX t_ix RENAME TO t_ix2");
    // The rows it held are still found through it, and it still refuses a
    // second 'x', in both sessions.
    EXPECT_EQ(query(*other, "SELECT a FROM t WHERE b = 'y'"), (Rows{{"2"}}));
    EXPECT_EQ(errorOf(*other, "INSERT INTO t VALUES (3, 'x')"), 1);
    EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (3, 'x')"), 1);
    EXPECT_EQ(errorOf(*other, "DROP INDEX t_ix"), 1418);
    // The first session's transaction (its failed INSERT's) holds the table
    // until it ends, which a DROP INDEX needs.
    exec(*s, "ROLLBACK");
    // The other session drops it by its new name: the key it enforced goes.
    exec(*other, "DROP INDEX t_ix2");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_indexes"), (Rows{{"0"}}));
    exec(*s, "INSERT INTO t VALUES (3, 'x')");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM t WHERE b = 'x'"), (Rows{{"2"}}));
}

TEST_F(RenameObjects, IndexRenameRefusals)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b NUMBER)");
    exec(*s, "CREATE INDEX ia ON t (a)");
    exec(*s, "CREATE INDEX ib ON t (b)");
    const struct {
        const char *sql;
        int code;
    } cases[] = {
        {"ALTER INDEX ia RENAME TO ib", 955},
        {"ALTER INDEX ia RENAME TO scott.ic", 14047},
        {"ALTER INDEX nothere RENAME TO ic", 1418},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*s, c.sql), c.code) << c.sql;
    EXPECT_EQ(query(*s, "SELECT index_name FROM user_indexes ORDER BY 1"), (Rows{{"IA"}, {"IB"}}));
}

TEST_F(RenameObjects, AKeyKeepsItsIndexThroughRenamesOfEither)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER CONSTRAINT t_pk PRIMARY KEY, b NUMBER CONSTRAINT t_uk UNIQUE)");
    const std::string keys = "SELECT constraint_name, index_name FROM user_constraints ORDER BY 1";
    // A renamed key keeps its index under the index's own name.
    exec(*s, "ALTER TABLE t RENAME CONSTRAINT t_pk TO t_key");
    EXPECT_EQ(query(*s, keys), (Rows{{"T_KEY", "T_PK"}, {"T_UK", "T_UK"}}));
    // A renamed index stays the key's.
    exec(*s, "ALTER INDEX t_uk RENAME TO t_uk_ix");
    exec(*s, "ALTER INDEX t_pk RENAME TO t_key");
    EXPECT_EQ(query(*s, keys), (Rows{{"T_KEY", "T_KEY"}, {"T_UK", "T_UK_IX"}}));
    exec(*s, "INSERT INTO t VALUES (1, 1)");
    EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (1, 2)"), 1);
    EXPECT_EQ(errorOf(*s, "INSERT INTO t VALUES (2, 1)"), 1);
    // The key made its index, so the index goes with the key.
    exec(*s, "ALTER TABLE t DROP CONSTRAINT t_uk");
    EXPECT_EQ(query(*s, "SELECT index_name FROM user_indexes"), (Rows{{"T_KEY"}}));
    exec(*s, "INSERT INTO t VALUES (2, 1)");
}

TEST_F(RenameObjects, ARenamedTableKeepsPartitionsLobsAndKeys)
{
    auto s = scott();
    exec(*s, "CREATE TABLE p (id NUMBER CONSTRAINT p_pk PRIMARY KEY, parent NUMBER CONSTRAINT p_self REFERENCES "
             "p (id), body CLOB, note VARCHAR2(10)) PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS THAN (10) "
             "COMPRESS, PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    exec(*s, "ALTER TABLE p RENAME TO q");
    exec(*s, "INSERT INTO q (id, body) VALUES (1, 'text')");
    exec(*s, "INSERT INTO q (id, parent) VALUES (20, 1)");
    EXPECT_EQ(query(*s, "SELECT id, DBMS_LOB.SUBSTR(body, 10, 1) FROM q ORDER BY id"),
              (Rows{{"1", "text"}, {"20", "<null>"}}));
    EXPECT_EQ(errorOf(*s, "INSERT INTO q (id, parent) VALUES (21, 99)"), 2291);
    EXPECT_EQ(query(*s, "SELECT table_name, partition_name, compression FROM user_tab_partitions ORDER BY 2"),
              (Rows{{"Q", "P1", "ENABLED"}, {"Q", "P2", "DISABLED"}}));
    EXPECT_EQ(query(*s, "SELECT table_name, column_name FROM user_lobs"), (Rows{{"Q", "BODY"}}));
    EXPECT_EQ(query(*s, "SELECT constraint_name, table_name FROM user_constraints ORDER BY 1"),
              (Rows{{"P_PK", "Q"}, {"P_SELF", "Q"}}));
}

TEST_F(RenameObjects, DropWithoutCascadeRefusesAReferencedTable)
{
    auto s = scott();
    exec(*s, "CREATE TABLE parent (id NUMBER PRIMARY KEY, up NUMBER REFERENCES parent)");
    exec(*s, "CREATE TABLE child (parent_id NUMBER CONSTRAINT child_fk REFERENCES parent)");
    EXPECT_EQ(errorOf(*s, "DROP TABLE parent PURGE"), 2449);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'PARENT'"), (Rows{{"1"}}));
    // Its own key to itself does not hold it back.
    exec(*s, "ALTER TABLE child DROP CONSTRAINT child_fk");
    exec(*s, "DROP TABLE parent PURGE");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'PARENT'"), (Rows{{"0"}}));
}
