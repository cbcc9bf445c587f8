// A password put back from its verifier: IDENTIFIED BY VALUES with what
// SYS.USER$ (and DBA_USERS before 11.1) shows makes the old password log on
// again and refuses the one set meanwhile, for users and roles, created or
// altered; a malformed value is refused with ORA-02153 and changes nothing;
// only who may read SYS's tables, or DBA_USERS on the releases that show
// the verifier there, reads it.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// The ORA code a logon fails with; 0 when it succeeds.
int logonCode(const std::shared_ptr<vnsim::Instance> &inst, const std::string &user, const std::string &password)
{
    try {
        vnsim::Session::logon(inst, user, password);
        return 0;
    } catch (const vnsim::OraError &e) {
        return e.code;
    }
}

class PasswordValues : public SimTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string profile() const override { return GetParam(); }
    bool sensitive() const { return releaseVersion(GetParam()) >= 110000; }
    // The verifier as an administrator reads it to put it back: from 11.1
    // the case-sensitive one and the old one, parted by ";".
    std::string verifierOf(vnsim::Session &s, const std::string &name)
    {
        if (!sensitive())
            return query(s, "SELECT password FROM sys.user$ WHERE name = :1", {txt(name)})[0][0];
        const Rows r = query(s, "SELECT spare4, password FROM sys.user$ WHERE name = :1", {txt(name)});
        return r[0][0] + ";" + r[0][1];
    }
};

TEST_P(PasswordValues, TheOldPasswordLogsOnAgainAndTheNewOneIsRefused)
{
    auto dba = this->dba();
    exec(*dba, "CREATE USER pv IDENTIFIED BY \"Old pw\"");
    exec(*dba, "GRANT CREATE SESSION TO pv");
    const std::string verifier = verifierOf(*dba, "PV");
    // Only the verifier: nothing of the password in it.
    EXPECT_EQ(verifier.find("Old"), std::string::npos);
    if (!sensitive())
        EXPECT_EQ(query(*dba, "SELECT password FROM dba_users WHERE username = 'PV'"), (Rows{{verifier}}));
    else
        EXPECT_EQ(query(*dba, "SELECT password FROM dba_users WHERE username = 'PV'"), (Rows{{"<null>"}}));

    exec(*dba, "ALTER USER pv IDENTIFIED BY newer");
    EXPECT_EQ(logonCode(inst_, "pv", "Old pw"), 1017);
    EXPECT_NE(verifierOf(*dba, "PV"), verifier);

    exec(*dba, "ALTER USER pv IDENTIFIED BY VALUES '" + verifier + "'");
    EXPECT_EQ(verifierOf(*dba, "PV"), verifier);
    EXPECT_EQ(logonCode(inst_, "pv", "Old pw"), 0);
    EXPECT_EQ(logonCode(inst_, "pv", "newer"), 1017);
    // From 11.1 the case counts.
    EXPECT_EQ(logonCode(inst_, "pv", "OLD PW"), sensitive() ? 1017 : 0);

    // A user made from the verifier takes the same password.
    exec(*dba, "CREATE USER pv2 IDENTIFIED BY VALUES '" + verifier + "' DEFAULT TABLESPACE users");
    exec(*dba, "GRANT CREATE SESSION TO pv2");
    EXPECT_EQ(logonCode(inst_, "pv2", "Old pw"), 0);
    EXPECT_EQ(query(*dba, "SELECT account_status FROM dba_users WHERE username = 'PV2'"), (Rows{{"OPEN"}}));
}

TEST_P(PasswordValues, ARolePasswordComesBackFromItsVerifier)
{
    auto dba = this->dba();
    exec(*dba, "CREATE ROLE pvr IDENTIFIED BY \"Role pw\"");
    exec(*dba, "GRANT pvr TO scott");
    const std::string verifier = verifierOf(*dba, "PVR");
    exec(*dba, "ALTER ROLE pvr IDENTIFIED BY other");
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SET ROLE pvr IDENTIFIED BY \"Role pw\""), 1979);
    exec(*dba, "ALTER ROLE pvr IDENTIFIED BY VALUES '" + verifier + "'");
    EXPECT_EQ(query(*dba, "SELECT password_required FROM dba_roles WHERE role = 'PVR'"), (Rows{{"YES"}}));
    EXPECT_EQ(errorOf(*s, "SET ROLE pvr IDENTIFIED BY \"Role pw\""), 0);
    EXPECT_EQ(errorOf(*s, "SET ROLE pvr IDENTIFIED BY other"), 1979);
    // A role made from it asks for the same password.
    exec(*dba, "CREATE ROLE pvr2 IDENTIFIED BY VALUES '" + verifier + "'");
    exec(*dba, "GRANT pvr2 TO scott");
    EXPECT_EQ(errorOf(*s, "SET ROLE pvr2 IDENTIFIED BY \"Role pw\""), 0);
    EXPECT_EQ(errorOf(*s, "SET ROLE pvr2"), 1979);
}

