// What a quoted name may hold: any character, blanks, tabs and line breaks
// too, up to 30 bytes; not the null character (ORA-00911), nothing
// (ORA-01741), more bytes (ORA-00972), nor ROWID as a column's name. A
// keyword that is no reserved word is a name unquoted.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

TEST_F(SimTest, QuotedNamesHoldAnyCharacterButNull)
{
    auto s = scott();
    struct Case {
        std::string name;
        int error;
    };
    const Case cases[] = {
        {"two\nlines", 0},
        {"a\ttab", 0},
        {"crlf\r\nend", 0},
        {" spaced ", 0},
        {"記号!@#%^&*()", 0},
        {"select", 0},
        {"Rowid", 0},
        {std::string("nul\0in", 6), 911},
        {"", 1741},
        {std::string(31, 'x'), 972},
        // Thirty bytes is the limit, whatever the characters.
        {"あいうえおかきくけこ", 0},
        {"あいうえおかきくけこさ", 972},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = "T" + std::to_string(++n);
        const std::string quoted = "\"" + c.name + "\"";
        std::string msg;
        EXPECT_EQ(errorOf(*s, "CREATE TABLE " + table + " (" + quoted + " NUMBER)", &msg), c.error) << msg;
        if (c.error)
            continue;
        // The name is kept as written, and names the column again.
        EXPECT_EQ(query(*s, "SELECT column_name FROM user_tab_columns WHERE table_name = :t", {txt(table)}),
                  (Rows{{c.name}}));
        EXPECT_EQ(exec(*s, "INSERT INTO " + table + " (" + quoted + ") VALUES (1)"), 1u);
        EXPECT_EQ(query(*s, "SELECT " + quoted + " FROM " + table), (Rows{{"1"}}));
    }
    // A table's name too.
    EXPECT_EQ(errorOf(*s, "CREATE TABLE \"line\nbreak\" (a NUMBER)"), 0);
    EXPECT_EQ(query(*s, "SELECT table_name FROM user_tables WHERE table_name LIKE 'line%'"), (Rows{{"line\nbreak"}}));
}

TEST_F(SimTest, RowidIsNoColumnName)
{
    auto s = scott();
    std::string msg;
    EXPECT_EQ(errorOf(*s, "CREATE TABLE t (\"ROWID\" NUMBER)", &msg), 904);
    EXPECT_EQ(msg, "ORA-00904: \"ROWID\": invalid identifier");
    EXPECT_EQ(errorOf(*s, "CREATE TABLE \"ROWID\" (\"rowid\" NUMBER)"), 0);
    EXPECT_EQ(errorOf(*s, "ALTER TABLE \"ROWID\" ADD (\"ROWID\" NUMBER)"), 904);
    EXPECT_EQ(errorOf(*s, "ALTER TABLE \"ROWID\" RENAME COLUMN \"rowid\" TO \"ROWID\""), 904);
}

// LOG is a keyword of Oracle's, no reserved word: a table, column or alias
// of that name is used as any other.
TEST_F(SimTest, LogIsAnOrdinaryName)
{
    auto s = scott();
    exec(*s, "CREATE TABLE log (log VARCHAR2(10))");
    EXPECT_EQ(exec(*s, "INSERT INTO log VALUES ('a')"), 1u);
    EXPECT_EQ(exec(*s, "INSERT INTO log (log) SELECT log || 'b' FROM log"), 1u);
    EXPECT_EQ(exec(*s, "UPDATE log SET log = UPPER(log) WHERE log = 'a'"), 1u);
    EXPECT_EQ(query(*s, "SELECT log.log FROM log ORDER BY log"), (Rows{{"A"}, {"ab"}}));
    EXPECT_EQ(query(*s, "SELECT l.log log FROM log l WHERE l.log = 'A'"), (Rows{{"A"}}));
    EXPECT_EQ(exec(*s, "DELETE FROM log WHERE log = 'ab'"), 1u);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM log"), (Rows{{"1"}}));
}

} // namespace
