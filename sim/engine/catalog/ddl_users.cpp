// Users and roles: CREATE, ALTER and DROP USER, CREATE and ALTER ROLE, SET
// ROLE, passwords and the account states.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/passwords.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace vnsim {

namespace {

// The verifiers of IDENTIFIED BY VALUES, as USER$ shows them: the old
// case-insensitive one as 80 hex digits (its hash, then its salt) and, from
// 11.1, the case-sensitive one as "S:" and 80 hex digits; one of them, or
// both parted by ";". Both of one password share their salt. False when the
// text is none of these.
bool parseUserVerifiers(const std::string &text, bool sensitiveKnown, std::string &salt, std::string &hash,
                        std::string &hashUpper)
{
    auto hex80 = [](const std::string &v) {
        return v.size() == 80 && std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isxdigit(c); });
    };
    auto lower = [](std::string v) {
        std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return v;
    };
    std::string sensitive, upper;
    size_t from = 0;
    for (int part = 0;; ++part) {
        const size_t end = text.find(';', from);
        const std::string piece = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (part > 1)
            return false;
        if (piece.size() > 2 && (piece[0] == 'S' || piece[0] == 's') && piece[1] == ':') {
            if (!sensitiveKnown || !sensitive.empty() || !hex80(piece.substr(2)))
                return false;
            sensitive = lower(piece.substr(2));
        } else {
            if (!upper.empty() || !hex80(piece))
                return false;
            upper = lower(piece);
        }
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    if (!sensitive.empty() && !upper.empty() && sensitive.substr(64) != upper.substr(64))
        return false;
    salt = (sensitive.empty() ? upper : sensitive).substr(64);
    hash = sensitive.empty() ? std::string() : sensitive.substr(0, 64);
    hashUpper = upper.empty() ? std::string() : upper.substr(0, 64);
    return true;
}

} // namespace

void DdlRunner::setPassword(const std::string &user, const std::string &password)
{
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char salt[17];
    std::snprintf(salt, sizeof salt, "%016llx", (unsigned long long)rng());
    db().rows("UPDATE \"vn$users\" SET salt = ?2, hash = ?3, hash_upper = ?4 WHERE name = ?1",
              {user, salt, passwordHash(salt, password), passwordHash(salt, upperAscii(password))});
}

DdlRunner::Identification DdlRunner::identification(bool user)
{
    Identification id;
    if (!user && acceptKw("NOT")) {
        expectKw("IDENTIFIED");
        return id;
    }
    expectKw("IDENTIFIED");
    if (acceptKw("BY")) {
        if (acceptKw("VALUES")) {
            if (cur().kind != Token::String)
                fail(988);
            id.kind = Identification::Verifier;
            if (!parseUserVerifiers(t_[p_++].text, s_.version() >= 110000, id.salt, id.hash, id.hashUpper))
                fail(2153);
            return id;
        }
        if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
            fail(988);
        id.kind = Identification::Password;
        id.password = cur().kind == Token::QIdent ? cur().text : raw(cur());
        ++p_;
    } else if (acceptKw("EXTERNALLY")) {
        id.kind = Identification::External;
    } else if (acceptKw("GLOBALLY")) {
        id.kind = Identification::Global;
        if (user && acceptKw("AS")) {
            if (cur().kind != Token::String)
                fail(988);
            id.externalName = t_[p_++].text;
        }
    } else {
        fail(988);
    }
    return id;
}

void DdlRunner::identify(const std::string &name, const Identification &id)
{
    const char *mark = id.kind == Identification::External ? "1"
                       : id.kind == Identification::Global ? "2"
                                                           : "0";
    db().rows("UPDATE \"vn$users\" SET external = ?2, external_name = ?3, salt = NULL, hash = NULL, "
              "hash_upper = NULL WHERE name = ?1",
              {name, mark, id.kind == Identification::Global ? id.externalName : std::string()});
    if (id.kind == Identification::Password)
        setPassword(name, id.password);
    // Taken as given: the password they were made from logs on again.
    if (id.kind == Identification::Verifier)
        db().rows("UPDATE \"vn$users\" SET salt = ?2, hash = NULLIF(?3, ''), hash_upper = NULLIF(?4, '') "
                  "WHERE name = ?1",
                  {name, id.salt, id.hash, id.hashUpper});
    // The password's lifetime counts from now.
    const bool password = id.kind == Identification::Password || id.kind == Identification::Verifier;
    db().rows("UPDATE \"vn$users\" SET password_date = ?2 WHERE name = ?1",
              {name, password ? catalogNow() : std::string()});
}

