#pragma once

// The one reading of a user's text file (a script, a template, a control
// file, a word list) and its writing back: decoded as it was written, shown
// whole or refused, and saved in the encoding and line ends it came in.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vn
{

// Far beyond any text typed by hand, and still one the editors show
// without a wait.
inline constexpr qint64 MaxTextFileSize = qint64(16) << 20;

// How a file's text was written.
struct TvnTextFormat
{
    // UTF-16 files start with their byte-order mark, which a save keeps.
    enum Encoding { Utf8, Utf8Bom, Cp932, Utf16Le, Utf16Be };
    // The line end every line of the file has, or Mixed where they differ.
    enum LineEnd { CrLf, Lf, Cr, Mixed };
    Encoding encoding = Utf8;
    LineEnd lineEnd = CrLf;
    // A Mixed file's line ends, line by line; a line past them ends as the
    // first one does. Empty for the others.
    QList<LineEnd> ends;
    bool operator==(const TvnTextFormat &) const = default;
};

// A text file that cannot be read, or cannot be shown whole; the message,
// in the user's language, names the file where one is known.
class ETextFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One file's bytes decoded, with LF line ends (CR LF, LF and a lone CR each
// end a line); `format` becomes the one it was in, a file of one line
// taking CR LF. UTF-16 little- or big-endian by its byte-order mark, UTF-8 with or
// without one, else code page 932. Refused (ETextFileError, the message
// naming no file) when the text could not be shown and saved whole: a NUL
// byte outside UTF-16 (a binary file), a NUL character, UTF-16 that is cut
// or malformed, bytes that none of the encodings reads; `format` then stays.
QString DecodeTextFile(const QByteArray &bytes, TvnTextFormat &format);

// The lines in the format, each ending in its line end (a Mixed format's
// line by line). Text that code page 932 cannot hold is written as UTF-8
// rather than lost.
QByteArray EncodeTextFile(const QStringList &lines, const TvnTextFormat &format);
// The lines joined as EncodeTextFile writes them, before the encoding.
QString TextWithLineEnds(const QStringList &lines, const TvnTextFormat &format);

// Reads and decodes a file of at most `room` bytes (nothing is read whole
// beyond it); `size`, when given, receives its size. Throws ETextFileError
// naming the file.
QString ReadTextFile(const QString &path, TvnTextFormat &format, qint64 room = MaxTextFileSize,
                     qint64 *size = nullptr);

// Writes the bytes through the one checked writer (platform/filewriter.h):
// a new file beside it that then takes the name, so that a write that fails
// leaves the old file whole; a link written through, a read-only file
// refused. Throws ETextFileError naming the file and saying why.
void WriteTextFile(const QString &path, const QByteArray &bytes);

} // namespace vn
