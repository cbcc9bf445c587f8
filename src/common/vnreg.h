#pragma once

// The registry reader with defaults, the process-wide settings, folders and
// shared lists, and the routines that load the settings once at start and
// save them once at exit.

#include "common/vnsettings.h"
#include "platform/registry.h"

#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vn {

class SecretStore;

// The product's root key below HKEY_CURRENT_USER.
inline constexpr const char *RootKey = "\\Software\\Ostreva\\VN11R";
// The first settings version that keeps the window layouts under "GUI".
inline constexpr qint64 SettingsVersion = 80004;

// The settings store with read-with-default operations. Reads never throw: a
// missing value, one of another type or one that cannot be read gives the
// default. Writes throw platform::RegistryError.
//
// The reads and writes of the settings routines all pass through the raw*
// members, so that tests can make the store fail at a chosen point.
class TvnRegistry : public platform::Registry
{
public:
    explicit TvnRegistry(Root root = Root::CurrentUser);
    virtual ~TvnRegistry();

    // The key that the Read*/Write* operations below work on (absolute path).
    // Opening never creates a key: a missing key reads as all defaults and
    // writing creates it.
    void OpenKey(const QString &key);
    void CloseKey();
    QString CurrentKey() const { return m_key; }

    // Any non-zero integer is true.
    bool ReadBoolDef(const QString &name, bool def) const;
    // A 32-bit integer value; one outside the 32-bit range gives the default.
    qint32 ReadIntegerDef(const QString &name, qint32 def) const;
    // Only an 8-byte binary value (an IEEE double) is accepted.
    double ReadFloatDef(const QString &name, double def) const;
    // An empty text counts as missing and gives the default.
    QString ReadStringDef(const QString &name, const QString &def) const;
    // The text as stored, empty included; nothing when missing or unreadable.
    std::optional<QString> ReadStringOpt(const QString &name) const;
    // The bytes as stored; nothing when missing, of another type or unreadable.
    std::optional<QByteArray> ReadBinaryOpt(const QString &name) const;
    // Whether the key (an absolute path) exists; a store that cannot be read
    // has none.
    bool KeyExists(const QString &key) const;

    void WriteBool(const QString &name, bool value);
    void WriteInteger(const QString &name, qint32 value);
    void WriteFloat(const QString &name, double value);
    void WriteString(const QString &name, const QString &value);

protected:
    virtual std::optional<qint64> rawInteger(const QString &key, const QString &name) const;
    virtual std::optional<QString> rawString(const QString &key, const QString &name) const;
    virtual std::optional<QByteArray> rawBinary(const QString &key, const QString &name) const;
    virtual void rawWriteInteger(const QString &key, const QString &name, qint64 value);
    virtual void rawWriteString(const QString &key, const QString &name, const QString &value);
    virtual void rawWriteBinary(const QString &key, const QString &name, const QByteArray &value);

private:
    QString m_key;
};

// The absolute path of a subkey of the root key ("" gives the root key).
QString SettingsKey(const QString &subKey);

// Folders for the current user: ProgramDir, DocumentsDir (the documents
// location, else ProgramDir) and DataDir (the generic data location +
// "VN11R/", else ProgramDir). DocumentsDir and DataDir are created when
// missing; a failure to create them is not reported, the paths are used as
// computed. RegistryOracleHome is left empty.
TvnFolders ComputeFolders();

// The sorted reserved-word list: the user's words (value names under
// "RESERVE"), then the built-in words; a word that is there twice (without
// regard to case) is kept once, in its first form; sorted in locale order
// without regard to case.
QStringList BuildReservedWordList(const QStringList &userWords);
// The words of a list that are not built-in words: what "RESERVE" keeps.
QStringList UserReservedWords(const QStringList &words);

// Reads every setting into `settings`, in this order: the "Version" rule,
// the root key, "PRINTOPTION" ... "DBTEST", "RESERVE" into `reservedWords`
// and "EDITOR" (whose reserved-word list becomes `reservedWords`); last the
// passwords of the settings from `secrets`, after every password an older
// installation left in the registry has been moved there and removed from
// the registry. Never throws: whatever cannot be read takes its default.
// When the store itself cannot be read (a damaged file) the result is the
// store's error message, so that the caller can tell the user why every
// setting is back at its default; otherwise it is empty.
QString LoadSettings(TvnRegistry &registry, SecretStore &secrets, const TvnFolders &folders,
                     TvnSettings &settings, QStringList &reservedWords);
