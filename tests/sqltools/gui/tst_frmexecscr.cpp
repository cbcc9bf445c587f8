// The script execution window over the simulator: scripts run as the main
// window opens the window, with go-on and stop after an error, cleanly run
// scripts leaving the list, the log, and what the server holds afterwards
// read through a second session.
#include "sqlfixture.h"

#include "sqltools/fexecscr.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>
#include <QPlainTextEdit>

using namespace sqltest;

namespace
{

class TestFrmExecScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void goesOnAfterAnError();
    void stopsAtTheFirstError();
    void javaSourceEndsAtItsSlashLine();
    void wheneverExitAndExecAreHonoured();
    void movesAndDeletesEntries();
    void namesThatAreNotUtf8AreSaidToBeLeftOut();
    void picture();

private:
    QString script(const QString &name, const QByteArray &text);
    TfrmExecScript *open();
    // Answers the run question with Yes and the two option boxes as given.
    void answer(bool deleteClean, bool stopOnError);

    TfrmObject *m_scott = nullptr;
    QTemporaryDir m_dir;
    QStringList m_shown;
    std::unique_ptr<ScopedMessageBoxAnswers> m_answers;
};

void TestFrmExecScript::initTestCase()
{
    sqltest::server().start();
    RegisterExecScriptWindow();
    sqltest::server().main->show();
}

void TestFrmExecScript::cleanupTestCase()
{
    sqltest::server().stop();
}

void TestFrmExecScript::init()
{
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
    m_shown.clear();
}

void TestFrmExecScript::cleanup()
{
    m_answers.reset();
    sqltest::server().closeAll();
}

QString TestFrmExecScript::script(const QString &name, const QByteArray &text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

TfrmExecScript *TestFrmExecScript::open()
{
    return qobject_cast<TfrmExecScript *>(sqltest::server().main->OpenWindow(u"TfrmExecScript"_qs, m_scott));
}

void TestFrmExecScript::answer(bool deleteClean, bool stopOnError)
{
    m_answers = std::make_unique<ScopedMessageBoxAnswers>([=, this](const MessageBoxRequest &r) {
        m_shown << r.text;
        if (r.checkCaptions.isEmpty())
            return MessageBoxAnswer{IDOK, {}};
        return MessageBoxAnswer{IDYES, {deleteClean, stopOnError}};
    });
}

const char *const kFirst = "REM objects of the first script\n"
                           "SET ECHO ON\n"
                           "CONNECT scott/tiger@demo\n"
                           "CREATE TABLE ES_A (ID NUMBER, NOTE VARCHAR2(40));\n"
                           "PROMPT filling ES_A\n"
                           "BEGIN\n"
                           "  INSERT INTO ES_A VALUES (1, q'[it's; here]');\n"
                           "  COMMIT;\n"
                           "END;\n"
                           "/\n";
const char *const kSecond = "INSERT INTO ES_MISSING VALUES (1);\n"
                            "CREATE TABLE ES_B (ID NUMBER);\n";
const char *const kThird = "CREATE TABLE ES_C (ID NUMBER)\n"
                           "/\n";

void TestFrmExecScript::goesOnAfterAnError()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"a.sql"_qs, QByteArray(kFirst).replace("ES_A", "ES_G"));
    const QString b = script(u"b.sql"_qs, QByteArray(kSecond).replace("ES_B", "ES_GB"));
    const QString c = script(u"c.sql"_qs, QByteArray(kThird).replace("ES_C", "ES_GC"));
    w->AddScripts({c, a, b});
    QCOMPARE(w->Scripts(), QStringList({QDir::toNativeSeparators(a), QDir::toNativeSeparators(b),
                                        QDir::toNativeSeparators(c)}));
    answer(true, false);
    w->actExec->trigger();
    QCOMPARE(m_shown.value(0), u"スクリプトを実行しますか？"_qs);
    // SET ECHO and CONNECT were not carried out: the run says so.
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                               "\r\n( 2行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_qs);
    QCOMPARE(sqltest::server().rowsOf(u"SELECT ID, NOTE FROM ES_G"_qs), QStringList{u"1|it's; here"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME IN ('ES_GB', 'ES_GC') "
                             "ORDER BY 1"_qs),
             QStringList({u"ES_GB"_qs, u"ES_GC"_qs}));
    // The script that failed and the one with skipped lines stay listed.
    QCOMPARE(w->Scripts(), QStringList({QDir::toNativeSeparators(a), QDir::toNativeSeparators(b)}));
    const QString log = w->txtLog->toPlainText();
    QVERIFY2(!log.contains(u"tiger"_qs), qPrintable(log));
    QVERIFY(log.contains(u"《未実行》 CONNECT scott/********@demo"_qs));
    QVERIFY(log.contains(u"ORA-00942"_qs));
    QCOMPARE(log.count(u"《正常終了》"_qs), 4);
    QCOMPARE(w->ErrorLines.size(), 1);
    QVERIFY(Settings().Option.ScriptCompDel);
    QVERIFY(!Settings().Option.ScriptErrStop);
}

