#pragma once
// Byte-level forms of the external data types that the engine has no use
// for: the 7-byte SQLT_DAT date and UTF-8 character counting.

#include "engine/engine.h"
#include "platform/ocidecl.h"

#include <string>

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

namespace vnsim::oci {

// Client character sets. The database keeps AL32UTF8; a client in another
// set sends and receives its own bytes, and a character it cannot hold
// arrives as '?'.
inline constexpr ub2 kAL32UTF8 = 873;
// The id of an Oracle character set name (any case); 0 when unknown.
ub2 charsetIdOf(std::string_view name);
// The client character set NLS_LANG names (language_territory.charset):
// US7ASCII when it is unset or names no character set; nullopt when it names
// one that is unknown (ORA-12705).
std::optional<ub2> nlsLangCharset();
// A set an environment may speak (not the UTF-16 ones, which only name
// what a file or a conversion holds).
bool knownCharset(ub2 id);
// A set the client can convert from and into.
bool convertibleCharset(ub2 id);
// Its Oracle name; null when unknown.
const char *charsetNameOf(ub2 id);
// Bytes per character at most.
int charsetMaxWidth(ub2 id);
// Database text (UTF-8) as the client's bytes, and back.
std::string toClientText(std::string_view utf8, ub2 charset);
// Whether database text is already the client's bytes as it stands (a
// client in UTF-8, or ASCII text to a set that keeps ASCII), so that a fetch
// can hand it out without a converted copy.
bool clientTextAsIs(std::string_view utf8, ub2 charset);
std::string fromClientText(std::string_view bytes, ub2 charset);
// Text of one set in another, by way of UTF-8.
std::string convertText(std::string_view bytes, ub2 from, ub2 to);

} // namespace vnsim::oci
