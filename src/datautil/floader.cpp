#include "datautil/floader.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "datautil/vntoolrun.h"
#include "datautil/vnunload.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "platform/vnprocess.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const kLoaderTitle = "ロード - ";

void setMemoText(TvnMemo *memo, const QString &text)
{
    const bool readOnly = memo->isReadOnly();
    memo->setReadOnly(false);
    memo->setText(text);
    memo->setReadOnly(readOnly);
}

// Loads a text file into the memo; false (the memo unchanged) when it cannot
// be read.
bool loadMemoFile(TvnMemo *memo, const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    setMemoText(memo, TextFromLegacyBytes(file.readAll()));
    return true;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString changeExt(const QString &path, const QString &ext)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName() + ext;
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? base : path.left(slash + 1) + base;
}

QString pickFile(QWidget *parent, const QString &current, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), current, filter);
}

} // namespace

std::function<QString(QWidget *, const QString &, const QString &)> TfrmLoader::ChooseFolder =
    [](QWidget *parent, const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    };

QString ShortFileName(const QString &path)
{
    const QString name = path.trimmed();
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash < 0)
        return name;
    return ShortPathWithSlash(name.left(slash + 1)) + name.mid(slash + 1);
}

QStringList LoadParameterLines(const TLoadParameters &p)
{
    QStringList lines;
    const std::pair<const char *, const QString *> files[] = {{"CONTROL", &p.ControlFile}, {"DATA", &p.DataFile},
                                                              {"LOG", &p.LogFile},         {"BAD", &p.BadFile},
                                                              {"DISCARD", &p.DiscardFile}};
    for (const auto &[key, file] : files)
        if (!file->trimmed().isEmpty())
            lines << QString::fromLatin1(key) + u"=\""_qs + ShortFileName(*file) + u'"';
    const std::pair<const char *, const QString *> numbers[] = {
        {"DISCARDMAX", &p.Discard}, {"SKIP", &p.Skip}, {"LOAD", &p.Load},
        {"ERRORS", &p.Errors},      {"ROWS", &p.Rows}, {"BINDSIZE", &p.BindSize}};
    for (const auto &[key, text] : numbers)
        if (!text->trimmed().isEmpty())
            lines << QString::fromLatin1(key) + u'=' + *text;
    if (p.Direct)
        lines << u"DIRECT=TRUE"_qs;
    return lines;
}

void TfrmLoader::Register()
{
    RegisterToolWindow(u"TfrmLoader"_qs, QString::fromUtf8(kLoaderTitle),
                       [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
                           return new TfrmLoader(connection, args.Text);
                       });
}

TfrmLoader::TfrmLoader(TfrmObject *connection, const QString &names)
    : TvnToolForm(connection, "vn::TfrmLoader", QString::fromUtf8(kLoaderTitle))
{
    setObjectName(u"frmLoader"_qs);
    setProperty("HelpContext", 41600);
    for (const QString &line : names.split(u'\n', Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            m_preset << line.trimmed();
    createControls();
    SetImageIndex(9);
    loadOptions();
    FindLoaderTool();
    Bind(connection);
}

void TfrmLoader::createControls()
{
    QVBoxLayout *layout = CreateFrame(tolCmd);
    btnExec = CreateAction("btnExec", u"実行(&E)"_qs, 28);
    btnExit = CreateAction("btnExit", u"終了(&X)"_qs, 42);
    for (QAction *a : {btnExec, btnExit}) {
        tolCmd->addAction(a);
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a)))
            b->setMinimumWidth(78);
    }
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());

    pagLoader = new QTabWidget(this);
    pagLoader->setObjectName(u"pagLoader"_qs);
    PageControl = pagLoader;
    layout->addWidget(pagLoader, 1);
    tabUnload = createUnloadPage();
    pagLoader->addTab(tabUnload, u"DB→ファイル"_qs);
    tabLoad = createLoadPage();
    pagLoader->addTab(tabLoad, u"ファイル→DB"_qs);
    tabLog = new QWidget;
    tabLog->setObjectName(u"tabLog"_qs);
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    txtLog = new TvnMemo(tabLog);
    txtLog->setObjectName(u"txtLog"_qs);
    txtLog->setReadOnly(true);
    logLayout->addWidget(txtLog);
    pagLoader->addTab(tabLog, u"結果ログ"_qs);

    connect(btnExec, &QAction::triggered, this, [this] { Guarded([this] { btnExecClick(); }); });
    connect(btnExit, &QAction::triggered, this, [this] { CloseForm(); });
    connect(pagLoader, &QTabWidget::currentChanged, this, [this] {
        // The log of the last load, when one is named; unreadable is no error.
        if (pagLoader->currentWidget() == tabLog && isEnabled())
            loadMemoFile(txtLog, txtLogFile->text().trimmed());
    });
}

