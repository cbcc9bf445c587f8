#include "platform/vnprocess.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace vn::platform {

QStringList OutputLineSplitter::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = m_pending.indexOf('\n', start);
        if (end < 0)
            break;
        qsizetype stop = end;
        if (stop > start && m_pending.at(stop - 1) == '\r')
            --stop;
        QByteArray line = m_pending.mid(start, stop - start);
        line.replace('\0', ' ');
        lines.append(QString::fromLocal8Bit(line));
        start = end + 1;
    }
    m_pending.remove(0, start);
    return lines;
}

QString OutputLineSplitter::takeRest()
{
    QByteArray rest;
    rest.swap(m_pending);
    if (rest.endsWith('\r'))
        rest.chop(1);
    rest.replace('\0', ' ');
    return QString::fromLocal8Bit(rest);
}

ConsoleProcess::ConsoleProcess(QObject *parent) : QObject(parent) {}

ConsoleProcess::~ConsoleProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool ConsoleProcess::start()
{
    if (isRunning()) {
        m_error = tr("The program is already running.");
        return false;
    }
    delete m_process;
    m_process = new QProcess(this);
    m_out = {};
    m_err = {};
    m_lines.clear();
    m_error.clear();
    m_exitCode = -1;
    m_crashed = false;
    m_cancelled = false;
    m_done = false;

    m_process->setProgram(m_program);
    m_process->setArguments(m_arguments);
    if (!m_folder.isEmpty())
        m_process->setWorkingDirectory(m_folder);
    if (!m_environment.isEmpty())
        m_process->setProcessEnvironment(m_environment);
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { readChannel(QProcess::StandardOutput, false); });
    connect(m_process, &QProcess::readyReadStandardError, this,
            [this] { readChannel(QProcess::StandardError, false); });
    connect(m_process, &QProcess::finished, this, &ConsoleProcess::onFinished);

    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(-1)) {
        m_error = m_process->errorString();
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
        m_done = true;
        return false;
    }
    if (!m_input.isEmpty())
        m_process->write(m_input);
    m_process->closeWriteChannel();
    return true;
}

bool ConsoleProcess::isRunning() const
{
    return m_process && !m_done;
}

void ConsoleProcess::readChannel(QProcess::ProcessChannel channel, bool atEnd)
{
    const bool isError = channel == QProcess::StandardError;
    m_process->setReadChannel(channel);
    OutputLineSplitter &splitter = isError ? m_err : m_out;
    QStringList lines = splitter.feed(m_process->readAll());
    if (atEnd) {
        QString rest = splitter.takeRest();
        if (!rest.isEmpty())
            lines.append(rest);
    }
    for (const QString &line : lines) {
        m_lines.append(line);
        emit lineReady(line, isError);
    }
}

void ConsoleProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Output still buffered when the child ended, and a last line without
    // its line end, are part of what the user must see.
    readChannel(QProcess::StandardOutput, true);
    readChannel(QProcess::StandardError, true);
    m_crashed = status == QProcess::CrashExit;
    m_exitCode = m_crashed ? -1 : exitCode;
    if (m_crashed && m_error.isEmpty() && !m_cancelled)
        m_error = m_process->errorString();
    m_done = true;
    emit finished();
}

bool ConsoleProcess::waitForFinished(int msecs)
{
    if (!m_process || m_done)
        return m_done && !m_cancelled && m_process != nullptr;
    QPointer<ConsoleProcess> self(this);
    QEventLoop loop;
    connect(this, &ConsoleProcess::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer limit;
    if (msecs >= 0) {
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(msecs);
    }
    loop.exec();
    if (!self)
        return false;
    return m_done && !m_cancelled;
}

void ConsoleProcess::cancel()
{
    if (!isRunning())
        return;
    m_cancelled = true;
    m_process->terminate();
    QPointer<QProcess> process(m_process);
    QTimer::singleShot(1000, this, [process] {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
}

bool StartDetachedProgram(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, qint64 *pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // Nobody reads the child's output: it must not block on a full pipe.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

QString FindHomeProgram(const QString &current, const QString &oracleHome, const QStringList &names)
{
    if (!current.isEmpty() && QFileInfo(current).isFile())
        return current;
    if (oracleHome.isEmpty())
        return current;
    const QDir bin(QDir(oracleHome).filePath(QStringLiteral("bin")));
    for (const QString &name : names) {
#ifdef Q_OS_WIN
        const QString file = bin.filePath(name + QStringLiteral(".exe"));
#else
        const QString file = bin.filePath(name);
#endif
        QFileInfo info(file);
        if (info.isFile() && info.isExecutable())
            return QDir::toNativeSeparators(info.absoluteFilePath());
    }
    return current;
}

} // namespace vn::platform
