#include "admin/fredolog.h"

#include "admin/vndbinfo.h"
#include "common/vnmsg.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace vn
{

TfrmRedoLog::TfrmRedoLog(TfrmObject *connection, int mode, int group)
    : QDialog(connection), m_connection(connection), m_mode(mode)
{
    setObjectName(u"frmRedoLog"_qs);
    setWindowTitle(u"REDOログファイル追加"_qs);
    auto *form = new QFormLayout(this);
    txtFileName = new TvnStrEdit(this);
    txtFileName->setObjectName(u"txtFileName"_qs);
    txtFileName->setMinimumWidth(320);
    form->addRow(u"ファイル名"_qs, txtFileName);
    auto *sizeRow = new QHBoxLayout;
    txtSize = new TvnNumEdit(this);
    txtSize->setObjectName(u"txtSize"_qs);
    cmbSize = new TvnComboBox(this);
    cmbSize->setObjectName(u"cmbSize"_qs);
    cmbSize->addItems({u"MB"_qs, u"KB"_qs, u"B"_qs});
    cmbSize->setCurrentIndex(1);
    sizeRow->addWidget(txtSize);
    sizeRow->addWidget(cmbSize);
    form->addRow(u"サイズ"_qs, sizeRow);
    txtGroup = new TvnNumEdit(this);
    txtGroup->setObjectName(u"txtGroup"_qs);
    form->addRow(u"GROUP番号"_qs, txtGroup);
    txtThread = new TvnNumEdit(this);
    txtThread->setObjectName(u"txtThread"_qs);
    form->addRow(u"THREAD番号"_qs, txtThread);
    chkReuse = new TvnCheckBox(this);
    chkReuse->setObjectName(u"chkReuse"_qs);
    chkReuse->setText(u"既存のファイルを再利用する"_qs);
    form->addRow(QString(), chkReuse);
    auto *buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(u"OK"_qs, QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(u"btnOk"_qs);
    btnCancel = buttons->addButton(u"キャンセル"_qs, QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(u"btnCancel"_qs);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (mode == 2) {
        txtGroup->SetInteger(group);
        for (QWidget *w : std::initializer_list<QWidget *>{txtGroup, txtThread, txtSize, cmbSize, chkReuse})
            w->setEnabled(false);
    }
}

void TfrmRedoLog::btnOkClick()
{
    if (txtFileName->IsEmpty()) {
        ShowMessageBox(u"ファイル名を指定して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtFileName->setFocus();
        return;
    }
    if (m_mode == 1 && txtSize->IsEmpty()) {
        ShowMessageBox(u"ファイルサイズを指定して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtSize->setFocus();
        return;
    }
    const QString sql = m_mode == 1 ? AddLogGroupStatement(txtThread->text(), txtGroup->text(), txtFileName->text(),
                                                           txtSize->text(), cmbSize->currentText(),
                                                           chkReuse->isChecked())
                                    : AddLogMemberStatement(txtFileName->text(), txtGroup->text());
    // A refusal is shown by the caller's handler; the dialog stays for correction.
    m_connection->ExecSQL(sql);
    accept();
}

bool TfrmRedoLog::ExecuteGroup(TfrmObject *connection)
{
    TfrmRedoLog dialog(connection, 1);
    return dialog.exec() == QDialog::Accepted;
}

bool TfrmRedoLog::ExecuteMember(TfrmObject *connection, int group)
{
    TfrmRedoLog dialog(connection, 2, group);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vn
