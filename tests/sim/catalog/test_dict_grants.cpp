// Object privileges granted WITH GRANT OPTION: what the TAB_PRIVS views show,
// who may pass a privilege on and what REVOKE takes away; ADMIN OPTION of
// system privileges and roles.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

// Fixture shared by the grant tests: SetUp creates users adams, blake and clark, all with password
// pw and CREATE SESSION, plus the role clerk, then opens scott's session and creates SCOTT.EMP.
// The table rows below are expected to be empty before any step runs.
class DictGrantsTest : public SimTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because inst_ and scott() are used right after it.
        SimTest::SetUp();
        for (const char *u : {"adams", "blake", "clark"}) {
            // The password pw must match the one that as() logs on with.
            inst_->exec("SYS", std::string("CREATE USER ") + u + " IDENTIFIED BY pw");
            inst_->exec("SYS", std::string("GRANT CREATE SESSION TO ") + u);
        }
        inst_->exec("SYS", "CREATE ROLE clerk");
        s_ = scott();
        exec(*s_, "CREATE TABLE emp(id NUMBER)");
    }
    // Opens a new session for a user created with password pw. Each call gives a separate session,
    // so nothing set in one session carries over to the next.
    std::unique_ptr<vnsim::Session> as(const char *user)
    {
        return vnsim::Session::logon(inst_, user, "pw");
    }
    // Reads scott's view of the grants on EMP. The ORDER BY lets whole row lists be compared with
    // expected tables written in the same order.
    Rows privs()
    {
        return query(*s_, "SELECT grantee, grantor, privilege, grantable FROM user_tab_privs "
                          "WHERE table_name = 'EMP' ORDER BY grantee, grantor, privilege");
    }
    // Scott's session, kept for the whole test. It runs the steps for "scott" and every check
    // query.
    std::unique_ptr<vnsim::Session> s_;
};

// One session's statement and the ORA code it ends with.
struct Step {
    // "scott" reuses s_. Any other name gets a fresh logon for that single step.
    const char *user; // "scott" or one of the users with password pw
    const char *sql;
    // 0 means the statement must succeed. A positive value is the exact code expected.
    // TabPrivsShowGrantOption alone also reads a negative value as "any nonzero code"; the column
    // test compares exactly.
    int error;
};

struct GrantCase {
    const char *name;
    std::vector<Step> steps;
    Rows expected; // USER_TAB_PRIVS of SCOTT.EMP afterwards
};

// A failing case names itself by its name.
void PrintTo(const GrantCase &c, std::ostream *os)
{
    *os << c.name;
}

// Cases run in order against a fresh fixture. Each expected list follows privs() order: grantee,
// then grantor, then privilege. A refused step leaves the rows unchanged, as NoOptionCannotPassOn
// shows with only ADAMS's row. HolderPassesOn shows that GRANTOR names whoever made each link:
// SCOTT to ADAMS, ADAMS to BLAKE, BLAKE to CLARK. RevokeCascades ends with no rows, because
// revoking from ADAMS also removes the grants made down the chain.
const GrantCase kGrantCases[] = {
    {"WithoutOption",
     {{"scott", "GRANT SELECT ON emp TO adams", 0}},
     {{"ADAMS", "SCOTT", "SELECT", "NO"}}},
    {"WithOption",
     {{"scott", "GRANT SELECT, UPDATE ON emp TO adams WITH GRANT OPTION", 0}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}, {"ADAMS", "SCOTT", "UPDATE", "YES"}}},
    {"RegrantAddsOption",
     {{"scott", "GRANT SELECT ON emp TO adams", 0},
      {"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}}},
    {"RegrantKeepsOption",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"scott", "GRANT SELECT ON emp TO adams", 0}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}}},
    {"HolderPassesOn",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT SELECT ON scott.emp TO blake WITH GRANT OPTION", 0},
      {"blake", "GRANT SELECT ON scott.emp TO clark", 0}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"},
      {"BLAKE", "ADAMS", "SELECT", "YES"},
      {"CLARK", "BLAKE", "SELECT", "NO"}}},
    {"NoOptionCannotPassOn",
     {{"scott", "GRANT SELECT ON emp TO adams", 0},
      {"adams", "GRANT SELECT ON scott.emp TO blake", 1031}},
     {{"ADAMS", "SCOTT", "SELECT", "NO"}}},
    {"OptionIsPerPrivilege",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"scott", "GRANT UPDATE ON emp TO adams", 0},
      {"adams", "GRANT UPDATE ON scott.emp TO blake", 1031}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}, {"ADAMS", "SCOTT", "UPDATE", "NO"}}},
    // The object is not even visible to a user holding nothing on it.
    {"NothingHeld", {{"adams", "GRANT SELECT ON scott.emp TO blake", 942}}, {}},
    {"RoleCannotHoldOption",
     {{"scott", "GRANT SELECT ON emp TO clerk WITH GRANT OPTION", 1926},
      {"scott", "GRANT SELECT ON emp TO clerk", 0}},
     {{"CLERK", "SCOTT", "SELECT", "NO"}}},
    {"RevokeRemovesOption",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"scott", "REVOKE SELECT ON emp FROM adams", 0},
      {"scott", "GRANT SELECT ON emp TO adams", 0},
      {"adams", "GRANT SELECT ON scott.emp TO blake", 1031}},
     {{"ADAMS", "SCOTT", "SELECT", "NO"}}},
    {"RevokeCascades",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT SELECT ON scott.emp TO blake WITH GRANT OPTION", 0},
      {"blake", "GRANT SELECT ON scott.emp TO clark", 0},
      {"scott", "REVOKE SELECT ON emp FROM adams", 0}},
     {}},
    {"GrantorRevokesOwnGrant",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT SELECT ON scott.emp TO blake", 0},
      {"adams", "REVOKE SELECT ON scott.emp FROM blake", 0}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}}},
    {"OthersGrantNotRevocable",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"scott", "GRANT SELECT ON emp TO blake", 0},
      {"adams", "REVOKE SELECT ON scott.emp FROM blake", 1927}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}, {"BLAKE", "SCOTT", "SELECT", "NO"}}},
    // REVOKE has no WITH clause: Oracle ends the statement at the grantee.
    {"RevokeWithOptionIsSyntaxError",
     {{"scott", "GRANT SELECT ON emp TO adams WITH GRANT OPTION", 0},
      {"scott", "REVOKE SELECT ON emp FROM adams WITH GRANT OPTION", 933}},
     {{"ADAMS", "SCOTT", "SELECT", "YES"}}},
};