QWidget *TfrmLoader::createUnloadPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tabUnload"_qs);
    auto *grid = new QGridLayout(page);
    auto *lblSaveDir = new QLabel(u"保存先"_qs, page);
    txtSaveDir = new TvnStrEdit(page);
    txtSaveDir->setObjectName(u"txtSaveDir"_qs);
    btnExpFile = new QToolButton(page);
    btnExpFile->setObjectName(u"btnExpFile"_qs);
    btnExpFile->setText(u"..."_qs);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(lblSaveDir);
    folderRow->addWidget(txtSaveDir, 1);
    folderRow->addWidget(btnExpFile);
    grid->addLayout(folderRow, 0, 0, 1, 3);
    chkCtlFile = new QCheckBox(u"制御ファイルを出力する(*.CTL)"_qs, page);
    chkCtlFile->setObjectName(u"chkCtlFile"_qs);
    chkDataFile = new QCheckBox(u"データファイルを出力する(*.DAT)"_qs, page);
    chkDataFile->setObjectName(u"chkDataFile"_qs);
    grid->addWidget(chkCtlFile, 1, 0);
    grid->addWidget(chkDataFile, 1, 2);
    grid->addWidget(new QLabel(u"対象オブジェクト"_qs, page), 2, 0);
    grid->addWidget(new QLabel(u"選択可能オブジェクト"_qs, page), 2, 2);
    auto list = [&](QListWidget *&l, const char *name) {
        l = new QListWidget(page);
        l->setObjectName(QString::fromLatin1(name));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSortingEnabled(true);
    };
    list(lstSelect, "lstSelect");
    list(lstAll, "lstAll");
    grid->addWidget(lstSelect, 3, 0);
    grid->addWidget(lstAll, 3, 2);
    auto *buttons = new QVBoxLayout;
    buttons->setObjectName(u"tolInsDel"_qs);
    auto button = [&](QToolButton *&b, const char *name, const QString &hint, int image) {
        b = new QToolButton(page);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(MainImage(image));
        buttons->addWidget(b);
    };
    buttons->addStretch();
    button(btnInsAll, "btnInsAll", u"全て追加"_qs, 31);
    button(btnIns, "btnIns", u"追加"_qs, 32);
    button(btnDel, "btnDel", u"削除"_qs, 33);
    button(btnDelAll, "btnDelAll", u"全て削除"_qs, 34);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);

    connect(btnExpFile, &QToolButton::clicked, this, [this] {
        const QString chosen = ChooseFolder(this, u"出力先を選択して下さい。"_qs, txtSaveDir->text());
        if (!chosen.isEmpty())
            txtSaveDir->setText(chosen);
    });
    connect(btnIns, &QToolButton::clicked, this, [this] { MoveListItems(lstAll, lstSelect, false); });
    connect(btnInsAll, &QToolButton::clicked, this, [this] { MoveListItems(lstAll, lstSelect, true); });
    connect(btnDel, &QToolButton::clicked, this, [this] { MoveListItems(lstSelect, lstAll, false); });
    connect(btnDelAll, &QToolButton::clicked, this, [this] { MoveListItems(lstSelect, lstAll, true); });
    ConnectChoiceLists(lstAll, lstSelect);
    return page;
}

