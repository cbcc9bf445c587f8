/*
 * A randomized robustness test that starts from valid filter texts and applies one to four random
 * edits to each. An edit inserts a token, deletes a few characters, inserts a single character
 * code, or splices in another whole seed. Each result is parsed under rotating parse and filter
 * options and evaluated on all four fruit records. The only exception allowed to escape is
 * EDatabaseError. The filter clock and error handler are process-wide, so they are set first and
 * cleared at the end.
 */
#include "test_filter_support.h"

#include "access/odoraFunc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vn::db;
using namespace vn::access;
using namespace filtertest;

// Mutated and random expressions: the parser and the evaluator answer with a
// database error or a value, never anything else. The libFuzzer target in
// tests/fuzz goes further where clang is at hand; this runs in every build.
TEST(FilterRobustness, MutatedExpressionsOnlyRaiseDatabaseErrors)
{
    // Fixing the filter clock makes SYSDATE and phrases like NEXT MONTH or PRIOR MONTH give the
    // same result on every run, so a failure can be replayed.
    SetOCIFilterClock([] { return DateTimeFromQt(QDateTime(QDate(2024, 1, 31), QTime(13, 45))); });
    SetOCIFilterErrorHandler([](const std::exception &) {});
    auto ds = makeFruit();
    ds->Open();

    // Valid starting texts covering comparisons, LIKE with ESCAPE, IN/ANY/ALL, relative-date
    // phrases, word operators, three quoting styles for names, comments and many functions, so
    // mutations land near every grammar branch.
    const std::vector<QString> seeds = {"ID = 1",
                                        "NAME LIKE 'A%' ESCAPE '\\'",
                                        "PRICE BETWEEN 1 AND 2",
                                        "ID IN (1, 2, NULL)",
                                        "NOT FLAG OR ID > ALL (1, 2)",
                                        "UPPER(NAME) = 'APPLE*'",
                                        "BORN < FIRST DAY OF NEXT MONTH",
                                        "15 DAY OF PRIOR MONTH",
                                        "DECODE(ID, 1, 'a', 'b') = 'a'",
                                        "INSTR(NAME, 'p', -1, 2) > 0",
                                        "REPLACE(NAME, 'p', 'pp') || LPAD('x', 3) IS NOT NULL",
                                        "ADD_MONTHS(BORN, 1) > SYSDATE - 30",
                                        "\"ID\" + [PRICE] * 2 / 3 - 1 >= -2.5",
                                        "/* c */ ID = 1 -- x",
                                        "TO_CHAR(PRICE, '#,##0.00') = '10.50'",
                                        "TO_DATE('31/12/2023', 'DD/MM/YYYY') = BORN",
                                        "ID GREATER THAN OR EQUAL 1",
                                        "NVL(NAME, 'x') = 'x'",
                                        "SOUNDEX(NAME) = 'A140'",
                                        "NOTE LIKE '%e%'",
                                        "LAST DAY OF 2023 YEAR",
                                        "NAME = ANY ('a', 'b')"};
    // Fragments chosen to unbalance quotes, brackets and comments. They also add numbers that
    // overflow a double or a 64-bit integer, an impossible calendar date, a NUL character,
    // non-Latin text and truncated function calls.
    const std::vector<QString> pieces = {" ",
                                         "(",
                                         ")",
                                         ",",
                                         "'",
                                         "\"",
                                         "[",
                                         "]",
                                         "=",
                                         "<>",
                                         "<",
                                         ">",
                                         "||",
                                         "+",
                                         "-",
                                         "*",
                                         "/",
                                         "@@0",
                                         "@@",
                                         "1",
                                         "0",
                                         "-1",
                                         "1e400",
                                         "99999999999999999999",
                                         ".",
                                         "AND",
                                         "OR",
                                         "NOT",
                                         "IN",
                                         "LIKE",
                                         "BETWEEN",
                                         "ANY",
                                         "ALL",
                                         "IS",
                                         "NULL",
                                         "ESCAPE",
                                         "FIRST",
                                         "LAST",
                                         "NEXT",
                                         "PRIOR",
                                         "THIS",
                                         "DAY",
                                         "MONTH",
                                         "QUARTER",
                                         "YEAR",
                                         "OF",
                                         "EQUAL",
                                         "GREATER",
                                         "THAN",
                                         "LESS",
                                         "ID",
                                         "NAME",
                                         "PRICE",
                                         "BORN",
                                         "NOTE",
                                         "FLAG",
                                         "SUBSTR(",
                                         "ROUND(",
                                         "MOD(",
                                         "SUM(",
                                         "COUNT()",
                                         "LPAD(",
                                         "REPLACE(",
                                         "CHR(",
                                         "TO_DATE(",
                                         "ADD_MONTHS(",
                                         "INSTR(",
                                         "DECODE(",
                                         "IIF(",
                                         "GREATEST(",
                                         "/*",
                                         "--",
                                         "\n",
                                         "'2024/02/30'",
                                         "'%_'",
                                         QString(QChar(0)),
                                         QStringLiteral("項目")};

    // A fixed seed makes the sequence of texts identical on every run, so a reported text can be
    // reproduced.
    std::mt19937 rng(20261212);
    // Returns a value in [0, n); every caller passes a nonzero size.
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    // Four parse option sets, from none up to default-expression mode with natural-language
    // phrases.
    const TOCIParseOptions optionSets[] = {0, poExpressions, poExpressions | poNatural,
                                           poExpressions | poDefaultExpr | poNatural};
    // Counts texts that parsed, whether or not their evaluation later raised.
    int parsed = 0;
    for (int iteration = 0; iteration < 100000; ++iteration) {
        QString text = seeds[pick(seeds.size())];
        const int edits = 1 + int(pick(4));
        for (int e = 0; e < edits; ++e) {
            // The position may equal the text length so an insert can append; for empty text it is
            // 0.
            const int at = text.isEmpty() ? 0 : int(pick(size_t(text.size()) + 1));
            switch (pick(4)) {
            case 0:
                text.insert(at, pieces[pick(pieces.size())]);
                break;
            case 1:
                // Removes zero to five characters; QString::remove clips a count that runs past
                // the end, and a count of 0 changes nothing.
                text.remove(at, int(pick(6)));
                break;
            case 2:
                // Inserts a code from 1 to 126, mixing control characters with printable ASCII;
                // NUL comes only from the pieces list.
                text.insert(at, QChar(ushort(1 + pick(126))));
                break;
            default:
                text.insert(at, seeds[pick(seeds.size())]);
                break;
            }
        }
        // Options cycle with period 4 and filter options with period 3. Because 4 and 3 share no
        // factor, every 12 iterations cover all 12 pairings; for example, iteration 5 uses set 1
        // with filter options 2.
        const TOCIParseOptions options = optionSets[iteration % 4];
        try {
            // A fresh parser each iteration keeps one text's failure from carrying state into the
            // next.
            TOCIExpressionParser parser;
            auto expr = parser.Parse(ds.get(), text, QStringLiteral("NAME"), options,
                                     TFilterOptions(iteration % 3));
            // Counted after a successful parse but before any evaluation, so the final threshold
            // measures texts that reach the evaluator.
            ++parsed;
            // All four records are visited, including record 3, whose NAME, PRICE, BORN and FLAG
            // are null.
            for (int id = 1; id <= 4; ++id) {
                goTo(*ds, id);
                // In default-expression mode the expression assigns its value to NAME, the target
                // passed to Parse. The record is put into edit state first, and Cancel then
                // discards the change, so later iterations still see the original data.
                const bool assign = options & poDefaultExpr;
                if (assign)
                    ds->Edit();
                // An evaluation error on one record is swallowed so the remaining records are
                // still tried. Any other exception leaves both try blocks and is reported by the
                // outer handler.
                try {
                    (void)expr->Evaluate();
                } catch (const EDatabaseError &) {
                }
                if (assign)
                    ds->Cancel();
            }
        } catch (const EDatabaseError &) {
        } catch (const std::exception &e) {
            // Prints the dynamic exception type and the exact mutated text, so the failing case
            // can be replayed by hand.
            ADD_FAILURE() << "unexpected " << typeid(e).name() << " for: " << text.toStdString();
        }
    }
    // The mutations keep enough texts valid that evaluation is exercised.
    EXPECT_GT(parsed, 2000);
    // Clears both global hooks so later tests get the default clock and error handling.
    SetOCIFilterErrorHandler({});
    SetOCIFilterClock({});
}
