// Stored passwords: the older installations' encoding (read only to move old
// entries), the secret-store interface with its in-memory store, and one real
// round trip through the desktop's Secret Service.

#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsubtext.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace vn;

namespace
{

std::function<int()> sequence(std::deque<int> values)
{
    return [values]() mutable {
        int v = values.front();
        values.pop_front();
        return v;
    };
}

} // namespace

TEST(StoredPasswordEncoding, TableIsSixteenDistinctPrintableCharacters)
{
    const QString table = QString::fromLatin1(StoredPasswordTable);
    ASSERT_EQ(table.size(), 16);
    QSet<QChar> seen;
    for (QChar c : table) {
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F);
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 16);
}

TEST(StoredPasswordEncoding, KnownVectors)
{
    // Computed apart from this program: key 5, fillers 3, 7, 11.
    const QString scott =
        u"XTc2MfX7qKh4BwR9zTc2MfX7qKh4BwR9zTc2MfX7qKh4BwR9zTc2MfX7qKh47qh44Mc9RT4hwB4hKq7XfM2c"
        "Tz9RwB4hKq7XfM2cTz9RwB4hKq7XfM2cTz9RwB4hKq7XfM2R"_qs;
    EXPECT_EQ(EncodeStoredPassword(u"scott"_qs, sequence({5, 3, 7, 11})), scott);
    EXPECT_EQ(DecodeStoredPassword(scott), u"scott"_qs);

    // Double-byte text: the code page 932 bytes are encoded; key 0, fillers 0.
    const QString japanese =
        u"KX7qKh4BwR9zTc2MfX7qKh4BwR9zTc2MfX7qKh4BwR9zTc2MfX7qKh4BwR9zT9w99KKMXcB2cTz9RwB4hKq7"
        "XfM2cTz9RwB4hKq7XfM2cTz9RwB4hKq7XfM2cTz9RwB4hKqK"_qs;
    EXPECT_EQ(EncodeStoredPassword(u"パス"_qs, sequence({0, 0, 0, 0})), japanese);
    EXPECT_EQ(DecodeStoredPassword(japanese), u"パス"_qs);
}

TEST(StoredPasswordEncoding, LayoutAndRoundTrip)
{
    const QString table = QString::fromLatin1(StoredPasswordTable);
    for (int key = 0; key < 16; ++key) {
        const QString stored = EncodeStoredPassword(u"tiger123"_qs, sequence({key, 1, 2, 3}));
        ASSERT_EQ(stored.size(), 132);
        // the key character sits at position (2N + 4) div 2
        EXPECT_EQ(stored.at(132 / 2 - 1), table.at(key));
        EXPECT_EQ(stored.at(0), table.at(1));
        EXPECT_EQ(stored.at(66), table.at(2));
        EXPECT_EQ(stored.back(), table.at(3));
        for (QChar c : stored)
            EXPECT_TRUE(table.contains(c));
        EXPECT_EQ(DecodeStoredPassword(stored), u"tiger123"_qs) << key;
    }
}

TEST(StoredPasswordEncoding, RandomSourceRoundTrips)
{
    const QString passwords[] = {
        u"a"_qs,           u"scott/tiger@orcl"_qs,        u"パスワード１"_qs, u"ｱｲｳ!\"#$%&'()"_qs,
        QString(64, u'x'), QString(100, u'Z') + u"end"_qs};
    for (const QString &p : passwords) {
        const QString stored = EncodeStoredPassword(p);
        const qsizetype n = std::max<qsizetype>(64, Cp932ByteLength(p));
        EXPECT_EQ(stored.size(), 2 * n + 4) << p.toStdString();
        EXPECT_EQ(DecodeStoredPassword(stored), p) << p.toStdString();
    }
}

TEST(StoredPasswordEncoding, EdgeCases)
{
    EXPECT_EQ(EncodeStoredPassword(QString()), QString());
    EXPECT_EQ(DecodeStoredPassword(QString()), QString());
    // Blanks at the ends of a password do not survive.
    EXPECT_EQ(DecodeStoredPassword(EncodeStoredPassword(u"  pw  "_qs)), u"pw"_qs);
    EXPECT_EQ(DecodeStoredPassword(EncodeStoredPassword(u"a b"_qs)), u"a b"_qs);
    // A character outside code page 932 cannot be encoded.
    EXPECT_THROW(EncodeStoredPassword(u"é"_qs), std::invalid_argument);
    // Clear text or damaged values decode without error to something else.
    for (const QString &junk : {u"scott"_qs, u"x"_qs, u"ab"_qs,
                                u"\u65e5\u672c\u8a9e\u3067\u3059"_qs, QString(132, u'?')}) {
        QString decoded;
        EXPECT_NO_THROW(decoded = DecodeStoredPassword(junk)) << junk.toStdString();
        EXPECT_NE(decoded, junk);
    }
}

