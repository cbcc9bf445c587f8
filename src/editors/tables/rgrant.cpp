#include "editors/tables/rgrant.h"

#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "controls/vnchklst.h"
#include "controls/vncomctrls.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "platform/vnevents.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// The marks as the dictionary showed them live beside the shown ones, in a
// role of the same column, so that a column holds both halves of its pair.
constexpr int LoadedRole = Qt::UserRole;
// Set on a grantee the dictionary showed holding something on the object.
constexpr int HoldsRole = Qt::UserRole + 1;

const QString Granted = u"*"_qs;
const QString WithOption = u"G"_qs;

} // namespace

QList<TvnPrivilegeColumn> PrivilegeColumnsForKind(int kind)
{
    const TvnPrivilegeColumn alter{u"ALTER"_qs, u"ALTER(定義変更権)"_qs};
    const TvnPrivilegeColumn del{u"DELETE"_qs, u"DELETE(データ削除権)"_qs};
    const TvnPrivilegeColumn index{u"INDEX"_qs, u"INDEX(索引作成権)"_qs};
    const TvnPrivilegeColumn insert{u"INSERT"_qs, u"INSERT(データ追加権)"_qs};
    const TvnPrivilegeColumn references{u"REFERENCES"_qs, u"REFERENCES(制約作成権)"_qs};
    const TvnPrivilegeColumn select{u"SELECT"_qs, u"SELECT(データ問合せ権)"_qs};
    const TvnPrivilegeColumn update{u"UPDATE"_qs, u"UPDATE(データ更新権)"_qs};
    switch (kind) {
    case 45: return {alter, del, index, insert, references, select, update};
    case 47:
    case 61: return {del, insert, select, update};
    case 58: return {alter, select};
    case 72: return {{u"READ"_qs, u"READ(ディレクトリ参照権)"_qs}};
    default:
        if ((kind >= 48 && kind <= 56) || kind == 65)
            return {{u"EXECUTE"_qs, u"EXECUTE(プログラム実行権)"_qs}};
        return {};
    }
}

QString GrantObjectText(int kind, const QString &owner, const QString &name)
{
    if (kind == 72)
        return u"DIRECTORY "_qs + QuoteIdentifier(name);
    return QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
}

QStringList GrantStatements(const QString &objectText, const QStringList &privileges,
                            const QList<TvnGrantee> &grantees)
{
    QStringList lines;
    for (const TvnGrantee &g : grantees) {
        // PUBLIC is the keyword for every user, not a name to quote.
        const QString to = g.Name == u"PUBLIC"_qs ? g.Name : QuoteIdentifier(g.Name);
        for (int j = 0; j < privileges.size(); ++j) {
            const QString shown = g.Shown.value(j);
            const QString loaded = g.Loaded.value(j);
            if (shown == loaded)
                continue;
            const QString p = privileges[j].trimmed();
            const QString revoke = u"REVOKE "_qs + p + u" ON "_qs + objectText + u" FROM "_qs + to;
            const QString grant = u"GRANT "_qs + p + u" ON "_qs + objectText + u" TO "_qs + to;
            if (shown.isEmpty()) {
                lines << revoke << u"/"_qs;
            } else if (shown == WithOption) {
                lines << grant + u" WITH GRANT OPTION"_qs << u"/"_qs;
            } else {
                if (loaded == WithOption)
                    lines << revoke << u"/"_qs;
                lines << grant << u"/"_qs;
            }
        }
    }
    return lines;
}

QString MarkAfterClick(const QString &mark, int leftState, int rightState)
{
    QString m = mark;
    if (leftState == TvnCheckListBox::cbUnchecked)
        m.clear();
    else if (leftState == TvnCheckListBox::cbChecked)
        m = Granted;
    if (rightState == TvnCheckListBox::cbChecked)
        m = WithOption;
    return m;
}

int SelectionState(int holders, int selected)
{
    if (holders <= 0)
        return TvnCheckListBox::cbUnchecked;
    return holders < selected ? TvnCheckListBox::cbGrayed : TvnCheckListBox::cbChecked;
}

