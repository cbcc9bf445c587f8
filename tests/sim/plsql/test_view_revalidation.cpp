// A view a change to what it reads left INVALID compiles again when a query
// next reads it, as its owner: VALID with its dependencies recorded anew
// when it compiles, ORA-04063 and still INVALID when it does not. And
// embedded SQL that reads a package variable through a synonym binds it as
// under the package's own name.
#include "block_binds.h"
#include "code_fixture.h"

#include "engine/instance/instance.h"

namespace vnsimtest {
namespace {

class ViewRevalidationTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10))");
        exec(*s_, "INSERT INTO emp VALUES (1, 'SMITH')");
        exec(*s_, "INSERT INTO emp VALUES (2, 'ALLEN')");
        exec(*s_, "CREATE VIEW v AS SELECT empno, ename FROM emp");
        exec(*s_, "CREATE VIEW v2 AS SELECT ename FROM v WHERE empno > 1");
        s_->commit();
    }
    std::string file() const { return std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file(); }
    Rows dependencies(const std::string &name)
    {
        return raw("SELECT referenced_owner, referenced_name, referenced_type FROM \"vn$dependencies\" WHERE owner = "
                   "'SCOTT' AND name = '" + name + "' ORDER BY 1, 2");
    }
};

// DML through an INVALID view compiles it again too, and writes through it.
TEST_F(ViewRevalidationTest, DmlThroughAnInvalidViewCompilesItAgain)
{
    const std::pair<const char *, const char *> dml[] = {
        {"INSERT INTO v (empno, ename) VALUES (3, 'WARD')", "SELECT ename FROM emp WHERE empno = 3"},
        {"UPDATE v SET ename = 'MARTIN' WHERE empno = 3", "SELECT ename FROM emp WHERE empno = 3"},
        {"DELETE FROM v WHERE empno = 3", "SELECT COUNT(*) FROM emp WHERE empno = 3"},
    };
    const Rows after[] = {{{"WARD"}}, {{"MARTIN"}}, {{"0"}}};
    int n = 0;
    for (const auto &[sql, check] : dml) {
        SCOPED_TRACE(sql);
        exec(*s_, "ALTER TABLE emp ADD (c" + std::to_string(n) + " NUMBER)");
        EXPECT_EQ(status("V", "VIEW"), "INVALID");
        exec(*s_, sql);
        EXPECT_EQ(status("V", "VIEW"), "VALID");
        EXPECT_EQ(query(*s_, check), after[n]);
        s_->commit();
        ++n;
    }
}

// Each change leaves the views INVALID; a query through one compiles it
// (and the view it reads) again, and answers the rows as they now are.
TEST_F(ViewRevalidationTest, AQueryThroughAnInvalidViewCompilesItAgain)
{
    struct Case {
        const char *what;
        std::vector<std::string> change;
        const char *query;
        Rows rows;
        std::vector<std::string> validAfter, invalidAfter;
    };
    const Case cases[] = {
        {"column added", {"ALTER TABLE emp ADD (sal NUMBER)"}, "SELECT ename FROM v ORDER BY empno",
         {{"SMITH"}, {"ALLEN"}}, {"V"}, {"V2"}},
        {"view over a view", {"ALTER TABLE emp ADD (comm NUMBER)"}, "SELECT ename FROM v2", {{"ALLEN"}},
         {"V", "V2"}, {}},
        {"table dropped and created again",
         {"DROP TABLE emp", "CREATE TABLE emp (ename VARCHAR2(10), empno NUMBER(4))",
          "INSERT INTO emp VALUES ('WARD', 7)"},
         "SELECT empno, ename FROM v", {{"7", "WARD"}}, {"V"}, {"V2"}},
    };
    int width = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &sql : c.change)
            exec(*s_, sql);
        s_->commit();
        EXPECT_EQ(status("V", "VIEW"), "INVALID");
        EXPECT_EQ(status("V2", "VIEW"), "INVALID");
        EXPECT_EQ(query(*s_, c.query), c.rows);
        for (const std::string &v : c.validAfter)
            EXPECT_EQ(status(v, "VIEW"), "VALID") << v;
        for (const std::string &v : c.invalidAfter)
            EXPECT_EQ(status(v, "VIEW"), "INVALID") << v;
        EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'V'"), (Rows{{"VALID"}}));
        EXPECT_EQ(dependencies("V"), (Rows{{"SCOTT", "EMP", "TABLE"}}));
        // Made VALID, the view turns INVALID at the next change again.
        exec(*s_, "ALTER TABLE emp MODIFY (ename VARCHAR2(" + std::to_string(width += 2) + "))");
        EXPECT_EQ(status("V", "VIEW"), "INVALID");
        query(*s_, "SELECT * FROM v2");
        EXPECT_EQ(status("V", "VIEW"), "VALID");
        EXPECT_EQ(status("V2", "VIEW"), "VALID");
    }
}

