// EXP, LN, LOG, SQRT, POWER, the trigonometric and hyperbolic functions and
// the statistical aggregates, through a session: a NUMBER result holds every
// digit a NUMBER can of the true value (the expected texts are the true
// values rounded, several as Oracle's own documentation shows them), a
// binary argument answers in binary, and arguments outside a function's
// domain fail as the server fails them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// Each case runs as a SELECT from dual in a scott session, and the single returned cell is
// compared with the expected text, or with the error number when the case has no text (error
// defaults to 0). The NumberFunctions fixture opens the session in SetUp, and its tests pass their
// cases to check. The statistical tests first load fourteen emp rows through loadEmp. The binary
// tests also read user_tab_columns to see the types of columns made from the results. A second
// fixture runs under the "8.0.6" profile, where the sample and population aggregate names are
// unknown.
struct ValueCase {
    const char *expr;
    const char *expected; // nullptr: fails with error
    int error = 0;
};

class NumberFunctions : public SimTest {
protected:
    // The base SetUp has to run before scott() so that the fixture's server exists when the
    // session is opened; s_ then serves every test of the fixture.
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    // Each case is traced by its expression. A case without expected text must fail with exactly
    // its error number, and the server's message is printed on a mismatch. An OraError thrown for
    // a case expected to succeed is recorded as a failure instead of leaving the loop, so the
    // remaining cases still run.
    void check(const std::vector<ValueCase> &cases)
    {
        for (const ValueCase &c : cases) {
            SCOPED_TRACE(c.expr);
            const std::string sql = std::string("SELECT ") + c.expr + " FROM dual";
            if (!c.expected) {
                std::string message;
                EXPECT_EQ(errorOf(*s_, sql, &message), c.error) << message;
                continue;
            }
            try {
                EXPECT_EQ(query(*s_, sql), Rows({{c.expected}}));
            } catch (const vnsim::OraError &e) {
                ADD_FAILURE() << e.message;
            }
        }
    }
    // Salaries by department are 10: 2450, 5000, 1300; 20: 800, 2975, 3000, 1100, 3000; 30: the
    // other seven. The statistics tests below trace their expected values from these rows.
    void loadEmp()
    {
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, sal NUMBER(7,2), deptno NUMBER(2))");
        for (const char *e : {"7369, 800, 20", "7499, 1600, 30", "7521, 1250, 30", "7566, 2975, 20",
                              "7654, 1250, 30", "7698, 2850, 30", "7782, 2450, 10", "7788, 3000, 20",
                              "7839, 5000, 10", "7844, 1500, 30", "7876, 1100, 20", "7900, 950, 30",
                              "7902, 3000, 20", "7934, 1300, 10"})
            exec(*s_, std::string("INSERT INTO emp VALUES (") + e + ")");
    }
    std::unique_ptr<vnsim::Session> s_;
};

