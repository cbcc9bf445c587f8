#pragma once
// DDL of the storage and administration kinds: profiles, tablespaces and
// their files, rollback segments, clusters, materialized views and their
// logs, libraries. The statements change the catalogue only: file names are
// recorded, never created, opened or resized.
//
// Catalogue tables (created with the database, read by the dictionary views):
//   vn$tablespaces  one row per tablespace (ts_num, block size, status,
//                   contents, extent management, default storage ...)
//   vn$datafiles    data files (file_id) and temp files (file_id 1000 + n):
//                   bytes, autoextension (increment_by in blocks), status
//   vn$rollsegs     rollback segments (status ONLINE/OFFLINE, storage)
//   vn$profiles     the limits of every profile but the release's DEFAULT
//                   ones (ALTER PROFILE DEFAULT rows override them)
//   vn$quotas       QUOTA n ON ts per user (max_bytes -1 for UNLIMITED)
//   vn$clucols      key columns of the tables stored in a cluster
//   vn$mvmasters    the tables a materialized view's query reads (FROM list)
//   vn$refresh, vn$refresh_children  the refresh groups materialized views
//                   scheduled with START WITH / NEXT get
// vn$users carries default_ts, temp_ts and profile. Clusters, materialized
// views and their logs and libraries are vn$objects rows (type 'CLUSTER',
// 'MATERIALIZED VIEW', 'MATERIALIZED VIEW LOG' under the master's name,
// 'LIBRARY') with their attributes in attrs.

#include "engine/sql/sql.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace vnsim
{

// What the storage DDL needs of the session.
class StorageHost
{
public:
    virtual ~StorageHost() = default;
    virtual sqlite3 *storageDb() = 0;
    virtual Catalog &storageCatalog() = 0;
    virtual std::string storageUser() = 0;
    virtual bool storageHasPrivilege(const std::string &priv) = 0;
    // Runs body as one DDL transaction (implicit commits around it).
    virtual void storageDdl(const std::function<void()> &body) = 0;
    // Runs another DDL statement inside the running DDL transaction (the
    // container table of a materialized view, the table of a log).
    virtual void storageNestedDdl(const std::string &text) = 0;
};

void ensureStorageSchema(sqlite3 *db);

// Runs the statement when it is one of the kinds this file handles (the
// release's forms only); false when it is not, and nothing happened.
bool runStorageDdl(StorageHost &host, const std::vector<Token> &t, const std::string &text);

// The segments of the storage model: a SELECT of owner, name, object_id,
// segment_type, tablespace_name, bytes, attrs (storage as JSON) and
// header_file, for DBA_SEGMENTS, DBA_FREE_SPACE and RESIZE.
std::string segmentRows();

// Hooks of the other DDL, inside its transaction.
// CREATE/ALTER USER: ORA-00959 for a missing tablespace, ORA-02380 for a
// missing profile, ORA-12910 / 12911 for a tablespace of the wrong kind;
// empty arguments leave the setting alone. quotas: (bytes or -1 for
// UNLIMITED, tablespace); 0 removes the quota.
void setUserStorage(sqlite3 *db, int version, const std::string &user, const std::string &defaultTs,
                    const std::string &tempTs, const std::string &profile,
                    const std::vector<std::pair<int64_t, std::string>> &quotas);
// CREATE TABLE ... CLUSTER c (cols): checks the cluster and the key columns
// (ORA-00943, ORA-01753 ...) and records the table as a member.
void joinCluster(sqlite3 *db, const std::string &owner, const std::string &table,
                 const std::string &clusterOwner, const std::string &cluster,
                 const std::vector<std::string> &cols);
// After every DDL, inside its transaction: a new segment without a
// TABLESPACE clause goes to its owner's default tablespace (ORA-00959 when
// that is missing); what hung on dropped tables goes (cluster membership,
// logs); a container left without its view fails ORA-12083; log and
// read-only / offline guard triggers are brought in step.
void afterStorageChange(sqlite3 *db);
// The first part of it, for DDL that fills new segments before it ends:
// those without a TABLESPACE clause go to their owner's default.
void placeNewSegments(sqlite3 *db);
// SET TRANSACTION USE ROLLBACK SEGMENT n: ORA-01534 when it does not exist,
// ORA-01598 when it is not online.
void checkRollbackSegmentUsable(sqlite3 *db, const std::string &name);
// Whether a called name is DBMS_MVIEW.REFRESH ([SYS.]DBMS_MVIEW.REFRESH).
bool isMviewRefresh(const std::vector<std::string> &name);
// DBMS_MVIEW.REFRESH('a, b.c', 'FC'): refresh of each named view in the
// caller's schema unless qualified (ORA-23401 for an unknown one), by the
// method letter at its position (C or A complete, F fast, ? fast when it
// can) or else by the method it was made with. A fast refresh needs each
// master's log to be older than the view's last refresh (ORA-12034).
void refreshMaterializedViews(sqlite3 *db, const std::string &schema, const std::string &list,
                              const std::string &methods = {});
// A materialized view's masters with their logs, bound to the view's owner
// and name: master owner and name, log owner and table (empty without a
// log), and the mark the log was given when it was made (empty for one made
// before logs were marked).
std::string mviewMasterLogs();
// The JSON path under which a view keeps `what` ("log_seen", "log_made")
// for one row of mviewMasterLogs.
std::string mviewLogPath(const char *what, const std::vector<std::string> &log);
// The mark of that log the view's last refresh met.
std::string mviewLogMadeAtRefresh(sqlite3 *db, const std::string &owner, const std::string &name,
                                  const std::vector<std::string> &log);
// Dependency rows of materialized views on their masters (owner, name,
// type, referenced_owner, referenced_name, referenced_type).
std::string mviewDependencyRows();
// Size texts: "10M" -> 10485760 (K, M, G; plain bytes).
int64_t parseSize(const std::vector<Token> &t, size_t &p);

} // namespace vnsim
