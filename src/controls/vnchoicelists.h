#pragma once

// The pair of list boxes of the windows that choose names (columns, users,
// tables, sort keys): one list of what may be chosen, one of what is.

class QListWidget;

namespace vn
{

// Moves the selected items (or all) of `from` to the end of `to`, in order;
// an item keeps its data and flags, and arrives unselected.
void MoveListItems(QListWidget *from, QListWidget *to, bool all);
// Enter or a double-click in `available` moves its selected items to
// `chosen`, Delete or a double-click in `chosen` moves them back.
void ConnectChoiceLists(QListWidget *available, QListWidget *chosen);

} // namespace vn
