// The dependency frame and the dependency matrix against the simulator: a
// schema of views, synonyms, packages and triggers across SCOTT and HR,
// read through ALL_DEPENDENCIES and through the SYS tables; the matrix's
// pages, its workbook and clipboard output; a picture of the matrix.
#include "actionfixture.h"

#include "main/fmatrix.h"
#include "main/rcross.h"
#include "main/vnfiledlg.h"
#include "platform/workbook.h"

#include <QMenu>
#include <QTabBar>
#include <QToolButton>

// Each test builds its own schema in a new simulator database through schema(), logs on, and
// drives either the dependency frame or the matrix; setUp and tearDown run around every test.
class TestDependencies : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpCase();
        RegisterMatrixWindow();
    }
    void init()
    {
        setUp();
        // Every test starts at CrossLevel 3; frameDepthAndKindButtons lowers it to 1, and this
        // reset keeps that from leaking into the tests after it.
        Settings().Option.CrossLevel = 3;
    }
    void cleanup() { tearDown(); }
    void frameTrees();
    void frameSysTablesGiveTheSameTrees();
    void frameDepthAndKindButtons();
    void framePopupMenu();
    void matrixObjectPages();
    void matrixColumnPage();
    void matrixWorkbook();
    void matrixWorkbookErrorKeepsTheOldFile();
    void matrixClipboard();
    void screenshotMatrix();

private:
    std::string schema();
    // The tree as indented lines "owner.name kind".
    static QStringList shape(QTreeWidget *tree);
    QStringList load(TfrmObject *w, int kind, const QString &owner, const QString &name,
                     QStringList *referrers);
    TfrmMatrix *openMatrix(TfrmObject *w, const QStringList &captions);
    static QStringList gridRow(const TvnMatrixCells &cells, int row);
};

std::string TestDependencies::schema()
{
    // A fresh database on each call, so no two tests share objects.
    const std::string db = newDatabase();
    // As SCOTT: a table with a primary key and two indexes, a view on it, a package whose body
    // reads the view, a procedure that calls the package, a trigger and a synonym on the table,
    // and grants that let HR use the view and the package.
    for (const char *sql : {
             "CREATE TABLE EMP (EMPNO NUMBER(4) CONSTRAINT EMP_PK PRIMARY KEY, ENAME "
             "VARCHAR2(20), SAL NUMBER(7,2))",
             "CREATE INDEX EMP_NAME_IX ON EMP (ENAME)",
             "CREATE INDEX EMP_IX2 ON EMP (EMPNO, SAL)",
             "CREATE VIEW EMP_V AS SELECT EMPNO, ENAME FROM SCOTT.EMP",
             "CREATE PACKAGE PKG AS PROCEDURE RUN; END;",
             "CREATE PACKAGE BODY PKG AS PROCEDURE RUN IS N NUMBER; BEGIN SELECT COUNT(*) INTO N "
             "FROM EMP_V; END; END;",
             "CREATE PROCEDURE PROC_A AS BEGIN PKG.RUN; END;",
             "CREATE TRIGGER EMP_TRG BEFORE INSERT ON EMP FOR EACH ROW BEGIN NULL; END;",
             "CREATE SYNONYM S_EMP FOR EMP",
             "GRANT SELECT ON EMP_V TO hr",
             "GRANT EXECUTE ON PKG TO hr",
         })
        Exec(sim, db, "SCOTT", sql);
    // HR's two objects point into SCOTT, which gives the trees their links across schemas.
    Exec(sim, db, "HR", "CREATE VIEW HR_V AS SELECT EMPNO FROM SCOTT.EMP_V");
    Exec(sim, db, "HR", "CREATE SYNONYM HR_S FOR SCOTT.PKG");
    return db;
}

