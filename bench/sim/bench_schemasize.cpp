// What a session's start and a DDL cost as the schema grows: two databases
// alike but for the number of objects in them (100 and 4,000 tables by
// default, and a stored procedure reading a table for every four tables),
// the same work done on each in turns, through bare OCI calls:
// - a session's start: attach, log on, fetch one row, log off, detach;
// - DDL: a table of 20 columns with a primary key, a check and a foreign key
//   made, an index made on it, a column added, a row written and read back,
//   and the table dropped;
// - rows into the table made last, every other table holding a row: single
//   INSERTs and an array call.
// Both sides must answer the same (the row fetched, the row read back) and
// the tables' count stays what it was. The aim: the large schema's costs
// within 1.25 times the small one's (flat), wall and processor time, for
// each pair's ratio at the median.
// Beside them, SQLite alone makes the schema changes the simulator's DDL
// round makes of it (a table is a SQLite table with its key's unique index)
// on two databases of as many tables: the part of the growth that is
// SQLite's own work over its schema, whoever asks for it.
// VN_SCHEMA_SMALL, VN_SCHEMA_LARGE and VN_SCHEMA_TURNS change the sizes and
// the number of pairs (25); VN_SCHEMA_TRIGGERS=n puts a row trigger on
// every n-th table of both.
#include "benchtime.h"

