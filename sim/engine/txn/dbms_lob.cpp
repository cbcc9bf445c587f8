// DBMS_LOB from PL/SQL: the procedures that change a LOB or its state, and
// the functions that need the session (ISOPEN, ISTEMPORARY). The pure
// functions (GETLENGTH, SUBSTR, INSTR, COMPARE) run as SQL functions.
#include "engine/txn/packages.h"

#include "engine/sql/lobfunctions.h"
#include "engine/types/number.h"

#include <atomic>

namespace vnsim {

namespace {

using CallArg = PlsqlHost::CallArg;

[[noreturn]] void badArgument(int position)
{
    throw oraError(21560, {std::to_string(position)});
}

[[noreturn]] void invalidLocator()
{
    throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: invalid LOB locator specified: ORA-22275");
}

// The arguments of one call by parameter, positional first, then named.
class Params {
public:
    Params(const std::string &sub, std::vector<CallArg> &args, const std::vector<const char *> &names,
           size_t required)
        : sub_(sub), slots_(names.size(), nullptr)
    {
        size_t pos = 0;
        for (CallArg &a : args) {
            size_t at = pos++;
            if (!a.name.empty()) {
                at = names.size();
                for (size_t i = 0; i < names.size(); ++i)
                    if (a.name == names[i])
                        at = i;
            }
            if (at >= names.size() || slots_[at])
                wrongArguments(sub);
            slots_[at] = &a;
        }
        for (size_t i = 0; i < required; ++i)
            if (!slots_[i])
                wrongArguments(sub);
    }
    CallArg *at(size_t i) const { return slots_[i]; }
    bool given(size_t i) const { return slots_[i] && !slots_[i]->value.isNull(); }
    // A whole number; NULL or out of [lo, hi] is ORA-21560 for that argument.
    int64_t whole(size_t i, int64_t dflt, int64_t lo, int64_t hi) const
    {
        if (!slots_[i])
            return dflt;
        const Value &v = slots_[i]->value;
        if (v.kind != ValueKind::Number && v.kind != ValueKind::Text)
            badArgument(int(i + 1));
        int64_t n = 0;
        try {
            n = Decimal::parse(v.text).round(0).toInt64();
        } catch (const OraError &) {
            badArgument(int(i + 1));
        }
        if (n < lo || n > hi)
            badArgument(int(i + 1));
        return n;
    }
    // Where an OUT parameter goes: a variable or a bind.
    Value &out(size_t i) const
    {
        if (!slots_[i] || !slots_[i]->target)
            wrongArguments(sub_);
        return *slots_[i]->target;
    }

private:
    std::string sub_;
    std::vector<CallArg *> slots_;
};

// A LOB as the package sees it: its kind, its content (a temporary LOB's
// own, shared with its variable; a copy of a row's), and where it lives.
struct Lob {
    bool binary = false;
    TempLob content;
    CallArg *arg = nullptr;  // the argument naming it
    Value *target = nullptr; // the variable holding it (IN OUT)
    Value value;
};

std::string lobKey(const LobRef &l)
{
    return l.table + "|" + l.column + "|" + std::to_string(l.row);
}

// The LOBs open in the current transaction: its end closes them all.
std::map<std::string, int> &openLobs(SessionImpl &s)
{
    static const std::string epochKey = "\x01transaction";
    std::map<std::string, int> &open = s.openLobs();
    const int epoch = int(s.transactionEnds());
    auto e = open.find(epochKey);
    if (e == open.end() || e->second != epoch) {
        open.clear();
        open[epochKey] = epoch;
    }
    return open;
}

class DbmsLob {
public:
    DbmsLob(SessionImpl &s, const std::string &sub, std::vector<CallArg> &args) : s_(s), sub_(sub), args_(args) {}

