// The synonym, database link, library, directory and Java editors against
// the simulator, reached as the object list reaches them: each creates,
// replaces or re-creates, drops and scripts its object, checked through a
// second session; the synonym follows its target, the link is tested and
// keeps its password out of scripts; pictures of each window.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "editorshots.h"

#include "controls/vnstdctl.h"
#include "editors/objects/fdblink.h"
#include "editors/objects/fdir.h"
#include "editors/objects/fjavac.h"
#include "editors/objects/fjavar.h"
#include "editors/objects/flibrary.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsynonym.h"
#include "editors/tables/rgrant.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const FrmsmallAlias = "T10205";

// The window w writes the script of the object named by kind, owner and name into an in-memory
// QBuffer, and the bytes are read back as UTF-8, so a case can compare the whole script, CRLF line
// ends and the closing "/" included, without touching a file.
QString scriptOf(TfrmObject *w, int kind, const QString &owner, const QString &name)
{
    // The buffer has to be open for writing before WriteObjectScript gets it, since a QIODevice
    // that is not open takes no bytes.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    w->WriteObjectScript(kind, owner, name, out);
    return QString::fromUtf8(out.data());
}

template <class T>
QList<T *> openWindows(TfrmMain *main)
{
    QList<T *> out;
    for (QWidget *form : main->ChildForms())
        if (auto *t = qobject_cast<T *>(form))
            out << t;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared: initTestCase once, then init and cleanup
// around each case. A data-driven case runs once per row of its _data slot.
class TestFrmSmall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void synonymFromTheCommandIsCreatedAndReplaced();
    void synonymFollowsItsTarget();
    void publicSynonymDropsAsPublic();
    void synonymScript();
    void linkCreatedTestedAndDropped();
    void unreadableParametersWithoutADomainCloseNothing();
    void loadedLinkAsksForItsPassword();
    void otherUsersLinkIsRefused();
    void libraryCreatedAndReplacedKeepsGrants();
    void libraryStartPages_data();
    void libraryStartPages();
    void directoryGrantsUnderSys();
    void javaClassAndResourceFromFiles();
    void checksBeforeCompile_data();
    void checksBeforeCompile();
    void openFromTheObjectList_data();
    void openFromTheObjectList();
    void screenshots();

private:
    // SCOTT's session on the simulator alias, from which most objects are edited.
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                  QString::fromLatin1(FrmsmallAlias));
    }
    // SYSTEMX's session. init keeps one as dba, the second session through which the catalog views
    // are read to see what an editor really did.
    TfrmObject *logonDba()
    {
        return TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                  QString::fromLatin1(FrmsmallAlias));
    }
    // Runs a statement as the given user straight on the simulator, outside any window, for setup
    // and for cleanup between cases.
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmsmallAlias, user, text); }
    void quietly(const std::string &user, const std::string &text) { ExecQuietly(sim, FrmsmallAlias, user, text); }
    // Simulator handle from LoadSimulator; every statement of Exec and ExecQuietly goes through
    // it.
    ControlFn sim = nullptr;
    // Owns the main window; editors and session windows are its child forms, which cases search by
    // class name and title.
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    // Folder that holds the Java files behind the JAVA_FILES directory; QTemporaryDir deletes it
    // when the test object is destroyed.
    QTemporaryDir files;
};

// Setup runs in dependency order: the simulator first, then the instance and schema on the alias,
// then the grants the cases rely on, then the files and the directory that points at them, and
// last the editors and the main window.
void TestFrmSmall::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmsmallAlias, "10.2.0.4");
    CreateSchema(sim, FrmsmallAlias);
    // CREATE LIBRARY lets SCOTT compile libraries, and SELECT_CATALOG_ROLE gives him catalog
    // reads. HR gets CREATE DATABASE LINK for the case where he may make links but cannot read the
    // parameters.
    sql("SYS", "GRANT CREATE LIBRARY, SELECT_CATALOG_ROLE TO scott");
    sql("SYS", "GRANT CREATE DATABASE LINK TO hr");
    // Checked before the copies, so a folder that could not be made stops the run here and not in
    // the Java case.
    QVERIFY(files.isValid());
    const QString data = QString::fromUtf8(TEST_DATA_DIR) + u"/java/"_qs;
    for (const char *f : {"Hello.class", "messages.properties"})
        QVERIFY(QFile::copy(data + QLatin1String(f), files.filePath(QLatin1String(f))));
    // The directory points at the temporary folder, so the server-side loads of Hello.class and
    // messages.properties read the copies made just above.
    sql("SYS", "CREATE DIRECTORY JAVA_FILES AS '" + files.path().toStdString() + "'");
    // READ for SCOTT lets his Java class and resource be loaded from this directory.
    sql("SYS", "GRANT READ ON DIRECTORY JAVA_FILES TO scott");
    // Done before any case opens an editor by kind or by class name.
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

