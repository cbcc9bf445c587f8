// What a scalar variable's declared type holds: a value assigned to it is
// rounded to its scale, or refused when it does not fit.
#include "engine/plsql/plsql_p.h"

#include <cstdlib>

namespace vnsim::plsqlrun
{

namespace
{

OraError valueError(const char *why)
{
    return OraError(6502, std::string("ORA-06502: PL/SQL: numeric or value error") + why);
}

int64_t sizeOf(const std::string &written, int64_t otherwise)
{
    if (written.empty() || written == "*")
        return otherwise;
    return std::atoll(written.c_str());
}

size_t characters(const std::string &s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The PLS_INTEGER family: its range, and whether it is one of them.
bool integerSubtype(const std::string &name, int64_t &lo, int64_t &hi)
{
    lo = -2147483648LL;
    hi = 2147483647LL;
    if (name == "PLS_INTEGER" || name == "BINARY_INTEGER" || name == "SIMPLE_INTEGER")
        return true;
    if (name == "NATURAL" || name == "NATURALN")
        return lo = 0, true;
    if (name == "POSITIVE" || name == "POSITIVEN")
        return lo = 1, true;
    if (name == "SIGNTYPE")
        return lo = -1, hi = 1, true;
    return false;
}

} // namespace

std::optional<Value> Interp::blankPaddedOperand(size_t i, size_t from, size_t to)
{
    static const std::set<std::string> comparisons{"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">="};
    static const std::set<std::string> binding{"||", "+", "-", "*", "/", ".", "(", "%"};
    auto isCharVariable = [&](size_t j) {
        if (t[j].kind != Token::Ident)
            return false;
        PlsqlTypePtr type = typeOfVariable(t[j].text);
        return type && type->kind == PlsqlType::Scalar &&
               (type->scalar == "CHAR" || type->scalar == "NCHAR" || type->scalar == "CHARACTER") &&
               variable(t[j].text);
    };
    // The side is that token alone: nothing binding tighter on either hand.
    auto alone = [&](size_t j) {
        if (j < from || j >= to || (t[j].kind != Token::String && !isCharVariable(j)))
            return false;
        if (j > from && t[j - 1].kind == Token::Op && binding.count(t[j - 1].text))
            return false;
        return !(j + 1 < to && t[j + 1].kind == Token::Op && binding.count(t[j + 1].text));
    };
    auto comparisonAt = [&](size_t j) { return j >= from && j < to && t[j].kind == Token::Op && comparisons.count(t[j].text); };
    size_t other = 0;
    if (comparisonAt(i + 1) && alone(i + 2))
        other = i + 2;
    else if (i >= from + 2 && comparisonAt(i - 1) && alone(i - 2))
        other = i - 2;
    else
        return std::nullopt;
    if (!alone(i) || (!isCharVariable(i) && !isCharVariable(other)))
        return std::nullopt;
    auto valueAt = [&](size_t j) {
        return t[j].kind == Token::String ? Value::fromText(t[j].text) : *variable(t[j].text);
    };
    Value mine = valueAt(i);
    const Value theirs = valueAt(other);
    if (mine.kind != ValueKind::Text && mine.kind != ValueKind::Null)
        return std::nullopt;
    mine.blankPadded = false;
    if (mine.kind == ValueKind::Text && theirs.kind == ValueKind::Text && theirs.text.size() > mine.text.size())
        mine.text.append(theirs.text.size() - mine.text.size(), ' ');
    return mine;
}

std::optional<Value> Interp::integerArithmetic(size_t from, size_t to)
{
    if (to - from < 3)
        return std::nullopt;
    size_t i = from;
    bool variables = false, failed = false;
    auto inRange = [](int64_t v) {
        if (v < -2147483648LL || v > 2147483647LL)
            throw oraError(1426);
        return v;
    };
    std::function<int64_t()> sum;
    std::function<int64_t()> factor = [&]() -> int64_t {
        if (failed || i >= to)
            return failed = true, 0;
        const Token &k = t[i];
        if (isOperator(k, "-") || isOperator(k, "+")) {
            ++i;
            const int64_t v = factor();
            return isOperator(k, "-") ? inRange(-v) : v;
        }
        if (isOperator(k, "(")) {
            ++i;
            const int64_t v = sum();
            if (i >= to || !isOperator(t[i], ")"))
                return failed = true, 0;
            ++i;
            return v;
        }
        if (k.kind == Token::Number) {
            ++i;
            return std::atoll(k.text.c_str());
        }
        if (k.kind == Token::Ident || k.kind == Token::QIdent) {
            int64_t lo = 0, hi = 0;
            PlsqlTypePtr type = typeOfVariable(k.text);
            const Value *v = variable(k.text);
            ++i;
            if (!type || type->kind != PlsqlType::Scalar || type->scalar == "SIMPLE_INTEGER" ||
                !integerSubtype(type->scalar, lo, hi) || !v || v->kind != ValueKind::Number ||
                (i < to && (isOperator(t[i], ".") || isOperator(t[i], "(") || isOperator(t[i], "%"))))
                return failed = true, 0;
            variables = true;
            return Decimal::parse(v->text).toInt64();
        }
        return failed = true, 0;
    };
    auto product = [&]() -> int64_t {
        int64_t v = factor();
        while (!failed && i < to && isOperator(t[i], "*") && !powerAt(i)) {
            ++i;
            const int64_t r = factor();
            v = failed ? 0 : inRange(v * r);
        }
        return v;
    };
    sum = [&]() -> int64_t {
        int64_t v = product();
        while (!failed && i < to && (isOperator(t[i], "+") || isOperator(t[i], "-"))) {
            const bool plus = isOperator(t[i], "+");
            ++i;
            const int64_t r = product();
            v = failed ? 0 : inRange(plus ? v + r : v - r);
        }
        return v;
    };
    // Operands are read before any step is checked, so that an expression
    // this cannot compute goes to SQL without raising.
    bool literalsOnly = true;
    for (size_t k = from; k < to; ++k) {
        const Token &x = t[k];
        if (x.kind == Token::Ident || x.kind == Token::QIdent) {
            literalsOnly = false;
            int64_t lo = 0, hi = 0;
            PlsqlTypePtr type = typeOfVariable(x.text);
            const Value *v = variable(x.text);
            if (!type || type->kind != PlsqlType::Scalar || type->scalar == "SIMPLE_INTEGER" ||
                !integerSubtype(type->scalar, lo, hi) || !v || v->kind != ValueKind::Number)
                return std::nullopt;
        } else if (x.kind == Token::Number) {
            // A literal past the range, or not whole, is a NUMBER.
            if (x.text.find_first_not_of("0123456789") != std::string::npos || x.text.size() > 10 ||
                std::atoll(x.text.c_str()) > 2147483647LL)
                return std::nullopt;
        } else if (!(isOperator(x, "+") || isOperator(x, "-") || isOperator(x, "*") || isOperator(x, "(") ||
                     isOperator(x, ")"))) {
            return std::nullopt;
        }
    }
    // Before 10g integer literals were NUMBERs: their arithmetic never
    // overflowed at PLS_INTEGER's bounds.
    if (literalsOnly && host.version() < 100000)
        return std::nullopt;
    const int64_t v = sum();
    if (failed || i != to || !variables)
        return std::nullopt;
    return Value::number(std::to_string(v));
}

Value Interp::constrained(Value v, const PlsqlType *type)
{
    if (type && type->notNull && v.isNull())
        throw valueError("");
    if (!type || type->kind != PlsqlType::Scalar || type->rowtype || v.isNull())
        return v;
    const std::string &name = type->scalar;
    const bool fixed = name == "CHAR" || name == "NCHAR" || name == "CHARACTER";
    const bool varying = name == "VARCHAR2" || name == "VARCHAR" || name == "NVARCHAR2" || name == "STRING";
    if (v.kind == ValueKind::Number && !fixed && !varying) {
        int64_t lo = 0, hi = 0;
        if (integerSubtype(name, lo, hi)) {
            const Decimal d = Decimal::parse(v.text).round(0);
            if (name == "SIMPLE_INTEGER") {
                // Its arithmetic wraps in 32 bits where PLS_INTEGER's overflows;
                // wrapping the exact result is wrapping each step.
                const Decimal span = Decimal::fromInt(4294967296LL);
                Decimal w = d.mod(span);
                if (w.isNegative())
                    w = w + span;
                if (!(w < Decimal::fromInt(2147483648LL)))
                    w = w - span;
                return Value::number(w.toString());
            }
            if (d < Decimal::fromInt(-2147483648LL) || Decimal::fromInt(2147483647LL) < d) {
                if (name == "PLS_INTEGER" || name == "BINARY_INTEGER" || name == "SIMPLE_INTEGER")
                    throw oraError(1426);
                throw valueError("");
            }
            if (d < Decimal::fromInt(lo) || Decimal::fromInt(hi) < d)
                throw valueError("");
            return Value::number(d.toString());
        }
        if (type->unsized)
            return v;
        const bool integer = name == "INTEGER" || name == "INT" || name == "SMALLINT";
        const bool decimal = name == "NUMBER" || name == "DECIMAL" || name == "DEC" || name == "NUMERIC";
        if (!integer && !(decimal && !type->precision.empty()))
            return v;
        // NUMBER(p) has scale 0, as DECIMAL and NUMERIC without one do.
        const int64_t precision = integer ? 38 : sizeOf(type->precision, 38);
        const int64_t scale = integer ? 0 : sizeOf(type->scale, 0);
        const Decimal d = Decimal::parse(v.text).round(int(scale));
        // At most p - s digits before the point (after as many zeros when s > p).
        if (!d.isZero() && d.exponent() > precision - scale)
            throw valueError(": number precision too large");
        return Value::number(d.toString());
    }
    // A number held as text is as long as its digits.
    if (v.kind != ValueKind::Text && v.kind != ValueKind::Number)
        return v;
    if (!fixed && !varying)
        return v;
    if (type->unsized || (varying && type->length.empty()))
        return v;
    const int64_t limit = sizeOf(type->length, 1);
    const bool byChars = type->charUsed || name == "NCHAR" || name == "NVARCHAR2";
    const size_t size = byChars ? characters(v.text) : v.text.size();
    if (int64_t(size) > limit)
        throw valueError(": character string buffer too small");
    // CHAR(n) holds n: what is shorter is padded with blanks; it compares
    // as CHAR does, blank-padded with other CHAR values and literals.
    if (fixed) {
        if (v.kind == ValueKind::Number)
            v = Value::fromText(v.text);
        if (int64_t(size) < limit)
            v.text.append(size_t(limit) - size, ' ');
        v.blankPadded = true;
    }
    return v;
}

} // namespace vnsim::plsqlrun
