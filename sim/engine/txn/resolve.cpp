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
    if (!r || r->owner == rights() || allPowerful() || objectGranted(*r, "") ||
        hasPrivilege("GRANT ANY OBJECT PRIVILEGE"))
        return r;
    const bool code = r->type != "TABLE" && r->type != "VIEW" && r->type != "SEQUENCE";
    if (code ? hasPrivilege("EXECUTE ANY PROCEDURE") : visible(*r))
        return r;
    return std::nullopt;
}

SessionImpl::GrantClosure &SessionImpl::grantClosure()
{
    // One for each way of counting roles: stored code called from a block
    // of its owner's switches between them at every call.
    GrantClosure &c = grantClosure_[direct_ ? 1 : 0];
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
    if (direct_) {
        // The roles granted are left out, and what they hold with them.
        for (const std::string &g : todo) {
            c.grantees.insert(g);
            for (auto &r : d.rows("SELECT g.privilege FROM \"vn$grants\" g WHERE g.grantee = ?1 AND NOT EXISTS "
                                  "(SELECT 1 FROM \"vn$users\" u WHERE u.name = g.privilege AND u.is_role = 1)",
                                  {g}))
                c.grantees.insert(r[0]);
        }
        todo.clear();
    }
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
    if (o.owner == rights() || allPowerful())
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
    d.nls = nls;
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
        col(roles ? "ROLE" : "PRIVILEGE", type::Varchar2, roles ? 30 : 40);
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
    // What a row trigger runs may not read the table its statement changes.
    if (!mutating_.empty() && mutating_.count(owner + "." + name))
        throw OraError(4091, "ORA-04091: table " + owner + "." + name + " is mutating, trigger/function may not see it");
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
    if (t.kind == "TABLE" && o[0][3] == "Y") {
        t.storage = temporaryRows(owner, name, o[0][4] != "SYS$SESSION");
        ++temporaryTablesRead_;
    }
    if (t.kind == "TABLE" && o[0][3] != "Y" && !o[0][7].empty()) {
        const std::string file = o[0][7].substr(0, o[0][7].find(':'));
        t.unreadable = oraError(376, {file}).message + "\n" +
                       oraError(1110, {file, o[0][7].substr(o[0][7].find(':') + 1)}).message;
    }
    if (t.kind == "TABLE" && o[0][3] != "Y")
        if (auto held = heldTableError(db_, owner, name))
            t.unreadable = t.damaged = held->message;
    if (t.kind == "VIEW")
        for (auto &c : d.rows("SELECT j.value FROM \"vn$objects\" o, json_each(json_extract(o.attrs, '$.columns')) j "
                              "WHERE o.object_id = ?1 ORDER BY j.key",
                              {o[0][0]}))
            t.viewColumns.push_back(c[0]);
    for (auto &c : d.rows("SELECT name, type, size, prec, scale, char_used, char_length, nullable, "
                          "default_sql, type_text FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 "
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
        cd.t.national = (cd.t.type == type::Varchar2 || cd.t.type == type::Char) && c[9].rfind('N', 0) == 0;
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

namespace {

// Replaces every `from` in text by `to`.
void replaceInTemporaryCopy(std::string &text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A firing or check trigger of a global temporary table (the engine's own
// text, SQLite's schema keeps it on the table, which holds no rows) as the
// session's copy needs it: on the copy, its checks reading the copy, and
// vn_fire told the copy's name last, so that the trigger reads and writes
// back the session's row. Empty for a text of another shape.
std::string temporaryCopyTrigger(const std::string &sql, const std::string &name, const std::string &real,
                                 const std::string &shadow)
{
    const std::string head = "CREATE TRIGGER " + quoteIdent(name);
    if (sql.rfind(head, 0) != 0)
        return {};
    std::string out = "CREATE TEMP TRIGGER " + quoteIdent("vn$gtt." + name) + sql.substr(head.size());
    replaceInTemporaryCopy(out, " ON " + quoteIdent(real) + " ", " ON " + quoteIdent(shadow) + " ");
    replaceInTemporaryCopy(out, "FROM " + quoteIdent(real) + " WHERE", "FROM temp." + quoteIdent(shadow) + " WHERE");
    const size_t call = out.find("SELECT vn_fire("), end = out.rfind("); END");
    if (call != std::string::npos && end != std::string::npos && end > call)
        out.insert(end, ", " + sqlString(shadow));
    return out;
}

} // namespace

// A global temporary table's rows are the session's own: they live in a
// table of the connection's temporary schema made like the real one (its
// columns, constraints, indexes and the engine's triggers) when the session
// first uses it, and brought in step when DDL changed the real one. Its rows
// stay through that: a trigger made or replaced, a column added.
std::string SessionImpl::temporaryRows(const std::string &owner, const std::string &name, bool perTransaction)
{
    const std::string real = storeName(owner, name), shadow = "vn$gtt." + real;
    Db d(db_);
    if (!autonomous_.empty()) {
        if (onSpareConnection())
            throw unimplemented("a global temporary table in an autonomous transaction called from a query");
        // The rows an ON COMMIT DELETE ROWS table holds when the
        // autonomous transaction first meets it are a suspended
        // transaction's, which another of the session's may not touch.
        if (perTransaction && !transactionRows_.count(shadow) && suspendedTransactionRows(shadow) &&
            !d.rows("SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?1", {shadow}).empty() &&
            !d.rows("SELECT 1 FROM temp." + quoteIdent(shadow) + " LIMIT 1").empty())
            throw oraError(14450);
    }
    // The real table's definition, indexes and triggers come from SQLite's
    // schema table, which it reads through every object of the database to
    // find them: they are read again only when the schema changed (any DDL,
    // this or another process's, moves its version) or the session's copy
    // is not as it was left (a rollback took back what was made for it).
    const std::string version = d.rows("PRAGMA main.schema_version")[0][0];
    auto copyState = [&] {
        return d.rows("SELECT group_concat(sql, char(10)) FROM (SELECT sql FROM temp.sqlite_master WHERE tbl_name = "
                      "?1 AND sql IS NOT NULL ORDER BY rowid)",
                      {shadow})[0][0];
    };
    auto have = d.rows("SELECT sql FROM temp.sqlite_master WHERE type = 'table' AND name = ?1", {shadow});
    const std::string state = have.empty() ? std::string() : copyState();
    auto seen = shadowsSeen_.find(shadow);
    if (have.empty() || seen == shadowsSeen_.end() || seen->second != std::make_pair(version, state)) {
        std::string definition;
        std::vector<std::pair<std::string, std::string>> indexes, triggers;
        for (auto &r : d.rows("SELECT type, name, sql FROM main.sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                              "ORDER BY rowid",
                              {real})) {
            if (r[0] == "table" && r[1] == real)
                definition = r[2];
            else if (r[0] == "index")
                indexes.emplace_back(r[1], r[2]);
            else if (r[0] == "trigger" && r[1].rfind("vn$trg$", 0) == 0)
                triggers.emplace_back(r[1], r[2]);
        }
        if (definition.find('(') == std::string::npos)
            return {};
        const std::string body = definition.substr(definition.find('('));
        const bool current = !have.empty() && have[0][0].find('(') != std::string::npos &&
                             have[0][0].substr(have[0][0].find('(')) == body;
        // No savepoint guards these steps: SQLite opens none while a
        // statement writes, and the first use may come from a trigger. Each
        // step leaves the rows whole should it fail. Moving the rows is no
        // change of the transaction's, whose undo names them by number.
        struct Uncaptured {
            bool &capturing, was;
            ~Uncaptured() { capturing = was; }
        } uncaptured{capturing_, capturing_};
        capturing_ = false;
        // SQLite drops no table while another statement runs, and making a
        // trigger stops the statements running: a copy met from inside one
        // (a trigger's statement) serves as it is, and is brought in step
        // when none runs (copyOutOfStep). Open queries of the client are
        // read out for that first.
        auto statementRunning = [&] {
            for (sqlite3_stmt *st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
                if (sqlite3_stmt_busy(st))
                    return true;
            return false;
        };
        bool running = statementRunning();
        if (running && fnDepth_ == 0 && writeDepth_ == 0 && queryStepping_ == 0) {
            settleStreams(nullptr, true);
            running = statementRunning();
        }
        bool stale = false;
        if (have.empty()) {
            d.exec("CREATE TEMP TABLE " + quoteIdent(shadow) + " " + body);
        } else if (!current && running) {
            stale = true;
        } else if (!current) {
            // The rows go first into a table of the new definition, the
            // columns both have under their row numbers (the session's undo
            // names them), and only then replace the copy. Rows the new
            // definition refuses (a constraint another session added, which
            // Oracle would have refused it while this session had rows) keep
            // their copy as it was, until the table changes again.
            const std::string held = "vn$gtt.held." + real;
            d.exec("DROP TABLE IF EXISTS temp." + quoteIdent(held));
            d.exec("CREATE TEMP TABLE " + quoteIdent(held) + " " + body);
            std::string common;
            for (auto &c : d.rows("SELECT n.name FROM pragma_table_info(?1, 'temp') n WHERE n.name IN (SELECT "
                                  "o.name FROM pragma_table_info(?2, 'temp') o) ORDER BY n.cid",
                                  {held, shadow}))
                common += (common.empty() ? "" : ", ") + quoteIdent(c[0]);
            bool fits = true;
            try {
                if (!common.empty())
                    d.exec("INSERT INTO temp." + quoteIdent(held) + " (" + common + ") SELECT " + common +
                           " FROM temp." + quoteIdent(shadow));
            } catch (const OraError &) {
                fits = false;
            }
            if (fits) {
                d.exec("DROP TABLE temp." + quoteIdent(shadow));
                d.exec("CREATE TEMP TABLE " + quoteIdent(shadow) + " " + body);
                d.exec("INSERT INTO temp." + quoteIdent(shadow) + " SELECT * FROM temp." + quoteIdent(held));
            }
            d.exec("DROP TABLE temp." + quoteIdent(held));
        }
        // The table may be resolved while its keys are still being made
        // (CREATE TABLE adds them one by one), so every change brings the
        // session's copy the indexes it lacks; one its rows break waits as a
        // new definition does.
        for (auto &[index, sql] : indexes) {
            size_t named = sql.find(quoteIdent(index)), keys = sql.find('(', sql.find(" ON "));
            if (named == std::string::npos || keys == std::string::npos)
                continue;
            try {
                d.exec(sql.substr(0, named) + "IF NOT EXISTS temp." + quoteIdent("vn$gtt." + index) + " ON " +
                       quoteIdent(shadow) + " " + sql.substr(keys));
            } catch (const OraError &) {
            }
        }
        // SQLite runs a table's triggers last made first: the copy's are
        // made again whole, in the real table's order, when any differs.
        // SQLite keeps a temporary object's text without TEMP.
        std::vector<std::string> want, made, madeNames;
        for (auto &[trigger, sql] : triggers)
            if (std::string copy = temporaryCopyTrigger(sql, trigger, real, shadow); !copy.empty())
                want.push_back(copy);
        for (auto &r : d.rows("SELECT name, 'CREATE TEMP ' || substr(sql, 8) FROM temp.sqlite_master WHERE type = "
                              "'trigger' AND tbl_name = ?1 ORDER BY rowid",
                              {shadow})) {
            madeNames.push_back(r[0]);
            made.push_back(r[1]);
        }
        if (made != want && running) {
            stale = true;
        } else if (made != want) {
            for (const std::string &trigger : madeNames)
                d.exec("DROP TRIGGER temp." + quoteIdent(trigger));
            for (const std::string &sql : want)
                d.exec(sql);
        }
        if (stale) {
            shadowsSeen_.erase(shadow);
            staleCopies_[shadow] = {owner, name, perTransaction};
        } else {
            shadowsSeen_[shadow] = {version, copyState()};
            staleCopies_.erase(shadow);
        }
    }
    if (perTransaction)
        transactionRows_.insert(shadow);
    else
        transactionRows_.erase(shadow);
    return shadow;
}

bool SessionImpl::copyOutOfStep(const std::string &table)
{
    if (staleCopies_.empty() || !staleCopies_.count(table))
        return false;
    if (fnDepth_ == 0) {
        refreshStaleCopies();
        return false;
    }
    // The statement running around this one stops, as for a row another
    // transaction holds, and runs again; no one is waited for.
    conflictHolder_ = 0;
    conflictTable_ = table;
    conflictRow_ = -1;
    conflictMode_ = 0;
    conflicted_ = true;
    return true;
}

void SessionImpl::refreshStaleCopies()
{
    std::map<std::string, std::tuple<std::string, std::string, bool>> stale;
    stale.swap(staleCopies_);
    for (const auto &[shadow, table] : stale) {
        shadowsSeen_.erase(shadow);
        temporaryRows(std::get<0>(table), std::get<1>(table), std::get<2>(table));
    }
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
