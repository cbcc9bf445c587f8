// The run of the script execution window: statements cut from each file and
// run in order, SQL*Plus lines kept from the server with CONNECT passwords
// hidden in the log, failures logged shortened, stop or go on after an error,
// WHENEVER, EXIT and SET AUTOCOMMIT taken as SQL*Plus takes them, stored code
// with compilation errors reported, the lines that will not act said before
// the run, cancel between statements, and files read as UTF-8 or code page
// 932.
#include "sqltools/rexecscr.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace vn::execscript;

namespace
{

// Each test gets its own QTemporaryDir for script files, removed with the fixture. Three lists
// record what went to the server, what was logged, and which objects were asked about for
// compilation errors.
class ExecScriptTest : public ::testing::Test
{
protected:
    // Writes the bytes under the given name and returns the full path. The QFile closes when it
    // leaves scope, so the file is complete before Run reads it, and writing the same name again
    // replaces the earlier content.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A run whose server fails every statement that contains "BAD" and
    // stores every one that contains "WARN" with compilation errors.
    TScriptRun run(bool stopOnError)
    {
        TScriptRun r;
        r.StopOnError = stopOnError;
        r.Session = u"SCOTT @ DEMO"_qs;
        // Each statement is recorded before the check, so a failed statement still shows in sent_.
        // Throwing std::runtime_error is how a server failure reaches the run, and its message
        // becomes the logged error text.
        r.Execute = [this](const QString &sql) {
            sent_ << sql;
            if (sql.contains(u"BAD"_qs))
                throw std::runtime_error("ORA-00942: table or view does not exist");
            // CompiledWithErrors marks the statement as stored with compilation errors; 0 is plain
            // success.
            return sql.contains(u"WARN"_qs) ? CompiledWithErrors : 0;
        };
        // Records each object as owner.name:types and always answers with the same single error
        // line, which the run logs under the warning.
        r.CompileErrors = [this](const TCompiledObject &o) {
            asked_ << o.Owner + u'.' + o.Name + u':' + o.Types.join(u',');
            return QStringList{u"1/28     PLS-00201: identifier 'NOWHERE' must be declared"_qs};
        };
        // An error line gets a leading "!" so the expected logs can tell which lines were sent
        // with the error flag.
        r.Log = [this](const QString &line, bool error) { log_ << (error ? u"!"_qs : QString()) + line; };
        return r;
    }
    QTemporaryDir dir_;
    QStringList sent_, log_, asked_;
};

// REM, SET and CONNECT are client lines, and the block runs up to the "/" on its own line. The
// failing INSERT spans six lines so that its logged copy is shortened. The last INSERT hides a
// semicolon inside a q-quoted literal, which must not end the statement.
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
    // The run goes on after errors, so the statement after the failing INSERT is still sent.
    TScriptRun::Result r = run(false).Run({path});
    EXPECT_EQ(r.Errors, 1);
    // SET and CONNECT were not carried out; PROMPT was, into the log.
    EXPECT_EQ(r.Skipped, 2);
    EXPECT_FALSE(r.Stopped);
    // There is one entry per script; this one had a failed statement, so it is not clean.
    EXPECT_EQ(r.Clean, QList<bool>{false});
    // The four are CREATE, the block, the failing INSERT and the q-quoted INSERT. REM leaves no
    // trace in the log and is not counted among the two skipped lines.
    ASSERT_EQ(sent_.size(), 4);
    EXPECT_TRUE(sent_[0].startsWith(u"CREATE TABLE t1"_qs));
    EXPECT_TRUE(sent_[1].startsWith(u"BEGIN"_qs) && sent_[1].trimmed().endsWith(u"END;"_qs));
    EXPECT_TRUE(sent_[3].contains(u"q'[it's; fine]'"_qs));
    for (const QString &s : sent_)
        EXPECT_FALSE(s.contains(u"tiger"_qs) || s.contains(u"PROMPT"_qs) || s.contains(u"SET ECHO"_qs)) << s.toStdString();
    // A blank line and a header with the path open each script, and skipped lines are marked as
    // not run, with the CONNECT password masked. A successful statement logs only its marker, not
    // its text, and PROMPT is logged as a SQL*Plus line. Only the failure's heading carries the
    // error flag; the shortened statement and the server's message follow as plain lines.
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
    // The run stops on error; there are three scripts, and the middle one fails.
    TScriptRun::Result r = run(true).Run({a, b, c});
    EXPECT_EQ(r.Errors, 1);
    EXPECT_TRUE(r.Stopped);
    // a runs cleanly, while b failed and c never started, and both of those count as not clean.
    EXPECT_EQ(r.Clean, (QList<bool>{true, false, false}));
    // CREATE a, CREATE b and the failing DROP are sent; b2 and all of c stay unsent.
    ASSERT_EQ(sent_.size(), 3);
    EXPECT_TRUE(sent_.last().startsWith(u"DROP TABLE BAD"_qs));
    // c's path never reaches the log, because its run never began.
    EXPECT_FALSE(log_.join(u'\n').contains(c));
}

