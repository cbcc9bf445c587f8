// Work in the simulator that grows with a statement or a LOB, each against
// its own size doubled, the two sizes taken in turns in one process:
// - a query of N predicates "AND 1=1", and of N that read the row ("AND
//   DUMMY = 'X'", which no translation can answer alone)
//   (VN_GROWTH_PREDICATES, 20,000 by default), each pair's ratio in wall and
//   processor time over VN_GROWTH_TURNS pairs (10 by default);
// - a sum of N terms "+1" and a concatenation of N pieces "|| 'ab'" after a
//   CLOB (VN_GROWTH_TERMS, 100,000 by default), against 2N, each pair's
//   ratio alike;
// - DBMS_LOB.WRITEAPPEND of 32 KB pieces to an empty CLOB, M megabytes in
//   one block (VN_GROWTH_LOB_MB, 4 by default), emptied again between
//   pairs;
// - a CLOB of M megabytes built one piece per call against 2M, at every
//   doubling from VN_GROWTH_PIECEWISE_MB (4 by default) to
//   VN_GROWTH_PIECEWISE_TOP_MB (128 by default), as clients build one: an
//   anonymous block of one WRITEAPPEND per call (or one that also locks the
//   row again first, as the result grid does), DBMS_LOB.WRITE at the next
//   offset per call, DBMS_LOB.APPEND of the piece per call, or the
//   locator's write call at the next offset; then
//   committed and read back a piece per call. Its pieces carry a two-byte
//   character each, so that offsets in characters are not offsets in
//   bytes. Between turns the LOB is replaced by an empty one, timed apart:
//   that is one statement over the whole LOB, not piece-wise work. Two
//   pairs run untimed first.
// Work linear in the size doubles (target: at most 2.2 per doubling).
// The allocator is the C library's as the program runs it. It gives a
// large block freed back to the system, or keeps it for the next, by
// thresholds that move with the largest block freed so far; a block the
// system takes back comes again as fresh pages the kernel must zero. So
// work that makes a block of the whole LOB's size, fresh each turn, pays
// for the pages on one side of a pair and not the other: the piece-wise
// forms make none. VN_GROWTH_PIECEWISE_ALLOCATOR=keep makes the library
// keep what is freed, to look at the engine apart from the pages.
#include "benchtime.h"

#include "engine/engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <string>