QWidget *TfrmLoader::createLoadPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"tabLoad"_qs);
    auto *grid = new QGridLayout(page);
    int row = 0;
    auto fileRow = [&](TvnStrEdit *&edit, const char *name, const QString &caption, QToolButton **browse,
                       const char *browseName) {
        grid->addWidget(new QLabel(caption, page), row, 0);
        edit = new TvnStrEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        grid->addWidget(edit, row, 1, 1, 3);
        if (browse) {
            *browse = new QToolButton(page);
            (*browse)->setObjectName(QString::fromLatin1(browseName));
            (*browse)->setText(u"..."_qs);
            grid->addWidget(*browse, row, 4);
        }
        ++row;
    };
    fileRow(txtControlFile, "txtControlFile", u"制御ファイル"_qs, &btnLoadFile, "btnLoadFile");
    fileRow(txtDataFile, "txtDataFile", u"データファイル"_qs, &btnDataFile, "btnDataFile");
    fileRow(txtLogFile, "txtLogFile", u"ログファイル"_qs, nullptr, nullptr);
    fileRow(txtBadFile, "txtBadFile", u"不良ファイル"_qs, nullptr, nullptr);
    fileRow(txtDiscardFile, "txtDiscardFile", u"廃棄ファイル"_qs, nullptr, nullptr);
    const std::tuple<TvnNumEdit **, const char *, const char *> numbers[] = {
        {&txtSkip, "txtSkip", "読み飛ばすレコード数"},  {&txtDiscard, "txtDiscard", "許容廃棄レコード数"},
        {&txtLoad, "txtLoad", "ロードするレコード数"},  {&txtErrors, "txtErrors", "許容エラー数"},
        {&txtRows, "txtRows", "コミットあたり行数"},    {&txtBindSize, "txtBindSize", "バインド配列数(バイト)"}};
    int column = 0;
    for (const auto &[edit, name, caption] : numbers) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), page), row, column);
        *edit = new TvnNumEdit(page);
        (*edit)->setObjectName(QString::fromLatin1(name));
        (*edit)->setMaximumWidth(120);
        grid->addWidget(*edit, row, column + 1);
        column = column == 0 ? 2 : 0;
        if (column == 0)
            ++row;
    }
    rdoUserID = new QGroupBox(u" 接続ユーザーID "_qs, page);
    rdoUserID->setObjectName(u"rdoUserID"_qs);
    auto *user = new QGridLayout(rdoUserID);
    rdoCurrentUser = new QRadioButton(u"現行ユーザーIDを使用"_qs, rdoUserID);
    rdoSelectUser = new QRadioButton(u"ユーザーIDを指定"_qs, rdoUserID);
    lblUserID = new QLabel(u"(ユーザーID)"_qs, rdoUserID);
    lblPass = new QLabel(u"(パスワード)"_qs, rdoUserID);
    txtUserID = new TvnStrEdit(rdoUserID);
    txtUserID->setObjectName(u"txtUserID"_qs);
    txtPass = new TvnStrEdit(rdoUserID);
    txtPass->setObjectName(u"txtPass"_qs);
    txtPass->setEchoMode(QLineEdit::Password);
    user->addWidget(rdoCurrentUser, 0, 0, 1, 2);
    user->addWidget(rdoSelectUser, 0, 2, 1, 2);
    user->addWidget(lblUserID, 1, 0);
    user->addWidget(txtUserID, 1, 1);
    user->addWidget(lblPass, 1, 2);
    user->addWidget(txtPass, 1, 3);
    grid->addWidget(rdoUserID, row++, 0, 1, 5);
    chkDirect = new QCheckBox(u"ダイレクトロード"_qs, page);
    chkDirect->setObjectName(u"chkDirect"_qs);
    chkBackground = new QCheckBox(u"バッググラウンド実行"_qs, page);
    chkBackground->setObjectName(u"chkBackground"_qs);
    grid->addWidget(chkDirect, row, 0);
    grid->addWidget(chkBackground, row++, 2);
    grid->addWidget(new QLabel(u"使用ツール"_qs, page), row, 0);
    txtLoader = new TvnStrEdit(page);
    txtLoader->setObjectName(u"txtLoader"_qs);
    grid->addWidget(txtLoader, row, 1, 1, 3);
    btnLoaderPgm = new QToolButton(page);
    btnLoaderPgm->setObjectName(u"btnLoaderPgm"_qs);
    btnLoaderPgm->setText(u"..."_qs);
    grid->addWidget(btnLoaderPgm, row++, 4);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    connect(txtControlFile, &QLineEdit::editingFinished, this, [this] { txtControlFileExit(); });
    connect(btnLoadFile, &QToolButton::clicked, this, [this] {
        const QString file =
            pickFile(this, txtControlFile->text(), u"制御ファイル(*.CTL *.ctl);;すべてのファイル(*)"_qs);
        if (!file.isEmpty())
            txtControlFile->setText(file);
        txtControlFileExit();
    });
    connect(btnDataFile, &QToolButton::clicked, this, [this] {
        const QString file =
            pickFile(this, txtDataFile->text(), u"データファイル(*.DAT *.dat);;すべてのファイル(*)"_qs);
        if (!file.isEmpty())
            txtDataFile->setText(file);
    });
    connect(btnLoaderPgm, &QToolButton::clicked, this, [this] {
        const QString file = pickFile(this, txtLoader->text(), u"実行ファイル(*);;すべてのファイル(*)"_qs);
        if (!file.isEmpty())
            txtLoader->setText(file);
    });
    for (QRadioButton *b : {rdoCurrentUser, rdoSelectUser})
        connect(b, &QRadioButton::clicked, this, [this] { rdoUserIDClick(); });
    return page;
}