void DdlRunner::createUser()
{
    s_.requirePrivilege("CREATE USER");
    std::string u = name();
    Identification id = identification(true);
    std::string lock;
    bool expire = false;
    UserStorage st;
    while (cur().kind != Token::End) {
        if (userStorageClause(st)) {
        } else if (acceptKw("PASSWORD")) {
            expectKw("EXPIRE");
            expire = true;
        } else if (acceptKw("ACCOUNT")) {
            if (acceptKw("LOCK"))
                lock = "LOCKED";
            else
                expectKw("UNLOCK");
        } else {
            end();
        }
    }
    s_.ddl([&] {
        if (userExists(u))
            fail(1920, {u});
        addUser(u, id, expire, lock, st);
    });
}

void DdlRunner::addUser(const std::string &u, const Identification &id, bool expire, const std::string &lock,
                        const UserStorage &st)
{
    auto r = db().rows("SELECT coalesce(max(user_id), 0) + 1 FROM \"vn$users\"");
    const std::string at = catalogNow();
    db().rows("INSERT INTO \"vn$users\"(user_id, name, status, grace_days, sysdba, sysoper, external, "
              "created, is_role, lock_date, expiry_date, failed_logins) "
              "VALUES (?1, ?2, ?3, 0, 0, 0, 0, ?4, 0, ?5, ?6, 0)",
              {r[0][0], u, AccountStatus{expire ? AccountStatus::Expired : AccountStatus::None, lock}.text(), at,
               lock.empty() ? "" : at, expire ? at : ""});
    identify(u, id);
    setUserStorage(s_.db(), s_.version(), u, st.defaultTs, st.tempTs, st.profile, st.quotas);
}

void DdlRunner::identifyGrantees()
{
    for (const auto &[g, id] : identifiedGrantees_) {
        auto r = db().rows("SELECT is_role, status FROM \"vn$users\" WHERE name = ?1", {g});
        if (r.empty()) {
            s_.requirePrivilege("CREATE USER");
            addUser(g, id, false, "", {});
            continue;
        }
        if (r[0][0] == "1")
            throw oraError(987);
        if (g != s_.user())
            s_.requirePrivilege("ALTER USER");
        identify(g, id);
        // As ALTER USER ... IDENTIFIED BY: a new password ends the expiry,
        // and a lock stays.
        db().rows("UPDATE \"vn$users\" SET status = ?2, expiry_date = '' WHERE name = ?1",
                  {g, AccountStatus{AccountStatus::None, AccountStatus::parse(r[0][1]).lock}.text()});
    }
}

void DdlRunner::alterUser()
{
    const size_t userAt = p_;
    std::string u = name();
    if (u != s_.user())
        s_.requirePrivilege("ALTER USER");
    std::optional<Identification> id;
    std::optional<std::string> lock; // "" unlocks
    bool expire = false;
    UserStorage st;
    std::optional<std::pair<std::string, std::vector<std::string>>> defaultRoles;
    while (cur().kind != Token::End) {
        if (isKw("IDENTIFIED")) {
            id = identification(true);
            if (id->kind == Identification::Password && acceptKw("REPLACE"))
                ++p_;
        } else if (acceptKw("ACCOUNT")) {
            lock = acceptKw("LOCK") ? "LOCKED" : (expectKw("UNLOCK"), "");
        } else if (acceptKw("PASSWORD")) {
            expectKw("EXPIRE");
            expire = true;
        } else if (isKw("DEFAULT") && isKw("ROLE", 1)) {
            p_ += 2;
            defaultRoles = defaultRoleClause();
        } else if (userStorageClause(st)) {
        } else {
            end();
        }
    }
    s_.ddl([&] {
        auto r = db().rows("SELECT status, lock_date, expiry_date FROM \"vn$users\" WHERE name = ?1 "
                           "AND is_role = 0",
                           {u});
        if (r.empty())
            failAt(userAt, 1918, {u});
        AccountStatus status = AccountStatus::parse(r[0][0]);
        std::string lockDate = r[0][1], expiryDate = r[0][2];
        const std::string at = catalogNow();
        if (id) {
            identify(u, *id);
            // A new password ends the expiry.
            status.expiry = AccountStatus::None;
            expiryDate.clear();
        }
        if (lock) {
            if (lock->empty())
                db().rows("UPDATE \"vn$users\" SET failed_logins = 0 WHERE name = ?1", {u});
            if (*lock != status.lock)
                lockDate = lock->empty() ? "" : at;
            status.lock = *lock;
        }
        if (expire) {
            status.expiry = AccountStatus::Expired;
            expiryDate = at;
        }
        db().rows("UPDATE \"vn$users\" SET status = ?2, lock_date = ?3, expiry_date = ?4 WHERE name = ?1",
                  {u, status.text(), lockDate, expiryDate});
        setUserStorage(s_.db(), s_.version(), u, st.defaultTs, st.tempTs, st.profile, st.quotas);
        if (defaultRoles)
            setDefaultRoles(u, defaultRoles->first, defaultRoles->second);
    });
}

