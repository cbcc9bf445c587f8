// The users, profiles and roles list against the simulator: its pages and
// the logon user's mark, lock, expire and drop over fifty users with Escape
// in the middle (what was done stays done, the rest untouched), the drop
// loop's handling of failures, script files, the actions a page allows, and
// a plain user's list refused with the window's message.
#include "adminfixture.h"

#include "../../controls/gui/layoutcheck.h"
#include "../../platform/savetarget.h"

#include "admin/fusrlist.h"
#include "controls/vncomctrls.h"
#include "main/vnfactory.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmusrlistAlias = "L10204";

// Presses Escape once the list has `left` selected rows or fewer: the loop
// polls it between rows.
struct EscapeAt
{
    QTimer timer;
    EscapeAt(QTreeWidget *list, int left)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, list, left] {
            if (list->selectedItems().size() > left)
                return;
            timer.stop();
            if (QWidget *w = QApplication::activeWindow())
                QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        timer.start();
    }
};

} // namespace

class TestFrmUserList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagesListWhatTheServerHolds();
    void bulkActionsStopAtEscape_data();
    void bulkActionsStopAtEscape();
    void dropFailuresByDelErr();
    void scriptsIntoFolders();
    void scriptKeepsTheOldFileOrWritesThroughTheLink_data();
    void scriptKeepsTheOldFileOrWritesThroughTheLink();
    void plainUserSeesTheMessage();
    void mainWindowActionOpensTheList();
    void toolBarWholeAtTheOpeningSize();
    void screenshots();

private:
    TfrmUserList *open(TfrmObject *w)
    {
        return qobject_cast<TfrmUserList *>(main->OpenWindow(u"TfrmUserList"_qs, w));
    }
    void selectAll(TfrmUserList *l, const QString &prefix)
    {
        l->lstObject->clearSelection();
        for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i)
            if (l->lstObject->topLevelItem(i)->text(0).startsWith(prefix))
                l->lstObject->topLevelItem(i)->setSelected(true);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmUserList::initTestCase()
{
    main = StartAdminTest(sim, FrmusrlistAlias);
}

void TestFrmUserList::init()
{
    dba = LogonDba(main.get(), FrmusrlistAlias);
}

void TestFrmUserList::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmUserList::pagesListWhatTheServerHolds()
{
    dba->ExecSQL(u"CREATE ROLE listed_role IDENTIFIED BY x"_qs);
    dba->ExecSQL(u"CREATE PROFILE LISTED LIMIT SESSIONS_PER_USER 3 PRIVATE_SGA 1M"_qs);
    TfrmUserList *l = open(dba);
    QVERIFY(l);
    QCOMPARE(l->windowTitle(), u"ユーザー情報 - "_qs + dba->ConnectionKey());
    // The main window's action opens the same window again.
    QVERIFY(!open(dba));
    auto row = [l](const QString &caption) -> QStringList {
        for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = l->lstObject->topLevelItem(i);
            if (item->text(0) == caption) {
                QStringList texts;
                for (int c = 0; c < l->lstObject->columnCount(); ++c)
                    texts << item->text(c);
                return texts;
            }
        }
        return {};
    };
    QCOMPARE(l->lstObject->headerItem()->text(5), u"状態"_qs);
    QCOMPARE(row(u"HR"_qs).value(5), u"OPEN"_qs);
    // The logon user is marked as the login user's kind.
    for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = l->lstObject->topLevelItem(i);
        QCOMPARE(item->data(0, Qt::UserRole).toInt(), item->text(0) == u"SYSTEMX"_qs ? 3 : 2);
    }
    QVERIFY(l->actLock->isEnabled() == false);
    // What the export front end is handed: the selected users in list
    // order, each ended by CR LF (its action needs that window's factory,
    // which this test does not register).
    selectAll(l, u"HR"_qs);
    for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i)
        if (l->lstObject->topLevelItem(i)->text(0) == u"SCOTT"_qs)
            l->lstObject->topLevelItem(i)->setSelected(true);
    QCOMPARE(l->ExportText(), u"HR\r\nSCOTT\r\n"_qs);
    QVERIFY(l->actLock->isEnabled());
    QVERIFY(!l->actExport->isEnabled());
    l->pagUsrList->setCurrentWidget(l->tabProfile);
    QCOMPARE(l->lstObject->columnCount(), 10);
    QCOMPARE(row(u"LISTED"_qs).mid(1, 6),
             (QStringList{u"3"_qs, u"DEFAULT"_qs, u"DEFAULT"_qs, u"DEFAULT"_qs, u"DEFAULT"_qs, u"1048576"_qs}));
    selectAll(l, u"LISTED"_qs);
    QVERIFY(l->actOpen->isEnabled());
    QVERIFY(!l->actLock->isEnabled());
    QVERIFY(!l->actExport->isEnabled());
    l->pagUsrList->setCurrentWidget(l->tabRole);
    QCOMPARE(row(u"LISTED_ROLE"_qs), (QStringList{u"LISTED_ROLE"_qs, u"YES"_qs}));
    dba->ExecSQL(u"DROP ROLE listed_role"_qs);
    dba->ExecSQL(u"DROP PROFILE LISTED"_qs);
}

