#pragma once

// The script files the SQL window and the script execution window open:
// read as every user's text file is read (common/vntextfile.h), several
// joined into one text within one size bound. No window here.

#include "common/vntextfile.h"

#include <QString>
#include <QStringList>

namespace vn::sqlwindow
{

// The files together, not each one.
inline constexpr qint64 MaxScriptFileSize = MaxTextFileSize;

using TScriptFormat = TvnTextFormat;

// The text of script files joined in the given order (a line break put
// between two where the first lacks one), with LF line ends; `format`
// becomes the first file's (and stays as it was on a failure). Throws
// ETextFileError naming the file when one cannot be read or shown whole, or
// when the files together pass MaxScriptFileSize (nothing is read whole
// beyond it).
QString ReadScriptFiles(const QStringList &files, TScriptFormat &format);

} // namespace vn::sqlwindow
