#pragma once

// The lock monitor: the locks of one database with the sessions that hold
// and wait for them (blocking locks and waiting sessions in red), and below
// it the deadlock history: every ORA-00060 report of the server's alert logs,
// read from a folder chosen once per server, with the trace file each names.

#include "admin/vntoolform.h"

#include <QColor>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vn
{

class TvnListView;

namespace access
{
class TvnOraQuery;
}

struct TDeadLockItem
{
    QString DateLine;  // the alert-log line before the report
    QString TraceFile; // the trace file it names
};
using TDeadLockList = std::vector<TDeadLockItem>;

// Appends the deadlock reports of one alert log; a file that cannot be read
// adds nothing. Ends with the silent abort after "処理を中断します。" when
// Escape was pressed.
void ReadAlertLogDeadlocks(const QString &path, TDeadLockList &list);

// The colours of a lock row: the type red when the lock blocks another
// session, the held mode red when the session waits for another lock; the
// own session blue. Invalid colours keep the list's own.
struct TLockRowColors
{
    QColor caption, other, type, held;
};
TLockRowColors LockRowColors(bool ownSession, bool blocks, bool waits);

class TfrmLock : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmLock(TfrmObject *connection);

    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"LOCK"_qs; }

    void btnUserClick(QToolButton *clicked);
    void btnDeadLockClick();
    void actSelectFolderExecute();
    // The trace viewer on the trace file of the history row chosen.
    void actTraceViewExecute();
    void ShowDeadLockData();
    // The alert-log folder stored for the connection's server (empty: none).
    QString AlertFolder() const;

    // The folder choice (the platform's folder dialog): the chosen folder, or
    // empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *parent, const QString &title, const QString &start)> ChooseFolder;

    QToolBar *tolCmd = nullptr;
    QToolBar *tolOption = nullptr;
    QAction *btnRollback = nullptr;
    QAction *btnExit = nullptr;
    QToolButton *btnUser = nullptr;
    QToolButton *btnBG = nullptr;
    QToolButton *btnDeadLock = nullptr;
    QWidget *pnlLock = nullptr;
    TvnListView *lstLock = nullptr;
    QSplitter *splLock = nullptr;
    QWidget *pnlDeadLock = nullptr;
    TvnListView *lstDeadLock = nullptr;
    QMenu *mnuLock = nullptr;
    QMenu *popDeadLock = nullptr;
    QAction *actTraceView = nullptr;
    QAction *actSelectFolder = nullptr;
    access::TvnOraQuery *qryLock = nullptr;

private:
    void createControls();
    void storeAlertFolder(const QString &folder);
};

} // namespace vn
