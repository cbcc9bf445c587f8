#pragma once

// The cluster editor: an index or hash cluster's key columns, hash
// settings, size, cache flag and storage, and the tables stored in it;
// creates clusters, alters size, cache and attributes in place, re-creates
// a cluster for new keys or hash settings, and drops it with or without
// its tables.

#include "editors/objects/vnobjedit.h"
#include "editors/tables/vnclusterddl.h"
#include "main/vnfactory.h"

class QLabel;
class QToolButton;
class QTreeWidget;

namespace vn
{

class TfraStorage;
class TvnCheckBox;
class TvnInplaceEditor;
class TvnNumEdit;
class TvnRadioButton;
class TvnStringGrid;

class TfrmCluster : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &ClusterKind();

    // An interactive editor; an empty name makes a new cluster. Start pages:
    // 0 and 2 the definition, 1 the source, any other the storage page.
    TfrmCluster(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage);
    // Writes the cluster's CREATE text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    // The controls' values now.
    TClusterValues Values() const;
    // Whether the cell may be typed into: a type needs a key name, a
    // length a type that takes one.
    bool CellEditable(int col, int row) const;
    void LoadClusterTables();

    void Compile(QObject *sender) override;

    // Handlers.
    void grdColumnSelectCell(int col, int row);
    void grdColumnShowEditor(int col, TvnInplaceEditor *editor, int row);
    void grdColumnSetEditText(int col, int row, const QString &value);
    void btnInsClick();
    void btnDelClick();
    void rdoTypeClick();
    void actClusterDeleteExecute();

    TvnStringGrid *grdColumn = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    TvnRadioButton *rdoIndex = nullptr;
    TvnRadioButton *rdoHash = nullptr;
    QLabel *lblHashKey = nullptr;
    TvnNumEdit *txtHashKey = nullptr;
    QLabel *lblHashis = nullptr;
    TvnStrEdit *txtHashis = nullptr;
    TvnNumEdit *txtSize = nullptr;
    TvnComboBox *cmbSize = nullptr;
    TvnCheckBox *chkCache = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    QWidget *tabTable = nullptr;
    QTreeWidget *lstTable = nullptr;
    access::TvnOraQuery *qryCluster = nullptr;
    access::TvnOraQuery *qryHash = nullptr;
    access::TvnOraQuery *qryColumn = nullptr;
    access::TvnOraQuery *qryTable = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void GetDropDDL(QStringList &lines) override;
    void CheckValues() override;
    QStringList RestoreLines() override;
    QStringList KeptLines() override;
    void LoadKindPage() override;
    void KindChangedIsNew() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The CREATE of the cluster's index as the server holds it now: the
    // cluster's drop takes it along.
    QStringList clusterIndexLines();
    TfrmCluster(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    void applyCellRules(int row);
    void enableHash();
    TClusterValues m_loaded;
    QStringList m_dataTypes;
    bool m_fromStorage = false;
};

void RegisterClusterEditor();

} // namespace vn
