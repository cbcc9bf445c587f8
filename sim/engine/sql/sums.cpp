// SUM and AVG (vn_sum, vn_avg) over decimals, as aggregates and window
// functions: numbers, or intervals as their months or seconds.
#include "engine/sql/functions_p.h"
#include "engine/types/interval.h"

#include <optional>
#include <string>

namespace vnsim {

namespace {

// A sum as it goes, for one group or window.
struct SumState {
    Decimal sum;
    int64_t count = 0;
    bool init = false;
    ValueKind kind = ValueKind::Number; // intervals add up as their months or seconds
    // While every row was a number of few digits and every step exact, the
    // sum is held in 64 bits (sum stays zero); from the first row that is
    // not, in sum, from that value on, so the steps are Decimal's own.
    bool small = true;
    SmallNumber smallSum;
};

Decimal sumDecimalOf(const SmallNumber &v)
{
    unsigned char bytes[kSmallNumberBytes];
    const size_t n = encodeSmallNumber(v, bytes);
    return Decimal::fromSortKey(std::string(reinterpret_cast<const char *>(bytes) + 1, n - 1));
}

// The row's number added (op '+') or taken away ('-') in 64 bits; false
// when the sum is not held so (any more), and the row goes through Decimal.
bool smallSummand(SumState *s, sqlite3_value *v, char op)
{
    if (!s->small)
        return false;
    SmallNumber term;
    std::optional<SmallNumber> r;
    if ((s->count == 0 || s->kind == ValueKind::Number) && smallOperand(v, term))
        r = smallArithmetic(s->smallSum, term, op);
    if (!r) {
        s->small = false;
        s->sum = sumDecimalOf(s->smallSum);
        return false;
    }
    s->smallSum = *r;
    s->kind = ValueKind::Number;
    return true;
}

// What one row adds: a number, or an interval of the kind the sum has.
Decimal summand(SumState *s, const V &v)
{
    if (s->count == 0)
        s->kind = isInterval(v) ? v.kind : ValueKind::Number;
    if (isInterval(v) || s->kind != ValueKind::Number) {
        if (v.kind != s->kind) {
            V want;
            want.kind = s->kind;
            throw oraError(932, {typeNameOf(want), typeNameOf(v)});
        }
        return v.num;
    }
    return toNumber(v);
}

SumState *sumState(sqlite3_context *ctx)
{
    auto **p = static_cast<SumState **>(sqlite3_aggregate_context(ctx, sizeof(SumState *)));
    if (!p)
        return nullptr;
    if (!*p)
        *p = new SumState();
    return *p;
}

// A row into the sum, or out of it again as a window moves on.
void sumRow(sqlite3_context *ctx, sqlite3_value *value, bool adding)
{
    try {
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return;
        SumState *s = sumState(ctx);
        if (!smallSummand(s, value, adding ? '+' : '-')) {
            V v = fromSqlite(value);
            if (v.isNull())
                return;
            s->sum = adding ? s->sum + summand(s, v) : s->sum - summand(s, v);
        }
        s->count += adding ? 1 : -1;
    } catch (const OraError &e) {
        sqlite3_result_error(ctx, e.message.c_str(), -1);
    }
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sumRow(ctx, argv[0], true);
}

void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sumRow(ctx, argv[0], false);
}

void sumValue(sqlite3_context *ctx, bool avg, bool final)
{
    auto **p = static_cast<SumState **>(sqlite3_aggregate_context(ctx, 0));
    SumState *s = p ? *p : nullptr;
    if (!s || s->count == 0)
        sqlite3_result_null(ctx);
    else {
        try {
            const Decimal sum = s->small ? sumDecimalOf(s->smallSum) : s->sum;
            const Decimal r = avg ? sum / Decimal::fromInt(s->count) : sum;
            toSqlite(ctx, s->kind == ValueKind::IntervalYM   ? intervalYM(r)
                          : s->kind == ValueKind::IntervalDS ? intervalDS(r.round(9))
                                                             : numberV(r));
        } catch (const OraError &e) {
            sqlite3_result_error(ctx, e.message.c_str(), -1);
        }
    }
    if (final && s) {
        delete s;
        *p = nullptr;
    }
}

} // namespace

void registerSumFunctions(sqlite3 *db)
{
    sqlite3_create_window_function(
        db, "vn_sum", 1, SQLITE_UTF8, nullptr, sumStep,
        [](sqlite3_context *c) { sumValue(c, false, true); },
        [](sqlite3_context *c) { sumValue(c, false, false); }, sumInverse, nullptr);
    sqlite3_create_window_function(
        db, "vn_avg", 1, SQLITE_UTF8, nullptr, sumStep,
        [](sqlite3_context *c) { sumValue(c, true, true); },
        [](sqlite3_context *c) { sumValue(c, true, false); }, sumInverse, nullptr);
}

} // namespace vnsim
