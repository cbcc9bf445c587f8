// The extents of every segment (DBA_EXTENTS, USER_EXTENTS): the first one
// of the storage model and those a table took as it grew
// (catalog/segment_space.*).
#include "engine/dictionary/dictionary.h"
#include "engine/catalog/segment_space.h"

namespace vnsim {

void addExtentViews(std::vector<DictView> &out)
{
    DictView e = declareView("EXTENTS", "UD");
    e.source = "SELECT x.*, coalesce((SELECT t.block_size FROM \"vn$tablespaces\" t WHERE t.name = "
               "x.tablespace_name), 8192) AS block FROM (" +
               extentRows() + ") x";
    e.cols = {{"OWNER", dictVarchar(30), "owner", 0, "D"},
              {"SEGMENT_NAME", dictVarchar(81), "segment_name"},
              {"PARTITION_NAME", dictVarchar(30), "partition_name", 80000},
              {"SEGMENT_TYPE", dictVarchar(18), "segment_type"},
              {"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
              {"EXTENT_ID", dictNumber(), "extent_id"},
              {"FILE_ID", dictNumber(), "file_id", 0, "D"},
              {"BLOCK_ID", dictNumber(), "block_id", 0, "D"},
              {"BYTES", dictNumber(), "bytes"},
              {"BLOCKS", dictNumber(), "bytes / block"},
              {"RELATIVE_FNO", dictNumber(), "file_id", 80000, "D"}};
    out.push_back(e);
}

} // namespace vnsim
