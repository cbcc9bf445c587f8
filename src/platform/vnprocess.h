#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vn::platform {

// Cuts a child program's output into lines as its bytes arrive. A line ends at
// LF; a CR just before the LF belongs to the line end (the tools write both
// forms). A NUL byte is shown as a blank rather than ending the text, so that
// nothing after it is lost.
class OutputLineSplitter
{
public:
    // The lines this chunk completes, decoded in the local code page.
    QStringList feed(const QByteArray &bytes);
    // The text after the last line end, then forgotten; empty when none.
    QString takeRest();

private:
    QByteArray m_pending;
};

// A command-line program run from an argument vector, never through a shell,
// with its standard output and error captured line by line while it runs.
// Waiting keeps the caller's event loop turning, so the window that started it
// repaints and can cancel; the caller disables what must not be touched
// meanwhile.
class ConsoleProcess : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleProcess(QObject *parent = nullptr);
    // A child still running is killed: nothing outlives its owner unwatched.
    ~ConsoleProcess() override;

    void setProgram(const QString &program) { m_program = program; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setWorkingDirectory(const QString &folder) { m_folder = folder; }
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }
    // Written to the child's standard input once it runs, which is then
    // closed; without it the child reads end of file at once.
    void setStandardInput(const QByteArray &input) { m_input = input; }

    // False when the program cannot be started (missing, not executable),
    // with the system's reason in errorString().
    bool start();
    // Turns the event loop until the child ends (true), `msecs` pass or
    // cancel() is called (false). -1 waits without limit.
    bool waitForFinished(int msecs = -1);
    // Asks the child to end and kills it when it does not within a second.
    void cancel();

    bool isRunning() const;
    bool wasCancelled() const { return m_cancelled; }
    // The child's exit code; -1 while it runs, when it never ran, or when it
    // crashed or was killed.
    int exitCode() const { return m_exitCode; }
    bool crashed() const { return m_crashed; }
    QString errorString() const { return m_error; }
    // Every line of both streams so far, in the order they were completed.
    const QStringList &lines() const { return m_lines; }

signals:
    void lineReady(const QString &line, bool standardError);
    void finished();

private:
    void readChannel(QProcess::ProcessChannel channel, bool atEnd);
    void onFinished(int exitCode, QProcess::ExitStatus status);

    QProcess *m_process = nullptr;
    QString m_program;
    QStringList m_arguments;
    QString m_folder;
    QProcessEnvironment m_environment;
    QByteArray m_input;
    OutputLineSplitter m_out;
    OutputLineSplitter m_err;
    QStringList m_lines;
    QString m_error;
    int m_exitCode = -1;
    bool m_crashed = false;
    bool m_cancelled = false;
    bool m_done = false;
};

// Starts a program that nobody waits for. False when it cannot be started.
bool StartDetachedProgram(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory = QString(), qint64 *pid = nullptr);

// The program a tool box should hold: `current` when it names an existing
// file, else the first of `names` found in the Oracle home's bin folder (with
// the system's executable suffix where it has one), else `current` unchanged.
QString FindHomeProgram(const QString &current, const QString &oracleHome, const QStringList &names);

} // namespace vn::platform
