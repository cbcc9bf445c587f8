// Chains of operators of any length: sums, products, concatenations and
// conditions of thousands of terms parse and answer what their terms add up
// to, left to right, in SQL and in PL/SQL, as a client reads them.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciOperatorChains : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCICHAIN");
        ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    }
    std::string alias_;
    Connection c;
};

// `first` followed by n times `each`.
std::string repeatedAfter(const std::string &first, const std::string &each, int n)
{
    std::string s = first;
    s.reserve(first.size() + each.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        s += each;
    return s;
}

// The first column of a one-row query as text, "<null>" for NULL, or
// "ORA-<code>" when the statement fails.
std::string chainAnswer(Connection &c, const std::string &sql)
{
    OCIStmt *st = c.prepare(sql);
    std::vector<char> buf(70000);
    ub2 len = 0;
    sb2 ind = 0;
    OCIDefine *d = nullptr;
    EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 1, buf.data(), sb4(buf.size()), SQLT_CHR, &ind, &len, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    const sword rc = OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    if (rc != OCI_SUCCESS) {
        char code[16];
        std::snprintf(code, sizeof code, "ORA-%05d", int(firstCode(c.err)));
        return code;
    }
    return ind == -1 ? "<null>" : std::string(buf.data(), len);
}

struct ChainCase {
    std::string sql;
    std::string answer;
};

void expectChainAnswers(Connection &c, const std::vector<ChainCase> &cases)
{
    for (const ChainCase &k : cases) {
        SCOPED_TRACE(k.sql.substr(0, 80) + " ... (" + std::to_string(k.sql.size()) + " bytes)");
        EXPECT_EQ(chainAnswer(c, k.sql), k.answer);
    }
}

TEST_F(OciOperatorChains, SumsAndProductsOfAnyLengthAnswerLeftToRight)
{
    const auto sum = [](int n) { return repeatedAfter("SELECT 0", "+1", n) + " FROM DUAL"; };
    expectChainAnswers(c, {
                         // Either side of what one call takes, and of what
                         // SQLite's parser nests.
                         {sum(2), "2"},
                         {sum(30), "30"},
                         {sum(40), "40"},
                         {sum(98), "98"},
                         {sum(99), "99"},
                         {sum(100), "100"},
                         {sum(10099), "10099"},
                         {sum(200000), "200000"},
                         // Left to right: each step takes what the steps
                         // before it made.
                         {repeatedAfter("SELECT 1000", "-1", 150) + " FROM DUAL", "850"},
                         {"SELECT 1000000/10/10/10 FROM DUAL", "1000"},
                         {repeatedAfter(repeatedAfter("SELECT 3", "*2", 60), "/2", 60) + " FROM DUAL", "3"},
                         {repeatedAfter("SELECT 2", "*3-5", 200) + " FROM DUAL", "-2984"},
                         {repeatedAfter("SELECT 1", "-1+1", 150) + " * 7 FROM DUAL", "7"},
                         // A NULL term makes the whole sum NULL.
                         {repeatedAfter("SELECT 1 + NULL", "+1", 300) + " FROM DUAL", "<null>"},
                         {repeatedAfter("SELECT 1", "+1", 300) + " + NULL FROM DUAL", "<null>"},
                         // Dates take days, a difference of dates is days.
                         {repeatedAfter("SELECT TO_CHAR(DATE '2024-01-01'", " + 1", 100) + ", 'YYYY-MM-DD') FROM DUAL",
                          "2024-04-10"},
                         {repeatedAfter("SELECT DATE '2024-03-01' - DATE '2024-01-01'", " + 1", 200) + " FROM DUAL",
                          "260"},
                         {repeatedAfter("SELECT DATE '2024-01-01'", " + 1", 150) + " + DATE '2024-01-01' FROM DUAL",
                          "ORA-00975"},
                         // Chains inside chains.
                         {"SELECT " + repeatedAfter("(1", "+1", 120) + ") * " + repeatedAfter("(2", "-1", 120) + ") FROM DUAL",
                          "-14278"},
                     });
}

TEST_F(OciOperatorChains, ConcatenationsOfAnyLengthKeepEveryPiece)
{
    c.ok("CREATE TABLE docs (id NUMBER, l CLOB)");
    c.ok("INSERT INTO docs VALUES (1, RPAD('x', 4000, 'x'))");
    c.ok("UPDATE docs SET l = l || RPAD('y', 1000, 'y')");
    expectChainAnswers(c, {
                         {repeatedAfter("SELECT 'a'", " || 'b'", 150) + " FROM DUAL", repeatedAfter("a", "b", 150)},
                         {repeatedAfter("SELECT LENGTH('a'", " || 'b'", 3999) + ") FROM DUAL", "4000"},
                         // SQL's character values hold 4000 bytes.
                         {repeatedAfter("SELECT LENGTH('a'", " || 'b'", 4000) + ") FROM DUAL", "ORA-01489"},
                         // NULL is no text.
                         {repeatedAfter("SELECT 'x'", " || NULL || 'y'", 120) + " FROM DUAL", repeatedAfter("x", "y", 120)},
                         {repeatedAfter("SELECT NULL", " || NULL", 120) + " FROM DUAL", "<null>"},
                         // Numbers and dates in their text forms.
                         {repeatedAfter("SELECT 'n'", " || 1.5", 120) + " FROM DUAL", repeatedAfter("n", "1.5", 120)},
                         // A CLOB makes the chain a CLOB from there on.
                         {repeatedAfter("SELECT LENGTH(l", " || 'ab'", 300) + ") FROM docs", "5600"},
                         {repeatedAfter("SELECT SUBSTR(l", " || 'ab'", 300) + ", 5597, 4) FROM docs", "abab"},
                     });
}

TEST_F(OciOperatorChains, ChainsOverColumnsAndInConditionsReadEachRow)
{
    c.ok("CREATE TABLE nums (a NUMBER, s VARCHAR2(10))");
    for (const char *row : {"1, 'p'", "2, 'q'", "3, NULL"})
        c.ok(std::string("INSERT INTO nums VALUES (") + row + ")");
    const std::string five = repeatedAfter("a", " + a", 499);
    expectChainAnswers(c, {
                         {"SELECT SUM(" + five + ") FROM nums", "3000"},
                         {"SELECT COUNT(*) FROM nums WHERE " + five + " = 1000", "1"},
                         {"SELECT COUNT(*) FROM nums WHERE " + five + " > 0" + repeatedAfter("", " AND a > 0", 5000), "3"},
                         {"SELECT COUNT(*) FROM nums WHERE " + repeatedAfter("a = 7", " OR a = 7", 5000) + " OR " + five +
                              " = 1500",
                          "1"},
                         {"SELECT MAX(" + repeatedAfter("s", " || s", 300) + ") FROM nums", repeatedAfter("q", "q", 300)},
                         {"SELECT COUNT(" + repeatedAfter("s", " || s", 300) + ") FROM nums", "2"},
                     });
    // An UPDATE's values and conditions alike.
    c.ok("UPDATE nums SET a = " + five + " WHERE " + repeatedAfter("a", " * 1", 200) + " = 3");
    EXPECT_EQ(chainAnswer(c, "SELECT SUM(a) FROM nums"), "1503");
}

TEST_F(OciOperatorChains, PlsqlExpressionsTakeChainsOfAnyLength)
{
    c.ok("CREATE TABLE res (n NUMBER, t CLOB)");
    c.ok("DECLARE x NUMBER := " + repeatedAfter("0", "+1", 20000) + "; y VARCHAR2(32767); BEGIN y := " +
         repeatedAfter("'a'", " || 'bc'", 6000) + "; INSERT INTO res VALUES (x * 2, y); END;");
    EXPECT_EQ(chainAnswer(c, "SELECT n FROM res"), "40000");
    EXPECT_EQ(chainAnswer(c, "SELECT DBMS_LOB.GETLENGTH(t) FROM res"), "12001");
    EXPECT_EQ(chainAnswer(c, "SELECT DBMS_LOB.SUBSTR(t, 3, 11999) FROM res"), "cbc");
}

TEST_F(OciOperatorChains, DeepNestingAndLongLiteralsAreStillRefused)
{
    auto nested = [](int n) { return "SELECT " + repeatedAfter("", "(", n) + "1" + repeatedAfter("", ")", n) + " FROM DUAL"; };
    expectChainAnswers(c, {
                         {nested(60), "1"},
                         {nested(300), "ORA-03095"},
                         // A chain's terms nest no deeper than one of them.
                         {"SELECT " + repeatedAfter("", "(", 60) + repeatedAfter("1", "+1", 5000) + repeatedAfter("", ")", 60) +
                              " FROM DUAL",
                          "5001"},
                         {"SELECT LENGTH('" + std::string(10 << 20, 'z') + "') FROM DUAL", "ORA-01704"},
                     });
}

} // namespace
