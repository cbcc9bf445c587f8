#pragma once
// Stored-code tests: a SCOTT session and reads of the catalogue rows behind
// the stored-code dictionary views (straight from the database file).
#include "sim_fixture.h"

#include "engine/internal.h"

#include <sqlite3.h>

namespace vnsimtest {

class CodeTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    // The ORA code a CREATE answers: 24344 for success with compilation errors.
    int run(const std::string &sql) { return errorOf(*s_, sql); }
    Rows raw(const std::string &sql)
    {
        auto impl = std::static_pointer_cast<vnsim::InstanceImpl>(inst_);
        sqlite3 *db = nullptr;
        sqlite3_open_v2(impl->file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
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
    // "line/position text" rows of a unit's errors in sequence order.
    std::vector<std::string> errors(const std::string &name, const std::string &type)
    {
        std::vector<std::string> out;
        for (auto &r : raw("SELECT line, position, text FROM \"vn$errors\" WHERE owner = 'SCOTT' AND name = '" +
                           name + "' AND type = '" + type + "' ORDER BY sequence"))
            out.push_back(r[0] + "/" + r[1] + " " + r[2]);
        return out;
    }
    std::string status(const std::string &name, const std::string &type)
    {
        auto r = raw("SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN \"vn$status\" s "
                     "USING (object_id) WHERE o.owner = 'SCOTT' AND o.name = '" + name + "' AND o.type = '" +
                     type + "'");
        return r.empty() ? "<none>" : r[0][0];
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace vnsimtest
