// CREATE, ALTER and DROP PROFILE: resource and password limits.
#include "engine/catalog/ddl_storage_p.h"

namespace vnsim
{

// CREATE PROFILE p LIMIT r v ... / ALTER PROFILE p LIMIT r v ...
void Runner::profile(bool create)
{
    std::string p = name();
    expectKw("LIMIT");
    std::vector<std::string> known = resources(version_);
    std::map<std::string, std::string> limits;
    while (!atEnd()) {
        if (acceptKw("LIMIT"))
            continue;
        if (cur().kind != Token::Ident)
            fail(2376);
        std::string r = cur().text;
        if (std::find(known.begin(), known.end(), r) == known.end() || limits.count(r))
            raise(2376, "invalid or redundant resource", cur().pos);
        ++p_;
        std::string v;
        bool password =
            std::find(std::begin(kPassword), std::end(kPassword), r) != std::end(kPassword);
        if (acceptKw("UNLIMITED"))
            v = "UNLIMITED";
        else if (acceptKw("DEFAULT"))
            v = "DEFAULT";
        else if (r == "PASSWORD_VERIFY_FUNCTION") {
            v = acceptKw("NULL") ? "NULL" : name();
        } else if (cur().kind == Token::Number) {
            auto d = Decimal::tryParse(cur().text);
            unsigned at = cur().pos;
            ++p_;
            // Times of the password limits may be fractions of days (1/24).
            if (password && acceptOp("/")) {
                auto q = cur().kind == Token::Number ? Decimal::tryParse(cur().text) : std::nullopt;
                if (!q || q->isZero())
                    raise(2377, "invalid resource limit", at);
                ++p_;
                // Kept to four places, as the dictionary shows 1/24 (.0416).
                d = (*d / *q).trunc(4);
            }
            if (!d || d->isNegative() || d->isZero() || (!password && !d->isInteger()))
                raise(2377, "invalid resource limit", at);
            if (r == "PRIVATE_SGA") {
                int64_t n = d->toInt64();
                if (acceptKw("K"))
                    n *= 1024;
                else if (acceptKw("M"))
                    n *= 1024 * 1024;
                v = std::to_string(n);
            } else {
                v = d->toString();
            }
        } else {
            raise(2377, "invalid resource limit", cur().pos);
        }
        if (p == "DEFAULT" && v == "DEFAULT")
            raise(2377, "invalid resource limit", t_[p_ - 1].pos);
        limits[r] = v;
    }
    end();
    if (limits.empty())
        fail(2376);
    h_.storageDdl([&] {
        require(create ? "CREATE PROFILE" : "ALTER PROFILE");
        bool there =
            p == "DEFAULT" || exists("SELECT 1 FROM \"vn$profiles\" WHERE profile = ?1", {p});
        if (create && there)
            raise(2379, "profile " + p + " already exists");
        if (!create && !there)
            raise(2380, "profile " + p + " does not exist");
        if (create)
            for (const std::string &r : known)
                db().rows("INSERT INTO \"vn$profiles\" VALUES (?1, ?2, 'DEFAULT')", {p, r});
        for (const auto &[r, v] : limits)
            db().rows("INSERT OR REPLACE INTO \"vn$profiles\" VALUES (?1, ?2, ?3)", {p, r, v});
    });
}

void Runner::dropProfile()
{
    std::string p = name();
    bool cascade = acceptKw("CASCADE");
    end();
    h_.storageDdl([&] {
        require("DROP PROFILE");
        if (p == "DEFAULT")
            raise(2381, "cannot drop PUBLIC_DEFAULT profile");
        if (!exists("SELECT 1 FROM \"vn$profiles\" WHERE profile = ?1", {p}))
            raise(2380, "profile " + p + " does not exist");
        bool used = exists("SELECT 1 FROM \"vn$users\" WHERE profile = ?1", {p});
        if (used && !cascade)
            raise(2382, "profile " + p + " has users assigned, cannot drop without CASCADE");
        db().rows("UPDATE \"vn$users\" SET profile = NULL WHERE profile = ?1", {p});
        db().rows("DELETE FROM \"vn$profiles\" WHERE profile = ?1", {p});
    });
}

} // namespace vnsim
