#pragma once

// The statements of the user, role and profile editors, built from plain
// values without a window: CREATE scripts, the ALTER, GRANT and REVOKE
// statements of what changed, and the checks of what may reach them.
// Every statement is followed by a "/" line.

#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

// One entry of a role or system-privilege list: granted (the left box) and
// WITH ADMIN OPTION (the right box).
struct TvnGrantState
{
    QString Name;
    bool Granted = false;
    bool Admin = false;
    bool operator==(const TvnGrantState &) const = default;
};

// How a user or role proves itself. Users know no None.
enum class TvnAuth { None, Password, External, Global };

// The password boxes of a loaded user or role: a password left as it is.
inline const QString LoadedPassword = QStringLiteral("          ");

// GRANT of each granted entry ("GRANT ", name, " TO ", grantee and " WITH
// ADMIN OPTION"), in list order. Roles are quoted as names; system
// privileges stay as listed.
void GrantLines(const QList<TvnGrantState> &items, bool roles, const QString &grantee,
                QStringList &lines);
// For each entry whose boxes changed: REVOKE when no longer granted, else
// GRANT (with ADMIN OPTION when its box is checked; REVOKE first when only
// the ADMIN OPTION goes). Both lists hold the
// same names in the same order.
void GrantChangeLines(const QList<TvnGrantState> &loaded, const QList<TvnGrantState> &now,
                      bool roles, const QString &grantee, QStringList &lines);

// What puts back the grants GrantChangeLines takes away to give again
// without ADMIN OPTION: GRANT ... WITH ADMIN OPTION of each such entry.
void GrantRepairLines(const QList<TvnGrantState> &loaded, const QList<TvnGrantState> &now, bool roles,
                      const QString &grantee, QStringList &lines);

// What puts back the entries GrantChangeLines changes, as `loaded` has
// them: a revoked one granted again with its ADMIN OPTION, a granted one
// revoked, an option given or taken put back. Each statement may run
// whether its change ran or not.
void GrantUndoLines(const QList<TvnGrantState> &loaded, const QList<TvnGrantState> &now, bool roles,
                    const QString &grantee, QStringList &lines);

// The identification clause: "IDENTIFIED BY" and the password in double
// quotes (a loaded password of blanks stays as it is, so that a script
// shows where to type one), "IDENTIFIED EXTERNALLY", "IDENTIFIED GLOBALLY"
// with " AS " and the external name as a literal for a user, "NOT
// IDENTIFIED" for a role without one.
QString IdentifiedClause(TvnAuth auth, const QString &password, const QString &externalName,
                         bool user);
// A password the statement can carry: no double quote in it.
bool ValidPassword(const QString &password);

// A quota cell: empty (no clause), an integer (KB; 0 or less as it stands)
// or "UNLIMITED".
bool ValidQuota(const QString &cell);
QString QuotaClause(const QString &cell, const QString &tablespace);

struct TvnQuota
{
    QString Tablespace;
    QString Quota;
    bool operator==(const TvnQuota &) const = default;
};

struct TvnUserDef
{
    QString Name;
    TvnAuth Auth = TvnAuth::Password;
    QString Password;
    QString ExternalName;
    QString DefaultTablespace, TemporaryTablespace, Profile;
    bool Lock = false;
    bool Expire = false;
    QList<TvnQuota> Quotas;
    // False while the user holds UNLIMITED TABLESPACE (or no tablespace is
    // listed): CREATE writes no quota then.
    bool QuotaEditable = true;
    QList<TvnGrantState> Roles, Privileges;
};

// The clause that gives a user or role back the password of a verifier
// (read before a change from SYS.USER$, or DBA_USERS before 11.1, never
// the password itself): "IDENTIFIED BY VALUES" and the verifier as a
// literal.
QString VerifierClause(const QString &verifier);

// Whether statements typed on a source page ("/" lines between them) may
// change what `names` name: one of them names each (a keyword, privilege or
// role as words in any case and spacing, a name in double quotes as it
// stands), or any may change anything (a block of code, ALL PRIVILEGES).
bool SourceReaches(const QStringList &source, const QStringList &names);

