/*
 * Implements the database information tool window, which has tabs for SGA figures, memory size
 * parameters, initialization parameters, redo log files and version banners. Each refresh action
 * or tab change goes through Reload. Reload resets the shared SGA figures and then loads only the
 * current tab by querying the connection's dynamic performance views. The memory tab keeps
 * m_sizes, a table that ties each edit box and unit box to a parameter name and an ALTER SYSTEM
 * prefix. That table drives loading, committing changed rows and the detail dialogs. The parameter
 * and log file tabs change the server through ExecSQL after a prompt, then reload.
 */
#include "admin/fdb.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/fcacheadvice.h"
#include "admin/fperformhint.h"
#include "admin/fpgaadvice.h"
#include "admin/fredolog.h"
#include "admin/fsharedadvice.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vninput.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Creates a sunken, right-aligned figure label. Auto-fill background is on so that the Window
// colour set by paintIndicator shows.
QLabel *valuePanel(QWidget *parent, const char *name, int width = 110)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(width);
    l->setAutoFillBackground(true);
    return l;
}

// Colours the panel background by setting the palette's Window role.
void paintIndicator(QLabel *panel, TvnIndicator indicator)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, TfrmDB::IndicatorColor(indicator));
    panel->setPalette(p);
}

const char *const kPermission = "権限が不足している為、情報を表示する事が出来ません。";

} // namespace

// Normal falls back to the application's Base colour, so an unflagged panel looks like an ordinary
// field.
QColor TfrmDB::IndicatorColor(TvnIndicator indicator)
{
    switch (indicator) {
    case TvnIndicator::Yellow:
        return Qt::yellow;
    case TvnIndicator::Red:
        return Qt::red;
    case TvnIndicator::Normal:
        break;
    }
    return QApplication::palette().color(QPalette::Base);
}

// Controls are created before Bind, so every panel exists before the first load.
TfrmDB::TfrmDB(TfrmObject *connection) : TvnToolForm(connection, "vn::TfrmDB", u"データベース情報 - "_qs)
{
    setObjectName(u"frmDB"_qs);
    setWindowIcon(MainImage(1));
    createControls();
    Bind(connection);
}

void TfrmDB::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_qs);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    layout->addWidget(tolCmd);
    actRefresh = new QAction(MainImage(16), u"最新(&R)"_qs, this);
    actRefresh->setObjectName(u"actRefresh"_qs);
    actExit = new QAction(MainImage(42), u"終了(&X)"_qs, this);
    actExit->setObjectName(u"actExit"_qs);
    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    // Guarded wraps each handler so that errors from the load are handled in one place.
    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });

    pagDB = new QTabWidget(this);
    pagDB->setObjectName(u"pagDB"_qs);
    layout->addWidget(pagDB);
    tabSGA = createSgaPage();
    tabMemory = createMemoryPage();
    tabParam = createParameterPage();
    tabLogFile = createLogFilePage();
    tabVersion = new QWidget(pagDB);
    tabVersion->setObjectName(u"tabVersion"_qs);
    auto *v = new QVBoxLayout(tabVersion);
    lstVersion = new QListWidget(tabVersion);
    lstVersion->setObjectName(u"lstVersion"_qs);
    v->addWidget(lstVersion);
    pagDB->addTab(tabSGA, u"ＳＧＡ"_qs);
    pagDB->addTab(tabMemory, u"メモリ"_qs);
    pagDB->addTab(tabParam, u"初期化ﾊﾟﾗﾒｰﾀ"_qs);
    pagDB->addTab(tabLogFile, u"ログファイル"_qs);
    pagDB->addTab(tabVersion, u"バージョン情報"_qs);
    pagDB->setCurrentWidget(tabSGA);
    // Switching tabs reloads only the page now shown.
    connect(pagDB, &QTabWidget::currentChanged, this, [this] { Guarded([this] { Reload(pagDB); }); });
    // The form filters its own key events so that the Copy shortcut can copy a parameter row.
    installEventFilter(this);
}

