#pragma once

// The recycle bin (servers from 10.0): the dropped objects of the whole bin
// for a DBA, else of the user's own; restores dropped tables, purges the
// selected tables and indexes, empties the bin. Only the rows the user
// selected are acted on, each named as the bin lists it.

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

class TfrmDustBox : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmDustBox(TfrmObject *connection);

    void Reload(QObject *sender) override;
    void actFlashBackExecute();
    void actPurgeExecute();
    void actAllPurgeExecute();
    void UpdateActions();

    TvnListView *lstDustBox = nullptr;
    QToolBar *tolCmd = nullptr;
    QMenu *popDustBox = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actFlashBack = nullptr;
    QAction *actPurge = nullptr;
    QAction *actAllPurge = nullptr;
    QAction *actExit = nullptr;
    access::TvnOraQuery *qryDustBox = nullptr;

    QString WindowKey() const override { return u"DUSTBOX"_qs; }

private:
    QList<QTreeWidgetItem *> selectedRows() const;
    // Object kind of a row: 45 table, 46 index, others as the bin names them.
    static int rowKind(const QTreeWidgetItem *row);
};

} // namespace vn
