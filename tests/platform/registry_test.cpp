/*
 * Tests Registry, a tree of case-insensitive keys holding string, integer and binary values in one
 * SQLite file per root, where the current user's root can be written and the machine's root is
 * read-only. The RegistryTest fixture points VARNOLT_REGISTRY_DIR at a fresh temporary folder and
 * unsets ORACLE_HOME, so every test starts with no files and no environment value. Transaction and
 * Snapshot are scoped guards over one object's connection, and several objects on one file behave
 * like separate connections. On non-Windows systems forked children, resource limits, umasks and
 * bytes patched straight into the SQLite file test crashes, full disks, permissions and damage.
 */
#include "platform/registry.h"

#include "filebytes.h"
#include "filepermissions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using vn::platform::Registry;
using vn::platform::RegistryError;
using vn::test::readAll;
using vn::test::writeAll;
using Root = Registry::Root;
using ValueType = Registry::ValueType;

namespace {

// Sets or clears an environment variable for one test and restores it after.
class EnvGuard
{
public:
    // m_had and m_old are taken before set changes anything, so the destructor can tell an unset
    // variable from one set to an empty value and put back either.
    EnvGuard(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        set(value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // nullopt unsets the variable, while an empty QByteArray sets it to the empty string; the
    // ORACLE_HOME test treats both as having no value.
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The same seed always gives the same bytes, so tests regenerate a value to compare it instead of
// keeping a copy.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = char(gen.bounded(256));
    return out;
}

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // filePathFor follows VARNOLT_REGISTRY_DIR at the time of the call, so tests that change the
    // variable get the new paths.
    QString userFile() const { return Registry::filePathFor(Root::CurrentUser); }
    QString machineFile() const { return Registry::filePathFor(Root::LocalMachine); }

    // The machine root is never written by the program: tests give it the
    // contents of a user file written first.
    void installMachineFile()
    {
        // QFile::copy refuses to overwrite, so a machine file from before must be removed first;
        // removing the user file leaves the user root empty again.
        ASSERT_TRUE(QFile::copy(userFile(), machineFile()));
        ASSERT_TRUE(QFile::remove(userFile()));
    }

    // Declared before the guards so the folder exists when m_registryDir reads its path; members
    // are destroyed in reverse order, so the variables are restored before the folder goes.
    QTemporaryDir m_dir;
    EnvGuard m_registryDir{"VARNOLT_REGISTRY_DIR", m_dir.path().toLocal8Bit()};
    // Unset so that the machine root's value from the environment appears only in tests that set
    // it.
    EnvGuard m_oracleHome{"ORACLE_HOME", std::nullopt};
};

const QString kKey = QStringLiteral("\\Software\\Ostreva\\VN11R");

} // namespace

// Both files sit directly in the chosen folder under different names; only the user root may be
// written.
TEST_F(RegistryTest, FilesOfBothRootsLiveInTheChosenFolder)
{
    EXPECT_EQ(QFileInfo(userFile()).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(machineFile()).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    EXPECT_NE(userFile(), machineFile());
    Registry user;
    EXPECT_EQ(user.root(), Root::CurrentUser);
    EXPECT_FALSE(user.isReadOnly());
    EXPECT_EQ(user.filePath(), userFile());
    Registry machine(Root::LocalMachine);
    EXPECT_TRUE(machine.isReadOnly());
    EXPECT_EQ(machine.filePath(), machineFile());
}

// A missing file behaves as an empty tree in which only the root exists, named either by the empty
// path or by a single backslash; deletions there report false.
TEST_F(RegistryTest, MissingFileReadsAsEmptyTreeAndIsNotCreatedByReading)
{
    Registry reg;
    EXPECT_TRUE(reg.keyExists(QString()));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("\\")));
    EXPECT_FALSE(reg.keyExists(kKey));
    EXPECT_TRUE(reg.keyNames(QString()).isEmpty());
    EXPECT_TRUE(reg.valueNames(kKey).isEmpty());
    EXPECT_FALSE(reg.readString(kKey, QStringLiteral("PlanTable")));
    EXPECT_EQ(reg.valueType(kKey, QStringLiteral("PlanTable")), ValueType::None);
    EXPECT_FALSE(reg.deleteValue(kKey, QStringLiteral("PlanTable")));
    EXPECT_FALSE(reg.deleteKey(kKey));
    // None of the reads or failed deletions created the file; the first write does.
    EXPECT_FALSE(QFile::exists(userFile()));

    reg.createKey(kKey);
    EXPECT_TRUE(QFile::exists(userFile()));
    EXPECT_TRUE(reg.keyExists(kKey));
}

TEST_F(RegistryTest, UserFileIsCreatedWithItsMissingFolders)
{
    // A nested guard overrides the fixture's one for this test only, and its destructor restores
    // the fixture's folder.
    EnvGuard dir("VARNOLT_REGISTRY_DIR", (m_dir.path() + QStringLiteral("/a/b")).toLocal8Bit());
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("Version"), 80004);
    // The file appears inside two folders that did not exist before the write.
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/a/b/") +
                              QFileInfo(reg.filePath()).fileName()));
    // A new object opens the file anew, so the value was saved, not just held by the writing
    // object.
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("Version")), 80004);
}

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile)
{
    struct Case {
        const char *name;
        ValueType type;
        QString text;
        qint64 integer;
        QByteArray binary;
    };
    const double pi = 3.141592653589793;
    // The double's raw bytes in host order, used as an arbitrary binary value.
    const QByteArray piBytes(reinterpret_cast<const char *>(&pi), sizeof pi);
    // Four bytes with two NULs, which must survive inside a string value.
    QByteArray withNul("a\0b\0", 4);
    // The empty name is a key's default value; valueNames counts it like any other name.
    const Case cases[] = {
        {"", ValueType::String, QStringLiteral("default value"), 0, {}},
        {"EmptyText", ValueType::String, QStringLiteral(""), 0, {}},
        {"Japanese", ValueType::String, QStringLiteral("ＭＳ ゴシック"), 0, {}},
        {"Path", ValueType::String, QStringLiteral("C:\\ORACLE\\BIN\\;\"quoted\" 'x'"), 0, {}},
        {"NulInside", ValueType::String, QString::fromUtf8(withNul), 0, {}},
        {"LongText", ValueType::String, QString(100000, QLatin1Char('x')), 0, {}},
        {"Zero", ValueType::Integer, {}, 0, {}},
        {"MinusOne", ValueType::Integer, {}, -1, {}},
        {"Above32Bits", ValueType::Integer, {}, qint64(1) << 40, {}},
        {"Min64", ValueType::Integer, {}, std::numeric_limits<qint64>::min(), {}},
        {"Max64", ValueType::Integer, {}, std::numeric_limits<qint64>::max(), {}},
        {"EmptyBinary", ValueType::Binary, {}, 0, QByteArray()},
        {"Double", ValueType::Binary, {}, 0, piBytes},
        {"Zeros", ValueType::Binary, {}, 0, QByteArray(16, '\0')},
        {"Megabyte", ValueType::Binary, {}, 0, randomBytes(1 << 20, 11)},
    };
    {
        // The writer goes out of scope before the reader opens, so every value is read back from
        // the file.
        Registry writer;
        for (const Case &c : cases) {
            QString name = QString::fromLatin1(c.name);
            if (c.type == ValueType::String)
                writer.writeString(kKey, name, c.text);
            else if (c.type == ValueType::Integer)
                writer.writeInteger(kKey, name, c.integer);
            else
                writer.writeBinary(kKey, name, c.binary);
        }
    }
    Registry reader;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString name = QString::fromLatin1(c.name);
        EXPECT_TRUE(reader.valueExists(kKey, name));
        EXPECT_EQ(reader.valueType(kKey, name), c.type);
        if (c.type == ValueType::String) {
            ASSERT_TRUE(reader.readString(kKey, name));
            EXPECT_EQ(*reader.readString(kKey, name), c.text);
            // A read of the wrong type answers no value rather than converting.
            EXPECT_FALSE(reader.readInteger(kKey, name));
            EXPECT_FALSE(reader.readBinary(kKey, name));
        } else if (c.type == ValueType::Integer) {
            EXPECT_EQ(reader.readInteger(kKey, name), c.integer);
            EXPECT_FALSE(reader.readString(kKey, name));
            EXPECT_FALSE(reader.readBinary(kKey, name));
        } else {
            ASSERT_TRUE(reader.readBinary(kKey, name));
            EXPECT_EQ(*reader.readBinary(kKey, name), c.binary);
            EXPECT_FALSE(reader.readString(kKey, name));
            EXPECT_FALSE(reader.readInteger(kKey, name));
        }
    }
    // 15 names, the empty one included, with no duplicates.
    EXPECT_EQ(reader.valueNames(kKey).size(), qsizetype(std::size(cases)));
}

