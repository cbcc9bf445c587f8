#include "tuning/vntracestat.h"

#include "controls/vnchklst.h"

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

constexpr QByteArrayView blockLine("=====================");
constexpr QByteArrayView endOfStatement("END OF STMT");
constexpr QByteArrayView sessionIdPrefix("*** SESSION ID:(");

// The lines of a file's bytes: split at LF, a CR before it dropped; a last
// line without LF counts, an LF at the very end opens no further line.
std::vector<QByteArrayView> splitLines(QByteArrayView text)
{
    std::vector<QByteArrayView> lines;
    lines.reserve(size_t(text.size() / 64 + 1));
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *stop = nl ? nl : end;
        const char *last = stop;
        if (last > p && last[-1] == '\r')
            --last;
        lines.emplace_back(p, last - p);
        p = nl ? nl + 1 : end;
    }
    return lines;
}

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
    return ((((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

bool isCounterLine(QByteArrayView line, bool &exec)
{
    exec = line.startsWith("EXEC ");
    return exec || line.startsWith("PARSE ") || line.startsWith("FETCH ");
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
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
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
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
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
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char d = line[i];
        if (d != ':' && d != ',')
            continue;
        const QByteArrayView rest = line.sliced(i + 1);
        int key = -1;
        qsizetype width = 0;
        if (d == ':') {
            if (rest.startsWith("c="))
                key = 0, width = 2;
        } else if (rest.startsWith("e=")) {
            key = 1, width = 2;
        } else if (rest.startsWith("p=")) {
            key = 2, width = 2;
        } else if (rest.startsWith("cr=")) {
            key = 3, width = 3;
        } else if (rest.startsWith("cu=")) {
            key = 4, width = 3;
        } else if (rest.startsWith("r=")) {
            key = 5, width = 2;
        }
        if (key < 0 || seen[key])
            continue;
        seen[key] = true;
        const QByteArrayView valueAndAfter = rest.sliced(width);
        const qsizetype comma = valueAndAfter.indexOf(',');
        const qint64 v = wholeNumber(comma < 0 ? valueAndAfter : valueAndAfter.first(comma));
        qint64 *fields[] = {&out.c, &out.e, &out.p, &out.cr, &out.cu, &out.r};
        *fields[key] = v;
    }
    return out;
}

void ReadTraceStatisticsText(QByteArrayView text, TTraceList &list, bool merge, const QDateTime &fromTime)
{
    const std::vector<QByteArrayView> lines = splitLines(text);
    const size_t n = lines.size();
    qint64 fromKey = 0;
    bool fromFraction = false;
    if (fromTime.isValid()) {
        const QDate d = fromTime.date();
        const QTime t = fromTime.time();
        fromKey = ((((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 100 + t.hour()) * 100 + t.minute()) *
                      100 +
                  t.second();
        fromFraction = t.msec() != 0;
    }
    QString sid;
    bool gate = false;
    QByteArray joined;
    size_t i = 0;
    while (i < n) {
        const QByteArrayView line = lines[i];
        if (i == 0 && line.startsWith('/') && line.contains(".trc"))
            gate = true;
        if (line.startsWith("*** ")) {
            if (line.startsWith(sessionIdPrefix)) {
                const QByteArrayView rest = line.sliced(sessionIdPrefix.size());
                const qsizetype dot = rest.indexOf('.');
                sid = dot < 0 ? QString() : QString::fromUtf8(rest.first(dot));
            }
            const qint64 key = stampKey(line);
            if (key >= 0)
                gate = key > fromKey || (key == fromKey && !fromFraction);
        }
        if (!gate || line != blockLine) {
            ++i;
            continue;
        }
        if (i + 1 >= n || !lines[i + 1].startsWith("PARSING IN CURSOR ")) {
            i += 2;
            continue;
        }
        const qint64 cursor = cursorNumber(lines[i + 1]);
        size_t j = i + 2;
        joined.clear();
        for (; j < n && lines[j] != endOfStatement; ++j) {
            if (j > i + 2)
                joined += "\r\n";
            joined += lines[j];
        }
        const QString sql = QString::fromUtf8(joined);
        int index = merge ? list.IndexOf(sql) : -1;
        if (index < 0)
            index = list.Add(sql);
        TTraceItem &item = list.Item(index);
        size_t k = j + 1;
        for (; k < n && lines[k] != blockLine; ++k) {
            const QByteArrayView stat = lines[k];
            bool exec = false;
            if (!isCounterLine(stat, exec) || cursorNumber(stat) != cursor)
                continue;
            const TTraceCounters c = ParseTraceCounters(stat);
            if (exec)
                ++item.ExecCount;
            if (item.SID.isEmpty())
                item.SID = sid;
            else if (item.SID != sid)
                item.SID = u"*"_qs;
            item.CPU += c.c;
            item.Elapsed += c.e;
            item.Disk += c.p;
            item.Query += c.cr;
            item.Current += c.cu;
            item.Rows += c.r;
        }
        i = k;
    }
}

void ReadTraceStatistics(const QString &path, TTraceList &list, bool merge, const QDateTime &fromTime,
                         const std::function<void()> &poll)
{
    if (poll)
        poll();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    ReadTraceStatisticsText(bytes, list, merge, fromTime);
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
        return n <= 1 ? QString::number(v) + u".0"_qs : QString::asprintf("%.1f", double(v) / double(n));
    };
    return {item.SID,           QString::number(n),    seconds(item.CPU),   seconds(item.Elapsed),
            figure(item.Disk),  figure(item.Query),    figure(item.Current), figure(item.Rows),
            item.SQLText};
}

} // namespace vn
