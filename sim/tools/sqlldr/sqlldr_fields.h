#pragma once
// A record's fields as the control file delimits them, by the rules Oracle
// documents for its loader: a terminator ends a field and two make an empty
// one, only TERMINATED BY WHITESPACE takes a run of whitespace as one;
// enclosures may be preceded by whitespace and doubled inside; optional
// enclosures that are absent drop the whitespace before the value (a
// whitespace terminator included, unless PRESERVE BLANKS keeps it); a
// terminated value keeps its trailing blanks, and one of whitespace only is
// no value unless it is enclosed or blanks are preserved.

#include "common/toolcommon_row.h"
#include "sqlldr/sqlldr_control.h"

#include <functional>
#include <string>
#include <vector>

namespace vnsim::tools
{

struct RecordFields {
    std::vector<Cell> values;  // by field; NULL for an empty value and constants
    std::vector<bool> present; // the record holds the field, empty or not
};

// Why a record cannot be read: the field and the loader's reason.
struct FieldError {
    std::string column;
    std::string why;
};

// The fields of `record` (text of the data file, as UTF-8); `dataBytes`
// tells a value's length in the data file, which CHAR(n) limits. False with
// `error` set when the record cannot be read.
bool splitRecord(const ControlFile &cf, const std::string &record,
                 const std::function<size_t(const std::string &)> &dataBytes, RecordFields &out,
                 FieldError &error);

} // namespace vnsim::tools
