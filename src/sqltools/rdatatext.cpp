// The frame's statement texts, cell texts and LOB chunks: no widget here.
#include "sqltools/rdata.h"

#include "access/odoraSQLText.h"
#include "common/vnsub.h"
#include "sqlscan/vnsqlscan.h"

#include <QRegularExpression>

namespace vn::datatext
{

using namespace access;

TColumnClass ColumnClassOf(TOCIVarDataType t, db::TFieldType ft)
{
    switch (t) {
    case otFloat:
    case otBCD:
    case otNumber:
        return TColumnClass::Numeric;
    case otString:
    case otChar:
        return TColumnClass::Text;
    case otRaw:
    case otLongRaw:
        return TColumnClass::Raw;
    case otLong:
        return TColumnClass::Long;
    case otCLOB:
    case otBLOB:
    case otCFile:
    case otBFile:
        return TColumnClass::Lob;
    case otDateTime:
        if (ft == db::ftDate || ft == db::ftDateTime || ft == db::ftTime)
            return TColumnClass::Date;
        break;
    default:
        break;
    }
    return TColumnClass::Other;
}

bool IsLobClass(TOCIVarDataType t)
{
    return t == otCLOB || t == otBLOB || t == otCFile || t == otBFile;
}

bool IsValueDialogType(db::TFieldType ft)
{
    return ft == db::ftBlob || ft == db::ftMemo || ft == db::ftOraBlob || ft == db::ftOraClob;
}

namespace
{

// The query as it can be wrapped or extended: as it goes to the server, and
// without its own final ";" and trailing white space.
QString queryBody(const QString &sqlText)
{
    return sqlscan::WithoutFinalSemicolon(OCICleanSQLText(sqlText));
}

} // namespace

QString SortedSQL(const QString &sqlText, const QString &sortColumn, bool descending)
{
    const QString prepared = OCICleanSQLText(sqlText);
    if (sortColumn.isEmpty() || sqlscan::OwnOrderByAt(prepared) >= 0)
        return prepared;
    const QString head = queryBody(sqlText);
    // A line comment at the end would turn the clause into comment.
    const QString joint = sqlscan::EndsInLineComment(head) ? u"\n ORDER BY "_qs
                                                           : u" ORDER BY "_qs;
    return head + joint + sortColumn + (descending ? u" DESC"_qs : QString());
}

QString LimitedSQL(const QString &sqlText, const QString &limit)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString n = TrimControls(limit);
    // The box's text goes into the statement: only a number may.
    if (!digits.match(n).hasMatch())
        throw std::invalid_argument(
            QString(u"表示件数 \"%1\" は数値ではありません。"_qs).arg(limit).toStdString());
    return u"SELECT * FROM ("_qs + queryBody(sqlText) + u"\n) WHERE ROWNUM <= "_qs + n;
}

QString AggregateSQL(TAggregate kind, const QString &fieldName, const QString &sqlText)
{
    static const char *const heads[] = {"SELECT COUNT(", "SELECT SUM(", "SELECT AVG(",
                                        "SELECT MAX(", "SELECT MIN("};
    // The name as the result describes it: quoted, so that an expression's
    // or a lower-case alias's column is found as it is.
    QString quoted = fieldName;
    quoted.replace(u'"', u"\"\""_qs);
    return QLatin1String(heads[int(kind)]) + u'"' + quoted + u'"' + u") FROM ("_qs +
           TrimControls(queryBody(TrimControls(sqlText))) + u"\n)"_qs;
}

QString AggregateLabel(TAggregate kind)
{
    static const char *const labels[] = {"列の件数 = ", "列の合計 = ", "列の平均 = ", "列の最大 = ",
                                         "列の最小 = "};
    return QString::fromUtf8(labels[int(kind)]);
}

TCellText CellTextOf(TColumnClass cls, bool isNull, const QString &valueText,
                     const QString &displayText, bool showNull, int mode)
{
    TCellText out;
    const bool right = mode == 2;
    out.align = right ? Qt::AlignRight : Qt::AlignLeft;
    if (isNull && showNull) {
        out.text = QStringLiteral("(NULL)");
        out.nullMark = true;
        return out;
    }
    switch (cls) {
    case TColumnClass::Numeric:
        out.text = valueText;
        if (mode != 1 && out.text.startsWith(u'.'))
            out.text.prepend(u'0');
        out.align = Qt::AlignRight;
        break;
    case TColumnClass::Raw:
        out.text = StrToHex(valueText.left(100));
        break;
    case TColumnClass::Lob:
        out.text = AsciiUpper(displayText);
        break;
    case TColumnClass::Long:
        out.text = valueText;
        break;
    default:
        out.text = displayText;
        break;
    }
    return out;
}

