#pragma once

// The two data-aware grids over a dataset: one record per row (TvnDBGridV)
// and one record per column (TvnDBGridH). Both show only the records of the
// data link's window (as many as fit), switch the link's active record per
// painted record instead of moving the dataset, and write every edit through
// the dataset, so nothing typed is held anywhere else.

#include "access/dblink.h"
#include "access/dbtypes.h"
#include "common/vndbcharset.h"
#include "common/vnsubui.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QListWidget;
class QMenu;

namespace vn
{

class TvnCustomDBGrid;
class TDBGridItems;
class TDBGridInplaceEdit;

// Raised by the record selection and the field map.
class EInvalidGridOperation : public std::runtime_error
{
public:
    explicit EInvalidGridOperation(const QString &text) : std::runtime_error(text.toStdString()) {}
};

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
};
using TDBGridOptions = unsigned;

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
// What a cell's input method does when the cell is entered. The modes that
// open a given script are kept as they are set; Qt can tell an input method
// only to stay off, to prefer Latin text, or nothing.
enum TImeMode {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
    imChinese,
    imSHanguel,
    imHanguel,
};
// Applies an input method mode to a widget; imDontCare leaves the input
// method as the user has it.
void ApplyImeMode(QWidget *widget, TImeMode mode);
enum TEditStyle { esSimple, esEllipsis, esPickList };

// The title of one column (or row): each value is either assigned here or
// taken from its default.
class TColumnTitle
{
public:
    explicit TColumnTitle(class TDBGridItem *item) : m_item(item) {}
    QString GetCaption() const;
    void SetCaption(const QString &caption);
    Qt::Alignment Alignment() const { return m_alignment.value_or(Qt::AlignLeft); }
    void SetAlignment(Qt::Alignment a) { m_alignment = a; }
    QColor Color() const;
    void SetColor(const QColor &c) { m_color = c; }
    QFont Font() const;
    void SetFont(const QFont &f) { m_font = f; }
    void RestoreDefaults();

private:
    TDBGridItem *m_item;
    std::optional<QString> m_caption;
    std::optional<Qt::Alignment> m_alignment;
    std::optional<QColor> m_color;
    std::optional<QFont> m_font;
};
using TRowTitle = TColumnTitle;

// One displayed field: a column of the record-per-row grid or a row of the
// record-per-column grid.
class TDBGridItem
{
public:
    TDBGridItem(TDBGridItems *owner, bool stored);
    virtual ~TDBGridItem() = default;
    TDBGridItem(const TDBGridItem &) = delete;
    TDBGridItem &operator=(const TDBGridItem &) = delete;

    TvnCustomDBGrid *Grid() const;
    int Index() const;
    bool Stored() const { return m_stored; }

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    // Bound on demand: a stored item finds its field again by name.
    db::TField *Field() const;
    void SetField(db::TField *field);

    TColumnTitle *Title() { return &m_title; }
    const TColumnTitle *Title() const { return &m_title; }
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment a);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    QColor Color() const;
    void SetColor(const QColor &c)
    {
        m_color = c;
        Changed();
    }
    QFont Font() const;
    void SetFont(const QFont &f)
    {
        m_font = f;
        Changed();
    }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    QStringList PickList;
    int DropDownRows = 7;
    QPointer<QMenu> PopupMenu;
    TColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TColumnButtonStyle style);
    // The input method of the item's cells: its own, else the grid's.
    TImeMode ImeMode() const;
    void SetImeMode(TImeMode mode) { m_imeMode = mode; }
    QString ImeName() const;
    void SetImeName(const QString &name) { m_imeName = name; }
    virtual void RestoreDefaults();

protected:
    void Changed();
    TDBGridItems *m_owner;

private:
    friend class TvnCustomDBGrid;
    bool m_stored;
    QString m_fieldName;
    mutable db::TField *m_field = nullptr;
    TColumnTitle m_title;
    std::optional<Qt::Alignment> m_alignment;
    std::optional<bool> m_readOnly;
    std::optional<QColor> m_color;
    std::optional<QFont> m_font;
    bool m_visible = true;
    TColumnButtonStyle m_buttonStyle = cbsAuto;
    std::optional<TImeMode> m_imeMode;
    std::optional<QString> m_imeName;
};

