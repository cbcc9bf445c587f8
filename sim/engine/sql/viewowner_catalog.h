#pragma once
#include "engine/sql/sql.h"

namespace vnsim {

// A view's text names objects as its owner sees them: unqualified names
// resolve in the owner's schema, whoever queries the view. Without an owner
// names resolve as the catalogue read through resolves them; everything
// else is that catalogue's.
class ViewOwnerCatalog : public Catalog {
public:
    ViewOwnerCatalog(Catalog &in, std::string owner) : in_(in), owner_(std::move(owner)) {}
    std::string currentSchema() const override { return owner_.empty() ? in_.currentSchema() : owner_; }
    int version() const override { return in_.version(); }
    std::optional<ObjectRef> resolve(const std::string &schema, const std::string &name) override
    {
        if (owner_.empty())
            return in_.resolve(schema, name);
        if (!schema.empty())
            return in_.resolveAsOwner(owner_, schema, name);
        auto r = in_.resolveAsOwner(owner_, owner_, name);
        return r ? r : in_.resolveAsOwner(owner_, "PUBLIC", name);
    }
    std::optional<ObjectRef> resolveAsOwner(const std::string &owner, const std::string &schema,
                                            const std::string &name) override
    {
        return in_.resolveAsOwner(owner, schema, name);
    }
    std::optional<TableDef> table(const std::string &owner, const std::string &name) override
    {
        return in_.table(owner, name);
    }
    void checkDml(const ObjectRef &o, const std::string &verb) override { in_.checkDml(o, verb); }
    std::optional<SqlFunction> sqlFunction(const std::string &schema, const std::vector<std::string> &name) override
    {
        return in_.sqlFunction(schema, name);
    }
    std::string partitionFilter(int64_t objectId, const std::string &name, bool sub,
                                const std::function<std::string(const std::string &)> &colRef, int &error) override
    {
        return in_.partitionFilter(objectId, name, sub, colRef, error);
    }
    std::string rowSource(const TableDef &def) override { return in_.rowSource(def); }
    std::string targetRowsFilter(const TableDef &def) override { return in_.targetRowsFilter(def); }
    std::string snapshotChangedRows(const TableDef &def) override { return in_.snapshotChangedRows(def); }
    bool readOnlyView(const std::string &owner, const std::string &name) override
    {
        return in_.readOnlyView(owner, name);
    }
    bool checkOptionView(const std::string &owner, const std::string &name) override
    {
        return in_.checkOptionView(owner, name);
    }
    void compileInvalidView(const std::string &owner, const std::string &name) override
    {
        in_.compileInvalidView(owner, name);
    }

protected:
    Catalog &in_;
    std::string owner_;
};

} // namespace vnsim
