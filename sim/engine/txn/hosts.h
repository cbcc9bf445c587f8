#pragma once
// The session as the statistics and stored-code modules see it.

#include "engine/catalog/indexing.h"
#include "engine/plsql/storedcode.h"
#include "engine/txn/session.h"

namespace vnsim {

class SessionStatsHost : public StatsHost {
public:
    explicit SessionStatsHost(SessionImpl &s) : s_(s) {}
    sqlite3 *statsDb() override { return s_.db(); }
    std::string statsUser() override { return s_.user(); }
    std::string statsSchema() override { return s_.schema(); }
    bool statsPrivilege(const std::string &priv) override { return s_.hasPrivilege(priv); }
    bool statsVisible(const std::string &owner, const std::string &name, const std::string &type) override
    {
        return s_.visible(ObjectRef{owner, name, type});
    }
    void statsDdl(const std::function<void()> &body) override { s_.ddl(body); }
    const InstanceImpl *statsInstance() override { return s_.inst().get(); }
    int statsSid() override { return s_.sid(); }

private:
    SessionImpl &s_;
};

class SessionCodeHost : public CodeHost {
public:
    explicit SessionCodeHost(SessionImpl &s) : s_(s) {}
    sqlite3 *codeDb() override { return s_.db(); }
    Catalog &codeCatalog() override { return s_; }
    std::string codeUser() override { return s_.user(); }
    bool codeHasPrivilege(const std::string &priv) override { return s_.hasPrivilege(priv); }
    void codeDdl(const std::function<void()> &body) override { s_.ddl(body); }
    void codeAsOwner(const std::string &owner, const std::function<void()> &body) override
    {
        SessionImpl::DefinerScope rights(s_, owner);
        body();
    }

private:
    SessionImpl &s_;
};

} // namespace vnsim
