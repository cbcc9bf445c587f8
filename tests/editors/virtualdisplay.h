#pragma once
// A QtTest run on a virtual X server of its own instead of headless, for
// what only a real display shares between processes (the clipboard): the
// server is started before the application, named in DISPLAY for every
// process the test starts, and goes when the test ends or its process
// dies. A process of the test started again with `readerVariable` set
// reads the clipboard instead and writes its text, as UTF-8, to stdout.
//
//   VN_QTEST_ON_VIRTUAL_DISPLAY(TestClass, "VN_TEST_..._READER")
//
// in place of QTEST_MAIN.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace virtualdisplay
{

// A server started with -displayfd; stopped when this goes.
class Server
{
public:
    Server()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // Dies with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number comes when the server accepts connections; a server
        // that cannot start closes the pipe.
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0)
                break;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~Server()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    // ":N", empty when no server could be started.
    const std::string &Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The clipboard's text as another process on the display reads it, as
// UTF-8 bytes. The test's own process keeps answering the reader's request
// meanwhile: it waits for the reader's end in its event loop.
inline QByteArray ClipboardOfAnotherProcess(const char *readerVariable, const char *testName)
{
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(readerVariable), QStringLiteral("1"));
    reader.setProcessEnvironment(env);
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    reader.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(testName)});
    if (reader.state() != QProcess::NotRunning)
        loop.exec();
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return "(the reader failed: " + reader.readAllStandardError() + ")";
    return reader.readAllStandardOutput();
}

template <class Test> int Run(int argc, char **argv, const char *readerVariable)
{
    if (qEnvironmentVariableIsSet(readerVariable)) {
        QGuiApplication app(argc, argv);
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    Server server;
    if (server.Display().empty()) {
        std::fprintf(stderr, "no virtual X server (Xvfb) could be started\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(server.Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Test test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

} // namespace virtualdisplay

#define VN_QTEST_ON_VIRTUAL_DISPLAY(TestObject, readerVariable)                                              \
    static int vn_qtest_display_run_##TestObject(int argc, char *argv[])                                     \
    {                                                                                                        \
        return virtualdisplay::Run<TestObject>(argc, argv, readerVariable);                                  \
    }                                                                                                        \
    [[maybe_unused]] static const bool vn_qtest_registered_##TestObject =                                    \
        vn_qtest_add(__FILE__, vn_qtest_display_run_##TestObject);
