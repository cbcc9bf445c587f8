#include "controls/vngrid.h"
#include "controls/vntext_p.h"

#include "controls/vncheckglyph_p.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>

namespace vn
{

namespace
{

constexpr int ObjectRole = Qt::UserRole + 1;

bool isCheckStyle(TvnGridEditStyle style)
{
    return style == geCheckBox || style == geViewCheckBox;
}

// Creates the grid's in-place editors and draws its check-box cells.
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(TvnStringGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *editor =
            new TvnInplaceEditor(m_grid, m_grid->colOf(index), m_grid->rowOf(index), parent);
        m_grid->editorOpened(editor);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Also called for every change of the cell, typing included.
        auto *e = static_cast<TvnInplaceEditor *>(editor);
        if (e->Refresh(index.data(Qt::EditRole).toString()))
            emit m_grid->ShowEditor(e->Col(), e, e->Row());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const override
    {
        auto *e = static_cast<TvnInplaceEditor *>(editor);
        if (m_grid->Cells(e->Col(), e->Row()) != e->text())
            m_grid->SetEditText(e->Col(), e->Row(), e->text());
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_grid->InplaceEditor() == editor)
            m_grid->editorClosed();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int col = m_grid->colOf(index), row = m_grid->rowOf(index);
        if (isCheckStyle(m_grid->ColumnStyle(col))) {
            QStyleOptionViewItem background = option;
            initStyleOption(&background, index);
            background.text.clear();
            m_grid->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, m_grid);
            bool ok = false;
            const int state = index.data(Qt::EditRole).toString().trimmed().toInt(&ok);
            internal::DrawCheckGlyph(painter, m_grid, option.rect, ok ? state : 0,
                                     option.state & QStyle::State_Enabled,
                                     m_grid->FlatCheckBox() ? internal::GlyphFrame::Framed
                                                            : internal::GlyphFrame::Raised);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        emit m_grid->DrawCell(painter, col, row, option.rect, option.state);
    }

protected:
    // The editor handles its own keys; what a key does in the grid is
    // decided there, not by the view's defaults.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TvnStringGrid *m_grid;
};

} // namespace

// ---------------------------------------------------------- TvnInplaceEditor

TvnInplaceEditor::TvnInplaceEditor(TvnStringGrid *grid, int col, int row, QWidget *parent)
    : QLineEdit(parent), m_grid(grid), m_col(col), m_row(row), m_style(grid->ColumnStyle(col))
{
    setObjectName(QStringLiteral("InplaceEditor"));
    setFrame(false);
    // What is dragged over the editor is meant for the grid under it (a
    // name dropped onto a row), not for the text being edited: refusing it
    // here lets it travel on to the grid's cells at the same place.
    setAcceptDrops(false);
    if (m_style == geEllipsis) {
        QAction *button = addAction(internal::EditButtonIcon(this, true), QLineEdit::TrailingPosition);
        button->setObjectName(QStringLiteral("EditButton"));
        connect(button, &QAction::triggered, this, &TvnInplaceEditor::EditButtonClick);
    } else if (isPickList()) {
        QAction *button = addAction(internal::EditButtonIcon(this, false), QLineEdit::TrailingPosition);
        button->setObjectName(QStringLiteral("DropDownButton"));
        connect(button, &QAction::triggered, this, [this] {
            if (ListVisible())
                CloseUp(false);
            else
                DropDown();
        });
    }
    // Every change reaches the cell at once, as the owner's edit handlers
    // expect (an editor that appends a row when the last one is typed in).
    connect(this, &QLineEdit::textChanged, this, [this](const QString &value) {
        if (m_grid->Cells(m_col, m_row) != value)
            m_grid->SetEditText(m_col, m_row, value);
    });
}

bool TvnInplaceEditor::Refresh(const QString &cell)
{
    if (m_loaded && text() == cell)
        return false;
    m_loaded = true;
    if (text() != cell)
        setText(cell);
    selectAll();
    return true;
}

