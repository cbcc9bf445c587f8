// The table editor against the simulator, opened as the object list opens
// it: the column grid against the catalogue (a fixture schema, the demo
// schema, an object table, 1,000 columns), columns added, changed, renamed
// and dropped through the preview with the catalogue read back, the grid's
// editing rules, names in lower case, Japanese and reserved words, delete,
// the tree of constraints, indexes and triggers with its actions checked
// against the catalogue, the hand-over to registered editors, and pictures
// of the pages.
#include "../../../main/gui/actionfixture.h"
#include "../../../controls/gui/modalscript.h"
#include "tablegui.h"

#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rstorage.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "sqltools/rdata.h"
#include "sqltext/vnmemo.h"

#include <QComboBox>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// Alias of the simulator instance that every case logs on to; initTestCase creates it, init clears
// its statement journal, and Statements reads back what was sent to it.
const char *const FrmtableAlias = "TB11107";

// The catalogue's columns: name|type|nullable in column order.
QStringList catalogueColumns(TfrmObject *w, const QString &owner, const QString &table)
{
    // Each catalogue row comes back as one string with its fields joined by '|', such as
    // "A|NUMBER|N". ORDER BY COLUMN_ID lines it up with the grid's row order, and NULLABLE's Y or
    // N matches the letter gridColumns derives from the NOT NULL check.
    return rowsOf(w,
                  u"SELECT COLUMN_NAME, DATA_TYPE, NULLABLE FROM ALL_TAB_COLUMNS WHERE OWNER = :O AND "
                  "TABLE_NAME = :T ORDER BY COLUMN_ID"_qs,
                  {owner, table});
}

// The grid's columns in the same form.
QStringList gridColumns(TfrmTable *e)
{
    QStringList out;
    // Row 0 is the header and the last row is the empty one kept for typing a new column, so only
    // rows 1 to RowCount()-2 are read. For example, three columns give RowCount 5 and rows 1 to 3.
    for (int r = 1; r < e->grdColumn->RowCount() - 1; ++r)
        out << e->grdColumn->Cells(0, r) + u'|' + e->grdColumn->Cells(1, r) + u'|' +
                   (e->grdColumn->IsChecked(3, r) ? u"N"_qs : u"Y"_qs);
    return out;
}

// A grid row: name, type, size, NOT NULL ("1" or ""), default, comment.
QStringList gridRow(TfrmTable *e, int row)
{
    // Cell texts come from Rows; column 3 is a check cell, so its state is read with IsChecked and
    // written as "1" or empty, the form the expected rows use.
    QStringList r = e->grdColumn->Rows(row);
    r[3] = e->grdColumn->IsChecked(3, row) ? u"1"_qs : QString();
    return r;
}

// A tree item: name|type|parameter|state under its root.
QStringList treeItems(TfrmTable *e, int root)
{
    QStringList out;
    // Roots are 0 for CONSTRAINT, 1 for INDEX and 2 for TRIGGER. When the root is missing, r is
    // null and the loop yields an empty list.
    QTreeWidgetItem *r = e->lstConst->topLevelItem(root);
    for (int i = 0; r && i < r->childCount(); ++i) {
        // value() gives an empty string for a missing sub-item, so a trigger without a parameter
        // reads as "TT_BI|TRIGGER||ENABLED".
        const TvnTreeNode *n = TvnTreeView::Node(r->child(i));
        out << QStringList{n->text(0), n->SubItems().value(0), n->SubItems().value(1), n->SubItems().value(2)}
                   .join(u'|');
    }
    return out;
}

// Returns the first child whose text matches exactly, or null when there is none; the drop checks
// rely on that null to show a node was removed.
QTreeWidgetItem *treeItem(TfrmTable *e, int root, const QString &name)
{
    QTreeWidgetItem *r = e->lstConst->topLevelItem(root);
    for (int i = 0; r && i < r->childCount(); ++i)
        if (r->child(i)->text(0) == name)
            return r->child(i);
    return nullptr;
}

// Clears the old selection first, so the menu actions that follow see this node alone as the
// current and selected item.
void selectNode(TfrmTable *e, QTreeWidgetItem *node)
{
    e->lstConst->clearSelection();
    e->lstConst->setCurrentItem(node);
    node->setSelected(true);
}

// The DDL the server ran that names the text.
QStringList ddlOf(const QStringList &all, const QString &text)
{
    // A statement is kept when it starts with one of the four verbs and contains the text
    // anywhere. The verbs share no prefix, so no statement is added twice. SELECTs that name the
    // table are never counted.
    QStringList out;
    for (const QString &s : all)
        for (const char *verb : {"CREATE ", "ALTER ", "DROP ", "COMMENT "})
            if (s.startsWith(QLatin1String(verb)) && s.contains(text))
                out << s;
    return out;
}

using tabletest::typeCell;

} // namespace

// Each private slot is one case run against the simulator. init logs the DBA session on before
// every case, and cleanup closes whatever windows the case left open.
class TestFrmTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gridShowsTheCatalogue_data();
    void gridShowsTheCatalogue();
    void demoSchemaTablesMatchTheCatalogue();
    void objectTableLoadsThroughItsView();
    void dbaReadsAnotherSchemasTable();
    void missingTableOpensNothing();
    void columnsChangeThroughThePreview();
    void reorderingCancelledInThePreviewChangesNothing();
    void gridEditingRules();
    void oddNamesAreQuoted_data();
    void oddNamesAreQuoted();
    void newTableIsCreated();
    void newTableKeepsItsColumnsOnTheStoragePage();
    void deleteAsksForCascadeAndPurge();
    void thousandColumnsOpen();
    void treeShowsConstraintsIndexesAndTriggers();
    void reloadAsksEachQueryOnce();
    void treeEnablesDisablesAndDrops();
    void treeStatementFailureKeepsTheTree();
    void treeOpensRegisteredEditors();
    void treeOpensTheIndexAndConstraintEditors();
    void handOverMenusStayDisabled();
    void dataPageShowsRowsAndFollowsTheColumns();
    void screenshots();

private:
    // Logs on to the alias as the given user and returns the session window. Editors are opened
    // from it, and rowsOf queries through it.
    TfrmObject *logon(const QString &user = u"scott"_qs, const QString &password = u"tiger"_qs,
                      const char *alias = FrmtableAlias);
    // Returns null when no table editor results. An empty name opens a new table, and page chooses
    // the tab shown first.
    TfrmTable *open(TfrmObject *w, const QString &name, int page = 0, const QString &owner = u"SCOTT"_qs);
    // Runs the text straight in the simulator as the user, without the editor; the cases use it to
    // build and drop their tables.
    void sql(const std::string &user, const std::string &text) { Exec(sim, FrmtableAlias, user, text); }
    // Control function of the loaded simulator; it stays null until initTestCase has run.
    ControlFn sim = nullptr;
    // Main window that parents every session and editor; it is shown so that exposure waits and
    // grabs work.
    std::unique_ptr<TfrmMain> main;
    // Session as systemx, made anew in each init. It reads the DBA_ views and other schemas'
    // catalogue to check what the editors did.
    TfrmObject *dba = nullptr;
};

// Order matters: folders and simulator first, then the instance and its schema, and the table
// editor registered before any OpenEditor runs.
void TestFrmTable::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmtableAlias, "11.1.0.7");
    CreateSchema(sim, FrmtableAlias);
    RegisterTableEditor();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTable::init()
{
    tabletest::quietDdlOptions();
    // Each case reads only the statements it made.
    Control(sim, std::string("journal.clear alias=") + FrmtableAlias);
    dba = logon(u"systemx"_qs, u"manager"_qs);
}

void TestFrmTable::cleanup()
{
    // Also closes windows a case left behind when a failed check returned before its actExit.
    closeAllWindows(main.get());
}

TfrmObject *TestFrmTable::logon(const QString &user, const QString &password, const char *alias)
{
    // Create takes the password before the user.
    return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(alias));
}

TfrmTable *TestFrmTable::open(TfrmObject *w, const QString &name, int page, const QString &owner)
{
    // qobject_cast turns any widget that is not a TfrmTable into null, so a null result covers
    // both a failed load and a different kind of window.
    return qobject_cast<TfrmTable *>(w->OpenEditor(45, owner, name, page, false, 0));
}

