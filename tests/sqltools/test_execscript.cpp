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
    // SET and CONNECT were not carried out; PROMPT was, into the log.
    EXPECT_EQ(r.Skipped, 2);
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
        u"《未実行》 SET ECHO ON"_qs,
        u"《未実行》 CONNECT scott/********@demo"_qs,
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

TEST_F(ExecScriptTest, WheneverSqlErrorDecidesWhatAnErrorEnds)
{
    const struct
    {
        const char *what;
        const char *rule;
        QStringList sent; // after INSERT 1 and the failing INSERT, as the script holds them
        std::optional<TSqlErrorRule::Txn> exited;
    } cases[] = {
        {"exit rolling back", "WHENEVER SQLERROR EXIT ROLLBACK", {u"ROLLBACK"_qs}, TSqlErrorRule::Txn::Rollback},
        {"exit commits unless told", "whenever sqlerror exit failure", {u"COMMIT"_qs}, TSqlErrorRule::Txn::Commit},
        {"exit with a code", "WHENEVER SQLERROR EXIT SQL.SQLCODE ROLLBACK", {u"ROLLBACK"_qs},
         TSqlErrorRule::Txn::Rollback},
        {"continue rolling back", "WHENEVER SQLERROR CONTINUE ROLLBACK",
         {u"ROLLBACK"_qs, u"INSERT 2;"_qs, u"COMMIT;"_qs, u"SECOND;"_qs}, std::nullopt},
        {"exit, then continue", "WHENEVER SQLERROR EXIT\nWHENEVER SQLERROR CONTINUE",
         {u"INSERT 2;"_qs, u"COMMIT;"_qs, u"SECOND;"_qs}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sent_.clear();
        log_.clear();
        const QString a = write(u"a.sql"_qs, QByteArray(c.rule) + "\nINSERT 1;\nINSERT BAD;\nINSERT 2;\nCOMMIT;\n");
        const QString b = write(u"b.sql"_qs, "SECOND;\n");
        const TScriptRun::Result r = run(false).Run({a, b});
        EXPECT_EQ(sent_, QStringList({u"INSERT 1;"_qs, u"INSERT BAD;"_qs}) + c.sent);
        EXPECT_EQ(r.Exited, c.exited);
        EXPECT_EQ(r.Stopped, c.exited.has_value());
        EXPECT_EQ(r.Errors, 1);
        EXPECT_EQ(r.Skipped, 0);
        // The rule is the client's: it is logged, never sent.
        EXPECT_TRUE(log_.contains(u"《SQL*Plus》 "_qs + QString::fromUtf8(c.rule).section(u'\n', 0, 0)));
    }
}

TEST_F(ExecScriptTest, ExecRunsAsItsBlockAndOtherLinesCountAsSkipped)
{
    const QString a = write(u"a.sql"_qs, "EXEC P_EXT\nexecute pkg.p('a;', -\n  2);\nSET SERVEROUTPUT ON\n"
                                          "@other.sql\nEXEC\nPROMPT done\n");
    const TScriptRun::Result r = run(false).Run({a});
    EXPECT_EQ(sent_, QStringList({u"BEGIN P_EXT; END;"_qs, u"BEGIN pkg.p('a;',\n2); END;"_qs}));
    EXPECT_EQ(r.Skipped, 3);
    EXPECT_EQ(r.Errors, 0);
    EXPECT_EQ(r.Clean, QList<bool>{false});
    EXPECT_EQ(log_.filter(u"《未実行》"_qs),
              QStringList({u"《未実行》 SET SERVEROUTPUT ON"_qs, u"《未実行》 @other.sql"_qs, u"《未実行》 EXEC"_qs}));
}

TEST(ExecScriptRules, WheneverLinesAndExecBlocks)
{
    using Txn = TSqlErrorRule::Txn;
    const struct
    {
        const char *line;
        bool known, exit;
        Txn action;
    } rules[] = {
        {"WHENEVER SQLERROR EXIT", true, true, Txn::Commit},
        {"WHENEVER SQLERROR EXIT 3 COMMIT", true, true, Txn::Commit},
        {"WHENEVER SQLERROR EXIT WARNING ROLLBACK", true, true, Txn::Rollback},
        {"WHENEVER SQLERROR CONTINUE", true, false, Txn::None},
        {"WHENEVER SQLERROR CONTINUE NONE", true, false, Txn::None},
        {"WHENEVER SQLERROR CONTINUE COMMIT", true, false, Txn::Commit},
        {"WHENEVER OSERROR EXIT", false, false, Txn::None},
        {"WHENEVER SQLERROR EXIT 1 ROLLBACK NOW", false, false, Txn::None},
        {"WHENEVER SQLERROR CONTINUE ROLLBACK NOW", false, false, Txn::None},
        {"WHENEVER SQLERROR", false, false, Txn::None},
    };
    for (const auto &c : rules) {
        SCOPED_TRACE(c.line);
        const std::optional<TSqlErrorRule> r = SqlErrorRuleOf(QString::fromUtf8(c.line));
        ASSERT_EQ(r.has_value(), c.known);
        if (r) {
            EXPECT_EQ(r->Exit, c.exit);
            EXPECT_EQ(r->Action, c.action);
        }
    }
    EXPECT_EQ(ExecuteBlockOf(u"EXEC P_EXT;"_qs), u"BEGIN P_EXT; END;"_qs);
    EXPECT_EQ(ExecuteBlockOf(u"exec x := 'a;'"_qs), u"BEGIN x := 'a;'; END;"_qs);
    EXPECT_EQ(ExecuteBlockOf(u"EXECUTE  "_qs), QString());
}

TEST(ExecScriptRules, TheClosingMessageSaysWhatWasNotRun)
{
    TScriptRun::Result r;
    EXPECT_EQ(ClosingMessage(r), u"スクリプトの実行を終了しました。"_qs);
    r.Errors = 1;
    r.Exited = TSqlErrorRule::Txn::Rollback;
    r.Skipped = 2;
    EXPECT_EQ(ClosingMessage(r), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                                 "\r\n( WHENEVER SQLERROR EXIT により、ロールバックして中断しました )"
                                 "\r\n( 2行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_qs);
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
