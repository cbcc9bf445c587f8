// A password's life: profile limits, account statuses and ageing at logon.
#include "engine/catalog/passwords.h"

#include "engine/sql/sql.h"
#include "engine/types/datetime.h"
#include "engine/types/number.h"

namespace vnsim
{

namespace
{

// How Oracle keeps UNLIMITED among a profile's times: the grace period that
// never ends is this long.
constexpr int64_t kPasswordUnlimitedSeconds = 2147483647;

const char *const kPasswordStampFormat = "YYYY-MM-DD HH24:MI:SS";

std::optional<int64_t> passwordStampSeconds(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    try {
        return toSeconds(parseDate(text, kPasswordStampFormat, currentDate()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::string passwordStampText(int64_t seconds)
{
    return formatDate(fromSeconds(seconds), kPasswordStampFormat);
}

} // namespace

std::string releaseProfileLimit(int version, const std::string &resource)
{
    const bool v10 = version >= 100000, v11 = version >= 110000;
    if (resource == "FAILED_LOGIN_ATTEMPTS")
        return v10 ? "10" : "UNLIMITED";
    if (resource == "PASSWORD_LIFE_TIME")
        return v11 ? "180" : "UNLIMITED";
    if (resource == "PASSWORD_LOCK_TIME")
        return v11 ? "1" : "UNLIMITED";
    if (resource == "PASSWORD_GRACE_TIME")
        return v11 ? "7" : "UNLIMITED";
    if (resource == "PASSWORD_VERIFY_FUNCTION")
        return "NULL";
    return "UNLIMITED";
}

std::string effectiveProfileLimitSql(int version, const std::string &row, const std::string &resource)
{
    const std::string r = sqlString(resource);
    return "coalesce((SELECT nullif(vn_p.lim, 'DEFAULT') FROM \"vn$profiles\" vn_p WHERE vn_p.profile = "
           "coalesce(" + row + ".profile, 'DEFAULT') AND vn_p.resource_name = " + r +
           "), (SELECT vn_d.lim FROM \"vn$profiles\" vn_d WHERE vn_d.profile = 'DEFAULT' AND "
           "vn_d.resource_name = " + r + "), " + sqlString(releaseProfileLimit(version, resource)) + ")";
}

std::string effectiveProfileLimit(Db &d, int version, const std::string &user, const std::string &resource)
{
    auto r = d.rows("SELECT " + effectiveProfileLimitSql(version, "u", resource) +
                        " FROM \"vn$users\" u WHERE u.name = ?1",
                    {user});
    return r.empty() ? releaseProfileLimit(version, resource) : r[0][0];
}

std::string passwordExpirySql(int version, const std::string &row)
{
    const std::string life = effectiveProfileLimitSql(version, row, "PASSWORD_LIFE_TIME");
    return "CASE WHEN " + row + ".status LIKE 'EXPIRED%' OR " + row + ".status LIKE 'GRACE%' THEN nullif(" + row +
           ".expiry_date, '') ELSE (SELECT CASE WHEN vn_l.lim = 'UNLIMITED' OR nullif(" + row +
           ".password_date, '') IS NULL THEN NULL ELSE strftime('%Y-%m-%d %H:%M:%S', " + row +
           ".password_date, '+' || CAST(round(vn_l.lim * 86400) AS INTEGER) || ' seconds') END FROM (SELECT " +
           life + " AS lim) vn_l) END";
}

AccountStatus AccountStatus::parse(const std::string &status)
{
    AccountStatus s;
    if (status.rfind("EXPIRED(GRACE)", 0) == 0 || status.rfind("GRACE", 0) == 0)
        s.expiry = Grace;
    else if (status.rfind("EXPIRED", 0) == 0)
        s.expiry = Expired;
    if (status.find("LOCKED(TIMED)") != std::string::npos)
        s.lock = "LOCKED(TIMED)";
    else if (status.find("LOCKED") != std::string::npos)
        s.lock = "LOCKED";
    return s;
}

std::string AccountStatus::text() const
{
    const char *expired = expiry == Grace ? "EXPIRED(GRACE)" : expiry == Expired ? "EXPIRED" : "";
    if (!*expired)
        return lock.empty() ? "OPEN" : lock;
    return lock.empty() ? std::string(expired) : std::string(expired) + " & " + lock;
}

std::optional<int64_t> limitSeconds(const std::string &limit)
{
    auto d = Decimal::tryParse(limit);
    if (!d || d->isNegative())
        return std::nullopt;
    // Whole seconds, as a fraction of a day (1/24, kept as .0416) comes.
    return (*d * Decimal::fromInt(86400)).round(0).toInt64();
}

PasswordAge agePassword(const std::string &status, const std::string &passwordDate, const std::string &expiryDate,
                        const std::string &lifeTime, const std::string &graceTime, int64_t now)
{
    PasswordAge age;
    AccountStatus s = AccountStatus::parse(status);
    age.status = status;
    age.expiryDate = expiryDate;
    if (s.expiry == AccountStatus::Expired) {
        age.expired = true;
        return age;
    }
    std::optional<int64_t> expiry = passwordStampSeconds(expiryDate);
    if (s.expiry == AccountStatus::None) {
        const std::optional<int64_t> life = limitSeconds(lifeTime);
        const std::optional<int64_t> changed = passwordStampSeconds(passwordDate);
        if (!life || !changed || now < *changed + *life)
            return age;
        expiry.reset();
    }
    if (!expiry) {
        // The grace period starts with this logon.
        s.expiry = AccountStatus::Grace;
        expiry = now + limitSeconds(graceTime).value_or(kPasswordUnlimitedSeconds);
        age.changed = true;
    }
    if (now >= *expiry) {
        s.expiry = AccountStatus::Expired;
        age.changed = true;
        age.expired = true;
    } else {
        age.warnDays = int((*expiry - now + 86399) / 86400);
    }
    age.status = s.text();
    age.expiryDate = passwordStampText(*expiry);
    return age;
}

} // namespace vnsim
