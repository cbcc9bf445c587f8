/*
 * Splits SQL text into clause lists with a character scanner driven by a numeric clause state, and
 * holds the name/value list it fills and a comment stripper run before it. ParseSQL uses
 * findStatement to find each statement keyword, then runs a Scanner from just after it. The
 * Scanner tracks quotes and parenthesis depth, and at each run of blanks it reads the next word to
 * switch state: 1 select list, 2 SET, 3 INSERT columns, 4 VALUES, 5 tables, 6 WHERE, 7 GROUP BY, 8
 * HAVING, 9 ORDER BY. Items are cut at the positions f (item start) and g (split point), and
 * finishItem appends them to the caller's lists by state. In a lenient parse run returns where a
 * following statement starts, and ParseSQL loops over it into the same lists; a strict parse
 * throws ESQLParseError with the caller's message.
 */
#include "sqltext/vnsqlparse.h"
#include "sqlscan/vnsqlscan.h"

#include "common/vnmsg.h"
#include "common/vnsubtext.h"
#include "sqltext/vnformat.h"

namespace vn {

// The message is kept both as the std::string of runtime_error and as a QString, so message()
// hands it back without converting.
ESQLParseError::ESQLParseError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// --- TvnParseList ------------------------------------------------------------

void TvnParseList::grow()
{
    // Worked growth: 0 to 4, 8, 12 (8 is still below 9), then 28, 44, 60, 76 (60 is at most 64),
    // then 95 (76 / 4 = 19); m_capacity is this class's own count, and reserve only passes it on
    // to the QList.
    int delta = m_capacity < 9 ? 4 : m_capacity <= 64 ? 16 : m_capacity / 4;
    m_capacity += delta;
    m_items.reserve(m_capacity);
}

// Every Get and Set goes through here, so a bad index throws EListError instead of reaching the
// QList.
void TvnParseList::check(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError(i);
}

int TvnParseList::Add(const QString &name, const QString &value)
{
    Insert(Count(), name, value);
    // Insert has appended at Count() before the call, so the new item's index is one below the new
    // count.
    return Count() - 1;
}

void TvnParseList::Insert(int index, const QString &name, const QString &value)
{
    if (index < 0 || index > Count())
        throw EListError(index);
    // Growing before the insert keeps m_capacity at or above Count().
    if (Count() == m_capacity)
        grow();
    m_items.insert(index, TvnParseItem{name, value});
}

QString TvnParseList::GetName(int i) const
{
    check(i);
    return m_items[i].name;
}

QString TvnParseList::GetValue(int i) const
{
    check(i);
    return m_items[i].value;
}

void TvnParseList::SetName(int i, const QString &text)
{
    check(i);
    m_items[i].name = text;
}

void TvnParseList::SetValue(int i, const QString &text)
{
    check(i);
    m_items[i].value = text;
}

void TvnParseList::Clear()
{
    m_items.clear();
    // The memory is released and m_capacity goes back to 0, so the next Add grows from 4 again;
    // the destructor relies on this.
    m_items.squeeze();
    m_capacity = 0;
}

// --- StripSQLComments --------------------------------------------------------

namespace {

bool isRemarkLine(const QString &line)
{
    // Blank lines count as remark lines too, so trimming the ends also drops empty lines; the
    // upper-casing makes rem and Remark match.
    const QString t = AsciiUpper(TrimBlanks(line));
    if (t.isEmpty())
        return true;
    for (const QString &word : {QStringLiteral("REMARK"), QStringLiteral("REM")}) {
        if (t == word)
            return true;
        // REM or REMARK must be followed by white space: "REMX" and "REMARKS" are code, and
        // "REMARK x" matches on REMARK because "REM" is followed there by 'A'.
        if (t.startsWith(word) && t.size() > word.size() && sqlscan::isWhite(t[word.size()]))
            return true;
    }
    return false;
}

} // namespace

void StripSQLComments(QStringList &lines, bool cutAtSemicolon)
{
    // Only the two ends are trimmed; a REM line between statements stays in the text.
    while (!lines.isEmpty() && isRemarkLine(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isRemarkLine(lines.last()))
        lines.removeLast();

    if (lines.isEmpty())
        return;
    for (QString &line : lines)
        line = TrimBlanks(line);
    // The lines are trimmed and joined so that sqlscan::Pieces sees a single text with quotes and
    // comments across lines.
    const QString text = lines.join(u'\n');
    QString out;
    out.reserve(text.size());
    for (const sqlscan::TPiece &p : sqlscan::Pieces(text)) {
        const QStringView piece = QStringView(text).mid(p.start, p.end - p.start);
        if (p.kind == sqlscan::TPieceKind::LineComment)
            continue;
        if (p.kind == sqlscan::TPieceKind::BlockComment) {
            // The comment goes, its lines stay (empty).
            out += QString(piece.count(u'\n'), u'\n');
            continue;
        }
        // Only Code pieces are searched, so a ';' in a literal or comment does not cut; the break
        // drops everything after the cut.
        const qsizetype cut =
            cutAtSemicolon && p.kind == sqlscan::TPieceKind::Code ? piece.indexOf(u';') : -1;
        if (cut >= 0) {
            out += piece.first(cut);
            break;
        }
        out += piece;
    }
    // After a cut the list can come back shorter than it went in.
    lines = out.split(u'\n');
}

// --- ParseSQL ----------------------------------------------------------------

namespace {

// A "/" with nothing but blanks and tabs beside it on its line ends a
// statement; one between operands (SAL / 12) is a division.
bool slashAloneOnLine(const QString &s, qsizetype pos)
{
    // Example: in "x\n  /  \ny" both sides reach a line break and the result is true; in "SAL /
    // 12" the walk left stops at 'L', so it is false.
    qsizetype b = pos;
    while (b > 0 && (s[b - 1] == u' ' || s[b - 1] == u'\t'))
        --b;
    if (b > 0 && s[b - 1] != u'\n' && s[b - 1] != u'\r')
        return false;
    qsizetype e = pos + 1;
    while (e < s.size() && (s[e] == u' ' || s[e] == u'\t' || s[e] == u'\r'))
        ++e;
    return e == s.size() || s[e] == u'\n';
}

bool startsWithNoCase(const QString &s, qsizetype pos, QLatin1StringView word)
{
    // The length check comes first so that a word running past the end of s is not compared
    // against a shorter slice.
    if (pos + word.size() > s.size())
        return false;
    return QStringView(s).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// One statement's scan. Positions are 0-based character indexes into the text.
class Scanner
{
public:
    // i is the scan position, f the start of the current item, g its split point (the start of its
    // last word, or where the last WHERE/HAVING token ended), and eq the item's first '='; columns
    // and values collect INSERT parts that pairInsert joins at the end.
    Scanner(const QString &s, qsizetype begin, int kind, int state, bool lenient,
            const QString &message, TvnParseList &selectItems, TvnParseList &tables,
            TvnParseList &orderBy, QStringList &where, QStringList &groupBy,
            QStringList &having, QString &viewName)
        : s(s), n(s.size()), i(begin), f(begin), g(begin), kind(kind), state(state),
          lenient(lenient), message(message), selectItems(selectItems), tables(tables),
          orderBy(orderBy), where(where), groupBy(groupBy), having(having),
          viewName(viewName)
    {
    }

    // Scans to the end of the text, or to a following statement; returns the
    // position of the following statement's keyword, or -1.
    qsizetype run();

private:
    // In a lenient parse the message is empty, but it is still thrown for what cannot be read at
    // all (UNION, FOR, an open quote).
    [[noreturn]] void fail() const { throw ESQLParseError(message); }
    QString part(qsizetype from, qsizetype to) const
    {
        // A reversed or empty range yields an empty string, which callers use to skip empty items.
        return from < to ? TrimBlanks(s.mid(from, to - from)) : QString();
    }
    void addToken(QStringList &list, const QString &text)
    {
        if (!text.isEmpty())
            list.append(text);
    }
    void addPair(TvnParseList &list, QString name, QString value, bool table);
    void finishItem(qsizetype pos);
    void restart(qsizetype pos)
    {
        f = g = pos;
        eq = -1;
    }
    // WHERE (6) and HAVING (8) collect loose tokens instead of name/value items; tokenList picks
    // where for 6 and having for 8.
    bool tokenState() const { return state == 6 || state == 8; }
    QStringList &tokenList() { return state == 6 ? where : having; }
    // Handles the blanks at i and what follows them; returns false when the
    // scan ends here (strict "/" line or a following statement).
    bool blanks();
    void pairInsert();

    // s and message are references, so the Scanner must not outlive the caller's strings.
    const QString &s;
    const qsizetype n;
    qsizetype i, f, g;
    qsizetype eq = -1;
    int depth = 0;
    QChar quote;
    qsizetype quoteStart = -1;
    int kind, state;
    bool lenient;
    const QString &message;
    bool noteLeftRight = false, noteInnerOuter = false, noteJoin = false;
    bool onCondition = false;
    qsizetype following = -1;
    QStringList columns, values;
    TvnParseList &selectItems, &tables, &orderBy;
    QStringList &where, &groupBy, &having;
    QString &viewName;
};

void Scanner::addPair(TvnParseList &list, QString name, QString value, bool table)
{
    // A table item that has no second part is split at its first blank into name and alias, e.g.
    // "EMP E" gives EMP and E.
    if (table && value.isEmpty()) {
        qsizetype blank = 0;
        while (blank < name.size() && !sqlscan::isWhite(name[blank]))
            ++blank;
        if (blank < name.size()) {
            value = TrimBlanks(name.mid(blank));
            name = name.left(blank);
        }
    }
    // Both parts empty adds nothing, so an empty item between two commas leaves no entry.
    if (name.isEmpty() && value.isEmpty())
        return;
    // A single word arrives as an empty first part and the word as second; it is stored as the
    // name with an empty value, e.g. "FROM EMP" gives (EMP, "").
    if (name.isEmpty())
        list.Add(value, QString());
    else
        list.Add(name, value);
}

void Scanner::finishItem(qsizetype pos)
{
    // tokenFrom is taken before g may move, since the WHERE/HAVING token must start where the last
    // one ended.
    const qsizetype tokenFrom = g;
    // With no split seen since the last restart, the whole item becomes the first part and the
    // second stays empty.
    if (f == g)
        g = pos;
    const QString first = part(f, g);
    const QString second = part(g, pos);
    switch (state) {
    case 1:
        addPair(selectItems, first, second, false);
        break;
    case 2:
        // SET items split at the item's first '=', e.g. "SAL = SAL*2" gives (SAL, SAL*2); without
        // one the whole item is the name.
        if (eq >= f && eq < pos)
            addPair(selectItems, part(f, eq), part(eq + 1, pos), false);
        else
            addPair(selectItems, part(f, pos), QString(), false);
        break;
    case 3: {
        const QString column = part(f, pos);
        if (!column.isEmpty())
            columns.append(column);
        break;
    }
    case 4: {
        const QString value = part(f, pos);
        if (!value.isEmpty())
            values.append(value);
        break;
    }
    case 5:
        addPair(tables, first, second, true);
        break;
    case 6:
    case 8:
        // The token runs from where the last one ended, also when the item
        // is a single word.
        addToken(tokenList(), part(tokenFrom, pos));
        break;
    case 7:
        addToken(groupBy, part(f, pos));
        break;
    case 9:
        addPair(orderBy, first, second, false);
        break;
    default:
        break;
    }
}

bool Scanner::blanks()
{
    // Inside parentheses (lenient parse) the token runs on to the ")".
    const bool inToken = tokenState() && depth > 0;
    // Outside parentheses each blank ends a WHERE/HAVING token, so "A AND B" gives three tokens.
    if (tokenState() && !inToken) {
        addToken(tokenList(), part(g, i));
        g = i;
    }
    const qsizetype blankAt = i;
    qsizetype j = i;
    while (j < n && sqlscan::isWhite(s[j]))
        ++j;
    qsizetype k = j;
    while (k < n && sqlscan::isNameChar(s[k]))
        ++k;
    // w is the word after the blanks, upper-cased; it is empty when the next character is not a
    // name character, such as '(' or '/'.
    const QString w = AsciiUpper(s.mid(j, k - j));
    // After a keyword the scan goes on right behind it, so that a keyword
    // that follows (GROUP BY, LEFT OUTER JOIN, AS SELECT) is read as well.
    const qsizetype after = k;
    auto next = [&](qsizetype pos) {
        i = pos;
        return true;
    };

    // Only a select list has an item open at FROM; for DELETE FROM the state is already 5.
    if (w == u"FROM") {
        if (state == 1)
            finishItem(blankAt);
        state = 5;
        restart(after);
        return next(after);
    }
    // A join after the ON conditions of an earlier one starts the next table.
    if (state == 6 && onCondition
        && (w == u"LEFT" || w == u"RIGHT" || w == u"FULL" || w == u"CROSS" || w == u"INNER"
            || w == u"OUTER" || w == u"JOIN")) {
        state = 5;
        onCondition = false;
        restart(blankAt);
    }
    if (state == 5 && (w == u"LEFT" || w == u"RIGHT" || w == u"FULL" || w == u"CROSS")) {
        finishItem(blankAt);
        noteLeftRight = true;
        restart(after);
        return next(after);
    }
    if (state == 5 && (w == u"INNER" || w == u"OUTER")) {
        // The flags make LEFT OUTER JOIN finish the table before it once, at LEFT; OUTER and JOIN
        // then only restart.
        if (!noteLeftRight)
            finishItem(blankAt);
        noteInnerOuter = true;
        restart(after);
        return next(after);
    }
    if (state == 5 && w == u"JOIN") {
        if (!noteLeftRight && !noteInnerOuter)
            finishItem(blankAt);
        noteJoin = true;
        restart(after);
        return next(after);
    }
    // ON counts only after JOIN, and its conditions are read as WHERE tokens with onCondition set
    // so that a later join goes back to tables.
    if (state == 5 && noteJoin && w == u"ON") {
        finishItem(blankAt);
        state = 6;
        onCondition = true;
        noteLeftRight = noteInnerOuter = noteJoin = false;
        restart(after);
        return next(after);
    }
    if (w == u"WHERE" || w == u"GROUP" || w == u"ORDER") {
        if (state == 1)
            fail();
        finishItem(blankAt);
        // The state comes from the first letter: W to 6, G to 7, O to 9; the BY that follows is
        // passed over further down.
        state = w[0] == u'W' ? 6 : w[0] == u'G' ? 7 : 9;
        onCondition = false;
        restart(after);
        return next(after);
    }
    if (w == u"HAVING") {
        // HAVING directly after the select list or after ORDER BY is refused.
        if (state == 1 || state == 9)
            fail();
        finishItem(blankAt);
        state = 8;
        restart(after);
        return next(after);
    }
    if (kind == sqlUpdate && w == u"SET") {
        if (state == 5)
            finishItem(blankAt);
        state = 2;
        restart(after);
        return next(after);
    }
    // INTO is passed over, so in INSERT INTO T the table state reads T.
    if (w == u"INTO") {
        restart(after);
        return next(after);
    }
    // A blank before the column list is handled here; next(j) leaves i on the '(' so run() counts
    // the depth, and without the blank run() itself makes the same switch.
    if (kind == sqlInsert && state == 5 && w.isEmpty() && j < n && s[j] == u'(') {
        finishItem(blankAt);
        state = 3;
        restart(j + 1);
        return next(j);
    }
    if (kind == sqlInsert && w == u"VALUES") {
        if (state == 5)
            finishItem(blankAt);
        state = 4;
        restart(after);
        return next(after);
    }
    if (kind == sqlCreateView && w == u"AS") {
        // The view name is everything between CREATE VIEW and AS, as written.
        if (state == 5)
            viewName = part(f, blankAt);
        restart(after);
        return next(after);
    }
    // This check comes before the statement keywords below, so the view's own SELECT stays in this
    // scan and starts the select list.
    if (kind == sqlCreateView && w == u"SELECT" && !viewName.isEmpty()) {
        state = 1;
        restart(after);
        return next(after);
    }
    if (w == u"BY") {
        restart(after);
        return next(after);
    }
    if (w == u"UNION" || w == u"FOR")
        fail();

    // Lenient: the keyword is left for ParseSQL as the next statement. Strict: it is stepped over
    // and the scan goes on.
    if (w == u"SELECT" || w == u"INSERT" || w == u"UPDATE" || w == u"DELETE") {
        if (lenient) {
            following = j;
            i = blankAt;
            return false;
        }
        return next(k);
    }
    // In a strict parse following stays -1, so ParseSQL stops after this statement.
    if (w.isEmpty() && j < n && s[j] == u'/' && slashAloneOnLine(s, j)) {
        // A strict parse ends here; a lenient one goes on with the statement
        // after the line, so the "/" joins no item.
        if (lenient)
            following = j + 1;
        i = blankAt;
        return false;
    }
    // Moving g to each next word makes the last word the item's second part, e.g. "SAL*12 ANNUAL"
    // gives (SAL*12, ANNUAL).
    if (!inToken)
        g = j;
    return next(j);
}

void Scanner::pairInsert()
{
    if (kind != sqlInsert)
        return;
    if (!columns.isEmpty()) {
        // Columns and values pair by index, e.g. (A, B) VALUES (1, 2) gives A=1 and B=2; without a
        // column list each value gets an empty name.
        if (columns.size() != values.size())
            fail();
        for (qsizetype c = 0; c < columns.size(); ++c)
            selectItems.Add(columns[c], values[c]);
    } else {
        for (const QString &v : values)
            selectItems.Add(QString(), v);
    }
}

qsizetype Scanner::run()
{
    while (i < n) {
        const QChar c = s[i];
        // Inside a quote every character is text; a closing quote at depth 0 in WHERE or HAVING
        // makes the whole literal one token.
        if (!quote.isNull()) {
            if (c == quote) {
                // A doubled quote stays inside the quoted text.
                if (i + 1 < n && s[i + 1] == quote) {
                    i += 2;
                    continue;
                }
                quote = QChar();
                if (depth == 0 && tokenState()) {
                    addToken(tokenList(), part(quoteStart, i + 1));
                    g = i + 1;
                }
            }
            ++i;
            continue;
        }
        // A strict parse leaves blanks, operators and commas in parentheses alone, so function
        // arguments stay inside their item.
        const bool active = depth == 0 || lenient;
        if (sqlscan::isWhite(c) && active) {
            if (!blanks())
                break;
            continue;
        }
        if ((c == u'=' || c == u'<' || c == u'>' || c == u'!') && active) {
            // In WHERE a run of operator characters is its own token: "A>=1" gives "A", ">=", "1";
            // HAVING keeps such text inside one token.
            if (state == 6) {
                addToken(where, part(g, i));
                qsizetype e = i;
                while (e < n && (s[e] == u'=' || s[e] == u'<' || s[e] == u'>' || s[e] == u'!'))
                    ++e;
                where.append(s.mid(i, e - i));
                g = i = e;
                continue;
            }
            // Only the first '=' after the item's start is kept, because restart sets eq to -1,
            // below f.
            if (c == u'=' && eq < f)
                eq = i;
            ++i;
            continue;
        }
        if (c == u'\'' || (c == u'"' && !(kind == sqlCreateView && viewName.isEmpty()))) {
            // A literal's N, Q or NQ prefix belongs to it: Q '[..]' or N '..'
            // written apart would be a name and a literal.
            qsizetype start = i;
            bool qQuote = false;
            if (c == u'\'' && i > 0) {
                qsizetype p = i - 1;
                qQuote = s[p] == u'q' || s[p] == u'Q';
                if (qQuote && p > 0 && (s[p - 1] == u'n' || s[p - 1] == u'N'))
                    --p;
                // The prefix counts only when no name character comes before it, so in XQ'a' the Q
                // belongs to the name and the literal starts at the quote.
                if ((qQuote || s[p] == u'n' || s[p] == u'N') &&
                    (p == 0 || !sqlscan::isNameChar(s[p - 1])))
                    start = p;
                else
                    qQuote = false;
            }
            if (depth == 0 && tokenState()) {
                addToken(tokenList(), part(g, start));
                g = start;
            }
            if (qQuote && i + 1 < n) {
                // Its text ends only at its delimiter's closer and a quote:
                // quotes inside are text.
                const qsizetype e = sqlscan::quotedEnd(s, i, true);
                // At least four characters (quote, opener, closer, quote) and the matching closer
                // before the final quote are needed; otherwise the text is read as an ordinary
                // quoted literal.
                const bool closed = e - i >= 4 && s[e - 1] == u'\'' &&
                                    s[e - 2] == sqlscan::qQuoteCloser(s[i + 1]);
                if (closed) {
                    if (depth == 0 && tokenState()) {
                        addToken(tokenList(), part(start, e));
                        g = e;
                    }
                    i = e;
                    continue;
                }
            }
            quote = c;
            quoteStart = start;
            ++i;
            continue;
        }
        if (c == u'(') {
            if (depth == 0) {
                if (state == 5 && kind == sqlInsert) {
                    finishItem(i);
                    state = 3;
                    restart(i + 1);
                } else if (state == 4) {
                    // Each parenthesised VALUES row drops the values of the rows before it, so
                    // only the last one is paired.
                    values.clear();
                    restart(i + 1);
                } else if (state == 3) {
                    restart(i + 1);
                } else {
                    if (tokenState())
                        addToken(tokenList(), part(g, i));
                    g = i;
                }
            }
            ++depth;
            ++i;
            continue;
        }
        if (c == u')') {
            if (--depth < 0) {
                // A lenient parse that cut a subquery off at its SELECT
                // meets the subquery's ")" in the next statement: the
                // subquery ends there, and the parse goes on with the next
                // statement keyword after it.
                if (!lenient)
                    fail();
                depth = 0;
                following = i + 1;
                break;
            }
            if (depth == 0) {
                if (tokenState()) {
                    // A parenthesised WHERE or HAVING part from g up to its ')' becomes one token.
                    addToken(tokenList(), part(g, i + 1));
                } else if (state == 3) {
                    finishItem(i);
                    state = 4;
                    restart(i + 1);
                } else if (state == 4) {
                    finishItem(i);
                    restart(i + 1);
                }
                g = i + 1;
            }
            ++i;
            continue;
        }
        if (c == u',') {
            // Inside an INSERT list a comma at depth 1 separates items; in a lenient parse, commas
            // at any depth do, except inside a WHERE or HAVING token.
            const bool listComma = depth == 1 && (state == 3 || state == 4);
            // A comma inside a parenthesised WHERE or HAVING token belongs
            // to the token, also when the parse is lenient.
            const bool inToken = depth > 0 && tokenState();
            if (depth == 0 || listComma || (lenient && !inToken)) {
                // A comma that would split WHERE or HAVING items is refused, even in a lenient
                // parse.
                if (tokenState())
                    fail();
                finishItem(i);
                restart(i + 1);
            }
            ++i;
            continue;
        }
        ++i;
    }
    const qsizetype end = i;
    // A token still inside parentheses (a lenient parse cut off in a
    // subquery) is incomplete and left out.
    if ((!part(f, end).isEmpty() || (tokenState() && !part(g, end).isEmpty()))
        && !(tokenState() && depth > 0))
        finishItem(end);
    if (!quote.isNull())
        fail();
    // Unbalanced parentheses fail only a strict parse; a lenient one may stop inside a subquery.
    if (depth > 0 && !lenient)
        fail();
    pairInsert();
    return following;
}

// Finds the statement keyword at or after from; returns its position and sets
// the kind and the first clause state, or -1.
qsizetype findStatement(const QString &s, qsizetype from, int &kind, int &state,
                        qsizetype &scanFrom)
{
    // The keywords are matched by text alone, case-insensitively, at each position from from on,
    // and the first match wins.
    for (qsizetype p = from; p < s.size(); ++p) {
        static const struct {
            QLatin1StringView word;
            int kind, state;
        } keys[] = {
            {QLatin1StringView("SELECT"), sqlSelect, 1},
            {QLatin1StringView("INSERT"), sqlInsert, 5},
            {QLatin1StringView("UPDATE"), sqlUpdate, 5},
            {QLatin1StringView("DELETE"), sqlDelete, 5},
        };
        for (const auto &key : keys) {
            if (startsWithNoCase(s, p, key.word)) {
                kind = key.kind;
                state = key.state;
                // Each of the four keywords has six letters, so the scan starts right after it.
                scanFrom = p + 6;
                return p;
            }
        }
        if (startsWithNoCase(s, p, QLatin1StringView("CREATE VIEW"))) {
            kind = sqlCreateView;
            state = 5;
            // Twelve skips "CREATE VIEW" and the character after it, clamped to the text's end.
            scanFrom = qMin(p + 12, s.size());
            return p;
        }
    }
    return -1;
}

} // namespace

int ParseSQL(const QString &sql, TvnParseList &selectItems, TvnParseList &tables,
             TvnParseList &orderBy, QStringList &whereTokens, QStringList &groupBy,
             QStringList &having, const QString &message, QString &viewName)
{
    viewName.clear();
    // An empty message both makes the parse lenient and leaves the thrown error without text.
    const bool lenient = message.isEmpty();
    int firstKind = sqlNone;
    qsizetype from = 0;
    // A lenient parse reads each following statement into the same lists.
    while (from < sql.size()) {
        int kind = sqlNone;
        int state = 0;
        qsizetype scanFrom = 0;
        if (findStatement(sql, from, kind, state, scanFrom) < 0)
            break;
        if (firstKind == sqlNone)
            firstKind = kind;
        Scanner scanner(sql, scanFrom, kind, state, lenient, message, selectItems, tables,
                        orderBy, whereTokens, groupBy, having, viewName);
        const qsizetype following = scanner.run();
        if (following < 0)
            break;
        // The view name is cleared before each following statement, so it survives only when the
        // CREATE VIEW is the last statement scanned.
        viewName.clear();
        from = following;
    }
    // The lists are appended to and never cleared here; the result is the kind of the first
    // statement, or sqlNone when no keyword is found.
    return firstKind;
}

QString NormalizeIdentifier(const QString &text)
{
    QString name = text;
    // Example: "emp;" gives "EMP"; a name that starts with a double quote keeps its case and is
    // handed to UnquoteIdentifier.
    if (name.endsWith(u';'))
        name.chop(1);
    if (name.startsWith(u'"'))
        return UnquoteIdentifier(name);
    return AsciiUpper(name);
}

void ShowSQLParseError(const ESQLParseError &error)
{
    ShowMessageBox(error.message(), MB_OK | MB_ICONWARNING);
}

} // namespace vn
