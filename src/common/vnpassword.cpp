#include "common/vnpassword.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings_p.h"
#include "common/vnsubtext.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace vn
{

// --- Memory store ------------------------------------------------------------

std::optional<QString> MemorySecretStore::get(const QString &key)
{
    if (unavailable_)
        throw SecretStoreError("The secret store is not available.");
    auto it = secrets_.find(key);
    if (it == secrets_.end())
        return std::nullopt;
    return it->second;
}

void MemorySecretStore::put(const QString &key, const QString &secret)
{
    if (unavailable_)
        throw SecretStoreError("The secret store is not available.");
    secrets_[key] = secret;
}

void MemorySecretStore::remove(const QString &key)
{
    if (unavailable_)
        throw SecretStoreError("The secret store is not available.");
    secrets_.erase(key);
}

// --- QtKeychain store --------------------------------------------------------

namespace
{

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs a job to its end or the time limit. The job deletes itself when it
// finishes, also after a time-out, so a late answer touches nothing of ours.
// Whether the desktop session has a message bus. Without one, the D-Bus
// libraries start a bus for the display, and the bus the keyring daemon;
// both outlive the program and serve later starts under other homes. The
// store lives on the session's bus: where there is none, there is no store.
bool SessionBusPresent()
{
#ifdef Q_OS_WIN
    return true;
#else
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != NoSessionBusAddress;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + u"/bus"_qs).exists();
#endif
}

template <typename Job> JobOutcome runJob(Job *job, int timeoutMs)
{
    if (!QCoreApplication::instance()) {
        delete job;
        throw SecretStoreError("The secret store needs a running application.");
    }
    if (!SessionBusPresent()) {
        delete job;
        throw SecretStoreError("The secret store is not available: the desktop session has no "
                               "D-Bus session bus.");
    }
    JobOutcome outcome;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        outcome.finished = true;
        outcome.error = j->error();
        outcome.errorString = j->errorString();
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            outcome.text = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome.finished)
        throw SecretStoreError("The secret store did not answer in time.");
    return outcome;
}

