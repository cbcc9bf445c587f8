#include "main/vnscript.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

namespace vn
{

QString CleanPathComponent(const QString &text)
{
    QString out = RemoveInvalidFileNameChars(text);
    out.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    if (out.isEmpty() || out == u"."_qs || out == u".."_qs)
        return u"_"_qs;
    return out;
}

namespace
{

// The path with the symbolic links of its longest existing part resolved.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(u'/');
        if (slash < 0) {
            rest = existing + (rest.isEmpty() ? QString() : u'/' + rest);
            existing.clear();
            break;
        }
        rest = existing.mid(slash + 1) + (rest.isEmpty() ? QString() : u'/' + rest);
        existing = existing.left(slash);
        if (existing.isEmpty())
            existing = u"/"_qs;
    }
    QString base = existing.isEmpty() ? QString() : QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty())
        base = existing;
    if (rest.isEmpty())
        return base;
    return base.endsWith(u'/') ? base + rest : base + u'/' + rest;
}

} // namespace

QString PathUnder(const QString &folder, const QStringList &components)
{
    QString path = folder;
    for (const QString &c : components) {
        if (!path.isEmpty() && !path.endsWith(u'/'))
            path += u'/';
        path += CleanPathComponent(c);
    }
    QString root = resolvedPath(QDir::cleanPath(folder));
    if (!root.endsWith(u'/'))
        root += u'/';
    const QString resolved = resolvedPath(path);
    if (!resolved.startsWith(root) || resolved.size() == root.size())
        throw EPathOutside(("the path " + path + " does not lie under " + folder).toStdString());
    return path;
}

QString ScriptNameTableFor(const QStringList &nameTableLines, const QString &server)
{
    for (const QString &line : nameTableLines) {
        const int eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (line.left(eq).compare(server, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

std::optional<QStringList> ScriptNameTableParts(const QString &value)
{
    static const QRegularExpression part(u"^[A-Za-z][A-Za-z0-9_$#]*$"_qs);
    const QString text = TrimBlanks(value);
    QStringList parts;
    QString current;
    bool quoted = false, wasQuoted = false;
    auto close = [&]() -> bool {
        if (!wasQuoted) {
            if (!part.match(current).hasMatch())
                return false;
            current = AsciiUpper(current);
        } else if (current.isEmpty()) {
            return false;
        }
        parts << current;
        current.clear();
        wasQuoted = false;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                current += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"' && current.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u'.') {
            if (!close())
                return std::nullopt;
        } else if (wasQuoted) {
            return std::nullopt;
        } else {
            current += c;
        }
    }
    if (quoted || !close() || parts.size() > 2)
        return std::nullopt;
    return parts;
}

std::optional<QString> QuotedScriptNameTable(const QString &value)
{
    const std::optional<QStringList> parts = ScriptNameTableParts(value);
    if (!parts)
        return std::nullopt;
    QStringList quoted;
    for (const QString &p : *parts)
        quoted << QuoteIdentifier(p);
    return quoted.join(u'.');
}

QString ScriptNameQuery(const QString &quotedTable)
{
    return u"SELECT SCRIPT_NAME FROM "_qs + quotedTable +
           u" WHERE OWNER = :OWNER AND OBJECT_NAME = :OBJECT_NAME AND OBJECT_TYPE = :OBJECT_TYPE"_qs;
}

QString GrantScriptQuery(bool isDBA)
{
    return u"SELECT GRANTEE, RPAD(PRIVILEGE, 10), GRANTABLE, TABLE_NAME"_qs +
           (isDBA ? u" FROM DBA_TAB_PRIVS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs
                  : u" FROM ALL_TAB_PRIVS WHERE TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME"_qs) +
           u" ORDER BY 1, 2, 3"_qs;
}

QString RestorePrivilegeName(const QString &privilege)
{
    const QString p = TrimBlanks(privilege);
    if (p == u"ON COMMIT"_qs)
        return u"ON COMMIT REFRESH"_qs;
    if (p == u"QUERY REWR"_qs)
        return u"QUERY REWRITE"_qs;
    return p;
}

QStringList GrantScriptLines(const QList<TvnGrantRow> &rows, const QString &owner,
                             int schemaOption, const QString &loginUser)
{
    const bool qualify = schemaOption == 0 || (schemaOption == 1 && owner != loginUser);
    QStringList lines;
    for (const TvnGrantRow &r : rows) {
        QString s = u"GRANT "_qs + RestorePrivilegeName(r.Privilege) + u" ON "_qs;
        if (qualify)
            s += QuoteIdentifier(owner) + u'.';
        // PUBLIC is the keyword for every user here, not a grantee to quote.
        const QString grantee =
            r.Grantee == u"PUBLIC"_qs ? r.Grantee : QuoteIdentifier(r.Grantee);
        s += QuoteIdentifier(r.TableName) + u" TO "_qs + grantee;
        if (r.Grantable == u"YES"_qs)
            s += u" WITH GRANT OPTION"_qs;
        lines << s << u"/"_qs;
    }
    return lines;
}

void WriteScriptLines(QIODevice &out, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    if (out.write(bytes) != bytes.size())
        throw std::runtime_error(out.errorString().toStdString());
}

QString BackupFileName(const QString &folder, const QString &base, bool renumber)
{
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!renumber)
        return dir + base + u".SQL"_qs;
    for (int n = 0;; ++n) {
        const QString name =
            dir + base + u'_' + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + u".SQL"_qs;
        if (!QFileInfo::exists(name))
            return name;
    }
}

QString ScriptOwnerPrefix(const QString &owner, const QString &compareName, const QString &user)
{
    const QString o = TrimBlanks(owner);
    bool qualify = true;
    switch (Settings().ScriptOption.Schema) {
    case 0: qualify = true; break;
    case 1: qualify = o != user; break;
    case 2: qualify = o != TrimBlanks(compareName); break;
    default: qualify = false; break;
    }
    if (!qualify || o.isEmpty())
        return {};
    return QuoteIdentifier(o) + u'.';
}

QStringList *&ScriptDeferredStatements()
{
    static QStringList *list = nullptr;
    return list;
}

platform::FileWriterSet *&ScriptOutputFiles()
{
    static platform::FileWriterSet *files = nullptr;
    return files;
}

} // namespace vn
