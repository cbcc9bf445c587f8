#include "sqltext/vnsqlerror.h"
#include "sqltext/vnsqlparse.h"
#include "sqltext/vnsqlsplit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <random>

using namespace vn;

namespace {

using Clock = std::chrono::steady_clock;

// Pieces that reach the scanners' states: keywords, quotes of every kind,
// comments, separators, line breaks and non-ASCII text.
const char *const fragments[] = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE VIEW", "FROM", "WHERE", "GROUP", "BY",
    "ORDER", "HAVING", "SET", "INTO", "VALUES", "AS", "ON", "JOIN", "LEFT", "OUTER", "INNER",
    "UNION", "FOR", "BEGIN", "END", "DECLARE", "CASE", "IF", "LOOP", "IS", "CREATE",
    "OR REPLACE", "PROCEDURE", "FUNCTION", "PACKAGE", "BODY", "TYPE", "TRIGGER", "COMPOUND",
    "JAVA", "RESULT", "REM", "REMARK", "EMP", "E", "x", "1", "'", "''", "\"", "q'[", "]'",
    "Q'{", "}'", "nq'!", "!'", "--", "/*", "*/", "/", "\n/\n", ";", ",", "(", ")", "=", "<>",
    ">=", "!", "<<", ">>", " ", "  ", "\t", "\n", "\r\n", "\r", ".", "@", "日本語", "ｱ",
    "\xF0\x9F\x98\x80", "%", "*", "+",
};

QString randomText(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> space(0, 2);
    QString s;
    for (int k = count(rng); k > 0; --k) {
        s += QString::fromUtf8(fragments[pick(rng)]);
        if (space(rng) == 0)
            s += u' ';
    }
    return s;
}

QString mutate(QString s, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> edits(1, 6);
    std::uniform_int_distribution<int> op(0, 3);
    std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1);
    for (int k = edits(rng); k > 0; --k) {
        std::uniform_int_distribution<qsizetype> at(0, s.size());
        const qsizetype p = at(rng);
        switch (op(rng)) {
        case 0:
            s.insert(p, QString::fromUtf8(fragments[pick(rng)]));
            break;
        case 1:
            s.remove(p, std::uniform_int_distribution<int>(1, 8)(rng));
            break;
        case 2:
            if (p < s.size())
                s[p] = QChar(char16_t(std::uniform_int_distribution<int>(1, 0x7F)(rng)));
            break;
        default: // a piece moved elsewhere
            s.insert(std::uniform_int_distribution<qsizetype>(0, s.size())(rng), s.mid(p, 12));
            break;
        }
    }
    return s;
}

