#pragma once

// The constraint editor's rules that need no window: the ADD CONSTRAINT and
// DROP CONSTRAINT texts built from the values of its controls, and the
// lines of a key's USING INDEX clause that the table's CREATE takes over.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vn
{

// The items of the constraint type box.
enum TConstType { ctPrimary = 0, ctUnique = 1, ctForeign = 2, ctCheck = 3 };
// The items of the delete action group.
enum TDeleteAction { daCascade = 0, daSetNull = 1, daNoAction = 2 };

struct TConstValues
{
    int Type = ctPrimary;
    // Key columns of a primary or unique key.
    QStringList Columns;
    // The condition of a check, as typed (lines).
    QString Check;
    // A foreign key: the referenced table as it goes into the statement
    // (prefix and quoted name) and the (referenced column, own column) pairs.
    QString RefTable;
    QList<QPair<QString, QString>> Pairs;
    int DeleteAction = daNoAction;
    // States.
    bool Enabled = true;
    bool Validated = true;
    bool Deferrable = false;
    bool InitiallyDeferred = false;
    bool Rely = false;
};

// DELETE_RULE as the delete action item.
int DeleteActionOfRule(const QString &rule);

// ALTER TABLE ... ADD CONSTRAINT, one clause per line, ended by "/". `table`
// is the table as it goes into the statement (prefix and quoted name);
// `usingIndex` asks for the USING INDEX line of a key followed by `storage`.
QStringList ConstCreateLines(const QString &table, const QString &name, const TConstValues &v,
                             bool usingIndex, const QStringList &storage);
// Whether two constraints differ at most in the states an ALTER changes
// (enabled, validated, rely, initially deferred).
bool ConstSameShape(const TConstValues &a, const TConstValues &b);
// The ALTER TABLE statements that take a constraint from the loaded states
// to the new ones, "/" after each; nothing when no state changed.
QStringList ConstStateLines(const QString &owner, const QString &table, const QString &name,
                            const TConstValues &loaded, const TConstValues &now);
// ALTER TABLE o.t DROP CONSTRAINT c, then "/".
QStringList ConstDropLines(const QString &owner, const QString &table, const QString &name);
// The lines after "USING INDEX" up to the key's ENABLE or DISABLE (or the
// first "/") of a CREATE text, each indented by eight blanks; nothing when it
// has no USING INDEX line.
QStringList UsingIndexLines(const QStringList &create);

// The row of a key's index the editor takes its storage and key compression
// from, in the order IndexRowToStorage reads, and the view it comes from:
// DBA_INDEXES for a DBA, else ALL_INDEXES.
QString KeyIndexRowSelectList(int serverVersion);
QString KeyIndexView(bool dba);
// The USING INDEX lines (indented) of a key whose storage the settings do
// not write: its index's key compression, from that row; nothing when the
// index is not compressed or there is no row.
QStringList KeyCompressionLines(const QStringList *keyIndexRow);
// Whether a script writes a key's USING INDEX clause: when the script
// options write any of the physical attributes.
bool ScriptWritesUsingIndex();

} // namespace vn
