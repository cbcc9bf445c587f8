// The options dialog: every control's setting through OK, a restart and
// back; the checks that keep the dialog open; the shortcut tree; Cancel;
// and what OK changes in the windows already open.
#include "../../main/gui/mainfixture.h"

#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "options/foption.h"
#include "options/fscriptoption.h"
#include "sqltext/vnmemo.h"
#include "sqltools/rdata.h"

#include "access/odoraQuery.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

using namespace vn;
using namespace maintest;

namespace
{

// Sets a control by its kind: a check box or tool button to the value's
// truth, a radio group to the button of that index, a list box or drop-down
// list to the item of that text, an edit box or editable list to the text.
void setControl(QWidget *root, const QString &name, const QVariant &value)
{
    // findChild searches the whole widget tree under root by objectName, so a control on any tab
    // page is reached without knowing which page holds it.
    QObject *o = root->findChild<QObject *>(name);
    QVERIFY2(o, qPrintable(name));
    // The button test runs first, so check boxes and tool buttons are set from the value's truth.
    // Group boxes instead hold radio buttons named after the group plus an index: name "rdoSort"
    // with value 1 checks the child "rdoSort1".
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        b->setChecked(value.toBool());
    else if (auto *g = qobject_cast<QGroupBox *>(o))
        g->findChild<QRadioButton *>(name + value.toString())->setChecked(true);
    else if (auto *l = qobject_cast<QListWidget *>(o))
        l->setCurrentItem(l->findItems(value.toString(), Qt::MatchExactly).value(0));
    else if (auto *c = qobject_cast<QComboBox *>(o); c && !c->isEditable())
        c->setCurrentIndex(value.toInt());
    else if (c)
        c->setEditText(value.toString());
    else if (auto *e = qobject_cast<QLineEdit *>(o))
        e->setText(value.toString());
    else if (auto *s = qobject_cast<QSpinBox *>(o))
        s->setValue(value.toInt());
    else
        QFAIL(qPrintable(u"unhandled control "_qs + name));
}

// One row of the round-trip table: the objectName of the control, the value put into it, a reader
// that pulls the matching field out of the reloaded settings, and the value that field must then
// hold.
struct RoundTrip
{
    // Latin-1 objectName, turned into a QString with fromLatin1 before each lookup.
    const char *control;
    // Handed to setControl. For edit boxes this is the text typed; for radio groups it is the
    // button index.
    QVariant shown;
    // Read only after the settings are saved, cleared and loaded again, so it sees what survived
    // the restart rather than what OK left in memory.
    std::function<QVariant(const TvnSettings &)> stored;
    // May differ from shown. For example, "dir/before" comes back as "dir/before/", while
    // "dir/after/" keeps its single slash. For txtSQLTop, the shown "5" is stored as 4.
    QVariant expected;
};

} // namespace

// The tests share one main window and one simulated instance made in initTestCase. init resets the
// settings to defaults before each test, and cleanup removes connection windows afterwards, so
// each test meets the same starting state.
class TestOptionDialog : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once before all tests, init before each test and cleanup after each test.
    void initTestCase();
    void init();
    void cleanup();
    void everySettingSurvivesOkAndRestart();
    void okRefusesInvalidValues_data();
    void okRefusesInvalidValues();
    void shortcutTreeAssignsClearsAndRefusesDuplicates();
    void duplicateShortcutsFromTheStoreAreRefusedOnOk();
    void cancelLeavesEverythingAsItWas();
    void dependentControlsFollowTheirSwitches();
    void indentDropsDotsAndRefreshesThePreview();
    void okReachesOpenConnectionWindows();
    void theToolMenuOpensItWithoutAConnection();
    void screenshotsOfEveryPage();

private:
    // Returned by LoadSimulator and passed to CreateInstance to set up the instance "OPT1" that
    // okReachesOpenConnectionWindows connects to.
    ControlFn sim = nullptr;
    // Owned here for the whole run. Dialogs take it as parent, and the shortcut and
    // connection-window tests inspect its actions and windows.
    std::unique_ptr<TfrmMain> main;
    // Supplies real, existing folders for the path boxes and for the Oracle home case that must
    // exist but lack the library. QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir scratch;
};

