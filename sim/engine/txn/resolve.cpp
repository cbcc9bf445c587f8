// How a session sees the catalogue: names through synonyms, what the user
// may see and change, grants and privileges, and the system views computed
// per session.
#include "engine/txn/session.h"
#include "engine/instance/privileges.h"
#include "engine/catalog/partitions.h"

namespace vnsim {

const std::set<std::string> &systemPrivileges()
{
    static const std::set<std::string> known = [] {
        std::set<std::string> names;
        for (const SystemPrivilege &p : systemPrivilegeMap())
            names.insert(p.name);
        return names;
    }();
    return known;
}

std::optional<ObjectRef> SessionImpl::lookup(const std::string &owner, const std::string &name)
{
    auto r = Db(db_).rows("SELECT type, target_owner, target_name, "
                          "coalesce(json_extract(attrs, '$.db_link'), '') FROM \"vn$objects\" WHERE owner = ?1 "
                          "AND name = ?2 AND type IN ('TABLE','VIEW','SEQUENCE','SYNONYM')",
                          {owner, name});
    if (r.empty())
        return std::nullopt;
    ObjectRef o{owner, name, r[0][0]};
    if (o.type == "SYNONYM") {
        o.owner = r[0][1];
        o.name = r[0][2];
        // A synonym for a remote object: its link is checked when it is
        // used, and an unqualified target lives in the link user's schema.
        if (!r[0][3].empty()) {
            std::string remote = linkSchema(r[0][3]);
            if (o.owner.empty())
                o.owner = remote;
        }
    }
    return o;
}

// Only loopback links answer: their service must name the database this
// session is on. A link to another simulated database is not modelled.
std::string SessionImpl::linkSchema(const std::string &link)
{
    Db d(db_);
    auto r = d.rows("SELECT coalesce(target_owner, ''), view_text FROM \"vn$objects\" WHERE type = 'DATABASE LINK' "
                    "AND owner IN (?1, 'PUBLIC') AND (name = ?2 OR name LIKE ?2 || '.%') "
                    "ORDER BY owner = 'PUBLIC', name = ?2 DESC LIMIT 1",
                    {schema_, link});
    if (r.empty())
        throw oraError(2019);
    std::shared_ptr<Instance> there = Instance::open(r[0][1]);
    if (there != inst_)
        throw unimplemented("database links to another database");
    const std::string &user = r[0][0];
    if (user.empty())
        return user_;
    if (d.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {user}).empty())
        throw oraError(1017);
    return user;
}

std::optional<ObjectRef> SessionImpl::resolve(const std::string &schema, const std::string &name)
{
    std::optional<ObjectRef> r;
    if (schema.empty()) {
        r = lookup(schema_, name);
        if (!r)
            r = lookup("PUBLIC", name);
    } else {
        r = lookup(schema, name);
    }
    // The dictionary views this simulator has, through their public synonyms.
    if (!r && (schema.empty() || schema == "SYS" || schema == "PUBLIC") && systemView(name)) {
        noteAccess({"SYS", name, "VIEW"});
        return ObjectRef{"SYS", name, "VIEW"};
    }
    bool viaSynonym = false;
    for (int depth = 0; r && depth < 16; ++depth) {
        auto row = Db(db_).rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 "
                                "AND type IN ('TABLE','VIEW','SEQUENCE','SYNONYM')",
                                {r->owner, r->name});
        if (row.empty()) {
            if (viaSynonym || r->type == "SYNONYM") {
                // A synonym for a view being defined, which does not exist yet.
                if (ViewInUse::inside(r->owner, r->name))
                    throw oraError(1731);
                throw oraError(980);
            }
            return std::nullopt;
        }
        if (row[0][0] != "SYNONYM") {
            r->type = row[0][0];
            if (!visible(*r))
                return std::nullopt;
            noteAccess(*r);
            return r;
        }
        viaSynonym = true;
        r = lookup(r->owner, r->name);
    }
    if (r)
        throw OraError(1775, "ORA-01775: looping chain of synonyms");
    return r;
}

