#include "datautil/vntoolfront.h"

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubtext.h"
#include "controls/vnstdctl.h"
#include "datautil/vnexpimp.h"
#include "datautil/vntoolrun.h"
#include "main/fobject.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/vnprocess.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace vn
{

QStringList ListTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

TvnRadioGroup::TvnRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        m_group->addButton(button, i);
        grid->addWidget(button, i / columns, i % columns);
    }
    grid->setColumnStretch(columns, 1);
    connect(m_group, &QButtonGroup::idClicked, this, &TvnRadioGroup::clicked);
}

int TvnRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

QAbstractButton *TvnRadioGroup::Button(int index) const
{
    return m_group->button(index);
}

void TvnRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || !m_group->button(index)) {
        m_group->setExclusive(false);
        for (QAbstractButton *b : m_group->buttons())
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_group->button(index)->setChecked(true);
}

namespace
{

QCheckBox *check(const char *name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

template <class Edit>
Edit *edit(const char *name, QWidget *parent)
{
    auto *e = new Edit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

QPushButton *NamedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}


TfrmToolFront::TfrmToolFront(TfrmObject *connection, const char *className, const QString &title,
                             const QString &word, const char *pgmName, const char *pgmButtonName)
    : TvnToolForm(connection, className, title), m_word(word)
{
    txtPgm = edit<TvnStrEdit>(pgmName, this);
    btnPgm = NamedButton(pgmButtonName, u"..."_qs, this);
}

void TfrmToolFront::CreateFrame()
{
    QVBoxLayout *layout = TvnToolForm::CreateFrame(tolCmd);
    actExec = CreateAction("actExec", u"実行(&E)"_qs, 28);
    actExit = CreateAction("actExit", u"終了(&X)"_qs, 42);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolCmd->widgetForAction(actExec)->setObjectName(u"btnExec"_qs);
    tolCmd->widgetForAction(actExit)->setObjectName(u"btnExit"_qs);
    for (QAction *a : {actExec, actExit})
        tolCmd->widgetForAction(a)->setMinimumWidth(78);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });

    pag = new QTabWidget(this);
    layout->addWidget(pag, 1);
    tabSelect = new QWidget(pag);
    tabSelect->setObjectName(u"tabSelect"_qs);
    tabOption = new QWidget(pag);
    tabOption->setObjectName(u"tabOption"_qs);
    tabLog = new QWidget(pag);
    tabLog->setObjectName(u"tabLog"_qs);
    pag->addTab(tabSelect, u"選択"_qs);
    pag->addTab(tabOption, u"オプション"_qs);
    pag->addTab(tabLog, u"結果ログ"_qs);
    connect(pag, &QTabWidget::currentChanged, this, [this] { Guarded([this] { pagChange(); }); });

    // The option page: the shared rows, the tool's own, then who runs it and
    // where its log and program are.
    auto *options = new QVBoxLayout(tabOption);
    auto *sizes = new QHBoxLayout;
    txtBufSize = edit<TvnNumEdit>("txtBufSize", tabOption);
    txtRecSize = edit<TvnNumEdit>("txtRecSize", tabOption);
    for (const auto &[label, box] : {std::pair{u"バッファ長(バイト)"_qs, txtBufSize},
                                     std::pair{u"レコード長(バイト)"_qs, txtRecSize}}) {
        box->setMaximumWidth(100);
        sizes->addWidget(new QLabel(label, tabOption));
        sizes->addWidget(box);
        sizes->addSpacing(16);
    }
    sizes->addStretch(1);
    options->addLayout(sizes);
    grpObject = new QGroupBox(m_word == u"エクスポート"_qs ? u" 同時にエクスポートするオブジェクト "_qs
                                                           : u" 同時にインポートするオブジェクト "_qs,
                              tabOption);
    grpObject->setObjectName(u"grpObject"_qs);
    auto *objects = new QHBoxLayout(grpObject);
    chkGrants = check("chkGrants", u"権限"_qs, grpObject);
    chkIndexes = check("chkIndexes", u"索引"_qs, grpObject);
    chkRows = check("chkRows", u"データ行"_qs, grpObject);
    chkConstraints = check("chkConstraints", u"制約"_qs, grpObject);
    for (QCheckBox *box : {chkGrants, chkIndexes, chkRows, chkConstraints})
        objects->addWidget(box);
    objects->addStretch(1);
    options->addWidget(grpObject);
    m_optionGrid = new QGridLayout;
    options->addLayout(m_optionGrid);

