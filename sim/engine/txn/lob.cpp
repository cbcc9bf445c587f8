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

namespace {
// SQLite's handle on a row's LOB value, in the schema where a statement
// finds the table (a temporary one first); null where there is none.
sqlite3_blob *openLobValue(sqlite3 *db, const LobRef &l, bool write)
{
    for (const char *schema : {"temp", "main"}) {
        sqlite3_blob *b = nullptr;
        if (sqlite3_blob_open(db, schema, l.table.c_str(), l.column.c_str(), l.row, write ? 1 : 0, &b) == SQLITE_OK)
            return b;
        sqlite3_blob_close(b);
    }
    return nullptr;
}

// The tag a LOB value starts with in its row (see encodeLob).
char lobValueTag(const LobRef &l)
{
    return l.kind == LobKind::Blob ? 'M' : 'L';
}

// How much of a LOB value is read from its row at a time.
constexpr int kLobValueRead = 65536;
} // namespace

// The content of a row's LOB as the session may see it, to hold. A value
// of the row is read a stretch at a time, never whole into one string, so
// that holding a LOB costs its size once at any size.
LobText SessionImpl::heldLobText(const LobRef &lob)
{
    const bool binary = heldLobBinary(lob);
    std::string all;
    if (committedLob(lob, all))
        return LobText(all, binary);
    LobText text(binary);
    if (readLobStretches(lob, text))
        return text;
    Db(db_).query(lobSelect(lob), {}, [&](sqlite3_stmt *st) { all = columnV(st, 0).str; });
    return LobText(all, binary);
}

// The row's LOB value into `text`, a stretch at a time; false where the
// row holds no value in a LOB's form (NULL, text), which is read as a
// statement reads it.
bool SessionImpl::readLobStretches(const LobRef &lob, LobText &text)
{
    // typeof() tells without reading the value.
    std::string type;
    Db(db_).query("SELECT typeof(" + quoteIdent(lob.column) + ") FROM " + quoteIdent(lob.table) +
                      " WHERE \"vn$rid\" = " + std::to_string(lob.row),
                  {}, [&](sqlite3_stmt *st) { type = reinterpret_cast<const char *>(sqlite3_column_text(st, 0)); });
    if (type != "blob")
        return false;
    sqlite3_blob *b = openLobValue(db_, lob, false);
    if (!b)
        return false;
    const int size = sqlite3_blob_bytes(b);
    char tag = 0;
    bool read = size > 0 && sqlite3_blob_read(b, &tag, 1, 0) == SQLITE_OK && (tag == 'L' || tag == 'M');
    std::string buffer(size_t(kLobValueRead), '\0');
    for (int at = 1; read && at < size; at += kLobValueRead) {
        const int n = std::min(kLobValueRead, size - at);
        read = sqlite3_blob_read(b, buffer.data(), n, at) == SQLITE_OK;
        text.append(buffer.data(), size_t(n));
    }
    sqlite3_blob_close(b);
    if (!read)
        text = LobText(heldLobBinary(lob));
    return read;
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
    heldLobs_.push_back(HeldLob{lob, heldLobText(lob), false, heldLobDataVersion(db_)});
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
            storeHeldLob(h.ref, h.text);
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
    SessionCall call(*activity_, this);
    alive();
    if (HeldLob *h = heldLob(lob, true))
        return uint64_t(h->text.units());
    const bool binary = lob.kind == LobKind::Blob || lob.kind == LobKind::BFile;
    return uint64_t(lobUnits(lobRead(lob, 1, UINT64_MAX), binary));
}

void SessionImpl::writeHeldLobsWithoutRoom()
{
    int64_t bytes = 0;
    for (const HeldLob &h : heldLobs_)
        if (h.dirty)
            bytes += int64_t(h.text.bytes());
    // The value is written whole: its pages, and as many in the log. A
    // megabyte more for the pages around it.
    if (bytes == 0 || inst_->inMemory() || roomToGrow(inst_->file(), bytes + (int64_t(1) << 20)))
        return;
    flushLobTail();
}

