/*
 * The performance-statistics window. It lists the server's system, SGA, PGA and segment I/O
 * statistics on four tab pages, and each page can be followed by value columns read from saved
 * history files. Reload drives every refresh: it clears the current page's list, adds one column
 * per readable history file, loads the live rows through the shared query qryStat, then fills the
 * history values by row key and can turn them into increments. SaveExecute writes the current
 * value column to a new history file. AutoSaveStatistics runs every visible page through
 * SaveExecute and puts back the last-save date if a page fails. TfrmStatList is the modal
 * checklist used to pick history files to delete.
 */
#include "tuning/fperform.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncopyout.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/workbook.h"
#include "tuning/vnperform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace vn
{

namespace
{

// Title prefix shared by the constructor, the caption lookup in AutoSaveStatistics and the
// registration, so all three name the window with the same text.
const char *const kPerformTitle = "パフォーマンス情報 - ";

// A box whose list is filled right before it drops down.
class DropDownCombo : public TvnComboBox
{
public:
    // Keeps the callback that refills the list; it receives this box so that one helper can serve
    // several boxes.
    DropDownCombo(QWidget *parent, std::function<void(DropDownCombo *)> fill) : TvnComboBox(parent), m_fill(std::move(fill))
    {
    }
    // The list is rebuilt each time it drops down, so it follows the current schema and
    // connection. The fill runs through Guarded before the popup opens.
    void showPopup() override
    {
        Guarded([this] { m_fill(this); });
        TvnComboBox::showPopup();
    }

private:
    std::function<void(DropDownCombo *)> m_fill;
};

// clear() also wipes the edit text, so the typed text is saved first and put back after the sorted
// items are added; a typed "SC" survives the refill.
void fillBox(TvnComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    box->clear();
    QStringList sorted = items;
    sorted.sort();
    box->addItems(sorted);
    box->setEditText(text);
}

} // namespace

// The PGA and I/O pages (tabs 2 and 3) are shown only when ServerVersion is above 89999; with no
// connection both stay hidden. Bind comes last, after every control exists.
TfrmPerform::TfrmPerform(TfrmObject *connection)
    : TvnToolForm(connection, "vn::TfrmPerform", QString::fromUtf8(kPerformTitle))
{
    setObjectName(u"frmPerform"_qs);
    setWindowIcon(MainImage(107));
    qryStat = CreateQuery(u"qryStat"_qs);
    createControls();
    const bool nine = connection && connection->ServerVersion > 89999;
    pagStat->setTabVisible(2, nine);
    pagStat->setTabVisible(3, nine);
    Bind(connection);
}

// Adds one list page. The last column, which holds the current value, is right-aligned and the
// rest are left-aligned. The trailing bool is ignored. The hint is refreshed both on a click and
// on a keyboard move of the current row.
QWidget *TfrmPerform::createPage(const char *name, TvnListView *&list, const QList<QPair<QString, int>> &columns,
                                 bool)
{
    auto *page = new QWidget(pagStat);
    page->setObjectName(QString::fromLatin1(name));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    list = new TvnListView(page);
    for (int i = 0; i < columns.size(); ++i)
        list->AddColumn(columns[i].first, columns[i].second,
                        i == columns.size() - 1 ? Qt::AlignRight : Qt::AlignLeft);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->SetSortState(0);
    TvnListView *l = list;
    connect(list, &QTreeWidget::itemClicked, this, [this, l] { showHint(l); });
    connect(list, &QTreeWidget::currentItemChanged, this, [this, l] { showHint(l); });
    v->addWidget(list);
    return page;
}

// Builds the toolbar with the history count and increment option, the four pages, the find panel,
// the segment filters and the note label that lists skipped history files.
void TfrmPerform::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_qs);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    layout->addWidget(tolCmd);
    auto action = [this](const char *name, const QString &text, int image) {
        auto *a = new QAction(MainImage(image), text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    actRefresh = action("actRefresh", u"最新(&R)"_qs, 16);
    actRefresh->setStatusTip(u"リストの内容を最新の状態に変更します。"_qs);
    actLog = action("actLog", u"履歴(&L)"_qs, 18);
    actSave = action("actSave", u"システム状態の保存(&S)"_qs, 18);
    actDelete = action("actDelete", u"履歴の削除(&D)"_qs, 41);
    actOutput = action("actOutput", u"出力(&O)"_qs, 36);
    actExcel = action("actExcel", u"Excel出力(&E)"_qs, 44);
    actExit = action("actExit", u"終了(&X)"_qs, 42);
    popLog = new QMenu(this);
    popLog->setObjectName(u"popLog"_qs);
    popLog->addAction(actSave);
    popLog->addAction(actDelete);
    actLog->setMenu(popLog);
    popOutput = new QMenu(this);
    popOutput->setObjectName(u"popOutput"_qs);
    popOutput->addAction(actExcel);
    actOutput->setMenu(popOutput);
    for (QAction *a : {actRefresh, actLog, actOutput, actExit})
        tolCmd->addAction(a);
    // InstantPopup makes the Log and Output buttons open their menus on a plain click, because
    // those actions have no work of their own.
    for (QAction *a : {actLog, actOutput})
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a)))
            b->setPopupMode(QToolButton::InstantPopup);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    auto *history = new QWidget(this);
    auto *h = new QHBoxLayout(history);
    h->setContentsMargins(6, 0, 6, 0);
    h->addWidget(new QLabel(u"履歴数"_qs, history));
    txtLogCount = new TvnNumEdit(history);
    txtLogCount->setObjectName(u"txtLogCount"_qs);
    txtLogCount->setText(u"10"_qs);
    txtLogCount->setMaximumWidth(50);
    h->addWidget(txtLogCount);
    chkInc = new QCheckBox(u"増分値表示"_qs, history);
    chkInc->setObjectName(u"chkInc"_qs);
    h->addWidget(chkInc);
    tolCmd->addWidget(history);
    // Each action's work runs inside Guarded, so an exception thrown while reloading or saving is
    // handled by the form's guard rather than escaping the signal.
    auto guarded = [this](QAction *a, auto work) {
        connect(a, &QAction::triggered, this, [this, work] { Guarded([this, work] { work(); }); });
    };
    guarded(actRefresh, [this] { Reload(actRefresh); });
    guarded(actSave, [this] { SaveExecute(false); });
    guarded(actDelete, [this] { actDeleteExecute(); });
    guarded(actExcel, [this] { actExcelExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });

    pagStat = new QTabWidget(this);
    pagStat->setObjectName(u"pagStat"_qs);
    layout->addWidget(pagStat);
    tabSysStat = createPage("tabSysStat", lstSysStat,
                            {{u"No."_qs, 60}, {u"CLASS"_qs, 100}, {u"項目名"_qs, 280}, {u"現在値"_qs, 120}}, true);
    lstSysStat->setObjectName(u"lstSysStat"_qs);
    lstSysStat->SetColumnAlignment(0, Qt::AlignRight);
    tabSGASTAT = createPage("tabSGASTAT", lstSGAStat, {{u"プール"_qs, 120}, {u"項目名"_qs, 280}, {u"現在値"_qs, 120}},
                            true);
    lstSGAStat->setObjectName(u"lstSGAStat"_qs);
    tabPGAStat = createPage("tabPGAStat", lstPGAStat, {{QString(), 20}, {u"項目名"_qs, 280}, {u"現在値"_qs, 120}}, true);
    lstPGAStat->setObjectName(u"lstPGAStat"_qs);
    tabSegStat = createPage("tabSegStat", lstSegStat,
                            {{u"オブジェクト名"_qs, 200},
                             {u"タイプ"_qs, 100},
                             {u"表領域"_qs, 120},
                             {u"内容"_qs, 260},
                             {u"現在値"_qs, 120}},
                            true);
    lstSegStat->setObjectName(u"lstSegStat"_qs);
    pagStat->addTab(tabSysStat, u"システム統計"_qs);
    pagStat->addTab(tabSGASTAT, u"SGA統計"_qs);
    pagStat->addTab(tabPGAStat, u"PGA統計"_qs);
    pagStat->addTab(tabSegStat, u"I/O統計"_qs);

    // The find panel starts on the system page; Reload moves it to whichever of the first three
    // pages is current, because a widget can have only one parent.
    pnlFind = new QWidget(tabSysStat);
    pnlFind->setObjectName(u"pnlFind"_qs);
    auto *f = new QHBoxLayout(pnlFind);
    f->setContentsMargins(0, 0, 0, 0);
    btnFind = new QPushButton(MainImage(23), QString(), pnlFind);
    btnFind->setObjectName(u"btnFind"_qs);
    btnFind->setToolTip(u"検索"_qs);
    txtFind = new TvnStrEdit(pnlFind);
    txtFind->setObjectName(u"txtFind"_qs);
    f->addWidget(btnFind);
    f->addWidget(txtFind);
    f->addStretch();
    connect(btnFind, &QPushButton::clicked, this, [this] { Guarded([this] { Reload(btnFind); }); });
    // Typed text is upper-cased with the cursor kept in place, which matches skip in loadRows: it
    // compares against upper-cased statistic names.
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int at = txtFind->cursorPosition();
        txtFind->setText(t.toUpper());
        txtFind->setCursorPosition(at);
    });
    // The form filters the find box's keys so that Enter reloads the page; see eventFilter.
    txtFind->installEventFilter(this);
    qobject_cast<QVBoxLayout *>(tabSysStat->layout())->insertWidget(0, pnlFind);

    auto *seg = new QWidget(tabSegStat);
    seg->setObjectName(u"pnlSegStat"_qs);
    auto *s = new QHBoxLayout(seg);
    s->setContentsMargins(0, 0, 0, 0);
    auto *grouping = new QGroupBox(u" 集計単位 "_qs, seg);
    grouping->setObjectName(u"grpGrouping"_qs);
    auto *g = new QVBoxLayout(grouping);
    rdoGrouping = new QButtonGroup(this);
    const QString groupCaptions[] = {u"内容別に集計"_qs, u"表領域別に集計"_qs, u"オブジェクト別に表示"_qs};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(groupCaptions[i], grouping);
        r->setObjectName(u"rdoGrouping"_qs + QString::number(i));
        rdoGrouping->addButton(r, i);
        g->addWidget(r);
    }
    rdoGrouping->button(0)->setChecked(true);
    s->addWidget(grouping);
    auto *cond = new QGroupBox(u" 抽出条件 "_qs, seg);
    cond->setObjectName(u"grpSegStat"_qs);
    auto *c = new QGridLayout(cond);
    // Each segment filter is an editable, upper-casing box whose list is filled on drop-down by
    // the callback given here.
    auto combo = [this, cond](const char *name, std::function<void(DropDownCombo *)> fill) {
        auto *b = new DropDownCombo(cond, std::move(fill));
        b->setObjectName(QString::fromLatin1(name));
        b->setEditable(true);
        b->setCharCase(TvnComboBox::ecUpperCase);
        b->setMaxVisibleItems(20);
        b->setMinimumWidth(150);
        return b;
    };
    cmbSchema = combo("cmbSchema", [this](DropDownCombo *b) {
        QStringList users;
        ObjectWindow()->GetUserList(users, false);
        fillBox(b, users);
    });
    // Object names are listed for the schema currently typed in cmbSchema, so the schema box
    // should be set first.
    cmbObjectName = combo("cmbObjectName", [this](DropDownCombo *b) {
        QStringList names;
        ObjectWindow()->GetObjectNameList(names, cmbSchema->currentText(), u"TABLE"_qs);
        fillBox(b, names);
    });
    cmbTableSpace = combo("cmbTableSpace", [this](DropDownCombo *b) {
        QStringList names;
        ObjectWindow()->GetTablespaceList(names);
        fillBox(b, names);
    });
    c->addWidget(new QLabel(u"スキーマ"_qs, cond), 0, 0);
    c->addWidget(cmbSchema, 0, 1);
    c->addWidget(new QLabel(u"オブジェクト名"_qs, cond), 1, 0);
    c->addWidget(cmbObjectName, 1, 1);
    c->addWidget(new QLabel(u"表領域"_qs, cond), 2, 0);
    c->addWidget(cmbTableSpace, 2, 1);
    s->addWidget(cond);
    auto *show = new QGroupBox(u" 表示内容 "_qs, seg);
    show->setObjectName(u"grpShowColumn"_qs);
    auto *sv = new QVBoxLayout(show);
    chkShowColumn = new QListWidget(show);
    chkShowColumn->setObjectName(u"chkShowColumn"_qs);
    // Every segment statistic starts checked; loadRows sends only the checked names to
    // SegmentStatisticsSQL.
    for (const QString &name : perform::SegmentStatistics()) {
        auto *item = new QListWidgetItem(name, chkShowColumn);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    chkShowColumn->setMaximumHeight(110);
    sv->addWidget(chkShowColumn);
    s->addWidget(show, 1);
    qobject_cast<QVBoxLayout *>(tabSegStat->layout())->insertWidget(0, seg);

    lblNote = new QLabel(this);
    lblNote->setObjectName(u"lblNote"_qs);
    lblNote->setWordWrap(true);
    lblNote->hide();
    layout->addWidget(lblNote);
    // Switching pages reloads the new page, so each page is loaded only when it is shown.
    connect(pagStat, &QTabWidget::currentChanged, this, [this] { Guarded([this] { Reload(pagStat); }); });
    installEventFilter(this);
}

