// Another session changes a tablespace or a user between the editor's load
// and its compile: the home's sqlplus, in a process of its own over the same
// database file. A re-creation is never made from the files loaded: the
// editor says what changed and shows the server's state, and the question
// that follows names every file it makes again; an ALTER of what the other
// session left alone goes through. A user's change, which is undone from
// what was loaded when it is cut short, is stopped alike. A third session
// reads what the server holds.
#include "../../editors/othersession.h"
#include "adminfixture.h"

#include "admin/ftbs.h"
#include "admin/frole.h"
#include "admin/fuser.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// A database in a file, which the other process opens too.
const char *const AdminMeanwhileAlias = "ADMEANWHILE";

const QString stoppedMeanwhile = u"この画面に読み込んだ後でサーバー上で変更されました"_qs;

} // namespace

class TestAdminMeanwhile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aFileAddedMeanwhileIsNotLostToARecreation();
    void anAlterOfWhatTheOtherLeftAloneGoesThrough();
    void aUsersRoleGrantedMeanwhileStopsTheChange();
    void aSourcePageChangedMeanwhileIsNotCompiled_data();
    void aSourcePageChangedMeanwhileIsNotCompiled();
    void theStateIsReadOnEveryRelease_data();
    void theStateIsReadOnEveryRelease();

private:
    void otherSession(const QString &statements)
    {
        const QString out =
            othersession::RunSqlPlus(u"systemx/manager@"_qs + QLatin1String(AdminMeanwhileAlias), statements);
        QVERIFY2(othersession::RanCleanly(out), qPrintable(out));
    }
    QStringList third(const QString &query) { return rowsOf(reader, query); }
    void makeUniform(TfrmTBS *e)
    {
        typeInto(e->txtLocalSize, u"1"_qs);
        e->cmbLocalSize->setCurrentIndex(e->cmbLocalSize->findText(u"MB"_qs));
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    TfrmObject *reader = nullptr;
};

void TestAdminMeanwhile::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    Control(sim, std::string("instance.create alias=") + AdminMeanwhileAlias + " profile=10.2.0.4");
    for (const char *s : {"CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE ROLE KR1", "CREATE ROLE KR2"})
        Exec(sim, AdminMeanwhileAlias, "SYS", s);
    RegisterAdminWindows();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
}

void TestAdminMeanwhile::init()
{
    dba = LogonDba(main.get(), AdminMeanwhileAlias);
    reader = LogonDba(main.get(), AdminMeanwhileAlias);
    dba->ExecSQL(u"CREATE TABLESPACE \"Kts 名\" DATAFILE 'kts01.dbf' SIZE 10M EXTENT MANAGEMENT LOCAL AUTOALLOCATE"_qs);
    dba->ExecSQL(u"CREATE USER \"Usr 名\" IDENTIFIED BY pw DEFAULT TABLESPACE USERS"_qs);
    dba->ExecSQL(u"GRANT CONNECT, KR1 TO \"Usr 名\""_qs);
}

void TestAdminMeanwhile::cleanup()
{
    closeAllWindows(main.get());
    TfrmObject *w = LogonDba(main.get(), AdminMeanwhileAlias);
    for (const char *s : {"DROP TABLESPACE \"Kts 名\"", "DROP USER \"Usr 名\" CASCADE"})
        try {
            w->ExecSQL(QString::fromUtf8(s));
        } catch (const std::exception &) {
        }
    closeAllWindows(main.get());
}

void TestAdminMeanwhile::aFileAddedMeanwhileIsNotLostToARecreation()
{
    auto *e = OpenAdmin<TfrmTBS>(main.get(), u"TfrmTBS"_qs, dba, u"Kts 名"_qs);
    QVERIFY(e);
    otherSession(u"ALTER TABLESPACE \"Kts 名\" ADD DATAFILE 'kts02.dbf' SIZE 5M;"_qs);
    makeUniform(e);
    actiontest::Answers answers;
    e->actCompile->trigger();
    // No question yet: the re-creation would have been made from one file.
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts()[0].contains(stoppedMeanwhile) &&
                 answers.texts()[0].contains(u"変わったもの: データファイル"_qs) &&
                 answers.texts()[0].contains(u"\"Kts 名\""_qs),
             qPrintable(answers.texts()[0]));
    const QString files = u"SELECT FILE_NAME, BYTES FROM DBA_DATA_FILES WHERE TABLESPACE_NAME = 'Kts 名' ORDER BY 1"_qs;
    QCOMPARE(third(files), (QStringList{u"kts01.dbf|10485760"_qs, u"kts02.dbf|5242880"_qs}));
    QCOMPARE(third(u"SELECT ALLOCATION_TYPE FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'Kts 名'"_qs),
             QStringList{u"SYSTEM"_qs});
    // The window shows both files; made uniform again, the question names
    // both and both are made again.
    QCOMPARE(e->grdFile->Cells(0, 2), u"kts02.dbf"_qs);
    makeUniform(e);
    answers.shown.clear();
    e->actCompile->trigger();
    QVERIFY2(!answers.texts().isEmpty() &&
                 answers.texts()[0] == u"表領域を削除して作り直します。データファイルは次の通り作り直します。\r\n"
                                       "  kts01.dbf (SIZE 10M)\r\n  kts02.dbf (SIZE 5M)\r\nよろしいですか？"_qs,
             qPrintable(answers.texts().join(u'\n')));
    QCOMPARE(third(files), (QStringList{u"kts01.dbf|10485760"_qs, u"kts02.dbf|5242880"_qs}));
    QCOMPARE(third(u"SELECT ALLOCATION_TYPE || ' ' || TO_CHAR(NEXT_EXTENT) FROM DBA_TABLESPACES WHERE "
                   "TABLESPACE_NAME = 'Kts 名'"_qs),
             QStringList{u"UNIFORM 1048576"_qs});
}

