#pragma once

// The storage page of the table, index, constraint, cluster, materialized
// view and materialized view log editors: the object's physical attributes
// and, by the chosen storage type, its partitions and subpartitions, its
// cluster, the duration of a temporary table or the index organization.
// The widgets show a TStorageModel; the rules live there and in the clause
// builders.

#include "editors/tables/rstorageddl.h"
#include "editors/tables/rstoragemodel.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace vn
{

class TvnCheckBox;
class TvnComboBox;
class TfrmObject;
class TvnForm;
class TvnNumEdit;
class TvnRadioButton;
class TvnStrEdit;
class TvnStringGrid;

// Set while the table editor compiles a re-creation: the storage clauses
// of the dependent objects it scripts are then written as for an
// interactive editor.
bool &TableRecreating();
// The dictionary as the connection window's session reads it; nothing
// without a window.
TDictReader ConnectionReader(TfrmObject *window);

class TfraStorage : public QWidget
{
    Q_OBJECT
public:
    explicit TfraStorage(QWidget *parent = nullptr);
    ~TfraStorage() override;

    // An editor's page "領域情報" (`tab`, named tabStorage) at `index` of its
    // pages, filled by a new frame named fraStorage.
    static TfraStorage *AddPage(QTabWidget *pages, int index, QWidget *&tab);

    // The owner's operations.
    void LoadStorage(const QString &owner, const QString &name);
    void LoadStorageDetails();
    void SaveOriginal();
    // Shows the first failed check and ends the action with the silent
    // abort; returns when the input is valid.
    void CheckInput();
    bool NeedsRecreate() const;
    // The loaded partitions and subpartitions deleted from the grids (their
    // rows go with the ALTER that drops them).
    QStringList DroppedPartitions() const;
    // The LOB (c) STORE AS clauses of a table's LOB columns as the
    // dictionary holds them.
    void GetLobStorageDDL(const QString &owner, const QString &table, QStringList &lines) const;
    void GetStorageDDL(QStringList &lines);
    // The storage clauses of the values as loaded (SaveOriginal).
    void GetOriginalStorageDDL(QStringList &lines) const;
    void GetAlterStorageDDL(QStringList &lines) const;
    void GetPartitionAlterDDL(QStringList &lines) const;
    void LoadLocalPartitions();
    int GetStorageType() const;
    int GetTablePartitionType(const QString &owner, const QString &table);
    void LoadClusterColumns();

    // The values the controls hold, and the controls set from values.
    TStorageValues Values() const;
    void ShowValues(const TStorageValues &v);
    const TStorageModel &Model() const { return m_model; }
    // Where the dictionary is read and which release it is; by default the
    // owner's connection window.
    void SetDictReader(TDictReader reader) { m_reader = std::move(reader); }
    // The table editor tells an index-organized table before the details load.
    void SetIndexOrganized(bool on) { m_model.Context.IndexOrganized = on; }
    void SetServerVersion(int version, int full)
    {
        m_model.Context.ServerVersion = version;
        m_model.Context.ServerVersionFull = full;
    }

    // Handlers.
    void cmbStorageTypeChange();
    void btnFieldClick(bool sub);
    void btnPartInsClick(bool sub);
    void btnPartDelClick(bool sub);
    void chkOverFlowClick();
    void cmbTBSDropDown(TvnComboBox *box);
    void cmbClusterDropDown();
    void cmbClusterExit();
    void OnChange();

    // Storage type strip.
    QWidget *pnlStorageType = nullptr;
    QLabel *lblStorageType = nullptr;
    TvnComboBox *cmbStorageType = nullptr;
    TvnCheckBox *chkCache = nullptr;
    TvnCheckBox *chkLogging = nullptr;
    TvnCheckBox *chkRowMovement = nullptr;
    TvnCheckBox *chkCompress = nullptr;
    QStackedWidget *pagStorage = nullptr;
    // Default page.
    QWidget *tabDefault = nullptr;
    TvnComboBox *cmbTBS = nullptr;
    TvnNumEdit *txtInit = nullptr;
    TvnComboBox *cmbInit = nullptr;
    TvnNumEdit *txtNext = nullptr;
    TvnComboBox *cmbNext = nullptr;
    TvnNumEdit *txtPctInc = nullptr;
    TvnNumEdit *txtMin = nullptr;
    TvnNumEdit *txtMax = nullptr;
    QLabel *lblList = nullptr;
    TvnNumEdit *txtList = nullptr;
    QLabel *lblListG = nullptr;
    TvnNumEdit *txtListG = nullptr;
    QLabel *lblBufPool = nullptr;
    TvnComboBox *cmbBufPool = nullptr;
    TvnNumEdit *txtPctFree = nullptr;
    QLabel *lblPctUsed = nullptr;
    TvnNumEdit *txtPctUsed = nullptr;
    QLabel *lblPctUsed2 = nullptr;
    TvnNumEdit *txtTrnInit = nullptr;
    TvnNumEdit *txtTrnMax = nullptr;
    TvnCheckBox *chkMapping = nullptr;
    QLabel *lblPctThreshold = nullptr;
    TvnNumEdit *txtPctThreshold = nullptr;
    QLabel *lblPctThreshold2 = nullptr;
    TvnCheckBox *chkOverFlow = nullptr;
    QGroupBox *grpOverFlow = nullptr;
    TvnComboBox *cmbIOTTBS = nullptr;
    TvnNumEdit *txtIOTInit = nullptr;
    TvnComboBox *cmbIOTInit = nullptr;
    TvnNumEdit *txtIOTNext = nullptr;
    TvnComboBox *cmbIOTNext = nullptr;
    TvnNumEdit *txtIOTPctInc = nullptr;
    TvnNumEdit *txtIOTMin = nullptr;
    TvnNumEdit *txtIOTMax = nullptr;
    TvnNumEdit *txtIOTList = nullptr;
    TvnNumEdit *txtIOTListG = nullptr;
    TvnComboBox *cmbIOTBufPool = nullptr;
    TvnNumEdit *txtIOTPctFree = nullptr;
    TvnNumEdit *txtIOTPctUsed = nullptr;
    TvnNumEdit *txtIOTTrnInit = nullptr;
    TvnNumEdit *txtIOTTrnMax = nullptr;
    // Partition page.
    QWidget *tabPartition = nullptr;
    QSplitter *splPartition = nullptr;
    QWidget *pnlPartition = nullptr;
    QWidget *pnlPartitionHeader = nullptr;
    TvnStrEdit *txtPartItem = nullptr;
    QToolBar *tolField = nullptr;
    QToolButton *btnField = nullptr;
    QToolButton *btnPartIns = nullptr;
    QToolButton *btnPartDel = nullptr;
    TvnStringGrid *grdPartition = nullptr;
    QWidget *pnlSubPartition = nullptr;
    QWidget *pnlSubPartitionHeader = nullptr;
    TvnStrEdit *txtSubPartItem = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *btnSubField = nullptr;
    QToolButton *btnSubPartIns = nullptr;
    QToolButton *btnSubPartDel = nullptr;
    TvnStringGrid *grdSubPartition = nullptr;
    // Cluster page.
    QWidget *tabCluster = nullptr;
    TvnComboBox *cmbCluster = nullptr;
    QTreeWidget *lstColumn = nullptr;
    // Temporary page.
    QWidget *tabTemporary = nullptr;
    QGroupBox *grpOnCommit = nullptr;
    TvnRadioButton *rdoTransaction = nullptr;
    TvnRadioButton *rdoSession = nullptr;

private:
    TvnForm *ownerForm() const;
    TDictReader reader() const;
    void setChanged();
    QString baseOwner() const;
    QString baseTable() const;
    void applyVisibility();
    void paintInapplicable();
    QList<TGridRow> gridRows(const TvnStringGrid *grid) const;
    void showGridRows(TvnStringGrid *grid, const QList<TGridRow> &rows);
    void gridTextSet(TvnStringGrid *grid, int col, int row);
    TStorageContext context() const;
    TStorageOutput output() const;

    TStorageModel m_model;
    TDictReader m_reader;
    bool m_loading = false;
    // Kept as shown: no box edits it.
    QString m_keyCompress;
};

} // namespace vn