void TfrmPerform::LoadWindowSettings()
{
    TvnToolForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\PERFORM"_qs));
    // A stored count below 1 is raised to 1; the default is 10 history columns.
    txtLogCount->setText(QString::number(std::max(1, reg.ReadIntegerDef(u"LogCount"_qs, 10))));
    chkInc->setChecked(reg.ReadBoolDef(u"Inc"_qs, false));
    reg.CloseKey();
}

void TfrmPerform::SaveWindowSettings()
{
    TvnToolForm::SaveWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\PERFORM"_qs));
    reg.WriteInteger(u"LogCount"_qs, int(txtLogCount->AsInteger()));
    reg.WriteBool(u"Inc"_qs, chkInc->isChecked());
    reg.CloseKey();
}

int TfrmPerform::PageIndex() const
{
    return pagStat->currentIndex();
}

TvnListView *TfrmPerform::PageList() const
{
    switch (PageIndex()) {
    case 1:
        return lstSGAStat;
    case 2:
        return lstPGAStat;
    case 3:
        return lstSegStat;
    default:
        return lstSysStat;
    }
}

// The first history column equals the number of live columns on the page, and the current value
// sits just before it. The system page has four columns, so history starts at 4 and the value is
// column 3. PageIndex must lie in 0..3.
int TfrmPerform::firstHistoryColumn() const
{
    const int first[] = {4, 3, 3, 5};
    return first[PageIndex()];
}

