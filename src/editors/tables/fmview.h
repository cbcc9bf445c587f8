#pragma once

// The materialized view editor: the defining query and the refresh
// settings (type, ON COMMIT or ON DEMAND, schedule, updatable), storage,
// data and privileges; creates views, alters the refresh mode, schedule
// and storage in place, re-creates the view for a new query, type or
// updatable flag, and refreshes it on demand.

#include "editors/objects/vnobjedit.h"
#include "editors/tables/vnloadstate.h"
#include "editors/tables/vnmviewddl.h"
#include "main/vnfactory.h"

class QLabel;

namespace vn
{

class TfraDataPage;
class TfraStorage;
class TvnCheckBox;
class TvnRadioButton;

class TfrmMView : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &MViewKind();

    // An interactive editor; an empty name makes a new view. Ends with the
    // silent abort when the window is already open or the view cannot be
    // read.
    TfrmMView(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage,
              int rowLimit);
    // Writes the view's CREATE text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    // The definition controls' values now and as loaded.
    TMViewValues Values() const;
    TMViewValues LoadedValues() const;

    void Compile(QObject *sender) override;
    void UpdateActions() override;

    void actMVRefreshExecute();
    bool actMVRefreshUpdate() const;

    QWidget *pnlRefresh = nullptr;
    TvnComboBox *cmbType = nullptr;
    TvnRadioButton *rdoCommit = nullptr;
    TvnRadioButton *rdoDemand = nullptr;
    TvnCheckBox *chkUpdate = nullptr;
    TvnStrEdit *txtStartDate = nullptr;
    TvnStrEdit *txtNextDate = nullptr;
    QWidget *btnRefresh = nullptr;
    TvnMemo *txtQuery = nullptr;
    QWidget *tabData = nullptr;
    TfraDataPage *fraDataPage = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    QAction *actMVRefresh = nullptr;
    access::TvnOraQuery *qryMView = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void CheckValues() override;
    void LoadKindPage() override;
    void KindChangedIsNew() override;
    // Dropping the view takes along its indexes and its place in a refresh
    // group: they come back after the CREATE, and after a restore.
    QStringList KeptLines() override;

private:
    // What a re-creation rebuilds of the view, and its reading at the last
    // load.
    QList<TLoadAspect> loadAspects() const;
    TLoadRows m_loadState;
    TfrmMView(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    void modeClicked(TvnRadioButton *box);
    void enableSchedule();
    QString m_loadedQuery;
    bool m_fromStorage = false;
};

// Registers the materialized view and log editors with the window factories.
void RegisterMViewEditors();

} // namespace vn
