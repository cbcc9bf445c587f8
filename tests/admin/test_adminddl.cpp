// The statements of the user, role and profile editors from plain values:
// CREATE scripts, what a change writes, and the checks of typed values.
#include "admin/vnadminddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QString joined(const QStringList &lines)
{
    return lines.join(u'\n');
}

TvnUserDef baseUser()
{
    TvnUserDef u;
    u.Name = u"APP"_qs;
    u.Password = LoadedPassword;
    u.DefaultTablespace = u"USERS"_qs;
    u.TemporaryTablespace = u"TEMP"_qs;
    u.Profile = u"DEFAULT"_qs;
    u.Quotas = {{u"SYSTEM"_qs, QString()}, {u"USERS"_qs, u"100"_qs}};
    u.Roles = {{u"CONNECT"_qs, true, false}, {u"app_role"_qs, false, false}, {u"DBA"_qs, false, false}};
    u.Privileges = {{u"CREATE TABLE"_qs, false, false}, {u"SYSDBA"_qs, true, true}};
    return u;
}

TEST(UserDDL, CreateWritesEveryClauseThenTheGrants)
{
    TvnUserDef u = baseUser();
    u.Name = u"app"_qs;
    u.Password = u"S3CRET"_qs;
    u.Lock = true;
    u.Expire = true;
    u.Quotas = {{u"SYSTEM"_qs, u"0"_qs}, {u"USERS"_qs, u"100"_qs}, {u"DATA"_qs, u"UNLIMITED"_qs},
                {u"IDX"_qs, QString()}};
    QStringList lines;
    UserCreateDDL(u, lines);
    EXPECT_EQ(joined(lines).toStdString(),
              "CREATE USER \"app\"\nIDENTIFIED BY \"S3CRET\"\nDEFAULT TABLESPACE USERS\n"
              "TEMPORARY TABLESPACE TEMP\nPROFILE DEFAULT\nACCOUNT LOCK\nPASSWORD EXPIRE\n"
              "QUOTA 0 ON SYSTEM\nQUOTA 100K ON USERS\nQUOTA UNLIMITED ON DATA\n/\n"
              "GRANT CONNECT TO \"app\"\n/\nGRANT SYSDBA TO \"app\" WITH ADMIN OPTION\n/");
}

TEST(UserDDL, CreateWithoutEditableQuotasAndWithOtherAuthentications)
{
    TvnUserDef u = baseUser();
    u.QuotaEditable = false;
    u.Auth = TvnAuth::Global;
    u.ExternalName = u"CN=O'Brien"_qs;
    QStringList lines;
    UserCreateDDL(u, lines);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{u"CREATE USER APP"_qs, u"IDENTIFIED GLOBALLY AS 'CN=O''Brien'"_qs}));
    EXPECT_FALSE(joined(lines).contains(u"QUOTA"_qs));
    u.Auth = TvnAuth::External;
    lines.clear();
    UserCreateDDL(u, lines);
    EXPECT_EQ(lines[1], u"IDENTIFIED EXTERNALLY"_qs);
}

TEST(UserDDL, ScriptOfALoadedUserCarriesNoPassword)
{
    QStringList lines;
    UserCreateDDL(baseUser(), lines);
    EXPECT_EQ(lines[1], u"IDENTIFIED BY "_qs + LoadedPassword);
}

struct AlterCase
{
    const char *name;
    std::function<void(TvnUserDef &)> edit;
    const char *expected;
};

void PrintTo(const AlterCase &c, std::ostream *os)
{
    *os << c.name;
}

class UserAlter : public ::testing::TestWithParam<AlterCase>
{
};

