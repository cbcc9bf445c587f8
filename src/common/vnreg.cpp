#include "common/vnreg.h"

#include "common/vnpassword.h"
#include "common/vnsettings_p.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vn {

namespace {

const QString &rootKey()
{
    static const QString key = QString::fromLatin1(RootKey);
    return key;
}

// Keys of the settings groups in reading order, between the root key and
// "RESERVE"; "SHORTCUT" has a reader of its own.
constexpr const char *kGroups[] = {"PRINTOPTION", "SHORTCUT", "TEXTOUT", "EXPORT", "IMPORT",
                                   "LOADER",      "STATSPACK", "TRACE",  "COMP",   "PERFORM",
                                   "LOCK",        "FORMAT",   "DBTEST"};

} // namespace

// ---- TvnRegistry -----------------------------------------------------------

TvnRegistry::TvnRegistry(Root root) : platform::Registry(root), m_key(rootKey()) {}

TvnRegistry::~TvnRegistry() = default;

void TvnRegistry::OpenKey(const QString &key)
{
    m_key = key;
}

void TvnRegistry::CloseKey()
{
    m_key = rootKey();
}

bool TvnRegistry::ReadBoolDef(const QString &name, bool def) const
{
    try {
        if (const auto v = rawInteger(m_key, name))
            return *v != 0;
    } catch (const std::exception &) {
    }
    return def;
}

qint32 TvnRegistry::ReadIntegerDef(const QString &name, qint32 def) const
{
    try {
        if (const auto v = rawInteger(m_key, name)) {
            // A 32-bit value, signed or unsigned as written.
            if (*v >= -qint64(0x80000000LL) && *v <= qint64(0xFFFFFFFFLL))
                return qint32(quint32(*v));
        }
    } catch (const std::exception &) {
    }
    return def;
}

