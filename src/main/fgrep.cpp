#include "main/fgrep.h"

#include "common/vnmsg.h"
#include "main/fmain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

TfrmGrep::TfrmGrep(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmGrep"_qs);
    setWindowTitle(u"GREP"_qs);
    auto *label = new QLabel(u"検索文字列"_qs, this);
    txtGrepWord = new QLineEdit(this);
    txtGrepWord->setObjectName(u"txtGrepWord"_qs);
    label->setBuddy(txtGrepWord);
    rdoGrep = new QGroupBox(u" 対象オブジェクト "_qs, this);
    rdoGrep->setObjectName(u"rdoGrep"_qs);
    auto *scopes = new QVBoxLayout(rdoGrep);
    int index = 0;
    for (const char *caption : {"現在選択中のオブジェクト", "現在一覧表示されているオブジェクト",
                                "現在選択中のスキーマ、タイプで再検索したオブジェクト",
                                "全てのオブジェクト"}) {
        auto *r = new QRadioButton(QString::fromUtf8(caption), rdoGrep);
        r->setObjectName(u"rdoGrep"_qs + QString::number(index++));
        scopes->addWidget(r);
        ScopeButtons << r;
    }
    chkCase = new QCheckBox(u"大文字小文字を区別する"_qs, this);
    chkCase->setObjectName(u"chkCase"_qs);
    btnOk = new QPushButton(u"開始"_qs, this);
    btnOk->setObjectName(u"btnOk"_qs);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(txtGrepWord);
    layout->addWidget(rdoGrep);
    layout->addWidget(chkCase);
    layout->addLayout(buttons);
}

void TfrmGrep::btnOkClick()
{
    if (txtGrepWord->text().isEmpty()) {
        ShowMessageBox(u"検索する文字列を指定して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtGrepWord->setFocus();
        return;
    }
    accept();
}

bool TfrmGrep::Execute(QString &word, int &scope, bool &caseSensitive)
{
    TfrmGrep dialog(TfrmMain::Instance());
    dialog.txtGrepWord->setText(word);
    dialog.ScopeButtons.value(scope, dialog.ScopeButtons.first())->setChecked(true);
    dialog.chkCase->setChecked(caseSensitive);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    caseSensitive = dialog.chkCase->isChecked();
    word = caseSensitive ? dialog.txtGrepWord->text() : QLocale().toUpper(dialog.txtGrepWord->text());
    for (int i = 0; i < dialog.ScopeButtons.size(); ++i)
        if (dialog.ScopeButtons[i]->isChecked())
            scope = i;
    return true;
}

} // namespace vn
