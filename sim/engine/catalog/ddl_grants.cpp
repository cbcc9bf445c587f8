// GRANT and REVOKE of system privileges, roles and object privileges,
// column grants included.
#include "engine/catalog/ddlrunner.h"
#include "engine/instance/privileges.h"
#include "engine/plsql/storedcode.h"

#include <set>

namespace vnsim {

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
        if (p[0] != grantor) {
            revokeObjectCascade(owner, obj, p[0], priv);
            invalidateRevoked(db().handle(), owner, obj, p[0]);
        }
}

void DdlRunner::dropReferencingKeys(const std::string &owner, const std::string &obj, const std::string &grantee,
                                    bool cascade)
{
    if (grantee == owner)
        return;
    auto keys = db().rows("SELECT f.owner, f.name, f.table_owner, f.table_name FROM \"vn$constraints\" f JOIN "
                          "\"vn$constraints\" k ON k.owner = f.r_owner AND k.name = f.r_name WHERE f.type = 'R' "
                          "AND f.owner = ?3 AND k.table_owner = ?1 AND k.table_name = ?2",
                          {owner, obj, grantee});
    if (keys.empty())
        return;
    if (!cascade)
        throw OraError(1981, "ORA-01981: CASCADE CONSTRAINTS must be specified to perform this revoke");
    std::set<std::pair<std::string, std::string>> tables;
    for (auto &f : keys) {
        db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {f[0], f[1]});
        db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2", {f[0], f[1]});
        tables.emplace(f[2], f[3]);
    }
    for (auto &[o, t] : tables)
        rebuildTable(o, t, {});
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

