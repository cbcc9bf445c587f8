// The run of the script execution window: statements cut from each file and
// run in order, SQL*Plus lines kept from the server with CONNECT passwords
// hidden in the log, failures logged shortened, stop or go on after an error,
// cancel between statements, and files read as UTF-8 or code page 932.
#include "sqltools/rexecscr.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace vn::execscript;

namespace
{

class ExecScriptTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A run whose server fails every statement that contains "BAD".
    TScriptRun run(bool stopOnError)
    {
        TScriptRun r;
        r.StopOnError = stopOnError;
        r.Execute = [this](const QString &sql) {
            sent_ << sql;
            if (sql.contains(u"BAD"_qs))
                throw std::runtime_error("ORA-00942: table or view does not exist");
        };
        r.Log = [this](const QString &line, bool error) { log_ << (error ? u"!"_qs : QString()) + line; };
        return r;
    }
    QTemporaryDir dir_;
    QStringList sent_, log_;
};

const char *const kMixed = "REM the demo objects\n"
                           "SET ECHO ON\n"
                           "CONNECT scott/tiger@demo\n"
                           "CREATE TABLE t1 (a NUMBER);\n"
                           "PROMPT filling\n"
                           "BEGIN\n"
                           "  INSERT INTO t1 VALUES (1);\n"
                           "END;\n"
                           "/\n"
                           "INSERT INTO BAD_T\n"
                           "SELECT 1\n"
                           "FROM dual\n"
                           "WHERE 1 = 1\n"
                           "AND 2 = 2\n"
                           "AND 3 = 3;\n"
                           "INSERT INTO t1 VALUES (q'[it's; fine]');\n";

TEST_F(ExecScriptTest, GoesOnAfterAnErrorAndLogsEveryStatement)
{
    const QString path = write(u"mixed.sql"_qs, kMixed);
    TScriptRun::Result r = run(false).Run({path});
    EXPECT_EQ(r.Errors, 1);
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(r.Clean, QList<bool>{false});
    ASSERT_EQ(sent_.size(), 4);
    EXPECT_TRUE(sent_[0].startsWith(u"CREATE TABLE t1"_qs));
    EXPECT_TRUE(sent_[1].startsWith(u"BEGIN"_qs) && sent_[1].trimmed().endsWith(u"END;"_qs));
    EXPECT_TRUE(sent_[3].contains(u"q'[it's; fine]'"_qs));
    for (const QString &s : sent_)
        EXPECT_FALSE(s.contains(u"tiger"_qs) || s.contains(u"PROMPT"_qs) || s.contains(u"SET ECHO"_qs)) << s.toStdString();
    const QStringList expected = {
        QString(),
        u"スクリプト実行 [ "_qs + path + u" ]"_qs,
        u"《SQL*Plus》 SET ECHO ON"_qs,
        u"《SQL*Plus》 CONNECT scott/********@demo"_qs,
        u"《正常終了》"_qs,
        u"《SQL*Plus》 PROMPT filling"_qs,
        u"《正常終了》"_qs,
        u"!《エラー》"_qs,
        u"INSERT INTO BAD_T"_qs,
        u"SELECT 1"_qs,
        u"FROM dual"_qs,
        u"  -- (中略) --"_qs,
        u"AND 3 = 3;"_qs,
        u"ORA-00942: table or view does not exist"_qs,
        u"《正常終了》"_qs,
    };
    EXPECT_EQ(log_, expected);
}

TEST_F(ExecScriptTest, StopOnErrorLeavesLaterScriptsUnrun)
{
    const QString a = write(u"a.sql"_qs, "CREATE TABLE a (x NUMBER);\n");
    const QString b = write(u"b.sql"_qs, "CREATE TABLE b (x NUMBER);\nDROP TABLE BAD;\nCREATE TABLE b2 (x NUMBER);\n");
    const QString c = write(u"c.sql"_qs, "CREATE TABLE c (x NUMBER);\n");
    TScriptRun::Result r = run(true).Run({a, b, c});
    EXPECT_EQ(r.Errors, 1);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Clean, (QList<bool>{true, false, false}));
    ASSERT_EQ(sent_.size(), 3);
    EXPECT_TRUE(sent_.last().startsWith(u"DROP TABLE BAD"_qs));
    EXPECT_FALSE(log_.join(u'\n').contains(c));
}

