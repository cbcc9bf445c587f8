// LOB reads and writes of a session.
#include "engine/txn/session.h"

namespace vnsim {

// ---- LOBs (values live in their row; a temporary LOB in the reference)

namespace {
std::string lobSelect(const LobRef &l)
{
    return "SELECT " + quoteIdent(l.column) + " FROM " + quoteIdent(l.table) + " WHERE \"vn$rid\" = " +
           std::to_string(l.row);
}
} // namespace

uint64_t SessionImpl::lobLength(const LobRef &lob)
{
    std::string v = lobRead(lob, 1, UINT64_MAX);
    if (lob.kind == LobKind::Blob || lob.kind == LobKind::BFile)
        return v.size();
    uint64_t n = 0;
    for (unsigned char c : v)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string SessionImpl::lobRead(const LobRef &lob, uint64_t offset, uint64_t amount)
{
    alive();
    std::string all;
    if (lob.row == 0)
        all = lob.temporary;
    else
        Db(db_).query(lobSelect(lob), {}, [&](sqlite3_stmt *st) {
            V v = columnV(st, 0);
            all = v.str;
        });
    if (offset < 1)
        throw OraError(21560, "ORA-21560: argument 2 is null, invalid, or out of range");
    if (lob.kind == LobKind::Blob || lob.kind == LobKind::BFile)
        return offset - 1 >= all.size() ? std::string() : all.substr(offset - 1, amount);
    // Characters for CLOBs.
    std::string out;
    uint64_t ch = 0;
    for (size_t i = 0; i < all.size();) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(all[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        ++ch;
        if (ch >= offset && ch - offset < amount)
            out += all.substr(i, len);
        i += len;
    }
    return out;
}

namespace {
// Byte offset of character n (0-based) in UTF-8 text; the size past the end.
size_t charOffset(const std::string &s, uint64_t n)
{
    size_t i = 0;
    for (uint64_t k = 0; k < n && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

uint64_t charCount(const std::string &s)
{
    uint64_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}
} // namespace

void SessionImpl::storeLob(const LobRef &lob, const std::string &content)
{
    if (rowMode_ && writeDepth_ == 0) {
        rowWrite([&] { storeLob(lob, content); }, lockWait(-1, 54));
        return;
    }
    settleStreams(nullptr, true);
    sqlite3_stmt *st = nullptr;
    std::string sql = "UPDATE " + quoteIdent(lob.table) + " SET " + quoteIdent(lob.column) +
                      " = ?1 WHERE \"vn$rid\" = " + std::to_string(lob.row);
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw unimplemented(sqlite3_errmsg(db_));
    std::string enc = encodeLob(content, lob.kind == LobKind::Blob);
    sqlite3_bind_blob(st, 1, enc.data(), int(enc.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw unimplemented(sqlite3_errmsg(db_));
}

void SessionImpl::lobWrite(const LobRef &lob, uint64_t offset, const std::string &data)
{
    alive();
    if (lob.row == 0)
        throw unimplemented("temporary LOB write");
    if (lob.kind == LobKind::BFile)
        throw OraError(22286, "ORA-22286: insufficient privileges on file or directory to perform the requested operation");
    if (!lobRowLocked(lob))
        throw OraError(22920, "ORA-22920: row containing the LOB value is not locked");
    if (offset < 1)
        throw OraError(21560, "ORA-21560: argument 2 is null, invalid, or out of range");
    std::string t = lobRead(lob, 1, UINT64_MAX);
    if (lob.kind == LobKind::Blob) {
        if (offset - 1 > t.size())
            t.append(offset - 1 - t.size(), '\0');
        size_t b = offset - 1;
        t.replace(b, std::min(data.size(), t.size() - b), data);
    } else {
        uint64_t len = charCount(t);
        if (offset - 1 > len)
            t.append(offset - 1 - len, ' ');
        size_t b = charOffset(t, offset - 1);
        size_t e = b + charOffset(t.substr(b), charCount(data));
        t.replace(b, e - b, data);
    }
    storeLob(lob, t);
}

void SessionImpl::lobTrim(const LobRef &lob, uint64_t newLength)
{
    alive();
    if (!lobRowLocked(lob))
        throw OraError(22920, "ORA-22920: row containing the LOB value is not locked");
    if (newLength > lobLength(lob))
        throw OraError(22926, "ORA-22926: specified trim length is greater than current LOB value's length");
    storeLob(lob, lobRead(lob, 1, newLength));
}

} // namespace vnsim
