// Names as the dictionary keeps them, through every editor that names a
// table or another object: upper case, mixed case, a blank, Japanese and
// another schema's object opened by a DBA. Each editor changes or compiles
// its object as a user would, the object and what hangs on it are read
// back through a second session, and the scripts the re-creations restore
// from are run to show that they name the same objects.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "controls/vnstdctl.h"
#include "editors/objects/frefresh.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsynonym.h"
#include "editors/objects/ftrigger.h"
#include "editors/objects/fview.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmview.h"
#include "editors/tables/fmviewlog.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;
using actiontest::qid;

namespace
{

// Alias of the simulated instance that initTestCase creates; every session in this file connects
// to it by this name.
const char *const EditornamesAlias = "NAMES10";

// Runs a script's statements (each ends at its "/" line); the failures come
// back with the server's message.
QStringList runLines(TfrmObject *w, QStringList lines)
{
    QStringList failed;
    // The loop relies on TakeStatement removing the statement's lines from the front of the list,
    // or it would never reach an empty list and end.
    while (!lines.isEmpty()) {
        const QStringList s = TfrmDDLExec::TakeStatement(lines);
        // Chunks holding only whitespace, such as blank lines between statements, are skipped so
        // they never reach the server or count as failures.
        if (s.join(QString()).trimmed().isEmpty())
            continue;
        // A failing statement does not stop the run: its text and the server's message are added
        // and the next statement is tried, so an empty result means every statement ran.
        try {
            w->ExecSQL(s.join(u'\n'));
        } catch (const std::exception &e) {
            failed << s.join(u'\n') + u"\n=> "_qs + QString::fromUtf8(e.what());
        }
    }
    return failed;
}

} // namespace

// Data-driven slots take the five naming cases from names(); init opens fresh DBA and reader
// sessions for each test function, and cleanup drops every object derived from the pairs that
// table() recorded.
class TestEditorNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Each _data slot supplies the same rows, so every test below runs once per naming case.
    void indexMadeUniqueOnItsTable_data() { names(); }
    void indexMadeUniqueOnItsTable();
    void checkChangedOnItsTable_data() { names(); }
    void checkChangedOnItsTable();
    void triggerCompiledOnItsTable_data() { names(); }
    void triggerCompiledOnItsTable();
    void logKeysChangedOnItsTable_data() { names(); }
    void logKeysChangedOnItsTable();
    void viewFromItsSourceKeepsItsTrigger_data() { names(); }
    void viewFromItsSourceKeepsItsTrigger();
    void synonymFromItsSourceKeepsItsTarget_data() { names(); }
    void synonymFromItsSourceKeepsItsTarget();
    void mviewFromItsSourceKeepsRowsAndGrants_data() { names(); }
    void mviewFromItsSourceKeepsRowsAndGrants();
    void refreshGroupKeepsItsMembers_data() { names(); }
    void refreshGroupKeepsItsMembers();
    void scriptsNameTheirTables_data() { names(); }
    void scriptsNameTheirTables();
    // Not data-driven: it builds its own HR table with an index owned by SCOTT.
    void indexOnAnotherOwnersTableStaysOnIt();

