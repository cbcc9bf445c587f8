// The connection window's object tree and object list against the
// simulator: the tree per order, mode and filter; the statement each node
// sends (as the server's journal shows it) and the rows the list shows; the
// find box, the schema filter dialog, rename in place, column widths, the
// reload message; opening objects and new objects through the factory.
#include "objectfixture.h"

#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fproject.h"
#include "platform/vnevents.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QSplitter>
#include <QtTest>

using namespace vn;
using namespace maintest;

// Qt Test runs each private slot as a test in declaration order, with init before and cleanup
// after each one; the simulator handle and the one main window persist across all tests, so
// anything a test leaves in the simulator's schemas stays visible to later tests.
class TestObjectTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void treeByUserAfterLogon();
    void aUserWhoOwnsNothingSeesTheSchemaThatHoldsTheWork();
    void treeOrdersAndUserModes();
    // Qt Test calls this _data slot first and then runs nodeStatementsAndRows once per row it
    // adds, with QFETCH reading that row's columns.
    void nodeStatementsAndRows_data();
    void nodeStatementsAndRows();
    void everyKindListShowsALinkOnce();
    void recycleBinHiddenFrom10g();
    void findBoxPatternAndHistory();
    void schemaFilterDialog();
    void renameInPlace();
    void columnWidthsKeptPerList();
    void reloadMessageRefills();
    void openFromListThroughTheFactory();
    void openEditorRules();
    void newObjectActions();
    void screenshotTreeAndFilteredList();

private:
    TfrmObject *logon(const QString &user, const QString &pw, const QString &server);
    // Selects the node and waits for the list the delayed change fills.
    void select(TfrmObject *w, const QStringList &path);
    // Control handle from LoadSimulator, passed to every Exec, Control and Statements call; null
    // until initTestCase runs.
    ControlFn sim = nullptr;
    // The single main window every connection window is created under; cleanup removes its child
    // windows between tests but keeps the window itself.
    std::unique_ptr<TfrmMain> main;
};

// Loads the simulator before creating anything in it, then gives each of the three aliases an
// instance with its version profile and a schema; the main window is made last.
void TestObjectTree::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    // These aliases are the server names logon passes later, and cleanup walks the same three to
    // drop their stored schema filters.
    for (const auto &[alias, profile] :
         {std::pair{"T817", "8.1.7"}, {"T9201", "9.2.0.1"}, {"T10204", "10.2.0.4"}}) {
        CreateInstance(sim, alias, profile);
        CreateSchema(sim, alias);
    }
    main = maintest::QuietMain();
}

// Tests change TreeSort, TreeData, ShowLevel0, TypeIndex, OpenMode and DefTopRecord through
// Settings(), so the options are reset to defaults here before every test. The temp folder carries
// the process id, e.g. pid 4242 gives tempPath + "/vn-objecttree-4242/".
void TestObjectTree::init()
{
    Settings().Option = TvnOption{};
    Settings().Option.TempDir = QDir::tempPath() + u"/vn-objecttree-"_qs +
                                QString::number(QCoreApplication::applicationPid()) + u'/';
}

// Each form is deleted through its parent widget, so the frame around it goes too, and the form
// goes with it as that frame's child. The database combo and each server's stored schema filter
// are cleared so one test's logon or filter choice does not reach the next.
void TestObjectTree::cleanup()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    main->cmbDBName->clear();
    for (const char *server : {"T817", "T9201", "T10204"})
        SettingsRegistry().deleteKey(SchemaFilterKey(QString::fromLatin1(server)));
}

// Create takes the password before the user name and the server last; the 0 is passed through
// unchanged. Most callers use the result without a null check.
TfrmObject *TestObjectTree::logon(const QString &user, const QString &pw, const QString &server)
{
    return TfrmObject::Create(main.get(), 0, pw, user, server);
}

// Tests pass an empty path to reach the tree's root node.
void TestObjectTree::select(TfrmObject *w, const QStringList &path)
{
    QTreeWidgetItem *node = Node(w->lstTree, path);
    // A failed QVERIFY2 inside this helper returns from select only; the failure is recorded, but
    // the calling test goes on.
    QVERIFY2(node, qPrintable(path.join(u'/')));
    // A header no refill leaves behind marks the list as not refilled yet.
    w->lstObject->setHeaderLabels({u"-"_qs});
    // Choosing the node that is selected already changes nothing; the user
    // refreshes then.
    if (w->lstTree->currentItem() == node)
        w->RefreshList(false);
    w->lstTree->setCurrentItem(node);
    // The list follows 50 ms after the selection.
    QTRY_VERIFY(w->lstObject->columnCount() == 0 || w->lstObject->headerItem()->text(0) != u"-"_qs);
}