std::optional<ObjectRef> SessionImpl::grantTarget(const std::string &schema, const std::string &name, bool qualified)
{
    Db d(db_);
    auto find = [&](const std::string &o, const std::string &n) -> std::optional<ObjectRef> {
        auto r = d.rows("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 AND "
                        "name = ?2 AND type IN ('TABLE','VIEW','SEQUENCE','SYNONYM','PROCEDURE',"
                        "'FUNCTION','PACKAGE','TYPE','LIBRARY')",
                        {o, n});
        if (r.empty())
            return std::nullopt;
        if (r[0][0] == "SYNONYM")
            return ObjectRef{r[0][1], r[0][2], "SYNONYM"};
        return ObjectRef{o, n, r[0][0]};
    };
    std::optional<ObjectRef> r = find(schema, name);
    if (!r && !qualified)
        r = find("PUBLIC", name);
    if (!r && (!qualified || schema == "SYS") && systemView(name))
        r = ObjectRef{"SYS", name, "VIEW"};
    if (!r && (!qualified || schema == "SYS") && suppliedPackage(name, version()))
        r = ObjectRef{"SYS", name, "PACKAGE"};
    for (int depth = 0; r && r->type == "SYNONYM"; ++depth) {
        if (depth == 16)
            throw OraError(1775, "ORA-01775: looping chain of synonyms");
        auto next = find(r->owner, r->name);
        if (!next)
            throw oraError(980);
        r = next;
    }
    if (!r || r->owner == rights() || user_ == "SYS" || sysdba_ || objectGranted(*r, "") ||
        hasPrivilege("GRANT ANY OBJECT PRIVILEGE"))
        return r;
    const bool code = r->type != "TABLE" && r->type != "VIEW" && r->type != "SEQUENCE";
    if (code ? hasPrivilege("EXECUTE ANY PROCEDURE") : visible(*r))
        return r;
    return std::nullopt;
}

SessionImpl::GrantClosure &SessionImpl::grantClosure()
{
    GrantClosure &c = grantClosure_;
    const uint64_t ddl = inst_->ddlGeneration();
    unsigned dataVersion = 0;
    const bool versioned =
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK;
    // Inside DDL the grants may change before the generation moves on.
    if (c.read && versioned && ddlDepth_ == 0 && c.ddl == ddl && c.dataVersion == dataVersion &&
        c.rights == rights())
        return c;
    c.grantees.clear();
    c.privileges.clear();
    std::vector<std::string> todo = {rights(), "PUBLIC"};
    Db d(db_);
    while (!todo.empty()) {
        std::string g = todo.back();
        todo.pop_back();
        if (!c.grantees.insert(g).second)
            continue;
        for (auto &r : d.rows("SELECT privilege FROM \"vn$grants\" WHERE grantee = ?1", {g}))
            todo.push_back(r[0]);
    }
    c.privilegesRead = false;
    c.ddl = ddl;
    c.dataVersion = dataVersion;
    c.rights = rights();
    c.read = true;
    return c;
}

const std::set<std::string> &SessionImpl::grantees()
{
    return grantClosure().grantees;
}

bool SessionImpl::objectGranted(const ObjectRef &o, const std::string &priv)
{
    Db d(db_);
    for (const std::string &g : grantees())
        for (auto &r : d.rows("SELECT privilege FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND "
                              "grantee = ?3",
                              {o.owner, o.name, g}))
            if (priv.empty() || r[0] == priv || r[0] == "ALL" || r[0] == "ALL PRIVILEGES")
                return true;
    return false;
}

bool SessionImpl::visible(const ObjectRef &o)
{
    if (o.owner == rights() || user_ == "SYS" || sysdba_)
        return true;
    if (o.type == "SEQUENCE")
        return hasPrivilege("SELECT ANY SEQUENCE") || objectGranted(o, "");
    return hasPrivilege("SELECT ANY TABLE") || objectGranted(o, "");
}

DictSession SessionImpl::dictSession()
{
    DictSession d;
    d.db = db_;
    d.inst = inst_.get();
    d.catalog = this;
    d.user = user_;
    d.schema = schema_;
    d.sysdba = sysdba_;
    d.version = inst_->profile().version();
    d.release = inst_->profile().release;
    d.banner = inst_->banner();
    d.sid = sid_;
    d.serial = serial_;
    GrantClosure &c = grantClosure();
    if (!c.privilegesRead) {
        Db db(db_);
        for (const std::string &g : c.grantees)
            for (auto &r : db.rows("SELECT g.privilege FROM \"vn$grants\" g WHERE g.grantee = ?1 AND NOT "
                                   "EXISTS (SELECT 1 FROM \"vn$users\" u WHERE u.name = g.privilege AND "
                                   "u.is_role = 1)",
                                   {g}))
                c.privileges.insert(r[0]);
        c.privilegesRead = true;
    }
    d.grantees = c.grantees;
    d.privileges = c.privileges;
    d.dateFormat = dateFormat_;
    d.timestampFormat = timestampFormat_;
    d.timestampTzFormat = timestampTzFormat_;
    return d;
}

