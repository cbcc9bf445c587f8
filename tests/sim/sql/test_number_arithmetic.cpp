// The arithmetic operators on numbers of few digits, done in 64 bits,
// against Decimal's arithmetic: the same stored bytes for every result the
// short way gives, and the short way declining whatever it cannot answer
// exactly (more digits, overflow, an inexact quotient, the ends of NUMBER's
// range, errors), which Decimal then answers. Through SQLite too: each
// operator's function against the general fold of the same two terms.
#include "engine/sql/sql.h"
#include "engine/types/values.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vnsim;

namespace {

// Decimal's answer: the stored bytes, or the error's code.
struct General {
    std::string bytes;
    int error = 0;
};

General generalResult(const std::string &a, char op, const std::string &b)
{
    try {
        const Decimal x = Decimal::parse(a), y = Decimal::parse(b);
        const Decimal r = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
        return {encodeNumber(r), 0};
    } catch (const OraError &e) {
        return {{}, e.code};
    }
}

std::optional<SmallNumber> smallOfText(const std::string &text)
{
    const std::string key = encodeNumber(Decimal::parse(text));
    return smallNumberOf(reinterpret_cast<const unsigned char *>(key.data()), key.size());
}

// The short way's answer: the bytes, or none when it declines.
std::optional<std::string> smallResult(const std::string &a, char op, const std::string &b)
{
    const auto x = smallOfText(a), y = smallOfText(b);
    if (!x || !y)
        return std::nullopt;
    const auto r = smallArithmetic(*x, *y, op);
    if (!r)
        return std::nullopt;
    unsigned char out[kSmallNumberBytes];
    return std::string(reinterpret_cast<const char *>(out), encodeSmallNumber(*r, out));
}

std::string textOfKey(const std::string &bytes)
{
    return bytes.size() > 1 && bytes[0] == 'N' ? Decimal::fromSortKey(bytes.substr(1)).toString() : "<not a number>";
}

const char *const kOperands[] = {
    "0", "1", "-1", "2", "-2", "9", "10", "-10", "99", "100", "12345",
    "999999999999999999", "-999999999999999999", "1000000000000000000", "-1000000000000000000",
    "999999999999999998", "500000000000000000", "-500000000000000001",
    "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
    "3037000499", "-3037000500", "4294967296",
    "12345678901234567890123456789012345678", "-99999999999999999999999999999999999999",
    ".5", "-.5", ".25", ".001", "-.001", "123.456", "-98.7654321", "12345678.9012345678",
    ".000000000000000001", "1e20", "-1e20", "2e-20", "1.5e100",
    "9e125", "-9e125", "9.99999999999999999e125", "1e-129", "-1e-129", "1e-130", "5e-130", "1e125",
};

const char kOps[] = {'+', '-', '*', '/'};

TEST(SmallNumberArithmetic, EveryAnswerIsDecimalsBytes)
{
    int answered = 0, declined = 0;
    for (const char *a : kOperands)
        for (const char *b : kOperands)
            for (const char op : kOps) {
                SCOPED_TRACE(std::string(a) + " " + op + " " + b);
                const General general = generalResult(a, op, b);
                const auto small = smallResult(a, op, b);
                if (!small) {
                    ++declined;
                    continue;
                }
                ++answered;
                EXPECT_EQ(general.error, 0) << "the short way answered where Decimal raises";
                EXPECT_EQ(*small, general.bytes) << textOfKey(*small) << " against " << textOfKey(general.bytes);
            }
    // Both ways are taken across the table.
    EXPECT_GT(answered, 1000);
    EXPECT_GT(declined, 500);
}

// What the short way must answer itself, and what it must leave to Decimal.
struct ShortCase {
    const char *a;
    char op;
    const char *b;
    const char *expected; // the short way's answer as text; nullptr: it declines
};

const ShortCase kShortCases[] = {
    {"1", '+', "1", "2"},
    {"0", '+', "0", "0"},
    {"-5", '+', "5", "0"},
    {"5", '-', "5", "0"},
    {"-1", '*', "0", "0"},
    {"999999999999999999", '+', "1", "1000000000000000000"},
    {"-999999999999999999", '-', "1", "-1000000000000000000"},
    {"999999999999999999", '+', "999999999999999999", "1999999999999999998"},
    {"-999999999999999999", '-', "999999999999999999", "-1999999999999999998"},
    {"3037000499", '*', "3037000499", "9223372030926249001"},
    {"3037000501", '*', "3037000501", nullptr}, // 9223372043000250001: past 64 bits
    {"-3037000500", '*', "3037000500", "-9223372037000250000"}, // 30370005 * 30370005 * 10^4
    {"999999999999999999", '*', "999999999999999999", nullptr},
    {"9223372036854775807", '+', "0", nullptr}, // 19 digits stored: Decimal's
    {"12345678901234567890123456789012345678", '+', "1", nullptr},
    {"123.456", '+', ".544", "124"},
    {"1e17", '+', "1", "100000000000000001"},
    {"1e20", '+', "1", nullptr}, // 21 digits
    {"1e20", '+', "2e-20", nullptr}, // 41 digits apart
    {".5", '*', ".5", ".25"},
    {"-98.7654321", '-', "1.2345679", "-100"},
    {"1", '/', "4", ".25"},
    {"-7", '/', "8", "-.875"},
    {"1", '/', "3", nullptr},
    {"2", '/', "3", nullptr},
    {"1", '/', "0", nullptr},
    {"0", '/', "5", "0"},
    {"1e125", '*', "9", "9E+125"},
    {"9e125", '+', "9e125", nullptr}, // ORA-01426
    {"1e125", '*', "10", nullptr},    // ORA-01426
    {"1e-129", '*', ".1", "1E-130"},
    {"1e-130", '*', ".1", nullptr}, // below the range: zero, as Decimal has it
};

TEST(SmallNumberArithmetic, AnswersWhatFitsAndDeclinesTheRest)
{
    for (const ShortCase &c : kShortCases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const auto small = smallResult(c.a, c.op, c.b);
        if (!c.expected) {
            EXPECT_FALSE(small.has_value()) << textOfKey(*small);
            continue;
        }
        ASSERT_TRUE(small.has_value());
        EXPECT_EQ(textOfKey(*small), c.expected);
        EXPECT_EQ(*small, generalResult(c.a, c.op, c.b).bytes);
    }
}

TEST(SmallNumberArithmetic, ReadsOnlyKeysAsEncodeNumberWritesThem)
{
    struct KeyCase {
        std::string bytes;
        std::optional<int64_t> m; // the mantissa read, if any
        int e;
    };
    const std::string pos = std::string("N\x03\x80\x03", 4), neg = std::string("N\x01\x7F\xFC", 4);
    const KeyCase cases[] = {
        {std::string("N\x02", 2), 0, 0},
        {pos + "123", 123, 0},
        {neg + "\xCE\xCD\xCC\xFF", -123, 0},
        {pos + "12", 12, 1},
        {pos + "120", std::nullopt, 0},            // a trailing zero
        {pos + "012", std::nullopt, 0},            // a leading zero
        {pos + "1a3", std::nullopt, 0},            // no digit
        {neg + "\xCE\xCD\xCC", std::nullopt, 0},   // no end mark
        {neg + "\xFF", std::nullopt, 0},           // no digits
        {std::string("N\x03\x80", 3), std::nullopt, 0},
        {pos + "1234567890123456789", std::nullopt, 0}, // 19 digits
        {std::string("D20240131120000"), std::nullopt, 0},
        {std::string("N"), std::nullopt, 0},
        {std::string("N\x02\x00", 3), std::nullopt, 0},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto r = smallNumberOf(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
        ASSERT_EQ(r.has_value(), c.m.has_value());
        if (r) {
            EXPECT_EQ(r->m, *c.m);
            EXPECT_EQ(r->e, c.e);
        }
    }
    // Every operand of the table that has at most 18 digits reads back as its value.
    for (const char *text : kOperands) {
        SCOPED_TRACE(text);
        const Decimal d = Decimal::parse(text);
        const auto small = smallOfText(text);
        EXPECT_EQ(small.has_value(), d.digits().size() <= 18);
        if (small) {
            unsigned char out[kSmallNumberBytes];
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), encodeSmallNumber(*small, out)),
                      encodeNumber(d));
        }
    }
}