QString TfrmPerform::HistoryFolder()
{
    return DataDir() + u"stat/"_qs;
}

// The prefix combines the page, the segment grouping and the server name, so the history files of
// different pages, groupings and servers never mix.
QString TfrmPerform::historyPrefix() const
{
    return perform::HistoryPrefix(perform::HistoryKind(PageIndex(), rdoGrouping->checkedId()),
                                  ObjectWindow() ? ObjectWindow()->ServerName() : QString());
}

// The key matches a row to its history line. System rows use number plus name, SGA rows pool plus
// name, PGA rows the name alone (column 0 is empty), and I/O rows object, type, tablespace and
// content.
QString TfrmPerform::rowKey(QTreeWidgetItem *row) const
{
    switch (PageIndex()) {
    case 0:
        return row->text(0) + row->text(2);
    case 1:
        return row->text(0) + row->text(1);
    case 2:
        return row->text(1);
    default:
        return row->text(0) + row->text(1) + row->text(2) + row->text(3);
    }
}

// Builds the same key that loadRows passes to add, so the tooltip explains exactly the rows that
// carry the mark. SGA keys join pool and name with a space.
void TfrmPerform::showHint(TvnListView *list)
{
    QTreeWidgetItem *row = list->currentItem();
    QString key;
    if (row) {
        if (list == lstSGAStat)
            key = row->text(0) + u' ' + row->text(1);
        else if (list == lstSysStat)
            key = row->text(2);
        else if (list == lstPGAStat)
            key = row->text(1);
        else
            key = row->text(3);
    }
    list->setToolTip(perform::ExplanationOf(key));
}

