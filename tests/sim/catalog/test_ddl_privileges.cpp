// DROP, ALTER and CREATE of public objects and of another user's objects
// against Oracle's system privileges: a plain user is refused (ORA-01031)
// and nothing changes; a DBA succeeds. Also REVOKE ... CASCADE CONSTRAINTS
// and FORCE, and the grants a directory's creator receives.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DdlPrivilegeTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        auto s = scott();
        for (const char *sql : {"CREATE TABLE t (id NUMBER PRIMARY KEY, v NUMBER, w NUMBER)",
                                "CREATE TABLE t2 (id NUMBER)", "CREATE INDEX ti ON t (v)",
                                "CREATE VIEW v AS SELECT * FROM t", "CREATE SEQUENCE sq",
                                "CREATE SYNONYM syn FOR t", "CREATE PROCEDURE p IS BEGIN NULL; END;",
                                "CREATE TRIGGER trg BEFORE INSERT ON t2 FOR EACH ROW BEGIN NULL; END;",
                                "GRANT SELECT ON t TO PUBLIC"})
            exec(*s, sql);
        inst_->exec("SYS", "CREATE PUBLIC SYNONYM pub FOR scott.t");
        inst_->exec("SYS", "CREATE ROLE app_role");
        plain_ = userWith("plain", "CREATE SESSION, CREATE TABLE, CREATE VIEW, CREATE SYNONYM, CREATE SEQUENCE, "
                                   "CREATE PROCEDURE");
        inst_->exec("SYS", "ALTER USER plain QUOTA UNLIMITED ON users");
        dba_ = dba();
    }
    std::unique_ptr<vnsim::Session> plain_, dba_;
};

struct RefusalCase {
    const char *statement;
    const char *check; // run by the DBA
    Rows before;       // after the plain user's attempt
    Rows after;        // after the DBA's
};

