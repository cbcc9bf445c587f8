#include "main/fsavewait.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QHash>

namespace vn
{

namespace
{

// The waits running now by their connection: a save inside another save of
// the same connection (a batch's rows) is covered by the outer one.
QHash<const access::TOCICustomDatabase *, TvnSaveWait *> &waitingConnections()
{
    static QHash<const access::TOCICustomDatabase *, TvnSaveWait *> connections;
    return connections;
}

// The window a widget belongs to as the user sees it: its form (an MDI
// child's content), else its top-level window.
QWidget *saveWaitFormOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<TvnForm *>(p) || qobject_cast<TfrmObject *>(p))
            return p;
        if (p->isWindow())
            return p;
    }
    return w;
}

TfrmObject *saveWaitConnectionOf(QWidget *form)
{
    if (auto *object = qobject_cast<TfrmObject *>(form))
        return object;
    if (auto *f = qobject_cast<TvnForm *>(form))
        return f->ObjectWindow();
    return nullptr;
}

const char *const kStoppedText = "保存を中断しました。この保存の変更はサーバーに書き込まれていません。";

// The sessions holding the lock the session :SID requests, as V$LOCK pairs
// them, with their V$SESSION rows.
const char *const kHolderSql =
    "SELECT H.SID, H.SERIAL#, H.USERNAME, H.MACHINE, H.PROGRAM "
    "FROM V$LOCK W, V$LOCK L, V$SESSION H "
    "WHERE W.SID = :SID AND W.REQUEST > 0 AND L.TYPE = W.TYPE AND L.ID1 = W.ID1 "
    "AND L.ID2 = W.ID2 AND L.LMODE > 0 AND L.SID <> W.SID AND H.SID = L.SID";

// The session holding the row as the window names it, from a row of the
// holder query: SID, SERIAL#, user, machine, program.
QString saveWaitHolderText(const QStringList &row)
{
    if (row.size() < 2 || row[0].isEmpty())
        return {};
    QStringList who;
    for (int i = 2; i < row.size(); ++i)
        if (!row[i].isEmpty())
            who << row[i];
    QString text = u"SID %1, SERIAL# %2"_qs.arg(row[0], row[1]);
    if (!who.isEmpty())
        text += u": "_qs + who.join(u", "_qs);
    return text;
}

} // namespace

// ---- the window ---------------------------------------------------------------

TfrmSaveWait::TfrmSaveWait(const QString &what, QWidget *parent)
    : TvnWaitWindow(what + u"を保存しています。"_qs, u"中断"_qs, "btnStop", parent)
{
    setObjectName(u"frmSaveWait"_qs);
    setWindowTitle(u"保存を待っています"_qs);
    setWindowIcon(ActionIcon(u"document-save"_qs, 18));
    lblHolder = AddLine("lblHolder", QString(), true);
    lblNote = AddLine("lblNote", u"中断すると、この保存はサーバーに何も残さずに終わり、編集した値は画面に残ります。"_qs,
                      false);
    btnStop = Button();
    setMinimumWidth(fontMetrics().horizontalAdvance(lblNote->text()) * 2 / 3 + 40);
    ShowHolder(QString());
}

void TfrmSaveWait::ShowHolder(const QString &holder)
{
    lblHolder->setText(holder.isEmpty()
                           ? u"他のセッションがこの行をロックしていると、そのセッションがコミットかロールバック"
                             "するまで保存は終わりません。"_qs
                           : u"この行は他のセッション（%1）がロックしています。そのセッションがコミットか"
                             "ロールバックすると保存が続きます。"_qs.arg(holder));
}

void TfrmSaveWait::ShowStopping()
{
    btnStop->setEnabled(false);
    btnStop->setText(u"中断しています…"_qs);
}

void TfrmSaveWait::reject()
{
    // The window goes with the save, never before it.
    if (OnStop)
        OnStop();
}

void TfrmSaveWait::closeEvent(QCloseEvent *event)
{
    event->ignore();
    reject();
}

// ---- the wait -----------------------------------------------------------------

int &TvnSaveWait::ShowAfterMsec()
{
    static int msec = 400;
    return msec;
}

TvnSaveWait::TvnSaveWait(access::TOCICustomDatabase *database, QWidget *origin,
                         std::function<QString()> what)
    : m_db(dynamic_cast<access::TOCIDatabase *>(database)), m_origin(origin), m_what(std::move(what))
{
    if (!m_db || !m_db->Connected() || waitingConnections().contains(m_db)) {
        m_covered = true;
        ThrowIfStopped(m_db);
        return;
    }
    waitingConnections().insert(m_db, this);
    m_clock.start();
    m_wasNonBlocking = m_db->NonBlockingMode();
    m_oldYield = m_db->OnYield;
    // The windows on this connection: the save's own, its connection
    // window and the forms working on it.
    QWidget *form = origin ? saveWaitFormOf(origin) : nullptr;
    if (form)
        m_blocked << form;
    m_connection = saveWaitConnectionOf(form);
    if (m_connection && m_connection->dbsMain() == m_db) {
        m_blocked << m_connection.data();
        if (TfrmMain *main = TfrmMain::Instance())
            for (QWidget *f : main->ChildForms())
                if (auto *tf = qobject_cast<TvnForm *>(f); tf && tf->ObjectWindow() == m_connection)
                    m_blocked << f;
    } else {
        m_connection = nullptr;
    }
    try {
        m_db->SetNonBlockingMode(true);
    } catch (...) {
        waitingConnections().remove(m_db);
        throw;
    }
    m_db->OnYield = [this](QObject *) { yield(); };
    qApp->installEventFilter(this);
}

