// An external table's DDL reaches the server's answer that it has none,
// whatever its driver's access parameters hold: they are not SQL.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class ExternalTableTest : public SimTest {
};

TEST_F(ExternalTableTest, AnyAccessParametersAnswerUnimplemented)
{
    auto s = scott();
    const std::string head = "CREATE TABLE ext (id NUMBER, name VARCHAR2(10)) ORGANIZATION EXTERNAL (TYPE "
                             "ORACLE_LOADER DEFAULT DIRECTORY data_dir ";
    const std::string tail = " LOCATION ('f.dat')) REJECT LIMIT UNLIMITED";
    for (const std::string params : {
             "ACCESS PARAMETERS (RECORDS DELIMITED BY NEWLINE LOGFILE log_file_dir:'x.log' BADFILE "
             "bad_dir:'x.bad' FIELDS TERMINATED BY ',' (id, name))",
             // parentheses in quotes, nested ones, a bare colon and a hash
             "ACCESS PARAMETERS (RECORDS DELIMITED BY ')' FIELDS (id POSITION(1:3) CHAR(3), name "
             "POSITION(4:13)) # note)",
             "access parameters\n(\n  records delimited by newline\n  fields terminated by \":\" missing field "
             "values are null\n)",
             "ACCESS PARAMETERS (RECORDS DELIMITED BY NEWLINE -- the loader's own (comment\n"
             "LOGFILE d:'x.log' FIELDS TERMINATED BY ',')",
             "",
         }) {
        std::string msg;
        EXPECT_EQ(errorOf(*s, head + params + tail, &msg), 3001) << params << ": " << msg;
    }
    EXPECT_EQ(query(*s, "SELECT count(*) FROM user_tables WHERE table_name = 'EXT'"), (Rows{{"0"}}));
    // Text that stops before its closing parenthesis is still refused as
    // SQL; and outside ACCESS PARAMETERS a colon is what it always was.
    EXPECT_EQ(errorOf(*s, head + "ACCESS PARAMETERS (RECORDS :'x'"), 911);
    EXPECT_EQ(errorOf(*s, "SELECT 1 FROM dual WHERE 1 = :'x'"), 911);
}

} // namespace
