// The generator's rules without a server: values drawn per rule and column
// type checked against what the column holds, the NULL share, uniqueness of
// serials, repeatability of a seed, the INSERT text, column facts and the
// default rules.
#include "datautil/vndatagen.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

// Builds a rule for a column named "C" with the given type, length, scale and character semantics;
// every other field keeps its default, and each case sets the rule kind and its options afterwards
// through with().
TColParams column(const QString &type, int length, int scale = 0, bool chars = false)
{
    TColParams c;
    c.Name = u"C"_s;
    c.DataType = type;
    c.Length = length;
    c.Scale = scale;
    c.CharSemantics = chars;
    return c;
}

// A number text that NUMBER(precision, scale) holds without rounding away
// digits before the point.
bool fitsNumber(const QString &text, int precision, int scale)
{
    // Accepts an optional minus sign, digits and an optional fraction. Exponent forms such as
    // "1e5" do not match and so fail the check.
    static const QRegularExpression re(u"^-?(\\d+)(?:\\.(\\d+))?$"_s);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    QString whole = m.captured(1);
    // Leading zeros are stripped so that "007" counts one integer digit; a lone "0" is kept.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // A whole part of "0" counts no integer digits, so "0.25" fits NUMBER(2,2). "12345.67" in
    // NUMBER(7,2) gives 5 <= 7-2 and 2 <= 2 and fits; "123456" gives 6 > 5 and does not.
    const int intDigits = whole == u"0" ? 0 : int(whole.size());
    // A precision of 0 means the column has no declared precision, so any well-formed number text
    // passes.
    if (precision == 0)
        return true;
    // std::max keeps a negative scale from allowing a negative fraction length, so no fraction
    // digits are allowed then.
    return intDigits <= precision - scale && m.captured(2).size() <= std::max(scale, 0);
}

int utf8Bytes(const QString &s)
{
    // Counts the bytes of the UTF-8 encoding, for example 3 for "商" and 1 for "a", which is how
    // byte-semantics columns are measured here.
    return int(s.toUtf8().size());
}

