#include "main/vnsession.h"

#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "sqltext/vnsqlsplit.h"

namespace vn
{

TvnServerVersion ParseServerVersion(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() < 5)
        return {999999, 99999999};
    int n[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].isEmpty() || n[i] < 0)
            return {999999, 99999999};
    }
    return {n[0] * 10000 + n[1] * 100 + n[2], n[0] * 1000000 + n[1] * 10000 + n[2] * 100 + n[3]};
}

QString SelectByVersion(qint32 threshold, qint32 version, qint32 versionFull,
                        const QString &reached, const QString &below)
{
    const qint32 v = QString::number(threshold).size() >= 7 ? versionFull : version;
    return v >= threshold ? reached : below;
}

QString SessionDateFormatSQL(int defaultDateFormat, const QString &dateFormat,
                             const QString &timeFormat)
{
    QString format;
    if (defaultDateFormat == 1)
        format = dateFormat + u' ' + OracleTimeFormat(timeFormat);
    else if (defaultDateFormat == 2)
        format = dateFormat;
    else
        return {};
    return u"ALTER SESSION SET NLS_DATE_FORMAT = "_qs + QuoteSQLString(format);
}

QStringList SessionTimestampFormatSQL(const QString &dateFormat, const QString &timeFormat)
{
    // The grid shows a timestamp as the session writes it and takes the text
    // back the same way: SYYYY keeps the minus sign of a year before Christ,
    // which YYYY drops.
    QString date = dateFormat;
    const qsizetype year = date.indexOf(u"yyyy"_qs, 0, Qt::CaseInsensitive);
    if (year >= 0 && (year == 0 || date.at(year - 1).toUpper() != u'S'))
        date.replace(year, 4, u"SYYYY"_qs);
    QString time = OracleTimeFormat(timeFormat);
    const qsizetype seconds = time.lastIndexOf(u"ss"_qs, -1, Qt::CaseInsensitive);
    if (seconds >= 0)
        time.insert(seconds + 2, u"XFF"_qs);
    else
        time += u"XFF"_qs;
    const QString format = date + u' ' + time;
    return {u"ALTER SESSION SET NLS_TIMESTAMP_FORMAT = "_qs + QuoteSQLString(format),
            u"ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = "_qs + QuoteSQLString(format + u" TZR"_qs)};
}

QString TraceFolderFor(const QStringList &pathLines, const QString &server)
{
    for (const QString &line : pathLines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).compare(server, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QString WithoutTrailingSeparator(QString folder)
{
    if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

void SetFolderFor(QStringList &pathLines, const QString &server, const QString &folder)
{
    for (qsizetype i = pathLines.size() - 1; i >= 0; --i) {
        const qsizetype eq = pathLines[i].indexOf(u'=');
        if (eq > 0 && pathLines[i].left(eq).compare(server, Qt::CaseInsensitive) == 0)
            pathLines.removeAt(i);
    }
    if (!folder.isEmpty())
        pathLines << server + u'=' + folder;
}

QString TraceFileName(const QString &folder, const QString &dbName, const QString *spid,
                      qint32 serverVersion)
{
    QString name;
    if (spid) {
        const QString id = spid->trimmed();
        if (serverVersion >= 90000) {
            name = dbName + u"_ora_"_qs + id;
        } else {
            bool ok = false;
            qulonglong n = id.toULongLong(&ok, serverVersion < 80100 ? 16 : 10);
            if (!ok)
                n = 0;
            if (serverVersion < 80100)
                n &= 0xFFFF;
            name = u"ora"_qs + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
        }
    }
    return folder + name + u".trc"_qs;
}

QStringList SplitScriptAtSlashLines(const QStringList &lines)
{
    QStringList out;
    QStringList current;
    auto flush = [&] {
        const QString text = current.join(u'\n');
        if (!TrimBlanks(text).isEmpty())
            out << text;
        current.clear();
    };
    for (const QString &line : SplitCodeLines(lines.join(u'\n'))) {
        if (TrimBlanks(line) == u"/")
            flush();
        else
            current << line;
    }
    flush();
    return out;
}

bool DataTypeListReadsTypes(qint32 serverVersion, int kind)
{
    return (kind == ObjectKind::Table || kind == ObjectKind::Type) && serverVersion >= 80000;
}

QStringList DataTypeList(qint32 serverVersion, int kind, const QStringList &userTypes)
{
    QStringList list{u"CHAR"_qs, u"VARCHAR2"_qs, u"NUMBER"_qs, u"DATE"_qs,
                     u"FLOAT"_qs, u"MLSLABEL"_qs, u"RAW"_qs};
    if (serverVersion >= 80000)
        list << u"NCHAR"_qs << u"NVARCHAR2"_qs;
    if (kind == ObjectKind::Table) {
        list << u"LONG"_qs << u"LONG RAW"_qs;
        if (serverVersion >= 110000)
            list << u"VIRTUAL"_qs;
    }
    if (kind == ObjectKind::Table || kind == ObjectKind::Type) {
        list << u"CLOB"_qs << u"NCLOB"_qs << u"BLOB"_qs << u"BFILE"_qs << u"ROWID"_qs;
        if (serverVersion >= 90000)
            list << u"TIMESTAMP(6)"_qs << u"TIMESTAMP(6) WITH TIME ZONE"_qs
                 << u"TIMESTAMP(6) WITH LOCAL TIME ZONE"_qs << u"INTERVAL YEAR(2) TO MONTH"_qs
                 << u"INTERVAL DAY(2) TO SECOND(6)"_qs;
        if (serverVersion >= 100000)
            list << u"BINARY_FLOAT"_qs << u"BINARY_DOUBLE"_qs;
        if (DataTypeListReadsTypes(serverVersion, kind))
            list << userTypes;
    }
    return list;
}

QString ConnectionTaskCaption(const QString &user, const QString &server)
{
    const QString caption = user + u'@' + server;
    if (caption.size() > 12)
        return caption.left(10) + u'…';
    return caption;
}

QString ConnectionKey(const QString &user, const QString &server)
{
    return user + u" @ "_qs + server;
}

} // namespace vn