// Logs on as scott to 10.2 and checks the default by-user tree: the login user's node is selected
// and expanded, and the other users are sorted with PUBLIC last.
void TestObjectTree::treeByUserAfterLogon()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T10204"_qs);
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    QCOMPARE(w->lstTree->topLevelItemCount(), 1);
    QCOMPARE(root->text(0), u"T10204"_qs);
    QCOMPARE(root->data(0, Qt::UserRole).toInt(), 1);
    QTreeWidgetItem *scott = Node(w->lstTree, {u"SCOTT"_qs});
    QVERIFY(scott);
    QCOMPARE(w->lstTree->currentItem(), scott);
    QVERIFY(scott->isExpanded());
    QCOMPARE(scott->data(0, Qt::UserRole).toInt(), 3);
    QCOMPARE(Node(w->lstTree, {u"HR"_qs})->data(0, Qt::UserRole).toInt(), 2);
    // The login user's node carries 22 kind nodes, from TABLE first to CONSTRAINT last.
    QCOMPARE(scott->childCount(), 22);
    QCOMPARE(scott->child(0)->text(0), u"TABLE"_qs);
    QCOMPARE(scott->child(21)->text(0), u"CONSTRAINT"_qs);
    QTreeWidgetItem *pub = root->child(root->childCount() - 1);
    QCOMPARE(pub->text(0), u"PUBLIC"_qs);
    QCOMPARE(pub->childCount(), 2);
    // The users come in order; PUBLIC last.
    QStringList users;
    // The loop stops one short of the last child so PUBLIC stays out of the sort check.
    for (int i = 0; i < root->childCount() - 1; ++i)
        users << root->child(i)->text(0);
    QStringList sorted = users;
    sorted.sort();
    QCOMPARE(users, sorted);
    QVERIFY(!users.contains(u"PUBLIC"_qs));
    // Building the tree does not fill the list.
    QTest::qWait(80);
    QCOMPARE(w->lstObject->topLevelItemCount(), 0);
    QCOMPARE(w->lstObject->columnCount(), 0);
    // The window's layout holds a tree on the left and the list on the right.
    QVERIFY(w->pnlFind->isVisibleTo(w));
    QCOMPARE(w->spl1->widget(0), w->pnlTree);
}

// On 9.2 a user who owns only four synonyms onto scott's tables logs on; the window opens on SCOTT
// rather than on the user's own node.
void TestObjectTree::aUserWhoOwnsNothingSeesTheSchemaThatHoldsTheWork()
{
    // A user of no objects of its own but synonyms for another schema's,
    // who may see every schema, as the operating system's account of the
    // demo database is.
    Exec(sim, "T9201", "SYS", "CREATE USER nobody IDENTIFIED BY nobody");
    Exec(sim, "T9201", "SYS", "GRANT CONNECT, DBA TO nobody");
    // One synonym per scott table: EMP, DEPT, BONUS and SALGRADE, each created under nobody.
    for (const char *table : {"EMP", "DEPT", "BONUS", "SALGRADE"})
        Exec(sim, "T9201", "SYS",
             std::string("CREATE SYNONYM nobody.") + table + " FOR scott." + table);
    TfrmObject *w = logon(u"nobody"_qs, u"nobody"_qs, u"T9201"_qs);
    QVERIFY(w);
    QVERIFY(w->lstTree->currentItem());
    // SCOTT holds more than HR; SYS and SYSTEM hold the database's own.
    QCOMPARE(w->lstTree->currentItem()->text(0), u"SCOTT"_qs);
    QVERIFY(w->lstTree->currentItem()->isExpanded());
    // The user's own node carries the value 3, the same value scott's own node carries in
    // treeByUserAfterLogon.
    QCOMPARE(Node(w->lstTree, {u"NOBODY"_qs})->data(0, Qt::UserRole).toInt(), 3);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    QVERIFY2(Captions(w->lstObject).contains(u"EMP"_qs), qPrintable(Captions(w->lstObject).join(u'|')));
    // A user with objects of its own opens on them, as before.
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs, u"T9201"_qs);
    QCOMPARE(hr->lstTree->currentItem()->text(0), u"HR"_qs);
}

// Switches between by-user and by-kind tree orders and user display modes on 8.1.7, then hides a
// kind through the options.
void TestObjectTree::treeOrdersAndUserModes()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T817"_qs);
    // No Java below 8.1.1? 8.1.7 has it; types and libraries too.
    QTreeWidgetItem *scott = Node(w->lstTree, {u"SCOTT"_qs});
    QCOMPARE(scott->childCount(), 22);
    // The by-kind order is stored as TreeSort 1, and the selection moves to the root.
    w->btnTree2->click();
    QCOMPARE(Settings().Option.TreeSort, 1);
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    QCOMPARE(w->lstTree->currentItem(), root);
    QCOMPARE(root->child(0)->text(0), u"TABLE"_qs);
    QCOMPARE(root->child(0)->data(0, Qt::UserRole).toInt(), 45);
    // In by-kind order the path runs kind first, then owner.
    QVERIFY(Node(w->lstTree, {u"TABLE"_qs, u"SCOTT"_qs}));
    QVERIFY(!Node(w->lstTree, {u"SYNONYM"_qs, u"PUBLIC"_qs}));
    // The tooltip of btnLevel1 follows the tree order; compare the text checked after switching
    // back below.
    QCOMPARE(w->btnLevel1->toolTip(), u"オブジェクトタイプ選択時にオブジェクト一覧を表示する"_qs);

    // cmbTreeChange is called directly after the index is set; index 1 becomes UserDisplayMode 1,
    // which leaves one user under TABLE.
    w->cmbTree->setCurrentIndex(1);
    w->cmbTreeChange();
    QCOMPARE(w->UserDisplayMode, 1);
    QCOMPARE(Node(w->lstTree, {u"TABLE"_qs})->childCount(), 1);
    // Back in by-user order with mode 1 still on, the root holds only SCOTT.
    w->btnTree1->click();
    QCOMPARE(w->lstTree->topLevelItem(0)->childCount(), 1);
    QCOMPARE(w->lstTree->topLevelItem(0)->child(0)->text(0), u"SCOTT"_qs);
    QCOMPARE(w->btnLevel1->toolTip(), u"ユーザー選択時にオブジェクト一覧を表示する"_qs);

    // Settings hide kinds.
    Settings().Option.TypeIndex = false;
    // BuildTree is called to apply the changed option; the count drops from 22 to 21 and the INDEX
    // node is gone.
    w->BuildTree();
    QCOMPARE(Node(w->lstTree, {u"SCOTT"_qs})->childCount(), 21);
    QVERIFY(!Node(w->lstTree, {u"SCOTT"_qs, u"INDEX"_qs}));
}

