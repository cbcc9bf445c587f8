/*
 * The storage page of the object editors: a strip that picks the storage type and the table-wide
 * flags, over a stack of four pages (segment attributes with the index organization's overflow
 * segment, partition and subpartition grids, a cluster with its columns, and a temporary table's
 * on-commit choice). Values() reads every widget into one TStorageValues and ShowValues() writes
 * one back; m_model keeps the context, the loaded values and the originals, and the DDL methods
 * pass the current values and the originals to free functions that build the statements.
 * LoadStorage must come first, since it sets the context and, on the first load only, fills the
 * storage-type choices. LoadStorageDetails then shows the object's values, and SaveOriginal makes
 * them the baseline for change detection and ALTER statements. Edits mark the owning form changed,
 * and m_loading keeps the storage-type handler quiet while the frame sets the combo itself.
 */
#include "editors/tables/rstorage.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/ffldlist.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vn
{

// One flag for the whole process, handed out by reference so that callers set and clear it. While
// it is set, GetStorageDDL forces the owner form's ScriptMode to 0 before it builds statements.
bool &TableRecreating()
{
    static bool flag = false;
    return flag;
}

namespace
{

// The unit and pool combos store their choice as an index (InitUnit, NextUnit, BufPool), so the
// order of these lists gives those numbers their meaning: unit 0 is MB, 1 KB, 2 B; pool 0 is KEEP.
const QStringList Units{u"MB"_qs, u"KB"_qs, u"B"_qs};
const QStringList Pools{u"KEEP"_qs, u"RECYCLE"_qs, u"DEFAULT"_qs};

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

// Sets the Qt object name and returns the widget, so that creating and naming fit in one
// expression. Later findChild lookups, such as the panel headers', depend on these names.
template <class T> T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

TvnNumEdit *numEdit(QWidget *parent, const char *name, int width = 60)
{
    auto *e = named(new TvnNumEdit(parent), name);
    e->setFixedWidth(width);
    return e;
}

// Starts with no selection (index -1), so a unit or pool that was never set reads back as -1 in
// values() rather than as the first item.
TvnComboBox *dropList(QWidget *parent, const char *name, const QStringList &items, int width = 60)
{
    auto *c = named(new TvnComboBox(parent), name);
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->setFixedWidth(width);
    return c;
}

// An editable name box that turns typed text to upper case, used for tablespace and cluster names.
TvnComboBox *nameBox(QWidget *parent, const char *name)
{
    auto *c = named(new TvnComboBox(parent), name);
    c->setEditable(true);
    c->setCharCase(TvnComboBox::ecUpperCase);
    c->setMinimumWidth(160);
    return c;
}

// `image` is an index into the main image list, passed through MainImage.
QToolButton *storageButton(QToolBar *bar, const char *name, const QString &hint, int image)
{
    auto *b = named(new QToolButton(bar), name);
    b->setIcon(MainImage(image));
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
}

// The attribute boxes of one segment, laid out in a grid; the overflow
// group repeats them.
struct SegmentBoxes
{
    // The fields must stay in this order: segmentOf fills them by position.
    TvnComboBox *tbs;
    TvnNumEdit *init;
    TvnComboBox *initUnit;
    TvnNumEdit *next;
    TvnComboBox *nextUnit;
    TvnNumEdit *pctInc, *min, *max, *list, *listG;
    TvnComboBox *bufPool;
    TvnNumEdit *pctFree, *pctUsed, *trnInit, *trnMax;

    // Edits are read as raw text, so an empty box means no value was given. Combos are read by
    // index, so a combo with no selection gives -1.
    TSegmentAttrs values() const
    {
        TSegmentAttrs a;
        a.Tablespace = tbs->currentText();
        a.Init = init->text();
        a.InitUnit = initUnit->currentIndex();
        a.Next = next->text();
        a.NextUnit = nextUnit->currentIndex();
        a.PctInc = pctInc->text();
        a.Min = min->text();
        a.Max = max->text();
        a.List = list->text();
        a.ListG = listG->text();
        a.BufPool = bufPool->currentIndex();
        a.PctFree = pctFree->text();
        a.PctUsed = pctUsed->text();
        a.TrnInit = trnInit->text();
        a.TrnMax = trnMax->text();
        return a;
    }
    // The inverse of values(). An index of -1 clears a combo's selection.
    void show(const TSegmentAttrs &a) const
    {
        tbs->setCurrentText(a.Tablespace);
        init->setText(a.Init);
        initUnit->setCurrentIndex(a.InitUnit);
        next->setText(a.Next);
        nextUnit->setCurrentIndex(a.NextUnit);
        pctInc->setText(a.PctInc);
        min->setText(a.Min);
        max->setText(a.Max);
        list->setText(a.List);
        listG->setText(a.ListG);
        bufPool->setCurrentIndex(a.BufPool);
        pctFree->setText(a.PctFree);
        pctUsed->setText(a.PctUsed);
        trnInit->setText(a.TrnInit);
        trnMax->setText(a.TrnMax);
    }
    // The fifteen boxes in one list. It is used to enable or disable the overflow group as a
    // whole, to connect every box to OnChange, and to save every box's original value.
    QList<QWidget *> all() const
    {
        return {tbs, init, initUnit, next, nextUnit, pctInc, min, max, list, listG, bufPool, pctFree, pctUsed,
                trnInit, trnMax};
    }
};

// Picks either the boxes of the main segment or those of the overflow group. The brace lists are
// aggregate initialization, so each entry must line up with the SegmentBoxes field at the same
// position.
SegmentBoxes segmentOf(const TfraStorage *f, bool overflow)
{
    if (overflow)
        return {f->cmbIOTTBS,    f->txtIOTInit,    f->cmbIOTInit,    f->txtIOTNext,  f->cmbIOTNext,
                f->txtIOTPctInc, f->txtIOTMin,     f->txtIOTMax,     f->txtIOTList,  f->txtIOTListG,
                f->cmbIOTBufPool, f->txtIOTPctFree, f->txtIOTPctUsed, f->txtIOTTrnInit, f->txtIOTTrnMax};
    return {f->cmbTBS,    f->txtInit,    f->cmbInit,    f->txtNext,  f->cmbNext,
            f->txtPctInc, f->txtMin,     f->txtMax,     f->txtList,  f->txtListG,
            f->cmbBufPool, f->txtPctFree, f->txtPctUsed, f->txtTrnInit, f->txtTrnMax};
}

// Lays the boxes of one segment out in rows; the labels that the frame
// hides by kind and release come back.
struct SegmentLabels
{
    // The labels applyVisibility shows or hides with their boxes. pctUsed2 is the "%" after the
    // used box.
    QLabel *list, *listG, *bufPool, *pctUsed, *pctUsed2;
};
// Six rows of label and box pairs, which keeps both segments' grids identical. Column 9 takes the
// spare width, so the boxes stay packed at the left.
SegmentLabels layoutSegment(QGridLayout *grid, const SegmentBoxes &b, QWidget *parent)
{
    SegmentLabels l{};
    // `span` widens a box across several grid columns. The tablespace box spans 3 and the
    // maximum-extents box spans 2.
    auto put = [&](QWidget *w, int row, int col, int span = 1) { grid->addWidget(w, row, col, 1, span); };
    auto text = [&](const QString &t, int row, int col) {
        QLabel *lbl = label(t, parent);
        put(lbl, row, col);
        return lbl;
    };
    text(u"表領域"_qs, 0, 0);
    put(b.tbs, 0, 1, 3);
    text(u"初期サイズ"_qs, 1, 0);
    put(b.init, 1, 1);
    put(b.initUnit, 1, 2);
    text(u"追加サイズ"_qs, 1, 3);
    put(b.next, 1, 4);
    put(b.nextUnit, 1, 5);
    text(u"増加率"_qs, 1, 6);
    put(b.pctInc, 1, 7);
    text(u"%"_qs, 1, 8);
    text(u"エクステント数　初期"_qs, 2, 0);
    put(b.min, 2, 1);
    text(u"最大"_qs, 2, 3);
    put(b.max, 2, 4, 2);
    // Only the labels of rows 3 and 4 that come and go with the kind and release are returned; the
    // others stay shown.
    l.list = text(u"空きﾘｽﾄ数"_qs, 3, 0);
    put(b.list, 3, 1);
    l.listG = text(u"ｸﾞﾙｰﾌﾟ"_qs, 3, 3);
    put(b.listG, 3, 4);
    l.bufPool = text(u"ﾊﾞｯﾌｧﾌﾟｰﾙ"_qs, 3, 6);
    put(b.bufPool, 3, 7, 2);
    text(u"空き"_qs, 4, 0);
    put(b.pctFree, 4, 1);
    text(u"%"_qs, 4, 2);
    l.pctUsed = text(u"使用"_qs, 4, 3);
    put(b.pctUsed, 4, 4);
    l.pctUsed2 = text(u"%"_qs, 4, 5);
    text(u"ﾄﾗﾝ数　初期"_qs, 5, 0);
    put(b.trnInit, 5, 1);
    text(u"最大"_qs, 5, 3);
    put(b.trnMax, 5, 4);
    // The stretch column lies past the widest row (columns 0 to 8).
    grid->setColumnStretch(9, 1);
    return l;
}

// The partition grid's captions in column order. Each is paired by position with PartitionWidths.
const QStringList PartitionHeader{u"パーティション名"_qs, u"上限値"_qs, u"PCTFREE"_qs,    u"PCTUSED"_qs,
                                  u"INITRANS"_qs,        u"MAXTRANS"_qs, u"表領域"_qs,     u"初期ｻｲｽﾞ"_qs,
                                  u"追加ｻｲｽﾞ"_qs,        u"初期数"_qs,   u"最大数"_qs,     u"増加率"_qs,
                                  u"空きﾘｽﾄ"_qs,         u"空きｸﾞﾙｰﾌﾟ"_qs, u"ﾊﾞｯﾌｧﾌﾟｰﾙ"_qs};
// Widths in pixels at the form's design scale. fitColumns may widen any of them.
const QList<int> PartitionWidths{303, 194, 64, 64, 64, 64, 194, 64, 64, 64, 64, 64, 64, 72, 71};
const QStringList SubHeader{u"パーティション名"_qs, u"サブパーティション名"_qs, u"上限値"_qs, u"表領域"_qs};
// The four subpartition captions and their widths, also paired by position.
const QList<int> SubWidths{140, 167, 192, 184};

// The form's column widths, each widened where its header's text would
// not fit in the grid's font.
void fitColumns(TvnStringGrid *grid, const QList<int> &widths)
{
    // Takes the larger of the given width and the header's size hint. For example, a width of 64
    // with a hint of 80 gives 80, and a hint of 50 keeps 64.
    for (int c = 0; c < widths.size(); ++c)
        grid->SetColWidths(c, std::max(widths[c], grid->horizontalHeader()->sectionSizeHint(c)));
}

} // namespace

// Builds every page up front and switches between them later. Handlers are connected only after
// all widgets exist, and the first paintInapplicable runs while the context still holds no loaded
// kind.
TfraStorage::TfraStorage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"fraStorage"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The storage type strip.
    pnlStorageType = named(new QWidget(this), "pnlStorageType");
    auto *strip = new QHBoxLayout(pnlStorageType);
    strip->setContentsMargins(4, 2, 4, 2);
    lblStorageType = named(label(u"格納方法"_qs, pnlStorageType), "lblStorageType");
    cmbStorageType = dropList(pnlStorageType, "cmbStorageType",
                              {u"標準"_qs, u"パーティション"_qs, u"ローカルパーティション"_qs, u"クラスタ"_qs}, 230);
    chkCache = named(new TvnCheckBox(pnlStorageType), "chkCache");
    chkCache->setText(u"キャッシュ"_qs);
    chkLogging = named(new TvnCheckBox(pnlStorageType), "chkLogging");
    chkLogging->setText(u"REDOに記録"_qs);
    // Logging starts checked and every other flag starts unchecked. The compress box stays hidden
    // until applyVisibility allows it.
    chkLogging->setChecked(true);
    chkRowMovement = named(new TvnCheckBox(pnlStorageType), "chkRowMovement");
    chkRowMovement->setText(u"行移動"_qs);
    chkCompress = named(new TvnCheckBox(pnlStorageType), "chkCompress");
    chkCompress->setText(u"圧縮"_qs);
    chkCompress->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{lblStorageType, cmbStorageType, chkCache, chkLogging,
                                                       chkRowMovement, chkCompress})
        strip->addWidget(w);
    strip->addStretch(1);
    layout->addWidget(pnlStorageType);

    // The stack's pages are later chosen by widget pointer, never by index, so the order of
    // addWidget calls carries no meaning.
    pagStorage = named(new QStackedWidget(this), "pagStorage");
    layout->addWidget(pagStorage, 1);

    // The default page: the segment's attributes, and the index
    // organization's threshold, mapping table and overflow segment.
    tabDefault = named(new QWidget(pagStorage), "tabDefault");
    auto *def = new QVBoxLayout(tabDefault);
    auto *attrs = new QGridLayout;
    cmbTBS = nameBox(tabDefault, "cmbTBS");
    txtInit = numEdit(tabDefault, "txtInit");
    cmbInit = dropList(tabDefault, "cmbInit", Units);
    txtNext = numEdit(tabDefault, "txtNext");
    cmbNext = dropList(tabDefault, "cmbNext", Units);
    txtPctInc = numEdit(tabDefault, "txtPctInc");
    txtMin = numEdit(tabDefault, "txtMin");
    txtMax = numEdit(tabDefault, "txtMax", 90);
    txtList = numEdit(tabDefault, "txtList");
    txtListG = numEdit(tabDefault, "txtListG");
    cmbBufPool = dropList(tabDefault, "cmbBufPool", Pools, 90);
    txtPctFree = numEdit(tabDefault, "txtPctFree");
    txtPctUsed = numEdit(tabDefault, "txtPctUsed");
    txtTrnInit = numEdit(tabDefault, "txtTrnInit");
    txtTrnMax = numEdit(tabDefault, "txtTrnMax");
    const SegmentLabels labels = layoutSegment(attrs, segmentOf(this, false), tabDefault);
    lblList = named(labels.list, "lblList");
    lblListG = named(labels.listG, "lblListG");
    lblBufPool = named(labels.bufPool, "lblBufPool");
    lblPctUsed = named(labels.pctUsed, "lblPctUsed");
    lblPctUsed2 = named(labels.pctUsed2, "lblPctUsed2");
    // The row below the six rows (0 to 5) that layoutSegment fills.
    const int r = 6;
    chkMapping = named(new TvnCheckBox(tabDefault), "chkMapping");
    chkMapping->setText(u"マッピング表"_qs);
    lblPctThreshold = named(label(u"しきい値"_qs, tabDefault), "lblPctThreshold");
    txtPctThreshold = numEdit(tabDefault, "txtPctThreshold");
    // At most two digits, so the threshold can be 0 to 99. The box stays disabled until
    // chkOverFlowClick enables it with the overflow box.
    txtPctThreshold->setMaxLength(2);
    txtPctThreshold->setEnabled(false);
    lblPctThreshold2 = named(label(u"%"_qs, tabDefault), "lblPctThreshold2");
    chkOverFlow = named(new TvnCheckBox(tabDefault), "chkOverFlow");
    chkOverFlow->setText(u"オーバーフロー記憶域あり"_qs);
    attrs->addWidget(chkMapping, r, 0);
    attrs->addWidget(lblPctThreshold, r, 3);
    attrs->addWidget(txtPctThreshold, r, 4);
    attrs->addWidget(lblPctThreshold2, r, 5);
    attrs->addWidget(chkOverFlow, r, 6, 1, 3);
    def->addLayout(attrs);

    grpOverFlow = named(new QGroupBox(u"オーバフロー記憶域"_qs, tabDefault), "grpOverFlow");
    auto *over = new QGridLayout(grpOverFlow);
    cmbIOTTBS = nameBox(grpOverFlow, "cmbIOTTBS");
    txtIOTInit = numEdit(grpOverFlow, "txtIOTInit");
    cmbIOTInit = dropList(grpOverFlow, "cmbIOTInit", Units);
    txtIOTNext = numEdit(grpOverFlow, "txtIOTNext");
    cmbIOTNext = dropList(grpOverFlow, "cmbIOTNext", Units);
    txtIOTPctInc = numEdit(grpOverFlow, "txtIOTPctInc");
    txtIOTMin = numEdit(grpOverFlow, "txtIOTMin");
    txtIOTMax = numEdit(grpOverFlow, "txtIOTMax", 90);
    txtIOTList = numEdit(grpOverFlow, "txtIOTList");
    txtIOTListG = numEdit(grpOverFlow, "txtIOTListG");
    cmbIOTBufPool = dropList(grpOverFlow, "cmbIOTBufPool", Pools, 90);
    txtIOTPctFree = numEdit(grpOverFlow, "txtIOTPctFree");
    txtIOTPctUsed = numEdit(grpOverFlow, "txtIOTPctUsed");
    txtIOTTrnInit = numEdit(grpOverFlow, "txtIOTTrnInit");
    txtIOTTrnMax = numEdit(grpOverFlow, "txtIOTTrnMax");
    // The overflow segment's labels are not kept. The visibility rules therefore reach only the
    // main segment's rows, and the overflow group shows or hides as a whole.
    layoutSegment(over, segmentOf(this, true), grpOverFlow);
    // Disabled from the start to match the unchecked overflow box; chkOverFlowClick toggles them
    // together.
    for (QWidget *w : segmentOf(this, true).all())
        w->setEnabled(false);
    def->addWidget(grpOverFlow);
    def->addStretch(1);
    pagStorage->addWidget(tabDefault);

    // The partition page: key columns, partitions, and for composite types
    // the subpartitions below a splitter.
    tabPartition = named(new QWidget(pagStorage), "tabPartition");
    auto *partLayout = new QVBoxLayout(tabPartition);
    partLayout->setContentsMargins(0, 0, 0, 0);
    splPartition = named(new QSplitter(Qt::Vertical, tabPartition), "splPartition");
    partLayout->addWidget(splPartition);
    // Builds one panel of the splitter: a header with the key-column edit and a toolbar for the
    // field list, insert and delete buttons, and a grid below it. The references it receives are
    // set to the new widgets.
    auto gridPanel = [this](const char *panel, const char *header, TvnStrEdit *&key, QToolBar *&bar,
                            const char *barName, QToolButton *&field, QToolButton *&ins, QToolButton *&del,
                            const char *fieldName, const char *insName, const char *delName,
                            TvnStringGrid *&grid, const char *gridName) {
        auto *p = named(new QWidget(splPartition), panel);
        auto *v = new QVBoxLayout(p);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto *h = named(new QWidget(p), header);
        auto *hl = new QHBoxLayout(h);
        hl->setContentsMargins(2, 2, 2, 2);
        hl->addWidget(label(u" 項目名"_qs, h));
        // The key edit's name comes from the grid's name. Its fourth character is 'S' in
        // "grdSubPartition" and 'P' in "grdPartition".
        key = named(new TvnStrEdit(h), gridName[3] == 'S' ? "txtSubPartItem" : "txtPartItem");
        hl->addWidget(key, 1);
        bar = named(new QToolBar(h), barName);
        bar->setIconSize(QSize(16, 16));
        field = storageButton(bar, fieldName, u"項目一覧"_qs, 12);
        ins = storageButton(bar, insName, u"パーティションの追加"_qs, 39);
        del = storageButton(bar, delName, u"パーティションの削除"_qs, 40);
        hl->addWidget(bar);
        v->addWidget(h);
        grid = named(new TvnStringGrid(p), gridName);
        // Row 0 is the fixed header row, so every loop over data rows in this frame starts at row
        // 1.
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetGridMode(geAccess);
        grid->SetDefaultRowHeight(18);
        v->addWidget(grid, 1);
        splPartition->addWidget(p);
        return p;
    };
    pnlPartition = gridPanel("pnlPartition", "pnlPartitionHeader", txtPartItem, tolField, "tolField", btnField,
                             btnPartIns, btnPartDel, "btnField", "btnPartIns", "btnPartDel", grdPartition,
                             "grdPartition");
    // The lambda returns only the panel, so its header widget is found again by the object name
    // given above.
    pnlPartitionHeader = pnlPartition->findChild<QWidget *>(u"pnlPartitionHeader"_qs);
    pnlSubPartition = gridPanel("pnlSubPartition", "pnlSubPartitionHeader", txtSubPartItem, ToolBar1, "ToolBar1",
                                btnSubField, btnSubPartIns, btnSubPartDel, "btnSubField", "btnSubPartIns",
                                "btnSubPartDel", grdSubPartition, "grdSubPartition");
    pnlSubPartitionHeader = pnlSubPartition->findChild<QWidget *>(u"pnlSubPartitionHeader"_qs);
    // Shown by cmbStorageTypeChange for composite types, and for a local index on a composite
    // table.
    pnlSubPartition->hide();
    grdPartition->SetColCount(PartCol::Count);
    // Two rows: the header and one empty entry row. gridTextSet adds a row whenever the last one
    // gets text.
    grdPartition->SetRowCount(2);
    grdPartition->SetHeader(PartitionHeader);
    fitColumns(grdPartition, PartitionWidths);
    // The pick-list and drop-list items come from the SetGetPickListItems callbacks below.
    grdPartition->SetColumnStyle(PartCol::Tablespace, gePickList);
    grdPartition->SetColumnStyle(PartCol::BufferPool, geDropList);
    grdSubPartition->SetColCount(SubCol::Count);
    grdSubPartition->SetRowCount(2);
    grdSubPartition->SetHeader(SubHeader);
    fitColumns(grdSubPartition, SubWidths);
    grdSubPartition->SetColumnStyle(SubCol::Partition, gePickList);
    grdSubPartition->SetColumnStyle(SubCol::Tablespace, gePickList);
    pagStorage->addWidget(tabPartition);

    // The cluster page.
    tabCluster = named(new QWidget(pagStorage), "tabCluster");
    auto *clu = new QVBoxLayout(tabCluster);
    auto *cluRow = new QHBoxLayout;
    cluRow->addWidget(label(u"クラスタ"_qs, tabCluster));
    cmbCluster = nameBox(tabCluster, "cmbCluster");
    cluRow->addWidget(cmbCluster);
    cluRow->addStretch(1);
    clu->addLayout(cluRow);
    lstColumn = named(new QTreeWidget(tabCluster), "lstColumn");
    lstColumn->setRootIsDecorated(false);
    // Name, type and length. The fourth header is left empty, and the length column is
    // right-aligned like its cells.
    lstColumn->setHeaderLabels({u"項目名"_qs, u"型"_qs, u"長さ"_qs, QString()});
    lstColumn->setColumnWidth(0, 200);
    lstColumn->setColumnWidth(1, 100);
    lstColumn->setColumnWidth(2, 91);
    lstColumn->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    clu->addWidget(lstColumn, 1);
    pagStorage->addWidget(tabCluster);

    // The temporary page.
    tabTemporary = named(new QWidget(pagStorage), "tabTemporary");
    auto *tmp = new QVBoxLayout(tabTemporary);
    grpOnCommit = named(new QGroupBox(u"データ保持期間"_qs, tabTemporary), "grpOnCommit");
    auto *oc = new QVBoxLayout(grpOnCommit);
    rdoTransaction = named(new TvnRadioButton(grpOnCommit), "rdoTransaction");
    rdoTransaction->setText(u"コミット後にデータ削除"_qs);
    rdoSession = named(new TvnRadioButton(grpOnCommit), "rdoSession");
    rdoSession->setText(u"セッション終了後にデータ削除"_qs);
    // Starts from the model's default, so a fresh frame's Values() equals a default TStorageValues
    // for this choice.
    rdoTransaction->setChecked(TStorageValues{}.OnCommitTransaction);
    oc->addWidget(rdoTransaction);
    oc->addWidget(rdoSession);
    tmp->addWidget(grpOnCommit);
    tmp->addStretch(1);
    pagStorage->addWidget(tabTemporary);
    pagStorage->setCurrentWidget(tabDefault);

    // Handlers.
    connect(cmbStorageType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cmbStorageTypeChange();
    });
    for (TvnCheckBox *c : {chkCache, chkLogging, chkRowMovement, chkCompress, chkMapping})
        connect(c, &QCheckBox::toggled, this, &TfraStorage::OnChange);
    connect(chkOverFlow, &QCheckBox::toggled, this, &TfraStorage::chkOverFlowClick);
    for (TvnRadioButton *b : {rdoTransaction, rdoSession})
        connect(b, &QRadioButton::toggled, this, &TfraStorage::OnChange);
    // Boxes of both segments that are neither a TvnStrEdit nor a TvnComboBox get no handler.
    for (const bool overflow : {false, true})
        for (QWidget *w : segmentOf(this, overflow).all()) {
            if (auto *e = qobject_cast<TvnStrEdit *>(w))
                connect(e, &TvnStrEdit::changed, this, &TfraStorage::OnChange);
            else if (auto *c = qobject_cast<TvnComboBox *>(w))
                connect(c, &TvnComboBox::changed, this, &TfraStorage::OnChange);
        }
    // The cast gives the initializer list one element type, since txtPctThreshold is declared as a
    // TvnNumEdit.
    for (TvnStrEdit *e : {static_cast<TvnStrEdit *>(txtPctThreshold), txtPartItem, txtSubPartItem})
        connect(e, &TvnStrEdit::changed, this, &TfraStorage::OnChange);
    connect(cmbCluster, &TvnComboBox::changed, this, &TfraStorage::OnChange);
    // One handler serves both grids; the flag picks the subpartition side.
    connect(btnField, &QToolButton::clicked, this, [this] { btnFieldClick(false); });
    connect(btnSubField, &QToolButton::clicked, this, [this] { btnFieldClick(true); });
    connect(btnPartIns, &QToolButton::clicked, this, [this] { btnPartInsClick(false); });
    connect(btnSubPartIns, &QToolButton::clicked, this, [this] { btnPartInsClick(true); });
    connect(btnPartDel, &QToolButton::clicked, this, [this] { btnPartDelClick(false); });
    connect(btnSubPartDel, &QToolButton::clicked, this, [this] { btnPartDelClick(true); });
    // Each committed cell edit may grow the grid and updates the form's changed flag.
    connect(grdPartition, &TvnStringGrid::EditTextSet, this,
            [this](int col, int row, const QString &) { gridTextSet(grdPartition, col, row); });
    connect(grdSubPartition, &TvnStringGrid::EditTextSet, this,
            [this](int col, int row, const QString &) { gridTextSet(grdSubPartition, col, row); });
    // Names are typed in upper case unless the user keeps them as typed.
    auto upperNames = [](TvnStringGrid *grid, QList<int> cols) {
        QObject::connect(grid, &TvnStringGrid::ShowEditor, grid, [cols](int col, TvnInplaceEditor *editor, int) {
            if (!cols.contains(col) || SubSettings::userLowerName())
                return;
            QObject::connect(editor, &QLineEdit::textEdited, editor, [editor](const QString &text) {
                const QString upper = AsciiUpper(text);
                // Returning when nothing changed keeps the caret and the undo history as they are.
                // setText does not emit textEdited, so the handler cannot loop.
                if (upper == text)
                    return;
                const int pos = editor->cursorPosition();
                editor->setText(upper);
                editor->setCursorPosition(pos);
            });
        });
    };
    upperNames(grdPartition, {PartCol::Name});
    upperNames(grdSubPartition, {SubCol::Partition, SubCol::Name});
    // Buffer-pool cells offer the fixed pools. Tablespace cells offer the object window's
    // tablespaces, or nothing when the frame has no owner form or window.
    grdPartition->SetGetPickListItems([this](int col, int, QStringList &items) {
        if (col == PartCol::BufferPool) {
            items = Pools;
        } else if (col == PartCol::Tablespace) {
            if (TvnForm *f = ownerForm(); f && f->ObjectWindow())
                f->ObjectWindow()->GetTablespaceList(items);
        }
    });
    grdSubPartition->SetGetPickListItems([this](int col, int, QStringList &items) {
        // Offers the distinct, non-empty partition names in grid order. For example, rows P1, P2,
        // P1 and an empty row give P1 and P2.
        if (col == SubCol::Partition) {
            for (int r = 1; r < grdPartition->RowCount(); ++r) {
                const QString n = grdPartition->Cells(PartCol::Name, r);
                if (!n.isEmpty() && !items.contains(n))
                    items << n;
            }
        } else if (col == SubCol::Tablespace) {
            if (TvnForm *f = ownerForm(); f && f->ObjectWindow())
                f->ObjectWindow()->GetTablespaceList(items);
        }
    });
    paintInapplicable();
}

