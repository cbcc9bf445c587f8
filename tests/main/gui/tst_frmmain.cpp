// The main window through its widgets: start with empty settings, the
// layout round trip, status texts, the enabling pass with and without
// factories, what it asks of a factory, the command line at the first
// paint, and the shut-down order.
#include "mainfixture.h"

#include "../../controls/gui/layoutcheck.h"

#include "access/dberror.h"
#include "controls/vnstdctl.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnconnlist.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

// Stand-ins under the names of windows not built yet, so that the main
// window's bring-forward rule can find them by class.
class TfrmPerform : public QWidget
{
    Q_OBJECT
};
class TfrmSQL : public QWidget
{
    Q_OBJECT
};

namespace
{

class RefusingForm : public QWidget, public TvnCloseQuery
{
public:
    bool allow = false;
    bool CloseQuery() override { return allow; }
};

// Records the order in which windows receive their close.
class CloseOrder : public QObject
{
public:
    QStringList order;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            if (auto *form = qobject_cast<TfrmObject *>(o))
                order << form->ConnectionKey();
        return false;
    }
};

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startWithEmptySettings();
    void layoutRoundTrip();
    void layoutEdgeValues();
    void statusTexts();
    void launchersFollowFactoriesAndConnections();
    void factoryCalledWithTheCurrentConnection();
    void commitAndLogoff();
    void commandLineLogsOnAtOnce();
    void commandLineWithoutPasswordAsksForIt();
    void refusingChildKeepsEverythingOpen();
    void autoSaveCancelStopsTheExit();
    void connectionWindowsCloseBackMostFirst();
    void exitWritesSettingsAndLeavesTheHistoryAsTheCopiesWroteIt();
    void exitReportsWhatCouldNotBeWritten();
    void windowAndViewActions();
    void screenshotWithConnectionWindow();
    void toolBarsWholeAtTheDefaultSize();

private:
    // Builds a main window that opens no logon dialog at its first paint. Settings stay unused
    // unless the test asks for them, and an empty command line is the default.
    std::unique_ptr<TfrmMain> newMain(bool settings = false, const TvnCommandLine &cl = {});
    TfrmObject *logon(TfrmMain *m, const QString &user = u"scott"_qs,
                      const QString &pw = u"tiger"_qs);
    // Filled by initTestCase from LoadSimulator and handed to CreateInstance for each simulated
    // server.
    ControlFn sim = nullptr;
};

void TestFrmMain::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, "ORCL", "10.2.0.4");
    CreateInstance(sim, "OLD", "8.0.6");
}

// Runs after every slot. It unregisters every window factory, clears the auto-save hook and
// deletes the GUI settings key, so a registration or saved layout from one test cannot change the
// enabling pass or layout of the next.
void TestFrmMain::cleanup()
{
    for (const QString &cls : TvnWindowFactories::ClassNames())
        TvnWindowFactories::Unregister(cls);
    TvnWindowFactories::SetAutoSaveStatistics({});
    SettingsRegistry().deleteKey(SettingsKey(u"GUI"_qs));
}

// FirstPaintLogon is switched off so that showing the window never blocks on a modal logon dialog.
// Tests that need the command line call FormPaint themselves.
std::unique_ptr<TfrmMain> TestFrmMain::newMain(bool settings, const TvnCommandLine &cl)
{
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = settings;
    return std::make_unique<TfrmMain>(cl, o);
}

// Opens a connection window on the simulated ORCL instance, with the main window as its owner. The
// defaults give the SCOTT @ ORCL caption that the status and caption checks expect.
TfrmObject *TestFrmMain::logon(TfrmMain *m, const QString &user, const QString &pw)
{
    return TfrmObject::Create(m, 0, pw, user, u"ORCL"_qs);
}

