#include "tuning/vncrudtext.h"

namespace vn
{

namespace
{

bool asciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool asciiLetterOrDigit(QChar c)
{
    return asciiDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

QString NormalizeLiterals(const QString &source)
{
    // Built in one pass into a new text: replacing in place moved the rest
    // of the text at every literal, which a statement of many thousands of
    // literals made quadratic.
    const QString &text = source;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        qsizetype end = i + 1;
        if (c == u'-' && next == u'-') {
            end = i + 2;
            while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
                ++end;
        } else if (c == u'/' && next == u'*') {
            const qsizetype close = text.indexOf(u"*/"_qs, i + 2);
            end = close < 0 ? text.size() : close + 2;
        } else if (c == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            end = close < 0 ? text.size() : close + 1;
        } else if (c == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 1);
            if (close < 0) {
                out += QStringView(text).sliced(i);
                break;
            }
            out += u"''"_qs;
            i = close + 1;
            continue;
        } else if (asciiDigit(c) && !(i > 0 && asciiLetterOrDigit(text[i - 1]))) {
            while (end < text.size() && asciiDigit(text[end]))
                ++end;
            out += u'0';
            i = end;
            continue;
        } else if (c.isHighSurrogate() && next.isLowSurrogate()) {
            // A character outside the basic plane is one unit of two.
            end = i + 2;
        }
        out += QStringView(text).sliced(i, end - i);
        i = end;
    }
    return out;
}

bool TStatementList::Add(const QString &text)
{
    const QString key = text.toUpper();
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    m_texts << text;
    return true;
}

} // namespace vn