void TestFrmUserList::bulkActionsStopAtEscape_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("doneStatus");
    QTest::newRow("lock") << u"actLock"_qs << u"LOCKED"_qs;
    QTest::newRow("expire") << u"actExpire"_qs << u"EXPIRED"_qs;
    QTest::newRow("drop") << u"actDelete"_qs << QString();
}

void TestFrmUserList::bulkActionsStopAtEscape()
{
    QFETCH(QString, action);
    QFETCH(QString, doneStatus);
    for (int i = 1; i <= 50; ++i)
        Exec(sim, FrmusrlistAlias, "SYS", "CREATE USER bulk" + std::to_string(100 + i) + " IDENTIFIED BY b");
    TfrmUserList *l = open(dba);
    selectAll(l, u"BULK"_qs);
    QCOMPARE(l->lstObject->selectedItems().size(), 50);
    actiontest::Answers answers;
    EscapeAt escape(l->lstObject, 30);
    l->findChild<QAction *>(action)->trigger();
    // Processed rows leave the selection (a dropped one leaves the list).
    const QStringList statuses =
        rowsOf(dba, u"SELECT ACCOUNT_STATUS FROM DBA_USERS WHERE USERNAME LIKE 'BULK%' ORDER BY USERNAME"_qs);
    const int done = doneStatus.isEmpty() ? 50 - int(statuses.size()) : int(statuses.count(doneStatus));
    QVERIFY2(done >= 20 && done < 50, qPrintable(QString::number(done)));
    if (!doneStatus.isEmpty()) {
        // The first ones in list order, the rest untouched.
        QCOMPARE(statuses.mid(0, done), QStringList(done, doneStatus));
        QCOMPARE(statuses.mid(done), QStringList(50 - done, u"OPEN"_qs));
        QCOMPARE(logonCode(main.get(), FrmusrlistAlias, u"bulk101"_qs, u"b"_qs),
                 doneStatus == u"LOCKED"_qs ? 28000 : 28001);
    } else {
        QCOMPARE(rowsOf(dba, u"SELECT MIN(USERNAME) FROM DBA_USERS WHERE USERNAME LIKE 'BULK%'"_qs),
                 QStringList{u"BULK"_qs + QString::number(101 + done)});
        QCOMPARE(l->lstObject->selectedItems().size(), 50 - done);
    }
    for (const QString &name :
         rowsOf(dba, u"SELECT USERNAME FROM DBA_USERS WHERE USERNAME LIKE 'BULK%'"_qs))
        dba->ExecSQL(u"DROP USER "_qs + name);
}

void TestFrmUserList::dropFailuresByDelErr()
{
    // Two users that own tables cannot go without CASCADE.
    for (const char *u : {"FULL1", "FULL2", "EMPTY1"}) {
        Exec(sim, FrmusrlistAlias, "SYS", std::string("CREATE USER ") + u + " IDENTIFIED BY f QUOTA UNLIMITED ON USERS");
        Exec(sim, FrmusrlistAlias, "SYS", std::string("GRANT CREATE SESSION, CREATE TABLE TO ") + u);
    }
    Exec(sim, FrmusrlistAlias, "FULL1", "CREATE TABLE T (ID NUMBER)");
    Exec(sim, FrmusrlistAlias, "FULL2", "CREATE TABLE T (ID NUMBER)");
    TfrmUserList *l = open(dba);
    Settings().Option.DelErr = true;
    {
        // Ignored errors: the empty user goes, both failures stay selected,
        // no endless passes, and the run ends as done.
        actiontest::Answers answers;
        selectAll(l, u"FULL"_qs);
        for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i)
            if (l->lstObject->topLevelItem(i)->text(0) == u"EMPTY1"_qs)
                l->lstObject->topLevelItem(i)->setSelected(true);
        l->actDelete->trigger();
        QCOMPARE(answers.shown.value(0).checkCaptions,
                 (QStringList{u"削除時のエラーを無視する"_qs, u"CASCADE オプション"_qs}));
        QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
        QCOMPARE(l->lstObject->selectedItems().size(), 2);
        QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_USERS WHERE USERNAME = 'EMPTY1'"_qs).isEmpty());
    }
    {
        // One row left failing: its error is shown even with errors ignored.
        actiontest::Answers answers;
        selectAll(l, u"FULL1"_qs);
        l->actDelete->trigger();
        QVERIFY2(answers.texts().join(u'|').contains(u"ORA-01922"_qs), qPrintable(answers.texts().join(u'|')));
        QVERIFY(!answers.texts().contains(u"オブジェクトが削除されました。"_qs));
    }
    {
        actiontest::Answers answers;
        answers.checks[u"CASCADE オプション"_qs] = true;
        selectAll(l, u"FULL"_qs);
        l->actDelete->trigger();
        QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_USERS WHERE USERNAME LIKE 'FULL%'"_qs).isEmpty());
    }
}

