// The main window's edit commands: routing to the focused control, the rules
// that enable them, find and replace, line jump, formatting, case, macros,
// the definition of a selected name, and the editor's pop-up menu.

#include "main/fmain.h"

#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vninput.h"
#include "main/fobject.h"
#include "main/vneditcmd.h"
#include "main/vnenable.h"
#include "main/vnforms.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace vn
{

namespace
{

// The find dialog (search text, match case, find next) and the replace
// dialog (also the replacement, replace and replace all).
QDialog *makeSearchDialog(QWidget *parent, bool replace)
{
    // The dialog is modeless, so the editor can still be used while it is open. Every control gets
    // an object name because the functions below and createEditCommands look controls up by that
    // name, so a renamed control silently stops being found.
    auto *d = new QDialog(parent);
    d->setObjectName(replace ? u"dlgReplace"_qs : u"dlgFind"_qs);
    d->setWindowTitle(replace ? u"置換"_qs : u"検索"_qs);
    d->setModal(false);
    auto *grid = new QGridLayout(d);
    auto *find = new QLineEdit;
    find->setObjectName(u"edtFindText"_qs);
    find->setMinimumWidth(240);
    grid->addWidget(new QLabel(u"検索する文字列(&N):"_qs), 0, 0);
    grid->addWidget(find, 0, 1);
    int row = 1;
    if (replace) {
        auto *with = new QLineEdit;
        with->setObjectName(u"edtReplaceText"_qs);
        grid->addWidget(new QLabel(u"置換後の文字列(&P):"_qs), 1, 0);
        grid->addWidget(with, 1, 1);
        row = 2;
    }
    auto *matchCase = new QCheckBox(u"大文字と小文字を区別する(&C)"_qs);
    matchCase->setObjectName(u"chkMatchCase"_qs);
    grid->addWidget(matchCase, row, 0, 1, 2);
    // Buttons go in column 2, one per row. Auto-default is turned off so that Enter never moves to
    // whichever button last had focus.
    auto button = [&](const char *name, const char *caption, int r) {
        auto *b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        grid->addWidget(b, r, 2);
        return b;
    };
    // Find Next sits in row 0 and is the dialog's default button, so pressing Enter in the search
    // field runs a search.
    button("btnFindNext", "次を検索(&F)", 0)->setDefault(true);
    if (replace) {
        button("btnReplace", "置換して次に(&R)", 1);
        button("btnReplaceAll", "すべて置換(&A)", 2);
    }
    // Cancel goes below the other buttons: row 3 in the replace dialog and row 1 in the find
    // dialog. It only closes the dialog, which is not deleted, so the typed text and the case box
    // keep their values for the next opening.
    QObject::connect(button("btnCancel", "キャンセル", replace ? 3 : 1), &QPushButton::clicked, d,
                     &QDialog::close);
    return d;
}

// Returns an empty string when there is no dialog or no line edit with that name.
QString dialogText(QDialog *d, const char *name)
{
    auto *e = d ? d->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
    return e ? e->text() : QString();
}

// Puts the editor's selection into the search field and selects it all, so typing replaces the
// seeded text.
void setDialogText(QDialog *d, const QString &text)
{
    if (auto *e = d->findChild<QLineEdit *>(u"edtFindText"_qs)) {
        e->setText(text);
        e->selectAll();
    }
}

// Counts as case-insensitive when the dialog or its check box is missing.
bool matchCase(QDialog *d)
{
    auto *c = d ? d->findChild<QCheckBox *>(u"chkMatchCase"_qs) : nullptr;
    return c && c->isChecked();
}

// raise and activateWindow bring an already open dialog to the front as well. The search field
// gets the focus.
void showDialog(QDialog *d)
{
    d->show();
    d->raise();
    d->activateWindow();
    if (auto *e = d->findChild<QLineEdit *>(u"edtFindText"_qs))
        e->setFocus();
}

} // namespace

// Both dialogs are built once here and live as children of the main window. Each dialog's Find
// Next passes its own dialog as the sender, so searchMemo can fall back to the last focused editor
// while the dialog itself holds the focus.
void TfrmMain::createEditCommands()
{
    dlgFind = makeSearchDialog(this, false);
    dlgReplace = makeSearchDialog(this, true);
    connect(dlgFind->findChild<QPushButton *>(u"btnFindNext"_qs), &QPushButton::clicked, this,
            [this] { actEditFindNextExecute(dlgFind); });
    connect(dlgReplace->findChild<QPushButton *>(u"btnFindNext"_qs), &QPushButton::clicked, this,
            [this] { actEditFindNextExecute(dlgReplace); });
    connect(dlgReplace->findChild<QPushButton *>(u"btnReplace"_qs), &QPushButton::clicked, this,
            [this] { dlgReplaceReplace(false); });
    connect(dlgReplace->findChild<QPushButton *>(u"btnReplaceAll"_qs), &QPushButton::clicked, this,
            [this] { dlgReplaceReplace(true); });

    // Connects an action to a handler that takes no arguments, dropping the checked flag that
    // triggered sends.
    auto on = [this](const char *name, auto handler) {
        connect(action(name), &QAction::triggered, this, [handler] { handler(); });
    };
    // The target is read again each time an action fires, not captured once, because the focus
    // moves between triggers.
    auto target = [] { return TvnEditTarget::Focused(); };
    on("actEditUndo", [target] { EditUndo(target(), false); });
    on("actEditRedo", [target] { EditUndo(target(), true); });
    on("actEditCut", [target] { EditCut(target()); });
    // On the object list copy and paste are the objects', as in its menu.
    on("actEditCopy", [this, target] {
        // triggerListAction returns true whenever the focus is an object list, even if that list's
        // own action is disabled. In that case nothing happens, rather than a plain text copy.
        if (!triggerListAction(target(), "actCopy"))
            EditCopy(target());
    });
    on("actEditPaste", [this, target] {
        if (!triggerListAction(target(), "actPaste"))
            EditPaste(target());
    });
    on("actEditDelete", [target] { EditDelete(target()); });
    on("actEditSelectAll", [target] { EditSelectAll(target()); });
    on("actEditUpperCase", [target] { EditChangeCase(target(), true); });
    on("actEditLowerCase", [target] { EditChangeCase(target(), false); });
    on("actEditIndentF", [target] { EditIndent(target(), true); });
    on("actEditIndentR", [target] { EditIndent(target(), false); });
    on("actEditComment", [target] {
        if (TvnMemo *memo = target().Memo)
            ToggleLineComments(memo);
    });
    action("actEditSelectMode")->setCheckable(true);
    // Flips the editor's box selection. UpdateEditActions then runs at once so the check mark
    // follows without waiting for the timer.
    on("actEditSelectMode", [this, target] {
        const TvnEditTarget t = target();
        if (t.Memo)
            t.Memo->setBoxSelectionMode(!t.BoxMode());
        UpdateEditActions();
    });
    on("actEditFind", [this] { actEditFindExecute(); });
    on("actEditFindNext", [this] { actEditFindNextExecute(); });
    on("actEditFindPrev", [this] { actEditFindPrevExecute(); });
    on("actEditReplace", [this] { actEditReplaceExecute(); });
    on("actEditJump", [this] { actEditJumpExecute(); });
    on("actEditFormat", [this] { actEditFormatExecute(); });
    on("actEditMacroSave", [this] { actEditMacroSaveExecute(); });
    on("actEditMacroExec", [this] { actEditMacroExecExecute(); });
    on("actEditOpen", [this] { actEditOpenExecute(); });
    // These two take what they open from the focused control.
    for (const char *name : {"actViewField", "actViewTemplate"})
        action(name)->disconnect(this);
    on("actViewField", [this] { actViewFieldExecute(); });
    on("actViewTemplate", [this] { actViewTemplateExecute(); });

    // The last focused editor is remembered so that the find and replace dialogs, which take the
    // focus themselves, still know which editor to search.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (TvnMemo *memo = TvnEditTarget::Of(now).Memo)
            m_lastMemo = memo;
        UpdateEditActions();
    });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmMain::UpdateEditActions);
    // The focused editor's selection, read-only state and macro state change
    // without telling the main window: the rules run again while it idles.
    auto *timer = new QTimer(this);
    // The rules are polled every 250 ms.
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, &TfrmMain::UpdateEditActions);
    timer->start();
    // One run now gives the actions their correct state before any focus, clipboard or timer event
    // arrives.
    UpdateEditActions();
}

