// exp and imp as the export and import windows run them: parameter files,
// a schema carried into another user, warnings and failures with the tools'
// messages and exit codes.

#include "exp_toolfixture.h"

#include <algorithm>

namespace
{

class ExpImpTest : public exptest::ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        makeUser("SCOTT", "tiger");
        makeUser("BLAKE", "blakepw");
        makeUser("CLERK", "clerkpw");
        sql("SCOTT", "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, "
                     "dname VARCHAR2(14) NOT NULL, loc VARCHAR2(13) DEFAULT 'HQ')");
        sql("SCOTT",
            "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(20), hired DATE, "
            "sal NUMBER(7,2) CHECK (sal > 0), deptno NUMBER(2) REFERENCES dept, raw_id RAW(4), "
            "CONSTRAINT uq_name UNIQUE (ename))");
        sql("SCOTT", "CREATE TABLE \"Mixed\" (\"Id\" NUMBER, note VARCHAR2(10))");
        sql("SCOTT", "INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NEW YORK')");
        sql("SCOTT", "INSERT INTO dept (deptno, dname) VALUES (20, 'RESEARCH')");
        // a tab, a line feed, a backslash and a quote travel inside values
        sql("SCOTT", "INSERT INTO emp VALUES (7369, 'SM' || CHR(9) || 'I' || CHR(10) || 'T\\H''S', "
                     "TO_DATE('1980-12-17 13:45:10', 'YYYY-MM-DD HH24:MI:SS'), 800.5, 10, "
                     "HEXTORAW('0AFF'))");
        sql("SCOTT", "INSERT INTO emp VALUES (7499, NULL, NULL, 1600, NULL, NULL)");
        sql("SCOTT", "INSERT INTO \"Mixed\" VALUES (1, 'one')");
        sql("SCOTT", "CREATE TABLE kinds (id NUMBER, c CLOB, b BLOB, ts TIMESTAMP(3), tz TIMESTAMP "
                     "WITH TIME ZONE, "
                     "nv NVARCHAR2(10), bd BINARY_DOUBLE)");
        sql("SCOTT",
            "INSERT INTO kinds VALUES (1, 'clob text', HEXTORAW('00FF10'), "
            "TIMESTAMP '2020-01-02 03:04:05.678', "
            "TO_TIMESTAMP_TZ('2020-01-02 03:04:05.5 +09:00', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), "
            "N'nv', 2.5)");
        sql("SCOTT", "CREATE INDEX emp_hired ON emp (hired DESC, sal)");
        sql("SCOTT", "CREATE SEQUENCE emp_seq START WITH 500 INCREMENT BY 5");
        sql("SCOTT", "CREATE VIEW rich AS SELECT ename FROM emp WHERE sal > 1000");
        sql("SCOTT", "CREATE PROCEDURE raise_all AS BEGIN UPDATE emp SET sal = sal * 2; END;");
        sql("SCOTT", "GRANT SELECT ON emp TO clerk");
        sql("SCOTT", "COMMENT ON TABLE emp IS 'People''s table'");
        sql("SCOTT", "COMMIT");
    }

    // The dump's records after its header and first CONNECT line: what two
    // schemas must share to be equal in catalogue and rows.
    std::string body(const std::string &dump)
    {
        std::string text = exptest::readFile(dump);
        size_t at = text.find("\nCONNECT ");
        at = text.find('\n', at + 1);
        return at == std::string::npos ? std::string() : text.substr(at + 1);
    }

    // A parameter file as the front ends write it: CR LF lines.
    std::string parfile(const std::string &name, const std::vector<std::string> &lines)
    {
        std::string text;
        for (auto &l : lines)
            text += l + "\r\n";
        exptest::writeFile(path(name), text);
        return "PARFILE=" + path(name);
    }
};

