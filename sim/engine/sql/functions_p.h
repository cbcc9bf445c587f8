#pragma once
// What the files of the built-in functions share.
#include "engine/types/values.h"

#include <exception>

struct sqlite3_context;

namespace vnsim {

// a op b for the arithmetic operators (+ - * /), dates and intervals
// included, as the operator's function answers it.
V numericResult(const V &a, const V &b, char op);

// An operand of an arithmetic operator as a SmallNumber: a stored number
// of few digits, or an integer SQLite computed (LEVEL, ROWNUM) as
// fromSqlite would read it; false for anything else.
bool smallOperand(sqlite3_value *v, SmallNumber &out);

// v as the function's result, in encodeNumber's bytes.
void resultSmallNumber(sqlite3_context *ctx, const SmallNumber &v);

// vn_sum and vn_avg on a connection (sql/sums.cpp).
void registerSumFunctions(sqlite3 *db);

// A function's failure as SQLite reports it: Oracle's record, or an
// internal error for anything else.
void failedCall(sqlite3_context *ctx, const std::exception &e);

} // namespace vnsim
