#pragma once

// What the SQL catch window and the table access matrix share: the command
// tool bar (trace on and off, the run, the trace folder, the outputs, the
// exit) with the head of the window menu, the from-time pickers, the side
// bar of the statement commands, and those commands over the window's
// statement list (its plan in a new SQL window, the clipboard, a workbook).

#include "admin/vntoolform.h"

#include <QDateTime>

class QAction;
class QDateEdit;
class QLabel;
class QMenu;
class QTimeEdit;
class QToolBar;

namespace vn
{

class TvnListView;

class TvnTraceToolForm : public TvnToolForm
{
    Q_OBJECT
public:
    // The date of dtpFromDate with the time of dtpFromTime.
    QDateTime FromTime() const;
    // The trace folder stored for the connection's server (empty: none).
    QString TraceFolder() const;

    void actStartTraceExecute();
    void actEndTraceExecute();
    void actSelectFolderExecute();
    void actExplanExecute();
    void actSQLCopyExecute();
    void actExcelExecute();
    void actCopyExecute();
    // The outputs follow the rows, the statement commands the selection.
    virtual void UpdateActions();

    // The commands, and the connection box on a bar of its own that moves
    // below them when the window is too narrow for both.
    QToolBar *tolCmd = nullptr, *tolName = nullptr;
    QAction *actStartTrace = nullptr, *actEndTrace = nullptr, *actRefresh = nullptr,
            *actSelectFolder = nullptr, *actOutput = nullptr, *actExcel = nullptr,
            *actCopy = nullptr, *actExit = nullptr, *actExplan = nullptr, *actSQLCopy = nullptr;
    QMenu *popOutput = nullptr;
    QLabel *lblFromDate = nullptr, *lblFromDate2 = nullptr;
    QDateEdit *dtpFromDate = nullptr;
    QTimeEdit *dtpFromTime = nullptr;

protected:
    // `workbookKey` names the list's workbook output.
    TvnTraceToolForm(TfrmObject *connection, const char *className, const QString &title,
                     const QString &workbookKey);

    // The frame with the window menu, the commands and the tool bar; the menu
    // holds the trace and run commands, the tool's own items follow. The
    // commands are connected; the layout, for the tool's controls below.
    QVBoxLayout *CreateTraceFrame(const char *menuName, const QString &menuTitle, QMenu *&menu);
    // The from-time label, pickers and note, children of `parent`, for the
    // tool to lay out.
    void CreateFromTime(QWidget *parent);
    // The vertical bar of the plan and copy commands beside the statements.
    QToolBar *CreateStatementBar(QWidget *parent, const char *name);
    // The statement list the commands work on, set once it exists; its
    // double click and selection are connected.
    void SetStatementList(TvnListView *list, int sqlColumn);
    // The end of a tool's constructor: the folder asked for when the server
    // has none stored, the from-time at today's start, and the first load.
    void Start(TfrmObject *connection);
    // The folder of a run: the stored one, or one asked for this run only
    // (the stored choice is the folder command's); the silent abort when
    // none is chosen.
    QString RunFolder();
    // The first selected row's statement; empty without a selection.
    QString SelectedSQL() const;

    bool event(QEvent *e) override;

private:
    TvnListView *m_statements = nullptr;
    int m_sqlColumn = 0;
    QString m_workbookKey;
};

} // namespace vn
