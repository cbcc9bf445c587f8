// Analytic functions over RANGE frames bounded by an offset from the current
// row's key. SQLite frames such a window by adding the offset to its own
// numbers, which our NUMBER and DATE blobs are not; so SQLite hands every row
// of the partition to vn_range_frame (a frame from the current row to the
// end, whose rows leave one by one as the current row moves on), and the
// bounds are found here with the operators' own arithmetic and comparison.
#include "engine/sql/functions_p.h"
#include "engine/types/binfloat.h"
#include "engine/types/interval.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace vnsim {

namespace {

// How a frame's end lies from the current row; the codes the translator
// writes into vn_range_frame's flags.
enum FrameBound { kFrameUnbounded = 0, kFrameCurrentRow = 1, kFramePreceding = 2, kFrameFollowing = 3 };

enum class FrameFn { Count, Sum, Avg, Min, Max, First, Last };

FrameFn frameFnOf(const unsigned char *name)
{
    const std::string n = name ? reinterpret_cast<const char *>(name) : "";
    if (n == "COUNT")
        return FrameFn::Count;
    if (n == "SUM")
        return FrameFn::Sum;
    if (n == "AVG")
        return FrameFn::Avg;
    if (n == "MIN")
        return FrameFn::Min;
    if (n == "MAX")
        return FrameFn::Max;
    if (n == "FIRST_VALUE")
        return FrameFn::First;
    return FrameFn::Last;
}

struct FrameValue {
    sqlite3_value *v = nullptr;
    explicit FrameValue(sqlite3_value *from) : v(sqlite3_value_dup(from)) {}
    FrameValue(FrameValue &&o) noexcept : v(o.v) { o.v = nullptr; }
    FrameValue &operator=(FrameValue &&o) noexcept
    {
        std::swap(v, o.v);
        return *this;
    }
    FrameValue(const FrameValue &) = delete;
    ~FrameValue() { sqlite3_value_free(v); }
    bool isNull() const { return !v || sqlite3_value_type(v) == SQLITE_NULL; }
};

// One row of the partition: what the function takes, its key, and the
// offsets as they were for it (an offset may be an expression of the row).
struct FrameRow {
    FrameValue value;
    FrameValue key;
    FrameValue low;
    FrameValue high;
};

// The offset as the frame takes it: ORA-01428 for a negative (or missing)
// one, as for the offset of a ROWS frame.
void checkFrameOffset(const V &offset)
{
    if (offset.isNull())
        throw oraError(1428, {""});
    if (isInterval(offset)) {
        if (offset.num.isNegative())
            throw oraError(1428, {intervalText(offset)});
        return;
    }
    if (isBinaryFloating(offset)) {
        if (offset.fp < 0)
            throw oraError(1428, {Decimal::fromDouble(offset.fp).toString()});
        return;
    }
    const Decimal d = toNumber(offset);
    if (d.isNegative())
        throw oraError(1428, {d.toString()});
}

// key + offset (or key - offset) as the frame's bound: a NUMBER's decimal
// arithmetic, a DATE's days rounded to seconds or its interval arithmetic;
// a TIMESTAMP keeps its fraction, its days taken as an interval of days.
V frameBound(const V &key, const V &offset, bool add)
{
    const char op = add ? '+' : '-';
    switch (key.kind) {
    case ValueKind::Number:
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        if (isInterval(offset))
            throw oraError(932, {"DATE", typeNameOf(key)});
        return numericResult(key, offset, op);
    case ValueKind::Date:
        return numericResult(key, offset, op);
    case ValueKind::Timestamp:
        if (isInterval(offset))
            return numericResult(key, offset, op);
        return numericResult(key, intervalFromNumber(toNumber(offset), "DAY", false), op);
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        if (offset.kind != key.kind)
            throw oraError(932, {typeNameOf(key), typeNameOf(offset)});
        return numericResult(key, offset, op);
    default:
        throw oraError(932, {isInterval(offset) ? "DATE" : "NUMBER", typeNameOf(key)});
    }
}

class RangeFrame {
public:
    void step(int argc, sqlite3_value **argv)
    {
        if (rows_.empty()) {
            fn_ = frameFnOf(sqlite3_value_text(argv[0]));
            const int flags = sqlite3_value_int(argv[1]);
            start_ = FrameBound(flags & 3);
            end_ = FrameBound((flags >> 2) & 3);
            desc_ = (flags & 16) != 0;
        }
        (void)argc;
        rows_.push_back({FrameValue(argv[2]), FrameValue(argv[3]), FrameValue(argv[4]), FrameValue(argv[5])});
        prepared_ = false;
    }

