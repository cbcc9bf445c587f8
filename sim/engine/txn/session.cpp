// Sessions, statements and their execution: transactions, savepoints,
// writer serialisation, DML with statement-level atomicity, queries.
#include "engine/sql/cursorexpr.h"
#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"
#include "engine/plsql/plsql.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/ddlparse.h"
#include "engine/plsql/storedcode.h"
#include "engine/demo/demo.h"
#include "engine/catalog/indexing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace vnsim {

class SessionImpl;
class StatementImpl;

namespace {

OraError unimplemented(const std::string &detail = {})
{
    OraError e = oraError(3001);
    if (!detail.empty())
        e.detail = detail;
    return e;
}

const std::set<std::string> &systemPrivileges()
{
    static const std::set<std::string> known = {"CREATE SESSION",
                                                "ALTER SESSION",
                                                "CREATE TABLE",
                                                "CREATE ANY TABLE",
                                                "DROP ANY TABLE",
                                                "ALTER ANY TABLE",
                                                "SELECT ANY TABLE",
                                                "INSERT ANY TABLE",
                                                "UPDATE ANY TABLE",
                                                "DELETE ANY TABLE",
                                                "CREATE VIEW",
                                                "CREATE ANY VIEW",
                                                "DROP ANY VIEW",
                                                "CREATE SEQUENCE",
                                                "CREATE ANY SEQUENCE",
                                                "ALTER ANY SEQUENCE",
                                                "DROP ANY SEQUENCE",
                                                "SELECT ANY SEQUENCE",
                                                "CREATE SYNONYM",
                                                "CREATE ANY SYNONYM",
                                                "DROP ANY SYNONYM",
                                                "CREATE PUBLIC SYNONYM",
                                                "DROP PUBLIC SYNONYM",
                                                "CREATE USER",
                                                "ALTER USER",
                                                "DROP USER",
                                                "CREATE ROLE",
                                                "DROP ANY ROLE",
                                                "GRANT ANY ROLE",
                                                "GRANT ANY PRIVILEGE",
                                                "CREATE PROCEDURE",
                                                "CREATE ANY PROCEDURE",
                                                "EXECUTE ANY PROCEDURE",
                                                "CREATE TRIGGER",
                                                "CREATE ANY TRIGGER",
                                                "CREATE ANY INDEX",
                                                "DROP ANY INDEX",
                                                "UNLIMITED TABLESPACE",
                                                "SELECT ANY DICTIONARY",
                                                "ALTER SYSTEM",
                                                "ALTER DATABASE",
                                                "CREATE TABLESPACE",
                                                "ALTER TABLESPACE",
                                                "MANAGE TABLESPACE",
                                                "DROP TABLESPACE",
                                                "CREATE PROFILE",
                                                "ALTER PROFILE",
                                                "DROP PROFILE",
                                                "CREATE ROLLBACK SEGMENT",
                                                "ALTER ROLLBACK SEGMENT",
                                                "DROP ROLLBACK SEGMENT",
                                                "CREATE CLUSTER",
                                                "CREATE ANY CLUSTER",
                                                "ALTER ANY CLUSTER",
                                                "DROP ANY CLUSTER",
                                                "CREATE SNAPSHOT",
                                                "CREATE ANY SNAPSHOT",
                                                "ALTER ANY SNAPSHOT",
                                                "DROP ANY SNAPSHOT",
                                                "CREATE MATERIALIZED VIEW",
                                                "CREATE ANY MATERIALIZED VIEW",
                                                "ALTER ANY MATERIALIZED VIEW",
                                                "DROP ANY MATERIALIZED VIEW",
                                                "CREATE LIBRARY",
                                                "CREATE ANY LIBRARY",
                                                "DROP ANY LIBRARY",
                                                "CREATE DATABASE LINK",
                                                "CREATE PUBLIC DATABASE LINK",
                                                "CREATE TYPE",
                                                "ANALYZE ANY",
                                                "SYSDBA",
                                                "SYSOPER"};
    return known;
}

} // namespace

class SessionImpl : public Session, public FnHost, public Catalog {
public:
    SessionImpl(std::shared_ptr<InstanceImpl> inst, std::string user, std::string schema,
                int64_t uid)
        : inst_(std::move(inst)), user_(std::move(user)), schema_(std::move(schema)), uid_(uid)
    {
        db_ = inst_->openConnection();
        registerFunctions(db_, this);
        registerCursorRows(db_);
        // Cancel through the progress handler rather than sqlite3_interrupt:
        // an interrupt stays pending while any statement of the connection
        // is open (an open query), and would fail the session's next calls.
        sqlite3_progress_handler(
            db_, 1000,
            [](void *self) { return static_cast<SessionImpl *>(self)->cancel_.load() ? 1 : 0; },
            this);
        sid_ = inst_->allocateSid();
        serial_ = 1 + (sid_ * 7919) % 30000;
        dictSessionStarted(inst_.get(), {sid_, serial_, uid_, user_, schema_,
                                         formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
    }

    ~SessionImpl() override
    {
        dictSessionEnded(inst_.get(), sid_);
        try {
            if (!ended_)
                end();
        } catch (...) {
        }
        dropStreams();
        sqlite3_close(db_);
    }

    // ---- Session
    std::shared_ptr<Instance> instance() const override { return inst_; }
    int sid() const override { return sid_; }
    int serial() const override { return serial_; }
    std::string user() const override { return user_; }
    std::string schema() const override { return schema_; }
    std::unique_ptr<Statement> prepare(const std::string &sql) override;
    void commit() override
    {
        alive();
        inst_->checkFault("commit", "COMMIT");
        inst_->record(sid_, "commit", "", 0);
        dictCount(inst_.get(), sid_, "user commits");
        dictCount(inst_.get(), sid_, "user calls");
        doCommit();
    }
    void rollback() override
    {
        alive();
        inst_->checkFault("rollback", "ROLLBACK");
        inst_->record(sid_, "rollback", "", 0);
        dictCount(inst_.get(), sid_, "user rollbacks");
        dictCount(inst_.get(), sid_, "user calls");
        doRollback();
    }
    bool inTransaction() const override { return inTxn_; }
    void cancel() override { cancel_ = true; }
    void end() override
    {
        if (ended_)
            return;
        dropStreams();
        try {
            if (inst_->commitOnEnd())
                doCommit();
            else
                doRollback();
        } catch (...) {
            doRollbackQuiet();
            ended_ = true;
            throw;
        }
        inst_->record(sid_, "logoff", user_, 0);
        ended_ = true;
    }
    void abandon() override
    {
        if (ended_)
            return;
        dropStreams();
        doRollbackQuiet();
        inst_->record(sid_, "logoff", user_ + " (abandoned)", 0);
        ended_ = true;
        dead_ = true;
    }
    uint64_t lobLength(const LobRef &lob) override;
    std::string lobRead(const LobRef &lob, uint64_t offset, uint64_t amount) override;
    void lobWrite(const LobRef &lob, uint64_t offset, const std::string &data) override;
    void lobTrim(const LobRef &lob, uint64_t newLength) override;
    std::string nlsDateFormat() const override { return dateFormat_; }
    void storeLob(const LobRef &lob, const std::string &content);
    // Rows this transaction locked whose LOBs it may write (DML, FOR UPDATE).
    void lockLobRow(const std::string &table, int64_t row)
    {
        if (lobLocksEnds_ != txnEnds_) {
            lobLocks_.clear();
            lobLocksEnds_ = txnEnds_;
        }
        lobLocks_.emplace(table, row);
    }
    bool lobRowLocked(const LobRef &lob) const
    {
        return inTxn_ && writeLocked_ && lobLocksEnds_ == txnEnds_ &&
               lobLocks_.count({lob.table, lob.row}) > 0;
    }
    DbmsOutput &dbmsOutput() { return output_; }

    // ---- FnHost
    std::string fnUser() const override { return user_; }
    int64_t fnUid() const override { return uid_; }
    std::string fnSchema() const override { return schema_; }
    std::string fnDateFormat() const override { return dateFormat_; }
    int fnSid() const override { return sid_; }
    int fnVersion() const override { return inst_->profile().version(); }
    V fnCallStored(const std::string &name, const std::vector<V> &args) override;
    std::optional<SqlFunction> sqlFunction(const std::string &schema, const std::vector<std::string> &name) override;
    // Stored functions running inside SQL: how deep, and whether a query
    // (not DML) called them, where DML is refused (ORA-14551).
    int functionDepth() const { return fnDepth_; }
    bool inQueryFunction() const { return queryFnDepth_ > 0; }
    void stepQuery(bool entering) { queryStepping_ += entering ? 1 : -1; }
    // The full error (with its ORA-06512 stack) of a stored function whose
    // text SQLite passed on as msg.
    std::optional<OraError> takeFunctionError(const std::string &msg)
    {
        std::optional<OraError> e;
        if (fnError_ && fnError_->message == msg)
            e.swap(fnError_);
        return e;
    }
    std::string fnContext(const std::string &ns, const std::string &key) const override
    {
        if (ns != "USERENV")
            return {};
        if (key == "SESSION_USER" || key == "CURRENT_USER")
            return user_;
        if (key == "CURRENT_SCHEMA")
            return schema_;
        if (key == "SESSIONID" || key == "SID")
            return std::to_string(sid_);
        if (key == "DB_NAME" || key == "INSTANCE_NAME")
            return upperAscii(inst_->alias());
        if (key == "DB_DOMAIN")
            return {};
        if (key == "NLS_DATE_FORMAT")
            return dateFormat_;
        if (key == "ISDBA")
            return sysdba_ ? "TRUE" : "FALSE";
        if (key == "LANGUAGE")
            return "AMERICAN_AMERICA.AL32UTF8";
        if (key == "HOST" || key == "SERVER_HOST" || key == "TERMINAL")
            return "localhost";
        if (key == "OS_USER") {
            const char *u = std::getenv("USER");
            return u ? u : "unknown";
        }
        if (key == "AUTHENTICATION_TYPE")
            return external_ ? "OS" : "DATABASE";
        throw OraError(2003, "ORA-02003: invalid USERENV parameter");
    }
    Decimal fnNextval(const std::string &seq) override
    {
        size_t dot = seq.find('.');
        Decimal v = inst_->nextval(seq.substr(0, dot), seq.substr(dot + 1));
        currval_[seq] = v;
        return v;
    }
    Decimal fnCurrval(const std::string &seq) override
    {
        auto it = currval_.find(seq);
        if (it == currval_.end())
            throw oraError(8002, {seq.substr(seq.find('.') + 1)});
        return it->second;
    }

    // ---- Catalog
    std::string currentSchema() const override { return schema_; }
    int version() const override { return inst_->profile().version(); }
    std::optional<ObjectRef> lookup(const std::string &owner, const std::string &name)
    {
        auto r = Db(db_).rows("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 "
                              "AND name = ?2 AND type IN ('TABLE','VIEW','SEQUENCE','SYNONYM')",
                              {owner, name});
        if (r.empty())
            return std::nullopt;
        ObjectRef o{owner, name, r[0][0]};
        if (o.type == "SYNONYM") {
            o.owner = r[0][1];
            o.name = r[0][2];
        }
        return o;
    }
    std::optional<ObjectRef> resolve(const std::string &schema, const std::string &name) override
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
        if (!r && (schema.empty() || schema == "SYS" || schema == "PUBLIC") && systemView(name))
            return ObjectRef{"SYS", name, "VIEW"};
        bool viaSynonym = false;
        for (int depth = 0; r && depth < 16; ++depth) {
            auto row = Db(db_).rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 "
                                    "AND type IN ('TABLE','VIEW','SEQUENCE','SYNONYM')",
                                    {r->owner, r->name});
            if (row.empty()) {
                if (viaSynonym || r->type == "SYNONYM")
                    throw oraError(980);
                return std::nullopt;
            }
            if (row[0][0] != "SYNONYM") {
                r->type = row[0][0];
                if (!visible(*r))
                    return std::nullopt;
                return r;
            }
            viaSynonym = true;
            r = lookup(r->owner, r->name);
        }
        if (r)
            throw OraError(1775, "ORA-01775: looping chain of synonyms");
        return r;
    }
    // What a GRANT or REVOKE names: any object that carries object privileges
    // (stored code and libraries too), through synonyms to what they stand
    // for; an unqualified name is looked up in the current schema, then among
    // the public synonyms. Another schema's object the user cannot see does
    // not exist for him.
    std::optional<ObjectRef> grantTarget(const std::string &schema, const std::string &name, bool qualified)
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
    // The grantees whose object privileges the current user holds.
    std::set<std::string> grantees()
    {
        std::set<std::string> seen;
        std::vector<std::string> todo = {rights(), "PUBLIC"};
        Db d(db_);
        while (!todo.empty()) {
            std::string g = todo.back();
            todo.pop_back();
            if (!seen.insert(g).second)
                continue;
            for (auto &r : d.rows("SELECT privilege FROM \"vn$grants\" WHERE grantee = ?1", {g}))
                todo.push_back(r[0]);
        }
        return seen;
    }
    bool objectGranted(const ObjectRef &o, const std::string &priv)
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
    // Another schema's object is visible with an object grant or an ANY
    // privilege; otherwise it does not exist for this user.
    bool visible(const ObjectRef &o)
    {
        if (o.owner == rights() || user_ == "SYS" || sysdba_)
            return true;
        if (o.type == "SEQUENCE")
            return hasPrivilege("SELECT ANY SEQUENCE") || objectGranted(o, "");
        return hasPrivilege("SELECT ANY TABLE") || objectGranted(o, "");
    }
    void checkDml(const ObjectRef &o, const std::string &verb) override
    {
        if (o.owner == rights() || user_ == "SYS" || sysdba_)
            return;
        if (!hasPrivilege(verb + " ANY TABLE") && !objectGranted(o, verb))
            throw oraError(1031);
    }

