#include "sqltools/rscriptfile.h"

#include "common/vnsubtext.h"

#include <QFile>
#include <QStringDecoder>
#include <QUtf8StringView>

#include <stdexcept>

namespace vn::sqlwindow
{

QString DecodeScript(const QByteArray &bytes, TScriptFormat &format)
{
    format = {};
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        format.encoding = TScriptFormat::Utf8Bom;
        // Past the file's own mark a further one is text: a decoder that
        // skipped it too would lose a character at every save.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        text = utf8(QByteArrayView(bytes).sliced(3));
    } else {
        text = TextFromLegacyBytes(bytes);
        QString legacy;
        if (!QUtf8StringView(bytes).isValidUtf8() && TryFromCp932(bytes, legacy))
            format.encoding = TScriptFormat::Cp932;
    }
    // The first line end tells; a file of one line keeps the default.
    const qsizetype lf = text.indexOf(u'\n');
    if (lf >= 0)
        format.crlf = lf > 0 && text[lf - 1] == u'\r';
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QByteArray EncodeScript(const QStringList &lines, const TScriptFormat &format)
{
    const QString end = format.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString text = lines.join(end) + end;
    QByteArray out;
    if (format.encoding == TScriptFormat::Cp932 && TryToCp932(text, out))
        return out;
    return (format.encoding == TScriptFormat::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
           text.toUtf8();
}

QString ReadScriptFiles(const QStringList &files, TScriptFormat &format)
{
    QString text;
    qint64 total = 0;
    TScriptFormat first;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &name = files[i];
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error((name + QStringLiteral(" を開けません。") + f.errorString())
                                         .toStdString());
        const auto tooLarge = [&] {
            return std::runtime_error(
                QStringLiteral("%1 は大きすぎるため開けません (%2 MB まで)。")
                    .arg(name)
                    .arg(MaxScriptFileSize >> 20)
                    .toStdString());
        };
        if (total + f.size() > MaxScriptFileSize)
            throw tooLarge();
        // A device, a pipe or a growing file may hold more than it says:
        // read in pieces up to one byte past the bound.
        QByteArray bytes;
        for (;;) {
            const QByteArray piece = f.read(MaxScriptFileSize - total + 1);
            if (f.error() != QFileDevice::NoError)
                throw std::runtime_error(
                    (name + QStringLiteral(" を開けません。") + f.errorString()).toStdString());
            if (piece.isEmpty())
                break;
            bytes += piece;
            total += piece.size();
            if (total > MaxScriptFileSize)
                throw tooLarge();
        }
        TScriptFormat own;
        QString content = DecodeScript(bytes, own);
        if (i == 0)
            first = own;
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text += content;
    }
    format = first;
    return text;
}

} // namespace vn::sqlwindow
