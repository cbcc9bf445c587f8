#pragma once

// The statements of the rollback segment editor, built from plain values
// without a window: the CREATE script, the ALTER statements of what changed,
// the offline and drop before a re-creation, and the test of whether a
// change needs one. Every statement is followed by a "/" line.

#include "admin/vntbsddl.h"

namespace vn
{

struct TvnRbsDef
{
    bool Public = false;
    QString Tablespace;
    TvnTbsSize Init, Next;
    QString Min, Max;
    TvnTbsSize Optimal;
    bool Online = false;
    bool operator==(const TvnRbsDef &) const = default;
};

// What the script of a CREATE leaves out: the TABLESPACE line ("Tablespace"
// off) and the STORAGE line ("Storage" off); outside script mode both stay.
struct TvnRbsScript
{
    bool ScriptMode = false;
    bool Tablespace = true;
    bool Storage = true;
};

// The dictionary query of the editor, :NAME bound to the segment's name.
QString RbsQuery();

void RbsCreateDDL(const TvnRbsDef &def, const QString &name, const TvnRbsScript &script,
                  QStringList &lines);
// The STORAGE clauses that changed from `loaded` to `now`, then the online
// state when it changed.
void RbsAlterDDL(const TvnRbsDef &loaded, const TvnRbsDef &now, const QString &name,
                 QStringList &lines);
// Offline and drop, before a re-creation.
void RbsDropDDL(const QString &name, QStringList &lines);
// Whether the change from `loaded` to `now` can only be made by creating the
// segment anew: the server fixes the public flag, the tablespace, the first
// extent (its number and its unit) and the number of extents made at once.
bool RbsNeedsRecreate(const TvnRbsDef &loaded, const TvnRbsDef &now);

} // namespace vn