namespace {

int setting(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

struct GrowthDb {
    GrowthDb()
    {
        inst = vnsim::Instance::create("vnbenchgrowth", "10.2.0.4", ":memory:");
        inst->exec("SYS", "CREATE USER grow IDENTIFIED BY grow");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO grow");
        session = vnsim::Session::logon(inst, "grow", "grow");
    }
    ~GrowthDb()
    {
        session.reset();
        inst.reset();
        vnsim::Instance::closeAll();
    }
    // The first column of the first row of sql.
    std::string first(const std::string &sql)
    {
        auto st = session->prepare(sql);
        st->execute({});
        std::vector<vnsim::Value> row;
        return st->fetch(row) && !row.empty() ? row[0].text : std::string("<none>");
    }
    std::shared_ptr<vnsim::Instance> inst;
    std::unique_ptr<vnsim::Session> session;
};

void PredicatesDoubled(benchmark::State &state, const std::string &predicate)
{
    const int n = setting("VN_GROWTH_PREDICATES", 20000);
    auto query = [&](int predicates) {
        std::string sql = "SELECT COUNT(*) FROM DUAL WHERE 1=1";
        sql.reserve(sql.size() + size_t(predicates) * (predicate.size() + 5));
        for (int i = 0; i < predicates; ++i)
            sql += " AND " + predicate;
        return sql;
    };
    const std::string small = query(n), large = query(2 * n);
    GrowthDb db;
    std::string gotSmall, gotLarge;
    // Each pair's ratio, wall and processor time: a pair met one moment of
    // a busy machine, and processor time shows the work apart from waiting.
    for (auto _ : state) {
        const benchsim::Pairs pairs = benchsim::TimePairs(
            setting("VN_GROWTH_TURNS", 10), [&] { gotSmall = db.first(small); },
            [&] { gotLarge = db.first(large); },
            [&] {
                if (gotSmall != "1" || gotLarge != "1")
                    state.SkipWithError("a query did not answer 1");
            });
        pairs.report(state,
                     "query of " + std::to_string(n) + " predicates \"" + predicate + "\" against " +
                         std::to_string(2 * n) + ", growth per doubling",
                     std::to_string(n).c_str(), std::to_string(2 * n).c_str(), 2.2);
    }
    state.counters["predicates"] = n;
}

void ChainDoubled(benchmark::State &state, const std::string &first, const std::string &term, bool length)
{
    const int n = setting("VN_GROWTH_TERMS", 100000);
    auto query = [&](int terms) {
        std::string sql = length ? "SELECT LENGTH(" + first : "SELECT " + first;
        sql.reserve(sql.size() + size_t(terms) * term.size() + 16);
        for (int i = 0; i < terms; ++i)
            sql += term;
        return sql + (length ? ") FROM DUAL" : " FROM DUAL");
    };
    const std::string small = query(n), large = query(2 * n);
    // What each answers: the terms added up, or the text's length.
    const std::string wantSmall = std::to_string(length ? 1 + 2 * int64_t(n) : n),
                      wantLarge = std::to_string(length ? 1 + 4 * int64_t(n) : 2 * n);
    GrowthDb db;
    std::string gotSmall, gotLarge;
    for (auto _ : state) {
        const benchsim::Pairs pairs = benchsim::TimePairs(
            setting("VN_GROWTH_TURNS", 10), [&] { gotSmall = db.first(small); }, [&] { gotLarge = db.first(large); },
            [&] {
                if (gotSmall != wantSmall || gotLarge != wantLarge)
                    state.SkipWithError("a chain did not answer what its terms make");
            });
        pairs.report(state,
                     "a chain of " + std::to_string(n) + " terms \"" + term + "\" against " + std::to_string(2 * n) +
                         ", growth per doubling",
                     std::to_string(n).c_str(), std::to_string(2 * n).c_str(), 2.2);
    }
    state.counters["terms"] = n;
}

void WriteAppendDoubled(benchmark::State &state)
{
    const int megabytes = setting("VN_GROWTH_LOB_MB", 4);
    const int piece = 32767;
    const int pieces = int((int64_t(megabytes) << 20) / piece);
    GrowthDb db;
    db.session->prepare("CREATE TABLE lobs (id NUMBER PRIMARY KEY, c CLOB)")->execute({});
    db.session->prepare("INSERT INTO lobs VALUES (1, EMPTY_CLOB())")->execute({});
    db.session->prepare("INSERT INTO lobs VALUES (2, EMPTY_CLOB())")->execute({});
    db.session->commit();
    // Row id (empty) gets count pieces, committed.
    auto block = [&](int id, int count) {
        const std::string row = std::to_string(id);
        return "DECLARE l CLOB; buf VARCHAR2(32767) := RPAD('x', 32767, 'x'); BEGIN "
               "SELECT c INTO l FROM lobs WHERE id = " + row + " FOR UPDATE; "
               "FOR i IN 1 .. " + std::to_string(count) + " LOOP DBMS_LOB.WRITEAPPEND(l, 32767, buf); END LOOP; "
               "COMMIT; END;";
    };
    const std::string small = block(1, pieces), large = block(2, 2 * pieces);
    auto length = [&](int id) {
        return db.first("SELECT DBMS_LOB.GETLENGTH(c) FROM lobs WHERE id = " + std::to_string(id));
    };
    for (auto _ : state) {
        bool right = true;
        const benchsim::Pairs pairs = benchsim::TimePairs(
            setting("VN_GROWTH_TURNS", 10), [&] { db.session->prepare(small)->execute({}); },
            [&] { db.session->prepare(large)->execute({}); },
            [&] {
                right = right && length(1) == std::to_string(int64_t(pieces) * piece) &&
                        length(2) == std::to_string(int64_t(2 * pieces) * piece);
                // Emptied for the next pair, apart from the timing: replacing
                // a whole LOB is timed with the piece-wise forms.
                db.session->prepare("UPDATE lobs SET c = EMPTY_CLOB()")->execute({});
                db.session->commit();
            });
        if (!right)
            state.SkipWithError("a LOB has the wrong length");
        pairs.report(state,
                     "a block of WRITEAPPEND of 32 KB pieces, " + std::to_string(pieces) + " against " +
                         std::to_string(2 * pieces) + " pieces",
                     (std::to_string(megabytes) + " MB").c_str(), (std::to_string(2 * megabytes) + " MB").c_str(),
                     2.2);
        state.SetIterationTime(1e-3);
    }
    state.counters["pieces"] = pieces;
}

// How a client builds a LOB one piece per call.
enum class PiecewiseForm { AppendBlock, WriteBlock, LocatorWrite, LockAndAppendBlock, AppendLobBlock };

// One doubling of the piece-wise forms: a CLOB of `megabytes` built against
// one of twice that, in turns, and the rows emptied again between turns.
void PiecewisePair(benchmark::State &state, PiecewiseForm form, const char *title, int megabytes, int turns)
{
    // 32,000 characters in 32,001 bytes: a piece ends with a two-byte one.
    const std::string piece = std::string(31999, 'x') + "\xC3\xA9";
    const int64_t pieceUnits = 32000;
    const int pieces = int((int64_t(megabytes) << 20) / int64_t(piece.size()));
    GrowthDb db;
    db.session->prepare("CREATE TABLE lobs (id NUMBER PRIMARY KEY, c CLOB)")->execute({});
    db.session->prepare("INSERT INTO lobs VALUES (1, EMPTY_CLOB())")->execute({});
    db.session->prepare("INSERT INTO lobs VALUES (2, EMPTY_CLOB())")->execute({});
    db.session->commit();
    auto append = db.session->prepare("BEGIN DBMS_LOB.WRITEAPPEND(:l, :n, :b); END;");
    auto write = db.session->prepare("BEGIN DBMS_LOB.WRITE(:l, :n, :o, :b); END;");
    auto appendLob = db.session->prepare("BEGIN DBMS_LOB.APPEND(:l, :b); END;");
    // As the result grid writes a LOB in chunks: the row locked again by each.
    std::unique_ptr<vnsim::Statement> lockAndAppend[] = {
        db.session->prepare("DECLARE l CLOB; BEGIN SELECT c INTO l FROM lobs WHERE id = 1 FOR UPDATE NOWAIT; "
                            "DBMS_LOB.WRITEAPPEND(l, :n, :b); END;"),
        db.session->prepare("DECLARE l CLOB; BEGIN SELECT c INTO l FROM lobs WHERE id = 2 FOR UPDATE NOWAIT; "
                            "DBMS_LOB.WRITEAPPEND(l, :n, :b); END;")};
    // Row id (empty) locked, built of count pieces one call each, committed,
    // then read back one piece per call; answers whether each piece read is
    // the piece written. Nothing of the whole LOB's size is made here: a
    // string that size, fresh each turn, would time the allocator's
    // handling of a block that size rather than the engine.
    auto build = [&](int id, int count) {
        auto sel = db.session->prepare("SELECT c FROM lobs WHERE id = " + std::to_string(id) + " FOR UPDATE");
        sel->execute({});
        std::vector<vnsim::Value> got;
        if (!sel->fetch(got) || got.empty())
            return false;
        vnsim::Value loc = got[0];
        sel.reset();
        vnsim::Value amount = vnsim::Value::number(std::to_string(pieceUnits));
        vnsim::Value buffer = vnsim::Value::fromText(piece);
        for (int i = 0; i < count; ++i) {
            const int64_t offset = int64_t(i) * pieceUnits + 1;
            if (form == PiecewiseForm::AppendBlock) {
                append->execute({&loc, &amount, &buffer});
            } else if (form == PiecewiseForm::AppendLobBlock) {
                appendLob->execute({&loc, &buffer});
            } else if (form == PiecewiseForm::LockAndAppendBlock) {
                lockAndAppend[id - 1]->execute({&amount, &buffer});
            } else if (form == PiecewiseForm::WriteBlock) {
                vnsim::Value at = vnsim::Value::number(std::to_string(offset));
                write->execute({&loc, &amount, &at, &buffer});
            } else {
                db.session->lobWrite(loc.lob, uint64_t(offset), piece);
            }
        }
        db.session->commit();
        const uint64_t length = db.session->lobLength(loc.lob);
        if (length != uint64_t(count) * uint64_t(pieceUnits))
            return false;
        for (uint64_t at = 1; at <= length; at += uint64_t(pieceUnits))
            if (db.session->lobRead(loc.lob, at, uint64_t(pieceUnits)) != piece)
                return false;
        return true;
    };
    // The row's LOB replaced by an empty one, committed: the whole LOB goes
    // to the transaction's record of the row.
    auto empty = [&](int id) {
        db.session->prepare("UPDATE lobs SET c = EMPTY_CLOB() WHERE id = " + std::to_string(id))->execute({});
        db.session->commit();
    };
    auto committedLength = [&](int id) {
        return db.first("SELECT DBMS_LOB.GETLENGTH(c) FROM lobs WHERE id = " + std::to_string(id));
    };
    benchsim::Pairs built, emptied;
    bool same = true;
    // Two pairs run untimed first.
    for (int turn = -2; turn < turns; ++turn) {
        bool gotSmall = false, gotLarge = false;
        benchsim::RunTime bs, bl, es, el;
        benchsim::InTurnOrder(
            turn + 2, [&] { bs = benchsim::TimeRun([&] { gotSmall = build(1, pieces); }); },
            [&] { bl = benchsim::TimeRun([&] { gotLarge = build(2, 2 * pieces); }); });
        same = same && gotSmall && gotLarge && committedLength(1) == std::to_string(pieces * pieceUnits) &&
               committedLength(2) == std::to_string(2 * pieces * pieceUnits);
        benchsim::InTurnOrder(
            turn + 2, [&] { es = benchsim::TimeRun([&] { empty(1); }); },
            [&] { el = benchsim::TimeRun([&] { empty(2); }); });
        same = same && committedLength(1) == "0" && committedLength(2) == "0";
        if (turn >= 0) {
            built.add(bs, bl);
            emptied.add(es, el);
        }
    }
    if (!same)
        state.SkipWithError("a LOB built piece by piece is not what was written");
    const std::string small = std::to_string(megabytes) + " MB", large = std::to_string(2 * megabytes) + " MB";
    built.report(state,
                 std::string(title) + ", pieces of 32,000 characters, " + std::to_string(pieces) + " against " +
                     std::to_string(2 * pieces) + " pieces",
                 small.c_str(), large.c_str(), 2.2);
    emptied.report(state, "  and then that LOB replaced by EMPTY_CLOB() and committed", small.c_str(), large.c_str(),
                   2.2);
}

// Every doubling from VN_GROWTH_PIECEWISE_MB (4 by default) to
// VN_GROWTH_PIECEWISE_TOP_MB (128 by default).
void PiecewiseDoubled(benchmark::State &state, PiecewiseForm form, const char *title)
{
    const int from = setting("VN_GROWTH_PIECEWISE_MB", 4);
    const int top = std::max(setting("VN_GROWTH_PIECEWISE_TOP_MB", 128), 2 * from);
    const int turns = setting("VN_GROWTH_PIECEWISE_TURNS", 5);
#if defined(__GLIBC__)
    const char *allocator = std::getenv("VN_GROWTH_PIECEWISE_ALLOCATOR");
    if (allocator && std::string(allocator) == "keep") {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    }
#endif
    for (auto _ : state) {
        for (int megabytes = from; 2 * megabytes <= top; megabytes *= 2)
            PiecewisePair(state, form, title, megabytes, turns);
        state.SetIterationTime(1e-3);
    }
}

void AppendBlockPerPieceDoubled(benchmark::State &state)
{
    PiecewiseDoubled(state, PiecewiseForm::AppendBlock, "a block of one WRITEAPPEND per piece");
}
void WriteBlockPerPieceDoubled(benchmark::State &state)
{
    PiecewiseDoubled(state, PiecewiseForm::WriteBlock, "a block of one DBMS_LOB.WRITE at the next offset per piece");
}
void LockAndAppendBlockPerPieceDoubled(benchmark::State &state)
{
    PiecewiseDoubled(state, PiecewiseForm::LockAndAppendBlock,
                     "a block that locks the row and appends one piece, per piece");
}
void AppendLobBlockPerPieceDoubled(benchmark::State &state)
{
    PiecewiseDoubled(state, PiecewiseForm::AppendLobBlock, "a block of one DBMS_LOB.APPEND of the piece per piece");
}
void LocatorWritePerPieceDoubled(benchmark::State &state)
{
    PiecewiseDoubled(state, PiecewiseForm::LocatorWrite, "the locator's write at the next offset per piece");
}

} // namespace

BENCHMARK_CAPTURE(PredicatesDoubled, literals, std::string("1=1"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PredicatesDoubled, column, std::string("DUMMY = 'X'"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChainDoubled, sum, std::string("0"), std::string("+1"), false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChainDoubled, concatenation, std::string("EMPTY_CLOB() || 'a'"), std::string(" || 'ab'"), true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAppendDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Last: asked to, they set the allocator to keep what is freed (see above).
BENCHMARK(AppendBlockPerPieceDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBlockPerPieceDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LockAndAppendBlockPerPieceDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AppendLobBlockPerPieceDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LocatorWritePerPieceDoubled)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
