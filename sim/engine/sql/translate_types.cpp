// Type names (NUMBER(10,2), VARCHAR2(20 CHAR), INTERVAL DAY TO SECOND ...)
// as column types.
#include "engine/sql/translate_p.h"

namespace vnsim {

inline namespace translate_detail {
// Reads one interval field, an optional parenthesised precision, then an optional TO and a second
// field, moving p past everything it takes and throwing on the first token that does not fit. For
// example, DAY(2) TO SECOND(3) gives first Day, lead 2, last Second and frac 3.
IntervalQualifier parseIntervalQualifier(const std::vector<Token> &t, size_t &p)
{
    static const std::map<std::string, IntervalField> fields = {
        {"YEAR", IntervalField::Year}, {"MONTH", IntervalField::Month}, {"DAY", IntervalField::Day},
        {"HOUR", IntervalField::Hour}, {"MINUTE", IntervalField::Minute}, {"SECOND", IntervalField::Second}};
    auto field = [&]() {
        const Token &k = tokenAt(t, p);
        // Only identifier tokens are looked up in the table, so any other kind of token counts as
        // an unknown field.
        auto f = k.kind == Token::Ident ? fields.find(k.text) : fields.end();
        if (f == fields.end())
            throw oraError(30089, {}, k.pos);
        ++p;
        return f->second;
    };
    auto precision = [&]() {
        const Token &k = tokenAt(t, p);
        if (k.kind != Token::Number)
            throw oraError(30088, {}, k.pos);
        ++p;
        int64_t v = Decimal::parse(k.text).toInt64();
        // The text is parsed a second time so that a value such as 2.5 is rejected even though
        // toInt64 produced a number; accepted values run from 0 to kIntervalWidest.
        if (v < 0 || v > kIntervalWidest || !Decimal::parse(k.text).isInteger())
            throw oraError(30088, {}, k.pos);
        return int(v);
    };
    auto close = [&]() {
        if (!acceptIf(t, p, isOperator, ")"))
            throw oraError(907, {}, tokenAt(t, p).pos);
    };
    IntervalQualifier q;
    // With a single field, first and last are the same field, as in INTERVAL YEAR.
    q.first = q.last = field();
    if (acceptIf(t, p, isOperator, "(")) {
        q.lead = precision();
        // The comma form, as in SECOND(2,3), is read only when SECOND is the leading field.
        if (q.first == IntervalField::Second && acceptIf(t, p, isOperator, ","))
            q.frac = precision();
        close();
    }
    if (acceptIf(t, p, isKeyword, "TO")) {
        const size_t at = p;
        // The trailing field must come later than the leading one, SECOND cannot lead a range, and
        // year-month fields cannot pair with day-second fields. So DAY TO MONTH is rejected, and
        // the error points at MONTH.
        q.last = field();
        // The trailing field comes after the leading one, within its kind.
        if (q.last <= q.first || q.first == IntervalField::Second ||
            (q.first <= IntervalField::Month) != (q.last <= IntervalField::Month))
            throw oraError(30089, {}, t[at].pos);
        // Only a trailing SECOND takes a precision, and that precision is its fractional one.
        if (q.last == IntervalField::Second && acceptIf(t, p, isOperator, "(")) {
            q.frac = precision();
            close();
        }
    }
    return q;
}
} // namespace translate_detail

// Reads the type name at p and any arguments after it, and returns the column type. It leaves p
// past them and writes the canonical spelling to display when display is given.
ColType parseTypeName(const std::vector<Token> &t, size_t &p, std::string *display)
{
    // Indexes past the end are clamped to the last token, so lookahead never reads outside the
    // vector.
    auto tok = [&](size_t k) -> const Token & { return t[std::min(p + k, t.size() - 1)]; };
    auto isOp = [&](const char *o) { return tok(0).kind == Token::Op && tok(0).text == o; };
    auto num = [&]() -> int64_t {
        if (tok(0).kind != Token::Number)
            throw oraError(902, {}, tok(0).pos);
        return Decimal::parse(t[p++].text).toInt64();
    };
    if (tok(0).kind != Token::Ident)
        throw oraError(902, {}, tok(0).pos);
    std::string n = t[p++].text;
    ColType c;
    std::string shown = n;
    // A negative deflt means the length is required. allowChar lets CHAR or BYTE follow the number
    // and sets c.charUsed as a side effect. The range check from 1 to max applies to the default
    // as well.
    auto lengthArg = [&](int64_t deflt, int64_t max, bool allowChar) {
        int64_t len = deflt;
        if (isOp("(")) {
            ++p;
            len = num();
            if (allowChar && tok(0).kind == Token::Ident && (tok(0).text == "CHAR" || tok(0).text == "BYTE")) {
                c.charUsed = tok(0).text == "CHAR";
                ++p;
            }
            if (!isOp(")"))
                throw oraError(907, {}, tok(0).pos);
            ++p;
        } else if (deflt < 0) {
            throw oraError(906, {}, tok(0).pos);
        }
        if (len < 1 || len > max)
            throw OraError(910, "ORA-00910: specified length too long for its datatype", tok(0).pos);
        return len;
    };
    // The national character set is AL16UTF16: two bytes a character, within
    // the types' byte limits.
    if (n == "VARCHAR2" || n == "VARCHAR" || n == "NVARCHAR2") {
        c.type = type::Varchar2;
        int64_t len = lengthArg(-1, n == "NVARCHAR2" ? 2000 : 4000, n != "NVARCHAR2");
        if (n == "NVARCHAR2")
            c.charUsed = c.national = true;
        c.charLength = uint32_t(c.charUsed ? len : 0);
        // VARCHAR2(10 CHAR) gives charLength 10 and size min(4000, 40) = 40. NVARCHAR2(100) gives
        // size 200 at two bytes a character, and VARCHAR2(20) gives size 20.
        c.size = uint32_t(n == "NVARCHAR2" ? len * 2 : c.charUsed ? std::min<int64_t>(4000, len * 4) : len);
        shown = n + "(" + std::to_string(len) + (c.charUsed && n != "NVARCHAR2" ? " CHAR" : "") + ")";
    } else if (n == "CHAR" || n == "NCHAR" || n == "CHARACTER") {
        c.type = type::Char;
        int64_t len = lengthArg(1, n == "NCHAR" ? 1000 : 2000, n != "NCHAR");
        if (n == "NCHAR")
            c.charUsed = c.national = true;
        c.charLength = uint32_t(c.charUsed ? len : 0);
        c.size = uint32_t(n == "NCHAR" ? len * 2 : c.charUsed ? std::min<int64_t>(2000, len * 4) : len);
        // With no argument the length is 1, and the displayed form leaves out CHAR/BYTE semantics.
        shown = (n == "CHARACTER" ? "CHAR" : n) + "(" + std::to_string(len) + ")";
    } else if (n == "NUMBER" || n == "NUMERIC" || n == "DECIMAL" || n == "DEC") {
        c.type = type::Number;
        c.size = 22;
        // A bare NUMBER keeps scale -127, leaves precision unset, and is displayed simply as
        // NUMBER.
        c.scale = -127;
        if (isOp("(")) {
            ++p;
            if (isOp("*")) {
                ++p;
                // NUMBER(*) takes the widest precision, 38.
                c.precision = 38;
            } else
                c.precision = int16_t(num());
            c.scale = 0;
            if (isOp(",")) {
                ++p;
                bool neg = false;
                if (isOp("-")) {
                    neg = true;
                    ++p;
                }
                int64_t s = num();
                // The scale may be negative: NUMBER(8,-2) gives scale -2.
                c.scale = int8_t(neg ? -s : s);
            }
            if (!isOp(")"))
                throw oraError(907, {}, tok(0).pos);
            ++p;
            // Precision is checked only after the closing parenthesis has been consumed, so the
            // error position is the token after it.
            if (c.precision < 1 || c.precision > 38)
                throw oraError(1727, {}, tok(0).pos);
            // A zero scale is left out, so NUMBER(10,0) is displayed as NUMBER(10).
            shown = "NUMBER(" + std::to_string(c.precision) + (c.scale ? "," + std::to_string(c.scale) : "") + ")";
        } else if (n != "NUMBER") {
            // NUMERIC, DECIMAL or DEC written without arguments become precision 38, scale 0, and
            // keep their own name for display.
            c.precision = 38;
            c.scale = 0;
        }
    } else if (n == "INTEGER" || n == "INT" || n == "SMALLINT") {
        c.type = type::Number;
        c.size = 22;
        c.precision = 38;
        c.scale = 0;
        shown = "NUMBER(38)";
    } else if (n == "FLOAT") {
        c.type = type::Number;
        c.size = 22;
        // A bare FLOAT is displayed as FLOAT(126).
        c.precision = 126;
        c.scale = -127;
        if (isOp("(")) {
            ++p;
            c.precision = int16_t(num());
            if (!isOp(")"))
                throw oraError(907, {}, tok(0).pos);
            ++p;
        }
        shown = "FLOAT(" + std::to_string(c.precision) + ")";
    } else if (n == "DATE") {
        // DATE resets every field of c, not just the type and size.
        c = ColType{};
        c.type = type::Date;
        c.size = 7;
    } else if (n == "TIMESTAMP") {
        c.type = type::Timestamp;
        c.size = 11;
        // The default fractional precision is 6, so TIMESTAMP is displayed as TIMESTAMP(6).
        int64_t frac = 6;
        if (isOp("(")) {
            ++p;
            frac = num();
            ++p;
        }
        c.scale = int8_t(frac);
        shown = "TIMESTAMP(" + std::to_string(frac) + ")";
        // WITH LOCAL TIME ZONE keeps size 11, while WITH TIME ZONE raises it to 13.
        if (tok(0).kind == Token::Ident && tok(0).text == "WITH") {
            ++p;
            if (tok(0).text == "LOCAL") {
                ++p;
                c.type = type::TimestampLtz;
                shown += " WITH LOCAL TIME ZONE";
            } else {
                c.type = type::TimestampTz;
                c.size = 13;
                shown += " WITH TIME ZONE";
            }
            p += 2; // TIME ZONE
        }
    } else if (n == "RAW") {
        c.type = type::Raw;
        // RAW requires a length from 1 to 2000, and CHAR/BYTE are not accepted after it.
        c.size = uint32_t(lengthArg(-1, 2000, false));
        shown = "RAW(" + std::to_string(c.size) + ")";
    } else if (n == "LONG") {
        c.type = type::Long;
        c.size = 0;
        // LONG RAW is a two-word name; a plain LONG keeps the display LONG.
        if (tok(0).kind == Token::Ident && tok(0).text == "RAW") {
            ++p;
            c.type = type::LongRaw;
            shown = "LONG RAW";
        }
    } else if (n == "CLOB" || n == "NCLOB") {
        c.type = type::Clob;
        c.size = 4000;
        // An NCLOB differs from a CLOB here only in charUsed.
        c.charUsed = n == "NCLOB";
    } else if (n == "BLOB") {
        c.type = type::Blob;
        c.size = 4000;
    } else if (n == "BFILE") {
        c.type = type::BFile;
        c.size = 530;
    } else if (n == "ROWID" || n == "UROWID") {
        // ROWID and UROWID are stored as an 18-byte VARCHAR2 but are displayed under their own
        // name.
        c.type = type::Varchar2;
        c.size = 18;
        if (n == "UROWID" && isOp("(")) {
            p += 3;
        }
    } else if (n == "INTERVAL") {
        // Columns hold the two kinds whole: YEAR TO MONTH, DAY TO SECOND.
        const size_t at = p;
        // Only the two whole kinds pass. INTERVAL YEAR alone or DAY TO HOUR throws, pointing at
        // the first field.
        IntervalQualifier q = parseIntervalQualifier(t, p);
        const bool ym = q.first == IntervalField::Year && q.last == IntervalField::Month;
        if (!ym && !(q.first == IntervalField::Day && q.last == IntervalField::Second))
            throw oraError(905, {}, t[at].pos);
        c = intervalType(ym, q.lead, q.frac);
        shown = intervalTypeText(ym, q.lead, q.frac);
    } else if (n == "BINARY_FLOAT" || n == "BINARY_DOUBLE") {
        // The display text stays the name as written.
        c = binaryType(n == "BINARY_FLOAT");
    } else if (n == "MLSLABEL" || n == "XMLTYPE" || n == "NATIONAL" || n == "SYS") {
        // Oracle types this simulator does not store yet.
        throw oraError(3001, {}, t[p - 1].pos);
    } else {
        // p has already moved past the name, so p - 1 points the error at the unknown name itself.
        throw oraError(902, {}, t[p - 1].pos);
    }
    // Callers that do not need the display text pass a null pointer.
    if (display)
        *display = shown;
    return c;
}

} // namespace vnsim