class TColumn : public TDBGridItem
{
public:
    using TDBGridItem::TDBGridItem;
    // -1 when the column is not showing; else the assigned width, else the
    // default width.
    int GetWidth() const;
    void SetWidth(int width);
    int DefaultWidth() const;
    void RestoreDefaults() override;

private:
    std::optional<int> m_width;
    // The caption's measured width: every cell position asks for the
    // column's width, and measuring the caption lays it out as text.
    mutable QFont m_measuredFont;
    mutable QString m_measuredCaption;
    mutable int m_captionWidth = -1;
};

// The record-per-column grid gives all records one width, so a row has none.
class TRow : public TDBGridItem
{
public:
    using TDBGridItem::TDBGridItem;
};

// The items of a grid: customised once an item is stored, default (made by
// the grid from the dataset's fields) otherwise.
class TDBGridItems
{
public:
    explicit TDBGridItems(TvnCustomDBGrid *grid) : m_grid(grid) {}
    virtual ~TDBGridItems() = default;
    TvnCustomDBGrid *Grid() const { return m_grid; }
    int Count() const { return int(m_items.size()); }
    TDBGridItem *Item(int index) const { return m_items.at(size_t(index)).get(); }
    TDBGridItem *AddItem(bool stored = true);
    void Clear();
    bool Customized() const;
    // Customised rebuilds one stored item per field of the dataset; default
    // drops every item.
    void SetCustomized(bool value);
    int IndexOf(const TDBGridItem *item) const;
    void Move(int from, int to);
    void Remove(int index);

protected:
    virtual std::unique_ptr<TDBGridItem> NewItem(bool stored) = 0;

private:
    TvnCustomDBGrid *m_grid;
    std::vector<std::unique_ptr<TDBGridItem>> m_items;
};

class TDBGridColumns : public TDBGridItems
{
public:
    using TDBGridItems::TDBGridItems;
    TColumn *GetItem(int index) const { return static_cast<TColumn *>(Item(index)); }
    TColumn *Add() { return static_cast<TColumn *>(AddItem(true)); }

protected:
    std::unique_ptr<TDBGridItem> NewItem(bool stored) override;
};

class TDBGridRows : public TDBGridItems
{
public:
    using TDBGridItems::TDBGridItems;
    TRow *GetItem(int index) const { return static_cast<TRow *>(Item(index)); }
    TRow *Add() { return static_cast<TRow *>(AddItem(true)); }

protected:
    std::unique_ptr<TDBGridItem> NewItem(bool stored) override;
};