TEST(SecretStore, MemoryRoundTrip)
{
    MemorySecretStore store;
    EXPECT_EQ(store.get(u"k"_qs), std::nullopt);
    store.put(u"k"_qs, u"秘密 pw"_qs);
    EXPECT_EQ(store.get(u"k"_qs), std::optional<QString>(u"秘密 pw"_qs));
    store.put(u"k"_qs, u"new"_qs);
    EXPECT_EQ(store.get(u"k"_qs), std::optional<QString>(u"new"_qs));
    store.remove(u"k"_qs);
    EXPECT_EQ(store.get(u"k"_qs), std::nullopt);
    EXPECT_NO_THROW(store.remove(u"k"_qs));

    store.setUnavailable(true);
    EXPECT_THROW(store.get(u"k"_qs), SecretStoreError);
    EXPECT_THROW(store.put(u"k"_qs, u"x"_qs), SecretStoreError);
}

TEST(SecretStore, KeysSeparateSettingsAndConnections)
{
    EXPECT_EQ(SettingSecretKey(u"EXPORT"_qs, u"Pass"_qs),
              SettingSecretKey(u"export"_qs, u"Pass"_qs));
    EXPECT_NE(SettingSecretKey(u"EXPORT"_qs, u"Pass"_qs),
              SettingSecretKey(u"IMPORT"_qs, u"Pass"_qs));
    // users differ by case in the saved list; servers do not
    EXPECT_NE(ConnectionSecretKey(u"scott"_qs, u"orcl"_qs),
              ConnectionSecretKey(u"SCOTT"_qs, u"orcl"_qs));
    EXPECT_EQ(ConnectionSecretKey(u"scott"_qs, u"orcl"_qs),
              ConnectionSecretKey(u"scott"_qs, u"ORCL"_qs));
    EXPECT_NE(ConnectionSecretKey(u"scott"_qs, u"orcl"_qs),
              SettingSecretKey(u"scott"_qs, u"orcl"_qs));
}

TEST(SecretStore, MoveLegacyRegistryPasswords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldDir = qgetenv("VARNOLT_REGISTRY_DIR");
    qputenv("VARNOLT_REGISTRY_DIR", dir.path().toLocal8Bit());
    {
        platform::Registry reg;
        reg.writeString(SettingsKey(u"EXPORT"_qs), u"Pass"_qs, EncodeStoredPassword(u"exp"_qs));
        reg.writeString(SettingsKey(u"EXPORT"_qs), u"User"_qs, u"scott"_qs);
        reg.writeString(SettingsKey(u"IMPORT"_qs), u"Pass"_qs, QString());
        reg.writeString(SettingsKey(u"TRACE"_qs), u"PlanPass"_qs, EncodeStoredPassword(u"plan"_qs));
        reg.writeString(SettingsKey(u"DBTEST"_qs), u"Password"_qs, u"as typed"_qs);
        const QString db = SettingsKey(u"DATABASE"_qs);
        reg.writeString(db + u"\\DB000"_qs, u"UserID"_qs, u"scott"_qs);
        reg.writeString(db + u"\\DB000"_qs, u"Database"_qs, u"orcl"_qs);
        reg.writeString(db + u"\\DB000"_qs, u"Password"_qs, EncodeStoredPassword(u"tiger"_qs));
        reg.writeString(db + u"\\DB001"_qs, u"UserID"_qs, u"system"_qs);
        reg.writeString(db + u"\\DB001"_qs, u"Database"_qs, u"orcl"_qs);

        MemorySecretStore store;
        const LegacyPasswordCount count = MoveLegacyRegistryPasswords(reg, store);
        EXPECT_EQ(count.found, 4);
        EXPECT_EQ(count.stored, 4);
        EXPECT_EQ(LoadPassword(store, SettingSecretKey(u"EXPORT"_qs, u"Pass"_qs)), u"exp"_qs);
        EXPECT_EQ(LoadPassword(store, SettingSecretKey(u"TRACE"_qs, u"PlanPass"_qs)), u"plan"_qs);
        EXPECT_EQ(LoadPassword(store, SettingSecretKey(u"DBTEST"_qs, u"Password"_qs)),
                  u"as typed"_qs);
        EXPECT_EQ(LoadPassword(store, ConnectionSecretKey(u"scott"_qs, u"ORCL"_qs)), u"tiger"_qs);
        EXPECT_EQ(store.size(), 4u);

        // No password is left in the registry; everything else stays.
        EXPECT_FALSE(reg.valueExists(SettingsKey(u"EXPORT"_qs), u"Pass"_qs));
        EXPECT_FALSE(reg.valueExists(SettingsKey(u"IMPORT"_qs), u"Pass"_qs));
        EXPECT_FALSE(reg.valueExists(SettingsKey(u"TRACE"_qs), u"PlanPass"_qs));
        EXPECT_FALSE(reg.valueExists(SettingsKey(u"DBTEST"_qs), u"Password"_qs));
        EXPECT_FALSE(reg.valueExists(db + u"\\DB000"_qs, u"Password"_qs));
        EXPECT_EQ(reg.readString(SettingsKey(u"EXPORT"_qs), u"User"_qs),
                  std::optional<QString>(u"scott"_qs));
        EXPECT_EQ(reg.readString(db + u"\\DB000"_qs, u"UserID"_qs),
                  std::optional<QString>(u"scott"_qs));

        // A second run finds nothing.
        EXPECT_EQ(MoveLegacyRegistryPasswords(reg, store).found, 0);

        // With the store down the weak copies still go.
        reg.writeString(SettingsKey(u"LOADER"_qs), u"Pass"_qs, EncodeStoredPassword(u"ldr"_qs));
        ScopedMessageBoxAnswers answers([](const MessageBoxRequest &) {
            return MessageBoxAnswer{IDOK, {}};
        });
        MemorySecretStore down;
        down.setUnavailable(true);
        const LegacyPasswordCount lost = MoveLegacyRegistryPasswords(reg, down);
        EXPECT_EQ(lost.found, 1);
        EXPECT_EQ(lost.stored, 0);
        EXPECT_FALSE(reg.valueExists(SettingsKey(u"LOADER"_qs), u"Pass"_qs));
    }
    if (oldDir.isNull())
        qunsetenv("VARNOLT_REGISTRY_DIR");
    else
        qputenv("VARNOLT_REGISTRY_DIR", oldDir);
}

