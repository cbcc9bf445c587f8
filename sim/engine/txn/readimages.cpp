// What other sessions read of the rows a transaction changed: the rows as
// they were before, from its undo records (a record a row, or the rows of a
// pack), for queries, for write consistency and for LOBs.
#include "engine/txn/session.h"
#include "engine/instance/undo.h"

namespace vnsim {

namespace {
// The condition on records u that gives the rows other transactions changed
// as they were before: each row's first record in its transaction, unless
// that transaction inserted the row (by a record of its own, or within a
// run of inserted rows, whose record names the run's first row and its last
// as the image), or a pack of its records holds the row (the pack came
// first). The row's records are found by the row ("+" keeps SQLite from
// going through all the transaction's records instead), and the run or pack
// it may stand in among the runs or packs alone: each a step, however many
// records.
std::string othersFirstImages()
{
    return " AND u.txn <> vn_txn() AND u.kind NOT IN ('I', 'P') AND u.seq = (SELECT min(v.seq) FROM "
           "main.\"vn$undo\" v WHERE v.tab = u.tab AND v.rid = u.rid AND +v.txn = u.txn) AND coalesce((SELECT "
           "i.img >= u.rid AND i.txn = u.txn AND i.seq < u.seq FROM main.\"vn$undo\" i WHERE i.tab = u.tab AND "
           "i.rid < u.rid AND i.kind = 'I' AND i.img < '' ORDER BY i.rid DESC LIMIT 1), 0) = 0 AND coalesce((SELECT "
           "vn_packlast(p.img, p.rid) >= u.rid AND p.txn = u.txn FROM main.\"vn$undo\" p WHERE p.tab = u.tab AND "
           "p.rid <= u.rid AND p.kind = 'P' ORDER BY p.rid DESC LIMIT 1), 0) = 0";
}

// The rows of table `tab` (an SQL string) other transactions changed, as
// they were before, as (txn, rid, img): first records, and the rows of
// packs, always first. Rows the query `notIn` gives are left out.
std::string othersImagesSql(const std::string &tab, const std::string &notIn = "")
{
    auto only = [&](const std::string &rid) { return notIn.empty() ? notIn : " AND " + rid + " NOT IN (" + notIn + ")"; };
    return "SELECT u.txn AS txn, u.rid AS rid, u.img AS img FROM main.\"vn$undo\" u WHERE u.tab = " + tab +
           othersFirstImages() + only("u.rid") +
           " UNION ALL SELECT u.txn, k.rid, k.img FROM main.\"vn$undo\" u, vn_pack(u.img, u.rid, u.tab, u.txn) k WHERE u.tab = " +
           tab + " AND u.kind = 'P' AND u.txn <> vn_txn()" + only("k.rid");
}
} // namespace

bool SessionImpl::committedMatches(const std::string &table, const std::string &where,
                                   const std::vector<Value> &vals)
{
    auto others = changedByOthers();
    if (table.rfind("vn$gtt.", 0) == 0 || std::find(others.begin(), others.end(), table) == others.end())
        return false;
    std::string cols;
    int i = 0;
    for (const std::string &c : tableColumns(db_, "main", table)) {
        cols += "vn_img(f.img, " + std::to_string(i) + ") AS " + quoteIdent(c) + ", ";
        ++i;
    }
    // A condition that cannot stand over the records (it names the table
    // itself) finds nothing: the holders are waited for all the same.
    firstRowOverImages("SELECT \"vn$t\".\"vn$txn\", \"vn$t\".\"vn$rid\" FROM (SELECT " + cols +
                           "f.txn AS \"vn$txn\" FROM (" + othersImagesSql(sqlString(table)) + ") AS f) AS \"vn$t\"" +
                           where + " LIMIT 1",
                       vals, [&](sqlite3_stmt *st) {
                           conflictHolder_ = uint64_t(sqlite3_column_int64(st, 0));
                           conflictTable_ = table;
                           conflictRow_ = sqlite3_column_int64(st, 1);
                           conflicted_ = true;
                       });
    return conflicted_;
}

bool SessionImpl::firstRowOverImages(const std::string &sql, const std::vector<Value> &vals,
                                     const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    for (size_t k = 0; k < vals.size() && k < size_t(sqlite3_bind_parameter_count(st)); ++k)
        bindValue(st, int(k + 1), vals[k]);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    if (found && row)
        row(st);
    sqlite3_finalize(st);
    return found;
}

bool SessionImpl::committedLob(const LobRef &lob, std::string &content)
{
    if (!rowMode_ || lobRowLocked(lob))
        return false;
    auto others = changedByOthers();
    const bool held = std::find(others.begin(), others.end(), lob.table) != others.end();
    if (!held && !serializable_)
        return false;
    const std::vector<std::string> cols = tableColumns(db_, "main", lob.table);
    const auto col = std::find(cols.begin(), cols.end(), lob.column);
    if (col == cols.end())
        return false;
    bool found = false;
    // A serializable snapshot reads a row committed since as it was kept.
    if (serializable_)
        Db(db_).query("SELECT vn_img(k.img, " + std::to_string(col - cols.begin()) + ") FROM (" +
                          keptImagesSql(sqlString(lob.table)) + ") AS k WHERE k.rid = " + std::to_string(lob.row),
                      {}, [&](sqlite3_stmt *st) {
                          content = columnV(st, 0).str;
                          found = true;
                      });
    if (found || !held)
        return found;
    const std::string tab = sqlString(lob.table), row = std::to_string(lob.row),
                      column = std::to_string(col - cols.begin());
    Db(db_).query("SELECT vn_img(u.img, " + column + ") FROM main.\"vn$undo\" u WHERE u.tab = " + tab +
                      " AND u.rid = " + row + othersFirstImages() + " UNION ALL SELECT vn_img(vn_packimg(p.img, p.rid, " +
                      row + ", " + tab + ", p.txn), " + column + ") FROM (" + undoPackAtOrBelow(tab, row) +
                      ") AS p WHERE vn_packlast(p.img, p.rid) >= " + row + " AND p.txn <> vn_txn()",
                  {}, [&](sqlite3_stmt *st) {
                      content = columnV(st, 0).str;
                      found = true;
                  });
    return found;
}

int64_t SessionImpl::schemaVersion()
{
    SchemaSeen &s = schemaSeen_;
    unsigned dataVersion = 0;
    const bool versioned = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK;
    if (!versioned || !s.known || s.dataVersion != dataVersion || s.ddl != inst_->ddlGeneration()) {
        Db(db_).query("PRAGMA main.schema_version", {}, [&](sqlite3_stmt *st) { s.version = sqlite3_column_int64(st, 0); });
        s.known = versioned;
        s.dataVersion = dataVersion;
        s.ddl = inst_->ddlGeneration();
    }
    return s.version;
}

std::string SessionImpl::rowSourceKey()
{
    if (!beforeInsertRow_.first.empty())
        return "B" + std::to_string(beforeInsertRow_.second) + "," + beforeInsertRow_.first + ";" +
               rowSourceOfOthersKey();
    return rowSourceOfOthersKey();
}

std::string SessionImpl::rowSourceOfOthersKey()
{
    if (!rowMode_)
        return {};
    if (readOnly_)
        return "*";
    if (serializable_)
        return "*S";
    std::string key;
    for (const std::string &t : changedByOthers())
        key += t + ",";
    return key;
}

std::string SessionImpl::rowSource(const TableDef &def)
{
    std::string rows = rowSourceOfOthers(def);
    if (def.kind != "TABLE" || beforeInsertRow_.first.empty() ||
        beforeInsertRow_.first != storeName(def.owner, def.name))
        return rows;
    return "(SELECT * FROM " + (rows.empty() ? def.dataSql() : rows) + " WHERE \"vn$rid\" <> " +
           std::to_string(beforeInsertRow_.second) + ")";
}

std::string SessionImpl::rowSourceOfOthers(const TableDef &def)
{
    if (!rowMode_ || def.kind != "TABLE")
        return {};
    const std::string name = storeName(def.owner, def.name);
    if (!readOnly_ && !serializable_) {
        auto others = changedByOthers();
        if (std::find(others.begin(), others.end(), name) == others.end())
            return {};
    }
    std::string cols, kept;
    int i = 0;
    for (const std::string &c : tableColumns(db_, "main", name)) {
        cols += std::string(i ? ", " : "") + "vn_img(f.img, " + std::to_string(i) + ") AS " + quoteIdent(c);
        if (serializable_)
            kept += std::string(i ? ", " : "") + "vn_img(k.img, " + std::to_string(i) + ") AS " + quoteIdent(c);
        ++i;
    }
    const std::string tab = sqlString(name);
    // A serializable snapshot also reads the rows changed and committed
    // since it began as they were kept.
    const std::string newer =
        serializable_
            ? "SELECT rid FROM main.\"vn$history\" WHERE tab = " + tab + " AND scn > vn_snapscn() AND kind <> 'X'"
            : "";
    if (serializable_ && snapshotSink_)
        snapshotSink_->push_back(name);
    // A record of inserted rows names the last row of their run as its image.
    return "(SELECT * FROM " + def.dataSql() +
           " WHERE \"vn$rid\" NOT IN (WITH RECURSIVE \"vn$run\"(rid, last) AS (SELECT rid, img FROM "
           "main.\"vn$undo\" WHERE tab = " +
           tab + " AND txn <> vn_txn() AND kind = 'I' AND img < '' UNION ALL SELECT rid + 1, last "
                 "FROM \"vn$run\" WHERE rid < last) SELECT rid FROM main.\"vn$undo\" WHERE tab = " +
           tab + " AND txn <> vn_txn() UNION ALL SELECT rid FROM \"vn$run\" UNION ALL SELECT k.rid FROM "
                 "main.\"vn$undo\" u, vn_pack(u.img, u.rid) k WHERE u.tab = " +
           tab + " AND u.kind = 'P' AND u.txn <> vn_txn()" + (newer.empty() ? "" : " UNION ALL " + newer) +
           ") UNION ALL SELECT " + cols + " FROM (" + othersImagesSql(tab, newer) +
           ") AS f" + (newer.empty() ? ")" : " UNION ALL SELECT " + kept + " FROM (" + keptImagesSql(tab) + ") AS k)");
}

} // namespace vnsim
