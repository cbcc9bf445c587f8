#pragma once
// The owner names of a dump's DDL that imp maps into the users it imports
// into (FROMUSER to TOUSER).

#include <map>
#include <string>

namespace vnsim::tools
{

// `ddl` with the owner of the object it creates, when it is a user of
// `owners` (as the dictionary names it), quoted or not and in any case,
// replaced by the user it maps to, quoted; an index's table after ON goes
// with it. Every other schema name of the definition (a trigger's table, a
// synonym's target, what code or a view's query names, a foreign key's
// parent) stays as written, as Oracle's import leaves it. A text it cannot
// read to its end (an open literal) stays as it is.
std::string mapOwners(const std::string &ddl, const std::map<std::string, std::string> &owners);

} // namespace vnsim::tools
