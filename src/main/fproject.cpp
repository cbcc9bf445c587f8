#include "main/fproject.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnobjlist.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vn
{

QString SchemaFilterKey(const QString &server)
{
    return SettingsKey(u"OBJECTTREE\\"_qs + server);
}

QStringList StoredSchemaFilter(const QString &server)
{
    try {
        return FilterUsers(SettingsRegistry()
                               .readString(SchemaFilterKey(server), u"Schema"_qs)
                               .value_or(QString()));
    } catch (const std::exception &e) {
        qWarning("could not read the schema filter of %s: %s", qPrintable(server), e.what());
        return {};
    }
}

TfrmProject::TfrmProject(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmProject"_qs);
    setWindowTitle(u"表示ユーザー設定"_qs);
    resize(300, 380);
    auto *label = new QLabel(u"表示するユーザー"_qs, this);
    chkUserList = new QListWidget(this);
    chkUserList->setObjectName(u"chkUserList"_qs);
    label->setBuddy(chkUserList);
    btnOK = new QPushButton(u"OK"_qs, this);
    btnOK->setObjectName(u"btnOK"_qs);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(chkUserList, 1);
    layout->addLayout(buttons);
}

void TfrmProject::SetUsers(const QStringList &users, const QStringList &checked)
{
    chkUserList->clear();
    for (const QString &user : users) {
        auto *item = new QListWidgetItem(user, chkUserList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(user) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TfrmProject::CheckedUsers() const
{
    QStringList out;
    for (int i = 0; i < chkUserList->count(); ++i)
        if (chkUserList->item(i)->checkState() == Qt::Checked)
            out << chkUserList->item(i)->text();
    return out;
}

void TfrmProject::btnOKClick()
{
    const QStringList users = CheckedUsers();
    if (users.isEmpty()) {
        ShowMessageBox(u"所属するユーザーを最低一つは選択して下さい。"_qs, MB_OK | MB_ICONWARNING);
        return;
    }
    TvnRegistry &reg = SettingsRegistry();
    reg.createKey(Key);
    reg.writeString(Key, u"Schema"_qs, users.join(u"\r\n"_qs) + u"\r\n"_qs);
    accept();
}

bool TfrmProject::Execute(TfrmObject *window)
{
    QStringList users;
    window->GetUserList(users, true);
    TfrmProject dlg(TfrmMain::Instance());
    dlg.Key = SchemaFilterKey(window->ServerName());
    dlg.SetUsers(users, StoredSchemaFilter(window->ServerName()));
    return dlg.exec() == QDialog::Accepted;
}

} // namespace vn
