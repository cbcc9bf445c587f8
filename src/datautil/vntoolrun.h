#pragma once

// The common way in which the export, import and loader windows run an
// Oracle command-line tool: a parameter file in the temp folder, the account,
// and the program started either watched (its output shown line by line) or
// left to run on its own.

#include <QString>
#include <QStringList>

namespace vn
{

class TvnMemo;

// The account text the tools take: the connection's connect string, or the
// user the window names. The text goes between single quotes with inner
// quotes doubled, since an account with " AS SYSDBA" must reach the tool as
// one value; "@<LOCAL>" stands for a connection without a net service name
// and is dropped.
QString ToolConnectArgument(const QString &account);
// user "/" password "@" server, as the windows' "ユーザーIDを指定" builds it.
QString ToolChosenAccount(const QString &user, const QString &password, const QString &server);

// The folder for files that hold an account: this process's own folder in
// the data folder's "private" folder, both readable by their owner alone.
// The process holds a lock in it while it lives. Empty when it cannot be
// made (with the reason in `error`).
QString ToolPrivateFolder(QString *error = nullptr);
// Removes what ended processes left in the private folder (a killed
// program's parameter files, passwords and all). Run at start; the folders
// of processes still running stay.
void ClearToolPrivateFolders();

// Writes a parameter file: the lines joined by CR LF in the local code page,
// over any file of that name in `folder` (created with its parents). The file
// is readable by its owner alone, since it carries the account. Returns the
// full path, or an empty text with the reason in `error`.
QString WriteToolParameterFile(const QString &folder, const QString &name, const QStringList &lines,
                               QString *error);

// Runs a program from an argument vector and appends every line of its
// standard output and error to `memo` while it runs; Escape in the memo's
// window stops it. The caller's window stays responsive, so the caller
// disables what must not be used meanwhile. False when the program could not
// be started (with the reason in `error`); the exit code goes to `exitCode`
// (-1 when the program was stopped or crashed).
bool RunConsoleToMemo(const QString &program, const QStringList &arguments, TvnMemo *memo,
                      int *exitCode = nullptr, QString *error = nullptr);

// One run of an Oracle tool.
struct TToolRun
{
    QString program;           // the window's tool box
    QString folder;            // where the parameter file goes: the private folder when empty
    QString parameterFileName; // "EXP.PRM", "Imp.PRM", "LOAD.PRM"
    QStringList parameters;    // the file's KEY=value lines
    QString account;           // unquoted: connect string or chosen account
    bool background = false;
};

enum class TToolRunResult { NotStarted, Started, Finished, Failed, Stopped };

// Writes the parameter file with the account as its USERID line, so that the
// password never stands on the command line where every user of the machine
// can read it, and starts the program with PARFILE= that file alone. A
// watched run shows its output in `memo` and removes the file when it ends; a
// background run's file stays until the next run of any tool or the end of
// the program, because the tool reads it after this returns. `exitCode` gets
// the watched tool's exit code; `error` the reason of NotStarted.
TToolRunResult RunOracleTool(const TToolRun &run, TvnMemo *memo, int *exitCode, QString *error);

// Whether an export or import tool's output ends in success with warnings
// ("Export terminated successfully with warnings.", also in Japanese): the
// tools' exit code is 0 then as for a clean run.
bool ToolEndedWithWarnings(const QString &output);

// Removes the parameter files that background runs left; run at exit.
void RemoveToolParameterFiles();

} // namespace vn