QWidget *TfrmDB::createSgaPage()
{
    // The figures keep their room: a window smaller than the page scrolls it
    // instead of drawing captions over the values.
    auto *scroll = new QScrollArea(pagDB);
    scroll->setObjectName(u"tabSGA"_qs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *grid = new QGridLayout(page);
    grid->setHorizontalSpacing(6);
    grid->addWidget(new QLabel(u" 領域名・サイズ(MB)"_qs, page), 0, 0, 1, 2);
    grid->addWidget(new QLabel(u"チューニング指標"_qs, page), 0, 2, 1, 3);
    int row = 1;
    // Every advice column is at least as wide as this sample sentence, so the advice wraps instead
    // of squeezing to nothing.
    const int hintWidth = page->fontMetrics().horizontalAdvance(u"空き領域が大きい場合"_qs);
    // Lays out one row: caption in column 0, size in column 1, indicator title in column 2, up to
    // three indicators from column 3, and advice in column 6. A supplied hint label is reused, so
    // Reload can change its text later.
    auto area = [&](const QString &caption, QLabel *size, const QString &title, QList<QLabel *> indicators,
                    const QString &hint, QLabel *hintLabel = nullptr) {
        // A row as tall as its wrapped advice keeps its figures one line
        // high, level with their captions.
        for (QLabel *figure : QList<QLabel *>{size} + indicators)
            figure->setSizePolicy(figure->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        grid->addWidget(new QLabel(caption, page), row, 0);
        grid->addWidget(size, row, 1);
        if (!title.isEmpty())
            grid->addWidget(new QLabel(title, page), row, 2, Qt::AlignRight);
        for (int i = 0; i < indicators.size(); ++i)
            grid->addWidget(indicators[i], row, 3 + i);
        // When hintLabel is given, its text is set to the hint passed here. For the DB buffer row
        // that hint is empty until Reload fills it.
        QLabel *h = hintLabel ? hintLabel : new QLabel(hint, page);
        if (hintLabel)
            hintLabel->setText(hint);
        // The advice wraps in the room that is left rather than being cut.
        h->setWordWrap(true);
        h->setMinimumWidth(hintWidth);
        grid->addWidget(h, row, 6);
        ++row;
    };
    pnlTotal = valuePanel(page, "pnlTotal");
    pnlFixed = valuePanel(page, "pnlFixed");
    pnlVariable = valuePanel(page, "pnlVariable");
    pnlLCSize = valuePanel(page, "pnlLCSize");
    pnlLCHit = valuePanel(page, "pnlLCHit");
    pnlLCMiss = valuePanel(page, "pnlLCMiss");
    pnlLCRate = valuePanel(page, "pnlLCRate", 70);
    pnlDCSize = valuePanel(page, "pnlDCSize");
    pnlDCHit = valuePanel(page, "pnlDCHit");
    pnlDCMiss = valuePanel(page, "pnlDCMiss");
    pnlDCRate = valuePanel(page, "pnlDCRate", 70);
    pnlJVSize = valuePanel(page, "pnlJVSize");
    pnlJVUsed = valuePanel(page, "pnlJVUsed");
    pnlJVFree = valuePanel(page, "pnlJVFree");
    pnlJVRate = valuePanel(page, "pnlJVRate", 70);
    pnlOther = valuePanel(page, "pnlOther");
    pnlFree = valuePanel(page, "pnlFree");
    pnlFreeRate = valuePanel(page, "pnlFreeRate", 70);
    pnlDBSize = valuePanel(page, "pnlDBSize");
    pnlDBHit = valuePanel(page, "pnlDBHit");
    pnlDBMiss = valuePanel(page, "pnlDBMiss");
    pnlDBRate = valuePanel(page, "pnlDBRate", 70);
    pnlDBHint = new QLabel(page);
    pnlDBHint->setObjectName(u"pnlDBHint"_qs);
    pnlRLSize = valuePanel(page, "pnlRLSize");
    pnlRLRate = valuePanel(page, "pnlRLRate", 70);
    area(u"総SGAサイズ"_qs, pnlTotal, {}, {}, u"※ＯＳ側でページング・スワップが多発する場合 → 各設定値を縮小"_qs);
    area(u" Fixed "_qs, pnlFixed, {}, {}, {});
    area(u"共有プール"_qs, pnlVariable, {}, {}, {});
    area(u"ﾗｲﾌﾞﾗﾘｷｬｯｼｭ "_qs, pnlLCSize, u"要求数，再読込数，ﾋｯﾄ率"_qs, {pnlLCHit, pnlLCMiss, pnlLCRate},
         u"ﾋｯﾄ率が低い場合(99%未満) → SHARED_POOL_SIZE を拡大"_qs);
    area(u"DCｷｬｯｼｭ "_qs, pnlDCSize, u"要求数，再読込数，ﾋｯﾄ率"_qs, {pnlDCHit, pnlDCMiss, pnlDCRate},
         u"ﾋｯﾄ率が低い場合(85%未満) → SHARED_POOL_SIZE を拡大"_qs);
    area(u"JAVAバッファ"_qs, pnlJVSize, u"使用, 未使用, 空き領域率"_qs, {pnlJVUsed, pnlJVFree, pnlJVRate},
         u"使用状況に応じて JAVA_POOL_SIZE を拡大/縮小"_qs);
    area(u"その他 "_qs, pnlOther, {}, {}, {});
    area(u"空き "_qs, pnlFree, u"空き領域率"_qs, {pnlFreeRate},
         u"空き領域が大きい場合(領域の過剰確保) → SHARED_POOL_SIZE を縮小"_qs);
    area(u" DBバッファ"_qs, pnlDBSize, u"論理ﾘｰﾄﾞ，物理ﾘｰﾄﾞ，ﾋｯﾄ率"_qs, {pnlDBHit, pnlDBMiss, pnlDBRate}, {},
         pnlDBHint);
    area(u" REDOバッファ"_qs, pnlRLSize, u"空き待機回数"_qs, {pnlRLRate},
         u"回数が多い、または定期的に増える場合 → LOG_BUFFER を拡大"_qs);
    // Only the advice column takes extra width, and the trailing empty row takes extra height.
    grid->setColumnStretch(6, 1);
    grid->setRowStretch(row, 1);
    scroll->setWidget(page);
    return scroll;
}

QWidget *TfrmDB::createMemoryPage()
{
    auto *page = new QWidget(pagDB);
    page->setObjectName(u"tabMemory"_qs);
    auto *outer = new QVBoxLayout(page);
    auto *sga = new QGroupBox(u" SGA "_qs, page);
    auto *grid = new QGridLayout(sga);
    grid->addWidget(new QLabel(u"設定値"_qs, sga), 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"空き状態"_qs, sga), 0, 4);
    auto sizeBox = [](QWidget *parent, const char *name, const char *unitName, TvnNumEdit *&edit,
                      TvnComboBox *&unit) {
        edit = new TvnNumEdit(parent);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAlignment(Qt::AlignRight);
        unit = new TvnComboBox(parent);
        unit->setObjectName(QString::fromLatin1(unitName));
        unit->addItems({u"MB"_qs, u"KB"_qs, u"B"_qs});
        // Index -1 leaves the unit blank until loadMemory shows a loaded size.
        unit->setCurrentIndex(-1);
    };
    auto detail = [](QWidget *parent, const char *name) {
        auto *b = new QPushButton(u"詳細"_qs, parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    sizeBox(sga, "txtSharedPoolSize", "cmbSharedPoolSize", txtSharedPoolSize, cmbSharedPoolSize);
    sizeBox(sga, "txtBufferCacheSize", "cmbBufferCacheSize", txtBufferCacheSize, cmbBufferCacheSize);
    sizeBox(sga, "txtLargePoolSize", "cmbLargePoolSize", txtLargePoolSize, cmbLargePoolSize);
    sizeBox(sga, "txtJavaPoolSize", "cmbJavaPoolSize", txtJavaPoolSize, cmbJavaPoolSize);
    btnSharedPoolSize = detail(sga, "btnSharedPoolSize");
    btnBufferCacheSize = detail(sga, "btnBufferCacheSize");
    btnSGASize = detail(sga, "btnSGASize");
    pnlSGASize2 = valuePanel(sga, "pnlSGASize2", 140);
    pnlSharedPoolSize3 = valuePanel(sga, "pnlSharedPoolSize3", 140);
    pnlLargePoolSize3 = valuePanel(sga, "pnlLargePoolSize3", 140);
    pnlJavaPoolSize3 = valuePanel(sga, "pnlJavaPoolSize3", 140);
    // A null button or free panel leaves that grid cell empty. Only the shared pool and buffer
    // cache rows get detail buttons.
    const struct
    {
        QString caption;
        TvnNumEdit *size;
        TvnComboBox *unit;
        QPushButton *button;
        QLabel *free;
    } rows[] = {{u"共有プールサイズ"_qs, txtSharedPoolSize, cmbSharedPoolSize, btnSharedPoolSize, pnlSharedPoolSize3},
                {u"バッファキャッシュサイズ"_qs, txtBufferCacheSize, cmbBufferCacheSize, btnBufferCacheSize, nullptr},
                {u"ラージプールサイズ"_qs, txtLargePoolSize, cmbLargePoolSize, nullptr, pnlLargePoolSize3},
                {u"JAVAプールサイズ"_qs, txtJavaPoolSize, cmbJavaPoolSize, nullptr, pnlJavaPoolSize3}};
    int r = 1;
    for (const auto &row : rows) {
        grid->addWidget(new QLabel(row.caption, sga), r, 0);
        grid->addWidget(row.size, r, 1);
        grid->addWidget(row.unit, r, 2);
        if (row.button)
            grid->addWidget(row.button, r, 3);
        if (row.free)
            grid->addWidget(row.free, r, 4);
        ++r;
    }
    grid->addWidget(new QLabel(u"SGAサイズ"_qs, sga), r, 0);
    grid->addWidget(pnlSGASize2, r, 1, 1, 2);
    grid->addWidget(btnSGASize, r, 3);
    outer->addWidget(sga);
    auto *pga = new QGroupBox(u" PGA "_qs, page);
    auto *pgrid = new QGridLayout(pga);
    sizeBox(pga, "txtPGAAggregateTarget", "cmbPGAAggregateTarget", txtPGAAggregateTarget, cmbPGAAggregateTarget);
    btnPGAAggregateTarget = detail(pga, "btnPGAAggregateTarget");
    pgrid->addWidget(new QLabel(u"集計PGAターゲット"_qs, pga), 0, 0);
    pgrid->addWidget(txtPGAAggregateTarget, 0, 1);
    pgrid->addWidget(cmbPGAAggregateTarget, 0, 2);
    pgrid->addWidget(btnPGAAggregateTarget, 0, 3);
    pgrid->setColumnStretch(4, 1);
    outer->addWidget(pga);
    btnCommit = new QPushButton(u"設定値の変更"_qs, page);
    btnCommit->setObjectName(u"btnCommit"_qs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCommit);
    outer->addLayout(buttons);
    outer->addStretch();
    // The order matters. The detail buttons use index 0 for the shared pool, 1 for the buffer
    // cache and 4 for the PGA target.
    m_sizes = {{txtSharedPoolSize, cmbSharedPoolSize, "shared_pool_size", "ALTER SYSTEM SET SHARED_POOL_SIZE = "},
               {txtBufferCacheSize, cmbBufferCacheSize, "db_cache_size", "ALTER SYSTEM SET DB_CACHE_SIZE = "},
               {txtLargePoolSize, cmbLargePoolSize, "large_pool_size", "ALTER SYSTEM SET LARGE_POOL_SIZE = "},
               {txtJavaPoolSize, cmbJavaPoolSize, "java_pool_size", "ALTER SYSTEM SET JAVA_POOL_SIZE = "},
               {txtPGAAggregateTarget, cmbPGAAggregateTarget, "pga_aggregate_target",
                "ALTER SYSTEM SET PGA_AGGREGATE_TARGET = "}};
    // Binds a button to a member handler that runs under Guarded.
    auto click = [this](QPushButton *b, void (TfrmDB::*work)()) {
        connect(b, &QPushButton::clicked, this, [this, work] { Guarded([this, work] { (this->*work)(); }); });
    };
    click(btnCommit, &TfrmDB::btnCommitClick);
    click(btnSharedPoolSize, &TfrmDB::btnSharedPoolSizeClick);
    click(btnBufferCacheSize, &TfrmDB::btnBufferCacheSizeClick);
    click(btnSGASize, &TfrmDB::btnSGASizeClick);
    click(btnPGAAggregateTarget, &TfrmDB::btnPGAAggregateTargetClick);
    return page;
}

QWidget *TfrmDB::createParameterPage()
{
    auto *page = new QWidget(pagDB);
    page->setObjectName(u"tabParam"_qs);
    auto *v = new QVBoxLayout(page);
    auto *findRow = new QHBoxLayout;
    txtFind = new TvnStrEdit(page);
    txtFind->setObjectName(u"txtFind"_qs);
    btnFind = new QPushButton(MainImage(23), QString(), page);
    btnFind->setObjectName(u"btnFind"_qs);
    btnFind->setToolTip(u"検索"_qs);
    findRow->addWidget(txtFind);
    findRow->addWidget(btnFind);
    findRow->addStretch();
    v->addLayout(findRow);
    lstParameter = new TvnListView(page);
    lstParameter->setObjectName(u"lstParameter"_qs);
    lstParameter->AddColumn(u"No."_qs, 50, Qt::AlignRight);
    lstParameter->AddColumn(u"パラメータ名"_qs, 250);
    lstParameter->AddColumn(u"値"_qs, 180);
    lstParameter->AddColumn(u"変更"_qs, 60);
    // A hidden fifth column keeps the parameter's TYPE value, which ParameterChangeStatement
    // receives on edit.
    lstParameter->AddColumn(QString(), 0);
    lstParameter->setColumnHidden(4, true);
    lstParameter->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstParameter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(lstParameter);
    connect(btnFind, &QPushButton::clicked, this, [this] { Guarded([this] { Reload(btnFind); }); });
    txtFind->installEventFilter(this);
    // User edits are upper-cased with the cursor kept in place, which matches the upper-cased
    // names that loadParameters filters.
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int at = txtFind->cursorPosition();
        txtFind->setText(t.toUpper());
        txtFind->setCursorPosition(at);
    });
    connect(lstParameter, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { lstParameterDblClick(); }); });
    lstParameter->installEventFilter(this);
    return page;
}

