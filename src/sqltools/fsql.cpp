#include "sqltools/fsql.h"
#include "sqltools/rbindgrid.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubtext.h"
#include "controls/vndbgrid.h"
#include "controls/vngrid.h"
#include "controls/vntoolrows.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlerror.h"
#include "sqltext/vnsqlsplit.h"
#include "sqltools/fsqllog.h"
#include "sqltools/rexplan.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTime>
#include <QUrl>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vn
{

using access::TOciParam;
using access::TvnOraQuery;

using namespace sqlwindow;

// ---- the run's scope ------------------------------------------------------------

// Everything a run changes for its duration and gives back however it ends:
// the non-blocking connection with its yield hook, the input filter, the
// flags and the actions' states.
class TfrmSQL::RunScope
{
public:
    explicit RunScope(TfrmSQL *form) : m_form(form)
    {
        form->m_running = true;
        form->m_closeRefused = false;
        if (TfrmObject *w = form->ObjectWindow())
            m_db = w->dbsMain();
        if (m_db) {
            m_db->SetNonBlockingMode(true);
            m_db->OnYield = [form](QObject *) { form->yieldDuringStatement(); };
        }
        qApp->installEventFilter(form);
        form->UpdateActions();
    }
    ~RunScope()
    {
        qApp->removeEventFilter(m_form);
        if (m_db) {
            m_db->OnYield = nullptr;
            try {
                m_db->SetNonBlockingMode(false);
            } catch (const std::exception &e) {
                qWarning("could not leave the non-blocking mode: %s", e.what());
            }
        }
        m_form->showPendingPages();
        m_form->dropUnusedResults();
        m_form->m_running = false;
        m_form->setStatementRunning(false);
        m_form->UpdateActions();
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    TfrmSQL *m_form;
    QPointer<access::TvnOraDatabase> m_db;
};

// ---- construction ---------------------------------------------------------------

const QString TfrmSQL::FileFilter = TfrmMain::SQLFileFilter();

TfrmSQL::TOpenFilesDialog &TfrmSQL::OpenFilesDialog()
{
    static TOpenFilesDialog dialog = [](QWidget *parent, const QString &filter) {
        return QFileDialog::getOpenFileNames(parent, QString(), QString(), QtFileFilter(filter));
    };
    return dialog;
}

TfrmSQL::TfrmSQL(TfrmObject *connection) : TvnForm(connection)
{
    setObjectName(u"frmSQL"_qs);
    setWindowTitle(u"SQL 実行"_qs);
    createControls();
    CreateTaskButton();
    SetImageIndex(10);
    setAcceptDrops(true);
    HistoryPosition = -1;
    fraData->TableName = u"SQL"_qs;
    fillConnections();
    SelectConnection(cmbDBName, connection);
    AfterConstruction();
    cmbDBNameSelect();
    UpdateActions();
    txtSQL->setFocus();
}

TfrmSQL::~TfrmSQL()
{
    qApp->removeEventFilter(this);
}

namespace
{
// A result or plan page: what it holds fills it, without margins.
// Closes the query and points it to the connection of that name; a
// prepared statement belongs to its session, so it goes first.
void moveQuery(TvnOraQuery &query, const QString &databaseName)
{
    query.Close();
    if (query.DatabaseName() == databaseName)
        return;
    query.UnPrepare();
    query.SetDatabaseName(databaseName);
}

// The result pages' tab bar measures a caption once. A script adds a page a
// result, and the bar lays out all its tabs again at each insert, each one
// measured through the style (whole and elided): a script's run spent more
// there than in making its pages.
class TResultTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override { return measured(index, false); }
    QSize minimumTabSizeHint(int index) const override { return measured(index, true); }
    // A new font or style measures again.
    void changeEvent(QEvent *event) override
    {
        m_sizes.clear();
        QTabBar::changeEvent(event);
    }

private:
    QSize measured(int index, bool minimum) const
    {
        // What the measure depends on here: the caption, the icon and the
        // tab's place in the row.
        const int place = (index == 0) + 2 * (index == count() - 1) +
                          4 * (index == currentIndex()) + 8 * minimum;
        const QIcon icon = tabIcon(index);
        const TKey key{tabText(index), icon.isNull() ? 0 : icon.cacheKey(), place};
        if (const auto it = m_sizes.constFind(key); it != m_sizes.cend())
            return *it;
        if (m_sizes.size() > 8 * count() + 16)
            m_sizes.clear();
        const QSize size =
            minimum ? QTabBar::minimumTabSizeHint(index) : QTabBar::tabSizeHint(index);
        m_sizes.insert(key, size);
        return size;
    }

    struct TKey
    {
        QString text;
        qint64 icon;
        int place;
        bool operator==(const TKey &) const = default;
        friend size_t qHash(const TKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.text, k.icon, k.place);
        }
    };
    mutable QHash<TKey, QSize> m_sizes;
};

class TResultPages : public QTabWidget
{
public:
    explicit TResultPages(QWidget *parent) : QTabWidget(parent)
    {
        setTabBar(new TResultTabBar(this));
    }
};

QWidget *newPage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

// The page of a result after the first: its frame fills it once it is shown.
// A script makes a page a result and most are never looked at; a layout made
// at once would post a layout request each, and every later post of one
// walks all those waiting.
class TResultPage : public QWidget
{
public:
    TResultPage(const QString &name, TfraData *frame)
    {
        setObjectName(name);
        frame->setParent(this);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (!layout()) {
            auto *fill = new QVBoxLayout(this);
            fill->setContentsMargins(0, 0, 0, 0);
            if (auto *frame = findChild<TfraData *>(QString(), Qt::FindDirectChildrenOnly))
                fill->addWidget(frame);
            fill->activate();
        }
        QWidget::showEvent(event);
    }
};
} // namespace

