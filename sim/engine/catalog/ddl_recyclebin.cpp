// RENAME, and the recycle bin: FLASHBACK TABLE ... TO BEFORE DROP and PURGE.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"

namespace vnsim {

// RENAME a TO b: one's own table, view, sequence or private synonym; grants
// stay with it.
void DdlRunner::renameObject()
{
    size_t at = p_;
    std::string from = name();
    if (isOp(".")) {
        p_ = at;
        throw OraError(1765, "ORA-01765: specifying owner's name of the table is not allowed", t_[at].pos);
    }
    expectKw("TO");
    size_t toAt = p_;
    std::string to = name();
    if (isOp(".")) {
        p_ = toAt;
        throw OraError(1765, "ORA-01765: specifying owner's name of the table is not allowed", t_[toAt].pos);
    }
    end();
    std::string owner = s_.currentSchema();
    s_.ddl([&] {
        auto r = db().rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                           "('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM')",
                           {owner, from});
        if (r.empty())
            throw OraError(4043, "ORA-04043: object " + from + " does not exist", t_[at].pos);
        if (nameUsed(owner, to))
            failAt(toAt, 955);
        const std::string type = r[0][0];
        if (type == "TABLE") {
            renameTable(s_.db(), owner, from, to);
        } else {
            db().rows("UPDATE \"vn$objects\" SET name = ?3 WHERE owner = ?1 AND name = ?2 AND type = ?4",
                      {owner, from, to, type});
            db().rows("UPDATE \"vn$objgrants\" SET name = ?3 WHERE owner = ?1 AND name = ?2", {owner, from, to});
            db().rows("UPDATE \"vn$comments\" SET table_name = ?3 WHERE owner = ?1 AND table_name = ?2",
                      {owner, from, to});
            if (type == "SEQUENCE")
                s_.inst()->renameSequence(owner, from, to);
        }
    });
}

// FLASHBACK TABLE [o.]t TO BEFORE DROP [RENAME TO n]; PURGE TABLE | INDEX
// [o.]n; PURGE RECYCLEBIN; PURGE DBA_RECYCLEBIN.
void DdlRunner::recycleBin()
{
    if (acceptKw("FLASHBACK")) {
        expectKw("TABLE");
        size_t at = p_;
        std::string owner, tname;
        std::tie(owner, tname) = qname();
        expectKw("TO");
        if (!acceptKw("BEFORE"))
            throw unimplemented("FLASHBACK TABLE TO SCN/TIMESTAMP");
        expectKw("DROP");
        std::string newName;
        if (acceptKw("RENAME")) {
            expectKw("TO");
            newName = name();
        }
        end();
        s_.ddl([&] {
            if (owner != s_.user())
                s_.requirePrivilege("DROP ANY TABLE");
            std::string bin = binTable(s_.db(), owner, tname);
            if (bin.empty())
                throw OraError(38305, "ORA-38305: object not in RECYCLE BIN", t_[at].pos);
            if (newName.empty())
                newName = db().rows("SELECT original_name FROM \"vn$recyclebin\" WHERE owner = ?1 AND "
                                    "object_name = ?2",
                                    {owner, bin})[0][0];
            restoreFromBin(s_.db(), owner, bin, newName);
        });
        return;
    }
    expectKw("PURGE");
    if (acceptKw("RECYCLEBIN")) {
        end();
        s_.ddl([&] { purgeBin(s_.db(), s_.currentSchema()); });
        return;
    }
    if (acceptKw("DBA_RECYCLEBIN")) {
        end();
        s_.ddl([&] {
            if (!s_.isSysdba())
                throw oraError(1031);
            purgeBin(s_.db(), "");
        });
        return;
    }
    bool table = acceptKw("TABLE");
    if (!table)
        expectKw("INDEX");
    size_t at = p_;
    std::string owner, n;
    std::tie(owner, n) = qname();
    end();
    s_.ddl([&] {
        if (owner != s_.user())
            s_.requirePrivilege(table ? "DROP ANY TABLE" : "DROP ANY INDEX");
        std::string bin = table ? binTable(s_.db(), owner, n) : n;
        if (bin.empty() || db().rows("SELECT 1 FROM \"vn$recyclebin\" WHERE owner = ?1 AND object_name = ?2 AND "
                                     "type = ?3",
                                     {owner, bin, table ? "TABLE" : "INDEX"})
                               .empty())
            throw OraError(38305, "ORA-38305: object not in RECYCLE BIN", t_[at].pos);
        purgeBinObject(s_.db(), owner, bin);
    });
}

} // namespace vnsim
