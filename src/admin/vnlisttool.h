#pragma once

// The shape of the administration lists of one connection with a page per
// object kind (the user list, the storage overview): the new, open, script,
// delete, refresh and exit commands on the tool bar and in the window menu,
// the object list moved to the page shown, Enter to open and Delete to
// drop, and the runs over the selected rows (Escape stops between rows;
// what was done stays done).

#include "admin/vntoolform.h"

#include <functional>

class QTabWidget;
class QTreeWidgetItem;

namespace vn
{

class TvnListToolForm : public TvnToolForm
{
    Q_OBJECT
public:
    // An editor of the page's kind for a new object.
    void actNewExecute();
    // The editors of the selected rows, one after the other.
    void actOpenExecute();
    virtual void actScriptExecute() = 0;
    virtual void actDeleteExecute() = 0;
    virtual void UpdateActions() = 0;

    TvnListView *lstObject = nullptr;
    QToolBar *tolCmd = nullptr;
    // The connection box (and what a list adds beside it), on a bar of its
    // own that moves below tolCmd when the window is too narrow for both.
    QToolBar *tolName = nullptr;
    QMenu *mnuObject = nullptr;
    QAction *actNew = nullptr, *actOpen = nullptr, *actScript = nullptr, *actDelete = nullptr,
            *actRefresh = nullptr, *actExit = nullptr;
    access::TvnOraQuery *qryObject = nullptr;

protected:
    using TvnToolForm::TvnToolForm;

    // One page of the list: its object name, caption and image (also its
    // "ImageIndex" property).
    struct TPage
    {
        QWidget **Tab;
        const char *Name;
        QString Caption;
        int Image;
    };

    // The frame with the menu "mnuObject", the commands (new with the image
    // `newImage`), connected, and the tool bar; the layout, for the pages.
    QVBoxLayout *CreateListFrame(const QString &menuTitle, int newImage);
    // The command of the menu only, connected like the bar's.
    QAction *CreateRowAction(const char *name, const QString &text, std::function<void()> work);
    // The pages (named `name`) in `layout`, the list on the first.
    QTabWidget *CreatePages(QVBoxLayout *layout, const char *name, std::initializer_list<TPage> pages);
    // The list moves to the page shown.
    void ShowListOn(QTabWidget *pages);

    // The editor class of the page shown.
    virtual QString EditorClass() const = 0;
    // The object a row's editor opens.
    virtual QString OpenName(const QTreeWidgetItem *row) const;
    // Fills the list from `sql` as FillList does, stopping at Escape, with
    // each row shown as it comes when the options ask for progress; the
    // status bar's count and the commands follow however it ends.
    void FillObjects(const QString &sql, const std::function<void(const TvnFillRow &field)> &row);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Runs `work` guarded; the commands follow what it changed.
    void run(const std::function<void()> &work);
};

} // namespace vn