// Connects a grid to its data source and keeps the field map: per displayed
// item the index of its field in the dataset's field list, or -1.
class TGridDataLink : public db::TDataLink
{
public:
    explicit TGridDataLink(TvnCustomDBGrid *grid) : m_grid(grid) {}
    void AddMapping(const QString &fieldName);
    void ClearMapping()
    {
        m_map.clear();
        m_sparse = false;
    }
    db::TField *GetMappedField(int index) const;
    int MappedCount() const { return int(m_map.size()); }
    bool SparseMap() const { return m_sparse; }
    void SetSparseMap(bool value) { m_sparse = value; }
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    // Escape: a changed text goes back to the field's; an unchanged one
    // cancels the record's edit.
    void Reset();
    void UpdateData() override;
    bool InUpdateData() const { return m_inUpdateData; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void RecordChanged(db::TField *field) override;
    void EditingChanged() override;
    void FocusControl(db::TField **field) override;
    void FieldRemoved(db::TField *field) override;

private:
    TvnCustomDBGrid *m_grid;
    std::vector<int> m_map;
    bool m_sparse = false;
    bool m_modified = false;
    bool m_inUpdateData = false;
};

// The selected records: their bookmarks, kept in the dataset's order.
class TBookmarkList
{
public:
    explicit TBookmarkList(TvnCustomDBGrid *grid) : m_grid(grid) {}
    void Clear();
    int Count() const { return int(m_list.size()); }
    db::TBookmark Items(int index) const { return m_list.at(size_t(index)); }
    db::TBookmark CurrentRow() const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    // Binary search; found or not, index is where the bookmark is or goes.
    bool Find(const db::TBookmark &bookmark, int &index) const;
    int Compare(const db::TBookmark &a, const db::TBookmark &b) const;
    // Deletes every selected record, last first, with the controls disabled.
    void Delete();
    void SetLinkActive(bool value);
    // How many binary searches ran (the cache answers the rest).
    int SearchCount() const { return m_searches; }

private:
    TvnCustomDBGrid *m_grid;
    std::vector<db::TBookmark> m_list;
    bool m_linkActive = false;
    mutable db::TBookmark m_cacheKey;
    mutable int m_cacheIndex = -1;
    mutable bool m_cacheFound = false;
    mutable int m_searches = 0;
};

// The in-place editor of both grids.
class TDBGridInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDBGridInplaceEdit(TvnCustomDBGrid *grid);
    TvnCustomDBGrid *Grid() const { return m_grid; }
    // WM_COPY, WM_PASTE and WM_CLEAR as the main window's Edit commands send
    // them to the focused window.
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelected();
    // Reads tabular text into new records of the grid's dataset.
    void PasteRecords(QString text);

    // Takes the button, list, limit, read-only state, font and input
    // method of the current cell.
    void UpdateContents();
    TEditStyle EditStyle() const { return m_style; }
    // Set by the grid while it decides the current cell's edit style: the
    // drop-down list is the lookup list of a lookup field.
    bool UseLookupList = false;
    // The drop-down lists: the column's pick list, or the values of a
    // lookup field's lookup dataset (each item's data is its key).
    QListWidget *PickListBox() const { return m_pickList; }
    QListWidget *LookupListBox() const { return m_lookupList; }
    QListWidget *ActiveList() const { return m_activeList; }
    bool ListVisible() const;
    void DropDown();
    // With accept, the chosen value goes into the record.
    void CloseUp(bool accept);
    void EditButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TDBGridRoomLimit;
    // Runs a change the user makes (a key, a paste, a drop); when the column
    // has no room for what it would make, the change is refused and the grid
    // says so.
    template <class Edit> void WatchRoom(Edit &&edit);

    TvnCustomDBGrid *m_grid;
    bool m_watchingRoom = false;
    qint64 m_refusedLength = -1;
    TEditStyle m_style = esSimple;
    QAction *m_button = nullptr;
    QListWidget *m_pickList = nullptr;
    QListWidget *m_lookupList = nullptr;
    QListWidget *m_activeList = nullptr;
};

// What both grids share; the record-per-column grid is the same grid with
// its axes exchanged. Along the record axis lie the records (rows of the
// record-per-row grid), along the field axis the fields.
class TvnCustomDBGrid : public QAbstractScrollArea, public ExitHandling
{
    Q_OBJECT
public:
    ~TvnCustomDBGrid() override;

    // Leaving the grid: an untouched new record goes with dgCancelOnExit,
    // else the pending edit is written into its field.
    void exitActiveControl() override;

