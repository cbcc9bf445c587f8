// SUM and AVG (vn_sum, vn_avg) over decimals, as aggregates and window
// functions: numbers, or intervals as their months or seconds.
#include "engine/sql/functions_p.h"
#include "engine/types/binfloat.h"
#include "engine/types/interval.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vnsim {

// A sum of numbers that never rounds: fixed point over every digit a NUMBER
// can hold (its last digit is at most 10^-169 down, its first below 10^126),
// with room above for the carries of as many rows as a count can hold. Base
// 10^18 limbs, least significant first; a negative sum is its ten's
// complement, so adding and taking away are the same carry loops whatever
// the signs.
class ExactSum {
public:
    // Adds d, or takes it away.
    void add(const Decimal &d, bool takeAway)
    {
        std::array<uint64_t, kLimbs> term{};
        const std::string &digits = d.digits();
        for (size_t i = 0; i < digits.size(); ++i) {
            // The digit's place, counted from this sum's last one.
            const int place = d.exponent() - 1 - int(i) + kFractionDigits;
            term[size_t(place / kLimbDigits)] += uint64_t(digits[i] - '0') * kPowers[place % kLimbDigits];
        }
        if (d.isNegative() != takeAway)
            subtract(term);
        else
            addLimbs(term);
    }

    // The sum as a NUMBER holds it: rounded as arithmetic rounds, ORA-01426
    // above the range; rounded tells whether that lost a digit.
    Decimal value(bool &rounded) const
    {
        const bool negative = limbs_[kLimbs - 1] >= kBase / 2;
        std::array<uint64_t, kLimbs> magnitude = limbs_;
        if (negative) {
            magnitude = {};
            uint64_t borrow = 0;
            for (size_t i = 0; i < kLimbs; ++i) {
                const uint64_t take = limbs_[i] + borrow;
                borrow = take > 0 ? 1 : 0;
                magnitude[i] = take > 0 ? kBase - take : 0;
            }
        }
        std::string digits;
        digits.reserve(kLimbs * kLimbDigits);
        char limb[kLimbDigits + 1];
        for (size_t i = kLimbs; i-- > 0;) {
            std::snprintf(limb, sizeof limb, "%018llu", static_cast<unsigned long long>(magnitude[i]));
            digits += limb;
        }
        return Decimal::fromDigits(negative, std::move(digits), kIntegerDigits, rounded);
    }

private:
    static constexpr int kLimbDigits = 18;
    static constexpr uint64_t kBase = 1'000'000'000'000'000'000ULL;
    static constexpr int kFractionDigits = 180; // down to 10^-180
    static constexpr int kIntegerDigits = 162;  // up to 10^162, either sign below half of it
    static constexpr size_t kLimbs = (kFractionDigits + kIntegerDigits) / kLimbDigits;
    static constexpr std::array<uint64_t, kLimbDigits> kPowers = [] {
        std::array<uint64_t, kLimbDigits> p{};
        uint64_t v = 1;
        for (auto &x : p) {
            x = v;
            v *= 10;
        }
        return p;
    }();

    void addLimbs(const std::array<uint64_t, kLimbs> &term)
    {
        uint64_t carry = 0;
        for (size_t i = 0; i < kLimbs; ++i) {
            const uint64_t s = limbs_[i] + term[i] + carry;
            carry = s >= kBase ? 1 : 0;
            limbs_[i] = carry ? s - kBase : s;
        }
    }

    void subtract(const std::array<uint64_t, kLimbs> &term)
    {
        uint64_t borrow = 0;
        for (size_t i = 0; i < kLimbs; ++i) {
            const uint64_t take = term[i] + borrow;
            borrow = limbs_[i] < take ? 1 : 0;
            limbs_[i] = borrow ? limbs_[i] + kBase - take : limbs_[i] - take;
        }
    }

    std::array<uint64_t, kLimbs> limbs_{};
};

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
    // From the first step that loses digits (or a row taken away that takes
    // sum out of the range), the rows' exact sum too: taking a row away from
    // a rounded sum would leave digits of rows no longer there.
    std::unique_ptr<ExactSum> exact;
    // A row has been taken away since exact began: the value is exact's.
    bool fromExact = false;
    // BINARY_FLOAT and BINARY_DOUBLE rows (kind) add up as doubles; NaN and
    // the infinities are counted apart, so that a window can take them away
    // again.
    double binarySum = 0;
    int64_t nans = 0, positiveInfinities = 0, negativeInfinities = 0;
};

