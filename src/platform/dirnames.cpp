#include "platform/dirnames.h"

#include <QFile>

#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#endif

namespace vn
{

namespace
{

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
qsizetype Utf8SequenceAt(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

bool IsUtf8(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = Utf8SequenceAt(bytes, at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

} // namespace

QString EscapedFileName(const QByteArray &name)
{
    QString out;
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype n = Utf8SequenceAt(name, at);
        if (n == 0) {
            const auto stray = static_cast<unsigned char>(name[at]);
            out += QStringLiteral("\\x") +
                   QString::number(stray, 16).toUpper().rightJustified(2, u'0');
            ++at;
        } else {
            out += QString::fromUtf8(name.constData() + at, n);
            at += n;
        }
    }
    return out;
}

QStringList UnnamableFileNames(const QString &folder)
{
    QStringList out;
#ifndef Q_OS_WIN
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!IsUtf8(name))
            out << EscapedFileName(name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
#else
    Q_UNUSED(folder);
#endif
    return out;
}

} // namespace vn
