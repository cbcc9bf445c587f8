#pragma once

// The import of saved connections of older installations: the lists those
// versions kept under their own registry keys, read from a registry export
// the user gives, shown for choosing, and merged into the current list. The
// passwords go to the secret store, never into the registry.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QAction;
class QToolBar;

namespace vn
{

class SecretStore;
class TvnListView;
class TvnRegFile;
namespace platform
{
class Registry;
}

// One entry of an older list.
struct TvnOldConnection
{
    QString Version; // the key name of the version ("VN8R")
    QString UserID, Database, Password, Mode, OS;
};

// The older versions in the order they are scanned: key name and the
// uninstall entry that proves the version was installed.
struct TvnOldVersion
{
    QString KeyName;
    QString UninstallName;
};
QList<TvnOldVersion> OldVersionTable();
// The own version's key and number.
QString OwnVersionKey();
int VersionNumber(const QString &keyName);

// The password an older version stored, or an empty one when the text is
// not of that encoding.
QString DecodeOldPassword(const QString &stored);

// Every importable entry of the file, in scan order. When the file holds
// the machine's keys, a version counts only when its uninstall entry is
// there; an export of the user's keys alone is taken at its word.
QList<TvnOldConnection> ScanOldConnections(const TvnRegFile &file);

// Merges entries into the current list: an entry whose user and server
// (exactly) the list already has is skipped; the others get the lowest
// free "DB" numbers after the names in use and are appended to "Sort",
// their passwords put into the secret store. `listed` holds the user and
// server of every entry of the logon dialog's list and grows with each
// import. Returns how many were added.
int MergeOldConnections(platform::Registry &registry, SecretStore &store,
                        const QList<TvnOldConnection> &entries,
                        QList<QPair<QString, QString>> &listed);

class TfrmConnection : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConnection(QWidget *parent = nullptr);
    ~TfrmConnection() override;

    // Scans the file, lets the user choose and merges the chosen entries
    // into the current list; the logon dialog's list gets an item for each.
    // True when entries were imported. Ends with the silent abort when the
    // file has nothing to import or nothing was chosen.
    static bool Execute(TvnListView *logonList, const QString &regFile, QWidget *parent = nullptr);

    // Asks for the registry export of the older installation; empty after
    // Cancel. A prompt can stand in for the dialog (tests).
    using FilePrompt = std::function<QString(QWidget *parent)>;
    static QString PromptRegistryFile(QWidget *parent);
    static FilePrompt SetFilePrompt(FilePrompt prompt);

    void SetEntries(const QList<TvnOldConnection> &entries);
    QList<TvnOldConnection> SelectedEntries() const;

    TvnListView *lstUserID = nullptr;
    QToolBar *tolImport = nullptr;
    QAction *actImport = nullptr, *actExit = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void readLayout();
    void writeLayout();
    QList<TvnOldConnection> m_entries;
};

} // namespace vn