// A password changed by its verifier is a new password: the expiry ends.
TEST_P(PasswordValues, AnExpiredAccountOpensAgain)
{
    auto dba = this->dba();
    exec(*dba, "CREATE USER pe IDENTIFIED BY pe1");
    exec(*dba, "GRANT CREATE SESSION TO pe");
    const std::string verifier = verifierOf(*dba, "PE");
    exec(*dba, "ALTER USER pe PASSWORD EXPIRE");
    EXPECT_EQ(logonCode(inst_, "pe", "pe1"), 28001);
    exec(*dba, "ALTER USER pe IDENTIFIED BY VALUES '" + verifier + "'");
    EXPECT_EQ(query(*dba, "SELECT account_status FROM dba_users WHERE username = 'PE'"), (Rows{{"OPEN"}}));
    EXPECT_EQ(logonCode(inst_, "pe", "pe1"), 0);
}

TEST_P(PasswordValues, AMalformedValueIsRefusedAndChangesNothing)
{
    auto dba = this->dba();
    exec(*dba, "CREATE USER pm IDENTIFIED BY keep");
    exec(*dba, "GRANT CREATE SESSION TO pm");
    const std::string old = query(*dba, "SELECT password FROM sys.user$ WHERE name = 'PM'")[0][0];
    ASSERT_EQ(old.size(), 80u);
    const std::string hash = old.substr(0, 64), salt = old.substr(64);
    const std::string otherSalt = std::string(16, 'A');
    struct Case {
        std::string values;
        int error;
    };
    const std::vector<Case> cases = {
        {"''", 2153},
        {"'xyz'", 2153},
        {"'" + old.substr(1) + "'", 2153},          // a digit short
        {"'" + old + "0'", 2153},                   // a digit too many
        {"'" + hash + std::string(15, '0') + "G'", 2153}, // not hex
        {"'" + old + ";" + old + "'", 2153},        // the old one twice
        {"'" + old + ";'", 2153},
        {"'T:" + old + "'", 2153},
        {"'S:" + old + ";S:" + old + "'", 2153},
        // The case-sensitive verifier exists from 11.1; both of one
        // password share their salt.
        {"'S:" + old + "'", sensitive() ? 0 : 2153},
        {"'S:" + old + ";" + hash + otherSalt + "'", 2153},
        {"keep", 988},
        {"", 988},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        EXPECT_EQ(errorOf(*dba, "ALTER USER pm IDENTIFIED BY VALUES " + c.values), c.error);
        EXPECT_EQ(errorOf(*dba, "CREATE USER pm_new IDENTIFIED BY VALUES " + c.values), c.error);
        if (c.error == 0) {
            exec(*dba, "DROP USER pm_new");
            exec(*dba, "ALTER USER pm IDENTIFIED BY VALUES '" + old + "'");
            continue;
        }
        EXPECT_EQ(query(*dba, "SELECT password FROM sys.user$ WHERE name = 'PM'"), (Rows{{old}}));
        EXPECT_EQ(logonCode(inst_, "pm", "keep"), 0);
        EXPECT_EQ(query(*dba, "SELECT COUNT(*) FROM dba_users WHERE username = 'PM_NEW'"), (Rows{{"0"}}));
    }
}

