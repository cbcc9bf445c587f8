#include "sqltools/rbindgrid.h"

#include "access/odoraParams.h"
#include "controls/vngrid.h"

#include <QScrollBar>
#include <QSplitter>

#include <algorithm>

namespace vn
{

namespace
{
void setHeadings(TvnStringGrid *grid)
{
    grid->SetCells(0, 0, QStringLiteral("バインド変数名"));
    grid->SetCells(1, 0, QStringLiteral("値"));
}
} // namespace

TvnStringGrid *CreateBindGrid(QWidget *parent)
{
    auto *grid = new TvnStringGrid(parent);
    grid->setObjectName(QStringLiteral("grdParam"));
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    setHeadings(grid);
    grid->hide();
    return grid;
}

bool ShowBindNames(TvnStringGrid *grid, QSplitter *split, QWidget *panel, const access::TOciParams &params,
                   bool firstShowAsks)
{
    const int count = params.Count();
    if (count == 0) {
        grid->hide();
        return false;
    }
    bool changed = false;
    if (grid->isHidden()) {
        const int width = panel->width() / 3;
        split->setSizes({panel->width() - width, width});
        grid->show();
        grid->SetColWidths(1, std::max(40, width - grid->ColWidths(0) - 1 -
                                               grid->verticalScrollBar()->sizeHint().width()));
        changed = firstShowAsks;
    }
    if (grid->RowCount() != count + 1) {
        grid->SetRowCount(count + 1);
        changed = changed || firstShowAsks;
    }
    setHeadings(grid);
    for (int r = 1; r <= count; ++r) {
        const QString name = params.Items(r - 1)->Name();
        if (grid->Cells(0, r) != name) {
            grid->SetCells(1, r, QString());
            changed = true;
        }
        grid->SetCells(0, r, name);
    }
    grid->SetFixedRows(1);
    grid->SetCurrentCell(1, 1);
    grid->show();
    return changed;
}

void BindTypedValues(const TvnStringGrid *grid, access::TOciParams &params, bool plsql)
{
    for (int r = 1; r <= params.Count(); ++r) {
        access::TOciParam *p = params.Items(r - 1);
        const QString value = grid->Cells(1, r);
        p->SetOParamType(access::odInOut);
        p->SetODataType(access::otString);
        p->SetODataSize(plsql ? 32767 : std::max(int(value.toUtf8().size()) + 1, 255));
        p->SetAsString(value);
    }
}

} // namespace vn
