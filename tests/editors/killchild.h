#pragma once
// The harness of the kill tests: the test program runs again as a child
// process that makes a change over a database file while a fault rule of
// the simulator kills it (SIGKILL, as kill -9) at a chosen instant; the
// test then opens what the kill left, in its own process.
#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <csignal>

namespace killtest
{

// The fault rule that kills the child before the statement `instant`
// (0: the first) of the statement classes `classes` ("ddl,dml").
inline QString KillBeforeStatement(int instant, const QString &classes)
{
    return QStringLiteral("call=execute class=%1 kill=0 after=%2").arg(classes).arg(instant);
}

// In the test's constructor: when this process is the child, `run` does
// the child's task, given by the environment variable `variable`, and
// never returns.
template <class Run> void RunChildIfAsked(const char *variable, Run run)
{
    if (qEnvironmentVariableIsSet(variable))
        run(qEnvironmentVariable(variable));
}

// Runs the test `test` of this executable as a child whose task is `task`
// (in the environment variable `variable`): true when the fault killed it,
// false when it ran to its end. A child that does not end in `timeoutMs` is
// killed and counts as not killed; `rule` names the run in the warnings.
inline bool ChildKilled(const char *variable, const QString &test, const QString &task, int timeoutMs,
                        const QString &rule)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), task);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {test});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        qWarning("the child did not end: %s", qPrintable(rule));
        return false;
    }
    if (child.exitStatus() == QProcess::CrashExit) {
        // Qt gives the signal as the exit code of a crash: only the fault's
        // SIGKILL is a kill here.
        if (child.exitCode() != SIGKILL)
            qWarning("the child crashed with signal %d: %s", child.exitCode(), qPrintable(rule));
        return child.exitCode() == SIGKILL;
    }
    return false;
}

} // namespace killtest
