#pragma once

// The materialized view editor's rules that need no window: the START WITH
// text of a schedule, the CREATE, ALTER and DROP texts built from the
// values of its controls, when a change has to re-create the view, and the
// refresh call.

#include "editors/objects/vnrefreshddl.h"
#include "editors/tables/rstoragemodel.h"

#include <QString>
#include <QStringList>

namespace vn
{

// The definition controls' values, as typed.
struct TMViewValues {
    int Type = 0; // 0 COMPLETE, 1 FAST, 2 FORCE, -1 none chosen
    bool OnCommit = true;
    bool OnDemand = false;
    bool Updatable = false;
    QString StartDate;
    QString NextDate;
    QString Query;
};

// "START WITH ... " (one blank after) for an ON DEMAND view with a start
// time; empty otherwise. A start holding SYSDATE goes as typed; a date
// goes through TO_DATE with the date format, and with the time format too
// when it is longer than the date format.
QString MViewStartWith(const TMViewValues &v, const QString &dateFormat, const QString &timeFormat);

// The CREATE, one clause a line, ended by "/". `name` is the object as it
// goes into the statement (prefix and quoted name), `storage` the storage
// frame's clauses.
QStringList MViewCreateLines(const QString &name, const QStringList &storage, const TMViewValues &v,
                             const QString &dateFormat, const QString &timeFormat);

// How the compression box moved between the load and now.
enum class TCompressChange { None, On, Off };

// The ALTER of the refresh mode and schedule and the storage frame's changed
// `clauses`, with the MOVE [NO]COMPRESS a compression change needs on a
// server after 9.2.0.2 (`version` four-part, 9020003 and so on); nothing
// when there is no clause. `name` is quoted owner "." quoted name.
QStringList MViewAlterLines(const QString &name, const QStringList &clauses, const TMViewValues &v,
                            const QString &dateFormat, const QString &timeFormat, int version,
                            TCompressChange compress);

// A change of the refresh type, the updatable flag or the query cannot be
// altered: the view is dropped and made again.
bool MViewNeedsRecreate(const TMViewValues &now, const TMViewValues &loaded);

QStringList MViewDropLines(const QString &owner, const QString &name);

// The block refreshing the view now. The owner goes with the name: without
// it the server would refresh the caller's view of that name.
QString MViewRefreshCall(const QString &owner, const QString &name);

// A refresh group as the dictionary describes it; its members are not
// needed.
struct TMViewGroup
{
    QString Owner;
    QString Name;
    bool ImplicitDestroy = false;
    TRefreshValues Values;
};
// The block that puts the view owner.name back in the group, ended by "/":
// moved from any other group (its own, which its schedule makes), and the
// group made again as it was when it went with its last member. Run again,
// it changes nothing.
QStringList MViewGroupLines(const QString &owner, const QString &name, const TMViewGroup &group);

// The physical attributes of an ALL_TABLES row of a view's container
// table or a log table, whose columns from `first` are PCT_FREE, PCT_USED,
// INI_TRANS, MAX_TRANS, TABLESPACE_NAME, INITIAL_EXTENT, NEXT_EXTENT,
// MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE, LOGGING, CACHE and, where the
// row has it, COMPRESSION.
void ContainerRowToStorage(const QStringList &row, int first, TStorageValues &v);

} // namespace vn
