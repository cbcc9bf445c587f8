#include "main/fanalyze.h"

#include "access/dblink.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "controls/vncomctrls.h"
#include "controls/vndbgrid.h"
#include "controls/vnstdctl.h"
#include "main/fobject.h"
#include "main/vnforms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

TfrmAnalyze::TfrmAnalyze(TfrmObject *objectWindow)
    : QDialog(objectWindow), m_objectWindow(objectWindow)
{
    setObjectName(u"frmAnalyze"_qs);
    setWindowTitle(u"統計情報"_qs);
    auto radio = [this](const char *name, const char *caption) {
        auto *r = new QRadioButton(QString::fromUtf8(caption), this);
        r->setObjectName(QString::fromLatin1(name));
        return r;
    };
    rdoComp = radio("rdoComp", "正確な統計を収集する");
    rdoEst = radio("rdoEst", "推定の統計を収集する");
    rdoDel = radio("rdoDel", "統計情報を削除する");
    rdoCheck = radio("rdoCheck", "構造のチェックを行う");
    rdoChain = radio("rdoChain", "移行行・連鎖行を表示する");
    rdoRef = radio("rdoRef", "表中の REF の妥当性検査を行う");
    m_options = new QButtonGroup(this);
    for (QRadioButton *r : {rdoComp, rdoEst, rdoDel, rdoCheck, rdoChain, rdoRef}) {
        m_options->addButton(r);
        connect(r, &QRadioButton::clicked, this, [this] { rdoClick(); });
    }
    rdoComp->setChecked(true);

    // The rows and percent buttons are a group of their own, apart from the
    // six options.
    auto *unitBox = new QWidget(this);
    rdoRows = new QRadioButton(u"行"_qs, unitBox);
    rdoRows->setObjectName(u"rdoRows"_qs);
    rdoPer = new QRadioButton(u"％"_qs, unitBox);
    rdoPer->setObjectName(u"rdoPer"_qs);
    rdoRows->setChecked(true);
    connect(rdoPer, &QRadioButton::clicked, this, [this] { rdoClick(); });
    lblSample = new QLabel(u"サンプル数"_qs, this);
    txtSample = new TvnNumEdit(this);
    txtSample->setObjectName(u"txtSample"_qs);
    txtSample->setText(u"1024"_qs);
    txtSample->setMaximumWidth(90);
    lblSample->setBuddy(txtSample);
    chkCascade = new QCheckBox(u"従属オブジェクトも対象にする"_qs, this);
    chkCascade->setObjectName(u"chkCascade"_qs);

    auto *options = new QGroupBox(this);
    auto *grid = new QGridLayout(options);
    grid->setColumnMinimumWidth(0, 20);
    grid->addWidget(rdoComp, 0, 0, 1, 4);
    grid->addWidget(rdoEst, 1, 0, 1, 4);
    auto *sampleRow = new QHBoxLayout;
    sampleRow->addWidget(lblSample);
    sampleRow->addWidget(txtSample);
    auto *unitLayout = new QHBoxLayout(unitBox);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    unitLayout->addWidget(rdoRows);
    unitLayout->addWidget(rdoPer);
    sampleRow->addWidget(unitBox);
    sampleRow->addStretch();
    grid->addLayout(sampleRow, 2, 1, 1, 3);
    grid->addWidget(rdoDel, 3, 0, 1, 4);
    grid->addWidget(rdoCheck, 4, 0, 1, 4);
    grid->addWidget(chkCascade, 5, 1, 1, 3);
    grid->addWidget(rdoChain, 6, 0, 1, 4);
    grid->addWidget(rdoRef, 7, 0, 1, 4);

    // The list a LIST CHAINED ROWS run fills, read on the window's own
    // connection so that it sees the user's CHAINED_ROWS.
    m_qryChain = std::make_unique<access::TvnOraQuery>();
    m_qryChain->Name = u"qryChain"_qs;
    m_qryChain->SetUnidirectional(false);
    m_qryChain->SetSQLText(u"SELECT * FROM CHAINED_ROWS"_qs);
    if (objectWindow)
        m_qryChain->SetDatabaseName(objectWindow->dbsMain()->DatabaseName());
    m_dsrChain = std::make_unique<db::TDataSource>(m_qryChain.get());
    grdChain = new TvnDBGridV(this);
    grdChain->setObjectName(u"grdChain"_qs);
    grdChain->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                         dgTabs | dgMultiSelect);
    grdChain->SetReadOnly(true);
    grdChain->SetDataSource(m_dsrChain.get());
    grdChain->setMinimumHeight(120);

    btnOk = new QPushButton(u"開始"_qs, this);
    btnOk->setObjectName(u"btnOk"_qs);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(options, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grdChain, 1);
    resize(520, 440);
    rdoClick();
}

TfrmAnalyze::~TfrmAnalyze()
{
    // The grid lets go of the dataset before it goes.
    grdChain->SetDataSource(nullptr);
}

void TfrmAnalyze::Execute(TfrmObject *objectWindow)
{
    TfrmAnalyze dialog(objectWindow);
    dialog.exec();
}

void TfrmAnalyze::rdoClick()
{
    const bool estimate = rdoEst->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblSample, txtSample, rdoRows, rdoPer})
        w->setEnabled(estimate);
    chkCascade->setEnabled(rdoCheck->isChecked());
    bool ok = false;
    if (rdoPer->isChecked() && txtSample->text().trimmed().toLongLong(&ok) > 100 && ok)
        txtSample->setText(u"100"_qs);
}

TvnAnalyzeRequest TfrmAnalyze::Request() const
{
    TvnAnalyzeRequest r;
    if (rdoEst->isChecked())
        r.Option = TvnAnalyzeOption::Estimate;
    else if (rdoDel->isChecked())
        r.Option = TvnAnalyzeOption::Delete;
    else if (rdoCheck->isChecked())
        r.Option = TvnAnalyzeOption::Structure;
    else if (rdoChain->isChecked())
        r.Option = TvnAnalyzeOption::Chain;
    else if (rdoRef->isChecked())
        r.Option = TvnAnalyzeOption::Ref;
    r.Sample = txtSample->text();
    r.Percent = rdoPer->isChecked();
    r.Cascade = chkCascade->isChecked();
    return r;
}

void TfrmAnalyze::btnOkClick()
{
    TfrmObject *w = m_objectWindow;
    if (!w)
        return;
    const TvnAnalyzeRequest request = Request();
    if (request.Option == TvnAnalyzeOption::Estimate) {
        const QString refusal = AnalyzeSampleError(request.Sample, request.Percent);
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, MB_OK | MB_ICONWARNING);
            txtSample->setFocus();
            return;
        }
    }
    m_qryChain->Close();
    bool failed = false;
    try {
        w->ForSelectedItems([&](QTreeWidgetItem *item) {
            w->lstObject->scrollToItem(item);
            if (const std::optional<QString> sql =
                    AnalyzeStatement(TfrmObject::ItemObject(item), request))
                w->ExecSQL(*sql);
        });
    } catch (const db::EAbort &) {
        failed = true;
    } catch (const std::exception &e) {
        failed = true;
        HandleException(e);
    }
    // A run that ended by an error did not complete: saying so would hide
    // the objects left unanalysed.
    if (!failed)
        ShowMessageBox(AnalyzeDoneMessage(request.Option), MB_OK | MB_ICONINFORMATION);
    if (request.Option == TvnAnalyzeOption::Chain)
        m_qryChain->Open();
}

} // namespace vn
