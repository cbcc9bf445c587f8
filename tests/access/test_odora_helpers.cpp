/*
 * Table tests for the standalone helpers: the conversion of version text to a number, LIKE-style
 * mask matching, the search for the last occurrence of a substring, the comparison of variant
 * values, and the raising and formatting of errors. Each table runs its cases under SCOPED_TRACE,
 * so a failure names the input that broke.
 */
#include "access/odora.h"

#include <QDateTime>
#include <QObject>

#include <gtest/gtest.h>

using namespace vn::access;

TEST(OCIVersionToNumber, Table)
{
    struct Case {
        QString text;
        qint64 number;
    };
    // Each dot-separated part takes two decimal digits, up to five parts. For example, 9.2.0.1.0
    // gives 9*10^8 + 2*10^6 + 0*10^4 + 1*10^2 + 0 = 902000100. Blanks are trimmed, a part that is
    // not a number counts as 0 ("x.1" gives 1000000), and a sixth part is ignored.
    const Case cases[] = {
        {"", 0},
        {" 9 . 2", 902000000},
        {"9.2.0.1.0", 902000100},
        {"8.0", 800000000},
        {"8.1.7.0.0", 801070000},
        {"8.0.6", 800060000},
        {"7.3.4.0.0", 703040000},
        {"10.2.0.1.0", 1002000100},
        {"11.1", 1101000000},
        // Releases from 22 on need more than 32 bits.
        {"23.4.0.24.5", 2304002405},
        {"x.1", 1000000},
        {"9.2.0.1.0.7", 902000100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OCIVersionToNumber(c.text), c.number);
    }
    // A large release must still compare above the 8.0 threshold rather than wrap around.
    EXPECT_GE(OCIVersionToNumber("23.4"), OCIVersion80);
}

TEST(OCIStrLike, Table)
{
    struct Case {
        QString value, mask;
        bool ignoreCase;
        bool match;
    };
    // % matches any run, including an empty one, and _ matches exactly one character. A backslash
    // makes the next character literal. An empty mask matches nothing, not even when % would match
    // the empty value. The ignoreCase flag folds case on both sides.
    const Case cases[] = {
        {"anything", "%", false, true},
        {"", "%", false, true},
        {"", "%%", false, true},
        {"", "A", false, false},
        {"ABC", "", false, false},
        {"ABC", "A_C", false, true},
        {"ABBC", "A_C", false, false},
        {"A_C", "A\\_C", false, true},
        {"ABC", "A\\_C", false, false},
        {"ABCC", "%C", false, true},
        {"ABCD", "%C", false, false},
        {"ABC", "abc", false, false},
        {"ABC", "abc", true, true},
        {"abc", "A%", true, true},
        {"ABC", "A%_", false, true},
        {"A", "A%_", false, false},
        {"A%B", "A\\%B", false, true},
        {"AXB", "A\\%B", false, false},
        {"XAYBZ", "%A%B%", false, true},
        {"XAYZ", "%A%B%", false, false},
        // A trailing escape character stands for itself.
        {"AB\\", "AB\\", false, true},
        {"MISSISSIPPI", "M%SS%PI", false, true},
        {"MISSISSIPPI", "M%SS%PX", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.value + " LIKE " + c.mask).toStdString());
        EXPECT_EQ(OCIStrLike(c.value, c.mask, c.ignoreCase), c.match);
    }
}

TEST(OCIStrLike, OwnWildcardsAndNoEscape)
{
    // The last three arguments are the wildcard for many characters, the wildcard for one
    // character and the escape character. A null QChar disables escaping, so the backslash becomes
    // ordinary, and % and _ lose their meaning.
    EXPECT_TRUE(OCIStrLike("ABC", "A*", false, '*', '?', QChar()));
    EXPECT_TRUE(OCIStrLike("ABC", "A?C", false, '*', '?', QChar()));
    EXPECT_TRUE(OCIStrLike("A\\C", "A\\C", false, '*', '?', QChar()));
    EXPECT_FALSE(OCIStrLike("A%C", "A_C", false, '*', '?', QChar()));
}

