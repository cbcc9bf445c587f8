#pragma once

// The refresh group editor's blocks that need no window: making a group,
// changing an existing one in place, destroying and refreshing it.

#include <QString>
#include <QStringList>

namespace vn
{

// The definition controls' values, as typed.
struct TRefreshValues {
    QString NextDate;    // an Oracle date expression, empty for none
    QString Interval;    // an Oracle date expression, empty for none
    QString RollbackSeg; // empty for the default
    bool PushDeferredRpc = true;
    bool RefreshAfterErrors = false;
    QStringList Members; // owner "." name, in list order
};

// The MAKE block, ended by "/". `name` is the group as it goes into the
// statement (prefix and quoted name).
QStringList RefreshMakeLines(const QString &name, const TRefreshValues &v);

// The block bringing an existing group from `loaded` to `now` without
// destroying it: CHANGE first (the server checks the interval before it
// touches anything), then ADD of the new members, then SUBTRACT of the
// ones that left, so a failing step leaves every member in some group.
// Ended by "COMMIT" and "/". `name` is quoted owner "." quoted name.
QStringList RefreshChangeLines(const QString &name, const TRefreshValues &loaded,
                               const TRefreshValues &now);

QStringList RefreshDestroyLines(const QString &owner, const QString &name);
QString RefreshDeleteBlock(const QString &owner, const QString &name);
QString RefreshRefreshBlock(const QString &owner, const QString &name);

} // namespace vn
