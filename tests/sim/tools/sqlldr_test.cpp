// sqlldr as the loader window runs it: a table unloaded as the window
// writes it (control file and data file) and loaded back, rejected records
// in the bad file with their reason in the log, the load methods and the
// limits, and control files and parameters it refuses.

#include "exp_toolfixture.h"

namespace
{

class SqlldrTest : public exptest::ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        makeUser("SCOTT", "tiger");
        const char *shape = "(id NUMBER(6) PRIMARY KEY, name VARCHAR2(30), code CHAR(3), born "
                            "DATE, pay NUMBER(8,2))";
        sql("SCOTT", std::string("CREATE TABLE people ") + shape);
        sql("SCOTT", std::string("CREATE TABLE copy ") + shape);
        sql("SCOTT", "INSERT INTO people VALUES (1, 'Smith, \"Jr\"', 'AB ', "
                     "TO_DATE('1980-12-17 13:45:10', 'YYYY-MM-DD HH24:MI:SS'), 800.5)");
        sql("SCOTT", "INSERT INTO people VALUES (2, NULL, NULL, NULL, NULL)");
        sql("SCOTT", "INSERT INTO people VALUES (3, '山田', 'XYZ', TO_DATE('2001-02-03', "
                     "'YYYY-MM-DD'), -7)");
        sql("SCOTT", "COMMIT");
    }

    // The unload's control file for `table`: its lines as the loader window writes them.
    void writeUnloadControl(const std::string &file, const std::string &table,
                            const std::string &method = "APPEND")
    {
        exptest::writeFile(path(file), "LOAD DATA\r\nINFILE 'SCOTT.PEOPLE.DAT'\r\n" + method +
                                  "\r\nINTO TABLE " + table +
                                  "\r\nFIELDS TERMINATED BY \",\" OPTIONALLY ENCLOSED BY "
                                  "'\"'\r\nTRAILING NULLCOLS\r\n(\r\n"
                                  "  \"ID\",\r\n  \"NAME\",\r\n  \"CODE\",\r\n  \"BORN\" DATE "
                                  "\"yyyy/MM/dd hh24:mi:ss\",\r\n"
                                  "  \"PAY\"\r\n)\r\n");
    }

    exptest::ToolRun load(const std::vector<std::string> &extra,
                           const std::string &ctl = "SCOTT.PEOPLE.CTL")
    {
        std::vector<std::string> args{"'" + connect("scott", "tiger") + "'", "CONTROL=" + path(ctl),
                                      "LOG=" + path("load.log")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run("sqlldr", args);
    }

    std::vector<std::string> rows(const std::string &table)
    {
        return exptest::joinedRows(
            query("SCOTT", "tiger",
                  "SELECT id, name, code, TO_CHAR(born, 'YYYY-MM-DD HH24:MI:SS'), pay FROM " +
                      table + " ORDER BY id"));
    }
};

