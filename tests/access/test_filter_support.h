#pragma once

// Shared fixture of the filter, function and constraint tests: a small
// dataset of fruit records and helpers that evaluate an expression on one
// of them.

#include "memdataset.h"

#include "access/odoraFilter.h"
#include "access/odoraFilterHost.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <string>

namespace filtertest
{

using vn::access::TOCIFilterHost;
using FilterDataSet = TOCIFilterHost<MemDataSet>;

// Dates are wall-clock values in UTC, as the data-access base makes them.
inline QVariant dt(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QVariant(QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC));
}

// ID NAME PRICE BORN NOTE FLAG CODE
//  1 Apple    10.5 2024-01-15 10:00 "red fruit" true  A_1
//  2 apricot  20   2023-12-31       null        false A%2
//  3 null     null null             ""          null  B'3
//  4 Banana   5    2024-02-29       "yellow"    true  ABCDEF
inline std::unique_ptr<FilterDataSet> makeFruit()
{
    using namespace vn::db;
    auto ds =
        std::make_unique<FilterDataSet>(std::vector<MemDataSet::Column>{{"ID", ftInteger},
                                                                        {"NAME", ftString, 30},
                                                                        {"PRICE", ftFloat},
                                                                        {"BORN", ftDateTime},
                                                                        {"NOTE", ftMemo},
                                                                        {"FLAG", ftBoolean},
                                                                        {"CODE", ftString, 10}});
    ds->Name = QStringLiteral("Fruit");
    ds->AddRow({qint64(1), QStringLiteral("Apple"), 10.5, dt(2024, 1, 15, 10),
                QStringLiteral("red fruit"), true, QStringLiteral("A_1")});
    ds->AddRow({qint64(2), QStringLiteral("apricot"), 20.0, dt(2023, 12, 31), QVariant(), false,
                QStringLiteral("A%2")});
    ds->AddRow({qint64(3), QVariant(), QVariant(), QVariant(), QString(), QVariant(),
                QStringLiteral("B'3")});
    ds->AddRow({qint64(4), QStringLiteral("Banana"), 5.0, dt(2024, 2, 29), QStringLiteral("yellow"),
                true, QStringLiteral("ABCDEF")});
    return ds;
}

// Positions an open dataset on record `id` (1-based, no filter).
inline void goTo(vn::db::TDataSet &ds, int id)
{
    ds.First();
    ds.MoveBy(id - 1);
}

// The value of `text` on record `id`, or the error message.
struct Outcome {
    QVariant value;
    std::optional<QString> error;
    int position = -1;
};

inline Outcome evaluate(vn::db::TDataSet &ds, int id, const QString &text,
                        vn::access::TOCIParseOptions parseOptions = vn::access::poExpressions,
                        vn::db::TFilterOptions filterOptions = 0)
{
    Outcome out;
    try {
        goTo(ds, id);
        vn::access::TOCIExpressionParser parser;
        auto expr = parser.Parse(&ds, text, QString(), parseOptions, filterOptions);
        out.value = expr->Evaluate();
    } catch (const vn::access::EOCIFilterError &e) {
        out.error = e.message();
        out.position = e.Position();
    } catch (const vn::db::EDatabaseError &e) {
        out.error = e.message();
    }
    return out;
}

inline std::string show(const Outcome &o)
{
    if (o.error)
        return "error: " + o.error->toStdString();
    if (!o.value.isValid() || o.value.isNull())
        return "null";
    return std::string(o.value.typeName()) + ": " + o.value.toString().toStdString();
}

} // namespace filtertest
