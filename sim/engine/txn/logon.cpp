// Logon, and the instance's services that run as a session (fixture SQL,
// account states, seeding a new database).
#include "engine/txn/packages.h"
#include "engine/catalog/passwords.h"
#include "engine/txn/session.h"
#include "engine/demo/demo.h"
#include "engine/plsql/storedcode.h"
#include "engine/instance/sysstate.h"

#ifdef _WIN32
#include <cstdlib>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace vnsim {

// The server learns who the client is from the process itself, as the real
// one does; $USER is anyone's to set, so it names nobody.
std::string osUser()
{
    return loginName();
}

std::string loginName()
{
#ifdef _WIN32
    const char *name = std::getenv("USERNAME");
    return name ? name : "";
#else
    struct passwd pw {}, *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
#endif
}

namespace {

// A wrong password counts against the account; FAILED_LOGIN_ATTEMPTS of them
// in a row lock it (LOCKED(TIMED), as Oracle marks a lock it set itself).
void countFailedLogon(InstanceImpl &inst, const std::string &user)
{
    if (inst.profile().version() < 80000)
        return;
    sqlite3 *db = inst.openConnection();
    try {
        Db d(db);
        d.exec("BEGIN IMMEDIATE");
        d.rows("UPDATE \"vn$users\" SET failed_logins = coalesce(failed_logins, 0) + 1 WHERE name = ?1", {user});
        auto r = d.rows("SELECT failed_logins, status FROM \"vn$users\" WHERE name = ?1", {user});
        const std::string limit = effectiveProfileLimit(d, inst.profile().version(), user, "FAILED_LOGIN_ATTEMPTS");
        AccountStatus status = AccountStatus::parse(r.empty() ? std::string() : r[0][1]);
        if (!r.empty() && limit != "UNLIMITED" && std::atoll(r[0][0].c_str()) >= std::atoll(limit.c_str()) &&
            status.lock.empty()) {
            status.lock = "LOCKED(TIMED)";
            d.rows("UPDATE \"vn$users\" SET status = ?2, lock_date = ?3 WHERE name = ?1",
                   {user, status.text(), catalogNow()});
        }
        d.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        inst.closeConnection(db);
        throw;
    }
    inst.closeConnection(db);
}

// One statement on a connection of its own.
void runOnce(InstanceImpl &inst, const std::string &sql, const std::vector<std::string> &args)
{
    sqlite3 *db = inst.openConnection();
    try {
        Db(db).rows(sql, args);
    } catch (...) {
        inst.closeConnection(db);
        throw;
    }
    inst.closeConnection(db);
}

void forgetFailedLogons(InstanceImpl &inst, const std::string &user)
{
    runOnce(inst, "UPDATE \"vn$users\" SET failed_logins = 0 WHERE name = ?1 AND failed_logins <> 0", {user});
}

} // namespace

namespace {

// The account as a logon reads it, with the limits of its password.
struct LogonAccount {
    std::string userId, salt, hash, hashUpper, status, sysdba, sysoper, external, failedLogins;
    std::string passwordDate, expiryDate, lifeTime, graceTime;
};

// Unquoted user names fold to upper case; "quoted" names keep theirs.
std::string logonUserName(const std::string &given)
{
    if (given.size() >= 2 && given.front() == '"' && given.back() == '"')
        return given.substr(1, given.size() - 2);
    return upperAscii(given);
}

std::optional<LogonAccount> readLogonAccount(InstanceImpl &inst, const std::string &user)
{
    const int v = inst.profile().version();
    sqlite3 *db = inst.openConnection();
    std::vector<std::vector<std::string>> r;
    try {
        r = Db(db).rows("SELECT user_id, salt, hash, hash_upper, status, sysdba, sysoper, external, "
                        "coalesce(failed_logins, 0), coalesce(password_date, ''), coalesce(expiry_date, ''), " +
                            effectiveProfileLimitSql(v, "u", "PASSWORD_LIFE_TIME") + ", " +
                            effectiveProfileLimitSql(v, "u", "PASSWORD_GRACE_TIME") +
                            " FROM \"vn$users\" u WHERE name = ?1 AND is_role = 0",
                        {user});
    } catch (...) {
        inst.closeConnection(db);
        throw;
    }
    inst.closeConnection(db);
    if (r.empty())
        return std::nullopt;
    const auto &x = r[0];
    return LogonAccount{x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12]};
}

// Whether `password` is the account's.
bool passwordMatches(const InstanceImpl &inst, const LogonAccount &a, const std::string &password)
{
    // Without a case-sensitive verifier (IDENTIFIED BY VALUES gave the old
    // one alone) the old one decides, as before 11.1.
    const bool sensitive = inst.profile().version() >= 110000 && !a.hash.empty();
    const std::string &expect = sensitive ? a.hash : a.hashUpper;
    return !a.salt.empty() && !expect.empty() &&
           passwordHash(a.salt, sensitive ? password : upperAscii(password)) == expect;
}

