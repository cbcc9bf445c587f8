// vn_single_row: the value of a scalar subquery, which Oracle refuses to
// choose when the subquery finds more than one row.
#include "engine/sql/functions_p.h"

#include <sqlite3.h>

namespace vnsim {

namespace {

struct SingleRowState {
    sqlite3_value *first = nullptr;
    bool seen = false;
    bool many = false;
};

void singleRowStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<SingleRowState *>(sqlite3_aggregate_context(ctx, sizeof(SingleRowState)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    if (s->seen) {
        s->many = true;
        return;
    }
    s->seen = true;
    s->first = sqlite3_value_dup(argv[0]);
}

void singleRowFinal(sqlite3_context *ctx)
{
    auto *s = static_cast<SingleRowState *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->seen)
        return sqlite3_result_null(ctx);
    if (s->many)
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
    else
        sqlite3_result_value(ctx, s->first);
    sqlite3_value_free(s->first);
    s->first = nullptr;
}

} // namespace

void registerSingleRow(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "vn_single_row", 1, SQLITE_UTF8, nullptr, nullptr, singleRowStep,
                               singleRowFinal, nullptr);
}

} // namespace vnsim
