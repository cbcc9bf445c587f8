/*
 * Tests reading registry export files and importing connections saved by older installed versions
 * into the current connection list. Helpers build export text: install markers, per-version list
 * paths and one section per saved connection. scan parses that text, runs ScanOldConnections and
 * flattens each result into a comparable Seen. The TvnRegFile tests cover headers, encodings,
 * escapes, continuations, bounds on key depth and name length, and empty key names. The
 * ImportMerge fixture fills a test registry and an in-memory secret store, then checks how
 * MergeOldConnections numbers, orders, deduplicates and stores entries.
 */
#include "registrydir.h"
#include "main/fconnection.h"
#include "main/vnconnlist.h"
#include "main/vnregfile.h"

#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "platform/registry.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

// A key under this prefix marks the named version as installed for the scan.
const QString Hklm =
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"_qs;

// The registry editor's text for one saved connection.
QString entry(const QString &listKey, const QString &sub, const QString &user,
              const QString &server, const QString &password, int mode = -1,
              const QString &os = {})
{
    // Password, Mode and OS are written only when given. Mode is written as an eight-digit hex
    // dword, so mode 2 becomes dword:00000002. A blank line ends the section.
    QString t = u"["_qs + listKey + u'\\' + sub + u"]\r\n"_qs;
    t += u"\"UserID\"=\""_qs + user + u"\"\r\n\"Database\"=\""_qs + server + u"\"\r\n"_qs;
    if (!password.isEmpty())
        t += u"\"Password\"=\""_qs + password + u"\"\r\n"_qs;
    if (mode >= 0)
        t += u"\"Mode\"=dword:"_qs + QString::number(mode, 16).rightJustified(8, u'0') + u"\r\n"_qs;
    if (!os.isEmpty())
        t += u"\"OS\"=\""_qs + os + u"\"\r\n"_qs;
    return t + u"\r\n"_qs;
}

// Path of one version's saved list, such as VN8R's.
QString ostreva(const QString &version)
{
    return u"HKEY_CURRENT_USER\\Software\\Ostreva\\"_qs + version + u"\\DATABASE"_qs;
}

// One value is enough for the scan to count the name as installed.
QString installed(const QString &name)
{
    return Hklm + name + u"]\r\n\"DisplayName\"=\"x\"\r\n\r\n"_qs;
}

QString encoded(const QString &password)
{
    return EncodeStoredPassword(password, [] { return 5; });
}

