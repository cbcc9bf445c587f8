// The logon dialog through its widgets: the saved list, selection, the
// operating-system box, checks, retries after a failed logon, cancel, what
// is saved where, and the first start's entry that logs on with one Enter.
#include "mainfixture.h"

#include "../../controls/gui/layoutcheck.h"

#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnconnlist.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

class TestFrmLogon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void savedListOrderAndSelection();
    void presetMatchesTheUserWithoutRegardToCase();
    void osBoxEmptiesAndDisablesUserAndPassword();
    void okEnabling_data();
    void okEnabling();
    void missingValuesAreAskedFor();
    void successfulLogonSavesListAndPassword();
    void failedLogonAsksAgainWithWhatWasEntered();
    void failedLogonLeavesNoConnectingText_data();
    void failedLogonLeavesNoConnectingText();
    void connectNowWithWrongPasswordShowsOneErrorThenTheDialog();
    void cancelEndsWithoutWindow();
    void firstStartEntryLogsOnWithOneEnter();
    void osEntryShowsASlashAndKeepsNoUser();
    void moveAndDelete();
    void screenshot();

private:
    void seedList();
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    MemorySecretStore *store = nullptr;
};

void TestFrmLogon::initTestCase()
{
    PrepareFolders();
    auto s = std::make_unique<MemorySecretStore>();
    store = s.get();
    SetDefaultSecretStore(std::move(s));
    sim = LoadSimulator();
    CreateInstance(sim, "ORCL", "10.2.0.4");
    CreateInstance(sim, "DEMO", "10.2.0.4");
    const std::string os = OsUserName();
    Control(sim, "exec alias=DEMO user=SYS sql=\"CREATE USER shop IDENTIFIED EXTERNALLY\"");
    Control(sim, "exec alias=DEMO user=SYS sql=\"GRANT CONNECT TO shop\"");
    Control(sim, "extauth.map alias=DEMO os=" + os + " user=SHOP");
}

void TestFrmLogon::init()
{
    SettingsRegistry().deleteKey(ConnectionListKey());
    main = maintest::QuietMain();
}

void TestFrmLogon::cleanup()
{
    main.reset();
}

void TestFrmLogon::seedList()
{
    TvnRegistry &reg = SettingsRegistry();
    auto entry = [&](const char *name, const char *user, const char *server, int mode) {
        const QString k = ConnectionListKey() + u'\\' + QString::fromLatin1(name);
        reg.writeString(k, u"UserID"_qs, QString::fromLatin1(user));
        reg.writeString(k, u"Database"_qs, QString::fromLatin1(server));
        reg.writeInteger(k, u"Mode"_qs, mode);
        reg.writeString(k, u"OS"_qs, u"0"_qs);
    };
    entry("DB000", "SCOTT", "ORCL", 0);
    entry("DB001", "SYSTEMX", "ORCL", 1);
    entry("DB002", "HR", "OTHER", 2);
    reg.writeString(ConnectionListKey(), u"Sort"_qs, u"DB001\r\nDB000\r\n"_qs);
    store->put(ConnectionSecretKey(u"SCOTT"_qs, u"ORCL"_qs), u"tiger"_qs);
}

void TestFrmLogon::savedListOrderAndSelection()
{
    seedList();
    TfrmLogon dlg;
    dlg.LoadList();
    QCOMPARE(dlg.lstUserID->topLevelItemCount(), 3);
    QCOMPARE(dlg.lstUserID->topLevelItem(0)->text(0), u"SYSTEMX"_qs);
    QCOMPARE(dlg.lstUserID->topLevelItem(1)->text(0), u"SCOTT"_qs);
    QCOMPARE(dlg.lstUserID->topLevelItem(2)->text(1), u"OTHER"_qs);
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(1));
    QCOMPARE(dlg.txtUserID->text(), u"SCOTT"_qs);
    QCOMPARE(dlg.txtPassword->text(), u"tiger"_qs);
    QCOMPARE(dlg.cmbDatabase->currentText(), u"ORCL"_qs);
    QCOMPARE(dlg.cmbMode->currentIndex(), 0);
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(2));
    QCOMPARE(dlg.cmbMode->currentIndex(), 2);
    QCOMPARE(dlg.txtPassword->text(), QString()); // nothing kept for HR
    // Nothing of the passwords is in the registry.
    for (const QString &name : SettingsRegistry().keyNames(ConnectionListKey()))
        QVERIFY(!SettingsRegistry().valueExists(ConnectionListKey() + u'\\' + name, u"Password"_qs));
}