void TfrmSQL::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto action = [this](const char *objectName, const QString &text, const QString &hint,
                         const QIcon &icon) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(objectName));
        SetHint(a, hint);
        addAction(a);
        return a;
    };
    actExec = action("actExec", u"実行(&E)"_qs,
                     u"入力したSQL文を実行します。|入力したSQL文を実行します。複数のSQLを実行する場合は/(スラッシュ)行で区切ります。"_qs,
                     ActionIcon(u"media-playback-start"_qs, 136));
    // F5 is the main window's reload.
    actExec->setShortcut(QKeySequence(Qt::Key_F9));
    actStop = action("actStop", u"中止"_qs, u"中止|実行中のSQL文を中止します。"_qs,
                     MainImage(134));
    actPrev = action("actPrev", u"前(&P)"_qs, u"前|ひとつ前に実行したSQL文を表示します。"_qs,
                     MainImage(29));
    actNext = action("actNext", u"次(&N)"_qs, u"次|ひとつ後に実行したSQL文を表示します。"_qs,
                     MainImage(30));
    actLog = action("actLog", u"履歴(&L)"_qs, u"履歴|実行したSQL文の一覧を表示します。"_qs,
                    MainImage(86));
    actOpen = action("actOpen", u"開く(&O)"_qs, u"開く|ファイルからSQL文を読み込みます。"_qs,
                     MainImage(17));
    actSave = action("actSave", u"保存(&S)"_qs, u"保存|SQL文をファイルに保存します。"_qs,
                     MainImage(18));
    actExit = action("actExit", u"終了(&X)"_qs, u"終了|画面を閉じます。"_qs, MainImage(42));
    actStop->setEnabled(false);
    connect(actExec, &QAction::triggered, this, [this] { Guarded([this] { actExecExecute(); }); });
    connect(actStop, &QAction::triggered, this, [this] { actStopExecute(); });
    connect(actPrev, &QAction::triggered, this, [this] { Guarded([this] { actPrevExecute(); }); });
    connect(actNext, &QAction::triggered, this, [this] { Guarded([this] { actNextExecute(); }); });
    connect(actLog, &QAction::triggered, this, [this] { Guarded([this] { actLogExecute(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { Guarded([this] { actOpenExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { Guarded([this] { actSaveExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });

    mnuTool = new QMenuBar(this);
    mnuTool->setObjectName(u"mnuTool"_qs);
    mnuSQL = mnuTool->addMenu(u"SQL実行(&O)"_qs);
    mnuSQL->setObjectName(u"mnuSQL"_qs);
    mnuSQL->addAction(actExec);
    mnuSQL->addAction(actStop);
    mnuSQL->addSeparator();
    mnuSQL->addAction(actPrev);
    mnuSQL->addAction(actNext);
    mnuSQL->addAction(actLog);
    mnuSQL->addSeparator();
    mnuSQL->addAction(actOpen);
    mnuSQL->addAction(actSave);
    layout->setMenuBar(mnuTool);

    // The command bar and the option bar side by side, in two rows when the
    // window is too narrow for one.
    auto *bar = new TvnToolBarRows(this);
    tolCmd = new QToolBar(bar);
    tolCmd->setObjectName(u"tolCmd"_qs);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    auto button = [](QToolBar *on, QAction *a, const char *name) {
        on->addAction(a);
        auto *b = qobject_cast<QToolButton *>(on->widgetForAction(a));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnExec = button(tolCmd, actExec, "btnExec");
    btnStop = button(tolCmd, actStop, "btnStop");
    btnPrev = button(tolCmd, actPrev, "btnPrev");
    btnNext = button(tolCmd, actNext, "btnNext");
    btnLog = button(tolCmd, actLog, "btnLog");
    btnExit = button(tolCmd, actExit, "btnExit");
    bar->AddBar(tolCmd);

    tolOption = new QToolBar(bar);
    tolOption->setObjectName(u"tolOption"_qs);
    tolOption->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolOption->setIconSize(QSize(16, 16));
    btnOpen = button(tolOption, actOpen, "btnOpen");
    btnSave = button(tolOption, actSave, "btnSave");
    auto check = [this](const char *name, const QString &text, const QString &hint, int image) {
        auto *b = new QToolButton(tolOption);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setText(text);
        b->setIcon(MainImage(image));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        SetHint(b, hint);
        tolOption->addWidget(b);
        return b;
    };
    btnExplan = check("btnExplan", u"実行計画"_qs, u"実行計画|実行計画を表示します。"_qs, 112);
    btnOutput = check("btnOutput", u"DBMS_OUTPUT"_qs,
                      u"DBMS_OUTPUT|DBMS_OUTPUT の出力を表示します。"_qs, 135);
    btnExplan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(btnExplan, &QToolButton::clicked, this, [this] { btnExplanClick(); });
    connect(btnOutput, &QToolButton::clicked, this, [this] { Guarded([this] { btnOutputClick(); }); });
    bar->AddBar(tolOption);

    pnlName = new QWidget(mnuTool);
    pnlName->setObjectName(u"pnlName"_qs);
    auto *names = new QHBoxLayout(pnlName);
    names->setContentsMargins(6, 2, 6, 2);
    auto *lblDB = new QLabel(u"　データベース"_qs, pnlName);
    cmbDBName = new QComboBox(pnlName);
    cmbDBName->setObjectName(u"cmbDBName"_qs);
    cmbDBName->setEditable(false);
    cmbDBName->setMinimumWidth(160);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblDB->setBuddy(cmbDBName);
    names->addWidget(lblDB);
    names->addWidget(cmbDBName);
    // Beside the menu, where the tool bars' width leaves it room.
    mnuTool->setCornerWidget(pnlName, Qt::TopRightCorner);
    connect(cmbDBName, &QComboBox::activated, this, [this] { Guarded([this] { cmbDBNameSelect(); }); });
    layout->addWidget(bar);

    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(u"splSQL"_qs);
    splSQL->setChildrenCollapsible(false);
    layout->addWidget(splSQL, 1);

    pnlSQL = new QWidget;
    pnlSQL->setObjectName(u"pnlSQL"_qs);
    pnlSQL->setMinimumHeight(90);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splParam = new QSplitter(Qt::Horizontal, pnlSQL);
    splParam->setObjectName(u"splParam"_qs);
    splParam->setChildrenCollapsible(false);
    txtSQL = new TvnMemo(splParam);
    txtSQL->setObjectName(u"txtSQL"_qs);
    txtSQL->setOwnerForm(this);
    grdParam = CreateBindGrid(splParam);
    splParam->setStretchFactor(0, 1);
    createBuildPane(sqlLayout);
    splSQL->addWidget(pnlSQL);
    connect(grdParam, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { grdParamSelectCell(grdParam->Col(), grdParam->Row()); });
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateActions(); });
    txtSQL->viewport()->installEventFilter(this);
    txtSQL->installEventFilter(this);

    pnlResult = new QWidget;
    pnlResult->setObjectName(u"pnlResult"_qs);
    auto *resultLayout = new QVBoxLayout(pnlResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    pagData = new TResultPages(pnlResult);
    pagData->setObjectName(u"pagData"_qs);
    tabData = newPage(u"tabData"_qs);
    // A script makes a frame per result and most are never looked at: each
    // makes its grids when its page is first shown.
    fraData = new TfraData(tabData, TfraData::TWidgets::WhenShown);
    fraData->setObjectName(u"fraData"_qs);
    fraData->SetHost(this);
    tabData->layout()->addWidget(fraData);
    pagData->addTab(tabData, u"結果"_qs);
    tabOutput = newPage(u"tabOutput"_qs);
    txtOutput = new QPlainTextEdit(tabOutput);
    txtOutput->setObjectName(u"txtOutput"_qs);
    txtOutput->setReadOnly(true);
    txtOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    tabOutput->layout()->addWidget(txtOutput);
    pagData->addTab(tabOutput, u"出力"_qs);
    pagData->setTabVisible(pagData->indexOf(tabOutput), false);
    resultLayout->addWidget(pagData);

    pagExplan = new QTabWidget(pnlResult);
    pagExplan->setObjectName(u"pagExplan"_qs);
    tabExplan = newPage(u"tabExplan"_qs);
    fraExplan = new TfraExplan(tabExplan);
    fraExplan->setObjectName(u"fraExplan"_qs);
    tabExplan->layout()->addWidget(fraExplan);
    pagExplan->addTab(tabExplan, u"実行計画"_qs);
    pagExplan->hide();
    resultLayout->addWidget(pagExplan);
    splSQL->addWidget(pnlResult);
    splSQL->setStretchFactor(1, 1);

    qrySQL = CreateQuery(u"qrySQL"_qs);
    qrySQL->ParamCheck = false;
    qryOutput = CreateQuery(u"qryOutput"_qs);
    AddQuery(fraData->qryData.get());
    AddQuery(fraData->qryLob.get());
    AddQuery(fraExplan->qryData.get());
    AddQuery(fraExplan->qryPlan.get());

    InstallFormCodeAssist(qrySQL);
    resize(760, 560);
}

void TfrmSQL::showEvent(QShowEvent *event)
{
    TvnForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (!m_splitChosen) {
        // Half for the results: rows to read without moving the splitter.
        const int room = splSQL->height() - splSQL->handleWidth();
        splSQL->setSizes({room - room / 2, room / 2});
    }
    for (QToolBar *bar : {tolCmd, tolOption})
        for (QAction *a : bar->actions())
            if (QWidget *w = bar->widgetForAction(a))
                w->setMinimumWidth(78);
    txtSQL->setFocus();
}

// ---- connection -----------------------------------------------------------------

void TfrmSQL::fillConnections()
{
    CopyConnectionList(cmbDBName);
}

void TfrmSQL::cmbDBNameSelect()
{
    TfrmObject *window = SelectedConnection(cmbDBName);
    if (!window)
        return;
    SetObjectWindow(window);
    const QString name = window->dbsMain()->DatabaseName();
    for (TvnOraQuery *q : {fraData->qryData.get(), fraData->qryLob.get(), qrySQL, qryOutput})
        moveQuery(*q, name);
    fraExplan->SetDatabaseName(name);
    setDesignDatabase(window);
    const QString key = window->UserName() + u" @ "_qs + window->ServerName();
    setWindowTitle(u"SQL 実行 - "_qs + key);
    SetTaskCaption(key);
}

void TfrmSQL::DBChange()
{
    FollowConnectionList(cmbDBName);
}

void TfrmSQL::detachGrids(TfraData *frame)
{
    if (!frame->HasWidgets())
        return;
    frame->grdData1->SetDataSource(nullptr);
    frame->grdData2->SetDataSource(nullptr);
}

// ---- window ---------------------------------------------------------------------

bool TfrmSQL::CloseQuery()
{
    // A statement on the server and the dialogs between statements belong to
    // the run; the window goes when it has ended.
    if (m_running)
        return false;
    detachGrids(fraData);
    if (TfrmMain *main = TfrmMain::Instance())
        main->SetStatusText(2, QString());
    return TvnForm::CloseQuery();
}

void TfrmSQL::actExitExecute()
{
    CloseForm();
}

void TfrmSQL::LoadWindowSettings()
{
    TvnForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\EXECSQL"_qs));
    const int client = std::max(0, height() - mnuTool->sizeHint().height() -
                                          tolCmd->sizeHint().height());
    const int q = client / 4;
    ShowBuild = reg.ReadBoolDef(u"ShowBuild"_qs, false);
    BuildHeight = reg.ReadIntegerDef(u"BuildHeight"_qs, 2 * q);
    DesignHeight = reg.ReadIntegerDef(u"DesignHeight"_qs, q);
    const int saved = reg.ReadIntegerDef(u"SQLHeight"_qs, -1);
    btnOutput->setChecked(reg.ReadBoolDef(u"ShowOutput"_qs, false));
    reg.CloseKey();
    showBuildPane(ShowBuild);
    // Without a height of the user's the split waits for the window's real
    // height (showEvent): the one known here is the design's, not the area's.
    m_splitChosen = saved >= 0;
    const int sql = std::min(m_splitChosen ? saved : 2 * q, client);
    splSQL->setSizes({sql, std::max(0, client - sql)});
    grdParam->hide();
    pagData->setTabVisible(pagData->indexOf(tabOutput), btnOutput->isChecked());
}

void TfrmSQL::SaveWindowSettings()
{
    TvnForm::SaveWindowSettings();
    if (ScriptMode != 0)
        return;
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\EXECSQL"_qs));
    if (ShowBuild) {
        BuildHeight = pnlBuild->height();
        DesignHeight = pnlDesign->height();
    }
    reg.WriteBool(u"ShowBuild"_qs, ShowBuild);
    reg.WriteInteger(u"SQLHeight"_qs, pnlSQL->height());
    reg.WriteInteger(u"BuildHeight"_qs, BuildHeight);
    reg.WriteInteger(u"DesignHeight"_qs, DesignHeight);
    reg.WriteBool(u"ShowOutput"_qs, btnOutput->isChecked());
    reg.CloseKey();
}

void TfrmSQL::UpdateActions()
{
    const QString text = txtSQL->text();
    actExec->setEnabled(!m_running && !text.isEmpty() && text != u"\r\n"_qs);
    actSave->setEnabled(!text.isEmpty());
    actStop->setEnabled(m_statementRunning);
    for (QAction *a : {actPrev, actNext, actLog, actOpen})
        a->setEnabled(!m_running);
    cmbDBName->setEnabled(!m_running);
}

void TfrmSQL::btnExplanClick()
{
    const bool plan = btnExplan->isChecked();
    pagExplan->setVisible(plan);
    pagData->setVisible(!plan);
    txtSQL->CloseCodeAssist();
}

void TfrmSQL::btnOutputClick()
{
    const bool on = btnOutput->isChecked();
    pagData->setTabVisible(pagData->indexOf(tabOutput), on);
    // The session keeps collecting lines while the buffer is enabled; with
    // nobody reading them they would only fill it.
    if (!on && ObjectWindow())
        execOutputCall(u"BEGIN DBMS_OUTPUT.DISABLE; END;"_qs);
}

// ---- the host's services ----------------------------------------------------------

void TfrmSQL::ExecSQL(const QString &sql)
{
    if (TfrmObject *w = ObjectWindow())
        w->ExecSQL(sql);
}

void TfrmSQL::ExecuteAgain()
{
    actExecExecute();
}

// ---- files ------------------------------------------------------------------------

void TfrmSQL::LoadFiles(const QStringList &files)
{
    QStringList sorted = files;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QString text = sqlwindow::ReadScriptFiles(sorted, m_scriptFormat);
    if (m_scriptFormat.lineEnd == TvnTextFormat::Mixed) {
        // Each line shows with its own end, which moves with it as the
        // text is edited and goes back with it at the save.
        QStringList lines = text.split(u'\n');
        const QString unended = lines.takeLast();
        text = TextWithLineEnds(lines, m_scriptFormat) + unended;
    } else {
        text.replace(u"\n"_qs, u"\r\n"_qs);
    }
    txtSQL->BeginLinesUpdate();
    txtSQL->setText(text);
    txtSQL->EndLinesUpdate();
    txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSQL->SetCaretPos(0, 0);
    txtSQL->setTopRow(0);
    reReadDesign();
}

void TfrmSQL::actOpenExecute()
{
    const QStringList files = OpenFilesDialog()(this, FileFilter);
    if (files.isEmpty())
        return;
    LoadFiles(files);
}

void TfrmSQL::actSaveExecute()
{
    TvnSaveDialogRequest request;
    request.FileName = u"Script.sql"_qs;
    request.DefaultExt = u"sql"_qs;
    request.Filter = FileFilter;
    request.OverwritePrompt = true;
    const std::optional<QString> file = PromptSaveFileName(this, request);
    if (!file)
        return;
    // An opened script goes back in its own encoding and line ends. Every
    // line is written with its end: the editor's empty line after a final
    // line break is that end, not a line of its own.
    TvnTextFormat format = m_scriptFormat;
    QStringList lines = editorLines(&format.ends);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    if (format.lineEnd != TvnTextFormat::Mixed)
        format.ends.clear();
    WriteTextFile(*file, EncodeTextFile(lines, format));
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

// ---- history ----------------------------------------------------------------------

void TfrmSQL::actPrevExecute()
{
    HistoryPosition = HistoryOlder(txtSQL, HistoryPosition);
    reReadDesign();
}

void TfrmSQL::actNextExecute()
{
    HistoryPosition = HistoryNewer(txtSQL, HistoryPosition);
    reReadDesign();
}

void TfrmSQL::actLogExecute()
{
    HistoryPosition = HistoryChoose(this, txtSQL, HistoryPosition);
    reReadDesign();
}

// ---- the run ----------------------------------------------------------------------

QStringList TfrmSQL::editorLines(QList<TvnTextFormat::LineEnd> *ends) const
{
    QStringList out;
    if (ends)
        ends->clear();
    const int n = txtSQL->lines();
    for (int i = 0; i < n; ++i) {
        QString line = txtSQL->text(i);
        if (ends && line.endsWith(u"\r\n"_qs))
            *ends << TvnTextFormat::CrLf;
        else if (ends && line.endsWith(u'\n'))
            *ends << TvnTextFormat::Lf;
        else if (ends && line.endsWith(u'\r'))
            *ends << TvnTextFormat::Cr;
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        out << line;
    }
    return out;
}

void TfrmSQL::clearResults()
{
    m_reusePages.clear();
    m_nextReusePage = 0;
    m_looseFrame = nullptr;
    for (int i = 0; i < pagData->count(); ++i) {
        QWidget *page = pagData->widget(i);
        if (page == tabData || page == tabOutput)
            continue;
        m_reusePages << page;
        if (auto *frame = page->findChild<TfraData *>(QString(), Qt::FindDirectChildrenOnly))
            frame->qryData->Close();
    }
    ResultFrames.clear();
    m_slotNames.clear();
    pagData->setCurrentWidget(tabData);
    StatementCount = 0;
    ResultPageCount = 0;
}

void TfrmSQL::dropUnusedResults()
{
    // A frame on a page it did not fill goes with the page.
    if (m_looseFrame && m_looseFrame->parent())
        m_looseFrame = nullptr;
    for (qsizetype i = m_reusePages.size() - 1; i >= m_nextReusePage; --i) {
        QWidget *page = m_reusePages.at(i);
        if (auto *frame = page->findChild<TfraData *>(QString(), Qt::FindDirectChildrenOnly))
            detachGrids(frame);
        pagData->removeTab(pagData->indexOf(page));
        // Freed inside the window, each of its widgets would walk the
        // window's whole focus chain; taken out first, only its own.
        page->setParent(nullptr);
        delete page;
    }
    m_reusePages.clear();
    m_nextReusePage = 0;
    // A frame that ran only statements without rows waits for the next run.
    if (m_looseFrame && !m_looseFrame->parent())
        m_spareFrame.reset(m_looseFrame);
    m_looseFrame = nullptr;
}

void TfrmSQL::actExecExecute()
{
    if (m_running || !ObjectWindowOrMessage())
        return;
    SQLWaitCursor wait;
    RunScope scope(this);
    HistoryPosition = HistoryRecordRun(txtSQL, HistoryPosition);
    clearResults();
    m_outputThisRun = false;
    if (btnOutput->isChecked()) {
        txtOutput->clear();
        enableOutput();
    }

    QStringList lines;
    int lineOffset = 0;
    if (Settings().Option.UsePartial && txtSQL->hasSelectedText()) {
        lines = SelectionLines(txtSQL->selectedText());
        int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
        txtSQL->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        lineOffset = lineFrom;
    } else {
        lines = editorLines();
    }

    if (btnExplan->isChecked()) {
        explainRun(lines);
    } else {
        StartLine = 0;
        ResultSeen = false;
        HideResultDialogs = false;
        ContinueOnError = false;
        const int last = int(lines.size()) - 1;
        // A "/" line inside a name or a literal ends nothing.
        const QList<bool> ends = StatementEndLines(lines);
        QStringList statement;
        bool stopped = false;
        for (int i = 0; i <= last; ++i) {
            if (ends.at(i)) {
                EndLine = i;
                if (runStatement(statement, lineOffset, last)) {
                    stopped = true;
                    break;
                }
                StartLine = EndLine + 1;
            } else {
                statement << lines.at(i);
            }
        }
        if (!stopped) {
            EndLine = last;
            runStatement(statement, lineOffset, last);
        }
        if (m_outputThisRun && ResultPageCount == 0)
            pagData->setCurrentWidget(tabOutput);
    }
    txtSQL->CloseCodeAssist();
}

TfraData *TfrmSQL::resultFrame()
{
    TfraData *frame = m_looseFrame;
    if (!frame && m_nextReusePage < m_reusePages.size())
        frame = m_reusePages.at(m_nextReusePage)
                    ->findChild<TfraData *>(QString(), Qt::FindDirectChildrenOnly);
    if (!frame && m_spareFrame)
        frame = m_spareFrame.release();
    if (frame && frame == m_looseFrame) {
        // Its last statement's slot lets go of the name.
        m_slotNames.remove(frame->objectName());
    }
    if (frame) {
        frame->Renew();
    } else {
        // Made apart and put on its page only when it shows a result:
        // moving a frame into the window costs a walk over the window's
        // focus chain.
        frame = new TfraData(nullptr, TfraData::TWidgets::WhenShown);
    }
    m_looseFrame = frame;

    int n = StatementCount;
    while (m_slotNames.contains(u"fraData"_qs + QString::number(n)))
        ++n;
    frame->setObjectName(u"fraData"_qs + QString::number(n));
    m_slotNames.insert(frame->objectName());
    frame->SetHost(this);
    // A kept frame may come from a run on another connection.
    moveQuery(*frame->qryData, ObjectWindow()->dbsMain()->DatabaseName());
    moveQuery(*frame->qryLob, ObjectWindow()->dbsMain()->DatabaseName());
    if (fraData->VerticalShown() != frame->VerticalShown())
        frame->btnGridTypeClick();
    return frame;
}

void TfrmSQL::placeResultFrame(TfraData *frame)
{
    if (frame == m_looseFrame)
        m_looseFrame = nullptr;
    if (m_nextReusePage < m_reusePages.size() &&
        frame->parentWidget() == m_reusePages.at(m_nextReusePage)) {
        ++m_nextReusePage;
        return;
    }
    m_pendingPages << new TResultPage(u"tabData"_qs + QString::number(ResultPageCount + 1), frame);
}

void TfrmSQL::showPendingPages()
{
    if (m_pendingElapsed >= 0) {
        const QTime elapsed = QTime(0, 0).addMSecs(int(std::exchange(m_pendingElapsed, -1)));
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2,
                                u"処理時間："_qs + elapsed.toString(Settings().Option.TimeFormat));
    }
    if (m_pendingPages.isEmpty())
        return;
    // A shown tab bar lays out all its tabs at each insert: a script's
    // pages go in together, with the bar hidden meanwhile.
    QTabBar *bar = pagData->tabBar();
    const bool hide = bar->isVisible() && !bar->hasFocus();
    if (hide)
        bar->hide();
    for (QWidget *page : std::as_const(m_pendingPages)) {
        const int index = pagData->indexOf(tabOutput);
        pagData->insertTab(index, page, u"結果"_qs + QString::number(index + 1));
    }
    m_pendingPages.clear();
    if (hide)
        bar->show();
}

bool TfrmSQL::runStatement(QStringList &statement, int lineOffset, int lastLine)
{
    // The statement goes as the editor holds it: lines joined by LF, so a
    // literal that spans lines keeps the line breaks the user typed.
    const QString text = StatementText(CleanStatement(statement));
    if (text.trimmed().isEmpty()) {
        statement.clear();
        return false;
    }
    TfraData *frame = ResultSeen ? resultFrame() : fraData;
    ResultFrames << frame;
    TvnOraQuery &q = *frame->qryData;
    bool isQuery = false;
    bool stop = false;
    try {
        q.Close();
        q.ParamCheck = !text.left(6).toUpper().startsWith(u"CREATE"_qs);
        // The same text again would keep a parameter list made under the
        // other ParamCheck.
        q.SetSQLText(QString());
        q.SetSQLText(text);
        bindParams(q, IsBlockText(text));
        m_start.start();
        try {
            setStatementRunning(true);
            q.Prepare();
            if (q.GetStatementType() == 1) {
                isQuery = true;
                if (ResultPageCount > 0)
                    placeResultFrame(frame);
                ++ResultPageCount;
                // The typed values must survive the frame's own preparation.
                QList<QString> values;
                for (int i = 0; i < q.Params().Count(); ++i)
                    values << q.Params().Items(i)->AsString();
                frame->SetSQL(text);
                frame->PrepareQuery();
                for (int i = 0; i < q.Params().Count() && i < values.size(); ++i)
                    q.Params().Items(i)->SetAsString(values.at(i));
                frame->OpenQuery();
                for (int i = 0; i < q.Fields().Count(); ++i) {
                    db::TField *f = q.Fields()[i];
                    const access::TOCIVarDataType t = q.GetFieldODataType(f->FieldNo);
                    if (t == access::otCLOB || t == access::otBLOB || t == access::otCFile ||
                        t == access::otBFile)
                        f->ReadOnly = true;
                }
            } else {
                frame->SetSQL(QString());
                q.ExecSQL();
                for (int r = 1; r <= q.Params().Count() && r < grdParam->RowCount(); ++r)
                    grdParam->SetCells(1, r, q.Params().Items(r - 1)->AsString());
            }
            setStatementRunning(false);
        } catch (...) {
            setStatementRunning(false);
            showElapsed();
            throw;
        }
        showElapsed();
        readOutput();
        if (q.ReadOnly())
            frame->SetUpdateMode(false);
        if (!isQuery && !HideResultDialogs) {
            MessageBoxChecks checks;
            if (EndLine < lastLine)
                checks.push_back({u"以降の結果ダイアログを表示しない"_qs, &HideResultDialogs});
            showPendingPages();
            ShowCheckMessageBox(RowsProcessedText(q.RowsProcessed), MB_OK | MB_ICONINFORMATION,
                                checks);
        }
    } catch (const db::EAbort &) {
        stop = true;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // What the statement printed before it failed still belongs to it.
        try {
            readOutput();
        } catch (const std::exception &) {
        }
        txtSQL->setFocus();
        locateError(message, lineOffset + StartLine, lineOffset + EndLine);
        MessageBoxChecks checks;
        if (EndLine < lastLine)
            checks.push_back({u"処理を続行する"_qs, &ContinueOnError});
        showPendingPages();
        ShowCheckMessageBox(message, MB_OK | MB_ICONWARNING, checks);
        stop = !ContinueOnError;
    }
    statement.clear();
    if (isQuery)
        ResultSeen = true;
    ++StatementCount;
    return stop;
}

void TfrmSQL::explainRun(const QStringList &lines)
{
    const QList<bool> ends = StatementEndLines(lines);
    QStringList statement;
    for (qsizetype i = 0; i < lines.size() && !ends.at(i); ++i)
        statement << lines.at(i);
    fraExplan->SetStatement(StatementText(CleanStatement(statement)));
    bindParams(*fraExplan->qryData, false);
    m_start.start();
    try {
        setStatementRunning(true);
        fraExplan->Execute();
        setStatementRunning(false);
    } catch (const db::EAbort &) {
        setStatementRunning(false);
        showElapsed();
        throw;
    } catch (const std::exception &e) {
        setStatementRunning(false);
        showElapsed();
        const QString message = QString::fromUtf8(e.what());
        txtSQL->setFocus();
        locateError(message, 0, txtSQL->lines() - 1);
        showPendingPages();
        ShowMessageBox(message, MB_OK | MB_ICONERROR);
        return;
    }
    showElapsed();
}

void TfrmSQL::locateError(const QString &message, int firstLine, int lastLine)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    // The locator works on display rows; a wrapped line holds several.
    int firstRow = -1, lastRow = -1;
    for (int row = 0; row < txtSQL->rowCount(); ++row) {
        const int line = txtSQL->rowLine(row);
        if (line >= firstLine && firstRow < 0)
            firstRow = row;
        if (line > lastLine)
            break;
        if (line >= firstLine)
            lastRow = row;
    }
    if (firstRow < 0 || lastRow < 0)
        return;
    try {
        LocateSQLError(txtSQL, *qrySQL, w->UserName(), firstRow, lastRow, message);
    } catch (const std::exception &e) {
        // The message itself is what the user needs; a failed lookup only
        // loses the placement.
        qWarning("could not place the error: %s", e.what());
    }
}

void TfrmSQL::showElapsed()
{
    // Written where the user can look (showPendingPages): a script's
    // statements would each format a time that the next one replaces.
    m_pendingElapsed = m_start.elapsed();
}

void TfrmSQL::bindParams(TvnOraQuery &query, bool plsql)
{
    access::TOciParams &params = query.Params();
    if (ShowBindNames(grdParam, splParam, pnlSQL, params, true)) {
        m_pendingElapsed = -1;
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2, u"バインド変数値を入力して下さい。"_qs);
        throw db::EAbort();
    }
    BindTypedValues(grdParam, params, plsql);
}

void TfrmSQL::grdParamSelectCell(int col, int)
{
    grdParam->setEditTriggers(col == 1 ? QAbstractItemView::AllEditTriggers
                                       : QAbstractItemView::NoEditTriggers);
}

// ---- DBMS_OUTPUT ------------------------------------------------------------------

void TfrmSQL::execOutputCall(const QString &block)
{
    qryOutput->Close();
    qryOutput->ParamCheck = false;
    // The reading block's parameters must not stay bound to this one.
    qryOutput->Params().Clear();
    qryOutput->SetSQLText(QString());
    qryOutput->SetSQLText(block);
    qryOutput->ExecSQL();
}

void TfrmSQL::enableOutput()
{
    execOutputCall(u"BEGIN DBMS_OUTPUT.ENABLE(NULL); END;"_qs);
}

void TfrmSQL::readOutput()
{
    if (!btnOutput->isChecked())
        return;
    static const QString getLine = u"BEGIN DBMS_OUTPUT.GET_LINE(:LINE, :STATUS); END;"_qs;
    qryOutput->Close();
    qryOutput->ParamCheck = true;
    if (qryOutput->SQL().join(u"\r\n"_qs) != getLine || qryOutput->Params().Count() != 2) {
        qryOutput->Params().Clear();
        qryOutput->SetSQLText(QString());
        qryOutput->SetSQLText(getLine);
    }
    TOciParam *line = qryOutput->Params().Items(0);
    TOciParam *status = qryOutput->Params().Items(1);
    line->SetOParamType(access::odOut);
    line->SetODataType(access::otString);
    line->SetODataSize(32767);
    status->SetOParamType(access::odOut);
    status->SetODataType(access::otInteger);
    QStringList lines;
    for (;;) {
        qryOutput->ExecSQL();
        if (status->IsNull() || status->AsInteger() != 0)
            break;
        lines << line->AsString();
    }
    if (lines.isEmpty())
        return;
    m_outputThisRun = true;
    for (const QString &l : std::as_const(lines))
        txtOutput->appendPlainText(l);
}

// ---- stopping -----------------------------------------------------------------------

void TfrmSQL::setStatementRunning(bool on)
{
    m_statementRunning = on;
    m_lastStatusUpdate = -1;
    // The stop action comes on at the first yield: only then can the user
    // reach it, and a script's short statements would each flip it twice.
    if (!on)
        actStop->setEnabled(false);
}

void TfrmSQL::actStopExecute()
{
    if (!m_statementRunning)
        return;
    if (TfrmObject *w = ObjectWindow())
        w->dbsMain()->BreakExecution();
}

void TfrmSQL::yieldDuringStatement()
{
    if (m_inYield)
        return;
    m_inYield = true;
    if (m_statementRunning && !actStop->isEnabled())
        actStop->setEnabled(true);
    showPendingPages();
    const qint64 elapsed = m_start.isValid() ? m_start.elapsed() : 0;
    if (m_lastStatusUpdate < 0 || elapsed - m_lastStatusUpdate >= 200)
        showRunningStatus();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_inYield = false;
}

void TfrmSQL::showRunningStatus()
{
    const qint64 elapsed = m_start.isValid() ? m_start.elapsed() : 0;
    m_lastStatusUpdate = elapsed;
    TfrmMain *main = TfrmMain::Instance();
    if (!main)
        return;
    QString text = u"SQL実行中…　処理時間："_qs +
                   QTime(0, 0).addMSecs(int(elapsed)).toString(Settings().Option.TimeFormat);
    if (m_closeRefused)
        text += u"　SQLの実行中は、このSQLウィンドウとその接続を閉じることは出来ません"
                "（Escキーで実行を中断できます）。"_qs;
    main->SetStatusText(2, text);
}

bool TfrmSQL::neededByRun(const QObject *watched) const
{
    if (!watched->isWidgetType())
        return false;
    const auto *w = static_cast<const QWidget *>(watched);
    if (w == this || w->isAncestorOf(this))
        return true;
    const TfrmObject *connection = ObjectWindow();
    return connection && (w == connection || w->isAncestorOf(connection));
}

void TfrmSQL::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && !m_running)
        event->acceptProposedAction();
}

void TfrmSQL::dropEvent(QDropEvent *event)
{
    if (!dropFiles(event))
        TvnForm::dropEvent(event);
}

bool TfrmSQL::dropFiles(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return false;
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    if (!files.isEmpty() && !m_running)
        Guarded([this, &files] { LoadFiles(files); });
    return true;
}

bool TfrmSQL::eventFilter(QObject *watched, QEvent *event)
{
    if (m_inYield) {
        // While a statement is on the server only its stop, the repaint and
        // the resize get through: nothing may start other work on the
        // connection, close this window or change its connection. A box that
        // another window's close put up is answered as usual.
        if (QWidget *modal = QApplication::activeModalWidget();
            modal && watched->isWidgetType() && !modal->isAncestorOf(this) &&
            (watched == modal || modal->isAncestorOf(static_cast<QWidget *>(watched))))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                actStopExecute();
            return true;
        }
        case QEvent::ShortcutOverride:
            // Claimed as a plain key, so that no shortcut fires; the key
            // itself is then swallowed above.
            event->accept();
            return true;
        case QEvent::Close:
            // Other windows, other logons' connection windows included, close
            // as usual; this window, its connection and the main window wait
            // for the statement, and the status line says why. A close event
            // is accepted unless someone refuses it.
            if (!neededByRun(watched))
                return false;
            event->ignore();
            m_closeRefused = true;
            showRunningStatus();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The window system hands the click to a top-level window, which
            // passes it on to the widget under the mouse: only there is it
            // decided.
            return watched->isWidgetType() && watched != btnStop;
        default:
            // Any other input waits for the statement.
            return IsInputEvent(event->type());
        }
    }
    if (watched == txtSQL->viewport() || watched == txtSQL) {
        // Files dropped on the editor replace its text; other drops (text
        // dragged within it) stay the editor's own.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            if (dropFiles(static_cast<QDropEvent *>(event)))
                return true;
        }
    }
    return TvnForm::eventFilter(watched, event);
}

// ---- registration -------------------------------------------------------------------

void RegisterSQLWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmSQL"_qs;
    c.Rule = TvnWindowRule::Several;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        auto *form = new TfrmSQL(connection);
        if (!args.Text.isEmpty())
            form->txtSQL->setText(args.Text);
        return form;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