TEST_F(ExpImpTest, SchemaImportedIntoAnotherUserHasTheSameCatalogueAndRows)
{
    auto exp = run("exp", {"'" + connect("system", "manager") + "'",
                           parfile("EXP.PRM", {"FILE=\"" + path("scott.dmp") + "\"",
                                               "LOG=\"" + path("exp.log") + "\"", "COMPRESS=Y",
                                               "GRANTS=Y", "INDEXES=Y", "ROWS=Y", "CONSTRAINTS=Y",
                                               "CONSISTENT=N", "OWNER=(", "\"SCOTT\"", ")"})});
    ASSERT_EQ(exp.code, 0) << exp.output;
    EXPECT_OUTPUT_HAS(exp,
                      ". . exporting table                            EMP         2 rows exported");
    EXPECT_OUTPUT_HAS(exp, "Export terminated successfully without warnings.");
    EXPECT_EQ(exptest::readFile(path("exp.log")), exp.output) << "the log holds what the terminal showed";

    auto imp =
        run("imp",
            {"'" + connect("system", "manager") + "'",
             parfile("Imp.PRM",
                     {"FILE=\"" + path("scott.dmp") + "\"", "LOG=\"" + path("imp.log") + "\"",
                      "GRANTS=Y", "INDEXES=Y", "ROWS=Y", "CONSTRAINTS=Y", "IGNORE=N", "COMMIT=N",
                      "DESTROY=N", "FROMUSER=(", "\"SCOTT\"", ")", "TOUSER=(", "\"BLAKE\"", ")"})});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, ". importing SCOTT's objects into BLAKE");
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully without warnings.");

    // the copy, exported in turn, is the original record for record
    auto again =
        run("exp", {connect("system", "manager"), "OWNER=blake", "FILE=" + path("blake.dmp")});
    ASSERT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(body(path("blake.dmp")), body(path("scott.dmp")));
    EXPECT_NE(body(path("scott.dmp")).find("\nFKEY ALTER TABLE \"EMP\" ADD FOREIGN KEY"),
              std::string::npos);

    // and the server holds the values themselves
    auto rows = query("BLAKE", "blakepw",
                      "SELECT empno, ename, TO_CHAR(hired, 'YYYY-MM-DD HH24:MI:SS'), sal, deptno, "
                      "RAWTOHEX(raw_id) "
                      "FROM emp ORDER BY empno");
    EXPECT_EQ(exptest::joinedRows(rows),
              (std::vector<std::string>{"7369|SM\tI\nT\\H'S|1980-12-17 13:45:10|800.5|10|0AFF",
                                        "7499|~|~|1600|~|~"}));
    EXPECT_EQ(
        exptest::joinedRows(query("BLAKE", "blakepw",
                         "SELECT id, TO_CHAR(c), RAWTOHEX(DBMS_LOB.SUBSTR(b, 100, 1)), "
                         "TO_CHAR(ts, 'YYYY-MM-DD HH24:MI:SS.FF3'), "
                         "TO_CHAR(tz, 'YYYY-MM-DD HH24:MI:SS.FF1 TZH:TZM'), nv, bd FROM kinds")),
        std::vector<std::string>{
            "1|clob text|00FF10|2020-01-02 03:04:05.678|2020-01-02 03:04:05.5 +09:00|nv|2.5E+000"});
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT emp_seq.NEXTVAL FROM DUAL")),
              std::vector<std::string>{"500"});
    EXPECT_EQ(exptest::joinedRows(query("CLERK", "clerkpw", "SELECT COUNT(*) FROM blake.emp")),
              std::vector<std::string>{"2"});
    // the foreign key came along: a department that does not exist is refused
    vnsim::tools::Connection blake;
    blake.logon(vnsim::tools::parseConnect(connect("BLAKE", "blakepw")));
    try {
        blake.exec("INSERT INTO emp (empno, deptno) VALUES (1, 99)");
        ADD_FAILURE() << "the foreign key was not imported";
    } catch (const vnsim::tools::OraFailure &f) {
        EXPECT_EQ(f.code, 2291);
    }
}

// The copy an import makes is the same table: its range, list and hash
// partitions (a query by partition name works), a global temporary table
// stays temporary with its ON COMMIT, block settings stay, and a time zone
// region stays a region; the export has nothing to warn of.
// QUERY exports the rows of each named table its clause picks; it is
// refused outside a table-mode export and with the direct path.
TEST_F(ExpImpTest, QueryExportsTheRowsItsClausePicks)
{
    auto exp = run("exp", {connect("scott", "tiger"), "TABLES=(dept,emp)", "QUERY=\"WHERE deptno = 20\"",
                           "FILE=" + path("q.dmp")});
    ASSERT_EQ(exp.code, 0) << exp.output;
    EXPECT_OUTPUT_HAS(exp, ". . exporting table                           DEPT         1 rows exported");
    EXPECT_OUTPUT_HAS(exp, ". . exporting table                            EMP         0 rows exported");
    auto imp = run("imp", {connect("system", "manager"), "FROMUSER=scott", "TOUSER=blake",
                           "FILE=" + path("q.dmp")});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT deptno, dname FROM dept")),
              (std::vector<std::string>{"20|RESEARCH"}));
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } refused[] = {
        {{"OWNER=scott", "QUERY=\"WHERE 1 = 0\""}, "EXP-00035: QUERY parameter valid only for table mode exports"},
        {{"TABLES=dept", "DIRECT=Y", "QUERY=\"WHERE 1 = 0\""},
         "EXP-00071: QUERY parameter not compatible with Direct Path export"},
    };
    for (const Case &c : refused) {
        std::vector<std::string> args{connect("scott", "tiger"), "FILE=" + path("r.dmp")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run("exp", args);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_OUTPUT_HAS(r, c.message);
    }
}

// A key whose work the export does not do is refused, and no file is
// written that would pass for what it asked.
TEST_F(ExpImpTest, KeysWhoseWorkIsNotDoneAreRefused)
{
    for (const char *key : {"FLASHBACK_SCN=100", "FLASHBACK_TIME=\"TO_TIMESTAMP('2020-01-01', 'YYYY-MM-DD')\"",
                            "FILESIZE=1000", "TRANSPORT_TABLESPACE=Y", "INCTYPE=COMPLETE"}) {
        auto r = run("exp", {connect("scott", "tiger"), "TABLES=dept", "FILE=" + path("k.dmp"), key});
        EXPECT_EQ(r.code, 1) << key << r.output;
        EXPECT_OUTPUT_HAS(r, "EXP-00019: failed to process parameters: ");
        EXPECT_FALSE(std::filesystem::exists(path("k.dmp"))) << key;
    }
    auto r = run("exp", {connect("scott", "tiger"), "TABLES=dept", "FILE=" + path("k.dmp"), "TRANSPORT_TABLESPACE=N"});
    EXPECT_EQ(r.code, 0) << r.output;
}