// One parameter row of the DrawnValues suite. name becomes the test-name suffix, so it may only
// hold letters, digits and underscores.
struct ValueCase {
    const char *name;
    TColParams rule;
    // Every non-NULL value must pass; row is the row index.
    std::function<bool(const TGenValue &, qint64 row)> fits;
    // With both bounds left at 0, a case allows no NULL rows at all.
    double nullLow = 0, nullHigh = 0; // share of NULL rows
    // When set, no two non-NULL values in the run may be equal; dates are compared by their ISO
    // text.
    bool unique = false;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the rule by value, applies the setter to the copy and returns it, so each case can be
// written as one expression.
TColParams with(TColParams c, const std::function<void(TColParams &)> &set)
{
    set(c);
    return c;
}

std::vector<ValueCase> valueCases()
{
    std::vector<ValueCase> cases;
    // Zero-filled serial with prefix "A" in 8 bytes leaves 7 digits: row 0 gives "A0000001", row
    // 41 gives "A0000042".
    cases.push_back({"serial_prefix_zero_fill_varchar2_8",
                     with(column(u"VARCHAR2"_s, 8),
                          [](TColParams &c) {
                              c.SetType = stSerial;
                              c.NumFrom = 1;
                              c.Marume = 1;
                              c.Fill = true;
                              c.PrefixOn = true;
                              c.Prefix = u"A"_s;
                          }),
                     [](const TGenValue &v, qint64 row) {
                         return v.Text == u"A"_s + QString::number(row + 1).rightJustified(7, u'0');
                     },
                     0, 0, true});
    // For a serial, Marume works as the step: row 0 gives "10", row 3 gives 10 + 5*3 = "25".
    cases.push_back(
        {"serial_step_5_from_10_number",
         with(column(u"NUMBER"_s, 10),
              [](TColParams &c) {
                  c.SetType = stSerial;
                  c.NumFrom = 10;
                  c.Marume = 5;
              }),
         [](const TGenValue &v, qint64 row) { return v.Text == QString::number(10 + 5 * row); }, 0,
         0, true});
    // The prefix "商" takes 3 of the 10 bytes, so fill leaves 7 digits: row 0 gives "商0000001",
    // which is 3 + 7 = 10 bytes. The "商0" start holds while the row number stays under 1,000,000.
    cases.push_back({"serial_multibyte_prefix_counts_bytes",
                     with(column(u"VARCHAR2"_s, 10),
                          [](TColParams &c) {
                              c.SetType = stSerial;
                              c.NumFrom = 1;
                              c.Marume = 1;
                              c.Fill = true;
                              c.PrefixOn = true;
                              c.Prefix = u"商"_s;
                          }),
                     [](const TGenValue &v, qint64) {
                         return utf8Bytes(v.Text) == 10 && v.Text.startsWith(u"商0"_s);
                     },
                     0, 0, true});
    // The check only accepts 1 to 9, so NumTo is an exclusive upper bound.
    cases.push_back({"random_number_5_from_1_to_10",
                     with(column(u"NUMBER"_s, 5),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NumFrom = 1;
                              c.NumTo = 10;
                          }),
                     [](const TGenValue &v, qint64) {
                         bool ok = false;
                         const int n = v.Text.toInt(&ok);
                         return ok && n >= 1 && n <= 9;
                     }});
    // A NUMBER length of 0 means no precision. Values must then lie in [1, 10) with at most four
    // digits after the point.
    cases.push_back({"random_number_without_precision_has_up_to_four_decimals",
                     with(column(u"NUMBER"_s, 0),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NumFrom = 1;
                              c.NumTo = 10;
                          }),
                     [](const TGenValue &v, qint64) {
                         const double d = v.Text.toDouble();
                         const qsizetype dot = v.Text.indexOf(u'.');
                         return d >= 1 && d < 10 && (dot < 0 || v.Text.size() - dot - 1 <= 4);
                     }});
    // With NumFrom 7 and a unit of 100, every value must be 7 plus a multiple of 100 (for example
    // 107 or 2007) and must fit NUMBER(8).
    cases.push_back({"random_number_rounded_to_100",
                     with(column(u"NUMBER"_s, 8),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NumFrom = 7;
                              c.Marume = 100;
                          }),
                     [](const TGenValue &v, qint64) {
                         const qint64 n = v.Text.toLongLong();
                         return (n - 7) % 100 == 0 && fitsNumber(v.Text, 8, 0);
                     }});
    // Without a range, the values still have to fit NUMBER(7,2): at most 5 integer digits and 2
    // decimals.
    cases.push_back(
        {"random_number_scale_2_unbounded_fits",
         with(column(u"NUMBER"_s, 7, 2), [](TColParams &c) { c.SetType = stRandomNumber; }),
         [](const TGenValue &v, qint64) { return fitsNumber(v.Text, 7, 2); }});
    cases.push_back({"random_number_scale_2_bounded",
                     with(column(u"NUMBER"_s, 9, 2),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NumFrom = 100;
                              c.NumTo = 200;
                          }),
                     [](const TGenValue &v, qint64) {
                         const double d = v.Text.toDouble();
                         return fitsNumber(v.Text, 9, 2) && d >= 100 && d < 200;
                     }});
    // The canonical pattern accepts "0", "-12" and "-12.5", and rejects "-0", "3.10", "4." and
    // "007".
    cases.push_back({"random_number_negative_range_with_decimals",
                     with(column(u"NUMBER"_s, 6, 3),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NumFrom = -50;
                              c.NumTo = 50;
                          }),
                     [](const TGenValue &v, qint64) {
                         bool ok = false;
                         const double d = v.Text.toDouble(&ok);
                         // Written canonically: no "-0", no trailing point or zeros.
                         static const QRegularExpression canonical(
                             u"^(0|-?[1-9]\\d*|-?(0|[1-9]\\d*)\\.\\d*[1-9])$"_s);
                         return ok && fitsNumber(v.Text, 6, 3) && d >= -50 && d < 50 &&
                                canonical.match(v.Text).hasMatch();
                     }});
    // The whole range of NUMBER(18) must still produce at most 18 integer digits and no fraction.
    cases.push_back(
        {"random_number_18_digits_whole_range",
         with(column(u"NUMBER"_s, 18), [](TColParams &c) { c.SetType = stRandomNumber; }),
         [](const TGenValue &v, qint64) { return fitsNumber(v.Text, 18, 0); }});
    // A unit as small as 1e-30 must not put fraction digits into a NUMBER(6); the values must stay
    // whole numbers below NumTo.
    cases.push_back({"random_number_unit_in_exponent_form_rounds_nothing",
                     with(column(u"NUMBER"_s, 6),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NumTo = 1000;
                              c.Marume = 1e-30L;
                          }),
                     [](const TGenValue &v, qint64) {
                         return fitsNumber(v.Text, 6, 0) && v.Text.toInt() < 1000;
                     }});
    // kind runs over StrType 0 to 7, and names[kind] labels each kind in that order.
    for (int kind = 0; kind < 8; ++kind) {
        static const char *const names[] = {"letters", "digits", "alnum", "wide",
                                            "url",     "mail",   "phone", "postal"};
        // The labels are static because ValueCase keeps only a const char*, which must outlive
        // this function for as long as gtest uses the names.
        static std::string label[8];
        label[kind] = std::string("string_") + names[kind] + "_varchar2_30_bytes";
        cases.push_back({label[kind].c_str(),
                         with(column(u"VARCHAR2"_s, 30),
                              [kind](TColParams &c) {
                                  c.SetType = stRandomString;
                                  c.StrType = kind;
                              }),
                         [](const TGenValue &v, qint64) {
                             return !v.Text.isEmpty() && utf8Bytes(v.Text) <= 30;
                         }});
    }
    // Byte semantics with fill: exactly 3 characters fill 10 bytes. If each wide character takes 3
    // UTF-8 bytes, a fourth would make 12.
    cases.push_back(
        {"string_wide_fill_byte_semantics_fits_utf8_bytes",
         with(column(u"VARCHAR2"_s, 10),
              [](TColParams &c) {
                  c.SetType = stRandomString;
                  c.StrType = 3;
                  c.Fill = true;
              }),
         [](const TGenValue &v, qint64) { return v.Text.size() == 3 && utf8Bytes(v.Text) <= 10; }});
    // Character semantics count characters, so fill gives exactly 10 characters whatever their
    // byte length.
    cases.push_back({"string_wide_fill_char_semantics_full_length",
                     with(column(u"VARCHAR2"_s, 10, 0, true),
                          [](TColParams &c) {
                              c.SetType = stRandomString;
                              c.StrType = 3;
                              c.Fill = true;
                          }),
                     [](const TGenValue &v, qint64) { return v.Text.size() == 10; }});
    // NVARCHAR2 lengths are checked in characters, here between 1 and 5.
    cases.push_back(
        {"string_wide_nvarchar2_counts_characters",
         with(column(u"NVARCHAR2"_s, 5),
              [](TColParams &c) {
                  c.SetType = stRandomString;
                  c.StrType = 3;
              }),
         [](const TGenValue &v, qint64) { return v.Text.size() >= 1 && v.Text.size() <= 5; }});
    cases.push_back({"string_url_in_char_8_is_cut_to_the_column",
                     with(column(u"CHAR"_s, 8),
                          [](TColParams &c) {
                              c.SetType = stRandomString;
                              c.StrType = 4;
                          }),
                     [](const TGenValue &v, qint64) {
                         return v.Text.startsWith(u"www."_s) && utf8Bytes(v.Text) <= 8;
                     }});
    // MaxLength is given as text and limits the drawn string to 1 to 5 characters inside the
    // 30-byte column.
    cases.push_back(
        {"string_max_length_5",
         with(column(u"VARCHAR2"_s, 30),
              [](TColParams &c) {
                  c.SetType = stRandomString;
                  c.StrType = 2;
                  c.MaxLength = u"5"_s;
              }),
         [](const TGenValue &v, qint64) { return v.Text.size() >= 1 && v.Text.size() <= 5; }});
    // Into RAW(4), a drawn string comes out as 1 to 4 bytes written as uppercase hex pairs, that
    // is 2 to 8 hex digits.
    cases.push_back({"string_into_raw_is_hex",
                     with(column(u"RAW"_s, 4),
                          [](TColParams &c) {
                              c.SetType = stRandomString;
                              c.StrType = 0;
                          }),
                     [](const TGenValue &v, qint64) {
                         static const QRegularExpression hex(u"^([0-9A-F]{2}){1,4}$"_s);
                         return hex.match(v.Text).hasMatch();
                     }});
    // The range lies within leap day 2024-02-29, from 13:00 to 18:00; any random time must stay on
    // that date.
    cases.push_back({"date_same_day_random_time",
                     with(column(u"DATE"_s, 7),
                          [](TColParams &c) {
                              c.SetType = stRandomDate;
                              c.DateFrom = QDateTime(QDate(2024, 2, 29), QTime(13, 0));
                              c.DateTo = QDateTime(QDate(2024, 2, 29), QTime(18, 0));
                          }),
                     [](const TGenValue &v, qint64) {
                         return v.IsDate && v.Date.date() == QDate(2024, 2, 29);
                     }});
    // With DateType 1 the time is midnight and the end day is excluded, so 1 to 4 January yields
    // only 1 to 3 January.
    cases.push_back({"date_only_range_excludes_the_last_day",
                     with(column(u"DATE"_s, 7),
                          [](TColParams &c) {
                              c.SetType = stRandomDate;
                              c.DateType = 1;
                              c.DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
                              c.DateTo = QDateTime(QDate(2024, 1, 4), QTime(0, 0));
                          }),
                     [](const TGenValue &v, qint64) {
                         return v.IsDate && v.Date.time() == QTime(0, 0) &&
                                v.Date.date() >= QDate(2024, 1, 1) &&
                                v.Date.date() <= QDate(2024, 1, 3);
                     }});
    // A serial date adds one day per row and drops the time of day: row 0 gives 2024-12-30 and row
    // 2 gives 2025-01-01 across the year end.
    cases.push_back({"serial_date_one_day_a_row",
                     with(column(u"DATE"_s, 7),
                          [](TColParams &c) {
                              c.SetType = stSerialDate;
                              c.DateFrom = QDateTime(QDate(2024, 12, 30), QTime(9, 30));
                          }),
                     [](const TGenValue &v, qint64 row) {
                         return v.Date.date() == QDate(2024, 12, 30).addDays(row) &&
                                v.Date.time() == QTime(0, 0);
                     },
                     0, 0, true});
    // NullRatio stays 0 here, so these NULLs can only come from DrawValue on the empty entry, one
    // choice in three (share expected near 0.33). Non-NULL values must be "A" or "B".
    cases.push_back({"choice_with_empty_line_is_null_a_third",
                     with(column(u"VARCHAR2"_s, 1),
                          [](TColParams &c) {
                              c.SetType = stChoice;
                              c.Values = {u"A"_s, QString(), u"B"_s};
                          }),
                     [](const TGenValue &v, qint64) { return v.Text == u"A" || v.Text == u"B"; },
                     0.30, 0.37});
    // With only the second list set, no separator is added. "Smithson" is cut to 6 bytes as
    // "Smiths", while "山田" already fits in 6 UTF-8 bytes.
    cases.push_back(
        {"template_only_second_list_has_no_separator",
         with(column(u"VARCHAR2"_s, 6),
              [](TColParams &c) {
                  c.SetType = stTemplate;
                  c.Template2 = {u"山田"_s, u"Smithson"_s};
                  c.TemplateSep = u"-"_s;
              }),
         [](const TGenValue &v, qint64) { return v.Text == u"山田" || v.Text == u"Smiths"; }});
    // A NullRatio of 30 must give a NULL share between 27% and 33% over 10,000 rows.
    cases.push_back({"null_ratio_30",
                     with(column(u"VARCHAR2"_s, 10),
                          [](TColParams &c) {
                              c.SetType = stRandomString;
                              c.NullRatio = 30;
                          }),
                     [](const TGenValue &v, qint64) { return utf8Bytes(v.Text) <= 10; }, 0.27,
                     0.33});
    // At 100% every row must be NULL; fits refuses any value, so a single drawn value fails the
    // case.
    cases.push_back({"null_ratio_100",
                     with(column(u"NUMBER"_s, 4),
                          [](TColParams &c) {
                              c.SetType = stRandomNumber;
                              c.NullRatio = 100;
                          }),
                     [](const TGenValue &, qint64) { return false; }, 1.0, 1.0});
    return cases;
}

