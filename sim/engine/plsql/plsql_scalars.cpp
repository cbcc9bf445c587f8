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
