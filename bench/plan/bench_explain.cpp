// EXPLAIN PLAN of a five-table join on the demo schema against running the
// same query to its last row, in one run. Prints both and the ratio
// (target: explaining costs under 10 % of running).
#include "benchtime.h"

#include "engine/engine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const char *const kQuery =
    "SELECT c.name, co.name, p.name, SUM(i.quantity * i.unit_price) FROM orders o, customers c, countries co, "
    "order_items i, products p WHERE o.customer_id = c.customer_id AND c.country_code = co.country_code AND "
    "i.order_id = o.order_id AND i.product_id = p.product_id AND o.order_date >= DATE '2021-01-01' "
    "GROUP BY c.name, co.name, p.name";

struct Demo {
    std::string dir;
    std::shared_ptr<vnsim::Instance> inst;
    std::unique_ptr<vnsim::Session> shop;
    Demo()
    {
        dir = (std::filesystem::temp_directory_path() / ("vn-bench-plan-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
        setenv("VARNOLT_SIM_SHOP_PASSWORD", "BenchShop1", 1);
        inst = vnsim::Instance::open("demo");
        shop = vnsim::Session::logon(inst, "shop", "BenchShop1");
    }
    ~Demo()
    {
        shop.reset();
        inst.reset();
        vnsim::Instance::closeAll();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void exec(const std::string &sql) { shop->prepare(sql)->execute({}); }
    long run(const std::string &sql)
    {
        auto st = shop->prepare(sql);
        st->execute({});
        long rows = 0;
        std::vector<vnsim::Value> row;
        while (st->fetch(row))
            ++rows;
        return rows;
    }
};

void ExplainAgainstRunning(benchmark::State &state)
{
    Demo demo;
    const long rows = demo.run(kQuery);
    double explainMs = 0, runMs = 0;
    int runs = 0;
    for (auto _ : state) {
        runMs += benchsim::TimeMs([&] { demo.run(kQuery); });
        explainMs += benchsim::TimeMs([&] {
            demo.exec(std::string("EXPLAIN PLAN FOR ") + kQuery);
            demo.exec("DELETE FROM plan_table");
        });
        ++runs;
    }
    explainMs /= runs;
    runMs /= runs;
    state.counters["rows"] = double(rows);
    state.counters["explain_ms"] = explainMs;
    state.counters["run_ms"] = runMs;
    state.counters["ratio"] = explainMs / runMs;
    std::printf("explain %.2f ms, run %.2f ms (%ld rows), ratio %.4f (target < 0.10)\n", explainMs, runMs, rows,
                explainMs / runMs);
}

} // namespace

BENCHMARK(ExplainAgainstRunning)->Iterations(3)->Unit(benchmark::kMillisecond);
