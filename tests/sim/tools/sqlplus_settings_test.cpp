// sqlplus SET options that report on themselves or on the statements run:
// SHOWMODE's old and new values.
#include "toolrun.h"

using namespace tooltest;

namespace {

class SqlPlusSettings : public ToolFixture {
protected:
    ToolRun script(const std::string &text)
    {
        writeFile(dir_ + "/s.sql", text + "exit\n");
        return run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
    }
};

TEST_F(SqlPlusSettings, ShowModeListsEachSettingAsItWasAndBecame)
{
    struct Case {
        const char *commands, *expected;
    } cases[] = {
        {"set showmode on\n", "new: showmode BOTH\n"},
        {"set showmode on\nset pagesize 30 linesize 100\n",
         "new: showmode BOTH\nold: pagesize 14\nnew: pagesize 30\nold: linesize 80\nnew: linesize 100\n"},
        {"set showmode on\nset feedback off\nshow showmode\n",
         "new: showmode BOTH\nold: FEEDBACK ON for 6 or more rows\nnew: feedback OFF\nshowmode BOTH\n"},
        // Turned off, it lists only the side it was on; then nothing.
        {"set showmode on\nset showmode off\nset pagesize 5\nshow showmode\n",
         "new: showmode BOTH\nold: showmode BOTH\nshowmode OFF\n"},
        {"set pagesize 5\n", ""},
    };
    for (const Case &c : cases) {
        ToolRun r = script(c.commands);
        EXPECT_EQ(r.out, c.expected) << c.commands;
    }
}

} // namespace
