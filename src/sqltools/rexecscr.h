#pragma once

// The run of the script execution window without a window: script files one
// after the other, cut into statements, each run through a caller's routine,
// and the log the window shows.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
        bool Stopped = false;  // Cancelled, a stop on error or an unreadable file
        QString ReadError;     // the file that could not be read, and why
        QList<bool> Clean;     // per file: started and no statement failed
    };
    Result Run(const QStringList &files) const;
};

} // namespace vn::execscript
