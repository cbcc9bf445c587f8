#pragma once

// The run of the script execution window without a window: script files one
// after the other, cut into statements, each run through a caller's routine,
// and the log the window shows.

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

// What a script asks of an error in a SQL statement or PL/SQL block
// (WHENEVER SQLERROR): go on or leave, and what becomes of the pending
// transaction first.
struct TSqlErrorRule
{
    enum class Txn { None, Commit, Rollback };
    bool Exit = false;
    Txn Action = Txn::None;
};

// The rule a WHENEVER SQLERROR line sets: EXIT [SUCCESS | FAILURE | WARNING |
// n | variable | :variable] [COMMIT | ROLLBACK] (commits unless told to roll
// back) or CONTINUE [COMMIT | ROLLBACK | NONE]; nothing for any other line.
std::optional<TSqlErrorRule> SqlErrorRuleOf(const QString &line);

// The anonymous block an EXEC[UTE] line stands for: BEGIN, its statement
// (continuation hyphens joined, one final ";"), END; empty when the line
// holds no statement.
QString ExecuteBlockOf(const QString &line);

struct TScriptRun
{
    // Runs one statement's text; throws std::exception on failure.
    std::function<void(const QString &)> Execute;
    // One log line; `error` marks the line that reports a failure.
    std::function<void(const QString &, bool error)> Log;
    // Asked before each statement: true ends the run there.
    std::function<bool()> Cancelled;
    // The script being run (0-based) of all.
    std::function<void(int script, int count)> Progress;
    bool StopOnError = false;

    struct Result
    {
        int Errors = 0;
        // SQL*Plus lines the window did not carry out (SET, @file, ...).
        int Skipped = 0;
        // A WHENEVER SQLERROR EXIT ended the run, after this.
        std::optional<TSqlErrorRule::Txn> Exited;
        bool Stopped = false;  // Cancelled, a stop on error or an unreadable file
        QString ReadError;     // the file that could not be read, and why
        QList<bool> Clean;     // per file: started and no statement failed
    };
    Result Run(const QStringList &files) const;
};

// The message at the end of a run: errors, a WHENEVER exit and skipped
// lines each said.
QString ClosingMessage(const TScriptRun::Result &result);

} // namespace vn::execscript
