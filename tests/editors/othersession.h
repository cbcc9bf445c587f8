#pragma once
// The other session of the tests that change an object between an editor's
// load and its compile: the home's sqlplus, in a process of its own, over
// the database file the test's windows use.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace othersession
{

// Runs the statements (SQL*Plus's input: ";" or "/" ends each) as
// `connect` ("user/password@alias"); stops at the first error. What sqlplus
// printed, with "(exit N)" after it when it failed.
inline QString RunSqlPlus(const QString &connect, const QString &statements)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("other.sql"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("(no script)");
    file.write("WHENEVER SQLERROR EXIT FAILURE\n");
    file.write(statements.toUtf8());
    file.write("\nEXIT\n");
    file.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORACLE_HOME"), QString::fromUtf8(SIM_HOME_DIR));
    // Without NLS_LANG the home's tools speak UTF-8, as the script is written.
    env.remove(QStringLiteral("NLS_LANG"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromUtf8(SIM_HOME_DIR) + QStringLiteral("/bin/sqlplus"),
            {QStringLiteral("-S"), connect, QLatin1Char('@') + script});
    if (!p.waitForStarted())
        return QStringLiteral("(sqlplus did not start)");
    p.closeWriteChannel();
    p.waitForFinished(-1);
    QString out = QString::fromUtf8(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        out += QStringLiteral("(exit %1)").arg(p.exitCode());
    return out;
}

// Whether a run of RunSqlPlus went through.
inline bool RanCleanly(const QString &output)
{
    return !output.contains(QStringLiteral("(exit")) && !output.contains(QStringLiteral("(no script)")) &&
           !output.contains(QStringLiteral("did not start")) && !output.contains(QStringLiteral("ORA-")) &&
           !output.contains(QStringLiteral("SP2-")) && !output.contains(QStringLiteral("Warning"));
}

} // namespace othersession