// The expected texts are compared whole, so a result carrying fewer digits, or one more, fails
// just as a wrong value does.
TEST_F(NumberFunctions, ResultsHoldEveryDigitOfTheTrueValue)
{
    check({
        {"EXP(1)", "2.71828182845904523536028747135266249776"},
        {"EXP(-1)", ".3678794411714423215955237701614608674458"},
        {"EXP(290)", "8.818602191274965898609482242773346935903E+125"},
        {"LN(95)", "4.55387689160054083460978676511404117676"},
        {"LN(2)", ".6931471805599453094172321214581765680755"},
        // Near 1 the logarithm keeps its digits rather than cancelling them.
        {"LN(1.0000000000000000000000000000000000001)", "9.9999999999999999999999999999999999995E-38"},
        {"LN(1E-130)", "-299.336062089225938922338889108967346988"},
        {"LOG(16, 73)", "1.54745613972000430746600429203996036707"},
        {"LOG(10, 1000)", "3"},
        {"LOG(2, 0.125)", "-3"},
        {"SQRT(2)", "1.41421356237309504880168872420969807857"},
        {"SQRT(1E-129)", "3.16227766016837933199889354443271853372E-65"},
        {"SQRT(0.0004)", ".02"},
        {"SIN(1)", ".8414709848078965066525023216302989996226"},
        // A huge angle is reduced by pi to all of its digits.
        {"SIN(1E100)", "-.3723761236612766882620866955531642957197"},
        {"SIN(-3.14159265358979323846264338327950288420)", "2.830600624894179025055407692183593713791E-39"},
        {"COS(1)", ".5403023058681397174009366074429766037323"},
        {"TAN(-1.5707963267948966)", "-51998506188720270.6601947416612268684758"},
        {"ASIN(0.5)", ".5235987755982988730771072305465838140329"},
        {"ASIN(-1)", "-1.5707963267948966192313216916397514421"},
        {"ACOS(0.99999999999999999999999999999999999999)", ".0000000000000000001414213562373095048801688724209698078571"},
        {"ACOS(1)", "0"},
        {"ATAN(1E100)", "1.5707963267948966192313216916397514421"},
        {"ATAN(-2)", "-1.10714871779409050301706546017853704007"},
        {"ATAN2(.3, .2)", ".9827937232473290679857106110146660144969"},
        {"ATAN2(-1, -1)", "-2.35619449019234492884698253745962716315"},
        {"ATAN2(0, -3)", "3.1415926535897932384626433832795028842"},
        {"ATAN2(1, 0)", "1.5707963267948966192313216916397514421"},
        {"SINH(2)", "3.62686040784701876766821398280126170489"},
        {"SINH(-1E-50)", "-.00000000000000000000000000000000000000000000000001"},
        {"COSH(0.5)", "1.12762596520638078522622516140267201255"},
        {"TANH(-3)", "-.9950547536867304513318801852554884750978"},
        {"TANH(-200)", "-1"},
        {"POWER(2, 0.5)", "1.41421356237309504880168872420969807857"},
        {"POWER(1.5, 100.5)", "497933717093180188.7948048328785104591015"},
        // Text arguments are read as numbers; NULL gives NULL.
        {"LN('2')", ".6931471805599453094172321214581765680755"},
        {"EXP(NULL)", "<null>"},
        {"LOG(10, NULL)", "<null>"},
        {"EXP(-1000)", "0"},
    });
}

// An integer power is exact before it is rounded: a negative power whose
// positive one is past the range answers, one below the range is zero.
TEST_F(NumberFunctions, IntegerPowersReachTheEndsOfTheRange)
{
    // 10 to the 126 is 1E126, the first value past the range, so it fails with 1426, while 10 to
    // the -131 falls below 1E-130 and gives 0. Zero to a negative power fails with a different
    // error.
    check({
        {"POWER(10, -126)", "1E-126"},
        {"POWER(10, -130)", "1E-130"},
        {"POWER(10, -131)", "0"},
        {"POWER(2, -420)", "3.693191447114294312303572304998733375139E-127"},
        {"POWER(-2, -421)", "-1.84659572355714715615178615249936668757E-127"},
        {"POWER(2, -500)", "0"},
        {"POWER(1E100, -2)", "0"},
        {"POWER(1E-100, -1)", "1E+100"},
        {"POWER(3, -2)", ".1111111111111111111111111111111111111111"},
        {"POWER(-3, 3)", "-27"},
        {"POWER(1.0000001, 1000)", "1.00010000499516617114179497928069472729"},
        {"POWER(0, 0)", "1"},
        {"POWER(10, 125)", "1E+125"},
        {"POWER(10, 126)", nullptr, 1426},
        {"POWER(2, 1000)", nullptr, 1426},
        {"POWER(0, -1)", nullptr, 1476},
    });
}

TEST_F(NumberFunctions, ArgumentsOutsideTheDomainFail)
{
    // Arguments outside a function's domain give 1428, results too large give 1426, and text that
    // does not read as a number gives 1722.
    check({
        {"LN(0)", nullptr, 1428},
        {"LN(-1)", nullptr, 1428},
        {"LOG(1, 10)", nullptr, 1428},
        {"LOG(0, 10)", nullptr, 1428},
        {"LOG(10, -3)", nullptr, 1428},
        {"SQRT(-4)", nullptr, 1428},
        {"ASIN(2)", nullptr, 1428},
        {"ACOS(-1.5)", nullptr, 1428},
        {"POWER(-8, 0.5)", nullptr, 1428},
        {"EXP(1000)", nullptr, 1426},
        {"SINH(1000)", nullptr, 1426},
        {"COSH(-300)", nullptr, 1426},
        {"LN('x')", nullptr, 1722},
    });
    // The message names the argument.
    std::string message;
    // errorOf fills message with the server's text. The check looks for the argument as written;
    // for LOG the base -10 is the one named.
    EXPECT_EQ(errorOf(*s_, "SELECT LN(0) FROM dual", &message), 1428);
    EXPECT_NE(message.find("argument '0' is out of range"), std::string::npos) << message;
    EXPECT_EQ(errorOf(*s_, "SELECT LOG(-10, 1) FROM dual", &message), 1428);
    EXPECT_NE(message.find("argument '-10' is out of range"), std::string::npos) << message;
}

