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

// Every mask writes the year with its sign: a year before Christ read
// without it would load back after Christ.
const QString TimestampMask = u"syyyy/mm/dd hh24:mi:ss.ff"_qs;
// The instant of a zoned value, to the nanosecond, and with its zone.
const QString InstantMask = u"syyyy/mm/dd hh24:mi:ss.ff9"_qs;
const QString InstantZoneMask = u"syyyy/mm/dd hh24:mi:ss.ff9 tzh:tzm"_qs;

// The value by a signed mask: the server writes a blank in place of the
// sign of a year after Christ, which the year leading the mask leaves at
// the front; what stays inside a mask the reading mask reads as the sign.
QString signedYearText(const QString &value, const QString &mask)
{
    return u"LTRIM(TO_CHAR("_qs + value + u", "_qs + QuoteSQLString(mask) + u"))"_qs;
}

} // namespace

QString SignedYearMask(const QString &mask)
{
    const qsizetype at = mask.indexOf(u"yyyy"_qs, 0, Qt::CaseInsensitive);
    if (at < 0 || (at > 0 && mask[at - 1].toLower() == u's'))
        return mask;
    return mask.left(at) + (mask[at] == u'Y' ? u'S' : u's') + mask.mid(at);
}

QString ScriptTextLiteral(const QString &text)
{
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            continue;
        if (i > from)
            parts << QuoteSQLString(text.mid(from, i - from));
        if (i < text.size())
            parts << (text[i] == u'\r' ? u"CHR(13)"_qs : u"CHR(10)"_qs);
        from = i + 1;
    }
    return parts.isEmpty() ? QuoteSQLString(text) : parts.join(u"||"_qs);
}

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
            items << u"DECODE("_qs + n + u", TRUNC("_qs + n + u"), "_qs + signedYearText(n, SignedYearMask(masks.Date)) +
                         u", "_qs + signedYearText(n, SignedYearMask(masks.DateTime)) + u')';
            break;
        case TScriptValueKind::Timestamp: items << signedYearText(n, TimestampMask); break;
        case TScriptValueKind::TimestampTz:
            // Joined with its zone a NULL would read as a blank, not as NULL.
            items << u"CASE WHEN "_qs + n + u" IS NULL THEN NULL ELSE "_qs +
                         signedYearText(u"SYS_EXTRACT_UTC("_qs + n + u')', InstantMask) + u" || ' ' || TO_CHAR("_qs + n +
                         u", 'TZR') END"_qs;
            break;
        case TScriptValueKind::TimestampLtz:
            items << signedYearText(u"SYS_EXTRACT_UTC(CAST("_qs + n + u" AS TIMESTAMP WITH TIME ZONE))"_qs, InstantMask);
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
        case TScriptValueKind::Text: texts << (v->isEmpty() ? u"' '"_qs : ScriptTextLiteral(*v)); break;
        case TScriptValueKind::Clob:
            texts << (v->size() == 1 ? u"EMPTY_CLOB()"_qs : ScriptTextLiteral(v->mid(1)));
            break;
        case TScriptValueKind::Date: {
            const QString date = SignedYearMask(masks.Date);
            texts << u"to_date("_qs + QuoteSQLString(*v) + u", "_qs +
                         QuoteSQLString(v->size() > date.size() ? SignedYearMask(masks.DateTime) : date) + u')';
            break;
        }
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
                             ScriptTextLiteral(piece) + u");"_qs;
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
