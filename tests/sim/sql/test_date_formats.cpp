// Datetime format elements of TO_CHAR: ISO weeks and years, spelled and
// ordinal suffixes with their letter case, the territory's DL, DS and TS,
// fractions only for timestamps, time zones only for zoned values.
#include "sim_fixture.h"

#include <ctime>
#include <regex>

using namespace vnsimtest;

namespace {

const char *kTuesday = "TO_DATE('2024-12-17 14:05:09', 'YYYY-MM-DD HH24:MI:SS')";

const FormatCase kCases[] = {
    {kTuesday, "IW", "51", 0},
    {kTuesday, "IYYY-IW", "2024-51", 0},
    {"DATE '2024-12-30'", "IYYY IYY IY I IW", "2025 025 25 5 01", 0},
    {"DATE '2021-01-01'", "IYYY-IW", "2020-53", 0},
    {kTuesday, "W WW", "3 51", 0},
    {kTuesday, "ddth", "17th", 0},
    {kTuesday, "DDTH", "17TH", 0},
    {"DATE '2024-12-03'", "DDTH", "03RD", 0},
    {"DATE '2024-12-01'", "fmDDth", "1st", 0},
    {"DATE '2024-12-22'", "fmDDth", "22nd", 0},
    {"DATE '2024-12-12'", "fmDDth", "12th", 0},
    {kTuesday, "DDSPTH", "SEVENTEENTH", 0},
    {kTuesday, "Ddspth", "Seventeenth", 0},
    {kTuesday, "ddsp", "seventeen", 0},
    {"DATE '2024-12-21'", "DDSPTH", "TWENTY-FIRST", 0},
    {kTuesday, "DDDTH", "352ND", 0},
    {kTuesday, "MMSP", "TWELVE", 0},
    {kTuesday, "YYYYSP", "TWO THOUSAND TWENTY-FOUR", 0},
    {kTuesday, "YEAR", "TWENTY TWENTY-FOUR", 0},
    {kTuesday, "Year", "Twenty Twenty-Four", 0},
    {"DATE '2000-06-01'", "YEAR", "TWO THOUSAND", 0},
    {"DATE '2005-06-01'", "year", "two thousand five", 0},
    {"DATE '1900-06-01'", "YEAR", "NINETEEN HUNDRED", 0},
    {kTuesday, "DL", "Tuesday, December 17, 2024", 0},
    {kTuesday, "DS", "12/17/2024", 0},
    {kTuesday, "DS TS", "12/17/2024 02:05:09 PM", 0},
    {kTuesday, "RM", "XII ", 0},
    {kTuesday, "fmrm", "xii", 0},
    {kTuesday, "CC AD", "21 AD", 0},
    {kTuesday, "HH24:MI:SS.FF", nullptr, 1821},
    {kTuesday, "HH24 TZH", nullptr, 1821},
    {"TIMESTAMP '2024-12-17 14:05:09.123456'", "HH24:MI:SSXFF3", "14:05:09.123", 0},
    {"TIMESTAMP '2024-12-17 14:05:09.123456'", "FF6", "123456", 0},
    {"TIMESTAMP '2024-12-17 14:05:09.123456'", "TZR", nullptr, 1821},
    {kTuesday, "DDQ", "174", 0},
};

const char *kBeforeChrist = "TO_DATE('-0044-03-15 10:20:30', 'SYYYY-MM-DD HH24:MI:SS')";
const char *kEarliest = "TO_DATE('-4712-01-01', 'SYYYY-MM-DD')";
const char *kYear44 = "DATE '0044-03-15'";

// The S of SYYYY, SCC and SYEAR: a minus before Christ, a blank in our era,
// neither under fill mode, which also drops the year's leading zeros.
const FormatCase kSignedYearCases[] = {
    {"DATE '2024-01-01'", "SYYYY-MM-DD", " 2024-01-01", 0},
    {"DATE '2024-01-01'", "FMSYYYY", "2024", 0},
    {"DATE '2024-01-01'", "DD.MM.SYYYY", "01.01. 2024", 0},
    {kYear44, "SYYYY-MM-DD", " 0044-03-15", 0},
    {kYear44, "FMSYYYYFM-MM-DD", "44-03-15", 0},
    {kBeforeChrist, "SYYYY-MM-DD HH24:MI:SS", "-0044-03-15 10:20:30", 0},
    {kBeforeChrist, "FMSYYYY-MM-DD", "-44-3-15", 0},
    {kBeforeChrist, "FMSYYYYFM-MM-DD", "-44-03-15", 0},
    {kBeforeChrist, "YYYY-MM-DD", "0044-03-15", 0},
    {kEarliest, "SYYYY", "-4712", 0},
    {"TIMESTAMP '2026-12-16 10:20:30.123456'", "SYYYY/MM/DD HH24:MI:SSXFF", " 2026/12/16 10:20:30.123456000", 0},
    {"TIMESTAMP '2026-12-16 10:20:30.5 +09:00'", "SYYYY/MM/DD HH24:MI:SSXFF1 TZR",
     " 2026/12/16 10:20:30.5 +09:00", 0},
    {"DATE '2024-01-01'", "SCC", " 21", 0},
    {"DATE '2000-01-01'", "SCC", " 20", 0},
    {"DATE '2024-01-01'", "fmSCC", "21", 0},
    {kBeforeChrist, "SCC", "-01", 0},
    {kBeforeChrist, "CC", "01", 0},
    {kEarliest, "SCC", "-48", 0},
    {kBeforeChrist, "FMSCC", "-1", 0},
    {"DATE '2024-01-01'", "SYEAR", " TWENTY TWENTY-FOUR", 0},
    {"DATE '2024-01-01'", "FMsyear", "twenty twenty-four", 0},
    {kBeforeChrist, "SYEAR", "-FORTY-FOUR", 0},
    {kBeforeChrist, "YEAR", "FORTY-FOUR", 0},
};

// Texts TO_DATE and TO_TIMESTAMP take under a signed year: a blank, a sign
// or nothing before it, also after other elements.
const struct {
    const char *text;
    const char *format;
    const char *held; // SYYYY-MM-DD HH24:MI:SS.FF3 of the value read
} kSignedYearReads[] = {
    {" 2024-01-01", "SYYYY-MM-DD", " 2024-01-01 00:00:00.000"},
    {"2024-01-01", "SYYYY-MM-DD", " 2024-01-01 00:00:00.000"},
    {"+2024-01-01", "SYYYY-MM-DD", " 2024-01-01 00:00:00.000"},
    {"-0044-03-15", "SYYYY-MM-DD", "-0044-03-15 00:00:00.000"},
    {" 0044-03-15", "SYYYY-MM-DD", " 0044-03-15 00:00:00.000"},
    {"15.03. 2024", "DD.MM.SYYYY", " 2024-03-15 00:00:00.000"},
    {"15.03.-0044", "DD.MM.SYYYY", "-0044-03-15 00:00:00.000"},
    {" 2026/12/16 10:20:30.123", "SYYYY/MM/DD HH24:MI:SSXFF", " 2026-12-16 10:20:30.123"},
};

// Elements that stand in for others when the text does not fit the model as
// written: a month's name for MM, a four-digit year for YY and RR; none of
// them under FX.
const struct {
    const char *text;
    const char *format;
    const char *read; // YYYY-MM-DD, or nullptr for the error
    int error;
} kStandInReads[] = {
    {"13-JUL-87", "dd-mm-rr", "1987-07-13", 0},
    {"13-July-1987", "DD-MM-YYYY", "1987-07-13", 0},
    {"13 jul 2087", "dd mm yy", "2087-07-13", 0},
    {"13-07-1987", "dd-mm-yy", "1987-07-13", 0},
    {"13-07-1987", "dd-mm-rr", "1987-07-13", 0},
    {"1987", "yy", "1987-MM-01", 0},
    {"13-July-87", "dd-mon-rr", "1987-07-13", 0},
    {"13-JUL-87", "dd-month-rr", "1987-07-13", 0},
    // Digits running into the next element are read as the element's own.
    {"870713", "rrmmdd", "1987-07-13", 0},
    {"870713", "yymmdd", "2087-07-13", 0},
    // A number does not stand for a name, and FX lets nothing stand in.
    {"13-07-87", "dd-mon-rr", nullptr, 1843},
    {"13-JUL-87", "fxdd-mm-rr", nullptr, 1858},
    {"13-07-1987", "fxdd-mm-yy", nullptr, 1830},
    {"13-JUL-87", "fxdd-fxmm-rr", "1987-07-13", 0},
    // Under FX a number has its element's width; FM lets leading zeros go.
    {"6-05-2024", "dd-mm-yyyy", "2024-05-06", 0},
    {"6-05-2024", "fxdd-mm-yyyy", nullptr, 1862},
    {"06-05-24", "fxdd-mm-yyyy", nullptr, 1862},
    {"06-05-2024", "fxdd-mm-yyyy", "2024-05-06", 0},
    {"6-5-2024", "fxfmdd-mm-yyyy", "2024-05-06", 0},
    {"6-5-2024", "fxfmdd-fmmm-yyyy", nullptr, 1862},
};

class DateFormatTest : public SimTest {};

TEST_F(DateFormatTest, ElementsStandInForOthersUnlessExact)
{
    auto s = scott();
    const std::string month = query(*s, "SELECT TO_CHAR(SYSDATE, 'MM') FROM dual").at(0).at(0);
    for (const auto &c : kStandInReads) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.format);
        const std::string sql =
            std::string("SELECT TO_CHAR(TO_DATE('") + c.text + "', '" + c.format + "'), 'YYYY-MM-DD') FROM dual";
        if (!c.read) {
            EXPECT_EQ(errorOf(*s, sql), c.error);
            continue;
        }
        std::string want = c.read;
        if (const size_t at = want.find("MM"); at != std::string::npos)
            want.replace(at, 2, month); // a month the text leaves out is the current one
        EXPECT_EQ(query(*s, sql).at(0).at(0), want);
    }
    // The sample schema's hire dates are written so.
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(TO_DATE('13-JUL-87', 'dd-mm-rr') - 85, 'YYYY-MM-DD') FROM dual").at(0).at(0),
              "1987-04-19");
}