void UserCreateDDL(const TvnUserDef &user, QStringList &lines);
void UserAlterDDL(const TvnUserDef &loaded, const TvnUserDef &now, QStringList &lines);
// What puts the user back as `loaded` has it after UserAlterDDL changed it
// towards `now`, or any part of it: the ALTER of the clauses that changed,
// written with their old values, then the grants undone. The password the
// change takes comes back from `verifier` (an expiry it ended with it);
// without one it cannot (the server keeps no password to give again).
void UserUndoDDL(const TvnUserDef &loaded, const TvnUserDef &now, const QString &verifier, QStringList &lines);
// Whether the change takes the password the user had: sets another,
// expires it or has the user log on another way. Only its verifier puts
// it back.
bool UserChangesPassword(const TvnUserDef &loaded, const TvnUserDef &now);
// What puts the user back as `loaded` has it after statements typed on its
// source page ran, or any of them: every part they may change
// (SourceReaches), written as loaded, the quotas as `loaded` holds them on
// the server (none: 0), the password from `verifier`.
void UserSourceUndoDDL(const TvnUserDef &loaded, const QString &verifier, const QStringList &source,
                       QStringList &lines);
// Whether those statements may take the password the user had.
bool UserSourceTakesPassword(const TvnUserDef &loaded, const QStringList &source);
// What a restore says that could not put a password back.
QString PasswordUndoNote();

struct TvnRoleDef
{
    QString Name;
    TvnAuth Auth = TvnAuth::None;
    QString Password;
    QList<TvnGrantState> Roles, Privileges;
};

void RoleCreateDDL(const TvnRoleDef &role, QStringList &lines);
void RoleAlterDDL(const TvnRoleDef &loaded, const TvnRoleDef &now, QStringList &lines);
// What puts the role back as `loaded` has it after RoleAlterDDL changed it
// towards `now`, or any part of it, as UserUndoDDL does a user: a password
// comes back from `verifier` only.
void RoleUndoDDL(const TvnRoleDef &loaded, const TvnRoleDef &now, const QString &verifier, QStringList &lines);
bool RoleChangesPassword(const TvnRoleDef &loaded, const TvnRoleDef &now);
// The same after statements typed on the role's source page, as
// UserSourceUndoDDL does a user.
void RoleSourceUndoDDL(const TvnRoleDef &loaded, const QString &verifier, const QStringList &source,
                       QStringList &lines);
bool RoleSourceTakesPassword(const TvnRoleDef &loaded, const QStringList &source);

// The source page of an existing user, role or profile (`word` "USER",
// "ROLE" or "PROFILE") as statements that change it where it stands: its
// own CREATE becomes the ALTER of the same clauses, and an IDENTIFIED BY
// followed by blanks alone (the password left as loaded) is left out; a
// CREATE left without a clause goes. Every other statement stays as
// written, each ended by its "/" line.
QStringList AlterFromSource(const QStringList &lines, const QString &word, const QString &name);

// The sixteen limits of a profile in the order the statements write them;
// the last seven are password limits (servers from 8.0).
const QStringList &ProfileResources();
inline constexpr int ProfileKernelLimits = 9;
// The places of PRIVATE_SGA and PASSWORD_VERIFY_FUNCTION in that order.
inline constexpr int ProfilePrivateSga = 5;
inline constexpr int ProfileVerifyFunction = 15;

struct TvnProfileDef
{
    QString Name;
    // One text per resource, in ProfileResources' order.
    QStringList Limits;
};

// PRIVATE_SGA as the box shows it: the server's bytes in KB, a whole number
// without decimals.
QString PrivateSgaShown(const QString &bytes);
// A limit's clause: the resource, a blank and the text; PRIVATE_SGA of a
// whole number of KB with "K", of a fraction converted back to bytes.
QString ProfileLimitClause(int index, const QString &text);
// A limit the statement can carry: UNLIMITED, DEFAULT, a number (a password
// time also as a quotient such as 1/24); the verify function NULL, DEFAULT
// or a name.
bool ValidProfileLimit(int index, const QString &text);

void ProfileCreateDDL(const TvnProfileDef &profile, int serverVersion, QStringList &lines);
void ProfileAlterDDL(const TvnProfileDef &loaded, const TvnProfileDef &now, int serverVersion,
                     QStringList &lines);

} // namespace vn
