// Statements: prepare, binds, defines, describe, execute, fetch and the
// piecewise transfers of OCI_NEED_DATA.
#include "oci/values.h"
#include "engine/types/text.h"

#include <algorithm>
#include <cstring>

using namespace vnsim;
using namespace vnsim::oci;

namespace {

// The fractional precision of a described timestamp column at pos (1-based),
// which its text shows; -1 for any other column.
int fractionDigitsOf(const Stmt &s, ub4 pos)
{
    if (pos == 0 || pos > s.cols.size())
        return -1;
    const ColumnInfo &c = s.cols[pos - 1];
    if (c.type != type::Timestamp && c.type != type::TimestampTz && c.type != type::TimestampLtz)
        return -1;
    return c.scale >= 0 && c.scale <= 9 ? c.scale : -1;
}

// Identifier bytes are ASCII letters and digits, '_', '$', '#', and every byte of 0x80 or more, so
// a multi-byte UTF-8 name is read as one word.
bool identChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

// Skips blanks and comments from i.
size_t skipSpace(const std::string &s, size_t i)
{
    for (;;) {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
            ++i;
        // A line comment runs through its newline; without one it takes the rest of the text.
        if (s.compare(i, 2, "--") == 0) {
            size_t e = s.find('\n', i);
            i = e == std::string::npos ? s.size() : e + 1;
        } else if (s.compare(i, 2, "/*") == 0) {
            // An unclosed block comment takes the rest of the text, so the caller sees the end.
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? s.size() : e + 2;
        } else {
            return i;
        }
    }
}

// Returns up to n leading identifier words, upper-cased, skipping blanks, comments and opening
// parentheses. It stops at the first character that can start no word, such as a quote, '*' or the
// end. Example: "CREATE OR REPLACE PROCEDURE p AS" with n = 6 yields CREATE, OR, REPLACE,
// PROCEDURE, P, AS.
std::vector<std::string> keywords(const std::string &sql, size_t n)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (out.size() < n) {
        i = skipSpace(sql, i);
        // Opening parentheses before a word are passed over, so "((SELECT 1 FROM dual))" still
        // gives SELECT.
        while (i < sql.size() && sql[i] == '(')
            i = skipSpace(sql, i + 1);
        size_t b = i;
        while (i < sql.size() && identChar(static_cast<unsigned char>(sql[i])))
            ++i;
        if (i == b)
            break;
        out.push_back(vnsim::upperAscii(sql.substr(b, i - b)));
    }
    return out;
}

