#include "admin/vnadminddl.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vn
{

namespace
{

// Roles, tablespaces and profiles such as CONNECT or DEFAULT are key words
// the server takes unquoted as names; a name it keeps in another form
// (lower case, blanks, other characters) needs the quotes.
QString plainOrQuoted(const QString &name)
{
    static const QRegularExpression plain(u"^[A-Z][A-Z0-9_$#]*$"_qs);
    return plain.match(name).hasMatch() ? name : QuoteIdentifier(name);
}

QString quotedName(const QString &name, bool role)
{
    return role ? plainOrQuoted(name) : name;
}

void grantLine(const TvnGrantState &item, bool roles, const QString &grantee, QStringList &lines)
{
    lines << u"GRANT "_qs + quotedName(item.Name, roles) + u" TO "_qs + QuoteIdentifier(grantee) +
                 (item.Admin ? u" WITH ADMIN OPTION"_qs : QString())
          << u"/"_qs;
}

bool isInteger(const QString &text, qlonglong *value = nullptr)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (value)
        *value = ok ? v : 0;
    return ok;
}

} // namespace

void GrantLines(const QList<TvnGrantState> &items, bool roles, const QString &grantee,
                QStringList &lines)
{
    for (const TvnGrantState &item : items)
        if (item.Granted)
            grantLine(item, roles, grantee, lines);
}

void GrantChangeLines(const QList<TvnGrantState> &loaded, const QList<TvnGrantState> &now,
                      bool roles, const QString &grantee, QStringList &lines)
{
    for (int i = 0; i < now.size(); ++i) {
        const TvnGrantState &item = now[i];
        if (i < loaded.size() && loaded[i] == item)
            continue;
        if (!item.Granted) {
            if (i < loaded.size() && !loaded[i].Granted)
                continue;
            lines << u"REVOKE "_qs + quotedName(item.Name, roles) + u" FROM "_qs +
                         QuoteIdentifier(grantee)
                  << u"/"_qs;
        } else {
            // A second GRANT leaves the ADMIN OPTION in place: taking it away
            // takes the grant away first.
            if (i < loaded.size() && loaded[i].Granted && loaded[i].Admin && !item.Admin)
                lines << u"REVOKE "_qs + quotedName(item.Name, roles) + u" FROM "_qs +
                             QuoteIdentifier(grantee)
                      << u"/"_qs;
            grantLine(item, roles, grantee, lines);
        }
    }
}

void GrantRepairLines(const QList<TvnGrantState> &loaded, const QList<TvnGrantState> &now, bool roles,
                      const QString &grantee, QStringList &lines)
{
    for (int i = 0; i < now.size() && i < loaded.size(); ++i)
        if (loaded[i].Granted && loaded[i].Admin && now[i].Granted && !now[i].Admin)
            grantLine(loaded[i], roles, grantee, lines);
}

void GrantUndoLines(const QList<TvnGrantState> &loaded, const QList<TvnGrantState> &now, bool roles,
                    const QString &grantee, QStringList &lines)
{
    for (int i = 0; i < now.size() && i < loaded.size(); ++i) {
        const TvnGrantState &was = loaded[i], &is = now[i];
        if (was == is || (!was.Granted && !is.Granted))
            continue;
        // Taken away, or its option changed to none that it had not: revoked
        // first, then given back as it was.
        if (is.Granted && (!was.Granted || !was.Admin))
            lines << u"REVOKE "_qs + quotedName(is.Name, roles) + u" FROM "_qs + QuoteIdentifier(grantee)
                  << u"/"_qs;
        if (was.Granted)
            grantLine(was, roles, grantee, lines);
    }
}

bool ValidPassword(const QString &password)
{
    return !password.contains(u'"');
}

QString IdentifiedClause(TvnAuth auth, const QString &password, const QString &externalName,
                         bool user)
{
    switch (auth) {
    case TvnAuth::Password:
        // Quoted, a password cannot end the clause or start another; the
        // loaded blanks stand for "type the password here".
        return u"IDENTIFIED BY "_qs +
               (password.trimmed().isEmpty() ? password : u'"' + password + u'"');
    case TvnAuth::External:
        return u"IDENTIFIED EXTERNALLY"_qs;
    case TvnAuth::Global:
        return user ? u"IDENTIFIED GLOBALLY AS "_qs + QuoteSQLString(externalName)
                    : u"IDENTIFIED GLOBALLY"_qs;
    case TvnAuth::None:
        break;
    }
    return u"NOT IDENTIFIED"_qs;
}

