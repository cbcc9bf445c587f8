// LOB columns: the LOB views with the system's and the written segment
// names and parameters, the LOB storage clauses of CREATE TABLE, ALTER
// TABLE MOVE and MODIFY LOB with their refusals, the LOB segments, and the
// views' columns by release.
#include "sim_fixture.h"

#include <cstdio>

using namespace vnsimtest;

namespace {

// Tests run as scott. The LOBS tablespace, which the STORE AS and MOVE cases need, is created anew
// for each test through a DBA session.
class LobTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        exec(*dba(), "CREATE TABLESPACE lobs DATAFILE '/d/lobs01.dbf' SIZE 10M");
        s_ = scott();
    }
    Rows lobs(const std::string &table)
    {
        // The columns come in a fixed order that matches the expected rows: name, segment,
        // tablespace, chunk, pctversion, retention, cache, logging, in_row. A NULL appears as
        // "<null>".
        return query(*s_, "SELECT column_name, segment_name, tablespace_name, chunk, pctversion, retention, cache, "
                          "logging, in_row FROM user_lobs WHERE table_name = '" + table + "' ORDER BY column_name");
    }
    // The system's name of a LOB segment ("SYS_LOB") or index ("SYS_IL").
    std::string systemName(const char *prefix, const std::string &table, int column)
    {
        // The table's object id is read from user_objects, so the table must already exist under
        // that upper-case name.
        const int id = std::atoi(query(*s_, "SELECT object_id FROM user_objects WHERE object_name = '" + table +
                                                "'")[0][0]
                                     .c_str());
        char out[48];
        // The name is the prefix, then the id zero-padded to ten digits, then C, then the column
        // position padded to five digits, then $$. For example, id 51234 and column 2 give
        // SYS_LOB0000051234C00002$$, which is 25 characters and fits the 48-byte buffer.
        std::snprintf(out, sizeof out, "%s%010dC%05d$$", prefix, id, column);
        return out;
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(LobTest, EveryLobColumnHasASegmentOfTheSystemsName)
{
    exec(*s_, "CREATE TABLE doc (id NUMBER, body CLOB, pic BLOB, note NCLOB, f BFILE, name VARCHAR2(10))");
    // Column positions count from 1 in the CREATE TABLE list, so BODY is 2, PIC is 3 and NOTE is
    // 4.
    const std::string body = systemName("SYS_LOB", "DOC", 2), pic = systemName("SYS_LOB", "DOC", 3),
                      note = systemName("SYS_LOB", "DOC", 4);
    // BFILE lives outside the database: no row.
    EXPECT_EQ(lobs("DOC"), (Rows{{"BODY", body, "USERS", "8192", "10", "<null>", "NO", "YES", "YES"},
                                 {"NOTE", note, "USERS", "8192", "10", "<null>", "NO", "YES", "YES"},
                                 {"PIC", pic, "USERS", "8192", "10", "<null>", "NO", "YES", "YES"}}));
    EXPECT_EQ(query(*s_, "SELECT index_name FROM user_lobs WHERE column_name = 'BODY'"),
              (Rows{{systemName("SYS_IL", "DOC", 2)}}));
    // Each LOB column brings two segments, the LOB data (LOBSEGMENT) and its index (LOBINDEX), and
    // both sit in the table's default tablespace.
    EXPECT_EQ(query(*s_, "SELECT segment_type, tablespace_name FROM user_segments WHERE segment_name IN ('" + body +
                             "', '" + systemName("SYS_IL", "DOC", 2) + "') ORDER BY 1"),
              (Rows{{"LOBINDEX", "USERS"}, {"LOBSEGMENT", "USERS"}}));
    EXPECT_EQ(query(*dba(), "SELECT owner, table_name FROM dba_lobs WHERE segment_name = '" + pic + "'"),
              (Rows{{"SCOTT", "DOC"}}));
    // Dropping with PURGE removes the LOB rows and the LOB segments along with the table.
    exec(*s_, "DROP TABLE doc PURGE");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_lobs"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_segments WHERE segment_type LIKE 'LOB%'"), (Rows{{"0"}}));
}