void TestFrmUserList::scriptsIntoFolders()
{
    Exec(sim, FrmusrlistAlias, "SYS", "CREATE USER scripted IDENTIFIED BY s");
    Exec(sim, FrmusrlistAlias, "SYS", "GRANT CREATE SESSION TO scripted");
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    TvnWindowFactories::SetScriptOptionDialog([root](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>({root, QString()});
    });
    Settings().ScriptOption.SubDir = true;
    Settings().ScriptOption.Grant = true;
    Settings().ScriptOption.GrantMode = 2;
    TfrmUserList *l = open(dba);
    selectAll(l, u"HR"_qs);
    for (int i = 0; i < l->lstObject->topLevelItemCount(); ++i)
        if (l->lstObject->topLevelItem(i)->text(0) == u"SCRIPTED"_qs)
            l->lstObject->topLevelItem(i)->setSelected(true);
    actiontest::Answers answers;
    l->actScript->trigger();
    QCOMPARE(answers.texts(), QStringList{u"スクリプトが出力されました。"_qs});
    QFile user(root + u"USER/SCRIPTED.SQL"_qs);
    QVERIFY(user.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(user.readAll());
    QVERIFY2(text.startsWith(u"CREATE USER SCRIPTED\r\nIDENTIFIED BY "_qs), qPrintable(text));
    QVERIFY2(text.contains(u"GRANT CREATE SESSION TO SCRIPTED\r\n/"_qs), qPrintable(text));
    QVERIFY(QFile::exists(root + u"USER/HR.SQL"_qs));
    // HR's grants on his objects gathered beside them.
    QFile grants(root + u"USER/_GRANT.SQL"_qs);
    QVERIFY(grants.open(QIODevice::ReadOnly));
    const QString granted = QString::fromUtf8(grants.readAll());
    QVERIFY2(granted.contains(u"GRANT SELECT ON "_qs) && granted.contains(u"HR_V TO SCOTT"_qs), qPrintable(granted));
    QCOMPARE(l->lstObject->selectedItems().size(), 0);
    TvnWindowFactories::SetScriptOptionDialog({});
    Exec(sim, FrmusrlistAlias, "SYS", "DROP USER scripted");
}

void TestFrmUserList::scriptKeepsTheOldFileOrWritesThroughTheLink_data()
{
    using vn::test::SaveTarget;
    QTest::addColumn<QString>("layout");
    QTest::addColumn<SaveTarget>("target");
    for (const char *layout : {"one script", "own file", "grant file"}) {
        for (const auto &[name, target] : vn::test::saveTargets())
            QTest::addRow("%s, %s", layout, name) << QString::fromLatin1(layout) << target;
    }
}

void TestFrmUserList::scriptKeepsTheOldFileOrWritesThroughTheLink()
{
    QFETCH(QString, layout);
    QFETCH(vn::test::SaveTarget, target);
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    TScriptOption &so = Settings().ScriptOption;
    const TScriptOption saved = so;
    struct Restore
    {
        TScriptOption &so;
        TScriptOption saved;
        ~Restore()
        {
            so = saved;
            TvnWindowFactories::SetScriptOptionDialog({});
        }
    } restore{so, saved};
    so.SubDir = false;
    so.OneScript = layout == u"one script"_qs;
    so.Grant = layout == u"grant file"_qs;
    so.GrantMode = 2;
    const QString name = so.OneScript ? u"all.sql"_qs : so.Grant ? u"_GRANT.SQL"_qs : u"HR.SQL"_qs;
    // Three kilobytes the user had: an append copies them first.
    const vn::test::SaveTargetFile file(target, dir.path(), name, QByteArray("-- kept from before\r\n").repeated(150));
    QVERIFY(file.made());
    const QString given = so.OneScript ? file.path() : root;
    TvnWindowFactories::SetScriptOptionDialog([given](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>({given, QString()});
    });
    TfrmUserList *l = open(dba);
    selectAll(l, u"HR"_qs);
    actiontest::Answers answers;
    {
        std::optional<vn::test::FileSizeLimit> full;
        // An appended file fails in its old bytes, HR's own file (far
        // shorter) in its first.
        file.fill(full, layout == u"own file"_qs ? 16 : 2500);
        l->actScript->trigger();
    }
    const QString problem = file.problemAfter(answers.texts(), u"スクリプトが出力されました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    const QByteArray bytes = file.bytes();
    const QString added = QString::fromUtf8(layout == u"own file"_qs ? bytes : bytes.mid(file.old().size()));
    if (layout != u"own file"_qs)
        QVERIFY(bytes.startsWith(file.old()));
    QVERIFY2(so.Grant ? added.contains(u"HR_V TO SCOTT"_qs) : added.startsWith(u"CREATE USER HR\r\n"_qs),
             qPrintable(added.left(200)));
}

void TestFrmUserList::plainUserSeesTheMessage()
{
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmusrlistAlias));
    actiontest::Answers answers;
    TfrmUserList *l = open(scott);
    QVERIFY(l);
    QCOMPARE(answers.texts(), QStringList{u"権限が不足している為、情報を表示する事が出来ません。"_qs});
    QCOMPARE(l->lstObject->topLevelItemCount(), 0);
    // Switching the box to the DBA's connection lists the users.
    const int i = l->cmbDBName->findText(dba->ConnectionKey());
    l->cmbDBName->setCurrentIndex(i);
    emit l->cmbDBName->activated(i);
    QVERIFY(l->lstObject->topLevelItemCount() > 3);
}