// All fields are strings, so whole result lists compare with the defaulted ==.
struct Seen
{
    QString version, user, server, password, mode, os;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> scan(const QString &text)
{
    std::vector<Seen> out;
    for (const TvnOldConnection &c : ScanOldConnections(TvnRegFile::Parse(text)))
        out.push_back({c.Version, c.UserID, c.Database, c.Password, c.Mode, c.OS});
    return out;
}

TEST(OldConnections, ScanTheInstalledVersionsInOrder)
{
    // Table entries 3 and 8 are the uninstall names that make VN8R and VN11 count as installed.
    const QString vn8r = OldVersionTable()[3].UninstallName;
    const QString vn11 = OldVersionTable()[8].UninstallName;
    const QString text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"_qs + installed(u"Varnolt"_qs) +
        installed(vn8r) + installed(vn11) +
        entry(u"HKEY_CURRENT_USER\\Software\\VNX\\DATABASE"_qs, u"A"_qs, u"SYSTEM"_qs,
              u"ORCL"_qs, encoded(u"manager"_qs)) +
        entry(u"HKEY_CURRENT_USER\\Software\\VNX\\DATABASE"_qs, u"B"_qs, u"scott"_qs,
              u"ORCL"_qs, encoded(u"tiger"_qs)) +
        entry(ostreva(u"VN8R"_qs), u"DB000"_qs, u"hr"_qs, u"DEV"_qs, encoded(u"hr"_qs), 2,
              u"-1"_qs) +
        entry(ostreva(u"VN11"_qs), u"DB000"_qs, u""_qs, u"PROD"_qs, QString(), 0, u"-1"_qs) +
        // Not installed: its list stays out.
        entry(ostreva(u"VN9"_qs), u"DB000"_qs, u"x"_qs, u"Y"_qs, QString(), 0) +
        // The own list is never read.
        entry(ostreva(u"VN11R"_qs), u"DB000"_qs, u"own"_qs, u"OWN"_qs, QString(), 0);
    // VN7 entries come from the VNX key, and passwords come back decoded. With no Mode value in
    // the file, the SYSTEM entry reads 1 and the other reads 0.
    const std::vector<Seen> expected{
        {u"VN7"_qs, u"SYSTEM"_qs, u"ORCL"_qs, u"manager"_qs, u"1"_qs, u"0"_qs},
        {u"VN7"_qs, u"scott"_qs, u"ORCL"_qs, u"tiger"_qs, u"0"_qs, u"0"_qs},
        // Versions up to 10 kept no operating-system logon: their "OS" is ignored.
        {u"VN8R"_qs, u"hr"_qs, u"DEV"_qs, u"hr"_qs, u"2"_qs, u"0"_qs},
        {u"VN11"_qs, u""_qs, u"PROD"_qs, u""_qs, u"0"_qs, u"-1"_qs},
    };
    EXPECT_EQ(scan(text), expected);
}

TEST(OldConnections, TwoUninstallNamesOfOneVersionReadItsListTwice)
{
    const QString text = u"REGEDIT4\r\n\r\n"_qs + installed(u"VARNOLT 8"_qs) +
                         installed(u"Varnolt Ver.8"_qs) +
                         entry(ostreva(u"VN8"_qs), u"DB000"_qs, u"a"_qs, u"B"_qs, QString(), 0);
    // The scan keeps the repeat. Duplicates are left to the merge, which adds each entry once.
    EXPECT_EQ(scan(text).size(), 2u);
}

TEST(OldConnections, OnlyTheOwnVersionGivesNothing)
{
    // The table's last entry is the running version, and its own list is never imported.
    const QString own = OldVersionTable().last().UninstallName;
    const QString text = u"Windows Registry Editor Version 5.00\r\n\r\n"_qs + installed(own) +
                         entry(ostreva(u"VN11R"_qs), u"DB000"_qs, u"a"_qs, u"B"_qs, QString(), 0);
    EXPECT_TRUE(scan(text).empty());
}

TEST(OldConnections, AnExportOfTheUserKeysAloneIsTakenAtItsWord)
{
    const QString text = u"Windows Registry Editor Version 5.00\r\n\r\n"_qs +
                         entry(ostreva(u"VN10"_qs), u"DB001"_qs, u"u"_qs, u"S"_qs, QString(), 1,
                               u"-1"_qs);
    // With no uninstall keys in the file, the lists are read anyway. VN10's OS of -1 reads as 0,
    // and the absent password reads as empty.
    EXPECT_EQ(scan(text), (std::vector<Seen>{{u"VN10"_qs, u"u"_qs, u"S"_qs, u""_qs, u"1"_qs,
                                              u"0"_qs}}));
}

TEST(OldConnections, UndecodablePasswordsAreEmpty)
{
    EXPECT_EQ(DecodeOldPassword(encoded(u"secret"_qs)), u"secret"_qs);
    // Full-width letters, short text, plain words and an empty string all decode to empty instead
    // of failing.
    for (const QString &bad : {u"plain text"_qs, u"xyz"_qs, u"Kq7"_qs, QString(), u"ＫＫＫＫ"_qs})
        EXPECT_TRUE(DecodeOldPassword(bad).isEmpty()) << bad.toStdString();
}

TEST(OldConnections, VersionNumbers)
{
    EXPECT_EQ(VersionNumber(u"VN11R"_qs), 11);
    EXPECT_EQ(VersionNumber(u"VN8"_qs), 8);
    // VNX, the key without a number, counts as version 7.
    EXPECT_EQ(VersionNumber(u"VNX"_qs), 7);
    EXPECT_EQ(VersionNumber(OwnVersionKey()), 11);
}

TEST(RegFile, ParsesEscapesContinuationsAndBothEncodings)
{
    QTemporaryDir dir;
    // In the file, the quoted path carries escaped backslashes and quotes. The hex value continues
    // onto the next line after a trailing backslash.
    const QString text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                         "\"Path\"=\"C:\\\\x\\\\\\\"q\\\"\"\r\n"
                         "\"Bin\"=hex:01,02,\\\r\n  03\r\n"
                         "\"Num\"=dword:0000002a\r\n"
                         "@=\"default\"\r\n"
                         "[hkey_current_user\\software\\a\\Sub]\r\n"
                         "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"_qs;
    // The newer editor writes UTF-16 with a byte-order mark.
    QFile f(dir.filePath(u"old.reg"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    auto encode = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    f.write(encode(text));
    f.close();
    const TvnRegFile reg = TvnRegFile::Load(f.fileName());
    // Root abbreviations and value names match regardless of case, and the escapes are undone.
    EXPECT_EQ(reg.ReadString(u"HKCU\\Software\\A"_qs, u"path"_qs), u"C:\\x\\\"q\""_qs);
    EXPECT_EQ(reg.ReadInteger(u"HKEY_CURRENT_USER\\Software\\A"_qs, u"Num"_qs), 42);
    // An empty value name reads the default value written as @.
    EXPECT_EQ(reg.ReadString(u"HKEY_CURRENT_USER\\Software\\A"_qs, QString()), u"default"_qs);
    // Hex and dword data give no string.
    EXPECT_FALSE(reg.ReadString(u"HKEY_CURRENT_USER\\Software\\A"_qs, u"Bin"_qs).has_value());
    EXPECT_FALSE(reg.ReadString(u"HKEY_CURRENT_USER\\Software\\A"_qs, u"Num"_qs).has_value());
    // The lower-case Sub line still lands under key A, so A has one subkey. The deletion line
    // creates nothing.
    EXPECT_EQ(reg.KeyNames(u"HKEY_CURRENT_USER\\Software\\A"_qs).size(), 1);
    EXPECT_FALSE(reg.KeyExists(u"HKEY_CURRENT_USER\\Software\\Gone"_qs));
    EXPECT_TRUE(reg.HasRoot(u"HKEY_CURRENT_USER"_qs));
    EXPECT_FALSE(reg.HasRoot(u"HKEY_LOCAL_MACHINE"_qs));

    // The older editor wrote the Japanese code page.
    QFile g(dir.filePath(u"older.reg"_qs));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\B]\r\n\"Name\"=\"\x93\xfa\x96\x7b\"\r\n");
    g.close();
    EXPECT_EQ(TvnRegFile::Load(g.fileName()).ReadString(u"HKCU\\Software\\B"_qs, u"Name"_qs),
              u"日本"_qs);

    QFile h(dir.filePath(u"not.reg"_qs));
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.write("[HKEY_CURRENT_USER\\X]\r\n");
    h.close();
    // A file with no header line and a file that does not exist both throw ERegFileError.
    EXPECT_THROW(TvnRegFile::Load(h.fileName()), ERegFileError);
    EXPECT_THROW(TvnRegFile::Load(dir.filePath(u"missing.reg"_qs)), ERegFileError);
}

// A file may ask for keys no registry holds; the registry's own bounds are
// the importer's too, and nothing about a deep key may cost a call or a copy
// of its path per level.
TEST(RegistryExportFile, KeyDepthAndNameLengthAreBounded)
{
    // Depth counts the root, and each further level is named k. Depth 3 gives
    // HKEY_CURRENT_USER\k\k, plus a last name of nameLength characters when that is above zero.
    const auto keyLine = [](int depth, int nameLength) {
        QString k = u"[HKEY_CURRENT_USER"_qs;
        for (int i = 1; i < depth; ++i)
            k += u"\\k"_qs;
        if (nameLength > 0)
            k += u'\\' + QString(nameLength, u'n');
        return k + u"]\r\n\"V\"=\"deep\"\r\n"_qs;
    };
    const QString head = u"Windows Registry Editor Version 5.00\r\n\r\n"_qs;
    struct Case
    {
        const char *what;
        int depth, nameLength;
        const char *refusal; // nullptr: read
    };
    // Exactly MaxKeyDepth levels or MaxKeyNameLength characters are read, and one more of either
    // is refused.
    const Case cases[] = {
        {"at the deepest level", TvnRegFile::MaxKeyDepth, 0, nullptr},
        {"one level deeper", TvnRegFile::MaxKeyDepth + 1, 0, "階層"},
        {"a hundred thousand levels", 100000, 0, "階層"},
        {"the longest name", 3, TvnRegFile::MaxKeyNameLength, nullptr},
        {"a name one longer", 3, TvnRegFile::MaxKeyNameLength + 1, "名前"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = head + u"[HKEY_CURRENT_USER\\Software]\r\n"_qs +
                             keyLine(c.depth, c.nameLength);
        if (c.refusal) {
            try {
                TvnRegFile::Parse(text);
                ADD_FAILURE() << "not refused";
            } catch (const ERegFileError &e) {
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.contains(u"4 行目"_qs)) << e.what();
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusal))) << e.what();
            }
            continue;
        }
        const TvnRegFile reg = TvnRegFile::Parse(text);
        // The key path is the text between the brackets.
        QString key = keyLine(c.depth, c.nameLength).section(u']', 0, 0).mid(1);
        EXPECT_EQ(reg.ReadString(key, u"V"_qs), u"deep"_qs);
        // Every level in between exists, and under its parent.
        QString parent = key.section(u'\\', 0, -2);
        EXPECT_EQ(reg.KeyNames(parent), QStringList{key.section(u'\\', -1)});
        // In file order; the reader keeps names in lower case.
        EXPECT_EQ(reg.KeyNames(u"HKEY_CURRENT_USER"_qs), (QStringList{u"software"_qs, u"k"_qs}));
    }

    // Through a file, the refusal names it.
    QTemporaryDir dir;
    QFile f(dir.filePath(u"deep.reg"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((head + keyLine(TvnRegFile::MaxKeyDepth + 1, 0)).toUtf8());
    f.close();
    try {
        TvnRegFile::Load(f.fileName());
        ADD_FAILURE() << "not refused";
    } catch (const ERegFileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(f.fileName() + u": 3 行目"_qs))
            << e.what();
    }
}