TEST(SmallNumberArithmetic, EncodeIntegerIsEncodeNumber)
{
    for (const int64_t v : {int64_t(0), int64_t(1), int64_t(-1), int64_t(10), int64_t(-100), int64_t(123456789),
                            INT64_MAX, INT64_MIN, INT64_MIN + 1, int64_t(1000000000000000000)}) {
        std::string out = "left over";
        encodeInteger(v, out);
        EXPECT_EQ(out, encodeNumber(Decimal::fromInt(v))) << v;
    }
}

// Numbers bound as text: the short reading gives Decimal::parse's bytes,
// and leaves every other form (and every error) to it.
TEST(SmallNumberArithmetic, BoundTextReadsAsDecimalReadsIt)
{
    const struct {
        std::string text;
        bool small; // the short reading answers
    } cases[] = {
        {"0", true}, {"-0", true}, {"000", true}, {"7", true}, {"-7", true}, {"10", true}, {"-1000", true},
        {"12.50", true}, {"-.5", true}, {".5", true}, {"5.", true}, {"0.000100", true}, {"-00.0100", true},
        {"123456789012345678", true}, {"-999999999999999999", true}, {"0000000000000000000001", true},
        {"1234567890.12345678", true}, {"1234567890123456789", false}, {"9223372036854775808", false},
        {"12345678901234567890123456789012345678", false}, {"1000000000000000000", false},
        {"1e3", false}, {" 1", false}, {"1 ", false}, {"+1", false}, {"", false}, {"-", false}, {".", false},
        {"-.", false}, {"1.2.3", false}, {"abc", false}, {"1-", false}, {"0x10", false},
        // The ends of the range: 1E-130 is kept, less is zero; 1E126 is too large.
        {"." + std::string(129, '0') + "1", true}, {"." + std::string(130, '0') + "1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto small = smallNumberOfText(c.text);
        ASSERT_EQ(small.has_value(), c.small);
        if (!small)
            continue;
        unsigned char out[kSmallNumberBytes];
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), encodeSmallNumber(*small, out)),
                  encodeNumber(Decimal::parse(c.text)));
    }
}