    // Dictionary views computed from the catalogue: the SQLite query is in
    // viewText, kind "SYSVIEW".
    DictSession dictSession()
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
        d.grantees = grantees();
        d.dateFormat = dateFormat_;
        Db db(db_);
        for (const std::string &g : d.grantees)
            for (auto &r : db.rows("SELECT g.privilege FROM \"vn$grants\" g WHERE g.grantee = ?1 AND NOT EXISTS "
                                   "(SELECT 1 FROM \"vn$users\" u WHERE u.name = g.privilege AND u.is_role = 1)",
                                   {g}))
                d.privileges.insert(r[0]);
        return d;
    }

    std::optional<TableDef> systemView(const std::string &name)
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

    std::optional<TableDef> table(const std::string &owner, const std::string &name) override
    {
        if (owner == "SYS")
            if (auto v = systemView(name))
                return v;
        Db d(db_);
        auto o = d.rows("SELECT object_id, type, view_text FROM \"vn$objects\" WHERE owner = ?1 AND "
                        "name = ?2 AND type IN ('TABLE','VIEW')",
                        {owner, name});
        if (o.empty())
            return std::nullopt;
        TableDef t;
        t.owner = owner;
        t.name = name;
        t.objectId = std::atoll(o[0][0].c_str());
        t.kind = o[0][1];
        t.viewText = o[0][2];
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
        return t;
    }

    // ---- internals used by statements
    void alive()
    {
        if (dead_)
            throw oraError(3114);
        if (ended_)
            throw oraError(1012);
    }
    sqlite3 *db() const { return db_; }
    std::shared_ptr<InstanceImpl> inst() const { return inst_; }
    bool cancelled() const { return cancel_; }
    void clearCancel() { cancel_ = false; }

    // Queries stream: their SQLite statement stays open and rows are read as
    // the client fetches. An open statement reads the snapshot it started
    // on, plus (same connection) whatever the session writes later, so
    // before the session writes, ends its transaction or starts a statement
    // that must see newer commits of others, the open queries read the rest
    // of their rows into memory and let the snapshot go.
    void addStream(StatementImpl *st) { streams_.push_back(st); }
    void removeStream(StatementImpl *st)
    {
        streams_.erase(std::remove(streams_.begin(), streams_.end(), st), streams_.end());
    }
    // writing: the session is about to change data or end its transaction;
    // otherwise only snapshots older than the last commit are given up
    // (outside a transaction, where each statement sees the latest commit).
    void settleStreams(const StatementImpl *except, bool writing);
    void dropStreams(); // session end: open queries are closed, not read

    void acquireWrite(int waitMs, int code)
    {
        settleStreams(nullptr, true);
        if (inTxn_) {
            if (readOnly_)
                throw oraError(1456);
            if (!writeLocked_)
                upgradeToWrite(waitMs, code);
            return;
        }
        sqlite3_busy_timeout(db_, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                break;
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
                sqlite3_busy_timeout(db_, 5000);
                OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-begin]");
                e.detail = sqlite3_errmsg(db_);
                throw e;
            }
            if (cancel_) {
                sqlite3_busy_timeout(db_, 5000);
                throw oraError(1013);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                sqlite3_busy_timeout(db_, 5000);
                if (code == 54 && version() < 110000)
                    throw OraError(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
                if (code == 4021)
                    throw oraError(4021, {"(row lock held by another session)"});
                if (code == 30006)
                    throw OraError(30006, "ORA-30006: resource busy; acquire with WAIT timeout expired");
                throw oraError(code);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sqlite3_busy_timeout(db_, 5000);
        inTxn_ = true;
        writeLocked_ = true;
    }

    void upgradeToWrite(int, int) { throw oraError(1456); }

    bool writeLocked() const { return writeLocked_; }
    uint64_t transactionEnds() const { return txnEnds_; }

    void doCommit()
    {
        ++txnEnds_;
        if (inTxn_) {
            settleStreams(nullptr, true);
            Db(db_).exec("COMMIT");
            if (writeLocked_)
                inst_->bumpCommitGeneration();
            inTxn_ = false;
            writeLocked_ = false;
            readOnly_ = false;
        }
        savepoints_.clear();
    }
    void doRollback()
    {
        ++txnEnds_;
        if (inTxn_) {
            settleStreams(nullptr, true);
            Db(db_).exec("ROLLBACK");
            inTxn_ = false;
            writeLocked_ = false;
            readOnly_ = false;
        }
        savepoints_.clear();
    }
    void doRollbackQuiet()
    {
        if (inTxn_) {
            dropStreams();
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        inTxn_ = writeLocked_ = readOnly_ = false;
        savepoints_.clear();
    }

    void savepoint(const std::string &name)
    {
        acquireWrite(inst_->lockWaitMs(), 4021);
        std::string internal = "vn$sp" + std::to_string(++spCounter_);
        Db(db_).exec("SAVEPOINT \"" + internal + "\"");
        // A re-used name moves to the new position.
        for (auto it = savepoints_.begin(); it != savepoints_.end(); ++it)
            if (it->first == name) {
                savepoints_.erase(it);
                break;
            }
        savepoints_.emplace_back(name, internal);
    }
    void rollbackTo(const std::string &name)
    {
        size_t i = 0;
        for (; i < savepoints_.size(); ++i)
            if (savepoints_[i].first == name)
                break;
        if (!inTxn_ || i == savepoints_.size())
            throw oraError(1086, {name});
        settleStreams(nullptr, true);
        Db(db_).exec("ROLLBACK TO \"" + savepoints_[i].second + "\"");
        savepoints_.resize(i + 1);
    }
    void setTransaction(bool readOnly)
    {
        if (inTxn_)
            throw oraError(1453);
        if (readOnly) {
            settleStreams(nullptr, true);
            Db(db_).exec("BEGIN");
            inTxn_ = true;
            readOnly_ = true;
        } else {
            acquireWrite(inst_->lockWaitMs(), 4021);
        }
    }

    // DDL commits first, runs in its own transaction and commits.
    // rebuild: the body re-creates tables, so foreign keys are not enforced
    // while it runs (the pragma only takes effect outside a transaction).
    void ddl(const std::function<void()> &body, bool rebuild = false)
    {
        // A statement run by another DDL (a materialized view's container)
        // is part of that DDL's transaction.
        if (ddlDepth_ > 0) {
            body();
            return;
        }
        doCommit();
        if (rebuild)
            sqlite3_exec(db_, "PRAGMA foreign_keys=OFF", nullptr, nullptr, nullptr);
        try {
            acquireWrite(inst_->lockWaitMs(), 4021);
        } catch (...) {
            if (rebuild)
                sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
            throw;
        }
        inst_->bumpDdlGeneration();
        try {
            ++ddlDepth_;
            struct Depth {
                int &d;
                ~Depth() { --d; }
            } depth{ddlDepth_};
            body();
            afterStorageChange(db_);
            refreshCodeStatus(db_); // dependants of what the DDL changed
            Db(db_).exec("COMMIT");
            inst_->bumpDdlGeneration();
            inst_->bumpCommitGeneration();
        } catch (...) {
            inst_->bumpDdlGeneration();
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            inTxn_ = writeLocked_ = false;
            if (rebuild)
                sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
            throw;
        }
        inTxn_ = writeLocked_ = false;
        if (rebuild)
            sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    }

    bool hasPrivilege(const std::string &priv)
    {
        if (user_ == "SYS" || sysdba_)
            return true;
        // The closure holds the starting names too: they are no privileges.
        const std::set<std::string> held = grantees();
        return held.count("DBA") || (priv != rights() && priv != "PUBLIC" && held.count(priv));
    }
    void requirePrivilege(const std::string &priv)
    {
        if (!hasPrivilege(priv))
            throw oraError(1031);
    }

    void setDateFormat(const std::string &f)
    {
        formatDate(currentDate(), f); // validates
        dateFormat_ = f;
    }
    void setSchema(const std::string &s) { schema_ = s; }
    void markSysdba(bool b) { sysdba_ = b; }
    bool isSysdba() const { return sysdba_ || user_ == "SYS"; }
    // Whose privileges apply: the session user, or inside a stored unit
    // (definer's rights) its owner, whose schema also resolves names.
    const std::string &rights() const { return definer_.empty() ? user_ : definer_; }
    class DefinerScope {
    public:
        DefinerScope(SessionImpl &s, const std::string &owner)
            : s_(s), definer_(s.definer_), schema_(s.schema_)
        {
            s.definer_ = owner;
            s.schema_ = owner;
        }
        ~DefinerScope()
        {
            s_.definer_ = definer_;
            s_.schema_ = schema_;
        }
        DefinerScope(const DefinerScope &) = delete;
        DefinerScope &operator=(const DefinerScope &) = delete;

    private:
        SessionImpl &s_;
        std::string definer_, schema_;
    };
    void markExternal(bool b) { external_ = b; }

private:
    std::shared_ptr<InstanceImpl> inst_;
    sqlite3 *db_ = nullptr;
    std::string user_, schema_;
    std::string definer_; // owner of the stored unit running, if any
    int64_t uid_ = 0;
    int sid_ = 0, serial_ = 0;
    bool sysdba_ = false, external_ = false;
    int ddlDepth_ = 0;
    std::string dateFormat_ = "DD-MON-RR";
    bool inTxn_ = false, writeLocked_ = false, readOnly_ = false;
    std::vector<std::pair<std::string, std::string>> savepoints_;
    int spCounter_ = 0;
    std::map<std::string, Decimal> currval_;
    std::atomic<bool> cancel_{false};
    bool ended_ = false, dead_ = false;
    uint64_t txnEnds_ = 0;
    std::set<std::pair<std::string, int64_t>> lobLocks_;
    uint64_t lobLocksEnds_ = 0; // txnEnds_ when lobLocks_ was filled
    DbmsOutput output_;
    std::vector<StatementImpl *> streams_;
    int fnDepth_ = 0, queryFnDepth_ = 0, queryStepping_ = 0;
    std::optional<OraError> fnError_;
    std::set<std::string> recompiling_;
};

// ---- statements

class StatementImpl : public Statement {
public:
    StatementImpl(SessionImpl &s, std::string text) : s_(s), text_(std::move(text))
    {
        try {
            toks_ = lex(text_);
        } catch (const OraError &e) {
            lexError_ = e;
            hasLexError_ = true;
            toks_.clear();
            Token end;
            toks_.push_back(end);
        }
        type_ = statementType(toks_);
        // A block's repeated name is one position; in SQL every occurrence is one.
        names_ = type_ == StmtBegin || type_ == StmtDeclare ? placeholderNames(toks_)
                                                            : placeholderOccurrences(toks_);
        // Stored code keeps its :NEW / :OLD references: they are not binds.
        if (toks_[0].kind == Token::Ident && toks_[0].text == "CREATE" && isCodeDdl(text_))
            names_.clear();
    }

    int type() const override { return type_; }
    std::vector<std::string> placeholders() const override { return names_; }
    std::vector<int> returningPositions() const override
    {
        return translated_ ? tr_.intoBinds : std::vector<int>{};
    }

    ~StatementImpl() override
    {
        closeStream();
        nested_.closeAll();
    }

    std::vector<ColumnInfo> describe() override
    {
        s_.alive();
        if (hasLexError_)
            throw lexError_;
        if (type_ != StmtSelect)
            return {};
        s_.settleStreams(this, false);
        checkFresh();
        return translation().columns;
    }

    uint64_t execute(const std::vector<Value *> &binds) override;

    bool fetch(std::vector<Value> &row) override
    {
        s_.alive();
        if (!open_)
            throw oraError(1002);
        if (pos_ < rows_.size()) {
            row = std::move(rows_[pos_++]);
            ++fetched_;
            return true;
        }
        if (pending_) {
            readRow(row);
            ++fetched_;
            advance();
            return true;
        }
        open_ = false;
        rows_.clear();
        pos_ = 0;
        if (deferred_) {
            nested_.closeAll();
            OraError e = std::move(*deferred_);
            deferred_.reset();
            throw e;
        }
        return false;
    }

    void closeCursor() override
    {
        open_ = false;
        rows_.clear();
        pos_ = 0;
        closeStream();
        nested_.closeAll();
    }

    // The rest of the open query into memory (see SessionImpl::settleStreams).
    void bufferRest()
    {
        if (pos_ > 0) {
            rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(pos_));
            pos_ = 0;
        }
        while (pending_) {
            rows_.emplace_back();
            readRow(rows_.back());
            advance();
        }
        closeStream();
    }
    bool snapshotOlderThan(uint64_t generation) const { return streamGeneration_ != generation; }
    // The session ends: the statement is closed without a word to the session.
    void dropStream()
    {
        if (stream_)
            sqlite3_finalize(stream_);
        stream_ = nullptr;
        pending_ = false;
        open_ = false;
        rows_.clear();
        pos_ = 0;
        nested_.closeAll();
    }

    uint64_t rowCount() const override { return type_ == StmtSelect ? fetched_ : affected_; }

private:
    // Parse again when objects, the schema or the profile changed.
    void checkFresh()
    {
        std::string key = std::to_string(s_.inst()->ddlGeneration()) + "|" + s_.schema() + "|" +
                          s_.inst()->profile().release + "|" + s_.nlsDateFormat();
        if (key != translatedFor_)
            translated_ = false;
        translatedFor_ = key;
    }

    Translation &translation()
    {
        if (!translated_) {
            Translator tr(s_, toks_, text_);
            size_t start = 0;
            const std::string &w = toks_[0].text;
            if (w == "SELECT" || w == "WITH" || (toks_[0].kind == Token::Op && toks_[0].text == "("))
                tr_ = tr.query(start);
            else if (w == "INSERT")
                tr_ = tr.insert(start);
            else if (w == "UPDATE")
                tr_ = tr.update(start);
            else if (w == "DELETE")
                tr_ = tr.del(start);
            else if (w == "MERGE")
                tr_ = tr.merge(start);
            translated_ = true;
        }
        return tr_;
    }

    void readRow(std::vector<Value> &row);
    void advance();
    void closeStream()
    {
        if (!stream_)
            return;
        sqlite3_finalize(stream_);
        stream_ = nullptr;
        pending_ = false;
        s_.removeStream(this);
    }

    uint64_t dispatch(std::vector<Value> &vals, const std::vector<Value *> &binds);
    uint64_t runQuery(std::vector<Value> &vals);
    uint64_t runDml(std::vector<Value> &vals, const std::vector<Value *> &binds);
    OraError mapError(const std::string &msg, int rc, bool update, bool del);
    uint64_t other();
    uint64_t runPlsql(const std::vector<Value *> &binds);

    SessionImpl &s_;
    std::string text_;
    std::vector<Token> toks_;
    bool hasLexError_ = false;
    OraError lexError_;
    int type_ = 0;
    std::vector<std::string> names_;
    Translation tr_;
    bool translated_ = false;
    std::string translatedFor_;
    std::vector<std::vector<Value>> rows_; // rows read ahead (settled query)
    size_t pos_ = 0;
    bool open_ = false;
    sqlite3_stmt *stream_ = nullptr; // the open query
    bool pending_ = false;           // stream_ stands on a row not yet fetched
    std::optional<OraError> deferred_; // the step after the last row failed
    uint64_t streamGeneration_ = 0;
    bool streamForUpdate_ = false; // its rows are locked: their LOBs writable
    size_t streamColumns_ = 0;
    std::vector<Translation::LobSource> streamLobs_;
    std::vector<Translation::CursorSource> streamCursors_;
    NestedCursors nested_; // opened by CURSOR columns of the rows read
    uint64_t fetched_ = 0, affected_ = 0;

    friend class DdlRunner;
};

std::unique_ptr<Statement> SessionImpl::prepare(const std::string &sql)
{
    alive();
    inst_->checkFault("prepare", sql);
    inst_->record(sid_, "prepare", sql, 0);
    dictCount(inst_.get(), sid_, "parse count (total)");
    dictCount(inst_.get(), sid_, "user calls");
    return std::make_unique<StatementImpl>(*this, sql);
}

uint64_t StatementImpl::execute(const std::vector<Value *> &binds)
{
    s_.alive();
    s_.clearCancel();
    dictCount(s_.inst().get(), s_.sid(), "execute count");
    dictCount(s_.inst().get(), s_.sid(), "user calls");
    std::vector<Value> vals;
    try {
        if (hasLexError_ && !isCodeDdl(text_))
            throw lexError_;
        closeCursor();
        s_.settleStreams(this, false);
        s_.inst()->checkFault("execute", text_);
        checkFresh();
        if (binds.size() < names_.size())
            throw oraError(1008);
        for (size_t i = 0; i < names_.size(); ++i) {
            if (!binds[i])
                throw oraError(1008);
            vals.push_back(*binds[i]);
        }
        uint64_t n = dispatch(vals, binds);
        s_.inst()->record(s_.sid(), "execute", text_, 0, n);
        return n;
    } catch (const OraError &e) {
        s_.inst()->record(s_.sid(), "execute", e.detail.empty() ? text_ : text_ + "\n-- " + e.detail,
                          e.code, 0);
        throw;
    }
}

uint64_t StatementImpl::runQuery(std::vector<Value> &vals)
{
    Translation &t = translation();
    closeStream();
    rows_.clear();
    pos_ = 0;
    fetched_ = 0;
    deferred_.reset();
    if (t.forUpdate) {
        int wait = t.nowait ? 0 : t.waitSeconds >= 0 ? t.waitSeconds * 1000 : s_.inst()->lockWaitMs();
        int code = t.nowait ? 54 : t.waitSeconds >= 0 ? 30006 : 4021;
        s_.acquireWrite(wait, code);
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(s_.db(), t.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(s_.db());
        int rc = sqlite3_errcode(s_.db());
        sqlite3_finalize(st);
        throw mapError(msg, rc, false, false);
    }
    for (size_t i = 0; i < vals.size(); ++i)
        bindValue(st, int(i + 1), vals[i]);
    stream_ = st;
    streamColumns_ = t.columns.size();
    streamLobs_ = t.lobs;
    streamCursors_ = t.cursors;
    streamGeneration_ = s_.inst()->commitGeneration();
    streamForUpdate_ = t.forUpdate;
    s_.addStream(this);
    // The first row is read now: the snapshot starts with the execute, and
    // an error of the first row is the execute's.
    advance();
    if (deferred_) {
        OraError e = std::move(*deferred_);
        deferred_.reset();
        throw e;
    }
    open_ = true;
    return 0;
}

namespace {
// LOB columns of a table answer a locator naming the row: the row numbers
// follow the `columns` values of row, one per LOB source; row keeps `columns`.
void lobLocators(std::vector<Value> &row, size_t columns,
                 const std::vector<Translation::LobSource> &lobs)
{
    for (size_t i = 0; i < lobs.size() && columns + i < row.size(); ++i) {
        Value &v = row[lobs[i].column];
        if (v.isNull())
            continue;
        v = Value();
        v.kind = ValueKind::Lob;
        v.lob.kind = lobs[i].kind;
        v.lob.table = lobs[i].table;
        v.lob.column = lobs[i].columnName;
        v.lob.row = std::stoll(row[columns + i].text);
    }
    row.resize(columns);
}
} // namespace

void StatementImpl::readRow(std::vector<Value> &row)
{
    row.resize(streamColumns_ + streamLobs_.size());
    for (size_t c = 0; c < row.size(); ++c)
        readColumn(stream_, int(c), row[c]);
    lobLocators(row, streamColumns_, streamLobs_);
    for (const Translation::CursorSource &c : streamCursors_)
        row[c.column] = nested_.open(sqlite3_column_value(stream_, int(c.column)), c);
    if (streamForUpdate_)
        for (const auto &l : streamLobs_)
            if (row[l.column].kind == ValueKind::Lob)
                s_.lockLobRow(row[l.column].lob.table, row[l.column].lob.row);
}

// Steps the open query to its next row; at the end (or on an error, kept
// for the fetch that would have returned the row) the statement is closed.
void StatementImpl::advance()
{
    s_.stepQuery(true);
    int rc = sqlite3_step(stream_);
    s_.stepQuery(false);
    if (rc == SQLITE_ROW) {
        pending_ = true;
        return;
    }
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(s_.db());
        closeStream();
        deferred_ = mapError(msg, rc, false, false);
        return;
    }
    closeStream();
}

void SessionImpl::settleStreams(const StatementImpl *except, bool writing)
{
    // Inside a stored function called from SQL the calling query is being
    // stepped: it must not be read ahead from within its own step.
    if (streams_.empty() || fnDepth_ > 0)
        return;
    const uint64_t generation = inst_->commitGeneration();
    std::vector<StatementImpl *> open = streams_;
    for (StatementImpl *st : open)
        if (st != except && (writing || (!inTxn_ && st->snapshotOlderThan(generation))))
            st->bufferRest();
}

void SessionImpl::dropStreams()
{
    std::vector<StatementImpl *> open;
    open.swap(streams_);
    for (StatementImpl *st : open)
        st->dropStream();
}

OraError StatementImpl::mapError(const std::string &msg, int rc, bool update, bool del)
{
    if (auto e = s_.takeFunctionError(msg))
        return *e;
    if (msg.rfind("ORA-", 0) == 0)
        return OraError(std::atoi(msg.c_str() + 4), msg);
    if (rc == SQLITE_INTERRUPT || s_.cancelled())
        return oraError(1013);
    Db d(s_.db());
    auto splitName = [](const std::string &q, std::string &owner, std::string &table,
                        std::string &col) {
        // "OWNER.TABLE.COLUMN"
        size_t a = q.find('.'), b = q.rfind('.');
        owner = q.substr(0, a);
        table = a == b ? "" : q.substr(a + 1, b - a - 1);
        col = q.substr(b + 1);
    };
    if (msg.rfind("NOT NULL constraint failed: ", 0) == 0) {
        std::string o, tb, c;
        splitName(msg.substr(28), o, tb, c);
        return oraError(update ? 1407 : 1400, {"\"" + o + "\".\"" + tb + "\".\"" + c + "\""});
    }
    if (msg.rfind("UNIQUE constraint failed: index '", 0) == 0) // an expression index
        return oraError(1, {msg.substr(33, msg.find('\'', 33) - 33)});
    if (msg.rfind("UNIQUE constraint failed: ", 0) == 0) {
        std::string list = msg.substr(26), owner, table, cols;
        // "O.T.C1, O.T.C2"
        size_t at = 0;
        while (at < list.size()) {
            size_t comma = list.find(", ", at);
            std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            std::string o, tb, c;
            splitName(item, o, tb, c);
            owner = o;
            table = tb;
            cols += (cols.empty() ? "" : ",") + c;
            if (comma == std::string::npos)
                break;
            at = comma + 2;
        }
        auto r = d.rows("SELECT owner, name FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                        "table_name = ?2 AND type IN ('P','U','X') AND columns = ?3",
                        {owner, table, cols});
        std::string name = r.empty() ? owner + ".SYS_UNKNOWN" : r[0][0] + "." + r[0][1];
        return oraError(1, {name});
    }
    if (msg.rfind("CHECK constraint failed: ", 0) == 0) {
        std::string n = msg.substr(25);
        auto r = d.rows("SELECT owner FROM \"vn$constraints\" WHERE name = ?1", {n});
        return oraError(2290, {(r.empty() ? std::string() : r[0][0] + ".") + n});
    }
    if (msg.find("FOREIGN KEY constraint failed") != std::string::npos) {
        std::string table = translation().table;
        size_t dot = table.find('.');
        std::string o = table.substr(0, dot), t = table.substr(dot + 1);
        if (del) {
            auto r = d.rows("SELECT c.owner, c.name FROM \"vn$constraints\" c JOIN \"vn$constraints\" p "
                            "ON p.owner = c.r_owner AND p.name = c.r_name WHERE c.type = 'R' AND "
                            "p.table_owner = ?1 AND p.table_name = ?2",
                            {o, t});
            return oraError(2292, {r.empty() ? "" : r[0][0] + "." + r[0][1]});
        }
        auto r = d.rows("SELECT owner, name FROM \"vn$constraints\" WHERE type = 'R' AND "
                        "table_owner = ?1 AND table_name = ?2",
                        {o, t});
        if (update && r.empty()) {
            auto r2 = d.rows("SELECT c.owner, c.name FROM \"vn$constraints\" c JOIN \"vn$constraints\" p "
                             "ON p.owner = c.r_owner AND p.name = c.r_name WHERE c.type = 'R' AND "
                             "p.table_owner = ?1 AND p.table_name = ?2",
                             {o, t});
            return oraError(2292, {r2.empty() ? "" : r2[0][0] + "." + r2[0][1]});
        }
        return oraError(2291, {r.empty() ? "" : r[0][0] + "." + r[0][1]});
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return oraError(4021, {"(busy)"});
    return unimplemented(msg);
}

uint64_t StatementImpl::runDml(std::vector<Value> &vals, const std::vector<Value *> &binds)
{
    Translation &t = translation();
    s_.acquireWrite(s_.inst()->lockWaitMs(), 4021);
    Db d(s_.db());
    // DML inside a stored function called from DML runs within the calling
    // statement, whose savepoint covers it (the engine opens none while a
    // write is in progress).
    const bool nested = s_.functionDepth() > 0;
    if (!nested)
        d.exec("SAVEPOINT \"vn$stmt\"");
    std::vector<std::vector<Value>> returned;
    uint64_t changes = 0;
    int rc = SQLITE_OK;
    std::string msg;
    for (const std::string *sql : {&t.sql, &t.sql2}) {
        if (sql->empty() || rc != SQLITE_OK)
            continue;
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(s_.db(), sql->c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            msg = sqlite3_errmsg(s_.db());
            break;
        }
        for (size_t i = 0; i < vals.size() && i < size_t(sqlite3_bind_parameter_count(st)); ++i)
            bindValue(st, int(i + 1), vals[i]);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<Value> r;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                r.push_back(toValue(columnV(st, c)));
            returned.push_back(std::move(r));
        }
        msg = sqlite3_errmsg(s_.db());
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
            changes += uint64_t(sqlite3_changes64(s_.db()));
        }
    }
    if (rc != SQLITE_OK) {
        if (!nested)
            sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$stmt\"; RELEASE \"vn$stmt\"", nullptr, nullptr, nullptr);
        const std::string &w = toks_[0].text;
        throw mapError(msg, rc, w == "UPDATE", w == "DELETE");
    }
    countDeletedEntries(s_.db(), t.table, toks_, changes);
    if (!nested)
        d.exec("RELEASE \"vn$stmt\"");
    if (t.lockedRowLast)
        for (auto &r : returned) {
            s_.lockLobRow(t.table, std::stoll(r.back().text));
            r.pop_back();
        }
    if (!t.intoBinds.empty()) {
        if (!returned.empty())
            lobLocators(returned[0], t.columns.size(), t.lobs);
        for (size_t i = 0; i < t.intoBinds.size(); ++i) {
            Value *target = binds[size_t(t.intoBinds[i])];
            *target = returned.empty() ? Value() : returned[0][i];
        }
    }
    affected_ = changes;
    return changes;
}

