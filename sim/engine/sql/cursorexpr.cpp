#include "engine/sql/cursorexpr.h"

#include "engine/types/values.h"

#include <algorithm>
#include <cstring>

namespace vnsim {

namespace {

// The gathered rows: a header byte, then each row's values in column order,
// each a SQLite type tag and its bytes (integers and reals 8 bytes, text and
// blobs a 4-byte length first).
constexpr char kHeader = 'R';

void appendValue(std::string &out, sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    out += char(type);
    switch (type) {
    case SQLITE_INTEGER: {
        sqlite3_int64 i = sqlite3_value_int64(v);
        out.append(reinterpret_cast<const char *>(&i), sizeof i);
        break;
    }
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        out.append(reinterpret_cast<const char *>(&d), sizeof d);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void *p = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v))
                                            : sqlite3_value_blob(v);
        uint32_t n = uint32_t(sqlite3_value_bytes(v));
        out.append(reinterpret_cast<const char *>(&n), sizeof n);
        if (n)
            out.append(static_cast<const char *>(p), n);
        break;
    }
    default:
        break;
    }
}

void rowsStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto **acc = static_cast<std::string **>(sqlite3_aggregate_context(ctx, sizeof(std::string *)));
    if (!acc) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!*acc)
        *acc = new std::string(1, kHeader);
    for (int i = 0; i < argc; ++i)
        appendValue(**acc, argv[i]);
}

void rowsFinal(sqlite3_context *ctx)
{
    auto **acc = static_cast<std::string **>(sqlite3_aggregate_context(ctx, 0));
    if (!acc || !*acc) {
        // No rows: an empty cursor, which is not NULL.
        sqlite3_result_blob(ctx, &kHeader, 1, SQLITE_TRANSIENT);
        return;
    }
    std::string *s = *acc;
    *acc = nullptr;
    sqlite3_result_blob64(ctx, s->data(), s->size(), SQLITE_TRANSIENT);
    delete s;
}

std::shared_ptr<Cursor> openRows(std::string data, const Translation::CursorSource &src);

class NestedCursor : public Cursor {
public:
    NestedCursor(std::string data, Translation::CursorSource src)
        : data_(std::move(data)), src_(std::move(src))
    {
    }
    ~NestedCursor() override { closeChildren(); }

    std::vector<ColumnInfo> describe() override { return src_.columns; }

    bool fetch(std::vector<Value> &row) override
    {
        if (closed_)
            throw oraError(1002);
        if (pos_ >= data_.size()) {
            closed_ = true;
            return false;
        }
        row.assign(src_.columns.size(), Value());
        for (size_t c = 0; c < row.size(); ++c)
            row[c] = readValue(c);
        ++fetched_;
        return true;
    }

    void close() override
    {
        closed_ = true;
        closeChildren();
    }

    uint64_t rowCount() const override { return fetched_; }

private:
    template <class T> T take()
    {
        T x{};
        if (pos_ + sizeof x <= data_.size())
            std::memcpy(&x, data_.data() + pos_, sizeof x);
        pos_ += sizeof x;
        return x;
    }

    std::string takeBytes()
    {
        uint32_t n = take<uint32_t>();
        std::string s = data_.substr(std::min(pos_, data_.size()), n);
        pos_ += n;
        return s;
    }

    Value readValue(size_t column)
    {
        const int type = data_[pos_++];
        V v;
        switch (type) {
        case SQLITE_INTEGER:
            v = numberV(Decimal::fromInt(take<int64_t>()));
            break;
        case SQLITE_FLOAT:
            v = numberV(Decimal::fromDouble(take<double>()));
            break;
        case SQLITE_TEXT:
            v = textV(takeBytes());
            if (v.str.empty())
                v = V{};
            break;
        case SQLITE_BLOB: {
            std::string b = takeBytes();
            for (const Translation::CursorSource &n : src_.nested)
                if (n.column == column) {
                    std::shared_ptr<Cursor> child = openRows(std::move(b), n);
                    children_.push_back(child);
                    Value out;
                    out.kind = ValueKind::Cursor;
                    out.cursor = std::move(child);
                    return out;
                }
            v = decodeBlob(reinterpret_cast<const unsigned char *>(b.data()), int(b.size()));
            break;
        }
        default:
            break;
        }
        return toValue(v);
    }

    void closeChildren()
    {
        for (auto &w : children_)
            if (auto c = w.lock())
                c->close();
        children_.clear();
    }

    std::string data_;
    size_t pos_ = 1; // past the header
    Translation::CursorSource src_;
    std::vector<std::weak_ptr<Cursor>> children_;
    bool closed_ = false;
    uint64_t fetched_ = 0;
};

std::shared_ptr<Cursor> openRows(std::string data, const Translation::CursorSource &src)
{
    if (data.empty() || data[0] != kHeader)
        throw oraError(1001); // not a nested cursor's rows
    return std::make_shared<NestedCursor>(std::move(data), src);
}

} // namespace

void registerCursorRows(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "vn_cursor_rows", -1, SQLITE_UTF8, nullptr, nullptr,
                               rowsStep, rowsFinal, nullptr);
}

Value NestedCursors::open(sqlite3_value *rows, const Translation::CursorSource &src)
{
    Value out;
    if (sqlite3_value_type(rows) != SQLITE_BLOB)
        return out;
    const char *p = static_cast<const char *>(sqlite3_value_blob(rows));
    std::string data(p, size_t(sqlite3_value_bytes(rows)));
    out.kind = ValueKind::Cursor;
    out.cursor = openRows(std::move(data), src);
    // Forget the cursors nobody holds any more, so that a long fetch does not
    // pile up entries.
    if (open_.size() >= sweepAt_) {
        std::erase_if(open_, [](const std::weak_ptr<Cursor> &w) { return w.expired(); });
        sweepAt_ = std::max<size_t>(64, open_.size() * 2);
    }
    open_.push_back(out.cursor);
    return out;
}

void NestedCursors::closeAll()
{
    for (auto &w : open_)
        if (auto c = w.lock())
            c->close();
    open_.clear();
}

} // namespace vnsim