// Options are reset so that a flag one case sets, such as CloseDDL or UserLowerName, cannot change
// the next. A new DBA session is opened because cleanup closes the previous one.
void TestFrmSmall::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = logonDba();
}

// Windows a case leaves open would stay among main's child forms, which later cases count and
// search.
void TestFrmSmall::cleanup()
{
    closeAllWindows(main.get());
}

// Kind 60 is the synonym editor. The arguments carry a target as the synonym command on a view
// does, so the editor opens new, named after the target and filled with it.
void TestFrmSmall::synonymFromTheCommandIsCreatedAndReplaced()
{
    // Removes any HR_V left behind by an earlier run, so the editor starts out new.
    quietly("SCOTT", "DROP SYNONYM HR_V");
    TfrmObject *w = logon();
    // The synonym command on HR's view, used by SCOTT.
    TvnWindowArgs a;
    a.Owner = u"SCOTT"_qs;
    a.Kind = 60;
    a.New = true;
    a.TargetOwner = u"HR"_qs;
    a.TargetName = u"HR_V"_qs;
    a.TargetType = u"VIEW"_qs;
    auto *e = qobject_cast<TfrmSynonym *>(main->OpenWindow(u"TfrmSynonym"_qs, w, a));
    QVERIFY(e);
    QCOMPARE(e->ObjectName(), u"HR_V"_qs);
    QCOMPARE(e->cmbTableOwner->currentText(), u"HR"_qs);
    QCOMPARE(e->cmbType->currentText(), u"VIEW"_qs);
    QVERIFY(e->actCompile->isEnabled());
    QVERIFY(!e->chkPublic->isChecked() && e->chkPublic->isEnabled());
    // Captures the message boxes raised while it lives; an empty join of the texts means the
    // compile showed no message at all.
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    // After a good compile the editor holds an existing object, and the title gains owner.name @
    // alias.
    QVERIFY(!e->IsNew());
    QCOMPARE(e->windowTitle(), u"SYNONYM - SCOTT.HR_V @ T10205"_qs);
    // Once the synonym exists, public or private can no longer be switched.
    QVERIFY(!e->chkPublic->isEnabled());
    // NVL turns a null DB_LINK into "-", so a local synonym reads "HR|HR_V|-" and no field is
    // empty.
    QCOMPARE(rowsOf(dba, u"SELECT TABLE_OWNER, TABLE_NAME, NVL(DB_LINK, '-') FROM DBA_SYNONYMS "
                         "WHERE OWNER = 'SCOTT' AND SYNONYM_NAME = 'HR_V'"_qs),
             QStringList{u"HR|HR_V|-"_qs});
    // Pointed elsewhere, it is replaced where it stands (same object id).
    const QStringList id = rowsOf(dba, u"SELECT OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' "
                                       "AND OBJECT_NAME = 'HR_V' AND OBJECT_TYPE = 'SYNONYM'"_qs);
    e->cmbTableOwner->setEditText(u"SCOTT"_qs);
    e->cmbTableName->setEditText(u"EMP"_qs);
    e->cmbType->setEditText(u"TABLE"_qs);
    // Editing all three combos marks the editor changed, which the second compile needs in order
    // to apply anything.
    QVERIFY(e->Changed());
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QCOMPARE(rowsOf(dba, u"SELECT TABLE_OWNER, TABLE_NAME FROM DBA_SYNONYMS WHERE OWNER = "
                         "'SCOTT' AND SYNONYM_NAME = 'HR_V'"_qs),
             QStringList{u"SCOTT|EMP"_qs});
    // SCOTT's session reads through the synonym, which now resolves to SCOTT.EMP and counts 0
    // rows.
    QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM HR_V"_qs), QStringList{u"0"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND "
                         "OBJECT_NAME = 'HR_V' AND OBJECT_TYPE = 'SYNONYM'"_qs),
             id);
    // The editor is closed before the drop, so no open window still shows the dropped synonym.
    e->actExit->trigger();
    w->ExecSQL(u"DROP SYNONYM HR_V"_qs);
}

