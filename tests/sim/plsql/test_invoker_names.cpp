// Invoker's-rights code finds the names of its SQL statements, static and
// dynamic, in the current user's schema when it runs: the caller's, or the
// owner's of the definer's-rights code that called it. Its calls,
// %ROWTYPE and the functions of its PL/SQL expressions stay its owner's.
// Callers of several users take turns in one process, and one session
// changes its current schema between calls, so that nothing one caller
// resolved is reused for the next.
#include "sim_fixture.h"

#include <cctype>

namespace vnsimtest {
namespace {

class InvokerNamesTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        const std::string privileges =
            "CREATE SESSION, CREATE TABLE, CREATE PROCEDURE, CREATE SYNONYM, UNLIMITED TABLESPACE";
        owner_ = userWith("ir1", privileges);
        withTable_ = userWith("u2", privileges);
        without_ = userWith("u3", privileges);
        bySynonym_ = userWith("u4", privileges);
        definer_ = userWith("u5", privileges);
        system_ = dba();
        for (const char *sql : {
                 // The owner's table has one row, U2's three, U5's four; U3
                 // has none, U4 a private synonym for U2's.
                 "CREATE TABLE ir1.t (n NUMBER)",
                 "INSERT INTO ir1.t VALUES (1)",
                 "CREATE TABLE u2.t (n NUMBER)",
                 "INSERT INTO u2.t SELECT level FROM dual CONNECT BY level <= 3",
                 "CREATE TABLE u5.t (n NUMBER)",
                 "INSERT INTO u5.t SELECT level FROM dual CONNECT BY level <= 4",
                 "GRANT ALL ON u2.t TO u4",
                 "CREATE SYNONYM u4.t FOR u2.t",
                 // A function of the caller's own of the name the units call
                 // outside SQL: never theirs.
                 "CREATE FUNCTION ir1.bonus RETURN NUMBER AS BEGIN RETURN 1000; END;",
                 "CREATE FUNCTION u2.bonus RETURN NUMBER AS BEGIN RETURN 2000; END;",
                 "COMMIT",
             })
            inst_->exec("SYS", sql);
    }
    // Runs the block with its binds: the error it fails with (code 0: none).
    static vnsim::OraError outcome(vnsim::Session &s, const std::string &block, std::vector<vnsim::Value *> binds)
    {
        try {
            s.prepare(block)->execute(binds);
        } catch (const vnsim::OraError &e) {
            return e;
        }
        return {};
    }
    std::unique_ptr<vnsim::Session> owner_, withTable_, without_, bySynonym_, definer_, system_;
};

