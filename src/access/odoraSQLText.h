#pragma once

// The one rule that decides whether a statement text is a PL/SQL unit, and
// the clean-up of a text before it goes to the server. The query component
// and the editor's script splitter both use it.

#include <QString>
#include <QStringList>

namespace vn::access
{

// How a statement ends, by its leading keywords (after blanks and comments):
// DECLARE, BEGIN or a "<<label>>" start a block, and so does CREATE [OR
// REPLACE] [EDITIONABLE | NONEDITIONABLE | EDITIONING] followed by PROCEDURE,
// FUNCTION, PACKAGE, TRIGGER or TYPE; CREATE ... JAVA and CREATE AND ... end
// at a "/" line only; anything else is plain SQL. Unknown while the words
// that decide are not all there yet.
enum class TOCIStatementUnit { Unknown, Sql, Block, SlashOnly };

TOCIStatementUnit OCIStatementUnitOf(const QString &text);
// The same decision over the leading words already read, upper-cased (the
// script splitter reads them itself, past quotes it knows of).
TOCIStatementUnit OCIStatementUnitOfWords(const QStringList &words);

// A block or a unit ending at a "/" line.
bool OCIIsPLSQLText(const QString &text);

// The text as it goes to the server: no CR before a LF outside literals and
// quoted names (their values never change), at most one trailing LF, and,
// unless it is PL/SQL, one final ";" of the code (only white space and
// comments after it) removed. Words further in (a column named TYPE, a CASE
// ... END) do not make a text PL/SQL.
QString OCICleanSQLText(const QString &text);

} // namespace vn::access