TEST_F(RegistryTest, RewritingAValueReplacesItsTypeAndData)
{
    Registry reg;
    reg.writeString(kKey, QStringLiteral("ShowNull"), QStringLiteral("yes"));
    // The second write replaces the String with an Integer under the same name.
    reg.writeInteger(kKey, QStringLiteral("ShowNull"), 2);
    EXPECT_EQ(reg.valueType(kKey, QStringLiteral("ShowNull")), ValueType::Integer);
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("ShowNull")), 2);
    EXPECT_FALSE(reg.readString(kKey, QStringLiteral("ShowNull")));
    reg.writeBinary(kKey, QStringLiteral("ShowNull"), QByteArray("\x01\x02", 2));
    // A fresh object sees the third type, so the replacement reached the file.
    EXPECT_EQ(Registry().valueType(kKey, QStringLiteral("ShowNull")), ValueType::Binary);
    // Still one name: a rewrite never adds a second value.
    EXPECT_EQ(reg.valueNames(kKey), QStringList{QStringLiteral("ShowNull")});
}

TEST_F(RegistryTest, NamesMatchInAnyCaseAndKeepTheirFirstSpelling)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("TypeMViewlog"), 1);
    // The same key and name in another case, so this rewrites the value made above.
    reg.writeInteger(QStringLiteral("\\SOFTWARE\\ostreva\\vn11r"), QStringLiteral("TypeMViewLog"),
                     0);
    reg.writeString(QStringLiteral("\\software\\Ostreva\\VN11R\\Größe"), QStringLiteral("Ä"),
                    QStringLiteral("first"));
    // "GRÖSSE" folds to "grösse", not to "größe", so this makes a second key beside "Größe".
    reg.writeString(QStringLiteral("\\software\\Ostreva\\VN11R\\GRÖSSE"), QStringLiteral("x"),
                    QStringLiteral("other key"));
    // "größe" and "ä" fold like "Größe" and "Ä", so this overwrites the value "first" of the first
    // key.
    reg.writeString(QStringLiteral("\\software\\Ostreva\\VN11R\\größe"), QStringLiteral("ä"),
                    QStringLiteral("second"));

    Registry fresh;
    EXPECT_EQ(fresh.readInteger(QStringLiteral("software\\OSTREVA\\Vn11r"),
                                QStringLiteral("TYPEMVIEWLOG")),
              0);
    // The listed name keeps its first spelling, "TypeMViewlog", although the last write used
    // "TypeMViewLog".
    EXPECT_EQ(fresh.valueNames(kKey), QStringList{QStringLiteral("TypeMViewlog")});
    EXPECT_EQ(fresh.keyNames(QString()), QStringList{QStringLiteral("Software")});
    EXPECT_EQ(fresh.keyNames(QStringLiteral("\\SOFTWARE")), QStringList{QStringLiteral("Ostreva")});
    // Case folding is not a spelling rule: "GRÖSSE" is another key than "Größe".
    QStringList keys = fresh.keyNames(kKey);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("GRÖSSE"), QStringLiteral("Größe")}));
    // "GRÖßE" folds to the same "größe", so it names the first key, whose single value kept the
    // spelling "Ä".
    EXPECT_EQ(fresh.valueNames(kKey + QStringLiteral("\\GRÖßE")), QStringList{QStringLiteral("Ä")});
    EXPECT_EQ(fresh.readString(kKey + QStringLiteral("\\größe"), QStringLiteral("Ä")),
              QStringLiteral("second"));
}

TEST_F(RegistryTest, LeadingAndTrailingBackslashesNameTheSameKey)
{
    Registry reg;
    // Written without a leading backslash; the loop reads it with and without backslashes at
    // either end and in lower case.
    reg.writeInteger(QStringLiteral("A\\B"), QStringLiteral("v"), 5);
    for (const char *path : {"A\\B", "\\A\\B", "\\A\\B\\", "a\\b\\"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(reg.keyExists(QString::fromLatin1(path)));
        EXPECT_EQ(reg.readInteger(QString::fromLatin1(path), QStringLiteral("v")), 5);
    }
    EXPECT_EQ(reg.keyNames(QStringLiteral("\\")), QStringList{QStringLiteral("A")});
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\A\\B\\C")));
    // Paths start at the root: "\B" is not a search for a key B anywhere in the tree.
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\B")));
}

TEST_F(RegistryTest, EnumerationListsDirectSubkeysAndValuesOnly)
{
    Registry reg;
    const QString ws = kKey + QStringLiteral("\\WORKSPACE");
    // Twelve keys, 0 to 11, each with a Title value.
    for (int i = 0; i < 12; ++i)
        reg.writeString(ws + QLatin1Char('\\') + QString::number(i), QStringLiteral("Title"),
                        QStringLiteral("t%1").arg(i));
    // A grandchild of WORKSPACE, which must not show up in WORKSPACE's key list.
    reg.writeString(ws + QStringLiteral("\\3\\deeper"), QStringLiteral("x"), QStringLiteral("y"));
    reg.writeInteger(ws, QStringLiteral("Count"), 12);
    reg.writeString(ws, QStringLiteral("Name"), QStringLiteral("n"));
    // A key without values still counts as a subkey.
    reg.createKey(ws + QStringLiteral("\\empty"));

    QStringList keys = reg.keyNames(ws);
    // The twelve numbered keys plus "empty", and not "deeper".
    EXPECT_EQ(keys.size(), 13);
    QStringList expected{QStringLiteral("empty")};
    for (int i = 0; i < 12; ++i)
        expected << QString::number(i);
    // Both lists are sorted because the order of enumeration is not what is tested.
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    QStringList values = reg.valueNames(ws);
    values.sort();
    EXPECT_EQ(values, (QStringList{QStringLiteral("Count"), QStringLiteral("Name")}));
    EXPECT_EQ(reg.keyNames(ws + QStringLiteral("\\3")), QStringList{QStringLiteral("deeper")});
    EXPECT_EQ(reg.valueNames(ws + QStringLiteral("\\3")), QStringList{QStringLiteral("Title")});
    EXPECT_TRUE(reg.keyNames(ws + QStringLiteral("\\empty")).isEmpty());
    EXPECT_TRUE(reg.valueNames(ws + QStringLiteral("\\empty")).isEmpty());
    // A missing key gives empty lists rather than an error.
    EXPECT_TRUE(reg.keyNames(ws + QStringLiteral("\\missing")).isEmpty());
    EXPECT_TRUE(reg.valueNames(ws + QStringLiteral("\\missing")).isEmpty());
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtreeAndNothingElse)
{
    Registry reg;
    const QString gui = kKey + QStringLiteral("\\GUI");
    reg.writeInteger(gui + QStringLiteral("\\MAIN"), QStringLiteral("Width"), 800);
    reg.writeInteger(gui + QStringLiteral("\\MAIN\\Splitter\\Left"), QStringLiteral("Pos"), 10);
    reg.writeInteger(gui + QStringLiteral("\\LOGON"), QStringLiteral("Top"), 5);
    reg.writeInteger(gui, QStringLiteral("Own"), 1);
    // GUIDE begins with the letters of GUI, so a deletion that matched paths by text prefix would
    // take it too.
    reg.writeInteger(kKey + QStringLiteral("\\GUIDE"), QStringLiteral("Kept"), 1);
    reg.writeInteger(kKey, QStringLiteral("Version"), 80003);

    // The path is given in lower case and without a leading backslash.
    EXPECT_TRUE(reg.deleteKey(QStringLiteral("software\\ostreva\\vn11r\\gui")));
    EXPECT_FALSE(reg.keyExists(gui));
    EXPECT_FALSE(reg.keyExists(gui + QStringLiteral("\\MAIN\\Splitter")));
    EXPECT_EQ(reg.readInteger(kKey + QStringLiteral("\\GUIDE"), QStringLiteral("Kept")), 1);
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("Version")), 80003);
    EXPECT_EQ(reg.keyNames(kKey), QStringList{QStringLiteral("GUIDE")});
    // Deleting a key that is gone already reports false.
    EXPECT_FALSE(reg.deleteKey(gui));

    // Keys made again start empty: nothing of the deleted values survives.
    reg.createKey(gui + QStringLiteral("\\MAIN\\Splitter\\Left"));
    // A fresh object reads from the file, so no values come from what the deleting object
    // remembered.
    Registry fresh;
    EXPECT_TRUE(fresh.valueNames(gui).isEmpty());
    EXPECT_TRUE(fresh.valueNames(gui + QStringLiteral("\\MAIN")).isEmpty());
    EXPECT_TRUE(fresh.valueNames(gui + QStringLiteral("\\MAIN\\Splitter\\Left")).isEmpty());
    // LOGON was not made again, so it stays gone.
    EXPECT_FALSE(fresh.keyExists(gui + QStringLiteral("\\LOGON")));
}

TEST_F(RegistryTest, DeleteValueReportsWhetherThereWasOne)
{
    Registry reg;
    reg.writeString(kKey, QStringLiteral("PlanTable"), QStringLiteral("PLAN_TABLE"));
    reg.writeString(kKey, QStringLiteral("PlanTableID"), QStringLiteral("VNX"));
    // Neither a missing name nor a missing key is an error: both give false.
    EXPECT_FALSE(reg.deleteValue(kKey, QStringLiteral("Missing")));
    EXPECT_FALSE(reg.deleteValue(kKey + QStringLiteral("\\NoKey"), QStringLiteral("PlanTable")));
    // The name matches in another case.
    EXPECT_TRUE(reg.deleteValue(kKey, QStringLiteral("PLANTABLE")));
    EXPECT_FALSE(reg.valueExists(kKey, QStringLiteral("PlanTable")));
    EXPECT_EQ(reg.readString(kKey, QStringLiteral("PlanTableID")), QStringLiteral("VNX"));
    // The key itself stays when a value is deleted from it.
    EXPECT_TRUE(reg.keyExists(kKey));
}

