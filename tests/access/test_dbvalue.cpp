#include "access/dbdataset.h"
#include "access/dberrors.h"
#include "access/dbvalue.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vn::db;

TEST(DateTimeValues, EncodeAndDecodeAcrossDayZero)
{
    struct Case
    {
        int y, mo, d, h, mi, s, ms;
        double expected;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1899, 12, 31, 12, 0, 0, 0, 1.5},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},
        {1800, 1, 1, 12, 30, 0, 0, -36522.0 - 0.5208333333333334},
        {2000, 2, 29, 23, 59, 59, 999, 36585.0 + 86399999.0 / 86400000.0},
        {1, 1, 1, 0, 0, 0, 0, -693593.0},
    };
    for (const Case &c : cases) {
        const QDateTime qt(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s, c.ms), Qt::UTC);
        const double v = DateTimeFromQt(qt);
        EXPECT_NEAR(v, c.expected, 1e-9) << qt.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(DateTimeToQt(v), qt) << c.y;
        int y, mo, d, h, mi, s, ms;
        DecodeDate(v, y, mo, d);
        DecodeTime(v, h, mi, s, ms);
        EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}));
    }
}

TEST(DateTimeValues, InvalidPartsRaise)
{
    EXPECT_THROW(EncodeDate(2001, 2, 29), vn::db::EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), vn::db::EConvertError);
    EXPECT_THROW(EncodeDate(2000, 13, 1), vn::db::EConvertError);
    EXPECT_THROW(EncodeDate(-4713, 12, 31), vn::db::EConvertError);
    EXPECT_THROW(EncodeDate(10000, 1, 1), vn::db::EConvertError);
    EXPECT_NO_THROW(EncodeDate(-4712, 1, 1));
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), vn::db::EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), vn::db::EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

TEST(FieldConversions, StorageFormsAndRefusals)
{
    struct Case
    {
        TFieldType type;
        QVariant in;
        QVariant stored; // invalid: a conversion error is expected
        QString text;
    };
    const QDateTime noon(QDate(2024, 5, 6), QTime(12, 0), Qt::UTC);
    const QDateTime tokyoNoon(QDate(2024, 5, 6), QTime(12, 0), Qt::OffsetFromUTC, 9 * 3600);
    const Case cases[] = {
        {ftInteger, QStringLiteral(" 12 "), qint64(12), "12"},
        {ftInteger, 2.5, qint64(3), "3"},
        {ftInteger, QStringLiteral("abc"), {}, {}},
        {ftInteger, 3000000000.0, {}, {}},
        {ftSmallint, 32767, qint64(32767), "32767"},
        {ftSmallint, 40000, {}, {}},
        {ftWord, -1, {}, {}},
        {ftLargeint, QStringLiteral("9007199254740993"), qint64(9007199254740993LL), "9007199254740993"},
        {ftFloat, QStringLiteral("1.5"), 1.5, "1.5"},
        {ftFloat, QStringLiteral("1,5x"), {}, {}},
        {ftBCD, 1.23456, 1.2346, "1.2346"},
        {ftBCD, 922337203685477.0, 922337203685477.0, "922337203685477"},
        // beyond what a currency amount holds: refused, never wrapped around
        {ftBCD, 1e15, {}, {}},
        {ftBCD, -5e15, {}, {}},
        {ftBCD, QStringLiteral("1e18"), {}, {}},
        {ftLargeint, 9223372036854775808.0, {}, {}}, // 2^63, one past the largest
        {ftInteger, -2.5, qint64(-3), "-3"},
        {ftBoolean, QStringLiteral("T"), true, "True"},
        {ftBoolean, QStringLiteral("maybe"), {}, {}},
        {ftString, 12, QStringLiteral("12"), "12"},
        {ftDate, noon, QDateTime(QDate(2024, 5, 6), QTime(0, 0), Qt::UTC), "2024/05/06"},
        {ftDateTime, tokyoNoon, noon, "2024/05/06 12:00:00"},
        {ftDateTime, QStringLiteral("2024/05/06 12:00:00"), noon, "2024/05/06 12:00:00"},
        {ftDateTime, QStringLiteral("not a date"), {}, {}},
        // years before Christ as the grid shows them, back to Oracle's first day
        {ftDateTime, QStringLiteral("-0044/03/15 10:20:30"),
         QDateTime(QDate(-44, 3, 15), QTime(10, 20, 30), Qt::UTC), "-0044/03/15 10:20:30"},
        {ftDateTime, QStringLiteral("-4712/01/01"), QDateTime(QDate(-4712, 1, 1), QTime(0, 0), Qt::UTC),
         "-4712/01/01"},
        {ftDateTime, QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59), Qt::UTC),
         QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59), Qt::UTC), "-0001/12/31 23:59:59"},
        {ftDateTime, QStringLiteral("-4713/12/31"), {}, {}},
        {ftVarBytes, QStringLiteral("AB"), QByteArray("AB"), "4142"},
        {ftMemo, QByteArray("メモ"), QStringLiteral("メモ"), "メモ"},
    };
    for (const Case &c : cases) {
        auto field = CreateFieldOfType(c.type, 10);
        const std::string label = std::to_string(int(c.type)) + " <- " + c.in.toString().toStdString();
        if (!c.stored.isValid()) {
            EXPECT_THROW(field->ConvertValue(c.in), vn::db::EConvertError) << label;
            continue;
        }
        const QVariant stored = field->ConvertValue(c.in);
        EXPECT_EQ(stored, c.stored) << label;
        EXPECT_EQ(field->FormatValue(stored), c.text) << label;
    }
}

