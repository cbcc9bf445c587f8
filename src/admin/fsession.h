#pragma once

// The session monitor: the sessions of one database (user and background)
// and, for the selected one, its statistics with their increase since the
// last refresh, its open cursors with their text and the objects it uses
// (marked when it holds a table lock on them). From it a session is killed
// and its SQL trace switched on and off.

#include "admin/vntoolform.h"

#include <QMap>

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace vn
{

class TvnListView;
class TvnStrEdit;

namespace access
{
class TvnOraQuery;
}

class TfrmSession : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmSession(TfrmObject *connection);

    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"SESSION"_qs; }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The cursor and statistics queries by the server's release.
    void SelectVersionSQL();
    void LoadStatistics();
    void LoadCursors();
    void LoadAccess();
    void pagSessionChange();
    void actKillExecute();
    void actTraceExecute(bool on);
    // The trace viewer on the selected session's trace file.
    void actTraceViewExecute();
    void btnUserClick(QToolButton *clicked);
    void btnSysClick();
    void mnuOpenClick();
    void UpdateActions();

    TvnListView *lstSession = nullptr;
    QSplitter *spl1 = nullptr;
    QTabWidget *pagSession = nullptr;
    QWidget *tabStat = nullptr;
    QWidget *tabCursor = nullptr;
    QWidget *tabAccess = nullptr;
    TvnStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    TvnListView *lstStat = nullptr;
    TvnListView *lstCursor = nullptr;
    TvnListView *lstAccess = nullptr;
    QToolBar *tolCmd = nullptr;
    QToolBar *tolOption = nullptr;
    QToolButton *btnUser = nullptr;
    QToolButton *btnBG = nullptr;
    QToolButton *btnLock = nullptr;
    QToolButton *btnSys = nullptr;
    QToolButton *btnPublic = nullptr;
    QMenu *mnuSession = nullptr;
    QMenu *popSession = nullptr;
    QMenu *popCursor = nullptr;
    QMenu *popAccess = nullptr;
    QAction *actKill = nullptr;
    QAction *actTraceOn = nullptr;
    QAction *actTraceOff = nullptr;
    QAction *actTraceView = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuOpen = nullptr;
    access::TvnOraQuery *qrySession = nullptr;
    access::TvnOraQuery *qryStat = nullptr;
    access::TvnOraQuery *qryCursor = nullptr;
    access::TvnOraQuery *qryAccess = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    QTreeWidgetItem *selectedSession() const;
    // Releases 9 and 10 read the views one at a time.
    bool singleViews() const;
    void colourRow(QTreeWidgetItem *item);
    // The SID whose figures the statistics page shows.
    QString m_statSid;
    const TfrmObject *m_sqlWindow = nullptr; // the connection the queries were chosen for
};

} // namespace vn