TEST_F(RegistryTest, TheRootKeyCannotBeDeleted)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("Version"), 1);
    // The root, named by a single backslash or by the empty path, throws instead of emptying the
    // tree.
    EXPECT_THROW(reg.deleteKey(QStringLiteral("\\")), RegistryError);
    EXPECT_THROW(reg.deleteKey(QString()), RegistryError);
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("Version")), 1);
}

TEST_F(RegistryTest, MachineRootRefusesEveryWriteAndKeepsItsFile)
{
    {
        Registry user;
        user.writeString(QStringLiteral("\\SOFTWARE\\Vendor"), QStringLiteral("Name"),
                         QStringLiteral("kept"));
    }
    // Fills the machine root with the user file's contents, since Registry cannot write the
    // machine root.
    installMachineFile();
    const QByteArray before = readAll(machineFile());
    Registry lm(Root::LocalMachine);
    const QString key = QStringLiteral("\\SOFTWARE\\Vendor");
    const QString name = QStringLiteral("Name");
    EXPECT_EQ(lm.readString(key, name), QStringLiteral("kept"));
    EXPECT_THROW(lm.writeString(key, name, QStringLiteral("x")), RegistryError);
    EXPECT_THROW(lm.writeInteger(key, name, 1), RegistryError);
    EXPECT_THROW(lm.writeBinary(key, name, QByteArray("x")), RegistryError);
    EXPECT_THROW(lm.createKey(QStringLiteral("\\SOFTWARE\\New")), RegistryError);
    EXPECT_THROW(lm.deleteValue(key, name), RegistryError);
    EXPECT_THROW(lm.deleteKey(key), RegistryError);
    // Even starting a Transaction on the read-only root throws.
    EXPECT_THROW(Registry::Transaction t(lm), RegistryError);
    // Both the error's fileName and its message name the machine file.
    try {
        lm.writeString(key, name, QStringLiteral("x"));
    } catch (const RegistryError &e) {
        EXPECT_EQ(e.fileName(), machineFile());
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(machineFile()), -1) << e.what();
    }
    EXPECT_EQ(lm.readString(key, name), QStringLiteral("kept"));
    // The machine file's bytes are unchanged, so no refused write touched it.
    EXPECT_EQ(readAll(machineFile()), before);
    // No refused write went to the user root instead.
    EXPECT_FALSE(QFile::exists(userFile()));
}

TEST_F(RegistryTest, MachineRootWithoutFileIsEmptyAndNeverCreated)
{
    Registry lm(Root::LocalMachine);
    EXPECT_FALSE(lm.keyExists(QStringLiteral("\\SOFTWARE")));
    EXPECT_TRUE(lm.keyNames(QString()).isEmpty());
    // Creating a key throws and leaves no file behind.
    EXPECT_THROW(lm.createKey(QStringLiteral("\\SOFTWARE")), RegistryError);
    EXPECT_FALSE(QFile::exists(machineFile()));
}

TEST_F(RegistryTest, OracleHomeFallsBackToTheEnvironment)
{
    // The fixture's guard restores the unset state after the test.
    m_oracleHome.set(QByteArray("/opt/oracle/product/19c"));
    Registry lm(Root::LocalMachine);
    const QString home = QStringLiteral("/opt/oracle/product/19c");
    // Every spelling of the key and of the name reaches the value taken from the environment.
    for (const char *key : {"\\SOFTWARE\\ORACLE", "SOFTWARE\\ORACLE", "\\Software\\Oracle\\"}) {
        for (const char *name : {"ORACLE_HOME", "Oracle_Home"}) {
            SCOPED_TRACE(std::string(key) + " " + name);
            EXPECT_EQ(lm.readString(QString::fromLatin1(key), QString::fromLatin1(name)), home);
            EXPECT_EQ(lm.valueType(QString::fromLatin1(key), QString::fromLatin1(name)),
                      ValueType::String);
        }
    }
    EXPECT_TRUE(lm.keyExists(QStringLiteral("\\Software")));
    EXPECT_TRUE(lm.keyExists(QStringLiteral("\\Software\\Oracle")));
    EXPECT_FALSE(lm.keyExists(QStringLiteral("\\Software\\Oracle\\Home0")));
    // The value brings its keys along, spelled SOFTWARE and ORACLE, and enumeration lists them as
    // though they were in the file.
    EXPECT_EQ(lm.keyNames(QString()), QStringList{QStringLiteral("SOFTWARE")});
    EXPECT_EQ(lm.keyNames(QStringLiteral("\\software")), QStringList{QStringLiteral("ORACLE")});
    EXPECT_TRUE(lm.keyNames(QStringLiteral("\\software\\oracle")).isEmpty());
    EXPECT_EQ(lm.valueNames(QStringLiteral("\\software\\oracle")),
              QStringList{QStringLiteral("ORACLE_HOME")});
    // Only that one value is stood in for.
    EXPECT_FALSE(lm.readString(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("ORAOCI")));
    // Only under that exact key: the same name one level up has no value.
    EXPECT_FALSE(lm.readString(QStringLiteral("\\SOFTWARE"), QStringLiteral("ORACLE_HOME")));
    // The value is a String only; reading it as an Integer gives nothing.
    EXPECT_FALSE(
        lm.readInteger(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("ORACLE_HOME")));
    // The user's root has no such stand-in.
    EXPECT_FALSE(
        Registry().readString(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("ORACLE_HOME")));

    // Both an unset variable and an empty one count as no value.
    for (const std::optional<QByteArray> &unset :
         {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
        m_oracleHome.set(unset);
        EXPECT_FALSE(
            lm.readString(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("ORACLE_HOME")));
        // Without the value the keys it brought vanish too.
        EXPECT_FALSE(lm.keyExists(QStringLiteral("\\SOFTWARE\\ORACLE")));
        EXPECT_TRUE(lm.keyNames(QString()).isEmpty());
    }
}

TEST_F(RegistryTest, OracleHomeOfTheMachineFileWinsOverTheEnvironment)
{
    {
        Registry user;
        // Written to the user root, then moved into the machine root by installMachineFile.
        user.writeString(QStringLiteral("\\Software\\Oracle"), QStringLiteral("Oracle_Home"),
                         QStringLiteral("/from/file"));
        user.writeString(QStringLiteral("\\Software\\Oracle"), QStringLiteral("ORAOCI"),
                         QStringLiteral("libclntsh.so"));
    }
    installMachineFile();
    m_oracleHome.set(QByteArray("/from/environment"));
    Registry lm(Root::LocalMachine);
    // The file's value wins over the environment variable.
    EXPECT_EQ(lm.readString(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("ORACLE_HOME")),
              QStringLiteral("/from/file"));
    // Keys keep the file's spellings, not the upper-case ones used when the value comes from the
    // environment.
    EXPECT_EQ(lm.keyNames(QString()), QStringList{QStringLiteral("Software")});
    EXPECT_EQ(lm.keyNames(QStringLiteral("\\SOFTWARE")), QStringList{QStringLiteral("Oracle")});
    // Both of the file's values, in the order they were written and with the file's spelling of
    // the name.
    EXPECT_EQ(lm.valueNames(QStringLiteral("\\SOFTWARE\\ORACLE")),
              (QStringList{QStringLiteral("Oracle_Home"), QStringLiteral("ORAOCI")}));

    // A machine file without the value still gets it from the environment.
    {
        Registry user;
        user.writeString(QStringLiteral("\\Software\\Oracle"), QStringLiteral("ORAOCI"),
                         QStringLiteral("libclntsh.so"));
    }
    // QFile::copy would not overwrite the machine file, so it is removed first.
    ASSERT_TRUE(QFile::remove(machineFile()));
    installMachineFile();
    Registry lm2(Root::LocalMachine);
    EXPECT_EQ(lm2.readString(QStringLiteral("\\SOFTWARE\\ORACLE"), QStringLiteral("ORACLE_HOME")),
              QStringLiteral("/from/environment"));
    // The file's value comes first and ORACLE_HOME from the environment is listed after it.
    EXPECT_EQ(lm2.valueNames(QStringLiteral("\\SOFTWARE\\ORACLE")),
              (QStringList{QStringLiteral("ORAOCI"), QStringLiteral("ORACLE_HOME")}));
    EXPECT_EQ(lm2.keyNames(QStringLiteral("\\SOFTWARE")), QStringList{QStringLiteral("Oracle")});
}

TEST_F(RegistryTest, CommittedTransactionLandsEveryWriteAtOnce)
{
    Registry reg;
    Registry other;
    // An empty QString is a valid String value.
    reg.writeString(kKey + QStringLiteral("\\RESERVE"), QStringLiteral("OLDWORD"), QString());
    {
        Registry::Transaction t(reg);
        // Inside the transaction the deletion and the 50 writes reach no other connection until
        // the outer commit.
        reg.deleteKey(kKey + QStringLiteral("\\RESERVE"));
        for (int i = 0; i < 50; ++i)
            reg.writeString(kKey + QStringLiteral("\\RESERVE"), QStringLiteral("W%1").arg(i),
                            QString());
        {
            // A nested Transaction on the same object joins the outer one, so its commit lands
            // nothing by itself.
            Registry::Transaction inner(reg);
            reg.writeInteger(kKey, QStringLiteral("Inner"), 1);
            inner.commit();
        }
        // Another connection still sees the state before the transaction.
        EXPECT_EQ(other.valueNames(kKey + QStringLiteral("\\RESERVE")),
                  QStringList{QStringLiteral("OLDWORD")});
        EXPECT_FALSE(other.valueExists(kKey, QStringLiteral("Inner")));
        t.commit();
    }
    // After the outer commit the other object sees all 50 names, the old one gone, and the inner
    // write.
    EXPECT_EQ(other.valueNames(kKey + QStringLiteral("\\RESERVE")).size(), 50);
    EXPECT_FALSE(other.valueExists(kKey + QStringLiteral("\\RESERVE"), QStringLiteral("OLDWORD")));
    EXPECT_EQ(other.readInteger(kKey, QStringLiteral("Inner")), 1);
}

TEST_F(RegistryTest, TransactionEndedWithoutCommitKeepsTheEarlierContents)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    reg.writeString(kKey + QStringLiteral("\\RESERVE"), QStringLiteral("OLD"), QString());
    reg.writeBinary(kKey, QStringLiteral("F"), QByteArray("12345678"));
    {
        // t is destroyed without commit, which rolls back every change made through reg since it
        // began.
        Registry::Transaction t(reg);
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        reg.deleteKey(kKey + QStringLiteral("\\RESERVE"));
        reg.writeString(kKey + QStringLiteral("\\RESERVE"), QStringLiteral("NEW"), QString());
        reg.deleteValue(kKey, QStringLiteral("F"));
        reg.createKey(kKey + QStringLiteral("\\GUI\\MAIN"));
        // Inside the transaction its own writes are visible.
        EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 2);
    }
    // Both the same object and a new one, allocated here and deleted in the loop, must see the
    // contents from before the transaction.
    for (Registry *r : {&reg, new Registry}) {
        EXPECT_EQ(r->readInteger(kKey, QStringLiteral("A")), 1);
        EXPECT_EQ(r->valueNames(kKey + QStringLiteral("\\RESERVE")),
                  QStringList{QStringLiteral("OLD")});
        EXPECT_EQ(r->readBinary(kKey, QStringLiteral("F")), QByteArray("12345678"));
        EXPECT_FALSE(r->keyExists(kKey + QStringLiteral("\\GUI")));
        if (r != &reg)
            delete r;
    }
    // The object stays usable after the rollback.
    reg.writeInteger(kKey, QStringLiteral("A"), 3);
    // A new object proves that the write after the rollback reached the file.
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 3);
}

