// CREATE and DROP LIBRARY.
#include "engine/catalog/ddl_storage_p.h"

namespace vnsim
{

// Parsing finishes before the storage step runs, so a malformed statement fails on syntax before
// any privilege, user or name check is made.
void Runner::createLibrary(bool replace)
{
    std::string owner, lib;
    std::tie(owner, lib) = qname();
    if (!acceptKw("AS"))
        expectKw("IS");
    if (cur().kind != Token::String)
        fail(1780);
    std::string file = t_[p_++].text;
    if (acceptKw("AGENT")) {
        if (cur().kind != Token::String)
            fail(1780);
        // The AGENT string must be a literal but is then skipped; only the file spec reaches the
        // catalogue.
        ++p_;
    }
    // The library is compiled as PL/SQL is: SQL*Plus sends the statement
    // with the semicolon that ends it.
    acceptOp(";");
    end();
    h_.storageDdl([&] {
        requireFor(owner, "CREATE LIBRARY", "CREATE ANY LIBRARY");
        requireUser(owner);
        auto r = db().rows(
            "SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', "
            "'VIEW', 'SEQUENCE', 'SYNONYM', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE', 'LIBRARY', "
            "'MATERIALIZED VIEW', 'JAVA SOURCE', 'JAVA CLASS', 'JAVA RESOURCE')",
            {owner, lib});
        // A name already used by any listed kind fails with error 955, except when OR REPLACE
        // meets an existing library.
        if (!r.empty() && !(replace && r[0][0] == "LIBRARY"))
            throw oraError(955);
        std::string attrs = jsonSet("{}", "file_spec", file);
        if (r.empty())
            newObject(owner, lib, "LIBRARY", "", attrs);
        else
            setAttrs(owner, lib, "LIBRARY", attrs); // OR REPLACE keeps the id and the grants
    });
}

void Runner::dropLibrary()
{
    std::string owner, lib;
    std::tie(owner, lib) = qname();
    end();
    h_.storageDdl([&] {
        // Existence is checked before the privilege, so a missing library reports ORA-04043
        // whatever the caller may drop.
        if (!exists(
                "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'LIBRARY'",
                {owner, lib}))
            throw OraError(4043, "ORA-04043: object " + lib + " does not exist");
        requireFor(owner, "", "DROP ANY LIBRARY");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'LIBRARY'",
                  {owner, lib});
        // The library's grants go with it, so a later library of the same name starts with none.
        db().rows("DELETE FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2", {owner, lib});
    });
}

} // namespace vnsim
