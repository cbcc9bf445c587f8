// The statements of the synonym, database link, library, directory and Java
// editors without a window: quoting of names and values, the clauses each
// option adds, and the rules of link names and link passwords.
#include "editors/objects/vnsmallddl.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(SmallDDL, Synonyms)
{
    const struct
    {
        const char *what;
        bool pub, replace;
        QString name, target, link, first;
    } cases[] = {
        {"private", false, false, "SCOTT.S", "HR.T", "", "CREATE SYNONYM SCOTT.S FOR HR.T"},
        {"public", true, false, "S", "HR.T", "", "CREATE PUBLIC SYNONYM S FOR HR.T"},
        {"replaced", false, true, "S", "T", "", "CREATE OR REPLACE SYNONYM S FOR T"},
        {"over a link", false, false, "S", "HR.T", "remote.sales",
         "CREATE SYNONYM S FOR HR.T@\"remote.sales\""},
        {"blank link", false, false, "S", "T", "  ", "CREATE SYNONYM S FOR T"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SynonymCreateLines(c.pub, c.replace, c.name, c.target, c.link),
                  (QStringList{c.first, u"/"_qs}));
    }
    EXPECT_EQ(SynonymDropStatement(u"PUBLIC"_qs, u"s1"_qs), u"DROP PUBLIC SYNONYM \"s1\""_qs);
    EXPECT_EQ(SynonymDropStatement(u"SCOTT"_qs, u"S1"_qs), u"DROP SYNONYM SCOTT.S1"_qs);
}

TEST(SmallDDL, DatabaseLinks)
{
    const struct
    {
        const char *what;
        bool pub;
        QString user, password, connect;
        QStringList lines;
    } cases[] = {
        {"user and password keep their case", false, "SCOTT", "Ti ger!", "ORCL",
         {"CREATE DATABASE LINK L", "CONNECT TO SCOTT", "IDENTIFIED BY \"Ti ger!\"",
          "USING 'ORCL'", "/"}},
        {"current user has no password", true, "CURRENT_USER", "x", "ORCL",
         {"CREATE PUBLIC DATABASE LINK L", "CONNECT TO CURRENT_USER", "USING 'ORCL'", "/"}},
        {"loaded password of blanks shows the gap", false, "SCOTT", "          ", "",
         {"CREATE DATABASE LINK L", "CONNECT TO SCOTT", "IDENTIFIED BY           ", "/"}},
        {"no user", false, "", "", "it's",
         {"CREATE DATABASE LINK L", "USING 'it''s'", "/"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DBLinkCreateLines(c.pub, u"L"_qs, c.user, c.password, c.connect), c.lines);
    }
    EXPECT_EQ(DBLinkDropStatement(true, u"L.SALES"_qs), u"DROP PUBLIC DATABASE LINK \"L.SALES\""_qs);
    EXPECT_EQ(DBLinkDropStatement(false, u"L"_qs), u"DROP DATABASE LINK L"_qs);
}

TEST(SmallDDL, DatabaseLinkDomain)
{
    EXPECT_EQ(DBLinkNameWithDomain(u"REMOTE"_qs, u"SALES"_qs), u"REMOTE.SALES"_qs);
    EXPECT_EQ(DBLinkNameWithDomain(u"REMOTE.HQ"_qs, u"SALES"_qs), u"REMOTE.HQ"_qs);
    EXPECT_EQ(DBLinkNameWithDomain(u"REMOTE"_qs, u" "_qs), u"REMOTE"_qs);
}

TEST(SmallDDL, SourceLinesWithoutAPassword)
{
    const struct
    {
        QStringList lines;
        bool lacks;
    } cases[] = {
        {{"CREATE DATABASE LINK L", "CONNECT TO S", "IDENTIFIED BY          ", "USING 'X'"}, true},
        {{"CREATE DATABASE LINK L", "CONNECT TO S", "IDENTIFIED BY \"\""}, true},
        {{"CONNECT TO S IDENTIFIED BY"}, false},
        {{"CONNECT TO S", "IDENTIFIED BY pw"}, false},
        {{"CONNECT TO S", "identified by"}, false}, // only the exact words count
        {{"CREATE DATABASE LINK L USING 'X'"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toStdString());
        EXPECT_EQ(DBLinkSourceLacksPassword(c.lines), c.lacks);
    }
}

TEST(SmallDDL, LibrariesAndDirectories)
{
    EXPECT_EQ(LibraryCreateLines(false, u"SCOTT.LIBC"_qs, u"/usr/lib/libc.so"_qs),
              (QStringList{"CREATE LIBRARY SCOTT.LIBC", "AS '/usr/lib/libc.so'", "/"}));
    EXPECT_EQ(LibraryCreateLines(true, u"LIBC"_qs, u"/opt/o'k.so"_qs),
              (QStringList{"CREATE OR REPLACE LIBRARY LIBC", "AS '/opt/o''k.so'", "/"}));
    EXPECT_EQ(DirectoryCreateLines(false, u"D"_qs, u"/data/In"_qs),
              (QStringList{"CREATE DIRECTORY D", "AS '/data/In'", "/"}));
    EXPECT_EQ(DirectoryCreateLines(true, u"D"_qs, u"/data/In"_qs).first(),
              u"CREATE OR REPLACE DIRECTORY D"_qs);
}

TEST(SmallDDL, JavaClassesAndResources)
{
    EXPECT_EQ(JavaClassCreateLines(false, true, u"SCOTT"_qs, u"JAVA_DIR"_qs, u"Hello.class"_qs),
              (QStringList{"CREATE AND COMPILE JAVA CLASS SCHEMA SCOTT",
                           "USING BFILE (JAVA_DIR, 'Hello.class')", "/"}));
    EXPECT_EQ(JavaClassCreateLines(true, false, QString(), u"java dir"_qs, u"A.class"_qs),
              (QStringList{"CREATE OR REPLACE JAVA CLASS ",
                           "USING BFILE (\"java dir\", 'A.class')", "/"}));
    EXPECT_EQ(JavaResourceCreateLines(false, u"SCOTT.\"app.properties\""_qs, u"D"_qs,
                                      u"app.properties"_qs),
              (QStringList{"CREATE JAVA RESOURCE NAMED SCOTT.\"app.properties\"",
                           "USING BFILE (D, 'app.properties')", "/"}));
    EXPECT_EQ(JavaResourceCreateLines(true, u"R"_qs, u"D"_qs, u"r.txt"_qs).first(),
              u"CREATE OR REPLACE JAVA RESOURCE NAMED R"_qs);
}
