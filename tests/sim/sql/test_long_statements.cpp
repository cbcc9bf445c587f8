// Statements of many conditions and their text literals: a condition of
// thousands of AND or OR terms answers as a short one does, a text literal
// holds at most 4000 bytes in SQL (ORA-01704) and may hold a null character.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// n + 1 terms joined by op.
std::string manyTerms(const char *op, int n, const std::string &term = "1=1")
{
    std::string s = term;
    for (int i = 0; i < n; ++i)
        s += std::string(" ") + op + " " + term;
    return s;
}

class LongStatementTest : public SimTest {};

// A statement at a limit of SQL: the error it fails with (0: it runs) and
// then the one value it answers, when given.
struct SqlLimitCase {
    std::string sql;
    int error;
    std::string answer;
};

void checkSqlLimitCases(vnsim::Session &s, const std::vector<SqlLimitCase> &cases, const std::string &errorText)
{
    for (const SqlLimitCase &c : cases) {
        SCOPED_TRACE(c.sql.substr(0, 60));
        std::string message;
        EXPECT_EQ(errorOf(s, c.sql, &message), c.error) << message;
        if (c.error) {
            EXPECT_EQ(message, errorText);
        }
        if (!c.answer.empty()) {
            EXPECT_EQ(query(s, c.sql), (Rows{{c.answer}}));
        }
    }
}

TEST_F(LongStatementTest, ConditionsOfThousandsOfTermsAnswer)
{
    auto s = scott();
    exec(*s, "CREATE TABLE lt (id NUMBER, v VARCHAR2(10))");
    exec(*s, "INSERT INTO lt VALUES (1, 'a')");
    exec(*s, "INSERT INTO lt VALUES (2, 'b')");
    struct TermCase {
        std::string sql;
        std::string answer;
    };
    const TermCase cases[] = {
        {"SELECT COUNT(*) FROM DUAL WHERE " + manyTerms("AND", 999), "1"},
        {"SELECT COUNT(*) FROM DUAL WHERE " + manyTerms("AND", 5000), "1"},
        {"SELECT COUNT(*) FROM DUAL WHERE " + manyTerms("AND", 5000) + " AND 1=0", "0"},
        // Over 64 KB of text, the lexer's room taken at once.
        {"SELECT COUNT(*) FROM DUAL WHERE " + manyTerms("AND", 12000) + " AND 1=0", "0"},
        {"SELECT COUNT(*) FROM DUAL WHERE " + manyTerms("AND", 12000, "1=+1"), "1"},
        {"SELECT COUNT(*) FROM DUAL WHERE 1=0 OR " + manyTerms("OR", 5000, "1=0"), "0"},
        {"SELECT COUNT(*) FROM DUAL WHERE " + manyTerms("OR", 5000, "1=0") + " OR 2=2", "1"},
        // Terms that read the row, which no translation answers alone.
        {"SELECT COUNT(*) FROM DUAL WHERE 1=1 AND " + manyTerms("AND", 40000, "DUMMY = 'X'"), "1"},
        {"SELECT COUNT(*) FROM lt WHERE " + manyTerms("AND", 20000, "v <> 'z'"), "2"},
        {"SELECT COUNT(*) FROM lt WHERE " + manyTerms("OR", 20000, "v = 'z'") + " OR id = 2", "1"},
        // Under NOT, a false or unknown term of a long chain keeps its truth.
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 3000, "v <> 'z'") + " AND id = 1)", "1"},
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 3000, "v <> 'z'") + " AND v = NULL)", "0"},
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 3000, "v <> 'z'") + " AND v = 'q')", "2"},
        // Terms answered true at translation leave the rest of the chain as
        // it was: an unknown stays unknown under NOT, on either side of the
        // terms SQLite plans, and a chain of them alone stays true.
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 3000) + ")", "0"},
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 3000) + " AND v = NULL)", "0"},
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 3000) + " AND id = 1)", "1"},
        {"SELECT COUNT(*) FROM lt WHERE " + manyTerms("AND", 299, "1=1 AND v <> 'z'") + " AND id = 2", "1"},
        {"SELECT COUNT(*) FROM lt WHERE NOT (" + manyTerms("AND", 599, "1=1 AND v <> 'z'") + " AND v = NULL)", "0"},
        {"SELECT CASE WHEN " + manyTerms("AND", 3000) + " AND DUMMY = NULL THEN 'y' ELSE 'n' END FROM DUAL", "n"},
        {"SELECT COUNT(*) FROM lt a JOIN lt b ON " + manyTerms("AND", 3000) + " AND a.id = b.id", "2"},
        // Inside parentheses, in a CASE and in a join's rows.
        {"SELECT COUNT(*) FROM DUAL WHERE (" + manyTerms("AND", 3000) + ")", "1"},
        {"SELECT CASE WHEN " + manyTerms("AND", 3000) + " THEN 'y' END FROM DUAL", "y"},
        {"SELECT COUNT(*) FROM lt a, lt b WHERE a.id = b.id AND " + manyTerms("AND", 3000, "a.v = b.v"), "2"},
        {"SELECT COUNT(*) FROM lt WHERE " + manyTerms("AND", 2000, "id BETWEEN 1 AND 2") + " AND id = 2", "1"},
        {"SELECT COUNT(*) FROM lt WHERE id = ANY (" + [] {
             std::string list = "0";
             for (int i = 3; i <= 1000; ++i)
                 list += "," + std::to_string(i);
             return list + ",2";
         }() + ")",
         "1"},
    };
    for (const TermCase &c : cases) {
        SCOPED_TRACE(c.sql.substr(0, 80));
        try {
            EXPECT_EQ(query(*s, c.sql), (Rows{{c.answer}}));
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << e.message << " " << e.detail.substr(0, 300);
        }
    }
    // UPDATE and DELETE read their conditions alike.
    EXPECT_EQ(exec(*s, "UPDATE lt SET v = 'c' WHERE " + manyTerms("AND", 3000, "id > 1")), 1u);
    EXPECT_EQ(exec(*s, "DELETE FROM lt WHERE " + manyTerms("AND", 3000, "v = 'c'")), 1u);
    EXPECT_EQ(query(*s, "SELECT id, v FROM lt"), (Rows{{"1", "a"}}));
}

