// Stored code and views see what was granted to their owner himself or to
// PUBLIC, never what his roles hold: when they compile, when they run, and
// once a revoke takes a grant away. What each case left is read back by
// another session, through the dictionary views.
#include "sim_fixture.h"

#include <algorithm>

namespace vnsimtest {
namespace {

// Every occurrence of {U} in `text` replaced by the case's user.
std::string forUser(std::string text, const std::string &user)
{
    for (size_t at = text.find("{U}"); at != std::string::npos; at = text.find("{U}", at))
        text.replace(at, 3, user);
    return text;
}

class DefinerRightsTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        for (const char *sql : {
                 "CREATE USER u2 IDENTIFIED BY p",
                 "GRANT CREATE SESSION, CREATE TABLE, CREATE PROCEDURE, UNLIMITED TABLESPACE TO u2",
                 "CREATE TABLE u2.t (n NUMBER)",
                 "INSERT INTO u2.t VALUES (7)",
                 "CREATE SEQUENCE u2.s",
                 "CREATE PROCEDURE u2.p AS BEGIN NULL; END;",
                 "CREATE FUNCTION u2.f RETURN NUMBER AS BEGIN RETURN 1; END;",
                 "CREATE PACKAGE u2.k AS PROCEDURE q; END;",
                 "CREATE PACKAGE BODY u2.k AS PROCEDURE q IS BEGIN NULL; END; END;",
                 "CREATE PUBLIC SYNONYM t_pub FOR u2.t",
                 "CREATE ROLE r",
             })
            inst_->exec("SYS", sql);
        system_ = dba();
    }
    // A user of the case's own, who may log on and create code, views,
    // triggers and tables of his own; `grants` (with {U} for his name) run
    // as SYS.
    std::unique_ptr<vnsim::Session> owner(const std::string &user, const std::vector<std::string> &grants)
    {
        auto s = userWith(user, "CREATE SESSION, CREATE PROCEDURE, CREATE VIEW, CREATE TRIGGER, CREATE TABLE, "
                                "UNLIMITED TABLESPACE");
        for (const std::string &g : grants)
            inst_->exec("SYS", forUser(g, user));
        // Roles granted after logon are enabled by a logon after them.
        return grants.empty() ? std::move(s) : vnsim::Session::logon(inst_, user, "p");
    }
    // STATUS of the object as another session's ALL_OBJECTS shows it.
    std::string status(const std::string &user, const std::string &name, const std::string &type)
    {
        Rows r = query(*system_, "SELECT status FROM all_objects WHERE owner = :1 AND object_name = :2 AND "
                                 "object_type = :3",
                       {txt(user), txt(name), txt(type)});
        return r.empty() ? "<none>" : r[0][0];
    }
    // "line/position text" of the object's errors, as ALL_ERRORS lists them.
    std::vector<std::string> errors(const std::string &user, const std::string &name)
    {
        std::vector<std::string> out;
        for (auto &r : query(*system_, "SELECT line, position, text FROM all_errors WHERE owner = :1 AND name = :2 "
                                       "ORDER BY sequence",
                             {txt(user), txt(name)}))
            out.push_back(r[0] + "/" + r[1] + " " + r[2]);
        return out;
    }
    std::unique_ptr<vnsim::Session> system_;
};

