#pragma once

// The statements of the script name table: its reading, its creation and
// its initial rows, and the split of a server's "NameTable" entry. Every
// name goes through the identifier quoting; nothing here needs a window.

#include <QString>

namespace vn
{

struct TvnNameTable
{
    QString Schema;
    QString Table;
};

// "schema.table" split at the first "."; without one, no schema.
TvnNameTable SplitNameTable(const QString &entry);
// The table read through its bare name for schema PUBLIC.
QString NameTableSelectSQL(const TvnNameTable &t);
QString NameTableCreateSQL(const TvnNameTable &t);
// The block giving every object (allObjects) or the user's own a row with
// the script name object name + ".SQL"; the lines joined with CR LF.
QString NameTableInitialDataSQL(const TvnNameTable &t, bool allObjects, const QString &user);

} // namespace vn