// DEFAULT ROLE {ALL [EXCEPT r, ...] | NONE | r, ...}: the mode and the roles.
std::pair<std::string, std::vector<std::string>> DdlRunner::defaultRoleClause()
{
    std::string mode = "LIST";
    if (acceptKw("NONE"))
        return {"NONE", {}};
    if (acceptKw("ALL")) {
        if (!acceptKw("EXCEPT"))
            return {"ALL", {}};
        mode = "EXCEPT";
    }
    std::vector<std::string> roles;
    do
        roles.push_back(name());
    while (acceptOp(","));
    return {mode, roles};
}

// The roles of a list must be granted to the user directly (ORA-01955).
void DdlRunner::setDefaultRoles(const std::string &user, const std::string &mode,
                                const std::vector<std::string> &roles)
{
    std::string list = ",";
    for (const std::string &r : roles) {
        if (db().rows("SELECT 1 FROM \"vn$grants\" WHERE grantee = ?1 AND privilege = ?2 AND EXISTS (SELECT 1 "
                      "FROM \"vn$users\" WHERE name = ?2 AND is_role = 1)",
                      {user, r})
                .empty())
            throw OraError(1955, "ORA-01955: DEFAULT ROLE '" + r + "' not granted to user");
        list += r + ",";
    }
    if (mode == "ALL")
        db().rows("DELETE FROM \"vn$default_roles\" WHERE grantee = ?1", {user});
    else
        db().rows("INSERT OR REPLACE INTO \"vn$default_roles\" VALUES (?1, ?2, ?3)", {user, mode, list});
}

void DdlRunner::dropUser()
{
    s_.requirePrivilege("DROP USER");
    const size_t userAt = p_;
    std::string u = name();
    bool cascade = acceptKw("CASCADE");
    end();
    // CASCADE drops the schema's tables as DROP TABLE ... CASCADE
    // CONSTRAINTS does, rebuilding those whose keys referred to them.
    s_.ddl([&] {
        if (db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {u}).empty())
            failAt(userAt, 1918, {u});
        if (dictUserSessionCount(s_.inst().get(), u) > 0)
            throw OraError(1940, "ORA-01940: cannot drop a user that is currently connected");
        if (!cascade && !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 LIMIT 1", {u}).empty())
            throw OraError(1922, "ORA-01922: CASCADE must be specified to drop '" + u + "'");
        dropSchemaObjects(u);
        // The privileges granted to the user go, and those he granted: a new
        // user of the name starts with none of them.
        db().rows("DELETE FROM \"vn$objgrants\" WHERE grantee = ?1 OR grantor = ?1", {u});
        db().rows("DELETE FROM \"vn$colgrants\" WHERE grantee = ?1 OR grantor = ?1", {u});
        db().rows("DELETE FROM \"vn$grants\" WHERE grantee = ?1", {u});
        db().rows("DELETE FROM \"vn$quotas\" WHERE username = ?1", {u});
        db().rows("DELETE FROM \"vn$default_roles\" WHERE grantee = ?1", {u});
        db().rows("DELETE FROM \"vn$users\" WHERE name = ?1", {u});
    }, cascade);
}

