#pragma once

// The index adviser "インデックスアドバイザ": one SELECT, UPDATE or DELETE
// explained, the indexes of its tables shown with whether the plan uses
// them, and indexes proposed from the columns its conditions compare; the
// proposals are created through the DDL preview, renamed or tried for their
// cost with a trial index that never stays behind; existing indexes are
// opened, dropped, made visible or invisible.

#include "main/vnforms.h"
#include "tuning/vnadviser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

class TvnMemo;
class TvnNumEdit;
class TvnStringGrid;
class TvnTreeNode;
class TvnTreeView;

// An index the plan uses.
struct TvnIndexList {
    QString Owner;
    QString IndexName;
};

class TfrmIndexAdviser : public TvnForm
{
    Q_OBJECT
public:
    explicit TfrmIndexAdviser(TfrmObject *connection);
    ~TfrmIndexAdviser() override;

    // --- Actions.
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actExitExecute();
    void actCreateExecute();
    void actTestExecute();
    void actNameChangeExecute();
    void actOpenIndexExecute();
    void actDropIndexExecute();
    void actVisibleExecute(bool visible);
    void cmbDBNameChange();
    void UpdateActions();

    // Explains the statement of the editor into the plan table; true when
    // the plan was written.
    bool ExecutePlan();

    void DBChange() override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    QString WindowKey() const override { return u"INDEXADVISER"_qs; }

    // The position in the SQL history the editor shows; -1 for none.
    int HistoryIndex = -1;
    // The indexes the last explained plan used.
    QList<TvnIndexList> UsedIndexes;

    // The rename dialog; tests stand in. False after Cancel.
    using TNameInput = std::function<bool(QWidget *parent, QString &name)>;
    static TNameInput &NameInput();
    // Called between the statements of the cost test with the statement
    // about to run; tests make it fail there.
    using TCostStep = std::function<void(const QString &statement)>;
    static TCostStep &CostStep();

    // --- Components.
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr, *btnPrev = nullptr, *btnNext = nullptr, *btnLog = nullptr,
                *btnExit = nullptr;
    QWidget *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    TvnNumEdit *txtColCount = nullptr;
    QSplitter *splMain = nullptr;
    QWidget *pnlSQL = nullptr;
    QSplitter *splParam = nullptr;
    TvnMemo *txtSQL = nullptr;
    TvnStringGrid *grdParam = nullptr;
    QWidget *pnlIndex = nullptr;
    TvnTreeView *lstIndex = nullptr;
    QWidget *pnlNewIndex = nullptr;
    TvnTreeView *lstNewIndex = nullptr;
    QWidget *pnlButton = nullptr;
    QPushButton *btnCreate = nullptr, *btnTest = nullptr;
    QMenu *popIndex = nullptr, *popNewIndex = nullptr;
    QAction *actExec = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLog = nullptr,
            *actExit = nullptr;
    QAction *actCreate = nullptr, *actTest = nullptr, *actNameChange = nullptr;
    QAction *mnuOpen = nullptr, *mnuDrop = nullptr, *mnuVisible = nullptr, *mnuInvisible = nullptr;
    access::TvnOraQuery *qrySQL = nullptr;
    access::TvnOraQuery *qryIdxExp = nullptr;

    // The proposal of a node of lstNewIndex; nullptr for a table node.
    const adviser::TvnProposal *ProposalOf(QTreeWidgetItem *item) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void fillConnections();
    // Fills the bind grid from the statement's parameters and binds them;
    // ends with the silent abort while values are missing.
    void CheckBind();
    QStringList statementLines(bool allowSelection) const;
    QList<QStringList> rows(const QString &sql, const QStringList &values);
    void showExistingIndexes(const QList<adviser::TvnFromTable> &from, bool &dualSeen);
    void showProposals();
    // The plan's cost of the editor's statement, explained inside a
    // savepoint; -1 when there is none.
    qint64 planCost();
    void rollbackToSavepoint();
    TvnTreeNode *selectedIndexNode() const;
    const adviser::TvnProposal *selectedProposal() const;

    QList<adviser::TvnTableNode> m_tables;
    QList<adviser::TvnProposal> m_proposals;
    bool m_gridShown = false;
};

// Registers the index adviser with the window factories.
void RegisterIndexAdviser();

} // namespace vn