TEST_P(UserAlter, WritesOnlyWhatChanged)
{
    const TvnUserDef loaded = baseUser();
    TvnUserDef now = loaded;
    GetParam().edit(now);
    QStringList lines;
    UserAlterDDL(loaded, now, lines);
    EXPECT_EQ(joined(lines).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserAlter,
    ::testing::Values(
        AlterCase{"Nothing", [](TvnUserDef &) {}, ""},
        AlterCase{"Password", [](TvnUserDef &u) { u.Password = u"NEW"_qs; },
                  "ALTER USER APP\nIDENTIFIED BY \"NEW\"\n/"},
        AlterCase{"External", [](TvnUserDef &u) { u.Auth = TvnAuth::External; },
                  "ALTER USER APP\nIDENTIFIED EXTERNALLY\n/"},
        AlterCase{"TablespaceAndProfile",
                  [](TvnUserDef &u) {
                      u.DefaultTablespace = u"data"_qs;
                      u.Profile = QString();
                  },
                  "ALTER USER APP\nDEFAULT TABLESPACE \"data\"\n/"},
        AlterCase{"LockAndExpire",
                  [](TvnUserDef &u) {
                      u.Lock = true;
                      u.Expire = true;
                  },
                  "ALTER USER APP\nACCOUNT LOCK\nPASSWORD EXPIRE\n/"},
        AlterCase{"Unlock", [](TvnUserDef &u) { u.Lock = false; }, ""},
        AlterCase{"Quotas",
                  [](TvnUserDef &u) {
                      u.Quotas[0].Quota = u"UNLIMITED"_qs;
                      u.Quotas[1].Quota = QString();
                  },
                  "ALTER USER APP\nQUOTA UNLIMITED ON SYSTEM\n/"},
        AlterCase{"GrantRevoke",
                  [](TvnUserDef &u) {
                      u.Roles[0].Granted = false;
                      u.Roles[1] = {u"app_role"_qs, true, true};
                      u.Privileges[0].Granted = true;
                  },
                  "REVOKE CONNECT FROM APP\n/\nGRANT \"app_role\" TO APP WITH ADMIN OPTION\n/\n"
                  "GRANT CREATE TABLE TO APP\n/"},
        AlterCase{"AdminOptionTakenAway", [](TvnUserDef &u) { u.Privileges[1].Admin = false; },
                  "REVOKE SYSDBA FROM APP\n/\nGRANT SYSDBA TO APP\n/"},
        AlterCase{"AdminOfAnUngrantedEntry", [](TvnUserDef &u) { u.Roles[2].Admin = true; }, ""}),
    [](const ::testing::TestParamInfo<AlterCase> &info) { return std::string(info.param.name); });

TEST(UserDDL, UnlockOfALockedUser)
{
    TvnUserDef loaded = baseUser();
    loaded.Lock = true;
    TvnUserDef now = loaded;
    now.Lock = false;
    QStringList lines;
    UserAlterDDL(loaded, now, lines);
    EXPECT_EQ(lines, (QStringList{u"ALTER USER APP"_qs, u"ACCOUNT UNLOCK"_qs, u"/"_qs}));
}

TEST(UserDDL, TypedValueChecks)
{
    for (const char *ok : {"", "0", "100", " 20 ", "UNLIMITED", "unlimited", "-1"})
        EXPECT_TRUE(ValidQuota(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"10M", "1 ON SYSTEM; DROP USER X", "1.5", "UNLIMITED ON"})
        EXPECT_FALSE(ValidQuota(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(ValidPassword(u"a b@c/d"_qs));
    EXPECT_FALSE(ValidPassword(u"x\" ACCOUNT UNLOCK"_qs));
}

TEST(RoleDDL, CreateAndAlter)
{
    TvnRoleDef r;
    r.Name = u"Clerk"_qs;
    r.Roles = {{u"CONNECT"_qs, true, false}};
    r.Privileges = {{u"CREATE VIEW"_qs, true, true}};
    QStringList lines;
    RoleCreateDDL(r, lines);
    EXPECT_EQ(joined(lines).toStdString(), "CREATE ROLE \"Clerk\"\nNOT IDENTIFIED\n/\n"
                                           "GRANT CONNECT TO \"Clerk\"\n/\n"
                                           "GRANT CREATE VIEW TO \"Clerk\" WITH ADMIN OPTION\n/");
    const struct
    {
        TvnAuth auth;
        const char *password;
        const char *clause;
    } cases[] = {{TvnAuth::External, "", "IDENTIFIED EXTERNALLY"},
                 {TvnAuth::Global, "", "IDENTIFIED GLOBALLY"},
                 {TvnAuth::Password, "PW", "IDENTIFIED BY \"PW\""}};
    for (const auto &c : cases) {
        TvnRoleDef now = r;
        now.Auth = c.auth;
        now.Password = QString::fromUtf8(c.password);
        lines.clear();
        RoleAlterDDL(r, now, lines);
        EXPECT_EQ(lines, (QStringList{u"ALTER ROLE \"Clerk\""_qs, QString::fromUtf8(c.clause), u"/"_qs}));
    }
    lines.clear();
    RoleAlterDDL(r, r, lines);
    EXPECT_TRUE(lines.isEmpty());
}

TvnProfileDef defaults(const QString &name)
{
    TvnProfileDef p;
    p.Name = name;
    for (int i = 0; i < ProfileResources().size(); ++i)
        p.Limits << u"DEFAULT"_qs;
    return p;
}

TEST(ProfileDDL, CreateNamesEveryResourceInOrderAndOnlyKernelLimitsBefore8)
{
    TvnProfileDef p = defaults(u"LIMITED"_qs);
    p.Limits[5] = u"10"_qs;     // PRIVATE_SGA
    p.Limits[15] = u"NULL"_qs;  // verify function
    p.Limits[3] = QString();    // IDLE_TIME emptied
    QStringList lines;
    ProfileCreateDDL(p, 100204, lines);
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines.first(), u"CREATE PROFILE LIMITED LIMIT"_qs);
    EXPECT_EQ(lines[5], u"PRIVATE_SGA 10K"_qs);
    EXPECT_EQ(lines[10], u"PASSWORD_LOCK_TIME DEFAULT"_qs);
    EXPECT_EQ(lines[11], u"PASSWORD_LIFE_TIME DEFAULT"_qs);
    EXPECT_EQ(lines[15], u"PASSWORD_VERIFY_FUNCTION NULL"_qs);
    EXPECT_FALSE(joined(lines).contains(u"IDLE_TIME"_qs));
    lines.clear();
    ProfileCreateDDL(p, 70304, lines);
    EXPECT_EQ(lines.size(), 10);
    EXPECT_FALSE(joined(lines).contains(u"PASSWORD"_qs));
}

TEST(ProfileDDL, AlterWritesTheChangedLimitsOnly)
{
    const TvnProfileDef loaded = defaults(u"p-1"_qs);
    TvnProfileDef now = loaded;
    now.Limits[3] = u"30"_qs;
    now.Limits[0] = QString(); // emptied: nothing
    QStringList lines;
    ProfileAlterDDL(loaded, now, 90204, lines);
    EXPECT_EQ(lines, (QStringList{u"ALTER PROFILE \"p-1\" LIMIT"_qs, u"IDLE_TIME 30"_qs, u"/"_qs}));
    lines.clear();
    now.Limits[10] = u"1"_qs;
    ProfileAlterDDL(loaded, now, 70304, lines);
    EXPECT_EQ(lines.size(), 3);
}

TEST(ProfileDDL, PrivateSgaShownInKilobytesAndWrittenBack)
{
    EXPECT_EQ(PrivateSgaShown(u"10240"_qs), u"10"_qs);
    EXPECT_EQ(PrivateSgaShown(u"UNLIMITED"_qs), u"UNLIMITED"_qs);
    const QString shown = PrivateSgaShown(u"10000"_qs);
    EXPECT_EQ(shown, u"9.765625"_qs);
    // Not a whole number of KB: back to the same bytes, without K.
    EXPECT_EQ(ProfileLimitClause(5, shown), u"PRIVATE_SGA 10000"_qs);
    EXPECT_EQ(ProfileLimitClause(5, u"UNLIMITED"_qs), u"PRIVATE_SGA UNLIMITED"_qs);
    EXPECT_EQ(ProfileLimitClause(15, u"my_verify"_qs), u"PASSWORD_VERIFY_FUNCTION \"my_verify\""_qs);
}

TEST(RoleDDL, AdminOptionTakenAwayIsGivenBackByRepair)
{
    const QList<TvnGrantState> loaded = {{u"R1"_qs, true, true}, {u"R2"_qs, true, true}, {u"R3"_qs, true, false},
                                         {u"R4"_qs, true, true}};
    const QList<TvnGrantState> now = {{u"R1"_qs, true, false}, {u"R2"_qs, false, false}, {u"R3"_qs, true, true},
                                      {u"R4"_qs, true, true}};
    QStringList change, repair;
    GrantChangeLines(loaded, now, true, u"HR"_qs, change);
    GrantRepairLines(loaded, now, true, u"HR"_qs, repair);
    EXPECT_EQ(change, (QStringList{u"REVOKE R1 FROM HR"_qs, u"/"_qs, u"GRANT R1 TO HR"_qs, u"/"_qs,
                                   u"REVOKE R2 FROM HR"_qs, u"/"_qs, u"GRANT R3 TO HR WITH ADMIN OPTION"_qs, u"/"_qs}));
    // Only the grant taken away to be given again is at risk between the two.
    EXPECT_EQ(repair, (QStringList{u"GRANT R1 TO HR WITH ADMIN OPTION"_qs, u"/"_qs}));
}

// Whatever part of a change ran, its undoing puts the entries back as
// loaded; each statement may run whether its change ran or not.
TEST(UserDDL, UndoPutsBackWhatTheChangeChanged)
{
    TvnUserDef loaded = baseUser();
    loaded.Name = u"Usr 名"_qs;
    loaded.Roles = {{u"R1"_qs, true, true}, {u"R2"_qs, true, false}, {u"R3"_qs, false, false},
                    {u"R4"_qs, true, false}, {u"R5"_qs, false, false}};
    TvnUserDef now = loaded;
    now.DefaultTablespace = u"TOOLS"_qs;
    now.Lock = true;
    now.Quotas[0].Quota = u"UNLIMITED"_qs;
    now.Quotas[1].Quota = u"200"_qs;
    now.Roles = {{u"R1"_qs, true, false}, {u"R2"_qs, false, false}, {u"R3"_qs, true, true},
                 {u"R4"_qs, true, true}, {u"R5"_qs, false, true}};
    now.Privileges[0].Granted = true;
    QStringList undo;
    UserUndoDDL(loaded, now, {}, undo);
    EXPECT_EQ(joined(undo).toStdString(),
              "ALTER USER \"Usr 名\"\nDEFAULT TABLESPACE USERS\nACCOUNT UNLOCK\nQUOTA 0 ON SYSTEM\n"
              "QUOTA 100K ON USERS\n/\n"
              // The option taken away: given back with it.
              "GRANT R1 TO \"Usr 名\" WITH ADMIN OPTION\n/\n"
              // Revoked: granted again.
              "GRANT R2 TO \"Usr 名\"\n/\n"
              // Granted anew: revoked.
              "REVOKE R3 FROM \"Usr 名\"\n/\n"
              // The option given: revoked and granted without it.
              "REVOKE R4 FROM \"Usr 名\"\n/\nGRANT R4 TO \"Usr 名\"\n/\n"
              "REVOKE CREATE TABLE FROM \"Usr 名\"\n/");
    // Nothing changed, nothing to undo.
    QStringList none;
    UserUndoDDL(loaded, loaded, u"ABCD"_qs, none);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(UserChangesPassword(loaded, now));
    // A password comes back from its verifier only; without one the
    // undoing leaves it (and the editor says so).
    TvnUserDef password = loaded;
    password.Password = u"NEW"_qs;
    EXPECT_TRUE(UserChangesPassword(loaded, password));
    QStringList keeps;
    UserUndoDDL(loaded, password, {}, keeps);
    EXPECT_TRUE(keeps.isEmpty());
    QStringList back;
    UserUndoDDL(loaded, password, u"S:0A1B;2C3D"_qs, back);
    EXPECT_EQ(back, (QStringList{u"ALTER USER \"Usr 名\""_qs, u"IDENTIFIED BY VALUES 'S:0A1B;2C3D'"_qs, u"/"_qs}));
    // An expired account expires again after its password came back.
    TvnUserDef wasExpired = loaded;
    wasExpired.Expire = true;
    QStringList expiredBack;
    UserUndoDDL(wasExpired, password, u"0A1B"_qs, expiredBack);
    EXPECT_EQ(expiredBack, (QStringList{u"ALTER USER \"Usr 名\""_qs, u"IDENTIFIED BY VALUES '0A1B'"_qs,
                                        u"PASSWORD EXPIRE"_qs, u"/"_qs}));
    TvnUserDef expired = loaded;
    expired.Expire = true;
    EXPECT_TRUE(UserChangesPassword(loaded, expired));
    QStringList reopened;
    UserUndoDDL(loaded, expired, u"0A1B"_qs, reopened);
    EXPECT_EQ(reopened, (QStringList{u"ALTER USER \"Usr 名\""_qs, u"IDENTIFIED BY VALUES '0A1B'"_qs, u"/"_qs}));
    // Another way of logging on comes back as it was.
    TvnUserDef external = loaded;
    external.Auth = TvnAuth::External;
    QStringList externalBack;
    UserUndoDDL(external, loaded, u"0A1B"_qs, externalBack);
    EXPECT_EQ(externalBack, (QStringList{u"ALTER USER \"Usr 名\""_qs, u"IDENTIFIED EXTERNALLY"_qs, u"/"_qs}));
}

TEST(RoleDDL, UndoPutsBackWhatTheChangeChanged)
{
    TvnRoleDef loaded;
    loaded.Name = u"Rol 名"_qs;
    loaded.Auth = TvnAuth::None;
    loaded.Roles = {{u"R1"_qs, true, false}, {u"R2"_qs, false, false}};
    loaded.Privileges = {{u"CREATE TABLE"_qs, false, false}};
    TvnRoleDef now = loaded;
    now.Auth = TvnAuth::External;
    now.Roles = {{u"R1"_qs, false, false}, {u"R2"_qs, true, true}};
    now.Privileges[0].Granted = true;
    QStringList undo;
    RoleUndoDDL(loaded, now, {}, undo);
    EXPECT_EQ(joined(undo).toStdString(), "ALTER ROLE \"Rol 名\"\nNOT IDENTIFIED\n/\nGRANT R1 TO \"Rol 名\"\n/\n"
                                          "REVOKE R2 FROM \"Rol 名\"\n/\nREVOKE CREATE TABLE FROM \"Rol 名\"\n/");
    EXPECT_FALSE(RoleChangesPassword(loaded, now));
    // A role without a password loses the one given: no verifier needed.
    now.Auth = TvnAuth::Password;
    now.Password = u"x"_qs;
    EXPECT_FALSE(RoleChangesPassword(loaded, now));
    QStringList keeps;
    RoleUndoDDL(loaded, now, u"0A1B"_qs, keeps);
    EXPECT_EQ(keeps.mid(0, 3), (QStringList{u"ALTER ROLE \"Rol 名\""_qs, u"NOT IDENTIFIED"_qs, u"/"_qs}));
    // One with a password gets it back from the verifier, whatever it was
    // changed to.
    TvnRoleDef withPassword = loaded;
    withPassword.Auth = TvnAuth::Password;
    for (const TvnAuth to : {TvnAuth::Password, TvnAuth::None, TvnAuth::External}) {
        TvnRoleDef changed = withPassword;
        changed.Auth = to;
        changed.Password = u"y"_qs;
        EXPECT_TRUE(RoleChangesPassword(withPassword, changed));
        QStringList back;
        RoleUndoDDL(withPassword, changed, u"S:0A1B"_qs, back);
        EXPECT_EQ(back, (QStringList{u"ALTER ROLE \"Rol 名\""_qs, u"IDENTIFIED BY VALUES 'S:0A1B'"_qs, u"/"_qs}));
        QStringList without;
        RoleUndoDDL(withPassword, changed, {}, without);
        EXPECT_TRUE(without.isEmpty());
    }
}

TEST(ProfileDDL, TypedLimitChecks)
{
    struct
    {
        int index;
        const char *text;
        bool valid;
    } cases[] = {{0, "5", true},        {0, "UNLIMITED", true}, {0, "default", true},
                 {0, "1.5", true},      {0, "1/24", false},     {11, "1/24", true},
                 {0, "5 IDLE_TIME 3", false}, {15, "NULL", true}, {15, "VERIFY_FN", true},
                 {15, "x; DROP", false}, {3, "", true},
                 // As the dictionary shows a fraction below one.
                 {10, ".0416", true}, {0, ".5", true}, {0, "2.", true}, {0, ".", false}, {0, "-1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(ValidProfileLimit(c.index, QString::fromUtf8(c.text)), c.valid) << c.index << " " << c.text;
}

} // namespace

// What statements typed on a source page may change: a name as words in
// any case and spacing or in quotes as it stands, every name of the list in
// one statement, or anything at all from a block of code or ALL.
TEST(SourceDDL, ReachesWhatItsStatementsName)
{
    struct Case
    {
        const char *source;
        QStringList names;
        bool reaches;
    };
    const Case cases[] = {
        {"ALTER USER X\nDEFAULT  tablespace TOOLS\n/", {u"DEFAULT TABLESPACE"_qs}, true},
        {"ALTER USER X\nTEMPORARY TABLESPACE TEMP\n/", {u"DEFAULT TABLESPACE"_qs}, false},
        // A word inside another is not the word.
        {"ALTER USER X ACCOUNT UNLOCK\n/\nGRANT DBA_X TO X\n/", {u"DBA"_qs}, false},
        {"GRANT dba TO X\n/", {u"DBA"_qs}, true},
        {"GRANT \"app_role\" TO X\n/", {u"app_role"_qs}, true},
        {"GRANT APP_ROLE TO X\n/", {u"app_role"_qs}, false},
        // Both in one statement, not one in each.
        {"ALTER USER X QUOTA 1M ON USERS\n/", {u"QUOTA"_qs, u"ON USERS"_qs}, true},
        {"ALTER USER X QUOTA 1M ON DATA\n/\nALTER USER X DEFAULT TABLESPACE USERS\n/",
         {u"QUOTA"_qs, u"ON USERS"_qs},
         false},
        {"BEGIN NULL; END;\n/", {u"PROFILE"_qs}, true},
        {"GRANT ALL PRIVILEGES TO X\n/", {u"CREATE TABLE"_qs}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(SourceReaches(QString::fromUtf8(c.source).split(u'\n'), c.names), c.reaches);
    }
}

// The source page's statements cut short: everything they may have changed
// goes back as loaded, the password from its verifier.
TEST(SourceDDL, UndoOfASourcePagePutsBackWhatItMayHaveChanged)
{
    TvnUserDef loaded = baseUser();
    loaded.Name = u"Usr 名"_qs;
    const QStringList source = u"ALTER USER \"Usr 名\"\nIDENTIFIED BY NEWPW\nDEFAULT TABLESPACE TOOLS\nQUOTA "
                               "UNLIMITED ON USERS\n/\nGRANT app_role TO \"Usr 名\"\n/\nREVOKE CONNECT FROM \"Usr "
                               "名\"\n/"_qs.split(u'\n');
    EXPECT_TRUE(UserSourceTakesPassword(loaded, source));
    QStringList undo;
    UserSourceUndoDDL(loaded, u"0A1B"_qs, source, undo);
    EXPECT_EQ(joined(undo).toStdString(), "ALTER USER \"Usr 名\"\nIDENTIFIED BY VALUES '0A1B'\nDEFAULT TABLESPACE "
                                          "USERS\nQUOTA 100K ON USERS\n/\nGRANT CONNECT TO \"Usr 名\"\n/");
    // Without a verifier the password stays as the source left it.
    QStringList without;
    UserSourceUndoDDL(loaded, {}, source, without);
    EXPECT_FALSE(joined(without).contains(u"IDENTIFIED"_qs));
    // A source that leaves the password alone takes none.
    const QStringList tablespace = u"ALTER USER \"Usr 名\"\nDEFAULT TABLESPACE TOOLS\n/"_qs.split(u'\n');
    EXPECT_FALSE(UserSourceTakesPassword(loaded, tablespace));

    TvnRoleDef role;
    role.Name = u"Rol 名"_qs;
    role.Auth = TvnAuth::Password;
    role.Roles = {{u"R1"_qs, true, false}};
    const QStringList roleSource = u"ALTER ROLE \"Rol 名\"\nNOT IDENTIFIED\n/\nREVOKE R1 FROM \"Rol 名\"\n/"_qs.split(u'\n');
    EXPECT_TRUE(RoleSourceTakesPassword(role, roleSource));
    QStringList roleUndo;
    RoleSourceUndoDDL(role, u"S:0A1B"_qs, roleSource, roleUndo);
    EXPECT_EQ(joined(roleUndo).toStdString(),
              "ALTER ROLE \"Rol 名\"\nIDENTIFIED BY VALUES 'S:0A1B'\n/\nGRANT R1 TO \"Rol 名\"\n/");
}
