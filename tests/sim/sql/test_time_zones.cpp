// Zoned timestamps: literals and format elements, values compared by their
// instant, WITH LOCAL TIME ZONE values seen from sessions in other zones,
// zones that keep through storage, and the errors Oracle gives.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

const char *const kFull = "YYYY-MM-DD HH24:MI:SS.FF6 TZR";

const FormatCase kZoneCases[] = {
    {"TIMESTAMP '2024-05-06 07:08:09.123456 +09:00'", kFull, "2024-05-06 07:08:09.123456 +09:00", 0},
    {"TIMESTAMP '2024-05-06 07:08:09 -05:30'", "HH24:MI TZH TZM TZR", "07:08 -05 30 -05:30", 0},
    {"TIMESTAMP '2024-05-06 07:08:09-3:00'", "HH24 TZH:TZM", "07 -03:00", 0},
    {"TIMESTAMP '2024-05-06 07:08:09 utc'", "HH24 TZR TZD", "07 UTC UTC", 0},
    {"TIMESTAMP '2024-05-06 07:08:09 +14:00'", "TZR", "+14:00", 0},
    {"TIMESTAMP '2024-05-06 07:08:09 -12:00'", "TZR", "-12:00", 0},
    {"TIMESTAMP '2024-05-06 07:08:09.5 +09:00'", "SSXFF3", "09.500", 0},
    // The same instant elsewhere.
    {"TIMESTAMP '2024-05-06 07:08:09 +09:00' AT TIME ZONE '-05:00'", "YYYY-MM-DD HH24:MI:SS TZR",
     "2024-05-05 17:08:09 -05:00", 0},
    {"TIMESTAMP '2024-05-06 07:08:09 +09:00' AT TIME ZONE 'UTC'", "DD HH24 TZR", "05 22 UTC", 0},
    {"SYS_EXTRACT_UTC(TIMESTAMP '2024-05-06 07:08:09.25 +09:00')", "YYYY-MM-DD HH24:MI:SS.FF2",
     "2024-05-05 22:08:09.25", 0},
    {"FROM_TZ(TIMESTAMP '2000-03-28 08:00:00', '3:00')", "DD-MON-RR HH.MI.SSXFF AM TZR",
     "28-MAR-00 08.00.00.000000000 AM +03:00", 0},
    {"TO_TIMESTAMP_TZ('2006-03-26 7:33:00 -4:00', 'YYYY-MM-DD HH:MI:SS TZH:TZM')", "DD-MON-RR HH.MI.SSXFF AM TZR",
     "26-MAR-06 07.33.00.000000000 AM -04:00", 0},
    {"TO_TIMESTAMP_TZ('2024-05-06 07:08:09.123 UTC', 'YYYY-MM-DD HH24:MI:SS.FF TZR')", kFull,
     "2024-05-06 07:08:09.123000 UTC", 0},
    {"TO_TIMESTAMP_TZ('06-MAY-24 07.08.09.123456 AM +09:00')", kFull, "2024-05-06 07:08:09.123456 +09:00", 0},
    // Errors: offsets out of range, unknown zones, text left over.
    {"TIMESTAMP '2024-05-06 07:08:09 +15:00'", "TZR", nullptr, 1874},
    {"TIMESTAMP '2024-05-06 07:08:09 -13:00'", "TZR", nullptr, 1874},
    {"TIMESTAMP '2024-05-06 07:08:09 +09:60'", "TZR", nullptr, 1875},
    {"TIMESTAMP '2024-05-06 07:08:09 Mars/Olympus'", "TZR", nullptr, 1882},
    {"TIMESTAMP '2024-05-06 07:08:09 +09:00:00'", "TZR", nullptr, 1857},
    {"FROM_TZ(TIMESTAMP '2000-03-28 08:00:00', '+14:30')", "TZR", nullptr, 1874},
    {"TO_TIMESTAMP_TZ('2024-05-06 07:08:09 +09:00 x', 'YYYY-MM-DD HH24:MI:SS TZH:TZM')", "TZR", nullptr, 1830},
    {"TO_TIMESTAMP_TZ('2024-05-06 07:08:09 +09:75', 'YYYY-MM-DD HH24:MI:SS TZH:TZM')", "TZR", nullptr, 1875},
    {"TIMESTAMP '2024-05-06 07:08:09'", "TZH", nullptr, 1821},
};

