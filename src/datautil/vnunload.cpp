#include "datautil/vnunload.h"

#include "access/dbfields.h"
#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "platform/filewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringConverter>

#include <algorithm>
#include <optional>

namespace vn
{

// SYYYY writes a year before Christ with its minus sign and reads one back;
// a year after Christ has none, nor the blank the server writes in its
// place (the row query trims it: the year leads every mask).
const char *const UnloadDateMask = "SYYYY/MM/DD HH24:MI:SS";
const char *const UnloadTimestampMask = "SYYYY/MM/DD HH24:MI:SS.FF9";
const char *const UnloadZonedMask = "SYYYY/MM/DD HH24:MI:SS.FF9 TZR";
const char *const UnloadRecordEnd = "|\"\r\n";

namespace
{

// The loader takes a field without a length of at most this many bytes.
constexpr qint64 kDefaultFieldBytes = 255;

QString doubleQuoted(const QString &text)
{
    QString inner = text;
    inner.replace(u'"', u"\"\""_qs);
    return u'"' + inner + u'"';
}

QString quotedTable(const QString &entry)
{
    const auto [owner, table] = SplitUnloadEntry(entry);
    return doubleQuoted(owner) + u'.' + doubleQuoted(table);
}

// A field of the record in a SQL string of the control file: bare when the
// loader would read the name as written, else between escaped double
// quotes, as the loader reads a quote inside a SQL string.
QString fieldReference(const QString &name)
{
    const bool plain = !name.isEmpty() && name.front() >= u'A' && name.front() <= u'Z' &&
                       std::all_of(name.begin(), name.end(), [](QChar c) {
                           return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                                  c == u'$' || c == u'#';
                       });
    return plain ? u':' + name : u":\\\""_qs + name + u"\\\""_qs;
}

// The filler field before a LOB column that tells a NULL value: a name
// none of the table's columns has.
QList<QString> lobNullFields(const QList<TUnloadColumn> &columns)
{
    QList<QString> out;
    int n = 0;
    for (const TUnloadColumn &c : columns) {
        if (c.Virtual || UnloadKindOf(c.DataType) != TUnloadKind::Lob) {
            out << QString();
            continue;
        }
        QString name;
        do
            name = u"NULL_"_qs + QString::number(++n);
        while (std::any_of(columns.begin(), columns.end(),
                           [&name](const TUnloadColumn &o) { return o.Name == name; }));
        out << name;
    }
    return out;
}

QString hexTerminator()
{
    return QString::fromLatin1(QByteArray(UnloadRecordEnd).toHex().toUpper());
}

QList<TUnloadColumn> readColumns(TfrmObject *w, const QString &entry)
{
    const auto [owner, table] = SplitUnloadEntry(entry);
    const bool virtuals = w->ServerVersion >= 110000;
    access::TvnOraQuery *q = w->OpenQueryParams(UnloadColumnSQL(w->ServerVersion), {owner, table});
    QList<TUnloadColumn> out;
    for (; !q->Eof(); q->Next())
        out.push_back({q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                       virtuals && q->Fields()[3]->AsString() == u"YES"_qs, q->Fields()[2]->AsInteger()});
    q->Close();
    return out;
}

[[noreturn]] void refuse(const QString &entry, const QString &column)
{
    throw EUnloadRefused(QCoreApplication::translate("vnunload",
                                                     "%1 の列 %2 は BLOB のため、ファイルに出力できません。")
                             .arg(entry, column)
                             .toStdString());
}

} // namespace

QString UnloadColumnSQL(qint32 serverVersion)
{
    if (serverVersion >= 110000)
        return u"SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, VIRTUAL_COLUMN FROM ALL_TAB_COLS WHERE OWNER = "
               ":OWNER AND TABLE_NAME = :NAME AND HIDDEN_COLUMN = 'NO' ORDER BY COLUMN_ID"_qs;
    return u"SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND "
           "TABLE_NAME = :NAME ORDER BY COLUMN_ID"_qs;
}

QPair<QString, QString> SplitUnloadEntry(const QString &entry)
{
    const qsizetype dot = entry.indexOf(u'.');
    if (dot < 0)
        return {QString(), entry};
    return {entry.left(dot), entry.mid(dot + 1)};
}

TUnloadKind UnloadKindOf(const QString &dataType)
{
    const QString t = dataType.trimmed().toUpper();
    if (t == u"NUMBER" || t == u"FLOAT" || t == u"BINARY_FLOAT" || t == u"BINARY_DOUBLE" ||
        t == u"INTEGER")
        return TUnloadKind::Number;
    if (t == u"DATE")
        return TUnloadKind::Date;
    if (t.startsWith(u"TIMESTAMP"))
        return t.contains(u"TIME ZONE") ? TUnloadKind::Zoned : TUnloadKind::Timestamp;
    if (t.startsWith(u"INTERVAL YEAR"))
        return TUnloadKind::YearMonth;
    if (t.startsWith(u"INTERVAL DAY"))
        return TUnloadKind::DaySecond;
    if (t == u"RAW" || t == u"LONG RAW")
        return TUnloadKind::Binary;
    if (t == u"BLOB" || t == u"BFILE")
        return TUnloadKind::Refused;
    if (t == u"CLOB" || t == u"NCLOB")
        return TUnloadKind::Lob;
    return TUnloadKind::Text;
}

QString UnloadRowQuery(const QString &entry, const QList<TUnloadColumn> &columns)
{
    const auto signedYearText = [](const QString &value, const char *mask) {
        return u"LTRIM(TO_CHAR("_qs + value + u", '"_qs + QLatin1String(mask) + u"'))"_qs;
    };
    QStringList items;
    for (const TUnloadColumn &c : columns) {
        const QString name = QuoteIdentifier(c.Name);
        if (c.Virtual) {
            items << u"NULL"_qs;
            continue;
        }
        switch (UnloadKindOf(c.DataType)) {
        case TUnloadKind::Date:
            items << signedYearText(name, UnloadDateMask);
            break;
        case TUnloadKind::Timestamp:
            items << signedYearText(name, UnloadTimestampMask);
            break;
        case TUnloadKind::Zoned: {
            // A local time zone has no region of its own to write: the value
            // is taken in the session's zone, which names one.
            const QString value = c.DataType.contains(u"LOCAL"_qs, Qt::CaseInsensitive)
                                      ? u"CAST("_qs + name + u" AS TIMESTAMP WITH TIME ZONE)"_qs
                                      : name;
            items << signedYearText(value, UnloadZonedMask);
            break;
        }
        case TUnloadKind::YearMonth:
        case TUnloadKind::DaySecond:
            items << u"TO_CHAR("_qs + name + u')';
            break;
        default:
            items << name;
            break;
        }
    }
    const auto [owner, table] = SplitUnloadEntry(entry);
    return u"SELECT "_qs + (items.isEmpty() ? u"*"_qs : items.join(u", "_qs)) + u" FROM "_qs +
           QuoteIdentifier(owner) + u'.' + QuoteIdentifier(table);
}

qint64 UnloadFieldBound(const TUnloadColumn &column)
{
    if (column.Virtual)
        return 0;
    const QString t = column.DataType.trimmed().toUpper();
    switch (UnloadKindOf(t)) {
    case TUnloadKind::Lob:
        return -1;
    case TUnloadKind::Text:
        // A character of the database takes at most twice its bytes in the
        // data file (a byte of a single-byte set as two of UTF-8, two of
        // UTF-16 as three).
        if (t == u"CHAR" || t == u"NCHAR" || t == u"VARCHAR2" || t == u"NVARCHAR2" || t == u"VARCHAR")
            return 2 * column.DataLength;
        return -1;
    case TUnloadKind::Binary:
        return t == u"RAW" ? 2 * column.DataLength : -1;
    default:
        // Numbers, dates, times and intervals written by their masks.
        return 0;
    }
}

QStringList UnloadControlLines(const QString &entry, const QList<TUnloadColumn> &columns,
                               const QList<qint64> &fieldBytes)
{
    const QList<QString> nullFields = lobNullFields(columns);
    QStringList lines{u"LOAD DATA"_qs,
                      u"INFILE "_qs + QuoteSQLString(UnloadFileStem(entry) + u".DAT"_qs) +
                          u" \"str X'"_qs + hexTerminator() + u"'\""_qs,
                      u"APPEND"_qs,
                      u"INTO TABLE "_qs + quotedTable(entry),
                      u"FIELDS TERMINATED BY \",\" OPTIONALLY ENCLOSED BY '\"'"_qs,
                      u"TRAILING NULLCOLS"_qs,
                      u"("_qs};
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TUnloadColumn &c = columns[i];
        QString line = u"  "_qs + doubleQuoted(c.Name);
        if (c.Virtual) {
            lines << line + u" filler ,"_qs;
            continue;
        }
        const auto quotedMask = [](const char *mask) { return u"\""_qs + QLatin1String(mask) + u'"'; };
        const auto sqlString = [&c](const QString &function, const char *mask) {
            return u" CHAR \""_qs + function + u'(' + fieldReference(c.Name) +
                   (mask ? u", '"_qs + QLatin1String(mask) + u'\'' : QString()) + u")\""_qs;
        };
        switch (UnloadKindOf(c.DataType)) {
        case TUnloadKind::Date:
            line += u" DATE "_qs + quotedMask(UnloadDateMask);
            break;
        case TUnloadKind::Timestamp:
            line += u" TIMESTAMP "_qs + quotedMask(UnloadTimestampMask);
            break;
        case TUnloadKind::Zoned:
            line += sqlString(u"TO_TIMESTAMP_TZ"_qs, UnloadZonedMask);
            break;
        case TUnloadKind::YearMonth:
            line += sqlString(u"TO_YMINTERVAL"_qs, nullptr);
            break;
        case TUnloadKind::DaySecond:
            line += sqlString(u"TO_DSINTERVAL"_qs, nullptr);
            break;
        default: {
            const qint64 bytes = i < fieldBytes.size() ? fieldBytes[i] : 0;
            if (bytes > kDefaultFieldBytes)
                line += u" CHAR("_qs + QString::number(bytes) + u')';
            if (!nullFields[i].isEmpty()) {
                lines << u"  "_qs + doubleQuoted(nullFields[i]) + u" FILLER CHAR(1),"_qs;
                line += u" NULLIF "_qs + doubleQuoted(nullFields[i]) + u"='N'"_qs;
            }
            break;
        }
        }
        lines << line + u","_qs;
    }
    if (!columns.isEmpty())
        lines.last().chop(1);
    lines << u")"_qs;
    return lines;
}