TEST_F(DdlPrivilegeTest, PlainUserIsRefusedWhereDbaSucceeds)
{
    const RefusalCase cases[] = {
        {"DROP PUBLIC SYNONYM pub", "SELECT COUNT(*) FROM dba_synonyms WHERE owner = 'PUBLIC' AND synonym_name = 'PUB'",
         {{"1"}}, {{"0"}}},
        {"CREATE PUBLIC SYNONYM pub2 FOR scott.t",
         "SELECT COUNT(*) FROM dba_synonyms WHERE owner = 'PUBLIC' AND synonym_name = 'PUB2'", {{"0"}}, {{"1"}}},
        {"DROP SYNONYM scott.syn", "SELECT COUNT(*) FROM dba_synonyms WHERE owner = 'SCOTT' AND synonym_name = 'SYN'",
         {{"1"}}, {{"0"}}},
        {"CREATE SYNONYM scott.syn2 FOR scott.t", "SELECT COUNT(*) FROM dba_synonyms WHERE synonym_name = 'SYN2'",
         {{"0"}}, {{"1"}}},
        {"DROP VIEW scott.v", "SELECT COUNT(*) FROM dba_views WHERE view_name = 'V'", {{"1"}}, {{"0"}}},
        {"CREATE VIEW scott.v2 AS SELECT * FROM scott.t", "SELECT COUNT(*) FROM dba_views WHERE view_name = 'V2'",
         {{"0"}}, {{"1"}}},
        {"DROP SEQUENCE scott.sq", "SELECT COUNT(*) FROM dba_sequences WHERE sequence_name = 'SQ'", {{"1"}}, {{"0"}}},
        {"CREATE SEQUENCE scott.sq2", "SELECT COUNT(*) FROM dba_sequences WHERE sequence_name = 'SQ2'", {{"0"}},
         {{"1"}}},
        {"ALTER SEQUENCE scott.sq2 INCREMENT BY 5",
         "SELECT increment_by FROM dba_sequences WHERE sequence_name = 'SQ2'", {{"1"}}, {{"5"}}},
        {"CREATE INDEX scott.ti2 ON scott.t (w)", "SELECT COUNT(*) FROM dba_indexes WHERE index_name = 'TI2'",
         {{"0"}}, {{"1"}}},
        {"DROP INDEX scott.ti2", "SELECT COUNT(*) FROM dba_indexes WHERE index_name = 'TI2'", {{"1"}}, {{"0"}}},
        {"CREATE INDEX own_i ON scott.t (w)", "SELECT COUNT(*) FROM dba_indexes WHERE index_name = 'OWN_I'", {{"0"}},
         {{"1"}}},
        {"CREATE TABLE scott.t3 (x NUMBER)", "SELECT COUNT(*) FROM dba_tables WHERE table_name = 'T3'", {{"0"}},
         {{"1"}}},
        {"ALTER TABLE scott.t ADD (z NUMBER)",
         "SELECT COUNT(*) FROM dba_tab_columns WHERE table_name = 'T' AND column_name = 'Z'", {{"0"}}, {{"1"}}},
        {"COMMENT ON TABLE scott.t IS 'x'", "SELECT COUNT(comments) FROM dba_tab_comments WHERE table_name = 'T'",
         {{"0"}}, {{"1"}}},
        {"TRUNCATE TABLE scott.t2", nullptr, {}, {}},
        {"DROP TABLE scott.t3 PURGE", "SELECT COUNT(*) FROM dba_tables WHERE table_name = 'T3'", {{"1"}}, {{"0"}}},
        {"ALTER TRIGGER scott.trg DISABLE", "SELECT status FROM dba_triggers WHERE trigger_name = 'TRG'",
         {{"ENABLED"}}, {{"DISABLED"}}},
        {"ALTER PROCEDURE scott.p COMPILE", nullptr, {}, {}},
        {"ALTER VIEW scott.v2 COMPILE", nullptr, {}, {}},
        {"DROP PROCEDURE scott.p", "SELECT COUNT(*) FROM dba_objects WHERE object_name = 'P'", {{"1"}}, {{"0"}}},
        {"DROP ROLE app_role", "SELECT COUNT(*) FROM dba_roles WHERE role = 'APP_ROLE'", {{"1"}}, {{"0"}}},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.statement);
        std::string message;
        EXPECT_EQ(errorOf(*plain_, c.statement, &message), 1031) << message;
        if (c.check)
            EXPECT_EQ(query(*dba_, c.check), c.before);
        EXPECT_EQ(errorOf(*dba_, c.statement, &message), 0) << message;
        if (c.check)
            EXPECT_EQ(query(*dba_, c.check), c.after);
    }
}

// Switching the current schema changes name resolution, not privileges.
TEST_F(DdlPrivilegeTest, CurrentSchemaGrantsNothing)
{
    exec(*plain_, "ALTER SESSION SET CURRENT_SCHEMA = scott");
    for (const char *sql : {"DROP TABLE t2", "DROP VIEW v", "DROP SEQUENCE sq", "DROP SYNONYM syn", "DROP INDEX ti",
                            "TRUNCATE TABLE t", "COMMENT ON TABLE t IS 'x'"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf(*plain_, sql), 1031);
    }
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*) FROM dba_objects WHERE owner = 'SCOTT' AND object_name IN ('T2', 'V', "
                           "'SQ', 'SYN', 'TI')"),
              (Rows{{"5"}}));
}

