// The grids' in-place editor: keys that leave it towards the neighbouring
// cell, the drop-down lists and the ellipsis button, and the Edit commands
// (copy, paste of tabular text as records, clear of the selected records).
#include "controls/vncheckglyph_p.h"
#include "controls/vndbgrid.h"

#include "access/dbdataset.h"
#include "access/dberrors.h"
#include "access/dbfields.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QValidator>

#include <algorithm>

namespace vn
{

namespace
{

// Keys the grid handles whatever the editor holds.
bool GoesToGrid(int key, Qt::KeyboardModifiers mods)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Insert:
    case Qt::Key_F2:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        return mods & Qt::ControlModifier;
    default:
        return false;
    }
}

bool ChangesText(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString t = event->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
}

} // namespace

// What the editor takes: no more than the column holds, counted as its
// server counts (characters or bytes of its character set). A change the
// user makes past it is refused whole, never cut, and noted for the editor
// to say so.
class TDBGridRoomLimit : public QValidator
{
public:
    explicit TDBGridRoomLimit(TDBGridInplaceEdit *editor) : QValidator(editor), m_editor(editor) {}
    TTextRoom Room;
    State validate(QString &input, int &) const override
    {
        if (Room.Holds(input))
            return Acceptable;
        if (m_editor->m_watchingRoom)
            m_editor->m_refusedLength = std::max(m_editor->m_refusedLength, Room.LengthOf(input));
        return Invalid;
    }

private:
    TDBGridInplaceEdit *m_editor;
};

template <class Edit> void TDBGridInplaceEdit::WatchRoom(Edit &&edit)
{
    m_refusedLength = -1;
    m_watchingRoom = true;
    struct Done {
        bool &watching;
        ~Done() { watching = false; }
    } done{m_watchingRoom};
    edit();
    m_watchingRoom = false;
    if (m_refusedLength < 0)
        return;
    m_grid->RunGuarded([&] {
        throw db::EDatabaseError(TvnCustomDBGrid::RoomRefusal(m_grid->SelectedField(),
                                                              m_grid->EditRoom(), m_refusedLength));
    });
}

TDBGridInplaceEdit::TDBGridInplaceEdit(TvnCustomDBGrid *grid)
    : QLineEdit(grid->viewport()), m_grid(grid)
{
    setObjectName(QStringLiteral("InplaceEdit"));
    setFrame(false);
    hide();
    m_button = addAction(internal::EditButtonIcon(this, true), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("EditButton"));
    m_button->setVisible(false);
    connect(m_button, &QAction::triggered, this, [this] {
        if (m_style == esEllipsis)
            EditButtonClick();
        else if (ListVisible())
            CloseUp(false);
        else
            DropDown();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == m_grid->m_editText)
            return;
        // Text reaches the grid only while its record is being edited.
        if (m_grid->DataLink()->Editing())
            m_grid->SetEditText(text);
        else
            setText(m_grid->m_editText);
    });
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    auto toGrid = [&] {
        m_grid->RunGuarded([&] {
            if (text() != m_grid->m_editText && m_grid->CanEditModify())
                m_grid->SetEditText(text());
            m_grid->HandleKey(key, mods);
        });
        m_grid->PlaceEditor();
        event->accept();
    };
    if (m_style == esPickList &&
        (key == Qt::Key_F4 ||
         ((mods & Qt::AltModifier) && (key == Qt::Key_Down || key == Qt::Key_Up)))) {
        if (ListVisible())
            CloseUp(key != Qt::Key_F4);
        else
            DropDown();
        event->accept();
        return;
    }
    if (m_style == esEllipsis && (mods & Qt::ControlModifier) &&
        (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        EditButtonClick();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        toGrid();
        return;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !(mods & Qt::ShiftModifier)) {
        const bool whole = text().isEmpty() || (hasSelectedText() && selectionStart() == 0 &&
                                                selectedText().size() >= text().size());
        if (whole) {
            toGrid();
            return;
        }
    }
    if (GoesToGrid(key, mods)) {
        toGrid();
        return;
    }
    if (ChangesText(event)) {
        bool may = false;
        m_grid->RunGuarded([&] { may = m_grid->CanEditModify(); });
        if (!may) {
            event->accept();
            return;
        }
    }
    WatchRoom([&] { QLineEdit::keyPressEvent(event); });
}

bool TDBGridInplaceEdit::event(QEvent *event)
{
    // Tab moves between the grid's cells, not to the next control.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (m_grid->Options() & dgTabs)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TDBGridInplaceEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) {
        bool may = false;
        m_grid->RunGuarded([&] { may = m_grid->CanEditModify(); });
        if (!may) {
            event->accept();
            return;
        }
    }
    WatchRoom([&] { QLineEdit::inputMethodEvent(event); });
}

void TDBGridInplaceEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu's Paste runs inside it.
    WatchRoom([&] { QLineEdit::contextMenuEvent(event); });
}

void TDBGridInplaceEdit::dropEvent(QDropEvent *event)
{
    WatchRoom([&] { QLineEdit::dropEvent(event); });
}

void TDBGridInplaceEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Back from another window straight into the editor: the column's
    // input method again.
    if (event->reason() != Qt::PopupFocusReason)
        m_grid->ApplyIme();
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    QWidget *to = QApplication::focusWidget();
    if (to != m_grid && to != this && event->reason() != Qt::PopupFocusReason) {
        ApplyImeMode(m_grid, imDontCare);
        ApplyImeMode(this, imDontCare);
    }
    if (to && to != m_grid && to != this && event->reason() != Qt::PopupFocusReason)
        m_grid->exitActiveControl();
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (m_grid->OnDblClick)
        m_grid->RunGuarded(m_grid->OnDblClick);
}

void TDBGridInplaceEdit::UpdateContents()
{
    const int index = m_grid->SelectedIndex();
    const TDBGridItem *item = index >= 0 ? m_grid->m_showing[size_t(index)] : nullptr;
    m_style = m_grid->EditStyle(); // sets UseLookupList
    if (ListVisible())
        CloseUp(false);
    // The lists are pop-up windows, made only when one first drops down: a
    // grid opened and never edited with a list should not pay for them.
    m_activeList = UseLookupList ? m_lookupList : m_pickList;
    m_button->setVisible(m_style != esSimple);
    if (m_style != esSimple)
        m_button->setIcon(internal::EditButtonIcon(this, m_style == esEllipsis));
    if (item) {
        // A lookup value is chosen from its list, never typed.
        setReadOnly(item->ReadOnly() || UseLookupList);
        setFont(item->Font());
        setAlignment(item->Alignment() | Qt::AlignVCenter);
    }
    const TTextRoom room = m_grid->EditRoom();
    TDBGridRoomLimit *validator = nullptr;
    for (QValidator *v : findChildren<QValidator *>(QString(), Qt::FindDirectChildrenOnly))
        if ((validator = dynamic_cast<TDBGridRoomLimit *>(v)))
            break;
    if (room.unit != TTextRoom::None) {
        if (!validator)
            validator = new TDBGridRoomLimit(this);
        validator->Room = room;
        setValidator(validator);
    } else {
        setValidator(nullptr);
    }
    m_grid->ApplyIme();
}

bool TDBGridInplaceEdit::ListVisible() const
{
    return m_activeList && m_activeList->isVisible();
}

void TDBGridInplaceEdit::DropDown()
{
    if (m_style != esPickList || ListVisible())
        return;
    const int index = m_grid->SelectedIndex();
    if (index < 0)
        return;
    QListWidget *&made = UseLookupList ? m_lookupList : m_pickList;
    if (!made)
        made = internal::NewDropDownList(this, UseLookupList ? QStringLiteral("LookupList")
                                                             : QStringLiteral("PickList"));
    m_activeList = made;
    const TDBGridItem *item = m_grid->m_showing[size_t(index)];
    QListWidget *list = m_activeList;
    list->clear();
    list->setFont(font());
    list->setPalette(palette());
    if (list == m_lookupList) {
        const db::TField *lookup = item->Field();
        db::TDataSet *values = lookup ? lookup->LookupDataSet : nullptr;
        db::TDataSet *ds = m_grid->DataLink()->DataSet();
        if (!values || !values->Active() || !ds)
            return;
        const QVariant current = ds->FieldValues(lookup->KeyFields);
        const db::TBookmark back = values->Bookmark();
        values->DisableControls();
        struct Restore {
            db::TDataSet *ds;
            const db::TBookmark &back;
            ~Restore()
            {
                if (!back.isEmpty())
                    ds->GotoBookmark(back);
                ds->EnableControls();
            }
        } restore{values, back};
        const db::TField *shown = values->FieldByName(lookup->LookupResultField);
        for (values->First(); !values->Eof(); values->Next()) {
            auto *entry = new QListWidgetItem(shown->AsString(), list);
            const QVariant key = values->FieldValues(lookup->LookupKeyFields);
            entry->setData(Qt::UserRole, key);
            if (!current.isNull() && key == current)
                list->setCurrentItem(entry);
        }
    } else {
        list->addItems(item->PickList);
        list->setCurrentRow(int(item->PickList.indexOf(text())));
    }
    internal::ShowDropDownList(list, this, item->DropDownRows);
}