// Each row lists the grid cells name, type, size, NOT NULL, default and comment for the columns of
// the statement.
void TestFrmTable::gridShowsTheCatalogue_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("comment");
    // NUMBER(10,2) shows as "10,2" while a bare NUMBER has no size. A TIMESTAMP precision stays in
    // the type cell, a CHAR size keeps its unit, and DEFAULT NULL shows as no default.
    QTest::newRow("types, sizes, defaults")
        << u"CREATE TABLE TY (N NUMBER(10,2) NOT NULL, V VARCHAR2(20 CHAR) DEFAULT 'a', N2 NUMBER, "
           "D DATE DEFAULT NULL, R RAW(16), C CHAR(3), F FLOAT(20), NV NVARCHAR2(10), TS TIMESTAMP(3))"_qs
        << u"TY"_qs
        << QList<QStringList>{{"N", "NUMBER", "10,2", "1", "", ""},
                              {"V", "VARCHAR2", "20 CHAR", "", "'a'", ""},
                              {"N2", "NUMBER", "", "", "", ""},
                              {"D", "DATE", "", "", "", ""},
                              {"R", "RAW", "16", "", "", ""},
                              {"C", "CHAR", "3", "", "", ""},
                              {"F", "FLOAT", "20", "", "", ""},
                              {"NV", "NVARCHAR2", "10", "", "", ""},
                              {"TS", "TIMESTAMP(3)", "", "", "", ""}}
        << QString();
    // NUMBER(6) shows as "6,0", and the primary key makes ID NOT NULL. The comment column needs
    // the table comment set, which is what makes the case comment its ID and BODY columns.
    QTest::newRow("comments and a CLOB")
        << u"CREATE TABLE TC (ID NUMBER(6) PRIMARY KEY, BODY CLOB)"_qs << u"TC"_qs
        << QList<QStringList>{{"ID", "NUMBER", "6,0", "1", "", "番号"}, {"BODY", "CLOB", "", "", "", "本文"}}
        << u"表のコメント"_qs;
}

void TestFrmTable::gridShowsTheCatalogue()
{
    QFETCH(QString, create);
    QFETCH(QString, table);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, comment);
    sql("SCOTT", create.toStdString());
    // The column comments name ID and BODY outright, so only a table with those columns can carry
    // a comment row.
    if (!comment.isEmpty()) {
        sql("SCOTT", ("COMMENT ON TABLE " + table + " IS '" + comment + "'").toStdString());
        sql("SCOTT", ("COMMENT ON COLUMN " + table + ".ID IS '番号'").toStdString());
        sql("SCOTT", ("COMMENT ON COLUMN " + table + ".BODY IS '本文'").toStdString());
    }
    TfrmObject *w = logon();
    TfrmTable *e = open(w, table);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"TABLE - SCOTT."_qs + table + u" @ "_qs + QString::fromLatin1(FrmtableAlias));
    // Header plus empty row add two rows: TY's nine columns give 11.
    QCOMPARE(e->grdColumn->RowCount(), int(rows.size()) + 2);
    for (int r = 1; r <= rows.size(); ++r) {
        QCOMPARE(gridRow(e, r), rows[r - 1]);
        // A loaded row keeps its 1-based column position in Objects; a typed row has none until it
        // is compiled.
        QCOMPARE(e->grdColumn->Objects(0, r).toInt(), r);
    }
    // The trailing row is six empty cells.
    QCOMPARE(e->grdColumn->Rows(rows.size() + 1), QStringList(6));
    QCOMPARE(gridColumns(e), catalogueColumns(dba, u"SCOTT"_qs, table));
    QCOMPARE(e->txtComment->text(), comment);
    QVERIFY(!e->Changed());
    QVERIFY(!e->IsNew());
    // Each page is visible for an existing table; a new one hides all but storage, as
    // newTableIsCreated checks.
    for (QWidget *page : {e->tabSource, e->tabData, e->tabStorage, e->tabGrant, e->tabCross})
        QVERIFY(e->pagObject->isTabVisible(e->pagObject->indexOf(page)));
    // Dropped with PURGE so the next data row can create its own table from a clean schema.
    sql("SCOTT", ("DROP TABLE " + table + " PURGE").toStdString());
}

void TestFrmTable::demoSchemaTablesMatchTheCatalogue()
{
    // The variable is set before the demo alias is logged on with the same password.
    qputenv("VARNOLT_SIM_SHOP_PASSWORD", "shop_pw");
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"shop_pw"_qs, u"shop"_qs, u"demo"_qs);
    QVERIFY(w);
    const QStringList tables = rowsOf(w, u"SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"_qs);
    // The demo schema must hold at least 13 tables, so the loop covers a real spread of them.
    QVERIFY(tables.size() >= 13);
    for (const QString &t : tables) {
        TfrmTable *e = qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SHOP"_qs, t, 0, false, 0));
        QVERIFY2(e, qPrintable(t));
        // value(0) gives an empty string for a table without a comment row, which matches an empty
        // comment box.
        QCOMPARE(gridColumns(e), catalogueColumns(w, u"SHOP"_qs, t));
        QCOMPARE(e->txtComment->text(),
                 rowsOf(w, u"SELECT COMMENTS FROM USER_TAB_COMMENTS WHERE TABLE_NAME = :T"_qs, {t}).value(0));
        // Every key of the table is under CONSTRAINT, its primary key first.
        const QStringList keys = rowsOf(w,
                                        u"SELECT CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE TABLE_NAME = :T "
                                        "AND CONSTRAINT_TYPE IN ('P', 'U', 'R') ORDER BY DECODE(CONSTRAINT_TYPE, "
                                        "'P', 0, 1), CONSTRAINT_NAME"_qs,
                                        {t});
        // CHECK entries are dropped by the type field, so the list compares only primary, unique
        // and foreign keys, in the query's order of primary key first and then by name.
        QStringList shown;
        for (const QString &item : treeItems(e, 0))
            if (!item.section(u'|', 1, 1).startsWith(u"CHECK"_qs))
                shown << item.section(u'|', 0, 0);
        QCOMPARE(shown, keys);
        // Each editor is closed before the next table opens, so windows do not pile up over the
        // demo tables.
        e->actExit->trigger();
    }
}

void TestFrmTable::objectTableLoadsThroughItsView()
{
    // ADDRS is an object table of ADDR_T, and its NOT NULL on ZIP comes from the table, not from
    // the type.
    sql("SCOTT", "CREATE TYPE ADDR_T AS OBJECT (STREET VARCHAR2(40), ZIP NUMBER(7))");
    sql("SCOTT", "CREATE TABLE ADDRS OF ADDR_T (ZIP NOT NULL)");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"ADDRS"_qs);
    QVERIFY(e);
    // Owner and name of the object type are taken from the catalogue when the table loads.
    QCOMPARE(e->TypeOwner, u"SCOTT"_qs);
    QCOMPARE(e->TypeName, u"ADDR_T"_qs);
    QCOMPARE(gridColumns(e), catalogueColumns(dba, u"SCOTT"_qs, u"ADDRS"_qs));
    // Row 2 is ZIP: the type's NUMBER(7) shows as "7,0", and the table's constraint sets NOT NULL.
    QCOMPARE(gridRow(e, 2), (QStringList{"ZIP", "NUMBER", "7,0", "1", "", ""}));
    // The window keeps the object-table statement: a reload reads the same.
    e->actRefresh->trigger();
    QCOMPARE(e->TypeName, u"ADDR_T"_qs);
    // After the refresh, the query text still reads ALL_OBJECT_TABLES, the object-table statement.
    QVERIFY(e->qryTable->SQL().join(u" "_qs).contains(u"ALL_OBJECT_TABLES"_qs));
    e->pagObject->setCurrentWidget(e->tabSource);
    // The source page writes the OF clause with both names owner-qualified.
    QVERIFY2(e->txtSource->text().startsWith(u"CREATE TABLE SCOTT.ADDRS OF SCOTT.ADDR_T"_qs),
             qPrintable(e->txtSource->text()));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE ADDRS");
}

void TestFrmTable::dbaReadsAnotherSchemasTable()
{
    // The owner defaults to SCOTT, so the DBA session reads SCOTT's EMP.
    TfrmTable *e = open(dba, u"EMP"_qs);
    QVERIFY(e);
    QCOMPARE(gridColumns(e), catalogueColumns(dba, u"SCOTT"_qs, u"EMP"_qs));
    // EMP has one index of its own besides the primary key's.
    QCOMPARE(treeItems(e, 1), QStringList{u"EMP_NAME_IX|NONUNIQUE INDEX|ENAME|VISIBLE"_qs});
    QCOMPARE(treeItems(e, 0).size(), 1);
    // Only the type, columns and state of the key are checked, not its name.
    QVERIFY(treeItems(e, 0)[0].contains(u"|PRIMARY KEY|(EMPNO)|ENABLED"_qs));
    e->actExit->trigger();
}