void TestOptionDialog::initTestCase()
{
    // Folders are prepared before the simulator and the instance, and the main window is built
    // only after both exist.
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, "OPT1", "10.2.0.4");
    main = QuietMain();
    RegisterOptionWindows();
}

void TestOptionDialog::init()
{
    // Later checks rely on this reset, such as the Indent of 4 and the UserFirst left false after
    // Cancel; without it, a setting changed by one test would leak into the next.
    Settings() = DefaultSettings(Folders());
}

void TestOptionDialog::cleanup()
{
    // Deleting the parent widget removes the whole window hosting each connection form, so windows
    // opened by okReachesOpenConnectionWindows do not reach later tests.
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    // Leaves no database name selected, which theToolMenuOpensItWithoutAConnection relies on.
    main->cmbDBName->clear();
}

void TestOptionDialog::everySettingSurvivesOkAndRestart()
{
    // Uses the first installed font family so the three font lists have an item to select. The
    // test stops at once if the system reports none.
    const QString font = QFontDatabase::families().value(0);
    QVERIFY(!font.isEmpty());
    const QString dir = scratch.path();
    using S = const TvnSettings &;
    // Nearly every control is set away from its default, so a value that silently fell back to the
    // default would show up as a mismatch after the reload.
    const RoundTrip table[] = {
        {"rdoSort", 1, [](S s) { return s.Option.TreeSort; }, 1},
        {"btnTable", false, [](S s) { return s.Option.TypeTable; }, false},
        {"btnJavaR", false, [](S s) { return s.Option.TypeJavaR; }, false},
        {"btnConst", false, [](S s) { return s.Option.TypeConst; }, false},
        {"chkUserFirst", true, [](S s) { return s.Option.UserFirst; }, true},
        {"chkData", true, [](S s) { return s.Option.TreeData; }, true},
        {"chkProgress", false, [](S s) { return s.Option.Progress; }, false},
        {"chkRowSelect", true, [](S s) { return s.Option.RowSelect; }, true},
        {"chkDelErr", true, [](S s) { return s.Option.DelErr; }, true},
        {"chkFind", false, [](S s) { return s.Option.Find; }, false},
        {"chkFindAuto", false, [](S s) { return s.Option.FindAuto; }, false},
        {"cmbOpenMode", 2, [](S s) { return int(s.Option.OpenMode); }, 2},
        {"chkShowDDL", true, [](S s) { return s.Option.ShowDDL; }, true},
        {"chkCloseDDL", false, [](S s) { return s.Option.CloseDDL; }, false},
        {"chkBackupData", false, [](S s) { return s.Option.BackupData; }, false},
        {"chkPurgeTable", true, [](S s) { return s.Option.PurgeTable; }, true},
        {"chkDefaultAutoQuote", true, [](S s) { return s.Option.DefaultAutoQuote; }, true},
        {"chkShowStorageSource", false, [](S s) { return s.Option.ShowStorageSource; }, false},
        {"chkShowColumnSource", false, [](S s) { return s.Option.ShowColumnSource; }, false},
        {"chkBeforeSource", true, [](S s) { return s.Option.SaveBeforeSource; }, true},
        {"chkBeforeSrcDialog", true, [](S s) { return s.Option.SaveBeforeSrcDialog; }, true},
        {"chkBeforeSrcRenum", true, [](S s) { return s.Option.SaveBeforeSrcRenum; }, true},
        {"chkBeforeSrcHead", true, [](S s) { return s.Option.SaveBeforeSrcHead; }, true},
        {"txtBeforeSource", dir + u"/before"_qs, [](S s) { return s.Option.SaveBeforeSrcDir; },
         dir + u"/before/"_qs},
        {"chkAfterSource", true, [](S s) { return s.Option.SaveAfterSource; }, true},
        {"chkAfterSrcDialog", true, [](S s) { return s.Option.SaveAfterSrcDialog; }, true},
        {"chkAfterSrcRenum", true, [](S s) { return s.Option.SaveAfterSrcRenum; }, true},
        {"chkAfterSrcHead", true, [](S s) { return s.Option.SaveAfterSrcHead; }, true},
        {"txtAfterSource", dir + u"/after/"_qs, [](S s) { return s.Option.SaveAfterSrcDir; },
         dir + u"/after/"_qs},
        {"txtSQLBuf", u"77"_qs, [](S s) { return s.Option.SQLBuf; }, 77},
        {"chkUsePartial", false, [](S s) { return s.Option.UsePartial; }, false},
        {"lstDiagramFontName", font, [](S s) { return s.Option.DiagramFontName; }, font},
        {"txtDiagramFontSize", u"13"_qs, [](S s) { return s.Option.DiagramFontSize; }, 13},
        {"lstGridFontName", font, [](S s) { return s.Option.GridFontName; }, font},
        {"txtGridFontSize", u"14"_qs, [](S s) { return s.Option.GridFontSize; }, 14},
        {"lstDataFontName", font, [](S s) { return s.Option.DataFontName; }, font},
        {"txtDataFontSize", u"15"_qs, [](S s) { return s.Option.DataFontSize; }, 15},
        {"rdoDataShowMode", 2, [](S s) { return s.Option.DataShowMode; }, 2},
        {"txtDataColWidthH", u"21"_qs, [](S s) { return s.Option.DataColWidthH; }, 21},
        {"txtDataColWidthV", u"31"_qs, [](S s) { return s.Option.DataColWidthV; }, 31},
        {"chkShowWhereGrid", false, [](S s) { return s.Option.ShowWhereGrid; }, false},
        {"chkWhereAutoQuote", false, [](S s) { return s.Option.WhereAutoQuote; }, false},
        {"chkUpdateToCommit", false, [](S s) { return s.Option.UpdateToCommit; }, false},
        {"chkUpdateMode", false, [](S s) { return s.Option.UpdateMode; }, false},
        {"chkShowNull", false, [](S s) { return s.Option.ShowNull; }, false},
        {"txtDefTopRecord", u"250"_qs, [](S s) { return s.Option.DefTopRecord; }, 250},
        {"cmbDateFormat", u"dd/MM/yyyy"_qs, [](S s) { return s.Option.DateFormat; }, u"dd/MM/yyyy"_qs},
        {"cmbTimeFormat", u"hh:mm"_qs, [](S s) { return s.Option.TimeFormat; }, u"hh:mm"_qs},
        {"cmbNLSDateFormat", 2, [](S s) { return s.Option.DefaultDateFormat; }, 2},
        {"txtIndent", u"6"_qs, [](S s) { return s.FormatOption.Indent; }, 6},
        {"rdoItemReturn", 1, [](S s) { return s.FormatOption.ItemReturn; }, 1},
        {"rdoReservePos", 1, [](S s) { return s.FormatOption.ReservePos; }, 1},
        {"rdoCommaPos", 1, [](S s) { return s.FormatOption.CommaPos; }, 1},
        {"rdoAndPos", 1, [](S s) { return s.FormatOption.AndPos; }, 1},
        {"rdoReserveTran", 2, [](S s) { return s.FormatOption.ReserveTrans; }, 2},
        {"rdoItemTran", 1, [](S s) { return s.FormatOption.ItemTrans; }, 1},
        {"txtExcelDir", dir, [](S s) { return s.Option.ExcelDir; }, dir + u"/"_qs},
        {"rdoExcel", 1, [](S s) { return s.Option.ExcelMode; }, 1},
        {"rdoExcelTitle", 2, [](S s) { return int(s.Option.ExcelTitle); }, 2},
        {"chkExcelRefresh", true, [](S s) { return s.Option.ExcelRefresh; }, true},
        {"chkExcelDialog", true, [](S s) { return s.Option.ExcelDialog; }, true},
        {"txtFormSQL", u"/x/form.xlsx"_qs, [](S s) { return s.Option.ExcelForm; }, u"/x/form.xlsx"_qs},
        {"txtSQLTop", u"5"_qs, [](S s) { return s.Option.ExcelTop; }, 4},
        {"cmbSQLLeft", 27, [](S s) { return s.Option.ExcelLeft; }, 27},
        {"txtFormMatrix", u"/x/m.xlsx"_qs, [](S s) { return s.Option.ExcelFormMatrix; }, u"/x/m.xlsx"_qs},
        {"txtMatrixRow", u"40"_qs, [](S s) { return s.Option.ExcelMatrixRow; }, 40},
        {"txtMatrixCol", u"12"_qs, [](S s) { return s.Option.ExcelMatrixCol; }, 12},
        {"rdoPasteColumn", 1, [](S s) { return s.Option.PasteColumn; }, 1},
        {"rdoPasteTitle", 1, [](S s) { return int(s.Option.PasteTitle); }, 1},
        {"chkPasteDialog", true, [](S s) { return s.Option.PasteDialog; }, true},
        {"txtFileDir", dir + u"/files"_qs, [](S s) { return s.Option.FileDir; }, dir + u"/files/"_qs},
        {"txtOutputBuf", u"20000"_qs, [](S s) { return s.Option.OutputBuf; }, 20000},
        {"txtPlanTable", u"MY_PLAN"_qs, [](S s) { return s.Option.PlanTable; }, u"MY_PLAN"_qs},
        {"txtPlanTableID", u"ID9"_qs, [](S s) { return s.Option.PlanTableID; }, u"ID9"_qs},
        {"txtCrossLevel", u"5"_qs, [](S s) { return s.Option.CrossLevel; }, 5},
        {"txtTempDir", dir + u"/temp"_qs, [](S s) { return s.Option.TempDir; }, dir + u"/temp/"_qs},
        {"txtOracleHome", QString(), [](S s) { return s.Option.OracleHome; }, QString()},
        {"txtDataGenCommit", u"99"_qs, [](S s) { return s.Option.DataGenCommit; }, 99},
        {"chkUseLowerName", true, [](S s) { return s.Option.UserLowerName; }, true},
        {"chkDebugDialog", false, [](S s) { return s.Option.DebugDialog; }, false},
        {"chkCodeAssist", false, [](S s) { return s.Option.CodeAssist; }, false},
        {"rdoPerformMode", 0, [](S s) { return int(s.Option.PerformMode); }, 0},
        {"spnPerformDay", 45, [](S s) { return s.Option.PerformDay; }, 45},
        {"chkPerformDialog", false, [](S s) { return s.Option.PerformDialog; }, false},
    };
    {
        // Kept in its own block so the dialog is destroyed before the settings are saved; only
        // what OK wrote into Settings() can reach the store.
        TfrmOption dialog(main.get());
        // Fills the controls from the current settings; it has to run before setControl, or later
        // loading would overwrite the values set here.
        dialog.LoadControls();
        for (const RoundTrip &r : table)
            setControl(&dialog, QString::fromLatin1(r.control), r.shown);
        // Called directly instead of clicking, so validation and storing run without an event
        // loop. Accepted means every check passed.
        dialog.btnOkClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Worked example: the "hh:mm" put into cmbTimeFormat is turned into the Oracle format
        // "hh24:mi" when OK stores it.
        QCOMPARE(Settings().Option.TimeFormatOracle, u"hh24:mi"_qs);
    }
    // Save, then replace the settings with an empty object before loading, so every value compared
    // below must come from the store.
    SaveSettings();
    Settings() = TvnSettings{};
    // The test requires LoadSettings to return an empty value here.
    QVERIFY(LoadSettings().isEmpty());
    // The failure text names the control and the value actually read back, so a mismatch points at
    // one row.
    for (const RoundTrip &r : table)
        QVERIFY2(r.stored(Settings()) == r.expected,
                 qPrintable(QString::fromLatin1(r.control) + u": "_qs +
                            r.stored(Settings()).toString()));
    // The Oracle form of the time format is made again at load.
    QCOMPARE(Settings().Option.TimeFormatOracle, u"hh24:mi"_qs);
    // The dialog shows what it stored.
    TfrmOption again(main.get());
    // A fresh dialog loaded from the reloaded settings shows the stored 4 for txtSQLTop as "5"
    // again, and shows the stored Excel folder with its added slash.
    again.LoadControls();
    QCOMPARE(again.txtSQLTop->text(), u"5"_qs);
    QCOMPARE(again.txtExcelDir->text(), dir + u"/"_qs);
    // btnJavaR was switched off through the table, while btnJavaS is not in the table and keeps
    // its default checked state.
    QVERIFY(!again.findChild<QToolButton *>(u"btnJavaR"_qs)->isChecked());
    QVERIFY(again.findChild<QToolButton *>(u"btnJavaS"_qs)->isChecked());
}

