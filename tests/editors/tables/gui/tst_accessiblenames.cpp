// Assistive technology reads every control the user sees: each push and tool
// button, edit, combo box, check box and spin box of the logon dialog, the
// main window with a table editor on its column page and on its data page,
// and the SQL window with a result has a name, as a sighted user reads it
// on the control or beside it. The data grids read as tables of the cells
// they show, each cell's text as painted.
#include "../../../controls/gui/drawntext.h"
#include "../../../main/gui/actionfixture.h"
#include "tablegui.h"

#include "common/vnaccessible.h"
#include "controls/vndbgrid.h"
#include "editors/tables/ftable.h"
#include "editors/tables/rdatapage.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "sqltools/fsql.h"
#include "sqltools/rdata.h"
#include "sqltext/vnmemo.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const AccessibleNamesAlias = "ACCNAMES";

// The visible controls of a window that have no accessible name, each as
// its class, object name and the object names of its parents.
QStringList unnamedControls(QWidget *window, int &checked)
{
    QStringList out;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    for (QWidget *w : std::as_const(all)) {
        if (!w->isVisible())
            continue;
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w) &&
            !qobject_cast<QComboBox *>(w) && !qobject_cast<QAbstractSpinBox *>(w))
            continue;
        ++checked;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (iface && !iface->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        QString where = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            where += u" < "_qs + (p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                          : p->objectName());
        out << where;
    }
    return out;
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyVisibleControlHasAName_data();
    void everyVisibleControlHasAName();
    void labelBesideAControlNamesItAndBecomesItsBuddy();
    void aNameFollowsTheToolTipButTheCodesOwnStays();
    void dataGridReadsAsATableOfItsCells_data();
    void dataGridReadsAsATableOfItsCells();

private:
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                  QString::fromLatin1(AccessibleNamesAlias));
    }
    TfrmTable *openTable(TfrmObject *w, int page)
    {
        return qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, u"EMP"_qs, page, false, 0));
    }
    TfrmSQL *openSQL(TfrmObject *w)
    {
        auto *sql = qobject_cast<TfrmSQL *>(main->OpenWindow(u"TfrmSQL"_qs, w));
        if (!sql)
            return nullptr;
        sql->txtSQL->setText(u"SELECT EMPNO, ENAME, SAL, LOWER(ENAME) LOW FROM EMP ORDER BY EMPNO"_qs);
        sql->actExecExecute();
        QApplication::processEvents();
        return sql;
    }

    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestAccessibleNames::initTestCase()
{
    QTemporaryDir &folders = PrepareFolders();
    InstallAccessibleNames();
    InstallDBGridAccessibility();
    sim = LoadSimulator();
    CreateInstance(sim, AccessibleNamesAlias, "11.1.0.7");
    CreateSchema(sim, AccessibleNamesAlias);
    for (const char *sql : {"ALTER TABLE EMP ADD (SAL NUMBER(7,2))", "INSERT INTO EMP VALUES (7369, 'SMITH', 800)",
                            "INSERT INTO EMP VALUES (7499, 'ALLEN', NULL)", "INSERT INTO EMP VALUES (7521, 'WARD', .5)",
                            "COMMIT"})
        Exec(sim, AccessibleNamesAlias, "SCOTT", sql);
    tabletest::registerTableEditors();
    RegisterSQLWindow();
    tabletest::quietDdlOptions();
    Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
    main = QuietMain();
    main->resize(1100, 760);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
}

void TestAccessibleNames::cleanup()
{
    closeAllWindows(main.get());
}

void TestAccessibleNames::everyVisibleControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("logon dialog") << "logon";
    QTest::newRow("main window, table editor's columns") << "table";
    QTest::newRow("main window, table editor's data") << "data";
    QTest::newRow("main window, SQL window with a result") << "sql";
}

void TestAccessibleNames::everyVisibleControlHasAName()
{
    QFETCH(QString, window);
    QStringList unnamed;
    int checked = 0;
    if (window == u"logon") {
        TfrmLogon dialog(main.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        unnamed = unnamedControls(&dialog, checked);
        // The password field reads as what its label says.
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog.txtPassword)->text(QAccessible::Name),
                 u"パスワード"_qs);
    } else {
        TfrmObject *w = logon();
        QVERIFY(w);
        if (window == u"sql") {
            QVERIFY(openSQL(w));
        } else {
            TfrmTable *e = openTable(w, window == u"data" ? TvnObjectEditor::pageData : 0);
            QVERIFY(e);
        }
        QApplication::processEvents();
        unnamed = unnamedControls(main.get(), checked);
    }
    QVERIFY2(checked > 5, qPrintable(QString::number(checked)));
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"%1 of %2 without a name:\n"_qs.arg(unnamed.size()).arg(checked) +
                                           unnamed.join(u'\n')));
}