// What is one's own needs no ANY privilege, but public synonyms always need
// their own privileges, even for their creator; a role's creator may drop it.
TEST_F(DdlPrivilegeTest, OwnObjectsPublicSynonymsAndRoles)
{
    inst_->exec("SYS", "GRANT CREATE PUBLIC SYNONYM, CREATE ROLE TO plain");
    for (const char *sql : {"CREATE TABLE mine (x NUMBER)", "CREATE INDEX mine_i ON mine (x)", "DROP INDEX mine_i",
                            "CREATE PUBLIC SYNONYM mine FOR plain.mine", "CREATE ROLE plain_role"})
        exec(*plain_, sql);
    EXPECT_EQ(errorOf(*plain_, "DROP PUBLIC SYNONYM mine"), 1031);
    EXPECT_EQ(errorOf(*plain_, "DROP PUBLIC SYNONYM no_such_synonym"), 1031);
    EXPECT_EQ(query(*dba_, "SELECT admin_option FROM dba_role_privs WHERE grantee = 'PLAIN' AND granted_role = "
                           "'PLAIN_ROLE'"),
              (Rows{{"YES"}}));
    EXPECT_EQ(errorOf(*plain_, "DROP ROLE plain_role"), 0);
    EXPECT_EQ(errorOf(*plain_, "DROP TABLE mine"), 0);
    inst_->exec("SYS", "GRANT DROP PUBLIC SYNONYM TO plain");
    EXPECT_EQ(errorOf(*plain_, "DROP PUBLIC SYNONYM mine"), 0);
    EXPECT_EQ(errorOf(*plain_, "DROP PUBLIC SYNONYM mine"), 1432);
    // The INDEX privilege lets him index another user's table in his own schema.
    exec(*scott(), "GRANT INDEX ON t TO plain");
    EXPECT_EQ(errorOf(*plain_, "CREATE INDEX plain_i ON scott.t (w)"), 0);
    EXPECT_EQ(query(*dba_, "SELECT owner, table_name FROM dba_indexes WHERE index_name = 'PLAIN_I'"),
              (Rows{{"PLAIN", "T"}}));
}

TEST_F(DdlPrivilegeTest, RevokeCascadeConstraintsAndForce)
{
    auto s = scott();
    exec(*s, "GRANT REFERENCES, SELECT ON t TO plain");
    exec(*plain_, "CREATE TABLE child (id NUMBER CONSTRAINT child_fk REFERENCES scott.t (id))");
    EXPECT_EQ(errorOf(*plain_, "INSERT INTO child VALUES (99)"), 2291);
    exec(*plain_, "ROLLBACK");
    // Each statement as the owner, the catalogue read by the DBA afterwards.
    const StatementCase cases[] = {
        {"references in use", {}, "REVOKE REFERENCES ON t FROM plain", 1981,
         "SELECT privilege FROM dba_tab_privs WHERE grantee = 'PLAIN' ORDER BY privilege",
         {{"REFERENCES"}, {"SELECT"}}},
        {"both options", {}, "REVOKE REFERENCES ON t FROM plain CASCADE CONSTRAINTS FORCE", 933, nullptr, {}},
        {"system privileges take neither", {}, "REVOKE CREATE TABLE FROM plain CASCADE CONSTRAINTS", 933, nullptr, {}},
        {"select only keeps the key", {}, "REVOKE SELECT ON t FROM plain CASCADE CONSTRAINTS", 0,
         "SELECT COUNT(*) FROM dba_constraints WHERE owner = 'PLAIN' AND constraint_name = 'CHILD_FK'", {{"1"}}},
        {"cascade constraints", {}, "REVOKE REFERENCES ON t FROM plain CASCADE CONSTRAINTS", 0,
         "SELECT COUNT(*) FROM dba_constraints WHERE owner = 'PLAIN' AND constraint_name = 'CHILD_FK' UNION ALL "
         "SELECT COUNT(*) FROM dba_tab_privs WHERE grantee = 'PLAIN'",
         {{"0"}, {"0"}}},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        EXPECT_EQ(errorOf(*s, c.statement, &message), c.error) << message;
        if (c.check)
            EXPECT_EQ(query(*dba_, c.check), c.expected);
    }
    // The key no longer holds the grantee's rows.
    EXPECT_EQ(errorOf(*plain_, "INSERT INTO child VALUES (99)"), 0);
    exec(*plain_, "ROLLBACK");
    // FORCE: EXECUTE on a type goes whatever uses it.
    exec(*s, "CREATE TYPE pt AS OBJECT (x NUMBER)");
    exec(*s, "GRANT EXECUTE ON pt TO plain");
    EXPECT_EQ(errorOf(*s, "REVOKE EXECUTE ON pt FROM plain FORCE"), 0);
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*) FROM dba_tab_privs WHERE table_name = 'PT'"), (Rows{{"0"}}));
    // ALL takes REFERENCES with it, so it needs the option too.
    exec(*s, "GRANT ALL ON t TO plain");
    exec(*plain_, "ALTER TABLE child ADD CONSTRAINT child_fk2 FOREIGN KEY (id) REFERENCES scott.t (id) "
                  "ENABLE NOVALIDATE");
    EXPECT_EQ(errorOf(*s, "REVOKE ALL ON t FROM plain"), 1981);
    EXPECT_EQ(errorOf(*s, "REVOKE ALL ON t FROM plain CASCADE CONSTRAINTS"), 0);
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*) FROM dba_constraints WHERE owner = 'PLAIN' AND constraint_type = 'R'"),
              (Rows{{"0"}}));
}