// History columns are added before the rows so that add pads each row to the final column count. A
// native database error is reported and sets m_loadFailed, and the history is still filled. Any
// other exception turns updates back on and is rethrown.
void TfrmPerform::Reload(QObject *)
{
    if (!ObjectWindow())
        return;
    SQLWaitCursor wait;
    const int page = PageIndex();
    TvnListView *list = PageList();
    if (page < 3) {
        QWidget *target = pagStat->currentWidget();
        if (pnlFind->parentWidget() != target) {
            pnlFind->setParent(target);
            qobject_cast<QVBoxLayout *>(target->layout())->insertWidget(0, pnlFind);
            pnlFind->show();
        }
    }
    // Painting is paused while the list is rebuilt and is turned back on at every exit below.
    list->setUpdatesEnabled(false);
    list->clear();
    const int first = firstHistoryColumn();
    addLogColumns(list, historyPrefix(), first);
    m_loadFailed = false;
    try {
        loadRows(list);
    } catch (const access::EOCINativeError &) {
        m_loadFailed = true;
        ShowMessageBox(u"権限が不足している為、情報を表示する事が出来ません。"_qs, MB_OK | MB_ICONWARNING);
    } catch (...) {
        list->setUpdatesEnabled(true);
        throw;
    }
    fillLogColumns(list, first);
    showIncrements(list, first);
    list->setUpdatesEnabled(true);
}