TEST_F(SqlldrTest, UnloadedTableLoadsBackAndTheBadRowGoesToTheBadFileWithItsReason)
{
    writeUnloadControl("SCOTT.PEOPLE.CTL", "SCOTT.COPY");
    // the unload's data lines: strings quoted, other values bare, every
    // field followed by a comma, CR LF; the third line is not a number
    exptest::writeFile(path("SCOTT.PEOPLE.DAT"), "1,\"Smith, \"\"Jr\"\"\",AB ,1980/12/17 13:45:10,800.5,\r\n"
                                        "2,,,,,\r\n"
                                        "x4,\"Bad\",,,,\r\n"
                                        "3,\"山田\",XYZ,2001/02/03 00:00:00,-7,\r\n");
    auto r = load({"DATA=" + path("SCOTT.PEOPLE.DAT"), "BAD=" + path("people.bad")});
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_OUTPUT_HAS(r, "Commit point reached - logical record count 4");
    EXPECT_EQ(rows("copy"), rows("people"));
    EXPECT_EQ(rows("copy").size(), 3u);
    EXPECT_EQ(exptest::readFile(path("people.bad")), "x4,\"Bad\",,,,\n");
    std::string log = exptest::readFile(path("load.log"));
    EXPECT_NE(
        log.find("Record 3: Rejected - Error on table SCOTT.COPY.\nORA-01722: invalid number"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("  3 Rows successfully loaded.\n  1 Row not loaded due to data errors."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Total logical records read:      4"), std::string::npos) << log;
    EXPECT_EQ(log.find("tiger"), std::string::npos) << "the password stays out of the log";
}

// Records of the stream format end at the terminator the control file
// names: line breaks and carriage returns inside a text are its data, and a
// rejected record goes to the bad file with its terminator.
TEST_F(SqlldrTest, StreamRecordsKeepTheLineBreaksOfTheirTexts)
{
    exptest::writeFile(path("stream.ctl"),
              "LOAD DATA\r\nINFILE 'stream.dat' \"str X'7C220D0A'\"\r\nAPPEND\r\nINTO TABLE SCOTT.COPY\r\n"
              "FIELDS TERMINATED BY \",\" OPTIONALLY ENCLOSED BY '\"'\r\nTRAILING NULLCOLS\r\n"
              "(\"ID\", \"NAME\", \"CODE\")\r\n");
    exptest::writeFile(path("stream.dat"), "1,\"two\r\nlines\",AB ,|\"\r\n"
                                  "2,\"a\nb\rc|\"\"\r\n\",,|\"\r\n"
                                  "x3,\"bad\r\nrow\",,|\"\r\n"
                                  "4,\"last\",,");
    auto r = load({"DATA=" + path("stream.dat"), "BAD=" + path("stream.bad")}, "stream.ctl");
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, name, code FROM copy ORDER BY id")),
              (std::vector<std::string>{"1|two\r\nlines|AB ", "2|a\nb\rc|\"\r\n|~", "4|last|~"}));
    EXPECT_EQ(exptest::readFile(path("stream.bad")), "x3,\"bad\r\nrow\",,|\"\r\n");
}

// LOB columns as Oracle's loader fills them: a field of no length makes an
// empty LOB, not a NULL one; NULLIF (here on a filler field, by = and by
// <>, against a string and BLANKS) and a field the record lacks make it
// NULL; a field longer than 64 KiB goes in whole.
TEST_F(SqlldrTest, LobFieldsAreEmptyUnlessNullifSaysNullAndLongOnesStayWhole)
{
    sql("SCOTT", "CREATE TABLE docs (id NUMBER, body CLOB, note NCLOB, tag VARCHAR2(5))");
    exptest::writeFile(
        path("docs.ctl"),
        "LOAD DATA\nINFILE 'docs.dat'\nAPPEND\nINTO TABLE SCOTT.DOCS\n"
        "FIELDS TERMINATED BY \",\" OPTIONALLY ENCLOSED BY '\"'\nTRAILING NULLCOLS\n"
        "(\"ID\", \"ISNULL\" FILLER CHAR(1), \"BODY\" CHAR(200000) NULLIF \"ISNULL\"='N',\n"
        " \"NOTE\" NULLIF (\"ISNULL\" <> BLANKS), \"TAG\" NULLIF TAG=BLANKS)\n");
    const std::string big(100000, 'x');
    exptest::writeFile(path("docs.dat"), "1,,\"\",\"\",   ,\n"
                                         "2,N,,,t,\n"
                                         "3,,\"a, \"\"b\"\"\",n,x\n"
                                         "4,,\"" +
                                             big +
                                             "\"\n"
                                             "5,X,\"kept\"\n");
    auto r = load({"DATA=" + path("docs.dat")}, "docs.ctl");
    EXPECT_EQ(r.code, 0) << r.output << exptest::readFile(path("load.log"));
    EXPECT_EQ(exptest::joinedRows(query(
                  "SCOTT", "tiger",
                  "SELECT id, NVL(DBMS_LOB.GETLENGTH(body), -1), DBMS_LOB.SUBSTR(body, 10, 1), "
                  "NVL(DBMS_LOB.GETLENGTH(note), -1), tag FROM docs ORDER BY id")),
              (std::vector<std::string>{"1|0|~|0|~", "2|-1|~|-1|t", "3|6|a, \"b\"|1|x",
                                        "4|100000|xxxxxxxxxx|-1|~", "5|4|kept|-1|~"}));
}

TEST_F(SqlldrTest, LoadMethodsTreatTheRowsAlreadyThere)
{
    struct Case {
        const char *method;
        int code;
        std::vector<std::string> rows; // ids after the load; the table holds 1, 2, 3 before it
    } cases[] = {
        {"APPEND", 0, {"1", "2", "3", "7"}},
        {"REPLACE", 0, {"7"}},
        {"TRUNCATE", 0, {"7"}},
        {"INSERT", 1, {"1", "2", "3"}},
    };
    exptest::writeFile(path("one.dat"), "7,\"Seven\",,,,\n");
    for (const Case &c : cases) {
        sql("SCOTT", "DELETE FROM copy");
        sql("SCOTT", "INSERT INTO copy SELECT * FROM people");
        sql("SCOTT", "COMMIT");
        writeUnloadControl("m.ctl", "COPY", c.method);
        auto r = load({"DATA=" + path("one.dat")}, "m.ctl");
        EXPECT_EQ(r.code, c.code) << c.method << r.output;
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id FROM copy ORDER BY id")), c.rows)
            << c.method;
        if (c.code == 1) {
            EXPECT_OUTPUT_HAS(r, "SQL*Loader-601: For INSERT option, table must be empty.");
        }
    }
}

TEST_F(SqlldrTest, InlineDataWithFillersExpressionsConstantsAndWhitespace)
{
    exptest::writeFile(
        path("inline.ctl"),
        "-- a comment line\n"
        "OPTIONS (SKIP=1, ROWS=2)\n"
        "LOAD DATA\nINFILE *\nTRUNCATE INTO TABLE copy\n"
        "FIELDS TERMINATED BY WHITESPACE\n"
        "(id INTEGER EXTERNAL, skipme FILLER, name \"UPPER(:name) || :skipme\", "
        "born DATE \"YYYYMMDD\", code CONSTANT 'K')\n"
        "BEGINDATA\nheader line skipped\n10   x  ann 20200131\n11 y   bob   20200229\n12 z\n");
    auto r = load({"DISCARD=" + path("d.dsc")}, "inline.ctl");
    // the third record lacks fields and the file has no TRAILING NULLCOLS
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_EQ(exptest::joinedRows(query(
                  "SCOTT", "tiger",
                  "SELECT id, name, code, TO_CHAR(born, 'YYYY-MM-DD') FROM copy ORDER BY id")),
              (std::vector<std::string>{"10|ANNx|K  |2020-01-31", "11|BOBy|K  |2020-02-29"}));
    // two rows a bind array: a commit after each
    EXPECT_OUTPUT_HAS(r, "Commit point reached - logical record count 3");
    EXPECT_OUTPUT_HAS(r, "Commit point reached - logical record count 4");
    std::string log = exptest::readFile(path("load.log"));
    EXPECT_NE(log.find("Record 4: Rejected - Error on table SCOTT.COPY, column NAME.\n"
                       "Column not found before end of logical record (use TRAILING NULLCOLS)"),
              std::string::npos)
        << log;
}

// EXPRESSION gives a column its SQL string's value and reads no field of
// the record: the fields after it are the record's next ones.
TEST_F(SqlldrTest, ExpressionColumnsReadNoField)
{
    exptest::writeFile(path("expr.ctl"),
                       "LOAD DATA\nINFILE *\nAPPEND INTO TABLE copy\nFIELDS TERMINATED BY ','\n"
                       "(id, name EXPRESSION \"'N' || TO_CHAR(:id * 2)\", code, pay EXPRESSION \"LENGTH(:code) + 0.5\")\n"
                       "BEGINDATA\n1,ab\n2,xyz\n");
    auto r = load({}, "expr.ctl");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, name, code, pay FROM copy ORDER BY id")),
              (std::vector<std::string>{"1|N2|ab |2.5", "2|N4|xyz|3.5"}));
    std::string log = exptest::readFile(path("load.log"));
    EXPECT_NE(log.find("\"NAME\"                                                     EXPRESSION\n"
                       "    SQL string for column : \"'N' || TO_CHAR(:id * 2)\"\n"),
              std::string::npos)
        << log;
}

// A data file of fixed columns: POSITION ranges, numbers and a date read
// from their places, blank columns NULL, and the log showing each field's
// place and length.
TEST_F(SqlldrTest, FixedColumnsLoadFromTheirPositions)
{
    exptest::writeFile(path("fixed.ctl"),
                       "LOAD DATA\nINFILE 'fixed.dat'\nREPLACE\nINTO TABLE copy TRAILING NULLCOLS\n"
                       "(id POSITION(1:4) INTEGER EXTERNAL,\n name POSITION(6:15) CHAR,\n"
                       " pay POSITION(17:23) DECIMAL EXTERNAL,\n"
                       " born POSITION(25:35) DATE \"DD-MON-YYYY\")\n");
    // columns 1-4, 6-15, 17-23 and 25-35 (山田 is six bytes)
    exptest::writeFile(path("fixed.dat"), "7369 SMITH       800.00 17-DEC-1980\n"
                                          "7499 山田     1600.5\n"
                                          "7521             -12.25 22-FEB-1981\n");
    auto r = load({}, "fixed.ctl");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(rows("copy"), (std::vector<std::string>{"7369|SMITH|~|1980-12-17 00:00:00|800",
                                                      "7499|山田|~|~|1600.5",
                                                      "7521|~|~|1981-02-22 00:00:00|-12.25"}));
    std::string log = exptest::readFile(path("load.log"));
    EXPECT_NE(log.find("\"NAME\"                               6:15    10             CHARACTER"),
              std::string::npos)
        << log;
}

// WHEN loads the records whose fields meet every condition (compared as
// read, before NULLIF) and discards the others to the discard file; the
// log states the conditions and counts the records they left out.
TEST_F(SqlldrTest, WhenConditionsDiscardTheRecordsThatFailThem)
{
    exptest::writeFile(path("when.ctl"),
                       "LOAD DATA\nINFILE *\nDISCARDFILE 'when.dsc'\nAPPEND\nINTO TABLE copy\n"
                       "WHEN (code != 'X') AND name <> BLANKS\n"
                       "FIELDS TERMINATED BY ',' TRAILING NULLCOLS\n"
                       "(id, name, code NULLIF code = 'N')\n"
                       "BEGINDATA\n1,ann,A\n2,bob,X\n3,  ,A\n4,dan,N\n5,eve\n");
    auto r = load({}, "when.ctl");
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_EQ(rows("copy"), (std::vector<std::string>{"1|ann|A  |~|~", "4|dan|~|~|~", "5|eve|~|~|~"}));
    EXPECT_EQ(exptest::readFile(path("when.dsc")), "2,bob,X\n3,  ,A\n");
    std::string log = exptest::readFile(path("load.log"));
    for (const char *line :
         {"Table SCOTT.COPY, loaded when \"CODE\" != 0X58(character 'X') AND \"NAME\" != BLANKS\n",
          "Record 2: Discarded - failed all WHEN clauses.\n", "Record 3: Discarded - failed all WHEN clauses.\n",
          "  3 Rows successfully loaded.\n", "  2 Rows not loaded because all WHEN clauses were failed.\n",
          "  0 Rows not loaded because all fields were null.\n", "Total logical records discarded: 2\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// Values the loader makes: SEQUENCE going on from the column's MAX (a
// rejected record keeps its number, so the next skips it), RECNUM the
// record's number in the file, SYSDATE the load's date.
TEST_F(SqlldrTest, GeneratedSequenceRecnumAndSysdate)
{
    sql("SCOTT", "INSERT INTO copy (id, name) VALUES (100, 'old')");
    sql("SCOTT", "COMMIT");
    exptest::writeFile(path("gen.ctl"),
                       "LOAD DATA\nINFILE *\nAPPEND\nINTO TABLE copy\nFIELDS TERMINATED BY ','\n"
                       "(id SEQUENCE(MAX, 10), name CHAR(3), pay RECNUM, born SYSDATE, code CONSTANT 'K')\n"
                       "BEGINDATA\nann\nbobby\ncat\n");
    auto r = load({}, "gen.ctl");
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger",
                                        "SELECT id, name, pay, code, CASE WHEN TRUNC(born) = TRUNC(SYSDATE) "
                                        "THEN 'today' END FROM copy ORDER BY id")),
              (std::vector<std::string>{"100|old|~|~|~", "110|ann|1|K  |today", "130|cat|3|K  |today"}));
    // a number to start from and a step
    exptest::writeFile(path("gen.ctl"), "LOAD DATA\nINFILE *\nTRUNCATE\nINTO TABLE copy\n"
                                        "(id SEQUENCE(7, 3), name)\nBEGINDATA\nx\ny\n");
    r = load({}, "gen.ctl");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, name FROM copy ORDER BY id")),
              (std::vector<std::string>{"7|x", "10|y"}));
    EXPECT_NE(exptest::readFile(path("load.log")).find("\"ID\"" + std::string(26 + 29, ' ') + "SEQUENCE (7, 3)\n"),
              std::string::npos);
}

