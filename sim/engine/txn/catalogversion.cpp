// The catalogue's version. What a session resolved against the catalogue
// (a statement's translation, a block's compile, a name looked up) stays
// good until DDL changes a name, a grant, a synonym or a definition, in
// this process or another one on the same file. This process's DDL moves
// the instance's DDL generation; every DDL also adds one, in its own
// transaction, to the count the file keeps in vn$meta ('catalog_version'),
// which other processes read. A session reads the count again only when
// the file changed since its last look (SQLite's data version), so that a
// look at an unchanged catalogue costs no query.
#include "engine/txn/session.h"

namespace vnsim {

namespace {
const char *const kCatalogVersionKey = "catalog_version";
} // namespace

void noteCatalogChange(sqlite3 *db)
{
    Db d(db);
    d.rows("INSERT INTO \"vn$meta\"(key, value) VALUES (?1, '1') ON CONFLICT(key) DO UPDATE SET value = "
           "CAST(value AS INTEGER) + 1",
           {kCatalogVersionKey});
}

uint64_t SessionImpl::catalogVersion()
{
    CatalogSeen &c = catalogSeen_;
    unsigned dataVersion = 0;
    const bool versioned = sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK;
    const uint64_t ddl = inst_->ddlGeneration();
    if (versioned && c.known && c.dataVersion == dataVersion && c.ddl == ddl)
        return c.version;
    int64_t stored = 0;
    Db(db_).query("SELECT CAST(value AS INTEGER) FROM \"vn$meta\" WHERE key = ?1", {Value::fromText(kCatalogVersionKey)},
                  [&](sqlite3_stmt *st) { stored = sqlite3_column_int64(st, 0); });
    // Inside DDL the catalogue changes before the generation moves on: a
    // look then holds for nothing after it.
    if (!c.looked || c.inDdl || ddlDepth_ > 0 || c.ddl != ddl || c.stored != stored)
        ++c.version;
    c.looked = true;
    c.inDdl = ddlDepth_ > 0;
    c.known = versioned && !c.inDdl;
    c.dataVersion = dataVersion;
    c.ddl = ddl;
    c.stored = stored;
    return c.version;
}

std::string SessionImpl::catalogText(const std::string &key, const std::function<std::string()> &look)
{
    CatalogAnswers &a = catalogAnswers_;
    const uint64_t version = catalogVersion();
    if (a.version != version || a.known.size() > 4096) {
        a.known.clear();
        a.version = version;
    }
    if (auto found = a.known.find(key); found != a.known.end())
        return found->second;
    std::string answer = look();
    // Inside DDL the catalogue changes before its version moves.
    if (ddlDepth_ == 0)
        a.known.emplace(key, answer);
    return answer;
}

bool SessionImpl::catalogAnswer(const std::string &key, const std::function<bool()> &look)
{
    return catalogText(key, [&] { return std::string(look() ? "1" : ""); }) == "1";
}

} // namespace vnsim