// The connection list key is deleted before a settings-using window is built, so the start behaves
// as a first run.
void TestFrmMain::startWithEmptySettings()
{
    SettingsRegistry().deleteKey(ConnectionListKey());
    auto m = newMain(true);
    QCOMPARE(m->windowTitle(), u"Varnolt for Oracle"_qs);
    // QVERIFY2 carries the action's name, so a failure says which action was wrongly enabled.
    for (const char *name : {"actDBCommit", "actDBLogoff", "actViewSQL", "actAdminUser"})
        QVERIFY2(!m->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(!m->findChild<QAction *>(u"actAdminJob"_qs)->isVisible());
    QVERIFY(m->findChild<QAction *>(u"actDBLogon"_qs)->isEnabled());
    QVERIFY(!m->findChild<QToolButton *>(u"btnNewTable"_qs)->isEnabled());
    QCOMPARE(TfrmMain::ExcelFileFilter(), u"Excelファイル(*.xlsx)|*.xlsx"_qs);
    QCOMPARE(m->GetCurrentDB(), nullptr);
    // The first start leaves one saved connection: the demo through the
    // operating system's credentials.
    const auto last = ReadLastLogon(SettingsRegistry());
    QVERIFY(last.has_value());
    QVERIFY(last->OS);
    QCOMPARE(last->Database, u"DEMO"_qs);
}

// The first window lives in its own block and is destroyed before the second one is built. Only
// the registry object carries the layout across.
void TestFrmMain::layoutRoundTrip()
{
    TvnRegistry reg;
    {
        auto m = newMain();
        m->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.get()));
        m->setGeometry(40, 50, 900, 650);
        m->pnlTool->hide();
        m->tolTask->hide();
        // Align value 3 is written out as WorkSpaceAlign 3. The reloaded window then shows a
        // horizontal splitter with the workspace list as its first widget.
        m->PlaceWorkSpace(3);
        m->SaveLayout(reg);
    }
    const QString key = SettingsKey(u"GUI\\MAIN"_qs);
    QCOMPARE(reg.readInteger(key, u"WindowState"_qs).value_or(-1), qint64(0));
    QCOMPARE(reg.readInteger(key, u"Width"_qs).value_or(-1), qint64(900));
    QCOMPARE(reg.readInteger(key, u"WorkSpaceAlign"_qs).value_or(-1), qint64(3));
    QCOMPARE(reg.readInteger(key, u"pnlToolVisible"_qs).value_or(-1), qint64(0));
    QCOMPARE(reg.readInteger(key, u"pnlDBFloat"_qs).value_or(-1), qint64(0));
    QCOMPARE(reg.readBinary(key, u"pnlDBRect"_qs)->size(), 16);
    auto m = newMain();
    m->LoadLayout(reg);
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m.get()));
    QCOMPARE(m->geometry().size(), QSize(900, 650));
    QVERIFY(m->pnlTool->isHidden());
    QVERIFY(!m->pnlDB->isHidden());
    QVERIFY(m->tolTask->isHidden());
    QCOMPARE(m->WorkSpaceAlign(), 3);
    QCOMPARE(m->splWorkSpace->orientation(), Qt::Horizontal);
    QCOMPARE(m->splWorkSpace->widget(0), m->lstWorkSpace);
}

// Loads hand-written values that sit at the edges. WindowState 1 must not leave the window
// minimized, and a WorkSpaceSize of 0 comes back as a size of 1 on the workspace list.
void TestFrmMain::layoutEdgeValues()
{
    TvnRegistry reg;
    const QString key = SettingsKey(u"GUI\\MAIN"_qs);
    reg.writeInteger(key, u"WindowState"_qs, 1);
    reg.writeInteger(key, u"Left"_qs, 10);
    reg.writeInteger(key, u"Top"_qs, 20);
    reg.writeInteger(key, u"Width"_qs, 700);
    reg.writeInteger(key, u"Height"_qs, 500);
    reg.writeInteger(key, u"WorkSpaceSize"_qs, 0);
    reg.writeInteger(key, u"StatusBar"_qs, 0);
    // The admin bar on a second row, left of the others.
    reg.writeBinary(key, u"pnlAdminRect"_qs, layout::EncodeBarRect(QRect(0, 40, 100, 26)));
    reg.writeBinary(key, u"pnlDBRect"_qs, QByteArray()); // empty: current bounds stand
    auto m = newMain();
    m->LoadLayout(reg);
    QVERIFY(!m->isMinimized());
    QCOMPARE(m->geometry(), QRect(10, 20, 700, 500));
    QCOMPARE(m->lstWorkSpace->property("vnSize").toInt(), 1);
    QVERIFY(m->statusBar()->isHidden());
    // The admin bar's saved top of 40 puts it on a second row, so a break is placed before it. The
    // DB bar, whose saved rectangle is empty, keeps its place without one.
    QVERIFY(m->toolBarBreak(m->pnlAdmin));
    QVERIFY(!m->toolBarBreak(m->pnlDB));
}