// Each row names one control, the bad value typed into it, the objectName of the tab page OK must
// switch to, and the single message expected.
void TestOptionDialog::okRefusesInvalidValues_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");
    QTest::newRow("data font 0") << u"txtDataFontSize"_qs << u"0"_qs << u"tabQuery"_qs
                                 << u"サイズ(pt)は1以上の整数で入力して下さい。"_qs;
    // An empty QString covers the empty-box case, distinct from a zero.
    QTest::newRow("data font empty") << u"txtDataFontSize"_qs << QString() << u"tabQuery"_qs
                                     << u"サイズ(pt)は1以上の整数で入力して下さい。"_qs;
    QTest::newRow("diagram font") << u"txtDiagramFontSize"_qs << u"0"_qs << u"tabSQL"_qs
                                  << u"ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"_qs;
    QTest::newRow("grid font") << u"txtGridFontSize"_qs << QString() << u"tabSQL"_qs
                               << u"グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"_qs;
    QTest::newRow("top records") << u"txtDefTopRecord"_qs << u"0"_qs << u"tabQuery"_qs
                                 << u"件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"_qs;
    QTest::newRow("start row 0") << u"txtSQLTop"_qs << u"0"_qs << u"tabOutput"_qs
                                 << u"開始行は1から65535までの整数で入力して下さい。"_qs;
    // The start row accepts 1 to 65535, so both 0 and 65536 are refused.
    QTest::newRow("start row 65536") << u"txtSQLTop"_qs << u"65536"_qs << u"tabOutput"_qs
                                     << u"開始行は1から65535までの整数で入力して下さい。"_qs;
    QTest::newRow("rows per page") << u"txtMatrixRow"_qs << u"70000"_qs << u"tabOutput"_qs
                                   << u"頁行数は1から65535までの整数で入力して下さい。"_qs;
    QTest::newRow("columns 256") << u"txtMatrixCol"_qs << u"256"_qs << u"tabOutput"_qs
                                 << u"桁数は1から255までの整数で入力して下さい。"_qs;
    QTest::newRow("output buffer") << u"txtOutputBuf"_qs << QString() << u"tabOther"_qs
                                   << u"DBMS_OUTPUT バッファは1以上の整数で入力して下さい。"_qs;
    // A path that does not exist gives the folder message.
    QTest::newRow("oracle home missing") << u"txtOracleHome"_qs << u"/no/such/home"_qs
                                         << u"tabOther"_qs << u"指定されたフォルダが見つかりません。"_qs;
    // The scratch folder exists but has no lib/libclntsh.so, so the message is the library text, a
    // newline and the full path that was looked for.
    QTest::newRow("oracle home without library")
        << u"txtOracleHome"_qs << scratch.path() << u"tabOther"_qs
        << u"libclntsh.soが見つかりません\n"_qs + scratch.path() + u"/lib/libclntsh.so"_qs;
}