void SessionImpl::lobAppend(const LobRef &lob, const std::string &piece)
{
    HeldLob *h = heldLob(lob, true);
    changeHeldLob(*h, h->text.overwrite(h->text.units() + 1, piece));
}

std::string SessionImpl::lobRead(const LobRef &lob, uint64_t offset, uint64_t amount)
{
    SessionCall call(*activity_, this);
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
    const int64_t from = int64_t(std::min<uint64_t>(offset, INT64_MAX)),
                  count = int64_t(std::min<uint64_t>(amount, INT64_MAX));
    if (lob.row == 0)
        return whole ? lob.temporary.content() : lob.temporary.slice(from, count);
    std::string all = lobRowContent(lob);
    if (whole)
        return all;
    const bool binary = lob.kind == LobKind::Blob || lob.kind == LobKind::BFile;
    return lobSlice(all, binary, from, count);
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
        try {
            rowWrite([&] { storeLob(lob, content); }, lockWait(-1, 54));
        } catch (const OraError &e) {
            throw noRoomForLob(lob, e); // the write's commit refused
        }
        return;
    }
    settleStreams(nullptr, true);
    writeLobValue(lob, content);
}

// A LOB's write SQLite refused, in Oracle's words: for its size (beyond the
// largest value it holds), or for the disk's room, the LOB segment unable
// to extend.
OraError SessionImpl::lobWriteRefused(const LobRef &lob, int rc)
{
    if (rc == SQLITE_TOOBIG)
        return oraError(22925);
    if (auto e = fileError(db_, rc))
        return noRoomForLob(lob, *e);
    return unimplemented(sqlite3_errmsg(db_));
}

OraError SessionImpl::noRoomForLob(const LobRef &lob, const OraError &write)
{
    // A write's commit names the table whose row it changed: the room was
    // the LOB's.
    const bool refused = write.code == kDiskWriteError ||
                         (write.code == 1653 && write.message.find("\n" + oraError(27072).message) != std::string::npos);
    if (!refused)
        return write;
    try {
        const auto [owner, name] = oracleName(lob.table);
        if (auto first = inst_->segments().unableToExtend(db_, inst_->ddlGeneration(), owner + "." + name, lob.column))
            return diskWriteErrorAs(*first, write);
    } catch (const OraError &) {
        // what the catalogue could not tell, the write error says
    }
    return write;
}

// The row's LOB value made `content`, whole, by a statement.
void SessionImpl::writeLobValue(const LobRef &lob, const std::string &content)
{
    sqlite3_stmt *st = nullptr;
    std::string sql = "UPDATE " + quoteIdent(lob.table) + " SET " + quoteIdent(lob.column) +
                      " = ?1 WHERE \"vn$rid\" = " + std::to_string(lob.row);
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw unimplemented(sqlite3_errmsg(db_));
    std::string enc = encodeLob(content, lob.kind == LobKind::Blob);
    // enc outlives the step
    int rc = sqlite3_bind_blob64(st, 1, enc.data(), sqlite3_uint64(enc.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    const OraError refused = rc == SQLITE_DONE ? OraError() : lobWriteRefused(lob, rc);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw refused;
}

// Whether the row's new LOB value is seen by nothing of its statement but
// the row itself: no trigger fires on it and no check reads it. Such a
// value may be written after its statement, a stretch at a time.
bool SessionImpl::lobWrittenAlone(const LobRef &lob)
{
    sqlite3_stmt *st = nullptr;
    const std::string sql = "EXPLAIN UPDATE " + quoteIdent(lob.table) + " SET " + quoteIdent(lob.column) +
                            " = zeroblob(1) WHERE \"vn$rid\" = 0";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    bool alone = true;
    while (alone && sqlite3_step(st) == SQLITE_ROW) {
        const std::string op = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        alone = op != "Program" && !(op == "Halt" && sqlite3_column_int(st, 2) == SQLITE_CONSTRAINT_CHECK);
    }
    sqlite3_finalize(st);
    return alone;
}

// A held LOB written to its row: the row takes a value of the content's
// size, which is then filled a stretch at a time, so that no string of the
// whole LOB is made; as one value where a trigger or check would see it.
void SessionImpl::storeHeldLob(const LobRef &lob, const LobText &text)
{
    if (rowMode_ && writeDepth_ == 0) {
        try {
            rowWrite([&] { storeHeldLob(lob, text); }, lockWait(-1, 54));
        } catch (const OraError &e) {
            throw noRoomForLob(lob, e); // the write's commit refused
        }
        return;
    }
    settleStreams(nullptr, true);
    if (!lobWrittenAlone(lob)) {
        writeLobValue(lob, text.content());
        return;
    }
    Db(db_).exec("SAVEPOINT \"vn$lob\"");
    try {
        sqlite3_stmt *st = nullptr;
        const std::string sql = "UPDATE " + quoteIdent(lob.table) + " SET " + quoteIdent(lob.column) +
                                " = zeroblob(?1) WHERE \"vn$rid\" = " + std::to_string(lob.row);
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw unimplemented(sqlite3_errmsg(db_));
        }
        sqlite3_bind_int64(st, 1, sqlite3_int64(text.bytes() + 1));
        const int rc = sqlite3_step(st);
        const OraError refused = rc == SQLITE_DONE ? OraError() : lobWriteRefused(lob, rc);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw refused;
        // A row another transaction holds is waited for and written again.
        if (sqlite3_changes(db_) > 0 && !conflicted_)
            fillLobValue(lob, text);
        Db(db_).exec("RELEASE \"vn$lob\"");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK TO \"vn$lob\"; RELEASE \"vn$lob\"", nullptr, nullptr, nullptr);
        throw;
    }
}

