// The LOB views: one row per CLOB, NCLOB and BLOB column of a table, with
// its segment, index and storage parameters (catalog/lobs.h).
#include "engine/catalog/lobs.h"
#include "engine/dictionary/dictionary.h"

namespace vnsim {

namespace {

std::string lob(const std::string &key, const std::string &fallback = "NULL")
{
    return "coalesce(json_extract(attrs, '$." + key + "'), " + fallback + ")";
}

} // namespace

void addLobViews(std::vector<DictView> &out)
{
    DictView v = declareView("LOBS", "AUD");
    v.since = 80000;
    v.source = "SELECT x.*, 'TABLE' AS kind, x.table_name AS name FROM (" + lobRows() + ") x";
    // Retention keeps the undo instead of a share of the segment.
    const std::string retention = "json_type(attrs, '$.retention') = 'integer'";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(4000), "column_name"},
              {"SEGMENT_NAME", dictVarchar(30), "segment_name"},
              {"TABLESPACE_NAME", dictVarchar(30),
               "coalesce(json_extract(attrs, '$.tablespace'), json_extract(oattrs, '$.tablespace'), 'USERS')",
               100000},
              {"INDEX_NAME", dictVarchar(30), "index_name"},
              {"CHUNK", dictNumber(), lob("chunk", "8192")},
              {"PCTVERSION", dictNumber(), "CASE WHEN " + retention + " THEN NULL ELSE " + lob("pctversion", "10") +
                                               " END"},
              {"RETENTION", dictNumber(), "json_extract(attrs, '$.retention')", 90000},
              {"FREEPOOLS", dictNumber(), "json_extract(attrs, '$.freepools')", 90000},
              {"CACHE", dictVarchar(10),
               "CASE " + lob("cache", "'N'") + " WHEN 'Y' THEN 'YES' WHEN 'N' THEN 'NO' ELSE " + lob("cache") +
                   " END"},
              {"LOGGING", dictVarchar(7), lob("logging", "'YES'")},
              {"IN_ROW", dictVarchar(3), lob("in_row", "'YES'")},
              {"FORMAT", dictVarchar(15), "'ENDIAN NEUTRAL'", 100000},
              {"PARTITIONED", dictVarchar(3),
               "CASE WHEN object_id IN (SELECT object_id FROM \"vn$partobjs\") THEN 'YES' ELSE 'NO' END", 100000},
              {"SECUREFILE", dictVarchar(3), "'NO'", 110000}};
    out.push_back(v);
}

} // namespace vnsim
