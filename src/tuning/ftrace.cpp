/*
 * Shows an Oracle trace file as raw text and as a TKPROF report, for a session of a connection or
 * for a chosen file. OpenSession and OpenFile build the form, fill the file box, look for the
 * tool, and switch to the raw page when the file reads. From then on every tab change goes through
 * pagTraceChange. That call first writes the trace folder and all options back to
 * Settings().TrcOption, then loads the file or runs TKPROF with the options read from the Options
 * tab. LoadOptions fills the widgets from the same settings, and UpdateEnabling makes the TKPROF,
 * plan and user controls follow their three switches.
 */
#include "tuning/ftrace.h"

#include "access/odora.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "main/vnsession.h"
#include "platform/vnprocess.h"
#include "sqltext/vnmemo.h"
#include "tuning/vntkprof.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace vn
{

namespace
{

// Handed to BringForwardIfOpen together with the caption and the connection before any control is
// built.
const char *const kClassName = "vn::TfrmTrace";

// Read-only is lifted only around setText, so each page is left read-only for the user once its
// text is replaced.
void setMemoText(TvnMemo *memo, const QString &text)
{
    memo->setReadOnly(false);
    memo->setText(text);
    memo->setReadOnly(true);
}

// The file's text: UTF-8, or the code page of older servers; false when it
// cannot be read.
bool readTextFile(const QString &path, QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is read at once; the choice between UTF-8 and the legacy code page is left to
    // TextFromLegacyBytes.
    text = TextFromLegacyBytes(file.readAll());
    return true;
}

// Texts in display order; for lstSelect, which sorts itself, that is ascending order whatever
// order the items were added in.
QStringList itemTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// What the tool wrote besides its banner, lines joined by CR LF; a password
// echoed after "user/" is masked.
QString toolMessages(const QStringList &lines, const QString &password)
{
    // Banner lines are matched after trimming, so indented banners are dropped too; blank lines
    // between kept lines stay.
    QStringList kept;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(u"TKPROF: Release"_qs) || t.startsWith(u"Copyright (c)"_qs))
            continue;
        kept << line;
    }
    // Trimming runs after the banner is filtered, so a blank line that only separated the banner
    // from the rest goes as well.
    while (!kept.isEmpty() && kept.first().trimmed().isEmpty())
        kept.removeFirst();
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    QString text = kept.join(u"\r\n"_qs);
    if (!password.isEmpty())
        text.replace(QRegularExpression(u"/"_qs + QRegularExpression::escape(password) + u"(?=@|\\s|$)"_qs),
                     u"/********"_qs);
    return text;
}

// Waits `msecs` with the window painted, true when Escape was pressed.
bool waitOrEscape(int msecs)
{
    // Polls every 20 ms and sleeps at least once even for 0 ms, so 1000 ms is about 50 passes.
    QElapsedTimer timer;
    timer.start();
    do {
        if (EscapePressed())
            return true;
        // EscapePressed turns no events while another program is in front;
        // the window is painted and its timers run all the same.
        if (!QApplication::activeWindow())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
    } while (timer.elapsed() < msecs);
    // Checked once more after the loop, so a press during the last sleep still counts.
    return EscapePressed();
}

} // namespace

TfrmTrace *TfrmTrace::OpenSession(TfrmObject *connection, int sid, int serial)
{
    // Example: SID 12 and SERIAL# 345 on server ORCL give "12.345 @ ORCL", the task caption and
    // the tail of the window title.
    const QString id = QString::number(sid) + u'.' + QString::number(serial) + u" @ "_qs + connection->ServerName();
    // Held until it is complete: a failing query must not leave it behind.
    std::unique_ptr<TfrmTrace> form(new TfrmTrace(connection, u"トレース - "_qs + id, id));
    form->txtTraceFile->setText(connection->GetTraceFileName(QString::number(sid), QString::number(serial)));
    form->LocateTracePgm();
    // Switching to the log tab fires currentChanged, so pagTraceChange stores the folder and
    // options and reads the file again; when the first read fails the Options tab stays current.
    if (!form->txtTraceFile->text().isEmpty() && form->loadTraceFile())
        form->pagTrace->setCurrentWidget(form->tabLog);
    return form.release();
}