// The account's password aged to now, the account written back when that
// moved it on (the grace period begun, or run out).
PasswordAge ageAtLogon(InstanceImpl &inst, const std::string &user, const LogonAccount &a)
{
    PasswordAge age =
        agePassword(a.status, a.passwordDate, a.expiryDate, a.lifeTime, a.graceTime, toSeconds(currentDate()));
    if (age.changed)
        runOnce(inst, "UPDATE \"vn$users\" SET status = ?2, expiry_date = ?3 WHERE name = ?1 AND status = ?4",
                {user, age.status, age.expiryDate, a.status});
    return age;
}

} // namespace

std::unique_ptr<Session> Session::logon(std::shared_ptr<Instance> instance, const std::string &userIn,
                                        const std::string &password, LogonMode mode,
                                        std::vector<OraError> *warnings, bool external)
{
    auto inst = std::dynamic_pointer_cast<InstanceImpl>(instance);
    if (!inst)
        throw oraError(12154);
    const DatabaseZoneScope clock(&inst->timeZone());
    std::string user = logonUserName(userIn);
    try {
        inst->checkFault("logon", user);
    } catch (const OraError &e) {
        inst->record(0, "logon", user, e.code);
        throw;
    }
    if (external)
        user = inst->externalUser(osUser());
    const std::optional<LogonAccount> account = readLogonAccount(*inst, user);
    auto deny = [&](int code, const std::vector<std::string> &args = {}) {
        inst->record(0, "logon", user, code);
        return oraError(code, args);
    };
    if (!account)
        throw deny(1017);
    const LogonAccount &u = *account;
    if (external) {
        if (u.external != "1")
            throw deny(1017);
    } else if (!passwordMatches(*inst, u, password)) {
        countFailedLogon(*inst, user);
        throw deny(1017);
    }
    if (mode == LogonMode::SysDba && u.sysdba != "1")
        throw deny(1031);
    if (mode == LogonMode::SysOper && u.sysoper != "1")
        throw deny(1031);
    PasswordAge age;
    if (mode == LogonMode::Normal) {
        if (!AccountStatus::parse(u.status).lock.empty())
            throw deny(28000);
        age = ageAtLogon(*inst, user, u);
        if (age.expired)
            throw deny(28001);
    }
    // With resource limits on, a profile's SESSIONS_PER_USER caps the
    // sessions a user may hold at once (SYSDBA and SYSOPER are not counted
    // against it).
    if (mode == LogonMode::Normal && user != "SYS" &&
        inst->system().memoryValue("resource_limit").value_or("FALSE") == "TRUE") {
        sqlite3 *pdb = inst->openConnection();
        std::string limit;
        try {
            Db pd(pdb);
            limit = effectiveProfileLimit(pd, inst->profile().version(), user, "SESSIONS_PER_USER");
        } catch (...) {
            inst->closeConnection(pdb);
            throw;
        }
        inst->closeConnection(pdb);
        if (limit != "UNLIMITED" && dictUserSessionCount(inst.get(), user) >= std::atoll(limit.c_str()))
            throw deny(2391);
    }
    std::string sessionUser = user, schema = user;
    int64_t uid = std::atoll(u.userId.c_str());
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
    // A write, and a connection beside the session's: only when there is
    // something to forget.
    if (mode == LogonMode::Normal && u.failedLogins != "0")
        forgetFailedLogons(*inst, user);
    if (age.warnDays >= 0 && warnings)
        warnings->push_back(oraError(28002, {std::to_string(age.warnDays)}));
    s->countForJobQueue();
    inst->record(s->sid(), "logon", user + (mode == LogonMode::SysDba ? " AS SYSDBA" : mode == LogonMode::SysOper ? " AS SYSOPER" : ""), 0);
    return s;
}

void Session::changePassword(std::shared_ptr<Instance> instance, const std::string &userIn,
                             const std::string &oldPassword, const std::string &newPassword)
{
    auto inst = std::dynamic_pointer_cast<InstanceImpl>(instance);
    if (!inst)
        throw oraError(12154);
    const DatabaseZoneScope clock(&inst->timeZone());
    const std::string user = logonUserName(userIn);
    const std::optional<LogonAccount> account = readLogonAccount(*inst, user);
    auto deny = [&](int code) {
        inst->record(0, "password", user, code);
        return oraError(code);
    };
    if (!account || account->external != "0")
        throw deny(1017);
    if (!passwordMatches(*inst, *account, oldPassword)) {
        countFailedLogon(*inst, user);
        throw deny(1017);
    }
    // An expired password is what a change is for; a locked account waits
    // for its unlock.
    if (!AccountStatus::parse(account->status).lock.empty())
        throw deny(28000);
    // A password is written as a quoted name: it holds no double quote.
    if (newPassword.empty() || newPassword.find('"') != std::string::npos ||
        newPassword.find('\0') != std::string::npos)
        throw deny(988);
    auto s = internalSession(inst, "SYS");
    auto st = s->prepare("ALTER USER \"" + user + "\" IDENTIFIED BY \"" + newPassword + "\"");
    std::vector<Value *> none;
    st->execute(none);
    inst->record(0, "password", user, 0);
}