void TestFrmTable::missingTableOpensNothing()
{
    // Message boxes are recorded while this object lives instead of being shown.
    RecordedMessages messages;
    TfrmObject *w = logon();
    // Counts the child forms before the open, so a failed load is shown to leave none behind.
    const int forms = int(main->ChildForms().size());
    QCOMPARE(open(w, u"NO_SUCH_TABLE"_qs), nullptr);
    QCOMPARE(messages.texts, QStringList{u"定義情報を読み込めませんでした。"_qs});
    QCOMPARE(int(main->ChildForms().size()), forms);
}

void TestFrmTable::columnsChangeThroughThePreview()
{
    // The inserted row proves later that changing and dropping columns keeps the data.
    sql("SCOTT", "CREATE TABLE CH (A NUMBER(5) NOT NULL, B VARCHAR2(10) DEFAULT 'x', C DATE)");
    sql("SCOTT", "INSERT INTO CH VALUES (1, 'one', NULL)");
    sql("SCOTT", "COMMIT");
    // With ShowDDL on, compiling shows the preview dialog that previewAndRun reads and accepts.
    Settings().Option.ShowDDL = true;
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"CH"_qs);
    QVERIFY(e);
    QStringList shown;
    QStringList failed;
    // whenModal accepts the next modal dialog and captures its memo text as lines. The 10 ms timer
    // only fires in the event loops that run inside actCompile and dies with the lambda. It closes
    // any run window whose OK button turned enabled and keeps its log in failed.
    auto previewAndRun = [&] {
        shown.clear();
        whenModal([&](QDialog *d) {
            if (auto *memo = d->findChild<TvnMemo *>())
                shown = memo->text().split(u'\n');
            d->accept();
        });
        // A run that stops at an error is closed and its log kept.
        QTimer stopped;
        stopped.setInterval(10);
        connect(&stopped, &QTimer::timeout, [&] {
            for (TfrmDDLExec *x : TfrmDDLExec::Windows())
                if (x->btnOK->isEnabled()) {
                    failed << x->LogLines().join(u'\n');
                    x->Finished = true;
                    x->close();
                }
        });
        stopped.start();
        e->actCompile->trigger();
    };

    // A column typed into the empty last row, with a comment.
    typeCell(e, 0, 4, u"D"_qs);
    QCOMPARE(e->grdColumn->RowCount(), 6);
    // A typed row has no position yet; after the compile it has 4.
    QVERIFY(!e->grdColumn->Objects(0, 4).isValid());
    typeCell(e, 1, 4, u"NUMBER"_qs);
    typeCell(e, 2, 4, u"8,2"_qs);
    typeCell(e, 5, 4, u"金額"_qs);
    QVERIFY(e->Changed());
    previewAndRun();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u"\n"_qs)));
    // Expected preview: ADD with the name padded before the type, then the column comment, each
    // statement ended by "/".
    QCOMPARE(shown, (QStringList{"ALTER TABLE SCOTT.CH", "ADD(D                              NUMBER(8,2))", "/",
                                 "COMMENT ON COLUMN SCOTT.CH.D IS '金額'", "/"}));
    QCOMPARE(catalogueColumns(dba, u"SCOTT"_qs, u"CH"_qs),
             (QStringList{"A|NUMBER|N", "B|VARCHAR2|Y", "C|DATE|Y", "D|NUMBER|Y"}));
    QVERIFY(!e->Changed());
    QCOMPARE(e->grdColumn->Objects(0, 4).toInt(), 4);

    // Default emptied, NOT NULL off, a column renamed and widened, one dropped.
    typeCell(e, 4, 2, QString());
    e->grdColumn->SetChecked(3, 1, false);
    typeCell(e, 0, 2, u"BB"_qs);
    typeCell(e, 2, 2, u"30"_qs);
    e->grdColumn->SetCurrentCell(0, 3);
    e->btnColDelete->click();
    QCOMPARE(e->grdColumn->RowCount(), 5);
    previewAndRun();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u"\n"_qs)));
    // Statements run in this order: the drop, then the modifies that still name the column B, and
    // the rename last.
    QCOMPARE(shown, (QStringList{"ALTER TABLE SCOTT.CH", "DROP (C)", "/", "ALTER TABLE SCOTT.CH",
                                 "MODIFY(A                              NUMBER(5,0) NULL)",
                                 "MODIFY(B                              VARCHAR2(30) DEFAULT NULL)", "/",
                                 "ALTER TABLE SCOTT.CH RENAME COLUMN B TO BB", "/"}));
    QCOMPARE(catalogueColumns(dba, u"SCOTT"_qs, u"CH"_qs),
             (QStringList{"A|NUMBER|Y", "BB|VARCHAR2|Y", "D|NUMBER|Y"}));
    // The emptied default was sent as DEFAULT NULL, so the catalogue now holds NULL as its default
    // text.
    QCOMPARE(rowsOf(dba, u"SELECT DATA_LENGTH, DATA_DEFAULT FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME = 'CH' AND COLUMN_NAME = 'BB'"_qs),
             QStringList{u"30|NULL"_qs});
    // A default of NULL shows as none.
    QCOMPARE(gridRow(e, 2), (QStringList{"BB", "VARCHAR2", "30", "", "", ""}));
    // The rows stayed.
    QCOMPARE(rowsOf(dba, u"SELECT A, BB FROM SCOTT.CH"_qs), QStringList{u"1|one"_qs});
    QCOMPARE(gridColumns(e), catalogueColumns(dba, u"SCOTT"_qs, u"CH"_qs));

    // The table comment alone.
    e->txtComment->setText(u"変更表"_qs);
    previewAndRun();
    QCOMPARE(shown, (QStringList{"COMMENT ON TABLE SCOTT.CH IS '変更表'", "/"}));
    QCOMPARE(rowsOf(dba, u"SELECT COMMENTS FROM DBA_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'CH'"_qs),
             QStringList{u"変更表"_qs});
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE CH");
}

void TestFrmTable::reorderingCancelledInThePreviewChangesNothing()
{
    sql("SCOTT", "CREATE TABLE RO (A NUMBER, B NUMBER, C NUMBER)");
    Settings().Option.ShowDDL = true;
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"RO"_qs);
    QVERIFY(e);
    // Catalogue snapshot that both variants must leave unchanged.
    const QStringList before = catalogueColumns(dba, u"SCOTT"_qs, u"RO"_qs);
    // Counted from here: the statements of the loads fill the journal.
    Control(sim, std::string("journal.clear alias=") + FrmtableAlias);
    // Expected count of DDL statements naming RO after a cancel. As "RO" is a substring of "DROP",
    // any DROP statement also counts, so zero means none was sent at all.
    const int sent = 0;
    // Moved: C above B. Inserted: a new column above A. Both re-create the
    // table; the preview's Cancel leaves everything as it was.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) {
            // Row 3 holds C. It is not the first row, so moving it up is allowed.
            e->grdColumn->SetCurrentCell(0, 3);
            QVERIFY(e->actColUp->isEnabled());
            e->actColUp->trigger();
            QCOMPARE(e->grdColumn->Cells(0, 2), u"C"_qs);
        } else {
            // The inserted row above row 1 has no position object, so the editor treats it as a
            // new column in front of A.
            e->grdColumn->SetCurrentCell(0, 1);
            e->btnColInsert->click();
            QVERIFY(!e->grdColumn->Objects(0, 1).isValid());
            typeCell(e, 0, 1, u"Z"_qs);
            typeCell(e, 1, 1, u"NUMBER"_qs);
        }
        QStringList shown;
        // Rejecting the preview is the cancel under test.
        whenModal([&](QDialog *d) {
            if (auto *memo = d->findChild<TvnMemo *>())
                shown = memo->text().split(u'\n');
            d->reject();
        });
        RecordedMessages messages;
        e->actCompile->trigger();
        // Cancelling shows no message box.
        QCOMPARE(messages.texts, QStringList());
        // Both changes need the table re-created, which the preview shows as a DROP TABLE.
        QVERIFY(shown.contains(u"DROP TABLE SCOTT.RO"_qs));
        QVERIFY(e->Changed());
        QCOMPARE(catalogueColumns(dba, u"SCOTT"_qs, u"RO"_qs), before);
        QCOMPARE(int(ddlOf(Statements(sim, FrmtableAlias), u"RO"_qs).size()), sent);
        // Answers Yes to the revert question, so the refresh restores the grid before the next
        // variant.
        RecordedMessages yes;
        yes.button = IDYES;
        e->actRefresh->trigger();
        QCOMPARE(gridColumns(e), before);
    }
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE RO");
}

