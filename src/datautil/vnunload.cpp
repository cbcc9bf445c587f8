#include "datautil/vnunload.h"

#include "access/dbfields.h"
#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringConverter>

namespace vn
{

namespace
{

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

void writeText(QIODevice &file, QStringEncoder &encoder, const QString &text)
{
    const QByteArray bytes = encoder.encode(text);
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error(file.errorString().toStdString());
}

QList<TUnloadColumn> readColumns(TfrmObject *w, const QString &entry)
{
    const auto [owner, table] = SplitUnloadEntry(entry);
    const bool virtuals = w->ServerVersion >= 110000;
    access::TvnOraQuery *q = w->OpenQueryParams(UnloadColumnSQL(w->ServerVersion), {owner, table});
    QList<TUnloadColumn> out;
    for (; !q->Eof(); q->Next())
        out.push_back({q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                       virtuals && q->Fields()[2]->AsString() == u"YES"_qs});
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
        return u"SELECT COLUMN_NAME, DATA_TYPE, VIRTUAL_COLUMN FROM ALL_TAB_COLS WHERE OWNER = :OWNER AND "
               "TABLE_NAME = :NAME ORDER BY COLUMN_ID"_qs;
    return u"SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME "
           "ORDER BY COLUMN_ID"_qs;
}

QPair<QString, QString> SplitUnloadEntry(const QString &entry)
{
    const qsizetype dot = entry.indexOf(u'.');
    if (dot < 0)
        return {QString(), entry};
    return {entry.left(dot), entry.mid(dot + 1)};
}

QString UnloadDateMask(const QString &dateFormat, const QString &oracleTimeFormat)
{
    return u'"' + dateFormat + u' ' + oracleTimeFormat + u'"';
}

QStringList UnloadControlLines(const QString &entry, const QList<TUnloadColumn> &columns,
                               const QString &dateMask)
{
    QStringList lines{u"LOAD DATA"_qs, u"INFILE "_qs + QuoteSQLString(entry + u".DAT"_qs), u"APPEND"_qs,
                      u"INTO TABLE "_qs + quotedTable(entry),
                      u"FIELDS TERMINATED BY \",\" OPTIONALLY ENCLOSED BY '\"'"_qs, u"TRAILING NULLCOLS"_qs,
                      u"("_qs};
    for (const TUnloadColumn &c : columns) {
        QString line = u"  "_qs + doubleQuoted(c.Name);
        if (c.Virtual)
            line += u" filler ,"_qs;
        else if (c.DataType == u"DATE"_qs)
            line += u" DATE "_qs + dateMask + u","_qs;
        else
            line += u","_qs;
        lines << line;
    }
    if (!columns.isEmpty())
        lines.last().chop(1);
    lines << u")"_qs;
    return lines;
}

TUnloadField UnloadFieldKind(db::TFieldType type)
{
    using namespace db;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return TUnloadField::Number;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TUnloadField::Date;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
        return TUnloadField::Binary;
    case ftOraBlob:
    case ftGraphic:
    case ftTypedBinary:
        return TUnloadField::Refused;
    default:
        return TUnloadField::Text;
    }
}

QString UnloadFieldText(TUnloadField kind, bool isNull, const QString &text)
{
    if (isNull)
        return {};
    if (kind == TUnloadField::Number || kind == TUnloadField::Date)
        return text;
    return text.isEmpty() ? u"\" \""_qs : doubleQuoted(text);
}

bool UnloadTable(TfrmObject *w, const QString &entry, const TUnloadTarget &target,
                 const std::function<bool(qint64)> &rowDone)
{
    const QList<TUnloadColumn> columns = readColumns(w, entry);
    for (const TUnloadColumn &c : columns)
        if (c.DataType == u"BLOB"_qs || c.DataType == u"BFILE"_qs)
            refuse(entry, c.Name);
    QStringEncoder encoder(QStringConverter::System);
    if (target.ControlFile) {
        QSaveFile file(target.Folder + entry + u".CTL"_qs);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QStringList lines =
            UnloadControlLines(entry, columns, UnloadDateMask(target.DateFormat, target.OracleTimeFormat));
        writeText(file, encoder, lines.join(u"\r\n"_qs) + u"\r\n"_qs);
        if (!file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    }
    if (!target.DataFile)
        return true;
    QFile file(target.Folder + entry + u".DAT"_qs);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    access::TvnOraQuery *q = w->OpenQuery(u"SELECT * FROM "_qs + quotedTable(entry));
    struct Close
    {
        access::TvnOraQuery *q;
        ~Close() { q->Close(); }
    } close{q};
    const db::TFields &fields = q->Fields();
    QList<TUnloadField> kinds;
    for (int i = 0; i < fields.Count(); ++i) {
        kinds << UnloadFieldKind(fields[i]->DataType());
        if (kinds.last() == TUnloadField::Refused)
            refuse(entry, fields[i]->FieldName);
    }
    const QString dateTimeFormat = target.DateFormat + u' ' + target.TimeFormat;
    qint64 rows = 0;
    for (; !q->Eof(); q->Next()) {
        QString line;
        for (int i = 0; i < fields.Count(); ++i) {
            const db::TField *f = fields[i];
            QString text;
            if (!f->IsNull()) {
                if (kinds[i] == TUnloadField::Date)
                    text = f->Value().toDateTime().toString(dateTimeFormat);
                else if (kinds[i] == TUnloadField::Binary)
                    text = QString::fromLatin1(f->AsBytes().toHex().toUpper());
                else
                    text = f->AsString();
            }
            line += UnloadFieldText(kinds[i], f->IsNull(), text) + u',';
        }
        writeText(file, encoder, line + u"\r\n"_qs);
        ++rows;
        if (rowDone && !rowDone(rows))
            return false;
    }
    return true;
}

} // namespace vn