// Joins the grant fixture with a GrantCase parameter, so each kGrantCases entry gets its own
// SetUp.
class DictGrantsCase : public DictGrantsTest, public ::testing::WithParamInterface<GrantCase>
{
};

TEST_P(DictGrantsCase, TabPrivsShowGrantOption)
{
    // Steps run in order. A step that fails does not stop the ones after it, because EXPECT
    // records the failure and continues.
    for (const auto &st : GetParam().steps) {
        // other is declared before s so the session it owns lives until errorOf has returned. It
        // is dropped at the end of each step.
        std::unique_ptr<vnsim::Session> other;
        vnsim::Session *s = s_.get();
        if (std::string(st.user) != "scott")
            s = (other = as(st.user)).get();
        int code = errorOf(*s, st.sql);
        // A negative expected error accepts any nonzero code. Otherwise the exact code must match,
        // with 0 meaning success.
        if (st.error < 0)
            EXPECT_NE(code, 0) << st.user << ": " << st.sql;
        else
            EXPECT_EQ(code, st.error) << st.user << ": " << st.sql;
    }
    // Checked once, after every step, so the result shows the net effect of the whole sequence.
    EXPECT_EQ(privs(), GetParam().expected);
}

// Each test is named after its case. GoogleTest requires these names to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DictGrantsCase, ::testing::ValuesIn(kGrantCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Column privileges: GRANT INSERT | UPDATE | REFERENCES (columns) is recorded
// per column for the COL_PRIVS views (never TAB_PRIVS); REVOKE takes them only
// with the whole table privilege.
struct ColGrantCase {
    // Case name, also used as the test name, so it must stay unique within kColGrantCases.
    const char *name;
    std::vector<Step> steps;
    // Ordered by grantee, grantor, column_name, privilege. That is why "Update" lists LOC before
    // NAME although the grant names name first.
    Rows cols; // USER_COL_PRIVS of SCOTT.DEPT afterwards
    // Table-level grants only. Column grants must never appear here, and the test checks both
    // views to prove it.
    Rows tabs; // USER_TAB_PRIVS of SCOTT.DEPT afterwards
};

// A failing case names itself by its name.
void PrintTo(const ColGrantCase &c, std::ostream *os)
{
    *os << c.name;
}

