// What the trace tool windows' tests (SQL catch, table access matrix) set up
// alike: the program's plan table for a user, and the trace folder and temp
// folder settings of a fresh DBA window.
#pragma once

#include "../../admin/gui/adminfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tracetooltest
{

using namespace vn;

// Runs the plan-table script the program ships as `user`; false when the
// script cannot be read.
inline bool CreatePlanTable(ControlFn sim, const char *alias, const char *user)
{
    QFile script(QString::fromUtf8(PLAN_TABLE_SCRIPT));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    QStringList lines;
    for (const QString &line : QString::fromUtf8(script.readAll()).split(u'\n'))
        if (!line.trimmed().startsWith(u"--"_qs))
            lines << line;
    for (const QString &sql : lines.join(u'\n').split(u';'))
        if (!sql.trimmed().isEmpty())
            maintest::Exec(sim, alias, user, sql.trimmed().toStdString());
    return true;
}

// Points the trace folder setting of `alias` at the server's user dump folder
// (returned; empty when the server names none) and the temp folder into `work`.
inline QString UseServerTraceFolder(TfrmObject *dba, const char *alias, const QTemporaryDir &work)
{
    const QString udump =
        actiontest::rowsOf(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'user_dump_dest'"_qs).value(0);
    Settings().TrcOption.Path = {QString::fromLatin1(alias) + u"="_qs + udump + u"/"_qs};
    Settings().Option.PasteDialog = false;
    QDir().mkpath(work.path() + u"/temp"_qs);
    Settings().Option.TempDir = work.path() + u"/temp/"_qs;
    return udump;
}

} // namespace tracetooltest