// S1 is SCOTT's synonym for his table EMP, as the combos loaded from it show. actOpen must open
// the table editor for SCOTT.EMP, and metaObject names the class with its namespace,
// "vn::TfrmTable".
void TestFrmSmall::synonymFollowsItsTarget()
{
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TfrmSynonym>(w, 60, u"SCOTT"_qs, u"S1"_qs);
    QVERIFY(e);
    QCOMPARE(e->cmbTableOwner->currentText(), u"SCOTT"_qs);
    QCOMPARE(e->cmbTableName->currentText(), u"EMP"_qs);
    QCOMPARE(e->cmbType->currentText(), u"TABLE"_qs);
    QVERIFY(e->actOpen->isEnabled());
    e->actOpen->trigger();
    const QList<QWidget *> forms = main->ChildForms();
    QVERIFY(std::any_of(forms.begin(), forms.end(), [](QWidget *f) {
        return QByteArray(f->metaObject()->className()) == "vn::TfrmTable" &&
               f->windowTitle().contains(u"SCOTT.EMP"_qs);
    }));
    // Over a link the target is not opened.
    w->ExecSQL(u"CREATE SYNONYM REMOTE_EMP FOR HR.HR_EMP@L1"_qs);
    auto *r = OpenEditorAs<TfrmSynonym>(w, 60, u"SCOTT"_qs, u"REMOTE_EMP"_qs);
    QVERIFY(r);
    QCOMPARE(r->cmbDBLink->currentText(), u"L1"_qs);
    // The count is taken before the trigger, so an unchanged count afterwards proves that no
    // window opened.
    const qsizetype count = main->ChildForms().size();
    RecordedMessages messages;
    r->actOpen->trigger();
    QCOMPARE(messages.texts, QStringList{u"データベースリンクを使用したシノニムについては、\r\n"
                                         "参照オブジェクトを開くことは出来ません。"_qs});
    QCOMPARE(main->ChildForms().size(), count);
    r->actExit->trigger();
    w->ExecSQL(u"DROP SYNONYM REMOTE_EMP"_qs);
}

// PS1 is a public synonym for SCOTT.EMP. With the owner PUBLIC the public box is ticked and the
// schema combo cannot be used.
void TestFrmSmall::publicSynonymDropsAsPublic()
{
    TfrmObject *w = logonDba();
    auto *e = OpenEditorAs<TfrmSynonym>(w, 60, u"PUBLIC"_qs, u"PS1"_qs);
    QVERIFY(e);
    QVERIFY(e->chkPublic->isChecked());
    QVERIFY(!e->cmbSchema->isEnabled());
    QCOMPARE(e->cmbTableName->currentText(), u"EMP"_qs);
    RecordedMessages messages;
    // The answer given to the delete confirmation. Two messages follow: the question, then the
    // notice that the object was dropped.
    messages.button = IDYES;
    e->actDelete->trigger();
    QCOMPARE(messages.texts, (QStringList{u"オブジェクトを削除しますか？"_qs,
                                          u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_SYNONYMS WHERE OWNER = 'PUBLIC' AND "
                         "SYNONYM_NAME = 'PS1'"_qs),
             QStringList{u"0"_qs});
    // PS1 is created again, because synonymScript, which runs after this case, scripts it.
    sql("SYSTEMX", "CREATE PUBLIC SYNONYM PS1 FOR SCOTT.EMP");
}

// Three shapes of script from SCOTT's session. A quoted lower-case name keeps its quotes, a link
// stays after the target as @L1, and the PUBLIC owner gives CREATE PUBLIC SYNONYM with no owner
// before the name. Each script ends in CRLF and a "/" line.
void TestFrmSmall::synonymScript()
{
    TfrmObject *w = logon();
    w->ExecSQL(u"CREATE SYNONYM \"low syn\" FOR HR.HR_V"_qs);
    w->ExecSQL(u"CREATE SYNONYM REMOTE_V FOR HR.HR_V@L1"_qs);
    // The default script option names an owner only where it differs.
    QCOMPARE(scriptOf(w, 60, u"SCOTT"_qs, u"low syn"_qs),
             u"CREATE SYNONYM \"low syn\" FOR HR.HR_V\r\n/\r\n"_qs);
    QCOMPARE(scriptOf(w, 60, u"SCOTT"_qs, u"REMOTE_V"_qs),
             u"CREATE SYNONYM REMOTE_V FOR HR.HR_V@L1\r\n/\r\n"_qs);
    QCOMPARE(scriptOf(w, 60, u"PUBLIC"_qs, u"PS1"_qs),
             u"CREATE PUBLIC SYNONYM PS1 FOR SCOTT.EMP\r\n/\r\n"_qs);
    w->ExecSQL(u"DROP SYNONYM \"low syn\""_qs);
    w->ExecSQL(u"DROP SYNONYM REMOTE_V"_qs);
}

// Kind 64 is the link editor. LOOP connects as SCOTT to the same simulator alias, so its
// connection test can succeed.
void TestFrmSmall::linkCreatedTestedAndDropped()
{
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, QString());
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"DATABASE LINK - 新規"_qs);
    e->txtName->setText(u"LOOP"_qs);
    e->cmbUser->setEditText(u"SCOTT"_qs);
    e->txtPassword->setText(u"Tiger x"_qs); // case and blank kept
    // The run's window stays when it ends, to be read and closed here.
    Settings().Option.CloseDDL = false;
    QString log;
    QTimer reader;
    // Polls every 10 ms while the compile is running. Each finished, visible run window has its
    // log copied and is then closed, so the log can be checked once trigger returns.
    connect(&reader, &QTimer::timeout, [&] {
        for (TfrmDDLExec *x : TfrmDDLExec::Windows())
            if (x->Finished && x->isVisible()) {
                log = x->LogLines().join(u'\n');
                x->close();
            }
    });
    reader.start(10);
    e->txtUsing->setText(QString::fromLatin1(FrmsmallAlias));
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    // Stopped before the checks, so later run windows are left alone.
    reader.stop();
    // The run's log shows the statement without the password.
    QVERIFY2(log.contains(u"IDENTIFIED BY ********"_qs) && !log.contains(u"Tiger"_qs),
             qPrintable(log));
    QVERIFY(!e->IsNew());
    QCOMPARE(rowsOf(dba, u"SELECT USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SCOTT' AND "
                         "DB_LINK = 'LOOP'"_qs),
             QStringList{u"SCOTT|T10205"_qs});
    // Loaded again, the password is ten blanks; scripts never carry one.
    QCOMPARE(e->txtPassword->text(), QString(10, u' '));
    // A worked case: the script reads "CREATE DATABASE LINK LOOP", "CONNECT TO SCOTT", "IDENTIFIED
    // BY" followed by the ten blanks, "USING 'T10205'" and "/", each line ending in CRLF.
    const QString script = scriptOf(w, 64, u"SCOTT"_qs, u"LOOP"_qs);
    QVERIFY2(!script.contains(u"Tiger"_qs), qPrintable(script));
    QCOMPARE(script, u"CREATE DATABASE LINK LOOP\r\nCONNECT TO SCOTT\r\nIDENTIFIED BY "_qs +
                         QString(10, u' ') + u"\r\nUSING 'T10205'\r\n/\r\n"_qs);
    // For a link, actOpen tests the connection, and one message reports the result.
    QVERIFY(e->actOpen->isEnabled());
    e->actOpen->trigger();
    QCOMPARE(messages.texts, QStringList{u"接続可能です。"_qs});
    messages.texts.clear();
    // Accepts the delete confirmation, so the link is dropped and the catalog count below falls to
    // 0.
    messages.button = IDYES;
    e->actDelete->trigger();
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_DB_LINKS WHERE DB_LINK = 'LOOP'"_qs),
             QStringList{u"0"_qs});
    // A link to a service nobody answers fails its test with the error.
    auto *l1 = OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, u"L1"_qs);
    QVERIFY(l1);
    messages.texts.clear();
    l1->actOpen->trigger();
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"下記エラーにより接続できません。\r\n\r\nORA-12154"_qs),
             qPrintable(messages.texts[0]));
}