// Loads the live rows of the current page. The find filter applies to the first three pages and
// the three segment filters to the I/O page.
void TfrmPerform::loadRows(TvnListView *list)
{
    const int page = PageIndex();
    const QString find = page < 3 ? txtFind->text() : QString();
    const int columns = list->columnCount();
    const QIcon mark = MainImage(118);
    // Sub-items are padded to columnCount - 1 so that every history column already exists as empty
    // text when fillLogColumns writes into it.
    auto add = [&](const QString &caption, const QStringList &subItems, const QString &key) {
        QStringList all = subItems;
        while (all.size() < columns - 1)
            all << QString();
        QTreeWidgetItem *row = list->AddItem(caption, all);
        // The explained statistics carry a mark.
        if (!perform::ExplanationOf(key).isEmpty())
            row->setIcon(0, mark);
    };
    // q stays null until a statement opens. Closer closes the open query on every exit from this
    // method, including an early return or an exception.
    access::TvnOraQuery *q = nullptr;
    // Every statement of the window runs on its own query.
    auto open = [&](const QString &sql, const QStringList &params = {}) {
        qryStat->Close();
        // Every text is scanned for its parameters: without the scan the
        // query keeps those of the text before (the I/O page's three), which
        // the next page's statement does not have.
        qryStat->ParamCheck = true;
        qryStat->SetSQLText(sql);
        for (int i = 0; i < qryStat->Params().Count() && i < params.size(); ++i)
            qryStat->Params().Items(i)->SetAsString(params[i]);
        qryStat->Open();
        return qryStat;
    };
    struct Closer
    {
        access::TvnOraQuery *&q;
        ~Closer()
        {
            if (q)
                q->Close();
        }
    } closer{q};
    // An empty find keeps every row. Otherwise the upper-cased name must contain the find text, so
    // "READ" keeps "physical reads".
    auto skip = [&](const QString &name) { return !find.isEmpty() && !name.toUpper().contains(find); };
    if (page == 0) {
        q = open(u"SELECT STATISTIC#, CLASS, NAME, VALUE FROM V$SYSSTAT"_qs);
        for (; !q->Eof(); q->Next()) {
            const QString name = q->Fields()[2]->AsString();
            if (skip(name))
                continue;
            // The statistic number is padded to width 4, so the text sort of column 0 follows
            // numeric order up to four digits.
            add(QString::asprintf("%4lld", q->Fields()[0]->AsInteger()),
                {perform::ClassText(q->Fields()[1]->AsInteger()), name, q->Fields()[3]->AsString()}, name);
        }
    } else if (page == 1) {
        q = open(u"SELECT POOL, NAME, BYTES FROM V$SGASTAT"_qs);
        for (; !q->Eof(); q->Next()) {
            const QString pool = q->Fields()[0]->AsString(), name = q->Fields()[1]->AsString();
            if (skip(name))
                continue;
            // A row without a pool is never explained.
            add(pool, {name, q->Fields()[2]->AsString()}, pool.isEmpty() ? QString() : pool + u' ' + name);
        }
    } else if (page == 2) {
        q = open(u"SELECT NAME, VALUE FROM V$PGASTAT"_qs);
        for (; !q->Eof(); q->Next()) {
            const QString name = q->Fields()[0]->AsString();
            if (skip(name))
                continue;
            add(QString(), {name, q->Fields()[1]->AsString()}, name);
        }
    } else {
        QStringList checked;
        for (int i = 0; i < chkShowColumn->count(); ++i)
            if (chkShowColumn->item(i)->checkState() == Qt::Checked)
                checked << chkShowColumn->item(i)->text();
        const QString sql = perform::SegmentStatisticsSQL(rdoGrouping->checkedId(), checked);
        // When SegmentStatisticsSQL gives no text, the page stays empty apart from its columns.
        if (sql.isEmpty())
            return;
        // A blank box binds "%"; otherwise its untrimmed text is bound. The three values go to the
        // parameters in order: schema, object, tablespace.
        auto bind = [](TvnComboBox *b) {
            const QString t = b->currentText().trimmed();
            return t.isEmpty() ? u"%"_qs : b->currentText();
        };
        q = open(sql, {bind(cmbSchema), bind(cmbObjectName), bind(cmbTableSpace)});
        for (; !q->Eof(); q->Next()) {
            const QString stat = q->Fields()[3]->AsString();
            add(q->Fields()[0]->AsString(),
                {q->Fields()[1]->AsString(), q->Fields()[2]->AsString(), stat, q->Fields()[4]->AsString()}, stat);
        }
    }
}

