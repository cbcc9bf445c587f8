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
    using std::runtime_error::runtime_error;
};

// A tree of keys holding typed values, in place of the desktop registry.
// Key paths use "\" as separator ("\Software\Ostreva\VN11R\GUI"); a leading
// "\" is optional. Key and value names match without regard to case and are
// kept as first written. Each root lives in one SQLite file: the current
// user's in the user's configuration folder, the machine's (read-only) in an
// optional system file. VARNOLT_REGISTRY_DIR moves both files to a folder of
// its own. Every write is one transaction; `Transaction` groups several.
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
    // Creates the key and its missing parents; false on a read-only root.
    void createKey(const QString &key);
    QStringList keyNames(const QString &key) const;
    QStringList valueNames(const QString &key) const;

    bool valueExists(const QString &key, const QString &name) const;
    ValueType valueType(const QString &key, const QString &name) const;
    // Empty when the value is missing or of another type.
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
    // Deletes the key with all its subkeys and values.
    bool deleteKey(const QString &key);

    // Groups writes into one transaction: all of them land or none. Nested
    // transactions join the outermost one. Without commit() the destructor
    // rolls back.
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

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vn::platform
