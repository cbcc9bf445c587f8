// DBMS_LOB's functions over LOB content, for SQL and for the package.
#include "engine/sql/lobfunctions.h"

#include "engine/types/values.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace vnsim {

namespace {
// The UTF-16 code units of the character whose UTF-8 form starts with byte
// c: two for a four-byte sequence (beyond the Basic Multilingual Plane).
int64_t unitsOf(unsigned char c)
{
    return c >= 0xF0 ? 2 : 1;
}

// Byte offset of unit n (0-based) counted from byte `from` of a CLOB, a
// character start; the size when past the end. A character is never split:
// an n inside a surrogate pair stops before the pair.
size_t clobByteAfter(const std::string &s, size_t from, int64_t n)
{
    size_t i = from;
    for (int64_t k = 0; i < s.size();) {
        const int64_t w = unitsOf(static_cast<unsigned char>(s[i]));
        // Stops at the first character whose units would take the count past n. For "aé😀" (1, 2
        // and 4 bytes) and n 3: a and é bring k to 2, the emoji would make 4, so the walk stops at
        // byte 3, before the pair.
        if (k + w > n)
            break;
        k += w;
        ++i;
        // Skips the character's continuation bytes (10xxxxxx), so i rests only on a character
        // start or the end.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

size_t byteAt(const std::string &s, bool binary, int64_t n)
{
    // A BLOB's unit is a byte, so n is only capped at the size; a CLOB is walked from its first
    // byte.
    if (binary)
        return size_t(std::min<int64_t>(n, int64_t(s.size())));
    return clobByteAfter(s, 0, n);
}
} // namespace

int64_t lobUnits(const std::string &content, bool binary)
{
    if (binary)
        return int64_t(content.size());
    int64_t n = 0;
    // Only lead bytes count: continuation bytes add nothing, so "é" adds 1 and a four-byte emoji
    // adds 2.
    for (unsigned char c : content)
        if ((c & 0xC0) != 0x80)
            n += unitsOf(c);
    return n;
}

std::string lobSlice(const std::string &content, bool binary, int64_t offset, int64_t amount)
{
    if (offset < 1 || amount < 1)
        return {};
    size_t b = byteAt(content, binary, offset - 1);
    // The end is counted from b over the rest. For "aé😀b", offset 2 and amount 3: b is 1, and é
    // plus the emoji take 3 units in 6 bytes, so the slice is "é😀". An offset past the end leaves
    // b at the size and the slice empty.
    size_t e = b + byteAt(content.substr(b), binary, amount);
    return content.substr(b, e - b);
}

std::string lobOverwrite(const std::string &content, bool binary, int64_t offset, const std::string &data)
{
    std::string t = content;
    int64_t len = lobUnits(t, binary);
    // Padding is one byte and one unit per character, so offset - 1 - len bytes bring the length
    // to offset - 1. For "abc", offset 6 and "xy": two spaces go in and the result is "abc  xy".
    if (offset - 1 > len)
        t.append(size_t(offset - 1 - len), binary ? '\0' : ' ');
    size_t b = byteAt(t, binary, offset - 1);
    // As many units of the old content are replaced as data holds, fewer if the content ends
    // first; the bytes replaced may differ in number from data's.
    size_t e = b + byteAt(t.substr(b), binary, lobUnits(data, binary));
    t.replace(b, e - b, data);
    return t;
}

namespace {
// Bytes between two remembered unit counts in LobText; kChunk is a multiple of it, so each step's
// bytes lie in one stretch.
constexpr size_t kLobTextStep = 16384;

// As lobUnits over n raw bytes, so a step is counted in place without being copied out.
int64_t leadUnits(const char *p, size_t n)
{
    int64_t units = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if ((c & 0xC0) != 0x80)
            units += unitsOf(c);
    }
    return units;
}
} // namespace

LobText::LobText(const std::string &content, bool binary) : binary_(binary)
{
    append(content.data(), content.size());
}

std::string LobText::content() const
{
    return range(0, size_);
}

std::string_view LobText::stretch(size_t k) const
{
    // Every stretch but the last is full; the last holds size_ - k * kChunk bytes.
    return {chunks_[k].get(), std::min(kChunk, size_ - k * kChunk)};
}

// Bytes [from, from + n).
std::string LobText::range(size_t from, size_t n) const
{
    std::string out(n, '\0');
    for (size_t done = 0; done < n;) {
        // Each copy stops at the end of the stretch it starts in. From 65530 for 10 bytes: 6 from
        // stretch 0, then 4 from stretch 1.
        const size_t k = std::min(n - done, kChunk - (from + done) % kChunk);
        std::memcpy(out.data() + done, at(from + done), k);
        done += k;
    }
    return out;
}

void LobText::append(const char *p, size_t n)
{
    for (size_t done = 0; done < n;) {
        // A new stretch is added only when the bytes fill every stretch held, which includes empty
        // content with none. Its bytes start uninitialised; only those below size_ are read.
        if (size_ == chunks_.size() * kChunk)
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
        const size_t k = std::min(n - done, kChunk - size_ % kChunk);
        std::memcpy(chunks_.back().get() + size_ % kChunk, p + done, k);
        size_ += k;
        done += k;
    }
}

void LobText::fill(size_t n, char c)
{
    // One block of at most kChunk bytes is appended again and again, so a large gap never needs a
    // string of its own size.
    const std::string block(std::min(n, kChunk), c);
    for (size_t done = 0; done < n; done += block.size())
        append(block.data(), std::min(block.size(), n - done));
}

// Over bytes the content has.
void LobText::put(size_t to, const char *p, size_t n)
{
    for (size_t done = 0; done < n;) {
        // The caller keeps [to, to + n) below size_: no stretch is added, and each copy stays
        // within one stretch.
        const size_t k = std::min(n - done, kChunk - (to + done) % kChunk);
        std::memcpy(chunks_[(to + done) / kChunk].get() + (to + done) % kChunk, p + done, k);
        done += k;
    }
}

void LobText::truncate(size_t n)
{
    // Keeps ceil(n / kChunk) stretches: n 65537 keeps 2. Bytes past n in the last one stay, and
    // append writes over them from size_ on.
    chunks_.resize((n + kChunk - 1) / kChunk);
    size_ = n;
}

// Bytes [from, from + n) replaced by data; what follows them moves only
// when data is of another size.
void LobText::replace(size_t from, size_t n, const std::string &data)
{
    if (data.size() == n) {
        put(from, data.data(), n);
        return;
    }
    // Otherwise the tail is copied out, the content cut at from, and data then the tail appended;
    // the cost follows the tail's length.
    const std::string tail = range(from + n, size_ - from - n);
    truncate(from);
    append(data.data(), data.size());
    append(tail.data(), tail.size());
}

int64_t LobText::units()
{
    // leadUnits reads a whole step through one pointer, which holds only because no step crosses a
    // stretch boundary.
    static_assert(kChunk % kLobTextStep == 0, "a step of the index lies within one stretch");
    if (binary_)
        return int64_t(size_);
    if (units_ < 0) {
        // Each new mark adds the units of one whole step, pushed only while that step lies in the
        // content. For 40000 bytes the marks stand at bytes 0, 16384 and 32768, and the 7232 bytes
        // after the last are counted on the next line.
        while (marks_.size() * kLobTextStep <= size_)
            marks_.push_back(marks_.back() + leadUnits(at((marks_.size() - 1) * kLobTextStep), kLobTextStep));
        const size_t from = (marks_.size() - 1) * kLobTextStep;
        units_ = marks_.back() + (from < size_ ? leadUnits(at(from), size_ - from) : 0);
    }
    return units_;
}

// As byteAt from `from`, a character start: the stretches walked in place.
size_t LobText::byteAfter(size_t from, int64_t n) const
{
    if (binary_)
        return std::min(size_, from + size_t(std::max<int64_t>(n, 0)));
    size_t i = from;
    int64_t k = 0;
    while (i < size_) {
        const char *p = at(i);
        // The end of the current stretch or of the content, whichever comes first; p is valid only
        // up to it.
        const size_t end = std::min(size_, i - i % kChunk + kChunk);
        for (; i < end; ++i, ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if ((c & 0xC0) == 0x80 && i != from)
                continue; // within the character last counted
            const int64_t w = unitsOf(c);
            // As in clobByteAfter, a character that would take the count past n ends the walk
            // before it, so a surrogate pair is never split.
            if (k + w > n)
                return i;
            k += w;
        }
    }
    return i;
}

// As byteAt over the whole content, counting from the last remembered point
// at or before unit n.
size_t LobText::byteOf(int64_t n)
{
    if (binary_)
        return size_t(std::min<int64_t>(n, int64_t(size_)));
    // Marks are added only as far as needed: while the last is at most n and a whole step after it
    // lies in the content.
    while (marks_.back() <= n && marks_.size() * kLobTextStep <= size_)
        marks_.push_back(marks_.back() + leadUnits(at((marks_.size() - 1) * kLobTextStep), kLobTextStep));
    // The last mark not above n; marks_[0] is 0, so for any n of 0 or more there is one. For marks
    // 0, 16000 and 32010 and n 16005, k is 1.
    const size_t k = size_t(std::upper_bound(marks_.begin(), marks_.end(), n) - marks_.begin()) - 1;
    // A character begun before the point was counted in its units: go on
    // from the first one that begins at or after it.
    size_t from = k * kLobTextStep;
    while (from < size_ && (byte(from) & 0xC0) == 0x80)
        ++from;
    // The rest of n is walked from that start; in the example, 5 units from the first character
    // start at or after byte 16384.
    return byteAfter(from, n - marks_[k]);
}

void LobText::changedFrom(size_t at)
{
    // Mark j counts only bytes before j * kLobTextStep, so marks up to at / kLobTextStep stay
    // valid: a change at byte 20000 keeps marks 0 and 1.
    marks_.resize(std::min(marks_.size(), at / kLobTextStep + 1));
    units_ = -1;
}

std::string LobText::slice(int64_t offset, int64_t amount)
{
    if (offset < 1 || amount < 1)
        return {};
    if (offset == 1 && amount >= units())
        return content();
    const size_t b = byteOf(offset - 1);
    // The end is walked from b, so the cost follows the amount rather than the offset.
    return range(b, byteAfter(b, amount) - b);
}

LobText::Change LobText::overwrite(int64_t offset, const std::string &data)
{
    const int64_t len = units(), dataUnits = binary_ ? int64_t(data.size()) : lobUnits(data, false);
    // The size before any padding, so that the recorded change also covers the padding.
    const size_t old = size_;
    if (offset - 1 > len)
        fill(size_t(offset - 1 - len), binary_ ? '\0' : ' ');
    const size_t b = byteOf(offset - 1);
    const size_t e = byteAfter(b, dataUnits);
    const bool atEnd = b == size_;
    Change c;
    // Inside the content, at is b and before the bytes written over. Past the end, with "abc",
    // offset 6 and "xy": at is 3, before is empty and size is 4, so undo removes "  xy" again.
    c.at = std::min(b, old);
    c.before = range(c.at, std::min(e, old) - c.at);
    replace(b, e - b, data);
    c.size = b + data.size() - c.at;
    changedFrom(c.at);
    // offset - 1 units precede data, which ends the content, so no count is walked.
    if (atEnd)
        units_ = offset - 1 + dataUnits;
    return c;
}

LobText::Change LobText::trim(int64_t newLength)
{
    Change c;
    c.at = byteOf(newLength);
    // size stays 0, so undo inserts every cut byte back at at.
    c.before = range(c.at, size_ - c.at);
    truncate(c.at);
    changedFrom(c.at);
    return c;
}

void LobText::undo(const Change &c)
{
    replace(c.at, c.size, c.before);
    changedFrom(c.at);
}

// What the copies of a temporary LOB share; a lock, since a share's reads
// remember where its characters start.
struct TempLob::Shared {
    explicit Shared(LobText t) : text(std::move(t)) {}
    // Held around every use of text, reads too, because units, slice and their lookups extend
    // marks_ and units_.
    std::mutex m;
    LobText text;
    std::atomic<long> lent{0}; // holds of Lent, which copy-on-write passes over
};

TempLob::Lent::Lent(std::shared_ptr<Shared> shared) : shared_(std::move(shared))
{
    // Each Lent counts itself in lent while it holds the share, so own does not count it as
    // another owner.
    if (shared_)
        ++shared_->lent;
}

TempLob::Lent &TempLob::Lent::operator=(Lent &&o) noexcept
{
    if (this != &o) {
        // The old share's count drops; o's pointer is moved, so its share's count stays as it was.
        if (shared_)
            --shared_->lent;
        shared_ = std::move(o.shared_);
    }
    return *this;
}

TempLob::Lent::~Lent()
{
    if (shared_)
        --shared_->lent;
}

TempLob TempLob::Lent::back() const
{
    // The TempLob made here is not counted in lent, so copy-on-write treats it as an ordinary
    // sharer.
    TempLob t;
    t.shared_ = shared_;
    return t;
}

void TempLob::assign(std::string bytes, bool binary)
{
    // A new share each time; copies that held the old one keep its content.
    shared_ = std::make_shared<Shared>(LobText(bytes, binary));
}

std::string TempLob::content() const
{
    if (!shared_)
        return {};
    std::lock_guard lock(shared_->m);
    return shared_->text.content();
}

size_t TempLob::bytes() const
{
    if (!shared_)
        return 0;
    std::lock_guard lock(shared_->m);
    return shared_->text.bytes();
}

int64_t TempLob::units() const
{
    if (!shared_)
        return 0;
    std::lock_guard lock(shared_->m);
    return shared_->text.units();
}

std::string TempLob::slice(int64_t offset, int64_t amount) const
{
    if (!shared_)
        return {};
    std::lock_guard lock(shared_->m);
    return shared_->text.slice(offset, amount);
}

// The content this copy alone holds, to change: copied first while others
// share it.
TempLob::Shared &TempLob::own(bool binary)
{
    // binary matters only for a LOB with no content yet; an existing share keeps its own kind.
    if (!shared_) {
        shared_ = std::make_shared<Shared>(LobText(binary));
    } else if (shared_.use_count() - shared_->lent.load() > 1) {
        std::unique_lock lock(shared_->m);
        auto copy = std::make_shared<Shared>(LobText(shared_->text.content(), shared_->text.binary()));
        lock.unlock();
        shared_ = std::move(copy);
    }
    return *shared_;
}

void TempLob::overwrite(int64_t offset, const std::string &data, bool binary)
{
    Shared &s = own(binary);
    std::lock_guard lock(s.m);
    s.text.overwrite(offset, data);
}

void TempLob::trim(int64_t units)
{
    if (!shared_)
        return;
    Shared &s = own(false);
    std::lock_guard lock(s.m);
    s.text.trim(units);
}

bool TempLob::operator==(const TempLob &o) const
{
    // The same share is equal at once; otherwise byte counts are compared before whole contents,
    // each read under its own lock.
    return shared_ == o.shared_ || (bytes() == o.bytes() && content() == o.content());
}

std::optional<std::string> lobSubstr(const std::string &content, bool binary, int64_t amount, int64_t offset)
{
    if (amount < 1 || amount > lobMaxBuffer || offset < 1 || offset > lobUnits(content, binary))
        return std::nullopt;
    return lobSlice(content, binary, offset, amount);
}

std::optional<int64_t> lobInstr(const std::string &content, bool binary, const std::string &pattern,
                                int64_t offset, int64_t nth)
{
    if (offset < 1 || nth < 1 || pattern.empty())
        return std::nullopt;
    size_t at = byteAt(content, binary, offset - 1);
    for (;;) {
        size_t f = content.find(pattern, at);
        if (f == std::string::npos)
            return 0;
        if (--nth == 0)
            return lobUnits(content.substr(0, f), binary) + 1;
        // For "aaa", "aa" and nth 2, the next search starts at byte 1, so overlapping matches
        // count and the answer is 2.
        at = f + byteAt(content.substr(f), binary, 1);
    }
}

std::optional<int64_t> lobCompare(const std::string &a, const std::string &b, bool binary, int64_t amount,
                                  int64_t offsetA, int64_t offsetB)
{
    if (amount < 1 || offsetA < 1 || offsetB < 1)
        return std::nullopt;
    // Each slice is cut at its content's end; a slice that is a prefix of the other compares as
    // less.
    std::string x = lobSlice(a, binary, offsetA, amount), y = lobSlice(b, binary, offsetB, amount);
    int c = x.compare(y);
    return c == 0 ? 0 : c < 0 ? -1 : 1;
}

namespace {
using Args = std::vector<V>;

bool isBinary(const V &v)
{
    // RAW counts as binary like a BLOB; text and CLOBs count as characters.
    return v.kind == ValueKind::Raw || (v.kind == ValueKind::Lob && v.binary);
}

// A whole number argument; a missing one takes its default.
int64_t intArg(const Args &a, size_t i, int64_t dflt)
{
    if (i >= a.size())
        return dflt;
    // Numbers are rounded to a whole number before use.
    return toNumber(a[i]).round(0).toInt64();
}

V resultOf(const std::optional<int64_t> &n)
{
    return n ? numberV(Decimal::fromInt(*n)) : V();
}

void lobFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The name given as user data by registerLobFunctions, from its static table.
    const std::string which = static_cast<const char *>(sqlite3_user_data(ctx));
    try {
        Args a;
        for (int i = 0; i < argc; ++i) {
            a.push_back(fromSqlite(argv[i]));
            // Any NULL argument answers NULL.
            if (a.back().isNull()) {
                sqlite3_result_null(ctx);
                return;
            }
        }
        const bool binary = isBinary(a[0]);
        const std::string &content = a[0].str;
        // Content must be a LOB, RAW or text; anything else is error 932, naming NUMBER or DATE as
        // the type found.
        if (a[0].kind != ValueKind::Lob && a[0].kind != ValueKind::Raw && a[0].kind != ValueKind::Text)
            throw oraError(932, {"CLOB", a[0].kind == ValueKind::Number ? "NUMBER" : "DATE"});
        V r;
        if (which == "getlength") {
            r = numberV(Decimal::fromInt(lobUnits(content, binary)));
        } else if (which == "substr") {
            // Arguments 1 and 2 are the amount and the offset; a missing amount takes
            // lobMaxBuffer, a missing offset 1.
            auto s = lobSubstr(content, binary, intArg(a, 1, lobMaxBuffer), intArg(a, 2, 1));
            if (s) {
                r.kind = binary ? ValueKind::Raw : ValueKind::Text;
                r.str = *s;
            }
        } else if (which == "instr") {
            std::string pattern = a[1].str;
            r = resultOf(lobInstr(content, binary, pattern, intArg(a, 2, 1), intArg(a, 3, 1)));
        } else {
            // A BLOB compared with a CLOB is error 932.
            if (isBinary(a[1]) != binary)
                throw oraError(932, {binary ? "BLOB" : "CLOB", binary ? "CLOB" : "BLOB"});
            // With no amount given, INT64_MAX compares everything from each offset to its
            // content's end.
            r = resultOf(lobCompare(content, a[1].str, binary, intArg(a, 2, INT64_MAX), intArg(a, 3, 1),
                                    intArg(a, 4, 1)));
        }
        toSqlite(ctx, r);
    } catch (const OraError &e) {
        sqlite3_result_error(ctx, e.message.c_str(), int(e.message.size()));
    }
}
} // namespace