    rdoUserID = new TvnRadioGroup(u" 接続ユーザーID "_qs, {u"現行ユーザーIDを使用"_qs, u"ユーザーIDを指定"_qs}, 2,
                                  tabOption);
    rdoUserID->setObjectName(u"rdoUserID"_qs);
    auto *account = new QHBoxLayout;
    lblUserID = new QLabel(u"(ユーザーID)"_qs, tabOption);
    lblUserID->setObjectName(u"lblUserID"_qs);
    lblPass = new QLabel(u"(パスワード)"_qs, tabOption);
    lblPass->setObjectName(u"lblPass"_qs);
    txtUserID = edit<TvnStrEdit>("txtUserID", tabOption);
    txtPass = edit<TvnStrEdit>("txtPass", tabOption);
    txtPass->setEchoMode(QLineEdit::Password);
    account->addWidget(rdoUserID);
    account->addWidget(lblUserID);
    account->addWidget(txtUserID);
    account->addWidget(lblPass);
    account->addWidget(txtPass);
    options->addLayout(account);
    connect(rdoUserID, &TvnRadioGroup::clicked, this, [this] { rdoUserIDClick(); });

    chkBackground = check("chkBackground", u"バッググラウンド実行"_qs, tabOption);
    options->addWidget(chkBackground);
    auto *files = new QGridLayout;
    chkLog = check("chkLog", u"ログ出力"_qs, tabOption);
    txtLogFile = edit<TvnStrEdit>("txtLogFile", tabOption);
    btnLogFile = NamedButton("btnLogFile", u"..."_qs, tabOption);
    files->addWidget(chkLog, 0, 0);
    files->addWidget(txtLogFile, 0, 1);
    files->addWidget(btnLogFile, 0, 2);
    auto *lblPgm = new QLabel(u"使用ツール"_qs, tabOption);
    lblPgm->setObjectName(u"lbl"_qs + txtPgm->objectName().mid(3));
    txtPgm->setParent(tabOption);
    btnPgm->setParent(tabOption);
    files->addWidget(lblPgm, 1, 0);
    files->addWidget(txtPgm, 1, 1);
    files->addWidget(btnPgm, 1, 2);
    for (QPushButton *b : {btnLogFile, btnPgm})
        b->setFixedWidth(28);
    options->addLayout(files);
    options->addStretch(1);
    connect(chkLog, &QCheckBox::clicked, this, [this] { chkLogClick(); });
    connect(btnLogFile, &QPushButton::clicked, this, [this] { Guarded([this] { btnLogFileClick(); }); });
    connect(btnPgm, &QPushButton::clicked, this, [this] { Guarded([this] { btnPgmClick(); }); });

    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    txtLog = new TvnMemo(tabLog);
    txtLog->setObjectName(u"txtLog"_qs);
    txtLog->setReadOnly(true);
    txtLog->setWrapMode(QsciScintilla::WrapNone);
    logLayout->addWidget(txtLog);
}

