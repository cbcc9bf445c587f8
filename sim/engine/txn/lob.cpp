// LOB reads and writes of a session. A row's LOB read or written piece by
// piece is held in the session, so that each piece costs its own length.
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

namespace {
bool sameLob(const LobRef &a, const LobRef &b)
{
    return a.row == b.row && a.kind == b.kind && a.table == b.table && a.column == b.column;
}

bool heldLobBinary(const LobRef &l)
{
    return l.kind == LobKind::Blob || l.kind == LobKind::BFile;
}

// Changes committed by other connections since the last look change it.
int64_t heldLobDataVersion(sqlite3 *db)
{
    int64_t v = 0;
    Db(db).query("PRAGMA data_version", {}, [&](sqlite3_stmt *st) { v = sqlite3_column_int64(st, 0); });
    return v;
}

// As many LOBs as a copy from one to another piece by piece needs, and a
// spare: each holds its whole content.
constexpr size_t kHeldLobsMost = 3;
} // namespace

// A row's LOB as the session may see it: another transaction's change of
// the row is not read, its record of the row as it was is.
std::string SessionImpl::lobRowContent(const LobRef &lob)
{
    std::string all;
    if (!committedLob(lob, all))
        Db(db_).query(lobSelect(lob), {}, [&](sqlite3_stmt *st) { all = columnV(st, 0).str; });
    return all;
}

// The held content of a row's LOB, read from its row when `load` and it is
// not held (or another connection has committed since it was read).
SessionImpl::HeldLob *SessionImpl::heldLob(const LobRef &lob, bool load)
{
    if (lob.row == 0 || lob.kind == LobKind::BFile)
        return nullptr;
    for (size_t i = 0; i < heldLobs_.size(); ++i) {
        if (!sameLob(heldLobs_[i].ref, lob))
            continue;
        if (!heldLobs_[i].dirty && heldLobs_[i].version != heldLobDataVersion(db_)) {
            dropHeldLob(i);
            break;
        }
        // The most recently used goes last.
        std::rotate(heldLobs_.begin() + long(i), heldLobs_.begin() + long(i) + 1, heldLobs_.end());
        return &heldLobs_.back();
    }
    if (!load)
        return nullptr;
    if (heldLobs_.size() >= kHeldLobsMost)
        dropHeldLob(0);
    std::string all = lobRowContent(lob);
    heldLobs_.push_back(HeldLob{lob, LobText(std::move(all), heldLobBinary(lob)), false, heldLobDataVersion(db_)});
    if (heldLobMarks_ > 0)
        heldLobSteps_.push_back({HeldLobStep::Kind::Loaded, lob, std::nullopt, {}});
    return &heldLobs_.back();
}

// Forgets held LOB i, written to its row first when the session is ahead of
// it; kept among the steps while a mark may want it back.
void SessionImpl::dropHeldLob(size_t i, bool write)
{
    HeldLob h = std::move(heldLobs_[i]);
    heldLobs_.erase(heldLobs_.begin() + long(i));
    // A transaction that ended (rolled back, killed) took its pieces along.
    if (write && h.dirty && lobRowLocked(h.ref)) {
        try {
            storeLob(h.ref, h.text.content());
        } catch (...) {
            // Not written (no space, a lock): still held, for the next try.
            heldLobs_.insert(heldLobs_.begin() + long(i), std::move(h));
            throw;
        }
    }
    if (heldLobMarks_ > 0) {
        const LobRef ref = h.ref;
        heldLobSteps_.push_back({HeldLobStep::Kind::Dropped, ref, std::move(h), {}});
    }
}

void SessionImpl::changeHeldLob(HeldLob &h, LobText::Change change)
{
    h.dirty = true;
    if (heldLobMarks_ > 0)
        heldLobSteps_.push_back({HeldLobStep::Kind::Changed, h.ref, std::nullopt, std::move(change)});
}

void SessionImpl::flushLobTail()
{
    while (!heldLobs_.empty())
        dropHeldLob(0);
}

void SessionImpl::dropLobTail()
{
    while (!heldLobs_.empty())
        dropHeldLob(0, false);
}

// Whether a query leaves what the session holds of LOBs unread: one block of
// tables (no view, subquery, set operator or call of any function) that
// names a held LOB's column only as select-list columns, which answer
// locators. Such a query (a client's SELECT ... FOR UPDATE of the row before
// each piece) need not wait for the held content to reach the row.
bool SessionImpl::queryLeavesHeldLobs(const Translation &t, const std::vector<Token> &toks) const
{
    const PlanBlock *b = t.plan.get();
    if (!b || !b->branches.empty() || !b->filters.empty() || !b->scalars.empty())
        return false;
    for (const PlanSource &src : b->sources)
        if (src.sub || src.view)
            return false;
    for (const Token &k : toks)
        if (k.kind == Token::Op && k.text == "(")
            return false;
    for (const HeldLob &h : heldLobs_) {
        size_t named = 0, located = 0;
        for (const Token &k : toks)
            if ((k.kind == Token::Ident || k.kind == Token::QIdent) && k.text == h.ref.column)
                ++named;
        for (const Translation::LobSource &l : t.lobs)
            if (l.table == h.ref.table && l.columnName == h.ref.column)
                ++located;
        if (named != located)
            return false;
    }
    return true;
}