class DrawnValues : public ::testing::TestWithParam<ValueCase>
{
};

// Each case draws 10,000 rows from seed 42 against a UTF-8 character set, so a failing row can be
// reproduced.
TEST_P(DrawnValues, FitTheColumnForTenThousandRows)
{
    const ValueCase &c = GetParam();
    constexpr int kRows = 10000;
    TDataGenRandom random(42);
    const TDbCharset utf8(TDbCharset::Utf8);
    int nulls = 0;
    QSet<QString> seen;
    for (qint64 row = 0; row < kRows; ++row) {
        // DrawNull decides first and DrawValue runs only for the other rows; both use the same
        // generator.
        const bool null = DrawNull(c.rule, random);
        const TGenValue v = null ? TGenValue{} : DrawValue(c.rule, row, random, utf8);
        // Also counts rows where DrawValue itself returns NULL, as the choice case needs.
        if (v.Null) {
            ++nulls;
            continue;
        }
        ASSERT_TRUE(c.fits(v, row))
            << "row " << row << ": "
            << (v.IsDate ? v.Date.toString(Qt::ISODate) : v.Text).toStdString();
        if (c.unique) {
            // Dates are keyed by ISO text so that serial dates can be checked for uniqueness like
            // text values.
            const QString key = v.IsDate ? v.Date.toString(Qt::ISODate) : v.Text;
            ASSERT_FALSE(seen.contains(key)) << "repeated " << key.toStdString();
            seen.insert(key);
        }
    }
    const double share = double(nulls) / kRows;
    EXPECT_GE(share, c.nullLow);
    EXPECT_LE(share, c.nullHigh);
}

