#pragma once

// Pieces every administration window builds the same way: the command bar
// under its menu, its actions, and the status bar's object count put back
// when a row-by-row run ends.

#include "common/vnmsg.h"
#include "controls/vnchoicelists.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QEvent;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace vn
{

class TfrmMain;

// The command bar (object name "tolCmd"): captions beside 16-pixel icons.
QToolBar *AddCommandBar(QWidget *form, QVBoxLayout *layout);
// The frame of a form: a layout without margins or spacing with the command
// bar on top; the layout, for the form's controls below.
QVBoxLayout *CreateFormFrame(QWidget *form, QToolBar *&tolCmd);
// The form's menu (named menuName unless null) in a menu bar over `layout`.
QMenu *AddFormMenu(QWidget *form, QVBoxLayout *layout, const char *menuName, const QString &menuTitle);
// An action of the form, named, with an image of the main image list (-1: none).
QAction *AddFormAction(QWidget *form, const char *name, const QString &text, int image);

// Puts the object count back into the status bar when a run ends, however
// it ends.
struct StatusBarBack
{
    StatusBarBack();
    ~StatusBarBack();
    StatusBarBack(const StatusBarBack &) = delete;
    StatusBarBack &operator=(const StatusBarBack &) = delete;
    TfrmMain *main;
};

// The keys of an administration list: Enter or Return runs `open`, Delete
// runs `drop`. True when `event` was one of them.
bool RunListKey(const QEvent *event, const std::function<void()> &open,
                const std::function<void()> &drop);

// The rows of `list` selected, in list order.
QList<QTreeWidgetItem *> SelectedRows(const QTreeWidget *list);
// Runs `work` for each selected row from the first, scrolled to, with the
// progress in the status bar, until Escape; each row is deselected once
// done.
void ForEachSelectedRow(QTreeWidget *list, const std::function<void(QTreeWidgetItem *)> &work);
// The same while `work` answers true: the row it answers false for stays
// selected and the run ends there.
void ForEachSelectedRowWhile(QTreeWidget *list, const std::function<bool(QTreeWidgetItem *)> &work);
// Removes each selected row of `list` by `drop` (a row goes once its drop
// succeeded), with the progress in the status bar, in passes while a pass
// still removes some (one drop may need another first). Escape stops; an
// error stops the run unless `ignoreErrors` and more than one row is left.
void DropSelectedRows(QTreeWidget *list, bool ignoreErrors, const std::function<void(QTreeWidgetItem *)> &drop);
// The drop of a list's selected rows as the user asks it: `question` with
// the icon `icon`, the check that ignores errors (the options' own) and
// `checks` after it; on yes the rows go as DropSelectedRows drops them and
// `done` is said. False, with nothing done, without a selection or on no.
bool ConfirmDropSelectedRows(QTreeWidget *list, const QString &question, unsigned icon,
                             MessageBoxChecks checks, const QString &done,
                             const std::function<void(QTreeWidgetItem *)> &drop);

} // namespace vn