TEST(SecretStore, SaveAndLoadPassword)
{
    MemorySecretStore store;
    EXPECT_TRUE(SavePassword(store, u"k"_qs, u"pw"_qs));
    EXPECT_EQ(LoadPassword(store, u"k"_qs), u"pw"_qs);
    // an empty password removes the entry
    EXPECT_TRUE(SavePassword(store, u"k"_qs, QString()));
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(LoadPassword(store, u"missing"_qs), QString());
}

TEST(SecretStore, UnreachableStoreKeepsNothingAndSaysSoOnce)
{
    SetDefaultSecretStore(nullptr); // resets the once-per-process notice
    MemorySecretStore store;
    store.setUnavailable(true);
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxAnswers answers([&shown](const MessageBoxRequest &r) {
        shown.push_back(r);
        return MessageBoxAnswer{IDOK, {}};
    });
    EXPECT_FALSE(SavePassword(store, u"k"_qs, u"pw"_qs));
    EXPECT_FALSE(SavePassword(store, u"k2"_qs, u"pw"_qs));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, SecretStoreUnavailableText());
    EXPECT_EQ(shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(LoadPassword(store, u"k"_qs), QString());
    store.setUnavailable(false);
    EXPECT_EQ(store.size(), 0u);
}

TEST(SecretStore, MoveLegacyPassword)
{
    MemorySecretStore store;
    const QString old = EncodeStoredPassword(u"tiger"_qs);
    LegacyPasswordMove moved = MoveLegacyPassword(store, u"conn"_qs, old);
    EXPECT_EQ(moved.password, u"tiger"_qs);
    EXPECT_TRUE(moved.stored);
    EXPECT_EQ(store.get(u"conn"_qs), std::optional<QString>(u"tiger"_qs));

    // Nothing to move.
    moved = MoveLegacyPassword(store, u"other"_qs, QString());
    EXPECT_FALSE(moved.stored);
    EXPECT_EQ(store.get(u"other"_qs), std::nullopt);

    // No store: usable now, kept nowhere.
    ScopedMessageBoxAnswers answers([](const MessageBoxRequest &) {
        return MessageBoxAnswer{IDOK, {}};
    });
    MemorySecretStore down;
    down.setUnavailable(true);
    moved = MoveLegacyPassword(down, u"conn"_qs, old);
    EXPECT_EQ(moved.password, u"tiger"_qs);
    EXPECT_FALSE(moved.stored);
}

TEST(SecretStore, DefaultStoreCanBeReplaced)
{
    auto memory = std::make_unique<MemorySecretStore>();
    MemorySecretStore *raw = memory.get();
    SetDefaultSecretStore(std::move(memory));
    EXPECT_EQ(&DefaultSecretStore(), raw);
    SetDefaultSecretStore(nullptr);
    EXPECT_NE(dynamic_cast<KeychainSecretStore *>(&DefaultSecretStore()), nullptr);
    SetDefaultSecretStore(nullptr);
}