// valueCases() runs once here. Each case name becomes the test-name suffix through the lambda.
INSTANTIATE_TEST_SUITE_P(RulesByColumnType, DrawnValues, ::testing::ValuesIn(valueCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DrawnValues, MailAddressHasTheLetterBeforeTheAtSignRepeatedAfterIt)
{
    TColParams c = column(u"VARCHAR2"_s, 30);
    c.SetType = stRandomString;
    c.StrType = 5;
    TDataGenRandom random(7);
    static const QRegularExpression shape(
        u"^[a-z]{2,}@[a-z]+(\\.com|\\.co\\.jp|\\.ne\\.jp|\\.ac\\.jp|\\.jp|\\.net)$"_s);
    for (int i = 0; i < 500; ++i) {
        const QString s = DrawValue(c, i, random, TDbCharset()).Text;
        ASSERT_TRUE(shape.match(s).hasMatch()) << s.toStdString();
        const qsizetype at = s.indexOf(u'@');
        EXPECT_EQ(s.at(at - 1), s.at(at + 1)) << s.toStdString();
        // Drawn letters: all before the suffix less the at sign and the repeat.
        const qsizetype letters = s.indexOf(u'.', at) - 2;
        EXPECT_GE(letters, 4);
        EXPECT_LE(letters, 20);
    }
}

// StrType 6 and 7 take turns on one generator. Phone numbers follow one of three area-code shapes,
// and postal codes are 3-4 digits that never start with "000".
TEST(DrawnValues, PhoneAndPostalCodesFollowTheirPatterns)
{
    TColParams c = column(u"VARCHAR2"_s, 20);
    c.SetType = stRandomString;
    TDataGenRandom random(3);
    static const QRegularExpression phone(
        u"^(0[346]-\\d{4}-\\d{4}|0\\d{2}-\\d{3}-\\d{4}|0\\d{3}-\\d{2}-\\d{4})$"_s);
    static const QRegularExpression postal(u"^\\d{3}-\\d{4}$"_s);
    for (int i = 0; i < 300; ++i) {
        c.StrType = 6;
        const QString p = DrawValue(c, i, random, TDbCharset()).Text;
        EXPECT_TRUE(phone.match(p).hasMatch()) << p.toStdString();
        c.StrType = 7;
        const QString z = DrawValue(c, i, random, TDbCharset()).Text;
        EXPECT_TRUE(postal.match(z).hasMatch()) << z.toStdString();
        EXPECT_NE(z.left(3), u"000");
    }
}

// Two runs with seed 11 must give the same 50 strings, and seed 12 a different list.
TEST(DrawnValues, TheSameSeedDrawsTheSameValuesAndAnotherSeedOthers)
{
    TColParams c = column(u"VARCHAR2"_s, 12);
    c.SetType = stRandomString;
    c.StrType = 2;
    auto draw = [&c](quint64 seed) {
        TDataGenRandom random(seed);
        QStringList out;
        for (int i = 0; i < 50; ++i)
            out << DrawValue(c, i, random, TDbCharset()).Text;
        return out;
    };
    EXPECT_EQ(draw(11), draw(11));
    EXPECT_NE(draw(11), draw(12));
}

// 60,000 draws of Random(6) should give about 10,000 per value; a band of ±500 catches bias
// without failing on normal spread.
TEST(DrawnValues, RandomCoversTheWholeRangeWithoutBias)
{
    TDataGenRandom random(5);
    int counts[6] = {};
    for (int i = 0; i < 60000; ++i)
        ++counts[random.Random(6)];
    for (int n : counts) {
        EXPECT_GT(n, 9500);
        EXPECT_LT(n, 10500);
    }
    // Ranges of zero or below give 0 instead of failing.
    EXPECT_EQ(random.Random(0), 0);
    EXPECT_EQ(random.Random(-4), 0);
    // A range of 2^62 must keep every draw in [0, 2^62). At least one of 100 draws above 2^61
    // shows that more than 31 random bits are used; a fair generator misses this with chance
    // 2^-100.
    const qint64 big = qint64(1) << 62;
    bool high = false;
    for (int i = 0; i < 100; ++i) {
        const qint64 v = random.Random(big);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, big);
        high = high || v > (qint64(1) << 61);
    }
    EXPECT_TRUE(high) << "draws above 2^31 reach the upper half of a wide range";
}