TEST_F(ExecScriptTest, CancelEndsTheRunBetweenStatements)
{
    const QString a = write(u"a.sql"_qs, "CREATE TABLE a (x NUMBER);\nCREATE TABLE b (x NUMBER);\n");
    TScriptRun r = run(false);
    int asked = 0;
    r.Cancelled = [&asked] { return ++asked > 1; };
    TScriptRun::Result result = r.Run({a, a});
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(sent_.size(), 1);
}

TEST_F(ExecScriptTest, FilesAreReadAsUtf8OrCodePage932)
{
    // "表" in UTF-8 and in code page 932.
    const QString utf8 = write(u"u.sql"_qs, "COMMENT ON TABLE t IS '\xE8\xA1\xA8';\n");
    const QString sjis = write(u"s.sql"_qs, "COMMENT ON TABLE t IS '\x95\x5C';\n");
    run(false).Run({utf8, sjis});
    ASSERT_EQ(sent_.size(), 2);
    for (const QString &s : sent_)
        EXPECT_TRUE(s.contains(u"'表'"_qs)) << s.toStdString();
}

TEST_F(ExecScriptTest, AnUnreadableFileEndsTheRun)
{
    const QString a = write(u"a.sql"_qs, "CREATE TABLE a (x NUMBER);\n");
    TScriptRun::Result r = run(false).Run({dir_.filePath(u"gone.sql"_qs), a});
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(r.ReadError.contains(u"gone.sql"_qs)) << r.ReadError.toStdString();
    EXPECT_TRUE(sent_.isEmpty());
}

struct LogCase
{
    const char *what;
    QString in;
    QStringList out;
};

TEST(ExecScriptLog, FailedStatementsAboveFourLinesAreShortened)
{
    const LogCase cases[] = {
        {"one line", u"DROP TABLE x"_qs, {u"DROP TABLE x"_qs}},
        {"four lines whole", u"a\nb\nc\nd\n"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        {"five lines", u"a\nb\nc\nd\ne"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"  -- (中略) --"_qs, u"e"_qs}},
        {"six lines, CR LF", u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"_qs,
         {u"1"_qs, u"2"_qs, u"3"_qs, u"  -- (中略) --"_qs, u"6"_qs}},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StatementLogLines(c.in), c.out);
    }
}

TEST(ExecScriptLog, ConnectPasswordsNeverReachTheLog)
{
    const LogCase cases[] = {
        {"user/password@service", u"CONNECT scott/tiger@demo"_qs, {u"CONNECT scott/********@demo"_qs}},
        {"short form, as sysdba", u"conn sys/secret as sysdba"_qs, {u"conn sys/******** as sysdba"_qs}},
        {"quoted password", u"CONN hr/\"p w\"@x"_qs, {u"CONN hr/********@x"_qs}},
        {"no password given", u"CONNECT scott"_qs, {u"CONNECT scott"_qs}},
        {"not a connect", u"PROMPT scott/tiger"_qs, {u"PROMPT scott/tiger"_qs}},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QStringList{SqlPlusLogText(c.in)}, c.out);
    }
}

TEST(ExecScriptLog, RefusedQueriesGetTheWindowsOwnSentence)
{
    EXPECT_EQ(ErrorLogLines(u"内部エラー($173)"_qs), QStringList{u"SELECT 文は処理対象外です。"_qs});
    EXPECT_EQ(ErrorLogLines(u"\n\nORA-06550: line 1\nPLS-00201\n"_qs), (QStringList{u"ORA-06550: line 1"_qs, u"PLS-00201"_qs}));
}

} // namespace
