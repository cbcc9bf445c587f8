// The logon dialog meets an ageing password with the simulator's clock
// moved on: in the grace period the server's warning is told in a message
// (one run lets the real box come up and answers it with a key) and in the
// status bar, and the logon goes on; a password that has expired is changed
// through the password dialog on the way in, the saved entry keeps the new
// one, and the home's sqlplus logs on with it in a process of its own.
#include "mainfixture.h"

#include "../../editors/othersession.h"

#include "common/vnmsg.h"
#include "controls/vnstdctl.h"
#include "main/flogon.h"
#include "main/flogonwait.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/fpassword.h"
#include "main/vnconnlist.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const PasswordAlias = "PWAGE";
const QString Alias = QString::fromLatin1(PasswordAlias);

} // namespace

class TestLogonPassword : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void graceLogonTellsTheWarningAndGoesOn();
    void graceLogonWarningComesUpAsARealBoxAnsweredByAKey();
    void graceLogonMayChangeThePasswordAtOnce();
    void expiredPasswordIsChangedOnTheWayIn();
    void givingUpTheChangeOpensTheLogonAgain();

private:
    void sql(const std::string &text) { Control(sim, "exec alias=" + std::string(PasswordAlias) + " user=SYS sql=\"" + text + "\""); }
    void clock(const char *when) { Control(sim, std::string("clock.set time=\"") + when + "\""); }
    // AGING's password set on New Year's day; the clock then `when`.
    void passwordSetThen(const char *when)
    {
        clock("2030-01-01 09:00:00");
        sql("ALTER USER aging IDENTIFIED BY old1 ACCOUNT UNLOCK");
        clock(when);
    }
    bool logonNow(const QString &password)
    {
        return TfrmLogon::Execute(main.get(), Alias, u"aging"_qs, password, 0, false, true);
    }
    // A saved entry of AGING's logon holding `password`.
    void saveEntry(const QString &password)
    {
        SaveConnectionList(SettingsRegistry(), DefaultSecretStore(), {},
                           TvnLogonValues{u"AGING"_qs, password, Alias, 0, false}, true, true);
    }
    QString savedPassword()
    {
        const auto list = LoadConnectionList(SettingsRegistry(), DefaultSecretStore());
        const int at = FindConnection(list, u"AGING"_qs, Alias);
        return at < 0 ? QString() : LoadPassword(DefaultSecretStore(), list[at].SecretKey());
    }
    // The password dialog answered with `fresh` twice, once it is up.
    void answerPasswordDialog(const QString &fresh, QString *why = nullptr, QString *old = nullptr)
    {
        whenModal([=](QDialog *d) {
            auto *dlg = qobject_cast<TfrmPassword *>(d);
            QVERIFY(dlg);
            if (why)
                *why = dlg->lblWhy->text();
            if (old)
                *old = dlg->txtOldPassword->text();
            dlg->txtNewPassword->setText(fresh);
            dlg->txtConfirm->setText(fresh);
            dlg->actOk->trigger();
        });
    }
    QString sqlplusAs(const QString &password)
    {
        return othersession::RunSqlPlus(u"aging/"_qs + password + u'@' + Alias, u"SELECT USER FROM DUAL;"_qs);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestLogonPassword::initTestCase()
{
    PrepareFolders();
    // The dialogs the tests answer are the logon's own, never the wait's.
    TfrmLogonWait::ShowAfterMsec() = 60 * 60 * 1000;
    sim = LoadSimulator();
    // In a file, which the home's sqlplus opens too.
    Control(sim, "instance.create alias=" + std::string(PasswordAlias) + " profile=10.2.0.4");
    sql("CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7");
    sql("CREATE USER aging IDENTIFIED BY old1 PROFILE monthly");
    sql("GRANT CONNECT TO aging");
}

void TestLogonPassword::init()
{
    SettingsRegistry().deleteKey(ConnectionListKey());
    main = maintest::QuietMain();
    main->show();
}

void TestLogonPassword::cleanup()
{
    main.reset();
    Control(sim, "clock.real");
}

void TestLogonPassword::graceLogonTellsTheWarningAndGoesOn()
{
    passwordSetThen("2030-02-03 09:00:00");
    RecordedMessages messages;
    messages.button = IDNO;
    QVERIFY(logonNow(u"old1"_qs));
    QCOMPARE(main->ConnectionWindows().size(), 1);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"ORA-28002: the password will expire within 7 days\r\n"_qs),
             qPrintable(messages.texts[0]));
    QVERIFY(messages.texts[0].contains(u"今パスワードを変更しますか？"_qs));
    QCOMPARE(main->StatusText(2), u"ORA-28002: the password will expire within 7 days"_qs);
    // Days on, the next logon counts them down.
    main.reset();
    main = maintest::QuietMain();
    clock("2030-02-07 21:00:00");
    QVERIFY(logonNow(u"old1"_qs));
    QCOMPARE(messages.texts.size(), 2);
    QVERIFY(messages.texts[1].startsWith(u"ORA-28002: the password will expire within 3 days"_qs));
}