void TfrmMain::buildEditMenus(QMenu *edit)
{
    // A null entry in the list stands for a separator.
    auto add = [this](QMenu *m, std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (!n)
                m->addSeparator();
            else
                m->addAction(action(n));
        }
    };
    add(edit, {"actEditUndo", "actEditRedo", nullptr, "actEditCut", "actEditCopy",
               "actEditPaste", "actEditDelete", "actEditSelectAll", "actEditSelectMode", nullptr,
               "actEditFind", "actEditFindNext", "actEditFindPrev", "actEditReplace",
               "actEditJump", nullptr, "actEditFormat", "actEditComment", nullptr,
               "actEditUpperCase", "actEditLowerCase", nullptr, "actEditIndentF",
               "actEditIndentR", nullptr, "actEditMacroSave"});
    // The menu items carry shortcuts of their own that the actions lack.
    QAction *play = edit->addAction(action("actEditMacroExec")->text());
    play->setObjectName(u"mnuEditMacroExec"_qs);
    play->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(play, &QAction::triggered, action("actEditMacroExec"), &QAction::trigger);
    // The item follows the action from the start, not only from its first
    // change.
    auto followPlay = [this, play] { play->setEnabled(action("actEditMacroExec")->isEnabled()); };
    // The item's enabled state is copied whenever the action changes. followPlay is also called
    // once directly, because the action may already be disabled before any change is signalled.
    connect(action("actEditMacroExec"), &QAction::changed, play, followPlay);
    followPlay();
    edit->addSeparator();
    add(edit, {"actEditOpen"});
    connect(edit, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditActions);

    // The editor's pop-up menu lists the macro play action directly. Only its open item is a copy,
    // which carries Ctrl+O and follows actEditOpen the same way the macro item does.
    popEditor = new QMenu(this);
    popEditor->setObjectName(u"popEditor"_qs);
    add(popEditor, {"actEditUndo", "actEditRedo", nullptr, "actEditCut", "actEditCopy",
                    "actEditPaste", "actEditDelete", "actEditSelectAll", "actEditSelectMode",
                    nullptr, "actEditFind", "actEditFindNext", "actEditFindPrev", "actEditReplace",
                    "actEditJump", nullptr, "actEditFormat", "actEditComment", nullptr,
                    "actEditUpperCase", "actEditLowerCase", nullptr, "actEditIndentF",
                    "actEditIndentR", nullptr, "actEditMacroSave", "actEditMacroExec", nullptr});
    QAction *open = popEditor->addAction(action("actEditOpen")->text());
    open->setObjectName(u"popEditorOpen"_qs);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, action("actEditOpen"), &QAction::trigger);
    auto followOpen = [this, open] { open->setEnabled(action("actEditOpen")->isEnabled()); };
    connect(action("actEditOpen"), &QAction::changed, open, followOpen);
    followOpen();
    add(popEditor, {"actViewField", "actViewTemplate"});
    // The rules run again just before the pop-up shows, so its items match the control that was
    // right-clicked.
    connect(popEditor, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditActions);
}