namespace
{

QString dbusCall(const QStringList &args)
{
    QProcess p;
    p.start(u"dbus-send"_qs, QStringList{u"--session"_qs, u"--print-reply"_qs} + args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Why no unlocked Secret Service can be reached; empty when one can.
QString secretServiceMissing()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return u"no D-Bus session (DBUS_SESSION_BUS_ADDRESS is not set)"_qs;
    const QString owner =
        dbusCall({u"--dest=org.freedesktop.DBus"_qs, u"/org/freedesktop/DBus"_qs,
                  u"org.freedesktop.DBus.NameHasOwner"_qs, u"string:org.freedesktop.secrets"_qs});
    if (!owner.contains(u"boolean true"_qs))
        return u"no Secret Service on the D-Bus session (start gnome-keyring-daemon)"_qs;
    const QString alias =
        dbusCall({u"--dest=org.freedesktop.secrets"_qs, u"/org/freedesktop/secrets"_qs,
                  u"org.freedesktop.Secret.Service.ReadAlias"_qs, u"string:default"_qs});
    const qsizetype at = alias.indexOf(u"object path \""_qs);
    if (at < 0)
        return u"the Secret Service has no default collection"_qs;
    const qsizetype from = at + 13;
    const QString path = alias.mid(from, alias.indexOf(u'"', from) - from);
    if (path == u"/")
        return u"the Secret Service has no default collection"_qs;
    const QString locked = dbusCall(
        {u"--dest=org.freedesktop.secrets"_qs, path, u"org.freedesktop.DBus.Properties.Get"_qs,
         u"string:org.freedesktop.Secret.Collection"_qs, u"string:Locked"_qs});
    if (!locked.contains(u"boolean false"_qs))
        return u"the default keyring collection is locked"_qs;
    return {};
}

} // namespace

TEST(SecretStore, KeychainWithoutSessionBusFailsInsteadOfStoring)
{
    // Without a session bus (and no display to start one) the store must say
    // it cannot keep the secret, never fall back to a file.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    {
        int argc = 1;
        char name[] = "test_common";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        KeychainSecretStore store(u"Varnolt for Oracle (test)"_qs, 5000);
        EXPECT_THROW(store.put(u"test/no-bus"_qs, u"pw"_qs), SecretStoreError);
        EXPECT_THROW(store.get(u"test/no-bus"_qs), SecretStoreError);
        EXPECT_EQ(LoadPassword(store, u"test/no-bus"_qs), QString());
    }
    if (!bus.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!display.isNull())
        qputenv("DISPLAY", display);
}

TEST(SecretStore, KeychainWhereTheSessionHasNoBusStartsNone)
{
    // A display but no session bus: the store says so at once, and asks no
    // D-Bus library, which would start a bus (and a keyring daemon) that
    // outlives the program. The address the program sets then counts as none.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DISPLAY", ":97");
    qunsetenv("XDG_RUNTIME_DIR");
    for (const char *address : {"", NoSessionBusAddress}) {
        if (*address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        int argc = 1;
        char name[] = "test_common";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        KeychainSecretStore store(u"Varnolt for Oracle (test)"_qs, 60000);
        try {
            store.put(u"test/no-bus"_qs, u"pw"_qs);
            ADD_FAILURE() << "stored without a bus, address '" << address << "'";
        } catch (const SecretStoreError &e) {
            EXPECT_NE(std::string(e.what()).find("D-Bus session bus"), std::string::npos) << e.what();
        }
    }
    for (const auto &[var, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", bus},
                                     {"DISPLAY", display}, {"XDG_RUNTIME_DIR", runtime}}) {
        if (value.isNull())
            qunsetenv(var);
        else
            qputenv(var, value);
    }
}

TEST(SecretStore, RealSecretServiceRoundTrip)
{
    const QString missing = secretServiceMissing();
    if (!missing.isEmpty()) {
        if (qgetenv("VN_REQUIRE_SECRET_SERVICE") == "1")
            FAIL() << "VN_REQUIRE_SECRET_SERVICE=1 but " << missing.toStdString();
        GTEST_SKIP() << "Secret Service round trip skipped: " << missing.toStdString();
    }
    int argc = 1;
    char name[] = "test_common";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    KeychainSecretStore store(u"Varnolt for Oracle (test)"_qs, 20000);
    const QString key = u"test/"_qs + QString::number(QRandomGenerator::system()->generate64());
    const QString secret = u"pässwörd パスワード \"'"_qs;
    ASSERT_NO_THROW(store.put(key, secret));
    std::optional<QString> back;
    ASSERT_NO_THROW(back = store.get(key));
    EXPECT_EQ(back, std::optional<QString>(secret));
    ASSERT_NO_THROW(store.put(key, u"second"_qs));
    EXPECT_EQ(store.get(key), std::optional<QString>(u"second"_qs));
    ASSERT_NO_THROW(store.remove(key));
    EXPECT_EQ(store.get(key), std::nullopt);
    EXPECT_NO_THROW(store.remove(key));
}
