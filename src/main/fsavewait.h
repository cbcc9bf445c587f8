#pragma once

// A save of rows that may meet another session's lock: an UPDATE, DELETE or
// INSERT waits on the server until the session holding the row commits or
// rolls back, which may be never. While a save runs inside TvnSaveWait its
// connection answers without holding this thread; a save that takes more
// than a moment shows TfrmSaveWait, which names the table and row, the
// session holding it when the dictionary tells (read on the connection
// window's background session), how long the save has waited, and lets the
// user stop it there or with Esc. A stopped statement ends with ORA-01013 on
// the server, which undoes it whole; the save's caller undoes the rest of
// the save (a batch rolls back to its savepoint) and keeps the edit.
//
// Meanwhile the window the save comes from, its connection window and the
// other windows on that connection take no input (the connection is busy:
// whatever they asked of it would be refused) and do not close, nor does
// the main window; every other window works as usual, so that another
// logon can open the lock monitor.

#include "main/vnwaitwindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace vn
{

namespace access
{
class TOCICustomDatabase;
class TOCIDatabase;
} // namespace access

class TfrmObject;

class TfrmSaveWait : public TvnWaitWindow
{
    Q_OBJECT
public:
    // `what` names the table and row ("表 SCOTT.DEMO の行（ID=1）").
    TfrmSaveWait(const QString &what, QWidget *parent);

    QLabel *lblHolder = nullptr;
    QLabel *lblNote = nullptr;
    QPushButton *btnStop = nullptr;

    // The session holding the row ("SID 23, SERIAL# 5: SCOTT ..."), empty
    // when the dictionary does not tell.
    void ShowHolder(const QString &holder);
    // The stop asked for: the button says so and takes no second click.
    void ShowStopping();

    // Asked to stop: the button, Esc and the window's close.
    std::function<void()> OnStop;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
};

class TvnSaveWait : public QObject
{
    Q_OBJECT
public:
    // A save on `database` coming from `origin`; `what` names the table and
    // row as they stand when the window shows. A wait already running on the
    // database covers this one (a row of a batch): nothing changes then, but
    // a save the user stopped goes no further.
    TvnSaveWait(access::TOCICustomDatabase *database, QWidget *origin, std::function<QString()> what);
    ~TvnSaveWait() override;
    TvnSaveWait(const TvnSaveWait &) = delete;
    TvnSaveWait &operator=(const TvnSaveWait &) = delete;

    // Runs `save` inside a wait; a save the user stopped fails with a
    // message that says so rather than the server's ORA-01013.
    static void Run(access::TOCICustomDatabase *database, QWidget *origin, std::function<QString()> what,
                    const std::function<void()> &save);

    bool Stopped() const { return m_stopped; }
    // Breaks the statement running: it ends with ORA-01013. A statement that
    // ends all the same (the holder let go just then) does not make the save
    // go on: its next step stops.
    void Stop();
    // Ends a step of a save with the message of a stop when the user stopped
    // the save running on the database.
    static void ThrowIfStopped(const access::TOCICustomDatabase *database);
    // The wait's window while it shows.
    TfrmSaveWait *Window() const { return m_window; }

    // How long a save runs before its window shows (the program's 400 ms).
    static int &ShowAfterMsec();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void yield();
    void showWindow();
    void lookUpHolder();
    // Whether the object is (or belongs to) a window the wait blocks.
    bool blocked(const QObject *object) const;
    // Whether closing the widget would take away what the save needs.
    bool neededBySave(const QObject *watched) const;

    access::TOCIDatabase *m_db = nullptr;
    bool m_covered = false;
    bool m_wasNonBlocking = false;
    std::function<void(QObject *)> m_oldYield;
    QPointer<QWidget> m_origin;
    QPointer<TfrmObject> m_connection;
    QList<QPointer<QWidget>> m_blocked;
    std::function<QString()> m_what;
    QElapsedTimer m_clock;
    QPointer<TfrmSaveWait> m_window;
    qint64 m_shownSecond = -1;
    qint64 m_lastLookUp = -1;
    bool m_inYield = false;
    bool m_stopped = false;
    bool m_closeRefused = false;
};

} // namespace vn
