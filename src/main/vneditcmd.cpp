#include "main/vneditcmd.h"

#include "controls/vncomctrls.h"
#include "controls/vndbgrid.h"
#include "sqltext/vnformat.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace vn
{

TvnEditTarget TvnEditTarget::Of(QWidget *w)
{
    TvnEditTarget t;
    t.Widget = w;
    if (!w)
        return t;
    // QScintilla gives the focus to its viewport.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *memo = qobject_cast<TvnMemo *>(p)) {
            t.Memo = memo;
            t.Widget = memo;
            return t;
        }
        if (p != w && !qobject_cast<QAbstractScrollArea *>(p))
            break;
    }
    if (auto *editor = qobject_cast<TDBGridInplaceEdit *>(w)) {
        t.Edit = editor;
        t.Grid = editor->Grid();
        return t;
    }
    if (auto *grid = qobject_cast<TvnCustomDBGrid *>(w)) {
        t.Grid = grid;
        return t;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        t.Combo = combo;
        t.Edit = combo->lineEdit();
        return t;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        t.Edit = edit;
        if (auto *combo = qobject_cast<QComboBox *>(w->parentWidget()); combo && combo->lineEdit() == edit)
            t.Combo = combo;
        return t;
    }
    // A list's viewport or the list itself.
    for (QWidget *p = w; p && !t.List; p = p->parentWidget()) {
        t.List = qobject_cast<TvnListView *>(p);
        if (p != w)
            break;
    }
    return t;
}

TvnEditTarget TvnEditTarget::Focused()
{
    return Of(QApplication::focusWidget());
}

bool TvnEditTarget::MemoReadOnly() const
{
    return Memo && Memo->isReadOnly();
}

bool TvnEditTarget::MemoHasSelection() const
{
    // An empty box (a caret in box mode) is no selection.
    return Memo && Memo->hasSelectedText();
}

bool TvnEditTarget::BoxMode() const
{
    return Memo && Memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONMODE) ==
                       QsciScintillaBase::SC_SEL_RECTANGLE;
}

namespace editrule
{
bool A(const TvnEditTarget &t)
{
    return !t.Memo || !t.MemoReadOnly();
}
bool B(const TvnEditTarget &t)
{
    return t.Memo != nullptr;
}
bool C(const TvnEditTarget &t)
{
    return !t.Memo || (t.MemoHasSelection() && !t.MemoReadOnly());
}
bool D(const TvnEditTarget &t)
{
    return t.Memo && (!t.BoxMode() || t.MemoHasSelection());
}
bool E(const TvnEditTarget &t)
{
    return t.Memo && !t.Memo->text().trimmed().isEmpty() && !t.MemoReadOnly() && !t.BoxMode();
}
} // namespace editrule

void EditUndo(const TvnEditTarget &t, bool redo)
{
    if (t.Memo)
        t.Memo->WMUndo(redo ? 1 : 0);
    else if (t.Edit)
        t.Edit->undo();
}

void EditCut(const TvnEditTarget &t)
{
    if (t.Memo)
        t.Memo->cut();
    else if (auto *editor = qobject_cast<TDBGridInplaceEdit *>(t.Edit)) {
        // The in-place editor copies whole records when records are
        // selected; a cut there takes only its own text.
        if (editor->hasSelectedText() && editor->Grid()->SelectedRows()->Count() == 0) {
            editor->copy();
            editor->ClearSelected();
        }
    } else if (t.Edit)
        t.Edit->cut();
}

void EditCopy(const TvnEditTarget &t)
{
    if (t.Memo)
        t.Memo->copy();
    else if (auto *editor = qobject_cast<TDBGridInplaceEdit *>(t.Edit))
        editor->CopyToClipboard();
    else if (t.Edit)
        t.Edit->copy();
    else if (t.Grid)
        t.Grid->CopyToClipboard();
    else if (t.List)
        t.List->Copy();
}

namespace
{
// The grid's in-place editor, opened when the grid itself has the focus.
TDBGridInplaceEdit *gridEditor(const TvnEditTarget &t)
{
    if (auto *editor = qobject_cast<TDBGridInplaceEdit *>(t.Edit))
        return editor;
    if (!t.Grid)
        return nullptr;
    if (!t.Grid->InplaceEditor() || t.Grid->InplaceEditor()->isHidden())
        t.Grid->ShowEditor();
    return t.Grid->InplaceEditor();
}
} // namespace