TEST(DbCharset, CountsAndCutsBytesOfEachCharacterSet)
{
    // 'a' is one byte in all three sets. "あ" is 3 bytes in UTF-8 and 2 in Cp932, and half-width
    // "ｱ" is 3 in UTF-8 and 1 in Cp932. That gives 7 and 4 bytes, while the single-byte set counts
    // 3.
    const QString text = u"aあｱ"_s;
    struct Case {
        const char *name;
        TDbCharset::Kind kind;
        int bytes;
        QString cutTo4;
    } cases[] = {
        {"AL32UTF8", TDbCharset::Utf8, 7, u"aあ"_s},
        {"JA16SJIS", TDbCharset::Cp932, 4, u"aあｱ"_s},
        {"WE8ISO8859P1", TDbCharset::SingleByte, 3, u"aあｱ"_s},
    };
    for (const Case &c : cases) {
        const TDbCharset cs = TDbCharset::FromName(QString::fromLatin1(c.name));
        EXPECT_EQ(cs.kind(), c.kind) << c.name;
        EXPECT_EQ(cs.ByteLength(text), c.bytes) << c.name;
        EXPECT_EQ(cs.CutToBytes(text, 4), c.cutTo4) << c.name;
    }
    // "あい" is 6 bytes, and a cut at 5 drops "い" entirely rather than splitting it.
    EXPECT_EQ(TDbCharset(TDbCharset::Utf8).CutToBytes(u"あい"_s, 5), u"あ"_s);
}

