#pragma once

// The SQL catch window: the sessions of a database, SQL trace switched on
// and off for them, and per statement of the server's trace files its
// executions, times, reads and rows since a chosen time, for all sessions
// or the checked ones. A statement goes on to its plan in a new SQL window,
// to the index adviser or to the clipboard; the whole list to a workbook or
// the clipboard.

#include "tuning/vntracetool.h"

#include <QSet>

class QAction;
class QButtonGroup;
class QCheckBox;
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

// The hint of the statistics list's column under a horizontal position,
// the columns laid end to end from the left edge (a border belongs to the
// column on its left); empty beyond the last.
QString TraceColumnHint(int x, const QList<int> &widths);

class TfrmSQLCatch : public TvnTraceToolForm
{
    Q_OBJECT
public:
    explicit TfrmSQLCatch(TfrmObject *connection);

    // With a command as sender (refresh, the session-type buttons, the
    // reload message): the sessions, then the statistics. Without one (the
    // connection chosen): the sessions alone.
    void Reload(QObject *sender) override;
    QString WindowKey() const override { return u"SQLCATCH"_qs; }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    void RefreshSessions();
    // The statistics of the trace files written since the from-time.
    void ShowStatistics();

    void btnUserClick(QToolButton *clicked);
    void rdoTraceModeClick();
    void actIndexAdviserExecute();
    void UpdateActions() override;

    QMenu *mnuSQLCatch = nullptr;
    QAction *actIndexAdviser = nullptr;
    QMenu *popTrace = nullptr;
    QWidget *pnlSession = nullptr;
    QSplitter *spl1 = nullptr;
    QButtonGroup *rdoTraceMode = nullptr;
    QCheckBox *chkSummary = nullptr;
    QToolButton *btnUser = nullptr, *btnBG = nullptr;
    TvnListView *lstSession = nullptr;
    TvnListView *lstTrace = nullptr;
    access::TvnOraQuery *qrySession = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    bool chosenSessions() const;
    void setChecks(const QSet<QString> &captions);
    QSet<QString> checkedCaptions() const;

    // The checks of the session rows while their boxes are hidden.
    QSet<QString> m_checked;
};

void RegisterSQLCatchWindow();

} // namespace vn
