#include "tuning/vnadviser.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "sqltext/vnsqlparse.h"
#include "sqltools/rexplan.h"

#include <QSet>

#include <algorithm>

namespace vn::adviser
{

namespace
{

// The position of the first "." outside double quotes, or -1: a quoted name
// may hold a dot of its own.
qsizetype firstDot(const QString &text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        else if (text[i] == u'.' && !quoted)
            return i;
    }
    return -1;
}

} // namespace

QString TvnFromTable::NodeText() const
{
    return OwnerWritten ? Owner + u'.' + Name : Name;
}

QString TvnProposal::ColumnText() const
{
    return Columns.join(u", "_qs);
}

TvnFromTable ResolveFromTable(const QString &written, const QString &alias, const QString &userName)
{
    TvnFromTable t;
    t.Written = written;
    t.Alias = alias.isEmpty() ? QString() : NormalizeIdentifier(alias);
    const qsizetype dot = firstDot(written);
    if (dot < 0) {
        t.Owner = userName;
        t.Name = NormalizeIdentifier(written);
    } else {
        t.OwnerWritten = true;
        t.Owner = NormalizeIdentifier(written.left(dot));
        t.Name = NormalizeIdentifier(written.mid(dot + 1));
    }
    return t;
}

QList<TvnFromTable> FromTables(const TvnParseList &tables, const QString &userName)
{
    QList<TvnFromTable> out;
    for (const TvnParseItem &item : tables.items())
        out << ResolveFromTable(item.name, item.value, userName);
    return out;
}

QList<TvnNewIndexList> ConditionColumns(const QStringList &whereTokens, int &lastGroup)
{
    QList<TvnNewIndexList> out;
    lastGroup = 0;
    for (const QString &token : whereTokens) {
        if (AsciiUpper(token) == u"OR"_qs)
            ++lastGroup;
        TvnNewIndexList r;
        r.Group = lastGroup;
        const qsizetype dot = firstDot(token);
        if (dot < 0) {
            r.ColumnName = NormalizeIdentifier(token);
        } else {
            r.Qualifier = NormalizeIdentifier(token.left(dot));
            r.ColumnName = NormalizeIdentifier(token.mid(dot + 1));
        }
        out << r;
    }
    return out;
}

QList<QStringList> RotatedColumnLists(const QStringList &columns, int limit)
{
    QList<QStringList> out;
    const qsizetype c = columns.size();
    const qsizetype length = std::min<qsizetype>(std::max(limit, 1), c);
    for (qsizetype k = 0; k < c; ++k) {
        QStringList list;
        for (qsizetype i = 0; i < length; ++i)
            list << columns[(k + i) % c];
        out << list;
    }
    return out;
}

QString IndexColumnText(const QStringList &columns, bool functionBased,
                        const std::function<QString(const QString &column)> &expressionOf)
{
    if (!functionBased)
        return columns.join(u", "_qs);
    QStringList parts;
    for (const QString &c : columns)
        parts << (c.contains(u"SYS_NC"_qs) ? expressionOf(c) : u'"' + c + u'"');
    return parts.join(u", "_qs);
}

QList<TvnProposal> ProposeIndexes(const QList<TvnFromTable> &from, QList<TvnNewIndexList> &tokens,
                                  int lastGroup, int limit, TvnAdviserDictionary &dictionary,
                                  const QList<TvnTableNode> &existing)
{
    QList<TvnProposal> out;
    QSet<QString> taken;
    for (const TvnTableNode &node : existing)
        for (const TvnIndexNode &ix : node.Indexes)
            taken.insert(ix.Name);
    for (const TvnFromTable &table : from) {
        if (dictionary.ObjectType(table.Owner, table.Name) != u"TABLE"_qs)
            continue;
        for (int g = 0; g <= lastGroup; ++g) {
            QStringList columns;
            for (TvnNewIndexList &r : tokens) {
                if (r.Claimed || r.Group != g)
                    continue;
                if (!r.Qualifier.isEmpty())
                    r.Claimed = r.Qualifier == (table.Alias.isEmpty() ? table.Name : table.Alias);
                else
                    r.Claimed = dictionary.HasColumn(table.Owner, table.Name, r.ColumnName);
                if (r.Claimed && !columns.contains(r.ColumnName, Qt::CaseInsensitive))
                    columns << r.ColumnName;
            }
            for (const QStringList &list : RotatedColumnLists(columns, limit)) {
                TvnProposal p;
                p.Table = table;
                p.Columns = list;
                const QString base = u"IDX_"_qs + table.Name;
                p.Name = base;
                for (int n = 2; taken.contains(p.Name); ++n)
                    p.Name = base + QString::number(n);
                // The existing index with the same columns in the same order.
                for (const TvnTableNode &node : existing) {
                    if (node.Table.Owner != table.Owner || node.Table.Name != table.Name)
                        continue;
                    for (const TvnIndexNode &ix : node.Indexes)
                        if (ix.Columns == p.ColumnText()) {
                            p.Name = ix.Name;
                            p.Type = ix.Type;
                            p.Created = true;
                            break;
                        }
                    break;
                }
                taken.insert(p.Name);
                out << p;
            }
        }
    }
    return out;
}