    // The current row has had its value: the next one is current.
    void inverse() { ++current_; }

    void value(sqlite3_context *ctx, const FnHost &host)
    {
        if (current_ >= rows_.size()) {
            sqlite3_result_null(ctx);
            return;
        }
        if (!prepared_)
            prepare();
        size_t lo = 0, hiEx = 0;
        frameOf(current_, host, lo, hiEx);
        result(ctx, lo, hiEx);
    }

private:
    void prepare()
    {
        keys_.clear();
        keys_.reserve(rows_.size());
        counted_.assign(rows_.size() + 1, 0);
        for (size_t i = 0; i < rows_.size(); ++i) {
            keys_.push_back(fromSqlite(rows_[i].key.v));
            counted_[i + 1] = counted_[i] + (rows_[i].value.isNull() ? 0 : 1);
        }
        // SQLite sorts the NULL keys together at one end of the partition.
        keyedLo_ = 0;
        while (keyedLo_ < keys_.size() && keys_[keyedLo_].isNull())
            ++keyedLo_;
        keyedHi_ = keyedLo_;
        while (keyedHi_ < keys_.size() && !keys_[keyedHi_].isNull())
            ++keyedHi_;
        sum_.clear();
        best_.clear();
        lo_ = hiEx_ = 0;
        prepared_ = true;
    }

    // a before b in the window's order (negative), with it (0) or after.
    int order(const V &a, const V &b, const FnHost &host) const
    {
        const int c = compareV(a, b, host);
        return desc_ ? -c : c;
    }

    // The first keyed row not before bound (after: not before or with it).
    size_t firstFrom(const V &bound, bool after, const FnHost &host) const
    {
        const auto first = keys_.begin() + std::ptrdiff_t(keyedLo_);
        const auto last = keys_.begin() + std::ptrdiff_t(keyedHi_);
        const auto it = std::partition_point(first, last, [&](const V &k) {
            const int c = order(k, bound, host);
            return after ? c <= 0 : c < 0;
        });
        return size_t(it - keys_.begin());
    }

    // The key the bound lies at: PRECEDING goes against the window's order.
    V boundKey(size_t row, FrameBound bound, const FrameValue &offset) const
    {
        const V &key = keys_[row];
        if (bound == kFrameCurrentRow)
            return key;
        const V off = fromSqlite(offset.v);
        checkFrameOffset(off);
        const bool towardsLarger = (bound == kFrameFollowing) != desc_;
        return frameBound(key, off, towardsLarger);
    }

    // Rows [lo, hiEx) of the partition frame row c.
    void frameOf(size_t c, const FnHost &host, size_t &lo, size_t &hiEx) const
    {
        const FrameRow &row = rows_[c];
        if (keys_[c].isNull()) {
            // A row without a key frames with the others without one.
            const size_t nullLo = keyedLo_ > 0 ? 0 : keyedHi_;
            const size_t nullHi = keyedLo_ > 0 ? keyedLo_ : keys_.size();
            lo = start_ == kFrameUnbounded ? 0 : nullLo;
            hiEx = end_ == kFrameUnbounded ? keys_.size() : nullHi;
        } else {
            lo = start_ == kFrameUnbounded ? 0 : firstFrom(boundKey(c, start_, row.low), false, host);
            hiEx = end_ == kFrameUnbounded ? keys_.size() : firstFrom(boundKey(c, end_, row.high), true, host);
        }
        hiEx = std::max(hiEx, lo);
    }

