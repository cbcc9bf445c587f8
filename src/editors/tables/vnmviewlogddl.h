#pragma once

// The materialized view log editor's rules that need no window: the key
// recording shown for a loaded log, the CREATE, ALTER and DROP texts, and
// the queries of the log's contents.

#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

// The key recording item for ROWIDS and PRIMARY_KEY as the dictionary
// gives them: 0 primary key, 1 ROWID, 2 both, -1 none of these.
int MViewLogKeyItem(const QString &rowids, const QString &primaryKey);

struct TMViewLogShape;
// The CREATE, ended by "/". `name` is the master table as it goes into the
// statement (prefix and quoted name), `storage` the storage frame's
// clauses; the key recording is written from 8.0 (`version` 80000) on.
// `kept` gives what the window does not show of a log made again (its
// sequence, filter columns and new values); its keys are not read.
QStringList MViewLogCreateLines(const QString &name, const QStringList &storage, int keyItem,
                                int version, const TMViewLogShape *kept = nullptr);
// The ALTER of the storage frame's changed clauses; nothing without one.
QStringList MViewLogAlterLines(const QString &owner, const QString &table,
                               const QStringList &clauses);
QStringList MViewLogDropLines(const QString &owner, const QString &table);

// A master's log as the dictionary describes it, to make it again after
// the master was re-created.
struct TMViewLogShape
{
    bool Rowid = false;
    bool PrimaryKey = false;
    bool Sequence = false;
    bool NewValues = false;
    QStringList Filter; // the filter columns, in the log table's order
    QString Table;      // the log table, as the dictionary names it
};
// The CREATE of that log, ended by "/"; what `version` does not know yet
// is left out (the keys before 8.0, the sequence and new values before 9.0).
QStringList MViewLogRecreateLines(const QString &owner, const QString &table, const TMViewLogShape &log,
                                  int version);

// A CREATE text of the log on the same table, as the source page holds it,
// read as a change of the log `loaded`: when its lines before WITH are
// `head` (the statement and the storage as loaded) and it records all the
// loaded log records and perhaps more, the ALTER ... ADD of what it adds and
// the new values clause where that changes (nothing at all when it changes
// nothing); none when it takes something away or says anything else, which
// needs the log made again. `owner` and `table` name the master.
std::optional<QStringList> MViewLogSourceAsAlter(const QStringList &text, const QStringList &head,
                                                 const TMViewLogShape &loaded, const QString &owner,
                                                 const QString &table, int version);

// The log's rows beside the master rows they name. The log table is the
// one the dictionary gives (LOG_TABLE): the server shortens it for long
// master names.
QString MViewLogContentsQuery(const QString &owner, const QString &table, const QString &logTable);
// The log's rows alone, when the master cannot be read with them.
QString MViewLogOnlyQuery(const QString &owner, const QString &logTable);

} // namespace vn