// ---- DDL and control statements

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

std::string joinCols(const std::vector<std::string> &cols, bool quote)
{
    std::string s;
    for (const auto &c : cols)
        s += (s.empty() ? "" : quote ? ", " : ",") + (quote ? quoteIdent(c) : c);
    return s;
}

void DdlRunner::createTable(bool temporary)
{
    (void)temporary;
    size_t nameAt = p_;
    auto [owner, tname] = qname();
    TableDef def;
    def.owner = owner;
    def.name = tname;
    def.kind = "TABLE";
    struct Cons {
        std::string name, type;
        std::vector<std::string> cols;
        std::string rOwner, rTable;
        std::vector<std::string> rCols;
        std::string check, checkText, deleteRule;
    };
    std::vector<Cons> cons;
    std::vector<std::string> typeTexts, defaultTexts;
    std::vector<std::string> ctasNames;
    auto parseRef = [&](Cons &c) {
        auto [ro, rt] = qname();
        c.rOwner = ro;
        c.rTable = rt;
        if (acceptOp("(")) {
            do
                c.rCols.push_back(name());
            while (acceptOp(","));
            expectOp(")");
        }
        if (acceptKw("ON")) {
            expectKw("DELETE");
            if (acceptKw("CASCADE"))
                c.deleteRule = "CASCADE";
            else {
                expectKw("SET");
                expectKw("NULL");
                c.deleteRule = "SET NULL";
            }
        }
    };
    // Constraint states by position in `cons`: status, validated,
    // deferrable, deferred (empty: Oracle's default).
    std::map<size_t, std::array<std::string, 4>> states;
    auto consState = [&](size_t index) {
        while (isKw("ENABLE") || isKw("DISABLE") || isKw("VALIDATE") || isKw("NOVALIDATE") ||
               isKw("DEFERRABLE") || isKw("INITIALLY") || isKw("IMMEDIATE") || isKw("DEFERRED") ||
               isKw("RELY") || isKw("NORELY") || (isKw("NOT") && isKw("DEFERRABLE", 1))) {
            auto &st = states[index];
            if (isKw("ENABLE") || isKw("DISABLE")) {
                st[0] = isKw("ENABLE") ? "ENABLED" : "DISABLED";
                if (st[1].empty() || st[0] == "DISABLED")
                    st[1] = st[0] == "ENABLED" ? "VALIDATED" : "NOT VALIDATED";
            } else if (isKw("VALIDATE") || isKw("NOVALIDATE")) {
                st[1] = isKw("VALIDATE") ? "VALIDATED" : "NOT VALIDATED";
            } else if (isKw("NOT")) {
                st[2] = "NOT DEFERRABLE";
                ++p_;
            } else if (isKw("DEFERRABLE")) {
                st[2] = "DEFERRABLE";
            } else if (isKw("DEFERRED") || isKw("IMMEDIATE")) {
                st[3] = isKw("DEFERRED") ? "DEFERRED" : "IMMEDIATE";
            }
            ++p_;
        }
        if (acceptKw("USING")) {
            expectKw("INDEX");
            skipListItem(t_, p_);
        }
    };
    bool hasList = false;
    if (acceptOp("(")) {
        hasList = true;
        do {
            if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE") || isKw("FOREIGN") ||
                isKw("CHECK")) {
                Cons c;
                if (acceptKw("CONSTRAINT"))
                    c.name = name();
                if (acceptKw("PRIMARY")) {
                    expectKw("KEY");
                    c.type = "P";
                } else if (acceptKw("UNIQUE")) {
                    c.type = "U";
                } else if (acceptKw("FOREIGN")) {
                    expectKw("KEY");
                    c.type = "R";
                } else if (acceptKw("CHECK")) {
                    c.type = "C";
                } else {
                    fail(902);
                }
                expectOp("(");
                if (c.type == "C") {
                    size_t from = p_;
                    c.check = tr_.expression(p_, &def);
                    c.checkText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
                } else {
                    do
                        c.cols.push_back(name());
                    while (acceptOp(","));
                }
                expectOp(")");
                if (c.type == "R") {
                    expectKw("REFERENCES");
                    parseRef(c);
                }
                consState(cons.size());
                cons.push_back(c);
                continue;
            }
            ColDef col;
            size_t at = p_;
            col.name = name();
            for (const ColDef &c : def.cols)
                if (c.name == col.name)
                    failAt(at, 957);
            std::string shown;
            if (isOp(",") || isOp(")")) {
                // Column names only: CREATE TABLE t (a, b) AS SELECT ...
                ctasNames.push_back(col.name);
                continue;
            }
            size_t typeAt = p_;
            col.t = parseTypeName(t_, p_, &shown);
            // Types newer than the emulated release do not exist there.
            bool newer = (s_.version() < 90000 && (col.t.type == type::Timestamp || col.t.type == type::TimestampTz ||
                                                   col.t.type == type::TimestampLtz)) ||
                         (s_.version() < 80000 && (col.t.type == type::Clob || col.t.type == type::Blob ||
                                                   col.t.type == type::BFile || t_[typeAt].text == "NVARCHAR2" ||
                                                   t_[typeAt].text == "NCHAR"));
            if (newer)
                failAt(typeAt, 902);
            std::string defaultText;
            for (;;) {
                if (acceptKw("DEFAULT")) {
                    size_t from = p_;
                    col.defaultSql = tr_.expression(p_, nullptr);
                    defaultText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
                    continue;
                }
                std::string cname;
                if (acceptKw("CONSTRAINT"))
                    cname = name();
                if (acceptKw("NOT")) {
                    expectKw("NULL", 908);
                    col.nullable = false;
                    Cons c;
                    c.name = cname;
                    c.type = "C";
                    c.checkText = "\"" + col.name + "\" IS NOT NULL";
                    c.cols = {col.name};
                    cons.push_back(c);
                } else if (acceptKw("NULL")) {
                } else if (acceptKw("PRIMARY")) {
                    expectKw("KEY");
                    cons.push_back({cname, "P", {col.name}, "", "", {}, "", "", ""});
                } else if (acceptKw("UNIQUE")) {
                    cons.push_back({cname, "U", {col.name}, "", "", {}, "", "", ""});
                } else if (acceptKw("REFERENCES")) {
                    Cons c;
                    c.name = cname;
                    c.type = "R";
                    c.cols = {col.name};
                    parseRef(c);
                    cons.push_back(c);
                } else if (acceptKw("CHECK")) {
                    def.cols.push_back(col);
                    expectOp("(");
                    Cons c;
                    c.name = cname;
                    c.type = "C";
                    size_t from = p_;
                    c.check = tr_.expression(p_, &def);
                    c.checkText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
                    expectOp(")");
                    def.cols.pop_back();
                    cons.push_back(c);
                } else if (!cname.empty()) {
                    fail(902);
                } else {
                    break;
                }
                consState(cons.size() - 1);
            }
            typeTexts.push_back(shown);
            defaultTexts.push_back(defaultText);
            def.cols.push_back(col);
        } while (acceptOp(","));
        expectOp(")");
    }
    std::string attrs = "{}";
    std::string duration = "SYS$TRANSACTION";
    if (acceptKw("ON")) {
        expectKw("COMMIT");
        if (!acceptKw("DELETE")) {
            expectKw("PRESERVE");
            duration = "SYS$SESSION";
        }
        expectKw("ROWS");
    }
    parsePhysicalAttributes(t_, p_, attrs);
    std::pair<std::string, std::string> cluster;
    std::vector<std::string> clusterCols;
    if (acceptKw("CLUSTER")) {
        cluster = qname();
        expectOp("(");
        do
            clusterCols.push_back(name());
        while (acceptOp(","));
        expectOp(")");
    }
    skipClauses();
    std::string ctasSql;
    if (acceptKw("AS")) {
        if (!def.cols.empty())
            fail(1773);
        Translation q = tr_.query(p_);
        if (!q.cursors.empty())
            throw oraError(22902);
        p_ = t_.size() - 1;
        if (!ctasNames.empty() && ctasNames.size() != q.columns.size())
            fail(1730);
        for (size_t i = 0; i < q.columns.size(); ++i) {
            const ColumnInfo &ci = q.columns[i];
            ColDef c;
            c.name = ctasNames.empty() ? ci.name : ctasNames[i];
            c.t.type = ci.type == type::Char ? type::Char : ci.type;
            c.t.size = ci.size ? ci.size : 1;
            c.t.precision = ci.precision;
            c.t.scale = ci.scale;
            if (c.t.type == type::Rowid) {
                c.t.type = type::Varchar2;
                c.t.size = 18;
            }
            def.cols.push_back(c);
            typeTexts.push_back("");
            defaultTexts.push_back("");
        }
        ctasSql = q.sql;
    } else if (!ctasNames.empty() || !hasList) {
        fail(906);
    }
    end();
    if (def.cols.empty())
        fail(904);
    s_.ddl([&] {
        requireCreate(owner, "TABLE");
        if (!userExists(owner))
            fail(1918, {owner});
        if (nameUsed(owner, tname))
            failAt(nameAt, 955);
        int64_t id = newObject(owner, tname, "TABLE");
        db().rows(temporary ? "UPDATE \"vn$objects\" SET attrs = json_set(?2, '$.temporary', 'Y', '$.duration', ?3) "
                              "WHERE object_id = ?1"
                            : "UPDATE \"vn$objects\" SET attrs = ?2 WHERE object_id = ?1",
                  {std::to_string(id), attrs, duration});
        std::string sql = "CREATE TABLE " + def.sqlName() + " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
        for (size_t i = 0; i < def.cols.size(); ++i) {
            const ColDef &c = def.cols[i];
            sql += ", " + quoteIdent(c.name) + (c.nullable ? "" : " NOT NULL");
            db().rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                      {owner, tname, std::to_string(i + 1), c.name, std::to_string(c.t.type),
                       std::to_string(c.t.size), std::to_string(c.t.precision),
                       std::to_string(c.t.scale), c.t.charUsed ? "1" : "0",
                       std::to_string(c.t.charLength), c.nullable ? "1" : "0", c.defaultSql,
                       defaultTexts[i], typeTexts[i]});
        }
        std::vector<std::string> indexes;
        for (size_t ci = 0; ci < cons.size(); ++ci) {
            Cons &c = cons[ci];
            // A disabled constraint is recorded but not enforced (no index).
            bool disabled = states.count(ci) && states[ci][0] == "DISABLED";
            bool sysNamed = c.name.empty();
            if (sysNamed)
                c.name = sysName();
            if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, c.name}).empty())
                throw OraError(2264, "ORA-02264: name already used by an existing constraint");
            for (const std::string &cn : c.cols) {
                bool found = false;
                for (const ColDef &d : def.cols)
                    found = found || d.name == cn;
                if (!found)
                    throw oraError(904, {"\"" + cn + "\""});
            }
            std::string rName, rOwner = c.rOwner;
            if (c.type == "P" || c.type == "U") {
                if (c.type == "P")
                    for (const Cons &o : cons)
                        if (&o != &c && o.type == "P")
                            throw OraError(2260, "ORA-02260: table can have only one primary key");
                if (!disabled)
                    indexes.push_back("CREATE UNIQUE INDEX " + quoteIdent(owner + "." + c.name) + " ON " +
                                      def.sqlName() + " (" + joinCols(c.cols, true) + ")");
                if (c.type == "P")
                    for (const std::string &cn : c.cols)
                        for (ColDef &d : def.cols)
                            if (d.name == cn && d.nullable) {
                                d.nullable = false;
                                db().rows("UPDATE \"vn$columns\" SET nullable = 0 WHERE owner = ?1 AND "
                                          "table_name = ?2 AND name = ?3",
                                          {owner, tname, cn});
                            }
            } else if (c.type == "R") {
                bool self = c.rOwner == owner && c.rTable == tname;
                std::vector<std::string> rcols = c.rCols;
                auto rdef = self ? std::optional<TableDef>(def) : s_.table(c.rOwner, c.rTable);
                if (!rdef)
                    throw oraError(942);
                std::vector<std::vector<std::string>> pk;
                if (rcols.empty()) {
                    if (self) {
                        for (const Cons &o : cons)
                            if (o.type == "P") {
                                rcols = o.cols;
                                rName = o.name;
                            }
                    } else {
                        pk = db().rows("SELECT name, columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                       "table_name = ?2 AND type = 'P'",
                                       {c.rOwner, c.rTable});
                        if (!pk.empty()) {
                            rName = pk[0][0];
                            std::string all = pk[0][1];
                            size_t a = 0, k;
                            while ((k = all.find(',', a)) != std::string::npos) {
                                rcols.push_back(all.substr(a, k - a));
                                a = k + 1;
                            }
                            rcols.push_back(all.substr(a));
                        }
                    }
                } else {
                    auto u = db().rows("SELECT name FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                       "table_name = ?2 AND type IN ('P','U') AND columns = ?3",
                                       {c.rOwner, c.rTable, joinCols(rcols, false)});
                    if (!u.empty())
                        rName = u[0][0];
                    if (self)
                        for (const Cons &o : cons)
                            if ((o.type == "P" || o.type == "U") && o.cols == rcols)
                                rName = o.name;
                }
                if (rName.empty())
                    throw OraError(2270, "ORA-02270: no matching unique or primary key for this column-list");
                if (rcols.size() != c.cols.size())
                    throw OraError(2256, "ORA-02256: number of referencing columns must match referenced columns");
                if (!disabled)
                    sql += ", CONSTRAINT " + quoteIdent(c.name) + " FOREIGN KEY (" + joinCols(c.cols, true) +
                       ") REFERENCES " + quoteIdent(c.rOwner + "." + c.rTable) + " (" +
                       joinCols(rcols, true) + ")" +
                       (c.deleteRule.empty() ? "" : " ON DELETE " + c.deleteRule);
            } else if (c.type == "C" && !c.check.empty() && !disabled) {
                sql += ", CONSTRAINT " + quoteIdent(c.name) + " CHECK (" + c.check + ")";
            }
            db().rows("INSERT INTO \"vn$constraints\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                      {owner, c.name, owner, tname, c.type, joinCols(c.cols, false), rName.empty() ? "" : rOwner,
                       rName, c.checkText, c.deleteRule.empty() ? "NO ACTION" : c.deleteRule});
            if ((c.type == "P" || c.type == "U") && !disabled)
                newObject(owner, c.name, "INDEX", tname);
            if (states.count(ci) || sysNamed) {
                const auto &st = states[ci];
                db().rows("INSERT OR REPLACE INTO \"vn$consstate\"(owner, name, status, validated, deferrability, "
                          "deferment, generated, last_change) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                          {owner, c.name, st[0].empty() ? "ENABLED" : st[0], st[1].empty() ? "VALIDATED" : st[1],
                           st[2].empty() ? "NOT DEFERRABLE" : st[2], st[3].empty() ? "IMMEDIATE" : st[3],
                           sysNamed ? "GENERATED NAME" : "USER NAME",
                           formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
            }
        }
        sql += ")";
        db().exec(sql);
        if (!clusterCols.empty())
            joinCluster(s_.db(), owner, tname, cluster.first, cluster.second, clusterCols);
        for (const std::string &ix : indexes)
            db().exec(ix);
        if (!ctasSql.empty()) {
            std::string cols;
            for (const ColDef &c : def.cols)
                cols += (cols.empty() ? "" : ", ") + quoteIdent(c.name);
            std::string ins = "INSERT INTO " + def.sqlName() + " (" + cols + ") SELECT * FROM (" + ctasSql + ")";
            if (std::string msg = copyRows(ins); !msg.empty())
                throw unimplemented(msg);
        }
        (void)id;
    });
}

// COMMENT ON TABLE [o.]t | COLUMN [o.]t.c IS '...': one comment per table,
// view or column; IS '' removes it.
void DdlRunner::commentOn()
{
    expectKw("ON");
    bool column = false;
    if (acceptKw("COLUMN"))
        column = true;
    else if (!acceptKw("TABLE"))
        throw unimplemented("COMMENT ON " + cur().text);
    size_t at = p_;
    std::vector<std::string> parts = {name()};
    while (acceptOp("."))
        parts.push_back(name());
    if (parts.size() > (column ? 3u : 2u) || (column && parts.size() < 2))
        failAt(at, column ? 904 : 933);
    std::string colName = column ? parts.back() : std::string();
    if (column)
        parts.pop_back();
    std::string owner = parts.size() == 2 ? parts[0] : s_.currentSchema();
    std::string tname = parts.back();
    expectKw("IS");
    if (cur().kind != Token::String)
        fail(1780);
    std::string text = t_[p_++].text;
    end();
    s_.ddl([&] {
        auto def = s_.table(owner, tname);
        if (!def || (def->kind != "TABLE" && def->kind != "VIEW"))
            failAt(at, 942);
        if (owner != s_.currentSchema())
            s_.requirePrivilege("COMMENT ANY TABLE");
        if (column) {
            bool found = false;
            if (def->kind == "VIEW") {
                std::string q = "SELECT * FROM " + quoteIdent(owner) + "." + quoteIdent(tname);
                auto toks = lex(q);
                Translator tr(s_, toks, q);
                for (const ColumnInfo &c : tr.query(0).columns)
                    found = found || c.name == colName;
            }
            for (const ColDef &c : def->cols)
                found = found || c.name == colName;
            if (!found)
                throw oraError(904, {"\"" + colName + "\""});
        }
        if (text.empty())
            db().rows("DELETE FROM \"vn$comments\" WHERE owner = ?1 AND table_name = ?2 AND column_name = ?3",
                      {owner, tname, colName});
        else
            db().rows("INSERT OR REPLACE INTO \"vn$comments\" VALUES (?1, ?2, ?3, ?4)", {owner, tname, colName, text});
    });
}

