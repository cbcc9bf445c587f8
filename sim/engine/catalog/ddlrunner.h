#pragma once
// The DDL and session-control statements that change the catalogue of
// tables and their relatives: one runner, its statements in one file per
// object family (ddl_tables.cpp, ddl_indexes.cpp ...), dispatched by
// ddl_run.cpp. Storage DDL (ddl_storage.h) and stored code
// (plsql/storedcode.h) have runners of their own.

#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/ddlparse.h"
#include "engine/txn/session.h"

#include <map>
#include <string>
#include <vector>

namespace vnsim {

class DdlRunner : public DdlParser
{
public:
    DdlRunner(SessionImpl &s, const std::vector<Token> &t, const std::string &text)
        : DdlParser(s, t, text), s_(s), tr_(s, t, text)
    {
    }

    uint64_t run();

private:
    // The translator names the failing token the way the SQL layer does.
    OraError errorAt(int code, const std::vector<std::string> &args) override
    {
        tr_.fail(code, p_, args);
    }
    Db db() { return Db(s_.db()); }
    // Runs an INSERT ... SELECT that copies rows. An ORA- error raised by a
    // value on the way is thrown as it is; another failure comes back as
    // SQLite's message ("" when all rows went).
    std::string copyRows(const std::string &insert)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(s_.db(), insert.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw unimplemented(sqlite3_errmsg(s_.db()));
        int rc = sqlite3_step(st);
        std::string msg = sqlite3_errmsg(s_.db());
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE)
            return {};
        if (msg.rfind("ORA-", 0) == 0)
            throw OraError(std::atoi(msg.c_str() + 4), msg);
        return msg;
    }
    bool userExists(const std::string &u)
    {
        return !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1", {u}).empty();
    }
    bool nameUsed(const std::string &owner, const std::string &n)
    {
        return !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                          "('TABLE','VIEW','SEQUENCE','SYNONYM')",
                          {owner, n})
                    .empty();
    }
    // Takes owner.n of that type out of the catalogue; false when it is not there.
    bool removeObject(const std::string &owner, const std::string &n, const std::string &type)
    {
        const std::string where = " FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3";
        if (db().rows("SELECT 1" + where, {owner, n, type}).empty())
            return false;
        db().rows("DELETE" + where, {owner, n, type});
        return true;
    }
    int64_t newObject(const std::string &owner, const std::string &n, const std::string &type,
                      const std::string &tableName = {})
    {
        auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
        int64_t id = std::atoll(r[0][0].c_str());
        db().rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created, table_name) VALUES "
                  "(?1, ?2, ?3, ?4, ?5, ?6)",
                  {std::to_string(id), owner, n, type,
                   formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS"), tableName});
        return id;
    }
    std::string sysName()
    {
        // Unique across the database: several NOT NULL checks of one table take
        // numbers the table's later objects would otherwise be named from.
        auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
        char buf[32];
        do
            std::snprintf(buf, sizeof buf, "SYS_C%07lld", std::atoll(r[0][0].c_str()) + int64_t(counter_++));
        while (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE name = ?1", {buf}).empty());
        return buf;
    }
    void skipClauses()
    {
        // Physical attributes (TABLESPACE, STORAGE (...), PCTFREE n, LOGGING ...).
        p_ = scanTokens(t_, p_, t_.size(), [](const Token &k, int depth) {
            return depth == 0 && (isKeyword(k, "AS") || isOperator(k, ";"));
        });
    }

    // CREATE <what> in one's own schema, or CREATE ANY <what> elsewhere.
    void requireCreate(const std::string &owner, const std::string &what)
    {
        if (owner == s_.user())
            s_.requirePrivilege("CREATE " + what);
        else
            s_.requirePrivilege("CREATE ANY " + what);
    }
    void createTable(bool temporary);
    void commentOn();
    void createDbLink(bool pub);
    void dropDbLink(bool pub);
    void createDirectory(bool replace);
    void dropDirectory();
    void setConstraintState(const std::string &owner, const std::string &tname, const std::string &cname,
                            bool enable, bool validate, bool cascade);
    void renameObject();
    void recycleBin();
    void alterTable();
    void rebuildTable(const std::string &owner, const std::string &tname,
                      const std::map<std::string, std::string> &sourceOf);
    void dropTable();
    void createIndex(bool unique, bool bitmap = false);
    void createSequence();
    void alterSequence();
    // The options of CREATE and ALTER SEQUENCE.
    struct SequenceOptions {
        Decimal incr, start, minv, maxv, cache;
        bool cycle = false, order = false, any = false, haveStart = false;
        bool newMin = false, newMax = false, noMin = false, noMax = false;
    };
    void sequenceOptions(SequenceOptions &o, bool alter);
    void checkSequenceCache(const SequenceOptions &o);
    void createSynonym(bool pub, bool replace);
    void createView(bool replace);
    struct UserStorage {
        std::string defaultTs, tempTs, profile;
        std::vector<std::pair<int64_t, std::string>> quotas;
    };
    // DEFAULT / TEMPORARY TABLESPACE, QUOTA n [K | M | G] | UNLIMITED ON ts,
    // PROFILE p of CREATE and ALTER USER.
    bool userStorageClause(UserStorage &st)
    {
        if (isKw("DEFAULT") && isKw("TABLESPACE", 1)) {
            p_ += 2;
            st.defaultTs = name();
        } else if (isKw("TEMPORARY") && isKw("TABLESPACE", 1)) {
            p_ += 2;
            st.tempTs = name();
        } else if (acceptKw("QUOTA")) {
            int64_t bytes = acceptKw("UNLIMITED") ? -1 : parseSize(t_, p_);
            expectKw("ON");
            st.quotas.push_back({bytes, name()});
        } else if (acceptKw("PROFILE")) {
            st.profile = name();
        } else {
            return false;
        }
        return true;
    }
    void createUser();
    void alterUser();
    void dropUser();
    void grant(bool revoke);
    bool columnGrantsOf(const std::string &owner, const std::string &obj);
    void checkPrivilegeKinds(const std::string &type, const std::vector<std::string> &privs);
    std::pair<std::vector<std::string>, bool> granteeList(bool revoke, const char *option);
    void checkGrantColumns(const std::string &owner, const std::string &obj,
                           const std::map<std::string, std::vector<std::string>> &columns);
    void grantColumns(const std::string &owner, const std::string &obj, const std::string &grantee,
                      const std::string &priv, const std::vector<std::string> &cols,
                      bool grantOption, bool mayActForOwner);
    void revokeObjectCascade(const std::string &owner, const std::string &obj,
                             const std::string &grantor, const std::string &priv);
    void alterSession();
    void setPassword(const std::string &user, const std::string &password);

    SessionImpl &s_;
    Translator tr_;
    int counter_ = 0;
};

// Column names joined by commas, quoted (", ") or as written (",").
std::string joinCols(const std::vector<std::string> &cols, bool quote);

} // namespace vnsim