#include "plainoci.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_schemasize
{

using plainoci::control;
using plainoci::Oci;

using plainoci::envSetting;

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
                oci.run("INSERT INTO " + std::string(name) + " (C1) VALUES (" + std::to_string(t) + ")");
            }
            oci.run("CREATE TABLE LATE (N NUMBER(10))");
            // Row triggers on every n-th table when asked for: a cost of
            // their own (each DDL still reads every row trigger).
            const int every = envSetting("VN_SCHEMA_TRIGGERS", 0);
            for (int t = every; every > 0 && t < tables; t += every) {
                char trigger[160];
                std::snprintf(trigger, sizeof trigger,
                              "CREATE TRIGGER TR%05d BEFORE INSERT ON T%05d FOR EACH ROW BEGIN :NEW.C2 := 'x'; END;", t,
                              t);
                oci.run(trigger);
            }
            oci.run("COMMIT");
            // Stored code counts among a schema's objects.
            for (int u = 1; u < tables / 4; ++u) {
                char unit[128];
                std::snprintf(unit, sizeof unit,
                              "CREATE PROCEDURE P%05d AS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM T%05d; END;", u, u);
                oci.run(unit);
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

    // Rows into the table made last: fifty single-row INSERTs and an array
    // call of two hundred, committed, then deleted again. Answers the count.
    std::string rows(Oci &oci)
    {
        OCIStmt *st = oci.prepare("INSERT INTO LATE (N) VALUES (:1)");
        int one = 0;
        OCIBind *b = nullptr;
        OCIBindByPos(st, &b, oci.err, 1, &one, sizeof one, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                     OCI_DEFAULT);
        for (one = 1; one <= 50; ++one)
            oci.check(OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), "INSERT");
        int many[200];
        for (int i = 0; i < 200; ++i)
            many[i] = 100 + i;
        OCIBindByPos(st, &b, oci.err, 1, many, sizeof many[0], SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                     OCI_DEFAULT);
        oci.check(OCIStmtExecute(oci.svc, st, oci.err, 200, 0, nullptr, nullptr, OCI_DEFAULT), "array INSERT");
        OCIHandleFree(st, OCI_HTYPE_STMT);
        oci.run("COMMIT");
        std::string n = firstValue(oci, "SELECT COUNT(*) FROM LATE");
        oci.run("DELETE FROM LATE");
        oci.run("COMMIT");
        return n;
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

// SQLite alone: a database of `tables` tables as the simulator stores them,
// and the schema changes its DDL round makes.
struct SqliteSchema {
    sqlite3 *db = nullptr;

    static void run(sqlite3 *db, const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string m = sql + ": " + (err ? err : "");
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }
    static std::string stored(const std::string &name, int columns, const std::string &extra = {})
    {
        std::string sql = "CREATE TABLE \"BENCH." + name + "\" (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
        for (int c = 1; c <= columns; ++c)
            sql += ", \"C" + std::to_string(c) + "\"" + (c == 1 ? " NOT NULL" : "");
        return sql + extra + ")";
    }
    static std::string key(const std::string &table, const std::string &index)
    {
        return "CREATE UNIQUE INDEX \"BENCH." + index + "\" ON \"BENCH." + table + "\" (\"C1\")";
    }

    explicit SqliteSchema(int tables)
    {
        sqlite3_open(":memory:", &db);
        run(db, "PRAGMA foreign_keys=ON; BEGIN; CREATE TABLE \"BENCH.PARENT\" (\"vn$rid\" INTEGER PRIMARY KEY "
                "AUTOINCREMENT, \"ID\" NOT NULL); CREATE UNIQUE INDEX \"BENCH.PARENT_PK\" ON \"BENCH.PARENT\" "
                "(\"ID\"); INSERT INTO \"BENCH.PARENT\" (\"ID\") VALUES (1)");
        for (int t = 1; t < tables; ++t) {
            char name[16];
            std::snprintf(name, sizeof name, "T%05d", t);
            run(db, stored(name, 20));
            run(db, key(name, std::string("SYS_") + name));
        }
        run(db, "COMMIT");
    }
    ~SqliteSchema() { sqlite3_close(db); }

    std::string ddl()
    {
        const std::string checks = ", CONSTRAINT \"NEWT_CK\" CHECK (\"C2\" <> 'none'), CONSTRAINT \"NEWT_FK\" "
                                   "FOREIGN KEY (\"C1\") REFERENCES \"BENCH.PARENT\" (\"ID\")";
        const std::string index = "CREATE INDEX \"BENCH.NEWT_IX\" ON \"BENCH.NEWT\" (\"C4\", \"C5\")";
        run(db, stored("NEWT", 20, checks));
        run(db, key("NEWT", "NEWT_PK"));
        run(db, index);
        // The column added: the table made again as it is to be.
        run(db, "DROP TABLE \"BENCH.NEWT\"");
        run(db, stored("NEWT", 21, checks));
        run(db, key("NEWT", "NEWT_PK"));
        run(db, index);
        run(db, "INSERT INTO \"BENCH.NEWT\" (\"C1\", \"C2\", \"C21\") VALUES (1, 'one', 7)");
        std::string v;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT \"C2\" || \"C21\" FROM \"BENCH.NEWT\"", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            v = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        run(db, "DROP TABLE \"BENCH.NEWT\"");
        return v;
    }
};

void BM_SessionAndDdlBySchemaSize(benchmark::State &state)
{
    const int smallCount = envSetting("VN_SCHEMA_SMALL", 100), largeCount = envSetting("VN_SCHEMA_LARGE", 4000);
    const int turns = envSetting("VN_SCHEMA_TURNS", 25);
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
        const benchsim::Pairs rows = benchsim::TimePairs(
            turns, [&] { a = small.rows(smallDdl); }, [&] { b = large.rows(largeDdl); },
            [&] { same = same && a == "250" && b == "250"; });
        smallDdl.logoff();
        largeDdl.logoff();
        // Beside the tables counted, the one made last.
        if (!same || small.tableCount() != smallCount + 1 || large.tableCount() != largeCount + 1)
            state.SkipWithError("the two schemas answered differently or kept other tables");
        const std::string sizes = std::to_string(smallCount) + " against " + std::to_string(largeCount) + " tables";
        logons.report(state, "session start (attach, log on, one row, log off), " + sizes,
                      (std::to_string(smallCount) + " tables").c_str(), (std::to_string(largeCount) + " tables").c_str(),
                      1.25);
        ddls.report(state, "DDL (create with key, check and foreign key, index, add column, a row, drop), " + sizes +
                               " and a unit for every four",
                    (std::to_string(smallCount) + " tables").c_str(), (std::to_string(largeCount) + " tables").c_str(),
                    1.25);
        rows.report(state, "rows into the table made last (50 single-row INSERTs, an array INSERT of 200, a "
                           "DELETE), " + sizes + ", each with a row",
                    (std::to_string(smallCount) + " tables").c_str(), (std::to_string(largeCount) + " tables").c_str(),
                    1.25);
        // The same schema changes made by SQLite alone.
        SqliteSchema bareSmall(smallCount), bareLarge(largeCount);
        const benchsim::Pairs bare = benchsim::TimePairs(
            turns, [&] { a = bareSmall.ddl(); }, [&] { b = bareLarge.ddl(); },
            [&] { same = same && a == "one7" && b == "one7"; });
        bare.report(state, "SQLite alone, the schema changes of that DDL, " + sizes,
                    (std::to_string(smallCount) + " tables").c_str(), (std::to_string(largeCount) + " tables").c_str(),
                    0);
        auto grown = [](const benchsim::Pairs &p) {
            std::vector<double> v;
            for (size_t i = 0; i < p.size(); ++i)
                v.push_back(p.b[i].cpuMs - p.a[i].cpuMs);
            return benchsim::Median(v);
        };
        std::printf("growth of a DDL round from %d to %d tables, processor median of the pairs: simulator %+.2f ms, "
                    "SQLite alone %+.2f ms\n",
                    smallCount, largeCount, grown(ddls), grown(bare));
        if (!same)
            state.SkipWithError("SQLite alone read back another row");
        // The counters stand for the simulator's DDL, SQLite's beside them.
        state.counters["ratio_min"] = ddls.wallRatioMin();
        state.counters["ratio_median"] = ddls.wallRatioMedian();
        state.counters["cpu_ratio_min"] = ddls.cpuRatioMin();
        state.counters["cpu_ratio_median"] = ddls.cpuRatioMedian();
        state.counters["sqlite_cpu_ratio_median"] = bare.cpuRatioMedian();
        state.counters["session_cpu_ratio_median"] = logons.cpuRatioMedian();
        state.counters["ddl_cpu_ratio_median"] = ddls.cpuRatioMedian();
        state.counters["rows_cpu_ratio_median"] = rows.cpuRatioMedian();
        state.SetIterationTime(1e-3);
        control("instance.drop");
    }
}

BENCHMARK(BM_SessionAndDdlBySchemaSize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_schemasize