// ENABLE / DISABLE CONSTRAINT: a disabled key loses its index, a disabled
// check or foreign key leaves the engine table (rebuilt without it); enabling
// with VALIDATE checks the rows first.
void DdlRunner::setConstraintState(const std::string &owner, const std::string &tname, const std::string &cname,
                                   bool enable, bool validate, bool cascade)
{
    auto r = db().rows("SELECT type, columns, r_owner, r_name FROM \"vn$constraints\" WHERE owner = ?1 AND "
                       "name = ?2 AND table_owner = ?1 AND table_name = ?3",
                       {owner, cname, tname});
    if (r.empty()) {
        if (enable)
            throw OraError(2430, "ORA-02430: cannot enable constraint (" + cname + ") - no such constraint");
        throw OraError(2431, "ORA-02431: cannot disable constraint (" + cname + ") - no such constraint");
    }
    const std::string type = r[0][0];
    auto split = [](const std::string &all) {
        std::vector<std::string> out;
        size_t a = 0, k;
        while ((k = all.find(',', a)) != std::string::npos) {
            out.push_back(all.substr(a, k - a));
            a = k + 1;
        }
        out.push_back(all.substr(a));
        return out;
    };
    auto setState = [&](const std::string &o, const std::string &n, bool on, bool valid) {
        db().rows("INSERT OR IGNORE INTO \"vn$consstate\"(owner, name, status, validated, deferrability, deferment, "
                  "generated) VALUES (?1, ?2, 'ENABLED', 'VALIDATED', 'NOT DEFERRABLE', 'IMMEDIATE', CASE WHEN ?2 "
                  "GLOB 'SYS_C[0-9]*' THEN 'GENERATED NAME' ELSE 'USER NAME' END)",
                  {o, n});
        db().rows("UPDATE \"vn$consstate\" SET status = ?3, validated = ?4, last_change = ?5 WHERE owner = ?1 AND "
                  "name = ?2",
                  {o, n, on ? "ENABLED" : "DISABLED", valid ? "VALIDATED" : "NOT VALIDATED",
                   formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
    };
    const std::string index = quoteIdent(owner + "." + cname);
    const std::string table = quoteIdent(owner + "." + tname);
    if (!enable) {
        if (type == "P" || type == "U") {
            auto deps = db().rows("SELECT c.owner, c.name, c.table_owner, c.table_name FROM \"vn$constraints\" c "
                                  "WHERE c.type = 'R' AND c.r_owner = ?1 AND c.r_name = ?2 AND NOT EXISTS (SELECT 1 "
                                  "FROM \"vn$consstate\" k WHERE k.owner = c.owner AND k.name = c.name AND "
                                  "k.status = 'DISABLED')",
                                  {owner, cname});
            if (!deps.empty() && !cascade)
                throw OraError(2297, "ORA-02297: cannot disable constraint (" + owner + "." + cname +
                                         ") - dependencies exist");
            for (auto &d : deps) {
                setState(d[0], d[1], false, false);
                if (!(d[2] == owner && d[3] == tname))
                    rebuildTable(d[2], d[3], {});
            }
            db().exec("DROP INDEX IF EXISTS " + index);
            db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, cname});
        }
        setState(owner, cname, false, false);
        rebuildTable(owner, tname, {});
        return;
    }
    if (type == "P" || type == "U") {
        std::string cols;
        for (const std::string &c : split(r[0][1]))
            cols += (cols.empty() ? "" : ", ") + quoteIdent(c);
        if (db().rows("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", {owner + "." + cname}).empty()) {
            if (!db().rows("SELECT 1 FROM " + table + " GROUP BY " + cols + " HAVING count(*) > 1 LIMIT 1").empty()) {
                if (type == "P")
                    throw OraError(2437, "ORA-02437: cannot validate (" + owner + "." + cname +
                                             ") - primary key violated");
                throw OraError(2299, "ORA-02299: cannot validate (" + owner + "." + cname +
                                         ") - duplicate keys found");
            }
            db().exec("CREATE UNIQUE INDEX " + index + " ON " + table + " (" + cols + ")");
            newObject(owner, cname, "INDEX", tname);
        }
    } else if (type == "R" && validate) {
        auto parent = db().rows("SELECT table_owner, table_name, columns FROM \"vn$constraints\" WHERE owner = ?1 AND "
                                "name = ?2",
                                {r[0][2], r[0][3]});
        if (!parent.empty()) {
            auto mine = split(r[0][1]), theirs = split(parent[0][2]);
            std::string notNull, match;
            for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
                notNull += (i ? " AND " : "") + std::string("c.") + quoteIdent(mine[i]) + " IS NOT NULL";
                match += (i ? " AND " : "") + std::string("p.") + quoteIdent(theirs[i]) + " = c." + quoteIdent(mine[i]);
            }
            if (!db().rows("SELECT 1 FROM " + table + " c WHERE " + notNull + " AND NOT EXISTS (SELECT 1 FROM " +
                           quoteIdent(parent[0][0] + "." + parent[0][1]) + " p WHERE " + match + ") LIMIT 1")
                     .empty())
                throw OraError(2298, "ORA-02298: cannot validate (" + owner + "." + cname +
                                         ") - parent keys not found");
        }
    }
    setState(owner, cname, true, validate);
    rebuildTable(owner, tname, {});
}

// CREATE [PUBLIC] DATABASE LINK n CONNECT TO u IDENTIFIED BY p | CURRENT_USER
// USING 'cs': recorded for the dictionary (the password is never stored).
void DdlRunner::createDbLink(bool pub)
{
    expectKw("LINK");
    size_t at = p_;
    std::string link = name();
    while (acceptOp("."))
        link += "." + name();
    std::string user;
    if (acceptKw("CONNECT")) {
        expectKw("TO");
        if (!acceptKw("CURRENT_USER")) {
            user = name();
            expectKw("IDENTIFIED");
            expectKw("BY");
            name();
        }
    }
    expectKw("USING");
    if (cur().kind != Token::String)
        fail(1780);
    std::string host = t_[p_++].text;
    end();
    std::string owner = pub ? "PUBLIC" : s_.currentSchema();
    s_.ddl([&] {
        s_.requirePrivilege(pub ? "CREATE PUBLIC DATABASE LINK" : "CREATE DATABASE LINK");
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'DATABASE LINK'",
                       {owner, link})
                 .empty())
            throw OraError(2011, "ORA-02011: duplicate database link name", t_[at].pos);
        int64_t id = newObject(owner, link, "DATABASE LINK");
        db().rows("UPDATE \"vn$objects\" SET target_owner = ?2, view_text = ?3 WHERE object_id = ?1",
                  {std::to_string(id), user, host});
    });
}

void DdlRunner::dropDbLink(bool pub)
{
    expectKw("LINK");
    size_t at = p_;
    std::string link = name();
    while (acceptOp("."))
        link += "." + name();
    end();
    std::string owner = pub ? "PUBLIC" : s_.currentSchema();
    s_.ddl([&] {
        if (pub)
            s_.requirePrivilege("DROP PUBLIC DATABASE LINK");
        if (!removeObject(owner, link, "DATABASE LINK"))
            throw OraError(2024, "ORA-02024: database link not found", t_[at].pos);
    });
}

// CREATE [OR REPLACE] DIRECTORY n AS 'path': owned by SYS, the path recorded
// and never touched; OR REPLACE keeps the grants.
void DdlRunner::createDirectory(bool replace)
{
    size_t at = p_;
    std::string dir = name();
    expectKw("AS");
    if (cur().kind != Token::String)
        fail(1780);
    std::string path = t_[p_++].text;
    end();
    s_.ddl([&] {
        s_.requirePrivilege("CREATE ANY DIRECTORY");
        auto r = db().rows("SELECT object_id FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND "
                           "type = 'DIRECTORY'",
                           {dir});
        if (!r.empty() && !replace)
            failAt(at, 955);
        std::string id = r.empty() ? std::to_string(newObject("SYS", dir, "DIRECTORY")) : r[0][0];
        db().rows("UPDATE \"vn$objects\" SET view_text = ?2 WHERE object_id = ?1", {id, path});
    });
}

void DdlRunner::dropDirectory()
{
    size_t at = p_;
    std::string dir = name();
    end();
    s_.ddl([&] {
        s_.requirePrivilege("DROP ANY DIRECTORY");
        if (db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND type = 'DIRECTORY'",
                      {dir})
                .empty())
            throw OraError(4043, "ORA-04043: object " + dir + " does not exist", t_[at].pos);
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND type = 'DIRECTORY'", {dir});
        db().rows("DELETE FROM \"vn$objgrants\" WHERE owner = 'SYS' AND name = ?1", {dir});
    });
}

// RENAME a TO b: one's own table, view, sequence or private synonym; grants
// stay with it.
void DdlRunner::renameObject()
{
    size_t at = p_;
    std::string from = name();
    if (isOp(".")) {
        p_ = at;
        throw OraError(1765, "ORA-01765: specifying owner's name of the table is not allowed", t_[at].pos);
    }
    expectKw("TO");
    size_t toAt = p_;
    std::string to = name();
    if (isOp(".")) {
        p_ = toAt;
        throw OraError(1765, "ORA-01765: specifying owner's name of the table is not allowed", t_[toAt].pos);
    }
    end();
    std::string owner = s_.currentSchema();
    s_.ddl([&] {
        auto r = db().rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                           "('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM')",
                           {owner, from});
        if (r.empty())
            throw OraError(4043, "ORA-04043: object " + from + " does not exist", t_[at].pos);
        if (nameUsed(owner, to))
            failAt(toAt, 955);
        const std::string type = r[0][0];
        if (type == "TABLE") {
            renameTable(s_.db(), owner, from, to);
        } else {
            db().rows("UPDATE \"vn$objects\" SET name = ?3 WHERE owner = ?1 AND name = ?2 AND type = ?4",
                      {owner, from, to, type});
            db().rows("UPDATE \"vn$objgrants\" SET name = ?3 WHERE owner = ?1 AND name = ?2", {owner, from, to});
            db().rows("UPDATE \"vn$comments\" SET table_name = ?3 WHERE owner = ?1 AND table_name = ?2",
                      {owner, from, to});
            if (type == "SEQUENCE")
                s_.inst()->renameSequence(owner, from, to);
        }
    });
}

// FLASHBACK TABLE [o.]t TO BEFORE DROP [RENAME TO n]; PURGE TABLE | INDEX
// [o.]n; PURGE RECYCLEBIN; PURGE DBA_RECYCLEBIN.
void DdlRunner::recycleBin()
{
    if (acceptKw("FLASHBACK")) {
        expectKw("TABLE");
        size_t at = p_;
        auto [owner, tname] = qname();
        expectKw("TO");
        if (!acceptKw("BEFORE"))
            throw unimplemented("FLASHBACK TABLE TO SCN/TIMESTAMP");
        expectKw("DROP");
        std::string newName;
        if (acceptKw("RENAME")) {
            expectKw("TO");
            newName = name();
        }
        end();
        s_.ddl([&] {
            if (owner != s_.currentSchema())
                s_.requirePrivilege("DROP ANY TABLE");
            std::string bin = binTable(s_.db(), owner, tname);
            if (bin.empty())
                throw OraError(38305, "ORA-38305: object not in RECYCLE BIN", t_[at].pos);
            if (newName.empty())
                newName = db().rows("SELECT original_name FROM \"vn$recyclebin\" WHERE owner = ?1 AND "
                                    "object_name = ?2",
                                    {owner, bin})[0][0];
            restoreFromBin(s_.db(), owner, bin, newName);
        });
        return;
    }
    expectKw("PURGE");
    if (acceptKw("RECYCLEBIN")) {
        end();
        s_.ddl([&] { purgeBin(s_.db(), s_.currentSchema()); });
        return;
    }
    if (acceptKw("DBA_RECYCLEBIN")) {
        end();
        s_.ddl([&] {
            if (!s_.isSysdba())
                throw oraError(1031);
            purgeBin(s_.db(), "");
        });
        return;
    }
    bool table = acceptKw("TABLE");
    if (!table)
        expectKw("INDEX");
    size_t at = p_;
    auto [owner, n] = qname();
    end();
    s_.ddl([&] {
        if (owner != s_.currentSchema())
            s_.requirePrivilege(table ? "DROP ANY TABLE" : "DROP ANY INDEX");
        std::string bin = table ? binTable(s_.db(), owner, n) : n;
        if (bin.empty() || db().rows("SELECT 1 FROM \"vn$recyclebin\" WHERE owner = ?1 AND object_name = ?2 AND "
                                     "type = ?3",
                                     {owner, bin, table ? "TABLE" : "INDEX"})
                               .empty())
            throw OraError(38305, "ORA-38305: object not in RECYCLE BIN", t_[at].pos);
        purgeBinObject(s_.db(), owner, bin);
    });
}

void DdlRunner::dropTable()
{
    size_t at = p_;
    auto [owner, tname] = qname();
    bool cascade = false;
    if (acceptKw("CASCADE")) {
        expectKw("CONSTRAINTS");
        cascade = true;
    }
    // PURGE exists from 10g (the recycle bin); before it the word ends nothing.
    bool purge = s_.version() < 100000 || acceptKw("PURGE");
    end();
    s_.ddl([&] {
        auto def = s_.table(owner, tname);
        if (!def || def->kind != "TABLE")
            failAt(at, 942);
        if (owner != s_.currentSchema())
            s_.requirePrivilege("DROP ANY TABLE");
        auto refs = db().rows("SELECT c.owner, c.name, c.table_owner, c.table_name FROM \"vn$constraints\" c "
                              "JOIN \"vn$constraints\" p ON p.owner = c.r_owner AND p.name = c.r_name "
                              "WHERE c.type = 'R' AND p.table_owner = ?1 AND p.table_name = ?2 AND "
                              "NOT (c.table_owner = ?1 AND c.table_name = ?2)",
                              {owner, tname});
        if (!refs.empty()) {
            if (!cascade)
                throw OraError(2449, "ORA-02449: unique/primary keys in table referenced by foreign keys");
            // The referencing foreign keys go; their tables are rebuilt without them.
            std::set<std::pair<std::string, std::string>> children;
            for (auto &r : refs) {
                db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {r[0], r[1]});
                children.insert({r[2], r[3]});
            }
            for (const auto &[co, ct] : children)
                rebuildTable(co, ct, {});
        }
        if (purge)
            purgeTable(s_.db(), owner, tname);
        else
            moveTableToBin(s_.db(), owner, tname);
    }, cascade);
}

void DdlRunner::createIndex(bool unique, bool bitmap)
{
    auto [owner, iname] = qname();
    expectKw("ON");
    size_t at = p_;
    auto [towner, tname] = qname();
    auto def = s_.table(towner, tname);
    if (!def || def->kind != "TABLE")
        failAt(at, 942);
    // Keys: columns, or expressions over them (function-based indexes).
    std::vector<IndexKey> keys;
    expectOp("(");
    do {
        IndexKey k;
        bool plain = (cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                     (t_[p_ + 1].kind == Token::Op && (t_[p_ + 1].text == "," || t_[p_ + 1].text == ")"));
        plain = plain || ((cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                          (isKw("ASC", 1) || isKw("DESC", 1)));
        if (plain) {
            size_t colAt = p_;
            k.column = name();
            bool found = false;
            for (const ColDef &d : def->cols)
                found = found || d.name == k.column;
            if (!found)
                failAt(colAt, 904, {"\"" + k.column + "\""});
            k.sql = quoteIdent(k.column);
        } else {
            if (s_.version() < 80100)
                throw unimplemented("function-based index");
            size_t from = p_;
            k.sql = indexableSql(tr_.expression(p_, &*def, &k.t));
            // Stored functions must be declared DETERMINISTIC to be indexed.
            if (k.sql.find("vn_call(") != std::string::npos)
                throw oraError(30553, {}, t_[from].pos);
            k.oracle = normaliseIndexExpression(t_, from, p_, *def, [&](const std::string &fn) {
                if (k.sql.find("vn_calld(") == std::string::npos)
                    return std::string();
                auto f = s_.sqlFunction(s_.currentSchema(), {fn});
                return f ? quoteIdent(f->owner) + "." + quoteIdent(f->unit) : std::string();
            });
        }
        if (!acceptKw("ASC") && acceptKw("DESC"))
            k.desc = true;
        keys.push_back(k);
    } while (acceptOp(","));
    expectOp(")");
    std::string attrs = "{}";
    parsePhysicalAttributes(t_, p_, attrs);
    skipClauses();
    end();
    s_.ddl([&] {
        def = s_.table(towner, tname);
        if (!def || def->kind != "TABLE")
            failAt(at, 942);
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                       {owner, iname}).empty())
            fail(955);
        std::vector<std::string> cols;
        bool plainKeys = true;
        for (const IndexKey &k : keys) {
            cols.push_back(k.column);
            plainKeys = plainKeys && !k.expression() && !k.desc;
        }
        if (plainKeys && !db().rows("SELECT 1 FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 AND "
                       "type IN ('P','U','X') AND columns = ?3",
                       {towner, tname, joinCols(cols, false)}).empty())
            throw OraError(1408, "ORA-01408: such column list already indexed");
        int64_t id = newObject(owner, iname, "INDEX", tname);
        std::string signature = recordIndexKeys(s_.db(), id, *def, keys);
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE type = 'INDEX' AND owner = ?1 AND table_name = ?2 AND "
                       "json_extract(attrs, '$.keys') = ?3",
                       {towner, tname, signature}).empty())
            throw OraError(1408, "ORA-01408: such column list already indexed");
        db().rows("UPDATE \"vn$objects\" SET attrs = json_set(?2, '$.keys', ?3, '$.bitmap', ?4) WHERE object_id = ?1",
                  {std::to_string(id), attrs, signature, bitmap ? "Y" : "N"});
        std::string list;
        for (const IndexKey &k : keys)
            list += (list.empty() ? "" : ", ") + k.sql + (k.desc ? " DESC" : "");
        try {
            db().exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                      quoteIdent(owner + "." + iname) + " ON " + def->sqlName() + " (" + list + ")");
        } catch (const OraError &e) {
            if (e.detail.find("UNIQUE constraint failed") != std::string::npos)
                throw OraError(1452, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
            throw;
        }
        for (auto &r : db().rows("SELECT position, column_name FROM \"vn$idxexprs\" WHERE object_id = ?1",
                                 {std::to_string(id)}))
            cols[size_t(std::atoi(r[0].c_str()) - 1)] = r[1];
        if (unique)
            db().rows("INSERT INTO \"vn$constraints\" VALUES (?1, ?2, ?3, ?4, 'X', ?5, '', '', '', '')",
                      {owner, iname, towner, tname, joinCols(cols, false)});
    });
}