    db::TDataSource *GetDataSource() const { return m_link->DataSource(); }
    void SetDataSource(db::TDataSource *source);
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    bool DefaultDrawing = true;
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont &font);

    TGridDataLink *DataLink() const { return m_link.get(); }
    TBookmarkList *SelectedRows() const { return m_bookmarks.get(); }
    TDBGridItems *Items() const { return m_items.get(); }
    int FieldCount() const { return m_link->MappedCount(); }
    db::TField *GetField(int index) const { return m_link->GetMappedField(index); }
    // The field index of the current cell; -1 when there is none.
    int SelectedIndex() const;
    db::TField *SelectedField() const;
    void SetSelectedIndex(int index);
    // The ends of the selected field range (grid index minus one).
    int RangeStart() const { return m_rangeStart; }
    int RangeEnd() const { return m_rangeEnd; }
    void SetRangeStart(int v)
    {
        m_rangeStart = v;
        viewport()->update();
    }
    void SetRangeEnd(int v)
    {
        m_rangeEnd = v;
        viewport()->update();
    }
    // Selected records count in every field (one flag per grid kind).
    virtual bool &WholeRecords() const = 0;
    TDBGridInplaceEdit *InplaceEditor() const { return m_editor; }
    bool EditorMode() const;
    void ShowEditor();
    void HideEditor();
    // Gives the editor the current cell's text, all selected or not.
    void RefreshEditor(bool selectAll);
    // The grid's cell at (column, row) in viewport coordinates.
    QRect GetCellRect(int col, int row) const;
    int TitleOffset() const { return m_titleOffset; }
    int IndicatorOffset() const { return m_indicatorOffset; }
    // Records in the visible window, and the window's first record number.
    int VisibleRecordCount() const;
    int VisibleFieldCount() const;
    int RowHeight() const { return m_rowHeight; }

    // The main window's Edit commands.
    void CopyToClipboard();
    void SelectAll();
    // The tabular text of the selection, as the copy puts it on the clipboard.
    QString SelectionText();

    // Editing through the in-place editor.
    bool CanEditModify();
    QString GetEditText();
    void SetEditText(const QString &text);
    void CommitEdit();
    // The room of the current cell's column: what the editor takes.
    TTextRoom EditRoom() const;
    // Refuses a text the field's column has no room for, saying how long it
    // is and how long it may be.
    static void CheckRoom(const db::TField *field, const QString &text);
    static QString RoomRefusal(const db::TField *field, const TTextRoom &room, qint64 length);
    TEditStyle EditStyle() const;

    // Key handling shared with the editor.
    void HandleKey(int key, Qt::KeyboardModifiers modifiers);

    // Moves to the last record without freezing the window: the records are
    // fetched in steps, the poll runs between them and stops the fetch where
    // it is when it answers true (Escape by default), and OnFetchProgress
    // hears how far it is and how it ended. True when the end was reached.
    bool GotoLast();
    static std::function<bool()> &CancelPoll();
    // The first step's records, the most a step fetches before the poll,
    // and the steps from one showing of the progress to the next.
    static constexpr int kFirstFetchStep = 64;
    static constexpr int kFetchStepLimit = 4096;
    static constexpr int kStepsPerShow = 16;
    // The fetch's progress with the records the dataset holds: at every
    // showing, each followed by a poll, then once at the end of a fetch that
    // showed any (reached, or stopped short).
    enum class TFetchStage { Fetching, Done, Stopped };
    std::function<void(TFetchStage stage, int records)> OnFetchProgress;
    // Where errors of the event handlers go (a message box by default).
    static std::function<void(const QString &)> &ErrorHandler();
    // Answers the delete question; true to delete (a message box by default).
    std::function<bool(const QString &)> ConfirmDelete;

    std::function<void(TDBGridItem *)> OnCellClick;
    std::function<void(TDBGridItem *)> OnTitleClick;
    std::function<void()> OnColEnter, OnColExit, OnEditButtonClick;
    std::function<void(QPainter &, const QRect &, int field, TDBGridItem *, bool highlighted)>
        OnDrawColumnCell;
    std::function<bool(int key, Qt::KeyboardModifiers)> OnKeyDown;
    // A column (row) dragged by its title to another place: field indexes.
    std::function<void(int from, int to)> OnColumnMoved;
    // After each data cell is drawn, while the items are the grid's own.
    std::function<void(QPainter &, const QRect &, db::TField *, bool highlighted)> OnDrawDataCell;
    std::function<void()> OnDblClick;

    // The input method the grid's cells start with.
    TImeMode ImeMode = imDontCare;
    QString ImeName;

    // The edit button: OnEditButtonClick, else the nested dataset of a
    // dataset field in a grid of its own.
    void EditButtonClick();
    // The floating grid over the nested dataset of an item's dataset field,
    // at a point on the screen (by default the current cell's bottom right).
    QWidget *ShowPopupEditor(TDBGridItem *item, std::optional<QPoint> at = {});
    // Moves the item at one field index to another, as a title drag does.
    void MoveItem(int from, int to);
    // A layout held back until the dataset shows its controls again.
    bool LayoutPending() const { return m_layoutPending; }

    // Glyph of the indicator cell: 0 current, 1 editing, 2 inserting,
    // 3 selected, 4 current and selected; -1 none.
    int IndicatorGlyph(int record) const;
    // The display text of a field as a cell shows it.
    static QString CellText(const db::TField *field);
    // The text a host that draws the cells itself (DefaultDrawing off)
    // shows in a cell: asked with the cell's record current.
    std::function<QString(TDBGridItem *item)> OnCellText;

    // What the grid shows, as assistive technology reads it: the records of
    // its visible window (a record cut at the edge included), the fields it
    // shows, each cell's text as painted, its place in the viewport and
    // whether it is the current cell, and each field's title.
    int ShownRecordCount() const;
    int ShownFieldCount() const { return int(m_showing.size()); }
    QString ShownCellText(int record, int field) const;
    QRect ShownCellRect(int record, int field) const;
    bool IsCurrentCell(int record, int field) const;
    QString ShownTitle(int field) const;
    bool Transposed() const { return m_transposed; }

    // Lays the grid out again: fields, items, sizes and the record window.
    // Held back while a layout lock is taken.
    void LayoutChanged();
    void BeginLayout() { ++m_layoutLock; }
    void EndLayout();

    // Reactions of the data link.
    void LinkActive(bool active);
    void DataChanged();
    void LayoutChangedFromLink();
    void RecordChanged(db::TField *field);
    void EditingChanged();
    void FocusField(db::TField **field);
    void FieldRemoved(db::TField *field);

