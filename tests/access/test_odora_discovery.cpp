/*
 * Tests the discovery of the client home, the library, its version and the tnsnames file. Most
 * tests run FindOracleHome, OCIVersionFromNameChain and FindTNSNames against a FakeSource that
 * holds environment variables, existing files, symbolic links and registry-style keys, so each
 * case states exactly what the machine holds. A registry home is chosen only when its folder is
 * one the search passes through, and ties go to the key examined first. The last test runs the
 * same search through OCISystemSource, using real temporary folders and environment variables that
 * ScopedEnv restores afterwards.
 */
#include "access/odora.h"
#include "access/odoradiscovery.h"
#include "fake_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn::access;

namespace
{

// Numbered home keys carry ORACLE_HOME, PO8 and ORAOCI values, and the All_Homes key carries
// HOME_COUNTER. Tests add them under the root key \Software\Oracle, which is also a candidate home
// of its own.
const QString kHome0 = QStringLiteral("\\Software\\Oracle\\Home0");
const QString kHome1 = QStringLiteral("\\Software\\Oracle\\Home1");
const QString kAllHomes = QStringLiteral("\\Software\\Oracle\\All_Homes");

} // namespace

// The trailing slash is dropped before the folder is judged. Because the folder is named bin, its
// parent /opt/oracle/ora81 becomes the home. No registry key is involved, so homeKey stays empty.
TEST(FindOracleHome, PathEntryWithTrailingSlashGivesItsHomeAndLibrary)
{
    FakeSource fs;
    fs.env["PATH"] = "/usr/bin:/opt/oracle/ora81/bin/";
    fs.files << "/opt/oracle/ora81/bin/libclntsh.so";
    const OCIHomeInfo info = FindOracleHome(fs);
    EXPECT_EQ(info.oracleHome, "/opt/oracle/ora81");
    EXPECT_EQ(info.dllName, "/opt/oracle/ora81/bin/libclntsh.so");
    EXPECT_TRUE(info.homeKey.isEmpty());
}

