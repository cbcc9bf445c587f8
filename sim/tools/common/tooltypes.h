#pragma once
// A column's type spelled from the dictionary, as DESCRIBE shows it and
// CREATE TABLE takes it.

#include <string>

namespace vnsim::tools {

// A column's type as DESCRIBE and CREATE TABLE spell it, from the
// dictionary's DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE,
// CHAR_LENGTH and CHAR_USED (empty for NULL).
inline std::string columnTypeText(const std::string &type, const std::string &len, const std::string &prec,
                                  const std::string &scale, const std::string &chars, const std::string &used)
{
    if (type == "VARCHAR2" || type == "CHAR") {
        if (used == "C")
            return type + "(" + chars + " CHAR)";
        return type + "(" + len + ")";
    }
    if (type == "NVARCHAR2" || type == "NCHAR")
        return type + "(" + (chars.empty() ? len : chars) + ")";
    if (type == "RAW")
        return "RAW(" + len + ")";
    if (type == "NUMBER") {
        if (prec.empty())
            return scale.empty() ? "NUMBER" : scale == "0" ? "NUMBER(38)" : "NUMBER(38," + scale + ")";
        if (scale.empty() || scale == "0")
            return "NUMBER(" + prec + ")";
        return "NUMBER(" + prec + "," + scale + ")";
    }
    if (type == "FLOAT")
        return prec.empty() ? "FLOAT" : "FLOAT(" + prec + ")";
    return type;
}

} // namespace vnsim::tools
