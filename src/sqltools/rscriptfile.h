#pragma once

// The script files the SQL window opens and saves: read within a size
// bound, decoded as the program's other readers decode (UTF-8, else code
// page 932), and written back in the encoding and line ends they came in.
// No window here.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vn::sqlwindow
{

// Far beyond any script typed by hand, and still a text the editor shows
// without a wait.
inline constexpr qint64 MaxScriptFileSize = qint64(16) << 20;

struct TScriptFormat
{
    enum Encoding { Utf8, Utf8Bom, Cp932 };
    Encoding encoding = Utf8;
    bool crlf = true;
    bool operator==(const TScriptFormat &) const = default;
};

// The text of script files joined in the given order (a line break put
// between two where the first lacks one), with LF line ends; `format` becomes the first file's (and stays as
// it was on a failure). Throws
// std::runtime_error naming the file when one cannot be read or the files
// together pass MaxScriptFileSize (nothing is read whole beyond it).
QString ReadScriptFiles(const QStringList &files, TScriptFormat &format);

// One file's bytes decoded; the format it was in.
QString DecodeScript(const QByteArray &bytes, TScriptFormat &format);
// The lines in the format, each ending in its line end. Text that code page
// 932 cannot hold is written as UTF-8 rather than lost.
QByteArray EncodeScript(const QStringList &lines, const TScriptFormat &format);

} // namespace vn::sqlwindow
