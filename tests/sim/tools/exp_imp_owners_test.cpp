// exp of one user and imp into another as a new user runs them, where the
// DDL of the objects names their owner (CREATE TRIGGER exa.trg ... ON
// exa.t, CREATE PROCEDURE exa.pp, views and synonyms on exa.t): the copy is
// made in the target user and nothing of the source is touched; a disabled
// trigger stays disabled; grants on code, sequences, views and columns come
// along with their grant option, and one that cannot be made is a warning.
// Both schemas are read back through sessions of their own.

#include "exp_toolfixture.h"

#include <algorithm>
#include <regex>

namespace
{

using Rows = std::vector<std::string>;

class ExpImpOwnersTest : public exptest::ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        for (const char *u : {"EXA", "EXB"}) {
            makeUser(u, std::string(u) + "pw");
            sql("SYS", std::string("GRANT CREATE VIEW, CREATE SYNONYM TO ") + u);
        }
        makeUser("EXC", "EXCpw");
    }

    // The source schema: its code and views name their owner in every
    // spelling; one trigger is disabled; its objects are granted to EXC.
    void makeSource()
    {
        for (const char *ddl : {
                 "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(20))",
                 "INSERT INTO t VALUES (1, 'one')",
                 "COMMIT",
                 "CREATE TRIGGER exa.trg_dis BEFORE UPDATE ON exa.t FOR EACH ROW BEGIN :new.v := "
                 "'trigger'; END;",
                 "ALTER TRIGGER trg_dis DISABLE",
                 "CREATE TRIGGER \"EXA\".\"TRG_ON\" BEFORE INSERT ON \"EXA\".\"T\" FOR EACH ROW BEGIN "
                 ":new.v := UPPER(:new.v); END;",
                 "CREATE PROCEDURE exa.pp AS BEGIN UPDATE exa.t SET v = 'pp'; END;",
                 "CREATE FUNCTION Exa.f_cnt RETURN NUMBER AS n NUMBER; BEGIN SELECT COUNT(*) INTO n "
                 "FROM \"EXA\".t; RETURN n; END;",
                 "CREATE PACKAGE exa.pk_pay AS PROCEDURE p; END;",
                 "CREATE PACKAGE BODY exa.pk_pay AS PROCEDURE p IS BEGIN exa.pp; END; END;",
                 "CREATE TYPE exa.ty AS OBJECT (a NUMBER)",
                 "CREATE SEQUENCE sq START WITH 10",
                 "CREATE VIEW exa.vw AS SELECT id, v FROM exa.t",
                 "CREATE SYNONYM syn FOR exa.t",
                 "GRANT EXECUTE ON pk_pay TO exc WITH GRANT OPTION",
                 "GRANT EXECUTE ON f_cnt TO exc",
                 "GRANT EXECUTE ON ty TO exc",
                 "GRANT SELECT ON sq TO exc",
                 "GRANT ALTER ON sq TO exc WITH GRANT OPTION",
                 "GRANT SELECT ON vw TO exc",
                 "GRANT SELECT ON t TO exc",
                 "GRANT UPDATE (v) ON t TO exc WITH GRANT OPTION",
             })
            sql("EXA", ddl);
    }

    // What a schema holds, question by question, as a DBA's session reads it;
    // the owner's own name in an answer reads as "%", a name the server
    // made (SYS_C0051010) as "SYS_C#".
    std::vector<Rows> schema(const std::string &owner)
    {
        const char *questions[] = {
            "SELECT object_name, object_type, status FROM dba_objects WHERE owner = '%' ORDER BY 1, 2",
            "SELECT trigger_name, status, table_owner, table_name, triggering_event FROM "
            "dba_triggers WHERE owner = '%' ORDER BY 1",
            "SELECT table_name, privilege, grantee, grantor, grantable FROM dba_tab_privs WHERE "
            "owner = '%' ORDER BY 1, 2, 3",
            "SELECT table_name, column_name, privilege, grantee, grantor, grantable FROM "
            "dba_col_privs WHERE owner = '%' ORDER BY 1, 2, 3",
            "SELECT synonym_name, table_owner, table_name FROM dba_synonyms WHERE owner = '%'",
            "SELECT id, v FROM %.t ORDER BY id",
        };
        std::vector<Rows> answers;
        for (std::string q : questions) {
            q.replace(q.find('%'), 1, owner);
            Rows rows = exptest::joinedRows(query("SYSTEM", "manager", q));
            for (std::string &r : rows) {
                for (size_t at; (at = r.find(owner)) != std::string::npos;)
                    r.replace(at, owner.size(), "%");
                r = std::regex_replace(r, std::regex("SYS_C[0-9]+"), "SYS_C#");
            }
            answers.push_back(rows);
        }
        return answers;
    }

    Rows source(const std::string &owner)
    {
        return exptest::joinedRows(
            query("SYSTEM", "manager",
                  "SELECT type, name, line, text FROM dba_source WHERE owner = '" + owner +
                      "' ORDER BY type, name, line"));
    }

    exptest::ToolRun exportSource()
    {
        auto exp = run("exp", {connect("system", "manager"), "OWNER=exa", "FILE=" + path("exa.dmp")});
        EXPECT_EQ(exp.code, 0) << exp.output;
        EXPECT_OUTPUT_HAS(exp, "Export terminated successfully without warnings.");
        return exp;
    }

    exptest::ToolRun importInto(const std::string &file, const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> args{connect("system", "manager"), "FILE=" + path(file),
                                      "FROMUSER=exa", "TOUSER=exb"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run("imp", args);
    }
};