TEST_F(DateFormatTest, SignedYearsWriteTheirSignOrABlank)
{
    auto s = scott();
    for (const FormatCase &c : kSignedYearCases)
        checkFormatCase(*s, c);
}

TEST_F(DateFormatTest, SignedYearsReadBackABlankOrASign)
{
    auto s = scott();
    for (const auto &c : kSignedYearReads) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(query(*s, std::string("SELECT TO_CHAR(TO_TIMESTAMP('") + c.text + "', '" + c.format +
                              "'), 'SYYYY-MM-DD HH24:MI:SS.FF3') FROM dual").at(0).at(0),
                  c.held);
        if (std::string(c.format).find("FF") == std::string::npos)
            EXPECT_EQ(query(*s, std::string("SELECT TO_CHAR(TO_DATE('") + c.text + "', '" + c.format +
                                  "'), 'SYYYY-MM-DD HH24:MI:SS') || '.000' FROM dual").at(0).at(0),
                      c.held);
    }
    // The session's own timestamp format writes the blank and takes it back.
    exec(*s, "ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'SYYYY/MM/DD HH24:MI:SSXFF'");
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(TIMESTAMP '2026-12-16 10:20:30.123456') FROM dual").at(0).at(0),
              " 2026/12/16 10:20:30.123456");
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(CAST(TO_CHAR(TIMESTAMP '2026-12-16 10:20:30.123456') AS TIMESTAMP), "
                      "'SYYYY-MM-DD HH24:MI:SS.FF6') FROM dual").at(0).at(0),
              " 2026-12-16 10:20:30.123456");
}

