#pragma once
// The loader's control file: the LOAD DATA statement with its CHARACTERSET,
// BYTEORDER and BYTEORDERMARK, INFILE (and the "str" record terminator of
// its processing string), CONCATENATE and CONTINUEIF, NULLIF, BADFILE,
// DISCARDFILE, load method,
// PRESERVE BLANKS, INTO TABLE with WHEN, FIELDS TERMINATED BY / [OPTIONALLY] ENCLOSED
// BY, TRAILING NULLCOLS and the field list (POSITION, FILLER, CHAR, DATE and TIMESTAMP
// masks, numeric EXTERNAL types, CONSTANT, SQL strings, a field's own
// delimiters and PRESERVE BLANKS), OPTIONS (...) ahead of it and the data
// after BEGINDATA.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnsim::tools
{

// CHAR fields without a length take at most this many bytes.
constexpr size_t kDefaultCharLength = 255;

// A control file the loader cannot take; what() holds the loader's lines
// ("SQL*Loader-350: Syntax error at line 3.\nExpecting ...").
struct ControlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A NULLIF condition: the field it names compared with a string, or
// with BLANKS (no text), by = or by != / <>.
struct FieldCondition {
    std::string field;
    bool equal = true;
    std::optional<std::string> text;
};

// POSITION(start[:end]) in bytes of the record, 1 the first; POSITION(*[+n])
// right after the previous field, n bytes on.
struct FieldPosition {
    bool relative = false;
    long start = 0;
    long end = 0; // 0: not given
};

struct LoadField {
    std::string name; // column or filler name as the table knows it
    std::optional<FieldPosition> position;
    bool filler = false;
    std::string type = "CHAR"; // CHAR, DATE, TIMESTAMP, INTEGER, DECIMAL, FLOAT
    long length = 0;           // CHAR(n) / DATE(n); 0 when not given
    std::string mask;          // DATE / TIMESTAMP mask
    std::optional<std::string> constant;
    // RECNUM, SYSDATE, SEQUENCE or EXPRESSION (its SQL string's value): a
    // value the loader makes, read from no field of the record. SEQUENCE starts at `sequenceStart`, or after the
    // column's MAX or the table's COUNT of rows (`sequenceFrom`), and grows
    // by `sequenceStep` with each record.
    std::string generated;
    long long sequenceStart = 1, sequenceStep = 1;
    std::string sequenceFrom;
    std::string expression; // SQL string; ":name" refers to a field
    // The field's own delimiters: TERMINATED BY a string or WHITESPACE,
    // [OPTIONALLY] ENCLOSED BY [AND]; none given, the FIELDS clause's.
    std::optional<std::string> terminator;
    bool whitespace = false;
    std::optional<std::string> enclosure;
    std::optional<std::string> closing;
    bool optionallyEnclosed = false;
    std::optional<bool> preserveBlanks;   // [NO] PRESERVE BLANKS of its own
    std::optional<FieldCondition> nullif; // when it holds, the column is NULL
};

// CONTINUEIF: when a physical record goes on in the next one. THIS and
// NEXT compare the bytes start..end of this record or the next (end 0: as
// many as the string has); LAST compares the record's last non-blank
// characters. Without PRESERVE the compared characters are no part of the
// logical record.
struct Continuation {
    enum class Kind { This, Next, Last } kind = Kind::This;
    bool preserve = false;
    long start = 0, end = 0;
    bool equal = true;
    std::string text;
};

// The logical records that physical records make under CONCATENATE n
// (0: none) or CONTINUEIF (none: each physical record is one).
std::vector<std::string> logicalRecords(std::vector<std::string> physical, long concatenate,
                                        const std::optional<Continuation> &continueIf);

struct ControlFile {
    std::vector<std::pair<std::string, std::string>> options; // OPTIONS (KEY=value)
    // The data file's character set as written; empty: the session's.
    std::string characterset;
    std::optional<bool> bigEndian; // BYTEORDER of UTF-16 data
    bool checkByteOrderMark = true; // BYTEORDERMARK CHECK / NOCHECK
    std::string infile; // empty: none named; "*": the data after BEGINDATA
    // The stream record format's terminator ("str" in the file's processing
    // string); none: records are lines.
    std::optional<std::string> recordTerminator;
    long concatenate = 0; // CONCATENATE n: every n physical records are one
    std::optional<Continuation> continueIf;
    std::string badfile, discardfile;
    std::optional<long long> discardmax;
    std::string method = "INSERT"; // INSERT, APPEND, REPLACE, TRUNCATE
    std::string owner;             // empty: the loading user
    std::string table;
    // FIELDS TERMINATED BY: a string, or WHITESPACE (no string); none when
    // the FIELDS clause names only an enclosure. A control file without a
    // FIELDS clause ends its fields at commas.
    std::optional<std::string> terminator = ",";
    // FIELDS was given. Without it a field of a length or a POSITION is
    // read at a fixed place.
    bool fieldsClause = false;
    bool whitespace = false;
    std::optional<std::string> enclosure;
    std::optional<std::string> closing; // AND '<closing>' when it differs
    bool optionallyEnclosed = false;
    bool preserveBlanks = false;
    bool trailingNullcols = false;
    // WHEN: every condition must hold for a record to be loaded; a record
    // failing one is discarded.
    std::vector<FieldCondition> when;
    std::vector<LoadField> fields;
    std::string inlineData; // after BEGINDATA
};

// The text a hexadecimal string's bytes stand for in the data file's
// character set (the CHARACTERSET named, empty for the session's); none
// when they are no whole characters of it.
using HexText =
    std::function<std::optional<std::string>(const std::string &charset, const std::string &bytes)>;

// `hexText` empty: a hexadecimal string is its bytes.
ControlFile parseControlFile(const std::string &text, const HexText &hexText = {});

} // namespace vnsim::tools