// A key's name is never empty: backslashes that separate nothing name no
// key of their own, in a file's key lines and in the paths asked for.
TEST(RegistryExportFile, EmptyKeyNamesAreNoKeys)
{
    const char *const lines[] = {
        "[HKEY_CURRENT_USER\\A\\\\B]",
        "[HKEY_CURRENT_USER\\A\\\\\\B]",
        "[HKEY_CURRENT_USER\\A\\\\\\\\B\\]",
        "[HKEY_CURRENT_USER\\\\A\\B\\\\]",
        "[\\HKCU\\A\\B]",
        "[ HKEY_CURRENT_USER\\A\\B\\\\\\ ]",
    };
    // Each spelling reduces to HKEY_CURRENT_USER\A\B: doubled, leading and trailing backslashes
    // are dropped, as are surrounding spaces.
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        const TvnRegFile reg = TvnRegFile::Parse(u"REGEDIT4\r\n"_qs + QString::fromUtf8(line) +
                                                 u"\r\n\"V\"=\"x\"\r\n"_qs);
        EXPECT_EQ(reg.KeyNames(u"HKEY_CURRENT_USER"_qs), QStringList{u"a"_qs});
        EXPECT_EQ(reg.KeyNames(u"HKEY_CURRENT_USER\\A"_qs), QStringList{u"b"_qs});
        EXPECT_EQ(reg.KeyNames(u"HKEY_CURRENT_USER\\A\\B"_qs), QStringList());
        EXPECT_EQ(reg.ReadString(u"HKEY_CURRENT_USER\\A\\B"_qs, u"V"_qs), u"x"_qs);
        // Paths asked for are reduced the same way.
        EXPECT_EQ(reg.ReadString(u"HKCU\\\\A\\\\\\B\\"_qs, u"V"_qs), u"x"_qs);
        EXPECT_FALSE(reg.KeyExists(u"HKEY_CURRENT_USER\\A\\B\\C"_qs));
    }
    // A key line with no name at all holds nothing.
    const TvnRegFile none =
        TvnRegFile::Parse(u"REGEDIT4\r\n[]\r\n\"V\"=\"x\"\r\n[\\\\]\r\n\"W\"=\"y\"\r\n"_qs);
    // Neither [] nor a line of backslashes makes a key, so their values cannot be reached.
    EXPECT_FALSE(none.KeyExists(QString()));
    EXPECT_FALSE(none.ReadString(QString(), u"V"_qs).has_value());
    EXPECT_FALSE(none.ReadString(u"\\"_qs, u"W"_qs).has_value());
}

