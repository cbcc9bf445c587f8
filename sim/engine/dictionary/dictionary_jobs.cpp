// The job queue's views: DBA_JOBS, ALL_JOBS and USER_JOBS over SYS.JOB$,
// and DBA_JOBS_RUNNING for the jobs being run now.
#include "engine/dictionary/dictionary.h"

#include "engine/sql/sql.h"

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

} // namespace

void addJobViews(std::vector<DictView> &out)
{
    const std::string source = "SELECT * FROM " + quoteIdent(storeName("SYS", "JOB$"));
    DictView j = declareView("JOBS", "AUD");
    j.source = source;
    j.userFilter = "powner = {USER}";
    j.allFilter = "powner = {USER}";
    j.cols = {{"JOB", dictNumber(), "vn_n(job)"},
              {"LOG_USER", dictVarchar(30), "lowner"},
              {"PRIV_USER", dictVarchar(30), "powner"},
              {"SCHEMA_USER", dictVarchar(30), "cowner"},
              {"LAST_DATE", dictDate(), dateText("last_date")},
              {"LAST_SEC", dictVarchar(8), secText("last_date")},
              {"THIS_DATE", dictDate(), dateText("this_date")},
              {"THIS_SEC", dictVarchar(8), secText("this_date")},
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
    r.source = source + " WHERE this_date IS NOT NULL";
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
