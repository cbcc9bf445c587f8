// Stored functions called from SQL: standalone, packaged and qualified names
// in the select list, WHERE, ORDER BY and DML; privileges, invalid units,
// DML inside a query and errors raised inside.
#include "code_fixture.h"

using namespace vnsimtest;

namespace
{

class SqlFunctionTest : public CodeTest
{
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(9,2))");
        exec(*s_, "INSERT INTO emp VALUES (7369, 'SMITH', 800)");
        exec(*s_, "INSERT INTO emp VALUES (7499, 'ALLEN', 1600.25)");
        exec(*s_, "INSERT INTO emp VALUES (7521, 'WARD', 1250)");
        exec(*s_, "CREATE TABLE log_t (msg VARCHAR2(100))");
        s_->commit();
        ASSERT_EQ(run("CREATE FUNCTION twice(x NUMBER) RETURN NUMBER IS\n"
                      "BEGIN\n"
                      "  RETURN x * 2;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION label(n VARCHAR2, p VARCHAR2 DEFAULT '*') RETURN VARCHAR2 "
                      "DETERMINISTIC IS\n"
                      "BEGIN\n"
                      "  RETURN p || LOWER(n) || p;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION emp_total RETURN NUMBER IS\n"
                      "  n NUMBER;\n"
                      "BEGIN\n"
                      "  SELECT SUM(sal) INTO n FROM emp;\n"
                      "  RETURN n;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION boom(x NUMBER) RETURN NUMBER IS\n"
                      "BEGIN\n"
                      "  IF x > 1000 THEN\n"
                      "    RAISE_APPLICATION_ERROR(-20001, 'too much: ' || x);\n"
                      "  END IF;\n"
                      "  RETURN x;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION writes(x NUMBER) RETURN NUMBER IS\n"
                      "BEGIN\n"
                      "  INSERT INTO log_t VALUES ('called ' || x);\n"
                      "  RETURN x;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION commits(x NUMBER) RETURN NUMBER IS\n"
                      "BEGIN\n"
                      "  COMMIT;\n"
                      "  RETURN x;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION name_of(p NUMBER) RETURN VARCHAR2 IS\n"
                      "  n VARCHAR2(10);\n"
                      "BEGIN\n"
                      "  SELECT ename INTO n FROM emp WHERE empno = p;\n"
                      "  RETURN n;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE PACKAGE pay AS\n"
                      "  FUNCTION bonus(s NUMBER) RETURN NUMBER;\n"
                      "  PROCEDURE nothing;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE PACKAGE BODY pay AS\n"
                      "  FUNCTION bonus(s NUMBER) RETURN NUMBER IS\n"
                      "  BEGIN\n"
                      "    RETURN s / 10;\n"
                      "  END;\n"
                      "  PROCEDURE nothing IS\n"
                      "  BEGIN\n"
                      "    NULL;\n"
                      "  END;\n"
                      "END;"),
                  0);
    }
};

struct SqlCase {
    const char *name;
    const char *sql;
    int error;
    Rows rows;
};

// A failing case names itself by its name.
void PrintTo(const SqlCase &c, std::ostream *os)
{
    *os << c.name;
}

class SqlFunctionCases : public SqlFunctionTest, public ::testing::WithParamInterface<SqlCase>
{
};

TEST_P(SqlFunctionCases, QueryAnswers)
{
    const SqlCase &c = GetParam();
    std::string message;
    if (c.error) {
        EXPECT_EQ(errorOf(*s_, c.sql, &message), c.error) << c.sql << ": " << message;
        return;
    }
    EXPECT_EQ(query(*s_, c.sql), c.rows) << c.sql;
}

