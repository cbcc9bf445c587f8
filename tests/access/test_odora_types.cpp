#include "access/odora.h"
#include "access/odoraTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vn::access;

TEST(OraDate, ConversionTable)
{
    struct Case {
        const char *name;
        OraDate bytes;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {"day zero", {118, 199, 12, 30, 1, 1, 1}, QDate(1899, 12, 30), QTime(0, 0)},
        {"1 January 1800 12:30", {118, 100, 1, 1, 13, 31, 1}, QDate(1800, 1, 1), QTime(12, 30)},
        {"last second of a leap day",
         {120, 124, 2, 29, 24, 60, 60},
         QDate(2024, 2, 29),
         QTime(23, 59, 59)},
        {"4712 BC", {53, 88, 1, 1, 1, 1, 1}, QDate(-4712, 1, 1), QTime(0, 0)},
        {"year 1", {100, 101, 1, 1, 1, 1, 1}, QDate(1, 1, 1), QTime(0, 0)},
        {"year 9999", {199, 199, 12, 31, 24, 60, 60}, QDate(9999, 12, 31), QTime(23, 59, 59)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime dt = OraDateToDateTime(c.bytes.data());
        ASSERT_TRUE(dt.isValid());
        EXPECT_EQ(dt.date(), c.date);
        EXPECT_EQ(dt.time(), c.time);
        EXPECT_EQ(DateTimeToOraDate(dt), c.bytes);
    }
}

TEST(OraDate, UnusableBytesGiveNoDate)
{
    const OraDate zero{0, 100, 1, 1, 1, 1, 1};
    const OraDate month13{120, 124, 13, 1, 1, 1, 1};
    const OraDate hour25{120, 124, 1, 1, 26, 1, 1};
    const OraDate feb30{120, 124, 2, 30, 1, 1, 1};
    for (const OraDate &b : {zero, month13, hour25, feb30})
        EXPECT_FALSE(OraDateToDateTime(b.data()).isValid());
    EXPECT_EQ(OraDateToTDateTime(zero.data()), 0.0);
}

TEST(OraDate, FractionsOfASecondAreDropped)
{
    const QDateTime dt = OCIMakeDateTime(QDate(2020, 5, 6), QTime(7, 8, 9, 999));
    const OraDate b = DateTimeToOraDate(dt);
    EXPECT_EQ(b, (OraDate{120, 120, 5, 6, 8, 9, 10}));
}

TEST(TDateTime, DayCountTable)
{
    const double halfHour = 1.0 / 48.0;
    struct Case {
        QDate date;
        QTime time;
        double value;
    };
    const Case cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(1899, 12, 31), QTime(12, 0), 1.5},
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(1899, 12, 29), QTime(0, 0), -1.0},
        // The day number of 1 January 1800 less half a day and the half-hour.
        {QDate(1800, 1, 1), QTime(12, 30), -36522.0 - 0.5 - halfHour},
        {QDate(2000, 1, 1), QTime(0, 0), 36526.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const QDateTime dt = OCIMakeDateTime(c.date, c.time);
        EXPECT_NEAR(DateTimeToTDateTime(dt), c.value, 1e-9);
        const QDateTime back = TDateTimeToDateTime(c.value);
        EXPECT_EQ(back.date(), c.date);
        EXPECT_EQ(back.time(), c.time);
    }
    const OraDate b{118, 100, 1, 1, 13, 31, 1};
    EXPECT_NEAR(OraDateToTDateTime(b.data()), -36522.0 - 0.5 - halfHour, 1e-9);
}

