// The user editor against the simulator: a new user made through the
// window logs on, creates a table within its quota and holds its role; a
// change locks and expires it (and the logon is refused as the server
// says); the source page, the script, the drop with CASCADE, names in lower
// case and in Japanese, the checks of typed values, and a plain user's run
// refused with the server's message.
#include "adminfixture.h"

#include "admin/fuser.h"
#include "controls/vngrid.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QCheckBox>
#include <QRadioButton>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmuserAlias = "U10204";

} // namespace

class TestFrmUser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createLogsOnWithinItsQuota_data();
    void createLogsOnWithinItsQuota();
    void lockExpireAndGrantsChange();
    void openShowsTheDictionary();
    void typedValuesAreChecked_data();
    void typedValuesAreChecked();
    void scriptHasNoPasswordAndDropAsksCascade();
    void plainUserIsRefused();
    void passwordNeverInTheLog();

private:
    TfrmUser *open(TfrmObject *w, const QString &name)
    {
        return OpenAdmin<TfrmUser>(main.get(), u"TfrmUser"_qs, w, name);
    }
    int quotaRow(TfrmUser *e, const QString &tablespace)
    {
        for (int r = 1; r < e->grdTBS->RowCount(); ++r)
            if (e->grdTBS->Cells(0, r) == tablespace)
                return r;
        return -1;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmUser::initTestCase()
{
    main = StartAdminTest(sim, FrmuserAlias);
}

void TestFrmUser::init()
{
    dba = LogonDba(main.get(), FrmuserAlias);
}

void TestFrmUser::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmUser::createLogsOnWithinItsQuota_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("lowerName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("statement");
    QTest::newRow("upper") << u"clerk"_qs << false << u"CLERK"_qs << u"CREATE USER CLERK"_qs;
    QTest::newRow("lower case kept") << u"clerk2"_qs << true << u"clerk2"_qs
                                     << u"CREATE USER \"clerk2\""_qs;
    // The quoting helper quotes names beyond ASCII.
    QTest::newRow("japanese") << u"経理担当"_qs << false << u"経理担当"_qs << u"CREATE USER \"経理担当\""_qs;
}

void TestFrmUser::createLogsOnWithinItsQuota()
{
    QFETCH(QString, typed);
    QFETCH(bool, lowerName);
    QFETCH(QString, stored);
    QFETCH(QString, statement);
    Settings().Option.UserLowerName = lowerName;
    actiontest::Answers answers;
    TfrmUser *e = open(dba, QString());
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"USER - 新規"_qs);
    QVERIFY(!e->cmbSchema->isVisibleTo(e));
    typeInto(e->txtName, typed);
    typeInto(e->txtPassword1, u"pw1"_qs);
    typeInto(e->txtPassword2, u"pw1"_qs);
    e->cmbDefault->setEditText(u"USERS"_qs);
    const int users = quotaRow(e, u"USERS"_qs);
    QVERIFY(users > 0);
    e->grdTBS->SetEditText(1, users, u"128"_qs);
    clickBox(e->fraGrants->chkRole, u"CONNECT"_qs, 0);
    clickBox(e->fraGrants->chkSys, u"CREATE TABLE"_qs, 0);
    Control(sim, std::string("journal.clear alias=") + FrmuserAlias);
    e->actCompile->trigger();
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    const QStringList ddl = ddlOf(Statements(sim, FrmuserAlias), stored);
    QCOMPARE(ddl.value(0).section(u'\n', 0, 0), statement);
    // The journal, like the execution log, never holds the password.
    QVERIFY2(!ddl.join(u' ').contains(u"PW1"_qs), qPrintable(ddl.join(u'|')));
    QVERIFY(!e->IsNew());
    QCOMPARE(e->windowTitle(), u"USER - "_qs + stored + u" @ "_qs + QLatin1String(FrmuserAlias));
    QCOMPARE(rowsOf(dba,
                    u"SELECT DEFAULT_TABLESPACE, ACCOUNT_STATUS FROM DBA_USERS WHERE USERNAME = :N"_qs,
                    {stored}),
             QStringList{u"USERS|OPEN"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT TABLESPACE_NAME, MAX_BYTES FROM DBA_TS_QUOTAS WHERE USERNAME = :N"_qs,
                    {stored}),
             QStringList{u"USERS|131072"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT GRANTED_ROLE FROM DBA_ROLE_PRIVS WHERE GRANTEE = :N"_qs, {stored}),
             QStringList{u"CONNECT"_qs});
    // The account works: it logs on (the password was typed in upper case)
    // and makes a table in its tablespace.
    const QString logonName = lowerName ? u'"' + stored + u'"' : stored;
    TfrmObject *self = TfrmObject::Create(main.get(), 0, u"PW1"_qs, logonName, QString::fromLatin1(FrmuserAlias));
    self->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT TABLESPACE_NAME FROM DBA_TABLES WHERE OWNER = :N"_qs, {stored}),
             QStringList{u"USERS"_qs});
    delete self->parentWidget();
    dba->ExecSQL(u"DROP USER "_qs + QuoteIdentifier(stored) + u" CASCADE"_qs);
}

