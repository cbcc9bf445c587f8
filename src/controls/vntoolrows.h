#pragma once

#include <QList>
#include <QWidget>

class QToolBar;

namespace vn
{

// Bars laid side by side wrap like words: a bar that does not fit the rest of
// its row starts the next one, so a narrow window shows every button on more
// rows instead of hiding the last ones behind the tool bar's overflow arrow.
// The indexes of the bars that start a row after the first, for bars of
// `widths` in `room` pixels; a bar wider than the room has a row of its own.
QList<int> ToolBarRowStarts(const QList<int> &widths, int room);

// A band of tool bars across a window, wrapping into as many rows as its
// width needs; the last bar of each row takes the rest of the row.
class TvnToolBarRows : public QWidget
{
    Q_OBJECT
public:
    explicit TvnToolBarRows(QWidget *parent = nullptr);
    // Adds `bar` (made a child of this band) after the bars already added.
    void AddBar(QToolBar *bar);
};

} // namespace vn