std::optional<TableDef> SessionImpl::systemView(const std::string &name)
{
    if (isDictionaryName(name))
        return dictionaryView(dictSession(), name);
    TableDef t;
    t.owner = "SYS";
    t.name = name;
    t.kind = "SYSVIEW";
    auto col = [&](const std::string &n, uint16_t type, uint32_t size) {
        ColDef c;
        c.name = n;
        c.t.type = type;
        c.t.size = size;
        if (type == type::Number) {
            c.t.size = 22;
            c.t.scale = -127;
        }
        t.cols.push_back(c);
    };
    const std::string release = inst_->profile().release;
    std::string banner = inst_->banner();
    std::string userLit = sqlString(user_);
    if (name == "PRODUCT_COMPONENT_VERSION") {
        col("PRODUCT", type::Varchar2, 64);
        col("VERSION", type::Varchar2, 64);
        col("STATUS", type::Varchar2, 64);
        size_t rel = banner.find(" Release ");
        std::string product = rel == std::string::npos ? banner : banner.substr(0, rel);
        t.viewText = rowsUnion({{product + " ", release, "Production"},
                                {"PL/SQL ", release, "Production"},
                                {"CORE ", release, "Production"},
                                {"TNS for Linux: ", release, "Production"},
                                {"NLSRTL ", release, "Production"}},
                               {"PRODUCT", "VERSION", "STATUS"});
        return t;
    }
    if (name == "V$VERSION") {
        col("BANNER", type::Varchar2, 80);
        t.viewText = rowsUnion({{banner},
                                {"PL/SQL Release " + release + " - Production"},
                                {"CORE\t" + release + "\tProduction"},
                                {"TNS for Linux: Version " + release + " - Production"},
                                {"NLSRTL Version " + release + " - Production"}},
                               {"BANNER"});
        return t;
    }
    const std::string created = "vn_to_date(created, 'YYYY-MM-DD HH24:MI:SS')";
    if (name == "ALL_USERS") {
        col("USERNAME", type::Varchar2, 30);
        col("USER_ID", type::Number, 22);
        col("CREATED", type::Date, 7);
        t.viewText = "SELECT name AS \"USERNAME\", vn_n(user_id) AS \"USER_ID\", " + created +
                     " AS \"CREATED\" FROM \"vn$users\" WHERE is_role = 0 AND name <> 'PUBLIC'";
        return t;
    }
    if (name == "USER_USERS") {
        col("USERNAME", type::Varchar2, 30);
        col("USER_ID", type::Number, 22);
        bool status = version() >= 80000;
        if (status)
            col("ACCOUNT_STATUS", type::Varchar2, 32);
        col("DEFAULT_TABLESPACE", type::Varchar2, 30);
        col("TEMPORARY_TABLESPACE", type::Varchar2, 30);
        col("CREATED", type::Date, 7);
        t.viewText = "SELECT name AS \"USERNAME\", vn_n(user_id) AS \"USER_ID\", " +
                     std::string(status ? "CASE status WHEN 'GRACE' THEN 'EXPIRED(GRACE)' ELSE status END AS "
                                          "\"ACCOUNT_STATUS\", "
                                        : "") +
                     "'USERS' AS \"DEFAULT_TABLESPACE\", 'TEMP' AS \"TEMPORARY_TABLESPACE\", " + created +
                     " AS \"CREATED\" FROM \"vn$users\" WHERE name = " + userLit;
        return t;
    }
    if (name == "USER_ROLE_PRIVS") {
        col("USERNAME", type::Varchar2, 30);
        col("GRANTED_ROLE", type::Varchar2, 30);
        col("ADMIN_OPTION", type::Varchar2, 3);
        col("DEFAULT_ROLE", type::Varchar2, 3);
        col("OS_GRANTED", type::Varchar2, 3);
        t.viewText = "SELECT g.grantee AS \"USERNAME\", g.privilege AS \"GRANTED_ROLE\", CASE g.admin WHEN 1 "
                     "THEN 'YES' ELSE 'NO' END AS \"ADMIN_OPTION\", 'YES' AS \"DEFAULT_ROLE\", 'NO' AS "
                     "\"OS_GRANTED\" FROM \"vn$grants\" g JOIN \"vn$users\" r ON r.name = g.privilege AND "
                     "r.is_role = 1 WHERE g.grantee IN (" + userLit + ", 'PUBLIC')";
        return t;
    }
    if (name == "SESSION_PRIVS" || name == "SESSION_ROLES") {
        bool roles = name == "SESSION_ROLES";
        col(roles ? "ROLE" : "PRIVILEGE", type::Varchar2, 40);
        std::set<std::string> out;
        for (const std::string &g : grantees()) {
            bool isRole = !Db(db_).rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {g}).empty();
            if (roles && isRole && g != "PUBLIC")
                out.insert(g);
            if (!roles && g == "DBA")
                for (const std::string &pv : systemPrivileges())
                    if (pv != "SYSDBA" && pv != "SYSOPER")
                        out.insert(pv);
            if (!roles)
                for (auto &r : Db(db_).rows("SELECT g.privilege FROM \"vn$grants\" g WHERE g.grantee = ?1 AND NOT "
                                            "EXISTS (SELECT 1 FROM \"vn$users\" u WHERE u.name = g.privilege AND "
                                            "u.is_role = 1)",
                                            {g}))
                    out.insert(r[0]);
        }
        std::vector<std::vector<std::string>> rows;
        for (const std::string &v : out)
            rows.push_back({v});
        t.viewText = rowsUnion(rows, {t.cols[0].name});
        return t;
    }
    return std::nullopt;
}