// Maps the first word to a statement type. Empty text, or any first word missing from the table
// below (MERGE, COMMIT, ...), gives 0.
int classify(const std::string &sql)
{
    auto w = keywords(sql, 1);
    if (w.empty())
        return 0;
    // WITH counts as a query, as does SELECT; the comparison is on the upper-cased word, so
    // "select" matches too.
    static const std::pair<const char *, int> types[] = {
        {"SELECT", OCI_STMT_SELECT}, {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
        {"DELETE", OCI_STMT_DELETE}, {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
        {"DROP", OCI_STMT_DROP},     {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
        {"DECLARE", OCI_STMT_DECLARE}};
    for (auto &[k, t] : types)
        if (w[0] == k)
            return t;
    return 0;
}

// PL/SQL and CREATE of stored code keep their final ";".
bool keepsSemicolon(const std::string &sql, int type)
{
    // Blocks keep the semicolon without looking further.
    if (type == OCI_STMT_BEGIN || type == OCI_STMT_DECLARE)
        return true;
    if (type != OCI_STMT_CREATE)
        return false;
    // The first listed word met among the first six decides. "CREATE OR REPLACE EDITIONABLE
    // PACKAGE" reaches PACKAGE as its fifth word; "CREATE TABLE t" stops at TABLE.
    for (const auto &w : keywords(sql, 6)) {
        if (w == "PROCEDURE" || w == "FUNCTION" || w == "PACKAGE" || w == "TRIGGER" ||
            w == "TYPE" || w == "LIBRARY" || w == "JAVA")
            return true;
        if (w == "TABLE" || w == "VIEW" || w == "INDEX" || w == "SEQUENCE" || w == "SYNONYM")
            return false;
    }
    // No listed word within six words (for example CREATE USER) means the semicolon is not kept.
    return false;
}

// Where the literal q'<d>...<d>' whose first quote is at `quote` ends: past
// the closing delimiter and its quote (a bracket closes with its partner,
// any other character, multi-byte ones too, with itself).
size_t qQuotedEnd(const std::string &s, size_t quote)
{
    const size_t d = quote + 1;
    // The delimiter's length comes from its UTF-8 lead byte: four bytes from 0xF0, three from
    // 0xE0, two from 0xC0, else one. It is clamped to what is left, so a cut-off text is not read
    // past its end.
    const auto lead = static_cast<unsigned char>(s[d]);
    const size_t dlen = std::min<size_t>(lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1,
                                         s.size() - d);
    std::string close = s.substr(d, dlen);
    static const std::string opening = "[{<(", closing = "]}>)";
    // Only a one-byte opening bracket is swapped for its partner. q'[x]' closes on "]'", and
    // q'!x!' closes on "!'".
    if (dlen == 1 && opening.find(s[d]) != std::string::npos)
        close = std::string(1, closing[opening.find(s[d])]);
    // The search starts after the opening delimiter, and a match needs the closing text followed
    // by a quote. In q'[it's]' the inner quote is not preceded by ']', so the scan goes on to "]'"
    // and returns the index just past that quote.
    for (size_t j = d + dlen; j + close.size() < s.size(); ++j)
        if (s.compare(j, close.size(), close) == 0 && s[j + close.size()] == '\'')
            return j + close.size() + 1;
    // An unterminated q-literal takes the rest of the text.
    return s.size();
}

// Placeholder names in order of first appearance (quoted names exact,
// others upper case), outside literals (q'[...]' too), quoted identifiers
// and comments.
std::vector<std::pair<std::string, bool>> scanPlaceholders(const std::string &s)
{
    std::vector<std::pair<std::string, bool>> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // q is where the 'q' of a q-literal would sit: one byte further on after an N prefix, as
        // in nq'[...]'.
        const size_t q = (c == 'N' || c == 'n') ? i + 1 : i;
        // A q-literal is recognised only at the start of a word, so an identifier ending in q
        // before a quote is not one. At least one byte must follow the quote for the delimiter.
        if ((i == 0 || !identChar(static_cast<unsigned char>(s[i - 1]))) && q + 2 < s.size() &&
            (s[q] == 'q' || s[q] == 'Q') && s[q + 1] == '\'') {
            i = qQuotedEnd(s, q + 1);
        } else if (c == '\'') {
            // In a plain literal a doubled quote is part of the text, so pairs are skipped. In
            // 'it''s' the scan stops at the final quote.
            size_t e = i + 1;
            for (;;) {
                e = s.find('\'', e);
                if (e == std::string::npos || e + 1 >= s.size() || s[e + 1] != '\'')
                    break;
                e += 2;
            }
            i = e == std::string::npos ? s.size() : e + 1;
        } else if (c == '"') {
            // A quoted identifier is skipped whole, so a colon inside "a:b" is no placeholder.
            size_t e = s.find('"', i + 1);
            i = e == std::string::npos ? s.size() : e + 1;
        } else if (s.compare(i, 2, "--") == 0 || s.compare(i, 2, "/*") == 0) {
            // Comments are skipped through skipSpace, which also eats the blanks after them.
            i = skipSpace(s, i);
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] != '=') {
            std::string name;
            bool quoted = false;
            size_t j = i + 1;
            // A quoted name keeps its case. An unclosed quote after the colon ends the scan, and
            // the names found so far are returned.
            if (s[j] == '"') {
                size_t e = s.find('"', j + 1);
                if (e == std::string::npos)
                    break;
                name = s.substr(j + 1, e - j - 1);
                quoted = true;
                j = e + 1;
            } else {
                // An unquoted name is the run of identifier bytes after the colon, upper-cased:
                // ":emp" gives EMP and ":1" gives 1. A colon followed by a blank gives an empty
                // name, which is dropped.
                while (j < s.size() && identChar(static_cast<unsigned char>(s[j])))
                    ++j;
                name = vnsim::upperAscii(s.substr(i + 1, j - i - 1));
            }
            if (!name.empty()) {
                // Duplicates are found by name alone, so ":A ... :a" is listed once, with the
                // quoting flag of its first use.
                bool seen = false;
                for (auto &p : out)
                    seen = seen || p.first == name;
                if (!seen)
                    out.emplace_back(name, quoted);
            }
            // With an empty name j is i + 1, which moves past the colon.
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// ":NAME", ":\"name\"" or "NAME" -> (name, quoted).
std::pair<std::string, bool> bindName(const char *p, sb4 len)
{
    // A positive len takes that many bytes; zero or a negative len measures with strlen; a null
    // pointer gives an empty name.
    std::string s = p ? std::string(p, len > 0 ? static_cast<size_t>(len) : strlen(p)) : "";
    if (!s.empty() && s[0] == ':')
        s.erase(0, 1);
    // Only a name wrapped in double quotes, two bytes at least, stays exact. ":emp_id" becomes
    // ("EMP_ID", false), and "\"Emp\"" becomes ("Emp", true).
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return {s.substr(1, s.size() - 2), true};
    return {vnsim::upperAscii(s), false};
}

// A quoted bind needs an exact match. An unquoted bind's name is stored upper-cased, so the
// placeholder is upper-cased before comparing.
bool nameMatches(const BindH *b, const std::string &ph)
{
    if (b->quoted)
        return b->name == ph;
    return b->name == vnsim::upperAscii(ph);
}

std::shared_ptr<Conn> connOfSvc(SvcCtx *svc)
{
    // The connection is reached through the service context's session; if that does not resolve to
    // a session handle, the result is null.
    auto *s = as<SessionH>(svc->session, OCI_HTYPE_SESSION);
    return s ? s->conn : nullptr;
}

// Compares the simulated client version with a threshold. At or above it, piecewise indicators and
// return codes go to the element of the current row or iteration; below it, they always go to
// element 0.
bool clientIndexesPieces() { return clientVersion().number() >= 801060000L; }

// Clears both the resumable execute/fetch progress and the piece exchange; each operation that
// finishes or is abandoned goes through here.
void resetPending(Stmt &s)
{
    s.pend = Stmt::Pending{};
    s.piece = PieceState{};
}

// A ref cursor closes through its cursor object, and a prepared query through its engine
// statement. An error while closing is dropped, so the handle still ends closed and cancelled;
// fetchLocked then answers a further fetch with ORA-01002.
void closeServerCursor(Stmt &s)
{
    try {
        if (s.cursor)
            s.cursor->close();
        else if (s.st && s.type == OCI_STMT_SELECT)
            s.st->closeCursor();
    } catch (const OraError &) {
    }
    s.open = false;
    s.cancelled = true;
}

// --- piecewise steps -------------------------------------------------------------------

enum class Step { Done, NeedData };

// The state of a value's first piece, before the client has seen it.
PieceState firstPiece(PieceState::Phase phase, Handle *h, ub4 htype, ub4 it, uint64_t epoch)
{
    // The epoch records the connection's reset count when the exchange began, so a later reset can
    // tell the state is stale.
    PieceState p;
    p.phase = phase;
    p.handle = h;
    p.handleType = htype;
    p.iteration = it;
    p.piece = OCI_FIRST_PIECE;
    p.epoch = epoch;
    return p;
}

// Input piece of a data-at-exec bind for iteration it; the value goes to out.
Step inPiece(Stmt &s, BindH *b, ub4 it, Value &out, uint64_t epoch)
{
    // Protocol: the first call for a bind and iteration records the state and returns NeedData.
    // The client answers through OCIStmtSetPieceInfo, which appends bytes and sets clientReady,
    // then calls execute again, which comes back here.
    PieceState &p = s.piece;
    // State for another handle or iteration is replaced by a fresh first piece for this one.
    if (p.phase == PieceState::Phase::In && p.handle == b && p.iteration == it) {
        // Execute called again without a SetPieceInfo in between keeps asking for the same piece.
        if (!p.clientReady)
            return Step::NeedData;
        if (p.piece == OCI_LAST_PIECE || p.piece == OCI_ONE_PIECE) {
            // On the last or only piece, the accumulated bytes become the value. Text is converted
            // from the client character set, but SQLT_BIN and SQLT_LBI pass unchanged. A NULL
            // indicator gives NULL whatever bytes arrived.
            out = p.valueNull ? Value::null()
                  : convertsText(s.conn) && b->s.dty != SQLT_BIN && b->s.dty != SQLT_LBI
                      ? pieceValue(b->s.dty, fromClientText(p.value, s.conn->clientCharset))
                      : pieceValue(b->s.dty, p.value);
            // Clearing the state lets the next dynamic bind start its own exchange.
            p = PieceState{};
            return Step::Done;
        }
        // After a first or middle piece the bytes stay accumulated and another piece is requested.
        p.clientReady = false;
        p.piece = OCI_NEXT_PIECE;
        return Step::NeedData;
    }
    p = firstPiece(PieceState::Phase::In, b, OCI_HTYPE_BIND, it, epoch);
    return Step::NeedData;
}

// Output piece of a dynamic define or out bind for row/iteration it.
Step outPiece(Stmt &s, Handle *h, ub4 htype, ub4 it, const std::function<std::string()> &bytes,
              bool isNull, uint64_t epoch)
{
    // The first call converts the whole value to bytes once (not at all when NULL) and returns
    // NeedData so the client can name a buffer. Each later call copies the next bytes from pos.
    PieceState &p = s.piece;
    if (!(p.phase == PieceState::Phase::Out && p.handle == h && p.iteration == it)) {
        p = firstPiece(PieceState::Phase::Out, h, htype, it, epoch);
        p.valueNull = isNull;
        p.value = isNull ? std::string() : bytes();
        return Step::NeedData;
    }
    if (!p.clientReady)
        return Step::NeedData;
    // The room is what *alenp held when the client set the piece, and *alenp is then overwritten
    // with the bytes delivered. Example: 10 bytes into a 4-byte buffer go as 4, 4, then 2, after
    // which pos equals the size and the transfer is Done.
    ub4 room = p.alenp ? *p.alenp : 0;
    size_t n = std::min<size_t>(room, p.value.size() - p.pos);
    if (n && p.buf)
        std::memcpy(p.buf, p.value.data() + p.pos, n);
    if (p.alenp)
        *p.alenp = static_cast<ub4>(n);
    p.pos += n;
    ub4 slot = clientIndexesPieces() ? it : 0;
    if (p.indp) {
        // The indicator is -1 for NULL, else 0; the return code is 1405 for NULL, else 0. Both are
        // written at the slot chosen by clientIndexesPieces.
        sb2 ind = p.valueNull ? -1 : 0;
        std::memcpy(static_cast<char *>(p.indp) + sizeof(sb2) * slot, &ind, sizeof ind);
    }
    if (p.rcodep) {
        ub2 rc = p.valueNull ? 1405 : 0;
        std::memcpy(reinterpret_cast<char *>(p.rcodep) + sizeof(ub2) * slot, &rc, sizeof rc);
    }
    // The transfer goes on only while bytes remain and this piece moved some. A buffer with no
    // room ends it rather than asking for pieces without end.
    if (p.pos < p.value.size() && n > 0) {
        p.clientReady = false;
        p.piece = OCI_NEXT_PIECE;
        return Step::NeedData;
    }
    p = PieceState{};
    return Step::Done;
}

// --- fetching --------------------------------------------------------------------------

bool fetchRow(Stmt &s, std::vector<Value> &row)
{
    // A ref cursor is read through its cursor object, else through the engine statement. Each row
    // read adds its wire size to the connection's outbound count.
    const bool got = s.cursor ? s.cursor->fetch(row) : s.st->fetch(row);
    if (got && s.conn)
        s.conn->netOut += wireBytes(row);
    return got;
}

// One fetch call of the client as the server counts it: the rows it reads
// are timed once around the call, not each on its own.
class FetchCallScope {
public:
    // Only an engine statement gets the begin/end bracket; with a ref cursor st_ stays null and
    // the scope does nothing.
    explicit FetchCallScope(Stmt &s) : st_(s.cursor ? nullptr : s.st.get())
    {
        if (st_)
            st_->beginFetchCall();
    }
    ~FetchCallScope()
    {
        // The destructor may run while an exception propagates, so it must not throw; every
        // exception from endFetchCall is dropped.
        if (!st_)
            return;
        try {
            st_->endFetchCall();
        } catch (...) {
            // The call's rows stand: what failed was only adding up its time.
        }
    }
    // Copying is deleted so endFetchCall runs once per scope.
    FetchCallScope(const FetchCallScope &) = delete;
    FetchCallScope &operator=(const FetchCallScope &) = delete;

private:
    // Points into the statement's engine statement without owning it, for the scope's lifetime.
    vnsim::Statement *st_;
};

// Fetches up to nrows rows into the defines, resumable across NEED_DATA.
sword fetchRows(Stmt &s, Conn &conn, const std::shared_ptr<Conn> &cp, ub4 nrows, ErrorH *e)
{
    // Progress lives in s.pend (row, col, rowLoaded, rowValues), so after a NEED_DATA return the
    // next call resumes at the same row and dynamic define. Static defines are written once when
    // the row loads; dynamic ones go piece by piece.
    auto &p = s.pend;
    // Asking for rows with no define at all fails before any read; nrows 0 with no defines passes.
    if (s.defines.empty() && nrows > 0)
        return setErrorCode(e, 24374);
    FetchCallScope call(s);
    const uint64_t epoch = conn.resetEpoch;
    while (p.row < nrows) {
        // A pending break is consumed and reported as ORA-01013 between rows.
        if (conn.cancelled) {
            conn.cancelled = false;
            throw oraError(1013);
        }
        if (!p.rowLoaded) {
            // End of data marks the cursor exhausted and leaves the loop short of nrows.
            if (!fetchRow(s, p.rowValues)) {
                s.exhausted = true;
                break;
            }
            p.rowLoaded = true;
            p.col = 0;
            for (DefineH *d : s.defines) {
                if (!d || d->s.dynamic())
                    continue;
                // A define whose position is past the row's column count raises ORA-01007.
                if (d->s.pos > p.rowValues.size())
                    throw oraError(1007);
                // The fraction digits let a timestamp column's text show the precision its
                // describe gave.
                writeElement(d->s, p.row, p.rowValues[d->s.pos - 1], cp, p.truncated,
                             fractionDigitsOf(s, d->s.pos));
            }
        }
        // p.col resumes at the dynamic define that asked for a piece, and rowLoaded keeps the row
        // from being read again.
        for (; p.col < s.defines.size(); ++p.col) {
            DefineH *d = s.defines[p.col];
            if (!d || !d->s.dynamic())
                continue;
            if (d->s.pos > p.rowValues.size())
                throw oraError(1007);
            const Value &v = p.rowValues[d->s.pos - 1];
            Step st = outPiece(
                s, d, OCI_HTYPE_DEFINE, p.row, [&] { return pieceBytes(d->s.dty, v, cp); },
                v.isNull(), epoch);
            if (st == Step::NeedData)
                return OCI_NEED_DATA;
        }
        // A finished row frees the next pass to load a new one; rowCount counts every row
        // delivered since the execute.
        p.rowLoaded = false;
        ++p.row;
        ++s.rowCount;
    }
    // The engine reads a row ahead: a break that stopped the read-ahead
    // still ends this call, not the next one.
    if (conn.cancelled) {
        conn.cancelled = false;
        throw oraError(1013);
    }
    // These are copied because resetPending wipes them.
    ub4 delivered = p.row;
    bool truncated = p.truncated;
    resetPending(s);
    // A short fetch returns OCI_NO_DATA and closes the cursor. Example: nrows 10 with 3 rows left
    // delivers 3 and ends with NO_DATA.
    if (delivered < nrows) {
        s.open = false;
        s.cancelled = true; // a further fetch is out of sequence
        return OCI_NO_DATA;
    }
    // A truncated value still delivers the rows, but with warning 24345.
    if (truncated) {
        addWarning(e, oraError(24345));
        return OCI_SUCCESS_WITH_INFO;
    }
    return OCI_SUCCESS;
}

void ensureEngineStatement(Stmt &s, const std::shared_ptr<Conn> &conn)
{
    // A connection that resumed a global branch works in another session.
    if (s.st && s.conn == conn && s.stSession == conn->session.get() && !s.cursor)
        return;
    s.cursor.reset();
    s.isRefCursor = false;
    s.st.reset();
    s.conn = conn;
    s.st = conn->session->prepare(s.sql);
    s.stSession = conn->session.get();
}

void checkText(const Stmt &s)
{
    // Trailing blanks are ignored. A final ';' raises ORA-00911 with the semicolon's offset,
    // unless the statement keeps it: "SELECT 1 FROM dual; " gives offset 18.
    size_t e = s.sql.size();
    while (e > 0 && static_cast<unsigned char>(s.sql[e - 1]) <= ' ')
        --e;
    if (e > 0 && s.sql[e - 1] == ';' && !keepsSemicolon(s.sql, s.type))
        throw oraError(911, {}, static_cast<unsigned>(e - 1));
}

// Binds per engine position (a name bound by name serves each of its
// occurrences); ORA-01008 for a position without a bind.
std::vector<BindH *> bindOrder(Stmt &s)
{
    // For each engine placeholder a bind by name is tried first, then a bind by position i + 1.
    // The same handle can serve several positions.
    std::vector<BindH *> order;
    auto names = s.st->placeholders();
    for (size_t i = 0; i < names.size(); ++i) {
        BindH *found = nullptr;
        // When several binds match, the later one in s.binds wins, since found is overwritten.
        for (BindH *b : s.binds)
            if (!b->name.empty() && nameMatches(b, names[i]))
                found = b;
        if (!found)
            for (BindH *b : s.binds)
                if (b->name.empty() && b->s.pos == i + 1)
                    found = b;
        if (!found)
            throw oraError(1008);
        order.push_back(found);
    }
    return order;
}

// The first position bound through the same handle as position i.
size_t firstUse(const std::vector<BindH *> &order, size_t i)
{
    // Equals i when this is the handle's first position. With order {A, B, A}, firstUse(2) is 0.
    return size_t(std::find(order.begin(), order.end(), order[i]) - order.begin());
}

// Static input of iteration it into vals, whose storage the iterations of
// an array call share; data-at-exec slots stay NULL for now.
void staticInputs(const std::vector<BindH *> &order, ub4 it, const std::shared_ptr<Conn> &conn,
                  std::vector<Value> &vals)
{
    vals.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        BindH *b = order[i];
        // Dynamic slots are filled later by inPiece in execute.
        if (b->s.dynamic()) {
            vals[i] = Value();
            continue;
        }
        // A PL/SQL table is sent whole in every iteration, whatever it is.
        if (b->maxArr > 0) {
            // A PL/SQL table: elements 1 .. *curelep from the array's start.
            ub4 n = b->curelep ? *b->curelep : b->maxArr;
            if (n > b->maxArr)
                throw oraError(6513);
            std::map<int64_t, Value> elements;
            for (ub4 k = 0; k < n; ++k)
                elements[int64_t(k) + 1] = readElement(b->s, k, conn);
            vals[i] = Value::table(std::move(elements));
            continue;
        }
        // An ordinary bind reads the element of this iteration: iteration 2 reads the third
        // element.
        vals[i] = readElement(b->s, it, conn);
    }
}

// A PL/SQL table back into its array: element k at position k - 1, gaps
// NULL, *curelep the last index; an index outside 1 .. maxarr_len cannot
// be placed (ORA-06513).
void writeTable(BindH &b, const Value &v, const std::shared_ptr<Conn> &conn, bool &truncated)
{
    // A value that is not a table goes to element 0, and the count is 1, or 0 for NULL.
    if (v.kind != ValueKind::Table) {
        writeElement(b.s, 0, v, conn, truncated);
        if (b.curelep)
            *b.curelep = v.isNull() ? 0 : 1;
        return;
    }
    const auto &el = v.tableElements();
    // The map is ordered, so checking its first and last keys bounds every key. Example: with
    // maxArr 5 and keys {1, 3}, elements 0 and 2 get values, element 1 gets NULL, and *curelep
    // becomes 3.
    if (!el.empty() && (el.begin()->first < 1 || el.rbegin()->first > int64_t(b.maxArr)))
        throw oraError(6513);
    ub4 last = el.empty() ? 0 : ub4(el.rbegin()->first);
    auto it = el.begin();
    for (ub4 k = 1; k <= last; ++k) {
        if (it != el.end() && it->first == int64_t(k)) {
            writeElement(b.s, k - 1, it->second, conn, truncated);
            ++it;
        } else {
            writeElement(b.s, k - 1, Value(), conn, truncated);
        }
    }
    if (b.curelep)
        *b.curelep = last;
}

// Position i was a RETURNING ... INTO target: written back even when the
// value did not change (OUT binds of a block are known only by the change).
bool returned(const Stmt &s, size_t i)
{
    // The engine's list of RETURNING ... INTO positions is fetched on each call and compared with
    // i as given.
    const std::vector<int> into = s.st->returningPositions();
    return std::find(into.begin(), into.end(), int(i)) != into.end();
}

// Blocks, and any text containing RETURNING anywhere (any case, even inside a literal or comment),
// are treated as giving values back.
bool isOut(const Stmt &s)
{
    if (s.type == OCI_STMT_BEGIN || s.type == OCI_STMT_DECLARE)
        return true;
    return vnsim::upperAscii(s.sql).find("RETURNING") != std::string::npos;
}

// The binds of an array call can all be read row by row from their buffers
// (none supplied piecewise or as a PL/SQL table), and no iteration of it has
// begun.
bool wholeArray(const Stmt &s, const std::vector<BindH *> &order)
{
    const auto &p = s.pend;
    // Once an iteration has run, filled inputs or started on pieces, the call has to go on one
    // iteration at a time.
    if (p.executed || p.inFilled || p.bindIdx != 0)
        return false;
    return std::none_of(order.begin(), order.end(),
                        [](const BindH *b) { return b->s.dynamic() || b->maxArr > 0; });
}

// There are three entries: resuming a query's first fetch paused for a piece, resuming an execute
// paused for a piece, and a new execution. Each NEED_DATA return leaves s.pend holding where to
// resume.
sword execute(Stmt &s, Conn &conn, const std::shared_ptr<Conn> &cp, ub4 iters, ub4 rowoff,
              ub4 mode, ErrorH *e)
{
    auto &p = s.pend;
    const uint64_t epoch = conn.resetEpoch;
    const bool select = s.type == OCI_STMT_SELECT;
    if (p.kind == Stmt::Pending::Kind::Fetch && select) {
        // the first block of a query, resumed after a piece
        const ub4 execMode = p.mode;
        sword r = fetchRows(s, conn, cp, p.nrows, e);
        // With OCI_EXACT_FETCH the cursor is closed as soon as the requested rows are done.
        if (r != OCI_NEED_DATA && (execMode & OCI_EXACT_FETCH) && s.open)
            closeServerCursor(s);
        return r;
    }
    if (p.kind != Stmt::Pending::Kind::Execute) {
        // a new execution
        resetPending(s);
        checkText(s);
        if (sword f = fault("execute", &conn, e, s.sql, s.type); f != OCI_SUCCESS)
            return f;
        // Only a query accepts iters 0, which means it fetches nothing yet; DML gets 24333.
        if (!select && iters == 0)
            return setErrorCode(e, 24333);
        if (s.open)
            closeServerCursor(s);
        ensureEngineStatement(s, cp);
        // The SQL text counts as inbound bytes on every new execution.
        conn.netIn += s.sql.size();
        p.kind = Stmt::Pending::Kind::Execute;
        // For a query, iters is the number of rows to fetch, so there is one execution and rowoff
        // is ignored. For DML the iterations run rowoff..iters-1: iters 5 with rowoff 2 runs 2, 3
        // and 4.
        p.iters = select ? 1 : iters;
        p.rowoff = select ? 0 : rowoff;
        p.nrows = select ? iters : 0;
        p.mode = mode;
        p.execIter = p.rowoff;
        s.rowCount = 0;
    }
    // The order is rebuilt on every entry, resumes included, and ORA-01008 is raised if any
    // position lacks a bind.
    auto order = bindOrder(s);
    const bool out = isOut(s);
    // The iterations of an array DML reach the server's tables together.
    struct ArrayCall {
        // Non-null while an array bracket is open.
        vnsim::Session *session = nullptr;
        // On an exception or a NEED_DATA return, the destructor closes the bracket and drops any
        // error of its own.
        ~ArrayCall()
        {
            if (!session)
                return;
            try {
                session->endArray();
            } catch (...) {
                // the iteration's own error is the one reported
            }
        }
        void end()
        {
            // The session is cleared before endArray, so a throwing endArray is not called again
            // by the destructor.
            vnsim::Session *s = session;
            session = nullptr;
            if (s)
                s->endArray();
        }
    } array;
    // A bracket opens when more than one iteration remains of an INSERT, UPDATE or DELETE. It
    // closes at each NEED_DATA return, and a resume may open a new one for what is left.
    if (p.iters - p.execIter > 1 &&
        (s.type == OCI_STMT_INSERT || s.type == OCI_STMT_UPDATE || s.type == OCI_STMT_DELETE)) {
        array.session = conn.session.get();
        array.session->beginArray();
    }
    // The whole-call path needs no returned values and no piecewise or table binds, and no
    // iteration begun. The engine pulls each row's cells through input.
    if (array.session && !out && wholeArray(s, order)) {
        // The server takes the call's iterations at once, reading each
        // row's binds from the buffers as it writes the row.
        vnsim::ArrayProgress progress;
        // Reads iteration it's bind cells on demand, counting their bytes as inbound.
        auto input = [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
            cells.resize(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                readCell(order[i]->s, it, cp, cells[i]);
                conn.netIn += wireBytes(cells[i]);
            }
        };
        try {
            s.st->executeArray(p.execIter, p.iters, input, progress);
        } catch (const OraError &) {
            // On failure the row count is the rows done before plus those this array call
            // finished; the pending state is dropped and the error rethrown.
            s.rowCount = static_cast<ub4>(p.doneRows + progress.rows);
            resetPending(s);
            throw;
        }
        p.doneRows += progress.rows;
        // Marks every iteration consumed, so the loop below is skipped.
        p.execIter = p.iters;
    }
    while (p.execIter < p.iters) {
        ub4 it = p.execIter;
        // When executed is false the iteration has not run yet; when true only its output pieces
        // remain, after a NEED_DATA.
        if (!p.executed) {
            // One slot of input values is reused by every iteration.
            if (p.inValues.empty())
                p.inValues.emplace_back();
            auto &vals = p.inValues[0];
            // inFilled keeps static inputs from being read again when a resume arrives between
            // input pieces.
            if (!p.inFilled) {
                staticInputs(order, it, cp, vals);
                p.inFilled = true;
            }
            // bindIdx resumes at the dynamic bind waiting for its piece.
            for (; p.bindIdx < order.size(); ++p.bindIdx) {
                BindH *b = order[p.bindIdx];
                if (!b->s.dynamic())
                    continue;
                // a name bound once and used twice asks for its value once
                if (size_t j = firstUse(order, p.bindIdx); j != p.bindIdx) {
                    vals[p.bindIdx] = vals[j];
                    continue;
                }
                if (inPiece(s, b, it, vals[p.bindIdx], epoch) == Step::NeedData)
                    return OCI_NEED_DATA;
            }
            // Each lend is matched by a giveBack, whether the execute succeeds or throws.
            LentLobs lent;
            for (size_t i = 0; i < order.size(); ++i)
                if (!order[i]->s.dynamic() && order[i]->maxArr == 0)
                    lent.lend(order[i]->s, it, vals[i]);
            // Only a statement that returns values needs what the client sent;
            // of a lent LOB the locator's own (a copy kept here would make the
            // statement copy it whole to change it), so it goes back always.
            std::vector<Value> before;
            if (out) {
                before = vals;
                for (Value &v : before)
                    if (v.kind == ValueKind::Lob && v.lob.row == 0)
                        v.lob.temporary = TempLob();
            }
            // Pointers let the engine write returned values into vals in place.
            std::vector<Value *> ptrs;
            ptrs.reserve(vals.size());
            for (auto &v : vals)
                ptrs.push_back(&v);
            conn.netIn += wireBytes(vals);
            try {
                // doneRows adds up the rows each iteration affected.
                p.doneRows += s.st->execute(ptrs);
            } catch (const OraError &) {
                lent.giveBack();
                s.rowCount = static_cast<ub4>(p.doneRows);
                resetPending(s);
                throw;
            }
            lent.giveBack();
            p.executed = true;
            // outBind starts the output pieces of this iteration from the first bind.
            p.outBind = 0;
            // static out binds of this iteration
            if (out) {
                for (size_t i = 0; i < order.size(); ++i) {
                    BindH *b = order[i];
                    // A static bind is written back only when it is a RETURNING target or its
                    // value changed; an unchanged value leaves the client's buffer alone.
                    if (b->s.dynamic() || (!returned(s, i) && sameValue(before[i], vals[i])))
                        continue;
                    if (b->maxArr > 0) {
                        writeTable(*b, vals[i], cp, p.truncated);
                        continue;
                    }
                    writeElement(b->s, it, vals[i], cp, p.truncated);
                }
            }
            if (out) {
                // The dynamic loop below compares these two, possibly across several NEED_DATA
                // returns.
                p.outValues = std::move(p.inValues[0]); // what the server returned
                p.inValues[0] = std::move(before);      // what the client sent
            }
        }
        if (out) {
            for (; p.outBind < order.size(); ++p.outBind) {
                BindH *b = order[p.outBind];
                // Static binds were written above, and a handle used at several positions sends
                // its value once, at its first use.
                if (!b->s.dynamic() || firstUse(order, p.outBind) != p.outBind)
                    continue;
                const Value &v = p.outValues[p.outBind];
                if (!returned(s, p.outBind) && sameValue(v, p.inValues[0][p.outBind]))
                    continue;
                Step st = outPiece(
                    s, b, OCI_HTYPE_BIND, it, [&] { return pieceBytes(b->s.dty, v, cp); },
                    v.isNull(), epoch);
                if (st == Step::NeedData)
                    return OCI_NEED_DATA;
            }
        }
        // Moves to the next iteration and clears the per-iteration flags so it starts from its
        // inputs.
        ++p.execIter;
        p.executed = false;
        p.inFilled = false;
        p.bindIdx = 0;
    }
    // The bracket is ended here so that an endArray error propagates instead of being dropped.
    array.end();
    bool truncated = p.truncated;
    // For DML the row count is the total over all iterations. The commit comes only after every
    // iteration succeeded, and only with OCI_COMMIT_ON_SUCCESS.
    if (!select) {
        s.rowCount = static_cast<ub4>(p.doneRows);
        const bool commit = (p.mode & OCI_COMMIT_ON_SUCCESS) != 0;
        resetPending(s);
        if (commit)
            conn.session->commit();
        if (truncated) {
            addWarning(e, oraError(24345));
            return OCI_SUCCESS_WITH_INFO;
        }
        return OCI_SUCCESS;
    }
    // SELECT: the cursor is open; fetch the first `iters` rows.
    ub4 nrows = p.nrows;
    ub4 execMode = p.mode;
    s.open = true;
    s.cancelled = false;
    s.exhausted = false;
    s.rowCount = 0;
    // The columns are described once per prepare.
    if (!s.described) {
        s.cols = s.st->describe();
        s.described = true;
    }
    resetPending(s);
    // A query executed with iters 0 stays open with nothing fetched.
    if (nrows == 0)
        return OCI_SUCCESS;
    // Pending is set to Fetch so that a NEED_DATA in fetchRows resumes through the first branch of
    // execute; the truncation flag is carried over.
    p.kind = Stmt::Pending::Kind::Fetch;
    p.nrows = nrows;
    p.mode = execMode;
    p.truncated = truncated;
    sword r = fetchRows(s, conn, cp, nrows, e);
    if (r != OCI_NEED_DATA && (execMode & OCI_EXACT_FETCH) && s.open)
        closeServerCursor(s);
    return r;
}

} // namespace

namespace vnsim::oci {

void openCursorInto(Stmt *t, std::shared_ptr<Cursor> cur, const std::shared_ptr<Conn> &conn)
{
    // The statement becomes a ref cursor: its engine statement is dropped, the given cursor kept
    // and described, and the handle marked open with no rows yet. Only the statement's lock is
    // taken here.
    std::lock_guard lock(t->m);
    t->st.reset();
    t->cursor = std::move(cur);
    t->conn = conn;
    t->isRefCursor = true;
    t->type = OCI_STMT_SELECT;
    t->cols = t->cursor->describe();
    t->described = true;
    t->open = true;
    t->cancelled = false;
    t->exhausted = false;
    t->rowCount = 0;
    resetPending(*t);
}

} // namespace vnsim::oci

VNSIM_EXPORT sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt,
                                  ub4 stmt_len, ub4, ub4)
{
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!s || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    // Null or empty text is refused with 24373.
    if (!stmt || stmt_len == 0)
        return setErrorCode(e, 24373);
    // Text is converted from the environment's character set unless that set is AL32UTF8 or UTF8.
    std::string sql(reinterpret_cast<const char *>(stmt), stmt_len);
    // the text arrives in the client's character set
    if (s->env && s->env->charset != kAL32UTF8 && s->env->charset != OCI_UTF8_ID)
        sql = fromClientText(sql, s->env->charset);
    // Old bind and define handles are collected under the lock and freed only after it is
    // released.
    std::vector<Handle *> old;
    {
        std::lock_guard lock(s->m);
        if (s->conn) {
            // The connection lock is taken inside the statement lock, the same order runStmtCall
            // uses.
            std::lock_guard lc(s->conn->m);
            if (s->open)
                closeServerCursor(*s);
            s->st.reset();
            s->cursor.reset();
        }
        s->sql = std::move(sql);
        s->type = classify(s->sql);
        s->prepared = true;
        s->isRefCursor = false;
        s->cols.clear();
        s->described = false;
        s->open = false;
        s->cancelled = false;
        s->exhausted = false;
        s->rowCount = 0;
        resetPending(*s);
        // Preparing discards every bind and define, so the client binds and defines again after
        // each prepare.
        for (BindH *b : s->binds)
            old.push_back(b);
        for (DefineH *d : s->defines)
            if (d)
                old.push_back(d);
        s->binds.clear();
        s->defines.clear();
    }
    for (Handle *h : old)
        freeHandle(h);
    return OCI_SUCCESS;
}

namespace {

// Where a bind's or define's elements live: consecutive elements of value_sz
// bytes until OCIDefineArrayOfStruct says otherwise.
Slot slot(ub4 pos, void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *lenp, ub2 *rcodep,
          ub4 mode)
{
    Slot s;
    s.pos = pos;
    s.valuep = valuep;
    s.valueSz = value_sz;
    // Both callers reject a negative value_sz first, so this cast keeps the value.
    s.valueSkip = static_cast<ub4>(value_sz);
    s.dty = dty;
    s.indp = indp;
    s.lenp = lenp;
    s.rcodep = rcodep;
    s.mode = mode;
    return s;
}

sword bindCommon(Stmt *s, ErrorH *e, OCIBind **bindpp, const std::string &name, bool quoted,
                 ub4 position, void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp,
                 ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode)
{
    // The checks run in this order: type (3001), size (24801), prepared (24337), then placeholder
    // name or position (1036).
    if (!supportedType(dty))
        return setErrorCode(e, 3001);
    if (value_sz < 0)
        return setErrorCode(e, 24801);
    std::lock_guard lock(s->m);
    if (!s->prepared)
        return setErrorCode(e, 24337);
    if (!name.empty()) {
        bool known = false;
        // The name must occur among the current text's placeholders; an unquoted name is compared
        // upper-cased.
        for (auto &[ph, q] : scanPlaceholders(s->sql))
            known = known || (quoted ? ph == name : vnsim::upperAscii(ph) == name);
        if (!known)
            return setErrorCode(e, 1036);
    } else if (position == 0) {
        return setErrorCode(e, 1036);
    }
    BindH *b = nullptr;
    // Binding the same name and quoting, or the same position, again reuses the handle. A name
    // bind and a position bind for one placeholder stay separate handles.
    for (BindH *x : s->binds)
        if (name.empty() ? (x->name.empty() && x->s.pos == position)
                         : (x->name == name && x->quoted == quoted))
            b = x;
    if (!b) {
        // The new handle is registered under the statement, and the next prepare frees it.
        b = new BindH(s->env, s);
        registerHandle(b, s);
        s->binds.push_back(b);
    }
    b->name = name;
    b->quoted = quoted;
    // A rebind replaces every buffer field of the handle.
    b->s = slot(position, valuep, value_sz, dty, indp, alenp, rcodep, mode);
    b->maxArr = maxarr_len;
    b->curelep = curelep;
    if (bindpp)
        *bindpp = reinterpret_cast<OCIBind *>(b);
    return OCI_SUCCESS;
}

} // namespace

VNSIM_EXPORT sword OCIBindByPos(OCIStmt *stmtp, OCIBind **bindpp, OCIError *errhp, ub4 position,
                                void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp,
                                ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode)
{
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!s || !e || !bindpp)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    // An empty name with quoted false marks a bind by position.
    return bindCommon(s, e, bindpp, {}, false, position, valuep, value_sz, dty, indp, alenp,
                      rcodep, maxarr_len, curelep, mode);
}

