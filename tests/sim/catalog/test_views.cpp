// Views: FORCE over what is missing, and views of one schema used from
// another (their names resolve in the owner's schema).
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class ViewTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace

TEST_F(ViewTest, ForceViewOverAMissingTableIsCreatedInvalid)
{
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE FORCE VIEW fv (x, y) AS SELECT a, b FROM later_t", &msg), 24344)
        << msg;
    EXPECT_EQ(query(*s_, "SELECT object_type, status FROM user_objects WHERE object_name = 'FV'"),
              (Rows{{"VIEW", "INVALID"}}));
    EXPECT_EQ(query(*s_, "SELECT text FROM user_views WHERE view_name = 'FV'"), (Rows{{"SELECT a, b FROM later_t"}}));
    EXPECT_EQ(query(*s_, "SELECT type, line, position, text FROM user_errors WHERE name = 'FV'"),
              (Rows{{"VIEW", "0", "0", "ORA-00942: table or view does not exist"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM fv"), 4063);
    // Once the table is there the view compiles and reads it.
    exec(*s_, "CREATE TABLE later_t (a NUMBER, b VARCHAR2(5))");
    exec(*s_, "INSERT INTO later_t VALUES (1, 'one')");
    EXPECT_EQ(errorOf(*s_, "ALTER VIEW fv COMPILE", &msg), 0) << msg;
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'FV'"), (Rows{{"VALID"}}));
    EXPECT_EQ(query(*s_, "SELECT x, y FROM fv"), (Rows{{"1", "one"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_errors WHERE name = 'FV'"), (Rows{{"0"}}));
}

TEST_F(ViewTest, ForceDoesNotExcuseWhatIsNotAView)
{
    struct Case {
        const char *statement;
        int error;
    } cases[] = {
        {"CREATE VIEW nv AS SELECT a FROM later_t", 942},            // without FORCE: nothing is made
        {"CREATE NOFORCE VIEW nv AS SELECT a FROM later_t", 942},
        {"CREATE FORCE VIEW nv AS SELECT 'a FROM later_t", 1756},    // a query that does not lex
        {"CREATE FORCE VIEW nv (x, y) AS SELECT 1 FROM dual", 1730}, // column count
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(errorOf(*s_, c.statement), c.error);
        EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_objects WHERE object_name = 'NV'"), (Rows{{"0"}}));
    }
}

TEST_F(ViewTest, AnotherUsersViewResolvesInItsOwnersSchema)
{
    exec(*s_, "CREATE TABLE t (a NUMBER, b VARCHAR2(5))");
    exec(*s_, "INSERT INTO t VALUES (1, 'one')");
    s_->commit();
    exec(*s_, "CREATE VIEW v AS SELECT a, b FROM t");
    auto d = dba();
    // SYSTEM has a T of its own neither: the view's T is SCOTT's.
    EXPECT_EQ(query(*d, "SELECT a, b FROM scott.v"), (Rows{{"1", "one"}}));
    std::string msg;
    EXPECT_EQ(errorOf(*d, "COMMENT ON COLUMN scott.v.a IS '番号'", &msg), 0) << msg;
    EXPECT_EQ(errorOf(*d, "COMMENT ON TABLE scott.v IS 'view'", &msg), 0) << msg;
    EXPECT_EQ(errorOf(*d, "COMMENT ON COLUMN scott.v.zz IS 'x'"), 904);
    EXPECT_EQ(query(*s_, "SELECT column_name, comments FROM user_col_comments WHERE table_name = 'V' AND comments "
                         "IS NOT NULL"),
              (Rows{{"A", "番号"}}));
    EXPECT_EQ(query(*s_, "SELECT comments FROM user_tab_comments WHERE table_name = 'V'"), (Rows{{"view"}}));
}

TEST_F(ViewTest, ReplacingAViewDropsItsInsteadOfTriggers)
{
    exec(*s_, "CREATE TABLE base_t (a NUMBER)");
    exec(*s_, "CREATE VIEW trg_v AS SELECT a FROM base_t");
    exec(*s_, "CREATE TRIGGER trg_v_ins INSTEAD OF INSERT ON trg_v FOR EACH ROW BEGIN "
              "INSERT INTO base_t VALUES (:NEW.a * 10); END;");
    exec(*s_, "CREATE TRIGGER base_t_ins BEFORE INSERT ON base_t FOR EACH ROW BEGIN NULL; END;");
    exec(*s_, "INSERT INTO trg_v VALUES (1)");
    EXPECT_EQ(query(*s_, "SELECT a FROM base_t"), (Rows{{"10"}}));
    // Re-created: its INSTEAD OF triggers are gone, the table's stay.
    exec(*s_, "CREATE OR REPLACE VIEW trg_v (a) AS SELECT a FROM base_t");
    EXPECT_EQ(query(*s_, "SELECT trigger_name FROM user_triggers ORDER BY trigger_name"), (Rows{{"BASE_T_INS"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_objects WHERE object_name = 'TRG_V_INS'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_source WHERE name = 'TRG_V_INS'"), (Rows{{"0"}}));
}

// An error in a view's query points at its place in the whole statement, as
// sqlplus shows it under the statement's text.
TEST_F(ViewTest, AnErrorInTheQueryPointsIntoTheStatement)
{
    inst_->exec("SYS", "CREATE USER vowner IDENTIFIED BY p");
    inst_->exec("SYS", "CREATE ROLE reader");
    exec(*s_, "CREATE TABLE tv (empno NUMBER)");
    inst_->exec("SYS", "GRANT SELECT ON scott.tv TO reader");
    inst_->exec("SYS", "GRANT reader TO vowner");
    auto dba = this->dba();
    struct Case {
        vnsim::Session *session;
        const char *statement;
        const char *at; // the text the error points at
        int error;
    };
    const Case cases[] = {
        {s_.get(), "CREATE VIEW v1 AS SELECT nosuchcol FROM dual", "nosuchcol", 904},
        {s_.get(), "CREATE OR REPLACE VIEW v2 (a) AS\n  SELECT * FROM   nosuchtable", "nosuchtable", 942},
        {s_.get(), "CREATE VIEW v3 AS SELECT empno FROM tv WHERE enam = 'x' WITH READ ONLY", "enam", 904},
        // The owner reads the table only through a role.
        {dba.get(), "CREATE VIEW vowner.v4 AS SELECT empno FROM scott.tv", "scott.tv", 1031},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        const std::string statement = c.statement;
        try {
            c.session->prepare(statement)->execute({});
            ADD_FAILURE() << "created";
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, c.error) << e.message;
            EXPECT_EQ(e.parseOffset, statement.find(c.at)) << e.message;
        }
    }
}