// A view that no longer compiles fails where it is used and stays INVALID,
// its errors recorded; so does a view over it. Once its column is back it
// compiles at the next use.
TEST_F(ViewRevalidationTest, AViewThatNoLongerCompilesFailsAndStaysInvalid)
{
    exec(*s_, "ALTER TABLE emp DROP COLUMN ename");
    struct Case {
        const char *query, *message;
    };
    const Case cases[] = {
        {"SELECT * FROM v", "ORA-04063: view \"SCOTT.V\" has errors"},
        {"SELECT * FROM v2", "ORA-04063: view \"SCOTT.V2\" has errors"},
        {"SELECT COUNT(*) FROM scott.v", "ORA-04063: view \"SCOTT.V\" has errors"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, c.query, &msg), 4063);
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(status("V", "VIEW"), "INVALID");
        EXPECT_EQ(status("V2", "VIEW"), "INVALID");
    }
    EXPECT_EQ(errors("V", "VIEW"), (std::vector<std::string>{"0/0 ORA-00904: \"ENAME\": invalid identifier"}));
    exec(*s_, "ALTER TABLE emp ADD (ename VARCHAR2(10))");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM v2"), (Rows{{"1"}}));
    EXPECT_EQ(status("V", "VIEW"), "VALID");
    EXPECT_EQ(status("V2", "VIEW"), "VALID");
    EXPECT_TRUE(errors("V", "VIEW").empty());
}

// A grantee's query compiles the view as its owner resolves the names in
// it: the owner's table, not the grantee's of the same name.
TEST_F(ViewRevalidationTest, AGranteesQueryCompilesTheViewAsItsOwner)
{
    auto blake = userWith("blake", "CREATE SESSION, CREATE TABLE, UNLIMITED TABLESPACE");
    exec(*s_, "GRANT SELECT ON v TO blake");
    exec(*blake, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10))");
    exec(*blake, "INSERT INTO emp VALUES (9, 'BLAKE')");
    blake->commit();
    exec(*s_, "ALTER TABLE emp ADD (sal NUMBER)");
    EXPECT_EQ(status("V", "VIEW"), "INVALID");
    EXPECT_EQ(query(*blake, "SELECT ename FROM scott.v ORDER BY empno"), (Rows{{"SMITH"}, {"ALLEN"}}));
    EXPECT_EQ(status("V", "VIEW"), "VALID");
    EXPECT_EQ(dependencies("V"), (Rows{{"SCOTT", "EMP", "TABLE"}}));
}

// Reading a VALID view writes nothing; where the compile cannot be written
// (a read-only transaction) the query still answers, and the view compiles
// at a later use.
TEST_F(ViewRevalidationTest, OnlyAnInvalidViewIsWrittenAndNeverAtTheQuerysCost)
{
    // A view as created holds no status row: the compile would write one.
    auto statusRows = [&] {
        return raw("SELECT s.status FROM \"vn$status\" s JOIN \"vn$objects\" o USING (object_id) WHERE o.owner = "
                   "'SCOTT' AND o.name = 'V'");
    };
    ASSERT_EQ(statusRows(), Rows{});
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM v"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM v2"), (Rows{{"1"}}));
    EXPECT_EQ(statusRows(), Rows{});

    exec(*s_, "ALTER TABLE emp ADD (sal NUMBER)");
    exec(*s_, "SET TRANSACTION READ ONLY");
    EXPECT_EQ(query(*s_, "SELECT ename FROM v ORDER BY empno"), (Rows{{"SMITH"}, {"ALLEN"}}));
    EXPECT_EQ(status("V", "VIEW"), "INVALID");
    s_->commit();
    // Another session whose writes are open: its rows are not seen, the
    // query is not kept waiting for them.
    auto other = scott();
    exec(*other, "INSERT INTO emp VALUES (3, 'WARD', NULL)");
    EXPECT_EQ(query(*s_, "SELECT ename FROM v ORDER BY empno"), (Rows{{"SMITH"}, {"ALLEN"}}));
    other->commit();
    EXPECT_EQ(query(*s_, "SELECT ename FROM v ORDER BY empno"), (Rows{{"SMITH"}, {"ALLEN"}, {"WARD"}}));
    EXPECT_EQ(status("V", "VIEW"), "VALID");
}

