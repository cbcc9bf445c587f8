#include "main/vnconnlist.h"

#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "platform/registry.h"

#include <QSet>

namespace vn
{

namespace
{

QString entryKey(const QString &name)
{
    return ConnectionListKey() + u'\\' + name;
}

QString osText(bool os)
{
    return os ? u"-1"_qs : u"0"_qs;
}

} // namespace

int TvnSavedConnection::ModeIndex() const
{
    bool ok = false;
    const int n = Mode.toInt(&ok);
    return ok ? n : 0;
}

QString TvnSavedConnection::SecretKey() const
{
    return ConnectionSecretKey(UserID, Database);
}

QString ConnectionListKey()
{
    return SettingsKey(u"DATABASE"_qs);
}

std::optional<TvnLastLogon> ReadLastLogon(const platform::Registry &registry)
{
    const QString key = ConnectionListKey();
    // The logon dialog opens on these: a store that cannot be read gives an
    // empty dialog, never a start that ends.
    try {
        if (!registry.keyExists(key))
            return std::nullopt;
        TvnLastLogon last;
        last.UserID = registry.readString(key, u"UserID"_qs).value_or(QString());
        last.Database = registry.readString(key, u"Database"_qs).value_or(QString());
        last.OS = registry.readString(key, u"OS"_qs).value_or(QString()) != u"0";
        return last;
    } catch (const std::exception &e) {
        qWarning("could not read the last logon: %s", e.what());
        return std::nullopt;
    }
}

QList<TvnSavedConnection> LoadConnectionList(platform::Registry &registry, SecretStore &store)
{
    const QString key = ConnectionListKey();
    QList<TvnSavedConnection> list;
    // One read of the file for the whole list (a legacy password's removal
    // ends it early).
    const platform::Registry::Snapshot read(registry);
    if (!registry.keyExists(key))
        return list;
    QStringList names = registry.keyNames(key);
    QStringList order = names;
    if (const auto sort = registry.readString(key, u"Sort"_qs))
        order = sort->split(u"\r\n"_qs, Qt::SkipEmptyParts);
    // Names compare as the registry compares them: without regard to case.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        qsizetype at = -1;
        for (qsizetype j = 0; j < names.size() && at < 0; ++j)
            if (names[j].compare(order[i], Qt::CaseInsensitive) == 0)
                at = j;
        if (at < 0)
            order.removeAt(i);
        else
            names.removeAt(at);
    }
    order += names;
    QSet<QString> seen;
    for (const QString &name : order) {
        // "Sort" may name one entry twice; it is listed once.
        if (seen.contains(name.toUpper()))
            continue;
        seen.insert(name.toUpper());
        const QString k = entryKey(name);
        if (!registry.keyExists(k))
            continue;
        TvnSavedConnection c;
        c.UserID = registry.readString(k, u"UserID"_qs).value_or(QString());
        c.Database = registry.readString(k, u"DataBase"_qs).value_or(QString());
        c.Mode = QString::number(registry.readInteger(k, u"Mode"_qs).value_or(0));
        c.OS = registry.readString(k, u"OS"_qs).value_or(u"0"_qs);
        c.KeyName = name;
        if (const auto legacy = registry.readString(k, u"Password"_qs)) {
            MoveLegacyPassword(store, c.SecretKey(), *legacy);
            if (!registry.isReadOnly())
                registry.deleteValue(k, u"Password"_qs);
        }
        list << c;
    }
    return list;
}