// Values at the edges of their types load as the server takes them: a
// BINARY_DOUBLE over its whole range, beyond NUMBER's, and dates BC; a
// signed year's mask takes the blank Oracle writes for a year of our era.
TEST_F(SqlldrTest, BinaryDoublesAndDatesBCLoadWhole)
{
    sql("SCOTT", "CREATE TABLE edges (id NUMBER, d BINARY_DOUBLE, born DATE)");
    exptest::writeFile(path("edges.ctl"),
                       "LOAD DATA\nINFILE *\nINTO TABLE edges\nFIELDS TERMINATED BY ','\n"
                       "(id, d, born DATE \"SYYYY-MM-DD\")\n"
                       "BEGINDATA\n1,1.5e300,-0044-03-15\n2,-1.7976931348623157E308,-4712-01-01\n"
                       "3,2.5,2024-02-29\n4,1, 2024-03-01\n");
    auto r = load({}, "edges.ctl");
    EXPECT_EQ(r.code, 0) << r.output << exptest::readFile(path("load.log"));
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger",
                                        "SELECT id, TO_CHAR(d), TO_CHAR(born, 'SYYYY-MM-DD') "
                                        "FROM edges ORDER BY born")),
              (std::vector<std::string>{"2|-1.7976931348623157E+308|-4712-01-01",
                                        "1|1.5E+300|-0044-03-15", "3|2.5E+000| 2024-02-29",
                                        "4|1.0E+000| 2024-03-01"}));
}