// The task caption is the connection key rather than the path; an empty path opens the window on
// the Options tab.
TfrmTrace *TfrmTrace::OpenFile(TfrmObject *connection, const QString &path)
{
    auto *form = new TfrmTrace(connection, u"トレース - "_qs + path, connection->ConnectionKey());
    form->txtTraceFile->setText(path);
    form->LocateTracePgm();
    if (!path.isEmpty() && form->loadTraceFile())
        form->pagTrace->setCurrentWidget(form->tabLog);
    return form;
}

void TfrmTrace::Register()
{
    TvnWindowClass cls;
    cls.ClassName = u"TfrmTrace"_qs;
    cls.Rule = TvnWindowRule::Several;
    cls.OwnedByConnection = true;
    // Kind 0: a session (Name the SID, Owner the SERIAL#); 1: the file in Text.
    cls.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        if (args.Kind == 1)
            return OpenFile(connection, args.Text);
        // Text that is not a number trims and converts to 0 for either value.
        return OpenSession(connection, args.Name.trimmed().toInt(), args.Owner.trimmed().toInt());
    };
    TvnWindowFactories::Register(cls);
}

// LoadOptions must follow createControls because it fills those widgets; AfterConstruction comes
// last, once the form is complete.
TfrmTrace::TfrmTrace(TfrmObject *connection, const QString &caption, const QString &taskCaption)
    : TvnForm(connection)
{
    BringForwardIfOpen(kClassName, caption, connection);
    setObjectName(u"frmTrace"_qs);
    setWindowTitle(caption);
    setProperty("HelpContext", 51500);
    createControls();
    CreateTaskButton();
    SetTaskCaption(taskCaption);
    SetImageIndex(1);
    LoadOptions();
    AfterConstruction();
}

