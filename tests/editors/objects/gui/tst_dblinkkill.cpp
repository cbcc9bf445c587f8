// A database link whose user is changed (HR to U1, with U1's password),
// the program killed (SIGKILL, as kill -9) after the link's DROP, before
// its CREATE, in a process of its own over a database file. The secret
// store of the killed process is gone with it, so the next open, in this
// process, asks for the password: the question names the statement the
// chosen answer runs and whose password it takes, and exactly that
// statement runs with the password typed. A third session reads the link.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "../../../controls/gui/modalscript.h"
#include "../../killchild.h"
#include "../../tables/gui/tablegui.h"

#include "controls/vnstdctl.h"
#include "editors/objects/fdblink.h"
#include "main/vnrecovery.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// The child's task: "alias<TAB>fault rule".
const char *const LinkKillTask = "VN_TEST_DBLINK_KILL_CHILD";

void createLinkDatabase(ControlFn sim, const std::string &alias)
{
    Control(sim, "instance.create alias=" + alias + " profile=10.2.0.4");
    for (const char *s : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO scott",
                          "GRANT CREATE DATABASE LINK TO scott", "CREATE USER systemx IDENTIFIED BY manager",
                          "GRANT CONNECT, DBA TO systemx", "CREATE USER hr IDENTIFIED BY hr",
                          "CREATE USER u1 IDENTIFIED BY u1"})
        Exec(sim, alias, "SYS", s);
    Exec(sim, alias, "SCOTT", "CREATE DATABASE LINK KL CONNECT TO hr IDENTIFIED BY hr USING 'far'");
}

// SCOTT makes the link connect as U1 and compiles; the run ends or is killed.
void changeLinkUser(TfrmMain *main, const QString &alias)
{
    TfrmObject *w = TfrmObject::Create(main, 0, u"tiger"_qs, u"scott"_qs, alias);
    auto *e = editortest::OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, u"KL"_qs);
    if (!e)
        return;
    e->cmbUser->setEditText(u"U1"_qs);
    e->txtPassword->setText(u"u1pass"_qs);
    e->OnChange();
    editortest::CompileEditor(e, IDYES);
}

[[noreturn]] void runLinkChild(const QString &task)
{
    tabletest::RunKillChild(
        task, [](ControlFn sim, const std::string &alias, const QStringList &) { createLinkDatabase(sim, alias); },
        changeLinkUser);
}

} // namespace

class TestDbLinkKill : public QObject
{
    Q_OBJECT
public:
    TestDbLinkKill() { killtest::RunChildIfAsked(LinkKillTask, runLinkChild); }

private slots:
    void initTestCase();
    void cleanup();
    void theRecoveryRunsTheStatementItNames_data();
    void theRecoveryRunsTheStatementItNames();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    int runs = 0;
};

void TestDbLinkKill::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    RegisterObjectEditors();
    tabletest::quietDdlOptions();
    main = QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestDbLinkKill::cleanup()
{
    closeAllWindows(main.get());
}

void TestDbLinkKill::theRecoveryRunsTheStatementItNames_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("password");
    // What the question must name, what it must not, and the link after.
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("notNamed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("told");
    QTest::newRow("put back") << int(IDNO) << u"hr-pass"_qs
                              << u"を変更前の定義に戻すには、次の文のパスワードが必要です"_qs
                                 "（パスワードを安全に保存できなかったため、記録にありません）。\n\n"
                                 "CREATE DATABASE LINK KL\nCONNECT TO HR\nIDENTIFIED BY ********\nUSING 'far'\n\n"
                                 "ユーザー HR のパスワードを入力して下さい。"_qs
                              << u"U1"_qs
                              << u"CREATE DATABASE LINK KL\nCONNECT TO HR\nIDENTIFIED BY ****\nUSING 'far'"_qs
                              << u"KL|HR|far"_qs
                              << u"変更前の定義に戻しました。\n\nデータベースリンク KL は変更前の接続先ユーザー HR で作り直し"_qs;
    QTest::newRow("finished") << int(IDYES) << u"u1-pass"_qs
                              << u"の変更を最後まで実行するには、次の文のパスワードが必要です"_qs
                                 "（パスワードを安全に保存できなかったため、記録にありません）。\n\n"
                                 "CREATE DATABASE LINK KL\nCONNECT TO U1\nIDENTIFIED BY ********\nUSING 'far'\n\n"
                                 "ユーザー U1 のパスワードを入力して下さい。"_qs
                              << u"CONNECT TO HR"_qs
                              << u"CREATE DATABASE LINK KL\nCONNECT TO U1\nIDENTIFIED BY ****\nUSING 'far'"_qs
                              << u"KL|U1|far"_qs << u"変更を最後まで実行しました。"_qs;
}