// In a SQL string a single-quoted literal is text, colons and all, and a
// field is named with escaped quotes, as Oracle's loader reads them.
// CONTINUEIF and CONCATENATE make one logical record of several physical
// ones: THIS and NEXT test bytes at a position of this record or the next
// (taken out of every record unless PRESERVE), LAST the record's last
// non-blank characters.
TEST_F(SqlldrTest, ContinuedRecordsLoadAsOneLogicalRecord)
{
    const struct {
        const char *clause, *data;
        std::vector<std::string> rows;
        const char *logged;
    } cases[] = {
        {"CONTINUEIF THIS (1:2) = '%%'", "%%1,ab\n%%cd\n..ef\n%%2,x\n..y\n", {"1|abcdef", "2|xy"},
         "Continuation:    1:2 = 0X2525(character '%%'), in current physical record"},
        {"CONTINUEIF NEXT (1) = '+'", " 1,ab\n+cd\n+ef\n 2,xy\n", {"1|abcdef", "2|xy"},
         "Continuation:    1:1 = 0X2b(character '+'), in next physical record"},
        {"CONTINUEIF NEXT PRESERVE (1:1) = '+'", "1,ab\n+cd\n2,x\n", {"1|ab+cd", "2|x"}, nullptr},
        {"CONTINUEIF LAST = '&'", "1,ab&\ncd&  \nef\n2,x\n", {"1|abcdef", "2|x"},
         "Continuation:    Last non-white character = 0X26(character '&'), in current physical record"},
        {"CONTINUEIF LAST PRESERVE = '-'", "1,ab-\ncd\n", {"1|ab-cd"}, nullptr},
        {"CONTINUEIF THIS (1) <> '.'", "x1,a\nyb\n.c\nz2,q\n.r\n", {"1|abc", "2|qr"}, nullptr},
        {"CONTINUEIF THIS (1) = X'2a'", "*1,a\n b\n 2,c\n", {"1|ab", "2|c"}, nullptr},
        {"CONCATENATE 2", "1,ab\ncd\n2,x\ny\n", {"1|abcd", "2|xy"},
         "Continuation:    2 physical records concatenated"},
    };
    for (const auto &c : cases) {
        exptest::writeFile(path("cont.ctl"), std::string("LOAD DATA\nINFILE *\n") + c.clause +
                                                 "\nTRUNCATE INTO TABLE copy\nFIELDS TERMINATED BY ','\n"
                                                 "(id, name)\nBEGINDATA\n" + c.data);
        auto r = load({}, "cont.ctl");
        EXPECT_EQ(r.code, 0) << c.clause << "\n" << r.output;
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, name FROM copy ORDER BY id")), c.rows)
            << c.clause;
        const std::string log = exptest::readFile(path("load.log"));
        EXPECT_NE(log.find("Total logical records read:      " + std::to_string(c.rows.size()) + "\n"),
                  std::string::npos)
            << c.clause << "\n" << log;
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.clause << "\n" << log;
    }
}