protected:
    TvnCustomDBGrid(bool transposed, QWidget *parent);

    bool m_transposed;
    std::unique_ptr<TDBGridItems> m_items;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

    // Record-axis extent of one record, field-axis extent of one field.
    virtual int RecordExtent() const = 0;
    virtual int FieldExtent(int field) const = 0;
    virtual void SetFieldExtent(int field, int extent) = 0;
    virtual int TitleExtent() const = 0;
    virtual int IndicatorExtent() const = 0;
    virtual void ApplyItemAttributes() {}

    void UpdateRowCount();
    void UpdateScrollBar();
    void UpdateFieldScroll();
    void PlaceEditor();
    void MoveToField(int fieldPos, int direction);
    void NextRecord(bool select);
    void PriorRecord(bool select);
    void MoveWithSelection(int direction, bool select);
    void ClearSelection();
    void DeleteRecords();
    void RunGuarded(const std::function<void()> &work);
    void PostDeferredLayout();
    void ApplyIme();
    // One step of the scroll while the mouse is dragged past the records.
    void DragScroll();

    // Geometry in logical coordinates: x along the field axis, y along the
    // record axis; the record-per-column grid swaps them for the screen.
    QRect Physical(const QRect &logical) const;
    QPoint Logical(const QPoint &physical) const;
    QSize LogicalSize() const;
    QScrollBar *RecordScrollBar() const;
    QScrollBar *FieldScrollBar() const;
    // Grid cell (field position, record position) under a viewport point;
    // -1 outside.
    void CellAt(const QPoint &physical, int &fieldPos, int &recordPos) const;
    int FieldPosStart(int fieldPos) const;
    int RecordPosStart(int recordPos) const;
    int FieldPosCount() const { return m_indicatorOffset + int(m_showing.size()); }
    int CurrentRecordPos() const;
    bool IsHighlighted(int fieldIndex, int record) const;
    void PaintIndicator(QPainter &p, const QRect &r, int glyph) const;
    void ResizeBorderAt(const QPoint &logical, int &fieldPos) const;

    std::unique_ptr<TGridDataLink> m_link;
    std::unique_ptr<TBookmarkList> m_bookmarks;
    std::vector<TDBGridItem *> m_showing;
    TDBGridInplaceEdit *m_editor = nullptr;
    TDBGridOptions m_options;
    QFont m_titleFont;
    bool m_readOnly = false;
    int m_titleOffset = 1;
    int m_indicatorOffset = 1;
    int m_layoutLock = 0;
    int m_updateLock = 0;
    int m_fieldPos = 1;   // current grid position along the field axis
    int m_firstField = 0; // first scrolled field shown
    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    int m_rowHeight = 18;
    int m_titleHeight = 20;
    QString m_editText;
    db::TBookmark m_anchor;
    bool m_selecting = false;
    bool m_inFieldExit = false;
    bool m_settingScroll = false;
    int m_activeWhilePainting = -1; // the current record while rows are painted
    int m_sizingField = -1;
    bool m_sizingRecords = false;
    int m_sizingOrigin = 0;
    QPoint m_mouseCell{-1, -1};
    int m_movingFrom = -1; // field position whose title was pressed
    bool m_moving = false;
    QPoint m_pressAt;
    bool m_layoutPending = false;
    bool m_dragSelecting = false;
    int m_dragDirection = 0; // -1 above the records, +1 below
    QTimer m_dragTimer;

    friend class TGridDataLink;
    friend class TBookmarkList;
    friend class TDBGridInplaceEdit;
    friend class TDBGridItem;
    friend class TDBGridItems;
    friend class TColumn;
};