// Finds the connection window whose object list is the target's list. Returns null when the focus
// is not a list, or when the list belongs to no connection window.
TfrmObject *TfrmMain::objectListWindow(const TvnEditTarget &t) const
{
    if (!t.List)
        return nullptr;
    for (TfrmObject *form : ConnectionWindows())
        if (form->lstObject == t.List)
            return form;
    return nullptr;
}

// Returns false only when the target is not an object list. Otherwise the list window's action of
// that name is triggered if it exists and is enabled, and the call still returns true when it is
// not.
bool TfrmMain::triggerListAction(const TvnEditTarget &t, const char *name)
{
    TfrmObject *form = objectListWindow(t);
    if (!form)
        return false;
    if (auto *a = form->findChild<QAction *>(QString::fromLatin1(name)); a && a->isEnabled())
        a->trigger();
    return true;
}

// Returns early while the actions do not yet exist, because focus and clipboard signals can arrive
// before they are created.
void TfrmMain::UpdateEditActions()
{
    if (!action("actEditUndo"))
        return;
    const TvnEditTarget t = TvnEditTarget::Focused();
    // Each rule is evaluated once, and whole groups of actions share its result.
    const bool a = editrule::A(t), b = editrule::B(t), c = editrule::C(t);
    for (const char *n : {"actEditUndo", "actEditRedo", "actEditCut", "actEditDelete"})
        action(n)->setEnabled(a);
    // Copy and Select All stay enabled for every target.
    action("actEditCopy")->setEnabled(true);
    action("actEditSelectAll")->setEnabled(true);
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    // On an object list, Paste depends on the shared copy list. Anywhere else it needs rule a and
    // text on the clipboard.
    if (objectListWindow(t))
        action("actEditPaste")->setEnabled(!TfrmObject::CopyList().isEmpty());
    else
        action("actEditPaste")->setEnabled(a && clip && clip->hasText());
    for (const char *n : {"actEditSelectMode", "actEditFind", "actEditFindNext", "actEditFindPrev",
                          "actEditJump"})
        action(n)->setEnabled(b);
    // The check mark mirrors the box selection state of the focused editor.
    action("actEditSelectMode")->setChecked(t.BoxMode());
    action("actEditReplace")->setEnabled(t.Memo && !t.MemoReadOnly());
    action("actEditFormat")->setEnabled(editrule::E(t));
    action("actEditComment")->setEnabled(editrule::D(t));
    for (const char *n : {"actEditUpperCase", "actEditLowerCase", "actEditIndentF",
                          "actEditIndentR", "actEditOpen"})
        action(n)->setEnabled(c);
    // Recording a macro needs an editor that is not read-only. The item's caption and tips switch
    // between start and stop according to the macro list's state.
    QAction *save = action("actEditMacroSave");
    const bool changeable = t.Memo && !t.MemoReadOnly();
    const bool recording = changeable && t.Memo->macroList() &&
                           t.Memo->macroList()->state() == TvnMacroList::Recording;
    save->setEnabled(changeable);
    save->setText(recording ? u"マクロ記録終了"_qs : u"マクロ記録開始"_qs);
    save->setToolTip(save->text());
    save->setStatusTip(recording ? u"キーボードマクロの記録を終了します。"_qs
                                 : u"キーボードマクロの記録を開始します。"_qs);
    // Macro play is enabled only once a recording is finished, that is, in the Recorded state.
    action("actEditMacroExec")
        ->setEnabled(changeable && t.Memo->macroList() &&
                     t.Memo->macroList()->state() == TvnMacroList::Recorded);
}

