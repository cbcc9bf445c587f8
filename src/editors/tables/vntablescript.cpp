#include "editors/tables/vntablescript.h"

#include "common/vnsub.h"

#include <QHash>

namespace vn
{

TScriptValueKind ScriptValueKind(const QString &dataType)
{
    const QString t = dataType.trimmed().toUpper();
    if (t == u"NUMBER"_qs || t == u"FLOAT"_qs || t == u"INTEGER"_qs)
        return TScriptValueKind::Number;
    if (t == u"DATE"_qs)
        return TScriptValueKind::Date;
    if (t.startsWith(u"TIMESTAMP"_qs)) {
        if (t.contains(u"LOCAL TIME ZONE"_qs))
            return TScriptValueKind::TimestampLtz;
        return t.contains(u"TIME ZONE"_qs) ? TScriptValueKind::TimestampTz : TScriptValueKind::Timestamp;
    }
    if (t.startsWith(u"INTERVAL YEAR"_qs))
        return TScriptValueKind::IntervalYM;
    if (t.startsWith(u"INTERVAL DAY"_qs))
        return TScriptValueKind::IntervalDS;
    if (t == u"BINARY_FLOAT"_qs)
        return TScriptValueKind::BinaryFloat;
    if (t == u"BINARY_DOUBLE"_qs)
        return TScriptValueKind::BinaryDouble;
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
// The instant of a zoned value, to the nanosecond, and with its zone.
const QString InstantMask = u"yyyy/mm/dd hh24:mi:ss.ff9"_qs;
const QString InstantZoneMask = u"yyyy/mm/dd hh24:mi:ss.ff9 tzh:tzm"_qs;

} // namespace

QString ScriptSelect(const QString &quotedTable, const QList<TScriptColumn> &columns,
                     const TScriptDateMasks &masks)
{
    QStringList items;
    for (const TScriptColumn &c : columns) {
        const QString n = QuoteIdentifier(c.Name);
        switch (c.Kind) {
        // A NUMBER fetched as itself comes as the client's text of all its
        // digits; TO_CHAR's result is described as 40 bytes, which 40
        // digits with their point and sign outgrow.
        case TScriptValueKind::Number: items << n; break;
        case TScriptValueKind::Date:
            items << u"DECODE("_qs + n + u", TRUNC("_qs + n + u"), TO_CHAR("_qs + n + u", "_qs +
                         QuoteSQLString(masks.Date) + u"), TO_CHAR("_qs + n + u", "_qs +
                         QuoteSQLString(masks.DateTime) + u"))"_qs;
            break;
        case TScriptValueKind::Timestamp:
            items << u"TO_CHAR("_qs + n + u", "_qs + QuoteSQLString(TimestampMask) + u')';
            break;
        case TScriptValueKind::TimestampTz:
            // Joined with its zone a NULL would read as a blank, not as NULL.
            items << u"CASE WHEN "_qs + n + u" IS NULL THEN NULL ELSE TO_CHAR(SYS_EXTRACT_UTC("_qs + n + u"), "_qs +
                         QuoteSQLString(InstantMask) + u") || ' ' || TO_CHAR("_qs + n + u", 'TZR') END"_qs;
            break;
        case TScriptValueKind::TimestampLtz:
            items << u"TO_CHAR(SYS_EXTRACT_UTC(CAST("_qs + n + u" AS TIMESTAMP WITH TIME ZONE)), "_qs +
                         QuoteSQLString(InstantMask) + u')';
            break;
        case TScriptValueKind::IntervalYM:
        case TScriptValueKind::IntervalDS:
        case TScriptValueKind::BinaryFloat:
        case TScriptValueKind::BinaryDouble: items << u"TO_CHAR("_qs + n + u')'; break;
        case TScriptValueKind::Raw: items << u"RAWTOHEX("_qs + n + u')'; break;
        case TScriptValueKind::Blob:
            // A NULL LOB reads as NULL, not as a long one.
            items << u"CASE WHEN "_qs + n + u" IS NULL THEN NULL WHEN DBMS_LOB.GETLENGTH("_qs + n + u") <= "_qs +
                         QString::number(ScriptBlobLimit) +
                         u" THEN RAWTOHEX(DBMS_LOB.SUBSTR("_qs + n + u", "_qs + QString::number(ScriptBlobLimit) +
                         u", 1)) ELSE '-' END"_qs;
            break;
        case TScriptValueKind::Unscriptable: items << u"NULL"_qs; break;
        case TScriptValueKind::Clob:
            // "V" and the text, or "L" for a text longer than a literal.
            items << u"CASE WHEN "_qs + n + u" IS NULL THEN NULL WHEN DBMS_LOB.GETLENGTH("_qs + n + u") <= "_qs +
                         QString::number(ScriptClobLimit) +
                         u" THEN 'V' || DBMS_LOB.SUBSTR("_qs + n + u", "_qs + QString::number(ScriptClobLimit) +
                         u", 1) ELSE 'L' END"_qs;
            break;
        case TScriptValueKind::Text: items << n; break;
        }
    }
    return u"SELECT "_qs + items.join(u", "_qs) + u" FROM "_qs + quotedTable;
}

bool ScriptMasksKeepDates(const TScriptDateMasks &masks)
{
    const QString date = masks.Date.toLower(), time = masks.DateTime.toLower();
    return date.contains(u"yyyy"_qs) && time.contains(u"yyyy"_qs) && time.contains(u"hh24"_qs) &&
           time.contains(u"mi"_qs) && time.contains(u"ss"_qs);
}

namespace
{

// A CLOB's text in pieces of at most `size` characters, no surrogate pair
// split.
QStringList textPieces(const QString &text, int size)
{
    QStringList out;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype len = std::min<qsizetype>(size, text.size() - at);
        if (at + len < text.size() && text[at + len - 1].isHighSurrogate())
            --len;
        out << text.mid(at, len);
        at += len;
    }
    return out;
}

} // namespace

