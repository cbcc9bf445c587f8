/*
 * The load-test window. The settings tab holds the session count, the interval, the logon choice
 * and a grid of commands. Execute packs these into run settings and starts the runner, whose
 * signals then feed the chart, the log, the progress bar and the cancel button. On a DBA
 * connection to a server whose ServerVersion is at least 100000, the user may start a gathering of
 * system statistics before a run; it is stopped, and its figures listed, when the run completes,
 * or stopped when it aborts. While a run is active nearly every control is disabled except the
 * path to the cancel button, and runEnded enables them again.
 */
#include "tuning/fdbtest.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "common/vntextfile.h"
#include "controls/fmemo.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/workbook.h"
#include "sqltext/vnmemo.h"
#include "tuning/vndbtest.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// The caption prefix shared by the window itself and by its registration as a tool window.
const char *const kDbTestTitle = "DB負荷テスト - ";

// ok reports whether the file could be opened; the whole content is decoded as UTF-8, and a file
// that fails to open gives an empty string.
QString readText(const QString &file, bool &ok)
{
    QFile f(file);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(f.readAll()) : QString();
}

// The folder both outputs propose: the Excel output folder.
QString outputFolder()
{
    QString dir = Settings().Option.ExcelDir;
    // A trailing slash is added so that a file name can be appended directly; an empty folder
    // stays empty, which leaves a bare file name.
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

TfrmDBTest::TOpenFileProvider &TfrmDBTest::OpenFileProvider()
{
    // A single function-local static, so every window shares it; callers can assign another
    // function through the returned reference. By default it shows the open dialog with the
    // pipe-separated filter converted by QtFileFilter.
    static TOpenFileProvider provider = [](const QString &filter) {
        return QFileDialog::getOpenFileName(DialogOwner(), QString(), QString(), QtFileFilter(filter));
    };
    return provider;
}

TfrmDBTest::TfrmDBTest(TfrmObject *connection) : TvnToolForm(connection, "vn::TfrmDBTest", QString::fromUtf8(kDbTestTitle))
{
    setObjectName(u"frmDBTest"_qs);
    setProperty("HelpContext", 30100);
    setWindowIcon(MainImage(1));
    qryStat = CreateQuery(u"qryStat"_qs);
    // The runner must exist before createControls, which connects to its signals, and before
    // SetCommandRows, whose renumber ends in actExecUpdate reading the runner's state.
    m_runner = new dbtest::TDBTestRunner(this);
    m_runner->ReadLockWaits = [this] { return readLockWaits(); };
    createControls();

    const TDBTestOption &o = Settings().DBTestOption;
    txtSesCount->setText(QString::number(o.Session));
    spnTime->setValue(o.SpanTime);
    chkError->setChecked(o.Error);
    const bool given = !TrimBlanks(o.UserId).isEmpty();
    // Button 1 means "specify a user ID"; it is chosen only when the saved user ID is not blank.
    rdoUserID->button(given ? 1 : 0)->setChecked(true);
    if (given) {
        txtUserID->setText(o.UserId);
        txtPassword->setText(o.Password);
    }
    // Enables the user and password fields for button 1 only; with button 0 it also clears them.
    rdoUserIDClick();
    // An empty list leaves the header row plus one empty entry row.
    SetCommandRows({});
    pnlExec->hide();
    Bind(connection);
    // The statistics panel and the lock series need a connection that is DBA and whose
    // ServerVersion is at least 100000.
    m_statAvailable = connection && connection->ServerVersion >= 100000 && connection->IsDBA;
    pnlStat->setVisible(m_statAvailable);
    spl2->setEnabled(m_statAvailable);
    Series2->setVisible(m_statAvailable);
    // Sets the initial enabled state of Execute, both outputs and Cancel.
    actExecUpdate();
}

TfrmDBTest::~TfrmDBTest()
{
    // The runner waits for its workers while the window still exists. A
    // close does not wait for their last progress signal, which stops the
    // gathering after a cancel: it stops here, once they are gone.
    delete m_runner;
    m_runner = nullptr;
    // By this point m_runner is null; stopGathering does nothing unless a gathering was started
    // and the object window still exists.
    stopGathering();
}

void TfrmDBTest::createControls()
{
    QMenu *noMenu = nullptr;
    QVBoxLayout *layout = CreateFrame(nullptr, QString(), noMenu, tolCmd);
    auto action = [this](const char *name, const QString &text, int image) { return CreateAction(name, text, image); };
    actExec = action("actExec", u"実行(&E)"_qs, 28);
    btnOutput = action("btnOutput", u"出力(&O)"_qs, 36);
    actExit = action("actExit", u"終了(&X)"_qs, 42);
    mnuOutputScript = action("mnuOutputScript", u"実行コマンドのスクリプト出力(&S)"_qs, 18);
    mnuOutputExcel = action("mnuOutputExcel", u"実行結果のEXCEL出力(&R)"_qs, 44);
    popOutput = new QMenu(this);
    popOutput->setObjectName(u"popOutput"_qs);
    popOutput->addAction(mnuOutputScript);
    popOutput->addAction(mnuOutputExcel);
    btnOutput->setMenu(popOutput);
    for (QAction *a : {actExec, btnOutput, actExit})
        tolCmd->addAction(a);
    // The output action's toolbar button opens its menu on the first click instead of triggering
    // the action.
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(btnOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    // Connects an action so that its member handler runs inside Guarded, the same way the grid
    // toolbar's handlers are wrapped.
    auto guarded = [this](QAction *a, void (TfrmDBTest::*work)()) {
        connect(a, &QAction::triggered, this, [this, work] { Guarded([this, work] { (this->*work)(); }); });
    };
    guarded(actExec, &TfrmDBTest::actExecExecute);
    guarded(mnuOutputScript, &TfrmDBTest::mnuOutputScriptClick);
    guarded(mnuOutputExcel, &TfrmDBTest::mnuOutputExcelClick);
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(false);
    layout->addWidget(spl1, 1);
    pnlSQL = new QWidget(spl1);
    pnlSQL->setObjectName(u"pnlSQL"_qs);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    pagDBTest = new QTabWidget(pnlSQL);
    pagDBTest->setObjectName(u"pagDBTest"_qs);
    sqlLayout->addWidget(pagDBTest);
    createSettingPage();
    createResultPage();

    pnlExec = new QWidget(spl1);
    pnlExec->setObjectName(u"pnlExec"_qs);
    auto *execLayout = new QHBoxLayout(pnlExec);
    execLayout->setContentsMargins(0, 0, 0, 0);
    // The log is read-only and shows no scroll bars; showProgress replaces its whole text on each
    // update.
    txtLog = new TvnMemo(pnlExec);
    txtLog->setObjectName(u"txtLog"_qs);
    txtLog->setReadOnly(true);
    txtLog->setRuler(false, 0);
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    execLayout->addWidget(txtLog, 1);
    pnlCancel = new QWidget(pnlExec);
    pnlCancel->setObjectName(u"pnlCancel"_qs);
    auto *cancelLayout = new QVBoxLayout(pnlCancel);
    btnCancel = new QPushButton(u"中止(&A)"_qs, pnlCancel);
    btnCancel->setObjectName(u"btnCancel"_qs);
    pgsProc = new QProgressBar(pnlCancel);
    pgsProc->setObjectName(u"pgsProc"_qs);
    pgsProc->setRange(0, 100);
    cancelLayout->addWidget(btnCancel);
    cancelLayout->addWidget(pgsProc);
    cancelLayout->addStretch();
    execLayout->addWidget(pnlCancel);
    // The settings part gets three shares of extra height for each share the log gets.
    spl1->setStretchFactor(0, 3);
    spl1->setStretchFactor(1, 1);
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });

    // Each point adds the finished count and the lock count at elapsed second x. The axes only
    // grow: with both at 0..10, a point at x = 12 with finished = 30 widens them to 0..12 and
    // 0..30 before applyNiceNumbers rounds them. Both axes come from createResultPage, and both
    // series share the one Y axis.
    connect(m_runner, &dbtest::TDBTestRunner::PointAdded, this, [this](qint64 x, int finished, qint64 lock) {
        Series1->append(double(x), double(finished));
        Series2->append(double(x), double(lock));
        auto *axisX = qobject_cast<QValueAxis *>(chtPerform->chart()->axes(Qt::Horizontal).value(0));
        auto *axisY = qobject_cast<QValueAxis *>(chtPerform->chart()->axes(Qt::Vertical).value(0));
        if (x > axisX->max() || finished > axisY->max() || lock > axisY->max()) {
            axisX->setRange(0, std::max(axisX->max(), double(x)));
            axisY->setRange(0, std::max({axisY->max(), double(finished), double(lock)}));
            axisX->applyNiceNumbers();
            axisY->applyNiceNumbers();
        }
    });
    connect(m_runner, &dbtest::TDBTestRunner::ProgressChanged, this, [this] { showProgress(); });
    // Controls come back first; showSystemStats then returns at once unless a gathering was
    // started for this run.
    connect(m_runner, &dbtest::TDBTestRunner::Completed, this, [this] {
        Guarded([this] {
            runEnded();
            showSystemStats();
        });
    });
    // Errors are shown only while the cancel button is enabled. That holds from Execute until
    // actExecUpdate finds the runner no longer Active, so an error reported after that is dropped.
    connect(m_runner, &dbtest::TDBTestRunner::ErrorToShow, this, [this](const QString &text) {
        if (btnCancel->isEnabled())
            ShowMessageBox(text, MB_OK);
    });
}