// One unit of IR1 for each way SQL reaches the table, each giving back the
// rows of T it sees plus the owner's BONUS; a caller without T gets
// ORA-00942 at the unit's SQL statement.
TEST_F(InvokerNamesTest, SqlNamesResolveInTheCurrentUsersSchema)
{
    struct Unit {
        const char *name, *body;
        int line; // of the statement that reads T
    };
    const Unit units[] = {
        {"static_select", "BEGIN\n  SELECT COUNT(*) INTO cnt FROM t;\n  cnt := cnt + bonus;\nEND;", 4},
        {"dynamic_select", "BEGIN\n  EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM t' INTO cnt;\n  cnt := cnt + bonus;\nEND;",
         4},
        {"declared_cursor",
         "CURSOR c IS SELECT n FROM t;\nBEGIN\n  cnt := bonus;\n  FOR x IN c LOOP\n    cnt := cnt + 1;\n  END "
         "LOOP;\nEND;",
         6},
        {"open_for_query",
         "rc SYS_REFCURSOR;\nBEGIN\n  OPEN rc FOR SELECT COUNT(*) FROM t;\n  FETCH rc INTO cnt;\n  CLOSE rc;\n"
         "  cnt := cnt + bonus;\nEND;",
         5},
        {"open_for_text",
         "rc SYS_REFCURSOR;\nBEGIN\n  OPEN rc FOR 'SELECT COUNT(*) FROM t';\n  FETCH rc INTO cnt;\n  CLOSE rc;\n"
         "  cnt := cnt + bonus;\nEND;",
         5},
    };
    for (const Unit &u : units) {
        // The row type is the owner's table's, whoever calls.
        const std::string unit = std::string("CREATE PROCEDURE ir1.") + u.name +
                                 "(cnt OUT NUMBER) AUTHID CURRENT_USER AS\nr t%ROWTYPE;\n" + u.body;
        ASSERT_EQ(errorOf(*owner_, unit), 0) << unit;
        inst_->exec("SYS", std::string("GRANT EXECUTE ON ir1.") + u.name + " TO PUBLIC");
        ASSERT_EQ(errorOf(*definer_, std::string("CREATE PROCEDURE u5.via_") + u.name +
                                         "(cnt OUT NUMBER) AS\nBEGIN\n  ir1." + u.name + "(cnt);\nEND;"),
                  0);
        inst_->exec("SYS", std::string("GRANT EXECUTE ON u5.via_") + u.name + " TO u2");
        ASSERT_EQ(errorOf(*definer_, std::string("CREATE PROCEDURE u5.invoker_via_") + u.name +
                                         "(cnt OUT NUMBER) AUTHID CURRENT_USER AS\nBEGIN\n  ir1." + u.name +
                                         "(cnt);\nEND;"),
                  0);
        inst_->exec("SYS", std::string("GRANT EXECUTE ON u5.invoker_via_") + u.name + " TO u2");
    }
    // A package of invoker's rights: its members read as the caller too.
    ASSERT_EQ(errorOf(*owner_, "CREATE PACKAGE ir1.pk AUTHID CURRENT_USER AS PROCEDURE package_select(cnt OUT "
                               "NUMBER); END;"),
              0);
    ASSERT_EQ(errorOf(*owner_, "CREATE PACKAGE BODY ir1.pk AS\n  PROCEDURE package_select(cnt OUT NUMBER) IS\n"
                               "  BEGIN\n    SELECT COUNT(*) INTO cnt FROM t;\n    cnt := cnt + bonus;\n  END;\nEND;"),
              0);
    inst_->exec("SYS", "GRANT EXECUTE ON ir1.pk TO PUBLIC");
    EXPECT_EQ(query(*system_, "SELECT object_name, status FROM all_objects WHERE owner = 'IR1' AND object_type IN "
                              "('PROCEDURE', 'PACKAGE BODY') ORDER BY 1"),
              (Rows{{"DECLARED_CURSOR", "VALID"},
                    {"DYNAMIC_SELECT", "VALID"},
                    {"OPEN_FOR_QUERY", "VALID"},
                    {"OPEN_FOR_TEXT", "VALID"},
                    {"PK", "VALID"},
                    {"STATIC_SELECT", "VALID"}}));

    struct Caller {
        const char *what;
        vnsim::Session *session;
        const char *currentSchema; // set before the call when not null
        const char *call;          // {UNIT}: the unit's call
        int rows;                  // of T the unit sees; -1: ORA-00942
    };
    const Caller callers[] = {
        {"the owner", owner_.get(), nullptr, "BEGIN {UNIT}(:c); END;", 1},
        {"a caller with a T of its own", withTable_.get(), nullptr, "BEGIN {UNIT}(:c); END;", 3},
        {"a caller without T", without_.get(), nullptr, "BEGIN {UNIT}(:c); END;", -1},
        {"a caller whose private synonym T names another's table", bySynonym_.get(), nullptr,
         "BEGIN {UNIT}(:c); END;", 3},
        {"definer's-rights code of a third schema", withTable_.get(), nullptr, "BEGIN u5.via_{NAME}(:c); END;", 4},
        {"invoker's-rights code of a third schema", withTable_.get(), nullptr, "BEGIN u5.invoker_via_{NAME}(:c); END;",
         3},
        {"a session whose current schema is U5", system_.get(), "U5", "BEGIN {UNIT}(:c); END;", 4},
        {"the same session, its current schema now U3", system_.get(), "U3", "BEGIN {UNIT}(:c); END;", -1},
        {"the same session, its current schema now U2", system_.get(), "U2", "BEGIN {UNIT}(:c); END;", 3},
    };
    std::vector<std::pair<std::string, int>> calls; // unit, line of its SQL
    for (const Unit &u : units)
        calls.emplace_back(u.name, u.line);
    calls.emplace_back("PK.PACKAGE_SELECT", 4);
    auto replaced = [](std::string text, const std::string &key, const std::string &by) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
            text.replace(at, key.size(), by);
        return text;
    };
    // Twice round, so that each caller follows every other at least once.
    for (int round = 0; round < 2; ++round)
        for (const auto &[name, line] : calls)
            for (const Caller &c : callers) {
                if (std::string(c.call).find("{NAME}") != std::string::npos && name.find('.') != std::string::npos)
                    continue; // no caller of the package in a third schema
                SCOPED_TRACE(std::string(c.what) + " calls " + name + ", round " + std::to_string(round + 1));
                if (c.currentSchema)
                    exec(*c.session, std::string("ALTER SESSION SET CURRENT_SCHEMA = ") + c.currentSchema);
                const std::string call =
                    replaced(replaced(c.call, "{UNIT}", "ir1." + name), "{NAME}", name);
                vnsim::Value cnt;
                const vnsim::OraError e = outcome(*c.session, call, {&cnt});
                if (c.rows < 0) {
                    EXPECT_EQ(e.message, "ORA-00942: table or view does not exist");
                    std::string unit = name.substr(0, name.find('.'));
                    for (char &ch : unit)
                        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    EXPECT_EQ(e.extraRecords, (std::vector<std::string>{"ORA-06512: at \"IR1." + unit + "\", line " +
                                                                   std::to_string(line),
                                                               "ORA-06512: at line 1"}));
                } else {
                    EXPECT_EQ(e.code, 0) << e.message;
                    EXPECT_EQ(show(cnt), std::to_string(1000 + c.rows));
                }
            }
}

