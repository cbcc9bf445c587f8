// exp of one user and imp into another as a new user runs them, where the
// DDL of the objects names their owner (CREATE TRIGGER exa.trg, CREATE
// PROCEDURE exa.pp, a view exa.vw): the copy is made in the target user and
// nothing of the source is touched; a disabled trigger stays disabled;
// grants on code, sequences, views and columns come along with their grant
// option, and one that cannot be made is a warning. Only the objects' own
// names move: a schema name inside a definition (code, a view's query, a
// synonym's target, a trigger's table, an index's expression) stays as
// written, as Oracle's import leaves it. Both schemas are read back through
// sessions of their own.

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

    // The source schema: its code, triggers and views are named with their
    // owner in every spelling and use the schema's objects by their names
    // alone; one trigger is disabled; its objects are granted to EXC.
    void makeSource()
    {
        for (const char *ddl : {
                 "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(20))",
                 "INSERT INTO t VALUES (1, 'one')",
                 "COMMIT",
                 "CREATE TRIGGER exa.trg_dis BEFORE UPDATE ON t FOR EACH ROW BEGIN :new.v := "
                 "'trigger'; END;",
                 "ALTER TRIGGER trg_dis DISABLE",
                 "CREATE TRIGGER \"EXA\".\"TRG_ON\" BEFORE INSERT ON \"T\" FOR EACH ROW BEGIN "
                 ":new.v := UPPER(:new.v); END;",
                 "CREATE PROCEDURE exa.pp AS BEGIN UPDATE t SET v = 'pp'; END;",
                 "CREATE FUNCTION Exa.f_cnt RETURN NUMBER AS n NUMBER; BEGIN SELECT COUNT(*) INTO n "
                 "FROM t; RETURN n; END;",
                 "CREATE PACKAGE exa.pk_pay AS PROCEDURE p; END;",
                 "CREATE PACKAGE BODY exa.pk_pay AS PROCEDURE p IS BEGIN pp; END; END;",
                 "CREATE TYPE exa.ty AS OBJECT (a NUMBER)",
                 "CREATE SEQUENCE sq START WITH 10",
                 "CREATE VIEW exa.vw AS SELECT id, v FROM t",
                 "CREATE SYNONYM syn FOR t",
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

    // the source is as it was; the copy answers every question the same,
    // but for the synonym: the dictionary holds its target with its owner,
    // and the import leaves a synonym's target as it was
    EXPECT_EQ(schema("EXA"), before);
    EXPECT_EQ(source("EXA"), sourceBefore);
    std::vector<Rows> copy = schema("EXB");
    ASSERT_EQ(before[4], Rows{"SYN|%|T"});
    EXPECT_EQ(copy[4], Rows{"SYN|EXA|T"});
    copy[4] = before[4];
    EXPECT_EQ(copy, before);
    // no text of the copy names the source: its owner's names moved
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
// code, view and trigger are named with their owner: they are made in the
// target user, a synonym's target stays where it pointed, and the source
// user, here empty, stays empty.
TEST_F(ExpImpOwnersTest, AnOlderDumpWhoseCodeNamesItsOwnerImportsIntoTheTarget)
{
    exptest::writeFile(path("old.dmp"),
                       std::string("\x03\x01", 2) +
                           "VNEXPORT:V11.1.0.0.0\nDSYSTEM\nRUSERS\nCONNECT EXA\n"
                           "TABLE \"T\"\nDDL CREATE TABLE \"T\" (\\n  \"ID\" NUMBER,\\n  \"V\" "
                           "VARCHAR2(10)\\n)\nCOLUMNS ID\tT\tV\tT\nROW 1\tone\nENDROWS 1\nENDTABLE\n"
                           "SYNONYM CREATE SYNONYM \"SYN\" FOR \"EXA\".\"T\"\n"
                           "VIEW CREATE VIEW exa.vw AS SELECT * FROM t\n"
                           "CODE CREATE OR REPLACE PROCEDURE exa.pp AS BEGIN UPDATE t SET v = "
                           "'p'; END;\n"
                           "TRIGGER CREATE OR REPLACE TRIGGER exa.trg_dis BEFORE UPDATE ON t FOR "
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
              (Rows{"EXA", "EXB"}));
    sql("EXB", "BEGIN pp; END;");
    sql("EXB", "COMMIT");
    EXPECT_EQ(exptest::joinedRows(query("EXB", "EXBpw", "SELECT v FROM vw")), Rows{"x"});
}

// A view of another schema's table, copied into a user who may not read
// that table yet: the export writes it FORCE, the import makes it
// uncompiled and says so (IMP-00041), as Oracle's do; granted the table, it
// compiles and answers. A dump of before, without FORCE, imports the same.
TEST_F(ExpImpOwnersTest, AViewOfAnotherSchemaIsImportedUncompiledWithAWarning)
{
    for (const char *ddl : {"CREATE TABLE t (n NUMBER)", "INSERT INTO t VALUES (7)", "COMMIT",
                            "CREATE VIEW v AS SELECT n FROM exa.t"})
        sql("EXA", ddl);
    exportSource();
    EXPECT_NE(exptest::readFile(path("exa.dmp")).find("VIEW CREATE FORCE VIEW \"V\" AS SELECT n FROM exa.t\n"),
              std::string::npos);
    const std::string oldDump = std::string("\x03\x01", 2) +
                                "VNEXPORT:V11.1.0.0.0\nDSYSTEM\nRUSERS\nCONNECT EXA\n"
                                "VIEW CREATE VIEW \"V\" AS SELECT n FROM exa.t\nEXIT\n";
    exptest::writeFile(path("old.dmp"), oldDump);
    for (const char *file : {"exa.dmp", "old.dmp"}) {
        SCOPED_TRACE(file);
        sql("SYS", "DROP USER exb CASCADE");
        makeUser("EXB", "EXBpw");
        sql("SYS", "GRANT CREATE VIEW TO EXB");
        auto imp = importInto(file);
        ASSERT_EQ(imp.code, 0) << imp.output;
        EXPECT_OUTPUT_HAS(imp, "IMP-00041: Warning: object created with compilation warnings\n"
                               " \"CREATE FORCE VIEW \"V\" AS SELECT n FROM exa.t\"\n");
        EXPECT_OUTPUT_HAS(imp, "Import terminated successfully with warnings.");
        const std::string status = "SELECT status FROM dba_objects WHERE owner = 'EXB' AND object_name = 'V'";
        EXPECT_EQ(exptest::joinedRows(query("SYSTEM", "manager", status)), Rows{"INVALID"});
        EXPECT_EQ(exptest::joinedRows(query("SYSTEM", "manager", "SELECT text FROM dba_views WHERE owner = 'EXB'")),
                  Rows{"SELECT n FROM exa.t"});
        sql("EXA", "GRANT SELECT ON t TO exb");
        EXPECT_EQ(exptest::joinedRows(query("EXB", "EXBpw", "SELECT n FROM v")), Rows{"7"});
        EXPECT_EQ(exptest::joinedRows(query("SYSTEM", "manager", status)), Rows{"VALID"});
        sql("EXA", "REVOKE SELECT ON t FROM exb");
    }
}

// A schema whose definitions name their own schema inside them: a synonym
// for it, a view's query, a procedure's statement, a trigger's body and a
// function-based index's expression. Copied into another user, each object
// is that user's, and what its definition names is still the source's: the
// texts read as exported but for the object's own name, and the copy's code
// reads the source's table.
TEST_F(ExpImpOwnersTest, SchemaNamesInsideDefinitionsStayAsWritten)
{
    for (const char *ddl : {
             "CREATE TABLE t (n NUMBER)",
             "INSERT INTO t VALUES (1)",
             "INSERT INTO t VALUES (2)",
             "CREATE TABLE log_t (n NUMBER)",
             "CREATE FUNCTION exa.twice (x NUMBER) RETURN NUMBER DETERMINISTIC AS BEGIN RETURN 2 * "
             "x; END;",
             "CREATE INDEX exa.t_twice ON exa.t (exa.twice(n))",
             "CREATE SYNONYM exa.s FOR exa.t",
             "CREATE VIEW exa.v AS SELECT n FROM exa.t",
             "CREATE PROCEDURE exa.p (c OUT NUMBER) AS BEGIN SELECT COUNT(*) INTO c FROM exa.t; "
             "END;",
             "CREATE TRIGGER exa.log_ins BEFORE INSERT ON log_t FOR EACH ROW BEGIN SELECT "
             "COUNT(*) INTO :new.n FROM exa.t; END;",
             "COMMIT",
         })
        sql("EXA", ddl);
    // the copy may read what its definitions name, as a schema copy set up
    // by a DBA would
    sql("EXA", "GRANT SELECT ON t TO exb");
    sql("EXA", "GRANT EXECUTE ON twice TO exb");
    const auto definitions = [&](const std::string &owner) {
        std::vector<Rows> out;
        for (std::string q : {
                 "SELECT synonym_name, table_owner, table_name FROM dba_synonyms WHERE owner = '%'",
                 "SELECT view_name, text FROM dba_views WHERE owner = '%'",
                 "SELECT name, type, line, text FROM dba_source WHERE owner = '%' ORDER BY 1, 2, 3",
                 "SELECT index_name, column_expression FROM dba_ind_expressions WHERE index_owner "
                 "= '%'",
                 "SELECT trigger_name, table_owner, table_name FROM dba_triggers WHERE owner = '%'",
             }) {
            q.replace(q.find('%'), 1, owner);
            out.push_back(exptest::joinedRows(query("SYSTEM", "manager", q)));
        }
        return out;
    };
    const std::vector<Rows> source = definitions("EXA");
    ASSERT_EQ(source[0], Rows{"S|EXA|T"});
    ASSERT_EQ(source[3].size(), 1u);
    ASSERT_NE(source[3][0].find("EXA"), std::string::npos) << source[3][0];
    exportSource();

    auto imp = importInto("exa.dmp");
    ASSERT_EQ(imp.code, 0) << imp.output;
    EXPECT_OUTPUT_HAS(imp, "Import terminated successfully without warnings.");

    const std::vector<Rows> copy = definitions("EXB");
    EXPECT_EQ(copy[0], Rows{"S|EXA|T"});
    EXPECT_EQ(copy[1], source[1]);
    EXPECT_EQ(copy[1], Rows{"V|SELECT n FROM exa.t"});
    // the code reads as exported, its own name in the user it went to
    EXPECT_EQ(copy[2], (Rows{"LOG_INS|TRIGGER|1|TRIGGER \"EXB\".log_ins BEFORE INSERT ON log_t FOR "
                             "EACH ROW BEGIN SELECT COUNT(*) INTO :new.n FROM exa.t; END;",
                             "P|PROCEDURE|1|PROCEDURE \"EXB\".p (c OUT NUMBER) AS BEGIN SELECT "
                             "COUNT(*) INTO c FROM exa.t; END;",
                             "TWICE|FUNCTION|1|FUNCTION \"EXB\".twice (x NUMBER) RETURN NUMBER "
                             "DETERMINISTIC AS BEGIN RETURN 2 * x; END;"}));
    EXPECT_EQ(copy[3], source[3]);
    EXPECT_EQ(copy[3], Rows{"T_TWICE|\"EXA\".\"TWICE\"(\"N\")"});
    // the trigger named its table alone: it is on the copy's table
    EXPECT_EQ(copy[4], Rows{"LOG_INS|EXB|LOG_T"});

    // the copy's procedure counts the source's rows, and its trigger too
    sql("EXA", "INSERT INTO t VALUES (3)");
    sql("EXA", "COMMIT");
    sql("EXB", "INSERT INTO t VALUES (9)");
    sql("EXB", "INSERT INTO log_t VALUES (NULL)");
    sql("EXB", "COMMIT");
    EXPECT_EQ(exptest::joinedRows(query("EXB", "EXBpw", "SELECT n FROM log_t")), Rows{"3"});
    EXPECT_EQ(exptest::joinedRows(query(
                  "EXB", "EXBpw",
                  "SELECT COUNT(*) FROM s UNION ALL SELECT COUNT(*) FROM v UNION ALL SELECT "
                  "COUNT(*) FROM t")),
              (Rows{"3", "3", "3"}));
}

} // namespace
