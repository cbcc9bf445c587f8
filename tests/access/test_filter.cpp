#include "test_filter_support.h"

#include "access/odoraFilterValue.h"
#include "access/odoraFunc.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vn::db;
using namespace vn::access;
using namespace filtertest;

namespace
{

enum class R { T, F, N };

struct Case {
    const char *text;
    int id;
    R expected;
    TFilterOptions options = 0;
};

std::vector<qint64> visibleIds(TDataSet &ds)
{
    std::vector<qint64> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("ID")->AsInteger());
    return ids;
}

class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds = makeFruit();
        ds->Open();
    }
    std::unique_ptr<FilterDataSet> ds;
};

} // namespace

TEST_F(FilterTest, ExpressionTable)
{
    const std::vector<Case> cases = {
        // comparisons
        {"ID = 1", 1, R::T},
        {"ID = 1", 2, R::F},
        {"ID <> 1", 2, R::T},
        {"ID != 1", 1, R::F},
        {"ID ^= 1", 2, R::T},
        {"ID >= 2", 2, R::T},
        {"ID > 2", 2, R::F},
        {"ID < 2", 1, R::T},
        {"ID <= 1", 2, R::F},
        {"PRICE > 10", 1, R::T},
        {"NAME > 'Apple'", 2, R::T},
        // precedence: AND before OR, NOT on the predicate, * before +
        {"ID = 1 OR ID = 2 AND NAME = 'x'", 1, R::T},
        {"ID = 1 OR ID = 2 AND NAME = 'x'", 2, R::F},
        {"(ID = 1 OR ID = 2) AND NAME = 'x'", 1, R::F},
        {"NOT ID = 1", 1, R::F},
        {"NOT ID = 1", 2, R::T},
        {"NOT ID = 1 AND ID = 2", 2, R::T},
        {"ID + 1 * 2 = 3", 1, R::T},
        {"(ID + 1) * 2 = 4", 1, R::T},
        {"ID - 1 - 1 = -1", 1, R::T},
        {"PRICE / 2 = 5.25", 1, R::T},
        {"-ID = -1", 1, R::T},
        {".5 + ID = 1.5", 1, R::T},
        {"NAME || 'x' = 'Applex'", 1, R::T},
        {"NAME + 'x' = 'Applex'", 1, R::T},
        // nulls: an ordered comparison with null is unknown, and unknown
        // survives NOT; OR and AND follow three-valued logic
        {"PRICE > 1", 3, R::N},
        {"PRICE = PRICE", 3, R::N},
        {"NOT PRICE > 1", 3, R::N},
        {"PRICE > 1 OR ID = 3", 3, R::T},
        {"PRICE > 1 AND ID = 4", 3, R::F},
        {"PRICE > 1 AND ID = 3", 3, R::N},
        {"PRICE IS NULL", 3, R::T},
        {"PRICE IS NOT NULL", 3, R::F},
        {"NAME IS NULL", 1, R::F},
        {"NOTE IS NULL", 2, R::T},
        {"TRIM('   ') IS NULL", 1, R::T},
        {"'' IS NULL", 1, R::T},
        {"ID + NULL IS NULL", 1, R::T},
        // LIKE with wildcards and escape
        {"NAME LIKE 'A%'", 1, R::T},
        {"NAME LIKE 'A%'", 2, R::F},
        {"NAME LIKE 'A%'", 2, R::T, foCaseInsensitive},
        {"NAME LIKE '_pple'", 1, R::T},
        {"NAME LIKE '%an%'", 4, R::T},
        {"NAME LIKE '%an'", 4, R::F},
        {"NAME NOT LIKE 'A%'", 1, R::F},
        {"NAME LIKE 'A%'", 3, R::N},
        {"CODE LIKE 'A\\_1' ESCAPE '\\'", 1, R::T},
        {"CODE LIKE 'A\\_%' ESCAPE '\\'", 2, R::F},
        {"CODE LIKE 'A!%%' ESCAPE '!'", 2, R::T},
        {"CODE LIKE 'A!%%' ESCAPE '!'", 1, R::F},
        {"CODE LIKE 'A_1'", 1, R::T},
        {"NOTE LIKE '%fruit'", 1, R::T},
        {"ID LIKE '1'", 1, R::T},
        // IN, ANY, ALL, BETWEEN
        {"ID IN (1, 3)", 1, R::T},
        {"ID IN (1, 3)", 2, R::F},
        {"ID NOT IN (1, 3)", 2, R::T},
        {"NAME IN ('Apple', NULL)", 1, R::T},
        {"NAME IN ('Apple', NULL)", 2, R::N},
        {"NAME NOT IN ('Apple', NULL)", 2, R::N},
        {"ID IN (ID)", 4, R::T},
        {"ID IN (1 + 1, 5)", 2, R::T},
        {"ID = ANY (2, 3)", 2, R::T},
        {"ID = SOME (2, 3)", 1, R::F},
        {"ID > ALL (0, 1)", 2, R::T},
        {"ID > ALL (0, 1)", 1, R::F},
        {"ID < SOME (2)", 1, R::T},
        {"PRICE BETWEEN 5 AND 10.5", 1, R::T},
        {"PRICE BETWEEN 5 AND 10.5", 2, R::F},
        {"PRICE NOT BETWEEN 5 AND 10", 1, R::T},
        {"PRICE BETWEEN 5 AND 10", 3, R::N},
        {"NAME BETWEEN 'A' AND 'B'", 1, R::T},
        // dates: text constants take the date type of what they meet
        {"BORN = '2024/01/15 10:00:00'", 1, R::T},
        {"BORN > '2024/01/01'", 1, R::T},
        {"BORN > '2024/01/01'", 2, R::F},
        {"BORN - 1 < '2024/01/15'", 1, R::T},
        {"BORN + 1 = '2024/03/01'", 4, R::T},
        {"BORN BETWEEN '2024/01/01' AND '2024/12/31'", 4, R::T},
        {"BORN IN ('2023/12/31', '2024/01/01')", 2, R::T},
        {"BORN - '2024/01/14 10:00:00' = 1", 1, R::T},
        {"YEAR(BORN) = 2024", 4, R::T},
        // texts with quotes, quoted names, comments
        {"CODE = 'B''3'", 3, R::T},
        {"NAME = 'it''s'", 1, R::F},
        {"\"ID\" = 1", 1, R::T},
        {"[NAME] = 'Apple'", 1, R::T},
        {"/* leading */ ID = 1 -- trailing", 1, R::T},
        {"ID = /* inside */ 1", 1, R::T},
        {"id = 1 and name = 'Apple'", 1, R::T},
        // partial equality and case options
        {"NAME = 'App*'", 1, R::T},
        {"NAME = 'App*'", 1, R::F, foNoPartialCompare},
        {"NAME = 'app*'", 1, R::T, foCaseInsensitive},
        {"NAME = 'APPLE'", 1, R::F},
        {"NAME = 'APPLE'", 1, R::T, foCaseInsensitive},
        {"NAME = 'APPLE'", 1, R::T, foCaseInsensitive | foNoPartialCompare},
        {"NAME = 'APP*'", 1, R::F, foCaseInsensitive | foNoPartialCompare},
        {"NAME = 'Apple*'", 1, R::T},
        {"NAME = 'Apples*'", 1, R::F},
        {"NAME < 'APRICOT'", 2, R::F, foCaseInsensitive},
        // logical fields
        {"FLAG", 1, R::T},
        {"FLAG", 3, R::N},
        {"NOT FLAG", 2, R::T},
        {"FLAG AND ID = 1", 1, R::T},
        {"FLAG = 'TRUE'", 1, R::T},
        {"UPPER(NAME) = 'APRICOT'", 2, R::T},
        {"LENGTH(NAME) = 5", 1, R::T},
    };
    for (const Case &c : cases) {
        const Outcome o = evaluate(*ds, c.id, QString::fromUtf8(c.text), poExpressions, c.options);
        const R got = o.error                                    ? R::N
                      : (!o.value.isValid() || o.value.isNull()) ? R::N
                      : o.value.toBool()                         ? R::T
                                                                 : R::F;
        EXPECT_FALSE(o.error.has_value()) << c.text << " -> " << show(o);
        EXPECT_EQ(int(got), int(c.expected))
            << c.text << " on record " << c.id << " -> " << show(o);
    }
}

