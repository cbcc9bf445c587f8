#pragma once

// The definition editor: the Excel definition documents of the definition
// folder, one tab each, created, edited, renamed and deleted in a modal
// dialog. The main window rebuilds its report menu when it closes.

#include "datautil/vndefdoc.h"

#include <QDialog>

class QAction;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabBar;
class QToolBar;
class QToolButton;

namespace vn
{

class TvnStringGrid;

class TfrmXLSSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmXLSSetup(QWidget *parent = nullptr);

    // Runs the editor modally over the main window; the report menu is
    // rebuilt afterwards, also when an error ends the run.
    static void Execute();

    // Re-reads the folder into the tabs and shows the first definition.
    void ListDefinitions();
    // Shows the selected tab's document. A foreign or later document raises
    // EDocumentError; an unparsable one is shown and ends with the silent
    // abort. The fields stay reset either way.
    void LoadDefinition();
    // Shows the failure and focuses its control; false when one is found.
    bool ValidateDefinition();
    // Validates and writes the fields' document; false when nothing was
    // written (refused, or another definition not to be replaced).
    bool SaveDefinition();
    void LoadLayout();
    void SaveLayout();

    bool Modified() const { return m_modified; }
    // The three item grids: header, body, second body.
    TvnStringGrid *Grid(int group) const { return m_grids[group]; }

    QToolBar *tlbCommand = nullptr;
    QAction *actOk = nullptr, *actAdd = nullptr, *actDelete = nullptr, *actRefresh = nullptr,
            *actExit = nullptr;
    QTabBar *tabReport = nullptr;
    QComboBox *cmbDataType = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtXlsFile = nullptr;
    QToolButton *btnXLSFile = nullptr;
    QLineEdit *txtBodyTop = nullptr;
    QLineEdit *txtBodyCount = nullptr;
    QGroupBox *rdoOutputType = nullptr;
    QRadioButton *rdoOutput[2] = {};
    TvnStringGrid *grdHeaderCol = nullptr, *grdBodyCol1 = nullptr, *grdBodyCol2 = nullptr;
    QGroupBox *grpHeader = nullptr, *grpBody1 = nullptr, *grpBody2 = nullptr;
    QWidget *pnlBody = nullptr;
    // Per grid: add, delete, up, down.
    QAction *m_gridActions[3][4] = {};

    void cmbDataTypeSelect();
    void tabReportChange(int index);
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void btnXLSFileClick();
    // Moves the tab selection by one, through the same question as a click.
    void moveTab(int step);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    enum { colRow, colCol, colItem };
    TvnStringGrid *makeGrid(QGroupBox *group, int index, const char *prefix);
    void setModified();
    void updateActions();
    void clearGrid(TvnStringGrid *grid);
    void appendItem(TvnStringGrid *grid, const TvnDefItem &item);
    int selectedType() const;
    void gridAction(int group, int action);
    // Yes saves and lists again, No drops the edits; false for Cancel or
    // a save that did not go through.
    bool askToSave(bool &saved);
    void commitPendingEdit();

    TvnStringGrid *m_grids[3] = {};
    bool m_modified = false;
    bool m_loading = false;
    bool m_switching = false;
    int m_loadedTab = -1;
    QString m_loadedName;
    QString m_typeText;
    bool m_outputEnabled = false;
};

void RegisterXLSSetup();

} // namespace vn