void TfrmTrace::createControls()
{
    QVBoxLayout *layout = CreateFormFrame(this, tolCmd);
    btnRollback = AddFormAction(this, "btnRollback", u"最新(&R)"_qs, 16);
    btnExit = AddFormAction(this, "btnExit", u"終了(&X)"_qs, 42);
    // Both command buttons get the same minimum width whatever their caption.
    for (QAction *a : {btnRollback, btnExit}) {
        tolCmd->addAction(a);
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a)))
            b->setMinimumWidth(78);
    }
    tolCmd->addSeparator();
    auto *pnlFile = new QWidget(tolCmd);
    auto *fileLayout = new QHBoxLayout(pnlFile);
    fileLayout->setContentsMargins(6, 0, 6, 0);
    fileLayout->addWidget(new QLabel(u"ファイル名"_qs, pnlFile));
    txtTraceFile = new TvnStrEdit(pnlFile);
    txtTraceFile->setObjectName(u"txtTraceFile"_qs);
    txtTraceFile->setMinimumWidth(320);
    fileLayout->addWidget(txtTraceFile, 1);
    btnTraceFile = new QToolButton(pnlFile);
    btnTraceFile->setObjectName(u"btnTraceFile"_qs);
    btnTraceFile->setText(u"..."_qs);
    fileLayout->addWidget(btnTraceFile);
    tolCmd->addWidget(pnlFile);

    pagTrace = new QTabWidget(this);
    pagTrace->setObjectName(u"pagTrace"_qs);
    PageControl = pagTrace;
    layout->addWidget(pagTrace, 1);
    // Builds a tab holding one read-only memo that fills it without margins; the raw trace and the
    // report pages are made this way.
    auto memoPage = [this](QWidget *&tab, TvnMemo *&memo, const char *tabName, const char *memoName,
                           const QString &caption) {
        tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(tabName));
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        memo = new TvnMemo(tab);
        memo->setObjectName(QString::fromLatin1(memoName));
        memo->setReadOnly(true);
        l->addWidget(memo);
        pagTrace->addTab(tab, caption);
    };
    memoPage(tabLog, txtLog, "tabLog", "txtLog", u"トレース結果"_qs);
    memoPage(tabTKPROF, txtTKPROF, "tabTKPROF", "txtTKPROF", u"整形出力"_qs);

    tabOption = new QWidget;
    tabOption->setObjectName(u"tabOption"_qs);
    pagTrace->addTab(tabOption, u"オプション"_qs);
    auto *options = new QVBoxLayout(tabOption);
    chkTKPROF = new QCheckBox(u"TKPROF を使用する"_qs, tabOption);
    chkTKPROF->setObjectName(u"chkTKPROF"_qs);
    options->addWidget(chkTKPROF);

    grpPlan = new QGroupBox(tabOption);
    grpPlan->setObjectName(u"grpPlan"_qs);
    auto *plan = new QGridLayout(grpPlan);
    chkPlan = new QCheckBox(u"実行計画を表示する"_qs, grpPlan);
    chkPlan->setObjectName(u"chkPlan"_qs);
    plan->addWidget(chkPlan, 0, 0, 1, 4);
    rdoCurrentUser = new QRadioButton(u"現行ユーザーIDを使用"_qs, grpPlan);
    rdoCurrentUser->setObjectName(u"rdoCurrentUser"_qs);
    rdoSelectUser = new QRadioButton(u"ユーザーIDを指定"_qs, grpPlan);
    rdoSelectUser->setObjectName(u"rdoSelectUser"_qs);
    plan->addWidget(rdoCurrentUser, 1, 0, 1, 2);
    plan->addWidget(rdoSelectUser, 1, 2, 1, 2);
    lblUserID = new QLabel(u"(ユーザーID)"_qs, grpPlan);
    txtUserID = new TvnStrEdit(grpPlan);
    txtUserID->setObjectName(u"txtUserID"_qs);
    lblPass = new QLabel(u"(パスワード)"_qs, grpPlan);
    txtPass = new TvnStrEdit(grpPlan);
    txtPass->setObjectName(u"txtPass"_qs);
    txtPass->setEchoMode(QLineEdit::Password);
    plan->addWidget(lblUserID, 2, 0);
    plan->addWidget(txtUserID, 2, 1);
    plan->addWidget(lblPass, 2, 2);
    plan->addWidget(txtPass, 2, 3);
    lblPlanTable = new QLabel(u"実行計画用テーブル名(要スキーマ名)"_qs, grpPlan);
    txtPlanTable = new TvnStrEdit(grpPlan);
    txtPlanTable->setObjectName(u"txtPlanTable"_qs);
    plan->addWidget(lblPlanTable, 3, 0, 1, 2);
    plan->addWidget(txtPlanTable, 3, 2, 1, 2);
    options->addWidget(grpPlan);

    chkAggregate = new QCheckBox(u"同一ＳＱＬ文の結果をまとめる"_qs, tabOption);
    chkAggregate->setObjectName(u"chkAggregate"_qs);
    chkSys = new QCheckBox(u"再帰的ＳＱＬ(システム内部で発生するＳＱＬ)の結果を含める"_qs, tabOption);
    chkSys->setObjectName(u"chkSys"_qs);
    options->addWidget(chkAggregate);
    options->addWidget(chkSys);

    grpSort = new QGroupBox(u" ソート順序 ( 指定項目の降順 ) "_qs, tabOption);
    grpSort->setObjectName(u"grpSort"_qs);
    auto *sort = new QGridLayout(grpSort);
    // The items line their keys up in blanks, so the lists need a fixed pitch
    // that holds the Japanese captions too: the system's fixed font has no
    // Japanese, and the captions it borrows from another font push the keys
    // out of line.
    const QFont fixed = EditorFont(u"ＭＳ ゴシック"_qs, 0);
    auto sortList = [&](QListWidget *&list, const char *name) {
        list = new QListWidget(grpSort);
        list->setObjectName(QString::fromLatin1(name));
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setFont(fixed);
    };
    sortList(lstSelect, "lstSelect");
    sortList(lstAll, "lstAll");
    // Only the chosen list sorts itself; the list of all items keeps the order of TkprofSortItems
    // and of the items moved back into it.
    lstSelect->setSortingEnabled(true);
    auto *buttons = new QVBoxLayout;
    btnIns = new QToolButton(grpSort);
    btnIns->setObjectName(u"btnIns"_qs);
    btnIns->setToolTip(u"追加"_qs);
    btnIns->setIcon(MainImage(32));
    btnDel = new QToolButton(grpSort);
    btnDel->setObjectName(u"btnDel"_qs);
    btnDel->setToolTip(u"削除"_qs);
    btnDel->setIcon(MainImage(33));
    buttons->addStretch();
    buttons->addWidget(btnIns);
    buttons->addWidget(btnDel);
    buttons->addStretch();
    sort->addWidget(lstSelect, 0, 0);
    sort->addLayout(buttons, 0, 1);
    sort->addWidget(lstAll, 0, 2);
    sort->setColumnStretch(0, 1);
    sort->setColumnStretch(2, 1);
    // Wide enough for every item beside the scroll bar: the keys at the end
    // are what the user chooses by.
    int widest = 0;
    for (const QString &item : TkprofSortItems())
        widest = std::max(widest, QFontMetrics(fixed).horizontalAdvance(item));
    for (QListWidget *list : {lstSelect, lstAll})
        list->setMinimumWidth(widest + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12);
    auto *print = new QHBoxLayout;
    lblPrint = new QLabel(u"結果をソート後、上位"_qs, grpSort);
    txtPrint = new TvnStrEdit(grpSort);
    txtPrint->setObjectName(u"txtPrint"_qs);
    txtPrint->setMaximumWidth(80);
    lblPrint2 = new QLabel(u"件を出力"_qs, grpSort);
    print->addWidget(lblPrint);
    print->addWidget(txtPrint);
    print->addWidget(lblPrint2);
    print->addStretch();
    sort->addLayout(print, 1, 0, 1, 3);
    options->addWidget(grpSort, 1);

    auto *tool = new QHBoxLayout;
    lblTracePgm = new QLabel(u"使用ツール"_qs, tabOption);
    txtTracePgm = new TvnStrEdit(tabOption);
    txtTracePgm->setObjectName(u"txtTracePgm"_qs);
    btnTracePgm = new QToolButton(tabOption);
    btnTracePgm->setObjectName(u"btnTracePgm"_qs);
    btnTracePgm->setText(u"..."_qs);
    tool->addWidget(lblTracePgm);
    tool->addWidget(txtTracePgm, 1);
    tool->addWidget(btnTracePgm);
    options->addLayout(tool);
    // The window starts on Options; only a successful load moves it to the trace page.
    pagTrace->setCurrentWidget(tabOption);

    connect(btnRollback, &QAction::triggered, this, [this] { Guarded([this] { Reload(btnRollback); }); });
    connect(btnExit, &QAction::triggered, this, [this] { CloseForm(); });
    connect(btnTraceFile, &QToolButton::clicked, this, [this] { Guarded([this] { btnTraceFileClick(); }); });
    connect(btnTracePgm, &QToolButton::clicked, this, [this] { Guarded([this] { btnTracePgmClick(); }); });
    connect(pagTrace, &QTabWidget::currentChanged, this, [this] { Guarded([this] { pagTraceChange(); }); });
    // rdoCurrentUser needs no connection: checking it unchecks rdoSelectUser, which emits toggled.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{chkTKPROF, chkPlan, rdoSelectUser})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateEnabling(); });
    // clicked, not toggled, so the setChecked in LoadOptions never clears the user and password
    // just loaded.
    connect(rdoCurrentUser, &QRadioButton::clicked, this, [this] {
        txtUserID->clear();
        txtPass->clear();
    });
    // textEdited fires only on user edits, so the setText here does not call itself again; the
    // caret is restored because setText moves it to the end.
    connect(txtPlanTable, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int at = txtPlanTable->cursorPosition();
        txtPlanTable->setText(text.toUpper());
        txtPlanTable->setCursorPosition(at);
    });
    connect(btnIns, &QToolButton::clicked, this, [this] { btnInsClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    ConnectChoiceLists(lstAll, lstSelect);
}

// The path loaded from the settings is passed in first, then the Oracle home and the tool names
// tried after it.
void TfrmTrace::LocateTracePgm()
{
    txtTracePgm->setText(platform::FindHomeProgram(txtTracePgm->text(), access::OCIOracleHome(),
                                                   {u"tkprof"_qs, u"tkprof80"_qs, u"tkprof73"_qs}));
}

void TfrmTrace::LoadOptions()
{
    const TTrcOption &o = Settings().TrcOption;
    chkTKPROF->setChecked(o.TKPROF);
    chkPlan->setChecked(o.Explan);
    txtUserID->setText(o.PlanUser);
    txtPass->setText(o.PlanPass);
    (o.PlanUser.trimmed().isEmpty() ? rdoCurrentUser : rdoSelectUser)->setChecked(true);
    txtPlanTable->setText(o.PlanTable);
    chkAggregate->setChecked(o.Aggregate);
    chkSys->setChecked(o.Sys);
    txtPrint->setText(o.Print);
    txtTracePgm->setText(o.TrcPgm);
    lstAll->clear();
    lstSelect->clear();
    lstAll->addItems(TkprofSortItems());
    // Stored lines may end in CR LF; example: "A\r\nB" gives "A" and "B". Each one is removed from
    // the full list by exact match so it is not offered twice; a stored item with no match is
    // still added to the chosen list.
    for (const QString &line : o.Sort.split(u'\n', Qt::SkipEmptyParts)) {
        QString item = line;
        if (item.endsWith(u'\r'))
            item.chop(1);
        lstSelect->addItem(item);
        for (QListWidgetItem *found : lstAll->findItems(item, Qt::MatchExactly))
            delete found;
    }
    UpdateEnabling();
}

void TfrmTrace::StoreOptions()
{
    TTrcOption &o = Settings().TrcOption;
    o.TKPROF = chkTKPROF->isChecked();
    o.Explan = chkPlan->isChecked();
    o.PlanUser = txtUserID->text();
    o.PlanPass = txtPass->text();
    o.PlanTable = txtPlanTable->text();
    o.Aggregate = chkAggregate->isChecked();
    o.Sys = chkSys->isChecked();
    // Joined with LF only; LoadOptions reads both LF and CR LF.
    o.Sort = itemTexts(lstSelect).join(u'\n');
    o.Print = txtPrint->text();
    o.TrcPgm = txtTracePgm->text();
}

// The switches nest: plan needs TKPROF, and the user boxes need plan and rdoSelectUser. Example:
// TKPROF off disables everything below and hides the report tab even with rdoSelectUser checked;
// chkTKPROF and the file box are never disabled.
void TfrmTrace::UpdateEnabling()
{
    const bool tkprof = chkTKPROF->isChecked();
    const bool plan = tkprof && chkPlan->isChecked();
    const bool user = plan && rdoSelectUser->isChecked();
    pagTrace->setTabVisible(pagTrace->indexOf(tabTKPROF), tkprof);
    for (QWidget *w : std::initializer_list<QWidget *>{chkPlan, chkAggregate, chkSys, lstSelect, lstAll, btnIns,
                                                        btnDel, lblPrint, lblPrint2, txtPrint, lblTracePgm,
                                                        txtTracePgm, btnTracePgm})
        w->setEnabled(tkprof);
    for (QWidget *w : std::initializer_list<QWidget *>{rdoCurrentUser, rdoSelectUser, lblUserID, lblPass,
                                                        lblPlanTable, txtPlanTable})
        w->setEnabled(plan);
    txtUserID->setEnabled(user);
    txtPass->setEnabled(user);
}

void TfrmTrace::btnInsClick()
{
    MoveListItems(lstAll, lstSelect, false);
}

void TfrmTrace::btnDelClick()
{
    MoveListItems(lstSelect, lstAll, false);
}

void TfrmTrace::btnTraceFileClick()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), txtTraceFile->text(),
        u"トレースファイル(*.TRC *.trc);;すべてのファイル(*)"_qs);
    if (file.isEmpty())
        return;
    txtTraceFile->setText(file);
    // The current page is reloaded at once with the new name; on Options that only stores the
    // folder and the options.
    pagTraceChange();
}

