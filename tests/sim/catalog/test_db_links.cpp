// Database links: a loopback link answers queries over @link and synonyms
// for remote objects; a link to a service no database answers to, an unknown
// link and a link user that does not exist fail as the server does.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DbLinkTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "GRANT CREATE DATABASE LINK, CREATE SYNONYM TO scott");
        inst_->exec("SYS", "CREATE USER hr IDENTIFIED BY p");
        inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO hr");
        s_ = scott();
        exec(*s_, "CREATE TABLE pets (id NUMBER, name VARCHAR2(10))");
        exec(*s_, "INSERT INTO pets VALUES (1, 'Tama')");
        exec(*s_, "INSERT INTO pets VALUES (2, 'Pochi')");
        exec(*s_, "COMMIT");
        auto hr = vnsim::Session::logon(inst_, "hr", "p");
        exec(*hr, "CREATE TABLE regions (id NUMBER, name VARCHAR2(10))");
        exec(*hr, "INSERT INTO regions VALUES (7, 'Kanto')");
        exec(*hr, "COMMIT");
        exec(*hr, "GRANT SELECT ON regions TO scott");
        exec(*s_, "CREATE DATABASE LINK loop CONNECT TO scott IDENTIFIED BY tiger USING '" + alias_ + "'");
        exec(*s_, "CREATE DATABASE LINK mine USING '" + alias_ + "'");
        exec(*s_, "CREATE DATABASE LINK far CONNECT TO scott IDENTIFIED BY tiger USING 'nowhere_db'");
        exec(*s_, "CREATE DATABASE LINK ghost CONNECT TO nobody IDENTIFIED BY x USING '" + alias_ + "'");
    }
    std::unique_ptr<vnsim::Session> s_;
};

struct LinkCase {
    const char *setup; // run first when not empty
    const char *sql;
    Rows rows;
    int error;
};

TEST_F(DbLinkTest, QueriesOverALoopbackLinkReadTheSameDatabase)
{
    const LinkCase cases[] = {
        {"", "SELECT COUNT(*) FROM DUAL@loop", {{"1"}}, 0},
        {"", "SELECT name FROM pets@loop ORDER BY id", {{"Tama"}, {"Pochi"}}, 0},
        {"", "SELECT p.name FROM pets@LOOP p WHERE p.id = 2", {{"Pochi"}}, 0},
        {"", "SELECT name FROM hr.regions@loop", {{"Kanto"}}, 0},
        {"", "SELECT COUNT(*) FROM pets@mine", {{"2"}}, 0},
        {"CREATE SYNONYM rpets FOR pets@loop", "SELECT COUNT(*) FROM rpets", {{"2"}}, 0},
        {"CREATE SYNONYM rreg FOR hr.regions@loop", "SELECT id FROM rreg", {{"7"}}, 0},
        {"", "SELECT * FROM pets@nolink", {}, 2019},
        {"", "SELECT * FROM DUAL@far", {}, 12154},
        {"", "SELECT * FROM DUAL@ghost", {}, 1017},
        {"", "SELECT * FROM missing@loop", {}, 942},
        {"CREATE SYNONYM fpets FOR pets@far", "SELECT * FROM fpets", {}, 12154},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.sql);
        if (*c.setup)
            exec(*s_, c.setup);
        if (c.error)
            EXPECT_EQ(errorOf(*s_, c.sql), c.error);
        else
            EXPECT_EQ(query(*s_, c.sql), c.rows);
    }
}

TEST_F(DbLinkTest, RemoteSynonymsShowTheirLink)
{
    exec(*s_, "CREATE SYNONYM rpets FOR pets@loop");
    exec(*s_, "CREATE SYNONYM rreg FOR hr.regions@loop");
    EXPECT_EQ(query(*s_, "SELECT synonym_name, NVL(table_owner, '-'), table_name, db_link FROM user_synonyms "
                         "ORDER BY 1"),
              (Rows{{"RPETS", "-", "PETS", "LOOP"}, {"RREG", "HR", "REGIONS", "LOOP"}}));
}

TEST_F(DbLinkTest, PublicLinksServeEveryUserAndPrivateOnesOnlyTheirOwner)
{
    auto dba = this->dba();
    exec(*dba, "CREATE PUBLIC DATABASE LINK everyone USING '" + alias_ + "'");
    auto hr = vnsim::Session::logon(inst_, "hr", "p");
    EXPECT_EQ(query(*hr, "SELECT name FROM regions@everyone"), (Rows{{"Kanto"}}));
    EXPECT_EQ(errorOf(*hr, "SELECT * FROM DUAL@loop"), 2019);
    exec(*s_, "DROP DATABASE LINK loop");
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM DUAL@loop"), 2019);
}

} // namespace
