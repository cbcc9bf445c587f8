// BINARY_FLOAT and BINARY_DOUBLE (10g on): literals, the special values,
// conversions, arithmetic and comparisons by numeric precedence, columns
// that store and order them, the dictionary, and earlier releases that
// refuse them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct ExprCase {
    const char *expr;     // a SQL expression
    const char *expected; // its value as the fetch shows it; nullptr: the error below
    int error;
};

void PrintTo(const ExprCase &c, std::ostream *os)
{
    *os << c.expr;
}

const ExprCase kExpressions[] = {
    // A value travels as the shortest text that reads back as it.
    {"1.5f", "1.5", 0},
    {"0.1f", "0.1", 0},
    {"2D", "2", 0},
    {"TO_BINARY_DOUBLE(0.1)", "0.1", 0},
    {"TO_BINARY_FLOAT('  -2.5E3 ')", "-2500", 0},
    {"TO_BINARY_DOUBLE('inf')", "Inf", 0},
    {"TO_BINARY_DOUBLE('-INF')", "-Inf", 0},
    {"TO_BINARY_FLOAT('nan')", "NaN", 0},
    {"TO_BINARY_DOUBLE('x')", nullptr, 1722},
    {"TO_BINARY_FLOAT(DATE '2024-01-01')", nullptr, 932},
    {"BINARY_FLOAT_NAN", "NaN", 0},
    {"-BINARY_DOUBLE_INFINITY", "-Inf", 0},
    // Oracle's own text of one.
    {"TO_CHAR(1.5d)", "1.5E+000", 0},
    {"TO_CHAR(0.1f)", "1.0E-001", 0},
    {"TO_CHAR(-1234.5d)", "-1.2345E+003", 0},
    {"TO_CHAR(0d)", "0", 0},
    {"TO_CHAR(BINARY_DOUBLE_NAN)", "Nan", 0},
    {"TO_CHAR(-BINARY_FLOAT_INFINITY)", "-Inf", 0},
    {"TO_NUMBER(1.5d)", "1.5", 0},
    // A NUMBER holds neither NaN nor the infinities.
    {"TO_NUMBER(BINARY_DOUBLE_NAN)", nullptr, 1426},
    {"TO_NUMBER(-BINARY_FLOAT_INFINITY)", nullptr, 1426},
    // Arithmetic takes the higher type: the float's rounding shows in a
    // double, a NUMBER goes to the binary type, division by zero is Inf.
    {"1.5f + 1", "2.5", 0},
    {"0.1f + 0d", "0.10000000149011612", 0},
    {"1d / 0", "Inf", 0},
    {"-1f / 0", "-Inf", 0},
    {"BINARY_DOUBLE_INFINITY - BINARY_DOUBLE_INFINITY", "NaN", 0},
    {"3f * 0.5", "1.5", 0},
    // Comparisons: a NUMBER or a text converts to the binary type; NaN is
    // above every other value and equal to itself.
    {"CASE WHEN 0.1f = 0.1 THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN 0.1f = '0.1' THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN 0.1d = 0.1f THEN 'y' ELSE 'n' END", "n", 0},
    {"CASE WHEN BINARY_DOUBLE_NAN > BINARY_DOUBLE_INFINITY THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN BINARY_FLOAT_NAN = BINARY_DOUBLE_NAN THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN 1d = DATE '2024-01-01' THEN 'y' END", nullptr, 932},
};

class BinaryFloatingTest : public SimTest {};

TEST_F(BinaryFloatingTest, LiteralsConversionsArithmeticAndComparisons)
{
    auto s = scott();
    for (const ExprCase &c : kExpressions) {
        const std::string sql = std::string("SELECT ") + c.expr + " FROM dual";
        SCOPED_TRACE(sql);
        if (c.expected) {
            try {
                EXPECT_EQ(query(*s, sql), (Rows{{c.expected}}));
            } catch (const vnsim::OraError &e) {
                ADD_FAILURE() << e.message;
            }
        } else {
            std::string message;
            EXPECT_EQ(errorOf(*s, sql, &message), c.error) << message;
        }
    }
}