void TestOptionDialog::okRefusesInvalidValues()
{
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(QString, page);
    QFETCH(QString, message);
    // Snapshot taken before the dialog changes anything, for the check that a refused OK stores
    // nothing.
    const TvnOption before = Settings().Option;
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    // Shown so the dialog can actually move focus; focusWidget is compared below.
    dialog.show();
    // Every other box valid: only the one under test may fail.
    setControl(&dialog, u"chkUserFirst"_qs, true);
    setControl(&dialog, control, value);
    // Collects the text of message boxes raised while it is in scope, so the refusal is checked
    // without a blocking box.
    RecordedMessages messages;
    dialog.btnOkClick();
    // Exactly one message: validation stops at the first bad box.
    QCOMPARE(messages.texts, QStringList{message});
    QVERIFY(dialog.result() != QDialog::Accepted);
    // OK turns to the page holding the bad control and puts focus in it.
    QCOMPARE(dialog.pagOption->currentWidget()->objectName(), page);
    QCOMPARE(dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString(), control);
    QCOMPARE(Settings().Option.UserFirst, before.UserFirst);
}

void TestOptionDialog::shortcutTreeAssignsClearsAndRefusesDuplicates()
{
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    QTreeWidget *tree = dialog.lstShortCut;
    // Six top-level rows, one per menu; their children are the actions, and together they must
    // cover ShortcutCount.
    QCOMPARE(tree->topLevelItemCount(), 6);
    int actions = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        actions += tree->topLevelItem(i)->childCount();
    QCOMPARE(actions, ShortcutCount);
    // Walks every row, menus included, and matches the action's objectName stored in column 0
    // under Qt::UserRole. It gives nullptr when no row matches.
    auto row = [&](const char *action) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String(action))
                return *it;
        return nullptr;
    };
    // The key text is read from column 1; "Ctrl+S" is the default for actViewSQL, and the
    // duplicate case below reuses it.
    QCOMPARE(row("actViewSQL")->text(1), u"Ctrl+S"_qs);
    QCOMPARE(row("actViewComp")->parent()->text(0), u"ツールメニュー"_qs);

    // Typed keys go through the tree's own key handling.
    tree->setCurrentItem(row("actDBCommit"));
    // Ctrl+Shift+M is written as "Shift+Ctrl+M", the same text that later appears in the store.
    QTest::keyClick(tree, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(row("actDBCommit")->text(1), u"Shift+Ctrl+M"_qs);
    // An unmodified letter and F12 are not taken; the row keeps the key it had.
    QTest::keyClick(tree, Qt::Key_Q);
    QTest::keyClick(tree, Qt::Key_F12);
    QCOMPARE(row("actDBCommit")->text(1), u"Shift+Ctrl+M"_qs);
    {
        RecordedMessages messages;
        tree->setCurrentItem(row("actDBRollback"));
        // Ctrl+S is already actViewSQL's, so the key is refused with one message and the rollback
        // row ends with no key.
        QTest::keyClick(tree, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(messages.texts, QStringList{u"同じショートカットが既に存在しています。"_qs});
        QCOMPARE(row("actDBRollback")->text(1), QString());
    }
    tree->setCurrentItem(row("actViewSQL"));
    // Space clears the key of the current action.
    QTest::keyClick(tree, Qt::Key_Space);
    QCOMPARE(row("actViewSQL")->text(1), QString());
    // A menu row takes nothing.
    tree->setCurrentItem(tree->topLevelItem(0));
    // On a menu row lstShortCutKey returns false and assigns nothing.
    QVERIFY(!dialog.lstShortCutKey(Qt::Key_F5, Qt::NoModifier));

    dialog.btnOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Store keys drop the "act" prefix: actDBCommit is stored as "DBCommit". A cleared key is
    // stored as an empty string.
    QCOMPARE(Settings().Shortcuts.value(u"DBCommit"_qs), u"Shift+Ctrl+M"_qs);
    QCOMPARE(Settings().Shortcuts.value(u"ViewSQL"_qs), QString());
    // The main window's actions follow at once.
    QCOMPARE(main->findChild<QAction *>(u"actDBCommit"_qs)->shortcut(),
             QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_M));
    QVERIFY(main->findChild<QAction *>(u"actViewSQL"_qs)->shortcut().isEmpty());
    // The same save, clear and load round trip as in the first test, here for the shortcut store.
    SaveSettings();
    Settings() = TvnSettings{};
    LoadSettings();
    QCOMPARE(Settings().Shortcuts.value(u"DBCommit"_qs), u"Shift+Ctrl+M"_qs);
    QCOMPARE(Settings().Shortcuts.value(u"ViewSQL"_qs), QString());
}