QVBoxLayout *TfrmDBTest::addPage(QWidget *&page, const char *name, const QString &caption)
{
    // The page pointer is taken by reference so that the caller's member receives the new tab.
    page = new QWidget(pagDBTest);
    page->setObjectName(QString::fromLatin1(name));
    pagDBTest->addTab(page, caption);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    return v;
}

void TfrmDBTest::createSettingPage()
{
    QVBoxLayout *v = addPage(tabSetting, "tabSetting", u"設定"_qs);

    pnlSetting = new QWidget(tabSetting);
    pnlSetting->setObjectName(u"pnlSetting"_qs);
    auto *g = new QGridLayout(pnlSetting);
    g->setContentsMargins(4, 4, 4, 4);
    g->addWidget(new QLabel(u"同時接続数"_qs, pnlSetting), 0, 0);
    txtSesCount = new TvnNumEdit(pnlSetting);
    txtSesCount->setObjectName(u"txtSesCount"_qs);
    txtSesCount->setText(u"10"_qs);
    txtSesCount->setMaximumWidth(60);
    g->addWidget(txtSesCount, 0, 1);
    g->addWidget(new QLabel(u"接続間隔"_qs, pnlSetting), 1, 0);
    auto *span = new QHBoxLayout;
    spnTime = new QSpinBox(pnlSetting);
    spnTime->setObjectName(u"spnTime"_qs);
    spnTime->setRange(0, 1000);
    span->addWidget(spnTime);
    span->addWidget(new QLabel(u"秒"_qs, pnlSetting));
    span->addStretch();
    g->addLayout(span, 1, 1);
    // The group box spans rows 0 to 2 of column 2, and column 3 takes all the spare width, so the
    // fields stay packed to the left.
    auto *users = new QGroupBox(u" 接続ユーザーID "_qs, pnlSetting);
    users->setObjectName(u"grpUserID"_qs);
    auto *u = new QGridLayout(users);
    rdoUserID = new QButtonGroup(this);
    const QString captions[] = {u"現行ユーザーIDを使用"_qs, u"ユーザーIDを指定"_qs};
    // The button ids 0 and 1 are the values tested through checkedId when the fields are enabled
    // and when the logon is built.
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(captions[i], users);
        r->setObjectName(u"rdoUserID"_qs + QString::number(i));
        rdoUserID->addButton(r, i);
        u->addWidget(r, i, 0, 1, 2);
    }
    txtUserID = new TvnStrEdit(users);
    txtUserID->setObjectName(u"txtUserID"_qs);
    txtPassword = new TvnStrEdit(users);
    txtPassword->setObjectName(u"txtPassword"_qs);
    txtPassword->setEchoMode(QLineEdit::Password);
    lblUserID = new QLabel(u"(ユーザーID)"_qs, users);
    lblUserID->setObjectName(u"lblUserID"_qs);
    lblPassword = new QLabel(u"(パスワード)"_qs, users);
    lblPassword->setObjectName(u"lblPassword"_qs);
    u->addWidget(txtUserID, 2, 0);
    u->addWidget(lblUserID, 2, 1);
    u->addWidget(txtPassword, 3, 0);
    u->addWidget(lblPassword, 3, 1);
    g->addWidget(users, 0, 2, 3, 1);
    g->setColumnStretch(3, 1);
    connect(rdoUserID, &QButtonGroup::idClicked, this, [this] { rdoUserIDClick(); });
    v->addWidget(pnlSetting);

    pnlCommand = new QWidget(tabSetting);
    pnlCommand->setObjectName(u"pnlCommand"_qs);
    auto *c = new QVBoxLayout(pnlCommand);
    c->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    tolCommand = new QToolBar(pnlCommand);
    tolCommand->setObjectName(u"tolCommand"_qs);
    tolCommand->setIconSize(QSize(16, 16));
    // Adds an icon action to the command toolbar, with the hint used both as its text and as its
    // tooltip.
    auto tool = [this](const char *name, const QString &hint, int image) {
        QAction *a = tolCommand->addAction(MainImage(image), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    btnInsert = tool("btnInsert", u"行の追加"_qs, 39);
    btnDelete = tool("btnDelete", u"行の削除"_qs, 40);
    btnTrace = tool("btnTrace", u"スクリプト読み込み"_qs, 72);
    btnClear = tool("btnClear", u"すべての行を削除"_qs, 41);
    connect(btnInsert, &QAction::triggered, this, [this] { Guarded([this] { btnInsertClick(); }); });
    connect(btnDelete, &QAction::triggered, this, [this] { Guarded([this] { btnDeleteClick(); }); });
    connect(btnTrace, &QAction::triggered, this, [this] { Guarded([this] { btnTraceClick(); }); });
    connect(btnClear, &QAction::triggered, this, [this] { Guarded([this] { btnClearClick(); }); });
    bar->addWidget(tolCommand);
    bar->addStretch();
    chkError = new QCheckBox(u"エラーを無視する"_qs, pnlCommand);
    chkError->setObjectName(u"chkError"_qs);
    bar->addWidget(chkError);
    bar->addSpacing(5);
    c->addLayout(bar);
    // Column 0 is the fixed number column and row 0 the fixed header, so the two initial rows are
    // the header and the entry row.
    grdCommand = new TvnStringGrid(pnlCommand);
    grdCommand->setObjectName(u"grdCommand"_qs);
    grdCommand->SetColCount(2);
    grdCommand->SetFixedCols(1);
    grdCommand->SetRowCount(2);
    grdCommand->SetFixedRows(1);
    grdCommand->SetHeader({u"NO"_qs, u"コマンド"_qs});
    grdCommand->SetGridMode(geAccess);
    // The ellipsis style gives the command cell an edit button, which raises EditButtonClick and
    // opens editCommand.
    grdCommand->SetColumnStyle(1, geEllipsis);
    grdCommand->SetColWidths(0, 40);
    connect(grdCommand, &TvnStringGrid::EditTextSet, this,
            [this](int col, int row, const QString &value) { gridTextSet(col, row, value); });
    connect(grdCommand, &TvnStringGrid::EditButtonClick, this, [this] { Guarded([this] { editCommand(); }); });
    c->addWidget(grdCommand, 1);
    v->addWidget(pnlCommand, 1);
}

void TfrmDBTest::createResultPage()
{
    QVBoxLayout *v = addPage(tabResult, "tabResult", u"結果"_qs);
    spl2 = new QSplitter(Qt::Vertical, tabResult);
    spl2->setObjectName(u"spl2"_qs);
    v->addWidget(spl2);
    // The chart is the parent of both series and both axes. Series1 plots finished work and
    // Series2 plots lock waits.
    auto *chart = new QChart;
    Series1 = new QLineSeries(chart);
    Series1->setObjectName(u"Series1"_qs);
    Series1->setName(u"処理完了数"_qs);
    Series2 = new QLineSeries(chart);
    Series2->setObjectName(u"Series2"_qs);
    Series2->setName(u"ロック発生"_qs);
    chart->addSeries(Series1);
    chart->addSeries(Series2);
    auto *axisX = new QValueAxis(chart);
    axisX->setTitleText(u"経過時間(秒)"_qs);
    axisX->setLabelFormat(u"%d"_qs);
    // Both axes start at 0..10; Execute resets them to that range before each run.
    axisX->setRange(0, 10);
    axisX->setTickCount(6);
    auto *axisY = new QValueAxis(chart);
    axisY->setLabelFormat(u"%d"_qs);
    axisY->setRange(0, 10);
    axisY->setTickCount(6);
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    for (QLineSeries *s : {Series1, Series2}) {
        s->attachAxis(axisX);
        s->attachAxis(axisY);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    chtPerform = new QChartView(chart, spl2);
    chtPerform->setObjectName(u"chtPerform"_qs);
    chtPerform->setRenderHint(QPainter::Antialiasing);
    pnlStat = new QWidget(spl2);
    pnlStat->setObjectName(u"pnlStat"_qs);
    auto *s = new QVBoxLayout(pnlStat);
    s->setContentsMargins(0, 0, 0, 0);
    lstStat = new TvnListView(pnlStat);
    lstStat->setObjectName(u"lstStat"_qs);
    lstStat->setRootIsDecorated(false);
    lstStat->AddColumn(u"統計情報"_qs, 240);
    lstStat->AddColumn(u"値"_qs, 100, Qt::AlignRight);
    lstStat->AddColumn(u"説明"_qs, 300);
    lstStat->header()->setStretchLastSection(true);
    s->addWidget(lstStat);
    spl2->setStretchFactor(0, 3);
    spl2->setStretchFactor(1, 1);
}

bool TfrmDBTest::ShowsDbaFigures() const
{
    // False when there is no object window as well as when its user is not DBA.
    return ObjectWindow() && ObjectWindow()->IsDBA;
}

void TfrmDBTest::rdoUserIDClick()
{
    const bool given = rdoUserID->checkedId() == 1;
    for (QWidget *w : std::initializer_list<QWidget *>{txtUserID, txtPassword, lblUserID, lblPassword})
        w->setEnabled(given);
    if (!given) {
        txtUserID->clear();
        txtPassword->clear();
    }
}

void TfrmDBTest::SetAllEnabled(QWidget *widget, bool enabled)
{
    // The walk goes over direct children and recurses, so every widget under the starting one is
    // set.
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->setEnabled(enabled);
        SetAllEnabled(child, enabled);
    }
    // Actions are not widgets, so the toolbar actions have to be set here directly.
    for (QAction *a : {actExec, btnOutput, actExit, btnInsert, btnDelete, btnTrace, btnClear})
        a->setEnabled(enabled);
    // Enabling the whole window would also enable the user fields and Execute without any check,
    // so the two rules that govern them are applied again.
    if (enabled && widget == this) {
        rdoUserIDClick();
        actExecUpdate();
    }
}

void TfrmDBTest::actExecUpdate()
{
    // Blank rows are kept in the list, but Execute needs at least one command that is not blank.
    const QStringList rows = CommandRows();
    const bool commands =
        std::any_of(rows.cbegin(), rows.cend(), [](const QString &r) { return !TrimBlanks(r).isEmpty(); });
    // While a cancelled run's workers still roll back and log off, neither
    // a new run nor a second cancel.
    const bool busy = m_runner && m_runner->Busy();
    actExec->setEnabled(commands && !busy);
    mnuOutputScript->setEnabled(commands);
    // Excel output needs a run that reached Done; the script output only needs a command. Cancel
    // is offered only while the runner is Active.
    mnuOutputExcel->setEnabled(m_runner && m_runner->State() == dbtest::TState::Done);
    btnCancel->setEnabled(m_runner && m_runner->Active());
}

// ---------------------------------------------------------------------------
// The command grid: rows 1 .. RowCount-2 hold commands; the last row appends.

QStringList TfrmDBTest::CommandRows() const
{
    QStringList rows;
    // The loop stops before the entry row, so the list covers exactly the rows between the header
    // and that row.
    for (int r = 1; r < grdCommand->RowCount() - 1; ++r)
        rows << grdCommand->Cells(1, r);
    return rows;
}

void TfrmDBTest::SetCommandRows(const QStringList &rows)
{
    // Two extra rows hold the header and the entry row. For example, three commands give RowCount
    // 5, with the commands in rows 1 to 3 and the entry row at 4.
    grdCommand->SetRowCount(int(rows.size()) + 2);
    for (int i = 0; i < rows.size(); ++i)
        grdCommand->SetCells(1, i + 1, rows[i]);
    // Shrinking or growing the grid can leave old text in what is now the entry row, so it is
    // cleared explicitly.
    grdCommand->SetCells(1, grdCommand->RowCount() - 1, QString());
    renumber();
}

void TfrmDBTest::renumber()
{
    const int last = grdCommand->RowCount() - 1;
    // Command rows are numbered 1 upward and the entry row is left unnumbered. Any change to the
    // grid goes through here, which in turn refreshes the enabled states.
    for (int r = 1; r <= last; ++r)
        grdCommand->SetCells(0, r, r < last ? QString::number(r) : QString());
    actExecUpdate();
}

void TfrmDBTest::gridTextSet(int col, int row, const QString &value)
{
    // Text typed into the entry row's command cell turns that row into a command row, and a new
    // empty entry row is appended below it.
    if (col == 1 && row == grdCommand->RowCount() - 1 && !value.isEmpty())
        grdCommand->SetRowCount(grdCommand->RowCount() + 1);
    renumber();
}

void TfrmDBTest::editCommand()
{
    const int row = grdCommand->Row();
    // Focus moves off the grid before the cell's text is read for the memo editor.
    tolCommand->setFocus();
    QString text = grdCommand->Cells(1, row);
    const QString before = text;
    // The cell is written back only when the editor returns OK and the text actually changed.
    if (TfrmMemo::Execute(text, this) == TfrmMemo::mrOk && text != before) {
        grdCommand->SetEditText(1, row, text);
        renumber();
    }
}

void TfrmDBTest::btnInsertClick()
{
    // A new row goes above the current one; a current row of 0 or less (the header) becomes row 1.
    grdCommand->InsertRow(std::max(1, grdCommand->Row()));
    renumber();
}

void TfrmDBTest::btnDeleteClick()
{
    const int row = grdCommand->Row();
    // Row 0 is the header and is never deleted.
    if (row <= 0)
        return;
    // The entry row is only cleared, never removed, so the grid always keeps exactly one entry
    // row.
    if (row == grdCommand->RowCount() - 1)
        grdCommand->SetCells(1, row, QString());
    else
        grdCommand->DeleteRow(row);
    renumber();
}

void TfrmDBTest::btnClearClick()
{
    // Only an explicit No keeps the commands; any other answer clears the grid.
    if (ShowMessageBox(u"コマンドをすべて削除します。よろしいですか？"_qs, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    SetCommandRows({});
}

void TfrmDBTest::btnTraceClick()
{
    const QString file = OpenFileProvider()(u"SQLファイル(*.sql)|*.sql|トレースファイル(*.TRC)|*.TRC|"
                                            "すべてのファイル(*.*)|*.*"_qs);
    if (!file.isEmpty())
        ImportFile(file);
}

void TfrmDBTest::ImportFile(const QString &file)
{
    SQLWaitCursor wait;
    // An Escape press pending at this point abandons the import through EAbort.
    if (EscapePressed())
        throw db::EAbort();
    QStringList commands;
    // The suffix is upper-cased first, so ".trc" is treated as a trace file too.
    if (QFileInfo(file).suffix().toUpper() == u"TRC") {
        // The server's own file, in the server's character set and of any
        // length.
        bool ok = false;
        const QString text = readText(file, ok);
        // A trace file that cannot be opened imports nothing, and shows no message.
        if (!ok)
            return;
        commands = dbtest::ReadTrace(text);
    } else {
        // A script the user wrote: read as the SQL window reads one. One
        // that cannot be read whole imports nothing.
        TvnTextFormat format;
        try {
            commands = dbtest::ReadScript(ReadTextFile(file, format));
        } catch (const ETextFileError &e) {
            qWarning("%s", e.what());
            return;
        }
    }
    // The commands go in above the current row in the file's order. The
    // rows from there down move by the whole count in one pass: inserting
    // one row at a time moved them once per command.
    const int at = std::max(1, grdCommand->Row());
    // Example: with rows header, A, B and the entry row (RowCount 4), current row 2 and two
    // commands X and Y, at is 2 and below holds B and the empty entry cell. The grid grows to 6
    // rows, X and Y land in rows 2 and 3, B moves to 4, the entry row to 5, and the cursor follows
    // B to row 4.
    const int count = int(commands.size());
    if (count > 0) {
        const int col = grdCommand->Col();
        const int current = grdCommand->Row();
        const int rows = grdCommand->RowCount();
        // Any cell edit in progress is ended before cells are moved, so that no editor remains
        // over a row whose content has changed.
        grdCommand->SetEditorMode(false);
        QStringList below;
        for (int r = at; r < rows; ++r)
            below << grdCommand->Cells(1, r);
        grdCommand->SetRowCount(rows + count);
        for (int i = 0; i < count; ++i)
            grdCommand->SetCells(1, at + i, commands[i]);
        for (int i = 0; i < below.size(); ++i)
            grdCommand->SetCells(1, at + count + i, below[i]);
        // The column is kept; the current row shifts by the count only when it lay at or below the
        // insertion point.
        grdCommand->SetCurrentCell(col, current >= at ? current + count : current);
    }
    renumber();
}

void TfrmDBTest::mnuOutputScriptClick()
{
    TvnSaveDialogRequest request;
    request.FileName = UniqueFileName(outputFolder() + u"DBTEST.sql"_qs);
    request.Filter = u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_qs;
    request.OverwritePrompt = true;
    // An empty optional means the user cancelled the dialog, and then nothing is written.
    const std::optional<QString> chosen = PromptSaveFileName(this, request);
    if (!chosen)
        return;
    // The script is built from every command row, blank ones included, and written as UTF-8.
    WriteTextFile(*chosen, dbtest::WriteScript(CommandRows()).toUtf8());
    ShowMessageBox(u"スクリプトに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmDBTest::mnuOutputExcelClick()
{
    TvnOption &o = Settings().Option;
    TvnSaveDialogRequest request;
    // The proposed extension comes from the ExcelExt option and is lower-cased.
    request.FileName = UniqueFileName(outputFolder() + u"DBTEST"_qs + platform::ExcelExt(o.ExcelExt).toLower());
    request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
    request.OverwritePrompt = true;
    const std::optional<QString> chosen = PromptSaveFileName(this, request);
    if (!chosen)
        return;
    SQLWaitCursor wait;
    // The lock column is written only for a DBA, which is the same condition the log uses for its
    // lock figures.
    const bool dba = ShowsDbaFigures();
    // Line breaks inside header or value text become spaces, so each entry stays on one line of
    // its cell.
    auto cell = [](QString text) { return text.replace(u"\r\n"_qs, u" "_qs); };
    QList<QVariantList> rows;
    rows << (dba ? QVariantList{u"時間"_qs, u"処理数"_qs, u"ロック発生"_qs} : QVariantList{u"時間"_qs, u"処理数"_qs});
    const QList<QPointF> done = Series1->points(), lock = Series2->points();
    for (int i = 0; i < done.size(); ++i) {
        QVariantList row{QString::number(qint64(done[i].x())), QString::number(qint64(done[i].y()))};
        // value(i) yields a zero point when the lock series is shorter than the finished series.
        if (dba)
            row << QString::number(qint64(lock.value(i).y()));
        rows << row;
    }
    // The statistics follow the chart's figures after one empty row, and only when the list has
    // items.
    if (lstStat->topLevelItemCount() > 0) {
        rows << QVariantList{};
        QVariantList header;
        for (int c = 0; c < lstStat->columnCount(); ++c)
            header << cell(lstStat->headerItem()->text(c));
        rows << header;
        for (int r = 0; r < lstStat->topLevelItemCount(); ++r) {
            QVariantList values;
            for (int c = 0; c < lstStat->columnCount(); ++c)
                if (c == 0 || !lstStat->topLevelItem(r)->text(c).isEmpty())
                    values << cell(lstStat->topLevelItem(r)->text(c));
            rows << values;
        }
    }
    std::unique_ptr<platform::Workbook> book = platform::Workbook::New();
    platform::Worksheet *sheet = book->ActiveSheet();
    sheet->Activate();
    // Cells are written one at a time, with 1-based row and column positions.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            sheet->Range(r + 1, c + 1, r + 1, c + 1).SetValues({{rows[r][c]}});
    const QString file = *chosen;
    // The target folder is created first, so SaveAs does not fail on a missing path.
    QDir().mkpath(QFileInfo(file).absolutePath());
    book->SaveAs(file);
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
    // The folder is remembered only after a successful save, and becomes the folder proposed to
    // both outputs next time.
    o.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

// ---------------------------------------------------------------------------
// The run

qint64 TfrmDBTest::readLockWaits()
{
    // Called by the runner through ReadLockWaits. It gives 0 without DBA rights, so the lock
    // series then stays at zero.
    if (!ShowsDbaFigures())
        return 0;
    qryStat->Close();
    // The parameter check is turned off before the fixed statement text is set.
    qryStat->ParamCheck = false;
    qryStat->SetSQLText(dbtest::LockWaitsSQL());
    qryStat->Open();
    // A null count is read as 0.
    const qint64 v = qryStat->Fields()[0]->IsNull() ? 0 : qryStat->Fields()[0]->AsInteger();
    qryStat->Close();
    return v;
}

void TfrmDBTest::actExecExecute()
{
    const qint64 n = txtSesCount->AsInteger();
    // An invalid count shows the settings tab, focuses the field and aborts before any setting is
    // saved.
    if (n <= 0) {
        ShowMessageBox(u"接続数は0以上の整数で入力してください。"_qs, MB_OK | MB_ICONWARNING);
        pagDBTest->setCurrentWidget(tabSetting);
        txtSesCount->setFocus();
        throw db::EAbort();
    }
    TDBTestOption &o = Settings().DBTestOption;
    struct SaveSettings
    {
        TfrmDBTest *w;
        TDBTestOption &o;
        // The destructor writes the fields back on every exit from this point on, including
        // exceptions thrown by Start or by the statistics step.
        ~SaveSettings()
        {
            o.UserId = w->txtUserID->text();
            o.Password = w->txtPassword->text();
            o.Session = int(w->txtSesCount->AsInteger());
            o.SpanTime = w->spnTime->value();
            o.Error = w->chkError->isChecked();
        }
    } save{this, o};
    SQLWaitCursor wait;
    // Each run starts with an empty chart on 0..10 axes and an empty statistics list.
    Series1->clear();
    Series2->clear();
    for (QAbstractAxis *axis : chtPerform->chart()->axes())
        axis->setRange(0, 10);
    lstStat->clear();
    // Gathering changes the optimizer's system statistics of the whole
    // database: only on the user's word.
    m_gathering = false;
    pnlStat->setVisible(m_statAvailable);
    spl2->setEnabled(m_statAvailable);
    if (m_statAvailable) {
        if (ShowMessageBox(u"システム統計を収集すると、データベース全体のオプティマイザ統計が更新されます。"
                           "\r\n負荷テスト中のシステム統計を収集しますか？"_qs,
                           MB_YESNO | MB_ICONQUESTION) == IDYES) {
            // If starting the gathering fails with an OCI error, the run goes on and the flag
            // stays false, so no stop is ever sent.
            try {
                ObjectWindow()->ExecSQL(u"BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'START'); END;"_qs);
                m_gathering = true;
            } catch (const access::EOCINativeError &) {
            }
        }
        // The statistics panel stays visible only while there is a gathering whose results can
        // fill it.
        pnlStat->setVisible(m_gathering);
        spl2->setEnabled(m_gathering);
    }

    dbtest::TRunSettings run;
    run.Sessions = int(n);
    run.IntervalSeconds = spnTime->value();
    run.IgnoreErrors = chkError->isChecked();
    const QStringList rows = CommandRows();
    // Commands are numbered from 1 in grid order, and blank rows keep their numbers.
    for (int i = 0; i < rows.size(); ++i)
        run.Commands << dbtest::TCommand{i + 1, rows[i]};
    access::TvnOraDatabase *main = ObjectWindow()->dbsMain();
    // The server and authentication mode always come from the main connection; only the user and
    // password follow the radio choice.
    run.Logon.Server = main->ServerName();
    run.Logon.Mode = main->AuthentMode();
    if (rdoUserID->checkedId() == 1) {
        run.Logon.User = txtUserID->text();
        run.Logon.Password = txtPassword->text();
    } else {
        run.Logon.User = main->UserName();
        run.Logon.Password = main->Password();
    }
    m_runner->Start(run);
    // The log panel is styled and sized on the first run only; later runs reuse it as it is.
    if (pnlExec->isHidden()) {
        // The log shows plain text: no ruler, numbers, marks or colouring.
        TvnMemoProp prop = Settings().MemoProp;
        prop.ShowRecNo = prop.ShowRuler = false;
        prop.CRColor = prop.TABColor = prop.EOFColor = prop.ULColor = prop.SemiSpaceColor = clNone;
        prop.CommentColor = prop.ConstColor = prop.ReserveColor = prop.FontColor;
        prop.CommentBkColor = prop.ConstBkColor = prop.ReserveBkColor = clNone;
        prop.Brackets.clear();
        txtLog->AssignProp(prop);
        pnlExec->show();
        // The log gets nine text lines plus 8 pixels, and the upper part keeps at least 100
        // pixels. With a font height of 15 the log is 143 pixels high.
        const int log = txtLog->fontMetrics().height() * 9 + 8;
        spl1->setSizes({std::max(100, spl1->height() - log - spl1->handleWidth()), log});
    }
    showProgress();
    // Everything is disabled first. A widget enabled again below keeps any children that were
    // explicitly disabled, so only the chain to the cancel button and the tabs become usable.
    SetAllEnabled(this, false);
    for (QWidget *w : {pnlSQL, static_cast<QWidget *>(pagDBTest), tabSetting, pnlExec, pnlCancel,
                       static_cast<QWidget *>(btnCancel)})
        w->setEnabled(true);
    // A disabled ancestor would keep the button disabled, so every parent up to the window is
    // enabled as well.
    for (QWidget *w = btnCancel; w && w != this; w = w->parentWidget())
        w->setEnabled(true);
    btnCancel->setEnabled(true);
}

void TfrmDBTest::btnCancelClick()
{
    // Cancelling runs asynchronously. actExecUpdate keeps Execute off while the runner is Busy,
    // and showProgress restores the window once the state reads Aborted.
    m_runner->Cancel();
}

void TfrmDBTest::stopGathering()
{
    // The flag is cleared before the stop is sent, so a second call does nothing; a failed stop is
    // ignored.
    if (!m_gathering || !ObjectWindow())
        return;
    m_gathering = false;
    try {
        ObjectWindow()->ExecSQL(u"BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'STOP'); END;"_qs);
    } catch (const access::EOCINativeError &) {
    }
}

void TfrmDBTest::runEnded()
{
    // Enabling the whole window re-applies the radio rule and the runner-based states.
    SetAllEnabled(this, true);
    showProgress();
}

void TfrmDBTest::showProgress()
{
    pgsProc->setValue(m_runner->ProgressPercent());
    // The log text is rebuilt whole from the runner each time, with lock figures only for a DBA.
    txtLog->setText(m_runner->LogLines(ShowsDbaFigures()).join(u'\n'));
    // However a run was cancelled (the button, a first error), the
    // gathering stops and the window is usable again.
    if (m_runner->State() == dbtest::TState::Aborted) {
        stopGathering();
        // A disabled Exit means the controls are still locked for the run, so a repeated Aborted
        // report does not enable them again.
        if (!actExit->isEnabled())
            runEnded();
    }
    actExecUpdate();
}

void TfrmDBTest::showSystemStats()
{
    // Runs only after a gathering was started; the flag is cleared so that stopGathering later
    // does nothing.
    if (!m_gathering)
        return;
    m_gathering = false;
    lstStat->clear();
    try {
        ObjectWindow()->ExecSQL(u"BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'STOP'); END;"_qs);
        // Only rows of the SYSSTATS_MAIN set whose name has an explanation are listed, with a
        // value built from both value columns.
        FillList(lstStat, qryStat,
                 u"SELECT PNAME, PVAL1, PVAL2 FROM SYS.AUX_STATS$ WHERE SNAME = 'SYSSTATS_MAIN' ORDER BY PNAME "_qs,
                 [this](const TvnFillRow &field) {
                     const QString name = field(0);
                     const QString explanation = dbtest::SystemStatExplanation(name);
                     if (!explanation.isEmpty())
                         lstStat->AddItem(name,
                                          {dbtest::SystemStatValue(name, field(1), field(2)), explanation});
                 });
    } catch (const access::EOCINativeError &) {
        // After any OCI error, whether in stopping or in reading, the list is left empty.
        lstStat->clear();
    }
}

void TfrmDBTest::closeEvent(QCloseEvent *event)
{
    // Closing cancels an active run; deleting the runner in the destructor then waits for the
    // workers.
    if (m_runner->Active())
        m_runner->Cancel();
    TvnToolForm::closeEvent(event);
}

void TfrmDBTest::resizeEvent(QResizeEvent *event)
{
    TvnToolForm::resizeEvent(event);
    // The command column fills the viewport beside the number column, less 5 pixels, and is never
    // narrower than 40.
    grdCommand->SetColWidths(1, std::max(40, grdCommand->viewport()->width() - grdCommand->ColWidths(0) - 5));
}

void RegisterLoadTestWindow()
{
    // Registers the window type under its class name, with the same caption prefix the window
    // itself uses.
    RegisterToolWindow<TfrmDBTest>(u"TfrmDBTest"_qs, QString::fromUtf8(kDbTestTitle));
}

} // namespace vn
