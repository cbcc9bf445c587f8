// The stored-code dictionary views read what the compiler stored: source
// round trip, errors, arguments, dependencies, procedures, triggers and the
// code kinds' ALL_OBJECTS rows, with their release gates.
#include "code_fixture.h"

#include "engine/types/datetime.h"

using namespace vnsimtest;

namespace {

const char *kSpec = "PACKAGE pay AS\n"
                    "  PROCEDURE raise(p_empno IN NUMBER, p_pct IN OUT NUMBER);\n"
                    "  FUNCTION total RETURN NUMBER;\n"
                    "END pay;";
const char *kBody = "PACKAGE BODY pay AS\n"
                    "  PROCEDURE raise(p_empno IN NUMBER, p_pct IN OUT NUMBER) IS\n"
                    "  BEGIN\n"
                    "    UPDATE emp SET sal = sal * (1 + p_pct / 100) WHERE empno = p_empno;\n"
                    "  END;\n"
                    "  FUNCTION total RETURN NUMBER IS\n"
                    "  BEGIN\n"
                    "    RETURN bad_name;\n"
                    "  END;\n"
                    "END pay;";

class CodeViewTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))");
        ASSERT_EQ(run(std::string("CREATE OR REPLACE ") + kSpec), 0);
        ASSERT_EQ(run(std::string("CREATE OR REPLACE ") + kBody), 24344);
        ASSERT_EQ(run("CREATE TRIGGER emp_bu BEFORE UPDATE OF sal ON emp\nREFERENCING OLD AS o NEW AS n\n"
                      "FOR EACH ROW\nWHEN (n.sal > 1000)\nBEGIN\n  :n.sal := 1000;\nEND;"),
                  0);
    }
};

TEST_F(CodeViewTest, SourceReadsBackAsTyped)
{
    for (auto [type, text] : {std::pair{"PACKAGE", kSpec}, {"PACKAGE BODY", kBody}}) {
        SCOPED_TRACE(type);
        std::string back;
        for (auto &r : query(*s_, "SELECT text FROM user_source WHERE name = 'PAY' AND type = :t ORDER BY line",
                             {txt(type)}))
            back += r[0];
        EXPECT_EQ(back, std::string(text));
    }
    EXPECT_EQ(query(*s_, "SELECT owner, type, COUNT(*) FROM all_source WHERE name = 'PAY' GROUP BY owner, type "
                         "ORDER BY type"),
              (Rows{{"SCOTT", "PACKAGE", "4"}, {"SCOTT", "PACKAGE BODY", "10"}}));
}

