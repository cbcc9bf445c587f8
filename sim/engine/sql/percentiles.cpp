// vn_percentile: PERCENTILE_CONT, PERCENTILE_DISC and MEDIAN, for a group
// or a window's partition. Its arguments: 0 for the continuous form or 1 for
// the discrete one, the percentile, the row's value (NULLs are passed over)
// and 1 when the order is descending.
#include "engine/sql/functions_p.h"
#include "engine/types/binfloat.h"

#include <algorithm>
#include <vector>

namespace vnsim {

namespace {

// One group's rows, kept until the final call: each value is a copy made by sqlite3_value_dup and
// freed with the state.
struct PercentileState {
    bool discrete = false;
    bool descending = false;
    bool havePercentile = false;
    Decimal percentile;
    std::vector<sqlite3_value *> values;

    ~PercentileState()
    {
        for (sqlite3_value *v : values)
            sqlite3_value_free(v);
    }
};

PercentileState *percentileState(sqlite3_context *ctx, bool create)
{
    // SQLite's aggregate context holds only a pointer to the state, zeroed on first allocation;
    // asked with size 0 before any row, it yields null.
    auto **p = static_cast<PercentileState **>(
        sqlite3_aggregate_context(ctx, create ? sizeof(PercentileState *) : 0));
    if (!p)
        return nullptr;
    if (!*p && create)
        *p = new PercentileState();
    return *p;
}

void percentileStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    try {
        PercentileState *s = percentileState(ctx, true);
        if (!s)
            return;
        // The percentile and the form are read from the first row only; a NULL percentile becomes
        // -1, so it fails the range check with ORA-30493.
        if (!s->havePercentile) {
            const V p = fromSqlite(argv[1]);
            const Decimal d = p.isNull() ? Decimal::fromInt(-1) : toNumber(p);
            if (d.isNegative() || Decimal::fromInt(1) < d)
                throw OraError(30493, "ORA-30493: The percentile value should be a number between 0 and 1.");
            s->percentile = d;
            s->havePercentile = true;
            s->discrete = sqlite3_value_int(argv[0]) == 1;
            s->descending = sqlite3_value_int(argv[3]) == 1;
        }
        // NULL values are left out; a value is duplicated because argv's values do not outlive the
        // call.
        if (sqlite3_value_type(argv[2]) != SQLITE_NULL)
            s->values.push_back(sqlite3_value_dup(argv[2]));
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

void percentileValue(sqlite3_context *ctx, bool final)
{
    PercentileState *s = percentileState(ctx, false);
    try {
        if (!s || s->values.empty()) {
            sqlite3_result_null(ctx);
        } else {
            // The stored values keep their arrival order; a copy of their pointers is sorted on
            // each call, since a window asks for the value more than once.
            std::vector<sqlite3_value *> sorted = s->values;
            std::stable_sort(sorted.begin(), sorted.end(), [&](sqlite3_value *a, sqlite3_value *b) {
                const int c = storedValueOrder(a, b);
                return s->descending ? c > 0 : c < 0;
            });
            const Decimal n = Decimal::fromInt(int64_t(sorted.size()));
            if (s->discrete) {
                // The first value whose cumulative share reaches the percentile.
                const int64_t at = std::max<int64_t>(1, (s->percentile * n).ceil().toInt64());
                sqlite3_result_value(ctx, sorted[size_t(at - 1)]);
            } else {
                // Between the rows at floor and ceiling of 1 + p (n - 1), in proportion.
                const Decimal one = Decimal::fromInt(1);
                // p 0.5 of 4 values: row 2.5, so half the second plus half the third; p 0.25 of 5
                // gives row 2, taken alone.
                const Decimal row = one + s->percentile * (n - one);
                const Decimal low = row.floor(), high = row.ceil();
                const auto at = [&](const Decimal &r) { return fromSqlite(sorted[size_t(r.toInt64() - 1)]); };
                const V first = at(low);
                // The lower row's value decides: when it is binary floating, both ends are read as
                // double and the result takes that value's kind.
                if (isBinaryFloating(first)) {
                    // Of the binary type, in its arithmetic.
                    const double a = binaryValueOf(first);
                    const double r = low == high ? a
                                                 : (high - row).toDouble() * a +
                                                       (row - low).toDouble() * binaryValueOf(at(high));
                    toSqlite(ctx, binaryV(r, first.kind == ValueKind::BinaryFloat));
                } else {
                    const auto valueAt = [&](const Decimal &r) {
                        const V v = at(r);
                        // Only numbers and text convert; any other kind stops with error 3001.
                        if (v.kind != ValueKind::Number && v.kind != ValueKind::Text)
                            throw oraError(3001);
                        return toNumber(v);
                    };
                    const Decimal r = low == high ? valueAt(row)
                                                  : (high - row) * valueAt(low) + (row - low) * valueAt(high);
                    toSqlite(ctx, numberV(r));
                }
            }
        }
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
    // The state is freed only on the final call, and its pointer in the context cleared.
    if (final && s) {
        delete s;
        *static_cast<PercentileState **>(sqlite3_aggregate_context(ctx, 0)) = nullptr;
    }
}

} // namespace

void registerPercentiles(sqlite3 *db)
{
    sqlite3_create_window_function(
        db, "vn_percentile", 4, SQLITE_UTF8, nullptr, percentileStep,
        [](sqlite3_context *c) { percentileValue(c, true); }, [](sqlite3_context *c) { percentileValue(c, false); },
        // Only a partition's whole is a window of these: no row ever leaves.
        [](sqlite3_context *c, int, sqlite3_value **) { sqlite3_result_error(c, "ORA-03001: unimplemented feature", -1); },
        nullptr);
}

} // namespace vnsim