bool TvnInplaceEditor::ListVisible() const
{
    return m_list && m_list->isVisible();
}

void TvnInplaceEditor::fillPickList()
{
    m_pickList.clear();
    if (m_grid->getPickListItems())
        m_grid->getPickListItems()(m_col, m_row, m_pickList);
}

void TvnInplaceEditor::DropDown()
{
    if (!isPickList())
        return;
    fillPickList();
    if (!m_list)
        m_list = internal::NewDropDownList(this, QStringLiteral("PickList"));
    m_list->clear();
    m_list->addItems(m_pickList);
    m_list->setCurrentRow(int(m_pickList.indexOf(text())));
    internal::ShowDropDownList(m_list, this, DropDownRows());
}

void TvnInplaceEditor::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    const int index = m_list->currentRow();
    m_list->hide();
    if (accept && index >= 0) {
        setText(m_list->item(index)->text());
        selectAll();
        emit m_grid->SelectListItems(m_col, index, m_row);
    }
}

void TvnInplaceEditor::EditButtonClick()
{
    emit m_grid->EditButtonClick();
}

bool TvnInplaceEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && (watched == m_list || watched == m_list->viewport())) {
        const int answer = internal::DropDownListAnswer(m_list, event);
        if (answer >= 0) {
            CloseUp(answer == 1);
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TvnInplaceEditor::toGrid(QKeyEvent *event)
{
    if (m_grid->Cells(m_col, m_row) != text())
        m_grid->SetEditText(m_col, m_row, text());
    m_grid->keyFromEditor(event);
    event->accept();
}

void TvnInplaceEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool access = m_grid->GridMode() == geAccess;

    if (isPickList() && key == Qt::Key_Down && (!access || (mods & Qt::AltModifier))) {
        DropDown();
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toGrid(event);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        toGrid(event);
        return;
    case Qt::Key_Escape:
        if (access) {
            if (m_grid->Cells(m_col, m_row) != text())
                m_grid->SetEditText(m_col, m_row, text());
        } else {
            m_grid->SetEditorMode(false);
        }
        event->accept();
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (access && m_grid->Cells(m_col, m_row) != text())
            m_grid->SetEditText(m_col, m_row, text());
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With the whole text selected the arrows leave the cell.
        if (access && hasSelectedText() && selectionStart() == 0 && selectedText() == text()) {
            toGrid(event);
            return;
        }
        break;
    default:
        break;
    }

    const QString typed = event->text();
    if (isPickList() && typed.size() == 1 && typed[0].isPrint() && !(mods & Qt::ControlModifier)) {
        const QString prefix = (hasSelectedText() ? text().left(selectionStart()) : text()) + typed;
        fillPickList();
        for (const QString &entry : m_pickList) {
            if (entry.startsWith(prefix, Qt::CaseInsensitive)) {
                setText(entry);
                // The caret after what was typed, the completed rest selected.
                setCursorPosition(int(entry.size()));
                cursorBackward(true, int(entry.size() - prefix.size()));
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TvnInplaceEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!isPickList()) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    // A double click steps to the next entry of the list.
    fillPickList();
    if (m_pickList.size() < 2)
        return;
    const int at = int(m_pickList.indexOf(text()));
    setText(m_pickList[(at + 1) % m_pickList.size()]);
    selectAll();
}

// ------------------------------------------------------------- TvnStringGrid

TvnStringGrid::TvnStringGrid(QWidget *parent) : QTableWidget(parent)
{
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setTabKeyNavigation(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setDefaultSectionSize(64);
    SetColCount(5);
    SetRowCount(5);
    SetGridMode(geNormal);
}

QModelIndex TvnStringGrid::indexOf(int col, int row) const
{
    return model()->index(row - m_fixedRows, col - m_fixedCols);
}

void TvnStringGrid::checkCell(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EGridError(text("グリッドのインデックスが範囲を超えています (%1, %2)")
                             .arg(col)
                             .arg(row)
                             .toStdString());
}

void TvnStringGrid::checkRow(int row) const
{
    if (row < m_fixedRows || row >= RowCount())
        throw EGridError(
            text("グリッドのインデックスが範囲を超えています (%1)").arg(row).toStdString());
}

void TvnStringGrid::fillHeaderItems()
{
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem);
    for (int r = 0; r < rowCount(); ++r)
        if (!verticalHeaderItem(r))
            setVerticalHeaderItem(r, new QTableWidgetItem);
    horizontalHeader()->setVisible(m_fixedRows > 0);
    verticalHeader()->setVisible(m_fixedCols > 0);
    while (m_styles.size() < ColCount())
        m_styles.append(geSimple);
    m_styles.resize(ColCount());
}

void TvnStringGrid::SetColCount(int count)
{
    setColumnCount(std::max(0, count - m_fixedCols));
    fillHeaderItems();
}

void TvnStringGrid::SetRowCount(int count)
{
    setRowCount(std::max(0, count - m_fixedRows));
    fillHeaderItems();
}

void TvnStringGrid::SetFixedRows(int count)
{
    count = std::clamp(count, 0, 1);
    if (count == m_fixedRows)
        return;
    const QStringList first = Rows(0);
    if (count == 1) {
        // Row 0 becomes the titles.
        removeRow(0);
        m_fixedRows = 1;
        fillHeaderItems();
    } else {
        m_fixedRows = 0;
        insertRow(0);
        fillHeaderItems();
    }
    SetRows(0, first);
}

void TvnStringGrid::SetFixedCols(int count)
{
    count = std::clamp(count, 0, 1);
    if (count == m_fixedCols)
        return;
    QStringList first;
    for (int r = 0; r < RowCount(); ++r)
        first << Cells(0, r);
    if (count == 1) {
        removeColumn(0);
        m_fixedCols = 1;
    } else {
        m_fixedCols = 0;
        insertColumn(0);
    }
    fillHeaderItems();
    for (int r = 0; r < RowCount(); ++r)
        SetCells(0, r, first[r]);
}

const QTableWidgetItem *TvnStringGrid::itemAt(int col, int row) const
{
    if (row < m_fixedRows)
        return col < m_fixedCols ? nullptr : horizontalHeaderItem(col - m_fixedCols);
    if (col < m_fixedCols)
        return verticalHeaderItem(row - m_fixedRows);
    return item(row - m_fixedRows, col - m_fixedCols);
}

QTableWidgetItem *TvnStringGrid::itemAt(int col, int row, bool create)
{
    auto *found = const_cast<QTableWidgetItem *>(std::as_const(*this).itemAt(col, row));
    if (found || !create || (row < m_fixedRows && col < m_fixedCols))
        return found;
    auto *made = new QTableWidgetItem;
    setItem(row - m_fixedRows, col - m_fixedCols, made);
    return made;
}

QString TvnStringGrid::Cells(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    if (row < m_fixedRows && col < m_fixedCols)
        return m_corner;
    const QTableWidgetItem *i = itemAt(col, row);
    return i ? i->text() : QString();
}

void TvnStringGrid::SetCells(int col, int row, const QString &value)
{
    checkCell(col, row);
    if (row < m_fixedRows && col < m_fixedCols) {
        m_corner = value;
        return;
    }
    if (QTableWidgetItem *i = itemAt(col, row, false)) {
        i->setText(value);
    } else if (!value.isEmpty()) {
        // Made with its text: an open editor hears of one change only.
        auto *made = new QTableWidgetItem(value);
        if (row < m_fixedRows)
            setHorizontalHeaderItem(col - m_fixedCols, made);
        else if (col < m_fixedCols)
            setVerticalHeaderItem(row - m_fixedRows, made);
        else
            setItem(row - m_fixedRows, col - m_fixedCols, made);
    }
}

QVariant TvnStringGrid::Objects(int col, int row) const
{
    const QTableWidgetItem *i =
        col < 0 || col >= ColCount() || row < 0 || row >= RowCount() ? nullptr : itemAt(col, row);
    return i ? i->data(ObjectRole) : QVariant();
}

void TvnStringGrid::SetObjects(int col, int row, const QVariant &object)
{
    checkCell(col, row);
    if (QTableWidgetItem *i = itemAt(col, row, object.isValid()))
        i->setData(ObjectRole, object);
}

QStringList TvnStringGrid::Rows(int row) const
{
    QStringList out;
    for (int c = 0; c < ColCount(); ++c)
        out << Cells(c, row);
    return out;
}

void TvnStringGrid::SetRows(int row, const QStringList &texts)
{
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, row, texts.value(c));
}

int TvnStringGrid::Col() const
{
    return currentIndex().isValid() ? colOf(currentIndex()) : m_fixedCols;
}

int TvnStringGrid::Row() const
{
    return currentIndex().isValid() ? rowOf(currentIndex()) : m_fixedRows;
}

void TvnStringGrid::SetCurrentCell(int col, int row)
{
    if (col < m_fixedCols || row < m_fixedRows || col >= ColCount() || row >= RowCount())
        return;
    setCurrentIndex(indexOf(col, row));
}

int TvnStringGrid::ColWidths(int col) const
{
    return col < m_fixedCols ? verticalHeader()->width() : columnWidth(col - m_fixedCols);
}

void TvnStringGrid::SetColWidths(int col, int width)
{
    if (col < m_fixedCols)
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(col - m_fixedCols, width);
}

int TvnStringGrid::RowHeights(int row) const
{
    return row < m_fixedRows ? horizontalHeader()->height() : rowHeight(row - m_fixedRows);
}

void TvnStringGrid::SetRowHeights(int row, int height)
{
    if (row < m_fixedRows)
        horizontalHeader()->setFixedHeight(height);
    else
        setRowHeight(row - m_fixedRows, height);
}

void TvnStringGrid::SetDefaultRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(
        std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

TvnInplaceEditor *TvnStringGrid::InplaceEditor() const
{
    return m_editor;
}

bool TvnStringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Check-box cells change by click and key, never through an editor.
    if (index.isValid() && isCheckStyle(ColumnStyle(colOf(index))))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

void TvnStringGrid::SetEditorMode(bool on)
{
    if (on) {
        if (!m_editor && currentIndex().isValid())
            edit(currentIndex(), AllEditTriggers, nullptr);
        if (m_editor)
            m_editor->setFocus();
        return;
    }
    if (TvnInplaceEditor *e = m_editor) {
        const bool focused = e->hasFocus();
        commitData(e);
        closeEditor(e, QAbstractItemDelegate::NoHint);
        if (focused)
            setFocus();
    }
}

void TvnStringGrid::SetFlatCheckBox(bool on)
{
    m_flatCheckBox = on;
    viewport()->update();
}

void TvnStringGrid::SetGridMode(TvnGridEditorMode mode)
{
    m_gridMode = mode;
    EditTriggers triggers = DoubleClicked | EditKeyPressed | AnyKeyPressed;
    if (mode == geAccess)
        triggers |= CurrentChanged | SelectedClicked;
    setEditTriggers(triggers);
    if (mode == geAccess && (hasFocus() || (m_editor && m_editor->hasFocus())))
        SetEditorMode(true);
}

void TvnStringGrid::ApplyEditorSettings(const TvnSettings &)
{
    SetGridMode(geAccess);
}

TvnGridEditStyle TvnStringGrid::ColumnStyle(int col) const
{
    return col >= 0 && col < m_styles.size() ? m_styles[col] : geSimple;
}

void TvnStringGrid::SetColumnStyle(int col, TvnGridEditStyle style)
{
    if (col < 0 || col >= m_styles.size())
        return;
    m_styles[col] = style;
    viewport()->update();
}

bool TvnStringGrid::IsChecked(int col, int row) const
{
    return isCheckStyle(ColumnStyle(col)) && Cells(col, row) == QStringLiteral("1");
}

void TvnStringGrid::SetChecked(int col, int row, bool checked)
{
    if (!isCheckStyle(ColumnStyle(col)))
        return;
    SetEditText(col, row, checked ? QStringLiteral("1") : QString());
}

void TvnStringGrid::toggle(int col, int row)
{
    SetChecked(col, row, !IsChecked(col, row));
}

void TvnStringGrid::SetEditText(int col, int row, const QString &value)
{
    emit BeforeSetEditText(col, row, value);
    SetCells(col, row, value);
    if (m_editor && m_editor->Col() == col && m_editor->Row() == row && m_editor->text() != value)
        m_editor->setText(value);
    emit EditTextSet(col, row, value);
}

void TvnStringGrid::ClearCells()
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    try {
        SetEditorMode(false);
        for (int r = m_fixedRows; r < RowCount(); ++r)
            for (int c = m_fixedCols; c < ColCount(); ++c)
                SetCells(c, r, QString());
        SetRowCount(m_fixedRows + 1);
        // Objects of the rows that are gone went with them; the one left
        // keeps none either.
        for (int c = m_fixedCols; c < ColCount(); ++c)
            SetObjects(c, m_fixedRows, QVariant());
        if (m_fixedCols > 0)
            SetObjects(0, m_fixedRows, QVariant());
        SetCurrentCell(m_fixedCols, m_fixedRows);
    } catch (...) {
        setUpdatesEnabled(updates);
        viewport()->update();
        throw;
    }
    setUpdatesEnabled(updates);
    viewport()->update();
}

void TvnStringGrid::moveRowContent(int from, int to)
{
    const int mFrom = from - m_fixedRows, mTo = to - m_fixedRows;
    QList<QTableWidgetItem *> cells;
    for (int c = 0; c < columnCount(); ++c)
        cells << takeItem(mFrom, c);
    QTableWidgetItem *head = takeVerticalHeaderItem(mFrom);
    removeRow(mFrom);
    insertRow(mTo);
    for (int c = 0; c < columnCount(); ++c)
        if (cells[c])
            setItem(mTo, c, cells[c]);
    setVerticalHeaderItem(mTo, head ? head : new QTableWidgetItem);
}

void TvnStringGrid::MoveRow(int from, int to)
{
    checkRow(from);
    checkRow(to);
    if (from == to)
        return;
    SetEditorMode(false);
    const int col = Col();
    int current = Row();
    moveRowContent(from, to);
    if (current == from)
        current = to;
    else if (from < current && current <= to)
        --current;
    else if (to <= current && current < from)
        ++current;
    SetCurrentCell(col, current);
}

void TvnStringGrid::InsertRow(int index)
{
    if (index < m_fixedRows || index > RowCount())
        checkRow(index);
    const int col = Col();
    const int current = Row();
    SetEditorMode(false);
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    if (index != last)
        moveRowContent(last, index);
    SetCurrentCell(col, current >= index ? current + 1 : current);
}

void TvnStringGrid::DeleteRow(int row)
{
    checkRow(row);
    const bool editing = m_editor != nullptr;
    const int col = Col();
    const int current = Row();
    SetEditorMode(false);
    removeRow(row - m_fixedRows);
    if (current > row)
        SetCurrentCell(col, current - 1);
    else if (row < RowCount())
        SetCurrentCell(col, row);
    else
        SetCurrentCell(col, RowCount() - 1);
    if (editing)
        SetEditorMode(true);
}

void TvnStringGrid::InsertColumn(int index)
{
    if (index < m_fixedCols || index > ColCount())
        throw EGridError(
            text("グリッドのインデックスが範囲を超えています (%1)").arg(index).toStdString());
    SetEditorMode(false);
    const int row = Row();
    insertColumn(index - m_fixedCols);
    setHorizontalHeaderItem(index - m_fixedCols, new QTableWidgetItem);
    m_styles.insert(index, geSimple);
    fillHeaderItems();
    SetCurrentCell(index, row);
}

void TvnStringGrid::SaveOriginal()
{
    m_snapshot.clear();
    for (int r = 0; r < RowCount(); ++r)
        m_snapshot.append(Rows(r));
}

QString TvnStringGrid::GetOriginal(int col, int row) const
{
    return row >= 0 && row < m_snapshot.size() ? m_snapshot[row].value(col) : QString();
}

bool TvnStringGrid::IsChanged() const
{
    if (RowCount() != m_snapshot.size())
        return true;
    for (int r = 0; r < RowCount(); ++r)
        if (Rows(r) != m_snapshot[r])
            return true;
    return false;
}

bool TvnStringGrid::CellChanged(int col, int row) const
{
    return Cells(col, row) != GetOriginal(col, row);
}

bool TvnStringGrid::IsCellEmpty(int col, int row) const
{
    // Blanks are every character up to the space.
    const QString s = Cells(col, row);
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

void TvnStringGrid::Copy()
{
    if (m_editor)
        return;
    QApplication::clipboard()->setText(Cells(Col(), Row()));
}

void TvnStringGrid::enterKey(Qt::KeyboardModifiers modifiers)
{
    switch (m_gridMode) {
    case geAccess:
        if (Col() < ColCount() - 1)
            SetCurrentCell(Col() + 1, Row());
        break;
    case geExcel:
        if (ColumnStyle(Col()) == geSimple) {
            SetEditorMode(false);
            if (modifiers & Qt::ShiftModifier) {
                if (Row() > m_fixedRows)
                    SetCurrentCell(Col(), Row() - 1);
            } else if (Row() < RowCount() - 1) {
                SetCurrentCell(Col(), Row() + 1);
            }
        }
        break;
    case geNormal:
        break;
    }
}

void TvnStringGrid::keyFromEditor(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterKey(event->modifiers());
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (tabKeyNavigation()) {
            const QModelIndex next =
                moveCursor(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier)
                               ? MoveNext
                               : MovePrevious,
                           event->modifiers());
            if (next.isValid())
                setCurrentIndex(next);
        } else {
            SetEditorMode(false);
            focusNextPrevChild(event->key() == Qt::Key_Tab);
        }
        return;
    default:
        QTableWidget::keyPressEvent(event);
    }
}

void TvnStringGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        enterKey(event->modifiers());
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        Copy();
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].unicode() >= 32 && typed[0].unicode() <= 126 &&
        currentIndex().isValid() && ColumnStyle(Col()) == geCheckBox) {
        toggle(Col(), Row());
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TvnStringGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex pressed = indexAt(event->position().toPoint());
    QTableWidget::mousePressEvent(event);
    // Only a press on the cell itself: a click on a title, the scroll bar
    // or beside the cells leaves a check box as it is.
    if (pressed.isValid() && pressed == currentIndex() && ColumnStyle(Col()) == geCheckBox)
        toggle(Col(), Row());
}

void TvnStringGrid::focusInEvent(QFocusEvent *event)
{
    QTableWidget::focusInEvent(event);
    if (currentIndex().isValid())
        emit SelectCell(Col(), Row());
    if (m_gridMode == geAccess && !m_editor)
        SetEditorMode(true);
    else if (m_editor)
        emit ShowEditor(m_editor->Col(), m_editor, m_editor->Row());
}

QVariant TvnStringGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Text composed before the editor opens belongs to the current cell:
    // the composition starts just inside its top left corner, not where
    // the view last had a caret.
    if (query == Qt::ImCursorRectangle && currentIndex().isValid() && !m_editor) {
        const QRect cell = visualRect(currentIndex());
        const QRect at(cell.topLeft() + QPoint(2, 2), QSize(1, std::max(1, cell.height() - 4)));
        return QRect(at.topLeft() + viewport()->pos(), at.size());
    }
    return QTableWidget::inputMethodQuery(query);
}

void TvnStringGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    // A page of the scroll bars is half the visible cells.
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()})
        bar->setPageStep(std::max(1, bar->pageStep() / 2));
}

} // namespace vn