private:
    // The cases: the table's owner and name.
    static void names()
    {
        // Only the last row is owned by HR, so editorWindow gives that row the shared DBA session
        // instead of a scott login.
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("table");
        QTest::newRow("upper") << u"SCOTT"_qs << u"UPPER_T"_qs;
        QTest::newRow("mixed") << u"SCOTT"_qs << u"Mixed_T"_qs;
        QTest::newRow("blank") << u"SCOTT"_qs << u"blank t"_qs;
        QTest::newRow("japanese") << u"SCOTT"_qs << u"受注表"_qs;
        QTest::newRow("other schema") << u"HR"_qs << u"Hr_Mixed"_qs;
    }
    // The owner's own session, or the DBA's for another schema.
    TfrmObject *editorWindow(const QString &owner)
    {
        // Any owner but SCOTT gets the shared dba window. SCOTT gets a new window logged in as
        // scott on each call, and cleanup closes it with all the others.
        if (owner != u"SCOTT"_qs)
            return dba;
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(EditornamesAlias));
    }
    // Creates the case's table (with a key and two rows) as the DBA.
    QString table(const QString &owner, const QString &name)
    {
        // t is the owner-qualified name used in every statement. created keeps the bare pair, so
        // cleanup can derive the _mv, _v and _s names and the table from it.
        const QString t = qid(owner) + u'.' + qid(name);
        dba->ExecSQL(u"CREATE TABLE "_qs + t + u" (ID NUMBER PRIMARY KEY, V VARCHAR2(10))"_qs);
        // IDs 1 and 2 are taken here, which is why the trigger tests insert 3 and 4, and the mview
        // test expects exactly "1|a" and "2|b".
        dba->ExecSQL(u"INSERT INTO "_qs + t + u" VALUES (1, 'a')"_qs);
        dba->ExecSQL(u"INSERT INTO "_qs + t + u" VALUES (2, 'b')"_qs);
        // The commit makes the rows visible to the other session and to the objects built on the
        // table.
        dba->ExecSQL(u"COMMIT"_qs);
        created << qMakePair(owner, name);
        return t;
    }
    // Reads through other, not dba. The tests compare the result with one string per row, its
    // columns joined by '|'.
    QStringList second(const QString &sql, const QStringList &binds = {})
    {
        return rowsOf(other, sql, binds);
    }
    // Simulator handle used only in initTestCase to build the instance and schema and to run the
    // grants as SYS.
    ControlFn sim = nullptr;
    // Parent of every window the tests open, and the window whose children cleanup closes.
    std::unique_ptr<TfrmMain> main;
    // Recreated in init for each test function, and returned by editorWindow for any owner other
    // than SCOTT.
    TfrmObject *dba = nullptr;
    // A second session that reads back what the editors left.
    TfrmObject *other = nullptr;
    // Tables made by table() in the current test; cleanup drops from it and then empties it.
    QList<QPair<QString, QString>> created;
};

void TestEditorNames::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, EditornamesAlias, "10.2.0.4");
    CreateSchema(sim, EditornamesAlias);
    // Each owner gets the privileges for the object kinds the tests create in its schema or have
    // an editor re-create there.
    Exec(sim, EditornamesAlias, "SYS", "GRANT CREATE MATERIALIZED VIEW, CREATE TRIGGER TO scott");
    Exec(sim, EditornamesAlias, "SYS", "GRANT CREATE MATERIALIZED VIEW, CREATE SYNONYM, CREATE VIEW TO hr");
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestEditorNames::init()
{
    // Both option sets go back to their defaults before each test, so no setting changed by one
    // editor carries into the next test.
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    // dba and other are separate windows with the same login, so reads through other see only what
    // the editors' work left behind.
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(EditornamesAlias));
    other = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(EditornamesAlias));
}

void TestEditorNames::cleanup()
{
    closeAllWindows(main.get());
    // closeAllWindows has just closed dba and other, so cleanup needs a window of its own to run
    // the drops.
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(EditornamesAlias));
    // A NAMES_G group exists only after refreshGroupKeepsItsMembers, so its destroy fails in the
    // other tests and the error is ignored.
    for (const QString &statement :
         {u"BEGIN DBMS_REFRESH.DESTROY('SCOTT.NAMES_G'); END;"_qs,
          u"BEGIN DBMS_REFRESH.DESTROY('HR.NAMES_G'); END;"_qs})
        try {
            w->ExecSQL(statement);
        } catch (const std::exception &) {
        }
    // Every derived object is dropped whether the test made it or not, and each failure is
    // swallowed. The table goes last, and CASCADE CONSTRAINTS PURGE takes its constraints, indexes
    // and triggers with it.
    for (const auto &[owner, name] : std::as_const(created)) {
        const QString base = qid(owner) + u'.';
        for (const QString &drop : {u"DROP MATERIALIZED VIEW "_qs + base + qid(name + u"_mv"_qs),
                                    u"DROP VIEW "_qs + base + qid(name + u"_v"_qs),
                                    u"DROP SYNONYM "_qs + base + qid(name + u"_s"_qs),
                                    u"DROP TABLE "_qs + base + qid(name) + u" CASCADE CONSTRAINTS PURGE"_qs})
            try {
                w->ExecSQL(drop);
            } catch (const std::exception &) {
            }
    }
    created.clear();
    // A second pass also closes the window opened for the drops.
    closeAllWindows(main.get());
}

