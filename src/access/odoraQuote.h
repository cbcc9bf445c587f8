#pragma once

// The one quoting rule for names in generated SQL. It lives at the bottom of
// the program so that the access layer's own statements and every window's
// statements quote the same way.

#include <QString>
#include <QStringView>

#include <functional>

namespace vn::access
{

// Whether a word is reserved in Oracle SQL, so that it cannot stand bare as a
// name. Much shorter than the keywords an editor colours: NAME or TYPE are
// keywords but may name a column unquoted.
bool IsSqlReservedWord(QStringView word);

// A name that may stand bare: A-Z first, then A-Z, 0-9, "_", "$" or "#".
bool IsPlainIdentifier(const QString &name);

// One quoted identifier and nothing else: a quote at each end, at least one
// character between them and no quote or control character inside.
bool IsQuotedIdentifier(const QString &text);

// A name that is already one quoted identifier (blanks and control
// characters around it allowed) comes back unchanged. Otherwise the name
// stays bare only when it is a plain identifier, quoteAlways is off and
// isReserved (when given) does not claim it; everything else is quoted, with
// every double quote inside doubled. An empty name comes back empty.
QString OCIQuoteIdentifier(const QString &name, bool quoteAlways,
                           const std::function<bool(const QString &)> &isReserved);

} // namespace vn::access