// Each ShowProgress(count, total) call checks one wording: (0, 0) gives only the ESC hint, (7, 0)
// gives a running count, and (3, 12) gives "3 / 12".
void TestFrmMain::statusTexts()
{
    auto m = newMain();
    m->ShowProgress(0, 0);
    QCOMPARE(m->StatusText(2), u" [ESC]キーを押すと処理を中断"_qs);
    m->ShowProgress(7, 0);
    QCOMPARE(m->StatusText(2), u"7件処理中... [ESC]キーを押すと処理を中断"_qs);
    m->ShowProgress(3, 12);
    QCOMPARE(m->StatusText(2), u"3 / 12 [ESC]キーを押すと処理を中断"_qs);
    // Without a connection the object count leaves the text alone.
    m->ShowObjectCount();
    QCOMPARE(m->StatusText(2), u"3 / 12 [ESC]キーを押すと処理を中断"_qs);
    // The tree is named lstObject and made a child of the connection window. ShowObjectCount
    // counts its items and selection, and the text goes from the total of 3 to 2 selected out of
    // 3.
    TfrmObject *form = logon(m.get());
    auto *list = new QTreeWidget(form);
    list->setObjectName(u"lstObject"_qs);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char *n : {"A", "B", "C"})
        new QTreeWidgetItem(list, {QString::fromLatin1(n)});
    m->ShowObjectCount();
    QCOMPARE(m->StatusText(2), u"3個のオブジェクトがあります。"_qs);
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    m->ShowObjectCount();
    QCOMPARE(m->StatusText(2), u"3個中 2個のオブジェクトを選択中。"_qs);
}

// The enabling pass depends on both factory registration and the current connection's server
// version. The test reruns it by calling cmbDBNameChange after each registration.
void TestFrmMain::launchersFollowFactoriesAndConnections()
{
    auto m = newMain();
    TfrmObject *a = logon(m.get());
    auto *perform = m->findChild<QAction *>(u"actAdminPerform"_qs);
    QVERIFY(!perform->isEnabled()); // no factory yet
    TvnWindowFactories::Register({u"TfrmPerform"_qs, u"パフォーマンス情報 - "_qs,
                                  TvnWindowRule::OnePerConnection,
                                  [](TfrmObject *, const TvnWindowArgs &) { return new TfrmPerform; }});
    m->cmbDBNameChange();
    QVERIFY(perform->isEnabled());
    // Two connections: picking the older server re-applies the version gates.
    TfrmObject *old = TfrmObject::Create(m.get(), 0, u"tiger"_qs, u"scott"_qs, u"OLD"_qs);
    // Version 8.0.6 is encoded as 8*10000 + 0*100 + 6 = 80006.
    QCOMPARE(old->ServerVersion, 80006);
    auto *java = m->findChild<QToolButton *>(u"btnNewJavaS"_qs);
    TvnWindowFactories::Register({u"TfrmSource"_qs, {}, TvnWindowRule::Several,
                                  [](TfrmObject *, const TvnWindowArgs &) { return new QWidget; }});
    m->cmbDBNameChange();
    // With OLD current, the Java source button and the dust box action stay disabled even though a
    // TfrmSource factory exists.
    QVERIFY(!java->isEnabled());
    QVERIFY(!m->findChild<QAction *>(u"actAdminDustBox"_qs)->isEnabled());
    // Index 0 is the first connection, a. Choosing it makes a current again, activates its
    // subwindow and re-enables the Java button.
    m->cmbDBName->setCurrentIndex(0);
    m->cmbDBNameChange();
    QCOMPARE(m->GetCurrentDB(), a);
    QVERIFY(java->isEnabled());
    QCOMPARE(m->mdiArea->activeSubWindow()->widget(), a);
}

