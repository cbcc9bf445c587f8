#pragma once

// The privilege page of the object editors: the users and roles of the
// database against the object privileges of the object's kind, the marks of
// who holds which privilege (and with GRANT OPTION), and the GRANT and
// REVOKE statements that turn changed marks into the server's state.

#include <QStringList>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QRadioButton;
class QTreeWidgetItem;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

class TfrmObject;
class TvnCheckListBox;
class TvnForm;
class TvnListView;

// One privilege column: its caption (the privilege's name) and the text of
// its check-list item.
struct TvnPrivilegeColumn
{
    QString Privilege;
    QString Item;
};

// The privileges an object of the kind knows; none for a kind without any.
QList<TvnPrivilegeColumn> PrivilegeColumnsForKind(int kind);

// The marks of one grantee: "*" granted, "G" granted with GRANT OPTION, ""
// not granted; one per privilege column.
struct TvnGrantee
{
    QString Name;
    QStringList Shown;
    QStringList Loaded;
};

// The object as GRANT and REVOKE name it: owner "." name, or DIRECTORY and
// the name for a directory (kind 72).
QString GrantObjectText(int kind, const QString &owner, const QString &name);

// The statements that make the server hold the shown marks, each followed
// by a "/" line, in grantee order and within it in column order. Dropping
// only the grant option revokes the privilege and grants it again, since a
// plain GRANT leaves an existing grant option in place.
QStringList GrantStatements(const QString &objectText, const QStringList &privileges,
                            const QList<TvnGrantee> &grantees);

// A mark after a click in the check list, from the boxes' states (0
// unchecked, 1 checked, 2 grayed): an unchecked left box clears it, a
// checked one grants, a grayed one keeps it; a checked right box adds the
// grant option.
QString MarkAfterClick(const QString &mark, int leftState, int rightState);

// The states of a privilege's two boxes for a selection: 0 when nobody
// selected holds it, 2 when some do, 1 when all do.
int SelectionState(int holders, int selected);

class TfraGrant : public QWidget
{
    Q_OBJECT
public:
    explicit TfraGrant(QWidget *parent = nullptr);
    ~TfraGrant() override;

    // Fills the grantee list for the object; nothing when the frame does not
    // sit on an editor form. Errors of the dictionary reads propagate.
    void LoadGrants(const QString &owner, const QString &name);
    // Appends the statements of the changed marks.
    void GetGrantDDL(QStringList &lines) const;
    void SetGrantQuery();

    void rdoShowModeClick();
    void lstGrantSelectItem();
    void chkGrantClick();

    // 0: only grantees holding a privilege on the object; 1: everybody.
    int ShowMode() const;
    void SetShowMode(int mode);
    // The grantees with their marks, in list order.
    QList<TvnGrantee> Grantees() const;
    QTreeWidgetItem *ItemOf(const QString &grantee) const;

signals:
    // The user changed marks (the owner's changed flag is set already).
    void marksChanged();

public:
    QWidget *pnlTop = nullptr;
    QGroupBox *rdoShowMode = nullptr;
    QRadioButton *rdoShowGranted = nullptr;
    QRadioButton *rdoShowAll = nullptr;
    QGroupBox *grpGrantOption = nullptr;
    TvnCheckListBox *chkGrant = nullptr;
    QLabel *lblComment = nullptr;
    TvnListView *lstGrant = nullptr;
    access::TvnOraQuery *qryGrant = nullptr;

    TfrmObject *ObjectWindow = nullptr;
    int ObjectKind = 0;
    QString OwnerName;
    QString ObjectName;

private:
    TvnForm *ownerForm() const;
    void buildColumns(int kind);
    int privilegeCount() const;

    std::unique_ptr<access::TvnOraQuery> m_query;
    QStringList m_privileges;
};

} // namespace vn