void TfrmToolFront::LoadCommon(const TExpImpCommon &o, const QString &program)
{
    const bool chosen = !TrimControls(o.UserID).isEmpty();
    rdoUserID->SetItemIndex(chosen ? 1 : 0);
    txtUserID->setText(chosen ? o.UserID : QString());
    txtPass->setText(chosen ? o.Pass : QString());
    rdoUserIDClick();
    txtBufSize->SetInteger(o.BufSize);
    txtRecSize->SetInteger(o.RecSize);
    chkGrants->setChecked(o.Grants);
    chkIndexes->setChecked(o.Indexes);
    chkRows->setChecked(o.Rows);
    chkConstraints->setChecked(o.Constraints);
    chkBackground->setChecked(o.Background);
    txtPgm->setText(program);
    chkLog->setChecked(!o.LogFile.isEmpty());
    txtLogFile->setText(o.LogFile);
    txtLogFile->setEnabled(chkLog->isChecked());
}

void TfrmToolFront::StoreCommon(TExpImpCommon &o) const
{
    o.UserID = rdoUserID->ItemIndex() == 1 ? txtUserID->text() : QString();
    o.Pass = rdoUserID->ItemIndex() == 1 ? txtPass->text() : QString();
    o.BufSize = qint32(std::clamp<qint64>(txtBufSize->AsInteger(), 0, INT_MAX));
    o.RecSize = qint32(std::clamp<qint64>(txtRecSize->AsInteger(), 0, INT_MAX));
    o.Grants = chkGrants->isChecked();
    o.Indexes = chkIndexes->isChecked();
    o.Rows = chkRows->isChecked();
    o.Constraints = chkConstraints->isChecked();
    o.Background = chkBackground->isChecked();
    o.LogFile = chkLog->isChecked() ? TrimControls(txtLogFile->text()) : QString();
}

void TfrmToolFront::CommonParameters(TExpImpParameters &p, const QString &file) const
{
    p.FileName = file;
    p.LogFile = chkLog->isChecked() ? txtLogFile->text() : QString();
    p.BufSize = txtBufSize->text();
    p.RecSize = txtRecSize->text();
    p.Grants = chkGrants->isChecked();
    p.Indexes = chkIndexes->isChecked();
    p.Rows = chkRows->isChecked();
    p.Constraints = chkConstraints->isChecked();
}

void TfrmToolFront::rdoUserIDClick()
{
    const bool chosen = rdoUserID->ItemIndex() == 1;
    for (QWidget *w : std::initializer_list<QWidget *>{txtUserID, txtPass, lblUserID, lblPass})
        w->setEnabled(chosen);
    if (!chosen) {
        txtUserID->clear();
        txtPass->clear();
    }
}

void TfrmToolFront::chkLogClick()
{
    txtLogFile->setEnabled(chkLog->isChecked());
    if (!chkLog->isChecked())
        txtLogFile->clear();
}

void TfrmToolFront::btnLogFileClick()
{
    TvnSaveDialogRequest request;
    request.FileName = txtLogFile->text();
    request.Filter = u"ログファイル(*.LOG)|*.LOG|すべてのファイル(*.*)|*.*"_qs;
    if (const auto chosen = PromptSaveFileName(this, request))
        txtLogFile->setText(*chosen);
}

void TfrmToolFront::btnPgmClick()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), txtPgm->text(),
                                                        QtFileFilter(u"実行ファイル(*)|*|すべてのファイル(*.*)|*"_qs));
    if (!chosen.isEmpty())
        txtPgm->setText(chosen);
}

void TfrmToolFront::pagChange()
{
    if (pag->currentWidget() != tabLog || m_running || !isEnabled())
        return;
    loadLogFile();
}

void TfrmToolFront::loadLogFile()
{
    // A log that is missing or unreadable leaves the page as it is.
    const QString name = TrimControls(txtLogFile->text());
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const bool readOnly = txtLog->isReadOnly();
    txtLog->setReadOnly(false);
    txtLog->setText(TextFromLegacyBytes(file.readAll()));
    txtLog->setReadOnly(readOnly);
}

void TfrmToolFront::FindTool(const QStringList &names)
{
    txtPgm->setText(platform::FindHomeProgram(txtPgm->text(), access::OCIOracleHome(), names));
}

