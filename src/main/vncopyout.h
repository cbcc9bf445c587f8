#pragma once

// The clipboard output of the list windows (dependency matrix, comment
// check): the separator question and the text put on the clipboard.

#include <QChar>

#include <optional>

class QString;

namespace vn
{

// The separator of a clipboard output: the stored choice (PasteColumn, 1 a
// comma, 0 a tab), asked first when PasteDialog is on, the answer stored
// back. Nothing when the user declined.
std::optional<QChar> AskCopySeparator();

// Puts the text on the clipboard (replacing what was there: the user asked
// for it) and says so.
void PutCopyText(const QString &text);

} // namespace vn
