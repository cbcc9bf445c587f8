// The formatter only moves white space and changes letter case: over every
// SQL fixture and every combination of the main settings, the token stream
// of the output equals that of the input. The tokenizer here is written
// independently of the formatter's scanner, after Oracle's lexical rules.

#include "sqltext/vnformat.h"
#include "sqltext/vnsqlsplit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <random>

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Counts ASCII letters, digits, "_", "$" and "#" as name characters. Any UTF-16 code unit from
// 0x80 up counts too, so a run of text such as 日本 stays inside one name token.
bool isIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || isDigit(c) || u == u'_'
        || u == u'$' || u == u'#' || u >= 0x80;
}

QString withoutWhite(QStringView s)
{
    QString r;
    for (QChar c : s)
        if (!isSpace(c))
            r += c;
    return r;
}

// Upper-cases ASCII letters only: subtracting 32 maps 'a' (97) to 'A' (65). Every other character
// is left as it is, so the comparison does not depend on locale.
QString fold(QStringView s)
{
    QString r;
    for (QChar c : s)
        r += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    return r;
}

// Tokens after Oracle's lexical rules: comments (white space inside them
// ignored), literals exactly as written with their prefix (N'..', Q'[..]',
// NQ'<..>', also glued to an operator), quoted names, numbers with their
// fraction and exponent, bind variables, names (folded when the settings may
// change case), relational operators, the compound symbols and single
// characters.
QStringList tokens(QStringView s, bool foldWords)
{
    static const char16_t *const compound[] = {u"||", u":=", u"=>", u"**", u"..", u"<<", u">>"};
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // q is the index of the opening quote. Returns the index just past the closing quote, or n
    // when the literal is never closed. For a Q literal the character after the quote picks the
    // closing delimiter: a bracket closes with its partner, any other character with itself. In
    // q'[a'b]', the quote at 1 and "[" at 2 give a scan from 3 that finds "]" at 6 followed by a
    // quote, so it returns 8.
    auto literalEnd = [&](qsizetype q, bool qQuote) -> qsizetype {
        if (qQuote && q + 1 < n) {
            QChar open = s[q + 1], close = open;
            if (open == u'[') close = u']';
            else if (open == u'(') close = u')';
            else if (open == u'{') close = u'}';
            else if (open == u'<') close = u'>';
            for (qsizetype p = q + 2; p + 1 < n; ++p)
                if (s[p] == close && s[p + 1] == u'\'')
                    return p + 2;
            return n;
        }
        // A doubled quote is skipped as one escaped quote. In 'it''s', the quote at 3 pairs with
        // 4, the scan goes on to the quote at 6, and the result is 7.
        for (qsizetype p = q + 1; p < n; ++p) {
            if (s[p] == u'\'') {
                if (p + 1 < n && s[p + 1] == u'\'') {
                    ++p;
                    continue;
                }
                return p + 1;
            }
        }
        return n;
    };
    // Folds only when the settings may change case; otherwise the word is copied exactly.
    auto word = [&](QStringView w) { return foldWords ? fold(w) : w.toString(); };
    while (i < n) {
        const QChar c = s[i];
        // At the end of the text, next is a null QChar, so every two-character check below fails
        // there.
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (isSpace(c)) {
            ++i;
        } else if (c == u'-' && next == u'-') {
            qsizetype e = i;
            while (e < n && s[e] != u'\n' && s[e] != u'\r')
                ++e;
            out << u"--"_qs + withoutWhite(s.mid(i + 2, e - i - 2));
            i = e;
        } else if (c == u'/' && next == u'*') {
            qsizetype e = s.indexOf(u"*/", i + 2);
            e = e < 0 ? n : e + 2;
            out << u"/*"_qs + withoutWhite(s.mid(i + 2, e - i - 2));
            i = e;
        } else if (c == u'\'') {
            const qsizetype e = literalEnd(i, false);
            out << s.mid(i, e - i).toString();
            i = e;
        } else if (c == u'"') {
            qsizetype e = s.indexOf(u'"', i + 1);
            e = e < 0 ? n : e + 1;
            out << s.mid(i, e - i).toString();
            i = e;
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            qsizetype e = i;
            while (e < n && isDigit(s[e]))
                ++e;
            if (e < n && s[e] == u'.' && !(e + 1 < n && s[e + 1] == u'.'))
                for (++e; e < n && isDigit(s[e]);)
                    ++e;
            if (e + 1 < n && (s[e] == u'e' || s[e] == u'E')) {
                qsizetype x = e + 1;
                if (s[x] == u'+' || s[x] == u'-')
                    ++x;
                if (x < n && isDigit(s[x])) {
                    while (x < n && isDigit(s[x]))
                        ++x;
                    e = x;
                }
            }
            if (e < n && QStringView(u"fFdD").contains(s[e]))
                ++e;
            // Numbers pass through word because the exponent letter and the suffix are letters
            // that may change case.
            out << word(s.mid(i, e - i));
            i = e;
        } else if (isIdentChar(c)) {
            qsizetype e = i;
            while (e < n && isIdentChar(s[e]))
                ++e;
            const QString up = fold(s.mid(i, e - i));
            // An N, Q or NQ prefix glued to a quote makes one token: the prefix folded, the
            // literal verbatim. Q and NQ use the delimiter rule. With folding, n'z' becomes
            // "N'z'".
            if (e < n && s[e] == u'\'' && (up == u"N" || up == u"Q" || up == u"NQ")) {
                const qsizetype le = literalEnd(e, up != u"N");
                out << word(s.mid(i, e - i)) + s.mid(e, le - e).toString();
                i = le;
                continue;
            }
            out << word(s.mid(i, e - i));
            i = e;
        } else if (c == u':' && isIdentChar(next)) {
            qsizetype e = i + 1;
            while (e < n && isIdentChar(s[e]))
                ++e;
            out << word(s.mid(i, e - i));
            i = e;
        } else if (QStringView(u"<>!^~").contains(c)) {
            // SQL reads a relational operator with blanks inside (< >, > =)
            // as the operator.
            qsizetype e = i + 1;
            // Blanks after the operator are skipped only to look for its partner. Without a pair,
            // only the single character is taken, and the scan resumes right after it.
            while (e < n && isSpace(s[e]))
                ++e;
            const bool pair = e < n && (s[e] == u'=' || (c == u'<' && s[e] == u'>'));
            out << (pair ? QString(c) + s[e] : QString(c));
            i = pair ? e + 1 : i + 1;
        } else {
            // Any other character is a one-character token, unless it starts one of the compound
            // pairs.
            qsizetype len = 1;
            for (const char16_t *op : compound)
                if (s.mid(i, 2) == QStringView(op))
                    len = 2;
            out << s.mid(i, len).toString();
            i += len;
        }
    }
    return out;
}

