#pragma once

// The rules of the object tree and the object list that need no window:
// which kinds and users the tree shows, the owner clause and name pattern of
// a node, the dictionary query of each kind, and the column sets of the
// lists.

#include "common/vnsettings.h"
#include "main/vnenable.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

// The kinds the tree shows, in tree order: those whose setting is on and
// that the server release has (Java from 8.1.1, types and libraries from
// 8.0).
QList<int> TreeKinds(const TvnOption &option, qint32 serverVersion);

// One node of the tree as it is built: text, image and children.
struct TvnTreeNodeDef
{
    QString Text;
    int Image = 0;
    QList<TvnTreeNodeDef> Children;
    // The node that starts selected (and, for a user, expanded).
    bool Selected = false;
};

struct TvnTreeInput
{
    QString Server;
    // The users without PUBLIC, in the order the server gave them.
    QStringList Users;
    QString LoginUser;
    // The user whose node starts selected when it is not the login user's
    // (a login user who owns nothing); empty for the login user.
    QString OpenUser;
    // TreeSort: 0 by user, 1 by kind.
    int TreeSort = 0;
    // 0 all users, 1 the login user, 2 the stored filter.
    int UserDisplayMode = 0;
    // The stored filter (one user per line in "Schema"); may be empty.
    QStringList Filter;
    bool UserFirst = false;
    QList<int> Kinds;
    bool ShowSynonyms = true;
    bool ShowDBLinks = true;
};

// The root node (the server) with everything under it.
TvnTreeNodeDef BuildTreeNodes(const TvnTreeInput &input);

// The schema a login user who owns no objects is shown first: of the owners
// (counts of their objects), the one with most that is not one of Oracle's
// own accounts; empty when there is none.
QString SchemaToOpen(const QList<QPair<QString, qint64>> &ownerCounts);

// The stored filter as a list: the lines of the "Schema" value without
// empty ones.
QStringList FilterUsers(const QString &schemaValue);

// What the selected node asks the list for: kind text K ("%" for every
// kind) and owner O ("%" for every owner), or nothing.
struct TvnListTarget
{
    bool Show = false;
    QString Kind;
    QString Owner;
};

// level: 0 root, 1, 2; text: the node's text; parentText: its parent's.
TvnListTarget ListTargetOf(int level, const QString &text, const QString &parentText,
                           int treeSort, bool showLevel0, bool showLevel1,
                           int userDisplayMode, const QString &loginUser);

// "IN ('A','B')" for every owner of a non-empty filter in mode 2, else
// "LIKE " + the owner as a literal.
QString OwnerClause(const QString &owner, int userDisplayMode, const QStringList &filter);

// The name pattern of a find text: "%" + trimmed text + "%" with FindAuto
// and no "%" in it, else the trimmed text; "%" for an empty text.
QString NamePattern(const QString &findText, bool findAuto);

struct TvnObjectQueryInput
{
    QString Kind;         // K
    QString OwnerClause;  // C
    QString Pattern;      // P
    qint32 ServerVersion = 0;
    bool IsDBA = false;
    bool TreeData = false;
};

// The column set of a list: captions (column 0 first), widths, right-aligned
// columns and the prefix of the stored widths.
struct TvnListColumns
{
    QString Prefix;
    QStringList Captions;
    QList<int> Widths;
    QList<int> RightAligned;
};

// The object query of a node, one element per line of the statement, and the
// columns of the list it fills.
struct TvnObjectQuery
{
    QStringList Lines;
    TvnListColumns Columns;
    // The last two fields are not shown: the object's name and its
    // partition's name (NULL for others).
    bool NameFields = false;
};
TvnObjectQuery ObjectListQuery(const TvnObjectQueryInput &input);

// The in-place rename statement of an object.
QString RenameStatement(const QString &oldName, const QString &newName);
// Whether a list item of the kind and owner may be renamed in place.
bool CanRenameInPlace(int kind, const QString &owner, const QString &loginUser);

// What the action states of the object list and the tree pop-up depend on.
struct TvnObjectMenuContext
{
    // The kind of the selected tree node for a new object (a kind node under
    // a user, or any node below the root of the tree by kind); 0 otherwise.
    int NewKind = 0;
    // The image of the selected tree node (1 root, 2 and 3 users, kinds);
    // 0 without a selection.
    int NodeImage = 0;
    qint32 Version = 0;
    int SelectedCount = 0;
    int FirstSelectedKind = 0;
    bool CopyListEmpty = true;
    // Whether a kind's editor exists.
    std::function<bool(int kind)> HasEditor;
    // Whether a window class exists (unset: every one does).
    std::function<bool(const QString &className)> HasWindow;
};

// The enabled and visible states of the window menu's actions ("mnuNew" is
// the new-object sub-menu).
std::vector<TvnControlState> ObjectMenuStates(const TvnObjectMenuContext &context);
// The states of the tree pop-up's own actions.
std::vector<TvnControlState> TreePopupStates(const TvnObjectMenuContext &context);

// The new-object actions of the window menu: object name, caption, kind.
struct TvnNewAction
{
    QString Name;
    QString Caption;
    int Kind;
};
QList<TvnNewAction> NewObjectActions();

} // namespace vn
