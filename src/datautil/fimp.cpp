#include "datautil/fimp.h"

#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const kImportTitle = "インポート - ";
const QString kCrLf = u"\r\n"_qs;

QListWidget *rowList(const char *name, QWidget *parent, bool sorted)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(sorted);
    return list;
}

void deleteSelected(QListWidget *list)
{
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->isSelected())
            delete list->takeItem(i);
}

void setRows(QListWidget *list, const QString &text)
{
    list->clear();
    for (const QString &row : text.split(kCrLf))
        if (!row.isEmpty())
            list->addItem(row);
}

} // namespace

TfrmImp::TfrmImp(TfrmObject *connection)
    : TfrmToolFront(connection, "vn::TfrmImp", QString::fromUtf8(kImportTitle), u"インポート"_qs, "txtImpPgm",
                    "btnImpPgm")
{
    setObjectName(u"frmImp"_qs);
    setWindowIcon(MainImage(8));
    CreateFrame();
    createSelectPage();
    createOptions();
    loadSettings();
    FindImportTool();
    connect(txtImpFile, &QLineEdit::textChanged, this, [this] { clearRows(); });
    Bind(connection);
}

void TfrmImp::Register()
{
    RegisterToolWindow<TfrmImp>(u"TfrmImp"_qs, QString::fromUtf8(kImportTitle));
}

void TfrmImp::createSelectPage()
{
    auto *layout = new QVBoxLayout(tabSelect);
    rdoMode = new TvnRadioGroup(u" インポート方法 "_qs, {u"全データベース"_qs, u"ユーザー指定"_qs, u"テーブル指定"_qs},
                                3, tabSelect);
    rdoMode->setObjectName(u"rdoMode"_qs);
    layout->addWidget(rdoMode);
    connect(rdoMode, &TvnRadioGroup::clicked, this, [this] { rdoModeClick(); });

    auto *file = new QHBoxLayout;
    auto *lblImpFile = new QLabel(u"ファイル名"_qs, tabSelect);
    lblImpFile->setObjectName(u"lblImpFile"_qs);
    txtImpFile = new TvnStrEdit(tabSelect);
    txtImpFile->setObjectName(u"txtImpFile"_qs);
    btnImpFile = NamedButton("btnImpFile", u"..."_qs, tabSelect);
    btnImpFile->setFixedWidth(28);
    btnList = NamedButton("btnList", u"一覧"_qs, tabSelect);
    file->addWidget(lblImpFile);
    file->addWidget(txtImpFile, 1);
    file->addWidget(btnImpFile);
    file->addWidget(btnList);
    layout->addLayout(file);
    connect(btnImpFile, &QPushButton::clicked, this, [this] { Guarded([this] { btnImpFileClick(); }); });
    connect(btnList, &QPushButton::clicked, this, [this] { Guarded([this] { btnListClick(); }); });

    auto *groups = new QHBoxLayout;
    grpUser = new QGroupBox(u" 対象ユーザー指定 "_qs, tabSelect);
    grpUser->setObjectName(u"grpUser"_qs);
    auto *user = new QGridLayout(grpUser);
    txtFromUser = new TvnStrEdit(grpUser);
    txtFromUser->setObjectName(u"txtFromUser"_qs);
    connect(txtFromUser, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int at = txtFromUser->cursorPosition();
        txtFromUser->setText(text.toUpper());
        txtFromUser->setCursorPosition(at);
    });
    auto *lblTo = new QLabel(u"→"_qs, grpUser);
    lblTo->setObjectName(u"lblTo"_qs);
    cmbToUser = new TvnComboBox(grpUser);
    cmbToUser->setObjectName(u"cmbToUser"_qs);
    cmbToUser->setCharCase(TvnComboBox::ecUpperCase);
    cmbToUser->setMinimumContentsLength(14);
    connect(cmbToUser, &QComboBox::activated, this, [this] { cmbToUserChange(); });
    btnAddUser = NamedButton("btnAddUser", u"追加"_qs, grpUser);
    btnDelUser = NamedButton("btnDelUser", u"取消"_qs, grpUser);
    lstUser = rowList("lstUser", grpUser, true);
    // The rows line up their arrows by padding, which only a fixed pitch shows.
    lstUser->setFont(EditorFont(u"ＭＳ ゴシック"_qs, 0));
    user->addWidget(txtFromUser, 0, 0);
    user->addWidget(lblTo, 0, 1);
    user->addWidget(cmbToUser, 0, 2);
    user->addWidget(btnAddUser, 0, 3);
    user->addWidget(btnDelUser, 0, 4);
    user->addWidget(lstUser, 1, 0, 1, 5);
    user->setColumnStretch(0, 1);
    user->setColumnStretch(2, 1);
    connect(btnAddUser, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddUserClick(); }); });
    connect(btnDelUser, &QPushButton::clicked, this, [this] { btnDelUserClick(); });
    connect(lstUser, &QListWidget::itemClicked, this, [this] { lstUserClick(); });

    grpTable = new QGroupBox(u" 対象テーブル指定 "_qs, tabSelect);
    grpTable->setObjectName(u"grpTable"_qs);
    auto *table = new QGridLayout(grpTable);
    txtFromTable = new QPlainTextEdit(grpTable);
    txtFromTable->setObjectName(u"txtFromTable"_qs);
    txtFromTable->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtFromTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtFromTable->setFixedHeight(txtFromUser->sizeHint().height());
    btnAddTable = NamedButton("btnAddTable", u"追加"_qs, grpTable);
    btnDelTable = NamedButton("btnDelTable", u"取消"_qs, grpTable);
    lstTable = rowList("lstTable", grpTable, true);
    table->addWidget(txtFromTable, 0, 0);
    table->addWidget(btnAddTable, 0, 1);
    table->addWidget(btnDelTable, 0, 2);
    table->addWidget(lstTable, 1, 0, 1, 3);
    connect(btnAddTable, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddTableClick(); }); });
    connect(btnDelTable, &QPushButton::clicked, this, [this] { btnDelTableClick(); });
    groups->addWidget(grpUser, 3);
    groups->addWidget(grpTable, 2);
    layout->addLayout(groups, 1);
}