// The row's value, as long as the content and one more byte, filled with
// the content's tag and bytes. Writing a value in place is no change of the
// row to lock or keep: the statement that sized it was.
void SessionImpl::fillLobValue(const LobRef &lob, const LobText &text)
{
    const bool capturing = capturing_;
    capturing_ = false;
    sqlite3_blob *b = openLobValue(db_, lob, true);
    if (!b) {
        // No handle on the value (an index reads it): the value is written
        // whole.
        capturing_ = capturing;
        writeLobValue(lob, text.content());
        return;
    }
    const char tag = lobValueTag(lob);
    int rc = sqlite3_blob_write(b, &tag, 1, 0);
    size_t at = 1;
    for (size_t k = 0; rc == SQLITE_OK && k < text.stretchCount(); ++k) {
        const std::string_view piece = text.stretch(k);
        rc = sqlite3_blob_write(b, piece.data(), int(piece.size()), int(at));
        at += piece.size();
    }
    const int closed = sqlite3_blob_close(b);
    capturing_ = capturing;
    if (rc != SQLITE_OK || closed != SQLITE_OK)
        throw lobWriteRefused(lob, rc != SQLITE_OK ? rc : closed);
}

void SessionImpl::lobWrite(const LobRef &lob, uint64_t offset, const std::string &data)
{
    SessionCall call(*activity_, this);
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
    const std::string mark = markHeldLobs();
    changeHeldLob(*h, h->text.overwrite(int64_t(std::min<uint64_t>(offset, INT64_MAX)), data));
    keptOrUndone(mark);
}

void SessionImpl::keptOrUndone(const std::string &mark)
{
    try {
        writeHeldLobsWithoutRoom();
    } catch (...) {
        backToHeldLobMark(mark);
        throw;
    }
    releaseHeldLobMark();
}

void SessionImpl::lobTrim(const LobRef &lob, uint64_t newLength)
{
    SessionCall call(*activity_, this);
    alive();
    if (!lobRowLocked(lob))
        throw OraError(22920, "ORA-22920: row containing the LOB value is not locked");
    if (newLength > lobLength(lob))
        throw OraError(22926, "ORA-22926: specified trim length is greater than current LOB value's length");
    HeldLob *h = heldLob(lob, true);
    const std::string mark = markHeldLobs();
    changeHeldLob(*h, h->text.trim(int64_t(std::min<uint64_t>(newLength, INT64_MAX))));
    keptOrUndone(mark);
}

} // namespace vnsim