// Checks that the action hands the factory the current connection window. It also checks that the
// opened window is tagged with that connection and owner, and that the OnePerConnection rule
// reuses the open window.
void TestFrmMain::factoryCalledWithTheCurrentConnection()
{
    auto m = newMain();
    TfrmObject *form = logon(m.get());
    QList<TfrmObject *> calls;
    TvnWindowFactories::Register({u"TfrmPerform"_qs, u"パフォーマンス情報 - "_qs,
                                  TvnWindowRule::OnePerConnection,
                                  [&](TfrmObject *c, const TvnWindowArgs &) {
                                      calls << c;
                                      return new TfrmPerform;
                                  }});
    int sqlCalls = 0;
    TvnWindowFactories::Register({u"TfrmSQL"_qs, {}, TvnWindowRule::Several,
                                  [&](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
                                      // The third SQL request throws the silent abort, so only two
                                      // TfrmSQL windows exist afterwards.
                                      if (++sqlCalls == 3)
                                          throw db::EAbort();
                                      return new TfrmSQL;
                                  }});
    m->cmbDBNameChange();
    auto *perform = m->findChild<QAction *>(u"actAdminPerform"_qs);
    perform->trigger();
    QCOMPARE(calls, QList<TfrmObject *>{form});
    // The window is looked up by class and caption, where the caption is the registered prefix
    // followed by the connection's "SCOTT @ ORCL".
    QWidget *opened = m->FindChildForm("TfrmPerform", u"パフォーマンス情報 - SCOTT @ ORCL"_qs, false);
    QVERIFY(opened);
    QCOMPARE(opened->property("vnConnection").value<QObject *>(), form);
    QCOMPARE(opened->property("vnOwner").value<QObject *>(), m.get());
    // Bringing the connection window to the front means the next trigger must actively raise the
    // existing performance window, not just find it already active.
    m->ShowChildForm(form);
    perform->trigger(); // brought forward, not opened again
    QCOMPARE(calls.size(), 1);
    QCOMPARE(m->mdiArea->activeSubWindow()->widget(), opened);
    auto *sql = m->findChild<QAction *>(u"actViewSQL"_qs);
    sql->trigger();
    sql->trigger();
    sql->trigger(); // refused with the silent abort: nothing opens
    int sqlWindows = 0;
    for (QWidget *w : m->ChildForms())
        sqlWindows += w->inherits("TfrmSQL");
    QCOMPARE(sqlWindows, 2);
}

void TestFrmMain::commitAndLogoff()
{
    auto m = newMain();
    logon(m.get());
    m->findChild<QAction *>(u"actDBCommit"_qs)->trigger();
    QCOMPARE(m->StatusText(2),
             u"現行データベース [ SCOTT @ ORCL ] のトランザクションを COMMIT しました。"_qs);
    m->findChild<QAction *>(u"actDBRollback"_qs)->trigger();
    QVERIFY(m->StatusText(2).endsWith(u" ] のトランザクションを ROLLBACK しました。"_qs));
    m->findChild<QAction *>(u"actDBLogoff"_qs)->trigger();
    // Logging off closes the only connection, so both the connection window list and the database
    // combo box end up empty.
    QVERIFY(m->ConnectionWindows().isEmpty());
    QCOMPARE(m->cmbDBName->count(), 0);
}

// FormPaint is called by hand. With user, password and database on the command line, the
// connection opens directly and no message is recorded.
void TestFrmMain::commandLineLogsOnAtOnce()
{
    RecordedMessages messages;
    TvnCommandLine cl = ParseCommandLine({u"/U=scott/tiger@ORCL"_qs});
    auto m = newMain(false, cl);
    m->FormPaint();
    QCOMPARE(m->cmbDBName->currentText(), u"SCOTT @ ORCL"_qs);
    QVERIFY(messages.texts.isEmpty());
}

// Without a password, the logon dialog opens with the user and database from the command line and
// an empty password field. Since no connection results, the dialog was not accepted.
void TestFrmMain::commandLineWithoutPasswordAsksForIt()
{
    QStringList seen;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        seen << dlg->txtUserID->text() << dlg->cmbDatabase->currentText() << dlg->txtPassword->text();
    });
    auto m = newMain(false, ParseCommandLine({u"/U=scott@ORCL"_qs, u"/sysdba"_qs}));
    m->FormPaint();
    QCOMPARE(seen, (QStringList{u"scott"_qs, u"ORCL"_qs, QString()}));
    QVERIFY(m->ConnectionWindows().isEmpty());
}

