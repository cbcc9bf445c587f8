// The passwords of the settings: kept in the secret store across a save and
// a load, never in the registry; older registry entries moved at start.

#include "test_settings_fixture.h"

#include "common/vnmsg.h"

using namespace vn;
using namespace vn::test;

namespace {

// Each password setting with its field.
struct PasswordField
{
    const char *key;
    const char *name;
    QString &(*field)(TvnSettings &);
};

const PasswordField kFields[] = {
    {"EXPORT", "Pass", [](TvnSettings &s) -> QString & { return s.ExpOption.Pass; }},
    {"IMPORT", "Pass", [](TvnSettings &s) -> QString & { return s.ImpOption.Pass; }},
    {"LOADER", "Pass", [](TvnSettings &s) -> QString & { return s.LoadOption.Pass; }},
    {"TRACE", "PlanPass", [](TvnSettings &s) -> QString & { return s.TrcOption.PlanPass; }},
    {"DBTEST", "Password", [](TvnSettings &s) -> QString & { return s.DBTestOption.Password; }},
};

QString secretKey(const PasswordField &f)
{
    return SettingSecretKey(QString::fromLatin1(f.key), QString::fromLatin1(f.name));
}

// Records the message boxes shown, answering OK.
struct ShownBoxes
{
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxAnswers answers{[this](const MessageBoxRequest &r) {
        shown.push_back(r);
        return MessageBoxAnswer{IDOK, {}};
    }};
};

} // namespace

class SettingPasswords : public SettingsStoreTest
{
protected:
    void SetUp() override
    {
        SettingsStoreTest::SetUp();
        // The notice about an unreachable store is once per process.
        SetDefaultSecretStore(nullptr);
    }
};

TEST_F(SettingPasswords, KeptInTheSecretStoreAcrossSaveAndLoad)
{
    TvnSettings s = load();
    for (const PasswordField &f : kFields)
        f.field(s) = QStringLiteral("pw-%1-%2").arg(f.key, f.name);
    save(s, {});

    for (const PasswordField &f : kFields) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ(secrets.get(secretKey(f)), QStringLiteral("pw-%1-%2").arg(f.key, f.name));
        EXPECT_FALSE(platform::Registry().valueExists(key(f.key), f.name));
    }
    TvnSettings again = load();
    for (const PasswordField &f : kFields)
        EXPECT_EQ(f.field(again), QStringLiteral("pw-%1-%2").arg(f.key, f.name)) << f.key;

    // A password cleared by the user leaves the store.
    again.ImpOption.Pass.clear();
    save(again, {});
    EXPECT_EQ(secrets.get(SettingSecretKey("IMPORT", "Pass")), std::nullopt);
    EXPECT_EQ(secrets.size(), std::size(kFields) - 1);
    EXPECT_EQ(load().ImpOption.Pass, QString());
}

TEST_F(SettingPasswords, SavingAGroupStoresOnlyItsOwnPassword)
{
    TvnSettings s = load();
    s.ExpOption.Pass = "exp";
    s.TrcOption.PlanPass = "plan";
    TvnRegistry reg;
    SaveSettingsGroup(reg, secrets, "export", s);
    EXPECT_EQ(secrets.get(SettingSecretKey("EXPORT", "Pass")), "exp");
    EXPECT_EQ(secrets.get(SettingSecretKey("TRACE", "PlanPass")), std::nullopt);
    SaveSettingsGroup(reg, secrets, "TRACE", s);
    EXPECT_EQ(secrets.get(SettingSecretKey("TRACE", "PlanPass")), "plan");
}

TEST_F(SettingPasswords, OlderRegistryEntriesMoveToTheStoreAtStart)
{
    {
        platform::Registry raw;
        raw.writeString(key("EXPORT"), "Pass", EncodeStoredPassword("exp secret"));
        raw.writeString(key("LOADER"), "Pass", EncodeStoredPassword("ldr"));
        raw.writeString(key("TRACE"), "PlanPass", EncodeStoredPassword("plan"));
        raw.writeString(key("DBTEST"), "Password", "as typed");
        raw.writeString(key("EXPORT"), "UserID", "SCOTT");
    }
    const TvnSettings s = load();
    EXPECT_EQ(s.ExpOption.Pass, "exp secret");
    EXPECT_EQ(s.ImpOption.Pass, QString());
    EXPECT_EQ(s.LoadOption.Pass, "ldr");
    EXPECT_EQ(s.TrcOption.PlanPass, "plan");
    EXPECT_EQ(s.DBTestOption.Password, "as typed");
    EXPECT_EQ(s.ExpOption.UserID, "SCOTT");

    platform::Registry raw;
    for (const PasswordField &f : kFields)
        EXPECT_FALSE(raw.valueExists(key(f.key), f.name)) << f.key;
    EXPECT_EQ(secrets.get(SettingSecretKey("EXPORT", "Pass")), "exp secret");
    EXPECT_EQ(secrets.get(SettingSecretKey("DBTEST", "Password")), "as typed");

    // The next start finds them in the store alone.
    EXPECT_EQ(load().TrcOption.PlanPass, "plan");
}

TEST_F(SettingPasswords, MovedEntryServesThisRunWhenTheStoreIsAway)
{
    platform::Registry().writeString(key("EXPORT"), "Pass", EncodeStoredPassword("exp"));
    secrets.setUnavailable(true);
    ShownBoxes boxes;
    const TvnSettings s = load();
    EXPECT_EQ(s.ExpOption.Pass, "exp");
    // The weak copy goes all the same, and the user is told once.
    EXPECT_FALSE(platform::Registry().valueExists(key("EXPORT"), "Pass"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, SecretStoreUnavailableText());
}

TEST_F(SettingPasswords, ExitWithoutPasswordsDoesNotTroubleAnAbsentStore)
{
    TvnSettings s = load();
    secrets.setUnavailable(true);
    ShownBoxes boxes;
    save(s, {});
    EXPECT_TRUE(boxes.shown.empty());

    // A password that cannot be kept is reported.
    s.TrcOption.PlanPass = "plan";
    save(s, {});
    EXPECT_EQ(boxes.shown.size(), 1u);
}