bool ValidQuota(const QString &cell)
{
    const QString t = cell.trimmed();
    return t.isEmpty() || t.compare(u"UNLIMITED"_qs, Qt::CaseInsensitive) == 0 || isInteger(t);
}

QString QuotaClause(const QString &cell, const QString &tablespace)
{
    qlonglong kb = 0;
    isInteger(cell, &kb);
    return u"QUOTA "_qs + cell + (kb > 0 ? u"K ON "_qs : u" ON "_qs) + plainOrQuoted(tablespace);
}

void UserCreateDDL(const TvnUserDef &user, QStringList &lines)
{
    lines << u"CREATE USER "_qs + QuoteIdentifier(user.Name)
          << IdentifiedClause(user.Auth, user.Password, user.ExternalName, true);
    const std::pair<const char *, QString> boxes[] = {
        {"DEFAULT TABLESPACE ", user.DefaultTablespace},
        {"TEMPORARY TABLESPACE ", user.TemporaryTablespace},
        {"PROFILE ", user.Profile}};
    for (const auto &[word, text] : boxes)
        if (!text.trimmed().isEmpty())
            lines << QString::fromLatin1(word) + plainOrQuoted(text.trimmed());
    if (user.Lock)
        lines << u"ACCOUNT LOCK"_qs;
    if (user.Expire)
        lines << u"PASSWORD EXPIRE"_qs;
    if (user.QuotaEditable)
        for (const TvnQuota &q : user.Quotas)
            if (!q.Quota.trimmed().isEmpty())
                lines << QuotaClause(q.Quota.trimmed(), q.Tablespace);
    lines << u"/"_qs;
    GrantLines(user.Roles, true, user.Name, lines);
    GrantLines(user.Privileges, false, user.Name, lines);
}

void UserAlterDDL(const TvnUserDef &loaded, const TvnUserDef &now, QStringList &lines)
{
    QStringList clauses;
    if (now.Auth != loaded.Auth || now.Password != loaded.Password ||
        now.ExternalName != loaded.ExternalName)
        clauses << IdentifiedClause(now.Auth, now.Password, now.ExternalName, true);
    const std::tuple<const char *, QString, QString> boxes[] = {
        {"DEFAULT TABLESPACE ", loaded.DefaultTablespace, now.DefaultTablespace},
        {"TEMPORARY TABLESPACE ", loaded.TemporaryTablespace, now.TemporaryTablespace},
        {"PROFILE ", loaded.Profile, now.Profile}};
    for (const auto &[word, before, after] : boxes)
        if (after != before && !after.trimmed().isEmpty())
            clauses << QString::fromLatin1(word) + plainOrQuoted(after.trimmed());
    if (now.Lock != loaded.Lock)
        clauses << (now.Lock ? u"ACCOUNT LOCK"_qs : u"ACCOUNT UNLOCK"_qs);
    if (now.Expire && !loaded.Expire)
        clauses << u"PASSWORD EXPIRE"_qs;
    for (int i = 0; i < now.Quotas.size(); ++i) {
        const QString cell = now.Quotas[i].Quota.trimmed();
        if (!cell.isEmpty() && (i >= loaded.Quotas.size() || loaded.Quotas[i].Quota.trimmed() != cell))
            clauses << QuotaClause(cell, now.Quotas[i].Tablespace);
    }
    if (!clauses.isEmpty())
        lines << u"ALTER USER "_qs + QuoteIdentifier(now.Name) << clauses << u"/"_qs;
    GrantChangeLines(loaded.Roles, now.Roles, true, now.Name, lines);
    GrantChangeLines(loaded.Privileges, now.Privileges, false, now.Name, lines);
}

QString VerifierClause(const QString &verifier)
{
    return u"IDENTIFIED BY VALUES "_qs + QuoteSQLString(verifier);
}