TEST_F(NumberFunctions, BinaryArgumentsAnswerInBinary)
{
    // BINARY_DOUBLE results print up to 17 significant digits and BINARY_FLOAT ones about 8.
    // LN(-1D) gives NaN here, where LN(-1) fails with 1428.
    check({
        {"LN(2D)", "0.6931471805599453"},
        {"EXP(1F)", "2.718281828459045"},
        {"SQRT(2F)", "1.4142135"},
        {"SQRT(2D)", "1.4142135623730951"},
        {"LOG(10, 100D)", "2"},
        {"ATAN2(1D, 1)", "0.7853981633974483"},
        {"POWER(2D, 0.5)", "1.4142135623730951"},
        {"LN(-1D)", "NaN"},
    });
    // ATAN2 with one BINARY_FLOAT argument and one NUMBER answers BINARY_DOUBLE, while SQRT(2F)
    // stays BINARY_FLOAT and SQRT(2) stays NUMBER.
    exec(*s_, "CREATE TABLE b AS SELECT LN(2D) l, SQRT(2F) s, SQRT(2) n, ATAN2(1, 1F) a FROM dual");
    EXPECT_EQ(query(*s_, "SELECT column_name, data_type FROM user_tab_columns WHERE table_name = 'B' "
                         "ORDER BY column_id"),
              Rows({{"L", "BINARY_DOUBLE"}, {"S", "BINARY_FLOAT"}, {"N", "NUMBER"}, {"A", "BINARY_DOUBLE"}}));
}

TEST_F(NumberFunctions, StatisticsOfAGroup)
{
    loadEmp();
    // STDDEV and VARIANCE equal the sample forms. The population forms divide by n instead: with
    // 14 rows, VAR_POP = 1398313.87... * 13 / 14 = 1298434.31...
    EXPECT_EQ(query(*s_, "SELECT STDDEV(sal), VARIANCE(sal), STDDEV_POP(sal), VAR_POP(sal), STDDEV_SAMP(sal), "
                         "VAR_SAMP(sal) FROM emp"),
              Rows({{"1182.50322351627169945865335961306192851", "1398313.87362637362637362637362637362637",
                     "1139.488618295281524185955567137220166445", "1298434.3112244897959183673469387755102",
                     "1182.50322351627169945865335961306192851", "1398313.87362637362637362637362637362637"}}));
    // One row: the plain forms give 0, the sample forms NULL; no rows: NULL.
    EXPECT_EQ(query(*s_, "SELECT STDDEV(sal), VARIANCE(sal), STDDEV_POP(sal), VAR_POP(sal), STDDEV_SAMP(sal), "
                         "VAR_SAMP(sal) FROM emp WHERE empno = 7369"),
              Rows({{"0", "0", "0", "0", "<null>", "<null>"}}));
    // With no rows even the plain forms give NULL, not 0.
    EXPECT_EQ(query(*s_, "SELECT STDDEV(sal), VAR_POP(sal) FROM emp WHERE 1 = 0"), Rows({{"<null>", "<null>"}}));
    // Department 20 traced: the mean is 10875 / 5 = 2175, and the squared deviations sum to
    // 5047500, so the sample variance is 5047500 / 4 = 1261875.
    EXPECT_EQ(query(*s_, "SELECT deptno, VARIANCE(sal), STDDEV(DISTINCT sal) FROM emp GROUP BY deptno "
                         "ORDER BY deptno"),
              Rows({{"10", "3585833.33333333333333333333333333333333", "1893.629671644731419588549193663502608484"},
                    {"20", "1261875", "1182.753672579375252898950338802362786929"},
                    {"30", "446666.6666666666666666666666666666666667", "726.808090213640921329286219649518304354"}}));
    // Numbers of many places add up exactly: no digit of the mean is lost.
    EXPECT_EQ(query(*s_, "SELECT VARIANCE(x) FROM (SELECT 1E20 + 1 x FROM dual UNION ALL SELECT 1E20 + 3 FROM dual)"),
              Rows({{"2"}}));
    // The mean of the two values is 1E20 + 2, so the deviations are ±1 and the sample variance is
    // 2 / 1 = 2; a sum that lost the low digits would not give this. Likewise ±.000001 squared and
    // averaged over 2 gives 1E-12.
    EXPECT_EQ(query(*s_, "SELECT VAR_POP(x) FROM (SELECT 0.000001 x FROM dual UNION ALL SELECT 0.000003 FROM dual)"),
              Rows({{".000000000001"}}));
}

