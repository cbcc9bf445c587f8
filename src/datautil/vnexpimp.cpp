#include "datautil/vnexpimp.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn
{

namespace
{

QString yesNo(const char *key, bool on)
{
    return QLatin1String(key) + (on ? u"=Y"_qs : u"=N"_qs);
}

QString inQuotes(const QString &text)
{
    return u'"' + text + u'"';
}

// FILE, LOG, then BUFFER and RECORDLENGTH: a box's text read as a number and
// rounded, a text that is no number counting as 0, and 0 writing no line. A
// number too large to round ends the sizes, and with them every later size.
void appendFiles(QStringList &lines, const TExpImpParameters &p)
{
    lines << u"FILE="_qs + ToolFileValue(p.FileName);
    if (!p.LogFile.isEmpty())
        lines << u"LOG="_qs + ToolFileValue(p.LogFile);
    const std::pair<const char *, QString> sizes[] = {{"BUFFER=", p.BufSize}, {"RECORDLENGTH=", p.RecSize}};
    for (const auto &[key, text] : sizes) {
        bool ok = false;
        double value = TrimControls(text).toDouble(&ok);
        if (!ok)
            value = 0;
        const double rounded = std::nearbyint(value);
        if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
            return;
        const qint64 n = qint64(rounded);
        if (n != 0)
            lines << QLatin1String(key) + QString::number(n);
    }
}

void appendObjects(QStringList &lines, const TExpImpParameters &p)
{
    lines << yesNo("GRANTS", p.Grants) << yesNo("INDEXES", p.Indexes) << yesNo("ROWS", p.Rows)
          << yesNo("CONSTRAINTS", p.Constraints);
}

// "KEY=(", one line per entry, all but the last ending in a comma, ")".
void appendList(QStringList &lines, const char *key, const QStringList &entries)
{
    lines << QLatin1String(key) + u"=("_qs;
    for (qsizetype i = 0; i < entries.size(); ++i)
        lines << entries[i] + (i + 1 < entries.size() ? u","_qs : QString());
    lines << u")"_qs;
}

QStringList plainNames(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out << inQuotes(TrimControls(name));
    return out;
}

QStringList tableLines(const QStringList &entries)
{
    QStringList out;
    for (const QString &entry : entries)
        out << ToolTableLine(entry);
    return out;
}

const QString kArrow = u"→"_qs;

} // namespace

QString ToolFileValue(const QString &path)
{
    // The whole path, whether its folder exists or not: a bare name would
    // put the file wherever the tool happens to run, and report success.
    return inQuotes(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

bool ToolFileFolderExists(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

QString ToolTableLine(const QString &entry)
{
    const QString whole = TrimControls(entry);
    if (whole == AsciiUpper(whole))
        return inQuotes(whole);
    const qsizetype dot = entry.indexOf(u'.');
    const QString owner = dot < 0 ? QString() : TrimControls(entry.left(dot));
    const QString name = TrimControls(dot < 0 ? entry : entry.mid(dot + 1));
    const QString q = u"\\\""_qs;
    if (dot < 0)
        return q + name + q;
    return q + owner + q + u'.' + q + name + q;
}

QStringList ExpParameterLines(const TExpParameters &p)
{
    QStringList lines;
    appendFiles(lines, p);
    lines << yesNo("COMPRESS", p.Compress);
    appendObjects(lines, p);
    static const char *const incTypes[] = {nullptr, "INCTYPE=COMPLETE", "INCTYPE=CUMULATIVE",
                                           "INCTYPE=INCREMENTAL"};
    if (p.IncType >= 1 && p.IncType <= 3)
        lines << QLatin1String(incTypes[p.IncType]);
    lines << yesNo("RECORD", p.Record) << yesNo("CONSISTENT", p.Consistent);
    static const char *const statistics[] = {"STATISTICS=NONE", "STATISTICS=ESTIMATE",
                                             "STATISTICS=COMPUTE"};
    lines << QLatin1String(statistics[qBound(0, p.Statistics, 2)]);
    switch (p.Mode) {
    case 0:
        lines << u"FULL=Y"_qs;
        break;
    case 1:
        appendList(lines, "OWNER", plainNames(p.Names));
        break;
    case 2:
        appendList(lines, "TABLES", tableLines(p.Names));
        break;
    case 3:
        appendList(lines, "TABLESPACES", plainNames(p.Names));
        break;
    default:
        break;
    }
    return lines;
}

QStringList ImpParameterLines(const TImpParameters &p)
{
    QStringList lines;
    appendFiles(lines, p);
    appendObjects(lines, p);
    if (p.IncType == 1)
        lines << u"INCTYPE=RESTORE"_qs;
    else if (p.IncType == 2)
        lines << u"INCTYPE=SYSTEM"_qs;
    if (!TrimControls(p.IndexFile).isEmpty())
        lines << u"INDEXFILE="_qs + inQuotes(p.IndexFile);
    lines << yesNo("IGNORE", p.Ignore) << yesNo("COMMIT", p.Commit) << yesNo("DESTROY", p.Destroy);
    if (p.Mode == 0)
        lines << u"FULL=Y"_qs;
    if (p.Mode == 1 || p.Mode == 2) {
        QStringList from, to;
        for (const QString &row : p.UserRows) {
            from << inQuotes(ImpRowSource(row));
            to << inQuotes(ImpRowTarget(row));
        }
        appendList(lines, "FROMUSER", from);
        appendList(lines, "TOUSER", to);
    }
    if (p.Mode == 2)
        appendList(lines, "TABLES", tableLines(p.Tables));
    return lines;
}

QString ExpCandidateSQL(int mode, int serverVersion)
{
    switch (mode) {
    case 1:
        return u"SELECT USERNAME FROM ALL_USERS"_qs;
    case 2:
        return u"SELECT RTRIM(OWNER) || '.' || OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE'"_qs +
               (serverVersion >= 100000
                    ? u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN)"_qs
                    : QString());
    case 3:
        return u"SELECT TABLESPACE_NAME FROM USER_TABLESPACES ORDER BY 1"_qs;
    default:
        return {};
    }
}

QString ImpUserRow(const QString &source, const QString &target)
{
    const QString to = TrimControls(target).isEmpty() ? TrimControls(source) : TrimControls(target);
    // Padded by display columns, as the rows are shown in a fixed-pitch font:
    // a full-width name takes two columns a character.
    const int blanks = qMax(0, 30 - Cp932Width(source));
    return source + QString(blanks, u' ') + u" "_qs + kArrow + u" "_qs + to;
}

QString ImpRowSource(const QString &row)
{
    const qsizetype arrow = row.indexOf(kArrow);
    return TrimControls(arrow < 0 ? row : row.left(arrow));
}

QString ImpRowTarget(const QString &row)
{
    const qsizetype arrow = row.indexOf(kArrow);
    return arrow < 0 ? QString() : TrimControls(row.mid(arrow + kArrow.size()));
}

TDumpScan ScanExportDump(QIODevice &dump, const std::function<bool()> &stop)
{
    constexpr qint64 kHead = 128;
    constexpr qint64 kBlock = 32768;
    // A line longer than this is binary data, not a name: it is skipped up
    // to its line feed rather than carried whole.
    constexpr qsizetype kLongestLine = 4096;

    TDumpScan out;
    QString user;
    bool exporterLooked = false;
    // What each list holds, for the look-up: a dump names thousands of
    // tables, and a search of the list for each was quadratic.
    QSet<QString> users, tables;
    auto addOnce = [](QStringList &list, QSet<QString> &seen, const QString &text) {
        if (!seen.contains(text)) {
            seen.insert(text);
            list << text;
        }
    };
    // The names go into the import's parameter file between double quotes:
    // one that holds a quote or a control character is no Oracle name, and
    // is not offered.
    auto isName = [](const QString &name) {
        return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](QChar c) {
            return c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f;
        });
    };
    // A complete line that a line feed preceded, starting at `start` in the
    // file.
    auto takeLine = [&](QByteArray line, qint64 start) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!exporterLooked && start < kHead && line.startsWith('D')) {
            exporterLooked = true;
            user = TrimControls(QString::fromLocal8Bit(line.mid(1)));
            if (isName(user))
                addOnce(out.Users, users, user);
            return;
        }
        if (line.startsWith("CONNECT ")) {
            user = TrimControls(QString::fromLocal8Bit(line.mid(8)));
            if (isName(user))
                addOnce(out.Users, users, user);
        } else if (line.startsWith("TABLE ")) {
            QString name = QString::fromLocal8Bit(line.mid(6));
            if (name.startsWith(u'"'))
                name.remove(0, 1);
            if (name.endsWith(u'"'))
                name.chop(1);
            if (isName(name) && (user.isEmpty() || isName(user)))
                addOnce(out.Tables, tables, user + u'.' + name);
        }
    };

    QByteArray pending;       // the unfinished line, after its line feed
    qint64 pendingStart = -1; // its offset; -1 before the first line feed
    bool skipping = false;
    qint64 offset = 0;
    qint64 want = kHead;
    for (;;) {
        const QByteArray block = dump.read(want);
        qsizetype from = 0;
        for (;;) {
            const qsizetype lf = block.indexOf('\n', from);
            if (lf < 0)
                break;
            if (pendingStart >= 0 && !skipping)
                takeLine(pending + block.mid(from, lf - from), pendingStart);
            pending.clear();
            skipping = false;
            pendingStart = offset + lf + 1;
            from = lf + 1;
        }
        if (pendingStart >= 0 && !skipping) {
            pending += block.mid(from);
            if (pending.size() > kLongestLine) {
                pending.clear();
                skipping = true;
            }
        }
        offset += block.size();
        if (block.size() < want)
            break;
        if (want == kBlock && stop && stop()) {
            out.Stopped = true;
            break;
        }
        want = kBlock;
    }
    return out;
}

} // namespace vn
