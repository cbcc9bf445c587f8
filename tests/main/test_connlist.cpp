#include "registrydir.h"
#include "main/vnconnlist.h"

#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "platform/registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

class ConnectionList : public vn::test::RegistryDirTest
{
protected:
    QString key(const QString &sub = {}) const
    {
        return sub.isEmpty() ? ConnectionListKey() : ConnectionListKey() + u'\\' + sub;
    }
    void entry(const QString &name, const QString &user, const QString &server, int mode = 0,
               const char *os = "0")
    {
        reg->writeString(key(name), u"UserID"_qs, user);
        reg->writeString(key(name), u"Database"_qs, server);
        reg->writeInteger(key(name), u"Mode"_qs, mode);
        reg->writeString(key(name), u"OS"_qs, QString::fromLatin1(os));
    }
    QStringList order()
    {
        QStringList out;
        for (const TvnSavedConnection &c : LoadConnectionList(*reg, store))
            out << c.KeyName;
        return out;
    }

    MemorySecretStore store;
};

} // namespace

TEST_F(ConnectionList, OrderFollowsSortThenUnnamedEntries)
{
    for (const char *n : {"DB000", "DB001", "DB002", "DB003"})
        entry(QString::fromLatin1(n), u"U"_qs + QString::fromLatin1(n), u"S"_qs);
    reg->writeString(key(), u"Sort"_qs, u"DB002\r\nDB999\r\nDB000\r\n"_qs);
    // DB999 no longer exists; DB001 and DB003 are not named and follow.
    EXPECT_EQ(order(), (QStringList{u"DB002"_qs, u"DB000"_qs, u"DB001"_qs, u"DB003"_qs}));
    reg->deleteValue(key(), u"Sort"_qs);
    EXPECT_EQ(order(), (QStringList{u"DB000"_qs, u"DB001"_qs, u"DB002"_qs, u"DB003"_qs}));
}

TEST_F(ConnectionList, EntryValuesAndDefaults)
{
    reg->writeString(key(u"DB000"_qs), u"UserID"_qs, u"scott"_qs);
    reg->writeString(key(u"DB000"_qs), u"DataBase"_qs, u"ORCL"_qs);
    const auto list = LoadConnectionList(*reg, store);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].UserID, u"scott"_qs);
    EXPECT_EQ(list[0].Database, u"ORCL"_qs);
    EXPECT_EQ(list[0].Mode, u"0"_qs);
    EXPECT_EQ(list[0].OS, u"0"_qs);
    EXPECT_FALSE(list[0].UsesOS());
    TvnSavedConnection c;
    c.OS = u"1"_qs;
    EXPECT_TRUE(c.UsesOS()); // anything but "0" reads as on
    c.Mode = u"x"_qs;
    EXPECT_EQ(c.ModeIndex(), 0);
}

TEST_F(ConnectionList, NoKeyMeansNoLastLogonAndEmptyList)
{
    EXPECT_FALSE(ReadLastLogon(*reg).has_value());
    EXPECT_TRUE(LoadConnectionList(*reg, store).isEmpty());
}

TEST_F(ConnectionList, NewEntryTakesTheLowestFreeNumberAndStaysOutOfSort)
{
    entry(u"DB000"_qs, u"A"_qs, u"S"_qs);
    entry(u"DB002"_qs, u"B"_qs, u"S"_qs);
    auto list = LoadConnectionList(*reg, store);
    TvnLogonValues v{u"scott"_qs, u"tiger"_qs, u"ORCL"_qs, 1, false};
    EXPECT_TRUE(SaveConnectionList(*reg, store, list, v, true, true));
    EXPECT_TRUE(reg->keyExists(key(u"DB001"_qs)));
    EXPECT_EQ(reg->readString(key(), u"Sort"_qs), u"DB000\r\nDB002\r\n"_qs);
    EXPECT_EQ(reg->readString(key(), u"UserID"_qs), u"scott"_qs);
    EXPECT_EQ(reg->readString(key(), u"OS"_qs), u"0"_qs);
    EXPECT_EQ(reg->readInteger(key(u"DB001"_qs), u"Mode"_qs), 1);
    // The password sits in the secret store, never in the registry.
    EXPECT_FALSE(reg->valueExists(key(u"DB001"_qs), u"Password"_qs));
    EXPECT_EQ(store.get(ConnectionSecretKey(u"scott"_qs, u"ORCL"_qs)), u"tiger"_qs);
    // The next load appends it after the ones Sort names.
    EXPECT_EQ(order(), (QStringList{u"DB000"_qs, u"DB002"_qs, u"DB001"_qs}));
}