QWidget *TfrmDB::createLogFilePage()
{
    auto *page = new QWidget(pagDB);
    page->setObjectName(u"tabLogFile"_qs);
    auto *v = new QVBoxLayout(page);
    lstLogFile = new TvnTreeView(page);
    lstLogFile->setObjectName(u"lstLogFile"_qs);
    lstLogFile->SetHeaderSections({{u"グループ／ファイル名"_qs, 200},
                                   {u"サイズ(KB)"_qs, 110, Qt::AlignRight},
                                   {u"THREAD"_qs, 70, Qt::AlignRight},
                                   {u"SCN番号"_qs, 70, Qt::AlignRight},
                                   {u"SCN時刻"_qs, 150, Qt::AlignRight},
                                   {u"LOG状態"_qs, 70},
                                   {u"FILE状態"_qs, 70}});
    // Right-click first selects the row, so the context menu acts on the clicked row.
    lstLogFile->SetRightClickSelect(true);
    lstLogFile->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(lstLogFile);
    popLogFile = new QMenu(this);
    popLogFile->setObjectName(u"popLogFile"_qs);
    auto item = [this](const char *name, const QString &text, void (TfrmDB::*work)()) {
        QAction *a = popLogFile->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, work] { Guarded([this, work] { (this->*work)(); }); });
        return a;
    };
    mnuAddGroup = item("mnuAddGroup", u"グループの追加"_qs, &TfrmDB::mnuAddGroupClick);
    mnuAddMember = item("mnuAddMember", u"メンバーの追加"_qs, &TfrmDB::mnuAddMemberClick);
    mnuDropGroup = item("mnuDropGroup", u"グループの削除"_qs, &TfrmDB::mnuDropGroupClick);
    mnuDropMember = item("mnuDropMember", u"メンバーの削除"_qs, &TfrmDB::mnuDropMemberClick);
    popLogFile->addSeparator();
    mnuSwitch = item("mnuSwitch", u"REDOロググループの切替"_qs, &TfrmDB::mnuSwitchClick);
    connect(popLogFile, &QMenu::aboutToShow, this, &TfrmDB::popLogFilePopup);
    connect(lstLogFile, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popLogFile->popup(lstLogFile->viewport()->mapToGlobal(at)); });
    return page;
}