// FEEDBACK=n shows a dot for every n rows a table gives or takes, on a line
// below its name; the count then stands on a line of its own, in the log too.
TEST_F(ExpImpTest, FeedbackShowsADotEveryNRows)
{
    sql("SCOTT", "CREATE TABLE many AS SELECT LEVEL AS n FROM dual CONNECT BY LEVEL <= 25");
    const std::string name = ". . exporting table                           MANY";
    const struct {
        const char *feedback;
        std::string shown;
    } cases[] = {
        {"FEEDBACK=10", name + "\n..\n" + std::string(58, ' ') + "25 rows exported\n"},
        {"FEEDBACK=5", name + "\n.....\n" + std::string(58, ' ') + "25 rows exported\n"},
        {"FEEDBACK=25", name + "\n.\n" + std::string(58, ' ') + "25 rows exported\n"},
        {"FEEDBACK=26", name + "        25 rows exported\n"},
        {"FEEDBACK=0", name + "        25 rows exported\n"},
    };
    for (const auto &c : cases) {
        auto r = run("exp", {connect("scott", "tiger"), "TABLES=many", "FILE=" + path("f.dmp"),
                             "LOG=" + path("f.log"), c.feedback});
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_OUTPUT_HAS(r, c.shown);
        EXPECT_NE(exptest::readFile(path("f.log")).find(c.shown), std::string::npos) << c.feedback;
    }
    auto r = run("exp", {connect("scott", "tiger"), "TABLES=many", "FILE=" + path("f.dmp"), "FEEDBACK=-1"});
    EXPECT_EQ(r.code, 1) << r.output;
    auto imp = run("imp", {connect("system", "manager"), "FROMUSER=scott", "TOUSER=blake", "FEEDBACK=10",
                           "FILE=" + path("f.dmp")});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, ". . importing table " + std::string(26, ' ') + "\"MANY\"\n..\n" + std::string(60, ' ') +
                               "25 rows imported\n");
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT COUNT(*) FROM many")),
              (std::vector<std::string>{"25"}));
}

TEST_F(ExpImpTest, TablesComeBackWithTheirPartitionsKindSettingsAndZoneRegions)
{
    sql("SCOTT",
        "CREATE TABLE sales (id NUMBER, sold DATE, at TIMESTAMP WITH TIME ZONE) PCTFREE 20 "
        "PARTITION BY RANGE (sold) (PARTITION p2023 VALUES LESS THAN (TO_DATE('2024-01-01', "
        "'YYYY-MM-DD')), PARTITION pmax VALUES LESS THAN (MAXVALUE) PCTFREE 30)");
    sql("SCOTT",
        "INSERT INTO sales VALUES (1, TO_DATE('2023-06-01', 'YYYY-MM-DD'), "
        "TO_TIMESTAMP_TZ('2024-01-15 08:00:00.5 Asia/Tokyo', 'YYYY-MM-DD HH24:MI:SS.FF TZR'))");
    sql("SCOTT", "INSERT INTO sales VALUES (2, TO_DATE('2024-03-01', 'YYYY-MM-DD'), "
                 "TO_TIMESTAMP_TZ('2024-07-01 09:30:00 -03:30', 'YYYY-MM-DD HH24:MI:SS TZH:TZM'))");
    sql("SCOTT", "CREATE TABLE codes (k VARCHAR2(2), v NUMBER) PARTITION BY LIST (k) "
                 "(PARTITION pa VALUES ('A', 'B'), PARTITION pz VALUES (DEFAULT))");
    sql("SCOTT", "INSERT INTO codes VALUES ('A', 1)");
    sql("SCOTT", "INSERT INTO codes VALUES ('Q', 2)");
    sql("SCOTT",
        "CREATE TABLE hashed (id NUMBER) PARTITION BY HASH (id) (PARTITION h1, PARTITION h2)");
    sql("SCOTT", "CREATE GLOBAL TEMPORARY TABLE scratch (x NUMBER) ON COMMIT PRESERVE ROWS");
    sql("SCOTT", "CREATE GLOBAL TEMPORARY TABLE per_txn (x NUMBER) ON COMMIT DELETE ROWS");
    sql("SCOTT", "CREATE TABLE roomy (x NUMBER) PCTFREE 20 PCTUSED 50 INITRANS 3");
    sql("SCOTT", "COMMIT");
    auto exp =
        run("exp", {connect("system", "manager"), "OWNER=scott", "FILE=" + path("shape.dmp")});
    ASSERT_EQ(exp.code, 0) << exp.output;
    EXPECT_OUTPUT_HAS(exp, "Export terminated successfully without warnings.");
    auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("shape.dmp"),
                           "FROMUSER=scott", "TOUSER=blake"});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully without warnings.");

    // Each question asked of both schemas gets the same answer.
    const std::vector<std::string> questions = {
        "SELECT TABLE_NAME, PARTITIONING_TYPE, SUBPARTITIONING_TYPE, DEF_PCT_FREE FROM "
        "ALL_PART_TABLES "
        "WHERE OWNER = '%' ORDER BY 1",
        "SELECT TABLE_NAME, PARTITION_NAME, HIGH_VALUE, PARTITION_POSITION, PCT_FREE FROM "
        "ALL_TAB_PARTITIONS "
        "WHERE TABLE_OWNER = '%' ORDER BY 1, 4",
        "SELECT NAME, COLUMN_NAME FROM ALL_PART_KEY_COLUMNS WHERE OWNER = '%' ORDER BY 1",
        "SELECT TABLE_NAME, TEMPORARY, DURATION, PCT_FREE, PCT_USED, INI_TRANS, PARTITIONED FROM "
        "ALL_TABLES "
        "WHERE OWNER = '%' ORDER BY 1",
        "SELECT id, TO_CHAR(at, 'YYYY-MM-DD HH24:MI:SS.FF3 TZR') FROM %.sales PARTITION (p2023)",
        "SELECT id, TO_CHAR(at, 'YYYY-MM-DD HH24:MI:SS.FF3 TZR') FROM %.sales PARTITION (pmax)",
        "SELECT k, v FROM %.codes PARTITION (pz)",
    };
    for (std::string q : questions) {
        const size_t at = q.find('%');
        const auto answer = [&](const std::string &owner) {
            std::string text = q;
            text.replace(at, 1, owner);
            return exptest::joinedRows(query("SYSTEM", "manager", text));
        };
        EXPECT_EQ(answer("BLAKE"), answer("SCOTT")) << q;
    }
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw",
                                        "SELECT TO_CHAR(at, 'TZR') FROM sales PARTITION (p2023)")),
              std::vector<std::string>{"Asia/Tokyo"});
    EXPECT_EQ(exptest::joinedRows(
                  query("BLAKE", "blakepw",
                        "SELECT TEMPORARY || DURATION FROM USER_TABLES WHERE TABLE_NAME IN "
                        "('SCRATCH', 'PER_TXN') ORDER BY TABLE_NAME")),
              (std::vector<std::string>{"YSYS$TRANSACTION", "YSYS$SESSION"}));
    EXPECT_EQ(exptest::joinedRows(
                  query("BLAKE", "blakepw",
                        "SELECT PCT_FREE, PCT_USED, INI_TRANS FROM USER_TABLES WHERE TABLE_NAME = "
                        "'ROOMY'")),
              std::vector<std::string>{"20|50|3"});
}