TEST_F(ConnectionList, UserMatchesWithoutRegardToCaseSoOneEntryIsUpdated)
{
    entry(u"DB000"_qs, u"SCOTT"_qs, u"ORCL"_qs);
    auto list = LoadConnectionList(*reg, store);
    EXPECT_EQ(FindConnection(list, u"scott"_qs, u"orcl"_qs), 0);
    TvnLogonValues v{u"scott"_qs, u"newpw"_qs, u"ORCL"_qs, 2, false};
    SaveConnectionList(*reg, store, list, v, true, true);
    EXPECT_EQ(reg->keyNames(key()), QStringList{u"DB000"_qs});
    EXPECT_EQ(reg->readString(key(u"DB000"_qs), u"UserID"_qs), u"SCOTT"_qs); // not rewritten
    EXPECT_EQ(reg->readInteger(key(u"DB000"_qs), u"Mode"_qs), 2);
    EXPECT_EQ(store.get(ConnectionSecretKey(u"SCOTT"_qs, u"ORCL"_qs)), u"newpw"_qs);
}

TEST_F(ConnectionList, AnEntryIsSavedAsTheStoreHoldsItNow)
{
    entry(u"DB000"_qs, u"A"_qs, u"S"_qs);
    const auto stale = LoadConnectionList(*reg, store);
    // Another copy of the program saves SCOTT's logon meanwhile: this copy's
    // save of the same logon updates that entry, never a second one.
    entry(u"DB001"_qs, u"SCOTT"_qs, u"ORCL"_qs);
    TvnLogonValues v{u"scott"_qs, u"pw1"_qs, u"orcl"_qs, 2, false};
    SaveConnectionList(*reg, store, stale, v, true, true);
    EXPECT_EQ(reg->keyNames(key()), (QStringList{u"DB000"_qs, u"DB001"_qs}));
    EXPECT_EQ(reg->readInteger(key(u"DB001"_qs), u"Mode"_qs), 2);
    EXPECT_EQ(store.get(ConnectionSecretKey(u"SCOTT"_qs, u"ORCL"_qs)), u"pw1"_qs);
    // Another copy forgets A's entry, which this copy still lists: saving it
    // makes a whole entry again, not one without a user.
    const auto listed = LoadConnectionList(*reg, store);
    reg->deleteKey(key(u"DB000"_qs));
    TvnLogonValues a{u"A"_qs, u"pw2"_qs, u"S"_qs, 0, false};
    SaveConnectionList(*reg, store, listed, a, true, true);
    const auto back = LoadConnectionList(*reg, store);
    ASSERT_EQ(back.size(), 2);
    for (const TvnSavedConnection &c : back)
        EXPECT_FALSE(c.UserID.isEmpty()) << qPrintable(c.KeyName);
    EXPECT_GE(FindConnection(back, u"a"_qs, u"s"_qs), 0);
}

