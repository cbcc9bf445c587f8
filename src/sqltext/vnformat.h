#pragma once

// Layout of SQL and PL/SQL text by the user's formatting settings, and the
// removal of identifier quotes.

#include "common/vnsettings.h"

#include <QString>
#include <QStringView>

namespace vn {

// Lays out SQL and PL/SQL text. Only white space and, where the settings ask,
// the letter case of words outside comments and quoted text change: every
// token, literal and comment of the input is in the output, in order, and
// formatting the output again gives the same text. Literals and quoted
// names keep every character, their line breaks too. The line breaks of the
// layout, and those between the lines of a comment, are written in the
// text's own style: CR LF when its first line break outside literals and
// quoted names (without one, inside) is CR LF or a lone CR, else LF.
QString FormatSQL(QStringView text, const TFormatOption &option);

// The same with the process-wide "FORMAT" settings.
QString FormatSQL(QStringView text);

// A name that starts with a double quote loses its enclosing quotes, doubled
// inner quotes become single and everything after the closing quote is
// dropped; any other name is returned unchanged.
QString UnquoteIdentifier(const QString &name);

} // namespace vn