void TDBGridInplaceEdit::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    QListWidget *list = m_activeList;
    const QListWidgetItem *chosen = list->currentItem();
    const QVariant key = chosen ? chosen->data(Qt::UserRole) : QVariant();
    const QString value = chosen ? chosen->text() : QString();
    list->hide();
    update();
    if (!accept || !chosen)
        return;
    m_grid->RunGuarded([&] {
        db::TDataSet *ds = m_grid->DataLink()->DataSet();
        db::TField *field = m_grid->SelectedField();
        if (!ds || !field)
            return;
        if (list == m_lookupList) {
            db::TField *keyField = ds->FindField(field->KeyFields);
            if (keyField && !keyField->ReadOnly && m_grid->DataLink()->Edit())
                keyField->SetValue(key);
        } else if (m_grid->CanEditModify()) {
            field->SetAsString(value);
        }
    });
    m_grid->RefreshEditor(true);
}

void TDBGridInplaceEdit::EditButtonClick()
{
    m_grid->EditButtonClick();
}

bool TDBGridInplaceEdit::eventFilter(QObject *watched, QEvent *event)
{
    QListWidget *list = m_activeList;
    if (list && (watched == list || watched == list->viewport())) {
        const int answer = internal::DropDownListAnswer(list, event);
        if (answer >= 0) {
            CloseUp(answer == 1);
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TDBGridInplaceEdit::CopyToClipboard()
{
    if (m_grid->SelectedRows()->Count() > 0)
        m_grid->CopyToClipboard();
    else
        copy();
}

void TDBGridInplaceEdit::PasteFromClipboard()
{
    bool may = false;
    m_grid->RunGuarded([&] { may = m_grid->CanEditModify(); });
    if (!may)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.contains(QLatin1String("\r\n")) || text.contains(u'\t'))
        m_grid->RunGuarded([&] { PasteRecords(text); });
    else
        WatchRoom([&] { paste(); });
}

void TDBGridInplaceEdit::ClearSelected()
{
    bool may = false;
    m_grid->RunGuarded([&] { may = m_grid->CanEditModify(); });
    if (!may)
        return;
    if (m_grid->SelectedRows()->Count() > 0) {
        m_grid->RunGuarded([&] {
            db::TDataSet *ds = m_grid->DataLink()->DataSet();
            // The edit CanEditModify began is not the user's.
            if (!ds->Modified())
                ds->Cancel();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            m_grid->SelectedRows()->Delete();
        });
        m_grid->RefreshEditor(true);
        return;
    }
    del();
}

void TDBGridInplaceEdit::PasteRecords(QString text)
{
    db::TDataSet *ds = m_grid->DataLink()->DataSet();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ds->DisableControls();
    struct Restore {
        db::TDataSet *ds;
        ~Restore()
        {
            ds->EnableControls();
            QApplication::restoreOverrideCursor();
        }
    } restore{ds};
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    const int fieldCount = ds->Fields().Count();
    auto write = [&](int index, qsizetype start, qsizetype end) {
        if (index >= fieldCount)
            return;
        QString value;
        if (start < end && text.at(start) == u'"') {
            // A quoted value runs to its closing quote; "" inside is one.
            for (qsizetype j = start + 1; j < text.size(); ++j) {
                if (text.at(j) == u'"') {
                    if (j + 1 < text.size() && text.at(j + 1) == u'"') {
                        value += u'"';
                        ++j;
                        continue;
                    }
                    break;
                }
                value += text.at(j);
            }
        } else {
            value = text.mid(start, end - start);
        }
        db::TField *field = ds->Fields()[index];
        TvnCustomDBGrid::CheckRoom(field, value);
        field->SetAsString(value);
    };
    try {
        ds->Insert();
        qsizetype start = 0;
        int index = 0;
        bool protect = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'"') {
                // Inside a quoted value a doubled quote stands for one and
                // does not end the value.
                if (i == start)
                    protect = true;
                else if (protect && i + 1 < text.size() && text.at(i + 1) == u'"')
                    ++i;
                else
                    protect = false;
            } else if (c == u'\t' && !protect) {
                write(index, start, i);
                start = i + 1;
                ++index;
            } else if (c == u'\n' && !protect) {
                write(index, start, i > start && text.at(i - 1) == u'\r' ? i - 1 : i);
                start = i + 1;
                index = 0;
                ds->Insert();
            }
        }
    } catch (...) {
        // The record being filled is not written half.
        if (db::IsEditState(ds->State()))
            ds->Cancel();
        throw;
    }
}

} // namespace vn
