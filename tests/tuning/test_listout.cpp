// The SQL catch window's rules without a window: the column hint under a
// horizontal position, and the clipboard line of a list row.
#include "tuning/fsqlcatch.h"
#include "tuning/vnlistout.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

TEST(TraceColumnHint, ColumnUnderThePositionBorderBelongsToTheLeft)
{
    const QList<int> widths = {40, 70, 70, 70, 70, 70, 70, 70, 300};
    const struct {
        int x;
        const char *start; // the hint's short part; empty for none
    } cases[] = {{0, "SID|"},
                 {40, "SID|"},
                 {41, "実行回数|"},
                 {110, "実行回数|"},
                 {111, "CPU時間(秒)|"},
                 {181, "経過時間(秒)|"},
                 {251, "物理読込数|"},
                 {321, "一貫モード読込数|"},
                 {391, "現行モード読込数|"},
                 {461, "行数|"},
                 {531, "SQL文|"},
                 {830, "SQL文|"},
                 {831, ""}};
    for (const auto &c : cases) {
        const QString hint = TraceColumnHint(c.x, widths);
        if (*c.start)
            EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.start)))
                << c.x << " " << hint.toStdString();
        else
            EXPECT_TRUE(hint.isEmpty()) << c.x;
    }
    EXPECT_EQ(TraceColumnHint(1, {}).toStdString(), "");
    EXPECT_EQ(TraceColumnHint(5, {10}).toStdString(),
              "SID|SQLを発行したセッションのIDを表示します。複数のセッションから実行されたSQLは、* "
              "が表示されます。");
}

TEST(ListCopyLine, ValuesOnOneLineQuotedWhereTheyWouldSplitIt)
{
    const struct {
        QStringList values;
        QChar separator;
        const char *line;
    } cases[] = {
        {{"12", "3", "SELECT A\r\n  FROM T"}, u'\t', "12\t3\tSELECT A   FROM T\r\n"},
        {{"12", "3", "SELECT A,\r\nB FROM T"}, u',', "12,3,\"SELECT A, B FROM T\"\r\n"},
        {{"SELECT A,B"}, u'\t', "SELECT A,B\r\n"},
        {{"a\tb", "c"}, u'\t', "\"a\tb\"\tc\r\n"},
        {{"a\tb", "c"}, u',', "\"a\tb\",c\r\n"},
        {{"WHERE X = \"Y\"", ""}, u',', "\"WHERE X = \"\"Y\"\"\",\r\n"},
        {{"lone\nLF", "lone\rCR"}, u'\t', "\"lone\nLF\"\t\"lone\rCR\"\r\n"},
        {{"東京,大阪"}, u',', "\"東京,大阪\"\r\n"},
        {{}, u',', "\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListCopyLine(c.values, c.separator).toStdString(), c.line)
            << c.values.join(u'|').toStdString();
    EXPECT_EQ(ListOutputText(u"a\r\nb\nc\r\n"_qs).toStdString(), "a b\nc ");
}

} // namespace
