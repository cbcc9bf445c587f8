// Hierarchical queries: CONNECT BY walks, LEVEL and the names of the walk.
#include "engine/sql/translate_p.h"

namespace vnsim {

std::string Translator::Impl::levelSql() const
{
    // The walk counts levels in SQLite's integers; LEVEL leaves it as a
    // NUMBER, so that it compares, sorts and is stored as any other number.
    switch (hier->clause) {
    case Hier::Final:
        return "vn_n(" + quoteIdent(hier->cur()) + ".\"vn$level\")";
    case Hier::Start:
        return blobLiteral(encodeNumber(Decimal::fromInt(1)));
    case Hier::Connect:
        return "vn_n(" + quoteIdent(hier->prior()) + ".\"vn$level\" + 1)";
    case Hier::Walk:
        break;
    }
    return "vn_n(" + std::string(kWalkLevel) + ")";
}

std::string Translator::Impl::sourceNames(const std::string &sql, const Hier &h, const Scope &sc) const
{
    std::string out = sql;
    const std::string cur = quoteIdent(h.cur()) + ".";
    for (const STable &tb : sc.tables) {
        auto swap = [&](const std::string &col) {
            out = replaceAll(out, cur + quoteIdent(tb.sqlAlias + "." + col),
                             quoteIdent(tb.sqlAlias) + "." + quoteIdent(col));
        };
        swap("vn$rid");
        for (const ColDef &c : tb.cols)
            swap(c.name);
    }
    return out;
}

std::string Translator::Impl::walkSql(const Hier &h, const Scope &sc, const std::string &fromSql, const std::string &joinSql,
                    const std::string &startSql, const std::string &connectSql)
{
    const std::string cur = quoteIdent(h.cur()), prior = quoteIdent(h.prior()), tree = quoteIdent(h.tree());
    std::vector<std::string> cols;
    std::string src, srcRef;
    if (h.single) {
        const STable &tb = sc.tables[0];
        cols.push_back("vn$rid");
        for (const ColDef &c : tb.cols)
            cols.push_back(c.name);
        srcRef = tb.sqlTable;
    } else {
        cols.push_back("vn$rn");
        std::string list = "row_number() OVER () AS \"vn$rn\"";
        for (const STable &tb : sc.tables) {
            auto add = [&](const std::string &c) {
                cols.push_back(tb.sqlAlias + "." + c);
                list += ", " + quoteIdent(tb.sqlAlias) + "." + quoteIdent(c) + " AS " +
                        quoteIdent(tb.sqlAlias + "." + c);
            };
            if (tb.base)
                add("vn$rid");
            for (const ColDef &c : tb.cols)
                add(c.name);
        }
        srcRef = quoteIdent(h.src());
        src = srcRef + " AS (SELECT " + list + " FROM " + fromSql + (joinSql.empty() ? "" : " WHERE " + joinSql) +
              "), ";
    }
    std::string cteCols, curCols;
    for (const std::string &c : cols) {
        cteCols += (cteCols.empty() ? "" : ", ") + quoteIdent(c);
        curCols += (curCols.empty() ? "" : ", ") + cur + "." + quoteIdent(c);
    }
    const std::string childLevel = "(" + prior + ".\"vn$level\" + 1)";
    auto atRoot = [&](const std::string &sql) { return replaceAll(sql, kWalkLevel, "1"); };
    auto below = [&](const std::string &sql) { return replaceAll(sql, kWalkLevel, childLevel); };
    std::string cycle = "0";
    if (!h.priorKeys.empty()) {
        std::string pk, ck;
        for (const Hier::Key &k : h.priorKeys) {
            pk += (pk.empty() ? "" : " || ',' || ") + std::string("hex(quote(") + k.overPrior + "))";
            ck += (ck.empty() ? "" : " || ',' || ") + std::string("hex(quote(") + k.overCur + "))";
        }
        cycle = "vn_hcycle(" + std::to_string(h.id) + ", " + (h.nocycle ? "1" : "0") + ", " + prior +
                ".\"vn$level\", " + pk + ", " + ck + ")";
    }
    cteCols += ", \"vn$level\", \"vn$id\", \"vn$pid\", \"vn$cyc\"";
    std::string anchor = "SELECT " + curCols + ", 1, vn_hid(), NULL, 0";
    std::string rec = "SELECT " + curCols + ", " + childLevel + ", vn_hid(), " + prior + ".\"vn$id\", " + cycle;
    const size_t levelAt = cols.size() + 1;
    std::string queue = std::to_string(levelAt) + " DESC";
    for (size_t i = 0; i < h.siblings.size(); ++i) {
        cteCols += ", \"vn$s" + std::to_string(i) + "\"";
        anchor += ", " + atRoot(h.siblings[i].sql);
        rec += ", " + below(h.siblings[i].sql);
        queue += ", " + std::to_string(levelAt + 4 + i) + (h.siblings[i].desc ? " DESC" : "") +
                 (h.siblings[i].nullsFirst ? " NULLS FIRST" : " NULLS LAST");
    }
    queue += ", 1";
    for (size_t i = 0; i < h.paths.size(); ++i) {
        cteCols += ", \"vn$p" + std::to_string(i) + "\"";
        anchor += ", vn_cbpath(NULL, " + atRoot(h.paths[i].second) + ", " + atRoot(h.paths[i].first) + ")";
        rec += ", vn_cbpath(" + prior + ".\"vn$p" + std::to_string(i) + "\", " + below(h.paths[i].second) +
               ", " + below(h.paths[i].first) + ")";
    }
    for (size_t i = 0; i < h.roots.size(); ++i) {
        cteCols += ", \"vn$r" + std::to_string(i) + "\"";
        anchor += ", " + atRoot(h.roots[i]);
        rec += ", " + prior + ".\"vn$r" + std::to_string(i) + "\"";
    }
    for (size_t i = 0; i < h.priorValues.size(); ++i) {
        cteCols += ", \"vn$pv" + std::to_string(i) + "\"";
        anchor += ", NULL";
        rec += ", " + h.priorValues[i];
    }
    anchor += " FROM " + srcRef + " AS " + cur + (startSql.empty() ? "" : " WHERE " + startSql);
    rec += " FROM " + srcRef + " AS " + cur + " JOIN " + tree + " AS " + prior + " ON " + prior +
           ".\"vn$cyc\" = 0 AND (" + prior + ".\"vn$level\" < " + std::to_string(kMaxLevel) +
           " OR vn_hcycle(0, 0, " + prior + ".\"vn$level\", NULL, NULL)) AND (" + connectSql + ")";
    return "WITH RECURSIVE " + src + tree + "(" + cteCols + ") AS (" + anchor + " UNION ALL " + rec +
           " ORDER BY " + queue + "), " + quoteIdent(h.walkCte()) + " AS (SELECT *, row_number() OVER () AS "
           "\"vn$seq\" FROM " + tree + ") ";
}

bool Translator::Impl::hierarchicalAhead(size_t from) const
{
    int depth = 0;
    for (size_t i = from; i < t.size() && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (k.kind == Token::Op && k.text == "(")
            ++depth;
        else if (k.kind == Token::Op && k.text == ")") {
            if (--depth < 0)
                return false;
        } else if (depth == 0 && k.kind == Token::Ident &&
                   (k.text == "UNION" || k.text == "MINUS" || k.text == "INTERSECT"))
            return false;
        else if (depth == 0 && k.kind == Token::Ident && i + 1 < t.size() &&
                 ((k.text == "CONNECT" && t[i + 1].text == "BY") ||
                  (k.text == "START" && t[i + 1].text == "WITH")))
            return true;
    }
    return false;
}

bool Translator::Impl::nocycleAhead(size_t from) const
{
    size_t i = scanTokens(t, from, t.size(), [&](const Token &k, int depth) {
        return depth < 0 || (depth == 0 && isKeyword(k, "CONNECT"));
    });
    return isKeyword(tokenAt(t, i), "CONNECT") && isKeyword(tokenAt(t, i + 1), "BY") &&
           isKeyword(tokenAt(t, i + 2), "NOCYCLE");
}

} // namespace vnsim
