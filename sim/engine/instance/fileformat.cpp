#include "engine/instance/fileformat.h"

#include "engine/instance/instance.h"

#include <algorithm>
#include <iterator>

namespace vnsim {

namespace {

// The steps in the order files take them; a new one goes at the end, its
// format one above the last. keptFrom is the step's own format when a build
// of an earlier format would write such a file without keeping what the
// step added (a table it would not fill, a number it would not move), else
// the earlier format that still keeps it.
const FormatStep kFormatSteps[] = {
    // Files from before the stamp: builds of that time may not keep the
    // database's change number (vn$scn) as they commit.
    {1, 1, "stamped with its format", [](sqlite3 *) {}},
};

// "VNSM": a database file of this simulator.
constexpr int kApplicationId = 0x564E534D;

int stampValue(int format, int keptFrom)
{
    return format | (keptFrom << 16);
}

void stampExec(sqlite3 *db, const std::string &sql)
{
    Db(db).exec(sql);
}

int stampPragma(sqlite3 *db, const char *name)
{
    const auto r = Db(db).rows(std::string("PRAGMA main.") + name);
    return r.empty() ? 0 : std::atoi(r[0][0].c_str());
}

// The tables every write of a build touches: a transaction's slot and
// tables under row locking (every build that keeps records), the change
// number (every commit of a build that keeps it), the objects (every DDL).
struct GuardedTable {
    const char *table;
    const char *events;
};
const GuardedTable kGuarded[] = {
    {"vn$txnslot", "INSERT"},
    {"vn$txntab", "INSERT"},
    {"vn$scn", "INSERT UPDATE"},
    {"vn$objects", "INSERT UPDATE DELETE"},
};
const char *const kGuardPrefix = "vn$format$";

} // namespace

void guardWriters(sqlite3 *db, int keptFrom)
{
    Db d(db);
    for (const auto &r : d.rows("SELECT name FROM main.sqlite_master WHERE type = 'trigger' AND "
                                "substr(name, 1, ?1) = ?2",
                                {std::to_string(std::string(kGuardPrefix).size()), kGuardPrefix}))
        d.exec("DROP TRIGGER main." + quoteIdent(r[0]));
    for (const GuardedTable &g : kGuarded) {
        if (d.rows("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1", {g.table}).empty())
            continue;
        std::string events = g.events;
        for (size_t at = 0; at < events.size();) {
            size_t end = events.find(' ', at);
            if (end == std::string::npos)
                end = events.size();
            const std::string event = events.substr(at, end - at);
            d.exec("CREATE TRIGGER main." + quoteIdent(kGuardPrefix + std::string(g.table) + "$" + event) +
                   " BEFORE " + event + " ON " + quoteIdent(g.table) + " WHEN vn_format_check(" +
                   std::to_string(keptFrom) + ") BEGIN SELECT 1; END");
            at = end + 1;
        }
    }
}

namespace {

// Both numbers as ORA-00201 names them, and the file as ORA-00202 does.
OraError cannotKeep(const std::string &file, int fileFormat, int buildFormat)
{
    OraError e = oraError(201, {std::to_string(fileFormat), std::to_string(buildFormat)});
    if (!file.empty())
        e.message += "\n" + oraError(202, {file}).message;
    e.detail = "the database file was written by a build of format " + std::to_string(fileFormat) +
               ", which a build of format " + std::to_string(buildFormat) + " cannot keep whole";
    return e;
}

void formatCheck(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int needed = sqlite3_value_int(argv[0]);
    if (needed > fileFormat()) {
        const std::string m = cannotKeep({}, needed, fileFormat()).message;
        sqlite3_result_error(ctx, m.c_str(), int(m.size()));
        return;
    }
    sqlite3_result_int(ctx, 0);
}

} // namespace

int fileFormat()
{
    return std::prev(std::end(kFormatSteps))->format;
}

FileStamp readFileStamp(sqlite3 *db)
{
    FileStamp s;
    const int id = stampPragma(db, "application_id");
    const int version = stampPragma(db, "user_version");
    if (id == 0 && version == 0)
        return s; // before stamps
    s.foreign = id != kApplicationId;
    s.format = version & 0xffff;
    s.keptFrom = (version >> 16) & 0x7fff;
    return s;
}

void refuseFileOfNewerFormat(sqlite3 *db, const std::string &file)
{
    const FileStamp s = readFileStamp(db);
    if (s.foreign) {
        // Another program's SQLite file: not a database of this simulator.
        OraError e = oraError(1122, {"1"});
        e.message += "\n" + oraError(1110, {"1", file}).message + "\n" + oraError(1206, {"1"}).message;
        e.detail = "the file's SQLite application id is not the simulator's";
        throw e;
    }
    if (s.keptFrom > fileFormat())
        throw cannotKeep(file, s.format, fileFormat());
}

std::string upgradeFileFormat(sqlite3 *db)
{
    if (readFileStamp(db).format >= fileFormat())
        return {};
    stampExec(db, "BEGIN IMMEDIATE");
    std::string done;
    try {
        // Another process may have taken the steps meanwhile.
        const FileStamp s = readFileStamp(db);
        if (s.format < fileFormat()) {
            int keptFrom = s.keptFrom;
            for (const FormatStep &step : kFormatSteps) {
                if (step.format <= s.format)
                    continue;
                step.apply(db);
                keptFrom = std::max(keptFrom, step.keptFrom);
                done += "  format " + std::to_string(step.format) + ": " + step.what + "\n";
            }
            guardWriters(db, keptFrom);
            stampExec(db, "PRAGMA main.application_id = " + std::to_string(kApplicationId));
            stampExec(db, "PRAGMA main.user_version = " + std::to_string(stampValue(fileFormat(), keptFrom)));
        }
        stampExec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (done.empty())
        return done;
    return "Database file brought to format " + std::to_string(fileFormat()) + ":\n" + done;
}

void registerFormatCheck(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "vn_format_check", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, formatCheck,
                               nullptr, nullptr, nullptr);
}

} // namespace vnsim
