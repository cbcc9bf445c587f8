// GROUP BY ROLLUP, CUBE and GROUPING SETS, and the GROUPING functions.
#include "engine/sql/translate_p.h"

namespace vnsim {

Expr Translator::Impl::groupingFunction(Scope &sc, const std::string &fname, size_t start)
{
    expectOp("(");
    // In WHERE the rows are not grouped yet.
    if (gsets && !gsetsActive)
        failAt(start, 934);
    if (!gsets || aggDepth > 0)
        failAt(start, 30481);
    std::vector<int> args;
    if (fname != "GROUP_ID" || !isOp(")")) {
        if (fname == "GROUP_ID")
            fail(909);
        do {
            size_t at = p;
            bool was = gsetsActive;
            gsetsActive = false; // the argument names the expression itself
            Expr a = parseExpr(sc);
            gsetsActive = was;
            int i = gsets->find(a.sql);
            if (i < 0)
                failAt(at, 979);
            args.push_back(i);
        } while (fname == "GROUPING_ID" && acceptOp(","));
    }
    expectOp(")");
    if (collect)
        collect->aggregate = true;
    std::string sql = "(CASE " + gsets->number();
    for (size_t set = 0; set < gsets->sets.size(); ++set) {
        const std::vector<int> &v = gsets->sets[set];
        int64_t value = 0;
        if (fname == "GROUP_ID") {
            // Repeats of an earlier set are numbered 1, 2 ...
            value = std::count(gsets->sets.begin(), gsets->sets.begin() + long(set), v);
        } else {
            for (int a : args)
                value = value * 2 + (std::binary_search(v.begin(), v.end(), a) ? 0 : 1);
        }
        sql += " WHEN " + std::to_string(set) + " THEN " + literalNumber(std::to_string(value)).sql;
    }
    Expr e;
    e.sql = sql + " END)";
    e.t = numberType();
    e.known = true;
    e.nullable = false;
    e.name = exprName(start, p);
    return e;
}

void Translator::Impl::parseGroupingSets(Scope &sc, GroupingSets &g, std::vector<std::pair<int, std::string>> &keys)
{
    const bool nine = cat.version() >= 90000;
    auto add = [&](size_t at) {
        RefCollector refs;
        collect = &refs;
        std::string sql = parseExpr(sc).sql;
        collect = nullptr;
        if (refs.aggregate)
            failAt(at, 934);
        if (plainColumn(at, p)) {
            std::vector<int> src = sourcesRead(sc, at, p);
            keys.push_back({src.empty() ? -1 : src[0], t[p - 1].text});
        } else {
            keys.push_back({-1, ""});
        }
        int i = g.find(sql);
        if (i < 0) {
            g.exprs.push_back(sql);
            i = int(g.exprs.size()) - 1;
        }
        return i;
    };
    auto merged = [](std::vector<int> a, const std::vector<int> &b) {
        a.insert(a.end(), b.begin(), b.end());
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
        return a;
    };
    auto limit = [&](size_t n) {
        if (n > 4096)
            fail(3001);
    };
    // One column or a bracketed list of them (a composite column, 9i);
    // () is the empty set where `empty` allows it.
    auto columns = [&](bool empty) {
        std::vector<int> v;
        if (isOp("(")) {
            // A bracket closed before the next grouping item holds a
            // list of columns; one followed by more of an expression is
            // part of that expression.
            size_t close = scanTokens(t, p + 1, t.size(), [](const Token &k, int depth) {
                return depth == 0 && isOperator(k, ")");
            });
            const Token &after = tokenAt(t, close + 1);
            const size_t comma = scanTokens(t, p + 1, close, [](const Token &k, int depth) {
                return depth == 0 && isOperator(k, ",");
            });
            // Before 9i a bracket around one column is only a bracket.
            bool composite = (after.kind != Token::Op || isOperator(after, ",") || isOperator(after, ")")) &&
                             (nine || comma < close || isOp(")", 1));
            if (composite) {
                if (!nine || (isOp(")", 1) && !empty))
                    fail(isOp(")", 1) ? 936 : 907);
                ++p;
                if (!acceptOp(")")) {
                    do
                        v.push_back(add(p));
                    while (acceptOp(","));
                    expectOp(")");
                }
                std::sort(v.begin(), v.end());
                v.erase(std::unique(v.begin(), v.end()), v.end());
                return v;
            }
        }
        v.push_back(add(p));
        return v;
    };
    std::function<std::vector<std::vector<int>>(bool)> element = [&](bool inSets) {
        std::vector<std::vector<int>> out;
        if ((isKw("ROLLUP") || isKw("CUBE")) && isOp("(", 1)) {
            bool cube = isKw("CUBE");
            p += 2;
            std::vector<std::vector<int>> items;
            do
                items.push_back(columns(false));
            while (acceptOp(","));
            expectOp(")");
            if (cube) {
                limit(size_t(1) << std::min<size_t>(items.size(), 31));
                const size_t n = items.size();
                for (size_t mask = (size_t(1) << n); mask-- > 0;) {
                    std::vector<int> v;
                    for (size_t i = 0; i < n; ++i)
                        if (mask & (size_t(1) << (n - 1 - i)))
                            v = merged(v, items[i]);
                    out.push_back(v);
                }
            } else {
                for (size_t k = items.size() + 1; k-- > 0;) {
                    std::vector<int> v;
                    for (size_t i = 0; i < k; ++i)
                        v = merged(v, items[i]);
                    out.push_back(v);
                }
            }
            return out;
        }
        if (isKw("GROUPING") && isKw("SETS", 1) && nine && !inSets) {
            p += 2;
            expectOp("(");
            do {
                auto more = element(true);
                out.insert(out.end(), more.begin(), more.end());
                limit(out.size());
            } while (acceptOp(","));
            expectOp(")");
            return out;
        }
        out.push_back(columns(nine));
        return out;
    };
    g.sets.assign(1, {});
    int lists = 0;
    do {
        // Before 9i a GROUP BY has one ROLLUP or CUBE at most.
        if ((isKw("ROLLUP") || isKw("CUBE")) && isOp("(", 1) && ++lists > 1 && !nine)
            fail(30489);
        std::vector<std::vector<int>> next;
        auto el = element(false);
        limit(g.sets.size() * el.size());
        for (const auto &a : g.sets)
            for (const auto &b : el)
                next.push_back(merged(a, b));
        g.sets = std::move(next);
    } while (acceptOp(","));
}

size_t Translator::Impl::groupingSetsAhead(size_t itemsStart, size_t fromEnd) const
{
    size_t by = 0;
    bool extended = false;
    scanTokens(t, fromEnd, t.size(), [&](const Token &k, int depth) {
        if (depth < 0 || (depth == 0 && (isKeyword(k, "UNION") || isKeyword(k, "INTERSECT") ||
                                          isKeyword(k, "MINUS") || isOperator(k, ")"))))
            return true;
        if (depth == 0 && isKeyword(k, "GROUP") && by == 0) {
            size_t i = size_t(&k - t.data());
            if (i + 1 < t.size() && isKeyword(t[i + 1], "BY"))
                by = i + 2;
        }
        // Only a bracket makes ROLLUP, CUBE or a grouping function of a
        // name: columns may be called so.
        const size_t i = size_t(&k - t.data());
        const bool call = i + 1 < t.size() && isOperator(t[i + 1], "(");
        if (by && depth <= 1 && call && (isKeyword(k, "ROLLUP") || isKeyword(k, "CUBE")))
            extended = true;
        if (by && depth == 0 && isKeyword(k, "SETS"))
            extended = true;
        // The empty set () (9i).
        if (by && depth == 0 && isOperator(k, "(") && i + 1 < t.size() && isOperator(t[i + 1], ")"))
            extended = true;
        if (call && (isKeyword(k, "GROUPING") || isKeyword(k, "GROUPING_ID") || isKeyword(k, "GROUP_ID")))
            extended = true;
        return false;
    });
    if (!by)
        return 0;
    if (!extended) {
        size_t end = scanTokens(t, itemsStart, by, [&](const Token &k, int) {
            const size_t i = size_t(&k - t.data());
            return (isKeyword(k, "GROUPING") || isKeyword(k, "GROUPING_ID") || isKeyword(k, "GROUP_ID")) &&
                   i + 1 < t.size() && isOperator(t[i + 1], "(");
        });
        extended = end < by;
    }
    return extended ? by : 0;
}

} // namespace vnsim
