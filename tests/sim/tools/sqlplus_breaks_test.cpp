// BREAK and COMPUTE in the home's sqlplus: a break column's repeated values
// left blank, lines skipped and the computed lines printed where its value
// changes (inner breaks first), REPORT's at the end, and CLEAR.
#include "toolrun.h"

using namespace tooltest;

namespace {

class SqlPlusBreaks : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        scott("CREATE TABLE staff (dept NUMBER(2), job VARCHAR2(8), name VARCHAR2(6), pay NUMBER(7,2))");
        const char *rows[] = {"10, 'CLERK', 'MILLER', 1300", "10, 'MANAGER', 'CLARK', 2450.5",
                              "20, 'CLERK', 'ADAMS', 1100",  "20, 'CLERK', 'SMITH', 800",
                              "20, 'ANALYST', 'FORD', NULL", "30, 'CLERK', 'JAMES', 950"};
        for (const char *r : rows)
            scott(std::string("INSERT INTO staff VALUES (") + r + ")");
    }

    std::string report(const std::string &script)
    {
        writeFile(dir_ + "/r.sql", "set pagesize 100 feedback off\n" + script + "\nexit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@r"}, {}, dir_);
        EXPECT_EQ(r.code, 0) << r.out;
        return r.out;
    }
};

TEST_F(SqlPlusBreaks, ComputesUnderEachGroupAndSkipsBetweenThem)
{
    EXPECT_EQ(report("break on dept skip 1\n"
                     "compute sum label Total avg max of pay on dept\n"
                     "select dept, name, pay from staff order by dept, name;"),
              "\n      DEPT NAME          PAY\n"
              "---------- ------ ----------\n"
              "        10 CLARK      2450.5\n"
              "           MILLER       1300\n"
              "**********        ----------\n"
              "avg                  1875.25\n"
              "maximum               2450.5\n"
              "Total                 3750.5\n"
              "\n"
              "        20 ADAMS        1100\n"
              "           FORD\n"
              "           SMITH         800\n"
              "**********        ----------\n"
              "avg                      950\n"
              "maximum                 1100\n"
              "Total                   1900\n"
              "\n"
              "        30 JAMES         950\n"
              "**********        ----------\n"
              "avg                      950\n"
              "maximum                  950\n"
              "Total                    950\n\n");
}

TEST_F(SqlPlusBreaks, AnOuterBreakFiresTheInnerOnesAndShowsTheirValuesAgain)
{
    EXPECT_EQ(report("break on dept on job\n"
                     "compute count number of name on job\n"
                     "select dept, job, name from staff where dept < 30 order by dept, job, name;"),
              "\n      DEPT JOB      NAME\n"
              "---------- -------- ------\n"
              "        10 CLERK    MILLER\n"
              "           ******** ------\n"
              "           count    1\n"
              "           number   1\n"
              "           MANAGER  CLARK\n"
              "           ******** ------\n"
              "           count    1\n"
              "           number   1\n"
              "        20 ANALYST  FORD\n"
              "           ******** ------\n"
              "           count    1\n"
              "           number   1\n"
              "           CLERK    ADAMS\n"
              "                    SMITH\n"
              "           ******** ------\n"
              "           count    2\n"
              "           number   2\n\n");
}

TEST_F(SqlPlusBreaks, ReportTotalsClearAndListing)
{
    // NULLs count for NUMBER only; a format model writes the computed value.
    EXPECT_EQ(report("column pay format 99,999.99\n"
                     "break on report\n"
                     "compute sum count number of pay on report\n"
                     "select name, pay from staff where dept = 20 order by name;\n"
                     "clear breaks\n"
                     "select name from staff where dept = 30;\n"
                     "break\n"
                     "compute"),
              "\nNAME          PAY\n"
              "------ ----------\n"
              "ADAMS    1,100.00\n"
              "FORD\n"
              "SMITH      800.00\n"
              "       ----------\n"
              "count        2.00\n"
              "number       3.00\n"
              "sum      1,900.00\n"
              "\nbreaks cleared\n"
              "\nNAME\n------\nJAMES\n\n"
              "SP2-0045: no break defined\n"
              "COMPUTE SUM LABEL 'sum' COUNT LABEL 'count' NUMBER LABEL 'number' OF PAY ON REPORT\n");
}

// COMPUTE ... ON ROW prints its lines under every row, labelled in the
// first column, before the lines BREAK ON ROW skips.
TEST_F(SqlPlusBreaks, RowComputesFollowEveryRow)
{
    EXPECT_EQ(report("break on row skip 1 on report\n"
                     "compute max label 'most' of pay on row\n"
                     "compute sum of pay on report\n"
                     "select name, pay from staff where dept = 10 order by name;"),
              "\nNAME          PAY\n------ ----------\n"
              "CLARK      2450.5\n       ----------\nmost       2450.5\n\n"
              "MILLER       1300\n       ----------\nmost         1300\n\n"
              "       ----------\nsum        3750.5\n\n");
}

// SKIP PAGE (or PAGE alone) begins each group on a page of its own, under
// its heading, with the group's computed lines ending the page before.
TEST_F(SqlPlusBreaks, SkipPageBeginsEachGroupOnANewPage)
{
    const std::string query = "select dept, name from staff where dept < 30 order by dept, name;";
    const std::string pages = "\n      DEPT NAME\n---------- ------\n        10 CLARK\n           MILLER\n"
                              "********** ------\ncount      2\n"
                              "\n      DEPT NAME\n---------- ------\n        20 ADAMS\n           FORD\n"
                              "           SMITH\n********** ------\ncount      3\n\n";
    for (const char *spec : {"break on dept skip page", "break on dept page"}) {
        EXPECT_EQ(report(std::string(spec) + "\ncompute count of name on dept\n" + query), pages) << spec;
        EXPECT_EQ(report(std::string(spec) + "\nbreak"), "break on DEPT skip page nodup\n") << spec;
    }
}

// The end of the report fires the column breaks first, with their skipped
// lines, and REPORT's computes last; REPORT's labels stand in the query's
// first column, hidden when that column is NOPRINT.
TEST_F(SqlPlusBreaks, ReportTotalsComeAfterTheLastGroups)
{
    const std::string query = "select dept, name, pay from staff where dept > 10 order by dept, name;";
    EXPECT_EQ(report("break on dept skip 1 on report\n"
                     "compute sum of pay on dept\n"
                     "compute sum max of pay on report\n" + query),
              "\n      DEPT NAME          PAY\n"
              "---------- ------ ----------\n"
              "        20 ADAMS        1100\n"
              "           FORD\n"
              "           SMITH         800\n"
              "**********        ----------\n"
              "sum                     1900\n"
              "\n"
              "        30 JAMES         950\n"
              "**********        ----------\n"
              "sum                      950\n"
              "\n"
              "                  ----------\n"
              "maximum                 1100\n"
              "sum                     2850\n\n");
    EXPECT_EQ(report("column dept noprint\nbreak on report\ncompute sum of pay on report\n" + query),
              "\nNAME          PAY\n"
              "------ ----------\n"
              "ADAMS        1100\n"
              "FORD\n"
              "SMITH         800\n"
              "JAMES         950\n"
              "       ----------\n"
              "             2850\n\n");
}

} // namespace