void TfrmLoader::loadOptions()
{
    const TLoadOption &o = Settings().LoadOption;
    txtSaveDir->setText(o.SaveDir);
    chkCtlFile->setChecked(o.WriteCtlFile);
    chkDataFile->setChecked(o.WriteDataFile);
    txtControlFile->setText(o.ControlFile);
    txtDataFile->setText(o.DataFile);
    txtLogFile->setText(o.LogFile);
    txtBadFile->setText(o.BadFile);
    txtDiscardFile->setText(o.DiscardFile);
    const bool chosen = !o.UserID.trimmed().isEmpty();
    (chosen ? rdoSelectUser : rdoCurrentUser)->setChecked(true);
    txtUserID->setText(chosen ? o.UserID : QString());
    txtPass->setText(chosen ? o.Pass : QString());
    rdoUserIDClick();
    txtDiscard->SetInteger(o.Discard);
    txtSkip->SetInteger(o.Skip);
    txtLoad->SetInteger(o.Load);
    txtErrors->SetInteger(o.Errors);
    txtRows->SetInteger(o.Rows);
    txtBindSize->SetInteger(o.BindSize);
    chkDirect->setChecked(o.Direct);
    chkBackground->setChecked(o.Background);
    txtLoader->setText(o.Loader);
}

void TfrmLoader::storeLoadOptions()
{
    TLoadOption &o = Settings().LoadOption;
    o.ControlFile = txtControlFile->text();
    o.DataFile = txtDataFile->text();
    o.LogFile = txtLogFile->text();
    o.BadFile = txtBadFile->text();
    o.DiscardFile = txtDiscardFile->text();
    o.UserID = rdoSelectUser->isChecked() ? txtUserID->text() : QString();
    o.Pass = rdoSelectUser->isChecked() ? txtPass->text() : QString();
    o.Discard = qint32(txtDiscard->AsInteger());
    o.Skip = qint32(txtSkip->AsInteger());
    o.Load = qint32(txtLoad->AsInteger());
    o.Errors = qint32(txtErrors->AsInteger());
    o.Rows = qint32(txtRows->AsInteger());
    o.BindSize = qint32(txtBindSize->AsInteger());
    o.Direct = chkDirect->isChecked();
    o.Background = chkBackground->isChecked();
    o.Loader = txtLoader->text();
}