void TfrmTrace::btnTracePgmClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), txtTracePgm->text(),
                                                      u"実行ファイル(*);;すべてのファイル(*)"_qs);
    if (!file.isEmpty())
        txtTracePgm->setText(file);
}

// The sender is ignored; a blank name warns and focuses the box, and anything else behaves like
// re-entering the current page.
void TfrmTrace::Reload(QObject *)
{
    if (txtTraceFile->text().trimmed().isEmpty()) {
        ShowMessageBox(u"トレースファイル名を入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtTraceFile->setFocus();
        return;
    }
    pagTraceChange();
}

void TfrmTrace::storeTraceFolder()
{
    TfrmObject *w = ObjectWindow();
    const QString name = txtTraceFile->text().trimmed();
    // An empty name names no folder; it must not forget the one stored.
    if (!w || name.isEmpty())
        return;
    // One folder per server; example: "/u01/trace/ora_1.trc" stores "/u01/trace/", and a relative
    // name is resolved against the current directory first.
    SetFolderFor(Settings().TrcOption.Path, w->ServerName(), QFileInfo(name).absolutePath() + u'/');
}

void TfrmTrace::showTraceFileMissing()
{
    ShowMessageBox(u"指定したトレースファイルが見つかりません。\r\nトレースファイル名を入力して下さい。"_qs,
                   MB_OK | MB_ICONWARNING);
    txtTraceFile->setFocus();
}

bool TfrmTrace::loadTraceFile()
{
    QString text;
    // On failure the memo keeps its previous text.
    if (!readTextFile(txtTraceFile->text().trimmed(), text))
        return false;
    setMemoText(txtLog, text);
    return true;
}

void TfrmTrace::pagTraceChange()
{
    // Storing comes first, so the settings hold the current options even when the load or the run
    // that follows fails.
    storeTraceFolder();
    StoreOptions();
    QWidget *page = pagTrace->currentWidget();
    if (page == tabLog) {
        if (!QFileInfo::exists(txtTraceFile->text()) || !loadTraceFile())
            showTraceFileMissing();
    } else if (page == tabTKPROF) {
        if (!QFileInfo::exists(txtTraceFile->text())) {
            showTraceFileMissing();
        } else if (!QFileInfo(txtTracePgm->text()).isFile()) {
            ShowMessageBox(u"整形ツール(TKPROF)が見つかりません。\r\nファイル名を入力して下さい。"_qs,
                           MB_OK | MB_ICONWARNING);
            // Changing to Options re-enters this method, which there only stores again.
            pagTrace->setCurrentWidget(tabOption);
            txtTracePgm->setFocus();
        } else {
            runTkprof();
        }
    }
}

void TfrmTrace::runTkprof()
{
    // Without a connection window there is nothing to log on with for plans, and nothing runs.
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    StatusBarBack back;
    const QString tempDir = Settings().Option.TempDir;
    // The temporary folder is created when missing, since the report is written there.
    QDir().mkpath(tempDir);
    TTkprofRun run;
    run.TraceFile = txtTraceFile->text();
    run.OutputFile = TkprofOutputFile(tempDir, run.TraceFile);
    run.Plan = chkPlan->isChecked();
    // A chosen user with a blank ID falls back to the connection's own logon string.
    const bool ownUser = rdoSelectUser->isChecked() && !txtUserID->text().isEmpty();
    run.Account = ownUser ? txtUserID->text().trimmed() + u'/' + txtPass->text().trimmed() + u'@' + w->ServerName()
                          : w->dbsMain()->GetConnectString();
    // The same password that goes into the account, kept so toolMessages can mask it in the tool's
    // output.
    const QString password = ownUser ? txtPass->text().trimmed() : w->dbsMain()->Password();
    run.PlanTable = txtPlanTable->text().trimmed();
    run.Print = txtPrint->text();
    run.Aggregate = chkAggregate->isChecked();
    run.Sys = chkSys->isChecked();
    run.SortItems = itemTexts(lstSelect);
    // A report left by an earlier run must not pass for this one's.
    QFile::remove(run.OutputFile);

    platform::ConsoleProcess process;
    process.setProgram(txtTracePgm->text());
    process.setArguments(TkprofArguments(run));
    if (!process.start()) {
        ShowMessageBox(u"整形ツール(TKPROF)を起動できませんでした。\r\n"_qs + process.errorString(),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    // Escape stops the tool and waits for it to end, then returns with no message.
    while (!process.waitForFinished(100))
        if (EscapePressed()) {
            process.cancel();
            process.waitForFinished();
            return;
        }
    const QString said = toolMessages(process.lines(), password);
    // A tool that failed writes nothing more: what it said is all there is.
    if ((process.crashed() || process.exitCode() != 0) && !QFileInfo::exists(run.OutputFile)) {
        QString text = u"整形ツール(TKPROF)の実行に失敗しました。"_qs;
        // Only a positive exit code is added to the message.
        if (process.exitCode() > 0)
            text += u"(終了コード "_qs + QString::number(process.exitCode()) + u')';
        if (!said.isEmpty())
            text += u"\r\n\r\n"_qs + said;
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        return;
    }
    // One that ended well may leave its report to another process.
    while (!QFileInfo::exists(run.OutputFile)) {
        if (back.main)
            back.main->ShowProgress(0, 0);
        // Escape ends the wait without a word: the user chose to stop.
        if (waitOrEscape(1000))
            return;
    }
    // The report is cleaned of NUL bytes in the file itself before it is read.
    ReplaceNulBytesInPlace(run.OutputFile);
    QString text;
    // If the report cannot be read, the report page keeps its previous text.
    if (readTextFile(run.OutputFile, text))
        setMemoText(txtTKPROF, text);
    // The report may lack what was asked for (plans the explain account
    // could not give): the tool's words say so.
    if (!said.isEmpty())
        ShowMessageBox(u"整形ツール(TKPROF)のメッセージ:\r\n\r\n"_qs + said, MB_OK | MB_ICONWARNING);
}

} // namespace vn