// DEPT is created in the test body, not in SetUp, so only these cases see it. In
// TableOptionCoversColumns, ADAMS's table-level UPDATE shows in tabs, while the column grant he
// makes to BLAKE shows only in cols. In RevokeTakesTheWholePrivilegeAndCascades, a column-level
// REVOKE is refused. The table-level REVOKE then removes both UPDATE columns and BLAKE's grant,
// and a repeat REVOKE fails because nothing is left. INSERT (id) survives. In Refusals, the last
// step gets the same code as NothingHeld because adams holds nothing on DEPT.
const ColGrantCase kColGrantCases[] = {
    {"Update",
     {{"scott", "GRANT UPDATE (name, loc) ON dept TO adams", 0}},
     {{"ADAMS", "SCOTT", "LOC", "UPDATE", "NO"}, {"ADAMS", "SCOTT", "NAME", "UPDATE", "NO"}},
     {}},
    {"SeveralWithOption",
     {{"scott", "GRANT INSERT (id, name), REFERENCES (id) ON scott.dept TO adams, blake "
                "WITH GRANT OPTION", 0}},
     {{"ADAMS", "SCOTT", "ID", "INSERT", "YES"}, {"ADAMS", "SCOTT", "ID", "REFERENCES", "YES"},
      {"ADAMS", "SCOTT", "NAME", "INSERT", "YES"}, {"BLAKE", "SCOTT", "ID", "INSERT", "YES"},
      {"BLAKE", "SCOTT", "ID", "REFERENCES", "YES"}, {"BLAKE", "SCOTT", "NAME", "INSERT", "YES"}},
     {}},
    {"BesideATablePrivilege",
     {{"scott", "GRANT SELECT, UPDATE (name) ON dept TO adams", 0},
      {"scott", "GRANT UPDATE (name) ON dept TO adams WITH GRANT OPTION", 0},
      {"scott", "GRANT UPDATE (name) ON dept TO adams", 0}},
     {{"ADAMS", "SCOTT", "NAME", "UPDATE", "YES"}},
     {{"ADAMS", "SCOTT", "SELECT", "NO"}}},
    {"HolderPassesOnItsColumnsOnly",
     {{"scott", "GRANT UPDATE (name) ON dept TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT UPDATE (name) ON scott.dept TO blake", 0},
      {"adams", "GRANT UPDATE (loc) ON scott.dept TO blake", 1031},
      {"blake", "GRANT UPDATE (name) ON scott.dept TO clark", 1031}},
     {{"ADAMS", "SCOTT", "NAME", "UPDATE", "YES"}, {"BLAKE", "ADAMS", "NAME", "UPDATE", "NO"}},
     {}},
    {"TableOptionCoversColumns",
     {{"scott", "GRANT UPDATE ON dept TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT UPDATE (loc) ON scott.dept TO blake", 0}},
     {{"BLAKE", "ADAMS", "LOC", "UPDATE", "NO"}},
     {{"ADAMS", "SCOTT", "UPDATE", "YES"}}},
    {"RevokeTakesTheWholePrivilegeAndCascades",
     {{"scott", "GRANT UPDATE (name, loc), INSERT (id) ON dept TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT UPDATE (name) ON scott.dept TO blake", 0},
      {"scott", "REVOKE UPDATE (name) ON dept FROM adams", 1750},
      {"scott", "REVOKE UPDATE ON dept FROM adams", 0},
      {"scott", "REVOKE UPDATE ON dept FROM adams", 1927}},
     {{"ADAMS", "SCOTT", "ID", "INSERT", "YES"}},
     {}},
    {"GrantorRevokesHisColumnGrant",
     {{"scott", "GRANT UPDATE (name) ON dept TO adams WITH GRANT OPTION", 0},
      {"adams", "GRANT UPDATE (name) ON scott.dept TO blake", 0},
      {"adams", "REVOKE UPDATE ON scott.dept FROM blake", 0}},
     {{"ADAMS", "SCOTT", "NAME", "UPDATE", "YES"}},
     {}},
    {"RevokeAll",
     {{"scott", "GRANT SELECT, UPDATE (name), REFERENCES (id) ON dept TO adams", 0},
      {"scott", "REVOKE ALL ON dept FROM adams", 0}},
     {},
     {}},
    {"Refusals",
     {{"scott", "GRANT SELECT (name) ON dept TO adams", 969},
      {"scott", "GRANT DELETE (name) ON dept TO adams", 969},
      {"scott", "GRANT UPDATE (nosuch) ON dept TO adams", 904},
      {"scott", "GRANT UPDATE (name, name) ON dept TO adams", 957},
      {"scott", "GRANT UPDATE (name) TO adams", 969},
      {"scott", "GRANT UPDATE (name) ON nosuch TO adams", 942},
      {"scott", "GRANT UPDATE (name) ON dept TO nobody", 1917},
      {"adams", "GRANT UPDATE (name) ON scott.dept TO blake", 942}},
     {},
     {}},
};

// Same fixture as DictGrantsTest, parameterised with ColGrantCase, so EMP exists too but plays no
// part here.
class DictColGrantsCase : public DictGrantsTest,
                          public ::testing::WithParamInterface<ColGrantCase>
{
};