void TfrmImp::createOptions()
{
    QGridLayout *grid = OptionGrid();
    QWidget *page = tabOption;
    chkIgnore = new QCheckBox(u"作成時エラー無視"_qs, page);
    chkIgnore->setObjectName(u"chkIgnore"_qs);
    chkCommit = new QCheckBox(u"配列挿入後にコミット"_qs, page);
    chkCommit->setObjectName(u"chkCommit"_qs);
    chkDestroy = new QCheckBox(u"表領域データ・ファイルの上書き"_qs, page);
    chkDestroy->setObjectName(u"chkDestroy"_qs);
    rdoIncType = new TvnRadioGroup(u" 増分インポートの種類 "_qs, {u"なし"_qs, u"復元"_qs, u"システム"_qs}, 4, page);
    rdoIncType->setObjectName(u"rdoIncType"_qs);
    auto *lblIndexFile = new QLabel(u"表/索引情報"_qs, page);
    lblIndexFile->setObjectName(u"lblIndexFile"_qs);
    txtIndexFile = new TvnStrEdit(page);
    txtIndexFile->setObjectName(u"txtIndexFile"_qs);
    btnIndexFile = NamedButton("btnIndexFile", u"..."_qs, page);
    btnIndexFile->setFixedWidth(28);
    grid->addWidget(chkIgnore, 0, 0);
    grid->addWidget(chkCommit, 0, 1);
    grid->addWidget(chkDestroy, 0, 2, 1, 2);
    grid->addWidget(rdoIncType, 1, 0, 1, 4);
    auto *indexFile = new QHBoxLayout;
    indexFile->addWidget(lblIndexFile);
    indexFile->addWidget(txtIndexFile, 1);
    indexFile->addWidget(btnIndexFile);
    grid->addLayout(indexFile, 2, 0, 1, 4);
    connect(btnIndexFile, &QPushButton::clicked, this, [this] { Guarded([this] { btnIndexFileClick(); }); });
    connect(actExec, &QAction::triggered, this, [this] { Guarded([this] { btnExecClick(); }); });
}