TEST_F(ExecScriptTest, WheneverSqlErrorDecidesWhatAnErrorEnds)
{
    const struct
    {
        const char *what;
        const char *rule;
        QStringList sent; // after INSERT 1 and the failing INSERT, as the script holds them
        // The transaction the run ended with after the error, or nullopt where the rule lets the
        // run go on.
        std::optional<TSqlErrorRule::Txn> exited;
    } cases[] = {
        {"exit rolling back", "WHENEVER SQLERROR EXIT ROLLBACK", {u"ROLLBACK"_qs}, TSqlErrorRule::Txn::Rollback},
        {"exit commits unless told", "whenever sqlerror exit failure", {u"COMMIT"_qs}, TSqlErrorRule::Txn::Commit},
        {"exit with a code", "WHENEVER SQLERROR EXIT SQL.SQLCODE ROLLBACK", {u"ROLLBACK"_qs},
         TSqlErrorRule::Txn::Rollback},
        {"exit with a code and a final ;", "whenever sqlerror exit sql.sqlcode rollback;", {u"ROLLBACK"_qs},
         TSqlErrorRule::Txn::Rollback},
        {"exit alone with a final ;", "WHENEVER SQLERROR EXIT;", {u"COMMIT"_qs}, TSqlErrorRule::Txn::Commit},
        {"exit rolling back by SET EXITCOMMIT OFF", "SET EXITCOMMIT OFF\nWHENEVER SQLERROR EXIT 3",
         {u"ROLLBACK"_qs}, TSqlErrorRule::Txn::Rollback},
        {"continue rolling back with a final ;", "Whenever SqlError Continue Rollback;",
         {u"ROLLBACK"_qs, u"INSERT 2;"_qs, u"COMMIT;"_qs, u"SECOND;"_qs}, std::nullopt},
        {"continue rolling back", "WHENEVER SQLERROR CONTINUE ROLLBACK",
         {u"ROLLBACK"_qs, u"INSERT 2;"_qs, u"COMMIT;"_qs, u"SECOND;"_qs}, std::nullopt},
        {"exit, then continue", "WHENEVER SQLERROR EXIT\nWHENEVER SQLERROR CONTINUE",
         {u"INSERT 2;"_qs, u"COMMIT;"_qs, u"SECOND;"_qs}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sent_.clear();
        log_.clear();
        // Each case rewrites a.sql and b.sql: the rule, then a good INSERT, the failing one, one
        // more INSERT and a COMMIT.
        const QString a = write(u"a.sql"_qs, QByteArray(c.rule) + "\nINSERT 1;\nINSERT BAD;\nINSERT 2;\nCOMMIT;\n");
        const QString b = write(u"b.sql"_qs, "SECOND;\n");
        const TScriptRun::Result r = run(false).Run({a, b});
        // On EXIT, only COMMIT or ROLLBACK follows the failure and the run stops, so INSERT 2,
        // COMMIT and b.sql stay unsent. EXIT without an action commits unless SET EXITCOMMIT OFF
        // came first. CONTINUE ROLLBACK sends a ROLLBACK and goes on, and a later WHENEVER line
        // replaces an earlier one.
        EXPECT_EQ(sent_, QStringList({u"INSERT 1;"_qs, u"INSERT BAD;"_qs}) + c.sent);
        ASSERT_EQ(r.Exited.has_value(), c.exited.has_value());
        if (c.exited) {
            EXPECT_EQ(r.Exited->Cause, TScriptRun::ExitCause::SqlError);
            EXPECT_EQ(r.Exited->Action, *c.exited);
            // INSERT 2, COMMIT and the second script remain, so the exit left work unrun.
            EXPECT_TRUE(r.Exited->LeftUnrun);
        }
        EXPECT_EQ(r.Stopped, c.exited.has_value());
        EXPECT_EQ(r.Errors, 1);
        // WHENEVER and SET EXITCOMMIT are acted on by the window, so neither counts as skipped.
        EXPECT_EQ(r.Skipped, 0);
        // The rule is the client's: it is logged, never sent.
        for (const QString &line : QString::fromUtf8(c.rule).split(u'\n'))
            EXPECT_TRUE(log_.contains(u"《SQL*Plus》 "_qs + line)) << line.toStdString();
    }
}

TEST_F(ExecScriptTest, ExecRunsAsItsBlockAndOtherLinesCountAsSkipped)
{
    // A trailing "-" continues the EXECUTE on the next line, and the semicolon inside the quoted
    // 'a;' does not end it.
    const QString a = write(u"a.sql"_qs, "EXEC P_EXT\nexecute pkg.p('a;', -\n  2);\nSET SERVEROUTPUT ON\n"
                                          "@other.sql\nEXEC\nPROMPT done\n");
    const TScriptRun::Result r = run(false).Run({a});
    // Each EXEC is wrapped as an anonymous block. The continuation's "-" is removed and the next
    // line's leading spaces are trimmed, while the line break stays.
    EXPECT_EQ(sent_, QStringList({u"BEGIN P_EXT; END;"_qs, u"BEGIN pkg.p('a;',\n2); END;"_qs}));
    // The three are SET SERVEROUTPUT, the nested @ call and the EXEC with nothing after it; PROMPT
    // is carried out into the log and not counted.
    EXPECT_EQ(r.Skipped, 3);
    EXPECT_EQ(r.Errors, 0);
    // No statement failed, yet skipped lines leave the script not clean.
    EXPECT_EQ(r.Clean, QList<bool>{false});
    EXPECT_EQ(log_.filter(u"《未実行》"_qs),
              QStringList({u"《未実行》 SET SERVEROUTPUT ON"_qs, u"《未実行》 @other.sql"_qs, u"《未実行》 EXEC"_qs}));
}

TEST(ExecScriptRules, WheneverLinesAndExecBlocks)
{
    using Txn = TSqlErrorRule::Txn;
    // The cases show that keywords match in any case and CONT is accepted for CONTINUE. A final
    // ";" is dropped even after a space, the status is upper-cased (":rc" becomes ":RC"), and
    // CONTINUE NONE reads as None. An extra word, an unknown action, no action at all or NOTFOUND
    // gives nullopt.
    const struct
    {
        const char *line;
        bool known, os, exit;
        Txn action; // None on an EXIT: as SET EXITCOMMIT says
        const char *status;
    } rules[] = {
        {"WHENEVER SQLERROR EXIT", true, false, true, Txn::None, ""},
        {"WHENEVER SQLERROR EXIT 3 COMMIT", true, false, true, Txn::Commit, "3"},
        {"WHENEVER SQLERROR EXIT WARNING ROLLBACK", true, false, true, Txn::Rollback, "WARNING"},
        {"whenever sqlerror exit sql.sqlcode rollback;", true, false, true, Txn::Rollback, "SQL.SQLCODE"},
        {"WHENEVER SQLERROR EXIT ROLLBACK ;", true, false, true, Txn::Rollback, ""},
        {"WHENEVER SQLERROR EXIT :rc", true, false, true, Txn::None, ":RC"},
        {"WHENEVER SQLERROR CONTINUE", true, false, false, Txn::None, ""},
        {"WHENEVER SQLERROR CONTINUE;", true, false, false, Txn::None, ""},
        {"WHENEVER SQLERROR CONT NONE", true, false, false, Txn::None, ""},
        {"WHENEVER SQLERROR CONTINUE COMMIT", true, false, false, Txn::Commit, ""},
        {"WHENEVER OSERROR EXIT", true, true, true, Txn::None, ""},
        {"whenever oserror exit failure rollback;", true, true, true, Txn::Rollback, "FAILURE"},
        {"WHENEVER OSERROR CONTINUE COMMIT;", true, true, false, Txn::Commit, ""},
        {"WHENEVER SQLERROR EXIT 1 ROLLBACK NOW", false, false, false, Txn::None, ""},
        {"WHENEVER SQLERROR CONTINUE ROLLBACK NOW", false, false, false, Txn::None, ""},
        {"WHENEVER SQLERROR GO", false, false, false, Txn::None, ""},
        {"WHENEVER SQLERROR", false, false, false, Txn::None, ""},
        {"WHENEVER NOTFOUND EXIT", false, false, false, Txn::None, ""},
    };
    for (const auto &c : rules) {
        SCOPED_TRACE(c.line);
        // OsError marks the OSERROR form, Rule.Exit is EXIT rather than CONTINUE, Rule.Action is
        // the transaction, and Rule.Status is the exit status word.
        const std::optional<TWheneverRule> r = WheneverRuleOf(QString::fromUtf8(c.line));
        ASSERT_EQ(r.has_value(), c.known);
        if (r) {
            EXPECT_EQ(r->OsError, c.os);
            EXPECT_EQ(r->Rule.Exit, c.exit);
            EXPECT_EQ(r->Rule.Action, c.action);
            EXPECT_EQ(r->Rule.Status, QString::fromUtf8(c.status));
        }
    }
    // ExitRuleOf takes EXIT or QUIT with at most one status word and one transaction word. A
    // second status word or a longer command word such as EXITS is refused, and every accepted
    // rule has Exit set.
    const struct
    {
        const char *line;
        bool known;
        Txn action;
        const char *status;
    } exits[] = {
        {"EXIT", true, Txn::None, ""},
        {"exit;", true, Txn::None, ""},
        {"QUIT ROLLBACK", true, Txn::Rollback, ""},
        {"Exit Failure Commit;", true, Txn::Commit, "FAILURE"},
        {"EXIT sql.sqlcode", true, Txn::None, "SQL.SQLCODE"},
        {"EXIT 1 2", false, Txn::None, ""},
        {"EXITS", false, Txn::None, ""},
    };
    for (const auto &c : exits) {
        SCOPED_TRACE(c.line);
        const std::optional<TSqlErrorRule> r = ExitRuleOf(QString::fromUtf8(c.line));
        ASSERT_EQ(r.has_value(), c.known);
        if (r) {
            EXPECT_TRUE(r->Exit);
            EXPECT_EQ(r->Action, c.action);
            EXPECT_EQ(r->Status, QString::fromUtf8(c.status));
        }
    }
    // ExecuteBlockOf drops a single final semicolon. In the next case the semicolon sits inside
    // the literal, so nothing is dropped and "; END;" follows the quote.
    EXPECT_EQ(ExecuteBlockOf(u"EXEC P_EXT;"_qs), u"BEGIN P_EXT; END;"_qs);
    EXPECT_EQ(ExecuteBlockOf(u"exec x := 'a;'"_qs), u"BEGIN x := 'a;'; END;"_qs);
    // An EXECUTE with nothing after it gives an empty string; the same bare form is logged as not
    // run in the EXEC test above.
    EXPECT_EQ(ExecuteBlockOf(u"EXECUTE  "_qs), QString());
}

TEST(ExecScriptRules, TheClosingMessageSaysWhatWasNotRun)
{
    using Txn = TSqlErrorRule::Txn;
    using Cause = TScriptRun::ExitCause;
    // A default Result has no errors, warnings, exit or skipped lines, so the message is the base
    // sentence alone.
    TScriptRun::Result r;
    EXPECT_EQ(ClosingMessage(r), u"スクリプトの実行を終了しました。"_qs);
    EXPECT_TRUE(r.Plain());
    r.Errors = 1;
    r.Warnings = 2;
    // The Exit fields are given as cause, transaction, command word, success and whether work was
    // left unrun; a WHENEVER exit has no command word.
    r.Exited = TScriptRun::Exit{Cause::SqlError, Txn::Rollback, {}, false, true};
    r.Skipped = 2;
    // Each non-zero count, and the exit, adds one line after a CR LF, in the order errors,
    // compilation warnings, exit, skipped lines.
    EXPECT_EQ(ClosingMessage(r), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                                 "\r\n( 2個のコンパイルエラーの警告が発生しました )"
                                 "\r\n( WHENEVER SQLERROR EXIT により、ロールバックして中断しました )"
                                 "\r\n( 2行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_qs);
    EXPECT_FALSE(r.Plain());
    const struct
    {
        const char *what;
        TScriptRun::Exit exit;
        const char *line;
        bool plain;
    } exits[] = {
        {"EXIT at the end", {Cause::Command, Txn::Commit, u"EXIT"_qs, true, false},
         "( EXIT により、コミットして終了しました )", true},
        {"QUIT before more", {Cause::Command, Txn::Commit, u"QUIT"_qs, true, true},
         "( QUIT により、コミットして終了しました。後に続く文は実行していません )", false},
        {"EXIT ROLLBACK at the end", {Cause::Command, Txn::Rollback, u"EXIT"_qs, true, false},
         "( EXIT により、ロールバックして終了しました )", false},
        {"EXIT FAILURE at the end", {Cause::Command, Txn::Commit, u"EXIT"_qs, false, false},
         "( EXIT により、コミットして終了しました )", false},
        {"an unreadable script", {Cause::OsError, Txn::Rollback, {}, false, true},
         "( WHENEVER OSERROR EXIT により、ロールバックして中断しました )", false},
    };
    // These cases show Plain true only for an EXIT that commits, succeeds and leaves nothing
    // unrun. A Command exit names its own word and says when later statements were left, while an
    // OSERROR exit is reported as an interruption.
    for (const auto &c : exits) {
        SCOPED_TRACE(c.what);
        TScriptRun::Result e;
        e.Exited = c.exit;
        EXPECT_EQ(ClosingMessage(e), u"スクリプトの実行を終了しました。\r\n"_qs + QString::fromUtf8(c.line));
        EXPECT_EQ(e.Plain(), c.plain);
    }
}

TEST_F(ExecScriptTest, CancelEndsTheRunBetweenStatements)
{
    const QString a = write(u"a.sql"_qs, "CREATE TABLE a (x NUMBER);\nCREATE TABLE b (x NUMBER);\n");
    TScriptRun r = run(false);
    int asked = 0;
    // The callback answers true the second time it is consulted. Since only one statement goes
    // out, that happens before the second CREATE of the first script.
    r.Cancelled = [&asked] { return ++asked > 1; };
    TScriptRun::Result result = r.Run({a, a});
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(sent_.size(), 1);
}

TEST_F(ExecScriptTest, FilesAreReadAsUtf8OrCodePage932)
{
    // "表" in UTF-8 and in code page 932.
    const QString utf8 = write(u"u.sql"_qs, "COMMENT ON TABLE t IS '\xE8\xA1\xA8';\n");
    // Neither file carries a byte-order mark, so the run has only the bytes to tell the two
    // encodings apart.
    const QString sjis = write(u"s.sql"_qs, "COMMENT ON TABLE t IS '\x95\x5C';\n");
    run(false).Run({utf8, sjis});
    ASSERT_EQ(sent_.size(), 2);
    for (const QString &s : sent_)
        EXPECT_TRUE(s.contains(u"'表'"_qs)) << s.toStdString();
}

TEST_F(ExecScriptTest, AnUnreadableFileEndsTheRun)
{
    const QString a = write(u"a.sql"_qs, "CREATE TABLE a (x NUMBER);\n");
    // The unreadable file comes first, so the readable one after it is not run either.
    TScriptRun::Result r = run(false).Run({dir_.filePath(u"gone.sql"_qs), a});
    // The run stops even without a WHENEVER OSERROR rule.
    EXPECT_TRUE(r.Stopped);
    EXPECT_TRUE(r.ReadError.contains(u"gone.sql"_qs)) << r.ReadError.toStdString();
    EXPECT_TRUE(sent_.isEmpty());
}

// One statement or line of text, with the lines expected in the log for it.
struct LogCase
{
    const char *what;
    QString in;
    QStringList out;
};

TEST(ExecScriptLog, FailedStatementsAboveFourLinesAreShortened)
{
    // Up to four lines are kept whole; beyond that come the first three, the marker and the last
    // line. A final line break adds no empty line, and CR LF splits like LF. IDENTIFIED BY and
    // REPLACE values, quoted or not, become eight asterisks whatever their length, with the
    // keywords in either case.
    const LogCase cases[] = {
        {"one line", u"DROP TABLE x"_qs, {u"DROP TABLE x"_qs}},
        {"four lines whole", u"a\nb\nc\nd\n"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        {"five lines", u"a\nb\nc\nd\ne"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"  -- (中略) --"_qs, u"e"_qs}},
        {"six lines, CR LF", u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"_qs,
         {u"1"_qs, u"2"_qs, u"3"_qs, u"  -- (中略) --"_qs, u"6"_qs}},
        {"a user's password", u"CREATE USER bob\nIDENTIFIED BY s3cret\nDEFAULT TABLESPACE users"_qs,
         {u"CREATE USER bob"_qs, u"IDENTIFIED BY ********"_qs, u"DEFAULT TABLESPACE users"_qs}},
        {"a changed one", u"alter user bob identified by \"n e w\" replace old1"_qs,
         {u"alter user bob identified by ******** replace ********"_qs}},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StatementLogLines(c.in), c.out);
    }
}

TEST(ExecScriptLog, ConnectPasswordsNeverReachTheLog)
{
    // Only CONNECT and its short form CONN are masked, from after the slash up to "@" or a space.
    // A CONNECT without a slash, and any other command, are logged as they are.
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
    // This one message text is replaced by the window's own sentence refusing SELECT statements.
    EXPECT_EQ(ErrorLogLines(u"内部エラー($173)"_qs), QStringList{u"SELECT 文は処理対象外です。"_qs});
    // Any other message loses its blank lines and keeps each remaining line.
    EXPECT_EQ(ErrorLogLines(u"\n\nORA-06550: line 1\nPLS-00201\n"_qs), (QStringList{u"ORA-06550: line 1"_qs, u"PLS-00201"_qs}));
}

// EXIT and QUIT end the run where they stand, with the transaction as they
// say (or as SET EXITCOMMIT says), whether more follows in their script or
// in the next one.
TEST_F(ExecScriptTest, ExitAndQuitEndTheRunWhereTheyStand)
{
    using Txn = TSqlErrorRule::Txn;
    const struct
    {
        const char *what;
        const char *first;    // after "INSERT 1;"
        bool second;          // a second script follows
        QStringList sent;     // after "INSERT 1;"
        Txn action;
        bool success, leftUnrun;
    } cases[] = {
        {"EXIT; in the middle", "EXIT;\nINSERT 2;\nCOMMIT;\n", false, {u"COMMIT"_qs}, Txn::Commit, true, true},
        {"quit rollback", "quit rollback\nINSERT 2;\n", false, {u"ROLLBACK"_qs}, Txn::Rollback, true, true},
        {"EXIT FAILURE COMMIT at the end, a script after",
         "EXIT FAILURE COMMIT\n", true, {u"COMMIT"_qs}, Txn::Commit, false, true},
        {"SET EXITCOMMIT OFF; then EXIT", "SET EXITCOMMIT OFF;\nEXIT\n", false, {u"ROLLBACK"_qs}, Txn::Rollback,
         true, false},
        {"EXIT SQL.SQLCODE after an error", "INSERT BAD;\nEXIT SQL.SQLCODE\n", false,
         {u"INSERT BAD;"_qs, u"COMMIT"_qs}, Txn::Commit, false, false},
        {"EXIT 0 at the very end", "exit 0\n", false, {u"COMMIT"_qs}, Txn::Commit, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sent_.clear();
        log_.clear();
        // Every case starts a.sql with INSERT 1, and b.sql is added only where the case asks for a
        // second script.
        QStringList files{write(u"a.sql"_qs, QByteArray("INSERT 1;\n") + c.first)};
        if (c.second)
            files << write(u"b.sql"_qs, "SECOND;\n");
        const TScriptRun::Result r = run(false).Run(files);
        // The EXIT sends only its COMMIT or ROLLBACK, never the statements after it; SET
        // EXITCOMMIT OFF turns a bare EXIT into a rollback.
        EXPECT_EQ(sent_, QStringList{u"INSERT 1;"_qs} + c.sent);
        ASSERT_TRUE(r.Exited.has_value());
        EXPECT_EQ(r.Exited->Cause, TScriptRun::ExitCause::Command);
        EXPECT_EQ(r.Exited->Action, c.action);
        // Success is false for EXIT FAILURE and for SQL.SQLCODE after a failed statement, and true
        // for a bare EXIT, QUIT ROLLBACK and exit 0.
        EXPECT_EQ(r.Exited->Success, c.success);
        // LeftUnrun is set where statements follow in the script or another script follows, even
        // when the EXIT is the last line of its own script.
        EXPECT_EQ(r.Exited->LeftUnrun, c.leftUnrun);
        EXPECT_TRUE(r.Stopped);
        EXPECT_EQ(r.Skipped, 0);
        // A script that left with failure or rolled back did not run cleanly.
        EXPECT_EQ(r.Clean.value(0), c.success && c.action == Txn::Commit && r.Errors == 0);
        // EXIT and QUIT are acted on, so they are never logged as not run or counted as skipped.
        EXPECT_TRUE(log_.filter(u"《未実行》"_qs).isEmpty()) << log_.join(u'\n').toStdString();
        // The second script never gets its header.
        EXPECT_FALSE(log_.join(u'\n').contains(u"b.sql"_qs));
    }
}

// Stored code created with compilation errors is a success with a warning:
// logged with its errors, the script not clean, and WHENEVER SQLERROR does
// not fire on it.
TEST_F(ExecScriptTest, CompilationErrorsWarnWithoutEndingTheRun)
{
    // The procedure's name holds WARN, so the fixture reports it as stored with compilation
    // errors, and the WHENEVER rule set first must not fire on it.
    const QString a = write(u"a.sql"_qs, "WHENEVER SQLERROR EXIT ROLLBACK\n"
                                          "CREATE OR REPLACE PROCEDURE W_WARN AS\nBEGIN\n  nowhere;\nEND;\n/\n"
                                          "INSERT 1;\nCOMMIT;\n");
    const TScriptRun::Result r = run(false).Run({a});
    // The procedure, INSERT 1 and COMMIT are sent; the WHENEVER line is not.
    EXPECT_EQ(sent_.size(), 3);
    EXPECT_EQ(r.Warnings, 1);
    EXPECT_EQ(r.Errors, 0);
    EXPECT_FALSE(r.Exited.has_value());
    EXPECT_FALSE(r.Stopped);
    EXPECT_EQ(r.Clean, QList<bool>{false});
    EXPECT_FALSE(r.Plain());
    // The object comes from the CREATE text: with no schema the owner is empty, and the unquoted
    // name is upper-cased.
    EXPECT_EQ(asked_, QStringList{u".W_WARN:PROCEDURE"_qs});
    const qsizetype at = log_.indexOf(u"!《警告》"_qs);
    ASSERT_GE(at, 0) << log_.join(u'\n').toStdString();
    // The flagged heading comes first, then the statement's lines without the closing "/", the
    // warning sentence for a procedure, and the lines CompileErrors returned.
    EXPECT_EQ(log_.mid(at, 7), (QStringList{u"!《警告》"_qs, u"CREATE OR REPLACE PROCEDURE W_WARN AS"_qs,
                                            u"BEGIN"_qs, u"  nowhere;"_qs, u"END;"_qs,
                                            u"警告: プロシージャが作成されましたが、コンパイル・エラーがあります。"_qs,
                                            u"1/28     PLS-00201: identifier 'NOWHERE' must be declared"_qs}));
    // Only INSERT 1 and COMMIT log success; the procedure logs its warning instead.
    EXPECT_EQ(log_.filter(u"《正常終了》"_qs).size(), 2);
    EXPECT_TRUE(ClosingMessage(r).contains(u"( 1個のコンパイルエラーの警告が発生しました )"_qs));
}

TEST(ExecScriptRules, CompiledObjectsAreNamedAsTheirErrorsAreFiled)
{
    // Leading comments and the words OR REPLACE, EDITIONABLE, FORCE and AND COMPILE are passed
    // over, and spaces may surround the schema's dot. Unquoted names are upper-cased and quoted
    // ones kept as written. ALTER ... COMPILE gives Created false, and ALTER PACKAGE without BODY
    // names both the package and its body.
    const struct
    {
        const char *statement;
        const char *owner, *name, *types, *kind;
        bool created;
    } cases[] = {
        {"CREATE OR REPLACE PROCEDURE w_bad AS BEGIN x; END;", "", "W_BAD", "PROCEDURE", "プロシージャ", true},
        {"-- note\ncreate function \"MixedF\" return number is begin return 1; end;", "", "MixedF", "FUNCTION",
         "ファンクション", true},
        {"CREATE OR REPLACE EDITIONABLE PACKAGE BODY hr . pk AS END;", "HR", "PK", "PACKAGE BODY",
         "パッケージ本体", true},
        {"CREATE OR REPLACE FORCE VIEW \"Hr\".v AS SELECT * FROM missing", "Hr", "V", "VIEW", "ビュー", true},
        {"CREATE TYPE BODY tp AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; END;", "", "TP",
         "TYPE BODY", "型本体", true},
        {"CREATE OR REPLACE TRIGGER trg BEFORE INSERT ON t BEGIN NULL; END;", "", "TRG", "TRIGGER", "トリガー",
         true},
        {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"SplitJ\" AS public class SplitJ {}", "", "SplitJ",
         "JAVA SOURCE", "Javaソース", true},
        {"ALTER PACKAGE app.pk COMPILE", "APP", "PK", "PACKAGE,PACKAGE BODY", "パッケージ", false},
        {"ALTER PACKAGE pk COMPILE DEBUG BODY", "", "PK", "PACKAGE BODY", "パッケージ本体", false},
        {"alter type tp compile specification", "", "TP", "TYPE", "型", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const std::optional<TCompiledObject> o = CompiledObjectOf(QString::fromUtf8(c.statement));
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->Owner, QString::fromUtf8(c.owner));
        EXPECT_EQ(o->Name, QString::fromUtf8(c.name));
        EXPECT_EQ(o->Types.join(u','), QString::fromUtf8(c.types));
        EXPECT_EQ(o->Kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(o->Created, c.created);
    }
    // A table, an anonymous block, a CREATE PROCEDURE with no name and a DROP give no compiled
    // object.
    for (const char *other : {"CREATE TABLE t (a NUMBER)", "BEGIN NULL; END;", "CREATE PROCEDURE", "DROP VIEW v"})
        EXPECT_FALSE(CompiledObjectOf(QString::fromUtf8(other)).has_value()) << other;
    // The warning names the kind and, for an ALTER, says the object was changed rather than
    // created.
    EXPECT_EQ(CompileWarningText(CompiledObjectOf(u"ALTER VIEW v COMPILE"_qs)),
              u"警告: ビューが変更されましたが、コンパイル・エラーがあります。"_qs);
}

// SET AUTOCOMMIT commits after DML and PL/SQL blocks that went well: after
// each, or after every n-th.
TEST_F(ExecScriptTest, SetAutocommitCommitsAfterDmlAndBlocks)
{
    // Each case writes its setting, then an INSERT, a CREATE TABLE, an EXEC, a failing UPDATE and
    // a DELETE.
    const struct
    {
        const char *what;
        const char *setting;
        QStringList sent;
    } cases[] = {
        {"on", "SET AUTOCOMMIT ON",
         {u"INSERT 1;"_qs, u"COMMIT"_qs, u"CREATE TABLE t (a NUMBER);"_qs, u"BEGIN p; END;"_qs, u"COMMIT"_qs,
          u"UPDATE BAD;"_qs, u"DELETE 2;"_qs, u"COMMIT"_qs}},
        {"immediate, with a final ;", "set auto imm;",
         {u"INSERT 1;"_qs, u"COMMIT"_qs, u"CREATE TABLE t (a NUMBER);"_qs, u"BEGIN p; END;"_qs, u"COMMIT"_qs,
          u"UPDATE BAD;"_qs, u"DELETE 2;"_qs, u"COMMIT"_qs}},
        {"every second", "SET AUTOCOMMIT 2",
         {u"INSERT 1;"_qs, u"CREATE TABLE t (a NUMBER);"_qs, u"BEGIN p; END;"_qs, u"COMMIT"_qs,
          u"UPDATE BAD;"_qs, u"DELETE 2;"_qs}},
        {"off", "SET AUTOCOMMIT ON\nSET AUTOCOMMIT OFF",
         {u"INSERT 1;"_qs, u"CREATE TABLE t (a NUMBER);"_qs, u"BEGIN p; END;"_qs, u"UPDATE BAD;"_qs,
          u"DELETE 2;"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sent_.clear();
        log_.clear();
        const QString a = write(u"a.sql"_qs, QByteArray(c.setting) +
                                                 "\nINSERT 1;\nCREATE TABLE t (a NUMBER);\nEXEC p\nUPDATE BAD;\nDELETE 2;\n");
        const TScriptRun::Result r = run(false).Run({a});
        // With ON, a COMMIT follows the INSERT, the EXEC's block and the DELETE, but not the
        // CREATE TABLE or the failed UPDATE. With 2, only successful DML and blocks are counted:
        // the block is the second and gets the COMMIT, while the DELETE is the third and gets
        // none. OFF after ON sends no COMMIT.
        EXPECT_EQ(sent_, c.sent);
        EXPECT_EQ(r.Skipped, 0);
        // The one error is UPDATE BAD, and SET AUTOCOMMIT is acted on, so nothing is skipped.
        EXPECT_EQ(r.Errors, 1);
    }
    // What the window does not act on in a SET line still counts as skipped.
    sent_.clear();
    // A single SET line carries both an option the window leaves alone and AUTOCOMMIT.
    const QString mixed = write(u"m.sql"_qs, "SET ECHO ON AUTOCOMMIT ON\nINSERT 1;\n");
    const TScriptRun::Result r = run(false).Run({mixed});
    EXPECT_EQ(sent_, (QStringList{u"INSERT 1;"_qs, u"COMMIT"_qs}));
    // The AUTOCOMMIT part takes effect, while the ECHO part makes the line count once as skipped.
    EXPECT_EQ(r.Skipped, 1);
}

// Before the run: the lines that will not act and change who or what later
// statements act on, each with what that means; nothing for lines that act
// or change nothing on the server.
TEST_F(ExecScriptTest, LinesThatWillNotActAreSaidBeforeTheRun)
{
    const struct
    {
        const char *what;
        const char *script;
        QStringList notices; // "line|text|start of the meaning"
    } cases[] = {
        {"connect and disconnect", "CONNECT hr/secret@demo\nCREATE TABLE t (a NUMBER);\ndisc\n",
         {u"1|CONNECT hr/********@demo|接続は切り替わりません。以降の文も SCOTT @ DEMO で"_qs,
          u"3|disc|切断されません。"_qs}},
        {"substitution in a literal, on its line",
         "INSERT INTO t\nVALUES ('&name', 1);\n-- R&D in a comment\nSELECT 1 FROM dual; -- x&y\n",
         {u"2|VALUES ('&name', 1);|置換変数 &name は置換されず"_qs}},
        {"&& and an EXEC line", "EXEC p(&&who)\n", {u"1|EXEC p(&&who)|置換変数 &&who は"_qs}},
        {"SET DEFINE OFF; keeps & as it is", "SET DEFINE OFF;\nINSERT INTO t VALUES ('R&D');\n", {}},
        {"SET DEFINE with its own mark", "SET DEFINE ^\nINSERT INTO t VALUES ('R&D', '^x');\n",
         {u"2|INSERT INTO t VALUES ('R&D', '^x');|置換変数 ^x は"_qs}},
        {"scripts called and host commands", "@setup.sql\n@@part\nSTART other\nHOST ls\n",
         {u"1|@setup.sql|呼び出すスクリプトは"_qs, u"2|@@part|呼び出すスクリプトは"_qs,
          u"3|START other|呼び出すスクリプトは"_qs, u"4|HOST ls|OS コマンドは"_qs}},
        {"output settings change nothing", "SET ECHO ON\nSPOOL x.log\nPROMPT a & b\nCOLUMN a FORMAT A9\nSPOOL OFF\n",
         {}},
        {"an EXIT before more, and nothing read after it",
         "INSERT 1;\nEXIT\nCONNECT hr/x\nINSERT 2;\n",
         {u"2|EXIT|実行はここで終わります。この後の 2 文は実行されません。"_qs}},
        {"an EXIT at the very end", "INSERT 1;\nexit;\n", {}},
    };
    // Substitution variables are reported only outside comments, SET DEFINE OFF silences them, and
    // SET DEFINE ^ moves the mark from & to ^. After an EXIT the later lines get no notice of
    // their own; the EXIT's notice counts them as statements instead.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = write(u"a.sql"_qs, c.script);
        QStringList got;
        // Notices reads the scripts without running them. Each notice carries the bare file name,
        // the 1-based line, the line's text with any password masked, and its meaning.
        for (const TScriptNotice &n : run(false).Notices({a})) {
            EXPECT_EQ(n.File, u"a.sql"_qs);
            got << QString::number(n.Line) + u'|' + n.Text + u'|' + n.Meaning;
        }
        // The comparison uses startsWith because each meaning goes on past the part given here.
        ASSERT_EQ(got.size(), c.notices.size()) << got.join(u'\n').toStdString();
        for (qsizetype k = 0; k < got.size(); ++k)
            EXPECT_TRUE(got[k].startsWith(c.notices[k])) << got[k].toStdString();
    }
    // An EXIT at the end of a script that another follows stops that one too.
    const QString a = write(u"a.sql"_qs, "INSERT 1;\nEXIT\n");
    // The second script's CONNECT gets no notice, since the EXIT before it ends the run.
    const QString b = write(u"b.sql"_qs, "CONNECT hr/x\n");
    const QList<TScriptNotice> n = run(false).Notices({a, b});
    ASSERT_EQ(n.size(), 1);
    // For an EXIT at the end of a script, the meaning counts the scripts left rather than
    // statements.
    EXPECT_EQ(n[0].Meaning, u"実行はここで終わります。後に続くスクリプト 1 本は実行されません。"_qs);
    // The question lists them and asks whether to go on.
    const QString q = NoticeQuestion(n);
    EXPECT_TRUE(q.startsWith(u"次の行は、このウィンドウでは SQL*Plus と同じには実行されません。"_qs));
    EXPECT_TRUE(q.contains(u"a.sql (2行目): EXIT\r\n　→ 実行はここで終わります。"_qs)) << q.toStdString();
    EXPECT_TRUE(q.endsWith(u"このまま実行しますか？"_qs));
}

TEST(ExecScriptRules, TheNoticeQuestionStaysWithinAScreen)
{
    // Fifteen notices, each with a text longer than 80 characters.
    QList<TScriptNotice> many;
    for (int i = 1; i <= 15; ++i)
        many.append({u"s.sql"_qs, i, u"INSERT INTO t VALUES ('&x', '"_qs + QString(80, u'a') + u"')"_qs,
                     u"置換変数 &x は置換されず、そのままサーバーに送られます。"_qs});
    const QString q = NoticeQuestion(many);
    // Only twelve notices are listed, and the other three are summed up in one line.
    EXPECT_EQ(q.count(u"行目)"_qs), 12);
    EXPECT_TRUE(q.contains(u"…ほか 3 行"_qs));
    // Long texts are cut, so the run of 80 characters never appears whole.
    EXPECT_FALSE(q.contains(QString(80, u'a')));
}

// An unreadable script is an operating system's error: WHENEVER OSERROR
// decides what becomes of the work before the run ends.
TEST_F(ExecScriptTest, WheneverOsErrorDecidesAboutAnUnreadableScript)
{
    // The OSERROR rule is set in the first script; the second script does not exist, which makes
    // an operating system error.
    const QString a = write(u"a.sql"_qs, "WHENEVER OSERROR EXIT ROLLBACK;\nINSERT 1;\n");
    const TScriptRun::Result r = run(false).Run({a, dir_.filePath(u"gone.sql"_qs)});
    // INSERT 1 goes out, then the rule's ROLLBACK once the second script cannot be read.
    EXPECT_EQ(sent_, (QStringList{u"INSERT 1;"_qs, u"ROLLBACK"_qs}));
    ASSERT_TRUE(r.Exited.has_value());
    EXPECT_EQ(r.Exited->Cause, TScriptRun::ExitCause::OsError);
    EXPECT_EQ(r.Exited->Action, TSqlErrorRule::Txn::Rollback);
    EXPECT_FALSE(r.ReadError.isEmpty());
    // The WHENEVER line is acted on, so nothing counts as skipped.
    EXPECT_EQ(r.Skipped, 0);
}

} // namespace