TEST_F(DateFormatTest, ElementsAndSuffixes)
{
    auto s = scott();
    for (const FormatCase &c : kCases)
        checkFormatCase(*s, c);
    EXPECT_EQ(errorOf(*s, "SELECT TO_CHAR(SYSDATE, 'DDZZ') FROM dual"), 1821);
}

TEST_F(DateFormatTest, SystimestampHasItsFractionAndZone)
{
    auto s = scott();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    long off = tm.tm_gmtoff / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 60, std::labs(off) % 60);
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(SYSTIMESTAMP, 'TZR'), TO_CHAR(SYSTIMESTAMP, 'TZH:TZM') FROM dual"),
              (Rows{{zone, zone}}));
    auto r = query(*s, "SELECT TO_CHAR(SYSTIMESTAMP, 'FF'), TO_CHAR(SYSTIMESTAMP) FROM dual");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(std::regex_match(r[0][0], std::regex("[0-9]{6}"))) << r[0][0];
    // The default text: DD-MON-RR HH.MI.SSXFF AM TZR.
    EXPECT_TRUE(std::regex_match(r[0][1], std::regex("[0-9]{2}-[A-Z]{3}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\."
                                                     "[0-9]{6} [AP]M [-+][0-9]{2}:[0-9]{2}")))
        << r[0][1];
    EXPECT_EQ(errorOf(*s, "SELECT TO_CHAR(SYSDATE, 'TZH') FROM dual"), 1821);
    // Date arithmetic still works on it.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM dual WHERE SYSTIMESTAMP - 1 < SYSDATE"), (Rows{{"1"}}));
}