class TimeZoneTest : public SimTest {};

TEST_F(TimeZoneTest, LiteralsFunctionsAndFormatElements)
{
    auto s = scott();
    exec(*s, "ALTER SESSION SET TIME_ZONE = '+02:00'");
    for (const FormatCase &c : kZoneCases)
        checkFormatCase(*s, c);
    // EXTRACT takes a zoned value's fields in UTC, and its zone's.
    const char *const west = "TIMESTAMP '2024-05-06 07:08:09 -05:30'";
    EXPECT_EQ(query(*s, std::string("SELECT EXTRACT(HOUR FROM ") + west + "), EXTRACT(MINUTE FROM " + west +
                            "), EXTRACT(TIMEZONE_HOUR FROM " + west + "), EXTRACT(TIMEZONE_MINUTE FROM " + west +
                            "), EXTRACT(TIMEZONE_REGION FROM " + west + ") FROM dual"),
              (Rows{{"12", "38", "-5", "-30", "UNKNOWN"}}));
    EXPECT_EQ(query(*s, "SELECT EXTRACT(TIMEZONE_REGION FROM TIMESTAMP '2024-05-06 23:08:09 UTC'), "
                        "EXTRACT(DAY FROM TIMESTAMP '2024-05-06 23:08:09 -01:00') FROM dual"),
              (Rows{{"UTC", "7"}}));
    EXPECT_EQ(errorOf(*s, "SELECT EXTRACT(TIMEZONE_HOUR FROM TIMESTAMP '2024-05-06 07:08:09') FROM dual"), 30076);
    // The database's own zone, the one its creator's process had.
    const std::string db = vnsim::timeZoneText(vnsim::processTimeZone());
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(TIMESTAMP '2024-05-06 07:08:09 +09:00' AT TIME ZONE DBTIMEZONE, "
                        "'YYYY-MM-DD HH24:MI TZR') FROM dual"),
              query(*s, "SELECT TO_CHAR(TIMESTAMP '2024-05-06 07:08:09 +09:00' AT TIME ZONE '" + db +
                            "', 'YYYY-MM-DD HH24:MI TZR') FROM dual"));
}

TEST_F(TimeZoneTest, ValuesWithoutAZoneTakeTheSessions)
{
    auto s = scott();
    const std::string db = vnsim::timeZoneText(vnsim::processTimeZone());
    exec(*s, "ALTER SESSION SET TIME_ZONE = '-03:30'");
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(TO_TIMESTAMP_TZ('2024-05-06 07:08:09', 'YYYY-MM-DD HH24:MI:SS'), 'HH24 TZR'), "
                        "TO_CHAR(TIMESTAMP '2024-05-06 07:08:09' AT LOCAL, 'HH24 TZR'), "
                        "TO_CHAR(CURRENT_TIMESTAMP, 'TZR'), SESSIONTIMEZONE, DBTIMEZONE FROM dual"),
              (Rows{{"07 -03:30", "07 -03:30", "-03:30", "-03:30", db}}));
    exec(*s, "ALTER SESSION SET TIME_ZONE = 'UTC'");
    EXPECT_EQ(query(*s, "SELECT SESSIONTIMEZONE FROM dual"), (Rows{{"UTC"}}));
    exec(*s, "ALTER SESSION SET TIME_ZONE = DBTIMEZONE");
    EXPECT_EQ(query(*s, "SELECT SESSIONTIMEZONE FROM dual"), (Rows{{db}}));
    // A zone the session cannot take leaves the one it had.
    EXPECT_EQ(errorOf(*s, "ALTER SESSION SET TIME_ZONE = '+15:00'"), 1874);
    EXPECT_EQ(errorOf(*s, "ALTER SESSION SET TIME_ZONE = 'Nowhere'"), 1882);
    EXPECT_EQ(query(*s, "SELECT SESSIONTIMEZONE FROM dual"), (Rows{{db}}));
}

