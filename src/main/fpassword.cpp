#include "main/fpassword.h"

#include "common/vnmsg.h"
#include "controls/vnstdctl.h"
#include "main/vnicons.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace vn
{

TfrmPassword::TfrmPassword(const QString &user, const QString &server, const QString &why, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"frmPassword"_qs);
    setWindowTitle(u"パスワードの変更"_qs);
    setWindowIcon(ActionIcon(u"network-connect"_qs, 100));

    lblWhy = new QLabel(why.trimmed() + u"\n\n"_qs + user + u" @ "_qs + server +
                        u" の新しいパスワードを入力して下さい。"_qs);
    lblWhy->setObjectName(u"lblWhy"_qs);
    lblWhy->setWordWrap(true);
    auto passwordEdit = [](const char *name) {
        auto *e = new TvnStrEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(255);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    txtOldPassword = passwordEdit("txtOldPassword");
    txtNewPassword = passwordEdit("txtNewPassword");
    txtConfirm = passwordEdit("txtConfirm");

    auto *form = new QGridLayout;
    int row = 0;
    for (const auto &[caption, edit] : {std::pair{u"現在のパスワード"_qs, txtOldPassword},
                                        std::pair{u"新しいパスワード"_qs, txtNewPassword},
                                        std::pair{u"新しいパスワード（確認）"_qs, txtConfirm}}) {
        auto *label = new QLabel(caption);
        label->setBuddy(edit);
        form->addWidget(label, row, 0);
        form->addWidget(edit, row++, 1);
    }

    actOk = new QAction(u"変更"_qs, this);
    actOk->setObjectName(u"actOk"_qs);
    auto *buttons = new QDialogButtonBox;
    auto *btnOk = buttons->addButton(actOk->text(), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(u"btnOk"_qs);
    btnOk->setDefault(true);
    auto *btnCancel = buttons->addButton(u"キャンセル"_qs, QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(actOk, &QAction::changed, btnOk, [btnOk, this] { btnOk->setEnabled(actOk->isEnabled()); });
    connect(actOk, &QAction::triggered, this, &TfrmPassword::actOkExecute);
    for (TvnStrEdit *e : {txtOldPassword, txtNewPassword, txtConfirm})
        connect(e, &QLineEdit::textChanged, this, &TfrmPassword::updateActions);

    auto *main = new QVBoxLayout(this);
    main->addWidget(lblWhy);
    main->addLayout(form);
    main->addWidget(buttons);
    updateActions();
}

void TfrmPassword::updateActions()
{
    actOk->setEnabled(!txtNewPassword->text().isEmpty() && !txtConfirm->text().isEmpty());
}

void TfrmPassword::actOkExecute()
{
    if (!actOk->isEnabled())
        return;
    if (txtNewPassword->text() != txtConfirm->text()) {
        ShowMessageBox(u"新しいパスワードと確認のパスワードが一致しません。"_qs, MB_OK | MB_ICONWARNING);
        txtConfirm->selectAll();
        txtConfirm->setFocus();
        return;
    }
    // The server writes a password as a quoted name, which holds no double
    // quote: said here, before the logon is tried with it.
    if (txtNewPassword->text().contains(u'"')) {
        ShowMessageBox(u"パスワードに「\"」は使えません。"_qs, MB_OK | MB_ICONWARNING);
        txtNewPassword->setFocus();
        return;
    }
    accept();
}

std::optional<TfrmPassword::Answer> TfrmPassword::Ask(QWidget *parent, const QString &user, const QString &server,
                                                      const QString &old, const QString &why)
{
    TfrmPassword dlg(user, server, why, parent);
    dlg.txtOldPassword->setText(old);
    // The user came for the new one: the old one is what the logon used.
    (old.isEmpty() ? dlg.txtOldPassword : dlg.txtNewPassword)->setFocus();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return Answer{dlg.txtOldPassword->text(), dlg.txtNewPassword->text()};
}

} // namespace vn