// A folder named lib or bin gives its parent as the home, and any other folder is the home itself.
// In every case the library is looked for by the bare name libclntsh.so inside each searched
// folder.
TEST(FindOracleHome, SearchFolderTable)
{
    struct Case {
        const char *name;
        QString ldPath, path;
        QStringList files;
        QString home, dll;
    };
    // In the relative-entries case, ".:lib" would resolve under /home/user, where both files
    // exist, but neither is taken. The result falls back to the bare name with an empty home,
    // which is the same outcome as when nothing is found.
    const Case cases[] = {
        {"library path comes before PATH",
         "/opt/a/lib",
         "/opt/b/bin",
         {"/opt/a/lib/libclntsh.so", "/opt/b/bin/libclntsh.so"},
         "/opt/a",
         "/opt/a/lib/libclntsh.so"},
        {"blanks around entries are trimmed",
         " /opt/x/lib ",
         "",
         {"/opt/x/lib/libclntsh.so"},
         "/opt/x",
         "/opt/x/lib/libclntsh.so"},
        {"a folder that is neither lib nor bin is the home",
         "",
         "/opt/instantclient_19",
         {"/opt/instantclient_19/libclntsh.so"},
         "/opt/instantclient_19",
         "/opt/instantclient_19/libclntsh.so"},
        {"case is kept",
         "",
         "/Opt/Ora/Lib",
         {"/Opt/Ora/Lib/libclntsh.so"},
         "/Opt/Ora",
         "/Opt/Ora/Lib/libclntsh.so"},
        {"relative entries are never searched",
         ".:lib",
         "",
         {"/home/user/libclntsh.so", "/home/user/lib/libclntsh.so"},
         "",
         "libclntsh.so"},
        {"first folder holding the library wins",
         "",
         "/a/bin:/b/bin:/c/bin",
         {"/b/bin/libclntsh.so", "/c/bin/libclntsh.so"},
         "/b",
         "/b/bin/libclntsh.so"},
        {"empty entries and a trailing separator are skipped",
         "::",
         ":/opt/y/lib/:",
         {"/opt/y/lib/libclntsh.so"},
         "/opt/y",
         "/opt/y/lib/libclntsh.so"},
        {"nothing found leaves the bare name", "/x/lib", "/y/bin", {}, "", "libclntsh.so"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case keeps files and variables from leaking between cases. Both
        // variables are set even when they are empty.
        FakeSource fs;
        fs.env["LD_LIBRARY_PATH"] = c.ldPath;
        fs.env["PATH"] = c.path;
        for (const QString &f : c.files)
            fs.files << f;
        const OCIHomeInfo info = FindOracleHome(fs);
        EXPECT_EQ(info.oracleHome, c.home);
        EXPECT_EQ(info.dllName, c.dll);
    }
}

// A home passed in through start is used as given, with its trailing slash removed. The PATH
// search is skipped, even though /other/bin comes first and holds the library.
TEST(FindOracleHome, PresetHomeSkipsTheSearch)
{
    FakeSource fs;
    fs.env["PATH"] = "/other/bin";
    fs.files << "/other/bin/libclntsh.so"
             << "/opt/set/lib/libclntsh.so";
    OCIHomeInfo start;
    start.oracleHome = "/opt/set/";
    const OCIHomeInfo info = FindOracleHome(fs, start);
    EXPECT_EQ(info.oracleHome, "/opt/set");
    EXPECT_EQ(info.dllName, "/opt/set/lib/libclntsh.so");
}

// PATH lists /opt/h1/bin before /opt/h0/bin, so Home1 wins. Its library is still found under
// /opt/h1/lib, not bin. The root key has no ORACLE_HOME, so it never competes. A PO8 value of
// "yes" sets personal.
TEST(FindOracleHome, RegistryHomeWhoseFolderComesFirstInPathWins)
{
    FakeSource fs;
    fs.env["PATH"] = "/usr/bin:/opt/h1/bin:/opt/h0/bin";
    fs.addKey("\\Software\\Oracle", {});
    fs.addKey(kAllHomes, {{"HOME_COUNTER", "2"}});
    fs.addKey(kHome0, {{"ORACLE_HOME", "/opt/h0"}});
    fs.addKey(kHome1, {{"ORACLE_HOME", "/opt/h1/"}, {"PO8", "yes"}});
    fs.files << "/opt/h1/lib/libclntsh.so";
    const OCIHomeInfo info = FindOracleHome(fs);
    EXPECT_EQ(info.homeKey, kHome1);
    EXPECT_EQ(info.oracleHome, "/opt/h1");
    EXPECT_TRUE(info.personal);
    EXPECT_EQ(info.dllName, "/opt/h1/lib/libclntsh.so");
}

// Both keys name /opt/shared, so their rank in the search is equal and the first key examined,
// Home0, is kept. No library file exists, which shows that the key choice does not depend on the
// library being there. PO8 is matched without regard to case: "NO" gives false here and "YES" gave
// true.
TEST(FindOracleHome, SameFolderInTwoKeysFirstExaminedWins)
{
    FakeSource fs;
    fs.env["LD_LIBRARY_PATH"] = "/opt/shared/lib";
    fs.addKey("\\Software\\Oracle", {});
    fs.addKey(kAllHomes, {{"HOME_COUNTER", "2"}});
    fs.addKey(kHome0, {{"ORACLE_HOME", "/opt/shared"}, {"PO8", "NO"}});
    fs.addKey(kHome1, {{"ORACLE_HOME", "/opt/shared"}, {"PO8", "YES"}});
    const OCIHomeInfo info = FindOracleHome(fs);
    EXPECT_EQ(info.homeKey, kHome0);
    EXPECT_FALSE(info.personal);
}

TEST(FindOracleHome, HomeCounterTable)
{
    // The registry lists Home1 before Home0, and Home1's folder comes first in
    // PATH: only a scan of the other subkeys (or an index of 1) reaches it.
    struct Case {
        const char *name;
        // std::nullopt leaves HOME_COUNTER out of All_Homes entirely, which differs from the
        // empty-string case where the value exists but is blank.
        std::optional<QString> counter;
        QString key;
    };
    // A count that is absent, empty, not a number or 1 limits the numbered keys to Home0, so Home0
    // wins even though /opt/h1/bin leads PATH. With 2, Home1 is reached and wins on PATH order.
    const Case cases[] = {
        {"absent examines index 0 only", std::nullopt, kHome0},
        {"not a number examines index 0 only", QStringLiteral("abc"), kHome0},
        {"empty examines index 0 only", QStringLiteral(""), kHome0},
        {"1 examines index 0 only", QStringLiteral("1"), kHome0},
        {"2 examines both numbered homes", QStringLiteral("2"), kHome1},
        {"0 examines no numbered home; the subkey scan finds the earliest", QStringLiteral("0"),
         kHome1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource fs;
        fs.env["PATH"] = "/opt/h1/bin:/opt/h0/bin";
        fs.addKey("\\Software\\Oracle", {});
        QMap<QString, QString> all;
        if (c.counter)
            all.insert("HOME_COUNTER", *c.counter);
        fs.addKey(kAllHomes, all);
        // Home1 is added before Home0 so that the registry order differs from the numbering.
        fs.addKey(kHome1, {{"ORACLE_HOME", "/opt/h1"}});
        fs.addKey(kHome0, {{"ORACLE_HOME", "/opt/h0"}});
        EXPECT_EQ(FindOracleHome(fs).homeKey, c.key);
    }
}

// The root key names /opt/h0 and the library exists in its lib folder. PATH searches only
// /usr/bin, so the home is rejected and the result is the bare library name.
TEST(FindOracleHome, HomeWhoseFolderIsNotSearchedIsNotChosen)
{
    FakeSource fs;
    fs.env["PATH"] = "/usr/bin";
    fs.addKey("\\Software\\Oracle", {{"ORACLE_HOME", "/opt/h0"}});
    fs.files << "/opt/h0/lib/libclntsh.so";
    const OCIHomeInfo info = FindOracleHome(fs);
    EXPECT_TRUE(info.oracleHome.isEmpty());
    EXPECT_EQ(info.dllName, "libclntsh.so");
}

// Each case chooses the root key, because /opt/h0/bin is on PATH. ORAOCI names the library. When
// that file is missing, the lookup tries <home>/lib/libclntsh.so, then <home>/libclntsh.so, then
// the bare name. A relative name that exists is resolved against /home/user, the source's current
// folder.
TEST(FindOracleHome, OraociNamingAMissingFileFallsBack)
{
    struct Case {
        const char *name;
        QString oraoci;
        QStringList files;
        QString dll;
    };
    const Case cases[] = {
        {"to the home's lib folder",
         "libmissing.so",
         {"/opt/h0/lib/libclntsh.so", "/opt/h0/libclntsh.so"},
         "/opt/h0/lib/libclntsh.so"},
        {"then to the home itself",
         "libmissing.so",
         {"/opt/h0/libclntsh.so"},
         "/opt/h0/libclntsh.so"},
        {"then to the bare name", "libmissing.so", {}, "libclntsh.so"},
        {"an existing absolute name is kept",
         "/vendor/libclntsh.so.12.1",
         {"/vendor/libclntsh.so.12.1", "/opt/h0/lib/libclntsh.so"},
         "/vendor/libclntsh.so.12.1"},
        {"an existing name in the current folder is made absolute",
         "mylib.so",
         {"/home/user/mylib.so", "/opt/h0/lib/libclntsh.so"},
         "/home/user/mylib.so"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource fs;
        fs.env["PATH"] = "/opt/h0/bin";
        fs.addKey("\\Software\\Oracle", {{"ORACLE_HOME", "/opt/h0"}, {"ORAOCI", c.oraoci}});
        for (const QString &f : c.files)
            fs.files << f;
        const OCIHomeInfo info = FindOracleHome(fs);
        EXPECT_EQ(info.homeKey, "\\Software\\Oracle");
        EXPECT_EQ(info.dllName, c.dll);
    }
}

// The link chain is followed from the library path, and the version comes from the first name
// whose suffix after ".so." is numeric. For /o2 that is 8.0.6, not the 11.1 further along. For /o3
// the relative target resolves to /o3/real/libclntsh.so.abc; "abc" is not a version, so the chain
// continues to 10.2.0.4.0.
TEST(OCIVersionFromNameChain, Table)
{
    FakeSource fs;
    fs.links["/o1/lib/libclntsh.so"] = "libclntsh.so.19.1";
    fs.links["/o2/lib/libclntsh.so"] = "libclntsh.so.8.0.6";
    fs.links["/o2/lib/libclntsh.so.8.0.6"] = "/real/libclntsh.so.11.1";
    fs.links["/o3/lib/libclntsh.so"] = "../real/libclntsh.so.abc";
    fs.links["/o3/real/libclntsh.so.abc"] = "libclntsh.so.10.2.0.4.0";
    fs.links["/loop/libclntsh.so"] = "/loop/other.so";
    fs.links["/loop/other.so"] = "/loop/libclntsh.so";
    struct Case {
        QString dll;
        std::optional<QString> version;
    };
    // /o4 has no link, but its own name carries 12.2. /plain and the bare name have no versioned
    // name anywhere. The /loop pair links back to itself, and the test expects std::nullopt rather
    // than an endless walk.
    const Case cases[] = {
        {"/o1/lib/libclntsh.so", QStringLiteral("19.1")},
        {"/o2/lib/libclntsh.so", QStringLiteral("8.0.6")},
        {"/o3/lib/libclntsh.so", QStringLiteral("10.2.0.4.0")},
        {"/o4/libclntsh.so.12.2", QStringLiteral("12.2")},
        {"/plain/libclntsh.so", std::nullopt},
        {"libclntsh.so", std::nullopt},
        {"/loop/libclntsh.so", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dll.toStdString());
        EXPECT_EQ(OCIVersionFromNameChain(fs, c.dll), c.version);
    }
}

// The order of precedence is TNS_NAMES, taken as is even with a blank in it, then TNS_ADMIN plus
// /tnsnames.ora, then NETWORK or NET80, then a default under the home. The client number decides
// between the two pairs: 801000000 uses NETWORK and network/admin, while 800050000 and 800060000
// use NET80 and net80/admin.
TEST(FindTNSNames, Table)
{
    struct Case {
        const char *name;
        QMap<QString, QString> values;
        qint64 client;
        QString file;
    };
    const Case cases[] = {
        {"default under the home", {}, 1101000000, "/opt/h0/network/admin/tnsnames.ora"},
        {"default of an old client", {}, 800060000, "/opt/h0/net80/admin/tnsnames.ora"},
        {"TNS_NAMES taken unchanged",
         {{"TNS_NAMES", "/etc/my names.ora"}, {"TNS_ADMIN", "/x"}},
         1101000000,
         "/etc/my names.ora"},
        {"TNS_ADMIN with trailing slash",
         {{"TNS_ADMIN", "/etc/tns/"}, {"NETWORK", "/n"}},
         1101000000,
         "/etc/tns/tnsnames.ora"},
        {"NETWORK for a recent client",
         {{"NETWORK", "/n/"}, {"NET80", "/m"}},
         801000000,
         "/n/admin/tnsnames.ora"},
        {"NET80 for an old client",
         {{"NETWORK", "/n"}, {"NET80", "/m"}},
         800050000,
         "/m/admin/tnsnames.ora"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource fs;
        fs.addKey(kHome0, c.values);
        EXPECT_EQ(FindTNSNames(fs, kHome0, "/opt/h0", c.client), c.file);
    }
    // With no home key, no registry value is read, not even the TNS_NAMES stored at the root key,
    // so the default under the home results.
    FakeSource empty;
    empty.addKey("\\", {{"TNS_NAMES", "/never"}});
    EXPECT_EQ(FindTNSNames(empty, QString(), "/opt/h0", 1101000000),
              "/opt/h0/network/admin/tnsnames.ora");
}

namespace
{

// Sets environment variables for the life of the object.
class ScopedEnv
{
public:
    // Only the first set of a name records its value as it was before, or records std::nullopt if
    // it was unset. Later sets of the same name therefore cannot overwrite the state to restore.
    void set(const char *name, const QByteArray &value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, value);
    }
    // Each recorded name gets its saved value back, and a name that was unset before is removed
    // again. Without this, later tests would see this test's PATH and ORACLE_HOME.
    ~ScopedEnv()
    {
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // Maps each changed variable name to its value before the first set; std::nullopt means it did
    // not exist.
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace

// The registry folder is left empty, yet the home key is expected to be \Software\Oracle. This
// shows the source presents the ORACLE_HOME environment variable as that key's value. The key is
// compared in lower case, so its spelling case is not fixed.
TEST(OCISystemSource, OracleHomeVariableIsFoundThroughTheMachineRegistry)
{
    QTemporaryDir registryDir;
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("lib"));
    QFile lib(home.path() + "/lib/libclntsh.so");
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.close();

    ScopedEnv env;
    env.set("VARNOLT_REGISTRY_DIR", QFile::encodeName(registryDir.path()));
    env.set("ORACLE_HOME", QFile::encodeName(home.path()));
    // LD_LIBRARY_PATH is cleared so that no inherited entry comes before PATH. PATH names
    // <home>/bin, which does not exist, and that is enough to count the home as searched, with the
    // library still found under lib.
    env.set("LD_LIBRARY_PATH", "");
    env.set("PATH", QFile::encodeName("/usr/bin:" + home.path() + "/bin"));

    const OCIHomeInfo info = FindOracleHome(OCISystemSource());
    EXPECT_EQ(info.homeKey.toLower(), "\\software\\oracle");
    EXPECT_EQ(info.oracleHome, home.path());
    EXPECT_EQ(info.dllName, home.path() + "/lib/libclntsh.so");
}