void SessionImpl::forgetHeldLobs()
{
    heldLobs_.clear();
    heldLobSteps_.clear();
    heldLobMarks_ = 0;
}

// A mark's own part: how many steps the held LOBs had gone through.
std::string SessionImpl::markHeldLobs()
{
    ++heldLobMarks_;
    return "#" + std::to_string(heldLobSteps_.size());
}

// Back to a mark: its steps undone newest first. The rows went back with the
// transaction's own mark, so a LOB the session was ahead of is again.
void SessionImpl::backToHeldLobMark(const std::string &mark)
{
    const size_t hash = mark.rfind('#');
    const size_t to = hash == std::string::npos ? 0 : size_t(std::atoll(mark.c_str() + hash + 1));
    while (heldLobSteps_.size() > to) {
        HeldLobStep step = std::move(heldLobSteps_.back());
        heldLobSteps_.pop_back();
        auto held = std::find_if(heldLobs_.begin(), heldLobs_.end(),
                                 [&](const HeldLob &h) { return sameLob(h.ref, step.ref); });
        switch (step.kind) {
        case HeldLobStep::Kind::Loaded:
            if (held != heldLobs_.end())
                heldLobs_.erase(held);
            break;
        case HeldLobStep::Kind::Dropped:
            if (held != heldLobs_.end())
                heldLobs_.erase(held);
            heldLobs_.push_back(std::move(*step.dropped));
            break;
        case HeldLobStep::Kind::Changed:
            if (held != heldLobs_.end())
                held->text.undo(step.change);
            break;
        }
    }
    releaseHeldLobMark();
}

void SessionImpl::releaseHeldLobMark()
{
    if (heldLobMarks_ > 0 && --heldLobMarks_ == 0)
        heldLobSteps_.clear();
}

uint64_t SessionImpl::lobLength(const LobRef &lob)
{
    alive();
    if (HeldLob *h = heldLob(lob, true))
        return uint64_t(h->text.units());
    const bool binary = lob.kind == LobKind::Blob || lob.kind == LobKind::BFile;
    return uint64_t(lobUnits(lobRead(lob, 1, UINT64_MAX), binary));
}

void SessionImpl::lobAppend(const LobRef &lob, const std::string &piece)
{
    HeldLob *h = heldLob(lob, true);
    changeHeldLob(*h, h->text.overwrite(h->text.units() + 1, piece));
}

std::string SessionImpl::lobRead(const LobRef &lob, uint64_t offset, uint64_t amount)
{
    alive();
    if (offset < 1)
        throw OraError(21560, "ORA-21560: argument 2 is null, invalid, or out of range");
    const bool whole = offset == 1 && amount == UINT64_MAX;
    // A piece is read from the held content, which it is worth reading
    // whole once for; the whole LOB straight from its row.
    if (HeldLob *h = heldLob(lob, !whole))
        return whole ? h->text.content()
                     : h->text.slice(int64_t(std::min<uint64_t>(offset, INT64_MAX)),
                                     int64_t(std::min<uint64_t>(amount, INT64_MAX)));
    std::string all = lob.row == 0 ? lob.temporary : lobRowContent(lob);
    if (whole)
        return all;
    const bool binary = lob.kind == LobKind::Blob || lob.kind == LobKind::BFile;
    return lobSlice(all, binary, int64_t(std::min<uint64_t>(offset, INT64_MAX)),
                    int64_t(std::min<uint64_t>(amount, INT64_MAX)));
}

void SessionImpl::storeLob(const LobRef &lob, const std::string &content)
{
    // The content given replaces whatever the session held of this LOB.
    for (size_t i = 0; i < heldLobs_.size(); ++i)
        if (sameLob(heldLobs_[i].ref, lob)) {
            dropHeldLob(i, false);
            break;
        }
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
    sqlite3_bind_blob(st, 1, enc.data(), int(enc.size()), SQLITE_STATIC); // enc outlives the step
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
    HeldLob *h = heldLob(lob, true);
    changeHeldLob(*h, h->text.overwrite(int64_t(std::min<uint64_t>(offset, INT64_MAX)), data));
}

void SessionImpl::lobTrim(const LobRef &lob, uint64_t newLength)
{
    alive();
    if (!lobRowLocked(lob))
        throw OraError(22920, "ORA-22920: row containing the LOB value is not locked");
    if (newLength > lobLength(lob))
        throw OraError(22926, "ORA-22926: specified trim length is greater than current LOB value's length");
    HeldLob *h = heldLob(lob, true);
    changeHeldLob(*h, h->text.trim(int64_t(std::min<uint64_t>(newLength, INT64_MAX))));
}

} // namespace vnsim
