#include "common/vntextfile.h"

#include "common/vnsubtext.h"
#include "platform/filewriter.h"

#include <QFile>
#include <QStringDecoder>
#include <QUtf8StringView>
#include <QtEndian>

#include <algorithm>

namespace vn
{

namespace
{

[[noreturn]] void refuse(const QString &reason)
{
    throw ETextFileError(reason.toStdString());
}

const QString &nulReason()
{
    static const QString text = u"NUL 文字を含むため、テキストファイルとして読めません。"_qs;
    return text;
}

const QString &unknownReason()
{
    static const QString text =
        u"文字コードが UTF-8、UTF-16、シフトJIS のどれでもないため読めません。"_qs;
    return text;
}

// UTF-16 after its byte-order mark, every unit and surrogate pair checked:
// what is shown must be what a save writes back.
QString fromUtf16(QByteArrayView bytes, bool littleEndian)
{
    if (bytes.size() % 2 != 0)
        refuse(u"UTF-16 の文字が途中で切れているため読めません。"_qs);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar *out = text.data();
    const char *in = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i, in += 2)
        out[i] = QChar(littleEndian ? qFromLittleEndian<quint16>(in) : qFromBigEndian<quint16>(in));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            refuse(u"UTF-16 として正しくない文字を含むため読めません。"_qs);
    }
    return text;
}

QByteArray toUtf16(const QString &text, bool littleEndian)
{
    QByteArray out(2 * (text.size() + 1), Qt::Uninitialized);
    char *p = out.data();
    const auto put = [&](char16_t unit) {
        if (littleEndian)
            qToLittleEndian<quint16>(unit, p);
        else
            qToBigEndian<quint16>(unit, p);
        p += 2;
    };
    put(u'\uFEFF');
    for (QChar c : text)
        put(c.unicode());
    return out;
}

// The text with LF line ends; `format` takes the ends it had.
QString takeLineEnds(const QString &text, TvnTextFormat &format)
{
    QString out;
    out.reserve(text.size());
    QList<TvnTextFormat::LineEnd> ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            const bool pair = i + 1 < text.size() && text[i + 1] == u'\n';
            ends << (pair ? TvnTextFormat::CrLf : TvnTextFormat::Cr);
            i += pair ? 1 : 0;
        } else if (c == u'\n') {
            ends << TvnTextFormat::Lf;
        } else {
            out += c;
            continue;
        }
        out += u'\n';
    }
    format.ends.clear();
    format.lineEnd = ends.isEmpty() ? TvnTextFormat::CrLf : ends.first();
    if (std::any_of(ends.cbegin(), ends.cend(), [&](auto e) { return e != ends.first(); })) {
        format.lineEnd = TvnTextFormat::Mixed;
        format.ends = std::move(ends);
    }
    return out;
}

QString lineEndText(TvnTextFormat::LineEnd end)
{
    switch (end) {
    case TvnTextFormat::Lf:
        return QStringLiteral("\n");
    case TvnTextFormat::Cr:
        return QStringLiteral("\r");
    case TvnTextFormat::CrLf:
    case TvnTextFormat::Mixed:
        break;
    }
    return QStringLiteral("\r\n");
}

} // namespace

QString DecodeTextFile(const QByteArray &bytes, TvnTextFormat &format)
{
    TvnTextFormat found;
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        found.encoding = little ? TvnTextFormat::Utf16Le : TvnTextFormat::Utf16Be;
        text = fromUtf16(QByteArrayView(bytes).sliced(2), little);
        // The editors end a text at its first NUL.
        if (text.contains(QChar(0)))
            refuse(nulReason());
    } else if (bytes.contains('\0')) {
        refuse(nulReason());
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        found.encoding = TvnTextFormat::Utf8Bom;
        const QByteArrayView rest = QByteArrayView(bytes).sliced(3);
        if (!QUtf8StringView(rest).isValidUtf8())
            refuse(unknownReason());
        // Past the file's own mark a further one is text: a decoder that
        // skipped it too would lose a character at every save.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        text = utf8(rest);
    } else if (QUtf8StringView(bytes).isValidUtf8()) {
        text = QString::fromUtf8(bytes);
    } else if (TryFromCp932(bytes, text)) {
        found.encoding = TvnTextFormat::Cp932;
    } else {
        refuse(unknownReason());
    }
    text = takeLineEnds(text, found);
    format = found;
    return text;
}

QString TextWithLineEnds(const QStringList &lines, const TvnTextFormat &format)
{
    if (format.lineEnd != TvnTextFormat::Mixed) {
        const QString end = lineEndText(format.lineEnd);
        return lines.join(end) + end;
    }
    QString text;
    const TvnTextFormat::LineEnd other = format.ends.value(0, TvnTextFormat::CrLf);
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += lines[i] + lineEndText(format.ends.value(i, other));
    return text;
}

QByteArray EncodeTextFile(const QStringList &lines, const TvnTextFormat &format)
{
    const QString text = TextWithLineEnds(lines, format);
    QByteArray out;
    switch (format.encoding) {
    case TvnTextFormat::Utf16Le:
    case TvnTextFormat::Utf16Be:
        return toUtf16(text, format.encoding == TvnTextFormat::Utf16Le);
    case TvnTextFormat::Cp932:
        if (TryToCp932(text, out))
            return out;
        return text.toUtf8();
    case TvnTextFormat::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TvnTextFormat::Utf8:
        break;
    }
    return text.toUtf8();
}

QString ReadTextFile(const QString &path, TvnTextFormat &format, qint64 room, qint64 *size)
{
    QFile f(path);
    const auto cannotOpen = [&](const QString &reason) {
        return ETextFileError((path + u" を開けません。"_qs + reason).toStdString());
    };
    if (!f.open(QIODevice::ReadOnly))
        throw cannotOpen(f.errorString());
    const auto tooLarge = [&] {
        return ETextFileError(u"%1 は大きすぎるため開けません (%2 MB まで)。"_qs.arg(path)
                                  .arg(MaxTextFileSize >> 20)
                                  .toStdString());
    };
    if (f.size() > room)
        throw tooLarge();
    // A device, a pipe or a growing file may hold more than it says: read
    // in pieces up to one byte past the room.
    QByteArray bytes;
    for (;;) {
        const QByteArray piece = f.read(room - bytes.size() + 1);
        if (f.error() != QFileDevice::NoError)
            throw cannotOpen(f.errorString());
        if (piece.isEmpty())
            break;
        bytes += piece;
        if (bytes.size() > room)
            throw tooLarge();
    }
    if (size)
        *size = bytes.size();
    try {
        return DecodeTextFile(bytes, format);
    } catch (const ETextFileError &e) {
        throw cannotOpen(QString::fromUtf8(e.what()));
    }
}

void WriteTextFile(const QString &path, const QByteArray &bytes)
{
    try {
        platform::WriteFileWhole(path, bytes);
    } catch (const platform::FileWriteError &e) {
        throw ETextFileError(e.what());
    }
}

} // namespace vn