TEST_F(RegistryTest, InnerTransactionWithoutCommitDoomsTheOuterOne)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    {
        Registry::Transaction outer(reg);
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        {
            Registry::Transaction inner(reg);
            // inner ends without commit, which marks the whole outer transaction as failed.
            reg.writeInteger(kKey, QStringLiteral("B"), 2);
        }
        // Writes after the failed inner transaction still go into the outer one and go back with
        // it.
        reg.writeInteger(kKey, QStringLiteral("C"), 2);
        // commit throws, and outer's destructor then rolls everything back.
        EXPECT_THROW(outer.commit(), RegistryError);
    }
    Registry fresh;
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("A")), 1);
    EXPECT_FALSE(fresh.valueExists(kKey, QStringLiteral("B")));
    EXPECT_FALSE(fresh.valueExists(kKey, QStringLiteral("C")));
    // A later transaction starts clean.
    {
        // No failure mark carries over into a new transaction.
        Registry::Transaction t(reg);
        reg.writeInteger(kKey, QStringLiteral("A"), 4);
        t.commit();
    }
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("A")), 4);
}

TEST_F(RegistryTest, WriteBlockedByAnotherConnectionFailsAndKeepsTheContents)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    // A separate raw SQLite connection takes an exclusive lock, which keeps every other connection
    // from reading or writing.
    sqlite3 *lock = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile()).constData(), &lock), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Waits at most 50 milliseconds for the lock, so the write fails quickly instead of hanging.
    reg.setBusyTimeout(50);
    try {
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        ADD_FAILURE() << "the write went through a held lock";
    } catch (const RegistryError &e) {
        EXPECT_EQ(e.fileName(), userFile());
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(userFile()), -1) << e.what();
    }
    // Starting a Transaction also asks for the lock and throws.
    EXPECT_THROW(Registry::Transaction t(reg), RegistryError);
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    // After the lock is released the value is still 1: the failed write left nothing behind.
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
    reg.writeInteger(kKey, QStringLiteral("A"), 3);
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 3);
}

TEST_F(RegistryTest, WriteFailingForWantOfAJournalKeepsTheContents)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    reg.writeString(kKey, QStringLiteral("S"), QStringLiteral("old"));
    // The write cannot make its journal: a folder stands in its place. This
    // fails for every user, root included.
    const QString journal = userFile() + QStringLiteral("-journal");
    // SQLite's rollback journal lives beside the database under its name plus "-journal"; a folder
    // of that name keeps it from being created.
    ASSERT_TRUE(QDir().mkdir(journal));
    EXPECT_THROW(reg.writeString(kKey, QStringLiteral("S"), QStringLiteral("new")), RegistryError);
    // The folder must be gone before the next object opens, or that object could not write either.
    ASSERT_TRUE(QDir().rmdir(journal));
    Registry fresh;
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("A")), 1);
    EXPECT_EQ(fresh.readString(kKey, QStringLiteral("S")), QStringLiteral("old"));
}

#ifndef _WIN32
using vn::test::FilePermissionsBind;

TEST_F(RegistryTest, WriteToAReadOnlyFileFailsAndKeepsTheContents)
{
    {
        Registry reg;
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
    }
    // Only read permission is left for the owner.
    ASSERT_TRUE(QFile::setPermissions(userFile(), QFile::ReadOwner | QFile::ReadUser));
    FilePermissionsBind permissions;
    ASSERT_TRUE(permissions.bound());
    // The file really cannot be written by this process, whoever runs it.
    ASSERT_FALSE(QFile(userFile()).open(QIODevice::ReadWrite));
    Registry reg;
    // Reading still works on the read-only file.
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
    try {
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        ADD_FAILURE() << "a read-only file was written";
    } catch (const RegistryError &e) {
        EXPECT_EQ(e.fileName(), userFile());
    }
    // A new object still reads 1.
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 1);
}

