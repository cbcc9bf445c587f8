#include "editors/tables/vntablescript.h"

#include "common/vnsub.h"

namespace vn
{

TScriptValueKind ScriptValueKind(const QString &dataType)
{
    const QString t = dataType.trimmed().toUpper();
    if (t == u"NUMBER"_qs || t == u"FLOAT"_qs || t == u"BINARY_FLOAT"_qs || t == u"BINARY_DOUBLE"_qs ||
        t == u"INTEGER"_qs)
        return TScriptValueKind::Number;
    if (t == u"DATE"_qs)
        return TScriptValueKind::Date;
    if (t.startsWith(u"TIMESTAMP"_qs))
        return t.contains(u"TIME ZONE"_qs) ? TScriptValueKind::Unscriptable : TScriptValueKind::Timestamp;
    if (t == u"RAW"_qs)
        return TScriptValueKind::Raw;
    if (t == u"CLOB"_qs || t == u"NCLOB"_qs)
        return TScriptValueKind::Clob;
    if (t == u"BLOB"_qs)
        return TScriptValueKind::Blob;
    if (t == u"VARCHAR2"_qs || t == u"NVARCHAR2"_qs || t == u"CHAR"_qs || t == u"NCHAR"_qs ||
        t == u"VARCHAR"_qs || t == u"ROWID"_qs || t == u"UROWID"_qs)
        return TScriptValueKind::Text;
    return TScriptValueKind::Unscriptable;
}

namespace
{

const QString TimestampMask = u"yyyy/mm/dd hh24:mi:ss.ff"_qs;

} // namespace

QString ScriptSelect(const QString &quotedTable, const QList<TScriptColumn> &columns,
                     const TScriptDateMasks &masks)
{
    QStringList items;
    for (const TScriptColumn &c : columns) {
        const QString n = QuoteIdentifier(c.Name);
        switch (c.Kind) {
        case TScriptValueKind::Number: items << u"TO_CHAR("_qs + n + u')'; break;
        case TScriptValueKind::Date:
            items << u"DECODE("_qs + n + u", TRUNC("_qs + n + u"), TO_CHAR("_qs + n + u", "_qs +
                         QuoteSQLString(masks.Date) + u"), TO_CHAR("_qs + n + u", "_qs +
                         QuoteSQLString(masks.DateTime) + u"))"_qs;
            break;
        case TScriptValueKind::Timestamp:
            items << u"TO_CHAR("_qs + n + u", "_qs + QuoteSQLString(TimestampMask) + u')';
            break;
        case TScriptValueKind::Raw: items << u"RAWTOHEX("_qs + n + u')'; break;
        case TScriptValueKind::Blob:
            items << u"CASE WHEN DBMS_LOB.GETLENGTH("_qs + n + u") <= "_qs + QString::number(ScriptBlobLimit) +
                         u" THEN RAWTOHEX(DBMS_LOB.SUBSTR("_qs + n + u", "_qs + QString::number(ScriptBlobLimit) +
                         u", 1)) ELSE '-' END"_qs;
            break;
        case TScriptValueKind::Unscriptable: items << u"NULL"_qs; break;
        case TScriptValueKind::Clob:
            // "V" and the text, or "L" for a text longer than a literal.
            items << u"CASE WHEN DBMS_LOB.GETLENGTH("_qs + n + u") <= "_qs + QString::number(ScriptClobLimit) +
                         u" THEN 'V' || DBMS_LOB.SUBSTR("_qs + n + u", "_qs + QString::number(ScriptClobLimit) +
                         u", 1) ELSE 'L' END"_qs;
            break;
        case TScriptValueKind::Text: items << n; break;
        }
    }
    return u"SELECT "_qs + items.join(u", "_qs) + u" FROM "_qs + quotedTable;
}

QStringList ScriptInsertLines(const QString &target, const QList<TScriptColumn> &columns,
                              const QList<std::optional<QString>> &values, const TScriptDateMasks &masks)
{
    QStringList lines;
    QStringList left;
    QStringList texts;
    for (int i = 0; i < columns.size(); ++i) {
        const TScriptColumn &c = columns[i];
        const std::optional<QString> &v = values.value(i);
        // A BLOB over the limit reads as "-", which no hex text is.
        if (c.Kind == TScriptValueKind::Unscriptable || (c.Kind == TScriptValueKind::Blob && v && *v == u"-"_qs) ||
            (c.Kind == TScriptValueKind::Clob && v && !v->startsWith(u'V'))) {
            left << c.Name;
            texts << u"null"_qs;
            continue;
        }
        if (!v) {
            texts << u"null"_qs;
            continue;
        }
        switch (c.Kind) {
        case TScriptValueKind::Text: texts << (v->isEmpty() ? u"' '"_qs : QuoteSQLString(*v)); break;
        case TScriptValueKind::Clob:
            texts << (v->size() == 1 ? u"EMPTY_CLOB()"_qs : QuoteSQLString(v->mid(1)));
            break;
        case TScriptValueKind::Date:
            texts << u"to_date("_qs + QuoteSQLString(*v) + u", "_qs +
                         QuoteSQLString(v->size() > masks.Date.size() ? masks.DateTime : masks.Date) + u')';
            break;
        case TScriptValueKind::Timestamp:
            texts << u"to_timestamp("_qs + QuoteSQLString(*v) + u", "_qs + QuoteSQLString(TimestampMask) + u')';
            break;
        case TScriptValueKind::Raw:
        case TScriptValueKind::Blob: texts << u"HEXTORAW("_qs + QuoteSQLString(*v) + u')'; break;
        case TScriptValueKind::Number:
        case TScriptValueKind::Unscriptable: texts << *v; break;
        }
    }
    for (const QString &n : left)
        lines << u"-- "_qs + QuoteIdentifier(n) + u": 値を出力できない列です。"_qs;
    QString line = u"INSERT INTO "_qs + target + u" VALUES("_qs;
    for (int i = 0; i < texts.size(); ++i) {
        line += texts[i];
        if (i + 1 < texts.size())
            line += u',';
        if (line.size() > 70 && i + 1 < texts.size()) {
            lines << line;
            line.clear();
        }
    }
    lines << line + u')' << u"/"_qs;
    return lines;
}

QString ScriptDataFile(int insertMode, bool subDir, bool userFirst, const QString &path, const QString &owner,
                       const QString &table)
{
    const QString dir = path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
    if (insertMode == 1)
        return userFirst ? dir + owner + u"/DATA/"_qs + table + u".SQL"_qs
                         : dir + u"DATA/"_qs + owner + u'/' + table + u".SQL"_qs;
    if (!subDir)
        return dir + u"_DATA.SQL"_qs;
    return userFirst ? dir + owner + u"/_DATA.SQL"_qs : dir + u"TABLE/_DATA.SQL"_qs;
}

} // namespace vn
