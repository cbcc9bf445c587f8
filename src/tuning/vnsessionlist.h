#pragma once

// The session list of the trace tools (the trace switch dialog, the SQL
// catch window): its columns, and its rows from V$SESSION with the SID
// right-aligned in eight characters as the caption and the connection's
// own session in blue. Also the trace folder the SQL catch window and the
// table access matrix read, and their stop at Escape.

#include <QString>

namespace vn
{

class TfrmObject;
class TvnListView;

namespace access
{
class TvnOraQuery;
}

// SID, user, schema, OS user, machine, program, serial number.
void AddSessionColumns(TvnListView *list);

// The statement of the list for the user and background buttons.
QString SessionListSQL(bool user, bool background);

// Fills `list` anew from `sql` (SID, STATUS, USERNAME, SCHEMANAME, OSUSER,
// MACHINE, PROGRAM, SERIAL#, COMMAND) on `query`, painted once and closed
// however it ends. False, with the list empty, when the server refused
// the statement (the caller says so in its own words).
bool FillSessionList(TvnListView *list, access::TvnOraQuery *query, const QString &sql, int ownSid);

// The trace folder stored for the connection's server; empty for none.
QString TraceFolderOf(const TfrmObject *connection);
// Makes `folder` the server's trace folder, kept with a trailing "/"; an
// empty folder changes nothing.
void StoreTraceFolder(const TfrmObject *connection, const QString &folder);
// Between files of a trace run: Escape says so and ends the run silently.
void StopTraceRunAtEscape();

} // namespace vn