namespace {

// Runs `child` in a forked process and returns its exit status.
template <class F> int runInChild(F child)
{
    // The child is a copy of the parent, gtest state included; it ends with _exit so no
    // destructor, atexit handler or gtest teardown runs a second time.
    pid_t pid = fork();
    if (pid == 0) {
        // 99 only if child somehow gives no code; an exception leaving child gives 98 instead of
        // unwinding through the copied test.
        int code = 99;
        try {
            code = child();
        } catch (...) {
            code = 98;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, such as the SIGALRM of runInChildWithin, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(RegistryTest, ProcessDyingInTheMiddleOfASaveLosesNothingSavedBefore)
{
    {
        Registry reg;
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
        reg.writeBinary(kKey, QStringLiteral("Blob"), randomBytes(100000, 1));
    }
    const QString journal = userFile() + QStringLiteral("-journal");
    int status = runInChild([&] {
        Registry reg;
        Registry::Transaction t(reg);
        // The deletion and every write after it belong to one open transaction that is never
        // committed.
        reg.deleteKey(kKey);
        // Enough data that pages reach the file before the commit.
        for (int i = 0; i < 64; ++i)
            reg.writeBinary(kKey, QStringLiteral("B%1").arg(i), randomBytes(100000, quint32(i)));
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        // Die without commit and without any clean-up.
        _exit(QFile::exists(journal) ? 7 : 8);
        // Never reached, since _exit does not return; it gives the lambda an int return type.
        return 0;
    });
    // 8 would mean the child ended with no journal, so there would be no rollback to test.
    ASSERT_EQ(status, 7) << "the child did not get to write its journal";
    // The torn transaction is still on disk ...
    EXPECT_TRUE(QFile::exists(journal));
    // ... and the next reader undoes it.
    Registry reg;
    // This new object finds the journal the child left and rolls the half-written transaction back
    // before reading.
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
    EXPECT_EQ(reg.readBinary(kKey, QStringLiteral("Blob")), randomBytes(100000, 1));
    // Only A and Blob: none of the 64 B values survived.
    EXPECT_EQ(reg.valueNames(kKey).size(), 2);
    reg.writeInteger(kKey, QStringLiteral("A"), 3);
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 3);
}

namespace {

// A file holding \Cyc\Mid\Leaf and a key beside them, each with a value V.
// Gives the ids of the keys by their lower-case names ("root" for the root)
// and of the values by their keys' names.
struct SmallTree {
    // Key ids by folded name, with the root's empty name given as "root".
    QHash<QString, qint64> keys;
    // Value ids by the folded name of the key holding them; each key here has at most one value.
    QHash<QString, qint64> values;
    qint64 pageSize = 0;
    // Each index's root page number, counted from 1 as SQLite does.
    QHash<QString, qint64> indexPages;
};

SmallTree writeSmallTree(const QString &file)
{
    {
        Registry reg;
        // Writing Leaf makes Cyc and Mid as needed; Leaf, Mid and Beside get V, while Cyc and the
        // root hold no value.
        reg.writeInteger(QStringLiteral("\\Cyc\\Mid\\Leaf"), QStringLiteral("V"), 1);
        reg.writeInteger(QStringLiteral("\\Cyc\\Mid"), QStringLiteral("V"), 2);
        reg.writeInteger(QStringLiteral("\\Beside"), QStringLiteral("V"), 3);
    }
    SmallTree tree;
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // Runs one statement and calls row once for each result row.
    auto query = [&](const char *sql, auto row) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    };
    // The root's fold is the empty string; text turns it into "root" so it can serve as a map key.
    auto text = [](sqlite3_stmt *st, int col) {
        const auto t = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
        return *t ? QString::fromUtf8(t) : QStringLiteral("root");
    };
    // sqlite_master lists every index with the number of its root page.
    query("SELECT name, rootpage FROM sqlite_master WHERE type = 'index'", [&](sqlite3_stmt *st) {
        tree.indexPages[text(st, 0)] = sqlite3_column_int64(st, 1);
    });
    // The page size turns a page number into a byte offset.
    query("PRAGMA page_size",
          [&](sqlite3_stmt *st) { tree.pageSize = sqlite3_column_int64(st, 0); });
    query("SELECT id, fold FROM keys",
          [&](sqlite3_stmt *st) { tree.keys[text(st, 1)] = sqlite3_column_int64(st, 0); });
    // Each value id is stored under its key's fold.
    query("SELECT v.id, k.fold FROM vals v JOIN keys k ON k.id = v.key",
          [&](sqlite3_stmt *st) { tree.values[text(st, 1)] = sqlite3_column_int64(st, 0); });
    sqlite3_close(db);
    return tree;
}

// The file's bytes with one byte of an index damaged: the entry (owner,
// fold, id) of `index` names the row `replacement` instead of `id`. The
// quick check passes such a file; only the full check sees the index
// disagree with its table. With `announce` the file's change counter moves
// on, so that a connection that read the file before sees the damage.
QByteArray damageIndexEntry(const QString &file, const SmallTree &tree, const QString &index,
                            qint64 owner, const QByteArray &fold, qint64 id, qint64 replacement,
                            bool announce)
{
    // The record: its header (its own size, a one-byte integer, a text, a
    // one-byte integer), then the values. The ids fit one byte each.
    QByteArray record;
    // For the fold "leaf" the header is 04 01 15 01: 4 bytes of header, serial type 1 for a
    // one-byte integer, 13 + 2 * 4 = 21 = 0x15 for a four-byte text, and 1 again; the owner byte,
    // the text and the id byte follow.
    record.append(char(4)).append(char(1)).append(char(13 + 2 * fold.size())).append(char(1));
    record.append(char(owner)).append(fold).append(char(id));
    QByteArray bytes = readAll(file);
    // Page n starts at (n - 1) * pageSize bytes: root page 3 of 4096-byte pages begins at byte
    // 8192.
    const qsizetype page = (tree.indexPages.value(index) - 1) * tree.pageSize;
    // Searched only within the index's root page, so equal bytes elsewhere in the file are never
    // touched.
    const qsizetype at = bytes.mid(page, tree.pageSize).indexOf(record);
    EXPECT_GE(at, 0) << "the index record was not found";
    if (at < 0)
        return {};
    // The record's last byte is the id the entry points at, so only that byte changes.
    bytes[page + at + record.size() - 1] = char(replacement);
    // Offsets 24 and 92 of the SQLite header hold big-endian four-byte numbers, so byte +3 is the
    // lowest; both move together because SQLite trusts the size stored in the header only while
    // they are equal.
    if (announce) {
        // The change counter and the copy that vouches for the size.
        for (int field : {24, 92})
            bytes[field + 3] = char(bytes[field + 3] + 1);
    }
    return bytes;
}

// The result of PRAGMA <check> on the file.
QString checkFile(const QString &file, const char *check)
{
    sqlite3 *db = nullptr;
    // Opened read-only; the caller runs it on files it compares byte for byte afterwards.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    QString result;
    // Only the first row is kept: "ok" for a sound file, otherwise the first problem found; empty
    // when the statement cannot run.
    if (sqlite3_prepare_v2(db, check, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

// Runs `child` in a forked process that may take a few seconds at most; -1
// when it had to be killed.
template <class F> int runInChildWithin(int seconds, F child)
{
    return runInChild([&] {
        // alarm sends SIGALRM after the given seconds and its default action ends the child, so a
        // loop that never ends gives -1 instead of hanging the test.
        alarm(unsigned(seconds));
        return child();
    });
}

} // namespace

TEST_F(RegistryTest, DamagedIndexGivesAnErrorAndDeletesNothing)
{
    struct Case {
        const char *what;
        const char *index;
        const char *owner; // key whose entry is damaged
        const char *fold;
        const char *entry; // the key or the key's value the entry names
        const char *replacement;
        bool values;
    };
    // Each entry damaged names another row than its own: a key under itself,
    // under its parent or under the root, which a walk over child keys would
    // follow for ever; a value of the key beside, which a deletion by the
    // index would take instead of the key's own.
    const Case cases[] = {
        {"key under itself", "keys_child", "mid", "leaf", "leaf", "mid", false},
        {"key under its child", "keys_child", "mid", "leaf", "leaf", "cyc", false},
        {"root under a key", "keys_child", "mid", "leaf", "leaf", "root", false},
        {"value of another key", "vals_name", "mid", "v", "mid", "beside", true},
    };
    // Each case is damaged in two ways: before any object opens the file, and behind an object
    // that already read it.
    for (const Case &c : cases) {
        // With true the change counter moves, so the open connection drops what it read of the
        // sound file and meets the damage.
        for (bool behindAnOpenRegistry : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (behindAnOpenRegistry ? ", behind" : ", before"));
            // Each run starts from a new file, so the ids in tree belong to the file being
            // damaged.
            ASSERT_TRUE(!QFile::exists(userFile()) || QFile::remove(userFile()));
            const SmallTree tree = writeSmallTree(userFile());
            // Value cases take their ids from the values, key cases from the keys.
            const auto &ids = c.values ? tree.values : tree.keys;
            const QByteArray damaged = damageIndexEntry(
                userFile(), tree, QString::fromLatin1(c.index),
                tree.keys.value(QString::fromLatin1(c.owner)), c.fold,
                ids.value(QString::fromLatin1(c.entry)),
                ids.value(QString::fromLatin1(c.replacement)), behindAnOpenRegistry);
            ASSERT_FALSE(damaged.isEmpty());
            // Ensures the damage is of the kind quick_check misses and only integrity_check finds,
            // so refusing the file needs more than the quick check.
            if (!behindAnOpenRegistry) {
                ASSERT_TRUE(writeAll(userFile(), damaged));
                ASSERT_EQ(checkFile(userFile(), "PRAGMA quick_check"), QStringLiteral("ok"));
                ASSERT_NE(checkFile(userFile(), "PRAGMA integrity_check"), QStringLiteral("ok"));
            }
            // Ten seconds at most; a walk that followed the damaged entry round a cycle would be
            // killed and give -1.
            const int status = runInChildWithin(10, [&] {
                Registry reg;
                if (behindAnOpenRegistry) {
                    // The sound file is read, then damaged while the object
                    // keeps its connection.
                    if (reg.readInteger(QStringLiteral("\\Beside"), QStringLiteral("V")) != 3)
                        return 10;
                    // The whole file is overwritten while reg keeps its connection open.
                    if (!writeAll(userFile(), damaged))
                        return 11;
                }
                const QString mid = QStringLiteral("\\Cyc\\Mid");
                // Every operation must refuse; the child returns 12 as soon as one goes through.
                std::vector<std::function<void()>> operations = {
                    [&] { reg.deleteKey(mid); }, [&] { reg.deleteKey(QStringLiteral("\\Cyc")); }};
                if (c.values)
                    operations.push_back([&] { reg.deleteValue(mid, QStringLiteral("V")); });
                // A file damaged before it was opened is refused as a whole:
                // a read through the damaged index would give another key's
                // value or names.
                if (!behindAnOpenRegistry)
                    operations.push_back([&] { (void)reg.readInteger(mid, QStringLiteral("V")); });
                for (const auto &operation : operations) {
                    try {
                        operation();
                        return 12;
                    } catch (const RegistryError &e) {
                        // 13 when the error names another file or does not call the file damaged.
                        if (e.fileName() != userFile() ||
                            !QString::fromUtf8(e.what()).contains(QStringLiteral("damaged")))
                            return 13;
                    }
                }
                return 0;
            });
            // 0 only when every operation refused with the damage error.
            EXPECT_EQ(status, 0);
            // Nothing was deleted, not even in part.
            EXPECT_EQ(readAll(userFile()), damaged);
        }
    }
}

TEST_F(RegistryTest, FileAndFoldersAreCreatedForTheOwnerAlone)
{
    // Gives the permission bits of a path, or -1 when stat fails.
    auto mode = [](const QString &path) {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    };
    // Whatever the umask: none at all, the usual one, and one that even
    // takes the owner's write bit.
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        // One folder per mask, named by the mask in octal, such as m22 for 022 and m277 for 0277;
        // neither it nor sub exists yet.
        const QString top = m_dir.filePath(QStringLiteral("m%1").arg(mask, 0, 8));
        const QString folder = top + QStringLiteral("/sub");
        m_registryDir.set(QFile::encodeName(folder));
        // umask returns the previous mask so it can be put back after the object is gone.
        const mode_t old = umask(mask);
        {
            Registry reg;
            // Eight binaries of 20000 bytes in one transaction make the journal exist while its
            // mode is checked.
            Registry::Transaction t(reg);
            // Enough to reach the journal before the commit.
            for (int i = 0; i < 8; ++i)
                reg.writeBinary(kKey, QStringLiteral("B%1").arg(i), randomBytes(20000, quint32(i)));
            // The journal gets the same owner-only mode as the file, even under mask 0.
            EXPECT_EQ(mode(userFile() + QStringLiteral("-journal")), 0600);
            t.commit();
        }
        umask(old);
        // Under mask 0277 a file opened with the usual 0666 would keep only the owner's read bit;
        // the registry file still ends as 0600.
        EXPECT_EQ(mode(userFile()), 0600);
        EXPECT_EQ(mode(folder), 0700);
        EXPECT_EQ(mode(top), 0700);
        // The last binary reads back, so the transaction committed under every mask.
        EXPECT_EQ(Registry().readBinary(kKey, QStringLiteral("B7")), randomBytes(20000, 7));
    }
    // A folder that was there already is not the registry's to change.
    m_registryDir.set(QFile::encodeName(m_dir.path()));
    // Group read and execute are added to a folder that already exists, to see whether the
    // registry tightens it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadGroup |
                                                        QFile::ExeGroup));
    Registry().writeInteger(kKey, QStringLiteral("A"), 1);
    // Still 0750: only the folders the registry itself creates get 0700.
    EXPECT_EQ(mode(m_dir.path()), 0750);
    EXPECT_EQ(mode(userFile()), 0600);
}

namespace {

// Stands for an SQLite built to keep deleted content by default: every
// connection of the process starts with secure delete off.
int secureDeleteOff(sqlite3 *db, char **, const void *)
{
    // Registered as an auto extension, it runs on each connection opened later in this process, so
    // Registry must turn secure delete on by itself.
    return sqlite3_exec(db, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
}

} // namespace

TEST_F(RegistryTest, DeletedOrReplacedSecretsLeaveNoBytesInTheFile)
{
    using Entry = void (*)();
    // sqlite3_auto_extension takes a void(*)(void) and calls the entry with its real signature.
    const auto entry = reinterpret_cast<Entry>(&secureDeleteOff);
    ASSERT_EQ(sqlite3_auto_extension(entry), SQLITE_OK);
    // The destructor removes the extension even when an assertion ends the test early, so later
    // tests get SQLite's defaults back.
    struct Undo {
        Entry entry;
        ~Undo() { sqlite3_cancel_auto_extension(entry); }
    } undo{entry};

    const QString kept = kKey + QStringLiteral("\\Kept");
    const QString gone = kKey + QStringLiteral("\\Gone");
    // About 60000 characters of hex, more than one page, so the secret spans several pages of the
    // file.
    const QByteArray bigSecret = "BIG-SECRET:" + randomBytes(30000, 9).toHex();
    {
        Registry reg;
        reg.writeString(kept, QStringLiteral("Password"), QStringLiteral("first-secret-A1"));
        reg.writeString(kept, QStringLiteral("Moved"), QStringLiteral("second-secret-B2"));
        reg.writeString(kept, QStringLiteral("Other"), QStringLiteral("stays-here-C3"));
        reg.writeString(gone, QStringLiteral("Password"), QStringLiteral("third-secret-D4"));
        reg.writeBinary(gone, QStringLiteral("Blob"), bigSecret);
    }
    // Every secret is in the file in the clear until it goes.
    const QByteArray before = readAll(userFile());
    // Precondition: the secrets are in the file as plain text, otherwise their absence afterwards
    // would prove nothing.
    for (const char *secret : {"first-secret-A1", "second-secret-B2", "third-secret-D4"})
        ASSERT_TRUE(before.contains(secret)) << secret;
    ASSERT_TRUE(before.contains(bigSecret.left(200)));
    {
        Registry reg;
        // Replacing a value by a shorter one must clear the old bytes.
        reg.writeString(kept, QStringLiteral("Password"), QStringLiteral("x"));
        EXPECT_TRUE(reg.deleteValue(kept, QStringLiteral("Moved")));
        // Deleting the key takes its values' bytes along, the big binary included.
        EXPECT_TRUE(reg.deleteKey(gone));
    }
    const QByteArray after = readAll(userFile());
    for (const char *secret : {"first-secret-A1", "second-secret-B2", "third-secret-D4"})
        EXPECT_FALSE(after.contains(secret)) << secret;
    // Both ends of the hex text, so neither the first nor the last page of the value remains.
    EXPECT_FALSE(after.contains(bigSecret.left(64)));
    EXPECT_FALSE(after.contains(bigSecret.right(64)));
    // The untouched value is still there, so the file was not simply emptied.
    EXPECT_TRUE(after.contains("stays-here-C3"));
    // No journal is left behind that could still hold old pages.
    EXPECT_FALSE(QFile::exists(userFile() + QStringLiteral("-journal")));
}

TEST_F(RegistryTest, SaveFailingHalfWayForWantOfSpaceKeepsTheContents)
{
    {
        Registry reg;
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
        reg.writeString(kKey, QStringLiteral("S"), QStringLiteral("old"));
    }
    // The file's size before the child starts; the limit grants 16384 bytes more than this.
    const qint64 size = QFileInfo(userFile()).size();
    int status = runInChild([&] {
        // No file of this process may grow past a few pages: the disk is full.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the process, as on a full disk; 16 binaries of 65536 bytes need about 1 MB, far above
        // the limit.
        struct rlimit limit = {rlim_t(size + 16384), rlim_t(size + 16384)};
        // 20 when the limit cannot be set.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 20;
        Registry reg;
        try {
            // The failure may come at any write or at the commit; unwinding destroys t, which
            // rolls the transaction back.
            Registry::Transaction t(reg);
            reg.writeString(kKey, QStringLiteral("S"), QStringLiteral("new"));
            for (int i = 0; i < 16; ++i)
                reg.writeBinary(kKey, QStringLiteral("B%1").arg(i), randomBytes(65536, 5));
            t.commit();
            // 21 when everything committed despite the limit.
            return 21;
        } catch (const RegistryError &e) {
            // 22 when the error names another file.
            if (e.fileName() != userFile())
                return 22;
        }
        // The same object reads the old state and can save small changes.
        if (reg.readString(kKey, QStringLiteral("S")) != QStringLiteral("old") ||
            reg.valueExists(kKey, QStringLiteral("B0")))
            return 23;
        return 0;
    });
    EXPECT_EQ(status, 0);
    Registry reg;
    // The parent, without any limit, still reads the old contents.
    EXPECT_EQ(reg.readString(kKey, QStringLiteral("S")), QStringLiteral("old"));
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
    EXPECT_EQ(reg.valueNames(kKey).size(), 2);
}
#endif

TEST_F(RegistryTest, DamagedOrForeignFileGivesAnErrorNamingIt)
{
    // A good file cut short is damaged as well.
    QByteArray truncated;
    {
        Registry reg;
        // 200 keys of 2000 random bytes each, about 400 KB, so the first half still has a valid
        // header but lacks pages.
        for (int i = 0; i < 200; ++i)
            reg.writeBinary(kKey + QStringLiteral("\\K%1").arg(i), QStringLiteral("v"),
                            randomBytes(2000, quint32(i)));
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
    }
    truncated = readAll(userFile());
    // Keeps only the first half of the bytes.
    truncated.truncate(truncated.size() / 2);
    ASSERT_TRUE(QFile::remove(userFile()));

    // Another program's database, and registry files changed behind our back.
    auto edited = [&](const QByteArray &start, const char *sql) {
        // Writes start to a separate file, runs the SQL on it with plain SQLite and returns the
        // bytes; empty start bytes give a new database.
        QString path = m_dir.filePath(QStringLiteral("edited.db"));
        QFile::remove(path);
        writeAll(path, start);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        return readAll(path);
    };
    QByteArray good;
    {
        Registry reg;
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
    }
    good = readAll(userFile());
    ASSERT_TRUE(QFile::remove(userFile()));
    const QByteArray foreign = edited({}, "CREATE TABLE t(x); INSERT INTO t VALUES(1)");
    // user_version set beyond what Registry knows; the file is sound, so the error must not call
    // it damaged.
    const QByteArray newer = edited(good, "PRAGMA user_version = 99");
    const QByteArray noValues = edited(good, "DROP TABLE vals");
    // Deletes the root key's row, the only one without a parent.
    const QByteArray noRoot = edited(good, "DELETE FROM keys WHERE parent IS NULL");
    // A newer program's file is whole: only this one cannot read it.
    struct Case {
        const char *what;
        QByteArray bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"garbage", randomBytes(8192, 3), true},
        {"text", QByteArray("this is not a registry\n"), true},
        {"foreign database", foreign, true},
        {"newer version", newer, false},
        {"table missing", noValues, true},
        {"root key missing", noRoot, true},
        {"cut short", truncated, true},
    };
    // Every case runs against both roots, since the machine root reads its file the same way.
    for (Root root : {Root::CurrentUser, Root::LocalMachine}) {
        const QString path = Registry::filePathFor(root);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (root == Root::CurrentUser ? " user" : " machine"));
            // Each case writes its own bytes and removes the file again at its end.
            ASSERT_TRUE(writeAll(path, c.bytes));
            Registry reg(root);
            // The first read that throws ends the try; the reads after it are skipped.
            try {
                (void)reg.readInteger(kKey, QStringLiteral("A"));
                (void)reg.keyNames(kKey);
                ADD_FAILURE() << "read a damaged file";
            } catch (const RegistryError &e) {
                EXPECT_EQ(e.fileName(), path);
                EXPECT_NE(QString::fromUtf8(e.what()).indexOf(path), -1) << e.what();
                // damaged holds for every case except the newer version.
                EXPECT_EQ(e.damaged(), c.damaged) << e.what();
            }
            // The error repeats on later calls instead of being reported once.
            EXPECT_THROW((void)reg.keyExists(kKey), RegistryError);
            // Never started afresh over the damaged file.
            EXPECT_THROW(reg.writeInteger(kKey, QStringLiteral("A"), 2), RegistryError);
            EXPECT_THROW(reg.createKey(kKey), RegistryError);
            // The bytes are unchanged: neither the write nor createKey replaced the file with a
            // new registry.
            EXPECT_EQ(readAll(path), c.bytes);
            ASSERT_TRUE(QFile::remove(path));
        }
    }
}

