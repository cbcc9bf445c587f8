#pragma once

// The load test's text rules, apart from its window: reading commands from a
// script or an SQL trace file, writing them back as a script, the text a
// worker sends for a cell, the session count the log shows, and the system
// statistics listed at the end with their explanations.

#include <QString>
#include <QStringList>

namespace vn::dbtest
{

// Commands of a script: lines up to one whose trimmed text is "/" make a
// command unless blank (a blank collection runs on into the next); a
// non-blank rest after the last "/" is a last command. Lines joined by CR LF.
QStringList ReadScript(const QString &text);
// Commands of an SQL trace file: the lines after a line of twenty-one "="
// followed by one beginning "PARSING IN CURSOR ", up to "END OF STMT".
QStringList ReadTrace(const QString &text);
// The script of the grid's rows: each row trimmed and without a final ";",
// followed by a "/" line; empty rows and rows of only "/" are left out.
// Lines end with CR LF.
QString WriteScript(const QStringList &rows);
// The text a worker prepares for a cell: a final "/" with its line break
// removed; a final ";" stays.
QString CommandText(const QString &cell);

// The lock figure: milliseconds waited on the enqueues a load provokes.
QString LockWaitsSQL();

struct TSystemStat
{
    QString Name, Value, Explanation;
};
// The explanation of a listed system statistic; empty for one not listed.
QString SystemStatExplanation(const QString &name);
// The value shown for a row of SYS.AUX_STATS$: PVAL2 when PVAL1 is empty,
// CPUSPEEDNW rounded half to even, else PVAL1 as it reads.
QString SystemStatValue(const QString &name, const QString &pval1, const QString &pval2);

} // namespace vn::dbtest
