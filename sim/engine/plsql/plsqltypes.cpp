#include "engine/plsql/plsqltypes.h"

#include <set>

namespace vnsim {

namespace {

bool name(const Token &k)
{
    return k.kind == Token::Ident || k.kind == Token::QIdent;
}

// The tokens of a parenthesised list from t[i] == "(" to its ")": i is
// left after it; the items' ranges are returned.
std::vector<std::pair<size_t, size_t>> items(const std::vector<Token> &t, size_t &i)
{
    std::vector<std::pair<size_t, size_t>> out;
    if (!isOperator(tokenAt(t, i), "("))
        return out;
    int depth = 0;
    size_t from = i + 1;
    for (; i < t.size() && t[i].kind != Token::End; ++i) {
        if (isOperator(t[i], "("))
            ++depth;
        else if (isOperator(t[i], ")") && --depth == 0) {
            if (i > from)
                out.emplace_back(from, i);
            ++i;
            return out;
        } else if (depth == 1 && isOperator(t[i], ",")) {
            out.emplace_back(from, i);
            from = i + 1;
        }
    }
    throw OraError(6550, "PLS-00103: Encountered the symbol \"end-of-file\"");
}

} // namespace

PlsqlTypePtr parseTypeReference(const std::vector<Token> &t, size_t &i, const PlsqlTypeResolver &resolve)
{
    auto type = std::make_shared<PlsqlType>();
    if (!name(tokenAt(t, i)))
        throw OraError(6550, "PLS-00103: Encountered the symbol \"" + tokenAt(t, i).text + "\"");
    std::vector<std::string> parts{t[i++].text};
    while (isOperator(tokenAt(t, i), ".") && name(tokenAt(t, i + 1))) {
        parts.push_back(t[i + 1].text);
        i += 2;
    }
    if (isOperator(tokenAt(t, i), "%")) {
        // x%TYPE, t%ROWTYPE: what they stand for is not followed here.
        type->rowtype = isKeyword(tokenAt(t, i + 1), "ROWTYPE");
        i += 2;
        type->scalar = "VARCHAR2";
        return type;
    }
    if (parts.size() == 1) {
        const std::string &w = parts[0];
        if (w == "BOOLEAN") {
            type->kind = PlsqlType::Boolean;
            type->scalar = w;
            return type;
        }
        if (PlsqlTypePtr named = resolve ? resolve(parts) : nullptr)
            return named;
        type->scalar = w;
        // DOUBLE PRECISION, LONG RAW, TIMESTAMP WITH TIME ZONE, INTERVAL ... TO ...
        while (tokenAt(t, i).kind == Token::Ident &&
               (tokenAt(t, i).text == "PRECISION" || tokenAt(t, i).text == "RAW" || tokenAt(t, i).text == "WITH" ||
                tokenAt(t, i).text == "LOCAL" || tokenAt(t, i).text == "TIME" || tokenAt(t, i).text == "ZONE" ||
                tokenAt(t, i).text == "TO" || tokenAt(t, i).text == "DAY" || tokenAt(t, i).text == "MONTH" ||
                tokenAt(t, i).text == "YEAR" || tokenAt(t, i).text == "SECOND"))
            ++i;
        if (isOperator(tokenAt(t, i), "(")) {
            auto size = items(t, i);
            // A size's words as written: "-2" of NUMBER(6, -2) is two tokens.
            auto text = [&](size_t k) {
                std::string out;
                for (size_t j = k < size.size() ? size[k].first : 0; k < size.size() && j < size[k].second; ++j)
                    if (!isKeyword(t[j], "CHAR") && !isKeyword(t[j], "BYTE"))
                        out += t[j].text;
                return out;
            };
            if (w == "NUMBER" || w == "FLOAT" || w == "DECIMAL" || w == "NUMERIC") {
                type->precision = text(0);
                type->scale = text(1);
            } else {
                type->length = text(0);
                type->charUsed = !size.empty() && size[0].second > size[0].first + 1 &&
                                 isKeyword(t[size[0].first + 1], "CHAR");
            }
        }
        return type;
    }
    if (PlsqlTypePtr named = resolve ? resolve(parts) : nullptr)
        return named;
    throw OraError(6550, "PLS-00201: identifier '" + parts.front() + "." + parts.back() + "' must be declared");
}

PlsqlTypePtr parseTypeDefinition(const std::vector<Token> &t, size_t &i, const PlsqlTypeResolver &resolve)
{
    auto type = std::make_shared<PlsqlType>();
    const Token &k = tokenAt(t, i);
    auto attributes = [&] {
        for (auto [from, to] : items(t, i)) {
            // name type [NOT NULL] [:= default]; an object type's methods end the list.
            static const std::set<std::string> methods = {"MEMBER", "STATIC", "MAP", "ORDER", "CONSTRUCTOR",
                                                          "FINAL", "NOT", "OVERRIDING", "INSTANTIABLE"};
            if (!name(t[from]) || (t[from].kind == Token::Ident && methods.count(t[from].text)))
                break;
            size_t at = from + 1;
            type->fields.emplace_back(t[from].text, parseTypeReference(t, at, resolve));
            (void)to;
        }
    };
    if (isKeyword(k, "RECORD") || isKeyword(k, "OBJECT")) {
        type->kind = PlsqlType::Record;
        type->object = isKeyword(k, "OBJECT");
        ++i;
        attributes();
        return type;
    }
    if (isKeyword(k, "TABLE") || isKeyword(k, "VARRAY") || isKeyword(k, "VARYING")) {
        ++i;
        if (isKeyword(k, "VARYING"))
            ++i; // ARRAY
        if (!isKeyword(k, "TABLE")) {
            type->kind = PlsqlType::Varray;
            auto bound = items(t, i);
            type->limit = bound.empty() ? 0 : std::atoll(t[bound[0].first].text.c_str());
        } else {
            type->kind = PlsqlType::Nested;
        }
        if (!isKeyword(tokenAt(t, i), "OF"))
            throw OraError(6550, "PLS-00103: Encountered the symbol \"" + tokenAt(t, i).text + "\"");
        ++i;
        type->element = parseTypeReference(t, i, resolve);
        if (isKeyword(tokenAt(t, i), "NOT"))
            i += 2;
        if (isKeyword(tokenAt(t, i), "INDEX") && isKeyword(tokenAt(t, i + 1), "BY")) {
            type->kind = PlsqlType::IndexBy;
            i += 2;
            if (PlsqlTypePtr key = parseTypeReference(t, i, nullptr);
                key && key->kind == PlsqlType::Scalar &&
                (key->scalar == "VARCHAR2" || key->scalar == "VARCHAR" || key->scalar == "STRING" ||
                 key->scalar == "LONG")) {
                type->textKeys = true;
                type->keyLength = key->scalar == "LONG" ? 32760 : std::atoll(key->length.c_str());
            }
        }
        return type;
    }
    if (isKeyword(k, "REF")) {
        while (tokenAt(t, i).kind != Token::End && !isOperator(tokenAt(t, i), ";"))
            ++i;
        type->scalar = "REF CURSOR";
        return type;
    }
    return parseTypeReference(t, i, resolve);
}

Value initialValue(const PlsqlType &type)
{
    if (type.kind == PlsqlType::Record) {
        std::map<int64_t, Value> el;
        auto names = std::make_shared<std::vector<std::string>>();
        for (const auto &[n, f] : type.fields) {
            names->push_back(n);
            el[int64_t(names->size())] = f->collection() && f->kind != PlsqlType::IndexBy ? Value() : initialValue(*f);
        }
        Value v = Value::table(std::move(el));
        v.fields = names;
        return v;
    }
    if (type.kind == PlsqlType::IndexBy) {
        Value v = Value::table();
        if (type.textKeys) {
            v.keyed = std::make_shared<TextKeyedElements>();
            v.keyed->keyLength = type.keyLength;
        }
        return v;
    }
    return {};
}

std::map<std::string, Value> &keyedForWrite(Value &table)
{
    if (!table.keyed)
        table.keyed = std::make_shared<TextKeyedElements>();
    else if (table.keyed.use_count() > 1)
        table.keyed = std::make_shared<TextKeyedElements>(*table.keyed);
    return table.keyed->elements;
}

Value elementValue(const PlsqlType &collection)
{
    return collection.element ? initialValue(*collection.element) : Value();
}

Value emptyLike(const Value &v)
{
    if (v.kind != ValueKind::Table)
        return {};
    if (v.keyed) {
        Value r = Value::table();
        r.keyed = std::make_shared<TextKeyedElements>();
        r.keyed->keyLength = v.keyed->keyLength;
        return r;
    }
    if (!v.fields)
        return v.collectionBound == 0 ? Value::table() : Value(); // a VARRAY or nested table starts NULL
    std::map<int64_t, Value> el;
    for (const auto &[k, x] : v.tableElements())
        el[k] = emptyLike(x);
    Value r = Value::table(std::move(el));
    r.fields = v.fields;
    return r;
}

} // namespace vnsim