TEST(InsertText, LeavesOutUnsetColumnsWritesFixedValuesAndNumbersByListPosition)
{
    // SKIPPED keeps its default rule kind and must not appear in the statement.
    TColRules rules(4);
    const char *const names[] = {"ID", "CREATED", "Note\"x", "SKIPPED"};
    for (int i = 0; i < 4; ++i)
        rules[std::size_t(i)].Name = QString::fromLatin1(names[i]);
    rules[0].SetType = stSerial;
    rules[1].SetType = stFixed;
    // A fixed value goes into the SQL as written. Binds are numbered by position in the list, so
    // "Note\"x" gets :COL2, not :COL1.
    rules[1].Values = {u"SYSDATE"_s, QString()};
    rules[2].SetType = stRandomString;
    // Owner, table and column names are double-quoted, and an embedded quote is doubled.
    EXPECT_EQ(BuildInsertSQL(rules, {}, u"SCOTT"_s, u"My Table"_s),
              u"INSERT INTO \"SCOTT\".\"My Table\"(\"ID\", \"CREATED\", \"Note\"\"x\") VALUES "
              u"(:COL0, SYSDATE, :COL2)"_s);
    // A non-empty table-name argument replaces the owner-qualified name.
    EXPECT_EQ(BuildInsertSQL(rules, u"\"T1212101010\""_s, u"SCOTT"_s, u"T"_s).left(32),
              u"INSERT INTO \"T1212101010\"(\"ID\", "_s);
    // Blanks and a trailing comma are trimmed, and the blank line adds nothing.
    EXPECT_EQ(FixedValueText({u"  'A',"_s, u"  "_s}), u"'A'"_s);
    // The name is cut to 19 characters and followed by month, day, hour, minute and second:
    // "0304050607" for 03-04 05:06:07.
    EXPECT_EQ(DataGenTestTableName(u"ABCDEFGHIJKLMNOPQRSTUVW"_s,
                                   QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), TDbCharset()),
              u"\"ABCDEFGHIJKLMNOPQRS0304050607\""_s);
}

