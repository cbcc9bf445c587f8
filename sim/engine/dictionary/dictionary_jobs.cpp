// The job queue's views: DBA_JOBS, ALL_JOBS and USER_JOBS over SYS.JOB$,
// and DBA_JOBS_RUNNING for the jobs being run now.
#include "engine/dictionary/dictionary.h"

#include "engine/instance/instance.h"
#include "engine/sql/sql.h"
#include "engine/types/values.h"

namespace vnsim {

namespace {

// A stored DATE ("DYYYYMMDDHH24MISS") as the views give dates.
std::string dateText(const std::string &col)
{
    const std::string t = "CAST(" + col + " AS TEXT)";
    auto part = [&](int from, int n) { return "substr(" + t + ", " + std::to_string(from) + ", " + std::to_string(n) + ")"; };
    return "CASE WHEN " + col + " IS NULL THEN NULL ELSE " + part(2, 4) + " || '-' || " + part(6, 2) + " || '-' || " +
           part(8, 2) + " || ' ' || " + part(10, 2) + " || ':' || " + part(12, 2) + " || ':' || " + part(14, 2) +
           " END";
}

// The time of day of a date as the *_SEC columns show it.
std::string secText(const std::string &col)
{
    const std::string t = "CAST(" + col + " AS TEXT)";
    return "CASE WHEN " + col + " IS NULL THEN NULL ELSE substr(" + t + ", 10, 2) || ':' || substr(" + t +
           ", 12, 2) || ':' || substr(" + t + ", 14, 2) END";
}

// SYS.JOB$ with vn_running: whether a process of the database holds the
// job's lock. A job marked running without it was left by a process that
// died, and runs no more.
std::string jobRows(const DictSession &s)
{
    std::string held;
    if (s.inst)
        for (int64_t job : s.inst->jobs().lockedJobs())
            held += (held.empty() ? "" : ", ") + blobLiteral(encodeNumber(Decimal::fromInt(job)));
    return "SELECT j.*, " + (held.empty() ? std::string("0") : "j.job IN (" + held + ")") + " AS vn_running FROM " +
           quoteIdent(storeName("SYS", "JOB$")) + " AS j";
}

} // namespace

void addJobViews(std::vector<DictView> &out)
{
    DictView j = declareView("JOBS", "AUD");
    j.sourceFn = jobRows;
    j.userFilter = "powner = {USER}";
    j.allFilter = "powner = {USER}";
    j.cols = {{"JOB", dictNumber(), "vn_n(job)"},
              {"LOG_USER", dictVarchar(30), "lowner"},
              {"PRIV_USER", dictVarchar(30), "powner"},
              {"SCHEMA_USER", dictVarchar(30), "cowner"},
              {"LAST_DATE", dictDate(), dateText("last_date")},
              {"LAST_SEC", dictVarchar(8), secText("last_date")},
              {"THIS_DATE", dictDate(), dateText("(CASE WHEN vn_running THEN this_date END)")},
              {"THIS_SEC", dictVarchar(8), secText("(CASE WHEN vn_running THEN this_date END)")},
              {"NEXT_DATE", dictDate(), dateText("next_date")},
              {"NEXT_SEC", dictVarchar(8), secText("next_date")},
              {"TOTAL_TIME", dictNumber(), "vn_n(total)"},
              {"BROKEN", dictVarchar(1), "broken"},
              {"INTERVAL", dictVarchar(200), "\"INTERVAL#\""},
              {"FAILURES", dictNumber(), "vn_n(failures)"},
              {"WHAT", dictVarchar(4000), "what"},
              {"NLS_ENV", dictVarchar(4000), "nlsenv"},
              {"MISC_ENV", dictRaw(32), "NULL"},
              {"INSTANCE", dictNumber(), "0"}};
    out.push_back(j);

    DictView r = declareView("JOBS_RUNNING", "D");
    r.sourceFn = [](const DictSession &s) {
        return "SELECT * FROM (" + jobRows(s) + ") WHERE this_date IS NOT NULL AND vn_running";
    };
    r.cols = {{"SID", dictNumber(), "vn_n(this_sid)"},
              {"JOB", dictNumber(), "vn_n(job)"},
              {"FAILURES", dictNumber(), "vn_n(failures)"},
              {"LAST_DATE", dictDate(), dateText("last_date")},
              {"LAST_SEC", dictVarchar(8), secText("last_date")},
              {"THIS_DATE", dictDate(), dateText("this_date")},
              {"THIS_SEC", dictVarchar(8), secText("this_date")},
              {"INSTANCE", dictNumber(), "0"}};
    out.push_back(r);
}

} // namespace vnsim