// A partitioned table's rows are exported partition by partition (a
// composite one's by subpartition), each with its line; TABLES=table:part
// exports the table with that partition's rows alone, which import back.
TEST_F(ExpImpTest, PartitionsExportOneByOneOrAlone)
{
    sql("SCOTT", "CREATE TABLE pt (id NUMBER, v VARCHAR2(5)) PARTITION BY RANGE (id) "
                 "(PARTITION p1 VALUES LESS THAN (10), PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    sql("SCOTT", "INSERT INTO pt VALUES (1, 'a')");
    sql("SCOTT", "INSERT INTO pt VALUES (2, 'b')");
    sql("SCOTT", "INSERT INTO pt VALUES (20, 'c')");
    sql("SCOTT", "CREATE TABLE ct (id NUMBER, k NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY HASH (k) "
                 "SUBPARTITIONS 2 (PARTITION c1 VALUES LESS THAN (MAXVALUE))");
    sql("SCOTT", "INSERT INTO ct VALUES (1, 1)");
    sql("SCOTT", "COMMIT");
    auto all = run("exp", {connect("scott", "tiger"), "TABLES=(pt,ct)", "FILE=" + path("all.dmp")});
    ASSERT_EQ(all.code, 0) << all.output;
    EXPECT_OUTPUT_HAS(all, ". . exporting table                             PT\n"
                           ". . exporting partition                             P1         2 rows exported\n"
                           ". . exporting partition                             P2         1 rows exported\n");
    EXPECT_OUTPUT_HAS(all, ". . exporting table                             CT\n"
                           ". . exporting composite partition                             C1\n");
    EXPECT_NE(all.output.find(". . exporting subpartition "), std::string::npos) << all.output;

    auto one = run("exp", {connect("scott", "tiger"), "TABLES=pt:p2", "FILE=" + path("one.dmp")});
    ASSERT_EQ(one.code, 0) << one.output;
    EXPECT_OUTPUT_HAS(one, ". . exporting partition                             P2         1 rows exported\n");
    EXPECT_EQ(one.output.find("P1"), std::string::npos) << one.output;
    auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("one.dmp"), "FROMUSER=scott",
                           "TOUSER=blake"});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT id, v FROM pt ORDER BY id")),
              std::vector<std::string>{"20|c"});

    auto missing = run("exp", {connect("scott", "tiger"), "TABLES=pt:p9", "FILE=" + path("none.dmp")});
    EXPECT_OUTPUT_HAS(missing, "EXP-00011: SCOTT.PT:P9 does not exist");
    EXPECT_OUTPUT_HAS(missing, "Export terminated successfully with warnings.");
}

// What the dump cannot make again (an index-organized table) is named in
// a warning, and the export ends with warnings.
TEST_F(ExpImpTest, ATableTheDumpCannotMakeAgainIsNamedInAWarning)
{
    sql("SCOTT", "CREATE TABLE iot (id NUMBER PRIMARY KEY, v VARCHAR2(5)) ORGANIZATION INDEX");
    auto exp = run("exp", {connect("system", "manager"), "TABLES=(scott.iot, scott.dept)",
                           "FILE=" + path("iot.dmp")});
    EXPECT_EQ(exp.code, 0) << exp.output;
    EXPECT_OUTPUT_HAS(
        exp, "Warning: table \"SCOTT\".\"IOT\" is exported without its index organization");
    EXPECT_OUTPUT_HAS(exp, "Export terminated successfully with warnings.");
    EXPECT_EQ(exp.output.find("\"DEPT\" is exported without"), std::string::npos) << exp.output;
}