// FF alone shows as many digits as the value's type keeps (a TIMESTAMP
// literal keeps nine), FF1 to FF9 that many; a literal's whole fraction
// reaches a table made from it.
TEST_F(DateFormatTest, FractionShowsTheDigitsOfItsType)
{
    auto s = scott();
    exec(*s, "CREATE TABLE stamps (t3 TIMESTAMP(3), t6 TIMESTAMP, t9 TIMESTAMP(9), z2 TIMESTAMP(2) WITH TIME ZONE)");
    const char *literal = "TIMESTAMP '2026-01-02 03:04:05.123456789'";
    exec(*s, std::string("INSERT INTO stamps VALUES (") + literal + ", " + literal + ", " + literal + ", " + literal +
                 ")");
    const struct {
        const char *expr;
        const char *format;
        const char *text;
    } cases[] = {
        {"t3", "FF", "123"},
        {"t3", "SS.FF5", "05.12300"},
        {"t6", "FF", "123457"},
        {"t9", "FF", "123456789"},
        {"z2", "FF", "12"},
        {"CAST(t9 AS TIMESTAMP(4))", "FF", "1235"},
        {literal, "FF", "123456789"},
        {"TIMESTAMP '2026-01-02 03:04:05.5'", "FF", "500000000"},
        {"TIMESTAMP '2026-01-02 03:04:05.5'", "FF2", "50"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(query(*s, std::string("SELECT TO_CHAR(") + c.expr + ", '" + c.format + "') FROM stamps"),
                  (Rows{{c.text}}))
            << c.expr << " " << c.format;
    exec(*s, std::string("CREATE TABLE copied AS SELECT ") + literal + " x FROM dual");
    EXPECT_EQ(query(*s, "SELECT data_type, data_scale FROM user_tab_columns WHERE table_name = 'COPIED'"),
              (Rows{{"TIMESTAMP(9)", "9"}}));
    EXPECT_EQ(query(*s, "SELECT TO_CHAR(x, 'FF') FROM copied"), (Rows{{"123456789"}}));
    auto st = s->prepare(std::string("SELECT ") + literal + " FROM dual");
    const auto cols = st->describe();
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].type, vnsim::type::Timestamp);
    EXPECT_EQ(cols[0].scale, 9);
}

} // namespace
