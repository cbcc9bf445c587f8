// What a session's start and a DDL cost as the schema grows: two databases
// alike but for the number of tables in them (100 and 4,000 by default),
// the same work done on each in turns, through bare OCI calls:
// - a session's start: attach, log on, fetch one row, log off, detach;
// - DDL: a table of 20 columns with a primary key, a check and a foreign key
//   made, an index made on it, a column added, a row written and read back,
//   and the table dropped.
// Both sides must answer the same (the row fetched, the row read back) and
// the tables' count stays what it was. The aim: the large schema's costs
// within 1.25 times the small one's (flat), wall and processor time, for
// each pair's ratio at the median.
// VN_SCHEMA_SMALL, VN_SCHEMA_LARGE and VN_SCHEMA_TURNS change the sizes and
// the number of pairs (25).
#include "benchtime.h"

#include "plainoci.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_schemasize
{

using plainoci::control;
using plainoci::Oci;

int sizeFrom(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string tableSql(const std::string &name)
{
    std::string sql = "CREATE TABLE " + name + " (";
    for (int c = 1; c <= 20; ++c)
        sql += (c > 1 ? ", C" : "C") + std::to_string(c) + (c == 1 ? " NUMBER(10) PRIMARY KEY" : " VARCHAR2(30)");
    return sql + ")";
}

// The first column of the first row of a query, as text.
std::string firstValue(Oci &oci, const std::string &sql)
{
    OCIStmt *st = oci.prepare(sql);
    char buf[64] = {};
    sb2 ind = 0;
    ub2 len = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, oci.err, 1, buf, sizeof buf, SQLT_CHR, &ind, &len, nullptr, 0);
    oci.check(OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, 0), sql.c_str());
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return ind == -1 ? std::string("(null)") : std::string(buf, len);
}

// A database of `tables` tables of the shape the DDL makes, and a parent
// table for its foreign key.
struct Schema {
    std::string alias;
    int tables;
    double madeSeconds = 0;

    Schema(std::string a, int n) : alias(std::move(a)), tables(n)
    {
        const benchsim::RunTime made = benchsim::TimeRun([&] {
            control("instance.create alias=" + alias + " profile=10.2.0.4 file=:memory:");
            control("exec alias=" + alias + " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
            control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
            Oci oci;
            oci.logon(alias);
            oci.run("CREATE TABLE PARENT (ID NUMBER(10) PRIMARY KEY)");
            oci.run("INSERT INTO PARENT VALUES (1)");
            oci.run("COMMIT");
            for (int t = 1; t < tables; ++t) {
                char name[16];
                std::snprintf(name, sizeof name, "T%05d", t);
                oci.run(tableSql(name));
            }
            oci.logoff();
        });
        madeSeconds = made.wallMs / 1000;
    }

    // Attach, log on, one row, log off: answers the row.
    std::string startSession()
    {
        Oci oci;
        oci.logon(alias);
        std::string v = firstValue(oci, "SELECT DUMMY FROM DUAL");
        oci.logoff();
        return v;
    }

    // The DDL's round in one session (logged on outside the timing).
    std::string ddl(Oci &oci)
    {
        std::string sql = tableSql("NEWT");
        sql.pop_back();
        oci.run(sql + ", CONSTRAINT NEWT_CK CHECK (C2 <> 'none'), CONSTRAINT NEWT_FK FOREIGN KEY (C1) "
                      "REFERENCES PARENT (ID))");
        oci.run("CREATE INDEX NEWT_IX ON NEWT (C4, C5)");
        oci.run("ALTER TABLE NEWT ADD (C21 NUMBER(5) DEFAULT 7)");
        oci.run("INSERT INTO NEWT (C1, C2) VALUES (1, 'one')");
        oci.run("COMMIT");
        std::string v = firstValue(oci, "SELECT C2 || C21 FROM NEWT");
        oci.run("DROP TABLE NEWT PURGE");
        return v;
    }

    long tableCount()
    {
        Oci oci;
        oci.logon(alias);
        const long n = std::atol(firstValue(oci, "SELECT COUNT(*) FROM USER_TABLES").c_str());
        oci.logoff();
        return n;
    }
};

void BM_SessionAndDdlBySchemaSize(benchmark::State &state)
{
    const int smallCount = sizeFrom("VN_SCHEMA_SMALL", 100), largeCount = sizeFrom("VN_SCHEMA_LARGE", 4000);
    const int turns = sizeFrom("VN_SCHEMA_TURNS", 25);
    for (auto _ : state) {
        Schema small("SCHEMASMALL", smallCount), large("SCHEMALARGE", largeCount);
        std::printf("made %d tables in %.1f s, %d tables in %.1f s\n", small.tables, small.madeSeconds, large.tables,
                    large.madeSeconds);
        bool same = true;
        std::string a, b;
        const benchsim::Pairs logons = benchsim::TimePairs(
            turns, [&] { a = small.startSession(); }, [&] { b = large.startSession(); },
            [&] { same = same && a == "X" && b == "X"; });
        Oci smallDdl, largeDdl;
        smallDdl.logon(small.alias);
        largeDdl.logon(large.alias);
        const benchsim::Pairs ddls = benchsim::TimePairs(
            turns, [&] { a = small.ddl(smallDdl); }, [&] { b = large.ddl(largeDdl); },
            [&] { same = same && a == "one7" && b == "one7"; });
        smallDdl.logoff();
        largeDdl.logoff();
        if (!same || small.tableCount() != smallCount || large.tableCount() != largeCount)
            state.SkipWithError("the two schemas answered differently or kept other tables");
        const std::string sizes = std::to_string(smallCount) + " against " + std::to_string(largeCount) + " tables";
        logons.report(state, "session start (attach, log on, one row, log off), " + sizes,
                      (std::to_string(smallCount) + " tables").c_str(), (std::to_string(largeCount) + " tables").c_str(),
                      1.25);
        ddls.report(state, "DDL (create with key, check and foreign key, index, add column, a row, drop), " + sizes,
                    (std::to_string(smallCount) + " tables").c_str(), (std::to_string(largeCount) + " tables").c_str(),
                    1.25);
        state.counters["session_cpu_ratio_median"] = logons.cpuRatioMedian();
        state.counters["ddl_cpu_ratio_median"] = ddls.cpuRatioMedian();
        state.SetIterationTime(1e-3);
        control("instance.drop");
    }
}

BENCHMARK(BM_SessionAndDdlBySchemaSize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_schemasize
