// Users: CREATE, ALTER and DROP USER and their passwords.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/ddl_storage.h"

#include <random>

namespace vnsim {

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
                db().exec("DROP TABLE " + quoteIdent(storeName(u, o[0])));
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

} // namespace vnsim
