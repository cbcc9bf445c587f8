#include "sqltext/vnsqlsplit.h"

#include "access/odoraSQLText.h"
#include "common/vnsubtext.h"
#include "sqlscan/vnsqlscan.h"

#include <QVector>

#include <algorithm>
#include <utility>

namespace vn {

using namespace Qt::StringLiterals;

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// WithPlsql: a query whose WITH clause declares functions or procedures.
enum class SplitMode { Unknown, Sql, Block, SlashOnly, WithPlsql };

// Open PL/SQL levels: a declaration section still waiting for its BEGIN
// (DECLARE, the IS/AS of a program, a package or type body), a body, or a
// CASE that its END closes.
enum class Level : char { Waiting, Body, Case };

struct SqlPlusCommand
{
    const char *name;
    int shortest; // the shortest abbreviation SQL*Plus accepts
    bool freeText; // the rest of the line is text: a final "-" continues nothing
};

// The SQL*Plus commands scripts commonly hold. None of them can start a SQL
// statement or a PL/SQL block, so where a statement could start they are
// commands; SET TRANSACTION, SET ROLE and SET CONSTRAINT(S) are SQL.
const SqlPlusCommand kSqlPlusCommands[] = {
    {"ACCEPT", 3, false},   {"BREAK", 3, false},    {"BTITLE", 3, false},
    {"CLEAR", 2, false},    {"COLUMN", 3, false},   {"COMPUTE", 4, false},
    {"CONNECT", 4, false},  {"DEFINE", 3, false},   {"DESCRIBE", 4, false},
    {"DISCONNECT", 4, false},
    {"EXECUTE", 4, false},  {"EXIT", 4, false},     {"HOST", 2, false},
    {"PAUSE", 3, true},     {"PRINT", 3, false},    {"PROMPT", 3, true},
    {"QUIT", 4, false},     {"SET", 3, false},      {"SHOW", 3, false},
    {"SPOOL", 3, false},    {"START", 3, false},    {"TTITLE", 3, false},
    {"UNDEFINE", 5, false}, {"VARIABLE", 3, false}, {"WHENEVER", 8, false},
};

const SqlPlusCommand *sqlPlusCommandOf(const QString &word)
{
    for (const SqlPlusCommand &c : kSqlPlusCommands) {
        const QLatin1StringView name(c.name);
        if (word.size() >= c.shortest && word.size() <= name.size() && name.startsWith(word))
            return &c;
    }
    return nullptr;
}

// The first words of a statement decide how it ends.
class Classifier
{
public:
    void word(const QString &w)
    {
        if (mode != SplitMode::Unknown)
            return;
        words.append(w);
        if (words[0] == u"WITH") {
            // WITH FUNCTION f ..., but not a subquery named FUNCTION (WITH
            // FUNCTION AS (...)).
            if (words.size() == 2 && words[1] != u"FUNCTION" && words[1] != u"PROCEDURE")
                mode = SplitMode::Sql;
            else if (words.size() == 3)
                mode = words[2] == u"AS" ? SplitMode::Sql : SplitMode::WithPlsql;
            return;
        }
        // The rule lives with the access layer, which cleans statements by it.
        switch (access::OCIStatementUnitOfWords(words)) {
        case access::TOCIStatementUnit::Unknown:
            return;
        case access::TOCIStatementUnit::Sql:
            mode = SplitMode::Sql;
            return;
        case access::TOCIStatementUnit::SlashOnly:
            mode = SplitMode::SlashOnly;
            return;
        case access::TOCIStatementUnit::Block:
            mode = SplitMode::Block;
            if (words[0] == u"CREATE")
                unitWord = words.last();
            return;
        }
    }
    // A label "<<name>>" can only start a block.
    void label()
    {
        if (mode == SplitMode::Unknown && words.isEmpty())
            mode = SplitMode::Block;
    }

    SplitMode mode = SplitMode::Unknown;
    QString unitWord; // PROCEDURE, FUNCTION, PACKAGE, TRIGGER or TYPE
    QStringList words;
};

// Where a CREATE JAVA SOURCE ... AS statement's Java text begins: the words
// (and quoted names, as empty words) of a statement's head decide it.
class JavaHead
{
public:
    enum class State { Undecided, NoBody, BodyFollows };

