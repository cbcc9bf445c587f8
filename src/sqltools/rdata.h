#pragma once

// The result data frame: the rows of one query in the record-per-row and
// the record-per-column grid, with click sorting, the row limit of its host,
// column aggregates, in-place editing through the dataset's generated update
// SQL, value dialogs for long texts, dates and LOBs, the chunked LOB write
// back, and the export of the rows to the clipboard and to a workbook.
//
// The window that embeds a frame (its host) fills the SQL text, sets the
// bind values and opens it: TableName (editors), SetSQL, PrepareQuery, the
// values on qryData's Params, OpenQuery.

#include "access/dbtypes.h"
#include "access/odoraTypes.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QDateTimeEdit;
class QLineEdit;
class QMenu;
class QAction;
class QScrollArea;
class QFrame;
class QToolButton;
class QPainter;

namespace vn
{

namespace db
{
class TDataSource;
class TField;
} // namespace db
namespace access
{
class TvnOraQuery;
}

class TDBGridItem;
class TvnCustomDBGrid;
class TvnDBGridH;
class TvnDBGridV;
class TvnStringGrid;

// The kinds of window a frame lives in; each decides the row limit, the
// hidden ROWID, whether LOBs are written back, the remembered widths and
// where column comments come from.
enum class TDataHostKind { TableEditor, ViewEditor, MViewEditor, SQLWindow, Other };

// What the frame asks of its host.
class TfraDataHost
{
public:
    virtual ~TfraDataHost() = default;
    virtual TDataHostKind DataHostKind() const = 0;
    // The window the reload message ($8002) goes to.
    virtual QWidget *HostWidget() = 0;
    // The row-limit box of the editors; none elsewhere.
    virtual QLineEdit *txtRecord() const { return nullptr; }
    // The editor's definition grid: column names in column 0, comments in
    // column 5, one row per column from row 1.
    virtual TvnStringGrid *ColumnGrid() const { return nullptr; }
    // Runs a statement through the host's connection window.
    virtual void ExecSQL(const QString &sql) = 0;
    // The SQL window's re-read: it runs its text again.
    virtual void ExecuteAgain() {}
};

// The logic of the frame that needs no widget.
namespace datatext
{

// How the frame treats a column, by its layer type and platform type.
enum class TColumnClass { Numeric, Text, Raw, Long, Date, Lob, Other };
TColumnClass ColumnClassOf(access::TOCIVarDataType odataType, db::TFieldType fieldType);
bool IsLobClass(access::TOCIVarDataType odataType);
// Platform types edited through the value dialog.
bool IsValueDialogType(db::TFieldType fieldType);

// The click sort: the prepared text with " ORDER BY " and the 1-based
// column, " DESC" when descending. A text that already holds "ORDER BY" (as
// typed) is returned prepared but unchanged. A trailing line comment would
// swallow the clause, so it then starts on a line of its own.
QString SortedSQL(const QString &sqlText, const QString &sortColumn, bool descending);
// The host's row limit around a text; the limit must be a whole number.
QString LimitedSQL(const QString &sqlText, const QString &limit);

enum class TAggregate { Count, Sum, Average, Max, Min };
QString AggregateSQL(TAggregate kind, const QString &fieldName, const QString &sqlText);
QString AggregateLabel(TAggregate kind);

// What a grid cell shows: its text, where, and whether it is the null mark.
struct TCellText {
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    bool nullMark = false;
};
// dataShowMode: 0 the record-per-row rules, 1 left and no "0" prefix,
// 2 everything right-aligned (record-per-column grid only).
TCellText CellTextOf(TColumnClass cls, bool isNull, const QString &valueText,
                     const QString &displayText, bool showNull, int dataShowMode);

// The LOB write back: the statement emptying the column and the block that
// appends one chunk, for a BLOB or (clob) a CLOB. Table and column are
// quoted here.
QString LobEmptySQL(const QString &tableName, const QString &column, bool clob);
QString LobAppendSQL(const QString &tableName, const QString &column, bool clob);
// The chunks of a value: at most 30720 bytes for a BLOB; for a CLOB at most
// 10240 bytes of its UTF-8 text, never cutting a character.
QList<QByteArray> LobChunks(const QByteArray &value, bool clob);
// The amount of a chunk: bytes for a BLOB, characters for a CLOB.
int LobChunkAmount(const QByteArray &chunk, bool clob);

// Whether the rows of a query can be written back one by one: one table
// (or view) in its FROM clause, no join, grouping, DISTINCT or set operator.
bool UpdatableResult(const QString &sqlText);

// "owner.name" quoted part by part.
QString QuotedTableName(const QString &tableName);

} // namespace datatext

class TfraData : public QWidget
{
    Q_OBJECT
public:
    // When the frame makes its widgets (grids, button column, menus): at
    // once, or, for a host with many frames that are mostly never looked
    // at, when the frame is first shown or something asks for its grid.
    // Until then the query opens and closes as usual and the widget
    // pointers below are null.
    enum class TWidgets { Now, WhenShown };
    explicit TfraData(QWidget *owner = nullptr, TWidgets widgets = TWidgets::Now);
    ~TfraData() override;

