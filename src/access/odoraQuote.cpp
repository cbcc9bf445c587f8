/*
 * Decides how a name is written into generated Oracle SQL. OCIQuoteIdentifier first uses
 * IsQuotedIdentifier to pass an already quoted name through, then lets a name stay bare only if
 * IsPlainIdentifier accepts it and the optional reserved-word callback does not claim it; anything
 * else is wrapped in double quotes. IsSqlReservedWord checks a word against a fixed set, ignoring
 * the case of ASCII letters.
 */
#include "access/odoraQuote.h"

#include <QSet>

namespace vn::access
{

bool IsSqlReservedWord(QStringView word)
{
    // The reserved words of Oracle SQL as its reference lists them.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *w :
             {"ACCESS",     "ADD",        "ALL",        "ALTER",      "AND",       "ANY",
              "AS",         "ASC",        "AUDIT",      "BETWEEN",    "BY",        "CHAR",
              "CHECK",      "CLUSTER",    "COLUMN",     "COMMENT",    "COMPRESS",  "CONNECT",
              "CREATE",     "CURRENT",    "DATE",       "DECIMAL",    "DEFAULT",   "DELETE",
              "DESC",       "DISTINCT",   "DROP",       "ELSE",       "EXCLUSIVE", "EXISTS",
              "FILE",       "FLOAT",      "FOR",        "FROM",       "GRANT",     "GROUP",
              "HAVING",     "IDENTIFIED", "IMMEDIATE",  "IN",         "INCREMENT", "INDEX",
              "INITIAL",    "INSERT",     "INTEGER",    "INTERSECT",  "INTO",      "IS",
              "LEVEL",      "LIKE",       "LOCK",       "LONG",       "MAXEXTENTS", "MINUS",
              "MLSLABEL",   "MODE",       "MODIFY",     "NOAUDIT",    "NOCOMPRESS", "NOT",
              "NOWAIT",     "NULL",       "NUMBER",     "OF",         "OFFLINE",   "ON",
              "ONLINE",     "OPTION",     "OR",         "ORDER",      "PCTFREE",   "PRIOR",
              "PRIVILEGES", "PUBLIC",     "RAW",        "RENAME",     "RESOURCE",  "REVOKE",
              "ROW",        "ROWID",      "ROWNUM",     "ROWS",       "SELECT",    "SESSION",
              "SET",        "SHARE",      "SIZE",       "SMALLINT",   "START",     "SUCCESSFUL",
              "SYNONYM",    "SYSDATE",    "TABLE",      "THEN",       "TO",        "TRIGGER",
              "UID",        "UNION",      "UNIQUE",     "UPDATE",     "USER",      "VALIDATE",
              "VALUES",     "VARCHAR",    "VARCHAR2",   "VIEW",       "WHENEVER",  "WHERE",
              "WITH"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    // Only ASCII a-z are raised, by subtracting 32, so "rowid" becomes "ROWID" and matches, while
    // other letters are left as they are.
    QString upper = word.toString();
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return words.contains(upper);
}

bool IsPlainIdentifier(const QString &name)
{
    // Only upper-case A-Z may start a plain name, so a lower-case "emp" is not plain and
    // OCIQuoteIdentifier quotes it.
    if (name.isEmpty() || name.at(0) < u'A' || name.at(0) > u'Z')
        return false;
    for (QChar c : name) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                        c == u'$' || c == u'#';
        if (!ok)
            return false;
    }
    return true;
}

bool IsQuotedIdentifier(const QString &text)
{
    // Three characters is the least a quoted name can have: two quotes and one character, so a
    // bare pair of quotes is refused.
    if (text.size() < 3 || text.front() != u'"' || text.back() != u'"')
        return false;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i);
        // A doubled quote inside also fails this check, so such text is not taken as one
        // identifier and is quoted again.
        if (c == u'"' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString OCIQuoteIdentifier(const QString &name, bool quoteAlways,
                           const std::function<bool(const QString &)> &isReserved)
{
    // Quoting nothing would give "", a zero-length name Oracle refuses; a
    // missing name stays missing, so the caller's own check still sees it.
    if (name.isEmpty())
        return name;
    qsizetype from = 0;
    qsizetype to = name.size();
    // The trimming covers only the quoted-identifier test; the untrimmed name is what comes back,
    // e.g. a quoted Emp with blanks around it.
    while (from < to && name.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && name.at(to - 1).unicode() <= 0x20)
        --to;
    if (IsQuotedIdentifier(name.mid(from, to - from)))
        return name;
    // The plain test sees the untrimmed name, so a leading blank makes the name quoted with that
    // blank inside.
    if (!quoteAlways && IsPlainIdentifier(name) && !(isReserved && isReserved(name)))
        return name;
    QString inner = name;
    // For example, a"b becomes "a""b".
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

} // namespace vn::access
