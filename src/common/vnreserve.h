#pragma once

// The built-in Oracle SQL and PL/SQL words that the editors colour, code
// assistance offers and the formatter re-cases.

#include <QStringList>
#include <QStringView>

#include <span>

namespace vn {

// The built-in words, upper case, in their fixed order ("ABS" ... "ZONE").
std::span<const char *const> BuiltinReservedWords();

// Appends every built-in word to the list in the fixed order; it neither
// clears, sorts nor removes duplicates.
void AddReservedWords(QStringList &list);

// Whether a word is one of the built-in words, without regard to (ASCII) case.
bool IsBuiltinReservedWord(QStringView word);

} // namespace vn
