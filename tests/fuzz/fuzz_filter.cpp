// libFuzzer target: any text through the filter expression parser, and
// whatever parses evaluated on every record of a small dataset. Only the
// database error family may come out; anything else is a defect.

#include "../access/memdataset.h"

#include "access/odoraFilter.h"
#include "access/odoraFunc.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace vn::db;
using namespace vn::access;

namespace
{

MemDataSet &dataSet()
{
    static MemDataSet *ds = [] {
        SetOCIFilterClock(
            [] { return DateTimeFromQt(QDateTime(QDate(2024, 1, 31), QTime(13, 45))); });
        SetOCIFilterErrorHandler([](const std::exception &) {});
        auto *d = new MemDataSet(std::vector<MemDataSet::Column>{{"ID", ftInteger},
                                                                 {"NAME", ftString, 30},
                                                                 {"PRICE", ftFloat},
                                                                 {"BORN", ftDateTime},
                                                                 {"NOTE", ftMemo},
                                                                 {"FLAG", ftBoolean}});
        d->AddRow({qint64(1), QStringLiteral("Apple"), 10.5,
                   QDateTime(QDate(2024, 1, 15), QTime(10, 0)), QStringLiteral("red"), true});
        d->AddRow({qint64(2), QVariant(), QVariant(), QVariant(), QString(), QVariant()});
        d->AddRow({qint64(-3), QStringLiteral("a'b%_"), -1e300,
                   QDateTime(QDate(1, 1, 1), QTime(0, 0)), QStringLiteral("x"), false});
        d->Open();
        return d;
    }();
    return *ds;
}

void tryOne(MemDataSet &ds, const QString &text, TOCIParseOptions options,
            TFilterOptions filterOptions)
{
    std::unique_ptr<TOCIExpression> expr;
    try {
        TOCIExpressionParser parser;
        expr = parser.Parse(&ds, text, QStringLiteral("NAME"), options, filterOptions);
    } catch (const EDatabaseError &) {
        return;
    }
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const bool assign = options & poDefaultExpr;
        if (assign)
            ds.Edit();
        try {
            (void)expr->Evaluate();
        } catch (const EDatabaseError &) {
        }
        if (assign)
            ds.Cancel();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    MemDataSet &ds = dataSet();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    tryOne(ds, text, 0, 0);
    tryOne(ds, text, poExpressions, 0);
    tryOne(ds, text, poExpressions | poNatural, foCaseInsensitive);
    tryOne(ds, text, poExpressions | poDefaultExpr | poNatural, foNoPartialCompare);
    return 0;
}