VNSIM_EXPORT sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindpp, OCIError *errhp,
                                 const OraText *placeholder, sb4 placeh_len, void *valuep,
                                 sb4 value_sz, ub2 dty, void *indp, ub2 *alenp, ub2 *rcodep,
                                 ub4 maxarr_len, ub4 *curelep, ub4 mode)
{
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!s || !e || !bindpp)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    auto [name, quoted] = bindName(reinterpret_cast<const char *>(placeholder), placeh_len);
    if (name.empty())
        return setErrorCode(e, 1036);
    return bindCommon(s, e, bindpp, name, quoted, 0, valuep, value_sz, dty, indp, alenp, rcodep,
                      maxarr_len, curelep, mode);
}

VNSIM_EXPORT sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnpp, OCIError *errhp,
                                  ub4 position, void *valuep, sb4 value_sz, ub2 dty, void *indp,
                                  ub2 *rlenp, ub2 *rcodep, ub4 mode)
{
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!s || !e || !defnpp)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    if (!supportedType(dty))
        return setErrorCode(e, 3001);
    // Defines need a position of 1 or more.
    if (position == 0 || value_sz < 0)
        return setErrorCode(e, 24801);
    std::lock_guard lock(s->m);
    // The defines vector is indexed by position - 1 and grown with null gaps; fetchRows skips the
    // nulls.
    if (s->defines.size() < position)
        s->defines.resize(position, nullptr);
    DefineH *d = s->defines[position - 1];
    if (!d) {
        d = new DefineH(s->env, s);
        registerHandle(d, s);
        s->defines[position - 1] = d;
    }
    // OCI_DYNAMIC_FETCH is stored as the OCI_DATA_AT_EXEC mode that a piecewise bind carries, so
    // one mode value marks both.
    d->s = slot(position, valuep, value_sz, dty, indp, rlenp, rcodep,
                (mode & OCI_DYNAMIC_FETCH) ? OCI_DATA_AT_EXEC : 0);
    *defnpp = reinterpret_cast<OCIDefine *>(d);
    return OCI_SUCCESS;
}

