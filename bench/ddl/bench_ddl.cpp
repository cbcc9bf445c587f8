// Bulk DDL in the simulator: CREATE TABLE (20 columns and a primary key)
// repeated into one schema. Prints the time per table over each tenth of the
// count, and the ratio of the last tenth to the first: a DDL that costs what
// the schema already holds makes the ratio grow with the count (target: at
// most 2 at 5,000 tables; VN_DDL_TABLES changes the count).
#include "benchtime.h"

#include "engine/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int tableCount()
{
    const char *v = std::getenv("VN_DDL_TABLES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 5000;
}

std::string createTable(int t)
{
    char name[16];
    std::snprintf(name, sizeof name, "T%05d", t);
    std::string sql = std::string("CREATE TABLE ") + name + " (";
    for (int c = 1; c <= 20; ++c)
        sql += (c > 1 ? ", C" : "C") + std::to_string(c) + (c == 1 ? " NUMBER(10) PRIMARY KEY" : " VARCHAR2(30)");
    return sql + ")";
}

void BulkCreateTable(benchmark::State &state)
{
    const int tables = tableCount();
    const int window = std::max(1, tables / 10);
    double firstMs = 0, lastMs = 0, totalMs = 0;
    std::vector<double> tenths(10);
    for (auto _ : state) {
        auto inst = vnsim::Instance::create("vnbenchddl", "10.2.0.4", ":memory:");
        inst->exec("SYS", "CREATE USER big IDENTIFIED BY big");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO big");
        auto big = vnsim::Session::logon(inst, "big", "big");
        double first = 0, last = 0, total = 0;
        for (int t = 0; t < tables; ++t) {
            const double ms = benchsim::TimeMs([&] { big->prepare(createTable(t))->execute({}); });
            total += ms;
            tenths[std::min(9, t * 10 / tables)] += ms;
            if (t < window)
                first += ms;
            if (t >= tables - window)
                last += ms;
        }
        big.reset();
        inst.reset();
        vnsim::Instance::closeAll();
        firstMs += first / window;
        lastMs += last / window;
        totalMs += total;
        state.SetIterationTime(total / 1000);
    }
    const double runs = double(state.iterations());
    firstMs /= runs;
    lastMs /= runs;
    for (int i = 0; i < 10; ++i) {
        const int from = i * tables / 10, to = (i + 1) * tables / 10;
        if (to > from)
            std::printf("tables %5d-%5d: %.2f ms per table\n", from + 1, to, tenths[i] / runs / (to - from));
    }
    state.counters["tables"] = tables;
    state.counters["first_ms"] = firstMs;
    state.counters["last_ms"] = lastMs;
    state.counters["ratio"] = lastMs / firstMs;
    std::printf("%d tables in %.1f s: %.2f ms per table over the first %d, %.2f ms over the last, ratio %.2f "
                "(target <= 2)\n",
                tables, totalMs / runs / 1000, firstMs, window, lastMs, lastMs / firstMs);
}

} // namespace

BENCHMARK(BulkCreateTable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
