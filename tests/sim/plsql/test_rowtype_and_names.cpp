// ALL_ARGUMENTS lists a table%ROWTYPE parameter's fields one DATA_LEVEL
// down, as it does a record type's; and an expression that names what
// nothing declares (a package not there) answers PLS-00201.
#include "code_fixture.h"

using namespace vnsimtest;

namespace {

TEST_F(CodeTest, RowtypeParametersListTheirFields)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10), hired DATE, sal NUMBER)");
    exec(*s_, "CREATE SYNONYM staff FOR emp");
    ASSERT_EQ(run("CREATE PACKAGE hr_api AS\n"
                  "  PROCEDURE hire(p_emp IN emp%ROWTYPE, p_note VARCHAR2);\n"
                  "  FUNCTION best RETURN scott.emp%ROWTYPE;\n"
                  "END;"),
              0) << ::testing::PrintToString(errors("HR_API", "PACKAGE"));
    ASSERT_EQ(run("CREATE PROCEDURE fire(p_who IN OUT staff%ROWTYPE) IS BEGIN NULL; END;"), 0);
    const std::string cols = "SELECT position, sequence, data_level, NVL(argument_name, '-'), NVL(data_type, '-'), "
                             "in_out, NVL(TO_CHAR(data_length), '-'), NVL(TO_CHAR(data_precision), '-') FROM "
                             "user_arguments WHERE object_name = ";
    EXPECT_EQ(query(*s_, cols + "'HIRE' ORDER BY sequence"),
              (Rows{{"1", "1", "0", "P_EMP", "PL/SQL RECORD", "IN", "-", "-"},
                    {"1", "2", "1", "EMPNO", "NUMBER", "IN", "22", "4"},
                    {"2", "3", "1", "ENAME", "VARCHAR2", "IN", "10", "-"},
                    {"3", "4", "1", "HIRED", "DATE", "IN", "7", "-"},
                    {"4", "5", "1", "SAL", "NUMBER", "IN", "22", "-"},
                    {"2", "6", "0", "P_NOTE", "VARCHAR2", "IN", "-", "-"}}));
    EXPECT_EQ(query(*s_, cols + "'BEST' ORDER BY sequence"),
              (Rows{{"0", "1", "0", "-", "PL/SQL RECORD", "OUT", "-", "-"},
                    {"1", "2", "1", "EMPNO", "NUMBER", "OUT", "22", "4"},
                    {"2", "3", "1", "ENAME", "VARCHAR2", "OUT", "10", "-"},
                    {"3", "4", "1", "HIRED", "DATE", "OUT", "7", "-"},
                    {"4", "5", "1", "SAL", "NUMBER", "OUT", "22", "-"}}));
    // Through a synonym, as the name resolves.
    EXPECT_EQ(query(*s_, "SELECT data_level, argument_name, in_out FROM user_arguments WHERE object_name = 'FIRE' "
                         "ORDER BY sequence"),
              (Rows{{"0", "P_WHO", "IN/OUT"},
                    {"1", "EMPNO", "IN/OUT"},
                    {"1", "ENAME", "IN/OUT"},
                    {"1", "HIRED", "IN/OUT"},
                    {"1", "SAL", "IN/OUT"}}));
}