// Builds a parentless tab holding a new frame and inserts it into `pages` at `index`; insertTab
// reparents the tab. The caller gets the tab through `tab` and the frame as the result.
TfraStorage *TfraStorage::AddPage(QTabWidget *pages, int index, QWidget *&tab)
{
    tab = new QWidget;
    tab->setObjectName(u"tabStorage"_qs);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TfraStorage(tab);
    frame->setObjectName(u"fraStorage"_qs);
    layout->addWidget(frame);
    pages->insertTab(index, tab, u"領域情報"_qs);
    return frame;
}

TfraStorage::~TfraStorage() = default;

// The nearest TvnForm among the ancestors, or null when the frame is not on one. Every caller then
// skips its form-related work.
TvnForm *TfraStorage::ownerForm() const
{
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *form = qobject_cast<TvnForm *>(p))
            return form;
    return nullptr;
}

// Without a window, the lob storage is loaded as for a user who is not a DBA.
void TfraStorage::GetLobStorageDDL(const QString &owner, const QString &table, QStringList &lines) const
{
    TfrmObject *window = ownerForm() ? ownerForm()->ObjectWindow() : nullptr;
    vn::GetLobStorageDDL(LoadLobStorage(owner, table, window && window->IsDBA, reader()), lines);
}

// Runs the SQL with its binds through the window's query and returns every row as a list of field
// texts. Without a window it returns no rows. The query is closed both at the end and on an
// exception, and the exception is passed on.
TDictReader ConnectionReader(TfrmObject *window)
{
    return [window](const QString &sql, const QStringList &binds) {
        QList<QStringList> rows;
        if (!window)
            return rows;
        access::TvnOraQuery *q = window->OpenQueryParams(sql, binds);
        try {
            for (; !q->Eof(); q->Next()) {
                QStringList r;
                for (int i = 0; i < q->Fields().Count(); ++i)
                    r << q->Fields()[i]->AsString();
                rows << r;
            }
        } catch (...) {
            q->Close();
            throw;
        }
        q->Close();
        return rows;
    };
}

