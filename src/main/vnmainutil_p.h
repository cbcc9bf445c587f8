#pragma once
// Small helpers the main window's and connection window's files share
// (private to this folder).
#include "main/fmain.h"

#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace vn
{

// The selected top-level items of a list, in list order.
inline QList<QTreeWidgetItem *> SelectedInOrder(const QTreeWidget *list)
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            out << list->topLevelItem(i);
    return out;
}

// How deep a node lies: 0 for a top-level one.
inline int NodeLevel(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++level;
    return level;
}

// The main window's progress bar, when there is a main window.
inline void ShowMainProgress(int done, int total)
{
    if (TfrmMain *m = TfrmMain::Instance())
        m->ShowProgress(done, total);
}

} // namespace vn
