// Two copies of the program started by one user over one home, side by
// side, each a process of its own with its main window reading and writing
// the settings store and the work folder: they run statements in turn, each
// changes settings of its own, and they close one after the other. Every
// entry of both stays in the history, numbered apart, without the passwords
// typed and readable by the user alone; each copy's settings survive the
// other's close.
#include "../../main/gui/mainfixture.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "main/fmain.h"
#include "sqltools/fsqllog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

using namespace vn;

namespace
{

const char *const CopyRole = "VN_TEST_SQLLOG_COPY";

// A copy of the program: its main window made as at a start, then one
// command a line from its input, "ok" on its output after each:
//   record TEXT   the SQL window's recording of a run
//   set NAME 0|1  an option of the options dialog
//   word WORD     a reserved word added in the editor options
//   close         the main window closed, as at the exit
[[noreturn]] void runCopy(const QString &)
{
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    maintest::RecordedMessages quiet;
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    auto main = std::make_unique<TfrmMain>(TvnCommandLine{}, o);
    main->show();
    std::cout << "ok" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const QString command = QString::fromStdString(line);
        const QString word = command.section(u' ', 0, 0);
        const QString rest = command.section(u' ', 1);
        if (word == u"record"_qs) {
            RecordHistoryEntry({rest});
        } else if (word == u"set"_qs) {
            const bool on = rest.section(u' ', 1) == u"1"_qs;
            if (rest.startsWith(u"RowSelect"_qs))
                Settings().Option.RowSelect = on;
            else
                Settings().Option.ShowNull = on;
        } else if (word == u"word"_qs) {
            ReservedWordList() << rest;
        } else if (word == u"close"_qs) {
            main->close();
            main.reset();
        }
        std::cout << "ok" << std::endl;
    }
    std::cout << quiet.texts.join(u'|').toStdString() << std::endl;
    std::_Exit(0);
}

class Copy
{
public:
    explicit Copy(const QString &name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CopyRole), name);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {u"tst_sqllog_copies"_qs});
        m_process.waitForStarted();
    }
    // Waits for the copy's answer to its start or its last command.
    bool answered()
    {
        while (!m_out.contains("ok\n")) {
            if (m_process.state() != QProcess::Running || !m_process.waitForReadyRead(120000))
                return false;
            m_out += m_process.readAllStandardOutput();
        }
        m_out.remove(0, m_out.indexOf("ok\n") + 3);
        return true;
    }
    bool tell(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        return answered();
    }
    // Ends its input; what it showed the user.
    QString end()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(120000);
        return QString::fromUtf8(m_out + m_process.readAllStandardOutput()).trimmed();
    }

private:
    QProcess m_process;
    QByteArray m_out;
};

} // namespace

class TestSQLLogCopies : public QObject
{
    Q_OBJECT
public:
    TestSQLLogCopies() { runCopyIfAsked(); }

private slots:
    void initTestCase();
    void twoCopiesKeepEachOthersHistoryAndSettings();

private:
    static void runCopyIfAsked()
    {
        if (qEnvironmentVariableIsSet(CopyRole))
            runCopy(qEnvironmentVariable(CopyRole));
    }
};

void TestSQLLogCopies::initTestCase()
{
    // One home for both copies and for the reading afterwards.
    maintest::PrepareFolders();
}

void TestSQLLogCopies::twoCopiesKeepEachOthersHistoryAndSettings()
{
    Copy a(u"A"_qs), b(u"B"_qs);
    QVERIFY(a.answered());
    QVERIFY(b.answered());
    // Three statements each, in turn.
    const QStringList run = {u"SELECT 'A1' FROM DUAL"_qs, u"SELECT 'B1' FROM DUAL"_qs,
                             u"SELECT 'A2' FROM DUAL"_qs, u"SELECT 'B2' FROM DUAL"_qs,
                             u"CREATE USER HIST_U IDENTIFIED BY Sekret_77"_qs, u"SELECT 'B3' FROM DUAL"_qs};
    for (int i = 0; i < run.size(); ++i)
        QVERIFY((i % 2 ? b : a).tell(u"record "_qs + run[i]));
    // A ticks 「オブジェクト選択時、行全体を反転する」 and adds a reserved word;
    // B unticks 「NULL値を表示する」 and adds another.
    QVERIFY(a.tell(u"set RowSelect 1"_qs));
    QVERIFY(a.tell(u"word VNWORDA"_qs));
    QVERIFY(b.tell(u"set ShowNull 0"_qs));
    QVERIFY(b.tell(u"word VNWORDB"_qs));
    QVERIFY(a.tell(u"close"_qs));
    QVERIFY(b.tell(u"close"_qs));
    for (Copy *copy : {&a, &b}) {
        const QString shown = copy->end();
        QVERIFY2(!shown.contains(u"できません"_qs), qPrintable(shown));
    }

    // Every entry of both, each under a name of its own, the password out.
    const QString temp = DefaultSettings(Folders()).Option.TempDir;
    Settings().Option.TempDir = temp;
    const QStringList names = ReadSQLHistoryIndex(temp, 32);
    QCOMPARE(names.size(), 6);
    QStringList texts;
    for (const QString &name : names)
        texts << ReadHistoryEntry(name).join(u'\n');
    QStringList expected = run;
    expected[4] = u"CREATE USER HIST_U IDENTIFIED BY ********"_qs;
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(texts, expected);
    // Readable by the user alone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                        QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(temp) & others, QFileDevice::Permissions());
    for (const QString &file : QDir(temp).entryList(QDir::Files))
        QVERIFY2(!(QFile::permissions(QDir(temp).filePath(file)) & others), qPrintable(file));

    // Each copy's settings, whichever closed last.
    TvnRegistry registry;
    QCOMPARE(registry.readInteger(SettingsKey(QString()), u"RowSelect"_qs).value_or(-1), qint64(1));
    QCOMPARE(registry.readInteger(SettingsKey(QString()), u"ShowNull"_qs).value_or(-1), qint64(0));
    const QStringList words = registry.valueNames(SettingsKey(u"RESERVE"_qs));
    QVERIFY2(words.contains(u"VNWORDA"_qs) && words.contains(u"VNWORDB"_qs), qPrintable(words.join(u',')));
}

QTEST_MAIN(TestSQLLogCopies)
#include "tst_sqllog_copies.moc"