[[noreturn]] void fail(const char *what, const JobOutcome &outcome)
{
    throw SecretStoreError(std::string(what) + ": " + outcome.errorString.toStdString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs)
{
}

std::optional<QString> KeychainSecretStore::get(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    JobOutcome outcome = runJob(job, timeoutMs_);
    if (outcome.error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail("Cannot read from the secret store", outcome);
    return outcome.text;
}

void KeychainSecretStore::put(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(secret);
    JobOutcome outcome = runJob(job, timeoutMs_);
    if (outcome.error != QKeychain::NoError)
        fail("Cannot write to the secret store", outcome);
}

void KeychainSecretStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    JobOutcome outcome = runJob(job, timeoutMs_);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail("Cannot delete from the secret store", outcome);
}

// --- Default store and keys --------------------------------------------------

namespace
{

std::mutex &storeMutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<SecretStore> &installedStore()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

std::atomic<bool> unavailableReported{false};

} // namespace

SecretStore &DefaultSecretStore()
{
    std::lock_guard lock(storeMutex());
    if (!installedStore())
        installedStore() = std::make_unique<KeychainSecretStore>();
    return *installedStore();
}

std::unique_ptr<SecretStore> SetDefaultSecretStore(std::unique_ptr<SecretStore> store)
{
    std::lock_guard lock(storeMutex());
    std::unique_ptr<SecretStore> old = std::move(installedStore());
    installedStore() = std::move(store);
    unavailableReported = false;
    return old;
}

QString SettingSecretKey(const QString &section, const QString &valueName)
{
    return u"setting/"_qs + section.toUpper() + u'/' + valueName;
}

QString ConnectionSecretKey(const QString &user, const QString &server)
{
    return u"connection/"_qs + user + u'@' + server.toUpper();
}

QString SecretStoreUnavailableText()
{
    return u"パスワードの保管場所（デスクトップのキーリング）に接続できないため、"
           "パスワードは保存されません。"_qs;
}

bool SavePassword(SecretStore &store, const QString &key, const QString &password)
{
    try {
        if (password.isEmpty())
            store.remove(key);
        else
            store.put(key, password);
        return true;
    } catch (const SecretStoreError &) {
        if (!unavailableReported.exchange(true))
            ShowMessageBox(SecretStoreUnavailableText(), MB_OK | MB_ICONWARNING);
        return false;
    }
}

QString LoadPassword(SecretStore &store, const QString &key)
{
    try {
        return store.get(key).value_or(QString());
    } catch (const SecretStoreError &) {
        return {};
    }
}

LegacyPasswordMove MoveLegacyPassword(SecretStore &store, const QString &key,
                                      const QString &storedText)
{
    LegacyPasswordMove move;
    move.password = DecodeStoredPassword(storedText);
    if (move.password.isEmpty())
        return move;
    move.stored = SavePassword(store, key, move.password);
    return move;
}

LegacyPasswordCount MoveLegacyRegistryPasswords(platform::Registry &registry, SecretStore &store)
{
    LegacyPasswordCount count;
    auto move = [&](const QString &key, const QString &name, const QString &secretKey,
                    bool encoded) {
        if (!registry.valueExists(key, name))
            return;
        const std::optional<QString> value = registry.readString(key, name);
        if (value && !value->isEmpty()) {
            const QString password = encoded ? DecodeStoredPassword(*value) : *value;
            if (!password.isEmpty()) {
                ++count.found;
                count.passwords.insert(secretKey, password);
                if (SavePassword(store, secretKey, password))
                    ++count.stored;
            }
        }
        registry.deleteValue(key, name);
    };
    for (const internal::PasswordSettingDesc &d : internal::PasswordSettingDescriptors()) {
        const QString section = QString::fromLatin1(d.Key);
        const QString name = QString::fromLatin1(d.Name);
        move(SettingsKey(section), name, SettingSecretKey(section, name), d.Encoded);
    }

    const QString database = SettingsKey(u"DATABASE"_qs);
    if (registry.keyExists(database)) {
        for (const QString &entry : registry.keyNames(database)) {
            const QString key = database + u'\\' + entry;
            const QString user = registry.readString(key, u"UserID"_qs).value_or(QString());
            const QString server = registry.readString(key, u"Database"_qs).value_or(QString());
            move(key, u"Password"_qs, ConnectionSecretKey(user, server), true);
        }
    }
    return count;
}

// --- Older installations' encoding -------------------------------------------

const char StoredPasswordTable[17] = "Kq7XfM2cTz9RwB4h";

namespace
{

constexpr int tableSize = 16;

int tableIndex(QChar c)
{
    for (int i = 0; i < tableSize; ++i) {
        if (c == QLatin1Char(StoredPasswordTable[i]))
            return i;
    }
    return -1;
}

} // namespace

QString EncodeStoredPassword(const QString &password, const std::function<int()> &random)
{
    if (password.isEmpty())
        return {};
    QByteArray bytes;
    if (!TryToCp932(password, bytes))
        throw std::invalid_argument("The password holds a character outside code page 932.");
    if (bytes.size() < 64)
        bytes.append(QByteArray(64 - bytes.size(), ' '));
    auto draw = [&random]() -> int {
        const int v = random ? random() : static_cast<int>(QRandomGenerator::system()->bounded(16));
        return ((v % tableSize) + tableSize) % tableSize;
    };
    const int key = draw();
    auto ch = [](int index) { return QLatin1Char(StoredPasswordTable[index]); };

    const qsizetype n = bytes.size();
    QString high(n, u' ');
    QString low(n, u' ');
    for (qsizetype i = 0; i < n; ++i) {
        const int b = static_cast<unsigned char>(bytes.at(i));
        const int shift = key + static_cast<int>(i % tableSize) + 2;
        high[n - 1 - i] = ch(((b >> 4) + shift) % tableSize);
        low[i] = ch(((b & 0x0F) + shift) % tableSize);
    }
    QString result;
    result.reserve(2 * n + 4);
    result += ch(draw());
    result += high;
    result += ch(key);
    result += ch(draw());
    result += low;
    result += ch(draw());
    return result;
}

QString DecodeStoredPassword(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    const qsizetype length = stored.size();
    const qsizetype m = length / 2;
    if (m < 1)
        return {};
    // Positions below are 1-based as in the format; table positions too.
    auto at = [&stored](qsizetype pos) { return stored.at(pos - 1); };
    const int k = tableIndex(at(m)) + 1;
    QByteArray bytes;
    for (qsizetype i = 1; i <= m - 2; ++i) {
        const qsizetype hiPos = m - i;
        const qsizetype loPos = m + 1 + i;
        if (hiPos < 1 || loPos > length)
            return {};
        const int ch = tableIndex(at(hiPos)) + 1;
        const int cl = tableIndex(at(loPos)) + 1;
        const int shift = static_cast<int>((k + i) % tableSize);
        const int hi = (ch - shift + 4095) % tableSize;
        const int lo = (cl - shift + 4095) % tableSize;
        bytes.append(static_cast<char>(hi * 16 + lo));
    }
    // Padding blanks and control bytes at both ends go before the bytes are
    // read as text; a code page 932 trail byte is never below 0x40.
    qsizetype first = 0;
    qsizetype last = bytes.size();
    while (first < last && static_cast<unsigned char>(bytes.at(first)) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(bytes.at(last - 1)) <= 0x20)
        --last;
    QString text;
    if (!TryFromCp932(bytes.mid(first, last - first), text))
        return {};
    return text;
}

} // namespace vn
