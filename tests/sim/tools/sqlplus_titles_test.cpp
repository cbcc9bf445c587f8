// The home's sqlplus prints TTITLE at the top and BTITLE at the foot of
// every page of a query's output: the old form of one text (date and page
// number above the centred text), the clauses placing texts and variables
// (LEFT, CENTER, RIGHT, COL, TAB, SKIP, FORMAT, SQL.PNO, SQL.USER, user
// variables), ON and OFF, and the command alone telling the definition;
// REPHEADER and REPFOOTER once per report, with or without a page of their
// own.
#include "toolrun.h"

#include <regex>

using namespace tooltest;

namespace {

class SqlPlusTitles : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        scott("CREATE TABLE nums (n NUMBER, label VARCHAR2(5))");
        for (int i = 1; i <= 3; ++i)
            scott("INSERT INTO nums VALUES (" + std::to_string(i * 111) + ", 'r" + std::to_string(i) + "')");
    }
    // The output of the script run by sqlplus -S as SCOTT, the old form's
    // date written as DATE (it is the day the test runs).
    std::string output(const std::string &script)
    {
        writeFile(dir_ + "/t.sql", "set feedback off\n" + script + "\nexit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@t"}, {}, dir_);
        EXPECT_EQ(r.code, 0) << r.out;
        return std::regex_replace(r.out, std::regex("(^|\n)[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2}( +page)"),
                                  "$1DATE      $2");
    }
};

TEST_F(SqlPlusTitles, TitlesStandAtTheTopAndFootOfEveryPage)
{
    const std::string query = "\nselect n, label from nums order by n;";
    const struct {
        const char *name, *script, *shown;
    } cases[] = {
        {"old_form_top_title", "set pagesize 8 linesize 40\nttitle 'Number Report'",
         "\nDATE                           page    1\n             Number Report\n\n"
         "         N LABEL\n---------- -----\n       111 r1\n       222 r2\n"
         "\nDATE                           page    2\n             Number Report\n\n"
         "         N LABEL\n---------- -----\n       333 r3\n\n"},
        {"old_form_lines_and_bottom", "set pagesize 12 linesize 30\nttitle Sales|Report\nbtitle 'The end'",
         "\nDATE                 page    1\n            Sales\n            Report\n\n"
         "         N LABEL\n---------- -----\n       111 r1\n       222 r2\n       333 r3\n"
         "\n           The end\n\n"},
        {"clauses_place_texts_and_numbers",
         "set pagesize 7 linesize 40\nttitle left 'Left' center 'Mid' right 'Pg' sql.pno skip 2\n"
         "btitle center 'end of page' format 99 sql.pno",
         "\nLeft              Mid       Pg         1\n\n"
         "         N LABEL\n---------- -----\n       111 r1\n             end of page  1\n"
         "\nLeft              Mid       Pg         2\n\n"
         "         N LABEL\n---------- -----\n       222 r2\n             end of page  2\n"
         "\nLeft              Mid       Pg         3\n\n"
         "         N LABEL\n---------- -----\n       333 r3\n             end of page  3\n\n"},
        {"col_tab_user_and_variables",
         "set pagesize 20 linesize 40\ndefine who = 'Audit'\n"
         "ttitle 'For' tab 1 who col 20 'by ' sql.user skip 1 right 'r' skip 1",
         "\nFor Audit          by SCOTT\n                                       r\n"
         "         N LABEL\n---------- -----\n       111 r1\n       222 r2\n       333 r3\n\n"},
        {"off_keeps_the_definition_and_on_brings_it_back",
         "set pagesize 20\nttitle center 'T' skip 1\nbtitle off\nttitle off\nttitle on\nttitle off",
         "\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n       333 r3\n\n"},
        {"pagesize_zero_prints_no_title", "set pagesize 0\nttitle center 'T'\nbtitle 'B'",
         "       111 r1\n       222 r2\n       333 r3\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(output(std::string(c.script) + query), c.shown) << c.name;
}

// A NEW_VALUE column's variable in the top title shows the value of the
// row that begins the page.
TEST_F(SqlPlusTitles, NewValueShowsTheRowThatBeginsThePage)
{
    EXPECT_EQ(output("set pagesize 6 linesize 30\ncolumn label new_value lab noprint\n"
                     "ttitle left 'From ' lab skip 1\nselect n, label from nums order by n;"),
              "\nFrom r1\n         N\n----------\n       111\n       222\n"
              "\nFrom r3\n         N\n----------\n       333\n\n");
}

TEST_F(SqlPlusTitles, TheCommandAloneTellsTheDefinition)
{
    EXPECT_EQ(output("ttitle\nttitle left 'A' right 'B'\nttitle\nbtitle 'Foot'\nbtitle off\nshow btitle"),
              "ttitle OFF and is the following 0 characters:\n"
              "ttitle ON and is the following 18 characters:\nleft 'A' right 'B'\n"
              "btitle OFF and is the following 6 characters:\n'Foot'\n");
}

// The report's header stands below the first page's top title, above the
// headings; its footer below the last row and REPORT's computed lines,
// above the last page's bottom title, on a new page when it does not fit
// there or PAGE asks for one; a query without rows shows neither.
TEST_F(SqlPlusTitles, ReportHeaderAndFooterStandOnceAroundTheRows)
{
    const std::string query = "\nselect n, label from nums order by n;";
    const struct {
        const char *name, *script, *shown;
    } cases[] = {
        {"header_above_headings_footer_below_rows",
         "set pagesize 20 linesize 30\nrepheader center 'Report' skip 1\nrepfooter left 'End of report'",
         "\n            Report\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n"
         "       333 r3\nEnd of report\n\n"},
        {"page_gives_each_a_page_of_its_own",
         "set pagesize 8 linesize 30\nttitle center 'T' skip 1\nbtitle center 'B'\n"
         "repheader page center 'Head'\nrepfooter page left 'Foot'",
         "\n              T\n             Head\n\n\n\n\n              B\n"
         "\n              T\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n"
         "       333 r3\n              B\n"
         "\n              T\nFoot\n\n\n\n\n              B\n\n"},
        {"footer_that_does_not_fit_goes_on_a_new_page",
         "set pagesize 7 linesize 30\nbtitle center 'B'\nrepfooter left 'Pages ' format 9 sql.pno",
         "\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n       333 r3\n"
         "              B\n\nPages  2\n\n\n\n\n              B\n\n"},
        {"footer_after_the_report_computes",
         "set pagesize 20 linesize 30\nbreak on report\ncompute sum of n on report\n"
         "repheader 'Nums' skip 1\nrepfooter skip 1 'Done'",
         "\nNums\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n       333 r3\n"
         "----------\n       666\n\nDone\n\n"},
        {"off_keeps_the_definition_and_on_brings_it_back",
         "set pagesize 20\nrepheader left 'H'\nrepfooter left 'F'\nrepheader off\nrepfooter off\n"
         "repfooter on",
         "\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n       333 r3\nF\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(output(std::string(c.script) + query), c.shown) << c.name;
    EXPECT_EQ(output("repheader left 'H'\nrepfooter left 'F'\nselect n from nums where n < 0;"), "");
    EXPECT_EQ(output("repheader\nrepheader page center 'X'\nrepheader\nrepfooter 'F'\nrepfooter off\n"
                     "show repfooter"),
              "repheader OFF and is NULL\n"
              "repheader ON and is the following 15 characters:\nPAGE center 'X'\n"
              "repfooter OFF and is the following 3 characters:\n'F'\n");
}

} // namespace
