// DML on a view with INSTEAD OF triggers: the statement is not written to
// any table; the rows it names are read through the view (or, for an
// INSERT, computed from its values or query) and handed to the triggers.
#include "engine/plsql/triggers.h"
#include "engine/txn/session.h"

namespace vnsim {

std::optional<uint64_t> StatementImpl::runInsteadOf(std::vector<Value> &vals)
{
    const std::string &verb = toks_[0].text;
    if (hasLexError_ || (verb != "INSERT" && verb != "UPDATE" && verb != "DELETE"))
        return std::nullopt;
    auto tok = [&](size_t i) -> const Token & { return tokenAt(toks_, i); };
    auto isName = [&](size_t i) { return tok(i).kind == Token::Ident || tok(i).kind == Token::QIdent; };
    size_t i = 1;
    if (verb == "INSERT" && !acceptIf(toks_, i, isKeyword, "INTO"))
        return std::nullopt;
    if (verb == "DELETE")
        acceptIf(toks_, i, isKeyword, "FROM");
    const size_t targetAt = i;
    if (!isName(i))
        return std::nullopt;
    std::string schema, name = tok(i++).text;
    if (isOperator(tok(i), ".") && isName(i + 1)) {
        schema = name;
        name = tok(i + 1).text;
        i += 2;
    }
    if (isOperator(tok(i), "@"))
        return std::nullopt;
    auto ref = s_.resolve(schema, name);
    if (!ref || ref->type != "VIEW" || insteadOfTriggers(s_.db(), ref->owner, ref->name, verb).empty())
        return std::nullopt;
    s_.checkDml(*ref, verb);
    const std::vector<std::string> viewColumns = s_.viewColumns(*ref);
    auto columnOf = [&](size_t at) {
        for (size_t c = 0; c < viewColumns.size(); ++c)
            if (viewColumns[c] == tok(at).text)
                return c;
        throw oraError(904, {"\"" + tok(at).text + "\""}, tok(at).pos);
    };

    // The statement's own binds keep their values under names of their
    // occurrence, so the texts cut from it can be run as they are.
    std::vector<size_t> bindNumber(toks_.size(), 0);
    size_t binds = 0;
    for (size_t k = 0; k < toks_.size(); ++k)
        if (toks_[k].kind == Token::Bind)
            bindNumber[k] = binds++;
    std::map<std::string, Value *> named;
    for (size_t k = 0; k < binds && k < vals.size(); ++k)
        named["VNB" + std::to_string(k)] = &vals[k];
    auto text = [&](size_t from, size_t to) {
        std::string out;
        if (from >= to)
            return out;
        size_t copied = tok(from).pos;
        for (size_t k = from; k < to; ++k)
            if (toks_[k].kind == Token::Bind) {
                out += text_.substr(copied, toks_[k].pos - copied) + ":VNB" + std::to_string(bindNumber[k]);
                copied = toks_[k].pos + toks_[k].len;
            }
        const size_t end = to < toks_.size() ? tok(to).pos : text_.size();
        return out + text_.substr(copied, end > copied ? end - copied : 0);
    };
    const size_t end = scanTokens(toks_, i, toks_.size(), [](const Token &k, int depth) {
        return depth == 0 && (isKeyword(k, "RETURNING") || isKeyword(k, "RETURN"));
    });
    if (tok(end).kind != Token::End)
        throw oraError(22816, {}, tok(end).pos);
    // An alias, as any DML target may have one.
    if (isName(i) && !isKeyword(tok(i), "SET") && !isKeyword(tok(i), "WHERE") &&
        !isKeyword(tok(i), "VALUES") && !isKeyword(tok(i), "SELECT") && !isKeyword(tok(i), "WITH"))
        ++i;
    const size_t source = i;

    SessionImpl::InsteadOfDml dml;
    dml.view = *ref;
    dml.verb = verb;
    std::string list;
    for (const std::string &c : viewColumns)
        list += (list.empty() ? "" : ", ") + quoteIdent(c);
    if (verb == "DELETE") {
        dml.rowsSql = "SELECT " + list + " FROM " + text(targetAt, end);
    } else if (verb == "UPDATE") {
        if (!acceptIf(toks_, i, isKeyword, "SET"))
            throw oraError(971, {}, tok(i).pos);
        const size_t where = scanTokens(toks_, i, end, [](const Token &k, int depth) {
            return depth == 0 && isKeyword(k, "WHERE");
        });
        std::string values;
        while (i < where) {
            // c = expression, with the target's alias or name before c.
            if (isOperator(tok(i), "("))
                throw unimplemented("UPDATE of a view column list from a subquery");
            size_t col = i;
            while (isName(col) && isOperator(tok(col + 1), ".") && isName(col + 2))
                col += 2;
            if (!isName(col))
                throw oraError(927, {}, tok(col).pos);
            dml.columns.push_back(columnOf(col));
            i = col + 1;
            if (!acceptIf(toks_, i, isOperator, "="))
                throw oraError(927, {}, tok(i).pos);
            const size_t next = scanTokens(toks_, i, where, [](const Token &k, int depth) {
                return depth == 0 && isOperator(k, ",");
            });
            if (next == i)
                throw oraError(936, {}, tok(i).pos);
            values += ", (" + text(i, next) + ")";
            i = next < where ? next + 1 : next;
        }
        if (dml.columns.empty())
            throw oraError(927, {}, tok(i).pos);
        dml.rowsSql = "SELECT " + list + values + " FROM " + text(targetAt, source) + " " + text(where, end);
    } else {
        if (isOperator(tok(i), "(") && !isKeyword(tok(i + 1), "SELECT") && !isKeyword(tok(i + 1), "WITH")) {
            ++i;
            do {
                if (!isName(i))
                    throw oraError(928, {}, tok(i).pos);
                dml.columns.push_back(columnOf(i++));
            } while (acceptIf(toks_, i, isOperator, ","));
            if (!acceptIf(toks_, i, isOperator, ")"))
                throw oraError(907, {}, tok(i).pos);
        } else {
            for (size_t c = 0; c < viewColumns.size(); ++c)
                dml.columns.push_back(c);
        }
        if (acceptIf(toks_, i, isKeyword, "VALUES")) {
            if (!acceptIf(toks_, i, isOperator, "("))
                throw oraError(906, {}, tok(i).pos);
            const size_t close = scanTokens(toks_, i, end, [](const Token &k, int depth) {
                return depth == 0 && isOperator(k, ")");
            });
            if (close + 1 != end)
                throw oraError(933, {}, tok(close + 1).pos);
            dml.rowsSql = "SELECT " + text(i, close) + " FROM DUAL";
        } else {
            dml.rowsSql = text(i, end);
        }
    }
    affected_ = s_.runInsteadOf(dml, named);
    return affected_;
}

} // namespace vnsim
