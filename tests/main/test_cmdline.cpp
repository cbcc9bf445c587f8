#include "main/vncmdline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using vn::ParseCommandLine;
using vn::TvnCommandLine;

namespace
{

struct Case
{
    std::vector<const char *> args;
    const char *user, *password, *server;
    int mode, forced;
    bool debug, atOnce;
};

} // namespace

TEST(CommandLine, TableOfArguments)
{
    const Case cases[] = {
        {{}, "", "", "", 0, 0, false, false},
        {{"/U=scott/tiger@orcl"}, "scott", "tiger", "orcl", 0, 0, false, true},
        {{"/U=scott@orcl"}, "scott", "", "orcl", 0, 0, false, false},
        {{"/U=scott/@orcl"}, "scott", "", "orcl", 0, 0, false, true},
        {{"/U=scott"}, "scott", "", "", 0, 0, false, false},
        {{"/u=Scott/TiGer@Orcl"}, "Scott", "TiGer", "Orcl", 0, 0, false, true},
        {{"/SYSDBA"}, "", "", "", 1, 0, false, false},
        {{"/sysdba", "/SysOper"}, "", "", "", 2, 0, false, false},
        {{"/SYSOPER", "/SYSDBA", "/U=sys/pw@db"}, "sys", "pw", "db", 1, 0, false, true},
        {{"/V=90200"}, "", "", "", 0, 90200, false, false},
        {{"/v=abc"}, "", "", "", 0, 0, false, false},
        {{"/V=90200", "/V=x"}, "", "", "", 0, 0, false, false},
        {{"/d"}, "", "", "", 0, 0, true, false},
        {{"/U=a/b@c", "/U=d@e"}, "d", "", "e", 0, 0, false, false},
        {{"/U=a/b@c@d"}, "a", "b", "c@d", 0, 0, false, true},
        {{"other", "/X"}, "", "", "", 0, 0, false, false},
    };
    for (const Case &c : cases) {
        QStringList args;
        std::string shown;
        for (const char *a : c.args) {
            args << QString::fromUtf8(a);
            shown += std::string(a) + " ";
        }
        const TvnCommandLine cl = ParseCommandLine(args);
        SCOPED_TRACE(shown);
        EXPECT_EQ(cl.User, QString::fromUtf8(c.user));
        EXPECT_EQ(cl.Password, QString::fromUtf8(c.password));
        EXPECT_EQ(cl.Server, QString::fromUtf8(c.server));
        EXPECT_EQ(cl.Mode, c.mode);
        EXPECT_EQ(cl.ForcedServerVersion, c.forced);
        EXPECT_EQ(cl.DebugAlwaysEnabled, c.debug);
        EXPECT_EQ(cl.LogonAtOnce(), c.atOnce);
    }
}

TEST(CommandLine, PasswordIsWipedFromTheArgumentStringsOnly)
{
    std::vector<std::string> storage{"varnolt", "/U=scott/tiger@orcl", "/u=sys/s3cret",
                                     "/U=me@host", "/SYSDBA", "/U=x@y/pw"};
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    vn::WipeCommandLinePasswords(int(argv.size()), argv.data());
    EXPECT_STREQ(argv[0], "varnolt");
    EXPECT_STREQ(argv[1], "/U=scott/*****@orcl");
    EXPECT_STREQ(argv[2], "/u=sys/******");
    EXPECT_STREQ(argv[3], "/U=me@host");
    EXPECT_STREQ(argv[4], "/SYSDBA");
    EXPECT_STREQ(argv[5], "/U=x@y/**");
}
