#include "sqltext/vnsqlsplit.h"

#include <gtest/gtest.h>

#include <QFile>

static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace vn;

namespace {

struct Expected
{
    const char *text;
    int firstLine;
    int lastLine;
    bool plsql;
};

struct SplitCase
{
    const char *script;
    std::vector<Expected> statements;
};

void expectSplit(const QString &script, const std::vector<Expected> &expected)
{
    const QList<TvnScriptStatement> got = SplitSQLScript(script);
    ASSERT_EQ(size_t(got.size()), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].text, QString::fromUtf8(expected[k].text));
        EXPECT_EQ(got[k].firstLine, expected[k].firstLine);
        EXPECT_EQ(got[k].lastLine, expected[k].lastLine);
        EXPECT_EQ(got[k].plsql, expected[k].plsql);
    }
}

TEST(SplitSQLScript, Table)
{
    const SplitCase cases[] = {
        {"SELECT 1 FROM DUAL;\nSELECT 2 FROM DUAL\n/\n",
         {{"SELECT 1 FROM DUAL;", 0, 0, false}, {"SELECT 2 FROM DUAL", 1, 1, false}}},
        {"SELECT 1 FROM DUAL; SELECT 2 FROM DUAL;",
         {{"SELECT 1 FROM DUAL;", 0, 0, false}, {"SELECT 2 FROM DUAL;", 0, 0, false}}},
        // A slash line ends any statement, even without ";".
        {"UPDATE T SET A = 1\n  /  \nCOMMIT",
         {{"UPDATE T SET A = 1", 0, 0, false}, {"COMMIT", 2, 2, false}}},
        // Anonymous block with nested blocks, CASE and IF: one statement.
        {"BEGIN\n  IF X THEN\n    BEGIN NULL; END;\n  END IF;\n  Y := CASE WHEN Z THEN 1 END;\n"
         "END;\nSELECT 1 FROM DUAL;",
         {{"BEGIN\n  IF X THEN\n    BEGIN NULL; END;\n  END IF;\n  Y := CASE WHEN Z THEN 1 END;\n"
           "END;",
           0, 5, true},
          {"SELECT 1 FROM DUAL;", 6, 6, false}}},
        {"<<outer>>\nDECLARE X NUMBER; BEGIN X := 1; END outer;\n/\nCOMMIT;",
         {{"<<outer>>\nDECLARE X NUMBER; BEGIN X := 1; END outer;", 0, 1, true},
          {"COMMIT;", 3, 3, false}}},
        // Quoted text, q-quotes, quoted names and comments hold ";" and "/".
        {"SELECT 'a;\n/\nb', q'[x;\n/\n]', Q'{;}', nq'!;!', \"c;d\" FROM T; -- ;x\n"
         "/* ;\n/\n*/ SELECT 2 FROM T;",
         {{"SELECT 'a;\n/\nb', q'[x;\n/\n]', Q'{;}', nq'!;!', \"c;d\" FROM T;", 0, 4, false},
          // The comment behind a statement's ";" belongs to no statement.
          {"/* ;\n/\n*/ SELECT 2 FROM T;", 5, 7, false}}},
        {"CREATE OR REPLACE FUNCTION F RETURN NUMBER AS\n  X NUMBER := 0;\nBEGIN\n"
         "  RETURN X;\nEND F;\nSELECT F FROM DUAL;",
         {{"CREATE OR REPLACE FUNCTION F RETURN NUMBER AS\n  X NUMBER := 0;\nBEGIN\n"
           "  RETURN X;\nEND F;",
           0, 4, true},
          {"SELECT F FROM DUAL;", 5, 5, false}}},
        // Java sources and compound triggers end at a slash line only.
        {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"J\" AS\n"
         "public class J { int f() { return 1; } }\n/\nCOMMIT;",
         {{"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"J\" AS\n"
           "public class J { int f() { return 1; } }",
           0, 1, true},
          {"COMMIT;", 3, 3, false}}},
        {"CREATE TRIGGER T FOR INSERT ON X COMPOUND TRIGGER\n"
         "BEFORE STATEMENT IS BEGIN NULL; END BEFORE STATEMENT;\nEND T;\n/\n",
         {{"CREATE TRIGGER T FOR INSERT ON X COMPOUND TRIGGER\n"
           "BEFORE STATEMENT IS BEGIN NULL; END BEFORE STATEMENT;\nEND T;",
           0, 2, true}}},
        // A view is SQL even when its text names PROCEDURE and TYPE.
        {"CREATE VIEW V AS SELECT OBJECT_TYPE TYPE FROM ALL_OBJECTS WHERE OBJECT_TYPE = "
         "'PROCEDURE';\nCOMMIT;",
         {{"CREATE VIEW V AS SELECT OBJECT_TYPE TYPE FROM ALL_OBJECTS WHERE OBJECT_TYPE = "
           "'PROCEDURE';",
           0, 0, false},
          {"COMMIT;", 1, 1, false}}},
        // Leading empty and REM lines go, CR LF stays inside the text.
        {"\r\n\r\nREM ; x\r\nrem\r\nSELECT 1\r\nFROM DUAL;\r\n\r\n",
         {{"SELECT 1\r\nFROM DUAL;", 4, 5, false}}},
        // REM lines in front of a slash line or the end are no part of the
        // statement; elsewhere they are its text.
        {"SELECT 1\nFROM DUAL\nREM it's done\n\nrem\n/\nSELECT 2\nREM x\nFROM DUAL\nREM y",
         {{"SELECT 1\nFROM DUAL", 0, 1, false}, {"SELECT 2\nREM x\nFROM DUAL", 6, 8, false}}},
        // Only comments and slash lines: no statement.
        {"-- nothing;\n/\n/* here; */\n/\n", {}},
        {"", {}},
        // An unterminated quote or comment runs to the end of the text.
        {"SELECT 'open; FROM T;\n/\nSELECT 2;",
         {{"SELECT 'open; FROM T;\n/\nSELECT 2;", 0, 2, false}}},
        {"BEGIN NULL; /* open", {{"BEGIN NULL; /* open", 0, 0, true}}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.script);
        expectSplit(QString::fromUtf8(c.script), c.statements);
    }
}

