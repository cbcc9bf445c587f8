#pragma once

// The main window's edit commands on whatever control has the focus: an SQL
// editor, an edit box, a combo box's editor, a data grid or its in-place
// editor, or a list. Each command does what that control answers to and
// nothing to the others; the rules say when each command is offered.

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace vn
{

class TvnCustomDBGrid;
class TvnListView;
class TvnMemo;

struct TvnEditTarget
{
    QWidget *Widget = nullptr;
    TvnMemo *Memo = nullptr;
    // An edit box, a combo box's editor or a grid's in-place editor.
    QLineEdit *Edit = nullptr;
    QComboBox *Combo = nullptr;
    // The focused grid, or the grid of the focused in-place editor.
    TvnCustomDBGrid *Grid = nullptr;
    TvnListView *List = nullptr;

    static TvnEditTarget Of(QWidget *focus);
    static TvnEditTarget Focused();

    bool MemoReadOnly() const;
    bool MemoHasSelection() const;
    // The memo selects new text as a box.
    bool BoxMode() const;
};

// The enabling rules of the edit commands.
namespace editrule
{
// Not a memo, or a memo that can be changed.
bool A(const TvnEditTarget &t);
// A memo.
bool B(const TvnEditTarget &t);
// Not a memo, or a memo with a selection that can be changed.
bool C(const TvnEditTarget &t);
// A memo in normal selection mode, or one with a selection.
bool D(const TvnEditTarget &t);
// A memo with some text, changeable, not in box mode.
bool E(const TvnEditTarget &t);
} // namespace editrule

void EditUndo(const TvnEditTarget &t, bool redo);
void EditCut(const TvnEditTarget &t);
void EditCopy(const TvnEditTarget &t);
void EditPaste(const TvnEditTarget &t);
void EditDelete(const TvnEditTarget &t);
void EditSelectAll(const TvnEditTarget &t);
// The selection of a memo, edit box or combo box in upper or lower case.
void EditChangeCase(const TvnEditTarget &t, bool upper);
// Indents (or unindents) the memo's selected lines as one undo step.
void EditIndent(const TvnEditTarget &t, bool forward);

// Searches the memo from its caret (forward: from the selection's end,
// backward: from its start) and selects the hit; false when there is none.
bool FindInMemo(TvnMemo *memo, const QString &text, bool matchCase, bool forward);
// Replaces every occurrence from the start of the text, never inside a
// replacement already made; one undo step. The count.
int ReplaceAllInMemo(TvnMemo *memo, const QString &text, const QString &replacement,
                     bool matchCase);
// Formats the memo's selection, widened to its first line's start, or the
// whole text; false (and nothing changed) when a line is longer than 1000
// characters.
bool FormatMemo(TvnMemo *memo);

} // namespace vn
