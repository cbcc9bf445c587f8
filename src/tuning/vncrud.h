#pragma once

// The table access matrix without its window: the distinct statements of
// trace files (their literals optionally replaced, so that runs differing
// only in constants count once), and the create, read, update and delete
// marks per table that the statements' plans give.

#include "sqltools/rexplan.h"
#include "tuning/vncrudtext.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace vn
{

class TfrmObject;

// Reads the statement blocks of one trace file into `list`, normalised when
// asked. Only "*** " time stamps open and close the reading gate (at or
// after the from-time opens it), also those after a block. `poll` runs
// first; a file that cannot be read adds nothing.
void ReadTraceStatements(const QString &path, TStatementList &list, bool normalize,
                         const QDateTime &fromTime, const std::function<void()> &poll = {});
void ReadTraceStatementsText(QByteArrayView text, TStatementList &list, bool normalize,
                             const QDateTime &fromTime);

// One row of the matrix: a table with exactly one of its marks set ("*",
// or "F" for a read by full scan) and the statement that gives it.
struct TCrudRow {
    QString Table, C, R, U, D, SQL;
    bool operator==(const TCrudRow &) const = default;
};

// The table an INSERT (keyword "INTO") or CREATE TABLE (keyword "TABLE")
// statement writes, taken from its upper-cased text: the word after the
// keyword, without its owner and without double quotes. Empty when the
// keyword is missing.
QString StatementTargetTable(const QString &text, const QString &keyword);

// Whether a table passes the filter: an empty filter passes every table,
// otherwise the table must be in it (case ignored).
bool TableFilterPasses(const QStringList &filter, const QString &table);

// Appends the rows that one statement's plan gives. Reads and changes count
// only for tables of `owner`; a read of the table that the statement updates
// or deletes from is part of that change and adds no row.
void AppendPlanMarks(const QString &statement, const QList<explantext::TPlanRow> &plan,
                     const QString &owner, const QStringList &filter, QList<TCrudRow> &rows);

// Explains each statement on the connection's main session inside
// savepoint SV1 (rolled back to after each) and appends its marks. A
// statement the server cannot explain adds nothing. A plan table that cannot
// be cleared is reported and ends the run with the silent abort, as does
// `poll`; the rows appended so far stay.
void ExplainTableAccess(TfrmObject *w, const QStringList &statements, const QString &owner,
                        const QStringList &filter, QList<TCrudRow> &rows,
                        const std::function<void()> &poll = {});

} // namespace vn