// Each row gives the server, login user, TreeSort, TreeData, the node path, the exact statement
// the journal must hold, names that must appear and names that must not.
void TestObjectTree::nodeStatementsAndRows_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("treeSort");
    QTest::addColumn<bool>("treeData");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("absent");

    // The shared head of the ALL_OBJECTS statement ends at "WHERE OWNER ", so each row appends its
    // own LIKE clauses; note the journal text has no space in "LIKE'%'".
    const QString general =
        u"SELECT OBJECT_TYPE, OBJECT_NAME || DECODE(SUBOBJECT_NAME , NULL, NULL, '.' || "
        "SUBOBJECT_NAME) OBJECT_NAME, OWNER, OBJECT_TYPE, DECODE(STATUS, 'INVALID', '*', ' ') "
        "STATUS, CREATED, GREATEST(LAST_DDL_TIME, TO_DATE(DECODE(TIMESTAMP, '0000-00-00:00:00:00', "
        "TO_CHAR(LAST_DDL_TIME, 'YYYY-MM-DD:HH24:MI:SS'), TIMESTAMP), 'yyyy-mm-dd:hh24:mi:ss')), "
        "OBJECT_NAME, SUBOBJECT_NAME FROM ALL_OBJECTS WHERE OWNER "_qs;
    QTest::newRow("procedure node, 9.2")
        << u"T9201"_qs << u"scott"_qs << 0 << false << QStringList{u"SCOTT"_qs, u"PROCEDURE"_qs}
        << general + u"LIKE 'SCOTT' AND OBJECT_TYPE LIKE 'PROCEDURE' AND OBJECT_NAME LIKE'%'"_qs
        << QStringList{u"P1"_qs} << QStringList{u"EMP"_qs};
    // On 10.2 a second line excludes recycle bin entries, both by purge object id and by name.
    QTest::newRow("index node, 10.2, recycle bin")
        << u"T10204"_qs << u"scott"_qs << 0 << false << QStringList{u"SCOTT"_qs, u"INDEX"_qs}
        << general + u"LIKE 'SCOTT' AND OBJECT_TYPE LIKE 'INDEX' AND OBJECT_NAME LIKE'%'\n"
                     "AND (OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN) AND "
                     "OBJECT_NAME NOT IN (SELECT OBJECT_NAME FROM USER_RECYCLEBIN))"_qs
        << QStringList{u"EMP_NAME_IX"_qs} << QStringList{u"EMP"_qs};
    // systemx logs on with TreeSort 1, so the path is kind then owner; with TreeData on, the table
    // statement joins ALL_TAB_COMMENTS and skips dropped tables.
    QTest::newRow("table node with TreeData, DBA, by kind")
        << u"T10204"_qs << u"systemx"_qs << 1 << true << QStringList{u"TABLE"_qs, u"SCOTT"_qs}
        << u"SELECT 'TABLE', B.TABLE_NAME, B.OWNER, 'TABLE', B.TABLESPACE_NAME, B.PCT_FREE, "
           "B.PCT_USED, B.NUM_ROWS, B.AVG_ROW_LEN, B.BACKED_UP, C.COMMENTS FROM ALL_TABLES B, "
           "ALL_TAB_COMMENTS C WHERE B.OWNER = C.OWNER AND B.TABLE_NAME = C.TABLE_NAME AND B.OWNER "
           "LIKE 'SCOTT' AND B.TABLE_NAME LIKE'%'\nAND B.DROPPED <> 'YES'"_qs
        << QStringList{u"EMP"_qs, u"DEPT"_qs} << QStringList{u"HR_EMP"_qs, u"EMP_V"_qs};
    // scott browsing HR's views on 8.1.7; this statement aliases ALL_OBJECTS as B and joins C for
    // the comments.
    QTest::newRow("view node, 8.1.7")
        << u"T817"_qs << u"scott"_qs << 0 << false << QStringList{u"HR"_qs, u"VIEW"_qs}
        << u"SELECT B.OBJECT_TYPE, B.OBJECT_NAME || DECODE(B.SUBOBJECT_NAME , NULL, NULL, '.' || "
           "B.SUBOBJECT_NAME) OBJECT_NAME, B.OWNER, B.OBJECT_TYPE, DECODE(B.STATUS, 'INVALID', "
           "'*', ' ') STATUS, B.CREATED, GREATEST(B.LAST_DDL_TIME, TO_DATE(DECODE(B.TIMESTAMP, "
           "'0000-00-00:00:00:00', TO_CHAR(B.LAST_DDL_TIME, 'YYYY-MM-DD:HH24:MI:SS'), "
           "B.TIMESTAMP), 'yyyy-mm-dd:hh24:mi:ss')), C.COMMENTS, B.OBJECT_NAME, B.SUBOBJECT_NAME "
           "FROM ALL_OBJECTS B, "
           "ALL_TAB_COMMENTS C WHERE B.OWNER = C.OWNER AND B.OBJECT_NAME = C.TABLE_NAME AND "
           "B.OWNER LIKE 'HR' AND B.OBJECT_TYPE LIKE 'VIEW' AND B.OBJECT_NAME LIKE'%'"_qs
        << QStringList{u"HR_V"_qs} << QStringList{u"EMP_V"_qs};
    QTest::newRow("sequence node with TreeData")
        << u"T9201"_qs << u"scott"_qs << 0 << true << QStringList{u"SCOTT"_qs, u"SEQUENCE"_qs}
        << u"SELECT 'SEQUENCE', SEQUENCE_NAME, SEQUENCE_OWNER, 'SEQUENCE', LAST_NUMBER, MIN_VALUE, "
           "MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE FROM ALL_SEQUENCES WHERE "
           "SEQUENCE_OWNER LIKE 'SCOTT' AND SEQUENCE_NAME LIKE'%'"_qs
        << QStringList{u"EMP_SEQ"_qs} << QStringList{};
    // For the systemx login on 10.2 the public synonym statement reads DBA_SYNONYMS; scott's own
    // synonym S1 must not show.
    QTest::newRow("public synonyms, 10.2 DBA")
        << u"T10204"_qs << u"systemx"_qs << 0 << true << QStringList{u"PUBLIC"_qs, u"SYNONYM"_qs}
        << u"SELECT 'SYNONYM', SYNONYM_NAME, OWNER, 'SYNONYM', TABLE_NAME, TABLE_OWNER, DB_LINK FROM "
           "DBA_SYNONYMS WHERE OWNER LIKE 'PUBLIC' AND SYNONYM_NAME LIKE'%'"_qs
        << QStringList{u"PS1"_qs} << QStringList{u"S1"_qs};
    QTest::newRow("database links, plain")
        << u"T9201"_qs << u"scott"_qs << 0 << false << QStringList{u"SCOTT"_qs, u"DATABASE LINK"_qs}
        << u"SELECT 'DATABASE LINK', DB_LINK, OWNER, 'DATABASE LINK', USERNAME, HOST, CREATED FROM "
           "ALL_DB_LINKS WHERE OWNER LIKE 'SCOTT' AND DB_LINK LIKE'%'"_qs
        << QStringList{u"L1"_qs} << QStringList{};
    // No rows are required; EMP must be absent because this list holds constraints, not tables.
    QTest::newRow("constraints, 10.2")
        << u"T10204"_qs << u"scott"_qs << 0 << false << QStringList{u"SCOTT"_qs, u"CONSTRAINT"_qs}
        << u"SELECT 'CONSTRAINT', C.CONSTRAINT_NAME, C.OWNER, 'CONSTRAINT', C.CONSTRAINT_TYPE, "
           "C.TABLE_NAME, C.STATUS FROM ALL_TABLES B, ALL_CONSTRAINTS C WHERE C.OWNER LIKE 'SCOTT' "
           "AND C.CONSTRAINT_NAME LIKE'%' AND C.OWNER = B.OWNER AND C.TABLE_NAME = B.TABLE_NAME AND "
           "B.DROPPED <> 'YES'"_qs
        << QStringList{} << QStringList{u"EMP"_qs};
}

