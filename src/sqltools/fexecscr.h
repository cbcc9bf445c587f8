#pragma once

// The script execution window: a list of script files run one after the
// other on the main connection of a chosen connection window, with a log of
// every script and statement.

#include "main/vnforms.h"

#include <QList>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;

namespace vn
{

class TfrmObject;
namespace access
{
class TvnOraQuery;
}
namespace execscript
{
struct TCompiledObject;
}

class TfrmExecScript : public TvnForm
{
    Q_OBJECT
public:
    explicit TfrmExecScript(TfrmObject *connection);

    // Appends files to the run list, sorted by path (a drop and a pick).
    void AddScripts(QStringList paths);
    QStringList Scripts() const;

    void actExecExecute();
    void actUpExecute();
    void actDownExecute();
    void actDeleteExecute();
    void actSelectExecute();
    void actExitExecute();
    void cmbDBNameChange();
    void DBChange() override;
    void UpdateActions();

    bool Running() const { return m_running; }
    // The log lines that report a failure (0-based), marked in the log.
    QList<int> ErrorLines;

    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr, *actUp = nullptr, *actDown = nullptr,
            *actDelete = nullptr, *actSelect = nullptr;
    QComboBox *cmbDBName = nullptr;
    QSplitter *spl1 = nullptr, *spl2 = nullptr;
    QListWidget *lstScript = nullptr;
    QLineEdit *cmbFolder = nullptr;
    QTreeView *lstFile = nullptr;
    // The folder's files the list cannot show, named with their bytes.
    QLabel *lblLeftOut = nullptr;
    QPlainTextEdit *txtLog = nullptr;
    // Runs each statement on the bound connection; reads the compilation
    // errors of what a statement stored with them.
    access::TvnOraQuery *qryExec = nullptr, *qryError = nullptr;

protected:
    QString WindowKey() const override { return QStringLiteral("EXECSCRIPT"); }
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void fillConnections();
    void moveSelected(int step);
    void log(const QString &line, bool error);
    void setFolder(const QString &folder);
    void showLeftOut();
    int execStatement(const QString &sql);
    QStringList compileErrors(const execscript::TCompiledObject &object);

    QFileSystemModel *m_files = nullptr;
    bool m_running = false;
};

void RegisterExecScriptWindow();

} // namespace vn