    // A LOB argument; text and RAW values stand for temporary LOBs of that
    // content (variables keep no declared type here).
    Lob lob(const Params &p, size_t i)
    {
        CallArg *a = p.at(i);
        if (!a)
            wrongArguments(sub_);
        Lob l;
        l.arg = a;
        l.target = a->target;
        l.value = a->value;
        const Value &v = a->value;
        switch (v.kind) {
        case ValueKind::Null:
            invalidLocator();
        case ValueKind::Lob:
            l.binary = v.lob.kind == LobKind::Blob || v.lob.kind == LobKind::BFile;
            if (v.lob.row == 0)
                l.content = v.lob.temporary;
            else
                l.content.assign(s_.lobRead(v.lob, 1, UINT64_MAX), l.binary);
            break;
        case ValueKind::Text:
        case ValueKind::Raw:
            l.binary = v.kind == ValueKind::Raw;
            l.content.assign(v.text, l.binary);
            l.value = Value();
            l.value.kind = ValueKind::Lob;
            l.value.lob.kind = l.binary ? LobKind::Blob : LobKind::Clob;
            break;
        default:
            wrongArguments(sub_);
        }
        return l;
    }
    // The buffer of WRITE / WRITEAPPEND: RAW for a BLOB, text for a CLOB.
    std::string buffer(const Params &p, size_t i, bool binary)
    {
        CallArg *a = p.at(i);
        const Value &v = a->value;
        if (v.kind == ValueKind::Lob)
            return v.lob.row == 0 ? v.lob.temporary.content() : s_.lobRead(v.lob, 1, UINT64_MAX);
        if (v.kind == ValueKind::Null)
            return {};
        if (binary && v.kind != ValueKind::Raw)
            wrongArguments(sub_);
        if (!binary && v.kind == ValueKind::Raw)
            wrongArguments(sub_);
        return v.text;
    }
    // Changes the LOB's content by `change`: a row's (locked by this
    // transaction, not opened read-only) is written whole; a temporary
    // LOB's is its variable's own, changed in place.
    template <class Change>
    void store(Lob &l, Change &&change)
    {
        if (l.value.kind == ValueKind::Lob && l.value.lob.row != 0) {
            const LobRef &ref = l.value.lob;
            if (ref.kind == LobKind::BFile)
                throw OraError(22286, "ORA-22286: insufficient privileges on file or directory to perform the "
                                      "requested operation");
            if (!s_.lobRowLocked(ref))
                throw oraError(22920);
            auto open = openLobs(s_).find(lobKey(ref));
            if (open != openLobs(s_).end() && open->second == 0)
                throw oraError(22294);
            change(l.content);
            s_.storeLob(ref, l.content.content());
            return;
        }
        auto open = openLobs(s_).find(lobKey(l.value.lob));
        if (open != openLobs(s_).end() && open->second == 0)
            throw oraError(22294);
        if (!l.target)
            wrongArguments(sub_);
        // The copies this call took of the variable's content give way, so
        // that the change does not copy it whole first.
        Value *target = l.target;
        Value changed = std::move(l.value);
        TempLob content = std::move(l.content);
        if (l.arg)
            l.arg->value.lob.temporary = TempLob();
        l = Lob();
        changed.lob.temporary = TempLob();
        if (target->kind == ValueKind::Lob)
            target->lob.temporary = TempLob();
        try {
            change(content);
        } catch (...) {
            changed.lob.temporary = std::move(content);
            *target = std::move(changed);
            throw;
        }
        changed.lob.temporary = std::move(content);
        *target = std::move(changed);
    }

