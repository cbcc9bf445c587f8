// vn_keep: an aggregate over the rows that rank first (or last) in an
// order, as agg(x) KEEP (DENSE_RANK FIRST ORDER BY ...) has it, for a group
// or a window's partition. Its arguments: the aggregate and the end as one
// number, the value, then each key with its flags (descending, nulls first).
// vn_hypo_*: where a row of given values would rank in a group's
// order (RANK(x) WITHIN GROUP (ORDER BY ...) and its kin).
#include "engine/sql/functions_p.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vnsim {

namespace {

struct KeptValue {
    sqlite3_value *v = nullptr;
    KeptValue() = default;
    explicit KeptValue(sqlite3_value *from) : v(sqlite3_value_dup(from)) {}
    KeptValue(KeptValue &&o) noexcept : v(o.v) { o.v = nullptr; }
    KeptValue &operator=(KeptValue &&o) noexcept
    {
        std::swap(v, o.v);
        return *this;
    }
    ~KeptValue() { sqlite3_value_free(v); }
};

enum KeepAggregate { KeepMin, KeepMax, KeepSum, KeepAvg, KeepCount };

struct KeepState {
    int mode = 0;                // the aggregate * 2, + 1 for LAST
    bool any = false;
    std::vector<KeptValue> best; // the keys of the rows kept
    // What the kept rows add up to.
    KeptValue extreme;
    WindowSum sum;
    int64_t count = 0;