TEST_F(ExpImpOwnersTest, ImportIntoAnotherUserMakesEveryObjectThereAndLeavesTheSourceAlone)
{
    makeSource();
    const auto before = schema("EXA");
    const Rows sourceBefore = source("EXA");
    ASSERT_EQ(before[1], (Rows{"TRG_DIS|DISABLED|%|T|UPDATE", "TRG_ON|ENABLED|%|T|INSERT"}));
    exportSource();

    auto imp = importInto("exa.dmp");
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully without warnings.");

    // the source is as it was; the copy answers every question the same
    EXPECT_EQ(schema("EXA"), before);
    EXPECT_EQ(source("EXA"), sourceBefore);
    EXPECT_EQ(schema("EXB"), before);
    // no text of the copy names the source
    const Rows copied = source("EXB");
    EXPECT_EQ(copied.size(), sourceBefore.size());
    for (std::string line : copied) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        EXPECT_EQ(line.find("EXA"), std::string::npos) << line;
    }

    // and the copy acts on itself: the disabled trigger does not fire, the
    // enabled one does, the procedure changes the copy's table only
    sql("EXB", "UPDATE t SET v = 'changed' WHERE id = 1");
    sql("EXB", "INSERT INTO t VALUES (2, 'low')");
    sql("EXB", "COMMIT");
    EXPECT_EQ(exptest::joinedRows(query("EXB", "EXBpw", "SELECT id, v FROM t ORDER BY id")),
              (Rows{"1|changed", "2|LOW"}));
    // the grantee's rights on the copy: the package, the sequence, the view
    sql("EXC", "BEGIN exb.pk_pay.p; END;");
    sql("EXC", "COMMIT");
    EXPECT_EQ(exptest::joinedRows(query("EXB", "EXBpw", "SELECT id, v FROM t ORDER BY id")),
              (Rows{"1|pp", "2|pp"}));
    EXPECT_EQ(exptest::joinedRows(query("EXA", "EXApw", "SELECT id, v FROM t ORDER BY id")),
              (Rows{"1|one"}));
    EXPECT_EQ(exptest::joinedRows(query("EXC", "EXCpw",
                                        "SELECT exb.sq.NEXTVAL, exb.f_cnt, (SELECT COUNT(*) FROM "
                                        "exb.vw) FROM DUAL")),
              (Rows{"10|2|2"}));
}

// The disabled trigger also comes back disabled into its own user, and the
// enabled one enabled.
TEST_F(ExpImpOwnersTest, TriggersComeBackWithTheirStatus)
{
    makeSource();
    exportSource();
    sql("EXA", "DROP TRIGGER trg_dis");
    sql("EXA", "DROP TRIGGER trg_on");
    auto imp = run("imp", {connect("system", "manager"), "FILE=" + path("exa.dmp"), "FROMUSER=exa",
                           "IGNORE=Y"});
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_EQ(exptest::joinedRows(query("EXA", "EXApw",
                                        "SELECT trigger_name, status FROM user_triggers ORDER BY 1")),
              (Rows{"TRG_DIS|DISABLED", "TRG_ON|ENABLED"}));
    sql("EXA", "UPDATE t SET v = 'kept'");
    sql("EXA", "COMMIT");
    EXPECT_EQ(exptest::joinedRows(query("EXA", "EXApw", "SELECT v FROM t")), Rows{"kept"});
}

