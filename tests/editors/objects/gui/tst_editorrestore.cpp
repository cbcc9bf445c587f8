// A compile the server refuses loses nothing: for every kind the editors
// drop and create again, a failed CREATE makes the object again as it was
// (rows, grants, what it records), what can be checked is checked before
// the drop, another schema's object is compiled as its owner resolves
// names, and the DDL preview shows no password. Each case runs through the
// real editor against the simulator and reads the server back through a
// second session.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "common/vnpassword.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fdblink.h"
#include "editors/objects/fseq.h"
#include "editors/objects/frefresh.h"
#include "editors/objects/fsynonym.h"
#include "editors/tables/fcluster.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmview.h"
#include "editors/tables/fmviewlog.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/vnrecovery.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const EditorrestoreAlias = "RESTORE10";
// A release that drops a synonym before creating it again.
const char *const Alias8 = "RESTORE8";
// restored: the message each failure case looks for among the lines CompileEditor returns, once
// the object has been made again from its old definition. Cases that must drop nothing check that
// it is absent, or expect a different single message.
const QString restored = u"オブジェクトを作成できなかったため、変更前の定義で作成し直しました。"_qs;

} // namespace

// Each slot builds its objects through dba or straight on the simulator, then drives one editor
// and compiles it. It then checks three things: the lines returned, the statements the simulator
// recorded, and the dictionary as read through second().
class TestEditorRestore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void indexFailedUniqueComesBack();
    void checkFailedComesBack();
    void logWithoutKeyIsRefusedBeforeTheDrop();
    void logFailedFromItsSourceComesBack();
    void linkFailedFromItsSourceComesBack();
    void linkWithoutPasswordIsNotDropped();
    void linkWhosePasswordNoStoreKeepsIsAskedFirst_data();
    void linkWhosePasswordNoStoreKeepsIsAskedFirst();
    void linkPasswordRefusedAtRecoverySendsNothing_data();
    void linkPasswordRefusedAtRecoverySendsNothing();
    void previewHidesThePassword();
    void refreshGroupFailedFromItsSourceComesBack();
    void synonymFailedFromItsSourceStays();
    void mviewOfAnotherSchemaResolvesAsItsOwner();
    void mviewOfAnotherSchemaFailedComesBack();
    void clusterTablesOfItsOwner();
    void clusterTableOfATwoColumnKeyListedOnce();
    void hashClusterSizeIsRecreated();
    void clusterHoldingTablesIsNotRecreated();
    void clusterFailedFromItsSourceComesBack();
    void synonymBeforeNineFailedComesBack();

private:
    // Makes a new object window logged on as SCOTT to the main alias on each call. Every such
    // window is closed by closeAllWindows in cleanup.
    TfrmObject *scott()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(EditorrestoreAlias));
    }
    // sql is for setup that is expected to succeed. quietly is for cleanup drops whose object may
    // not exist in the case just run.
    void sql(const std::string &user, const std::string &text) { Exec(sim, EditorrestoreAlias, user, text); }
    void quietly(const std::string &user, const std::string &text)
    {
        ExecQuietly(sim, EditorrestoreAlias, user, text);
    }
    // HR's materialized view of its own table, granted to SCOTT, open on its
    // source page in the DBA's window.
    TfrmMView *openHrMview();
    // Reads through `other`, a window the editors never drive, so a schema switch an editor makes
    // in dba or its own session cannot change what is read. binds fill named placeholders such as
    // :T in the order given.
    QStringList second(const QString &text, const QStringList &binds = {}) { return rowsOf(other, text, binds); }
    // Simulator control handle, loaded once in initTestCase and passed to every Exec, Control and
    // Statements call.
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // Both made fresh in init as SYSTEMX and closed by cleanup. dba builds objects and opens some
    // editors; other only reads back.
    TfrmObject *dba = nullptr;
    TfrmObject *other = nullptr;
};

// The simulator is loaded first because every instance, schema and grant call goes through sim.
// Both instances and their schemas exist before the grants to scott and hr are sent.
void TestEditorRestore::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, EditorrestoreAlias, "10.2.0.4");
    CreateSchema(sim, EditorrestoreAlias);
    CreateInstance(sim, Alias8, "8.1.7.4");
    CreateSchema(sim, Alias8);
    // SCOTT compiles materialized views and clusters through its own window; HR makes the
    // materialized view that openHrMview edits.
    sql("SYS", "GRANT CREATE MATERIALIZED VIEW, CREATE CLUSTER TO scott");
    sql("SYS", "GRANT CREATE MATERIALIZED VIEW TO hr");
    RegisterObjectEditors();
    // One main window serves the whole run. Every object window is created under it, and
    // closeAllWindows(main) empties it between cases.
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

// Options are reset before each case, so ShowDDL, which previewHidesThePassword turns on, never
// reaches a later case.
void TestEditorRestore::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    // Two separate windows as SYSTEMX: one acts, the other only reads, so a read never shares a
    // session with the actions it checks.
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(EditorrestoreAlias));
    other = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(EditorrestoreAlias));
}

