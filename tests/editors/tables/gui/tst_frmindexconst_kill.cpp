// The index and check constraint editors when their own session is killed
// by another process (the home's sqlplus, ALTER SYSTEM KILL SESSION) right
// after the DROP of a re-creation ran: the user is told at once that the
// object is gone and that the change waits for the next logon; the next
// logon offers it, and either answer leaves the object whole, as a third
// session reads it. Two copies of the program logging on after such a run:
// only one is asked, and an answer given after the server changed acts on
// the server as it is, not as the question described it.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "../../killchild.h"
#include "../../othersession.h"
#include "tablegui.h"

#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "main/fddlexec.h"
#include "main/vnlogonrecovery.h"
#include "sqltext/vnmemo.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cstdlib>
#include <iostream>
#include <string>

using namespace vn;
using namespace maintest;

namespace
{

const char *const KillAlias = "IXKILL";
// The child of the two-copies test: "alias<TAB>answer".
const char *const CopyTask = "VN_TEST_RECOVERY_COPY";

const QString IndexState =
    u"SELECT INDEX_NAME, UNIQUENESS FROM DBA_INDEXES WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'GE'"_qs;
const QString CheckState = u"SELECT CONSTRAINT_NAME, SEARCH_CONDITION FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' "
                           "AND TABLE_NAME = 'GE' AND CONSTRAINT_TYPE = 'C'"_qs;
const QString Question = u"変更を最後まで実行しますか？"_qs;

QStringList journals()
{
    return QDir(DataDir() + u"recovery"_qs).entryList({u"*.json"_qs}, QDir::Files);
}

// Kills the session `sid` from another process as soon as the execution
// window logs that a DROP went through; the run's next statement meets
// the kill.
class KillAfterDrop : public QObject
{
public:
    KillAfterDrop(const QString &sid, const QString &serial) : m_sid(sid), m_serial(serial)
    {
        qApp->installEventFilter(this);
    }
    bool killed() const { return m_killed; }
    QString killerSaid() const { return m_said; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *x = qobject_cast<TfrmDDLExec *>(o); x && !m_watched.contains(x)) {
                m_watched << x;
                connect(x->txtLog, &QsciScintilla::textChanged, this, [this, x] { afterLog(x); });
            }
        return false;
    }

private:
    void afterLog(TfrmDDLExec *x)
    {
        if (m_killed)
            return;
        // The statement whose outcome the log's last line is.
        QString statement, done;
        bool fresh = true;
        for (const QString &line : x->LogLines()) {
            if (line.trimmed().isEmpty())
                continue;
            if (line == u"《正常終了》"_qs) {
                done = statement;
                fresh = true;
            } else {
                done.clear();
                statement = fresh ? line : statement + u'\n' + line;
                fresh = false;
            }
        }
        if (!done.contains(u"DROP "_qs))
            return;
        m_killed = true;
        m_said = othersession::RunSqlPlus(u"systemx/manager@"_qs + QLatin1String(KillAlias),
                                          u"ALTER SYSTEM KILL SESSION '%1,%2';"_qs.arg(m_sid, m_serial));
    }
    QString m_sid, m_serial, m_said;
    QList<QObject *> m_watched;
    bool m_killed = false;
};

// The child of the two-copies test: logs on as SCOTT and answers the
// recovery question, after saying on its output that it is asked and
// waiting for a line on its input; then prints what it was told.
[[noreturn]] void runCopy(const QString &task)
{
    const QStringList parts = task.split(u'\t');
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    LoadSimulator();
    std::unique_ptr<TfrmMain> main = QuietMain();
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, parts.value(0));
    const int answer = parts.value(1).toInt();
    ScopedMessageBoxAnswers answers{[answer](const MessageBoxRequest &r) {
        QString text = r.text;
        std::cout << "SAID:" << text.replace(u'\n', u' ').toStdString() << std::endl;
        if (!r.text.contains(Question))
            return MessageBoxAnswer{IDOK, {}};
        std::cout << "ASKED" << std::endl;
        std::string go;
        std::getline(std::cin, go);
        return MessageBoxAnswer{answer, {}};
    }};
    RecoverAtLogon(w);
    std::cout << "DONE" << std::endl;
    std::_Exit(0);
}

} // namespace