// Who may read the verifier: SYS's tables need SELECT ANY DICTIONARY (or
// the DBA role, or SYSDBA), which SELECT_CATALOG_ROLE does not give;
// DBA_USERS shows it to the catalogue's readers before 11.1 only.
TEST_P(PasswordValues, OnlyTheDictionarysReadersSeeTheVerifier)
{
    auto dba = this->dba();
    exec(*dba, "CREATE USER pr IDENTIFIED BY secret1");
    auto plain = userWith("plain");
    EXPECT_EQ(errorOf(*plain, "SELECT password FROM sys.user$"), 942);
    // A grant on one of SYS's tables reaches that table alone.
    inst_->exec("SYS", "GRANT SELECT ON sys.ts$ TO plain");
    EXPECT_EQ(errorOf(*plain, "SELECT COUNT(*) FROM sys.ts$"), 0);
    EXPECT_EQ(errorOf(*plain, "SELECT password FROM sys.user$"), 942);
    EXPECT_EQ(errorOf(*plain, "SELECT password FROM dba_users"), 942);
    auto catalog = userWith("cat", "CREATE SESSION, SELECT_CATALOG_ROLE");
    EXPECT_EQ(errorOf(*catalog, "SELECT password FROM sys.user$"), 942);
    EXPECT_EQ(query(*catalog, "SELECT password FROM dba_users WHERE username = 'PR'"),
              (Rows{{sensitive() ? "<null>" : verifierOf(*dba, "PR")}}));
    // Before 9.0, SELECT ANY TABLE reaches SYS's tables.
    auto dictionary = userWith("dict", releaseVersion(GetParam()) >= 90000 ? "CREATE SESSION, SELECT ANY DICTIONARY"
                                                                           : "CREATE SESSION, SELECT ANY TABLE");
    EXPECT_EQ(query(*dictionary, "SELECT password FROM sys.user$ WHERE name = 'PR'"),
              query(*dba, "SELECT password FROM sys.user$ WHERE name = 'PR'"));
    // An account of the operating system or the directory shows how, not
    // a verifier.
    exec(*dba, "CREATE USER ops$pr IDENTIFIED EXTERNALLY");
    EXPECT_EQ(query(*dba, "SELECT password FROM dba_users WHERE username = 'OPS$PR'"), (Rows{{"EXTERNAL"}}));
    EXPECT_EQ(query(*dba, "SELECT password FROM sys.user$ WHERE name = 'OPS$PR'"), (Rows{{"EXTERNAL"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, PasswordValues, ::testing::Values("8.1.7.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

class PasswordValues11 : public SimTest {
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

// From 11.1 each verifier may come alone: the case-sensitive one keeps the
// case, the old one alone logs on without regard to case, as before 11.1.
TEST_F(PasswordValues11, EitherVerifierAloneLogsOn)
{
    auto dba = this->dba();
    exec(*dba, "CREATE USER p1 IDENTIFIED BY \"MiXed\"");
    exec(*dba, "GRANT CREATE SESSION TO p1");
    const Rows r = query(*dba, "SELECT spare4, password FROM sys.user$ WHERE name = 'P1'");
    const std::string sensitive = r[0][0], old = r[0][1];
    ASSERT_EQ(sensitive.substr(0, 2), "S:");
    // Both of one password share their salt.
    EXPECT_EQ(sensitive.substr(66), old.substr(64));

    exec(*dba, "ALTER USER p1 IDENTIFIED BY VALUES '" + sensitive + "'");
    EXPECT_EQ(query(*dba, "SELECT spare4, password FROM sys.user$ WHERE name = 'P1'"),
              (Rows{{sensitive, "<null>"}}));
    EXPECT_EQ(logonCode(inst_, "p1", "MiXed"), 0);
    EXPECT_EQ(logonCode(inst_, "p1", "mixed"), 1017);

    exec(*dba, "ALTER USER p1 IDENTIFIED BY VALUES '" + old + "'");
    EXPECT_EQ(query(*dba, "SELECT spare4, password FROM sys.user$ WHERE name = 'P1'"), (Rows{{"<null>", old}}));
    EXPECT_EQ(logonCode(inst_, "p1", "mixed"), 0);
    EXPECT_EQ(logonCode(inst_, "p1", "other"), 1017);

    // Lower-case hex is the same verifier.
    std::string lower = sensitive;
    std::transform(lower.begin() + 2, lower.end(), lower.begin() + 2, [](unsigned char c) { return char(std::tolower(c)); });
    exec(*dba, "ALTER USER p1 IDENTIFIED BY VALUES '" + lower + ";" + old + "'");
    EXPECT_EQ(query(*dba, "SELECT spare4, password FROM sys.user$ WHERE name = 'P1'"), (Rows{{sensitive, old}}));
    EXPECT_EQ(logonCode(inst_, "p1", "MiXed"), 0);
}

} // namespace
