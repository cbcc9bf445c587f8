#pragma once

// The program's command line: "/U=user[/password][@server]" (user and
// password maybe in double quotes, the server a net service name or an
// easy-connect identifier such as "host:1521/service"; "user@server/password"
// is read too), "/SYSDBA", "/SYSOPER", "/V=n" and "/D", switches in any
// letter case.

#include <QString>
#include <QStringList>

namespace vn
{

struct TvnCommandLine
{
    QString User;
    QString Password;
    QString Server;
    // 0 normal, 1 SYSDBA, 2 SYSOPER.
    int Mode = 0;
    // "/V=": replaces the server's version numbers; 0 = none.
    int ForcedServerVersion = 0;
    bool DebugAlwaysEnabled = false;
    // The "/U=" value held a "/": a password was given, even an empty one.
    bool PasswordGiven = false;

    // With a user and a password the logon runs at once; with a user alone
    // the logon dialog asks for the password.
    bool LogonAtOnce() const { return !User.isEmpty() && PasswordGiven; }
};

// Reads the arguments after the program's name. A later argument of the same
// kind overrides an earlier one.
TvnCommandLine ParseCommandLine(const QStringList &arguments);

// Overwrites, in place, every byte of the password of every "/U=" argument
// (wherever the form puts it) with "*", so that the process list no longer
// shows it once the program has read it.
// argv[0] is the program's name and is left alone.
void WipeCommandLinePasswords(int argc, char **argv);

} // namespace vn