// A reader stored in m_reader takes precedence. Otherwise a connection reader is built for each
// call from the current owner form's window, so a frame moved to another form reads through that
// form's connection.
TDictReader TfraStorage::reader() const
{
    if (m_reader)
        return m_reader;
    return ConnectionReader(ownerForm() ? ownerForm()->ObjectWindow() : nullptr);
}

void TfraStorage::setChanged()
{
    if (TvnForm *f = ownerForm())
        f->SetChanged(true);
}

void TfraStorage::OnChange()
{
    setChanged();
}

// For an index, the table owner comes from the form's table-owner box; for any other kind it comes
// from the schema box. The box is found by object name, and the result is empty when there is no
// form or no such box.
QString TfraStorage::baseOwner() const
{
    TvnForm *f = ownerForm();
    if (!f)
        return {};
    const char *box = f->ImageIndex() == ObjectKind::Index ? "cmbTableOwner" : "cmbSchema";
    auto *c = f->findChild<QComboBox *>(QString::fromLatin1(box));
    return c ? c->currentText() : QString();
}

QString TfraStorage::baseTable() const
{
    TvnForm *f = ownerForm();
    auto *c = f ? f->findChild<QComboBox *>(u"cmbTableName"_qs) : nullptr;
    return c ? c->currentText() : QString();
}