// --- Find and replace -------------------------------------------------------------

TvnMemo *TfrmMain::searchMemo(QWidget *sender) const
{
    // The focused editor always wins. FindPrev passes no sender, so it works only while an editor
    // has the focus.
    if (TvnMemo *memo = TvnEditTarget::Focused().Memo)
        return memo;
    // From the dialogs the search goes to the editor last focused.
    if (sender && (sender == dlgFind || sender == dlgReplace))
        return m_lastMemo;
    return nullptr;
}

// The find dialog is seeded with the editor's current selection. That editor also becomes the
// search target.
void TfrmMain::actEditFindExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    if (!memo)
        return;
    m_lastMemo = memo;
    setDialogText(dlgFind, memo->selectedText());
    showDialog(dlgFind);
}

// A read-only editor opens no replace dialog.
void TfrmMain::actEditReplaceExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    if (!memo || memo->isReadOnly())
        return;
    m_lastMemo = memo;
    setDialogText(dlgReplace, memo->selectedText());
    showDialog(dlgReplace);
}

// The search text comes from the dialog that sent the request. From the menu or a shortcut it
// comes from the find dialog. Case sensitivity is read from the find dialog in every case. The
// focus goes back to the editor both before the search and after any message box.
void TfrmMain::actEditFindNextExecute(QWidget *sender)
{
    TvnMemo *memo = searchMemo(sender);
    if (!memo)
        return;
    auto *from = qobject_cast<QDialog *>(sender);
    const QString text = dialogText(from ? from : dlgFind, "edtFindText");
    memo->setFocus();
    if (!FindInMemo(memo, text, matchCase(dlgFind), true))
        ShowMessageBox(u"検索文字列 "_qs + text + u" は見つかりませんでした。"_qs,
                       MB_OK | MB_ICONWARNING);
    memo->setFocus();
}