void TestAdminMeanwhile::anAlterOfWhatTheOtherLeftAloneGoesThrough()
{
    auto *e = OpenAdmin<TfrmTBS>(main.get(), u"TfrmTBS"_qs, dba, u"Kts 名"_qs);
    QVERIFY(e);
    otherSession(u"ALTER TABLESPACE \"Kts 名\" ADD DATAFILE 'kts02.dbf' SIZE 5M;"_qs);
    e->chkLogging->click();
    actiontest::Answers answers;
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(third(u"SELECT LOGGING FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'Kts 名'"_qs),
             QStringList{u"NOLOGGING"_qs});
    QCOMPARE(third(u"SELECT COUNT(*) FROM DBA_DATA_FILES WHERE TABLESPACE_NAME = 'Kts 名'"_qs), QStringList{u"2"_qs});
}

void TestAdminMeanwhile::aUsersRoleGrantedMeanwhileStopsTheChange()
{
    auto *e = OpenAdmin<TfrmUser>(main.get(), u"TfrmUser"_qs, dba, u"Usr 名"_qs);
    QVERIFY(e);
    otherSession(u"GRANT KR2 TO \"Usr 名\";"_qs);
    const QString roles = u"SELECT GRANTED_ROLE FROM DBA_ROLE_PRIVS WHERE GRANTEE = 'Usr 名' ORDER BY 1"_qs;
    clickBox(e->fraGrants->chkRole, u"KR1"_qs, 0);
    e->cmbDefault->setEditText(u"TOOLS"_qs);
    actiontest::Answers answers;
    e->actCompile->trigger();
    QVERIFY2(answers.texts().size() == 1 && answers.texts()[0].contains(u"変わったもの: ロール"_qs),
             qPrintable(answers.texts().join(u'\n')));
    QCOMPARE(third(roles), (QStringList{u"CONNECT"_qs, u"KR1"_qs, u"KR2"_qs}));
    QVERIFY(boxChecked(e->fraGrants->chkRole, u"KR2"_qs, 0));
    // Made again on what the server holds.
    clickBox(e->fraGrants->chkRole, u"KR1"_qs, 0);
    e->cmbDefault->setEditText(u"TOOLS"_qs);
    answers.shown.clear();
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(third(roles), (QStringList{u"CONNECT"_qs, u"KR2"_qs}));
    QCOMPARE(third(u"SELECT DEFAULT_TABLESPACE FROM DBA_USERS WHERE USERNAME = 'Usr 名'"_qs),
             QStringList{u"TOOLS"_qs});
}

void TestAdminMeanwhile::aSourcePageChangedMeanwhileIsNotCompiled_data()
{
    QTest::addColumn<QString>("editor");
    // The other session's change, what the source compiled whole would
    // have put back, and the part the message names.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("otherMade");
    QTest::addColumn<QString>("part");
    QTest::newRow("user's tablespace") << u"TfrmUser"_qs << u"ALTER USER \"Usr 名\" DEFAULT TABLESPACE TOOLS;"_qs
                                       << u"SELECT DEFAULT_TABLESPACE FROM DBA_USERS WHERE USERNAME = 'Usr 名'"_qs
                                       << u"TOOLS"_qs << u"アカウント"_qs;
    QTest::newRow("user's quota") << u"TfrmUser"_qs << u"ALTER USER \"Usr 名\" QUOTA 1M ON USERS;"_qs
                                  << u"SELECT TO_CHAR(MAX_BYTES) FROM DBA_TS_QUOTAS WHERE USERNAME = 'Usr 名'"_qs
                                  << u"1048576"_qs << u"割当て制限"_qs;
    QTest::newRow("role's way in") << u"TfrmRole"_qs << u"ALTER ROLE \"Rol 名\" IDENTIFIED EXTERNALLY;"_qs
                                   << u"SELECT PASSWORD_REQUIRED FROM DBA_ROLES WHERE ROLE = 'Rol 名'"_qs
                                   << u"EXTERNAL"_qs << u"認証"_qs;
}