TvnSaveWait::~TvnSaveWait()
{
    if (m_covered)
        return;
    qApp->removeEventFilter(this);
    m_db->OnYield = m_oldYield;
    try {
        m_db->SetNonBlockingMode(m_wasNonBlocking);
    } catch (const std::exception &e) {
        qWarning("could not leave the non-blocking mode: %s", e.what());
    }
    waitingConnections().remove(m_db);
    if (m_window) {
        QApplication::restoreOverrideCursor();
        delete m_window.data();
    }
    if (m_closeRefused)
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2, QString());
}

void TvnSaveWait::Run(access::TOCICustomDatabase *database, QWidget *origin, std::function<QString()> what,
                      const std::function<void()> &save)
{
    TvnSaveWait wait(database, origin, std::move(what));
    try {
        save();
    } catch (const access::EOCINativeError &e) {
        if (wait.Stopped() && e.ErrorCount() > 0 && e.GetErrors(0).ErrorCode == 1013)
            throw db::EDatabaseError(QString::fromUtf8(kStoppedText));
        throw;
    }
}

void TvnSaveWait::ThrowIfStopped(const access::TOCICustomDatabase *database)
{
    if (const TvnSaveWait *running = waitingConnections().value(database); running && running->m_stopped)
        throw db::EDatabaseError(QString::fromUtf8(kStoppedText));
}

void TvnSaveWait::Stop()
{
    if (m_covered || m_stopped)
        return;
    m_stopped = true;
    if (m_window)
        m_window->ShowStopping();
    m_db->BreakExecution();
}

void TvnSaveWait::yield()
{
    if (m_inYield)
        return;
    m_inYield = true;
    const qint64 elapsed = m_clock.elapsed();
    if (!m_window && elapsed >= ShowAfterMsec())
        showWindow();
    if (m_window) {
        if (elapsed / 1000 != m_shownSecond) {
            m_shownSecond = elapsed / 1000;
            m_window->ShowElapsed(elapsed);
        }
        // The holder may change (a second waiter gets the row first): asked
        // again now and then, on another session.
        if (!m_stopped && (m_lastLookUp < 0 || elapsed - m_lastLookUp >= 2000)) {
            m_lastLookUp = elapsed;
            lookUpHolder();
        }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_inYield = false;
}

void TvnSaveWait::showWindow()
{
    QWidget *parent = m_origin ? m_origin->window() : nullptr;
    QString what;
    try {
        what = m_what ? m_what() : QString();
    } catch (const std::exception &) {
        // A row that cannot be named is still saved.
    }
    m_window = new TfrmSaveWait(what.isEmpty() ? u"行"_qs : what, parent);
    m_window->OnStop = [this] { Stop(); };
    // The rest of the program works as usual meanwhile.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->btnStop->setFocus();
}

void TvnSaveWait::lookUpHolder()
{
    if (!m_connection || m_connection->OwnSID <= 0)
        return;
    QString holder;
    try {
        access::TvnOraDatabase *bg = m_connection->dbsBG();
        if (!bg->Connected())
            bg->Open();
        access::TvnOraQuery q;
        q.SetDatabaseName(bg->DatabaseName());
        q.SetSQLText(QString::fromLatin1(kHolderSql));
        q.ParamByName(u"SID"_qs)->SetAsInteger(m_connection->OwnSID);
        q.Open();
        if (!q.Eof()) {
            QStringList row;
            for (int i = 0; i < q.Fields().Count(); ++i)
                row << q.Fields()[i]->AsString().trimmed();
            holder = saveWaitHolderText(row);
        }
        q.Close();
    } catch (const std::exception &) {
        // Views this user may not read tell nothing: the window says less.
    }
    if (m_window)
        m_window->ShowHolder(holder);
}

bool TvnSaveWait::blocked(const QObject *object) const
{
    // An action's shortcut belongs to the window that made it.
    while (object && !object->isWidgetType())
        object = object->parent();
    for (auto *w = static_cast<const QWidget *>(object); w; w = w->parentWidget()) {
        for (const QPointer<QWidget> &b : m_blocked)
            if (b == w)
                return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool TvnSaveWait::neededBySave(const QObject *watched) const
{
    if (!watched->isWidgetType())
        return false;
    const auto *w = static_cast<const QWidget *>(watched);
    for (const QPointer<QWidget> &b : m_blocked)
        if (b && (b == w || w->isAncestorOf(b)))
            return true;
    return false;
}

bool TvnSaveWait::eventFilter(QObject *watched, QEvent *event)
{
    if (IsInputEvent(event->type())) {
        if (!blocked(watched))
            return false;
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                Stop();
        } else if (event->type() == QEvent::ShortcutOverride) {
            // Taken as a plain key, which is then swallowed: no shortcut of
            // the window fires.
            event->accept();
        }
        return true;
    }
    if (event->type() == QEvent::Close && neededBySave(watched)) {
        event->ignore();
        m_closeRefused = true;
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2, u"保存の終わるまで、このウィンドウとその接続は閉じられません"
                                   "（Escキーで保存を中断できます）。"_qs);
        return true;
    }
    return false;
}

} // namespace vn
