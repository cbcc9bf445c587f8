// The simulator's TKPROF: formats an SQL trace file into a report, taking
// execution plans through the simulator when explain= names an account.

#include "common/ociclient.h"
#include "common/tooltext.h"
#include "tkprof/tkprof_report.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>

using namespace vnsim::tools;
using namespace vnsim::tools::tkprof;

namespace {

const char *const kUsage =
    "Usage: tkprof tracefile outputfile [explain= ] [table= ]\n"
    "              [print= ] [insert= ] [sys= ] [sort= ]\n"
    "  table=schema.tablename   Use 'schema.tablename' with 'explain=' option.\n"
    "  explain=user/password    Connect to ORACLE and issue EXPLAIN PLAN.\n"
    "  print=integer    List only the first 'integer' SQL statements.\n"
    "  aggregate=yes|no\n"
    "  insert=filename  List SQL statements and data inside INSERT statements.\n"
    "  sys=no           TKPROF does not list SQL statements run as user SYS.\n"
    "  record=filename  Record non-recursive statements found in the trace file.\n"
    "  waits=yes|no     Record summary for any wait events found in the trace file.\n"
    "  sort=option      Set of zero or more of the following sort options:\n"
    "    prscnt  number of times parse was called\n"
    "    prscpu  cpu time parsing\n"
    "    prsela  elapsed time parsing\n"
    "    prsdsk  number of disk reads during parse\n"
    "    prsqry  number of buffers for consistent read during parse\n"
    "    prscu   number of buffers for current read during parse\n"
    "    prsmis  number of misses in library cache during parse\n"
    "    execnt  number of execute was called\n"
    "    execpu  cpu time spent executing\n"
    "    exeela  elapsed time executing\n"
    "    exedsk  number of disk reads during execute\n"
    "    exeqry  number of buffers for consistent read during execute\n"
    "    execu   number of buffers for current read during execute\n"
    "    exerow  number of rows processed during execute\n"
    "    exemis  number of library cache misses during execute\n"
    "    fchcnt  number of times fetch was called\n"
    "    fchcpu  cpu time spent fetching\n"
    "    fchela  elapsed time fetching\n"
    "    fchdsk  number of disk reads during fetch\n"
    "    fchqry  number of buffers for consistent read during fetch\n"
    "    fchcu   number of buffers for current read during fetch\n"
    "    fchrow  number of rows fetched\n"
    "    userid  userid of user that parsed the cursor\n";



bool hasExtension(const std::string &name)
{
    size_t base = name.find_last_of('/');
    return name.find('.', base == std::string::npos ? 0 : base + 1) != std::string::npos;
}

int usage()
{
    std::fputs(kUsage, stdout);
    return 1;
}

// Plans through the explain account, into the given or a table of its own.
class PlanSource {
public:
    PlanSource(OciClient &db, std::string table, bool given) : db_(db), table_(std::move(table)), given_(given) {}

    void open()
    {
        try {
            db_.execute("SELECT COUNT(*) FROM " + table_ + " WHERE 1 = 0");
        } catch (const OraFailure &f) {
            if (f.code != 942)
                throw;
            db_.run("CREATE TABLE " + table_ +
                    " (STATEMENT_ID VARCHAR2(30), TIMESTAMP DATE, REMARKS VARCHAR2(80), "
                    "OPERATION VARCHAR2(30), OPTIONS VARCHAR2(255), OBJECT_NODE VARCHAR2(128), "
                    "OBJECT_OWNER VARCHAR2(30), OBJECT_NAME VARCHAR2(30), OBJECT_INSTANCE "
                    "NUMBER(38), OBJECT_TYPE VARCHAR2(30), OPTIMIZER VARCHAR2(255), SEARCH_COLUMNS "
                    "NUMBER, ID NUMBER(38), PARENT_ID NUMBER(38), POSITION NUMBER(38), COST "
                    "NUMBER(38), CARDINALITY NUMBER(38), BYTES NUMBER(38))");
            created_ = true;
        }
    }

    void close()
    {
        if (created_) {
            try {
                db_.run("DROP TABLE " + table_);
                dropped_ = true;
            } catch (const OraFailure &) {
            }
        }
    }