// CURRENT_DATE and LOCALTIMESTAMP are the session's wall clock, SYSDATE
// the server's: each is the statement's moment, seen in its zone.
TEST_F(TimeZoneTest, CurrentDateIsTheSessionsClock)
{
    auto s = scott();
    const struct {
        const char *zone, *shift;
    } zones[] = {{"-05:00", "- INTERVAL '5' HOUR"},
                 {"+09:30", "+ INTERVAL '9:30' HOUR TO MINUTE"},
                 {"UTC", "+ INTERVAL '0' HOUR"}};
    for (const auto &z : zones) {
        SCOPED_TRACE(z.zone);
        exec(*s, std::string("ALTER SESSION SET TIME_ZONE = '") + z.zone + "'");
        const std::string utc = std::string("TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP) ") + z.shift +
                                ", 'YYYY-MM-DD HH24:MI:SS')";
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM dual WHERE TO_CHAR(CURRENT_DATE, 'YYYY-MM-DD HH24:MI:SS') = " + utc +
                                " AND TO_CHAR(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS') = " + utc +
                                " AND TO_CHAR(SYSDATE, 'YYYY-MM-DD HH24:MI:SS') = "
                                "TO_CHAR(SYSTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')"),
                  (Rows{{"1"}}));
    }
}

// Regions other than UTC follow the rules of the system's time zone
// database: their offset and abbreviation at each instant.
const FormatCase kRegionCases[] = {
    {"TIMESTAMP '2024-05-06 07:08:09 Asia/Tokyo'", "HH24 TZR TZH:TZM TZD", "07 Asia/Tokyo +09:00 JST", 0},
    {"TIMESTAMP '2024-01-15 12:00:00 america/new_york'", "HH24 TZR TZH TZD", "12 America/New_York -05 EST", 0},
    {"TIMESTAMP '2024-07-15 12:00:00 America/New_York EDT'", "HH24 TZH TZD", "12 -04 EDT", 0},
    {"TIMESTAMP '2024-07-15 12:00:00 UTC' AT TIME ZONE 'Europe/Paris'", "HH24 TZR TZD", "14 Europe/Paris CEST", 0},
    {"TIMESTAMP '2024-01-15 12:00:00 UTC' AT TIME ZONE 'Europe/Paris'", "HH24 TZD", "13 CET", 0},
    {"SYS_EXTRACT_UTC(TIMESTAMP '2024-07-15 12:00:00 America/New_York')", "HH24", "16", 0},
    {"FROM_TZ(TIMESTAMP '2024-03-31 12:00:00', 'Europe/London')", "TZH TZD", "+01 BST", 0},
    {"TO_TIMESTAMP_TZ('2024-12-01 09:00 Australia/Sydney', 'YYYY-MM-DD HH24:MI TZR')", "TZH TZD", "+11 AEDT", 0},
    {"TIMESTAMP '2024-05-06 07:08:09 Asia/Nowhere'", "TZR", nullptr, 1882},
    {"TIMESTAMP '2024-05-06 07:08:09 Asia'", "TZR", nullptr, 1882},
    {"TIMESTAMP '2024-05-06 07:08:09 Asia/../../etc/passwd'", "TZR", nullptr, 1857},
};

TEST_F(TimeZoneTest, RegionsFollowTheTimeZoneDatabase)
{
    auto s = scott();
    for (const FormatCase &c : kRegionCases)
        checkFormatCase(*s, c);
    // A session in a region: values without a zone take its offset of the day.
    exec(*s, "ALTER SESSION SET TIME_ZONE = 'Europe/Paris'");
    EXPECT_EQ(query(*s, "SELECT SESSIONTIMEZONE, "
                        "TO_CHAR(TIMESTAMP '2024-07-15 12:00:00' AT LOCAL, 'TZR TZH'), "
                        "TO_CHAR(TIMESTAMP '2024-01-15 12:00:00' AT TIME ZONE 'UTC', 'HH24') FROM dual"),
              (Rows{{"Europe/Paris", "Europe/Paris +02", "11"}}));
    exec(*s, "CREATE TABLE tz (id NUMBER, v TIMESTAMP WITH TIME ZONE, l TIMESTAMP WITH LOCAL TIME ZONE)");
    exec(*s, "INSERT INTO tz VALUES (1, TIMESTAMP '2024-07-15 12:00:00 America/New_York', "
             "TIMESTAMP '2024-07-15 12:00:00')");
    exec(*s, "COMMIT");
    auto other = scott();
    exec(*other, "ALTER SESSION SET TIME_ZONE = 'Asia/Tokyo'");
    EXPECT_EQ(query(*other, "SELECT TO_CHAR(v, 'HH24 TZR TZD'), TO_CHAR(l, 'HH24') FROM tz"),
              (Rows{{"12 America/New_York EDT", "19"}}));
    EXPECT_EQ(query(*other, "SELECT id FROM tz WHERE v = TIMESTAMP '2024-07-16 01:00:00'"), (Rows{{"1"}}));
}