TStorageContext TfraStorage::context() const
{
    return m_model.Context;
}

// Output settings follow the form's ScriptMode; any non-zero mode counts as script output.
TStorageOutput TfraStorage::output() const
{
    TvnForm *f = ownerForm();
    return TStorageOutput::FromSettings(f && f->ScriptMode != 0);
}

// Refreshes the model for the object. The storage-type choices and the index's extra grid columns
// are set up only on the first call.
void TfraStorage::LoadStorage(const QString &owner, const QString &name)
{
    // What the object showed before is no longer known to be true.
    m_keyCompress.clear();
    // A context kind of -1 means nothing has been loaded yet.
    const bool first = m_model.Context.ObjectKind == -1;
    TvnForm *f = ownerForm();
    TfrmObject *window = f ? f->ObjectWindow() : nullptr;
    // Without a form, the kind and server versions already in the context are kept.
    const int kind = f ? f->ImageIndex() : m_model.Context.ObjectKind;
    const bool indexLike = kind == ObjectKind::Index || kind == ObjectKind::Constraint;
    // An index or constraint also passes its table's owner and name; other kinds pass empty ones.
    m_model.LoadStorage(owner, name, kind, window ? window->ServerVersion : m_model.Context.ServerVersion,
                        window ? window->ServerVersionFull : m_model.Context.ServerVersionFull,
                        indexLike ? baseOwner() : QString(), indexLike ? baseTable() : QString(), reader());
    if (!first)
        return;
    // Filling the choices moves the combo's index. The guard keeps cmbStorageTypeChange from
    // running before any details are loaded.
    m_loading = true;
    cmbStorageType->clear();
    cmbStorageType->addItems(m_model.Choices);
    cmbStorageType->setCurrentIndex(0);
    m_loading = false;
    const bool index = kind == ObjectKind::Index;
    // An index gets one more column in each grid, 200 pixels wide, for the fragmentation state.
    // Because this runs only on the first load, the column is never added twice.
    if (index) {
        grdPartition->SetColCount(PartCol::Count + 1);
        grdPartition->SetCells(PartCol::Count, 0, u"断片化状態"_qs);
        grdPartition->SetColWidths(PartCol::Count, 200);
        grdSubPartition->SetColCount(SubCol::Count + 1);
        grdSubPartition->SetCells(SubCol::Count, 0, u"断片化状態"_qs);
        grdSubPartition->SetColWidths(SubCol::Count, 200);
    }
    applyVisibility();
}

