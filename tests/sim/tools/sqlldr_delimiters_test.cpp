// sqlldr's delimited fields as Oracle documents them: a terminator ends a
// field and two make an empty one, only WHITESPACE merges runs; optional
// enclosures strip the whitespace before an unenclosed value (tabs and
// blanks that terminate included, unless PRESERVE BLANKS), a terminated
// value keeps its trailing blanks, and a record whose delimiters do not
// hold is rejected with the loader's reason. Each load is read back through
// a session of its own.

#include "exp_toolfixture.h"

namespace
{

class SqlldrDelimitersTest : public exptest::ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        makeUser("SCOTT", "tiger");
        sql("SCOTT", "CREATE TABLE cells (id NUMBER, a VARCHAR2(10), b VARCHAR2(10))");
    }
};

struct DelimiterCase {
    const char *name;
    const char *fields; // what stands between INTO TABLE and the field list; a
                        // leading "PRESERVE BLANKS " goes before INTO TABLE
    std::string record;
    const char *row;    // the row read back ("|" between cells, "~" NULL); null: rejected
    const char *reason; // the log's reason for a rejected record
    const char *list = "(id, a, b)";
};

TEST_F(SqlldrDelimitersTest, FieldsEndWhereOraclesDelimiterRulesEndThem)
{
    const DelimiterCase cases[] = {
        // a tab ends a field, and after a closing quote the tab is the terminator
        {"TabAfterQuote", "FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'", "1\t\"a\"\tb",
         "1|a|b", nullptr},
        {"TabsAroundQuotes", "FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'",
         "2\t\"a\t1\"  \t\"b\"", "2|a\t1|b", nullptr},
        // an empty value in quotes keeps its place
        {"QuotedEmpty", "FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'", "3\t\"\"\t\"c\"",
         "3|~|c", nullptr},
        // Oracle's documented caution: with optional enclosures the second of
        // two adjacent whitespace terminators is leading whitespace of the
        // next field
        {"AdjacentTabsWithOptionalQuotes", "FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'",
         "4\t\t\"c\"", "4|c|~", nullptr},
        // PRESERVE BLANKS keeps the whitespace: each tab ends a field
        {"AdjacentTabsPreserved",
         "PRESERVE BLANKS FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'", "5\t\t\"c\"",
         "5|~|c", nullptr},
        {"AdjacentTabsPreservedUnquoted",
         "PRESERVE BLANKS FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'", "6\t\tc",
         "6|~|c", nullptr},
        // without enclosures two tabs make an empty field
        {"AdjacentTabs", "FIELDS TERMINATED BY X'09'", "7\t\tc", "7|~|c", nullptr},
        // a blank is a terminator like any other; only WHITESPACE merges runs
        {"AdjacentBlanks", "FIELDS TERMINATED BY ' '", "8  c", "8|~|c", nullptr},
        {"Whitespace", "FIELDS TERMINATED BY WHITESPACE", "9 \t a\t\t b ", "9|a|b", nullptr},
        {"WhitespaceQuoted", "FIELDS TERMINATED BY WHITESPACE OPTIONALLY ENCLOSED BY '\"'",
         "10 \"a b\"\t\"c\"", "10|a b|c", nullptr},
        // trailing blanks of a terminated value are data; leading ones too
        // unless optional enclosures are absent
        {"TrailingBlanksKept", "FIELDS TERMINATED BY ','", "11, a  ,b ", "11| a  |b ", nullptr},
        {"LeadingBlanksOfUnquoted", "FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'",
         "12,  a ,  \" b \"  ", "12|a | b ", nullptr},
        // a value of blanks only is NULL, unless enclosed
        {"AllBlank", "FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'", "13,   ,\"  \"",
         "13|~|  ", nullptr},
        {"PairedEnclosure", "FIELDS TERMINATED BY '|' OPTIONALLY ENCLOSED BY '<' AND '>'",
         "14|<a|b>|<c>>d>", "14|a|b|c>d", nullptr},
        {"FieldOwnTerminator", "FIELDS TERMINATED BY ','", "15;x,y", "15|x|y", nullptr,
         "(id TERMINATED BY ';', a, b)"},
        // mandatory enclosures must be there
        {"MissingEnclosure", "FIELDS TERMINATED BY ',' ENCLOSED BY '\"'", "\"16\",\"a\",b", nullptr,
         "column B.\nInitial enclosure character not found"},
        {"TextAfterQuote", "FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'",
         "17\t\"a\" x\tb", nullptr, "column A.\nno terminator found after TERMINATED and ENCLOSED field"},
        {"TextAfterQuoteWhitespace", "FIELDS TERMINATED BY WHITESPACE OPTIONALLY ENCLOSED BY '\"'",
         "18 \"a\"b c", nullptr, "column A.\nno terminator found after TERMINATED and ENCLOSED field"},
        {"UnclosedQuote", "FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'", "19,\"a,b", nullptr,
         "column A.\nLogical record ended - second enclosure character not present"},
    };
    for (const DelimiterCase &c : cases) {
        SCOPED_TRACE(c.name);
        sql("SCOTT", "DELETE FROM cells");
        sql("SCOTT", "COMMIT");
        std::string fields = c.fields;
        const std::string preserve = "PRESERVE BLANKS ";
        const bool preserved = fields.rfind(preserve, 0) == 0;
        if (preserved)
            fields.erase(0, preserve.size());
        exptest::writeFile(path("d.ctl"), "LOAD DATA\nINFILE 'd.dat'\nAPPEND\n" +
                                              (preserved ? preserve + "\n" : std::string()) +
                                              "INTO TABLE cells\n" + fields +
                                              "\nTRAILING NULLCOLS\n" + c.list + "\n");
        exptest::writeFile(path("d.dat"), c.record + "\n");
        std::filesystem::remove(path("d.bad"));
        auto r = run("sqlldr", {"'" + connect("scott", "tiger") + "'", "CONTROL=" + path("d.ctl"),
                                "LOG=" + path("d.log")});
        const std::string log = exptest::readFile(path("d.log"));
        const auto rows =
            exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, a, b FROM cells ORDER BY id"));
        if (c.row) {
            EXPECT_EQ(r.code, 0) << r.output << log;
            EXPECT_EQ(rows, std::vector<std::string>{c.row});
        } else {
            EXPECT_EQ(r.code, 2) << r.output << log;
            EXPECT_EQ(rows, std::vector<std::string>{});
            EXPECT_NE(log.find("Record 1: Rejected - Error on table SCOTT.CELLS, " +
                               std::string(c.reason)),
                      std::string::npos)
                << log;
            EXPECT_EQ(exptest::readFile(path("d.bad")), c.record + "\n");
        }
    }
}

} // namespace
