// The session's side of the database's change number (instance/scn.h): what
// its commits stamp, and ORA_ROWSCN as the session sees it. Oracle gives no
// number for a row the session's own open transaction changed or locked
// (NULL until it ends); here that holds for the whole table, the unit the
// numbers are kept by.
#include "engine/instance/scn.h"
#include "engine/txn/session.h"

#include <cstring>

namespace vnsim {

void SessionImpl::registerTransactionFunctions(sqlite3 *db)
{
    // vn_rowscn(table): the table's number is looked up once a run of the
    // statement (kept with its constant argument), not once a row.
    sqlite3_create_function_v2(
        db, "vn_rowscn", 1, SQLITE_UTF8, this,
        [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            auto *s = static_cast<SessionImpl *>(sqlite3_user_data(ctx));
            const unsigned char *text = sqlite3_value_text(argv[0]);
            if (!text) {
                sqlite3_result_null(ctx);
                return;
            }
            const std::string table(reinterpret_cast<const char *>(text));
            if (s->changedInTransaction(table)) {
                sqlite3_result_null(ctx);
                return;
            }
            if (auto *kept = static_cast<int64_t *>(sqlite3_get_auxdata(ctx, 0))) {
                sqlite3_result_int64(ctx, *kept);
                return;
            }
            try {
                const int64_t scn = tableScn(sqlite3_context_db_handle(ctx), table);
                sqlite3_result_int64(ctx, scn);
                sqlite3_set_auxdata(ctx, 0, new int64_t(scn), [](void *p) { delete static_cast<int64_t *>(p); });
            } catch (const OraError &e) {
                sqlite3_result_error(ctx, e.message.c_str(), -1);
            }
        },
        nullptr, nullptr, nullptr);
    // vn_current_scn(): the database's number now, as V$DATABASE shows it.
    sqlite3_create_function_v2(
        db, "vn_current_scn", 0, SQLITE_UTF8, this,
        [](sqlite3_context *ctx, int, sqlite3_value **) {
            try {
                sqlite3_result_int64(ctx, static_cast<SessionImpl *>(sqlite3_user_data(ctx))->currentScn());
            } catch (const OraError &e) {
                sqlite3_result_error(ctx, e.message.c_str(), -1);
            }
        },
        nullptr, nullptr, nullptr);
    if (rowMode_)
        return;
    // Serialised writers keep no records that would name the tables.
    sqlite3_update_hook(
        db,
        [](void *self, int, const char *schema, const char *table, sqlite3_int64) {
            auto *s = static_cast<SessionImpl *>(self);
            if (std::strcmp(schema, "main") == 0 && std::strncmp(table, "vn$", 3) != 0)
                s->serialTables_.insert(table);
        },
        this);
}

bool SessionImpl::changedInTransaction(const std::string &table) const
{
    return rowMode_ ? txn_ && fileTables_.count(table) : inTxn_ && serialTables_.count(table);
}

int64_t SessionImpl::currentScn() const
{
    // Not through the session's own connection, whose transaction (READ
    // ONLY, serializable) may keep an older snapshot: the number is the
    // database's now, as Oracle's is.
    return inst_->currentScn();
}

} // namespace vnsim
