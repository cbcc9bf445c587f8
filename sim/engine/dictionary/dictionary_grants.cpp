// The grants a user received (ALL_/USER_TAB_PRIVS_RECD, COL_PRIVS_RECD),
// the system privileges granted (DBA_ and USER_SYS_PRIVS) and what the roles
// he has hold (ROLE_SYS_PRIVS, ROLE_TAB_PRIVS, ROLE_ROLE_PRIVS), and the
// grants in one row per grantee, object and grantor with a flag for each
// privilege (TABLE_PRIVILEGES, COLUMN_PRIVILEGES).
#include "engine/dictionary/dictionary.h"

namespace vnsim {

namespace {

const char *const kReceivedGrantable = "CASE grantable WHEN 1 THEN 'YES' ELSE 'NO' END";
const char *const kRoleAdmin = "CASE admin WHEN 1 THEN 'YES' ELSE 'NO' END";
const char *const kGrantIsRole =
    "EXISTS (SELECT 1 FROM \"vn$users\" r WHERE r.name = g.privilege AND r.is_role = 1)";

// The roles the session has, directly or through other roles: a literal
// list for the views that show only those.
std::string rolesOfSession(const DictSession &s)
{
    std::string out;
    for (const std::string &g : s.grantees)
        if (g != s.user && g != "PUBLIC")
            out += (out.empty() ? "" : ", ") + sqlString(g);
    return out.empty() ? "NULL" : out;
}

void receivedGrantViews(std::vector<DictView> &out)
{
    DictView t = declareView("TAB_PRIVS_RECD", "AU");
    t.source = "SELECT * FROM \"vn$objgrants\"";
    t.userFilter = "grantee = {USER}";
    t.allFilter = "grantee IN ({GRANTEES})";
    t.cols = {{"GRANTEE", dictVarchar(30), "grantee", 0, "A"},
              {"OWNER", dictVarchar(30), "owner"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"GRANTOR", dictVarchar(30), "grantor"},
              {"PRIVILEGE", dictVarchar(40), "privilege"},
              {"GRANTABLE", dictVarchar(3), kReceivedGrantable},
              {"HIERARCHY", dictVarchar(3), "'NO'", 90000}};
    out.push_back(t);

    DictView c = t;
    c.name = "COL_PRIVS_RECD";
    c.source = "SELECT * FROM \"vn$colgrants\"";
    c.cols = {{"GRANTEE", dictVarchar(30), "grantee", 0, "A"},
              {"OWNER", dictVarchar(30), "owner"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"},
              {"GRANTOR", dictVarchar(30), "grantor"},
              {"PRIVILEGE", dictVarchar(40), "privilege"},
              {"GRANTABLE", dictVarchar(3), kReceivedGrantable}};
    out.push_back(c);
}

void roleGrantViews(std::vector<DictView> &out)
{
    DictView sys = declareView("ROLE_SYS_PRIVS", "");
    sys.sourceFn = [](const DictSession &s) {
        return "SELECT * FROM (" + systemGrantRows(s) + ") WHERE grantee IN (" + rolesOfSession(s) + ")";
    };
    sys.cols = {{"ROLE", dictVarchar(30), "grantee"},
                {"PRIVILEGE", dictVarchar(40), "privilege"},
                {"ADMIN_OPTION", dictVarchar(3), kRoleAdmin}};
    out.push_back(sys);

    // What the session may do: the privileges its user and roles were
    // granted, the DBA role's and UNLIMITED TABLESPACE as DBA_SYS_PRIVS
    // lists them.
    DictView session = declareView("SESSION_PRIVS", "");
    session.sourceFn = [](const DictSession &s) {
        const bool all = s.sysdba || s.user == "SYS";
        return "SELECT DISTINCT privilege FROM (" + systemGrantRows(s) + ") WHERE " +
               (all ? std::string("1") : "grantee IN (" + sqlString(s.user) + ", 'PUBLIC', " + rolesOfSession(s) + ")");
    };
    session.cols = {{"PRIVILEGE", dictVarchar(40), "privilege"}};
    out.push_back(session);

    DictView role = declareView("ROLE_ROLE_PRIVS", "");
    role.sourceFn = [](const DictSession &s) {
        return "SELECT g.* FROM \"vn$grants\" g WHERE " + std::string(kGrantIsRole) + " AND g.grantee IN (" +
               rolesOfSession(s) + ")";
    };
    role.cols = {{"ROLE", dictVarchar(30), "grantee"},
                 {"GRANTED_ROLE", dictVarchar(30), "privilege"},
                 {"ADMIN_OPTION", dictVarchar(3), kRoleAdmin}};
    out.push_back(role);

    // Grants on whole objects and on some of their columns alike.
    DictView tab = declareView("ROLE_TAB_PRIVS", "");
    tab.sourceFn = [](const DictSession &s) {
        const std::string roles = rolesOfSession(s);
        return "SELECT grantee, owner, name, NULL AS column_name, privilege, grantable FROM \"vn$objgrants\" "
               "WHERE grantee IN (" + roles + ") UNION ALL SELECT grantee, owner, name, column_name, privilege, "
               "grantable FROM \"vn$colgrants\" WHERE grantee IN (" + roles + ")";
    };
    tab.cols = {{"ROLE", dictVarchar(30), "grantee"},
                {"OWNER", dictVarchar(30), "owner"},
                {"TABLE_NAME", dictVarchar(30), "name"},
                {"COLUMN_NAME", dictVarchar(30), "column_name"},
                {"PRIVILEGE", dictVarchar(40), "privilege"},
                {"GRANTABLE", dictVarchar(3), kReceivedGrantable}};
    out.push_back(tab);
}

// A privilege's flag: 2 granted with the grant option, 1 granted, else 0.
std::string privilegeFlag(const std::string &privilege)
{
    return "max(CASE WHEN privilege = '" + privilege + "' THEN CASE grantable WHEN 1 THEN 2 ELSE 1 END ELSE 0 END)";
}

// Y, or G with the grant option, or N.
std::string flagLetter(const std::string &flag)
{
    return "CASE " + flag + " WHEN 2 THEN 'G' WHEN 1 THEN 'Y' ELSE 'N' END";
}

// The grants of one grantee, object and grantor in one row: a grant on the
// whole object shows as Y (G with the grant option); UPDATE and REFERENCES
// are A on the whole object (G with the grant option) and S when granted on
// some of its columns only.
void privilegeFlagViews(std::vector<DictView> &out)
{
    // The grants the user made, received (himself, PUBLIC or his roles) or
    // that are on his objects.
    const auto seen = [](const DictSession &s) {
        std::string grantees;
        for (const std::string &g : s.grantees)
            grantees += (grantees.empty() ? "" : ", ") + sqlString(g);
        return "(grantee IN (" + (grantees.empty() ? std::string("NULL") : grantees) + ") OR owner = " +
               sqlString(s.user) + " OR grantor = " + sqlString(s.user) + ")";
    };
    DictView t = declareView("TABLE_PRIVILEGES", "");
    t.sourceFn = [seen](const DictSession &s) {
        std::string sql = "SELECT grantee, owner, name, grantor";
        for (const char *p : {"SELECT", "INSERT", "DELETE", "UPDATE", "REFERENCES", "ALTER", "INDEX"})
            sql += ", " + privilegeFlag(p) + " AS \"" + p + "\"";
        // Column grants count only as some columns' UPDATE or REFERENCES.
        sql += ", max(privilege = 'COLUMN UPDATE') AS some_update, max(privilege = 'COLUMN REFERENCES') AS "
               "some_references FROM (SELECT grantee, owner, name, grantor, privilege, grantable FROM "
               "\"vn$objgrants\" UNION ALL SELECT grantee, owner, name, grantor, 'COLUMN ' || privilege, 0 FROM "
               "\"vn$colgrants\") "
               "WHERE " + seen(s) + " GROUP BY grantee, owner, name, grantor";
        return sql;
    };
    auto wholeOrSome = [](const std::string &p, const std::string &some) {
        return "CASE \"" + p + "\" WHEN 2 THEN 'G' WHEN 1 THEN 'A' ELSE CASE " + some + " WHEN 1 THEN 'S' "
               "ELSE 'N' END END";
    };
    t.cols = {{"GRANTEE", dictVarchar(30), "grantee"},
              {"OWNER", dictVarchar(30), "owner"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"GRANTOR", dictVarchar(30), "grantor"},
              {"SELECT_PRIV", dictVarchar(1), flagLetter("\"SELECT\"")},
              {"INSERT_PRIV", dictVarchar(1), flagLetter("\"INSERT\"")},
              {"DELETE_PRIV", dictVarchar(1), flagLetter("\"DELETE\"")},
              {"UPDATE_PRIV", dictVarchar(1), wholeOrSome("UPDATE", "some_update")},
              {"REFERENCES_PRIV", dictVarchar(1), wholeOrSome("REFERENCES", "some_references")},
              {"ALTER_PRIV", dictVarchar(1), flagLetter("\"ALTER\"")},
              {"INDEX_PRIV", dictVarchar(1), flagLetter("\"INDEX\"")},
              {"CREATED", dictVarchar(0), "NULL"}};
    out.push_back(t);

    DictView c = declareView("COLUMN_PRIVILEGES", "");
    c.sourceFn = [seen](const DictSession &s) {
        std::string sql = "SELECT grantee, owner, name, column_name, grantor";
        for (const char *p : {"INSERT", "UPDATE", "REFERENCES"})
            sql += ", " + privilegeFlag(p) + " AS \"" + p + "\"";
        return sql + " FROM \"vn$colgrants\" WHERE " + seen(s) +
               " GROUP BY grantee, owner, name, column_name, grantor";
    };
    c.cols = {{"GRANTEE", dictVarchar(30), "grantee"},
              {"OWNER", dictVarchar(30), "owner"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"},
              {"GRANTOR", dictVarchar(30), "grantor"},
              {"INSERT_PRIV", dictVarchar(1), flagLetter("\"INSERT\"")},
              {"UPDATE_PRIV", dictVarchar(1), flagLetter("\"UPDATE\"")},
              {"REFERENCES_PRIV", dictVarchar(1), flagLetter("\"REFERENCES\"")},
              {"CREATED", dictVarchar(0), "NULL"}};
    out.push_back(c);
}

} // namespace

std::string systemGrantRows(const DictSession &s)
{
    // The DBA role holds every privilege a role may hold, with the admin
    // option: the privilege checks take its holders for holders of any.
    std::string dbaHolds;
    for (const auto &[number, name] : releasePrivileges(s.version))
        if (name != "SYSDBA" && name != "SYSOPER" && name != "UNLIMITED TABLESPACE")
            dbaHolds += (dbaHolds.empty() ? "('" : ", ('") + name + "')";
    return "WITH dba_holds(privilege) AS (VALUES " + dbaHolds +
           ") SELECT g.grantee, g.privilege, g.admin FROM \"vn$grants\" g WHERE NOT " + kGrantIsRole +
           " AND NOT (g.grantee = 'DBA' AND g.privilege IN dba_holds) "
           "UNION ALL SELECT 'DBA', privilege, 1 FROM dba_holds";
}

void addGrantViews(std::vector<DictView> &out)
{
    receivedGrantViews(out);
    roleGrantViews(out);
    privilegeFlagViews(out);
}

} // namespace vnsim