// What invoker's-rights DML, MERGE and LOCK TABLE change is the current
// user's table, as another session reads it once committed.
TEST_F(InvokerNamesTest, DmlChangesTheCurrentUsersTable)
{
    ASSERT_EQ(errorOf(*owner_, "CREATE PROCEDURE ir1.mark(v NUMBER) AUTHID CURRENT_USER AS\nBEGIN\n"
                               "  LOCK TABLE t IN ROW EXCLUSIVE MODE;\n"
                               "  INSERT INTO t VALUES (v);\n"
                               "  UPDATE t SET n = n + 1 WHERE n = v;\n"
                               "  MERGE INTO t d USING (SELECT v k FROM dual) s ON (d.n = s.k)\n"
                               "    WHEN NOT MATCHED THEN INSERT (n) VALUES (s.k);\n"
                               "  DELETE FROM t WHERE n = v + 1;\n"
                               "  INSERT INTO t VALUES (v + 2);\n"
                               "END;"),
              0);
    inst_->exec("SYS", "GRANT EXECUTE ON ir1.mark TO PUBLIC");
    ASSERT_EQ(errorOf(*definer_, "CREATE PROCEDURE u5.via_mark(v NUMBER) AS\nBEGIN\n  ir1.mark(v);\nEND;"), 0);
    inst_->exec("SYS", "GRANT EXECUTE ON u5.via_mark TO u2");
    struct Case {
        const char *what;
        vnsim::Session *session;
        const char *procedure;
        int mark;
        const char *lands; // whose T holds the marks; null: ORA-00942
    };
    const Case cases[] = {
        {"the owner", owner_.get(), "ir1.mark", 100, "IR1"},
        {"a caller with a T of its own", withTable_.get(), "ir1.mark", 200, "U2"},
        {"a caller without T", without_.get(), "ir1.mark", 300, nullptr},
        {"a caller with a synonym T", bySynonym_.get(), "ir1.mark", 400, "U2"},
        {"definer's-rights code of a third schema", withTable_.get(), "u5.via_mark", 500, "U5"},
    };
    Rows expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string block =
            std::string("BEGIN ") + c.procedure + "(" + std::to_string(c.mark) + "); COMMIT; END;";
        EXPECT_EQ(errorOf(*c.session, block), c.lands ? 0 : 942);
        if (c.lands) {
            expected.push_back({c.lands, std::to_string(c.mark)});
            expected.push_back({c.lands, std::to_string(c.mark + 2)});
        }
    }
    EXPECT_EQ(query(*system_, "SELECT 'IR1', n FROM ir1.t WHERE n >= 100 UNION ALL "
                              "SELECT 'U2', n FROM u2.t WHERE n >= 100 UNION ALL "
                              "SELECT 'U5', n FROM u5.t WHERE n >= 100 ORDER BY 2"),
              expected);
}

// A package's cursor opened and its variable read from outside it: the
// query and the initial part of the body run as the package does, with its
// owner's names for definer's rights and the current user's for invoker's,
// whoever names them.
TEST_F(InvokerNamesTest, PackageCursorsAndInitialPartRunAsThePackage)
{
    for (const char *authid : {"DEFINER", "CURRENT_USER"}) {
        const std::string pk = authid == std::string("DEFINER") ? "dpk" : "ipk";
        ASSERT_EQ(errorOf(*owner_, "CREATE PACKAGE ir1." + pk + " AUTHID " + authid +
                                       " AS\n  CURSOR c IS SELECT COUNT(*) k FROM t;\n  x NUMBER;\nEND;"),
                  0);
        const std::string body = "CREATE PACKAGE BODY ir1." + pk + " AS\nBEGIN\n  SELECT COUNT(*) INTO x FROM t;\nEND;";
        ASSERT_EQ(errorOf(*owner_, body), 0);
        inst_->exec("SYS", "GRANT EXECUTE ON ir1." + pk + " TO PUBLIC");
    }
    struct Case {
        const char *what;
        vnsim::Session *session;
        const char *package;
        int rows; // of T the cursor and the initial part see; -1: ORA-00942
    };
    const Case cases[] = {
        {"the owner, definer's rights", owner_.get(), "dpk", 1},
        {"a caller with a T of its own, definer's rights", withTable_.get(), "dpk", 1},
        {"a caller without T, definer's rights", without_.get(), "dpk", 1},
        {"the owner, invoker's rights", owner_.get(), "ipk", 1},
        {"a caller with a T of its own, invoker's rights", withTable_.get(), "ipk", 3},
        {"a caller without T, invoker's rights", without_.get(), "ipk", -1},
        {"a caller whose synonym T names another's table, invoker's rights", bySynonym_.get(), "ipk", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pk = std::string("ir1.") + c.package;
        const std::string block = "BEGIN\n  OPEN " + pk + ".c;\n  FETCH " + pk + ".c INTO :a;\n  CLOSE " + pk +
                                  ".c;\n  :b := " + pk + ".x;\nEND;";
        vnsim::Value cursor, variable;
        EXPECT_EQ(outcome(*c.session, block, {&cursor, &variable}).code, c.rows < 0 ? 942 : 0);
        if (c.rows >= 0) {
            EXPECT_EQ(show(cursor), std::to_string(c.rows));
            EXPECT_EQ(show(variable), std::to_string(c.rows));
        }
    }
}

} // namespace
} // namespace vnsimtest