namespace {

// Runs work under the statement's and the connection's locks: on a worker
// in non-blocking mode, on the caller's thread otherwise.
sword runStmtCall(Stmt *s, const std::shared_ptr<Conn> &conn, AsyncCall::Kind kind, ErrorH *e,
                  const std::function<sword(ErrorH *)> &work)
{
    // In non-blocking mode the connection is kept in asyncConn so fetchCall can find the call in
    // flight. The worker lambda copies conn and work and takes the statement's lock before the
    // connection's.
    if (nonBlocking(*conn)) {
        {
            std::lock_guard lock(s->asyncMutex);
            s->asyncConn = conn;
        }
        return startAsync(conn, kind, s, e, [=](ErrorH *pe) {
            std::lock_guard ls(s->m);
            std::lock_guard lc(conn->m);
            return work(pe);
        });
    }
    // In blocking mode the statement's lock is taken, the connection marked busy and then locked,
    // and a stale cancel cleared before the work runs.
    std::lock_guard ls(s->m);
    Busy busy(conn.get());
    std::lock_guard lc(conn->m);
    conn->cancelled = false;
    return work(e);
}

// The execute under the statement's and the connection's locks.
sword executeLocked(Stmt *s, const std::shared_ptr<Conn> &conn, ErrorH *e, ub4 iters, ub4 rowoff,
                    ub4 mode)
{
    // A pending operation whose piece exchange began before a reset of the connection is dropped
    // before anything resumes.
    if (s->pend.kind != Stmt::Pending::Kind::None &&
        (s->piece.phase != PieceState::Phase::None && s->piece.epoch != conn->resetEpoch))
        resetPending(*s); // OCIReset discarded the piece state
    return guarded(e, [&]() -> sword {
        // A describe-only call runs nothing. A statement other than a query gets an empty column
        // list, and the describe is recorded on the instance.
        if (mode & OCI_DESCRIBE_ONLY) {
            resetPending(*s);
            checkText(*s);
            if (sword f = fault("describe", conn.get(), e, s->sql, s->type); f != OCI_SUCCESS)
                return f;
            ensureEngineStatement(*s, conn);
            s->cols = s->type == OCI_STMT_SELECT ? s->st->describe() : std::vector<ColumnInfo>{};
            s->described = true;
            conn->instance->record(conn->sid(), "describe", s->sql, 0);
            return OCI_SUCCESS;
        }
        try {
            sword r = execute(*s, *conn, conn, iters, rowoff, mode, e);
            if (r != OCI_NEED_DATA)
                resetPending(*s); // only a piecewise transfer stays pending
            return r;
        } catch (const OraError &err) {
            resetPending(*s);
            // Any error but 24344 propagates; pending state is cleared on every failure path.
            if (err.code != 24344)
                throw;
            // stored code created with compilation errors: done, with a warning
            addWarning(e, err);
            return OCI_SUCCESS_WITH_INFO;
        } catch (...) {
            resetPending(*s);
            throw;
        }
    });
}

// The fetch under the statement's and the connection's locks.
sword fetchLocked(Stmt *s, const std::shared_ptr<Conn> &conn, ErrorH *e, ub4 nrows)
{
    // Piece state from before a reset of the connection is dropped, as in executeLocked.
    if (s->piece.phase != PieceState::Phase::None && s->piece.epoch != conn->resetEpoch)
        resetPending(*s);
    return guarded(e, [&]() -> sword {
        // nrows 0 cancels the cursor and fetches nothing.
        if (nrows == 0) {
            // cancels the cursor: a round trip of its own
            if (sword f = fault("cancel", conn.get(), e, s->sql, s->type); f != OCI_SUCCESS)
                return f;
            resetPending(*s);
            if (s->open)
                closeServerCursor(*s);
            s->cancelled = true;
            return OCI_SUCCESS;
        }
        // A fetch paused for a piece resumes with its original row count.
        if (s->pend.kind == Stmt::Pending::Kind::Fetch) {
            try {
                sword r = fetchRows(*s, *conn, conn, s->pend.nrows, e);
                if (r != OCI_NEED_DATA)
                    resetPending(*s);
                return r;
            } catch (...) {
                resetPending(*s);
                throw;
            }
        }
        // Fetching from a statement that is not a query, or from a query never opened, gives
        // 24338, or 1002 once cancelled. A query closed or cancelled after running gives 1002.
        if (s->type != OCI_STMT_SELECT || (!s->open && !s->cancelled))
            return setErrorCode(e, s->cancelled ? 1002 : 24338);
        if (!s->open || s->cancelled)
            return setErrorCode(e, 1002);
        if (sword f = fault("fetch", conn.get(), e, s->sql, s->type); f != OCI_SUCCESS)
            return f;
        resetPending(*s);
        s->pend.kind = Stmt::Pending::Kind::Fetch;
        s->pend.nrows = nrows;
        try {
            // The recorded row count is the rows this call added.
            const ub4 before = s->rowCount;
            sword r = fetchRows(*s, *conn, conn, nrows, e);
            if (r != OCI_NEED_DATA) {
                resetPending(*s);
                conn->instance->record(conn->sid(), "fetch", s->sql, 0, s->rowCount - before);
            }
            return r;
        } catch (...) {
            resetPending(*s);
            throw;
        }
    });
}

} // namespace

