#include "sqltext/vnmemo.h"

namespace vn
{

// Kept apart from the editor so that the editor itself does not pull in the
// settings unit's process-wide state.
TvnMacroList &SharedTvnMacroList()
{
    static TvnMacroList list(SharedMacroList());
    return list;
}

} // namespace vn