// ---- the operators' functions in SQLite

struct QuietHost : FnHost {
    std::string fnUser() const override { return "SCOTT"; }
    int64_t fnUid() const override { return 100; }
    std::string fnSchema() const override { return "SCOTT"; }
    std::string fnDateFormat() const override { return "DD-MON-RR"; }
    int fnSid() const override { return 1; }
    std::string fnContext(const std::string &, const std::string &) const override { return {}; }
    Decimal fnNextval(const std::string &) override { return Decimal::fromInt(1); }
    Decimal fnCurrval(const std::string &) override { return Decimal::fromInt(1); }
    int fnVersion() const override { return 100200; }
};

class OperatorFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        registerFunctions(db_, &host_);
    }
    void TearDown() override { sqlite3_close(db_); }

    // One function's call on two bound operands: the bytes (a blob's, or
    // "null"), or the error's text.
    std::string call(const std::string &sql, const std::function<void(sqlite3_stmt *)> &bind)
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            return "prepare: " + std::string(sqlite3_errmsg(db_));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
        bind(raw);
        if (sqlite3_step(raw) != SQLITE_ROW)
            return "error: " + std::string(sqlite3_errmsg(db_));
        if (sqlite3_column_type(raw, 0) == SQLITE_NULL)
            return "null";
        return std::string(static_cast<const char *>(sqlite3_column_blob(raw, 0)), size_t(sqlite3_column_bytes(raw, 0)));
    }

    QuietHost host_;
    sqlite3 *db_ = nullptr;
};