    void run(bool function, Value *result)
    {
        if (sub_ == "ISOPEN" || sub_ == "ISTEMPORARY") {
            if (!function)
                wrongArguments(sub_);
            Params p(sub_, args_, {"LOB_LOC"}, 1);
            Lob l = lob(p, 0);
            bool yes = sub_ == "ISOPEN" ? openLobs(s_).count(lobKey(l.value.lob)) > 0 : l.value.lob.row == 0;
            *result = Value::number(yes ? "1" : "0");
            return;
        }
        if (function)
            wrongArguments(sub_);
        if (sub_ == "READ") {
            Params p(sub_, args_, {"LOB_LOC", "AMOUNT", "OFFSET", "BUFFER"}, 4);
            // A row's LOB gives the piece alone; others are read whole.
            const LobRef *row = rowLob(p);
            Lob l;
            if (!row)
                l = lob(p, 0);
            const bool binary = row ? row->kind == LobKind::Blob : l.binary;
            int64_t amount = p.whole(1, 0, 1, lobMaxBuffer);
            int64_t offset = p.whole(2, 0, 1, INT64_MAX);
            Value &amountOut = p.out(1);
            Value &buf = p.out(3);
            if (offset > (row ? int64_t(s_.lobLength(*row)) : l.content.units()))
                throw oraError(1403);
            std::string part = row ? s_.lobRead(*row, uint64_t(offset), uint64_t(amount))
                                   : l.content.slice(offset, amount);
            buf = binary ? Value::raw(part) : Value::fromText(part);
            amountOut = Value::number(std::to_string(lobUnits(part, binary)));
        } else if ((sub_ == "WRITEAPPEND" || sub_ == "WRITE") && writeToRow(sub_ == "WRITEAPPEND")) {
            return;
        } else if (sub_ == "WRITE" || sub_ == "WRITEAPPEND") {
            const bool append = sub_ == "WRITEAPPEND";
            Params p(sub_, args_,
                     append ? std::vector<const char *>{"LOB_LOC", "AMOUNT", "BUFFER"}
                            : std::vector<const char *>{"LOB_LOC", "AMOUNT", "OFFSET", "BUFFER"},
                     append ? 3 : 4);
            Lob l = lob(p, 0);
            int64_t amount = p.whole(1, 0, 1, lobMaxBuffer);
            int64_t offset = append ? 0 : p.whole(2, 0, 1, INT64_MAX);
            std::string data = buffer(p, append ? 2 : 3, l.binary);
            // The amount may not ask for more than the buffer holds.
            if (amount > lobUnits(data, l.binary))
                badArgument(2);
            const std::string piece = lobSlice(data, l.binary, 1, amount);
            const bool binary = l.binary;
            store(l, [&](TempLob &c) {
                if (append)
                    c.append(piece, binary);
                else
                    c.overwrite(offset, piece, binary);
            });
        } else if (sub_ == "APPEND" && appendToRow()) {
            return;
        } else if (sub_ == "APPEND") {
            Params p(sub_, args_, {"DEST_LOB", "SRC_LOB"}, 2);
            Lob dest = lob(p, 0);
            const bool binary = dest.binary;
            std::string tail;
            {
                const Lob src = lob(p, 1);
                if (binary != src.binary)
                    wrongArguments(sub_);
                tail = src.content.content();
            }
            store(dest, [&](TempLob &c) { c.append(tail, binary); });
        } else if (sub_ == "COPY") {
            Params p(sub_, args_, {"DEST_LOB", "SRC_LOB", "AMOUNT", "DEST_OFFSET", "SRC_OFFSET"}, 3);
            Lob dest = lob(p, 0), src = lob(p, 1);
            if (dest.binary != src.binary)
                wrongArguments(sub_);
            int64_t amount = p.whole(2, 0, 1, INT64_MAX);
            int64_t destOffset = p.whole(3, 1, 1, INT64_MAX);
            int64_t srcOffset = p.whole(4, 1, 1, INT64_MAX);
            const std::string part = src.content.slice(srcOffset, amount);
            const bool binary = dest.binary;
            if (!part.empty())
                store(dest, [&](TempLob &c) { c.overwrite(destOffset, part, binary); });
        } else if (sub_ == "ERASE") {
            Params p(sub_, args_, {"LOB_LOC", "AMOUNT", "OFFSET"}, 2);
            Lob l = lob(p, 0);
            int64_t amount = p.whole(1, 0, 1, INT64_MAX);
            int64_t offset = p.whole(2, 1, 1, INT64_MAX);
            Value &amountOut = p.out(1);
            int64_t len = l.content.units();
            int64_t erased = offset > len ? 0 : std::min(amount, len - offset + 1);
            const bool binary = l.binary;
            if (erased > 0)
                store(l, [&](TempLob &c) {
                    c.overwrite(offset, std::string(size_t(erased), binary ? '\0' : ' '), binary);
                });
            amountOut = Value::number(std::to_string(erased));
        } else if (sub_ == "TRIM") {
            Params p(sub_, args_, {"LOB_LOC", "NEWLEN"}, 2);
            Lob l = lob(p, 0);
            int64_t newLength = p.whole(1, 0, 0, INT64_MAX);
            if (newLength > l.content.units())
                throw oraError(22926);
            store(l, [&](TempLob &c) { c.trim(newLength); });
        } else if (sub_ == "OPEN") {
            Params p(sub_, args_, {"LOB_LOC", "OPEN_MODE"}, 2);
            Lob l = lob(p, 0);
            int64_t mode = p.whole(1, 0, 0, 1);
            if (l.value.lob.row != 0 && mode == 1 && !s_.lobRowLocked(l.value.lob))
                throw oraError(22920);
            if (!openLobs(s_).emplace(lobKey(l.value.lob), int(mode)).second)
                throw oraError(22293);
        } else if (sub_ == "CLOSE") {
            Params p(sub_, args_, {"LOB_LOC"}, 1);
            Lob l = lob(p, 0);
            if (!openLobs(s_).erase(lobKey(l.value.lob)))
                throw oraError(22289, {"CLOSE"});
        } else if (sub_ == "CREATETEMPORARY") {
            Params p(sub_, args_, {"LOB_LOC", "CACHE", "DUR"}, 2);
            p.whole(2, 10, 10, 12);
            Value &target = p.out(0);
            static std::atomic<int64_t> serial{0};
            Value v;
            v.kind = ValueKind::Lob;
            // A declared BLOB keeps its kind from the declaration.
            v.lob.kind = target.kind == ValueKind::Raw ? LobKind::Blob : target.lob.kind;
            v.lob.column = "vn$temp" + std::to_string(++serial);
            target = v;
        } else if (sub_ == "FREETEMPORARY") {
            Params p(sub_, args_, {"LOB_LOC"}, 1);
            Lob l = lob(p, 0);
            if (l.value.lob.row != 0)
                invalidLocator();
            openLobs(s_).erase(lobKey(l.value.lob));
            Value &target = p.out(0);
            LobKind kind = l.value.lob.kind;
            target = Value();
            target.lob.kind = kind;
        } else {
            throw OraError(6550, "PLS-00302: component '" + sub_ + "' must be declared");
        }
    }

private:
    // The LOB of a table's row the first argument locates (no file), or null.
    static const LobRef *rowLob(const Params &p)
    {
        const CallArg *a = p.at(0);
        if (!a || a->value.kind != ValueKind::Lob || a->value.lob.row == 0 || a->value.lob.kind == LobKind::BFile)
            return nullptr;
        return &a->value.lob;
    }