TEST_F(RegistryTest, FolderInPlaceOfTheFileGivesAnErrorNamingIt)
{
    // mkpath puts a folder at the file's path.
    ASSERT_TRUE(QDir().mkpath(userFile()));
    Registry reg;
    try {
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
        ADD_FAILURE() << "wrote into a folder";
    } catch (const RegistryError &e) {
        EXPECT_EQ(e.fileName(), userFile());
        // A folder in place of the file is not counted as damage.
        EXPECT_FALSE(e.damaged());
    }
    EXPECT_THROW((void)reg.valueNames(kKey), RegistryError);
}

TEST_F(RegistryTest, EmptyFileIsAnEmptyRegistry)
{
    // A zero-length file is an empty SQLite database, so it reads as empty and can be written.
    ASSERT_TRUE(writeAll(userFile(), QByteArray()));
    Registry reg;
    EXPECT_FALSE(reg.keyExists(kKey));
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 1);
}

TEST_F(RegistryTest, ObjectsSharingTheFileSeeEachOthersWrites)
{
    Registry a;
    Registry b;
    a.writeInteger(kKey, QStringLiteral("A"), 1);
    EXPECT_EQ(b.readInteger(kKey, QStringLiteral("A")), 1);
    // b deletes what a wrote, and a sees it gone at once.
    b.deleteKey(kKey);
    EXPECT_FALSE(a.keyExists(kKey));
    a.writeInteger(kKey, QStringLiteral("A"), 2);
    EXPECT_EQ(b.readInteger(kKey, QStringLiteral("A")), 2);
}

