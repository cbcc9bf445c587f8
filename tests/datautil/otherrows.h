#pragma once

// The rows of a query on a named connection (the tests' second session):
// each row's fields joined by "|", NULL read as "<null>".

#include "access/odoraQuery.h"

#include <QStringList>

namespace datagentest
{

inline QStringList RowsOf(const QString &databaseName, const QString &sql)
{
    vn::access::TvnOraQuery q;
    q.SetDatabaseName(databaseName);
    q.SetSQLText(sql);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << (q.Fields()[i]->IsNull() ? QStringLiteral("<null>") : q.Fields()[i]->AsString());
        out << row.join(u'|');
    }
    return out;
}

} // namespace datagentest