// Drops every object any case may leave, each in its own try, so one that was never made does not
// stop the rest. The refresh group goes before its materialized view, the view before its base
// table, and clusters go with their tables.
void TestEditorRestore::cleanup()
{
    closeAllWindows(main.get());
    // A fresh SYSTEMX window, since the first closeAllWindows has already closed dba and other.
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(EditorrestoreAlias));
    for (const char *s :
         {"BEGIN DBMS_REFRESH.DESTROY('SCOTT.RG'); END;", "DROP MATERIALIZED VIEW SCOTT.\"Rg_Mv\"",
          "DROP SYNONYM SCOTT.RS", "DROP TABLE SCOTT.\"Dup_T\" PURGE", "DROP TABLE SCOTT.\"Log_T\" PURGE",
          "DROP CLUSTER SCOTT.RC_HASH", "DROP CLUSTER SCOTT.RC_KEEP INCLUDING TABLES", "DROP TABLE SCOTT.RG_BASE PURGE",
          "DROP MATERIALIZED VIEW HR.\"Hr_Mv\"", "DROP TABLE HR.HR_BASE PURGE", "DROP TABLE SYSTEMX.HR_BASE PURGE",
          "DROP CLUSTER HR.RC_SAME INCLUDING TABLES", "DROP CLUSTER HR.RC_TWO INCLUDING TABLES", "DROP CLUSTER SYSTEMX.RC_SAME INCLUDING TABLES"})
        try {
            // Errors are ignored: most of these objects exist only after the one case that makes
            // them.
            w->ExecSQL(QString::fromUtf8(s));
        } catch (const std::exception &) {
        }
    // A link is dropped by its owner only.
    quietly("SCOTT", "DROP DATABASE LINK RL");
    // previewHidesThePassword makes RL in SYSTEMX, the other link cases in SCOTT, so both owners
    // drop it.
    quietly("SYSTEMX", "DROP DATABASE LINK RL");
    // Closes w and anything the drops left open, so the next init starts from the main window
    // alone.
    closeAllWindows(main.get());
}

// Two rows share V = 'same', so a unique index on V cannot be built. The editor drops the
// nonunique index, its CREATE UNIQUE fails, and the old index must reappear nonunique on the same
// table.
void TestEditorRestore::indexFailedUniqueComesBack()
{
    dba->ExecSQL(u"CREATE TABLE SCOTT.\"Dup_T\" (ID NUMBER, V VARCHAR2(10))"_qs);
    dba->ExecSQL(u"INSERT INTO SCOTT.\"Dup_T\" VALUES (1, 'same')"_qs);
    dba->ExecSQL(u"INSERT INTO SCOTT.\"Dup_T\" VALUES (2, 'same')"_qs);
    dba->ExecSQL(u"COMMIT"_qs);
    dba->ExecSQL(u"CREATE INDEX SCOTT.\"Dup_Ix\" ON SCOTT.\"Dup_T\" (V)"_qs);
    auto *e = OpenEditorAs<TfrmIndex>(scott(), 46, u"SCOTT"_qs, u"Dup_Ix"_qs);
    QVERIFY(e);
    e->chkUnique->click();
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    QCOMPARE(second(u"SELECT UNIQUENESS, TABLE_NAME FROM DBA_INDEXES WHERE OWNER = 'SCOTT' AND INDEX_NAME = 'Dup_Ix'"_qs),
             QStringList{u"NONUNIQUE|Dup_T"_qs});
    // The editor keeps what the user asked for.
    QVERIFY(e->chkUnique->isChecked());
}

// The row with ID 7 meets ID > 0 but not the new ID > 10, so adding the changed constraint fails
// after the old one was dropped.
void TestEditorRestore::checkFailedComesBack()
{
    dba->ExecSQL(u"CREATE TABLE SCOTT.\"Dup_T\" (ID NUMBER, V VARCHAR2(10))"_qs);
    dba->ExecSQL(u"INSERT INTO SCOTT.\"Dup_T\" VALUES (7, 'x')"_qs);
    dba->ExecSQL(u"COMMIT"_qs);
    dba->ExecSQL(u"ALTER TABLE SCOTT.\"Dup_T\" ADD CONSTRAINT \"Dup_Ck\" CHECK (ID > 0)"_qs);
    auto *e = OpenEditorAs<TfrmConst>(scott(), 66, u"SCOTT"_qs, u"Dup_Ck"_qs);
    QVERIFY(e);
    // The row breaks the new condition: the old one comes back.
    e->txtCheck->setText(u"ID > 10"_qs);
    // setText alone leaves the editor's change state as it was, so OnChange follows each
    // programmatic edit before compiling, as in the other cases here.
    e->OnChange();
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    QCOMPARE(second(u"SELECT TABLE_NAME, SEARCH_CONDITION FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND "
                    "CONSTRAINT_NAME = 'Dup_Ck'"_qs),
             QStringList{u"Dup_T|ID > 0"_qs});
}

