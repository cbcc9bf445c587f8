/*
 * Classifies a statement text by its leading keywords and prepares it for the server.
 * OCIStatementUnitOf skips blanks and comments, reads up to five upper-cased words and hands them
 * to OCIStatementUnitOfWords, which the script splitter can also call with words it read itself.
 * OCIIsPLSQLText reduces that result to yes or no. OCICleanSQLText uses the sqlscan pieces to
 * change line ends outside literals and quoted names, trims trailing blank lines and, only for
 * non-PL/SQL text, drops one final semicolon.
 */
#include "access/odoraSQLText.h"

#include "sqlscan/vnsqlscan.h"

namespace vn::access
{

namespace
{
bool isWordChar(QChar c)
{
    // "#" and "$" count as word characters alongside letters, digits and "_", so a name such as
    // A$B stays one word.
    return c == u'#' || c == u'$' || c == u'_' || c.isLetterOrNumber();
}

// Skips blanks and comments from i.
qsizetype skipBlanks(const QString &t, qsizetype i)
{
    const qsizetype n = t.size();
    for (;;) {
        while (i < n && t[i].isSpace())
            ++i;
        // A line comment stops at its LF, which the next pass skips as a blank. A block comment
        // with no close runs to the end of the text.
        if (i + 1 < n && t[i] == u'-' && t[i + 1] == u'-') {
            while (i < n && t[i] != u'\n')
                ++i;
        } else if (i + 1 < n && t[i] == u'/' && t[i + 1] == u'*') {
            const qsizetype e = t.indexOf(QLatin1StringView("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else {
            return i;
        }
    }
}
} // namespace

TOCIStatementUnit OCIStatementUnitOf(const QString &text)
{
    // The first few words, upper-cased.
    QStringList words;
    qsizetype i = skipBlanks(text, 0);
    // Checked once, after the leading blanks: a "<<label>>" marks a block before any word is read.
    if (text.mid(i, 2) == QLatin1StringView("<<"))
        return TOCIStatementUnit::Block;
    // Five words cover the longest deciding run, such as CREATE OR REPLACE EDITIONABLE PACKAGE.
    // Reading stops early at the first character that is not a word character, such as "(" or a
    // quote.
    while (words.size() < 5) {
        i = skipBlanks(text, i);
        const qsizetype start = i;
        while (i < text.size() && isWordChar(text[i]))
            ++i;
        if (i == start)
            break;
        words << text.mid(start, i - start).toUpper();
    }
    return OCIStatementUnitOfWords(words);
}

TOCIStatementUnit OCIStatementUnitOfWords(const QStringList &words)
{
    if (words.isEmpty())
        return TOCIStatementUnit::Unknown;
    if (words[0] == u"DECLARE" || words[0] == u"BEGIN")
        return TOCIStatementUnit::Block;
    if (words[0] != u"CREATE")
        return TOCIStatementUnit::Sql;
    qsizetype k = 1;
    // Example: CREATE OR on its own gives Unknown because the next word may still arrive; CREATE
    // OR FOO gives Sql.
    if (k < words.size() && words[k] == u"OR") {
        if (++k >= words.size())
            return TOCIStatementUnit::Unknown;
        if (words[k] != u"REPLACE")
            return TOCIStatementUnit::Sql;
        ++k;
    }
    if (k < words.size() &&
        (words[k] == u"EDITIONABLE" || words[k] == u"NONEDITIONABLE" || words[k] == u"EDITIONING"))
        ++k;
    if (k >= words.size())
        return TOCIStatementUnit::Unknown;
    const QString &unit = words[k];
    if (unit == u"PROCEDURE" || unit == u"FUNCTION" || unit == u"PACKAGE" || unit == u"TRIGGER" ||
        unit == u"TYPE")
        return TOCIStatementUnit::Block;
    if (unit == u"JAVA" || unit == u"AND")
        return TOCIStatementUnit::SlashOnly;
    return TOCIStatementUnit::Sql;
}

bool OCIIsPLSQLText(const QString &text)
{
    const TOCIStatementUnit u = OCIStatementUnitOf(text);
    return u == TOCIStatementUnit::Block || u == TOCIStatementUnit::SlashOnly;
}

QString OCICleanSQLText(const QString &text)
{
    // CR LF becomes LF in the code and the comments only: a literal or a
    // quoted name keeps every character it holds.
    QString t;
    t.reserve(text.size());
    for (const sqlscan::TPiece &p : sqlscan::Pieces(text)) {
        const QStringView piece = QStringView(text).sliced(p.start, p.end - p.start);
        if (p.kind == sqlscan::TPieceKind::Literal || p.kind == sqlscan::TPieceKind::QuotedName)
            t += piece;
        else
            t += piece.toString().replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    }
    // Repeated trailing LFs are chopped down to one: "x\n\n\n" becomes "x\n".
    while (t.endsWith(QLatin1StringView("\n\n")))
        t.chop(1);
    // PL/SQL keeps every ";", since a block's closing END; needs its semicolon.
    if (OCIIsPLSQLText(t))
        return t;
    // The statement's own final ";": the last character of its code, with
    // only white space and comments after it.
    const QList<sqlscan::TPiece> pieces = sqlscan::Pieces(t);
    // Walks the pieces backwards. Example: "SELECT 1 FROM dual; -- done" loses its ";" and keeps
    // the comment. When a literal or quoted name is the last piece that is not a comment, nothing
    // is removed.
    for (qsizetype k = pieces.size() - 1; k >= 0; --k) {
        const sqlscan::TPiece &p = pieces[k];
        if (p.kind == sqlscan::TPieceKind::LineComment || p.kind == sqlscan::TPieceKind::BlockComment)
            continue;
        if (p.kind != sqlscan::TPieceKind::Code)
            break;
        qsizetype e = p.end;
        while (e > p.start && sqlscan::isWhite(t[e - 1]))
            --e;
        // A code piece that holds only white space is passed over, so the search moves on to the
        // piece before it.
        if (e == p.start)
            continue;
        if (t[e - 1] == u';')
            t.remove(e - 1, 1);
        break;
    }
    return t;
}

} // namespace vn::access
