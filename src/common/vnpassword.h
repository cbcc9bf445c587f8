#pragma once

// Stored passwords. Passwords live only in the desktop's secret store (the
// Secret Service on Linux, the Credential Manager on Windows) behind
// SecretStore; the registry keeps none. Older installations kept them in the
// registry in a reversible encoding that is no protection at all; the
// encoding is read here only to move such entries into the secret store.

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vn
{

namespace platform
{
class Registry;
}

// The secret store cannot be reached (no service, locked, refused, timed out).
class SecretStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // The secret under key; nothing when there is none. Throws
    // SecretStoreError when the store cannot be asked.
    virtual std::optional<QString> get(const QString &key) = 0;
    // Throws SecretStoreError when the secret could not be stored.
    virtual void put(const QString &key, const QString &secret) = 0;
    // Removing a missing secret is not an error.
    virtual void remove(const QString &key) = 0;
};

// A store in memory, for tests and for a session without a secret store.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> get(const QString &key) override;
    void put(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;
    // Makes every call fail as an unreachable store does.
    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
    size_t size() const { return secrets_.size(); }

private:
    std::map<QString, QString> secrets_;
    bool unavailable_ = false;
};

// The desktop's secret store through QtKeychain. Calls wait for the store (a
// local event loop; a QCoreApplication must exist) at most timeoutMs and
// never fall back to an unprotected file.
// The session bus address that names no bus: the program sets it where the
// desktop session has none, so that none is started.
inline constexpr const char *NoSessionBusAddress = "disabled:";

class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Varnolt for Oracle"),
                                 int timeoutMs = 15000);
    std::optional<QString> get(const QString &key) override;
    void put(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;
    const QString &service() const { return service_; }

private:
    QString service_;
    int timeoutMs_;
};

// The process's store: a KeychainSecretStore unless one was installed.
SecretStore &DefaultSecretStore();
// Installs a store (tests: a MemorySecretStore); nullptr brings the default
// back. Returns the previous installed store.
std::unique_ptr<SecretStore> SetDefaultSecretStore(std::unique_ptr<SecretStore> store);

// Secret keys of the program's stored passwords.
// A settings value that holds a password ("EXPORT", "Pass").
QString SettingSecretKey(const QString &section, const QString &valueName);
// A saved connection: the user as typed (the list tells users apart by case)
// and the server without regard to case.
QString ConnectionSecretKey(const QString &user, const QString &server);

// The text shown when a password cannot be kept because no secret store is
// reachable.
QString SecretStoreUnavailableText();

// Stores a password under key. When the store cannot be reached, the user is
// told once per process (warning box) and the password is kept nowhere; the
// result says whether it was stored. An empty password removes the entry.
bool SavePassword(SecretStore &store, const QString &key, const QString &password);
// The stored password, or an empty text when there is none or the store
// cannot be reached (then the caller asks the user).
QString LoadPassword(SecretStore &store, const QString &key);

// Moves a password that an older installation kept in the registry into the
// secret store. storedText is the registry value; the caller deletes that
// value afterwards in every case, so no weak copy survives.
struct LegacyPasswordMove {
    QString password;    // usable for this session
    bool stored = false; // true when it now sits in the secret store
};
LegacyPasswordMove MoveLegacyPassword(SecretStore &store, const QString &key,
                                      const QString &storedText);

// Moves every password an older installation left in the registry into the
// secret store and deletes it from the registry, whether or not the store
// took it: "Pass" of EXPORT, IMPORT and LOADER and "PlanPass" of TRACE (in
// the old encoding), "Password" of DBTEST (kept as typed) and "Password" of
// each saved connection under DATABASE (encoded; keyed by its "UserID" and
// "Database"). Returns how many were found and how many the store took.
struct LegacyPasswordCount {
    int found = 0;
    int stored = 0;
    // The passwords found, by secret key: usable for this session whether or
    // not the store took them.
    QHash<QString, QString> passwords;
};
LegacyPasswordCount MoveLegacyRegistryPasswords(platform::Registry &registry, SecretStore &store);

// --- The older installations' encoding ---------------------------------------

// The 16 characters of the encoding table.
extern const char StoredPasswordTable[17];

// Encodes a password the way older installations stored it: 2N + 4
// characters of the table for a password padded with blanks to N >= 64 code
// page 932 bytes. random gives values 0 to 15 (the key and the filler
// characters); by default a random source. Throws std::invalid_argument for
// a character code page 932 cannot hold. Never used to store: only to read
// older entries and to test that reading.
QString EncodeStoredPassword(const QString &password, const std::function<int()> &random = {});
// Decodes such a text; blanks and control characters at both ends are
// dropped. Malformed input gives arbitrary characters or an empty text,
// never an error.
QString DecodeStoredPassword(const QString &stored);

} // namespace vn