// GRANTS=N carries none; a grant the import cannot make is a warning that
// names it, never a run "without warnings".
TEST_F(ExpImpOwnersTest, GrantsFollowTheGrantsOptionAndAFailedOneIsAWarning)
{
    makeSource();
    exportSource();
    auto none = importInto("exa.dmp", {"GRANTS=N"});
    ASSERT_EQ(none.code, 0) << none.output;
    EXPECT_OUTPUT_HAS(none, "Import terminated successfully without warnings.");
    EXPECT_EQ(schema("EXB")[2], Rows{});
    EXPECT_EQ(schema("EXB")[3], Rows{});

    sql("SYS", "DROP USER exb CASCADE");
    makeUser("EXB", "EXBpw");
    sql("SYS", "GRANT CREATE VIEW, CREATE SYNONYM TO EXB");
    sql("SYS", "DROP USER exc CASCADE");
    auto imp = importInto("exa.dmp");
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, "IMP-00017: following statement failed with ORACLE error 1917:\n"
                           " \"GRANT EXECUTE ON \"PK_PAY\" TO \"EXC\" WITH GRANT OPTION\"");
    EXPECT_OUTPUT_HAS(imp, " \"GRANT ALTER ON \"SQ\" TO \"EXC\" WITH GRANT OPTION\"");
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully with warnings.");
    EXPECT_EQ(imp.output.find("without warnings"), std::string::npos) << imp.output;
}

// A dump written before grants on code and trigger status travelled, whose
// code, view and synonym name their owner: it imports into the target
// user, and the source user, here empty, stays empty.
TEST_F(ExpImpOwnersTest, AnOlderDumpWhoseCodeNamesItsOwnerImportsIntoTheTarget)
{
    exptest::writeFile(path("old.dmp"),
                       std::string("\x03\x01", 2) +
                           "VNEXPORT:V11.1.0.0.0\nDSYSTEM\nRUSERS\nCONNECT EXA\n"
                           "TABLE \"T\"\nDDL CREATE TABLE \"T\" (\\n  \"ID\" NUMBER,\\n  \"V\" "
                           "VARCHAR2(10)\\n)\nCOLUMNS ID\tT\tV\tT\nROW 1\tone\nENDROWS 1\nENDTABLE\n"
                           "SYNONYM CREATE SYNONYM \"SYN\" FOR \"EXA\".\"T\"\n"
                           "VIEW CREATE VIEW \"VW\" AS SELECT * FROM exa.t\n"
                           "CODE CREATE OR REPLACE PROCEDURE exa.pp AS BEGIN UPDATE exa.t SET v = "
                           "'p'; END;\n"
                           "TRIGGER CREATE OR REPLACE TRIGGER exa.trg_dis BEFORE UPDATE ON exa.t FOR "
                           "EACH ROW BEGIN :new.v := 'x'; END;\n"
                           "EXIT\n");
    auto imp = importInto("old.dmp");
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully without warnings.");
    EXPECT_EQ(exptest::joinedRows(query("SYSTEM", "manager",
                                        "SELECT owner, object_name, object_type FROM dba_objects "
                                        "WHERE owner IN ('EXA', 'EXB') ORDER BY 1, 2, 3")),
              (Rows{"EXB|PP|PROCEDURE", "EXB|SYN|SYNONYM", "EXB|T|TABLE", "EXB|TRG_DIS|TRIGGER",
                    "EXB|VW|VIEW"}));
    EXPECT_EQ(exptest::joinedRows(query("SYSTEM", "manager",
                                        "SELECT table_owner FROM dba_synonyms WHERE owner = 'EXB' "
                                        "UNION ALL SELECT table_owner FROM dba_triggers WHERE owner "
                                        "= 'EXB'")),
              (Rows{"EXB", "EXB"}));
    sql("EXB", "BEGIN pp; END;");
    sql("EXB", "COMMIT");
    EXPECT_EQ(exptest::joinedRows(query("EXB", "EXBpw", "SELECT v FROM vw")), Rows{"x"});
}

} // namespace
