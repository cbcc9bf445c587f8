#pragma once

// The data page of the table, view and materialized view editors: the
// condition panel (chosen columns, conditions and sort order per column, a
// remembered free condition, the record limit, bind variables) above the
// result frame that shows the rows. One component; the editor embeds it in
// its "データ" page and tells it the kind (TDataPageKind), the object and its
// columns.
//
// The editor's side: SetObject once it knows the object; on every load
// SetColumns (or LoadColumns for a kind that reads them itself), then, when
// the data page is the active page, ShowData. The page asks for that load
// through ReloadRequested (its show button, Enter in the free condition or
// the record limit, a new column choice). The frame's queries belong to the
// editor's form like its own (TvnForm::AddQuery).

#include "editors/tables/rdatapagesql.h"
#include "sqltools/rdata.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vn
{

namespace access
{
class TOciParams;
}

class TfrmObject;
class TvnObjectEditor;
class TvnComboBox;
class TvnNumEdit;
class TvnStringGrid;

class TfraDataPage : public QWidget, public TfraDataHost
{
    Q_OBJECT
public:
    explicit TfraDataPage(const TDataPageKind &kind, QWidget *parent = nullptr);
    ~TfraDataPage() override;

    const TDataPageKind &Kind() const { return m_kind; }

    // The object and the connection window whose main connection runs the
    // query; reads the remembered free conditions of the object.
    void SetObject(TfrmObject *window, const QString &owner, const QString &name);
    QString OwnerName() const { return m_owner; }
    QString ObjectName() const { return m_name; }
    // The open-editor service's record limit; 0 or less leaves it empty.
    void SetRecordLimit(qint64 limit);
    // The editor's definition grid (names in column 0, comments in column
    // 5), where the frame finds column comments.
    void SetColumnGrid(TvnStringGrid *grid) { m_columnGrid = grid; }

    // The object's columns and their types as the editor shows them: the
    // condition grid rebuilt, typed conditions kept for columns that still
    // exist, the chosen columns pruned.
    void SetColumns(const QStringList &names, const QStringList &types);
    // The same from the dictionary's columns of the object (the kind that
    // reads its own).
    void LoadColumns();
    // The rows: the SELECT built and shown in the frame, bind values
    // applied. Ends with the silent abort when the record limit is refused
    // or bind values are still to be typed.
    void ShowData();

    // The columns shown, in display order; empty means all on the next
    // load (the editors empty it after a compile).
    QStringList ChosenColumns;

    // The statement of the current controls, as ShowData builds it: the
    // record limit checked, the free condition remembered, the sort cells
    // renumbered.
    TDataQuery BuildDataQuery();
    // Binds the page's condition values and the bind-variable grid's values
    // to the frame's query parameters; shows the grid and ends with the
    // silent abort while values are still to be typed.
    void ApplyBindVariables(access::TOciParams &params);

    // Handlers.
    void btnFieldClick();
    void btnWhereClick();
    void btnGrdWhereClearClick();
    void grdWhereSelectCell(int col, int row);

    // TfraDataHost
    TDataHostKind DataHostKind() const override { return m_kind.HostKind; }
    QWidget *HostWidget() override { return this; }
    QLineEdit *txtRecord() const override;
    TvnStringGrid *ColumnGrid() const override { return m_columnGrid; }
    void ExecSQL(const QString &sql) override;

    // --- Components.
    QSplitter *splWhere = nullptr;
    QWidget *pnlWhere = nullptr;
    QToolBar *tolField = nullptr;
    QToolButton *btnExec = nullptr, *btnField = nullptr, *btnWhere = nullptr,
                *btnGrdWhereClear = nullptr;
    QWidget *pnlWhere3 = nullptr;
    QLabel *lblWhere = nullptr;
    TvnComboBox *cmbWhere = nullptr;
    QLabel *lblRecord = nullptr;
    TvnNumEdit *txtRecordEdit = nullptr;
    QWidget *pnlWhere2 = nullptr;
    QSplitter *spl2 = nullptr;
    TvnStringGrid *grdWhere = nullptr;
    TvnStringGrid *grdParam = nullptr;
    TfraData *fraData = nullptr;

signals:
    // The page wants the data shown again: the editor loads and calls
    // ShowData. `revert` is the show button's and the column choice's ask:
    // the editor's revert action, which asks first when something changed;
    // Enter in the free condition or the record limit shows at once.
    void ReloadRequested(bool revert);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWidgets();
    QList<TConditionRow> conditionRows() const;
    void setConditionRows(const QList<TConditionRow> &rows);
    void placeConditionControls();
    // The frame's query again with the same statement and values (a click
    // sort or the frame's re-read).
    void reopen();

    TDataPageKind m_kind;
    TfrmObject *m_window = nullptr;
    TvnStringGrid *m_columnGrid = nullptr;
    QString m_owner;
    QString m_name;
    QStringList m_types;
    // The condition values of the statement last given to the frame.
    QStringList m_bindNames;
    QStringList m_bindValues;
    bool m_sized = false;
    QAction *m_clearAction = nullptr;
};

// An editor's page "データ" (`tab`, named tabData) at `index` of its pages,
// holding a new frame of the kind whose queries the editor owns. The
// frame's show button and column choice revert the editor (which asks
// first when something changed); Enter in its condition or record limit
// loads the page again at once.
TfraDataPage *AddDataPage(TvnObjectEditor *editor, const TDataPageKind &kind, int index,
                          QWidget *&tab);

} // namespace vn
