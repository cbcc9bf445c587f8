#pragma once

// What an editor's change is built from, as the dictionary held it when the
// editor loaded the object: a list of aspects, each the rows of one query
// about the object. Read again when the change is made, the two readings
// tell what another session changed meanwhile, item by item, in the words
// the messages use; the editor then reloads instead of rebuilding the
// object from what it loaded. No window here: the dictionary is reached
// through a TDictReader.

#include "editors/tables/rstoragemodel.h"
#include "editors/tables/vntablerows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vn
{

// One query's part of the state. The query is bound to the owner (:OWNER)
// and the name (:NAME) of the object.
struct TLoadAspect
{
    // What the aspect is about: the object ("表") for an aspect of one
    // whole value, or what each of its named items is ("列").
    QString Noun;
    // What of the object or item the aspect holds ("のコメント"), empty
    // for the thing itself.
    QString Part;
    QString Query;
    // 0: the rows are one value as a whole; n: each row names its item by
    // its first n fields, and several rows of one item are one item whose
    // fields are the lists of the rows' fields (the columns of a key).
    int KeyFields = 0;
    // The order of the named items matters (the columns of a table).
    bool Ordered = false;
    // What each field after the key is, as the messages name it ("型");
    // an empty label names the aspect's part alone.
    QStringList Fields;
    // How an item is named from its key fields; by default one field
    // quoted, two as owner.name.
    std::function<QString(const QStringList &key)> Name;
};

// The rows of each aspect, in the aspects' order.
using TLoadRows = QList<QList<QStringList>>;

TLoadRows ReadLoadState(const QList<TLoadAspect> &aspects, const TDictReader &read, const QString &owner,
                        const QString &name);
// What differs between two readings, one sentence each ("列 "D" が追加され
// ました。"); none when they are the same.
QStringList LoadStateChanges(const QList<TLoadAspect> &aspects, const TLoadRows &was, const TLoadRows &now);
// The message that a change was not made because `object` ("表 HR.T")
// changed since the load, with the changes named.
QString LoadStateChangedText(const QString &object, const QStringList &changes);

class TfrmObject;
class TvnObjectEditor;
// The connection's release as the aspects' builders take it (every column
// without a connection).
TVersionSelect WindowVersionSelect(const TfrmObject *window);
// What another session changed of the editor's object since `loaded` was
// read, read again through `read`; none for an editor that read nothing
// (a new object).
QStringList ChangesSinceLoad(const TvnObjectEditor &editor, const QList<TLoadAspect> &aspects,
                             const TLoadRows &loaded, const TDictReader &read);
// Says what changed of `object` and loads the editor's object as the
// server holds it now; ends with the silent abort.
[[noreturn]] void RefuseChangedSinceLoad(TvnObjectEditor &editor, const QString &object, const QStringList &changes);
// Both at a compile, through the editor's connection: ends with the silent
// abort when another session changed the object since `loaded`.
void RefuseIfChangedSinceLoad(TvnObjectEditor &editor, const QString &object, const QList<TLoadAspect> &aspects,
                              const TLoadRows &loaded);

// The aspects of what each re-creation of the table side rebuilds, in the
// columns the server's release has; `dba` reads the grants from the DBA
// views. A table: its physical attributes, comments, columns, constraints,
// indexes, triggers, grants, partitions and LOB storage.
QList<TLoadAspect> TableLoadAspects(const TVersionSelect &v, bool dba);
// An index: its kind, table, storage and columns.
QList<TLoadAspect> IndexLoadAspects(const TVersionSelect &v);
// A materialized view: its query, refresh, build and storage.
QList<TLoadAspect> MViewLoadAspects(const TVersionSelect &v);
// A materialized view log, named by its master: what it records, its
// columns and its storage.
QList<TLoadAspect> MViewLogLoadAspects(const TVersionSelect &v, bool dba);

} // namespace vn