// The log records ROWID only and the table has no primary key. The key choice made below must be
// refused by the editor itself, before any statement that drops the log.
void TestEditorRestore::logWithoutKeyIsRefusedBeforeTheDrop()
{
    dba->ExecSQL(u"CREATE TABLE SCOTT.\"Log_T\" (ID NUMBER, V VARCHAR2(10))"_qs);
    dba->ExecSQL(u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"Log_T\" WITH ROWID"_qs);
    auto *e = OpenEditorAs<TfrmMViewlog>(scott(), 62, u"SCOTT"_qs, u"Log_T"_qs);
    QVERIFY(e);
    // Empties the simulator's statement journal, so Statements lists only what this compile sends
    // and the DROP filter cannot see setup statements.
    Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
    e->cmbKey->setCurrentIndex(0);
    e->OnChange();
    // The single expected line shows the compile stopped at the editor's own check, without any
    // server error.
    QCOMPARE(CompileEditor(e),
             QStringList{u"テーブルに主キーがないため、PRIMARY KEY を記録するログは作成できません。"_qs});
    QVERIFY(Statements(sim, EditorrestoreAlias).filter(u"DROP"_qs).isEmpty());
    QCOMPARE(second(u"SELECT ROWIDS, PRIMARY_KEY FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'Log_T'"_qs),
             QStringList{u"YES|NO"_qs});
}

