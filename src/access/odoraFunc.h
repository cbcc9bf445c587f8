#pragma once

// The functions that filter, constraint and default expressions may call.

#include "access/dbtypes.h"
#include "access/dbvalue.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace vn::access
{

class TOCIExpression;

// Scope of a value: whether it depends on the record, is an aggregate or a
// constant. 0 in a function descriptor means "as the argument ScopeArg".
enum TOCIExprScope : quint8 { esFromArg = 0, esRecord = 1, esAggregate = 2, esConstant = 3 };

inline constexpr int kOCIFuncNoLimit = 2147483647;

// The routine behind a function: evaluated arguments in, result out.
using TOCIFuncProc = void (*)(const QVariantList &args, const TOCIExpression &expr,
                              QVariant &result);

struct TOCIFuncDesc {
    quint8 Scope = esRecord;
    int ScopeArg = -1;                                 // 0-based; -1 none
    vn::db::TFieldType ResultType = vn::db::ftUnknown; // ftUnknown: as argument ResultTypeArg
    int ResultTypeArg = -1;                            // 0-based; -1 none
    int MinArgs = 0;
    int MaxArgs = 0;
    TOCIFuncProc Proc = nullptr;
    // A null argument (null or empty text) makes the result null without
    // calling Proc. Off for the routines with their own null rules.
    bool NullIn = true;
};

// Builds the table on first use; safe from several threads.
void InitOCIFilterFunctions();
// Index of an upper- or lower-case name, -1 when no such function.
int OCIFindFilterFunction(const QString &name);
const TOCIFuncDesc &OCIFilterFunction(int index);
QString OCIFilterFunctionName(int index);
int OCIFilterFunctionCount();

// The clock of SYSDATE and its synonyms; tests set a fixed one. An empty
// function restores the system clock.
void SetOCIFilterClock(std::function<vn::db::TDateTime()> now);
vn::db::TDateTime OCIFilterNow();

} // namespace vn::access