TEST(OCITypeTable, CodesSizesAndGroups)
{
    struct Case {
        TOCIVarDataType type;
        ub2 code;
        int size;
        bool handle, lob, longType;
    };
    const int ptr = int(sizeof(void *));
    const Case cases[] = {
        {otUnknown, 0, 0, false, false, false},
        {otSmallInt, SQLT_INT, 4, false, false, false},
        {otInteger, SQLT_INT, 4, false, false, false},
        {otFloat, SQLT_FLT, 8, false, false, false},
        {otBCD, SQLT_FLT, 8, false, false, false},
        {otNumber, SQLT_CHR, 64, false, false, false},
        {otString, SQLT_CHR, 255, false, false, false},
        {otChar, SQLT_AFC, 255, false, false, false},
        {otRaw, SQLT_BIN, 255, false, false, false},
        {otDateTime, SQLT_DAT, 7, false, false, false},
        {otLong, SQLT_LNG, 0, false, false, true},
        {otLongRaw, SQLT_LBI, 0, false, false, true},
        {otCursor, SQLT_RSET, ptr, true, false, false},
        {otNestedDataSet, SQLT_RSET, ptr, true, false, false},
        {otCLOB, SQLT_CLOB, ptr, true, true, false},
        {otBLOB, SQLT_BLOB, ptr, true, true, false},
        {otCFile, SQLT_CFILEE, ptr, true, true, false},
        {otBFile, SQLT_BFILEE, ptr, true, true, false},
        {otROWID, SQLT_CHR, 18, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(OCITypeCode(c.type), c.code);
        EXPECT_EQ(OCIDefaultSize(c.type), c.size);
        EXPECT_EQ(OCIIsHandleType(c.type), c.handle);
        EXPECT_EQ(OCIIsLobType(c.type), c.lob);
        EXPECT_EQ(OCIIsLongType(c.type), c.longType);
    }
}

TEST(OCIIsDynamic, Table)
{
    struct Case {
        TOCIVarDataType type;
        int size, inrec;
        bool dynamic;
    };
    const Case cases[] = {
        {otString, 65535, 65535, false}, {otString, 65536, 65535, true},
        {otChar, 70001, 65535, true},    {otRaw, 100, 50, true},
        {otLong, 0, 65535, true},        {otLong, 1000, 65535, false},
        {otLong, 70000, 65535, true},    {otLongRaw, 0, 65535, true},
        {otLongRaw, 10, 65535, false},   {otNumber, 100000, 65535, false},
        {otCLOB, 8, 65535, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.size));
        EXPECT_EQ(OCIIsDynamic(c.type, c.size, c.inrec), c.dynamic);
    }
}

TEST(OCIMapDataType, Table)
{
    TOCIMappingSwitches none;
    TOCIMappingSwitches integer;
    integer.EnableInteger = true;
    TOCIMappingSwitches bcd;
    bcd.EnableBCD = true;
    TOCIMappingSwitches number;
    number.EnableNumber = true;
    TOCIMappingSwitches longString;
    longString.EnableLongString = true;
    TOCIMappingSwitches fixed;
    fixed.EnableFixedString = true;
    TOCIMappingSwitches query; // what the program's query component sets
    query.EnableNumber = query.EnableLongString = query.EnableFixedString = true;
    TOCIMappingSwitches stamps; // what the result frame adds
    stamps.EnableTimeStampString = true;

    auto num = [](sb2 p, sb1 s) {
        TOCIColumnInfo c;
        c.dataType = 2;
        c.dataSize = 22;
        c.precision = p;
        c.scale = s;
        return c;
    };
    auto col = [](ub2 type, ub2 size, std::optional<ub1> charUsed = std::nullopt) {
        TOCIColumnInfo c;
        c.dataType = type;
        c.dataSize = size;
        c.charUsed = charUsed;
        return c;
    };
    struct Case {
        const char *name;
        TOCIColumnInfo column;
        TOCIMappingSwitches sw;
        TOCIVarDataType type;
    };
    const Case cases[] = {
        {"NUMBER(3) with integers", num(3, 0), integer, otSmallInt},
        {"NUMBER(3) with BCD only", num(3, 0), bcd, otBCD},
        {"NUMBER(3) with neither", num(3, 0), none, otFloat},
        {"NUMBER(9) with integers", num(9, 0), integer, otInteger},
        {"NUMBER(11) with integers", num(11, 0), integer, otFloat},
        {"NUMBER(15,2) with numbers", num(15, 2), number, otNumber},
        {"NUMBER(12,2) with numbers only", num(12, 2), number, otFloat},
        {"NUMBER with numbers", num(0, -127), number, otNumber},
        {"NUMBER without numbers", num(0, -127), none, otFloat},
        {"FLOAT(126) never BCD", num(126, -127), bcd, otFloat},
        {"FLOAT(10) with BCD is not BCD", num(10, -127), bcd, otFloat},
        {"NUMBER(10,4) with BCD", num(10, 4), bcd, otBCD},
        {"NUMBER(10,5) with BCD", num(10, 5), bcd, otFloat},
        {"VARCHAR2(300) plain", col(1, 300), none, otLong},
        {"VARCHAR2(300) with long strings", col(1, 300), longString, otString},
        {"VARCHAR2(4000) with long strings", col(1, 4000), longString, otString},
        {"VARCHAR2(255) plain", col(1, 255), none, otString},
        {"CHAR(10) fixed", col(96, 10), fixed, otChar},
        {"CHAR(10) fixed with char semantics", col(96, 10, 1), fixed, otString},
        {"CHAR(10) fixed, CHAR_USED unreadable", col(96, 10), fixed, otChar},
        {"CHAR(10) not fixed", col(96, 10), none, otString},
        {"CHAR(2000) not fixed", col(96, 2000), none, otLong},
        {"DATE", col(12, 7), none, otDateTime},
        {"TIMESTAMP", col(187, 11), none, otDateTime},
        {"TIMESTAMP WITH LOCAL TIME ZONE", col(232, 11), none, otDateTime},
        {"TIMESTAMP as text", col(187, 11), stamps, otString},
        {"TIMESTAMP WITH TIME ZONE as text", col(188, 13), stamps, otString},
        {"TIMESTAMP WITH LOCAL TIME ZONE as text", col(232, 11), stamps, otString},
        {"TIMESTAMP by its column code, as text", col(180, 11), stamps, otString},
        {"TIMESTAMP by its column code", col(180, 11), none, otUnknown},
        {"DATE with timestamps as text", col(12, 7), stamps, otDateTime},
        {"INTERVAL DAY TO SECOND", col(190, 11), none, otString},
        {"RAW", col(23, 16), none, otRaw},
        {"LONG", col(8, 0), query, otLong},
        {"LONG RAW", col(24, 0), query, otLongRaw},
        {"ROWID", col(104, 0), none, otROWID},
        {"BINARY_FLOAT", col(100, 4), none, otFloat},
        {"BINARY_DOUBLE", col(101, 8), none, otNumber},
        {"REF CURSOR", col(102, 0), none, otCursor},
        {"CURSOR expression", col(116, 0), none, otNestedDataSet},
        {"CLOB", col(112, 4000), none, otCLOB},
        {"BLOB", col(113, 4000), none, otBLOB},
        {"BFILE", col(114, 530), none, otBFile},
        {"UROWID", col(208, 4000), none, otUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OCIMapDataType(c.column, c.sw), c.type);
    }
}