// What the program's start found of the settings store.
struct TvnSettingsStart
{
    // The store's own error, naming the file, when the settings could not be
    // read; empty when they were.
    QString Error;
    // Where the damaged file now lies; empty when it stayed in place.
    QString SetAsideAs;
};

// LoadSettings at the program's start. A damaged file (one whose error says
// so) is first moved aside, so that the settings start from their defaults
// in a new file and every later read and write works again. A file that
// cannot be read for another reason (busy, not readable, written by a newer
// version) stays where it is.
TvnSettingsStart LoadSettingsAtStart(TvnRegistry &registry, SecretStore &secrets,
                                     const TvnFolders &folders, TvnSettings &settings,
                                     QStringList &reservedWords);

// Writes every setting back, "RESERVE" last, as one transaction: on failure
// it throws platform::RegistryError and the store keeps its earlier contents.
// Then the passwords go to `secrets` (never to the registry).
void SaveSettings(TvnRegistry &registry, SecretStore &secrets, const TvnSettings &settings,
                  const QStringList &reservedWords);

// Writes back what this copy of the program changed since it loaded
// `loaded` (and `loadedWords`), as one transaction: a setting whose value
// differs, a list setting and the user's reserved words by the entries
// added and removed, applied to what the store holds now; and the settings
// the store has no value of yet, so that it holds them all. A second copy
// sharing the store keeps what it wrote meanwhile, whichever closes last.
// Then the passwords that changed go to `secrets`. Throws as SaveSettings.
void SaveSettingsChanges(TvnRegistry &registry, SecretStore &secrets, const TvnSettings &loaded,
                         const QStringList &loadedWords, const TvnSettings &settings,
                         const QStringList &reservedWords);

// Writes one group at once ("" the root key, "PRINTOPTION" ... "DBTEST",
// "SHORTCUT", "EDITOR"), so that a dialog's confirmed changes survive a
// crash; one transaction, platform::RegistryError on failure,
// std::invalid_argument for an unknown group. A group's password goes to
// `secrets`.
void SaveSettingsGroup(TvnRegistry &registry, SecretStore &secrets, const QString &subKey,
                       const TvnSettings &settings);

// Rebuilds a workspace list from "WORKSPACE" (never throws).
QList<TvnWorkSpace> LoadWorkSpace(TvnRegistry &registry);
// Rewrites "WORKSPACE" as subkeys "0", "1", ... in one transaction; throws
// platform::RegistryError and keeps the earlier entries on failure.
void SaveWorkSpace(TvnRegistry &registry, const QList<TvnWorkSpace> &list);
// Changes the favourites as the store holds them now, in one transaction:
// another copy of the program may have added, renamed or removed entries
// since this one read them, and keeps them. `change` edits the list, which is
// written back when it changed. Answers the list as it now stands; throws as
// SaveWorkSpace, the store keeping its entries.
QList<TvnWorkSpace> ChangeWorkSpace(TvnRegistry &registry,
                                    const std::function<void(QList<TvnWorkSpace> &list)> &change);

// One recorded step of a keyboard macro.
struct TvnMacroStep
{
    int Kind = 0; // 0 key press, 1 input-method commit
    int Key = 0;
    int Modifiers = 0;
    QString Text;
};
using TvnMacroSteps = QList<TvnMacroStep>;

// ---- Process-wide state, created on first use ------------------------------

// The one store rooted at the current user.
TvnRegistry &SettingsRegistry();
const TvnFolders &Folders();
const QString &ProgramDir();
const QString &DocumentsDir();
const QString &DataDir();
const QString &RegistryOracleHome();
// Set by the main window before `LoadSettings()`.
void SetRegistryOracleHome(const QString &home);

TvnSettings &Settings();
QStringList &SQLHistoryList();
QStringList &ReservedWordList();
TvnMacroSteps &SharedMacroList();
QList<TvnWorkSpace> &WorkSpaceList();