QStringList TestDependencies::shape(QTreeWidget *tree)
{
    QStringList out;
    // std::function rather than a plain lambda so that walk can call itself; each level indents
    // two more spaces, and the number after the name is the node's Qt::UserRole data.
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *node, int depth) {
        out << QString(depth * 2, u' ') + node->text(0) + u' ' +
                   QString::number(node->data(0, Qt::UserRole).toInt());
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

QStringList TestDependencies::load(TfrmObject *w, int kind, const QString &owner,
                                   const QString &name, QStringList *referrers)
{
    // Each call builds a new form and frame, so button states and trees never carry over from one
    // call to the next; lstTree1 holds the references and lstTree2 the referrers.
    TvnForm form(w);
    form.SetImageIndex(kind);
    auto *frame = new TfraCross(&form);
    frame->LoadDependencies(owner, name);
    // referrers may be null when only the references tree is wanted.
    if (referrers)
        *referrers = shape(frame->lstTree2);
    return shape(frame->lstTree1);
}

void TestDependencies::frameTrees()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    // IsDBA is cleared so the frame reads ALL_DEPENDENCIES and not the SYS tables.
    w->IsDBA = false;
    QStringList referrers;
    // The view's references go down to the table's indexes; its referrers
    // reach into the other schema.
    QCOMPARE(load(w, 47, u"SCOTT"_qs, u"EMP_V"_qs, &referrers),
             (QStringList{u"SCOTT.EMP_V 47"_qs, u"  SCOTT.EMP 45"_qs, u"    SCOTT.EMP_IX2 46"_qs,
                          u"    SCOTT.EMP_NAME_IX 46"_qs, u"    SCOTT.EMP_PK 46"_qs}));
    // The view's referrers are HR's view and the package body, not the package itself: the body is
    // what selects from the view.
    QCOMPARE(referrers, (QStringList{u"SCOTT.EMP_V 47"_qs, u"  HR.HR_V 47"_qs,
                                     u"  SCOTT.PKG 54"_qs}));
    // A package shows its body under it; the body's reference to its own
    // package is not shown again.
    QCOMPARE(load(w, 51, u"SCOTT"_qs, u"PROC_A"_qs, nullptr),
             (QStringList{u"SCOTT.PROC_A 51"_qs, u"  SCOTT.PKG 53"_qs, u"    SCOTT.PKG 54"_qs,
                          u"      SCOTT.EMP_V 47"_qs}));
    // References are those of the object's own owner, into any schema.
    QCOMPARE(load(w, 47, u"HR"_qs, u"HR_V"_qs, nullptr),
             (QStringList{u"HR.HR_V 47"_qs, u"  SCOTT.EMP_V 47"_qs, u"    SCOTT.EMP 45"_qs,
                          u"      SCOTT.EMP_IX2 46"_qs, u"      SCOTT.EMP_NAME_IX 46"_qs,
                          u"      SCOTT.EMP_PK 46"_qs}));
    // The table's referrers: views, the synonym, the trigger, and below them
    // what uses those.
    load(w, 45, u"SCOTT"_qs, u"EMP"_qs, &referrers);
    // In these trees, siblings come in name order: EMP_TRG, EMP_V, S_EMP, and the indexes above
    // likewise.
    QCOMPARE(referrers,
             (QStringList{u"SCOTT.EMP 45"_qs, u"  SCOTT.EMP_TRG 57"_qs, u"  SCOTT.EMP_V 47"_qs,
                          u"    HR.HR_V 47"_qs, u"    SCOTT.PKG 54"_qs, u"  SCOTT.S_EMP 60"_qs}));
}

