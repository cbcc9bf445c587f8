#pragma once

// The user-command editor: the command documents of DataDir + "USERCMD/",
// listed in command order, loaded, saved, added, deleted and reverted; the
// main window's user-command menus are rebuilt when it closes.

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QKeySequenceEdit;
class QLineEdit;
class QListWidget;
class QToolBar;

namespace vn
{

class TvnMemo;

// One command document as the editor writes it.
struct TvnUserCommandDoc
{
    int Seq = 0;
    QString Name;
    int ShortCut = 0; // virtual-key code + 0x2000 Shift + 0x4000 Ctrl + 0x8000 Alt
    bool Dialog = false;
    bool SQLWindow = false;
    bool Error = false;
    QString SQL;
};

// The document in the program's envelope, UTF-8 with a declaration; the SQL
// with every line followed by CR LF.
QByteArray UserCommandDocument(const TvnUserCommandDoc &doc);
// Writes it whole or not at all. Throws std::runtime_error.
void WriteUserCommandFile(const QString &file, const TvnUserCommandDoc &doc);
// Reads a document for editing (a missing version is refused). Throws
// EDocumentError.
TvnUserCommandDoc ReadUserCommandFile(const QString &file);
// Whether a command name can be a file name of the folder: not blank, no
// path separator, no character a file name cannot hold, not "." or "..".
bool IsValidCommandName(const QString &name);

class TfrmUserCommand : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUserCommand(QWidget *parent);

    // Runs the editor modally, then the main window rebuilds its menus
    // (also when the editor fails to open).
    static void Execute();
    // The folder of the documents (DataDir + "USERCMD/").
    static QString Folder();

    void ListCommands();
    void LoadCommand();
    // False when refused (nothing written).
    bool SaveCommand();
    bool Modified() const { return m_modified; }
    void UpdateActions();

    QToolBar *tlbCommand;
    QAction *actSave, *actAdd, *actDelete, *actRefresh, *actExit;
    QListWidget *lstCommand;
    QLineEdit *txtName, *txtSeq;
    QKeySequenceEdit *hotCommand;
    QCheckBox *chkDialog, *chkSQLWindow, *chkError;
    TvnMemo *txtSQL;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void sortList();
    void lstCommandClick();
    void setModified();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    // Asks before pending edits are dropped: false to stay.
    bool askToSave();

    int m_loaded = -1;
    QString m_loadedName;
    bool m_modified = false;
    bool m_loading = false;
};

void RegisterUserCommandEditor();

} // namespace vn
