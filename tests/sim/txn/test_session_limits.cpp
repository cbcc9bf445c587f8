// A profile's SESSIONS_PER_USER caps a user's sessions at logon once
// resource limits are on (ALTER SYSTEM SET resource_limit = TRUE); off,
// as an instance starts, nothing is counted.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class SessionLimitTest : public SimTest {
protected:
    int logonError()
    {
        try {
            held_.push_back(vnsim::Session::logon(inst_, "scott", "tiger"));
            return 0;
        } catch (const vnsim::OraError &e) {
            return e.code;
        }
    }
    std::vector<std::unique_ptr<vnsim::Session>> held_;
};

TEST_F(SessionLimitTest, SessionsPerUserCountsOnlyWithResourceLimits)
{
    auto d = dba();
    exec(*d, "CREATE PROFILE two LIMIT SESSIONS_PER_USER 2");
    exec(*d, "ALTER USER scott PROFILE two");
    EXPECT_EQ(query(*d, "SELECT value FROM v$parameter WHERE name = 'resource_limit'"), (Rows{{"FALSE"}}));
    // Off: a third session is no more than the second.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(logonError(), 0);
    held_.clear();
    exec(*d, "ALTER SYSTEM SET resource_limit = TRUE");
    EXPECT_EQ(query(*d, "SELECT value FROM v$parameter WHERE name = 'resource_limit'"), (Rows{{"TRUE"}}));
    EXPECT_EQ(logonError(), 0);
    EXPECT_EQ(logonError(), 0);
    std::string message;
    try {
        vnsim::Session::logon(inst_, "scott", "tiger");
    } catch (const vnsim::OraError &e) {
        message = e.message;
    }
    EXPECT_EQ(message, "ORA-02391: exceeded simultaneous SESSIONS_PER_USER limit");
    // A session ended makes room; another user is not counted against it.
    held_.pop_back();
    EXPECT_EQ(logonError(), 0);
    EXPECT_EQ(logonError(), 2391);
    EXPECT_NO_THROW(userWith("other"));
    // The limit follows the profile as altered.
    exec(*d, "ALTER PROFILE two LIMIT SESSIONS_PER_USER 3");
    EXPECT_EQ(logonError(), 0);
    exec(*d, "ALTER PROFILE two LIMIT SESSIONS_PER_USER UNLIMITED");
    EXPECT_EQ(logonError(), 0);
    // And off again, nothing is counted.
    exec(*d, "ALTER PROFILE two LIMIT SESSIONS_PER_USER 1");
    EXPECT_EQ(logonError(), 2391);
    exec(*d, "ALTER SYSTEM SET resource_limit = FALSE");
    EXPECT_EQ(logonError(), 0);
}

TEST_F(SessionLimitTest, ResourceLimitTakesOnlyBooleans)
{
    auto d = dba();
    std::string message;
    EXPECT_EQ(errorOf(*d, "ALTER SYSTEM SET resource_limit = maybe", &message), 96) << message;
    EXPECT_EQ(errorOf(*d, "ALTER SYSTEM SET resource_limit = true SCOPE = MEMORY"), 0);
}

} // namespace
