// libFuzzer target: any bytes as a net service names file. Only the reader's
// own error may come out; every name given is a name of the text, in the
// order of the text; and what cannot change the entries (a comment line in
// front, CR LF for LF) does not change them.

#include "access/dberror.h"
#include "access/odoraDatabase.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace vn::access;

namespace
{

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'#' || c == u'$' || c == u'_' || c == u'.' || c == u'-';
}

// The names, or none when the reader refused the text.
std::optional<QStringList> parse(const QString &text)
{
    try {
        return OCIParseServiceNames(text);
    } catch (const vn::db::EDatabaseError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> names = parse(text);
    if (names) {
        qsizetype from = 0;
        for (const QString &name : *names) {
            if (name.isEmpty() || !name.at(0).isLetterOrNumber())
                std::abort();
            for (QChar c : name)
                if (!isNameChar(c))
                    std::abort();
            // A whole name of the text, not a piece of a longer one (a name
            // starts with a letter or a digit, so a "-" or "." before it is
            // not part of it).
            qsizetype at = from;
            for (;; ++at) {
                at = text.indexOf(name, at);
                if (at < 0)
                    std::abort();
                const qsizetype end = at + name.size();
                if ((at == 0 || !text.at(at - 1).isLetterOrNumber()) &&
                    (end == text.size() || !isNameChar(text.at(end))))
                    break;
            }
            from = at + name.size();
        }
    }
    QString crlf = text;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    if (parse(crlf) != names)
        std::abort();
    if (parse(QStringLiteral("# leading comment (\n") + text) != names)
        std::abort();
    return 0;
}