TEST(SplitSQLScript, MixedScriptFixtureKeepsEveryUnitWhole)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/parse/mixed_script.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    const QList<TvnScriptStatement> got = SplitSQLScript(script);
    const struct {
        const char *start;
        const char *end;
        int firstLine, lastLine;
        bool plsql;
    } expected[] = {
        {"CREATE TABLE T1", "VARCHAR2(10));", 3, 3, false},
        {"INSERT INTO T1", "'a;b');", 4, 4, false},
        {"/* block comment", "END P1;", 5, 21, true},
        {"SELECT * FROM T1;", "SELECT * FROM T1;", 22, 22, false},
        {"CREATE PACKAGE PK AS", "END PK;", 23, 26, true},
        {"CREATE OR REPLACE PACKAGE BODY PK", "END PK;", 28, 35, true},
        {"DECLARE", "END CASE;\nEND;", 36, 48, true},
        {"CREATE TYPE TP AS OBJECT", "AS RESULT);", 49, 50, true},
        {"CREATE TYPE BODY TP", "    END;\nEND;", 51, 58, true},
        {"CREATE OR REPLACE TRIGGER TR", "END;", 59, 62, true},
        {"UPDATE T1", "ID = 2;", 64, 64, false},
        {"DELETE FROM T1;", "DELETE FROM T1;", 64, 64, false},
    };
    ASSERT_EQ(size_t(got.size()), std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(got[k].text.toStdString());
        EXPECT_TRUE(got[k].text.startsWith(QString::fromUtf8(expected[k].start)));
        EXPECT_TRUE(got[k].text.endsWith(QString::fromUtf8(expected[k].end)));
        EXPECT_EQ(got[k].firstLine, expected[k].firstLine);
        EXPECT_EQ(got[k].lastLine, expected[k].lastLine);
        EXPECT_EQ(got[k].plsql, expected[k].plsql);
    }
}

TEST(CleanStatementText, Table)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"SELECT 1 FROM DUAL;", "SELECT 1 FROM DUAL"},
        {"SELECT 1 FROM DUAL;\n", "SELECT 1 FROM DUAL\n"},
        {"SELECT 1\r\nFROM DUAL;\r\n\r\n\r\n", "SELECT 1\nFROM DUAL\n"},
        {"SELECT 1 FROM DUAL;;", "SELECT 1 FROM DUAL;"},
        {"SELECT 1 FROM DUAL; ", "SELECT 1 FROM DUAL; "},
        {"BEGIN NULL; END;", "BEGIN NULL; END;"},
        {"begin null; end;\n", "begin null; end;\n"},
        {"DECLARE X NUMBER; BEGIN NULL; END;", "DECLARE X NUMBER; BEGIN NULL; END;"},
        {"create or replace procedure p is begin null; end;",
         "create or replace procedure p is begin null; end;"},
        {"/* c */ CREATE\tTYPE T AS OBJECT (A NUMBER);",
         "/* c */ CREATE\tTYPE T AS OBJECT (A NUMBER);"},
        {"CREATE PACKAGE BODY P AS END;", "CREATE PACKAGE BODY P AS END;"},
        {"CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;",
         "CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;"},
        // SQL that merely ends in END or names a PL/SQL word keeps no ";".
        {"UPDATE T SET A = CASE WHEN B = 1 THEN 1 ELSE 2 END;",
         "UPDATE T SET A = CASE WHEN B = 1 THEN 1 ELSE 2 END"},
        {"CREATE TABLE T (ID NUMBER, TYPE VARCHAR2(10));",
         "CREATE TABLE T (ID NUMBER, TYPE VARCHAR2(10))"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanStatementText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
