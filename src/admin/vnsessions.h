#pragma once

// What the session and lock monitors share: the names of V$SESSION's
// command codes, the program's file name, the colours of a session row, the
// statements that kill a session and switch its SQL trace (retried on the
// connection window's SYSDBA trace connection when the main connection lacks
// the privilege), and the registration of the windows.

#include <QColor>
#include <QString>
#include <QStringList>

namespace vn
{

class TfrmObject;

// The text of a COMMAND code of V$SESSION: Oracle's command name for the
// codes 0 to 99 it names; any other value as it came.
QString CommandName(const QString &command);

// PROGRAM without its folder: the text after the last backslash or colon
// (and slash, for programs of Unix clients).
QString ProgramFileName(const QString &program);

// The colours of a row of a session list: the own session blue; the session
// caption and status red for an active session. Invalid colours keep the
// list's own.
struct TSessionRowColors
{
    QColor caption, status, other;
};
TSessionRowColors SessionRowColors(bool ownSession, bool active);

// The condition on V$SESSION.TYPE of the user and background buttons:
// joiner + "TYPE = 'USER'" or "TYPE = 'BACKGROUND'" when only one is down,
// nothing when both are. prefix qualifies TYPE ("C." or empty).
QString SessionTypeCondition(bool user, bool background, const QString &joiner, const QString &prefix = {});

// ALTER SYSTEM KILL SESSION 'sid,serial' with IMMEDIATE from 8.1 on.
QString KillSessionStatement(const QString &sid, const QString &serial, qint32 serverVersion);

// Runs a statement (with its binds as text) on the connection window's main
// connection; when the server refuses it for lack of privilege (ORA-01031,
// or PLS-00201 for a package the user cannot see), runs it once more on the
// window's trace connection, which logs on as SYSDBA for it and off again.
// Any other error propagates; when the retry fails too, the main
// connection's refusal propagates.
void ExecWithTraceRetry(TfrmObject *window, const QString &sql, const QStringList &sidSerial = {});

// The session monitor, the lock monitor with the deadlock history.
void RegisterSessionWindows();

} // namespace vn
