// Numbers written through the OCI entry points by a process whose C library
// runs in a comma-decimal locale, as the program's does (its toolkit sets
// the locale from the environment at start), read back by sqlplus in a
// process of its own in the C locale and UTC.
#include "toolrun.h"

#include <clocale>
#include <thread>

using namespace tooltest;

namespace {

// The C library's locale for one scope, as the program's toolkit sets it.
class ScopedLocale {
public:
    explicit ScopedLocale(const char *name) : old_(std::setlocale(LC_ALL, nullptr))
    {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

class CommaLocale : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        sys("GRANT SELECT ANY DICTIONARY TO SCOTT");
        // scripts/setup makes the locale; without it nothing here is tried.
        ASSERT_TRUE(comma_.ok()) << "the de_DE.UTF-8 locale is missing";
        char buf[8];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        ASSERT_STREQ(buf, "0,5");
        ASSERT_EQ(c_.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS) << ocitest::records(c_.err);
    }

    // What sqlplus prints for a script in the C locale and UTC.
    std::string readBack(const std::string &script) { return plainRows(script, {"LC_ALL=C", "TZ=UTC"}); }

    ScopedLocale comma_{"de_DE.UTF-8"};
    ocitest::Connection c_;
};

TEST_F(CommaLocale, BinaryFloatsKeepTheirFractions)
{
    c_.ok("CREATE TABLE t (id NUMBER, bd BINARY_DOUBLE, bf BINARY_FLOAT)");
    const char *const inserts[] = {
        "INSERT INTO t VALUES (1, 1.5, 0.25)",
        "INSERT INTO t VALUES (2, 1.5d, 0.25f)",
        "INSERT INTO t VALUES (3, TO_BINARY_DOUBLE('1.5'), TO_BINARY_FLOAT('0.25'))",
        "INSERT INTO t VALUES (4, CAST(2.75 AS BINARY_DOUBLE), CAST(2.75 AS BINARY_FLOAT))",
        "INSERT INTO t SELECT 5, AVG(x), AVG(x) / 4 FROM (SELECT 1 x FROM dual UNION ALL SELECT 2 FROM dual)",
        "INSERT INTO t VALUES (6, TO_BINARY_DOUBLE('1.5e400'), TO_BINARY_FLOAT('-1e-400'))",
    };
    for (const char *sql : inserts)
        c_.ok(sql);
    c_.commit();
    EXPECT_EQ(readBack("select id || ' ' || to_char(bd) || ' ' || to_char(bf) from t order by id;"),
              "1 1.5E+000 2.5E-001\n"
              "2 1.5E+000 2.5E-001\n"
              "3 1.5E+000 2.5E-001\n"
              "4 2.75E+000 2.75E+000\n"
              "5 1.5E+000 3.75E-001\n"
              "6 Inf 0\n");
}

TEST_F(CommaLocale, FractionsOfTheServersViewsAndArguments)
{
    // The views' fractions: sizes of the cache advice, average waits.
    EXPECT_EQ(c_.text("SELECT SUM(SIZE_FACTOR) FROM V$DB_CACHE_ADVICE"), "21");
    c_.ok("BEGIN DBMS_LOCK.SLEEP(0.01); END;");
    EXPECT_EQ(c_.text("SELECT COUNT(*) FROM V$SYSTEM_EVENT WHERE AVERAGE_WAIT > 0 AND "
                      "EVENT = 'PL/SQL lock timer'"),
              "1");
    // A sample percent with a fraction, given to DBMS_STATS and ANALYZE:
    // 12.5 % of 200 rows is 25.
    c_.ok("CREATE TABLE g AS SELECT LEVEL id FROM dual CONNECT BY LEVEL <= 200");
    c_.ok("CREATE TABLE h AS SELECT LEVEL id FROM dual CONNECT BY LEVEL <= 200");
    c_.ok("BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'G', ESTIMATE_PERCENT => 12.5); END;");
    c_.ok("ANALYZE TABLE h ESTIMATE STATISTICS SAMPLE 12.5 PERCENT");
    EXPECT_EQ(c_.exec("BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'H', ESTIMATE_PERCENT => 0.5); END;"),
              OCI_SUCCESS)
        << ocitest::records(c_.err);
    EXPECT_EQ(readBack("select table_name || ' ' || sample_size from user_tables order by table_name;"),
              "G 25\nH 1\n");
}

// DBMS_LOCK.SLEEP asks for its seconds to the hundredth: the sleeping
// session shows what it asked for in V$SESSION_WAIT (P1, in hundredths).
TEST_F(CommaLocale, SleepAsksForItsFraction)
{
    const std::string sid = c_.text("SELECT SYS_CONTEXT('USERENV', 'SID') FROM dual");
    std::thread sleeper([this] { c_.ok("BEGIN DBMS_LOCK.SLEEP(1.5); END;"); });
    ocitest::Connection watcher;
    ASSERT_EQ(watcher.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS) << ocitest::records(watcher.err);
    // The hundredths asked for while the session sleeps, else 0.
    const std::string asked = "SELECT NVL(MAX(P1), 0) FROM V$SESSION_WAIT WHERE SID = " + sid +
                              " AND EVENT = 'PL/SQL lock timer' AND P1TEXT = 'duration'";
    int hundredths = 0;
    for (int i = 0; i < 60000 && hundredths == 0; ++i) {
        hundredths = watcher.scalar(asked);
        if (hundredths == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(hundredths, 150);
    sleeper.join();
    // Over, the session waits for its client again.
    EXPECT_EQ(watcher.scalar(asked), 0);
}

} // namespace