bool UpdatableResult(const QString &sqlText)
{
    // Literals and comments out of the way, blanks single.
    QString t = sqlscan::CodeOnly(sqlText);
    for (QChar &c : t)
        if (c.unicode() <= 0x20)
            c = u' ';
    t = u' ' + AsciiUpper(t).simplified() + u' ';
    for (const char *word : {" GROUP BY ", " DISTINCT ", " UNION ", " INTERSECT ", " MINUS ",
                             " CONNECT BY ", " JOIN ", " UNIQUE ", " COUNT(", " SUM(", " AVG(",
                             " MIN(", " MAX("})
        if (t.contains(QLatin1String(word)))
            return false;
    const qsizetype from = t.indexOf(u" FROM "_qs);
    if (from < 0)
        return false;
    // The FROM clause at the outer level: up to the next clause word.
    QString clause;
    int depth = 0;
    for (qsizetype i = from + 6; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (depth == 0) {
            const QString rest = t.mid(i);
            if (rest.startsWith(u" WHERE "_qs) || rest.startsWith(u" ORDER "_qs) ||
                rest.startsWith(u" FOR "_qs) || rest.startsWith(u" HAVING "_qs))
                break;
        }
        clause += c;
    }
    clause = clause.trimmed();
    return !clause.isEmpty() && !clause.startsWith(u'(') && !clause.contains(u',');
}

QString QuotedTableName(const QString &tableName)
{
    // Split at the first dot outside double quotes.
    bool quoted = false;
    for (qsizetype i = 0; i < tableName.size(); ++i) {
        if (tableName[i] == u'"')
            quoted = !quoted;
        else if (tableName[i] == u'.' && !quoted)
            return QuoteIdentifier(tableName.left(i)) + u'.' + QuoteIdentifier(tableName.mid(i + 1));
    }
    return QuoteIdentifier(tableName);
}

QString LobEmptySQL(const QString &tableName, const QString &column, bool clob)
{
    const QString kind = clob ? u"CLOB"_qs : u"BLOB"_qs;
    return u"UPDATE "_qs + QuotedTableName(tableName) + u" SET "_qs + QuoteIdentifier(column) +
           u" = EMPTY_"_qs + kind + u"() WHERE ROWID = :c"_qs;
}

QString LobAppendSQL(const QString &tableName, const QString &column, bool clob)
{
    const QString k = clob ? u"CLOB"_qs : u"BLOB"_qs;
    return u"DECLARE  LEN INTEGER := :a;  BUFFER "_qs + k + u" := :b;  "_qs + k + u"_COL "_qs + k +
           u";BEGIN  SELECT "_qs + QuoteIdentifier(column) + u" INTO "_qs + k + u"_COL FROM "_qs +
           QuotedTableName(tableName) + u" WHERE ROWID = :c FOR UPDATE NOWAIT;"_qs +
           u"  DBMS_LOB.WRITEAPPEND("_qs + k + u"_COL, LEN, BUFFER);END;"_qs;
}

QList<QByteArray> LobChunks(const QByteArray &value, bool clob)
{
    const qsizetype limit = clob ? 10240 : 30720;
    QList<QByteArray> out;
    qsizetype at = 0;
    while (at < value.size()) {
        qsizetype end = std::min(value.size(), at + limit);
        if (clob && end < value.size()) {
            // Back to the start of the character that the cut would split:
            // UTF-8 continuation bytes are 10xxxxxx.
            while (end > at && (quint8(value[end]) & 0xC0) == 0x80)
                --end;
            if (end == at)
                end = std::min(value.size(), at + limit);
        }
        out.append(value.mid(at, end - at));
        at = end;
    }
    return out;
}

int LobChunkAmount(const QByteArray &chunk, bool clob)
{
    return clob ? int(QString::fromUtf8(chunk).size()) : int(chunk.size());
}

} // namespace vn::datatext