TEST_F(RegistryTest, ThreadsWithTheirOwnObjectsWriteTheSameFileConcurrently)
{
    constexpr int kThreads = 4;
    constexpr int kWrites = 100;
    // failures counts errors from every thread; firstError keeps one message and is written under
    // the mutex.
    std::atomic<int> failures{0};
    std::mutex mutex;
    QString firstError;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread builds its own Registry, so no object is shared across threads; t is
        // captured by value.
        threads.emplace_back([&, t] {
            try {
                Registry reg;
                // Waiting is allowed, failing is not: on a loaded machine a
                // writer may wait for the others' disk syncs longer than the
                // interactive default.
                reg.setBusyTimeout(60000);
                for (int i = 0; i < kWrites; ++i) {
                    // Thread t writes only under T<t>; the read of the neighbour's V0 may still
                    // find nothing.
                    reg.writeInteger(kKey + QStringLiteral("\\T%1").arg(t),
                                     QStringLiteral("V%1").arg(i), i);
                    (void)reg.readInteger(kKey + QStringLiteral("\\T%1").arg((t + 1) % kThreads),
                                          QStringLiteral("V0"));
                }
            } catch (const RegistryError &e) {
                // A thread stops at its first error.
                ++failures;
                std::lock_guard lock(mutex);
                firstError = QString::fromUtf8(e.what());
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0) << firstError.toStdString();
    Registry reg;
    // All 100 values of every thread arrived.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(reg.valueNames(kKey + QStringLiteral("\\T%1").arg(t)).size(), kWrites);
}

namespace {

// Every kind of read, its answer written as text, for comparing one object's
// answers with and without a held read.
QString describeRegistryReads(const Registry &reg)
{
    const QString sub = kKey + QStringLiteral("\\Sub");
    QStringList out;
    // Writes "-" for no value, hex for binary data and the QVariant text for strings and integers.
    auto opt = [](const auto &v) {
        if (!v)
            return QStringLiteral("-");
        if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, QByteArray>)
            return QString::fromLatin1(v->toHex());
        else
            return QVariant(*v).toString();
    };
    // The same key in other spellings, with and without a trailing backslash, plus a deeper key
    // and a missing one, so lookups by every path form are compared.
    for (const QString &key : {kKey, sub, kKey.toLower() + QStringLiteral("\\SUB\\"),
                               sub + QStringLiteral("\\Deeper"), kKey + QStringLiteral("\\None")}) {
        out << QStringLiteral("%1 exists %2").arg(key).arg(reg.keyExists(key));
        out << key + QStringLiteral(" keys ") + reg.keyNames(key).join(u',');
        out << key + QStringLiteral(" values ") + reg.valueNames(key).join(u',');
        // "S" and "s" are one name in any case, and "Missing" has no value anywhere.
        for (const QString &name : {QStringLiteral("S"), QStringLiteral("s"), QStringLiteral("I"),
                                    QStringLiteral("B"), QStringLiteral("Missing")}) {
            // The value type is printed as its integer.
            out << QStringLiteral("%1 %2: %3 %4 %5 %6")
                       .arg(key, name, opt(reg.readString(key, name)),
                            opt(reg.readInteger(key, name)), opt(reg.readBinary(key, name)))
                       .arg(int(reg.valueType(key, name)));
        }
    }
    return out.join(u'\n');
}

// Every value depends on n, so samples of different n differ everywhere: n = 3 writes "text 3",
// -3, the bytes 03 03 03, an empty string and 3.
void writeRegistrySample(Registry &reg, int n)
{
    const QString sub = kKey + QStringLiteral("\\Sub");
    reg.writeString(kKey, QStringLiteral("S"), QStringLiteral("text %1").arg(n));
    reg.writeInteger(kKey, QStringLiteral("I"), -n);
    reg.writeBinary(sub, QStringLiteral("B"), QByteArray(n, char(n)));
    reg.writeString(sub, QStringLiteral("s"), QString());
    reg.writeInteger(sub + QStringLiteral("\\Deeper"), QStringLiteral("I"), n);
}

} // namespace

// What another object (another process, for the file) changes between two
// runs of reads, each in a Snapshot of the same long-lived object.
struct SnapshotChangeCase
{
    const char *name;
    // Runs on an object other than the long-lived one being read.
    std::function<void(Registry &)> change;
};

// gtest prints a parameter through PrintTo, so failures show the case's name rather than raw
// bytes.
void PrintTo(const SnapshotChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class RegistrySnapshotTest : public RegistryTest,
                             public ::testing::WithParamInterface<SnapshotChangeCase>
{
};

TEST_P(RegistrySnapshotTest, ReadsInASnapshotAnswerAsReadsWithoutOneAndSeeLaterChanges)
{
    Registry reg;
    writeRegistrySample(reg, 3);
    // Reads without any snapshot give the answers to compare against.
    const QString before = describeRegistryReads(reg);
    {
        const Registry::Snapshot read(reg);
        // Inside a snapshot the answers are the same.
        EXPECT_EQ(describeRegistryReads(reg), before);
    }
    Registry other;
    GetParam().change(other);
    // The expected answers come from a new object, which has nothing remembered.
    const QString after = describeRegistryReads(Registry());
    {
        const Registry::Snapshot read(reg);
        // A new snapshot on the long-lived object must keep nothing from the earlier one.
        EXPECT_EQ(describeRegistryReads(reg), after);
    }
    // After the snapshot ends the answers stay the same.
    EXPECT_EQ(describeRegistryReads(reg), after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RegistrySnapshotTest,
    ::testing::Values(
        SnapshotChangeCase{"ValuesRewritten", [](Registry &r) { writeRegistrySample(r, 5); }},
        // The keys come back with other ids: none may be remembered.
        SnapshotChangeCase{"KeysDeletedAndMadeAgain",
                           [](Registry &r) {
                               r.deleteKey(kKey);
                               r.writeInteger(kKey + QStringLiteral("\\Other"),
                                              QStringLiteral("I"), 1);
                               writeRegistrySample(r, 7);
                           }},
        SnapshotChangeCase{"SubtreeDeleted",
                           [](Registry &r) { r.deleteKey(kKey + QStringLiteral("\\Sub")); }},
        SnapshotChangeCase{"KeyMadeThatWasMissing",
                           [](Registry &r) {
                               r.writeString(kKey + QStringLiteral("\\None"), QStringLiteral("S"),
                                             QStringLiteral("now"));
                           }},
        SnapshotChangeCase{"ValueDeletedAndTypeChanged",
                           [](Registry &r) {
                               r.deleteValue(kKey, QStringLiteral("S"));
                               r.writeBinary(kKey, QStringLiteral("I"), QByteArray("\x01\x02"));
                           }}),
    [](const ::testing::TestParamInfo<SnapshotChangeCase> &info) {
        // The case name becomes the suffix of the test's name.
        return std::string(info.param.name);
    });

TEST_F(RegistryTest, SnapshotHoldsOneStateWhileAnotherObjectTriesToWrite)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    reg.writeInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("B"), 1);
    Registry writer;
    // A zero busy timeout makes the writer fail at once instead of waiting for the snapshot to
    // end.
    writer.setBusyTimeout(0);
    {
        const Registry::Snapshot read(reg);
        EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
        // Another saving both values at once cannot land between the two
        // reads: the reads see the state before it.
        EXPECT_THROW(
            {
                Registry::Transaction t(writer);
                writer.writeInteger(kKey, QStringLiteral("A"), 2);
                writer.writeInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("B"), 2);
                t.commit();
            },
            RegistryError);
        // Wherever the block threw, the Transaction's destructor rolled back, so B still reads 1.
        EXPECT_EQ(reg.readInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("B")), 1);
    }
    // Once it ends, the other's write goes through and is read.
    {
        Registry::Transaction t(writer);
        writer.writeInteger(kKey, QStringLiteral("A"), 2);
        writer.writeInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("B"), 2);
        t.commit();
    }
    // Held until the end of the test; both reads inside it see the committed values.
    const Registry::Snapshot read(reg);
    EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 2);
    EXPECT_EQ(reg.readInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("B")), 2);
}