void TestFrmLogon::presetMatchesTheUserWithoutRegardToCase()
{
    seedList();
    TfrmLogon dlg;
    dlg.txtUserID->setText(u"scott"_qs);
    dlg.cmbDatabase->setEditText(u"orcl"_qs);
    dlg.LoadList();
    QCOMPARE(dlg.txtPassword->text(), u"tiger"_qs);
    QCOMPARE(dlg.lstUserID->currentItem()->text(0), u"SCOTT"_qs);
}

void TestFrmLogon::osBoxEmptiesAndDisablesUserAndPassword()
{
    TfrmLogon dlg;
    dlg.txtUserID->setText(u"scott"_qs);
    dlg.txtPassword->setText(u"tiger"_qs);
    dlg.chkOS->click();
    QVERIFY(dlg.txtUserID->text().isEmpty());
    QVERIFY(dlg.txtPassword->text().isEmpty());
    QVERIFY(!dlg.txtUserID->isEnabled());
    QVERIFY(!dlg.txtPassword->isEnabled());
    QVERIFY(dlg.actOk->isEnabled());
    dlg.chkOS->click();
    QVERIFY(dlg.txtUserID->isEnabled());
    QVERIFY(!dlg.actOk->isEnabled());
}

void TestFrmLogon::okEnabling_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both") << "scott" << "tiger" << true;
    QTest::newRow("no password") << "scott" << "" << false;
    QTest::newRow("no user") << "" << "tiger" << false;
    QTest::newRow("none") << "" << "" << false;
}

void TestFrmLogon::okEnabling()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    TfrmLogon dlg;
    dlg.txtUserID->setText(user);
    dlg.txtPassword->setText(password);
    QCOMPARE(dlg.actOk->isEnabled(), enabled);
    QCOMPARE(dlg.findChild<QPushButton *>(u"btnOk"_qs)->isEnabled(), enabled);
}

void TestFrmLogon::missingValuesAreAskedFor()
{
    RecordedMessages messages;
    TfrmLogon dlg;
    dlg.show();
    // Enter on the list connects whatever the state of 接続.
    auto enterOnList = [&] { emit dlg.lstUserID->itemActivated(nullptr, 0); };
    dlg.txtUserID->setText(u"  "_qs);
    enterOnList();
    QCOMPARE(messages.texts, QStringList{u"ユーザー名を入力して下さい。"_qs});
    QVERIFY(dlg.isVisible());
    dlg.txtUserID->setText(u"scott"_qs);
    dlg.cmbDatabase->setEditText(u" "_qs);
    enterOnList();
    QCOMPARE(messages.texts.last(), u"データベースを入力して下さい。"_qs);
    QVERIFY(dlg.isVisible());
    dlg.cmbDatabase->setEditText(u"ORCL"_qs);
    enterOnList(); // the password may be empty here
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestFrmLogon::successfulLogonSavesListAndPassword()
{
    whenModal([](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        dlg->txtUserID->setText(u"scott"_qs);
        dlg->txtPassword->setText(u"tiger"_qs);
        // Typed: the box writes it in upper case.
        dlg->cmbDatabase->setEditText(QString());
        QTest::keyClicks(dlg->cmbDatabase->lineEdit(), u"orcl"_qs);
        dlg->chkSave->setChecked(true);
        dlg->actOk->trigger();
    });
    QVERIFY(TfrmLogon::Execute(main.get(), {}, {}, {}, 0, false, false));
    QCOMPARE(main->cmbDBName->currentText(), u"SCOTT @ ORCL"_qs);
    const auto last = ReadLastLogon(SettingsRegistry());
    QVERIFY(last.has_value());
    QCOMPARE(last->UserID, u"scott"_qs);
    QCOMPARE(last->Database, u"ORCL"_qs); // typed text is upper-cased
    const auto list = LoadConnectionList(SettingsRegistry(), *store);
    QCOMPARE(list.size(), 1);
    QCOMPARE(store->get(list[0].SecretKey()).value_or(QString()), u"tiger"_qs);
    QVERIFY(SettingsRegistry().keyExists(SettingsKey(u"GUI\\LOGON"_qs)));
}

void TestFrmLogon::failedLogonAsksAgainWithWhatWasEntered()
{
    RecordedMessages messages;
    QStringList seen;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        dlg->txtUserID->setText(u"scott"_qs);
        dlg->txtPassword->setText(u"wrong"_qs);
        dlg->cmbDatabase->setEditText(u"ORCL"_qs);
        whenModal([&](QDialog *d2) {
            auto *again = static_cast<TfrmLogon *>(d2);
            seen << again->txtUserID->text() << again->cmbDatabase->currentText()
                 << again->txtPassword->text();
            again->txtPassword->setText(u"tiger"_qs);
            again->actOk->trigger();
        });
        dlg->actOk->trigger();
    });
    QVERIFY(TfrmLogon::Execute(main.get(), {}, {}, {}, 0, false, false));
    QCOMPARE(seen, (QStringList{u"scott"_qs, u"ORCL"_qs, u"wrong"_qs}));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains(u"ORA-01017"_qs));
    QCOMPARE(main->ConnectionWindows().size(), 1);
}