double TvnRegistry::ReadFloatDef(const QString &name, double def) const
{
    try {
        if (const auto v = rawBinary(m_key, name); v && v->size() == 8) {
            const quint64 bits = qFromLittleEndian<quint64>(v->constData());
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
    } catch (const std::exception &) {
    }
    return def;
}

QString TvnRegistry::ReadStringDef(const QString &name, const QString &def) const
{
    const std::optional<QString> v = ReadStringOpt(name);
    return v && !v->isEmpty() ? *v : def;
}

std::optional<QString> TvnRegistry::ReadStringOpt(const QString &name) const
{
    try {
        return rawString(m_key, name);
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::optional<QByteArray> TvnRegistry::ReadBinaryOpt(const QString &name) const
{
    try {
        return rawBinary(m_key, name);
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

bool TvnRegistry::KeyExists(const QString &key) const
{
    try {
        return keyExists(key);
    } catch (const std::exception &) {
    }
    return false;
}

void TvnRegistry::WriteBool(const QString &name, bool value)
{
    rawWriteInteger(m_key, name, value ? 1 : 0);
}

void TvnRegistry::WriteInteger(const QString &name, qint32 value)
{
    rawWriteInteger(m_key, name, value);
}

void TvnRegistry::WriteFloat(const QString &name, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    rawWriteBinary(m_key, name, bytes);
}

void TvnRegistry::WriteString(const QString &name, const QString &value)
{
    rawWriteString(m_key, name, value);
}

std::optional<qint64> TvnRegistry::rawInteger(const QString &key, const QString &name) const
{
    return readInteger(key, name);
}

std::optional<QString> TvnRegistry::rawString(const QString &key, const QString &name) const
{
    return readString(key, name);
}

std::optional<QByteArray> TvnRegistry::rawBinary(const QString &key, const QString &name) const
{
    return readBinary(key, name);
}

void TvnRegistry::rawWriteInteger(const QString &key, const QString &name, qint64 value)
{
    writeInteger(key, name, value);
}

void TvnRegistry::rawWriteString(const QString &key, const QString &name, const QString &value)
{
    writeString(key, name, value);
}

void TvnRegistry::rawWriteBinary(const QString &key, const QString &name, const QByteArray &value)
{
    writeBinary(key, name, value);
}

QString SettingsKey(const QString &subKey)
{
    return subKey.isEmpty() ? rootKey() : rootKey() + QLatin1Char('\\') + subKey;
}

// ---- Load and save ---------------------------------------------------------

namespace {

void applyVersionRule(TvnRegistry &reg)
{
    reg.OpenKey(rootKey());
    const qint32 version = reg.ReadIntegerDef(QStringLiteral("Version"), 0);
    if (version >= SettingsVersion) {
        reg.CloseKey();
        return;
    }
    try {
        platform::Registry::Transaction t(reg);
        reg.deleteKey(SettingsKey(QStringLiteral("GUI")));
        reg.WriteInteger(QStringLiteral("Version"), qint32(SettingsVersion));
        t.commit();
    } catch (const std::exception &e) {
        // The old layouts stay; they are only sizes and splitter positions.
        qWarning("Settings: old window layouts could not be removed: %s", e.what());
    }
    reg.CloseKey();
}

QStringList readUserWords(TvnRegistry &reg)
{
    try {
        return reg.valueNames(SettingsKey(QStringLiteral("RESERVE")));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

namespace {

// LoadSettings; with `movedLater`, the passwords of the settings are not
// read: the ones moved out of the registry are kept there for
// ReadSettingPasswords.
QString loadSettings(TvnRegistry &registry, SecretStore &secrets, const TvnFolders &folders,
                     TvnSettings &settings, QStringList &reservedWords,
                     QHash<QString, QString> *movedLater)
{
    QString storeError;
    try {
        registry.keyExists(rootKey());
    } catch (const std::exception &e) {
        storeError = QString::fromLocal8Bit(e.what());
    }
    const TvnSettings defaults = DefaultSettings(folders);
    applyVersionRule(registry);

    {
        // Some hundreds of values: one read of the file, not one lock each.
        const platform::Registry::Snapshot read(registry);
        internal::ReadSettingsGroup(registry, "", defaults, settings);
        settings.Option.TimeFormatOracle = OracleTimeFormat(settings.Option.TimeFormat);

        for (const char *group : kGroups) {
            if (std::strcmp(group, "SHORTCUT") == 0)
                internal::ReadShortcuts(registry, settings.Shortcuts);
            else
                internal::ReadSettingsGroup(registry, group, defaults, settings);
        }

        reservedWords = BuildReservedWordList(readUserWords(registry));

        internal::ReadSettingsGroup(registry, "EDITOR", defaults, settings);
    }
    internal::ApplyEditorFixedProperties(settings.MemoProp, reservedWords);

    LegacyPasswordCount moved;
    try {
        moved = MoveLegacyRegistryPasswords(registry, secrets);
    } catch (const std::exception &e) {
        // Passwords moved before the failure are in the store already; the
        // rest stay in the registry for the next start.
        qWarning("Settings: older stored passwords could not be moved: %s", e.what());
    }
    if (movedLater)
        *movedLater = moved.passwords;
    else
        internal::ReadSettingPasswords(secrets, moved.passwords, settings);
    return storeError;
}

// What the process-wide settings held when they were loaded (and last
// saved): a save writes only what changed since. None before a load: a
// save then writes everything.
struct LoadedSettings
{
    std::optional<TvnSettings> settings;
    QStringList words;
};

LoadedSettings &loadedSettings()
{
    static LoadedSettings loaded;
    return loaded;
}

void noteLoaded()
{
    loadedSettings().settings = Settings();
    loadedSettings().words = ReservedWordList();
}

// The passwords a process-wide load left to LoadSettingPasswords.
struct PendingSettingPasswords
{
    bool pending = false;
    QHash<QString, QString> moved;
};

PendingSettingPasswords &pendingSettingPasswords()
{
    static PendingSettingPasswords p;
    return p;
}

} // namespace

QString LoadSettings(TvnRegistry &registry, SecretStore &secrets, const TvnFolders &folders,
                     TvnSettings &settings, QStringList &reservedWords)
{
    return loadSettings(registry, secrets, folders, settings, reservedWords, nullptr);
}

namespace {

// The settings store as the start finds it: a damaged file goes aside.
TvnSettingsStart checkStoreAtStart(TvnRegistry &registry)
{
    TvnSettingsStart start;
    try {
        registry.verify();
    } catch (const platform::RegistryError &e) {
        start.Error = QString::fromLocal8Bit(e.what());
        if (e.damaged()) {
            try {
                start.SetAsideAs = registry.setAside();
            } catch (const std::exception &aside) {
                start.Error += QLatin1Char('\n') + QString::fromLocal8Bit(aside.what());
            }
        }
    } catch (const std::exception &e) {
        start.Error = QString::fromLocal8Bit(e.what());
    }
    return start;
}

TvnSettingsStart loadSettingsAtStart(TvnRegistry &registry, SecretStore &secrets,
                                     const TvnFolders &folders, TvnSettings &settings,
                                     QStringList &reservedWords,
                                     QHash<QString, QString> *movedLater, bool &heldBack)
{
    TvnSettingsStart start = checkStoreAtStart(registry);
    const QString error =
        loadSettings(registry, secrets, folders, settings, reservedWords, movedLater);
    if (start.Error.isEmpty())
        start.Error = error;
    heldBack = !error.isEmpty();
    return start;
}

// Set when the start read no settings from a store that stayed in place.
bool &settingsHeldBack()
{
    static bool heldBack = false;
    return heldBack;
}

} // namespace

TvnSettingsStart LoadSettingsAtStart(TvnRegistry &registry, SecretStore &secrets,
                                     const TvnFolders &folders, TvnSettings &settings,
                                     QStringList &reservedWords)
{
    bool heldBack = false;
    return loadSettingsAtStart(registry, secrets, folders, settings, reservedWords, nullptr,
                               heldBack);
}

namespace {

void writeGroup(TvnRegistry &registry, const char *group, const TvnSettings &settings)
{
    if (std::strcmp(group, "SHORTCUT") == 0)
        internal::WriteShortcuts(registry, settings.Shortcuts);
    else
        internal::WriteSettingsGroup(registry, group, settings);
}

} // namespace

void SaveSettings(TvnRegistry &registry, SecretStore &secrets, const TvnSettings &settings,
                  const QStringList &reservedWords)
{
    platform::Registry::Transaction t(registry);
    writeGroup(registry, "", settings);
    for (const char *group : kGroups)
        writeGroup(registry, group, settings);
    writeGroup(registry, "EDITOR", settings);

    // Only the user's own words: the built-in ones are added at every start.
    const QString reserve = SettingsKey(QStringLiteral("RESERVE"));
    registry.deleteKey(reserve);
    registry.createKey(reserve);
    registry.OpenKey(reserve);
    for (const QString &word : UserReservedWords(reservedWords))
        registry.WriteString(word, QString());
    registry.CloseKey();
    t.commit();
    internal::WriteSettingPasswords(secrets, nullptr, settings);
}

void SaveSettingsChanges(TvnRegistry &registry, SecretStore &secrets, const TvnSettings &loaded,
                         const QStringList &loadedWords, const TvnSettings &settings,
                         const QStringList &reservedWords)
{
    platform::Registry::Transaction t(registry);
    internal::WriteChangedSettingsGroup(registry, "", loaded, settings);
    for (const char *group : kGroups) {
        if (std::strcmp(group, "SHORTCUT") == 0)
            internal::WriteChangedShortcuts(registry, loaded.Shortcuts, settings.Shortcuts);
        else
            internal::WriteChangedSettingsGroup(registry, group, loaded, settings);
    }
    internal::WriteChangedSettingsGroup(registry, "EDITOR", loaded, settings);

    // The words this copy added and removed, each a value of its own; the
    // ones another copy added meanwhile stay.
    const QStringList was = UserReservedWords(loadedWords);
    const QStringList now = UserReservedWords(reservedWords);
    const QString reserve = SettingsKey(QStringLiteral("RESERVE"));
    for (const QString &word : was)
        if (!now.contains(word, Qt::CaseInsensitive))
            registry.deleteValue(reserve, word);
    registry.OpenKey(reserve);
    for (const QString &word : now)
        if (!was.contains(word, Qt::CaseInsensitive))
            registry.WriteString(word, QString());
    registry.CloseKey();
    t.commit();
    internal::WriteChangedSettingPasswords(secrets, loaded, settings);
}

void SaveSettingsGroup(TvnRegistry &registry, SecretStore &secrets, const QString &subKey,
                       const TvnSettings &settings)
{
    const QByteArray key = subKey.toUpper().toLatin1();
    bool known = key.isEmpty() || key == "EDITOR";
    for (const char *group : kGroups)
        known = known || key == group;
    if (!known)
        throw std::invalid_argument("no settings group " + subKey.toStdString());
    platform::Registry::Transaction t(registry);
    writeGroup(registry, key.constData(), settings);
    t.commit();
    internal::WriteSettingPasswords(secrets, key.constData(), settings);
}

QList<TvnWorkSpace> LoadWorkSpace(TvnRegistry &registry)
{
    const QString key = SettingsKey(QStringLiteral("WORKSPACE"));
    QStringList names;
    try {
        names = registry.keyNames(key);
    } catch (const std::exception &) {
    }
    // In the order written ("10" after "9"), so that a rewrite keeps it.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.toLongLong() < b.toLongLong();
    });
    QList<TvnWorkSpace> list(names.size());
    for (qsizetype k = 0; k < names.size(); ++k) {
        registry.OpenKey(key + QLatin1Char('\\') + names[k]);
        TvnWorkSpace &w = list[k];
        w.ObjectType = registry.ReadIntegerDef(QStringLiteral("ObjectType"), 45);
        w.Title = registry.ReadStringDef(QStringLiteral("Title"), QString());
        w.Schema = registry.ReadStringDef(QStringLiteral("Schema"), QString());
        w.ObjectName = registry.ReadStringDef(QStringLiteral("ObjectName"), QString());
        w.Connect = registry.ReadStringDef(QStringLiteral("Connect"), QString());
    }
    registry.CloseKey();
    return list;
}

void SaveWorkSpace(TvnRegistry &registry, const QList<TvnWorkSpace> &list)
{
    const QString key = SettingsKey(QStringLiteral("WORKSPACE"));
    platform::Registry::Transaction t(registry);
    registry.deleteKey(key);
    registry.createKey(key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TvnWorkSpace &w = list[i];
        registry.OpenKey(key + QLatin1Char('\\') + QString::number(i));
        registry.WriteInteger(QStringLiteral("ObjectType"), w.ObjectType);
        registry.WriteString(QStringLiteral("Title"), w.Title);
        registry.WriteString(QStringLiteral("Schema"), w.Schema);
        registry.WriteString(QStringLiteral("ObjectName"), w.ObjectName);
        registry.WriteString(QStringLiteral("Connect"), w.Connect);
    }
    registry.CloseKey();
    t.commit();
}

QList<TvnWorkSpace> ChangeWorkSpace(TvnRegistry &registry,
                                    const std::function<void(QList<TvnWorkSpace> &list)> &change)
{
    platform::Registry::Transaction t(registry);
    const QList<TvnWorkSpace> before = LoadWorkSpace(registry);
    QList<TvnWorkSpace> list = before;
    change(list);
    if (list != before)
        SaveWorkSpace(registry, list);
    t.commit();
    return list;
}

// ---- Process-wide state ----------------------------------------------------

TvnRegistry &SettingsRegistry()
{
    static TvnRegistry registry;
    return registry;
}

QString LoadSettings(bool passwordsLater)
{
    PendingSettingPasswords &p = pendingSettingPasswords();
    p.moved.clear();
    const QString error = loadSettings(SettingsRegistry(), DefaultSecretStore(), Folders(),
                                       Settings(), ReservedWordList(),
                                       passwordsLater ? &p.moved : nullptr);
    p.pending = passwordsLater;
    noteLoaded();
    return error;
}

TvnSettingsStart LoadSettingsAtStart()
{
    PendingSettingPasswords &p = pendingSettingPasswords();
    p.moved.clear();
    TvnSettingsStart start =
        loadSettingsAtStart(SettingsRegistry(), DefaultSecretStore(), Folders(), Settings(),
                            ReservedWordList(), &p.moved, settingsHeldBack());
    p.pending = true;
    noteLoaded();
    return start;
}

void LoadSettingPasswords()
{
    PendingSettingPasswords &p = pendingSettingPasswords();
    if (!p.pending)
        return;
    p.pending = false;
    internal::ReadSettingPasswords(DefaultSecretStore(), std::exchange(p.moved, {}), Settings());
    // The passwords count as loaded from now: left unread, they were not
    // this copy's to change.
    if (LoadedSettings &loaded = loadedSettings(); loaded.settings)
        for (const internal::PasswordSettingDesc &d : internal::PasswordSettingDescriptors())
            *d.Ref(*loaded.settings) = *d.Ref(Settings());
}

void SaveSettings()
{
    if (settingsHeldBack())
        return;
    // A password never read would be saved empty over the stored one.
    LoadSettingPasswords();
    LoadedSettings &loaded = loadedSettings();
    if (loaded.settings)
        SaveSettingsChanges(SettingsRegistry(), DefaultSecretStore(), *loaded.settings, loaded.words, Settings(),
                            ReservedWordList());
    else
        SaveSettings(SettingsRegistry(), DefaultSecretStore(), Settings(), ReservedWordList());
    noteLoaded();
}

void SaveSettingsGroup(const QString &subKey)
{
    if (settingsHeldBack())
        return;
    LoadSettingPasswords();
    SaveSettingsGroup(SettingsRegistry(), DefaultSecretStore(), subKey, Settings());
}

void LoadWorkSpace()
{
    WorkSpaceList() = LoadWorkSpace(SettingsRegistry());
}

void SaveWorkSpace()
{
    SaveWorkSpace(SettingsRegistry(), WorkSpaceList());
}

void ChangeWorkSpace(const std::function<void(QList<TvnWorkSpace> &list)> &change)
{
    WorkSpaceList() = ChangeWorkSpace(SettingsRegistry(), change);
}

bool AddWorkSpaceEntries(const QList<TvnWorkSpace> &entries)
{
    bool added = false;
    ChangeWorkSpace([&](QList<TvnWorkSpace> &list) {
        for (const TvnWorkSpace &w : entries) {
            if (std::none_of(list.cbegin(), list.cend(),
                             [&](const TvnWorkSpace &e) { return e.SameObject(w); })) {
                list << w;
                added = true;
            }
        }
    });
    return added;
}

} // namespace vn