const SqlCase kSqlFunctionsCases[] = {
    {"SelectList",
     "SELECT ename, twice(sal) FROM emp ORDER BY empno",
     0,
     {{"SMITH", "1600"}, {"ALLEN", "3200.5"}, {"WARD", "2500"}}},
    {"ExactDecimals", "SELECT twice(0.1) + twice(0.2) FROM dual", 0, {{".6"}}},
    {"Where", "SELECT empno FROM emp WHERE twice(sal) > 2500 ORDER BY 1", 0, {{"7499"}}},
    {"OrderBy",
     "SELECT ename FROM emp ORDER BY twice(sal) DESC",
     0,
     {{"ALLEN"}, {"WARD"}, {"SMITH"}}},
    {"Nested", "SELECT twice(twice(3)) FROM dual", 0, {{"12"}}},
    {"DefaultParameter", "SELECT label('AB'), label('AB', '#') FROM dual", 0, {{"*ab*", "#ab#"}}},
    {"NoArgumentsNoParentheses", "SELECT emp_total FROM dual", 0, {{"3650.25"}}},
    {"NoArgumentsEmptyParentheses", "SELECT emp_total() FROM dual", 0, {{"3650.25"}}},
    {"SchemaQualified", "SELECT scott.twice(4) FROM dual", 0, {{"8"}}},
    {"Packaged", "SELECT pay.bonus(sal) FROM emp WHERE empno = 7369", 0, {{"80"}}},
    {"SchemaPackaged", "SELECT SCOTT.PAY.BONUS(1000) FROM dual", 0, {{"100"}}},
    {"InGroupBy",
     "SELECT MOD(twice(empno), 2), COUNT(*) FROM emp GROUP BY MOD(twice(empno), 2)",
     0,
     {{"0", "3"}}},
    {"NoDataFoundIsNull",
     "SELECT NVL(name_of(1), 'none'), name_of(7521) FROM dual",
     0,
     {{"none", "WARD"}}},
    {"UnknownFunction", "SELECT nothere(1) FROM dual", 904, {}},
    {"UnknownPackageMember", "SELECT pay.nothere(1) FROM dual", 904, {}},
    {"ProcedureIsNoFunction", "SELECT pay.nothing FROM dual", 904, {}},
    {"UnknownSchema", "SELECT nobody.twice(1) FROM dual", 904, {}},
    {"WrongArgumentCount", "SELECT twice(1, 2) FROM dual", 6553, {}},
    {"RaisedInside", "SELECT boom(sal) FROM emp ORDER BY empno", 20001, {}},
    {"DmlInsideQuery", "SELECT writes(1) FROM dual", 14551, {}},
    {"CommitInsideQuery", "SELECT commits(1) FROM dual", 14552, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SqlFunctionCases, ::testing::ValuesIn(kSqlFunctionsCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SqlFunctionTest, DescribesTheReturnType)
{
    auto st = s_->prepare("SELECT twice(1) a, label('x') b, emp_total c FROM dual");
    auto cols = st->describe();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].type, vnsim::type::Number);
    EXPECT_EQ(cols[1].type, vnsim::type::Varchar2);
    EXPECT_EQ(cols[1].size, 4000u);
    EXPECT_EQ(cols[2].name, "C");
}

TEST_F(SqlFunctionTest, ErrorKeepsItsStack)
{
    try {
        query(*s_, "SELECT boom(sal) FROM emp ORDER BY empno");
        FAIL() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.message, "ORA-20001: too much: 1600.25");
        ASSERT_FALSE(e.extraRecords.empty());
        EXPECT_EQ(e.extraRecords[0], "ORA-06512: at \"SCOTT.BOOM\", line 4");
    }
    std::string message;
    EXPECT_EQ(errorOf(*s_, "SELECT writes(1) FROM dual", &message), 14551);
    EXPECT_EQ(message, "ORA-14551: cannot perform a DML operation inside a query");
}

TEST_F(SqlFunctionTest, InDml)
{
    EXPECT_EQ(exec(*s_, "UPDATE emp SET sal = twice(sal) WHERE twice(empno) > 14900"), 2u);
    exec(*s_, "INSERT INTO emp VALUES (twice(4000), label('KING'), pay.bonus(5000))");
    EXPECT_EQ(query(*s_, "SELECT empno, ename, sal FROM emp ORDER BY empno"),
              (Rows{{"7369", "SMITH", "800"},
                    {"7499", "ALLEN", "3200.5"},
                    {"7521", "WARD", "2500"},
                    {"8000", "*king*", "500"}}));
    EXPECT_EQ(exec(*s_, "DELETE FROM emp WHERE twice(sal) = 1600"), 1u);
    // A function that writes may run from DML (it is not inside a query).
    EXPECT_EQ(exec(*s_, "UPDATE emp SET sal = writes(sal) WHERE empno = 8000"), 1u);
    EXPECT_EQ(query(*s_, "SELECT msg FROM log_t"), (Rows{{"called 500"}}));
    // A failing function undoes the statement only.
    EXPECT_EQ(errorOf(*s_, "UPDATE emp SET sal = boom(sal * 10)"), 20001);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE sal > 10000"), (Rows{{"0"}}));
}