void TestOptionDialog::duplicateShortcutsFromTheStoreAreRefusedOnOk()
{
    Settings().Shortcuts.setValue(u"DBCommit"_qs, u"Ctrl+J"_qs); // also actViewTemplate's
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    dialog.show();
    RecordedMessages messages;
    // The duplicate was never typed in the tree: it came from the store through LoadControls, and
    // OK still finds it. OK then turns to tabKey and stays open.
    dialog.btnOkClick();
    QCOMPARE(messages.texts, QStringList{u"ショートカットキーが重複しています。"_qs});
    QCOMPARE(dialog.pagOption->currentWidget()->objectName(), u"tabKey"_qs);
    QVERIFY(dialog.result() != QDialog::Accepted);
}

void TestOptionDialog::cancelLeavesEverythingAsItWas()
{
    const TFormatOption format = Settings().FormatOption;
    const QString shortcut = Settings().Shortcuts.value(u"ViewSQL"_qs);
    // The callback runs on the modal dialog that Execute opens. It changes format, option and
    // shortcut values, then presses Cancel, so none of them may reach the settings.
    whenModal([](QDialog *d) {
        auto *dialog = qobject_cast<TfrmOption *>(d);
        dialog->grpItemReturn->button(1)->click();
        dialog->grpReserveTran->button(2)->click();
        dialog->txtIndent->setText(u"8"_qs);
        dialog->chkUserFirst->setChecked(true);
        // First child of the first menu row, an action row, whose key Space then clears.
        dialog->lstShortCut->setCurrentItem(dialog->lstShortCut->topLevelItem(0)->child(0));
        dialog->lstShortCutKey(Qt::Key_Space, Qt::NoModifier);
        dialog->btnCancel->click();
    });
    // Execute returns false when the dialog is cancelled.
    QVERIFY(!TfrmOption::Execute());
    QCOMPARE(Settings().FormatOption.ItemReturn, format.ItemReturn);
    QCOMPARE(Settings().FormatOption.ReserveTrans, format.ReserveTrans);
    QCOMPARE(Settings().FormatOption.Indent, format.Indent);
    // UserFirst is false after the reset in init, and Cancel must leave it so.
    QVERIFY(!Settings().Option.UserFirst);
    QCOMPARE(Settings().Shortcuts.value(u"ViewSQL"_qs), shortcut);
}