// Reads every .sql file directly under the "format" folder of TEST_DATA_DIR in name order, as
// UTF-8. A file that fails to open is skipped.
QStringList fixtureTexts()
{
    QStringList texts;
    const QDir dir(QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/format"));
    for (const QString &name : dir.entryList({u"*.sql"_qs}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(f.readAll());
    }
    return texts;
}

TEST(FormatProperty, FixturesArePresent)
{
    // Keeps the property tests below from passing vacuously on a missing or thin fixture set.
    EXPECT_GE(fixtureTexts().size(), 5);
}

TEST(FormatProperty, TokenStreamSurvivesEverySetting)
{
    const QStringList texts = fixtureTexts();
    ASSERT_FALSE(texts.isEmpty());
    int runs = 0;
    // 2·2·2·2·3·3 = 144 setting combinations, each run on every fixture with both line endings.
    for (int itemReturn = 0; itemReturn <= 1; ++itemReturn)
        for (int reservePos = 0; reservePos <= 1; ++reservePos)
            for (int commaPos = 0; commaPos <= 1; ++commaPos)
                for (int andPos = 0; andPos <= 1; ++andPos)
                    for (int reserveTrans = 0; reserveTrans <= 2; ++reserveTrans)
                        for (int itemTrans = 0; itemTrans <= 2; ++itemTrans) {
                            vn::TFormatOption o;
                            // Indent alternates between 2 and 4 with the parity of itemReturn +
                            // andPos, so both widths are covered without another loop.
                            o.Indent = (itemReturn + andPos) % 2 ? 2 : 4;
                            o.ItemReturn = itemReturn;
                            o.ReservePos = reservePos;
                            o.CommaPos = commaPos;
                            o.AndPos = andPos;
                            o.ReserveTrans = reserveTrans;
                            o.ItemTrans = itemTrans;
                            // Words are compared exactly only when both case settings are 2;
                            // otherwise they are folded on both sides.
                            const bool foldWords = reserveTrans != 2 || itemTrans != 2;
                            for (int t = 0; t < texts.size(); ++t) {
                                for (bool crlf : {false, true}) {
                                    QString in = texts[t];
                                    // The tokenizer treats "\r" as a blank, so a CRLF copy must
                                    // produce the same token stream.
                                    if (crlf)
                                        in.replace(u"\n"_qs, u"\r\n"_qs);
                                    const QString out = vn::FormatSQL(in, o);
                                    const QStringList a = tokens(in, foldWords);
                                    const QStringList b = tokens(out, foldWords);
                                    ++runs;
                                    if (a == b)
                                        continue;
                                    // k is the first index where the streams differ. value(k)
                                    // gives an empty string past the end, so a shorter stream
                                    // shows ''.
                                    qsizetype k = 0;
                                    while (k < a.size() && k < b.size() && a[k] == b[k])
                                        ++k;
                                    ADD_FAILURE()
                                        << "fixture " << t << " settings " << itemReturn
                                        << reservePos << commaPos << andPos << reserveTrans
                                        << itemTrans << " crlf " << crlf << ": token " << k
                                        << " was '" << a.value(k).toStdString() << "' is '"
                                        << b.value(k).toStdString() << "'\n"
                                        << out.toStdString();
                                    // Stops at the first mismatch, so the count check at the end
                                    // is not reached after a failure.
                                    return;
                                }
                            }
                        }
    // Proves that no combination or fixture was skipped: the run count must be 144 × 2 × the
    // number of fixtures.
    EXPECT_EQ(runs, 144 * 2 * texts.size());
}

// Case rules themselves: reserved words take ReserveTrans, other words
// ItemTrans, quoted text and comments never change.
TEST(FormatProperty, CaseFollowsTheSettingsOnly)
{
    const QStringList texts = fixtureTexts();
    for (int rt = 0; rt <= 1; ++rt) {
        vn::TFormatOption o;
        o.ReserveTrans = rt;
        o.ItemTrans = rt;
        for (const QString &in : texts) {
            const QStringList b = tokens(vn::FormatSQL(in, o), false);
            for (const QString &tok : b) {
                // Literals, quoted names and comments keep their case. The quote check also
                // catches prefixed literals such as N'..'.
                if (tok.startsWith(u'\'') || tok.startsWith(u'"') || tok.startsWith(u"--")
                    || tok.startsWith(u"/*") || tok.contains(u'\''))
                    continue;
                // Setting 0 expects upper case, 1 lower case. Numbers, symbols and bind variables
                // without letters pass either way.
                const QString expected = rt == 0 ? fold(tok) : tok.toLower();
                EXPECT_EQ(tok, expected);
            }
        }
    }
}

// Formatting formatted text keeps the token stream as well.
TEST(FormatProperty, SecondPassKeepsTokens)
{
    const vn::TFormatOption o;
    for (const QString &in : fixtureTexts()) {
        const QString once = vn::FormatSQL(in, o);
        const QString twice = vn::FormatSQL(once, o);
        // Compares the original text with the twice-formatted one, so a change made by either pass
        // shows up.
        const QStringList a = tokens(in, true), b = tokens(twice, true);
        qsizetype k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k])
            ++k;
        EXPECT_EQ(k, a.size()) << "token " << k << " was '" << a.value(k).toStdString()
                               << "' is '" << b.value(k).toStdString() << "'\n"
                               << twice.toStdString();
        // The prefix check alone passes when the second stream is longer; the size check catches
        // extra tokens.
        EXPECT_EQ(a.size(), b.size());
    }
}

