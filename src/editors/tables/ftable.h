#pragma once

// The table editor: a relational or object table's columns, comment,
// storage, privileges and dependencies, and the tree of its constraints,
// indexes and triggers, from which those are opened, created, dropped,
// enabled and disabled. Column changes go through the preview and execution
// windows as ALTER statements (vntableddl).

#include "editors/objects/vnobjedit.h"
#include "editors/tables/vnloadstate.h"
#include "editors/tables/vnmviewlogddl.h"
#include "editors/tables/vntableddl.h"
#include "main/vnfactory.h"

#include <functional>
#include <optional>

class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

namespace vn
{

namespace platform
{
class Worksheet;
}

class TfraStorage;
class TfrmTable;
struct TDependSource;
using TTableDocWriter = std::function<void(TfrmTable &table, const QString &definition,
                                           platform::Worksheet &sheet)>;
// Writes the definition sheet of the table an editor shows into a workbook
// the user chooses.
using TTableReportClick = std::function<void(TfrmTable &table, const QString &definition)>;
class TfraDataPage;
class TvnInplaceEditor;
class TvnStringGrid;
class TvnTreeNode;
class TvnTreeView;

class TfrmTable : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &TableKind();

    // The columns of grdColumn.
    enum { colName, colType, colSize, colNotNull, colDefault, colComment, colCount };
    // The images of the tree's nodes: the object-kind codes.
    enum { nodeConstraint = 66, nodeIndex = 46, nodeInvisibleIndex = 115, nodeTrigger = 57 };
    // The sub-items of a tree node.
    enum { subType, subParameter, subState, subOwner };

    // An interactive editor; an empty name makes a new table. Start pages:
    // 1 source, 2 data, 3 dependencies, 4 privileges, else the definition.
    // Ends with the silent abort when the window is already open or the
    // table cannot be read.
    TfrmTable(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage,
              int rowLimit);
    ~TfrmTable() override;

    // Script mode: writes the table's CREATE text, by the script options its
    // rows as INSERT statements (into the stream or the data files) and,
    // with `args.IncludeIndexes`, its indexes; for a copy target the text
    // and the rows name the copy, which takes at most its primary key. A
    // missing table writes nothing.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);
    // Loads the table without a window and hands it to the writer; a
    // missing table writes nothing.
    static void CreateDocSheet(TfrmObject *objectWindow, const QString &definition, const QString &owner,
                               const QString &name, platform::Worksheet &sheet, const TTableDocWriter &writer);

    // The grid's column rows as the builders take them, and as loaded.
    QList<TTableColumn> GridColumns() const;
    const TTableLoaded &LoadedColumns() const { return m_loaded; }
    // The definition the builders take; `withUsingIndex` reads the USING
    // INDEX clauses of the keys too (a load of the constraint editor each).
    TTableDefinition Definition(bool withUsingIndex = false) const;

    // Reads the tree from the dictionary; only the roots for a new table.
    void BuildConstraintTree();
    // The definition-sheet entries of the object and output menus, one per
    // table definition; they stay off while no report writer is installed.
    void BuildReportMenu();
    // Writes the definition sheet of that definition through the installed
    // report writer; nothing for an empty name.
    void ReportMenuClick(const QString &definition);

    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void UpdateActions() override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // Column grid handlers.
    void grdColumnSelectCell(int col, int row);
    void grdColumnShowEditor(int col, TvnInplaceEditor *editor, int row);
    void grdColumnSetEditText(int col, int row, const QString &value);
    void grdColumnGetPickListItems(int col, int row, QStringList &items);
    void grdColumnEditButtonClick();
    void btnColInsertClick();
    void btnColDeleteClick();
    void actColUpExecute();
    void actColDownExecute();
    bool actColUpUpdate() const;
    bool actColDownUpdate() const;
    // Whether a cell takes typing: the NOT NULL box is clicked instead, a
    // row needs a name before its type, and only some types a size.
    bool CellEditable(int col, int row) const;

    // Other handlers.
    void actTableDeleteExecute();
    bool actDataGenerateUpdate() const;
    void actDataGenerateExecute();
    bool actOutputUpdate() const;
    void actPrintExecute();
    void actSaveExecute();

    // Tree handlers.
    void popConstPopup();
    void mnuConstOpenClick();
    void mnuConstNewClick();
    void mnuConstDeleteClick();
    void mnuConstEnableClick();
    void mnuConstDisableClick();

    QStringList ChosenColumns;
    QStringList PrimaryKeyColumns;
    QStringList DataTypeList;
    QString TypeOwner;
    QString TypeName;
    bool HasTypeColumns = false;
    // The copy a script names instead of the table (both set or none).
    QString TargetSchema;
    QString TargetName;
    bool CopyWithIndexes = false;