namespace
{

// A name as a source page's text gives it: words in any case and spacing
// (what the server takes unquoted), or in double quotes as it stands.
QString sourceNamePattern(const QString &name)
{
    static const QRegularExpression plain(u"^[A-Z][A-Z0-9_$#]*( [A-Z][A-Z0-9_$#]*)*$"_qs);
    const QString quoted = u"\"\\Q"_qs + name + u"\\E\""_qs;
    if (!plain.match(name).hasMatch())
        return quoted;
    QString words = name;
    words.replace(u' ', u"\\s+"_qs);
    return u"(?:(?<![\\w$#\"])"_qs + words + u"(?![\\w$#\"])|"_qs + quoted + u')';
}

// The statements of a source page, one text each.
QStringList sourceStatementTexts(const QStringList &source)
{
    QStringList out;
    QString statement;
    for (const QString &line : source) {
        if (TrimBlanks(line) == u"/"_qs) {
            out << statement;
            statement.clear();
        } else {
            statement += line + u'\n';
        }
    }
    return out << statement;
}

// A statement that may change what it does not name: code, or all
// privileges at once.
bool sourceReachesAnything(const QString &statement)
{
    static const QRegularExpression anything(
        u"^\\s*(BEGIN|DECLARE|CALL|EXEC|EXECUTE)\\b|\\bALL\\s+PRIVILEGES\\b|\\b(GRANT|REVOKE)\\s+ALL\\b"_qs,
        QRegularExpression::CaseInsensitiveOption);
    return anything.match(statement).hasMatch();
}

// What the source's statements may at worst have made of each entry, for
// GrantUndoLines: one granted with its option may have lost either, one
// without it may have lost it or (where a statement naming it names ADMIN)
// gained the option, one not granted may have been granted.
QList<TvnGrantState> sourceWorstGrants(const QList<TvnGrantState> &loaded, const QStringList &source)
{
    QList<TvnGrantState> out = loaded;
    for (TvnGrantState &g : out) {
        if (!SourceReaches(source, {g.Name}))
            continue;
        if (!g.Granted)
            g = {g.Name, true, false};
        else if (g.Admin)
            g.Admin = false;
        else if (SourceReaches(source, {g.Name, u"ADMIN"_qs}))
            g.Admin = true;
        else
            g.Granted = false;
    }
    return out;
}

} // namespace

bool SourceReaches(const QStringList &source, const QStringList &names)
{
    for (const QString &statement : sourceStatementTexts(source)) {
        if (sourceReachesAnything(statement))
            return true;
        const bool all = std::all_of(names.begin(), names.end(), [&statement](const QString &name) {
            return QRegularExpression(sourceNamePattern(name), QRegularExpression::CaseInsensitiveOption)
                .match(statement)
                .hasMatch();
        });
        if (all)
            return true;
    }
    return false;
}

void UserUndoDDL(const TvnUserDef &loaded, const TvnUserDef &now, const QString &verifier, QStringList &lines)
{
    QStringList clauses;
    const bool identified = now.Auth != loaded.Auth || now.Password != loaded.Password ||
                            now.ExternalName != loaded.ExternalName;
    if (identified && loaded.Auth != TvnAuth::Password)
        clauses << IdentifiedClause(loaded.Auth, {}, loaded.ExternalName, true);
    else if (UserChangesPassword(loaded, now) && !verifier.isEmpty())
        clauses << VerifierClause(verifier);
    const std::tuple<const char *, QString, QString> boxes[] = {
        {"DEFAULT TABLESPACE ", loaded.DefaultTablespace, now.DefaultTablespace},
        {"TEMPORARY TABLESPACE ", loaded.TemporaryTablespace, now.TemporaryTablespace},
        {"PROFILE ", loaded.Profile, now.Profile}};
    for (const auto &[word, before, after] : boxes)
        if (after != before && !after.trimmed().isEmpty() && !before.trimmed().isEmpty())
            clauses << QString::fromLatin1(word) + plainOrQuoted(before.trimmed());
    if (now.Lock != loaded.Lock)
        clauses << (loaded.Lock ? u"ACCOUNT LOCK"_qs : u"ACCOUNT UNLOCK"_qs);
    // A new password, or the old one given back, ends an expiry.
    if (loaded.Expire && loaded.Auth == TvnAuth::Password && identified)
        clauses << u"PASSWORD EXPIRE"_qs;
    for (int i = 0; i < now.Quotas.size(); ++i) {
        const QString cell = now.Quotas[i].Quota.trimmed();
        const QString was = i < loaded.Quotas.size() ? loaded.Quotas[i].Quota.trimmed() : QString();
        if (!cell.isEmpty() && was != cell)
            clauses << QuotaClause(was.isEmpty() ? u"0"_qs : was, now.Quotas[i].Tablespace);
    }
    if (!clauses.isEmpty())
        lines << u"ALTER USER "_qs + QuoteIdentifier(now.Name) << clauses << u"/"_qs;
    GrantUndoLines(loaded.Roles, now.Roles, true, now.Name, lines);
    GrantUndoLines(loaded.Privileges, now.Privileges, false, now.Name, lines);
}

