// The numeric functions of NUMBER's full precision (EXP, LN, LOG, SQRT,
// POWER, the trigonometric and hyperbolic ones) as values go in and out of
// SQL, and the statistical aggregates VARIANCE, STDDEV and their _POP and
// _SAMP forms, as aggregates and window functions.
#include "engine/sql/functions_p.h"
#include "engine/types/binfloat.h"
#include "engine/types/numbermath.h"

#include <cmath>
#include <memory>
#include <optional>

namespace vnsim {

namespace {

double binaryFunction(NumberFunction f, double x)
{
    switch (f) {
    case NumberFunction::Exp:
        return std::exp(x);
    case NumberFunction::Ln:
        return std::log(x);
    case NumberFunction::Sin:
        return std::sin(x);
    case NumberFunction::Cos:
        return std::cos(x);
    case NumberFunction::Tan:
        return std::tan(x);
    case NumberFunction::Asin:
        return std::asin(x);
    case NumberFunction::Acos:
        return std::acos(x);
    case NumberFunction::Atan:
        return std::atan(x);
    case NumberFunction::Sinh:
        return std::sinh(x);
    case NumberFunction::Cosh:
        return std::cosh(x);
    case NumberFunction::Tanh:
        return std::tanh(x);
    case NumberFunction::Sqrt:
        return std::sqrt(x);
    }
    return x;
}

} // namespace

V numberFunctionValue(NumberFunction f, const V &x)
{
    // A binary argument computes in binary: SQRT keeps BINARY_FLOAT, the
    // others answer BINARY_DOUBLE.
    if (isBinaryFloating(x))
        return binaryV(binaryFunction(f, x.fp), f == NumberFunction::Sqrt && x.kind == ValueKind::BinaryFloat);
    return numberV(numberFunction(f, toNumber(x)));
}

V numberFunctionValue2(char which, const V &a, const V &b)
{
    if (isBinaryFloating(a) || isBinaryFloating(b)) {
        const double x = binaryValueOf(a), y = binaryValueOf(b);
        return binaryV(which == 'l' ? std::log(y) / std::log(x) : which == 'a' ? std::atan2(x, y) : std::pow(x, y),
                       false);
    }
    const Decimal x = toNumber(a), y = toNumber(b);
    return numberV(which == 'l' ? numberLog(x, y) : which == 'a' ? numberAtan2(x, y) : numberPower(x, y));
}

namespace {

enum class Statistic { Variance, VarPop, VarSamp, Stddev, StddevPop, StddevSamp };

// The rows' count, sum and sum of squares, exact: every number is a
// multiple of 10^-scale, so both sums are integers at that scale.
struct MomentState {
    long count = 0;
    long scale = 0;
    mpz_class sum, squares;

    void add(const Decimal &d, bool adding)
    {
        ScaledInteger s = scaledOf(d);
        if (s.scale > scale) {
            mpz_class f;
            mpz_ui_pow_ui(f.get_mpz_t(), 10, static_cast<unsigned long>(s.scale - scale));
            sum *= f;
            squares *= f * f;
            scale = s.scale;
        } else if (s.scale < scale) {
            mpz_class f;
            mpz_ui_pow_ui(f.get_mpz_t(), 10, static_cast<unsigned long>(scale - s.scale));
            s.num *= f;
        }
        if (adding) {
            sum += s.num;
            squares += s.num * s.num;
            ++count;
        } else {
            sum -= s.num;
            squares -= s.num * s.num;
            --count;
        }
    }

    // NULL for the sample forms of one row, and for no rows.
    std::optional<Decimal> value(Statistic st) const
    {
        if (count == 0)
            return std::nullopt;
        const bool sample = st == Statistic::VarSamp || st == Statistic::StddevSamp;
        const bool root = st == Statistic::Stddev || st == Statistic::StddevPop || st == Statistic::StddevSamp;
        const bool population = st == Statistic::VarPop || st == Statistic::StddevPop;
        if (count == 1) {
            if (sample)
                return std::nullopt;
            return Decimal();
        }
        // (n Sxx - Sx^2) / (n (n - 1)) or / n^2, at scale^2.
        const mpz_class n = count;
        const mpz_class spread = n * squares - sum * sum;
        mpz_class den;
        mpz_ui_pow_ui(den.get_mpz_t(), 10, static_cast<unsigned long>(2 * scale));
        den *= population ? mpz_class(n * n) : mpz_class(n * (n - 1));
        if (spread <= 0)
            return Decimal();
        return root ? decimalOfRatioRoot(spread, den) : decimalOfRatio(spread, den);
    }
};

MomentState *momentState(sqlite3_context *ctx, bool create)
{
    auto **p = static_cast<MomentState **>(sqlite3_aggregate_context(ctx, create ? sizeof(MomentState *) : 0));
    if (!p)
        return nullptr;
    if (!*p && create)
        *p = new MomentState();
    return *p;
}

void momentRow(sqlite3_context *ctx, sqlite3_value *value, bool adding)
{
    try {
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return;
        const V v = fromSqlite(value);
        if (v.isNull())
            return;
        if (MomentState *s = momentState(ctx, true))
            s->add(toNumber(v), adding);
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

void momentValue(sqlite3_context *ctx, bool final)
{
    const auto st = static_cast<Statistic>(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    MomentState *s = momentState(ctx, false);
    try {
        const std::optional<Decimal> r = s ? s->value(st) : std::nullopt;
        if (r)
            toSqlite(ctx, numberV(*r));
        else
            sqlite3_result_null(ctx);
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
    if (final && s) {
        delete s;
        *static_cast<MomentState **>(sqlite3_aggregate_context(ctx, 0)) = nullptr;
    }
}

} // namespace

void registerStatistics(sqlite3 *db)
{
    static const std::pair<const char *, Statistic> names[] = {
        {"vn_variance", Statistic::Variance}, {"vn_var_pop", Statistic::VarPop},
        {"vn_var_samp", Statistic::VarSamp},  {"vn_stddev", Statistic::Stddev},
        {"vn_stddev_pop", Statistic::StddevPop}, {"vn_stddev_samp", Statistic::StddevSamp}};
    for (const auto &[name, st] : names)
        sqlite3_create_window_function(
            db, name, 1, SQLITE_UTF8, reinterpret_cast<void *>(static_cast<intptr_t>(st)),
            [](sqlite3_context *c, int, sqlite3_value **v) { momentRow(c, v[0], true); },
            [](sqlite3_context *c) { momentValue(c, true); }, [](sqlite3_context *c) { momentValue(c, false); },
            [](sqlite3_context *c, int, sqlite3_value **v) { momentRow(c, v[0], false); }, nullptr);
}

} // namespace vnsim
