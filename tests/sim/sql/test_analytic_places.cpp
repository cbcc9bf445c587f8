// Where analytic functions may stand, and what their OVER takes: a query's
// select list and ORDER BY, never WHERE, GROUP BY, HAVING, a walk's
// conditions, DML or an aggregate's argument (ORA-30483); the ranking
// functions, LAG and LEAD end their OVER at its ORDER BY (a windowing clause
// there is a syntax error, ORA-00907). A condition is no value.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct PlaceCase {
    const char *sql;
    int error; // 0: it runs
};

void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.sql;
}

class AnalyticPlaceTest : public SimTest, public ::testing::WithParamInterface<PlaceCase> {};

const PlaceCase kPlaces[] = {
    // Where they stand.
    {"SELECT x, SUM(x) OVER (ORDER BY x) FROM w", 0},
    {"SELECT x FROM w ORDER BY ROW_NUMBER() OVER (ORDER BY x DESC)", 0},
    {"SELECT SUM(SUM(x)) OVER () FROM w GROUP BY x", 0},
    {"SELECT x FROM w WHERE x IN (SELECT ROW_NUMBER() OVER (ORDER BY x) FROM w)", 0},
    {"SELECT * FROM (SELECT x, RANK() OVER (ORDER BY x) r FROM w) WHERE r = 1", 0},
    {"INSERT INTO w SELECT ROW_NUMBER() OVER (ORDER BY x) FROM w", 0},
    {"SELECT RANK() OVER (ORDER BY COUNT(*)) FROM w GROUP BY x", 0},
    // Where they do not.
    {"SELECT x FROM w WHERE ROW_NUMBER() OVER (ORDER BY x) = 1", 30483},
    {"SELECT MAX(ROW_NUMBER() OVER (ORDER BY x)) FROM w", 30483},
    {"SELECT SUM(ROW_NUMBER() OVER (ORDER BY x)) OVER () FROM w", 30483},
    {"SELECT (SELECT MAX(ROW_NUMBER() OVER (ORDER BY x)) FROM w) FROM dual", 30483},
    {"SELECT MAX(x) KEEP (DENSE_RANK FIRST ORDER BY ROW_NUMBER() OVER (ORDER BY x)) FROM w", 30483},
    {"SELECT x FROM w GROUP BY ROW_NUMBER() OVER (ORDER BY x)", 30483},
    {"SELECT x FROM w GROUP BY ROLLUP (x, ROW_NUMBER() OVER (ORDER BY x))", 30483},
    {"SELECT COUNT(*) FROM w HAVING RANK() OVER (ORDER BY COUNT(*)) = 1", 30483},
    {"SELECT x FROM w START WITH ROW_NUMBER() OVER (ORDER BY x) = 1 CONNECT BY 1 = 0", 30483},
    {"SELECT a.x FROM w a JOIN w b ON ROW_NUMBER() OVER (ORDER BY a.x) = b.x", 30483},
    {"UPDATE w SET x = ROW_NUMBER() OVER (ORDER BY x)", 30483},
    {"DELETE FROM w WHERE RANK() OVER (ORDER BY x) = 1", 30483},
    // What OVER takes.
    {"SELECT NTILE(2) OVER (ORDER BY x ROWS UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT CUME_DIST() OVER (ORDER BY x RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM w", 907},
    {"SELECT PERCENT_RANK() OVER (ORDER BY x RANGE UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT RANK() OVER (ORDER BY x ROWS UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT DENSE_RANK() OVER (ORDER BY x ROWS UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT ROW_NUMBER() OVER (ORDER BY x ROWS UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT LAG(x) OVER (ORDER BY x ROWS UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT LEAD(x, 1, 0) OVER (ORDER BY x ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM w", 907},
    {"SELECT RATIO_TO_REPORT(x) OVER (ROWS UNBOUNDED PRECEDING) FROM w", 907},
    {"SELECT NTILE(2) OVER (ORDER BY x), CUME_DIST() OVER (ORDER BY x), LAG(x) OVER (ORDER BY x) FROM w", 0},
    {"SELECT FIRST_VALUE(x) OVER (ORDER BY x ROWS UNBOUNDED PRECEDING) FROM w", 0},
    {"SELECT COUNT(*) OVER (ORDER BY x RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM w", 0},
    // A condition in parentheses is not a value.
    {"SELECT 'x' || (1 > 2) FROM dual", 907},
    {"SELECT (1 > 2) || 'x' FROM dual", 907},
    {"SELECT 1 + (1 > 2) FROM dual", 907},
    {"SELECT 2 * (1 < 2) FROM dual", 907},
    {"SELECT -(1 > 2) FROM dual", 907},
    {"SELECT NVL((1 > 2), 0) FROM dual", 907},
    {"SELECT (1 > 2) FROM dual", 907},
    {"SELECT 1 > 2 FROM dual", 923},
    {"SELECT 1 FROM dual WHERE (1 < 2) AND ((2 > 1))", 0},
};

TEST_P(AnalyticPlaceTest, StandsWhereOraclesGrammarPutsIt)
{
    auto s = scott();
    exec(*s, "CREATE TABLE w (x NUMBER)");
    exec(*s, "INSERT INTO w VALUES (1)");
    exec(*s, "INSERT INTO w VALUES (2)");
    std::string message;
    EXPECT_EQ(errorOf(*s, GetParam().sql, &message), GetParam().error) << message;
}

INSTANTIATE_TEST_SUITE_P(Places, AnalyticPlaceTest, ::testing::ValuesIn(kPlaces));

// A number in an analytic function's ORDER BY is a constant, not a
// position of the select list: every row is a peer of every other.
TEST_F(SimTest, NumberInAnalyticOrderByIsAConstant)
{
    auto s = scott();
    exec(*s, "CREATE TABLE w (x NUMBER)");
    exec(*s, "INSERT INTO w VALUES (2)");
    exec(*s, "INSERT INTO w VALUES (1)");
    EXPECT_EQ(query(*s, "SELECT x, RANK() OVER (ORDER BY 1 DESC), COUNT(*) OVER (ORDER BY 1), "
                        "SUM(x) OVER (PARTITION BY 1 ORDER BY 1, x) FROM w ORDER BY x"),
              (Rows{{"1", "1", "2", "1"}, {"2", "1", "2", "3"}}));
    EXPECT_EQ(errorOf(*s, "SELECT x FROM w ORDER BY 2"), 1785);
}

} // namespace
