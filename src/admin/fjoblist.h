#pragma once

// The job list: every job of DBA_JOBS on one connection; opens, creates,
// runs, breaks, un-breaks and removes them row by row (Escape stops between
// rows; what was done stays done).

#include "admin/vntoolform.h"

class QAction;
class QMenu;
class QToolBar;
class QTreeWidgetItem;

namespace vn
{

class TvnListView;

namespace access
{
class TvnOraQuery;
}

class TfrmJobList : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmJobList(TfrmObject *connection);

    void Reload(QObject *sender) override;
    void mnuNewClick();
    void mnuOpenClick();
    void mnuDelClick();
    // DBMS_JOB.RUN, or BROKEN with TRUE or FALSE, for each selected row.
    void runForSelected(const QString &question, const QString &call, const QString &rest);
    void popObjectPopup();

    TvnListView *lstJob = nullptr;
    QToolBar *tolCmd = nullptr;
    QMenu *popObject = nullptr;
    QAction *mnuNew = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuDel = nullptr;
    QAction *mnuRun = nullptr;
    QAction *mnuBroken = nullptr;
    QAction *mnuUnBroken = nullptr;
    QAction *btnRollback = nullptr;
    QAction *btnExit = nullptr;
    access::TvnOraQuery *qryJob = nullptr;

    QString WindowKey() const override { return u"JOBLIST"_qs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QTreeWidgetItem *> selectedRows() const;
};

} // namespace vn