void TestFrmSmall::unreadableParametersWithoutADomainCloseNothing()
{
    // HR may make links but not read the parameters: the name the server
    // stored is the one typed, so no domain was added and the window shows
    // the link it made, as after any compile.
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"hr"_qs, u"hr"_qs, QString::fromLatin1(FrmsmallAlias));
    // A QPointer becomes null if the window is deleted after the compile, so the visibility check
    // fails cleanly and never touches a deleted widget.
    QPointer<TfrmDBLink> e = OpenEditorAs<TfrmDBLink>(w, 64, u"HR"_qs, QString());
    QVERIFY(e);
    e->txtName->setText(u"BACK"_qs);
    e->cmbUser->setEditText(u"CURRENT_USER"_qs);
    e->txtUsing->setText(QString::fromLatin1(FrmsmallAlias));
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList());
    // Lets any deferred close or delete happen before the window is checked.
    QCoreApplication::processEvents();
    QVERIFY(e && e->isVisible());
    QVERIFY(!e->IsNew());
    QVERIFY(!e->Changed());
    QCOMPARE(e->ObjectName(), u"BACK"_qs);
    // CURRENT_USER stores no user name, so the row reads "HR||T10205": owner, an empty USERNAME,
    // host.
    QCOMPARE(rowsOf(dba, u"SELECT OWNER, USERNAME, HOST FROM DBA_DB_LINKS WHERE DB_LINK = 'BACK'"_qs),
             QStringList{u"HR||"_qs + QLatin1String(FrmsmallAlias)});
    // The link is dropped as HR, since only the owner can drop it.
    sql("HR", "DROP DATABASE LINK BACK");
}