QStringList ScriptInsertLines(const QString &target, const QList<TScriptColumn> &columns,
                              const QList<std::optional<QString>> &values, const TScriptDateMasks &masks,
                              const QList<TScriptLob> &lobs)
{
    QStringList lines;
    QStringList left;
    QStringList texts;
    QHash<int, const TScriptLob *> whole;
    for (const TScriptLob &l : lobs)
        whole.insert(l.Column, &l);
    for (int i = 0; i < columns.size(); ++i) {
        const TScriptColumn &c = columns[i];
        const std::optional<QString> &v = values.value(i);
        if (whole.contains(i)) {
            texts << (c.Kind == TScriptValueKind::Blob ? u"EMPTY_BLOB()"_qs : u"EMPTY_CLOB()"_qs);
            continue;
        }
        // A long LOB read without its value reads as "-" or "L".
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
        case TScriptValueKind::TimestampTz: {
            const qsizetype blank = v->lastIndexOf(u' ');
            texts << u"to_timestamp_tz("_qs + QuoteSQLString(v->left(blank) + u" +00:00"_qs) + u", "_qs +
                         QuoteSQLString(InstantZoneMask) + u") AT TIME ZONE "_qs + QuoteSQLString(v->mid(blank + 1));
            break;
        }
        case TScriptValueKind::TimestampLtz:
            texts << u"to_timestamp_tz("_qs + QuoteSQLString(*v + u" +00:00"_qs) + u", "_qs +
                         QuoteSQLString(InstantZoneMask) + u')';
            break;
        case TScriptValueKind::IntervalYM: texts << u"to_yminterval("_qs + QuoteSQLString(*v) + u')'; break;
        case TScriptValueKind::IntervalDS: texts << u"to_dsinterval("_qs + QuoteSQLString(*v) + u')'; break;
        case TScriptValueKind::BinaryFloat: texts << u"to_binary_float("_qs + QuoteSQLString(*v) + u')'; break;
        case TScriptValueKind::BinaryDouble: texts << u"to_binary_double("_qs + QuoteSQLString(*v) + u')'; break;
        case TScriptValueKind::Raw:
        case TScriptValueKind::Blob: texts << u"HEXTORAW("_qs + QuoteSQLString(*v) + u')'; break;
        case TScriptValueKind::Number:
        case TScriptValueKind::Unscriptable: texts << *v; break;
        }
    }
    for (const QString &n : left)
        lines << u"-- "_qs + QuoteIdentifier(n) + u": 値を出力できない列です。"_qs;
    const bool block = !lobs.isEmpty();
    if (block) {
        lines << u"DECLARE"_qs;
        for (const TScriptLob &l : lobs)
            lines << u"  L"_qs + QString::number(l.Column) +
                         (columns[l.Column].Kind == TScriptValueKind::Blob ? u" BLOB;"_qs : u" CLOB;"_qs);
        lines << u"BEGIN"_qs;
    }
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
    if (!block) {
        lines << line + u')' << u"/"_qs;
        return lines;
    }
    lines << line + u')';
    QStringList returned, into;
    for (const TScriptLob &l : lobs) {
        returned << QuoteIdentifier(columns[l.Column].Name);
        into << u"L"_qs + QString::number(l.Column);
    }
    lines << u"RETURNING "_qs + returned.join(u", "_qs) + u" INTO "_qs + into.join(u", "_qs) + u';';
    for (const TScriptLob &l : lobs) {
        const QString var = u"L"_qs + QString::number(l.Column);
        if (columns[l.Column].Kind == TScriptValueKind::Blob) {
            for (qsizetype at = 0; at < l.Bytes.size(); at += ScriptBlobPiece) {
                const QByteArray piece = l.Bytes.mid(at, ScriptBlobPiece);
                lines << u"DBMS_LOB.WRITEAPPEND("_qs + var + u", "_qs + QString::number(piece.size()) +
                             u", HEXTORAW('"_qs + QString::fromLatin1(piece.toHex().toUpper()) + u"'));"_qs;
            }
        } else {
            for (const QString &piece : textPieces(l.Text, ScriptClobPiece))
                lines << u"DBMS_LOB.WRITEAPPEND("_qs + var + u", "_qs + QString::number(piece.size()) + u", "_qs +
                             QuoteSQLString(piece) + u");"_qs;
        }
    }
    lines << u"END;"_qs << u"/"_qs;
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
