#pragma once

// The rules of the script writers and source backups that need no window:
// file paths built from names out of the database, the script-name table of
// the settings, the GRANT statements of an object and the numbering of
// backup copies.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QIODevice;

namespace vn::platform
{
class FileWriterSet;
}

namespace vn
{

// A path that would leave the folder it was built under.
class EPathOutside : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A name from the database or the settings as one component of a file path:
// separators, characters a file name cannot hold and control characters go;
// an empty result, "." and ".." become "_".
QString CleanPathComponent(const QString &text);

// folder + the cleaned components joined with "/". Throws EPathOutside when
// the result, with the symbolic links of its existing folders resolved, does
// not lie under the folder.
QString PathUnder(const QString &folder, const QStringList &components);

// The script-name table of a server in the "server=table" lines of the
// NameTable setting (server names compared without regard to case); empty
// when no line names the server.
QString ScriptNameTableFor(const QStringList &nameTableLines, const QString &server);

// The names a NameTable entry gives, read as SQL reads them: [schema "."]
// name, a part in double quotes as it stands, any other made of identifier
// characters (letters, digits, "_", "$", "#") and upper-cased. Nothing for
// any other text.
std::optional<QStringList> ScriptNameTableParts(const QString &value);
// The table as it goes into SQL: those parts quoted by the one quoting
// helper.
std::optional<QString> QuotedScriptNameTable(const QString &value);

// The query of the script name of an object in that table.
QString ScriptNameQuery(const QString &quotedTable);

// One row of the privilege view.
struct TvnGrantRow
{
    QString Grantee;
    QString Privilege; // as read: padded and cut to 10 characters
    QString Grantable;
    QString TableName;
};

// The privilege query of an object: owner and name compared with "=", so
// that "_" and "%" in names match only themselves.
QString GrantScriptQuery(bool isDBA);

// The privilege name a row stands for: trimmed, and the two names the cut
// to 10 characters shortens given back whole.
QString RestorePrivilegeName(const QString &privilege);

// The GRANT statements, each followed by a "/" line. The owner qualifies the
// object when schemaOption is 0, or 1 and the owner is not the login user.
QStringList GrantScriptLines(const QList<TvnGrantRow> &rows, const QString &owner,
                             int schemaOption, const QString &loginUser);

// A statement list written as a script: each line followed by CR LF, UTF-8.
void WriteScriptLines(QIODevice &out, const QStringList &lines);

// Statements a script of several objects writes after all of them: the
// tables' foreign keys, so that tables that reference each other (in a
// cycle too) load in any order. While a run has set a list here, a table's
// script adds those statements to it instead of writing them after itself.
QStringList *&ScriptDeferredStatements();

// The files a running script output writes, put in place when the run
// ends; nullptr outside a run. A file that several objects add to (a data
// file of every table) is opened here, once for the run.
platform::FileWriterSet *&ScriptOutputFiles();

// The file of a source backup in the folder: base + ".SQL", or with
// renumber the first of base + "_00", "_01", ... (at least two digits,
// counting on past "_99") that does not exist yet.
QString BackupFileName(const QString &folder, const QString &base, bool renumber);

// The owner prefix (with ".") of a name in a script, as the script options'
// schema setting asks: always, for owners other than the logged-on user,
// for owners other than the compared one, or never; empty for no owner.
QString ScriptOwnerPrefix(const QString &owner, const QString &compareName, const QString &user);

} // namespace vn