// The copy has the constraints of the original and no more: a primary key
// makes its columns mandatory without a NOT NULL check of its own, and a
// NOT NULL named by its user keeps its name.
TEST_F(ExpImpTest, ImportedTablesKeepTheirNotNullChecksAndGainNone)
{
    sql("SCOTT", "CREATE TABLE nn (id NUMBER CONSTRAINT nn_pk PRIMARY KEY, code VARCHAR2(3) CONSTRAINT nn_code "
                 "NOT NULL, note VARCHAR2(10) NOT NULL, free VARCHAR2(10))");
    auto exp = run("exp", {connect("scott", "tiger"), "FILE=" + path("nn.dmp")});
    ASSERT_EQ(exp.code, 0) << exp.output;
    const std::string dump = exptest::readFile(path("nn.dmp"));
    EXPECT_NE(dump.find("\"CODE\" VARCHAR2(3) CONSTRAINT \"NN_CODE\" NOT NULL"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\"ID\" NUMBER NOT NULL"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\"DEPTNO\" NUMBER(2) NOT NULL"), std::string::npos) << dump;
    auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("nn.dmp"), "FROMUSER=scott",
                           "TOUSER=blake"});
    ASSERT_EQ(imp.code, 0) << imp.output;
    const std::string checks = "SELECT table_name, COUNT(*) FROM user_constraints WHERE constraint_type = 'C' "
                               "GROUP BY table_name ORDER BY 1";
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", checks)), exptest::joinedRows(query("SCOTT", "tiger", checks)));
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw",
                               "SELECT constraint_name FROM user_constraints WHERE table_name = 'NN' AND "
                               "constraint_type = 'C' AND generated = 'USER NAME'")),
              std::vector<std::string>{"NN_CODE"});
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw",
                               "SELECT column_name, nullable FROM user_tab_columns WHERE table_name = 'NN' "
                               "ORDER BY column_id")),
              (std::vector<std::string>{"ID|N", "CODE|N", "NOTE|N", "FREE|Y"}));
}

TEST_F(ExpImpTest, DumpCarriesTheLinesTheImportWindowScans)
{
    auto exp = run("exp", {connect("scott", "tiger"), "FILE=" + path("s.dmp")});
    ASSERT_EQ(exp.code, 0) << exp.output;
    std::string dump = exptest::readFile(path("s.dmp"));
    EXPECT_NE(dump.substr(0, 128).find("\nDSCOTT\n"), std::string::npos);
    EXPECT_NE(dump.find("\nCONNECT SCOTT\n"), std::string::npos);
    for (const char *t : {"\nTABLE \"DEPT\"\n", "\nTABLE \"EMP\"\n", "\nTABLE \"Mixed\"\n"})
        EXPECT_NE(dump.find(t), std::string::npos) << t;
}

TEST_F(ExpImpTest, TableModeTakesQuotedNamesAsTheFrontEndWritesThem)
{
    auto exp =
        run("exp", {connect("system", "manager"),
                    parfile("EXP.PRM", {"FILE=\"" + path("t.dmp") + "\"", "TABLES=(",
                                        "\"SCOTT.DEPT\",", "\\\"SCOTT\\\".\\\"Mixed\\\"", ")"})});
    ASSERT_EQ(exp.code, 0) << exp.output;
    EXPECT_OUTPUT_HAS(exp, "Current user changed to SCOTT");
    std::string dump = exptest::readFile(path("t.dmp"));
    EXPECT_NE(dump.find("\nTABLE \"Mixed\"\n"), std::string::npos);
    EXPECT_NE(dump.find("\nTABLE \"DEPT\"\n"), std::string::npos);
    EXPECT_EQ(dump.find("\nTABLE \"EMP\"\n"), std::string::npos);

    // a table named with its FROMUSER owner, as the import window may write it
    auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("t.dmp"), "FROMUSER=scott",
                           "TOUSER=blake", "TABLES=(\\\"SCOTT\\\".\\\"Mixed\\\")"});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT * FROM \"Mixed\"")),
              std::vector<std::string>{"1|one"});
    EXPECT_TRUE(
        query("BLAKE", "blakepw", "SELECT 1 FROM USER_TABLES WHERE TABLE_NAME = 'DEPT'").empty());
}

TEST_F(ExpImpTest, OnlyThePercentSignIsAWildcardInTableNames)
{
    for (const char *t : {"A_B", "AXB", "A_BC"})
        sql("SCOTT", std::string("CREATE TABLE ") + t + " (n NUMBER)");
    struct Case {
        const char *tables;
        std::vector<std::string> exported;
    } cases[] = {{"A_B", {"A_B"}}, {"A_%", {"A_B", "A_BC"}}, {"%XB", {"AXB"}}};
    for (const Case &c : cases) {
        auto exp = run("exp", {connect("scott", "tiger"), std::string("TABLES=") + c.tables,
                               "FILE=" + path("w.dmp")});
        ASSERT_EQ(exp.code, 0) << exp.output;
        std::string dump = exptest::readFile(path("w.dmp"));
        std::vector<std::string> found;
        for (size_t at = 0; (at = dump.find("\nTABLE \"", at)) != std::string::npos; ++at)
            found.push_back(dump.substr(at + 8, dump.find('"', at + 8) - at - 8));
        EXPECT_EQ(found, c.exported) << c.tables;
    }
    // the same rule choosing tables from an export file
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "TABLES=A%", "FILE=" + path("a.dmp")}).code,
              0);
    auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("a.dmp"), "FROMUSER=scott",
                           "TOUSER=blake", "TABLES=A_B"});
    EXPECT_EQ(imp.code, 0) << imp.output;
    EXPECT_EQ(
        exptest::joinedRows(query("BLAKE", "blakepw", "SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1")),
        std::vector<std::string>{"A_B"});
}

