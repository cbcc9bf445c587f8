#pragma once

// The run of the script execution window without a window: script files one
// after the other, cut into statements, each run through a caller's routine,
// the SQL*Plus lines that decide what happens (WHENEVER, EXIT, SET
// AUTOCOMMIT, ...) taken as SQL*Plus takes them, the lines that will not act
// found before the run, and the log the window shows.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vn::execscript
{

// The lines of a failed statement in the log: above 4 lines its first three,
// "  -- (中略) --" and its last; otherwise all of them.
QStringList StatementLogLines(const QString &text);

// A SQL*Plus command line as the log shows it: the password of a CONNECT
// (CONN, CONNECT) given as user/password is replaced, whatever follows it.
QString SqlPlusLogText(const QString &line);

// The log lines of a server's (or the access layer's) message; a refused
// row-returning statement gets the window's own sentence.
QStringList ErrorLogLines(const QString &message);

// What a script asks of an error (WHENEVER SQLERROR, WHENEVER OSERROR) or of
// its own end (EXIT, QUIT): go on or leave, what becomes of the pending
// transaction first, and the status a leaving script reports.
struct TSqlErrorRule
{
    enum class Txn { None, Commit, Rollback };
    bool Exit = false;
    // On an EXIT, None is SQL*Plus's default: commit unless SET EXITCOMMIT
    // OFF said roll back.
    Txn Action = Txn::None;
    // The exit status as written, upper case: empty, SUCCESS, FAILURE,
    // WARNING, a number, SQL.SQLCODE or a variable.
    QString Status;
};

// A WHENEVER line: the error it is about and its rule. EXIT [SUCCESS |
// FAILURE | WARNING | n | variable | :variable] [COMMIT | ROLLBACK] or
// CONTINUE [COMMIT | ROLLBACK | NONE], in any case, a final ";" allowed;
// nothing for any other line.
struct TWheneverRule
{
    bool OsError = false; // WHENEVER OSERROR, else SQLERROR
    TSqlErrorRule Rule;
};
std::optional<TWheneverRule> WheneverRuleOf(const QString &line);

// An EXIT or QUIT line: [status] [COMMIT | ROLLBACK], a final ";" allowed;
// nothing for any other line.
std::optional<TSqlErrorRule> ExitRuleOf(const QString &line);

// The anonymous block an EXEC[UTE] line stands for: BEGIN, its statement
// (continuation hyphens joined, one final ";"), END; empty when the line
// holds no statement.
QString ExecuteBlockOf(const QString &line);

// The stored unit or view a CREATE or ALTER ... COMPILE names, as its
// compilation errors are filed: the owner (empty: the session's current
// schema), the name as stored, the error types to read (both halves of a
// package or type that ALTER ... COMPILE compiles whole) and its kind in the
// log's words.
struct TCompiledObject
{
    QString Owner, Name;
    QStringList Types;
    QString Kind;
    bool Created = true; // CREATE, else ALTER
};
std::optional<TCompiledObject> CompiledObjectOf(const QString &statement);

// SQL*Plus's warning of a unit stored with compilation errors, in the log's
// words; without an object, the warning alone.
QString CompileWarningText(const std::optional<TCompiledObject> &object);

// The warning code of stored code (or a view) created or altered with
// compilation errors.
inline constexpr int CompiledWithErrors = 24344;

// A line that will not act in the window as SQL*Plus would act on it, and
// that changes what later statements do; found before the run.
struct TScriptNotice
{
    QString File;
    int Line = 0; // 1-based
    QString Text; // the line as the log shows it
    QString Meaning;
};

struct TScriptRun
{
    // Runs one statement's text; throws std::exception on failure. Returns
    // the code of a warning the server answered with its success (see
    // CompiledWithErrors), else 0.
    std::function<int(const QString &)> Execute;
    // The log lines listing the compilation errors of an object.
    std::function<QStringList(const TCompiledObject &)> CompileErrors;
    // One log line; `error` marks the line that reports a failure.
    std::function<void(const QString &, bool error)> Log;
    // Asked before each statement: true ends the run there.
    std::function<bool()> Cancelled;
    // The script being run (0-based) of all.
    std::function<void(int script, int count)> Progress;
    bool StopOnError = false;
    // The session the statements run in, as a notice about CONNECT names it.
    QString Session;

    enum class ExitCause { SqlError, OsError, Command };
    // How a script ended the run before its end.
    struct Exit
    {
        ExitCause Cause = ExitCause::Command;
        TSqlErrorRule::Txn Action = TSqlErrorRule::Txn::Commit; // Commit or Rollback
        QString Command;         // EXIT or QUIT, as the closing message names it
        bool Success = false;    // the status is known to be success
        bool LeftUnrun = false;  // statements or scripts after it did not run
        bool operator==(const Exit &) const = default;
    };

    struct Result
    {
        int Errors = 0;
        // Statements that stored a unit with compilation errors.
        int Warnings = 0;
        // SQL*Plus lines the window did not carry out (SET ECHO, @file, ...).
        int Skipped = 0;
        std::optional<Exit> Exited;
        bool Stopped = false;  // Cancelled, an exit, a stop on error or an unreadable file
        QString ReadError;     // the file that could not be read, and why
        QList<bool> Clean;     // per file: started, no statement failed or warned
        // Nothing but failed statements (counted, as the Part's run counts
        // them) calls for the user's attention.
        bool Plain() const;
    };
    Result Run(const QStringList &files) const;

    // Before a run: the lines of the files that will not act as SQL*Plus
    // would act on them and change who or what later statements act on,
    // and an EXIT that leaves statements or scripts after it unrun. Reading
    // stops at a file that cannot be read (the run reports it).
    QList<TScriptNotice> Notices(const QStringList &files) const;
};

// The message at the end of a run: errors, compilation warnings, an exit and
// skipped lines each said.
QString ClosingMessage(const TScriptRun::Result &result);

// The question before a run whose scripts hold lines that will not act.
QString NoticeQuestion(const QList<TScriptNotice> &notices);

} // namespace vn::execscript
