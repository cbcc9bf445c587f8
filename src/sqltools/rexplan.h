#pragma once

// The plan and statistics frame: for one statement, the execution plan the
// server chooses (read from the plan table inside a savepoint that is rolled
// back) and the differences of ten counters of the user's own session that
// running it costs (read from the connection window's background session,
// the statement itself undone by a second savepoint). The plan goes to the
// clipboard, to a workbook, or opens the editors of the objects it names.
//
// The frame lives on a form of the editor base (TvnForm) bound to a
// connection window; it finds that form through its parents. Its queries run
// on the window's main connection; a host whose connection changes points
// them elsewhere with SetDatabaseName.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QHeaderView;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

class TfrmObject;
class TvnForm;
class TvnTreeNode;
class TvnTreeView;

// The logic of the frame that needs no widget.
namespace explantext
{

// The ten counters read from the server, in the order of the statistics
// list; the list's eleventh row is the frame's own row count.
const QStringList &StatisticNames();
// The description shown beside each of the eleven rows.
const QStringList &StatisticDescriptions();

// The plan table as it goes into the statements: a plain name, optionally
// owner-qualified, as the user typed it (so that the server's case rules
// apply); anything else quoted as one identifier, so that the setting can
// only ever name a table.
QString PlanTableSQLName(const QString &setting);

QString PlanDeleteSQL(const QString &planTable, const QString &statementId);
QString ExplainSQL(const QString &planTable, const QString &statementId,
                   const QString &statementText);
// The plan query's COST and BYTES columns: the server keeps them from 7.3
// on; below it the two read as blanks.
QString PlanCostColumns(bool withCost);
QString PlanQuerySQL(const QString &planTable, const QString &statementId,
                     const QString &costColumns);
QString StatisticsSQL(qint32 sid);

// One row of the plan query.
struct TPlanRow {
    int Depth = 0;
    QString Operation, Options, ObjectOwner, ObjectName, Cost, Bytes, Optimizer;
};
// The depth column as the plan query gives it; 0 when it is not a number.
int PlanDepth(const QString &text);
// What a node shows: its text and its sub-items (object, COST, BYTES).
QString PlanNodeText(const TPlanRow &row);
QStringList PlanSubItems(const TPlanRow &row);
// The parent of each row in the tree that the rows build (-1 a root), and
// the tree level each gets. A row deeper than the one before hangs under
// that one; a shallower one under the last earlier node whose level is
// below its depth (the first node when there is none).
struct TPlanShape {
    QList<int> Parents;
    QList<int> Levels;
};
TPlanShape PlanShape(const QList<int> &depths);

// The level mark of the copy and the workbook: two blanks per level and
// "┗", nothing for a root.
QString PlanLevelPrefix(int level);
// A field of the copy: every tab and every CR LF one blank.
QString PlanCopyField(const QString &text);
// A workbook cell: every CR LF one blank.
QString PlanCellText(const QString &text);

// A statement the statistics may run: one that the rollback to the savepoint
// undoes, a query or DML (OCI's statement types 1 to 4, and MERGE, which
// servers before OCI had a type for it answer as unknown).
bool MeasurableStatement(int statementType, const QString &text);

// The owner and name of the object text of a plan node; no owner when the
// text has no ".".
struct TPlanObject {
    QString Owner, Name;
};
TPlanObject PlanObjectOf(const QString &objectText);
// The ALL_OBJECTS lookup of a node's object, with :NAME and :OWNER.
QString PlanObjectLookupSQL(bool hasOwner);

} // namespace explantext

class TfraExplan : public QWidget
{
    Q_OBJECT
public:
    explicit TfraExplan(QWidget *owner);
    ~TfraExplan() override;

    // The statement to explain and measure; a text beginning with "create"
    // is prepared without looking for bind variables. The host may assign
    // qryData's parameters afterwards.
    void SetStatement(const QString &text);
    // The prepared text; empty when there is nothing to run.
    QString StatementText() const { return m_statementText; }
    // The plan when btnPlan is down, then the statistics when btnStat is.
    // Errors of either reach the caller.
    void Execute();
    void ShowPlan();
    void ShowStatistics();
    void InitStatistics();

    // Closes both queries and points them at that connection. Execute runs
    // them on the owner form's connection window's main connection, where
    // the savepoints are: a host that moves to another connection moves its
    // form there too (TvnForm::SetObjectWindow).
    void SetDatabaseName(const QString &name);
    // The owner form's connection window; the silent abort when the frame
    // is not on a form bound to one.
    TfrmObject *ObjectWindow() const;

    // --- Handlers.
    void btnPlanClick();
    void btnStatClick();
    void btnCopyClick();
    void btnExcelClick();
    void lstPlanDblClick();

    // --- Components.
    QToolBar *tolLeft = nullptr;
    QToolButton *btnStat = nullptr, *btnPlan = nullptr, *btnExcel = nullptr, *btnCopy = nullptr;
    QWidget *pnlBody = nullptr;
    QTreeWidget *lstStat = nullptr;
    QSplitter *spl1 = nullptr;
    QWidget *pnlPlan = nullptr;
    QHeaderView *hedPlan = nullptr;
    TvnTreeView *lstPlan = nullptr;
    std::unique_ptr<access::TvnOraQuery> qryData, qryPlan;

private:
    TvnForm *ownerForm() const;
    void buildComponents();
    // The plan nodes in tree order with their levels.
    QList<QPair<TvnTreeNode *, int>> planNodes() const;

    QString m_statementText;
};

} // namespace vn
