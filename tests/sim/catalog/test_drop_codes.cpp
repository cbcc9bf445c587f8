// The "does not exist" error of each DROP form: the code the server gives
// for an object that is already gone, which the object list's drop lets
// pass; and the refusals that need the drop's options.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

struct DropCase {
    const char *statement;
    int error;
};

// A failing case names itself by its statement.
void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.statement;
}

class DropCodeTest : public SimTest, public ::testing::WithParamInterface<DropCase>
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
        inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    }
};

TEST_P(DropCodeTest, MissingObjectGivesItsCode)
{
    const DropCase &c = GetParam();
    auto b = vnsim::Session::logon(inst_, "boss", "pw");
    std::string message;
    EXPECT_EQ(errorOf(*b, c.statement, &message), c.error) << c.statement << ": " << message;
    char code[16];
    std::snprintf(code, sizeof code, "ORA-%05d", c.error);
    EXPECT_NE(message.find(code), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DropCodeTest,
    ::testing::Values(DropCase{"DROP TABLE BOSS.NONE", 942}, DropCase{"DROP VIEW BOSS.NONE", 942},
                      DropCase{"DROP INDEX BOSS.NONE", 1418},
                      DropCase{"DROP PROCEDURE BOSS.NONE", 4043},
                      DropCase{"DROP FUNCTION BOSS.NONE", 4043},
                      DropCase{"DROP PACKAGE BOSS.NONE", 4043},
                      DropCase{"DROP PACKAGE BODY BOSS.NONE", 4043},
                      DropCase{"DROP TYPE BOSS.NONE", 4043},
                      DropCase{"DROP LIBRARY BOSS.NONE", 4043},
                      DropCase{"DROP DIRECTORY NONE", 4043},
                      DropCase{"DROP TRIGGER BOSS.NONE", 4080},
                      DropCase{"DROP SEQUENCE BOSS.NONE", 2289},
                      DropCase{"DROP CLUSTER BOSS.NONE", 943},
                      DropCase{"DROP PUBLIC SYNONYM NONE", 1432},
                      DropCase{"DROP SYNONYM BOSS.NONE", 1434},
                      DropCase{"DROP MATERIALIZED VIEW BOSS.NONE", 12003},
                      DropCase{"DROP DATABASE LINK NONE", 2024},
                      DropCase{"DROP PUBLIC DATABASE LINK NONE", 2024}));

// A materialized view log of a table that has none.
TEST_F(DropCodeTest, MissingLogOfAnExistingTable)
{
    auto b = vnsim::Session::logon(inst_, "boss", "pw");
    exec(*b, "CREATE TABLE BOSS.M (ID NUMBER PRIMARY KEY)");
    std::string message;
    EXPECT_EQ(errorOf(*b, "DROP MATERIALIZED VIEW LOG ON BOSS.M", &message), 12002) << message;
}

// The refusals the drop's options are there for, and the options that pass
// them.
TEST_F(DropCodeTest, OptionsThatTheRefusalsNeed)
{
    auto b = vnsim::Session::logon(inst_, "boss", "pw");
    exec(*b, "CREATE TABLE BOSS.P (ID NUMBER CONSTRAINT P_PK PRIMARY KEY)");
    exec(*b, "CREATE TABLE BOSS.C (ID NUMBER CONSTRAINT C_FK REFERENCES BOSS.P)");
    EXPECT_EQ(errorOf(*b, "DROP TABLE BOSS.P"), 2449);
    EXPECT_EQ(errorOf(*b, "DROP TABLE BOSS.P CASCADE CONSTRAINTS PURGE"), 0);
    EXPECT_TRUE(query(*b, "SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = 'BOSS' AND "
                          "CONSTRAINT_NAME = 'C_FK'")
                    .empty());
    // A quoted name with a blank is one name, not a name and an option.
    exec(*b, "CREATE TABLE BOSS.\"EMP PURGE\" (ID NUMBER)");
    exec(*b, "CREATE TABLE BOSS.EMP (ID NUMBER)");
    EXPECT_EQ(errorOf(*b, "DROP TABLE BOSS.\"EMP PURGE\""), 0);
    EXPECT_EQ(query(*b, "SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = 'BOSS' AND TABLE_NAME "
                        "LIKE 'EMP%'"),
              (Rows{{"EMP"}}));
    EXPECT_EQ(query(*b, "SELECT ORIGINAL_NAME FROM DBA_RECYCLEBIN WHERE OWNER = 'BOSS' AND "
                        "ORIGINAL_NAME LIKE 'EMP%'"),
              (Rows{{"EMP PURGE"}}));
}

// A table that goes to the recycle bin leaves its foreign keys behind, so
// that its parent can be dropped next; a flashback brings it back without
// them.
TEST_F(DropCodeTest, RecycleBinKeepsNoForeignKeys)
{
    auto b = vnsim::Session::logon(inst_, "boss", "pw");
    exec(*b, "CREATE TABLE BOSS.P (ID NUMBER CONSTRAINT P_PK PRIMARY KEY)");
    exec(*b, "CREATE TABLE BOSS.C (ID NUMBER CONSTRAINT C_FK REFERENCES BOSS.P, N NUMBER)");
    exec(*b, "INSERT INTO BOSS.P VALUES (1)");
    exec(*b, "INSERT INTO BOSS.C VALUES (1, 5)");
    exec(*b, "COMMIT");
    EXPECT_EQ(errorOf(*b, "DROP TABLE BOSS.P"), 2449);
    EXPECT_EQ(errorOf(*b, "DROP TABLE BOSS.C"), 0);
    EXPECT_EQ(errorOf(*b, "DROP TABLE BOSS.P"), 0);
    EXPECT_EQ(errorOf(*b, "FLASHBACK TABLE BOSS.C TO BEFORE DROP"), 0);
    EXPECT_EQ(query(*b, "SELECT ID, N FROM BOSS.C"), (Rows{{"1", "5"}}));
    EXPECT_TRUE(query(*b, "SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = 'BOSS' AND "
                          "CONSTRAINT_TYPE = 'R'")
                    .empty());
    // Rows that no parent key stands behind any more are accepted.
    EXPECT_EQ(errorOf(*b, "INSERT INTO BOSS.C VALUES (2, 6)"), 0);
}

} // namespace