// Starts from a log WITH ROWID (V). The replacement text asks for a primary-key log, which the
// server refuses after the drop, so the old log, including its column V, has to be made again.
void TestEditorRestore::logFailedFromItsSourceComesBack()
{
    dba->ExecSQL(u"CREATE TABLE SCOTT.\"Log_T\" (ID NUMBER, V VARCHAR2(10))"_qs);
    dba->ExecSQL(u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"Log_T\" WITH ROWID (V)"_qs);
    auto *e = OpenEditorAs<TfrmMViewlog>(scott(), 62, u"SCOTT"_qs, u"Log_T"_qs,
                                         TvnObjectEditor::pageSource);
    QVERIFY(e);
    // The server refuses a primary-key log of a table without a key.
    e->txtSource->setText(u"CREATE MATERIALIZED VIEW LOG ON SCOTT.\"Log_T\"\nWITH PRIMARY KEY"_qs);
    const QStringList shown = CompileEditor(e);
    // ORA-12014 is the server error text for the refused log, proving the CREATE really reached
    // the server.
    QVERIFY2(shown.join(u'\n').contains(u"ORA-12014"_qs), qPrintable(shown.join(u'\n')));
    // Made anew, the log says what that means for its views.
    QVERIFY2(shown.last().startsWith(restored) && shown.last().contains(u"完全リフレッシュ"_qs),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(second(u"SELECT ROWIDS, PRIMARY_KEY FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'Log_T'"_qs),
             QStringList{u"YES|NO"_qs});
    // The log table's name is chosen by the server, so it is read from DBA_MVIEW_LOGS and passed
    // as :T to find column V in it.
    const QString logTable =
        second(u"SELECT LOG_TABLE FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'Log_T'"_qs).value(0);
    QVERIFY2(second(u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :T"_qs, {logTable})
                 .contains(u"V"_qs),
             qPrintable(logTable));
}

// The link exists as HR to 'far'. The new source has a password, so the editor may drop it, and
// the unquoted USING makes the CREATE fail; the old HR/far link must come back.
void TestEditorRestore::linkFailedFromItsSourceComesBack()
{
    sql("SCOTT", "CREATE DATABASE LINK RL CONNECT TO hr IDENTIFIED BY hr USING 'far'");
    auto *e =
        OpenEditorAs<TfrmDBLink>(scott(), 64, u"SCOTT"_qs, u"RL"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // A password, and a connect string the server refuses (no quotes).
    e->txtSource->setText(u"CREATE DATABASE LINK RL\nCONNECT TO HR\nIDENTIFIED BY \"hr\"\nUSING near"_qs);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.join(u'\n').contains(u"ORA-01780"_qs), qPrintable(shown.join(u'\n')));
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    QCOMPARE(second(u"SELECT USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SCOTT' AND DB_LINK = 'RL'"_qs),
             QStringList{u"HR|far"_qs});
}

// Same starting link, but the new source has no IDENTIFIED BY. The journal is cleared so that the
// DROP filter covers only this compile.
void TestEditorRestore::linkWithoutPasswordIsNotDropped()
{
    sql("SCOTT", "CREATE DATABASE LINK RL CONNECT TO hr IDENTIFIED BY hr USING 'far'");
    auto *e =
        OpenEditorAs<TfrmDBLink>(scott(), 64, u"SCOTT"_qs, u"RL"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
    // Without IDENTIFIED BY the old link could not be made again.
    e->txtSource->setText(u"CREATE DATABASE LINK RL\nUSING 'near'"_qs);
    // Exactly one line, the editor's request for a password, and nothing sent that drops the link.
    QCOMPARE(CompileEditor(e), QStringList{u"パスワード（IDENTIFIED BY句）を入力してください。"_qs});
    QVERIFY(Statements(sim, EditorrestoreAlias).filter(u"DROP"_qs).isEmpty());
    QCOMPARE(second(u"SELECT USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SCOTT' AND DB_LINK = 'RL'"_qs),
             QStringList{u"HR|far"_qs});
}

// IDNO stops at the question about the store; IDYES lets the drop and the new CREATE go ahead.
void TestEditorRestore::linkWhosePasswordNoStoreKeepsIsAskedFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("stopped") << IDNO;
    QTest::newRow("made again") << IDYES;
}

// Where no secret store can keep the password a link is made again with,
// a run cut short could not make the link again unasked: the user is told
// before it is dropped, and may stop.
void TestEditorRestore::linkWhosePasswordNoStoreKeepsIsAskedFirst()
{
    QFETCH(int, answer);
    sql("SCOTT", "CREATE DATABASE LINK RL CONNECT TO hr IDENTIFIED BY hr USING 'far'");
    auto *e = OpenEditorAs<TfrmDBLink>(scott(), 64, u"SCOTT"_qs, u"RL"_qs);
    QVERIFY(e);
    e->txtUsing->setText(u"near"_qs);
    e->txtPassword->setText(u"hr"_qs);
    e->OnChange();
    auto store = std::make_unique<MemorySecretStore>();
    store->setUnavailable(true);
    std::unique_ptr<SecretStore> was = SetDefaultSecretStore(std::move(store));
    Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
    // answer is passed as the reply to the store question CompileEditor meets.
    const QStringList shown = CompileEditor(e, answer);
    SetDefaultSecretStore(std::move(was));
    // Asked once, before anything ran.
    QVERIFY2(!shown.isEmpty() && shown[0].contains(u"シークレットストア"_qs) &&
                 shown.filter(u"シークレットストア"_qs).size() == 1,
             qPrintable(shown.join(u'\n')));
    // A DROP appears in the journal only when the user said yes. With no, the link keeps its 'far'
    // host.
    QCOMPARE(Statements(sim, EditorrestoreAlias).filter(u"DROP"_qs).isEmpty(), answer != IDYES);
    QCOMPARE(second(u"SELECT USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SCOTT' AND DB_LINK = 'RL'"_qs),
             QStringList{answer == IDYES ? u"HR|near"_qs : u"HR|far"_qs});
    // Clears the change mark, so closing the window in cleanup finds nothing unsaved.
    e->SetChanged(false);
}

// IDYES at recovery finishes the change, leaving host near. IDNO puts the old definition back,
// host far.
void TestEditorRestore::linkPasswordRefusedAtRecoverySendsNothing_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("host");
    QTest::newRow("finished") << IDYES << u"near"_qs;
    QTest::newRow("restored") << IDNO << u"far"_qs;
}

// A link change cut short after its drop, where no secret store kept the
// password: the next open asks for it. Refused, nothing reaches the server
// (least of all what stands in for the password) and the change waits for
// the next open, where the password given finishes it or puts the link back.
// Cut short before the drop, putting it back asks for nothing.
void TestEditorRestore::linkPasswordRefusedAtRecoverySendsNothing()
{
    QFETCH(int, answer);
    QFETCH(QString, host);
    sql("SCOTT", "CREATE DATABASE LINK RL CONNECT TO hr IDENTIFIED BY hr USING 'far'");
    TfrmObject *w = scott();
    // The recovery journal for this link on this server, removed first so a file left by the other
    // data row cannot be read as this run's.
    const QString path = RecoveryJournalPath(w->ServerName(), 64, u"SCOTT"_qs, u"RL"_qs);
    // Nothing left by a row before.
    QFile::remove(path);
    auto *e = OpenEditorAs<TfrmDBLink>(w, 64, u"SCOTT"_qs, u"RL"_qs);
    QVERIFY(e);
    e->txtUsing->setText(u"near"_qs);
    e->txtPassword->setText(u"hr"_qs);
    e->OnChange();
    // The journal as the run leaves it on disk before its first statement,
    // taken while the question about the store is open; the run is stopped.
    QByteArray journal;
    {
        auto store = std::make_unique<MemorySecretStore>();
        store->setUnavailable(true);
        std::unique_ptr<SecretStore> was = SetDefaultSecretStore(std::move(store));
        ScopedMessageBoxAnswers stop{[&](const MessageBoxRequest &) {
            QFile file(path);
            if (journal.isEmpty() && file.open(QIODevice::ReadOnly))
                journal = file.readAll();
            MessageBoxAnswer a;
            a.button = IDNO;
            return a;
        }};
        e->actCompile->trigger();
        SetDefaultSecretStore(std::move(was));
    }
    // A journal was written before the question, and stopping the run removed it again.
    QVERIFY(!journal.isEmpty());
    QVERIFY(!QFile::exists(path));
    e->SetChanged(false);
    // Deleting the editor's parent window means the next open builds a new editor, which finds the
    // journal put back.
    delete e->parentWidget();
    // Writes the captured bytes back to disk. It returns true only if the file opened and every
    // byte was written, which stands for a run killed with its journal on disk.
    auto putBack = [&] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(journal) == journal.size();
    };
    QVERIFY(putBack());
    const QString linkNow = u"SELECT USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SCOTT' AND DB_LINK = 'RL'"_qs;
    // Opens the link with the answer given and the password answers queued;
    // returns the prompts and the messages.
    auto openLink = [&](const std::optional<QString> &password) {
        Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
        actiontest::Answers answers;
        answers.questionButton = answer;
        actiontest::InputAnswers input;
        input.queue << actiontest::InputAnswers::Answer{password, {}};
        if (QWidget *opened = w->OpenEditor(64, u"SCOTT"_qs, u"RL"_qs, 0, false, 0))
            delete opened->parentWidget();
        return input.prompts + answers.texts();
    };
    // Killed before the DROP and put back as it was: the link as it stands
    // needs no password.
    if (answer == IDNO) {
        const QStringList kept = openLink(std::nullopt);
        QVERIFY2(kept.filter(u"パスワード"_qs).isEmpty() && !kept.filter(u"変更前の定義に戻しました。"_qs).isEmpty(),
                 qPrintable(kept.join(u'\n')));
        QCOMPARE(second(linkNow), QStringList{u"HR|far"_qs});
        QVERIFY(!QFile::exists(path));
        QVERIFY(putBack());
    }
    // As a kill after the DROP leaves it.
    sql("SCOTT", "DROP DATABASE LINK RL");
    // Password refused. The first line must be the prompt showing the CREATE with the password
    // masked, asked once, followed by the message that nothing was done.
    const QStringList refused = openLink(std::nullopt);
    // One question for the one password, naming its statement.
    QVERIFY2(refused.size() >= 2 && refused[0].contains(u"CREATE DATABASE LINK RL\nCONNECT TO HR\nIDENTIFIED BY ********"_qs) &&
                 refused.filter(u"パスワードが必要です"_qs).size() == 1 &&
                 !refused.filter(u"パスワードが入力されなかったため、何もしていません"_qs).isEmpty(),
             qPrintable(refused.join(u'\n')));
    // No link statement was sent and the link is still absent, yet the journal stays for the next
    // open.
    QCOMPARE(Statements(sim, EditorrestoreAlias).filter(u"DATABASE LINK"_qs), QStringList{});
    QCOMPARE(second(linkNow), QStringList{});
    QVERIFY(QFile::exists(path));

    // This time "hr" is typed. Answered yes, the change is finished with host near; answered no,
    // the old link comes back with host far.
    const QStringList given = openLink(u"hr"_qs);
    QVERIFY2(given.filter(u"パスワードが必要です"_qs).size() == 1, qPrintable(given.join(u'\n')));
    QVERIFY2(!given.filter(answer == IDYES ? u"変更を最後まで実行しました。"_qs : u"変更前の定義に戻しました。"_qs).isEmpty(),
             qPrintable(given.join(u'\n')));
    QCOMPARE(second(linkNow), QStringList{u"HR|"_qs + host});
    QVERIFY(!QFile::exists(path));
    // Exactly one CREATE DATABASE LINK was sent, so the run made the link with the typed password
    // and sent no statement carrying the masked text.
    const QStringList sent = Statements(sim, EditorrestoreAlias).filter(u"CREATE DATABASE LINK"_qs);
    // Made once, with the password typed: the mark would have failed.
    QCOMPARE(sent.size(), 1);
}