    State word(const QString &w)
    {
        if (state != State::Undecided)
            return state;
        words.append(w);
        if (!prefixHolds() || w == u"USING")
            state = State::NoBody;
        else if (w == u"AS" && words.contains(u"JAVA"_s))
            state = State::BodyFollows;
        return state;
    }

private:
    // CREATE [OR REPLACE] [AND RESOLVE|COMPILE] [NOFORCE] JAVA SOURCE: Java
    // classes and resources, and sources read USING a file or LOB, hold no
    // Java text.
    bool prefixHolds() const
    {
        static const QStringList optional{u"OR"_s, u"REPLACE"_s, u"AND"_s,
                                          u"RESOLVE"_s, u"COMPILE"_s, u"NOFORCE"_s};
        if (words.first() != u"CREATE")
            return false;
        const qsizetype java = words.indexOf(u"JAVA"_s);
        for (qsizetype w = 1; w < words.size() && (java < 0 || w < java); ++w)
            if (!optional.contains(words[w]))
                return false;
        return java < 0 || java + 1 >= words.size() || words[java + 1] == u"SOURCE";
    }

    State state = State::Undecided;
    QStringList words;
};

class Splitter
{
public:
    explicit Splitter(const QString &s) : s(s), n(s.size()) {}

    QList<TvnScriptStatement> run(bool stopAtFirst);

    // After run: the 0-based lines that were "/" lines ending a statement,
    // in order, and the stretches of quoted text and block comments that
    // hold a line break.
    QList<int> slashLines;
    QList<std::pair<qsizetype, qsizetype>> multiLineSpans;

private:
    void resetStatement()
    {
        cls = Classifier();
        hasContent = false;
        firstSig = -1;
        lastSigEnd = -1;
        levels.clear();
        closedOnce = false;
        subprogramClosed = false;
        prevBlockWord.clear();
        headerPending = false;
        typeSpec = false;
        afterTypeWord = false;
        skipWord = false;
        parenDepth = 0;
        java = JavaHead();
    }
    // Quoted text or a block comment [from, to): one spanning lines keeps
    // its line breaks out of the cut into lines.
    void quoted(qsizetype from, qsizetype to)
    {
        if (to > from && lineOf(from) != lineOf(to - 1))
            multiLineSpans.append({from, to});
    }
    // The Java text of a Java source runs from `from` to its first "/" line:
    // Java quotes and comments mean nothing to SQL. Returns where the scan
    // goes on.
    qsizetype javaBody(qsizetype from);
    void comment(qsizetype from, qsizetype to)
    {
        if (hasContent || lastEnd < 0) {
            significant(from, to);
            return;
        }
        // Line numbers, not a search for the line end: on a script written on
        // one line that search would run to the end for every comment.
        if (lineOf(from) > lineOf(lastEnd))
            significant(from, to);
    }
    void significant(qsizetype from, qsizetype to)
    {
        if (firstSig < 0)
            firstSig = from;
        lastSigEnd = to;
    }
    void content(qsizetype from, qsizetype to)
    {
        hasContent = true;
        significant(from, to);
    }
    void flush();
    bool atLineStart(qsizetype pos) const;
    bool slashLine(qsizetype pos, qsizetype &lineEnd) const;
    bool remarkLine(qsizetype pos, qsizetype &lineEnd) const;
    // Whether only white space stands between pos and the end of its line.
    bool blankToLineEnd(qsizetype pos) const
    {
        while (pos < n && s[pos] != u'\n') {
            if (!isSpace(s[pos]))
                return false;
            ++pos;
        }
        return true;
    }
    // A SQL*Plus command line at pos (a line start where a statement could
    // start): its piece is appended and pos moved past it.
    bool sqlPlusLine(qsizetype &pos);
    QString peekWord(qsizetype pos) const;
    // Whether only empty and REM lines stand between pos (a line end) and
    // the next "/" line or the end of the text.
    bool onlyRemarksFollow(qsizetype pos) const;
    void blockWord(const QString &w, qsizetype end);
    // True when a ";" at the current point ends the statement.
    bool semicolonEnds() const;
    int lineOf(qsizetype pos) const
    {
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), pos)
                   - lineStarts.begin())
            - 1;
    }

    const QString &s;
    const qsizetype n;
    QVector<qsizetype> lineStarts;
    QList<TvnScriptStatement> out;

    Classifier cls;
    bool hasContent = false;
    qsizetype firstSig = -1, lastSigEnd = -1;
    QVector<Level> levels;
    bool closedOnce = false;
    // The END of a subprogram declared in a WITH clause was read; its ";"
    // ends the subprogram, not the query.
    bool subprogramClosed = false;
    QString prevBlockWord;
    bool headerPending = false; // PROCEDURE/FUNCTION/PACKAGE... before its IS/AS
    bool typeSpec = false;
    bool afterTypeWord = false;
    bool skipWord = false;
    // Where the last statement ended: a comment behind it on its line
    // belongs to no statement.
    qsizetype lastEnd = -1;
    bool compound = false;
    int parenDepth = 0;
    JavaHead java;
    mutable qsizetype remarksSeenUntil = -1;
    mutable bool remarksVerdict = false;
};