void TestFrmSmall::loadedLinkAsksForItsPassword()
{
    // L1 is SCOTT's link to HR. The password field is loaded with blanks, so a compile from the
    // definition page stops at the password prompt and leaves the editor changed.
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, u"L1"_qs);
    QVERIFY(e);
    QCOMPARE(e->cmbUser->currentText(), u"HR"_qs);
    e->txtUsing->setText(QString::fromLatin1(FrmsmallAlias));
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"パスワードを入力して下さい。"_qs});
    QVERIFY(e->Changed());
    // The source page's bare IDENTIFIED BY is refused and rebuilt.
    messages.button = IDNO;
    e->SetChanged(false);
    e->pagObject->setCurrentWidget(e->tabSource);
    QVERIFY(e->txtSource->text().contains(u"IDENTIFIED BY          "_qs));
    messages.texts.clear();
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"パスワード（IDENTIFIED BY句）を入力してください。"_qs});
    // HOST is still x, which shows that the refused compile ran nothing against the server.
    QCOMPARE(rowsOf(dba, u"SELECT HOST FROM DBA_DB_LINKS WHERE DB_LINK = 'L1'"_qs),
             QStringList{u"x"_qs});
    // With a password typed after the keyword it runs: DROP, then CREATE.
    QString text = e->txtSource->text();
    // A quoted password takes the place of the blanks, and the host becomes the live alias, so the
    // DROP and CREATE that the compile runs succeed and HOST reads T10205.
    text.replace(u"IDENTIFIED BY          "_qs, u"IDENTIFIED BY \"hr\""_qs);
    text.replace(u"'x'"_qs, u"'"_qs + QString::fromLatin1(FrmsmallAlias) + u"'"_qs);
    e->txtSource->setText(text);
    messages.texts.clear();
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QCOMPARE(rowsOf(dba, u"SELECT HOST FROM DBA_DB_LINKS WHERE DB_LINK = 'L1'"_qs),
             QStringList{QString::fromLatin1(FrmsmallAlias)});
    // L1 is put back as the schema had it, host x, for the cases that follow: the other-user case
    // expects "SCOTT|x", and the object list and screenshots open it.
    sql("SCOTT", "DROP DATABASE LINK L1");
    sql("SCOTT", "CREATE DATABASE LINK L1 CONNECT TO hr IDENTIFIED BY hr USING 'x'");
}

// SYSTEMX owns an L1 of his own with host y, so a drop or create aimed at the wrong owner would
// change his link and show up in the final rows. IDYES accepts any confirmation, so only the
// refusal can keep SCOTT's link: both compile and delete give the same refusal.
void TestFrmSmall::otherUsersLinkIsRefused()
{
    sql("SYSTEMX", "CREATE DATABASE LINK L1 CONNECT TO hr IDENTIFIED BY hr USING 'y'");
    TfrmObject *w = logonDba();
    auto *e = OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, u"L1"_qs);
    QVERIFY(e);
    e->txtPassword->setText(u"hr"_qs);
    RecordedMessages messages;
    messages.button = IDYES;
    e->actCompile->trigger();
    e->actDelete->trigger();
    QCOMPARE(messages.texts,
             (QStringList{u"他ユーザー所有のデータベースリンクは変更できません。"_qs,
                          u"他ユーザー所有のデータベースリンクは変更できません。"_qs}));
    // Neither SCOTT's link nor the DBA's own of that name went.
    QCOMPARE(rowsOf(dba, u"SELECT OWNER, HOST FROM DBA_DB_LINKS WHERE DB_LINK = 'L1' ORDER BY "
                         "OWNER"_qs),
             (QStringList{u"SCOTT|x"_qs, u"SYSTEMX|y"_qs}));
    sql("SYSTEMX", "DROP DATABASE LINK L1");
}

// Kind 65 is the library editor. The grant is made between the two compiles, so the second
// compile, a CREATE OR REPLACE as the script shows, must leave HR's EXECUTE in place.
void TestFrmSmall::libraryCreatedAndReplacedKeepsGrants()
{
    TfrmObject *w = logon();
    auto *e = OpenEditorAs<TfrmLibrary>(w, 65, u"SCOTT"_qs, QString());
    QVERIFY(e);
    e->txtName->setText(u"MATHLIB"_qs);
    e->txtFileName->setText(u"/usr/lib/libMath.so"_qs);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QCOMPARE(rowsOf(dba, u"SELECT FILE_SPEC FROM DBA_LIBRARIES WHERE OWNER = 'SCOTT' AND "
                         "LIBRARY_NAME = 'MATHLIB'"_qs),
             QStringList{u"/usr/lib/libMath.so"_qs});
    w->ExecSQL(u"GRANT EXECUTE ON MATHLIB TO hr"_qs);
    e->txtFileName->setText(u"/opt/lib/libMath2.so"_qs);
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QCOMPARE(rowsOf(dba, u"SELECT FILE_SPEC FROM DBA_LIBRARIES WHERE LIBRARY_NAME = 'MATHLIB'"_qs),
             QStringList{u"/opt/lib/libMath2.so"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT GRANTEE, PRIVILEGE FROM DBA_TAB_PRIVS WHERE TABLE_NAME = "
                         "'MATHLIB'"_qs),
             QStringList{u"HR|EXECUTE"_qs});
    QCOMPARE(scriptOf(w, 65, u"SCOTT"_qs, u"MATHLIB"_qs),
             u"CREATE OR REPLACE LIBRARY MATHLIB\r\nAS '/opt/lib/libMath2.so'\r\n/\r\n"_qs);
    messages.button = IDYES;
    e->actDelete->trigger();
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_LIBRARIES WHERE LIBRARY_NAME = 'MATHLIB'"_qs),
             QStringList{u"0"_qs});
}

