// Functions and clauses of the server's SQL that this engine does not
// compute answer "unimplemented feature" from the release that brought
// them, and "invalid identifier" before it, as a name the server would not
// know; what it does compute, and names no release knows, are unchanged.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

const struct {
    const char *sql;
    int since; // the release of the server that brought it
} kNotComputed[] = {
    {"SELECT DUMP(sal) FROM f", 70000},
    {"SELECT SYS_GUID() FROM f", 80100},
    {"SELECT LNNVL(sal = 1) FROM f", 100000},
    {"SELECT CORR(sal, sal) FROM f", 80100},
    {"SELECT COVAR_POP(sal, sal) FROM f", 80100},
    {"SELECT STATS_MODE(sal) FROM f", 100000},
    {"SELECT 1 FROM f WHERE REGEXP_LIKE('abc', '^a')", 100000},
    {"SELECT REGEXP_SUBSTR('a1', '[0-9]') FROM f", 100000},
    {"SELECT FIRST_VALUE(sal IGNORE NULLS) OVER (ORDER BY sal) FROM f", 100000},
    {"SELECT REGEXP_COUNT('aa', 'a') FROM f", 110000},
};

// Computed from the release that brought them; before it, names or clauses
// the server does not know.
const struct {
    const char *sql;
    int since;
} kComputed[] = {
    {"SELECT STDDEV(sal), VARIANCE(sal) FROM f", 70000},
    {"SELECT EXP(sal), LN(sal), LOG(10, sal), ATAN2(sal, 1) FROM f", 70000},
    {"SELECT STDDEV_SAMP(sal), VAR_POP(sal) FROM f", 80100},
    {"SELECT NTILE(2) OVER (ORDER BY sal) FROM f", 80100},
    {"SELECT PERCENT_RANK() OVER (ORDER BY sal), CUME_DIST() OVER (ORDER BY sal) FROM f", 80100},
    {"SELECT MAX(sal) KEEP (DENSE_RANK FIRST ORDER BY sal) FROM f", 90000},
    {"SELECT PERCENTILE_CONT(0.5) WITHIN GROUP (ORDER BY sal) FROM f", 90000},
    {"SELECT MEDIAN(sal) FROM f", 100000},
    {"SELECT RATIO_TO_REPORT(sal) OVER () FROM f", 80100},
    {"SELECT RANK(2) WITHIN GROUP (ORDER BY sal), CUME_DIST(1) WITHIN GROUP (ORDER BY sal) FROM f", 90000},
};

class ServerFunctionsTest : public ReleaseTest {};

TEST_P(ServerFunctionsTest, NotComputedIsUnimplementedFromItsRelease)
{
    auto s = scott();
    exec(*s, "CREATE TABLE f (sal NUMBER)");
    exec(*s, "INSERT INTO f VALUES (1)");
    const int version = releaseVersion(GetParam());
    for (const auto &c : kNotComputed) {
        SCOPED_TRACE(c.sql);
        std::string message;
        const int code = errorOf(*s, c.sql, &message);
        if (version >= c.since)
            EXPECT_EQ(code, 3001) << message;
        else
            EXPECT_TRUE(code != 0 && code != 3001) << code << " " << message;
    }
    for (const auto &c : kComputed) {
        SCOPED_TRACE(c.sql);
        std::string message;
        const int code = errorOf(*s, c.sql, &message);
        if (version >= c.since)
            EXPECT_EQ(code, 0) << message;
        else
            EXPECT_TRUE(code != 0 && code != 3001) << code << " " << message;
    }
    // A name no release knows, a column or a function of the user's own named
    // as one of those, and what is computed keep their answers.
    std::string message;
    EXPECT_EQ(errorOf(*s, "SELECT NOSUCHFN(sal) FROM f", &message), 904) << message;
    EXPECT_EQ(query(*s, "SELECT stddev FROM (SELECT sal stddev FROM f)"), (Rows{{"1"}}));
    exec(*s, "CREATE FUNCTION median(x NUMBER) RETURN NUMBER IS BEGIN RETURN x + 1; END;");
    // From 10g MEDIAN is the server's own, which wins over the user's
    // function of its name; the user's is still called by its full name.
    EXPECT_EQ(query(*s, "SELECT median(sal) FROM f"), (Rows{{version >= 100000 ? "1" : "2"}}));
    EXPECT_EQ(query(*s, "SELECT scott.median(sal) FROM f"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s, "SELECT RANK() OVER (ORDER BY sal), MAX(sal) FROM f GROUP BY sal"), (Rows{{"1", "1"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, ServerFunctionsTest, ::testing::Values("8.0.6", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