void DdlRunner::dropSchemaObjects(const std::string &u)
{
    // Each object goes as its own DROP takes it, so that what depends on it
    // elsewhere (foreign keys onto its tables, grants, dependants) follows;
    // the statements run with the rights DROP USER gave.
    struct Rights {
        SessionImpl &s;
        const bool lent;
        ~Rights()
        {
            if (lent)
                s.markSysdba(false);
        }
    } rights{s_, !s_.isSysdba()};
    s_.markSysdba(true);
    const std::string purge = s_.version() >= 100000 ? " PURGE" : "";
    struct Kind {
        const char *type, *tail;
    };
    // Dependants before what they depend on; the objects of the recycle bin
    // and those another object owns (an index of a dropped table, the
    // overflow and mapping tables of an index-organized one) go with what
    // holds them, or in the sweep below.
    const Kind kinds[] = {{"MATERIALIZED VIEW", ""},
                          {"TRIGGER", ""},
                          {"VIEW", ""},
                          {"SYNONYM", ""},
                          {"PACKAGE", ""},
                          {"PROCEDURE", ""},
                          {"FUNCTION", ""},
                          {"TYPE", " FORCE"},
                          {"SEQUENCE", ""},
                          {"LIBRARY", ""},
                          {"TABLE", " CASCADE CONSTRAINTS"},
                          {"CLUSTER", " INCLUDING TABLES CASCADE CONSTRAINTS"},
                          {"INDEX", ""}};
    for (const Kind &k : kinds) {
        const std::string type = k.type;
        for (;;) {
            auto next = db().rows("SELECT name FROM \"vn$objects\" o WHERE owner = ?1 AND type = ?2 AND name NOT LIKE "
                                  "'BIN$%' AND NOT (type = 'TABLE' AND (coalesce(json_extract(attrs, '$.iot_type'), '') IN "
                                  "('IOT_OVERFLOW', 'IOT_MAPPING') "
                                  "OR EXISTS (SELECT 1 FROM \"vn$objects\" m WHERE m.owner = o.owner AND m.name = "
                                  "o.name AND m.type = 'MATERIALIZED VIEW'))) ORDER BY object_id LIMIT 1",
                                  {u, type});
            if (next.empty())
                break;
            const std::string sql = "DROP " + type + " " + quoteIdent(u) + "." + quoteIdent(next[0][0]) + k.tail +
                                    (type == "TABLE" ? purge : "");
            std::vector<Value *> none;
            s_.prepare(sql)->execute(none);
            // A drop that left its object behind would come round again.
            if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND type = ?2 AND name = ?3",
                           {u, type, next[0][0]})
                     .empty())
                throw unimplemented("DROP USER CASCADE of " + type + " " + next[0][0]);
        }
    }
    // What no statement of its own drops: the recycle bin, database links,
    // Java, dimensions and the records of partitions.
    for (auto &o : db().rows("SELECT name, type FROM \"vn$objects\" WHERE owner = ?1", {u})) {
        if (o[1] == "TABLE")
            purgeTable(s_.db(), u, o[0]);
        if (o[1] == "SEQUENCE")
            s_.inst()->dropSequence(u, o[0]);
    }
    db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1", {u});
    db().rows("DELETE FROM \"vn$columns\" WHERE owner = ?1", {u});
    db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1", {u});
    for (const char *t : {"vn$comments", "vn$consstate", "vn$recyclebin", "vn$source", "vn$errors", "vn$arguments",
                          "vn$dependencies", "vn$colstats", "vn$triggers"})
        db().rows(std::string("DELETE FROM \"") + t + "\" WHERE owner = ?1", {u});
}

// CREATE ROLE r [NOT IDENTIFIED | IDENTIFIED BY p | EXTERNALLY | GLOBALLY]
void DdlRunner::createRole()
{
    s_.requirePrivilege("CREATE ROLE");
    std::string r = name();
    Identification id;
    if (cur().kind != Token::End)
        id = identification(false);
    end();
    s_.ddl([&] {
        if (userExists(r))
            throw OraError(1921, "ORA-01921: role name '" + r + "' conflicts with another user or role name");
        auto n = db().rows("SELECT coalesce(max(user_id), 0) + 1 FROM \"vn$users\"");
        db().rows("INSERT INTO \"vn$users\"(user_id, name, status, is_role, created) "
                  "VALUES (?1, ?2, 'OPEN', 1, ?3)",
                  {n[0][0], r, catalogNow()});
        identify(r, id);
        // Its creator holds it WITH ADMIN OPTION, so he may grant, alter and drop it.
        db().rows("INSERT OR REPLACE INTO \"vn$grants\" VALUES (?1, ?2, 1)", {s_.user(), r});
    });
}