TEST_F(RegistryTest, WriteInsideASnapshotLandsAndIsReadBack)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    Registry other;
    other.setBusyTimeout(0);
    {
        const Registry::Snapshot outer(reg);
        // Snapshots on one object nest.
        const Registry::Snapshot inner(reg);
        EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
        // Writes inside the snapshots are allowed and seen by the same object.
        reg.deleteKey(kKey);
        reg.writeInteger(kKey + QStringLiteral("\\New"), QStringLiteral("A"), 2);
        {
            Registry::Transaction t(reg);
            reg.writeInteger(kKey, QStringLiteral("A"), 3);
            t.commit();
        }
        EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 3);
        EXPECT_EQ(reg.readInteger(kKey + QStringLiteral("\\New"), QStringLiteral("A")), 2);
        // The write ended the held read: others are not kept waiting.
        other.writeInteger(kKey, QStringLiteral("B"), 4);
        EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("B")), 4);
    }
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 3);
}

TEST_F(RegistryTest, SnapshotInsideATransactionReadsItsWritesAndLeavesItOpen)
{
    Registry reg;
    reg.writeInteger(kKey, QStringLiteral("A"), 1);
    {
        Registry::Transaction t(reg);
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        {
            // A snapshot inside a transaction reads the transaction's uncommitted writes.
            const Registry::Snapshot read(reg);
            EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 2);
        }
        // The transaction still takes writes after the snapshot ends.
        reg.writeInteger(kKey, QStringLiteral("B"), 2);
        // Not committed: everything goes back.
    }
    Registry fresh;
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("A")), 1);
    EXPECT_FALSE(fresh.valueExists(kKey, QStringLiteral("B")));
}

TEST_F(RegistryTest, SnapshotOfAMissingOrDamagedFileLeavesTheReadsToTell)
{
    {
        Registry reg;
        const Registry::Snapshot read(reg);
        // A snapshot on a missing file neither creates the file nor fails; the read answers that
        // there is no key.
        EXPECT_FALSE(reg.keyExists(kKey));
        EXPECT_FALSE(QFileInfo::exists(userFile()));
        // The write inside the snapshot creates the file.
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
        EXPECT_EQ(reg.readInteger(kKey, QStringLiteral("A")), 1);
    }
    // 4096 bytes of 'x' are not an SQLite database.
    writeAll(userFile(), QByteArray(4096, 'x'));
    Registry reg;
    // Building the snapshot does not throw on the damaged file; the first read does.
    const Registry::Snapshot read(reg);
    EXPECT_THROW(reg.readInteger(kKey, QStringLiteral("A")), RegistryError);
}

TEST_F(RegistryTest, ADamagedFileSetAsideKeepsItsBytesAndJournalAndANewFileFollows)
{
    const QByteArray damaged = randomBytes(8192, 11);
    const QByteArray journal = randomBytes(512, 12);
    ASSERT_TRUE(writeAll(userFile(), damaged));
    Registry reg;
    try {
        (void)reg.keyExists(kKey);
        FAIL() << "read a damaged file";
    } catch (const RegistryError &e) {
        // The random bytes count as damage.
        ASSERT_TRUE(e.damaged()) << e.what();
    }
    // A journal that the read left, as a write cut short beside it would.
    ASSERT_TRUE(writeAll(userFile() + QStringLiteral("-journal"), journal));

    // setAside returns the path the file was moved to.
    const QString aside = reg.setAside();
    // The moved file stays in the user file's folder.
    EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(userFile()).absolutePath());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("current-user.damaged-")))
        << aside.toStdString();
    EXPECT_TRUE(aside.endsWith(QStringLiteral(".db"))) << aside.toStdString();
    EXPECT_EQ(readAll(aside), damaged);
    // The journal belongs to the moved file: left behind, SQLite would play
    // it into the new one.
    EXPECT_EQ(readAll(aside + QStringLiteral("-journal")), journal);
    // Neither file is left under the old name.
    EXPECT_FALSE(QFileInfo::exists(userFile()));
    EXPECT_FALSE(QFileInfo::exists(userFile() + QStringLiteral("-journal")));

    // The same object goes on with a new file.
    EXPECT_FALSE(reg.keyExists(kKey));
    // The write creates a new file in the old place.
    reg.writeInteger(kKey, QStringLiteral("A"), 5);
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 5);

    // A second damaged file in the same second takes a name of its own.
    {
        Registry other;
        // Makes the user file exist again before it is overwritten with other random bytes.
        other.writeInteger(kKey, QStringLiteral("B"), 1);
    }
    const QByteArray second = randomBytes(4096, 13);
    ASSERT_TRUE(writeAll(userFile(), second));
    Registry again;
    // Called without a failed read first: setAside works on an object that has not read the file.
    const QString secondAside = again.setAside();
    // A second move in the same second gets a distinct name, and the first moved file keeps its
    // bytes.
    EXPECT_NE(secondAside, aside);
    EXPECT_EQ(readAll(secondAside), second);
    EXPECT_EQ(readAll(aside), damaged);
}

TEST_F(RegistryTest, SettingAsideIsRefusedWhereItCannotBeDoneWhole)
{
    {
        Registry reg;
        reg.writeInteger(kKey, QStringLiteral("A"), 1);
    }
    const QByteArray bytes = readAll(userFile());

    // Inside a transaction the file is in use by this very object.
    {
        Registry reg;
        // The object's own open transaction holds the file.
        Registry::Transaction t(reg);
        reg.writeInteger(kKey, QStringLiteral("A"), 2);
        EXPECT_THROW((void)reg.setAside(), RegistryError);
    }
    // The refused setAside left the transaction to roll back as usual.
    EXPECT_EQ(Registry().readInteger(kKey, QStringLiteral("A")), 1);

    // The machine's file is read-only.
    installMachineFile();
    EXPECT_THROW((void)Registry(Root::LocalMachine).setAside(), RegistryError);
    EXPECT_EQ(readAll(machineFile()), bytes);

#ifndef _WIN32
    // A folder that cannot be written moves nothing, the journal included.
    ASSERT_TRUE(writeAll(userFile(), bytes));
    // A journal beside the file, which must stay in place too.
    ASSERT_TRUE(writeAll(userFile() + QStringLiteral("-journal"), QByteArray("j")));
    const QFile::Permissions mode = QFile(m_dir.path()).permissions();
    // The owner may read and enter the folder but not create or rename anything in it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        vn::test::FilePermissionsBind bind;
        EXPECT_THROW((void)Registry().setAside(), RegistryError);
    }
    // Restored before the checks so the temporary folder can be removed afterwards.
    QFile::setPermissions(m_dir.path(), mode);
    EXPECT_EQ(readAll(userFile()), bytes);
    EXPECT_EQ(readAll(userFile() + QStringLiteral("-journal")), QByteArray("j"));
    // The user file, its journal and the machine file: nothing was added or moved.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 3); // with the machine file
#endif
}
