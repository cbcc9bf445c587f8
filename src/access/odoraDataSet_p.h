#pragma once
// What the dataset's source files share and no caller sees.
#include "access/odoraDataSet.h"
#include "access/odoraDatabase.h"

namespace vn::access
{

// The connection's busy counter up for the duration of a server call, down
// also when the call fails.
struct TOCIDataSet::Busy {
    TOCICustomDatabase *db;
    explicit Busy(TOCICustomDatabase *d) : db(d)
    {
        if (db)
            db->BeginBusy();
    }
    ~Busy()
    {
        if (db)
            db->EndBusy();
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

} // namespace vn::access