// An operand as SQLite may hand it over.
struct Operand {
    const char *name;
    std::function<void(sqlite3_stmt *, int)> bind;
};

Operand number(const char *text)
{
    return {text, [t = std::string(text)](sqlite3_stmt *st, int i) {
                const std::string b = encodeNumber(Decimal::parse(t));
                sqlite3_bind_blob(st, i, b.data(), int(b.size()), SQLITE_TRANSIENT);
            }};
}

Operand integer(int64_t v, const char *name)
{
    return {name, [v](sqlite3_stmt *st, int i) { sqlite3_bind_int64(st, i, v); }};
}

Operand blob(const char *name, std::string bytes)
{
    return {name, [bytes](sqlite3_stmt *st, int i) {
                sqlite3_bind_blob(st, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            }};
}

// A number bound by a client is stored as Decimal would encode its text, or
// refused with its error.
TEST_F(OperatorFunctions, BoundNumbersAreStoredAsDecimalEncodesThem)
{
    for (const std::string &text : std::vector<std::string>{"0", "-0", "42", "-42", "12.50", "0.000100", "-999999999999999999",
                                   "1234567890123456789", "9223372036854775808", "1e3", " 7 ", "+7",
                                   "1" + std::string(126, '0'), "." + std::string(130, '0') + "1", "x", "1.2.3"}) {
        SCOPED_TRACE(text);
        Value v;
        v.kind = ValueKind::Number;
        v.text = text;
        std::string expected, bound;
        try {
            expected = encodeNumber(Decimal::parse(text));
        } catch (const OraError &e) {
            expected = "ORA-" + std::to_string(e.code);
        }
        try {
            bound = call("SELECT ?1", [&](sqlite3_stmt *st) { bindValue(st, 1, v); });
        } catch (const OraError &e) {
            bound = "ORA-" + std::to_string(e.code);
        }
        EXPECT_EQ(bound, expected);
    }
}

TEST_F(OperatorFunctions, AnswerAsTheGeneralFoldDoes)
{
    Date day;
    day.year = 2024;
    day.month = 2;
    day.day = 29;
    day.hour = 13;
    std::vector<Operand> operands = {
        number("0"), number("1"), number("-1"), number("999999999999999999"), number("-999999999999999999"),
        number("9223372036854775807"), number("12345678901234567890123456789012345678"), number(".5"),
        number("-123.456"), number("9e125"), number("1e-130"), number("4"), number("3"),
        integer(0, "integer 0"), integer(7, "integer 7"), integer(-999999999999999999, "integer -(10^18-1)"),
        integer(1000000000000000000, "integer 10^18"), integer(INT64_MAX, "integer max"),
        integer(INT64_MIN, "integer min"),
        {"real 2.5", [](sqlite3_stmt *st, int i) { sqlite3_bind_double(st, i, 2.5); }},
        {"text 12", [](sqlite3_stmt *st, int i) { sqlite3_bind_text(st, i, "12", -1, SQLITE_TRANSIENT); }},
        {"text x", [](sqlite3_stmt *st, int i) { sqlite3_bind_text(st, i, "x", -1, SQLITE_TRANSIENT); }},
        {"null", [](sqlite3_stmt *st, int i) { sqlite3_bind_null(st, i); }},
        blob("date", encodeDate(day)),
        blob("timestamp", encodeDate(day, true)),
    };
    const struct {
        const char *fn;
        char op;
    } functions[] = {{"vn_add", foldop::add}, {"vn_sub", foldop::subtract}, {"vn_mul", foldop::multiply},
                     {"vn_div", foldop::divide}};
    int numbers = 0, errors = 0, nulls = 0;
    for (const auto &f : functions)
        for (const Operand &a : operands)
            for (const Operand &b : operands) {
                SCOPED_TRACE(std::string(f.fn) + "(" + a.name + ", " + b.name + ")");
                const auto bind = [&](sqlite3_stmt *st) {
                    a.bind(st, 1);
                    b.bind(st, 2);
                };
                const std::string direct = call(std::string("SELECT ") + f.fn + "(?1, ?2)", bind);
                const std::string folded = call(std::string("SELECT vn_fold('") + f.op + "', ?1, ?2)", bind);
                EXPECT_EQ(direct, folded);
                numbers += !direct.empty() && direct[0] == 'N';
                errors += direct.rfind("error: ORA-", 0) == 0;
                nulls += direct == "null";
            }
    // Numbers, errors (ORA-01426, ORA-01476, ORA-01722, ORA-00975...) and
    // NULLs all came out of the table.
    EXPECT_GT(numbers, 1000);
    EXPECT_GT(errors, 50);
    EXPECT_GT(nulls, 100);
}

} // namespace

