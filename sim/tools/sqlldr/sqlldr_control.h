#pragma once
// The loader's control file: the LOAD DATA statement with its INFILE (and
// the "str" record terminator of its processing string), NULLIF,
// BADFILE, DISCARDFILE, load method, INTO TABLE, FIELDS TERMINATED BY /
// OPTIONALLY ENCLOSED BY, TRAILING NULLCOLS and the field list (FILLER,
// CHAR, DATE and TIMESTAMP masks, numeric EXTERNAL types, CONSTANT, SQL
// strings), OPTIONS (...) ahead of it and the data after BEGINDATA.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnsim::tools
{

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

struct LoadField {
    std::string name; // column or filler name as the table knows it
    bool filler = false;
    std::string type = "CHAR"; // CHAR, DATE, TIMESTAMP, INTEGER, DECIMAL, FLOAT
    long length = 0;           // CHAR(n) / DATE(n); 0 when not given
    std::string mask;          // DATE / TIMESTAMP mask
    std::optional<std::string> constant;
    std::string expression;                // SQL string; ":name" refers to a field
    std::optional<std::string> terminator; // the field's own TERMINATED BY
    std::optional<std::string> enclosure;  // the field's own OPTIONALLY ENCLOSED BY
    std::optional<FieldCondition> nullif;  // when it holds, the column is NULL
};

struct ControlFile {
    std::vector<std::pair<std::string, std::string>> options; // OPTIONS (KEY=value)
    std::string infile; // empty: none named; "*": the data after BEGINDATA
    // The stream record format's terminator ("str" in the file's processing
    // string); none: records are lines.
    std::optional<std::string> recordTerminator;
    std::string badfile, discardfile;
    std::optional<long long> discardmax;
    std::string method = "INSERT"; // INSERT, APPEND, REPLACE, TRUNCATE
    std::string owner;             // empty: the loading user
    std::string table;
    std::string terminator = ","; // "" for WHITESPACE
    bool whitespace = false;
    std::optional<std::string> enclosure;
    std::optional<std::string> closing; // AND '<closing>' when it differs
    bool trailingNullcols = false;
    std::vector<LoadField> fields;
    std::string inlineData; // after BEGINDATA
};

ControlFile parseControlFile(const std::string &text);

} // namespace vnsim::tools