// The source page was loaded as the server held it; compiled whole after
// another session's change, it would put back what the other changed: the
// editor says what changed and shows the server's text instead.
void TestAdminMeanwhile::aSourcePageChangedMeanwhileIsNotCompiled()
{
    QFETCH(QString, editor);
    QFETCH(QString, meanwhile);
    QFETCH(QString, query);
    QFETCH(QString, otherMade);
    QFETCH(QString, part);
    const bool user = editor == u"TfrmUser"_qs;
    const QString name = user ? u"Usr 名"_qs : u"Rol 名"_qs;
    if (!user)
        dba->ExecSQL(u"CREATE ROLE \"Rol 名\""_qs);
    struct DropRole
    {
        TfrmObject *w;
        bool made;
        ~DropRole()
        {
            if (made)
                w->ExecSQL(u"DROP ROLE \"Rol 名\""_qs);
        }
    } dropRole{reader, !user};
    TvnWindowArgs args;
    args.Name = name;
    args.Page = TvnObjectEditor::pageSource;
    auto *e = qobject_cast<TvnObjectEditor *>(main->OpenWindow(editor, dba, args));
    QVERIFY(e);
    const QString loaded = e->txtSource->text();
    otherSession(meanwhile);
    // A privilege added at the end of the text as loaded.
    const QString typed = loaded.trimmed() + u"\nGRANT CREATE VIEW TO \""_qs + name + u"\"\n/\n"_qs;
    e->txtSource->setText(typed);
    e->SetChanged(true);
    actiontest::Answers answers;
    e->actCompile->trigger();
    QVERIFY2(answers.texts().size() == 1 && answers.texts()[0].contains(stoppedMeanwhile) &&
                 answers.texts()[0].contains(u"変わったもの: "_qs + part),
             qPrintable(answers.texts().join(u'\n')));
    QCOMPARE(third(query), QStringList{otherMade});
    QCOMPARE(third(u"SELECT COUNT(*) FROM DBA_SYS_PRIVS WHERE GRANTEE = '"_qs + name + u"' AND PRIVILEGE = 'CREATE VIEW'"_qs),
             QStringList{u"0"_qs});
    // The typed text is kept for the user; the page shows the server's.
    QCOMPARE(QGuiApplication::clipboard()->text(), typed);
    QVERIFY2(e->txtSource->text() != loaded, qPrintable(e->txtSource->text()));
    // Compiled again on what the server holds, it goes through.
    e->txtSource->setText(e->txtSource->text().trimmed() + u"\nGRANT CREATE VIEW TO \""_qs + name + u"\"\n/\n"_qs);
    e->SetChanged(true);
    answers.shown.clear();
    e->actCompile->trigger();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(third(query), QStringList{otherMade});
    QCOMPARE(third(u"SELECT COUNT(*) FROM DBA_SYS_PRIVS WHERE GRANTEE = '"_qs + name + u"' AND PRIVILEGE = 'CREATE VIEW'"_qs),
             QStringList{u"1"_qs});
}

void TestAdminMeanwhile::theStateIsReadOnEveryRelease_data()
{
    QTest::addColumn<QString>("profile");
    for (const char *p : {"7.1.6", "7.3.4", "8.0.6", "8.1.7", "9.2.0.4", "11.1.0.7"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestAdminMeanwhile::theStateIsReadOnEveryRelease()
{
    // What the user and tablespace editors read of the state is there on
    // the release: they open and compile as before.
    QFETCH(QString, profile);
    const std::string alias = "AMW" + profile.toStdString();
    CreateInstance(sim, alias, profile.toStdString());
    Exec(sim, alias, "SYS", "CREATE TABLESPACE KTS DATAFILE 'kts.dbf' SIZE 2M");
    Exec(sim, alias, "SYS", "CREATE USER \\\"Usr 名\\\" IDENTIFIED BY pw");
    TfrmObject *w = LogonDba(main.get(), alias.c_str());
    for (const auto &[cls, name] : {std::pair{u"TfrmUser"_qs, u"Usr 名"_qs}, std::pair{u"TfrmTBS"_qs, u"KTS"_qs}}) {
        actiontest::Answers told;
        TvnWindowArgs args;
        args.Name = name;
        TvnObjectEditor *e = nullptr;
        try {
            e = qobject_cast<TvnObjectEditor *>(main->OpenWindow(cls, w, args));
        } catch (const std::exception &x) {
            QFAIL(qPrintable(cls + u": "_qs + QString::fromUtf8(x.what())));
        }
        QVERIFY2(e, qPrintable(name));
        e->SetChanged(true);
        e->UpdateActions();
        e->actCompile->trigger();
        QCOMPARE(told.texts(), QStringList{u"変更箇所が見つかりませんでした。"_qs});
    }
}

QTEST_MAIN(TestAdminMeanwhile)
#include "tst_adminmeanwhile.moc"