void registerLobFunctions(sqlite3 *db)
{
    static const char *names[] = {"getlength", "substr", "instr", "compare"};
    // Argument count -1 lets SQLite pass any number; lobSqlFunction carries each function's
    // bounds.
    for (const char *n : names)
        sqlite3_create_function_v2(db, (std::string("vn_lob_") + n).c_str(), -1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, const_cast<char *>(n), lobFunction,
                                   nullptr, nullptr, nullptr);
}

std::optional<LobSqlFunction> lobSqlFunction(const std::string &name)
{
    // Names are looked up exactly as given; entries with an empty sql are the package's constants,
    // answered by their text.
    static const std::map<std::string, LobSqlFunction> fns = {
        {"GETLENGTH", {"vn_lob_getlength", 1, 1, false, ""}},
        {"SUBSTR", {"vn_lob_substr", 1, 3, true, ""}},
        {"INSTR", {"vn_lob_instr", 2, 4, false, ""}},
        {"COMPARE", {"vn_lob_compare", 2, 5, false, ""}},
        {"LOB_READONLY", {"", 0, 0, false, "0"}},
        {"LOB_READWRITE", {"", 0, 0, false, "1"}},
        {"SESSION", {"", 0, 0, false, "10"}},
        {"CALL", {"", 0, 0, false, "12"}},
        {"LOBMAXSIZE", {"", 0, 0, false, "18446744073709551615"}},
        {"FILE_READONLY", {"", 0, 0, false, "0"}},
    };
    auto it = fns.find(name);
    if (it == fns.end())
        return std::nullopt;
    return it->second;
}

} // namespace vnsim
