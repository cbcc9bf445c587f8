#pragma once

#include <QStringList>
#include <QStyle>
#include <QTreeWidget>

#include <functional>

class QPainter;

// The list and tree controls of the windows: a report-style list that sorts
// itself on a column click, copies its selected captions and selects all on
// request; a tree whose rows carry further text columns; and the table of the
// items a definition document can show.
namespace vn
{

// A report-style list. Column 0 holds the caption, column c > 0 the sub-item
// c - 1. A column's alignment (AddColumn) is also how its texts are shown,
// and a right-aligned column sorts as numbers.
class TvnListView : public QTreeWidget
{
    Q_OBJECT
public:
    // The owner's comparison: < 0, 0 or > 0 for `a` before, beside or after
    // `b` under the sort state.
    using CompareFunction =
        std::function<int(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int sortState)>;

    explicit TvnListView(QWidget *parent = nullptr);

    // Appends a column; answers its index.
    int AddColumn(const QString &caption, int width = 100, Qt::Alignment alignment = Qt::AlignLeft);
    Qt::Alignment ColumnAlignment(int column) const;
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    // Appends an item with its caption and sub-items.
    QTreeWidgetItem *AddItem(const QString &caption, const QStringList &subItems = {});

    // +k sorts by column k - 1 ascending, -k descending; 0 leaves the order.
    int SortState() const { return m_sortState; }
    void SetSortState(int state);
    // The column click: the same column flips the direction, another one
    // sorts ascending.
    void ColumnClick(int column);
    // Sorts by the current state (after the owner filled the list).
    void Sort();
    void SetCompareFunction(CompareFunction compare) { m_compare = std::move(compare); }
    // The list's own order of two items under a sort state.
    int CompareItems(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int state) const;

    // The edit commands: the captions of the selected items to the clipboard,
    // one per line joined by CR LF (nothing when none is selected or a
    // caption is being edited); select every item of a multi-select list
    // whatever the arguments.
    void Copy();
    void SetSel(int start, int end);
    bool IsEditing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_sortState = 1;
    CompareFunction m_compare;
};

// Two texts of a list under a column's alignment: right-aligned columns
// compare as numbers (every "," removed, a text that is not a number counting
// as 0), others in the Japanese collation. < 0, 0 or > 0.
int CompareListTexts(const QString &first, const QString &second, bool rightAligned);

// A tree node with a list of sub-item texts, shown in the columns after the
// first; texts beyond the last column are kept for the owner.
class TvnTreeNode : public QTreeWidgetItem
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    explicit TvnTreeNode(const QString &text = {});

    QStringList SubItems() const { return m_subItems; }
    void SetSubItems(const QStringList &subItems);
    void SetSubItem(int index, const QString &text);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    QStringList m_subItems;
};

// A tree whose nodes (TvnTreeNode) carry text columns under the sections of
// its header: section 0 shows the node, section i the sub-item i - 1, each in
// the section's alignment with margins of 5 pixels.
class TvnTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    struct Section {
        QString caption;
        int width = 100;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    // May paint sub-item `subItem` itself and clear `defaultDraw`.
    using CustomDrawSubItem = std::function<void(QPainter *painter, const QRect &rect,
                                                 TvnTreeNode *node, QStyle::State state,
                                                 int subItem, bool &defaultDraw)>;

    explicit TvnTreeView(QWidget *parent = nullptr);

    QHeaderView *HeaderControl() const { return header(); }
    void SetHeaderSections(const QList<Section> &sections);
    Qt::Alignment SectionAlignment(int section) const;

    TvnTreeNode *AddNode(TvnTreeNode *parent, const QString &text,
                         const QStringList &subItems = {});
    static TvnTreeNode *Node(QTreeWidgetItem *item);
    TvnTreeNode *Selected() const;

    bool RightClickSelect() const { return m_rightClickSelect; }
    void SetRightClickSelect(bool on) { m_rightClickSelect = on; }

    void SetCustomDrawSubItem(CustomDrawSubItem handler) { m_customDraw = std::move(handler); }
    const CustomDrawSubItem &customDrawSubItem() const { return m_customDraw; }

signals:
    // After every horizontal or vertical scroll.
    void Scroll();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool m_rightClickSelect = false;
    CustomDrawSubItem m_customDraw;
};

// The items a definition document can show.
inline constexpr int DocItemCount = 45;
struct TvnDocItem {
    const char *Caption;
    const char *Key;
};
// The table in row order.
const TvnDocItem *DocItems();
// The first row whose caption (column 0) or key (column 1) equals the text
// exactly; 0 when none does, so that stored documents naming an unknown item
// read as row 0 as they always have.
int FindDocItem(const QString &text, int column);

} // namespace vn
