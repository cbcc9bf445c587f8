#include "editors/objects/vnsmallddl.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

#include <QRegularExpression>

namespace vn
{

namespace
{

QString usingBfile(const QString &directory, const QString &file)
{
    return u"USING BFILE ("_qs + QuoteIdentifier(directory) + u", "_qs + QuoteSQLString(file) +
           u')';
}

bool isCurrentUser(const QString &user)
{
    return TrimBlanks(user) == u"CURRENT_USER"_qs;
}

} // namespace

QStringList SynonymCreateLines(bool isPublic, bool replace, const QString &name,
                               const QString &target, const QString &link)
{
    QString line = u"CREATE "_qs + (replace ? u"OR REPLACE "_qs : QString()) +
                   (isPublic ? u"PUBLIC "_qs : QString()) + u"SYNONYM "_qs + name + u" FOR "_qs +
                   target;
    if (!TrimBlanks(link).isEmpty())
        line += u'@' + QuoteIdentifier(TrimBlanks(link));
    return {line, u"/"_qs};
}

QString SynonymDropStatement(const QString &owner, const QString &name)
{
    if (owner == u"PUBLIC"_qs)
        return u"DROP PUBLIC SYNONYM "_qs + QuoteIdentifier(name);
    return u"DROP SYNONYM "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
}

QStringList DBLinkCreateLines(bool isPublic, const QString &name, const QString &user,
                              const QString &password, const QString &connectString)
{
    QStringList lines{(isPublic ? u"CREATE PUBLIC DATABASE LINK "_qs
                                : u"CREATE DATABASE LINK "_qs) +
                      QuoteIdentifier(name)};
    if (!TrimBlanks(user).isEmpty()) {
        if (isCurrentUser(user)) {
            lines << u"CONNECT TO CURRENT_USER"_qs;
        } else {
            lines << u"CONNECT TO "_qs + QuoteIdentifier(TrimBlanks(user));
            const bool blank = TrimBlanks(password).isEmpty();
            lines << u"IDENTIFIED BY "_qs + (blank ? password : u'"' + password + u'"');
        }
    }
    if (!connectString.isEmpty())
        lines << u"USING "_qs + QuoteSQLString(connectString);
    lines << u"/"_qs;
    return lines;
}

QString DBLinkDropStatement(bool isPublic, const QString &name)
{
    return (isPublic ? u"DROP PUBLIC DATABASE LINK "_qs : u"DROP DATABASE LINK "_qs) +
           QuoteIdentifier(name);
}

QString DBLinkNameWithDomain(const QString &name, const QString &domain)
{
    const QString d = TrimBlanks(domain);
    if (name.contains(u'.') || d.isEmpty())
        return name;
    return TrimBlanks(name) + u'.' + d;
}

bool DBLinkSourceLacksPassword(const QStringList &lines)
{
    static const QString clause = u"IDENTIFIED BY"_qs;
    for (const QString &line : lines) {
        if (!line.contains(clause))
            continue;
        QString rest = line;
        rest.remove(clause);
        // What is left must hold more than the quotes of an empty password.
        rest.remove(u"\"\""_qs);
        if (TrimBlanks(rest).isEmpty())
            return true;
    }
    return false;
}

QString DBLinkPasswordOf(const QStringList &lines)
{
    static const QRegularExpression clause(u"IDENTIFIED\\s+BY\\s+(\"[^\"]*\"|[^\\s\"]+)"_qs,
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = clause.match(line);
        if (m.hasMatch() && m.captured(1) != u"\"\""_qs)
            return m.captured(1);
    }
    return {};
}

QString DBLinkUserOf(const QStringList &lines)
{
    static const QRegularExpression clause(u"\\bCONNECT\\s+TO\\s+(\"[^\"]+\"|[^\\s\"]+)"_qs,
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = clause.match(lines.join(u'\n'));
    if (!m.hasMatch())
        return {};
    const QString user = m.captured(1);
    return user.startsWith(u'"') ? user.mid(1, user.size() - 2) : user.toUpper();
}

QStringList DBLinkRestoreLines(bool isPublic, const QString &name, const QString &user,
                               const QString &writtenPassword, const QString &connectString)
{
    QStringList lines = DBLinkCreateLines(isPublic, name, user, QString(), connectString);
    for (QString &line : lines)
        if (line.startsWith(u"IDENTIFIED BY "_qs))
            line = u"IDENTIFIED BY "_qs + writtenPassword;
    return lines;
}

QStringList LibraryCreateLines(bool replace, const QString &name, const QString &file)
{
    return {(replace ? u"CREATE OR REPLACE LIBRARY "_qs : u"CREATE LIBRARY "_qs) + name,
            u"AS "_qs + QuoteSQLString(file), u"/"_qs};
}

QStringList DirectoryCreateLines(bool replace, const QString &name, const QString &path)
{
    return {(replace ? u"CREATE OR REPLACE DIRECTORY "_qs : u"CREATE DIRECTORY "_qs) + name,
            u"AS "_qs + QuoteSQLString(path), u"/"_qs};
}

QStringList JavaClassCreateLines(bool replace, bool compile, const QString &owner,
                                 const QString &directory, const QString &file)
{
    QString first = u"CREATE "_qs + (replace ? u"OR REPLACE "_qs : QString()) +
                    (compile ? u"AND COMPILE "_qs : QString()) + u"JAVA CLASS "_qs;
    if (!TrimBlanks(owner).isEmpty())
        first += u"SCHEMA "_qs + QuoteIdentifier(TrimBlanks(owner));
    return {first, usingBfile(directory, file), u"/"_qs};
}

QStringList JavaResourceCreateLines(bool replace, const QString &name, const QString &directory,
                                    const QString &file)
{
    return {(replace ? u"CREATE OR REPLACE JAVA RESOURCE NAMED "_qs
                     : u"CREATE JAVA RESOURCE NAMED "_qs) +
                name,
            usingBfile(directory, file), u"/"_qs};
}

} // namespace vn
