// The records a statement keeps of many changes: past a few thousand they
// wait in a temporary file of their own until the statement's write puts
// them into "vn$undo", so that a statement's memory does not grow with the
// rows it changes. Each change is written whole (its table, row, kind,
// image and record numbers) and read back in the order written.
#include "engine/instance/undo.h"
#include "engine/txn/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vnsim {

namespace {
// Changes kept in memory before the first ones go to the file.
constexpr size_t kSpillAtChanges = 4096;
// The file is written in pieces of this many bytes, once the buffer holds
// at least that many: a change or a pack more may be in it then.
constexpr size_t kSpillWriteBytes = size_t(1) << 20;
constexpr size_t kSpillSlackBytes = size_t(64) << 10;

template <class T> void putPlain(std::string &out, T v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}
void putBytes(std::string &out, const std::string &bytes)
{
    putPlain(out, uint32_t(bytes.size()));
    out += bytes;
}

// Reads the changes of a spill's bytes as they come, a piece of the file at
// a time: a change is a few fields, and a call of the C library for each
// cost more than the change.
class SpillReader {
public:
    explicit SpillReader(std::FILE *file) : file_(file) {}
    template <class Change> bool next(Change &c)
    {
        uint8_t schema = 0;
        if (!fill(1))
            return false;
        plain(schema);
        c.schema = schema == 't' ? "temp" : "main";
        bytes(c.table);
        plain(c.row);
        plain(c.kind);
        bytes(c.image);
        plain(c.seq);
        uint8_t first = 0;
        plain(first);
        c.first = first != 0;
        plain(c.last);
        plain(c.lastSeq);
        uint8_t fresh = 0;
        plain(fresh);
        c.fresh = fresh != 0;
        plain(c.changed);
        return true;
    }

private:
    // At least n bytes ahead of at_, else false at the end of the file.
    bool fill(size_t n)
    {
        if (piece_.size() - at_ >= n)
            return true;
        piece_.erase(0, at_);
        at_ = 0;
        // The piece stays the size of the first (unless one change is larger):
        // what was left of the last one and the next bytes of the file.
        const size_t had = piece_.size();
        const size_t want = std::max(n, kSpillWriteBytes) - had;
        piece_.resize(had + want);
        const size_t got = std::fread(piece_.data() + had, 1, want, file_);
        piece_.resize(had + got);
        if (got < want && std::ferror(file_)) {
            OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-spill]");
            e.detail = std::strerror(errno);
            throw e;
        }
        return piece_.size() >= n;
    }
    template <class T> void plain(T &v)
    {
        if (!fill(sizeof v))
            truncated();
        std::memcpy(&v, piece_.data() + at_, sizeof v);
        at_ += sizeof v;
    }
    void bytes(std::string &out)
    {
        uint32_t n = 0;
        plain(n);
        if (!fill(n))
            truncated();
        out.assign(piece_.data() + at_, n);
        at_ += n;
    }
    [[noreturn]] static void truncated()
    {
        throw OraError(600, "ORA-00600: internal error code, arguments: [vnsim-spill]");
    }
    std::FILE *file_;
    std::string piece_;
    size_t at_ = 0;
};

// The statement fails when its spill cannot be made or written: no record
// may go astray. Space that ran out is the temporary folder's (ORA-01652,
// in the TEMP tablespace until the session names the user's own); another
// failure is an I/O error of a temporary file (Oracle numbers those past
// its data files: 201), with the system's reason.
[[noreturn]] void spillFailed(bool opening = false)
{
    const int err = errno;
    OraError e = oraError(1652, {"128", "TEMP"});
    if (err != ENOSPC && err != EFBIG && err != EDQUOT) {
        e = oraError(1114, {"201", "1"});
        e.message += "\n" + oraError(opening ? 27041 : 27072).message + "\n" + systemReason(err);
    }
    e.detail = "the spill of a statement's records: " + systemReason(err);
    throw e;
}

// A file of the process's own in the temporary folder (TMPDIR, else /tmp),
// gone once closed, as SQLite places its own temporary files.
std::FILE *temporaryFile()
{
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : P_tmpdir) + "/vnsim-spill-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    ::unlink(path.c_str());
    std::FILE *f = ::fdopen(fd, "w+b");
    if (!f)
        ::close(fd);
    return f;
}
} // namespace

void SessionImpl::ChangeSpill::reserve()
{
    // The buffer takes its whole size at once: grown by doubling, it would
    // copy itself over and over and hold up to twice what it writes.
    if (buffer_.capacity() < kSpillWriteBytes)
        buffer_.reserve(kSpillWriteBytes + kSpillSlackBytes);
}

