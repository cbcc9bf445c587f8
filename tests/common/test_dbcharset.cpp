// The room of a described text column: the unit its length semantics count
// in and the length of a text in that unit, for the character sets a
// database may have.
#include "access/odoraFields.h"
#include "common/vndbcharset.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;

namespace
{

struct RoomCase
{
    const char *name;
    int dataSize;   // DATA_SIZE, bytes
    int charLength; // CHAR_SIZE under character semantics, else 0
    bool national;
    TDbCharset::Kind charset;
    const char *text;
    TTextRoom::Unit unit;
    qint64 limit;
    qint64 length;
};

void PrintTo(const RoomCase &c, std::ostream *os)
{
    *os << c.name;
}

class ColumnTextRoomTest : public ::testing::TestWithParam<RoomCase>
{
};

} // namespace

TEST_P(ColumnTextRoomTest, CountsAsTheColumnCounts)
{
    const RoomCase &c = GetParam();
    access::TOCIFieldDef column;
    column.DataType = access::otString;
    column.DataSize = c.dataSize;
    column.CharLength = c.charLength;
    column.National = c.national;
    const TTextRoom room = ColumnTextRoom(column, TDbCharset(c.charset));
    EXPECT_EQ(room.unit, c.unit);
    EXPECT_EQ(room.Limit, c.limit);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(room.LengthOf(text), c.length);
    EXPECT_EQ(room.Holds(text), c.length <= c.limit);
}

// 漢 is three bytes of UTF-8 and two of code page 932; U+1F600 is four
// bytes of UTF-8, one character and two UTF-16 code units.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnTextRoomTest,
    ::testing::Values(
        RoomCase{"nvarchar2 counts code units", 4000, 2000, true, TDbCharset::Utf8,
                 "漢漢\xF0\x9F\x98\x80", TTextRoom::CodeUnits, 2000, 4},
        RoomCase{"char semantics count whole characters", 40, 10, false, TDbCharset::Utf8,
                 "漢漢\xF0\x9F\x98\x80", TTextRoom::Characters, 10, 3},
        RoomCase{"byte semantics in utf8", 10, 0, false, TDbCharset::Utf8, "漢漢a\xF0\x9F\x98\x80",
                 TTextRoom::Bytes, 10, 11},
        RoomCase{"byte semantics in a japanese set", 10, 0, false, TDbCharset::Cp932, "漢漢a",
                 TTextRoom::Bytes, 10, 5},
        RoomCase{"byte semantics in a single-byte set", 10, 0, false, TDbCharset::SingleByte,
                 "abc", TTextRoom::Bytes, 10, 3}),
    [](const ::testing::TestParamInfo<RoomCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ColumnTextRoom, ACharacterSetByItsName)
{
    EXPECT_EQ(TDbCharset::FromName(QStringLiteral("AL32UTF8")).kind(), TDbCharset::Utf8);
    EXPECT_EQ(TDbCharset::FromName(QStringLiteral("JA16SJISTILDE")).kind(), TDbCharset::Cp932);
    EXPECT_EQ(TDbCharset::FromName(QStringLiteral("WE8ISO8859P1")).kind(), TDbCharset::SingleByte);
    // one the server would not name is counted as the client sends it
    EXPECT_EQ(TDbCharset::FromName(QString()).kind(), TDbCharset::Utf8);
}

TEST(ColumnTextRoom, AColumnOfNoKnownSizeHoldsAnything)
{
    access::TOCIFieldDef column;
    column.DataType = access::otString;
    const TTextRoom room = ColumnTextRoom(column, TDbCharset());
    EXPECT_EQ(room.unit, TTextRoom::None);
    EXPECT_TRUE(room.Holds(QString(100000, u'x')));
}
