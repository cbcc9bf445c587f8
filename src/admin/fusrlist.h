#pragma once

// The list of the users, profiles and roles of one connection, one page
// each: opens their editors, makes new ones, drops, expires, locks and
// unlocks them row by row (Escape stops between rows; what was done stays
// done) and writes their scripts.

#include "admin/vnlisttool.h"

class QAction;
class QIODevice;
class QMenu;
class QTabWidget;
class QToolBar;

namespace vn
{

class TvnListView;

namespace access
{
class TvnOraQuery;
}

class TfrmUserList : public TvnListToolForm
{
    Q_OBJECT
public:
    explicit TfrmUserList(TfrmObject *connection);

    // The page's kind: 3 users, 67 profiles, 68 roles.
    int PageKind() const;
    void Reload(QObject *sender) override;

    void actDeleteExecute() override;
    // ALTER USER ... PASSWORD EXPIRE, ACCOUNT LOCK or ACCOUNT UNLOCK.
    void actAccountExecute(const QString &question, const QString &clause);
    void actScriptExecute() override;
    void UpdateActions() override;
    // The export front end on the selected users.
    void actExportExecute();
    // The text the export front end receives: the selected users, each
    // followed by CR LF, in list order.
    QString ExportText() const;

    QTabWidget *pagUsrList = nullptr;
    QWidget *tabUser = nullptr;
    QWidget *tabProfile = nullptr;
    QWidget *tabRole = nullptr;
    QAction *actExpire = nullptr;
    QAction *actLock = nullptr;
    QAction *actUnlock = nullptr;
    QAction *actExport = nullptr;

    QString WindowKey() const override { return u"USERLIST"_qs; }

protected:
    QString EditorClass() const override;

private:
    void createControls();
    void pagUsrListChange();
    void markLogonUser(const QStringList &names);
    void writeScripts(const QString &path);
    void writeGrants(const QString &owner, QIODevice &out);
};

} // namespace vn