TEST_F(ExpImpTest, CutDumpRollsBackTheTableItWasLoadingUnlessCommitWasAsked)
{
    sql("SCOTT", "CREATE TABLE many (n NUMBER PRIMARY KEY, pad VARCHAR2(20))");
    sql("SCOTT", "BEGIN FOR i IN 1 .. 40 LOOP INSERT INTO many VALUES (i, 'row ' || i); END LOOP; "
                 "COMMIT; END;");
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "TABLES=many", "FILE=" + path("m.dmp")}).code,
              0);
    std::string dump = exptest::readFile(path("m.dmp"));
    size_t row30 = dump.find("\nROW 30\t");
    ASSERT_NE(row30, std::string::npos);
    exptest::writeFile(path("cut.dmp"), dump.substr(0, row30 + 1));

    struct Case {
        const char *commit;
        const char *message;
        const char *kept;
    } cases[] = {
        // BUFFER counts bytes: the arrays that filled before the cut held 26 rows
        {"COMMIT=N", "IMP-00028: partial import of previous table rolled back: 26 rows rolled back",
         "0"},
        {"COMMIT=Y", "IMP-00009: abnormal end of export file", "26"},
    };
    for (const Case &c : cases) {
        if (!query("BLAKE", "blakepw", "SELECT 1 FROM USER_TABLES WHERE TABLE_NAME = 'MANY'")
                 .empty())
            sql("SYS", "DROP TABLE blake.many");
        auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("cut.dmp"),
                               "FROMUSER=scott", "TOUSER=blake", "BUFFER=40", c.commit});
        EXPECT_EQ(imp.code, 1) << imp.output;
        EXPECT_OUTPUT_HAS(imp, c.message);
        EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT COUNT(*) FROM many")),
                  std::vector<std::string>{c.kept})
            << c.commit;
    }
}

TEST_F(ExpImpTest, ExistingObjectsAreWarningsAndIgnoreLoadsTheRowsThatFit)
{
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "FILE=" + path("s.dmp")}).code, 0);
    sql("BLAKE",
        "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14), loc VARCHAR2(13))");
    sql("BLAKE", "INSERT INTO dept VALUES (10, 'OLD', NULL)");
    sql("BLAKE", "COMMIT");

    auto plain = run("imp", {connect("system", "manager"), "FILE=" + path("s.dmp"),
                             "FROMUSER=scott", "TOUSER=blake", "TABLES=dept"});
    EXPECT_EQ(plain.code, 0) << plain.output;
    EXPECT_OUTPUT_HAS(plain,
                      "IMP-00015: following statement failed because the object already exists:");
    EXPECT_OUTPUT_HAS(plain, "Import terminated successfully with warnings.");
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT deptno, dname FROM dept ORDER BY 1")),
              std::vector<std::string>{"10|OLD"});

    auto ignore = run("imp", {connect("system", "manager"), "FILE=" + path("s.dmp"),
                              "FROMUSER=scott", "TOUSER=blake", "TABLES=dept", "IGNORE=Y"});
    EXPECT_EQ(ignore.code, 0) << ignore.output;
    EXPECT_EQ(ignore.output.find("IMP-00015"), std::string::npos) << ignore.output;
    EXPECT_OUTPUT_HAS(ignore, "IMP-00019: row rejected due to ORACLE error 1\n");
    EXPECT_OUTPUT_HAS(ignore, "ORA-00001: unique constraint");
    EXPECT_OUTPUT_HAS(ignore, "\"DEPT\"         1 rows imported");
    EXPECT_EQ(exptest::joinedRows(query("BLAKE", "blakepw", "SELECT deptno, dname FROM dept ORDER BY 1")),
              (std::vector<std::string>{"10|OLD", "20|RESEARCH"}));
}

TEST_F(ExpImpTest, FullExportBringsBackADroppedTable)
{
    auto exp = run("exp", {connect("system", "manager"), "FULL=Y", "FILE=" + path("full.dmp")});
    ASSERT_EQ(exp.code, 0) << exp.output;
    EXPECT_OUTPUT_HAS(exp, "About to export the entire database ...");
    EXPECT_OUTPUT_HAS(exp, ". about to export BLAKE's tables via Conventional Path ...");
    sql("SCOTT", "DROP TABLE emp");

    auto imp = run("imp", {connect("system", "manager"), "FULL=Y", "FILE=" + path("full.dmp")});
    EXPECT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, ". importing SCOTT's objects into SCOTT");
    EXPECT_OUTPUT_HAS(imp, "\"EMP\"         2 rows imported");
    // what was still there is reported, not replaced
    EXPECT_OUTPUT_HAS(imp, "IMP-00015");
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully with warnings.");
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT empno FROM emp ORDER BY 1")),
              (std::vector<std::string>{"7369", "7499"}));
}

TEST_F(ExpImpTest, UserWithoutDbaRightsImportsIntoTheirOwnSchema)
{
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "FILE=" + path("s.dmp")}).code, 0);
    struct Case {
        const char *mode;
        const char *table;
    } cases[] = {{"FULL=Y", "DEPT"}, {"TABLES=\"Mixed\"", "Mixed"}};
    for (const Case &c : cases) {
        auto imp = run("imp", {connect("blake", "blakepw"), "FILE=" + path("s.dmp"), c.mode});
        EXPECT_EQ(imp.code, 0) << imp.output;
        EXPECT_OUTPUT_HAS(imp, ". importing SCOTT's objects into BLAKE");
        EXPECT_FALSE(
            query("BLAKE", "blakepw",
                  std::string("SELECT 1 FROM USER_TABLES WHERE TABLE_NAME = '") + c.table + "'")
                .empty())
            << c.table;
    }
    // into another user only with DBA rights
    auto other = run("imp", {connect("blake", "blakepw"), "FILE=" + path("s.dmp"), "FROMUSER=scott",
                             "TOUSER=clerk"});
    EXPECT_EQ(other.code, 0) << other.output;
    EXPECT_OUTPUT_HAS(other,
                      "IMP-00007: must be a DBA to import objects to another user's account");
    EXPECT_TRUE(query("CLERK", "clerkpw", "SELECT 1 FROM USER_TABLES").empty());
}