void EditPaste(const TvnEditTarget &t)
{
    if (t.Memo)
        t.Memo->paste();
    else if (t.Grid) {
        if (TDBGridInplaceEdit *editor = gridEditor(t))
            editor->PasteFromClipboard();
    } else if (t.Edit)
        t.Edit->paste();
}

void EditDelete(const TvnEditTarget &t)
{
    if (t.Memo)
        t.Memo->removeSelectedText();
    else if (t.Grid) {
        if (TDBGridInplaceEdit *editor = gridEditor(t))
            editor->ClearSelected();
    } else if (t.Edit)
        t.Edit->del();
}

void EditSelectAll(const TvnEditTarget &t)
{
    if (t.Memo)
        t.Memo->selectAll();
    else if (t.Grid)
        t.Grid->SelectAll();
    else if (t.Edit)
        t.Edit->selectAll();
    else if (t.List)
        t.List->SetSel(0, -1);
}

void EditChangeCase(const TvnEditTarget &t, bool upper)
{
    auto convert = [upper](const QString &s) { return upper ? s.toUpper() : s.toLower(); };
    if (t.Memo) {
        if (t.Memo->hasSelectedText())
            t.Memo->replaceSelectedText(convert(t.Memo->selectedText()));
    } else if (t.Edit && t.Edit->hasSelectedText() && !t.Edit->isReadOnly()) {
        t.Edit->insert(convert(t.Edit->selectedText()));
    }
}

void EditIndent(const TvnEditTarget &t, bool forward)
{
    if (!t.Memo)
        return;
    int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
    if (t.Memo->hasSelectedText()) {
        t.Memo->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        // A selection that ends at a line's start leaves that line alone.
        if (toIndex == 0 && toLine > fromLine)
            --toLine;
    } else {
        t.Memo->getCursorPosition(&fromLine, &fromIndex);
        toLine = fromLine;
    }
    t.Memo->beginUndoAction();
    for (int line = fromLine; line <= toLine; ++line) {
        if (forward)
            t.Memo->indent(line);
        else
            t.Memo->unindent(line);
    }
    t.Memo->endUndoAction();
}

namespace
{
long searchTarget(TvnMemo *memo, const QByteArray &text, bool matchCase, long from, long to)
{
    memo->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, from);
    memo->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, to);
    memo->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS,
                        matchCase ? long(QsciScintillaBase::SCFIND_MATCHCASE) : 0L);
    return memo->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, text.size(),
                               text.constData());
}
} // namespace

bool FindInMemo(TvnMemo *memo, const QString &text, bool matchCase, bool forward)
{
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    const long selStart = memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long selEnd = memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    const long length = memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // A start after the end searches backwards.
    const long at = forward ? searchTarget(memo, utf8, matchCase, selEnd, length)
                            : searchTarget(memo, utf8, matchCase, selStart, 0);
    if (at < 0)
        return false;
    const long end = memo->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
    memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, at, end);
    return true;
}

int ReplaceAllInMemo(TvnMemo *memo, const QString &text, const QString &replacement,
                     bool matchCase)
{
    if (text.isEmpty())
        return 0;
    const QByteArray find = text.toUtf8(), with = replacement.toUtf8();
    memo->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    int count = 0;
    long from = 0;
    memo->beginUndoAction();
    for (;;) {
        const long length = memo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        if (searchTarget(memo, find, matchCase, from, length) < 0)
            break;
        memo->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, with.size(), with.constData());
        // The search goes on after the replacement, which is never searched.
        from = memo->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        ++count;
    }
    memo->endUndoAction();
    return count;
}

bool FormatMemo(TvnMemo *memo)
{
    for (int line = 0; line < memo->lines(); ++line) {
        QString text = memo->text(line);
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        if (text.size() > 1000)
            return false;
    }
    if (memo->hasSelectedText()) {
        int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
        memo->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
        memo->setSelection(fromLine, 0, toLine, toIndex);
    } else {
        memo->selectAll();
    }
    memo->replaceSelectedText(FormatSQL(memo->selectedText()));
    return true;
}

} // namespace vn