// Gives the data grids an accessible table of their visible cells, for
// assistive technology; once per application.
void InstallDBGridAccessibility();

class TvnDBGridV : public TvnCustomDBGrid
{
    Q_OBJECT
public:
    explicit TvnDBGridV(QWidget *parent = nullptr);
    ~TvnDBGridV() override;
    TDBGridColumns *Columns() const { return static_cast<TDBGridColumns *>(m_items.get()); }
    int ColStart() const { return RangeStart(); }
    int ColEnd() const { return RangeEnd(); }
    void SetColStart(int v) { SetRangeStart(v); }
    void SetColEnd(int v) { SetRangeEnd(v); }
    bool &WholeRecords() const override;
    static bool WholeRecordsV;

protected:
    int RecordExtent() const override { return m_rowHeight; }
    int FieldExtent(int field) const override;
    void SetFieldExtent(int field, int extent) override;
    int TitleExtent() const override { return m_titleHeight; }
    int IndicatorExtent() const override { return 11; }
    void ApplyItemAttributes() override;
};

class TvnDBGridH : public TvnCustomDBGrid
{
    Q_OBJECT
public:
    explicit TvnDBGridH(QWidget *parent = nullptr);
    ~TvnDBGridH() override;
    TDBGridRows *Rows() const { return static_cast<TDBGridRows *>(m_items.get()); }
    int RowStart() const { return RangeStart(); }
    int RowEnd() const { return RangeEnd(); }
    void SetRowStart(int v) { SetRangeStart(v); }
    void SetRowEnd(int v) { SetRangeEnd(v); }
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);
    // Width of grid column i: the title column or a record column.
    int GetColWidth(int i) const;
    bool &WholeRecords() const override;
    static bool WholeRecordsH;
    // A field row dragged by its title: field indexes.
    std::function<void(int from, int to)> &OnRowMoved = OnColumnMoved;

protected:
    int RecordExtent() const override { return m_defaultColWidth; }
    int FieldExtent(int) const override { return m_rowHeight; }
    void SetFieldExtent(int, int) override {}
    int TitleExtent() const override { return m_titleColWidth; }
    int IndicatorExtent() const override { return m_titleHeight; }
    void ApplyItemAttributes() override;

private:
    int m_defaultColWidth = 64;
    int m_titleColWidth = 64;
};

} // namespace vn