// Every statement of the SQL files under tests/data, as the script splitter
// cuts them, and every whole file.
QStringList dataTexts()
{
    // Collects .sql files recursively and sorts their paths so the order is stable. Each file
    // contributes its whole text plus every statement SplitSQLScript returns that is not flagged
    // sqlplus.
    QStringList files;
    QDirIterator it(QString::fromUtf8(TEST_DATA_DIR), {u"*.sql"_qs}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QStringList texts;
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString script = QString::fromUtf8(f.readAll());
        texts << script;
        for (const vn::TvnScriptStatement &st : vn::SplitSQLScript(script))
            if (!st.sqlplus)
                texts << st.text;
    }
    return texts;
}

// Formatting keeps every token (apart from white space and the letter case
// of words) and formatting the result again changes nothing, under every
// layout setting and the main letter-case settings.
TEST(FormatProperty, TestDataStatementsKeepTheirTokensAndAreStable)
{
    const QStringList texts = dataTexts();
    ASSERT_GT(texts.size(), 50);
    // Three equal pairs of (ReserveTrans, ItemTrans) and one mixed pair {1, 0}.
    const int caseSettings[][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 0}};
    for (int layout = 0; layout < 16; ++layout) {
        for (const auto &cs : caseSettings) {
            vn::TFormatOption o;
            // The four bits of layout drive the four layout switches. For layout 5 (binary 0101),
            // ItemReturn is 1, ReservePos 0, CommaPos 1 and AndPos 0.
            o.ItemReturn = layout & 1;
            o.ReservePos = (layout >> 1) & 1;
            o.CommaPos = (layout >> 2) & 1;
            o.AndPos = (layout >> 3) & 1;
            o.ReserveTrans = cs[0];
            o.ItemTrans = cs[1];
            // Indent is 2 for layouts 0, 3, 6, 9, 12 and 15, and 4 for the others.
            o.Indent = layout % 3 == 0 ? 2 : 4;
            const bool foldWords = cs[0] != 2 || cs[1] != 2;
            for (const QString &text : texts) {
                for (bool crlf : {false, true}) {
                    QString in = text;
                    if (crlf)
                        in.replace(u"\n"_qs, u"\r\n"_qs);
                    const QString once = vn::FormatSQL(in, o);
                    const QString twice = vn::FormatSQL(once, o);
                    const QStringList a = tokens(in, foldWords);
                    const QStringList b = tokens(once, foldWords);
                    // Besides keeping tokens, a second pass must reproduce the first output
                    // character for character.
                    if (a == b && once == twice)
                        continue;
                    qsizetype k = 0;
                    while (k < a.size() && k < b.size() && a[k] == b[k])
                        ++k;
                    ADD_FAILURE() << "settings " << o.ItemReturn << o.ReservePos << o.CommaPos
                                  << o.AndPos << o.ReserveTrans << o.ItemTrans << " indent "
                                  << o.Indent << " crlf " << crlf << "\n"
                                  << (a == b ? "second run differs"
                                             : "token " + std::to_string(k) + " was '"
                                                   + a.value(k).toStdString() + "' is '"
                                                   + b.value(k).toStdString() + "'")
                                  << "\nin:\n" << in.toStdString() << "\nonce:\n"
                                  << once.toStdString() << "\ntwice:\n" << twice.toStdString();
                    return;
                }
            }
        }
    }
}

