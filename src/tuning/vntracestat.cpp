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

const char blockLine[] = "=====================";
const char endOfStatement[] = "END OF STMT";
const char sessionIdPrefix[] = "*** SESSION ID:(";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Prefix and equality tests of a fixed text, kept inline: they run for
// every line of every file.
template <size_t N> bool begins(QByteArrayView line, const char (&text)[N])
{
    return size_t(line.size()) >= N - 1 && std::memcmp(line.data(), text, N - 1) == 0;
}
template <size_t N> bool equals(QByteArrayView line, const char (&text)[N])
{
    return size_t(line.size()) == N - 1 && std::memcmp(line.data(), text, N - 1) == 0;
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

// Walks the lines of one file once, in order; a block's text and the
// counters after it are taken as their lines come, so that a file is never
// held whole.
class TraceFileReader
{
public:
    TraceFileReader(TTraceList &list, bool merge, const QDateTime &fromTime)
        : m_list(list), m_merge(merge)
    {
        if (fromTime.isValid()) {
            const QDate d = fromTime.date();
            const QTime t = fromTime.time();
            m_fromKey =
                ((((qint64(d.year()) * 100 + d.month()) * 100 + d.day()) * 100 + t.hour()) * 100 +
                 t.minute()) *
                    100 +
                t.second();
            m_fromFraction = t.msec() != 0;
        }
    }

    void Line(QByteArrayView line)
    {
        switch (m_state) {
        case State::Scan:
            scan(line);
            break;
        case State::AfterSeparator:
            // The line after a separator either opens a block or is passed over.
            if (begins(line, "PARSING IN CURSOR ")) {
                m_cursor = cursorNumber(line);
                m_text.clear();
                m_textLines = 0;
                m_state = State::Text;
            } else {
                m_state = State::Scan;
            }
            break;
        case State::Text:
            if (equals(line, endOfStatement)) {
                takeItem();
                m_state = State::Stretch;
            } else {
                if (m_textLines++ > 0)
                    m_text += "\r\n";
                m_text += line;
            }
            break;
        case State::Stretch:
            if (equals(line, blockLine))
                m_state = State::AfterSeparator;
            else
                count(line);
            break;
        }
        m_first = false;
    }

    // A block whose text runs to the end of the file still counts.
    void End()
    {
        if (m_state == State::Text)
            takeItem();
        m_state = State::Scan;
    }

private:
    enum class State { Scan, AfterSeparator, Text, Stretch };

    void scan(QByteArrayView line)
    {
        if (m_first && line.startsWith('/') && line.contains(".trc"))
            m_gate = true;
        if (begins(line, "*** ")) {
            if (begins(line, sessionIdPrefix)) {
                const QByteArrayView rest = line.sliced(sizeof sessionIdPrefix - 1);
                const qsizetype dot = rest.indexOf('.');
                m_sid = dot < 0 ? QString() : QString::fromUtf8(rest.first(dot));
            }
            const qint64 key = stampKey(line);
            if (key >= 0)
                m_gate = key > m_fromKey || (key == m_fromKey && !m_fromFraction);
        }
        if (m_gate && equals(line, blockLine))
            m_state = State::AfterSeparator;
    }

    void takeItem()
    {
        const QString sql = QString::fromUtf8(m_text);
        int index = m_merge ? m_list.IndexOf(sql) : -1;
        if (index < 0)
            index = m_list.Add(sql);
        m_item = &m_list.Item(index);
    }

    void count(QByteArrayView line)
    {
        bool exec = false;
        if (!isCounterLine(line, exec) || cursorNumber(line) != m_cursor)
            return;
        const TTraceCounters c = ParseTraceCounters(line);
        TTraceItem &item = *m_item;
        if (exec)
            ++item.ExecCount;
        if (item.SID.isEmpty())
            item.SID = m_sid;
        else if (item.SID != m_sid)
            item.SID = u"*"_qs;
        item.CPU += c.c;
        item.Elapsed += c.e;
        item.Disk += c.p;
        item.Query += c.cr;
        item.Current += c.cu;
        item.Rows += c.r;
    }

    TTraceList &m_list;
    const bool m_merge;
    qint64 m_fromKey = 0;
    bool m_fromFraction = false;
    State m_state = State::Scan;
    bool m_first = true;
    bool m_gate = false;
    QString m_sid;
    qint64 m_cursor = -1;
    QByteArray m_text;
    int m_textLines = 0;
    TTraceItem *m_item = nullptr;
};

// Hands each line of `bytes` (split at LF, a CR before it dropped) to the
// reader; answers the length of an unfinished last line left over.
qsizetype feedLines(TraceFileReader &reader, QByteArrayView bytes, bool last)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl && !last)
            return end - p;
        const char *stop = nl ? nl : end;
        if (stop > p && stop[-1] == '\r')
            --stop;
        reader.Line(QByteArrayView(p, stop - p));
        p = nl ? nl + 1 : end;
    }
    return 0;
}

} // namespace

void ReadTraceStatisticsText(QByteArrayView text, TTraceList &list, bool merge,
                             const QDateTime &fromTime)
{
    TraceFileReader reader(list, merge, fromTime);
    feedLines(reader, text, true);
    reader.End();
}

void ReadTraceStatistics(const QString &path, TTraceList &list, bool merge,
                         const QDateTime &fromTime, const std::function<void()> &poll)
{
    if (poll)
        poll();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    // Read in pieces of a fixed size: a trace file may be far larger than
    // what should be held at once, and one buffer used again is not paged
    // in anew for every file.
    TraceFileReader reader(list, merge, fromTime);
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    qsizetype kept = 0;
    for (;;) {
        if (kept == buffer.size())
            buffer.resize(buffer.size() * 2); // a line longer than the buffer
        const qint64 n = file.read(buffer.data() + kept, buffer.size() - kept);
        if (n < 0)
            break;
        const qsizetype filled = kept + qsizetype(n);
        const bool last = n == 0;
        const qsizetype rest = feedLines(reader, QByteArrayView(buffer.constData(), filled), last);
        if (last)
            break;
        std::memmove(buffer.data(), buffer.constData() + filled - rest, size_t(rest));
        kept = rest;
    }
    reader.End();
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
