#include "sim_fixture.h"

using namespace vnsimtest;

TEST_F(SimTest, DualAndArithmetic)
{
    auto s = scott();
    EXPECT_EQ(query(*s, "SELECT 1 + 2, 'a' || 'b', DUMMY FROM dual"), (Rows{{"3", "ab", "X"}}));
}