void TestFrmExecScript::stopsAtTheFirstError()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"a.sql"_qs, QByteArray(kFirst).replace("ES_A", "ES_S"));
    const QString b = script(u"b.sql"_qs, QByteArray(kSecond).replace("ES_B", "ES_SB"));
    const QString c = script(u"c.sql"_qs, QByteArray(kThird).replace("ES_C", "ES_SC"));
    w->AddScripts({a, b, c});
    answer(false, true);
    w->actExec->trigger();
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                               "\r\n( 2行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_qs);
    QCOMPARE(sqltest::server().rowsOf(u"SELECT COUNT(*) FROM ES_S"_qs), QStringList{u"1"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME IN ('ES_SB', 'ES_SC')"_qs),
             QStringList());
    QCOMPARE(w->Scripts().size(), 3);
    QVERIFY(!w->txtLog->toPlainText().contains(QDir::toNativeSeparators(c)));
}

void TestFrmExecScript::javaSourceEndsAtItsSlashLine()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"java.sql"_qs,
                             "CREATE TABLE ES_J (ID NUMBER);\n"
                             "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"SplitJ\" AS\n"
                             "public class SplitJ {\n"
                             "  // it's a comment\n"
                             "  public static int one() { return 1; }\n"
                             "}\n"
                             "/\n"
                             "INSERT INTO ES_J VALUES (1);\n"
                             "COMMIT;\n");
    w->AddScripts({a});
    answer(false, false);
    sqltest::server().clearJournal();
    w->actExec->trigger();
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。"_qs);
    // The Java text is the class alone; the INSERT after its "/" line ran.
    const QStringList source = sqltest::server().column(
        u"SELECT TEXT FROM USER_SOURCE WHERE NAME = 'SplitJ' AND TYPE = 'JAVA SOURCE' ORDER BY LINE"_qs);
    QVERIFY2(!source.isEmpty(), "no Java source stored");
    QVERIFY2(!source.join(u'\n').contains(u"INSERT"_qs), qPrintable(source.join(u'\n')));
    QCOMPARE(source.last().trimmed(), u"}"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM ES_J"_qs), QStringList{u"1"_qs});
    QCOMPARE(sqltest::server().journal().filter(u"INSERT INTO ES_J"_qs).size(), 1);
}

void TestFrmExecScript::wheneverExitAndExecAreHonoured()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"a.sql"_qs,
                             "CREATE TABLE ES_W (ID NUMBER);\n"
                             "CREATE OR REPLACE PROCEDURE P_EXT AS BEGIN INSERT INTO ES_W VALUES (9); END;\n"
                             "/\n"
                             "EXEC P_EXT\n"
                             "COMMIT;\n"
                             "WHENEVER SQLERROR EXIT ROLLBACK\n"
                             "INSERT INTO ES_W VALUES (1);\n"
                             "INSERT INTO ES_W_MISSING VALUES (1);\n"
                             "INSERT INTO ES_W VALUES (2);\n"
                             "COMMIT;\n");
    const QString b = script(u"b.sql"_qs, "CREATE TABLE ES_WB (ID NUMBER);\n");
    w->AddScripts({a, b});
    answer(true, false);
    sqltest::server().clearJournal();
    w->actExec->trigger();
    QCOMPARE(m_shown.value(1), u"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"
                               "\r\n( WHENEVER SQLERROR EXIT により、ロールバックして中断しました )"_qs);
    // The procedure's row stays; row 1 went with the rollback, row 2 and the
    // next script never ran.
    QCOMPARE(sqltest::server().column(u"SELECT ID FROM ES_W ORDER BY ID"_qs), QStringList{u"9"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'ES_WB'"_qs),
             QStringList{u"0"_qs});
    const QStringList journal = sqltest::server().journal();
    QVERIFY2(journal.contains(u"BEGIN P_EXT; END;"_qs), qPrintable(journal.join(u'\n')));
    QCOMPARE(journal.filter(u"ROLLBACK"_qs).size(), 1);
    QVERIFY(journal.filter(u"VALUES (2)"_qs).isEmpty());
    QCOMPARE(w->Scripts().size(), 2);
}

