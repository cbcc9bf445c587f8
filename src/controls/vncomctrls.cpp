#include "controls/vncomctrls.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vn
{

namespace
{

// Shows each column's texts in the alignment its header item carries.
class ColumnAlignmentDelegate : public QStyledItemDelegate
{
public:
    explicit ColumnAlignmentDelegate(QTreeWidget *view) : QStyledItemDelegate(view), m_view(view)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const Qt::Alignment h =
            Qt::Alignment(m_view->headerItem()->textAlignment(index.column())) &
            Qt::AlignHorizontal_Mask;
        option->displayAlignment = (h ? h : Qt::AlignLeft) | Qt::AlignVCenter;
    }

private:
    QTreeWidget *m_view;
};

Qt::Alignment horizontal(const QTreeWidget *view, int column)
{
    const Qt::Alignment h =
        Qt::Alignment(view->headerItem()->textAlignment(column)) & Qt::AlignHorizontal_Mask;
    return h ? h : Qt::AlignLeft;
}

double numberOf(QString text)
{
    text.remove(u',');
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

const QCollator &japaneseCollator()
{
    static const QCollator collator(QLocale(QLocale::Japanese, QLocale::Japan));
    return collator;
}

} // namespace

int CompareListTexts(const QString &first, const QString &second, bool rightAligned)
{
    if (rightAligned) {
        // Compared as they stand: a scaled integer difference would overflow
        // for large counts and call near numbers equal.
        const double a = numberOf(first), b = numberOf(second);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    return japaneseCollator().compare(first, second);
}

// ---------------------------------------------------------------- TvnListView

TvnListView::TvnListView(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(false);
    setColumnCount(0);
    setItemDelegate(new ColumnAlignmentDelegate(this));
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &TvnListView::ColumnClick);
}

int TvnListView::AddColumn(const QString &caption, int width, Qt::Alignment alignment)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    SetColumnAlignment(column, alignment);
    setColumnWidth(column, width);
    return column;
}

Qt::Alignment TvnListView::ColumnAlignment(int column) const
{
    return horizontal(this, column);
}

void TvnListView::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    headerItem()->setTextAlignment(column,
                                   (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    viewport()->update();
}

QTreeWidgetItem *TvnListView::AddItem(const QString &caption, const QStringList &subItems)
{
    auto *item = new QTreeWidgetItem(this);
    item->setText(0, caption);
    for (int i = 0; i < subItems.size(); ++i)
        item->setText(i + 1, subItems[i]);
    return item;
}

void TvnListView::SetSortState(int state)
{
    m_sortState = state;
}

void TvnListView::ColumnClick(int column)
{
    m_sortState = std::abs(m_sortState) == column + 1 ? -m_sortState : column + 1;
    Sort();
}

int TvnListView::CompareItems(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int state) const
{
    const int column = std::abs(state) - 1;
    if (state == 0 || column >= columnCount())
        return 0;
    if (m_compare)
        return m_compare(a, b, state);
    if (state < 0)
        std::swap(a, b);
    return CompareListTexts(a->text(column), b->text(column),
                            ColumnAlignment(column) & Qt::AlignRight);
}

void TvnListView::Sort()
{
    const int state = m_sortState;
    const int column = std::abs(state) - 1;
    if (state == 0 || column >= columnCount())
        return;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, state > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);

    QList<QTreeWidgetItem *> selected = selectedItems();
    QTreeWidgetItem *current = currentItem();
    QList<QTreeWidgetItem *> items;
    items.reserve(topLevelItemCount());
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    while (topLevelItemCount() > 0)
        items.append(takeTopLevelItem(topLevelItemCount() - 1));
    std::reverse(items.begin(), items.end());
    std::stable_sort(items.begin(), items.end(),
                     [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
                         return CompareItems(a, b, state) < 0;
                     });
    addTopLevelItems(items);
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
    setUpdatesEnabled(updates);
}

void TvnListView::Copy()
{
    if (IsEditing())
        return;
    QStringList captions;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            captions << topLevelItem(i)->text(0);
    if (!captions.isEmpty())
        QApplication::clipboard()->setText(captions.join(QStringLiteral("\r\n")));
}

void TvnListView::SetSel(int, int)
{
    if (IsEditing())
        return;
    if (selectionMode() != MultiSelection && selectionMode() != ExtendedSelection)
        return;
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    selectAll();
    setUpdatesEnabled(updates);
}