VNSIM_EXPORT sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp, ub4 iters,
                                  ub4 rowoff, const OCISnapshot *, OCISnapshot *, ub4 mode)
{
    auto *svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!svc || !s || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    auto conn = connOfSvc(svc);
    if (conn) {
        bool pending = false;
        // A non-blocking execute still running on this statement is polled first; while it is
        // pending, its status is returned.
        sword r = resumeAsync(*conn, AsyncCall::Kind::Execute, s, e, pending);
        if (pending)
            return r;
    }
    if (sword c = checkConn(conn.get(), e); c != OCI_SUCCESS)
        return c;
    {
        std::lock_guard ls(s->m);
        if (!s->prepared)
            return setErrorCode(e, 24337);
    }
    // The lambda copies s, conn and the arguments, so it stays valid on a worker thread.
    return runStmtCall(s, conn, AsyncCall::Kind::Execute, e, [=](ErrorH *pe) {
        return executeLocked(s, conn, pe, iters, rowoff, mode);
    });
}

namespace {

sword fetchCall(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation)
{
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!s || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    // Only forward fetches are taken; 0 counts as OCI_FETCH_NEXT.
    if (orientation != OCI_FETCH_NEXT && orientation != 0)
        return setErrorCode(e, 3001);
    std::shared_ptr<Conn> conn;
    {
        std::lock_guard la(s->asyncMutex);
        conn = s->asyncConn;
    }
    // A non-blocking call in flight is looked up through asyncConn first, then through the
    // statement's own connection.
    if (conn && pendingFor(*conn, s)) {
        bool pending = false;
        sword r = resumeAsync(*conn, AsyncCall::Kind::Fetch, s, e, pending);
        if (pending)
            return r;
    }
    {
        std::lock_guard ls(s->m);
        conn = s->conn;
    }
    // A statement never executed has no connection and gets 24338.
    if (!conn)
        return setErrorCode(e, 24338);
    bool pending = false;
    sword r = resumeAsync(*conn, AsyncCall::Kind::Fetch, s, e, pending);
    if (pending)
        return r;
    if (sword c = checkConn(conn.get(), e); c != OCI_SUCCESS)
        return c;
    return runStmtCall(s, conn, AsyncCall::Kind::Fetch, e,
                       [=](ErrorH *pe) { return fetchLocked(s, conn, pe, nrows); });
}

} // namespace

