#pragma once

// The walk over the statement blocks of a trace file that the statement
// statistics and the table access matrix share: the from-time gate of the
// "*** " time stamps, the separator lines, and each block's text from its
// "PARSING IN CURSOR" line to "END OF STMT", read line by line so that a
// file is never held whole. Each reader keeps its own rules (see
// TraceBlockWalk) and says what a block and the lines after it do.

#include "tuning/vntracestat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>

#include <cstring>

namespace vn::internal
{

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

// The walk, with the reader `R` deriving from it. The reader gives:
// - `static constexpr bool FileNameOpensGate`: a first line naming the
//   ".trc" file opens the gate before any time stamp;
// - `static constexpr bool CountsAfterBlock`: the lines after a block's text
//   go to `Counter` up to the next separator, which needs no gate; without
//   it the walk scans for the next gated separator;
// - `static constexpr bool RescansAfterSeparator`: a line after a separator
//   that opens no block is scanned like any other instead of passed over;
// - `void Stamp(QByteArrayView)` for each "*** " line scanned,
//   `void Opened(QByteArrayView)` with a block's "PARSING IN CURSOR" line,
//   `void Take(const QByteArray &)` with its text (lines joined by CR LF),
//   and `void Counter(QByteArrayView)` as above.
template <class R> class TraceBlockWalk
{
public:
    explicit TraceBlockWalk(const QDateTime &fromTime)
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
            if (begins(line, "PARSING IN CURSOR ")) {
                reader().Opened(line);
                m_text.clear();
                m_textLines = 0;
                m_state = State::Text;
            } else {
                m_state = State::Scan;
                if constexpr (R::RescansAfterSeparator)
                    scan(line);
            }
            break;
        case State::Text:
            if (equals(line, "END OF STMT")) {
                take();
            } else {
                if (m_textLines++ > 0)
                    m_text += "\r\n";
                m_text += line;
            }
            break;
        case State::Stretch:
            if (equals(line, separator))
                m_state = State::AfterSeparator;
            else
                reader().Counter(line);
            break;
        }
        if constexpr (R::FileNameOpensGate)
            m_first = false;
    }

    // A block whose text runs to the end of the file still counts.
    void End()
    {
        if (m_state == State::Text)
            take();
        m_state = State::Scan;
    }

private:
    enum class State { Scan, AfterSeparator, Text, Stretch };
    static constexpr char separator[] = "=====================";

    R &reader() { return static_cast<R &>(*this); }

    void scan(QByteArrayView line)
    {
        if constexpr (R::FileNameOpensGate)
            if (m_first && line.startsWith('/') && line.contains(".trc"))
                m_gate = true;
        if (begins(line, "*** ")) {
            reader().Stamp(line);
            const qint64 key = TraceStampKey(line);
            if (key >= 0)
                m_gate = key > m_fromKey || (key == m_fromKey && !m_fromFraction);
        }
        if (m_gate && equals(line, separator))
            m_state = State::AfterSeparator;
    }

    void take()
    {
        reader().Take(m_text);
        m_state = R::CountsAfterBlock ? State::Stretch : State::Scan;
    }

    qint64 m_fromKey = 0;
    bool m_fromFraction = false;
    State m_state = State::Scan;
    bool m_first = true;
    bool m_gate = false;
    QByteArray m_text;
    int m_textLines = 0;
};

// Hands each line of `bytes` (split at LF, a CR before it dropped) to the
// reader; answers the length of an unfinished last line left over.
template <class Reader> qsizetype FeedTraceLines(Reader &reader, QByteArrayView bytes, bool last)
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

// Every line of the file to the reader, then its end; a file that cannot
// be read gives nothing. Read in pieces of a fixed size: a trace file may be
// far larger than what should be held at once, and one buffer used again is
// not paged in anew for every file.
template <class Reader> void WalkTraceFile(const QString &path, Reader &reader)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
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
        const qsizetype rest = FeedTraceLines(reader, QByteArrayView(buffer.constData(), filled), last);
        if (last)
            break;
        std::memmove(buffer.data(), buffer.constData() + filled - rest, size_t(rest));
        kept = rest;
    }
    reader.End();
}

// The same over a file's bytes.
template <class Reader> void WalkTraceText(QByteArrayView text, Reader &reader)
{
    FeedTraceLines(reader, text, true);
    reader.End();
}

} // namespace vn::internal