// With ShowDDL on, compiling shows the DDL preview as a modal dialog. The timer fires while it is
// open, copies its text, saves a picture in the build directory, and clicks OK so the compile goes
// on. If no preview is open, previewed stays empty and the masked-text check fails.
void TestEditorRestore::previewHidesThePassword()
{
    dba->ExecSQL(u"CREATE DATABASE LINK RL CONNECT TO hr IDENTIFIED BY hr USING 'far'"_qs);
    // SYSTEMX's own link, opened through dba, so the preview is built from the password typed into
    // txtPassword.
    auto *e = OpenEditorAs<TfrmDBLink>(dba, 64, u"SYSTEMX"_qs, u"RL"_qs);
    QVERIFY(e);
    e->txtPassword->setText(u"Secret9"_qs);
    e->OnChange();
    Settings().Option.ShowDDL = true;
    QString previewed;
    QTimer::singleShot(50, [&] {
        auto *p = qobject_cast<TfrmDDLPreview *>(QApplication::activeModalWidget());
        if (!p)
            return;
        previewed = p->txtLog->text();
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_ddlpreview_password.png"_qs;
        if (p->grab().save(path))
            qInfo("picture written to %s", qPrintable(path));
        p->btnOK->click();
    });
    Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
    const QStringList shown = CompileEditor(e);
    // An empty list means the compile showed no message besides the preview.
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
    QVERIFY2(previewed.contains(u"IDENTIFIED BY ********"_qs), qPrintable(previewed));
    QVERIFY2(!previewed.contains(u"Secret9"_qs), qPrintable(previewed));
    // The link was made again with the statement as built.
    QVERIFY(!Statements(sim, EditorrestoreAlias).filter(u"CREATE DATABASE LINK RL"_qs).isEmpty());
    QCOMPARE(second(u"SELECT USERNAME, HOST FROM DBA_DB_LINKS WHERE OWNER = 'SYSTEMX' AND DB_LINK LIKE 'RL%'"_qs),
             QStringList{u"HR|far"_qs});
}