// The text reads back exactly as sent: a line feed after the last line
// only when the sent text ended with one.
TEST_F(CodeTest, LastSourceLineEndsWithLineFeedOnlyWhenSent)
{
    struct Case {
        const char *text;
        Rows lines;
    };
    const Case cases[] = {
        {"PROCEDURE p1 IS\nBEGIN\n  NULL;\nEND;", {{"PROCEDURE p1 IS\n"}, {"BEGIN\n"}, {"  NULL;\n"}, {"END;"}}},
        {"PROCEDURE p1 IS\nBEGIN\n  NULL;\nEND;\n", {{"PROCEDURE p1 IS\n"}, {"BEGIN\n"}, {"  NULL;\n"}, {"END;\n"}}},
        {"PROCEDURE p1 IS BEGIN NULL; END;", {{"PROCEDURE p1 IS BEGIN NULL; END;"}}},
        {"PROCEDURE p1 IS BEGIN NULL; END;\r\n", {{"PROCEDURE p1 IS BEGIN NULL; END;\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(run(std::string("CREATE OR REPLACE ") + c.text), 0);
        EXPECT_EQ(query(*s_, "SELECT text FROM user_source WHERE name = 'P1' ORDER BY line"), c.lines);
    }
}

TEST_F(CodeViewTest, ErrorsAndStatus)
{
    EXPECT_EQ(query(*s_, "SELECT type, sequence, line, position, text FROM user_errors ORDER BY type, sequence"),
              (Rows{{"PACKAGE BODY", "1", "8", "5", "PL/SQL: Statement ignored"},
                    {"PACKAGE BODY", "2", "8", "12", "PLS-00201: identifier 'BAD_NAME' must be declared"}}));
    EXPECT_EQ(query(*s_, "SELECT object_type, status FROM user_objects WHERE object_type NOT IN ('TABLE') "
                         "ORDER BY object_type"),
              (Rows{{"PACKAGE", "VALID"}, {"PACKAGE BODY", "INVALID"}, {"TRIGGER", "VALID"}}));
    // Fixed: the errors go, the status turns.
    ASSERT_EQ(run("ALTER PACKAGE pay COMPILE BODY"), 24344);
    std::string fixed = std::string("CREATE OR REPLACE ") + kBody;
    fixed.replace(fixed.find("bad_name"), 8, "0");
    EXPECT_EQ(run(fixed), 0);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_errors"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'PAY' AND object_type = "
                         "'PACKAGE BODY'"),
              (Rows{{"VALID"}}));
}

// The sizes of stored code: its source and its errors in bytes, as the
// source and error views hold them; sizes of compiled forms are not kept.
TEST_F(CodeViewTest, ObjectSizesAreTheSourceAndErrorBytes)
{
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE note IS\nBEGIN\n  NULL; -- 日本語\nEND;"), 0);
    const Rows sizes =
        query(*s_, "SELECT name, type, source_size, NVL(TO_CHAR(parsed_size), '-'), NVL(TO_CHAR(code_size), '-'), "
                   "error_size FROM user_object_size ORDER BY name, type");
    auto bytes = [&](const std::string &view, const std::string &name, const std::string &type) {
        return query(*s_, "SELECT NVL(SUM(LENGTHB(text)), 0) FROM " + view + " WHERE name = :n AND type = :t",
                     {txt(name), txt(type)})[0][0];
    };
    ASSERT_EQ(sizes.size(), 4u);
    for (const auto &r : sizes) {
        SCOPED_TRACE(r[0] + " " + r[1]);
        EXPECT_EQ(r[2], bytes("user_source", r[0], r[1]));
        EXPECT_EQ(r[5], bytes("user_errors", r[0], r[1]));
        EXPECT_EQ(r[3] + r[4], "--");
    }
    EXPECT_EQ(sizes[1][0] + "/" + sizes[1][2], "NOTE/49"); // a character of Japanese is three bytes
    EXPECT_EQ(sizes[3][1] + "/" + sizes[3][5], "PACKAGE BODY/74"); // the body that does not compile
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM dba_object_size WHERE owner = 'SCOTT'"), Rows{{"4"}});
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM all_object_size"), 942);
}

TEST_F(CodeViewTest, ArgumentsProceduresDependenciesTriggers)
{
    EXPECT_EQ(query(*s_, "SELECT object_name, NVL(argument_name, '-'), position, sequence, data_level, data_type, "
                         "in_out FROM user_arguments WHERE package_name = 'PAY' ORDER BY object_name, sequence"),
              (Rows{{"RAISE", "P_EMPNO", "1", "1", "0", "NUMBER", "IN"},
                    {"RAISE", "P_PCT", "2", "2", "0", "NUMBER", "IN/OUT"},
                    {"TOTAL", "-", "0", "1", "0", "NUMBER", "OUT"}}));
    EXPECT_EQ(query(*s_, "SELECT object_name, NVL(procedure_name, '-'), subprogram_id, object_type FROM "
                         "user_procedures ORDER BY subprogram_id"),
              (Rows{{"PAY", "-", "0", "PACKAGE"}, {"PAY", "RAISE", "1", "PACKAGE"}, {"PAY", "TOTAL", "2", "PACKAGE"}}));
    EXPECT_EQ(query(*s_, "SELECT name, type, referenced_name, referenced_type FROM user_dependencies ORDER BY 1, 2, 3"),
              (Rows{{"EMP_BU", "TRIGGER", "EMP", "TABLE"},
                    {"PAY", "PACKAGE BODY", "EMP", "TABLE"},
                    {"PAY", "PACKAGE BODY", "PAY", "PACKAGE"}}));
    EXPECT_EQ(query(*s_, "SELECT trigger_type, triggering_event, table_name, referencing_names, when_clause, status, "
                         "action_type FROM user_triggers"),
              (Rows{{"BEFORE EACH ROW", "UPDATE", "EMP", "REFERENCING NEW AS N OLD AS O", "n.sal > 1000", "ENABLED",
                     "PL/SQL"}}));
    // ALTER ... COMPILE moves LAST_DDL_TIME, not the specification's TIMESTAMP.
    std::string before = query(*s_, "SELECT timestamp FROM user_objects WHERE object_name = 'PAY' AND object_type = "
                                    "'PACKAGE'")[0][0];
    vnsim::clockAdvance(3600);
    EXPECT_EQ(run("ALTER PACKAGE pay COMPILE SPECIFICATION"), 0);
    EXPECT_EQ(query(*s_, "SELECT timestamp, CASE WHEN last_ddl_time > created THEN 'later' END FROM user_objects "
                         "WHERE object_name = 'PAY' AND object_type = 'PACKAGE'"),
              (Rows{{before, "later"}}));
    vnsim::setClock(""); // real time again
    EXPECT_EQ(run("ALTER TRIGGER emp_bu DISABLE"), 0);
    EXPECT_EQ(query(*s_, "SELECT status FROM all_triggers WHERE trigger_name = 'EMP_BU'"), (Rows{{"DISABLED"}}));
    EXPECT_EQ(query(*s_, "SELECT trigger_body FROM user_triggers"), (Rows{{"BEGIN\n  :n.sal := 1000;\nEND;"}}));
}

TEST_F(CodeViewTest, OtherUsersSeeNeitherSourceNorErrorsWithoutAPrivilege)
{
    inst_->exec("SYS", "CREATE USER other IDENTIFIED BY other");
    inst_->exec("SYS", "GRANT CREATE SESSION TO other");
    auto o = vnsim::Session::logon(inst_, "other", "other");
    EXPECT_EQ(query(*o, "SELECT COUNT(*) FROM all_source WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*o, "SELECT COUNT(*) FROM all_errors WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*o, "SELECT COUNT(*) FROM dba_source"), 942);
}

class CodeViewOldTest : public CodeTest {
protected:
    std::string profile() const override { return "8.1.7"; }
};

TEST_F(CodeViewOldTest, ReleaseGates)
{
    ASSERT_EQ(run("CREATE PROCEDURE p IS\nBEGIN\n  NULL;\nEND;"), 0);
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM user_procedures"), 942);  // from 9.0
    EXPECT_EQ(errorOf(*s_, "SELECT attribute FROM user_errors"), 904); // from 10.1
    EXPECT_EQ(errorOf(*s_, "SELECT char_used FROM user_arguments"), 904);
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM dba_arguments"), 942);
    EXPECT_EQ(query(*s_, "SELECT NVL(argument_name, '-'), position, sequence, NVL(data_type, '-') FROM user_arguments"),
              (Rows{{"-", "1", "0", "-"}})); // no arguments: one row, SEQUENCE 0
}

} // namespace