TEST(RegistryExportFile, ContinuationLinesJoinIntoOneValue)
{
    // A value continued over many lines, as the editor writes long binary
    // data; every piece but the first is trimmed.
    QString text = u"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"Long\"=\""_qs;
    QString expected;
    // Every piece is one digit. All pieces but the first carry two leading spaces that the parser
    // drops.
    for (int i = 0; i < 200000; ++i) {
        const QString piece = QString::number(i % 10);
        text += (i ? u"  "_qs : QString()) + piece + u"\\\r\n"_qs;
        expected += piece;
    }
    text += u"  end\"\r\n\"After\"=dword:00000007\r\n"_qs;
    const TvnRegFile reg = TvnRegFile::Parse(text);
    EXPECT_EQ(reg.ReadString(u"HKCU\\A"_qs, u"Long"_qs), expected + u"end"_qs);
    // The value after the long string still reads, so parsing resumes after the closing quote.
    EXPECT_EQ(reg.ReadInteger(u"HKCU\\A"_qs, u"After"_qs), 7);
}

class ImportMerge : public vn::test::RegistryDirTest
{
protected:
    // Also records the user and server in listed, the pairs the merge treats as already present.
    void existing(const QString &name, const QString &user, const QString &server)
    {
        const QString k = ConnectionListKey() + u'\\' + name;
        reg->writeString(k, u"UserID"_qs, user);
        reg->writeString(k, u"Database"_qs, server);
        reg->writeInteger(k, u"Mode"_qs, 0);
        reg->writeString(k, u"OS"_qs, u"0"_qs);
        listed.push_back({user, server});
    }
    // An old VN9 entry with mode and OS of 0 unless given.
    static TvnOldConnection old_(const QString &user, const QString &server,
                                 const QString &password = {}, const QString &mode = u"0"_qs,
                                 const QString &os = u"0"_qs)
    {
        return {u"VN9"_qs, user, server, password, mode, os};
    }

