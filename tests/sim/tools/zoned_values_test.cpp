// TIMESTAMP WITH TIME ZONE values in a region made through the OCI entry
// points by this process, read back by sqlplus in a process of its own in
// UTC and the C locale: arithmetic keeps the region at the new instant's
// offset, and a time the clocks pass twice is standard time unless the
// daylight abbreviation says otherwise.
#include "toolrun.h"

using namespace tooltest;

namespace {

class ZonedValues : public ToolFixture {};

TEST_F(ZonedValues, ArithmeticAndOverlapsKeepTheInstantAndTheRegion)
{
    ocitest::Connection c;
    ASSERT_EQ(c.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS) << ocitest::records(c.err);
    c.ok("CREATE TABLE tz (id NUMBER, v TIMESTAMP WITH TIME ZONE)");
    c.ok("ALTER SESSION SET TIME_ZONE = 'America/New_York'");
    const char *const values[] = {
        "FROM_TZ(TIMESTAMP '2024-03-09 12:00:00', 'America/New_York') + INTERVAL '1' DAY",
        "FROM_TZ(TIMESTAMP '2024-03-10 13:00:00', 'America/New_York') - NUMTODSINTERVAL(24, 'HOUR')",
        "FROM_TZ(TIMESTAMP '2024-01-15 12:00:00', 'America/New_York') + INTERVAL '6' MONTH",
        "FROM_TZ(TIMESTAMP '2024-11-03 01:30:00', 'America/New_York')",
        "TIMESTAMP '2024-11-03 01:30:00 America/New_York EDT'",
        "TO_TIMESTAMP_TZ('2024-11-03 01:30 America/New_York', 'YYYY-MM-DD HH24:MI TZR')",
        "TIMESTAMP '2024-11-03 01:30:00'",
    };
    int id = 0;
    for (const char *v : values)
        c.ok("INSERT INTO tz VALUES (" + std::to_string(++id) + ", " + v + ")");
    // A time the clocks skip is none.
    for (const char *gap : {"FROM_TZ(TIMESTAMP '2024-03-10 02:30:00', 'America/New_York')",
                            "TIMESTAMP '2024-03-10 02:30:00'"}) {
        EXPECT_EQ(c.exec(std::string("INSERT INTO tz VALUES (0, ") + gap + ")"), OCI_ERROR) << gap;
        EXPECT_EQ(ocitest::firstCode(c.err), 1878) << gap;
    }
    c.commit();
    EXPECT_EQ(plainRows("select id || ' ' || to_char(v, 'YYYY-MM-DD HH24:MI TZR TZD') || ' ' || "
                        "to_char(sys_extract_utc(v), 'DD HH24:MI') from tz order by id;",
                        {"LC_ALL=C", "TZ=UTC"}),
              "1 2024-03-10 13:00 America/New_York EDT 10 17:00\n"
              "2 2024-03-09 12:00 America/New_York EST 09 17:00\n"
              "3 2024-07-15 13:00 America/New_York EDT 15 17:00\n"
              "4 2024-11-03 01:30 America/New_York EST 03 06:30\n"
              "5 2024-11-03 01:30 America/New_York EDT 03 05:30\n"
              "6 2024-11-03 01:30 America/New_York EST 03 06:30\n"
              "7 2024-11-03 01:30 America/New_York EST 03 06:30\n");
}

} // namespace