bool Splitter::atLineStart(qsizetype pos) const
{
    qsizetype p = pos;
    while (p > 0 && (s[p - 1] == u' ' || s[p - 1] == u'\t'))
        --p;
    return p == 0 || s[p - 1] == u'\n';
}

bool Splitter::slashLine(qsizetype pos, qsizetype &lineEnd) const
{
    if (s[pos] != u'/' || !atLineStart(pos))
        return false;
    qsizetype p = pos + 1;
    while (p < n && s[p] != u'\n') {
        if (!isSpace(s[p]))
            return false;
        ++p;
    }
    lineEnd = p;
    return true;
}

bool Splitter::remarkLine(qsizetype pos, qsizetype &lineEnd) const
{
    if (!atLineStart(pos))
        return false;
    qsizetype e = s.indexOf(u'\n', pos);
    if (e < 0)
        e = n;
    const QString t = AsciiUpper(TrimBlanks(s.mid(pos, e - pos)));
    for (const char *word : {"REMARK", "REM"}) {
        const QLatin1StringView w(word);
        if (t == w || (t.startsWith(w) && t.size() > w.size() && isSpace(t[w.size()]))) {
            lineEnd = e;
            return true;
        }
    }
    return false;
}

bool Splitter::sqlPlusLine(qsizetype &pos)
{
    if (hasContent || !atLineStart(pos))
        return false;
    QString name;
    const SqlPlusCommand *command = nullptr;
    if (s[pos] == u'@') {
        name = pos + 1 < n && s[pos + 1] == u'@' ? QStringLiteral("@@") : QStringLiteral("@");
    } else {
        qsizetype e = pos;
        while (e < n && sqlscan::isNameChar(s[e]))
            ++e;
        command = sqlPlusCommandOf(sqlscan::asciiUpper(QStringView(s).mid(pos, e - pos)));
        if (!command)
            return false;
        // "PROMPT-" is no command word; "EXIT;" is one, as SQL*Plus takes a
        // command with a final ";".
        if (e < n && !isSpace(s[e]) && !(s[e] == u';' && !command->freeText && blankToLineEnd(e + 1)))
            return false;
        name = QLatin1StringView(command->name);
        if (name == u"SET") {
            const QString next = peekWord(e);
            if (next == u"TRANSACTION" || next == u"ROLE" || next == u"CONSTRAINT"
                || next == u"CONSTRAINTS")
                return false;
        }
    }
    // The command runs to its line end; a line that ends in a "-" standing
    // apart continues on the next line.
    qsizetype end = pos;
    for (;;) {
        qsizetype lineEnd = s.indexOf(u'\n', end);
        if (lineEnd < 0)
            lineEnd = n;
        qsizetype last = lineEnd;
        while (last > end && isSpace(s[last - 1]))
            --last;
        end = last;
        const bool continued = !(command && command->freeText) && last - 1 > pos
            && s[last - 1] == u'-' && isSpace(s[last - 2]);
        if (!continued || lineEnd >= n)
            break;
        end = lineEnd + 1;
    }
    while (end > pos && isSpace(s[end - 1]))
        --end;
    TvnScriptStatement st;
    st.text = s.mid(pos, end - pos);
    st.firstLine = lineOf(pos);
    st.lastLine = lineOf(end - 1);
    st.sqlplus = true;
    st.command = name;
    out.append(st);
    // Comments in front of the command belong to no statement.
    resetStatement();
    lastEnd = end - 1;
    pos = end;
    return true;
}