void TestEditorNames::indexMadeUniqueOnItsTable()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    // For the "mixed" row the index is Mixed_T_ix, in the table's own schema.
    const QString index = table + u"_ix"_qs;
    dba->ExecSQL(u"CREATE INDEX "_qs + qid(owner) + u'.' + qid(index) + u" ON "_qs + t + u" (V)"_qs);
    TfrmIndex *e = OpenEditorAs<TfrmIndex>(editorWindow(owner), 46, owner, index);
    QVERIFY(e);
    // The editor must show the owner and table exactly as the dictionary keeps them, including
    // case, the blank or the Japanese name.
    QCOMPARE(e->cmbTableOwner->currentText(), owner);
    QCOMPARE(e->cmbTableName->currentText(), table);
    // Uniqueness is made by dropping and creating the index.
    e->chkUnique->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    // The index must come back unique and still on the same table, for example
    // "UNIQUE|SCOTT|Mixed_T" for the mixed row.
    QCOMPARE(second(u"SELECT UNIQUENESS, TABLE_OWNER, TABLE_NAME FROM DBA_INDEXES WHERE OWNER = :O AND "
                    "INDEX_NAME = :N"_qs,
                    {owner, index}),
             QStringList{u"UNIQUE|"_qs + owner + u'|' + table});
}

void TestEditorNames::checkChangedOnItsTable()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    const QString check = table + u"_ck"_qs;
    // The constraint lives on the case's table, so the editor has to find that table from the
    // constraint alone.
    dba->ExecSQL(u"ALTER TABLE "_qs + t + u" ADD CONSTRAINT "_qs + qid(check) + u" CHECK (ID > 0)"_qs);
    TfrmConst *e = OpenEditorAs<TfrmConst>(editorWindow(owner), 66, owner, check);
    QVERIFY(e);
    QCOMPARE(e->cmbTableName->currentText(), table);
    e->txtCheck->setText(u"ID < 100"_qs);
    e->OnChange();
    QCOMPARE(CompileEditor(e), QStringList{});
    // The condition must read back as the exact new text, with the constraint still on the same
    // table.
    QCOMPARE(second(u"SELECT TABLE_NAME, SEARCH_CONDITION FROM DBA_CONSTRAINTS WHERE OWNER = :O AND "
                    "CONSTRAINT_NAME = :N"_qs,
                    {owner, check}),
             QStringList{table + u"|ID < 100"_qs});
}

void TestEditorNames::triggerCompiledOnItsTable()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    const QString trigger = table + u"_tr"_qs;
    dba->ExecSQL(u"CREATE TRIGGER "_qs + qid(owner) + u'.' + qid(trigger) + u" BEFORE INSERT ON "_qs + t +
                 u" FOR EACH ROW BEGIN NULL; END;"_qs);
    TfrmTrigger *e = OpenEditorAs<TfrmTrigger>(editorWindow(owner), 57, owner, trigger);
    QVERIFY(e);
    QCOMPARE(e->cmbTableName->currentText(), table);
    e->txtBody->setText(u"BEGIN\n  :NEW.V := 'set';\nEND;"_qs);
    // Unlike the other editors, a successful trigger compile here is expected to report one
    // message line, not an empty list.
    QCOMPARE(CompileEditor(e), QStringList{u"コンパイルは正常に終了しました。"_qs});
    QCOMPARE(second(u"SELECT TABLE_OWNER, TABLE_NAME, STATUS FROM DBA_TRIGGERS WHERE OWNER = :O AND "
                    "TRIGGER_NAME = :N"_qs,
                    {owner, trigger}),
             QStringList{owner + u'|' + table + u"|ENABLED"_qs});
    // Inserting ID 3 through the other session fires the recompiled body, which sets V to "set".
    // The rollback leaves the table with its two rows.
    other->ExecSQL(u"INSERT INTO "_qs + t + u" VALUES (3, 'c')"_qs);
    QCOMPARE(second(u"SELECT V FROM "_qs + t + u" WHERE ID = 3"_qs), QStringList{u"set"_qs});
    other->ExecSQL(u"ROLLBACK"_qs);
}

