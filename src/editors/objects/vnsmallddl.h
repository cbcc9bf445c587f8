#pragma once

// The statements of the small object editors (synonyms, database links,
// libraries, directories, Java classes and resources), built from the
// values of their controls with no window. Names arrive as the statement
// writes them (owner prefix and quoted name); values are quoted here.

#include <QString>
#include <QStringList>

namespace vn
{

// The owner that public synonyms and database links show.
inline const QString PublicOwner = QStringLiteral("PUBLIC");

// CREATE [OR REPLACE] [PUBLIC] SYNONYM name FOR target[@link], then "/".
// `name` and `target` carry their prefixes; `link` is quoted here.
QStringList SynonymCreateLines(bool isPublic, bool replace, const QString &name,
                               const QString &target, const QString &link);
// DROP PUBLIC SYNONYM n, or DROP SYNONYM owner.n (no "/").
QString SynonymDropStatement(const QString &owner, const QString &name);

// The CREATE of a database link, one clause a line, then "/". A user other
// than CURRENT_USER gets IDENTIFIED BY and the password in double quotes,
// its case and symbols kept; a blank password stays as it is, so that the
// text shows where one is to be typed.
QStringList DBLinkCreateLines(bool isPublic, const QString &name, const QString &user,
                              const QString &password, const QString &connectString);
// DROP [PUBLIC] DATABASE LINK n (no owner, no "/").
QString DBLinkDropStatement(bool isPublic, const QString &name);
// The name a new link ends up with on a server of that domain: the domain
// follows a name without a dot.
QString DBLinkNameWithDomain(const QString &name, const QString &domain);
// A source-page text the server cannot take: a line whose IDENTIFIED BY
// carries no password.
bool DBLinkSourceLacksPassword(const QStringList &lines);

// The password of the first IDENTIFIED BY that carries one, as the text
// writes it (a quoted one with its quotes); empty when no clause does.
QString DBLinkPasswordOf(const QStringList &lines);
// The user of the first CONNECT TO, as the dictionary names him (a quoted
// name without its quotes, another in upper case); empty when none.
QString DBLinkUserOf(const QStringList &lines);
// What makes a dropped link again: its user and connect string as the
// server held them, with a password written as DBLinkPasswordOf gives it.
QStringList DBLinkRestoreLines(bool isPublic, const QString &name, const QString &user,
                               const QString &writtenPassword, const QString &connectString);

// CREATE [OR REPLACE] LIBRARY name AS 'file' / DIRECTORY name AS 'path', "/".
QStringList LibraryCreateLines(bool replace, const QString &name, const QString &file);
QStringList DirectoryCreateLines(bool replace, const QString &name, const QString &path);

// CREATE [OR REPLACE] [AND COMPILE] JAVA CLASS [SCHEMA owner] and the USING
// BFILE line, "/"; `owner` empty writes no SCHEMA clause.
QStringList JavaClassCreateLines(bool replace, bool compile, const QString &owner,
                                 const QString &directory, const QString &file);
// CREATE [OR REPLACE] JAVA RESOURCE NAMED name and the USING BFILE line, "/".
QStringList JavaResourceCreateLines(bool replace, const QString &name, const QString &directory,
                                    const QString &file);

} // namespace vn