void TestOptionDialog::dependentControlsFollowTheirSwitches()
{
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    // Each switch enables or disables its dependants at once, with no OK needed.
    dialog.chkFind->setChecked(false);
    QVERIFY(!dialog.chkFindAuto->isEnabled());
    dialog.chkFind->setChecked(true);
    QVERIFY(dialog.chkFindAuto->isEnabled());
    dialog.chkBeforeSource->setChecked(false);
    // Turning off the before-save switch disables its folder box, browse button and the three
    // options under it.
    for (QWidget *w : std::initializer_list<QWidget *>{dialog.txtBeforeSource, dialog.btnBeforeSource,
                                                       dialog.chkBeforeSrcDialog, dialog.chkBeforeSrcRenum,
                                                       dialog.chkBeforeSrcHead})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // The after-save controls follow their own switch, whatever state the default gives it.
    QVERIFY(dialog.txtAfterSource->isEnabled() == dialog.chkAfterSource->isChecked());
    dialog.chkBeforeSource->setChecked(true);
    QVERIFY(dialog.txtBeforeSource->isEnabled());
    // Mode 1 disables the day count and its dialog switch, and mode 0 enables them again.
    dialog.grpPerformMode->button(1)->setChecked(true);
    QVERIFY(!dialog.spnPerformDay->isEnabled());
    QVERIFY(!dialog.chkPerformDialog->isEnabled());
    dialog.grpPerformMode->button(0)->setChecked(true);
    QVERIFY(dialog.spnPerformDay->isEnabled());
    // With item-return button 1, the comma and AND position groups are disabled.
    dialog.grpItemReturn->button(1)->click();
    QVERIFY(!dialog.rdoCommaPos->isEnabled());
    QVERIFY(!dialog.rdoAndPos->isEnabled());
}

