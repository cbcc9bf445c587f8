#pragma once

// The statements a table's re-creation and the table's script take from
// its indexes, keys and triggers, read from the dictionary without opening
// their editors: the CREATE INDEX that the index editor writes, the storage
// a key's USING INDEX clause takes from the constraint editor's storage
// page, and the trigger editor's CREATE TRIGGER.
// Each answers the text those editors write, byte for byte: the values go
// the way the editors' boxes take them (a number box keeps the digits) and
// the storage page's load is followed step by step on its model.

#include "editors/tables/rstorageddl.h"

namespace vn
{

// What the readers need of the connection.
struct TDependSource
{
    int ServerVersion = 0;
    int ServerVersionFull = 0;
    bool IsDBA = false;
    TDictReader Read;
};

// The row the index editor loads an index from, bound to owner and index
// name: UNIQUENESS, TABLE_TYPE, INDEX_TYPE, TABLE_OWNER, TABLE_NAME, the
// segment columns with the key compression (IndexRowToStorage from 5),
// VISIBILITY, ITYP_OWNER, ITYP_NAME, PARAMETERS.
QString IndexRowQuery(int serverVersion, bool dba);

// An index's columns in their order, bound to owner and index name; and
// the expression and order of one hidden column, bound to owner, index name
// and column name.
QString IndexColumnQuery();
QString IndexExpressionQuery();

// A dictionary reader that asks each query with the same binds once.
TDictReader OnceEachReader(TDictReader read);

// The storage clauses the storage page of an index's editor (kind 46) or a
// key's editor (kind 66) writes after its load; `row` the index's row with
// the segment columns from `first` (none: the page's own defaults).
QStringList IndexStorageLines(const TDependSource &db, int kind, const QString &owner, const QString &name,
                              const QString &baseOwner, const QString &baseTable, const QStringList *row,
                              int first, const TStorageOutput &out);

// The lines of a primary or unique key's USING INDEX clause as the table's
// CREATE takes them from the constraint editor (indented): the storage of
// the key's index in `out`, when the settings write it (`scriptMode`: the
// script options decide, else "ShowStorageSource").
QStringList KeyUsingIndexLines(const TDependSource &db, const QString &owner, const QString &table,
                               const QString &constraint, bool scriptMode, const TStorageOutput &out);

// The index's CREATE as the index editor's script writes it, under
// `targetName` of `targetOwner` on the table `targetTable` of the index
// table's owner, with its storage clauses in `out`, cut into lines as a
// script is run; nothing when the index is gone. The script options'
// schema prefix is taken as always written.
QStringList IndexScriptOn(const TDependSource &db, const QString &owner, const QString &name,
                          const QString &targetOwner, const QString &targetName, const QString &targetTable,
                          const TStorageOutput &out);

// The trigger's CREATE OR REPLACE (and its DISABLE when it is disabled) as
// the trigger editor's script writes it, cut into lines as a script is run;
// nothing when the trigger is gone. The schema prefix is always written.
QStringList TriggerScript(const TDependSource &db, const QString &owner, const QString &name);

} // namespace vn
