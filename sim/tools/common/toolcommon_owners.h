#pragma once
// The owner names of a dump's DDL that imp maps into the users it imports
// into (FROMUSER to TOUSER).

#include <map>
#include <string>

namespace vnsim::tools
{

// `ddl` with each user of `owners` (as the dictionary names it) that
// qualifies an object's name, quoted or not and in any case, replaced by
// the user it maps to, quoted. Literals, comments, a member after a dot and
// a bind variable are left alone. Where the statement also uses the name
// for something of its own (an alias, a parameter, a column), only the
// names it creates and acts on are taken for the owner: the object's own
// name, a trigger's or an index's table after ON, a synonym's target.
// A text it cannot read to its end (an open literal) stays as it is.
std::string mapOwners(const std::string &ddl, const std::map<std::string, std::string> &owners);

} // namespace vnsim::tools