    QWidget *tabData = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    TfraDataPage *fraDataPage = nullptr;
    QWidget *pnlDefine = nullptr;
    QSplitter *spl1 = nullptr;
    QWidget *pnlFieldTop = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *btnColInsert = nullptr;
    QToolButton *btnColDelete = nullptr;
    QToolButton *btnColUp = nullptr;
    QToolButton *btnColDown = nullptr;
    TvnStrEdit *txtComment = nullptr;
    TvnStringGrid *grdColumn = nullptr;
    QWidget *pnlConst = nullptr;
    TvnTreeView *lstConst = nullptr;
    QMenu *popConst = nullptr;
    QAction *mnuConstOpen = nullptr;
    QAction *mnuConstDelete = nullptr;
    QAction *mnuConstNew = nullptr;
    QAction *mnuConstEnable = nullptr;
    QAction *mnuConstDisable = nullptr;
    QAction *actColUp = nullptr;
    QAction *actColDown = nullptr;
    QAction *actDataGenerate = nullptr;
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    QMenu *popOutput = nullptr;
    access::TvnOraQuery *qryTable = nullptr;
    access::TvnOraQuery *qryColumn = nullptr;
    access::TvnOraQuery *qryConst1 = nullptr;
    access::TvnOraQuery *qryConst2 = nullptr;
    access::TvnOraQuery *qryConst3 = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    void LoadKindPage() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void CheckValues() override;
    void KindChangedIsNew() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The script-mode construction.
    TfrmTable(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void writeScriptRows(QIODevice &out);
    void writeScriptIndexes(QIODevice &out);
    void createDefinition();
    void createTree();
    void loadColumns();
    void applyCellRules(int row);
    QString quotedName() const;
    // Makes the table again as the controls show it, beside the old one,
    // with its rows, dependents and grants, and only then puts it in the
    // old one's place (vntablerecreate).
    void recreate();
    // After a re-creation given up with the table as it was: the edits go
    // to the clipboard as the CREATE TABLE they asked for (the source
    // page's text as typed), so that nothing later acts on a shape the
    // server does not hold. The sentence that says so.
    QString setEditsAside();
    // Refuses, with the cell focused, a definition the server would refuse
    // or the rows could not take (where the rows can tell).
    void checkRecreateDefinition(const TTableDefinition &definition);
    // At the open of a table: a re-creation a killed run left unfinished is
    // finished (when the user agrees), a copy it left is reported.
    void recoverInterrupted();
    // The connection as the dependants' statements read the dictionary:
    // each query with the same binds asked once.
    TDependSource dependSource() const;
    // The table's materialized view log as the dictionary describes it.
    std::optional<TMViewLogShape> mviewLogShape();
    // The table's grants, column grants included; roles are told apart.
    QList<TTableGrant> tableGrants();
    // What a re-creation rebuilds of the table, and the reading of it at
    // the last load.
    QList<TLoadAspect> loadAspects() const;
    // What another session changed since the load, read through `read`
    // (the session that holds the table, during a re-creation).
    QStringList changedSinceLoad(const TDictReader &read);
    // Says what changed and loads the table as the server holds it now;
    // ends with the silent abort.
    [[noreturn]] void refuseChanged(const QStringList &changes);
    // The tree's own statements changed what the tree shows: its part of
    // the reading follows.
    void rereadTreeState();
    // The kind of a tree node (its image), 0 for none.
    static int nodeKind(const QTreeWidgetItem *node);
    TvnTreeNode *selectedItem() const;
    // Whether an editor of the kind is registered with the window factories.
    static bool hasEditor(int kind);
    void openEditor(int kind, const QString &owner, const QString &name, bool isNew);
    // Asks, runs the statement, then reads the tree again.
    // Enables or disables the selected constraint or trigger, or makes the
    // selected index visible or invisible.
    void switchTreeItem(bool enable);
    void runTreeStatement(const QString &question, unsigned defaultButton, const QString &sql,
                          const QString &done);
    // The rows of a dictionary query of the tree, as texts.
    QList<QStringList> treeRows(const QString &sql, const QStringList &binds);

    TTableLoaded m_loaded;
    TLoadRows m_loadState;
    // What the tree shows of each constraint, by name, and each column's
    // own NOT NULL constraint, by column name, as read.
    QHash<QString, TTableConstraint> m_constraints;
    QHash<QString, TTableConstraint> m_notNullKeys;
    // The columns as read, by load position - 1: name and NOT NULL.
    QList<QPair<QString, bool>> m_loadColumns;
    // Script mode: the table was read.
    bool m_scriptLoaded = false;
    // A new table's grid and storage were set up; page changes keep them.
    bool m_newTyped = false;
    // Script mode writes the CREATE text in its parts (TTableCreateText):
    // what waits for the rows and what waits for the other tables.
    bool m_scriptParts = false;
    QStringList m_scriptAfterRows;
    QStringList m_scriptAfterTables;
    bool m_objectStatement = false;
    bool m_ownCompile = false;
    // The tree's stored height, applied once the window has its size.
    int m_constHeight = 0;
};

// Registers the table editor with the window factories, and its check of
// re-creations cut short with the logon.
void RegisterTableEditor();
// At a logon: each re-creation of a table of the window's server that a
// killed run left is answered as the table's open answers it, on that
// connection.
void RecoverTableRecreatesAtLogon(TfrmObject *w);

// The writer of a table's definition document (TTableDocWriter) fills the
// sheet from an editor that has loaded the table (its columns, comment,
// tree and storage frame) as the report definition of that name lays it
// out. While none is installed the table class offers no definition sheets,
// and the report command of the connection window passes tables by.
// Installs the writer (an empty one takes it away) and registers the table
// class again with or without its definition sheets; `click` serves the
// editors' own report entries (made from then on).
void SetTableDocWriter(TTableDocWriter writer, TTableReportClick click = {});

} // namespace vn