TEST_F(SqlFunctionTest, CalledFromPlsqlSql)
{
    exec(*s_, "CREATE TABLE out_t (v NUMBER)");
    exec(*s_, "BEGIN INSERT INTO out_t SELECT twice(empno) FROM emp WHERE empno = 7369; END;");
    EXPECT_EQ(query(*s_, "SELECT v FROM out_t"), (Rows{{"14738"}}));
    ASSERT_EQ(run("CREATE VIEW doubled AS SELECT empno, twice(sal) AS sal2 FROM emp"), 0);
    EXPECT_EQ(query(*s_, "SELECT sal2 FROM doubled WHERE empno = 7521"), (Rows{{"2500"}}));
}

TEST_F(SqlFunctionTest, InsideLargerPlsqlExpressions)
{
    vnsim::Value r;
    auto st = s_->prepare("BEGIN :r := twice(3) + pay.bonus(100) * 2; END;");
    st->execute({&r});
    EXPECT_EQ(r.text, "26");
    st = s_->prepare("BEGIN IF twice(2) = 4 AND label('Q') = '*q*' THEN :r := 'yes'; END IF; END;");
    st->execute({&r});
    EXPECT_EQ(r.text, "yes");
}

TEST_F(SqlFunctionTest, OtherSchemaNeedsExecute)
{
    inst_->exec("SYS", "CREATE USER other IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CREATE SESSION TO other");
    auto o = vnsim::Session::logon(inst_, "other", "pw");
    std::string message;
    EXPECT_EQ(errorOf(*o, "SELECT scott.twice(2) FROM dual", &message), 904);
    EXPECT_EQ(message, "ORA-00904: \"SCOTT\".\"TWICE\": invalid identifier");
    EXPECT_EQ(errorOf(*o, "SELECT scott.pay.bonus(10) FROM dual"), 904);
    inst_->exec("SYS", "GRANT EXECUTE ANY PROCEDURE TO other");
    EXPECT_EQ(query(*o, "SELECT scott.twice(2), scott.pay.bonus(10) FROM dual"),
              (Rows{{"4", "1"}}));
    EXPECT_EQ(errorOf(*o, "SELECT twice(2) FROM dual"), 904);
    // The function runs with its owner's rights: SCOTT's EMP, which OTHER
    // cannot read itself.
    EXPECT_EQ(query(*o, "SELECT scott.emp_total FROM dual"), (Rows{{"3650.25"}}));
    EXPECT_EQ(errorOf(*o, "SELECT COUNT(*) FROM scott.emp"), 942);
    EXPECT_EQ(query(*o, "SELECT USER FROM dual"), (Rows{{"OTHER"}}));
    // So do calls from PL/SQL blocks.
    vnsim::Value r;
    o->prepare("BEGIN :r := scott.emp_total + 1; END;")->execute({&r});
    EXPECT_EQ(r.text, "3651.25");
    o->prepare("DECLARE n NUMBER; BEGIN n := scott.emp_total(); :r := n; END;")->execute({&r});
    EXPECT_EQ(r.text, "3650.25");
}

TEST_F(SqlFunctionTest, InvalidUnitRecompilesOrFails)
{
    ASSERT_EQ(run("CREATE FUNCTION via_tab(x NUMBER) RETURN NUMBER IS\n"
                  "  n NUMBER;\n"
                  "BEGIN\n"
                  "  SELECT COUNT(*) INTO n FROM tmp_t WHERE v = x;\n"
                  "  RETURN n;\n"
                  "END;"),
              24344);
    std::string message;
    EXPECT_EQ(errorOf(*s_, "SELECT via_tab(1) FROM dual", &message), 6575);
    EXPECT_EQ(message, "ORA-06575: Package or function VIA_TAB is in an invalid state");
    // Once what it needs exists, the next call compiles it again.
    exec(*s_, "CREATE TABLE tmp_t (v NUMBER)");
    exec(*s_, "INSERT INTO tmp_t VALUES (1)");
    s_->commit();
    EXPECT_EQ(query(*s_, "SELECT via_tab(1) FROM dual"), (Rows{{"1"}}));
    EXPECT_EQ(status("VIA_TAB", "FUNCTION"), "VALID");
    // A change that breaks a valid function invalidates it; a call recompiles.
    exec(*s_, "DROP TABLE tmp_t PURGE");
    exec(*s_, "CREATE TABLE tmp_t (v NUMBER)");
    EXPECT_EQ(query(*s_, "SELECT via_tab(1) FROM dual"), (Rows{{"0"}}));
}