void SessionImpl::ChangeSpill::add(const Change &c)
{
    reserve();
    closePack();
    putPlain(buffer_, uint8_t(c.schema == "temp" ? 't' : 'm'));
    putBytes(buffer_, c.table);
    putPlain(buffer_, c.row);
    putPlain(buffer_, c.kind);
    putBytes(buffer_, c.image);
    putPlain(buffer_, c.seq);
    putPlain(buffer_, uint8_t(c.first ? 1 : 0));
    putPlain(buffer_, c.last);
    putPlain(buffer_, c.lastSeq);
    putPlain(buffer_, uint8_t(c.fresh ? 1 : 0));
    putPlain(buffer_, c.changed);
    ++count_;
    if (c.first)
        seqs_ += 1 + (c.last > c.row ? c.last - c.row : 0);
    writeIfFull();
}

void SessionImpl::ChangeSpill::addChanged(const char *table, int64_t row, char kind, bool fresh, uint64_t changed,
                                          sqlite3 *db)
{
    reserve();
    const bool packs = fresh && kind == 'U';
    if (packs) {
        part_.clear();
        appendPreupdatePart(part_, db, changed);
    }
    if (packs && packOpen_ && packLast_ + 1 == row && buffer_.size() - packImageAt_ < kUndoPackBytes &&
        packTable_ == table) {
        appendUndoPackRow(buffer_, part_.data(), part_.size());
        uint32_t rows = 0;
        std::memcpy(&rows, buffer_.data() + packImageAt_ + sizeof(uint32_t), sizeof rows);
        ++rows;
        std::memcpy(buffer_.data() + packImageAt_ + sizeof(uint32_t), &rows, sizeof rows);
        packLast_ = row;
        ++seqs_;
        if (buffer_.size() >= kSpillWriteBytes) {
            closePack();
            writeIfFull();
        }
        return;
    }
    closePack();
    // As add() writes a first change of a table of the database, the image
    // read from the hook straight into the buffer, its length put in front
    // once known; a pack's last fields once it is whole.
    putPlain(buffer_, uint8_t('m'));
    const uint32_t tableLength = uint32_t(std::strlen(table));
    putPlain(buffer_, tableLength);
    buffer_.append(table, tableLength);
    putPlain(buffer_, row);
    putPlain(buffer_, packs ? 'P' : kind);
    const size_t lengthAt = buffer_.size();
    putPlain(buffer_, uint32_t(0));
    const size_t imageAt = buffer_.size();
    if (packs) {
        putPlain(buffer_, undoPackHead(1));
        appendUndoPackRow(buffer_, part_.data(), part_.size());
    } else {
        appendPreupdateImage(buffer_, db);
    }
    const auto imageLength = uint32_t(buffer_.size() - imageAt);
    std::memcpy(buffer_.data() + imageAt - sizeof(uint32_t), &imageLength, sizeof imageLength);
    ++count_;
    ++seqs_;
    if (packs) {
        packOpen_ = true;
        packTable_ = table;
        packLast_ = row;
        packImageAt_ = lengthAt;
        return;
    }
    putPlain(buffer_, int64_t(0)); // seq
    putPlain(buffer_, uint8_t(1)); // first
    putPlain(buffer_, int64_t(0)); // last
    putPlain(buffer_, int64_t(0)); // lastSeq
    putPlain(buffer_, uint8_t(fresh ? 1 : 0));
    putPlain(buffer_, ~uint64_t(0)); // changed
    writeIfFull();
}

void SessionImpl::ChangeSpill::closePack()
{
    if (!packOpen_)
        return;
    packOpen_ = false;
    const auto packLength = uint32_t(buffer_.size() - packImageAt_ - sizeof(uint32_t));
    std::memcpy(buffer_.data() + packImageAt_, &packLength, sizeof packLength);
    putPlain(buffer_, int64_t(0)); // seq
    putPlain(buffer_, uint8_t(1)); // first
    putPlain(buffer_, packLast_);  // last
    putPlain(buffer_, int64_t(0)); // lastSeq
    putPlain(buffer_, uint8_t(1)); // fresh
    putPlain(buffer_, ~uint64_t(0)); // changed: a pack holds its parts already
}

void SessionImpl::ChangeSpill::writeIfFull()
{
    if (buffer_.size() < kSpillWriteBytes)
        return;
    if (!file_ && !(file_ = temporaryFile()))
        spillFailed(true);
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        spillFailed();
    buffer_.clear();
}