void TestFrmUserList::mainWindowActionOpensTheList()
{
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actAdminUser"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    act->trigger();
    auto *l = qobject_cast<TfrmUserList *>(
        main->FindChildForm("vn::TfrmUserList", u"ユーザー情報 - "_qs + dba->ConnectionKey(), false));
    QVERIFY(l);
    // New opens the editor of the page's kind.
    l->pagUsrList->setCurrentWidget(l->tabRole);
    l->actNew->trigger();
    QVERIFY(main->FindChildForm("vn::TfrmRole", u"ROLE - 新規"_qs, false));
}

void TestFrmUserList::screenshots()
{
    Exec(sim, FrmusrlistAlias, "SYS", "CREATE ROLE 経理部 IDENTIFIED BY k");
    Exec(sim, FrmusrlistAlias, "SYS", "CREATE USER 経理担当 IDENTIFIED BY k QUOTA 1M ON USERS");
    Exec(sim, FrmusrlistAlias, "SYS", "GRANT CONNECT, 経理部 TO 経理担当 WITH ADMIN OPTION");
    Exec(sim, FrmusrlistAlias, "SYS", "GRANT CREATE TABLE TO 経理担当");
    Exec(sim, FrmusrlistAlias, "SCOTT", "GRANT SELECT ON EMP TO 経理担当 WITH GRANT OPTION");
    Exec(sim, FrmusrlistAlias, "SYS", "CREATE PROFILE 経理 LIMIT IDLE_TIME 30 FAILED_LOGIN_ATTEMPTS 5");
    auto shoot = [&](QWidget *form, const char *file, QSize size) {
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        frame->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(form->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    main->resize(1100, 760);
    TfrmUserList *l = open(dba);
    shoot(l, "tst_frmusrlist_users.png", {1000, 420});
    l->pagUsrList->setCurrentWidget(l->tabProfile);
    shoot(l, "tst_frmusrlist_profiles.png", {1000, 300});
    TvnWindowArgs args;
    args.Name = u"経理担当"_qs;
    shoot(main->OpenWindow(u"TfrmUser"_qs, dba, args), "tst_frmuser_define.png", {1000, 620});
    args.Name = u"経理部"_qs;
    shoot(main->OpenWindow(u"TfrmRole"_qs, dba, args), "tst_frmrole_define.png", {900, 480});
    args.Name = u"経理"_qs;
    shoot(main->OpenWindow(u"TfrmProfile"_qs, dba, args), "tst_frmprofile_define.png", {700, 520});
}

void TestFrmUserList::toolBarWholeAtTheOpeningSize()
{
    // The main window at its default size, the window as it opens.
    main->resize(1000, 700);
    QWidget *form = open(dba);
    QVERIFY(form);
    const QStringList faults = layoutcheck::OpeningFaults(
        form, main.get(), QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmusrlist_opening.png"_qs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestFrmUserList)
#include "tst_frmusrlist.moc"