TEST_F(LobTest, StoreAsClauseIsRecorded)
{
    // BODY is given every named option, while PIC gets only unnamed parameters, so PIC keeps the
    // system segment name and the table's tablespace USERS.
    exec(*s_, "CREATE TABLE doc (id NUMBER, body CLOB, pic BLOB) TABLESPACE users "
              "LOB (body) STORE AS doc_body (TABLESPACE lobs DISABLE STORAGE IN ROW CHUNK 16384 PCTVERSION 20 "
              "CACHE LOGGING STORAGE (INITIAL 128K NEXT 256K) INDEX doc_body_ix) "
              "LOB (pic) STORE AS (RETENTION NOCACHE NOLOGGING CHUNK 100)");
    // PIC's CHUNK 100 is shown as 8192, and RETENTION shows as 900 with PCTVERSION NULL. BODY's
    // DISABLE STORAGE IN ROW shows as in_row NO.
    EXPECT_EQ(lobs("DOC"),
              (Rows{{"BODY", "DOC_BODY", "LOBS", "16384", "20", "<null>", "YES", "YES", "NO"},
                    {"PIC", systemName("SYS_LOB", "DOC", 3), "USERS", "8192", "<null>", "900", "NO", "NO", "YES"}}));
    EXPECT_EQ(query(*s_, "SELECT index_name FROM user_lobs WHERE column_name = 'BODY'"), (Rows{{"DOC_BODY_IX"}}));
    // The STORAGE clause applies to the named LOB segment: INITIAL 128K is 128 * 1024 = 131072
    // bytes, and NEXT 256K is 262144 bytes.
    EXPECT_EQ(query(*s_, "SELECT tablespace_name, initial_extent, next_extent FROM user_segments WHERE "
                         "segment_name = 'DOC_BODY' AND segment_type = 'LOBSEGMENT'"),
              (Rows{{"LOBS", "131072", "262144"}}));
    // Rows are stored and read as before.
    exec(*s_, "INSERT INTO doc VALUES (1, 'text', NULL)");
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(body) FROM doc"), (Rows{{"text"}}));
}

TEST_F(LobTest, AlterTableMovesAndModifiesLobs)
{
    exec(*s_, "CREATE TABLE doc (id NUMBER, body CLOB)");
    exec(*s_, "INSERT INTO doc VALUES (1, 'kept')");
    // MOVE LOB renames the segment and moves it to LOBS, and the row written before the move is
    // kept.
    exec(*s_, "ALTER TABLE doc MOVE LOB (body) STORE AS doc_body (TABLESPACE lobs ENABLE STORAGE IN ROW CHUNK 8192)");
    EXPECT_EQ(lobs("DOC"), (Rows{{"BODY", "DOC_BODY", "LOBS", "8192", "10", "<null>", "NO", "YES", "YES"}}));
    // MODIFY LOB changes parameters in place, and CACHE READS appears as CACHEREADS.
    exec(*s_, "ALTER TABLE doc MODIFY LOB (body) (CACHE READS PCTVERSION 5)");
    EXPECT_EQ(lobs("DOC"), (Rows{{"BODY", "DOC_BODY", "LOBS", "8192", "5", "<null>", "CACHEREADS", "YES", "YES"}}));
    exec(*s_, "ALTER TABLE doc MOVE TABLESPACE users");
    EXPECT_EQ(query(*s_, "SELECT tablespace_name FROM user_lobs"), (Rows{{"LOBS"}})) << "the LOB stays";
    EXPECT_EQ(query(*s_, "SELECT TO_CHAR(body) FROM doc"), (Rows{{"kept"}}));
}