bool UserChangesPassword(const TvnUserDef &loaded, const TvnUserDef &now)
{
    return loaded.Auth == TvnAuth::Password &&
           (now.Auth != TvnAuth::Password || now.Password != loaded.Password || (now.Expire && !loaded.Expire));
}

bool RoleChangesPassword(const TvnRoleDef &loaded, const TvnRoleDef &now)
{
    return loaded.Auth == TvnAuth::Password && (now.Auth != TvnAuth::Password || now.Password != loaded.Password);
}

bool UserSourceTakesPassword(const TvnUserDef &loaded, const QStringList &source)
{
    return loaded.Auth == TvnAuth::Password &&
           (SourceReaches(source, {u"IDENTIFIED"_qs}) || SourceReaches(source, {u"PASSWORD"_qs}));
}

bool RoleSourceTakesPassword(const TvnRoleDef &loaded, const QStringList &source)
{
    return loaded.Auth == TvnAuth::Password && SourceReaches(source, {u"IDENTIFIED"_qs});
}

void UserSourceUndoDDL(const TvnUserDef &loaded, const QString &verifier, const QStringList &source,
                       QStringList &lines)
{
    QStringList clauses;
    const bool password = UserSourceTakesPassword(loaded, source);
    if (loaded.Auth != TvnAuth::Password && SourceReaches(source, {u"IDENTIFIED"_qs}))
        clauses << IdentifiedClause(loaded.Auth, {}, loaded.ExternalName, true);
    else if (password && !verifier.isEmpty())
        clauses << VerifierClause(verifier);
    const std::pair<const char *, QString> boxes[] = {{"DEFAULT TABLESPACE", loaded.DefaultTablespace},
                                                      {"TEMPORARY TABLESPACE", loaded.TemporaryTablespace},
                                                      {"PROFILE", loaded.Profile}};
    for (const auto &[word, before] : boxes)
        if (!before.trimmed().isEmpty() && SourceReaches(source, {QString::fromLatin1(word)}))
            clauses << QString::fromLatin1(word) + u' ' + plainOrQuoted(before.trimmed());
    if (SourceReaches(source, {u"ACCOUNT"_qs}))
        clauses << (loaded.Lock ? u"ACCOUNT LOCK"_qs : u"ACCOUNT UNLOCK"_qs);
    if (loaded.Expire && password)
        clauses << u"PASSWORD EXPIRE"_qs;
    // A quota is set by QUOTA and ON its tablespace: one named only
    // elsewhere keeps no quota it never had.
    for (const TvnQuota &q : loaded.Quotas)
        if (SourceReaches(source, {u"QUOTA"_qs, u"ON "_qs + q.Tablespace}))
            clauses << QuotaClause(q.Quota.trimmed().isEmpty() ? u"0"_qs : q.Quota.trimmed(), q.Tablespace);
    if (!clauses.isEmpty())
        lines << u"ALTER USER "_qs + QuoteIdentifier(loaded.Name) << clauses << u"/"_qs;
    GrantUndoLines(loaded.Roles, sourceWorstGrants(loaded.Roles, source), true, loaded.Name, lines);
    GrantUndoLines(loaded.Privileges, sourceWorstGrants(loaded.Privileges, source), false, loaded.Name, lines);
}

QString PasswordUndoNote()
{
    return u"パスワードの変更は元に戻せないため、変更後のパスワードになっている場合があります。"_qs;
}

void RoleCreateDDL(const TvnRoleDef &role, QStringList &lines)
{
    lines << u"CREATE ROLE "_qs + QuoteIdentifier(role.Name)
          << IdentifiedClause(role.Auth, role.Password, {}, false) << u"/"_qs;
    GrantLines(role.Roles, true, role.Name, lines);
    GrantLines(role.Privileges, false, role.Name, lines);
}

void RoleAlterDDL(const TvnRoleDef &loaded, const TvnRoleDef &now, QStringList &lines)
{
    if (now.Auth != loaded.Auth || now.Password != loaded.Password)
        lines << u"ALTER ROLE "_qs + QuoteIdentifier(now.Name)
              << IdentifiedClause(now.Auth, now.Password, {}, false) << u"/"_qs;
    GrantChangeLines(loaded.Roles, now.Roles, true, now.Name, lines);
    GrantChangeLines(loaded.Privileges, now.Privileges, false, now.Name, lines);
}

