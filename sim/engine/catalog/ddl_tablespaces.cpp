// Tablespaces and their data and temp files: CREATE, ALTER and DROP
// TABLESPACE, ALTER DATABASE DATAFILE | TEMPFILE.
#include "engine/catalog/ddl_storage_p.h"
#include "engine/catalog/segment_space.h"

namespace vnsim
{

// Parses the tablespace and file DDL statements of a simulated database and records their effects
// in catalog tables such as vn$tablespaces, vn$datafiles and vn$meta. Each statement is parsed to
// its end first, with its options collected into locals; the catalog work then runs inside
// h_.storageDdl, starting with a privilege check through require. fileSpecs reads file clauses
// into FileSpec values, using autoextendClause for AUTOEXTEND ON/OFF. addFiles turns those values
// into vn$datafiles rows, with sizes rounded to the tablespace block size. Syntax that a later
// version introduced is accepted only when version_ is at least that numeric threshold.
void Runner::autoextendClause(FileSpec &f)
{
    // OFF also zeroes next and maxbytes, so a file switched off keeps no stale growth limits.
    if (acceptKw("OFF")) {
        f.autoextend = false;
        f.next = f.maxbytes = 0;
        return;
    }
    expectKw("ON");
    f.autoextend = true;
    // ON starts as unlimited (-1), the same value MAXSIZE UNLIMITED gives. NEXT leaves f.next as
    // it was when omitted.
    f.maxbytes = -1;
    if (acceptKw("NEXT"))
        f.next = size();
    if (acceptKw("MAXSIZE"))
        f.maxbytes = acceptKw("UNLIMITED") ? -1 : size();
}

// Reads a comma-separated list of file clauses. Within one clause, SIZE, REUSE and AUTOEXTEND may
// come in any order and may repeat, with the last one winning.
std::vector<FileSpec> Runner::fileSpecs()
{
    std::vector<FileSpec> out;
    do {
        FileSpec f;
        // The position of the file name is kept so later errors point at this file and not at the
        // statement.
        f.pos = cur().pos;
        f.name = fileName();
        // Stops at the first token that is not a file option. AUTOEXTEND before version 70200
        // therefore ends the clause and is left to the caller's parser.
        for (;;) {
            if (acceptKw("SIZE"))
                f.bytes = size();
            else if (acceptKw("REUSE"))
                f.reuse = true;
            else if (version_ >= 70200 && acceptKw("AUTOEXTEND"))
                autoextendClause(f);
            else
                break;
        }
        out.push_back(f);
    } while (acceptOp(","));
    return out;
}

void Runner::addFiles(const std::string &ts, const std::vector<FileSpec> &files, bool temp,
                      int64_t block)
{
    for (const FileSpec &f : files) {
        // The lookup spans every tablespace and both file kinds. Rows are inserted one at a time,
        // so a name repeated within one list fails on its second occurrence.
        if (exists("SELECT 1 FROM \"vn$datafiles\" WHERE file_name = ?1", {f.name}))
            raise(1537, "cannot add file '" + f.name + "' - file already part of database", f.pos);
        // Without SIZE the file must already exist, and none named by SQL does.
        if (f.bytes < 0)
            raise(1119, "error in creating database file '" + f.name + "'", f.pos);
        // Rounds up to a whole block. For example, SIZE 10000 with 8192-byte blocks gives (10000 +
        // 8191) / 8192 * 8192 = 16384.
        int64_t bytes = (f.bytes + block - 1) / block * block;
        if (bytes < kHeader + block)
            raise(3214, "File Size specified is smaller than minimum required", f.pos);
        // Temp files and data files use separate id sequences: temp ids start at 1001 and data ids
        // at 1. alterDatabaseFile adds 1000 to a numbered TEMPFILE to reach the same id.
        int64_t id = std::atoll(db().rows(temp ? "SELECT coalesce(max(file_id), 1000) + 1 FROM "
                                                 "\"vn$datafiles\" WHERE temp = 1"
                                               : "SELECT coalesce(max(file_id), 0) + 1 FROM "
                                                 "\"vn$datafiles\" WHERE temp = 0")[0][0]
                                    .c_str());
        // Growth limits are derived from the rounded size, not the size as written, and are stored
        // as maxbytes and increment_by.
        auto [maxb, inc] = f.limits(bytes, block);
        db().rows("INSERT INTO \"vn$datafiles\"(file_id, file_name, tablespace_name, bytes, "
                  "autoextensible, "
                  "maxbytes, increment_by, status, temp, online_status) VALUES (?1, ?2, ?3, ?4, "
                  "?5, ?6, ?7, "
                  "'AVAILABLE', ?8, 'ONLINE')",
                  {std::to_string(id), f.name, ts, std::to_string(bytes),
                   f.autoextend ? "YES" : "NO", std::to_string(maxb), std::to_string(inc),
                   temp ? "1" : "0"});
    }
}

// CREATE [TEMPORARY | UNDO] TABLESPACE
void Runner::createTablespace(const std::string &kind)
{
    // kind is compared against TEMPORARY, UNDO and PERMANENT. The file clause must follow the name
    // directly, with TEMPFILE for temporary and DATAFILE otherwise. A TEMPFILE on any other kind
    // fails with 922.
    std::string ts = name();
    bool temp = kind == "TEMPORARY";
    std::vector<FileSpec> files;
    if (temp ? acceptKw("TEMPFILE") : acceptKw("DATAFILE"))
        files = fileSpecs();
    else if (!temp && isKw("TEMPFILE"))
        fail(922);
    // Defaults depend on kind and version. Temporary and undo tablespaces are always locally
    // managed. Permanent ones are dictionary-managed before 90200, and AUTO segment management is
    // the default only for PERMANENT from 100200.
    std::string contents = kind, logging = temp ? "NOLOGGING" : "LOGGING";
    std::string extent = temp || kind == "UNDO" || version_ >= 90200 ? "LOCAL" : "DICTIONARY";
    std::string alloc, segment = version_ >= 100200 && kind == "PERMANENT" ? "AUTO" : "MANUAL";
    std::string status = "ONLINE";
    int64_t block = 8192, uniform = 0, minExtlen = 0;
    std::string storage = "{}";
    bool explicitSegment = false;
    // Options may repeat, and the last one wins. An unknown keyword, or one gated off by version
    // or kind, fails with 922.
    while (!atEnd()) {
        if (acceptKw("LOGGING"))
            logging = "LOGGING";
        else if (acceptKw("NOLOGGING"))
            logging = "NOLOGGING";
        else if (!temp && acceptKw("ONLINE"))
            status = "ONLINE";
        else if (!temp && acceptKw("OFFLINE"))
            status = "OFFLINE";
        else if (kind == "PERMANENT" && acceptKw("PERMANENT"))
            contents = "PERMANENT";
        else if (kind == "PERMANENT" && version_ >= 70300 && acceptKw("TEMPORARY"))
            contents = "TEMPORARY";
        else if (acceptKw("MINIMUM")) {
            expectKw("EXTENT");
            minExtlen = size();
        } else if (version_ >= 90000 && acceptKw("BLOCKSIZE")) {
            // The position is taken before size() consumes the value, so error 29339 points at the
            // number.
            unsigned at = cur().pos;
            block = size();
            if (block != 2048 && block != 4096 && block != 8192 && block != 16384 && block != 32768)
                raise(29339,
                      "tablespace block size " + std::to_string(block) +
                          " does not match configured block sizes",
                      at);
        } else if (acceptKw("DEFAULT")) {
            // COMPRESS or NOCOMPRESS is optional and has no effect. STORAGE must follow, and
            // parsePhysicalAttributes writes it into storage as JSON text that num() reads back
            // below.
            if (!acceptKw("COMPRESS"))
                acceptKw("NOCOMPRESS");
            if (!isKw("STORAGE"))
                fail(922);
            parsePhysicalAttributes(t_, p_, storage);
        } else if (version_ >= 80100 && acceptKw("EXTENT")) {
            expectKw("MANAGEMENT");
            if (acceptKw("DICTIONARY")) {
                // DICTIONARY extent management is refused for temporary and undo tablespaces.
                if (temp || kind == "UNDO")
                    fail(922);
                extent = "DICTIONARY";
            } else {
                expectKw("LOCAL");
                extent = "LOCAL";
                // LOCAL on its own leaves alloc empty so the defaults after parsing choose it.
                // AUTOALLOCATE is refused for temporary tablespaces.
                if (acceptKw("AUTOALLOCATE")) {
                    if (temp)
                        fail(922);
                    alloc = "SYSTEM";
                } else if (acceptKw("UNIFORM")) {
                    alloc = "UNIFORM";
                    // UNIFORM without SIZE means 1048576 bytes.
                    uniform = acceptKw("SIZE") ? size() : 1048576;
                }
            }
        } else if (version_ >= 90000 && kind == "PERMANENT" && acceptKw("SEGMENT")) {
            expectKw("SPACE");
            expectKw("MANAGEMENT");
            // The comma operator runs expectKw only when AUTO was not given, so exactly one of
            // AUTO or MANUAL must appear.
            segment = acceptKw("AUTO") ? "AUTO" : (expectKw("MANUAL"), "MANUAL");
            // Records whether the value was written out, so that only an explicit AUTO combined
            // with DICTIONARY raises 30572. A defaulted AUTO is quietly turned into MANUAL.
            explicitSegment = true;
        } else if (version_ >= 100000 && kind == "UNDO" && acceptKw("RETENTION")) {
            // The retention setting is parsed but not stored.
            if (!acceptKw("GUARANTEE"))
                expectKw("NOGUARANTEE");
        } else {
            fail(922);
        }
    }
    end();
    // Checked only after the whole statement parses, so a syntax error is reported ahead of a
    // missing file clause.
    if (files.empty())
        raise(2199, "missing DATAFILE/TEMPFILE clause", cur().pos);
    // Dictionary management always ends up with MANUAL segments and USER allocation.
    if (extent == "DICTIONARY") {
        if (explicitSegment && segment == "AUTO")
            raise(30572,
                  "AUTO segment space management not valid with DICTIONARY extent management");
        segment = "MANUAL";
        alloc = "USER";
    } else if (alloc.empty()) {
        alloc = temp ? "UNIFORM" : "SYSTEM";
        if (temp)
            uniform = 1048576;
    }
    Db d = db();
    // Reads one key of the DEFAULT STORAGE JSON. The checks below treat an empty result as a key
    // that was not given.
    auto num = [&](const char *key) {
        auto r = d.rows("SELECT json_extract(?1, '$." + std::string(key) + "')", {storage});
        return r[0][0];
    };
    std::string initial = num("initial"), next = num("next"), minx = num("minextents"),
                maxx = num("maxextents"), pct = num("pctincrease");
    // UNIFORM sets initial and next to the uniform size rounded to blocks; UNIFORM SIZE 100000
    // with 8192-byte blocks gives 13 * 8192 = 106496. SYSTEM fixes initial at 65536 and blanks
    // next and pct. USER fills gaps with 5 blocks (40960 at 8192) and 50 percent.
    if (alloc == "UNIFORM")
        initial = next = std::to_string((uniform + block - 1) / block * block), pct = "0";
    else if (alloc == "SYSTEM")
        initial = "65536", next = "", pct = "";
    else {
        if (initial.empty())
            initial = std::to_string(5 * block);
        if (next.empty())
            next = std::to_string(5 * block);
        if (pct.empty())
            pct = "50";
    }
    if (minx.empty())
        minx = "1";
    // The default maximum extent count is 505 under dictionary management and 2147483645
    // otherwise. TEMPORARY contents always store it blank.
    if (maxx.empty())
        maxx = extent == "DICTIONARY" ? "505" : "2147483645";
    if (contents == "TEMPORARY")
        maxx = "";
    // The privilege and duplicate-name checks run here, after parsing. ts_num is one above the
    // current highest. min_extlen falls back to the initial extent when MINIMUM EXTENT was absent
    // or zero.
    h_.storageDdl([&] {
        require("CREATE TABLESPACE");
        if (exists("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {ts}))
            raise(1543, "tablespace '" + ts + "' already exists");
        db().rows(
            "INSERT INTO \"vn$tablespaces\"(name, block_size, status, contents, logging, "
            "extent_management, "
            "allocation_type, segment_space, initial_extent, next_extent, since, ts_num, "
            "min_extents, "
            "max_extents, pct_increase, min_extlen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
            "?10, 0, "
            "(SELECT coalesce(max(ts_num), 0) + 1 FROM \"vn$tablespaces\"), ?11, ?12, ?13, ?14)",
            {ts, std::to_string(block), status, contents, logging, extent, alloc, segment, initial,
             next, minx, maxx, pct, minExtlen ? std::to_string(minExtlen) : initial});
        // Files are added only after the tablespace row exists, and their sizes are rounded to
        // this tablespace's block size.
        addFiles(ts, files, temp, block);
        // An OFFLINE tablespace also marks every new file offline.
        if (status == "OFFLINE")
            db().rows(
                "UPDATE \"vn$datafiles\" SET online_status = 'OFFLINE' WHERE tablespace_name = ?1",
                {ts});
    });
}

void Runner::alterTablespace()
{
    // Exactly one action is parsed per statement. The flags and strings below stay empty for every
    // action not chosen, so each later step runs only for its own action.
    std::string ts = name();
    std::vector<FileSpec> files;
    bool addTemp = false;
    std::string status, logging, renameTo, storage;
    int64_t minExtlen = 0;
    // manageOnly marks actions that the MANAGE TABLESPACE privilege covers. bringOnline separates
    // ONLINE from READ WRITE, even though both set status to ONLINE.
    bool manageOnly = false, bringOnline = false;
    if (acceptKw("ADD")) {
        // TEMPFILE is accepted from version 80100. Otherwise DATAFILE is required.
        addTemp = version_ >= 80100 && acceptKw("TEMPFILE");
        if (!addTemp)
            expectKw("DATAFILE");
        files = fileSpecs();
    } else if (acceptKw("LOGGING"))
        logging = "LOGGING";
    else if (acceptKw("NOLOGGING"))
        logging = "NOLOGGING";
    else if (acceptKw("ONLINE")) {
        status = "ONLINE";
        bringOnline = true;
        manageOnly = true;
    } else if (acceptKw("OFFLINE")) {
        // The OFFLINE mode keyword is optional, and whichever one is given is ignored.
        if (!acceptKw("NORMAL") && !acceptKw("TEMPORARY"))
            acceptKw("IMMEDIATE");
        status = "OFFLINE";
        manageOnly = true;
    } else if (acceptKw("READ")) {
        status = acceptKw("ONLY") ? "READ ONLY" : (expectKw("WRITE"), "ONLINE");
        manageOnly = true;
    } else if (acceptKw("DEFAULT")) {
        storage = "{}";
        if (!isKw("STORAGE"))
            fail(922);
        parsePhysicalAttributes(t_, p_, storage);
    } else if (acceptKw("MINIMUM")) {
        expectKw("EXTENT");
        minExtlen = size();
    } else if (version_ >= 100000 && acceptKw("RENAME")) {
        expectKw("TO");
        renameTo = name();
    } else if ((version_ >= 70300 && acceptKw("COALESCE")) || acceptKw("BEGIN") ||
               acceptKw("END")) {
        // t_[p_ - 1] is the keyword just accepted. COALESCE does nothing. BEGIN and END must be
        // followed by BACKUP, count as manage-only and change no catalog rows.
        if (t_[p_ - 1].text != "COALESCE") {
            expectKw("BACKUP");
            manageOnly = true;
        }
    } else {
        // A statement that ends right after the name gets 2142; any other unrecognised word gets
        // 922.
        fail(cur().kind == Token::End ? 2142 : 922);
    }
    end();
    h_.storageDdl([&] {
        // A manage-only action passes if the caller holds MANAGE TABLESPACE; every other case
        // needs ALTER TABLESPACE.
        if (!manageOnly || !h_.storageHasPrivilege("MANAGE TABLESPACE"))
            require("ALTER TABLESPACE");
        auto r = db().rows(
            "SELECT contents, block_size, status, extent_management FROM \"vn$tablespaces\" "
            "WHERE name = ?1",
            {ts});
        // Raised even for actions that change nothing, such as COALESCE.
        if (r.empty())
            throw oraError(959, {ts}, 0);
        // A tablespace counts as temporary when it holds any tempfile, regardless of its contents
        // column.
        bool tempfiles =
            exists("SELECT 1 FROM \"vn$datafiles\" WHERE tablespace_name = ?1 AND temp = 1", {ts});
        if (!files.empty()) {
            // The file kind must match the tablespace. A data file added to a temporary one gives
            // 3217, and a tempfile added to any other gives 3218.
            if (addTemp != tempfiles)
                raise(addTemp ? 3218 : 3217,
                      addTemp ? "invalid option for CREATE/ALTER TABLESPACE"
                              : "invalid option for alter of TEMPORARY TABLESPACE");
            addFiles(ts, files, addTemp, std::atoll(r[0][1].c_str()));
        }
        if (!status.empty()) {
            // SYSTEM may only be set ONLINE, which READ WRITE also yields.
            if (ts == "SYSTEM" && status != "ONLINE")
                raise(status == "OFFLINE" ? 1541 : 1643,
                      status == "OFFLINE"
                          ? "system tablespace cannot be brought offline; shut down if necessary"
                          : "system tablespace can not be made read only");
            // Temporary and undo tablespaces accept no status change at all.
            if (tempfiles || r[0][0] == "UNDO")
                raise(3217, "invalid option for alter of TEMPORARY TABLESPACE");
            if (status == "OFFLINE" &&
                exists("SELECT 1 FROM \"vn$rollsegs\" WHERE tablespace_name = ?1 AND "
                       "status = 'ONLINE'",
                       {ts}))
                raise(1546, "tablespace contains active rollback segment");
            // A read-only tablespace stays read-only through OFFLINE and
            // ONLINE: only its files go offline and come back.
            const std::string offlineReadOnly = "offline_read_only:" + ts;
            // Example: READ ONLY, then OFFLINE, stores the flag and sets OFFLINE; a later ONLINE
            // finds the flag and sets READ ONLY again. READ WRITE is not bringOnline, so it still
            // gives ONLINE.
            if (status == "OFFLINE" && r[0][2] == "READ ONLY")
                db().rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES (?1, 'Y')", {offlineReadOnly});
            else if (bringOnline &&
                     (r[0][2] == "READ ONLY" ||
                      (r[0][2] == "OFFLINE" &&
                       exists("SELECT 1 FROM \"vn$meta\" WHERE key = ?1", {offlineReadOnly}))))
                status = "READ ONLY";
            // Every status other than OFFLINE clears the flag, so READ WRITE while offline
            // discards the read-only memory.
            if (status != "OFFLINE")
                db().rows("DELETE FROM \"vn$meta\" WHERE key = ?1", {offlineReadOnly});
            db().rows("UPDATE \"vn$tablespaces\" SET status = ?2 WHERE name = ?1", {ts, status});
            // Files follow the tablespace. READ ONLY leaves them ONLINE.
            db().rows("UPDATE \"vn$datafiles\" SET online_status = ?2 WHERE tablespace_name = ?1",
                      {ts, status == "OFFLINE" ? "OFFLINE" : "ONLINE"});
        }
        if (!logging.empty())
            db().rows("UPDATE \"vn$tablespaces\" SET logging = ?2 WHERE name = ?1", {ts, logging});
        // MINIMUM EXTENT is refused on a locally managed tablespace.
        if (minExtlen && r[0][3] == "LOCAL")
            raise(25143, "default storage clause is not compatible with allocation policy");
        if (minExtlen)
            db().rows("UPDATE \"vn$tablespaces\" SET min_extlen = ?2 WHERE name = ?1",
                      {ts, std::to_string(minExtlen)});
        if (!storage.empty()) {
            if (r[0][3] == "LOCAL")
                raise(25143, "default storage clause is not compatible with allocation policy");
            // Each column keeps its current value when the DEFAULT STORAGE clause leaves out its
            // key.
            db().rows(
                "UPDATE \"vn$tablespaces\" SET initial_extent = coalesce(json_extract(?2, "
                "'$.initial'), "
                "initial_extent), next_extent = coalesce(json_extract(?2, '$.next'), next_extent), "
                "min_extents = coalesce(json_extract(?2, '$.minextents'), min_extents), "
                "max_extents = "
                "coalesce(json_extract(?2, '$.maxextents'), max_extents), pct_increase = "
                "coalesce(json_extract(?2, '$.pctincrease'), pct_increase) WHERE name = ?1",
                {ts, storage});
        }
        if (!renameTo.empty()) {
            // SYSTEM and SYSAUX cannot be renamed, and each has its own error code.
            if (ts == "SYSTEM" || ts == "SYSAUX")
                raise(ts == "SYSTEM" ? 712 : 13502, ts == "SYSTEM"
                                                        ? "cannot rename system tablespace"
                                                        : "Cannot rename SYSAUX tablespace");
            if (exists("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {renameTo}))
                raise(1543, "tablespace '" + renameTo + "' already exists");
            db().rows("UPDATE \"vn$tablespaces\" SET name = ?2 WHERE name = ?1", {ts, renameTo});
            // Every catalog reference to the old name follows the rename: files, rollback
            // segments, quotas, user defaults and object attributes. Only objects with an explicit
            // $.tablespace value are updated.
            for (const char *table : {"vn$datafiles", "vn$rollsegs", "vn$quotas"})
                db().rows(std::string("UPDATE \"") + table +
                              "\" SET tablespace_name = ?2 WHERE tablespace_name = ?1",
                          {ts, renameTo});
            db().rows("UPDATE \"vn$users\" SET default_ts = ?2 WHERE default_ts = ?1",
                      {ts, renameTo});
            db().rows("UPDATE \"vn$users\" SET temp_ts = ?2 WHERE temp_ts = ?1", {ts, renameTo});
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.tablespace', ?2) WHERE "
                      "json_extract(attrs, '$.tablespace') = ?1",
                      {ts, renameTo});
        }
    });
}

void Runner::dropTableNested(const std::string &owner, const std::string &table, bool cascade)
{
    // Runs DROP TABLE as a nested statement. PURGE is added from version 100000 and CASCADE
    // CONSTRAINTS on request.
    h_.storageNestedDdl("DROP TABLE " + dq(owner, table) + (cascade ? " CASCADE CONSTRAINTS" : "") +
                        (version_ >= 100000 ? " PURGE" : ""));
}

void Runner::dropTablespace()
{
    std::string ts = name();
    bool contents = false, cascade = false;
    if (acceptKw("INCLUDING")) {
        expectKw("CONTENTS");
        contents = true;
        // AND DATAFILES and KEEP DATAFILES are accepted from version 90000 but ignored: the file
        // rows are always deleted. CASCADE CONSTRAINTS is only parsed after INCLUDING CONTENTS.
        if (version_ >= 90000 && (acceptKw("AND") || acceptKw("KEEP")))
            expectKw("DATAFILES");
        if (acceptKw("CASCADE")) {
            expectKw("CONSTRAINTS");
            cascade = true;
        }
    }
    end();
    h_.storageDdl([&] {
        require("DROP TABLESPACE");
        if (!exists("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {ts}))
            throw oraError(959, {ts}, 0);
        // SYSTEM always fails here. TEMP is protected from version 90000 and USERS from 100000.
        if (ts == "SYSTEM")
            raise(1550, "cannot drop system tablespace");
        // The database's defaults the instance was created with.
        if (ts == "TEMP" && version_ >= 90000)
            raise(12906, "cannot drop default temporary tablespace");
        if (ts == "USERS" && version_ >= 100000)
            raise(12919, "Can not drop the default permanent tablespace");
        // An object with no tablespace attribute counts as being in USERS. Temporary tables are
        // never counted.
        const std::string inTs = "coalesce(json_extract(attrs, '$.tablespace'), 'USERS') = ?1 AND "
                                 "coalesce(json_extract(attrs, '$.temporary'), 'N') <> 'Y'";
        // Indexes come first, then tables, then clusters, so an index in this tablespace whose
        // table lives elsewhere is removed on its own before any table drop.
        auto segs = db().rows(
            "SELECT owner, name, type, table_name FROM \"vn$objects\" WHERE type IN ('TABLE', "
            "'INDEX', 'CLUSTER') AND " +
                inTs +
                " ORDER BY CASE type WHEN 'INDEX' THEN 0 WHEN "
                "'TABLE' THEN 1 ELSE 2 END",
            {ts});
        auto rbs = db().rows(
            "SELECT segment_name, status FROM \"vn$rollsegs\" WHERE tablespace_name = ?1", {ts});
        // Any segment or rollback segment makes INCLUDING CONTENTS mandatory.
        if ((!segs.empty() || !rbs.empty()) && !contents)
            raise(1549, "tablespace not empty, use INCLUDING CONTENTS option");
        // Online rollback segments block the drop even with INCLUDING CONTENTS, and this is
        // checked before anything is dropped.
        for (const auto &r : rbs)
            if (r[1] == "ONLINE")
                raise(1546, "tablespace contains active rollback segment '" + r[0] + "'");
        for (const auto &s : segs) {
            if (s[2] == "TABLE") {
                // Existence is checked again so that rows whose object is already gone when the
                // loop reaches them are skipped.
                if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                           "'TABLE'",
                           {s[0], s[1]}))
                    dropTableNested(s[0], s[1], cascade);
            } else if (s[2] == "CLUSTER") {
                h_.storageNestedDdl("DROP CLUSTER " + dq(s[0], s[1]) + " INCLUDING TABLES" +
                                    (cascade ? " CASCADE CONSTRAINTS" : ""));
            } else if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND "
                              "type = 'INDEX'",
                              {s[0], s[1]})) {
                // An index of a table elsewhere goes alone (unless it enforces a key).
                if (exists("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND "
                           "type IN ('P', "
                           "'U')",
                           {s[0], s[1]}))
                    raise(2429, "cannot drop index used for enforcement of unique/primary key");
                // A standalone index is dropped straight from SQLite and removed from the catalog,
                // without a nested DDL statement.
                db().exec("DROP INDEX IF EXISTS " + sqliteName(s[0], s[1]));
                db().rows(
                    "DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                    {s[0], s[1]});
            }
        }
        // With the segments gone, every catalog row tied to the name is removed. The offline
        // read-only flag is removed too, so a later tablespace with the same name does not inherit
        // it.
        db().rows("DELETE FROM \"vn$rollsegs\" WHERE tablespace_name = ?1", {ts});
        db().rows("DELETE FROM \"vn$datafiles\" WHERE tablespace_name = ?1", {ts});
        db().rows("DELETE FROM \"vn$quotas\" WHERE tablespace_name = ?1", {ts});
        db().rows("DELETE FROM \"vn$tablespaces\" WHERE name = ?1", {ts});
        db().rows("DELETE FROM \"vn$meta\" WHERE key = ?1", {"offline_read_only:" + ts});
    });
}

// ALTER DATABASE DATAFILE | TEMPFILE 'f' [, 'g'] RESIZE n | AUTOEXTEND ... |
// ONLINE | OFFLINE [DROP]
void Runner::alterDatabaseFile(bool temp)
{
    // A bare number refers to a file by id and is stored with a '#' prefix. Anything else is
    // parsed as a file name. Exactly one action follows the list.
    std::vector<std::pair<std::string, unsigned>> names;
    do {
        unsigned at = cur().pos;
        if (cur().kind == Token::Number)
            names.push_back({"#" + t_[p_++].text, at});
        else
            names.push_back({fileName(), at});
    } while (acceptOp(","));
    int64_t resize = -1;
    FileSpec ext;
    bool extSet = false;
    std::string online;
    if (acceptKw("RESIZE"))
        resize = size();
    else if (version_ >= 70200 && acceptKw("AUTOEXTEND")) {
        autoextendClause(ext);
        extSet = true;
    } else if (acceptKw("ONLINE"))
        online = "ONLINE";
    else if (acceptKw("OFFLINE"))
        online = acceptKw("DROP") ? "RECOVER" : "OFFLINE";
    else
        fail(cur().kind == Token::End ? 905 : 922);
    end();
    h_.storageDdl([&] {
        require("ALTER DATABASE");
        for (const auto &[n, at] : names) {
            // A numbered file matches file_id = number + offset, where the offset is 1000 for
            // TEMPFILE; TEMPFILE 1 therefore finds id 1001. A named file matches on its name and
            // its temp flag.
            auto r = db().rows(
                n[0] == '#' ? "SELECT f.file_id, f.bytes, t.block_size, f.tablespace_name FROM "
                              "\"vn$datafiles\" f JOIN \"vn$tablespaces\" t ON t.name = "
                              "f.tablespace_name WHERE f.file_id = ?1 + ?2"
                            : "SELECT f.file_id, f.bytes, t.block_size, f.tablespace_name FROM "
                              "\"vn$datafiles\" f JOIN \"vn$tablespaces\" t ON t.name = "
                              "f.tablespace_name WHERE f.file_name = ?1 AND f.temp = ?2",
                {n[0] == '#' ? n.substr(1) : n, temp ? (n[0] == '#' ? "1000" : "1") : "0"});
            // The error shows the name or number without the '#' prefix.
            if (r.empty())
                raise(1516,
                      "nonexistent log file, data file, or temporary file \"" +
                          (n[0] == '#' ? n.substr(1) : n) + "\"",
                      at);
            const std::string &id = r[0][0];
            int64_t block = std::atoll(r[0][2].c_str());
            if (resize >= 0) {
                // The new size is rounded up to whole blocks (RESIZE 100000 at 8192 gives 106496).
                // It must still cover the file's used extents plus kHeader. An autoextensible file
                // whose maxbytes is below the new size gets maxbytes raised to match.
                int64_t bytes = (resize + block - 1) / block * block;
                auto used = db().rows("SELECT coalesce(sum(bytes), 0) FROM (" + extentRows() +
                                          ") s WHERE s.file_id = CAST(?1 AS INTEGER)",
                                      {id});
                if (bytes < std::atoll(used[0][0].c_str()) + kHeader)
                    raise(3297, "file contains used data beyond requested RESIZE value", at);
                db().rows("UPDATE \"vn$datafiles\" SET bytes = ?2, maxbytes = CASE WHEN "
                          "autoextensible = 'YES' "
                          "AND maxbytes < ?2 THEN ?2 ELSE maxbytes END WHERE file_id = ?1",
                          {id, std::to_string(bytes)});
            }
            if (extSet) {
                // Growth limits are computed from the file's current stored size.
                auto [maxb, inc] = ext.limits(std::atoll(r[0][1].c_str()), block);
                db().rows(
                    "UPDATE \"vn$datafiles\" SET autoextensible = ?2, maxbytes = ?3, increment_by "
                    "= ?4 "
                    "WHERE file_id = ?1",
                    {id, ext.autoextend ? "YES" : "NO", std::to_string(maxb), std::to_string(inc)});
            }
            if (!online.empty()) {
                // The database runs without archiving: a file goes offline
                // only to be dropped.
                if (online == "OFFLINE" && !temp)
                    raise(1145, "offline immediate disallowed unless media recovery enabled", at);
                // Files of the SYSTEM tablespace may only be set ONLINE.
                if (r[0][3] == "SYSTEM" && online != "ONLINE")
                    raise(1541,
                          "system tablespace cannot be brought offline; shut down if necessary",
                          at);
                db().rows("UPDATE \"vn$datafiles\" SET online_status = ?2 WHERE file_id = ?1",
                          {id, online});
            }
        }
    });
}

} // namespace vnsim
