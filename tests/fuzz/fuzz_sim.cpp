// libFuzzer entry: every input is SQL text for the simulator's session API.
// Lines holding "/" alone split it into statements, run in turn in one
// session of an ordinary user on a fresh database: prepared, executed with
// every placeholder bound, fetched a few rows, then rolled back. A failure
// may leave the engine only as Oracle's error with Oracle's text; anything
// else (another exception, a record of the engine underneath, a code without
// its text) stops the run.

#include "engine/engine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A record as Oracle words it: "ORA-nnnnn: text" (PL/SQL compile records
// "PLS-nnnnn: text"), a real text after it, and nothing of SQLite's own.
bool oracleRecord(const std::string &m)
{
    if (m.size() < 12 || (m.compare(0, 4, "ORA-") != 0 && m.compare(0, 4, "PLS-") != 0))
        return false;
    for (size_t i = 4; i < 9; ++i)
        if (m[i] < '0' || m[i] > '9')
            return false;
    if (m.compare(9, 2, ": ") != 0)
        return false;
    // The placeholder of a code without its text.
    const size_t missing = m.find("Message ");
    if (missing != std::string::npos && m.find(" not found", missing) != std::string::npos)
        return false;
    // Names the statement wrote ("DSQLITE"."DEPTNO") are quoted: only the
    // words outside quotes are the engine's.
    std::string words;
    bool quoted = false;
    for (char c : m) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            words += c;
    }
    for (const char *engine : {"SQL logic error", "no such table", "no such column", "no such function",
                               "syntax error", "sqlite", "SQLITE", "unrecognized token"})
        if (words.find(engine) != std::string::npos)
            return false;
    return true;
}

void check(const vnsim::OraError &e, const std::string &sql)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", e.code);
    const bool own = e.message.rfind(prefix, 0) == 0 || (e.code == 6550 && e.message.rfind("PLS-", 0) == 0);
    bool ok = e.code > 0 && own && oracleRecord(e.message);
    for (const std::string &r : e.extraRecords)
        ok = ok && oracleRecord(r);
    if (!ok) {
        std::fprintf(stderr, "not Oracle's error for [%s]: %d [%s]\n", sql.c_str(), e.code, e.message.c_str());
        for (const std::string &r : e.extraRecords)
            std::fprintf(stderr, "  [%s]\n", r.c_str());
        std::abort();
    }
}

std::vector<std::string> statements(const std::string &text)
{
    std::vector<std::string> out(1);
    size_t at = 0;
    for (;;) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (line == "/" || line == "/\r")
            out.emplace_back();
        else
            out.back() += (out.back().empty() ? "" : "\n") + line;
        if (nl == std::string::npos)
            return out;
        at = nl + 1;
    }
}

// One database serves many inputs (making one, or even a schema, takes long
// under the sanitizers). Queries and DML are rolled back; what DDL, blocks
// and commits change stays for a few inputs, then a new user with the same
// small schema starts afresh. An input found here may need the inputs
// before it to do the same again.
std::shared_ptr<vnsim::Instance> database;
std::string user;
int users = 0;
int changes = 0;

void freshUser()
{
    if (!database || users % 100 == 0) {
        database.reset();
        vnsim::Instance::closeAll();
        database = vnsim::Instance::create("fuzz", "10.2.0.4", ":memory:");
    }
    user = "U" + std::to_string(++users);
    database->exec("SYS", "CREATE USER " + user + " IDENTIFIED BY pw");
    database->exec("SYS", "GRANT CONNECT, RESOURCE TO " + user);
    for (const char *sql : {
             "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14), loc VARCHAR2(13))",
             "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10), hiredate DATE, "
             "sal NUMBER(7,2), note CLOB, deptno NUMBER(2) REFERENCES dept)",
             "INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NEW YORK')",
             "INSERT INTO emp VALUES (7839, 'KING', DATE '1981-11-17', 5000, 'president', 10)",
             "CREATE INDEX emp_name ON emp (ename)",
             "CREATE VIEW emp_v AS SELECT ename, sal FROM emp",
             "CREATE SEQUENCE emp_seq",
             "CREATE PROCEDURE raise_sal(p NUMBER) AS BEGIN UPDATE emp SET sal = sal + p; END;",
             "COMMIT"})
        database->exec(user, sql);
}

bool changesOnlyData(int type)
{
    return type == vnsim::StmtSelect || type == vnsim::StmtInsert || type == vnsim::StmtUpdate ||
           type == vnsim::StmtDelete;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The throw-away databases are files in the temporary folder: in memory
    // the run makes many times the inputs a disk allows.
    if (access("/dev/shm", W_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (user.empty())
        freshUser();
    bool changed = false;
    auto session = vnsim::Session::logon(database, user, "pw");
    for (const std::string &sql : statements(text)) {
        try {
            auto st = session->prepare(sql);
            changed = changed || !changesOnlyData(st->type());
            std::vector<vnsim::Value> values;
            for (size_t i = 0; i < st->placeholders().size(); ++i)
                values.push_back(i % 2 ? vnsim::Value::fromText("x") : vnsim::Value::number("1"));
            std::vector<vnsim::Value *> binds;
            for (auto &v : values)
                binds.push_back(&v);
            if (st->type() == vnsim::StmtSelect)
                st->describe();
            st->execute(binds);
            if (st->type() == vnsim::StmtSelect) {
                std::vector<vnsim::Value> row;
                for (int i = 0; i < 50 && st->fetch(row); ++i) {
                }
            }
        } catch (const vnsim::OraError &e) {
            check(e, sql);
        }
    }
    try {
        session->rollback();
    } catch (const vnsim::OraError &e) {
        check(e, "ROLLBACK");
    }
    session.reset();
    if (changed && ++changes % 20 == 0)
        freshUser();
    return 0;
}