void TestEditorNames::logKeysChangedOnItsTable()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    // The log is made WITH ROWID, which the editor is expected to show as key choice 1.
    dba->ExecSQL(u"CREATE MATERIALIZED VIEW LOG ON "_qs + t + u" WITH ROWID"_qs);
    TfrmMViewlog *e = OpenEditorAs<TfrmMViewlog>(editorWindow(owner), 62, owner, table);
    QVERIFY(e);
    QCOMPARE(e->cmbTableName->currentText(), table);
    QCOMPARE(e->cmbKey->currentIndex(), 1);
    // Another key to record is a new log on the table.
    e->cmbKey->setCurrentIndex(2);
    e->OnChange();
    QCOMPARE(CompileEditor(e), QStringList{});
    // The query filters on the log owner alone, so it expects the case's table to carry the only
    // log in that schema. After choice 2 both ROWIDS and PRIMARY_KEY must read YES.
    QCOMPARE(second(u"SELECT MASTER, ROWIDS, PRIMARY_KEY FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = :O"_qs, {owner}),
             QStringList{table + u"|YES|YES"_qs});
}

void TestEditorNames::viewFromItsSourceKeepsItsTrigger()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    const QString view = table + u"_v"_qs;
    const QString v = qid(owner) + u'.' + qid(view);
    dba->ExecSQL(u"CREATE VIEW "_qs + v + u" AS SELECT ID, V FROM "_qs + t);
    // The INSTEAD OF trigger hangs on the view, so re-creating the view from its source must leave
    // the trigger attached to it.
    dba->ExecSQL(u"CREATE TRIGGER "_qs + qid(owner) + u'.' + qid(table + u"_io"_qs) + u" INSTEAD OF INSERT ON "_qs +
                 v + u" FOR EACH ROW BEGIN INSERT INTO "_qs + t + u" VALUES (:NEW.ID, 'io'); END;"_qs);
    TfrmView *e =
        OpenEditorAs<TfrmView>(editorWindow(owner), 47, owner, view, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabSource));
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(second(u"SELECT TABLE_OWNER, TABLE_NAME FROM DBA_TRIGGERS WHERE OWNER = :O AND TRIGGER_NAME = :N"_qs,
                    {owner, table + u"_io"_qs}),
             QStringList{owner + u'|' + view});
    // The insert through the view with ID 4 must be redirected by the trigger, which writes "io"
    // into the table.
    other->ExecSQL(u"INSERT INTO "_qs + v + u" (ID, V) VALUES (4, 'x')"_qs);
    QCOMPARE(second(u"SELECT V FROM "_qs + t + u" WHERE ID = 4"_qs), QStringList{u"io"_qs});
    other->ExecSQL(u"ROLLBACK"_qs);
}

void TestEditorNames::synonymFromItsSourceKeepsItsTarget()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    const QString synonym = table + u"_s"_qs;
    // Compiling the synonym's source must leave TABLE_OWNER and TABLE_NAME pointing at the case's
    // table.
    dba->ExecSQL(u"CREATE SYNONYM "_qs + qid(owner) + u'.' + qid(synonym) + u" FOR "_qs + t);
    TfrmSynonym *e = OpenEditorAs<TfrmSynonym>(editorWindow(owner), 60, owner, synonym,
                                               TvnObjectEditor::pageSource);
    QVERIFY(e);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(second(u"SELECT TABLE_OWNER, TABLE_NAME FROM DBA_SYNONYMS WHERE OWNER = :O AND SYNONYM_NAME = :N"_qs,
                    {owner, synonym}),
             QStringList{owner + u'|' + table});
}