// The SQL history's files in the work folder: entries "SQLLOG" + n + ".SQL"
// (n from 1) and the index "SQLLOG.IDX" of their names, newest first. The
// index comes from disk, so every name is checked before it is used as a
// path: only entry names, any case, count.
inline constexpr const char *SQLHistoryIndexName = "SQLLOG.IDX";
QString SQLHistoryEntryName(int number);
// The entry's number, or 0 for anything that is not an entry name.
int SQLHistoryEntryNumber(const QString &name);
// The names of an index file's content, as the entry names are written,
// each once, at most `limit` of them.
QStringList ParseSQLHistoryIndex(const QByteArray &content, int limit);
// The index file of the folder read with ParseSQLHistoryIndex; a missing or
// unreadable file gives an empty list.
QStringList ReadSQLHistoryIndex(const QString &folder, int limit);
// Writes the names to the index file of the folder (created when missing)
// through a temporary file, so that a failed write leaves the old index
// whole, readable by its owner only. Throws std::runtime_error.
void WriteSQLHistoryIndex(const QString &folder, const QStringList &names);

// The lock of a file that two copies of the program share, held while a copy
// reads the file, changes it and writes it back, so that neither writes over
// the other's change. `path` names the lock file itself. Another copy holds
// it for one change of a few small files; a copy that died holding it leaves
// a lock its own check finds stale. Throws std::runtime_error, naming `what`
// and the lock, when it cannot be had.
class TvnSharedFileLock
{
public:
    TvnSharedFileLock(const QString &path, const QString &what);
    ~TvnSharedFileLock();
    TvnSharedFileLock(const TvnSharedFileLock &) = delete;
    TvnSharedFileLock &operator=(const TvnSharedFileLock &) = delete;

private:
    std::unique_ptr<QLockFile> m_lock;
};

// The history's files are the user's own and may be shared by two copies
// of the program. The lock is held while a copy reads the index, changes
// it and writes it back (and writes or removes the entry files that
// change names), so that neither copy writes over the other's entries.
// Taking it makes the folder when missing, private to its owner as the
// program's own work folder is kept; the entries the index names are made
// private too. Throws std::runtime_error when the folder cannot be made or
// the lock cannot be had.
class TvnSQLHistoryLock
{
public:
    explicit TvnSQLHistoryLock(const QString &folder);
    ~TvnSQLHistoryLock();
    TvnSQLHistoryLock(const TvnSQLHistoryLock &) = delete;
    TvnSQLHistoryLock &operator=(const TvnSQLHistoryLock &) = delete;
    // Every name of the index as the disk holds it now; none when there is
    // no index. Throws std::runtime_error when an index is there but cannot
    // be read: a change would write over every entry it names.
    QStringList Names() const;

private:
    QString m_folder;
    std::unique_ptr<TvnSharedFileLock> m_lock;
};

// The routines above on the process-wide state and DefaultSecretStore().
// With `passwordsLater` the passwords of the settings are left for
// LoadSettingPasswords: the desktop's secret store can be slow to answer or
// ask to be unlocked, and the program's start reads them once its logon
// dialog is up. Saving reads them first, so that none is saved over unread.
QString LoadSettings(bool passwordsLater = false);
// LoadSettingsAtStart on the process-wide state, passwords left as with
// passwordsLater. When the store could not be read and stayed in place, the
// settings of this run are its defaults, not the user's: SaveSettings and
// SaveSettingsGroup then leave the store alone for the rest of the run.
TvnSettingsStart LoadSettingsAtStart();
// Reads the passwords a load left; nothing when none are left.
void LoadSettingPasswords();
// What this process changed since its load (SaveSettingsChanges); the
// process-wide settings then count as loaded.
void SaveSettings();
void SaveSettingsGroup(const QString &subKey);
void LoadWorkSpace();
void SaveWorkSpace();
// ChangeWorkSpace on the process-wide store; the process-wide list follows.
void ChangeWorkSpace(const std::function<void(QList<TvnWorkSpace> &list)> &change);
// Adds to the favourites, through ChangeWorkSpace, the entries whose object
// is not there yet; true when any was added.
bool AddWorkSpaceEntries(const QList<TvnWorkSpace> &entries);

} // namespace vn