// The sender is ignored, so every caller reloads the same way. The SGA figures are reset before
// every load, even for other tabs.
void TfrmDB::Reload(QObject *)
{
    SQLWaitCursor wait;
    m_fixed = m_variable = m_libraryCache = m_dictionaryCache = m_buffers = m_redo = m_free = m_javaUsed =
        m_javaFree = 0;
    if (!ObjectWindow())
        return;
    QWidget *page = pagDB->currentWidget();
    // Errors from the SGA and memory pages propagate. On the other pages only EOCINativeError is
    // caught, and it is shown as a permission warning.
    if (page == tabSGA)
        loadSga();
    else if (page == tabMemory)
        loadMemory();
    else
        try {
            if (page == tabParam)
                loadParameters();
            else if (page == tabLogFile)
                loadLogFiles();
            else
                loadVersion();
        } catch (const access::EOCINativeError &) {
            ShowMessageBox(QString::fromUtf8(kPermission), MB_OK | MB_ICONWARNING);
        }
    // The DB buffer advice names DB_BLOCK_BUFFERS for servers below 90000 and DB_CACHE_SIZE
    // otherwise. It is reset on every reload.
    pnlDBHint->setText(ObjectWindow()->ServerVersion < 90000
                           ? u"ﾋｯﾄ率が低い場合(80%未満) → DB_BLOCK_BUFFERS を拡大"_qs
                           : u"ﾋｯﾄ率が低い場合(80%未満) → DB_CACHE_SIZE を拡大"_qs);
}