TfraGrant::TfraGrant(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"fraGrant"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(u"pnlTop"_qs);
    auto *top = new QGridLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 0);

    rdoShowMode = new QGroupBox(u" 表示対象 "_qs, pnlTop);
    rdoShowMode->setObjectName(u"rdoShowMode"_qs);
    auto *modes = new QVBoxLayout(rdoShowMode);
    rdoShowGranted = new QRadioButton(u"権限付与済みのユーザーのみ表示"_qs, rdoShowMode);
    rdoShowGranted->setObjectName(u"rdoShowGranted"_qs);
    rdoShowAll = new QRadioButton(u"全てのユーザーを表示"_qs, rdoShowMode);
    rdoShowAll->setObjectName(u"rdoShowAll"_qs);
    rdoShowGranted->setChecked(true);
    modes->addWidget(rdoShowGranted);
    modes->addWidget(rdoShowAll);
    modes->addStretch();
    connect(rdoShowGranted, &QRadioButton::clicked, this, [this] { rdoShowModeClick(); });
    connect(rdoShowAll, &QRadioButton::clicked, this, [this] { rdoShowModeClick(); });

    grpGrantOption = new QGroupBox(u" 選択したユーザーの権限 / GRANT OPTION "_qs, pnlTop);
    grpGrantOption->setObjectName(u"grpGrantOption"_qs);
    auto *option = new QVBoxLayout(grpGrantOption);
    chkGrant = new TvnCheckListBox(grpGrantOption);
    chkGrant->setObjectName(u"chkGrant"_qs);
    chkGrant->setEnabled(false);
    chkGrant->setBackgroundRole(QPalette::Button);
    // Room for the longest list (the seven table privileges) without
    // taking the grantee list's space.
    chkGrant->setFixedHeight(chkGrant->fontMetrics().height() * 5 + 8);
    option->addWidget(chkGrant);
    connect(chkGrant, &TvnCheckListBox::ClickCheckL, this, [this] { chkGrantClick(); });
    connect(chkGrant, &TvnCheckListBox::ClickCheckR, this, [this] { chkGrantClick(); });

    lblComment = new QLabel(u"　* : 権限付与済　G : GRANT OPTION　"_qs, pnlTop);
    lblComment->setObjectName(u"lblComment"_qs);
    lblComment->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    top->addWidget(rdoShowMode, 0, 0);
    top->addWidget(grpGrantOption, 0, 1);
    top->setColumnStretch(1, 1);
    top->addWidget(lblComment, 1, 0, 1, 2);
    pnlTop->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(pnlTop);

    lstGrant = new TvnListView(this);
    lstGrant->setObjectName(u"lstGrant"_qs);
    lstGrant->SetSortState(0);
    lstGrant->setRootIsDecorated(false);
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->AddColumn(u"ユーザー名"_qs, 200);
    layout->addWidget(lstGrant, 1);
    connect(lstGrant, &QTreeWidget::itemSelectionChanged, this, [this] { lstGrantSelectItem(); });

    m_query = std::make_unique<access::TvnOraQuery>();
    m_query->Name = u"qryGrant"_qs;
    qryGrant = m_query.get();
}

TfraGrant::~TfraGrant() = default;

TvnForm *TfraGrant::ownerForm() const
{
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *form = qobject_cast<TvnForm *>(p))
            return form;
    return nullptr;
}

int TfraGrant::privilegeCount() const
{
    return int(m_privileges.size());
}

int TfraGrant::ShowMode() const
{
    return rdoShowAll->isChecked() ? 1 : 0;
}

void TfraGrant::SetShowMode(int mode)
{
    (mode == 1 ? rdoShowAll : rdoShowGranted)->setChecked(true);
}

void TfraGrant::buildColumns(int kind)
{
    ObjectKind = kind;
    const QList<TvnPrivilegeColumn> columns = PrivilegeColumnsForKind(kind);
    lstGrant->setUpdatesEnabled(false);
    for (const TvnPrivilegeColumn &c : columns) {
        m_privileges << c.Privilege;
        lstGrant->AddColumn(c.Privilege, 90, Qt::AlignHCenter);
        chkGrant->addItem(c.Item);
    }
    lstGrant->setUpdatesEnabled(true);
}

void TfraGrant::SetGrantQuery()
{
    const bool dba = ObjectWindow && ObjectWindow->IsDBA;
    qryGrant->Close();
    qryGrant->ParamCheck = true;
    qryGrant->SetSQLText(
        dba ? u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = :OWNER AND "
              "TABLE_NAME = :NAME"_qs
            : u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM ALL_TAB_PRIVS WHERE TABLE_SCHEMA = "
              ":OWNER AND TABLE_NAME = :NAME"_qs);
}

