#include "sqltools/rfield.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

namespace vn::field
{

using namespace Qt::StringLiterals;

QString TableListSQL(bool tables, bool views, bool synonyms)
{
    QStringList kinds;
    if (tables)
        kinds << u"'TABLE'"_s;
    if (views)
        kinds << u"'VIEW'"_s;
    QString sql;
    if (!kinds.isEmpty())
        sql = u"SELECT A.OBJECT_NAME, A.OBJECT_TYPE, B.COMMENTS FROM ALL_OBJECTS A, ALL_TAB_COMMENTS B "
              "WHERE A.OBJECT_TYPE IN ("_s +
              kinds.join(u',') +
              u") AND A.OWNER = :OWNER AND A.OWNER = B.OWNER AND A.OBJECT_NAME = B.TABLE_NAME"_s;
    if (synonyms) {
        if (!sql.isEmpty())
            sql += u" UNION "_s;
        sql += u"SELECT A.OBJECT_NAME, A.OBJECT_TYPE, '' FROM ALL_OBJECTS A "
               "WHERE A.OBJECT_TYPE IN ('SYNONYM') AND A.OWNER = :OWNER"_s;
    }
    return sql;
}

QString SynonymSQL()
{
    return u"SELECT TABLE_OWNER, TABLE_NAME FROM ALL_SYNONYMS WHERE OWNER = :OWNER AND SYNONYM_NAME = :NAME"_s;
}

QString ColumnSQL(int serverVersion)
{
    const bool v9 = serverVersion >= 90000, v11 = serverVersion >= 110000;
    return u"SELECT A.COLUMN_NAME, A.DATA_TYPE, A.DATA_LENGTH, A.DATA_PRECISION, A.DATA_SCALE, "_s +
           (v9 ? u"A.CHAR_LENGTH, "_s : u"A.DATA_LENGTH, "_s) +
           (v9 ? u"A.CHAR_USED, "_s : u"'B' CHAR_USED, "_s) +
           (v11 ? u"A.VIRTUAL_COLUMN, "_s : u"'NO' VIRTUAL_COLUMN, "_s) + u"B.COMMENTS FROM "_s +
           (v11 ? u"ALL_TAB_COLS A, "_s : u"ALL_TAB_COLUMNS A, "_s) +
           u"ALL_COL_COMMENTS B WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :NAME "_s +
           (v11 ? u"AND A.HIDDEN_COLUMN = 'NO' "_s : QString()) +
           u"AND A.OWNER = B.OWNER AND A.TABLE_NAME = B.TABLE_NAME AND A.COLUMN_NAME = B.COLUMN_NAME "
           "ORDER BY A.COLUMN_ID"_s;
}

QString PrimaryKeySQL()
{
    return u"SELECT B.COLUMN_NAME FROM ALL_CONSTRAINTS A, ALL_IND_COLUMNS B WHERE A.OWNER = :OWNER AND "
           "A.TABLE_NAME = :NAME AND A.CONSTRAINT_TYPE = 'P' AND A.OWNER = B.INDEX_OWNER AND "
           "A.CONSTRAINT_NAME = B.INDEX_NAME"_s;
}

QString ColumnTypeText(const QString &dataType, const QString &dataLength, const QString &precision,
                       const QString &scale, const QString &charLength, const QString &charUsed,
                       bool isVirtual)
{
    if (isVirtual)
        return u"VIRTUAL"_s;
    const QString size = FormatColumnSize(dataType, dataLength, precision, scale, charLength, charUsed);
    return size.isEmpty() ? dataType : dataType + u'(' + size + u')';
}

QString ColumnEntry(const QString &caption, const QMap<QString, QString> &aliases)
{
    const qsizetype dot = caption.indexOf(u'.');
    if (dot > 0) {
        const auto it = aliases.constFind(caption.left(dot));
        if (it != aliases.constEnd())
            return (it->isEmpty() ? QString() : *it + u'.') + QuoteIdentifier(caption.mid(dot + 1));
    }
    return QuoteIdentifier(caption);
}

QString OwnerPrefix(const QString &owner, const QString &loginUser)
{
    return owner == loginUser ? QString() : QuoteIdentifier(owner) + u'.';
}

QString SelectSkeleton(const QString &ownerPrefix, const QList<TFieldTable> &tables,
                       const QStringList &columnEntries)
{
    QStringList from;
    for (const TFieldTable &t : tables)
        from << ownerPrefix + QuoteIdentifier(t.name) + (tables.size() > 1 ? u' ' + t.alias : QString());
    const QString columns = columnEntries.isEmpty() ? u"*"_s : columnEntries.join(u',');
    return u"SELECT "_s + columns + u" FROM "_s + from.join(u',');
}

QString InsertSkeleton(const QString &ownerPrefix, const QString &table, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QuoteIdentifier(c);
    const QString list = quoted.isEmpty() ? QString() : u" ("_s + quoted.join(u',') + u')';
    return u"INSERT INTO "_s + ownerPrefix + QuoteIdentifier(table) + list + u" VALUES()"_s;
}

QString UpdateSkeleton(const QString &ownerPrefix, const QString &table, const QStringList &columns)
{
    QStringList sets;
    for (const QString &c : columns)
        sets << QuoteIdentifier(c) + u"= "_s;
    return u"UPDATE "_s + ownerPrefix + QuoteIdentifier(table) + u" SET\r\n"_s + sets.join(u",\r\n"_s);
}

} // namespace vn::field
