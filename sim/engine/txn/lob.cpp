// LOB reads and writes of a session.
#include "engine/txn/session.h"

#include "engine/sql/lobfunctions.h"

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
    const bool binary = lob.kind == LobKind::Blob || lob.kind == LobKind::BFile;
    return uint64_t(lobUnits(lobRead(lob, 1, UINT64_MAX), binary));
}

namespace {
bool sameLob(const LobRef &a, const LobRef &b)
{
    return a.row == b.row && a.kind == b.kind && a.table == b.table && a.column == b.column;
}
} // namespace

void SessionImpl::lobAppend(const LobRef &lob, const std::string &piece)
{
    if (lobTail_ && !sameLob(lobTail_->ref, lob))
        flushLobTail();
    if (!lobTail_) {
        std::string content = lobRead(lob, 1, UINT64_MAX);
        lobTail_ = LobTail{lob, std::move(content)};
    }
    lobTail_->content += piece;
}

void SessionImpl::flushLobTail()
{
    if (!lobTail_)
        return;
    LobTail tail = std::move(*lobTail_);
    lobTail_.reset();
    // A transaction that ended (rolled back, killed) took its pieces along.
    if (lobRowLocked(tail.ref))
        storeLob(tail.ref, tail.content);
}

std::string SessionImpl::lobRead(const LobRef &lob, uint64_t offset, uint64_t amount)
{
    alive();
    std::string all;
    if (lob.row == 0)
        all = lob.temporary;
    else if (lobTail_ && sameLob(lobTail_->ref, lob))
        all = lobTail_->content;
    else
        Db(db_).query(lobSelect(lob), {}, [&](sqlite3_stmt *st) {
            V v = columnV(st, 0);
            all = v.str;
        });
    if (offset < 1)
        throw OraError(21560, "ORA-21560: argument 2 is null, invalid, or out of range");
    if (offset == 1 && amount == UINT64_MAX)
        return all;
    const bool binary = lob.kind == LobKind::Blob || lob.kind == LobKind::BFile;
    return lobSlice(all, binary, int64_t(std::min<uint64_t>(offset, INT64_MAX)),
                    int64_t(std::min<uint64_t>(amount, INT64_MAX)));
}

void SessionImpl::storeLob(const LobRef &lob, const std::string &content)
{
    // The content given replaces whatever the session held of this LOB.
    if (lobTail_ && sameLob(lobTail_->ref, lob))
        lobTail_.reset();
    else
        flushLobTail();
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
    storeLob(lob, lobOverwrite(lobRead(lob, 1, UINT64_MAX), lob.kind == LobKind::Blob,
                               int64_t(std::min<uint64_t>(offset, INT64_MAX)), data));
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