void TestObjectTree::nodeStatementsAndRows()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(int, treeSort);
    QFETCH(bool, treeData);
    QFETCH(QStringList, path);
    QFETCH(QString, statement);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, absent);
    Settings().Option.TreeSort = treeSort;
    Settings().Option.TreeData = treeData;
    // scott's password is tiger, and any other user in the table logs on with manager.
    TfrmObject *w = logon(user, user == u"scott"_qs ? u"tiger"_qs : u"manager"_qs, server);
    // The journal is cleared after logon so only the statements the selection sends are searched.
    Control(sim, "journal.clear alias=" + server.toStdString());
    select(w, path);
    const QStringList sent = Statements(sim, server.toStdString());
    // The expected statement must equal one sent statement exactly; on failure all of them are
    // printed, separated by dashed lines.
    QVERIFY2(sent.contains(statement), qPrintable(sent.join(u"\n----\n"_qs)));
    const QStringList shown = Captions(w->lstObject);
    for (const QString &row : rows)
        QVERIFY2(shown.contains(row), qPrintable(row + u" not in "_qs + shown.join(u','))); 
    for (const QString &row : absent)
        QVERIFY2(!shown.contains(row), qPrintable(row));
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
        // Owner and type in the first two sub-items, the kind as the image.
        QCOMPARE(item->text(1), path.size() == 2 && treeSort == 0 ? path[0] : path[1]);
        // The kind stored on the item must match the kind derived from the type text in column 2.
        QCOMPARE(TfrmObject::ItemKind(item), ObjectTypeToKind(item->text(2)));
    }
    // The list comes sorted by name.
    QStringList sorted = shown;
    // The expected order is built with the same CompareListTexts comparison, called with false,
    // rather than a plain string sort.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return CompareListTexts(a, b, false) < 0; });
    QCOMPARE(shown, sorted);
    // Status pane 2 shows the row count followed by a fixed text, e.g. one row gives "1" followed
    // by that text.
    QCOMPARE(main->StatusText(2), QString::number(shown.size()) + u"個のオブジェクトがあります。"_qs);
}

// Selecting the user's node lists every kind at once; the database link L1 must appear exactly
// once, and HR's table must not.
void TestObjectTree::everyKindListShowsALinkOnce()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T10204"_qs);
    select(w, {u"SCOTT"_qs});
    const QStringList shown = Captions(w->lstObject);
    QCOMPARE(shown.count(u"L1"_qs), 1);
    for (const char *name : {"EMP", "DEPT", "EMP_NAME_IX", "EMP_V", "EMP_SEQ", "P1", "S1"})
        QVERIFY2(shown.contains(QString::fromLatin1(name)), name);
    QVERIFY(!shown.contains(u"HR_EMP"_qs));
    // The all-kinds list uses the SOURCE column set: 7 columns, with the status header in column
    // 3.
    QCOMPARE(w->ColumnKeyPrefix, u"SOURCE"_qs);
    QCOMPARE(w->lstObject->columnCount(), 7);
    QCOMPARE(w->lstObject->headerItem()->text(3), u"状態"_qs);
    QTreeWidgetItem *link = Item(w->lstObject, u"L1"_qs);
    // The link's stored kind is 64 and its stored type text is "DATABASE LINK".
    QCOMPARE(TfrmObject::ItemKind(link), 64);
    QCOMPARE(TfrmObject::ItemType(link), u"DATABASE LINK"_qs);
    // The root lists every user's objects the login user may see.
    select(w, {});
    QVERIFY(Captions(w->lstObject).contains(u"HR_V"_qs));
    QVERIFY(!Captions(w->lstObject).contains(u"HR_EMP"_qs));
    QVERIFY(Captions(w->lstObject).contains(u"PS1"_qs));
    // Without ShowLevel0 the root gives an empty list without columns.
    w->btnLevel0->click();
    QVERIFY(!Settings().Option.ShowLevel0);
    w->RefreshList(false);
    QCOMPARE(w->lstObject->columnCount(), 0);
    QCOMPARE(w->lstObject->topLevelItemCount(), 0);
}