// Arithmetic on a zoned value is done on its UTC instant and the result
// keeps the value's zone: a region's offset is the one in force at the new
// instant, an offset stays as it was.
const FormatCase kArithmeticCases[] = {
    {"FROM_TZ(TIMESTAMP '2024-03-09 12:00:00', 'America/New_York') + INTERVAL '1' DAY", "YYYY-MM-DD HH24:MI TZR TZH",
     "2024-03-10 13:00 America/New_York -04", 0},
    {"FROM_TZ(TIMESTAMP '2024-03-09 12:00:00', 'America/New_York') + INTERVAL '24' HOUR", "DD HH24:MI TZD",
     "10 13:00 EDT", 0},
    {"FROM_TZ(TIMESTAMP '2024-03-10 13:00:00', 'America/New_York') - INTERVAL '1' DAY", "DD HH24:MI TZR TZD",
     "09 12:00 America/New_York EST", 0},
    {"FROM_TZ(TIMESTAMP '2024-11-02 12:00:00', 'America/New_York') + NUMTODSINTERVAL(36, 'HOUR')",
     "DD HH24:MI TZD", "03 23:00 EST", 0},
    {"TIMESTAMP '2024-11-03 00:30:00.25 America/New_York' + INTERVAL '90' MINUTE", "HH24:MI:SS.FF2 TZD",
     "01:00:00.25 EST", 0},
    {"FROM_TZ(TIMESTAMP '2024-01-15 12:00:00', 'America/New_York') + INTERVAL '6' MONTH",
     "YYYY-MM-DD HH24:MI TZR TZD", "2024-07-15 13:00 America/New_York EDT", 0},
    {"FROM_TZ(TIMESTAMP '2024-07-15 12:00:00', 'Europe/Paris') - INTERVAL '1' YEAR", "YYYY-MM-DD HH24:MI TZD",
     "2023-07-15 12:00 CEST", 0},
    {"TIMESTAMP '2024-03-09 12:00:00 -05:00' + INTERVAL '1' DAY", "YYYY-MM-DD HH24:MI TZR",
     "2024-03-10 12:00 -05:00", 0},
    {"SYS_EXTRACT_UTC(FROM_TZ(TIMESTAMP '2024-03-09 12:00:00', 'America/New_York') + INTERVAL '1' DAY)",
     "YYYY-MM-DD HH24:MI", "2024-03-10 17:00", 0},
};

TEST_F(TimeZoneTest, ArithmeticOnZonedValuesIsDoneInUtcAndKeepsTheRegion)
{
    auto s = scott();
    for (const FormatCase &c : kArithmeticCases)
        checkFormatCase(*s, c);
    // The difference of two such values is that of their instants.
    EXPECT_EQ(query(*s, "SELECT FROM_TZ(TIMESTAMP '2024-03-10 12:00:00', 'America/New_York') - "
                        "FROM_TZ(TIMESTAMP '2024-03-09 12:00:00', 'America/New_York') FROM dual"),
              (Rows{{"+000000000 23:00:00.000000000"}}));
    // A WITH LOCAL TIME ZONE value stays one: shown in the reader's zone.
    exec(*s, "ALTER SESSION SET TIME_ZONE = 'Asia/Tokyo'");
    exec(*s, "CREATE TABLE ltz (v TIMESTAMP WITH LOCAL TIME ZONE)");
    exec(*s, "INSERT INTO ltz VALUES (TIMESTAMP '2024-05-06 07:00:00')");
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(v + INTERVAL '1' HOUR, 'YYYY-MM-DD HH24:MI'), "
                        "TO_CHAR(v - INTERVAL '1' MONTH, 'YYYY-MM-DD HH24:MI') FROM ltz"),
              (Rows{{"2024-05-06 08:00", "2024-04-06 07:00"}}));
}