int TfraStorage::GetStorageType() const
{
    return StorageTypeCode(cmbStorageType->currentText());
}

// Reads the table's partition type from the first row's two fields; a table with no row gives 0.
int TfraStorage::GetTablePartitionType(const QString &owner, const QString &table)
{
    const QList<QStringList> rows = reader()(TablePartitionTypeQuery(m_model.Context.ServerVersion), {owner, table});
    return rows.isEmpty() ? 0 : PartitionTypeCode(rows[0].value(0), rows[0].value(1));
}

// Seeds the model with what the widgets show, lets it load the object's details, and shows the
// result. A disabled model also gets the Temporary choice, so that findText in ShowValues can
// select it.
void TfraStorage::LoadStorageDetails()
{
    SQLWaitCursor wait;
    m_model.Values = Values();
    m_model.LoadStorageDetails(reader(), baseOwner(), baseTable());
    m_loading = true;
    if (m_model.Disabled && cmbStorageType->findText(StorageTypeNames()[StorageType::Temporary]) < 0)
        cmbStorageType->addItem(StorageTypeNames()[StorageType::Temporary]);
    ShowValues(m_model.Values);
    m_loading = false;
    // Runs explicitly once because m_loading suppressed the combo's handler. It picks the page,
    // the visibility and the cell colours for the loaded type.
    cmbStorageTypeChange();
    setEnabled(!m_model.Disabled);
}

