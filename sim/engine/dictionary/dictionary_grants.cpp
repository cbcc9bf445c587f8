// The grants a user received (ALL_/USER_TAB_PRIVS_RECD, COL_PRIVS_RECD)
// and what the roles he has hold (ROLE_SYS_PRIVS, ROLE_TAB_PRIVS,
// ROLE_ROLE_PRIVS).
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
        return "SELECT g.* FROM \"vn$grants\" g WHERE NOT " + std::string(kGrantIsRole) + " AND g.grantee IN (" +
               rolesOfSession(s) + ")";
    };
    sys.cols = {{"ROLE", dictVarchar(30), "grantee"},
                {"PRIVILEGE", dictVarchar(40), "privilege"},
                {"ADMIN_OPTION", dictVarchar(3), kRoleAdmin}};
    out.push_back(sys);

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

void addGrantViews(std::vector<DictView> &out)
{
    receivedGrantViews(out);
    roleGrantViews(out);
}

} // namespace vnsim
