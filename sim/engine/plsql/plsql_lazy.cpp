// What a PL/SQL expression evaluates only as it needs: the operands of AND
// and OR after the one that decides, the branches of a CASE it does not
// take, the arguments of COALESCE after the first that is not NULL. SQL does
// so itself; the functions a block declares are called before the text goes
// to SQL, so where one of them stands in such a place the interpreter walks
// the expression instead, and their side effects and errors happen only
// when Oracle's would.
#include "engine/plsql/plsql_p.h"

namespace vnsim::plsqlrun
{

bool Interp::callsLocalFunction(size_t from, size_t to)
{
    if (localSubprograms.empty())
        return false;
    for (size_t i = from; i < to; ++i)
        if (localSubprogramAt(i))
            return true;
    return false;
}

std::vector<size_t> Interp::topLevelKeywords(size_t from, size_t to, const char *keyword) const
{
    std::vector<size_t> out;
    int depth = 0, cases = 0, betweens = 0;
    const bool conjunction = std::string(keyword) == "AND";
    for (size_t i = from; i < to; ++i) {
        const Token &k = t[i];
        if (isOperator(k, "("))
            ++depth;
        else if (isOperator(k, ")"))
            --depth;
        if (depth != 0)
            continue;
        if (isKeyword(k, "CASE")) {
            ++cases;
        } else if (isKeyword(k, "END") && cases > 0) {
            --cases;
        } else if (cases == 0 && isKeyword(k, "BETWEEN")) {
            ++betweens;
        } else if (cases == 0 && isKeyword(k, keyword)) {
            // The AND of a BETWEEN belongs to it.
            if (conjunction && betweens > 0) {
                --betweens;
                continue;
            }
            out.push_back(i);
        }
    }
    return out;
}

std::optional<Value> Interp::lazyCondition(size_t from, size_t to)
{
    if (!callsLocalFunction(from, to))
        return std::nullopt;
    while (to > from + 1 && isOperator(t[from], "(") && closing(from) == to - 1)
        ++from, --to;
    for (const char *op : {"OR", "AND"}) {
        std::vector<size_t> at = topLevelKeywords(from, to, op);
        if (at.empty())
            continue;
        // OR is decided by the first TRUE, AND by the first FALSE; NULL
        // decides nothing.
        const bool disjunction = std::string(op) == "OR";
        const Value decided = Value::number(disjunction ? "1" : "0");
        bool unknown = false;
        size_t start = from;
        at.push_back(to);
        for (size_t end : at) {
            const Value v = evalBool(start, end);
            if (!v.isNull() && (v.text == "1") == disjunction)
                return decided;
            unknown = unknown || v.isNull();
            start = end + 1;
        }
        return unknown ? Value() : Value::number(disjunction ? "0" : "1");
    }
    return std::nullopt;
}

size_t Interp::caseEnd(size_t at, size_t to) const
{
    int depth = 0, cases = 0;
    for (size_t i = at; i < to; ++i) {
        const Token &k = t[i];
        if (isOperator(k, "("))
            ++depth;
        else if (isOperator(k, ")"))
            --depth;
        else if (depth == 0 && isKeyword(k, "CASE"))
            ++cases;
        else if (depth == 0 && isKeyword(k, "END") && --cases == 0)
            return i + 1;
    }
    return 0;
}

Value Interp::caseValue(size_t at, size_t end)
{
    // Between CASE and END: [selector] WHEN ... THEN ... [ELSE ...].
    const size_t from = at + 1, to = end - 1;
    std::vector<size_t> whens = topLevelKeywords(from, to, "WHEN");
    const std::vector<size_t> thens = topLevelKeywords(from, to, "THEN");
    const std::vector<size_t> elses = topLevelKeywords(from, to, "ELSE");
    if (whens.empty() || whens.size() != thens.size() || elses.size() > 1)
        syntax(tokenAt(t, from).text);
    const size_t elseAt = elses.empty() ? to : elses[0];
    std::optional<Value> selector;
    if (whens[0] > from)
        selector = evalExpr(from, whens[0]);
    for (size_t w = 0; w < whens.size(); ++w) {
        const size_t resultEnd = w + 1 < whens.size() ? whens[w + 1] : elseAt;
        bool taken = false;
        if (selector) {
            // A simple CASE compares as "=" does: NULL matches nothing.
            Value value = evalExpr(whens[w] + 1, thens[w]);
            if (!selector->isNull() && !value.isNull()) {
                Value left = *selector;
                std::map<std::string, Value *> b{{"vn$l", &left}, {"vn$r", &value}};
                std::vector<std::vector<Value>> rows;
                host.runSql("SELECT CASE WHEN :\"vn$l\" = :\"vn$r\" THEN 1 ELSE 0 END FROM dual", b, &rows, nullptr);
                taken = !rows.empty() && rows[0][0].text == "1";
            }
        } else {
            taken = evalCond(whens[w] + 1, thens[w]);
        }
        if (taken)
            return evalExpr(thens[w] + 1, resultEnd);
    }
    return elseAt < to ? evalExpr(elseAt + 1, to) : Value();
}

Value Interp::coalesceValue(size_t open)
{
    const std::vector<std::pair<size_t, size_t>> args = arguments(open);
    if (args.size() < 2)
        plsError(open - 1, "PLS-00306: wrong number or types of arguments in call to 'COALESCE'");
    for (const auto &[from, to] : args)
        if (Value v = evalExpr(from, to); !v.isNull())
            return v;
    return Value();
}

} // namespace vnsim::plsqlrun