    // Makes the widgets if they are not made yet; they take up the query as
    // it stands.
    void CreateWidgets();
    bool HasWidgets() const { return grdData1 != nullptr; }

    void SetHost(TfraDataHost *host) { m_host = host; }
    TfraDataHost *Host() const { return m_host; }
    TDataHostKind HostKind() const;

    QString TableName;
    QString SQLText() const { return m_sqlText; }
    QString SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_sortDescending; }
    bool VerticalShown() const { return m_verticalShown; }
    // Whether results open editable (btnUpdate's state, kept without it).
    bool UpdateMode() const { return m_updateMode; }
    void SetUpdateMode(bool on);
    int PopupColumn = 0;
    int PopupRow = 0;

    // Back to what a new frame starts with, for a host that keeps its frames
    // between loads: the settings applied again, no table, no sort.
    void Renew();

    // --- The load, in this order.
    void SetSQL(const QString &text);
    void PrepareQuery();
    void OpenQuery();

    // --- Handlers.
    void qryDataAfterOpenClose();
    void qryDataBeforeClose();
    void btnGridTypeClick();
    void btnUpdateClick();
    void btnInsClick();
    void btnDelClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    // Sort by the grid column (vertical) or grid row (horizontal) of that
    // 0-based field index.
    void SortByField(int index);
    void mnuSortClick();
    void ShowAggregate(datatext::TAggregate kind);
    void grdData1EditButtonClick();
    void dtpInputDateChange();
    void dtpInputDateCloseUp();
    // Export (rdataexport.cpp).
    void btnCopyClick();
    void btnExcelClick();

    // The visible grid; made when not made yet.
    TvnCustomDBGrid *VisibleGrid();
    // The LOB write of a value into an Oracle LOB column of the current row.
    void WriteLob(db::TField *field, const QByteArray &value, bool clob);

    // --- Components.
    std::unique_ptr<access::TvnOraQuery> qryData;
    std::unique_ptr<access::TvnOraQuery> qryLob;
    std::unique_ptr<db::TDataSource> dsrTableData;
    TvnDBGridV *grdData1 = nullptr;
    TvnDBGridH *grdData2 = nullptr;
    QScrollArea *scrButton = nullptr;
    QWidget *tolLeft = nullptr;
    QToolButton *btnUpdate = nullptr, *btnGridType = nullptr, *btnExcel = nullptr,
                *btnCopy = nullptr, *btnIns = nullptr, *btnDel = nullptr, *btnFirst = nullptr,
                *btnPrev = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QFrame *sepEdit = nullptr, *sepOutput = nullptr, *sepNavigate = nullptr;
    QMenu *popRecord = nullptr, *popColumn = nullptr, *mnugroup = nullptr;
    QAction *mnuIns = nullptr, *mnuCopy = nullptr, *mnuPaste = nullptr, *mnuDel = nullptr,
            *mnuSort = nullptr, *mnuCount = nullptr, *mnuSum = nullptr, *mnuAverage = nullptr,
            *mnuMax = nullptr, *mnuMin = nullptr;
    QDateTimeEdit *dtpInputDate = nullptr; // made at the first date edit

    // The value dialog of LOB and long binary values; tests and hosts may
    // stand in for it. Answers true on OK with the new value in `value`.
    using TLobEditor =
        std::function<bool(db::TDataSet *, db::TField *, QByteArray &value, bool readOnly)>;
    static TLobEditor &LobEditor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void makeInputDate();
    void buildQueries();
    void buildWidgets();
    // Applies the shown grid type and binds both grids.
    void showGrid();
    // The buttons and menu items that need an open (writable) query.
    void enableActions();
    // Hides and locks the fields the host's kind asks for; true when one
    // changed.
    bool settleFields();
    void setGridOptions(bool editable);
    void setEllipsisButtons();
    void applyColumnWidths();
    // A cell of the current record as a grid shows it: its one line of text
    // and how it stands.
    datatext::TCellText shownCell(const db::TField *f, bool vertical) const;
    void drawCell(QPainter &p, const QRect &rect, TDBGridItem *item, bool highlighted,
                  bool vertical);
    QString columnComment(int position, const QString &displayName) const;
    QString tableMemoryFile() const;
    void requestReRead();
    db::TField *popupField();
    // Runs a save of this frame's rows on its connection: it may wait for
    // another session's lock, shown, answering and stoppable meanwhile.
    void runSave(const std::function<void()> &save);
    // The table and row a save writes, as its wait names them.
    QString savedRowText() const;
    void writeLobChunks(const QString &caption, const QString &rowId, const QByteArray &value, bool clob);

    TfraDataHost *m_host = nullptr;
    QString m_sqlText;
    QString m_sortColumn;
    bool m_sortDescending = false;
    bool m_verticalShown = true;
    bool m_updateMode = false;
    QPoint m_lastPress;
    QPointer<TvnCustomDBGrid> m_pressedGrid;
    QString m_pickerFormat;
};

} // namespace vn
