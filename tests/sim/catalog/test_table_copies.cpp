// Copies and moves of whole tables: CREATE TABLE ... AS SELECT from tables
// with LOB columns (also into global temporary tables), ALTER TABLE MOVE
// with compression and tablespace, RANGE-LIST tables with DEFAULT
// subpartitions, and the refusal of grant options to roles.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class TableCopyTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE doc (id NUMBER PRIMARY KEY, body CLOB, pic BLOB, note VARCHAR2(20))");
        exec(*s_, "INSERT INTO doc VALUES (1, 'first body', HEXTORAW('0A0B0C'), 'a')");
        exec(*s_, "INSERT INTO doc VALUES (2, NULL, NULL, 'b')");
        // A CLOB of more than SQL's 4000 bytes needs a CLOB to pad.
        exec(*s_, "INSERT INTO doc VALUES (3, RPAD(TO_CLOB('x'), 5000, 'y'), HEXTORAW('FF'), NULL)");
        exec(*s_, "COMMIT");
    }
    Rows contents(const std::string &table)
    {
        return query(*s_, "SELECT id, DBMS_LOB.GETLENGTH(body), DBMS_LOB.SUBSTR(body, 10, 1), DBMS_LOB.GETLENGTH(pic), note "
                          "FROM " + table + " ORDER BY id");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(TableCopyTest, CopyOfATableWithLobsKeepsTypesAndValues)
{
    const Rows before = contents("doc");
    ASSERT_EQ(before.size(), 3u);
    exec(*s_, "CREATE TABLE doc_copy AS SELECT * FROM doc");
    EXPECT_EQ(contents("doc_copy"), before);
    EXPECT_EQ(query(*s_, "SELECT column_name, data_type FROM user_tab_columns WHERE table_name = 'DOC_COPY' "
                         "ORDER BY column_id"),
              (Rows{{"ID", "NUMBER"}, {"BODY", "CLOB"}, {"PIC", "BLOB"}, {"NOTE", "VARCHAR2"}}));
    // The copy's LOBs are its own: segments of its own name, and changing
    // them leaves the source as it was.
    EXPECT_EQ(query(*s_, "SELECT column_name FROM user_lobs WHERE table_name = 'DOC_COPY' ORDER BY 1"),
              (Rows{{"BODY"}, {"PIC"}}));
    exec(*s_, "UPDATE doc_copy SET body = 'changed' WHERE id = 1");
    EXPECT_EQ(contents("doc"), before);
    // Rows go back the other way too, as the re-creation of a table does.
    exec(*s_, "DELETE FROM doc");
    exec(*s_, "INSERT INTO doc (id, body, pic, note) SELECT id, body, pic, note FROM doc_copy WHERE id > 1");
    EXPECT_EQ(contents("doc"), (Rows{before[1], before[2]}));
}

TEST_F(TableCopyTest, CopyOfSelectedLobColumnsUnderNewNames)
{
    exec(*s_, "CREATE TABLE doc_part (k, text) AS SELECT id, body FROM doc WHERE id <> 2");
    EXPECT_EQ(query(*s_, "SELECT k, DBMS_LOB.GETLENGTH(text) FROM doc_part ORDER BY k"),
              (Rows{{"1", "10"}, {"3", "5000"}}));
    EXPECT_EQ(query(*s_, "SELECT data_type FROM user_tab_columns WHERE table_name = 'DOC_PART' AND "
                         "column_name = 'TEXT'"),
              (Rows{{"CLOB"}}));
}

TEST_F(TableCopyTest, TemporaryCopyOfATableWithLobs)
{
    // ON COMMIT PRESERVE ROWS keeps the copied rows for the session;
    // DELETE ROWS loses them at the commit that ends the CREATE.
    exec(*s_, "CREATE GLOBAL TEMPORARY TABLE doc_keep ON COMMIT PRESERVE ROWS AS SELECT * FROM doc");
    EXPECT_EQ(contents("doc_keep"), contents("doc"));
    exec(*s_, "CREATE GLOBAL TEMPORARY TABLE doc_tx ON COMMIT DELETE ROWS AS SELECT * FROM doc");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM doc_tx"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s_, "SELECT table_name, temporary, duration FROM user_tables WHERE table_name LIKE 'DOC\\_%' "
                         "ESCAPE '\\' ORDER BY 1"),
              (Rows{{"DOC_KEEP", "Y", "SYS$SESSION"}, {"DOC_TX", "Y", "SYS$TRANSACTION"}}));
    EXPECT_EQ(query(*s_, "SELECT data_type FROM user_tab_columns WHERE table_name = 'DOC_TX' ORDER BY column_id"),
              (Rows{{"NUMBER"}, {"CLOB"}, {"BLOB"}, {"VARCHAR2"}}));
    // Another session sees none of the first one's rows.
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM doc_keep"), (Rows{{"0"}}));
}