void TestEditorNames::mviewFromItsSourceKeepsRowsAndGrants()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    const QString mview = table + u"_mv"_qs;
    const QString m = qid(owner) + u'.' + qid(mview);
    dba->ExecSQL(u"CREATE MATERIALIZED VIEW "_qs + m + u" REFRESH COMPLETE ON DEMAND AS SELECT ID, V FROM "_qs + t);
    // SELECT goes to the other of the two users: HR for SCOTT's view and SCOTT for HR's.
    // Re-creating the view must keep that grant.
    dba->ExecSQL(u"GRANT SELECT ON "_qs + m + (owner == u"HR"_qs ? u" TO SCOTT"_qs : u" TO HR"_qs));
    auto *e =
        OpenEditorAs<TfrmMView>(editorWindow(owner), 61, owner, mview, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // The source page re-creates the view from its query as written.
    QCOMPARE(CompileEditor(e), QStringList{});
    // The inner parentheses keep the braced list's comma from splitting the macro's arguments.
    QCOMPARE(second(u"SELECT ID, V FROM "_qs + m + u" ORDER BY ID"_qs), (QStringList{u"1|a"_qs, u"2|b"_qs}));
    QCOMPARE(second(u"SELECT GRANTEE FROM DBA_TAB_PRIVS WHERE OWNER = :O AND TABLE_NAME = :N"_qs, {owner, mview}),
             QStringList{owner == u"HR"_qs ? u"SCOTT"_qs : u"HR"_qs});
}

void TestEditorNames::refreshGroupKeepsItsMembers()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    const QString mview = table + u"_mv"_qs;
    const QString member = qid(owner) + u'.' + qid(mview);
    dba->ExecSQL(u"CREATE MATERIALIZED VIEW "_qs + member + u" REFRESH COMPLETE ON DEMAND AS SELECT * FROM "_qs + t);
    TfrmObject *w = editorWindow(owner);
    // A new group with the member, made in the editor.
    TfrmRefresh *e = qobject_cast<TfrmRefresh *>(main->OpenWindow(u"TfrmRefresh"_qs, w, [&] {
        TvnWindowArgs a;
        a.Owner = owner;
        return a;
    }()));
    QVERIFY(e);
    e->cmbSchema->setEditText(owner);
    // The name must match the groups that cleanup destroys in both schemas.
    e->txtName->setText(u"NAMES_G"_qs);
    // The member is picked by its owner-qualified name. btnIns then adds it to the group's list,
    // which is checked through lstChild at the end.
    SelectItems(e->lstSnap, {member});
    e->btnIns->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    const QString children = u"SELECT OWNER, NAME FROM DBA_REFRESH_CHILDREN WHERE ROWNER = :O AND RNAME = 'NAMES_G'"_qs;
    QCOMPARE(second(children, {owner}), QStringList{owner + u'|' + mview});
    // Compiled from its source page unchanged, the group stays as it was.
    e->pagObject->setCurrentWidget(e->tabSource);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(second(children, {owner}), QStringList{owner + u'|' + mview});
    QCOMPARE(e->lstChild->count(), 1);
    QCOMPARE(e->lstChild->item(0)->text(), member);
}

