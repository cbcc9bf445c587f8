#pragma once

// The grant lists that the user and role editors share: every role and
// every system privilege with two boxes each (granted, WITH ADMIN OPTION;
// red while the ADMIN OPTION is checked), and the object privileges the
// grantee (the editor's object) holds, which can be revoked. A double click
// on a role opens its editor.

#include "admin/vnadminddl.h"

#include <QWidget>

class QAction;
class QListWidget;

namespace vn
{

class TvnCheckListBox;
class TvnObjectEditor;

namespace access
{
class TvnOraQuery;
}

class TfraAdminGrants : public QWidget
{
    Q_OBJECT
public:
    // The queries belong to the editor, on its connection.
    explicit TfraAdminGrants(TvnObjectEditor *editor, QWidget *parent = nullptr);

    // Fills both lists once, every box cleared.
    void InitLists();
    // Checks the boxes of what the grantee holds (for a user also SYSDBA and
    // SYSOPER of the password file) and lists its object privileges.
    void Load(const QString &grantee, bool user);
    void LoadObjectPrivileges(const QString &grantee);
    // The boxes now and as loaded.
    QList<TvnGrantState> Roles() const;
    QList<TvnGrantState> Privileges() const;
    QList<TvnGrantState> LoadedRoles;
    QList<TvnGrantState> LoadedPrivileges;
    void SaveValues();
    bool Holds(const QString &privilege) const;

    // Revokes the selected object privileges after the question; reloads
    // the list in every case.
    void popRevokeClick();
    void chkRoleDblClick(const QString &role);

    QWidget *pnlRoleBack = nullptr;
    QWidget *pnlSysBack = nullptr;
    QWidget *pnlObjBack = nullptr;
    TvnCheckListBox *chkRole = nullptr;
    TvnCheckListBox *chkSys = nullptr;
    QListWidget *lstObj = nullptr;
    QAction *popRevoke = nullptr;
    access::TvnOraQuery *qryRole = nullptr;
    access::TvnOraQuery *qryUserRole = nullptr;
    access::TvnOraQuery *qrySys = nullptr;
    access::TvnOraQuery *qryUserSys = nullptr;
    access::TvnOraQuery *qryUserSysDBA = nullptr;
    access::TvnOraQuery *qryUserObj = nullptr;

signals:
    // A box was clicked.
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check(TvnCheckListBox *list, access::TvnOraQuery *query, const QString &grantee);
    void paintAdmin(TvnCheckListBox *list);
    QList<TvnGrantState> states(TvnCheckListBox *list) const;

    TvnObjectEditor *m_editor;
};

} // namespace vn
