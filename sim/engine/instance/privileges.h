#pragma once
// Oracle's system privileges per release, as SYSTEM_PRIVILEGE_MAP lists
// them: GRANT accepts exactly these names, and the DBA role holds them.

#include <string>
#include <vector>

namespace vnsim {

struct SystemPrivilege {
    int number;       // PRIVILEGE of SYSTEM_PRIVILEGE_MAP (negative)
    const char *name; // NAME
    int since;        // first release that has it (V, 100200 for 10.2)
};

// Every privilege of every release, in SYSTEM_PRIVILEGE_MAP's order.
const std::vector<SystemPrivilege> &systemPrivilegeMap();
// Whether the release `version` knows the privilege (CREATE SNAPSHOT and its
// relatives stay valid names after materialized views took their numbers).
bool isSystemPrivilege(const std::string &name, int version);

// Packages SYS supplies in the release (EXECUTE on them may be granted).
bool suppliedPackage(const std::string &name, int version);
// Every supplied package with the release it first appears in.
const std::vector<std::pair<const char *, int>> &suppliedPackages();

} // namespace vnsim