TEST_F(ExpImpTest, IndexFileAndShowWriteTheStatementsAndChangeNothing)
{
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "FILE=" + path("s.dmp")}).code, 0);
    auto idx = run("imp", {connect("system", "manager"), "FILE=" + path("s.dmp"), "FROMUSER=scott",
                           "TOUSER=blake", "INDEXFILE=" + path("idx.sql")});
    EXPECT_EQ(idx.code, 0) << idx.output;
    std::string text = exptest::readFile(path("idx.sql"));
    EXPECT_NE(text.find("REM  CREATE TABLE \"EMP\" ("), std::string::npos) << text;
    EXPECT_NE(text.find("\nCREATE INDEX \"EMP_HIRED\" ON \"EMP\" (\"HIRED\" DESC, \"SAL\") ;\n"),
              std::string::npos)
        << text;
    auto show = run("imp", {connect("system", "manager"), "FILE=" + path("s.dmp"), "FROMUSER=scott",
                            "TOUSER=blake", "SHOW=Y"});
    EXPECT_EQ(show.code, 0) << show.output;
    EXPECT_OUTPUT_HAS(show, " \"CREATE SEQUENCE \"EMP_SEQ\"");
    // Tables are listed as skipped, none claims rows imported.
    for (const auto *r : {&idx, &show}) {
        EXPECT_NE(r->output.find("\n. . skipping table \"EMP\"\n"), std::string::npos) << r->output;
        EXPECT_NE(r->output.find("\n. . skipping table \"DEPT\"\n"), std::string::npos) << r->output;
        EXPECT_EQ(r->output.find("rows imported"), std::string::npos) << r->output;
    }
    EXPECT_TRUE(query("BLAKE", "blakepw", "SELECT 1 FROM USER_OBJECTS").empty());
}

// The index file runs as a script: the tables' statements are remarks,
// line by line, and only the indexes are made.
TEST_F(ExpImpTest, IndexFileRunsAsAScriptMakingTheIndexesAlone)
{
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "FILE=" + path("s.dmp")}).code, 0);
    auto tables = run("imp", {connect("system", "manager"), "FILE=" + path("s.dmp"), "FROMUSER=scott",
                              "TOUSER=blake", "INDEXES=N"});
    ASSERT_EQ(tables.code, 0) << tables.output;
    ASSERT_TRUE(query("BLAKE", "blakepw", "SELECT 1 FROM USER_INDEXES WHERE INDEX_NAME = 'EMP_HIRED'").empty());
    auto idx = run("imp", {connect("system", "manager"), "FILE=" + path("s.dmp"), "FROMUSER=scott",
                           "TOUSER=blake", "INDEXFILE=" + path("idx.sql")});
    ASSERT_EQ(idx.code, 0) << idx.output;
    const std::string text = exptest::readFile(path("idx.sql"));
    EXPECT_NE(text.find("REM  CREATE TABLE \"EMP\" (\nREM  "), std::string::npos) << text;
    auto script = run("sqlplus", {"-S", connect("blake", "blakepw"), "@idx.sql"}, "exit\n");
    EXPECT_EQ(script.code, 0) << script.output;
    EXPECT_EQ(script.output.find("SP2-"), std::string::npos) << script.output;
    EXPECT_EQ(script.output.find("ORA-"), std::string::npos) << script.output;
    EXPECT_FALSE(query("BLAKE", "blakepw", "SELECT 1 FROM USER_INDEXES WHERE INDEX_NAME = 'EMP_HIRED'").empty());
}

TEST_F(ExpImpTest, TablespaceModeExportsTheTablesStoredThere)
{
    auto exp = run(
        "exp", {connect("system", "manager"), "TABLESPACES=(\"USERS\")", "FILE=" + path("ts.dmp")});
    ASSERT_EQ(exp.code, 0) << exp.output;
    auto tables = query("SYSTEM", "manager",
                        "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLESPACE_NAME = 'USERS' "
                        "AND OWNER = 'SCOTT'");
    ASSERT_FALSE(tables.empty());
    ASSERT_NE(*tables[0][0], "0") << "the fixture's tables are stored in USERS";
    std::string dump = exptest::readFile(path("ts.dmp"));
    size_t found = 0;
    for (size_t at = 0; (at = dump.find("\nTABLE \"", at)) != std::string::npos; ++at)
        ++found;
    EXPECT_EQ(std::to_string(found), *tables[0][0]) << dump;
    EXPECT_NE(dump.find("\nRTABLES\n"), std::string::npos);
}

TEST_F(ExpImpTest, PasswordsComeFromTheParameterFileOrStandardInputAndAreNeverShown)
{
    // in the parameter file, nowhere on the command line
    auto fromFile =
        run("exp", {parfile("EXP.PRM", {"USERID=scott/tiger@" + alias_, "FILE=" + path("a.dmp"),
                                        "LOG=" + path("a.log")})});
    EXPECT_EQ(fromFile.code, 0) << fromFile.output;
    // asked for: the user gave no password
    auto asked =
        run("exp", {"scott@" + alias_, "FILE=" + path("b.dmp"), "LOG=" + path("b.log")}, "tiger\n");
    EXPECT_EQ(asked.code, 0) << asked.output;
    EXPECT_OUTPUT_HAS(asked, "Password: ");
    // user and password both asked
    auto both = run("imp", {"FILE=" + path("b.dmp"), "FULL=Y", "SHOW=Y", "LOG=" + path("c.log")},
                    "system@" + alias_ + "\nmanager\n");
    EXPECT_EQ(both.code, 0) << both.output;
    for (const std::string &text : std::vector<std::string>{
             fromFile.output, asked.output, both.output, exptest::readFile(path("a.log")),
             exptest::readFile(path("b.log")), exptest::readFile(path("c.log"))}) {
        EXPECT_EQ(text.find("tiger"), std::string::npos) << text;
        EXPECT_EQ(text.find("manager"), std::string::npos) << text;
    }
}