    // WRITEAPPEND or WRITE to a LOB of a table's row: the piece goes into
    // what the session holds of it, without reading or writing the whole
    // LOB.
    bool writeToRow(bool append)
    {
        Params p(sub_, args_,
                 append ? std::vector<const char *>{"LOB_LOC", "AMOUNT", "BUFFER"}
                        : std::vector<const char *>{"LOB_LOC", "AMOUNT", "OFFSET", "BUFFER"},
                 append ? 3 : 4);
        const LobRef *row = rowLob(p);
        if (!row)
            return false;
        const LobRef &ref = *row;
        const bool binary = ref.kind == LobKind::Blob;
        const int64_t amount = p.whole(1, 0, 1, lobMaxBuffer);
        const int64_t offset = append ? 0 : p.whole(2, 0, 1, INT64_MAX);
        const std::string data = buffer(p, append ? 2 : 3, binary);
        if (amount > lobUnits(data, binary))
            badArgument(2);
        checkRowWritable(ref);
        if (append)
            s_.lobAppend(ref, lobSlice(data, binary, 1, amount));
        else
            s_.lobWrite(ref, uint64_t(offset), lobSlice(data, binary, 1, amount));
        return true;
    }

    // APPEND to a LOB of a table's row: the source goes into what the
    // session holds of it, as WRITEAPPEND's buffer does, so that a LOB
    // built by appends costs each append its own length.
    bool appendToRow()
    {
        Params p(sub_, args_, {"DEST_LOB", "SRC_LOB"}, 2);
        const LobRef *row = rowLob(p);
        if (!row)
            return false;
        const LobRef ref = *row;
        const Lob src = lob(p, 1);
        if ((ref.kind == LobKind::Blob) != src.binary)
            wrongArguments(sub_);
        checkRowWritable(ref);
        if (src.content.bytes() > 0)
            s_.lobAppend(ref, src.content.content());
        return true;
    }

    // A row's LOB may be written: its row locked by this transaction, the
    // LOB not opened read-only.
    void checkRowWritable(const LobRef &ref)
    {
        if (!s_.lobRowLocked(ref))
            throw oraError(22920);
        auto open = openLobs(s_).find(lobKey(ref));
        if (open != openLobs(s_).end() && open->second == 0)
            throw oraError(22294);
    }

    SessionImpl &s_;
    std::string sub_;
    std::vector<CallArg> &args_;
};

} // namespace

void callDbmsLob(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args, bool function,
                 Value *result)
{
    DbmsLob(s, sub, args).run(function, result);
}

LobBindCopies::LobBindCopies(SessionImpl &s, std::map<std::string, Value *> &binds)
{
    copies_.reserve(binds.size());
    for (auto &[name, ptr] : binds) {
        if (!ptr || ptr->kind != ValueKind::Lob || ptr->lob.row == 0)
            continue;
        Value content = *ptr;
        content.lob.temporary.assign(s.lobRead(ptr->lob, 1, UINT64_MAX),
                                     ptr->lob.kind == LobKind::Blob || ptr->lob.kind == LobKind::BFile);
        content.lob.row = 0;
        copies_.push_back({ptr, content, content});
        ptr = &copies_.back().copy;
        bound_.emplace_back(&ptr, copies_.size() - 1);
    }
}

LobBindCopies::~LobBindCopies()
{
    for (auto &[slot, i] : bound_) {
        Copy &c = copies_[i];
        *slot = c.original;
        // What the statement wrote (RETURNING ... INTO, SELECT INTO) replaces
        // the locator; a copy it only read leaves the locator as it was.
        const Value &now = c.copy;
        if (now.kind != c.sent.kind || now.lob.row != c.sent.lob.row || now.lob.table != c.sent.lob.table ||
            now.lob.temporary != c.sent.lob.temporary)
            *c.original = now;
    }
}

} // namespace vnsim
