#pragma once
// The DDL of a schema's objects, read back from the dictionary views, and
// the quoting both export and import use.

#include "common/toolcommon_dump.h"
#include "common/toolcommon_oci.h"

#include <string>
#include <vector>

namespace vnsim::tools
{

// "NAME" with inner double quotes doubled.
std::string quoteName(const std::string &name);
// 'text' with inner single quotes doubled.
std::string quoteText(const std::string &text);

struct TableShape {
    std::string ddl;                 // CREATE TABLE without owner
    std::vector<DumpColumn> columns; // in column order, with the kind rows travel as
    std::string select;              // the row query, each cell as text
    // What the dump cannot carry of the table ("organization index"): the
    // copy an import makes lacks it, and the export says so.
    std::vector<std::string> lost;
};

// The table's CREATE TABLE, columns and row query; throws OraFailure.
TableShape describeTable(Connection &c, const std::string &owner, const std::string &table);

// ALTER TABLE ... ADD CONSTRAINT for its keys and checks (not the
// NOT NULL checks CREATE TABLE already carries); foreign keys apart, since
// they must wait for every table they may reference.
std::vector<std::string> tableConstraints(Connection &c, const std::string &owner,
                                          const std::string &table, bool foreign);
// CREATE INDEX for the indexes no key constraint makes.
std::vector<std::string> tableIndexes(Connection &c, const std::string &owner,
                                      const std::string &table);
// GRANT for each object privilege the owner gave on the object (a table,
// view, sequence or unit of code) and on its columns, with the grant option.
std::vector<std::string> objectGrants(Connection &c, const std::string &owner,
                                      const std::string &object);
std::vector<std::string> tableComments(Connection &c, const std::string &owner,
                                       const std::string &table);

// Schema objects of the other kinds, in an order in which they can be made;
// with `grants`, each kind's DDL is followed by the grants on its objects.
std::vector<std::string> schemaSequences(Connection &c, const std::string &owner, bool grants);
std::vector<std::string> schemaSynonyms(Connection &c, const std::string &owner);
std::vector<std::string> schemaViews(Connection &c, const std::string &owner, bool grants);
// Stored code, triggers apart.
std::vector<std::string> schemaCode(Connection &c, const std::string &owner, bool grants);
// Triggers, a disabled one followed by the ALTER TRIGGER that disables it
// again once made.
std::vector<std::string> schemaTriggers(Connection &c, const std::string &owner);

// The value expression an INSERT binds a cell of `kind` with.
std::string bindExpression(char kind, size_t position);

} // namespace vnsim::tools
