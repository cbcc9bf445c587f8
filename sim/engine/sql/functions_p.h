#pragma once
// What the files of the built-in functions share.
#include "engine/types/numbermath.h"
#include "engine/types/values.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_context;

namespace vnsim {

// Where each character of a UTF-8 text starts, and its end.
inline std::vector<size_t> charStarts(const std::string &s)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            out.push_back(i);
    out.push_back(s.size());
    return out;
}

// A UTF-8 text's length in characters.
inline size_t charLength(const std::string &s)
{
    return charStarts(s).size() - 1;
}

// SQL's character values hold 4000 bytes of their character set: the
// database's (AL32UTF8), or AL16UTF16 for national text.
constexpr size_t kSqlTextBytes = 4000;

// The bytes in AL16UTF16 of the character whose UTF-8 starts with `lead`:
// four beyond the basic plane, else two.
inline size_t nationalCharBytes(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : 2;
}

// A UTF-8 text's length in bytes of its character set.
inline size_t sqlTextBytes(std::string_view s, bool national)
{
    if (!national)
        return s.size();
    size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            n += nationalCharBytes(static_cast<unsigned char>(c));
    return n;
}


// a op b for the arithmetic operators (+ - * /), dates and intervals
// included, as the operator's function answers it.
V numericResult(const V &a, const V &b, char op);

// An operand of an arithmetic operator as a SmallNumber: a stored number
// of few digits, or an integer SQLite computed (LEVEL, ROWNUM) as
// fromSqlite would read it; false for anything else.
bool smallOperand(sqlite3_value *v, SmallNumber &out);

// v as the function's result, in encodeNumber's bytes.
void resultSmallNumber(sqlite3_context *ctx, const SmallNumber &v);

// vn_sum and vn_avg on a connection (sql/sums.cpp).
void registerSumFunctions(sqlite3 *db);

// SUM and AVG over rows that come and go, for a window computed outside
// SQLite's own frames: the same steps, so the same digits, as vn_sum's.
struct SumState;
class WindowSum {
public:
    WindowSum();
    ~WindowSum();
    WindowSum(const WindowSum &) = delete;
    WindowSum &operator=(const WindowSum &) = delete;
    // Throw OraError as the sum's steps do; a NULL is passed over.
    void add(sqlite3_value *v);
    void remove(sqlite3_value *v);
    void clear();
    // The sum (or average) of the rows held into ctx; NULL for none.
    void result(sqlite3_context *ctx, bool avg);

private:
    std::unique_ptr<SumState> s_;
};

// EXP, LN, SQRT, the trigonometric and hyperbolic functions of a value: a
// NUMBER's to its every digit, a binary one's in binary (sql/statistics.cpp).
V numberFunctionValue(NumberFunction f, const V &x);
// LOG(a, b) ('l'), ATAN2(a, b) ('a') and POWER(a, b) of a non-integer b ('p').
V numberFunctionValue2(char which, const V &a, const V &b);

// VARIANCE, STDDEV and their _POP and _SAMP forms (sql/statistics.cpp).
void registerStatistics(sqlite3 *db);

// SQLite's own order of two stored values that are not NULL, as ORDER BY
// sorts the encodings: numbers, then text, then blobs (sql/keepfirst.cpp).
int storedValueOrder(sqlite3_value *a, sqlite3_value *b);

// vn_percentile: PERCENTILE_CONT, PERCENTILE_DISC and MEDIAN (sql/percentiles.cpp).
void registerPercentiles(sqlite3 *db);

// vn_keep: agg(x) KEEP (DENSE_RANK FIRST|LAST ORDER BY ...) (sql/keepfirst.cpp).
void registerKeep(sqlite3 *db);

// UPPER, LOWER and INITCAP of text in any script (sql/lettercase.cpp).
std::string upperLetters(const std::string &s);
std::string lowerLetters(const std::string &s);
std::string initcapLetters(const std::string &s);

// vn_single_row: a scalar subquery's one value, ORA-01427 for more
// (sql/singlerow.cpp).
void registerSingleRow(sqlite3 *db);

// vn_range_frame: analytic functions over RANGE frames with an offset
// (sql/rangeframes.cpp).
void registerRangeFrames(sqlite3 *db, FnHost *host);

// A function's failure as SQLite reports it: Oracle's record, or an
// internal error for anything else.
void failedCall(sqlite3_context *ctx, const std::exception &e);

} // namespace vnsim