void TestDependencies::frameSysTablesGiveTheSameTrees()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    // The systemx logon is a DBA; each loop below turns IsDBA off and then on to get both reads of
    // the same object.
    QVERIFY(w->IsDBA);
    struct Object
    {
        int kind;
        const char *owner, *name;
    } objects[] = {{45, "SCOTT", "EMP"}, {47, "SCOTT", "EMP_V"}, {51, "SCOTT", "PROC_A"},
                   {47, "HR", "HR_V"}, {53, "SCOTT", "PKG"}};
    for (const Object &o : objects) {
        QStringList allReferrers, sysReferrers;
        w->IsDBA = false;
        // Clearing the journal before each load means Statements returns only what that load sent.
        Control(sim, "journal.clear alias=" + db);
        const QStringList all = load(w, o.kind, QString::fromLatin1(o.owner),
                                     QString::fromLatin1(o.name), &allReferrers);
        // Without DBA, no statement touches DEPENDENCY$.
        QVERIFY(!Statements(sim, db).join(u'\n').contains(u"DEPENDENCY$"_qs));
        w->IsDBA = true;
        Control(sim, "journal.clear alias=" + db);
        const QStringList sys = load(w, o.kind, QString::fromLatin1(o.owner),
                                     QString::fromLatin1(o.name), &sysReferrers);
        const QStringList sent = Statements(sim, db);
        // With DBA the load must send something, and every statement that mentions dependencies
        // has to read the SYS join.
        QVERIFY(!sent.isEmpty());
        for (const QString &s : sent)
            if (s.contains(u"DEPENDENC"_qs))
                QVERIFY2(s.contains(u"FROM SYS.DEPENDENCY$ D, SYS.OBJ$ O1, SYS.USER$ U1"_qs),
                         qPrintable(s));
        QCOMPARE(sys, all);
        QCOMPARE(sysReferrers, allReferrers);
        // At least one tree must hold more than its root, so the comparison is never between two
        // bare roots.
        QVERIFY(all.size() > 1 || allReferrers.size() > 1);
    }
}

void TestDependencies::frameDepthAndKindButtons()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    w->IsDBA = false;
    Settings().Option.CrossLevel = 1;
    QStringList referrers;
    // Direct references only; the referrers one level deeper.
    QCOMPARE(load(w, 47, u"HR"_qs, u"HR_V"_qs, nullptr),
             (QStringList{u"HR.HR_V 47"_qs, u"  SCOTT.EMP_V 47"_qs}));
    load(w, 45, u"SCOTT"_qs, u"EMP"_qs, &referrers);
    // The referrers list is the same as the one frameTrees gets at CrossLevel 3.
    QCOMPARE(referrers,
             (QStringList{u"SCOTT.EMP 45"_qs, u"  SCOTT.EMP_TRG 57"_qs, u"  SCOTT.EMP_V 47"_qs,
                          u"    HR.HR_V 47"_qs, u"    SCOTT.PKG 54"_qs, u"  SCOTT.S_EMP 60"_qs}));

    // The table button up hides tables and what lies below them.
    Settings().Option.CrossLevel = 3;
    TvnForm form(w);
    form.SetImageIndex(47);
    // A frame built by hand, so that its buttons can be changed before anything loads.
    auto *frame = new TfraCross(&form);
    auto *table = frame->findChild<QToolButton *>(u"btnTree1Table"_qs);
    // The table button starts checked.
    QVERIFY(table && table->isChecked());
    table->setChecked(false);
    frame->LoadDependencies(u"HR"_qs, u"HR_V"_qs);
    // With it up, SCOTT.EMP and the indexes below it are gone from the references.
    QCOMPARE(shape(frame->lstTree1), (QStringList{u"HR.HR_V 47"_qs, u"  SCOTT.EMP_V 47"_qs}));
    // The package button governs the bodies among the referrers too.
    frame->findChild<QToolButton *>(u"btnTree1Pack"_qs)->setChecked(false);
    frame->LoadDependencies(u"SCOTT"_qs, u"EMP_V"_qs);
    // With both buttons up, the view's referrers keep only HR.HR_V.
    QCOMPARE(shape(frame->lstTree2), (QStringList{u"SCOTT.EMP_V 47"_qs, u"  HR.HR_V 47"_qs}));
    QCOMPARE(frame->KindButtons.size(), 11);
}

