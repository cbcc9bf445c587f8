// Oracle's names are exact: EMP, "emp" and "Emp" are three tables of one
// schema, each with its rows, indexes, constraints and dictionary rows,
// although the store underneath compares names without case.
#include "sim_fixture.h"

#include <filesystem>

using namespace vnsimtest;

namespace
{

class CaseNameTest : public SimTest
{
protected:
    // Three tables whose names differ in case alone, each with a key, a
    // named index and a row of its own.
    void makeThree(vnsim::Session &s)
    {
        exec(s, "CREATE TABLE EMP (ID NUMBER CONSTRAINT EMP_PK PRIMARY KEY, N VARCHAR2(10))");
        exec(s,
             "CREATE TABLE \"emp\" (ID NUMBER CONSTRAINT \"emp_pk\" PRIMARY KEY, N VARCHAR2(10))");
        exec(s, "CREATE TABLE \"Emp\" (ID NUMBER, N VARCHAR2(10), "
                "CONSTRAINT \"Emp_fk\" FOREIGN KEY (ID) REFERENCES \"emp\" (ID))");
        exec(s, "CREATE INDEX EMP_N ON EMP (N)");
        exec(s, "CREATE INDEX \"emp_N\" ON \"emp\" (N)");
        exec(s, "CREATE UNIQUE INDEX \"Emp_n\" ON \"Emp\" (N)");
        exec(s, "INSERT INTO EMP VALUES (1, 'upper')");
        exec(s, "INSERT INTO \"emp\" VALUES (2, 'lower')");
        exec(s, "INSERT INTO \"Emp\" VALUES (2, 'mixed')");
    }
};

TEST_F(CaseNameTest, TablesWhoseNamesDifferInCaseKeepTheirOwnRows)
{
    auto s = scott();
    makeThree(*s);
    // An unquoted name is upper case: emp is EMP, and a second EMP is refused.
    EXPECT_EQ(errorOf(*s, "CREATE TABLE emp (X NUMBER)"), 955);
    EXPECT_EQ(errorOf(*s, "CREATE TABLE \"emp\" (X NUMBER)"), 955);
    struct Case {
        const char *sql;
        Rows rows;
    } reads[] = {
        {"SELECT ID, N FROM emp", {{"1", "upper"}}},
        {"SELECT ID, N FROM \"emp\"", {{"2", "lower"}}},
        {"SELECT ID, N FROM SCOTT.\"Emp\"", {{"2", "mixed"}}},
        {"SELECT a.N, b.N, c.N FROM EMP a, \"emp\" b, \"Emp\" c WHERE b.ID = c.ID",
         {{"upper", "lower", "mixed"}}},
        {"SELECT TABLE_NAME FROM USER_TABLES WHERE UPPER(TABLE_NAME) = 'EMP' ORDER BY 1",
         {{"EMP"}, {"Emp"}, {"emp"}}},
        {"SELECT TABLE_NAME, INDEX_NAME, UNIQUENESS FROM USER_INDEXES WHERE UPPER(TABLE_NAME) = "
         "'EMP' "
         "ORDER BY 2",
         {{"EMP", "EMP_N", "NONUNIQUE"},
          {"EMP", "EMP_PK", "UNIQUE"},
          {"Emp", "Emp_n", "UNIQUE"},
          {"emp", "emp_N", "NONUNIQUE"},
          {"emp", "emp_pk", "UNIQUE"}}},
        {"SELECT TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE FROM USER_CONSTRAINTS WHERE "
         "UPPER(TABLE_NAME) = 'EMP' ORDER BY 2",
         {{"EMP", "EMP_PK", "P"}, {"Emp", "Emp_fk", "R"}, {"emp", "emp_pk", "P"}}},
        {"SELECT TABLE_NAME, COUNT(*) FROM USER_TAB_COLUMNS WHERE UPPER(TABLE_NAME) = 'EMP' GROUP "
         "BY "
         "TABLE_NAME ORDER BY 1",
         {{"EMP", "2"}, {"Emp", "2"}, {"emp", "2"}}},
    };
    for (const auto &r : reads)
        EXPECT_EQ(query(*s, r.sql), r.rows) << r.sql;
}

TEST_F(CaseNameTest, DmlAndConstraintsActOnTheTableNamed)
{
    auto s = scott();
    makeThree(*s);
    exec(*s, "UPDATE \"emp\" SET N = 'changed'");
    exec(*s, "INSERT INTO EMP VALUES (2, 'two')"); // EMP's key knows nothing of "emp"'s rows
    EXPECT_EQ(errorOf(*s, "INSERT INTO \"emp\" VALUES (2, 'again')"), 1);
    EXPECT_EQ(errorOf(*s, "INSERT INTO \"Emp\" VALUES (3, 'orphan')"), 2291); // no parent in "emp"
    EXPECT_EQ(errorOf(*s, "INSERT INTO \"Emp\" VALUES (2, 'mixed')"), 1);     // its unique index
    EXPECT_EQ(errorOf(*s, "DELETE FROM \"emp\""), 2292);                      // "Emp" refers to it
    exec(*s, "DELETE FROM EMP WHERE ID = 1");
    EXPECT_EQ(query(*s, "SELECT ID, N FROM EMP"), (Rows{{"2", "two"}}));
    EXPECT_EQ(query(*s, "SELECT ID, N FROM \"emp\""), (Rows{{"2", "changed"}}));
    EXPECT_EQ(query(*s, "SELECT ID, N FROM \"Emp\""), (Rows{{"2", "mixed"}}));
    exec(*s, "COMMIT");
    // The same through a second session, and under a row lock.
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT N FROM \"emp\" WHERE ID = 2"), (Rows{{"changed"}}));
    exec(*s, "UPDATE \"emp\" SET N = 'locked' WHERE ID = 2");
    exec(*other, "UPDATE EMP SET N = 'free' WHERE ID = 2"); // another table's row: no wait
    exec(*other, "COMMIT");
    exec(*s, "COMMIT");
    EXPECT_EQ(query(*other, "SELECT (SELECT N FROM EMP), (SELECT N FROM \"emp\") FROM DUAL"),
              (Rows{{"free", "locked"}}));
}