// Random mixtures of SQL pieces, unbalanced quotes and comments included,
// keep their token stream too (fixed seed, so a failure repeats).
TEST(FormatProperty, RandomPiecesKeepTheirTokens)
{
    // Pieces include keywords, Q and N literals, unclosed quotes and comments, "/" lines, CRLF and
    // non-ASCII text.
    static const char *const pieces[] = {
        "select", "from", "where", "and", "or", "group", "order", "by", "having", "left",
        "right", "inner", "outer", "join", "on", "insert", "into", "values", "update", "set",
        "delete", "union", "all", "for", "between", "begin", "end", "if", "then", "else",
        "elsif", "loop", "while", "declare", "exception", "when", "is", "cursor", "create",
        "case", "x", "t.c", "f", "1", "'s'", "'it''s'", "q'[a'b]'", "n'z'", "\"Q\"", "(",
        ")", ",", ";", "-", "*", "/", "<", ">", "=", ":=", "=>", "!=", "||", ".", "%type",
        "-- c\n", "/* b */", "/* m\n l */", " ", " ", " ", "\n", "\r\n", "\n/\n", "\t",
        "'open", "/* open", "\"open", "日本", "'語'", "-- コメント\n"};
    // The fixed seed makes every run draw the same inputs, so a failing run number can be
    // replayed.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> setting(0, 1);
    for (int run = 0; run < 20000; ++run) {
        QString in;
        const int count = length(rng);
        for (int k = 0; k < count; ++k) {
            in += QString::fromUtf8(pieces[pick(rng)]);
            if (setting(rng))
                in += u' ';
        }
        vn::TFormatOption o;
        o.ItemReturn = setting(rng);
        o.ReservePos = setting(rng);
        o.CommaPos = setting(rng);
        o.AndPos = setting(rng);
        // ReserveTrans is drawn from 0 and 2 and ItemTrans from 0 and 1. ItemTrans is never 2, so
        // words are always compared folded below.
        o.ReserveTrans = setting(rng) * 2;
        o.ItemTrans = setting(rng);
        const QString out = vn::FormatSQL(in, o);
        const QStringList a = tokens(in, true), b = tokens(out, true);
        if (a != b) {
            qsizetype k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k])
                ++k;
            ADD_FAILURE() << "run " << run << " token " << k << " was '"
                          << a.value(k).toStdString() << "' is '" << b.value(k).toStdString()
                          << "'\nin:  " << in.toStdString() << "\nout: " << out.toStdString();
            return;
        }
    }
}

} // namespace
