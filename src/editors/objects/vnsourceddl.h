#pragma once

// The stored code editor's rules that need no window: the CREATE text made
// from the stored source lines (the header's owner put in by name), the
// templates of new objects, the renaming of owner and name inside a text,
// and the DROP of each kind.

#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

// The kind word of the codes 48, 51 to 56 ("JAVA SOURCE" ... "TYPE BODY").
QString SourceKindWord(int kind);
// The sample file of a kind below the data folder; empty for Java sources.
QString SourceSampleFile(int kind);
// Whether the execution window runs objects of the kind (51 to 54).
bool SourceKindRuns(int kind);

// Puts `ownerPrefix` (the quoted owner and ".", or empty) before the name in
// the header of a stored source: the first line whose words are the kind
// word, BODY for bodies, an optional owner and "." and then the name, is
// written as the kind word, "BODY " for bodies, the prefix and the name as
// stored, followed by the rest of the line. The name is matched as a whole
// word (quoted: exactly; unquoted: its upper-case form), so an owner or
// keyword that contains the name is never taken for it. False and the
// lines unchanged when no line has that form.
// With `newName` (quoted as it goes in) the name itself is replaced too.
bool RewriteHeaderOwner(QStringList &lines, int kind, const QString &name,
                        const QString &ownerPrefix, const QString &newName = {});

// The editor's text of a stored object: the ALL_SOURCE rows (a trailing
// line feed dropped from each), the header's owner rewritten when
// `rewrite` is set, "CREATE OR REPLACE " before the first line (a Java
// source gets a header line of its own) and "/" at the end.
// A copy under another name (`newName`, quoted) gets that name in its
// header and in the END that closes the unit.
QStringList SourceCreateLines(int kind, const QString &owner, const QString &name,
                              const QStringList &rows, bool rewrite, const QString &ownerPrefix,
                              const QString &newName = {});

// The template of a new object of the kind, owner and name quoted.
QStringList SourceTemplate(int kind, const QString &owner, const QString &name);

// Replaces, in the first line that holds `oldText` (exact case), its first
// occurrence found without regard to case by `newText`. False when no line
// holds it.
bool RenameInSource(QStringList &lines, const QString &oldText, const QString &newText);

// The stored code a statement makes: its kind (48, 51 to 56) and, as the
// dictionary keeps them, its owner (`defaultOwner` when the statement names
// none) and name. Comments before CREATE are passed over.
struct TSourceObject
{
    int Kind = 0;
    QString Owner;
    QString Name;
    bool operator==(const TSourceObject &) const = default;
};
std::optional<TSourceObject> SourceCreatedObject(const QString &statement, const QString &defaultOwner);

// The declared part of a body's kind, the body of a declared part's (53
// and 54, 55 and 56); 0 for the kinds without one.
int SourcePartnerKind(int kind);

// The DROP of the delete action (no "/"): FORCE only for types.
QString SourceDropStatement(int kind, const QString &owner, const QString &name, bool force);

} // namespace vn