// Maps the page index asked for at open to the tab the library editor shows. It has only
// definition and source tabs, so 0 and 2 land on tabDefine, and 1, 3 and 4 land on tabSource.
void TestFrmSmall::libraryStartPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("shown");
    QTest::newRow("definition") << 0 << u"tabDefine"_qs;
    QTest::newRow("source") << 1 << u"tabSource"_qs;
    QTest::newRow("data") << 2 << u"tabDefine"_qs;
    QTest::newRow("dependencies") << 3 << u"tabSource"_qs;
    QTest::newRow("privileges") << 4 << u"tabSource"_qs;
}

void TestFrmSmall::libraryStartPages()
{
    QFETCH(int, page);
    QFETCH(QString, shown);
    // Runs for each of the five rows, and PAGELIB is never dropped, so from the second row on the
    // create finds the library already there.
    quietly("SCOTT", "CREATE LIBRARY PAGELIB AS '/lib/p.so'");
    TfrmObject *w = logon();
    // The last argument is the start page from the row, for example 3, which is expected to show
    // tabSource.
    auto *e = OpenEditorAs<TfrmLibrary>(w, 65, u"SCOTT"_qs, u"PAGELIB"_qs, page);
    QVERIFY(e);
    QCOMPARE(e->pagObject->currentWidget()->objectName(), shown);
    // A directory always opens on its definition.
    auto *d = OpenEditorAs<TfrmDir>(w, 72, QString(), u"JAVA_FILES"_qs, page);
    QVERIFY(d);
    QCOMPARE(d->pagObject->currentWidget()->objectName(), u"tabDefine"_qs);
}

// Kind 72 is the directory editor, opened new with no owner. The schema combo is hidden, and the
// catalog records SYS as owner whichever user compiled it.
void TestFrmSmall::directoryGrantsUnderSys()
{
    TfrmObject *w = logonDba();
    auto *e = OpenEditorAs<TfrmDir>(w, 72, QString(), QString());
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"DIRECTORY - 新規"_qs);
    QVERIFY(!e->cmbSchema->isVisible());
    e->txtName->setText(u"IN_DIR"_qs);
    e->txtDir->setText(u"/data/In"_qs);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QCOMPARE(e->windowTitle(), u"DIRECTORY - IN_DIR @ T10205"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT OWNER, DIRECTORY_PATH FROM DBA_DIRECTORIES WHERE "
                         "DIRECTORY_NAME = 'IN_DIR'"_qs),
             QStringList{u"SYS|/data/In"_qs});
    // The grant comes before the path change, so the replace must keep SCOTT's READ, which the
    // check on DBA_TAB_PRIVS confirms.
    w->ExecSQL(u"GRANT READ ON DIRECTORY IN_DIR TO scott"_qs);
    e->txtDir->setText(u"/data/Moved"_qs);
    e->actCompile->trigger();
    QCOMPARE(rowsOf(dba, u"SELECT DIRECTORY_PATH FROM DBA_DIRECTORIES WHERE DIRECTORY_NAME = "
                         "'IN_DIR'"_qs),
             QStringList{u"/data/Moved"_qs});
    QVERIFY(rowsOf(dba, u"SELECT GRANTEE FROM DBA_TAB_PRIVS WHERE OWNER = 'SYS' AND TABLE_NAME = "
                        "'IN_DIR' AND PRIVILEGE = 'READ'"_qs)
                .contains(u"SCOTT"_qs));
    // The privilege page lists the grants recorded for SYS.
    e->pagObject->setCurrentWidget(e->tabGrant);
    // Once its page is shown, the grant frame holds its widgets.
    QVERIFY(e->fraGrant->findChildren<QWidget *>().size() > 0);
    QStringList lines;
    e->fraGrant->GetGrantDDL(lines);
    QCOMPARE(lines, QStringList{}); // loaded, nothing changed
    // Directories are scripted with CREATE OR REPLACE and no owner prefix, even though the owner
    // passed is SYS.
    QCOMPARE(scriptOf(w, 72, u"SYS"_qs, u"IN_DIR"_qs),
             u"CREATE OR REPLACE DIRECTORY IN_DIR\r\nAS '/data/Moved'\r\n/\r\n"_qs);
    messages.button = IDYES;
    e->actDelete->trigger();
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_DIRECTORIES WHERE DIRECTORY_NAME = "
                         "'IN_DIR'"_qs),
             QStringList{u"0"_qs});
}