void TfrmImp::loadSettings()
{
    const TImpOption &o = Settings().ImpOption;
    txtImpFile->setText(o.FileName);
    LoadCommon(o, o.ImpPgm);
    rdoIncType->SetItemIndex(o.IncType);
    txtIndexFile->setText(o.IndexFile);
    chkIgnore->setChecked(o.Ignore);
    chkCommit->setChecked(o.Commit);
    chkDestroy->setChecked(o.Destroy);
    // The mode is not kept: tables of the last import's users are offered.
    rdoMode->SetItemIndex(2);
    rdoModeClick();
    setRows(lstUser, o.UserList);
    setRows(lstTable, o.TableList);
}

void TfrmImp::FindImportTool()
{
    FindTool({u"imp"_qs, u"imp80"_qs, u"imp73"_qs});
}

void TfrmImp::Reload(QObject *)
{
    TfrmObject *window = ObjectWindowOrMessage();
    if (!window)
        return;
    QStringList users;
    window->GetUserList(users, true);
    const QString current = cmbToUser->currentText();
    cmbToUser->clear();
    cmbToUser->addItems(users);
    cmbToUser->setCurrentIndex(cmbToUser->findText(current));
}

void TfrmImp::clearRows()
{
    lstUser->clear();
    lstTable->clear();
}

void TfrmImp::rdoModeClick()
{
    clearRows();
    const int mode = rdoMode->ItemIndex();
    grpUser->setVisible(mode == 1 || mode == 2);
    grpTable->setVisible(mode == 2);
    btnList->setEnabled(mode == 1 || mode == 2);
}

void TfrmImp::btnImpFileClick()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString(), txtImpFile->text(),
        QtFileFilter(u"エクスポートファイル(*.DMP)|*.DMP *.dmp|すべてのファイル(*.*)|*"_qs));
    if (!chosen.isEmpty())
        txtImpFile->setText(chosen);
}

void TfrmImp::btnIndexFileClick()
{
    TvnSaveDialogRequest request;
    request.FileName = txtIndexFile->text();
    request.Filter = u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_qs;
    if (const auto chosen = PromptSaveFileName(this, request))
        txtIndexFile->setText(*chosen);
}

void TfrmImp::lstUserClick()
{
    const QListWidgetItem *item = lstUser->currentItem();
    if (!item)
        return;
    txtFromUser->setText(ImpRowSource(item->text()));
    cmbToUser->setCurrentIndex(cmbToUser->findText(ImpRowTarget(item->text())));
}

bool TfrmImp::putUserRow(bool add)
{
    const QString source = TrimControls(txtFromUser->text());
    const QString row = ImpUserRow(txtFromUser->text(), cmbToUser->currentText());
    for (int i = 0; i < lstUser->count(); ++i) {
        if (ImpRowSource(lstUser->item(i)->text()) == source) {
            delete lstUser->takeItem(i);
            lstUser->addItem(row);
            return true;
        }
    }
    if (add)
        lstUser->addItem(row);
    return add;
}

void TfrmImp::btnAddUserClick()
{
    if (TrimControls(txtFromUser->text()).isEmpty())
        Refuse(u"ユーザー名を指定して下さい。"_qs, tabSelect, txtFromUser);
    putUserRow(true);
}

void TfrmImp::cmbToUserChange()
{
    putUserRow(false);
}

void TfrmImp::btnDelUserClick()
{
    deleteSelected(lstUser);
}

void TfrmImp::btnAddTableClick()
{
    const QString typed = TrimControls(txtFromTable->toPlainText());
    if (typed.isEmpty())
        Refuse(u"テーブル名を指定して下さい。"_qs, tabSelect, txtFromTable);
    for (const QString &row : ListTexts(lstTable))
        if (TrimControls(row) == typed)
            return;
    for (const QString &line : txtFromTable->toPlainText().split(u'\n'))
        if (!TrimControls(line).isEmpty())
            lstTable->addItem(line);
}