void TestFrmTable::gridEditingRules()
{
    sql("SCOTT", "CREATE TABLE GR (A NUMBER(3), B DATE, C VARCHAR2(5))");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"GR"_qs);
    QVERIFY(e);
    // The grid counts its header as row 0 while its table items start at 0, hence row - 1. A cell
    // without an item counts as editable.
    auto editable = [&](int col, int row) {
        const QTableWidgetItem *it = e->grdColumn->item(row - 1, col);
        return !it || (it->flags() & Qt::ItemIsEditable);
    };
    QVERIFY(editable(2, 1));  // NUMBER takes a size
    QVERIFY(!editable(2, 2)); // DATE does not
    QVERIFY(!editable(3, 1)); // NOT NULL is clicked, not typed
    QVERIFY(!editable(1, 4)); // no type before a name
    QVERIFY(editable(0, 4));
    // Changing row 2's type to VARCHAR2 makes its size cell editable.
    typeCell(e, 1, 2, u"VARCHAR2"_qs);
    QVERIFY(editable(2, 2));
    {
        // The refresh with changes pending asks for confirmation; Yes reverts the grid. The block
        // ends the recording.
        RecordedMessages revert;
        revert.button = IDYES;
        e->actRefresh->trigger();
        QCOMPARE(revert.texts, QStringList{u"全ての変更を取り消しますか？"_qs});
    }
    QCOMPARE(e->grdColumn->Cells(1, 2), u"DATE"_qs);
    // Moves: not the first row up, not the last column row down, never the empty row.
    const struct
    {
        int row;
        bool up, down;
    } moves[] = {{1, false, true}, {2, true, true}, {3, true, false}, {4, false, false}};
    for (const auto &m : moves) {
        e->grdColumn->SetCurrentCell(0, m.row);
        // actColUpUpdate and actColDownUpdate report the enabled state for the current row.
        QCOMPARE(e->actColUpUpdate(), m.up);
        QCOMPARE(e->actColDownUpdate(), m.down);
    }
    // Deleting on the empty row removes nothing.
    e->grdColumn->SetCurrentCell(0, 4);
    e->btnColDelete->click();
    QCOMPARE(e->grdColumn->RowCount(), 5);
    QVERIFY(!e->Changed());
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE GR");
}

void TestFrmTable::oddNamesAreQuoted_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // Each table needs quotes, and so does the column added to it.
    QTest::newRow("lower case") << u"CREATE TABLE \"lower_t\" (\"id\" NUMBER)"_qs << u"lower_t"_qs
                                << u"new col"_qs;
    QTest::newRow("Japanese") << u"CREATE TABLE 社員 (番号 NUMBER)"_qs << u"社員"_qs << u"氏名"_qs;
    QTest::newRow("reserved words") << u"CREATE TABLE \"ORDER\" (\"GROUP\" NUMBER)"_qs << u"ORDER"_qs
                                    << u"SELECT"_qs;
}

void TestFrmTable::oddNamesAreQuoted()
{
    QFETCH(QString, create);
    QFETCH(QString, table);
    QFETCH(QString, column);
    // With UserLowerName on, names are kept as typed.
    Settings().Option.UserLowerName = true;
    TfrmObject *w = logon();
    // The table is created through the session's ExecSQL, as typed.
    w->ExecSQL(create);
    TfrmTable *e = open(w, table);
    QVERIFY(e);
    QCOMPARE(gridColumns(e), catalogueColumns(dba, u"SCOTT"_qs, table));
    // The table has one column, so row 2 is the empty row. The comment's quote must come back
    // intact.
    typeCell(e, 0, 2, column);
    typeCell(e, 1, 2, u"VARCHAR2"_qs);
    typeCell(e, 2, 2, u"10"_qs);
    typeCell(e, 5, 2, u"it's"_qs);
    e->actCompile->trigger();
    const QStringList cols = catalogueColumns(dba, u"SCOTT"_qs, table);
    QCOMPARE(cols.size(), 2);
    QCOMPARE(cols[1], column + u"|VARCHAR2|Y"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :T "
                         "AND COLUMN_NAME = :C"_qs,
                    {table, column}),
             QStringList{u"it's"_qs});
    // The quoted column name should appear in exactly two statements, the ADD and the COMMENT ON
    // COLUMN.
    const QStringList sent = ddlOf(Statements(sim, FrmtableAlias), QuoteIdentifier(column));
    QVERIFY2(sent.size() == 2, qPrintable(sent.join(u"\n---\n"_qs)));
    // Keeping names as typed quotes the owner too.
    QVERIFY2(sent[0].startsWith(u"ALTER TABLE \"SCOTT\"."_qs + QuoteIdentifier(table) + u"\nADD("_qs +
                                QuoteIdentifier(column)),
             qPrintable(sent[0]));
    // Deleting the table quotes it as well.
    Answers answers;
    e->actDelete->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクトを削除しますか？"_qs, u"オブジェクトが削除されました。"_qs}));
    QVERIFY(catalogueColumns(dba, u"SCOTT"_qs, table).isEmpty());
    // Turns the option off again, since Settings outlives the case.
    Settings().Option.UserLowerName = false;
}

void TestFrmTable::newTableIsCreated()
{
    TfrmObject *w = logon();
    // An empty name opens a new table.
    TfrmTable *e = open(w, QString());
    QVERIFY(e);
    QVERIFY(e->IsNew());
    QCOMPARE(e->windowTitle(), u"TABLE - 新規"_qs);
    for (QWidget *page : {e->tabSource, e->tabData, e->tabGrant, e->tabCross})
        QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(page)));
    QVERIFY(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabStorage)));
    // A new table has only the header and the empty row, though all three tree roots exist.
    QCOMPARE(e->grdColumn->RowCount(), 2);
    QCOMPARE(treeItems(e, 0), QStringList());
    QCOMPARE(e->lstConst->topLevelItemCount(), 3);
    RecordedMessages messages;
    // Each compile stops at the first rule broken. With no columns, the first message appears; a
    // type without a name gives the second; a VARCHAR2 without a size gives the third, with the
    // cursor on the size column 2.
    e->txtName->setText(u"NEW_T"_qs);
    e->actCompile->trigger();
    QCOMPARE(messages.texts.value(0), u"項目列を１つ以上指定して下さい。"_qs);
    typeCell(e, 1, 1, u"NUMBER"_qs);
    e->actCompile->trigger();
    QCOMPARE(messages.texts.value(1), u"列の名前を指定して下さい。"_qs);
    typeCell(e, 0, 1, u"ID"_qs);
    typeCell(e, 0, 2, u"NAME"_qs);
    typeCell(e, 1, 2, u"VARCHAR2"_qs);
    e->actCompile->trigger();
    QCOMPARE(messages.texts.value(2), u"列の長さを指定して下さい。"_qs);
    QCOMPARE(e->grdColumn->Col(), 2);
    typeCell(e, 2, 2, u"20"_qs);
    e->grdColumn->SetChecked(3, 1, true);
    e->txtComment->setText(u"新しい表"_qs);
    e->actCompile->trigger();
    // A successful compile adds no fourth message.
    QCOMPARE(messages.texts.size(), 3);
    // Only ID had its NOT NULL box checked.
    QCOMPARE(catalogueColumns(dba, u"SCOTT"_qs, u"NEW_T"_qs), (QStringList{"ID|NUMBER|N", "NAME|VARCHAR2|Y"}));
    QVERIFY(!e->IsNew());
    QCOMPARE(e->windowTitle(), u"TABLE - SCOTT.NEW_T @ "_qs + QString::fromLatin1(FrmtableAlias));
    QCOMPARE(e->txtComment->text(), u"新しい表"_qs);
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE NEW_T");
}