// Creates and drops table GONE on 10.2 before logging on; neither its name nor any "BIN$" name may
// appear in scott's table list.
void TestObjectTree::recycleBinHiddenFrom10g()
{
    Exec(sim, "T10204", "SCOTT", "CREATE TABLE GONE (A NUMBER)");
    Exec(sim, "T10204", "SCOTT", "DROP TABLE GONE");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T10204"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    const QStringList shown = Captions(w->lstObject);
    QVERIFY(shown.contains(u"EMP"_qs));
    for (const QString &name : shown)
        QVERIFY2(!name.startsWith(u"BIN$"_qs) && name != u"GONE"_qs, qPrintable(name));
    // The table's comment shows in the general list.
    QCOMPARE(Item(w->lstObject, u"DEPT"_qs)->text(6), u"部署"_qs);
}

// Covers the find box: upper-casing, the LIKE pattern, literal % patterns, history order and
// persistence, and the search action that ignores the box.
void TestObjectTree::findBoxPatternAndHistory()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    select(w, {u"SCOTT"_qs});
    // Cleared after the selection so that the first journal entry below is the find statement.
    Control(sim, "journal.clear alias=T9201");
    w->cmbFind->setFocus();
    w->cmbFind->lineEdit()->clear();
    QTest::keyClicks(w->cmbFind->lineEdit(), u"emp_"_qs);
    // The box writes upper case unless names keep the case typed.
    QCOMPARE(w->cmbFind->currentText(), u"EMP_"_qs);
    // Without % the text is wrapped as %EMP_%; "_" matches one character, so EMP itself, with
    // nothing after it, drops out, and EMP_NAME_IX, EMP_SEQ and EMP_V remain.
    QTest::keyClick(w->cmbFind->lineEdit(), Qt::Key_Return);
    const QStringList shown = Captions(w->lstObject);
    QCOMPARE(shown, (QStringList{u"EMP_NAME_IX"_qs, u"EMP_SEQ"_qs, u"EMP_V"_qs}));
    QVERIFY(Statements(sim, "T9201").first().contains(u"AND OBJECT_NAME LIKE'%EMP_%'"_qs));
    QCOMPARE(w->cmbFind->itemText(0), u"EMP_"_qs);
    // A pattern with % is taken as typed.
    w->cmbFind->lineEdit()->setText(u"D%"_qs);
    w->btnWhere->click();
    QCOMPARE(Captions(w->lstObject), QStringList{u"DEPT"_qs});
    // The history now holds two entries, the newest first.
    QCOMPARE(w->cmbFind->count(), 2);
    QCOMPARE(w->cmbFind->itemText(0), u"D%"_qs);
    // Searching again moves the text to the top, once.
    w->cmbFind->lineEdit()->setText(u"EMP_"_qs);
    w->btnWhere->click();
    // Searching an entry already in the history moves it to the top without adding a copy, so the
    // count stays 2.
    QCOMPARE(w->cmbFind->count(), 2);
    QCOMPARE(w->cmbFind->itemText(0), u"EMP_"_qs);
    QStringList stored;
    // The stored history, read back with "%" for both arguments, has the same order as the box.
    LoadWhereHistory(u"%"_qs, u"%"_qs, stored);
    QCOMPARE(stored, (QStringList{u"EMP_"_qs, u"D%"_qs}));
    // The search action leaves the find text out.
    w->RefreshList(true);
    QVERIFY(Captions(w->lstObject).contains(u"DEPT"_qs));
    QVERIFY(Captions(w->lstObject).contains(u"P1"_qs));
}