bool Splitter::onlyRemarksFollow(qsizetype pos) const
{
    // The answer holds for every REM line up to where the look-ahead stopped,
    // so a run of REM lines is read once.
    if (pos < remarksSeenUntil)
        return remarksVerdict;
    bool verdict = true;
    while (pos < n) {
        ++pos; // past the line feed
        while (pos < n && (s[pos] == u' ' || s[pos] == u'\t' || s[pos] == u'\r'))
            ++pos;
        if (pos >= n)
            break;
        qsizetype lineEnd = 0;
        if (s[pos] == u'\n')
            continue;
        if (slashLine(pos, lineEnd))
            break;
        if (!remarkLine(pos, lineEnd)) {
            verdict = false;
            break;
        }
        pos = lineEnd;
    }
    remarksSeenUntil = pos;
    remarksVerdict = verdict;
    return verdict;
}

QString Splitter::peekWord(qsizetype pos) const
{
    while (pos < n && isSpace(s[pos]))
        ++pos;
    qsizetype e = pos;
    while (e < n && sqlscan::isNameChar(s[e]))
        ++e;
    return sqlscan::asciiUpper(QStringView(s).mid(pos, e - pos));
}

void Splitter::blockWord(const QString &w, qsizetype end)
{
    if (skipWord) {
        skipWord = false;
        return;
    }
    if (afterTypeWord) {
        afterTypeWord = false;
        if (w == u"BODY") {
            headerPending = true;
            typeSpec = false;
            return;
        }
    }
    const QString prev = std::exchange(prevBlockWord, w);
    if (w == u"DECLARE") {
        levels.append(Level::Waiting);
    } else if (w == u"BEGIN") {
        if (!levels.isEmpty() && levels.last() == Level::Waiting)
            levels.last() = Level::Body;
        else
            levels.append(Level::Body);
    } else if (w == u"CASE") {
        levels.append(Level::Case);
    } else if (w == u"END") {
        const QString next = peekWord(end);
        // END CASE closes the CASE level; its CASE opens none.
        skipWord = next == u"CASE";
        if (next != u"IF" && next != u"LOOP" && !levels.isEmpty()) {
            const Level closed = levels.takeLast();
            if (levels.isEmpty()) {
                closedOnce = true;
                subprogramClosed = closed != Level::Case;
            }
        }
    } else if (w == u"PROCEDURE" || w == u"FUNCTION" || w == u"PACKAGE") {
        headerPending = true;
    } else if ((w == u"IS" || w == u"AS") && headerPending && parenDepth == 0
               && !(w == u"AS" && prev == u"SELF")) {
        // "RETURN SELF AS RESULT" belongs to a constructor's header; a routine
        // published from another language (AS LANGUAGE C, AS EXTERNAL) has no
        // body to wait for.
        headerPending = false;
        const QString next = peekWord(end);
        if (next != u"LANGUAGE" && next != u"EXTERNAL")
            levels.append(Level::Waiting);
    } else if (w == u"COMPOUND" && cls.unitWord == u"TRIGGER") {
        compound = true;
    }
}

qsizetype Splitter::javaBody(qsizetype from)
{
    qsizetype lineEnd = s.indexOf(u'\n', from);
    while (lineEnd >= 0) {
        qsizetype p = lineEnd + 1;
        while (p < n && (s[p] == u' ' || s[p] == u'\t'))
            ++p;
        qsizetype slashEnd = 0;
        if (p < n && slashLine(p, slashEnd))
            break;
        lineEnd = s.indexOf(u'\n', lineEnd + 1);
    }
    qsizetype end = lineEnd < 0 ? n : lineEnd;
    while (end > from && isSpace(s[end - 1]))
        --end;
    if (end > from)
        content(from, end);
    return lineEnd < 0 ? n : lineEnd;
}