// Columns keep each value exactly, NaN and the infinities too, and order
// them as Oracle does: -Inf first, NaN last.
TEST_F(BinaryFloatingTest, ColumnsStoreOrderAndDescribeThem)
{
    auto s = scott();
    exec(*s, "CREATE TABLE f (id NUMBER, a BINARY_FLOAT, b BINARY_DOUBLE)");
    const char *values[][2] = {
        {"1", "0.1"},
        {"2", "'-1.5'"},
        {"3", "BINARY_DOUBLE_NAN"},
        {"4", "-BINARY_DOUBLE_INFINITY"},
        {"5", "0d"},
        {"6", "TO_BINARY_DOUBLE('Inf')"},
        {"7", "1.5f"},
    };
    for (const auto &v : values)
        exec(*s, std::string("INSERT INTO f VALUES (") + v[0] + ", " + v[1] + ", " + v[1] + ")");
    exec(*s, "INSERT INTO f (id) VALUES (8)");
    EXPECT_EQ(query(*s, "SELECT id, a, b FROM f ORDER BY b, id"),
              (Rows{{"4", "-Inf", "-Inf"},
                    {"2", "-1.5", "-1.5"},
                    {"5", "0", "0"},
                    {"1", "0.1", "0.1"},
                    {"7", "1.5", "1.5"},
                    {"6", "Inf", "Inf"},
                    {"3", "NaN", "NaN"},
                    {"8", "<null>", "<null>"}}));
    // The float column holds the float's value: equal to 0.1 as a float,
    // not as a double.
    EXPECT_EQ(query(*s, "SELECT id FROM f WHERE a = 0.1"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s, "SELECT id FROM f WHERE TO_BINARY_DOUBLE(a) = 0.1d"), Rows{});
    EXPECT_EQ(query(*s, "SELECT id FROM f WHERE b = BINARY_DOUBLE_NAN"), (Rows{{"3"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM f WHERE b > 0"), (Rows{{"4"}}));
    EXPECT_EQ(query(*s, "SELECT a + b FROM f WHERE id = 1"), (Rows{{"0.20000000149011612"}}));
    exec(*s, "UPDATE f SET a = a * 2 WHERE id = 7");
    EXPECT_EQ(query(*s, "SELECT a FROM f WHERE id = 7"), (Rows{{"3"}}));
    EXPECT_EQ(query(*s, "SELECT column_name, data_type, data_length FROM user_tab_columns "
                        "WHERE table_name = 'F' ORDER BY column_id"),
              (Rows{{"ID", "NUMBER", "22"}, {"A", "BINARY_FLOAT", "4"}, {"B", "BINARY_DOUBLE", "8"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s, "INSERT INTO f (id, b) VALUES (9, 'one')", &message), 1722) << message;
}

// A compound query's column takes the highest numeric type of its sides
// (BINARY_DOUBLE, then BINARY_FLOAT, then NUMBER), and the rows of every
// side are converted to it before they are compared, kept or ordered.
TEST_F(BinaryFloatingTest, CompoundQueryTakesTheHighestNumericType)
{
    auto s = scott();
    const struct {
        const char *name;
        const char *query;
        const char *type;
        Rows text; // TO_CHAR of each row, in order
    } cases[] = {
        {"U1", "SELECT 1 x FROM dual UNION ALL SELECT 2.5d FROM dual", "BINARY_DOUBLE",
         {{"1.0E+000"}, {"2.5E+000"}}},
        {"U2", "SELECT 1.5f x FROM dual UNION SELECT 2 FROM dual", "BINARY_FLOAT", {{"1.5E+000"}, {"2.0E+000"}}},
        {"U3", "SELECT 1.5f x FROM dual UNION SELECT 2d FROM dual", "BINARY_DOUBLE", {{"1.5E+000"}, {"2.0E+000"}}},
        {"U4", "SELECT 10 x FROM dual UNION ALL SELECT 9 FROM dual", "NUMBER", {{"9"}, {"10"}}},
        // The same value from each side is one row once converted.
        {"U5", "SELECT 1 x FROM dual UNION SELECT 1d FROM dual", "BINARY_DOUBLE", {{"1.0E+000"}}},
        {"U6", "SELECT 1.5 x FROM dual MINUS SELECT 1.5d FROM dual", "BINARY_DOUBLE", {}},
        {"U7", "SELECT 10 x FROM dual UNION ALL SELECT 9f FROM dual UNION ALL SELECT 11d FROM dual",
         "BINARY_DOUBLE", {{"9.0E+000"}, {"1.0E+001"}, {"1.1E+001"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        exec(*s, std::string("CREATE TABLE ") + c.name + " AS " + c.query);
        EXPECT_EQ(query(*s, std::string("SELECT data_type FROM user_tab_columns WHERE table_name = '") + c.name +
                                "'"),
                  (Rows{{c.type}}));
        EXPECT_EQ(query(*s, std::string("SELECT TO_CHAR(x) FROM ") + c.name + " ORDER BY x"), c.text);
    }
    // The compound query itself orders by the converted values.
    EXPECT_EQ(query(*s, "SELECT 10 a, 'x' b FROM dual UNION ALL SELECT 9f, 'y' FROM dual "
                        "UNION ALL SELECT 11d, 'z' FROM dual ORDER BY a DESC"),
              (Rows{{"11", "z"}, {"10", "x"}, {"9", "y"}}));
}

// SUM, AVG and the percentiles of a binary type are of that type, as
// aggregates and over windows: IEEE arithmetic, the infinities and NaN included, where a NUMBER
// could hold none of them.
TEST_F(BinaryFloatingTest, SumsAveragesAndPercentilesKeepTheBinaryType)
{
    auto s = scott();
    exec(*s, "CREATE TABLE g (id NUMBER, a BINARY_FLOAT, b BINARY_DOUBLE)");
    exec(*s, "INSERT INTO g VALUES (1, 0.25, 1.5)");
    exec(*s, "INSERT INTO g VALUES (2, 0.5, 2.25)");
    exec(*s, "INSERT INTO g (id) VALUES (3)");
    const struct {
        const char *name;
        const char *expr;
        const char *type;
        const char *value; // TO_CHAR of the first row by id
    } cases[] = {
        {"S1", "SUM(b)", "BINARY_DOUBLE", "3.75E+000"},
        {"S2", "AVG(b)", "BINARY_DOUBLE", "1.875E+000"},
        {"S3", "SUM(a)", "BINARY_FLOAT", "7.5E-001"},
        {"S4", "AVG(a)", "BINARY_FLOAT", "3.75E-001"},
        {"S5", "SUM(DISTINCT b)", "BINARY_DOUBLE", "3.75E+000"},
        {"S6", "SUM(b) OVER (ORDER BY id)", "BINARY_DOUBLE", "1.5E+000"},
        {"S7", "AVG(a) OVER ()", "BINARY_FLOAT", "3.75E-001"},
        {"S8", "SUM(b) OVER (ORDER BY id RANGE BETWEEN 1 PRECEDING AND CURRENT ROW)", "BINARY_DOUBLE",
         "1.5E+000"},
        {"S9", "SUM(id)", "NUMBER", "6"},
        {"S10", "MEDIAN(b)", "BINARY_DOUBLE", "1.875E+000"},
        {"S11", "PERCENTILE_CONT(0.25) WITHIN GROUP (ORDER BY a)", "BINARY_FLOAT", "3.125E-001"},
        {"S12", "PERCENTILE_DISC(0.5) WITHIN GROUP (ORDER BY b DESC)", "BINARY_DOUBLE", "2.25E+000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        exec(*s, std::string("CREATE TABLE ") + c.name + " AS SELECT " + c.expr + " x FROM g" +
                     (std::string(c.expr).find("OVER") != std::string::npos ? " ORDER BY id" : ""));
        EXPECT_EQ(query(*s, std::string("SELECT data_type FROM user_tab_columns WHERE table_name = '") +
                                c.name + "'"),
                  (Rows{{c.type}}));
        EXPECT_EQ(query(*s, std::string("SELECT TO_CHAR(x) FROM ") + c.name + " WHERE ROWNUM = 1"),
                  (Rows{{c.value}}));
    }
    exec(*s, "INSERT INTO g VALUES (4, BINARY_FLOAT_INFINITY, BINARY_DOUBLE_INFINITY)");
    EXPECT_EQ(query(*s, "SELECT SUM(a), AVG(b) FROM g"), (Rows{{"Inf", "Inf"}}));
    exec(*s, "INSERT INTO g VALUES (5, 1, -BINARY_DOUBLE_INFINITY)");
    EXPECT_EQ(query(*s, "SELECT SUM(b), SUM(a) FROM g"), (Rows{{"NaN", "Inf"}}));
    // A window takes the infinities away again as it moves on.
    EXPECT_EQ(query(*s, "SELECT SUM(b) OVER (ORDER BY id ROWS 1 PRECEDING) FROM g WHERE id <> 3 ORDER BY id"),
              (Rows{{"1.5"}, {"3.75"}, {"Inf"}, {"NaN"}}));
    exec(*s, "INSERT INTO g VALUES (6, 1, 2)");
    EXPECT_EQ(query(*s, "SELECT SUM(b) OVER (ORDER BY id ROWS 1 PRECEDING) FROM g WHERE id > 4 ORDER BY id"),
              (Rows{{"-Inf"}, {"-Inf"}}));
    EXPECT_EQ(query(*s, "SELECT SUM(b) OVER (ORDER BY id ROWS BETWEEN CURRENT ROW AND CURRENT ROW) FROM g "
                        "WHERE id IN (4, 6) ORDER BY id"),
              (Rows{{"Inf"}, {"2"}}));
}

// Before 10g the types and their names do not exist.
class BinaryFloatingReleaseTest : public ReleaseTest {};

TEST_P(BinaryFloatingReleaseTest, ExistFrom10gOn)
{
    auto s = scott();
    const bool known = releaseVersion(GetParam()) >= 100000;
    std::string message;
    EXPECT_EQ(errorOf(*s, "CREATE TABLE f (a BINARY_FLOAT)", &message), known ? 0 : 902) << message;
    EXPECT_EQ(errorOf(*s, "CREATE TABLE g (b BINARY_DOUBLE)", &message), known ? 0 : 902) << message;
    EXPECT_EQ(errorOf(*s, "SELECT TO_BINARY_DOUBLE(1) FROM dual", &message), known ? 0 : 904)
        << message;
    EXPECT_EQ(errorOf(*s, "SELECT BINARY_FLOAT_NAN FROM dual", &message), known ? 0 : 904)
        << message;
}

INSTANTIATE_TEST_SUITE_P(Releases, BinaryFloatingReleaseTest, ::testing::Values("9.2.0.4", "10.2.0.4"),
                         releaseTestName);

} // namespace