TEST_F(CaseNameTest, DroppingOneLeavesTheOthers)
{
    auto s = scott();
    makeThree(*s);
    exec(*s, "DROP TABLE \"Emp\"");
    exec(*s, "DROP INDEX \"emp_N\"");
    EXPECT_EQ(errorOf(*s, "SELECT * FROM \"Emp\""), 942);
    EXPECT_EQ(query(*s, "SELECT N FROM EMP"), (Rows{{"upper"}}));
    EXPECT_EQ(query(*s, "SELECT N FROM \"emp\""), (Rows{{"lower"}}));
    EXPECT_EQ(
        query(*s, "SELECT INDEX_NAME FROM USER_INDEXES WHERE UPPER(TABLE_NAME) = 'EMP' ORDER BY 1"),
        (Rows{{"EMP_N"}, {"EMP_PK"}, {"emp_pk"}}));
    exec(*s, "DROP TABLE \"emp\" PURGE");
    EXPECT_EQ(query(*s, "SELECT N FROM EMP"), (Rows{{"upper"}}));
    // And back from the recycle bin under its own name.
    exec(*s, "FLASHBACK TABLE \"Emp\" TO BEFORE DROP");
    EXPECT_EQ(query(*s, "SELECT N FROM \"Emp\""), (Rows{{"mixed"}}));
    EXPECT_EQ(
        query(*s, "SELECT TABLE_NAME FROM USER_TABLES WHERE UPPER(TABLE_NAME) = 'EMP' ORDER BY 1"),
        (Rows{{"EMP"}, {"Emp"}}));
    exec(*s, "CREATE TABLE \"emp\" (X NUMBER)");
    exec(*s, "INSERT INTO \"emp\" VALUES (7)");
    EXPECT_EQ(query(*s, "SELECT X FROM \"emp\""), (Rows{{"7"}}));
}

// A database written when the store named a table as Oracle writes it
// ("SCOTT.emp") opens with its rows, indexes and keys.
TEST_F(CaseNameTest, ADatabaseWithTheOldNamesStillOpens)
{
    const std::string file = dir_ + "/" + alias_ + "_old.db";
    std::filesystem::create_directories(dir_);
    for (const char *suffix : {"", "-wal", "-shm", ".seq"})
        std::filesystem::remove(file + suffix);
    {
        auto inst = vnsim::Instance::create(alias_ + "_old", "10.2.0.4", file);
        inst->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
        auto s = vnsim::Session::logon(inst, "scott", "tiger");
        exec(*s,
             "CREATE TABLE \"emp\" (ID NUMBER CONSTRAINT \"emp_pk\" PRIMARY KEY, N VARCHAR2(10))");
        exec(*s, "CREATE INDEX \"emp_n\" ON \"emp\" (N)");
        exec(*s, "INSERT INTO \"emp\" VALUES (1, 'kept')");
        exec(*s, "COMMIT");
        s.reset();
        inst.reset();
        vnsim::Instance::closeAll();
    }
    // Back to the old names, as an older simulator wrote them.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    auto run = [&](const std::string &sql) {
        char *err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    };
    run("ALTER TABLE \"SCOTT.^e^m^p\" RENAME TO \"SCOTT.emp\"");
    run("DROP INDEX \"SCOTT.^e^m^p_^p^k\"");
    run("CREATE UNIQUE INDEX \"SCOTT.emp_pk\" ON \"SCOTT.emp\" (\"ID\")");
    run("DROP INDEX \"SCOTT.^e^m^p_^n\"");
    run("CREATE INDEX \"SCOTT.emp_n\" ON \"SCOTT.emp\" (\"N\")");
    // Nor did an older simulator note that its names were looked at.
    run("DELETE FROM \"vn$meta\" WHERE key = 'store_names'");
    sqlite3_close(db);

    auto inst = vnsim::Instance::create(alias_ + "_old", "10.2.0.4", file);
    auto s = vnsim::Session::logon(inst, "scott", "tiger");
    EXPECT_EQ(query(*s, "SELECT ID, N FROM \"emp\""), (Rows{{"1", "kept"}}));
    EXPECT_EQ(errorOf(*s, "INSERT INTO \"emp\" VALUES (1, 'twice')"), 1);
    exec(*s, "CREATE TABLE EMP (ID NUMBER)");
    exec(*s, "INSERT INTO EMP VALUES (5)");
    exec(*s, "DROP INDEX \"emp_n\"");
    EXPECT_EQ(
        query(*s, "SELECT (SELECT COUNT(*) FROM EMP), (SELECT COUNT(*) FROM \"emp\") FROM DUAL"),
        (Rows{{"1", "1"}}));
    EXPECT_EQ(
        rawRows(file, "SELECT name FROM sqlite_master WHERE name LIKE 'SCOTT.%' ORDER BY name"),
        (Rows{{"SCOTT.EMP"}, {"SCOTT.^e^m^p"}, {"SCOTT.^e^m^p_^p^k"}}));
    s.reset();
    inst.reset();
    vnsim::Instance::closeAll();
}

} // namespace
