// The profile editor against the simulator: a profile made in the window
// governs the accounts given it (failed logons lock them), the limits shown
// as the dictionary keeps them, only the changed limit written, nothing
// changed said so without a reload, typed values checked, and the drop with
// CASCADE.
#include "adminfixture.h"

#include "admin/fprofile.h"
#include "controls/vnstdctl.h"
#include "sqltext/vnmemo.h"

#include <QGroupBox>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// The simulator alias for every session and journal query in this file.
const char *const FrmprofileAlias = "P10204";

} // namespace

class TestFrmProfile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createdProfileLocksAfterFailedLogons();
    void openShowsLimitsAndAltersTheChangedOne();
    void typedLimitsAreChecked();
    void fractionalLimitLoadsAndCompilesAgain();
    void dropAsksCascade();

private:
    // An empty name opens the editor for a new profile.
    TfrmProfile *open(TfrmObject *w, const QString &name)
    {
        return OpenAdmin<TfrmProfile>(main.get(), u"TfrmProfile"_qs, w, name);
    }
    // Looks the limit combo up by object name; returns null if the name matches none.
    TvnComboBox *box(TfrmProfile *e, const char *name)
    {
        return e->findChild<TvnComboBox *>(QString::fromLatin1(name));
    }
    // Types into the combo's line edit through typeInto, as a user would, rather than setting the
    // text.
    void setText(TvnComboBox *b, const QString &text)
    {
        typeInto(b->lineEdit(), text);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmProfile::initTestCase()
{
    main = StartAdminTest(sim, FrmprofileAlias);
}

void TestFrmProfile::init()
{
    dba = LogonDba(main.get(), FrmprofileAlias);
}

void TestFrmProfile::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmProfile::createdProfileLocksAfterFailedLogons()
{
    actiontest::Answers answers;
    TfrmProfile *e = open(dba, QString());
    QVERIFY(e);
    // Sixteen limits. The CREATE statement below has 17 lines: the header and one line per limit.
    QCOMPARE(e->Limits.size(), 16);
    QVERIFY(e->grpPassword->isVisibleTo(e));
    typeInto(e->txtName, u"strict"_qs);
    setText(box(e, "cmbFailedLoginAttempts"), u"2"_qs);
    setText(box(e, "cmbPrivateSGA"), u"10"_qs);
    // Clearing the journal leaves only the statements sent by this compile.
    Control(sim, std::string("journal.clear alias=") + FrmprofileAlias);
    e->actCompile->trigger();
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    const QStringList ddl = ddlOf(Statements(sim, FrmprofileAlias), u"STRICT"_qs);
    QCOMPARE(ddl.size(), 1);
    const QStringList lines = ddl[0].split(u'\n');
    QCOMPARE(lines.size(), 17);
    // PRIVATE_SGA is typed in K. So 10 becomes "10K" in the DDL and 10 × 1024 = 10240 in the
    // dictionary. Untouched limits are written as DEFAULT.
    QCOMPARE(lines[6], u"PRIVATE_SGA 10K"_qs);
    QCOMPARE(lines[10], u"FAILED_LOGIN_ATTEMPTS 2"_qs);
    QCOMPARE(lines[11], u"PASSWORD_LOCK_TIME DEFAULT"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT RESOURCE_NAME, LIMIT FROM DBA_PROFILES WHERE PROFILE = 'STRICT' AND "
                         "RESOURCE_NAME IN ('PRIVATE_SGA', 'FAILED_LOGIN_ATTEMPTS', 'IDLE_TIME') ORDER BY 1"_qs),
             (QStringList{u"FAILED_LOGIN_ATTEMPTS|2"_qs, u"IDLE_TIME|DEFAULT"_qs, u"PRIVATE_SGA|10240"_qs}));
    // The accounts given the profile follow it.
    dba->ExecSQL(u"CREATE USER guarded IDENTIFIED BY right PROFILE strict"_qs);
    dba->ExecSQL(u"GRANT CREATE SESSION TO guarded"_qs);
    // The first two wrong passwords give 1017. After FAILED_LOGIN_ATTEMPTS 2, even the right
    // password gives 28000, and the account is timed-locked.
    QCOMPARE(logonCode(main.get(), FrmprofileAlias, u"guarded"_qs, u"wrong"_qs), 1017);
    QCOMPARE(logonCode(main.get(), FrmprofileAlias, u"guarded"_qs, u"wrong"_qs), 1017);
    QCOMPARE(logonCode(main.get(), FrmprofileAlias, u"guarded"_qs, u"right"_qs), 28000);
    QCOMPARE(rowsOf(dba, u"SELECT ACCOUNT_STATUS FROM DBA_USERS WHERE USERNAME = 'GUARDED'"_qs),
             QStringList{u"LOCKED(TIMED)"_qs});
    // The user is dropped first because the profile is still assigned to it.
    dba->ExecSQL(u"DROP USER guarded"_qs);
    dba->ExecSQL(u"DROP PROFILE strict"_qs);
}