// A call of a package that is not there, or not visible, is PLS-00201 at
// the name, as the PL/SQL compiler reports it (the package's name with the
// schema's, not the member's); a missing column of a SQL statement is
// ORA-00904 under the block's compile error.
TEST_F(CodeTest, UndeclaredNamesInExpressionsArePls00201)
{
    exec(*s_, "CREATE TABLE t (a NUMBER)");
    struct Case {
        const char *block;
        const char *message;
    };
    const Case cases[] = {
        {"DECLARE ret NUMBER; BEGIN\n  ret := statspack.snap(5);\nEND;",
         "ORA-06550: line 2, column 10:\nPLS-00201: identifier 'STATSPACK.SNAP' must be declared"},
        {"DECLARE ret NUMBER; BEGIN\n  ret := perfstat.statspack.snap;\nEND;",
         "ORA-06550: line 2, column 10:\nPLS-00201: identifier 'PERFSTAT.STATSPACK' must be declared"},
        {"BEGIN\n  IF nosuch > 1 THEN NULL; END IF;\nEND;",
         "ORA-06550: line 2, column 6:\nPLS-00201: identifier 'NOSUCH' must be declared"},
        {"DECLARE n NUMBER; BEGIN\n  SELECT b INTO n FROM t;\nEND;",
         "ORA-06550: line 2, column 10:\nPL/SQL: ORA-00904: \"B\": invalid identifier\nORA-06550: line 2, column 3:\n"
         "PL/SQL: SQL Statement ignored"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        std::string msg;
        errorOf(*s_, c.block, &msg);
        EXPECT_EQ(msg.substr(0, std::string(c.message).size()), c.message);
    }
}

// INSERT ... VALUES r takes a record's fields in their order, in a block
// and in stored code, which compiles clean.
TEST_F(CodeTest, InsertValuesOfARecord)
{
    exec(*s_, "CREATE TABLE pt (a NUMBER, b VARCHAR2(10), c DATE)");
    EXPECT_EQ(run("CREATE OR REPLACE PROCEDURE add_row(x NUMBER) AS r pt%ROWTYPE; BEGIN r.a := x; r.b := 'b' || x; "
                  "r.c := DATE '2026-01-02'; INSERT INTO pt VALUES r; END;"),
              0);
    exec(*s_, "BEGIN add_row(1); add_row(2); END;");
    exec(*s_, "DECLARE TYPE rt IS RECORD (a NUMBER, b VARCHAR2(10), c DATE); r rt; BEGIN r.a := 3; "
              "INSERT INTO pt VALUES r; END;");
    EXPECT_EQ(query(*s_, "SELECT a, NVL(b, '-'), NVL(TO_CHAR(c, 'YYYY-MM-DD'), '-') FROM pt ORDER BY a"),
              (Rows{{"1", "b1", "2026-01-02"}, {"2", "b2", "2026-01-02"}, {"3", "-", "-"}}));
}

// UPDATE ... SET ROW = r sets each column from the record's field of its
// place: a whole record, a collection's element under FORALL, a view's row,
// in a block and in stored code; another session sees the rows changed.
TEST_F(CodeTest, UpdateSetRowFromARecord)
{
    exec(*s_, "CREATE TABLE dept (deptno NUMBER(2), dname VARCHAR2(14), loc VARCHAR2(13))");
    for (const char *row : {"10, 'ACCOUNTING', 'NEW YORK'", "20, 'RESEARCH', 'DALLAS'", "30, 'SALES', 'CHICAGO'"})
        exec(*s_, std::string("INSERT INTO dept VALUES (") + row + ")");
    exec(*s_, "CREATE VIEW dept_v AS SELECT deptno, dname, loc FROM dept");
    EXPECT_EQ(run("CREATE OR REPLACE PROCEDURE relocate(p_no NUMBER) IS\n  r dept%ROWTYPE;\nBEGIN\n"
                  "  SELECT * INTO r FROM dept WHERE deptno = p_no;\n  r.loc := LOWER(r.loc);\n"
                  "  UPDATE dept d SET ROW = r WHERE d.deptno = p_no;\nEND;"),
              0) << ::testing::PrintToString(errors("RELOCATE", "PROCEDURE"));
    exec(*s_, "BEGIN relocate(10); END;");
    exec(*s_, "DECLARE TYPE t_t IS TABLE OF dept%ROWTYPE INDEX BY PLS_INTEGER; l t_t; BEGIN "
              "SELECT * BULK COLLECT INTO l FROM dept WHERE deptno > 10 ORDER BY deptno; "
              "FOR i IN 1 .. l.COUNT LOOP l(i).dname := l(i).dname || i; END LOOP; "
              "FORALL i IN 1 .. l.COUNT UPDATE dept SET ROW = l(i) WHERE deptno = l(i).deptno; END;");
    exec(*s_, "DECLARE r dept_v%ROWTYPE; BEGIN SELECT * INTO r FROM dept_v WHERE deptno = 30; r.loc := NULL; "
              "UPDATE dept_v SET ROW = r WHERE deptno = 30; END;");
    exec(*s_, "COMMIT");
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT deptno, dname, NVL(loc, '-') FROM dept ORDER BY deptno"),
              (Rows{{"10", "ACCOUNTING", "new york"}, {"20", "RESEARCH1", "DALLAS"}, {"30", "SALES2", "-"}}));
    // A record of another shape fits no row: the block does not compile.
    const std::pair<const char *, const char *> misfits[] = {
        {"DECLARE TYPE r_t IS RECORD (a NUMBER, b VARCHAR2(10)); r r_t; BEGIN "
         "UPDATE dept SET ROW = r WHERE deptno = 10; END;",
         "PL/SQL: ORA-00947: not enough values"},
        {"DECLARE TYPE r_t IS RECORD (a NUMBER, b VARCHAR2(14), c VARCHAR2(13), d DATE); r r_t; BEGIN "
         "UPDATE dept SET ROW = r WHERE deptno = 10; END;",
         "PL/SQL: ORA-00913: too many values"},
    };
    for (const auto &[block, error] : misfits) {
        std::string message;
        EXPECT_EQ(errorOf(*s_, block, &message), 6550) << block;
        EXPECT_NE(message.find(error), std::string::npos) << message;
    }
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM dept WHERE dname IS NULL"), (Rows{{"0"}}));
}

// FORALL ... INSERT ... VALUES l(i): each element of a collection of
// records is a row, in a block and in stored code.
TEST_F(CodeTest, InsertValuesOfACollectionsElement)
{
    exec(*s_, "CREATE TABLE src (a NUMBER, b VARCHAR2(10))");
    exec(*s_, "CREATE TABLE dst (a NUMBER, b VARCHAR2(10))");
    for (const char *row : {"1, 'one'", "2, 'two'", "3, NULL"})
        exec(*s_, std::string("INSERT INTO src VALUES (") + row + ")");
    exec(*s_, "DECLARE TYPE t IS TABLE OF src%ROWTYPE INDEX BY PLS_INTEGER; l t; BEGIN "
              "SELECT * BULK COLLECT INTO l FROM src ORDER BY a; FORALL i IN 1 .. l.COUNT INSERT INTO dst VALUES l(i); END;");
    EXPECT_EQ(run("CREATE OR REPLACE PROCEDURE copy_some(p_min NUMBER) IS\n"
                  "  TYPE t IS TABLE OF src%ROWTYPE INDEX BY PLS_INTEGER;\n  l t;\nBEGIN\n"
                  "  SELECT * BULK COLLECT INTO l FROM src WHERE a >= p_min ORDER BY a;\n"
                  "  FOR i IN 1 .. l.COUNT LOOP l(i).a := l(i).a * 10; END LOOP;\n"
                  "  FORALL i IN l.FIRST .. l.LAST INSERT INTO dst VALUES l(i);\nEND;"),
              0) << ::testing::PrintToString(errors("COPY_SOME", "PROCEDURE"));
    exec(*s_, "BEGIN copy_some(2); END;");
    EXPECT_EQ(query(*s_, "SELECT a, NVL(b, '-') FROM dst ORDER BY a"),
              (Rows{{"1", "one"}, {"2", "two"}, {"3", "-"}, {"20", "two"}, {"30", "-"}}));
}

} // namespace
