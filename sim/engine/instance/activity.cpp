// Session activity, the shared SQL area and the instance's trace and alert
// files.
#include "engine/instance/activity.h"
#include "engine/instance/instance.h"
#include "engine/types/datetime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

namespace vnsim {

namespace {

struct Activities {
    std::mutex mu;
    std::map<const InstanceImpl *, std::map<int, std::shared_ptr<SessionActivity>>> sessions;
    std::map<const InstanceImpl *, std::shared_ptr<InstanceActivity>> instances;
    std::map<const InstanceImpl *, std::map<std::string, SharedSql>> sql;
};

// Never destroyed, as the session registry of the views: sessions may end
// after this file's statics are gone.
Activities &activities()
{
    static Activities &r = *new Activities;
    return r;
}

// Trace and alert files are appended to by several sessions' threads.
std::mutex &fileMutex()
{
    static std::mutex &m = *new std::mutex;
    return m;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// V$PARAMETER's db_name: the client names trace files after it.
std::string dbName(const InstanceImpl &inst)
{
    std::string a = upperAscii(inst.alias());
    return a.empty() ? "ORCL" : a.substr(0, 8);
}

std::string dumpDest(const InstanceImpl &inst, const char *kind)
{
    const std::string name = lower(inst.alias().empty() ? "orcl" : inst.alias());
    std::filesystem::path p = std::filesystem::path(Instance::folder()) / "admin" / name / kind;
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p.string();
}

void appendFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
}

} // namespace

int64_t callClockSeconds()
{
    return clockSecondsOf(currentDate());
}

int64_t clockSecondsOf(const Date &d)
{
    // Days from 0001-01-01 of the proleptic Gregorian calendar.
    const int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return days * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
}

std::shared_ptr<SessionActivity> activityStarted(const InstanceImpl *inst, int sid, int serial)
{
    auto a = std::make_shared<SessionActivity>();
    a->sid = sid;
    a->serial = serial;
    std::lock_guard<std::mutex> lock(activities().mu);
    activities().sessions[inst][sid] = a;
    return a;
}

void activityEnded(const InstanceImpl *inst, int sid)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    auto it = activities().sessions.find(inst);
    if (it == activities().sessions.end())
        return;
    it->second.erase(sid);
    if (it->second.empty())
        activities().sessions.erase(it);
}

std::shared_ptr<SessionActivity> activityOf(const InstanceImpl *inst, int sid)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    auto it = activities().sessions.find(inst);
    if (it == activities().sessions.end())
        return nullptr;
    auto s = it->second.find(sid);
    return s == it->second.end() ? nullptr : s->second;
}

std::shared_ptr<InstanceActivity> instanceActivity(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    auto &p = activities().instances[inst];
    if (!p)
        p = std::make_shared<InstanceActivity>();
    return p;
}

std::map<int, std::shared_ptr<SessionActivity>> activities(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    auto it = activities().sessions.find(inst);
    return it == activities().sessions.end() ? std::map<int, std::shared_ptr<SessionActivity>>{} : it->second;
}

void instanceActivityClosed(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    activities().instances.erase(inst);
    activities().sql.erase(inst);
}

bool tracing(const SessionActivity &a, const InstanceActivity &i)
{
    const int own = a.trace.load();
    return own < 0 ? i.trace.load() : own == 1;
}

void setInstanceTrace(const InstanceImpl *inst, bool on)
{
    // A system-wide change takes over every session's own setting.
    instanceActivity(inst)->trace = on;
    for (auto &[sid, a] : activities(inst)) {
        a->trace = -1;
        ++a->traceSwitches;
    }
}

void setSessionTrace(SessionActivity &a, bool on)
{
    a.trace = on ? 1 : 0;
    ++a.traceSwitches;
}

uint64_t sqlHash(const std::string &text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string sqlAddress(uint64_t hash)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llX",
                  static_cast<unsigned long long>(0x0000000030000000ull | ((hash >> 32) << 4)));
    return buf;
}

std::string sqlId(uint64_t hash)
{
    static const char alphabet[] = "0123456789abcdfghjkmnpqrstuvwxyz";
    std::string id(13, '0');
    for (int i = 12; i >= 0; --i) {
        id[size_t(i)] = alphabet[hash & 31];
        hash >>= 5;
    }
    return id;
}

bool noteParse(const InstanceImpl *inst, const std::string &text, int command, int64_t userId)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    auto &area = activities().sql[inst];
    auto it = area.find(text);
    const bool fresh = it == area.end();
    if (fresh) {
        SharedSql s;
        s.text = text;
        s.hash = sqlHash(text);
        s.command = command;
        s.parsingUser = userId;
        s.firstLoad = formatDate(currentDate(), "YYYY-MM-DD/HH24:MI:SS");
        it = area.emplace(text, std::move(s)).first;
    }
    ++it->second.parses;
    return fresh;
}

