#pragma once
// LOB storage in the catalogue. Every CLOB, NCLOB and BLOB column of a table
// has a LOB segment and a LOB index. Their names and parameters are those
// the table's LOB (c) STORE AS clauses gave, else the system's
// (SYS_LOB<table object id>C<column id>$$ and SYS_IL...).
//
//   vn$lobs  one row per LOB column given storage: object_id of the table,
//            column_name, segment_name and index_name ('' for the system's
//            names), attrs (JSON: tablespace, chunk, pctversion, retention,
//            freepools, cache Y | N | CACHEREADS, logging YES | NO, in_row
//            YES | NO, and the keys of the STORAGE clause)

#include <sqlite3.h>

#include <string>

namespace vnsim {

void ensureLobSchema(sqlite3 *db);

// A SELECT of every LOB column of every table: owner, table_name,
// column_name, column_id, object_id (the table's), segment_name,
// index_name, attrs (the LOB's) and oattrs (the table's).
std::string lobRows();

} // namespace vnsim
