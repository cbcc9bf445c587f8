#pragma once

// The storage overview of one connection: its tablespaces, rollback
// segments, data files and directories, one page each, with sizes in a
// chosen unit and usage bars, in columns the user chooses (kept between
// runs). From the lists the user opens and creates editors, writes scripts,
// takes rows online or offline, shrinks rollback segments and drops rows,
// row by row (Escape stops between rows; what was done stays done).

#include "admin/vnstorage.h"
#include "admin/vnlisttool.h"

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

class TfrmStorage : public TvnListToolForm
{
    Q_OBJECT
public:
    explicit TfrmStorage(TfrmObject *connection);

    TvnStoragePage Page() const;
    void Reload(QObject *sender) override;
    void UpdateActions() override;

    void actScriptExecute() override;
    void actStateExecute(bool online);
    void actShrinkExecute();
    void actDeleteExecute() override;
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
    TvnComboBox *cmbSize = nullptr;
    QMenu *mnuColList = nullptr;
    QAction *actOnline = nullptr, *actOffline = nullptr, *actShrink = nullptr;

    QString WindowKey() const override { return u"STORAGE"_qs; }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    QString EditorClass() const override;
    QString OpenName(const QTreeWidgetItem *row) const override;

private:
    void createControls();
    void pagStorageChange(int index);
    // Keeps the widths of the shown columns in the active page's table.
    void storeWidths();
    void rebuildColumns();

    std::array<QList<TStorageColumn>, 4> m_columns;
    QList<int> m_shownRows;
    // Draws the usage bars and the marked wait counts.
    QStyledItemDelegate *m_cell = nullptr;
    int m_page = 0;
};

} // namespace vn