bool Splitter::semicolonEnds() const
{
    switch (cls.mode) {
    case SplitMode::Unknown:
    case SplitMode::Sql:
        return true;
    case SplitMode::SlashOnly:
        return false;
    case SplitMode::Block:
        return !compound && levels.isEmpty() && (closedOnce || typeSpec);
    case SplitMode::WithPlsql:
        return levels.isEmpty() && !headerPending && !subprogramClosed;
    }
    return false;
}

void Splitter::flush()
{
    if (hasContent && firstSig >= 0) {
        TvnScriptStatement st;
        st.text = s.mid(firstSig, lastSigEnd - firstSig);
        st.firstLine = lineOf(firstSig);
        st.lastLine = lineOf(lastSigEnd - 1);
        st.plsql = cls.mode == SplitMode::Block || cls.mode == SplitMode::SlashOnly;
        out.append(st);
    }
    compound = false;
    resetStatement();
}

QList<TvnScriptStatement> Splitter::run(bool stopAtFirst)
{
    lineStarts.append(0);
    for (qsizetype p = 0; p < n; ++p)
        if (s[p] == u'\n')
            lineStarts.append(p + 1);
    resetStatement();

    qsizetype i = 0;
    while (i < n) {
        if (stopAtFirst && !out.isEmpty())
            break;
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (isSpace(c)) {
            ++i;
            continue;
        }
        qsizetype lineEnd = 0;
        if (c == u'/' && slashLine(i, lineEnd)) {
            slashLines.append(lineOf(i));
            flush();
            i = lineEnd;
            continue;
        }
        if ((c == u'R' || c == u'r') && remarkLine(i, lineEnd)
            && (!hasContent || onlyRemarksFollow(lineEnd))) {
            i = lineEnd;
            continue;
        }
        if ((c == u'@' || sqlscan::isNameChar(c)) && sqlPlusLine(i))
            continue;
        if (c == u'-' && next == u'-') {
            qsizetype e = s.indexOf(u'\n', i);
            e = e < 0 ? n : e;
            while (e > i && isSpace(s[e - 1]))
                --e;
            comment(i, e);
            i = e;
            continue;
        }
        if (c == u'/' && next == u'*') {
            qsizetype e = s.indexOf(QLatin1StringView("*/"), i + 2);
            e = e < 0 ? n : e + 2;
            quoted(i, e);
            comment(i, e);
            i = e;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            qsizetype e = s.indexOf(c, i + 1);
            e = e < 0 ? n : e + 1;
            quoted(i, e);
            content(i, e);
            cls.word(QString()); // quoted text decides a statement's kind as SQL
            // A name stands in a Java source's head; a literal ends it.
            java.word(c == u'"' ? QString() : u"'"_s);
            i = e;
            continue;
        }
        // q'[...]', Q'{...}', nq'<...>' and q'!...!' quoting.
        {
            qsizetype q = i;
            if ((c == u'n' || c == u'N') && (next == u'q' || next == u'Q'))
                ++q;
            if ((s[q] == u'q' || s[q] == u'Q') && q + 2 < n && s[q + 1] == u'\''
                && !isSpace(s[q + 2]) && (i == 0 || !sqlscan::isNameChar(s[i - 1]))) {
                const qsizetype e = sqlscan::quotedEnd(s, q + 1, true);
                quoted(i, e);
                content(i, e);
                cls.word(QString());
                java.word(u"'"_s);
                i = e;
                continue;
            }
        }
        if (sqlscan::isNameChar(c)) {
            qsizetype e = i;
            while (e < n && sqlscan::isNameChar(s[e]))
                ++e;
            const QString w = sqlscan::asciiUpper(QStringView(s).mid(i, e - i));
            content(i, e);
            const bool wasUnknown = cls.mode == SplitMode::Unknown;
            cls.word(w);
            if (parenDepth == 0 && java.word(w) == JavaHead::State::BodyFollows) {
                i = javaBody(e);
                continue;
            }
            if (cls.mode == SplitMode::WithPlsql) {
                if (wasUnknown)
                    headerPending = true; // the FUNCTION or PROCEDURE after WITH
                else
                    blockWord(w, e);
            } else if (cls.mode == SplitMode::Block) {
                if (wasUnknown && w == u"TYPE" && cls.unitWord == u"TYPE") {
                    typeSpec = true;
                    afterTypeWord = true;
                } else if (wasUnknown && cls.unitWord == w && w != u"TRIGGER") {
                    headerPending = true;
                } else if (!wasUnknown || w == u"DECLARE" || w == u"BEGIN") {
                    blockWord(w, e);
                }
            }
            i = e;
            continue;
        }
        if (c == u'<' && next == u'<') {
            cls.label();
            content(i, i + 2);
            i += 2;
            continue;
        }
        if (c == u'(') {
            ++parenDepth;
        } else if (c == u')') {
            parenDepth = std::max(0, parenDepth - 1);
        } else if (c == u';') {
            content(i, i + 1);
            const bool ends = semicolonEnds();
            // A forward declaration ends its header without a body.
            if (cls.mode == SplitMode::Block || cls.mode == SplitMode::WithPlsql)
                headerPending = false;
            subprogramClosed = false;
            if (ends) {
                flush();
                lastEnd = i;
                ++i;
                continue;
            }
        }
        content(i, i + 1);
        ++i;
    }
    flush();
    return out;
}

} // namespace