TEST_F(SqlFunctionTest, DeterministicFunctionIndexes)
{
    EXPECT_EQ(errorOf(*s_, "CREATE INDEX e_twice ON emp (twice(sal))"), 30553);
    exec(*s_, "CREATE UNIQUE INDEX e_label ON emp (label(ename))");
    EXPECT_EQ(query(*s_, "SELECT column_expression FROM user_ind_expressions"),
              (Rows{{"\"SCOTT\".\"LABEL\"(\"ENAME\")"}}));
    EXPECT_EQ(errorOf(*s_, "INSERT INTO emp (empno, ename) VALUES (1, 'smith')"), 1);
}

// A function whose heading names its owner is as deterministic as one
// that does not, and an index's expression that names the function with its
// owner is stored naming both once.
TEST_F(SqlFunctionTest, DeterministicFunctionIndexesByTheirOwnersNames)
{
    exec(*s_, "CREATE FUNCTION scott.dbl (x NUMBER) RETURN NUMBER DETERMINISTIC AS BEGIN RETURN 2 * "
              "x; END;");
    exec(*s_, "CREATE FUNCTION \"SCOTT\".\"TRI\" (x NUMBER) RETURN NUMBER DETERMINISTIC IS BEGIN "
              "RETURN 3 * x; END;");
    const struct {
        const char *name, *index, *stored;
    } cases[] = {
        {"E_DBL1", "CREATE INDEX e_dbl1 ON emp (dbl(sal))", "\"SCOTT\".\"DBL\"(\"SAL\")"},
        {"E_DBL2", "CREATE INDEX e_dbl2 ON emp (scott.dbl(empno))", "\"SCOTT\".\"DBL\"(\"EMPNO\")"},
        {"E_TRI", "CREATE INDEX e_tri ON emp (\"SCOTT\".tri(empno) + 1)",
         "\"SCOTT\".\"TRI\"(\"EMPNO\")+1"},
    };
    for (const auto &c : cases) {
        exec(*s_, c.index);
        EXPECT_EQ(query(*s_, std::string("SELECT column_expression FROM user_ind_expressions WHERE "
                                         "index_name = '") +
                                 c.name + "'"),
                  (Rows{{c.stored}}))
            << c.index;
    }
}

// SQL takes a call's arguments by position only before 11g (ORA-00907 at
// the "=>"); 11g's named notation for stored functions is answered as not
// modelled, and a PL/SQL expression still names its arguments.
class NamedArgumentReleaseTest : public ReleaseTest {};

TEST_P(NamedArgumentReleaseTest, NamedNotationInSql)
{
    auto s = scott();
    exec(*s, "CREATE FUNCTION twice(p NUMBER) RETURN NUMBER IS BEGIN RETURN p * 2; END;");
    exec(*s, "CREATE TABLE r (x NUMBER)");
    const bool eleven = std::string(GetParam()) >= "11";
    const struct {
        const char *sql;
        int before11, from11;
    } cases[] = {
        {"SELECT twice(p => 1) FROM dual", 907, 3001},
        {"SELECT twice(1) + twice(p => 1) FROM dual", 907, 3001},
        {"UPDATE r SET x = twice(p => 2)", 907, 3001},
        {"SELECT DBMS_RANDOM.VALUE(low => 1, high => 2) FROM dual", 907, 3001},
        // Built-in functions take positions in every release.
        {"SELECT NVL(a => 1, 2) FROM dual", 907, 907},
        {"SELECT twice(1) FROM dual", 0, 0},
    };
    for (const auto &c : cases) {
        std::string message;
        EXPECT_EQ(errorOf(*s, c.sql, &message), eleven ? c.from11 : c.before11) << c.sql << ": " << message;
        if (!eleven && c.before11 == 907)
            EXPECT_EQ(message, "ORA-00907: missing right parenthesis");
    }
    exec(*s, "DECLARE v NUMBER; BEGIN v := twice(p => 4); INSERT INTO r VALUES (v); END;");
    EXPECT_EQ(query(*s, "SELECT x FROM r"), (Rows{{"8"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, NamedArgumentReleaseTest, ::testing::Values("10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