std::unique_ptr<Session> internalSession(std::shared_ptr<InstanceImpl> instance, const std::string &user)
{
    auto s = std::make_unique<SessionImpl>(instance, user, user, user == "SYS" ? 0 : 100);
    s->markSysdba(user == "SYS");
    return s;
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
    const DatabaseZoneScope clock(&timeZone());
    std::string status = s == "OPEN"      ? "OPEN"
                         : s == "LOCKED"  ? "LOCKED"
                         : s == "EXPIRED" ? "EXPIRED"
                                          : "EXPIRED(GRACE)";
    // A grace period ends `days` on from now.
    const std::string expiry = status == "EXPIRED(GRACE)" ? formatDate(fromSeconds(toSeconds(currentDate()) + int64_t(days) * 86400), "YYYY-MM-DD HH24:MI:SS")
                               : status == "EXPIRED"      ? catalogNow()
                                                          : std::string();
    runOnce(*this, "UPDATE \"vn$users\" SET status = ?2, grace_days = ?3, expiry_date = ?4 WHERE name = ?1",
            {upperAscii(user), status, std::to_string(days), expiry});
}

// From 10g every user has a plan table: the public synonym PLAN_TABLE for
// SYS's global temporary table PLAN_TABLE$, whose rows are each session's
// own. Earlier releases have none (a user creates one with the plan-table
// script), so the objects come and go with the profile.
void InstanceImpl::ensureReleaseObjects()
{
    ensureJobQueueObjects(*this);
    bool table = false, synonym = false, ours = false;
    {
        sqlite3 *db = openConnection();
        try {
            Db d(db);
            table = !d.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = 'SYS' AND name = 'PLAN_TABLE$' AND "
                            "type = 'TABLE'")
                         .empty();
            auto syn = d.rows("SELECT target_owner, target_name FROM \"vn$objects\" WHERE owner = 'PUBLIC' AND "
                              "name = 'PLAN_TABLE' AND type = 'SYNONYM'");
            synonym = !syn.empty();
            ours = synonym && syn[0][0] == "SYS" && syn[0][1] == "PLAN_TABLE$";
        } catch (...) {
            closeConnection(db);
            throw;
        }
        closeConnection(db);
    }
    if (profile().version() >= 100000) {
        if (!table) {
            exec("SYS", "CREATE GLOBAL TEMPORARY TABLE PLAN_TABLE$ (statement_id VARCHAR2(30), plan_id NUMBER, "
                        "timestamp DATE, remarks VARCHAR2(4000), operation VARCHAR2(30), options VARCHAR2(255), "
                        "object_node VARCHAR2(128), object_owner VARCHAR2(30), object_name VARCHAR2(30), "
                        "object_alias VARCHAR2(65), object_instance NUMBER, object_type VARCHAR2(30), "
                        "optimizer VARCHAR2(255), search_columns NUMBER, id NUMBER, parent_id NUMBER, "
                        "depth NUMBER, position NUMBER, cost NUMBER, cardinality NUMBER, bytes NUMBER, "
                        "other_tag VARCHAR2(255), partition_start VARCHAR2(255), partition_stop VARCHAR2(255), "
                        "partition_id NUMBER, other LONG, distribution VARCHAR2(30), cpu_cost NUMBER, "
                        "io_cost NUMBER, temp_space NUMBER, access_predicates VARCHAR2(4000), "
                        "filter_predicates VARCHAR2(4000), projection VARCHAR2(4000), time NUMBER, "
                        "qblock_name VARCHAR2(30), other_xml CLOB) ON COMMIT PRESERVE ROWS");
            exec("SYS", "GRANT SELECT, INSERT, UPDATE, DELETE ON PLAN_TABLE$ TO PUBLIC");
        }
        if (!synonym)
            exec("SYS", "CREATE PUBLIC SYNONYM PLAN_TABLE FOR SYS.PLAN_TABLE$");
        return;
    }
    if (ours)
        exec("SYS", "DROP PUBLIC SYNONYM PLAN_TABLE");
    if (table)
        exec("SYS", "DROP TABLE SYS.PLAN_TABLE$");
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
        closeConnection(db);
        throw;
    }
    closeConnection(db);
    exec("SYS", "CREATE TABLE DUAL (DUMMY VARCHAR2(1))");
    exec("SYS", "INSERT INTO DUAL VALUES ('X')");
    exec("SYS", "CREATE PUBLIC SYNONYM DUAL FOR SYS.DUAL");
    exec("SYS", "GRANT SELECT ON SYS.DUAL TO PUBLIC");
    if (kind == "demo")
        seedDemo(*this, file_.substr(0, file_.rfind('/') == std::string::npos ? 0 : file_.rfind('/')));
}

} // namespace vnsim
