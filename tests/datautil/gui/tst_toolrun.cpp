// The common tool run of the export, import and loader windows against the
// stand-in tool: what reaches the tool's command line and parameter file
// (the account only in the file, the file readable by its owner alone and
// gone after the run), the output shown line by line, exit codes, a program
// that cannot start, background runs that are not waited for, Escape, and
// the private folder of the files that hold an account: what a killed run
// left there goes at the next start, what a running one holds stays.
#include "common/vnreg.h"
#include "datautil/vntoolrun.h"
#include "sqltext/vnmemo.h"
#include "standin/faketool.h"
#include "../../platform/filebytes.h"
#include "../../platform/filesizelimit.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vn;
using namespace Qt::Literals::StringLiterals;
using vn::testing::FakeToolHome;

class TestToolRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The data folder, and with it the private folder, of this test.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }

    void connectArgument_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "scott/tiger@orcl" << "'scott/tiger@orcl'";
        QTest::newRow("sysdba") << "sys/pw@db AS SYSDBA" << "'sys/pw@db AS SYSDBA'";
        QTest::newRow("local server dropped") << "scott/ti'ger@<LOCAL>" << "'scott/ti''ger'";
        QTest::newRow("os logon") << "/" << "'/'";
        QTest::newRow("chosen") << ToolChosenAccount("hr", "p w", "<LOCAL>") << "'hr/p w'";
    }
    void connectArgument()
    {
        QFETCH(QString, account);
        QFETCH(QString, expected);
        QCOMPARE(ToolConnectArgument(account), expected);
    }

    void parameterFileIsPrivateCrLfAndRewritten()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("a/b");
        QString error;
        QString path = WriteToolParameterFile(folder, "EXP.PRM", {"FILE=\"x\"", "ROWS=Y"}, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        path = WriteToolParameterFile(folder, "EXP.PRM", {"FULL=Y"}, &error);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("FULL=Y\r\n"));
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        // A disk that fills up: the tool never reads a file cut short, and
        // the reason is the system's.
        {
            vn::test::FileSizeLimit full(4);
            QVERIFY(full.set());
            error.clear();
            QVERIFY(WriteToolParameterFile(folder, "EXP.PRM", {"FULL=N", "ROWS=N"}, &error).isEmpty());
        }
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(vn::test::readAll(path), QByteArray("FULL=Y\r\n"));

        // A folder that cannot exist: a file stands in its place.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        error.clear();
        QVERIFY(WriteToolParameterFile(dir.filePath("file/sub"), "EXP.PRM", {"X=1"}, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void watchedRunShowsOutputAndKeepsThePasswordOffTheCommandLine()
    {
        FakeToolHome home({"exp"});
        home.setScript("exp", "out Export: Release 9.2\nerr EXP-00056: trouble\nrawout last line\nexit 1\n");
        QTemporaryDir temp;
        TvnMemo memo;
        memo.setReadOnly(true);
        memo.setText("old text");
        TToolRun run{home.program("exp"), temp.path(), "EXP.PRM", {"FULL=Y"},
                     "scott/s3cret@orcl AS SYSDBA", false};
        int code = 0;
        QString error;
        QCOMPARE(RunOracleTool(run, &memo, &code, &error), TToolRunResult::Failed);
        QCOMPARE(code, 1);

        QStringList shown = memo.text().split('\n');
        QCOMPARE(shown, (QStringList{"Export: Release 9.2", "EXP-00056: trouble", "last line"}));
        QVERIFY(memo.isReadOnly());

        const QList<QJsonObject> calls = home.calls("exp");
        QCOMPARE(calls.size(), 1);
        const QStringList argv = FakeToolHome::argv(calls[0]);
        const QString parfile = QDir(temp.path()).filePath("EXP.PRM");
        QCOMPARE(argv.mid(1), QStringList{"PARFILE=" + QDir::toNativeSeparators(parfile)});
        QVERIFY(!argv.join(' ').contains("s3cret"));
        const QJsonObject copy = calls[0].value("files").toObject().value(parfile).toObject();
        QCOMPARE(copy.value("text").toString(),
                 "USERID='scott/s3cret@orcl AS SYSDBA'\r\nFULL=Y\r\n"_L1);
        QCOMPARE(copy.value("permissions").toInt() & 0x0077, 0);
        // The account does not stay on disk after a watched run.
        QVERIFY(!QFile::exists(parfile));

        home.setScript("exp", "out fine\n");
        QCOMPARE(RunOracleTool(run, &memo, &code, &error), TToolRunResult::Finished);
        QCOMPARE(code, 0);
        QCOMPARE(memo.text(), "fine"_L1);
    }

    void programThatCannotStart()
    {
        QTemporaryDir temp;
        TvnMemo memo;
        TToolRun run{temp.filePath("bin/exp"), temp.path(), "Imp.PRM", {"FULL=Y"}, "a/b", false};
        QString error;
        int code = 0;
        QCOMPARE(RunOracleTool(run, &memo, &code, &error), TToolRunResult::NotStarted);
        QVERIFY(!error.isEmpty());
        QCOMPARE(code, -1);
        QVERIFY(!QFile::exists(temp.filePath("Imp.PRM")));
        run.background = true;
        QCOMPARE(RunOracleTool(run, &memo, &code, &error), TToolRunResult::NotStarted);
        QVERIFY(!QFile::exists(temp.filePath("Imp.PRM")));
    }

    void backgroundRunIsNotWaitedForAndItsFileGoesLater()
    {
        FakeToolHome home({"sqlldr"});
        QTemporaryDir temp;
        // The tool ends only once told to: a run that waited for it would
        // come back after the tool had given up, without its last word.
        const QString go = temp.filePath("go"), ended = temp.filePath("ended");
        home.setScript("sqlldr", "await " + go + "\nwrite " + ended + " done\n");
        TToolRun run{home.program("sqlldr"), temp.path(), "LOAD.PRM", {"CONTROL=\"a.ctl\""},
                     "scott/tiger", true};
        QString error;
        QCOMPARE(RunOracleTool(run, nullptr, nullptr, &error), TToolRunResult::Started);
        QVERIFY(!QFile::exists(ended));
        const QString parfile = QDir(temp.path()).filePath("LOAD.PRM");
        QVERIFY(QFile::exists(parfile));
        QTRY_COMPARE_WITH_TIMEOUT(home.calls("sqlldr").size(), 1, 60000);
        RemoveToolParameterFiles();
        QVERIFY(!QFile::exists(parfile));
        QFile told(go);
        QVERIFY(told.open(QIODevice::WriteOnly));
        told.close();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ended), 60000);
    }

    void escapeStopsAWatchedRun()
    {
        FakeToolHome home({"exp"});
        // Unheard, Escape would leave the run to end by itself, Finished.
        home.setScript("exp", "out started\nsleep 120000\nout never\n");
        QTemporaryDir temp;
        TvnMemo memo;
        memo.show();
        memo.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&memo));
        TToolRun run{home.program("exp"), temp.path(), "EXP.PRM", {"FULL=Y"}, "a/b", false};
        // The key comes once the tool has shown that it runs.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, &memo, [&] {
            if (!memo.text().contains("started"))
                return;
            press.stop();
            QTest::keyClick(&memo, Qt::Key_Escape);
        });
        press.start(20);
        int code = 0;
        QString error;
        QCOMPARE(RunOracleTool(run, &memo, &code, &error), TToolRunResult::Stopped);
        QCOMPARE(code, -1);
        QVERIFY(memo.text().contains("started"));
        QVERIFY(!memo.text().contains("never"));
    }

    void parameterFilesGoToThePrivateFolder()
    {
        FakeToolHome home({"exp"});
        home.setScript("exp", "out fine\n");
        TToolRun run{home.program("exp"), QString(), "EXP.PRM", {"FULL=Y"}, "scott/s3cret@orcl", false};
        int code = 0;
        QString error;
        QCOMPARE(RunOracleTool(run, nullptr, &code, &error), TToolRunResult::Finished);
        const QString folder = ToolPrivateFolder();
        QVERIFY(folder.startsWith(DataDir() + "private/"));
        const QList<QJsonObject> calls = home.calls("exp");
        QCOMPARE(calls.size(), 1);
        const QString parfile = QDir(folder).filePath("EXP.PRM");
        QVERIFY(calls[0].value("files").toObject().contains(parfile));
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(DataDir() + "private").permissions() & others, QFileDevice::Permissions());
        QVERIFY(!QFile::exists(parfile));
    }

    // A program killed while its tool runs leaves the parameter file with
    // the password: the next start removes it. A program still running
    // keeps its own.
    void aKilledRunsFilesGoAtTheNextStart()
    {
        const QString mine = ToolPrivateFolder();
        QProcess killed, running;
        const QString leftKilled = startChild(killed), leftRunning = startChild(running);
        QVERIFY(!leftKilled.isEmpty() && !leftRunning.isEmpty());
        QVERIFY(QFile::exists(leftKilled));
        killed.kill(); // SIGKILL: nothing of the program's own clean-up runs
        QVERIFY(killed.waitForFinished(10000));
        QVERIFY(QFile::exists(leftKilled));

        ClearToolPrivateFolders();
        QVERIFY(!QFile::exists(leftKilled));
        QVERIFY(!QFileInfo::exists(QFileInfo(leftKilled).path()));
        QVERIFY(QFile::exists(leftRunning));
        QVERIFY(QFileInfo(mine).isDir());

        running.kill();
        QVERIFY(running.waitForFinished(10000));
        ClearToolPrivateFolders();
        QVERIFY(!QFile::exists(leftRunning));
        QVERIFY(QFileInfo(mine).isDir());
    }

private:
    // This program again, writing a parameter file in its private folder
    // and waiting to be killed; the file's path.
    static QString startChild(QProcess &child)
    {
        child.start(QCoreApplication::applicationFilePath(), {"tst_toolrun_child"});
        if (!child.waitForStarted(10000))
            return {};
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        while (!line.endsWith('\n') && clock.elapsed() < 20000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            line += child.readAllStandardOutput();
        }
        return QString::fromLocal8Bit(line.trimmed());
    }

    QTemporaryDir m_data;
};

// The child of aKilledRunsFilesGoAtTheNextStart: the folder's executable
// runs it by this name.
static int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const QString folder = ToolPrivateFolder(&error);
    const QString file =
        folder.isEmpty() ? QString() : WriteToolParameterFile(folder, "EXP.PRM", {"USERID='a/secret'"}, &error);
    std::fprintf(stdout, "%s\n", qPrintable(file.isEmpty() ? error : file));
    std::fflush(stdout);
    QThread::sleep(120);
    return 0;
}
[[maybe_unused]] static const bool childRegistered = vn_qtest_add("tst_toolrun_child", childMain);

QTEST_MAIN(TestToolRun)
#include "tst_toolrun.moc"