TEST_F(TableCopyTest, MoveChangesCompressionAndTablespaceAndKeepsRows)
{
    exec(*dba(), "CREATE TABLESPACE tbs2 DATAFILE '/d/tbs201.dbf' SIZE 10M");
    exec(*dba(), "ALTER USER scott QUOTA UNLIMITED ON tbs2");
    const Rows before = contents("doc");
    auto state = [&] {
        return query(*s_, "SELECT tablespace_name, compression FROM user_tables WHERE table_name = 'DOC'");
    };
    EXPECT_EQ(state(), (Rows{{"USERS", "DISABLED"}}));
    exec(*s_, "ALTER TABLE doc MOVE COMPRESS");
    EXPECT_EQ(state(), (Rows{{"USERS", "ENABLED"}}));
    exec(*s_, "ALTER TABLE doc MOVE NOCOMPRESS TABLESPACE tbs2");
    EXPECT_EQ(state(), (Rows{{"TBS2", "DISABLED"}}));
    exec(*s_, "ALTER TABLE doc MOVE TABLESPACE users COMPRESS");
    EXPECT_EQ(state(), (Rows{{"USERS", "ENABLED"}}));
    EXPECT_EQ(contents("doc"), before);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE doc MOVE TABLESPACE nowhere"), 959);
}

TEST_F(TableCopyTest, RangeListWithDefaultSubpartitions)
{
    exec(*s_, "CREATE TABLE sales (id NUMBER, sold DATE, region VARCHAR2(10)) "
              "PARTITION BY RANGE (sold) SUBPARTITION BY LIST (region) ("
              "PARTITION p2006 VALUES LESS THAN (TO_DATE('2007-01-01', 'YYYY-MM-DD')) ("
              "SUBPARTITION p2006_east VALUES ('EAST'), SUBPARTITION p2006_rest VALUES (DEFAULT)), "
              "PARTITION pmax VALUES LESS THAN (MAXVALUE) ("
              "SUBPARTITION pmax_west VALUES ('WEST', 'NORTH'), SUBPARTITION pmax_rest VALUES (DEFAULT)))");
    EXPECT_EQ(query(*s_, "SELECT partitioning_type, subpartitioning_type FROM user_part_tables "
                         "WHERE table_name = 'SALES'"),
              (Rows{{"RANGE", "LIST"}}));
    EXPECT_EQ(query(*s_, "SELECT partition_name, subpartition_name, high_value FROM user_tab_subpartitions "
                         "WHERE table_name = 'SALES' ORDER BY partition_name, subpartition_position"),
              (Rows{{"P2006", "P2006_EAST", "'EAST'"},
                    {"P2006", "P2006_REST", "DEFAULT"},
                    {"PMAX", "PMAX_WEST", "'WEST', 'NORTH'"},
                    {"PMAX", "PMAX_REST", "DEFAULT"}}));
    exec(*s_, "INSERT INTO sales VALUES (1, TO_DATE('2006-05-01', 'YYYY-MM-DD'), 'EAST')");
    exec(*s_, "INSERT INTO sales VALUES (2, TO_DATE('2006-05-01', 'YYYY-MM-DD'), 'SOUTH')");
    exec(*s_, "INSERT INTO sales VALUES (3, TO_DATE('2008-05-01', 'YYYY-MM-DD'), NULL)");
    EXPECT_EQ(query(*s_, "SELECT id FROM sales SUBPARTITION (p2006_rest)"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s_, "SELECT id FROM sales SUBPARTITION (pmax_rest)"), (Rows{{"3"}}));
    // A template gives every partition the same subpartitions, DEFAULT too.
    exec(*s_, "CREATE TABLE orders (id NUMBER, placed DATE, region VARCHAR2(10)) "
              "PARTITION BY RANGE (placed) SUBPARTITION BY LIST (region) SUBPARTITION TEMPLATE ("
              "SUBPARTITION east VALUES ('EAST'), SUBPARTITION other VALUES (DEFAULT)) ("
              "PARTITION p1 VALUES LESS THAN (TO_DATE('2007-01-01', 'YYYY-MM-DD')), "
              "PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    EXPECT_EQ(query(*s_, "SELECT subpartition_name, high_value FROM user_tab_subpartitions "
                         "WHERE table_name = 'ORDERS' ORDER BY partition_name, subpartition_position"),
              (Rows{{"P1_EAST", "'EAST'"}, {"P1_OTHER", "DEFAULT"}, {"P2_EAST", "'EAST'"}, {"P2_OTHER", "DEFAULT"}}));
    // DEFAULT stands alone and only once per partition.
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE bad1 (a DATE, r VARCHAR2(5)) PARTITION BY RANGE (a) "
                           "SUBPARTITION BY LIST (r) (PARTITION p VALUES LESS THAN (MAXVALUE) ("
                           "SUBPARTITION s1 VALUES (DEFAULT), SUBPARTITION s2 VALUES (DEFAULT)))"),
              14312);
}

TEST_F(TableCopyTest, GrantOptionIsRefusedForRoles)
{
    exec(*dba(), "CREATE ROLE doc_readers");
    std::string message;
    EXPECT_EQ(errorOf(*s_, "GRANT SELECT ON doc TO doc_readers WITH GRANT OPTION", &message), 1926);
    EXPECT_NE(message.find("ORA-01926"), std::string::npos) << message;
    EXPECT_EQ(query(*dba(), "SELECT COUNT(*) FROM dba_tab_privs WHERE grantee = 'DOC_READERS'"), (Rows{{"0"}}));
    exec(*s_, "GRANT SELECT ON doc TO doc_readers");
    exec(*s_, "GRANT SELECT ON doc TO system WITH GRANT OPTION");
    EXPECT_EQ(query(*dba(), "SELECT grantee, grantable FROM dba_tab_privs WHERE table_name = 'DOC' ORDER BY 1"),
              (Rows{{"DOC_READERS", "NO"}, {"SYSTEM", "YES"}}));
}

} // namespace