namespace {

TEST_F(CodeTest, ViewsRecordDependenciesAndTurnInvalid)
{
    exec(*s_, "CREATE TABLE dept (deptno NUMBER(2), dname VARCHAR2(14))");
    exec(*s_, "CREATE VIEW dept_v AS SELECT deptno, dname FROM dept");
    ASSERT_EQ(run("CREATE FUNCTION dept_count RETURN NUMBER IS\n  n NUMBER;\nBEGIN\n"
                  "  SELECT COUNT(*) INTO n FROM dept_v;\n  RETURN n;\nEND;"),
              0);
    EXPECT_EQ(query(*s_, "SELECT name, type, referenced_name, referenced_type FROM user_dependencies ORDER BY 1"),
              (Rows{{"DEPT_COUNT", "FUNCTION", "DEPT_V", "VIEW"}, {"DEPT_V", "VIEW", "DEPT", "TABLE"}}));
    // The table changes: the view and, through it, the function go INVALID.
    exec(*s_, "ALTER TABLE dept ADD (loc VARCHAR2(13))");
    EXPECT_EQ(query(*s_, "SELECT object_name, status FROM user_objects WHERE object_type IN ('VIEW', 'FUNCTION') "
                         "ORDER BY 1"),
              (Rows{{"DEPT_COUNT", "INVALID"}, {"DEPT_V", "INVALID"}}));
    EXPECT_EQ(run("ALTER VIEW dept_v COMPILE"), 0);
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'DEPT_V'"), (Rows{{"VALID"}}));
    // Dropped: compiling it fails with a warning and it stays INVALID.
    exec(*s_, "DROP TABLE dept");
    EXPECT_EQ(run("ALTER VIEW dept_v COMPILE"), 24344);
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'DEPT_V'"), (Rows{{"INVALID"}}));
    EXPECT_EQ(run("ALTER VIEW no_view COMPILE"), 942);
    exec(*s_, "DROP VIEW dept_v");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_dependencies WHERE name = 'DEPT_V'"), (Rows{{"0"}}));
}

} // namespace