// RG is a refresh group whose only member is Rg_Mv. Naming a materialized view that does not exist
// makes the group's CREATE fail after the drop, and the check reads the members back to prove the
// group returned with Rg_Mv.
void TestEditorRestore::refreshGroupFailedFromItsSourceComesBack()
{
    // The base table is SCOTT's, with a primary key, and the view reads it by full name.
    sql("SCOTT", "CREATE TABLE RG_BASE (ID NUMBER PRIMARY KEY)");
    dba->ExecSQL(u"CREATE MATERIALIZED VIEW SCOTT.\"Rg_Mv\" REFRESH COMPLETE ON DEMAND AS SELECT * FROM SCOTT.RG_BASE"_qs);
    dba->ExecSQL(u"BEGIN DBMS_REFRESH.MAKE('SCOTT.RG', 'SCOTT.\"Rg_Mv\"', SYSDATE + 1, 'SYSDATE + 1'); END;"_qs);
    auto *e =
        OpenEditorAs<TfrmRefresh>(scott(), 63, u"SCOTT"_qs, u"RG"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // A member that does not exist: the group is made again with its own.
    e->txtSource->setText(e->txtSource->text().replace(u"SCOTT.\"Rg_Mv\""_qs, u"SCOTT.NO_SUCH_MV"_qs));
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    QCOMPARE(second(u"SELECT NAME FROM DBA_REFRESH_CHILDREN WHERE ROWNER = 'SCOTT' AND RNAME = 'RG'"_qs),
             QStringList{u"Rg_Mv"_qs});
}

// The source page here builds CREATE OR REPLACE, so the editor sends no DROP. A text cut off after
// FOR makes the server return an error, yet the restore message must not appear and the synonym
// still points at EMP.
void TestEditorRestore::synonymFailedFromItsSourceStays()
{
    sql("SCOTT", "CREATE SYNONYM RS FOR EMP");
    auto *e =
        OpenEditorAs<TfrmSynonym>(scott(), 60, u"SCOTT"_qs, u"RS"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // The source page replaces the synonym where it stands: a text the
    // server refuses drops nothing.
    QVERIFY2(e->txtSource->text().startsWith(u"CREATE OR REPLACE SYNONYM SCOTT.RS FOR SCOTT.EMP"_qs),
             qPrintable(e->txtSource->text()));
    Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
    e->txtSource->setText(u"CREATE OR REPLACE SYNONYM SCOTT.RS FOR"_qs);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(!shown.isEmpty() && !shown.contains(restored), qPrintable(shown.join(u'\n')));
    QVERIFY(Statements(sim, EditorrestoreAlias).filter(u"DROP"_qs).isEmpty());
    QCOMPARE(second(u"SELECT TABLE_OWNER, TABLE_NAME FROM DBA_SYNONYMS WHERE OWNER = 'SCOTT' AND SYNONYM_NAME = 'RS'"_qs),
             QStringList{u"SCOTT|EMP"_qs});
}

// HR makes its table, with one row, and its view through its own window, so HR_BASE in the view's
// query is HR's. The grant to scott is the privilege a restore must keep. The editor is then
// opened as the DBA, on the source page.
TfrmMView *TestEditorRestore::openHrMview()
{
    sql("HR", "CREATE TABLE HR_BASE (ID NUMBER)");
    sql("HR", "INSERT INTO HR_BASE VALUES (1)");
    sql("HR", "COMMIT");
    TfrmObject *hr = TfrmObject::Create(main.get(), 0, u"hr"_qs, u"hr"_qs, QString::fromLatin1(EditorrestoreAlias));
    hr->ExecSQL(u"CREATE MATERIALIZED VIEW \"Hr_Mv\" REFRESH COMPLETE ON DEMAND AS SELECT ID FROM HR_BASE"_qs);
    hr->ExecSQL(u"GRANT SELECT ON \"Hr_Mv\" TO scott"_qs);
    return OpenEditorAs<TfrmMView>(dba, 61, u"HR"_qs, u"Hr_Mv"_qs, TvnObjectEditor::pageSource);
}

// SYSTEMX's HR_BASE has no ID column, so compiling the view's SELECT ID against it would fail. An
// empty list and the row 1 read back show HR's table was used, and the grant survived the new
// CREATE.
void TestEditorRestore::mviewOfAnotherSchemaResolvesAsItsOwner()
{
    // The DBA has a table of the same name: the view must not take it.
    sql("SYSTEMX", "CREATE TABLE HR_BASE (OTHER NUMBER)");
    TfrmMView *e = openHrMview();
    QVERIFY(e);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(second(u"SELECT ID FROM HR.\"Hr_Mv\""_qs), QStringList{u"1"_qs});
    QCOMPARE(second(u"SELECT GRANTEE FROM DBA_TAB_PRIVS WHERE OWNER = 'HR' AND TABLE_NAME = 'Hr_Mv'"_qs),
             QStringList{u"SCOTT"_qs});
    // The DBA's session resolves its own names again.
    QCOMPARE(rowsOf(dba, u"SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"_qs), QStringList{u"SYSTEMX"_qs});
}

// NO_SUCH_COLUMN makes the CREATE fail after the drop. The view must come back with its row, its
// grant to SCOTT, and the DBA session's schema back to SYSTEMX.
void TestEditorRestore::mviewOfAnotherSchemaFailedComesBack()
{
    TfrmMView *e = openHrMview();
    QVERIFY(e);
    e->txtSource->setText(e->txtSource->text().replace(u"SELECT ID"_qs, u"SELECT NO_SUCH_COLUMN"_qs));
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    QCOMPARE(second(u"SELECT ID FROM HR.\"Hr_Mv\""_qs), QStringList{u"1"_qs});
    QCOMPARE(second(u"SELECT GRANTEE FROM DBA_TAB_PRIVS WHERE OWNER = 'HR' AND TABLE_NAME = 'Hr_Mv'"_qs),
             QStringList{u"SCOTT"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"_qs), QStringList{u"SYSTEMX"_qs});
}

// Both schemas hold a cluster named RC_SAME with one table each. The DBA's editor on HR's cluster
// must list only HR_IN. Text 0 is the table name, text 1 its cluster columns, and text 2 the
// cluster's own columns, as the next case shows.
void TestEditorRestore::clusterTablesOfItsOwner()
{
    // The DBA and HR have clusters of one name; the DBA looks at HR's.
    sql("HR", "CREATE CLUSTER RC_SAME (K NUMBER)");
    sql("HR", "CREATE TABLE HR_IN (K NUMBER, V VARCHAR2(10)) CLUSTER RC_SAME (K)");
    sql("SYSTEMX", "CREATE CLUSTER RC_SAME (K NUMBER)");
    sql("SYSTEMX", "CREATE TABLE SYS_IN (K NUMBER) CLUSTER RC_SAME (K)");
    auto *e = OpenEditorAs<TfrmCluster>(dba, 59, u"HR"_qs, u"RC_SAME"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabTable);
    QCOMPARE(e->lstTable->topLevelItemCount(), 1);
    QCOMPARE(e->lstTable->topLevelItem(0)->text(0), u"HR_IN"_qs);
    e->SetChanged(false);
    e->CloseForm();
    // Its owner sees the same.
    auto *own = OpenEditorAs<TfrmCluster>(
        TfrmObject::Create(main.get(), 0, u"hr"_qs, u"hr"_qs, QString::fromLatin1(EditorrestoreAlias)), 59,
        u"HR"_qs, u"RC_SAME"_qs);
    QVERIFY(own);
    own->pagObject->setCurrentWidget(own->tabTable);
    QCOMPARE(own->lstTable->topLevelItemCount(), 1);
    // In HR's own window the table's cluster column is K.
    QCOMPARE(own->lstTable->topLevelItem(0)->text(1), u"K"_qs);
}

// The dictionary check proves only one table is in RC_TWO. The editor must show that table once,
// with both key columns joined in order: A, B against K1, K2.
void TestEditorRestore::clusterTableOfATwoColumnKeyListedOnce()
{
    sql("HR", "CREATE CLUSTER RC_TWO (K1 NUMBER, K2 VARCHAR2(10))");
    sql("HR", "CREATE INDEX RC_TWO_IX ON CLUSTER RC_TWO");
    sql("HR", "CREATE TABLE HR_TWO (A NUMBER, B VARCHAR2(10), V VARCHAR2(10)) CLUSTER RC_TWO (A, B)");
    QCOMPARE(second(u"SELECT COUNT(DISTINCT TABLE_NAME) FROM DBA_CLU_COLUMNS WHERE OWNER = 'HR' AND CLUSTER_NAME = "
                    "'RC_TWO'"_qs),
             QStringList{u"1"_qs});
    auto *e = OpenEditorAs<TfrmCluster>(dba, 59, u"HR"_qs, u"RC_TWO"_qs);
    QVERIFY(e);
    e->pagObject->setCurrentWidget(e->tabTable);
    QCOMPARE(e->lstTable->topLevelItemCount(), 1);
    QCOMPARE(e->lstTable->topLevelItem(0)->text(0), u"HR_TWO"_qs);
    QCOMPARE(e->lstTable->topLevelItem(0)->text(1), u"A, B"_qs);
    QCOMPARE(e->lstTable->topLevelItem(0)->text(2), u"K1, K2"_qs);
    e->SetChanged(false);
}

// SIZE 512 becomes 2 with cmbSize at index 1. The KEY_SIZE expected, 2048, is 2 × 1024, so that
// index scales the number by 1024.
void TestEditorRestore::hashClusterSizeIsRecreated()
{
    sql("SCOTT", "CREATE CLUSTER RC_HASH (K NUMBER) SIZE 512 HASHKEYS 100");
    auto *e = OpenEditorAs<TfrmCluster>(scott(), 59, u"SCOTT"_qs, u"RC_HASH"_qs);
    QVERIFY(e);
    // The existing cluster must load as a hash cluster for the size change to be the one compiled.
    QVERIFY(e->rdoHash->isChecked());
    e->txtSize->setText(u"2"_qs);
    e->cmbSize->setCurrentIndex(1);
    e->OnChange();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(second(u"SELECT CLUSTER_TYPE, KEY_SIZE FROM DBA_CLUSTERS WHERE OWNER = 'SCOTT' AND CLUSTER_NAME = 'RC_HASH'"_qs),
             QStringList{u"HASH|2048"_qs});
}

// The same size change, but RC_KEEP now holds RC_ROWS with one row. The editor must refuse before
// sending DROP CLUSTER, and the row must still read 'kept'.
void TestEditorRestore::clusterHoldingTablesIsNotRecreated()
{
    sql("SCOTT", "CREATE CLUSTER RC_KEEP (K NUMBER) SIZE 512 HASHKEYS 100");
    sql("SCOTT", "CREATE TABLE RC_ROWS (K NUMBER, V VARCHAR2(10)) CLUSTER RC_KEEP (K)");
    sql("SCOTT", "INSERT INTO RC_ROWS VALUES (1, 'kept')");
    sql("SCOTT", "COMMIT");
    auto *e = OpenEditorAs<TfrmCluster>(scott(), 59, u"SCOTT"_qs, u"RC_KEEP"_qs);
    QVERIFY(e);
    Control(sim, std::string("journal.clear alias=") + EditorrestoreAlias);
    e->txtSize->setText(u"2"_qs);
    e->cmbSize->setCurrentIndex(1);
    e->OnChange();
    QCOMPARE(CompileEditor(e), QStringList{u"クラスタにテーブルが格納されているため、この変更はできません。"_qs});
    QVERIFY(Statements(sim, EditorrestoreAlias).filter(u"DROP CLUSTER"_qs).isEmpty());
    QCOMPARE(second(u"SELECT V FROM SCOTT.RC_ROWS"_qs), QStringList{u"kept"_qs});
}

// HASHKEY instead of HASHKEYS makes the CREATE fail after the drop, so the cluster is made again
// from what the server recorded. HASHKEYS 100 was asked at setup, and 101 is what the check
// expects back.
void TestEditorRestore::clusterFailedFromItsSourceComesBack()
{
    sql("SCOTT", "CREATE CLUSTER RC_HASH (K NUMBER) SIZE 512 HASHKEYS 100");
    auto *e = OpenEditorAs<TfrmCluster>(scott(), 59, u"SCOTT"_qs, u"RC_HASH"_qs,
                                        TvnObjectEditor::pageSource);
    QVERIFY(e);
    e->txtSource->setText(e->txtSource->text().replace(u"HASHKEYS"_qs, u"HASHKEY"_qs));
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    // The number of hash keys as the server rounded it.
    QCOMPARE(second(u"SELECT CLUSTER_TYPE, HASHKEYS FROM DBA_CLUSTERS WHERE OWNER = 'SCOTT' AND CLUSTER_NAME = 'RC_HASH'"_qs),
             QStringList{u"HASH|101"_qs});
}

void TestEditorRestore::synonymBeforeNineFailedComesBack()
{
    Exec(sim, Alias8, "SCOTT", "CREATE SYNONYM RS8 FOR EMP");
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(Alias8));
    auto *e = OpenEditorAs<TfrmSynonym>(w, 60, u"SCOTT"_qs, u"RS8"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    e->txtSource->setText(u"CREATE SYNONYM SCOTT.RS8 FOR"_qs);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.contains(restored), qPrintable(shown.join(u'\n')));
    // Read back through w, whose SCOTT session can see its own synonym in ALL_SYNONYMS.
    QCOMPARE(rowsOf(w, u"SELECT TABLE_OWNER, TABLE_NAME FROM ALL_SYNONYMS WHERE OWNER = 'SCOTT' AND SYNONYM_NAME = 'RS8'"_qs),
             QStringList{u"SCOTT|EMP"_qs});
    // cleanup drops only on the main alias, so RS8 is dropped here.
    Exec(sim, Alias8, "SCOTT", "DROP SYNONYM RS8");
}

QTEST_MAIN(TestEditorRestore)
#include "tst_editorrestore.moc"