TEST_P(DictColGrantsCase, ColPrivsRecordColumnGrants)
{
    // Created before the steps, so each case starts with DEPT and no grants on it.
    exec(*s_, "CREATE TABLE dept(id NUMBER, name VARCHAR2(20), loc VARCHAR2(20))");
    for (const auto &st : GetParam().steps) {
        std::unique_ptr<vnsim::Session> other;
        vnsim::Session *s = s_.get();
        if (std::string(st.user) != "scott")
            s = (other = as(st.user)).get();
        // An exact match here: a negative error in a column case would be compared literally, not
        // as a wildcard.
        EXPECT_EQ(errorOf(*s, st.sql), st.error) << st.user << ": " << st.sql;
    }
    // Column grants are checked through USER_COL_PRIVS in its own order, then table grants through
    // USER_TAB_PRIVS.
    EXPECT_EQ(query(*s_, "SELECT grantee, grantor, column_name, privilege, grantable FROM "
                         "user_col_privs WHERE table_name = 'DEPT' "
                         "ORDER BY grantee, grantor, column_name, privilege"),
              GetParam().cols);
    EXPECT_EQ(query(*s_, "SELECT grantee, grantor, privilege, grantable FROM user_tab_privs "
                         "WHERE table_name = 'DEPT' ORDER BY grantee, grantor, privilege"),
              GetParam().tabs);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictColGrantsCase, ::testing::ValuesIn(kColGrantCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows one column grant through the grantee's ALL_ and USER_ views, a user holding nothing, a
// DBA's DBA_ view, and then a rename and a drop. The grant must show only in the COL_ views.
TEST_F(DictGrantsTest, ColPrivsViewsPerFamilyAndDroppedWithTheTable)
{
    exec(*s_, "CREATE TABLE dept(id NUMBER, name VARCHAR2(20))");
    exec(*s_, "GRANT UPDATE (name) ON dept TO adams WITH GRANT OPTION");
    auto adams = as("adams");
    EXPECT_EQ(query(*adams, "SELECT grantor, grantee, table_schema, table_name, column_name, "
                            "privilege, grantable FROM all_col_privs"),
              (Rows{{"SCOTT", "ADAMS", "SCOTT", "DEPT", "NAME", "UPDATE", "YES"}}));
    EXPECT_EQ(query(*adams, "SELECT owner, column_name FROM user_col_privs"),
              (Rows{{"SCOTT", "NAME"}}));
    // A column grant alone puts no row for DEPT in the TAB_ views.
    EXPECT_EQ(query(*adams, "SELECT COUNT(*) FROM all_tab_privs WHERE table_name = 'DEPT'"),
              (Rows{{"0"}}));
    auto blake = as("blake");
    EXPECT_EQ(query(*blake, "SELECT COUNT(*) FROM all_col_privs"), (Rows{{"0"}}));
    inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
    // boss is given DBA only to read DBA_COL_PRIVS, which scott's and adams's sessions are not
    // used for.
    inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    auto boss = as("boss");
    EXPECT_EQ(query(*boss, "SELECT grantee, owner, table_name, column_name, grantor, privilege "
                           "FROM dba_col_privs WHERE owner = 'SCOTT'"),
              (Rows{{"ADAMS", "SCOTT", "DEPT", "NAME", "SCOTT", "UPDATE"}}));
    // The grant follows the renamed table, so adams's view then shows DEPT2.
    exec(*s_, "RENAME dept TO dept2");
    EXPECT_EQ(query(*adams, "SELECT table_name FROM user_col_privs"), (Rows{{"DEPT2"}}));
    // Dropping the table with PURGE removes its column grants, leaving no SCOTT rows in
    // DBA_COL_PRIVS.
    exec(*s_, "DROP TABLE dept2 PURGE");
    EXPECT_EQ(query(*boss, "SELECT COUNT(*) FROM dba_col_privs WHERE owner = 'SCOTT'"),
              (Rows{{"0"}}));
}

// One grant with the option and one without, read from the grantee's ALL_ and USER_ views and a
// DBA's view, must agree on GRANTABLE.
TEST_F(DictGrantsTest, AllAndDbaViewsAgree)
{
    exec(*s_, "GRANT SELECT ON emp TO adams WITH GRANT OPTION");
    exec(*s_, "GRANT INSERT ON emp TO adams");
    auto adams = as("adams");
    // ALL_TAB_PRIVS names the owner in table_schema, while USER_TAB_PRIVS uses owner. The two
    // queries use both names.
    EXPECT_EQ(query(*adams, "SELECT table_schema, privilege, grantable FROM all_tab_privs "
                            "WHERE table_name = 'EMP' ORDER BY privilege"),
              (Rows{{"SCOTT", "INSERT", "NO"}, {"SCOTT", "SELECT", "YES"}}));
    EXPECT_EQ(
        query(*adams, "SELECT owner, privilege, grantable FROM user_tab_privs ORDER BY privilege"),
        (Rows{{"SCOTT", "INSERT", "NO"}, {"SCOTT", "SELECT", "YES"}}));
    inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    auto sys = as("boss");
    EXPECT_EQ(query(*sys, "SELECT grantee, privilege, grantable FROM dba_tab_privs "
                          "WHERE owner = 'SCOTT' AND table_name = 'EMP' ORDER BY privilege"),
              (Rows{{"ADAMS", "INSERT", "NO"}, {"ADAMS", "SELECT", "YES"}}));
}

// The grants made: USER_ on the user's own objects, whoever granted;
// ALL_ also those the user granted on others' objects; never those the user
// only received. Column grants show in the COL_ pair alone.
TEST_F(DictGrantsTest, PrivsMadeShowGrantsOnOwnObjectsAndThoseTheUserMade)
{
    // Four grants of different shapes: direct with the option, to a role, column-level, and one
    // passed on by adams on scott's object.
    exec(*s_, "GRANT SELECT ON emp TO adams WITH GRANT OPTION");
    exec(*s_, "GRANT INSERT ON emp TO clerk");
    exec(*s_, "GRANT UPDATE (id) ON emp TO blake WITH GRANT OPTION");
    auto adams = as("adams");
    exec(*adams, "GRANT SELECT ON scott.emp TO blake");
    auto blake = as("blake");
    const std::string tabMade = "grantee, table_name, grantor, privilege, grantable, hierarchy FROM user_tab_privs_made "
                                "ORDER BY grantee, privilege";
    // Scott's USER_ view holds all three table grants on EMP, including the one adams made
    // (grantor ADAMS), but not the column grant to BLAKE.
    EXPECT_EQ(query(*s_, "SELECT " + tabMade),
              (Rows{{"ADAMS", "EMP", "SCOTT", "SELECT", "YES", "NO"},
                    {"BLAKE", "EMP", "ADAMS", "SELECT", "NO", "NO"},
                    {"CLERK", "EMP", "SCOTT", "INSERT", "NO", "NO"}}));
    // adams owns no objects, so his USER_ view is empty although he made a grant.
    EXPECT_EQ(query(*adams, "SELECT COUNT(*) FROM user_tab_privs_made"), (Rows{{"0"}}));
    // ALL_ adds the grants the user made on others' objects: adams sees the one to BLAKE.
    EXPECT_EQ(query(*adams, "SELECT grantee, owner, table_name, grantor, privilege, grantable, hierarchy FROM "
                            "all_tab_privs_made"),
              (Rows{{"BLAKE", "SCOTT", "EMP", "ADAMS", "SELECT", "NO", "NO"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM all_tab_privs_made WHERE owner = 'SCOTT'"), (Rows{{"3"}}));
    // blake only received grants, so both his made views come back empty.
    EXPECT_EQ(query(*blake, "SELECT COUNT(*) FROM all_tab_privs_made"), (Rows{{"0"}}));
    // USER_TAB_PRIVS_MADE is expected to reject an OWNER column, since it covers only the user's
    // own objects.
    EXPECT_EQ(errorOf(*s_, "SELECT owner FROM user_tab_privs_made"), 904);

    // The column grant to BLAKE appears only in the COL_ made views.
    EXPECT_EQ(query(*s_, "SELECT grantee, table_name, column_name, grantor, privilege, grantable FROM "
                         "user_col_privs_made"),
              (Rows{{"BLAKE", "EMP", "ID", "SCOTT", "UPDATE", "YES"}}));
    EXPECT_EQ(query(*s_, "SELECT grantee, owner, table_name, column_name FROM all_col_privs_made"),
              (Rows{{"BLAKE", "SCOTT", "EMP", "ID"}}));
    EXPECT_EQ(query(*blake, "SELECT COUNT(*) FROM all_col_privs_made"), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT owner FROM user_col_privs_made"), 904);
}

// Stored code, sequences and synonyms carry object privileges too: a grant
// through a synonym lands on what it stands for, and each kind takes only its
// own privileges.
TEST_F(DictGrantsTest, GrantsOnCodeSequencesAndThroughSynonyms)
{
    // Objects of several kinds are created so that each kind's allowed privileges can be tested
    // below. dbl is a public synonym for scott.twice.
    exec(*s_, "CREATE FUNCTION twice(x NUMBER) RETURN NUMBER IS BEGIN RETURN 2 * x; END;");
    exec(*s_, "CREATE PROCEDURE touch IS BEGIN NULL; END;");
    exec(*s_, "CREATE PACKAGE pay IS FUNCTION bonus(x NUMBER) RETURN NUMBER; END;");
    exec(*s_, "CREATE PACKAGE BODY pay IS FUNCTION bonus(x NUMBER) RETURN NUMBER IS BEGIN RETURN x / 10; "
              "END; END;");
    exec(*s_, "CREATE SEQUENCE ids");
    exec(*s_, "CREATE SYNONYM staff FOR emp");
    inst_->exec("SYS", "CREATE PUBLIC SYNONYM dbl FOR scott.twice");
    auto adams = as("adams");
    // Before any grant, adams cannot call scott's function.
    EXPECT_EQ(errorOf(*adams, "SELECT scott.twice(2) FROM dual"), 904);

    // Run in order as scott. The first five grants succeed. The GRANT on staff, a synonym, lands
    // on EMP, as the EMP/CLARK row below shows. The rest pair an object with a privilege its kind
    // does not take, or name no object, and each gets its own code.
    struct T {
        const char *sql;
        int error;
    } cases[] = {
        {"GRANT EXECUTE ON twice TO adams", 0},
        {"GRANT EXECUTE ON scott.pay TO adams WITH GRANT OPTION", 0},
        {"GRANT DEBUG ON touch TO blake", 0},
        {"GRANT SELECT ON ids TO blake", 0},
        {"GRANT SELECT ON staff TO clark", 0},
        {"GRANT SELECT ON touch TO adams", 2225},
        {"GRANT EXECUTE ON emp TO adams", 2224},
        {"GRANT INSERT ON ids TO adams", 2205},
        {"GRANT EXECUTE ON nothing_here TO adams", 942},
    };
    for (const T &c : cases)
        EXPECT_EQ(errorOf(*s_, c.sql), c.error) << c.sql;

    // Sorted by table_name, then grantee. No row names STAFF, and no refused grant left a row.
    EXPECT_EQ(query(*s_, "SELECT table_name, grantee, privilege, grantable FROM user_tab_privs "
                         "ORDER BY table_name, grantee"),
              (Rows{{"EMP", "CLARK", "SELECT", "NO"},
                    {"IDS", "BLAKE", "SELECT", "NO"},
                    {"PAY", "ADAMS", "EXECUTE", "YES"},
                    {"TOUCH", "BLAKE", "DEBUG", "NO"},
                    {"TWICE", "ADAMS", "EXECUTE", "NO"}}));
    // The grantee now calls the code, from SQL, through the public synonym
    // and from a block, and passes on what he holds with the option.
    EXPECT_EQ(query(*adams, "SELECT scott.twice(2), dbl(5), scott.pay.bonus(30) FROM dual"),
              (Rows{{"4", "10", "3"}}));
    // The block raises if bonus(10) is not 1, so exec sees a failure when the package call
    // misbehaves from PL/SQL.
    exec(*adams, "BEGIN IF scott.pay.bonus(10) <> 1 THEN RAISE NO_DATA_FOUND; END IF; END;");
    // adams holds EXECUTE on pay with the option, so he may pass it on. On twice he holds it
    // without the option, so the next grant is refused.
    EXPECT_EQ(errorOf(*adams, "GRANT EXECUTE ON scott.pay TO clark"), 0);
    EXPECT_EQ(errorOf(*adams, "GRANT EXECUTE ON scott.twice TO clark"), 1031);
    // clark received pay from adams: bonus(50) = 50/10 = 5.
    EXPECT_EQ(query(*as("clark"), "SELECT scott.pay.bonus(50) FROM dual"), (Rows{{"5"}}));
    // Revoking takes the call away again, with what was passed on.
    EXPECT_EQ(errorOf(*s_, "REVOKE EXECUTE ON pay FROM adams"), 0);
    // Revoking from adams also removes clark's grant, so both calls fail afterwards.
    EXPECT_EQ(errorOf(*as("clark"), "SELECT scott.pay.bonus(50) FROM dual"), 904);
    EXPECT_EQ(errorOf(*adams, "SELECT scott.pay.bonus(50) FROM dual"), 904);
    // A user who sees nothing of another schema's code cannot name it.
    EXPECT_EQ(errorOf(*as("blake"), "GRANT EXECUTE ON scott.twice TO clark"), 942);
}

TEST_F(DictGrantsTest, AdminOptionShownForSystemPrivilegesAndRoles)
{
    // SYS grants these directly. The admin option is stored per privilege and per role.
    inst_->exec("SYS", "GRANT CREATE TABLE TO adams WITH ADMIN OPTION");
    inst_->exec("SYS", "GRANT CREATE VIEW TO adams");
    inst_->exec("SYS", "GRANT clerk TO adams WITH ADMIN OPTION");
    auto adams = as("adams");
    // CREATE SESSION comes from SetUp without the option, so it shows NO next to the privilege
    // granted WITH ADMIN OPTION.
    EXPECT_EQ(
        query(*adams, "SELECT privilege, admin_option FROM user_sys_privs ORDER BY privilege"),
        (Rows{{"CREATE SESSION", "NO"}, {"CREATE TABLE", "YES"}, {"CREATE VIEW", "NO"}}));
    EXPECT_EQ(query(*adams, "SELECT granted_role, admin_option FROM user_role_privs"),
              (Rows{{"CLERK", "YES"}}));
}

} // namespace

namespace
{

// CREATE SEQUENCE options as ALL_SEQUENCES shows them, or the error.
struct SeqCase {
    // Statement run as scott. On success it creates S.
    const char *sql;
    // 0 for success, otherwise the exact code expected.
    int error;
    // Empty when the statement is refused, since then no S exists and the query must return no
    // rows.
    std::vector<std::string> row; // MIN, MAX, INCREMENT, CYCLE, ORDER, CACHE
};

// A failing case names itself by its statement.
void PrintTo(const SeqCase &c, std::ostream *os)
{
    *os << c.sql;
}

// When a clause and its opposite are both given, the later one wins: ORDER NOORDER gives N and
// CACHE 5 NOCACHE gives 0. With MINVALUE 1 and MAXVALUE 10 a cycle holds 10 values, and CYCLE is
// refused with the default cache of 20 and with CACHE 10. Once NOCACHE is given it is accepted.
// Without CYCLE, CACHE 50 is allowed. NOCACHE is recorded as a cache size of 0, while CACHE 0 and
// CACHE 1 are refused.
const SeqCase kSeqCases[] = {
    {"CREATE SEQUENCE s", 0, {"1", "999999999999999999999999999", "1", "N", "N", "20"}},
    {"CREATE SEQUENCE s CACHE 50 ORDER",
     0,
     {"1", "999999999999999999999999999", "1", "N", "Y", "50"}},
    {"CREATE SEQUENCE s NOCACHE NOORDER NOCYCLE",
     0,
     {"1", "999999999999999999999999999", "1", "N", "N", "0"}},
    {"CREATE SEQUENCE s ORDER NOORDER CACHE 5 NOCACHE",
     0,
     {"1", "999999999999999999999999999", "1", "N", "N", "0"}},
    {"CREATE SEQUENCE s INCREMENT BY -2 MINVALUE -100 MAXVALUE 100 CYCLE CACHE 10",
     0,
     {"-100", "100", "-2", "Y", "N", "10"}},
    {"CREATE SEQUENCE s MAXVALUE 10 CYCLE NOCACHE", 0, {"1", "10", "1", "Y", "N", "0"}},
    {"CREATE SEQUENCE s MAXVALUE 10 CYCLE", 4013, {}}, // the default cache of 20 outlasts a cycle
    {"CREATE SEQUENCE s MAXVALUE 10 CYCLE CACHE 10", 4013, {}},
    {"CREATE SEQUENCE s MAXVALUE 10 CACHE 50",
     0,
     {"1", "10", "1", "N", "N", "50"}}, // no cycle, no limit
    {"CREATE SEQUENCE s CACHE 1", 4010, {}},
    {"CREATE SEQUENCE s CACHE 0", 4010, {}},
};

// Only scott's session is needed, so the plain SimTest fixture is used without the extra users.
class DictSeqCase : public SimTest, public ::testing::WithParamInterface<SeqCase>
{
};

TEST_P(DictSeqCase, AllSequencesShowOptions)
{
    auto s = scott();
    EXPECT_EQ(errorOf(*s, GetParam().sql), GetParam().error) << GetParam().sql;
    Rows expected;
    // An empty row stands for "no sequence S", so expected stays an empty list.
    if (!GetParam().row.empty())
        expected.push_back(GetParam().row);
    EXPECT_EQ(query(*s,
                    "SELECT min_value, max_value, increment_by, cycle_flag, order_flag, cache_size "
                    "FROM all_sequences WHERE sequence_name = 'S'"),
              expected)
        << GetParam().sql;
}

// No name generator is given, so tests get index names. The PrintTo above puts the statement in
// the failure output.
INSTANTIATE_TEST_SUITE_P(Cases, DictSeqCase, ::testing::ValuesIn(kSeqCases));

TEST_F(SimTest, NocacheSequenceLastNumberFollowsEachValue)
{
    auto s = scott();
    exec(*s, "CREATE SEQUENCE s NOCACHE");
    // With NOCACHE, each NEXTVAL takes one value: 1, then 2.
    query(*s, "SELECT s.NEXTVAL FROM dual");
    query(*s, "SELECT s.NEXTVAL FROM dual");
    // LAST_NUMBER is the next value to be handed out: after 1 and 2 it is 3.
    EXPECT_EQ(query(*s, "SELECT last_number, cache_size FROM user_sequences"), (Rows{{"3", "0"}}));
    exec(*s, "CREATE SEQUENCE c CACHE 5");
    // One NEXTVAL fills a cache of five, values 1 to 5, so LAST_NUMBER jumps to 6.
    query(*s, "SELECT c.NEXTVAL FROM dual");
    EXPECT_EQ(query(*s, "SELECT last_number FROM user_sequences WHERE sequence_name = 'C'"),
              (Rows{{"6"}}));
}

} // namespace

namespace
{

// ALTER SEQUENCE on "CREATE SEQUENCE s MAXVALUE 100 CACHE 10" after two NEXTVALs (current value 2).
struct AlterSeqCase {
    const char *sql;
    int error;
    std::vector<std::string> row; // MIN, MAX, INCREMENT, CYCLE, ORDER, CACHE
    // Expected after the ALTER, whether or not it succeeded. From the current value 2 with
    // increment 1, that is 3.
    const char *next;             // the NEXTVAL that follows
};

// A failing case names itself by its statement.
void PrintTo(const AlterSeqCase &c, std::ostream *os)
{
    *os << c.sql;
}

// Every failing ALTER must leave the base options (1, 100, 1, N, N, 10) and the next value 3
// unchanged. INCREMENT BY 5 continues from the last value handed out: 2+5 = 7. The two failing
// MINVALUE or MAXVALUE settings are refused with the sequence at 2. MINVALUE -5 MAXVALUE 1 would
// put the maximum below 2, and MINVALUE 200 would put the minimum above the maximum of 100.
// MAXVALUE 10 CYCLE keeps CACHE 10 and so matches the refused CREATE case.
const AlterSeqCase kAlterSeqCases[] = {
    {"ALTER SEQUENCE s NOCACHE ORDER", 0, {"1", "100", "1", "N", "Y", "0"}, "3"},
    {"ALTER SEQUENCE s INCREMENT BY 5 MAXVALUE 50 CYCLE CACHE 5",
     0,
     {"1", "50", "5", "Y", "N", "5"},
     "7"},
    {"ALTER SEQUENCE s NOMAXVALUE",
     0,
     {"1", "999999999999999999999999999", "1", "N", "N", "10"},
     "3"},
    {"ALTER SEQUENCE s MINVALUE -10", 0, {"-10", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s START WITH 50", 2283, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s MINVALUE -5 MAXVALUE 1", 4009, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s MINVALUE 5", 4007, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s MINVALUE 200", 4004, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s MAXVALUE 10 CYCLE", 4013, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s CACHE 1", 4010, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s INCREMENT BY 0", 4002, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE s", 2286, {"1", "100", "1", "N", "N", "10"}, "3"},
    {"ALTER SEQUENCE nosuch NOCACHE", 2289, {"1", "100", "1", "N", "N", "10"}, "3"},
};

class DictAlterSeqCase : public SimTest, public ::testing::WithParamInterface<AlterSeqCase>
{
};

TEST_P(DictAlterSeqCase, AltersOptionsWithOraclesChecks)
{
    auto s = scott();
    // Two NEXTVALs hand out 1 and 2, leaving the sequence in the state that kAlterSeqCases
    // assumes.
    exec(*s, "CREATE SEQUENCE s MAXVALUE 100 CACHE 10");
    query(*s, "SELECT s.NEXTVAL FROM dual");
    query(*s, "SELECT s.NEXTVAL FROM dual");
    EXPECT_EQ(errorOf(*s, GetParam().sql), GetParam().error) << GetParam().sql;
    // The ALTER either changes all its options or none of them: failing cases expect the starting
    // row.
    EXPECT_EQ(query(*s,
                    "SELECT min_value, max_value, increment_by, cycle_flag, order_flag, cache_size "
                    "FROM user_sequences WHERE sequence_name = 'S'"),
              (Rows{GetParam().row}))
        << GetParam().sql;
    // Checks where numbering resumes, which shows whether the cache was dropped and the new
    // increment applied.
    EXPECT_EQ(query(*s, "SELECT s.NEXTVAL FROM dual"), (Rows{{GetParam().next}})) << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(Cases, DictAlterSeqCase, ::testing::ValuesIn(kAlterSeqCases));

// An ALTER drops the numbers cached: the next one follows the last handed
// out by the new increment, and LAST_NUMBER shows it until a NEXTVAL fills
// a cache again; a cycling sequence past its end shows where it starts.
TEST_F(SimTest, AlteredSequenceShowsItsNextValueAsLastNumber)
{
    auto s = scott();
    // TO_CHAR sets the text form of the number compared below.
    auto last = [&](const char *name) {
        return query(*s, std::string("SELECT TO_CHAR(last_number) FROM user_sequences WHERE sequence_name = '") +
                             name + "'");
    };
    exec(*s, "CREATE SEQUENCE s START WITH 5 INCREMENT BY 2 CACHE 3");
    // The first NEXTVAL caches 5, 7 and 9, so LAST_NUMBER becomes 11. The second hands out 7 from
    // that cache.
    query(*s, "SELECT s.NEXTVAL FROM dual");
    query(*s, "SELECT s.NEXTVAL FROM dual");
    EXPECT_EQ(last("S"), (Rows{{"11"}}));
    exec(*s, "ALTER SEQUENCE s INCREMENT BY 10");
    // The ALTER drops the cache and continues from 7 with the new increment: 7+10 = 17.
    EXPECT_EQ(last("S"), (Rows{{"17"}}));
    EXPECT_EQ(query(*s, "SELECT s.NEXTVAL FROM dual"), (Rows{{"17"}}));
    // Handing out 17 fills a cache of 17, 27 and 37, so LAST_NUMBER becomes 47.
    EXPECT_EQ(last("S"), (Rows{{"47"}}));
    exec(*s, "CREATE SEQUENCE c MAXVALUE 10 CYCLE CACHE 2");
    // Ten NEXTVALs hand out 1 to 10, reaching MAXVALUE.
    for (int i = 0; i < 10; ++i)
        query(*s, "SELECT c.NEXTVAL FROM dual");
    exec(*s, "ALTER SEQUENCE c NOCACHE");
    // Past its end, a cycling sequence shows its start, 1, as the next value.
    EXPECT_EQ(last("C"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s, "SELECT c.NEXTVAL FROM dual"), (Rows{{"1"}}));
    exec(*s, "CREATE SEQUENCE n START WITH 3");
    exec(*s, "ALTER SEQUENCE n INCREMENT BY 4");
    // n has never been used, so its start value 3 stays next even after the increment changes.
    EXPECT_EQ(last("N"), (Rows{{"3"}}));
    EXPECT_EQ(query(*s, "SELECT n.NEXTVAL FROM dual"), (Rows{{"3"}}));
}

// A SELECT grant lets adams use scott's sequence but not alter it. The system privilege ALTER ANY
// SEQUENCE does allow it.
TEST_F(SimTest, AlterSequenceOfAnotherUserNeedsThePrivilege)
{
    auto s = scott();
    exec(*s, "CREATE SEQUENCE s");
    inst_->exec("SYS", "CREATE USER adams IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CREATE SESSION TO adams");
    exec(*s, "GRANT SELECT ON s TO adams");
    auto adams = vnsim::Session::logon(inst_, "adams", "pw");
    EXPECT_EQ(errorOf(*adams, "ALTER SEQUENCE scott.s NOCACHE"), 1031);
    // The refused ALTER leaves the default cache size of 20 in place.
    EXPECT_EQ(query(*s, "SELECT cache_size FROM user_sequences"), (Rows{{"20"}}));
    inst_->exec("SYS", "GRANT ALTER ANY SEQUENCE TO adams");
    EXPECT_EQ(errorOf(*adams, "ALTER SEQUENCE scott.s NOCACHE"), 0);
    // Once the privilege is granted, the same statement succeeds and the cache size becomes 0.
    EXPECT_EQ(query(*s, "SELECT cache_size FROM user_sequences"), (Rows{{"0"}}));
}

} // namespace
