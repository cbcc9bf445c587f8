// Dictionary rows the administration windows read: the columns a check
// constraint reads in DBA_CONS_COLUMNS, national character lengths in
// AL16UTF16 bytes, V$SQLTEXT in the order its readers sort it, and the
// table owner of an index made in another schema.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

TEST_F(SimTest, ConsColumnsListTheColumnsAChecksReads)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (lo NUMBER, hi NUMBER CONSTRAINT hi_pos CHECK (hi > 0), \"Mixed\" NUMBER, note "
             "VARCHAR2(5) NOT NULL, CONSTRAINT lo_hi CHECK (lo <= hi AND \"Mixed\" IS NULL AND upper(note) = note))");
    EXPECT_EQ(query(*s, "SELECT constraint_name, column_name, NVL(TO_CHAR(position), '-') FROM user_cons_columns "
                        "WHERE table_name = 'T' AND constraint_name IN ('HI_POS', 'LO_HI') ORDER BY 1, 2"),
              (Rows{{"HI_POS", "HI", "-"}, {"LO_HI", "HI", "-"}, {"LO_HI", "LO", "-"}, {"LO_HI", "Mixed", "-"},
                    {"LO_HI", "NOTE", "-"}}));
    // The NOT NULL check keeps its one column.
    EXPECT_EQ(query(*s, "SELECT c.column_name FROM user_cons_columns c, user_constraints k WHERE k.table_name = 'T' "
                        "AND k.constraint_name = c.constraint_name AND k.generated = 'GENERATED NAME'"),
              (Rows{{"NOTE"}}));
}

TEST_F(SimTest, NationalCharacterColumnsCountTwoBytesACharacter)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NCHAR(12), b NVARCHAR2(100), c CHAR(12), d VARCHAR2(10 CHAR), e NCHAR)");
    EXPECT_EQ(query(*s, "SELECT column_name, data_type, data_length, char_length, char_used FROM user_tab_columns "
                        "WHERE table_name = 'T' ORDER BY column_id"),
              (Rows{{"A", "NCHAR", "24", "12", "C"},
                    {"B", "NVARCHAR2", "200", "100", "C"},
                    {"C", "CHAR", "12", "12", "B"},
                    {"D", "VARCHAR2", "40", "10", "C"},
                    {"E", "NCHAR", "2", "1", "C"}}));
    // The byte limits hold: NCHAR up to 1000 characters, NVARCHAR2 up to 2000.
    EXPECT_EQ(errorOf(*s, "CREATE TABLE u (a NCHAR(1000), b NVARCHAR2(2000))"), 0);
    EXPECT_EQ(errorOf(*s, "CREATE TABLE v (a NCHAR(1001))"), 910);
    EXPECT_EQ(errorOf(*s, "CREATE TABLE w (b NVARCHAR2(2001))"), 910);
    // A value is as long as its characters, whatever their bytes.
    EXPECT_EQ(exec(*s, "INSERT INTO t (a) VALUES ('あいうえおかきくけこさし')"), 1u);
    EXPECT_EQ(errorOf(*s, "INSERT INTO t (a) VALUES ('あいうえおかきくけこさしす')"), 12899);
}

// A segment's header block lies in its first extent: its first block in a
// tablespace of manual segment space, after the two bitmap blocks in one
// that manages it itself.
TEST_F(SimTest, SegmentHeadersLieInTheirFirstExtents)
{
    auto d = dba();
    exec(*d, "CREATE TABLE scott.auto_space (n NUMBER PRIMARY KEY) TABLESPACE users");
    exec(*d, "CREATE TABLE scott.manual_space (n NUMBER) TABLESPACE system");
    const std::string firstExtent = "FROM dba_segments s, dba_extents e WHERE e.owner = s.owner AND e.segment_name = "
                                    "s.segment_name AND e.segment_type = s.segment_type AND NVL(e.partition_name, "
                                    "'-') = NVL(s.partition_name, '-') AND e.extent_id = 0";
    EXPECT_EQ(query(*d, "SELECT COUNT(*) " + firstExtent + " AND NOT (s.header_file = e.file_id AND s.header_block "
                        "BETWEEN e.block_id AND e.block_id + e.blocks - 1)"),
              Rows{{"0"}});
    EXPECT_EQ(query(*d, "SELECT s.segment_name, s.header_block - e.block_id " + firstExtent +
                        " AND s.owner = 'SCOTT' AND s.segment_type = 'TABLE' ORDER BY 1"),
              (Rows{{"AUTO_SPACE", "2"}, {"MANUAL_SPACE", "0"}}));
    // Every segment has one, rollback segments among them.
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM dba_segments WHERE header_block IS NULL"), Rows{{"0"}});
}

