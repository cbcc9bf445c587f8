// exp: writes the schemas, tables and rows of a simulator database into an
// export file that this home's imp reads back. Messages, modes and exit
// codes follow Oracle's export tool: 0 for success with or without warnings,
// 1 when the export ends unsuccessfully.

#include "common/toolcommon_dump.h"
#include "common/toolcommon_log.h"
#include "common/toolcommon_oci.h"
#include "common/toolcommon_params.h"
#include "common/toolcommon_run.h"
#include "common/toolcommon_schema.h"
#include "common/tooltext.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <map>
#include <set>

using namespace vnsim::tools;

namespace
{

const std::vector<std::string> kKeywords = {"USERID",
                                            "BUFFER",
                                            "FILE",
                                            "COMPRESS",
                                            "GRANTS",
                                            "INDEXES",
                                            "DIRECT",
                                            "LOG",
                                            "ROWS",
                                            "CONSISTENT",
                                            "FULL",
                                            "OWNER",
                                            "TABLES",
                                            "RECORDLENGTH",
                                            "INCTYPE",
                                            "RECORD",
                                            "TRIGGERS",
                                            "STATISTICS",
                                            "PARFILE",
                                            "CONSTRAINTS",
                                            "OBJECT_CONSISTENT",
                                            "FEEDBACK",
                                            "FILESIZE",
                                            "FLASHBACK_SCN",
                                            "FLASHBACK_TIME",
                                            "QUERY",
                                            "RESUMABLE",
                                            "RESUMABLE_NAME",
                                            "RESUMABLE_TIMEOUT",
                                            "TTS_FULL_CHECK",
                                            "VOLSIZE",
                                            "TABLESPACES",
                                            "TRANSPORT_TABLESPACE",
                                            "TEMPLATE",
                                            "HELP"};

std::string pad(const std::string &s, size_t width)
{
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

class Exporter
{
public:
    Exporter(Params &p, ToolLog &log) : p_(p), log_(log) {}
    int run();

private:
    void exportUser(const std::string &owner, const std::set<std::string> *only);
    void exportTable(const std::string &owner, const std::string &table);
    void warnOracle(const OraFailure &f)
    {
        oracleEncountered(log_, "EXP-00056", f);
        warnings_ = true;
    }
    bool privileged();
    std::vector<std::string> tablesOf(const std::string &owner, const std::string &pattern);

    Params &p_;
    ToolLog &log_;
    Connection db_;
    std::unique_ptr<DumpWriter> out_;
    bool warnings_ = false;
    long long feedback_ = 0; // FEEDBACK=n: a dot for every n rows
    bool rows_ = true, grants_ = true, indexes_ = true, constraints_ = true, triggers_ = true;
    std::string query_; // QUERY: the clause that picks the rows of each table
    // TABLES=table:partition: the partitions asked for, by owner and table;
    // a table not named here exports all of them.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> partitions_;
    // The rows `select` gives, into the file, with the log's line for them
    // (`label` and `name`); the count.
    long long exportRows(const std::string &select, const std::string &label, const std::string &name);
};

bool Exporter::privileged()
{
    if (db_.user() == "SYS")
        return true;
    try {
        return !db_.query("SELECT 1 FROM USER_ROLE_PRIVS WHERE GRANTED_ROLE IN ('DBA', "
                          "'EXP_FULL_DATABASE')")
                    .empty();
    } catch (const OraFailure &) {
        return false;
    }
}

std::vector<std::string> Exporter::tablesOf(const std::string &owner, const std::string &pattern)
{
    std::vector<std::string> names;
    // % stands for any run of characters; "_" is a character of names
    std::string like;
    for (char c : pattern) {
        if (c == '_' || c == '\\')
            like += '\\';
        like += c;
    }
    const bool wild = pattern.find('%') != std::string::npos;
    for (auto &r : db_.query(
             std::string("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :1 AND TABLE_NAME ") +
                 (wild ? "LIKE :2 ESCAPE '\\'" : "= :2") + " ORDER BY TABLE_NAME",
             {owner, wild ? like : pattern}))
        names.push_back(*r[0]);
    return names;
}

long long Exporter::exportRows(const std::string &select, const std::string &label, const std::string &name)
{
    long long count = 0;
    // FEEDBACK=n: a dot every n rows, on a line of their own below the
    // table's name; the count then stands on the line after them.
    bool dots = false;
    try {
        // Row by row as fetched: a table of large LOBs is never held whole.
        db_.forEach(query_.empty() ? select : select + " " + query_, {}, [&](Row &r) {
            out_->row(r);
            ++count;
            if (feedback_ > 0 && count % feedback_ == 0) {
                if (!dots)
                    log_.line(label + pad(name, 30));
                dots = true;
                log_.part(".");
            }
        });
    } catch (const OraFailure &f) {
        if (dots)
            log_.line();
        warnOracle(f);
        // Part of its rows are in the file already, where they would
        // import as the whole table.
        if (count > 0)
            throw ToolFailed();
    }
    if (dots) {
        log_.line();
        log_.line(pad(std::to_string(count), 60) + " rows exported");
    } else {
        log_.line(label + pad(name, 30) + pad(std::to_string(count), 10) + " rows exported");
    }
    return count;
}

void Exporter::exportTable(const std::string &owner, const std::string &table)
{
    TableShape shape;
    try {
        shape = describeTable(db_, owner, table);
    } catch (const OraFailure &f) {
        warnOracle(f);
        return;
    }
    // The copy an import makes would lack it: say so, and end with warnings.
    for (const std::string &what : shape.lost) {
        log_.line("Warning: table " + quoteName(owner) + "." + quoteName(table) +
                  " is exported without " + what + "; an import creates it without");
        warnings_ = true;
    }
    out_->beginTable(table, shape.ddl, shape.columns);
    long long count = 0;
    // A partitioned table's rows go partition by partition (subpartition by
    // subpartition of a composite one), each with its line in the log.
    struct Part {
        std::string name;
        std::vector<std::string> subpartitions;
    };
    std::vector<Part> parts;
    if (rows_) {
        try {
            for (auto &r : db_.query("SELECT PARTITION_NAME FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER = :1 AND "
                                     "TABLE_NAME = :2 ORDER BY PARTITION_POSITION",
                                     {owner, table}))
                if (r[0])
                    parts.push_back({*r[0], {}});
            for (Part &part : parts)
                for (auto &r : db_.query("SELECT SUBPARTITION_NAME FROM ALL_TAB_SUBPARTITIONS WHERE TABLE_OWNER = :1 "
                                         "AND TABLE_NAME = :2 AND PARTITION_NAME = :3 ORDER BY SUBPARTITION_POSITION",
                                         {owner, table, part.name}))
                    if (r[0])
                        part.subpartitions.push_back(*r[0]);
        } catch (const OraFailure &f) {
            warnOracle(f);
            return;
        }
    }
    const auto wanted = partitions_.find({owner, table});
    if (!rows_) {
        log_.line(". . exporting table " + pad(table, 30));
    } else if (parts.empty()) {
        count = exportRows(shape.select, ". . exporting table ", table);
    } else {
        log_.line(". . exporting table " + pad(table, 30));
        for (const Part &part : parts) {
            if (wanted != partitions_.end() && !wanted->second.count(part.name))
                continue;
            if (part.subpartitions.empty()) {
                count += exportRows(shape.select + " PARTITION (" + quoteName(part.name) + ")",
                                    ". . exporting partition ", part.name);
                continue;
            }
            log_.line(". . exporting composite partition " + pad(part.name, 30));
            for (const std::string &sub : part.subpartitions)
                count += exportRows(shape.select + " SUBPARTITION (" + quoteName(sub) + ")",
                                    ". . exporting subpartition ", sub);
        }
    }
    out_->endRows(count);
    try {
        if (constraints_)
            for (auto &d : tableConstraints(db_, owner, table, false))
                out_->record(DumpTag::Constraint, d);
        if (indexes_)
            for (auto &d : tableIndexes(db_, owner, table))
                out_->record(DumpTag::Index, d);
        if (grants_)
            for (auto &d : objectGrants(db_, owner, table))
                out_->record(DumpTag::Grant, d);
        for (auto &d : tableComments(db_, owner, table))
            out_->record(DumpTag::Comment, d);
    } catch (const OraFailure &f) {
        warnOracle(f);
    }
    out_->endTable();
}

// One schema: its objects in an order imp can create them in. `only`
// limits it to those tables (table mode), leaving the other kinds out.
void Exporter::exportUser(const std::string &owner, const std::set<std::string> *only)
{
    out_->connect(owner);
    auto records = [&](DumpTag tag, const std::vector<std::string> &ddl) {
        for (auto &d : ddl)
            out_->record(tag, d);
    };
    try {
        if (!only) {
            log_.line(". exporting sequence numbers");
            records(DumpTag::Sequence, schemaSequences(db_, owner, grants_));
            log_.line(". about to export " + owner + "'s tables via Conventional Path ...");
        }
        std::vector<std::string> tables =
            only ? std::vector<std::string>(only->begin(), only->end()) : tablesOf(owner, "%");
        for (auto &t : tables)
            exportTable(owner, t);
        if (!only) {
            log_.line(". exporting synonyms");
            records(DumpTag::Synonym, schemaSynonyms(db_, owner));
            log_.line(". exporting views");
            records(DumpTag::View, schemaViews(db_, owner, grants_));
            log_.line(". exporting stored procedures");
            records(DumpTag::Code, schemaCode(db_, owner, grants_));
        }
        if (constraints_) {
            log_.line(". exporting referential integrity constraints");
            for (auto &t : tables)
                records(DumpTag::ForeignKey, tableConstraints(db_, owner, t, true));
        }
        if (triggers_ && !only) {
            log_.line(". exporting triggers");
            records(DumpTag::Trigger, schemaTriggers(db_, owner));
        }
    } catch (const OraFailure &f) {
        warnOracle(f);
    }
}

int Exporter::run()
{
    rows_ = p_.flag("ROWS", true);
    grants_ = p_.flag("GRANTS", true);
    indexes_ = p_.flag("INDEXES", true);
    constraints_ = p_.flag("CONSTRAINTS", true);
    triggers_ = p_.flag("TRIGGERS", true);
    p_.flag("COMPRESS", true);
    p_.flag("CONSISTENT", false);
    const bool direct = p_.flag("DIRECT", false);
    p_.integer("BUFFER", 0);
    feedback_ = p_.integer("FEEDBACK", 0);
    p_.integer("RECORDLENGTH", 0);
    const bool full = p_.flag("FULL", false);
    int modes = (full ? 1 : 0) + (p_.has("OWNER") ? 1 : 0) + (p_.has("TABLES") ? 1 : 0) +
                (p_.has("TABLESPACES") ? 1 : 0);
    if (modes > 1) {
        log_.line("EXP-00026: conflicting modes specified");
        throw ToolFailed();
    }
    // Keys whose work this export does not do would change what the file
    // holds: they are refused rather than passed over.
    for (const char *key : {"FLASHBACK_SCN", "FLASHBACK_TIME", "FILESIZE", "VOLSIZE", "INCTYPE", "TEMPLATE"})
        if (p_.has(key)) {
            log_.line(std::string("EXP-00019: failed to process parameters: ") + key +
                      " is not taken by this export");
            throw ToolFailed();
        }
    if (p_.flag("TRANSPORT_TABLESPACE", false)) {
        log_.line("EXP-00019: failed to process parameters: TRANSPORT_TABLESPACE=Y is not taken by this export");
        throw ToolFailed();
    }
    query_ = trim(unquote(p_.text("QUERY")));
    if (!query_.empty() && !p_.has("TABLES")) {
        log_.line("EXP-00035: QUERY parameter valid only for table mode exports");
        throw ToolFailed();
    }
    if (!query_.empty() && direct) {
        log_.line("EXP-00071: QUERY parameter not compatible with Direct Path export");
        throw ToolFailed();
    }

    toolLogon(db_, p_, log_, "EXP");
    log_.line("Export done in AL32UTF8 character set and AL16UTF16 NCHAR character set");
    const std::string me = db_.user();
    const bool dba = privileged();

    // the users and tables this run exports
    std::vector<std::pair<std::string, std::set<std::string>>> work;
    std::string mode = "USERS";
    if (full) {
        if (!dba) {
            log_.line("EXP-00023: must be a DBA to do Full Database or Tablespace export");
            throw ToolFailed();
        }
        mode = "FULL";
        log_.line();
        log_.line("About to export the entire database ...");
        for (auto &r : db_.query(
                 "SELECT USERNAME FROM ALL_USERS WHERE USERNAME NOT IN ('SYS', 'SYSTEM', 'PUBLIC') "
                 "ORDER BY USER_ID"))
            work.push_back({*r[0], {}});
    } else if (p_.has("TABLES") || p_.has("TABLESPACES")) {
        mode = "TABLES";
        log_.line();
        log_.line("About to export specified tables via Conventional Path ...");
        std::vector<std::pair<std::string, std::string>> wanted;
        if (p_.has("TABLES")) {
            for (auto &item : p_.items("TABLES")) {
                // [owner.]table[:partition], a quoted part keeping its colons
                size_t colon = std::string::npos;
                bool quoted = false;
                for (size_t i = 0; i < item.size(); ++i) {
                    if (item[i] == '"')
                        quoted = !quoted;
                    else if (item[i] == ':' && !quoted)
                        colon = i;
                }
                QualifiedName q = parseQualified(colon == std::string::npos ? item : item.substr(0, colon));
                const std::string owner = q.owner.empty() ? me : q.owner;
                if (colon != std::string::npos) {
                    const std::string part = parseQualified(item.substr(colon + 1)).name;
                    if (db_.query("SELECT 1 FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER = :1 AND TABLE_NAME = :2 "
                                  "AND PARTITION_NAME = :3",
                                  {owner, q.name, part})
                            .empty()) {
                        log_.line("EXP-00011: " + owner + "." + q.name + ":" + part + " does not exist");
                        warnings_ = true;
                        continue;
                    }
                    partitions_[{owner, q.name}].insert(part);
                }
                wanted.push_back({owner, q.name});
            }
        } else {
            if (!dba) {
                log_.line("EXP-00023: must be a DBA to do Full Database or Tablespace export");
                throw ToolFailed();
            }
            for (auto &item : p_.items("TABLESPACES"))
                for (auto &r : db_.query(
                         "SELECT OWNER, TABLE_NAME FROM ALL_TABLES WHERE TABLESPACE_NAME = :1 "
                         "AND OWNER <> 'SYS' ORDER BY OWNER, TABLE_NAME",
                         {parseQualified(item).name}))
                    wanted.push_back({*r[0], *r[1]});
        }
        for (auto &[owner, pattern] : wanted) {
            if (owner != me && !dba) {
                log_.line("EXP-00032: Non-DBAs may not export other users");
                throw ToolFailed();
            }
            auto names = tablesOf(owner, pattern);
            if (names.empty()) {
                log_.line("EXP-00011: " + owner + "." + pattern + " does not exist");
                warnings_ = true;
                continue;
            }
            auto it =
                std::find_if(work.begin(), work.end(), [&](auto &w) { return w.first == owner; });
            if (it == work.end())
                it = work.insert(work.end(), {owner, {}});
            it->second.insert(names.begin(), names.end());
        }
    } else {
        std::vector<std::string> owners;
        for (auto &item : p_.items("OWNER"))
            owners.push_back(parseQualified(item).name);
        if (owners.empty())
            owners.push_back(me);
        log_.line();
        log_.line("About to export specified users ...");
        for (auto &o : owners) {
            if (o != me && !dba) {
                log_.line("EXP-00032: Non-DBAs may not export other users");
                throw ToolFailed();
            }
            if (db_.query("SELECT 1 FROM ALL_USERS WHERE USERNAME = :1", {o}).empty()) {
                log_.line("EXP-00010: " + o + " is not a valid username");
                warnings_ = true;
                continue;
            }
            work.push_back({o, {}});
        }
    }

    const std::string file = p_.text("FILE", "expdat.dmp");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        log_.line("EXP-00028: failed to open " + file + " for write");
        throw ToolFailed();
    }
    out_ = std::make_unique<DumpWriter>(out, DumpHeader{toolRelease(), me, mode});
    for (auto &[owner, tables] : work) {
        if (mode == "TABLES") {
            if (owner != me)
                log_.line("Current user changed to " + owner);
            exportUser(owner, &tables);
        } else {
            log_.line(". exporting object type definitions for user " + owner);
            exportUser(owner, nullptr);
        }
    }
    out_->exit();
    out.flush();
    if (!out) {
        log_.line("EXP-00002: error in writing to export file");
        throw ToolFailed();
    }
    log_.line(warnings_ ? "Export terminated successfully with warnings."
                        : "Export terminated successfully without warnings.");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ToolFrame frame{
        "Export",
        "EXP",
        kKeywords,
        "EXP SCOTT/TIGER FULL=N OWNER=(SCOTT) FILE=expdat.dmp",
        "EXP-00019: failed to process parameters, type 'EXP HELP=Y' for help",
        [](const std::string &file) { return "EXP-00028: failed to open " + file + " for write"; },
        "EXP-00056"};
    return runTool(argc, argv, frame,
                   [](Params &p, ToolLog &log) { return Exporter(p, log).run(); });
}