void TestFrmTable::newTableKeepsItsColumnsOnTheStoragePage()
{
    TfrmObject *w = logon();
    TfrmTable *e = open(w, QString());
    QVERIFY(e);
    e->txtName->setText(u"NEW_S"_qs);
    typeCell(e, 0, 1, u"ID"_qs);
    typeCell(e, 1, 1, u"NUMBER"_qs);
    typeCell(e, 0, 2, u"NAME"_qs);
    typeCell(e, 1, 2, u"VARCHAR2"_qs);
    QVERIFY(e->Changed());
    {
        // Not compiled on leaving the page: the columns stay as typed.
        RecordedMessages no;
        // Answers No to the compile question asked on leaving the define page.
        no.button = IDNO;
        e->pagObject->setCurrentWidget(e->tabStorage);
        QCOMPARE(no.texts, QStringList{u"情報が変更されています。コンパイルしますか？"_qs});
    }
    QVERIFY(e->IsPageActive(e->tabStorage));
    QCOMPARE(e->grdColumn->Cells(0, 2), u"NAME"_qs);
    // As the window's idle update does.
    e->UpdateActions();
    QVERIFY(e->actCompile->isEnabled());
    // Compiled from the storage page, the columns are checked as on their
    // own page, which comes forward at the failing cell.
    RecordedMessages messages;
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"列の長さを指定して下さい。"_qs});
    QVERIFY(e->IsPageActive(e->tabDefine));
    // The failing cell is row 2's size.
    QCOMPARE(e->grdColumn->Row(), 2);
    QCOMPARE(e->grdColumn->Col(), 2);
    typeCell(e, 2, 2, u"20"_qs);
    {
        // Blocking the tab widget's signals keeps this switch from running the page-change
        // handling that asked the compile question earlier.
        const QSignalBlocker block(e->pagObject);
        e->pagObject->setCurrentWidget(e->tabStorage);
    }
    e->actCompile->trigger();
    QCOMPARE(messages.texts.size(), 1);
    // No NOT NULL was checked, so both columns are nullable.
    QCOMPARE(catalogueColumns(dba, u"SCOTT"_qs, u"NEW_S"_qs), (QStringList{"ID|NUMBER|Y", "NAME|VARCHAR2|Y"}));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE NEW_S");
}

void TestFrmTable::deleteAsksForCascadeAndPurge()
{
    sql("SCOTT", "CREATE TABLE DP (ID NUMBER PRIMARY KEY)");
    sql("SCOTT", "CREATE TABLE DC (ID NUMBER REFERENCES DP)");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"DP"_qs);
    QVERIFY(e);
    Answers answers;
    // The first answer is No: one question comes with two option checks, No is the default button,
    // and the table stays.
    answers.questionButton = IDNO;
    e->actDelete->trigger();
    QCOMPARE(answers.shown.size(), 1);
    QCOMPARE(answers.shown[0].checkCaptions,
             (QStringList{u"CASCADE CONSTRAINTS オプション"_qs, u"PURGE オプション"_qs}));
    QVERIFY(answers.shown[0].flags & MB_DEFBUTTON2);
    QCOMPARE(catalogueColumns(dba, u"SCOTT"_qs, u"DP"_qs).size(), 1);
    answers.questionButton = IDYES;
    // Yes with both options checked makes the drop carry CASCADE CONSTRAINTS PURGE and removes
    // DC's foreign key with it.
    answers.checks = {{u"CASCADE CONSTRAINTS オプション"_qs, true}, {u"PURGE オプション"_qs, true}};
    // QPointer turns null once the editor is destroyed; QTRY_VERIFY keeps the event loop turning
    // until then.
    QPointer<TfrmTable> alive(e);
    e->actDelete->trigger();
    QVERIFY(ddlOf(Statements(sim, FrmtableAlias), u"DROP TABLE"_qs).contains(u"DROP TABLE SCOTT.DP CASCADE CONSTRAINTS PURGE"_qs));
    QVERIFY(catalogueColumns(dba, u"SCOTT"_qs, u"DP"_qs).isEmpty());
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'DC' "
                         "AND CONSTRAINT_TYPE = 'R'"_qs),
             QStringList{u"0"_qs});
    QTRY_VERIFY(!alive);
    sql("SCOTT", "DROP TABLE DC");
}

void TestFrmTable::thousandColumnsOpen()
{
    QString create = u"CREATE TABLE WIDE (C0001 NUMBER(6) PRIMARY KEY"_qs;
    // Columns C0002 to C1000 are VARCHAR2(i % 200 + 1). For example, i = 2 gives C0002 of size 3,
    // and i = 1000 gives size 1, as the row-1000 check expects.
    for (int i = 2; i <= 1000; ++i)
        create += QStringLiteral(", C%1 VARCHAR2(%2)").arg(i, 4, 10, QLatin1Char('0')).arg(i % 200 + 1);
    sql("SCOTT", (create + u")"_qs).toStdString());
    sql("SCOTT", "CREATE TABLE NARROW (C0001 NUMBER(6) PRIMARY KEY, C0002 VARCHAR2(3))");
    TfrmObject *w = logon();
    // The open costs no statement a column: as many for 1,000 columns as
    // for two, whatever the machine's speed.
    auto opened = [&](const QString &name) {
        // The journal is cleared before each open, so the count covers that open alone.
        Control(sim, std::string("journal.clear alias=") + FrmtableAlias);
        TfrmTable *e = open(w, name);
        return std::make_pair(e, Statements(sim, FrmtableAlias).size());
    };
    const auto [narrow, few] = opened(u"NARROW"_qs);
    QVERIFY(narrow);
    QVERIFY(few > 0);
    narrow->actExit->trigger();
    const auto [e, statements] = opened(u"WIDE"_qs);
    QVERIFY(e);
    QCOMPARE(statements, few);
    // 1,000 columns plus the header and the empty row give 1002 rows.
    QCOMPARE(e->grdColumn->RowCount(), 1002);
    QCOMPARE(gridColumns(e), catalogueColumns(dba, u"SCOTT"_qs, u"WIDE"_qs));
    QCOMPARE(gridRow(e, 1000), (QStringList{"C1000", "VARCHAR2", "1", "", "", ""}));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE WIDE");
    sql("SCOTT", "DROP TABLE NARROW");
}

void TestFrmTable::treeShowsConstraintsIndexesAndTriggers()
{
    sql("SCOTT", "CREATE TABLE TP (PID NUMBER CONSTRAINT TP_PK PRIMARY KEY)");
    sql("SCOTT",
        "CREATE TABLE TT (ID NUMBER, NAME VARCHAR2(20) NOT NULL, CODE VARCHAR2(5) CONSTRAINT A_CODE_NN "
        "CHECK (CODE IS NOT NULL), QTY NUMBER CONSTRAINT B_QTY_CK CHECK (QTY > 0), PID NUMBER CONSTRAINT "
        "C_TP_FK REFERENCES TP ON DELETE CASCADE, CONSTRAINT Z_TT_PK PRIMARY KEY (ID, NAME), CONSTRAINT "
        "D_CODE_UK UNIQUE (CODE))");
    sql("SCOTT", "CREATE INDEX TT_NAME_IX ON TT (NAME, QTY)");
    sql("SCOTT", "CREATE INDEX TT_UPPER_IX ON TT (UPPER(NAME) DESC, QTY)");
    sql("SCOTT", "CREATE TRIGGER TT_BI BEFORE INSERT ON TT FOR EACH ROW BEGIN NULL; END;");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"TT"_qs);
    QVERIFY(e);
    QCOMPARE(e->lstConst->topLevelItem(0)->text(0), u"CONSTRAINT"_qs);
    QCOMPARE(e->lstConst->topLevelItem(1)->text(0), u"INDEX"_qs);
    QCOMPARE(e->lstConst->topLevelItem(2)->text(0), u"TRIGGER"_qs);
    // The primary key first; the NOT NULL of NAME is the grid's, a named
    // IS NOT NULL check is listed.
    QCOMPARE(treeItems(e, 0),
             (QStringList{"Z_TT_PK|PRIMARY KEY|(ID, NAME)|ENABLED", "A_CODE_NN|CHECK|(CODE IS NOT NULL)|ENABLED",
                          "B_QTY_CK|CHECK|(QTY > 0)|ENABLED",
                          "C_TP_FK|FOREIGN KEY|(PID) REFERENCES SCOTT.TP (PID) ON DELETE CASCADE|ENABLED",
                          "D_CODE_UK|UNIQUE|(CODE)|ENABLED"}));
    // The key's columns are kept in key order.
    QCOMPARE(e->PrimaryKeyColumns, (QStringList{"ID", "NAME"}));
    // The key's own index is its constraint, not an index of the list.
    const QStringList indexes = treeItems(e, 1);
    // Only the two created indexes show; the indexes behind Z_TT_PK and D_CODE_UK are left out.
    QVERIFY2(indexes.size() == 2, qPrintable(indexes.join(u'\n')));
    QCOMPARE(indexes[0], u"TT_NAME_IX|NONUNIQUE INDEX|NAME, QTY|VISIBLE"_qs);
    // Expressions as the dictionary keeps them, DESC added, plain columns quoted.
    QCOMPARE(indexes[1], u"TT_UPPER_IX|NONUNIQUE INDEX|UPPER(\"NAME\") DESC, \"QTY\"|VISIBLE"_qs);
    // The fourth sub-item holds the index owner.
    QCOMPARE(TvnTreeView::Node(treeItem(e, 1, u"TT_NAME_IX"_qs))->SubItems().value(3), u"SCOTT"_qs);
    QCOMPARE(treeItems(e, 2), QStringList{u"TT_BI|TRIGGER||ENABLED"_qs});
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE TT");
    sql("SCOTT", "DROP TABLE TP");
}

