#pragma once

// The grant window: object privileges of one grantee at a time on the
// objects selected in a connection window's list, turned into GRANT and
// REVOKE statements, and every privilege already granted on them, which can
// be revoked one by one.

#include "main/vnforms.h"

#include <QList>
#include <QStringList>

class QAction;
class QMenu;
class QToolBar;

namespace vn
{

class TvnCheckListBox;
class TvnListView;

// The nine privilege rows: ALTER, DELETE, EXECUTE, INDEX, INSERT, READ,
// REFERENCES, SELECT, UPDATE.
inline constexpr int GrantRowCount = 9;
QString GrantPrivilege(int row);
// The rows that apply to objects of a kind (none for a kind without object
// privileges).
QList<int> GrantRowsForKind(int kind);

// The box states of one row: left granted, right with grant option
// (0 unchecked, 1 checked, 2 grayed), as loaded and as the user left them.
struct TvnGrantRowState
{
    int Left = 0, Right = 0;
    int LoadedLeft = 0, LoadedRight = 0;
    bool Enabled = false;
    bool Changed() const { return Left != LoadedLeft || Right != LoadedRight; }
    // Only the grant option was taken away from a privilege that stays.
    bool OptionOnlyRemoved() const
    {
        return Left == 1 && LoadedLeft != 0 && Right == 0 && LoadedRight != 0;
    }
};

// The statements for one object (its entry as it stands in statements) of a
// kind: for each changed, enabled row that applies to the kind, GRANT (with
// the option when the right box is checked), REVOKE, or for a removed option
// REVOKE then GRANT without it. The grantee is quoted here.
QStringList GrantStatements(const QString &objectEntry, int kind,
                            const QList<TvnGrantRowState> &rows, const QString &grantee);

// The privilege of a granted-list item as a statement names it: trimmed,
// with the texts the dictionary query cuts to ten characters restored.
QString RevokePrivilege(const QString &listed);

class TfrmGrant : public TvnForm
{
    Q_OBJECT
public:
    // Ends with the silent abort when the connection has its grant window
    // open already (that one comes forward).
    explicit TfrmGrant(TfrmObject *connection);

    struct Object
    {
        QString Owner, Name;
        int Kind = 0;
        QString TypeName;
        // Quoted owner "." quoted name.
        QString Entry() const;
        // What statements name: the entry, or "DIRECTORY " and the name.
        QString StatementObject() const;
    };
    QList<Object> Objects;

    // Rebuilds the object list from the connection window's selection and
    // loads the grants (every activation).
    void Activate();
    void LoadGrants();
    void LoadMarks();
    // Applies the changed marks for the selected grantee.
    void Compile(QObject *sender) override;
    // Revokes the selected items of the granted list.
    void RevokeSelected();
    QString SelectedGrantee() const;

    TvnListView *lstUser = nullptr;
    TvnCheckListBox *chkGrant = nullptr;
    TvnListView *lstGrant = nullptr;
    QToolBar *tolGrant = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr, *mnuRevoke = nullptr;
    QMenu *popGrant = nullptr;

    QString WindowKey() const override { return u"GRANT"_qs; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillGrantees();
    void openGrantee();
    QList<TvnGrantRowState> rowStates() const;
    QList<int> m_loadedL, m_loadedR;
};

void RegisterGrantWindow();

} // namespace vn
