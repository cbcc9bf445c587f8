#pragma once
// What the grid's source files share and no caller sees.
#include "access/dbdataset.h"
#include "access/dbfields.h"
#include "controls/vndbgrid.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

namespace vn::dbgridparts
{

inline const char *const kDeleteOne = "レコードを削除しますか？";
inline const char *const kDeleteAll = "選択されたレコードをすべて削除してよいですか？";

inline bool IsNonText(db::TFieldType t)
{
    switch (t) {
    case db::ftBytes:
    case db::ftVarBytes:
    case db::ftBlob:
    case db::ftMemo:
    case db::ftGraphic:
    case db::ftFmtMemo:
    case db::ftParadoxOle:
    case db::ftDBaseOle:
    case db::ftTypedBinary:
    case db::ftCursor:
    case db::ftADT:
    case db::ftArray:
    case db::ftReference:
    case db::ftDataSet:
    case db::ftOraBlob:
    case db::ftOraClob:
        return true;
    default:
        return false;
    }
}

inline bool IsBinary(db::TFieldType t)
{
    return t == db::ftBlob || t == db::ftOraBlob || t == db::ftGraphic || t == db::ftTypedBinary;
}

// A cell shows one line of a long value; the rest stays in the dataset.
inline constexpr int kCellTextLimit = 256;

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

class ControlsDisabled
{
public:
    explicit ControlsDisabled(db::TDataSet *ds) : m_ds(ds) { m_ds->DisableControls(); }
    ~ControlsDisabled() { m_ds->EnableControls(); }

private:
    db::TDataSet *m_ds;
};

// The floating window of a nested dataset's grid. It owns the grid, the
// data source and, when the field brought none, the nested dataset, and
// lets them go in that order.
class NestedPopup : public QWidget
{
public:
    NestedPopup(QWidget *parent, db::TField *field)
        : QWidget(parent, Qt::Tool), Field(field)
    {
        setObjectName(QStringLiteral("NestedDataSet"));
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~NestedPopup() override
    {
        delete Grid;
        Source.reset();
        Owned.reset();
    }
    db::TField *Field;
    std::unique_ptr<db::TDataSet> Owned;
    std::unique_ptr<db::TDataSource> Source;
    TvnCustomDBGrid *Grid = nullptr;
};

// The nested dataset windows a grid has opened.
inline std::vector<NestedPopup *> NestedPopups(const QObject *grid)
{
    std::vector<NestedPopup *> out;
    for (QObject *child : grid->children())
        if (auto *popup = dynamic_cast<NestedPopup *>(child))
            out.push_back(popup);
    return out;
}

} // namespace vn::dbgridparts