void TvnListView::keyPressEvent(QKeyEvent *event)
{
    // The view's own copy takes the current cell only.
    if (event == QKeySequence::Copy) {
        Copy();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- TvnTreeNode

TvnTreeNode::TvnTreeNode(const QString &text) : QTreeWidgetItem(Type)
{
    setText(0, text);
}

void TvnTreeNode::SetSubItems(const QStringList &subItems)
{
    m_subItems = subItems;
    emitDataChanged();
}

void TvnTreeNode::SetSubItem(int index, const QString &text)
{
    if (index < 0)
        return;
    while (m_subItems.size() <= index)
        m_subItems.append(QString());
    m_subItems[index] = text;
    emitDataChanged();
}

QVariant TvnTreeNode::data(int column, int role) const
{
    if (column > 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        return column - 1 < m_subItems.size() ? m_subItems[column - 1] : QString();
    return QTreeWidgetItem::data(column, role);
}

void TvnTreeNode::setData(int column, int role, const QVariant &value)
{
    if (column > 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        SetSubItem(column - 1, value.toString());
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

// ---------------------------------------------------------------- TvnTreeView

namespace
{

// Sub-items under their sections: the section's alignment, 5 pixels of
// margin on each side, one line cut with an ellipsis; the owner may draw a
// sub-item itself.
class SubItemDelegate : public QStyledItemDelegate
{
public:
    explicit SubItemDelegate(TvnTreeView *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.column() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        TvnTreeNode *node = TvnTreeView::Node(m_tree->itemFromIndex(index));
        bool defaultDraw = true;
        if (node && m_tree->customDrawSubItem()) {
            // The row's background first, so that an owner who draws only
            // text still shows the selection.
            QStyleOptionViewItem background = option;
            background.text.clear();
            m_tree->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, m_tree);
            m_tree->customDrawSubItem()(painter, option.rect, node, option.state,
                                        index.column() - 1, defaultDraw);
            if (!defaultDraw)
                return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        m_tree->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, m_tree);
        const QRect r = option.rect.adjusted(5, 0, -5, 0);
        const QString shown = o.fontMetrics.elidedText(text, Qt::ElideRight, r.width());
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled)
                                               ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active)
                                               ? QPalette::Active
                                               : QPalette::Inactive;
        painter->save();
        painter->setFont(o.font);
        painter->setPen(o.palette.color(group, (option.state & QStyle::State_Selected)
                                                   ? QPalette::HighlightedText
                                                   : QPalette::Text));
        painter->drawText(r, int(m_tree->SectionAlignment(index.column()) | Qt::AlignVCenter) |
                                 Qt::TextSingleLine,
                          shown);
        painter->restore();
    }

private:
    TvnTreeView *m_tree;
};

} // namespace

TvnTreeView::TvnTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setItemDelegate(new SubItemDelegate(this));
    setEditTriggers(NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
}

void TvnTreeView::SetHeaderSections(const QList<Section> &sections)
{
    setColumnCount(qMax(1, int(sections.size())));
    for (int i = 0; i < sections.size(); ++i) {
        headerItem()->setText(i, sections[i].caption);
        headerItem()->setTextAlignment(
            i, (sections[i].alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        setColumnWidth(i, sections[i].width);
    }
}

Qt::Alignment TvnTreeView::SectionAlignment(int section) const
{
    return horizontal(this, section);
}

TvnTreeNode *TvnTreeView::AddNode(TvnTreeNode *parent, const QString &text,
                                  const QStringList &subItems)
{
    auto *node = new TvnTreeNode(text);
    node->SetSubItems(subItems);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

TvnTreeNode *TvnTreeView::Node(QTreeWidgetItem *item)
{
    return item && item->type() == TvnTreeNode::Type ? static_cast<TvnTreeNode *>(item)
                                                      : nullptr;
}

TvnTreeNode *TvnTreeView::Selected() const
{
    const QList<QTreeWidgetItem *> items = selectedItems();
    return items.isEmpty() ? nullptr : Node(items.first());
}

void TvnTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (m_rightClickSelect) {
            if (item)
                setCurrentItem(item);
            else
                clearSelection();
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !item) {
        // A click beside every node selects none.
        clearSelection();
        setCurrentItem(nullptr);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void TvnTreeView::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    emit Scroll();
}

// ------------------------------------------------------ definition documents

namespace
{

// Keys of two words are the two words written together.
constexpr TvnDocItem kDocItems[DocItemCount] = {
    {"オブジェクト一覧", "OBJECT"},
    {"テーブル定義", "TABLE"},
    {"ビュー定義", "VIEW"},
    {"インデックス定義", "INDEX"},
    {"オブジェクトタイプ", "OBJECTTYPE"},
    {"連番", "SEQ"},
    {"オブジェクト名", "OBJECTNAME"},
    {"スキーマ", "SCHEMA"},
    {"作成日", "CDATE"},
    {"更新日", "UDATE"},
    {"コメント", "COMMENT"},
    {"テーブル名", "TABLENAME"},
    {"格納タイプ", "STORAGETYPE"},
    {"表領域名", "STORAGE"},
    {"LOGGING", "LOGGING"},
    {"PCTFREE", "PCTFREE"},
    {"PCTUSED", "PCTUSED"},
    {"INITRANS", "INITRANS"},
    {"MAXTRANS", "MAXTRANS"},
    {"INIT EXTENT", "INITEXT"},
    {"NEXT EXTENT", "NEXTEXT"},
    {"PCT INCREASE", "PCTINC"},
    {"MIN EXTENT", "MINEXT"},
    {"MAX EXTENT", "MAXEXT"},
    {"FREE LIST", "FLIST"},
    {"FREE GROUP", "FGROUP"},
    {"BUFFER POOL", "BPOOL"},
    {"CACHE", "CACHE"},
    {"PARTITION KEY", "PARTKEY"},
    {"参照", "CROSS"},
    {"被参照", "COVERCROSS"},
    {"ROW MOVEMENT", "ROWMOVEMENT"},
    {"ビュー名", "VIEWNAME"},
    {"DDL文", "DDL"},
    {"インデックス名", "INDEXNAME"},
    {"インデックスタイプ", "INDEXTYPE"},
    {"カラム名", "COLUMNNAME"},
    {"データ型", "DTYPE"},
    {"長さ", "LENGTH"},
    {"精度", "SCALE"},
    {"必須", "NOTNULL"},
    {"デフォルト値", "DEFAULT"},
    {"主キー", "PK"},
    {"制約・索引名", "CONSTNAME"},
    {"制約・索引情報", "CONSTVALUE"},
};

} // namespace

const TvnDocItem *DocItems()
{
    return kDocItems;
}

int FindDocItem(const QString &text, int column)
{
    for (int i = 0; i < DocItemCount; ++i)
        if (text == QString::fromUtf8(column == 0 ? kDocItems[i].Caption : kDocItems[i].Key))
            return i;
    return 0;
}

} // namespace vn