void TfraGrant::LoadGrants(const QString &owner, const QString &name)
{
    TvnForm *form = ownerForm();
    if (!form || !form->ObjectWindow())
        return;
    ObjectWindow = form->ObjectWindow();
    form->AddQuery(qryGrant);
    OwnerName = owner;
    ObjectName = name;
    if (ObjectKind == 0)
        buildColumns(form->ImageIndex());

    const int n = privilegeCount();
    QStringList users, roles;
    ObjectWindow->GetUserList(users, true);
    ObjectWindow->GetRoleList(roles);
    const QString self = ObjectWindow->UserName();

    SQLWaitCursor wait;
    lstGrant->setUpdatesEnabled(false);
    const QSignalBlocker block(lstGrant);
    lstGrant->clear();
    auto add = [&](const QString &grantee, int image) {
        auto *item = new QTreeWidgetItem(lstGrant);
        item->setText(0, grantee);
        item->setIcon(0, MainImage(image));
        for (int j = 1; j <= n; ++j) {
            item->setTextAlignment(j, Qt::AlignCenter);
            item->setData(j, LoadedRole, QString());
        }
    };
    for (const QString &u : std::as_const(users))
        add(u, u == self ? 3 : 2);
    for (const QString &r : std::as_const(roles))
        add(r, 68);

    try {
        SetGrantQuery();
        qryGrant->Params().Items(0)->SetAsString(owner);
        qryGrant->Params().Items(1)->SetAsString(name);
        qryGrant->Open();
        for (; !qryGrant->Eof(); qryGrant->Next()) {
            QTreeWidgetItem *item = ItemOf(qryGrant->Fields()[0]->AsString());
            const int j = int(m_privileges.indexOf(qryGrant->Fields()[1]->AsString().trimmed()));
            if (!item || j < 0)
                continue;
            const QString mark =
                qryGrant->Fields()[2]->AsString() == u"YES"_qs ? WithOption : Granted;
            item->setText(j + 1, mark);
            item->setData(j + 1, LoadedRole, mark);
            item->setData(0, HoldsRole, true);
        }
        qryGrant->Close();
    } catch (...) {
        qryGrant->Close();
        lstGrant->setUpdatesEnabled(true);
        throw;
    }
    if (ShowMode() == 0)
        for (int i = lstGrant->topLevelItemCount() - 1; i >= 0; --i)
            if (!lstGrant->topLevelItem(i)->data(0, HoldsRole).toBool())
                delete lstGrant->takeTopLevelItem(i);
    lstGrant->setUpdatesEnabled(true);
    chkGrant->setEnabled(false);
}

QTreeWidgetItem *TfraGrant::ItemOf(const QString &grantee) const
{
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i)
        if (lstGrant->topLevelItem(i)->text(0) == grantee)
            return lstGrant->topLevelItem(i);
    return nullptr;
}

QList<TvnGrantee> TfraGrant::Grantees() const
{
    QList<TvnGrantee> out;
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstGrant->topLevelItem(i);
        TvnGrantee g;
        g.Name = item->text(0);
        for (int j = 1; j <= privilegeCount(); ++j) {
            g.Shown << item->text(j);
            g.Loaded << item->data(j, LoadedRole).toString();
        }
        out << g;
    }
    return out;
}

void TfraGrant::GetGrantDDL(QStringList &lines) const
{
    lines << GrantStatements(GrantObjectText(ObjectKind, OwnerName, ObjectName), m_privileges,
                             Grantees());
}

void TfraGrant::lstGrantSelectItem()
{
    const QList<QTreeWidgetItem *> selected = lstGrant->selectedItems();
    chkGrant->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    for (int j = 0; j < privilegeCount() && j < chkGrant->count(); ++j) {
        int granted = 0, option = 0;
        for (const QTreeWidgetItem *item : selected) {
            const QString mark = item->text(j + 1);
            granted += mark == Granted || mark == WithOption;
            option += mark == WithOption;
        }
        chkGrant->SetStateL(j, TvnCheckListBox::TCheckBoxState(SelectionState(granted, int(selected.size()))));
        chkGrant->SetStateR(j, TvnCheckListBox::TCheckBoxState(SelectionState(option, int(selected.size()))));
    }
}

void TfraGrant::chkGrantClick()
{
    if (TvnForm *form = ownerForm())
        form->SetChanged(true);
    for (QTreeWidgetItem *item : lstGrant->selectedItems())
        for (int j = 0; j < privilegeCount() && j < chkGrant->count(); ++j)
            item->setText(j + 1, MarkAfterClick(item->text(j + 1), chkGrant->GetStateL(j),
                                                 chkGrant->GetStateR(j)));
    emit marksChanged();
}

void TfraGrant::rdoShowModeClick()
{
    // The editor reloads itself, and with it this frame in the new mode;
    // whatever window is active is another's.
    if (TvnForm *form = ownerForm())
        platform::sendMessage(form, platform::WM_RELOAD);
}

} // namespace vn
