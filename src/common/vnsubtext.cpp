#include "common/vnsubtext.h"

#include "common/vnsubsettings.h"

#include "access/dbvalue.h"

#include <QRegularExpression>
#include <QStringConverter>

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <stdexcept>

namespace vn
{

QString AsciiUpper(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

namespace
{

template <typename Pred> QString trimWith(const QString &text, Pred isBlank)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

// One conversion descriptor per thread and direction; iconv handles keep
// shift state and must not be shared between threads.
class Iconv
{
public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts in; on a sequence that the target cannot hold or that is
    // malformed, calls onBad(out) and skips one input character (of length
    // skipLen(in)) when it returns true, else fails.
    template <typename OnBad, typename SkipLen>
    bool convert(const QByteArray &in, QByteArray &out, OnBad onBad, SkipLen skipLen)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char buffer[256];
        while (srcLeft > 0) {
            char *dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<qsizetype>(dst - buffer));
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            if (!onBad(out))
                return false;
            size_t skip = std::min(srcLeft, std::max<size_t>(1, skipLen(src, srcLeft)));
            src += skip;
            srcLeft -= skip;
        }
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

Iconv &toCp932()
{
    thread_local Iconv cd("CP932", "UTF-8");
    return cd;
}

Iconv &fromCp932()
{
    thread_local Iconv cd("UTF-8", "CP932");
    return cd;
}

size_t utf8SequenceLength(const char *p, size_t left)
{
    const auto lead = static_cast<unsigned char>(*p);
    size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, left);
}

} // namespace

QString TrimControls(const QString &text)
{
    return trimWith(text, [](QChar c) { return c.unicode() <= 0x20; });
}

QString TrimBlanks(const QString &text)
{
    return trimWith(text,
                    [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

QByteArray ToCp932(const QString &text)
{
    QByteArray out;
    toCp932().convert(
        text.toUtf8(), out,
        [](QByteArray &o) {
            o.append('?');
            return true;
        },
        utf8SequenceLength);
    return out;
}

bool TryToCp932(const QString &text, QByteArray &out)
{
    if (toCp932().convert(
            text.toUtf8(), out, [](QByteArray &) { return false; }, utf8SequenceLength))
        return true;
    out.clear();
    return false;
}

bool TryFromCp932(const QByteArray &bytes, QString &out)
{
    QByteArray utf8;
    if (!fromCp932().convert(
            bytes, utf8, [](QByteArray &) { return false; },
            [](const char *, size_t) { return size_t(1); })) {
        out.clear();
        return false;
    }
    out = QString::fromUtf8(utf8);
    return true;
}

QString TextFromLegacyBytes(const QByteArray &bytes)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    QString cp932;
    if (TryFromCp932(bytes, cp932))
        return cp932;
    return text;
}

int Cp932ByteLength(const QString &text)
{
    return static_cast<int>(ToCp932(text).size());
}

int Cp932Width(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xFF61 && ch <= 0xFF9F))
        return 1;
    return 2;
}

int Cp932Width(const QString &text)
{
    int width = 0;
    for (char32_t ch : text.toUcs4())
        width += Cp932Width(ch);
    return width;
}

QString CopyRange(const QString &text, int from, int to)
{
    if (from < 1)
        from = 1;
    if (to < from || from > text.size())
        return {};
    return text.mid(from - 1, to - from + 1);
}

int PosFrom(const QString &sub, const QString &text, int start)
{
    if (start < 1 || start > text.size() || sub.isEmpty())
        return 0;
    return static_cast<int>(text.indexOf(sub, start - 1, Qt::CaseSensitive)) + 1;
}

bool StrInArray(const QString &text, const QStringList &items)
{
    return items.contains(text, Qt::CaseSensitive);
}

bool StrMatchesAny(const QString &text, const QStringList &items, bool exact)
{
    if (exact)
        return StrInArray(text, items);
    for (const QString &item : items) {
        if (!item.isEmpty() && text.contains(item, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString StrToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

QString StrToHex(const QString &text)
{
    return StrToHex(ToCp932(text));
}

QString QuoteTabularValue(const QString &value, QChar separator)
{
    bool plain = value.isEmpty() || (value.front() != u' ' && value.back() != u' ');
    for (qsizetype i = 0; plain && i < value.size(); ++i) {
        const QChar c = value[i];
        plain = c != separator && c != u'\t' && c != u'"' && c != u'\r' && c != u'\n';
    }
    if (plain)
        return value;
    return u'"' + QString(value).replace(u'"', QLatin1String("\"\"")) + u'"';
}

double VarToFloatDef(const QVariant &value, double def)
{
    if (!value.isValid() || value.isNull())
        return def;
    bool ok = false;
    double d = value.toDouble(&ok);
    return ok ? d : def;
}

qint32 VarToIntDef(const QVariant &value, qint32 def)
{
    if (!value.isValid() || value.isNull())
        return def;
    bool ok = false;
    std::optional<qint64> n;
    if (value.typeId() == QMetaType::QString) {
        // A text converts only when it is a whole number.
        const qint64 whole = TrimBlanks(value.toString()).toLongLong(&ok);
        if (ok)
            n = whole;
    } else {
        const double d = value.toDouble(&ok);
        if (ok)
            n = db::RoundToInteger(d);
    }
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return def;
    return static_cast<qint32>(*n);
}

QDateTime VarToDateTimeDef(const QVariant &value, const QDateTime &def)
{
    if (!value.isValid() || value.isNull())
        return def;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QString: {
        QDateTime dt = QDateTime::fromString(TrimBlanks(value.toString()), Qt::ISODate);
        return dt.isValid() ? dt : def;
    }
    default:
        return def;
    }
}

void RemoveEmptyLines(QStringList &lines, bool nullLine)
{
    if (!nullLine)
        return;
    lines.removeIf([](const QString &line) { return line.isEmpty(); });
}

void RemoveEmptyLines(QStringList &lines)
{
    RemoveEmptyLines(lines, SubSettings().nullLine());
}

QString FormatColumnSize(const QString &dataType, const QString &dataLength,
                         const QString &precision, const QString &scale, const QString &charLength,
                         const QString &charUsed)
{
    static const QStringList charTypes = {u"CHAR"_qs, u"VARCHAR2"_qs, u"NCHAR"_qs, u"NVARCHAR2"_qs};
    static const QStringList numberTypes = {u"CHAR"_qs,      u"VARCHAR2"_qs, u"NCHAR"_qs,
                                            u"NVARCHAR2"_qs, u"FLOAT"_qs,    u"NUMBER"_qs,
                                            u"RAW"_qs};
    if (charTypes.contains(dataType)) {
        bool ok = false;
        int n = charLength.toInt(&ok);
        QString size = ok && n >= 1 ? charLength : dataLength;
        if ((dataType == u"CHAR" || dataType == u"VARCHAR2") && charUsed == u"C")
            size += u" CHAR"_qs;
        return size;
    }
    if (numberTypes.contains(dataType)) {
        if (!precision.isEmpty() && !scale.isEmpty())
            return precision + u',' + scale;
        if (!precision.isEmpty())
            return precision;
        return dataType == u"RAW" ? dataLength : QString();
    }
    return {};
}

SizeWithUnit SplitSizeWithUnit(const QString &byteCount)
{
    SizeWithUnit result;
    QString text = TrimControls(byteCount);
    if (text.isEmpty())
        return result;
    result.empty = false;
    bool ok = false;
    qint64 n = text.toLongLong(&ok);
    if (!ok)
        n = 0;
    if (n % 1048576 == 0) {
        result.number = n / 1048576;
        result.unit = u"MB"_qs;
    } else if (n % 1024 == 0) {
        result.number = n / 1024;
        result.unit = u"KB"_qs;
    } else {
        result.number = n;
        result.unit = u"B"_qs;
    }
    return result;
}

QString WithoutPasswords(const QString &text)
{
    // A bare password is a word as an identifier is: it ends at a blank,
    // a quote, a semicolon, a comma or a bracket.
    static const QRegularExpression identified(
        uR"((IDENTIFIED\s+BY\s+)("[^"]*"|VALUES\s+'[^']*'|[^\s"';,()]+)(?:(\s+REPLACE\s+)("[^"]*"|[^\s"';,()]+))?)"_qs,
        QRegularExpression::CaseInsensitiveOption);
    // CONN[ECT] user/password[@service] [AS ...]: the user and the rest stay.
    static const QRegularExpression connect(
        uR"(^(\s*CONN(?:E(?:C(?:T)?)?)?\s+(?:"[^"]*"|[^\s/"]+)\s*/\s*)("[^"]*"|[^\s@"]+))"_qs,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString out;
    qsizetype from = 0;
    for (auto it = identified.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart(2) - from) + u"********"_qs;
        if (m.capturedLength(4) > 0)
            out += m.captured(3) + u"********"_qs;
        from = m.capturedEnd(0);
    }
    out += text.mid(from);
    out.replace(connect, u"\\1********"_qs);
    return out;
}

bool IsSessionGone(const QString &error)
{
    static const QRegularExpression gone(
        u"ORA-(00022|00028|00041|01012|01041|01089|01092|02396|03113|03114|03135)(?!\\d)"_qs);
    return gone.match(error).hasMatch();
}

} // namespace vn