TEST_F(FilterTest, ParseErrorTable)
{
    struct Err {
        const char *text;
        const char *message;
        int position = -1; // -1: not checked
        TOCIParseOptions options = poExpressions;
    };
    const std::vector<Err> cases = {
        {"ID = ", "式が必要な場所に 何もありません があります", 5},
        {"ID = 1 )", "フィルター式が正しく終わっていません", 7},
        {"ID # 1", "フィルタ式に不正な文字 '#' が含まれています", 3},
        {"ID = 1 & 2", "フィルタ式に不正な文字 '&' が含まれています", 7},
        {"\"ID = 1", "項目名が不完全です", 0},
        {"[ID = 1", "項目名が不完全です", 0},
        {"NAME = 'abc", "文字列定数が不完全です", 7},
        {"ID + 1 = 2", "フィルター式中の数値演算はサポートされていません", -1, 0},
        {"XX = 1", "項目 'XX' が見つかりません", 0},
        {"\"NO FIELD\" = 1", "項目 'NO FIELD' が見つかりません"},
        {"ID IN ()", "IN 述語のリストは空にはできません"},
        {"ID = ANY ()", "IN 述語のリストは空にはできません"},
        {"ID IN 1", "'(' が必要なところに '1' が現れました。", 6},
        {"(ID = 1", "')' が必要な場所に何もありませんがあります。"},
        {"(ID = 1 NAME", "')' が必要な場所に'NAME'があります。"},
        {"ID IN (1 2)", "')' または ',' が必要なところに '2' が現れました。"},
        {"UPPER(NAME 1) = 'A'", "')' または ',' が必要なところに '1' が現れました。"},
        {"ID BETWEEN 1 OR 2", "式が必要な場所に 'AND' があります"},
        {"ID = AND", "式が必要な場所に 'AND' があります"},
        {"NOTE = 'x'", "式内の型不一致"},
        {"NOTE IN ('x')", "式内の型不一致"},
        {"NAME * 2 = 1", "式内の型不一致"},
        {"FLAG + 1 = 1", "式内の型不一致"},
        {"ID = 1 AND PRICE", "式内の型不一致"},
        {"UPPER(NAME, 1) = 'A'", "式内の型不一致"},
        {"SUBSTR(NAME) = 'A'", "式内の型不一致"},
        {"ID = 'abc'", "式内の型不一致"},
        {"ID", "フィルタ式の形式が正しくありません"},
        {"NULL", "フィルタ式の形式が正しくありません"},
        {"SUM(ID) > 1", "集合式はフィルター式中には許されません"},
        {"SUM(ID) > ID", "集合型の値とレコードに依存する値とを混ぜる演算はできません"},
        {"IIF(COUNT() > 1, ID, 2) = 1",
         "集合型の値とレコードに依存する値とを混ぜる演算はできません"},
        {"ID IS 5", "キーワードが間違っています"},
        {"ID IS NOT 5", "キーワードが間違っています"},
        {"@@0 = 1", "フィルタ式に不正な文字 '@' が含まれています", 0},
        {"ID = 1 | 2", "フィルタ式に不正な文字 '|' が含まれています"},
        {"ID = 1 😀", "フィルタ式に不正な文字 '😀' が含まれています", 7},
        {"名前 = 1", "フィルタ式に不正な文字 '名' が含まれています", 0},
        {"1.2.3 = ID", "'1.2.3' は有効な浮動小数点数ではありません。", 0},
        // without function calls a function name is a field name
        {"UPPER(NAME) = 'A'", "項目 'UPPER' が見つかりません", -1, 0},
    };
    for (const Err &c : cases) {
        const Outcome o = evaluate(*ds, 1, QString::fromUtf8(c.text), c.options);
        ASSERT_TRUE(o.error.has_value()) << c.text << " -> " << show(o);
        EXPECT_EQ(o.error->toStdString(), c.message) << c.text;
        if (c.position >= 0) {
            EXPECT_EQ(o.position, c.position) << c.text;
        }
    }
}