void TfrmLoader::rdoUserIDClick()
{
    const bool chosen = rdoSelectUser->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{txtUserID, txtPass, lblUserID, lblPass})
        w->setEnabled(chosen);
    if (!chosen) {
        txtUserID->clear();
        txtPass->clear();
    }
}

void TfrmLoader::FindLoaderTool()
{
    txtLoader->setText(platform::FindHomeProgram(txtLoader->text(), access::OCIOracleHome(),
                                                 {u"sqlldr"_qs, u"sqlldr80"_qs, u"sqlldr73"_qs}));
}

void TfrmLoader::Reload(QObject *)
{
    FillTableLists();
    if (m_preset.isEmpty())
        return;
    // The names given at opening that the server lists become the chosen
    // ones; the others are dropped.
    for (const QString &name : std::as_const(m_preset)) {
        const auto found = lstAll->findItems(name, Qt::MatchExactly);
        if (found.isEmpty() || !lstSelect->findItems(name, Qt::MatchExactly).isEmpty())
            continue;
        delete found.first();
        lstSelect->addItem(name);
    }
    m_preset.clear();
}

void TfrmLoader::FillTableLists()
{
    TfrmObject *w = ObjectWindow();
    SQLWaitCursor wait;
    lstSelect->clear();
    lstAll->clear();
    if (!w)
        return;
    QStringList names;
    access::TvnOraQuery *q =
        w->OpenQuery(u"SELECT RTRIM(OWNER) || '.' || OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE'"_qs);
    for (; !q->Eof(); q->Next())
        names << q->Fields()[0]->AsString();
    q->Close();
    lstAll->addItems(names);
}

void TfrmLoader::txtControlFileExit()
{
    const QString control = txtControlFile->text();
    if (control.trimmed().isEmpty())
        return;
    txtDataFile->setText(changeExt(control, u".DAT"_qs));
    const QString setting = Settings().LoadOption.LogFile;
    const qsizetype slash = setting.lastIndexOf(u'/');
    const QString folder = slash < 0 ? withSlash(Settings().Option.TempDir) : setting.left(slash + 1);
    txtLogFile->setText(folder + changeExt(QFileInfo(control).fileName(), u".LOG"_qs));
}