void TestFrmUser::lockExpireAndGrantsChange()
{
    dba->ExecSQL(u"CREATE USER acct IDENTIFIED BY pw"_qs);
    dba->ExecSQL(u"GRANT CONNECT, RESOURCE TO acct"_qs);
    actiontest::Answers answers;
    TfrmUser *e = open(dba, u"ACCT"_qs);
    QVERIFY(e);
    QVERIFY(boxChecked(e->fraGrants->chkRole, u"CONNECT"_qs, 0));
    e->chkLock->click();
    e->chkPass->click();
    clickBox(e->fraGrants->chkRole, u"RESOURCE"_qs, 0);
    clickBox(e->fraGrants->chkRole, u"CONNECT"_qs, 1);
    Control(sim, std::string("journal.clear alias=") + FrmuserAlias);
    e->actCompile->trigger();
    QCOMPARE(ddlOf(Statements(sim, FrmuserAlias), u"ACCT"_qs),
             (QStringList{u"ALTER USER ACCT\nACCOUNT LOCK\nPASSWORD EXPIRE"_qs,
                          u"GRANT CONNECT TO ACCT WITH ADMIN OPTION"_qs, u"REVOKE RESOURCE FROM ACCT"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT ACCOUNT_STATUS FROM DBA_USERS WHERE USERNAME = 'ACCT'"_qs),
             QStringList{u"EXPIRED & LOCKED"_qs});
    QCOMPARE(logonCode(main.get(), FrmuserAlias, u"acct"_qs, u"pw"_qs), 28000);
    // Reloaded: expiry cannot be taken back here.
    QVERIFY(e->chkPass->isChecked());
    QVERIFY(!e->chkPass->isEnabled());
    e->chkLock->click();
    typeInto(e->txtPassword1, u"again"_qs);
    typeInto(e->txtPassword2, u"again"_qs);
    e->actCompile->trigger();
    QCOMPARE(rowsOf(dba, u"SELECT ACCOUNT_STATUS FROM DBA_USERS WHERE USERNAME = 'ACCT'"_qs),
             QStringList{u"OPEN"_qs});
    QCOMPARE(logonCode(main.get(), FrmuserAlias, u"acct"_qs, u"again"_qs), 0);
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    dba->ExecSQL(u"DROP USER acct"_qs);
}

void TestFrmUser::openShowsTheDictionary()
{
    Exec(sim, FrmuserAlias, "SYS", "CREATE USER shown IDENTIFIED GLOBALLY AS 'CN=shown'");
    Exec(sim, FrmuserAlias, "SYS", "GRANT UNLIMITED TABLESPACE, SYSDBA TO shown");
    Exec(sim, FrmuserAlias, "SYS", "GRANT SELECT ON SCOTT.EMP TO shown WITH GRANT OPTION");
    TfrmUser *e = open(dba, u"SHOWN"_qs);
    QVERIFY(e);
    QVERIFY(e->rdoGlobally->isChecked());
    QVERIFY(e->txtExternalName->isVisibleTo(e));
    QVERIFY(!e->txtPassword1->isVisibleTo(e));
    QCOMPARE(e->txtExternalName->text(), u"CN=shown"_qs);
    QVERIFY(boxChecked(e->fraGrants->chkSys, u"SYSDBA"_qs, 0));
    QVERIFY(boxChecked(e->fraGrants->chkSys, u"SYSDBA"_qs, 1));
    // UNLIMITED TABLESPACE: every quota reads UNLIMITED and the script has none.
    QVERIFY(!e->QuotaEditable);
    for (int r = 1; r < e->grdTBS->RowCount(); ++r)
        QCOMPARE(e->grdTBS->Cells(1, r), u"UNLIMITED"_qs);
    QCOMPARE(e->fraGrants->lstObj->count(), 1);
    QCOMPARE(e->fraGrants->lstObj->item(0)->text(), u"SELECT     ON SCOTT.EMP"_qs);
    QCOMPARE(e->fraGrants->lstObj->item(0)->foreground().color(), QColor(Qt::red));
    // Revoking it with the popup.
    actiontest::Answers answers;
    e->fraGrants->lstObj->item(0)->setSelected(true);
    e->fraGrants->popRevoke->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクト権限を取り消しますか？"_qs, u"権限を取り消しました。"_qs}));
    QCOMPARE(e->fraGrants->lstObj->count(), 0);
    QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_TAB_PRIVS WHERE GRANTEE = 'SHOWN'"_qs).isEmpty());
    // The source page's script.
    e->pagObject->setCurrentWidget(e->tabSource);
    const QString source = e->txtSource->text();
    QVERIFY2(source.startsWith(u"CREATE USER SHOWN\nIDENTIFIED GLOBALLY AS 'CN=shown'\n"_qs), qPrintable(source));
    QVERIFY2(!source.contains(u"QUOTA"_qs), qPrintable(source));
    QVERIFY2(source.contains(u"GRANT SYSDBA TO SHOWN WITH ADMIN OPTION"_qs), qPrintable(source));
    Exec(sim, FrmuserAlias, "SYS", "DROP USER shown");
}

void TestFrmUser::typedValuesAreChecked_data()
{
    QTest::addColumn<QString>("password1");
    QTest::addColumn<QString>("password2");
    QTest::addColumn<QString>("quota");
    QTest::addColumn<QString>("message");
    QTest::newRow("no password") << QString() << QString() << QString() << u"パスワードを入力して下さい。"_qs;
    QTest::newRow("no confirmation") << u"a"_qs << QString() << QString() << u"パスワードを入力して下さい。"_qs;
    QTest::newRow("different") << u"a"_qs << u"b"_qs << QString() << u"パスワードが一致しません。"_qs;
    QTest::newRow("double quote") << u"a\"b"_qs << u"a\"b"_qs << QString()
                                  << u"パスワードに二重引用符（\"）は使用できません。"_qs;
    QTest::newRow("quota text") << u"a"_qs << u"a"_qs << u"1M"_qs
                                << u"割当て制限には数値（KB）または UNLIMITED を入力して下さい。"_qs;
}

void TestFrmUser::typedValuesAreChecked()
{
    QFETCH(QString, password1);
    QFETCH(QString, password2);
    QFETCH(QString, quota);
    QFETCH(QString, message);
    actiontest::Answers answers;
    TfrmUser *e = open(dba, QString());
    typeInto(e->txtPassword1, password1);
    typeInto(e->txtPassword2, password2);
    if (!quota.isEmpty())
        e->grdTBS->SetEditText(1, quotaRow(e, u"USERS"_qs), quota);
    e->chkLock->click();
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList{u"名前を入力して下さい。"_qs});
    answers.shown.clear();
    typeInto(e->txtName, u"CHECKED"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmuserAlias);
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList{message});
    QVERIFY(e->IsNew());
    QVERIFY(ddlOf(Statements(sim, FrmuserAlias), u"CHECKED"_qs).isEmpty());
}