void SessionImpl::ChangeSpill::each(const std::function<void(Change &)> &f)
{
    if (count_ == 0)
        return;
    closePack();
    if (!file_ && !(file_ = temporaryFile()))
        spillFailed(true);
    if (!buffer_.empty()) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            spillFailed();
        buffer_.clear();
    }
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        spillFailed();
    SpillReader reader(file_);
    Change c;
    while (reader.next(c))
        f(c);
    // Later additions go after what was read.
    if (std::fseek(file_, 0, SEEK_END) != 0)
        spillFailed();
}

void SessionImpl::ChangeSpill::clear()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    std::string().swap(buffer_);
    count_ = 0;
    seqs_ = 0;
    packOpen_ = false;
}

void SessionImpl::ChangeSpill::swap(ChangeSpill &o) noexcept
{
    std::swap(file_, o.file_);
    buffer_.swap(o.buffer_);
    std::swap(count_, o.count_);
    std::swap(seqs_, o.seqs_);
    std::swap(packOpen_, o.packOpen_);
    packTable_.swap(o.packTable_);
    std::swap(packLast_, o.packLast_);
    std::swap(packImageAt_, o.packImageAt_);
}

void SessionImpl::spillChanges()
{
    // An autonomous unit working inside its caller's write keeps its
    // changes in memory, where it undoes them from.
    if (!spillable_ || stmtChanges_.size() < kSpillAtChanges || autonomousInWrite())
        return;
    for (size_t i = 0; i + 1 < stmtChanges_.size(); ++i)
        stmtSpill_.add(stmtChanges_[i]);
    stmtChanges_.erase(stmtChanges_.begin(), stmtChanges_.end() - 1);
}

bool SessionImpl::spillChanged(const char *table, int64_t row, char kind, bool fresh, uint64_t changed, sqlite3 *db)
{
    // Only once the statement's changes spill: the few of a small
    // statement stay in memory, where an array call or a failed statement
    // takes them back from.
    if (!spillable_ || stmtSpill_.empty() || autonomousInWrite())
        return false;
    // The change goes after those before it.
    for (const Change &c : stmtChanges_)
        stmtSpill_.add(c);
    stmtChanges_.clear();
    stmtSpill_.addChanged(table, row, kind, fresh, changed, db);
    return true;
}

void SessionImpl::eachStatementChange(const std::function<void(const Change &)> &f)
{
    stmtSpill_.each([&](Change &c) { f(c); });
    for (const Change &c : stmtChanges_)
        f(c);
}

namespace {
// Records a SQLite statement of many puts in at once.
constexpr size_t kRecordsAtOnce = 50;

} // namespace

SessionImpl::RecordInsert::~RecordInsert()
{
    sqlite3_finalize(one_);
    sqlite3_finalize(many_);
}

void SessionImpl::RecordInsert::put(const Change &c, bool lasting)
{
    markTable(c);
    if (packed(c))
        return;
    closePack();
    if (lasting) {
        wait(&c);
    } else {
        Change &copy = spareCopy();
        copy = c;
        wait(&copy);
    }
}

void SessionImpl::RecordInsert::take(Change &c)
{
    markTable(c);
    if (packed(c))
        return;
    closePack();
    // Swapped rather than copied: c's strings are read into again, and the
    // buffers go round without being made anew for each record.
    Change &copy = spareCopy();
    std::swap(copy, c);
    wait(&copy);
}

bool SessionImpl::RecordInsert::packed(const Change &c)
{
    // A pack the spill made goes in as it is.
    if (c.kind != 'U' || !c.fresh || !c.first || c.schema != "main" || c.last > c.row)
        return false;
    part_.clear();
    appendImagePart(part_, c.image.data(), c.image.size(), c.changed);
    if (packOpen_ && pack_.last + 1 == c.row && pack_.lastSeq + 1 == c.seq && pack_.table == c.table &&
        pack_.image.size() + part_.size() <= kUndoPackBytes) {
        addToUndoPack(pack_.image, part_.data(), part_.size());
        pack_.last = c.row;
        pack_.lastSeq = c.seq;
        return true;
    }
    closePack();
    pack_.schema = c.schema;
    pack_.table = c.table;
    pack_.row = pack_.last = c.row;
    pack_.seq = pack_.lastSeq = c.seq;
    pack_.kind = 'P';
    pack_.first = pack_.fresh = true;
    startUndoPack(pack_.image);
    addToUndoPack(pack_.image, part_.data(), part_.size());
    packOpen_ = true;
    return true;
}

void SessionImpl::RecordInsert::closePack()
{
    if (!packOpen_)
        return;
    packOpen_ = false;
    Change &copy = spareCopy();
    std::swap(copy, pack_);
    wait(&copy);
}

