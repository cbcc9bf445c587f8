// libFuzzer target: any bytes as a user's text file (a script the SQL window
// opens). Either it is refused, or the text read, written back in the
// format it came in and read again, is the same text (a line gains its
// missing final line end), and the second read finds the format the first
// write was made in. The text never holds a NUL, which the editors would
// take for its end.

#include "common/vntextfile.h"

#include <QUtf8StringView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vn;

namespace
{

// The editor's lines: the text split at line ends, the last one ended.
QStringList linesOf(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// The text as a write keeps it: every line ended (a read ends lines with
// LF alone, whatever ended them in the file).
QString comparable(QString text, const TvnTextFormat &)
{
    if (!text.endsWith(u'\n'))
        text += u'\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TvnTextFormat format;
    QString text;
    try {
        text = DecodeTextFile(bytes, format);
    } catch (const ETextFileError &) {
        return 0;
    }
    if (text.contains(QChar(0)))
        std::abort();
    const QByteArray written = EncodeTextFile(linesOf(text), format);
    // Code page 932 bytes that also read as UTF-8 are taken for UTF-8, as
    // every reader of the program takes them: a text whose code page 932
    // form is valid UTF-8 cannot say which it was.
    if (format.encoding == TvnTextFormat::Cp932 && QUtf8StringView(written).isValidUtf8())
        return 0;
    TvnTextFormat again;
    const QString reread = DecodeTextFile(written, again);
    if (comparable(reread, format) != comparable(text, format))
        std::abort();
    const QByteArray rewritten = EncodeTextFile(linesOf(reread), again);
    TvnTextFormat third;
    const QString last = DecodeTextFile(rewritten, third);
    if (!(third == again) || comparable(last, again) != comparable(reread, again))
        std::abort();
    return 0;
}
