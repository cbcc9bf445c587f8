// A session's privileges follow GRANT and REVOKE made by another session at
// once, however often the session used them before: access to another
// schema's table, the dictionary's ALL_ views and SESSION_PRIVS.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct GrantChangeCase {
    const char *name;
    std::vector<const char *> setup; // by SYS, before the viewer logs on
    const char *change;              // by SYS, after the viewer used its privileges
    const char *check;               // by the viewer, before and after the change
    Rows before, after;
};

void PrintTo(const GrantChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

const GrantChangeCase kChanges[] = {
    {"role granted", {"CREATE ROLE reader", "GRANT SELECT ON scott.acct TO reader"}, "GRANT reader TO viewer",
     "SELECT COUNT(*) FROM scott.acct", {{"error 942"}}, {{"3"}}},
    {"role revoked",
     {"CREATE ROLE reader", "GRANT SELECT ON scott.acct TO reader", "GRANT reader TO viewer"},
     "REVOKE reader FROM viewer", "SELECT COUNT(*) FROM scott.acct", {{"3"}}, {{"error 942"}}},
    {"privilege given to a role the viewer holds",
     {"CREATE ROLE outer_role", "CREATE ROLE inner_role", "GRANT inner_role TO outer_role",
      "GRANT outer_role TO viewer"},
     "GRANT SELECT ANY TABLE TO inner_role", "SELECT COUNT(*) FROM scott.acct", {{"error 942"}}, {{"3"}}},
    {"dictionary view after a role grant",
     {"CREATE ROLE reader", "GRANT SELECT ON scott.acct TO reader"}, "GRANT reader TO viewer",
     "SELECT table_name FROM all_tables WHERE owner = 'SCOTT'", {}, {{"ACCT"}}},
    {"dictionary view after a role revoke",
     {"CREATE ROLE reader", "GRANT SELECT ON scott.acct TO reader", "GRANT reader TO viewer"},
     "REVOKE reader FROM viewer", "SELECT table_name FROM all_tables WHERE owner = 'SCOTT'", {{"ACCT"}}, {}},
    {"session privileges", {}, "GRANT CREATE VIEW TO viewer",
     "SELECT privilege FROM session_privs WHERE privilege LIKE 'CREATE %' ORDER BY 1", {{"CREATE SESSION"}},
     {{"CREATE SESSION"}, {"CREATE VIEW"}}},
};

class GrantChangeTest : public SimTest, public ::testing::WithParamInterface<GrantChangeCase> {};

// The rows of the check, or the error it fails with as one row.
Rows rowsOrError(vnsim::Session &s, const std::string &sql)
{
    std::string message;
    if (int code = errorOf(s, sql, &message))
        return {{"error " + std::to_string(code)}};
    return query(s, sql);
}

TEST_P(GrantChangeTest, ViewerSeesTheChangeAtOnce)
{
    const GrantChangeCase &c = GetParam();
    auto scott = this->scott();
    exec(*scott, "CREATE TABLE acct (id NUMBER)");
    for (int i = 1; i <= 3; ++i)
        exec(*scott, "INSERT INTO acct VALUES (" + std::to_string(i) + ")");
    scott->commit();
    inst_->exec("SYS", "CREATE USER viewer IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT CREATE SESSION TO viewer");
    for (const char *sql : c.setup)
        inst_->exec("SYS", sql);
    auto viewer = vnsim::Session::logon(inst_, "viewer", "p");
    // Used more than once: whatever the session keeps of its privileges
    // has been kept by then.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rowsOrError(*viewer, c.check), c.before);
    auto sys = dba();
    exec(*sys, c.change);
    EXPECT_EQ(rowsOrError(*viewer, c.check), c.after);
}

INSTANTIATE_TEST_SUITE_P(Changes, GrantChangeTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<GrantChangeCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