namespace {

// Chains of three terms and more: vn_fold over the terms themselves against
// vn_fold_over their list, which folds each step as the operator's function.
TEST_F(OperatorFunctions, ChainsAnswerAsTheirListsDo)
{
    Date day;
    day.year = 1999;
    day.month = 12;
    day.day = 31;
    const Operand null = {"null", [](sqlite3_stmt *st, int i) { sqlite3_bind_null(st, i); }};
    const struct {
        std::string ops;
        std::vector<Operand> terms;
    } chains[] = {
        {"++", {number("1"), number("2"), number("3")}},
        {"+-*/", {number("10"), number("-2.5"), integer(7, "integer 7"), number("4"), number("8")}},
        {"++", {number("999999999999999999"), number("1"), number("1e20")}},
        {"**", {number("999999999"), number("999999999"), number("999999999")}},
        {"*/", {number("3"), number("1"), number("3")}},
        {"//", {number("1"), number("3"), number("3")}},
        {"/+", {number("1"), number("0"), null}},
        {"+/", {number("1"), null, number("0")}},
        {"++", {number("1"), number("12345678901234567890123456789012345678"), number("1")}},
        {"--", {number("9e125"), number("-9e125"), number("1")}},
        {"**", {number("1e-100"), number("1e-29"), number(".1")}},
        {"++", {blob("date", encodeDate(day)), number("1"), number(".5")}},
        {"++", {number("1"), blob("date", encodeDate(day)), blob("date", encodeDate(day))}},
        {"++", {number("1"), {"text 2", [](sqlite3_stmt *st, int i) { sqlite3_bind_text(st, i, "2", -1, SQLITE_TRANSIENT); }},
                number("3")}},
        {"||", {number("1"), number("2"), number("3")}},
        {"+|", {number("1"), number("2"), number("3")}},
    };
    for (const auto &c : chains) {
        std::string params, names;
        for (size_t i = 0; i < c.terms.size(); ++i) {
            params += ", ?" + std::to_string(i + 1);
            names += std::string(i ? " " : "") + c.terms[i].name;
        }
        SCOPED_TRACE(c.ops + ": " + names);
        const auto bind = [&](sqlite3_stmt *st) {
            for (size_t i = 0; i < c.terms.size(); ++i)
                c.terms[i].bind(st, int(i + 1));
        };
        const std::string folded = call("SELECT vn_fold('" + c.ops + "'" + params + ")", bind);
        const std::string listed =
            call("SELECT vn_fold_over('" + c.ops + "', vn_fold_list(" + params.substr(2) + "))", bind);
        EXPECT_EQ(folded, listed);
        EXPECT_NE(folded.rfind("prepare:", 0), 0u) << folded;
    }
}

} // namespace

