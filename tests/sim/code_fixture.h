#pragma once
// Stored-code tests: a SCOTT session and reads of the catalogue rows behind
// the stored-code dictionary views (straight from the database file).
#include "sim_fixture.h"

#include "engine/instance/instance.h"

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
        return rawRows(std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file(), sql);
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