void TfrmDB::loadSga()
{
    TfrmObject *w = ObjectWindow();
    const int version = w->ServerVersion;
    // Records whether any query returned a row. If none did, a warning says some values may be
    // wrong for lack of privilege.
    bool anyRow = false;
    // Runs a query and hands each record over; the query is closed also
    // when an error interrupts it.
    auto each = [&](const QString &sql, const std::function<void(access::TvnOraQuery *)> &row) {
        access::TvnOraQuery *q = w->OpenQuery(sql);
        try {
            for (; !q->Eof(); q->Next()) {
                anyRow = true;
                row(q);
            }
        } catch (...) {
            q->Close();
            throw;
        }
        q->Close();
    };
    each(u"SELECT NAME, VALUE FROM V$SGA"_qs, [&](access::TvnOraQuery *q) {
        const QString name = q->Fields()[0]->AsString();
        const double value = q->Fields()[1]->AsFloat();
        if (name == u"Fixed Size"_qs)
            m_fixed = value;
        else if (name == u"Variable Size"_qs)
            m_variable = value;
        else if (name == u"Database Buffers"_qs)
            m_buffers = value;
        else if (name == u"Redo Buffers"_qs)
            m_redo = value;
    });
    // Servers below 80000 are queried without the POOL filter.
    each(version < 80000 ? u"SELECT NAME, BYTES FROM V$SGASTAT"_qs
                         : u"SELECT NAME, BYTES FROM V$SGASTAT WHERE POOL = 'shared pool'"_qs,
         [&](access::TvnOraQuery *q) {
             const QString name = q->Fields()[0]->AsString();
             const double value = q->Fields()[1]->AsFloat();
             if (name == u"library cache"_qs)
                 m_libraryCache = value;
             else if (name == u"dictionary cache"_qs)
                 m_dictionaryCache = value;
             else if (name == u"free memory"_qs)
                 m_free = value;
         });
    // Java pool figures are read only from version 80000 on. Otherwise they stay 0.
    if (version >= 80000) {
        each(u"SELECT NAME, BYTES FROM V$SGASTAT WHERE POOL = 'java pool'"_qs, [&](access::TvnOraQuery *q) {
            const QString name = q->Fields()[0]->AsString();
            if (name == u"memory in use"_qs)
                m_javaUsed = q->Fields()[1]->AsFloat();
            else if (name == u"free memory"_qs)
                m_javaFree = q->Fields()[1]->AsFloat();
        });
    }
    // The Java free-space ratio is taken over free plus used memory.
    pnlJVRate->setText(FormatRatio(ShareRatioPercent(m_javaFree, m_javaFree + m_javaUsed)));
    auto ratioRow = [&](const QString &sql, QLabel *hit, QLabel *miss, QLabel *rate,
                        TvnIndicator (*rule)(double)) {
        each(sql, [&](access::TvnOraQuery *q) {
            const double total = q->Fields()[0]->AsFloat(), part = q->Fields()[1]->AsFloat();
            // The miss ratio compares the second column (reloads, misses or physical reads) with
            // the first (requests). The indicator rule then colours the rate panel.
            const double ratio = MissRatioPercent(part, total);
            hit->setText(FormatCount(total));
            miss->setText(FormatCount(part));
            rate->setText(FormatRatio(ratio));
            paintIndicator(rate, rule(ratio));
        });
    };
    ratioRow(u"SELECT SUM(PINS), SUM(RELOADS) FROM V$LIBRARYCACHE"_qs, pnlLCHit, pnlLCMiss, pnlLCRate,
             &LibraryCacheIndicator);
    ratioRow(u"SELECT SUM(GETS), SUM(GETMISSES) FROM V$ROWCACHE"_qs, pnlDCHit, pnlDCMiss, pnlDCRate,
             &DictionaryCacheIndicator);
    // Free memory is measured against the Variable Size of V$SGA, not against the shared pool
    // statistics.
    const double freeRatio = ShareRatioPercent(m_free, m_variable);
    pnlFreeRate->setText(FormatRatio(freeRatio));
    paintIndicator(pnlFreeRate, SharedPoolFreeIndicator(freeRatio));
    // Logical reads are db block gets plus consistent gets, and physical reads are the miss count
    // for the buffer cache ratio.
    ratioRow(u"SELECT A.VALUE + B.VALUE, C.VALUE FROM V$SYSSTAT A, V$SYSSTAT B, V$SYSSTAT C WHERE A.NAME = "
             "'db block gets' AND B.NAME = 'consistent gets' AND C.NAME = 'physical reads'"_qs,
             pnlDBHit, pnlDBMiss, pnlDBRate, &BufferCacheIndicator);
    each(u"SELECT VALUE FROM V$SYSSTAT WHERE NAME = 'redo buffer allocation retries'"_qs,
         [&](access::TvnOraQuery *q) {
             const double retries = q->Fields()[0]->AsFloat();
             pnlRLRate->setText(FormatCount(retries));
             paintIndicator(pnlRLRate, RedoRetriesIndicator(retries));
         });
    if (!anyRow)
        ShowMessageBox(u"権限が不足している為、一部の値は正しく表示されません。"_qs, MB_OK | MB_ICONWARNING);
    // Refreshes every size panel from the figures just read.
    cmbSizeChange();
}

