// The program's start as the user meets it: the logon dialog comes up over
// the main window's frame before the menus, bars, actions and workspace are
// built; they are built while the dialog waits, and after the logon the main
// window is whole, with the saved layout and shortcuts applied. A logon
// before they are built (Enter at once, or the command line's logon without
// a dialog) builds them first.
#include "mainfixture.h"

#include "../../controls/gui/modalscript.h"

#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// What the main window held when the logon dialog was first shown.
struct TvnStartSeen
{
    bool dialogShown = false;
    bool created = true;
    int actions = -1;
    bool bars = true;
    bool workspace = true;
    QString settingPassword = u"unset"_qs;
};

// Notes the main window's state at the logon dialog's first show.
class TvnLogonShowWatch : public QObject
{
public:
    TvnLogonShowWatch(const TfrmMain *main, TvnStartSeen &seen) : m_main(main), m_seen(seen)
    {
        qApp->installEventFilter(this);
    }
    ~TvnLogonShowWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && !m_seen.dialogShown &&
            o->objectName() == u"frmLogon"_qs) {
            m_seen.dialogShown = true;
            m_seen.created = m_main->Created();
            const auto direct = Qt::FindDirectChildrenOnly;
            m_seen.actions = int(m_main->findChildren<QAction *>(QString(), direct).size());
            m_seen.bars =
                !m_main->findChildren<QToolBar *>(QString(), direct).isEmpty() || m_main->pnlDB;
            m_seen.workspace = m_main->mdiArea || m_main->lstWorkSpace;
            m_seen.settingPassword = Settings().ExpOption.Pass;
        }
        return false;
    }

private:
    const TfrmMain *m_main;
    TvnStartSeen &m_seen;
};

// The simulator's home seen through links in `root`, with a names file of
// its own that names ORCL and SALES.
void makeHomeWithNames(const QString &root)
{
    const QDir sim(QString::fromUtf8(SIM_HOME_DIR));
    for (const QString &entry : sim.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
        QVERIFY(QFile::link(sim.filePath(entry), root + u'/' + entry));
    QVERIFY(QDir().mkpath(root + u"/network/admin"_qs));
    QFile names(root + u"/network/admin/tnsnames.ora"_qs);
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write("SALES = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521))\n"
                "  (CONNECT_DATA = (SID = SALES)))\n"
                "ORCL = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521))\n"
                "  (CONNECT_DATA = (SID = ORCL)))\n");
}

// Fills the dialog for SCOTT's password logon to ORCL.
void fillScottLogon(TfrmLogon *dlg)
{
    if (dlg->chkOS->isChecked())
        dlg->chkOS->click();
    dlg->txtUserID->setText(u"scott"_qs);
    dlg->txtPassword->setText(u"tiger"_qs);
    dlg->cmbDatabase->setEditText(u"ORCL"_qs);
}

} // namespace

class TestStartOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void logonDialogShowsBeforeThePartsWhichFollowWhileItWaits();
    void logonBeforeThePartsAreBuiltBuildsThemFirst_data();
    void logonBeforeThePartsAreBuiltBuildsThemFirst();
    void serviceNamesComeOnceTheDialogHasPaintedKeepingWhatWasTyped();

private:
    // The main window is whole: every part, the saved layout, the shortcuts.
    void verifyWhole();
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
};

void TestStartOrder::initTestCase()
{
    const QString home = PrepareFolders().path() + u"/home-with-names"_qs;
    QVERIFY(QDir().mkpath(home));
    makeHomeWithNames(home);
    DefaultSecretStore().put(SettingSecretKey(u"EXPORT"_qs, u"Pass"_qs), u"exp-pw"_qs);
    sim = vn::test::LoadSimControl(home);
    QVERIFY(sim);
    CreateInstance(sim, "ORCL", "10.2.0.4");
}

