// The formatter only moves white space and changes letter case: over every
// SQL fixture and every combination of the main settings, the token stream
// of the output equals that of the input. The tokenizer here is written
// independently of the formatter's scanner, after Oracle's lexical rules.

#include "sqltext/vnformat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <random>

namespace {

bool isSep(QChar c)
{
    return QStringView(u"\t\n\r \"'()*,-/;<=>").contains(c);
}

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

QString withoutWhite(QStringView s)
{
    QString r;
    for (QChar c : s)
        if (!isSpace(c))
            r += c;
    return r;
}

QString fold(QStringView s)
{
    QString r;
    for (QChar c : s)
        r += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    return r;
}

// Tokens: comments (white space inside them ignored), quoted text exactly as
// written with its literal prefix (N'..', Q'[..]'), single separator
// characters, and words (folded when the settings may change case).
QStringList tokens(QStringView s, bool foldWords)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = s.size();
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
    while (i < n) {
        const QChar c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            qsizetype e = i;
            while (e < n && s[e] != u'\n' && s[e] != u'\r')
                ++e;
            out << u"--"_qs + withoutWhite(s.mid(i + 2, e - i - 2));
            i = e;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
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
        } else if (isSep(c)) {
            out << QString(c);
            ++i;
        } else {
            qsizetype e = i;
            while (e < n && !isSep(s[e]))
                ++e;
            QString w = s.mid(i, e - i).toString();
            const QString up = fold(w);
            if (e < n && s[e] == u'\'' && (up == u"N" || up == u"Q" || up == u"NQ")) {
                const qsizetype le = literalEnd(e, up != u"N");
                out << (foldWords ? up : w) + s.mid(e, le - e).toString();
                i = le;
                continue;
            }
            out << (foldWords ? up : w);
            i = e;
        }
    }
    return out;
}

QStringList fixtureTexts()
{
    QStringList texts;
    const QDir dir(QStringLiteral(TEST_DATA_DIR "/format"));
    for (const QString &name : dir.entryList({u"*.sql"_qs}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(f.readAll());
    }
    return texts;
}

TEST(FormatProperty, FixturesArePresent)
{
    EXPECT_GE(fixtureTexts().size(), 5);
}

TEST(FormatProperty, TokenStreamSurvivesEverySetting)
{
    const QStringList texts = fixtureTexts();
    ASSERT_FALSE(texts.isEmpty());
    int runs = 0;
    for (int itemReturn = 0; itemReturn <= 1; ++itemReturn)
        for (int reservePos = 0; reservePos <= 1; ++reservePos)
            for (int commaPos = 0; commaPos <= 1; ++commaPos)
                for (int andPos = 0; andPos <= 1; ++andPos)
                    for (int reserveTrans = 0; reserveTrans <= 2; ++reserveTrans)
                        for (int itemTrans = 0; itemTrans <= 2; ++itemTrans) {
                            vn::TFormatOption o;
                            o.Indent = (itemReturn + andPos) % 2 ? 2 : 4;
                            o.ItemReturn = itemReturn;
                            o.ReservePos = reservePos;
                            o.CommaPos = commaPos;
                            o.AndPos = andPos;
                            o.ReserveTrans = reserveTrans;
                            o.ItemTrans = itemTrans;
                            const bool foldWords = reserveTrans != 2 || itemTrans != 2;
                            for (int t = 0; t < texts.size(); ++t) {
                                for (bool crlf : {false, true}) {
                                    QString in = texts[t];
                                    if (crlf)
                                        in.replace(u"\n"_qs, u"\r\n"_qs);
                                    const QString out = vn::FormatSQL(in, o);
                                    const QStringList a = tokens(in, foldWords);
                                    const QStringList b = tokens(out, foldWords);
                                    ++runs;
                                    if (a == b)
                                        continue;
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
                                    return;
                                }
                            }
                        }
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
                if (tok.startsWith(u'\'') || tok.startsWith(u'"') || tok.startsWith(u"--")
                    || tok.startsWith(u"/*") || tok.contains(u'\''))
                    continue;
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
        const QStringList a = tokens(in, true), b = tokens(twice, true);
        qsizetype k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k])
            ++k;
        EXPECT_EQ(k, a.size()) << "token " << k << " was '" << a.value(k).toStdString()
                               << "' is '" << b.value(k).toStdString() << "'\n"
                               << twice.toStdString();
        EXPECT_EQ(a.size(), b.size());
    }
}

// Random mixtures of SQL pieces, unbalanced quotes and comments included,
// keep their token stream too (fixed seed, so a failure repeats).
TEST(FormatProperty, RandomPiecesKeepTheirTokens)
{
    static const char *const pieces[] = {
        "select", "from", "where", "and", "or", "group", "order", "by", "having", "left",
        "right", "inner", "outer", "join", "on", "insert", "into", "values", "update", "set",
        "delete", "union", "all", "for", "between", "begin", "end", "if", "then", "else",
        "elsif", "loop", "while", "declare", "exception", "when", "is", "cursor", "create",
        "case", "x", "t.c", "f", "1", "'s'", "'it''s'", "q'[a'b]'", "n'z'", "\"Q\"", "(",
        ")", ",", ";", "-", "*", "/", "<", ">", "=", ":=", "=>", "!=", "||", ".", "%type",
        "-- c\n", "/* b */", "/* m\n l */", " ", " ", " ", "\n", "\r\n", "\n/\n", "\t",
        "'open", "/* open", "\"open", "日本", "'語'", "-- コメント\n"};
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