void TfrmDB::cmbSizeChange()
{
    // Totals are the four V$SGA parts, shown in megabytes by FormatMegabytes.
    pnlTotal->setText(FormatMegabytes(m_fixed + m_variable + m_buffers + m_redo));
    pnlFixed->setText(FormatMegabytes(m_fixed));
    pnlVariable->setText(FormatMegabytes(m_variable));
    pnlLCSize->setText(FormatMegabytes(m_libraryCache));
    pnlDCSize->setText(FormatMegabytes(m_dictionaryCache));
    pnlJVSize->setText(FormatMegabytes(m_javaUsed + m_javaFree));
    pnlJVUsed->setText(FormatMegabytes(m_javaUsed));
    pnlJVFree->setText(FormatMegabytes(m_javaFree));
    // "Other" is Variable Size less the known parts. For example, 100 − (30 + 10 + 20 + 0 + 0)
    // gives 40.
    pnlOther->setText(
        FormatMegabytes(m_variable - (m_libraryCache + m_dictionaryCache + m_free + m_javaUsed + m_javaFree)));
    pnlFree->setText(FormatMegabytes(m_free));
    pnlDBSize->setText(FormatMegabytes(m_buffers));
    pnlRLSize->setText(FormatMegabytes(m_redo));
}

void TfrmDB::loadMemory()
{
    TfrmObject *w = ObjectWindow();
    // Every size box is cleared and disabled first, so a parameter the server does not report
    // stays empty and read-only.
    btnCommit->setEnabled(true);
    for (const SizeRow &row : m_sizes) {
        row.size->setEnabled(false);
        row.unit->setEnabled(false);
        row.size->clear();
        row.unit->setCurrentIndex(-1);
    }
    // The PGA detail dialog is offered only from server version 90000 on.
    btnPGAAggregateTarget->setEnabled(w->ServerVersion >= 90000);
    access::TvnOraQuery *q = w->OpenQuery(u"SELECT NAME, VALUE, ISSYS_MODIFIABLE FROM V$PARAMETER"_qs);
    for (; !q->Eof(); q->Next()) {
        const QString name = q->Fields()[0]->AsString();
        for (const SizeRow &row : m_sizes)
            if (name == QLatin1String(row.parameter)) {
                ShowSizeWithUnit(q->Fields()[1]->AsString(), row.size, row.unit);
                // Any ISSYS_MODIFIABLE value other than FALSE makes the row editable.
                const bool modifiable = q->Fields()[2]->AsString() != u"FALSE"_qs;
                row.size->setEnabled(modifiable);
                row.unit->setEnabled(modifiable);
            }
    }
    q->Close();
    // When db_cache_size gives no value, the size shown comes from the Database Buffers total.
    if (txtBufferCacheSize->text().isEmpty()) {
        q = w->OpenQuery(u"SELECT SUM(VALUE) FROM V$SGA WHERE NAME = 'Database Buffers'"_qs);
        if (!q->Eof())
            ShowSizeWithUnit(q->Fields()[0]->AsString(), txtBufferCacheSize, cmbBufferCacheSize);
        q->Close();
    }
    q = w->OpenQuery(u"SELECT SUM(VALUE) FROM V$SGA"_qs);
    pnlSGASize2->setText(q->Eof() ? QString() : FormatMegabytesPrecise(q->Fields()[0]->AsFloat()));
    q->Close();
    for (QLabel *l : {pnlSharedPoolSize3, pnlLargePoolSize3, pnlJavaPoolSize3})
        l->clear();
    // Older servers report no POOL column, so every free memory row goes to the shared pool panel
    // and the last one read stays.
    if (w->ServerVersion < 80000) {
        q = w->OpenQuery(u"SELECT NAME, BYTES FROM V$SGASTAT"_qs);
        for (; !q->Eof(); q->Next())
            if (q->Fields()[0]->AsString() == u"free memory"_qs)
                pnlSharedPoolSize3->setText(FormatMegabytesPrecise(q->Fields()[1]->AsFloat()));
    } else {
        q = w->OpenQuery(u"SELECT POOL, NAME, BYTES FROM V$SGASTAT"_qs);
        for (; !q->Eof(); q->Next()) {
            if (q->Fields()[1]->AsString() != u"free memory"_qs)
                continue;
            const QString pool = q->Fields()[0]->AsString();
            QLabel *target = pool == u"shared pool"_qs  ? pnlSharedPoolSize3
                             : pool == u"large pool"_qs ? pnlLargePoolSize3
                             : pool == u"java pool"_qs  ? pnlJavaPoolSize3
                                                        : nullptr;
            if (target)
                target->setText(FormatMegabytesPrecise(q->Fields()[2]->AsFloat()));
        }
    }
    q->Close();
    // The values shown are saved as the baseline that IsChanged compares against in
    // btnCommitClick.
    for (const SizeRow &row : m_sizes) {
        row.size->SaveValue();
        row.unit->SaveValue();
    }
}

// Only rows whose size or unit changed since loadMemory produce a statement. Each statement is a
// prefix, then the trimmed number, then the unit suffix.
void TfrmDB::btnCommitClick()
{
    bool ran = false;
    try {
        for (const SizeRow &row : m_sizes) {
            if (!row.size->IsChanged() && !row.unit->IsChanged())
                continue;
            ObjectWindow()->ExecSQL(QString::fromLatin1(row.statement) + row.size->text().trimmed() +
                                    SizeSuffix(row.unit->currentText()));
            ran = true;
        }
    } catch (...) {
        Reload(nullptr);
        throw;
    }
    // The confirmation appears only when at least one statement ran. The page reloads either way.
    if (ran)
        ShowMessageBox(u"設定値を変更しました。"_qs, MB_OK | MB_ICONINFORMATION);
    Reload(nullptr);
}