void noteExecution(const InstanceImpl *inst, const std::string &text, int64_t rows,
                   const ExecutionCost &cost, bool execution)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    auto &area = activities().sql[inst];
    auto it = area.find(text);
    if (it == area.end())
        return;
    SharedSql &q = it->second;
    if (execution)
        ++q.executions;
    q.rows += rows;
    q.cpuTime += std::max<int64_t>(0, cost.cpu);
    q.elapsedTime += std::max<int64_t>(0, cost.elapsed);
    q.bufferGets += std::max<int64_t>(0, cost.gets);
    q.diskReads += std::max<int64_t>(0, cost.reads);
}

std::vector<SharedSql> sharedSql(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(activities().mu);
    std::vector<SharedSql> out;
    auto it = activities().sql.find(inst);
    if (it != activities().sql.end())
        for (const auto &[text, s] : it->second)
            out.push_back(s);
    return out;
}

int commandCode(const std::vector<Token> &toks)
{
    auto word = [&](size_t i) -> std::string {
        return i < toks.size() && toks[i].kind == Token::Ident ? toks[i].text : std::string();
    };
    const std::string first = word(0);
    if (toks.empty())
        return 0;
    if (toks[0].kind == Token::Op && toks[0].text == "(")
        return 3;
    static const std::map<std::string, int> single = {
        {"SELECT", 3},   {"WITH", 3},     {"INSERT", 2},    {"UPDATE", 6},  {"DELETE", 7},
        {"GRANT", 17},   {"REVOKE", 18},  {"RENAME", 28},   {"COMMENT", 29}, {"AUDIT", 30},
        {"NOAUDIT", 31}, {"COMMIT", 44},  {"ROLLBACK", 45}, {"SAVEPOINT", 46}, {"BEGIN", 47},
        {"DECLARE", 47}, {"EXPLAIN", 50}, {"CALL", 170},    {"MERGE", 189}};
    if (auto it = single.find(first); it != single.end())
        return it->second;
    // The verb and the kind of object, past the words that only qualify it.
    size_t i = 1;
    static const std::set<std::string> qualifiers = {"OR", "REPLACE", "GLOBAL", "TEMPORARY", "UNIQUE", "BITMAP",
                                                     "PUBLIC", "FORCE", "NOFORCE", "EDITIONABLE", "NONEDITIONABLE",
                                                     "SHARED", "AND", "RESOLVE", "COMPILE", "NO"};
    if (first == "CREATE" || first == "DROP" || first == "ALTER")
        while (qualifiers.count(word(i)) && i < toks.size())
            ++i;
    std::string kind = word(i);
    const std::string next = word(i + 1), third = word(i + 2);
    if ((kind == "PACKAGE" || kind == "TYPE") && next == "BODY")
        kind += " BODY";
    else if (kind == "DATABASE" && next == "LINK")
        kind = "DATABASE LINK";
    else if (kind == "ROLLBACK" && next == "SEGMENT")
        kind = "ROLLBACK SEGMENT";
    else if (kind == "MATERIALIZED" && next == "VIEW")
        kind = third == "LOG" ? "MATERIALIZED VIEW LOG" : "MATERIALIZED VIEW";
    else if (kind == "SNAPSHOT")
        kind = next == "LOG" ? "MATERIALIZED VIEW LOG" : "MATERIALIZED VIEW";
    else if (kind == "RESOURCE" && next == "COST")
        kind = "RESOURCE COST";
    else if (kind == "CONTROLFILE")
        kind = "CONTROLFILE";
    static const std::map<std::string, int> pairs = {
        {"CREATE TABLE", 1},           {"CREATE CLUSTER", 4},        {"ALTER CLUSTER", 5},
        {"DROP CLUSTER", 8},           {"CREATE INDEX", 9},          {"DROP INDEX", 10},
        {"ALTER INDEX", 11},           {"DROP TABLE", 12},           {"CREATE SEQUENCE", 13},
        {"ALTER SEQUENCE", 14},        {"ALTER TABLE", 15},          {"DROP SEQUENCE", 16},
        {"CREATE SYNONYM", 19},        {"DROP SYNONYM", 20},         {"CREATE VIEW", 21},
        {"DROP VIEW", 22},             {"VALIDATE INDEX", 23},       {"CREATE PROCEDURE", 24},
        {"ALTER PROCEDURE", 25},       {"LOCK TABLE", 26},           {"CREATE DATABASE LINK", 32},
        {"DROP DATABASE LINK", 33},    {"CREATE DATABASE", 34},      {"ALTER DATABASE", 35},
        {"CREATE ROLLBACK SEGMENT", 36}, {"ALTER ROLLBACK SEGMENT", 37}, {"DROP ROLLBACK SEGMENT", 38},
        {"CREATE TABLESPACE", 39},     {"ALTER TABLESPACE", 40},     {"DROP TABLESPACE", 41},
        {"ALTER SESSION", 42},         {"ALTER USER", 43},           {"SET TRANSACTION", 48},
        {"ALTER SYSTEM", 49},          {"CREATE USER", 51},          {"CREATE ROLE", 52},
        {"DROP USER", 53},             {"DROP ROLE", 54},            {"SET ROLE", 55},
        {"CREATE SCHEMA", 56},         {"CREATE CONTROLFILE", 57},   {"CREATE TRIGGER", 59},
        {"ALTER TRIGGER", 60},         {"DROP TRIGGER", 61},         {"ANALYZE TABLE", 62},
        {"ANALYZE INDEX", 63},         {"ANALYZE CLUSTER", 64},      {"CREATE PROFILE", 65},
        {"DROP PROFILE", 66},          {"ALTER PROFILE", 67},        {"DROP PROCEDURE", 68},
        {"ALTER RESOURCE COST", 70},   {"CREATE MATERIALIZED VIEW LOG", 71},
        {"ALTER MATERIALIZED VIEW LOG", 72}, {"DROP MATERIALIZED VIEW LOG", 73},
        {"CREATE MATERIALIZED VIEW", 74}, {"ALTER MATERIALIZED VIEW", 75}, {"DROP MATERIALIZED VIEW", 76},
        {"CREATE TYPE", 77},           {"DROP TYPE", 78},            {"ALTER ROLE", 79},
        {"ALTER TYPE", 80},            {"CREATE TYPE BODY", 81},     {"ALTER TYPE BODY", 82},
        {"DROP TYPE BODY", 83},        {"DROP LIBRARY", 84},         {"TRUNCATE TABLE", 85},
        {"TRUNCATE CLUSTER", 86},      {"ALTER VIEW", 88},           {"CREATE FUNCTION", 91},
        {"ALTER FUNCTION", 92},        {"DROP FUNCTION", 93},        {"CREATE PACKAGE", 94},
        {"ALTER PACKAGE", 95},         {"DROP PACKAGE", 96},         {"CREATE PACKAGE BODY", 97},
        {"ALTER PACKAGE BODY", 98},    {"DROP PACKAGE BODY", 99},    {"CREATE DIRECTORY", 157},
        {"DROP DIRECTORY", 158},       {"CREATE LIBRARY", 159},      {"CREATE JAVA", 160},
        {"ALTER JAVA", 161},           {"DROP JAVA", 162}};
    if (auto it = pairs.find(first + " " + kind); it != pairs.end())
        return it->second;
    return 0;
}