// A foreign key on another user's table: the user who adds it needs ALTER on
// that table (or ALTER ANY TABLE), the table's owner needs REFERENCES on the
// parent, granted to the owner itself (not through a role).
TEST_F(DdlPrivilegeTest, ForeignKeyOnAnotherUsersTable)
{
    auto s = scott();
    exec(*plain_, "CREATE TABLE pc (id NUMBER)");
    exec(*plain_, "INSERT INTO pc VALUES (1)");
    exec(*plain_, "COMMIT");
    auto other = userWith("other", "CREATE SESSION");
    const std::string add = "ALTER TABLE plain.pc ADD CONSTRAINT pc_fk FOREIGN KEY (id) REFERENCES scott.t (id)";
    const std::string keys = "SELECT COUNT(*) FROM dba_constraints WHERE owner = 'PLAIN' AND constraint_name = 'PC_FK'";
    exec(*s, "INSERT INTO t VALUES (1, 1, 1)");
    exec(*s, "COMMIT");
    // Neither ALTER on the child nor REFERENCES for its owner.
    EXPECT_EQ(errorOf(*s, add), 1031);
    exec(*plain_, "GRANT SELECT, ALTER ON pc TO scott");
    // ALTER now, but the child's owner may not reference the parent; a
    // role's REFERENCES is not the owner's.
    inst_->exec("SYS", "GRANT CREATE SESSION TO app_role");
    exec(*s, "GRANT REFERENCES ON t TO app_role");
    inst_->exec("SYS", "GRANT app_role TO plain");
    std::string message;
    EXPECT_EQ(errorOf(*s, add, &message), 1031) << message;
    EXPECT_EQ(query(*dba_, keys), (Rows{{"0"}}));
    // REFERENCES granted to the owner: the key is made, and holds.
    exec(*s, "GRANT REFERENCES ON t TO plain");
    EXPECT_EQ(errorOf(*s, add, &message), 0) << message;
    EXPECT_EQ(query(*dba_, keys), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*plain_, "INSERT INTO pc VALUES (99)"), 2291);
    exec(*plain_, "ROLLBACK");
    // Without ALTER on the child, REFERENCES of its owner is not enough.
    EXPECT_EQ(errorOf(*other, "ALTER TABLE plain.pc DROP CONSTRAINT pc_fk"), 1031);
    EXPECT_EQ(query(*dba_, keys), (Rows{{"1"}}));
}

class DirectoryGrantTest : public ReleaseTest {};