void TestFrmTable::reloadAsksEachQueryOnce()
{
    // Two tables alike but for the number of keys and indexes: the reload
    // of either asks the same queries, each once.
    sql("SCOTT", "CREATE TABLE RP (PID NUMBER CONSTRAINT RP_PK PRIMARY KEY)");
    // R1 has one key and two indexes while R6 has several keys and six indexes; the same query
    // list for both shows no query is run per key or per index.
    sql("SCOTT", "CREATE TABLE R1 (ID NUMBER CONSTRAINT R1_PK PRIMARY KEY, A NUMBER, B NUMBER, C VARCHAR2(9), PID "
                 "NUMBER CONSTRAINT R1_FK REFERENCES RP)");
    sql("SCOTT", "CREATE INDEX R1_A_IX ON R1 (A)");
    sql("SCOTT", "CREATE INDEX R1_UP_IX ON R1 (UPPER(C) DESC)");
    sql("SCOTT", "CREATE TABLE R6 (ID NUMBER CONSTRAINT R6_PK PRIMARY KEY, A NUMBER, B NUMBER CONSTRAINT R6_B_UK "
                 "UNIQUE, C VARCHAR2(9) CONSTRAINT R6_C_UK UNIQUE, PID NUMBER CONSTRAINT R6_FK REFERENCES RP, "
                 "CONSTRAINT R6_AB_UK UNIQUE (A, B))");
    for (const char *ix : {"CREATE INDEX R6_A_IX ON R6 (A)", "CREATE INDEX R6_AC_IX ON R6 (A, C)",
                           "CREATE INDEX R6_CA_IX ON R6 (C, A)", "CREATE INDEX R6_BC_IX ON R6 (B, C, ID)",
                           "CREATE INDEX R6_UP_IX ON R6 (UPPER(C))", "CREATE INDEX R6_FN_IX ON R6 (A + B, LOWER(C) DESC)"})
        sql("SCOTT", ix);
    sql("SCOTT", "CREATE TRIGGER R6_BI BEFORE INSERT ON R6 FOR EACH ROW BEGIN NULL; END;");
    sql("SCOTT", "CREATE TRIGGER R1_BI BEFORE INSERT ON R1 FOR EACH ROW BEGIN NULL; END;");
    TfrmObject *w = logon();
    QMap<QString, QStringList> asked;
    for (const QString &table : {u"R1"_qs, u"R6"_qs}) {
        TfrmTable *e = open(w, table);
        QVERIFY(e);
        // Cleared after the open, so only the reload's statements are counted.
        Control(sim, std::string("journal.clear alias=") + FrmtableAlias);
        e->Reload(nullptr);
        asked[table] = Statements(sim, FrmtableAlias);
        // The tree shows what it read.
        QVERIFY(e->lstConst->topLevelItem(1)->childCount() >= 2);
        // A set smaller than the list means some query ran twice.
        QVERIFY2(QSet<QString>(asked[table].begin(), asked[table].end()).size() == asked[table].size(),
                 qPrintable(table + u":\n"_qs + asked[table].join(u"\n"_qs)));
        e->actExit->trigger();
    }
    QVERIFY2(asked[u"R1"_qs] == asked[u"R6"_qs], qPrintable(asked[u"R1"_qs].join(u"\n"_qs) + u"\n---\n"_qs +
                                                           asked[u"R6"_qs].join(u"\n"_qs)));
    sql("SCOTT", "DROP TABLE R1");
    sql("SCOTT", "DROP TABLE R6");
    sql("SCOTT", "DROP TABLE RP");
}

void TestFrmTable::treeEnablesDisablesAndDrops()
{
    TfrmObject *w = logon();
    // The quoted, mixed-case names must come back quoted in every statement the tree sends.
    w->ExecSQL(u"CREATE TABLE \"Ed\" (ID NUMBER CONSTRAINT \"ed pk\" PRIMARY KEY, Q NUMBER CONSTRAINT ED_CK "
               "CHECK (Q > 0))"_qs);
    w->ExecSQL(u"CREATE INDEX \"ed ix\" ON \"Ed\" (Q)"_qs);
    w->ExecSQL(u"CREATE TRIGGER \"ed trg\" BEFORE INSERT ON \"Ed\" BEGIN NULL; END;"_qs);
    TfrmTable *e = open(w, u"Ed"_qs);
    QVERIFY(e);
    // What the tree sends is read from here on.
    Control(sim, std::string("journal.clear alias=") + FrmtableAlias);
    // value(0) is empty when the constraint no longer exists, which is what the ED_CK drop relies
    // on.
    auto consStatus = [&](const QString &name) {
        return rowsOf(dba, u"SELECT STATUS FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND CONSTRAINT_NAME = :N"_qs,
                      {name})
            .value(0);
    };
    auto trgStatus = [&] {
        return rowsOf(dba, u"SELECT STATUS FROM DBA_TRIGGERS WHERE OWNER = 'SCOTT' AND TRIGGER_NAME = 'ed trg'"_qs)
            .value(0);
    };
    const struct
    {
        int root;
        QString name;
        QString disableQuestion, enableQuestion;
        std::function<QString()> status;
    } cases[] = {
        {0, u"ed pk"_qs, u"制約を無効にしますか？"_qs, u"制約を有効にしますか？"_qs, [&] { return consStatus(u"ed pk"_qs); }},
        {0, u"ED_CK"_qs, u"制約を無効にしますか？"_qs, u"制約を有効にしますか？"_qs, [&] { return consStatus(u"ED_CK"_qs); }},
        {2, u"ed trg"_qs, u"トリガーを無効にしますか？"_qs, u"トリガーを有効にしますか？"_qs, trgStatus},
    };
    for (const auto &c : cases) {
        selectNode(e, treeItem(e, c.root, c.name));
        // popConstPopup sets the menu items' enabled states for the selected node.
        e->popConstPopup();
        QVERIFY(!e->mnuConstEnable->isEnabled());
        QVERIFY(e->mnuConstDisable->isEnabled());
        Answers answers;
        e->mnuConstDisable->trigger();
        QCOMPARE(answers.texts(), QStringList{c.disableQuestion});
        // Disabling asks with Yes as the default, unlike drops.
        QVERIFY(!(answers.shown[0].flags & MB_DEFBUTTON2));
        QCOMPARE(c.status(), u"DISABLED"_qs);
        // The node's state sub-item follows the catalogue without a reload.
        QCOMPARE(TvnTreeView::Node(treeItem(e, c.root, c.name))->SubItems().value(2), u"DISABLED"_qs);
        selectNode(e, treeItem(e, c.root, c.name));
        e->popConstPopup();
        QVERIFY(e->mnuConstEnable->isEnabled());
        QVERIFY(!e->mnuConstDisable->isEnabled());
        e->mnuConstEnable->trigger();
        QCOMPARE(c.status(), u"ENABLED"_qs);
        QCOMPARE(TvnTreeView::Node(treeItem(e, c.root, c.name))->SubItems().value(2), u"ENABLED"_qs);
    }
    // A No leaves everything as it is.
    selectNode(e, treeItem(e, 2, u"ed trg"_qs));
    {
        Answers no;
        no.questionButton = IDNO;
        // The trigger is disabled straight from the menu, without refreshing the popup first.
        e->mnuConstDisable->trigger();
    }
    QCOMPARE(trgStatus(), u"ENABLED"_qs);
    // Enter opens (nothing registered here), Delete drops: answered No.
    selectNode(e, treeItem(e, 1, u"ed ix"_qs));
    {
        Answers no;
        no.questionButton = IDNO;
        QTest::keyClick(e->lstConst, Qt::Key_Return);
        QCOMPARE(no.texts(), QStringList());
        QTest::keyClick(e->lstConst, Qt::Key_Delete);
        // Only Delete asked a question; Return opened nothing.
        QCOMPARE(no.texts(), QStringList{u"インデックスを削除しますか？"_qs});
    }
    QVERIFY(treeItem(e, 1, u"ed ix"_qs));
    // Drops ask with No as the default and say so when done.
    const struct
    {
        int root;
        QString name, question, done;
    } drops[] = {
        {1, u"ed ix"_qs, u"インデックスを削除しますか？"_qs, u"インデックスが削除されました。"_qs},
        {2, u"ed trg"_qs, u"トリガーを削除しますか？"_qs, u"トリガーが削除されました。"_qs},
        {0, u"ED_CK"_qs, u"制約を削除しますか？"_qs, u"制約が削除されました。"_qs},
    };
    for (const auto &d : drops) {
        selectNode(e, treeItem(e, d.root, d.name));
        Answers answers;
        e->mnuConstDelete->trigger();
        QCOMPARE(answers.texts(), (QStringList{d.question, d.done}));
        // Drops ask with No as the default.
        QVERIFY(answers.shown[0].flags & MB_DEFBUTTON2);
        QVERIFY(!treeItem(e, d.root, d.name));
    }
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME IN "
                         "('ed ix', 'ed trg')"_qs),
             QStringList{u"0"_qs});
    // The dropped check has no row left, so the status reads empty.
    QCOMPARE(consStatus(u"ED_CK"_qs), QString());
    const QStringList sent = Statements(sim, FrmtableAlias);
    // The owner stays unquoted while the object names are quoted.
    for (const char *s : {"ALTER TABLE SCOTT.\"Ed\" DISABLE CONSTRAINT \"ed pk\"",
                          "ALTER TRIGGER SCOTT.\"ed trg\" ENABLE", "DROP INDEX SCOTT.\"ed ix\""})
        QVERIFY2(sent.contains(QString::fromUtf8(s)), s);
    e->actExit->trigger();
    w->ExecSQL(u"DROP TABLE \"Ed\""_qs);
}

