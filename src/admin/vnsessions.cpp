#include "admin/vnsessions.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/flock.h"
#include "admin/fsession.h"
#include "common/vnsub.h"
#include "main/fobject.h"
#include "main/vnfactory.h"

#include <optional>

namespace vn
{

QString CommandName(const QString &command)
{
    // Codes 1 to 99; the empty entries are the codes shown as numbers.
    static const char *const names[100] = {
        "",
        "CREATE TABLE",
        "INSERT",
        "SELECT",
        "CREATE CLUSTER",
        "ALTER CLUSTER",
        "UPDATE",
        "DELETE",
        "DROP CLUSTER",
        "CREATE INDEX",
        "DROP INDEX",
        "ALTER INDEX",
        "DROP TABLE",
        "CREATE SEQUENCE",
        "ALTER SEQUENCE",
        "ALTER TABLE",
        "DROP SEQUENCE",
        "GRANT",
        "REVOKE",
        "CREATE SYNONYM",
        "DROP SYNONYM",
        "CREATE VIEW",
        "DROP VIEW",
        "VALIDATE INDEX",
        "CREATE PROCEDURE",
        "ALTER PROCEDURE",
        "LOCK TABLE",
        "NO OPERATION",
        "RENAME",
        "COMMENT",
        "AUDIT",
        "NOAUDIT",
        "CREATE DATABASE LINK",
        "DROP DATABASE LINK",
        "CREATE DATABASE",
        "ALTER DATABASE",
        "CREATE ROLLBACK SEGMENT",
        "ALTER ROLLBACK SEGMENT",
        "DROP ROLLBACK SEGMENT",
        "CREATE TABLESPACE",
        "ALTER TABLESPACE",
        "DROP TABLESPACE",
        "ALTER SESSION",
        "ALTER USER",
        "COMMIT",
        "ROLLBACK",
        "SAVEPOINT",
        "PL/SQL EXECUTE",
        "SET TRANSACTION",
        "ALTER SYSTEM SWITCH LOG",
        "EXPLAIN",
        "CREATE USER",
        "CREATE ROLE",
        "DROP USER",
        "DROP ROLE",
        "SET ROLE",
        "CREATE SCHEMA",
        "CREATE CONTROL FILE",
        "ALTER TRACING",
        "CREATE TRIGGER",
        "ALTER TRIGGER",
        "DROP TRIGGER",
        "ANALYZE TABLE",
        "ANALYZE INDEX",
        "ANALYZE CLUSTER",
        "CREATE PROFILE",
        "DROP PROFILE",
        "ALTER PROFILE",
        "DROP PROCEDURE",
        "DROP PROCEDURE",
        "ALTER RESOURCE COST",
        "CREATE SNAPSHOT LOG",
        "ALTER SNAPSHOT LOG",
        "DROP MATERIALIZED VIEW LOG",
        "CREATE MATERIALIZED VIEW ",
        "ALTER MATERIALIZED VIEW",
        "DROP MATERIALIZED VIEW",
        nullptr,
        nullptr,
        "ALTER ROLE",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "TRUNCATE TABLE",
        "TRUNCATE CLUSTER",
        nullptr,
        "ALTER VIEW",
        nullptr,
        nullptr,
        "CREATE FUNCTION",
        "ALTER FUNCTION",
        "DROP FUNCTION",
        "CREATE PACKAGE",
        "ALTER PACKAGE",
        "DROP PACKAGE",
        "CREATE PACKAGE BODY",
        "ALTER PACKAGE BODY",
        "DROP PACKAGE BODY"};
    bool ok = false;
    const int code = command.trimmed().toInt(&ok);
    if (!ok || code < 0 || code > 99 || !names[code])
        return command;
    return QString::fromLatin1(names[code]);
}

QString ProgramFileName(const QString &program)
{
    qsizetype cut = -1;
    for (const QChar c : {u'\\', u':', u'/'})
        cut = std::max(cut, program.lastIndexOf(c));
    return program.mid(cut + 1);
}

TSessionRowColors SessionRowColors(bool ownSession, bool active)
{
    TSessionRowColors c;
    if (ownSession)
        c.caption = c.status = c.other = QColor(Qt::blue);
    if (active)
        c.caption = c.status = QColor(Qt::red);
    return c;
}

QString SessionTypeCondition(bool user, bool background, const QString &joiner, const QString &prefix)
{
    if (user == background)
        return {};
    return joiner + prefix + (user ? u"TYPE = 'USER'"_qs : u"TYPE = 'BACKGROUND'"_qs);
}

QString KillSessionStatement(const QString &sid, const QString &serial, qint32 serverVersion)
{
    QString sql = u"ALTER SYSTEM KILL SESSION "_qs + QuoteSQLString(sid.trimmed() + u","_qs + serial.trimmed());
    if (serverVersion >= 80100)
        sql += u" IMMEDIATE"_qs;
    return sql;
}

namespace
{

void execOn(access::TvnOraQuery *q, const QString &sql, const QStringList &binds)
{
    q->Close();
    q->ParamCheck = !binds.isEmpty();
    q->Params().Clear();
    q->SetSQLText(QString());
    q->SetSQLText(sql);
    auto &params = q->Params();
    for (int i = 0; i < params.Count() && i < binds.size(); ++i)
        params.Items(i)->SetAsString(binds[i]);
    struct Close
    {
        access::TvnOraQuery *q;
        ~Close() { q->Close(); }
    } close{q};
    q->ExecSQL();
}

bool lacksPrivilege(const access::EOCINativeError &e)
{
    for (const auto &record : e.Errors())
        if (record.ErrorCode == 1031 || record.Message.contains(u"PLS-00201"_qs))
            return true;
    return false;
}

} // namespace

void ExecWithTraceRetry(TfrmObject *window, const QString &sql, const QStringList &binds)
{
    std::optional<access::EOCINativeError> first;
    try {
        execOn(window->qryExec(), sql, binds);
        return;
    } catch (const access::EOCINativeError &e) {
        // A session that is gone, or a statement the server refuses for
        // another reason, must not run a second time as SYSDBA.
        if (!lacksPrivilege(e))
            throw;
        first = e;
    }
    access::TvnOraDatabase *trace = window->dbsTrace();
    try {
        trace->Open();
        struct Logoff
        {
            access::TvnOraDatabase *db;
            ~Logoff()
            {
                try {
                    db->Close();
                } catch (const std::exception &) {
                    // Closing after the statement: nothing left to report.
                }
            }
        } logoff{trace};
        execOn(window->qryExecTrace(), sql, binds);
    } catch (const std::exception &) {
        // The user asked for the main connection's work: its refusal says
        // more than the trace connection's logon or answer.
        throw *first;
    }
}

void RegisterSessionWindows()
{
    RegisterToolWindow<TfrmSession>(u"TfrmSession"_qs, u"セッション情報 - "_qs);
    RegisterToolWindow<TfrmLock>(u"TfrmLock"_qs, u"ロック情報 - "_qs);
}

} // namespace vn
