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
        // A server name never holds "@": the password runs to the last one.
        {{"/U=a/b@c@d"}, "a", "b@c", "d", 0, 0, false, true},
        {{"/U=scott/p@ss/w@orcl"}, "scott", "p@ss/w", "orcl", 0, 0, false, true},
        // The password after the server, as users type it too.
        {{"/U=x@y/pw"}, "x", "pw", "y", 0, 0, false, true},
        {{"/U=x@y/p@w/d"}, "x", "p@w/d", "y", 0, 0, false, true},
        {{"/U=x@y/"}, "x", "", "y", 0, 0, false, true},
        // Easy-connect identifiers hold a "/" of their own.
        {{"/U=scott/tiger@host:1521/orcl"}, "scott", "tiger", "host:1521/orcl", 0, 0, false, true},
        {{"/U=scott@host:1521/orcl"}, "scott", "", "host:1521/orcl", 0, 0, false, false},
        {{"/U=scott@//host/orcl"}, "scott", "", "//host/orcl", 0, 0, false, false},
        {{"/U=scott@[::1]:1521/orcl"}, "scott", "", "[::1]:1521/orcl", 0, 0, false, false},
        {{"/U=scott/tiger@\"host:1521/orcl\""}, "scott", "tiger", "host:1521/orcl", 0, 0, false,
         true},
        // Quoted names and passwords may hold what the form uses.
        {{"/U=scott/\"p/w@d\"@orcl"}, "scott", "p/w@d", "orcl", 0, 0, false, true},
        {{"/U=scott/\"p/w\""}, "scott", "p/w", "", 0, 0, false, true},
        {{"/U=\"Mixed/Case\"/pw@db"}, "Mixed/Case", "pw", "db", 0, 0, false, true},
        {{"/U=x@y/\"p@w\""}, "x", "p@w", "y", 0, 0, false, true},
        // A quote that closes before an "@" that is not the last one ends no
        // password: the server still comes after the last "@".
        {{"/U=a/\"p@w\"@db\"q\"@orcl"}, "a", "\"p@w\"@db\"q\"", "orcl", 0, 0, false, true},
        // An unclosed quote is just a character.
        {{"/U=scott/\"pw@db"}, "scott", "\"pw", "db", 0, 0, false, true},
        {{"/U=\"scott"}, "\"scott", "", "", 0, 0, false, false},
        {{"/U=/pw@db"}, "", "pw", "db", 0, 0, false, false},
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

TEST(CommandLine, EveryByteOfThePasswordIsWipedWhereverItStood)
{
    const std::pair<const char *, const char *> cases[] = {
        {"varnolt", "varnolt"},
        {"/U=scott/tiger@orcl", "/U=scott/*****@orcl"},
        {"/u=sys/s3cret", "/u=sys/******"},
        {"/U=me@host", "/U=me@host"},
        {"/SYSDBA", "/SYSDBA"},
        {"/U=x@y/pw", "/U=x@y/**"},
        {"/U=x@y/p@w/d", "/U=x@y/*****"},
        {"/U=scott/p@ss@orcl", "/U=scott/****@orcl"},
        {"/U=scott/tiger@host:1521/orcl", "/U=scott/*****@host:1521/orcl"},
        {"/U=scott@host:1521/orcl", "/U=scott@host:1521/orcl"},
        {"/U=scott/\"p/w@d\"@orcl", "/U=scott/*******@orcl"},
        {"/U=\"a/b\"/pw", "/U=\"a/b\"/**"},
        {"/U=x@y/\"p@w\"", "/U=x@y/*****"},
        {"/U=a/\"p@w\"@db\"q\"@orcl", "/U=a/***********@orcl"},
        {"/U=sys/\xE6\x97\xA5\xE6\x9C\xAC@db", "/U=sys/******@db"},
        // A byte that is no UTF-8 (a password typed in another code page).
        {"/U=a/\"p@w\xA4\"@db", "/U=a/******@db"},
        {"/U=a@db/\x93\xfa", "/U=a@db/**"},
        {"/U=", "/U="},
        {"/", "/"},
        {"/U", "/U"},
        {"/X=a/b", "/X=a/b"},
    };
    std::vector<std::string> storage;
    for (const auto &c : cases)
        storage.push_back(c.first);
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    // The program's own name is never an argument, whatever it looks like.
    std::string self = "/U=a/b";
    argv[0] = self.data();
    vn::WipeCommandLinePasswords(int(argv.size()), argv.data());
    EXPECT_STREQ(argv[0], "/U=a/b");
    for (size_t i = 1; i < argv.size(); ++i)
        EXPECT_STREQ(argv[i], cases[i].second) << cases[i].first;
    // What the parse saw as the password is gone from the wiped strings.
    for (size_t i = 1; i < argv.size(); ++i) {
        const TvnCommandLine cl = ParseCommandLine({QString::fromUtf8(cases[i].first)});
        if (!cl.Password.isEmpty()) {
            EXPECT_FALSE(QString::fromUtf8(argv[i]).contains(cl.Password)) << cases[i].first;
        }
    }
}