void TestEditorNames::scriptsNameTheirTables()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    const QString t = this->table(owner, table);
    // Four dependents of the table, each named by a suffix on the table's name, as in the editor
    // tests above.
    const QString index = table + u"_ix"_qs, check = table + u"_ck"_qs, trigger = table + u"_tr"_qs,
                  synonym = table + u"_s"_qs;
    dba->ExecSQL(u"CREATE INDEX "_qs + qid(owner) + u'.' + qid(index) + u" ON "_qs + t + u" (V)"_qs);
    dba->ExecSQL(u"ALTER TABLE "_qs + t + u" ADD CONSTRAINT "_qs + qid(check) + u" CHECK (ID > 0)"_qs);
    dba->ExecSQL(u"CREATE TRIGGER "_qs + qid(owner) + u'.' + qid(trigger) + u" BEFORE INSERT ON "_qs + t +
                 u" FOR EACH ROW BEGIN NULL; END;"_qs);
    dba->ExecSQL(u"CREATE SYNONYM "_qs + qid(owner) + u'.' + qid(synonym) + u" FOR "_qs + t);
    TfrmObject *w = editorWindow(owner);
    // Each row holds the kind passed to ScriptToRun, the object's name, the statement that drops
    // it, and a query that reads back the table it names.
    const struct
    {
        int kind;
        QString name, drop, count;
    } kinds[] = {
        {46, index, u"DROP INDEX "_qs + qid(owner) + u'.' + qid(index),
         u"SELECT TABLE_NAME FROM DBA_INDEXES WHERE OWNER = :O AND INDEX_NAME = :N"_qs},
        {66, check, u"ALTER TABLE "_qs + t + u" DROP CONSTRAINT "_qs + qid(check),
         u"SELECT TABLE_NAME FROM DBA_CONSTRAINTS WHERE OWNER = :O AND CONSTRAINT_NAME = :N"_qs},
        {57, trigger, u"DROP TRIGGER "_qs + qid(owner) + u'.' + qid(trigger),
         u"SELECT TABLE_NAME FROM DBA_TRIGGERS WHERE OWNER = :O AND TRIGGER_NAME = :N"_qs},
        {60, synonym, u"DROP SYNONYM "_qs + qid(owner) + u'.' + qid(synonym),
         u"SELECT TABLE_NAME FROM DBA_SYNONYMS WHERE OWNER = :O AND SYNONYM_NAME = :N"_qs},
    };
    for (const auto &k : kinds) {
        // The script is taken before the drop, because it is built from the object as it stands.
        // It must contain the qualified table name t.
        const QStringList script = w->ScriptToRun(k.kind, owner, k.name, owner, k.name);
        QVERIFY2(script.join(u'\n').contains(t), qPrintable(script.join(u'\n')));
        // The object is dropped before its script runs, so the re-creation cannot collide with the
        // old object. Afterwards the dictionary must name the same table again.
        dba->ExecSQL(k.drop);
        QCOMPARE(runLines(dba, script), QStringList{});
        // For the synonym, TABLE_NAME is its target, so every row expects the bare table name.
        QCOMPARE(second(k.count, {owner, k.name}), QStringList{table});
    }
}

void TestEditorNames::indexOnAnotherOwnersTableStaysOnIt()
{
    const QString t = table(u"HR"_qs, u"Hr_Held"_qs);
    const QString index = u"Scott_On_Hr"_qs;
    // The index is SCOTT's, but its table belongs to HR.
    dba->ExecSQL(u"CREATE INDEX SCOTT."_qs + qid(index) + u" ON "_qs + t + u" (V)"_qs);
    // Removing one of the two rows, and committing, sets up the figure checked on the storage
    // page.
    dba->ExecSQL(u"DELETE FROM "_qs + t + u" WHERE ID = 1"_qs);
    dba->ExecSQL(u"COMMIT"_qs);
    // Opened through the DBA session, because SCOTT's index sits on HR's table.
    TfrmIndex *e = OpenEditorAs<TfrmIndex>(dba, 46, u"SCOTT"_qs, index);
    QVERIFY(e);
    QCOMPARE(e->cmbTableOwner->currentText(), u"HR"_qs);
    QCOMPARE(e->cmbTableName->currentText(), u"Hr_Held"_qs);
    // The figure is the index's own: one of its two entries deleted.
    e->pagObject->setCurrentWidget(e->tabStorage);
    QCOMPARE(e->Fragmentation(), 0.5);
    const QStringList script = dba->ScriptToRun(46, u"SCOTT"_qs, index, u"SCOTT"_qs, index);
    // The script must name HR's table right after ON, followed by a line break, not a table in
    // SCOTT's schema.
    QVERIFY2(script.join(u'\n').contains(u"ON "_qs + t + u'\n'), qPrintable(script.join(u'\n')));
    // Uniqueness is set on the definition page after leaving the storage page.
    e->pagObject->setCurrentWidget(e->tabDefine);
    e->chkUnique->click();
    QCOMPARE(CompileEditor(e), QStringList{});
    // After the drop and re-create, the index must still be SCOTT's and still on HR's table.
    QCOMPARE(second(u"SELECT UNIQUENESS, TABLE_OWNER, TABLE_NAME FROM DBA_INDEXES WHERE "
                    "OWNER = 'SCOTT' AND INDEX_NAME = :N"_qs,
                    {index}),
             QStringList{u"UNIQUE|HR|Hr_Held"_qs});
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestEditorNames)
#include "tst_editornames.moc"