TEST_F(SqlldrTest, SqlStringsKeepTheColonsOfTheirLiteralsAndNameQuotedFields)
{
    exptest::writeFile(path("masks.ctl"),
              "LOAD DATA\nINFILE *\nAPPEND INTO TABLE copy\nFIELDS TERMINATED BY ','\n"
              "(\"ID\", \"NAME\" CHAR \"':x:' || :NAME\", "
              "\"BORN\" CHAR \"TO_DATE(:\\\"BORN\\\", 'YYYY-MM-DD HH24:MI:SS')\")\n"
              "BEGINDATA\n7,ann,2020-01-31 13:14:15\n");
    auto r = load({}, "masks.ctl");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(rows("copy"), (std::vector<std::string>{"7|:x:ann|~|2020-01-31 13:14:15|~"}));
}

TEST_F(SqlldrTest, SkipLoadErrorsAndDiscardsLimitTheRun)
{
    writeUnloadControl("SCOTT.PEOPLE.CTL", "SCOTT.COPY");
    exptest::writeFile(path("d.dat"), "1,a,,,,\n2,b,,,,\nbad,c,,,,\n,,,,,\n5,e,,,,\nbad,f,,,,\n7,g,,,,\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> ids;
        const char *inLog;
    } cases[] = {
        {{"SKIP=1", "LOAD=2"}, 2, {"2"}, "Total logical records skipped:   1"},
        {{"SKIP=4", "LOAD=1"}, 0, {"5"}, "Total logical records read:      1"},
        {{"ERRORS=0"}, 2, {"1", "2"}, "MAXIMUM ERROR COUNT EXCEEDED"},
        {{"ERRORS=1", "ROWS=1"}, 2, {"1", "2", "5"}, "MAXIMUM ERROR COUNT EXCEEDED"},
        // five fields of 259 bytes: a bind array of 1300 bytes holds one row
        {{"BINDSIZE=1300", "LOAD=2"},
         0,
         {"1", "2"},
         "Space allocated for bind array:          1295 bytes(1 rows)"},
        {{"DISCARD=" + path("d.dsc")},
         2,
         {"1", "2", "5", "7"},
         "Record 4: Discarded - all columns null."},
    };
    for (const Case &c : cases) {
        sql("SCOTT", "DELETE FROM copy");
        sql("SCOTT", "COMMIT");
        std::vector<std::string> args = c.args;
        args.push_back("DATA=" + path("d.dat"));
        auto r = load(args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << r.output;
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id FROM copy ORDER BY id")), c.ids)
            << c.args[0];
        EXPECT_NE(exptest::readFile(path("load.log")).find(c.inLog), std::string::npos) << c.args[0];
    }
    EXPECT_EQ(exptest::readFile(path("d.dsc")), ",,,,,\n");
}

// DISCARDMAX: the load stops when the discards reach the limit (0 and 1
// both stop at the first), the records accepted before it are loaded and
// kept, and the discard file is written under the data file's name beside
// the control file.
TEST_F(SqlldrTest, DiscardLimitStopsAtItsDiscardAndKeepsTheAcceptedRows)
{
    writeUnloadControl("SCOTT.PEOPLE.CTL", "SCOTT.COPY");
    std::filesystem::create_directories(path("data"));
    exptest::writeFile(path("data/d2.dat"), "1,a,,,,\n,,,,,\n3,c,,,,\n,,,,,\n5,e,,,,\n");
    struct Case {
        const char *limit;
        std::vector<std::string> ids;
        int read, discarded;
    } cases[] = {
        {"DISCARDMAX=0", {"1"}, 2, 1},
        {"DISCARDMAX=1", {"1"}, 2, 1},
        {"DISCARDMAX=2", {"1", "3"}, 4, 2},
        {"DISCARDMAX=3", {"1", "3", "5"}, 5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        sql("SCOTT", "DELETE FROM copy");
        sql("SCOTT", "COMMIT");
        std::filesystem::remove(path("d2.dsc"));
        auto r = load({c.limit, "DATA=" + path("data/d2.dat")});
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id FROM copy ORDER BY id")), c.ids);
        const std::string log = exptest::readFile(path("load.log"));
        auto has = [&](const std::string &text) { return log.find(text) != std::string::npos; };
        const size_t n = c.ids.size();
        EXPECT_TRUE(has("  " + std::to_string(n) + (n == 1 ? " Row" : " Rows") + " successfully loaded."))
            << log;
        EXPECT_TRUE(has("Total logical records read:      " + std::to_string(c.read))) << log;
        EXPECT_TRUE(has("Total logical records discarded: " + std::to_string(c.discarded))) << log;
        EXPECT_TRUE(has("  Discard File: " + path("d2.dsc"))) << log;
        // Not an error count, nor an aborted load.
        EXPECT_FALSE(has("MAXIMUM ERROR COUNT EXCEEDED")) << log;
        EXPECT_EQ(r.output.find("SQL*Loader-2026"), std::string::npos) << r.output;
        std::string discards;
        for (int i = 0; i < c.discarded; ++i)
            discards += ",,,,,\n";
        EXPECT_EQ(exptest::readFile(path("d2.dsc")), discards);
    }
}

struct BadLoad {
    const char *name;
    const char *control; // written as x.ctl; empty: none written
    std::vector<std::string> args;
    int code;
    const char *message;
};

void PrintTo(const BadLoad &b, std::ostream *os)
{
    *os << b.name;
}

class SqlldrFailureTest : public SqlldrTest, public ::testing::WithParamInterface<BadLoad>
{
};

TEST_P(SqlldrFailureTest, AnswersWithTheLoadersMessageAndExitCode)
{
    const BadLoad &b = GetParam();
    if (*b.control)
        exptest::writeFile(path("x.ctl"), b.control);
    exptest::writeFile(path("x.dat"), "1,a\n");
    std::vector<std::string> args{"CONTROL=" + path("x.ctl"), "DATA=" + path("x.dat")};
    for (const auto &a : b.args)
        args.push_back(a == "@"      ? "USERID='" + connect("scott", "tiger") + "'"
                       : a == "@bad" ? "USERID=scott/nope@" + alias_
                                     : a);
    auto r = run("sqlldr", args);
    EXPECT_EQ(r.code, b.code) << r.output;
    EXPECT_OUTPUT_HAS(r, b.message);
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT COUNT(*) FROM copy")),
              std::vector<std::string>{"0"});
}

const char *const kGood =
    "LOAD DATA INFILE 'x.dat' INTO TABLE copy FIELDS TERMINATED BY ',' (id, name)";

INSTANTIATE_TEST_SUITE_P(
    Inputs, SqlldrFailureTest,
    ::testing::Values(
        BadLoad{"NoLoadKeyword",
                "DATA INFILE 'x.dat' INTO TABLE copy (id)",
                {"@"},
                1,
                "SQL*Loader-350: Syntax error at line 1.\nExpecting keyword LOAD, found \"DATA\"."},
        BadLoad{"UnclosedFieldList",
                "LOAD DATA\nINFILE 'x.dat'\nINTO TABLE copy\n(id, name",
                {"@"},
                1,
                "SQL*Loader-350: Syntax error at line 4."},
        BadLoad{"UnterminatedString",
                "LOAD DATA INFILE 'x.dat INTO TABLE copy (id)",
                {"@"},
                1,
                "SQL*Loader-350"},
        BadLoad{"UnknownClause",
                "LOAD DATA INFILE 'x.dat' READBUFFERS 4 INTO TABLE copy (id)",
                {"@"},
                1,
                "SQL*Loader-350"},
        BadLoad{"ContinuationEndsBeforeItStarts",
                "LOAD DATA INFILE 'x.dat' CONTINUEIF THIS (3:2) = '*' INTO TABLE copy (id)",
                {"@"},
                1,
                "SQL*Loader-350: Syntax error at line 1.\nCONTINUEIF position 3:2 ends before it starts."},
        BadLoad{"ContinuationStringLongerThanItsPositions",
                "LOAD DATA INFILE 'x.dat' CONTINUEIF NEXT (1:1) = '**' INTO TABLE copy (id)",
                {"@"},
                1,
                "SQL*Loader-350: Syntax error at line 1.\nCONTINUEIF string is longer than its positions 1:1."},
        BadLoad{"ContinuationWithoutOperator",
                "LOAD DATA INFILE 'x.dat' CONTINUEIF LAST '*' INTO TABLE copy (id)",
                {"@"},
                1,
                "SQL*Loader-350"},
        BadLoad{"BadHexDelimiter",
                "LOAD DATA INFILE 'x.dat' INTO TABLE copy FIELDS TERMINATED BY X'2' (id)",
                {"@"},
                1,
                "SQL*Loader-350"},
        BadLoad{"MissingControlFile", "", {"@"}, 3, "SQL*Loader-500: Unable to open file"},
        BadLoad{"MissingDataFile",
                kGood,
                {"@", "DATA=/no/such.dat"},
                3,
                "SQL*Loader-500: Unable to open file (/no/such.dat)"},
        BadLoad{"UnknownTable",
                "LOAD DATA INFILE 'x.dat' INTO TABLE nothere FIELDS TERMINATED BY ',' (id)",
                {"@"},
                1,
                "SQL*Loader-941: Error during describe of table SCOTT.NOTHERE"},
        BadLoad{"UnknownColumn",
                "LOAD DATA INFILE 'x.dat' INTO TABLE copy FIELDS TERMINATED BY ',' (id, nosuch)",
                {"@"},
                1,
                "SQL*Loader-466: Column NOSUCH does not exist in table SCOTT.COPY."},
        BadLoad{"UnknownBindInSqlString",
                "LOAD DATA INFILE 'x.dat' INTO TABLE copy FIELDS TERMINATED BY ',' (id, name "
                "\"LOWER(:other)\")",
                {"@"},
                1,
                "SQL*Loader-291"},
        BadLoad{"UnknownKeyword",
                kGood,
                {"@", "COLOUR=red"},
                1,
                "LRM-00101: unknown parameter name 'COLOUR'"},
        BadLoad{"BadNumber",
                kGood,
                {"@", "ERRORS=many"},
                1,
                "SQL*Loader-100: Syntax error on command-line"},
        BadLoad{"WrongPassword", kGood, {"@bad"}, 1, "ORA-01017"},
        // The external table path is none the server has: asked for, on the
        // command line or in OPTIONS, it loads nothing rather than load by
        // another path.
        BadLoad{"ExternalTableExecute", kGood, {"@", "EXTERNAL_TABLE=EXECUTE"}, 1, "ORA-03001: unimplemented feature"},
        BadLoad{"ExternalTableGenerateOnly", kGood, {"@", "external_table=generate_only"}, 1,
                "ORA-03001: unimplemented feature"},
        BadLoad{"ExternalTableInOptions",
                "OPTIONS (EXTERNAL_TABLE=EXECUTE) LOAD DATA INFILE 'x.dat' INTO TABLE copy FIELDS TERMINATED BY ',' "
                "(id, name)",
                {"@"},
                1,
                "ORA-03001: unimplemented feature"},
        BadLoad{"ExternalTableUnknownValue", kGood, {"@", "EXTERNAL_TABLE=SOMETIMES"}, 1,
                "SQL*Loader-134: invalid option specified for EXTERNAL_TABLE parameter"}),
    [](const ::testing::TestParamInfo<BadLoad> &i) { return std::string(i.param.name); });

TEST_F(SqlldrTest, PasswordAskedOnStandardInputIsNotShown)
{
    exptest::writeFile(path("x.ctl"), kGood);
    exptest::writeFile(path("x.dat"), "1,a\n");
    auto r = run("sqlldr", {"scott@" + alias_, "CONTROL=" + path("x.ctl"), "LOG=" + path("x.log")},
                 "tiger\n");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_OUTPUT_HAS(r, "Password: ");
    EXPECT_EQ(r.output.find("tiger"), std::string::npos);
    EXPECT_EQ(exptest::readFile(path("x.log")).find("tiger"), std::string::npos);
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, name FROM copy")),
              std::vector<std::string>{"1|a"});
}

} // namespace

