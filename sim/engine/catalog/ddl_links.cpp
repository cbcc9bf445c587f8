// Database links and directories.
#include "engine/catalog/ddlrunner.h"

namespace vnsim {

// CREATE [PUBLIC] DATABASE LINK n CONNECT TO u IDENTIFIED BY p | CURRENT_USER
// USING 'cs': recorded for the dictionary (the password is never stored).
void DdlRunner::createDbLink(bool pub)
{
    expectKw("LINK");
    // Position of the link name, so ORA-02011 and ORA-02024 point at it.
    size_t at = p_;
    std::string link = name();
    // A link name with domain parts, such as a.b.c, is kept as one dotted name.
    while (acceptOp("."))
        link += "." + name();
    std::string user;
    if (acceptKw("CONNECT")) {
        expectKw("TO");
        if (!acceptKw("CURRENT_USER")) {
            user = name();
            expectKw("IDENTIFIED");
            expectKw("BY");
            // The password is parsed and dropped.
            name();
        }
    }
    expectKw("USING");
    if (cur().kind != Token::String)
        fail(1780);
    std::string host = t_[p_++].text;
    end();
    // A public link belongs to PUBLIC, any other to the current schema, whoever is named in
    // CONNECT TO.
    std::string owner = pub ? "PUBLIC" : s_.currentSchema();
    s_.ddl([&] {
        s_.requirePrivilege(pub ? "CREATE PUBLIC DATABASE LINK" : "CREATE DATABASE LINK");
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'DATABASE LINK'",
                       {owner, link})
                 .empty())
            throw OraError(2011, "ORA-02011: duplicate database link name", t_[at].pos);
        int64_t id = newObject(owner, link, "DATABASE LINK");
        // target_owner holds the CONNECT TO user (empty for CURRENT_USER or no CONNECT clause) and
        // view_text the connect string.
        db().rows("UPDATE \"vn$objects\" SET target_owner = ?2, view_text = ?3 WHERE object_id = ?1",
                  {std::to_string(id), user, host});
    });
}

void DdlRunner::dropDbLink(bool pub)
{
    expectKw("LINK");
    size_t at = p_;
    std::string link = name();
    while (acceptOp("."))
        link += "." + name();
    end();
    std::string owner = pub ? "PUBLIC" : s_.currentSchema();
    s_.ddl([&] {
        // A private link is dropped with no privilege check: it can only be in the caller's own
        // schema.
        if (pub)
            s_.requirePrivilege("DROP PUBLIC DATABASE LINK");
        // removeObject gives false when no such link exists in that owner, which becomes
        // ORA-02024.
        if (!removeObject(owner, link, "DATABASE LINK"))
            throw OraError(2024, "ORA-02024: database link not found", t_[at].pos);
    });
}

// CREATE [OR REPLACE] DIRECTORY n AS 'path': owned by SYS, the path recorded
// and never touched; OR REPLACE keeps the grants.
void DdlRunner::createDirectory(bool replace)
{
    size_t at = p_;
    std::string dir = name();
    expectKw("AS");
    if (cur().kind != Token::String)
        fail(1780);
    std::string path = t_[p_++].text;
    end();
    s_.ddl([&] {
        s_.requirePrivilege("CREATE ANY DIRECTORY");
        auto r = db().rows("SELECT object_id FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND "
                           "type = 'DIRECTORY'",
                           {dir});
        // Without OR REPLACE an existing directory fails with error 955 at its name.
        if (!r.empty() && !replace)
            failAt(at, 955);
        // Replacing reuses the object id and only rewrites the path, so grants already made stay.
        std::string id = r.empty() ? std::to_string(newObject("SYS", dir, "DIRECTORY")) : r[0][0];
        db().rows("UPDATE \"vn$objects\" SET view_text = ?2 WHERE object_id = ?1", {id, path});
        // Its creator may use it and pass it on: SYS grants him READ (and,
        // from 9i, WRITE) WITH GRANT OPTION.
        if (r.empty() && s_.user() != "SYS")
            for (const char *priv : {"READ", "WRITE"})
                if (std::string(priv) == "READ" || s_.version() >= 90000)
                    db().rows("INSERT INTO \"vn$objgrants\"(owner, name, grantee, privilege, grantor, grantable) "
                              "VALUES ('SYS', ?1, ?2, ?3, 'SYS', 1)",
                              {dir, s_.user(), priv});
    });
}

void DdlRunner::dropDirectory()
{
    size_t at = p_;
    std::string dir = name();
    end();
    s_.ddl([&] {
        // Here the privilege is checked before existence, so without DROP ANY DIRECTORY a missing
        // directory reports the privilege error.
        s_.requirePrivilege("DROP ANY DIRECTORY");
        if (db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND type = 'DIRECTORY'",
                      {dir})
                .empty())
            throw OraError(4043, "ORA-04043: object " + dir + " does not exist", t_[at].pos);
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND type = 'DIRECTORY'", {dir});
        // Grants on the directory go with it.
        db().rows("DELETE FROM \"vn$objgrants\" WHERE owner = 'SYS' AND name = ?1", {dir});
    });
}

} // namespace vnsim