std::optional<TableDef> SessionImpl::table(const std::string &owner, const std::string &name)
{
    if (owner == "SYS")
        if (auto v = systemView(name))
            return v;
    Db d(db_);
    // The first file of an offline tablespace the table lies in.
    auto o = d.rows("SELECT object_id, type, view_text, json_extract(attrs, '$.temporary'), "
                    "json_extract(attrs, '$.duration'), json_extract(attrs, '$.iot_type'), json_type(attrs, '$.virtual'), "
                    "(SELECT f.file_id || ':' || f.file_name FROM \"vn$tablespaces\" s JOIN \"vn$datafiles\" f ON "
                    "f.tablespace_name = s.name WHERE s.name = coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') "
                    "AND s.status = 'OFFLINE' ORDER BY f.file_id LIMIT 1), (SELECT st.status FROM \"vn$status\" st "
                    "WHERE st.object_id = o.object_id) FROM \"vn$objects\" o "
                    "WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE','VIEW')",
                    {owner, name});
    if (o.empty())
        return std::nullopt;
    TableDef t;
    t.owner = owner;
    t.name = name;
    t.objectId = std::atoll(o[0][0].c_str());
    t.kind = o[0][1];
    t.viewText = o[0][2];
    t.iotOverflow = o[0][5] == "IOT_OVERFLOW";
    t.invalid = t.kind == "VIEW" && o[0][8] == "INVALID";
    if (t.kind == "TABLE" && o[0][3] == "Y")
        t.storage = temporaryRows(owner, name, o[0][4] != "SYS$SESSION");
    if (t.kind == "TABLE" && o[0][3] != "Y" && !o[0][7].empty()) {
        const std::string file = o[0][7].substr(0, o[0][7].find(':'));
        t.unreadable = oraError(376, {file}).message + "\n" +
                       oraError(1110, {file, o[0][7].substr(o[0][7].find(':') + 1)}).message;
    }
    if (t.kind == "VIEW")
        for (auto &c : d.rows("SELECT j.value FROM \"vn$objects\" o, json_each(json_extract(o.attrs, '$.columns')) j "
                              "WHERE o.object_id = ?1 ORDER BY j.key",
                              {o[0][0]}))
            t.viewColumns.push_back(c[0]);
    for (auto &c : d.rows("SELECT name, type, size, prec, scale, char_used, char_length, nullable, "
                          "default_sql FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 "
                          "ORDER BY column_id",
                          {owner, name})) {
        ColDef cd;
        cd.name = c[0];
        cd.t.type = uint16_t(std::atoi(c[1].c_str()));
        cd.t.size = uint32_t(std::atoll(c[2].c_str()));
        cd.t.precision = int16_t(std::atoi(c[3].c_str()));
        cd.t.scale = int8_t(std::atoi(c[4].c_str()));
        cd.t.charUsed = c[5] == "1";
        cd.t.charLength = uint32_t(std::atoll(c[6].c_str()));
        cd.nullable = c[7] == "1";
        cd.defaultSql = c[8];
        t.cols.push_back(cd);
    }
    if (!o[0][6].empty())
        for (auto &v : d.rows("SELECT j.value FROM \"vn$objects\" o, json_each(o.attrs, '$.virtual') j "
                              "WHERE o.object_id = ?1",
                              {o[0][0]}))
            for (ColDef &c : t.cols)
                c.virt = c.virt || c.name == v[0];
    return t;
}