// The options of CREATE and ALTER SEQUENCE, as written; `alter` refuses
// START WITH (ORA-02283).
void DdlRunner::sequenceOptions(SequenceOptions &o, bool alter)
{
    auto number = [&]() {
        bool neg = acceptOp("-");
        if (cur().kind != Token::Number)
            fail(1722);
        Decimal d = Decimal::parse(t_[p_++].text);
        return neg ? -d : d;
    };
    while (cur().kind != Token::End && !isOp(";")) {
        o.any = true;
        if (acceptKw("INCREMENT")) {
            expectKw("BY");
            o.incr = number();
            if (o.incr.isZero())
                throw OraError(4002, "ORA-04002: INCREMENT must be a non-zero integer");
        } else if (acceptKw("START")) {
            if (alter)
                throw OraError(2283, "ORA-02283: cannot alter starting sequence number");
            expectKw("WITH");
            o.start = number();
            o.haveStart = true;
        } else if (acceptKw("MAXVALUE")) {
            o.maxv = number();
            o.newMax = true;
        } else if (acceptKw("MINVALUE")) {
            o.minv = number();
            o.newMin = true;
        } else if (acceptKw("NOMAXVALUE")) {
            o.noMax = true;
        } else if (acceptKw("NOMINVALUE")) {
            o.noMin = true;
        } else if (acceptKw("CYCLE")) {
            o.cycle = true;
        } else if (acceptKw("NOCYCLE")) {
            o.cycle = false;
        } else if (acceptKw("CACHE")) {
            o.cache = number();
            if (o.cache < Decimal::fromInt(2))
                throw OraError(4010,
                               "ORA-04010: the number of values to CACHE must be greater than 1");
        } else if (acceptKw("NOCACHE")) {
            o.cache = Decimal::fromInt(0);
        } else if (acceptKw("ORDER")) {
            o.order = true;
        } else if (acceptKw("NOORDER")) {
            o.order = false;
        } else {
            end();
        }
    }
    end();
    // NO...VALUE, and at CREATE a bound not given, follow the direction.
    bool up = !o.incr.isNegative();
    if (alter ? o.noMin : !o.newMin || o.noMin)
        o.minv = up ? Decimal::fromInt(1) : -Decimal::parse("99999999999999999999999999");
    if (alter ? o.noMax : !o.newMax || o.noMax)
        o.maxv = up ? Decimal::parse("999999999999999999999999999") : Decimal::fromInt(-1);
    if (!(o.minv < o.maxv))
        throw OraError(4004, "ORA-04004: MINVALUE must be less than MAXVALUE");
}

// The checks both statements end with.
void DdlRunner::checkSequenceCache(const SequenceOptions &o)
{
    // A cycling sequence cannot cache more numbers than one cycle holds.
    if (o.cycle && !o.cache.isZero() && !(o.cache * o.incr.abs() < o.maxv - o.minv))
        throw OraError(4013, "ORA-04013: number to CACHE must be less than one cycle");
    if (Decimal::fromInt(2147483647) < o.cache)
        fail(1722);
}

void DdlRunner::createSequence()
{
    auto [owner, sname] = qname();
    SequenceOptions o;
    o.incr = Decimal::fromInt(1);
    o.cache = Decimal::fromInt(20);
    sequenceOptions(o, false);
    bool up = !o.incr.isNegative();
    if (!o.haveStart)
        o.start = up ? o.minv : o.maxv;
    if (o.start < o.minv)
        throw OraError(4006, "ORA-04006: START WITH cannot be less than MINVALUE");
    if (o.maxv < o.start)
        throw OraError(4008, "ORA-04008: START WITH cannot be more than MAXVALUE");
    checkSequenceCache(o);
    s_.ddl([&] {
        requireCreate(owner, "SEQUENCE");
        if (nameUsed(owner, sname))
            fail(955);
        newObject(owner, sname, "SEQUENCE");
        s_.inst()->createSequence(owner, sname, o.start, o.incr, o.minv, o.maxv, o.cycle,
                                  static_cast<int>(o.cache.toInt64()), o.order);
    });
}

// Changes what later NEXTVALs do; the numbers already handed out stay, so
// the new bounds must still hold the current value.
void DdlRunner::alterSequence()
{
    auto [owner, sname] = qname();
    std::vector<std::string> cur0;
    s_.ddl([&] {
        if (db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                      "'SEQUENCE'",
                      {owner, sname})
                .empty())
            fail(2289);
        if (owner != s_.user())
            s_.requirePrivilege("ALTER ANY SEQUENCE");
        cur0 = s_.inst()->sequenceSettings(owner, sname);
    });
    if (cur0.empty())
        fail(2289);
    SequenceOptions o;
    o.incr = Decimal::parse(cur0[2]);
    o.minv = Decimal::parse(cur0[3]);
    o.maxv = Decimal::parse(cur0[4]);
    o.cycle = cur0[5] == "1";
    o.order = cur0[7] == "1";
    o.cache = Decimal::parse(cur0[6]);
    sequenceOptions(o, true);
    if (!o.any)
        throw OraError(2286, "ORA-02286: no options specified for ALTER SEQUENCE");
    // The value last handed out, or before any, the one NEXTVAL starts with.
    Decimal now = Decimal::parse(cur0[0].empty() ? cur0[1] : cur0[0]);
    if ((o.newMax || o.noMax) && o.maxv < now)
        throw OraError(4009,
                       "ORA-04009: MAXVALUE cannot be made to be less than the current value");
    if ((o.newMin || o.noMin) && now < o.minv)
        throw OraError(4007, "ORA-04007: MINVALUE cannot be made to exceed the current value");
    checkSequenceCache(o);
    s_.ddl([&] {
        s_.inst()->alterSequence(owner, sname, o.incr, o.minv, o.maxv, o.cycle,
                                 static_cast<int>(o.cache.toInt64()), o.order);
    });
}

void DdlRunner::createSynonym(bool pub, bool replace)
{
    std::string owner, sname;
    if (pub) {
        owner = "PUBLIC";
        sname = name();
        s_.requirePrivilege("CREATE PUBLIC SYNONYM");
    } else {
        auto q = qname();
        owner = q.first;
        sname = q.second;
    }
    expectKw("FOR");
    auto [towner, tname] = qname();
    if (isOp("@"))
        throw unimplemented("database links");
    end();
    s_.ddl([&] {
        if (!pub)
            requireCreate(owner, "SYNONYM");
        if (nameUsed(owner, sname)) {
            if (!replace || !removeObject(owner, sname, "SYNONYM"))
                fail(955);
        }
        newObject(owner, sname, "SYNONYM");
        db().rows("UPDATE \"vn$objects\" SET target_owner = ?3, target_name = ?4 WHERE owner = ?1 AND "
                  "name = ?2 AND type = 'SYNONYM'",
                  {owner, sname, towner, tname});
    });
}

void DdlRunner::createView(bool replace)
{
    auto [owner, vname] = qname();
    if (isOp("("))
        throw unimplemented("view column list");
    expectKw("AS");
    size_t qstart = p_;
    // WITH READ ONLY / CHECK OPTION end the query.
    size_t qend = t_.size() - 1;
    for (size_t i = qstart; i + 1 < t_.size(); ++i)
        if (t_[i].kind == Token::Ident && t_[i].text == "WITH" && t_[i + 1].kind == Token::Ident &&
            (t_[i + 1].text == "READ" || t_[i + 1].text == "CHECK"))
            qend = i;
    std::string qtext = text_.substr(t_[qstart].pos, t_[qend - 1].pos + t_[qend - 1].len - t_[qstart].pos);
    {
        std::vector<Token> vt = lex(qtext);
        Translator check(s_, vt, qtext);
        if (!check.query(0).cursors.empty())
            throw oraError(22902);
        if (!check.placeholders().empty())
            throw OraError(1027, "ORA-01027: bind variables not allowed for data definition operations");
    }
    s_.ddl([&] {
        requireCreate(owner, "VIEW");
        if (nameUsed(owner, vname)) {
            if (!replace || !removeObject(owner, vname, "VIEW"))
                fail(955);
        }
        newObject(owner, vname, "VIEW");
        db().rows("UPDATE \"vn$objects\" SET view_text = ?3 WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'",
                  {owner, vname, qtext});
        recordViewDependencies(db().handle(), s_, owner, vname);
    });
}

void DdlRunner::setPassword(const std::string &user, const std::string &password)
{
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char salt[17];
    std::snprintf(salt, sizeof salt, "%016llx", (unsigned long long)rng());
    db().rows("UPDATE \"vn$users\" SET salt = ?2, hash = ?3, hash_upper = ?4 WHERE name = ?1",
              {user, salt, passwordHash(salt, password), passwordHash(salt, upperAscii(password))});
}

void DdlRunner::createUser()
{
    s_.requirePrivilege("CREATE USER");
    std::string u = name();
    expectKw("IDENTIFIED");
    std::string password;
    bool external = false;
    if (acceptKw("BY")) {
        if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
            fail(988);
        password = cur().kind == Token::QIdent ? cur().text : raw(cur());
        ++p_;
    } else if (acceptKw("EXTERNALLY")) {
        external = true;
    } else {
        fail(988);
    }
    std::string status = "OPEN";
    bool expire = false;
    UserStorage st;
    while (cur().kind != Token::End) {
        if (userStorageClause(st)) {
        } else if (acceptKw("PASSWORD")) {
            expectKw("EXPIRE");
            expire = true;
        } else if (acceptKw("ACCOUNT")) {
            if (acceptKw("LOCK"))
                status = "LOCKED";
            else
                expectKw("UNLOCK");
        } else {
            end();
        }
    }
    s_.ddl([&] {
        if (userExists(u))
            fail(1920, {u});
        auto r = db().rows("SELECT coalesce(max(user_id), 0) + 1 FROM \"vn$users\"");
        db().rows("INSERT INTO \"vn$users\"(user_id, name, status, grace_days, sysdba, sysoper, external, "
                  "created, is_role) VALUES (?1, ?2, ?3, 0, 0, 0, ?4, ?5, 0)",
                  {r[0][0], u, expire ? (status == "LOCKED" ? "EXPIRED & LOCKED" : "EXPIRED") : status,
                   external ? "1" : "0", formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
        if (!external)
            setPassword(u, password);
        setUserStorage(s_.db(), s_.version(), u, st.defaultTs, st.tempTs, st.profile, st.quotas);
    });
}

void DdlRunner::alterUser()
{
    std::string u = name();
    if (u != s_.user())
        s_.requirePrivilege("ALTER USER");
    std::string password, status;
    bool setPw = false;
    UserStorage st;
    while (cur().kind != Token::End) {
        if (acceptKw("IDENTIFIED")) {
            expectKw("BY");
            password = cur().kind == Token::QIdent ? cur().text : raw(cur());
            ++p_;
            setPw = true;
            if (acceptKw("REPLACE"))
                ++p_;
        } else if (acceptKw("ACCOUNT")) {
            status = acceptKw("LOCK") ? "LOCKED" : (expectKw("UNLOCK"), "OPEN");
        } else if (acceptKw("PASSWORD")) {
            expectKw("EXPIRE");
            status = "EXPIRED";
        } else if (isKw("DEFAULT") && isKw("ROLE", 1)) {
            p_ += 2;
            while (cur().kind != Token::End && !isKw("IDENTIFIED") && !isKw("ACCOUNT"))
                ++p_;
        } else if (userStorageClause(st)) {
        } else {
            end();
        }
    }
    s_.ddl([&] {
        if (!userExists(u))
            fail(1918, {u});
        if (setPw) {
            setPassword(u, password);
            db().rows("UPDATE \"vn$users\" SET status = 'OPEN' WHERE name = ?1 AND status IN ('EXPIRED', 'EXPIRED(GRACE)')", {u});
        }
        if (!status.empty())
            db().rows("UPDATE \"vn$users\" SET status = ?2 WHERE name = ?1", {u, status});
        setUserStorage(s_.db(), s_.version(), u, st.defaultTs, st.tempTs, st.profile, st.quotas);
    });
}

void DdlRunner::dropUser()
{
    s_.requirePrivilege("DROP USER");
    std::string u = name();
    bool cascade = acceptKw("CASCADE");
    end();
    s_.ddl([&] {
        if (!userExists(u))
            fail(1918, {u});
        auto objs = db().rows("SELECT name, type FROM \"vn$objects\" WHERE owner = ?1", {u});
        if (!objs.empty() && !cascade)
            throw OraError(1922, "ORA-01922: CASCADE must be specified to drop '" + u + "'");
        for (auto &o : objs) {
            if (o[1] == "TABLE")
                db().exec("DROP TABLE " + quoteIdent(u + "." + o[0]));
            if (o[1] == "SEQUENCE")
                s_.inst()->dropSequence(u, o[0]);
        }
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1", {u});
        db().rows("DELETE FROM \"vn$columns\" WHERE owner = ?1", {u});
        db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1", {u});
        for (const char *t : {"vn$comments", "vn$consstate", "vn$recyclebin"})
            db().rows(std::string("DELETE FROM \"") + t + "\" WHERE owner = ?1", {u});
        db().rows("DELETE FROM \"vn$grants\" WHERE grantee = ?1", {u});
        db().rows("DELETE FROM \"vn$users\" WHERE name = ?1", {u});
    });
}

// Removes the grants a user made of an object privilege he no longer holds
// with the grant option, and in turn those their grantees made.
void DdlRunner::revokeObjectCascade(const std::string &owner, const std::string &obj,
                                    const std::string &grantor, const std::string &priv)
{
    if (!db().rows("SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND grantee = ?3 "
                   "AND "
                   "privilege = ?4 AND grantable = 1",
                   {owner, obj, grantor, priv})
             .empty())
        return;
    // Column grants he made stand while he still holds that column's option.
    const std::string lostColumn =
        "owner = ?1 AND name = ?2 AND grantor = ?3 AND privilege = ?4 AND NOT EXISTS (SELECT 1 "
        "FROM \"vn$colgrants\" k WHERE k.owner = ?1 AND k.name = ?2 AND k.grantee = ?3 AND "
        "k.privilege = ?4 AND k.column_name = \"vn$colgrants\".column_name AND k.grantable = 1)";
    auto passed =
        db().rows("SELECT grantee FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND "
                  "grantor = ?3 AND privilege = ?4 UNION SELECT grantee FROM \"vn$colgrants\" "
                  "WHERE " + lostColumn,
                  {owner, obj, grantor, priv});
    db().rows("DELETE FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND grantor = ?3 AND "
              "privilege = ?4",
              {owner, obj, grantor, priv});
    db().rows("DELETE FROM \"vn$colgrants\" WHERE " + lostColumn, {owner, obj, grantor, priv});
    for (const auto &p : passed)
        if (p[0] != grantor)
            revokeObjectCascade(owner, obj, p[0], priv);
}

// Column grants held or made by the session's user: enough to name the
// object in GRANT and REVOKE, though not to query it.
// Each kind of object takes only its own object privileges.
void DdlRunner::checkPrivilegeKinds(const std::string &type, const std::vector<std::string> &privs)
{
    for (const std::string &pv : privs) {
        if (pv == "ALL" || pv == "ALL PRIVILEGES")
            continue;
        if (type == "SEQUENCE" && pv != "SELECT" && pv != "ALTER")
            throw OraError(2205, "ORA-02205: only SELECT and ALTER privileges are valid for sequences");
        const bool code = type == "PROCEDURE" || type == "FUNCTION" || type == "PACKAGE" || type == "LIBRARY";
        if (code && pv != "EXECUTE" && pv != "DEBUG")
            throw OraError(2225, "ORA-02225: only EXECUTE and DEBUG privileges are valid for procedures");
        if ((type == "TABLE" || type == "VIEW") && pv == "EXECUTE")
            throw OraError(2224, "ORA-02224: EXECUTE privilege not allowed for tables");
    }
}

bool DdlRunner::columnGrantsOf(const std::string &owner, const std::string &obj)
{
    return !db().rows("SELECT 1 FROM \"vn$colgrants\" WHERE owner = ?1 AND name = ?2 AND "
                      "(grantee IN (?3, 'PUBLIC') OR grantor = ?3)",
                      {owner, obj, s_.user()})
                .empty();
}

// The columns of a column grant must be columns of the table or view.
void DdlRunner::checkGrantColumns(const std::string &owner, const std::string &obj,
                                  const std::map<std::string, std::vector<std::string>> &columns)
{
    if (columns.empty())
        return;
    auto def = s_.table(owner, obj);
    if (!def)
        fail(942);
    for (const auto &[priv, cols] : columns)
        for (const std::string &c : cols)
            if (std::none_of(def->cols.begin(), def->cols.end(),
                             [&](const ColDef &d) { return d.name == c; }))
                throw oraError(904, {"\"" + c + "\""});
}

// GRANT priv (columns) ON owner.obj TO grantee: one row per column. The owner
// grants as himself; another user needs the option on every column (or on
// the table), else the grant is made for the owner when mayActForOwner.
void DdlRunner::grantColumns(const std::string &owner, const std::string &obj,
                             const std::string &grantee, const std::string &priv,
                             const std::vector<std::string> &cols, bool grantOption,
                             bool mayActForOwner)
{
    const std::string me = s_.user();
    bool ownOption = owner == me;
    if (!ownOption) {
        ownOption = true;
        for (const std::string &c : cols)
            ownOption = ownOption &&
                        !db().rows("SELECT 1 FROM \"vn$colgrants\" WHERE owner = ?1 AND name = ?2 "
                                   "AND column_name = ?3 AND grantee IN (?4, 'PUBLIC') AND "
                                   "privilege = ?5 AND grantable = 1",
                                   {owner, obj, c, me, priv})
                             .empty();
    }
    bool tableOption =
        !db().rows("SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND "
                   "grantee IN (?3, 'PUBLIC') AND privilege = ?4 AND grantable = 1",
                   {owner, obj, me, priv})
             .empty();
    if (!ownOption && !tableOption && !mayActForOwner)
        throw oraError(1031);
    const std::string grantor = ownOption || tableOption ? me : owner;
    for (const std::string &c : cols) {
        // Granting again never takes the option away; WITH GRANT OPTION adds it.
        db().rows("INSERT INTO \"vn$colgrants\"(owner, name, column_name, grantee, privilege, "
                  "grantor, grantable) SELECT ?1, ?2, ?3, ?4, ?5, ?6, 0 WHERE NOT EXISTS (SELECT 1 "
                  "FROM \"vn$colgrants\" WHERE owner = ?1 AND name = ?2 AND column_name = ?3 AND "
                  "grantee = ?4 AND privilege = ?5 AND grantor = ?6)",
                  {owner, obj, c, grantee, priv, grantor});
        if (grantOption)
            db().rows("UPDATE \"vn$colgrants\" SET grantable = 1 WHERE owner = ?1 AND "
                      "name = ?2 AND column_name = ?3 AND grantee = ?4 AND privilege = ?5 AND "
                      "grantor = ?6",
                      {owner, obj, c, grantee, priv, grantor});
    }
}

// TO | FROM grantee, ... [WITH <option> OPTION] (a REVOKE takes no option),
// ending the statement.
std::pair<std::vector<std::string>, bool> DdlRunner::granteeList(bool revoke, const char *option)
{
    expectKw(revoke ? "FROM" : "TO");
    std::vector<std::string> names;
    do
        names.push_back(name());
    while (acceptOp(","));
    bool withOption = false;
    if (!revoke && acceptKw("WITH")) {
        expectKw(option);
        expectKw("OPTION");
        withOption = true;
    }
    end();
    return {names, withOption};
}

void DdlRunner::grant(bool revoke)
{
    std::vector<std::string> privs;
    // Column lists by privilege (INSERT, UPDATE, REFERENCES of a GRANT only:
    // REVOKE takes a column privilege away with the whole table privilege).
    std::map<std::string, std::vector<std::string>> columns;
    do {
        std::string words;
        while (cur().kind == Token::Ident && !isKw("TO") && !isKw("ON") && !isKw("FROM")) {
            words += (words.empty() ? "" : " ") + t_[p_++].text;
        }
        if (words.empty())
            fail(990);
        privs.push_back(words);
        if (isOp("(")) {
            if (revoke)
                fail(1750);
            if (words != "INSERT" && words != "UPDATE" && words != "REFERENCES")
                fail(969);
            ++p_;
            std::vector<std::string> &cols = columns[words];
            do {
                size_t at = p_;
                std::string c = name();
                if (std::find(cols.begin(), cols.end(), c) != cols.end()) {
                    p_ = at;
                    fail(957);
                }
                cols.push_back(c);
            } while (acceptOp(","));
            expectOp(")");
        }
    } while (acceptOp(","));
    if (!columns.empty() && !isKw("ON"))
        fail(969);
    if (acceptKw("ON")) {
        // Directories belong to SYS and have their own namespace.
        bool directory = s_.version() >= 80000 && acceptKw("DIRECTORY");
        if (directory && !columns.empty())
            fail(969);
        const size_t nameAt = p_;
        auto [owner, obj] = directory ? std::make_pair(std::string("SYS"), name()) : qname();
        const bool qualified = p_ - nameAt > 1;
        const auto [grantees, grantOption] = granteeList(revoke, "GRANT");
        s_.ddl([&] {
            if (directory) {
                if (db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND "
                              "type = 'DIRECTORY'",
                              {obj})
                        .empty())
                    fail(942);
            } else if (auto target = s_.grantTarget(owner, obj, qualified)) {
                // A grant through a synonym is a grant on what it stands for.
                owner = target->owner;
                obj = target->name;
                checkPrivilegeKinds(target->type, privs);
            } else if (!columnGrantsOf(owner, obj)) {
                fail(942);
            }
            // A user who is not the owner grants what was granted to him WITH
            // GRANT OPTION (the grant is then his), or uses GRANT ANY OBJECT
            // PRIVILEGE (the grant is then the owner's). He revokes only what he
            // granted unless the system privilege lets him act for the owner.
            const std::string me = s_.user();
            const bool actsForOwner = owner == me || s_.hasPrivilege("GRANT ANY OBJECT PRIVILEGE");
            auto holdsOption = [&](const std::string &pv) {
                return !db().rows(
                                "SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND "
                                "grantee IN (?3, 'PUBLIC') AND privilege = ?4 AND grantable = 1",
                                {owner, obj, me, pv})
                            .empty();
            };
            checkGrantColumns(owner, obj, columns);
            for (const auto &g : grantees) {
                if (g != "PUBLIC" && !userExists(g))
                    throw OraError(1917, "ORA-01917: user or role '" + g + "' does not exist");
                if (grantOption &&
                    !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {g})
                         .empty())
                    throw OraError(1926, "ORA-01926: cannot GRANT to a role WITH GRANT OPTION");
                for (const auto &pv : privs) {
                    const std::string match =
                        "owner = ?1 AND name = ?2 AND grantee = ?3 AND (privilege = ?4 "
                        "OR ?4 = 'ALL' OR ?4 = 'ALL PRIVILEGES')";
                    if (revoke) {
                        const std::string mine = actsForOwner ? "" : " AND grantor = ?5";
                        auto r = db().rows("SELECT privilege FROM \"vn$objgrants\" WHERE " + match +
                                               mine,
                                           {owner, obj, g, pv, me});
                        auto rc = db().rows(
                            "SELECT DISTINCT privilege FROM \"vn$colgrants\" WHERE " + match +
                                mine,
                            {owner, obj, g, pv, me});
                        if (r.empty() && rc.empty()) {
                            if (owner != me && !actsForOwner &&
                                db().rows("SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND "
                                          "name = ?2 "
                                          "AND grantee IN (?3, 'PUBLIC')",
                                          {owner, obj, me})
                                    .empty())
                                throw oraError(1031);
                            throw OraError(1927, "ORA-01927: cannot REVOKE privileges you did not grant");
                        }
                        db().rows("DELETE FROM \"vn$objgrants\" WHERE " + match + mine,
                                  {owner, obj, g, pv, me});
                        db().rows("DELETE FROM \"vn$colgrants\" WHERE " + match + mine,
                                  {owner, obj, g, pv, me});
                        // What the grantee passed on through the grant option goes with it.
                        r.insert(r.end(), rc.begin(), rc.end());
                        for (const auto &row : r)
                            revokeObjectCascade(owner, obj, g, row[0]);
                    } else if (auto cols = columns.find(pv); cols != columns.end()) {
                        grantColumns(owner, obj, g, pv, cols->second, grantOption, actsForOwner);
                    } else {
                        std::string grantor = owner;
                        if (owner == me || holdsOption(pv))
                            grantor = me;
                        else if (!actsForOwner)
                            throw oraError(1031);
                        auto had = db().rows(
                            "SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND "
                            "grantee = ?3 AND privilege = ?4 AND grantor = ?5",
                            {owner, obj, g, pv, grantor});
                        // Granting again never takes the option away; WITH GRANT OPTION adds it.
                        if (had.empty())
                            db().rows("INSERT INTO \"vn$objgrants\"(owner, name, grantee, "
                                      "privilege, grantor, "
                                      "grantable) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                      {owner, obj, g, pv, grantor, grantOption ? "1" : "0"});
                        else if (grantOption)
                            db().rows("UPDATE \"vn$objgrants\" SET grantable = 1 WHERE owner = ?1 "
                                      "AND name = ?2 "
                                      "AND grantee = ?3 AND privilege = ?4 AND grantor = ?5",
                                      {owner, obj, g, pv, grantor});
                    }
                }
            }
        });
        return;
    }
    const auto [grantees, admin] = granteeList(revoke, "ADMIN");
    const std::set<std::string> &known = systemPrivileges();
    s_.requirePrivilege("GRANT ANY PRIVILEGE");
    s_.ddl([&] {
        for (const auto &g : grantees)
            if (g != "PUBLIC" && !userExists(g))
                throw OraError(1917, "ORA-01917: user or role '" + g + "' does not exist");
        for (const auto &pv : privs) {
            bool role = !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {pv}).empty();
            if (!role && !known.count(pv))
                throw OraError(990, "ORA-00990: missing or invalid privilege");
            for (const auto &g : grantees) {
                if (pv == "SYSDBA" || pv == "SYSOPER") {
                    db().rows(std::string("UPDATE \"vn$users\" SET ") + (pv == "SYSDBA" ? "sysdba" : "sysoper") +
                                  " = ?2 WHERE name = ?1",
                              {g, revoke ? "0" : "1"});
                    continue;
                }
                if (revoke) {
                    if (db().rows("SELECT 1 FROM \"vn$grants\" WHERE grantee = ?1 AND privilege = ?2", {g, pv}).empty()) {
                        if (role)
                            throw OraError(1951, "ORA-01951: ROLE '" + pv + "' not granted to '" + g + "'");
                        throw OraError(1952, "ORA-01952: system privileges not granted to '" + g + "'");
                    }
                    db().rows("DELETE FROM \"vn$grants\" WHERE grantee = ?1 AND privilege = ?2", {g, pv});
                } else {
                    if (role && g == pv)
                        throw OraError(1934, "ORA-01934: circular role grant detected");
                    db().rows("INSERT OR REPLACE INTO \"vn$grants\" VALUES (?1, ?2, ?3)", {g, pv, admin ? "1" : "0"});
                }
            }
        }
    });
}