void TestFrmLogon::failedLogonLeavesNoConnectingText_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("first logon") << false;
    QTest::newRow("beside an open connection") << true;
}

void TestFrmLogon::failedLogonLeavesNoConnectingText()
{
    QFETCH(bool, connected);
    if (connected)
        QVERIFY(TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"ORCL"_qs));
    main->ShowObjectCount();
    const QString before = main->StatusText(2);
    RecordedMessages messages;
    QString retried;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        dlg->txtUserID->setText(u"scott"_qs);
        dlg->txtPassword->setText(u"wrong"_qs);
        dlg->cmbDatabase->setEditText(u"ORCL"_qs);
        whenModal([&](QDialog *again) {
            retried = main->StatusText(2);
            again->reject();
        });
        dlg->actOk->trigger();
    });
    QVERIFY(!TfrmLogon::Execute(main.get(), {}, {}, {}, 0, false, false));
    QCOMPARE(messages.texts.size(), 1);
    // While the dialog asks again and after it closed, the bar says what it
    // said before the attempt: nothing, or the open connection's count.
    QCOMPARE(retried, before);
    QCOMPARE(main->StatusText(2), before);
    QVERIFY(!main->StatusText(2).contains(u"接続中"_qs));
    QCOMPARE(main->ConnectionWindows().size(), connected ? 1 : 0);
    QCOMPARE(before.isEmpty(), !connected);
}

void TestFrmLogon::connectNowWithWrongPasswordShowsOneErrorThenTheDialog()
{
    RecordedMessages messages;
    QStringList seen;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        seen << dlg->txtUserID->text() << dlg->cmbDatabase->currentText();
    });
    QVERIFY(!TfrmLogon::Execute(main.get(), u"ORCL"_qs, u"scott"_qs, u"bad"_qs, 0, false, true));
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(seen, (QStringList{u"scott"_qs, u"ORCL"_qs}));
    QVERIFY(main->ConnectionWindows().isEmpty());
}

void TestFrmLogon::cancelEndsWithoutWindow()
{
    whenModal([](QDialog *d) { static_cast<TfrmLogon *>(d)->actCancel->trigger(); });
    QVERIFY(!TfrmLogon::Execute(main.get(), {}, {}, {}, 0, false, false));
    QVERIFY(main->ConnectionWindows().isEmpty());
    QVERIFY(!ReadLastLogon(SettingsRegistry()).has_value());
}