// A binary float's special values read and show as the server writes them
// ("Nan", "Inf", "-Inf"), whatever case the text came in.
TEST(FieldValues, FloatSpecialValuesShowAsTheServerWritesThem)
{
    auto field = CreateFieldOfType(ftFloat, 0);
    const struct {
        const char *in;
        const char *shown;
    } cases[] = {{"Nan", "Nan"}, {"NaN", "Nan"}, {"Inf", "Inf"}, {"-Inf", "-Inf"}, {"inf", "Inf"},
                 {"-1.5e300", "-1.5e+300"}};
    for (const auto &c : cases) {
        const QVariant stored = field->ConvertValue(QString::fromLatin1(c.in));
        EXPECT_EQ(field->FormatValue(stored), QString::fromLatin1(c.shown)) << c.in;
        EXPECT_EQ(field->FormatValue(field->ConvertValue(field->FormatValue(stored))),
                  QString::fromLatin1(c.shown))
            << c.in;
    }
    EXPECT_TRUE(std::isnan(field->ConvertValue(QStringLiteral("Nan")).toDouble()));
}

TEST(TextToDouble, TheProgramsFormFirstAndNeverAGroupSeparator)
{
    struct Case {
        const char *name;
        QLocale locale;
        const char *text;
        std::optional<double> value;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const Case cases[] = {
        {"point, German", german, "0.125", 0.125},
        {"point of three digits, German", german, "1.234", 1.234},
        {"comma, German", german, "0,125", 0.125},
        {"point, Japanese", japanese, "0.125", 0.125},
        {"comma, Japanese", japanese, "0,125", std::nullopt},
        {"grouped, Japanese", japanese, "1,234.5", std::nullopt},
        {"grouped, German", german, "1.234,5", std::nullopt},
        {"exponent", german, "1.5e-7", 1.5e-7},
        {"no number", german, "1,5x", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(c.locale);
        EXPECT_EQ(TextToDouble(QString::fromLatin1(c.text)), c.value);
        if (c.value)
            EXPECT_DOUBLE_EQ(VarToFloat(QString::fromLatin1(c.text)), *c.value);
        else
            EXPECT_THROW(VarToFloat(QString::fromLatin1(c.text)), vn::db::EConvertError);
    }
    QLocale::setDefault(QLocale::c());
}
