#pragma once

// The bind-variable grid beside a statement editor (the SQL window, the
// index adviser): the statement's bind names on the left, the values the
// user types on the right, handed to the statement as strings.

class QSplitter;
class QWidget;

namespace vn
{

namespace access
{
class TOciParams;
}

class TvnStringGrid;

// The grid with its two headed columns, hidden until a statement has binds.
TvnStringGrid *CreateBindGrid(QWidget *parent);

// Shows the statement's bind names (a name that changed loses its value),
// taking a third of the panel's width the first time. True when the user
// has values to type before the statement can run: a name that changed,
// and with `firstShowAsks` also a grid just shown or grown. Hides the grid
// when the statement has no binds.
bool ShowBindNames(TvnStringGrid *grid, QSplitter *split, QWidget *panel, const access::TOciParams &params,
                   bool firstShowAsks);

// The typed values into the binds, IN OUT strings of at least 255 bytes
// (32767 for a block, which may hand back a longer text).
void BindTypedValues(const TvnStringGrid *grid, access::TOciParams &params, bool plsql);

} // namespace vn