TEST_F(FilterTest, NestingIsBoundedButLongChainsOfOrAreNot)
{
    QString deep =
        QString(300, QLatin1Char('(')) + QStringLiteral("ID = 1") + QString(300, QLatin1Char(')'));
    Outcome o = evaluate(*ds, 1, deep);
    ASSERT_TRUE(o.error.has_value());
    EXPECT_EQ(o.error->toStdString(), "フィルター式の入れ子が深すぎます");

    QString sum = QStringLiteral("ID");
    for (int i = 0; i < 400; ++i)
        sum += QStringLiteral(" + 0");
    o = evaluate(*ds, 1, sum + QStringLiteral(" = 1"));
    ASSERT_TRUE(o.error.has_value());

    // Many ORs, as a selection of many keys gives, stay usable.
    QString chain = QStringLiteral("ID = 0");
    for (int i = 1; i <= 20000; ++i)
        chain += QStringLiteral(" OR ID = %1").arg(i + 10);
    chain += QStringLiteral(" OR ID = 4");
    o = evaluate(*ds, 4, chain);
    ASSERT_FALSE(o.error.has_value()) << show(o);
    EXPECT_TRUE(o.value.toBool());
    o = evaluate(*ds, 1, chain);
    EXPECT_FALSE(o.value.toBool());
}