// A package variable named through a synonym, private or public, in the
// SQL of a block or a stored unit is the package's variable: its value in
// this session is bound.
class PackageSynonymBindTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        inst_->exec("SYS", "GRANT CREATE SYNONYM, CREATE PUBLIC SYNONYM, DROP PUBLIC SYNONYM TO scott");
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), sal NUMBER(7, 2))");
        for (const char *sql : {"INSERT INTO emp VALUES (1, 800)", "INSERT INTO emp VALUES (2, 1600)",
                                "INSERT INTO emp VALUES (3, 3000)"})
            exec(*s_, sql);
        s_->commit();
        ASSERT_EQ(run("CREATE PACKAGE k AS\n  lim NUMBER := 5000;\nEND;"), 0);
        exec(*s_, "CREATE SYNONYM k_syn FOR scott.k");
        exec(*s_, "CREATE SYNONYM k_syn2 FOR k_syn");
        exec(*s_, "CREATE PUBLIC SYNONYM k_pub FOR scott.k");
    }
};

TEST_F(PackageSynonymBindTest, EmbeddedSqlBindsThePackageVariableThroughASynonym)
{
    exec(*s_, "BEGIN k.lim := 1500; END;");
    struct Case {
        const char *name;
        Rows synonyms; // the unit's dependencies on the way to the package
    };
    const Case cases[] = {
        {"k", {}},
        {"k_syn", {{"SCOTT", "K_SYN"}}},
        {"k_syn2", {{"SCOTT", "K_SYN"}, {"SCOTT", "K_SYN2"}}},
        {"k_pub", {{"PUBLIC", "K_PUB"}}},
        {"scott.k", {}},
        {"scott.k_syn", {{"SCOTT", "K_SYN"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string select = "SELECT COUNT(*) INTO n FROM emp WHERE sal > " + std::string(c.name) + ".lim;";
        EXPECT_EQ(blockBinds(*s_, "DECLARE\n  n NUMBER;\nBEGIN\n  " + select + "\n  :1 := n;\nEND;", {num("0")}),
                  (std::vector<std::string>{"2"}));
        ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE count_over(n OUT NUMBER) IS\nBEGIN\n  " + select + "\nEND;"), 0)
            << testing::PrintToString(errors("COUNT_OVER", "PROCEDURE"));
        EXPECT_EQ(status("COUNT_OVER", "PROCEDURE"), "VALID");
        EXPECT_EQ(blockBinds(*s_, "BEGIN count_over(:1); END;", {num("0")}), (std::vector<std::string>{"2"}));
        // The unit reads the package: it depends on it.
        EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_dependencies WHERE name = 'COUNT_OVER' AND "
                             "referenced_name = 'K' AND referenced_type = 'PACKAGE'"),
                  (Rows{{"1"}}));
        EXPECT_EQ(query(*s_, "SELECT referenced_owner, referenced_name FROM user_dependencies WHERE name = "
                             "'COUNT_OVER' AND referenced_type = 'SYNONYM' ORDER BY 1, 2"),
                  c.synonyms);
    }
    // The session's value, as it changes.
    exec(*s_, "BEGIN k_syn.lim := 700; END;");
    EXPECT_EQ(blockBinds(*s_, "BEGIN count_over(:1); END;", {num("0")}), (std::vector<std::string>{"3"}));
}

} // namespace
} // namespace vnsimtest