std::string SessionImpl::partitionFilter(int64_t objectId, const std::string &name, bool sub,
                                         const std::function<std::string(const std::string &)> &colRef, int &error)
{
    error = 0;
    if (Db(db_).rows("SELECT 1 FROM \"vn$partobjs\" WHERE object_id = ?1", {std::to_string(objectId)}).empty()) {
        error = 14501;
        return {};
    }
    auto cond = partitionCondition(db_, objectId, name, sub, colRef);
    if (!cond) {
        error = 2149;
        return {};
    }
    return *cond;
}

bool SessionImpl::checkOptionView(const std::string &owner, const std::string &name)
{
    return !Db(db_).rows("SELECT 1 FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 AND type = 'V'",
                         {owner, name})
                .empty();
}

bool SessionImpl::readOnlyView(const std::string &owner, const std::string &name)
{
    return !Db(db_).rows("SELECT 1 FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 AND type = 'O'",
                         {owner, name})
                .empty();
}

} // namespace vnsim

namespace vnsim {

// A global temporary table's rows are the session's own: they live in a
// table of the connection's temporary schema made like the real one (its
// columns, constraints and indexes) when the session first uses it, and made
// again when DDL changed the real one.
std::string SessionImpl::temporaryRows(const std::string &owner, const std::string &name, bool perTransaction)
{
    const std::string real = storeName(owner, name), shadow = "vn$gtt." + real;
    Db d(db_);
    // The real table's definition and indexes come from SQLite's schema
    // table, which it reads through every object of the database to find
    // them: they are read again only when the schema changed (any DDL, this
    // or another process's, moves its version) or the session's copy is not
    // as it was left (a rollback took back what was made for it).
    const std::string version = d.rows("PRAGMA main.schema_version")[0][0];
    auto have = d.rows("SELECT sql, (SELECT count(*) FROM temp.sqlite_master i WHERE i.type = 'index' AND i.tbl_name "
                       "= ?1) FROM temp.sqlite_master WHERE type = 'table' AND name = ?1",
                       {shadow});
    auto seen = shadowsSeen_.find(shadow);
    if (have.empty() || seen == shadowsSeen_.end() || seen->second != std::make_pair(version, have[0][1])) {
        auto m = d.rows("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?1", {real});
        if (m.empty() || m[0][0].find('(') == std::string::npos)
            return {};
        const std::string body = m[0][0].substr(m[0][0].find('('));
        const bool current = !have.empty() && have[0][0].find('(') != std::string::npos &&
                             have[0][0].substr(have[0][0].find('(')) == body;
        if (!current) {
            if (!have.empty())
                d.exec("DROP TABLE temp." + quoteIdent(shadow));
            d.exec("CREATE TEMP TABLE " + quoteIdent(shadow) + " " + body);
        }
        // The table may be resolved while its keys are still being made
        // (CREATE TABLE adds them one by one), so every change brings the
        // session's copy the indexes it lacks.
        for (auto &ix : d.rows("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                               "sql IS NOT NULL",
                               {real})) {
            const std::string &sql = ix[1];
            size_t named = sql.find(quoteIdent(ix[0])), keys = sql.find('(', sql.find(" ON "));
            if (named == std::string::npos || keys == std::string::npos)
                continue;
            d.exec(sql.substr(0, named) + "IF NOT EXISTS temp." + quoteIdent("vn$gtt." + ix[0]) + " ON " +
                   quoteIdent(shadow) + " " + sql.substr(keys));
        }
        shadowsSeen_[shadow] = {version, d.rows("SELECT count(*) FROM temp.sqlite_master WHERE type = 'index' AND "
                                                "tbl_name = ?1",
                                                {shadow})[0][0]};
    }
    if (perTransaction)
        transactionRows_.insert(shadow);
    else
        transactionRows_.erase(shadow);
    return shadow;
}

// ON COMMIT DELETE ROWS: the transaction's rows go with its commit.
void SessionImpl::clearTransactionRows()
{
    for (const std::string &shadow : transactionRows_) {
        try {
            Db(db_).exec("DELETE FROM temp." + quoteIdent(shadow));
        } catch (const OraError &) {
            // made in a transaction that rolled back: nothing to clear
        }
    }
}

} // namespace vnsim