QList<TvnScriptStatement> SplitSQLScript(const QString &script)
{
    return Splitter(script).run(false);
}

namespace {

// A line that is "/" alone once blanks, tabs and a CR are trimmed.
bool isSlashText(QStringView line)
{
    while (!line.isEmpty() && (sqlscan::isBlank(line.front()) || line.front() == u'\r'))
        line = line.sliced(1);
    while (!line.isEmpty() && (sqlscan::isBlank(line.back()) || line.back() == u'\r'))
        line.chop(1);
    return line == u"/";
}

} // namespace

QList<bool> StatementEndLines(const QStringList &lines)
{
    // The splitter reads the text once, as the script runner does; its "/"
    // lines are the ends.
    const QString text = lines.join(u'\n');
    Splitter splitter(text);
    splitter.run(false);
    const QList<int> &ends = splitter.slashLines;
    QList<bool> out;
    out.reserve(lines.size());
    int line = 0; // the text's line on which the element starts
    qsizetype k = 0;
    for (const QString &l : lines) {
        while (k < ends.size() && ends[k] < line)
            ++k;
        out.append(k < ends.size() && ends[k] == line && isSlashText(l));
        line += int(l.count(u'\n')) + 1;
    }
    return out;
}

QStringList SplitCodeLines(const QString &text)
{
    Splitter splitter(text);
    splitter.run(false);
    const auto &spans = splitter.multiLineSpans;
    QStringList out;
    qsizetype from = 0;
    qsizetype k = 0;
    bool first = true;
    while (from <= text.size()) {
        qsizetype e = text.indexOf(u'\n', from);
        e = e < 0 ? text.size() : e;
        const QStringView line = QStringView(text).sliced(from, e - from);
        while (k < spans.size() && spans[k].second <= from)
            ++k;
        const bool inCode = k >= spans.size() || spans[k].first >= from;
        if (first || inCode) {
            // The break before this line stands in code: a CR of its CR LF goes too.
            if (!out.isEmpty() && out.last().endsWith(u'\r'))
                out.last().chop(1);
            out.append(line.toString());
        } else {
            out.last() += u'\n';
            out.last() += line;
        }
        first = false;
        from = e + 1;
    }
    return out;
}

bool IsPLSQLUnit(const QString &text)
{
    Splitter splitter(text);
    const auto statements = splitter.run(true);
    return !statements.isEmpty() && statements.first().plsql;
}

QString CleanStatementText(const QString &text)
{
    return access::OCICleanSQLText(text);
}

} // namespace vn