// Only for a local index: copies the table's partitions (and, for a composite table, its
// subpartitions) together with the key columns into the grids.
void TfraStorage::LoadLocalPartitions()
{
    if (GetStorageType() != StorageType::Local)
        return;
    SQLWaitCursor wait;
    m_model.Values = Values();
    m_model.LoadLocalPartitions(baseOwner(), baseTable(), reader());
    showGridRows(grdPartition, m_model.Values.Partitions);
    txtPartItem->setText(m_model.Values.PartItem);
    txtSubPartItem->setText(m_model.Values.SubPartItem);
    if (IsCompositeType(m_model.Context.TablePartitionType))
        showGridRows(grdSubPartition, m_model.Values.SubPartitions);
}

// Rebuilds the column list from the model's cluster columns and marks the form changed, since the
// cluster choice changed them.
void TfraStorage::LoadClusterColumns()
{
    m_model.Values = Values();
    m_model.LoadClusterColumns(reader());
    lstColumn->clear();
    for (const TClusterColumn &c : m_model.Values.ClusterColumns) {
        auto *item = new QTreeWidgetItem(lstColumn, {c.Name, c.Type, c.Size});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    setChanged();
}

// Makes the current widget state the baseline. Each widget and grid keeps its own original for
// change detection, and the model stores the same snapshot as Original for NeedsRecreate and the
// ALTER statements.
void TfraStorage::SaveOriginal()
{
    for (TvnCheckBox *c : {chkCache, chkLogging, chkRowMovement, chkCompress, chkMapping, chkOverFlow})
        c->SaveValue();
    for (const bool overflow : {false, true})
        for (QWidget *w : segmentOf(this, overflow).all()) {
            if (auto *e = qobject_cast<TvnStrEdit *>(w))
                e->SaveValue();
            else if (auto *c = qobject_cast<TvnComboBox *>(w))
                c->SaveValue();
        }
    for (TvnStrEdit *e : {static_cast<TvnStrEdit *>(txtPctThreshold), txtPartItem, txtSubPartItem})
        e->SaveValue();
    cmbStorageType->SaveValue();
    cmbCluster->SaveValue();
    rdoTransaction->SaveValue();
    rdoSession->SaveValue();
    grdPartition->SaveOriginal();
    grdSubPartition->SaveOriginal();
    m_model.Values = Values();
    m_model.SaveOriginal();
}

// When a check fails, shows its message, focuses the widget it names and throws EAbort so that the
// caller stops. A failing cell's row counts from the first partition, so row 0 is grid row 1,
// below the header.
void TfraStorage::CheckInput()
{
    const std::optional<TStorageCheck> failed = CheckStorageInput(context(), Values());
    if (!failed)
        return;
    ShowMessageBox(failed->Message, MB_OK | MB_ICONWARNING);
    switch (failed->Focus) {
    case TStorageFocus::PartItem: txtPartItem->setFocus(); break;
    case TStorageFocus::SubPartItem: txtSubPartItem->setFocus(); break;
    case TStorageFocus::Cluster: cmbCluster->setFocus(); break;
    case TStorageFocus::PctThreshold: txtPctThreshold->setFocus(); break;
    case TStorageFocus::PartitionGrid: grdPartition->setFocus(); break;
    case TStorageFocus::PartitionCell:
        grdPartition->setFocus();
        grdPartition->SetCurrentCell(failed->Col, failed->Row + 1);
        break;
    case TStorageFocus::SubPartitionCell:
        grdSubPartition->setFocus();
        grdSubPartition->SetCurrentCell(failed->Col, failed->Row + 1);
        break;
    }
    throw db::EAbort();
}

bool TfraStorage::NeedsRecreate() const
{
    return StorageNeedsRecreate(Values(), m_model.Original);
}

// Dropped partitions come first, followed by dropped subpartitions.
QStringList TfraStorage::DroppedPartitions() const
{
    const TStorageValues now = Values();
    return vn::DroppedPartitions(now, m_model.Original, false) + vn::DroppedPartitions(now, m_model.Original, true);
}

// Not const because, while TableRecreating() is set, it resets the form's ScriptMode to 0. That
// happens before output() reads the mode, so a recreated table's statements are built as for mode
// 0.
void TfraStorage::GetStorageDDL(QStringList &lines)
{
    TvnForm *f = ownerForm();
    if (TableRecreating() && f)
        f->ScriptMode = 0;
    SQLWaitCursor wait;
    vn::GetStorageDDL(context(), Values(), output(), lines);
}

// The statements for the saved baseline rather than for what the widgets now show.
void TfraStorage::GetOriginalStorageDDL(QStringList &lines) const
{
    vn::GetStorageDDL(context(), m_model.Original, output(), lines);
}

void TfraStorage::GetAlterStorageDDL(QStringList &lines) const
{
    vn::GetAlterStorageDDL(context(), Values(), m_model.Original, output(), lines);
}

void TfraStorage::GetPartitionAlterDDL(QStringList &lines) const
{
    vn::GetPartitionAlterDDL(context(), Values(), m_model.Original, output(), lines);
}

// Every row below the header, including the empty entry row at the end. The tag comes from column
// 0's object; a row without one gets 0.
QList<TGridRow> TfraStorage::gridRows(const TvnStringGrid *grid) const
{
    QList<TGridRow> rows;
    for (int r = 1; r < grid->RowCount(); ++r) {
        TGridRow row;
        row.Tag = grid->Objects(0, r).toInt();
        for (int c = 0; c < grid->ColCount(); ++c)
            row.Cells << grid->Cells(c, r);
        rows << row;
    }
    return rows;
}

// Always keeps at least the header and one row. For example, 3 rows give RowCount 4, and none
// gives 2. Only a positive tag is stored; any other tag leaves the row without one, just as a
// newly inserted row has none.
void TfraStorage::showGridRows(TvnStringGrid *grid, const QList<TGridRow> &rows)
{
    grid->ClearCells();
    grid->SetRowCount(std::max<int>(2, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, r + 1, rows[r].Cell(c));
        grid->SetObjects(0, r + 1, rows[r].Tag > 0 ? QVariant(rows[r].Tag) : QVariant());
    }
    grid->SetCurrentCell(0, 1);
    paintInapplicable();
}

// A snapshot of every widget, whether it is shown or not. The key compression is not on screen and
// comes from m_keyCompress.
TStorageValues TfraStorage::Values() const
{
    TStorageValues v;
    v.StorageType = cmbStorageType->currentText();
    v.Cache = chkCache->isChecked();
    v.Logging = chkLogging->isChecked();
    v.RowMovement = chkRowMovement->isChecked();
    v.Compress = chkCompress->isChecked();
    v.KeyCompress = m_keyCompress;
    v.Attrs = segmentOf(this, false).values();
    v.Mapping = chkMapping->isChecked();
    v.OverFlow = chkOverFlow->isChecked();
    v.PctThreshold = txtPctThreshold->text();
    v.Overflow = segmentOf(this, true).values();
    v.PartItem = txtPartItem->text();
    v.SubPartItem = txtSubPartItem->text();
    v.Partitions = gridRows(grdPartition);
    v.SubPartitions = gridRows(grdSubPartition);
    v.Cluster = cmbCluster->currentText();
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstColumn->topLevelItem(i);
        v.ClusterColumns << TClusterColumn{item->text(0), item->text(1), item->text(2)};
    }
    v.OnCommitTransaction = rdoTransaction->isChecked();
    v.OnCommitSession = rdoSession->isChecked();
    return v;
}

