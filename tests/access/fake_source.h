#pragma once

#include "access/odoradiscovery.h"

#include <QMap>
#include <QSet>

// A made-up machine: environment variables, files, links, current folder and
// registry keys with text values, for the discovery rules.
class FakeSource : public vn::access::OCIDiscoverySource
{
public:
    QMap<QString, QString> env;
    QSet<QString> files;
    QMap<QString, QString> links;
    QString cwd = QStringLiteral("/home/user");
    // key -> (value name -> text); subkeys listed in insertion order.
    QMap<QString, QMap<QString, QString>> keys;
    QStringList oracleSubKeys;

    QString environment(const char *name) const override { return env.value(QLatin1String(name)); }
    bool fileExists(const QString &path) const override { return files.contains(path); }
    QString readLink(const QString &path) const override { return links.value(path); }
    QString currentDir() const override { return cwd; }
    bool keyExists(const QString &key) const override { return keys.contains(key.toLower()); }
    std::optional<QString> readText(const QString &key, const QString &name) const override
    {
        const auto k = keys.find(key.toLower());
        if (k == keys.end() || !k->contains(name))
            return std::nullopt;
        return k->value(name);
    }
    QStringList subKeys(const QString &key) const override
    {
        return key.compare(QLatin1String("\\Software\\Oracle"), Qt::CaseInsensitive) == 0
                   ? oracleSubKeys
                   : QStringList();
    }

    void addKey(const QString &key, const QMap<QString, QString> &values)
    {
        keys.insert(key.toLower(), values);
        const QString prefix = QStringLiteral("\\software\\oracle\\");
        if (key.toLower().startsWith(prefix))
            oracleSubKeys << key.mid(prefix.size());
    }
};