TEST_F(LongStatementTest, TextLiteralsHoldAtMost4000Bytes)
{
    auto s = scott();
    exec(*s, "CREATE TABLE lit (c VARCHAR2(4000), l CLOB)");
    const std::string three = "\xE3\x81\x82"; // one character of three bytes
    auto times = [](const std::string &piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    checkSqlLimitCases(
        *s,
        {
            {"SELECT LENGTH('" + std::string(4000, 'x') + "') FROM DUAL", 0, "4000"},
            {"SELECT LENGTH('" + std::string(4001, 'x') + "') FROM DUAL", 1704, ""},
            {"SELECT LENGTH('" + std::string(10485745, 'x') + "') FROM DUAL", 1704, ""},
            // Bytes count, not characters.
            {"SELECT LENGTH('" + times(three, 1333) + "') FROM DUAL", 0, "1333"},
            {"SELECT LENGTH('" + times(three, 1334) + "') FROM DUAL", 1704, ""},
            // A doubled quote is one byte of the value.
            {"SELECT LENGTH('" + times("''", 4000) + "') FROM DUAL", 0, "4000"},
            {"SELECT LENGTH(q'[" + std::string(4001, 'y') + "]') FROM DUAL", 1704, ""},
            {"INSERT INTO lit (l) VALUES ('" + std::string(4001, 'z') + "')", 1704, ""},
            {"UPDATE lit SET c = 'a' WHERE c = '" + std::string(4001, 'z') + "'", 1704, ""},
            {"COMMENT ON TABLE lit IS '" + std::string(4001, 'z') + "'", 1704, ""},
            {"CREATE VIEW litv AS SELECT '" + std::string(4001, 'z') + "' x FROM DUAL", 1704, ""},
        },
        "ORA-01704: string literal too long");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM lit"), (Rows{{"0"}}));
    // PL/SQL's literals may be longer; the value goes in by a variable.
    exec(*s, "DECLARE v VARCHAR2(32767) := '" + std::string(5000, 'p') +
                 "'; BEGIN INSERT INTO lit (l) VALUES (v); END;");
    EXPECT_EQ(query(*s, "SELECT LENGTH(l) FROM lit"), (Rows{{"5000"}}));
}

// Character values of SQL hold 4000 bytes: a longer concatenation fails
// ORA-01489, unless a CLOB takes part; PL/SQL's variables hold more.
TEST_F(LongStatementTest, ConcatenationLongerThan4000BytesFailsInSql)
{
    auto s = scott();
    exec(*s, "CREATE TABLE cat (c VARCHAR2(4000), l CLOB)");
    exec(*s, "INSERT INTO cat VALUES (RPAD('x', 4000, 'x'), RPAD('x', 4000, 'x'))");
    checkSqlLimitCases(*s,
                       {
                           {"SELECT LENGTH(RPAD('x', 3999, 'x') || 'y') FROM DUAL", 0, "4000"},
                           {"SELECT LENGTH(RPAD('x', 4000, 'x') || 'y') FROM DUAL", 1489, ""},
                           {"SELECT LENGTH(c || c) FROM cat", 1489, ""},
                           {"SELECT LENGTH(l || c) FROM cat", 0, "8000"},
                           {"UPDATE cat SET l = c || 'y'", 1489, ""},
                       },
                       "ORA-01489: result of string concatenation is too long");
    exec(*s, "DECLARE a VARCHAR2(32767); BEGIN SELECT c INTO a FROM cat; a := a || a || a; "
             "UPDATE cat SET l = a; END;");
    EXPECT_EQ(query(*s, "SELECT DBMS_LOB.GETLENGTH(l) FROM cat"), (Rows{{"12000"}}));
}

// Functions that grow a character value keep SQL's 4000 bytes: padding,
// REPLACE and TRANSLATE are cut there (at a whole character), CONCAT fails
// as || does; a CLOB argument makes a CLOB, and PL/SQL pads further.
TEST_F(LongStatementTest, GrowingFunctionsKeepTheSqlBound)
{
    auto s = scott();
    exec(*s, "CREATE TABLE grow (c VARCHAR2(4000), l CLOB, n NUMBER)");
    exec(*s, "INSERT INTO grow (c, l) VALUES (RPAD('x', 3000, 'x'), 'a')");
    checkSqlLimitCases(*s,
                       {
                           {"SELECT LENGTH(RPAD('x', 5000, 'y')) FROM DUAL", 0, "4000"},
                           {"SELECT LENGTH(LPAD('x', 4001)) || SUBSTR(LPAD('x', 5000, 'y'), -1) FROM DUAL", 0,
                            "4000y"},
                           // A three-byte character that would cross the bound is left out whole.
                           {"SELECT LENGTHB(RPAD('xy', 5000, 'あ')) FROM DUAL", 0, "3998"},
                           {"SELECT LENGTH(RPAD('x', 2000000000, 'y')) FROM DUAL", 0, "4000"},
                           {"SELECT LENGTH(REPLACE(c, 'x', 'yy')) FROM grow", 0, "4000"},
                           {"SELECT LENGTHB(TRANSLATE(c, 'x', 'あ')) FROM grow", 0, "3999"},
                           {"SELECT LENGTH(RPAD(c, 4000, 'z')) FROM grow", 0, "4000"},
                           {"SELECT LENGTH(RPAD(l, 5000, 'z')) FROM grow", 0, "5000"},
                           {"SELECT LENGTH(RPAD(TO_CLOB('x'), 5000, 'z')) FROM DUAL", 0, "5000"},
                           {"SELECT DBMS_LOB.GETLENGTH(TO_CLOB(c) || c) FROM grow", 0, "6000"},
                           {"SELECT LENGTH(CONCAT(c, c)) FROM grow", 1489, ""},
                           {"SELECT LENGTH(CONCAT(l, c)) FROM grow", 0, "3001"},
                           {"UPDATE grow SET n = LENGTH(CONCAT(c, RPAD('y', 1001, 'y')))", 1489, ""},
                       },
                       "ORA-01489: result of string concatenation is too long");
    exec(*s, "DECLARE v VARCHAR2(32767); BEGIN v := RPAD('x', 6000, 'y'); UPDATE grow SET n = LENGTH(v); END;");
    EXPECT_EQ(query(*s, "SELECT n FROM grow"), (Rows{{"6000"}}));
}

// National text's 4000 bytes are AL16UTF16's: 2000 characters of the basic
// plane (1000 beyond it), whatever their UTF-8 takes; a national part makes
// a concatenation national. VARCHAR2 keeps the database character set's.
TEST_F(LongStatementTest, NationalTextHoldsTwoThousandCharacters)
{
    auto s = scott();
    exec(*s, "CREATE TABLE nat (n NVARCHAR2(2000), c NCHAR(1000), v VARCHAR2(4000))");
    exec(*s, "INSERT INTO nat VALUES (RPAD(N'漢', 2000, N'字'), RPAD(N'字', 1000, N'字'), RPAD('v', 4000, 'v'))");
    checkSqlLimitCases(*s,
                       {
                           {"SELECT LENGTH(n) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(RPAD(N'漢', 2000, N'字')) FROM DUAL", 0, "2000"},
                           {"SELECT LENGTH(LPAD(N'漢', 2000, N'字')) FROM DUAL", 0, "2000"},
                           {"SELECT LENGTH(RPAD(N'漢', 2001, N'字')) FROM DUAL", 0, "2000"},
                           {"SELECT LENGTH(RPAD(n, 2500, N'x')) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(RPAD(N'𝄞', 2000, N'𝄞')) FROM DUAL", 0, "1000"},
                           {"SELECT LENGTH(N'漢' || RPAD(N'字', 1999, N'字')) FROM DUAL", 0, "2000"},
                           {"SELECT LENGTH(N'漢' || RPAD(N'字', 2000, N'字')) FROM DUAL", 1489, ""},
                           {"SELECT LENGTH(n || 'x') FROM nat", 1489, ""},
                           {"SELECT LENGTH(SUBSTR(n, 1, 1999) || '字') FROM nat", 0, "2000"},
                           {"SELECT LENGTH(c || c) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(CONCAT(c, c)) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(CONCAT(v, SUBSTR(n, 1, 1))) FROM nat", 1489, ""},
                           {"SELECT LENGTH(REPLACE(n, N'字', N'字字')) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(TRANSLATE(c, N'字', N'漢')) FROM nat", 0, "1000"},
                           {"SELECT LENGTH(TO_NCHAR(n)) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(CAST(n AS NVARCHAR2(2000))) FROM nat", 0, "2000"},
                           {"SELECT LENGTH(NVL(n, N'x') || N'') FROM nat", 0, "2000"},
                           {"SELECT LENGTH(x || N'y') FROM (SELECT SUBSTR(n, 1, 1999) x FROM nat)", 0, "2000"},
                           // The database character set's bound stands for VARCHAR2.
                           {"SELECT LENGTH(RPAD('漢', 2000, '字')) FROM DUAL", 0, "1333"},
                           {"SELECT LENGTH(TO_NCHAR(RPAD('字', 2000, '字'))) FROM DUAL", 0, "1333"},
                           {"SELECT LENGTH(v || 'x') FROM nat", 1489, ""},
                       },
                       "ORA-01489: result of string concatenation is too long");
    exec(*s, "UPDATE nat SET n = RPAD(N'字', 2000, N'漢') || N''");
    exec(*s, "CREATE TABLE natcopy AS SELECT n || N'' m FROM nat");
    EXPECT_EQ(query(*s, "SELECT data_type, char_length FROM user_tab_columns WHERE table_name = 'NATCOPY'"),
              (Rows{{"NVARCHAR2", "2000"}}));
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT LENGTH(m), SUBSTR(m, 2000) FROM natcopy"), (Rows{{"2000", "漢"}}));
}

TEST_F(LongStatementTest, NullCharacterInsideALiteralIsStored)
{
    auto s = scott();
    exec(*s, "CREATE TABLE nul (c VARCHAR2(20))");
    const std::string value("a\0b", 3);
    EXPECT_EQ(exec(*s, "INSERT INTO nul VALUES ('" + value + "')"), 1u);
    auto st = s->prepare("SELECT c, LENGTH(c) FROM nul WHERE c = '" + value + "'");
    st->execute({});
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(st->fetch(row));
    EXPECT_EQ(row[0].text, value);
    EXPECT_EQ(row[1].text, "3");
    EXPECT_FALSE(st->fetch(row));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM nul WHERE c = 'a'"), (Rows{{"0"}}));
}

} // namespace
