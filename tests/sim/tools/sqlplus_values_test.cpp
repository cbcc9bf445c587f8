// How the home's sqlplus shows values without a format: numbers fitted to
// their column (rounded decimals, else scientific notation), LOB and LONG
// values cut at SET LONG, BLOB bytes in hexadecimal, and values holding a
// zero byte printed whole.
#include "toolrun.h"

#include <algorithm>

using namespace tooltest;

namespace {

class SqlPlusValues : public ToolFixture {
protected:
    // The rows of a query run by sqlplus -S as SCOTT, heading and feedback off.
    std::string rows(const std::string &settings, const std::string &query)
    {
        writeFile(dir_ + "/v.sql", "set heading off feedback off pagesize 0\n" + settings + "\n" +
                                       query + "\nexit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@v"}, {}, dir_);
        EXPECT_EQ(r.code, 0) << r.out;
        return r.out;
    }
};

TEST_F(SqlPlusValues, NumbersFitTheirColumn)
{
    struct Case {
        const char *expression, *settings, *shown;
    } cases[] = {
        {"2450", "", "      2450"},
        {"8750/3", "", "2916.66667"},
        {"1/3", "", ".333333333"},
        {"-2/3", "", "-.66666667"},
        {"1/7000", "", ".000142857"},
        {"2.50000000001", "", "       2.5"},
        {"1234567890", "", "1234567890"},
        {"123456789.7", "", " 123456790"},
        {"9999999999.6", "", "1.0000E+10"},
        {"12345678901234", "", "1.2346E+13"},
        {"-1e20", "", "-1.000E+20"},
        {"1/3000000", "", "3.3333E-07"},
        {"0.0000000006", "", "6.0000E-10"},
        {"1e-130", "", "1.000E-130"},
        {"1e125", "", "1.000E+125"},
        {"1/3", "set numwidth 5", ".3333"},
        {"12.5", "set numwidth 5", " 12.5"},
        {"1/3", "set numwidth 15", ".33333333333333"},
        {"123456", "set numwidth 5", "1E+05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(c.settings, std::string("select ") + c.expression + " v from dual;"),
                  std::string(c.shown) + "\n")
            << c.expression << " " << c.settings;
}

TEST_F(SqlPlusValues, ColumnNumberFormats)
{
    struct Case {
        const char *model, *value, *shown;
    } cases[] = {
        {"99,999.00", "2450", "  2,450.00"},
        {"99,999.00", "950", "    950.00"},
        {"99,999.00", "-1234.567", " -1,234.57"},
        {"99,999.00", "123456", "##########"},
        {"$9,990", "300", "   $300"},
        {"$9,990", "0", "     $0"},
        {"$9,990", "-1400", "-$1,400"},
        {"09999", "7499", " 07499"},
        {"999.99", "-0.5", "   -.50"},
        {"999.99", "0.001", "    .00"},
        {"999", "0", "   0"},
        {"999", "0.4", "   0"},
        {"99", "99.5", "###"},
        {"9.99EEEE", "12345", " 1.23E+04"},
        {"9.99EEEE", "-0.000123", "-1.23E-04"},
        {"999MI", "-5", "  5-"},
        {"999MI", "5", "  5"},
        {"999PR", "-5", "  <5>"},
        {"999PR", "5", "   5"},
        {"B999", "0", ""},
        {"B999", "3", "   3"},
        {"S9999", "5", "   +5"},
        {"S9999", "-5", "   -5"},
        {"9999S", "-5", "   5-"},
        {"999V99", "1.234", "   123"},
        {"fm999.99", "2.5", "   2.50"},
        {"9G999D99", "1234.5", " 1,234.50"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(std::string("column v format ") + c.model,
                       std::string("select ") + c.value + " v from dual;"),
                  std::string(c.shown) + "\n")
            << c.model << " " << c.value;
    // NULL stays blank; a heading wider than the model widens the column.
    EXPECT_EQ(rows("set heading on pagesize 14\ncolumn amount format 9.9\ncolumn amount2 format 9.9",
                   "select 2.25 amount, to_number(null) amount2 from dual;"),
              "\nAMOUNT AMOUNT2\n------ -------\n   2.3\n\n");
}

// A DATE column is as wide as the session's date format writes.
TEST_F(SqlPlusValues, DatesTakeTheWidthOfTheSessionsFormat)
{
    scott("CREATE TABLE hired (d DATE, n VARCHAR2(3))");
    scott("INSERT INTO hired VALUES (TO_DATE('1980-12-17 08:05:09', 'YYYY-MM-DD HH24:MI:SS'), 'x')");
    const struct {
        const char *format, *shown;
    } cases[] = {
        {"DD-MON-RR", "17-DEC-80 x"},
        {"YYYY-MM-DD HH24:MI:SS", "1980-12-17 08:05:09 x"},
        {"fmDD Month YYYY", "17 December 1980  x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows("alter session set nls_date_format = '" + std::string(c.format) + "';",
                       "select d, n from hired;"),
                  std::string(c.shown) + "\n")
            << c.format;
}

// TIMESTAMP values show their fraction to the column's precision through
// the session's timestamp formats, in a column wide enough for any of them:
// a nine-digit fraction or a zone never wraps onto a second line.
TEST_F(SqlPlusValues, TimestampsShowTheirFractionInTheirWidth)
{
    scott("CREATE TABLE stamps (t6 TIMESTAMP, t9 TIMESTAMP(9), t0 TIMESTAMP(0), "
          "tz TIMESTAMP(3) WITH TIME ZONE, lt TIMESTAMP WITH LOCAL TIME ZONE)");
    scott("INSERT INTO stamps VALUES (TIMESTAMP '2026-12-16 20:09:49.123456', "
          "TIMESTAMP '2026-12-16 20:09:49.123456789', TIMESTAMP '2026-12-16 08:09:49', "
          "TO_TIMESTAMP_TZ('2026-12-16 20:09:49.5 +05:30', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), "
          "TIMESTAMP '2026-12-16 20:09:49.25')");
    auto padded = [](const std::string &v) { return v + std::string(75 - v.size(), ' ') + " x\n"; };
    const struct {
        const char *settings, *column, *shown;
    } cases[] = {
        {"", "t6", "16-DEC-26 08.09.49.123456 PM"},
        {"", "t9", "16-DEC-26 08.09.49.123456789 PM"},
        {"", "t0", "16-DEC-26 08.09.49 AM"},
        {"", "tz", "16-DEC-26 08.09.49.500 PM +05:30"},
        {"", "lt", "16-DEC-26 08.09.49.250000 PM"},
        {"alter session set nls_timestamp_format = 'YYYY-MM-DD HH24:MI:SSXFF';", "t9",
         "2026-12-16 20:09:49.123456789"},
        {"alter session set nls_timestamp_tz_format = 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM';", "tz",
         "2026-12-16 20:09:49.500 +05:30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(std::string("set linesize 100\n") + c.settings,
                       std::string("select ") + c.column + ", 'x' from stamps;"),
                  padded(c.shown))
            << c.settings << c.column;
    // The heading's underline is as wide as the column.
    EXPECT_EQ(rows("set heading on pagesize 10 linesize 100", "select t6 from stamps;"),
              "\nT6\n" + std::string(75, '-') + "\n16-DEC-26 08.09.49.123456 PM\n\n");
}

// The SET options of how values and headings show, and those whose OFF is
// how output already is, taken without a word.
TEST_F(SqlPlusValues, SetOptionsOfTheOutput)
{
    scott("CREATE TABLE pays (name VARCHAR2(6), pay NUMBER, bonus NUMBER)");
    scott("INSERT INTO pays VALUES ('SMITH', 1234.5, NULL)");
    const struct {
        const char *settings, *query, *shown;
    } cases[] = {
        {"set null [none]", "select name, bonus from pays;", "SMITH      [none]\n"},
        {"set null ''", "select bonus, name from pays;", "           SMITH\n"},
        {"set null '(nothing)'\ncolumn bonus format 999", "select bonus, name from pays;", "(noth SMITH\n"},
        {"set numformat 99,999.99", "select pay, bonus from pays;", "  1,234.50\n"},
        {"set numformat 99,999.99\ncolumn pay format 9999", "select pay from pays;", " 1235\n"},
        {"set numformat 99,999.99\nset numformat \"\"", "select pay from pays;", "    1234.5\n"},
        {"column w format a7", "select rpad(name, 12, '*') || 'xyz' w from pays;", "SMITH**\n*****xy\nz\n\n"},
        {"set wrap off\ncolumn w format a7", "select rpad(name, 12, '*') || 'xyz' w from pays;", "SMITH**\n"},
        {"set escape on", "prompt 50\\&more", "50&more\n"},
        {"set escape ^", "prompt a^&b", "a&b\n"},
        {"set scan off", "prompt a&b", "a&b\n"},
        {"set arraysize 200 pause off tab off autotrace off", "prompt done", "done\n"},
        {"set arraysize 0", "prompt done", "SP2-0267: arraysize option 0 out of range (1 through 5000)\ndone\n"},
        {"set numformat 9x9", "prompt done", "SP2-0246: Illegal FORMAT string \"9x9\"\ndone\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(c.settings, c.query), c.shown) << c.settings;
    // SHOW tells each of them as it stands.
    EXPECT_EQ(rows("set null '-' numformat 99.9 underline = escape ^ wrap off arraysize 50 numwidth 12\n"
                   "set define off",
                   "show null\nshow numformat\nshow underline\nshow escape\nshow wrap\nshow arraysize\n"
                   "show numwidth\nshow long\nshow define"),
              "null \"-\"\nnumformat \"99.9\"\nunderline \"=\" (hex 3d)\nescape \"^\" (hex 5e)\n"
              "wrap : lines will be truncated\narraysize 50\nnumwidth 12\nlong 80\ndefine OFF\n");
    // The underline's character, or none.
    EXPECT_EQ(rows("set heading on pagesize 10 underline =", "select name from pays;"),
              "\nNAME\n======\nSMITH\n\n");
    EXPECT_EQ(rows("set heading on pagesize 10 underline off", "select name from pays;"),
              "\nNAME\nSMITH\n\n");
}

// COLUMN's headings in lines ("|"), their justification, how a long value
// goes on (WRAPPED, WORD_WRAPPED, TRUNCATED) and its NULL text.
TEST_F(SqlPlusValues, ColumnHeadingsWrappingAndNullText)
{
    scott("CREATE TABLE notes (id NUMBER, body VARCHAR2(40), extra NUMBER)");
    scott("INSERT INTO notes VALUES (7, 'the quick brown fox jumps', NULL)");
    const std::string query = "select id, body, extra from notes;";
    const struct {
        const char *settings, *shown;
    } cases[] = {
        {"column body format a10",
         "\n        ID BODY            EXTRA\n---------- ---------- ----------\n"
         "         7 the quick\n           brown fox\n           jumps\n\n\n"},
        {"column body format a10 word_wrapped",
         "\n        ID BODY            EXTRA\n---------- ---------- ----------\n"
         "         7 the quick\n           brown fox\n           jumps\n\n\n"},
        {"column body format a8 word_wrapped",
         "\n        ID BODY          EXTRA\n---------- -------- ----------\n"
         "         7 the\n           quick\n           brown\n           fox\n           jumps\n\n\n"},
        {"column body format a10\nset recsep off",
         "\n        ID BODY            EXTRA\n---------- ---------- ----------\n"
         "         7 the quick\n           brown fox\n           jumps\n\n"},
        {"column body format a10\nset recsep each recsepchar =\nset linesize 32",
         "\n        ID BODY            EXTRA\n---------- ---------- ----------\n"
         "         7 the quick\n           brown fox\n           jumps\n================================\n\n"},
        {"column body format a30\nset recsep each recsepchar =\nset linesize 52",
         "\n        ID BODY                                EXTRA\n"
         "---------- ------------------------------ ----------\n"
         "         7 the quick brown fox jumps\n====================================================\n\n"},
        {"column id heading 'A!B'\nset headsep !", "\n         A BODY                                          EXTRA\n"
         "         B\n---------- ---------------------------------------- ----------\n"
         "         7 the quick brown fox jumps\n\n"},
        {"column body format a8 truncated\ncolumn extra null 'n/a'",
         "\n        ID BODY          EXTRA\n---------- -------- ----------\n"
         "         7 the quic        n/a\n\n"},
        {"column id heading 'Note|Number' format 999\ncolumn body format a5 truncated heading 'Text|Of It' justify right",
         "\n  Note  Text      EXTRA\nNumber Of It\n------ ----- ----------\n     7 the q\n\n"},
        {"column body format a5 truncated heading 'Mid' justify center",
         "\n        ID  Mid       EXTRA\n---------- ----- ----------\n         7 the q\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(std::string("set heading on pagesize 20\n") + c.settings, query), c.shown) << c.settings;
}

// COLUMN OFF keeps a column's settings without using them and ON brings
// them back; COLUMN with a name alone lists them, or says there are none.
TEST_F(SqlPlusValues, ColumnOnOffAndListing)
{
    scott("CREATE TABLE pays (name VARCHAR2(6), pay NUMBER)");
    scott("INSERT INTO pays VALUES ('SMITH', 1234.5)");
    const std::string query = "select pay from pays;";
    const struct {
        const char *settings, *shown;
    } cases[] = {
        {"column pay format 9.99EEEE heading 'Pay'", "\n      Pay\n---------\n 1.23E+03\n\n"},
        {"column pay format 9.99EEEE heading 'Pay'\ncolumn pay off", "\n       PAY\n----------\n    1234.5\n\n"},
        {"column pay format 9.99EEEE heading 'Pay'\ncolumn pay off\ncolumn pay on",
         "\n      Pay\n---------\n 1.23E+03\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(std::string("set heading on pagesize 10\n") + c.settings, query), c.shown) << c.settings;
    EXPECT_EQ(rows("column pay format 99,999.99 heading 'Pay|Now' null 'n/a' truncated\ncolumn pay off",
                   "column pay\ncolumn name"),
              "COLUMN   pay OFF\nHEADING  'Pay|Now' headsep '|'\nFORMAT   99,999.99\nNULL     'n/a'\ntruncate\n"
              "SP2-0046: COLUMN 'name' not defined\n");
}

// A column wider than LINESIZE is cut to the line and its value wraps in
// it; COLUMN names a quoted alias in double quotes, case and all.
TEST_F(SqlPlusValues, WideColumnsFitTheLineAndQuotedAliasesTakeTheirSettings)
{
    scott("CREATE TABLE texts (body VARCHAR2(300))");
    scott("INSERT INTO texts VALUES (RPAD('a', 25, 'b'))");
    const struct {
        const char *settings, *query, *shown;
    } cases[] = {
        {"set linesize 20", "select body from texts;",
         "\nBODY\n--------------------\nabbbbbbbbbbbbbbbbbbb\nbbbbb\n\n\n"},
        {"set linesize 20\ncolumn body format a30", "select body from texts;",
         "\nBODY\n--------------------\nabbbbbbbbbbbbbbbbbbb\nbbbbb\n\n\n"},
        {"column \"Mixed Name\" format a4 heading 'MN'", "select body \"Mixed Name\" from texts;",
         "\nMN\n----\nabbb\nbbbb\nbbbb\nbbbb\nbbbb\nbbbb\nb\n\n\n"},
        {"column \"Mixed Name\" format a4\ncolumn \"Mixed Name\" clear", "select 'xy' \"Mixed Name\" from dual;",
         "\nMi\n--\nxy\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(std::string("set heading on pagesize 20\n") + c.settings, c.query), c.shown) << c.settings;
}

TEST_F(SqlPlusValues, LobsShowTheirFirstLongCharactersAndBlobsInHex)
{
    scott("CREATE TABLE docs (id NUMBER, c CLOB, b BLOB)");
    scott("INSERT INTO docs VALUES (1, RPAD('a', 100, 'a') || RPAD('b', 100, 'b'), "
          "HEXTORAW('00FF10'))");
    scott("INSERT INTO docs VALUES (2, NULL, NULL)");
    // SET LONG cuts the value; the column is as wide as LONG or
    // LONGCHUNKSIZE, the smaller, and the rest wraps inside it.
    const std::string as(100, 'a'), bs(100, 'b');
    const struct {
        const char *settings;
        std::string shown;
    } cases[] = {
        {"set long 90 linesize 200", as.substr(0, 80) + "\n" + as.substr(0, 10) + "\n\n"},
        {"set long 120 linesize 200", as.substr(0, 80) + "\n" + as.substr(0, 20) + bs.substr(0, 20) + "\n\n"},
        {"set long 120 longchunksize 120 linesize 200", as + bs.substr(0, 20) + "\n"},
        {"set long 60 longchunksize 500 linesize 200", as.substr(0, 60) + "\n"},
        {"set long 150 longc 50 linesize 200",
         as.substr(0, 50) + "\n" + as.substr(0, 50) + "\n" + bs.substr(0, 50) + "\n\n"},
        {"set longchunksize 0", "SP2-0267: longchunksize option 0 out of range (1 through 2000000000)\n" +
                                    as.substr(0, 80) + "\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(c.settings, "select c from docs where id = 1;"), c.shown) << c.settings;
    EXPECT_EQ(rows("set longchunksize 4000", "show longchunksize"), "longchunksize 4000\n");
    EXPECT_EQ(rows("", "select id, b from docs order by id;"),
              "         1\n00FF10\n         2\n\n");
}

// A LOB longer than any one fetch buffer shows as far as SET LONG says.
TEST_F(SqlPlusValues, LongLobsShowUpToSetLong)
{
    scott("CREATE TABLE docs (c CLOB, b BLOB)");
    scott("DECLARE v CLOB := RPAD('a', 32000, 'a'); BEGIN v := v || RPAD('b', 32000, 'b') || RPAD('c', 6000, 'c'); "
          "INSERT INTO docs VALUES (v, HEXTORAW(RPAD('AB', 200, 'CD'))); END;");
    const std::string whole = std::string(32000, 'a') + std::string(32000, 'b') + std::string(6000, 'c');
    auto unwrapped = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
        return s;
    };
    for (long limit : {100000L, 66000L, 70000L, 500L})
        EXPECT_EQ(unwrapped(rows("set linesize 32767 longchunksize 32767 long " + std::to_string(limit),
                                 "select c from docs;")),
                  whole.substr(0, static_cast<size_t>(std::min(limit, 70000L))))
            << limit;
    EXPECT_EQ(rows("set long 9", "select b from docs;"), "ABCDCDCDC\n");
}

TEST_F(SqlPlusValues, AZeroByteDoesNotEndTheLine)
{
    scott("CREATE TABLE codes (v VARCHAR2(3), n NUMBER)");
    scott("INSERT INTO codes VALUES ('a' || CHR(0) || 'b', 7)");
    EXPECT_EQ(rows("", "select v, n from codes;"),
              std::string("a\0b", 3) + std::string(10, ' ') + "7\n");
}

} // namespace
