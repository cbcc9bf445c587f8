#pragma once

// The performance monitor's rules apart from its window: the class words of
// a statistic, the explained statistics, the I/O page's statement, and the
// history files (names, captions, reading, writing, matching rows,
// increments) with the rule of the automatic save.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn::perform
{

// The words of the bits of V$SYSSTAT.CLASS, each with a trailing blank.
QString ClassText(qint64 cls);

// The explained statistics, in order: key and explanation.
const QList<QPair<QString, QString>> &Explanations();
// The explanation of a key (compared without regard to case); empty when none.
QString ExplanationOf(const QString &key);

// The statistics the I/O page offers, in order.
const QStringList &SegmentStatistics();
// The I/O page's statement for a grouping (0 per statistic, 1 per
// tablespace, 2 per object) and the checked statistics; empty when none is
// checked. Its binds are :OWNER, :NAME and :TBS.
QString SegmentStatisticsSQL(int grouping, const QStringList &checked);

// Pages: 0 system, 1 SGA, 2 PGA, 3 I/O.
// The seven-character kind of a page's history file.
QString HistoryKind(int page, int grouping);
// The start of the page's history file names: kind + server without the
// characters a file name cannot hold.
QString HistoryPrefix(const QString &kind, const QString &server);
// Whether a file name is a history file of that prefix: the prefix, a
// twelve-digit time stamp, an optional number of two or three digits and
// ".log". (A longer server name that begins like this one is not.)
bool IsHistoryFile(const QString &fileName, const QString &prefix);
// The history files of a prefix in a folder, oldest first.
QStringList HistoryFiles(const QString &folder, const QString &prefix);
// A new file name in the folder for a save at `when` (made unique).
QString NewHistoryFile(const QString &folder, const QString &prefix, const QDateTime &when);
// "yy/mm/dd HH:nn" from the twelve characters after the prefix.
QString FormatLogCaption(const QString &fileName, int prefixLength);

struct HistoryLine
{
    QString Key;
    QString Value;
};
// Writes the lines (key TAB value, CR LF) through a temporary file put in
// place by a rename; throws on failure.
void WriteHistoryFile(const QString &path, const QList<HistoryLine> &lines);
// The lines of a history file; nothing when it is missing, unreadable, too
// large, or not one of ours (binary content, a line without TAB, a value
// that is not a whole number).
std::optional<QList<HistoryLine>> ReadHistoryFile(const QString &path);
// The values a history column gives the rows: by position when the counts
// agree, else by key (the first row of an equal key; others stay empty).
QStringList MatchHistory(const QStringList &rowKeys, const QList<HistoryLine> &lines);
// Increments: columns[0] is the current value, then the history columns
// newest first; each but the last becomes itself minus the one to its
// right, as 64-bit integers (a text that is not one counts 0).
void ToIncrements(QList<QStringList> &columns);

// Whether the automatic save is due: the mode is not 1 (off), the user
// holds the DBA role and more than `days` days passed since `last` (days
// since 1899-12-30, 0 for never).
bool AutoSaveDue(int mode, bool isDBA, double now, double last, int days);
// The question asked before it.
QString AutoSaveQuestion(double last, int days);
// A date and time as days since 1899-12-30 and back.
double ToDays(const QDateTime &when);

} // namespace vn::perform
