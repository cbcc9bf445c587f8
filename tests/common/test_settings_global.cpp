// The process-wide settings, folders and lists. The only test in this
// program that touches them: they are made once per process.

#include "common/vnpassword.h"
#include "common/vnreg.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

TEST(ProcessWideSettings, LoadedOnceAndSavedOnce)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("VARNOLT_REGISTRY_DIR", (home.path() + "/registry").toLocal8Bit());
    QDir().mkpath(home.path() + "/registry");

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