// ALTER ROLE r {NOT IDENTIFIED | IDENTIFIED ...}: by a holder WITH ADMIN
// OPTION or with ALTER ANY ROLE.
void DdlRunner::alterRole()
{
    std::string r = name();
    Identification id = identification(false);
    end();
    s_.ddl([&] {
        requireRoleAdmin(r, "ALTER ANY ROLE");
        identify(r, id);
    });
}

void DdlRunner::dropRole()
{
    std::string r = name();
    end();
    s_.ddl([&] {
        requireRoleAdmin(r, "DROP ANY ROLE");
        db().rows("DELETE FROM \"vn$users\" WHERE name = ?1", {r});
        db().rows("DELETE FROM \"vn$grants\" WHERE grantee = ?1 OR privilege = ?1", {r});
    });
}

void DdlRunner::requireRoleAdmin(const std::string &role, const char *anyPrivilege)
{
    if (db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {role}).empty())
        throw OraError(1919, "ORA-01919: role '" + role + "' does not exist");
    // The role's creator holds it WITH ADMIN OPTION; anyone else needs the
    // ANY privilege.
    if (!heldWithAdmin(role))
        s_.requirePrivilege(anyPrivilege);
}

bool DdlRunner::heldWithAdmin(const std::string &privilege)
{
    if (s_.user() == "SYS" || s_.isSysdba())
        return true;
    const std::set<std::string> &held = s_.grantees();
    for (auto &r : db().rows("SELECT grantee FROM \"vn$grants\" WHERE privilege = ?1 AND admin = 1", {privilege}))
        if (held.count(r[0]))
            return true;
    return false;
}

bool DdlRunner::roleReaches(const std::string &role, const std::string &name)
{
    return !db().rows("WITH RECURSIVE r(name) AS (SELECT ?1 UNION SELECT g.privilege FROM \"vn$grants\" g JOIN r ON "
                      "g.grantee = r.name JOIN \"vn$users\" u ON u.name = g.privilege AND u.is_role = 1) "
                      "SELECT 1 FROM r WHERE name = ?2",
                      {role, name})
                .empty();
}

// SET ROLE {ALL [EXCEPT r, ...] | NONE | r [IDENTIFIED BY p], ...}: every
// named role must reach the session through its grants, and a role with a
// password needs that password.
void DdlRunner::setRole()
{
    if (acceptKw("NONE")) {
        end();
        return;
    }
    if (acceptKw("ALL")) {
        if (acceptKw("EXCEPT"))
            while (cur().kind != Token::End)
                ++p_;
        end();
        return;
    }
    const std::set<std::string> held = s_.grantees();
    while (true) {
        std::string r = name();
        std::optional<std::string> password;
        if (acceptKw("IDENTIFIED")) {
            expectKw("BY");
            if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
                fail(988);
            password = cur().kind == Token::QIdent ? cur().text : raw(cur());
            ++p_;
        }
        auto row = db().rows("SELECT salt, hash, hash_upper FROM \"vn$users\" WHERE name = ?1 AND is_role = 1",
                             {r});
        if (row.empty() || (!held.count(r) && !s_.isSysdba()))
            throw OraError(1924, "ORA-01924: role '" + r + "' not granted or does not exist");
        const std::string &salt = row[0][0];
        if (!salt.empty()) {
            // Without a case-sensitive verifier the old one decides.
            bool sensitive = s_.version() >= 110000 && !row[0][1].empty();
            const std::string expect = sensitive ? row[0][1] : row[0][2];
            if (!password || passwordHash(salt, sensitive ? *password : upperAscii(*password)) != expect)
                throw OraError(1979, "ORA-01979: missing or invalid password for role '" + r + "'");
        }
        if (!acceptOp(","))
            break;
    }
    end();
}

} // namespace vnsim