namespace {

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

// A row past the 64-bit sums. Until a row is taken away, sum adds row by
// row, rounding at each step and failing where it overflows, as a sum always
// has; after one, the value is the rows' exact sum, rounded once.
void sumDecimalRow(SumState *s, const Decimal &x, bool adding)
{
    if (s->exact) {
        s->exact->add(x, !adding);
        if (!adding)
            s->fromExact = true;
        else if (!s->fromExact)
            s->sum = s->sum + x;
        return;
    }
    bool rounded = false;
    bool outOfRange = false;
    Decimal r;
    try {
        r = s->sum.plus(adding ? x : -x, rounded);
    } catch (const OraError &e) {
        // Between one window's rows and the next's, what is left after a
        // row goes may be out of the range though neither window is.
        if (adding || e.code != 1426)
            throw;
        outOfRange = true;
    }
    if (rounded || outOfRange) {
        s->exact = std::make_unique<ExactSum>();
        s->exact->add(s->sum, false);
        s->exact->add(x, !adding);
        s->fromExact = !adding;
    }
    s->sum = r;
}

bool isBinaryKind(ValueKind k)
{
    return k == ValueKind::BinaryFloat || k == ValueKind::BinaryDouble;
}

void binarySummand(SumState *s, const V &v, bool adding)
{
    const double d = binaryValueOf(v);
    const int64_t step = adding ? 1 : -1;
    if (std::isnan(d))
        s->nans += step;
    else if (std::isinf(d))
        (d > 0 ? s->positiveInfinities : s->negativeInfinities) += step;
    else
        s->binarySum += adding ? d : -d;
    s->count += step;
    if (s->count == 0)
        s->binarySum = 0; // what taking rows away may have left over
}

// A row (not NULL) into the sum, or out of it again as a window moves on.
void sumRowOf(SumState *s, sqlite3_value *value, bool adding)
{
    // The sum of binary values is of their type (the argument of a binary
    // type is made so row by row before it arrives).
    if (s->count == 0 && sqlite3_value_type(value) == SQLITE_BLOB && sqlite3_value_bytes(value) > 0 &&
        isBinaryTag(*static_cast<const unsigned char *>(sqlite3_value_blob(value)))) {
        s->kind = *static_cast<const unsigned char *>(sqlite3_value_blob(value)) == 'F' ? ValueKind::BinaryFloat
                                                                                       : ValueKind::BinaryDouble;
        s->small = false;
    }
    if (isBinaryKind(s->kind)) {
        const V v = fromSqlite(value);
        if (!v.isNull())
            binarySummand(s, v, adding);
        return;
    }
    if (!smallSummand(s, value, adding ? '+' : '-')) {
        V v = fromSqlite(value);
        if (v.isNull())
            return;
        sumDecimalRow(s, summand(s, v), adding);
    }
    s->count += adding ? 1 : -1;
}

void sumRow(sqlite3_context *ctx, sqlite3_value *value, bool adding)
{
    try {
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return;
        sumRowOf(sumState(ctx), value, adding);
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

// The sum or average of the rows s holds into ctx; NULL for none.
void sumResult(sqlite3_context *ctx, SumState *s, bool avg)
{
    if (!s || s->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        if (isBinaryKind(s->kind)) {
            const bool single = s->kind == ValueKind::BinaryFloat;
            double r = s->binarySum;
            if (s->nans > 0 || (s->positiveInfinities > 0 && s->negativeInfinities > 0))
                r = std::numeric_limits<double>::quiet_NaN();
            else if (s->positiveInfinities > 0)
                r = std::numeric_limits<double>::infinity();
            else if (s->negativeInfinities > 0)
                r = -std::numeric_limits<double>::infinity();
            else if (avg)
                r /= double(s->count);
            toSqlite(ctx, binaryV(r, single));
            return;
        }
        if (s->fromExact) {
            // Once the rows left hold no digit the sum cannot, the
            // steps are exact again and Decimal's own.
            bool rounded = false;
            s->sum = s->exact->value(rounded);
            if (!rounded) {
                s->exact.reset();
                s->fromExact = false;
            }
        }
        const Decimal sum = s->small ? sumDecimalOf(s->smallSum) : s->sum;
        const Decimal r = avg ? sum / Decimal::fromInt(s->count) : sum;
        toSqlite(ctx, s->kind == ValueKind::IntervalYM   ? intervalYM(r)
                      : s->kind == ValueKind::IntervalDS ? intervalDS(r.round(9))
                                                         : numberV(r));
    } catch (const OraError &e) {
        sqlite3_result_error(ctx, e.message.c_str(), -1);
    }
}

void sumValue(sqlite3_context *ctx, bool avg, bool final)
{
    auto **p = static_cast<SumState **>(sqlite3_aggregate_context(ctx, 0));
    SumState *s = p ? *p : nullptr;
    sumResult(ctx, s, avg);
    if (final && s) {
        delete s;
        *p = nullptr;
    }
}

} // namespace

WindowSum::WindowSum() = default;
WindowSum::~WindowSum() = default;

void WindowSum::add(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    if (!s_)
        s_ = std::make_unique<SumState>();
    sumRowOf(s_.get(), v, true);
}

void WindowSum::remove(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_NULL && s_)
        sumRowOf(s_.get(), v, false);
}

void WindowSum::clear()
{
    s_.reset();
}

void WindowSum::result(sqlite3_context *ctx, bool avg)
{
    sumResult(ctx, s_.get(), avg);
}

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
