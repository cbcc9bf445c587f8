#pragma once
// How Oracle values live in SQLite. NUMBER, DATE, TIMESTAMP and RAW are
// blobs with a one-byte tag whose bytes sort as the values do, so that
// ORDER BY, GROUP BY, DISTINCT, MIN/MAX and unique indexes work natively;
// character data is TEXT (never empty: '' is NULL). Operators and functions
// are our own SQLite functions working on these encodings.

#include "engine/types/datetime.h"
#include "engine/engine.h"
#include "engine/types/number.h"

#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnsim {

// A value during evaluation.
struct V {
    ValueKind kind = ValueKind::Null;
    Decimal num;
    std::string str; // Text, Raw
    Date date;       // Date, Timestamp
    bool binary = false; // Lob: BLOB content (else CLOB text)
    bool padded = false; // Text from a CHAR bind
    // Intervals: num holds months (YEAR TO MONTH) or seconds (DAY TO
    // SECOND); the precisions decide the digits of their text.
    int8_t lead = 0, frac = 0;
    double fp = 0; // BinaryFloat (held as a float's value) and BinaryDouble
    bool isNull() const { return kind == ValueKind::Null; }
};

V fromSqlite(sqlite3_value *v);
// A stored blob (tag byte and body) as a value.
V decodeBlob(const unsigned char *p, int n);
void toSqlite(sqlite3_context *ctx, const V &v);
std::string encodeNumber(const Decimal &d);
// encodeNumber(Decimal::fromInt(v)) into out, reusing its storage.
void encodeInteger(int64_t v, std::string &out);
// A NUMBER that is exactly m * 10^e: most stored numbers are one with
// |m| below 10^18, and +, -, * and an exact / on them need no Decimal.
struct SmallNumber {
    int64_t m = 0;
    int e = 0;
};
// The number of a stored blob ("N" and its sort key) with at most 18 digits;
// none for any other blob, or bytes that are not as encodeNumber writes them.
std::optional<SmallNumber> smallNumberOf(const unsigned char *p, size_t n);
// a op b (+ - * /) when the exact result is a SmallNumber within NUMBER's
// range, so that Decimal's arithmetic would give the same value; none when
// it may not (an overflow of 64 bits, a quotient that does not come out
// exact, division by zero, an exponent near the ends of the range).
std::optional<SmallNumber> smallArithmetic(SmallNumber a, SmallNumber b, char op);
// A number's text in its plain form (an optional '-', digits, an optional
// point and digits), as a client binds it, with at most 18 digits from the
// first that is not zero; none for anything else (blanks, '+', exponents),
// which Decimal::parse reads.
std::optional<SmallNumber> smallNumberOfText(std::string_view text);
// encodeNumber's bytes for v (which smallArithmetic or smallNumberOf gave)
// into out; their count.
constexpr size_t kSmallNumberBytes = 24;
size_t encodeSmallNumber(const SmallNumber &v, unsigned char *out);
// A DATE 'D', a TIMESTAMP 'T' by its fields; a WITH TIME ZONE value 'Z' by
// its instant in UTC, then its zone; a WITH LOCAL TIME ZONE value 'U' by its
// instant in UTC. So each sorts by its instant.
std::string encodeDate(const Date &d, bool timestamp = false);
std::string encodeRaw(const std::string &bytes);
// A LOB value stored in its row: "L" + text for CLOB, "M" + bytes for BLOB;
// the tag alone is an empty LOB, which is not NULL.
std::string encodeLob(const std::string &content, bool binary);
void bindValue(sqlite3_stmt *st, int index, const Value &v);
Value toValue(const V &v);
V fromValue(const Value &v);
V columnV(sqlite3_stmt *st, int col);
// The value as SQLite hands it back after holding it (its stored form read
// again), for what passes a value on without SQLite in between.
V asStored(const V &v);
// toValue(columnV(st, col)) into out, re-using out's storage: the fetch path.
void readColumn(sqlite3_stmt *st, int col, Value &out);
// A value as SQLite holds it (a column's, or a copy of one) into out.
void readStoredValue(sqlite3_value *sv, Value &out);
V numberV(const Decimal &d);
V textV(std::string s);
V dateV(const Date &d);
// RAW bytes as a value (none: NULL, as Oracle has no empty RAW).
V rawV(std::string bytes);
// Code point cp in UTF-8 at the end of out.
void appendUtf8(std::string &out, uint32_t cp);

// Bytes as upper-case hex text (RAWTOHEX).
std::string hexOf(const std::string &bytes);
// A hex blob literal for SQL text.
std::string blobLiteral(const std::string &bytes);

// The NLS settings ALTER SESSION changes that values are read and shown by.
// Only the settings the server's default territory and language have are
// taken (others are refused), so the names and sort are always AMERICAN's.
struct SessionNls {
    NumericChars numeric;
    std::string language = "AMERICAN", territory = "AMERICA", dateLanguage = "AMERICAN";
    std::string sort = "BINARY", comp = "BINARY";
};