int FindConnection(const QList<TvnSavedConnection> &list, const QString &user,
                   const QString &server)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].UserID.compare(user, Qt::CaseInsensitive) == 0 &&
            list[i].Database.compare(server, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString NextConnectionKeyName(const QStringList &names)
{
    for (int n = 0;; ++n) {
        const QString name = u"DB"_qs + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!names.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

bool SaveConnectionList(platform::Registry &registry, SecretStore &store,
                        const QList<TvnSavedConnection> &list, const TvnLogonValues &values,
                        bool recordLast, bool saveEntry)
{
    const QString key = ConnectionListKey();
    QString secretKey;
    {
        platform::Registry::Transaction t(registry);
        registry.createKey(key);
        if (recordLast) {
            registry.writeString(key, u"UserID"_qs, values.UserID);
            registry.writeString(key, u"Database"_qs, values.Database);
            registry.writeString(key, u"OS"_qs, osText(values.OS));
        }
        QString sort;
        for (const TvnSavedConnection &c : list)
            sort += c.KeyName + u"\r\n"_qs;
        registry.writeString(key, u"Sort"_qs, sort);
        if (saveEntry) {
            // The entry as the store holds it now: another copy of the
            // program may have saved this logon, or forgotten it, since
            // this one read the list.
            std::optional<TvnSavedConnection> stored;
            for (const QString &name : registry.keyNames(key)) {
                TvnSavedConnection c;
                c.UserID = registry.readString(entryKey(name), u"UserID"_qs).value_or(QString());
                c.Database = registry.readString(entryKey(name), u"DataBase"_qs).value_or(QString());
                c.KeyName = name;
                if (!stored && FindConnection({c}, values.UserID, values.Database) == 0)
                    stored = c;
            }
            if (stored) {
                const QString k = entryKey(stored->KeyName);
                registry.writeInteger(k, u"Mode"_qs, values.Mode);
                registry.writeString(k, u"OS"_qs, osText(values.OS));
                secretKey = stored->SecretKey();
            } else if (recordLast) {
                const QString k = entryKey(NextConnectionKeyName(registry.keyNames(key)));
                registry.writeString(k, u"UserID"_qs, values.UserID);
                registry.writeString(k, u"Database"_qs, values.Database);
                registry.writeInteger(k, u"Mode"_qs, values.Mode);
                registry.writeString(k, u"OS"_qs, osText(values.OS));
                secretKey = ConnectionSecretKey(values.UserID, values.Database);
            }
        }
        t.commit();
    }
    // An operating-system logon has no password to keep; the empty
    // password also clears one kept from before.
    if (secretKey.isEmpty())
        return true;
    return SavePassword(store, secretKey, values.OS ? QString() : values.Password);
}

bool SaveChangedPassword(platform::Registry &registry, SecretStore &store, const QString &user,
                         const QString &server, const QString &password)
{
    const QList<TvnSavedConnection> list = LoadConnectionList(registry, store);
    const int at = FindConnection(list, user, server);
    if (at < 0 || list[at].UsesOS())
        return true;
    return SavePassword(store, list[at].SecretKey(), password);
}

void DeleteConnection(platform::Registry &registry, SecretStore &store,
                      const TvnSavedConnection &entry)
{
    registry.deleteKey(entryKey(entry.KeyName));
    try {
        store.remove(entry.SecretKey());
    } catch (const SecretStoreError &) {
        // Nothing was kept where the store cannot be reached.
    }
}

QString TvnSavedConnection::ShownUser() const
{
    return UsesOS() && UserID.isEmpty() ? u"/"_qs : UserID;
}

bool SeedFirstStartConnection(platform::Registry &registry)
{
    const QString key = ConnectionListKey();
    if (registry.keyExists(key))
        return false;
    const QString server = QString::fromLatin1(FirstStartServer);
    platform::Registry::Transaction t(registry);
    const QString k = entryKey(NextConnectionKeyName({}));
    registry.writeString(k, u"UserID"_qs, QString());
    registry.writeString(k, u"Database"_qs, server);
    registry.writeInteger(k, u"Mode"_qs, 0);
    registry.writeString(k, u"OS"_qs, osText(true));
    registry.writeString(key, u"UserID"_qs, QString());
    registry.writeString(key, u"Database"_qs, server);
    registry.writeString(key, u"OS"_qs, osText(true));
    registry.writeString(key, u"Sort"_qs, NextConnectionKeyName({}) + u"\r\n"_qs);
    t.commit();
    return true;
}

} // namespace vn
