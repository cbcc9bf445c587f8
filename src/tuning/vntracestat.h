#pragma once

// Statement statistics of SQL trace files: every statement block of the
// files a server wrote, with its executions counted and its CPU time,
// elapsed time, reads and rows summed, one item per statement (equal texts
// merged on request). Reading is gated by the files' time stamps against a
// from-time, so that only the work done since then counts.

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vn
{

struct TTraceItem {
    QString SQLText; // the block's text lines joined by CR LF
    QString SID;     // the session that ran it; "*" once a second one did
    qint64 ExecCount = 0;
    qint64 CPU = 0;     // microseconds
    qint64 Elapsed = 0; // microseconds
    qint64 Disk = 0;
    qint64 Query = 0;
    qint64 Current = 0;
    qint64 Rows = 0;
};

// The statements of one statistics run, in order of addition. The capacity
// grows by 4 while it is at most 8, by 16 while at most 64, by a quarter of
// itself beyond. An index outside the list raises EListError (common/vnlisterror.h).
class TTraceList
{
public:
    int Add(const QString &text);
    void Insert(int index, const QString &text);
    // The first item whose text equals `text` exactly, or -1.
    int IndexOf(const QString &text) const;
    void Clear();

    int Count() const { return int(m_items.size()); }
    int Capacity() const { return m_capacity; }
    const TTraceItem &Item(int index) const;
    TTraceItem &Item(int index);

private:
    void grow();

    std::vector<TTraceItem> m_items;
    int m_capacity = 0;
    // First index of each text; the list is searched once per block, and a
    // day's trace folder holds many thousands of them.
    QHash<QString, int> m_first;
};

struct TTraceCounters {
    qint64 c = 0, e = 0, p = 0, cr = 0, cu = 0, r = 0;
};

// The counters of a PARSE, EXEC or FETCH line: for each of ":c=", ",e=",
// ",p=", ",cr=", ",cu=" and ",r=", the text after its first occurrence up
// to the next "," read as a signed 64-bit whole number; 0 when the key is
// missing or its value is not a whole number.
TTraceCounters ParseTraceCounters(QByteArrayView line);

// Reads the statement blocks of one trace file into `list`. `poll` runs
// first (the caller's Escape check, which ends the run by throwing); a file
// that cannot be read adds nothing. With `merge` a block adds to the first
// item of the same text instead of a new one.
void ReadTraceStatistics(const QString &path, TTraceList &list, bool merge,
                         const QDateTime &fromTime, const std::function<void()> &poll = {});
// The same over a file's bytes.
void ReadTraceStatisticsText(QByteArrayView text, TTraceList &list, bool merge,
                             const QDateTime &fromTime);

// The time stamp of a "*** " line (its characters 5 to 23 read as
// yyyy-mm-dd hh:mm:ss) as one comparable number yyyymmddhhmmss; -1 when they
// do not read as a valid time.
qint64 TraceStampKey(QByteArrayView line);

// Whether the file exists and was last written at or after the from-time.
bool TraceFileSince(const QString &path, const QDateTime &fromTime);
// The "*.trc" files of a folder in the order the file system lists them,
// as folder + "/" + name, that were last written at or after the from-time.
QStringList TraceFilesSince(const QString &folder, const QDateTime &fromTime);

// The columns of an item's result row: SID, COUNT, CPU, ELAPSED, DISK,
// QUERY, CURRENT, ROWS, SQL. From two executions on, the figures are
// averages per execution; times in seconds.
QStringList TraceResultRow(const TTraceItem &item);

} // namespace vn