QString QualifiedTable(const TvnFromTable &table)
{
    return QuoteIdentifier(table.Owner) + u'.' + QuoteIdentifier(table.Name);
}

QString DDLColumnList(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QuoteIdentifier(c);
    return quoted.join(u", "_qs);
}

QStringList CreateIndexStatements(const TvnProposal &p)
{
    return {u"CREATE INDEX "_qs + QuoteIdentifier(p.Name),
            u"ON "_qs + QualifiedTable(p.Table) + u'(' + DDLColumnList(p.Columns) + u')', u"/"_qs};
}

QString TrialCreateSQL(const TvnProposal &p)
{
    return u"CREATE INDEX "_qs + QuoteIdentifier(p.Name) + u" ON "_qs + QualifiedTable(p.Table) +
           u'(' + DDLColumnList(p.Columns) + u')';
}

QString TrialDropSQL(const QString &userName, const QString &indexName)
{
    return DropIndexSQL(userName, indexName);
}

QString DropIndexSQL(const QString &owner, const QString &name)
{
    return u"DROP INDEX "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
}

QString VisibilitySQL(const QString &owner, const QString &name, bool visible)
{
    return u"ALTER INDEX "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name) +
           (visible ? u" VISIBLE"_qs : u" INVISIBLE"_qs);
}

QString UsedIndexesSQL(const QString &planTable, const QString &statementId)
{
    const QString id = QuoteSQLString(statementId);
    return u"SELECT OBJECT_OWNER, OBJECT_NAME FROM "_qs + explantext::PlanTableSQLName(planTable) +
           u" WHERE OPERATION = 'INDEX' START WITH ID = 0 AND STATEMENT_ID = "_qs + id +
           u" CONNECT BY PRIOR ID = PARENT_ID AND STATEMENT_ID = "_qs + id +
           u"ORDER BY ID, PARENT_ID, POSITION"_qs;
}

QString PlanCostSQL(const QString &planTable, const QString &statementId)
{
    const QString id = QuoteSQLString(statementId);
    return u"SELECT MAX(COST) FROM "_qs + explantext::PlanTableSQLName(planTable) +
           u" START WITH ID = 0 AND STATEMENT_ID = "_qs + id +
           u" CONNECT BY PRIOR ID = PARENT_ID AND STATEMENT_ID = "_qs + id;
}

QString TableIndexesSQL(bool hasIndexType, bool hasVisibility)
{
    return u"SELECT I.OWNER, I.INDEX_NAME, I.UNIQUENESS, "_qs +
           (hasIndexType ? u"I.INDEX_TYPE "_qs : u"' ' INDEX_TYPE "_qs) + u", "_qs +
           (hasVisibility ? u"I.VISIBILITY "_qs : u"' ' VISIBILITY "_qs) +
           u"FROM ALL_TABLES T, ALL_INDEXES I WHERE T.OWNER = :OWNER AND T.TABLE_NAME = :TABLENAME "_qs +
           u"AND I.TABLE_OWNER = T.OWNER AND I.TABLE_NAME = T.TABLE_NAME ORDER BY I.INDEX_NAME"_qs;
}

QString CostResultText(qint64 before, qint64 after)
{
    QString result;
    if (before > after)
        result = u"-"_qs + QString::number(before - after);
    else if (after > before)
        result = u"+"_qs + QString::number(after - before);
    else
        result = u" ±0"_qs;
    return u"              【テスト結果】              \r\n\r\n"_qs +
           u"[インデックス作成前]　　"_qs + QString::number(before) + u"\r\n"_qs +
           u"[インデックス作成後]　　"_qs + QString::number(after) + u"\r\n"_qs +
           u"-------------------------\r\n"_qs + u"[　 　 　結果      　] 　"_qs + result +
           u"\r\n\r\n"_qs + u"※単位：コスト　(実行計画より算出します。\r\n"_qs +
           u"コストが少ないほど処理時間は早くなります。)"_qs;
}

} // namespace vn::adviser