TEST_F(ConnectionList, WithoutSaveEntryOnlyTheLastLogonAndOrderAreWritten)
{
    entry(u"DB000"_qs, u"A"_qs, u"S"_qs);
    auto list = LoadConnectionList(*reg, store);
    TvnLogonValues v{u"scott"_qs, u"tiger"_qs, u"ORCL"_qs, 0, true};
    SaveConnectionList(*reg, store, list, v, true, false);
    EXPECT_EQ(reg->keyNames(key()), QStringList{u"DB000"_qs});
    EXPECT_EQ(reg->readString(key(), u"Database"_qs), u"ORCL"_qs);
    EXPECT_EQ(reg->readString(key(), u"OS"_qs), u"-1"_qs);
    EXPECT_EQ(reg->readString(key(), u"Sort"_qs), u"DB000\r\n"_qs);
    EXPECT_EQ(store.size(), 0u);
    // Without recordLast no new entry is made even when asked to save one.
    SaveConnectionList(*reg, store, list, v, false, true);
    EXPECT_EQ(reg->keyNames(key()), QStringList{u"DB000"_qs});
}

TEST_F(ConnectionList, DeletedEntryDisappearsAlthoughSortNamesIt)
{
    entry(u"DB000"_qs, u"A"_qs, u"S"_qs);
    entry(u"DB001"_qs, u"B"_qs, u"S"_qs);
    reg->writeString(key(), u"Sort"_qs, u"DB001\r\nDB000\r\n"_qs);
    store.put(ConnectionSecretKey(u"B"_qs, u"S"_qs), u"pw"_qs);
    auto list = LoadConnectionList(*reg, store);
    DeleteConnection(*reg, store, list[0]);
    EXPECT_EQ(order(), QStringList{u"DB000"_qs});
    EXPECT_FALSE(store.get(ConnectionSecretKey(u"B"_qs, u"S"_qs)).has_value());
}

TEST_F(ConnectionList, UnreachableStoreSaysSoOnceAndKeepsNoPassword)
{
    int shown = 0;
    ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        if (r.text == SecretStoreUnavailableText())
            ++shown;
        return MessageBoxAnswer{IDOK, {}};
    });
    store.setUnavailable(true);
    TvnLogonValues v{u"scott"_qs, u"tiger"_qs, u"ORCL"_qs, 0, false};
    EXPECT_FALSE(SaveConnectionList(*reg, store, {}, v, true, true));
    TvnLogonValues w{u"hr"_qs, u"hr"_qs, u"ORCL"_qs, 0, false};
    auto list = LoadConnectionList(*reg, store);
    SaveConnectionList(*reg, store, list, w, true, true);
    EXPECT_LE(shown, 1);
    store.setUnavailable(false);
    EXPECT_EQ(store.size(), 0u);
    for (const QString &name : reg->keyNames(key()))
        EXPECT_FALSE(reg->valueExists(key(name), u"Password"_qs));
}

TEST_F(ConnectionList, PasswordOfAnOlderInstallationMovesToTheStore)
{
    entry(u"DB000"_qs, u"scott"_qs, u"ORCL"_qs);
    reg->writeString(key(u"DB000"_qs), u"Password"_qs, EncodeStoredPassword(u"tiger"_qs));
    LoadConnectionList(*reg, store);
    EXPECT_FALSE(reg->valueExists(key(u"DB000"_qs), u"Password"_qs));
    EXPECT_EQ(store.get(ConnectionSecretKey(u"scott"_qs, u"ORCL"_qs)), u"tiger"_qs);
}

TEST_F(ConnectionList, FirstStartSeedsTheOperatingSystemLogonToTheDemo)
{
    EXPECT_TRUE(SeedFirstStartConnection(*reg));
    const auto last = ReadLastLogon(*reg);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->OS);
    EXPECT_EQ(last->UserID, QString());
    EXPECT_EQ(last->Database, u"DEMO"_qs);
    const auto list = LoadConnectionList(*reg, store);
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].UsesOS());
    EXPECT_EQ(FindConnection(list, last->UserID, last->Database), 0);
    // A second start, or a list the user emptied, is left alone.
    DeleteConnection(*reg, store, list[0]);
    EXPECT_FALSE(SeedFirstStartConnection(*reg));
    EXPECT_TRUE(LoadConnectionList(*reg, store).isEmpty());
}
