#include "sqltext/vnsqlsplit.h"

#include <gtest/gtest.h>

#include <QFile>
#include "../access/qtprint.h"

using namespace vn;

namespace {

struct Expected
{
    const char *text;
    int firstLine;
    int lastLine;
    bool plsql;
    const char *command = nullptr; // a SQL*Plus command line: its command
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
        EXPECT_EQ(got[k].sqlplus, expected[k].command != nullptr);
        EXPECT_EQ(got[k].command, QString::fromUtf8(expected[k].command));
    }
}

// A piece of a fixture script, known by how its text starts and ends.
struct FixturePiece
{
    const char *start;
    const char *end;
    int firstLine, lastLine;
    bool plsql;
    const char *command = nullptr;
};

void expectFixturePieces(const char *fixture, std::initializer_list<FixturePiece> expected)
{
    QFile file(QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/parse/") +
               QString::fromUtf8(fixture));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<TvnScriptStatement> got = SplitSQLScript(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(size_t(got.size()), expected.size());
    qsizetype k = 0;
    for (const FixturePiece &piece : expected) {
        const TvnScriptStatement &st = got[k++];
        SCOPED_TRACE(st.text.toStdString());
        EXPECT_TRUE(st.text.startsWith(QString::fromUtf8(piece.start)));
        EXPECT_TRUE(st.text.endsWith(QString::fromUtf8(piece.end)));
        EXPECT_EQ(st.firstLine, piece.firstLine);
        EXPECT_EQ(st.lastLine, piece.lastLine);
        EXPECT_EQ(st.plsql, piece.plsql);
        EXPECT_EQ(st.sqlplus, piece.command != nullptr);
        EXPECT_EQ(st.command, QString::fromUtf8(piece.command));
    }
}

void expectSplitTable(std::initializer_list<SplitCase> cases)
{
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.script);
        expectSplit(QString::fromUtf8(c.script), c.statements);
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

// Words and nested subprograms inside a unit never end it before the END of
// its outermost block.
TEST(SplitSQLScript, NestedSubprogramsAndTheirNamesKeepAUnitWhole)
{
    expectSplitTable({
        {"CREATE PACKAGE BODY p AS PROCEDURE a AS result BOOLEAN; BEGIN NULL; END; "
         "PROCEDURE b AS BEGIN NULL; END; END p;\n/\n",
         {{"CREATE PACKAGE BODY p AS PROCEDURE a AS result BOOLEAN; BEGIN NULL; END; "
           "PROCEDURE b AS BEGIN NULL; END; END p;",
           0, 0, true}}},
        {"DECLARE\n  FUNCTION f RETURN NUMBER IS\n    result NUMBER := 1;\n  BEGIN\n"
         "    RETURN result;\n  END f;\nBEGIN\n  NULL;\nEND;\nSELECT 1 FROM DUAL;",
         {{"DECLARE\n  FUNCTION f RETURN NUMBER IS\n    result NUMBER := 1;\n  BEGIN\n"
           "    RETURN result;\n  END f;\nBEGIN\n  NULL;\nEND;",
           0, 8, true},
          {"SELECT 1 FROM DUAL;", 9, 9, false}}},
        // A constructor's RETURN SELF AS RESULT opens no block of its own.
        {"CREATE TYPE BODY t AS CONSTRUCTOR FUNCTION t RETURN SELF AS RESULT IS BEGIN "
         "RETURN; END; END; SELECT 1 FROM DUAL;",
         {{"CREATE TYPE BODY t AS CONSTRUCTOR FUNCTION t RETURN SELF AS RESULT IS BEGIN "
           "RETURN; END; END;",
           0, 0, true},
          {"SELECT 1 FROM DUAL;", 0, 0, false}}},
        // A routine published from Java has no body; the package body still ends at its END.
        {"CREATE PACKAGE BODY p AS PROCEDURE j AS LANGUAGE JAVA NAME 'J.run()'; "
         "PROCEDURE b IS BEGIN NULL; END; END p; SELECT 1 FROM DUAL;",
         {{"CREATE PACKAGE BODY p AS PROCEDURE j AS LANGUAGE JAVA NAME 'J.run()'; "
           "PROCEDURE b IS BEGIN NULL; END; END p;",
           0, 0, true},
          {"SELECT 1 FROM DUAL;", 0, 0, false}}},
    });
}

// A query whose WITH clause declares PL/SQL ends at the ";" after its query,
// not at the ";" inside its functions.
TEST(SplitSQLScript, QueriesWithPlsqlDeclarationsEndAfterTheirQuery)
{
    expectSplitTable({
        {"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 2; END;\n"
         "SELECT f(1) FROM DUAL;\nSELECT 2 FROM DUAL;",
         {{"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x * 2; END;\n"
           "SELECT f(1) FROM DUAL;",
           0, 1, false},
          {"SELECT 2 FROM DUAL;", 2, 2, false}}},
        // Two declarations, a CASE in the query, the slash line as its end.
        {"with procedure p is begin null; end p;\nfunction g return number is begin "
         "return case when 1 = 1 then 1 end; end;\nselect case when g = 1 then 'y' end "
         "from dual\n/\nCOMMIT;",
         {{"with procedure p is begin null; end p;\nfunction g return number is begin "
           "return case when 1 = 1 then 1 end; end;\nselect case when g = 1 then 'y' end "
           "from dual",
           0, 2, false},
          {"COMMIT;", 4, 4, false}}},
        // A subquery that is merely named FUNCTION is plain SQL.
        {"WITH function AS (SELECT 1 x FROM DUAL) SELECT x FROM function; SELECT 2 FROM DUAL;",
         {{"WITH function AS (SELECT 1 x FROM DUAL) SELECT x FROM function;", 0, 0, false},
          {"SELECT 2 FROM DUAL;", 0, 0, false}}},
        {"WITH q AS (SELECT 1 x FROM DUAL) SELECT x FROM q; SELECT 2 FROM DUAL;",
         {{"WITH q AS (SELECT 1 x FROM DUAL) SELECT x FROM q;", 0, 0, false},
          {"SELECT 2 FROM DUAL;", 0, 0, false}}},
    });
}

// SQL*Plus command lines where a statement could start are pieces of their
// own, so the statement after them stays whole.
TEST(SplitSQLScript, SqlPlusCommandLinesArePiecesOfTheirOwn)
{
    expectSplitTable({
        {"PROMPT loading\nBEGIN\n  NULL;\n  NULL;\nEND;\n/\n",
         {{"PROMPT loading", 0, 0, false, "PROMPT"},
          {"BEGIN\n  NULL;\n  NULL;\nEND;", 1, 4, true}}},
        // The rest of a command line is its own, quotes and ";" included.
        {"prompt it's done; really\r\nselect 1 from dual;\r\n",
         {{"prompt it's done; really", 0, 0, false, "PROMPT"},
          {"select 1 from dual;", 1, 1, false}}},
        {"SET SERVEROUTPUT ON SIZE 1000000\nSPOOL out.log\nDEFINE x = 1\nUNDEFINE x\n"
         "VARIABLE n NUMBER\nEXEC :n := 1;\nWHENEVER SQLERROR EXIT FAILURE\n@setup.sql\n"
         "@@sub/part.sql\nSTART other\nCONNECT scott@db\nSHOW ERRORS\nCOLUMN a FORMAT A10\n"
         "TTITLE 'Report'\nBREAK ON a\nCOMPUTE SUM OF b ON a\nCLEAR BREAKS\nPAUSE\n"
         "ACCEPT v PROMPT 'Value: '\nSPOOL OFF",
         {{"SET SERVEROUTPUT ON SIZE 1000000", 0, 0, false, "SET"},
          {"SPOOL out.log", 1, 1, false, "SPOOL"},
          {"DEFINE x = 1", 2, 2, false, "DEFINE"},
          {"UNDEFINE x", 3, 3, false, "UNDEFINE"},
          {"VARIABLE n NUMBER", 4, 4, false, "VARIABLE"},
          {"EXEC :n := 1;", 5, 5, false, "EXECUTE"},
          {"WHENEVER SQLERROR EXIT FAILURE", 6, 6, false, "WHENEVER"},
          {"@setup.sql", 7, 7, false, "@"},
          {"@@sub/part.sql", 8, 8, false, "@@"},
          {"START other", 9, 9, false, "START"},
          {"CONNECT scott@db", 10, 10, false, "CONNECT"},
          {"SHOW ERRORS", 11, 11, false, "SHOW"},
          {"COLUMN a FORMAT A10", 12, 12, false, "COLUMN"},
          {"TTITLE 'Report'", 13, 13, false, "TTITLE"},
          {"BREAK ON a", 14, 14, false, "BREAK"},
          {"COMPUTE SUM OF b ON a", 15, 15, false, "COMPUTE"},
          {"CLEAR BREAKS", 16, 16, false, "CLEAR"},
          {"PAUSE", 17, 17, false, "PAUSE"},
          {"ACCEPT v PROMPT 'Value: '", 18, 18, false, "ACCEPT"},
          {"SPOOL OFF", 19, 19, false, "SPOOL"}}},
        // Abbreviations as SQL*Plus takes them; shorter is no command.
        {"col a for a10\nvar n number\nset\tpages 0\nCO x\nSELECT 1 FROM DUAL;",
         {{"col a for a10", 0, 0, false, "COLUMN"},
          {"var n number", 1, 1, false, "VARIABLE"},
          {"set\tpages 0", 2, 2, false, "SET"},
          {"CO x\nSELECT 1 FROM DUAL;", 3, 4, false}}},
        // SET TRANSACTION, SET ROLE and SET CONSTRAINT(S) are SQL.
        {"SET TRANSACTION READ ONLY;\nset role all;\nSET CONSTRAINTS ALL DEFERRED;\n"
         "SET CONSTRAINT c IMMEDIATE;\nSET ECHO ON",
         {{"SET TRANSACTION READ ONLY;", 0, 0, false},
          {"set role all;", 1, 1, false},
          {"SET CONSTRAINTS ALL DEFERRED;", 2, 2, false},
          {"SET CONSTRAINT c IMMEDIATE;", 3, 3, false},
          {"SET ECHO ON", 4, 4, false, "SET"}}},
        // Inside a statement the same words are SQL: an UPDATE's SET line, a
        // column named PROMPT, a word that only starts like a command.
        {"UPDATE t\nSET a = 1;\nSELECT a\nPROMPT\nFROM t;\nSETTINGS_UPDATE;",
         {{"UPDATE t\nSET a = 1;", 0, 1, false},
          {"SELECT a\nPROMPT\nFROM t;", 2, 4, false},
          {"SETTINGS_UPDATE;", 5, 5, false}}},
        // A command starts a line: behind a statement on the same line it is SQL.
        {"SELECT 1 FROM DUAL; PROMPT x\n",
         {{"SELECT 1 FROM DUAL;", 0, 0, false}, {"PROMPT x", 0, 0, false}}},
        // A " -" at the line end continues a command; PROMPT text does not.
        {"COLUMN a FORMAT A10 -\n  HEADING 'A'\nPROMPT ---- -\nSELECT 1 FROM DUAL;",
         {{"COLUMN a FORMAT A10 -\n  HEADING 'A'", 0, 1, false, "COLUMN"},
          {"PROMPT ---- -", 2, 2, false, "PROMPT"},
          {"SELECT 1 FROM DUAL;", 3, 3, false}}},
        // A command may end in ";" as SQL*Plus allows, also right after its
        // word; inside a block EXIT; is PL/SQL.
        {"INSERT INTO t VALUES (1);\nEXIT;\nquit ;\nDISC\nBEGIN\n  LOOP\n    EXIT;\n  END LOOP;\nEND;\n/\n",
         {{"INSERT INTO t VALUES (1);", 0, 0, false},
          {"EXIT;", 1, 1, false, "EXIT"},
          {"quit ;", 2, 2, false, "QUIT"},
          {"DISC", 3, 3, false, "DISCONNECT"},
          {"BEGIN\n  LOOP\n    EXIT;\n  END LOOP;\nEND;", 4, 8, true}}},
        // Comments in front of a command belong to no piece.
        {"-- settings\nSET ECHO OFF\n/* next */\nSELECT 1 FROM DUAL;",
         {{"SET ECHO OFF", 1, 1, false, "SET"},
          {"/* next */\nSELECT 1 FROM DUAL;", 2, 3, false}}},
    });
}

TEST(SplitSQLScript, MixedScriptFixtureKeepsEveryUnitWhole)
{
    expectFixturePieces("mixed_script.sql",
                        {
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
                        });
}

// An install script as SQL*Plus runs it: every command line a marked piece,
// the package body and the query with PL/SQL declarations whole.
TEST(SplitSQLScript, InstallScriptFixtureMarksEveryCommandLine)
{
    expectFixturePieces(
        "install_script.sql",
        {
            {"SET ECHO OFF", "SET ECHO OFF", 2, 2, false, "SET"},
            {"SET SERVEROUTPUT", "UNLIMITED", 3, 3, false, "SET"},
            {"WHENEVER SQLERROR", "SQL.SQLCODE", 4, 4, false, "WHENEVER"},
            {"DEFINE owner", "APP", 5, 5, false, "DEFINE"},
            {"PROMPT Creating", "package...", 6, 6, false, "PROMPT"},
            {"CREATE OR REPLACE PACKAGE BODY calc AS", "END calc;", 7, 23, true},
            {"SHOW ERRORS", "SHOW ERRORS", 25, 25, false, "SHOW"},
            {"COLUMN val", "HEADING 'Value'", 26, 27, false, "COLUMN"},
            {"WITH\n    FUNCTION half", "WHERE sal > 1e-3;", 28, 33, false},
            {"SET TRANSACTION", "READ ONLY;", 34, 34, false},
            {"@@grants.sql", "&owner", 35, 35, false, "@@"},
            {"EXEC calc.report;", "EXEC calc.report;", 36, 36, false, "EXECUTE"},
            {"SPOOL OFF", "SPOOL OFF", 37, 37, false, "SPOOL"},
        });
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
        // Blanks after the final ";" do not keep it (the server refuses it).
        {"SELECT 1 FROM DUAL; ", "SELECT 1 FROM DUAL "},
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
        // A query with PL/SQL declarations keeps their ";" and loses its own.
        {"WITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\nSELECT f FROM DUAL;",
         "WITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\nSELECT f FROM DUAL"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanStatementText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
