#pragma once

// The database link editor: private and public links, the user they
// connect as, its password (never read back, never written to a script)
// and the connect string; created, re-created, dropped, scripted, and
// tested by a query over the link.

#include "editors/objects/vnsmalledit_p.h"
#include "main/vnfactory.h"

namespace vn
{

class TfrmDBLink : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &DBLinkKind();

    TfrmDBLink(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage);
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    void Compile(QObject *sender) override;
    void actOpenExecute();
    bool actOpenUpdate() const;
    void chkPublicClick();
    void cmbUserDropDown();
    void UpdateActions() override;

    TvnCheckBox *chkPublic = nullptr;
    TvnComboBox *cmbUser = nullptr;
    TvnStrEdit *txtPassword = nullptr;
    TvnStrEdit *txtUsing = nullptr;
    QAction *actOpen = nullptr;
    access::TvnOraQuery *qryDBLink = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void GetCreateDDL(QStringList &lines) override;
    QString DropStatement() const override;
    void KindChangedIsNew() override;
    QString IdentityQuery() const override;
    // Asked after a run: a link typed without a domain is found with it.
    bool ObjectExists(const QString &owner, const QString &name) override;

private:
    TfrmDBLink(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    void setPublic(bool on);
    // Another user's private link is not this user's to change or drop.
    bool mayChange() const;
    // The link's name as the server stored it, the domain it added to a
    // name typed without one included; empty when there is none.
    QString storedName(const QString &owner, const QString &name);
    void actDeleteChecked();
    // The user and connect string as the server held them at the load.
    QString m_loadedUser;
    QString m_loadedHost;
};

void RegisterDBLinkEditor();

} // namespace vn
