#include "admin/vnjobddl.h"

#include "common/vnsub.h"

namespace vn
{

QString JobCodeLiteral(const QString &what)
{
    QString code = what;
    while (!code.isEmpty() && (code.back() == u'\r' || code.back() == u'\n' || code.back() == u' '))
        code.chop(1);
    if (!code.isEmpty() && !code.endsWith(u';'))
        code += u';';
    return QuoteSQLString(code);
}

QStringList JobSubmitBlock(const TvnJobSubmit &job)
{
    return {u"DECLARE"_qs,
            u"  JOBID BINARY_INTEGER;"_qs,
            u"BEGIN"_qs,
            u"  DBMS_JOB.SUBMIT(JOBID,"_qs,
            u"    "_qs + JobCodeLiteral(job.What) + u","_qs,
            job.NextDate.isEmpty() ? u"    NULL,"_qs
                                   : u"    "_qs + ToDateExpression(job.NextDate, job.Format.Date, job.Format.Time) + u","_qs,
            job.Interval.isEmpty() ? u"    NULL,"_qs : u"    "_qs + QuoteSQLString(job.Interval) + u","_qs,
            job.NoParse ? u"    TRUE);"_qs : u"    FALSE);"_qs,
            u"  DBMS_OUTPUT.PUT_LINE(JOBID);"_qs,
            u"END;"_qs,
            u"/"_qs};
}

QStringList JobChangeBlocks(const QString &number, const TvnJobChange &change)
{
    QStringList out;
    auto block = [&](const QString &call) { out << u"BEGIN"_qs << u"  "_qs + call << u"END;"_qs << u"/"_qs; };
    if (change.Broken)
        block(u"DBMS_JOB.BROKEN("_qs + number + (*change.Broken ? u", TRUE);"_qs : u", FALSE);"_qs));
    if (change.NextDate)
        block(u"DBMS_JOB.NEXT_DATE("_qs + number + u", "_qs +
              ToDateExpression(*change.NextDate, change.Format.Date, change.Format.Time) + u");"_qs);
    if (change.Interval)
        block(u"DBMS_JOB.INTERVAL("_qs + number + u", "_qs + QuoteSQLString(*change.Interval) + u");"_qs);
    if (change.What)
        block(u"DBMS_JOB.WHAT("_qs + number + u", "_qs + JobCodeLiteral(*change.What) + u");"_qs);
    return out;
}

QString JobCall(const QString &call, const QString &number, const QString &rest)
{
    return u"BEGIN DBMS_JOB."_qs + call + u'(' + number + rest + u"); END;"_qs;
}

QString RecycleBinQuery(bool dba)
{
    return dba ? u"SELECT ORIGINAL_NAME, OWNER, OBJECT_NAME, OPERATION, TYPE, TS_NAME, CREATETIME, DROPTIME, "
                 u"PARTITION_NAME, CAN_UNDROP, CAN_PURGE, SPACE FROM DBA_RECYCLEBIN"_qs
               : u"SELECT ORIGINAL_NAME, '' OWNER, OBJECT_NAME, OPERATION, TYPE, TS_NAME, CREATETIME, DROPTIME, "
                 u"PARTITION_NAME, CAN_UNDROP, CAN_PURGE, SPACE FROM USER_RECYCLEBIN"_qs;
}

namespace
{

// A recycle-bin entry by its bin name, which is always quoted (BIN$ names
// hold characters that need it).
QString binObject(const QString &owner, const QString &binName)
{
    QString quoted = binName;
    quoted.replace(u'"', u"\"\""_qs);
    return QuoteIdentifier(owner) + u".\""_qs + quoted + u'"';
}

} // namespace

QString FlashbackTableStatement(const QString &owner, const QString &binName)
{
    return u"FLASHBACK TABLE "_qs + binObject(owner, binName) + u" TO BEFORE DROP"_qs;
}

QString PurgeStatement(bool table, const QString &owner, const QString &binName)
{
    return (table ? u"PURGE TABLE "_qs : u"PURGE INDEX "_qs) + binObject(owner, binName);
}

} // namespace vn
