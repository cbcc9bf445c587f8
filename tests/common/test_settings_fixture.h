/*
 * Shared support for the settings tests. SettingsStoreTest points the store at a temporary folder
 * through VARNOLT_REGISTRY_DIR, sets fixed folders and keeps a memory secret store. It wraps
 * LoadSettings and SaveSettings so that each call uses its own TvnRegistry. FaultyRegistry makes
 * raw reads or writes throw on demand. findDesc looks up a setting descriptor by key and name
 * without regard to case, and PrintTo lets GoogleTest print QVariant values with their type name.
 */
#pragma once

#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsettings_p.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <ostream>

// Readable failure messages for settings values.
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << v.typeName() << "(";
    // String lists are printed joined with '|', so a list of a and b shows as QStringList(a|b).
    if (v.typeId() == QMetaType::QStringList)
        *os << v.toStringList().join(QStringLiteral("|")).toStdString();
    else
        *os << v.toString().toStdString();
    *os << ")";
}

namespace vn::test {

// Points the settings store at a folder of its own for one test.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old value is kept for TearDown. qgetenv gives a null array when the variable was
        // unset, which TearDown tells apart from a value that is set but empty.
        m_oldRegistryDir = qgetenv("VARNOLT_REGISTRY_DIR");
        qputenv("VARNOLT_REGISTRY_DIR", m_dir.path().toLocal8Bit());
        // Fixed folders, each ending in '/', so the placeholders in the expected defaults expand
        // to known paths.
        folders.ProgramDir = QStringLiteral("/opt/varnolt/");
        folders.DocumentsDir = QStringLiteral("/home/u/Documents/");
        folders.DataDir = QStringLiteral("/home/u/.local/share/VN11R/");
        folders.RegistryOracleHome = QStringLiteral("/opt/oracle/product");
    }

    void TearDown() override
    {
        if (m_oldRegistryDir.isNull())
            qunsetenv("VARNOLT_REGISTRY_DIR");
        else
            qputenv("VARNOLT_REGISTRY_DIR", m_oldRegistryDir);
    }

    // A start of the program: fresh records loaded from the store.
    TvnSettings load(QStringList *words = nullptr)
    {
        TvnRegistry reg;
        TvnSettings s;
        QStringList w;
        // An empty error string means the load succeeded. A new TvnRegistry is used for each call,
        // so every load() reads the store again as a new start would.
        EXPECT_EQ(LoadSettings(reg, secrets, folders, s, w), QString());
        // The caller may pass null when it does not need the reserved words.
        if (words)
            *words = w;
        return s;
    }

    void save(const TvnSettings &s, const QStringList &words)
    {
        TvnRegistry reg;
        SaveSettings(reg, secrets, s, words);
    }

    static QString key(const QString &sub) { return SettingsKey(sub); }

    QTemporaryDir m_dir;
    QByteArray m_oldRegistryDir;
    TvnFolders folders;
    // The desktop's secret store, as every start and exit of a test finds it.
    MemorySecretStore secrets;
};

// A store whose raw operations can be made to fail.
class FaultyRegistry : public TvnRegistry
{
public:
    // Reads throw as an unreadable store would.
    bool failReads = false;
    // The first write whose key satisfies this throws (and every later one).
    std::function<bool(const QString &key, const QString &name)> failWrite;

protected:
    std::optional<qint64> rawInteger(const QString &k, const QString &n) const override
    {
        checkRead();
        return TvnRegistry::rawInteger(k, n);
    }
    std::optional<QString> rawString(const QString &k, const QString &n) const override
    {
        checkRead();
        return TvnRegistry::rawString(k, n);
    }
    std::optional<QByteArray> rawBinary(const QString &k, const QString &n) const override
    {
        checkRead();
        return TvnRegistry::rawBinary(k, n);
    }
    void rawWriteInteger(const QString &k, const QString &n, qint64 v) override
    {
        checkWrite(k, n);
        TvnRegistry::rawWriteInteger(k, n, v);
    }
    void rawWriteString(const QString &k, const QString &n, const QString &v) override
    {
        checkWrite(k, n);
        TvnRegistry::rawWriteString(k, n, v);
    }
    void rawWriteBinary(const QString &k, const QString &n, const QByteArray &v) override
    {
        checkWrite(k, n);
        TvnRegistry::rawWriteBinary(k, n, v);
    }

private:
    void checkRead() const
    {
        if (failReads)
            throw platform::RegistryError("test: the store cannot be read");
    }
    void checkWrite(const QString &k, const QString &n)
    {
        // Once one write has failed, m_failing makes every later write fail too, even for keys the
        // predicate passes. Writes made before the first failure stay in the store.
        if (m_failing || (failWrite && failWrite(k, n))) {
            m_failing = true;
            throw platform::RegistryError("test: the store cannot be written");
        }
    }
    bool m_failing = false;
};

// A linear scan of the descriptor table. Key and name must both match without regard to case, and
// an empty key matches only an empty key. Returns nullptr when nothing matches.
inline const internal::SettingDesc *findDesc(const QString &key, const QString &name)
{
    for (const internal::SettingDesc &d : internal::SettingDescriptors()) {
        if (key.compare(QLatin1StringView(d.Key), Qt::CaseInsensitive) == 0
            && name.compare(QLatin1StringView(d.Name), Qt::CaseInsensitive) == 0)
            return &d;
    }
    return nullptr;
}

} // namespace vn::test
