#include "editors/tables/rdatapagesql.h"

#include "common/vnsub.h"

#include <QRegularExpression>

#include <algorithm>

namespace vn
{

TDataPageKind TDataPageKind::Table()
{
    TDataPageKind k;
    k.HostKind = TDataHostKind::TableEditor;
    k.RowId = true;
    k.TextColumns = true;
    k.AutoQuote = true;
    k.VirtualIsChar = true;
    k.ResetCurrentCell = true;
    return k;
}

TDataPageKind TDataPageKind::View()
{
    TDataPageKind k;
    k.HostKind = TDataHostKind::ViewEditor;
    k.AutoQuote = true;
    return k;
}

TDataPageKind TDataPageKind::MView()
{
    TDataPageKind k;
    k.HostKind = TDataHostKind::MViewEditor;
    k.ColumnsFromDictionary = true;
    return k;
}

namespace
{

bool isCharType(const TDataPageKind &kind, const QString &type)
{
    static const QStringList chars{u"CHAR"_qs,  u"VARCHAR"_qs,   u"VARCHAR2"_qs,
                                   u"NCHAR"_qs, u"NVARCHAR2"_qs, u"RAW"_qs};
    return chars.contains(type) || (kind.VirtualIsChar && type == u"VIRTUAL"_qs);
}

bool isDateType(const QString &type)
{
    return type.contains(u"DATE"_qs) || type.contains(u"TIMESTAMP"_qs);
}

// The double-quoted form the column list and the object name always take.
QString quoted(const QString &name)
{
    QString inner = name;
    inner.replace(u'"', u"\"\""_qs);
    return u'"' + inner + u'"';
}

// A name for the condition values' binds that no bind variable of the user
// starts with, so that the two never meet in one parameter.
QString bindPrefix(const TDataQueryInput &input, const QList<TConditionRow> &rows)
{
    QString prefix = u"VNW"_qs;
    const auto taken = [&](const QString &p) {
        if (input.FreeCondition.contains(p, Qt::CaseInsensitive))
            return true;
        for (const TConditionRow &row : rows)
            for (const QString &cell : row.Cells)
                if (IsBindVariableCell(cell) && cell.contains(p, Qt::CaseInsensitive))
                    return true;
        return false;
    };
    while (taken(prefix))
        prefix += u'_';
    return prefix;
}

} // namespace

QString AutoQuotedValue(const TDataPageKind &kind, const QString &type, int gridColumn,
                        const QString &value)
{
    if (value.isEmpty() || value.startsWith(u'\''))
        return value;
    if (isCharType(kind, type) && gridColumn >= ccEqual && gridColumn <= ccLike)
        return QuoteSQLString(value);
    if (isDateType(type) &&
        (gridColumn == ccEqual || gridColumn == ccLower || gridColumn == ccUpper)) {
        const QString upper = value.toUpper();
        if (!upper.contains(u"TO_DATE"_qs) && !upper.contains(u"TO_TIMESTAMP"_qs))
            return QuoteSQLString(value);
    }
    return value;
}

QList<TConditionRow> RebuildConditionRows(const TDataPageKind &kind,
                                          const QList<TConditionRow> &previous,
                                          const QStringList &columns, const QStringList &types,
                                          bool autoQuote)
{
    QList<TConditionRow> rows;
    rows.reserve(columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        TConditionRow row;
        row.Column = columns.at(i);
        row.Type = types.value(i);
        const auto old =
            std::find_if(previous.begin(), previous.end(),
                         [&](const TConditionRow &r) { return r.Column == row.Column; });
        if (old != previous.end())
            row.Cells = old->Cells;
        if (autoQuote && kind.AutoQuote)
            for (int c = ccEqual; c <= ccLike; ++c)
                row.SetCell(c, AutoQuotedValue(kind, row.Type, c, row.Cell(c)));
        rows << row;
    }
    return rows;
}

QStringList PrunedChosenColumns(const QStringList &chosen, const QStringList &columns)
{
    QStringList kept;
    for (const QString &name : chosen)
        if (columns.contains(name, Qt::CaseInsensitive))
            kept << name;
    return kept.isEmpty() ? columns : kept;
}

bool RecordLimitAccepted(const QString &text)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 0;
}

QStringList RememberedConditions(const QStringList &items, const QString &text)
{
    QStringList out{text};
    for (const QString &item : items)
        if (item.compare(text, Qt::CaseInsensitive) != 0)
            out << item;
    return out;
}

bool IsBindVariableCell(const QString &cell)
{
    static const QRegularExpression bind(u"^:[A-Za-z0-9_$#]+$"_qs);
    return bind.match(cell).hasMatch();
}

QString BoundConditionValue(const QString &cell)
{
    // A literal: quote, then pairs of quotes or other characters, then the
    // closing quote, and nothing after it.
    static const QRegularExpression literal(u"^'((?:[^']|'')*)'$"_qs);
    const QRegularExpressionMatch m = literal.match(cell);
    if (!m.hasMatch())
        return cell;
    QString content = m.captured(1);
    content.replace(u"''"_qs, u"'"_qs);
    return content;
}