    std::vector<std::string> plan(const Statement &s)
    {
        std::vector<std::string> w;
        std::string t = s.text;
        size_t b = t.find_first_not_of(" \t\r\n(");
        std::string verb = upper(t.substr(b == std::string::npos ? t.size() : b, 6));
        static const char *const kinds[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE ", "WITH "};
        bool explainable = false;
        for (const char *k : kinds)
            explainable = explainable || verb.rfind(k, 0) == 0;
        if (!explainable || s.userId == 0 || s.depth > 0)
            return {};
        const std::string id = "TKPROF" + std::to_string(++serial_);
        std::vector<std::string> out{"Rows     Execution Plan",
                                     "-------  ---------------------------------------------------"};
        try {
            db_.run("EXPLAIN PLAN SET STATEMENT_ID = '" + id + "' INTO " + table_ + " FOR " + t);
        } catch (const OraFailure &f) {
            db_.rollback();
            return {"error during execute of EXPLAIN PLAN statement", f.what(), "",
                    "parse error offset: " + std::to_string(f.offset)};
        }
        std::vector<TextBind> binds{{"ID", id, 30}};
        auto cur = db_.execute("SELECT * FROM " + table_ + " WHERE STATEMENT_ID = :ID ORDER BY ID", &binds);
        auto col = [&](const char *name) {
            for (size_t i = 0; i < cur->columns().size(); ++i)
                if (cur->columns()[i].name == name)
                    return static_cast<long>(i);
            return -1L;
        };
        long cId = col("ID"), cParent = col("PARENT_ID"), cOp = col("OPERATION"),
             cOptions = col("OPTIONS"), cName = col("OBJECT_NAME"), cType = col("OBJECT_TYPE"),
             cOptimizer = col("OPTIMIZER");
        std::map<std::string, size_t> depth;
        std::vector<Cell> row;
        auto get = [&](long c) { return c < 0 ? std::string() : row[static_cast<size_t>(c)].value_or(""); };
        while (cur->next(row)) {
            std::string rid = get(cId), parent = get(cParent);
            size_t d = parent.empty() || !depth.count(parent) ? 0 : depth[parent] + 1;
            depth[rid] = d;
            long long rows = 0;
            for (const RowSource &r : s.rowSources)
                if (std::to_string(r.id) == rid)
                    rows = r.count;
            std::string text = get(cOp);
            if (!get(cOptimizer).empty())
                text += "   MODE: " + get(cOptimizer);
            if (!get(cOptions).empty())
                text += " (" + get(cOptions) + ")";
            if (!get(cName).empty())
                text += " OF '" + get(cName) + "'";
            if (!get(cType).empty())
                text += " (" + get(cType) + ")";
            char num[32];
            std::snprintf(num, sizeof num, "%7lld  ", rows);
            out.push_back(num + std::string(d, ' ') + text);
        }
        db_.rollback();
        return out;
    }

    std::vector<std::string> summary(const std::string &user, long explained) const
    {
        std::vector<std::string> out;
        char num[32];
        std::snprintf(num, sizeof num, "%8ld", explained);
        out.push_back(std::string(num) + "  SQL statements EXPLAINed using schema:");
        out.push_back("           " + (table_.find('.') == std::string::npos ? user + "." : "") + table_);
        out.push_back(given_ ? "             Specified table was used." : "             Default table was used.");
        if (created_)
            out.push_back("             Table was created.");
        if (dropped_)
            out.push_back("             Table was dropped.");
        return out;
    }

private:
    OciClient &db_;
    std::string table_;
    bool given_;
    bool created_ = false, dropped_ = false;
    long serial_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::time_t now = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", std::localtime(&now));
    sword major = 0, minor = 0, update = 0, patch = 0, port = 0;
    OCIClientVersion(&major, &minor, &update, &patch, &port);
    const std::string release = std::to_string(major) + "." + std::to_string(minor) + "." +
                                std::to_string(update) + "." + std::to_string(patch) + "." +
                                std::to_string(port);
    std::printf("\nTKPROF: Release %s - Production on %s\n\n"
                "Copyright (c) 1982, 2008, Oracle.  All rights reserved.\n\n\n",
                release.c_str(), when);
    if (args.size() < 2)
        return usage();

    ReportOptions o;
    o.release = release;
    o.when = when;
    std::string explain, table, record;
    for (size_t i = 2; i < args.size(); ++i) {
        size_t eq = args[i].find('=');
        if (eq == std::string::npos)
            return usage();
        std::string key = lower(args[i].substr(0, eq)), value = args[i].substr(eq + 1);
        auto yesNo = [&](bool &target) {
            std::string v = lower(value);
            if (v != "yes" && v != "no")
                return false;
            target = v == "yes";
            return true;
        };
        if (key == "explain") {
            explain = value;
        } else if (key == "table") {
            table = value;
        } else if (key == "print") {
            char *end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 0)
                return usage();
            o.print = n;
        } else if (key == "sys") {
            if (!yesNo(o.sys))
                return usage();
        } else if (key == "aggregate") {
            if (!yesNo(o.aggregate))
                return usage();
        } else if (key == "waits") {
            if (!yesNo(o.waits))
                return usage();
        } else if (key == "record") {
            record = value;
        } else if (key == "sort") {
            std::string v = lower(value);
            if (v.size() >= 2 && v.front() == '(' && v.back() == ')')
                v = v.substr(1, v.size() - 2);
            size_t from = 0;
            while (from <= v.size()) {
                size_t comma = v.find(',', from);
                std::string k = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                if (!isSortKey(k))
                    return usage();
                o.sort.push_back(k);
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
        } else {
            return usage();
        }
    }

    std::string traceName = args[0];
    std::ifstream in(traceName, std::ios::binary);
    if (!in && !hasExtension(traceName)) {
        traceName += ".trc";
        in.open(traceName, std::ios::binary);
    }
    if (!in) {
        std::printf("could not open trace file %s\n", args[0].c_str());
        return 1;
    }
    o.traceName = traceName;
    std::string outName = args[1];
    if (!hasExtension(outName))
        outName += ".prf";

    Trace trace = readTrace(in);

    // The plan table's name goes into statements: only a plain or quoted
    // [schema.]name is taken.
    static const std::regex identifier(
        R"(^("[^"]+"|[A-Za-z][A-Za-z0-9_$#]*)(\.("[^"]+"|[A-Za-z][A-Za-z0-9_$#]*))?$)");
    if (!table.empty() && !std::regex_match(table, identifier))
        return usage();
    OciClient db;
    std::unique_ptr<PlanSource> plans;
    std::string explainUser;
    if (!explain.empty()) {
        std::string account = explain;
        if (account.size() >= 2 && account.front() == '\'' && account.back() == '\'')
            account = account.substr(1, account.size() - 2);
        auto acct = parseLogon(account);
        if (!acct)
            return usage();
        // Without the account or its plan table the report is still
        // written, only without plans, as TKPROF does.
        try {
            db.logon(acct->user, acct->password, acct->db, acct->mode);
            explainUser = db.user();
            plans = std::make_unique<PlanSource>(db, table.empty() ? "prof$plan_table" : table, !table.empty());
        } catch (const OraFailure &f) {
            // The account is shown without its password.
            std::printf("error connecting to database using: %s%s\n%s\n\nEXPLAIN PLAN option disabled.\n",
                        acct->user.c_str(), acct->db.empty() ? "" : ("@" + acct->db).c_str(), f.what());
        }
        if (plans) {
            try {
                plans->open();
            } catch (const OraFailure &f) {
                std::printf("error during create of plan table %s\n%s\n\nEXPLAIN PLAN option disabled.\n",
                            table.empty() ? "prof$plan_table" : table.c_str(), f.what());
                plans.reset();
            }
        }
    }

    std::ofstream out(outName, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::printf("could not open output file %s\n", outName.c_str());
        return 1;
    }
    long explained = 0;
    Explainer explainer;
    if (plans) {
        explainer = [&](const Statement &s) {
            try {
                auto lines = plans->plan(s);
                if (!lines.empty())
                    ++explained;
                return lines;
            } catch (const OraFailure &f) {
                return std::vector<std::string>{"error during EXPLAIN PLAN", f.what()};
            }
        };
    }
    std::string report = writeReport(trace, o, explainer);
    if (plans) {
        plans->close();
        // The summary names the table, so it is written after the plans.
        std::vector<std::string> summary = plans->summary(explainUser, explained);
        std::string marker = "  lines in trace file.\n";
        size_t at = report.rfind(marker);
        size_t lineStart = at == std::string::npos ? std::string::npos : report.rfind('\n', at) + 1;
        std::string text;
        for (const std::string &l : summary)
            text += l + "\n";
        if (lineStart != std::string::npos)
            report.insert(lineStart, text);
    }
    out << report;
    out.close();
    if (!out) {
        std::printf("could not write output file %s\n", outName.c_str());
        return 1;
    }
    if (!record.empty()) {
        std::ofstream rec(record, std::ios::binary | std::ios::trunc);
        if (!rec) {
            std::printf("could not open record file %s\n", record.c_str());
            return 1;
        }
        for (const Statement &s : trace.statements)
            if (s.depth == 0)
                rec << s.text << " ;\n";
    }
    return 0;
}