VNSIM_EXPORT sword OCIStmtFetch(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation,
                                ub4)
{
    return fetchCall(stmtp, errhp, nrows, orientation);
}

// Cursors here are forward-only: a fetch offset means nothing to them.
VNSIM_EXPORT sword OCIStmtFetch2(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation,
                                 sb4, ub4)
{
    return fetchCall(stmtp, errhp, nrows, orientation);
}

VNSIM_EXPORT sword OCIStmtGetPieceInfo(OCIStmt *stmtp, OCIError *errhp, void **hndlpp,
                                       ub4 *typep, ub1 *in_outp, ub4 *iterp, ub4 *idxp,
                                       ub1 *piecep)
{
    auto *s = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!s || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    std::lock_guard ls(s->m);
    const PieceState &p = s->piece;
    // With no exchange waiting, or one begun before a reset of the connection, the answer is 1010.
    if (p.phase == PieceState::Phase::None || (s->conn && p.epoch != s->conn->resetEpoch))
        return setErrorCode(e, 1010);
    if (hndlpp)
        *hndlpp = p.handle;
    if (typep)
        *typep = p.handleType;
    if (in_outp)
        *in_outp = p.phase == PieceState::Phase::In ? OCI_PARAM_IN : OCI_PARAM_OUT;
    if (iterp)
        *iterp = p.iteration;
    // The index is always 0.
    if (idxp)
        *idxp = 0;
    if (piecep)
        *piecep = p.piece;
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIStmtSetPieceInfo(void *hndlp, ub4 type, OCIError *errhp, const void *bufp,
                                       ub4 *alenp, ub1 piece, const void *indp, ub2 *rcodep)
{
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    Handle *h = lookup(hndlp, type);
    if (!e || !h || (type != OCI_HTYPE_BIND && type != OCI_HTYPE_DEFINE))
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    // The owning statement is found through the bind or define handle.
    Stmt *s = type == OCI_HTYPE_BIND ? static_cast<BindH *>(h)->stmt
                                     : static_cast<DefineH *>(h)->stmt;
    std::lock_guard ls(s->m);
    PieceState &p = s->piece;
    // Pieces are accepted only for the handle the statement is waiting on.
    if (p.phase == PieceState::Phase::None || p.handle != h)
        return setErrorCode(e, 1010);
    if (p.phase == PieceState::Phase::In) {
        bool null = false;
        if (indp) {
            sb2 ind;
            std::memcpy(&ind, indp, sizeof ind);
            null = ind < 0;
        }
        // A first or only piece restarts the value, and later pieces append. Pieces of 100, 100
        // and 30 bytes give 230 bytes at OCI_LAST_PIECE; a NULL indicator appends nothing.
        if (piece == OCI_FIRST_PIECE || piece == OCI_ONE_PIECE)
            p.value.clear();
        if (!null && bufp && alenp)
            p.value.append(static_cast<const char *>(bufp), *alenp);
        p.valueNull = null;
        p.piece = piece;
        p.clientReady = true;
        if (rcodep)
            *rcodep = 0;
        // Each input piece is traced with the bind's name, its iteration and its byte count.
        if (s->conn && s->conn->instance)
            s->conn->instance->record(s->conn->sid(), "piece",
                                      "in :" + static_cast<BindH *>(h)->name + " iteration " +
                                          std::to_string(p.iteration) + ", " +
                                          std::to_string(alenp ? *alenp : 0) + " bytes",
                                      0);
        return OCI_SUCCESS;
    }
    // For output, only the client's pointers are kept; outPiece copies into them on the next
    // execute or fetch, so they must stay valid until then.
    p.buf = const_cast<void *>(bufp);
    p.alenp = alenp;
    p.indp = const_cast<void *>(indp);
    p.rcodep = rcodep;
    p.clientReady = true;
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIParamGet(const void *hndlp, ub4 htype, OCIError *errhp, void **parmdpp,
                               ub4 pos)
{
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    // Only statement handles are accepted.
    if (!e || !parmdpp || htype != OCI_HTYPE_STMT)
        return OCI_INVALID_HANDLE;
    auto *s = as<Stmt>(hndlp, OCI_HTYPE_STMT);
    if (!s)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    std::lock_guard ls(s->m);
    // pos is 1-based over the described columns; before a describe the list is empty, so any pos
    // gets 24334.
    if (pos == 0 || pos > s->cols.size())
        return setErrorCode(e, 24334);
    auto *p = new ParamH(s->env);
    // The new parameter handle holds its own copy of the column and is registered under the
    // statement.
    p->col = s->cols[pos - 1];
    registerHandle(p, s);
    *parmdpp = p;
    return OCI_SUCCESS;
}