void TfrmMain::actEditFindPrevExecute()
{
    TvnMemo *memo = searchMemo(nullptr);
    if (!memo)
        return;
    const QString text = dialogText(dlgFind, "edtFindText");
    memo->setFocus();
    if (!FindInMemo(memo, text, matchCase(dlgFind), false))
        ShowMessageBox(u"検索文字列 "_qs + text + u" は見つかりませんでした。"_qs,
                       MB_OK | MB_ICONWARNING);
    memo->setFocus();
}

// Replace All reports the number of replacements and ends there. A single replace first swaps the
// current selection, but only if it equals the search text. For example, with the search text
// "abc" and case not matched, a selection "ABC" is replaced. Then the next match forward is
// selected.
void TfrmMain::dlgReplaceReplace(bool all)
{
    TvnMemo *memo = searchMemo(dlgReplace);
    if (!memo || memo->isReadOnly())
        return;
    const QString text = dialogText(dlgReplace, "edtFindText");
    const QString with = dialogText(dlgReplace, "edtReplaceText");
    const bool cs = matchCase(dlgReplace);
    if (all) {
        const int count = ReplaceAllInMemo(memo, text, with, cs);
        ShowMessageBox(QString::number(count) + u"個の置換を行いました。"_qs,
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (memo->hasSelectedText() &&
        memo->selectedText().compare(text, cs ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
        memo->replaceSelectedText(with);
    if (!FindInMemo(memo, text, cs, true))
        ShowMessageBox(u"検索文字列"_qs + text + u"は見つかりませんでした。"_qs,
                       MB_OK | MB_ICONWARNING);
}

// --- Line jump, formatting, macros ----------------------------------------------------

void TfrmMain::actEditJumpExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    if (!memo)
        return;
    QString value;
    if (!InputQueryEx(u"行ジャンプ"_qs, u"指定行"_qs, value, {}, true))
        return;
    const QString input = value.trimmed();
    bool ok = false;
    const int line = input.toInt(&ok);
    if (ok && line >= 1 && line <= GetLogicalLineCount(memo))
        memo->GotoLine(line);
    else
        ShowMessageBox(u"指定行 "_qs + input + u" は見つかりませんでした。"_qs,
                       MB_OK | MB_ICONWARNING);
}

// The rule that enables Format is checked again here on the focused editor, because the command
// can run before the next rule update.
void TfrmMain::actEditFormatExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    if (!memo || !editrule::E(TvnEditTarget::Of(memo)))
        return;
    // FormatMemo returns false when a line exceeds 1000 characters. The message says so, and the
    // text is left as it was.
    if (!FormatMemo(memo))
        ShowMessageBox(u"1行の文字数が1000文字を超えているため、整形できません。"_qs,
                       MB_OK | MB_ICONWARNING);
}

// The same command both starts and stops recording, depending on the current state. The caption is
// then refreshed straight away.
void TfrmMain::actEditMacroSaveExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    if (!memo || memo->isReadOnly() || !memo->macroList())
        return;
    if (memo->macroList()->state() == TvnMacroList::Recording)
        memo->StopMacroRecording();
    else
        memo->StartMacroRecording();
    UpdateEditActions();
}

// Plays back only a finished recording in an editor that is not read-only. Any other state does
// nothing.
void TfrmMain::actEditMacroExecExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    if (memo && !memo->isReadOnly() && memo->macroList() &&
        memo->macroList()->state() == TvnMacroList::Recorded)
        memo->PlayMacro();
}

