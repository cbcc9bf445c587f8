// A newcomer's first logon, "/" to the demo database that is made at its
// first use: while the connection opens, a window says where it goes and
// that the demo database is made there, the windows stay painted, and the
// user may give up; then the tree opens on the demo's application schema.
// Pictures of the wait and of the schema's tables one click later are
// written for a person to look at (the end-to-end run pictures the first
// view itself).
#include "mainfixture.h"

#include "access/dberrors.h"
#include "common/vnreg.h"
#include "main/flogon.h"
#include "main/flogonwait.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnconnlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace vn;
using namespace maintest;

namespace
{

// Holds the logon's open until the test lets it go, and tells when the open
// got there.
class TvnHeldOpen
{
public:
    TvnHeldOpen()
    {
        TfrmLogonWait::BeforeOpen() = [this] {
            std::unique_lock lock(m_lock);
            m_reached = true;
            m_changed.wait(lock, [this] { return m_released; });
        };
    }
    ~TvnHeldOpen()
    {
        release();
        TfrmLogonWait::BeforeOpen() = nullptr;
    }
    bool reached()
    {
        std::lock_guard lock(m_lock);
        return m_reached;
    }
    void release()
    {
        {
            std::lock_guard lock(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

// Counts the paints a widget gets.
class TvnPaintCount : public QObject
{
public:
    explicit TvnPaintCount(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TfrmLogonWait *shownWaitWindow()
{
    auto *w = qobject_cast<TfrmLogonWait *>(QApplication::activeModalWidget());
    return w && w->isVisible() ? w : nullptr;
}

// Runs `act` once on the wait window, when it shows with the open held.
std::unique_ptr<QTimer> onTheHeldWait(TvnHeldOpen &held, std::function<void(TfrmLogonWait *)> act)
{
    auto watch = std::make_unique<QTimer>();
    watch->setInterval(10);
    QTimer *timer = watch.get();
    QObject::connect(timer, &QTimer::timeout, [timer, &held, act] {
        TfrmLogonWait *w = shownWaitWindow();
        if (!w || !held.reached())
            return;
        timer->stop();
        act(w);
    });
    watch->start();
    return watch;
}

QString picturePath(const char *name)
{
    return QString::fromUtf8(TEST_BINARY_DIR) + u'/' + QLatin1String(name);
}

} // namespace

class TestFirstLogon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void waitShownWhileTheDemoIsMadeThenTheApplicationSchema();
    void givingUpLeavesNoWindowAndTheNextLogonWorks();
    void givingUpReturnsToTheLogonDialogSayingSo();

private:
    std::unique_ptr<TfrmMain> main;
};

void TestFirstLogon::initTestCase()
{
    PrepareFolders();
    LoadSimulator();
    main = maintest::QuietMain();
    main->resize(1280, 800);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    TfrmLogonWait::ShowAfterMsec() = 0;
}

void TestFirstLogon::cleanup()
{
    TfrmLogonWait::WaitForAbandoned();
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    main->cmbDBName->clear();
}

void TestFirstLogon::waitShownWhileTheDemoIsMadeThenTheApplicationSchema()
{
    TvnHeldOpen held;
    TvnPaintCount paints(main.get());
    struct Seen
    {
        bool shown = false;
        QString message, elapsed, title;
        bool noteShown = false, busy = false, cancel = false, mainStays = false;
        int paintsWhileWaiting = -1;
        QString picture;
    } seen;
    const auto watch = onTheHeldWait(held, [&](TfrmLogonWait *w) {
        seen.shown = true;
        seen.title = w->windowTitle();
        seen.message = w->lblMessage->text();
        seen.noteShown = w->lblNote->isVisible();
        seen.busy = w->pbrWait->minimum() == 0 && w->pbrWait->maximum() == 0;
        seen.elapsed = w->lblElapsed->text();
        seen.cancel = w->btnCancel->isVisible() && w->btnCancel->isEnabled();
        // The window the logon is for does not close under it.
        seen.mainStays = !main->close() && main->isVisible();
        // The main window under it repaints while the open goes on.
        const int before = paints.paints;
        main->update();
        QTest::qWaitFor([&] { return paints.paints > before; });
        seen.paintsWhileWaiting = paints.paints - before;
        seen.picture = picturePath("tst_firstlogon_wait.png");
        if (!w->grab().save(seen.picture))
            seen.picture.clear();
        held.release();
    });

    TfrmObject *w = TfrmObject::Create(main.get(), 0, QString(), QString(),
                                       QString::fromLatin1(FirstStartServer));
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, u"データベースに接続中"_qs);
    QCOMPARE(seen.message, u"DEMO に接続しています。"_qs);
    QVERIFY(seen.noteShown);
    QVERIFY(seen.busy);
    QCOMPARE(seen.elapsed, u"経過時間: 0 秒"_qs);
    QVERIFY(seen.cancel);
    QVERIFY(seen.mainStays);
    QVERIFY(seen.paintsWhileWaiting > 0);
    QVERIFY(!seen.picture.isEmpty());
    qInfo("the wait written to %s", qPrintable(seen.picture));

    // The open done, the window went and the connection window came.
    QVERIFY(w);
    QVERIFY(!shownWaitWindow());
    QCOMPARE(main->ConnectionWindows().size(), 1);
    // The account of the operating system's user owns synonyms only: the
    // tree opens on the schema they name.
    QVERIFY(w->lstTree->currentItem());
    QCOMPARE(w->lstTree->currentItem()->text(0), u"SHOP"_qs);
    QVERIFY(w->lstTree->currentItem()->isExpanded());
    // One click on its first kind lists the schema's tables.
    w->lstTree->setCurrentItem(w->lstTree->currentItem()->child(0));
    QTRY_VERIFY(w->lstObject->topLevelItemCount() > 0);
    QApplication::processEvents();
    const QString view = picturePath("tst_firstlogon_view.png");
    QVERIFY(main->grab().save(view));
    qInfo("the view after that click written to %s", qPrintable(view));
}

void TestFirstLogon::givingUpLeavesNoWindowAndTheNextLogonWorks()
{
    {
        TvnHeldOpen held;
        const auto watch = onTheHeldWait(held, [](TfrmLogonWait *w) { w->btnCancel->click(); });
        QVERIFY_THROWS_EXCEPTION(db::EAbort,
                                 TfrmObject::Create(main.get(), 0, QString(), QString(),
                                                    QString::fromLatin1(FirstStartServer)));
        QVERIFY(!shownWaitWindow());
        QCOMPARE(main->ConnectionWindows().size(), 0);
        QCOMPARE(main->cmbDBName->count(), 0);
        // The open given up on ends on its own once let go.
        held.release();
        TfrmLogonWait::WaitForAbandoned();
    }

    // A logon that does not wait long shows no window at all.
    TfrmLogonWait::ShowAfterMsec() = 60 * 60 * 1000;
    bool waitShown = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] { waitShown = waitShown || shownWaitWindow(); });
    watch.start();
    TfrmObject *w = TfrmObject::Create(main.get(), 0, QString(), QString(),
                                       QString::fromLatin1(FirstStartServer));
    TfrmLogonWait::ShowAfterMsec() = 0;
    QVERIFY(w);
    QVERIFY(!waitShown);
    QCOMPARE(main->ConnectionWindows().size(), 1);
}

// The first start's entry chosen in the logon dialog, whose last logon was
// another one: キャンセル in the wait window brings the dialog back with that
// entry still chosen, saying that the logon was cancelled.
void TestFirstLogon::givingUpReturnsToTheLogonDialogSayingSo()
{
    TvnRegistry &reg = SettingsRegistry();
    reg.deleteKey(ConnectionListKey());
    QVERIFY(SeedFirstStartConnection(reg));
    reg.OpenKey(ConnectionListKey());
    reg.WriteString(u"UserID"_qs, u"SCOTT"_qs);
    reg.WriteString(u"Database"_qs, u"ELSEWHERE"_qs);
    reg.WriteString(u"OS"_qs, u"0"_qs);
    reg.CloseKey();

    TvnHeldOpen held;
    struct Seen
    {
        int dialogs = 0;
        bool waitShown = false;
        QString noteFirst, note, chosenUser, chosenServer, server, picture;
        bool noteShown = false, os = false;
    } seen;
    QTimer watch;
    watch.setInterval(10);
    QPointer<QDialog> last;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (TfrmLogonWait *w = shownWaitWindow(); w && held.reached()) {
            if (!seen.waitShown) {
                seen.waitShown = true;
                w->btnCancel->click();
            }
            return;
        }
        auto *d = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || d == last)
            return;
        last = d;
        if (++seen.dialogs == 1) {
            seen.noteFirst = d->lblNote->isVisible() ? d->lblNote->text() : QString();
            // The first start's entry, "/" to the demo database.
            for (int i = 0; i < d->lstUserID->topLevelItemCount(); ++i)
                if (d->lstUserID->topLevelItem(i)->text(1) == QLatin1String(FirstStartServer))
                    d->lstUserID->setCurrentItem(d->lstUserID->topLevelItem(i));
            d->findChild<QPushButton *>(u"btnOk"_qs)->click();
            return;
        }
        seen.noteShown = d->lblNote->isVisible();
        seen.note = d->lblNote->text();
        if (QTreeWidgetItem *item = d->lstUserID->currentItem()) {
            seen.chosenUser = item->text(0);
            seen.chosenServer = item->text(1);
        }
        seen.server = d->cmbDatabase->currentText();
        seen.os = d->chkOS->isChecked();
        seen.picture = picturePath("tst_firstlogon_cancelled.png");
        if (!d->grab().save(seen.picture))
            seen.picture.clear();
        d->findChild<QPushButton *>(u"btnCancel"_qs)->click();
    });
    watch.start();
    const bool logged = TfrmLogon::Execute(main.get(), {}, {}, {}, 0, false, false);
    watch.stop();
    held.release();
    TfrmLogonWait::WaitForAbandoned();

    QVERIFY(seen.waitShown);
    QCOMPARE(seen.noteFirst, QString());
    QCOMPARE(seen.dialogs, 2);
    QVERIFY(seen.noteShown);
    QCOMPARE(seen.note, u"ログオンをキャンセルしました。"_qs);
    QCOMPARE(seen.chosenUser, u"/"_qs);
    QCOMPARE(seen.chosenServer, QString::fromLatin1(FirstStartServer));
    QCOMPARE(seen.server, QString::fromLatin1(FirstStartServer));
    QVERIFY(seen.os);
    QVERIFY(!seen.picture.isEmpty());
    qInfo("the dialog after the cancel written to %s", qPrintable(seen.picture));
    // Cancelled there too: no logon, and nothing recorded as the last one.
    QVERIFY(!logged);
    QCOMPARE(main->ConnectionWindows().size(), 0);
    QCOMPARE(ReadLastLogon(reg)->Database, u"ELSEWHERE"_qs);
}

QTEST_MAIN(TestFirstLogon)
#include "tst_firstlogon.moc"
