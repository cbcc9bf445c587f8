// The data grids as assistive technology sees them: a table of the cells of
// the visible records, each cell's text as the grid paints it. A record per
// row in the record-per-row grid, a record per column in the other.
#include "controls/vndbgrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace vn
{

namespace
{

class DBGridTableAccessible;

class DBGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    DBGridCellAccessible(TvnCustomDBGrid *grid, int row, int column)
        : m_grid(grid), m_row(row), m_column(column)
    {
    }

    // Record and field of the cell, as the grid counts them.
    int record() const { return m_grid->Transposed() ? m_column : m_row; }
    int field() const { return m_grid->Transposed() ? m_row : m_column; }

    bool isValid() const override
    {
        return m_grid && record() < m_grid->ShownRecordCount() && field() < m_grid->ShownFieldCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_grid ? m_grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return m_grid->ShownCellText(record(), field());
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->ShownCellRect(record(), field());
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const bool current = m_grid->IsCurrentCell(record(), field());
        s.selected = current;
        s.focused = current && m_grid->hasFocus();
        s.invisible = !m_grid->ShownCellRect(record(), field()).isValid();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this)
                                                    : nullptr;
    }

    bool isSelected() const override { return isValid() && m_grid->IsCurrentCell(record(), field()); }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<TvnCustomDBGrid> m_grid;
    int m_row, m_column;
};

class DBGridTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit DBGridTableAccessible(TvnCustomDBGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~DBGridTableAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    TvnCustomDBGrid *grid() const { return static_cast<TvnCustomDBGrid *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The cells are the children, row by row.
    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        return cellAt(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        auto *cell = child ? const_cast<QAccessibleInterface *>(child)->tableCellInterface() : nullptr;
        if (!cell || cell->table() != this)
            return -1;
        return cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int row = 0; row < rowCount(); ++row)
            for (int column = 0; column < columnCount(); ++column) {
                QAccessibleInterface *cell = cellAt(row, column);
                if (cell->rect().contains(x, y))
                    return cell;
            }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QList<QAccessibleInterface *> current = selectedCells();
        return current.isEmpty() ? nullptr : current.first();
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    int rowCount() const override
    {
        return grid()->Transposed() ? grid()->ShownFieldCount() : grid()->ShownRecordCount();
    }
    int columnCount() const override
    {
        return grid()->Transposed() ? grid()->ShownRecordCount() : grid()->ShownFieldCount();
    }
    // The fields' titles head the columns (the rows of the other grid).
    QString columnDescription(int column) const override
    {
        return grid()->Transposed() ? QString() : grid()->ShownTitle(column);
    }
    QString rowDescription(int row) const override
    {
        return grid()->Transposed() ? grid()->ShownTitle(row) : QString();
    }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        const qint64 key = (qint64(row) << 32) | quint32(column);
        if (const auto it = m_cells.constFind(key); it != m_cells.constEnd())
            return QAccessible::accessibleInterface(it.value());
        auto *cell = new DBGridCellAccessible(grid(), row, column);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        for (int row = 0; row < rowCount(); ++row)
            for (int column = 0; column < columnCount(); ++column) {
                QAccessibleInterface *cell = cellAt(row, column);
                if (cell->tableCellInterface()->isSelected())
                    return {cell};
            }
        return {};
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    mutable QHash<qint64, QAccessible::Id> m_cells;
};

QAccessibleInterface *dbGridAccessible(const QString &, QObject *object)
{
    auto *grid = qobject_cast<TvnCustomDBGrid *>(object);
    return grid ? new DBGridTableAccessible(grid) : nullptr;
}

} // namespace

void InstallDBGridAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(dbGridAccessible);
}

} // namespace vn
