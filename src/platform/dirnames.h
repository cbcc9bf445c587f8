#pragma once

// File names that a folder holds but that no path of the program can name.
// On Linux a name is bytes; the program speaks of files as UTF-8 text, and
// Qt's own listings leave out a name whose bytes are not UTF-8. A window
// that lists a folder says which names it cannot show.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vn
{

// The names in `folder` that are not UTF-8, sorted, each written with its
// stray bytes as \xNN. Empty where the system's names are text anyway, or
// the folder cannot be read.
QStringList UnnamableFileNames(const QString &folder);

// The bytes of a name as text: UTF-8 sequences as themselves, any other
// byte as \xNN.
QString EscapedFileName(const QByteArray &name);

} // namespace vn