void TestFrmUser::scriptHasNoPasswordAndDropAsksCascade()
{
    dba->ExecSQL(u"CREATE USER owner1 IDENTIFIED BY secret QUOTA 128K ON USERS"_qs);
    dba->ExecSQL(u"GRANT CREATE SESSION, CREATE TABLE TO owner1"_qs);
    TfrmObject *owner = TfrmObject::Create(main.get(), 0, u"secret"_qs, u"owner1"_qs, QString::fromLatin1(FrmuserAlias));
    owner->ExecSQL(u"CREATE TABLE OWNED (ID NUMBER)"_qs);
    delete owner->parentWidget();
    const TvnWindowClass *cls = TvnWindowFactories::Find(u"TfrmUser"_qs);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TvnWindowArgs args;
    args.Name = u"OWNER1"_qs;
    cls->WriteScript(dba, args, out);
    const QString script = QString::fromUtf8(out.data());
    QCOMPARE(script.section(u"\r\n"_qs, 0, 1), u"CREATE USER OWNER1\r\nIDENTIFIED BY           "_qs);
    QVERIFY2(script.contains(u"\r\nQUOTA 128K ON USERS\r\n/\r\n"_qs), qPrintable(script));
    QVERIFY2(script.contains(u"GRANT CREATE TABLE TO OWNER1\r\n/"_qs), qPrintable(script));
    // Without CASCADE the server refuses (the user owns a table) and the
    // window stays; with it the user goes.
    TfrmUser *e = open(dba, u"OWNER1"_qs);
    QPointer<TfrmUser> alive(e);
    {
        actiontest::Answers answers;
        e->actDelete->trigger();
        QCOMPARE(answers.shown.value(0).checkCaptions, QStringList{u"CASCADE オプション"_qs});
        QVERIFY2(answers.texts().join(u'|').contains(u"ORA-01922"_qs), qPrintable(answers.texts().join(u'|')));
        QVERIFY(alive);
    }
    actiontest::Answers answers;
    answers.checks[u"CASCADE オプション"_qs] = true;
    e->actDelete->trigger();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_USERS WHERE USERNAME = 'OWNER1'"_qs).isEmpty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

void TestFrmUser::plainUserIsRefused()
{
    // SCOTT cannot read DBA_USERS: the editor does not open, and the
    // server's message is what the user sees.
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmuserAlias));
    actiontest::Answers answers;
    TvnWindowArgs args;
    args.Name = u"HR"_qs;
    QVERIFY(!scott->OpenEditor(2, QString(), u"HR"_qs, 0, false, 0));
    try {
        main->OpenWindow(u"TfrmUser"_qs, scott, args);
        QFAIL("the editor opened");
    } catch (const std::exception &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"ORA-00942"_qs), e.what());
    }
    QVERIFY_THROWS_EXCEPTION(std::exception, scott->ExecSQL(u"CREATE USER nobody IDENTIFIED BY x"_qs));
    try {
        scott->ExecSQL(u"ALTER USER hr ACCOUNT LOCK"_qs);
        QFAIL("the lock was accepted");
    } catch (const std::exception &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"ORA-01031"_qs), e.what());
    }
}

void TestFrmUser::passwordNeverInTheLog()
{
    dba->ExecSQL(u"CREATE USER taken IDENTIFIED BY t"_qs);
    actiontest::Answers answers;
    actiontest::InputAnswers runs;
    TfrmUser *e = open(dba, QString());
    typeInto(e->txtName, u"TAKEN"_qs);
    typeInto(e->txtPassword1, u"topsecret"_qs);
    typeInto(e->txtPassword2, u"topsecret"_qs);
    e->actCompile->trigger();
    // The server refused the name; the log the user reads shows the
    // statement without the password.
    QTRY_COMPARE(runs.failedRuns.size(), 1);
    const QString log = runs.failedRuns.first();
    QVERIFY2(log.contains(u"ORA-01920"_qs), qPrintable(log));
    QVERIFY2(log.contains(u"IDENTIFIED BY ********"_qs), qPrintable(log));
    QVERIFY2(!log.contains(u"TOPSECRET"_qs), qPrintable(log));
    dba->ExecSQL(u"DROP USER taken"_qs);
}

QTEST_MAIN(TestFrmUser)
#include "tst_frmuser.moc"
