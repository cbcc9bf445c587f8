// Deeply nested statements: refused with Oracle's error instead of taking
// the process down with an exhausted stack, on the main thread and on a
// thread with a small stack, while ordinary depths still run.
#include "sim_fixture.h"

#include <pthread.h>

using namespace vnsimtest;

namespace {

std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

struct NestCase {
    const char *name;
    std::string (*sql)(int depth);
};

void PrintTo(const NestCase &c, std::ostream *os)
{
    *os << c.name;
}

const NestCase kShapes[] = {
    {"parentheses", [](int n) { return "SELECT " + repeat("(", n) + "1" + repeat(")", n) + " FROM dual"; }},
    {"function calls", [](int n) { return "SELECT " + repeat("NVL(", n) + "1" + repeat(", 2)", n) + " FROM dual"; }},
    {"signs", [](int n) { return "SELECT " + repeat("- ", 2 * n) + "1 FROM dual"; }},
    {"negations", [](int n) { return "SELECT 1 FROM dual WHERE " + repeat("NOT ", 2 * n) + "1 = 1"; }},
    {"inline views",
     [](int n) { return "SELECT * FROM " + repeat("(SELECT * FROM ", n) + "dual" + repeat(")", n); }},
    {"scalar subqueries",
     [](int n) { return "SELECT " + repeat("(SELECT ", n) + "1" + repeat(" FROM dual)", n) + " FROM dual"; }},
    {"PL/SQL expression",
     [](int n) { return "DECLARE x NUMBER; BEGIN x := " + repeat("(", n) + "1" + repeat(")", n) + "; END;"; }},
};

class NestingTest : public SimTest, public ::testing::WithParamInterface<NestCase> {};

TEST_P(NestingTest, OrdinaryDepthRunsAndExcessiveDepthIsRefused)
{
    auto s = scott();
    EXPECT_EQ(errorOf(*s, GetParam().sql(10)), 0);
    std::string message;
    EXPECT_EQ(errorOf(*s, GetParam().sql(5000), &message), 3095) << message;
    // The session goes on as before.
    EXPECT_EQ(query(*s, "SELECT 1 + 1 FROM dual"), (Rows{{"2"}}));
    EXPECT_EQ(errorOf(*s, GetParam().sql(10)), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, NestingTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<NestCase> &info) {
                             std::string n;
                             for (const char *c = info.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

TEST_F(NestingTest, DepthsKeepTheirValues)
{
    auto s = scott();
    EXPECT_EQ(query(*s, "SELECT " + repeat("(", 60) + "7" + repeat(")", 60) + " FROM dual"), (Rows{{"7"}}));
    EXPECT_EQ(query(*s, "SELECT " + repeat("- ", 21) + "3 FROM dual"), (Rows{{"-3"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s, "SELECT " + repeat("(", 300) + "7" + repeat(")", 300) + " FROM dual", &message), 3095);
    EXPECT_EQ(message, "ORA-03095: expression level is too deep, maximum 255");
}

struct ThreadRun {
    vnsim::Session *session;
    std::string sql;
    int code = -1;
};

// A statement well within the fixed depth still finds the stack of a small
// thread too short: refused, not a crash.
TEST_F(NestingTest, SmallThreadStackIsRefusedBeforeItOverflows)
{
    auto s = scott();
    ThreadRun run{s.get(), "SELECT " + repeat("(", 60) + "1" + repeat(")", 60) + " FROM dual"};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void *arg) -> void * {
                      auto *r = static_cast<ThreadRun *>(arg);
                      r->code = errorOf(*r->session, r->sql);
                      return nullptr;
                  },
                  &run),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.code, 3095);
    // The same text on the main thread's stack runs.
    EXPECT_EQ(errorOf(*s, run.sql), 0);
}

} // namespace