namespace
{

// SILENT, on the command line or in the control file's OPTIONS, keeps
// what it names out: the banner from the terminal (the log keeps it), the
// commit points, the log's record-by-record rejects and discards (their
// counts stay); a word it does not know is refused.
TEST_F(SqlldrTest, SilentKeepsWhatItNamesOut)
{
    exptest::writeFile(path("s.dat"), "1,a\nx,b\n2,c\n9,d\n");
    const std::string body = "LOAD DATA\nINFILE 's.dat'\nAPPEND INTO TABLE copy\nWHEN (id != '9')\n"
                             "FIELDS TERMINATED BY ','\n(id, name)\n";
    const struct {
        const char *name, *options;
        std::vector<std::string> args;
        bool banner, commit, rejects, discards;
    } cases[] = {
        {"none", "", {}, true, true, true, true},
        {"header_and_feedback", "", {"SILENT=(HEADER,FEEDBACK)"}, false, false, true, true},
        {"errors_and_discards_in_options", "OPTIONS (SILENT=(ERRORS, DISCARDS))\n", {}, true, true, false, false},
        {"all", "", {"SILENT=ALL"}, false, false, false, false},
    };
    for (const auto &c : cases) {
        sql("SCOTT", "DELETE FROM copy");
        sql("SCOTT", "COMMIT");
        exptest::writeFile(path("s.ctl"), c.options + body);
        auto r = load(c.args, "s.ctl");
        EXPECT_EQ(r.code, 2) << c.name << r.output;
        const std::string log = exptest::readFile(path("load.log"));
        EXPECT_EQ(r.output.find("SQL*Loader: Release") != std::string::npos, c.banner) << c.name << r.output;
        EXPECT_NE(log.find("SQL*Loader: Release"), std::string::npos) << c.name << log;
        EXPECT_EQ(r.output.find("Commit point reached") != std::string::npos, c.commit) << c.name;
        EXPECT_EQ(log.find("Record 2: Rejected") != std::string::npos, c.rejects) << c.name << log;
        EXPECT_EQ(log.find("Record 4: Discarded") != std::string::npos, c.discards) << c.name << log;
        EXPECT_NE(log.find("  2 Rows successfully loaded.\n  1 Row not loaded due to data errors.\n"
                           "  1 Row not loaded because all WHEN clauses were failed."),
                  std::string::npos)
            << c.name << log;
    }
    exptest::writeFile(path("s.ctl"), body);
    auto bad = load({"SILENT=NOISE"}, "s.ctl");
    EXPECT_EQ(bad.code, 1) << bad.output;
    EXPECT_OUTPUT_HAS(bad, "LRM-00121: 'NOISE' is not an allowable value for 'silent'");
}

} // namespace