void TestFrmTable::treeStatementFailureKeepsTheTree()
{
    sql("SCOTT", "CREATE TABLE FT (ID NUMBER CONSTRAINT FT_PK PRIMARY KEY)");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"FT"_qs);
    QVERIFY(e);
    // Gone behind the editor's back.
    sql("SCOTT", "ALTER TABLE FT DROP CONSTRAINT FT_PK");
    selectNode(e, treeItem(e, 0, u"FT_PK"_qs));
    Answers answers;
    e->mnuConstDisable->trigger();
    // The disable question comes first, then the error message carrying the server's ORA- text.
    QCOMPARE(answers.shown.size(), 2);
    QVERIFY2(answers.shown[1].text.contains(u"ORA-"_qs), qPrintable(answers.shown[1].text));
    QVERIFY(treeItem(e, 0, u"FT_PK"_qs));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE FT");
}

void TestFrmTable::treeOpensRegisteredEditors()
{
    sql("SCOTT", "CREATE TABLE OE (ID NUMBER CONSTRAINT OE_PK PRIMARY KEY, N NUMBER)");
    sql("SCOTT", "CREATE INDEX OE_N ON OE (N)");
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"OE"_qs);
    QVERIFY(e);
    // Without editors of the kinds, open and new stay disabled.
    for (const char *cls : {"TfrmIndex", "TfrmConst", "TfrmTrigger"})
        TvnWindowFactories::Unregister(QString::fromLatin1(cls));
    for (int root : {0, 1}) {
        QTreeWidgetItem *node = e->lstConst->topLevelItem(root);
        selectNode(e, root == 1 ? node->child(0) : node->child(0));
        e->popConstPopup();
        QVERIFY(!e->mnuConstOpen->isEnabled());
        QVERIFY(!e->mnuConstNew->isEnabled());
        // Delete needs no editor, so it stays enabled.
        QVERIFY(e->mnuConstDelete->isEnabled());
    }
    // Registered editors open with the node's owner and name, new ones for this table.
    QList<TvnWindowArgs> opened;
    QStringList classes;
    for (const char *cls : {"TfrmIndex", "TfrmConst"}) {
        TvnWindowClass c;
        c.ClassName = QString::fromLatin1(cls);
        // The fake factory records the class and arguments and returns no window; cls is captured
        // by value because the loop variable changes.
        c.Create = [&, cls](TfrmObject *, const TvnWindowArgs &a) -> QWidget * {
            classes << QString::fromLatin1(cls);
            opened << a;
            return nullptr;
        };
        TvnWindowFactories::Register(c);
    }
    selectNode(e, treeItem(e, 1, u"OE_N"_qs));
    e->popConstPopup();
    QVERIFY(e->mnuConstOpen->isEnabled());
    e->mnuConstOpen->trigger();
    e->mnuConstNew->trigger();
    selectNode(e, treeItem(e, 0, u"OE_PK"_qs));
    e->mnuConstOpen->trigger();
    selectNode(e, e->lstConst->topLevelItem(2));
    e->popConstPopup();
    QVERIFY(!e->mnuConstNew->isEnabled());
    QVERIFY(!e->mnuConstOpen->isEnabled());
    // The fakes are unregistered before the checks, so a failing check does not leave them for
    // later cases.
    for (const char *cls : {"TfrmIndex", "TfrmConst"})
        TvnWindowFactories::Unregister(QString::fromLatin1(cls));
    QCOMPARE(classes, (QStringList{"TfrmIndex", "TfrmIndex", "TfrmConst"}));
    QCOMPARE(opened[0].Owner, u"SCOTT"_qs);
    QCOMPARE(opened[0].Name, u"OE_N"_qs);
    // Opening an existing index passes its owner and name but no table.
    QVERIFY(opened[0].TableName.isEmpty());
    QVERIFY(opened[1].New);
    QVERIFY(opened[1].Name.isEmpty());
    // A new index gets the table name and no name of its own.
    QCOMPARE(opened[1].TableName, u"OE"_qs);
    QCOMPARE(opened[2].Name, u"OE_PK"_qs);
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE OE");
}

// The real editors behind the tree: an existing index, key and trigger load
// their own objects, a new index is made for this table.
void TestFrmTable::treeOpensTheIndexAndConstraintEditors()
{
    sql("SCOTT", "CREATE TABLE OR2 (ID NUMBER CONSTRAINT OR2_PK PRIMARY KEY, N NUMBER)");
    sql("SCOTT", "CREATE INDEX OR2_N ON OR2 (N)");
    sql("SCOTT", "CREATE TRIGGER OR2_BI BEFORE INSERT ON OR2 FOR EACH ROW BEGIN :NEW.N := 1; END;");
    RegisterObjectEditors();
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"OR2"_qs);
    QVERIFY(e);
    // Returns the first child form whose meta-object class inherits the name, which is why the
    // names carry the vn:: prefix.
    auto opened = [&](const char *cls) -> TvnObjectEditor * {
        for (QWidget *form : main->ChildForms())
            if (form->inherits(cls))
                return qobject_cast<TvnObjectEditor *>(form);
        return nullptr;
    };
    selectNode(e, treeItem(e, 1, u"OR2_N"_qs));
    e->popConstPopup();
    e->mnuConstOpen->trigger();
    TvnObjectEditor *index = opened("vn::TfrmIndex");
    QVERIFY(index);
    QCOMPARE(index->ObjectName(), u"OR2_N"_qs);
    QCOMPARE(index->OwnerName(), u"SCOTT"_qs);
    index->actExit->trigger();

    selectNode(e, treeItem(e, 0, u"OR2_PK"_qs));
    e->popConstPopup();
    e->mnuConstOpen->trigger();
    TvnObjectEditor *key = opened("vn::TfrmConst");
    QVERIFY(key);
    QCOMPARE(key->ObjectName(), u"OR2_PK"_qs);
    // The constraint editor shows its table in the cmbTableName combo.
    QCOMPARE(key->findChild<QComboBox *>(u"cmbTableName"_qs)->currentText(), u"OR2"_qs);
    key->actExit->trigger();

    selectNode(e, e->lstConst->topLevelItem(1));
    e->popConstPopup();
    QVERIFY(e->mnuConstNew->isEnabled());
    e->mnuConstNew->trigger();
    TvnObjectEditor *fresh = opened("vn::TfrmIndex");
    QVERIFY(fresh);
    QVERIFY(fresh->IsNew());
    QVERIFY(fresh->findChildren<QComboBox *>().size() > 0);
    bool tableShown = false;
    // Whichever combo holds the table name, one must show OR2.
    for (QComboBox *c : fresh->findChildren<QComboBox *>())
        tableShown = tableShown || c->currentText() == u"OR2"_qs;
    QVERIFY(tableShown);
    fresh->actExit->trigger();

    selectNode(e, treeItem(e, 2, u"OR2_BI"_qs));
    e->popConstPopup();
    e->mnuConstOpen->trigger();
    TvnObjectEditor *trigger = opened("vn::TfrmTrigger");
    QVERIFY(trigger);
    QCOMPARE(trigger->ObjectName(), u"OR2_BI"_qs);
    trigger->actExit->trigger();
    e->actExit->trigger();
    // Unregisters the real editors that RegisterObjectEditors added.
    for (const char *cls : {"TfrmIndex", "TfrmConst", "TfrmTrigger"})
        TvnWindowFactories::Unregister(QString::fromLatin1(cls));
    sql("SCOTT", "DROP TABLE OR2");
}

