#pragma once
// What the files of the built-in functions share.
#include "engine/types/values.h"

#include <exception>

struct sqlite3_context;

namespace vnsim {

// a op b for the arithmetic operators (+ - * /), dates and intervals
// included, as the operator's function answers it.
V numericResult(const V &a, const V &b, char op);

// A function's failure as SQLite reports it: Oracle's record, or an
// internal error for anything else.
void failedCall(sqlite3_context *ctx, const std::exception &e);

} // namespace vnsim
