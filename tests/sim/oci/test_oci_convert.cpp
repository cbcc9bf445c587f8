// Byte forms of the OCI half: 7-byte dates and UTF-8 counting.
#include "oci/convert.h"
#include "ocitest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vnsim;
using namespace vnsim::oci;

TEST(OciConvert, DatBytesAreCenturyAndYearExcess100)
{
    struct Case {
        Date d;
        unsigned char bytes[7];
    } cases[] = {
        {{2026, 12, 31, 23, 59, 58}, {120, 126, 12, 31, 24, 60, 59}},
        {{1999, 1, 1, 0, 0, 0}, {119, 199, 1, 1, 1, 1, 1}},
        {{2000, 2, 29, 12, 30, 0}, {120, 100, 2, 29, 13, 31, 1}},
        {{1, 1, 1, 0, 0, 0}, {100, 101, 1, 1, 1, 1, 1}},
        {{9999, 12, 31, 23, 59, 59}, {199, 199, 12, 31, 24, 60, 60}},
    };
    for (const auto &c : cases) {
        unsigned char b[7];
        encodeDat(c.d, b);
        EXPECT_EQ(0, std::memcmp(b, c.bytes, 7)) << c.d.year;
        auto back = decodeDat(c.bytes);
        ASSERT_TRUE(back) << c.d.year;
        EXPECT_EQ(back->year, c.d.year);
        EXPECT_EQ(back->month, c.d.month);
        EXPECT_EQ(back->day, c.d.day);
        EXPECT_EQ(back->hour, c.d.hour);
        EXPECT_EQ(back->minute, c.d.minute);
        EXPECT_EQ(back->second, c.d.second);
    }
}

TEST(OciConvert, InvalidDatBytesAreRefused)
{
    const unsigned char bad[][7] = {
        {120, 123, 2, 29, 1, 1, 1}, // 2023-02-29
        {120, 124, 13, 1, 1, 1, 1}, // month 13
        {120, 124, 1, 1, 25, 1, 1}, // hour 24
        {120, 124, 1, 1, 1, 61, 1}, // minute 60
        {120, 124, 1, 0, 1, 1, 1},  // day 0
        {120, 124, 1, 1, 0, 1, 1},  // hour byte 0
        {100, 100, 1, 1, 1, 1, 1},  // year 0
    };
    for (const auto &b : bad)
        EXPECT_FALSE(decodeDat(b)) << int(b[1]) << "/" << int(b[2]) << "/" << int(b[3]);
    const unsigned char leap[7] = {120, 124, 2, 29, 1, 1, 1}; // 2024-02-29
    EXPECT_TRUE(decodeDat(leap));
}

TEST(OciConvert, Utf8CountsCharactersNotBytes)
{
    std::string s = "a\xE3\x81\x82" "b\xF0\x9F\x98\x80"; // a, HIRAGANA A, b, emoji
    EXPECT_EQ(utf8Length(s), 4u);
    EXPECT_EQ(utf8Offset(s, 2), 4u);
    EXPECT_EQ(utf8Offset(s, 10), s.size());
    EXPECT_EQ(utf8Fit(s, 3), 1u); // never splits the 3-byte character
    EXPECT_EQ(utf8Fit(s, 5), 5u);
    EXPECT_EQ(utf8Fit(s, 100), s.size());
    EXPECT_EQ(utf8Length("\xFF\xFE"), 2u);       // malformed bytes count one each
    EXPECT_EQ(utf8Length("\xE3\x81"), 2u);       // truncated sequence
}


// Plain ASCII text is most of what a client fetches; whatever shortcut it
// takes, each set must give the bytes its converter gives, both ways.
TEST(OciConvert, AsciiTextIsWhatEachSetsConverterMakesOfIt)
{
    std::string everyAscii;
    for (int c = 0; c < 0x80; ++c)
        everyAscii.push_back(static_cast<char>(c));
    const struct {
        const char *oracleName;
        const char *converterName;
    } sets[] = {{"US7ASCII", "ASCII"},   {"WE8ISO8859P1", "ISO-8859-1"}, {"WE8MSWIN1252", "CP1252"},
                {"JA16EUC", "EUC-JP"},   {"JA16SJIS", "CP932"},          {"JA16SJISTILDE", "CP932"}};
    for (const auto &set : sets) {
        SCOPED_TRACE(set.oracleName);
        const ub2 id = charsetIdOf(set.oracleName);
        ASSERT_NE(id, 0);
        for (const std::string &text : {everyAscii, std::string("SELECT \\ ~ 'x' FROM DUAL"), std::string()}) {
            EXPECT_EQ(toClientText(text, id), ocitest::byConverter(set.converterName, "UTF-8", text).value_or("(none)"));
            EXPECT_EQ(fromClientText(text, id), ocitest::byConverter("UTF-8", set.converterName, text).value_or("(none)"));
        }
    }
}

// A converter kept for the next value must not carry a failed value's state.
TEST(OciConvert, AFailedConversionLeavesTheNextWhole)
{
    const ub2 ascii = charsetIdOf("US7ASCII");
    const ub2 euc = charsetIdOf("JA16EUC");
    const ub2 sjis = charsetIdOf("JA16SJIS");
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC"; // two kanji
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(toClientText("a\xC3\xA9" "b", ascii), "a?b"); // e-acute is not in ASCII
        EXPECT_EQ(toClientText("a\xC3\xA9" "b", ascii), "a?b");
        EXPECT_EQ(toClientText(japanese, euc), ocitest::byConverter("EUC-JP", "UTF-8", japanese).value());
        EXPECT_EQ(fromClientText(toClientText(japanese, euc), euc), japanese);
        // a lone lead byte of a two-byte character, then a whole character
        EXPECT_EQ(fromClientText("\x93", sjis), "?");
        EXPECT_EQ(fromClientText(toClientText(japanese, sjis), sjis), japanese);
        EXPECT_EQ(fromClientText("\xFF", ascii), "?");
    }
}