namespace {

// NOT_USED is the conventional path; a direct load asked for besides the
// external table path is made, as the loader lets DIRECT win.
TEST_F(SqlldrTest, ExternalTableNotUsedOrOverriddenByDirectLoads)
{
    exptest::writeFile(path("x.ctl"), "LOAD DATA INFILE 'x.dat' APPEND INTO TABLE copy FIELDS TERMINATED BY ',' "
                                      "(id, name)");
    int loaded = 0;
    for (std::vector<std::string> extra : {std::vector<std::string>{"EXTERNAL_TABLE=NOT_USED"},
                                           std::vector<std::string>{"EXTERNAL_TABLE=EXECUTE", "DIRECT=TRUE"}}) {
        std::vector<std::string> args{"USERID='" + connect("scott", "tiger") + "'", "CONTROL=" + path("x.ctl"),
                                      "DATA=" + path("x.dat"), "LOG=" + path("x.log")};
        args.insert(args.end(), extra.begin(), extra.end());
        exptest::writeFile(path("x.dat"), std::to_string(loaded + 1) + ",a\n" + std::to_string(loaded + 2) + ",b\n");
        auto r = run("sqlldr", args);
        EXPECT_EQ(r.code, 0) << r.output << exptest::readFile(path("x.log"));
        loaded += 2;
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT COUNT(*) FROM copy")),
                  std::vector<std::string>{std::to_string(loaded)});
    }
}

} // namespace