void DdlRunner::alterSession()
{
    expectKw("SET");
    do {
        std::string param = name();
        expectOp("=");
        const Token &v = cur();
        if (v.kind == Token::End)
            fail(922);
        std::string value = v.kind == Token::String ? v.text : v.text;
        ++p_;
        if (param == "NLS_DATE_FORMAT") {
            s_.setDateFormat(value);
        } else if (param == "CURRENT_SCHEMA") {
            if (!userExists(value))
                throw OraError(1435, "ORA-01435: user does not exist");
            s_.setSchema(value);
        } else if (param == "SQL_TRACE" || param == "NLS_LANGUAGE" || param == "NLS_TERRITORY" ||
                   param == "NLS_NUMERIC_CHARACTERS" || param == "NLS_SORT" || param == "NLS_COMP" ||
                   param == "OPTIMIZER_MODE" || param == "NLS_TIMESTAMP_FORMAT" ||
                   param == "TIME_ZONE" || param == "EVENTS" || param == "TIMED_STATISTICS" ||
                   param == "STATISTICS_LEVEL" || param == "CURSOR_SHARING" || param == "PLSQL_DEBUG") {
        } else {
            throw OraError(2248, "ORA-02248: invalid option for ALTER SESSION");
        }
    } while (cur().kind != Token::End && !isOp(";"));
    end();
}

// Re-creates a table from its catalogue rows: columns, NOT NULL, foreign
// keys and check constraints; rows keep their internal numbers, so ROWIDs
// survive. sourceOf maps a new column to the SQL of its old value (absent:
// the column of the same name; empty: its default or NULL).
void DdlRunner::rebuildTable(const std::string &owner, const std::string &tname,
                             const std::map<std::string, std::string> &sourceOf)
{
    auto def = s_.table(owner, tname);
    if (!def)
        throw oraError(942);
    std::string name = def->sqlName();
    std::string tmp = quoteIdent(owner + "." + tname + "$vnnew");
    std::string sql = "CREATE TABLE " + tmp + " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string cols = "\"vn$rid\"", vals = "\"vn$rid\"";
    for (const ColDef &c : def->cols) {
        sql += ", " + quoteIdent(c.name) + (c.nullable ? "" : " NOT NULL");
        cols += ", " + quoteIdent(c.name);
        auto it = sourceOf.find(c.name);
        std::string v = it == sourceOf.end() ? quoteIdent(c.name) : it->second;
        if (v.empty())
            v = c.defaultSql.empty() ? "NULL" : "(" + c.defaultSql + ")";
        vals += ", vn_col(" + v + ", " +
                sqlString(typeSpec(c.t, "\"" + owner + "\".\"" + tname + "\".\"" + c.name + "\"")) + ")";
    }
    for (auto &c : db().rows("SELECT name, type, columns, r_owner, r_name, condition, delete_rule FROM "
                             "\"vn$constraints\" c WHERE table_owner = ?1 AND table_name = ?2 AND type IN ('R', 'C') AND NOT "
                             "EXISTS (SELECT 1 FROM \"vn$consstate\" k WHERE k.owner = c.owner AND k.name = c.name "
                             "AND k.status = 'DISABLED')",
                             {owner, tname})) {
        if (c[1] == "R") {
            auto p = db().rows("SELECT table_owner, table_name, columns FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2",
                               {c[3], c[4]});
            if (p.empty())
                continue;
            auto quoteList = [](const std::string &list) {
                std::string out, item;
                for (char ch : list + ",") {
                    if (ch == ',') {
                        out += (out.empty() ? "" : ", ") + quoteIdent(item);
                        item.clear();
                    } else
                        item += ch;
                }
                return out;
            };
            sql += ", CONSTRAINT " + quoteIdent(c[0]) + " FOREIGN KEY (" + quoteList(c[2]) + ") REFERENCES " +
                   quoteIdent(p[0][0] + "." + p[0][1]) + " (" + quoteList(p[0][2]) + ")" +
                   (c[6] == "CASCADE" || c[6] == "SET NULL" ? " ON DELETE " + c[6] : "");
        } else if (c[1] == "C" && !(c[5].size() > 12 && c[5].substr(c[5].size() - 12) == " IS NOT NULL")) {
            std::vector<Token> ct = lex(c[5]);
            Translator tr(s_, ct, c[5]);
            size_t pos = 0;
            sql += ", CONSTRAINT " + quoteIdent(c[0]) + " CHECK (" + tr.expression(pos, &*def) + ")";
        }
    }
    sql += ")";
    auto indexes = db().rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                             {owner + "." + tname});
    db().exec(sql);
    std::string copy = "INSERT INTO " + tmp + " (" + cols + ") SELECT " + vals + " FROM " + name;
    if (std::string msg = copyRows(copy); !msg.empty()) {
        if (msg.rfind("NOT NULL constraint failed", 0) == 0)
            throw OraError(2296, "ORA-02296: cannot enable (" + owner + ".) - null values found");
        if (msg.rfind("CHECK constraint failed: ", 0) == 0)
            throw OraError(2293, "ORA-02293: cannot validate (" + owner + "." + msg.substr(25) +
                                     ") - check constraint violated");
        throw unimplemented(msg);
    }
    db().exec("DROP TABLE " + name);
    db().exec("ALTER TABLE " + tmp + " RENAME TO " + name);
    for (auto &ix : indexes)
        db().exec(ix[0]);
    if (!db().rows("PRAGMA foreign_key_check(" + sqlString(owner + "." + tname) + ")").empty())
        throw OraError(2298, "ORA-02298: cannot validate - parent keys not found");
}