    MemorySecretStore store;
    QList<QPair<QString, QString>> listed;
};

TEST_F(ImportMerge, LowestFreeNumbersAndSortExtended)
{
    existing(u"DB000"_qs, u"a"_qs, u"X"_qs);
    existing(u"DB001"_qs, u"b"_qs, u"X"_qs);
    existing(u"DB003"_qs, u"c"_qs, u"X"_qs);
    // Sort names the subkeys in display order, one per CRLF-ended line.
    reg->writeString(ConnectionListKey(), u"Sort"_qs, u"DB003\r\nDB000\r\nDB001\r\n"_qs);
    const int added = MergeOldConnections(
        *reg, store, {old_(u"d"_qs, u"Y"_qs, u"pw"_qs, u"1"_qs), old_(u"e"_qs, u"Y"_qs, {}, u"x"_qs, u"-1"_qs)},
        listed);
    // DB002 and DB004 are the lowest names free after DB000, DB001 and DB003, and both are
    // appended to Sort.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(reg->readString(ConnectionListKey(), u"Sort"_qs),
              u"DB003\r\nDB000\r\nDB001\r\nDB002\r\nDB004\r\n"_qs);
    const QString k2 = ConnectionListKey() + u"\\DB002"_qs;
    const QString k4 = ConnectionListKey() + u"\\DB004"_qs;
    EXPECT_EQ(reg->readString(k2, u"UserID"_qs), u"d"_qs);
    EXPECT_EQ(reg->readInteger(k2, u"Mode"_qs), 1);
    EXPECT_EQ(reg->readString(k4, u"OS"_qs), u"-1"_qs);
    // A mode that is no number is stored as 0.
    EXPECT_EQ(reg->readInteger(k4, u"Mode"_qs), 0);
    // The password went to the secret store, not to the registry.
    EXPECT_FALSE(reg->valueExists(k2, u"Password"_qs));
    // The secret is keyed by user and server. The second entry had no password, so the store holds
    // one.
    EXPECT_EQ(store.get(ConnectionSecretKey(u"d"_qs, u"Y"_qs)), u"pw"_qs);
    EXPECT_EQ(store.size(), 1u);
    // The saved list reads the new entries back.
    QStringList users;
    for (const TvnSavedConnection &c : LoadConnectionList(*reg, store))
        users << c.UserID;
    // Entries load in Sort order: c, a and b, then the two added.
    EXPECT_EQ(users, (QStringList{u"c"_qs, u"a"_qs, u"b"_qs, u"d"_qs, u"e"_qs}));
}

TEST_F(ImportMerge, EntriesAlreadyListedOrTwiceAreAddedOnce)
{
    existing(u"DB000"_qs, u"scott"_qs, u"ORCL"_qs);
    reg->writeString(ConnectionListKey(), u"Sort"_qs, u"DB000\r\n"_qs);
    const int added = MergeOldConnections(
        *reg, store,
        {old_(u"scott"_qs, u"ORCL"_qs), old_(u"hr"_qs, u"ORCL"_qs), old_(u"hr"_qs, u"ORCL"_qs),
         // Only an exact match counts as the same entry.
         old_(u"SCOTT"_qs, u"ORCL"_qs)},
        listed);
    // scott/ORCL is already listed and the second hr/ORCL repeats the first, so only hr and SCOTT
    // are added. listed grows by each added pair, to 3.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(reg->keyNames(ConnectionListKey()).size(), 3);
    EXPECT_EQ(listed.size(), 3);
}

TEST_F(ImportMerge, ASubkeyMissingFromSortIsNotOverwritten)
{
    existing(u"DB000"_qs, u"a"_qs, u"X"_qs);
    // With no Sort value, DB000 exists only as a subkey, yet the merge still skips it and writes
    // DB001.
    MergeOldConnections(*reg, store, {old_(u"n"_qs, u"Y"_qs)}, listed);
    EXPECT_EQ(reg->readString(ConnectionListKey() + u"\\DB000"_qs, u"UserID"_qs), u"a"_qs);
    EXPECT_EQ(reg->readString(ConnectionListKey() + u"\\DB001"_qs, u"UserID"_qs), u"n"_qs);
}

} // namespace