struct BadRun {
    const char *name;
    const char *program;
    std::vector<std::string> args; // "@" stands for the database, "%" for the test folder
    const char *message;
};

void PrintTo(const BadRun &b, std::ostream *os)
{
    *os << b.name;
}

class ExpImpFailureTest : public ExpImpTest, public ::testing::WithParamInterface<BadRun>
{
};

TEST_P(ExpImpFailureTest, EndsUnsuccessfullyWithTheToolsMessage)
{
    const BadRun &b = GetParam();
    ASSERT_EQ(run("exp", {connect("scott", "tiger"), "FILE=" + path("good.dmp")}).code, 0);
    exptest::writeFile(path("junk.dmp"), std::string("\x7f"
                                            "ELF not an export file\n",
                                            23));
    std::string good = exptest::readFile(path("good.dmp"));
    exptest::writeFile(path("cut.dmp"), good.substr(0, good.size() / 2));
    std::string damaged = good;
    damaged.replace(damaged.find("\nROW ") + 1, 3, "RAW");
    exptest::writeFile(path("damaged.dmp"), damaged);
    exptest::writeFile(path("unknown.prm"), "FILE=x.dmp\r\nBOGUS=Y\r\n");
    exptest::writeFile(path("unclosed.prm"), "OWNER=(\"SCOTT\",\r\n");

    std::vector<std::string> args;
    for (std::string a : b.args) {
        for (size_t at; (at = a.find('@')) != std::string::npos;)
            a.replace(at, 1, "#" + alias_);
        for (size_t at; (at = a.find('#')) != std::string::npos;)
            a[at] = '@';
        for (size_t at; (at = a.find('%')) != std::string::npos;)
            a.replace(at, 1, dir_ + "/");
        args.push_back(a);
    }
    auto r = run(b.program, args);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_OUTPUT_HAS(r, b.message);
    std::string end = std::string(b.program) == "exp"
                          ? "EXP-00000: Export terminated unsuccessfully"
                          : "IMP-00000: Import terminated unsuccessfully";
    EXPECT_OUTPUT_HAS(r, end);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExpImpFailureTest,
    ::testing::Values(
        BadRun{"UnknownKeyInParfile",
               "exp",
               {"scott/tiger@", "PARFILE=%unknown.prm"},
               "LRM-00101: unknown parameter name 'BOGUS'"},
        BadRun{"UnclosedList", "exp", {"scott/tiger@", "PARFILE=%unclosed.prm"}, "LRM-00116"},
        BadRun{"MissingParfile",
               "exp",
               {"scott/tiger@", "PARFILE=%none.prm"},
               "LRM-00109: could not open parameter file"},
        BadRun{"BadFlag",
               "exp",
               {"scott/tiger@", "ROWS=maybe"},
               "LRM-00121: 'maybe' is not an allowable value for 'ROWS'"},
        BadRun{"WrongPassword", "exp", {"scott/wrong@", "FILE=%x.dmp"}, "ORA-01017"},
        BadRun{"ConflictingModes",
               "exp",
               {"system/manager@", "FULL=Y", "OWNER=scott"},
               "EXP-00026: conflicting modes specified"},
        BadRun{"FullWithoutDba",
               "exp",
               {"scott/tiger@", "FULL=Y"},
               "EXP-00023: must be a DBA to do Full Database or Tablespace export"},
        BadRun{"OtherUserWithoutDba",
               "exp",
               {"scott/tiger@", "OWNER=blake"},
               "EXP-00032: Non-DBAs may not export other users"},
        BadRun{"UnwritableFile",
               "exp",
               {"scott/tiger@", "FILE=%no/such/dir/x.dmp"},
               "EXP-00028: failed to open"},
        BadRun{"NotADump",
               "imp",
               {"system/manager@", "FILE=%junk.dmp", "FULL=Y"},
               "IMP-00010: not a valid export file, header failed verification"},
        BadRun{"CutDump",
               "imp",
               {"system/manager@", "FILE=%cut.dmp", "FROMUSER=scott", "TOUSER=blake"},
               "IMP-00009: abnormal end of export file"},
        BadRun{"DamagedDump",
               "imp",
               {"system/manager@", "FILE=%damaged.dmp", "FULL=Y", "IGNORE=Y"},
               "IMP-00008: unrecognized statement in the export file"},
        BadRun{"MissingDump",
               "imp",
               {"system/manager@", "FILE=%none.dmp", "FULL=Y"},
               "IMP-00002: failed to open"},
        BadRun{"NoMode", "imp", {"system/manager@", "FILE=%good.dmp"}, "IMP-00031"},
        BadRun{"ToUserAlone",
               "imp",
               {"system/manager@", "FILE=%good.dmp", "TOUSER=blake"},
               "IMP-00025: for DBA export files, FROMUSER must be specified with TOUSER option"},
        BadRun{"QualifiedTable",
               "imp",
               {"system/manager@", "FILE=%good.dmp", "TABLES=scott.emp"},
               "IMP-00029: cannot qualify table name by owner (SCOTT), use FROMUSER parameter"},
        BadRun{"UnwritableLog",
               "imp",
               {"system/manager@", "FILE=%good.dmp", "FULL=Y", "LOG=%no/dir/imp.log"},
               "IMP-00021: operating system error - error code (dec 2, hex 0x2)"}),
    [](const ::testing::TestParamInfo<BadRun> &i) { return std::string(i.param.name); });

} // namespace
