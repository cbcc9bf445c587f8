// libFuzzer target: the readers of files and texts from outside that the
// data utilities and the tuning windows take in. The first byte chooses the
// reader, the rest is its input:
//  0 a definition document: read, written and read again, the same (but
//    for the attributes it lacked, which the writer writes);
//  1 a trace file's statement statistics, and the rows shown of them;
//  2 an export dump scanned for users and tables: every table under a user
//    the scan listed (or none), each name once;
//  3 a load-test script: commands that are not blank and hold no "/" line;
//  4 the access matrix's literal normaliser: a second pass changes nothing,
//    and the distinct-statement list takes a text once.

#include "common/vnsubtext.h"
#include "datautil/vndefdoc.h"
#include "datautil/vnexpimp.h"
#include "main/vnusercmd.h"
#include "tuning/vncrudtext.h"
#include "tuning/vndbtest.h"
#include "tuning/vntracestat.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vn;

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void definitionDocument(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.def"));
    {
        QFile out(file);
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    TvnDefDocument doc;
    try {
        doc = ReadDefinitionFile(file);
    } catch (const EDocumentError &) {
        return;
    }
    if (!doc.Present)
        return;
    {
        QFile out(file);
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(DefinitionDocument(doc));
    }
    // The writer writes every attribute, those the first file lacked too.
    TvnDefDocument again = ReadDefinitionFile(file);
    again.HasBodyTop = doc.HasBodyTop;
    again.HasBodyCount = doc.HasBodyCount;
    check(again == doc);
}

void traceStatistics(const QByteArray &bytes)
{
    TTraceList list;
    ReadTraceStatisticsText(bytes, list, !bytes.isEmpty() && (bytes[0] & 1), QDateTime());
    for (int i = 0; i < list.Count(); ++i)
        check(TraceResultRow(list.Item(i)).size() == 9);
}

void dumpScan(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    check(buffer.open(QIODevice::ReadOnly));
    const TDumpScan scan = ScanExportDump(buffer);
    const QSet<QString> users(scan.Users.begin(), scan.Users.end());
    check(users.size() == scan.Users.size());
    const QSet<QString> tables(scan.Tables.begin(), scan.Tables.end());
    check(tables.size() == scan.Tables.size());
    for (const QString &table : scan.Tables) {
        bool underAUser = table.startsWith(u'.');
        for (const QString &user : scan.Users)
            underAUser = underAUser || table.startsWith(user + u'.');
        check(underAUser);
    }
}

void loadTestScript(const QByteArray &bytes)
{
    for (const QString &command : dbtest::ReadScript(QString::fromUtf8(bytes))) {
        // Blanks as the reader counts them: blank, tab, CR and LF.
        check(!TrimBlanks(command).isEmpty());
        for (const QString &line : command.split(QStringLiteral("\r\n")))
            check(TrimBlanks(line) != u"/");
    }
}

void literals(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const QString once = NormalizeLiterals(text);
    check(NormalizeLiterals(once) == once);
    TStatementList list;
    check(list.Add(once));
    check(!list.Add(once));
    check(list.Count() == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        definitionDocument(bytes);
        break;
    case 1:
        traceStatistics(bytes);
        break;
    case 2:
        dumpScan(bytes);
        break;
    case 3:
        loadTestScript(bytes);
        break;
    default:
        literals(bytes);
        break;
    }
    return 0;
}
