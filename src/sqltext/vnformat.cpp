/*
 * Lays out SQL text and procedural block code in one left-to-right scan. run() grows a word until
 * a separator, then passes it to freeWord (block code outside statements, where BEGIN, THEN, END
 * and the like steer indentation) or to stmtWord (inside SELECT, INSERT, UPDATE or DELETE, where
 * clause keywords start lines padded into a fixed-width field). Mode and clause, both kept in the
 * Formatter, decide where each word and separator goes. Words of SET lists, WHERE conditions and
 * HAVING are gathered in a pending sink and moved to the output at the next keyword line, AND/OR
 * or statement end. Comments and quoted text keep their characters, and written line breaks follow
 * the input's first one.
 */
#include "sqltext/vnformat.h"

#include "common/vnreg.h"
#include "common/vnreserve.h"
#include "sqlscan/vnsqlscan.h"

#include <algorithm>
#include <utility>

namespace vn {

namespace {

using namespace sqlscan;

// Statement modes and clause kinds of one run.
enum Mode { Free = 0, StmtSelect = 1, StmtInsert = 2, StmtUpdate = 3, StmtDelete = 4 };
// The clause picks the continuation indent of wrapped items; inside a statement, SetList,
// Conditions and Having send text to the pending sink instead of the output.
enum Clause {
    NoClause = 0,
    SelectList = 1,
    SetList = 2,
    InsertInto = 3,
    Values = 4,
    Tables = 5,
    Conditions = 6,
    GroupBy = 7,
    Having = 8,
    OrderBy = 9,
};


// The words the layout rules look at, found with one lookup per word.
enum Kw {
    K_NONE,
    K_AND,
    K_BEGIN,
    K_BETWEEN,
    K_CREATE,
    K_CURSOR,
    K_DECLARE,
    K_DELETE,
    K_ELSE,
    K_ELSIF,
    K_END,
    K_EXCEPTION,
    K_FOR,
    K_FROM,
    K_GROUP,
    K_HAVING,
    K_IF,
    K_INNER,
    K_INSERT,
    K_IS,
    K_JOIN,
    K_LEFT,
    K_LOOP,
    K_ON,
    K_OR,
    K_ORDER,
    K_OUTER,
    K_RIGHT,
    K_SELECT,
    K_SET,
    K_THEN,
    K_UNION,
    K_UPDATE,
    K_VALUES,
    K_WHEN,
    K_WHERE,
    K_WHILE,
};

// Searched linearly by keywordOf; each word appears once, so the order of entries does not change
// the result.
const std::pair<QLatin1StringView, Kw> kKeywords[] = {
    {QLatin1StringView("AND"), K_AND},
    {QLatin1StringView("BEGIN"), K_BEGIN},
    {QLatin1StringView("BETWEEN"), K_BETWEEN},
    {QLatin1StringView("CREATE"), K_CREATE},
    {QLatin1StringView("CURSOR"), K_CURSOR},
    {QLatin1StringView("DECLARE"), K_DECLARE},
    {QLatin1StringView("DELETE"), K_DELETE},
    {QLatin1StringView("ELSE"), K_ELSE},
    {QLatin1StringView("ELSIF"), K_ELSIF},
    {QLatin1StringView("END"), K_END},
    {QLatin1StringView("EXCEPTION"), K_EXCEPTION},
    {QLatin1StringView("FOR"), K_FOR},
    {QLatin1StringView("FROM"), K_FROM},
    {QLatin1StringView("GROUP"), K_GROUP},
    {QLatin1StringView("HAVING"), K_HAVING},
    {QLatin1StringView("IF"), K_IF},
    {QLatin1StringView("INNER"), K_INNER},
    {QLatin1StringView("INSERT"), K_INSERT},
    {QLatin1StringView("IS"), K_IS},
    {QLatin1StringView("JOIN"), K_JOIN},
    {QLatin1StringView("LEFT"), K_LEFT},
    {QLatin1StringView("LOOP"), K_LOOP},
    {QLatin1StringView("ON"), K_ON},
    {QLatin1StringView("OR"), K_OR},
    {QLatin1StringView("ORDER"), K_ORDER},
    {QLatin1StringView("OUTER"), K_OUTER},
    {QLatin1StringView("RIGHT"), K_RIGHT},
    {QLatin1StringView("SELECT"), K_SELECT},
    {QLatin1StringView("SET"), K_SET},
    {QLatin1StringView("THEN"), K_THEN},
    {QLatin1StringView("UNION"), K_UNION},
    {QLatin1StringView("UPDATE"), K_UPDATE},
    {QLatin1StringView("VALUES"), K_VALUES},
    {QLatin1StringView("WHEN"), K_WHEN},
    {QLatin1StringView("WHERE"), K_WHERE},
    {QLatin1StringView("WHILE"), K_WHILE},
};

// Matches exactly and case-sensitively, so callers pass upper-cased text ("select" gives K_NONE).
// The length filter fits the table: its shortest words (IF, IS, ON, OR) have 2 characters and
// EXCEPTION, the longest, has 9.
Kw keywordOf(QStringView up)
{
    if (up.size() < 2 || up.size() > 9)
        return K_NONE;
    for (const auto &[k, kw] : kKeywords) {
        // Comparing size and first character rejects most entries before the full comparison.
        if (k.size() == up.size() && k.front() == up.front() && up == k)
            return kw;
    }
    return K_NONE;
}

// Words after which the blank in an item clause is dropped because the word
// starts a line of its own.
bool isFixedLookAheadKeyword(const QString &w)
{
    // Expects upper-case input, because keywordOf compares exactly.
    switch (keywordOf(w)) {
    case K_SELECT: case K_FROM: case K_WHERE: case K_GROUP: case K_ORDER: case K_HAVING:
    case K_RIGHT: case K_LEFT: case K_INNER: case K_OUTER: case K_JOIN: case K_INSERT:
    case K_VALUES: case K_UPDATE: case K_SET: case K_DELETE: case K_UNION: case K_FOR:
        return true;
    default:
        return false;
    }
}

bool isIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    // Every code unit at or above 0x80 counts as a name character, so non-ASCII text continues a
    // name.
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u'$' || u == u'#' || u >= 0x80;
}

bool isDigitChar(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The tokens inside one formatter word (a run without separators), read the
// way the server's lexer starts them: names, names after a qualifier's dot
// (digits may lead there), numbers with fraction, exponent and F/D suffix,
// the range operator and one-character operators. A number's exponent sign
// is a separator, so a number may run past `to`.
struct WordToken
{
    // Qualified is a name that directly follows a qualifier's dot. Other covers that dot, the
    // range operator and every single character no other rule takes.
    enum Kind { Name, Qualified, Number, Other };
    qsizetype start;
    qsizetype end;
    Kind kind;
};

// Calls each for every token starting before `to` and stops once it returns false; a token may end
// past `to`. nameEnd is the end of the last name, so a dot there opens a qualifier, and
// qualifierEnd is the position after that dot, where the next token is a Qualified name even if
// digits lead. Example "T.1E": Name T (0..1), the dot at 1 sets qualifierEnd to 2, then Qualified
// "1E" (2..4).
template <class Each>
void lexWord(QStringView s, qsizetype from, qsizetype to, Each &&each)
{
    const qsizetype n = s.size();
    qsizetype p = from, nameEnd = -1, qualifierEnd = -1;
    while (p < to) {
        const QChar c = s[p];
        WordToken t{p, p + 1, WordToken::Other};
        if (p == qualifierEnd && isIdentifierChar(c)) {
            while (t.end < n && isIdentifierChar(s[t.end]))
                ++t.end;
            t.kind = WordToken::Qualified;
            nameEnd = t.end;
        } else if (isDigitChar(c) || (c == u'.' && p != nameEnd && p + 1 < n && isDigitChar(s[p + 1]))) {
            qsizetype e = p;
            while (e < n && isDigitChar(s[e]))
                ++e;
            // The fraction dot is skipped when another dot follows, so "1..10" lexes as 1, the
            // range operator and 10.
            if (e < n && s[e] == u'.' && !(e + 1 < n && s[e + 1] == u'.')) {
                ++e;
                while (e < n && isDigitChar(s[e]))
                    ++e;
            }
            // The exponent is taken only when a digit follows, after an optional sign; in "1E" the
            // E stays behind and is read next as a name.
            if (e < n && (s[e] == u'e' || s[e] == u'E')) {
                qsizetype x = e + 1;
                if (x < n && (s[x] == u'+' || s[x] == u'-'))
                    ++x;
                if (x < n && isDigitChar(s[x])) {
                    while (x < n && isDigitChar(s[x]))
                        ++x;
                    e = x;
                }
            }
            // One F, f, D or d suffix closes the number, as in 1.5D.
            if (e < n && QStringView(u"fFdD").contains(s[e]))
                ++e;
            t = {p, e, WordToken::Number};
        } else if (isIdentifierChar(c)) {
            while (t.end < n && isIdentifierChar(s[t.end]))
                ++t.end;
            t.kind = WordToken::Name;
            nameEnd = t.end;
        } else if (c == u'.' && p + 1 < n && s[p + 1] == u'.') {
            t.end = p + 2;
        } else if (c == u'.' && p == nameEnd) {
            qualifierEnd = p + 1;
        }
        if (!each(t))
            return;
        // Every token has at least one character, so the loop always advances.
        p = t.end;
    }
}

// Whether a word (upper case) ends in the Q or NQ of a q-quoted literal: the
// prefix starts a token of its own, also when glued to an operator (A||Q'[x]')
// or to a number (1Q'[x]', 1.5DQ'[x]'), but not at the end of a name (XQ'x' is
// the name XQ and a plain literal). After a qualifier's dot digits may lead
// (T.1Q'[x]').
bool endsWithQPrefix(QStringView word)
{
    if (!word.endsWith(u'Q'))
        return false;
    // start is the index of the Q, or of the N when the word ends in NQ.
    qsizetype start = word.size() - 1;
    if (start > 0 && word[start - 1] == u'N')
        --start;
    // The whole word is lexed and its last token kept; that token must reach the end of the word.
    // "A||Q": the name Q starts at 3, the prefix start, so true. "XQ": the name starts at 0, not
    // 1, so false. "1.5DQ": the number 1.5D ends before the name Q, so true.
    WordToken last{0, 0, WordToken::Other};
    lexWord(word, 0, word.size(), [&](const WordToken &t) {
        last = t;
        return true;
    });
    if (last.end != word.size())
        return false;
    if (last.kind == WordToken::Name)
        return last.start == start;
    if (last.kind != WordToken::Qualified)
        return false;
    // In a qualified name only digits may precede the prefix: in "T.1Q" the token 1Q starts at 2,
    // and stepping back from 3 over the digit 1 reaches 2, so true.
    qsizetype k = start;
    while (k > last.start && isDigitChar(word[k - 1]))
        --k;
    return k == last.start;
}

// Output text with what the layout rules ask of its current line: whether
// anything but blanks stands on it, and whether a line comment is still open
// there (nothing may follow it on the same line).
struct Sink
{
    QString text;
    // Index in text where the current line begins, right after the last LF written through raw.
    qsizetype lineStart = 0;
    // Set by any character other than blank, CR or LF; blanks() leaves it alone.
    bool lineHasContent = false;
    // Callers set this after writing a line comment; any LF written through raw clears it.
    bool commentOpen = false;

    bool isEmpty() const { return text.isEmpty(); }
    QChar last() const { return text.isEmpty() ? QChar() : text.back(); }

    void raw(QStringView s)
    {
        for (qsizetype k = 0; k < s.size(); ++k) {
            const QChar c = s[k];
            if (c == u'\n') {
                // Computed before the append, so text.size() + k + 1 is the index just after this
                // LF in the final text.
                lineStart = text.size() + k + 1;
                lineHasContent = false;
                commentOpen = false;
            } else if (c != u' ' && c != u'\r') {
                lineHasContent = true;
            }
        }
        text.append(s);
    }
    void raw(QChar c) { raw(QStringView(&c, 1)); }
    void blanks(int count)
    {
        if (count > 0)
            text.append(QString(count, u' '));
    }
    void stripTrailingBlanks()
    {
        qsizetype e = text.size();
        // The scan stops at lineStart, so only blanks of the current line go and the line break
        // before it stays.
        while (e > lineStart && text[e - 1] == u' ')
            --e;
        text.truncate(e);
    }
    void clear()
    {
        text.clear();
        lineStart = 0;
        lineHasContent = false;
        commentOpen = false;
    }
};

// The layout's line breaks follow the text's first one outside literals and
// quoted names, or without one its first inside (CR LF for a lone CR too); a
// text of one line gets the editor's LF.
QString lineBreakStyle(QStringView text)
{
    // Position of the first break inside a literal or quoted name; it decides only when no break
    // stands outside them.
    qsizetype inside = -1;
    for (const TPiece &p : Pieces(text)) {
        const bool quoted = p.kind == TPieceKind::Literal || p.kind == TPieceKind::QuotedName;
        for (qsizetype k = p.start; k < p.end; ++k) {
            if (!isLineBreak(text[k]))
                continue;
            // Outside quotes the first break decides at once: a CR, lone or the start of CR LF,
            // gives CR LF.
            if (!quoted)
                return text[k] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
            if (inside < 0)
                inside = k;
            // Only the first break of a quoted piece counts, so the rest of that piece is skipped.
            break;
        }
    }
    return inside >= 0 && text[inside] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

// Holds all scan and layout state for one text. run() advances i to the end and nothing resets it,
// so each instance formats once; FormatSQL builds a fresh one per call.
class Formatter
{
public:
    Formatter(QStringView input, const TFormatOption &option) : in(input), n(input.size()), o(option)
    {
        // A damaged setting must not blow the output up: the options dialog
        // offers small steps only.
        o.Indent = std::clamp(o.Indent, 0, 64);
        // Laid out, a text grows by about a third (by more when it was
        // written on one line); untouched reserve costs no memory.
        out.text.reserve(n + n / 2 + 16);
        // Fixed before the scan, so every line break the layout writes has the same style.
        eol = lineBreakStyle(input);
    }

    QString run();

private:
    QStringView in;
    qsizetype n;
    // Current input position; handlers move it past everything they consume.
    qsizetype i = 0;
    TFormatOption o;
    QString eol = QStringLiteral("\n");

    Sink out;
    // Collected text of SET lists and conditions; flushPending moves it into out and empties it.
    Sink pend;
    // Start of the word being read, or -1 between words.
    qsizetype wordStart = -1;

    int mode = Free;
    int clause = NoClause;
    // Blanks before each new line; freeWord changes it in steps of o.Indent, and shrink never
    // takes it below zero.
    int indent = 0;

    // Set by a "(" that does not open an INSERT or VALUES list and cleared by any ")"; while set,
    // commas and AND/OR stay on the line.
    bool inParen = false;
    // True once the first "(" of an INSERT INTO or VALUES clause was seen, so later ones set
    // inParen instead.
    bool inInsertList = false;
    int insertDepth = 0; // parentheses open in an INSERT INTO line
    // Set by BETWEEN so that its AND is written as a plain word, not as a condition break.
    bool betweenPending = false;
    // True after CREATE until the first BEGIN; while set, IS and BEGIN return to indent 0.
    bool topLevel = true;
    bool inDeclare = false;
    bool inException = false;
    // True until the first WHEN of an exception section; every later WHEN first undoes the step
    // the previous THEN added.
    bool firstWhenPending = true;
    // FOR or WHILE seen: the next LOOP stays on their line.
    bool forSeen = false;
    bool whileSeen = false;
    // After CURSOR, an IS at indent 0 stays on the line; cleared by that IS, by ";" and by END IF;
    // or END LOOP;.
    bool cursorSeen = false;
    // Set by LEFT, RIGHT, INNER or OUTER so the next join words join their line; JOIN clears it,
    // and while it is set ON opens a Conditions line.
    bool joinMark = false;

    // GROUP, ORDER and INSERT write their BY or INTO themselves; the word that
    // follows is then skipped, and only that one.
    bool dropNextWord = false;
    QString prevWord;             // previous word, upper case
    Kw kw = K_NONE;               // the word being handled
    Kw prevKw = K_NONE;
    qsizetype lastWordEnd = -1;   // input position right after it
    bool fieldJustWritten = false; // the output ends with a keyword field
    bool unterminated = false;     // the text ends inside quotes or a block comment

    // A comment that directly follows a comma or AND/OR.
    enum After { AfterNone, AfterComma, AfterAndWritten, AfterAndField };
    // Set when a comment follows a comma or AND/OR; the comment is then written on that line and
    // finishAfterComment makes the deferred break.
    After after = AfterNone;

    // Settings-driven pieces.
    int continuationIndent() const;
    QString padKeyword(const QString &k) const;
    QString transformWord(const QString &w) const;
    QString keywordCase(const QString &w) const;
    bool isLookAheadKeyword(const QString &w) const;
    // White space is skipped through a cache of the last run, so that a long
    // run looked across from each of its line breaks stays linear.
    qsizetype whiteFrom = 0, whiteEnd = 0;
    qsizetype skipWhiteFrom(qsizetype pos)
    {
        // A position inside the last skipped range reuses its end, so no character is scanned
        // twice.
        if (pos >= whiteFrom && pos <= whiteEnd)
            return whiteEnd;
        whiteFrom = pos;
        whiteEnd = skipWhite(in, pos);
        return whiteEnd;
    }
    QString nextWord(qsizetype pos) { return nextWordUpper(in, skipWhiteFrom(pos)); }
    bool commentFollows(qsizetype pos) { return commentStartsAt(in, skipWhiteFrom(pos)); }
    bool collecting() const
    {
        return mode != Free && (clause == SetList || clause == Conditions || clause == Having);
    }
    Sink &target() { return collecting() ? pend : out; }

    // Output primitives.
    void put(Sink &s, QStringView text);
    void startLine(Sink &s);
    void breakLine(Sink &s, int extra);
    void ensureIndent();
    void writeKeywordField(const QString &k);
    void keywordLine(int newClause, const QString &k);
    void flushPending();
    void blankAfterParen();
    void endLine();

    // Pending text of SET lists and conditions.
    void pendWord(const QString &w, bool isBetween);
    void pendChar(QChar c);

    // Scanner events.
    void handleWord();
    void handleSeparator(QChar c);
    void freeWord(const QString &w);
    void stmtWord(const QString &w);
    bool clauseKeyword(const QString &w);
    bool andOr(const QString &w);
    void comma();
    void itemSeparator(QChar c);
    void lineBreak();
    // One blank between two words of a collected item, where the line has
    // none yet: not before a comma, and not before a keyword that starts its
    // own line (unless `always`, as inside parentheses).
    void blankBeforeNextWord(bool always);
    void statementEnd();
    bool isLoneSlash(qsizetype pos) const;
    void loneSlash();
    void lineComment();
    void blockComment();
    void quoted();
    // Comment or quoted text with each of its line breaks written as CR LF.
    // With reindent, every further line starts at the statement's
    // indentation plus its own offset from the least indented of them, so
    // that the comment moves as a whole and a second run leaves it in place.
    void copyLines(Sink &s, QStringView text, bool reindent);
    // Whether the "-" at pos is the sign of a number's exponent (1E-5).
    bool exponentSignAt(qsizetype pos) const;
    void commentPrefix(Sink &s);
    // Where a comment is written: straight after the separator before it
    // (`afterSep`), one blank apart or on a line of its own after another
    // comment; else where the text goes now, after its prefix.
    Sink &openComment(bool afterSep);
    void finishAfterComment();
};

// Blanks after indent for a wrapped item line, so that items line up after the 7-character keyword
// field ("SELECT ", "  FROM "). With leading commas (CommaPos 0) the default is 6: the comma takes
// column 6 and the item column 7; with trailing commas it is 7 and the item starts there.
int Formatter::continuationIndent() const
{
    const int comma = o.CommaPos == 1 ? 1 : 0;
    switch (clause) {
    case Conditions:
    case Having:
        return 6 + ((o.AndPos == 1 || o.CommaPos == 1) ? 1 : 0);
    case InsertInto:
    case Values:
        return 7 + comma;
    case GroupBy:
    case OrderBy:
        // With ReservePos 0 the field is " GROUP BY " (10 characters), so items move one column
        // further: CommaPos 0 gives 9, the comma at 9 and the item at 10.
        return 8 + comma + (o.ReservePos == 0 ? 1 : 0);
    default:
        return 6 + comma;
    }
}

QString Formatter::padKeyword(const QString &k) const
{
    const bool isBlankWord = k.trimmed().isEmpty();
    QString field;
    // Keywords up to 6 characters fill a 6-wide field, right-aligned with ReservePos 0 ("  FROM")
    // and left-aligned otherwise ("FROM  "); longer ones such as "INSERT INTO" stand as written,
    // and GROUP BY / ORDER BY get one leading blank instead.
    if ((clause == GroupBy || clause == OrderBy) && (o.ReservePos == 0 || isBlankWord))
        field = u' ' + k;
    else if (k.size() <= 6)
        field = o.ReservePos == 0 ? k.rightJustified(6, u' ') : k.leftJustified(6, u' ');
    else
        field = k;
    // The trailing blank separates the field from the first item, so blank keywords get none.
    if (!isBlankWord)
        field += u' ';
    return field;
}

QString Formatter::keywordCase(const QString &w) const
{
    // ReserveTrans 0 gives upper case, 1 lower case, and any other value keeps the input's
    // spelling.
    switch (o.ReserveTrans) {
    case 0: return asciiUpper(w);
    case 1: return asciiLower(w);
    default: return w;
    }
}

QString Formatter::transformWord(const QString &w) const
{
    // Only 0 (upper) and 1 (lower) change case; with neither setting one of them every word is
    // returned as written.
    auto known = [](int how) { return how == 0 || how == 1; };
    if (!known(o.ReserveTrans) && !known(o.ItemTrans))
        return w;
    // Only when the two settings differ does it matter which kind of word this is.
    const int how = (o.ReserveTrans == o.ItemTrans || IsBuiltinReservedWord(w)) ? o.ReserveTrans
                                                                                : o.ItemTrans;
    switch (how) {
    case 0: return asciiUpper(w);
    case 1: return asciiLower(w);
    default: return w;
    }
}

bool Formatter::isLookAheadKeyword(const QString &w) const
{
    if (w.isEmpty())
        return false;
    if (isFixedLookAheadKeyword(w))
        return true;
    // AND and OR start their own lines only with leading placement (AndPos 0) and item breaks on
    // (ItemReturn 0), as andOr lays them out.
    if ((w == u"AND" || w == u"OR") && o.AndPos == 0 && o.ItemReturn == 0)
        return true;
    // In an INSERT INTO clause the column list's "(" opens its own line in itemSeparator.
    return clause == InsertInto && w == u"(";
}

// Appends code text. Nothing ever lands behind an open line comment, two
// words never merge and "-" "-" or "/" "*" never become a comment start.
void Formatter::put(Sink &s, QStringView text)
{
    if (text.isEmpty())
        return;
    // Any write to out clears the field mark; writeKeywordField sets it again after its own write.
    if (&s == &out)
        fieldJustWritten = false;
    // Behind an open line comment, text of blanks only goes onto the comment line and text
    // starting with a line break goes on directly; other text first gets a new line and loses its
    // leading blanks.
    if (s.commentOpen) {
        qsizetype k = 0;
        while (k < text.size() && text[k] == u' ')
            ++k;
        if (k == text.size()) {
            s.raw(text);
            return;
        }
        if (!isLineBreak(text[k])) {
            breakLine(s, mode == Free ? 0 : continuationIndent());
            text = text.mid(k);
        }
    } else if (!s.isEmpty()) {
        const QChar l = s.last(), f = text.front();
        // A blank goes between two word characters that are not white, and between "-" "-" or "/"
        // "*", so nothing merges into one token.
        if ((isWordChar(l) && !isWhite(l) && isWordChar(f) && !isWhite(f))
            || (l == u'-' && f == u'-') || (l == u'/' && f == u'*'))
            s.raw(u' ');
    }
    s.raw(text);
}

void Formatter::startLine(Sink &s)
{
    // A line with no content loses its blanks and no break is written, so repeated calls never
    // make an empty line.
    if (!s.lineHasContent) {
        s.text.truncate(s.lineStart);
        return;
    }
    // Trailing blanks of a line comment belong to the comment and are kept.
    if (!s.commentOpen)
        s.stripTrailingBlanks();
    s.raw(eol);
}

void Formatter::breakLine(Sink &s, int extra)
{
    // A break in an empty pending sink is dropped, so collected text never begins with a line
    // break.
    if (&s == &pend && pend.isEmpty())
        return;
    startLine(s);
    s.blanks(indent + extra);
}

void Formatter::ensureIndent()
{
    if (out.lineHasContent)
        return;
    // Existing blanks are cut first, so the indent replaces them and does not add to them.
    out.text.truncate(out.lineStart);
    out.blanks(indent);
}

void Formatter::writeKeywordField(const QString &k)
{
    put(out, padKeyword(k));
    fieldJustWritten = true;
}

void Formatter::keywordLine(int newClause, const QString &k)
{
    // Pending text is flushed before the clause changes, because collecting() and target() depend
    // on the clause.
    flushPending();
    clause = newClause;
    startLine(out);
    out.blanks(indent);
    writeKeywordField(k);
}

void Formatter::flushPending()
{
    if (pend.isEmpty())
        return;
    // raw never sets commentOpen, so an open line comment at the end of pend is carried to out by
    // hand; put then breaks before the next code.
    const bool open = pend.commentOpen;
    put(out, pend.text);
    if (open)
        out.commentOpen = true;
    pend.clear();
}

void Formatter::blankAfterParen()
{
    // A comment that ends in ")" is no parenthesis.
    if (out.last() == u')' && !out.commentOpen)
        out.raw(u' ');
}

// Ends the output line unless the rest of the input line is blank (its own
// line break follows) or only a comment, which stays where it stands.
void Formatter::endLine()
{
    // Looks ahead on the input line without consuming it.
    qsizetype p = i;
    while (p < n && isBlank(in[p]))
        ++p;
    if (p >= n || isLineBreak(in[p]))
        return;
    // A line comment that follows stays on this output line.
    if (p + 1 < n && in[p] == u'-' && in[p + 1] == u'-')
        return;
    startLine(out);
}

void Formatter::pendWord(const QString &w, bool isBetween)
{
    if (!pend.isEmpty()) {
        const QChar l = pend.last();
        bool blank;
        // In a SET list no blank follows a blank, "(", "-", "/", "<" or ">"; after BETWEEN only
        // "(" suppresses it; elsewhere "(" and ")".
        if (clause == SetList)
            blank = !(l == u' ' || l == u'(' || l == u'-' || l == u'/' || l == u'<' || l == u'>');
        else if (isBetween)
            blank = l != u'(';
        else
            blank = !(l == u'(' || l == u')');
        if (l == u' ' || l == u'\n')
            blank = false;
        // "T"."C", "T".C%TYPE: a quoted name and its qualifier stay together.
        if (l == u'"' && !w.isEmpty() && (w[0] == u'.' || w[0] == u'@' || w[0] == u'%'))
            blank = false;
        if (blank)
            pend.raw(u' ');
    }
    put(pend, w);
}

void Formatter::pendChar(QChar c)
{
    bool blank = false;
    // Parentheses never get a blank before them in collected text.
    if (!pend.isEmpty() && c != u'(' && c != u')') {
        const QChar l = pend.last();
        if (clause == SetList)
            blank = l != u' ';
        else
            blank = !(l == u' ' || l == u'(' || l == u'-' || l == u'/' || l == u'<' || l == u'>');
        if (l == u'\n')
            blank = false;
        // Compound symbols written together stay together (=>, !=, <>, :=, **).
        const bool adjacent = i > 0 && !isWhite(in[i - 1]);
        if (adjacent
            && ((c == u'=' && QStringView(u"<>!^~:").contains(l))
                || (c == u'>' && (l == u'=' || l == u'<' || l == u'>'))
                || (c == u'<' && l == u'<') || (c == u'*' && l == u'*')))
            blank = false;
        // A literal prefix (N'...', Q'[...]', DATE'...') stays on its literal.
        if ((c == u'\'' || c == u'"') && lastWordEnd == i)
            blank = false;
        if (c == u'"' && (l == u'.' || l == u'@' || l == u':'))
            blank = false;
    }
    if (blank)
        pend.raw(u' ');
    put(pend, QStringView(&c, 1));
}

QString Formatter::run()
{
    while (i < n) {
        const QChar c = in[i];
        if (isSeparator(c)) {
            // A "-" that is an exponent sign stays inside the word, so 1E-5 remains one word.
            if (c == u'-' && wordStart >= 0 && exponentSignAt(i)) {
                ++i;
                continue;
            }
            // The word is handled first and the loop repeats at the same i, so the separator is
            // then handled with no word open.
            if (wordStart >= 0) {
                handleWord(); // may consume input (END IF;)
                continue;
            }
            handleSeparator(c);
        } else {
            if (wordStart < 0)
                wordStart = i;
            ++i;
        }
    }
    if (wordStart >= 0)
        handleWord();
    if (after != AfterNone)
        finishAfterComment();
    flushPending();
    // Text ending inside quotes or a block comment is returned untrimmed, so blanks that belong to
    // it survive.
    if (unterminated)
        return out.text;
    if (!out.commentOpen)
        out.stripTrailingBlanks();
    // An input ending in LF keeps a final line break.
    if (n > 0 && in[n - 1] == u'\n' && !out.text.endsWith(u'\n') && !out.isEmpty())
        out.raw(eol);
    return out.text;
}

void Formatter::handleWord()
{
    const QString w = in.mid(wordStart, i - wordStart).toString();
    wordStart = -1;
    const QString up = asciiUpper(w);
    kw = keywordOf(up);
    // A dropped word (BY, INTO) still updates prevWord, prevKw and lastWordEnd below.
    if (dropNextWord) {
        dropNextWord = false;
    } else if (mode == Free) {
        freeWord(w);
    } else {
        stmtWord(w);
    }
    prevWord = up;
    prevKw = kw;
    lastWordEnd = i;
}

// Returns true when the word was laid out as a clause keyword; false leaves it to the caller as an
// ordinary word.
bool Formatter::clauseKeyword(const QString &w)
{
    const QString k = keywordCase(w);
    // SELECT starts a statement in any mode, also inside parentheses or after UNION.
    if (kw == K_SELECT) {
        flushPending();
        clause = SelectList;
        mode = StmtSelect;
        inParen = false;
        startLine(out);
        ensureIndent();
        writeKeywordField(k);
        return true;
    }
    if (kw == K_INSERT) {
        // INSERT counts only when INTO follows; INTO is written here with keywordCase and skipped
        // later through dropNextWord.
        qsizetype p = skipWhiteFrom(i);
        qsizetype e = p;
        while (e < n && isWordChar(in[e]) && !isWhite(in[e]))
            ++e;
        if (!equalsAsciiNoCase(in.mid(p, e - p), u"INTO"))
            return false;
        keywordLine(InsertInto, k + u' ' + keywordCase(in.mid(p, e - p).toString()));
        mode = StmtInsert;
        inInsertList = false;
        insertDepth = 0;
        dropNextWord = true;
        return true;
    }
    // FOR UPDATE of a cursor does not start an UPDATE statement.
    if (kw == K_UPDATE && prevKw != K_FOR) {
        keywordLine(Tables, k);
        mode = StmtUpdate;
        return true;
    }
    if (kw == K_DELETE) {
        keywordLine(Tables, k);
        mode = StmtDelete;
        return true;
    }
    if (kw == K_UNION) {
        keywordLine(SelectList, k);
        mode = StmtSelect;
        return true;
    }
    if (kw == K_WHERE) {
        keywordLine(Conditions, k);
        betweenPending = false;
        // Outside statements WHERE gets its line but no clause, so its words go straight to out
        // and are not collected.
        if (mode == Free)
            clause = NoClause;
        return true;
    }
    // The remaining keywords count only inside a statement.
    if (mode == Free)
        return false;

    if (kw == K_FROM && (mode == StmtSelect || mode == StmtDelete)) {
        keywordLine(Tables, k);
        return true;
    }
    if ((kw == K_GROUP || kw == K_ORDER) && mode == StmtSelect) {
        qsizetype p = skipWhiteFrom(i);
        qsizetype e = p;
        while (e < n && isWordChar(in[e]))
            ++e;
        // GROUP or ORDER without BY is an ordinary word.
        if (!equalsAsciiNoCase(in.mid(p, e - p), u"BY"))
            return false;
        keywordLine(kw == K_GROUP ? GroupBy : OrderBy,
                    k + u' ' + keywordCase(in.mid(p, e - p).toString()));
        dropNextWord = true;
        return true;
    }
    if (kw == K_HAVING && mode == StmtSelect) {
        keywordLine(Having, k);
        return true;
    }
    if ((kw == K_LEFT || kw == K_RIGHT || kw == K_INNER || kw == K_OUTER || kw == K_JOIN)
        && mode == StmtSelect) {
        const bool isJoin = kw == K_JOIN;
        // The first join word opens a line in the current clause; while joinMark is set the next
        // ones are appended, so "LEFT OUTER JOIN" stays on one line.
        if (!joinMark) {
            keywordLine(clause, k);
        } else {
            flushPending();
            if (out.last() != u' ')
                out.raw(u' ');
            put(out, isJoin ? k + u' ' : k);
            fieldJustWritten = isJoin;
        }
        joinMark = !isJoin;
        return true;
    }
    // ON opens a Conditions line only while joinMark is set.
    if (kw == K_ON && joinMark) {
        keywordLine(Conditions, k);
        return true;
    }
    if (kw == K_VALUES && mode == StmtInsert) {
        keywordLine(Values, k);
        // Cleared so that the "(" after VALUES counts as the list opener, not as inParen.
        inInsertList = false;
        return true;
    }
    if (kw == K_SET && mode == StmtUpdate) {
        keywordLine(SetList, k);
        return true;
    }
    // FOR in SELECT or UPDATE (FOR UPDATE) gets its own line but keeps the clause.
    if (kw == K_FOR && (mode == StmtSelect || mode == StmtUpdate)) {
        keywordLine(clause, k);
        return true;
    }
    return andOr(w);
}

bool Formatter::andOr(const QString &w)
{
    const bool isAnd = kw == K_AND;
    // AND counts in any mode, OR only inside SELECT, UPDATE and DELETE.
    const bool isOr = kw == K_OR && (mode == StmtSelect || mode == StmtUpdate || mode == StmtDelete);
    if (!isAnd && !isOr)
        return false;
    // The AND of BETWEEN x AND y is written as a plain word and clears the flag.
    if (isAnd && betweenPending) {
        betweenPending = false;
        return false;
    }
    // Set before flushing, so AND/OR also turn a SELECT list or table clause into conditions.
    clause = Conditions;
    flushPending();
    const QString k = keywordCase(w);
    // Inside parentheses, or with ItemReturn 1, the keyword stays on the current line.
    if (inParen || o.ItemReturn == 1) {
        if (out.last() != u' ')
            out.raw(u' ');
        put(out, k + u' ');
        fieldJustWritten = true;
    } else if (o.AndPos != 0) {
        put(out, out.last() == u' ' ? k : u' ' + k);
        if (commentFollows(i))
            after = AfterAndWritten;
        else
            breakLine(out, continuationIndent());
    } else {
        // A comment after the keyword stays behind it on the keyword's line,
        // so that comments never change places with code.
        startLine(out);
        out.blanks(indent);
        writeKeywordField(k);
        if (commentFollows(i))
            after = AfterAndField;
    }
    return true;
}

void Formatter::freeWord(const QString &w)
{
    const QString tw = transformWord(w);
    const int step = o.Indent;
    // Indent never drops below zero, whatever the nesting of BEGIN and END.
    auto shrink = [&] { indent = std::max(0, indent - step); };

    // CREATE resets all block state and starts at indent 0.
    if (kw == K_CREATE) {
        startLine(out);
        indent = 0;
        inDeclare = inException = forSeen = whileSeen = cursorSeen = false;
        topLevel = true;
        firstWhenPending = true;
        ensureIndent();
        put(out, tw);
        return;
    }
    if (kw == K_DECLARE) {
        startLine(out);
        ensureIndent();
        // A nested DECLARE adds one step; the BEGIN that follows takes it back because inDeclare
        // is set.
        if (!topLevel)
            indent += step;
        put(out, tw);
        inDeclare = true;
        endLine();
        return;
    }
    // In CURSOR c IS SELECT, the IS stays on the cursor's line.
    if (kw == K_IS && indent == 0 && cursorSeen) {
        ensureIndent();
        put(out, tw);
        cursorSeen = false;
        return;
    }
    // Example with step 2: after CREATE, BEGIN stays at indent 0 and sets indent to 2; IF x THEN
    // starts at 2 and sets 4; END of END IF drops to 2 and END; drops to 0.
    if ((kw == K_IS && indent == 0) || kw == K_BEGIN) {
        startLine(out);
        if (topLevel) {
            indent = 0;
            if (kw == K_BEGIN)
                topLevel = false;
        } else if (inDeclare) {
            shrink();
        }
        ensureIndent();
        put(out, tw);
        inDeclare = false;
        endLine();
        indent += step;
        return;
    }
    if (kw == K_EXCEPTION) {
        inException = true;
        firstWhenPending = true;
        startLine(out);
        shrink();
        ensureIndent();
        put(out, tw);
        endLine();
        indent += step;
        return;
    }
    // The first WHEN stands at the section's indent; each later WHEN first undoes the step the
    // previous THEN added.
    if (kw == K_WHEN && inException) {
        if (firstWhenPending)
            firstWhenPending = false;
        else
            shrink();
        ensureIndent();
        put(out, tw);
        return;
    }
    if (kw == K_THEN) {
        ensureIndent();
        put(out, tw);
        endLine();
        indent += step;
        return;
    }
    if (kw == K_ELSE || kw == K_ELSIF) {
        startLine(out);
        shrink();
        ensureIndent();
        put(out, tw);
        // ELSE steps in at once; ELSIF waits for its own THEN.
        if (kw == K_ELSE) {
            endLine();
            indent += step;
        }
        return;
    }
    if (kw == K_END) {
        startLine(out);
        shrink();
        const QString next = nextWord(i);
        // Ending the exception section (END not followed by IF or LOOP) also undoes the last
        // THEN's step.
        if (inException && !firstWhenPending && next != u"IF" && next != u"LOOP") {
            shrink();
            inException = false;
        }
        ensureIndent();
        put(out, tw);
        return;
    }
    // END IF and END LOOP: when out ends in a separate word END, IF or LOOP joins it on that line
    // with the ";" that follows, consuming the input up to that ";".
    if (kw == K_IF || kw == K_LOOP) {
        QStringView t = out.text;
        while (!t.isEmpty() && t.back() == u' ')
            t.chop(1);
        if (t.size() >= 3 && equalsAsciiNoCase(t.last(3), u"END")
            && (t.size() == 3 || !isWordChar(t[t.size() - 4]) || isWhite(t[t.size() - 4]))
            && !out.commentOpen) {
            if (out.last() != u' ')
                out.raw(u' ');
            put(out, tw);
            qsizetype p = i;
            while (p < n && isBlank(in[p]))
                ++p;
            if (p < n && in[p] == u';') {
                put(out, u";");
                cursorSeen = false;
                i = p + 1;
            }
            endLine();
            return;
        }
    }
    if (kw == K_IF) {
        startLine(out);
        ensureIndent();
        put(out, tw);
        return;
    }
    if (kw == K_LOOP) {
        // A LOOP after FOR or WHILE stays on their header line.
        if (forSeen || whileSeen) {
            ensureIndent();
            forSeen = whileSeen = false;
            indent += step;
            put(out, tw);
        } else {
            startLine(out);
            ensureIndent();
            put(out, tw);
            indent += step;
        }
        endLine();
        return;
    }
    // These only set flags; the word itself is still written below.
    if (kw == K_FOR)
        forSeen = true;
    else if (kw == K_WHILE)
        whileSeen = true;
    else if (kw == K_CURSOR)
        cursorSeen = true;

    if (clauseKeyword(w))
        return;
    ensureIndent();
    put(out, tw);
    fieldJustWritten = false;
}

void Formatter::stmtWord(const QString &w)
{
    if (clauseKeyword(w))
        return;
    // Flagged before writing, so the next AND is known to belong to BETWEEN.
    const bool isBetween = kw == K_BETWEEN;
    if (isBetween)
        betweenPending = true;
    const QString tw = transformWord(w);
    if (collecting()) {
        pendWord(tw, isBetween);
    } else {
        blankAfterParen();
        put(out, tw);
        fieldJustWritten = false;
    }
}

void Formatter::comma()
{
    // Inside parentheses or with ItemReturn 1, commas stay inline as ", ".
    if (inParen || o.ItemReturn == 1) {
        put(out, u", ");
        return;
    }
    // Trailing comma: it ends the line, unless a comment follows and takes the break.
    if (o.CommaPos == 1) {
        put(out, u",");
        if (commentFollows(i + 1))
            after = AfterComma;
        else
            breakLine(out, continuationIndent());
        return;
    }
    // Leading comma: the break comes first and the comma starts the next line at the continuation
    // indent.
    breakLine(out, continuationIndent());
    put(out, u",");
    if (commentFollows(i + 1))
        after = AfterComma;
}

void Formatter::itemSeparator(QChar c)
{
    if (c != u'\n')
        blankAfterParen();
    switch (c.unicode()) {
    case u',':
        comma();
        return;
    case u'(':
        // Each "(" in an INSERT INTO clause starts a line at indent + 7 and is counted in
        // insertDepth.
        if (clause == InsertInto) {
            ++insertDepth;
            startLine(out);
            out.blanks(indent + 7);
        }
        put(out, u"(");
        return;
    case u')': {
        put(out, u")");
        // Only the ")" that brings insertDepth back to zero can end the line.
        if (clause != InsertInto || insertDepth == 0 || --insertDepth > 0)
            return;
        // The line ends after the column list (not after a parenthesis inside
        // it) by what follows, never by the input's own line breaks, so that
        // a second run keeps the layout.
        const QString next = nextWord(i + 1);
        if (!next.isEmpty() && next != u";" && next != u"--" && next != u"/*")
            startLine(out);
        return;
    }
    // Blanks in non-collected clauses are written only where needed, through the look-ahead.
    case u' ':
        blankBeforeNextWord(inParen);
        return;
    default:
        put(out, QStringView(&c, 1));
        fieldJustWritten = false;
    }
}

void Formatter::lineBreak()
{
    // i stands on the LF (or a lone CR).
    if (mode == Free) {
        // Leading line breaks of the text are dropped; in Free mode every later input line break
        // is kept.
        if (out.isEmpty())
            return;
        if (!out.commentOpen)
            out.stripTrailingBlanks();
        out.raw(eol);
        return;
    }
    qsizetype p = i + 1;
    while (p < n && isBlank(in[p]))
        ++p;
    const bool commentLine = commentStartsAt(in, p);
    // Inside a statement input breaks become blanks; collected text breaks only before a comment
    // line.
    if (collecting()) {
        if (commentLine)
            breakLine(pend, continuationIndent());
        return;
    }
    // A comment line after code keeps its own line at the continuation indent, one further with
    // leading commas.
    if (commentLine && out.lineHasContent) {
        breakLine(out, (o.CommaPos == 0 ? 1 : 0) + continuationIndent());
        return;
    }
    blankAfterParen();
    blankBeforeNextWord(false);
}

void Formatter::blankBeforeNextWord(bool always)
{
    const QChar l = out.last();
    // No blank after a blank or comma, on an empty line or behind an open line comment.
    if (l == u' ' || l == u',' || !out.lineHasContent || out.commentOpen)
        return;
    if (!always) {
        const QString next = nextWord(i + 1);
        if (next == u",")
            return;
        // The next keyword starts its own line, so no blank is needed; a join word there also ends
        // the join run.
        if (isLookAheadKeyword(next)) {
            joinMark = false;
            return;
        }
    }
    out.raw(u' ');
}

void Formatter::statementEnd()
{
    cursorSeen = false;
    if (mode == Free) {
        ensureIndent();
        put(out, u";");
        return;
    }
    // Pending conditions are written before ";" closes the statement and all statement state
    // returns to Free.
    flushPending();
    put(out, u";");
    mode = Free;
    clause = NoClause;
    inParen = inInsertList = betweenPending = joinMark = false;
}

bool Formatter::exponentSignAt(qsizetype pos) const
{
    // pos is never 0 here, because an open word precedes it. Only a "-" after E or e and before a
    // digit is checked further.
    if (pos + 1 >= n || !isDigitChar(in[pos + 1]) || (in[pos - 1] != u'e' && in[pos - 1] != u'E'))
        return false;
    // 12.5E-3 and .5E-3 are numbers, so are 1..1E-3 and .1.2E-3 after
    // another token; X1E and T.C1E are names followed by a minus.
    bool inNumber = false;
    // Lexes the word up to pos and keeps whether the token covering pos is a Number. "12.5E-3":
    // the number token runs from 0 to 7, past pos 4, so true. "X1E-5": the name X1E ends at 3, the
    // position of the "-", so false.
    lexWord(in, wordStart, pos, [&](const WordToken &t) {
        inNumber = t.kind == WordToken::Number && t.start < pos && t.end > pos;
        return t.end < pos;
    });
    return inNumber;
}

bool Formatter::isLoneSlash(qsizetype pos) const
{
    qsizetype b = pos;
    while (b > 0 && isBlank(in[b - 1]))
        --b;
    // Only blanks may stand between the slash and the start of its line, and only blanks after it.
    if (b > 0 && !isLineBreak(in[b - 1]))
        return false;
    return restOfLineBlank(in, pos + 1);
}

void Formatter::loneSlash()
{
    if (mode == Free) {
        startLine(out);
        put(out, u"/");
        return;
    }
    flushPending();
    if (!out.commentOpen) {
        // Inside a statement, blanks and line breaks before the slash are removed, so "/" goes on
        // the line right after the statement's text.
        qsizetype e = out.text.size();
        while (e > 0 && (out.text[e - 1] == u' ' || isLineBreak(out.text[e - 1])))
            --e;
        out.text.truncate(e);
        // lastIndexOf gives -1 when no LF remains, which makes lineStart 0.
        out.lineStart = out.text.lastIndexOf(u'\n') + 1;
        out.lineHasContent = e > out.lineStart;
    }
    if (out.isEmpty())
        out.raw(u"/");
    else
        out.raw(eol + u'/');
    mode = Free;
    clause = NoClause;
    inParen = inInsertList = betweenPending = joinMark = false;
}

void Formatter::commentPrefix(Sink &s)
{
    // In out, a comment gets the indent in Free mode, and a new line if another line comment is
    // still open.
    if (&s == &out) {
        if (mode == Free)
            ensureIndent();
        else
            blankAfterParen();
        if (s.commentOpen)
            breakLine(s, mode == Free ? 0 : continuationIndent());
        return;
    }
    // In pend it gets one blank, or a new line after another line comment.
    if (s.commentOpen)
        breakLine(s, continuationIndent());
    else if (!s.isEmpty() && s.last() != u' ' && s.last() != u'\n')
        s.raw(u' ');
}

Sink &Formatter::openComment(bool afterSep)
{
    if (!afterSep) {
        Sink &s = target();
        commentPrefix(s);
        return s;
    }
    // After a comma or AND/OR the comment stays on that line, one blank apart.
    if (out.commentOpen)
        breakLine(out, continuationIndent());
    else if (out.last() != u' ')
        out.raw(u' ');
    return out;
}

void Formatter::lineComment()
{
    qsizetype e = i;
    while (e < n && !isLineBreak(in[e]))
        ++e;
    const QStringView text = in.mid(i, e - i);
    const bool afterSep = after != AfterNone;
    Sink &s = openComment(afterSep);
    s.raw(text);
    s.commentOpen = true;
    i = e;
    if (i >= n)
        return;
    // Consume the line break that ends the comment.
    if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n')
        ++i;
    ++i;
    // The deferred break after a comma or AND/OR is made now, after the comment.
    if (afterSep) {
        finishAfterComment();
        return;
    }
    if (mode == Free) {
        s.raw(eol);
        return;
    }
    // A following line-starting keyword makes its own break, so none is written here.
    if (isLookAheadKeyword(nextWord(i))) {
        joinMark = false;
        return;
    }
    // Otherwise the next item continues at the continuation indent, one further with leading
    // commas.
    breakLine(s, (o.CommaPos == 0 ? 1 : 0) + continuationIndent());
}

void Formatter::blockComment()
{
    const qsizetype close = in.indexOf(u"*/", i + 2);
    const qsizetype e = close < 0 ? n : close + 2;
    // An unclosed comment runs to the end of the input and is copied unchanged.
    unterminated = close < 0;
    const bool afterSep = after != AfterNone;
    Sink &s = openComment(afterSep);
    if (unterminated)
        s.raw(in.mid(i, e - i));
    else
        copyLines(s, in.mid(i, e - i), mode != Free);
    i = e;
    // The line break after the comment is consumed so that finishAfterComment decides the break.
    if (afterSep) {
        while (i < n && isBlank(in[i]))
            ++i;
        if (i < n && isLineBreak(in[i])) {
            if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n')
                ++i;
            ++i;
        }
        finishAfterComment();
    }
}

void Formatter::copyLines(Sink &s, QStringView text, bool reindent)
{
    auto lineEnd = [&](qsizetype p) {
        while (p < text.size() && !isLineBreak(text[p]))
            ++p;
        return p;
    };
    auto nextLine = [&](qsizetype p) {
        return p + (text[p] == u'\r' && p + 1 < text.size() && text[p + 1] == u'\n' ? 2 : 1);
    };
    // Smallest leading blank count among non-blank lines after the first; it stays -1 when there
    // are none, and is then never used.
    qsizetype least = -1;
    if (reindent) {
        for (qsizetype p = lineEnd(0); p < text.size();) {
            p = nextLine(p);
            qsizetype b = p;
            while (b < text.size() && isBlank(text[b]))
                ++b;
            const qsizetype e = lineEnd(b);
            if (e > b && (least < 0 || b - p < least))
                least = b - p;
            p = e;
        }
    }
    qsizetype p = 0;
    qsizetype e = lineEnd(0);
    // The first line is copied unchanged; it continues the current output line.
    s.raw(text.first(e));
    while (e < text.size()) {
        s.raw(eol);
        p = nextLine(e);
        e = lineEnd(p);
        QStringView line = text.mid(p, e - p);
        if (reindent) {
            qsizetype b = 0;
            while (b < line.size() && isBlank(line[b]))
                ++b;
            line = line.mid(b);
            // Example: further lines with 4 and 6 blanks, indent 2 and continuation 7: least is 4,
            // so they get 2+7+0 = 9 and 2+7+2 = 11 blanks. Blank lines stay empty.
            if (!line.isEmpty())
                s.blanks(int(indent + continuationIndent() + b - least));
        }
        s.raw(line);
    }
}

void Formatter::finishAfterComment()
{
    const After a = after;
    after = AfterNone;
    const QString next = nextWord(i);
    // A line-starting keyword needs no break here, except "(", AND and OR, which are laid out
    // inline at this point.
    if (isLookAheadKeyword(next) && next != u"(" && next != u"AND" && next != u"OR")
        return;
    // With leading commas and item breaks on, a following comma makes its own break.
    if (next == u"," && o.CommaPos == 0 && o.ItemReturn == 0)
        return;
    // After an AND field one more column, so the condition aligns past it.
    breakLine(out, continuationIndent() + (a == AfterAndField ? 1 : 0));
}

void Formatter::quoted()
{
    const QChar q = in[i];
    // A q-quote needs its prefix word directly before the quote and a non-white delimiter after
    // it.
    const bool qQuote = q == u'\'' && lastWordEnd == i && endsWithQPrefix(prevWord) && i + 1 < n
                        && !isWhite(in[i + 1]);
    const qsizetype e = quotedEnd(in, i, qQuote);
    // Unterminated when the scan ran to the end and the last character is not a closing quote, or
    // the quote is the only character left.
    unterminated = e == n && (e - i < 2 || in[e - 1] != q);
    const QStringView text = in.mid(i, e - i);
    // Only the opening quote passes through the blank rules; the rest goes in raw.
    Sink &s = collecting() ? pend : out;
    if (collecting()) {
        pendChar(q);
    } else {
        if (mode == Free)
            ensureIndent();
        else
            blankAfterParen();
        put(out, QStringView(&q, 1));
        fieldJustWritten = false;
    }
    // Every character inside is data or a name: line breaks stay as written.
    s.raw(text.mid(1));
    i = e;
}

void Formatter::handleSeparator(QChar c)
{
    // A tab is treated as a blank.
    if (c == u'\t')
        c = u' ';
    if (after != AfterNone) {
        // While a comment after a comma or AND/OR is awaited, white space is skipped; any other
        // character first makes the deferred break.
        if (isWhite(c)) {
            ++i;
            return;
        }
        if (!commentStartsAt(in, i))
            finishAfterComment();
    }
    if (c == u'-' && i + 1 < n && in[i + 1] == u'-') {
        lineComment();
        return;
    }
    if (c == u'/' && i + 1 < n && in[i + 1] == u'*') {
        blockComment();
        return;
    }
    if (c == u'\'' || c == u'"') {
        quoted();
        return;
    }
    if (c == u'\r') {
        // In CR LF the CR is skipped and the LF makes the break.
        if (i + 1 < n && in[i + 1] == u'\n') {
            ++i;
            return;
        }
        lineBreak(); // a lone CR counts as a line break
        ++i;
        return;
    }
    if (c == u'\n') {
        lineBreak();
        ++i;
        return;
    }
    if (c == u';') {
        statementEnd();
        ++i;
        return;
    }
    if (c == u'/' && isLoneSlash(i)) {
        loneSlash();
        ++i;
        return;
    }

    if (mode == Free) {
        if (c == u' ') {
            // A keyword field already ends in a blank, so no second one follows it.
            if (out.lineHasContent && !fieldJustWritten)
                out.raw(u' ');
        } else {
            ensureIndent();
            put(out, QStringView(&c, 1));
            fieldJustWritten = false;
        }
    } else if (collecting()) {
        // A comma in a SET list flushes the item and then breaks like any item comma; other blanks
        // are dropped, as pendWord and pendChar add their own.
        if (c == u',' && clause == SetList) {
            flushPending();
            comma();
        } else if (c != u' ') {
            pendChar(c);
        }
    } else {
        itemSeparator(c);
    }

    // Parenthesis state is updated after the character is written, so it applies from the next one
    // on.
    if (c == u'(') {
        if (mode != Free && (clause == InsertInto || clause == Values) && !inInsertList)
            inInsertList = true;
        else
            inParen = true;
    } else if (c == u')') {
        inParen = false;
    }
    ++i;
}

} // namespace

QString FormatSQL(QStringView text, const TFormatOption &option)
{
    return Formatter(text, option).run();
}

QString FormatSQL(QStringView text)
{
    // Uses the saved format options from Settings().
    return FormatSQL(text, Settings().FormatOption);
}

// Strips double quotes from a quoted name: copying stops at the first lone quote and each doubled
// quote becomes one, so "A""B".C gives A"B and drops the rest; an unquoted name is returned
// unchanged.
QString UnquoteIdentifier(const QString &name)
{
    if (!name.startsWith(u'"'))
        return name;
    QString r;
    r.reserve(name.size());
    for (qsizetype k = 1; k < name.size(); ++k) {
        if (name[k] == u'"') {
            if (k + 1 < name.size() && name[k + 1] == u'"') {
                r += u'"';
                ++k;
                continue;
            }
            break;
        }
        r += name[k];
    }
    return r;
}

} // namespace vn