TEST_F(FilterTest, LongStringLiteralIsKeptWhole)
{
    const QString longText(300, QLatin1Char('x'));
    TOCIExpressionParser parser;
    auto expr = parser.Parse(ds.get(), QStringLiteral("NAME = '%1'").arg(longText), QString(),
                             poExpressions, foNoPartialCompare);
    EXPECT_EQ(expr->Root->Right->Value.toString().size(), 300);
}

TEST_F(FilterTest, NaturalDatePhrases)
{
    // A fixed clock: 31 January 2024, 13:45.
    SetOCIFilterClock([] { return DateTimeFromQt(QDateTime(QDate(2024, 1, 31), QTime(13, 45))); });
    struct Nat {
        const char *phrase;
        QVariant expected;
    };
    const std::vector<Nat> cases = {
        // ADD_MONTHS drops the time and keeps the day within the month
        {"FIRST DAY OF NEXT MONTH", dt(2024, 2, 1)},
        {"NEXT MONTH", dt(2024, 2, 29)},
        {"LAST DAY OF THIS MONTH", dt(2024, 1, 31, 13, 45)},
        {"LAST DAY OF THIS QUARTER", dt(2024, 3, 31)},
        {"FIRST DAY OF THIS QUARTER", dt(2024, 1, 1)},
        {"15 DAY OF PRIOR MONTH", dt(2023, 12, 15)},
        {"NEXT DAY", dt(2024, 2, 1, 13, 45)},
        {"PRIOR DAY", dt(2024, 1, 30, 13, 45)},
        {"THIS DAY", dt(2024, 1, 31, 13, 45)},
        {"FIRST DAY OF THIS YEAR", dt(2024, 1, 1)},
        {"LAST DAY OF 2023 YEAR", dt(2023, 12, 31)},
        {"32 DAY OF THIS YEAR", dt(2024, 2, 1)},
        {"3 MONTH", dt(2024, 3, 31)},
        {"NEXT YEAR", dt(2025, 1, 31)},
        {"PREVIOS YEAR", dt(2023, 1, 31)},
        {"FIRST MONTH OF NEXT QUARTER", dt(2024, 4, 30)},
        {"LAST MONTH OF THIS QUARTER", dt(2024, 3, 31)},
        {"2 MONTH OF NEXT QUARTER", dt(2024, 6, 30)},
        {"FIRST DAY OF FOLLOWS MONTH", dt(2024, 2, 1)},
    };
    for (const Nat &c : cases) {
        ds->Insert();
        try {
            TOCIExpressionParser parser;
            auto expr = parser.Parse(ds.get(), QString::fromUtf8(c.phrase), QStringLiteral("BORN"),
                                     poExpressions | poDefaultExpr | poNatural, 0);
            expr->Evaluate();
            EXPECT_EQ(ds->FieldByName("BORN")->Value().toDateTime(), c.expected.toDateTime())
                << c.phrase;
        } catch (const EDatabaseError &e) {
            ADD_FAILURE() << c.phrase << ": " << e.what();
        }
        ds->Cancel();
    }

    // Comparisons read natural words too.
    ds->First();
    TOCIExpressionParser parser;
    auto cmp = parser.Parse(ds.get(), QStringLiteral("BORN LESS THAN FIRST DAY OF NEXT MONTH"),
                            QString(), poExpressions | poNatural, 0);
    EXPECT_TRUE(cmp->Evaluate().toBool());
    cmp = parser.Parse(ds.get(), QStringLiteral("ID GREATER THAN OR EQUAL 1 AND ID IS EQUAL 1"),
                       QString(), poExpressions | poNatural, 0);
    EXPECT_TRUE(cmp->Evaluate().toBool());
    // MONTH(...) is still the function where units are words.
    cmp = parser.Parse(ds.get(), QStringLiteral("MONTH(BORN) = 1"), QString(),
                       poExpressions | poNatural, 0);
    EXPECT_TRUE(cmp->Evaluate().toBool());

    for (const char *bad : {"BORN = DAY", "BORN = NEXT", "BORN = NEXT DAY DAY", "ID GREATER 1",
                            "ID GREATER THAN OR 1", "BORN = @@0"}) {
        const Outcome o = evaluate(*ds, 1, QString::fromUtf8(bad), poExpressions | poNatural);
        EXPECT_TRUE(o.error.has_value()) << bad << " -> " << show(o);
    }
    // Without the natural option the words are field names.
    const Outcome o = evaluate(*ds, 1, QStringLiteral("BORN = NEXT DAY"), poExpressions);
    ASSERT_TRUE(o.error.has_value());
    EXPECT_EQ(o.error->toStdString(), "項目 'NEXT' が見つかりません");
    SetOCIFilterClock({});
}