void TestLogonPassword::graceLogonWarningComesUpAsARealBoxAnsweredByAKey()
{
    passwordSetThen("2030-02-03 09:00:00");
    QString shown;
    int answer = 0;
    whenModal([&](QDialog *box) {
        auto *message = qobject_cast<TvnMessageDialog *>(box);
        QVERIFY(message);
        shown = box->findChild<QLabel *>(u"Message"_qs)->text();
        // Enter takes the default answer: no change now.
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->isVisible());
        answer = message->buttonId();
    });
    QVERIFY(logonNow(u"old1"_qs));
    QVERIFY2(shown.startsWith(u"ORA-28002: the password will expire within 7 days"_qs), qPrintable(shown));
    QCOMPARE(answer, IDNO);
    QCOMPARE(main->StatusText(2), u"ORA-28002: the password will expire within 7 days"_qs);
    QCOMPARE(main->ConnectionWindows().size(), 1);
}

void TestLogonPassword::graceLogonMayChangeThePasswordAtOnce()
{
    passwordSetThen("2030-02-03 09:00:00");
    saveEntry(u"old1"_qs);
    RecordedMessages messages;
    messages.button = IDYES;
    QString old;
    answerPasswordDialog(u"grace2"_qs, nullptr, &old);
    QVERIFY(logonNow(u"old1"_qs));
    QCOMPARE(old, u"old1"_qs);
    QCOMPARE(messages.texts.size(), 2);
    QCOMPARE(messages.texts[1], u"パスワードを変更しました。"_qs);
    QCOMPARE(main->StatusText(2), u"パスワードを変更しました。"_qs);
    QCOMPARE(savedPassword(), u"grace2"_qs);
    // The session goes on, and the new password is the account's now.
    QCOMPARE(main->ConnectionWindows().size(), 1);
    const QString out = sqlplusAs(u"grace2"_qs);
    QVERIFY2(othersession::RanCleanly(out) && out.contains(u"AGING"_qs), qPrintable(out));
}

void TestLogonPassword::expiredPasswordIsChangedOnTheWayIn()
{
    // The grace period starts with a logon a month on and runs out a week later.
    passwordSetThen("2030-02-03 09:00:00");
    {
        RecordedMessages messages;
        messages.button = IDNO;
        QVERIFY(logonNow(u"old1"_qs));
    }
    main.reset();
    main = maintest::QuietMain();
    clock("2030-02-11 09:00:00");
    saveEntry(u"old1"_qs);
    RecordedMessages messages;
    QString why, old;
    // First two new passwords that differ: said, and asked again.
    whenModal([&](QDialog *d) {
        auto *dlg = qobject_cast<TfrmPassword *>(d);
        QVERIFY(dlg);
        why = dlg->lblWhy->text();
        old = dlg->txtOldPassword->text();
        dlg->txtNewPassword->setText(u"new2"_qs);
        dlg->txtConfirm->setText(u"new3"_qs);
        dlg->actOk->trigger();
        QVERIFY(dlg->isVisible());
        dlg->txtConfirm->setText(u"new2"_qs);
        dlg->actOk->trigger();
    });
    QVERIFY(logonNow(u"old1"_qs));
    QVERIFY2(why.startsWith(u"ORA-28001: the password has expired"_qs), qPrintable(why));
    QCOMPARE(old, u"old1"_qs);
    QCOMPARE(messages.texts, QStringList{u"新しいパスワードと確認のパスワードが一致しません。"_qs});
    QCOMPARE(main->ConnectionWindows().size(), 1);
    QCOMPARE(savedPassword(), u"new2"_qs);
    // Another process logs on with the new password, not the old one.
    const QString out = sqlplusAs(u"new2"_qs);
    QVERIFY2(othersession::RanCleanly(out) && out.contains(u"AGING"_qs), qPrintable(out));
    QVERIFY(sqlplusAs(u"old1"_qs).contains(u"ORA-01017"_qs));
}

void TestLogonPassword::givingUpTheChangeOpensTheLogonAgain()
{
    passwordSetThen("2030-01-02 09:00:00");
    sql("ALTER USER aging PASSWORD EXPIRE");
    QString note;
    whenModal([&](QDialog *d) {
        QVERIFY(qobject_cast<TfrmPassword *>(d));
        whenModal([&](QDialog *again) {
            auto *logon = qobject_cast<TfrmLogon *>(again);
            QVERIFY(logon);
            note = logon->lblNote->text();
            QCOMPARE(logon->txtUserID->text(), u"aging"_qs);
            again->reject();
        });
        d->reject();
    });
    QVERIFY(!logonNow(u"old1"_qs));
    QCOMPARE(note, u"パスワードの有効期限が切れているため、ログオンできませんでした。"_qs);
    QVERIFY(main->ConnectionWindows().isEmpty());
}

QTEST_MAIN(TestLogonPassword)
#include "tst_logonpassword.moc"
