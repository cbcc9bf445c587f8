#pragma once

// The rules of the object actions that need no window: the statements that
// recompile, drop, analyse and switch constraints, the "already gone" errors
// a drop lets pass, where script output goes, and what the paste changes in
// the scripts it runs.

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

// The recompile statement of an object, or nothing for a kind that has none
// (triggers only from 7.3).
std::optional<QString> RecompileStatement(int kind, const QString &owner, const QString &name,
                                          qint32 serverVersion);

// Whether an object's status as read again counts as valid.
bool StatusIsValid(const std::optional<QString> &status);

// The options of the drop confirmation.
struct TvnDropOptions
{
    bool IncludingTables = false;
    bool CascadeConstraints = false;
    bool Force = false;
    bool Purge = false;
};

// A list item's object as the dictionary names it, never read back from
// its caption (a partition's caption is table "." partition, and either
// name may hold a "." of its own).
struct TvnItemObject
{
    int Kind = 0;
    QString Owner;
    // The object; a partition's table or index.
    QString Name;
    // A partition's own name.
    QString Partition;
    // A constraint's table.
    QString Table;
};

struct TvnDropStatement
{
    // Empty for a kind that runs nothing.
    QString Sql;
    // Another user's database link: the drop stops there.
    bool Refused = false;
};

// The statement that drops a list item.
TvnDropStatement DropStatement(const TvnItemObject &object, const TvnDropOptions &options,
                               const QString &loginUser);

// Whether a drop error may say the object is gone already (a table drop
// took its index along, say). The item counts as dropped only once the
// dictionary agrees: the same codes answer a statement that named another
// object.
bool IsToleratedDropError(const QString &message);
// The dictionary query that finds a list item's object (bound to owner,
// name, partition and type), or nothing for a kind the object view does not
// list.
std::optional<QString> ObjectExistsQuery(int kind);

// The statements of the constraint switches.
QString ConstraintEnableStatement(const QString &owner, const QString &table,
                                  const QString &constraint, bool novalidate);
QString ConstraintDisableStatement(const QString &owner, const QString &table,
                                   const QString &constraint, bool cascade);

// The analyse choices of the statistics dialog.
enum class TvnAnalyzeOption { Compute, Estimate, Delete, Structure, Chain, Ref };

struct TvnAnalyzeRequest
{
    TvnAnalyzeOption Option = TvnAnalyzeOption::Compute;
    // Estimate: the sample and whether it counts percent rather than rows.
    QString Sample;
    bool Percent = false;
    // Structure: dependants too (tables and clusters only).
    bool Cascade = false;
};

// An empty text when the sample may be sent, else the refusal to show: a
// positive integer only, at most 100 for percent.
QString AnalyzeSampleError(const QString &sample, bool percent);

// The ANALYZE statement of a list item, or nothing for a kind the option
// does not apply to.
std::optional<QString> AnalyzeStatement(const TvnItemObject &object,
                                        const TvnAnalyzeRequest &request);

// The completion message of an option.
QString AnalyzeDoneMessage(TvnAnalyzeOption option);

// --- Script output files.

struct TvnScriptPathInput
{
    // The folder, or the single script file with OneScript.
    QString Path;
    bool OneScript = false;
    bool SubDir = false;
    // 0 by user, 1 by kind.
    int TreeSort = 0;
    QString Owner;
    QString TypeText;
    int Kind = 0;
    QString Name;
    // The name the script-name table gave, empty for none.
    QString ScriptName;
};

// The file of an object's script: the single file, or the folder with the
// type and owner sub-folders and name + ".SQL" (name + "B.SQL" for bodies
// without sub-folders) or the name from the table. Throws EPathOutside when
// a name would lead out of the folder.
QString ScriptFilePath(const TvnScriptPathInput &input);

// A path no other object of the same run was given: `path` itself when
// `used` has it not (compared without regard to case, as the file systems
// of Windows do), else the same name with "_2", "_3" ... before its
// extension. The path returned is added to `used`.
QString DistinctScriptPath(const QString &path, QSet<QString> &used);

// The file of an object's GRANT statements for GrantMode 1 (a GRANT
// folder) and 2 (one file for all).
QString GrantFilePath(const TvnScriptPathInput &input, int grantMode);

// What the export and loader front ends are handed: owner "." name lines,
// each ended by CR LF.
QString ObjectListPreset(const QList<QPair<QString, QString>> &ownerAndName);

// Whether an object's DDL holds the search text: as given, or, without the
// case rule, in the upper-cased DDL.
bool DdlContains(const QString &ddl, const QString &text, bool caseSensitive);

// The drop of a refresh group: the group's name as one literal.
QString DestroyRefreshGroupStatement(const QString &owner, const QString &name);

// --- Paste.

// The index renames of a pasted table, applied to the script its writer
// made for the target owner: "CONSTRAINT old PRIMARY KEY" and
// "INDEX target.old" (keeping UNIQUE, BITMAP and the rest of the line).
QStringList RenamePastedIndexes(const QStringList &lines, const QString &targetOwner,
                                const QList<QPair<QString, QString>> &renames);

// The statement that copies a table's rows into its copy.
QString PasteDataStatement(const QString &targetOwner, const QString &targetName,
                           const QString &sourceOwner, const QString &sourceName);

// The owner a paste writes to: the selected node's text for a user node
// (image 2 or 3), the login user at the root or with the tree by kind, else
// the parent node's text.
QString PasteTargetOwner(int nodeImage, int nodeLevel, const QString &nodeText,
                         const QString &parentText, int treeSort, const QString &loginUser);

} // namespace vn
