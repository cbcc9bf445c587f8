// What the translator records for the planner: column references and the
// conditions they take part in.
#include "engine/sql/translate_p.h"

namespace vnsim {

std::shared_ptr<const std::vector<Token>> Translator::Impl::tokenCopy()
{
    // A statement's own tokens are shared (Translator's constructor); a
    // caller's, which may go before the plan does, are copied once.
    if (!tokensShared)
        tokensShared = std::make_shared<const std::vector<Token>>(t);
    return tokensShared;
}

void Translator::Impl::logRef(Scope &sc, const STable *tb, const std::string &col, size_t at)
{
    for (Scope *s = &sc; s; s = s->parent) {
        if (s->tables.empty() || tb < &s->tables.front() || tb > &s->tables.back())
            continue;
        size_t idx = size_t(tb - &s->tables.front());
        refsAt[s].byToken.emplace_back(at, idx);
        if (s->plan && idx < s->plan->sources.size())
            s->plan->sources[idx].columns.insert(col);
        return;
    }
}

void Translator::Impl::indexLogs() const
{
    // Room for a link per token and per comparison the log has room for,
    // taken once: grown by doubling, they would be copied as they grow.
    if (cmpIndexed < cmpLog.size() && cmpNextAt.capacity() < cmpLog.capacity()) {
        cmpFirstAt.reserve(t.size());
        cmpNextAt.reserve(cmpLog.capacity());
    }
    for (; cmpIndexed < cmpLog.size(); ++cmpIndexed) {
        // Appended to the chain of comparisons that start at its token.
        const size_t from = cmpLog[cmpIndexed].from;
        if (from >= cmpFirstAt.size())
            cmpFirstAt.resize(from + 1, 0);
        cmpNextAt.push_back(0);
        uint32_t *link = &cmpFirstAt[from];
        while (*link)
            link = &cmpNextAt[*link - 1];
        *link = uint32_t(cmpIndexed + 1);
    }
}

const Translator::Impl::Comparison *Translator::Impl::comparisonAt(size_t from, size_t to) const
{
    indexLogs();
    for (uint32_t i = from < cmpFirstAt.size() ? cmpFirstAt[from] : 0; i; i = cmpNextAt[i - 1])
        if (cmpLog[i - 1].to == to)
            return &cmpLog[i - 1];
    return nullptr;
}

std::vector<int> Translator::Impl::sourcesRead(const Scope &sc, size_t from, size_t to) const
{
    auto refs = refsAt.find(&sc);
    if (refs == refsAt.end())
        return {};
    auto &[byToken, ordered] = refs->second;
    if (ordered < byToken.size()) {
        // What was appended since the last lookup, sorted and merged in:
        // each reference is sorted once, and one that went back costs a
        // pass over its scope's, once per block.
        const auto mid = byToken.begin() + std::ptrdiff_t(ordered);
        if (!std::is_sorted(mid, byToken.end()))
            std::sort(mid, byToken.end());
        if (ordered > 0 && *mid < *(mid - 1))
            std::inplace_merge(byToken.begin(), mid, byToken.end());
        ordered = byToken.size();
    }
    // A few sources are kept distinct as they come; past those, sorted
    // out at the end.
    std::vector<int> out;
    for (auto r = std::lower_bound(byToken.begin(), byToken.end(), std::pair<size_t, size_t>(from, 0));
         r != byToken.end() && r->first < to; ++r)
        if (out.size() >= 16 || std::find(out.begin(), out.end(), int(r->second)) == out.end())
            out.push_back(int(r->second));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void Translator::Impl::recordConditions(const Scope &sc, size_t from, size_t to, std::vector<PlanCondition> &out,
                                        bool keepUnread)
{
    // Strip parentheses around the whole.
    while (to > from + 1 && isOperator(t[from], "(") && isOperator(t[to - 1], ")") &&
           scanTokens(t, from + 1, to, [](const Token &k, int depth) {
               return depth == 0 && isOperator(k, ")");
           }) == to - 1)
        ++from, --to;
    // Split at AND outside parentheses and outside BETWEEN ... AND (a
    // single condition needs no list of parts).
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = from;
    int depth = 0;
    bool orSeen = false;
    for (size_t i = from; i < to; ++i) {
        if (isOperator(t[i], "("))
            ++depth;
        else if (isOperator(t[i], ")"))
            --depth;
        else if (depth == 0 && isKeyword(t[i], "OR"))
            orSeen = true;
        else if (depth == 0 && isKeyword(t[i], "AND") && !(i < betweenAnd.size() && betweenAnd[i])) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    if (!parts.empty() && !orSeen) {
        parts.push_back({start, to});
        // Room for the rest at once when a part is kept (for every part
        // where every part is kept): a list of a million grown by doubling
        // is copied, and its memory touched, twice over; where none is kept
        // (conditions of literals alone) it takes none.
        const size_t before = out.size();
        bool roomTaken = false;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (!roomTaken && (keepUnread || out.size() > before)) {
                out.reserve(out.size() + parts.size() - k);
                roomTaken = true;
            }
            recordConditions(sc, parts[k].first, parts[k].second, out, keepUnread);
        }
        return;
    }
    if (isKeyword(t[from], "ROWNUM"))
        return; // a row limit, not a condition on the rows
    PlanCondition c;
    c.from = from;
    c.to = to;
    c.sources = sourcesRead(sc, from, to);
    for (size_t i = from; i < to; ++i)
        c.subquery = c.subquery || isKeyword(t[i], "SELECT");
    if (c.sources.empty() && !c.subquery && !keepUnread)
        return;
    // At most once, left by break once classified.
    for (const Comparison *one = comparisonAt(from, to); one; one = nullptr) {
        Comparison m = *one;
        // Under PRIOR a side is the parent row's: a value, as a bind is.
        auto side = [&](size_t a, size_t b) {
            return isKeyword(t[a], "PRIOR") ? std::vector<int>{} : sourcesRead(sc, a, b);
        };
        std::vector<int> l = side(m.lFrom, m.lTo), r = side(m.rFrom, m.rTo);
        auto lastName = [&](size_t end) { return t[end - 1].text; };
        if (l.size() == 1 && r.empty()) {
            c.keySource = l[0];
            c.op = m.op;
        } else if (r.size() == 1 && l.empty() && m.op != "BETWEEN" && m.op != "LIKE" && m.op != "IN" &&
                   m.op != "IS NULL") {
            static const std::map<std::string, std::string> mirror = {
                {"<", ">"}, {">", "<"}, {"<=", ">="}, {">=", "<="}, {"=", "="}, {"<>", "<>"}};
            c.keySource = r[0];
            c.op = mirror.at(std::string(m.op));
            std::swap(m.lFrom, m.rFrom);
            std::swap(m.lTo, m.rTo);
        } else if (l.size() == 1 && r.size() == 1 && l[0] != r[0] && m.op == "=" &&
                   plainColumn(m.lFrom, m.lTo) && plainColumn(m.rFrom, m.rTo)) {
            c.keySource = l[0];
            c.op = "=";
            c.keyColumn = lastName(m.lTo);
            c.otherSource = r[0];
            c.otherColumn = lastName(m.rTo);
            break;
        } else {
            break;
        }
        if (plainColumn(m.lFrom, m.lTo))
            c.keyColumn = lastName(m.lTo);
        else {
            c.keyFrom = m.lFrom;
            c.keyTo = m.lTo;
        }
        c.inCount = m.inCount;
        c.prefixLike = m.prefixLike;
        break;
    }
    out.push_back(std::move(c));
}

void Translator::Impl::recordOrder(const Scope &sc, size_t from, size_t to, PlanBlock &blk,
                                   const std::vector<std::pair<std::string, Expr>> &sel)
{
    // The source and column a select-list item reads when it is a column.
    auto selectedColumn = [&](const std::string &name, size_t position, PlanBlock::OrderKey &k) {
        for (size_t n = 0; n < sel.size(); ++n) {
            const auto &[item, e] = sel[n];
            if (position ? n + 1 != position : item != name)
                continue;
            for (size_t i = 0; i < sc.tables.size(); ++i)
                for (const ColDef &c : sc.tables[i].cols)
                    if (qualified(sc.tables[i], c.name) == e.sql) {
                        k.source = int(i);
                        k.column = c.name;
                        return;
                    }
            return;
        }
    };
    size_t start = from;
    auto item = [&](size_t a, size_t b) {
        PlanBlock::OrderKey k;
        bool nullsFirst = false, placed = false;
        if (b >= a + 2 && isKeyword(t[b - 2], "NULLS")) {
            placed = true;
            nullsFirst = isKeyword(t[b - 1], "FIRST");
            b -= 2;
        }
        if (b > a && (isKeyword(t[b - 1], "ASC") || isKeyword(t[b - 1], "DESC"))) {
            k.desc = isKeyword(t[b - 1], "DESC");
            --b;
        }
        // An index keeps NULLs after the values it reads ascending.
        const bool indexOrder = !placed || nullsFirst == k.desc;
        std::vector<int> src = plainColumn(a, b) ? sourcesRead(sc, a, b) : std::vector<int>{};
        if (indexOrder && src.size() == 1) {
            k.source = src[0];
            k.column = t[b - 1].text;
        } else if (indexOrder && src.empty() && b == a + 1 &&
                   (t[a].kind == Token::Ident || t[a].kind == Token::QIdent)) {
            selectedColumn(t[a].text, 0, k);
        } else if (indexOrder && b == a + 1 && t[a].kind == Token::Number) {
            selectedColumn({}, size_t(std::max(0L, std::atol(t[a].text.c_str()))), k);
        }
        blk.orderKeys.push_back(k);
    };
    int depth = 0;
    for (size_t i = from; i < to; ++i) {
        if (isOperator(t[i], "("))
            ++depth;
        else if (isOperator(t[i], ")"))
            --depth;
        else if (depth == 0 && isOperator(t[i], ",")) {
            item(start, i);
            start = i + 1;
        }
    }
    item(start, to);
}

} // namespace vnsim