// Converts the box's number and unit to bytes for the detail dialogs.
qint64 TfrmDB::rowBytes(const SizeRow &row) const
{
    return SizeInBytes(row.size->AsInteger(), row.unit->currentText());
}

void TfrmDB::btnSharedPoolSizeClick()
{
    TfrmSharedAdvice::Execute(ObjectWindow(), rowBytes(m_sizes[0]));
}

void TfrmDB::btnBufferCacheSizeClick()
{
    TfrmCacheAdvice::Execute(ObjectWindow(), rowBytes(m_sizes[1]));
}

void TfrmDB::btnPGAAggregateTargetClick()
{
    TfrmPGAAdvice::Execute(ObjectWindow(), rowBytes(m_sizes[4]));
}

void TfrmDB::btnSGASizeClick()
{
    // Each group starts with a heading entry flagged false, followed by its name and value rows
    // flagged true.
    QList<TfrmPerformHint::Entry> entries;
    auto group = [&](const QString &caption, const QString &sql) {
        entries.push_back({caption, QString(), false});
        access::TvnOraQuery *q = ObjectWindow()->OpenQuery(sql);
        for (; !q->Eof(); q->Next())
            entries.push_back({q->Fields()[0]->AsString(), q->Fields()[1]->AsString(), true});
        q->Close();
    };
    group(u"V$SGA値"_qs, u"SELECT NAME, VALUE FROM V$SGA"_qs);
    group(u"V$SGASTAT値"_qs, u"SELECT NAME, BYTES FROM V$SGASTAT WHERE POOL = 'shared pool' ORDER BY NAME"_qs);
    TfrmPerformHint::Execute(this, entries);
}

void TfrmDB::loadParameters()
{
    lstParameter->setUpdatesEnabled(false);
    lstParameter->clear();
    const QString filter = txtFind->text();
    access::TvnOraQuery *q =
        ObjectWindow()->OpenQuery(u"SELECT NUM, NAME, VALUE, ISSYS_MODIFIABLE, TYPE FROM V$PARAMETER"_qs);
    try {
        for (; !q->Eof(); q->Next()) {
            const QString name = q->Fields()[1]->AsString();
            // An empty filter shows every parameter. Otherwise the filter must appear within the
            // upper-cased name.
            if (!filter.isEmpty() && !name.toUpper().contains(filter))
                continue;
            lstParameter->AddItem(QString::asprintf("%4lld", q->Fields()[0]->AsInteger()),
                                  {name, q->Fields()[2]->AsString(), ModifiabilityText(q->Fields()[3]->AsString()),
                                   q->Fields()[4]->AsString()});
        }
    } catch (...) {
        q->Close();
        lstParameter->setUpdatesEnabled(true);
        throw;
    }
    q->Close();
    // Updates are turned back on on both the normal path and the error path, so the list is never
    // left frozen.
    lstParameter->Sort();
    lstParameter->setUpdatesEnabled(true);
}

void TfrmDB::lstParameterDblClick()
{
    QTreeWidgetItem *row = lstParameter->currentItem();
    // Nothing happens without a selected row or when the row's modifiability column marks it as
    // not changeable.
    if (!row || !row->isSelected() || row->text(3) == u"不可"_qs)
        return;
    const QString name = row->text(1);
    QString value = row->text(2);
    if (!InputQueryEx(QGuiApplication::applicationDisplayName(), name + u"の値を変更します。"_qs, value))
        return;
    // The hidden type and the modifiability text help build the statement. An empty result means
    // the value was rejected.
    const QString sql = ParameterChangeStatement(name, value, row->text(4), row->text(3));
    if (sql.isEmpty()) {
        ShowMessageBox(name + u" の値が正しくありません。"_qs, MB_OK | MB_ICONWARNING);
        return;
    }
    ObjectWindow()->ExecSQL(sql);
    Reload(nullptr);
}

// Copies only on the parameter tab with a selected row. The four visible columns are joined with
// tabs.
bool TfrmDB::copyParameter()
{
    QTreeWidgetItem *row = lstParameter->currentItem();
    if (pagDB->currentWidget() != tabParam || !row || !row->isSelected())
        return false;
    QGuiApplication::clipboard()->setText(
        QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}.join(u'\t'));
    return true;
}

bool TfrmDB::eventFilter(QObject *watched, QEvent *event)
{
    // The copy is also handled on ShortcutOverride, so the form claims Copy before any shortcut
    // takes it. It does so only when a parameter row was copied.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy) && copyParameter()) {
            event->accept();
            return true;
        }
        // Enter counts only on a real key press. In the list it edits the current parameter, and
        // in the find box it reloads with the filter.
        const bool enter = event->type() == QEvent::KeyPress &&
                           (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
        if (enter && watched == lstParameter) {
            Guarded([this] { lstParameterDblClick(); });
            return true;
        }
        if (enter && watched == txtFind) {
            Guarded([this] { Reload(txtFind); });
            return true;
        }
    }
    return TvnToolForm::eventFilter(watched, event);
}