// RecordedMessages collects message boxes instead of showing them; the test drives the schema
// filter dialog through whenModal handlers.
void TestObjectTree::schemaFilterDialog()
{
    RecordedMessages messages;
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, u"T9201"_qs);
    // Cancel keeps the mode.
    whenModal([](QDialog *dlg) { dlg->reject(); });
    w->cmbTree->setCurrentIndex(2);
    w->cmbTreeChange();
    QCOMPARE(w->cmbTree->currentIndex(), 0);
    QCOMPARE(w->UserDisplayMode, 0);

    bool refused = false;
    // The handler first presses OK with nothing checked: the dialog stays visible and one message
    // is recorded. It then checks HR and SCOTT and presses OK again.
    whenModal([&](QDialog *dlg) {
        auto *list = dlg->findChild<QListWidget *>(u"chkUserList"_qs);
        // A failing QVERIFY here returns from the lambda only; the dialog would then stay open.
        QVERIFY(list);
        QCOMPARE(dlg->windowTitle(), u"表示ユーザー設定"_qs);
        QCOMPARE(list->item(list->count() - 1)->text(), u"PUBLIC"_qs);
        dlg->findChild<QPushButton *>(u"btnOK"_qs)->click();
        refused = dlg->isVisible();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == u"HR"_qs || list->item(i)->text() == u"SCOTT"_qs)
                list->item(i)->setCheckState(Qt::Checked);
        dlg->findChild<QPushButton *>(u"btnOK"_qs)->click();
    });
    w->cmbTree->setCurrentIndex(2);
    w->cmbTreeChange();
    QVERIFY(refused);
    QCOMPARE(messages.texts, QStringList{u"所属するユーザーを最低一つは選択して下さい。"_qs});
    QCOMPARE(w->UserDisplayMode, 2);
    // The choice is stored per server, and the filtered tree shows only the two chosen users under
    // the root.
    QCOMPARE(StoredSchemaFilter(u"T9201"_qs), (QStringList{u"HR"_qs, u"SCOTT"_qs}));
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    QCOMPARE(root->childCount(), 2);
    // The root of a filtered tree lists the filter's owners.
    Control(sim, "journal.clear alias=T9201");
    select(w, {});
    // The root statement lists exactly the chosen owners, so HR's table appears and the PUBLIC
    // synonym PS1 does not.
    QVERIFY(Statements(sim, "T9201").first().contains(u"WHERE OWNER IN ('HR','SCOTT') AND"_qs));
    QVERIFY(Captions(w->lstObject).contains(u"HR_EMP"_qs));
    QVERIFY(!Captions(w->lstObject).contains(u"PS1"_qs));
    // The dialog shows the stored choice next time.
    whenModal([](QDialog *dlg) {
        auto *list = dlg->findChild<QListWidget *>(u"chkUserList"_qs);
        QStringList checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                checked << list->item(i)->text();
        QCOMPARE(checked, (QStringList{u"HR"_qs, u"SCOTT"_qs}));
        dlg->reject();
    });
    // The dialog opened directly reports false when rejected.
    QVERIFY(!TfrmProject::Execute(w));
}

// Creates two tables on 9.2 and renames one in place through F2, once with success and once with a
// name the server refuses.
void TestObjectTree::renameInPlace()
{
    RecordedMessages messages;
    Exec(sim, "T9201", "SCOTT", "CREATE TABLE RN1 (A NUMBER)");
    Exec(sim, "T9201", "SCOTT", "CREATE TABLE RN_TAKEN (A NUMBER)");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    main->show();
    select(w, {u"SCOTT"_qs});
    // lstObjectEditing tells whether an item may be renamed: scott's table RN1 may, the procedure
    // P1 may not, nor HR's view HR_V.
    QVERIFY(!w->lstObjectEditing(Item(w->lstObject, u"P1"_qs)));
    QVERIFY(w->lstObjectEditing(Item(w->lstObject, u"RN1"_qs)));
    select(w, {u"HR"_qs});
    QVERIFY(!w->lstObjectEditing(Item(w->lstObject, u"HR_V"_qs)));
    // Returns to SCOTT so that RN1 is in the list again for the edit below.
    select(w, {u"SCOTT"_qs});

    QTreeWidgetItem *item = Item(w->lstObject, u"RN1"_qs);
    w->lstObject->setCurrentItem(item);
    Control(sim, "journal.clear alias=T9201");
    QTest::keyClick(w->lstObject, Qt::Key_F2);
    // The in-place editor is found as a QLineEdit child of the list.
    auto *editor = w->lstObject->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(u"rn2"_qs);
    QTest::keyClick(editor, Qt::Key_Return);
    // The lower-case "rn2" comes back upper-cased, both in the caption and in the RENAME
    // statement.
    QTRY_COMPARE(item->text(0), u"RN2"_qs);
    QVERIFY(Statements(sim, "T9201").contains(u"RENAME RN1 TO RN2"_qs));
    // A separate query confirms the server holds RN2; the query is closed right after the check.
    auto *q = w->OpenQuery(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'RN2'"_qs);
    QCOMPARE(q->Fields()[0]->AsString(), u"1"_qs);
    q->Close();

    // A name the server refuses: the caption stays and the error shows.
    w->lstObject->setCurrentItem(item);
    QTest::keyClick(w->lstObject, Qt::Key_F2);
    editor = w->lstObject->findChild<QLineEdit *>();
    QVERIFY(editor);
    // RN_TAKEN already exists, so the server answers ORA-00955, one message is recorded and the
    // caption keeps RN2.
    editor->setText(u"RN_TAKEN"_qs);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts.first().contains(u"ORA-00955"_qs));
    QCOMPARE(item->text(0), u"RN2"_qs);
    main->hide();
}

// The general list starts column 6 at 200; after it is widened to 333, moving to another list
// stores the width under prefix plus column number, e.g. "SOURCE" and 6 give "SOURCE6".
void TestObjectTree::columnWidthsKeptPerList()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    select(w, {u"SCOTT"_qs});
    QCOMPARE(w->lstObject->columnWidth(6), 200);
    w->lstObject->setColumnWidth(6, 333);
    Settings().Option.TreeData = true;
    select(w, {u"SCOTT"_qs, u"SEQUENCE"_qs});
    QCOMPARE(w->ColumnKeyPrefix, u"SEQUENCE"_qs);
    QCOMPARE(SettingsRegistry()
                 .readInteger(SettingsKey(u"GUI\\OBJECT"_qs), u"SOURCE6"_qs)
                 .value_or(-1),
             qint64(333));
    // In the sequence list the header of column 3 is right-aligned.
    QCOMPARE(w->lstObject->headerItem()->textAlignment(3) & Qt::AlignRight, int(Qt::AlignRight));
    select(w, {u"SCOTT"_qs, u"PROCEDURE"_qs});
    // The procedure list shows the 333 stored before.
    QCOMPARE(w->lstObject->columnWidth(6), 333);
}