// A label that stands before a control in its layout names the control and
// takes it as its buddy, so its mnemonic reaches the control; a label that
// names another control already, or a control of its own text, is left.
void TestAccessibleNames::labelBesideAControlNamesItAndBecomesItsBuddy()
{
    QWidget window;
    auto *grid = new QGridLayout(&window);
    auto *userLabel = new QLabel(u"ユーザー(&U)："_qs);
    auto *user = new QLineEdit;
    auto *modeLabel = new QLabel(u"モード"_qs);
    auto *mode = new QComboBox;
    auto *check = new QCheckBox;
    auto *takenLabel = new QLabel(u"ほかの項目"_qs);
    auto *other = new QLineEdit;
    auto *taken = new QSpinBox;
    takenLabel->setBuddy(other);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(user, 0, 1);
    grid->addWidget(modeLabel, 1, 0);
    grid->addWidget(mode, 2, 0);
    grid->addWidget(new QLabel(u"確認する"_qs), 3, 0);
    grid->addWidget(check, 3, 1);
    grid->addWidget(takenLabel, 4, 0);
    grid->addWidget(taken, 4, 1);
    grid->addWidget(other, 5, 1);
    auto *row = new QHBoxLayout;
    auto *spinLabel = new QLabel(u"件数"_qs);
    auto *spin = new QSpinBox;
    row->addWidget(spinLabel);
    row->addSpacing(8);
    row->addWidget(spin);
    grid->addLayout(row, 6, 0, 1, 2);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(user), u"ユーザー(U)"_qs);
    QCOMPARE(userLabel->buddy(), user);
    QCOMPARE(name(mode), u"モード"_qs);
    QCOMPARE(modeLabel->buddy(), mode);
    QCOMPARE(name(check), u"確認する"_qs);
    QCOMPARE(name(other), u"ほかの項目"_qs);
    QCOMPARE(takenLabel->buddy(), other);
    QCOMPARE(name(taken), QString());
    QCOMPARE(name(spin), u"件数"_qs);
    QCOMPARE(spinLabel->buddy(), spin);
    // The label's mnemonic now reaches its control.
    QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier);
    QTRY_VERIFY(user->hasFocus());
}

void TestAccessibleNames::aNameFollowsTheToolTipButTheCodesOwnStays()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *icon = new QToolButton;
    icon->setToolTip(u"<b>列の追加</b>"_qs);
    auto *named = new QToolButton;
    named->setToolTip(u"列の削除"_qs);
    named->setAccessibleName(u"削除ボタン"_qs);
    auto *text = new QPushButton(u"実行(&E)"_qs);
    text->setToolTip(u"SQLを実行する"_qs);
    auto *action = new QToolButton;
    action->setDefaultAction(new QAction(u"上へ移動"_qs, action));
    action->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(named),
                       static_cast<QWidget *>(text), static_cast<QWidget *>(action)})
        layout->addWidget(w);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(icon), u"列の追加"_qs);
    QCOMPARE(name(named), u"削除ボタン"_qs);
    QCOMPARE(name(text), u"実行(E)"_qs);
    QCOMPARE(name(action), u"上へ移動"_qs);
    icon->setToolTip(u"列の挿入"_qs);
    named->setToolTip(u"行の削除"_qs);
    QCOMPARE(name(icon), u"列の挿入"_qs);
    QCOMPARE(name(named), u"削除ボタン"_qs);
    // The button's own text, changed later, is what is read.
    text->setText(u"中止(&S)"_qs);
    QCOMPARE(name(text), u"中止(S)"_qs);
}

void TestAccessibleNames::dataGridReadsAsATableOfItsCells_data()
{
    QTest::addColumn<bool>("recordPerRow");
    QTest::newRow("a record per row") << true;
    QTest::newRow("a record per column") << false;
}

// The result grid's table: as many rows and columns as it shows, each cell
// the text it paints ("(NULL)", a number's leading zero), the fields' titles
// as the headings.
void TestAccessibleNames::dataGridReadsAsATableOfItsCells()
{
    QFETCH(bool, recordPerRow);
    TfrmObject *w = logon();
    QVERIFY(w);
    TfrmSQL *sql = openSQL(w);
    QVERIFY(sql);
    TfraData *frame = sql->ResultFrames.value(0);
    QVERIFY(frame && frame->qryData->Active());
    if (!recordPerRow)
        frame->btnGridTypeClick();
    TvnCustomDBGrid *grid = recordPerRow ? static_cast<TvnCustomDBGrid *>(frame->grdData1)
                                         : static_cast<TvnCustomDBGrid *>(frame->grdData2);
    QTRY_VERIFY(grid->isVisible());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Table);
    QAccessibleTableInterface *table = iface->tableInterface();
    QVERIFY(table);
    const QList<QStringList> records = {{u"7369"_qs, u"SMITH"_qs, u"800"_qs, u"smith"_qs},
                                        {u"7499"_qs, u"ALLEN"_qs, u"(NULL)"_qs, u"allen"_qs},
                                        {u"7521"_qs, u"WARD"_qs, u"0.5"_qs, u"ward"_qs}};
    const QStringList titles = {u"EMPNO"_qs, u"ENAME"_qs, u"SAL"_qs, u"LOW"_qs};
    const int rows = recordPerRow ? 3 : 4, columns = recordPerRow ? 4 : 3;
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), columns);
    QCOMPARE(iface->childCount(), 12);
    const QStringList painted = vn::test::PaintedTexts(grid->viewport());
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < 4; ++f) {
            const int row = recordPerRow ? r : f, column = recordPerRow ? f : r;
            QAccessibleInterface *cell = table->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->text(QAccessible::Name), records[r][f]);
            QVERIFY2(painted.contains(records[r][f]), qPrintable(painted.join(u'|')));
            QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), column);
            QCOMPARE(iface->indexOfChild(cell), row * columns + column);
            QCOMPARE(iface->child(row * columns + column), cell);
            QCOMPARE(cell->parent(), iface);
            QVERIFY(cell->rect().isValid());
            QCOMPARE(iface->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        }
    for (int f = 0; f < 4; ++f)
        QCOMPARE(recordPerRow ? table->columnDescription(f) : table->rowDescription(f), titles[f]);
    QVERIFY(!table->cellAt(rows, 0) && !table->cellAt(0, columns));
    // The current cell is the selected one; a move follows.
    frame->qryData->Next();
    const QList<QAccessibleInterface *> selected = table->selectedCells();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first()->text(QAccessible::Name), u"7499"_qs);
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