void RoleUndoDDL(const TvnRoleDef &loaded, const TvnRoleDef &now, const QString &verifier, QStringList &lines)
{
    if (now.Auth != loaded.Auth && loaded.Auth != TvnAuth::Password)
        lines << u"ALTER ROLE "_qs + QuoteIdentifier(now.Name) << IdentifiedClause(loaded.Auth, {}, {}, false)
              << u"/"_qs;
    else if (RoleChangesPassword(loaded, now) && !verifier.isEmpty())
        lines << u"ALTER ROLE "_qs + QuoteIdentifier(now.Name) << VerifierClause(verifier) << u"/"_qs;
    GrantUndoLines(loaded.Roles, now.Roles, true, now.Name, lines);
    GrantUndoLines(loaded.Privileges, now.Privileges, false, now.Name, lines);
}

void RoleSourceUndoDDL(const TvnRoleDef &loaded, const QString &verifier, const QStringList &source,
                       QStringList &lines)
{
    if (loaded.Auth != TvnAuth::Password && SourceReaches(source, {u"IDENTIFIED"_qs}))
        lines << u"ALTER ROLE "_qs + QuoteIdentifier(loaded.Name) << IdentifiedClause(loaded.Auth, {}, {}, false)
              << u"/"_qs;
    else if (RoleSourceTakesPassword(loaded, source) && !verifier.isEmpty())
        lines << u"ALTER ROLE "_qs + QuoteIdentifier(loaded.Name) << VerifierClause(verifier) << u"/"_qs;
    GrantUndoLines(loaded.Roles, sourceWorstGrants(loaded.Roles, source), true, loaded.Name, lines);
    GrantUndoLines(loaded.Privileges, sourceWorstGrants(loaded.Privileges, source), false, loaded.Name, lines);
}

namespace
{

// The name a statement gives at `from`, as the server keeps it (a quoted
// name as written, a plain one in upper case); `end` is where it stops.
QString statedName(const QString &text, qsizetype from, qsizetype &end)
{
    if (from < text.size() && text.at(from) == u'"') {
        const qsizetype close = text.indexOf(u'"', from + 1);
        end = close < 0 ? text.size() : close + 1;
        return close < 0 ? QString() : text.mid(from + 1, close - from - 1);
    }
    end = from;
    while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u';')
        ++end;
    return AsciiUpper(text.mid(from, end - from));
}

} // namespace