void TestStartOrder::init()
{
    Settings().ExpOption.Pass.clear();
    // A layout and a shortcut of the user's that only the built parts take.
    TvnRegistry &reg = SettingsRegistry();
    // Layouts of older versions are dropped at start; this one is current.
    reg.writeInteger(SettingsKey(QString()), u"Version"_qs, qint32(SettingsVersion));
    const QString layout = SettingsKey(u"GUI\\MAIN"_qs);
    reg.writeInteger(layout, u"WindowState"_qs, 0);
    reg.writeInteger(layout, u"Width"_qs, 700);
    reg.writeInteger(layout, u"Height"_qs, 500);
    reg.writeInteger(layout, u"TaskBar"_qs, 0);
    reg.writeInteger(layout, u"pnlAdminVisible"_qs, 0);
    reg.writeString(SettingsKey(u"SHORTCUT"_qs), u"ViewSQL"_qs, u"Ctrl+Shift+Q"_qs);
}

void TestStartOrder::cleanup()
{
    if (main)
        for (TfrmObject *form : main->ConnectionWindows())
            delete form->parentWidget();
    main.reset();
}

void TestStartOrder::verifyWhole()
{
    QVERIFY(main->Created());
    QStringList menus;
    for (QAction *a : main->menuBar()->actions())
        menus << a->menu()->objectName();
    QCOMPARE(menus, (QStringList{u"mnuFile"_qs, u"mnuEdit"_qs, u"mnuDisplay"_qs, u"mnuAdmin"_qs,
                                 u"mnuTool"_qs, u"mnuWindow"_qs, u"mnuHelp"_qs}));
    for (const char *name : {"actDBLogon", "actViewSQL", "actAdminUser", "actWindowCascade"})
        QVERIFY2(main->findChild<QAction *>(QString::fromLatin1(name)), name);
    QCOMPARE(main->ToolBars().size(), 5);
    for (QToolBar *bar : main->ToolBars())
        QVERIFY(bar && !bar->actions().isEmpty());
    QVERIFY(main->mdiArea && main->lstWorkSpace && main->stsMain && main->tolTask);
    // The help action is enabled once its window is installed.
    QVERIFY(main->findChild<QAction *>(u"actHelp"_qs)->isEnabled());
    // The settings: the saved frame, layout and shortcut.
    QCOMPARE(main->size(), QSize(700, 500));
    QVERIFY(main->tolTask->isHidden());
    QVERIFY(main->pnlAdmin->isHidden());
    QVERIFY(!main->pnlDB->isHidden());
    QCOMPARE(main->findChild<QAction *>(u"actViewSQL"_qs)->shortcut(),
             QKeySequence(u"Ctrl+Shift+Q"_qs));
    QCOMPARE(Settings().ExpOption.Pass, u"exp-pw"_qs);
}

void TestStartOrder::logonDialogShowsBeforeThePartsWhichFollowWhileItWaits()
{
    TvnStartSeen seen;
    main = std::make_unique<TfrmMain>(TvnCommandLine{}, TfrmMain::Options{});
    TvnLogonShowWatch watch(main.get(), seen);
    // The frame already stands where it was left.
    QCOMPARE(main->size(), QSize(700, 500));
    bool builtWhileWaiting = false;
    bool dialogOverMain = false;
    whenModal([&](QDialog *d) {
        dialogOverMain = d->objectName() == u"frmLogon"_qs && d->parentWidget() == main.get() &&
                         d->isModal();
        // Nothing typed yet: the parts come by themselves.
        QTRY_VERIFY(main->Created());
        builtWhileWaiting = d->isVisible();
        auto *dlg = static_cast<TfrmLogon *>(d);
        fillScottLogon(dlg);
        dlg->actOk->trigger();
    });
    main->show();
    QTRY_COMPARE(main->ConnectionWindows().size(), 1);
    QVERIFY(seen.dialogShown);
    QVERIFY(dialogOverMain);
    QVERIFY2(!seen.created, "the parts were built before the logon dialog showed");
    QCOMPARE(seen.actions, 0);
    QVERIFY(!seen.bars);
    QVERIFY(!seen.workspace);
    // The secret store is asked once the dialog is up, not before.
    QCOMPARE(seen.settingPassword, QString());
    QVERIFY(builtWhileWaiting);
    verifyWhole();
    QCOMPARE(main->cmbDBName->currentText(), u"SCOTT @ ORCL"_qs);
}