QStringList seeds()
{
    QStringList out = {
        QStringLiteral("SELECT A B, C FROM EMP E, DEPT WHERE E.X = 1"),
        QStringLiteral("SELECT * FROM T WHERE X IN (1, 2) AND Y <> 'a b'"),
        QStringLiteral("UPDATE T SET A = 1, B = 2 WHERE C = 3"),
        QStringLiteral("INSERT INTO T (A, B) VALUES (1, 2)"),
        QStringLiteral("CREATE VIEW V1 AS SELECT A FROM T"),
        QStringLiteral("SELECT DEPTNO, COUNT(*) FROM EMP GROUP BY DEPTNO HAVING COUNT(*) > 1 "
                       "ORDER BY 1 DESC"),
        QStringLiteral("SELECT E.A FROM EMP E LEFT OUTER JOIN DEPT D ON E.K = D.K"),
        QStringLiteral("BEGIN IF X THEN NULL; END IF; END;\n/\n"),
    };
    QFile file(QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/parse/mixed_script.sql"));
    if (file.open(QIODevice::ReadOnly))
        out.append(QString::fromUtf8(file.readAll()));
    return out;
}

class NothingExists : public TvnSQLDictionary
{
public:
    bool ObjectExists(const QString &, const QString &, bool) override { return false; }
};

// Runs every entry point on one text; returns the slowest call's time.
Clock::duration exercise(const QString &text, int round)
{
    Clock::duration slowest{};
    auto timed = [&](auto &&call) {
        const auto t0 = Clock::now();
        call();
        slowest = std::max(slowest, Clock::now() - t0);
    };
    for (const bool strict : {true, false}) {
        timed([&] {
            TvnParseList select, tables, orderBy;
            QStringList where, groupBy, having;
            QString view;
            try {
                const int kind = ParseSQL(text, select, tables, orderBy, where, groupBy, having,
                                          strict ? QStringLiteral("m") : QString(), view);
                EXPECT_GE(kind, 0);
                EXPECT_LE(kind, 5);
            } catch (const ESQLParseError &e) {
                EXPECT_EQ(e.message().isEmpty(), !strict);
            }
        });
    }
    timed([&] {
        const QList<TvnScriptStatement> statements = SplitSQLScript(text);
        const int lineCount = int(text.count(u'\n')) + 1;
        qsizetype from = 0;
        int lastLine = 0;
        for (const TvnScriptStatement &st : statements) {
            // Statements are pieces of the script, in order, without overlap.
            const qsizetype at = text.indexOf(st.text, from);
            ASSERT_GE(at, 0) << st.text.toStdString();
            from = at + st.text.size();
            EXPECT_FALSE(st.text.isEmpty());
            EXPECT_FALSE(st.text.front().isSpace());
            EXPECT_LE(lastLine, st.firstLine);
            EXPECT_LE(st.firstLine, st.lastLine);
            EXPECT_LT(st.lastLine, lineCount);
            lastLine = st.lastLine;
            CleanStatementText(st.text);
        }
    });
    QStringList lines = text.split(u'\n');
    for (const bool cut : {true, false}) {
        timed([&] {
            QStringList copy = lines;
            StripSQLComments(copy, cut);
            EXPECT_LE(copy.size(), lines.size());
        });
    }
    if (round % 16 == 0) {
        timed([&] {
            NothingExists dict;
            const char *error = round % 32 ? "ORA-00942: table or view does not exist"
                                           : "ORA-00904: \"E\": invalid identifier";
            FindSQLErrorPlace(lines, 0, int(lines.size()) - 1, QString::fromLatin1(error),
                              QStringLiteral("SCOTT"), dict);
        });
    }
    return slowest;
}

// Random and mutated texts never crash the scanners, never raise anything but
// the parse error and finish each call in bounded time.
TEST(ParseRobustness, HundredThousandRandomAndMutatedTexts)
{
    std::mt19937 rng(20261212u);
    const QStringList seedTexts = seeds();
    std::uniform_int_distribution<qsizetype> seedPick(0, seedTexts.size() - 1);
    Clock::duration slowest{};
    QString slowestText;
    for (int round = 0; round < 100000; ++round) {
        const QString text =
            round % 2 ? randomText(rng) : mutate(seedTexts[seedPick(rng)], rng);
        const Clock::duration t = exercise(text, round);
        if (t > slowest) {
            slowest = t;
            slowestText = text;
        }
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round << ": " << text.toStdString();
            return;
        }
    }
    // A guard against runaway scans (one text taking seconds), loose enough
    // that a loaded machine does not trip it.
    EXPECT_LT(slowest, std::chrono::milliseconds(2000)) << slowestText.toStdString();
}

// Long texts: time grows with the length, not faster.
TEST(ParseRobustness, LongTextsStayFast)
{
    const QString units[] = {
        QStringLiteral("SELECT A, B FROM T WHERE X = 'a;b' AND Y IN (1, 2)\n"),
        QStringLiteral("BEGIN BEGIN CASE WHEN 1 THEN NULL; END CASE; END; "),
        QStringLiteral("/* open comment "),
        QStringLiteral("/**/"),
        QStringLiteral("SELECT\nREM x\n"),
        QStringLiteral("REM x\n"),
        QStringLiteral("(((((((((("),
        QStringLiteral("q'[ "),
        QStringLiteral("END "),
        QStringLiteral("SELECT "),
        QStringLiteral("          "),
    };
    for (const QString &unit : units) {
        SCOPED_TRACE(unit.toStdString());
        const QString text = unit.repeated(200000 / unit.size());
        EXPECT_LT(exercise(text, 0), std::chrono::seconds(2));
    }
}

} // namespace
