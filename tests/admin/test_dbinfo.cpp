// The database information window's rules without a window: indicator
// thresholds, number formats, the parameter statement by TYPE and the redo
// log dialog's statements.
#include "admin/vndbinfo.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;

namespace
{

// Maps an indicator to a word so that a failed expectation prints a colour name instead of an enum
// value. Anything that is neither Normal nor Yellow reads as "red".
const char *name(TvnIndicator i)
{
    return i == TvnIndicator::Normal ? "normal" : i == TvnIndicator::Yellow ? "yellow" : "red";
}

// One threshold check: a label for the printout, the classifier under test, the measured value and
// the colour it must give.
struct IndicatorCase
{
    const char *rule;
    // Points at one of the indicator functions, each taking the measured value as a double.
    TvnIndicator (*fn)(double);
    double value;
    TvnIndicator expected;
};

// gtest finds this overload by argument-dependent lookup in the same namespace. It names a failing
// parameter, e.g. "library 99.1 -> yellow".
void PrintTo(const IndicatorCase &c, std::ostream *os)
{
    *os << c.rule << " " << c.value << " -> " << name(c.expected);
}

class IndicatorTest : public ::testing::TestWithParam<IndicatorCase>
{
};

TEST_P(IndicatorTest, ColourByFixedThresholds)
{
    // Compares the colour words rather than the enum values, so a mismatch shows both colours in
    // plain text.
    EXPECT_EQ(name(GetParam().fn(GetParam().value)), std::string(name(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, IndicatorTest,
    ::testing::Values(IndicatorCase{"library", LibraryCacheIndicator, 99.5, TvnIndicator::Normal},
                      IndicatorCase{"library", LibraryCacheIndicator, 99.2, TvnIndicator::Normal},
                      IndicatorCase{"library", LibraryCacheIndicator, 99.1, TvnIndicator::Yellow},
                      IndicatorCase{"library", LibraryCacheIndicator, 99.0, TvnIndicator::Yellow},
                      IndicatorCase{"library", LibraryCacheIndicator, 98.9, TvnIndicator::Red},
                      IndicatorCase{"dictionary", DictionaryCacheIndicator, 90, TvnIndicator::Normal},
                      IndicatorCase{"dictionary", DictionaryCacheIndicator, 85, TvnIndicator::Yellow},
                      IndicatorCase{"dictionary", DictionaryCacheIndicator, 84.99, TvnIndicator::Red},
                      IndicatorCase{"free", SharedPoolFreeIndicator, 15, TvnIndicator::Normal},
                      IndicatorCase{"free", SharedPoolFreeIndicator, 15.01, TvnIndicator::Yellow},
                      IndicatorCase{"free", SharedPoolFreeIndicator, 30, TvnIndicator::Yellow},
                      IndicatorCase{"free", SharedPoolFreeIndicator, 30.1, TvnIndicator::Red},
                      IndicatorCase{"buffer", BufferCacheIndicator, 90, TvnIndicator::Normal},
                      IndicatorCase{"buffer", BufferCacheIndicator, 80, TvnIndicator::Yellow},
                      IndicatorCase{"buffer", BufferCacheIndicator, 79.9, TvnIndicator::Red},
                      IndicatorCase{"redo", RedoRetriesIndicator, 0, TvnIndicator::Normal},
                      IndicatorCase{"redo", RedoRetriesIndicator, 1, TvnIndicator::Yellow},
                      IndicatorCase{"redo", RedoRetriesIndicator, 100, TvnIndicator::Yellow},
                      IndicatorCase{"redo", RedoRetriesIndicator, 101, TvnIndicator::Red}));

// Both ratios return 0 when the divisor is 0 instead of dividing.
TEST(DbInfoRatios, ZeroDivisorGivesZero)
{
    EXPECT_EQ(MissRatioPercent(5, 0), 0);
    EXPECT_EQ(ShareRatioPercent(5, 0), 0);
    // The expected value is 100 minus the first value's share of the second: 1 of 200 is 0.5
    // percent, and 100 − 0.5 = 99.5.
    EXPECT_DOUBLE_EQ(MissRatioPercent(1, 200), 99.5);
    // This ratio is the plain share: 30 of 100 is 30.
    EXPECT_DOUBLE_EQ(ShareRatioPercent(30, 100), 30);
}

// Counts and megabytes are right-aligned in twelve characters with thousands separators. 100663296
// / 1048576 = 96 gives ten blanks and "96". 1.5 GB = 1610612736 bytes, which is 1536 MB and prints
// as "1,536".
TEST(DbInfoFormats, CountsMegabytesAndRatios)
{
    EXPECT_EQ(FormatCount(1234567).toStdString(), "   1,234,567");
    EXPECT_EQ(FormatMegabytes(100663296).toStdString(), "          96");
    EXPECT_EQ(FormatMegabytes(1.5 * 1048576 * 1024).toStdString(), "       1,536");
    // Ratios take two decimals and a percent sign, so 99.456 rounds up to 99.46.
    EXPECT_EQ(FormatRatio(99.456).toStdString(), "99.46%");
    EXPECT_EQ(FormatRatio(0).toStdString(), "0.00%");
    // 1572864 / 1048576 = 1.5, written with six decimals in ten characters, followed by " MB".
    EXPECT_EQ(FormatMegabytesPrecise(1572864).toStdString(), "  1.500000 MB");
}

TEST(DbInfoSizes, UnitsGiveSuffixAndBytes)
{
    // Each unit maps to its first letter. Bytes get no suffix.
    EXPECT_EQ(SizeSuffix(QStringLiteral("MB")).toStdString(), "M");
    EXPECT_EQ(SizeSuffix(QStringLiteral("KB")).toStdString(), "K");
    EXPECT_EQ(SizeSuffix(QStringLiteral("B")).toStdString(), "");
    // 64 bits: a target of 3 GB stays whole.
    EXPECT_EQ(SizeInBytes(3072, QStringLiteral("MB")), 3221225472LL);
    // 1536 KB × 1024 = 1572864 bytes.
    EXPECT_EQ(SizeInBytes(1536, QStringLiteral("KB")), 1572864);
    // A count in bytes comes back unchanged.
    EXPECT_EQ(SizeInBytes(1001, QStringLiteral("B")), 1001);
}

struct StatementCase
{
    const char *label;
    // type is the parameter's TYPE code as text. modifiability is one of the display texts that
    // ModifiabilityText returns.
    const char *name, *value, *type, *modifiability;
    const char *expected; // "" when the value is refused
};

void PrintTo(const StatementCase &c, std::ostream *os)
{
    *os << c.label;
}

class ParameterStatementTest : public ::testing::TestWithParam<StatementCase>
{
};

// The strings go through fromUtf8 because the modifiability texts are not ASCII.
TEST_P(ParameterStatementTest, ByTypeAndModifiability)
{
    const StatementCase &c = GetParam();
    EXPECT_EQ(ParameterChangeStatement(QString::fromUtf8(c.name), QString::fromUtf8(c.value),
                                       QString::fromUtf8(c.type), QString::fromUtf8(c.modifiability))
                  .toStdString(),
              c.expected);
}

// String parameters (TYPE 2) are quoted, with each inner quote doubled. The DEFERRED display text
// appends DEFERRED. Boolean (1), integer (3) and big integer (6) values go unquoted. Only TYPE 6
// accepts a unit suffix such as 64M, while TYPE 3 refuses 3K. A value with trailing words, a
// boolean other than true or false, or non-numeric text yields an empty statement. The lambda
// turns each case's label into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterStatementTest,
    ::testing::Values(
        StatementCase{"StringQuoted", "user_dump_dest", "/tmp/o'x", "2", "可能",
                      "ALTER SYSTEM SET user_dump_dest='/tmp/o''x'"},
        StatementCase{"Deferred", "sort_area_size", "131072", "3", "遅延",
                      "ALTER SYSTEM SET sort_area_size=131072 DEFERRED"},
        StatementCase{"Boolean", "timed_statistics", "false", "1", "可能",
                      "ALTER SYSTEM SET timed_statistics=false"},
        StatementCase{"BigIntegerWithUnit", "db_cache_size", "64M", "6", "可能",
                      "ALTER SYSTEM SET db_cache_size=64M"},
        StatementCase{"IntegerWithSql", "open_cursors", "300 SCOPE=SPFILE", "3", "可能", ""},
        StatementCase{"BooleanWord", "sql_trace", "yes", "1", "可能", ""},
        StatementCase{"IntegerWithUnit", "open_cursors", "3K", "3", "可能", ""},
        StatementCase{"BigIntegerText", "db_cache_size", "big", "6", "可能", ""}),
    [](const ::testing::TestParamInfo<StatementCase> &i) { return std::string(i.param.label); });

TEST(DbInfoModifiability, Texts)
{
    // The server's IMMEDIATE, DEFERRED and FALSE become the display texts that
    // ParameterChangeStatement receives as its fourth argument.
    EXPECT_EQ(ModifiabilityText(QStringLiteral("IMMEDIATE")), QStringLiteral("可能"));
    EXPECT_EQ(ModifiabilityText(QStringLiteral("DEFERRED")), QStringLiteral("遅延"));
    EXPECT_EQ(ModifiabilityText(QStringLiteral("FALSE")), QStringLiteral("不可"));
}

TEST(RedoLogStatements, GroupAndMember)
{
    // A given thread and group are written before the file. The path's quote is doubled, and the
    // unit goes through the SizeSuffix rule, so MB becomes M.
    EXPECT_EQ(AddLogGroupStatement(QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("/u02/o'brien.log"),
                                   QStringLiteral("50"), QStringLiteral("MB"), false)
                  .toStdString(),
              "ALTER DATABASE ADD LOGFILE THREAD 1 GROUP 4 '/u02/o''brien.log' SIZE 50M");
    // Empty thread and group drop both clauses. A size in bytes has no suffix, and true appends
    // REUSE.
    EXPECT_EQ(AddLogGroupStatement({}, {}, QStringLiteral("/u02/r.log"), QStringLiteral("4194304"),
                                   QStringLiteral("B"), true)
                  .toStdString(),
              "ALTER DATABASE ADD LOGFILE '/u02/r.log' SIZE 4194304 REUSE");
    // The member path is quoted like the group file, and the group number follows TO GROUP.
    EXPECT_EQ(AddLogMemberStatement(QStringLiteral("/u02/m'b.log"), QStringLiteral("2")).toStdString(),
              "ALTER DATABASE ADD LOGFILE MEMBER '/u02/m''b.log' TO GROUP 2");
}

} // namespace