TEST(ColumnFacts, LengthScaleAndSemanticsByType)
{
    // name, type, owner, data length, precision, scale, mark, default, comments,
    // char length, char used, virtual
    struct Case {
        QStringList row;
        int length, scale;
        bool chars, mandatory;
        QString type, typeText;
    } cases[] = {
        {{u"A"_s, u"VARCHAR2"_s, {}, u"60"_s, {}, {}, u"1"_s, {}, {}, u"20"_s, u"C"_s, u"NO"_s},
         20,
         0,
         true,
         true,
         u"VARCHAR2"_s,
         u"VARCHAR2(20 CHAR)"_s},
        {{u"B"_s, u"NUMBER"_s, {}, u"22"_s, u"8"_s, u"2"_s, u" "_s, {}, {}, {}, {}, u"NO"_s},
         8,
         2,
         false,
         false,
         u"NUMBER"_s,
         u"NUMBER(8,2)"_s},
        {{u"C"_s, u"NUMBER"_s, {}, u"22"_s, {}, {}, u" "_s, {}, {}, {}, {}, u"NO"_s},
         0,
         0,
         false,
         false,
         u"NUMBER"_s,
         u"NUMBER"_s},
        {{u"D"_s, u"RAW"_s, {}, u"16"_s, {}, {}, u" "_s, {}, {}, {}, {}, u"NO"_s},
         16,
         0,
         false,
         false,
         u"RAW"_s,
         u"RAW(16)"_s},
        {{u"E"_s, u"DATE"_s, {}, u"7"_s, {}, {}, u"1"_s, u"SYSDATE"_s, {}, {}, {}, u"NO"_s},
         7,
         0,
         false,
         true,
         u"DATE"_s,
         u"DATE"_s},
        {{u"F"_s, u"NUMBER"_s, {}, u"22"_s, {}, {}, u" "_s, u"A+1"_s, {}, {}, {}, u"YES"_s},
         0,
         0,
         false,
         false,
         u"VIRTUAL"_s,
         u"VIRTUAL"_s},
    };
    // Case A: char-used "C" takes the character length 20 over the data length 60. A mark of "1"
    // means mandatory. NUMBER uses its precision 8 and scale 2, or 0 without a precision. RAW
    // takes the data length, DATE keeps 7 but shows no length, and a virtual "YES" turns the type
    // into VIRTUAL.
    for (const Case &c : cases) {
        const TColParams r = DataGenColumnFromRow(c.row);
        SCOPED_TRACE(c.row.value(0).toStdString());
        EXPECT_EQ(r.Length, c.length);
        EXPECT_EQ(r.Scale, c.scale);
        EXPECT_EQ(r.CharSemantics, c.chars);
        EXPECT_EQ(r.Mandatory, c.mandatory);
        EXPECT_EQ(r.DataType, c.type);
        EXPECT_EQ(DataGenTypeText(c.row), c.typeText);
    }
}