void TestObjectTree::reloadMessageRefills()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    QVERIFY(!Captions(w->lstObject).contains(u"LATE"_qs));
    Exec(sim, "T9201", "SCOTT", "CREATE TABLE LATE (A NUMBER)");
    // sendMessage returns after the refill, so the next check needs no wait.
    QVERIFY(platform::sendMessage(w, platform::WM_RELOAD));
    QVERIFY(Captions(w->lstObject).contains(u"LATE"_qs));
    // The table is dropped because T9201 is shared with later tests.
    Exec(sim, "T9201", "SCOTT", "DROP TABLE LATE");
}

// RecordingFactory builds only the listed classes and records each open with its class, arguments
// and connection.
void TestObjectTree::openFromListThroughTheFactory()
{
    RecordingFactory factory({u"TfrmTable"_qs, u"TfrmSeq"_qs, u"TfrmView"_qs});
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    main->show();
    select(w, {u"SCOTT"_qs});
    Settings().Option.OpenMode = 1;
    // Double click: the start page of OpenMode, no row limit.
    QTreeWidgetItem *emp = Item(w->lstObject, u"EMP"_qs);
    emp->setSelected(true);
    // The signal is emitted directly rather than through mouse events.
    w->lstObject->itemDoubleClicked(emp, 0);
    QCOMPARE(factory.Opened.size(), 1);
    QCOMPARE(factory.Opened[0].ClassName, u"TfrmTable"_qs);
    QCOMPARE(factory.Opened[0].Args.Owner, u"SCOTT"_qs);
    QCOMPARE(factory.Opened[0].Args.Name, u"EMP"_qs);
    // With OpenMode 1 the double click asks for page 1 and no row limit.
    QCOMPARE(factory.Opened[0].Args.Page, 1);
    QCOMPARE(factory.Opened[0].Args.RowLimit, 0);
    QCOMPARE(factory.Opened[0].Connection, w);
    // The editor is the connection window's, and the item was deselected.
    auto *editor = qobject_cast<TvnForm *>(main->ChildForms().last());
    QVERIFY(editor);
    QCOMPARE(editor->ObjectWindow(), w);
    QCOMPARE(main->OwnedForms(w), QList<QWidget *>{editor});
    // After opening, the main window lists the editor as owned by this connection window, and the
    // item is no longer selected.
    QVERIFY(!emp->isSelected());

    // Enter on two items: each opens (the open one comes forward instead).
    Item(w->lstObject, u"EMP"_qs)->setSelected(true);
    Item(w->lstObject, u"EMP_SEQ"_qs)->setSelected(true);
    QTest::keyClick(w->lstObject, Qt::Key_Return);
    // Both items go through the factory, so the record grows from 1 to 3, but EMP's existing
    // editor is reused: the window owns 2 editors, not 3.
    QCOMPARE(factory.Opened.size(), 3);
    QCOMPARE(factory.Opened[2].ClassName, u"TfrmSeq"_qs);
    QCOMPARE(main->OwnedForms(w).size(), 2);

    // The source and data actions choose their pages.
    Item(w->lstObject, u"EMP_V"_qs)->setSelected(true);
    w->findChild<QAction *>(u"actOpenSource"_qs)->trigger();
    QCOMPARE(factory.Opened.last().Args.Page, 1);
    QCOMPARE(factory.Opened.last().ClassName, u"TfrmView"_qs);
    // The view editor is closed so the next open starts fresh.
    main->ChildForms().last()->parentWidget()->close();

    // The row count question: "既定値にする" keeps the number.
    Item(w->lstObject, u"EMP_V"_qs)->setSelected(true);
    // The handler types 500 and checks every box before accepting; the open then asks for page 2
    // with 500 rows, and 500 becomes DefTopRecord.
    whenModal([](QDialog *dlg) {
        auto *edit = dlg->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setText(u"500"_qs);
        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            box->setChecked(true);
        dlg->accept();
    });
    w->findChild<QAction *>(u"actOpenDataTop"_qs)->trigger();
    QCOMPARE(factory.Opened.last().Args.Page, 2);
    QCOMPARE(factory.Opened.last().Args.RowLimit, 500);
    QCOMPARE(Settings().Option.DefTopRecord, 500);
    // Cancel opens nothing.
    const auto before = factory.Opened.size();
    Item(w->lstObject, u"EMP_V"_qs)->setSelected(true);
    whenModal([](QDialog *dlg) { dlg->reject(); });
    w->findChild<QAction *>(u"actOpenDataTop"_qs)->trigger();
    // A rejected row count question adds no record.
    QCOMPARE(factory.Opened.size(), before);
    // A kind without an editor opens nothing and nothing fails.
    w->lstObject->clearSelection();
    Item(w->lstObject, u"P1"_qs)->setSelected(true);
    w->findChild<QAction *>(u"actOpen"_qs)->trigger();
    // P1's kind has no class in this factory's list, so actOpen adds no record.
    QCOMPARE(factory.Opened.size(), before);
    main->hide();
}