void SessionImpl::RecordInsert::wait(const Change *c)
{
    waiting_.push_back(c);
    if (waiting_.size() == kRecordsAtOnce)
        writeWaiting();
}

SessionImpl::Change &SessionImpl::RecordInsert::spareCopy()
{
    if (copies_.empty())
        copies_.resize(kRecordsAtOnce); // never moves while records point into it
    return copies_[copiesUsed_++];
}

void SessionImpl::RecordInsert::markTable(const Change &c)
{
    if (lastName_ != c.table) {
        lastName_ = c.table;
        if (s_.fileTables_.insert(c.table).second) {
            marked_.push_back(c.table);
            runUndoSql(s_.db_, "INSERT OR IGNORE INTO main.\"vn$txntab\"(txn, tab) VALUES (?1, ?2)",
                       [&](sqlite3_stmt *t) {
                           sqlite3_bind_int64(t, 1, int64_t(s_.txn_));
                           sqlite3_bind_text(t, 2, c.table.c_str(), -1, SQLITE_TRANSIENT);
                       });
            s_.inst_->locks().markChanged(s_.txn_, c.table);
        }
    }
    s_.mainUndo_ = true;
}

void SessionImpl::RecordInsert::writeWaiting()
{
    sqlite3 *db = s_.db_;
    auto failed = [&](int rc) {
        OraError e = fileError(db, rc).value_or(OraError(600, "ORA-00600: internal error code, arguments: [vnsim-undo]"));
        e.detail = sqlite3_errmsg(db);
        return e;
    };
    // The hook has nothing to do with the records' table, yet SQLite makes
    // ready for it at every row it would see: unset while the records go in.
    struct HookAside {
        sqlite3 *db;
        void *was;
        ~HookAside() { sqlite3_preupdate_hook(db, was ? &SessionImpl::preupdate : nullptr, was); }
    } aside{db, sqlite3_preupdate_hook(db, nullptr, nullptr)};
    const bool all = waiting_.size() == kRecordsAtOnce;
    sqlite3_stmt *&st = all ? many_ : one_;
    if (!st) {
        // OR FAIL: an id taken twice would stop the statement where it is
        // (the write it fails goes back whole) rather than take back its
        // own rows first, which would keep a journal of every page the
        // statement changes.
        std::string sql = "INSERT OR FAIL INTO main.\"vn$undo\"(id, txn, seq, tab, rid, kind, img) VALUES ";
        for (size_t i = 0, n = all ? kRecordsAtOnce : 1; i < n; ++i)
            sql += std::string(i ? ", " : "") + "(?, ?, ?, ?, ?, ?, ?)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw failed(SQLITE_ERROR);
    }
    // The range is the transaction's for as long as it has records: taken
    // in this write, it is asked once for all of the write's records.
    if (rangeStart_ < 0)
        rangeStart_ = s_.recordRangeStart();
    // One statement for all of them, or one record at a time.
    for (size_t from = 0; from < waiting_.size(); from += all ? kRecordsAtOnce : 1) {
        sqlite3_reset(st);
        for (size_t i = from, at = 0; i < waiting_.size() && (all || i == from); ++i, at += 7) {
            const Change &c = *waiting_[i];
            const int k = int(at);
            if (c.seq <= 0 || c.seq >= int64_t(1) << kUndoSlotShift)
                throw OraError(600, "ORA-00600: internal error code, arguments: [vnsim-undo-seq]");
            sqlite3_bind_int64(st, k + 1, rangeStart_ + c.seq);
            sqlite3_bind_int64(st, k + 2, int64_t(s_.txn_));
            sqlite3_bind_int64(st, k + 3, c.seq);
            sqlite3_bind_text(st, k + 4, c.table.data(), int(c.table.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, k + 5, c.row);
            sqlite3_bind_text(st, k + 6, &c.kind, 1, SQLITE_STATIC);
            // A run of inserted rows: its image is the run's last row.
            if (c.kind == 'I' && c.last > c.row)
                sqlite3_bind_int64(st, k + 7, c.last);
            else
                sqlite3_bind_blob64(st, k + 7, c.image.data(), sqlite3_uint64(c.image.size()), SQLITE_STATIC);
        }
        if (const int rc = sqlite3_step(st); rc != SQLITE_DONE)
            throw failed(rc);
    }
    sqlite3_reset(st);
    waiting_.clear();
    copiesUsed_ = 0;
}

void SessionImpl::RecordInsert::finish()
{
    closePack();
    if (!waiting_.empty())
        writeWaiting();
}

} // namespace vnsim