// Covers the defaults: key and unique columns become serials, mandatory columns get random values,
// optional DATE and NUMBER columns with no other reason get none, and a column default becomes a
// fixed value. A second call, once the table has a parent, links foreign-key columns and
// same-named columns to the parent.
TEST(DefaultRules, FollowKeysDefaultsMandatoryAndParentTable)
{
    auto col = [](const QString &name, const QString &type, bool mandatory,
                  const QString &def = {}) {
        TColParams c = column(type, 10);
        c.Name = name;
        c.Mandatory = mandatory;
        c.DefaultText = def;
        return c;
    };
    TDataGenColumns cols;
    cols.Rules = {col(u"ID"_s, u"NUMBER"_s, true),
                  col(u"CODE"_s, u"VARCHAR2"_s, true),
                  col(u"DAY"_s, u"DATE"_s, true),
                  col(u"AT"_s, u"DATE"_s, false),
                  col(u"AT2"_s, u"DATE"_s, true),
                  col(u"NAME"_s, u"VARCHAR2"_s, false),
                  col(u"AMT"_s, u"NUMBER"_s, true),
                  col(u"N2"_s, u"NUMBER"_s, false),
                  col(u"MADE"_s, u"DATE"_s, false, u"SYSDATE\n"_s),
                  col(u"V"_s, u"VIRTUAL"_s, false, u"ID+1"_s),
                  col(u"PARENT_ID"_s, u"NUMBER"_s, true)};
    cols.KeyColumns = {u"ID"_s};
    cols.UniqueColumns = {u"CODE"_s, u"DAY"_s};
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4));
    // The second argument is false, so the first pass sets rules without any parent table.
    SetDefaultRules(cols, false, {}, now);
    const std::vector<int> expected = {stSerial,     stSerial,       stSerialDate,   stNone,
                                       stRandomDate, stRandomString, stRandomNumber, stNone,
                                       stFixed,      stNone,         stRandomNumber};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(cols.Rules[i].SetType, expected[i]) << cols.Rules[i].Name.toStdString();
    EXPECT_FALSE(cols.Rules[0].Fill) << "numbers are not zero-filled";
    EXPECT_TRUE(cols.Rules[1].Fill);
    // A unique DATE counts days from now with DateType 1, the date-only form.
    EXPECT_EQ(cols.Rules[2].DateType, 1);
    EXPECT_EQ(cols.Rules[2].DateFrom, now);
    EXPECT_EQ(FixedValueText(cols.Rules[8].Values), u"SYSDATE"_s);

    // Declares PARENT_ID as a foreign key that refers to ID in the parent.
    cols.ForeignColumns = {u"PARENT_ID"_s};
    cols.ReferencedColumns = {u"ID"_s};
    // The parent offers ID and NAME, so the foreign key and both same-named columns take parent
    // values, including the key column ID.
    SetDefaultRules(cols, true, {u"ID"_s, u"NAME"_s}, now);
    EXPECT_EQ(cols.Rules[10].SetType, stParentValue);
    EXPECT_EQ(cols.Rules[10].LinkColumn, u"ID"_s);
    EXPECT_EQ(cols.Rules[5].SetType, stParentValue);
    EXPECT_EQ(cols.Rules[5].LinkColumn, u"NAME"_s);
    EXPECT_EQ(cols.Rules[0].SetType, stParentValue) << "a parent column of the same name";
}

} // namespace
