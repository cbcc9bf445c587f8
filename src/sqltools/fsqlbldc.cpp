#include "sqltools/fsqlbldc.h"

#include "main/vnhhelp.h"
#include "sqltools/vnsqlbldmodel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

using namespace Qt::StringLiterals;

namespace
{

constexpr int kHelpContext = 51100;

QGroupBox *tableGroup(QWidget *parent, const QString &name, const TvnSQLBuildBox *box,
                      const QString &column, QComboBox *&combo, QCheckBox *&check,
                      const QString &checkName)
{
    auto *group = new QGroupBox(u" "_s + box->TableName + u" の列選択 "_s, parent);
    group->setObjectName(name);
    combo = new QComboBox(group);
    combo->setObjectName(name == u"grpTable1" ? u"cmbColumn1"_s : u"cmbColumn2"_s);
    combo->setMaxVisibleItems(20);
    for (const TvnSQLBuildColumn &c : box->Columns)
        if (c.Name != u"*")
            combo->addItem(c.Name);
    combo->setCurrentIndex(std::max(0, combo->findText(column)));
    check = new QCheckBox(u"全行表示"_s, group);
    check->setObjectName(checkName);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(combo);
    layout->addWidget(check);
    return group;
}

} // namespace

TfrmSQLBldConnect::TfrmSQLBldConnect(TvnSQLBuildConnect *join, QWidget *parent)
    : QDialog(parent), m_join(join)
{
    setObjectName(u"frmSQLBldConnect"_s);
    setWindowTitle(u"結合"_s);
    grpTable1 = tableGroup(this, u"grpTable1"_s, join->Table1, join->Column1, cmbColumn1,
                           chkLeftFull, u"chkLeftFull"_s);
    grpTable2 = tableGroup(this, u"grpTable2"_s, join->Table2, join->Column2, cmbColumn2,
                           chkRightFull, u"chkRightFull"_s);
    rdoConnectType = new QGroupBox(u" 結合条件 "_s, this);
    rdoConnectType->setObjectName(u"rdoConnectType"_s);
    connectTypes = new QButtonGroup(this);
    auto *types = new QVBoxLayout(rdoConnectType);
    const QStringList labels{u"＝"_s, u"＞"_s, u">="_s, u"＜"_s, u"<="_s, u"!="_s};
    for (int i = 0; i < labels.size(); ++i) {
        auto *r = new QRadioButton(labels[i], rdoConnectType);
        connectTypes->addButton(r, i);
        types->addWidget(r);
    }
    if (QAbstractButton *b = connectTypes->button(join->Operator))
        b->setChecked(true);
    chkLeftFull->setChecked(join->OuterSide == 1);
    chkRightFull->setChecked(join->OuterSide == 2);
    // Only one side can keep all its rows.
    connect(chkLeftFull, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkRightFull->setChecked(false);
    });
    connect(chkRightFull, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkLeftFull->setChecked(false);
    });

    btnOk = new QPushButton(u"OK"_s, this);
    btnOk->setObjectName(u"btnOk"_s);
    btnOk->setDefault(true);
    btnDelete = new QPushButton(u"削除"_s, this);
    btnDelete->setObjectName(u"btnDelete"_s);
    btnCancel = new QPushButton(u"キャンセル"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnHelp = new QPushButton(u"ヘルプ"_s, this);
    btnHelp->setObjectName(u"btnHelp"_s);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        m_delete = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setProperty("HelpContext", kHelpContext);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (THTMLHelp *help = THTMLHelp::Instance())
            help->HelpCommand(THTMLHelp::HELP_CONTEXT, kHelpContext);
    });

    auto *grid = new QGridLayout;
    grid->addWidget(grpTable1, 0, 0);
    grid->addWidget(rdoConnectType, 0, 1);
    grid->addWidget(grpTable2, 0, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnOk, btnDelete, btnCancel, btnHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TfrmSQLBldConnect::Apply()
{
    m_join->Column1 = cmbColumn1->currentText();
    m_join->Column2 = cmbColumn2->currentText();
    m_join->Operator = std::max(0, connectTypes->checkedId());
    m_join->OuterSide = chkRightFull->isChecked() ? 2 : chkLeftFull->isChecked() ? 1 : 0;
}

bool TfrmSQLBldConnect::Execute(TvnSQLBuildModel &model, TvnSQLBuildConnect *join,
                                QWidget *parent)
{
    TfrmSQLBldConnect dialog(join, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.DeleteChosen())
        model.DeleteConnect(join);
    else
        dialog.Apply();
    return true;
}

} // namespace vn
