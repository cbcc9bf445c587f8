// libFuzzer target: any bytes as the SQL history's index file. Input: one
// byte for the list's limit, then the file. Every name read is an entry
// name written as recordings write it, once, within the limit, from a line
// of the file; and the names written back read back the same.

#include "common/vnreg.h"

#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const int limit = data[0];
    const QByteArray content(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QStringList names = ParseSQLHistoryIndex(content, limit);
    if (names.size() > limit)
        std::abort();
    QSet<int> seen;
    const QString lower = QString::fromLatin1(content).toLower();
    for (const QString &name : names) {
        const int n = SQLHistoryEntryNumber(name);
        if (n <= 0 || name != SQLHistoryEntryName(n) || seen.contains(n))
            std::abort();
        seen.insert(n);
        if (!lower.contains(name.toLower()))
            std::abort();
    }
    QByteArray written;
    for (const QString &name : names)
        written += name.toLatin1() + "\r\n";
    if (ParseSQLHistoryIndex(written, limit) != names)
        std::abort();
    // Through the file, as the program keeps it.
    WriteSQLHistoryIndex(dir.path(), names);
    if (ReadSQLHistoryIndex(dir.path(), limit) != names)
        std::abort();
    return 0;
}