// Each route a privilege may come by, for each kind of reference a unit
// makes: only a grant to the owner himself or to PUBLIC (and a system
// privilege granted to him directly) lets the unit compile.
TEST_F(DefinerRightsTest, NamedCodeCompilesWithTheOwnersDirectGrantsOnly)
{
    const std::string readT = "CREATE OR REPLACE PROCEDURE {U}.a AS\n  n NUMBER;\nBEGIN\n"
                              "  SELECT COUNT(*) INTO n FROM u2.t;\nEND;";
    const std::string callP = "CREATE OR REPLACE PROCEDURE {U}.a AS\nBEGIN\n  u2.p;\nEND;";
    const std::vector<std::string> missingT = {"4/3 PL/SQL: SQL Statement ignored",
                                               "4/31 PL/SQL: ORA-00942: table or view does not exist"};
    const std::vector<std::string> undeclaredP = {"3/3 PL/SQL: Statement ignored",
                                                  "3/3 PLS-00201: identifier 'U2.P' must be declared"};
    struct Case {
        const char *what;
        std::vector<std::string> grants;
        std::string unit, name, type;
        std::vector<std::string> errors; // none: VALID
        bool bySystem = false;           // created by SYSTEM (CREATE ANY PROCEDURE) in the owner's schema
    };
    const Case cases[] = {
        {"select through a role", {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"}, readT, "A", "PROCEDURE", missingT},
        {"select through a role, created by SYSTEM", {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"}, readT, "A",
         "PROCEDURE", missingT, true},
        {"select granted directly", {"GRANT SELECT ON u2.t TO {U}"}, readT, "A", "PROCEDURE", {}},
        {"select granted to PUBLIC", {"GRANT SELECT ON u2.t TO PUBLIC"}, readT, "A", "PROCEDURE", {}},
        {"no grant at all", {}, readT, "A", "PROCEDURE", missingT},
        {"SELECT ANY TABLE through a role", {"GRANT SELECT ANY TABLE TO r", "GRANT r TO {U}"}, readT, "A",
         "PROCEDURE", missingT},
        {"SELECT ANY TABLE through DBA", {"GRANT DBA TO {U}"}, readT, "A", "PROCEDURE", missingT},
        {"SELECT ANY TABLE granted directly", {"GRANT SELECT ANY TABLE TO {U}"}, readT, "A", "PROCEDURE", {}},
        {"invoker's rights compile as the owner",
         {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AUTHID CURRENT_USER AS\n  n NUMBER;\nBEGIN\n"
         "  SELECT COUNT(*) INTO n FROM u2.t;\nEND;",
         "A", "PROCEDURE", missingT},
        {"public synonym of a table granted through a role",
         {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM t_pub;\nEND;", "A",
         "PROCEDURE", {"4/3 PL/SQL: SQL Statement ignored", "4/31 PL/SQL: ORA-00942: table or view does not exist"}},
        {"%ROWTYPE of a table granted through a role",
         {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\n  rec u2.t%ROWTYPE;\nBEGIN\n  NULL;\nEND;", "A", "PROCEDURE",
         {"2/7 PL/SQL: Item ignored", "2/7 PLS-00201: identifier 'U2.T' must be declared"}},
        {"call through a role", {"GRANT EXECUTE ON u2.p TO r", "GRANT r TO {U}"}, callP, "A", "PROCEDURE",
         undeclaredP},
        {"call without EXECUTE", {}, callP, "A", "PROCEDURE", undeclaredP},
        {"call with EXECUTE granted directly", {"GRANT EXECUTE ON u2.p TO {U}"}, callP, "A", "PROCEDURE", {}},
        {"call with EXECUTE ANY PROCEDURE granted directly", {"GRANT EXECUTE ANY PROCEDURE TO {U}"}, callP, "A",
         "PROCEDURE", {}},
        {"package member through a role",
         {"GRANT EXECUTE ON u2.k TO r", "GRANT r TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\nBEGIN\n  u2.k.q;\nEND;", "A", "PROCEDURE",
         {"3/3 PL/SQL: Statement ignored", "3/3 PLS-00201: identifier 'U2.K' must be declared"}},
        {"function in SQL through a role",
         {"GRANT EXECUTE ON u2.f TO r", "GRANT r TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\n  n NUMBER;\nBEGIN\n  SELECT u2.f INTO n FROM dual;\nEND;", "A",
         "PROCEDURE", {"4/3 PL/SQL: SQL Statement ignored", "4/10 PL/SQL: ORA-00904: \"U2\".\"F\": invalid identifier"}},
        {"package body reading through a role",
         {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}", "CREATE PACKAGE {U}.pk AS PROCEDURE x; END;"},
         "CREATE OR REPLACE PACKAGE BODY {U}.pk AS\n  PROCEDURE x IS\n    n NUMBER;\n  BEGIN\n"
         "    SELECT COUNT(*) INTO n FROM u2.t;\n  END;\nEND;",
         "PK", "PACKAGE BODY",
         {"5/5 PL/SQL: SQL Statement ignored", "5/33 PL/SQL: ORA-00942: table or view does not exist"}},
        {"trigger reading through a role",
         {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}", "CREATE TABLE {U}.own (n NUMBER)"},
         "CREATE OR REPLACE TRIGGER {U}.tr BEFORE INSERT ON {U}.own FOR EACH ROW\nDECLARE\n  n NUMBER;\nBEGIN\n"
         "  SELECT COUNT(*) INTO n FROM u2.t;\nEND;",
         "TR", "TRIGGER",
         {"4/3 PL/SQL: SQL Statement ignored", "4/31 PL/SQL: ORA-00942: table or view does not exist"}},
        {"lock of a table granted through a role",
         {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\nBEGIN\n  LOCK TABLE u2.t IN EXCLUSIVE MODE;\nEND;", "A", "PROCEDURE",
         {"3/3 PL/SQL: SQL Statement ignored", "3/14 PL/SQL: ORA-00942: table or view does not exist"}},
        {"lock of a missing table", {},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\nBEGIN\n  LOCK TABLE nosuch IN EXCLUSIVE MODE;\nEND;", "A",
         "PROCEDURE", {"3/3 PL/SQL: SQL Statement ignored", "3/14 PL/SQL: ORA-00942: table or view does not exist"}},
        {"lock of a table granted directly", {"GRANT SELECT ON u2.t TO {U}"},
         "CREATE OR REPLACE PROCEDURE {U}.a AS\nBEGIN\n  LOCK TABLE u2.t IN SHARE MODE NOWAIT;\nEND;", "A",
         "PROCEDURE", {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = "D" + std::to_string(++n);
        auto s = owner(user, c.grants);
        EXPECT_EQ(errorOf(c.bySystem ? *system_ : *s, forUser(c.unit, user)), c.errors.empty() ? 0 : 24344);
        EXPECT_EQ(status(user, c.name, c.type), c.errors.empty() ? "VALID" : "INVALID");
        EXPECT_EQ(errors(user, c.name), c.errors);
        // What is granted to PUBLIC stays for the next case otherwise.
        if (std::any_of(c.grants.begin(), c.grants.end(),
                        [](const std::string &g) { return g.find("TO PUBLIC") != std::string::npos; }))
            inst_->exec("SYS", "REVOKE SELECT ON u2.t FROM PUBLIC");
    }
}

// Definer's-rights code runs with its owner's direct grants whoever calls
// it; an anonymous block keeps the session's roles; invoker's-rights code
// runs with its caller's, roles and all, unless a definer's-rights unit
// called it.
TEST_F(DefinerRightsTest, CodeRunsWithTheRightsItsKindGivesIt)
{
    auto s = owner("D1", {"GRANT SELECT ON u2.t TO r", "GRANT EXECUTE ON u2.p TO r", "GRANT r TO {U}"});
    const char *units[] = {
        "CREATE PROCEDURE d1.definer_reads(n OUT NUMBER) AS\nBEGIN\n"
        "  EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM u2.t' INTO n;\nEND;",
        "CREATE PROCEDURE d1.invoker_reads(n OUT NUMBER) AUTHID CURRENT_USER AS\nBEGIN\n"
        "  EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM u2.t' INTO n;\nEND;",
        "CREATE PROCEDURE d1.definer_calls_invoker(n OUT NUMBER) AS\nBEGIN\n  invoker_reads(n);\nEND;",
    };
    for (const char *u : units)
        ASSERT_EQ(errorOf(*s, u), 0) << u;
    EXPECT_EQ(query(*system_, "SELECT object_name, authid FROM all_procedures WHERE owner = 'D1' ORDER BY 1"),
              (Rows{{"DEFINER_CALLS_INVOKER", "DEFINER"}, {"DEFINER_READS", "DEFINER"},
                    {"INVOKER_READS", "CURRENT_USER"}}));
    struct Case {
        const char *what, *block;
        int error; // 0: the block reads the table's one row
    };
    const Case cases[] = {
        {"anonymous block", "BEGIN EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM u2.t' INTO :n; END;", 0},
        {"anonymous block calling through a role", "BEGIN u2.p; :n := 1; END;", 0},
        {"anonymous block calling without EXECUTE", "BEGIN u2.k.q; :n := 1; END;", 6550},
        {"definer's rights", "BEGIN d1.definer_reads(:n); END;", 942},
        {"invoker's rights", "BEGIN d1.invoker_reads(:n); END;", 0},
        {"invoker's rights under definer's", "BEGIN d1.definer_calls_invoker(:n); END;", 942},
    };
    auto runs = [](vnsim::Session &on, const std::string &block, vnsim::Value &n) {
        auto st = on.prepare(block);
        std::vector<vnsim::Value *> binds{&n};
        try {
            st->execute(binds);
        } catch (const vnsim::OraError &e) {
            return e.code;
        }
        return 0;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vnsim::Value n;
        EXPECT_EQ(runs(*s, c.block, n), c.error);
        if (c.error == 0) {
            EXPECT_EQ(show(n), "1");
        }
    }
    // SYSTEM's DBA role counts for the invoker's-rights unit it calls, and
    // for none of the definer's-rights unit, which acts as D1.
    inst_->exec("SYS", "GRANT EXECUTE ON d1.invoker_reads TO system");
    inst_->exec("SYS", "GRANT EXECUTE ON d1.definer_reads TO system");
    inst_->exec("SYS", "REVOKE r FROM d1");
    vnsim::Value n;
    EXPECT_EQ(runs(*system_, "BEGIN d1.invoker_reads(:n); END;", n), 0);
    EXPECT_EQ(show(n), "1");
    EXPECT_EQ(runs(*system_, "BEGIN d1.definer_reads(:n); END;", n), 942);
}

// A revoke of what a valid unit or view of the grantee uses leaves it
// INVALID; its next use compiles it again and fails, and a grant given back
// makes it compile clean at its next use. A role's grant counts for none of
// them, so its revoke leaves them as they are.
TEST_F(DefinerRightsTest, RevokeInvalidatesWhatTheGrantKeptValid)
{
    struct Case {
        const char *what, *grant, *revoke;
        bool invalidated;
    };
    const Case cases[] = {
        {"direct grant", "GRANT SELECT ON u2.t TO {U}", "REVOKE SELECT ON u2.t FROM {U}", true},
        {"grant to PUBLIC", "GRANT SELECT ON u2.t TO PUBLIC", "REVOKE SELECT ON u2.t FROM PUBLIC", true},
        {"grant to a role besides a direct one", "GRANT SELECT ON u2.t TO r", "REVOKE SELECT ON u2.t FROM r", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = "D" + std::to_string(++n);
        std::vector<std::string> grants = {c.grant, "GRANT r TO {U}"};
        if (!c.invalidated)
            grants.push_back("GRANT SELECT ON u2.t TO {U}");
        auto s = owner(user, grants);
        ASSERT_EQ(errorOf(*s, forUser("CREATE PROCEDURE {U}.a AS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM u2.t; "
                                      "END;",
                                      user)),
                  0);
        ASSERT_EQ(errorOf(*s, forUser("CREATE VIEW {U}.v AS SELECT n FROM u2.t", user)), 0);
        ASSERT_EQ(errorOf(*s, forUser("CREATE VIEW {U}.vv AS SELECT n FROM {U}.v", user)), 0);
        inst_->exec("SYS", forUser(c.revoke, user));
        const std::string after = c.invalidated ? "INVALID" : "VALID";
        EXPECT_EQ(status(user, "A", "PROCEDURE"), after);
        EXPECT_EQ(status(user, "V", "VIEW"), after);
        EXPECT_EQ(status(user, "VV", "VIEW"), after);
        std::string message;
        EXPECT_EQ(errorOf(*s, forUser("BEGIN {U}.a; END;", user), &message), c.invalidated ? 6550 : 0);
        if (c.invalidated) {
            EXPECT_NE(message.find("PLS-00905: object " + user + ".A is invalid"), std::string::npos) << message;
        }
        EXPECT_EQ(errorOf(*s, forUser("SELECT * FROM {U}.vv", user), &message), c.invalidated ? 4063 : 0);
        if (c.invalidated) {
            EXPECT_NE(message.find("ORA-04063: view \"" + user + ".V"), std::string::npos) << message;
            // Granted again, both compile clean when next used.
            inst_->exec("SYS", forUser(c.grant, user));
            EXPECT_EQ(errorOf(*s, forUser("BEGIN {U}.a; END;", user)), 0);
            EXPECT_EQ(query(*s, forUser("SELECT n FROM {U}.vv", user)), (Rows{{"7"}}));
            EXPECT_EQ(status(user, "A", "PROCEDURE"), "VALID");
            EXPECT_EQ(status(user, "VV", "VIEW"), "VALID");
            inst_->exec("SYS", forUser(c.revoke, user));
        }
    }
}

// A view's owner needs its grants himself, whoever creates it; he grants
// on it only what he holds WITH GRANT OPTION on what it reads.
TEST_F(DefinerRightsTest, ViewsNeedTheOwnersOwnGrants)
{
    struct Case {
        const char *what;
        std::vector<std::string> grants;
        const char *sql;
        bool bySystem;
        int error;
        const char *status; // of {U}.V afterwards
    };
    const Case cases[] = {
        {"through a role", {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"}, "CREATE VIEW {U}.v AS SELECT * FROM u2.t",
         false, 1031, "<none>"},
        {"through a role, created by SYSTEM", {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"},
         "CREATE VIEW {U}.v AS SELECT * FROM u2.t", true, 1031, "<none>"},
        {"owner without any grant, created by SYSTEM", {}, "CREATE VIEW {U}.v AS SELECT * FROM u2.t", true, 1031,
         "<none>"},
        {"nothing at all", {}, "CREATE VIEW {U}.v AS SELECT * FROM u2.t", false, 942, "<none>"},
        {"granted directly", {"GRANT SELECT ON u2.t TO {U}"}, "CREATE VIEW {U}.v AS SELECT * FROM u2.t", false, 0,
         "VALID"},
        {"forced through a role", {"GRANT SELECT ON u2.t TO r", "GRANT r TO {U}"},
         "CREATE FORCE VIEW {U}.v AS SELECT * FROM u2.t", false, 24344, "INVALID"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = "D" + std::to_string(++n);
        auto s = owner(user, c.grants);
        EXPECT_EQ(errorOf(c.bySystem ? *system_ : *s, forUser(c.sql, user)), c.error);
        EXPECT_EQ(status(user, "V", "VIEW"), c.status);
    }

    auto s = owner("G1", {"GRANT SELECT ON u2.t TO {U}"});
    auto reader = userWith("READER");
    exec(*s, "CREATE VIEW g1.v AS SELECT * FROM u2.t");
    exec(*s, "CREATE VIEW g1.vv AS SELECT * FROM g1.v");
    std::string message;
    for (const char *view : {"G1.V", "G1.VV"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(errorOf(*s, std::string("GRANT SELECT ON ") + view + " TO reader", &message), 1720);
        EXPECT_EQ(message, "ORA-01720: grant option does not exist for 'U2.T'");
    }
    EXPECT_EQ(errorOf(*system_, "GRANT SELECT ON g1.v TO reader"), 1720);
    inst_->exec("SYS", "GRANT SELECT ON u2.t TO g1 WITH GRANT OPTION");
    exec(*s, "GRANT SELECT ON g1.vv TO reader");
    EXPECT_EQ(query(*reader, "SELECT n FROM g1.vv"), (Rows{{"7"}}));
}

} // namespace
} // namespace vnsimtest
