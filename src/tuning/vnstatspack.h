#pragma once

// The STATSPACK window's rules apart from its widgets: the snapshot levels a
// release offers and the block that takes a snapshot, the answers the
// report, purge and truncate scripts are fed, what SQL*Plus reads on its
// standard input, the report's section titles with their explanations, and
// the run of SQL*Plus itself.
//
// SQL*Plus is started as [program, "-S", "/nolog"] and logs on through a
// CONNECT line on its standard input, so that the password is neither in
// the process list nor in a file; the answer files in the temp folder keep
// only the answers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn::statspack
{

// The items of the level dialog for a server version, and the level of an item.
QStringList SnapshotLevels(int serverVersion);
int LevelOfItem(const QString &item);

// The block that takes a snapshot: the function form from 9.0, else the
// procedure form.
QString SnapshotBlock(int level, int serverVersion);

// The connect argument of a CONNECT line: the connection's connect string
// without "@<LOCAL>" (the local server has no net service name).
QString ConnectArgument(const QString &connectString);

// The begin and end snapshot of two selected IDs, smaller first; nothing
// unless both are non-negative whole numbers and differ.
std::optional<QPair<qint64, qint64>> SnapshotRange(const QString &first, const QString &second);

// A name as SQL*Plus reads it in @ and SPOOL: double quotes, inner ones doubled.
QString SqlPlusName(const QString &path);

// The answers of the scripts, one a line.
QStringList ReportAnswers(qint64 begin, qint64 end, const QString &reportFile);
QStringList PurgeAnswers(qint64 id);
QStringList TruncateAnswers();

// The arguments SQL*Plus is started with.
QStringList SqlPlusArguments();
// Its standard input: the CONNECT line, the script and the answers, LF ended.
QByteArray SqlPlusInput(const QString &connect, const QString &script, const QStringList &answers);

// Whether a script's file name, upper-cased, is one of `names`.
bool ScriptNamed(const QString &path, const QStringList &names);

// Writes answer lines, each ended by CR LF, to `path` (the folder made
// first); throws on failure.
void WriteAnswerFile(const QString &path, const QStringList &lines);

// Whether spooled bytes are a whole report: its heading and its end. A
// run that failed (no logon, an error, a spool cut short) spools less.
bool ReportComplete(const QByteArray &bytes);

// The report's text as the window shows it: form feeds read as blanks.
QString ReportText(const QByteArray &bytes);

struct TStatsSection {
    QString Title;
    QString Explanation;
};
// The section titles of a report with their explanations: the titles, then
// each title that may stand indented again with one leading blank.
const QList<TStatsSection> &ItemDescTable();
// The explanation of a title (compared without regard to case); empty when none.
QString ExplanationOf(const QString &title);

struct TStatsSectionHit {
    int Section = -1; // index into ItemDescTable()
    int Line = 0;
    int Column = 0; // of the title's first character
    int Length = 0;
};
// The section headings of a report's text: lines that begin with a title
// (after leading blanks) followed by nothing or by a blank, a dash or an
// opening parenthesis; the longest title wins.
QList<TStatsSectionHit> FindSections(const QString &text);
// The title of `line` that covers `column`; -1 when none.
int SectionAt(const QString &line, int column);

// Runs SQL*Plus with `input` on its standard input and waits for its end
// with the event loop running; true when it started and exited normally.
// What it printed is appended to `output`.
bool RunSqlPlus(const QString &program, const QByteArray &input, QString *output = nullptr);

} // namespace vn::statspack