void DdlRunner::alterTable()
{
    size_t at = p_;
    auto [owner, tname] = qname();
    int nullSpec = 0; // MODIFY: 0 unchanged, 1 NULL, 2 NOT NULL
    auto parseColumn = [&](ColDef &col, std::string &typeText, std::string &defaultText, bool modify) {
        nullSpec = 0;
        col.name = name();
        if (!modify || (cur().kind == Token::Ident && !isKw("DEFAULT") && !isKw("NOT") && !isKw("NULL")))
            col.t = parseTypeName(t_, p_, &typeText);
        for (;;) {
            if (acceptKw("DEFAULT")) {
                size_t from = p_;
                col.defaultSql = tr_.expression(p_, nullptr);
                defaultText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
            } else if (acceptKw("NOT")) {
                expectKw("NULL", 908);
                col.nullable = false;
                nullSpec = 2;
            } else if (acceptKw("NULL")) {
                col.nullable = true;
                nullSpec = 1;
            } else if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE") || isKw("REFERENCES") ||
                       isKw("CHECK")) {
                throw unimplemented("inline constraint in ALTER TABLE");
            } else {
                break;
            }
        }
    };
    std::function<void()> action;
    bool rebuild = true;
    if (acceptKw("ADD")) {
        if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE") || isKw("CHECK") || isKw("FOREIGN")) {
            std::string cname;
            if (acceptKw("CONSTRAINT"))
                cname = name();
            std::string type;
            std::vector<std::string> cols;
            std::string checkText;
            if (acceptKw("PRIMARY")) {
                expectKw("KEY");
                type = "P";
            } else if (acceptKw("UNIQUE")) {
                type = "U";
            } else if (acceptKw("CHECK")) {
                type = "C";
            } else {
                throw unimplemented("ALTER TABLE ADD FOREIGN KEY");
            }
            expectOp("(");
            if (type == "C") {
                size_t from = p_;
                auto def = s_.table(owner, tname);
                if (!def)
                    failAt(at, 942);
                tr_.expression(p_, &*def);
                checkText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
            } else {
                do
                    cols.push_back(name());
                while (acceptOp(","));
            }
            expectOp(")");
            while (cur().kind == Token::Ident && !isOp(";"))
                ++p_;
            end();
            rebuild = type == "C";
            action = [&, cname, type, cols, checkText]() mutable {
                if (cname.empty())
                    cname = sysName();
                if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, cname}).empty())
                    throw OraError(2264, "ORA-02264: name already used by an existing constraint");
                if (type == "P" && !db().rows("SELECT 1 FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                              "table_name = ?2 AND type = 'P'",
                                              {owner, tname}).empty())
                    throw OraError(2260, "ORA-02260: table can have only one primary key");
                db().rows("INSERT INTO \"vn$constraints\" VALUES (?1, ?2, ?1, ?3, ?4, ?5, '', '', ?6, 'NO ACTION')",
                          {owner, cname, tname, type, joinCols(cols, false), checkText});
                if (type == "C") {
                    rebuildTable(owner, tname, {});
                    return;
                }
                std::string ix = "CREATE UNIQUE INDEX " + quoteIdent(owner + "." + cname) + " ON " +
                                 quoteIdent(owner + "." + tname) + " (" + joinCols(cols, true) + ")";
                char *err = nullptr;
                if (sqlite3_exec(s_.db(), ix.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
                    sqlite3_free(err);
                    throw OraError(type == "P" ? 2437 : 2299,
                                   std::string(type == "P" ? "ORA-02437: cannot validate (" : "ORA-02299: cannot validate (") +
                                       owner + "." + cname + (type == "P" ? ") - primary key violated" : ") - duplicate keys found"));
                }
                newObject(owner, cname, "INDEX", tname);
                if (type == "P") {
                    if (db().rows("SELECT 1 FROM " + quoteIdent(owner + "." + tname) + " WHERE " + [&] {
                            std::string w;
                            for (const auto &c : cols)
                                w += (w.empty() ? "" : " OR ") + quoteIdent(c) + " IS NULL";
                            return w;
                        }() + " LIMIT 1").size())
                        throw OraError(2437, "ORA-02437: cannot validate (" + owner + "." + cname + ") - primary key violated");
                    for (const auto &c : cols)
                        db().rows("UPDATE \"vn$columns\" SET nullable = 0 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                                  {owner, tname, c});
                    rebuildTable(owner, tname, {});
                }
            };
        } else {
            bool paren = acceptOp("(");
            std::vector<ColDef> cols;
            std::vector<std::string> types, defaults;
            do {
                ColDef c;
                std::string tt, dt;
                parseColumn(c, tt, dt, false);
                cols.push_back(c);
                types.push_back(tt);
                defaults.push_back(dt);
            } while (paren && acceptOp(","));
            if (paren)
                expectOp(")");
            end();
            action = [&, cols, types, defaults] {
                auto def = s_.table(owner, tname);
                std::map<std::string, std::string> src;
                int next = int(def->cols.size());
                for (size_t i = 0; i < cols.size(); ++i) {
                    for (const ColDef &d : def->cols)
                        if (d.name == cols[i].name)
                            throw OraError(1430, "ORA-01430: column being added already exists in table");
                    db().rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                              {owner, tname, std::to_string(++next), cols[i].name, std::to_string(cols[i].t.type),
                               std::to_string(cols[i].t.size), std::to_string(cols[i].t.precision),
                               std::to_string(cols[i].t.scale), cols[i].t.charUsed ? "1" : "0",
                               std::to_string(cols[i].t.charLength), cols[i].nullable ? "1" : "0",
                               cols[i].defaultSql, defaults[i], types[i]});
                    src[cols[i].name] = "";
                }
                try {
                    rebuildTable(owner, tname, src);
                } catch (const OraError &e) {
                    if (e.code == 2296)
                        throw OraError(1758, "ORA-01758: table must be empty to add mandatory (NOT NULL) column");
                    throw;
                }
            };
        }
    } else if (acceptKw("MODIFY")) {
        bool paren = acceptOp("(");
        std::vector<std::pair<ColDef, std::array<std::string, 3>>> mods;
        do {
            ColDef c;
            c.t.type = 0;
            std::string tt, dt;
            parseColumn(c, tt, dt, true);
            mods.push_back({c, {tt, dt, std::to_string(nullSpec)}});
        } while (paren && acceptOp(","));
        if (paren)
            expectOp(")");
        end();
        action = [&, mods] {
            auto def = s_.table(owner, tname);
            for (const auto &[c, texts] : mods) {
                const ColDef *old = nullptr;
                for (const ColDef &d : def->cols)
                    if (d.name == c.name)
                        old = &d;
                if (!old)
                    throw oraError(904, {"\"" + c.name + "\""});
                ColType nt = c.t.type ? c.t : old->t;
                bool nullable = texts[2] == "0" ? old->nullable : texts[2] == "1";
                if (texts[2] == "2" && !old->nullable)
                    throw OraError(1442, "ORA-01442: column to be modified to NOT NULL is already NOT NULL");
                if (texts[2] == "1" && old->nullable)
                    throw OraError(1451, "ORA-01451: column to be modified to NULL cannot be modified to NULL");
                db().rows("UPDATE \"vn$columns\" SET type = ?4, size = ?5, prec = ?6, scale = ?7, char_used = ?8, "
                          "char_length = ?9, nullable = ?10 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                          {owner, tname, c.name, std::to_string(nt.type), std::to_string(nt.size),
                           std::to_string(nt.precision), std::to_string(nt.scale), nt.charUsed ? "1" : "0",
                           std::to_string(nt.charLength), nullable ? "1" : "0"});
                if (!c.defaultSql.empty())
                    db().rows("UPDATE \"vn$columns\" SET default_sql = ?4, default_text = ?5 WHERE owner = ?1 AND "
                              "table_name = ?2 AND name = ?3",
                              {owner, tname, c.name, c.defaultSql, texts[1]});
                if (!texts[0].empty())
                    db().rows("UPDATE \"vn$columns\" SET type_text = ?4 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                              {owner, tname, c.name, texts[0]});
            }
            try {
                rebuildTable(owner, tname, {});
            } catch (const OraError &e) {
                if (e.code == 12899 || e.code == 1401)
                    throw OraError(1441, "ORA-01441: cannot decrease column length because some value is too big");
                if (e.code == 1438)
                    throw OraError(1440, "ORA-01440: column to be modified must be empty to decrease precision or scale");
                throw;
            }
        };
    } else if (acceptKw("DROP")) {
        if (acceptKw("CONSTRAINT")) {
            std::string cname = name();
            acceptKw("CASCADE");
            end();
            action = [&, cname] {
                auto r = db().rows("SELECT type FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND table_name = ?3",
                                   {owner, cname, tname});
                if (r.empty())
                    throw OraError(2443, "ORA-02443: Cannot drop constraint  - nonexistent constraint");
                db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, cname});
                if (r[0][0] == "P" || r[0][0] == "U") {
                    db().exec("DROP INDEX IF EXISTS " + quoteIdent(owner + "." + cname));
                    db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, cname});
                }
                rebuildTable(owner, tname, {});
            };
        } else {
            std::vector<std::string> cols;
            if (acceptKw("COLUMN")) {
                cols.push_back(name());
            } else {
                expectOp("(");
                do
                    cols.push_back(name());
                while (acceptOp(","));
                expectOp(")");
            }
            acceptKw("CASCADE");
            acceptKw("CONSTRAINTS");
            end();
            action = [&, cols] {
                auto def = s_.table(owner, tname);
                for (const std::string &c : cols) {
                    bool found = false;
                    for (const ColDef &d : def->cols)
                        found = found || d.name == c;
                    if (!found)
                        throw oraError(904, {"\"" + c + "\""});
                    if (cols.size() >= def->cols.size())
                        throw OraError(12983, "ORA-12983: cannot drop all columns in a table");
                    // Constraints and indexes on the column go with it.
                    for (auto &k : db().rows("SELECT name, type, columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                             "table_name = ?2",
                                             {owner, tname})) {
                        std::string list = "," + k[2] + ",";
                        if (list.find("," + c + ",") == std::string::npos)
                            continue;
                        db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, k[0]});
                        if (k[1] == "P" || k[1] == "U" || k[1] == "X") {
                            db().exec("DROP INDEX IF EXISTS " + quoteIdent(owner + "." + k[0]));
                            db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, k[0]});
                        }
                    }
                    for (auto &ix : db().rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                                              "sql LIKE ?2",
                                              {owner + "." + tname, "%\"" + c + "\"%"})) {
                        db().exec("DROP INDEX " + quoteIdent(ix[0]));
                        // The index object goes too, with its hidden columns.
                        std::string iowner = ix[0].substr(0, ix[0].find('.')), iname = ix[0].substr(iowner.size() + 1);
                        dropIndexKeys(s_.db(), iowner, iname);
                        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                                  {iowner, iname});
                        db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type = 'X'",
                                  {iowner, iname});
                    }
                    db().rows("DELETE FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name = ?3", {owner, tname, c});
                }
                // Renumber the remaining columns.
                int n = 0;
                for (const ColDef &d : def->cols)
                    if (std::find(cols.begin(), cols.end(), d.name) == cols.end())
                        db().rows("UPDATE \"vn$columns\" SET column_id = ?4 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                                  {owner, tname, d.name, std::to_string(++n)});
                rebuildTable(owner, tname, {});
            };
        }
    } else if (acceptKw("RENAME")) {
        if (acceptKw("COLUMN")) {
            if (s_.version() < 90200)
                fail(905);
            std::string from = name();
            expectKw("TO");
            std::string to = name();
            end();
            action = [&, from, to] {
                auto def = s_.table(owner, tname);
                bool found = false;
                for (const ColDef &d : def->cols) {
                    found = found || d.name == from;
                    if (d.name == to)
                        throw oraError(957);
                }
                if (!found)
                    throw oraError(904, {"\"" + from + "\""});
                db().exec("ALTER TABLE " + def->sqlName() + " RENAME COLUMN " + quoteIdent(from) + " TO " + quoteIdent(to));
                db().rows("UPDATE \"vn$columns\" SET name = ?4 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                          {owner, tname, from, to});
            };
            rebuild = false;
        } else {
            expectKw("TO");
            std::string to = name();
            end();
            rebuild = false;
            action = [&, to] {
                if (nameUsed(owner, to))
                    fail(955);
                // Comments and grants go with the table.
                renameTable(s_.db(), owner, tname, to);
            };
        }
    } else if (isKw("PCTFREE") || isKw("PCTUSED") || isKw("INITRANS") || isKw("MAXTRANS") || isKw("STORAGE") ||
               isKw("LOGGING") || isKw("NOLOGGING") || isKw("CACHE") || isKw("NOCACHE") ||
               ((isKw("ENABLE") || isKw("DISABLE")) && isKw("ROW", 1))) {
        // Physical attributes: recorded, no other effect.
        std::string attrs = "{}";
        parsePhysicalAttributes(t_, p_, attrs);
        end();
        rebuild = false;
        action = [&, attrs] {
            db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE owner = ?1 AND "
                      "name = ?2 AND type = 'TABLE'",
                      {owner, tname, attrs});
        };
    } else if (isKw("ENABLE") || isKw("DISABLE")) {
        // ENABLE [VALIDATE | NOVALIDATE] CONSTRAINT c; DISABLE CONSTRAINT c [CASCADE]
        bool enable = t_[p_++].text == "ENABLE";
        bool validate = enable;
        if (acceptKw("VALIDATE"))
            validate = true;
        else if (acceptKw("NOVALIDATE"))
            validate = false;
        expectKw("CONSTRAINT");
        std::string cname = name();
        bool cascade = !enable && acceptKw("CASCADE");
        end();
        action = [&, enable, validate, cname, cascade] { setConstraintState(owner, tname, cname, enable, validate, cascade); };
    } else {
        throw unimplemented("ALTER TABLE " + cur().text);
    }
    s_.ddl(
        [&] {
            auto def = s_.table(owner, tname);
            if (!def || def->kind != "TABLE")
                failAt(at, 942);
            if (owner != s_.user())
                s_.requirePrivilege("ALTER ANY TABLE");
            action();
            touchObject(s_.db(), owner, tname, "TABLE");
        },
        rebuild);
}

namespace {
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
} // namespace

uint64_t DdlRunner::run()
{
    const std::string &w = cur().text;
    if (acceptKw("CREATE")) {
        bool replace = false;
        if (acceptKw("OR")) {
            expectKw("REPLACE");
            replace = true;
        }
        if (acceptKw("FORCE") || acceptKw("NOFORCE")) {
        }
        if (acceptKw("TABLE"))
            createTable(false);
        else if (acceptKw("GLOBAL")) {
            expectKw("TEMPORARY");
            expectKw("TABLE");
            createTable(true);
        } else if (acceptKw("UNIQUE")) {
            expectKw("INDEX");
            createIndex(true);
        } else if (acceptKw("INDEX"))
            createIndex(false);
        else if (acceptKw("BITMAP")) {
            expectKw("INDEX");
            createIndex(false, true);
        }
        else if (acceptKw("SEQUENCE"))
            createSequence();
        else if (acceptKw("PUBLIC")) {
            if (acceptKw("DATABASE")) {
                createDbLink(true);
                return 0;
            }
            expectKw("SYNONYM");
            createSynonym(true, replace);
        } else if (acceptKw("DATABASE"))
            createDbLink(false);
        else if (s_.version() >= 80000 && acceptKw("DIRECTORY"))
            createDirectory(replace);
        else if (acceptKw("SYNONYM"))
            createSynonym(false, replace);
        else if (acceptKw("VIEW"))
            createView(replace);
        else if (acceptKw("USER"))
            createUser();
        else if (acceptKw("ROLE")) {
            s_.requirePrivilege("CREATE ROLE");
            std::string r = name();
            if (acceptKw("NOT"))
                expectKw("IDENTIFIED");
            end();
            s_.ddl([&] {
                if (userExists(r))
                    throw OraError(1921, "ORA-01921: role name '" + r + "' conflicts with another user or role name");
                auto id = db().rows("SELECT coalesce(max(user_id), 0) + 1 FROM \"vn$users\"");
                db().rows("INSERT INTO \"vn$users\"(user_id, name, status, is_role) VALUES (?1, ?2, 'OPEN', 1)",
                          {id[0][0], r});
            });
        } else
            throw unimplemented("CREATE " + cur().text);
        return 0;
    }
    if (acceptKw("DROP")) {
        if (acceptKw("TABLE"))
            dropTable();
        else if (acceptKw("INDEX")) {
            size_t at = p_;
            auto [owner, iname] = qname();
            end();
            s_.ddl([&] {
                auto r = db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                                   {owner, iname});
                if (r.empty()) {
                    p_ = at;
                    throw OraError(1418, "ORA-01418: specified index does not exist", t_[at].pos);
                }
                if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type IN ('P','U')",
                               {owner, iname}).empty())
                    throw OraError(2429, "ORA-02429: cannot drop index used for enforcement of unique/primary key");
                db().exec("DROP INDEX " + quoteIdent(owner + "." + iname));
                dropIndexKeys(s_.db(), owner, iname);
                db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, iname});
                db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type = 'X'", {owner, iname});
            });
        } else if (acceptKw("SEQUENCE")) {
            auto [owner, sname] = qname();
            end();
            s_.ddl([&] {
                if (!removeObject(owner, sname, "SEQUENCE"))
                    fail(2289);
                s_.inst()->dropSequence(owner, sname);
            });
        } else if ((isKw("PUBLIC") && isKw("DATABASE", 1)) || isKw("DATABASE")) {
            bool pub = acceptKw("PUBLIC");
            expectKw("DATABASE");
            dropDbLink(pub);
        } else if (s_.version() >= 80000 && acceptKw("DIRECTORY")) {
            dropDirectory();
        } else if (acceptKw("PUBLIC") || isKw("SYNONYM")) {
            bool pub = t_[p_ - 1].text == "PUBLIC";
            expectKw("SYNONYM");
            std::string owner = "PUBLIC", sname;
            if (pub)
                sname = name();
            else {
                auto q = qname();
                owner = q.first;
                sname = q.second;
            }
            acceptKw("FORCE");
            end();
            s_.ddl([&] {
                if (!removeObject(owner, sname, "SYNONYM"))
                    throw OraError(1434, pub ? "ORA-01432: public synonym to be dropped does not exist"
                                             : "ORA-01434: private synonym to be dropped does not exist");
            });
        } else if (acceptKw("VIEW")) {
            auto [owner, vname] = qname();
            end();
            s_.ddl([&] {
                if (!removeObject(owner, vname, "VIEW"))
                    fail(942);
                db().rows("DELETE FROM \"vn$comments\" WHERE owner = ?1 AND table_name = ?2", {owner, vname});
            });
        } else if (acceptKw("USER"))
            dropUser();
        else if (acceptKw("ROLE")) {
            std::string r = name();
            end();
            s_.ddl([&] {
                if (db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {r}).empty())
                    throw OraError(1919, "ORA-01919: role '" + r + "' does not exist");
                db().rows("DELETE FROM \"vn$users\" WHERE name = ?1", {r});
                db().rows("DELETE FROM \"vn$grants\" WHERE grantee = ?1 OR privilege = ?1", {r});
            });
        } else
            throw unimplemented("DROP " + cur().text);
        return 0;
    }
    if (acceptKw("ALTER")) {
        if (acceptKw("SESSION")) {
            alterSession();
            return 0;
        }
        if (acceptKw("USER")) {
            alterUser();
            return 0;
        }
        if (acceptKw("TABLE")) {
            alterTable();
            return 0;
        }
        if (acceptKw("SEQUENCE")) {
            alterSequence();
            return 0;
        }
        throw unimplemented("ALTER " + cur().text);
    }
    if (acceptKw("GRANT")) {
        grant(false);
        return 0;
    }
    if (acceptKw("REVOKE")) {
        grant(true);
        return 0;
    }
    if (acceptKw("TRUNCATE")) {
        expectKw("TABLE");
        size_t at = p_;
        auto [owner, tname] = qname();
        while (acceptKw("DROP") || acceptKw("REUSE") || acceptKw("STORAGE")) {
        }
        end();
        s_.ddl([&] {
            auto def = s_.table(owner, tname);
            if (!def || def->kind != "TABLE")
                failAt(at, 942);
            db().exec("DELETE FROM " + def->sqlName());
        });
        return 0;
    }
    if (acceptKw("COMMENT")) {
        commentOn();
        return 0;
    }
    if (acceptKw("ANALYZE")) {
        SessionStatsHost host(s_);
        runAnalyze(host, t_, p_, s_.version());
        return 0;
    }
    if (acceptKw("RENAME")) {
        renameObject();
        return 0;
    }
    if (s_.version() >= 100000 && (isKw("FLASHBACK") || isKw("PURGE"))) {
        recycleBin();
        return 0;
    }
    if (acceptKw("COMMIT")) {
        acceptKw("WORK");
        if (acceptKw("COMMENT"))
            ++p_;
        end();
        s_.doCommit();
        return 0;
    }
    if (acceptKw("ROLLBACK")) {
        acceptKw("WORK");
        if (acceptKw("TO")) {
            acceptKw("SAVEPOINT");
            std::string n = name();
            end();
            s_.rollbackTo(n);
            return 0;
        }
        end();
        s_.doRollback();
        return 0;
    }
    if (acceptKw("SAVEPOINT")) {
        std::string n = name();
        end();
        s_.savepoint(n);
        return 0;
    }
    if (acceptKw("SET")) {
        if (acceptKw("TRANSACTION")) {
            bool readOnly = false;
            if (acceptKw("READ")) {
                if (acceptKw("ONLY"))
                    readOnly = true;
                else
                    expectKw("WRITE");
            } else if (acceptKw("ISOLATION")) {
                expectKw("LEVEL");
                if (!acceptKw("SERIALIZABLE")) {
                    expectKw("READ");
                    expectKw("COMMITTED");
                }
            } else if (acceptKw("USE")) {
                expectKw("ROLLBACK");
                expectKw("SEGMENT");
                checkRollbackSegmentUsable(s_.db(), name());
            } else {
                fail(905);
            }
            if (acceptKw("NAME"))
                ++p_;
            end();
            s_.setTransaction(readOnly);
            return 0;
        }
        if (acceptKw("ROLE")) {
            while (cur().kind != Token::End)
                ++p_;
            return 0;
        }
        fail(922);
    }
    static const std::set<std::string> oracleVerbs = {
        "ANALYZE", "EXPLAIN", "AUDIT", "NOAUDIT", "LOCK", "RENAME", "CALL", "FLASHBACK",
        "PURGE", "ASSOCIATE", "DISASSOCIATE"};
    if (oracleVerbs.count(w))
        throw unimplemented(w);
    fail(900);
}

namespace {
class SessionCodeHost : public CodeHost {
public:
    explicit SessionCodeHost(SessionImpl &s) : s_(s) {}
    sqlite3 *codeDb() override { return s_.db(); }
    Catalog &codeCatalog() override { return s_; }
    std::string codeUser() override { return s_.user(); }
    bool codeHasPrivilege(const std::string &priv) override { return s_.hasPrivilege(priv); }
    void codeDdl(const std::function<void()> &body) override { s_.ddl(body); }

private:
    SessionImpl &s_;
};
} // namespace

uint64_t StatementImpl::dispatch(std::vector<Value> &vals, const std::vector<Value *> &binds)
{
    if ((hasLexError_ || toks_[0].text == "CREATE" || toks_[0].text == "ALTER" || toks_[0].text == "DROP") &&
        isCodeDdl(text_)) {
        SessionCodeHost host(s_);
        runCodeDdl(host, text_);
        return 0;
    }
    if (toks_.empty() || toks_[0].kind == Token::End)
        throw oraError(900);
    const Token &first = toks_[0];
    if (type_ == StmtSelect)
        return runQuery(vals);
    if (type_ == StmtInsert || type_ == StmtUpdate || type_ == StmtDelete ||
        (first.kind == Token::Ident && first.text == "MERGE"))
        return runDml(vals, binds);
    if (type_ == StmtBegin || type_ == StmtDeclare)
        return runPlsql(binds);
    if (first.kind != Token::Ident)
        throw oraError(900, {}, first.pos);
    return other();
}

namespace {
class SessionPlsqlHost : public PlsqlHost {
public:
    explicit SessionPlsqlHost(SessionImpl &s) : s_(s) {}
    DbmsOutput &output() override { return s_.dbmsOutput(); }
    bool hasStored(const std::vector<std::string> &name) override
    {
        return !statsProcedure(name).empty() || storedUnitExists(s_.db(), s_.schema(), name);
    }
    bool callStored(const std::vector<std::string> &name, std::vector<CallArg> &args, bool function,
                    Value *result) override
    {
        std::string proc = statsProcedure(name);
        if (!proc.empty() && !function) {
            std::vector<StatsArg> in;
            for (const CallArg &a : args)
                in.push_back({a.name, a.value});
            SessionStatsHost host(s_);
            return callDbmsStats(host, proc, in, s_.version());
        }
        // Stored units run with their owner's rights.
        std::vector<std::string> unit = qualifiedUnitName(s_.db(), s_.schema(), name);
        if (unit.empty())
            return callStoredUnit(*this, s_.db(), s_, name, args, function, result);
        SessionImpl::DefinerScope rights(s_, unit[0]);
        return callStoredUnit(*this, s_.db(), s_, unit, args, function, result);
    }
    // DBMS_STATS.<proc> or SYS.DBMS_STATS.<proc>: the procedure's name.
    std::string statsProcedure(const std::vector<std::string> &name) const
    {
        size_t n = name.size();
        if (n < 2 || n > 3 || name[n - 2] != "DBMS_STATS" || (n == 3 && name[0] != "SYS"))
            return {};
        return name[n - 1];
    }
    uint64_t runSql(const std::string &text, std::map<std::string, Value *> &binds,
                    std::vector<std::vector<Value>> *rows, std::vector<ColumnInfo> *cols) override
    {
        StatementImpl st(s_, text);
        if (s_.functionDepth() > 0) {
            std::string w = upperAscii(text.substr(0, text.find_first_of(" \t\n(")));
            if (s_.inQueryFunction() &&
                (st.type() == StmtInsert || st.type() == StmtUpdate || st.type() == StmtDelete || w == "MERGE"))
                throw oraError(14551);
            if (w == "COMMIT" || w == "ROLLBACK" || st.type() == StmtCreate || st.type() == StmtDrop ||
                st.type() == StmtAlter)
                throw oraError(14552);
        }
        std::vector<Value *> ptrs;
        for (const std::string &n : st.placeholders()) {
            auto f = binds.find(n);
            if (f == binds.end())
                throw oraError(1008);
            ptrs.push_back(f->second);
        }
        uint64_t n = st.execute(ptrs);
        if (st.type() == StmtSelect) {
            if (cols)
                *cols = st.describe();
            std::vector<Value> row;
            while (st.fetch(row))
                if (rows)
                    rows->push_back(row);
        }
        return n;
    }

private:
    SessionImpl &s_;
};
} // namespace