    // The frame's rows held by the running sum or the candidates for the
    // least or greatest value: rows that leave go, rows that come are added.
    // Offsets that differ from row to row may move a frame back: then it is
    // built again.
    void slide(size_t lo, size_t hiEx)
    {
        const bool minMax = fn_ == FrameFn::Min || fn_ == FrameFn::Max;
        if (lo < lo_ || hiEx < hiEx_) {
            sum_.clear();
            best_.clear();
            lo_ = hiEx_ = lo;
        }
        for (; lo_ < lo && lo_ < hiEx_; ++lo_) {
            if (minMax) {
                if (!best_.empty() && best_.front() == lo_)
                    best_.pop_front();
            } else {
                sum_.remove(rows_[lo_].value.v);
            }
        }
        lo_ = std::max(lo_, lo);
        hiEx_ = std::max(hiEx_, lo_);
        for (; hiEx_ < hiEx; ++hiEx_) {
            sqlite3_value *v = rows_[hiEx_].value.v;
            if (minMax) {
                if (rows_[hiEx_].value.isNull())
                    continue;
                // An equal value keeps the earlier row, as min() and max() do.
                while (!best_.empty()) {
                    const int c = storedValueOrder(v, rows_[best_.back()].value.v);
                    if (fn_ == FrameFn::Min ? c < 0 : c > 0)
                        best_.pop_back();
                    else
                        break;
                }
                best_.push_back(hiEx_);
            } else {
                sum_.add(v);
            }
        }
    }

    void result(sqlite3_context *ctx, size_t lo, size_t hiEx)
    {
        switch (fn_) {
        case FrameFn::Count: {
            std::string out;
            encodeInteger(counted_[hiEx] - counted_[lo], out);
            sqlite3_result_blob(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
            return;
        }
        case FrameFn::First:
        case FrameFn::Last:
            if (lo == hiEx)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_value(ctx, rows_[fn_ == FrameFn::First ? lo : hiEx - 1].value.v);
            return;
        case FrameFn::Min:
        case FrameFn::Max:
            slide(lo, hiEx);
            if (best_.empty())
                sqlite3_result_null(ctx);
            else
                sqlite3_result_value(ctx, rows_[best_.front()].value.v);
            return;
        case FrameFn::Sum:
        case FrameFn::Avg:
            slide(lo, hiEx);
            sum_.result(ctx, fn_ == FrameFn::Avg);
            return;
        }
    }

    FrameFn fn_ = FrameFn::Count;
    FrameBound start_ = kFrameUnbounded, end_ = kFrameUnbounded;
    bool desc_ = false;
    std::vector<FrameRow> rows_;
    size_t current_ = 0;
    bool prepared_ = false;
    std::vector<V> keys_;
    size_t keyedLo_ = 0, keyedHi_ = 0;   // the rows with a key
    std::vector<int64_t> counted_;       // values not NULL before each row
    WindowSum sum_;
    std::deque<size_t> best_;
    size_t lo_ = 0, hiEx_ = 0;           // what sum_ and best_ hold
};

RangeFrame *rangeFrameOf(sqlite3_context *ctx, bool create)
{
    auto **p = static_cast<RangeFrame **>(sqlite3_aggregate_context(ctx, create ? sizeof(RangeFrame *) : 0));
    if (!p)
        return nullptr;
    if (!*p && create)
        *p = new RangeFrame();
    return *p;
}

void rangeFrameStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    try {
        if (RangeFrame *f = rangeFrameOf(ctx, true))
            f->step(argc, argv);
        else
            sqlite3_result_error_nomem(ctx);
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

void rangeFrameInverse(sqlite3_context *ctx, int, sqlite3_value **)
{
    if (RangeFrame *f = rangeFrameOf(ctx, false))
        f->inverse();
}

void rangeFrameValue(sqlite3_context *ctx)
{
    RangeFrame *f = rangeFrameOf(ctx, false);
    if (!f) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        f->value(ctx, *static_cast<const FnHost *>(sqlite3_user_data(ctx)));
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

void rangeFrameFinal(sqlite3_context *ctx)
{
    auto **p = static_cast<RangeFrame **>(sqlite3_aggregate_context(ctx, 0));
    if (p && *p) {
        delete *p;
        *p = nullptr;
    }
    sqlite3_result_null(ctx);
}

} // namespace

void registerRangeFrames(sqlite3 *db, FnHost *host)
{
    sqlite3_create_window_function(db, "vn_range_frame", 6, SQLITE_UTF8, host, rangeFrameStep, rangeFrameFinal,
                                   rangeFrameValue, rangeFrameInverse, nullptr);
}

} // namespace vnsim