// One child that refuses its close query stops the whole exit. No connection or child window
// closes and the main window stays visible, until the child allows the close.
void TestFrmMain::refusingChildKeepsEverythingOpen()
{
    auto m = newMain();
    m->show();
    TfrmObject *form = logon(m.get());
    auto *editor = new RefusingForm;
    // The refusing editor is added with the connection window passed for both of AddChildForm's
    // later arguments.
    m->AddChildForm(editor, form, form);
    QVERIFY(!m->close());
    QCOMPARE(m->ConnectionWindows().size(), 1);
    QCOMPARE(m->ChildForms().size(), 2);
    QVERIFY(m->isVisible());
    editor->allow = true;
    QVERIFY(m->close());
}

// The auto-save hook is called once per connection before closing. If it throws db::EAbort, both
// the exit and the logoff stop, and the connection stays open.
void TestFrmMain::autoSaveCancelStopsTheExit()
{
    auto m = newMain();
    m->show();
    TfrmObject *form = logon(m.get());
    QList<TfrmObject *> asked;
    TvnWindowFactories::SetAutoSaveStatistics([&](TfrmObject *c) {
        asked << c;
        throw db::EAbort();
    });
    QVERIFY(!m->close());
    QCOMPARE(asked, QList<TfrmObject *>{form});
    QCOMPARE(m->ConnectionWindows().size(), 1);
    // The logoff offers the same save and stops in the same way.
    m->findChild<QAction *>(u"actDBLogoff"_qs)->trigger();
    QCOMPARE(m->ConnectionWindows().size(), 1);
}

// After ShowChildForm(a), the stacking order is a, then c, then b at the back. The exit closes b
// first and a last.
void TestFrmMain::connectionWindowsCloseBackMostFirst()
{
    auto m = newMain();
    m->show();
    TfrmObject *a = logon(m.get());
    TfrmObject *b = logon(m.get(), u"systemx"_qs, u"manager"_qs);
    TfrmObject *c = logon(m.get(), u"scott"_qs, u"tiger"_qs);
    m->ShowChildForm(a); // a in front, then c, b at the back
    CloseOrder order;
    for (TfrmObject *f : {a, b, c})
        f->installEventFilter(&order);
    QVERIFY(m->close());
    QCOMPARE(order.order.size(), 3);
    QCOMPARE(order.order.first(), b->ConnectionKey());
    QCOMPARE(order.order.last(), a->ConnectionKey());
}

// TempDir points at folders that do not exist yet, so opening the index afterwards shows that the
// exit created them. The in-memory history lists only entry 1, yet the file still lists 2 then 1,
// separated by CRLF.
void TestFrmMain::exitWritesSettingsAndLeavesTheHistoryAsTheCopiesWroteIt()
{
    QTemporaryDir tmp;
    auto m = newMain(true);
    Settings().Option.TempDir = tmp.path() + u"/missing/temp/"_qs;
    // Every recording wrote the index as it went, another copy's too: this
    // copy's list, read earlier, is no longer the history.
    WriteSQLHistoryIndex(Settings().Option.TempDir, {SQLHistoryEntryName(2), SQLHistoryEntryName(1)});
    SQLHistoryList() = QStringList{SQLHistoryEntryName(1)};
    m->show();
    logon(m.get());
    QVERIFY(m->close());
    QFile idx(Settings().Option.TempDir + u"SQLLOG.IDX"_qs);
    QVERIFY(idx.open(QIODevice::ReadOnly));
    QCOMPARE(idx.readAll(), QByteArray("SQLLOG2.SQL\r\nSQLLOG1.SQL\r\n"));
    QVERIFY(SettingsRegistry().keyExists(SettingsKey(u"GUI\\MAIN"_qs)));
    QVERIFY(SettingsRegistry().valueExists(SettingsKey(QString()), u"TempDir"_qs));
    // The exit also stores the object tree display setting for the ORCL connection, as 0.
    QCOMPARE(SettingsRegistry().readInteger(SettingsKey(u"OBJECTTREE\\ORCL"_qs), u"Disp"_qs).value_or(-1), qint64(0));
}

