// Expressions: conditions, operators, literals, CASE, column references and
// the names of select items.
#include "engine/sql/translate_p.h"
#include "engine/types/binfloat.h"

#include <limits>
#include <string_view>

namespace vnsim {

namespace {
// The terms and operators of a chain read so far (foldChain).
struct OperatorChainTerms {
    std::string ops;
    std::vector<std::string> terms;
    // l `op` r, where l is the chain so far (its first term at the start)
    // and `typed` the step's result without its SQL, which becomes l.
    void add(Expr &l, char op, std::string r, Expr typed)
    {
        if (terms.empty())
            terms.push_back(std::move(l.sql));
        terms.push_back(std::move(r));
        ops += op;
        l = std::move(typed);
    }
    // The chain's SQL into l, when it has more than one term.
    void finish(Expr &l)
    {
        if (!terms.empty())
            l.sql = foldChain(ops, terms);
    }
};
} // namespace

Expr Translator::Impl::boolExpr(std::string sql)
{
    Expr e;
    e.sql = std::move(sql);
    e.t = numberType();
    e.isBool = true;
    return e;
}

Expr Translator::Impl::parseCondition(Scope &sc)
{
    size_t at = p;
    Expr e = parseOr(sc);
    if (!e.isBool) {
        p = std::max(at, p);
        fail(920);
    }
    return e;
}

Expr Translator::Impl::needBool(Expr e)
{
    if (!e.isBool)
        fail(920);
    return e;
}

Expr Translator::Impl::needValue(Expr e)
{
    if (e.isBool)
        fail(e.sql.rfind("EXISTS", 0) == 0 ? 936 : 907);
    return e;
}

Expr Translator::Impl::parseNot(Scope &sc)
{
    if (acceptKw("NOT")) {
        NestingLevel level;
        nest(level);
        Expr e = needBool(parseNot(sc));
        return boolExpr("(NOT " + e.sql + ")");
    }
    return parseCond(sc);
}

Expr Translator::Impl::parseCond(Scope &sc)
{
    if (isKw("EXISTS")) {
        ++p;
        expectOp("(");
        std::string q = subquery(sc).sql;
        expectOp(")");
        return boolExpr("EXISTS (" + q + ")");
    }
    size_t start = p;
    Expr l = parseAdd(sc);
    size_t lEnd = p;
    static const std::map<std::string, std::string> cmp = {
        {"=", "vn_eq"}, {"<>", "vn_ne"}, {"!=", "vn_ne"}, {"^=", "vn_ne"},
        {"<", "vn_lt"}, {"<=", "vn_le"}, {">", "vn_gt"},  {">=", "vn_ge"}};
    // A LONG value takes part in no comparison (IS [NOT] NULL aside).
    if (l.known && l.t.type == type::Long &&
        ((cur().kind == Token::Op && cmp.count(cur().text)) || isKw("LIKE") || isKw("BETWEEN") ||
         isKw("IN") || isKw("NOT"))) {
        p = start;
        fail(932, {"NUMBER", "LONG"});
    }
    if (cur().kind == Token::Op && cmp.count(cur().text)) {
        std::string fn = cmp.at(cur().text);
        std::string op = cur().text;
        ++p;
        if (isKw("ANY") || isKw("SOME") || isKw("ALL")) {
            bool all = t[p++].text == "ALL";
            expectOp("(");
            if (isKw("SELECT") || isKw("WITH")) {
                Translation q = subquery(sc);
                expectOp(")");
                if (q.columns.size() != 1)
                    fail(913);
                std::string cmpSql = fn + "(" + l.sql + ", \"vn$q\"." + quoteIdent(q.columns[0].name) + ")";
                std::string from = " FROM (" + q.sql + ") AS \"vn$q\" WHERE ";
                // Three-valued: a NULL comparison makes an undecided answer NULL.
                if (all)
                    return boolExpr("(CASE WHEN EXISTS (SELECT 1" + from + cmpSql + " = 0) THEN 0 WHEN EXISTS "
                                    "(SELECT 1" + from + cmpSql + " IS NULL) THEN NULL ELSE 1 END)");
                return boolExpr("(CASE WHEN EXISTS (SELECT 1" + from + cmpSql + " = 1) THEN 1 WHEN EXISTS "
                                "(SELECT 1" + from + cmpSql + " IS NULL) THEN NULL ELSE 0 END)");
            }
            std::vector<std::string> terms;
            do {
                Expr v = parseAdd(sc);
                terms.push_back(blankPadded(l, v) ? fn + "(" + unpadded(l) + ", " + unpadded(v) + ")"
                                                  : fn + "(" + l.sql + ", " + v.sql + ")");
            } while (acceptOp(","));
            expectOp(")");
            return boolExpr("(" + joinBalanced(terms, all ? "AND" : "OR") + ")");
        }
        size_t rStart = p;
        Expr r = parseAdd(sc);
        // Logged as a literal's text, which outlives every static (a session
        // may end, and translate, after them).
        const std::string_view logged = op == "=" ? "=" : op == "<" ? "<" : op == "<=" ? "<=" : op == ">" ? ">"
                                        : op == ">=" ? ">=" : "<>";
        cmpLog.push_back({logged, start, p, start, lEnd, rStart, p});
        if (l.isRowid && op == "=" && !r.isRowid)
            return boolExpr(l.rowidSqlAlias + ".\"vn$rid\" = vn_rowid_row(" + r.sql + ", " +
                            std::to_string(l.rowidObj) + ")");
        if (r.isRowid && op == "=" && !l.isRowid)
            return boolExpr(r.rowidSqlAlias + ".\"vn$rid\" = vn_rowid_row(" + l.sql + ", " +
                            std::to_string(r.rowidObj) + ")");
        if (l.sql.front() == '(' && l.sql.find(',') != std::string::npos && !l.known)
            return boolExpr("(" + l.sql + " " + (op == "=" ? "=" : "<>") + " " + r.sql + ")");
        // CHAR values compare blank-padded with each other; VARCHAR2 and
        // binds compare as they are. Two stored CHARs of one length hold
        // their blanks already.
        auto isCharCol = [](const Expr &x) { return x.known && x.t.type == type::Char && x.sql.front() == '"'; };
        if (std::string native = nativeComparison(l, op, r); !native.empty())
            return boolExpr(native);
        if (blankPadded(l, r))
            return boolExpr(fn + "(" + unpadded(l) + ", " + unpadded(r) + ")");
        auto isBind = [](const Expr &x) { return x.sql.front() == '?'; };
        if ((isCharCol(l) && isBind(r)) || (isCharCol(r) && isBind(l)))
            return boolExpr(fn + "c(" + l.sql + ", " + r.sql + ")");
        return boolExpr(fn + "(" + l.sql + ", " + r.sql + ")");
    }
    bool neg = false;
    if (isKw("NOT") && (isKw("LIKE", 1) || isKw("IN", 1) || isKw("BETWEEN", 1))) {
        neg = true;
        ++p;
    }
    auto wrap = [&](const std::string &s) { return boolExpr(neg ? "(NOT " + s + ")" : s); };
    if (acceptKw("LIKE")) {
        size_t rStart = p;
        Expr r = parseAdd(sc);
        if (!neg) {
            // A pattern with a fixed start reads a range of an index.
            const Token &pt = t[rStart];
            bool prefix = p == rStart + 1 && pt.kind == Token::String && !pt.text.empty() &&
                          pt.text[0] != '%' && pt.text[0] != '_';
            cmpLog.push_back({"LIKE", start, p, start, lEnd, rStart, p, 0, prefix});
        }
        std::string s = "vn_like(" + l.sql + ", " + r.sql;
        if (acceptKw("ESCAPE"))
            s += ", " + parseAdd(sc).sql;
        return wrap(s + ")");
    }
    if (acceptKw("BETWEEN")) {
        size_t rStart = p;
        Expr a = parseAdd(sc);
        const size_t andAt = p;
        expectKw("AND", 905);
        if (betweenAnd.size() <= andAt)
            betweenAnd.resize(t.size(), 0);
        betweenAnd[andAt] = 1;
        Expr b = parseAdd(sc);
        if (!neg)
            cmpLog.push_back({"BETWEEN", start, p, start, lEnd, rStart, p});
        std::string low = nativeComparison(l, ">=", a), high = nativeComparison(l, "<=", b);
        if (!low.empty() && !high.empty())
            return wrap("(" + low + " AND " + high + ")");
        const bool padLow = blankPadded(l, a), padHigh = blankPadded(l, b);
        return wrap("(vn_ge(" + (padLow ? unpadded(l) : l.sql) + ", " + (padLow ? unpadded(a) : a.sql) +
                    ") AND vn_le(" + (padHigh ? unpadded(l) : l.sql) + ", " + (padHigh ? unpadded(b) : b.sql) + "))");
    }
    if (acceptKw("IN")) {
        expectOp("(");
        if (isKw("SELECT") || isKw("WITH")) {
            Translation q = subquery(sc);
            expectOp(")");
            if (q.columns.size() == 1 && l.known && l.t.type == type::Char && q.columns[0].type == type::Char)
                return wrap("(" + unpadded(l) + " IN (SELECT vn_rtrim(\"vn$in\"." + quoteIdent(q.columns[0].name) +
                            ") FROM (" + q.sql + ") AS \"vn$in\"))");
            return wrap("(" + l.sql + " IN (" + q.sql + "))");
        }
        if (!l.members.empty()) {
            // Each row of the list is as many values as the subject; the
            // subject is among them when every member equals its own, and
            // NULL where that is undecided.
            std::vector<std::string> rows;
            do {
                Expr v = parseAdd(sc);
                if (v.members.size() != l.members.size())
                    fail(v.members.empty() ? 920 : v.members.size() < l.members.size() ? 947 : 913);
                std::vector<std::string> equal;
                for (size_t i = 0; i < l.members.size(); ++i) {
                    const Expr &a = l.members[i], &b = v.members[i];
                    equal.push_back(blankPadded(a, b) ? "vn_eq(" + unpadded(a) + ", " + unpadded(b) + ")"
                                                      : "vn_eq(" + a.sql + ", " + b.sql + ")");
                }
                rows.push_back("(" + joinBalanced(equal, "AND") + ")");
            } while (acceptOp(","));
            expectOp(")");
            return wrap("(" + joinBalanced(rows, "OR") + ")");
        }
        // Against CHAR values only, a CHAR compares blank-padded.
        const bool charSubject = l.known && l.t.type == type::Char;
        bool allChar = charSubject;
        std::string s, padded;
        size_t rStart = p;
        int count = 0;
        do {
            Expr v = parseAdd(sc);
            s += ", " + v.sql;
            if (allChar && (allChar = blankPadded(l, v)))
                padded += ", " + unpadded(v);
            ++count;
        } while (acceptOp(","));
        expectOp(")");
        // Mixed, each value compares as it is.
        s = allChar ? "vn_in(" + unpadded(l) + padded : "vn_in(" + l.sql + s;
        if (!neg)
            cmpLog.push_back({"IN", start, p, start, lEnd, rStart, p - 1, count});
        return wrap(s + ")");
    }
    if (acceptKw("IS")) {
        bool n = acceptKw("NOT");
        expectKw("NULL", 908);
        if (!n)
            cmpLog.push_back({"IS NULL", start, p, start, lEnd, p, p});
        return boolExpr("(" + l.sql + (n ? " IS NOT NULL)" : " IS NULL)"));
    }
    (void)start;
    return l;
}

std::string Translator::Impl::unpadded(const Expr &x)
{
    const std::string &q = x.sql;
    if (x.origin == Expr::Origin::Literal && q.size() >= 2 && q.front() == '\'' && q.back() == '\'') {
        size_t end = q.size() - 1;
        while (end > 1 && q[end - 1] == ' ')
            --end;
        // Nothing left is NULL, as '' is.
        return end == 1 ? "NULL" : q.substr(0, end) + "'";
    }
    return "vn_rtrim(" + q + ")";
}

std::string Translator::Impl::nativeComparison(const Expr &l, const std::string &op, const Expr &r) const
{
    static const std::map<std::string, std::string> ops = {
        {"=", "="}, {"<>", "<>"}, {"!=", "<>"}, {"^=", "<>"}, {"<", "<"}, {"<=", "<="}, {">", ">"}, {">=", ">="}};
    const auto o = ops.find(op);
    if (o == ops.end())
        return {};
    const auto encoded = [](uint16_t ty) {
        return ty == type::Number || ty == type::Date || ty == type::Raw || ty == type::Varchar2 ||
               ty == type::Char;
    };
    const auto cmp = [&](const std::string &a, const std::string &b) {
        return "(" + a + " " + o->second + " " + b + ")";
    };
    const bool lStored = l.origin == Expr::Origin::Stored;
    const bool rStored = r.origin == Expr::Origin::Stored;
    if (lStored && rStored) {
        if (!l.known || !r.known || l.t.type != r.t.type || !encoded(l.t.type))
            return {};
        // Blank-padded comparison equals the bytes' only at one length.
        if (l.t.type == type::Char && (l.t.size != r.t.size || l.t.charUsed != r.t.charUsed))
            return {};
        return cmp(l.sql, r.sql);
    }
    // Two number or two date literals: their encodings order as their
    // values do, as against a stored value, so the comparison is answered
    // here as SQLite would answer it over the two blobs (byte by byte, the
    // shorter first on a tie; the upper-case hex text of each orders so
    // too). A statement of many such conditions hands SQLite a constant for
    // each instead of a call over two values.
    if (l.origin == Expr::Origin::Literal && r.origin == Expr::Origin::Literal) {
        const bool same = l.known && r.known && l.t.type == r.t.type &&
                          (l.t.type == type::Number || l.t.type == type::Date);
        if (!same)
            return {};
        const auto hexOf = [](const std::string &sql) {
            const bool blob = sql.size() >= 3 && sql.compare(0, 2, "X'") == 0 && sql.back() == '\'';
            return blob ? std::optional<std::string_view>(std::string_view(sql).substr(2, sql.size() - 3))
                        : std::nullopt;
        };
        const auto a = hexOf(l.sql), b = hexOf(r.sql);
        if (!a || !b)
            return cmp(l.sql, r.sql);
        const int c = a->compare(*b);
        const std::string &op = o->second;
        const bool holds = op == "="    ? c == 0
                           : op == "<>" ? c != 0
                           : op == "<"  ? c < 0
                           : op == "<=" ? c <= 0
                           : op == ">"  ? c > 0
                                        : c >= 0;
        return holds ? "1" : "0";
    }
    if (!lStored && !rStored)
        return {};
    const Expr &col = lStored ? l : r;
    const Expr &other = lStored ? r : l;
    if (!col.known)
        return {};
    std::string value;
    if (other.origin == Expr::Origin::Literal && other.known) {
        // A text literal is CHAR: against VARCHAR2 both compare unpadded.
        const bool same = col.t.type == type::Number   ? other.t.type == type::Number
                          : col.t.type == type::Date     ? other.t.type == type::Date
                          : col.t.type == type::Varchar2 ? other.t.type == type::Char
                                                         : false;
        if (!same)
            return {};
        value = other.sql;
    } else if (other.origin == Expr::Origin::Bind && col.t.type == type::Number) {
        value = "vn_n(" + other.sql + ")";
    } else {
        return {};
    }
    return lStored ? cmp(col.sql, value) : cmp(value, col.sql);
}

Expr Translator::Impl::parseAdd(Scope &sc)
{
    size_t start = p;
    const size_t mark = refMark();
    Expr l = parseMul(sc);
    // The chain's terms and operators go to SQLite in one call over them
    // all (foldChain); l carries the type of the chain so far.
    OperatorChainTerms chain;
    while (isOp("+") || isOp("-") || isOp("||")) {
        // A condition is no operand: "'x' || (1 > 2)" is refused as Oracle's
        // parser refuses it.
        needValue(l);
        std::string op = t[p++].text;
        Expr r = needValue(parseMul(sc));
        Expr e;
        char code = op == "+" ? foldop::add : foldop::subtract;
        if (op == "||") {
            // National text when either part is: its limit is AL16UTF16's.
            const bool national = (l.known && l.t.national) || (r.known && r.t.national);
            code = !tr.sqlTextLimits ? foldop::concat : national ? foldop::concatNational : foldop::concatLimited;
            const auto chars = [](const Expr &x) { return x.t.charUsed ? x.t.charLength : x.t.size; };
            e.t = national ? nationalType(std::min(kNationalChars, chars(l) + chars(r)))
                           : varcharType(std::min<uint32_t>(4000, l.t.size + r.t.size));
            e.known = true;
        } else if ((l.known && isIntervalType(l.t.type)) || (r.known && isIntervalType(r.t.type)) ||
                   (l.known && r.known && op == "-" && isDatetime(l.t) && isDatetime(r.t) &&
                    (l.t.type != type::Date || r.t.type != type::Date))) {
            e.t = additiveIntervalType(l, r);
            e.known = true;
        } else {
            if (op == "+" && l.known && r.known && isDateType(l.t) && isDateType(r.t))
                throw OraError(975, "ORA-00975: date + date not allowed", t[p - 1].pos);
            e.known = true;
            if (isDateType(l.t) && l.known && !(op == "-" && isDateType(r.t) && r.known))
                e.t = dateType();
            else if (op == "+" && isDateType(r.t) && r.known)
                e.t = dateType();
            else
                e.t = arithmeticType(l, r);
        }
        chain.add(l, code, std::move(r.sql), std::move(e));
    }
    chain.finish(l);
    if (p - start > 1)
        l.name = exprName(start, p);
    return groupedValue(std::move(l), mark);
}

// Numbers meet as Oracle's numeric precedence says: BINARY_DOUBLE above
// BINARY_FLOAT above NUMBER.
ColType Translator::Impl::arithmeticType(const Expr &l, const Expr &r)
{
    const auto is = [](const Expr &e, uint16_t type) { return e.known && e.t.type == type; };
    if (is(l, type::BinaryDouble) || is(r, type::BinaryDouble))
        return binaryType(false);
    if (is(l, type::BinaryFloat) || is(r, type::BinaryFloat))
        return binaryType(true);
    return numberType();
}

ColType Translator::Impl::additiveIntervalType(const Expr &l, const Expr &r)
{
    const bool li = l.known && isIntervalType(l.t.type), ri = r.known && isIntervalType(r.t.type);
    if (ri && !li && l.known && isDatetime(l.t))
        return l.t;
    if (li && !ri && r.known && isDatetime(r.t))
        return r.t;
    if (!li && !ri)
        return intervalType(false);
    return intervalType((li ? l : r).t.type == type::IntervalYM);
}

Expr Translator::Impl::groupedValue(Expr e, size_t mark)
{
    if (!gsets || !gsetsActive || aggDepth > 0 || e.isBool)
        return e;
    int i = gsets->find(e.sql);
    if (i >= 0 && collect && collect->refs.size() > mark)
        collect->refs.resize(mark);
    if (i < 0 || gsets->inAll(i))
        return e;
    e.sql = gsets->value(i);
    e.nullable = true;
    return e;
}

Expr Translator::Impl::parseMul(Scope &sc)
{
    const size_t mark = refMark();
    Expr l = groupedValue(parseUnary(sc), mark);
    // Under grouping sets each product so far may be one of the grouped
    // expressions, which are told by their SQL: each step is written out.
    // Elsewhere the chain goes to SQLite as one call over its terms.
    const bool stepwise = gsets && gsetsActive && aggDepth == 0;
    OperatorChainTerms chain;
    while (isOp("*") || isOp("/")) {
        needValue(l);
        const char op = t[p++].text == "*" ? foldop::multiply : foldop::divide;
        const size_t rmark = refMark();
        Expr r = needValue(groupedValue(parseUnary(sc), rmark));
        Expr e;
        e.t = arithmeticType(l, r);
        e.known = true;
        // An interval scales by a number: interval * n, n * interval,
        // interval / n (the values refuse the rest).
        const bool li = l.known && isIntervalType(l.t.type), ri = r.known && isIntervalType(r.t.type);
        if (li || ri)
            e.t = intervalType((li ? l : r).t.type == type::IntervalYM);
        if (stepwise) {
            e.sql = foldChain(std::string(1, op), {l.sql, r.sql});
            l = groupedValue(std::move(e), mark);
            continue;
        }
        chain.add(l, op, std::move(r.sql), std::move(e));
    }
    chain.finish(l);
    return l;
}

Expr Translator::Impl::parseUnary(Scope &sc)
{
    // Signs and PRIOR chain without parentheses, each a level deeper.
    NestingLevel level;
    if (isOp("-") || isOp("+") || isKw("PRIOR"))
        nest(level);
    if (acceptOp("-")) {
        Expr e = needValue(parseUnary(sc));
        e.sql = "vn_neg(" + e.sql + ")";
        if (!e.known || (!isIntervalType(e.t.type) && !isBinaryType(e.t)))
            e.t = numberType();
        e.known = true;
        return e;
    }
    if (acceptOp("+"))
        return needValue(parseUnary(sc));
    if (isKw("PRIOR")) {
        if (!hier)
            fail(936);
        if (hier->clause == Hier::Start || hier->clause == Hier::Walk)
            fail(976);
        ++p;
        bool was = inPrior;
        inPrior = true;
        Expr e = parseUnary(sc);
        inPrior = was;
        if (hier->clause == Hier::Connect) {
            // What makes a row the same as one of its ancestors: the
            // values under PRIOR (none: no loop can be told).
            hier->priorKeys.push_back({e.sql, replaceAll(e.sql, quoteIdent(hier->prior()) + ".",
                                                         quoteIdent(hier->cur()) + ".")});
            return e;
        }
        // In the select list: the parent row's value, carried down the walk.
        hier->priorValues.push_back(e.sql);
        e.sql = quoteIdent(hier->cur()) + ".\"vn$pv" + std::to_string(hier->priorValues.size() - 1) + "\"";
        return e;
    }
    if (isKw("CONNECT_BY_ROOT") && cat.version() >= 100000 && peek().kind != Token::End &&
        !isOp(",", 1) && !isOp(")", 1) && !isKw("FROM", 1)) {
        size_t start = p;
        if (!hier || hier->clause != Hier::Final)
            fail(976);
        ++p;
        hier->clause = Hier::Walk;
        Expr e = parseUnary(sc);
        hier->clause = Hier::Final;
        hier->roots.push_back(e.sql);
        e.sql = quoteIdent(hier->cur()) + ".\"vn$r" + std::to_string(hier->roots.size() - 1) + "\"";
        e.name = exprName(start, p);
        return e;
    }
    const size_t start = p;
    Expr e = parsePrimary(sc);
    // expr AT TIME ZONE zone | AT LOCAL: the same instant in another zone.
    while (cat.version() >= 90000 && isKw("AT") && ((isKw("TIME", 1) && isKw("ZONE", 2)) || isKw("LOCAL", 1))) {
        std::string zone = "NULL";
        if (isKw("LOCAL", 1)) {
            p += 2;
        } else {
            p += 3;
            zone = parsePrimary(sc).sql;
        }
        Expr z;
        z.sql = "vn_at_zone(" + e.sql + ", " + zone + ")";
        z.t = timestampType(type::TimestampTz, e.known && e.t.type != type::Date ? e.t.scale : 0);
        z.known = true;
        z.name = exprName(start, p);
        e = std::move(z);
    }
    return e;
}

Expr Translator::Impl::literalNumber(const std::string &s)
{
    Expr e;
    // 1.5F and 1.5D: BINARY_FLOAT and BINARY_DOUBLE literals.
    const char suffix = s.empty() ? 0 : s.back();
    if (suffix == 'F' || suffix == 'D') {
        const V v = binaryFromCanonical(s.substr(0, s.size() - 1),
                                        suffix == 'F' ? ValueKind::BinaryFloat : ValueKind::BinaryDouble);
        e.sql = blobLiteral(encodeBinary(v));
        e.t = binaryType(suffix == 'F');
        e.known = true;
        e.name = s;
        e.origin = Expr::Origin::Literal;
        return e;
    }
    e.sql = blobLiteral(encodeNumber(Decimal::parse(s)));
    e.t = numberType();
    e.known = true;
    e.name = s;
    e.origin = Expr::Origin::Literal;
    return e;
}

Expr Translator::Impl::parsePrimary(Scope &sc)
{
    size_t start = p;
    const Token &k = cur();
    Expr e;
    switch (k.kind) {
    case Token::Number:
        ++p;
        return literalNumber(k.text);
    case Token::String:
        ++p;
        e.sql = k.text.empty() ? "NULL" : sqlString(k.text);
        e.t.type = k.text.empty() ? type::Varchar2 : type::Char;
        e.t.size = uint32_t(k.text.size());
        if (k.national) {
            e.t.national = e.t.charUsed = true;
            e.t.charLength = uint32_t(std::count_if(k.text.begin(), k.text.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
            e.t.size = 2 * e.t.charLength;
        }
        e.known = true;
        e.name = exprName(start, p);
        e.origin = Expr::Origin::Literal;
        return e;
    case Token::Bind:
        e.sql = bindSql(p++);
        e.name = ":" + k.text;
        e.origin = Expr::Origin::Bind;
        return e;
    case Token::Op:
        if (k.text == "(") {
            ++p;
            if (isKw("SELECT") || isKw("WITH")) {
                Translation q = subquery(sc);
                expectOp(")");
                if (q.columns.size() > 1)
                    failAt(start, 913);
                e.sql = singleRowSql(q, 0);
                if (!q.columns.empty()) {
                    const ColumnInfo &c = q.columns[0];
                    e.t.type = c.type;
                    e.t.size = c.size;
                    e.t.precision = c.precision;
                    e.t.scale = c.scale;
                    e.known = true;
                }
                e.name = exprName(start, p);
                return e;
            }
            Expr inner = parseExpr(sc);
            if (acceptOp(",")) {
                // A row value: (a, b) IN (SELECT ...), (a, b) IN ((1, 2), ...)
                std::string s = "(" + inner.sql;
                e.members.push_back(std::move(inner));
                do {
                    e.members.push_back(parseExpr(sc));
                    s += ", " + e.members.back().sql;
                } while (acceptOp(","));
                expectOp(")");
                e.sql = s + ")";
                return e;
            }
            expectOp(")");
            inner.sql = "(" + inner.sql + ")";
            if ((isKw("DAY") || isKw("YEAR")) && cat.version() >= 90000 &&
                (isKw("TO", 1) || (isOp("(", 1) && isKw("TO", 4))))
                return intervalExpression(inner, start);
            inner.name = exprName(start, p);
            inner.isRowid = false;
            return inner;
        }
        if (k.text == "*")
            fail(936);
        fail(936);
    case Token::End:
        fail(936);
    default:
        break;
    }
    if (k.kind == Token::Ident) {
        if (k.text == "NULL") {
            ++p;
            e.sql = "NULL";
            e.t = varcharType(0);
            e.known = true;
            e.name = "NULL";
            return e;
        }
        if (k.text == "CASE")
            return parseCase(sc);
        if (k.text == "INTERVAL" && peek().kind == Token::String && cat.version() >= 90000) {
            p += 2;
            const Token &text = t[p - 1];
            IntervalQualifier q = parseIntervalQualifier(t, p);
            V v;
            try {
                v = intervalLiteral(text.text, q);
            } catch (OraError &err) {
                err.parseOffset = text.pos;
                throw;
            }
            e.sql = blobLiteral(encodeInterval(v));
            e.t = intervalType(q.yearToMonth(), v.lead, v.frac);
            e.known = true;
            e.nullable = false;
            e.name = exprName(start, p);
            e.origin = Expr::Origin::Literal;
            return e;
        }
        if ((k.text == "DATE" || k.text == "TIMESTAMP") && peek().kind == Token::String) {
            p += 2;
            bool ts = k.text == "TIMESTAMP";
            Date d;
            try {
                d = ts ? timestampLiteral(t[p - 1].text) : parseDate(t[p - 1].text, "YYYY-MM-DD", currentDate());
            } catch (OraError &err) {
                err.parseOffset = t[p - 1].pos;
                throw;
            }
            e.sql = blobLiteral(encodeDate(d, ts));
            e.t = dateType();
            // A TIMESTAMP literal keeps nine digits of fraction.
            if (ts)
                e.t = timestampType(d.zoned ? type::TimestampTz : type::Timestamp, 9);
            e.known = true;
            e.name = exprName(start, p);
            e.origin = Expr::Origin::Literal;
            return e;
        }
    }
    if (k.kind == Token::Ident && k.text == "CURSOR" && isOp("(", 1))
        fail(22902);
    if (k.kind == Token::Ident && reserved().count(k.text) && k.text != "PRIOR")
        fail(936);
    return parseNameExpr(sc);
}

Expr Translator::Impl::parseCase(Scope &sc)
{
    size_t start = p;
    ++p; // CASE
    std::string s = "CASE";
    Expr first;
    bool haveType = false;
    std::vector<ColType> results;
    // A simple CASE compares its subject with each WHEN; a searched one
    // tests conditions.
    std::optional<Expr> subject;
    if (!isKw("WHEN"))
        subject = parseExpr(sc);
    while (acceptKw("WHEN")) {
        Expr w = subject ? parseExpr(sc) : parseCondition(sc);
        expectKw("THEN", 905);
        Expr r = parseExpr(sc);
        if (!haveType && r.sql != "NULL") {
            first = r;
            haveType = true;
        }
        if (r.sql != "NULL")
            results.push_back(r.t);
        std::string when = !subject                   ? w.sql
                           : blankPadded(*subject, w) ? "vn_eq(" + unpadded(*subject) + ", " + unpadded(w) + ")"
                                                      : "vn_eq(" + subject->sql + ", " + w.sql + ")";
        s += " WHEN " + when + " THEN " + r.sql;
    }
    if (acceptKw("ELSE")) {
        Expr r = parseExpr(sc);
        s += " ELSE " + r.sql;
        if (r.sql != "NULL")
            results.push_back(r.t);
    }
    expectKw("END", 905);
    Expr e;
    e.sql = s + " END";
    e.t = first.t;
    for (const ColType &r : results)
        widenCharacter(e.t, r);
    e.known = haveType && first.known;
    e.name = exprName(start, p);
    return e;
}

const ColDef *Translator::Impl::findColumn(Scope &sc, const std::string &qual, const std::string &col,
                         const STable **owner, size_t at)
{
    for (Scope *s = &sc; s; s = s->parent) {
        const ColDef *found = nullptr;
        for (const STable &tb : s->tables) {
            if (!qual.empty() && tb.alias != qual)
                continue;
            for (const ColDef &c : tb.cols)
                if (c.name == col && (!qual.empty() || !tb.usingHidden.count(col))) {
                    if (!qual.empty())
                        if (auto j = tb.joinColumns.find(col); j != tb.joinColumns.end())
                            failAt(at, j->second ? 25155 : 25154);
                    if (found)
                        failAt(at, 918);
                    found = &c;
                    *owner = &tb;
                }
        }
        if (found)
            return found;
    }
    return nullptr;
}

const STable *Translator::Impl::findTable(Scope &sc, const std::string &alias)
{
    for (Scope *s = &sc; s; s = s->parent)
        for (const STable &tb : s->tables)
            if (tb.alias == alias)
                return &tb;
    return nullptr;
}

std::string Translator::Impl::qualified(const STable &tb, const std::string &col)
{
    for (const Hier *h : hiers)
        if (h->tables.count(&tb)) {
            std::string c = h->single ? col : tb.sqlAlias + "." + col;
            return quoteIdent(inPrior && h == hier ? h->prior() : h->cur()) + "." + quoteIdent(c);
        }
    return tb.sqlAlias.empty() ? quoteIdent(col) : quoteIdent(tb.sqlAlias) + "." + quoteIdent(col);
}

void Translator::Impl::checkPlus(const STable &tb)
{
    if (isOp("(") && isOp("+", 1) && isOp(")", 2)) {
        if (!plus)
            fail(936);
        plus->insert(tb.sqlAlias);
        p += 3;
    }
}

Expr Translator::Impl::rowidOf(const STable &tb)
{
    Expr e;
    e.sql = "vn_rowid(" + std::to_string(tb.objId) + ", " + qualified(tb, "vn$rid") + ")";
    e.t.type = type::Rowid;
    e.t.size = 18;
    e.known = true;
    e.name = "ROWID";
    e.isRowid = true;
    e.rowidSqlAlias = tb.sqlAlias.empty() ? "" : quoteIdent(tb.sqlAlias);
    if (e.rowidSqlAlias.empty())
        e.rowidSqlAlias = "";
    e.rowidObj = tb.objId;
    return e;
}

Expr Translator::Impl::columnExpr(const STable &tb, const ColDef &c)
{
    Expr e;
    e.sql = qualified(tb, c.name);
    // A standalone expression over the table (a CHECK condition) reads the
    // stored columns themselves; a DML target finds its row again.
    if (c.virt && !tb.virtualsComputed && tb.table.empty())
        e.sql = "(" + c.defaultSql + ")";
    else if (c.virt && !tb.virtualsComputed)
        e.sql = "(SELECT " + c.defaultSql + " FROM " + quoteIdent(tb.table) + " AS \"vn$vx\" WHERE \"vn$vx\".\"vn$rid\" = " +
                (tb.sqlAlias.empty() ? quoteIdent(tb.table) + ".\"vn$rid\"" : qualified(tb, "vn$rid")) + ")";
    e.t = c.t;
    e.known = true;
    e.name = c.name;
    e.nullable = c.nullable;
    if (tb.base)
        e.origin = Expr::Origin::Stored;
    if (tb.base && !c.virt) {
        e.storedRef = e.sql;
        e.storedObj = tb.objId;
        e.storedColumn = c.name;
    }
    if (tb.base && (c.t.type == type::Clob || c.t.type == type::Blob || c.t.type == type::BFile)) {
        e.lobTable = tb.table;
        e.lobColumn = c.name;
        e.lobRid = qualified(tb, "vn$rid");
        e.lobKind = c.t.type == type::Blob    ? LobKind::Blob
                    : c.t.type == type::BFile ? LobKind::BFile
                    : c.t.charUsed            ? LobKind::NClob
                                              : LobKind::Clob;
    }
    return e;
}

Expr Translator::Impl::parseNameExpr(Scope &sc)
{
    size_t start = p;
    // Named notation (name => value) where a client's SQL takes only a
    // value (PL/SQL's expressions resolve their calls' names themselves).
    if (tr.sqlTextLimits && isOp("=>", 1))
        failAt(p + 1, 907);
    std::vector<std::string> parts;
    std::vector<bool> quoted;
    quoted.push_back(cur().kind == Token::QIdent);
    parts.push_back(t[p++].text);
    while (isOp(".") && (peek().kind == Token::Ident || peek().kind == Token::QIdent)) {
        ++p;
        quoted.push_back(cur().kind == Token::QIdent);
        parts.push_back(t[p++].text);
    }
    if (isOp("(") && !(isOp("+", 1) && isOp(")", 2)))
        return parseFunction(sc, parts, start);
    Expr e;
    // Sequences: [schema.]seq.NEXTVAL / CURRVAL
    const std::string &last = parts.back();
    if (parts.size() >= 2 && !quoted.back() && (last == "NEXTVAL" || last == "CURRVAL")) {
        std::string schema = parts.size() == 3 ? parts[0] : "";
        auto ref = cat.resolve(schema, parts[parts.size() - 2]);
        if (!ref || ref->type != "SEQUENCE")
            failAt(start, 2289);
        // NEXTVAL advances once per row however often the row names it.
        std::string key = ref->owner + "." + ref->name;
        bool next = last == "NEXTVAL" && !advanced.count(key);
        if (last == "NEXTVAL")
            advanced.insert(key);
        e.sql = std::string(next ? "vn_nextval(" : "vn_currval(") + sqlString(key) + ")";
        e.t = numberType();
        e.known = true;
        e.name = last;
        return e;
    }
    std::string qual = parts.size() >= 2 ? parts[parts.size() - 2] : "";
    if (parts.size() > 3)
        failAt(start, 1747);
    const STable *owner = nullptr;
    const ColDef *c = findColumn(sc, qual, last, &owner, start);
    if (c) {
        logRef(sc, owner, c->name, start);
        e = columnExpr(*owner, *c);
        if (qual.empty())
            if (auto other = owner->usingCoalesce.find(c->name); other != owner->usingCoalesce.end())
                e.sql = "coalesce(" + e.sql + ", " + other->second + ")";
        checkPlus(*owner);
        bool local = !sc.tables.empty() && owner >= &sc.tables.front() && owner <= &sc.tables.back();
        if (collect && aggDepth == collectDepth && local)
            collect->refs.push_back(e.sql);
        return e;
    }
    // The table a pseudocolumn of rows names: the qualifier's, or the one
    // table of the query.
    auto rowsTable = [&]() -> const STable * {
        if (!qual.empty())
            return findTable(sc, qual);
        const STable *tb = nullptr;
        for (const STable &x : sc.tables)
            if (x.base) {
                if (tb)
                    failAt(start, 918);
                tb = &x;
            }
        return tb;
    };
    if (last == "ROWID") {
        const STable *tb = rowsTable();
        if (tb && tb->base) {
            logRef(sc, tb, "ROWID", start);
            Expr r = rowidOf(*tb);
            checkPlus(*tb);
            return r;
        }
    }
    // The table's change number as the session reads it (vn_rowscn, the
    // session's): no view's, and not before release 10.
    if (last == "ORA_ROWSCN" && cat.version() >= 100000 && !(parts.size() == 1 && quoted[0])) {
        const STable *tb = rowsTable();
        if (tb && tb->base && !tb->table.empty()) {
            logRef(sc, tb, "ORA_ROWSCN", start);
            e.sql = "vn_rowscn(" + sqlString(tb->table) + ")";
            e.t = numberType();
            e.known = true;
            e.name = "ORA_ROWSCN";
            return e;
        }
    }
    if (parts.size() == 1 && !quoted[0]) {
        if (last == "SYSDATE" || last == "SYSTIMESTAMP" || last == "USER" || last == "UID" ||
            last == "CURRENT_DATE" || last == "LOCALTIMESTAMP" || last == "CURRENT_TIMESTAMP") {
            e.name = last;
            e.known = true;
            if (last == "USER") {
                e.sql = "vn_user()";
                e.t = varcharType(30);
            } else if (last == "UID") {
                e.sql = "vn_uid()";
                e.t = numberType();
            } else if (last == "SYSDATE" || last == "CURRENT_DATE") {
                // SYSDATE is the server's clock, CURRENT_DATE the session's.
                e.sql = last == "SYSDATE" ? "vn_sysdate()" : "vn_current_date()";
                e.t = dateType();
            } else if (last == "LOCALTIMESTAMP") {
                e.sql = "vn_col(vn_current_timestamp(), " + sqlString(typeSpec(timestampType(type::Timestamp), "CAST")) + ")";
                e.t = timestampType(type::Timestamp);
            } else {
                e.sql = last == "SYSTIMESTAMP" ? "vn_systimestamp()" : "vn_current_timestamp()";
                e.t = timestampType(type::TimestampTz);
            }
            return e;
        }
        if (cat.version() >= 90000 && (last == "SESSIONTIMEZONE" || last == "DBTIMEZONE")) {
            e.sql = last == "SESSIONTIMEZONE" ? "vn_sessiontimezone()" : "vn_dbtimezone()";
            // The database's zone is one for its life: an offset takes
            // Oracle's six characters, a region its name's length.
            e.t = varcharType(last == "SESSIONTIMEZONE"
                                  ? 75
                                  : std::max<int>(6, int(timeZoneText(databaseTimeZone()).size())));
            e.known = true;
            e.name = last;
            return e;
        }
        if (cat.version() >= 100000 && (last == "BINARY_FLOAT_NAN" || last == "BINARY_FLOAT_INFINITY" ||
                                      last == "BINARY_DOUBLE_NAN" || last == "BINARY_DOUBLE_INFINITY")) {
            const bool single = last.rfind("BINARY_FLOAT", 0) == 0;
            const bool nan = last.size() > 4 && last.compare(last.size() - 4, 4, "_NAN") == 0;
            e.sql = blobLiteral(encodeBinary(binaryV(nan ? std::numeric_limits<double>::quiet_NaN()
                                                         : std::numeric_limits<double>::infinity(),
                                                     single)));
            e.t = binaryType(single);
            e.known = true;
            e.name = last;
            return e;
        }
        if (last == "ROWNUM") {
            e.t = numberType();
            e.known = true;
            e.name = "ROWNUM";
            rownumSeen = true;
            if (!hier) {
                e.sql = "vn_n(row_number() OVER ())";
            } else if (hier->clause == Hier::Connect) {
                // Only the row generator (no PRIOR) is walked one row a
                // level, where the row number is the level.
                hier->rownumInConnect = true;
                e.sql = levelSql();
            } else if (hier->clause == Hier::Final) {
                e.sql = "vn_n(row_number() OVER (ORDER BY " + quoteIdent(hier->cur()) + ".\"vn$seq\"))";
            } else {
                fail(976);
            }
            return e;
        }
        if (last == "LEVEL") {
            if (!hier)
                fail(976);
            e.sql = levelSql();
            e.t = numberType();
            e.known = true;
            e.name = "LEVEL";
            return e;
        }
        if ((last == "CONNECT_BY_ISLEAF" || last == "CONNECT_BY_ISCYCLE") && cat.version() >= 100000) {
            if (!hier || hier->clause != Hier::Final)
                fail(976);
            bool cycle = last == "CONNECT_BY_ISCYCLE";
            if (cycle && !hier->nocycle)
                throw OraError(30930, "ORA-30930: NOCYCLE keyword is required with CONNECT_BY_ISCYCLE pseudocolumn",
                               t[start].pos);
            // Whether the walk found children of the row (loops apart), or
            // a child that is one of its ancestors.
            std::string k = quoteIdent(hier->cur() + "k");
            const std::string one = literalNumber("1").sql, zero = literalNumber("0").sql;
            e.sql = std::string("(CASE WHEN EXISTS (SELECT 1 FROM ") + quoteIdent(hier->tree()) + " AS " + k +
                    " WHERE " + k + ".\"vn$pid\" = " + quoteIdent(hier->cur()) + ".\"vn$id\" AND " + k +
                    ".\"vn$cyc\" = " + (cycle ? "1" : "0") + ") THEN " + (cycle ? one : zero) + " ELSE " +
                    (cycle ? zero : one) + " END)";
            e.t = numberType();
            e.known = true;
            e.name = last;
            return e;
        }
    }
    // A stored function called without an argument list.
    p = start + 2 * parts.size() - 1;
    return storedFunction(sc, parts, start);
}

const std::map<std::string, Translator::Impl::FnInfo> &Translator::Impl::functions()
{
    static const std::map<std::string, FnInfo> f = {
        {"NVL", {"coalesce", 2, 2, 3}},
        {"NVL2", {"vn_nvl2", 3, 3, 5}},
        {"COALESCE", {"coalesce", 2, 255, 3}},
        {"NULLIF", {"vn_nullif", 2, 2, 3}},
        {"SUBSTR", {"vn_substr", 2, 3, 1}},
        {"SUBSTRB", {"vn_substrb", 2, 3, 1}},
        {"INSTR", {"vn_instr", 2, 4, 0}},
        {"INSTRB", {"vn_instrb", 2, 4, 0}},
        {"LENGTH", {"vn_length", 1, 1, 0}},
        {"LENGTHB", {"vn_lengthb", 1, 1, 0}},
        {"UPPER", {"vn_upper", 1, 1, 1}},
        {"LOWER", {"vn_lower", 1, 1, 1}},
        {"INITCAP", {"vn_initcap", 1, 1, 1}},
        {"LPAD", {"vn_lpad", 2, 3, 1}},
        {"RPAD", {"vn_rpad", 2, 3, 1}},
        {"LTRIM", {"vn_ltrim", 1, 2, 1}},
        {"RTRIM", {"vn_rtrim", 1, 2, 1}},
        {"REPLACE", {"vn_replace", 2, 3, 1}},
        {"TRANSLATE", {"vn_translate", 3, 3, 1}},
        {"CONCAT", {"vn_concat", 2, 2, 1}},
        {"TO_CHAR", {"vn_to_char", 1, 3, 1}},
        {"TO_NCHAR", {"vn_to_char", 1, 3, 1}},
        {"TO_DATE", {"vn_to_date", 1, 3, 2}},
        {"TO_TIMESTAMP", {"vn_to_timestamp", 1, 3, 9}},
        {"TO_TIMESTAMP_TZ", {"vn_to_timestamp_tz", 1, 3, 8}},
        {"FROM_TZ", {"vn_from_tz", 2, 2, 8}},
        {"SYS_EXTRACT_UTC", {"vn_sys_extract_utc", 1, 1, 9}},
        {"TO_NUMBER", {"vn_to_number", 1, 3, 0}},
        {"TO_BINARY_FLOAT", {"vn_to_binary_float", 1, 3, 6}},
        {"TO_BINARY_DOUBLE", {"vn_to_binary_double", 1, 3, 7}},
        {"TRUNC", {"vn_trunc", 1, 2, 3}},
        {"ROUND", {"vn_round", 1, 2, 3}},
        {"MOD", {"vn_mod", 2, 2, 0}},
        {"REMAINDER", {"vn_remainder", 2, 2, 0}},
        {"ABS", {"vn_abs", 1, 1, 0}},
        {"CEIL", {"vn_ceil", 1, 1, 0}},
        {"FLOOR", {"vn_floor", 1, 1, 0}},
        {"SIGN", {"vn_sign", 1, 1, 0}},
        {"BITAND", {"vn_bitand", 2, 2, 0}},
        {"POWER", {"vn_power", 2, 2, 10}},
        {"SQRT", {"vn_sqrt", 1, 1, 10}},
        {"EXP", {"vn_exp", 1, 1, 10}},
        {"LN", {"vn_ln", 1, 1, 10}},
        {"LOG", {"vn_log", 2, 2, 10}},
        {"SIN", {"vn_sin", 1, 1, 10}},
        {"COS", {"vn_cos", 1, 1, 10}},
        {"TAN", {"vn_tan", 1, 1, 10}},
        {"ASIN", {"vn_asin", 1, 1, 10}},
        {"ACOS", {"vn_acos", 1, 1, 10}},
        {"ATAN", {"vn_atan", 1, 1, 10}},
        {"ATAN2", {"vn_atan2", 2, 2, 10}},
        {"SINH", {"vn_sinh", 1, 1, 10}},
        {"COSH", {"vn_cosh", 1, 1, 10}},
        {"TANH", {"vn_tanh", 1, 1, 10}},
        {"GREATEST", {"vn_greatest", 1, 255, 3}},
        {"LEAST", {"vn_least", 1, 255, 3}},
        {"ADD_MONTHS", {"vn_add_months", 2, 2, 2}},
        {"MONTHS_BETWEEN", {"vn_months_between", 2, 2, 0}},
        {"LAST_DAY", {"vn_last_day", 1, 1, 2}},
        {"NEXT_DAY", {"vn_next_day", 2, 2, 2}},
        {"CHR", {"vn_chr", 1, 1, 1}},
        {"ASCII", {"vn_ascii", 1, 1, 0}},
        {"RAWTOHEX", {"vn_rawtohex", 1, 1, 1}},
        {"UNISTR", {"vn_unistr", 1, 1, 1}},
        {"HEXTORAW", {"vn_hextoraw", 1, 1, 4}},
        {"USERENV", {"vn_userenv", 1, 1, 1}},
        {"SYS_CONTEXT", {"vn_sys_context", 2, 3, 1}},
        {"TO_CLOB", {"vn_to_clob", 1, 1, 1}},
        {"TO_NCLOB", {"vn_to_clob", 1, 1, 1}},
        {"EMPTY_CLOB", {"X'4C'", 0, 0, 1}},
        {"EMPTY_BLOB", {"X'4D'", 0, 0, 4}},
    };
    return f;
}

const SqlBuiltin *sqlBuiltin(const std::string &name)
{
    const auto &all = Translator::Impl::functions();
    const auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
}

} // namespace vnsim