QStringList AlterFromSource(const QStringList &lines, const QString &word, const QString &name)
{
    const QRegularExpression head(u"^\\s*CREATE\\s+"_qs + word + u"\\s+"_qs,
                                  QRegularExpression::CaseInsensitiveOption);
    // A password typed on the line after IDENTIFIED BY is one, not a gap.
    static const QRegularExpression unchangedPassword(
        u"IDENTIFIED[ \\t]+BY[ \\t]*(?:\\n|$)(?=\\s*$|\\s*(?:DEFAULT|TEMPORARY|QUOTA|PROFILE|PASSWORD|ACCOUNT)\\b)"_qs,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(u"^\\s*LIMIT\\b"_qs,
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QStringList statement;
    auto flush = [&](bool slash) {
        QString text = statement.join(u'\n');
        statement.clear();
        const QRegularExpressionMatch m = head.match(text);
        qsizetype end = 0;
        if (m.hasMatch() && statedName(text, m.capturedEnd(), end) == name) {
            QString clauses = text.mid(end);
            clauses.remove(unchangedPassword);
            // What is left beside a profile's LIMIT word says what changes.
            QString said = clauses;
            said.remove(limit);
            if (TrimBlanks(said).isEmpty())
                return;
            text = u"ALTER "_qs + word + u' ' + text.mid(m.capturedEnd(), end - m.capturedEnd()) +
                   clauses;
        } else if (TrimBlanks(text).isEmpty()) {
            return;
        }
        out << text.split(u'\n');
        if (slash)
            out << u"/"_qs;
    };
    for (const QString &line : lines) {
        if (TrimBlanks(line) == u"/"_qs)
            flush(true);
        else
            statement << line;
    }
    if (!statement.isEmpty())
        flush(false);
    return out;
}

const QStringList &ProfileResources()
{
    static const QStringList names = {
        u"SESSIONS_PER_USER"_qs,     u"CPU_PER_SESSION"_qs,     u"CONNECT_TIME"_qs,
        u"IDLE_TIME"_qs,             u"LOGICAL_READS_PER_SESSION"_qs, u"PRIVATE_SGA"_qs,
        u"COMPOSITE_LIMIT"_qs,       u"CPU_PER_CALL"_qs,        u"LOGICAL_READS_PER_CALL"_qs,
        u"FAILED_LOGIN_ATTEMPTS"_qs, u"PASSWORD_LOCK_TIME"_qs,  u"PASSWORD_LIFE_TIME"_qs,
        u"PASSWORD_REUSE_TIME"_qs,   u"PASSWORD_REUSE_MAX"_qs,  u"PASSWORD_GRACE_TIME"_qs,
        u"PASSWORD_VERIFY_FUNCTION"_qs};
    return names;
}

QString PrivateSgaShown(const QString &bytes)
{
    qlonglong n = 0;
    if (!isInteger(bytes, &n) || n <= 0)
        return bytes;
    if (n % 1024 == 0)
        return QString::number(n / 1024);
    return QString::number(double(n) / 1024.0, 'g', 15);
}

QString ProfileLimitClause(int index, const QString &textIn)
{
    const QString text = textIn.trimmed();
    const QString &resource = ProfileResources().at(index);
    if (index == ProfilePrivateSga) {
        qlonglong kb = 0;
        if (isInteger(text, &kb) && kb > 0)
            return resource + u' ' + text + u'K';
        bool number = false;
        const double value = text.toDouble(&number);
        // A fraction of a KB, as shown for a byte count, goes back as bytes.
        if (number && value > 0)
            return resource + u' ' + QString::number(qlonglong(std::llround(value * 1024.0)));
    }
    if (index == ProfileVerifyFunction && text.compare(u"NULL"_qs, Qt::CaseInsensitive) != 0 &&
        text.compare(u"DEFAULT"_qs, Qt::CaseInsensitive) != 0)
        return resource + u' ' + QuoteIdentifier(text);
    return resource + u' ' + text;
}

bool ValidProfileLimit(int index, const QString &textIn)
{
    const QString text = textIn.trimmed();
    if (text.isEmpty() || text.compare(u"DEFAULT"_qs, Qt::CaseInsensitive) == 0)
        return true;
    if (index == ProfileVerifyFunction) {
        static const QRegularExpression name(u"^[A-Za-z_$#\\x{80}-\\x{ffff}][\\w$#\\x{80}-\\x{ffff}]*$"_qs);
        return text.compare(u"NULL"_qs, Qt::CaseInsensitive) == 0 || name.match(text).hasMatch();
    }
    if (text.compare(u"UNLIMITED"_qs, Qt::CaseInsensitive) == 0)
        return true;
    // The dictionary shows a fraction below one without its zero (".0416").
    static const QRegularExpression number(u"^(\\d+(\\.\\d*)?|\\.\\d+)$"_qs);
    static const QRegularExpression quotient(u"^\\d+(\\.\\d+)?\\s*/\\s*\\d+(\\.\\d+)?$"_qs);
    const bool password = index >= ProfileKernelLimits;
    return number.match(text).hasMatch() || (password && quotient.match(text).hasMatch());
}

void ProfileCreateDDL(const TvnProfileDef &profile, int serverVersion, QStringList &lines)
{
    lines << u"CREATE PROFILE "_qs + QuoteIdentifier(profile.Name) + u" LIMIT"_qs;
    const int count = serverVersion >= 80000 ? int(ProfileResources().size()) : ProfileKernelLimits;
    for (int i = 0; i < count && i < profile.Limits.size(); ++i)
        if (!profile.Limits[i].trimmed().isEmpty())
            lines << ProfileLimitClause(i, profile.Limits[i]);
    lines << u"/"_qs;
}

void ProfileAlterDDL(const TvnProfileDef &loaded, const TvnProfileDef &now, int serverVersion,
                     QStringList &lines)
{
    QStringList clauses;
    const int count = serverVersion >= 80000 ? int(ProfileResources().size()) : ProfileKernelLimits;
    for (int i = 0; i < count && i < now.Limits.size(); ++i)
        if (!now.Limits[i].trimmed().isEmpty() && now.Limits[i] != loaded.Limits.value(i))
            clauses << ProfileLimitClause(i, now.Limits[i]);
    if (!clauses.isEmpty())
        lines << u"ALTER PROFILE "_qs + QuoteIdentifier(now.Name) + u" LIMIT"_qs << clauses << u"/"_qs;
}

} // namespace vn
