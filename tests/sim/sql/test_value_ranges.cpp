// Values at the edges of their types: the session's timestamp formats
// (NLS_TIMESTAMP_FORMAT, NLS_TIMESTAMP_TZ_FORMAT) both ways, dates back to
// 4712 BC, BINARY_DOUBLE over its whole range, and the described length of a
// number's text.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class ValueRangeTest : public SimTest {};

std::string one(vnsim::Session &s, const std::string &sql)
{
    const Rows r = query(s, sql);
    if (r.size() != 1 || r[0].size() != 1) {
        ADD_FAILURE() << sql << ": " << r.size() << " rows";
        return {};
    }
    return r[0][0];
}

TEST_F(ValueRangeTest, SessionTimestampFormatsWriteAndReadTimestamps)
{
    auto s = scott();
    exec(*s, "CREATE TABLE ev (id NUMBER, ts TIMESTAMP(6), tz TIMESTAMP(6) WITH TIME ZONE)");
    exec(*s, "INSERT INTO ev VALUES (1, TIMESTAMP '2024-02-29 13:14:15.123456', "
             "TIMESTAMP '2024-02-29 13:14:15.5 +09:30')");
    exec(*s, "COMMIT");
    // the server's own formats at the start
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(ts) FROM ev"), "29-FEB-24 01.14.15.123456 PM");
    EXPECT_EQ(one(*s, "SELECT value FROM nls_session_parameters WHERE parameter = "
                      "'NLS_TIMESTAMP_FORMAT'"),
              "DD-MON-RR HH.MI.SSXFF AM");

    exec(*s, "ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY/MM/DD HH24:MI:SSXFF'");
    exec(*s, "ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'YYYY/MM/DD HH24:MI:SSXFF TZR'");
    EXPECT_EQ(one(*s, "SELECT value FROM nls_session_parameters WHERE parameter = "
                      "'NLS_TIMESTAMP_TZ_FORMAT'"),
              "YYYY/MM/DD HH24:MI:SSXFF TZR");
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(ts) FROM ev"), "2024/02/29 13:14:15.123456");
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(tz) FROM ev"), "2024/02/29 13:14:15.500000 +09:30");
    // text without a mask reads by the same formats, into columns and in
    // TO_TIMESTAMP / TO_TIMESTAMP_TZ
    exec(*s, "INSERT INTO ev VALUES (2, '2023/12/31 23:59:58.000001', "
             "'2023/12/31 23:59:58.25 -03:00')");
    exec(*s, "COMMIT");
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(ts, 'YYYY-MM-DD HH24:MI:SS.FF6') || ' ' || "
                      "TO_CHAR(tz, 'FF3 TZH:TZM') FROM ev WHERE id = 2"),
              "2023-12-31 23:59:58.000001 250 -03:00");
    EXPECT_EQ(one(*s, "SELECT COUNT(*) FROM ev WHERE ts = TO_TIMESTAMP('2024/02/29 "
                      "13:14:15.123456')"),
              "1");
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(TO_TIMESTAMP_TZ('2024/01/02 03:04:05.6 +01:00'), "
                      "'YYYY-MM-DD HH24:MI:SS.FF1 TZH:TZM') FROM dual"),
              "2024-01-02 03:04:05.6 +01:00");
    // a text bind meets a timestamp column the same way (a grid's edit
    // finds its row by the texts it showed)
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM ev WHERE ts = :1 AND tz = :2",
                    {txt("2024/02/29 13:14:15.123456"), txt("2024/02/29 13:14:15.500000 +09:30")}),
              (Rows{{"1"}}));
    EXPECT_EQ(exec(*s, "UPDATE ev SET ts = :1 WHERE ts = :2",
                   {txt("2024/03/01 00:00:00.5"), txt("2024/02/29 13:14:15.123456")}),
              1u);
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(ts, 'YYYY-MM-DD HH24:MI:SS.FF3') FROM ev WHERE id = 1"),
              "2024-03-01 00:00:00.500");
    exec(*s, "ROLLBACK");
    // a format the server cannot use is refused and the old one stays
    EXPECT_EQ(errorOf(*s, "ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD ZZ'"), 1821);
    EXPECT_EQ(one(*s, "SELECT TO_CHAR(ts) FROM ev WHERE id = 1"), "2024/02/29 13:14:15.123456");
    // another session keeps the server's own
    auto other = scott();
    EXPECT_EQ(one(*other, "SELECT TO_CHAR(ts) FROM ev WHERE id = 1"),
              "29-FEB-24 01.14.15.123456 PM");
}

