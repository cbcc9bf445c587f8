#pragma once

// The index editor: an index on table columns, on a cluster or on
// expressions, unique, bitmap or reverse, visible or not, with its storage
// and partitions; creates indexes, alters them where the server allows it,
// re-creates them where it does not, and prints or saves their CREATE text.

#include "editors/objects/vnobjedit.h"
#include "editors/tables/vnindexddl.h"
#include "editors/tables/vnloadstate.h"
#include "main/vnfactory.h"

class QFrame;
class QLabel;
class QPainter;
class QStackedWidget;
class QToolButton;

namespace vn
{

class TfraStorage;
class TvnCheckBox;
class TvnListBox;
class TvnStringGrid;

class TfrmIndex : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &IndexKind();

    // An interactive editor; an empty name makes a new index, on `tableName`
    // when one is given. Ends with the silent abort when the window is
    // already open or the index cannot be read.
    TfrmIndex(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage,
              const QString &tableName);
    // Writes the index's CREATE text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    int GetIndexType() const;
    TIndexValues Values() const;
    void LoadTableColumns();
    // The CREATE text into a file (WriteLinesTo).
    void SaveScript(const QString &fileName);

    void Compile(QObject *sender) override;
    void UpdateActions() override;

    // Handlers.
    void cmbIndexTypeSelect();
    void tableBoxExit();
    void btnInsClick();
    void btnDelClick();
    void actPrintExecute();
    void actSaveExecute();

    // The share of deleted leaf rows among all leaf rows of the index, of
    // its partition when one is given, else of its subpartition when one
    // is given, as the server's structure validation finds it; 0 without
    // statistics. Sets the hints of the whole index's bar.
    double GetFragmentation(const QString &owner, const QString &index,
                            const QString &subpartition, const QString &partition);
    // Rebuilds the index, its partitions or its subpartitions as the
    // storage type has it, after the question, and measures again.
    void btnRebuildClick();
    // The whole index's figure as the bar shows it.
    double Fragmentation() const { return m_fragmentation; }

    TvnComboBox *cmbTableOwner = nullptr;
    TvnComboBox *cmbTableName = nullptr;
    QLabel *lblTableName = nullptr;
    TvnComboBox *cmbIndexType = nullptr;
    TvnCheckBox *chkUnique = nullptr;
    TvnCheckBox *chkBitmap = nullptr;
    TvnCheckBox *chkReverse = nullptr;
    TvnCheckBox *chkVisibility = nullptr;
    QStackedWidget *pagIndexType = nullptr;
    QWidget *tabNormal = nullptr;
    QWidget *tabCluster = nullptr;
    QWidget *tabFunc = nullptr;
    TvnListBox *lstTabCol = nullptr;
    TvnListBox *lstIdxCol = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    TvnMemo *txtFunc = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    QFrame *pnlFragmentation = nullptr;
    QLabel *lblFragmentation = nullptr;
    QLabel *lblFragmentation2 = nullptr;
    QToolButton *btnRebuild = nullptr;
    QToolButton *btnRebuild2 = nullptr;
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    access::TvnOraQuery *qryIndex = nullptr;
    access::TvnOraQuery *qryTabCol = nullptr;
    access::TvnOraQuery *qryIdxCol = nullptr;
    access::TvnOraQuery *qryIdxExp = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void CheckValues() override;
    void KindChangedIsNew() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a re-creation rebuilds of the index, and its reading at the
    // last load.
    QList<TLoadAspect> loadAspects() const;
    TLoadRows m_loadState;
    // The tablespace the index moves to by a rebuild (empty: none): an
    // index of no partitions whose storage changed only there.
    QString rebuildTablespace() const;
    TfrmIndex(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    void applyType(bool empty);
    void fillTableNames();
    bool visibilityKnown() const;
    void createFragmentation();
    // The figures of every partition and subpartition row, and of the whole
    // index while its default storage page is in view.
    void measureFragmentation();
    void placeFragmentationBar();
    int figureColumn(const TvnStringGrid *grid) const;
    // Measures the partition or subpartition of the grid row and shows it.
    void measureRow(TvnStringGrid *grid, int row);
    void drawFragmentationCell(TvnStringGrid *grid, QPainter *painter, int col, int row,
                               const QRect &rect);
    double m_fragmentation = 0;
    QString m_tableName;
    // The owner a script's copy goes to; empty for the object's own.
    QString m_targetOwner;
    // A copy made on another table of the same owner (a table's
    // re-creation builds its indexes on the new table).
    QString m_targetTable;
    // A domain index's indextype (prefix and quoted name) and parameters.
    QString m_indexType;
    QString m_parameters;
    // What the column list shows and the snapshots of the lists.
    QString m_shownOwner;
    QString m_shownTable;
    QString m_savedColumns;
    QString m_savedFunc;
    bool m_loading = false;
    bool m_fromStorage = false;
};

// Registers the index and constraint editors with the window factories.
void RegisterIndexEditors();

} // namespace vn