// A local time the clocks pass twice is standard time unless the daylight
// abbreviation says otherwise; one they skip does not exist (ORA-01878).
const FormatCase kOverlapCases[] = {
    {"SYS_EXTRACT_UTC(FROM_TZ(TIMESTAMP '2024-11-03 01:30:00', 'America/New_York'))", "HH24:MI", "06:30", 0},
    {"FROM_TZ(TIMESTAMP '2024-11-03 01:30:00', 'America/New_York')", "HH24:MI TZH TZD", "01:30 -05 EST", 0},
    {"SYS_EXTRACT_UTC(TIMESTAMP '2024-11-03 01:30:00 America/New_York')", "HH24:MI", "06:30", 0},
    {"SYS_EXTRACT_UTC(TIMESTAMP '2024-11-03 01:30:00 America/New_York EDT')", "HH24:MI", "05:30", 0},
    {"TIMESTAMP '2024-11-03 01:30:00 America/New_York EST'", "HH24:MI TZD", "01:30 EST", 0},
    {"SYS_EXTRACT_UTC(TO_TIMESTAMP_TZ('2024-11-03 01:30 America/New_York', 'YYYY-MM-DD HH24:MI TZR'))", "HH24:MI",
     "06:30", 0},
    {"SYS_EXTRACT_UTC(TO_TIMESTAMP_TZ('2024-11-03 01:30 America/New_York EDT', 'YYYY-MM-DD HH24:MI TZR TZD'))",
     "HH24:MI", "05:30", 0},
    {"SYS_EXTRACT_UTC(FROM_TZ(TIMESTAMP '2024-10-27 01:30:00', 'Europe/London'))", "HH24:MI", "01:30", 0},
    {"SYS_EXTRACT_UTC(TIMESTAMP '2024-10-27 01:30:00 Europe/London BST')", "HH24:MI", "00:30", 0},
    // Either side of the gap, and in it.
    {"FROM_TZ(TIMESTAMP '2024-03-10 01:59:59', 'America/New_York')", "HH24:MI:SS TZD", "01:59:59 EST", 0},
    {"FROM_TZ(TIMESTAMP '2024-03-10 03:00:00', 'America/New_York')", "HH24:MI:SS TZD", "03:00:00 EDT", 0},
    {"FROM_TZ(TIMESTAMP '2024-03-10 02:30:00', 'America/New_York')", "TZR", nullptr, 1878},
    {"TIMESTAMP '2024-03-10 02:00:00 America/New_York'", "TZR", nullptr, 1878},
    {"TO_TIMESTAMP_TZ('2024-03-31 01:30 Europe/London', 'YYYY-MM-DD HH24:MI TZR')", "TZR", nullptr, 1878},
};

TEST_F(TimeZoneTest, OverlapsTakeStandardTimeAndGapsDoNotExist)
{
    auto s = scott();
    for (const FormatCase &c : kOverlapCases)
        checkFormatCase(*s, c);
    // A plain value meets a session in a region the same way.
    exec(*s, "ALTER SESSION SET TIME_ZONE = 'America/New_York'");
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(TIMESTAMP '2024-11-03 01:30:00' AT TIME ZONE 'UTC', 'HH24:MI') FROM dual"),
              (Rows{{"06:30"}}));
    EXPECT_EQ(errorOf(*s, "SELECT TIMESTAMP '2024-03-10 02:30:00' AT TIME ZONE 'UTC' FROM dual"), 1878);
}