void TestDependencies::framePopupMenu()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    w->IsDBA = false;
    TvnForm form(w);
    form.SetImageIndex(45);
    auto *frame = new TfraCross(&form);
    frame->LoadDependencies(u"SCOTT"_qs, u"EMP"_qs);
    QStringList texts;
    for (QAction *a : frame->popTree->actions())
        texts << (a->isSeparator() ? u"-"_qs : a->text());
    // The menu's entries in order, with the separator written as -.
    QCOMPARE(texts, (QStringList{u"オブジェクト情報を表示"_qs, u"-"_qs, u"開く"_qs, u"閉じる"_qs,
                                 u"全て開く"_qs, u"全て閉じる"_qs}));
    QTreeWidget *tree = frame->lstTree2;
    // child(1) of the root in the referrers tree is EMP_V, by the sibling order checked in
    // frameTrees.
    QTreeWidgetItem *view = tree->topLevelItem(0)->child(1);
    QCOMPARE(view->text(0), u"SCOTT.EMP_V"_qs);
    form.resize(600, 400);
    form.show();
    // The form is shown and exposed so that visualItemRect gives a real position for the pop-up
    // request.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The pop-up acts on the node under the mouse of the tree it opened on.
    auto popupAt = [&](QTreeWidgetItem *node) {
        // The signal is emitted as a right click would emit it, at the node's centre; the frame
        // makes that node current, and the menu is hidden again so the test can go on.
        emit tree->customContextMenuRequested(tree->visualItemRect(node).center());
        QCOMPARE(tree->currentItem(), node);
        frame->popTree->hide();
    };
    popupAt(view);
    frame->mnuCollapse->trigger();
    QVERIFY(!view->isExpanded());
    frame->mnuExpand->trigger();
    QVERIFY(view->isExpanded());
    // Collapse all folds the root as well; expand all then opens every level again, the view
    // included.
    frame->mnuCollapseAll->trigger();
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    frame->mnuExpandAll->trigger();
    QVERIFY(tree->topLevelItem(0)->isExpanded() && view->isExpanded());
    // Showing the object opens the node's editor with its kind, owner and name.
    factory->Opened.clear();
    // The view's first referrer is HR.HR_V, so its editor is expected with that owner and name.
    popupAt(view->child(0));
    frame->mnuOpenObject->trigger();
    QCOMPARE(factory->Opened.size(), 1);
    QCOMPARE(factory->Opened[0].ClassName, u"TfrmView"_qs);
    QCOMPARE(factory->Opened[0].Args.Owner, u"HR"_qs);
    QCOMPARE(factory->Opened[0].Args.Name, u"HR_V"_qs);
}

// Picks the named objects in the object window, runs the matrix action, and returns the last
// TfrmMatrix among the main window's child forms, or null when none was opened.
TfrmMatrix *TestDependencies::openMatrix(TfrmObject *w, const QStringList &captions)
{
    pick(w, captions);
    w->actMatrixExecute();
    TfrmMatrix *m = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *candidate = qobject_cast<TfrmMatrix *>(form))
            m = candidate;
    return m;
}

// Reads one row of the cell model across every column, header cells included; Cell takes the
// column first, then the row.
QStringList TestDependencies::gridRow(const TvnMatrixCells &cells, int row)
{
    QStringList out;
    for (int c = 0; c < cells.ColCount(); ++c)
        out << cells.Cell(c, row);
    return out;
}

