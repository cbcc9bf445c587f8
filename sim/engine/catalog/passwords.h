#pragma once
// A password's life: the limits a user's profile sets on it, the account
// status as ACCOUNT_STATUS writes it, and what a logon with the right
// password makes of an account whose password has aged. Oracle moves an
// account on only at a logon: a lifetime that ran out starts the grace period
// at the first logon after it (ORA-28002 as a warning from then on), and a
// grace period that ran out expires the password at the next one (ORA-28001).
// DBA_USERS shows an open account's EXPIRY_DATE as its password's change
// time plus its lifetime, whether or not anyone has logged on since.

#include "engine/instance/instance.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vnsim
{

// The limit of a resource in the DEFAULT profile as the release creates it
// ("UNLIMITED", "10", "180", "NULL" ...).
std::string releaseProfileLimit(int version, const std::string &resource);

// The limit that governs a user: his profile's own, else the DEFAULT
// profile's as altered, else the release's.
std::string effectiveProfileLimit(Db &d, int version, const std::string &user, const std::string &resource);

// A scalar SQL expression of the same limit for the vn$users row `row`
// (an alias in the query it goes into).
std::string effectiveProfileLimitSql(int version, const std::string &row, const std::string &resource);

// EXPIRY_DATE of the vn$users row `row` as DBA_USERS shows it: the date of
// an expired or graced password, else its change time plus the lifetime
// (none while the lifetime is unlimited); 'YYYY-MM-DD HH24:MI:SS' text.
std::string passwordExpirySql(int version, const std::string &row);

// ACCOUNT_STATUS taken apart: whether the password expired (or is in its
// grace period) and the lock, and put together again.
struct AccountStatus {
    enum Expiry { None, Grace, Expired };
    Expiry expiry = None;
    std::string lock; // "", "LOCKED" or "LOCKED(TIMED)"

    static AccountStatus parse(const std::string &status);
    std::string text() const;
};

// A limit in seconds; nullopt for UNLIMITED (or anything that is no number).
std::optional<int64_t> limitSeconds(const std::string &limit);

// What a logon with the right password finds, and leaves, of an account.
struct PasswordAge {
    // The account as it is to be stored ('YYYY-MM-DD HH24:MI:SS' or '').
    std::string status;
    std::string expiryDate;
    bool changed = false; // the status or date moved: they are to be written
    bool expired = false; // the logon fails ORA-28001
    int warnDays = -1;    // >= 0: the logon succeeds with ORA-28002 and this
};

// The account `status` with `expiryDate`, whose password was changed at
// `passwordDate` ('' when unknown, which never ages), under the profile's
// lifetime and grace (limit texts), at `now` (seconds of the database's
// clock).
PasswordAge agePassword(const std::string &status, const std::string &passwordDate, const std::string &expiryDate,
                        const std::string &lifeTime, const std::string &graceTime, int64_t now);

} // namespace vnsim
