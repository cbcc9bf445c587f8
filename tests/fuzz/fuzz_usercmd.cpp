// libFuzzer target: the user's command documents and the putting of an
// object's values into a command. Input: the bytes of a document; the same
// bytes as text, split at U+0001, are a statement, a caption and sub-items.
// A document gives a command, the menu's entry or the documents' own error;
// and a substitution either is refused or leaves the statement's shape
// (where its literals and comments begin and end, its ";" outside them) as
// it is with a plain word in place of every marker.

#include "access/dberrors.h"
#include "main/vnusercmd.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vn;

namespace
{

// A character of a name: Oracle's letters, digits, _, $ and #, and any
// character beyond ASCII.
bool inName(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c.unicode() >= 0x80;
}

// The delimiter of the q-quoted literal whose q stands at i (Oracle:
// [n]q'<d>…<d>', where <d> is any character but a blank or a line break
// and the word starts at the n or the q); null where none starts there.
QChar qQuoteDelimiter(const QString &sql, qsizetype i)
{
    if ((sql[i] != u'q' && sql[i] != u'Q') || i + 2 >= sql.size() || sql[i + 1] != u'\'')
        return {};
    qsizetype word = i;
    if (i > 0 && (sql[i - 1] == u'n' || sql[i - 1] == u'N'))
        word = i - 1;
    if (word > 0 && inName(sql[word - 1]))
        return {};
    if (word == i && i > 0 && inName(sql[i - 1]))
        return {};
    const QChar d = sql[i + 2];
    if (d == u' ' || d == u'\t' || d == u'\r' || d == u'\n')
        return {};
    return d;
}

QChar closerOf(QChar open)
{
    switch (open.unicode()) {
    case u'[': return u']';
    case u'{': return u'}';
    case u'(': return u')';
    case u'<': return u'>';
    default: return open;
    }
}

// The shape of a statement as the substitution reads it: one letter per
// literal, name or comment boundary and per ";" outside them. Quoted names
// leave no trace, since a name value becomes one.
QString shape(const QString &sql)
{
    enum State { Plain, Literal, QLiteral, QuotedName, LineComment, BlockComment };
    State state = Plain;
    QChar qClose;
    QString out;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        switch (state) {
        case Plain:
            if (const QChar delimiter = qQuoteDelimiter(sql, i); !delimiter.isNull()) {
                // q'<d>…<d>' (nq'…' too): a quote inside is itself.
                state = QLiteral;
                qClose = closerOf(delimiter);
                out += u'L';
                i += 2;
            } else if (c == u'\'') {
                state = Literal;
                out += u'L';
            } else if (c == u'"') {
                state = QuotedName;
            } else if (c == u'-' && next == u'-') {
                state = LineComment;
                out += u'C';
            } else if (c == u'/' && next == u'*') {
                state = BlockComment;
                out += u'B';
                ++i;
            } else if (c == u';') {
                out += u';';
            }
            break;
        case Literal:
            if (c == u'\'' && next == u'\'')
                ++i;
            else if (c == u'\'') {
                state = Plain;
                out += u'l';
            }
            break;
        case QLiteral:
            if (c == qClose && next == u'\'') {
                state = Plain;
                out += u'l';
                ++i;
            }
            break;
        case QuotedName:
            if (c == u'"' && next == u'"')
                ++i;
            else if (c == u'"')
                state = Plain;
            break;
        case LineComment:
            if (c == u'\n' || c == u'\r') {
                state = Plain;
                out += u'c';
            }
            break;
        case BlockComment:
            if (c == u'*' && next == u'/') {
                state = Plain;
                out += u'b';
                ++i;
            }
            break;
        }
    }
    return out;
}

// Every marker the substitution replaces, replaced by a plain word: the
// same statement with values that cannot change anything.
QString withPlainValues(const QString &sql, const QStringList &subItems)
{
    QStringList plain;
    for (qsizetype i = 0; i < subItems.size(); ++i)
        plain << QStringLiteral("V");
    return SubstituteMarkers(sql, QStringLiteral("V"), plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString file = dir.filePath(QStringLiteral("fuzz.cmd"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
    }
    try {
        LoadUserCommandFile(file);
    } catch (const db::EAbort &) {
    }
    try {
        ReadListDefinition(file);
    } catch (const EDocumentError &) {
    }
    if (ListUserCommands(dir.path()).size() != 1)
        std::abort();

    const QStringList parts = QString::fromUtf8(bytes).split(QChar(1));
    const QString sql = parts[0];
    const QString caption = parts.value(1);
    const QStringList subItems = parts.mid(2);
    QString out;
    try {
        out = SubstituteMarkers(sql, caption, subItems);
    } catch (const EMarkerRefused &) {
        return 0;
    }
    if (shape(out) != shape(withPlainValues(sql, subItems)))
        std::abort();
    return 0;
}