// Per-connection state the functions need (the session's NLS settings...).
struct FnHost {
    virtual ~FnHost() = default;
    SessionNls nls;
    virtual std::string fnUser() const = 0;
    virtual int64_t fnUid() const = 0;
    virtual std::string fnSchema() const = 0;
    virtual std::string fnDateFormat() const = 0;
    // NLS_TIMESTAMP_FORMAT, or NLS_TIMESTAMP_TZ_FORMAT when zoned.
    virtual std::string fnTimestampFormat(bool zoned) const
    {
        return zoned ? "DD-MON-RR HH.MI.SSXFF AM TZR" : "DD-MON-RR HH.MI.SSXFF AM";
    }
    virtual int fnSid() const = 0;
    virtual std::string fnContext(const std::string &ns, const std::string &key) const = 0;
    virtual Decimal fnNextval(const std::string &seq) = 0;
    virtual Decimal fnCurrval(const std::string &seq) = 0;
    virtual int fnVersion() const = 0; // V of the profile, for texts that changed
    // The session's time zone (ALTER SESSION SET TIME_ZONE).
    virtual TimeZone fnTimeZone() const { return databaseTimeZone(); }
    // The moment SYSDATE, SYSTIMESTAMP and the CURRENT_ values read: one
    // for each run of a statement, however long it reads.
    virtual Date fnStatementTime() const { return currentTimestamp(); }
    // A stored function called from SQL: name is "OWNER.UNIT[.MEMBER]".
    virtual V fnCallStored(const std::string &name, const std::vector<V> &args)
    {
        (void)args;
        throw oraError(904, {"\"" + name + "\""});
    }
    // A row trigger firing (vn_fire): owner, trigger, event, row id, then
    // the row's old and new column values.
    virtual V fnFireTrigger(const std::vector<V> &args)
    {
        (void)args;
        return V();
    }
};

// Conversions with the session's rules (ORA-01722, ORA-018xx). A text
// converts to a number with the decimal character of the session whose
// function call runs on this thread.
Decimal toNumber(const V &v);
// Set for the length of each call of a function, for the conversions it
// makes, once any session has changed its characters (until then every
// session has '.,'); outside a call a text reads with '.'.
NumericChars setCallingSessionNumeric(NumericChars nc);
NumericChars callingSessionNumeric();
extern std::atomic<bool> numericCharsChanged;
class CallingSession {
public:
    explicit CallingSession(const FnHost &host)
        : active_(numericCharsChanged.load(std::memory_order_relaxed))
    {
        if (active_)
            saved_ = setCallingSessionNumeric(host.nls.numeric);
    }
    ~CallingSession()
    {
        if (active_)
            setCallingSessionNumeric(saved_);
    }
    CallingSession(const CallingSession &) = delete;
    CallingSession &operator=(const CallingSession &) = delete;

private:
    bool active_;
    NumericChars saved_;
};
// The settings of TO_CHAR's and TO_NUMBER's third argument
// ('NLS_NUMERIC_CHARACTERS = '',.''', 'NLS_DATE_LANGUAGE = AMERICAN') over
// the session's (ORA-12702 for a text that is none).
SessionNls nlsArgument(const std::string &text, const SessionNls &session);
// Checks an NLS_LANGUAGE / NLS_DATE_LANGUAGE, NLS_TERRITORY, NLS_SORT or
// NLS_COMP value (upper case): ORA-12705 for a name the server does not
// know, ORA-03001 for a real one whose rules are not modelled.
void checkNlsValue(const std::string &param, const std::string &value, int unknownCode = 12705);
// An NLS_NUMERIC_CHARACTERS value: two distinct characters, neither a digit,
// a sign, '<' nor '>' (ORA-12705 otherwise, or unknownCode).
NumericChars numericCharsOf(const std::string &value, int unknownCode = 12705);
std::string toText(const V &v, const FnHost &host);
// A value's date and time without a zone (a local one's in the session's).
Date toDate(const V &v, const FnHost &host);
int compareV(const V &a, const V &b, const FnHost &host); // both non-null

// Registers every vn_ function on a connection.
void registerFunctions(sqlite3 *db, FnHost *host);
// A vn_ function's computation, for a caller that holds the arguments as
// values already and needs no SQLite between them (PL/SQL's expressions):
// the answer and the errors the SQL function gives over the same values.
// Null for a name the table of functions lacks.
struct BuiltinFunction;
const BuiltinFunction *builtinFunction(const std::string &sqlName);
// Its value over args, each as fromSqlite reads a value; a condition's as
// SQLite holds it (1, 0 or NULL). Throws OraError as the call would fail.
V callBuiltin(const BuiltinFunction &f, FnHost &host, const std::vector<V> &args);
// terms[0] ops[0] terms[1] ... (foldop's codes) folded left to right, each
// step as the operator's function answers it: what foldChain's SQL gives.
V foldOperatorChain(FnHost &host, const std::string &ops, std::vector<V> terms);
// UTL_RAW's members (sql/utlraw.cpp), registered with the others.
void registerUtlRaw(sqlite3 *db, FnHost *host);
// The operator chains folded in one call (sql/chainfold.cpp).
void registerFoldFunctions(sqlite3 *db, FnHost *host);
// HEXTORAW of a text (ORA-01465 for a character that is no hex digit).
V rawFromHex(const std::string &hex);

// The column conversion used by INSERT and UPDATE: spec is
// "type|size|precision|scale|charUsed|name", name is "SCHEMA"."T"."C".
V convertForColumn(const V &v, const std::string &spec, const FnHost &host);
// A column's type as that spec gives it; none for a shorter text.
struct ColumnSpec {
    int type = 0;
    int64_t size = 0;
    int prec = 0, scale = 0;
    bool charUsed = false;
    std::string_view name; // points into the column type's text
};
std::optional<ColumnSpec> parseColumnSpec(std::string_view spec);
// The column conversion keeps a value (SQLite's type and bytes) as it
// stands: a number that NUMBER(p, s) would neither round nor refuse, a DATE
// into a DATE, text within a VARCHAR2's length.
bool storedAsIs(const ColumnSpec &c, int sqliteType, const void *data, int64_t bytes);

// Extended ROWID text of (data object id, row number).
std::string makeRowid(int64_t objectId, int64_t row);
bool parseRowid(const std::string &text, int64_t &objectId, int64_t &row);

} // namespace vnsim
