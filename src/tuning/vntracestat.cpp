#include "tuning/vntracestat.h"

#include "common/vnlisterror.h"
#include "tuning/vntracewalk_p.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <limits>
#include <utility>

namespace vn
{

namespace
{

using internal::begins;

const char sessionIdPrefix[] = "*** SESSION ID:(";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole number after the line's first "#"; -1 without digits there.
qint64 cursorNumber(QByteArrayView line)
{
    const qsizetype hash = line.indexOf('#');
    if (hash < 0)
        return -1;
    qint64 n = -1;
    for (qsizetype i = hash + 1; i < line.size() && isDigit(line[i]); ++i) {
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            return -1;
        n = (n < 0 ? 0 : n * 10) + (line[i] - '0');
    }
    return n;
}

// A signed decimal whole number filling the whole text, or 0.
qint64 wholeNumber(QByteArrayView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return 0;
    quint64 n = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return 0;
        const unsigned d = unsigned(text[i] - '0');
        if (n > (limit - d) / 10)
            return 0;
        n = n * 10 + d;
    }
    return negative ? qint64(0 - n) : qint64(n);
}

int twoDigits(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Characters 5 to 23 of a "*** " line read as yyyy-mm-dd hh:mm:ss, as one
// comparable number yyyymmddhhmmss; -1 when they do not read.
qint64 stampKey(QByteArrayView line)
{
    if (line.size() < 23)
        return -1;
    const char *s = line.data() + 4;
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    for (int i = 0; i < 19; ++i)
        if (shape[i] == 'd' ? !isDigit(s[i]) : s[i] != shape[i])
            return -1;
    const int year = twoDigits(s) * 100 + twoDigits(s + 2);
    const int month = twoDigits(s + 5), day = twoDigits(s + 8);
    const int hour = twoDigits(s + 11), minute = twoDigits(s + 14), second = twoDigits(s + 17);
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return -1;
    return ((((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 +
           second;
}

bool isCounterLine(QByteArrayView line, bool &exec)
{
    exec = false;
    if (line.isEmpty())
        return false;
    switch (line[0]) {
    case 'E':
        return exec = begins(line, "EXEC ");
    case 'P':
        return begins(line, "PARSE ");
    case 'F':
        return begins(line, "FETCH ");
    default:
        return false;
    }
}

} // namespace

// --- TTraceList -------------------------------------------------------------

void TTraceList::grow()
{
    m_capacity += m_capacity <= 8 ? 4 : m_capacity <= 64 ? 16 : m_capacity / 4;
    m_items.reserve(size_t(m_capacity));
}

int TTraceList::Add(const QString &text)
{
    if (Count() == m_capacity)
        grow();
    TTraceItem item;
    item.SQLText = text;
    m_items.push_back(std::move(item));
    const int index = Count() - 1;
    if (!m_first.contains(text))
        m_first.insert(text, index);
    return index;
}

void TTraceList::Insert(int index, const QString &text)
{
    if (index < 0 || index > Count())
        throw EListError(index);
    if (Count() == m_capacity)
        grow();
    TTraceItem item;
    item.SQLText = text;
    m_items.insert(m_items.begin() + index, std::move(item));
    m_first.clear();
    for (int i = Count() - 1; i >= 0; --i)
        m_first.insert(m_items[size_t(i)].SQLText, i);
}

int TTraceList::IndexOf(const QString &text) const
{
    return m_first.value(text, -1);
}

void TTraceList::Clear()
{
    m_items.clear();
    m_first.clear();
}

const TTraceItem &TTraceList::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return m_items[size_t(index)];
}

TTraceItem &TTraceList::Item(int index)
{
    return const_cast<TTraceItem &>(std::as_const(*this).Item(index));
}

// --- Reading ----------------------------------------------------------------

TTraceCounters ParseTraceCounters(QByteArrayView line)
{
    // One pass: every ":" or "," is looked at, so the first occurrence of
    // each key is found as a search for it would find it.
    TTraceCounters out;
    bool seen[6] = {};
    int found = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n && found < 6; ++i) {
        const char d = line[i];
        if (d != ':' && d != ',')
            continue;
        const QByteArrayView rest = line.sliced(i + 1);
        int key = -1;
        qsizetype width = 0;
        if (d == ':') {
            if (begins(rest, "c="))
                key = 0, width = 2;
        } else if (begins(rest, "e=")) {
            key = 1, width = 2;
        } else if (begins(rest, "p=")) {
            key = 2, width = 2;
        } else if (begins(rest, "cr=")) {
            key = 3, width = 3;
        } else if (begins(rest, "cu=")) {
            key = 4, width = 3;
        } else if (begins(rest, "r=")) {
            key = 5, width = 2;
        }
        if (key < 0 || seen[key])
            continue;
        seen[key] = true;
        ++found;
        const QByteArrayView valueAndAfter = rest.sliced(width);
        const qsizetype comma = valueAndAfter.indexOf(',');
        const qint64 v = wholeNumber(comma < 0 ? valueAndAfter : valueAndAfter.first(comma));
        qint64 *fields[] = {&out.c, &out.e, &out.p, &out.cr, &out.cu, &out.r};
        *fields[key] = v;
    }
    return out;
}

namespace
{

void addCounter(qint64 &sum, qint64 value)
{
    if (__builtin_add_overflow(sum, value, &sum))
        sum = value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// The statistics' rules of the walk: the file's own name opens the gate,
// the session of each "*** SESSION ID:" line is the one of the blocks after
// it, and a block's counter lines of its own cursor follow its text up to
// the next separator.
class TraceFileReader : public internal::TraceBlockWalk<TraceFileReader>
{
public:
    static constexpr bool FileNameOpensGate = true;
    static constexpr bool CountsAfterBlock = true;
    static constexpr bool RescansAfterSeparator = false;

    TraceFileReader(TTraceList &list, bool merge, const QDateTime &fromTime)
        : TraceBlockWalk(fromTime), m_list(list), m_merge(merge)
    {
    }

    void Stamp(QByteArrayView line)
    {
        if (begins(line, sessionIdPrefix)) {
            const QByteArrayView rest = line.sliced(sizeof sessionIdPrefix - 1);
            const qsizetype dot = rest.indexOf('.');
            m_sid = dot < 0 ? QString() : QString::fromUtf8(rest.first(dot));
        }
    }

    void Opened(QByteArrayView line) { m_cursor = cursorNumber(line); }

    void Take(const QByteArray &text)
    {
        const QString sql = QString::fromUtf8(text);
        int index = m_merge ? m_list.IndexOf(sql) : -1;
        if (index < 0)
            index = m_list.Add(sql);
        m_item = &m_list.Item(index);
    }

    void Counter(QByteArrayView line)
    {
        bool exec = false;
        if (!isCounterLine(line, exec) || cursorNumber(line) != m_cursor)
            return;
        const TTraceCounters c = ParseTraceCounters(line);
        TTraceItem &item = *m_item;
        if (exec)
            addCounter(item.ExecCount, 1);
        if (item.SID.isEmpty())
            item.SID = m_sid;
        else if (item.SID != m_sid)
            item.SID = u"*"_qs;
        // A damaged or hostile file may hold counters near the 64-bit
        // limits: the sums stop at the limit rather than wrap.
        addCounter(item.CPU, c.c);
        addCounter(item.Elapsed, c.e);
        addCounter(item.Disk, c.p);
        addCounter(item.Query, c.cr);
        addCounter(item.Current, c.cu);
        addCounter(item.Rows, c.r);
    }

private:
    TTraceList &m_list;
    const bool m_merge;
    QString m_sid;
    qint64 m_cursor = -1;
    TTraceItem *m_item = nullptr;
};

} // namespace

void ReadTraceStatisticsText(QByteArrayView text, TTraceList &list, bool merge,
                             const QDateTime &fromTime)
{
    TraceFileReader reader(list, merge, fromTime);
    internal::WalkTraceText(text, reader);
}

void ReadTraceStatistics(const QString &path, TTraceList &list, bool merge,
                         const QDateTime &fromTime, const std::function<void()> &poll)
{
    if (poll)
        poll();
    TraceFileReader reader(list, merge, fromTime);
    internal::WalkTraceFile(path, reader);
}

qint64 TraceStampKey(QByteArrayView line)
{
    return stampKey(line);
}

bool TraceFileSince(const QString &path, const QDateTime &fromTime)
{
    const QFileInfo info(path);
    return info.isFile() && (!fromTime.isValid() || info.lastModified() >= fromTime);
}

QStringList TraceFilesSince(const QString &folder, const QDateTime &fromTime)
{
    const QDir dir(folder);
    QStringList out;
    for (const QString &name :
         dir.entryList({u"*.trc"_qs}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        const QString path = folder + u'/' + name;
        if (TraceFileSince(path, fromTime))
            out << path;
    }
    return out;
}

QStringList TraceResultRow(const TTraceItem &item)
{
    const qint64 n = item.ExecCount;
    auto seconds = [n](qint64 us) {
        return QString::asprintf("%.4f", n <= 1 ? double(us) / 1e6 : double(us) / double(n) / 1e6);
    };
    auto figure = [n](qint64 v) {
        return n <= 1 ? QString::number(v) + u".0"_qs
                      : QString::asprintf("%.1f", double(v) / double(n));
    };
    return {item.SID,          QString::number(n), seconds(item.CPU),    seconds(item.Elapsed),
            figure(item.Disk), figure(item.Query), figure(item.Current), figure(item.Rows),
            item.SQLText};
}

} // namespace vn
