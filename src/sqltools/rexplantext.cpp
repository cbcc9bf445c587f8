// The plan frame's statement texts, plan shape and copy text, apart from
// its widgets.
#include "sqltools/rexplan.h"

#include "common/vnsub.h"

#include <QRegularExpression>

namespace vn::explantext
{

const QStringList &StatisticNames()
{
    static const QStringList names = {
        u"recursive calls"_qs,
        u"db block gets"_qs,
        u"consistent gets"_qs,
        u"physical reads"_qs,
        u"redo size"_qs,
        u"bytes sent via SQL*Net to client"_qs,
        u"bytes received via SQL*Net from client"_qs,
        u"SQL*Net roundtrips to/from client"_qs,
        u"sorts (memory)"_qs,
        u"sorts (disk)"_qs,
    };
    return names;
}

const QStringList &StatisticDescriptions()
{
    static const QStringList texts = {
        u"SQL文の解析等の為に内部的に発生するSQL文の回数"_qs,
        u"INSERT, UPDATE, DELETE, SELECT(FOR UPDATE句有り)文 実行時のデータ要求数"_qs,
        u"SELECT(FOR UPDATE句無し)文 実行時のデータ要求数"_qs,
        u"ディスクへのデータ要求数"_qs,
        u"REDOバイト数"_qs,
        u"クライアントへの送信バイト数"_qs,
        u"クライアントからの受信バイト数"_qs,
        u"クライアントへ送受信した SQL*Netメッセージ数"_qs,
        u"メモリを使用したソート回数"_qs,
        u"ディスクを使用したソート回数"_qs,
        u"処理対象となった行数"_qs,
    };
    return texts;
}

QString PlanTableSQLName(const QString &setting)
{
    // Lower case is allowed: the server folds an unquoted name, as it does
    // for the same name typed anywhere else.
    static const QRegularExpression plain(
        u"^[A-Za-z][A-Za-z0-9_$#]*(\\.[A-Za-z][A-Za-z0-9_$#]*)?$"_qs);
    if (plain.match(setting).hasMatch())
        return setting;
    return QuoteIdentifier(setting);
}

QString PlanDeleteSQL(const QString &planTable, const QString &statementId)
{
    return u"DELETE FROM "_qs + PlanTableSQLName(planTable) + u" WHERE STATEMENT_ID = "_qs +
           QuoteSQLString(statementId);
}

QString ExplainSQL(const QString &planTable, const QString &statementId,
                   const QString &statementText)
{
    return u"EXPLAIN PLAN SET STATEMENT_ID = "_qs + QuoteSQLString(statementId) + u" INTO "_qs +
           PlanTableSQLName(planTable) + u" FOR "_qs + statementText;
}

QString PlanCostColumns(bool withCost)
{
    return withCost ? u"COST, BYTES, "_qs : u"' ', ' ', "_qs;
}

QString PlanQuerySQL(const QString &planTable, const QString &statementId,
                     const QString &costColumns)
{
    const QString id = QuoteSQLString(statementId);
    return u"SELECT LEVEL - 1, OPERATION, OPTIONS, OBJECT_OWNER, OBJECT_NAME, "_qs + costColumns +
           u"OPTIMIZER"_qs + u" FROM "_qs +
           PlanTableSQLName(planTable) + u" START WITH ID = 0 AND STATEMENT_ID = "_qs + id +
           u" CONNECT BY PRIOR ID = PARENT_ID AND STATEMENT_ID = "_qs + id +
           u" ORDER BY ID, PARENT_ID, POSITION"_qs;
}

QString StatisticsSQL(qint32 sid)
{
    return u"SELECT B.NAME, A.VALUE FROM V$SESSTAT A, V$STATNAME B WHERE A.SID = "_qs +
           QString::number(sid) + u" AND A.STATISTIC# = B.STATISTIC# AND "_qs +
           u"B.NAME IN('recursive calls','db block gets', 'consistent gets', "_qs +
           u"'physical reads', 'redo size', 'bytes sent via SQL*Net to client', "_qs +
           u"'bytes received via SQL*Net from client', 'SQL*Net roundtrips to/from client', "_qs +
           u"'sorts (memory)', 'sorts (disk)')"_qs;
}

int PlanDepth(const QString &text)
{
    bool ok = false;
    const int d = text.trimmed().toInt(&ok);
    return ok ? d : 0;
}

QString PlanNodeText(const TPlanRow &row)
{
    return row.Operation + u' ' + row.Options;
}

QStringList PlanSubItems(const TPlanRow &row)
{
    QString object;
    if (row.Depth == 0)
        object = u"OPTIMIZER_MODE = "_qs + row.Optimizer;
    else if (!row.ObjectOwner.isEmpty())
        object = row.ObjectOwner + u'.' + row.ObjectName;
    else
        object = row.ObjectName;
    return {object, row.Cost, row.Bytes};
}

TPlanShape PlanShape(const QList<int> &depths)
{
    TPlanShape shape;
    int current = 0;
    int parent = -1;
    int last = -1;
    for (const int d : depths) {
        if (d > current) {
            parent = last;
            current = d;
        } else if (d < current) {
            // The nearest earlier node above the row's depth; the first node
            // when none is.
            int p = last;
            while (p > 0 && shape.Levels[p] >= d)
                --p;
            parent = p;
            current = d;
        }
        shape.Parents << parent;
        shape.Levels << (parent < 0 ? 0 : shape.Levels[parent] + 1);
        last = int(shape.Parents.size()) - 1;
    }
    return shape;
}

QString PlanLevelPrefix(int level)
{
    if (level < 1)
        return {};
    return QString(level * 2, u' ') + u"┗"_qs;
}

QString PlanCopyField(const QString &text)
{
    QString out = text;
    out.replace(u"\r\n"_qs, u" "_qs);
    out.replace(u'\t', u' ');
    return out;
}

QString PlanCellText(const QString &text)
{
    QString out = text;
    return out.replace(u"\r\n"_qs, u" "_qs);
}

bool MeasurableStatement(int statementType, const QString &text)
{
    // 16 is OCI's MERGE.
    if ((statementType >= 1 && statementType <= 4) || statementType == 16)
        return true;
    static const QRegularExpression merge(u"^\\s*MERGE\\s"_qs,
                                          QRegularExpression::CaseInsensitiveOption);
    return statementType == 0 && merge.match(text).hasMatch();
}

TPlanObject PlanObjectOf(const QString &objectText)
{
    const qsizetype dot = objectText.indexOf(u'.');
    if (dot < 0)
        return {QString(), objectText};
    return {objectText.left(dot), objectText.mid(dot + 1)};
}

QString PlanObjectLookupSQL(bool hasOwner)
{
    return u"SELECT OWNER, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = :NAME"_qs +
           (hasOwner ? u" AND OWNER = :OWNER"_qs : u" AND (OWNER = 'PUBLIC' OR OWNER = :OWNER)"_qs);
}

} // namespace vn::explantext
