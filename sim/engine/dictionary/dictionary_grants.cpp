// The grants a user received (ALL_/USER_TAB_PRIVS_RECD, COL_PRIVS_RECD),
// the system privileges granted (DBA_ and USER_SYS_PRIVS) and what the roles
// he has hold (ROLE_SYS_PRIVS, ROLE_TAB_PRIVS, ROLE_ROLE_PRIVS).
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
           "UNION ALL SELECT 'DBA', privilege, 1 FROM dba_holds "
           "UNION ALL SELECT u.name, 'UNLIMITED TABLESPACE', 0 FROM \"vn$users\" u WHERE u.is_role = 0 AND "
           "EXISTS (SELECT 1 FROM \"vn$grants\" r WHERE r.grantee = u.name AND r.privilege IN ('DBA', 'RESOURCE')) "
           "AND NOT EXISTS (SELECT 1 FROM \"vn$grants\" x WHERE x.grantee = u.name AND "
           "x.privilege = 'UNLIMITED TABLESPACE')";
}

void addGrantViews(std::vector<DictView> &out)
{
    receivedGrantViews(out);
    roleGrantViews(out);
}

} // namespace vnsim