void TestOptionDialog::indentDropsDotsAndRefreshesThePreview()
{
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    // The preview starts from sample SQL containing SAMPLE01.
    const QString before = dialog.txtFormat->text();
    QVERIFY(before.contains(u"SAMPLE01"_qs));
    // The dot is stripped as it is typed, and the preview is redrawn with the new indent.
    dialog.txtIndent->setText(u"8."_qs);
    QCOMPARE(dialog.txtIndent->text(), u"8"_qs);
    QVERIFY(dialog.txtFormat->text() != before);
    // The preview leaves the setting alone.
    QCOMPARE(Settings().FormatOption.Indent, 4);
    // An emptied font size box shows the sample's size again.
    dialog.txtDataFontSize->setText(QString());
    // setText does not emit editingFinished, so the signal is invoked directly. The emptied box is
    // then refilled with the point size of the sample's font.
    QMetaObject::invokeMethod(dialog.txtDataFontSize, "editingFinished");
    QCOMPARE(dialog.txtDataFontSize->text(), QString::number(dialog.txtDataFontSample->font().pointSize()));
}

void TestOptionDialog::okReachesOpenConnectionWindows()
{
    // Opens a connection window on the simulated instance OPT1 created in initTestCase. cleanup
    // deletes it after the test.
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"OPT1"_qs);
    QVERIFY(w);
    QVERIFY(w->btnTree1->isChecked());
    // A data frame on that window; its query starts with UpdateToCommitFlag on, following the
    // default setting.
    TfraData grid(w);
    QVERIFY(grid.qryData->UpdateToCommitFlag);
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    dialog.chkUpdateToCommit->setChecked(false);
    // Sort order 1 in the dialog maps to btnTree2 in the open window; the default order had
    // btnTree1 checked.
    dialog.grpSort->button(1)->setChecked(true);
    // Turning find off hides the window's find panel, and row select switches its object list to
    // whole-row selection.
    dialog.chkFind->setChecked(false);
    dialog.chkRowSelect->setChecked(true);
    dialog.btnOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(w->btnTree2->isChecked());
    QVERIFY(w->pnlFind->isHidden());
    QCOMPARE(w->lstObject->selectionBehavior(), QAbstractItemView::SelectRows);
    // Open data grids follow the commit setting at once.
    QVERIFY(!grid.qryData->UpdateToCommitFlag);
    // In the second order the object kinds stand at the top of the tree.
    QVERIFY(w->lstTree->topLevelItemCount() > 0);
    // Under the second order the first top-level row is an object kind, not the user name SCOTT.
    const QString first = w->lstTree->topLevelItem(0)->text(0);
    QVERIFY2(first != u"SCOTT"_qs, qPrintable(first));
}

