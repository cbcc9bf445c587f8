// The statements of the script name table: entries split into schema and
// table, every name quoted, PUBLIC read through the bare name.
#include "options/rnametable.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(NameTable, EntriesSplitAtTheFirstDot)
{
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"SCOTT.NAMES", "SCOTT", "NAMES"},
        {"NAMES", "", "NAMES"},
        {"A.B.C", "A", "B.C"},
        {"", "", ""},
    };
    for (const auto &[entry, schema, table] : cases) {
        const TvnNameTable t = SplitNameTable(QString::fromLatin1(entry));
        EXPECT_EQ(t.Schema, QString::fromLatin1(schema)) << entry;
        EXPECT_EQ(t.Table, QString::fromLatin1(table)) << entry;
    }
}

TEST(NameTable, StatementsQuoteEveryName)
{
    EXPECT_EQ(NameTableSelectSQL({u"SCOTT"_qs, u"NAMES"_qs}),
              u"SELECT OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM SCOTT.NAMES"_qs);
    EXPECT_EQ(NameTableSelectSQL({u"PUBLIC"_qs, u"NAMES"_qs}),
              u"SELECT OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM NAMES"_qs);
    EXPECT_EQ(NameTableSelectSQL({u"Mixed"_qs, u"x; DROP TABLE T"_qs}),
              u"SELECT OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM \"Mixed\".\"x; DROP TABLE T\""_qs);
    EXPECT_EQ(NameTableCreateSQL({u"SCOTT"_qs, u"NAMES"_qs}),
              u"CREATE TABLE SCOTT.NAMES(  OWNER       VARCHAR2(255),  OBJECT_NAME VARCHAR2(255),"
              "  OBJECT_TYPE VARCHAR2(255),  SCRIPT_NAME VARCHAR2(255))"_qs);
}

TEST(NameTable, InitialDataOfTheUserOrOfAllObjects)
{
    const QString own = NameTableInitialDataSQL({u"SCOTT"_qs, u"NAMES"_qs}, false, u"O'HARA"_qs);
    EXPECT_TRUE(own.contains(u"SELECT 'O''HARA' OWNER, OBJECT_NAME, OBJECT_TYPE FROM USER_OBJECTS;"_qs));
    EXPECT_TRUE(own.contains(u"INSERT INTO SCOTT.NAMES\r\n"_qs));
    EXPECT_TRUE(own.contains(u"RDATA.OBJECT_NAME || '.SQL');"_qs));
    EXPECT_TRUE(own.startsWith(u"DECLARE\r\n"_qs));
    // The rows are committed by the block that inserts them.
    EXPECT_TRUE(own.endsWith(u"END LOOP;\r\n  COMMIT;\r\nEND;"_qs));
    const QString all = NameTableInitialDataSQL({u"SCOTT"_qs, u"NAMES"_qs}, true, u"SCOTT"_qs);
    EXPECT_TRUE(all.contains(u"SELECT OWNER, OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS;"_qs));
    EXPECT_FALSE(all.contains(u"USER_OBJECTS"_qs));
}
