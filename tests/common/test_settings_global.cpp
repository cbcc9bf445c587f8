// The process-wide settings, folders and lists. The only test in this
// program that touches them: they are made once per process.

#include "common/vnpassword.h"
#include "common/vnreg.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vn;

namespace {

// The process-wide folders and store are made at their first use, in the
// folder named then: every test of the process keeps to that one.
const QTemporaryDir &processHome()
{
    static QTemporaryDir home;
    static const bool ready = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("VARNOLT_REGISTRY_DIR", (home.path() + "/registry").toLocal8Bit());
        return QDir().mkpath(home.path() + "/registry");
    }();
    (void)ready;
    return home;
}

} // namespace

TEST(ProcessWideSettings, LoadedOnceAndSavedOnce)
{
    const QTemporaryDir &home = processHome();
    ASSERT_TRUE(home.isValid());

    const QString canonical = QDir(home.path()).canonicalPath();
    EXPECT_EQ(DocumentsDir(), canonical + "/Documents/");
    EXPECT_EQ(DataDir(), canonical + "/.local/share/VN11R/");
    EXPECT_TRUE(QFileInfo(DataDir()).isDir());
    EXPECT_TRUE(ProgramDir().endsWith('/'));
    EXPECT_TRUE(SQLHistoryList().isEmpty());
    EXPECT_TRUE(SharedMacroList().isEmpty());

    // The process's secret store is the one the routines use for passwords.
    auto *secrets = new MemorySecretStore;
    SetDefaultSecretStore(std::unique_ptr<SecretStore>(secrets));
    secrets->put(SettingSecretKey("EXPORT", "Pass"), "exp-pw");

    SetRegistryOracleHome("/opt/oracle/");
    EXPECT_EQ(RegistryOracleHome(), "/opt/oracle");
    LoadSettings();
    EXPECT_EQ(Settings().TrcOption.TrcPgm, "/opt/oracle/bin/tkprof");
    EXPECT_EQ(Settings().Option.TempDir, DataDir() + "temp/");
    EXPECT_EQ(ReservedWordList().size(), 961);
    EXPECT_EQ(Settings().MemoProp.ReserveWordList, ReservedWordList());
    EXPECT_EQ(Settings().ExpOption.Pass, "exp-pw");

    Settings().FormatOption.Indent = 6;
    ReservedWordList().append("MY_OWN_WORD");
    WorkSpaceList() = {{45, "EMP", "SCOTT", "EMP", "SCOTT @ ORCL"}};
    Settings().TrcOption.PlanPass = "plan-pw";
    SaveSettings();
    SaveWorkSpace();
    EXPECT_EQ(secrets->get(SettingSecretKey("TRACE", "PlanPass")), "plan-pw");

    platform::Registry raw;
    EXPECT_EQ(raw.readInteger(SettingsKey("FORMAT"), "Indent"), 6);
    EXPECT_EQ(raw.valueNames(SettingsKey("RESERVE")), QStringList{"MY_OWN_WORD"});
    WorkSpaceList().clear();
    LoadWorkSpace();
    ASSERT_EQ(WorkSpaceList().size(), 1);
    EXPECT_EQ(WorkSpaceList()[0].Title, "EMP");
    SetDefaultSecretStore(nullptr);
}

namespace {

// The desktop's store, counting what is asked of it.
class CountingSecretStore : public MemorySecretStore
{
public:
    int reads = 0;
    std::optional<QString> get(const QString &key) override
    {
        ++reads;
        return MemorySecretStore::get(key);
    }
};

} // namespace

TEST(ProcessWideSettings, PasswordsLeftForLaterAreReadOnceAndNeverSavedOverUnread)
{
    ASSERT_TRUE(processHome().isValid());
    auto *secrets = new CountingSecretStore;
    SetDefaultSecretStore(std::unique_ptr<SecretStore>(secrets));
    secrets->put(SettingSecretKey("EXPORT", "Pass"), "exp-pw");
    secrets->put(SettingSecretKey("DBTEST", "Password"), "db-pw");

    // Each way of going on after a load that left them: reading them, or a
    // save of everything or of one group before they were read.
    const std::function<void()> next[] = {
        [] { LoadSettingPasswords(); },
        [] { SaveSettings(); },
        [] { SaveSettingsGroup("EXPORT"); },
    };
    for (const auto &step : next) {
        Settings().ExpOption.Pass.clear();
        Settings().DBTestOption.Password.clear();
        secrets->reads = 0;
        LoadSettings(true);
        EXPECT_EQ(secrets->reads, 0);
        EXPECT_EQ(Settings().ExpOption.Pass, "");
        step();
        EXPECT_GT(secrets->reads, 0);
        EXPECT_EQ(Settings().ExpOption.Pass, "exp-pw");
        EXPECT_EQ(Settings().DBTestOption.Password, "db-pw");
        EXPECT_EQ(secrets->get(SettingSecretKey("EXPORT", "Pass")), "exp-pw");
        EXPECT_EQ(secrets->get(SettingSecretKey("DBTEST", "Password")), "db-pw");
        // Read once: a later call asks nothing more.
        const int reads = secrets->reads;
        LoadSettingPasswords();
        EXPECT_EQ(secrets->reads, reads);
    }
    // Without "later" they are read with the rest, as before.
    Settings().ExpOption.Pass.clear();
    LoadSettings();
    EXPECT_EQ(Settings().ExpOption.Pass, "exp-pw");
    SetDefaultSecretStore(nullptr);
}