TEST_F(ValueRangeTest, DatesGoBackTo4712BC)
{
    auto s = scott();
    const struct {
        const char *expr;
        const char *format;
        const char *text;
    } cases[] = {
        {"TO_DATE('-0044-03-15', 'SYYYY-MM-DD')", "SYYYY-MM-DD", "-0044-03-15"},
        {"TO_DATE('-0044-03-15', 'SYYYY-MM-DD')", "YYYY-MM-DD BC", "0044-03-15 BC"},
        {"TO_DATE('0044-03-15 BC', 'YYYY-MM-DD BC')", "SYYYY-MM-DD", "-0044-03-15"},
        {"TO_DATE('-4712-01-01', 'SYYYY-MM-DD')", "SYYYY-MM-DD HH24:MI:SS", "-4712-01-01 00:00:00"},
        {"TO_DATE('2024-01-01', 'YYYY-MM-DD')", "YYYY AD", "2024 AD"},
        // 1 BC is followed by 1 AD, with no year 0 between
        {"TO_DATE('-0001-12-31', 'SYYYY-MM-DD') + 1", "SYYYY-MM-DD", " 0001-01-01"},
        {"ADD_MONTHS(TO_DATE('0001-01-31', 'YYYY-MM-DD'), -1)", "YYYY-MM-DD BC", "0001-12-31 BC"},
        {"TO_DATE('-0044-03-15 12:30:00', 'SYYYY-MM-DD HH24:MI:SS') + 0.5", "SYYYY-MM-DD HH24:MI",
         "-0044-03-16 00:30"},
    };
    for (const auto &c : cases) {
        const std::string got = one(*s, std::string("SELECT TO_CHAR(") + c.expr + ", '" + c.format +
                                            "') FROM dual");
        EXPECT_EQ(got, c.text) << c.expr;
    }
    EXPECT_EQ(errorOf(*s, "SELECT TO_DATE('-4713-01-01', 'SYYYY-MM-DD') FROM dual"), 1841);
    EXPECT_EQ(errorOf(*s, "SELECT TO_DATE('0000-01-01', 'SYYYY-MM-DD') FROM dual"), 1841);
    EXPECT_EQ(errorOf(*s, "SELECT TO_DATE('-4712-01-01', 'SYYYY-MM-DD') - 1 FROM dual"), 1841);

    // stored, they keep their year and sort before every date AD
    exec(*s, "CREATE TABLE hist (id NUMBER, d DATE)");
    exec(*s, "INSERT INTO hist VALUES (1, DATE '2001-01-01')");
    exec(*s, "INSERT INTO hist VALUES (2, TO_DATE('-0044-03-15', 'SYYYY-MM-DD'))");
    exec(*s, "INSERT INTO hist VALUES (3, TO_DATE('-4712-01-01', 'SYYYY-MM-DD'))");
    exec(*s, "INSERT INTO hist VALUES (4, TO_DATE('-0001-12-31', 'SYYYY-MM-DD'))");
    exec(*s, "COMMIT");
    EXPECT_EQ(query(*s, "SELECT id, TO_CHAR(d, 'SYYYY-MM-DD') FROM hist ORDER BY d"),
              (Rows{{"3", "-4712-01-01"}, {"2", "-0044-03-15"}, {"4", "-0001-12-31"},
                    {"1", " 2001-01-01"}}));
    EXPECT_EQ(one(*s, "SELECT COUNT(*) FROM hist WHERE d < DATE '0001-01-01'"), "3");
}

TEST_F(ValueRangeTest, BinaryDoubleTakesItsWholeRange)
{
    auto s = scott();
    exec(*s, "CREATE TABLE fp (id NUMBER, d BINARY_DOUBLE, n NUMBER)");
    exec(*s, "INSERT INTO fp (id, d) VALUES (1, 1.5e300d)");
    exec(*s, "INSERT INTO fp (id, d) VALUES (2, '-1.7976931348623157E308')");
    exec(*s, "INSERT INTO fp (id, d) VALUES (3, TO_BINARY_DOUBLE('2.2250738585072014E-308'))");
    EXPECT_EQ(query(*s, "SELECT id, TO_CHAR(d) FROM fp ORDER BY id"),
              (Rows{{"1", "1.5E+300"},
                    {"2", "-1.7976931348623157E+308"},
                    {"3", "2.2250738585072014E-308"}}));
    EXPECT_EQ(one(*s, "SELECT COUNT(*) FROM fp WHERE d > 1e125d"), "1");
    // a NUMBER still ends below 1E126
    EXPECT_EQ(errorOf(*s, "UPDATE fp SET n = d WHERE id = 1"), 1426);
    EXPECT_EQ(errorOf(*s, "INSERT INTO fp (id, d) VALUES (5, '1.5e300x')"), 1722);
}

