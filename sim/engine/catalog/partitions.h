#pragma once
// Partitioned tables and indexes in the catalogue.
//
// Rows of a partitioned table live in its one engine table; the partition
// a row belongs to follows from its key values and the bounds recorded
// here, so that queries and DML of one partition see its rows, and an
// INSERT or UPDATE whose key maps to no partition fails (engine triggers).
//
//   vn$partobjs    one row per partitioned table or index (object_id):
//                  kind TABLE | INDEX, method RANGE | LIST | HASH, keys
//                  (comma list), sub_method and sub_keys ('' when not
//                  composite), locality LOCAL | GLOBAL (indexes), attrs
//                  (default physical attributes as JSON)
//   vn$partitions  one row per partition (parent '') and subpartition
//                  (parent = its partition's name): part_id (its own object
//                  id), position (1-based within the table or partition),
//                  high_value (Oracle's text), bound (JSON array of the
//                  bound values: "M" MAXVALUE, "D" DEFAULT, "N" NULL,
//                  "t..." text, "b<hex>" an encoded value), attrs (JSON)

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vnsim {

// The items of a comma list, as the catalogue keeps key columns.
std::vector<std::string> splitList(const std::string &all);

void ensurePartitionSchema(sqlite3 *db);

// The partition (sub = false) or subpartition `name` of table `objectId` as
// a SQL condition over the key columns, each written by colRef; nullopt when
// the table has no such partition.
std::optional<std::string> partitionCondition(sqlite3 *db, int64_t objectId, const std::string &name, bool sub,
                                              const std::function<std::string(const std::string &)> &colRef);

// The position (1-based) of the partition of a row as SQL over colRef, NULL
// when the row maps to no partition; with `sub`, the position of the
// subpartition within that partition.
std::string partitionPosition(sqlite3 *db, int64_t objectId, bool sub,
                              const std::function<std::string(const std::string &)> &colRef);

// After every DDL: the routing triggers of partitioned tables in step with
// their partitions and row movement, and the partitions of dropped objects
// forgotten.
void refreshPartitions(sqlite3 *db);

// Segments of partitions and subpartitions for the storage model (the
// columns of segmentRows plus partition_name).
std::string partitionSegmentRows();

class Db;

// A partition (?3 = 'P') or subpartition (?3 = 'S') of the object, as a
// condition on "vn$partitions".
inline const std::string kPartOrSub = "((?3 = 'S' AND parent <> '') OR (?3 = 'P' AND parent = ''))";

// Recorded bound values (a JSON array of encoded values) and their order:
// values, then NULL, then MAXVALUE.
std::vector<std::string> boundOf(Db &d, const std::string &json);
int compareBounds(const std::vector<std::string> &a, const std::vector<std::string> &b);

// RENAME [SUB]PARTITION of a table or index: false when it has none of that
// name. A partition's subpartitions follow it to the new name.
bool renamePartition(Db d, const std::string &id, const std::string &from, const std::string &to, bool sub);

// Partition maintenance and moves without UPDATE INDEXES leave indexes whose
// entries no longer match the rows UNUSABLE until rebuilt: every index of the
// table (globalOnly = false), or only its global ones (not partitioned, or
// partitioned on their own), whose every partition is marked. An
// index-organized table's indexes reach rows by key and are left alone.
void markIndexesUnusable(Db d, const std::string &owner, const std::string &table, bool globalOnly);
// The local index (sub)partitions of one table (sub)partition made UNUSABLE,
// or usable again.
void markLocalIndexPartitions(Db d, const std::string &tablePartId, bool unusable);

} // namespace vnsim