void TestFrmLogon::firstStartEntryLogsOnWithOneEnter()
{
    QVERIFY(SeedFirstStartConnection(SettingsRegistry()));
    bool selected = false, os = false;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        selected = dlg->lstUserID->currentItem() && dlg->lstUserID->currentItem()->isSelected() &&
                   dlg->lstUserID->currentItem()->text(1) == u"DEMO";
        os = dlg->chkOS->isChecked() && dlg->actOk->isEnabled();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg,
                        Qt::Key_Return);
    });
    QVERIFY(TfrmLogon::Execute(main.get(), {}, {}, {}, 0, false, false));
    QVERIFY(selected);
    QVERIFY(os);
    QCOMPARE(main->cmbDBName->currentText(), u"SHOP @ DEMO"_qs);
}

void TestFrmLogon::osEntryShowsASlashAndKeepsNoUser()
{
    QVERIFY(SeedFirstStartConnection(SettingsRegistry()));
    const QString scott = ConnectionListKey() + u"\\DB001"_qs;
    SettingsRegistry().writeString(scott, u"UserID"_qs, u"SCOTT"_qs);
    SettingsRegistry().writeString(scott, u"Database"_qs, u"ORCL"_qs);
    SettingsRegistry().writeString(scott, u"OS"_qs, u"0"_qs);
    TfrmLogon dlg;
    dlg.LoadList();
    QCOMPARE(dlg.lstUserID->topLevelItemCount(), 2);
    QTreeWidgetItem *demo = dlg.lstUserID->topLevelItem(0);
    QCOMPARE(demo->text(1), u"DEMO"_qs);
    // The operating-system logon reads as one on a command line.
    QCOMPARE(demo->text(0), u"/"_qs);
    QCOMPARE(dlg.lstUserID->topLevelItem(1)->text(0), u"SCOTT"_qs);
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(1));
    dlg.lstUserID->setCurrentItem(demo);
    QVERIFY(dlg.chkOS->isChecked());
    QCOMPARE(dlg.txtUserID->text(), QString());
    // What is written back is the entry's user, not what the column shows.
    dlg.actDown->trigger();
    dlg.SaveList(false);
    const QList<TvnSavedConnection> saved = LoadConnectionList(SettingsRegistry(), *store);
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[1].Database, u"DEMO"_qs);
    QCOMPARE(saved[1].UserID, QString());
    QVERIFY(saved[1].UsesOS());
}

void TestFrmLogon::moveAndDelete()
{
    seedList();
    TfrmLogon dlg;
    dlg.LoadList();
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(0));
    QVERIFY(!dlg.actUp->isEnabled());
    dlg.actDown->trigger();
    QCOMPARE(dlg.lstUserID->topLevelItem(1)->text(0), u"SYSTEMX"_qs);
    QCOMPARE(dlg.lstUserID->currentItem()->text(0), u"SYSTEMX"_qs);
    dlg.SaveList(false);
    QCOMPARE(SettingsRegistry().readString(ConnectionListKey(), u"Sort"_qs).value_or(QString()),
             u"DB000\r\nDB001\r\nDB002\r\n"_qs);
    dlg.lstUserID->setCurrentItem(dlg.lstUserID->topLevelItem(0));
    dlg.actDel->trigger();
    QCOMPARE(dlg.lstUserID->topLevelItemCount(), 2);
    QVERIFY(!SettingsRegistry().keyExists(ConnectionListKey() + u"\\DB000"_qs));
    QVERIFY(!store->get(ConnectionSecretKey(u"SCOTT"_qs, u"ORCL"_qs)).has_value());
}

void TestFrmLogon::screenshot()
{
    seedList();
    QVERIFY(SeedFirstStartConnection(SettingsRegistry()) == false);
    TfrmLogon dlg;
    dlg.cmbDatabase->setEditText(u"ORCL"_qs);
    dlg.txtUserID->setText(u"SCOTT"_qs);
    dlg.LoadList();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The user box's caption is spelt as the list's column beside it.
    QLabel *caption = nullptr;
    for (QLabel *l : dlg.findChildren<QLabel *>())
        if (l->buddy() == dlg.txtUserID)
            caption = l;
    QVERIFY(caption);
    QCOMPARE(caption->text(), dlg.lstUserID->headerItem()->text(0));
    const QStringList faults = layoutcheck::LayoutFaults(&dlg);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    const QImage image = dlg.grab().toImage();
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmlogon.png");
    QVERIFY(image.save(path));
    qInfo("logon dialog picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmLogon)
#include "tst_frmlogon.moc"
