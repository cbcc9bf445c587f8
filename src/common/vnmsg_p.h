#pragma once

// The message dialog's text rules, open to their tests.

#include <QString>

namespace vn
{

// The line with a word joiner (U+2060) between the letters of each Japanese
// phrase, so that wrapping breaks only between phrases.
QString KeepJapanesePhrasesTogether(const QString &line);

} // namespace vn
