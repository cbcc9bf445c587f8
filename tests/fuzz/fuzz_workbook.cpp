// libFuzzer target: any bytes as a workbook file, opened as the program
// opens a template. Only the layer's own error may come out, within the
// fuzzer's memory limit; a workbook that opens saves again and opens again
// with the same sheets and the same values in their first cells.

#include "platform/workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace vn::platform;

namespace
{

// The sheets' names and the values of their first rows and columns.
QVariantList summary(const Workbook &book)
{
    QVariantList out;
    for (int i = 1; i <= book.Count(); ++i) {
        const Worksheet *s = book.Sheet(i);
        out << s->Name();
        const int rows = std::min(s->LastRow(), 20), columns = std::min(s->LastColumn(), 20);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                out << s->Value(r, c);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.xlsx"));
    const QString again = dir.filePath(QStringLiteral("again.xlsx"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    std::unique_ptr<Workbook> book;
    QVariantList first;
    try {
        book = Workbook::Open(in);
        // Shared strings are read on first use, and may be damaged.
        first = summary(*book);
        book->SaveAs(again);
    } catch (const WorkbookError &) {
        return 0;
    }
    try {
        if (summary(*Workbook::Open(again)) != first)
            std::abort();
    } catch (const WorkbookError &) {
        // What the layer read it must write readable.
        std::abort();
    }
    return 0;
}