TEST_F(LobTest, RefusedLobClauses)
{
    exec(*s_, "CREATE TABLE doc (id NUMBER, body CLOB, pic BLOB)");
    exec(*s_, "CREATE TABLE pt (id NUMBER, body CLOB) PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS THAN "
              "(MAXVALUE))");
    // ModifyCannotChangeInRow also checks that the refused statement left in_row at YES.
    // TwoColumnsShareParameters is expected to succeed and checks that one STORE AS gave both
    // columns NOLOGGING.
    const StatementCase cases[] = {
        {"UnknownColumn", {}, "CREATE TABLE t1 (a CLOB) LOB (b) STORE AS (CHUNK 8192)", 904, nullptr, {}},
        {"NotALob", {}, "CREATE TABLE t1 (a CLOB, n NUMBER) LOB (n) STORE AS (CHUNK 8192)", 22859, nullptr, {}},
        {"OneNameForTwoColumns", {}, "CREATE TABLE t1 (a CLOB, b BLOB) LOB (a, b) STORE AS seg", 22855, nullptr, {}},
        {"ChunkTooLarge", {}, "CREATE TABLE t1 (a CLOB) LOB (a) STORE AS (CHUNK 65536)", 22851, nullptr, {}},
        {"ModifyCannotMove", {}, "ALTER TABLE doc MODIFY LOB (body) (TABLESPACE lobs)", 22853, nullptr, {}},
        {"ModifyCannotChangeChunk", {}, "ALTER TABLE doc MODIFY LOB (body) (CHUNK 16384)", 22853, nullptr, {}},
        {"ModifyCannotChangeInRow", {}, "ALTER TABLE doc MODIFY LOB (body) (DISABLE STORAGE IN ROW)", 22853,
         "SELECT in_row FROM user_lobs WHERE column_name = 'BODY' AND table_name = 'DOC'", {{"YES"}}},
        {"PartitionedTableMovesByPartition", {}, "ALTER TABLE pt MOVE TABLESPACE lobs", 14511, nullptr, {}},
        {"TwoColumnsShareParameters", {}, "ALTER TABLE doc MOVE LOB (body, pic) STORE AS (NOCACHE NOLOGGING)", 0,
         "SELECT column_name, logging FROM user_lobs WHERE table_name = 'DOC' ORDER BY 1",
         {{"BODY", "NO"}, {"PIC", "NO"}}},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkStatementCase(*s_, c);
    }
}

// The views' columns follow the release; LOB storage is unknown before 8.0.
class LobReleaseTest : public ReleaseTest {};

TEST_P(LobReleaseTest, ViewColumnsByRelease)
{
    auto s = scott();
    const std::string release = GetParam();
    // Releases starting with "7." have no LOB clause and no USER_LOBS view, so only the refusals
    // are checked.
    if (release.rfind("7.", 0) == 0) {
        EXPECT_NE(errorOf(*s, "CREATE TABLE t (a NUMBER) LOB (a) STORE AS (CHUNK 8192)"), 0);
        EXPECT_EQ(errorOf(*s, "SELECT * FROM user_lobs"), 942);
        return;
    }
    exec(*s, "CREATE TABLE t (a CLOB) LOB (a) STORE AS t_a (CHUNK 8192 NOCACHE)");
    const bool nine = release >= "9", ten = release.rfind("1", 0) == 0;
    // RETENTION and FREEPOOLS exist from release 9 on, and TABLESPACE_NAME only from release 10;
    // earlier releases refuse the missing column with 904.
    EXPECT_EQ(errorOf(*s, "SELECT retention, freepools FROM user_lobs"), nine || ten ? 0 : 904);
    EXPECT_EQ(errorOf(*s, "SELECT tablespace_name FROM user_lobs"), ten ? 0 : 904);
    // Every release from 8 on shows the named segment along with the CHUNK and NOCACHE values the
    // statement gave.
    EXPECT_EQ(query(*s, "SELECT segment_name, chunk, cache, logging, in_row FROM all_lobs WHERE owner = 'SCOTT'"),
              (Rows{{"T_A", "8192", "NO", "YES", "YES"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, LobReleaseTest, ::testing::Values("7.3.4", "8.1.7", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         [](const auto &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '.')
                                     c = '_';
                             return "R" + n;
                         });

} // namespace