    void keep(int argc, sqlite3_value **argv)
    {
        extreme = KeptValue();
        sum.clear();
        count = 0;
        best.clear();
        for (int i = 2; i + 1 < argc; i += 2)
            best.emplace_back(argv[i]);
    }
};

// Where the row's keys stand against the kept rows' in the order.
int keyOrder(int argc, sqlite3_value **argv, const std::vector<KeptValue> &best)
{
    for (int i = 2, k = 0; i + 1 < argc; i += 2, ++k) {
        const int flags = sqlite3_value_int(argv[i + 1]);
        const bool desc = flags & 1, nullsFirst = flags & 2;
        sqlite3_value *a = argv[i], *b = best[size_t(k)].v;
        const bool na = sqlite3_value_type(a) == SQLITE_NULL, nb = sqlite3_value_type(b) == SQLITE_NULL;
        int c = 0;
        if (na || nb)
            c = na == nb ? 0 : (na == nullsFirst ? -1 : 1);
        else
            c = desc ? -storedValueOrder(a, b) : storedValueOrder(a, b);
        if (c != 0)
            return c;
    }
    return 0;
}

void keepStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto **p = static_cast<KeepState **>(sqlite3_aggregate_context(ctx, sizeof(KeepState *)));
    if (!p)
        return;
    if (!*p)
        *p = new KeepState();
    KeepState &s = **p;
    if (!s.any) {
        s.any = true;
        s.mode = sqlite3_value_int(argv[0]);
        s.keep(argc, argv);
    } else {
        const int c = keyOrder(argc, argv, s.best);
        if (s.mode % 2 ? c < 0 : c > 0)
            return;
        if (c != 0)
            s.keep(argc, argv);
    }
    const KeepAggregate agg = KeepAggregate(s.mode / 2);
    sqlite3_value *v = argv[1];
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    try {
        switch (agg) {
        case KeepMin:
        case KeepMax:
            if (!s.extreme.v || (agg == KeepMin ? storedValueOrder(v, s.extreme.v) < 0 : storedValueOrder(v, s.extreme.v) > 0))
                s.extreme = KeptValue(v);
            break;
        case KeepSum:
        case KeepAvg:
            s.sum.add(v);
            break;
        case KeepCount:
            ++s.count;
            break;
        }
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

void keepValue(sqlite3_context *ctx, bool final)
{
    auto **p = static_cast<KeepState **>(sqlite3_aggregate_context(ctx, 0));
    KeepState *s = p ? *p : nullptr;
    try {
        if (!s)
            sqlite3_result_null(ctx);
        else if (s->mode / 2 == KeepCount)
            sqlite3_result_int64(ctx, s->count);
        else if (s->mode / 2 == KeepSum || s->mode / 2 == KeepAvg)
            s->sum.result(ctx, s->mode / 2 == KeepAvg);
        else if (s->extreme.v)
            sqlite3_result_value(ctx, s->extreme.v);
        else
            sqlite3_result_null(ctx);
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
    if (final && s) {
        delete s;
        *p = nullptr;
    }
}

} // namespace

// SQLite's own order of two values that are not NULL, as ORDER BY sorts
// the stored encodings: numbers, then text, then blobs.
int storedValueOrder(sqlite3_value *a, sqlite3_value *b)
{
    const auto rank = [](int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 0 : type == SQLITE_TEXT ? 1 : 2; };
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (rank(ta) != rank(tb))
        return rank(ta) < rank(tb) ? -1 : 1;
    if (rank(ta) == 0) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
            const sqlite3_int64 x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const void *pa = ta == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
    const void *pb = tb == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
    const int na = sqlite3_value_bytes(a), nb = sqlite3_value_bytes(b);
    const int c = std::memcmp(pa, pb, size_t(std::min(na, nb)));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

namespace {

// How a key of the group's rows stands against the hypothetical row's in
// the order, NULLs placed as the flags say.
int keyAgainst(sqlite3_value *a, sqlite3_value *b, int flags)
{
    const bool desc = flags & 1, nullsFirst = flags & 2;
    const bool na = sqlite3_value_type(a) == SQLITE_NULL, nb = sqlite3_value_type(b) == SQLITE_NULL;
    if (na || nb)
        return na == nb ? 0 : (na == nullsFirst ? -1 : 1);
    return desc ? -storedValueOrder(a, b) : storedValueOrder(a, b);
}

enum Hypothetical { HypoRank, HypoDenseRank, HypoPercentRank, HypoCumeDist };

struct HypotheticalState {
    int64_t rows = 0, before = 0, peers = 0;
    // The keys of the rows before, for DENSE_RANK's count of distinct ones.
    std::vector<std::vector<KeptValue>> earlier;
    std::vector<int> flags;
};

// Arguments: the count k of keys, the k values of the row, the k keys'
// flags, the k keys of the group's row; the kind is the function's own.
void hypotheticalStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto **p = static_cast<HypotheticalState **>(sqlite3_aggregate_context(ctx, sizeof(HypotheticalState *)));
    if (!p)
        return;
    if (!*p)
        *p = new HypotheticalState();
    HypotheticalState &s = **p;
    const int k = sqlite3_value_int(argv[0]);
    if (argc != 1 + 3 * k)
        return;
    const int kind = int(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    if (s.flags.empty())
        for (int i = 0; i < k; ++i)
            s.flags.push_back(sqlite3_value_int(argv[1 + k + i]));
    ++s.rows;
    int c = 0;
    for (int i = 0; i < k && c == 0; ++i)
        c = keyAgainst(argv[1 + 2 * k + i], argv[1 + i], s.flags[size_t(i)]);
    if (c < 0) {
        ++s.before;
        if (kind == HypoDenseRank) {
            std::vector<KeptValue> keys;
            for (int i = 0; i < k; ++i)
                keys.emplace_back(argv[1 + 2 * k + i]);
            s.earlier.push_back(std::move(keys));
        }
    } else if (c == 0) {
        ++s.peers;
    }
}

void hypotheticalValue(sqlite3_context *ctx)
{
    auto **p = static_cast<HypotheticalState **>(sqlite3_aggregate_context(ctx, 0));
    HypotheticalState *s = p ? *p : nullptr;
    try {
        const int kind = int(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
        const int64_t rows = s ? s->rows : 0, before = s ? s->before : 0, peers = s ? s->peers : 0;
        int64_t rank = before + 1;
        if (s && kind == HypoDenseRank) {
            const auto order = [&](const std::vector<KeptValue> &a, const std::vector<KeptValue> &b) {
                for (size_t i = 0; i < a.size(); ++i)
                    if (const int c = keyAgainst(a[i].v, b[i].v, s->flags[i]))
                        return c;
                return 0;
            };
            std::sort(s->earlier.begin(), s->earlier.end(),
                      [&](const auto &a, const auto &b) { return order(a, b) < 0; });
            rank = 1;
            for (size_t i = 0; i < s->earlier.size(); ++i)
                if (i == 0 || order(s->earlier[i - 1], s->earlier[i]) != 0)
                    ++rank;
        }
        if (kind == HypoRank || kind == HypoDenseRank)
            sqlite3_result_int64(ctx, rank);
        else if (kind == HypoPercentRank)
            toSqlite(ctx, numberV(rows == 0 ? Decimal() : Decimal::fromInt(before) / Decimal::fromInt(rows)));
        else
            toSqlite(ctx, numberV(Decimal::fromInt(before + peers + 1) / Decimal::fromInt(rows + 1)));
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
    delete s;
    if (p)
        *p = nullptr;
}

} // namespace

void registerKeep(sqlite3 *db)
{
    static const char *const hypothetical[] = {"vn_hypo_rank", "vn_hypo_dense_rank", "vn_hypo_percent_rank",
                                               "vn_hypo_cume_dist"};
    for (intptr_t kind = HypoRank; kind <= HypoCumeDist; ++kind)
        sqlite3_create_function_v2(db, hypothetical[kind], -1, SQLITE_UTF8, reinterpret_cast<void *>(kind), nullptr,
                                   hypotheticalStep, hypotheticalValue, nullptr);
    sqlite3_create_window_function(
        db, "vn_keep", -1, SQLITE_UTF8, nullptr, keepStep, [](sqlite3_context *c) { keepValue(c, true); },
        [](sqlite3_context *c) { keepValue(c, false); },
        // Only a partition's whole is a window of these: no row ever leaves.
        [](sqlite3_context *c, int, sqlite3_value **) { sqlite3_result_error(c, "ORA-03001: unimplemented feature", -1); },
        nullptr);
}

} // namespace vnsim
