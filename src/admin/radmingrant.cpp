#include "admin/radmingrant.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "controls/vnchklst.h"
#include "common/vnreg.h"
#include "editors/objects/vnobjedit.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{

QWidget *titled(QWidget *parent, const char *name, const QString &title, QWidget *content)
{
    auto *back = new QWidget(parent);
    back->setObjectName(QString::fromLatin1(name));
    auto *l = new QVBoxLayout(back);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(2);
    l->addWidget(new QLabel(title, back));
    l->addWidget(content, 1);
    return back;
}

} // namespace

TfraAdminGrants::TfraAdminGrants(TvnObjectEditor *editor, QWidget *parent)
    : QWidget(parent), m_editor(editor)
{
    setObjectName(u"pnlDefine"_qs);
    chkRole = new TvnCheckListBox;
    chkRole->setObjectName(u"chkRole"_qs);
    chkSys = new TvnCheckListBox;
    chkSys->setObjectName(u"chkSys"_qs);
    lstObj = new QListWidget;
    lstObj->setObjectName(u"lstObj"_qs);
    lstObj->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObj->setContextMenuPolicy(Qt::ActionsContextMenu);
    lstObj->installEventFilter(this);
    popRevoke = new QAction(u"取消(&R)"_qs, lstObj);
    popRevoke->setObjectName(u"popRevoke"_qs);
    lstObj->addAction(popRevoke);
    connect(popRevoke, &QAction::triggered, this, [this] { Guarded([this] { popRevokeClick(); }); });

    pnlRoleBack = titled(this, "pnlRoleBack", u"ロール / Admin Option"_qs, chkRole);
    pnlSysBack = titled(this, "pnlSysBack", u"システム権限 / Admin Option"_qs, chkSys);
    pnlObjBack = titled(this, "pnlObjBack", u"オブジェクト権限"_qs, lstObj);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(pnlRoleBack);
    row->addWidget(pnlSysBack);
    row->addWidget(pnlObjBack, 1);

    for (TvnCheckListBox *list : {chkRole, chkSys}) {
        auto clicked = [this, list] {
            paintAdmin(list);
            emit changed();
        };
        connect(list, &TvnCheckListBox::ClickCheckL, this, clicked);
        connect(list, &TvnCheckListBox::ClickCheckR, this, clicked);
    }
    connect(chkRole, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        Guarded([this, item] { chkRoleDblClick(item->text()); });
    });

    qryRole = editor->CreateQuery(u"qryRole"_qs);
    qryUserRole = editor->CreateQuery(u"qryUserRole"_qs);
    qrySys = editor->CreateQuery(u"qrySys"_qs);
    qryUserSys = editor->CreateQuery(u"qryUserSys"_qs);
    qryUserSysDBA = editor->CreateQuery(u"qryUserSysDBA"_qs);
    qryUserObj = editor->CreateQuery(u"qryUserObj"_qs);
    qryRole->SetSQLText(u"SELECT ROLE FROM DBA_ROLES ORDER BY ROLE"_qs);
    qryUserRole->SetSQLText(u"SELECT GRANTED_ROLE, ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTEE = :NAME "
                            "ORDER BY GRANTED_ROLE"_qs);
    qrySys->SetSQLText(u"SELECT NAME FROM SYSTEM_PRIVILEGE_MAP ORDER BY NAME"_qs);
    qryUserSys->SetSQLText(u"SELECT PRIVILEGE, ADMIN_OPTION FROM DBA_SYS_PRIVS WHERE GRANTEE = :NAME "
                           "ORDER BY PRIVILEGE"_qs);
    qryUserSysDBA->SetSQLText(u"SELECT SYSDBA, SYSOPER FROM V$PWFILE_USERS WHERE USERNAME = :NAME"_qs);
    qryUserObj->SetSQLText(u"SELECT OWNER, TABLE_NAME, RPAD(PRIVILEGE, 10), GRANTABLE FROM DBA_TAB_PRIVS "
                           "WHERE GRANTEE = :NAME ORDER BY OWNER, TABLE_NAME, PRIVILEGE"_qs);
}

void TfraAdminGrants::InitLists()
{
    for (auto [list, query] : {std::pair{chkRole, qryRole}, std::pair{chkSys, qrySys}}) {
        list->clear();
        query->Close();
        query->Open();
        for (; !query->Eof(); query->Next())
            list->addItem(query->Fields()[0]->AsString());
        query->Close();
        paintAdmin(list);
    }
}