void TestStartOrder::logonBeforeThePartsAreBuiltBuildsThemFirst_data()
{
    QTest::addColumn<bool>("commandLine");
    // The command line's user and password log on without a dialog.
    QTest::newRow("command line") << true;
    // Enter in the dialog before it has painted.
    QTest::newRow("at once in the dialog") << false;
}

void TestStartOrder::logonBeforeThePartsAreBuiltBuildsThemFirst()
{
    QFETCH(bool, commandLine);
    TvnCommandLine cl;
    if (commandLine)
        cl = ParseCommandLine({u"/U=scott/tiger@ORCL"_qs});
    main = std::make_unique<TfrmMain>(cl, TfrmMain::Options{});
    QVERIFY(!main->Created());
    bool createdAtAccept = true;
    if (!commandLine) {
        // Accepted from within its show, before any paint.
        auto *accept = new QObject(main.get());
        struct AcceptOnShow : QObject
        {
            TfrmMain *main;
            bool &created;
            AcceptOnShow(TfrmMain *m, bool &c) : main(m), created(c) {}
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && o->objectName() == u"frmLogon"_qs) {
                    qApp->removeEventFilter(this);
                    auto *dlg = static_cast<TfrmLogon *>(o);
                    fillScottLogon(dlg);
                    // The first thing the dialog's loop does: before it
                    // paints.
                    QMetaObject::invokeMethod(
                        dlg,
                        [this, dlg] {
                            created = main->Created();
                            dlg->actOk->trigger();
                        },
                        Qt::QueuedConnection);
                }
                return false;
            }
        };
        auto *filter = new AcceptOnShow(main.get(), createdAtAccept);
        filter->setParent(accept);
        qApp->installEventFilter(filter);
    }
    main->show();
    QTRY_COMPARE(main->ConnectionWindows().size(), 1);
    if (!commandLine)
        QVERIFY(!createdAtAccept);
    verifyWhole();
    QCOMPARE(main->cmbDBName->currentText(), u"SCOTT @ ORCL"_qs);
}

void TestStartOrder::serviceNamesComeOnceTheDialogHasPaintedKeepingWhatWasTyped()
{
    main = std::make_unique<TfrmMain>(TvnCommandLine{}, TfrmMain::Options{});
    // The user types at once, before the dialog has painted.
    int namesAtShow = -1;
    struct TypeOnShow : QObject
    {
        int &names;
        explicit TypeOnShow(int &n) : names(n) {}
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == u"frmLogon"_qs) {
                qApp->removeEventFilter(this);
                auto *dlg = static_cast<TfrmLogon *>(o);
                names = dlg->cmbDatabase->count();
                dlg->cmbDatabase->setEditText(u"SAL"_qs);
                dlg->cmbDatabase->lineEdit()->setCursorPosition(1);
            }
            return false;
        }
    };
    auto *filter = new TypeOnShow(namesAtShow);
    filter->setParent(main.get());
    qApp->installEventFilter(filter);
    QStringList offered;
    QString text;
    int cursor = -1;
    bool ran = false;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        QTRY_COMPARE(dlg->cmbDatabase->count(), 2);
        for (int i = 0; i < dlg->cmbDatabase->count(); ++i)
            offered << dlg->cmbDatabase->itemText(i);
        text = dlg->cmbDatabase->currentText();
        cursor = dlg->cmbDatabase->lineEdit()->cursorPosition();
        ran = true;
    });
    main->show();
    QTRY_VERIFY(ran);
    // The dialog did not wait for the client library's names to show.
    QCOMPARE(namesAtShow, 0);
    offered.sort();
    QCOMPARE(offered, (QStringList{u"ORCL"_qs, u"SALES"_qs}));
    QCOMPARE(text, u"SAL"_qs);
    QCOMPARE(cursor, 1);
}

QTEST_MAIN(TestStartOrder)
#include "tst_startorder.moc"
