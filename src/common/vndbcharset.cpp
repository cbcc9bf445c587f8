#include "common/vndbcharset.h"

#include "access/odoraDatabase.h"
#include "access/odoraFields.h"
#include "common/vnsubtext.h"

#include <QCoreApplication>

namespace vn
{

TDbCharset TDbCharset::FromName(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n == u"AL32UTF8" || n == u"UTF8" || n == u"UTFE" || n.startsWith(u"AL16UTF16"))
        return TDbCharset(Utf8);
    if (n.startsWith(u"JA16SJIS") || n.startsWith(u"JA16EUC") || n.startsWith(u"JA16"))
        return TDbCharset(Cp932);
    return TDbCharset(n.isEmpty() ? Utf8 : SingleByte);
}

TDbCharset TDbCharset::Of(access::TOCICustomDatabase &db)
{
    return FromName(db.ServerCharacterSet());
}

int TDbCharset::ByteLength(const QString &text) const
{
    switch (m_kind) {
    case Utf8: {
        // Counted without converting: most values are short and many.
        int bytes = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < 0x80)
                bytes += 1;
            else if (c < 0x800)
                bytes += 2;
            else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                     text.at(i + 1).isLowSurrogate()) {
                bytes += 4;
                ++i;
            } else
                bytes += 3;
        }
        return bytes;
    }
    case Cp932:
        return Cp932ByteLength(text);
    default:
        return int(text.size());
    }
}

int TDbCharset::WideCharBytes() const
{
    return m_kind == Utf8 ? 3 : m_kind == Cp932 ? 2 : 1;
}

QString TDbCharset::CutToBytes(const QString &text, int maxBytes) const
{
    if (ByteLength(text) <= maxBytes)
        return text;
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        const int b = ByteLength(ch);
        if (bytes + b > maxBytes)
            break;
        bytes += b;
        out += ch;
        i += n;
    }
    return out;
}

qint64 TTextRoom::LengthOf(const QString &text) const
{
    switch (unit) {
    case Bytes:
        return Charset.ByteLength(text);
    case Characters: {
        qint64 n = 0;
        for (qsizetype i = 0; i < text.size(); ++i, ++n)
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        return n;
    }
    case CodeUnits:
        return text.size();
    case None:
        break;
    }
    return 0;
}

QString TTextRoom::Amount(qint64 n) const
{
    return unit == Bytes ? QCoreApplication::translate("vndbcharset", "%1 バイト").arg(n)
                         : QCoreApplication::translate("vndbcharset", "%1 文字").arg(n);
}

TTextRoom ColumnTextRoom(const access::TOCIFieldDef &column, const TDbCharset &charset)
{
    TTextRoom room;
    room.Charset = charset;
    if (column.CharLength > 0) {
        room.unit = column.National ? TTextRoom::CodeUnits : TTextRoom::Characters;
        room.Limit = column.CharLength;
    } else if (column.DataSize > 0) {
        room.unit = TTextRoom::Bytes;
        room.Limit = column.DataSize;
    }
    return room;
}

} // namespace vn