void TfraAdminGrants::check(TvnCheckListBox *list, access::TvnOraQuery *query, const QString &grantee)
{
    for (int i = 0; i < list->count(); ++i) {
        list->SetCheckedL(i, false);
        list->SetCheckedR(i, false);
    }
    query->Close();
    query->Params().Items(0)->SetAsString(grantee);
    query->Open();
    for (; !query->Eof(); query->Next()) {
        const auto found = list->findItems(query->Fields()[0]->AsString(), Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        const int i = list->row(found.first());
        list->SetCheckedL(i, true);
        list->SetCheckedR(i, query->Fields()[1]->AsString() == u"YES"_qs);
    }
    query->Close();
}

void TfraAdminGrants::Load(const QString &grantee, bool user)
{
    check(chkRole, qryUserRole, grantee);
    check(chkSys, qryUserSys, grantee);
    if (user) {
        qryUserSysDBA->Close();
        qryUserSysDBA->Params().Items(0)->SetAsString(grantee);
        qryUserSysDBA->Open();
        if (!qryUserSysDBA->Eof()) {
            const char *names[] = {"SYSDBA", "SYSOPER"};
            for (int f = 0; f < 2; ++f) {
                if (qryUserSysDBA->Fields()[f]->AsString() != u"TRUE"_qs)
                    continue;
                const auto found = chkSys->findItems(QString::fromLatin1(names[f]), Qt::MatchExactly);
                if (found.isEmpty())
                    continue;
                chkSys->SetCheckedL(chkSys->row(found.first()), true);
                chkSys->SetCheckedR(chkSys->row(found.first()), true);
            }
        }
        qryUserSysDBA->Close();
    }
    paintAdmin(chkRole);
    paintAdmin(chkSys);
    LoadObjectPrivileges(grantee);
}

void TfraAdminGrants::LoadObjectPrivileges(const QString &grantee)
{
    lstObj->clear();
    qryUserObj->Close();
    qryUserObj->Params().Items(0)->SetAsString(grantee);
    qryUserObj->Open();
    for (; !qryUserObj->Eof(); qryUserObj->Next()) {
        const QString text = qryUserObj->Fields()[2]->AsString() + u" ON "_qs +
                             qryUserObj->Fields()[0]->AsString() + u'.' +
                             qryUserObj->Fields()[1]->AsString();
        auto *item = new QListWidgetItem(text, lstObj);
        const bool grantable = qryUserObj->Fields()[3]->AsString() == u"YES"_qs;
        item->setData(Qt::UserRole, grantable);
        // The owner and name as the server keeps them, for the REVOKE.
        item->setData(Qt::UserRole + 1, qryUserObj->Fields()[0]->AsString());
        item->setData(Qt::UserRole + 2, qryUserObj->Fields()[1]->AsString());
        if (grantable)
            item->setForeground(Qt::red);
    }
    qryUserObj->Close();
}

QList<TvnGrantState> TfraAdminGrants::states(TvnCheckListBox *list) const
{
    QList<TvnGrantState> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back({list->item(i)->text(), list->GetCheckedL(i), list->GetCheckedR(i)});
    return out;
}

QList<TvnGrantState> TfraAdminGrants::Roles() const
{
    return states(chkRole);
}

QList<TvnGrantState> TfraAdminGrants::Privileges() const
{
    return states(chkSys);
}

void TfraAdminGrants::SaveValues()
{
    LoadedRoles = Roles();
    LoadedPrivileges = Privileges();
}

bool TfraAdminGrants::Holds(const QString &privilege) const
{
    for (const TvnGrantState &s : Privileges())
        if (s.Name == privilege)
            return s.Granted;
    return false;
}

void TfraAdminGrants::paintAdmin(TvnCheckListBox *list)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setForeground(list->GetCheckedR(i) ? QBrush(Qt::red) : QBrush());
}

void TfraAdminGrants::chkRoleDblClick(const QString &role)
{
    TfrmMain *main = TfrmMain::Instance();
    if (!main)
        return;
    TvnWindowArgs args;
    args.Name = role;
    args.Page = Settings().Option.OpenMode;
    main->OpenWindow(u"TfrmRole"_qs, m_editor->ObjectWindow(), args);
}

void TfraAdminGrants::popRevokeClick()
{
    const QString grantee = m_editor->ObjectName();
    const auto selected = lstObj->selectedItems();
    if (selected.isEmpty())
        return;
    bool cascade = false, force = false;
    struct Reload
    {
        TfraAdminGrants *frame;
        QString grantee;
        ~Reload()
        {
            try {
                frame->LoadObjectPrivileges(grantee);
            } catch (const std::exception &e) {
                qWarning("reloading object privileges: %s", e.what());
            }
        }
    } reload{this, grantee};
    if (ShowCheckMessageBox(u"オブジェクト権限を取り消しますか？"_qs, MB_YESNO | MB_ICONQUESTION,
                            {{u"CASCADE CONSTRAINTS オプション"_qs, &cascade},
                             {u"FORCE オプション"_qs, &force}}) != IDYES)
        return;
    for (int i = 0; i < lstObj->count(); ++i) {
        QListWidgetItem *item = lstObj->item(i);
        if (!item->isSelected())
            continue;
        // The owner and object quoted: the listed text names them as stored.
        const QString privilege = item->text().section(u" ON "_qs, 0, 0).trimmed();
        m_editor->ObjectWindow()->ExecSQL(
            u"REVOKE "_qs + privilege + u" ON "_qs + QuoteIdentifier(item->data(Qt::UserRole + 1).toString()) +
            u'.' + QuoteIdentifier(item->data(Qt::UserRole + 2).toString()) + u" FROM "_qs +
            QuoteIdentifier(grantee) + (cascade ? u" CASCADE CONSTRAINTS"_qs : QString()) +
            (force ? u" FORCE"_qs : QString()));
    }
    ShowMessageBox(u"権限を取り消しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfraAdminGrants::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pnlRoleBack->setFixedWidth(width() / 3);
    pnlSysBack->setFixedWidth(width() / 3);
}

bool TfraAdminGrants::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstObj && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        Guarded([this] { popRevokeClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vn