// Restores m_loading to its earlier value rather than clearing it, so a call from
// LoadStorageDetails stays guarded until that method ends. A storage type not among the choices
// leaves the combo with no selection.
void TfraStorage::ShowValues(const TStorageValues &v)
{
    const bool was = m_loading;
    m_loading = true;
    cmbStorageType->setCurrentIndex(cmbStorageType->findText(v.StorageType));
    chkCache->setChecked(v.Cache);
    chkLogging->setChecked(v.Logging);
    chkRowMovement->setChecked(v.RowMovement);
    chkCompress->setChecked(v.Compress);
    m_keyCompress = v.KeyCompress;
    segmentOf(this, false).show(v.Attrs);
    chkMapping->setChecked(v.Mapping);
    chkOverFlow->setChecked(v.OverFlow);
    txtPctThreshold->setText(v.PctThreshold);
    segmentOf(this, true).show(v.Overflow);
    txtPartItem->setText(v.PartItem);
    txtSubPartItem->setText(v.SubPartItem);
    showGridRows(grdPartition, v.Partitions);
    showGridRows(grdSubPartition, v.SubPartitions);
    cmbCluster->setCurrentText(v.Cluster);
    lstColumn->clear();
    for (const TClusterColumn &c : v.ClusterColumns) {
        auto *item = new QTreeWidgetItem(lstColumn, {c.Name, c.Type, c.Size});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    rdoTransaction->setChecked(v.OnCommitTransaction);
    rdoSession->setChecked(v.OnCommitSession);
    m_loading = was;
}

// The context decides from the current values which strips, flags and segment rows apply. Hidden
// widgets keep their values.
void TfraStorage::applyVisibility()
{
    const TStorageVisibility vis = m_model.Context.visibility(Values());
    pnlStorageType->setVisible(vis.StorageTypeStrip);
    chkCache->setVisible(vis.Cache);
    chkLogging->setVisible(vis.Logging);
    chkRowMovement->setVisible(vis.RowMovement);
    chkCompress->setVisible(vis.Compress);
    for (QWidget *w : std::initializer_list<QWidget *>{lblPctUsed, txtPctUsed, lblPctUsed2})
        w->setVisible(vis.PctUsed);
    for (QWidget *w : std::initializer_list<QWidget *>{lblList, txtList, lblListG, txtListG})
        w->setVisible(vis.FreeLists);
    for (QWidget *w : std::initializer_list<QWidget *>{lblBufPool, cmbBufPool})
        w->setVisible(vis.BufferPool);
    chkMapping->setVisible(vis.Mapping);
    for (QWidget *w :
         std::initializer_list<QWidget *>{chkOverFlow, grpOverFlow, lblPctThreshold, txtPctThreshold, lblPctThreshold2})
        w->setVisible(vis.OverFlow);
}

// A list type captions the bound column as a value list; other types caption it as an upper bound.
void TfraStorage::cmbStorageTypeChange()
{
    const int code = GetStorageType();
    grdPartition->SetCells(PartCol::Bound, 0, IsListType(code) ? u"値リスト"_qs : u"上限値"_qs);
    // Everything is enabled first, so that leaving the local type undoes the disabling below.
    for (QWidget *w : std::initializer_list<QWidget *>{txtPartItem, btnPartIns, btnPartDel, txtSubPartItem,
                                                       btnSubPartIns, btnSubPartDel})
        w->setEnabled(true);
    bool subs = IsCompositeType(code);
    // A local index copies its table's partitions. They are loaded only while the first data row
    // has no name, and they cannot be edited, inserted or deleted here; subpartitions follow the
    // table's type.
    if (code == StorageType::Local) {
        if (grdPartition->Cells(PartCol::Name, 1).isEmpty())
            LoadLocalPartitions();
        for (QWidget *w : std::initializer_list<QWidget *>{txtPartItem, btnPartIns, btnPartDel})
            w->setEnabled(false);
        if (IsCompositeType(m_model.Context.TablePartitionType)) {
            subs = true;
            for (QWidget *w : std::initializer_list<QWidget *>{txtSubPartItem, btnSubPartIns, btnSubPartDel})
                w->setEnabled(false);
        }
    }
    pnlSubPartition->setVisible(subs);
    // Chooses a page by the type's code: default, index-organized or any code above
    // index-organized goes to the default page, codes up to the local type go to the partition
    // page, the cluster code goes to the cluster page, and anything left goes to the temporary
    // page.
    if (code == StorageType::Default || code == StorageType::IndexOrganized || code > StorageType::IndexOrganized)
        pagStorage->setCurrentWidget(tabDefault);
    else if (code <= StorageType::Local)
        pagStorage->setCurrentWidget(tabPartition);
    else if (code == StorageType::Cluster)
        pagStorage->setCurrentWidget(tabCluster);
    else
        pagStorage->setCurrentWidget(tabTemporary);
    applyVisibility();
    // An index's fragmentation column is hidden (width 0) while subpartitions are shown.
    if (m_model.Context.ObjectKind == ObjectKind::Index && grdPartition->ColCount() > PartCol::Count)
        grdPartition->SetColWidths(PartCol::Count, subs ? 0 : 200);
    paintInapplicable();
    setChanged();
}

// Paints cells that do not apply to the kind or type in the button face, as both background and
// text, so their contents cannot be seen. The extra fragmentation column lies past Count and is
// never painted.
void TfraStorage::paintInapplicable()
{
    const int code = GetStorageType();
    const int kind = m_model.Context.ObjectKind;
    const bool index = kind == ObjectKind::Index || kind == ObjectKind::Constraint;
    const bool mview = kind == ObjectKind::MaterializedView || kind == ObjectKind::MaterializedViewLog;
    // The rules, for example: with a hash type only the name and tablespace columns apply, an
    // index has no PCTUSED, a materialized view or its log has no free lists through buffer pool,
    // and the local type has no bound.
    auto applies = [&](bool sub, int col) {
        if (!sub) {
            if (index && col == PartCol::PctUsed)
                return false;
            if (mview && col >= PartCol::FreeLists && col <= PartCol::BufferPool)
                return false;
            if (code == StorageType::Hash && col != PartCol::Name && col != PartCol::Tablespace)
                return false;
            return !(code == StorageType::Local && col == PartCol::Bound);
        }
        if ((code == StorageType::RangeHash || code == StorageType::ListHash) && col == SubCol::Bound)
            return false;
        return !(code == StorageType::Local && col == SubCol::Bound);
    };
    const QBrush face = palette().button();
    for (TvnStringGrid *grid : {grdPartition, grdSubPartition}) {
        const bool sub = grid == grdSubPartition;
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 0; c < std::min(grid->ColCount(), sub ? SubCol::Count : PartCol::Count); ++c) {
                // The grid's items are addressed one row lower than its Cells rows. A cell that
                // was never filled has no item and keeps the default look.
                QTableWidgetItem *item = grid->item(r - 1, c);
                if (!item)
                    continue;
                const bool ok = applies(sub, c);
                item->setBackground(ok ? QBrush() : face);
                item->setForeground(ok ? QBrush() : face);
            }
    }
}