namespace {

// SUM and AVG, as aggregates and over a moving window, against Decimal
// adding the rows in their order: rows of few digits, rows past them
// (after which the sum's steps are Decimal's, rounding included), NULLs and
// numbers as text.
TEST_F(OperatorFunctions, SumsAndAveragesAsDecimalAddsRowByRow)
{
    const char *const kNull = nullptr;
    // Each moving window of two rows is their sum as one addition rounds,
    // whatever rows left before (1 after 1e45 + 1 lost its digit).
    const std::vector<std::vector<const char *>> sets = {
        {"1", "2", "3", "-4.25", ".001"},
        {"999999999999999999", "999999999999999999", "999999999999999999", "-1"},
        {"5", "12345678901234567890123456789012345678", "7", "-2"},
        {"1e45", "1", "1", "1"},
        {"1", "1", "1e45", "1", "-1e45"},
        {"1e125", "-1e125", "9e125", "1"},
        {"9e125", "1e125"}, // ORA-01426
        {kNull, "3", kNull, "4"},
        {kNull, kNull},
        {"'5'", "1", "'2.5'"},
        {"1", "'x'"}, // ORA-01722
    };
    const auto exec = [&](const std::string &sql) {
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    };
    const auto literal = [](const char *v) -> std::string {
        if (!v)
            return "NULL";
        if (v[0] == '\'')
            return v;
        return blobLiteral(encodeNumber(Decimal::parse(v)));
    };
    const auto decimalOfRow = [](const char *v) {
        return Decimal::parse(v[0] == '\'' ? std::string(v + 1, std::strlen(v) - 2) : std::string(v));
    };
    // Decimal's answer over rows [from, to): the bytes, "null" or the error's code.
    const auto expected = [&](const std::vector<const char *> &rows, size_t from, size_t to, bool avg) {
        try {
            Decimal sum;
            int64_t count = 0;
            for (size_t i = from; i < to; ++i)
                if (rows[i]) {
                    sum = sum + decimalOfRow(rows[i]);
                    ++count;
                }
            if (count == 0)
                return std::string("null");
            return encodeNumber(avg ? sum / Decimal::fromInt(count) : sum);
        } catch (const OraError &e) {
            char code[16];
            std::snprintf(code, sizeof code, "ORA-%05d", e.code);
            return std::string(code);
        }
    };
    const auto got = [&](const std::string &sql) {
        const std::string r = call(sql, [](sqlite3_stmt *) {});
        return r.rfind("error: ORA-", 0) == 0 ? r.substr(7, 9) : r;
    };
    for (const std::vector<const char *> &rows : sets) {
        std::string names;
        for (const char *v : rows)
            names += std::string(v ? v : "null") + " ";
        SCOPED_TRACE(names);
        exec("DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER PRIMARY KEY, v)");
        for (size_t i = 0; i < rows.size(); ++i)
            exec("INSERT INTO t VALUES (" + std::to_string(i) + ", " + literal(rows[i]) + ")");
        EXPECT_EQ(got("SELECT vn_sum(v) FROM (SELECT v FROM t ORDER BY id)"), expected(rows, 0, rows.size(), false));
        EXPECT_EQ(got("SELECT vn_avg(v) FROM (SELECT v FROM t ORDER BY id)"), expected(rows, 0, rows.size(), true));
        // A window of the row and the one before it: each row is added once
        // and taken away once. Where a window's answer is an error, the
        // statement's is the first such.
        std::string windowExpected;
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string one = expected(rows, i ? i - 1 : 0, i + 1, false);
            if (one.rfind("ORA-", 0) == 0) {
                windowExpected = one;
                break;
            }
            windowExpected += one + "|";
        }
        std::string window;
        sqlite3_stmt *raw = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_,
                                     "SELECT vn_sum(v) OVER (ORDER BY id ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) "
                                     "FROM t ORDER BY id",
                                     -1, &raw, nullptr),
                  SQLITE_OK);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            window += (sqlite3_column_type(raw, 0) == SQLITE_NULL
                           ? std::string("null")
                           : std::string(static_cast<const char *>(sqlite3_column_blob(raw, 0)),
                                         size_t(sqlite3_column_bytes(raw, 0)))) +
                      "|";
        if (rc != SQLITE_DONE)
            window = std::string(sqlite3_errmsg(db_)).substr(0, 9);
        EXPECT_EQ(window, windowExpected);
    }
}

} // namespace
