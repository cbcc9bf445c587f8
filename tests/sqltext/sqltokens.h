#pragma once

// The tokens of SQL or PL/SQL text after Oracle's lexical rules, for tests
// that check the formatter moves only white space and letter case. Written
// apart from the formatter's own scanner, so that one cannot vouch for the
// other.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace vn::test {

namespace detail {

inline bool isWhite(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Oracle's identifier characters; a letter of any script starts a name.
// So do "_", "$" and "#" here: Oracle refuses a name that starts with one,
// so no reading is the right one, and this is how the formatter reads them
// ("$q'x'" is the word "$q" and a literal, not a q-quote).
inline bool startsName(QChar c)
{
    return c.isLetter() || c.isSurrogate() || c.unicode() >= 0x80 || c == u'_' || c == u'$' ||
           c == u'#';
}

inline bool continuesName(QChar c)
{
    return startsName(c) || isDigit(c);
}

inline QString asciiUpper(QStringView s)
{
    QString r = s.toString();
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

inline QString withoutWhite(QStringView s)
{
    QString r;
    for (QChar c : s)
        if (!isWhite(c))
            r += c;
    return r;
}

// Where the literal whose opening quote is at `q` ends: after its closing
// quote, or the end of the text (-1 then).
inline qsizetype literalEnd(QStringView s, qsizetype q, bool qQuote)
{
    const qsizetype n = s.size();
    if (qQuote) {
        if (q + 1 >= n)
            return -1;
        const char16_t open = s[q + 1].unicode();
        char16_t close = open;
        switch (open) {
        case u'[': close = u']'; break;
        case u'(': close = u')'; break;
        case u'{': close = u'}'; break;
        case u'<': close = u'>'; break;
        default: break;
        }
        for (qsizetype p = q + 2; p + 1 < n; ++p)
            if (s[p] == close && s[p + 1] == u'\'')
                return p + 2;
        return -1;
    }
    for (qsizetype p = q + 1; p < n; ++p) {
        if (s[p] == u'\'') {
            if (p + 1 < n && s[p + 1] == u'\'') {
                ++p;
                continue;
            }
            return p + 1;
        }
    }
    return -1;
}

inline const QStringView kOperators[] = {u"||", u"**", u":=", u".."};

// Comparison signs: Oracle reads "< =" as "<=", so the formatter may close
// or open the gap inside a run of them.
inline bool isComparison(QChar c)
{
    return QStringView(u"<>=!^~").contains(c);
}

} // namespace detail

// The tokens of SQL or PL/SQL text: comments (white space inside left out),
// literals with their prefix and quoted names exactly, every character of
// them (line breaks too) being data or a name, numbers, names (in upper
// case when `foldCase`), runs of comparison signs, other operators of one or
// two characters.
inline QStringList sqlTokens(QStringView s, bool foldCase)
{
    using namespace detail;
    QStringList out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Where the last name ends, and where a dot glued to it ends.
    qsizetype nameEnd = -1;
    qsizetype qualifierEnd = -1;
    while (i < n) {
        const QChar c = s[i];
        const QStringView rest = s.mid(i);
        if (isWhite(c)) {
            ++i;
        } else if (rest.startsWith(u"--")) {
            qsizetype e = i;
            while (e < n && s[e] != u'\n' && s[e] != u'\r')
                ++e;
            out << QStringLiteral("--") + withoutWhite(s.mid(i + 2, e - i - 2));
            i = e;
        } else if (rest.startsWith(u"/*")) {
            qsizetype e = s.indexOf(u"*/", i + 2);
            e = e < 0 ? n : e + 2;
            out << QStringLiteral("/*") + withoutWhite(s.mid(i + 2, e - i - 2));
            i = e;
        } else if (c == u'"' || c == u'\'') {
            qsizetype closed = literalEnd(s, i, false);
            if (c == u'"') {
                closed = s.indexOf(u'"', i + 1);
                closed = closed < 0 ? -1 : closed + 1;
            }
            const qsizetype end = closed < 0 ? n : closed;
            out << s.mid(i, end - i).toString();
            i = end;
        } else if (i == qualifierEnd && continuesName(c)) {
            // What stands after a dot glued to a name is a name, also when it
            // starts with a digit: Oracle refuses "e.1e-5", so no reading is
            // the right one, and this is how the formatter reads it. A Q or NQ
            // there (after digits, if any) still opens a q-quote, since a
            // token starts after the dot.
            qsizetype e = i;
            while (e < n && continuesName(s[e]))
                ++e;
            qsizetype prefix = e;
            if (prefix > i && (s[prefix - 1] == u'q' || s[prefix - 1] == u'Q')) {
                --prefix;
                if (prefix > i && (s[prefix - 1] == u'n' || s[prefix - 1] == u'N'))
                    --prefix;
                qsizetype digits = prefix;
                while (digits > i && isDigit(s[digits - 1]))
                    --digits;
                if (digits != i || e + 1 >= n || s[e] != u'\'' || isWhite(s[e + 1]))
                    prefix = e;
            }
            const QString name = s.mid(i, prefix - i).toString();
            if (!name.isEmpty())
                out << (foldCase ? asciiUpper(name) : name);
            if (prefix < e) {
                const qsizetype le = literalEnd(s, e, true);
                const qsizetype end = le < 0 ? n : le;
                const QString q = s.mid(prefix, e - prefix).toString();
                out << (foldCase ? asciiUpper(q) : q) + s.mid(e, end - e).toString();
                i = end;
                continue;
            }
            i = nameEnd = e;
        } else if (isDigit(c) || (c == u'.' && i != nameEnd && i + 1 < n && isDigit(s[i + 1]))) {
            qsizetype e = i;
            while (e < n && isDigit(s[e]))
                ++e;
            if (e < n && s[e] == u'.' && !(e + 1 < n && s[e + 1] == u'.')) {
                ++e;
                while (e < n && isDigit(s[e]))
                    ++e;
            }
            if (e < n && (s[e] == u'e' || s[e] == u'E')) {
                qsizetype x = e + 1;
                if (x < n && (s[x] == u'+' || s[x] == u'-'))
                    ++x;
                if (x < n && isDigit(s[x])) {
                    while (x < n && isDigit(s[x]))
                        ++x;
                    e = x;
                }
            }
            if (e < n && QStringView(u"fFdD").contains(s[e]))
                ++e;
            const QString number = s.mid(i, e - i).toString();
            out << (foldCase ? asciiUpper(number) : number);
            i = e;
        } else if (startsName(c)) {
            qsizetype e = i;
            while (e < n && continuesName(s[e]))
                ++e;
            const QString name = s.mid(i, e - i).toString();
            const QString upper = asciiUpper(name);
            // A q-quote's delimiter is never white space.
            const bool qQuote = (upper == u"Q" || upper == u"NQ") && e + 1 < n && !isWhite(s[e + 1]);
            if (e < n && s[e] == u'\'' && (upper == u"N" || qQuote)) {
                const qsizetype le = literalEnd(s, e, qQuote);
                const qsizetype end = le < 0 ? n : le;
                out << (foldCase ? upper : name) + s.mid(e, end - e).toString();
                i = end;
                continue;
            }
            out << (foldCase ? upper : name);
            i = nameEnd = e;
        } else if (isComparison(c)) {
            QString run;
            qsizetype e = i;
            while (e < n && (isComparison(s[e]) || isWhite(s[e]))) {
                if (!isWhite(s[e]))
                    run += s[e];
                ++e;
            }
            out << run;
            i = e;
        } else {
            qsizetype len = 1;
            for (QStringView op : kOperators)
                if (rest.startsWith(op))
                    len = 2;
            if (len == 1 && c == u'.' && i == nameEnd)
                qualifierEnd = i + 1;
            out << s.mid(i, len).toString();
            i += len;
        }
    }
    return out;
}

} // namespace vn::test
