#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vn::platform {

// A failure of the store itself (corrupt or unreadable file, failed write,
// write to a read-only root). The message names the file.
class RegistryError : public std::runtime_error
{
public:
    enum class Kind {
        Other,
        // The file's content cannot be read as a registry: not one of ours,
        // or its pages, tables or rows are damaged. Nothing in it can be
        // read through this class, so moving it aside loses nothing.
        Damaged
    };
    using std::runtime_error::runtime_error;
    // The message is "<file>: <text>".
    RegistryError(const QString &file, const QString &text, Kind kind = Kind::Other);
    // The file the failure is about; empty when the message names none.
    QString fileName() const { return m_file; }
    // False also for a file that is busy, cannot be opened or was written by
    // a newer version: those are whole, only not readable now or by us.
    bool damaged() const { return m_kind == Kind::Damaged; }

private:
    QString m_file;
    Kind m_kind = Kind::Other;
};

// A tree of keys holding typed values, in place of the desktop registry.
// Key paths use "\" as separator ("\Software\Ostreva\VN11R\GUI"); a leading
// "\" is optional. Key and value names match without regard to case and are
// kept as first written. Each root lives in one SQLite file: the current
// user's in the user's configuration folder, the machine's (read-only) in an
// optional system file. VARNOLT_REGISTRY_DIR moves both files to a folder of
// its own. Every write is one transaction; `Transaction` groups several.
//
// A corrupt or unreadable file gives RegistryError on the first operation that
// needs it (never a silent fresh start); a missing file reads as an empty tree
// and is created by the first write. One object belongs to one thread; several
// objects, in one process or several, may share a file (each waits up to the
// busy timeout for another's write to finish).
class Registry
{
public:
    enum class Root { CurrentUser, LocalMachine };
    enum class ValueType { None, String, Integer, Binary };

    explicit Registry(Root root = Root::CurrentUser);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    Root root() const;
    bool isReadOnly() const;
    // The file behind this root (may not exist yet).
    QString filePath() const;
    // Where the file of a root lives, honouring VARNOLT_REGISTRY_DIR.
    static QString filePathFor(Root root);

    bool keyExists(const QString &key) const;
    // Creates the key and its missing parents; throws RegistryError on a
    // read-only root.
    void createKey(const QString &key);
    QStringList keyNames(const QString &key) const;
    QStringList valueNames(const QString &key) const;

    bool valueExists(const QString &key, const QString &name) const;
    ValueType valueType(const QString &key, const QString &name) const;
    // Empty when the value is missing or of another type. Reads throw
    // RegistryError only when the file itself cannot be read.
    std::optional<QString> readString(const QString &key, const QString &name) const;
    std::optional<qint64> readInteger(const QString &key, const QString &name) const;
    std::optional<QByteArray> readBinary(const QString &key, const QString &name) const;

    // Writing creates the key when missing. Throws RegistryError on a
    // read-only root or when the store cannot be written.
    void writeString(const QString &key, const QString &name, const QString &value);
    void writeInteger(const QString &key, const QString &name, qint64 value);
    void writeBinary(const QString &key, const QString &name, const QByteArray &value);

    // False when there was nothing to delete.
    bool deleteValue(const QString &key, const QString &name);
    // Deletes the key with all its subkeys and values. The root key itself
    // cannot be deleted (RegistryError).
    bool deleteKey(const QString &key);

    // How long an operation waits for another connection's write lock before
    // it fails with RegistryError (default 5000 ms).
    void setBusyTimeout(int msec);

    // Checks the whole file now, also when this object has checked it before
    // (the first read of a file always does): RegistryError when it is not
    // a sound registry file. A missing or empty file is sound.
    void verify() const;

    // Moves the file, with the journal SQLite keeps beside it, to a new name
    // in its folder ("current-user.damaged-<date>-<time>.db") and answers
    // that name; the next write starts a new file. For a damaged file, which
    // the user may still want to look at or repair: it is never deleted.
    // Other objects that have the file open keep reading the moved one.
    // Throws RegistryError on a read-only root, inside a Transaction, or
    // when the file cannot be moved (then everything stays where it was).
    QString setAside();

    // Groups writes into one transaction: all of them land or none. Nested
    // transactions join the outermost one. Without commit() the destructor
    // rolls back; an inner one ended that way (or a write that failed inside)
    // dooms the outer one, whose commit() then rolls back and throws.
    // Starting one on a read-only root throws RegistryError. A transaction
    // must end before its Registry is destroyed. While it is open, other
    // objects on the same file can read the state before it but wait to
    // write, so do not write through a second object from the same thread.
    class Transaction
    {
    public:
        explicit Transaction(Registry &registry);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        Registry &m_registry;
        bool m_done = false;
        bool m_outer = false;
    };

    // Holds one read of the file over a run of reads (the settings at start):
    // the file's lock is taken once for the run instead of once per read,
    // and every read sees the file as the first one found it. Another
    // object's write waits meanwhile (up to its busy timeout), so keep the
    // run short. Nested ones join the outermost one; inside a Transaction it
    // does nothing. A write through this object ends the held read, and the
    // reads after it take the lock each as without one. Never throws: a file
    // that cannot be read leaves each read to report it.
    class Snapshot
    {
    public:
        explicit Snapshot(const Registry &registry);
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;

    private:
        const Registry &m_registry;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vn::platform