// Oracle compares zoned values by their instant: the same moment written in
// two zones is one value, whatever the session's zone.
TEST_F(TimeZoneTest, ValuesCompareAndSortByTheirInstant)
{
    auto s = scott();
    exec(*s, "CREATE TABLE tz (id NUMBER, v TIMESTAMP(6) WITH TIME ZONE)");
    exec(*s, "INSERT INTO tz VALUES (1, TIMESTAMP '2024-05-06 07:08:09.5 +09:00')");
    exec(*s, "INSERT INTO tz VALUES (2, TIMESTAMP '2024-05-05 22:08:09.5 UTC')");
    exec(*s, "INSERT INTO tz VALUES (3, TIMESTAMP '2024-05-05 17:38:09.5 -04:30')");
    exec(*s, "INSERT INTO tz VALUES (4, TIMESTAMP '2024-05-06 06:08:09.5 +09:00')");
    exec(*s, "INSERT INTO tz VALUES (5, TIMESTAMP '2024-05-06 07:08:09.5 +08:00')");
    exec(*s, "COMMIT");
    for (const char *zone : {"+09:00", "-11:00"}) {
        SCOPED_TRACE(zone);
        exec(*s, std::string("ALTER SESSION SET TIME_ZONE = '") + zone + "'");
        EXPECT_EQ(query(*s, "SELECT id FROM tz WHERE v = TIMESTAMP '2024-05-05 15:08:09.5 -07:00' ORDER BY id"),
                  (Rows{{"1"}, {"2"}, {"3"}}));
        EXPECT_EQ(query(*s, "SELECT id FROM tz WHERE v > TIMESTAMP '2024-05-06 07:08:09.5 +09:00' ORDER BY id"),
                  (Rows{{"5"}}));
        EXPECT_EQ(query(*s, "SELECT id FROM tz WHERE id IN (1, 4, 5) ORDER BY v"), (Rows{{"4"}, {"1"}, {"5"}}));
        EXPECT_EQ(query(*s, "SELECT id FROM tz WHERE id IN (3, 4, 5) ORDER BY v DESC"), (Rows{{"5"}, {"3"}, {"4"}}));
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM tz a, tz b WHERE a.v = b.v AND a.id < b.id"), (Rows{{"3"}}));
    }
    // A plain TIMESTAMP meets a zoned one in the session's zone.
    exec(*s, "ALTER SESSION SET TIME_ZONE = '+09:00'");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM tz WHERE v = TIMESTAMP '2024-05-06 07:08:09.5'"), (Rows{{"3"}}));
    exec(*s, "ALTER SESSION SET TIME_ZONE = 'UTC'");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM tz WHERE v = TIMESTAMP '2024-05-06 07:08:09.5'"), (Rows{{"0"}}));
}

// Each value keeps its own zone through storage, read back by another
// session in another zone.
TEST_F(TimeZoneTest, StoredValuesKeepTheirZones)
{
    auto s = scott();
    exec(*s, "ALTER SESSION SET TIME_ZONE = '+05:45'");
    exec(*s, "CREATE TABLE tz (id NUMBER, v TIMESTAMP(6) WITH TIME ZONE, p TIMESTAMP(6))");
    exec(*s, "INSERT INTO tz VALUES (1, TIMESTAMP '2024-05-06 07:08:09.123456 +09:00', "
             "TIMESTAMP '2024-05-06 07:08:09.123456 +09:00')");
    exec(*s, "INSERT INTO tz VALUES (2, TIMESTAMP '1999-12-31 23:59:59 -05:30', NULL)");
    exec(*s, "INSERT INTO tz VALUES (3, TIMESTAMP '2024-05-06 07:08:09 UTC', NULL)");
    exec(*s, "INSERT INTO tz VALUES (4, TIMESTAMP '2024-05-06 07:08:09', TIMESTAMP '2024-05-06 07:08:09')");
    exec(*s, "INSERT INTO tz VALUES (5, TO_DATE('2024-05-06', 'YYYY-MM-DD'), NULL)");
    exec(*s, "COMMIT");
    auto other = scott();
    exec(*other, "ALTER SESSION SET TIME_ZONE = '-08:00'");
    EXPECT_EQ(query(*other, "SELECT id, TO_CHAR(v, 'YYYY-MM-DD HH24:MI:SS.FF6 TZR'), "
                            "TO_CHAR(p, 'YYYY-MM-DD HH24:MI:SS.FF6') FROM tz ORDER BY id"),
              (Rows{{"1", "2024-05-06 07:08:09.123456 +09:00", "2024-05-06 07:08:09.123456"},
                    {"2", "1999-12-31 23:59:59.000000 -05:30", "<null>"},
                    {"3", "2024-05-06 07:08:09.000000 UTC", "<null>"},
                    {"4", "2024-05-06 07:08:09.000000 +05:45", "2024-05-06 07:08:09.000000"},
                    {"5", "2024-05-06 00:00:00.000000 +05:45", "<null>"}}));
    // The plain column lost the zone: it is a TIMESTAMP to the other session.
    EXPECT_EQ(errorOf(*other, "SELECT TO_CHAR(p, 'TZR') FROM tz"), 1821);
}