TEST_F(FilterTest, FilteredDataSetShowsOnlyAcceptedRecords)
{
    ds->SetFilterText(QStringLiteral("PRICE > 6"));
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1, 2, 3, 4}));
    ds->SetFiltered(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1, 2}));
    // Backwards as well.
    std::vector<qint64> back;
    for (ds->Last(); !ds->Bof(); ds->Prior())
        back.push_back(ds->FieldByName("ID")->AsInteger());
    EXPECT_EQ(back, (std::vector<qint64>{2, 1}));
    ds->SetFilterText(QStringLiteral("NAME = 'a*'"));
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{2}));
    ds->SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1, 2}));
    // The dataset's own filter is the default filter.
    TOCIFilter *def = ds->Filters().FindFilter(QStringLiteral("vndefault"));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Text(), QStringLiteral("NAME = 'a*'"));
    EXPECT_TRUE(def->Active());
    def->SetText(QStringLiteral("ID = 4"));
    EXPECT_EQ(ds->Filter(), QStringLiteral("ID = 4"));
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{4}));
    def->SetActive(false);
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(visibleIds(*ds).size(), 4u);
}

TEST_F(FilterTest, NamedFiltersCombine)
{
    TOCIFilter *cheap = ds->Filters().Add();
    cheap->SetName(QStringLiteral("cheap"));
    cheap->SetText(QStringLiteral("PRICE < 15"));
    cheap->SetActive(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1, 4}));
    ds->SetFilterText(QStringLiteral("NAME LIKE 'A%'"));
    ds->SetFiltered(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1}));

    TOCIFilter *odd = ds->Filters().Add();
    odd->SetName(QStringLiteral("odd"));
    odd->SetOnFilterRecord(
        [](TDataSet *d, bool &accept) { accept = d->FieldByName("ID")->AsInteger() % 2 == 1; });
    odd->SetActive(true);
    ds->SetFiltered(false);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1}));
    cheap->SetActive(false);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1, 3}));
    EXPECT_EQ(ds->Filters().FindFilter(QStringLiteral("CHEAP")), cheap);
    EXPECT_TRUE(ds->Filters().GetAnyActive());
    odd->SetActive(false);
    EXPECT_FALSE(ds->Filters().GetAnyActive());
    EXPECT_EQ(visibleIds(*ds).size(), 4u);

    // Deleting the default filter switches the dataset's filtering off.
    ds->SetFiltered(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1}));
    ds->Filters().Delete(ds->Filters().IndexOf(ds->Filters().GetDefaultFilter()));
    EXPECT_FALSE(ds->Filtered());
    EXPECT_TRUE(ds->Filter().isEmpty());
    EXPECT_EQ(visibleIds(*ds).size(), 4u);
}

TEST_F(FilterTest, AssignCopiesAndKeepsOneRefresh)
{
    TOCIFilter *a = ds->Filters().Add();
    a->SetName(QStringLiteral("a"));
    a->SetText(QStringLiteral("ID > 2"));
    a->SetOptions(foCaseInsensitive);
    a->SetActive(true);
    TOCIFilter *b = ds->Filters().Add();
    b->Assign(*a);
    EXPECT_EQ(b->Name(), QStringLiteral("a"));
    EXPECT_EQ(b->Text(), QStringLiteral("ID > 2"));
    EXPECT_EQ(b->Options(), TFilterOptions(foCaseInsensitive));
    EXPECT_TRUE(b->Active());
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{3, 4}));
}