std::string userDumpDest(const InstanceImpl &inst)
{
    return dumpDest(inst, "udump");
}

std::string backgroundDumpDest(const InstanceImpl &inst)
{
    return dumpDest(inst, "bdump");
}

std::string serverProcessId(int sid)
{
    return std::to_string(20000 + sid);
}

std::string traceFilePath(const InstanceImpl &inst, int sid)
{
    const int version = inst.profile().version();
    const std::string spid = serverProcessId(sid);
    std::string name;
    char buf[32];
    if (version >= 90000) {
        name = dbName(inst) + "_ora_" + spid;
    } else {
        // Releases before 8.1 wrote the process number in hexadecimal.
        unsigned long long n = std::strtoull(spid.c_str(), nullptr, version < 80100 ? 16 : 10);
        if (version < 80100)
            n &= 0xFFFF;
        std::snprintf(buf, sizeof buf, "ora%05llu", n);
        name = buf;
    }
    return (std::filesystem::path(userDumpDest(inst)) / (name + ".trc")).string();
}

std::string traceTimestampLine(int version)
{
    // On the database's clock, as the server's own lines are.
    const Date now = currentTimestamp();
    char line[64];
    std::snprintf(line, sizeof line, "*** %s.%03d",
                  formatDate(now, version >= 90000 ? "YYYY-MM-DD HH24:MI:SS" : "YYYY.MM.DD.HH24.MI.SS").c_str(),
                  now.nanos / 1000000);
    return line;
}