void TestOptionDialog::theToolMenuOpensItWithoutAConnection()
{
    // The combo was cleared in cleanup, so this change handler runs with no database chosen; the
    // options action must still be enabled.
    main->cmbDBNameChange();
    QAction *a = main->findChild<QAction *>(u"actToolOption"_qs);
    QVERIFY(a->isEnabled());
    bool shown = false;
    // Records whether the modal dialog raised by the action is a TfrmOption, then rejects it so
    // the trigger returns.
    whenModal([&](QDialog *d) {
        shown = qobject_cast<TfrmOption *>(d) != nullptr;
        d->reject();
    });
    a->trigger();
    QVERIFY(shown);
}

void TestOptionDialog::screenshotsOfEveryPage()
{
    // Pictures are made only when this environment variable names a folder; otherwise the test is
    // skipped.
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("VN_SCREENSHOT_DIR names the folder for the page pictures");
    TfrmOption dialog(main.get());
    dialog.LoadControls();
    dialog.show();
    for (int i = 0; i < dialog.pagOption->count(); ++i) {
        // Each tab page is made current and given 50 ms to paint before grab. Files are named
        // option-0.png, option-1.png and so on, following the page index.
        dialog.pagOption->setCurrentIndex(i);
        QTest::qWait(50);
        QVERIFY(dialog.grab().save(QString::fromLocal8Bit(out) + u"/option-"_qs +
                                   QString::number(i) + u".png"_qs));
    }
}

// QTEST_MAIN creates the application and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOptionDialog)
#include "tst_optiondialog.moc"
