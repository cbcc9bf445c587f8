// The error a foreign key gives through the home's sqlplus names the key the
// statement broke, and the failed statement leaves nothing behind.
#include "toolrun.h"

using namespace tooltest;

namespace {

class SqlPlusKeyErrors : public ToolFixture {
};

TEST_F(SqlPlusKeyErrors, TheBrokenKeyIsNamed)
{
    sys("CREATE USER fk IDENTIFIED BY fk");
    sys("GRANT CONNECT, RESOURCE TO fk");
    const std::string setup = "create table fkp1 (id number primary key);\n"
                              "create table fkp2 (id number primary key);\n"
                              "create table fkc (id number primary key, a number constraint fkc_a_fk references "
                              "fkp1, b number constraint fkc_b_fk references fkp2);\n"
                              "insert into fkp1 values (1);\ninsert into fkp2 values (1);\n"
                              "insert into fkp2 values (2);\ninsert into fkc values (1, 1, 1);\ncommit;\n";
    const struct {
        const char *sql, *error;
    } cases[] = {
        {"insert into fkc values (2, 1, 2);", nullptr},
        {"insert into fkc values (3, 1, 3);",
         "ORA-02291: integrity constraint (FK.FKC_B_FK) violated - parent key not found"},
        {"insert into fkc values (3, 3, 1);",
         "ORA-02291: integrity constraint (FK.FKC_A_FK) violated - parent key not found"},
        {"update fkc set b = b + 5;", "ORA-02291: integrity constraint (FK.FKC_B_FK) violated - parent key not found"},
        {"delete from fkp2 where id = 2;", "ORA-02292: integrity constraint (FK.FKC_B_FK) violated - child record found"},
    };
    std::string script = "set heading off feedback off pagesize 0\n" + setup;
    for (const auto &c : cases)
        script += std::string(c.sql) + "\nselect 'rows ' || count(*) || ' ' || sum(a) || ' ' || sum(b) from fkc;\n";
    ToolRun r = run("sqlplus", {"-S", "fk/fk@tools"}, script + "exit\n", dir_);
    EXPECT_EQ(r.code, 0) << r.out;
    // After each statement the rows it left: the first one's new row, and
    // nothing of the failed ones.
    size_t at = 0;
    for (const auto &c : cases) {
        if (c.error) {
            const size_t e = r.out.find(c.error, at);
            EXPECT_NE(e, std::string::npos) << c.sql << "\n" << r.out;
            if (e != std::string::npos)
                at = e;
        }
        const size_t rows = r.out.find("rows 2 2 3\n", at);
        EXPECT_NE(rows, std::string::npos) << c.sql << "\n" << r.out;
        if (rows != std::string::npos)
            at = rows + 1;
    }
}

} // namespace