bool TfrmToolFront::CloseQuery()
{
    // The tool's output still arrives: the run ends first (Escape stops it).
    return !m_running && TvnToolForm::CloseQuery();
}

void TfrmToolFront::Refuse(const QString &text, QWidget *page, QWidget *control)
{
    pag->setCurrentWidget(page);
    if (control)
        control->setFocus();
    ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    throw db::EAbort();
}

void TfrmToolFront::CheckLog()
{
    if (chkLog->isChecked() && txtLogFile->text().isEmpty())
        Refuse(u"ログ出力ファイルを入力して下さい。"_qs, tabOption, txtLogFile);
    if (chkLog->isChecked() && !ToolFileFolderExists(txtLogFile->text()))
        Refuse(u"ログ出力ファイルのフォルダが存在しません。"_qs, tabOption, txtLogFile);
}

QString TfrmToolFront::Account(bool trimUser, bool trimServer) const
{
    TfrmObject *window = ObjectWindow();
    if (rdoUserID->ItemIndex() == 1) {
        const QString server = window ? window->ServerName() : QString();
        return ToolChosenAccount(trimUser ? TrimControls(txtUserID->text()) : txtUserID->text(),
                                 TrimControls(txtPass->text()), trimServer ? TrimControls(server) : server);
    }
    return window && window->dbsMain() ? window->dbsMain()->GetConnectString() : QString();
}

void TfrmToolFront::setRunning(bool on)
{
    m_running = on;
    for (QWidget *w : {static_cast<QWidget *>(tolCmd), tabSelect, tabOption})
        w->setEnabled(!on);
    pag->tabBar()->setEnabled(!on);
    if (on)
        txtLog->setFocus();
}

void TfrmToolFront::RunTool(const QString &parameterFile, const QStringList &lines, bool trimUser,
                            bool trimServer)
{
    TToolRun run;
    run.program = txtPgm->text();
    run.parameterFileName = parameterFile;
    run.parameters = lines;
    run.account = Account(trimUser, trimServer);
    run.background = chkBackground->isChecked();
    const QString failed = txtPgm->text() + u" の実行に失敗しました。"_qs;
    int code = -1;
    QString error;
    if (run.background) {
        if (RunOracleTool(run, txtLog, &code, &error) == TToolRunResult::Started)
            ShowMessageBox(m_word + u"を開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_qs,
                           MB_OK | MB_ICONINFORMATION);
        else
            ShowMessageBox(failed, MB_OK | MB_ICONWARNING);
        return;
    }

    TToolRunResult result;
    {
        setRunning(true);
        pag->setCurrentWidget(tabLog);
        struct Done
        {
            TfrmToolFront *form;
            ~Done() { form->setRunning(false); }
        } done{this};
        result = RunOracleTool(run, txtLog, &code, &error);
    }
    if (TrimControls(txtLog->text()).isEmpty())
        loadLogFile();
    switch (result) {
    case TToolRunResult::Finished:
        // The tools end with 0 also when they skipped or refused objects;
        // only their last words tell.
        if (ToolEndedWithWarnings(txtLog->text()))
            ShowMessageBox(m_word + u"は警告付きで完了しました。結果ログを確認して下さい。"_qs,
                           MB_OK | MB_ICONWARNING);
        else
            ShowMessageBox(m_word + u"を完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
        break;
    case TToolRunResult::Failed:
        // The tool's own messages are in the log; the code says it failed.
        ShowMessageBox(m_word + u"は終了コード "_qs + QString::number(code) +
                           u" で終了しました。結果ログを確認して下さい。"_qs,
                       MB_OK | MB_ICONWARNING);
        break;
    case TToolRunResult::Stopped:
        ShowMessageBox(m_word + u"を中断しました。"_qs, MB_OK | MB_ICONWARNING);
        break;
    default:
        ShowMessageBox(failed, MB_OK | MB_ICONWARNING);
        break;
    }
}

} // namespace vn