TEST(OCIStrLike, ManyWildcardsStayFast)
{
    // The 30 "%A" pairs each match anywhere among 5000 A's, and the final B never matches. A
    // search that retried every split point of every % would take far too long, so this case only
    // finishes if the matching is bounded.
    const QString value(5000, QLatin1Char('A'));
    const QString mask = QString("%A").repeated(30) + "B";
    EXPECT_FALSE(OCIStrLike(value, mask));
}

TEST(StrRPos, Table)
{
    // Returns the start index of the last occurrence, so "bc" in "abcabc" gives 4. An empty
    // haystack or an empty needle gives -1.
    EXPECT_EQ(StrRPos("abcabc", "bc"), 4);
    EXPECT_EQ(StrRPos("abcabc", "x"), -1);
    EXPECT_EQ(StrRPos("", "x"), -1);
    EXPECT_EQ(StrRPos("abc", ""), -1);
    EXPECT_EQ(StrRPos("abc", "abc"), 0);
}

TEST(OCIVarEqual, Table)
{
    const QDateTime t0(QDate(2024, 5, 1), QTime(12, 0, 0, 0));
    struct Case {
        const char *name;
        QVariant a, b;
        bool equal;
    };
    // Date-times up to 1.0 s apart count as equal in either order. Doubles count as equal within
    // about 1e-10. Values of different types, such as int 1 and double 1.0, are unequal. An empty
    // QVariant is distinct from OCINullVariant, and strings compare case-sensitively.
    const Case cases[] = {
        {"dates 0.9 s apart", t0, t0.addMSecs(900), true},
        {"dates 1.0 s apart", t0, t0.addMSecs(1000), true},
        {"dates 1.1 s apart", t0, t0.addMSecs(1100), false},
        {"dates 0.9 s apart the other way", t0.addMSecs(900), t0, true},
        {"integer 1 and double 1.0", QVariant(1), QVariant(1.0), false},
        {"doubles within 1e-10", QVariant(1.0), QVariant(1.0 + 5e-11), true},
        {"doubles 1e-9 apart", QVariant(1.0), QVariant(1.0 + 1e-9), false},
        {"two empties", QVariant(), QVariant(), true},
        {"two nulls", OCINullVariant(), OCINullVariant(), true},
        {"empty and null", QVariant(), OCINullVariant(), false},
        {"null and a string", OCINullVariant(), QVariant(QString("x")), false},
        {"equal strings", QVariant(QString("ab")), QVariant(QString("ab")), true},
        {"strings differing in case", QVariant(QString("ab")), QVariant(QString("AB")), false},
        {"equal integers", QVariant(7), QVariant(7), true},
        {"different integers", QVariant(7), QVariant(8), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OCIVarEqual(c.a, c.b), c.equal);
    }
}

TEST(OCIDBError, ComponentNamePrefixesTheText)
{
    QObject named;
    named.setObjectName("DB1");
    QObject unnamed;
    try {
        // The call always throws, so FAIL is reached only if it returns. The object's name and ":
        // " prefix the message, and an unnamed object adds nothing.
        OCIDBError("内部エラー($151)", &named);
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "DB1: 内部エラー($151)");
    }
    try {
        OCIDBError("内部エラー($151)", &unnamed);
        FAIL();
    } catch (const EOCIErrorBase &e) {
        EXPECT_EQ(e.message(), "内部エラー($151)");
    }
}

TEST(OCIDBErrorFmt, ArgumentsWithoutPlaceholderAreIgnored)
{
    try {
        // An argument with no matching placeholder is dropped silently rather than appended.
        OCIDBErrorFmt("内部エラー($116)", {QString("OCILobErase")});
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "内部エラー($116)");
    }
    // %s and %d take the arguments in order, and %% yields a single %.
    EXPECT_EQ(OCIFormat("変数 %s にセットした値 %d が無効です。", {QString("A"), 0}),
              "変数 A にセットした値 0 が無効です。");
    EXPECT_EQ(OCIFormat("100%% [%s]", {QString("x")}), "100% [x]");
}