class TestFrmIndexConstKill : public QObject
{
    Q_OBJECT
public:
    TestFrmIndexConstKill() { killtest::RunChildIfAsked(CopyTask, runCopy); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void killedAfterTheDropIsToldAndOfferedAtTheNextLogon_data();
    void killedAfterTheDropIsToldAndOfferedAtTheNextLogon();
    void aJournalIsOfferedToOneCopyAtATime_data();
    void aJournalIsOfferedToOneCopyAtATime();

private:
    TfrmObject *scott() { return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QLatin1String(KillAlias)); }
    // Compiles GE_IX made unique (or GE_CK made QTY >= -1) in an editor
    // whose session is killed after the DROP: what the user was told.
    QStringList compileKilled(bool index);
    void sql(const std::string &user, const std::string &text) { Exec(sim, KillAlias, user, text); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // The third session, which reads what the others left.
    TfrmObject *reader = nullptr;
};

void TestFrmIndexConstKill::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    // In a file, which the home's sqlplus and the copies open too.
    Control(sim, std::string("instance.create alias=") + KillAlias + " profile=11.1.0.7");
    for (const char *s : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO scott",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx"})
        sql("SYS", s);
    tabletest::registerTableEditors();
    main = QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmIndexConstKill::init()
{
    tabletest::quietDdlOptions();
    for (const char *s : {"CREATE TABLE GE (ID NUMBER, NAME VARCHAR2(20), QTY NUMBER)",
                          "INSERT INTO GE VALUES (1, 'a', 0)", "INSERT INTO GE VALUES (2, 'b', 5)", "COMMIT",
                          "CREATE INDEX GE_IX ON GE (NAME)", "ALTER TABLE GE ADD CONSTRAINT GE_CK CHECK (QTY >= 0)"})
        sql("SCOTT", s);
    reader = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QLatin1String(KillAlias));
}

void TestFrmIndexConstKill::cleanup()
{
    closeAllWindows(main.get());
    ExecQuietly(sim, KillAlias, "SCOTT", "DROP TABLE GE PURGE");
    for (const QString &j : journals())
        QFile::remove(DataDir() + u"recovery/"_qs + j);
}

QStringList TestFrmIndexConstKill::compileKilled(bool index)
{
    // SCOTT may not read his own SID: his session is the one the logon
    // added.
    const QString sessions = u"SELECT SID || ',' || SERIAL# FROM V$SESSION WHERE USERNAME = 'SCOTT'"_qs;
    const QStringList before = rowsOf(reader, sessions);
    TfrmObject *w = scott();
    QStringList added = rowsOf(reader, sessions);
    added.removeIf([&before](const QString &s) { return before.contains(s); });
    if (added.size() != 1)
        return QStringList{u"sessions added by the logon: "_qs + added.join(u' ')};
    const QString sid = added[0].section(u',', 0, 0), serial = added[0].section(u',', 1);
    TvnObjectEditor *e = nullptr;
    if (index) {
        auto *ix = editortest::OpenEditorAs<TfrmIndex>(w, 46, u"SCOTT"_qs, u"GE_IX"_qs);
        if (!ix)
            return {u"no index editor"_qs};
        ix->chkUnique->click();
        e = ix;
    } else {
        auto *ck = editortest::OpenEditorAs<TfrmConst>(w, 66, u"SCOTT"_qs, u"GE_CK"_qs);
        if (!ck)
            return {u"no constraint editor"_qs};
        ck->txtCheck->setText(u"QTY >= -1"_qs);
        ck->OnChange();
        e = ck;
    }
    KillAfterDrop killer(sid, serial);
    const QStringList shown = editortest::CompileEditor(e);
    if (!killer.killed())
        return QStringList{u"never killed"_qs} + shown;
    if (!othersession::RanCleanly(killer.killerSaid()))
        return QStringList{killer.killerSaid()} + shown;
    return shown;
}

void TestFrmIndexConstKill::killedAfterTheDropIsToldAndOfferedAtTheNextLogon_data()
{
    QTest::addColumn<bool>("index");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("index finished") << true << int(IDYES) << QStringList{u"GE_IX|UNIQUE"_qs};
    QTest::newRow("index restored") << true << int(IDNO) << QStringList{u"GE_IX|NONUNIQUE"_qs};
    QTest::newRow("check finished") << false << int(IDYES) << QStringList{u"GE_CK|QTY >= -1"_qs};
    QTest::newRow("check restored") << false << int(IDNO) << QStringList{u"GE_CK|QTY >= 0"_qs};
}