TEST(OCIYearSignPlace, WhereTheBlankOfASignedYearStands)
{
    const struct {
        const char *mask;
        int place;
    } cases[] = {
        {"SYYYY/MM/dd hh24:mi:ssXFF", 0},
        {"syyyy-mm-dd", 0},
        {"dd.MM.SYYYY hh24:miXFF", 6},
        {"MM/dd/SYYYY hh24:mi:ssXFF TZR", 6},
        {"DDMMSYYYY", 4},
        {"hh24:mi:ss SYYYY", 9},
        {"HH12.MI.SS SYYYY", 9},
        {"SSSSS J DDD Q SYYYY", 5 + 1 + 7 + 1 + 3 + 1 + 1 + 1},
        {"FXDD/MM/SYYYY", 6},
        {"\"\xe5\xb9\xb4\"SYYYY", 3}, // a quoted text counts its bytes of UTF-8
        {"YYYY/MM/DD HH24:MI:SSXFF", -1},  // no signed year
        {"DD-MON-SYYYY", -1},             // the month's name varies with the language
        {"DY SYYYY", -1},                 // a day's name, not D and Y
        {"fmDD/MM/SYYYY", -1},            // fill mode drops leading zeros
        {"HH24:MI:SSXFF SYYYY", -1},      // the fraction's digits follow the value
        {"\"open SYYYY", -1},
        {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(OCIYearSignPlace(QString::fromUtf8(c.mask)), c.place);
    }
}

TEST(OCIMapDataSize, TextOfNumbersAndIntervalsIsNeverCut)
{
    TOCIColumnInfo n;
    n.dataType = 2;
    n.dispSize = 8;
    EXPECT_EQ(OCIMapDataSize(otNumber, n), 64); // Oracle's longest NUMBER text
    n.dispSize = 70;
    EXPECT_EQ(OCIMapDataSize(otNumber, n), 70);
    TOCIColumnInfo interval;
    interval.dataType = 190;
    interval.dataSize = 11;
    EXPECT_EQ(OCIMapDataSize(otString, interval), 32);
    TOCIColumnInfo s;
    s.dataType = 1;
    s.dataSize = 300;
    EXPECT_EQ(OCIMapDataSize(otString, s), 300);
    EXPECT_EQ(OCIMapDataSize(otDateTime, s), 7);
    // a timestamp's text in any session format, its zone's name included
    for (ub2 code : {ub2(187), ub2(188), ub2(232)}) {
        TOCIColumnInfo t;
        t.dataType = code;
        t.dataSize = 13;
        EXPECT_EQ(OCIMapDataSize(otString, t), kOCITimeStampTextSize);
    }
}

// A character define or bind holds the described size in the client's
// widest characters, so that text a server describes in bytes of another
// set, or describes short, is never cut; other types keep their size.
TEST(OCIClientTextSize, CharacterBuffersHoldTheWidestCharacters)
{
    const struct {
        TOCIVarDataType type;
        int described, buffer;
    } cases[] = {
        {otString, 40, 160},  {otString, 4000, 16000}, {otLong, 300, 1200},
        {otLong, 0, 0},       {otChar, 10, 10},        {otNumber, 64, 64},
        {otRaw, 16, 16},      {otDateTime, 7, 7},      {otString, 1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.described);
        EXPECT_EQ(OCIClientTextSize(c.type, c.described), c.buffer);
    }
}

TEST(OCIMapIsNull, OnlyRequiredColumnsUnderEnableRequired)
{
    TOCIColumnInfo notNull;
    notNull.isNull = 0;
    TOCIMappingSwitches sw;
    EXPECT_TRUE(OCIMapIsNull(notNull, sw));
    sw.EnableRequired = true;
    EXPECT_FALSE(OCIMapIsNull(notNull, sw));
    TOCIColumnInfo nullable;
    EXPECT_TRUE(OCIMapIsNull(nullable, sw));
}

TEST(OCIVarAsType, ConversionTable)
{
    const QDateTime noon = OCIMakeDateTime(QDate(2021, 3, 4), QTime(12, 0));
    struct Case {
        const char *name;
        QVariant value;
        TOCIVarDataType type;
        QVariant expected;
    };
    const Case cases[] = {
        {"text to integer", QString(" 42 "), otInteger, QVariant(42)},
        {"double to integer rounds", QVariant(2.6), otInteger, QVariant(3)},
        {"integer to small integer", QVariant(7), otSmallInt, QVariant::fromValue(short(7))},
        {"text to float", QString("1.5"), otFloat, QVariant(1.5)},
        {"text to currency stays exact", QString("12.3456"), otBCD,
         QVariant::fromValue(TCurrency{123456})},
        {"double to currency", QVariant(0.1), otBCD, QVariant::fromValue(TCurrency{1000})},
        {"integer to text", QVariant(12), otString, QVariant(QString("12"))},
        {"currency to text", QVariant::fromValue(TCurrency{125000}), otNumber,
         QVariant(QString("12.5"))},
        {"negative currency to text", QVariant::fromValue(TCurrency{-5}), otString,
         QVariant(QString("-0.0005"))},
        {"date to text", QVariant(noon), otString, QVariant(QString("2021/03/04 12:00:00"))},
        {"text to date", QString("2021/03/04 12:00:00"), otDateTime, QVariant(noon)},
        {"text to raw bytes", QString("ab"), otRaw, QVariant(QByteArray("ab"))},
        {"null stays null", OCINullVariant(), otInteger, OCINullVariant()},
        {"empty stays empty", QVariant(), otString, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant got = OCIVarAsType(c.value, c.type);
        EXPECT_EQ(got.metaType(), c.expected.metaType());
        EXPECT_TRUE(OCIVarEqual(got, c.expected)) << got.toString().toStdString();
    }
    EXPECT_THROW(OCIVarAsType(QString("abc"), otInteger), vn::access::EConvertError);
    EXPECT_THROW(OCIVarAsType(QString("abc"), otFloat), vn::access::EConvertError);
    EXPECT_THROW(OCIVarAsType(QString("not a date"), otDateTime), vn::access::EConvertError);
    EXPECT_THROW(OCIVarAsType(QVariant(70000), otSmallInt), vn::access::EConvertError);
}

TEST(OCINumberBytes, TheServersOwnBytesOfEachNumber)
{
    struct Case {
        const char *text;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {"0", {128}},
        {"-0.000", {128}},
        {"1", {193, 2}},
        {"-1", {62, 100, 102}},
        {"100", {194, 2}},
        {"123.456", {194, 2, 24, 46, 61}},
        {"-123.456", {61, 100, 78, 56, 41, 102}},
        {"0.5", {192, 51}},
        {".125", {192, 13, 51}},
        {" +1.5 ", {193, 2, 51}},
        {"1.5E-7", {189, 16}},
        {"15e-8", {189, 16}},
        {"1e+20", {203, 2}},
        {"1e125", {255, 11}},
        {"1e-130", {128, 2}},
        {"-1e125", {0, 91, 102}},
        // 40 significant digits fill the 20 digit bytes; a negative one then
        // has no room for, and no need of, the closing 102.
        {"-1234567890123456789012345678901234567890",
         {43, 89, 67, 45, 23, 11, 89, 67, 45, 23, 11, 89, 67, 45, 23, 11, 89, 67, 45, 23, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QByteArray> got = OCINumberBytes(QString::fromLatin1(c.text));
        ASSERT_TRUE(got.has_value());
        std::vector<int> bytes;
        for (const char b : *got)
            bytes.push_back(quint8(b));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_LE(got->size(), kOCINumberSize);
    }
}

TEST(OCINumberBytes, TextsThatAreNoExactNumberAreLeftToTheServer)
{
    for (const char *text :
         {"", " ", "-", ".", "1.2.3", "1,5", "1 000", "abc", "1e", "1e+", "Inf", "-Nan", "0x10",
          "1.5d",
          // more digits than a NUMBER holds, out of its range
          "12345678901234567890123456789012345678901", "1e126", "9.99e125000", "1e-131"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(OCINumberBytes(QString::fromLatin1(text)).has_value());
    }
}

// The texts a number reaches the program with, written by the server with
// the session's decimal character; a real number must read as the same
// number with a point, and anything else (a special value above all) must
// stay as the server wrote it.
struct PointNumberCase {
    const char *server; // as written with '.' as the decimal character
    bool real;          // a real number: its decimal character becomes '.'
};

void PrintTo(const PointNumberCase &c, std::ostream *os)
{
    *os << '"' << c.server << '"';
}

class PointNumberTextTable
    : public ::testing::TestWithParam<std::tuple<const char *, PointNumberCase>>
{
};

TEST_P(PointNumberTextTable, OnlyTheDecimalCharacterOfARealNumberBecomesThePoint)
{
    const auto &[nls, c] = GetParam();
    // NLS_NUMERIC_CHARACTERS: the decimal character first, the group
    // separator second (never written without a model).
    const char decimal = nls[0];
    std::string text = c.server;
    for (char &ch : text)
        if (ch == '.')
            ch = decimal;
    const std::string written = text;
    const std::ptrdiff_t at = PointNumberText(text.data(), text.size());
    const std::string point = c.server;
    EXPECT_EQ(text, c.real ? point : written);
    EXPECT_EQ(at, c.real ? std::ptrdiff_t(point.find('.')) : -1);
}

const PointNumberCase kPointNumberCases[] = {
    // real numbers
    {"1.5", true},
    {".5", true},
    {"-.0015", true},
    {"+1.5", true},
    {"123456789012345678901234567890.123456789", true},
    {"1.5E-100", true},
    {"-2.5E+007", true},
    // NUMBER's largest and smallest
    {"9.999999999999999999999999999999999999999E+125", true},
    {"-9.999999999999999999999999999999999999999E+125", true},
    {"1.0E-130", true},
    {"1E-130", false},
    {"-1E-130", false},
    // BINARY_DOUBLE's and BINARY_FLOAT's largest and smallest
    {"1.7976931348623157E+308", true},
    {"-1.7976931348623157E+308", true},
    {"2.2250738585072014E-308", true},
    {"4.9E-324", true},
    {"3.4028235E+038", true},
    {"1.4E-045", true},
    // integers, zeros and a bare exponent: nothing to change
    {"42", false},
    {"-42", false},
    {"0", false},
    {"-0", false},
    {"1E+126", false},
    // special values
    {"Nan", false},
    {"Inf", false},
    {"-Inf", false},
    {"~", false},
    {"-~", false},
    // texts that are no number's
    {"", false},
    {"-", false},
    {".", false},
    {"1.", false},
    {"1.5E", false},
    {"1.5E+", false},
    {"1.5x", false},
    {"1.5.5", false},
    {"1..5", false},
};

INSTANTIATE_TEST_SUITE_P(
    BothNumericCharacters, PointNumberTextTable,
    ::testing::Combine(::testing::Values(".,", ",."), ::testing::ValuesIn(kPointNumberCases)),
    [](const auto &info) {
        std::string name = std::get<0>(info.param)[0] == '.' ? "point_" : "comma_";
        for (const char ch : std::string(std::get<1>(info.param).server)) {
            if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
                name += ch;
            else if (ch == '.')
                name += "d";
            else if (ch == '-')
                name += "m";
            else if (ch == '+')
                name += "p";
            else if (ch == '~')
                name += "t";
            else
                name += "x";
        }
        return name + "_" + std::to_string(info.index);
    });

// Any other single-byte decimal character the session may choose; an E is
// always the exponent's.
TEST(PointNumberText, AnySingleByteDecimalCharacter)
{
    const std::pair<std::string, std::string> cases[] = {
        {"1;5", "1.5"}, {"-;5", "-.5"}, {"1a5E+003", "1.5E+003"}, {"1E5", "1E5"}, {"Nan", "Nan"},
    };
    for (auto [text, read] : cases) {
        PointNumberText(text.data(), text.size());
        EXPECT_EQ(text, read);
    }
}
