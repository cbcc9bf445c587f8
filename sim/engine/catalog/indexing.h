#pragma once
// Index keys beyond plain ascending columns, and optimizer statistics.
//
// Function-based indexes: an expression key (or a descending column, which
// Oracle stores the same way) gets a hidden virtual column SYS_NCnnnnn$ of
// the table. Catalogue table vn$idxexprs holds one row per such key:
//   object_id (the index), position (1-based key position), table_owner,
//   table_name, column_name (SYS_NCnnnnn$), expr (Oracle's normalised text,
//   UPPER("ENAME")), type, size, prec, scale, type_text, internal_id.
// The engine index itself is a SQLite expression index, so uniqueness is
// enforced by the engine.
//
// Statistics: ANALYZE and DBMS_STATS compute them from the rows. Table and
// index figures live in vn$objects.attrs (num_rows, blocks ...), column
// figures in vn$colstats; the dictionary views read both.

#include "engine/sql/sql.h"

#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vnsim
{

class InstanceImpl;

// Creates vn$idxexprs and vn$colstats when missing.
void ensureIndexSchema(sqlite3 *db);

// One key of an index being created.
struct IndexKey {
    std::string column; // plain column key: its name
    std::string sql;    // SQLite text of the key (column or expression)
    std::string oracle; // Oracle's normalised expression text (expression keys)
    ColType t;          // type of an expression key
    bool desc = false;
    bool expression() const { return !oracle.empty(); }
};

// Oracle's stored form of an index expression: tokens [from, to) of the
// CREATE INDEX text, upper case, column names of `table` quoted, no blanks
// around operators. Throws ORA-01743 for what is not pure (SYSDATE, USER,
// ROWNUM, sequences) and ORA-00934 for aggregates.
// qualify: the stored form of a called name, given as written in one or two
// parts (F, SCOTT.F), as "SCOTT"."F" when it is a stored function, else empty.
std::string normaliseIndexExpression(
    const std::vector<Token> &t, size_t from, size_t to, const TableDef &table,
    const std::function<std::string(const std::vector<std::string> &)> &qualify = {});

// The SQLite form of a key expression usable in an expression index: the
// session-dependent conversions in their deterministic twins.
std::string indexableSql(const std::string &sql);

// The CREATE INDEX statements of a store table's engine indexes (those of
// CREATE INDEX, not the table's own UNIQUE or PRIMARY KEY), oldest first.
// Indexes of plain column keys are written from the engine's schema in
// memory; only one with an expression key or a WHERE needs its stored text,
// which SQLite finds by reading the definition of every object there is.
std::vector<std::string> storeIndexDefinitions(sqlite3 *db, const std::string &storeTable);

// Records the hidden columns of a new index (keys that are expressions or
// descending) and returns the key signature used to refuse a second index
// on the same list (ORA-01408).
std::string recordIndexKeys(sqlite3 *db, int64_t indexId, const TableDef &table,
                            const std::vector<IndexKey> &keys);
// Forgets the hidden columns of an index (DROP INDEX) and of indexes gone.
void dropIndexKeys(sqlite3 *db, const std::string &owner, const std::string &index);

// ---- statistics

struct StatsRequest {
    int64_t sampleRows = -1;   // -1: every row (COMPUTE)
    double samplePercent = -1; // ESTIMATE ... PERCENT / estimate_percent
    bool analyze = true; // ANALYZE fills EMPTY_BLOCKS, AVG_SPACE, CHAIN_CNT; DBMS_STATS zeroes them
    bool columns = true; // column statistics
    bool indexes = true; // the table's indexes too (ANALYZE TABLE, cascade)
};

void gatherTableStats(sqlite3 *db, const std::string &owner, const std::string &table,
                      const StatsRequest &r);
void gatherIndexStats(sqlite3 *db, const std::string &owner, const std::string &index,
                      const StatsRequest &r);
void deleteTableStats(sqlite3 *db, const std::string &owner, const std::string &table, bool columns,
                      bool indexes);
void deleteIndexStats(sqlite3 *db, const std::string &owner, const std::string &index);
// ANALYZE ... PARTITION (p) / SUBPARTITION (p) of the partitioned table or
// index `objectId` over the rows of `table`: the partition's NUM_ROWS (the
// rows its bounds take), SAMPLE_SIZE and LAST_ANALYZED, or none of them.
// ORA-02149 when the object has no such partition.
void gatherPartitionStats(sqlite3 *db, int64_t objectId, const std::string &owner,
                          const std::string &table, const std::string &partition, bool sub,
                          const StatsRequest &r);
void deletePartitionStats(sqlite3 *db, int64_t objectId, const std::string &partition, bool sub);

// ANALYZE INDEX ... [PARTITION (p) | SUBPARTITION (p)] VALIDATE STRUCTURE:
// the session's INDEX_STATS row, of the whole index or of one partition.
void validateIndexStructure(sqlite3 *db, const InstanceImpl *inst, int sid,
                            const std::string &owner, const std::string &index,
                            const std::string &partition = {}, bool sub = false);
void forgetIndexStats(const InstanceImpl *inst, int sid);
// After a DELETE or UPDATE (tokens t) that changed `rows` rows of table
// "OWNER.NAME": the index entries it deleted or changed, which INDEX_STATS
// counts in DEL_LF_ROWS until the index is built again.
void countDeletedEntries(sqlite3 *db, const std::string &table, const std::vector<Token> &t,
                         uint64_t rows);
// The entries such a statement deletes from one partition (or subpartition)
// of a partitioned index.
struct PartitionEntries {
    int64_t indexId = 0;
    std::string partition;
    bool sub = false;
    int64_t rows = 0;
};
// Before the statement runs, while its rows still hold the keys it removes:
// the entries it will delete from each index partition. countRows counts,
// for each condition over the table's columns, the rows the statement
// changes that meet it.
std::vector<PartitionEntries> partitionEntriesToDelete(
    sqlite3 *db, const std::string &table, const std::vector<Token> &t,
    const std::function<std::vector<int64_t>(const std::vector<std::string> &)> &countRows);
// At commit, added to each partition's DEL_LF_ROWS.
void countDeletedPartitionEntries(sqlite3 *db, const std::vector<PartitionEntries> &entries);

// What ANALYZE and DBMS_STATS need of the session.
class StatsHost
{
public:
    virtual ~StatsHost() = default;
    virtual sqlite3 *statsDb() = 0;
    virtual std::string statsUser() = 0;   // the session user
    virtual std::string statsSchema() = 0; // the current schema, for unqualified names
    virtual bool statsPrivilege(const std::string &priv) = 0;
    // Whether the user sees the object (own, granted or an ANY privilege).
    virtual bool statsVisible(const std::string &owner, const std::string &name,
                              const std::string &type) = 0;
    // Runs body as DDL (commits before and after).
    virtual void statsDdl(const std::function<void()> &body) = 0;
    virtual const InstanceImpl *statsInstance() = 0;
    virtual int statsSid() = 0;
};

// ANALYZE TABLE | INDEX | CLUSTER ... from token p (just after ANALYZE).
void runAnalyze(StatsHost &host, const std::vector<Token> &t, size_t p, int version);

// DBMS_STATS.<proc>(args) from PL/SQL: false when proc is not one of its
// procedures the release has. Arguments by position or by name.
struct StatsArg {
    std::string name; // upper case; empty for positional
    Value value;
};
bool callDbmsStats(StatsHost &host, const std::string &proc, const std::vector<StatsArg> &args,
                   int version);

} // namespace vnsim