void TfrmDB::loadLogFiles()
{
    lstLogFile->setUpdatesEnabled(false);
    lstLogFile->clear();
    access::TvnOraQuery *q = ObjectWindow()->OpenQuery(
        u"SELECT A.GROUP#, A.MEMBER, B.BYTES, B.THREAD#, B.FIRST_CHANGE#, B.FIRST_TIME, B.STATUS, A.STATUS "
        "FROM V$LOGFILE A, V$LOG B WHERE A.GROUP# = B.GROUP# ORDER BY A.GROUP#, A.MEMBER"_qs);
    try {
        // The C locale with no number options gives no digit grouping. For example, 52428800 bytes
        // becomes "51200.0" padded to 12 characters.
        QLocale c(QLocale::C);
        c.setNumberOptions({});
        for (; !q->Eof(); q->Next()) {
            const QString group = q->Fields()[0]->AsString();
            TvnTreeNode *node = nullptr;
            // Rows come ordered by group, and each new member finds its group node by a linear
            // search over the top-level items.
            for (int i = 0; i < lstLogFile->topLevelItemCount() && !node; ++i)
                if (lstLogFile->topLevelItem(i)->text(0) == group)
                    node = TvnTreeView::Node(lstLogFile->topLevelItem(i));
            if (!node) {
                node = lstLogFile->AddNode(nullptr, group);
                node->setIcon(0, MainImage(72));
            }
            // Column 6 is the V$LOG status. A CURRENT group and each of its members are coloured
            // red.
            const QString status = q->Fields()[6]->AsString();
            TvnTreeNode *member = lstLogFile->AddNode(
                node, q->Fields()[1]->AsString(),
                {c.toString(q->Fields()[2]->AsFloat() / 1024, 'f', 1).rightJustified(12), q->Fields()[3]->AsString(),
                 q->Fields()[4]->AsString(), q->Fields()[5]->AsString(), status, q->Fields()[7]->AsString()});
            member->setIcon(0, MainImage(71));
            // The group being written is red, as are its members.
            if (status == u"CURRENT"_qs)
                for (TvnTreeNode *n : {node, member})
                    for (int col = 0; col < lstLogFile->columnCount(); ++col)
                        n->setForeground(col, Qt::red);
            node->setExpanded(true);
            // When the progress option is on, the list repaints after every row while updates are
            // otherwise off.
            if (Settings().Option.Progress)
                lstLogFile->repaint();
        }
    } catch (...) {
        q->Close();
        lstLogFile->setUpdatesEnabled(true);
        throw;
    }
    q->Close();
    lstLogFile->setUpdatesEnabled(true);
}

void TfrmDB::loadVersion()
{
    lstVersion->clear();
    access::TvnOraQuery *q = ObjectWindow()->OpenQuery(u"SELECT BANNER FROM V$VERSION"_qs);
    try {
        for (; !q->Eof(); q->Next())
            lstVersion->addItem(q->Fields()[0]->AsString());
    } catch (...) {
        q->Close();
        throw;
    }
    q->Close();
}

// Returns the group node for the current item, or null when nothing is current.
TvnTreeNode *TfrmDB::selectedGroup() const
{
    QTreeWidgetItem *item = lstLogFile->currentItem();
    if (!item)
        return nullptr;
    // A member stands for its group.
    return TvnTreeView::Node(item->parent() ? item->parent() : item);
}

// Adding a group or switching logs needs no selection. Adding a member or dropping a group needs a
// current item. Dropping a member needs a member row.
void TfrmDB::popLogFilePopup()
{
    QTreeWidgetItem *item = lstLogFile->currentItem();
    mnuAddGroup->setEnabled(true);
    mnuSwitch->setEnabled(true);
    mnuAddMember->setEnabled(item != nullptr);
    mnuDropGroup->setEnabled(item != nullptr);
    mnuDropMember->setEnabled(item && item->parent());
}

void TfrmDB::mnuAddGroupClick()
{
    if (TfrmRedoLog::ExecuteGroup(ObjectWindow()))
        Reload(nullptr);
}

void TfrmDB::mnuAddMemberClick()
{
    TvnTreeNode *group = selectedGroup();
    if (!group)
        return;
    bool ok = false;
    // The group number comes from the node's caption. If the caption does not parse, 1 is used.
    int number = group->text(0).toInt(&ok);
    if (!ok)
        number = 1;
    if (TfrmRedoLog::ExecuteMember(ObjectWindow(), number))
        Reload(nullptr);
}

void TfrmDB::mnuDropGroupClick()
{
    TvnTreeNode *group = selectedGroup();
    if (!group)
        return;
    if (ShowMessageBox(u"REDOロググループを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The group caption goes into the statement as the group number. The member file name below is
    // quoted with QuoteSQLString.
    ObjectWindow()->ExecSQL(u"ALTER DATABASE DROP LOGFILE GROUP "_qs + group->text(0));
    Reload(nullptr);
}

void TfrmDB::mnuDropMemberClick()
{
    QTreeWidgetItem *item = lstLogFile->currentItem();
    if (!item || !item->parent())
        return;
    if (ShowMessageBox(u"REDOログメンバーを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ObjectWindow()->ExecSQL(u"ALTER DATABASE DROP LOGFILE MEMBER "_qs + QuoteSQLString(item->text(0)));
    Reload(nullptr);
}

void TfrmDB::mnuSwitchClick()
{
    if (ShowMessageBox(u"REDOロググループを切替ますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ObjectWindow()->ExecSQL(u"ALTER SYSTEM SWITCH LOGFILE"_qs);
    Reload(nullptr);
}

// Registers TfrmDB as a tool window under its class name and caption prefix.
void RegisterDatabaseWindow()
{
    RegisterToolWindow<TfrmDB>(u"TfrmDB"_qs, u"データベース情報 - "_qs);
}

} // namespace vn