// Stored functions in SQL. An invalid unit is compiled again first, inside
// the caller's transaction (Oracle's automatic recompilation commits nothing);
// one that still fails is ORA-06575.
namespace {
class InlineCodeHost : public SessionCodeHost {
public:
    explicit InlineCodeHost(SessionImpl &s) : SessionCodeHost(s), s_(s) {}
    void codeDdl(const std::function<void()> &body) override
    {
        // Outside a transaction the compile is committed at once; inside one
        // it joins it (a rollback only means another compile later).
        bool own = !s_.inTransaction() && s_.functionDepth() == 0;
        s_.acquireWrite(s_.inst()->lockWaitMs(), 4021);
        Db d(s_.db());
        d.exec("SAVEPOINT \"vn$recompile\"");
        try {
            body();
            refreshCodeStatus(s_.db());
        } catch (...) {
            sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$recompile\"; RELEASE \"vn$recompile\"", nullptr, nullptr,
                         nullptr);
            if (own)
                s_.doRollback();
            throw;
        }
        d.exec("RELEASE \"vn$recompile\"");
        if (own)
            s_.doCommit();
        s_.inst()->bumpDdlGeneration();
    }

private:
    SessionImpl &s_;
};
} // namespace

std::optional<Catalog::SqlFunction> SessionImpl::sqlFunction(const std::string &schema,
                                                             const std::vector<std::string> &name)
{
    auto f = resolveStoredFunction(db_, schema, name);
    if (!f)
        return std::nullopt;
    bool mayExecute = f->owner == rights() || isSysdba() || hasPrivilege("EXECUTE ANY PROCEDURE") ||
                      objectGranted(ObjectRef{f->owner, f->unit, f->type}, "EXECUTE");
    if (!mayExecute)
        return std::nullopt;
    if (f->invalid) {
        std::string key = f->owner + "." + f->unit;
        if (!recompiling_.insert(key).second)
            throw oraError(6575, {f->unit});
        try {
            InlineCodeHost host(*this);
            runCodeDdl(host, "ALTER " + f->type + " " + quoteIdent(f->owner) + "." + quoteIdent(f->unit) +
                                 " COMPILE");
        } catch (const OraError &) {
        }
        recompiling_.erase(key);
        f = resolveStoredFunction(db_, schema, name);
        if (!f || f->invalid)
            throw oraError(6575, {key.substr(key.find('.') + 1)});
    }
    SqlFunction out;
    out.key = f->key();
    out.owner = f->owner;
    out.unit = f->unit;
    out.type = f->type;
    out.deterministic = f->deterministic;
    const std::string &r = f->returnType;
    if (r == "NUMBER" || r == "FLOAT" || r == "BINARY_INTEGER" || r == "PLS_INTEGER" || r == "INTEGER") {
        out.ret.type = type::Number;
        out.ret.size = 22;
        out.ret.scale = -127;
    } else if (r == "DATE") {
        out.ret.type = type::Date;
        out.ret.size = 7;
    }
    return out;
}

V SessionImpl::fnCallStored(const std::string &key, const std::vector<V> &args)
{
    std::vector<std::string> name;
    for (size_t at = 0; at <= key.size();) {
        size_t dot = key.find('.', at);
        name.push_back(key.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    std::vector<PlsqlHost::CallArg> callArgs;
    for (const V &v : args)
        callArgs.push_back({"", toValue(v), nullptr});
    SessionPlsqlHost host(*this);
    bool fromQuery = queryStepping_ > 0;
    ++fnDepth_;
    queryFnDepth_ += fromQuery ? 1 : 0;
    Value result;
    try {
        DefinerScope rights(*this, name[0]);
        if (!callStoredUnit(host, db_, *this, name, callArgs, true, &result))
            throw oraError(904, {"\"" + name.back() + "\""});
    } catch (const OraError &e) {
        --fnDepth_;
        queryFnDepth_ -= fromQuery ? 1 : 0;
        // A function whose query finds nothing answers NULL in SQL.
        if (e.code == 1403)
            return V();
        OraError shown = e;
        if (e.code == 6550 && e.message.rfind("PLS-", 0) == 0) {
            shown.code = 6553;
            shown.message = "ORA-06553: " + e.message;
        }
        fnError_ = shown;
        throw shown;
    }
    --fnDepth_;
    queryFnDepth_ -= fromQuery ? 1 : 0;
    return fromValue(result);
}

uint64_t StatementImpl::runPlsql(const std::vector<Value *> &binds)
{
    std::map<std::string, Value *> named;
    for (size_t i = 0; i < names_.size(); ++i)
        named[names_[i]] = binds[i];
    // DBMS_MVIEW.REFRESH runs as DDL does: it commits before and after.
    class Host : public SessionPlsqlHost {
    public:
        explicit Host(SessionImpl &s) : SessionPlsqlHost(s), s_(s) {}
        bool hasStored(const std::vector<std::string> &name) override
        {
            return isMviewRefresh(name) || SessionPlsqlHost::hasStored(name);
        }
        bool callStored(const std::vector<std::string> &name, std::vector<CallArg> &args,
                        bool function, Value *result) override
        {
            if (!isMviewRefresh(name) || function)
                return SessionPlsqlHost::callStored(name, args, function, result);
            if (args.empty() || args[0].value.kind == ValueKind::Null)
                throw oraError(6550);
            std::string list = args[0].value.text;
            s_.ddl([&] { refreshMaterializedViews(s_.db(), s_.schema(), list); });
            return true;
        }

    private:
        SessionImpl &s_;
    } host(s_);
    // The block is one call: an unhandled error undoes all it changed since
    // its last COMMIT or ROLLBACK.
    bool hadTxn = s_.inTransaction() && s_.writeLocked();
    uint64_t ends = s_.transactionEnds();
    if (hadTxn) {
        s_.settleStreams(this, true); // a rollback to the savepoint must not meet open reads
        Db(s_.db()).exec("SAVEPOINT \"vn$blk\"");
    }
    try {
        runBlock(host, text_, toks_, named);
    } catch (const OraError &) {
        if (s_.transactionEnds() == ends) {
            if (hadTxn)
                sqlite3_exec(s_.db(), "ROLLBACK TO \"vn$blk\"; RELEASE \"vn$blk\"", nullptr, nullptr, nullptr);
            else if (s_.inTransaction())
                s_.doRollback();
        }
        throw;
    } catch (...) {
        throw;
    }
    if (hadTxn && s_.transactionEnds() == ends)
        sqlite3_exec(s_.db(), "RELEASE \"vn$blk\"", nullptr, nullptr, nullptr);
    return 1;
}

namespace {
class SessionStorageHost : public StorageHost {
public:
    explicit SessionStorageHost(SessionImpl &s) : s_(s) {}
    sqlite3 *storageDb() override { return s_.db(); }
    Catalog &storageCatalog() override { return s_; }
    std::string storageUser() override { return s_.user(); }
    bool storageHasPrivilege(const std::string &priv) override { return s_.hasPrivilege(priv); }
    void storageDdl(const std::function<void()> &body) override { s_.ddl(body); }
    void storageNestedDdl(const std::string &text) override
    {
        std::vector<Token> toks = lex(text);
        if (runStorageDdl(*this, toks, text))
            return;
        DdlRunner r(s_, toks, text);
        r.run();
    }

private:
    SessionImpl &s_;
};
} // namespace

uint64_t StatementImpl::other()
{
    SessionStorageHost host(s_);
    if (runStorageDdl(host, toks_, text_))
        return 0;
    DdlRunner r(s_, toks_, text_);
    return r.run();
}

// ---- logon

std::unique_ptr<Session> Session::logon(std::shared_ptr<Instance> instance, const std::string &userIn,
                                        const std::string &password, LogonMode mode,
                                        std::vector<OraError> *warnings, bool external)
{
    auto inst = std::dynamic_pointer_cast<InstanceImpl>(instance);
    if (!inst)
        throw oraError(12154);
    std::string user = userIn;
    // Unquoted user names fold to upper case; "quoted" names keep theirs.
    if (user.size() >= 2 && user.front() == '"' && user.back() == '"')
        user = user.substr(1, user.size() - 2);
    else
        user = upperAscii(user);
    try {
        inst->checkFault("logon", user);
    } catch (const OraError &e) {
        inst->record(0, "logon", user, e.code);
        throw;
    }
    if (external) {
        const char *os = std::getenv("USER");
        user = inst->externalUser(os ? os : "");
    }
    sqlite3 *db = inst->openConnection();
    std::vector<std::vector<std::string>> r;
    try {
        r = Db(db).rows("SELECT user_id, salt, hash, hash_upper, status, grace_days, sysdba, sysoper, external "
                        "FROM \"vn$users\" WHERE name = ?1 AND is_role = 0",
                        {user});
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    auto deny = [&](int code, const std::vector<std::string> &args = {}) {
        inst->record(0, "logon", user, code);
        return oraError(code, args);
    };
    if (r.empty())
        throw deny(1017);
    const auto &u = r[0];
    if (external) {
        if (u[8] != "1")
            throw deny(1017);
    } else {
        bool sensitive = inst->profile().version() >= 110000;
        std::string expect = sensitive ? u[2] : u[3];
        std::string got = passwordHash(u[1], sensitive ? password : upperAscii(password));
        if (u[1].empty() || expect.empty() || got != expect)
            throw deny(1017);
    }
    if (mode == LogonMode::SysDba && u[6] != "1")
        throw deny(1031);
    if (mode == LogonMode::SysOper && u[7] != "1")
        throw deny(1031);
    const std::string &status = u[4];
    if (mode == LogonMode::Normal) {
        if (status.find("LOCKED") != std::string::npos)
            throw deny(28000);
        if (status == "EXPIRED")
            throw deny(28001);
    }
    std::string sessionUser = user, schema = user;
    int64_t uid = std::atoll(u[0].c_str());
    if (mode == LogonMode::SysDba) {
        sessionUser = schema = "SYS";
        uid = 0;
    } else if (mode == LogonMode::SysOper) {
        sessionUser = schema = "PUBLIC";
        uid = 1;
    }
    auto s = std::make_unique<SessionImpl>(inst, sessionUser, schema, uid);
    s->markSysdba(mode == LogonMode::SysDba);
    s->markExternal(external);
    if (mode == LogonMode::Normal && !s->hasPrivilege("CREATE SESSION")) {
        s->abandon();
        throw deny(1045, {user});
    }
    if (mode == LogonMode::Normal && status == "GRACE" && warnings)
        warnings->push_back(oraError(28002, {u[5].empty() ? "7" : u[5]}));
    inst->record(s->sid(), "logon", user + (mode == LogonMode::SysDba ? " AS SYSDBA" : mode == LogonMode::SysOper ? " AS SYSOPER" : ""), 0);
    return s;
}

std::unique_ptr<Session> internalSession(std::shared_ptr<InstanceImpl> instance, const std::string &user)
{
    auto s = std::make_unique<SessionImpl>(instance, user, user, user == "SYS" ? 0 : 100);
    s->markSysdba(user == "SYS");
    return s;
}

// ---- LOBs (values live in their row; a temporary LOB in the reference)

namespace {
std::string lobSelect(const LobRef &l)
{
    return "SELECT " + quoteIdent(l.column) + " FROM " + quoteIdent(l.table) + " WHERE \"vn$rid\" = " +
           std::to_string(l.row);
}
} // namespace

uint64_t SessionImpl::lobLength(const LobRef &lob)
{
    std::string v = lobRead(lob, 1, UINT64_MAX);
    if (lob.kind == LobKind::Blob || lob.kind == LobKind::BFile)
        return v.size();
    uint64_t n = 0;
    for (unsigned char c : v)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string SessionImpl::lobRead(const LobRef &lob, uint64_t offset, uint64_t amount)
{
    alive();
    std::string all;
    if (lob.row == 0)
        all = lob.temporary;
    else
        Db(db_).query(lobSelect(lob), {}, [&](sqlite3_stmt *st) {
            V v = columnV(st, 0);
            all = v.str;
        });
    if (offset < 1)
        throw OraError(21560, "ORA-21560: argument 2 is null, invalid, or out of range");
    if (lob.kind == LobKind::Blob || lob.kind == LobKind::BFile)
        return offset - 1 >= all.size() ? std::string() : all.substr(offset - 1, amount);
    // Characters for CLOBs.
    std::string out;
    uint64_t ch = 0;
    for (size_t i = 0; i < all.size();) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(all[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        ++ch;
        if (ch >= offset && ch - offset < amount)
            out += all.substr(i, len);
        i += len;
    }
    return out;
}

namespace {
// Byte offset of character n (0-based) in UTF-8 text; the size past the end.
size_t charOffset(const std::string &s, uint64_t n)
{
    size_t i = 0;
    for (uint64_t k = 0; k < n && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

uint64_t charCount(const std::string &s)
{
    uint64_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}
} // namespace

void SessionImpl::storeLob(const LobRef &lob, const std::string &content)
{
    settleStreams(nullptr, true);
    sqlite3_stmt *st = nullptr;
    std::string sql = "UPDATE " + quoteIdent(lob.table) + " SET " + quoteIdent(lob.column) +
                      " = ?1 WHERE \"vn$rid\" = " + std::to_string(lob.row);
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw unimplemented(sqlite3_errmsg(db_));
    std::string enc = encodeLob(content, lob.kind == LobKind::Blob);
    sqlite3_bind_blob(st, 1, enc.data(), int(enc.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw unimplemented(sqlite3_errmsg(db_));
}

void SessionImpl::lobWrite(const LobRef &lob, uint64_t offset, const std::string &data)
{
    alive();
    if (lob.row == 0)
        throw unimplemented("temporary LOB write");
    if (lob.kind == LobKind::BFile)
        throw OraError(22286, "ORA-22286: insufficient privileges on file or directory to perform the requested operation");
    if (!lobRowLocked(lob))
        throw OraError(22920, "ORA-22920: row containing the LOB value is not locked");
    if (offset < 1)
        throw OraError(21560, "ORA-21560: argument 2 is null, invalid, or out of range");
    std::string t = lobRead(lob, 1, UINT64_MAX);
    if (lob.kind == LobKind::Blob) {
        if (offset - 1 > t.size())
            t.append(offset - 1 - t.size(), '\0');
        size_t b = offset - 1;
        t.replace(b, std::min(data.size(), t.size() - b), data);
    } else {
        uint64_t len = charCount(t);
        if (offset - 1 > len)
            t.append(offset - 1 - len, ' ');
        size_t b = charOffset(t, offset - 1);
        size_t e = b + charOffset(t.substr(b), charCount(data));
        t.replace(b, e - b, data);
    }
    storeLob(lob, t);
}

void SessionImpl::lobTrim(const LobRef &lob, uint64_t newLength)
{
    alive();
    if (!lobRowLocked(lob))
        throw OraError(22920, "ORA-22920: row containing the LOB value is not locked");
    if (newLength > lobLength(lob))
        throw OraError(22926, "ORA-22926: specified trim length is greater than current LOB value's length");
    storeLob(lob, lobRead(lob, 1, newLength));
}

// ---- instance services that need sessions

void InstanceImpl::exec(const std::string &user, const std::string &sqlIn)
{
    std::string sql = sqlIn;
    while (!sql.empty() && (sql.back() == ' ' || sql.back() == '\n' || sql.back() == '\r'))
        sql.pop_back();
    std::string up = upperAscii(sql);
    // Blocks and stored code keep their final ';' (as the program sends them).
    bool plsql = up.rfind("BEGIN", 0) == 0 || up.rfind("DECLARE", 0) == 0 || isCodeDdl(sql);
    if (!plsql && !sql.empty() && sql.back() == ';')
        sql.pop_back();
    auto s = internalSession(std::static_pointer_cast<InstanceImpl>(shared_from_this()), upperAscii(user));
    auto st = s->prepare(sql);
    std::vector<Value *> none;
    st->execute(none);
    s->commit();
}

void InstanceImpl::setAccountState(const std::string &user, const std::string &state, int days)
{
    std::string s = upperAscii(state);
    std::string status = s == "OPEN" ? "OPEN" : s == "LOCKED" ? "LOCKED" : s == "EXPIRED" ? "EXPIRED" : "GRACE";
    sqlite3 *db = openConnection();
    try {
        Db(db).rows("UPDATE \"vn$users\" SET status = ?2, grace_days = ?3 WHERE name = ?1",
                    {upperAscii(user), status, std::to_string(days)});
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void InstanceImpl::seed(const std::string &kind)
{
    (void)kind;
    sqlite3 *db = openConnection();
    Db d(db);
    try {
        d.exec("BEGIN IMMEDIATE");
        auto now = formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
        d.rows("INSERT INTO \"vn$users\"(user_id, name, status, sysdba, sysoper, external, created, is_role) VALUES "
               "(0, 'SYS', 'OPEN', 1, 1, 0, ?1, 0), (1, 'PUBLIC', 'OPEN', 0, 0, 0, ?1, 1), "
               "(5, 'SYSTEM', 'OPEN', 0, 0, 0, ?1, 0), (2, 'CONNECT', 'OPEN', 0, 0, 0, ?1, 1), "
               "(3, 'RESOURCE', 'OPEN', 0, 0, 0, ?1, 1), (4, 'DBA', 'OPEN', 0, 0, 0, ?1, 1)",
               {now});
        d.exec(R"(INSERT INTO "vn$grants" VALUES
            ('CONNECT', 'CREATE SESSION', 0), ('CONNECT', 'ALTER SESSION', 0),
            ('CONNECT', 'CREATE TABLE', 0), ('CONNECT', 'CREATE VIEW', 0),
            ('CONNECT', 'CREATE SEQUENCE', 0), ('CONNECT', 'CREATE SYNONYM', 0),
            ('CONNECT', 'CREATE CLUSTER', 0), ('RESOURCE', 'CREATE CLUSTER', 0),
            ('RESOURCE', 'CREATE TABLE', 0), ('RESOURCE', 'CREATE SEQUENCE', 0),
            ('RESOURCE', 'CREATE PROCEDURE', 0), ('RESOURCE', 'CREATE TRIGGER', 0),
            ('RESOURCE', 'CREATE TYPE', 0),
            ('SYS', 'DBA', 1), ('SYSTEM', 'DBA', 1))");
        d.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    exec("SYS", "CREATE TABLE DUAL (DUMMY VARCHAR2(1))");
    exec("SYS", "INSERT INTO DUAL VALUES ('X')");
    exec("SYS", "CREATE PUBLIC SYNONYM DUAL FOR SYS.DUAL");
    exec("SYS", "GRANT SELECT ON SYS.DUAL TO PUBLIC");
    if (kind == "demo")
        seedDemo(*this, file_.substr(0, file_.rfind('/') == std::string::npos ? 0 : file_.rfind('/')));
}

} // namespace vnsim