// --- Definitions and viewers from the focus ------------------------------------------

namespace
{
// Owner and name of a selected "owner.name" (upper case); the owner stays
// as given when the text names none.
void splitName(const QString &selected, QString &owner, QString &name)
{
    // For example, " scott.emp" gives the owner "SCOTT" and the name "EMP", while "emp" gives
    // "EMP" and leaves the owner untouched. Only the first dot splits, so "a.b.c" gives "A" and
    // "B.C".
    name = selected.trimmed().toUpper();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        owner = name.left(dot);
        name = name.mid(dot + 1);
    }
}
} // namespace

// Without an explicit owner, the search takes public objects and those of the connected user.
void TfrmMain::actEditOpenExecute()
{
    TvnMemo *memo = TvnEditTarget::Focused().Memo;
    TfrmObject *current = GetCurrentDB();
    if (!memo || !current)
        return;
    try {
        QString owner, name;
        splitName(memo->selectedText(), owner, name);
        QString sql = u"SELECT OWNER, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = :NAME"_qs;
        if (!owner.isEmpty()) {
            sql += u" AND OWNER = :OWNER"_qs;
        } else {
            sql += u" AND (OWNER = 'PUBLIC' OR OWNER = :OWNER)"_qs;
            owner = current->UserName();
        }
        QList<QPair<QString, QString>> found;
        // The parameters bind in order: the name first, then the owner.
        access::TvnOraQuery *q = current->OpenQueryParams(sql, {name, owner});
        // All rows are collected and the query is closed before any editor opens. Each remaining
        // row opens its own editor, so a name found under two owners opens two editors.
        for (; !q->Eof(); q->Next())
            found.append({q->Fields()[0]->AsString(), q->Fields()[1]->AsString()});
        q->Close();
        for (const auto &[rowOwner, type] : found) {
            const int kind = ObjectTypeToKind(type);
            if (kind == 73 || kind == 74)
                continue;
            current->OpenEditor(kind, rowOwner, name, Settings().Option.OpenMode, true, 0);
        }
    } catch (...) {
        // A name that is no object opens nothing and says nothing.
    }
}

// The owner defaults to the connected user. From an editor it is split out of the selection. From
// a list it is read from the selected current item, with column 0 as the name and column 1 as the
// owner, and only when the list has at least two columns.
void TfrmMain::actViewFieldExecute()
{
    TfrmObject *current = GetCurrentDB();
    if (!current)
        return;
    TvnWindowArgs args;
    args.Owner = current->UserName();
    const TvnEditTarget t = TvnEditTarget::Focused();
    if (t.Memo) {
        splitName(t.Memo->selectedText(), args.Owner, args.Name);
    } else if (t.List) {
        if (QTreeWidgetItem *item = t.List->currentItem();
            item && item->isSelected() && t.List->columnCount() > 1) {
            args.Owner = item->text(1);
            args.Name = item->text(0);
        }
    }
    Guarded([&] { OpenWindow(LauncherClass(u"actViewField"_qs), current, args); });
}

// The selected text of the focused editor, if any, goes to the window. The current connection is
// passed as found, which may be null.
void TfrmMain::actViewTemplateExecute()
{
    TvnWindowArgs args;
    if (TvnMemo *memo = TvnEditTarget::Focused().Memo)
        args.Text = memo->selectedText();
    Guarded([&] { OpenWindow(LauncherClass(u"actViewTemplate"_qs), GetCurrentDB(), args); });
}

} // namespace vn
