/*
 * Wraps tool bars into rows the way words wrap in a paragraph. ToolBarRowStarts decides where each
 * new row begins, using only the bars' preferred widths. The private layout feeds it the widths of
 * the visible items and uses the answer twice: to report its height for a given width, and in
 * setGeometry to place the bars row by row. The band widget installs that layout and declares
 * itself height-for-width, so its parent gives it as many rows as its width needs.
 */
#include "controls/vntoolrows.h"

#include <QLayout>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <vector>

namespace vn
{

QList<int> ToolBarRowStarts(const QList<int> &widths, int room)
{
    QList<int> starts;
    int used = 0;
    for (int i = 0; i < widths.size(); ++i) {
        // A row breaks only once it already holds a bar (used > 0), so an over-wide bar stays
        // alone on its row instead of leaving an empty row before it. Example: widths 100, 80, 60
        // in room 170. At index 1, 100+80=180 exceeds 170, so the row breaks there and used
        // restarts at 80. Then 80+60=140 fits, so the answer is {1}.
        if (used > 0 && used + widths[i] > room) {
            starts << i;
            used = 0;
        }
        used += widths[i];
    }
    return starts;
}

namespace
{

// Places its bars by ToolBarRowStarts; its height follows its width.
class TToolBarRowsLayout : public QLayout
{
public:
    explicit TToolBarRowsLayout(QWidget *parent) : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }

    // The layout owns its items through unique_ptr, and takeAt releases that ownership to the
    // caller.
    void addItem(QLayoutItem *item) override { m_items.emplace_back(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override
    {
        return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem *item = m_items[size_t(index)].release();
        m_items.erase(m_items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // heightForWidth runs the same placement as setGeometry without applying it, so the height it
    // reports matches the rows that will actually be laid out.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // All on one row when there is room for it.
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : shownItems()) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        // One bar a row: as narrow as the widest bar's own minimum.
        QSize least;
        for (QLayoutItem *item : shownItems())
            least = least.expandedTo(item->minimumSize());
        return least;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Hidden bars report isEmpty, so they take neither width nor a row.
    QList<QLayoutItem *> shownItems() const
    {
        QList<QLayoutItem *> out;
        for (const auto &item : m_items)
            if (!item->isEmpty())
                out << item.get();
        return out;
    }

    // The height the rows take in `rect`'s width; sets the bars' places when
    // `apply`.
    int place(const QRect &rect, bool apply) const
    {
        const QList<QLayoutItem *> items = shownItems();
        QList<int> widths;
        for (QLayoutItem *item : items)
            widths << item->sizeHint().width();
        QList<int> starts = ToolBarRowStarts(widths, rect.width());
        // Appending the item count closes the last row, so each entry marks the end of a row and
        // the loop walks each row as the range first to end.
        starts << int(items.size());
        int top = rect.top();
        int first = 0;
        for (int end : starts) {
            int height = 0;
            for (int i = first; i < end; ++i)
                height = std::max(height, items[i]->sizeHint().height());
            int left = rect.left();
            for (int i = first; apply && i < end; ++i) {
                // The last bar of each row stretches to the right edge. In a rect starting at x=0
                // and 300 wide, bars of 100 and 80 get 100 and 200. The width actually set is
                // capped at the rect width, so a lone over-wide bar is clipped to the band.
                const int width = i + 1 == end ? std::max(widths[i], rect.right() + 1 - left) : widths[i];
                items[i]->setGeometry(QRect(left, top, std::min(width, rect.width()), height));
                left += width;
            }
            top += height;
            first = end;
        }
        // With apply false only the row heights are summed, and the answer is their total.
        return top - rect.top();
    }

    std::vector<std::unique_ptr<QLayoutItem>> m_items;
};

} // namespace

TvnToolBarRows::TvnToolBarRows(QWidget *parent) : QWidget(parent)
{
    // The layout installs itself on this widget by taking it as its parent, which is why layout()
    // in AddBar returns it.
    new TToolBarRowsLayout(this);
    // Not Fixed: a fixed height would hold the band to its one-row hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TvnToolBarRows::AddBar(QToolBar *bar)
{
    // addWidget wraps the bar in a layout item, makes it a child of this band and passes the item
    // to addItem.
    layout()->addWidget(bar);
}

} // namespace vn