void TestDependencies::matrixObjectPages()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, {u"SCOTT"_qs});
    TfrmMatrix *m = openMatrix(w, {u"EMP"_qs, u"EMP_V"_qs, u"S_EMP"_qs});
    QVERIFY(m);
    QCOMPARE(m->windowTitle(), u"マトリックス表 - SYSTEMX @ "_qs + QString::fromStdString(db));
    QCOMPARE(m->tabPages->currentIndex(), 0);
    // Referrers: the selected objects down the side, what refers to them across.
    const TvnMatrixCells &cells = m->grdMatrix->Cells();
    // Rows 0 and 1 carry each referrer's owner and name across; every later row starts with a
    // selected object's name and owner, and ○ marks where a referrer uses it.
    QCOMPARE(gridRow(cells, 0), (QStringList{QString(), QString(), u"HR"_qs, u"SCOTT"_qs,
                                             u"SCOTT"_qs, u"SCOTT"_qs, u"SCOTT"_qs}));
    QCOMPARE(gridRow(cells, 1), (QStringList{QString(), QString(), u"HR_V"_qs, u"EMP_TRG"_qs,
                                             u"EMP_V"_qs, u"PKG"_qs, u"S_EMP"_qs}));
    QCOMPARE(gridRow(cells, 2), (QStringList{u"EMP"_qs, u"SCOTT"_qs, QString(), u"○"_qs, u"○"_qs,
                                             QString(), u"○"_qs}));
    QCOMPARE(gridRow(cells, 3), (QStringList{u"EMP_V"_qs, u"SCOTT"_qs, u"○"_qs, QString(),
                                             QString(), u"○"_qs, QString()}));
    // Nothing refers to the synonym: its row stays empty.
    QCOMPARE(gridRow(cells, 4), (QStringList{u"S_EMP"_qs, u"SCOTT"_qs, QString(), QString(),
                                             QString(), QString(), QString()}));
    // Kinds are kept per column and per row too: column 5 is PKG and row 3 is EMP_V.
    QCOMPARE(cells.ColKind(5), 54);
    QCOMPARE(cells.RowKind(3), 47);
    // The grid shows the data area, the header cells stand in its headers.
    QCOMPARE(m->grdMatrix->rowCount(), 3);
    QCOMPARE(m->grdMatrix->columnCount(), 5);
    QCOMPARE(m->grdMatrix->item(0, 1)->text(), u"○"_qs);

    // References, read through the SYS tables for a DBA.
    Control(sim, "journal.clear alias=" + db);
    // Switching to the references page reloads the grid, and the journal shows the DBA read went
    // through the SYS tables.
    m->tabPages->setCurrentIndex(TfrmMatrix::pageReferences);
    QVERIFY(Statements(sim, db).join(u'\n').contains(u"SYS.DEPENDENCY$"_qs));
    // EMP is the only column across: it is what both EMP_V and S_EMP refer to.
    QCOMPARE(gridRow(m->grdMatrix->Cells(), 1),
             (QStringList{QString(), QString(), u"EMP"_qs}));
    QCOMPARE(gridRow(m->grdMatrix->Cells(), 3), (QStringList{u"EMP_V"_qs, u"SCOTT"_qs, u"○"_qs}));
    QCOMPARE(gridRow(m->grdMatrix->Cells(), 4), (QStringList{u"S_EMP"_qs, u"SCOTT"_qs, u"○"_qs}));

    // An object without dependencies: three rows and three columns.
    select(w, {u"SCOTT"_qs});
    pick(w, {u"EMP_IX2"_qs});
    // Refresh uses the current pick in the object window, not the objects the matrix was opened
    // with.
    m->actRefresh->trigger();
    // With no dependencies the model keeps its two header rows and columns plus the one object: 3
    // by 3, with an empty cell where they cross.
    QCOMPARE(m->grdMatrix->Cells().RowCount(), 3);
    QCOMPARE(m->grdMatrix->Cells().ColCount(), 3);
    QCOMPARE(m->grdMatrix->Cells().Cell(2, 2), QString());
}