// The creator of a directory holds READ (and from 9i WRITE) on it WITH GRANT
// OPTION, granted by SYS.
TEST_P(DirectoryGrantTest, CreatorReceivesReadAndWriteFromSys)
{
    const bool write = releaseVersion(GetParam()) >= 90000;
    userWith("other");
    inst_->exec("SYS", "GRANT CREATE ANY DIRECTORY TO scott");
    auto s = scott();
    auto dba = this->dba();
    exec(*s, "CREATE DIRECTORY scott_dir AS '/tmp/scott'");
    exec(*dba, "CREATE DIRECTORY dba_dir AS '/tmp/dba'");
    inst_->exec("SYS", "CREATE DIRECTORY sys_dir AS '/tmp/sys'");
    Rows expected{{"SYSTEM", "SYS", "DBA_DIR", "SYS", "READ", "YES"}};
    if (write)
        expected.push_back({"SYSTEM", "SYS", "DBA_DIR", "SYS", "WRITE", "YES"});
    expected.push_back({"SCOTT", "SYS", "SCOTT_DIR", "SYS", "READ", "YES"});
    if (write)
        expected.push_back({"SCOTT", "SYS", "SCOTT_DIR", "SYS", "WRITE", "YES"});
    const char *privs = "SELECT grantee, owner, table_name, grantor, privilege, grantable FROM dba_tab_privs WHERE "
                        "table_name LIKE '%_DIR' ORDER BY table_name, privilege";
    EXPECT_EQ(query(*dba, privs), expected);
    // The option lets him pass it on; replacing keeps the grants as they are.
    EXPECT_EQ(errorOf(*s, "GRANT READ ON DIRECTORY scott_dir TO other"), 0);
    EXPECT_EQ(errorOf(*s, "CREATE OR REPLACE DIRECTORY scott_dir AS '/tmp/elsewhere'"), 0);
    EXPECT_EQ(query(*dba, "SELECT grantee, grantor FROM dba_tab_privs WHERE table_name = 'SCOTT_DIR' AND privilege = "
                          "'READ' ORDER BY grantee"),
              (Rows{{"OTHER", "SCOTT"}, {"SCOTT", "SYS"}}));
    exec(*dba, "DROP DIRECTORY scott_dir");
    EXPECT_EQ(query(*dba, "SELECT COUNT(*) FROM dba_tab_privs WHERE table_name = 'SCOTT_DIR'"), (Rows{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, DirectoryGrantTest, ::testing::Values("8.1.7", "9.2.0.4", "10.2.0.4"),
                         releaseTestName);

class SynonymCompileTest : public ReleaseTest {};

// ALTER SYNONYM ... COMPILE is there from 10.2; before it ORA-00940.
TEST_P(SynonymCompileTest, CompilesFromTheReleaseThatHasIt)
{
    const bool has = releaseVersion(GetParam()) >= 100200;
    auto s = scott();
    exec(*s, "CREATE TABLE t (x NUMBER)");
    exec(*s, "CREATE SYNONYM syn FOR t");
    inst_->exec("SYS", "CREATE PUBLIC SYNONYM pubsyn FOR scott.t");
    EXPECT_EQ(errorOf(*s, "ALTER SYNONYM syn COMPILE"), has ? 0 : 940);
    EXPECT_EQ(errorOf(*s, "ALTER SYNONYM no_such COMPILE"), has ? 4043 : 940);
    EXPECT_EQ(errorOf(*s, "ALTER PUBLIC SYNONYM pubsyn COMPILE"), has ? 1031 : 940);
    auto dba = this->dba();
    EXPECT_EQ(errorOf(*dba, "ALTER PUBLIC SYNONYM pubsyn COMPILE"), has ? 0 : 940);
    EXPECT_EQ(errorOf(*dba, "ALTER SYNONYM scott.syn COMPILE"), has ? 0 : 940);
    if (!has)
        return;
    // A synonym whose table went stays invalid until the table is back.
    exec(*s, "DROP TABLE t PURGE");
    EXPECT_EQ(errorOf(*s, "ALTER SYNONYM syn COMPILE"), 0);
    EXPECT_EQ(query(*s, "SELECT status FROM user_objects WHERE object_name = 'SYN'"), (Rows{{"INVALID"}}));
    exec(*s, "CREATE TABLE t (x NUMBER)");
    EXPECT_EQ(errorOf(*s, "ALTER SYNONYM syn COMPILE"), 0);
    EXPECT_EQ(query(*s, "SELECT status FROM user_objects WHERE object_name = 'SYN'"), (Rows{{"VALID"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, SynonymCompileTest, ::testing::Values("9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