void TestFrmProfile::openShowsLimitsAndAltersTheChangedOne()
{
    // The quoted lower-case name with a hyphen is kept as written. The 10000 bytes are shown in K
    // as 10000 / 1024 = 9.765625.
    dba->ExecSQL(u"CREATE PROFILE \"shown-1\" LIMIT PRIVATE_SGA 10000 IDLE_TIME 5"_qs);
    actiontest::Answers answers;
    TfrmProfile *e = open(dba, u"shown-1"_qs);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"PROFILE - shown-1 @ "_qs + QLatin1String(FrmprofileAlias));
    QCOMPARE(box(e, "cmbPrivateSGA")->currentText(), u"9.765625"_qs);
    QCOMPARE(box(e, "cmbIdleTime")->currentText(), u"5"_qs);
    QCOMPARE(box(e, "cmbPasswordVerifyFunction")->currentText(), u"DEFAULT"_qs);
    // Typed again as it was: nothing changed, said so, and what stands stays.
    setText(box(e, "cmbIdleTime"), u"5"_qs);
    // Retyping the same value marks the editor changed. Compile finds no difference and reports
    // it, and Changed stays true because nothing was reloaded.
    QVERIFY(e->Changed());
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList{u"変更箇所が見つかりませんでした。"_qs});
    QVERIFY(e->Changed());
    answers.shown.clear();
    setText(box(e, "cmbIdleTime"), u"30"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmprofileAlias);
    e->actCompile->trigger();
    // Only IDLE_TIME is altered. PRIVATE_SGA stays 10000 in the dictionary, although the editor
    // shows it as 9.765625.
    QCOMPARE(ddlOf(Statements(sim, FrmprofileAlias), u"shown-1"_qs),
             QStringList{u"ALTER PROFILE \"shown-1\" LIMIT\nIDLE_TIME 30"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT LIMIT FROM DBA_PROFILES WHERE PROFILE = 'shown-1' AND RESOURCE_NAME = "
                         "'PRIVATE_SGA'"_qs),
             QStringList{u"10000"_qs});
    // The script gives the same bytes back.
    e->pagObject->setCurrentWidget(e->tabSource);
    QVERIFY2(e->txtSource->text().contains(u"\nPRIVATE_SGA 10000\n"_qs), qPrintable(e->txtSource->text()));
    QVERIFY2(e->txtSource->text().contains(u"\nIDLE_TIME 30\n"_qs), qPrintable(e->txtSource->text()));
    dba->ExecSQL(u"DROP PROFILE \"shown-1\""_qs);
}