TEST_F(FilterTest, FailedFilterRefusesEveryRecordUntilChanged)
{
    int shown = 0;
    SetOCIFilterErrorHandler([&](const std::exception &) { ++shown; });
    TOCIFilter *f = ds->Filters().Add();
    f->SetText(QStringLiteral("TO_NUMBER(CODE) > 0"));
    f->SetActive(true);
    EXPECT_TRUE(visibleIds(*ds).empty());
    EXPECT_TRUE(f->Failed());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(visibleIds(*ds).empty());
    EXPECT_EQ(shown, 1);
    f->SetText(QStringLiteral("ID > 3"));
    EXPECT_FALSE(f->Failed());
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{4}));
    SetOCIFilterErrorHandler({});
}

TEST_F(FilterTest, BadFilterTextIsReportedToTheCaller)
{
    ds->SetFiltered(true);
    EXPECT_THROW(ds->SetFilterText(QStringLiteral("ID = ")), EOCIFilterError);
    ds->SetFilterText(QStringLiteral("ID = 2"));
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{2}));
}

TEST_F(FilterTest, FindRecordUsesTheFilterEvenWhenNotFiltered)
{
    ds->SetFilterText(QStringLiteral("FLAG"));
    ASSERT_FALSE(ds->Filtered());
    EXPECT_TRUE(ds->FindFirst());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_FALSE(ds->FindNext());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_TRUE(ds->FindPrior());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(ds->FindLast());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    // Navigation itself is not filtered.
    EXPECT_EQ(visibleIds(*ds).size(), 4u);
}

TEST_F(FilterTest, LocateAndLookupThroughTheLookupFilter)
{
    struct Loc {
        const char *fields;
        QVariant values;
        TLocateOptions options;
        qint64 expected; // 0: not found
    };
    const std::vector<Loc> cases = {
        {"NAME", QStringLiteral("Banana"), 0, 4},
        {"NAME", QStringLiteral("Ban"), 0, 0},
        {"NAME", QStringLiteral("Ban"), loPartialKey, 4},
        {"NAME", QStringLiteral("ban"), loPartialKey, 0},
        {"NAME", QStringLiteral("ap"), loPartialKey | loCaseInsensitive, 1},
        // the case-insensitive option holds without the partial key too
        {"NAME", QStringLiteral("APRICOT"), loCaseInsensitive, 2},
        {"NAME", QStringLiteral("APRICOT"), 0, 0},
        {"NAME;ID", QVariantList{QStringLiteral("Banana"), 4}, 0, 4},
        {"NAME;ID", QVariantList{QStringLiteral("Banana"), 1}, 0, 0},
        {"PRICE", 20, 0, 2},
        {"NAME", QVariant(), 0, 3},
        {"BORN", dt(2023, 12, 31), 0, 2},
        {"BORN", QStringLiteral("2023/12/31"), 0, 2},
        {"ID", QStringLiteral("3"), 0, 3},
        {"NAME", 5, 0, 0},
    };
    for (const Loc &c : cases) {
        ds->First();
        const bool found = ds->Locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.expected != 0) << c.fields << " " << c.values.toString().toStdString();
        if (found) {
            EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.expected) << c.fields;
        } else {
            EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1) << "stays put: " << c.fields;
        }
    }
    EXPECT_FALSE(ds->Filters().GetLookupFilter()->Active());
    EXPECT_EQ(visibleIds(*ds).size(), 4u);

    // A filtered dataset locates only among the records it shows.
    ds->SetFilterText(QStringLiteral("ID <> 4"));
    ds->SetFiltered(true);
    EXPECT_FALSE(ds->Locate(QStringLiteral("NAME"), QStringLiteral("Banana"), 0));
    ds->SetFiltered(false);

    goTo(*ds, 3);
    EXPECT_EQ(ds->Lookup(QStringLiteral("ID"), 2, QStringLiteral("NAME")).toString(),
              QStringLiteral("apricot"));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_FALSE(ds->Lookup(QStringLiteral("ID"), 9, QStringLiteral("NAME")).isValid());
    EXPECT_THROW(ds->Locate(QStringLiteral("NAME;ID"), QStringLiteral("x"), 0), EDatabaseError);
}

