#pragma once
// Byte-level forms of the external data types that the engine has no use
// for: the 7-byte SQLT_DAT date and UTF-8 character counting.

#include "engine/engine.h"

#include <optional>
#include <string_view>

namespace vnsim::oci {

// The 7-byte SQLT_DAT form: century+100, year+100, month, day, hour+1,
// minute+1, second+1 (BC years count down from 100).
void encodeDat(const Date &d, unsigned char out[7]);
// nullopt for bytes that name no valid date.
std::optional<Date> decodeDat(const unsigned char in[7]);

// Number of characters of a UTF-8 text (malformed bytes count as one each).
size_t utf8Length(std::string_view s);
// Byte offset of the character with 0-based index n (size() when beyond).
size_t utf8Offset(std::string_view s, size_t n);
// Longest prefix of at most maxBytes bytes that does not split a character.
size_t utf8Fit(std::string_view s, size_t maxBytes);

} // namespace vnsim::oci
