#pragma once

// The saved-connection list under "DATABASE": the last logon's values, the
// display order in "Sort" and one subkey "DB000", "DB001", ... per entry.
// Passwords never go to the registry: each lives in the secret store under
// the entry's user and server.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

class SecretStore;
namespace platform
{
class Registry;
}

struct TvnSavedConnection
{
    QString UserID;
    QString Database;
    QString Mode; // "0" NORMAL, "1" SYSDBA, "2" SYSOPER, as decimal text
    QString OS;   // "-1" operating-system authentication, "0" not
    QString KeyName; // "DB000"

    bool UsesOS() const { return OS != u"0"; }
    // What the list's user column shows: an operating-system logon has no
    // user of its own and shows "/", as a command line writes it.
    QString ShownUser() const;
    // The mode as a number; 0 when the text is not one.
    int ModeIndex() const;
    QString SecretKey() const;
};

struct TvnLastLogon
{
    QString UserID;
    QString Database;
    bool OS = false;
};

// What the logon dialog holds when a list is saved.
struct TvnLogonValues
{
    QString UserID;
    QString Password;
    QString Database;
    int Mode = 0;
    bool OS = false;
};

QString ConnectionListKey();

// The last logon's values; nothing when "DATABASE" does not exist or cannot
// be read (never throws).
std::optional<TvnLastLogon> ReadLastLogon(const platform::Registry &registry);

// The entries in display order: the names of "Sort" that still exist, then
// the subkeys it does not name, in the registry's order. A password left in
// an entry by an older installation moves to the secret store on the way.
QList<TvnSavedConnection> LoadConnectionList(platform::Registry &registry, SecretStore &store);

// The first entry whose user and server equal the given ones without regard
// to case (an unquoted Oracle user name is one name in any case); -1 when
// none does.
int FindConnection(const QList<TvnSavedConnection> &list, const QString &user,
                   const QString &server);

// The first name "DB" + n (at least three digits) that is not among names.
QString NextConnectionKeyName(const QStringList &names);

// Writes the list back. With recordLast the last logon's values are
// written; "Sort" always takes the order of list. With saveEntry the entry
// matching the values gets their password, mode and OS; when there is none
// and recordLast is set a new entry is made, which the next load appends
// after the ones "Sort" names. Returns whether the password went to the
// secret store (true when there was none to keep); a store that cannot be
// reached is reported once by the password helpers and keeps nothing.
bool SaveConnectionList(platform::Registry &registry, SecretStore &store,
                        const QList<TvnSavedConnection> &list, const TvnLogonValues &values,
                        bool recordLast, bool saveEntry);

// A password changed at logon: the saved entry of user and server (as
// FindConnection matches it) keeps the new one. True when there is none,
// or the store took it.
bool SaveChangedPassword(platform::Registry &registry, SecretStore &store, const QString &user,
                         const QString &server, const QString &password);

// Deletes the entry's subkey and its password.
void DeleteConnection(platform::Registry &registry, SecretStore &store,
                      const TvnSavedConnection &entry);

// On a first start (no "DATABASE" key yet) the list gets one entry that logs
// on to the demo database through operating-system authentication, selected
// as the last logon. False when a list already existed.
bool SeedFirstStartConnection(platform::Registry &registry);
inline constexpr const char *FirstStartServer = "DEMO";

} // namespace vn