TEST_F(FilterTest, FiltersLetGoOfFieldsWhenTheDataSetCloses)
{
    ds->SetFilterText(QStringLiteral("ID = 2"));
    ds->SetFiltered(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{2}));
    ds->Close();
    EXPECT_FALSE(ds->Filters().GetDefaultFilter()->Prepared());
    ds->Open();
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{2}));
}

TEST(FilterLike, MatcherTable)
{
    struct L {
        const char *value, *mask;
        bool expected;
        bool ci = false;
    };
    const std::vector<L> cases = {
        {"", "%", true},
        {"", "%%", true},
        {"", "_", false},
        {"ABC", "", false},
        {"ABC", "A_C", true},
        {"ABCC", "%C", true},
        {"ABC", "%B", false},
        {"abc", "A%", false},
        {"abc", "A%", true, true},
        {"A_C", "A\\_C", true},
        {"ABC", "A\\_C", false},
        {"A\\", "A\\", true},
        {"AXXBXXC", "A%B%C", true},
        {"AXXBXX", "A%B%C", false},
    };
    for (const L &c : cases)
        EXPECT_EQ(vn::access::filter::StrLike(QString::fromLatin1(c.value),
                                              QString::fromLatin1(c.mask), c.ci, QLatin1Char('\\')),
                  c.expected)
            << c.value << " LIKE " << c.mask;
    // Many wildcards against a long value answer quickly.
    const QString value(5000, QLatin1Char('a'));
    QString mask;
    for (int i = 0; i < 200; ++i)
        mask += QStringLiteral("%a");
    mask += QLatin1Char('b');
    EXPECT_FALSE(vn::access::filter::StrLike(value, mask, false, QLatin1Char('\t')));
}

TEST(FilterCalcFields, FilterOnACalculatedFieldComputesItFirst)
{
    FilterDataSet ds(std::vector<MemDataSet::Column>{{"ID", ftInteger}, {"PRICE", ftFloat}});
    for (const auto &[name, type] :
         std::vector<std::pair<QString, TFieldType>>{{"ID", ftInteger}, {"PRICE", ftFloat}}) {
        auto f = CreateFieldOfType(type, 0);
        f->FieldName = name;
        ds.AddField(std::move(f));
    }
    auto total = CreateFieldOfType(ftFloat, 0);
    total->FieldName = QStringLiteral("TOTAL");
    total->FieldKind = fkCalculated;
    ds.AddField(std::move(total));
    ds.OnCalcFields = [](TDataSet *d) {
        d->FieldByName("TOTAL")->SetValue(d->FieldByName("PRICE")->AsFloat() * 2);
    };
    ds.AddRow({qint64(1), 10.5});
    ds.AddRow({qint64(2), 20.0});
    ds.AddRow({qint64(3), 1.0});
    ds.Open();
    ds.SetFilterText(QStringLiteral("TOTAL > 25"));
    ds.SetFiltered(true);
    EXPECT_EQ(visibleIds(ds), (std::vector<qint64>{2}));
}

TEST(FilterEvent, FindFirstAsksTheDataSetsOwnEvent)
{
    auto ds = makeFruit();
    ds->Open();
    ds->OnFilterRecord = [](TDataSet *d, bool &accept) {
        accept = d->FieldByName("ID")->AsInteger() >= 3;
    };
    EXPECT_TRUE(ds->FindFirst());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(visibleIds(*ds).size(), 4u);
    ds->SetFiltered(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{3, 4}));
}

TEST_F(FilterTest, FiltersCanStayOutOfCachedUpdateApplies)
{
    bool applying = false;
    ds->Filters().IsApplyingUpdates = [&] { return applying; };
    TOCIFilter *f = ds->Filters().Add();
    f->SetText(QStringLiteral("ID = 1"));
    f->SetUseInApplyUpdates(false);
    f->SetActive(true);
    EXPECT_TRUE(f->GetActive());
    applying = true;
    EXPECT_FALSE(f->GetActive());
    EXPECT_EQ(visibleIds(*ds).size(), 4u);
    f->SetUseInApplyUpdates(true);
    EXPECT_EQ(visibleIds(*ds), (std::vector<qint64>{1}));
}