TEST_F(NumberFunctions, StatisticsOfBinaryValuesAreBinary)
{
    exec(*s_, "CREATE TABLE bd (d BINARY_DOUBLE, f BINARY_FLOAT)");
    exec(*s_, "INSERT INTO bd VALUES (1.5, 2.5)");
    exec(*s_, "INSERT INTO bd VALUES (2.5, 4.5)");
    exec(*s_, "INSERT INTO bd VALUES (4, 5)");
    // VARIANCE(f) traced: 2.5, 4.5 and 5 have mean 4, and the squared deviations sum to 2.25 + .25
    // + 1 = 3.5, so the sample variance is 3.5 / 2 = 1.75.
    EXPECT_EQ(query(*s_, "SELECT STDDEV(d), VARIANCE(f), VAR_POP(d) FROM bd"),
              Rows({{"1.2583057392117916", "1.75", "1.0555555555555556"}}));
    // Each aggregate's column takes the type of its argument, BINARY_DOUBLE for d and BINARY_FLOAT
    // for f.
    exec(*s_, "CREATE TABLE bs AS SELECT STDDEV(d) s, VARIANCE(f) v FROM bd");
    EXPECT_EQ(query(*s_, "SELECT column_name, data_type FROM user_tab_columns WHERE table_name = 'BS' "
                         "ORDER BY column_id"),
              Rows({{"S", "BINARY_DOUBLE"}, {"V", "BINARY_FLOAT"}}));
}

TEST_F(NumberFunctions, StatisticsOverWindows)
{
    // Department 10 ordered by empno has salaries 2450, 5000, 1300. The first centred frame {2450,
    // 5000} has deviations ±1275, giving 2 * 1625625 = 3251250, and the last, {5000, 1300}, gives
    // 2 * 1850² = 6845000. The middle frame holds all three rows. The one-preceding frame of the
    // first row has a single row, so the plain form gives 0.
    loadEmp();
    // A partition's whole, and a running frame whose rows come and go.
    EXPECT_EQ(query(*s_, "SELECT empno, STDDEV(sal) OVER (PARTITION BY deptno), "
                         "VAR_SAMP(sal) OVER (ORDER BY empno ROWS BETWEEN 1 PRECEDING AND 1 FOLLOWING), "
                         "VARIANCE(sal) OVER (ORDER BY empno ROWS 1 PRECEDING) "
                         "FROM emp WHERE deptno = 10 ORDER BY empno"),
              Rows({{"7782", "1893.629671644731419588549193663502608484", "3251250", "0"},
                    {"7839", "1893.629671644731419588549193663502608484", "3585833.33333333333333333333333333333333",
                     "3251250"},
                    {"7934", "1893.629671644731419588549193663502608484", "6845000", "6845000"}}));
}

class NumberFunctionsBefore8i : public SimTest {
protected:
    // The profile selects the older server's behaviour for every session this fixture opens.
    std::string profile() const override { return "8.0.6"; }
};

TEST_F(NumberFunctionsBefore8i, SampleFormsAreUnknownNames)
{
    auto s = scott();
    // Under this profile the newer names fail with 904, while STDDEV and VARIANCE still answer,
    // giving 0 for a single value.
    EXPECT_EQ(errorOf(*s, "SELECT STDDEV_SAMP(1) FROM dual"), 904);
    EXPECT_EQ(errorOf(*s, "SELECT VAR_POP(1) FROM dual"), 904);
    EXPECT_EQ(query(*s, "SELECT STDDEV(1), VARIANCE(1) FROM dual"), Rows({{"0", "0"}}));
}

} // namespace