void TestFrmIndexConstKill::killedAfterTheDropIsToldAndOfferedAtTheNextLogon()
{
    QFETCH(bool, index);
    QFETCH(int, answer);
    QFETCH(QStringList, after);
    const QString state = index ? IndexState : CheckState;
    const QStringList shown = compileKilled(index);
    // Told at once: the object is gone, and the change waits for the next
    // logon.
    const QString told = shown.filter(u"サーバーには今このオブジェクトがありません。"_qs).value(0);
    QVERIFY2(told.contains(u"次にこのデータベースにログオンした時"_qs), qPrintable(shown.join(u"\n--\n"_qs)));
    QVERIFY2(shown.join(u'\n').contains(u"ORA-00028"_qs), qPrintable(shown.join(u"\n--\n"_qs)));
    QCOMPARE(rowsOf(reader, state), QStringList());
    QCOMPARE(journals().size(), 1);
    if (index && answer == IDYES)
        QVERIFY(ShootMessageBox(told, MB_OK | MB_ICONERROR, "tst_frmindexconst_kill_told.png"));

    // The next logon asks, and the answer is carried out.
    TfrmObject *next = scott();
    actiontest::Answers answers;
    answers.questionButton = answer;
    RecoverAtLogon(next);
    const QStringList asked = answers.texts();
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[0].contains(index ? u"GE_IX"_qs : u"GE_CK"_qs), qPrintable(asked[0]));
    QVERIFY2(asked[0].contains(u"サーバーにはこのオブジェクトがありません。"_qs), qPrintable(asked[0]));
    QCOMPARE(asked[1], answer == IDYES ? u"変更を最後まで実行しました。"_qs : u"変更前の定義に戻しました。"_qs);
    QCOMPARE(rowsOf(reader, state), after);
    QVERIFY(journals().isEmpty());
    // Asked once: the next logon finds nothing to ask.
    actiontest::Answers again;
    RecoverAtLogon(scott());
    QCOMPARE(again.texts(), QStringList());
}

void TestFrmIndexConstKill::aJournalIsOfferedToOneCopyAtATime_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("journalsLeft");
    // Made meanwhile as the change wanted: the finish is done already.
    QTest::newRow("finish") << int(IDYES) << u"お答えの通りの状態になっているため何もせず、変更の記録を削除しました。"_qs << 0;
    // The restore the user chose for a missing index would now drop the
    // one made meanwhile: nothing is run, and the question comes again.
    QTest::newRow("restore") << int(IDNO) << u"何もしていません。変更の記録は残してあります。"_qs << 1;
}

void TestFrmIndexConstKill::aJournalIsOfferedToOneCopyAtATime()
{
    QFETCH(int, answer);
    QFETCH(QString, said);
    QFETCH(int, journalsLeft);
    const QStringList shown = compileKilled(true);
    QVERIFY2(!shown.filter(u"サーバーには今このオブジェクトがありません。"_qs).isEmpty(), qPrintable(shown.join(u"\n--\n"_qs)));
    QCOMPARE(journals().size(), 1);

    // The other copy logs on and is asked; it waits for its answer.
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CopyTask), QLatin1String(KillAlias) + u'\t' + QString::number(answer));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::SeparateChannels);
    copy.start(QCoreApplication::applicationFilePath(), {u"tst_frmindexconst_kill"_qs});
    QVERIFY(copy.waitForStarted());
    QByteArray out;
    while (!out.contains("ASKED\n") && copy.state() == QProcess::Running && copy.waitForReadyRead(120000))
        out += copy.readAllStandardOutput();
    QVERIFY2(out.contains("ASKED\n"), out.constData());

    // This copy logs on meanwhile: the question is the other's.
    {
        actiontest::Answers answers;
        RecoverAtLogon(scott());
        QCOMPARE(answers.texts(), QStringList());
    }
    // A session makes the index as the change wanted while the question
    // is open.
    const QString made = othersession::RunSqlPlus(u"scott/tiger@"_qs + QLatin1String(KillAlias),
                                                  u"CREATE UNIQUE INDEX GE_IX ON GE (NAME);"_qs);
    QVERIFY2(othersession::RanCleanly(made), qPrintable(made));
    copy.write("go\n");
    copy.closeWriteChannel();
    QVERIFY(copy.waitForFinished(120000));
    out += copy.readAllStandardOutput();
    const QString told = QString::fromUtf8(out);
    QVERIFY2(told.contains(u"DONE"_qs), qPrintable(told));
    QVERIFY2(told.contains(said), qPrintable(told));
    QVERIFY2(!told.contains(u"ORA-"_qs), qPrintable(told));
    // The index made meanwhile stands as it was made.
    QCOMPARE(rowsOf(reader, IndexState), QStringList{u"GE_IX|UNIQUE"_qs});
    QCOMPARE(journals().size(), journalsLeft);
}

QTEST_MAIN(TestFrmIndexConstKill)
#include "tst_frmindexconst_kill.moc"
