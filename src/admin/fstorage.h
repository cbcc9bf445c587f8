#pragma once

// The storage overview of one connection: its tablespaces, rollback
// segments, data files and directories, one page each, with sizes in a
// chosen unit and usage bars, in columns the user chooses (kept between
// runs). From the lists the user opens and creates editors, writes scripts,
// takes rows online or offline, shrinks rollback segments and drops rows,
// row by row (Escape stops between rows; what was done stays done).

#include "admin/vnstorage.h"
#include "admin/vntoolform.h"

#include <array>
#include <functional>

class QAction;
class QMenu;
class QStyledItemDelegate;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;

namespace vn
{

class TvnComboBox;
class TvnListView;

namespace access
{
class TvnOraQuery;
}

class TfrmStorage : public TvnToolForm
{
    Q_OBJECT
public:
    explicit TfrmStorage(TfrmObject *connection);

    TvnStoragePage Page() const;
    void Reload(QObject *sender) override;
    void UpdateActions();

    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actStateExecute(bool online);
    void actShrinkExecute();
    void actDeleteExecute();
    // Shows or hides a row of the active page's column table.
    void ColListClick(int row);

    // The column table of a page as the window keeps it now.
    const QList<TStorageColumn> &ColumnTable(TvnStoragePage page) const;
    // The table row each list column shows, in column order.
    const QList<int> &ShownRows() const { return m_shownRows; }
    // The tablespace a data-file row belongs to.
    static QString RowTablespace(const QTreeWidgetItem *row);

    QTabWidget *pagStorage = nullptr;
    QWidget *tabTBS = nullptr, *tabRBS = nullptr, *tabFile = nullptr, *tabDir = nullptr;
    TvnListView *lstObject = nullptr;
    TvnComboBox *cmbSize = nullptr;
    QToolBar *tolCmd = nullptr;
    QMenu *mnuObject = nullptr;
    QMenu *mnuColList = nullptr;
    QAction *actNew = nullptr, *actOpen = nullptr, *actScript = nullptr, *actOnline = nullptr,
            *actOffline = nullptr, *actShrink = nullptr, *actRefresh = nullptr,
            *actDelete = nullptr, *actExit = nullptr;
    access::TvnOraQuery *qryObject = nullptr;

    QString WindowKey() const override { return u"STORAGE"_qs; }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void pagStorageChange(int index);
    // Keeps the widths of the shown columns in the active page's table.
    void storeWidths();
    void rebuildColumns();
    QString editorClass() const;
    // Runs `work` for each selected row from the first, with the progress,
    // until Escape; each row is deselected once done.
    void forEachSelected(const std::function<void(QTreeWidgetItem *)> &work);

    std::array<QList<TStorageColumn>, 4> m_columns;
    QList<int> m_shownRows;
    // Draws the usage bars and the marked wait counts.
    QStyledItemDelegate *m_cell = nullptr;
    int m_page = 0;
};

} // namespace vn