// Chooses up to the requested number of readable history files for the page and adds one column
// per file. An empty count box asks for none.
void TfrmPerform::addLogColumns(TvnListView *list, const QString &prefix, int first)
{
    m_logFiles.clear();
    QStringList skipped;
    const QStringList files = perform::HistoryFiles(HistoryFolder(), prefix);
    const qint64 wanted = txtLogCount->text().trimmed().isEmpty() ? 0 : txtLogCount->AsInteger();
    // The newest files that are ours; a damaged or foreign one is passed
    // over with a note, never read into the list.
    for (auto it = files.crbegin(); it != files.crend() && m_logFiles.size() < wanted; ++it) {
        if (perform::ReadHistoryFile(HistoryFolder() + *it))
            m_logFiles << *it;
        else
            skipped << *it;
    }
    // Each new history column takes the width of the current value column.
    const int current = first - 1;
    list->setColumnCount(first + int(m_logFiles.size()));
    for (int i = 0; i < m_logFiles.size(); ++i) {
        const int col = first + i;
        list->headerItem()->setText(col, m_logFiles[i]);
        list->SetColumnAlignment(col, Qt::AlignRight);
        list->setColumnWidth(col, list->columnWidth(current));
    }
    lblNote->setVisible(!skipped.isEmpty());
    lblNote->setText(skipped.isEmpty() ? QString()
                                       : u"読み込めない履歴ファイルを除外しました: "_qs + skipped.join(u", "_qs));
}

// Collects the row keys in list order; MatchHistory returns one value per key in that order. A
// file that cannot be read leaves its column blank, but its caption is still formatted, with the
// prefix length used to strip the prefix from the file name.
void TfrmPerform::fillLogColumns(TvnListView *list, int first)
{
    QStringList keys;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        keys << rowKey(list->topLevelItem(r));
    const int prefixLength = int(historyPrefix().size());
    for (int i = 0; i < m_logFiles.size(); ++i) {
        const int col = first + i;
        const auto lines = perform::ReadHistoryFile(HistoryFolder() + m_logFiles[i]);
        if (lines) {
            const QStringList values = perform::MatchHistory(keys, *lines);
            for (int r = 0; r < values.size(); ++r)
                list->topLevelItem(r)->setText(col, values[r]);
        }
        list->headerItem()->setText(col, perform::FormatLogCaption(m_logFiles[i], prefixLength));
    }
}

// Gathers the current value column and every history column, lets ToIncrements rewrite them
// together, then writes them all back. columns[0] is the current column, first - 1.
void TfrmPerform::showIncrements(TvnListView *list, int first)
{
    if (!chkInc->isChecked() || m_logFiles.isEmpty())
        return;
    QList<QStringList> columns;
    for (int col = first - 1; col < first + m_logFiles.size(); ++col) {
        QStringList values;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            values << list->topLevelItem(r)->text(col);
        columns << values;
    }
    perform::ToIncrements(columns);
    for (int c = 0; c < columns.size(); ++c)
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            list->topLevelItem(r)->setText(first - 1 + c, columns[c][r]);
}

// Enter or Return in the find box reloads the page and is consumed, so it does not reach the
// form's default handling.
bool TfrmPerform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { Reload(txtFind); });
            return true;
        }
    }
    return TvnToolForm::eventFilter(watched, event);
}