// A second registry handle holds a transaction through the whole close. The busy timeout is
// lowered to 50 ms so the save gives up quickly, and it is restored to 5000 afterwards.
void TestFrmMain::exitReportsWhatCouldNotBeWritten()
{
    RecordedMessages messages;
    auto m = newMain(true);
    m->show();
    // Another writer holds the settings store through the whole exit.
    platform::Registry other;
    SettingsRegistry().setBusyTimeout(50);
    {
        platform::Registry::Transaction busy(other);
        other.writeInteger(SettingsKey(QString()), u"Busy"_qs, 1);
        // The close still succeeds even though the settings cannot be saved. The one message
        // starts with the save-failure text and names the store's file path.
        QVERIFY(m->close());
    }
    SettingsRegistry().setBusyTimeout(5000);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].startsWith(u"設定を保存できませんでした。"_qs));
    QVERIFY2(messages.texts[0].contains(SettingsRegistry().filePath()), qPrintable(messages.texts[0]));
}

// Two plain widgets are added with the main window as owner and no connection. The tiling checks
// compare their subwindow frames against the MDI viewport.
void TestFrmMain::windowAndViewActions()
{
    auto m = newMain();
    m->resize(800, 600);
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m.get()));
    auto *one = new QWidget;
    auto *two = new QWidget;
    m->AddChildForm(one, m.get(), nullptr);
    m->AddChildForm(two, m.get(), nullptr);
    const QRect area = m->mdiArea->viewport()->rect();
    m->findChild<QAction *>(u"actWindowTileH"_qs)->trigger();
    const QRect a = one->parentWidget()->geometry(), b = two->parentWidget()->geometry();
    QCOMPARE(a.width(), area.width());
    QCOMPARE(b.width(), area.width());
    QVERIFY(a.top() != b.top());
    m->findChild<QAction *>(u"actWindowTileV"_qs)->trigger();
    QCOMPARE(one->parentWidget()->height(), area.height());
    QVERIFY(one->parentWidget()->x() != two->parentWidget()->x());
    m->findChild<QAction *>(u"actWindowMinimizeAll"_qs)->trigger();
    QVERIFY(one->parentWidget()->isMinimized() && two->parentWidget()->isMinimized());
    // Activating two makes it the target of actWindowClose, which leaves only one.
    m->ShowChildForm(two);
    m->findChild<QAction *>(u"actWindowClose"_qs)->trigger();
    QCOMPARE(m->ChildForms(), QList<QWidget *>{one});
    // View toggles: the bars follow their menu items.
    m->findChild<QAction *>(u"mnuStsbar"_qs)->trigger();
    QVERIFY(m->statusBar()->isHidden());
    m->findChild<QAction *>(u"mnuTaskBar"_qs)->trigger();
    QVERIFY(m->tolTask->isHidden());
    m->findChild<QAction *>(u"mnuTool3"_qs)->trigger();
    QVERIFY(m->pnlTool->isHidden());
    m->findChild<QAction *>(u"mnuWorkSpace"_qs)->trigger();
    QVERIFY(m->lstWorkSpace->isHidden());
    // The details view is on at the start, and mnuDispList switches it off.
    QVERIFY(m->DetailsView());
    m->findChild<QAction *>(u"mnuDispList"_qs)->trigger();
    QVERIFY(!m->DetailsView());
}

void TestFrmMain::screenshotWithConnectionWindow()
{
    auto m = newMain();
    m->resize(1024, 640);
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m.get()));
    TfrmObject *form = logon(m.get());
    form->parentWidget()->resize(520, 300);
    // The short wait lets the resize and repaint events run before the window is grabbed.
    QTest::qWait(50);
    const QImage image = m->grab().toImage();
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmmain.png");
    QVERIFY(image.save(path));
    qInfo("main window picture written to %s", qPrintable(path));
}

// OverflowingToolBars returns one description per bar that does not fit. They are joined into the
// failure message.
void TestFrmMain::toolBarsWholeAtTheDefaultSize()
{
    // A first start: no saved layout, the window at its own size.
    auto m = newMain();
    m->show();
    QVERIFY(QTest::qWaitForWindowExposed(m.get()));
    // With no saved layout, the window takes its own default size of 1000 by 700.
    QCOMPARE(m->size(), QSize(1000, 700));
    TfrmObject *form = logon(m.get());
    QVERIFY(form);
    QTest::qWait(50);
    const QStringList faults = layoutcheck::OverflowingToolBars(m.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmmain_default.png");
    QVERIFY(m->grab().save(path));
    qInfo("main window picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