TDataQuery BuildDataQuery(const TDataPageKind &kind, const TDataQueryInput &input,
                          QList<TConditionRow> &rows)
{
    TDataQuery q;
    QHash<QString, QString> types;
    for (auto it = input.Types.begin(); it != input.Types.end(); ++it)
        types.insert(it.key().toUpper(), it.value());

    QStringList list;
    for (const QString &name : input.ChosenColumns) {
        const QString type = types.value(name.toUpper());
        const bool stamp = kind.TextColumns && type.startsWith(u"TIMESTAMP"_qs);
        const bool text = stamp || (kind.TextColumns && input.ClobToChar &&
                                    (type == u"CLOB"_qs || type == u"NCLOB"_qs));
        if (stamp)
            q.TimeStampTexts.insert(name,
                                    type.contains(u"TIME ZONE"_qs) && !type.contains(u"LOCAL"_qs));
        list << (text ? u"TO_CHAR("_qs + quoted(name) + u") "_qs + quoted(name) : quoted(name));
    }
    QString sql = u"SELECT "_qs + list.join(u", "_qs) + (kind.RowId ? u", ROWID"_qs : QString()) +
                  u" FROM "_qs + quoted(input.Owner) + u'.' + quoted(input.Name);

    const QString prefix = bindPrefix(input, rows);
    const auto value = [&](const QString &cell) {
        if (IsBindVariableCell(cell))
            return cell;
        q.BindNames << prefix + QString::number(q.BindNames.size() + 1);
        q.BindValues << BoundConditionValue(cell);
        return u':' + q.BindNames.last();
    };
    bool wrote = false;
    for (const TConditionRow &row : rows) {
        const auto filled = [&](int c) { return !row.Cell(c).isEmpty(); };
        if (!std::any_of(row.Cells.begin(), row.Cells.begin() + 5,
                         [](const QString &s) { return !s.isEmpty(); }))
            continue;
        if (!wrote)
            sql += u" WHERE "_qs;
        wrote = true;
        const QString c = QuoteIdentifier(row.Column);
        if (filled(ccEqual))
            sql += c + u" = "_qs + value(row.Cell(ccEqual)) + u" AND "_qs;
        if (filled(ccNotEqual))
            sql += c + u" <> "_qs + value(row.Cell(ccNotEqual)) + u" AND "_qs;
        if (filled(ccLike))
            sql += c + u" LIKE "_qs + value(row.Cell(ccLike)) + u" AND "_qs;
        if (filled(ccLower) && filled(ccUpper)) {
            const QString low = value(row.Cell(ccLower));
            sql += c + u" BETWEEN "_qs + low + u" AND "_qs + value(row.Cell(ccUpper)) + u" AND "_qs;
        } else {
            if (filled(ccLower))
                sql += c + u" >= "_qs + value(row.Cell(ccLower)) + u" AND "_qs;
            if (filled(ccUpper))
                sql += c + u" <= "_qs + value(row.Cell(ccUpper)) + u" AND "_qs;
        }
    }
    // The last " AND " loses "AND ", leaving the blank after the last value.
    if (wrote)
        sql.chop(4);

    if (!input.FreeCondition.isEmpty())
        sql += (wrote ? u" AND "_qs : u" WHERE "_qs) + input.FreeCondition;

    // Sort keys: the digits of the cell zero-padded to five, so that they
    // order as text; a descending row carries its mark with it.
    struct Key {
        QString Text;
        int Row;
        bool Desc;
    };
    QList<Key> keys;
    for (int r = 0; r < rows.size(); ++r) {
        const QString cell = rows[r].Cell(ccSort).trimmed();
        if (cell.isEmpty())
            continue;
        rows[r].SetCell(ccSort, QString());
        const bool desc = cell.toUpper().contains(u"DESC"_qs);
        QString digits;
        for (const QChar ch : cell)
            if (ch >= u'0' && ch <= u'9')
                digits += ch;
        if (digits.isEmpty() && !desc)
            continue;
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        keys << Key{digits.rightJustified(5, u'0'), r, desc};
    }
    if (!keys.isEmpty()) {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const Key &a, const Key &b) { return a.Text < b.Text; });
        sql += u" ORDER BY "_qs;
        for (int i = 0; i < keys.size(); ++i) {
            const Key &k = keys.at(i);
            if (i > 0)
                sql += u',';
            sql += QuoteIdentifier(rows[k.Row].Column) + (k.Desc ? u" DESC"_qs : QString());
            rows[k.Row].SetCell(ccSort,
                                QString::number(i + 1) + (k.Desc ? u" DESC"_qs : QString()));
        }
    }
    q.SQL = sql;
    return q;
}

} // namespace vn