void TfraStorage::gridTextSet(TvnStringGrid *grid, int col, int row)
{
    const bool partitions = grid == grdPartition;
    // Text in the last row adds a fresh entry row. For example, with RowCount 3, text set in row 2
    // gives 4 rows. A new partition without a bound gets MAXVALUE.
    if (row == grid->RowCount() - 1 && !grid->Cells(col, row).isEmpty()) {
        if (partitions && grid->Cells(PartCol::Bound, row).isEmpty())
            grid->SetCells(PartCol::Bound, row, u"MAXVALUE"_qs);
        grid->SetRowCount(grid->RowCount() + 1);
        paintInapplicable();
    }
    if (TvnForm *f = ownerForm())
        f->SetChanged(f->Changed() || grid->IsChanged());
}

// Splits the key edit's comma list into trimmed, non-empty names and lets the field-list dialog
// edit them. If the list comes back changed, each name is quoted and they are joined with ", ". An
// empty result leaves the edit unchanged.
void TfraStorage::btnFieldClick(bool sub)
{
    TvnForm *f = ownerForm();
    if (!f || !f->ObjectWindow())
        return;
    TvnStrEdit *edit = sub ? txtSubPartItem : txtPartItem;
    QStringList names;
    for (const QString &n : edit->text().split(u','))
        if (!n.trimmed().isEmpty())
            names << n.trimmed();
    const QStringList before = names;
    // An index or constraint partitions by its table's columns.
    const bool indexLike = m_model.Context.isIndex();
    // An index or constraint partitions by its table's columns, so the dialog lists the base
    // table's columns. Any other kind lists its own object's columns.
    TfrmFieldList::Execute(f->ObjectWindow(), indexLike ? baseOwner() : m_model.Context.OwnerName, names,
                           indexLike ? baseTable() : m_model.Context.ObjectName);
    if (names == before)
        return;
    QStringList quoted;
    for (const QString &n : names)
        quoted << QuoteIdentifier(n);
    const QString text = quoted.join(u", "_qs);
    if (!text.isEmpty() && text != edit->text())
        edit->setText(text);
}

void TfraStorage::btnPartInsClick(bool sub)
{
    TvnStringGrid *grid = sub ? grdSubPartition : grdPartition;
    grid->setFocus();
    // Inserts at the current row, but never above row 1, so the header stays in place. The new
    // row's tag is cleared, which marks it as having no tag.
    grid->InsertRow(std::max(1, grid->Row()));
    grid->SetObjects(0, std::max(1, grid->Row()), QVariant());
    paintInapplicable();
}

void TfraStorage::btnPartDelClick(bool sub)
{
    TvnStringGrid *grid = sub ? grdSubPartition : grdPartition;
    // Deletes the current row only while there is more than the header and one row, so the entry
    // row always remains.
    if (grid->RowCount() > 2) {
        grid->setFocus();
        grid->DeleteRow(grid->Row());
    }
    setChanged();
}

// Enables the threshold and all overflow boxes together with the overflow box.
void TfraStorage::chkOverFlowClick()
{
    const bool on = chkOverFlow->isChecked();
    txtPctThreshold->setEnabled(on);
    for (QWidget *w : segmentOf(this, true).all())
        w->setEnabled(on);
    OnChange();
}

// Refills the box with the window's tablespaces and keeps the text already typed, even when it is
// not in the list.
void TfraStorage::cmbTBSDropDown(TvnComboBox *box)
{
    TvnForm *f = ownerForm();
    if (!f || !f->ObjectWindow())
        return;
    QStringList items;
    f->ObjectWindow()->GetTablespaceList(items);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentText(text);
}

// Lists the clusters of the object's owner and keeps the typed text.
void TfraStorage::cmbClusterDropDown()
{
    TvnForm *f = ownerForm();
    if (!f || !f->ObjectWindow())
        return;
    QStringList items;
    f->ObjectWindow()->GetObjectNameList(items, m_model.Context.OwnerName, u"CLUSTER"_qs);
    const QString text = cmbCluster->currentText();
    cmbCluster->clear();
    cmbCluster->addItems(items);
    cmbCluster->setCurrentText(text);
}

// Reloads the columns only when a cluster is named and it differs from the one whose columns the
// model holds, so leaving the box unchanged does not mark the form changed.
void TfraStorage::cmbClusterExit()
{
    if (!cmbCluster->currentText().isEmpty() && cmbCluster->currentText() != m_model.ClusterOfColumns)
        LoadClusterColumns();
}

} // namespace vn