void TestFrmTable::handOverMenusStayDisabled()
{
    TfrmObject *w = logon();
    TfrmTable *e = open(w, u"EMP"_qs);
    QVERIFY(e);
    e->UpdateActions();
    QVERIFY(!e->actDataGenerate->isEnabled());
    QCOMPARE(e->actDataGenerate->text(), u"生成(&W)"_qs);
    QVERIFY(e->actOutput->isEnabled());
    QVERIFY(e->actSave->isEnabled());
    // Saving writes the CREATE text.
    QTemporaryDir dir;
    const QString file = dir.path() + u"/emp.sql"_qs;
    // Answers only a save dialog whose filter names SQL files, with the temporary file; every
    // other request gets std::nullopt.
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) {
        return r.Filter.contains(u"SQLファイル"_qs) ? std::optional<QString>(file) : std::nullopt;
    });
    RecordedMessages messages;
    e->actSave->trigger();
    QCOMPARE(messages.texts, QStringList{u"スクリプトが出力されました。"_qs});
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The saved script uses CRLF line ends.
    QVERIFY2(text.startsWith(u"CREATE TABLE SCOTT.EMP\r\n(\r\n"_qs), qPrintable(text));
    QVERIFY(text.contains(u"PRIMARY KEY (EMPNO)"_qs));
    // A changed table is not written out.
    typeCell(e, 5, 1, u"x"_qs);
    e->UpdateActions();
    QVERIFY(!e->actSave->isEnabled());
    // Drops the changed state before cleanup closes the window.
    e->SetChanged(false);
}

// The shown rows of one field through the data page's frame.
static QStringList shownRows(TfrmTable *e, const QString &field)
{
    QStringList out;
    access::TvnOraQuery *q = e->fraDataPage->fraData->qryData.get();
    // An inactive query gives an empty list. Walking from First moves the query's cursor.
    if (!q->Active())
        return out;
    for (q->First(); !q->Eof(); q->Next())
        out << q->FieldByName(field)->AsString();
    return out;
}

void TestFrmTable::dataPageShowsRowsAndFollowsTheColumns()
{
    sql("SCOTT", "CREATE TABLE DP (ID NUMBER, NAME VARCHAR2(30))");
    sql("SCOTT", "INSERT INTO DP VALUES (1, 'Ann')");
    sql("SCOTT", "INSERT INTO DP VALUES (2, 'O''Brien; --')");
    sql("SCOTT", "INSERT INTO DP VALUES (3, '山田')");
    sql("SCOTT", "COMMIT");
    TfrmObject *w = logon();
    // Opened on its data page, as the object list's open mode asks.
    TfrmTable *e = open(w, u"DP"_qs, TvnObjectEditor::pageData);
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabData));
    QCOMPARE(shownRows(e, u"ID"_qs), (QStringList{"1", "2", "3"}));
    // The condition grid lists the table's columns in order.
    QCOMPARE(e->fraDataPage->grdWhere->Cells(0, 1), u"ID"_qs);
    QCOMPARE(e->fraDataPage->grdWhere->Cells(0, 2), u"NAME"_qs);

    // A condition typed into the grid is bound and the page reloads on its
    // show button.
    e->fraDataPage->grdWhere->SetCells(1, 2, u"O'Brien; --"_qs);
    e->fraDataPage->btnExec->click();
    QCOMPARE(shownRows(e, u"ID"_qs), QStringList{u"2"_qs});

    // A column added on the definition page shows on the data page after
    // the compile, all columns again.
    e->fraDataPage->ChosenColumns = QStringList{u"ID"_qs};
    e->pagObject->setCurrentWidget(e->tabDefine);
    typeCell(e, 0, 3, u"KANA"_qs);
    typeCell(e, 1, 3, u"VARCHAR2"_qs);
    typeCell(e, 2, 3, u"10"_qs);
    e->actCompile->trigger();
    QVERIFY(!e->Changed());
    QVERIFY(e->fraDataPage->ChosenColumns.isEmpty());
    e->pagObject->setCurrentWidget(e->tabData);
    QCOMPARE(e->fraDataPage->grdWhere->Cells(0, 3), u"KANA"_qs);
    QVERIFY(e->fraDataPage->fraData->qryData->FieldByName(u"KANA"_qs));
    e->actExit->trigger();
    sql("SCOTT", "DROP TABLE DP");
}

void TestFrmTable::screenshots()
{
    sql("SCOTT", "CREATE TABLE 受注 (受注番号 NUMBER(10) CONSTRAINT 受注_PK PRIMARY KEY, 顧客名 VARCHAR2(40) NOT "
                 "NULL, 金額 NUMBER(12,2) DEFAULT 0, 受注日 DATE DEFAULT SYSDATE, 備考 VARCHAR2(200))");
    sql("SCOTT", "COMMENT ON TABLE 受注 IS '受注の記録'");
    sql("SCOTT", "COMMENT ON COLUMN 受注.顧客名 IS '取引先の正式名称'");
    sql("SCOTT", "CREATE INDEX 受注_顧客 ON 受注 (顧客名)");
    sql("SCOTT", "CREATE TRIGGER 受注_BI BEFORE INSERT ON 受注 FOR EACH ROW BEGIN NULL; END;");
    sql("SCOTT", "GRANT SELECT ON 受注 TO hr");
    TfrmObject *w = logon();
    auto shoot = [&](QWidget *form, const char *file) {
        // The editor's parent frame is resized when there is one, so the picture shows the whole
        // window.
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        frame->resize(860, 560);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // The short wait lets layout and painting settle before the grab.
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(form->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    main->resize(1000, 700);
    main->show();
    TfrmTable *e = open(w, u"受注"_qs);
    QVERIFY(e);
    shoot(e, "tst_frmtable_define.png");
    for (const auto &[page, file] : {std::pair{e->tabSource, "tst_frmtable_source.png"},
                                     std::pair{e->tabData, "tst_frmtable_data.png"},
                                     std::pair{e->tabStorage, "tst_frmtable_storage.png"},
                                     std::pair{e->tabGrant, "tst_frmtable_grant.png"},
                                     std::pair{e->tabCross, "tst_frmtable_cross.png"}}) {
        e->pagObject->setCurrentWidget(page);
        shoot(e, file);
    }
    e->pagObject->setCurrentWidget(e->tabDefine);
    selectNode(e, treeItem(e, 2, u"受注_BI"_qs));
    e->popConstPopup();
    // The popup is placed inside the tree's viewport so it is grabbed near the selected trigger.
    e->popConst->popup(e->lstConst->viewport()->mapToGlobal(QPoint(40, 40)));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmtable_popup.png");
    QVERIFY(e->popConst->grab().save(path));
    e->popConst->hide();
    e->actExit->trigger();
    // The new-table window is shot with its reduced set of pages.
    TfrmTable *n = open(w, QString());
    shoot(n, "tst_frmtable_new.png");
    n->actExit->trigger();
    sql("SCOTT", "DROP TABLE 受注");
}

QTEST_MAIN(TestFrmTable)
#include "tst_frmtable.moc"
