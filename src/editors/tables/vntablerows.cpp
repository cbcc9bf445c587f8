#include "editors/tables/vntablerows.h"

#include "common/vnsub.h"

namespace vn
{

QString TableRowSelectList(const TVersionSelect &v)
{
    return u"A.CLUSTER_NAME, A.PCT_FREE, A.PCT_USED, A.INI_TRANS, A.MAX_TRANS, "
           "A.TABLESPACE_NAME, A.INITIAL_EXTENT, A.NEXT_EXTENT, A.MIN_EXTENTS, A.MAX_EXTENTS, "
           "A.PCT_INCREASE, "_qs +
           v(70200, u"A.FREELISTS, A.FREELIST_GROUPS, "_qs, u"' ' FREELISTS, ' ' FREELIST_GROUPS, "_qs) +
           v(80000, u"A.BUFFER_POOL, A.LOGGING, "_qs, u"' ' BUFFER_POOL, ' ' LOGGING, "_qs) + u"A.CACHE, "_qs +
           v(80100, u"A.DURATION, A.TEMPORARY, A.ROW_MOVEMENT, A.IOT_TYPE "_qs,
             u"' ' DURATION, ' ' TEMPORARY, ' ' ROW_MOVEMENT, A.IOT_TYPE "_qs) +
           v(9020003, u", A.COMPRESSION "_qs, u", ''"_qs);
}

QString ColumnRowSelectList(const TVersionSelect &v, const QString &comments)
{
    return u"A.COLUMN_NAME, A.DATA_TYPE, "_qs + v(80000, u"A.DATA_TYPE_OWNER, "_qs, u"' ' DATA_TYPE_OWNER, "_qs) +
           u"A.DATA_LENGTH, A.DATA_PRECISION, A.DATA_SCALE, DECODE(A.NULLABLE, 'Y', ' ', '1'), "
           "A.DATA_DEFAULT, "_qs +
           comments + u", "_qs + v(90000, u"A.CHAR_LENGTH,"_qs, u"A.DATA_LENGTH, "_qs) +
           v(90000, u"A.CHAR_USED, "_qs, u"'B' CHAR_USED, "_qs) +
           v(110000, u"A.VIRTUAL_COLUMN "_qs, u"'NO' VIRTUAL_COLUMN "_qs);
}

QString ColumnRowsView(const TVersionSelect &v)
{
    return v(110000, u"ALL_TAB_COLS A"_qs, u"ALL_TAB_COLUMNS A"_qs);
}

QString ColumnRowsVisible(const TVersionSelect &v)
{
    return v(110000, u"AND A.HIDDEN_COLUMN = 'NO' "_qs, QString());
}

bool CheckConstraintWritten(qint32 serverVersion, const QString &condition, const QString &generated)
{
    return serverVersion < 80000 ? !condition.contains(u"NOT NULL"_qs)
                                 : !condition.contains(u"IS NOT NULL"_qs) || generated.contains(u"USER"_qs);
}

QString ReferencedColumnsQuery()
{
    return u"SELECT OWNER, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND "
           "CONSTRAINT_NAME = :NAME ORDER BY POSITION"_qs;
}

QString ForeignKeyParameter(const QString &columns, const QList<QStringList> &target,
                            const std::function<QString(const QString &owner)> &prefix,
                            const QString &deleteRule)
{
    QString param = u"("_qs + columns + u") REFERENCES "_qs;
    QStringList targetCols;
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (i == 0)
            param += prefix(target[i].value(0)) + QuoteIdentifier(target[i].value(1));
        if (!target[i].value(2).isEmpty())
            targetCols << QuoteIdentifier(target[i].value(2));
    }
    if (!targetCols.isEmpty())
        param += u" ("_qs + targetCols.join(u", "_qs) + u')';
    if (deleteRule == u"CASCADE"_qs)
        param += u" ON DELETE CASCADE"_qs;
    else if (deleteRule == u"SET NULL"_qs)
        param += u" ON DELETE SET NULL"_qs;
    return param;
}

} // namespace vn