int64_t traceTim()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void appendTrace(const InstanceImpl &inst, SessionActivity &a, const std::string &text)
{
    const int version = inst.profile().version();
    const std::string path = traceFilePath(inst, a.sid);
    std::lock_guard<std::mutex> lock(fileMutex());
    std::string out;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        const std::string instance = lower(dbName(inst));
        out += path + "\n";
        out += inst.banner() + "\n";
        out += "ORACLE_HOME = /u01/app/oracle/product/" + inst.profile().release + "\n";
        out += "System name:\tLinux\nNode name:\tlocalhost\nMachine:\tx86_64\n";
        out += "Instance name: " + instance + "\n";
        out += "Redo thread mounted by this instance: 1\n";
        out += "Oracle process number: " + std::to_string(a.sid + 9) + "\n";
        out += "Unix process pid: " + serverProcessId(a.sid) + ", image: oracle@localhost\n\n";
        std::lock_guard<std::mutex> own(a.mu);
        a.traceHeaderWritten = false;
    }
    {
        std::lock_guard<std::mutex> own(a.mu);
        if (!a.traceHeaderWritten) {
            const std::string stamp = traceTimestampLine(version);
            out += stamp + "\n";
            out += "*** SESSION ID:(" + std::to_string(a.sid) + "." + std::to_string(a.serial) + ") " +
                   stamp.substr(4) + "\n";
            a.traceHeaderWritten = true;
        }
    }
    out += text;
    appendFile(path, out);
}

void appendAlert(const InstanceImpl &inst, const std::string &text)
{
    const std::string name = lower(dbName(inst));
    const std::string path =
        (std::filesystem::path(backgroundDumpDest(inst)) / ("alert_" + name + ".log")).string();
    // English names whatever the process's locale, as the server writes them.
    const std::string stamp = formatDate(currentDate(), "Dy Mon DD HH24:MI:SS YYYY");
    std::lock_guard<std::mutex> lock(fileMutex());
    appendFile(path, stamp + "\n" + text);
}

void reportDeadlock(const InstanceImpl &inst, SessionActivity &victim, const std::vector<DeadlockEdge> &cycle)
{
    const auto all = activities(&inst);
    auto sqlOf = [&](int sid) {
        auto it = all.find(sid);
        if (it == all.end())
            return std::string();
        std::lock_guard<std::mutex> lock(it->second->mu);
        return it->second->sqlText;
    };
    auto pid = [](int sid) { return sid + 9; };
    std::string g = traceTimestampLine(inst.profile().version()) + "\n";
    g += "DEADLOCK DETECTED ( ORA-00060 )\n";
    g += "[Transaction Deadlock]\n";
    g += "The following deadlock is not an ORACLE error. It is a\n"
         "deadlock due to user error in the design of an application\n"
         "or from issuing incorrect ad-hoc SQL. The following\n"
         "information may aid in determining the deadlock:\n";
    g += "Deadlock graph:\n";
    g += "                       ---------Blocker(s)--------  ---------Waiter(s)---------\n";
    g += "Resource Name          process session holds waits  process session holds waits\n";
    char line[160];
    for (const DeadlockEdge &e : cycle) {
        char res[40];
        std::snprintf(res, sizeof res, "TX-%08llx-%08llx", static_cast<unsigned long long>(e.id1),
                      static_cast<unsigned long long>(e.id2));
        std::snprintf(line, sizeof line, "%-22s %7d %7d     X       %7d %7d           X\n", res, pid(e.holderSid),
                      e.holderSid, pid(e.waiterSid), e.waiterSid);
        g += line;
    }
    g += "Rows waited on:\n";
    for (const DeadlockEdge &e : cycle) {
        if (e.objectId < 0)
            std::snprintf(line, sizeof line, "Session %d: no row\n", e.waiterSid);
        else
            std::snprintf(line, sizeof line, "Session %d: obj - rowid = %08llX - row %lld\n", e.waiterSid,
                          static_cast<unsigned long long>(e.objectId), static_cast<long long>(e.row));
        g += line;
    }
    g += "Information on the OTHER waiting sessions:\n";
    for (const DeadlockEdge &e : cycle) {
        if (e.waiterSid == victim.sid)
            continue;
        g += "Session " + std::to_string(e.waiterSid) + ":\n";
        g += "  pid=" + std::to_string(pid(e.waiterSid)) + " ospid=" + serverProcessId(e.waiterSid) + "\n";
        g += "  Current SQL Statement:\n  " + sqlOf(e.waiterSid) + "\n";
    }
    g += "End of information on OTHER waiting sessions.\n";
    g += "Current SQL statement for this session:\n" + sqlOf(victim.sid) + "\n";
    appendTrace(inst, victim, g);
    appendAlert(inst, "ORA-00060: Deadlock detected. More info in file " + traceFilePath(inst, victim.sid) + ".\n");
}

} // namespace vnsim