void TestDependencies::matrixColumnPage()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    select(w, {u"SCOTT"_qs});
    TfrmMatrix *m = openMatrix(w, {u"EMP"_qs, u"EMP_IX2"_qs});
    QVERIFY(m);
    m->tabPages->setCurrentIndex(TfrmMatrix::pageColumns);
    const TvnMatrixCells &cells = m->grdMatrix->Cells();
    // Across are the picked objects, down the side the table's columns with their types.
    QCOMPARE(gridRow(cells, 1), (QStringList{QString(), QString(), u"EMP"_qs, u"EMP_IX2"_qs}));
    QCOMPARE(cells.ColKind(3), 46);
    // EMPNO has ◎ under both the table and EMP_IX2; ENAME has no mark under EMP_IX2, which is
    // built on EMPNO and SAL only, while SAL has ○ under both.
    QCOMPARE(gridRow(cells, 2), (QStringList{u"EMPNO"_qs, u"NUMBER(4,0)"_qs, u"◎"_qs, u"◎"_qs}));
    QCOMPARE(gridRow(cells, 3), (QStringList{u"ENAME"_qs, u"VARCHAR2(20)"_qs, u"○"_qs, QString()}));
    QCOMPARE(gridRow(cells, 4), (QStringList{u"SAL"_qs, u"NUMBER(7,2)"_qs, u"○"_qs, u"○"_qs}));
    // Two header rows plus the table's three columns.
    QCOMPARE(cells.RowCount(), 5);
}

void TestDependencies::matrixWorkbook()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, {u"SCOTT"_qs});
    TfrmMatrix *m = openMatrix(w, {u"EMP"_qs, u"EMP_V"_qs, u"S_EMP"_qs});
    QVERIFY(m);
    QTemporaryDir dir;
    // A template whose page block is one data row by two data columns.
    {
        auto form = platform::Workbook::New(1);
        // Marks in the block's last column, which the grid leaves alone on
        // the last page across.
        form->ActiveSheet()->SetValue(1, 4, u"col mark"_qs);
        form->ActiveSheet()->SetValue(3, 4, u"cell mark"_qs);
        form->SaveAs(dir.filePath(u"vnmatrix.xlsx"_qs));
    }
    TvnOption &o = Settings().Option;
    o.ExcelFormMatrix = dir.filePath(u"vnmatrix.xlsx"_qs);
    // One data row by two data columns, matching the block the template holds.
    o.ExcelMatrixRow = 1;
    o.ExcelMatrixCol = 2;
    // ExcelDir is where the save dialog is first pointed; it ends with a slash.
    o.ExcelDir = dir.path() + u'/';
    // Text put on the clipboard first shows that the workbook output leaves the clipboard
    // untouched.
    QApplication::clipboard()->setText(u"the user's own"_qs);
    const QString target = dir.filePath(u"out/matrix.xlsx"_qs);
    QStringList proposed;
    // Answers the save dialog: it records the proposed file name and filter, then returns target,
    // which lies in a subfolder.
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << r.FileName << r.Filter;
        return target;
    });
    Answers answers;
    m->actExcelExecute();
    QCOMPARE(answers.texts(), QStringList{u"ファイルが出力されました。"_qs});
    // The proposed name is MATRIX.XLSX in ExcelDir.
    QCOMPARE(proposed[0], dir.path() + u"/MATRIX.XLSX"_qs);
    QVERIFY(proposed[1].endsWith(u"|すべてのファイル(*.*)|*.*"_qs));
    // ExcelDir follows the folder actually chosen.
    QCOMPARE(o.ExcelDir, dir.path() + u"/out/"_qs);
    QCOMPARE(QApplication::clipboard()->text(), u"the user's own"_qs);

    auto book = platform::Workbook::Open(target);
    platform::Worksheet *sheet = book->ActiveSheet();
    const TvnMatrixCells &cells = m->grdMatrix->Cells();
    // Cell (1,1) holds a fixed title instead of the model's empty corner, which is why the loop
    // below skips r + c == 0.
    QCOMPARE(sheet->Value(1, 1).toString(), u"OBJECT＼被参照"_qs);
    for (int r = 0; r < cells.RowCount(); ++r)
        for (int c = 0; c < cells.ColCount(); ++c)
            if (r + c > 0)
                QCOMPARE(sheet->Value(r + 1, c + 1).toString(), cells.Cell(c, r));
    // Three data rows at one row a page: the row block was repeated down to
    // row 5; five data columns at two a page: three blocks across, to 8.
    QCOMPARE(cells.ColCount(), 7);
    QCOMPARE(sheet->LastColumn(), 8);
    // Five data columns fill sheet columns 3 to 7, leaving column 8, the last block's last column,
    // with the template's marks; the cell mark repeats with the row block and lands in row 5,
    // while row 6 lies past the three data rows.
    QCOMPARE(sheet->Value(1, 8).toString(), u"col mark"_qs);
    QCOMPARE(sheet->Value(5, 8).toString(), u"cell mark"_qs);
    QCOMPARE(sheet->Value(6, 8).toString(), QString());
}