void TfrmLoader::btnExecClick()
{
    ExitActiveControl();
    auto refuse = [this](const QString &text, QWidget *page, QWidget *focus) {
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        pagLoader->setCurrentWidget(page);
        focus->setFocus();
    };
    if (pagLoader->currentWidget() == tabUnload) {
        if (txtSaveDir->IsEmpty())
            return refuse(u"保存先ディレクトリ名を入力して下さい。"_qs, tabUnload, txtSaveDir);
        if (ShowMessageBox(u"データベースの内容をファイルに書き込みます。よろしいですか？"_qs,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        if (!txtSaveDir->text().endsWith(u'/'))
            txtSaveDir->setText(txtSaveDir->text().trimmed() + u'/');
        TLoadOption &o = Settings().LoadOption;
        o.SaveDir = txtSaveDir->text();
        o.WriteCtlFile = chkCtlFile->isChecked();
        o.WriteDataFile = chkDataFile->isChecked();
        UnloadTables();
    } else if (pagLoader->currentWidget() == tabLoad) {
        if (txtControlFile->IsEmpty())
            return refuse(u"制御ファイル名を入力して下さい。"_qs, tabLoad, txtControlFile);
        if (!QFileInfo(txtControlFile->text().trimmed()).isFile())
            return refuse(u"制御ファイルが見つかりません。"_qs, tabLoad, txtControlFile);
        if (!txtDataFile->IsEmpty() && !QFileInfo(txtDataFile->text().trimmed()).isFile())
            return refuse(u"データファイルが見つかりません。"_qs, tabLoad, txtDataFile);
        if (ShowMessageBox(u"ファイルの内容をデータベースに読み込みます。よろしいですか？"_qs,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        storeLoadOptions();
        RunLoader();
    }
}

void TfrmLoader::UnloadTables()
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    TUnloadTarget target;
    target.Folder = txtSaveDir->text();
    target.ControlFile = chkCtlFile->isChecked();
    target.DataFile = chkDataFile->isChecked();
    bool stopped = false;
    {
        SQLWaitCursor wait;
        StatusBarBack back;
        const int total = lstSelect->count();
        for (int i = 0; i < total && !stopped; ++i) {
            if (back.main)
                back.main->ShowProgress(i, total);
            stopped = !UnloadTable(w, lstSelect->item(i)->text(), target, [&back](qint64 rows) {
                // A long table shows its rows and listens for Escape.
                if (rows % 200 != 0)
                    return true;
                if (back.main)
                    back.main->ShowProgress(int(rows), 0);
                return !EscapePressed();
            });
            stopped = stopped || EscapePressed();
        }
    }
    // Only a run that went through is reported done; an error has gone to
    // the handler with the files written so far left in place.
    if (!stopped)
        ShowMessageBox(u"処理を完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmLoader::RunLoader()
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    // The log goes to the temp folder by default; it must exist before the
    // names are made short, or the log would land in the loader's folder.
    QDir().mkpath(Settings().Option.TempDir);
    TLoadParameters p;
    p.ControlFile = txtControlFile->text();
    p.DataFile = txtDataFile->text();
    p.LogFile = txtLogFile->text();
    p.BadFile = txtBadFile->text();
    p.DiscardFile = txtDiscardFile->text();
    p.Discard = txtDiscard->text();
    p.Skip = txtSkip->text();
    p.Load = txtLoad->text();
    p.Errors = txtErrors->text();
    p.Rows = txtRows->text();
    p.BindSize = txtBindSize->text();
    p.Direct = chkDirect->isChecked();

    TToolRun run;
    run.program = txtLoader->text();
    run.parameterFileName = u"LOAD.PRM"_qs;
    run.parameters = LoadParameterLines(p);
    run.account = rdoSelectUser->isChecked()
                      ? ToolChosenAccount(txtUserID->text().trimmed(), txtPass->text().trimmed(),
                                          w->ServerName().trimmed())
                      : w->dbsMain()->GetConnectString();
    run.background = chkBackground->isChecked();
    if (!run.background)
        pagLoader->setCurrentWidget(tabLog);
    int code = -1;
    QString error;
    TToolRunResult result;
    {
        // The window stays painted while the loader runs; its controls wait.
        struct Disable
        {
            QWidget *w;
            ~Disable() { w->setEnabled(true); }
        } disable{pagLoader};
        pagLoader->setEnabled(false);
        result = RunOracleTool(run, txtLog, &code, &error);
    }
    switch (result) {
    case TToolRunResult::NotStarted:
        ShowMessageBox(txtLoader->text() + u" の実行に失敗しました。"_qs, MB_OK | MB_ICONWARNING);
        return;
    case TToolRunResult::Started:
        ShowMessageBox(u"ロードを開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_qs,
                       MB_OK | MB_ICONINFORMATION);
        return;
    case TToolRunResult::Stopped:
        return;
    case TToolRunResult::Finished:
    case TToolRunResult::Failed:
        break;
    }
    // The loader's log says more than its screen output; when it cannot be
    // read, the output stays.
    loadMemoFile(txtLog, txtLogFile->text().trimmed());
    if (result == TToolRunResult::Finished)
        ShowMessageBox(u"ロードを完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(u"ロードは終了コード "_qs + QString::number(code) + u" で終了しました。"_qs,
                       MB_OK | MB_ICONWARNING);
}

} // namespace vn