void TfrmImp::btnDelTableClick()
{
    deleteSelected(lstTable);
}

void TfrmImp::ScanExportDump()
{
    QFile file(txtImpFile->text());
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessageBox(txtImpFile->text() + u" を読み込む事が出来ません。\r\n"_qs + file.errorString(),
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    StatusBarBack back;
    if (back.main)
        back.main->ShowProgress(0, 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct End
    {
        TfrmImp *form;
        ~End()
        {
            QApplication::restoreOverrideCursor();
            form->ScannedFile = form->txtImpFile->text();
        }
    } end{this};
    DumpUsers.clear();
    DumpTables.clear();
    const TDumpScan found = vn::ScanExportDump(file, [] { return EscapePressed(); });
    DumpUsers = found.Users;
    DumpTables = found.Tables;
}

void TfrmImp::btnListClick()
{
    if (txtImpFile->text() != ScannedFile)
        ScanExportDump();
    TfrmImpList::Open(this);
}

TImpParameters TfrmImp::Parameters() const
{
    TImpParameters p;
    CommonParameters(p, txtImpFile->text());
    p.IncType = qMax(0, rdoIncType->ItemIndex());
    p.IndexFile = txtIndexFile->text();
    p.Ignore = chkIgnore->isChecked();
    p.Commit = chkCommit->isChecked();
    p.Destroy = chkDestroy->isChecked();
    p.Mode = rdoMode->ItemIndex();
    p.UserRows = ListTexts(lstUser);
    p.Tables = ListTexts(lstTable);
    return p;
}

void TfrmImp::btnExecClick()
{
    const int mode = rdoMode->ItemIndex();
    if (mode < 0)
        Refuse(u"インポート方法を選択して下さい。"_qs, tabSelect, rdoMode);
    if (TrimControls(txtImpFile->text()).isEmpty())
        Refuse(u"入力ファイル名を入力して下さい。"_qs, tabSelect, txtImpFile);
    if ((mode == 1 || mode == 2) && lstUser->count() == 0)
        Refuse(u"対象ユーザーを選択して下さい。"_qs, tabSelect, lstUser);
    if (mode == 2 && lstTable->count() == 0)
        Refuse(u"対象テーブルを選択して下さい。"_qs, tabSelect, lstTable);
    CheckLog();
    if (ShowMessageBox(u"インポートを開始します。よろしいですか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    TImpOption &o = Settings().ImpOption;
    o.FileName = txtImpFile->text();
    StoreCommon(o);
    o.IncType = qMax(0, rdoIncType->ItemIndex());
    o.IndexFile = txtIndexFile->text();
    o.Ignore = chkIgnore->isChecked();
    o.Commit = chkCommit->isChecked();
    o.Destroy = chkDestroy->isChecked();
    o.ImpPgm = txtPgm->text();
    o.UserList = ListTexts(lstUser).join(kCrLf);
    o.TableList = ListTexts(lstTable).join(kCrLf);
    RunImport();
}

void TfrmImp::RunImport()
{
    RunTool(u"Imp.PRM"_qs, ImpParameterLines(Parameters()), true, false);
}

// --- The picker -------------------------------------------------------------------------

TfrmImpList::TfrmImpList(TfrmImp *owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), m_owner(owner)
{
    setObjectName(u"frmImpList"_qs);
    setWindowTitle(u"インポート可能オブジェクト一覧"_qs);
    setWindowIcon(owner->windowIcon());
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tolCmd = AddCommandBar(this, layout);
    const std::tuple<QAction **, const char *, QString, int> actions[] = {
        {&btnSelect, "btnSelect", u"選択(&S)"_qs, 15},
        {&btnRefresh, "btnRefresh", u"最新(&R)"_qs, 16},
        {&btnExit, "btnExit", u"終了(&X)"_qs, 42}};
    for (const auto &[action, name, text, image] : actions) {
        *action = new QAction(MainImage(image), text, this);
        (*action)->setObjectName(QString::fromLatin1(name));
        tolCmd->addAction(*action);
        tolCmd->widgetForAction(*action)->setMinimumWidth(78);
    }
    lstObject = rowList("lstObject", this, false);
    layout->addWidget(lstObject, 1);
    connect(btnSelect, &QAction::triggered, this, [this] { btnSelectClick(); });
    connect(lstObject, &QListWidget::itemDoubleClicked, this, [this] { btnSelectClick(); });
    connect(btnRefresh, &QAction::triggered, this, [this] {
        QEvent reload(WM_RELOAD);
        QApplication::sendEvent(this, &reload);
    });
    connect(btnExit, &QAction::triggered, this, &QDialog::reject);
    resize(360, 420);
    fill();
}

void TfrmImpList::fill()
{
    lstObject->clear();
    const int mode = m_owner->rdoMode->ItemIndex();
    if (mode == 1)
        lstObject->addItems(m_owner->DumpUsers);
    else if (mode == 2)
        lstObject->addItems(m_owner->DumpTables);
}

bool TfrmImpList::event(QEvent *event)
{
    if (event->type() == WM_RELOAD) {
        Guarded([this] { WMReload(); });
        return true;
    }
    return QDialog::event(event);
}

void TfrmImpList::WMReload()
{
    m_owner->ScanExportDump();
    fill();
}

void TfrmImpList::btnSelectClick()
{
    accept();
}

void TfrmImpList::ApplyChoice()
{
    QStringList chosen;
    for (int i = 0; i < lstObject->count(); ++i)
        if (lstObject->item(i)->isSelected())
            chosen << lstObject->item(i)->text();
    const int mode = m_owner->rdoMode->ItemIndex();
    QStringList owners;
    if (mode == 1) {
        owners = chosen;
    } else if (mode == 2) {
        m_owner->lstTable->clear();
        QStringList tables;
        // Each name once, in the order chosen; a dump of thousands of tables
        // chosen whole made a search of the lists for each quadratic.
        QSet<QString> ownersSeen, tablesSeen;
        for (const QString &entry : chosen) {
            const qsizetype dot = entry.indexOf(u'.');
            const QString owner = TrimControls(entry.left(qMax<qsizetype>(dot, 0)));
            const QString table = TrimControls(entry.mid(dot + 1));
            if (!ownersSeen.contains(owner)) {
                ownersSeen.insert(owner);
                owners << owner;
            }
            if (!tablesSeen.contains(table)) {
                tablesSeen.insert(table);
                tables << table;
            }
        }
        m_owner->lstTable->addItems(tables);
    } else {
        return;
    }
    m_owner->lstUser->clear();
    for (const QString &owner : owners)
        m_owner->lstUser->addItem(ImpUserRow(owner, owner));
}

void TfrmImpList::Open(TfrmImp *owner)
{
    auto *picker = new TfrmImpList(owner);
    const QPoint origin = owner->mapToGlobal(QPoint(0, 0));
    picker->move(origin.x() + owner->style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\IMPLIST"_qs));
    picker->resize(reg.ReadIntegerDef(u"Width"_qs, picker->width()),
                   reg.ReadIntegerDef(u"Height"_qs, picker->height()));
    reg.CloseKey();
    struct Free
    {
        TfrmImpList *picker;
        ~Free()
        {
            if (!picker->isMaximized() && !picker->isMinimized()) {
                TvnRegistry &r = SettingsRegistry();
                try {
                    r.OpenKey(SettingsKey(u"GUI\\IMPLIST"_qs));
                    r.WriteInteger(u"Width"_qs, picker->width());
                    r.WriteInteger(u"Height"_qs, picker->height());
                } catch (const std::exception &e) {
                    qWarning("the table picker's size was not kept: %s", e.what());
                }
                r.CloseKey();
            }
            delete picker;
        }
    } free{picker};
    if (picker->exec() == QDialog::Accepted)
        picker->ApplyChoice();
}

} // namespace vn
