#include "datautil/fexp.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubtext.h"
#include "controls/vnchoicelists.h"
#include "controls/vnstdctl.h"
#include "datautil/fimp.h"
#include "datautil/vnexpimp.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const kExportTitle = "エクスポート - ";

QListWidget *nameList(const char *name, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    return list;
}

} // namespace

TfrmExp::TfrmExp(TfrmObject *connection, int mode, const QString &names)
    : TfrmToolFront(connection, "vn::TfrmExp", QString::fromUtf8(kExportTitle), u"エクスポート"_qs, "txtExpPgm",
                    "btnExpPgm")
{
    setObjectName(u"frmExp"_qs);
    setWindowIcon(MainImage(7));
    CreateFrame();
    createSelectPage();
    createOptions();
    loadSettings();
    FindExportTool();
    Bind(connection);
    rdoMode->SetItemIndex(mode);
    rdoModeClick();
    preselect(names);
}

void TfrmExp::Register()
{
    RegisterToolWindow(u"TfrmExp"_qs, QString::fromUtf8(kExportTitle),
                       [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
                           return new TfrmExp(connection, args.Kind, args.Text);
                       });
    TfrmImp::Register();
}

void TfrmExp::createSelectPage()
{
    auto *layout = new QVBoxLayout(tabSelect);
    rdoMode = new TvnRadioGroup(u" エクスポート方法 "_qs,
                                {u"全データベース"_qs, u"ユーザー指定"_qs, u"テーブル指定"_qs, u"表領域指定"_qs}, 4,
                                tabSelect);
    rdoMode->setObjectName(u"rdoMode"_qs);
    layout->addWidget(rdoMode);
    connect(rdoMode, &TvnRadioGroup::clicked, this, [this] { Guarded([this] { rdoModeClick(); }); });

    auto *file = new QHBoxLayout;
    auto *lblExpFile = new QLabel(u"ファイル名"_qs, tabSelect);
    lblExpFile->setObjectName(u"lblExpFile"_qs);
    txtExpFile = new TvnStrEdit(tabSelect);
    txtExpFile->setObjectName(u"txtExpFile"_qs);
    btnExpFile = new QPushButton(u"..."_qs, tabSelect);
    btnExpFile->setObjectName(u"btnExpFile"_qs);
    btnExpFile->setFixedWidth(28);
    file->addWidget(lblExpFile);
    file->addWidget(txtExpFile, 1);
    file->addWidget(btnExpFile);
    layout->addLayout(file);
    connect(btnExpFile, &QPushButton::clicked, this, [this] { Guarded([this] { btnExpFileClick(); }); });

    // The chosen names on the left, the names still available on the right.
    auto *pnlSelect2 = new QWidget(tabSelect);
    pnlSelect2->setObjectName(u"pnlSelect2"_qs);
    auto *grid = new QGridLayout(pnlSelect2);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *lblSelect = new QLabel(u"対象オブジェクト"_qs, pnlSelect2);
    lblSelect->setObjectName(u"lblSelect"_qs);
    auto *lblAll = new QLabel(u"選択可能オブジェクト"_qs, pnlSelect2);
    lblAll->setObjectName(u"lblAll"_qs);
    lstSelect = nameList("lstSelect", pnlSelect2);
    lstAll = nameList("lstAll", pnlSelect2);
    tolInsDel = new QToolBar(pnlSelect2);
    tolInsDel->setObjectName(u"tolInsDel"_qs);
    tolInsDel->setOrientation(Qt::Vertical);
    tolInsDel->setIconSize(QSize(16, 16));
    const std::tuple<QAction **, const char *, QString, int> moves[] = {
        {&btnInsAll, "btnInsAll", u"全て追加"_qs, 31},
        {&btnIns, "btnIns", u"追加"_qs, 32},
        {&btnDel, "btnDel", u"削除"_qs, 33},
        {&btnDelAll, "btnDelAll", u"全て削除"_qs, 34}};
    for (const auto &[action, name, hint, image] : moves) {
        *action = CreateAction(name, hint, image);
        (*action)->setToolTip(hint);
        tolInsDel->addAction(*action);
    }
    connect(btnInsAll, &QAction::triggered, this, [this] { btnInsAllClick(); });
    connect(btnIns, &QAction::triggered, this, [this] { btnInsClick(); });
    connect(btnDel, &QAction::triggered, this, [this] { btnDelClick(); });
    connect(btnDelAll, &QAction::triggered, this, [this] { btnDelAllClick(); });
    ConnectChoiceLists(lstAll, lstSelect);
    grid->addWidget(lblSelect, 0, 0);
    grid->addWidget(lblAll, 0, 2);
    grid->addWidget(lstSelect, 1, 0);
    grid->addWidget(tolInsDel, 1, 1, Qt::AlignCenter);
    grid->addWidget(lstAll, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(pnlSelect2, 1);
}

void TfrmExp::createOptions()
{
    QGridLayout *grid = OptionGrid();
    QWidget *page = tabOption;
    chkCompress = new QCheckBox(u"エクステント圧縮"_qs, page);
    chkCompress->setObjectName(u"chkCompress"_qs);
    rdoIncType = new TvnRadioGroup(u" 増分エクスポートの種類 "_qs, {u"なし"_qs, u"完全"_qs, u"累積"_qs, u"増分"_qs}, 7,
                                   page);
    rdoIncType->setObjectName(u"rdoIncType"_qs);
    chkConsistent = new QCheckBox(u"表相互の一貫性"_qs, page);
    chkConsistent->setObjectName(u"chkConsistent"_qs);
    rdoStatics = new TvnRadioGroup(u" オブジェクトの分析 "_qs, {u"なし"_qs, u"見積"_qs, u"完全"_qs}, 7, page);
    rdoStatics->setObjectName(u"rdoStatics"_qs);
    chkRecord = new QCheckBox(u"結果をDB表に記録"_qs, page);
    chkRecord->setObjectName(u"chkRecord"_qs);
    grid->addWidget(chkCompress, 0, 0);
    grid->addWidget(chkConsistent, 0, 1);
    grid->addWidget(chkRecord, 0, 2);
    grid->addWidget(rdoIncType, 1, 0, 1, 3);
    grid->addWidget(rdoStatics, 2, 0, 1, 3);
    connect(actExec, &QAction::triggered, this, [this] { Guarded([this] { btnExecClick(); }); });
}

void TfrmExp::loadSettings()
{
    const TExpOption &o = Settings().ExpOption;
    txtExpFile->setText(o.FileName);
    LoadCommon(o, o.ExpPgm);
    chkCompress->setChecked(o.Compress);
    rdoIncType->SetItemIndex(o.IncType);
    chkRecord->setChecked(o.Record);
    chkConsistent->setChecked(o.Consistent);
    rdoStatics->SetItemIndex(o.Statistics);
}

void TfrmExp::FindExportTool()
{
    FindTool({u"exp"_qs, u"exp80"_qs, u"exp73"_qs});
}

void TfrmExp::LoadWindowSettings()
{
    resize(846, height());
    TfrmToolFront::LoadWindowSettings();
    resize(846, height());
}

void TfrmExp::Reload(QObject *)
{
    if (rdoMode)
        rdoModeClick();
}

void TfrmExp::rdoModeClick()
{
    SQLWaitCursor wait;
    struct Updates
    {
        QListWidget *a, *b;
        ~Updates()
        {
            a->setUpdatesEnabled(true);
            b->setUpdatesEnabled(true);
        }
    } updates{lstSelect, lstAll};
    lstSelect->setUpdatesEnabled(false);
    lstAll->setUpdatesEnabled(false);
    lstSelect->clear();
    lstAll->clear();
    TfrmObject *window = ObjectWindow();
    const QString sql = ExpCandidateSQL(rdoMode->ItemIndex(), window ? window->ServerVersion : 0);
    if (sql.isEmpty() || !window)
        return;
    access::TvnOraQuery *query = window->OpenQuery(sql);
    for (; !query->Eof(); query->Next())
        lstAll->addItem(query->Fields()[0]->AsString());
    query->Close();
}

void TfrmExp::preselect(const QString &names)
{
    for (const QString &name : names.split(u"\r\n"_qs))
        lstSelect->addItem(name);
    for (int i = lstSelect->count() - 1; i >= 0; --i) {
        const auto held = lstAll->findItems(lstSelect->item(i)->text(), Qt::MatchExactly);
        if (held.isEmpty())
            delete lstSelect->takeItem(i);
        else
            delete lstAll->takeItem(lstAll->row(held.first()));
    }
}

void TfrmExp::btnInsAllClick()
{
    MoveListItems(lstAll, lstSelect, true);
}

void TfrmExp::btnInsClick()
{
    MoveListItems(lstAll, lstSelect, false);
}

void TfrmExp::btnDelClick()
{
    MoveListItems(lstSelect, lstAll, false);
}

void TfrmExp::btnDelAllClick()
{
    MoveListItems(lstSelect, lstAll, true);
}

void TfrmExp::btnExpFileClick()
{
    TvnSaveDialogRequest request;
    request.FileName = txtExpFile->text();
    request.Filter = u"エクスポートファイル(*.DMP)|*.DMP|すべてのファイル(*.*)|*.*"_qs;
    if (const auto chosen = PromptSaveFileName(this, request))
        txtExpFile->setText(*chosen);
}

TExpParameters TfrmExp::Parameters() const
{
    TExpParameters p;
    CommonParameters(p, txtExpFile->text());
    p.Compress = chkCompress->isChecked();
    p.IncType = qMax(0, rdoIncType->ItemIndex());
    p.Record = chkRecord->isChecked();
    p.Consistent = chkConsistent->isChecked();
    p.Statistics = qMax(0, rdoStatics->ItemIndex());
    p.Mode = rdoMode->ItemIndex();
    p.Names = ListTexts(lstSelect);
    return p;
}

void TfrmExp::btnExecClick()
{
    const int mode = rdoMode->ItemIndex();
    if (mode < 0)
        Refuse(u"エクスポート方法を選択して下さい。"_qs, tabSelect, rdoMode);
    if (TrimControls(txtExpFile->text()).isEmpty())
        Refuse(u"出力ファイル名を入力して下さい。"_qs, tabSelect, txtExpFile);
    // The tool would write into its own folder instead, and say it was done.
    if (!ToolFileFolderExists(txtExpFile->text()))
        Refuse(u"出力ファイルのフォルダが存在しません。"_qs, tabSelect, txtExpFile);
    if ((mode == 1 || mode == 2) && lstSelect->count() == 0)
        Refuse(u"対象オブジェクトを選択して下さい。"_qs, tabSelect, txtExpFile);
    CheckLog();
    if (ShowMessageBox(u"エクスポートを開始します。よろしいですか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    if (QFile::exists(txtExpFile->text()) &&
        ShowMessageBox(u"指定したファイルは既に存在しています。上書きしますか？"_qs,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        pag->setCurrentWidget(tabSelect);
        txtExpFile->setFocus();
        return;
    }
    TExpOption &o = Settings().ExpOption;
    o.FileName = txtExpFile->text();
    StoreCommon(o);
    o.Compress = chkCompress->isChecked();
    o.IncType = qMax(0, rdoIncType->ItemIndex());
    o.Record = chkRecord->isChecked();
    o.Consistent = chkConsistent->isChecked();
    o.Statistics = qMax(0, rdoStatics->ItemIndex());
    o.ExpPgm = txtPgm->text();
    RunExport();
}

void TfrmExp::RunExport()
{
    RunTool(u"EXP.PRM"_qs, ExpParameterLines(Parameters()), false, true);
}

} // namespace vn