void TestDependencies::matrixWorkbookErrorKeepsTheOldFile()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, {u"SCOTT"_qs});
    TfrmMatrix *m = openMatrix(w, {u"EMP"_qs});
    QVERIFY(m);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"matrix.xlsx"_qs);
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("not a workbook");
    // The target already holds bytes that are not a workbook; a failed export must leave them as
    // they were.
    old.close();
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) { return std::optional(target); });
    Answers answers;
    // The export throws WorkbookError; the file is then read back to check its bytes, and no
    // message may have been shown.
    QVERIFY_THROWS_EXCEPTION(platform::WorkbookError, m->actExcelExecute());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("not a workbook"));
    QVERIFY(answers.texts().isEmpty());
    // Cancel writes nothing at all.
    ScopedSaveDialogAnswers cancel([](const TvnSaveDialogRequest &) { return std::optional<QString>(); });
    // Returning no name cancels: actExcelExecute returns without throwing and shows nothing.
    m->actExcelExecute();
    QVERIFY(answers.texts().isEmpty());
}

void TestDependencies::matrixClipboard()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, {u"SCOTT"_qs});
    TfrmMatrix *m = openMatrix(w, {u"EMP_V"_qs});
    QVERIFY(m);
    TvnOption &o = Settings().Option;
    // With the question off and PasteColumn at 0, the copy goes straight out tab-separated.
    o.PasteDialog = false;
    o.PasteColumn = 0;
    Answers answers;
    m->actCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             u"\t\tHR\tSCOTT\r\n\t\tHR_V\tPKG\r\nEMP_V\tSCOTT\t○\t○\r\n"_qs);
    QCOMPARE(answers.texts(), QStringList{u"クリップボードに出力しました。"_qs});
    // With the question on, the comma box decides and is kept.
    o.PasteDialog = true;
    // The answer checks the comma box, so the copy uses commas and PasteColumn is stored as 1.
    answers.checks[u"カンマ区切りにする(非チェック時はタブ区切り)"_qs] = true;
    m->actCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             u",,HR,SCOTT\r\n,,HR_V,PKG\r\nEMP_V,SCOTT,○,○\r\n"_qs);
    QCOMPARE(o.PasteColumn, 1);
    // No leaves the clipboard alone.
    QApplication::clipboard()->setText(u"kept"_qs);
    // Answering No to the question means nothing is copied.
    answers.questionButton = IDNO;
    m->actCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"kept"_qs);
}

void TestDependencies::screenshotMatrix()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, {u"SCOTT"_qs});
    TfrmMatrix *m = openMatrix(w, {u"EMP"_qs, u"EMP_V"_qs, u"PKG"_qs, u"S_EMP"_qs});
    QVERIFY(m);
    main->resize(900, 600);
    main->show();
    QWidget *frame = m->parentWidget();
    // The main window and the matrix's parent frame are sized and shown; the short wait gives the
    // grid time to paint before the grab.
    frame->resize(640, 360);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_dependencies_matrix.png");
    QVERIFY(frame->grab().save(path));
    qInfo("matrix written to %s", qPrintable(path));
}

QTEST_MAIN(TestDependencies)
#include "tst_dependencies.moc"