TEST_F(CodeTest, CollectionTypesAsDeclared)
{
    ASSERT_EQ(run("CREATE TYPE point_t AS OBJECT (x NUMBER, y NUMBER)"), 0);
    ASSERT_EQ(run("CREATE TYPE num_arr AS VARRAY(3) OF NUMBER(5,2)"), 0);
    ASSERT_EQ(run("CREATE OR REPLACE TYPE name_list IS TABLE OF VARCHAR2(20 CHAR)"), 0);
    ASSERT_EQ(run("CREATE TYPE points AS VARYING ARRAY(10) OF point_t"), 0);
    ASSERT_EQ(run("CREATE TYPE int_arr AS VARRAY(2) OF INTEGER"), 0);
    EXPECT_EQ(query(*s_, "SELECT type_name, coll_type, upper_bound, elem_type_owner, elem_type_name, length, "
                         "precision, scale, char_used FROM all_coll_types WHERE owner = 'SCOTT' ORDER BY 1"),
              (Rows{{"INT_ARR", "VARYING ARRAY", "2", "<null>", "NUMBER", "<null>", "<null>", "0", "<null>"},
                    {"NAME_LIST", "TABLE", "<null>", "<null>", "VARCHAR2", "20", "<null>", "<null>", "C"},
                    {"NUM_ARR", "VARYING ARRAY", "3", "<null>", "NUMBER", "<null>", "5", "2", "<null>"},
                    {"POINTS", "VARYING ARRAY", "10", "SCOTT", "POINT_T", "<null>", "<null>", "<null>", "<null>"}}));
    // Replaced as an object type, dropped: the rows follow.
    ASSERT_EQ(run("CREATE OR REPLACE TYPE name_list AS OBJECT (n VARCHAR2(20))"), 0);
    ASSERT_EQ(run("DROP TYPE int_arr"), 0);
    EXPECT_EQ(query(*s_, "SELECT type_name FROM user_coll_types ORDER BY 1"), (Rows{{"NUM_ARR"}, {"POINTS"}}));
    // Others see a type only when they may use it.
    auto other = userWith("other");
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM all_coll_types WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    exec(*s_, "GRANT EXECUTE ON num_arr TO other");
    EXPECT_EQ(query(*other, "SELECT type_name FROM all_coll_types WHERE owner = 'SCOTT'"), (Rows{{"NUM_ARR"}}));
}