QString UnloadFieldText(TUnloadKind kind, bool isNull, const QString &text)
{
    if (isNull)
        return {};
    if (kind == TUnloadKind::Number || kind == TUnloadKind::Date || kind == TUnloadKind::Timestamp)
        return text;
    if (kind == TUnloadKind::Lob)
        return doubleQuoted(text);
    return text.isEmpty() ? u"\" \""_qs : doubleQuoted(text);
}

QString UnloadFileStem(const QString &entry)
{
    static const QString unsafe = u"/\\:*?\"<>|%"_qs;
    QString out;
    for (QChar c : entry) {
        if (unsafe.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

bool UnloadTable(TfrmObject *w, const QString &entry, const TUnloadTarget &target,
                 const std::function<bool(qint64)> &rowDone)
{
    const QList<TUnloadColumn> columns = readColumns(w, entry);
    QList<TUnloadKind> kinds;
    QList<qint64> fieldBytes;
    bool unbounded = false;
    for (const TUnloadColumn &c : columns) {
        kinds << (c.Virtual ? TUnloadKind::Text : UnloadKindOf(c.DataType));
        if (kinds.last() == TUnloadKind::Refused)
            refuse(entry, c.Name);
        fieldBytes << UnloadFieldBound(c);
        unbounded = unbounded || fieldBytes.last() < 0;
    }
    QStringEncoder encoder(QStringConverter::System);
    const QString stem = target.Folder + UnloadFileStem(entry);
    const QString controlPath = stem + u".CTL"_qs;
    const QString dataPath = stem + u".DAT"_qs;
    const auto fileFailed = [&entry](const QString &path, const QString &reason) {
        return std::runtime_error(
            QCoreApplication::translate("vnunload", "%1 をファイル %2 に出力できません。\n%3")
                .arg(entry, QDir::toNativeSeparators(path), reason)
                .toStdString());
    };
    // The old control file goes first: from here on no control file stands
    // beside a data file that is not whole.
    if (target.ControlFile && QFile::exists(controlPath)) {
        QFile old(controlPath);
        if (!old.remove())
            throw fileFailed(controlPath, old.errorString());
    }

    // The rows: into the data file, and measured where only they tell how
    // long a field gets.
    if (target.DataFile || (target.ControlFile && unbounded)) {
        // Under a temporary name until it is whole; never written in place.
        std::optional<platform::FileWriter> file;
        if (target.DataFile) {
            try {
                file.emplace(dataPath);
            } catch (const platform::FileWriteError &e) {
                throw fileFailed(dataPath, e.Reason());
            }
        }
        QList<qint64> longest(columns.size(), 0);
        access::TvnOraQuery *q = w->OpenQuery(UnloadRowQuery(entry, columns));
        struct Close
        {
            access::TvnOraQuery *q;
            ~Close() { q->Close(); }
        } close{q};
        const db::TFields &fields = q->Fields();
        const int count = std::min(int(fields.Count()), int(columns.size()));
        const QString recordEnd = QString::fromLatin1(UnloadRecordEnd);
        qint64 rows = 0;
        for (; !q->Eof(); q->Next()) {
            QString line;
            for (int i = 0; i < count; ++i) {
                db::TField *f = fields[i];
                const bool isNull = f->IsNull();
                QString text;
                if (!isNull) {
                    if (kinds[i] == TUnloadKind::Binary) {
                        text = QString::fromLatin1(f->AsBytes().toHex().toUpper());
                    } else if (kinds[i] == TUnloadKind::Lob) {
                        // The field holds the locator; the text is read whole.
                        std::unique_ptr<QIODevice> in = q->CreateBlobStream(f, db::bmRead);
                        text = in ? QString::fromUtf8(in->readAll()) : QString();
                    } else {
                        text = f->AsString();
                    }
                    if (fieldBytes[i] < 0)
                        longest[i] = std::max<qint64>(longest[i], QByteArray(encoder.encode(text)).size());
                }
                if (kinds[i] == TUnloadKind::Lob)
                    line += isNull ? u"N,"_qs : u","_qs;
                line += UnloadFieldText(kinds[i], isNull, text) + u',';
            }
            if (file) {
                const QByteArray bytes = encoder.encode(line + recordEnd);
                if (file->Device().write(bytes) != bytes.size())
                    throw fileFailed(dataPath, file->Reason());
            }
            ++rows;
            if (rowDone && !rowDone(rows)) {
                // Stopped: the data file is dropped and the old one stays.
                return false;
            }
        }
        try {
            if (file)
                file->Commit();
        } catch (const platform::FileWriteError &e) {
            throw fileFailed(dataPath, e.Reason());
        }
        for (qsizetype i = 0; i < fieldBytes.size(); ++i)
            if (fieldBytes[i] < 0)
                fieldBytes[i] = longest[i];
    } else {
        for (qint64 &bytes : fieldBytes)
            bytes = std::max<qint64>(bytes, 0);
    }

    if (target.ControlFile) {
        const QStringList lines = UnloadControlLines(entry, columns, fieldBytes);
        const QByteArray bytes = encoder.encode(lines.join(u"\r\n"_qs) + u"\r\n"_qs);
        try {
            platform::WriteFileWhole(controlPath, bytes);
        } catch (const platform::FileWriteError &e) {
            throw fileFailed(controlPath, e.Reason());
        }
    }
    return true;
}

} // namespace vn
