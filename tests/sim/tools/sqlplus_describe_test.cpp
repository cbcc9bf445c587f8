// sqlplus DESCRIBE of code reached through synonyms: private, PUBLIC and
// chained ones, supplied packages among them, as the object they name.
#include "toolrun.h"

using namespace tooltest;

namespace {

TEST_F(ToolFixture, SqlPlusDescribesCodeThroughSynonyms)
{
    sys("CREATE USER LIB IDENTIFIED BY lib");
    sys("GRANT CONNECT, RESOURCE TO LIB");
    sys("CREATE OR REPLACE FUNCTION lib.twice(n IN NUMBER, note VARCHAR2 DEFAULT 'x') RETURN NUMBER IS BEGIN "
        "RETURN n * 2; END;");
    sys("CREATE OR REPLACE PROCEDURE lib.reset(flag OUT VARCHAR2) IS BEGIN flag := 'Y'; END;");
    sys("GRANT EXECUTE ON lib.twice TO SCOTT");
    sys("GRANT EXECUTE ON lib.reset TO SCOTT");
    sys("CREATE PUBLIC SYNONYM twice_all FOR lib.twice");
    scott("CREATE SYNONYM twice_mine FOR lib.twice");
    scott("CREATE SYNONYM twice_again FOR twice_mine");
    scott("CREATE SYNONYM do_reset FOR lib.reset");
    const std::string head = " Argument Name                  Type                    In/Out Default?\n"
                             " ------------------------------ ----------------------- ------ --------\n";
    const std::string twice = " RETURNS NUMBER\n" + head +
                              " N                              NUMBER                  IN\n"
                              " NOTE                           VARCHAR2                IN     DEFAULT\n";
    struct Case {
        std::string command, expected;
    } cases[] = {
        {"desc twice_all", "FUNCTION twice_all" + twice},
        {"desc twice_mine", "FUNCTION twice_mine" + twice},
        {"desc twice_again", "FUNCTION twice_again" + twice},
        {"desc scott.twice_mine", "FUNCTION scott.twice_mine" + twice},
        {"desc do_reset", "PROCEDURE do_reset\n" + head + " FLAG                           VARCHAR2                OUT\n"},
        // A schema named is searched alone: PUBLIC synonyms stand for no one's.
        {"desc scott.twice_all", "ERROR:\nORA-04043: object scott.twice_all does not exist\n\n"},
    };
    for (const Case &c : cases) {
        writeFile(dir_ + "/s.sql", c.command + "\nexit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
        EXPECT_EQ(r.out, c.expected) << c.command;
    }
}

// A supplied package through its PUBLIC synonym and by its owner's name.
TEST_F(ToolFixture, SqlPlusDescribesSuppliedPackages)
{
    for (const char *name : {"dbms_output", "sys.dbms_output", "SYS.DBMS_OUTPUT"}) {
        writeFile(dir_ + "/s.sql", std::string("desc ") + name + "\nexit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
        EXPECT_EQ(r.out.find("ORA-04043"), std::string::npos) << name << "\n" << r.out;
        EXPECT_NE(r.out.find("PROCEDURE PUT_LINE\n Argument Name                  Type                    In/Out "
                             "Default?\n ------------------------------ ----------------------- ------ --------\n"
                             " A                              VARCHAR2                IN\n"),
                  std::string::npos)
            << name << "\n" << r.out;
        EXPECT_NE(r.out.find("PROCEDURE NEW_LINE\n"), std::string::npos) << name;
    }
}

} // namespace
