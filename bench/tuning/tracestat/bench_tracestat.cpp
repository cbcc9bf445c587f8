// The statement statistics of a folder of trace files (every file read,
// its blocks gated, merged and summed) against the plainest pass over the
// same bytes: reading every file and counting its line feeds, as `wc -l`
// does. The folder is generated in the temporary folder for the run and
// removed after it, at half and at the full size (VN_BENCH_TRACE_MB, 1024
// unless set), so that the two times show how the run grows with the
// folder. Checks that the engine counted every generated execution and the
// line count every generated line; prints minimum, median and their ratio.
#include "benchtime.h"

#include "tuning/vntracestat.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace vn;

namespace
{

constexpr qint64 fileBytes = qint64(16) << 20;
constexpr int statements = 400;

int fullSizeMb()
{
    const int mb = qEnvironmentVariableIntValue("VN_BENCH_TRACE_MB");
    return mb > 0 ? mb : 1024;
}

struct TraceFolder {
    QTemporaryDir dir;
    QStringList files;
    qint64 lines = 0;
    qint64 executions = 0;
    qint64 bytes = 0;
};

void appendLine(QByteArray &out, qint64 &lines, const QByteArray &line)
{
    out += line;
    out += '\n';
    ++lines;
}

// Files of about 16 MB as a session's trace: a header, the session and a
// time stamp, then statement blocks of a few hundred texts (some with a
// Japanese literal, some on two lines) with their PARSE, EXEC, FETCH, WAIT
// and STAT lines, now and then a second cursor's lines among them.
void generate(TraceFolder &f, qint64 totalBytes)
{
    qint64 block = 0;
    for (int n = 0; f.bytes < totalBytes; ++n) {
        QByteArray out;
        out.reserve(fileBytes + 4096);
        const QByteArray path =
            f.dir.filePath(QStringLiteral("orcl_ora_%1.trc").arg(1000 + n)).toUtf8();
        appendLine(out, f.lines, "Dump file " + path);
        appendLine(out, f.lines,
                   "Oracle Database 10g Enterprise Edition Release 10.2.0.4.0 - Production");
        appendLine(out, f.lines,
                   "*** SESSION ID:(" + QByteArray::number(100 + n % 50) +
                       ".17) 2024-05-01 10:00:00.000");
        appendLine(out, f.lines, "*** 2024-05-01 10:00:00.000");
        while (out.size() < fileBytes) {
            const qint64 k = (block * 7919) % statements;
            const QByteArray c = QByteArray::number(block % 97 + 1);
            appendLine(out, f.lines, "=====================");
            appendLine(out, f.lines,
                       "PARSING IN CURSOR #" + c + " len=80 dep=0 uid=54 oct=3 lid=54 tim=" +
                           QByteArray::number(1000000 + block) + " hv=" + QByteArray::number(k) +
                           " ad='7a0c1e38'");
            if (k % 3 == 0) {
                appendLine(out, f.lines, "SELECT ORDER_ID, CUSTOMER_ID, AMOUNT, STATUS");
                appendLine(out, f.lines,
                           "  FROM ORDERS_" + QByteArray::number(k) + " WHERE CUSTOMER_ID = :B1");
            } else {
                appendLine(out, f.lines,
                           "SELECT NAME, ADDRESS FROM CUSTOMERS WHERE REGION = '" +
                               QByteArray(k % 2 ? "東京" : "大阪") + QByteArray::number(k) +
                               "' AND ID > :B1");
            }
            appendLine(out, f.lines, "END OF STMT");
            appendLine(out, f.lines,
                       "PARSE #" + c + ":c=1000,e=1200,p=0,cr=0,cu=0,mis=1,r=0,dep=0,og=1,tim=1");
            const int execs = 1 + int(block % 3);
            for (int e = 0; e < execs; ++e) {
                appendLine(out, f.lines,
                           "EXEC #" + c + ":c=0,e=85,p=0,cr=0,cu=0,mis=0,r=0,dep=0,og=1,tim=2");
                appendLine(out, f.lines,
                           "WAIT #" + c +
                               ": nam='SQL*Net message to client' ela= 3 p1=1650815232 p2=1 p3=0");
                appendLine(out, f.lines,
                           "FETCH #" + c +
                               ":c=2000,e=2210,p=3,cr=41,cu=0,mis=0,r=15,dep=0,og=1,tim=3");
                appendLine(
                    out, f.lines,
                    "WAIT #" + c +
                        ": nam='SQL*Net message from client' ela= 1250 p1=1650815232 p2=1 p3=0");
                if (block % 5 == 0)
                    appendLine(out, f.lines,
                               "EXEC #" + c +
                                   "1:c=0,e=30,p=0,cr=2,cu=0,mis=0,r=1,dep=1,og=4,tim=4");
            }
            f.executions += execs;
            appendLine(out, f.lines,
                       "STAT #" + c +
                           " id=1 cnt=15 pid=0 pos=1 obj=52 op='TABLE ACCESS FULL ORDERS (cr=41 "
                           "pr=3 pw=0 time=2100 us)'");
            ++block;
        }
        QFile file(QString::fromUtf8(path));
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
            throw std::runtime_error("could not write the trace folder");
        f.files << QString::fromUtf8(path);
        f.bytes += out.size();
    }
}

qint64 countLines(const QStringList &files)
{
    static std::vector<char> buffer(size_t(1) << 20);
    qint64 lines = 0;
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            lines += std::count(buffer.data(), buffer.data() + n, '\n');
        ::close(fd);
    }
    return lines;
}

void BM_TraceStatistics(benchmark::State &state)
{
    const int mb = fullSizeMb() * int(state.range(0)) / 2;
    TraceFolder folder;
    generate(folder, qint64(mb) << 20);
    const QDateTime from = QDateTime::fromString(QStringLiteral("2024-05-01 09:00:00"),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    qint64 executions = 0, items = 0, lines = 0;
    bool right = true;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { lines = countLines(folder.files); },
        [&] {
            TTraceList list;
            for (const QString &path : TraceFilesSince(folder.dir.path(), from))
                ReadTraceStatistics(path, list, true, from);
            executions = 0;
            for (int i = 0; i < list.Count(); ++i)
                executions += list.Item(i).ExecCount;
            items = list.Count();
        },
        [&] {
            if (executions != folder.executions || items != statements || lines != folder.lines)
                right = false;
        });
    if (!right)
        state.SkipWithError("the two sides did not read the generated folder alike");
    state.counters["MB"] = double(folder.bytes) / (1 << 20);
    std::printf(
        "trace folder %lld MB in %lld files: statistics min %.0f ms median %.0f ms (%.0f MB/s); "
        "line count min %.0f ms median %.0f ms; ratio min %.2f median %.2f\n",
        folder.bytes >> 20, qint64(folder.files.size()), t.minB, t.medianB,
        double(folder.bytes) / (1 << 20) / (t.medianB / 1000), t.minA, t.medianA, t.minRatio(),
        t.medianRatio());
    std::fflush(stdout);
}

BENCHMARK(BM_TraceStatistics)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