// The find text, segment filters and increment view are cleared before reloading, so the file
// holds every row as raw values. The filters stay cleared afterwards; only the increment option is
// restored.
void TfrmPerform::SaveExecute(bool silent)
{
    if (!silent && ShowMessageBox(u"現在のパフォーマンス情報を保存しますか？\n( 抽出条件を無視し、全データを退避します )"_qs,
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const bool inc = chkInc->isChecked();
    chkInc->setChecked(false);
    txtFind->clear();
    cmbSchema->setEditText(QString());
    cmbTableSpace->setEditText(QString());
    cmbObjectName->setEditText(QString());
    Reload(nullptr);
    // A page the server did not give whole is not saved: its file would
    // stand as a snapshot of the statistics.
    if (m_loadFailed) {
        chkInc->setChecked(inc);
        throw std::runtime_error(
            (pagStat->tabText(PageIndex()) + u"の情報を読み込めなかった為、保存しませんでした。"_qs).toStdString());
    }
    // Each history line pairs the row key with the current value column, the same key
    // fillLogColumns matches on.
    TvnListView *list = PageList();
    const int current = firstHistoryColumn() - 1;
    QList<perform::HistoryLine> lines;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        lines.push_back({rowKey(list->topLevelItem(r)), list->topLevelItem(r)->text(current)});
    QDir().mkpath(HistoryFolder());
    const QString file = perform::NewHistoryFile(HistoryFolder(), historyPrefix(), QDateTime::currentDateTime());
    perform::WriteHistoryFile(file, lines);
    chkInc->setChecked(inc);
    // The second reload shows the file just written as a history column.
    Reload(nullptr);
    if (!silent)
        ShowMessageBox(u"保存が完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
    // The last-save date moves on every save, manual or automatic, which postpones the next
    // automatic save.
    Settings().LastAutoSave = perform::ToDays(QDateTime::currentDateTime());
}

// Lists the page's history files by formatted caption and removes those ticked. marked.value(i) is
// false for any index past the returned list, so a short list deletes nothing extra.
void TfrmPerform::actDeleteExecute()
{
    const QString prefix = historyPrefix();
    const QStringList files = perform::HistoryFiles(HistoryFolder(), prefix);
    QStringList captions;
    for (const QString &f : files)
        captions << perform::FormatLogCaption(f, int(prefix.size()));
    QList<bool> marked;
    if (!TfrmStatList::Execute(this, captions, marked))
        return;
    for (int i = 0; i < files.size(); ++i)
        if (marked.value(i))
            QFile::remove(HistoryFolder() + files[i]);
    Reload(nullptr);
}

// Exports the current page, headers included, to a workbook. A cell's CRLF line breaks become
// spaces so that each cell stays on one line.
void TfrmPerform::actExcelExecute()
{
    const QString names[] = {u"DBSTAT"_qs, u"SGASTAT"_qs, u"PGASTAT"_qs, u"SEGSTAT"_qs};
    const std::optional<QString> chosen = AskExcelFileName(this, names[PageIndex()]);
    if (!chosen)
        return;
    SQLWaitCursor wait;
    TvnListView *list = PageList();
    // The PGA page's first column is empty and left out.
    const int skip = PageIndex() == 2 ? 1 : 0;
    auto cell = [](QString text) { return text.replace(u"\r\n"_qs, u" "_qs); };
    QList<QVariantList> rows;
    QVariantList header;
    for (int c = skip; c < list->columnCount(); ++c)
        header << cell(list->headerItem()->text(c));
    rows << header;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QVariantList values;
        for (int c = skip; c < list->columnCount(); ++c)
            values << cell(list->topLevelItem(r)->text(c));
        rows << values;
    }
    SaveRowsAsWorkbook(*chosen, rows);
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

// Does nothing without a connection or when AutoSaveDue says no save is due. With the dialog
// option on, Cancel throws EAbort before the try, so it reaches the caller, while No simply
// returns.
void TfrmPerform::AutoSaveStatistics(TfrmObject *connection)
{
    TvnSettings &s = Settings();
    const double now = perform::ToDays(QDateTime::currentDateTime());
    if (!connection ||
        !perform::AutoSaveDue(s.Option.PerformMode, connection->IsDBA, now, s.LastAutoSave, s.Option.PerformDay))
        return;
    if (s.Option.PerformDialog) {
        const int answer = ShowMessageBox(perform::AutoSaveQuestion(s.LastAutoSave, s.Option.PerformDay),
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            throw db::EAbort();
        if (answer != IDYES)
            return;
    }
    try {
        TfrmMain *main = TfrmMain::Instance();
        const QString caption = TvnToolForm::CaptionFor(QString::fromUtf8(kPerformTitle), connection);
        // Reuses the monitor already open for this connection, found by its caption; otherwise a
        // new one is opened through the main window.
        auto *monitor = main ? qobject_cast<TfrmPerform *>(main->FindChildForm("vn::TfrmPerform", caption, true, connection))
                             : nullptr;
        if (!monitor && main)
            monitor = qobject_cast<TfrmPerform *>(main->OpenWindow(u"TfrmPerform"_qs, connection));
        if (!monitor)
            return;
        // A count of 0 makes each reload read no history files during the save. The user's count
        // is put back on success and on failure.
        const QString count = monitor->txtLogCount->text();
        monitor->txtLogCount->setText(u"0"_qs);
        // Until every page is saved the automatic save is not done: a page
        // that fails leaves the date of the last one, so that the next
        // logoff tries again.
        const double last = s.LastAutoSave;
        try {
            // Hidden pages are skipped. The signal blocker stops the page switch from triggering a
            // reload, since SaveExecute reloads on its own.
            for (int page = 0; page < 4; ++page) {
                if (!monitor->pagStat->isTabVisible(page))
                    continue;
                {
                    const QSignalBlocker block(monitor->pagStat);
                    monitor->pagStat->setCurrentIndex(page);
                }
                monitor->SaveExecute(true);
            }
        } catch (...) {
            s.LastAutoSave = last;
            monitor->txtLogCount->setText(count);
            throw;
        }
        monitor->txtLogCount->setText(count);
        if (s.Option.PerformDialog)
            ShowMessageBox(u"保存しました。"_qs, MB_OK | MB_ICONINFORMATION);
    } catch (const std::exception &e) {
        // The logoff or exit goes on whatever happened here.
        qWarning("automatic save of the performance statistics: %s", e.what());
    }
}

// Every file starts unticked. Delete accepts the dialog and Close rejects it.
TfrmStatList::TfrmStatList(QWidget *owner, const QStringList &captions) : QDialog(owner)
{
    setObjectName(u"frmStatList"_qs);
    setWindowTitle(u"システム統計履歴の削除"_qs);
    setWindowIcon(MainImage(86));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    lstLog = new QListWidget(this);
    lstLog->setObjectName(u"lstLog"_qs);
    for (const QString &caption : captions) {
        auto *item = new QListWidgetItem(caption, lstLog);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    v->addWidget(lstLog);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"削除したい履歴にチェックを入れ、削除ボタンを押してください。"_qs, this), 1);
    btnDelete = new QPushButton(u"削除(&D)"_qs, this);
    btnDelete->setObjectName(u"btnDelete"_qs);
    btnExit = new QPushButton(u"閉じる(&X)"_qs, this);
    btnExit->setObjectName(u"btnExit"_qs);
    bottom->addWidget(btnDelete);
    bottom->addWidget(btnExit);
    v->addLayout(bottom);
    connect(btnDelete, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 320);
}

// Centres the dialog on the main window when one exists. marked is cleared first, so it stays
// empty after Cancel; on accept it holds one flag per caption, in the same order.
bool TfrmStatList::Execute(QWidget *owner, const QStringList &captions, QList<bool> &marked)
{
    TfrmStatList dialog(owner, captions);
    if (TfrmMain *main = TfrmMain::Instance())
        dialog.move(main->geometry().center() - dialog.rect().center());
    marked.clear();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < dialog.lstLog->count(); ++i)
        marked << (dialog.lstLog->item(i)->checkState() == Qt::Checked);
    return true;
}

// Registers the window under its title and hooks AutoSaveStatistics into the window factories.
void RegisterPerformanceMonitor()
{
    RegisterToolWindow<TfrmPerform>(u"TfrmPerform"_qs, QString::fromUtf8(kPerformTitle));
    TvnWindowFactories::SetAutoSaveStatistics(&TfrmPerform::AutoSaveStatistics);
}

} // namespace vn
