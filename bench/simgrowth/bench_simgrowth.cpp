// Work in the simulator that grows with a statement or a LOB, each against
// its own size doubled, the two sizes taken in turns in one process: a query
// of N predicates "AND 1=1" (VN_GROWTH_PREDICATES, 20,000 by default) and
// DBMS_LOB.WRITEAPPEND of 32 KB pieces to a CLOB of M megabytes
// (VN_GROWTH_LOB_MB, 4 by default). Prints the fastest and the median run of
// each size and their ratio (for the query, each pair's ratio in wall and
// processor time, over VN_GROWTH_TURNS pairs, 10 by default): work linear in
// the size doubles (target: at most 2.2 per doubling).
#include "benchtime.h"

#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>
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

void report(const char *what, const std::string &small, const std::string &large, const benchsim::TurnTimes &t)
{
    std::printf("%s: %s min %.1f ms median %.1f ms; %s min %.1f ms median %.1f ms; growth per doubling: "
                "min %.2f, median %.2f (target <= 2.2)\n",
                what, small.c_str(), t.minA, t.medianA, large.c_str(), t.minB, t.medianB, t.minRatio(),
                t.medianRatio());
}

void PredicatesDoubled(benchmark::State &state)
{
    const int n = setting("VN_GROWTH_PREDICATES", 20000);
    auto query = [](int predicates) {
        std::string sql = "SELECT COUNT(*) FROM DUAL WHERE 1=1";
        sql.reserve(sql.size() + size_t(predicates) * 10);
        for (int i = 0; i < predicates; ++i)
            sql += " AND 1=1";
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
                     "query of " + std::to_string(n) + " predicates against " + std::to_string(2 * n) +
                         ", growth per doubling",
                     std::to_string(n).c_str(), std::to_string(2 * n).c_str(), 2.2);
    }
    state.counters["predicates"] = n;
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
    // Row id gets count pieces from empty, committed.
    auto block = [&](int id, int count) {
        const std::string row = std::to_string(id);
        return "DECLARE l CLOB; buf VARCHAR2(32767) := RPAD('x', 32767, 'x'); BEGIN "
               "UPDATE lobs SET c = EMPTY_CLOB() WHERE id = " + row + "; "
               "SELECT c INTO l FROM lobs WHERE id = " + row + " FOR UPDATE; "
               "FOR i IN 1 .. " + std::to_string(count) + " LOOP DBMS_LOB.WRITEAPPEND(l, 32767, buf); END LOOP; "
               "COMMIT; END;";
    };
    const std::string small = block(1, pieces), large = block(2, 2 * pieces);
    auto length = [&](int id) {
        return db.first("SELECT DBMS_LOB.GETLENGTH(c) FROM lobs WHERE id = " + std::to_string(id));
    };
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { db.session->prepare(small)->execute({}); },
        [&] { db.session->prepare(large)->execute({}); },
        [&] {
            if (length(1) != std::to_string(int64_t(pieces) * piece) ||
                length(2) != std::to_string(int64_t(2 * pieces) * piece))
                state.SkipWithError("a LOB has the wrong length");
        });
    state.counters["pieces"] = pieces;
    report("WRITEAPPEND of 32 KB pieces", std::to_string(megabytes) + " MB", std::to_string(2 * megabytes) + " MB",
           t);
}

} // namespace

BENCHMARK(PredicatesDoubled)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAppendDoubled)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
