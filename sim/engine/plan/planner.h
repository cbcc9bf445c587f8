#pragma once
// The optimizer as EXPLAIN PLAN shows it: a small cost-based planner over
// what the translator records of a statement (sql.h's PlanBlock) and the
// catalogue's indexes and statistics. It chooses access paths, join order and
// join methods with Oracle's I/O cost model, so that the plan follows the
// statement and the catalogue and an index that can serve a query lowers its
// cost.

#include "engine/sql/sql.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace vnsim {

// One row of a plan table.
struct PlanRow {
    int id = 0;
    int parentId = -1; // -1: none (the statement's row)
    int position = 0;
    int depth = 0;
    std::string operation, options;
    std::string objectOwner, objectName, objectType, objectAlias;
    int objectInstance = 0; // 0: none
    std::string optimizer;
    int searchColumns = 0;
    bool costed = false; // COST, CARDINALITY, BYTES, IO_COST, CPU_COST, TIME
    int64_t cost = 0, cardinality = 0, bytes = 0, ioCost = 0, cpuCost = 0, time = 0;
    bool hasBytes = false;
    std::string accessPredicates, filterPredicates, qblockName;
};

enum class PlanStatement { Select, Insert, Update, Delete, Merge, CreateTable };

struct PlanRequest {
    PlanStatement kind = PlanStatement::Select;
    std::shared_ptr<PlanBlock> plan; // the translation's (null: INSERT ... VALUES)
    std::string targetOwner, targetName; // the table changed or created
    int version = 0;                 // V of the profile
};

// The plan's rows in Oracle's order: ID 0 the statement, then the steps in
// preorder. db is the session's connection (catalogue, statistics, sizes).
std::vector<PlanRow> explainPlan(sqlite3 *db, const PlanRequest &request);

// Oracle's text of a condition (tokens [from, to)): "E"."DEPTNO"=:B1 style.
std::string predicateText(const std::vector<Token> &t, size_t from, size_t to);

} // namespace vnsim