class SqlTextReleaseTest : public SimTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string profile() const override { return GetParam(); }
};

// The statement page reads a statement's pieces sorted by the view's own
// columns, a column aliased by its own name.
TEST_P(SqlTextReleaseTest, SortsByItsOwnColumns)
{
    auto s = scott();
    // A busy instance: more pieces than SQLite takes terms in one compound
    // SELECT.
    for (int i = 0; i < 300; ++i)
        query(*s, "SELECT " + std::to_string(i) + " AS n, 'a statement that the shared pool keeps in two pieces' "
                                                 "AS t FROM dual");
    const std::string text = "SELECT 'a fairly long statement text that takes more than one piece of sixty four' "
                             "FROM dual";
    query(*s, text);
    auto d = dba();
    const Rows hash = query(*d, "SELECT hash_value FROM v$sql WHERE sql_text = :t", {txt(text)});
    ASSERT_EQ(hash.size(), 1u);
    for (const vnsim::Value &bind : {num(hash[0][0]), txt(hash[0][0])}) {
        const Rows pieces =
            query(*d, "SELECT SQL_TEXT SQL_TEXT FROM V$SQLTEXT WHERE HASH_VALUE = :HASH_VALUE ORDER BY ADDRESS, "
                      "HASH_VALUE, COMMAND_TYPE, PIECE",
                  {bind});
        std::string joined;
        for (const auto &p : pieces)
            joined += p[0];
        EXPECT_GT(pieces.size(), 1u);
        EXPECT_EQ(joined, text);
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, SqlTextReleaseTest, ::testing::Values("7.3.4", "8.0.6", "8.1.7", "9.2.0.1", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

TEST_F(SimTest, AnIndexInAnotherSchemaNamesTheTablesOwner)
{
    inst_->exec("SYS", "CREATE USER hr IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO hr");
    inst_->exec("SYS", "GRANT CREATE ANY INDEX TO scott");
    auto hr = vnsim::Session::logon(inst_, "hr", "p");
    exec(*hr, "CREATE TABLE t (a NUMBER, b NUMBER)");
    exec(*hr, "INSERT INTO t VALUES (1, 2)");
    exec(*hr, "COMMIT");
    auto s = scott();
    exec(*s, "CREATE INDEX scott.x ON hr.t (b, a)");
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT owner, table_owner, table_name FROM dba_indexes WHERE index_name = 'X'"),
              (Rows{{"SCOTT", "HR", "T"}}));
    EXPECT_EQ(query(*d, "SELECT index_owner, table_owner, table_name, column_name, column_position FROM "
                        "dba_ind_columns WHERE index_name = 'X' ORDER BY column_position"),
              (Rows{{"SCOTT", "HR", "T", "B", "1"}, {"SCOTT", "HR", "T", "A", "2"}}));
    // The table's own indexes list it, statistics reach it through the
    // table, and the table's drop takes it.
    EXPECT_EQ(query(*hr, "SELECT index_name FROM all_indexes WHERE table_owner = 'HR' AND table_name = 'T'"),
              (Rows{{"X"}}));
    exec(*d, "ANALYZE TABLE hr.t COMPUTE STATISTICS");
    EXPECT_EQ(query(*d, "SELECT num_rows, distinct_keys FROM dba_indexes WHERE index_name = 'X'"),
              (Rows{{"1", "1"}}));
    exec(*hr, "DROP TABLE t PURGE");
    EXPECT_EQ(query(*d, "SELECT count(*) FROM dba_objects WHERE object_name = 'X'"), (Rows{{"0"}}));
    // Into the recycle bin, the table leaves another schema's index behind.
    exec(*hr, "CREATE TABLE t (a NUMBER)");
    exec(*s, "CREATE INDEX scott.x ON hr.t (a)");
    exec(*hr, "DROP TABLE t");
    EXPECT_EQ(query(*d, "SELECT count(*) FROM dba_objects WHERE object_name = 'X'"), (Rows{{"0"}}));
    exec(*hr, "FLASHBACK TABLE t TO BEFORE DROP");
    EXPECT_EQ(exec(*hr, "INSERT INTO t VALUES (1)"), 1u);
}

} // namespace
