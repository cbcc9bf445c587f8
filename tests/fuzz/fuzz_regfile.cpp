// libFuzzer target: any bytes as a registry export file, read as the import
// of older connection lists reads one. Only the reader's own error may come
// out; every key it lists exists, no deeper than the registry allows; and
// the same text read through a file gives the same answer.

#include "main/vnregfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using vn::ERegFileError;
using vn::TvnRegFile;

namespace
{

// The keys under the roots, walked without recursion; aborts on a listed
// key that does not exist or lies too deep.
QStringList walk(const TvnRegFile &reg)
{
    QStringList all;
    QList<std::pair<QString, int>> open;
    for (const QString root : {QStringLiteral("HKEY_CURRENT_USER"),
                               QStringLiteral("HKEY_LOCAL_MACHINE")})
        if (reg.HasRoot(root))
            open.append({root, 1});
    while (!open.isEmpty()) {
        const auto [key, depth] = open.takeLast();
        if (depth > TvnRegFile::MaxKeyDepth || !reg.KeyExists(key))
            std::abort();
        all << key;
        for (const QString &name : reg.KeyNames(key))
            open.append({key + u'\\' + name, depth + 1});
    }
    return all;
}

std::optional<QStringList> parse(const QString &text)
{
    try {
        return walk(TvnRegFile::Parse(text));
    } catch (const ERegFileError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> keys = parse(QString::fromUtf8(bytes));

    // Through a file with the header the editor writes, in UTF-8 with its
    // mark: the same keys, or the same refusal.
    const QString file = dir.filePath(QStringLiteral("in.reg"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write("\xEF\xBB\xBFREGEDIT4\n" + bytes);
    }
    std::optional<QStringList> loaded;
    try {
        loaded = walk(TvnRegFile::Load(file));
    } catch (const ERegFileError &) {
    }
    // The header line is one more line in front of the text, and changes
    // nothing but the line numbers.
    const std::optional<QStringList> withHead =
        parse(QStringLiteral("REGEDIT4\n") + QString::fromUtf8(bytes));
    if (withHead != loaded || keys != loaded)
        std::abort();

    // Without the header the file is refused as no export.
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write("[x]\n" + bytes);
    }
    try {
        TvnRegFile::Load(file);
        std::abort();
    } catch (const ERegFileError &) {
    }
    return 0;
}