// Oracle describes a number's text without a format by its precision and
// two, 40 without one, while the text holds every digit of the value: 41
// characters for 1/30 (clients size their defines larger than described).
TEST_F(ValueRangeTest, NumberTextIsWholeWhateverItsDescribedLength)
{
    auto s = scott();
    exec(*s, "CREATE TABLE nt (n NUMBER, p NUMBER(5, 2), r NUMBER(4, -2))");
    exec(*s, "INSERT INTO nt VALUES (1/30, -999.99, -999900)");
    const struct {
        const char *expr;
        uint32_t described;
        const char *text;
    } cases[] = {
        {"TO_CHAR(1/30)", 40, ".0333333333333333333333333333333333333333"},
        {"TO_CHAR(n)", 40, ".0333333333333333333333333333333333333333"},
        {"TO_CHAR(p)", 7, "-999.99"},
        {"TO_CHAR(r)", 6, "-999900"},
        {"TO_CHAR(7)", 40, "7"},
    };
    for (const auto &c : cases) {
        auto st = s->prepare(std::string("SELECT ") + c.expr + " FROM nt");
        EXPECT_EQ(st->describe().at(0).size, c.described) << c.expr;
        st->execute({});
        std::vector<vnsim::Value> row;
        ASSERT_TRUE(st->fetch(row));
        EXPECT_EQ(row[0].text, c.text) << c.expr;
    }
}

} // namespace

namespace {

// A TIMESTAMP(p) keeps p digits of its fraction, rounded; a carry moves the
// seconds, and on to the next year.
TEST_F(ValueRangeTest, TimestampColumnsRoundTheirFraction)
{
    auto s = scott();
    exec(*s, "CREATE TABLE fr (id NUMBER, t3 TIMESTAMP(3), t0 TIMESTAMP(0), tz2 TIMESTAMP(2) WITH TIME ZONE, "
             "t9 TIMESTAMP(9))");
    const struct {
        const char *value;
        const char *t3, *t0, *tz2, *t9;
    } cases[] = {
        {"2024-01-31 10:00:00.123456789", "2024-01-31 10:00:00.123000000", "2024-01-31 10:00:00.000000000",
         "2024-01-31 10:00:00.120000000 +02:00", "2024-01-31 10:00:00.123456789"},
        {"2024-01-31 10:00:00.9995", "2024-01-31 10:00:01.000000000", "2024-01-31 10:00:01.000000000",
         "2024-01-31 10:00:01.000000000 +02:00", "2024-01-31 10:00:00.999500000"},
        {"2024-12-31 23:59:59.5", "2024-12-31 23:59:59.500000000", "2025-01-01 00:00:00.000000000",
         "2024-12-31 23:59:59.500000000 +02:00", "2024-12-31 23:59:59.500000000"},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = std::string("TIMESTAMP '") + c.value + "'";
        exec(*s, "INSERT INTO fr VALUES (" + std::to_string(++id) + ", " + v + ", " + v + ", FROM_TZ(" + v +
                     ", '+02:00'), " + v + ")");
        const std::string mask = "'YYYY-MM-DD HH24:MI:SS.FF9'";
        EXPECT_EQ(query(*s, "SELECT TO_CHAR(t3, " + mask + "), TO_CHAR(t0, " + mask + "), TO_CHAR(tz2, " + mask +
                                " || ' TZH:TZM'), TO_CHAR(t9, " + mask + ") FROM fr WHERE id = " + std::to_string(id)),
                  (Rows{{c.t3, c.t0, c.tz2, c.t9}}));
        // CAST to a precision rounds the same way.
        EXPECT_EQ(query(*s, "SELECT TO_CHAR(CAST(" + v + " AS TIMESTAMP(3)), " + mask + ") FROM dual"),
                  (Rows{{c.t3}}));
    }
}

} // namespace
