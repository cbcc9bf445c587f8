#pragma once
// A fresh database per test with a user SCOTT (CONNECT, RESOURCE) and helpers
// that run SQL and render rows as text.

#include "engine/types/datetime.h"
#include "engine/engine.h"
#include "engine/instance/fileformat.h"
#include "engine/instance/memvfs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vnsimtest {

using Rows = std::vector<std::vector<std::string>>;

inline std::string show(const vnsim::Value &v)
{
    switch (v.kind) {
    case vnsim::ValueKind::Null:
        return "<null>";
    case vnsim::ValueKind::Date:
    case vnsim::ValueKind::Timestamp:
        return vnsim::formatDate(v.date, "YYYY-MM-DD HH24:MI:SS");
    default:
        return v.text;
    }
}

inline Rows query(vnsim::Session &s, const std::string &sql, std::vector<vnsim::Value> binds = {})
{
    auto st = s.prepare(sql);
    std::vector<vnsim::Value *> ptrs;
    for (auto &b : binds)
        ptrs.push_back(&b);
    st->execute(ptrs);
    Rows out;
    std::vector<vnsim::Value> row;
    while (st->fetch(row)) {
        std::vector<std::string> r;
        for (auto &v : row)
            r.push_back(show(v));
        out.push_back(r);
    }
    return out;
}

inline uint64_t exec(vnsim::Session &s, const std::string &sql, std::vector<vnsim::Value> binds = {})
{
    auto st = s.prepare(sql);
    std::vector<vnsim::Value *> ptrs;
    for (auto &b : binds)
        ptrs.push_back(&b);
    try {
        return st->execute(ptrs);
    } catch (const vnsim::OraError &e) {
        ADD_FAILURE() << sql << ": " << e.message << (e.detail.empty() ? "" : " (" + e.detail + ")");
        throw;
    }
}

// The ORA code a statement fails with (0 when it succeeds).
inline int errorOf(vnsim::Session &s, const std::string &sql, std::string *message = nullptr)
{
    try {
        auto st = s.prepare(sql);
        st->execute({});
        if (st->type() == vnsim::StmtSelect) {
            std::vector<vnsim::Value> row;
            while (st->fetch(row)) {
            }
        }
        return 0;
    } catch (const vnsim::OraError &e) {
        if (message)
            *message = e.message;
        return e.code;
    }
}

inline vnsim::Value num(const std::string &t)
{
    return vnsim::Value::number(t);
}

inline vnsim::Value txt(const std::string &t)
{
    return vnsim::Value::fromText(t);
}

// V of a release ("9.2.0.4" → 90200).
inline int releaseVersion(const std::string &release)
{
    int a = 0, b = 0, c = 0;
    std::sscanf(release.c_str(), "%d.%d.%d", &a, &b, &c);
    return a * 10000 + b * 100 + c;
}

// The test name of a release parameter ("9.2.0.4" → "R9_2_0_4").
inline std::string releaseTestName(const ::testing::TestParamInfo<const char *> &info)
{
    std::string n = info.param;
    for (char &c : n)
        if (c == '.')
            c = '_';
    return "R" + n;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        dir_ = std::string(TEST_BINARY_DIR) + "/simdata";
        setenv("VARNOLT_SIM_DIR", dir_.c_str(), 1);
        alias_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        inst_ = vnsim::Instance::create(alias_, profile(), ":memory:");
        inst_->exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO scott");
    }
    void TearDown() override
    {
        inst_.reset();
        vnsim::Instance::closeAll();
    }
    virtual std::string profile() const { return "10.2.0.4"; }
    std::unique_ptr<vnsim::Session> scott()
    {
        return vnsim::Session::logon(inst_, "scott", "tiger");
    }
    // A new user (password "p") holding `privileges`, logged on.
    std::unique_ptr<vnsim::Session> userWith(const std::string &name,
                                             const std::string &privileges = "CREATE SESSION")
    {
        inst_->exec("SYS", "CREATE USER " + name + " IDENTIFIED BY p");
        inst_->exec("SYS", "GRANT " + privileges + " TO " + name);
        return vnsim::Session::logon(inst_, name, "p");
    }
    // SYSTEM, the DBA, logged on.
    std::unique_ptr<vnsim::Session> dba()
    {
        inst_->exec("SYS", "ALTER USER system IDENTIFIED BY manager");
        return vnsim::Session::logon(inst_, "system", "manager");
    }

    std::string dir_, alias_;
    std::shared_ptr<vnsim::Instance> inst_;
};

// The rows of sql read straight from a database file (read-only; a
// throw-away instance's in the memory VFS), every value as text, NULL as
// "<null>": the catalogue behind the views.
inline Rows rawRows(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY,
                    file.rfind(":memory:", 0) == 0 ? vnsim::memoryVfs() : nullptr);
    Rows out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> r;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char *v = sqlite3_column_text(st, c);
            r.push_back(v ? reinterpret_cast<const char *>(v) : "<null>");
        }
        out.push_back(r);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Runs sql on a database file through a connection of its own, which
// notes nothing of what it changes: what a program of an older release
// does to the file. The file's guards refuse such a writer the tables every
// write of a build touches (instance/fileformat.h); `pastGuards` lets it
// through, as damage from outside any program would be.
inline void rawWrite(const std::string &file, const std::string &sql, bool pastGuards = false)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE,
                    file.rfind(":memory:", 0) == 0 ? vnsim::memoryVfs() : nullptr);
    if (pastGuards)
        vnsim::registerFormatCheck(db);
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
}

// TO_CHAR of a value in a format: the text it gives, or (expected nullptr)
// the ORA code it fails with.
struct FormatCase {
    const char *value; // a SQL expression
    const char *format;
    const char *expected;
    int error;
};

inline void checkFormatCase(vnsim::Session &s, const FormatCase &c)
{
    const std::string sql = std::string("SELECT TO_CHAR(") + c.value + ", '" + c.format + "') FROM dual";
    SCOPED_TRACE(sql);
    if (c.expected)
        EXPECT_EQ(query(s, sql), (Rows{{c.expected}}));
    else
        EXPECT_EQ(errorOf(s, sql), c.error);
}

// One statement of a table of cases: setup statements that must succeed,
// the statement with the ORA code it must raise (0: none) and a query with
// the rows it must answer afterwards.
struct StatementCase {
    const char *name;
    std::vector<const char *> setup;
    const char *statement;
    int error;
    const char *check;
    Rows expected;
};

// A failing case names itself by its name.
inline void PrintTo(const StatementCase &c, std::ostream *os)
{
    *os << c.name;
}

inline void checkStatementCase(vnsim::Session &s, const StatementCase &c)
{
    for (const char *sql : c.setup)
        exec(s, sql);
    std::string message;
    EXPECT_EQ(errorOf(s, c.statement, &message), c.error) << c.statement << ": " << message;
    if (c.check) {
        EXPECT_EQ(query(s, c.check), c.expected) << c.check;
    }
}

// A test run once per release profile (the parameter, "9.2.0.4" ...).
class ReleaseTest : public SimTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string profile() const override { return GetParam(); }
};

} // namespace vnsimtest