void TestDbLinkKill::theRecoveryRunsTheStatementItNames()
{
    QFETCH(int, answer);
    QFETCH(QString, password);
    QFETCH(QString, named);
    QFETCH(QString, notNamed);
    QFETCH(QString, sent);
    QFETCH(QString, link);
    QFETCH(QString, told);
    const QString linkNow =
        u"SELECT DB_LINK, USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SCOTT' ORDER BY 1"_qs;
    // Killed before each statement in turn until the link's DROP has run
    // and its CREATE not.
    QString alias;
    TfrmObject *third = nullptr;
    for (int instant = 0;; ++instant) {
        QVERIFY2(instant < 10, "no kill fell between the DROP and the CREATE");
        alias = u"LINKKILL"_qs + QString::number(++runs);
        const QString rule = killtest::KillBeforeStatement(instant, u"ddl"_qs);
        QVERIFY(killtest::ChildKilled(LinkKillTask, u"tst_dblinkkill"_qs, alias + u'\t' + rule, 120000, rule));
        third = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
        if (rowsOf(third, linkNow).isEmpty())
            break;
    }

    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, alias);
    Control(sim, "journal.clear alias=" + alias.toStdString());
    actiontest::Answers answers;
    answers.questionButton = answer;
    // The password question, as the user sees it, answered with the password.
    QStringList prompts;
    const QString picture = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_dblinkkill_"_qs +
                            (answer == IDNO ? u"restore"_qs : u"finish"_qs) + u".png"_qs;
    whenModal([&](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>(u"edtValue"_qs);
        auto *label = d->findChild<QLabel *>(u"lblPrompt"_qs);
        if (!edit || !label)
            return;
        prompts << label->text();
        if (d->grab().save(picture))
            qInfo("picture written to %s", qPrintable(picture));
        edit->setText(password);
        d->findChild<QPushButton *>(u"btnOk"_qs)->click();
    });
    if (QWidget *opened = w->OpenEditor(64, u"SCOTT"_qs, u"KL"_qs, 0, false, 0))
        delete opened->parentWidget();
    // One question for the one password, naming what the answer runs.
    QCOMPARE(prompts.size(), 1);
    QVERIFY2(prompts[0].contains(named), qPrintable(prompts[0]));
    QVERIFY2(!prompts[0].contains(notNamed), qPrintable(prompts[0]));
    // That statement ran once (the server's log hides the password; a mark
    // standing in for it would have failed).
    QCOMPARE(Statements(sim, alias.toStdString()).filter(u"CREATE DATABASE LINK"_qs), QStringList{sent});
    QCOMPARE(rowsOf(third, linkNow), QStringList{link});
    QVERIFY2(answers.texts().value(1).startsWith(told), qPrintable(answers.texts().join(u'\n')));
    QVERIFY(!QFile::exists(RecoveryJournalPath(w->ServerName(), 64, u"SCOTT"_qs, u"KL"_qs)));
}

QTEST_MAIN(TestDbLinkKill)
#include "tst_dblinkkill.moc"