void TestFrmExecScript::movesAndDeletesEntries()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    w->AddScripts({u"/x/1.sql"_qs, u"/x/2.sql"_qs, u"/x/3.sql"_qs});
    answer(false, false);
    w->lstScript->item(2)->setSelected(true);
    w->actUp->trigger();
    QCOMPARE(w->Scripts(), QStringList({u"/x/1.sql"_qs, u"/x/3.sql"_qs, u"/x/2.sql"_qs}));
    w->lstScript->selectAll();
    QVERIFY(!w->actDown->isEnabled());
    w->actDownExecute();
    QCOMPARE(m_shown, QStringList{u"同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"_qs});
    QCOMPARE(w->Scripts(), QStringList({u"/x/1.sql"_qs, u"/x/3.sql"_qs, u"/x/2.sql"_qs}));
    w->lstScript->clearSelection();
    w->lstScript->item(0)->setSelected(true);
    w->actDelete->trigger();
    QCOMPARE(w->Scripts(), QStringList({u"/x/3.sql"_qs, u"/x/2.sql"_qs}));
}

void TestFrmExecScript::namesThatAreNotUtf8AreSaidToBeLeftOut()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    for (const QByteArray name : {QByteArray("ok.sql"), QByteArray("caf\xE9.sql")}) {
        const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    w->cmbFolder->setText(dir.path());
    QTest::keyClick(w->cmbFolder, Qt::Key_Return);
    // The list shows what it can name; the label says what it cannot.
    QTRY_VERIFY(w->lstFile->model()->rowCount(w->lstFile->rootIndex()) > 0);
    QStringList listed;
    for (int r = 0; r < w->lstFile->model()->rowCount(w->lstFile->rootIndex()); ++r)
        listed << w->lstFile->model()->index(r, 0, w->lstFile->rootIndex()).data().toString();
    QVERIFY2(listed.contains(u"ok.sql"_qs), qPrintable(listed.join(u'|')));
    QVERIFY(!w->lblLeftOut->isHidden());
    QVERIFY2(w->lblLeftOut->text().contains(u"caf\\xE9.sql"_qs), qPrintable(w->lblLeftOut->text()));
    QVERIFY2(w->lblLeftOut->text().contains(u"1 件"_qs), qPrintable(w->lblLeftOut->text()));
    // A folder without such names says nothing.
    QTemporaryDir clean;
    w->cmbFolder->setText(clean.path());
    QTest::keyClick(w->cmbFolder, Qt::Key_Return);
    QVERIFY(w->lblLeftOut->isHidden());
}

void TestFrmExecScript::picture()
{
    TfrmExecScript *w = open();
    QVERIFY(w);
    const QString a = script(u"スクリプト_a.sql"_qs, QByteArray(kFirst).replace("ES_A", "ES_P"));
    const QString b = script(u"b.sql"_qs, QByteArray(kSecond).replace("ES_B", "ES_PB"));
    w->AddScripts({a, b});
    answer(false, false);
    sqltest::server().main->resize(1100, 760);
    w->parentWidget()->showMaximized();
    w->actExec->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    QApplication::processEvents();
    const QString picture = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmexecscr.png"_qs;
    QVERIFY(sqltest::server().main->grab().save(picture));
    qInfo("picture written to %s", qPrintable(picture));
}

} // namespace

QTEST_MAIN(TestFrmExecScript)
#include "tst_frmexecscr.moc"