// Calls OpenEditor directly to check: reuse of an open editor, the follow flag, a refused editor,
// and that closing the connection window frees its editors.
void TestObjectTree::openEditorRules()
{
    RecordingFactory factory({u"TfrmTable"_qs, u"TfrmSynonym"_qs, u"TfrmIndex"_qs});
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    // A partition opens its table, which the caller names.
    QWidget *first = w->OpenEditor(73, u"SCOTT"_qs, u"SALES"_qs, 0, false, 100);
    QVERIFY(first);
    QCOMPARE(factory.Opened.last().Args.Name, u"SALES"_qs);
    QCOMPARE(factory.Opened.last().Args.RowLimit, 0);
    // Already open: brought forward, nothing returned.
    QVERIFY(!w->OpenEditor(45, u"SCOTT"_qs, u"SALES"_qs, 0, false, 0));
    QCOMPARE(main->OwnedForms(w).size(), 1);
    // A synonym opened with the follow flag runs its open-target action.
    auto *syn = static_cast<RecordedEditor *>(w->OpenEditor(60, u"SCOTT"_qs, u"S1"_qs, 0, true, 0));
    QVERIFY(syn);
    QCOMPARE(syn->FollowCount, 1);
    auto *plain = static_cast<RecordedEditor *>(w->OpenEditor(60, u"SCOTT"_qs, u"S2"_qs, 0, false, 0));
    QCOMPARE(plain->FollowCount, 0);
    // Any failure of the editor means nothing opened.
    factory.Refuse = true;
    // With Refuse set the editor fails and OpenEditor returns null, though the factory still
    // recorded a TfrmIndex attempt.
    QVERIFY(!w->OpenEditor(46, u"SCOTT"_qs, u"EMP_NAME_IX"_qs, 0, false, 0));
    QCOMPARE(factory.Opened.last().ClassName, u"TfrmIndex"_qs);
    // Closing the connection window frees its editors (the logoff's box,
    // which names the windows that went, answered).
    QPointer<QWidget> alive(first);
    // Collects the logoff's message box so closing does not wait on it.
    maintest::RecordedMessages quiet;
    w->parentWidget()->close();
    QVERIFY(alive.isNull());
}

// With a factory that knows only TfrmSeq, checks the new-object actions on the user's node, on a
// kind node, and through the main window's buttons.
void TestObjectTree::newObjectActions()
{
    RecordingFactory factory({u"TfrmSeq"_qs});
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T9201"_qs);
    // Under the login user's node: the sub-menu of every kind.
    w->lstTree->setCurrentItem(Node(w->lstTree, {u"SCOTT"_qs}));
    // mnuObjectClick updates the actions for the current node: the sub-menu shows, the single
    // actNew is hidden, actNewSeq is enabled and actNewTable is not.
    w->mnuObjectClick();
    QAction *newSeq = w->findChild<QAction *>(u"actNewSeq"_qs);
    QVERIFY(newSeq->isEnabled());
    QVERIFY(!w->findChild<QAction *>(u"actNewTable"_qs)->isEnabled());
    QVERIFY(!w->findChild<QAction *>(u"actNew"_qs)->isVisible());
    QVERIFY(w->mnuNew->menuAction()->isVisible());
    newSeq->trigger();
    QCOMPARE(factory.Opened.size(), 1);
    QCOMPARE(factory.Opened[0].Args.Owner, u"SCOTT"_qs);
    // A new object opens with the owner set, an empty name and the New flag, and the editor
    // reports IsNew.
    QVERIFY(factory.Opened[0].Args.Name.isEmpty());
    QVERIFY(factory.Opened[0].Args.New);
    QVERIFY(qobject_cast<TvnForm *>(main->ChildForms().last())->IsNew());
    main->ChildForms().last()->parentWidget()->close();

    // On a kind node: the single action carries that kind.
    w->lstTree->setCurrentItem(Node(w->lstTree, {u"HR"_qs, u"SEQUENCE"_qs}));
    w->mnuObjectClick();
    QAction *one = w->findChild<QAction *>(u"actNew"_qs);
    QVERIFY(one->isVisible());
    QVERIFY(one->isEnabled());
    QVERIFY(!w->mnuNew->menuAction()->isVisible());
    one->trigger();
    QCOMPARE(factory.Opened.size(), 2);
    QCOMPARE(factory.Opened[1].ClassName, u"TfrmSeq"_qs);
    // Even under HR's node the new sequence is recorded with owner SCOTT, the login user.
    QCOMPARE(factory.Opened[1].Args.Owner, u"SCOTT"_qs);
    main->ChildForms().last()->parentWidget()->close();
    w->lstTree->setCurrentItem(Node(w->lstTree, {u"HR"_qs, u"TABLE"_qs}));
    w->mnuObjectClick();
    // The same action object turns disabled on a TABLE node.
    QVERIFY(!one->isEnabled());

    // The main window's new-object button reaches the same action.
    main->cmbDBNameChange();
    auto *button = main->findChild<QToolButton *>(u"btnNewSeq"_qs);
    QVERIFY(button->isEnabled());
    QVERIFY(!main->findChild<QToolButton *>(u"btnNewTable"_qs)->isEnabled());
    button->click();
    QCOMPARE(factory.Opened.size(), 3);
    QVERIFY(factory.Opened[2].Args.New);
}

// Lays out the main window at 1100 by 640 with the connection window maximized, filters on EMP and
// saves a picture of it.
void TestObjectTree::screenshotTreeAndFilteredList()
{
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, u"T10204"_qs);
    main->resize(1100, 640);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    w->parentWidget()->showMaximized();
    select(w, {u"SCOTT"_qs});
    w->cmbFind->lineEdit()->setText(u"EMP"_qs);
    w->btnWhere->click();
    // "EMP" is wrapped as %EMP%, which matches EMP, EMP_NAME_IX, EMP_SEQ and EMP_V: four rows.
    QCOMPARE(Captions(w->lstObject).size(), 4);
    w->lstObject->topLevelItem(0)->setSelected(true);
    // Waits 50 ms so that the selection is painted before the grab.
    QTest::qWait(50);
    const QImage image = main->grab().toImage();
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_objecttree.png");
    QVERIFY(image.save(path));
    qInfo("connection window picture written to %s", qPrintable(path));
    main->hide();
}

// QTEST_MAIN supplies main() and runs every slot; the moc include is needed because this Q_OBJECT
// class is defined in the .cpp file.
QTEST_MAIN(TestObjectTree)
#include "tst_objecttree.moc"
