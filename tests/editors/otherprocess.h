#pragma once
// The other session of the editor tests: the home's sqlplus, in a process
// of its own over the same database file, changes an object between the
// editor's load and its compile, as another user's session would.
#include "../main/gui/mainfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <string>

namespace othertest
{

// A database in a file of the simulator folder (the process's
// VARNOLT_SIM_DIR), under an alias the home's sqlplus reaches too; its
// file from an earlier run goes first.
inline void CreateFileDatabase(maintest::ControlFn sim, const std::string &alias, const std::string &profile)
{
    const QString folder = qEnvironmentVariable("VARNOLT_SIM_DIR");
    QDir().mkpath(folder);
    const QString file = folder + u'/' + QString::fromStdString(alias).toLower() + QStringLiteral(".db");
    for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                             file + QStringLiteral(".seq")})
        QFile::remove(f);
    maintest::Control(sim, "instance.create alias=" + alias + " profile=" + profile + " file=" + file.toStdString());
}

// Runs the script (statements ended as in SQL*Plus) in the home's sqlplus
// as `logon` (user/password) on the alias, stopping at the first error;
// its output, or a failure of the calling test with that output.
inline QString SqlPlus(const QString &alias, const QString &logon, const QString &script)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vnotherXXXXXX.sql"));
    if (!file.open()) {
        QTest::qFail("the script file cannot be written", __FILE__, __LINE__);
        return {};
    }
    file.write(("WHENEVER SQLERROR EXIT FAILURE\n" + script + "\nEXIT\n").toUtf8());
    file.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromUtf8(SIM_HOME_DIR) + QStringLiteral("/bin/sqlplus"),
            {QStringLiteral("-S"), logon + u'@' + alias, u'@' + file.fileName()});
    p.closeWriteChannel();
    const bool ended = p.waitForStarted() && p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAll());
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        QTest::qFail(qPrintable(QStringLiteral("sqlplus failed:\n") + script + QStringLiteral("\n") + out), __FILE__,
                     __LINE__);
    return out;
}

} // namespace othertest