// Kinds 49 and 50 are the Java class and Java resource editors. Both load their content from a
// file in JAVA_FILES.
void TestFrmSmall::javaClassAndResourceFromFiles()
{
    TfrmObject *w = logon();
    auto *c = OpenEditorAs<TfrmJavaC>(w, 49, u"SCOTT"_qs, QString());
    QVERIFY(c);
    QCOMPARE(c->windowTitle(), u"JAVA CLASS - 新規"_qs);
    // With this option on, the mixed-case name com/acme/Hello is stored as typed, as the
    // OBJECT_NAME check below shows.
    Settings().Option.UserLowerName = true;
    c->txtName->setText(u"com/acme/Hello"_qs);
    c->cmbDirectory->setEditText(u"JAVA_FILES"_qs);
    c->txtFileName->setText(u"Hello.class"_qs);
    // Ticking compile makes the loaded class resolve, so its STATUS reads VALID.
    c->chkCompile->click();
    RecordedMessages messages;
    c->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QVERIFY(!c->IsNew());
    QCOMPARE(rowsOf(dba, u"SELECT OBJECT_NAME, STATUS FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND "
                         "OBJECT_TYPE = 'JAVA CLASS'"_qs),
             QStringList{u"com/acme/Hello|VALID"_qs});
    QCOMPARE(c->windowTitle(), u"JAVA CLASS - SCOTT.com/acme/Hello @ T10205"_qs);

    auto *r = OpenEditorAs<TfrmJavaR>(w, 50, u"SCOTT"_qs, QString());
    QVERIFY(r);
    r->txtName->setText(u"app/messages.properties"_qs);
    r->cmbDirectory->setEditText(u"JAVA_FILES"_qs);
    r->txtFileName->setText(u"messages.properties"_qs);
    r->actCompile->trigger();
    QCOMPARE(messages.texts.join(u'|'), QString());
    QCOMPARE(rowsOf(dba, u"SELECT OBJECT_NAME FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND "
                         "OBJECT_TYPE = 'JAVA RESOURCE'"_qs),
             QStringList{u"app/messages.properties"_qs});
    // A missing file fails with the server's error and keeps the edits.
    r->txtFileName->setText(u"nothing.properties"_qs);
    QStringList log;
    // The hook reads the stopped run's log, then marks the window finished and closes it.
    WhenExecWindowStopped([&](TfrmDDLExec *x) {
        log = x->LogLines();
        x->Finished = true;
        x->close();
    });
    r->actCompile->trigger();
    QVERIFY2(log.join(u'\n').contains(u"ORA-22288"_qs), qPrintable(log.join(u'\n')));
    QVERIFY(r->Changed());
    // Closing every window also closes the sessions, so a new SCOTT session takes over w, and a
    // new dba follows for the checks.
    closeAllWindows(main.get());
    QCOMPARE(scriptOf(w = logon(), 49, u"SCOTT"_qs, u"com/acme/Hello"_qs), QString());
    // Opened from the list, they load and drop.
    dba = logonDba();
    // Each object is opened by kind, owner and name, as the object list opens it. It loads as
    // existing, and IDYES confirms each drop, so no JAVA% object remains.
    for (int kind : {49, 50}) {
        const QString name = kind == 49 ? u"com/acme/Hello"_qs : u"app/messages.properties"_qs;
        auto *e = qobject_cast<TvnObjectEditor *>(w->OpenEditor(kind, u"SCOTT"_qs, name, 0, false, 0));
        QVERIFY(e);
        QVERIFY(!e->IsNew());
        messages.button = IDYES;
        e->actDelete->trigger();
    }
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_TYPE "
                         "LIKE 'JAVA%'"_qs),
             QStringList{u"0"_qs});
}

// Each row opens a new editor of one kind with only a name filled in, and gives the message that
// names the first required field left empty.
void TestFrmSmall::checksBeforeCompile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("synonym without target") << 60 << u"オブジェクト名を入力して下さい。"_qs;
    QTest::newRow("library without file") << 65 << u"外部ファイル名を入力して下さい。"_qs;
    QTest::newRow("directory without path") << 72 << u"外部ディレクトリ名を入力して下さい。"_qs;
    QTest::newRow("Java class without directory") << 49 << u"ディレクトリ名を入力して下さい。"_qs;
    QTest::newRow("Java resource without directory") << 50 << u"ディレクトリ名を入力して下さい。"_qs;
}

// The compile must stop at that message. The editor stays new and the catalog holds nothing called
// CHECKED.
void TestFrmSmall::checksBeforeCompile()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    TfrmObject *w = logonDba();
    auto *e = qobject_cast<TvnObjectEditor *>(w->OpenEditor(kind, u"SYSTEMX"_qs, QString(), 0, false, 0));
    QVERIFY(e);
    e->txtName->setText(u"CHECKED"_qs);
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{message});
    QVERIFY(e->IsNew());
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_OBJECTS WHERE OBJECT_NAME = 'CHECKED'"_qs),
             QStringList{u"0"_qs});
}