void TestFrmProfile::fractionalLimitLoadsAndCompilesAgain()
{
    // 1/24 is stored as a fraction with no leading zero. The check below depends on that.
    dba->ExecSQL(u"CREATE PROFILE frac_prof LIMIT PASSWORD_LOCK_TIME 1/24"_qs);
    const QString stored = rowsOf(dba, u"SELECT LIMIT FROM DBA_PROFILES WHERE PROFILE = 'FRAC_PROF' AND "
                                       "RESOURCE_NAME = 'PASSWORD_LOCK_TIME'"_qs)
                               .value(0);
    QVERIFY2(stored.startsWith(u"."_qs), qPrintable(stored));
    actiontest::Answers answers;
    TfrmProfile *e = open(dba, u"FRAC_PROF"_qs);
    QVERIFY(e);
    QCOMPARE(box(e, "cmbPasswordLockTime")->currentText(), stored);
    setText(box(e, "cmbIdleTime"), u"45"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmprofileAlias);
    e->actCompile->trigger();
    // Loaded verbatim, the fractional lock time counts as unchanged: no message is shown, and only
    // IDLE_TIME is altered.
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(ddlOf(Statements(sim, FrmprofileAlias), u"FRAC_PROF"_qs),
             QStringList{u"ALTER PROFILE FRAC_PROF LIMIT\nIDLE_TIME 45"_qs});
    // Typed as the dictionary shows it, it is taken too.
    setText(box(e, "cmbPasswordGraceTime"), u".5"_qs);
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(rowsOf(dba, u"SELECT LIMIT FROM DBA_PROFILES WHERE PROFILE = 'FRAC_PROF' AND RESOURCE_NAME IN "
                         "('IDLE_TIME', 'PASSWORD_LOCK_TIME') ORDER BY RESOURCE_NAME"_qs),
             (QStringList{u"45"_qs, stored}));
    dba->ExecSQL(u"DROP PROFILE frac_prof"_qs);
}

void TestFrmProfile::typedLimitsAreChecked()
{
    actiontest::Answers answers;
    TfrmProfile *e = open(dba, QString());
    typeInto(e->txtName, u"BAD"_qs);
    // A value followed by more words is refused with the message. No DDL reaches the journal, and
    // the editor stays new.
    setText(box(e, "cmbIdleTime"), u"5 CONNECT_TIME 1"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmprofileAlias);
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList{u"制限値には数値、UNLIMITED または DEFAULT を入力して下さい。"_qs});
    QVERIFY(ddlOf(Statements(sim, FrmprofileAlias), u"BAD"_qs).isEmpty());
    QVERIFY(e->IsNew());
}

void TestFrmProfile::dropAsksCascade()
{
    dba->ExecSQL(u"CREATE PROFILE used LIMIT IDLE_TIME 9"_qs);
    dba->ExecSQL(u"CREATE USER user_of IDENTIFIED BY u PROFILE used"_qs);
    // USED is assigned to a user, so dropping it without CASCADE fails with ORA-02382. QPointer
    // shows that the window stays open after the failure.
    TfrmProfile *e = open(dba, u"USED"_qs);
    QPointer<TfrmProfile> alive(e);
    {
        actiontest::Answers answers;
        e->actDelete->trigger();
        QCOMPARE(answers.shown.value(0).checkCaptions, QStringList{u"CASCADE オプション"_qs});
        QVERIFY2(answers.texts().join(u'|').contains(u"ORA-02382"_qs), qPrintable(answers.texts().join(u'|')));
    }
    QVERIFY(alive);
    actiontest::Answers answers;
    // With CASCADE checked, the user falls back to the DEFAULT profile and the profile is gone.
    answers.checks[u"CASCADE オプション"_qs] = true;
    e->actDelete->trigger();
    QCOMPARE(rowsOf(dba, u"SELECT PROFILE FROM DBA_USERS WHERE USERNAME = 'USER_OF'"_qs),
             QStringList{u"DEFAULT"_qs});
    QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_PROFILES WHERE PROFILE = 'USED'"_qs).isEmpty());
    dba->ExecSQL(u"DROP USER user_of"_qs);
}

QTEST_MAIN(TestFrmProfile)
#include "tst_frmprofile.moc"