// WITH LOCAL TIME ZONE values are kept as instants and shown in the zone of
// the session that reads them.
TEST_F(TimeZoneTest, LocalTimeZoneValuesShowInTheReadersZone)
{
    auto tokyo = scott();
    exec(*tokyo, "ALTER SESSION SET TIME_ZONE = '+09:00'");
    exec(*tokyo, "CREATE TABLE ltz (id NUMBER, v TIMESTAMP(6) WITH LOCAL TIME ZONE)");
    exec(*tokyo, "INSERT INTO ltz VALUES (1, TIMESTAMP '2024-05-06 07:08:09.123456')");
    exec(*tokyo, "INSERT INTO ltz VALUES (2, TIMESTAMP '2024-05-06 07:08:09.123456 -05:00')");
    exec(*tokyo, "INSERT INTO ltz VALUES (3, TO_DATE('2024-01-01', 'YYYY-MM-DD'))");
    exec(*tokyo, "COMMIT");
    auto newYork = scott();
    exec(*newYork, "ALTER SESSION SET TIME_ZONE = '-05:00'");
    const char *read = "SELECT id, TO_CHAR(v, 'YYYY-MM-DD HH24:MI:SS.FF6') FROM ltz ORDER BY id";
    EXPECT_EQ(query(*tokyo, read), (Rows{{"1", "2024-05-06 07:08:09.123456"},
                                         {"2", "2024-05-06 21:08:09.123456"},
                                         {"3", "2024-01-01 00:00:00.000000"}}));
    EXPECT_EQ(query(*newYork, read), (Rows{{"1", "2024-05-05 17:08:09.123456"},
                                           {"2", "2024-05-06 07:08:09.123456"},
                                           {"3", "2023-12-31 10:00:00.000000"}}));
    // Compared by the instant, from either side.
    const char *match = "SELECT id FROM ltz WHERE v = TIMESTAMP '2024-05-05 22:08:09.123456 UTC'";
    EXPECT_EQ(query(*tokyo, match), (Rows{{"1"}}));
    EXPECT_EQ(query(*newYork, match), (Rows{{"1"}}));
    EXPECT_EQ(query(*newYork, "SELECT id FROM ltz WHERE v = TIMESTAMP '2024-05-06 07:08:09.123456'"),
              (Rows{{"2"}}));
    // Zone elements belong to WITH TIME ZONE values only.
    EXPECT_EQ(errorOf(*newYork, "SELECT TO_CHAR(v, 'TZR') FROM ltz"), 1821);
    // CAST and the conversion into a zoned column see the reader's zone.
    EXPECT_EQ(query(*newYork, "SELECT TO_CHAR(CAST(v AS TIMESTAMP), 'HH24'), TO_CHAR(v AT TIME ZONE 'UTC', "
                              "'HH24 TZR'), TO_CHAR(CAST(v AS TIMESTAMP WITH TIME ZONE), 'HH24 TZR') "
                              "FROM ltz WHERE id = 1"),
              (Rows{{"17", "22 UTC", "17 -05:00"}}));
}

} // namespace

namespace {

TEST_F(TimeZoneTest, ColumnsOfTablesAndViewsNameTheirZonedTypes)
{
    auto s = scott();
    exec(*s, "CREATE TABLE tz (a TIMESTAMP WITH TIME ZONE, b TIMESTAMP(3) WITH LOCAL TIME ZONE, c TIMESTAMP)");
    exec(*s, "CREATE VIEW tzv AS SELECT a, b, c FROM tz");
    const Rows want = {{"A", "TIMESTAMP(6) WITH TIME ZONE", "13"},
                       {"B", "TIMESTAMP(3) WITH LOCAL TIME ZONE", "11"},
                       {"C", "TIMESTAMP(6)", "11"}};
    for (const char *table : {"TZ", "TZV"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(query(*s, std::string("SELECT column_name, data_type, data_length FROM user_tab_columns "
                                        "WHERE table_name = '") + table + "' ORDER BY column_id"),
                  want);
    }
}

} // namespace