// setup is empty where the schema already has the object (S1, L1). node is the tree path to the
// object type. editor is the class name with its namespace, as metaObject gives it.
void TestFrmSmall::openFromTheObjectList_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("node");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("editor");
    QTest::newRow("synonym") << QString() << QStringList{"SCOTT", "SYNONYM"} << u"S1"_qs
                             << u"vn::TfrmSynonym"_qs;
    QTest::newRow("database link") << QString() << QStringList{"SCOTT", "DATABASE LINK"}
                                   << u"L1"_qs << u"vn::TfrmDBLink"_qs;
    QTest::newRow("library") << u"CREATE LIBRARY LIST_LIB AS '/lib/l.so'"_qs
                             << QStringList{"SCOTT", "LIBRARY"} << u"LIST_LIB"_qs
                             << u"vn::TfrmLibrary"_qs;
    QTest::newRow("Java resource")
        << u"CREATE JAVA RESOURCE NAMED LIST_RES USING BFILE (JAVA_FILES, 'messages.properties')"_qs
        << QStringList{"SCOTT", "JAVA RESOURCE"} << u"LIST_RES"_qs << u"vn::TfrmJavaR"_qs;
}

// Reproduces the object list: choose the tree node, refresh the list so it shows that node's
// objects, including one setup has just created, select a single item and fire the session
// window's open action.
void TestFrmSmall::openFromTheObjectList()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, node);
    QFETCH(QString, item);
    QFETCH(QString, editor);
    TfrmObject *w = logon();
    if (!setup.isEmpty())
        w->ExecSQL(setup);
    QTreeWidgetItem *n = Node(w->lstTree, node);
    QVERIFY2(n, qPrintable(node.join(u'/')));
    w->lstTree->setCurrentItem(n);
    w->RefreshList(false);
    QTreeWidgetItem *i = Item(w->lstObject, item);
    QVERIFY(i);
    // The selection is cleared first, so the open action sees only this item.
    w->lstObject->clearSelection();
    w->lstObject->setCurrentItem(i);
    i->setSelected(true);
    w->findChild<QAction *>(u"actOpen"_qs)->trigger();
    const QList<QWidget *> forms = main->ChildForms();
    QVERIFY(std::any_of(forms.begin(), forms.end(), [&](QWidget *f) {
        return QString::fromLatin1(f->metaObject()->className()) == editor &&
               f->windowTitle().contains(u"SCOTT."_qs + item);
    }));
    // Objects that setup made are dropped by type and name, for example "DROP LIBRARY LIST_LIB" or
    // "DROP JAVA RESOURCE LIST_RES".
    if (!setup.isEmpty())
        w->ExecSQL(u"DROP "_qs + node.last() + u" "_qs + item);
}

// Each editor is shot at 620 by 360 inside the enlarged main window. The library shows a path with
// non-ASCII folder names, and the Java class shows its directory and file filled in.
void TestFrmSmall::screenshots()
{
    TfrmObject *w = logon();
    auto shoot = [&](QWidget *form, const char *file) {
        QVERIFY(editortest::ShootEditor(main.get(), form, QSize(620, 360), file));
    };
    main->resize(1000, 700);
    auto *s = OpenEditorAs<TfrmSynonym>(w, 60, u"SCOTT"_qs, u"S1"_qs);
    QVERIFY(s);
    shoot(s, "tst_frmsmall_synonym.png");
    auto *l = OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, u"L1"_qs);
    QVERIFY(l);
    shoot(l, "tst_frmsmall_dblink.png");
    auto *lib = OpenEditorAs<TfrmLibrary>(w, 65, u"SCOTT"_qs, QString());
    lib->txtFileName->setText(u"/usr/lib/日本語/libMath.so"_qs);
    shoot(lib, "tst_frmsmall_library.png");
    auto *d = OpenEditorAs<TfrmDir>(w, 72, QString(), u"JAVA_FILES"_qs);
    QVERIFY(d);
    shoot(d, "tst_frmsmall_directory.png");
    auto *c = OpenEditorAs<TfrmJavaC>(w, 49, u"SCOTT"_qs, QString());
    c->cmbDirectory->setEditText(u"JAVA_FILES"_qs);
    c->txtFileName->setText(u"Hello.class"_qs);
    shoot(c, "tst_frmsmall_javaclass.png");
    auto *r = OpenEditorAs<TfrmJavaR>(w, 50, u"SCOTT"_qs, QString());
    shoot(r, "tst_frmsmall_javaresource.png");
}

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFrmSmall)
#include "tst_frmsmall.moc"
