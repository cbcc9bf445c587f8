// CREATE, ALTER and DROP ROLLBACK SEGMENT.
#include "engine/catalog/ddl_storage_p.h"

namespace vnsim
{

void Runner::rollbackSegment(bool create, bool pub)
{
    std::string rs = name();
    std::string ts, status, storage = "{}";
    bool any = false, shrink = false;
    while (!atEnd()) {
        any = true;
        if (create && acceptKw("TABLESPACE"))
            ts = name();
        else if (isKw("STORAGE"))
            parsePhysicalAttributes(t_, p_, storage);
        else if (!create && acceptKw("ONLINE"))
            status = "ONLINE";
        else if (!create && acceptKw("OFFLINE"))
            status = "OFFLINE";
        else if (!create && version_ >= 70200 && acceptKw("SHRINK")) {
            shrink = true;
            if (acceptKw("TO"))
                size();
        } else
            fail(922);
    }
    end();
    if (!create && !any)
        fail(2242);
    h_.storageDdl([&] {
        require(create ? "CREATE ROLLBACK SEGMENT" : "ALTER ROLLBACK SEGMENT");
        Db d = db();
        auto attr = [&](const char *k) {
            return d.rows("SELECT json_extract(?1, '$." + std::string(k) + "')", {storage})[0][0];
        };
        // Extents of a rollback segment never grow by a percentage, and the
        // first extent is fixed once the segment exists.
        if (!attr("pctincrease").empty())
            raise(2192, "PCTINCREASE not allowed for rollback segment storage clauses");
        if (!create && !attr("initial").empty())
            raise(2203, "INITIAL storage options not allowed");
        if (create) {
            if (exists("SELECT 1 FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs}))
                raise(1535, "rollback segment '" + rs + "' already exists");
            if (ts.empty())
                ts = "SYSTEM";
            auto t = d.rows(
                "SELECT initial_extent, next_extent, contents, block_size FROM \"vn$tablespaces\" "
                "WHERE name = ?1",
                {ts});
            if (t.empty())
                throw oraError(959, {ts}, 0);
            if (t[0][2] != "PERMANENT")
                raise(t[0][2] == "UNDO" ? 30022 : 2195,
                      t[0][2] == "UNDO"
                          ? "Cannot create segments in undo tablespace"
                          : "Attempt to create PERMANENT object in a TEMPORARY tablespace");
            int64_t block = std::atoll(t[0][3].c_str());
            std::string initial = attr("initial"), next = attr("next"), minx = attr("minextents"),
                        maxx = attr("maxextents");
            if (initial.empty())
                initial = std::to_string(std::max<int64_t>(std::atoll(t[0][0].c_str()), 2 * block));
            if (next.empty())
                next = t[0][1].empty() ? initial : t[0][1];
            if (minx.empty())
                minx = "2";
            if (std::atoll(minx.c_str()) < 2)
                raise(2220, "invalid MINEXTENTS storage option value");
            if (maxx.empty())
                maxx = "32765";
            d.rows("INSERT INTO \"vn$rollsegs\"(segment_id, segment_name, owner, tablespace_name, "
                   "initial_extent, "
                   "next_extent, min_extents, max_extents, pct_increase, status, optsize) VALUES "
                   "((SELECT coalesce(max(segment_id), 0) + 1 FROM \"vn$rollsegs\"), ?1, ?2, ?3, "
                   "?4, ?5, ?6, ?7, 0, 'OFFLINE', nullif(CAST(?8 AS INTEGER), 0))",
                   {rs, pub ? "PUBLIC" : "SYS", ts, initial, next, minx, maxx,
                    attr("optimal").empty() ? "0" : attr("optimal")});
            return;
        }
        auto r = d.rows("SELECT status FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs});
        if (r.empty())
            raise(1534, "rollback segment '" + rs + "' doesn't exist");
        if (rs == "SYSTEM" && status == "OFFLINE")
            raise(1541, "system tablespace cannot be brought offline; shut down if necessary");
        if (shrink && r[0][0] != "ONLINE")
            raise(1598, "rollback segment '" + rs + "' is not online");
        if (!status.empty())
            d.rows("UPDATE \"vn$rollsegs\" SET status = ?2 WHERE segment_name = ?1", {rs, status});
        // Nothing is held in the segment beyond its extents, so a shrink
        // always succeeds; V$ROLLSTAT counts it.
        if (shrink)
            d.rows("UPDATE \"vn$rollsegs\" SET shrinks = coalesce(shrinks, 0) + 1 WHERE "
                   "segment_name = ?1",
                   {rs});
        d.rows("UPDATE \"vn$rollsegs\" SET next_extent = coalesce(json_extract(?2, '$.next'), "
               "next_extent), "
               "max_extents = coalesce(json_extract(?2, '$.maxextents'), max_extents), optsize = "
               "CASE WHEN json_extract(?2, '$.optimal') IS NULL THEN optsize ELSE "
               "nullif(json_extract(?2, '$.optimal'), 0) END WHERE segment_name = ?1",
               {rs, storage});
    });
}

void Runner::dropRollbackSegment()
{
    std::string rs = name();
    end();
    h_.storageDdl([&] {
        require("DROP ROLLBACK SEGMENT");
        auto r = db().rows("SELECT status FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs});
        if (r.empty())
            raise(1534, "rollback segment '" + rs + "' doesn't exist");
        if (r[0][0] == "ONLINE")
            raise(1545, "rollback segment '" + rs + "' specified not available");
        db().rows("DELETE FROM \"vn$rollsegs\" WHERE segment_name = ?1", {rs});
    });
}

} // namespace vnsim