// A view's owner passes on only what he may pass on of what it reads in
// other schemas: the privilege granted to him WITH GRANT OPTION.
void DdlRunner::checkViewGrantOption(const std::string &owner, const std::string &view,
                                     const std::vector<std::string> &privs, int depth)
{
    if (depth > 16)
        return;
    for (auto &r : db().rows("SELECT referenced_owner, referenced_name, referenced_type FROM \"vn$dependencies\" "
                             "WHERE owner = ?1 AND name = ?2 AND type = 'VIEW' AND referenced_type IN ('TABLE', "
                             "'VIEW')",
                             {owner, view})) {
        if (r[0] == owner) {
            if (r[2] == "VIEW")
                checkViewGrantOption(owner, r[1], privs, depth + 1);
            continue;
        }
        if (r[0] == "SYS")
            continue;
        for (const std::string &pv : privs) {
            const std::string needed = pv == "ALL" || pv == "ALL PRIVILEGES" ? "SELECT" : pv;
            if (needed != "SELECT" && needed != "INSERT" && needed != "UPDATE" && needed != "DELETE")
                continue;
            if (db().rows("SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND grantee = ?3 AND "
                          "privilege IN (?4, 'ALL', 'ALL PRIVILEGES') AND grantable = 1",
                          {r[0], r[1], owner, needed})
                    .empty())
                throw OraError(1720, "ORA-01720: grant option does not exist for '" + r[0] + "." + r[1] + "'");
        }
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
std::pair<std::vector<std::string>, bool> DdlRunner::granteeList(bool revoke, const char *option,
                                                                 int *revokeOption)
{
    expectKw(revoke ? "FROM" : "TO");
    std::vector<std::string> names;
    identifiedGrantees_.clear();
    do {
        const size_t at = p_;
        names.push_back(name());
        if (!revoke && isKw("IDENTIFIED")) {
            // Only a user proves himself by a password.
            if (names.back() == "PUBLIC") {
                p_ = at;
                fail(987);
            }
            Identification id = identification(true);
            if (id.kind != Identification::Password)
                fail(988);
            identifiedGrantees_.push_back({names.back(), id});
        }
    } while (acceptOp(","));
    if (revoke && revokeOption) {
        if (acceptKw("CASCADE")) {
            expectKw("CONSTRAINTS");
            *revokeOption = 1;
        } else if (acceptKw("FORCE")) {
            *revokeOption = 2;
        }
    }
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
    // Roles named in double quotes: never a privilege, whatever the words.
    std::set<std::string> quotedRoles;
    do {
        std::string words;
        if (cur().kind == Token::QIdent) {
            words = t_[p_++].text;
            quotedRoles.insert(words);
        }
        // ON COMMIT REFRESH is a privilege, not the start of an object clause.
        while (quotedRoles.count(words) == 0 && cur().kind == Token::Ident && !isKw("TO") &&
               !(isKw("ON") && !isKw("COMMIT", 1)) && !isKw("FROM")) {
            words += (words.empty() ? "" : " ") + t_[p_++].text;
        }
        // A quoted name stands alone: a role's.
        if (words.empty() && cur().kind == Token::QIdent)
            words = t_[p_++].text;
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
        std::string owner, obj;
        std::tie(owner, obj) = directory ? std::make_pair(std::string("SYS"), name()) : qname();
        const bool qualified = p_ - nameAt > 1;
        std::vector<std::string> grantees;
        bool grantOption = false;
        int revokeOption = 0;
        std::tie(grantees, grantOption) = granteeList(revoke, "GRANT", &revokeOption);
        s_.ddl([&] {
            identifyGrantees();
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
                if (!revoke && target->type == "VIEW")
                    checkViewGrantOption(owner, obj, privs, 0);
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
                if (g == me)
                    throw OraError(1749, "ORA-01749: you may not GRANT/REVOKE privileges to/from yourself");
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
                        // Foreign keys the grantee made with REFERENCES go only
                        // when the statement says so.
                        if (std::any_of(r.begin(), r.end(), [](const auto &row) {
                                return row[0] == "REFERENCES" || row[0] == "ALL" || row[0] == "ALL PRIVILEGES";
                            }))
                            dropReferencingKeys(owner, obj, g, revokeOption == 1);
                        for (const auto &row : r)
                            revokeObjectCascade(owner, obj, g, row[0]);
                        invalidateRevoked(db().handle(), owner, obj, g);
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
    std::vector<std::string> grantees;
    bool admin = false;
    std::tie(grantees, admin) = granteeList(revoke, "ADMIN");
    // SYSDBA and SYSOPER go into the password file, which only a session
    // connected AS SYSDBA may change.
    for (const auto &pv : privs)
        if ((pv == "SYSDBA" || pv == "SYSOPER") && !s_.isSysdba())
            throw oraError(1031);
    s_.ddl([&] {
        identifyGrantees();
        auto bringsUnlimited = [&](const std::string &pv, const std::string &g) {
            return (pv == "DBA" || pv == "RESOURCE") &&
                   !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {g}).empty();
        };
        for (const auto &g : grantees)
            if (g != "PUBLIC" && !userExists(g))
                throw OraError(1917, "ORA-01917: user or role '" + g + "' does not exist");
        for (const auto &pv : privs) {
            bool role = !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {pv}).empty();
            // A single word that is no privilege names a role that does not exist.
            if (!role && (quotedRoles.count(pv) || !isSystemPrivilege(pv, s_.version())))
                throw pv.find(' ') == std::string::npos || quotedRoles.count(pv) ? oraError(1919, {pv})
                                                         : OraError(990, "ORA-00990: missing or invalid privilege");
            // Who holds a role or privilege WITH ADMIN OPTION may grant and
            // revoke it; anyone else needs the ANY privilege.
            if (!heldWithAdmin(pv))
                s_.requirePrivilege(role ? "GRANT ANY ROLE" : "GRANT ANY PRIVILEGE");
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
                    // The privilege DBA and RESOURCE brought goes with them.
                    if (bringsUnlimited(pv, g))
                        db().rows("DELETE FROM \"vn$grants\" WHERE grantee = ?1 AND privilege = 'UNLIMITED "
                                  "TABLESPACE'",
                                  {g});
                } else {
                    if (role && roleReaches(pv, g))
                        throw OraError(1934, "ORA-01934: circular role grant detected");
                    // Oracle keeps this privilege for users alone.
                    if (pv == "UNLIMITED TABLESPACE" &&
                        !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1",
                                   {g})
                             .empty())
                        throw oraError(1931, {pv});
                    db().rows("INSERT OR REPLACE INTO \"vn$grants\" VALUES (?1, ?2, ?3)", {g, pv, admin ? "1" : "0"});
                    // A user granted DBA or RESOURCE is granted UNLIMITED
                    // TABLESPACE directly, which may be revoked on its own.
                    if (bringsUnlimited(pv, g))
                        db().rows("INSERT OR IGNORE INTO \"vn$grants\" VALUES (?1, 'UNLIMITED TABLESPACE', 0)", {g});
                }
            }
        }
    });
}

} // namespace vnsim