namespace {

// The conventional path tells each commit point; a direct load tells only
// that it completed, with the count of logical records it read.
TEST_F(SqlldrTest, DirectLoadTellsItsEndNotCommitPoints)
{
    exptest::writeFile(path("d.ctl"), "LOAD DATA INFILE 'd.dat' APPEND INTO TABLE copy FIELDS TERMINATED BY ',' "
                                      "(id, name)");
    exptest::writeFile(path("d.dat"), "1,a\n2,b\n3,c\n");
    const struct {
        const char *direct;
        std::vector<std::string> told, untold;
    } cases[] = {
        {"FALSE",
         {"Commit point reached - logical record count 1\n", "Commit point reached - logical record count 3\n"},
         {"Load completed"}},
        {"TRUE", {"Load completed - logical record count 3.\n"}, {"Commit point reached"}},
    };
    for (const auto &c : cases) {
        sql("SCOTT", "DELETE FROM copy");
        sql("SCOTT", "COMMIT");
        auto r = run("sqlldr", {"USERID='" + connect("scott", "tiger") + "'", "CONTROL=" + path("d.ctl"),
                                "DATA=" + path("d.dat"), "LOG=" + path("d.log"), "ROWS=1",
                                std::string("DIRECT=") + c.direct});
        EXPECT_EQ(r.code, 0) << c.direct << r.output;
        for (const std::string &t : c.told)
            EXPECT_NE(r.output.find(t), std::string::npos) << c.direct << ": " << t << "\n" << r.output;
        for (const std::string &t : c.untold)
            EXPECT_EQ(r.output.find(t), std::string::npos) << c.direct << ": " << t << "\n" << r.output;
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT COUNT(*) FROM copy")),
                  std::vector<std::string>{"3"});
    }
}

} // namespace
