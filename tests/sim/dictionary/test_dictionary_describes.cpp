// What tools read to describe objects: a view's columns with their
// nullability, the dictionary's own views and the supplied packages as
// objects of SYS with their public synonyms.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct ViewNullCase {
    const char *view;
    const char *column;
    const char *nullable;
};

// A view column is NOT NULL when it selects a NOT NULL column directly, from
// a table or through another view, and not from the optional side of an
// outer join; an expression, an aggregate or a literal may be NULL.
TEST_F(SimTest, ViewColumnsKeepTheNotNullOfWhatTheySelectDirectly)
{
    auto s = scott();
    exec(*s, "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, dname VARCHAR2(14) NOT NULL, "
             "loc VARCHAR2(13))");
    exec(*s, "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10) NOT NULL, sal NUMBER(7,2), "
             "deptno NUMBER(2) NOT NULL REFERENCES dept)");
    exec(*s, "CREATE VIEW plain AS SELECT empno, ename, sal, sal * 12 AS annual, upper(ename) AS up, "
             "1 AS one FROM emp");
    exec(*s, "CREATE VIEW listed (id, who) AS SELECT empno, ename || '' FROM emp");
    exec(*s, "CREATE VIEW ansi AS SELECT e.ename, d.dname, d.deptno FROM emp e LEFT JOIN dept d "
             "ON d.deptno = e.deptno");
    exec(*s, "CREATE VIEW oldstyle AS SELECT d.dname, e.ename FROM dept d, emp e WHERE e.deptno(+) = d.deptno");
    exec(*s, "CREATE VIEW rightj AS SELECT e.empno, d.dname FROM emp e RIGHT JOIN dept d ON d.deptno = e.deptno");
    exec(*s, "CREATE VIEW inner_j AS SELECT e.empno, d.dname FROM emp e JOIN dept d ON d.deptno = e.deptno");
    exec(*s, "CREATE VIEW onview AS SELECT id, who, annual FROM listed, plain WHERE id = empno");
    exec(*s, "CREATE VIEW outerview AS SELECT d.deptno, a.ename FROM dept d LEFT JOIN ansi a ON a.deptno = d.deptno");
    exec(*s, "CREATE VIEW grouped AS SELECT deptno, COUNT(*) AS n, MAX(ename) AS top FROM emp GROUP BY deptno");
    exec(*s, "CREATE VIEW nested AS SELECT x.empno, x.dname FROM (SELECT e.empno, d.dname FROM emp e "
             "LEFT JOIN dept d ON d.deptno = e.deptno) x");
    exec(*s, "CREATE VIEW selfj AS SELECT w.empno, m.empno AS boss FROM emp w LEFT JOIN emp m "
             "ON m.empno = w.sal");
    const ViewNullCase cases[] = {
        {"PLAIN", "EMPNO", "N"},    {"PLAIN", "ENAME", "N"},    {"PLAIN", "SAL", "Y"},
        {"PLAIN", "ANNUAL", "Y"},   {"PLAIN", "UP", "Y"},       {"PLAIN", "ONE", "Y"},
        {"LISTED", "ID", "N"},      {"LISTED", "WHO", "Y"},     {"ANSI", "ENAME", "N"},
        {"ANSI", "DNAME", "Y"},     {"ANSI", "DEPTNO", "Y"},    {"OLDSTYLE", "DNAME", "N"},
        {"OLDSTYLE", "ENAME", "Y"}, {"RIGHTJ", "EMPNO", "Y"},   {"RIGHTJ", "DNAME", "N"},
        {"INNER_J", "EMPNO", "N"},  {"INNER_J", "DNAME", "N"},  {"ONVIEW", "ID", "N"},
        {"ONVIEW", "WHO", "Y"},     {"ONVIEW", "ANNUAL", "Y"},  {"OUTERVIEW", "DEPTNO", "N"},
        {"OUTERVIEW", "ENAME", "Y"}, {"GROUPED", "DEPTNO", "N"}, {"GROUPED", "TOP", "Y"},
        {"NESTED", "DNAME", "Y"},   {"SELFJ", "EMPNO", "N"},    {"SELFJ", "BOSS", "Y"},
    };
    for (const ViewNullCase &c : cases) {
        for (const char *family : {"user_tab_columns", "all_tab_columns"})
            EXPECT_EQ(query(*s, std::string("SELECT nullable FROM ") + family + " WHERE table_name = '" + c.view +
                                    "' AND column_name = '" + c.column + "'"),
                      (Rows{{c.nullable}}))
                << family << " " << c.view << "." << c.column;
    }
    // Another user reading through a grant sees the view as its owner made it.
    inst_->exec("SYS", "CREATE USER other IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT TO other");
    exec(*s, "GRANT SELECT ON ansi TO other");
    auto o = vnsim::Session::logon(inst_, "other", "pw");
    EXPECT_EQ(query(*o, "SELECT column_name, nullable FROM all_tab_columns WHERE owner = 'SCOTT' AND "
                        "table_name = 'ANSI' ORDER BY column_id"),
              (Rows{{"ENAME", "N"}, {"DNAME", "Y"}, {"DEPTNO", "Y"}}));
}

} // namespace
