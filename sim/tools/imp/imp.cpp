// imp: reads an export file of this home's exp and makes its objects and
// rows again, in the same users or, with FROMUSER/TOUSER, in others.
// Messages, options and exit codes follow Oracle's import tool: 0 for
// success with or without warnings, 1 when the import ends unsuccessfully.

#include "common/toolcommon_dump.h"
#include "common/toolcommon_log.h"
#include "common/toolcommon_oci.h"
#include "common/toolcommon_owners.h"
#include "common/toolcommon_params.h"
#include "common/toolcommon_run.h"
#include "common/toolcommon_schema.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

using namespace vnsim::tools;

namespace
{

const std::vector<std::string> kKeywords = {"USERID",
                                            "BUFFER",
                                            "FILE",
                                            "SHOW",
                                            "IGNORE",
                                            "GRANTS",
                                            "INDEXES",
                                            "ROWS",
                                            "LOG",
                                            "FULL",
                                            "FROMUSER",
                                            "TOUSER",
                                            "TABLES",
                                            "RECORDLENGTH",
                                            "INCTYPE",
                                            "COMMIT",
                                            "PARFILE",
                                            "CONSTRAINTS",
                                            "DESTROY",
                                            "INDEXFILE",
                                            "SKIP_UNUSABLE_INDEXES",
                                            "FEEDBACK",
                                            "TOID_NOVALIDATE",
                                            "FILESIZE",
                                            "STATISTICS",
                                            "RESUMABLE",
                                            "RESUMABLE_NAME",
                                            "RESUMABLE_TIMEOUT",
                                            "COMPILE",
                                            "STREAMS_CONFIGURATION",
                                            "STREAMS_INSTANTIATION",
                                            "VOLSIZE",
                                            "TRANSPORT_TABLESPACE",
                                            "TABLESPACES",
                                            "DATAFILES",
                                            "TTS_OWNERS",
                                            "HELP"};

// Oracle errors that say the object is there already: IGNORE=Y passes over them.
bool alreadyExists(int code)
{
    static const std::set<int> codes = {955, 1408, 1430, 1442, 2260, 2261, 2264, 2275, 1920, 1921};
    return codes.count(code) != 0;
}

std::string pad(const std::string &s, size_t width)
{
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

bool likeMatch(const std::string &pattern, const std::string &name)
{
    // % stands for any run of characters; "_" is a character of names
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] != '%' && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

// A grant the export wrote among a kind's schema objects.
bool isGrant(const std::string &ddl)
{
    return ddl.rfind("GRANT ", 0) == 0;
}

// A view as the export of an earlier release wrote it, made FORCE as the
// current one writes it: made uncompiled when its owner may not read its
// query yet, rather than not at all.
std::string forcedView(const std::string &ddl)
{
    for (const char *head : {"CREATE VIEW ", "CREATE OR REPLACE VIEW "}) {
        const std::string h = head;
        if (ddl.compare(0, h.size(), h) == 0)
            return h.substr(0, h.size() - 5) + "FORCE VIEW " + ddl.substr(h.size());
    }
    return ddl;
}

// "ALTER TABLE "T" ..." -> T
std::string alteredTable(const std::string &ddl)
{
    size_t q = ddl.find('"');
    size_t e = q == std::string::npos ? q : ddl.find('"', q + 1);
    return e == std::string::npos ? std::string() : ddl.substr(q + 1, e - q - 1);
}

class Importer
{
public:
    Importer(Params &p, ToolLog &log) : p_(p), log_(log) {}
    int run();

private:
    void connectSection(const std::string &source);
    bool execDdl(const std::string &ddl);
    // The DDL with the owners it names made the users they are imported into.
    std::string mapped(const std::string &ddl) const { return mapOwners(ddl, owners_); }
    void flushRows();
    void finishTable();
    void warn() { warnings_ = true; }
    void oracle(const OraFailure &f) { oracleEncountered(log_, "IMP-00003", f); }
    void quoteStatement(const std::string &ddl)
    {
        size_t start = 0;
        for (;;) {
            size_t nl = ddl.find('\n', start);
            log_.line(" \"" + ddl.substr(start, nl - start) + "\"");
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
    }

    Params &p_;
    ToolLog &log_;
    Connection db_;
    std::string me_;
    bool dba_ = false;
    bool warnings_ = false;
    bool full_ = false, show_ = false, ignore_ = false, grants_ = true, indexes_ = true,
         rows_ = true, constraints_ = true, commit_ = false;
    long long buffer_ = 0;
    std::vector<std::string> fromUsers_, toUsers_;
    std::set<std::string> fromSeen_;
    std::vector<std::string> tablePatterns_;
    std::set<std::string> tablesSeen_;
    std::ofstream indexFile_;

    // the section of the file being read
    bool active_ = false;
    std::string source_, target_;
    // Each user of the file that names an object's owner, and the user it
    // is imported into.
    std::map<std::string, std::string> owners_;
    // the table being read
    bool tableWanted_ = false, tableMade_ = false;
    std::string table_;
    std::vector<DumpColumn> columns_;
    // Rows waiting for their array insert, all with empty LOBs in the same
    // columns: a LOB is made empty by EMPTY_CLOB() or EMPTY_BLOB() in the
    // statement, since a bound value of no length is NULL.
    std::vector<Row> pending_;
    std::vector<bool> pendingEmpty_;
    size_t pendingBytes_ = 0;
    long long imported_ = 0;
    // FEEDBACK=n: a dot for every n rows, on a line of their own below the
    // table's name; dotted_ tells that line is open.
    long long feedback_ = 0;
    bool dotted_ = false, dotLine_ = false;
    long long uncommitted_ = 0; // rows of the table inserted since the last commit
    std::set<std::string> tablesMade_;
};

bool Importer::execDdl(const std::string &ddl)
{
    if (show_) {
        quoteStatement(ddl);
        return true;
    }
    if (indexFile_.is_open())
        return true;
    try {
        // Made, but with errors (a view whose query the owner may not read
        // yet, code naming what is not there): Oracle's import warns so.
        if (const std::optional<OraFailure> w = db_.execWarned(ddl); w && w->code == 24344) {
            log_.line("IMP-00041: Warning: object created with compilation warnings");
            quoteStatement(ddl);
            warn();
        }
        return true;
    } catch (const OraFailure &f) {
        if (alreadyExists(f.code)) {
            if (ignore_)
                return true;
            log_.line("IMP-00015: following statement failed because the object already exists:");
            quoteStatement(ddl);
        } else {
            log_.line("IMP-00017: following statement failed with ORACLE error " +
                      std::to_string(f.code) + ":");
            quoteStatement(ddl);
            oracle(f);
        }
        warn();
        return false;
    }
}

void Importer::connectSection(const std::string &source)
{
    source_ = source;
    active_ = false;
    if (full_) {
        // a user without DBA rights imports another user's export into
        // their own schema
        target_ = dba_ ? source : me_;
    } else if (!fromUsers_.empty()) {
        auto it = std::find(fromUsers_.begin(), fromUsers_.end(), source);
        if (it == fromUsers_.end())
            return;
        fromSeen_.insert(source);
        size_t i = static_cast<size_t>(it - fromUsers_.begin());
        target_ = i < toUsers_.size() ? toUsers_[i] : source;
    } else {
        // TABLES alone: a DBA takes their own tables; anyone else takes the
        // tables of the file into their own schema
        if (dba_ && source != me_)
            return;
        target_ = me_;
    }
    if (target_ != me_ && !dba_) {
        log_.line("IMP-00007: must be a DBA to import objects to another user's account");
        warn();
        return;
    }
    owners_.clear();
    for (size_t i = 0; i < fromUsers_.size() && i < toUsers_.size(); ++i)
        owners_[fromUsers_[i]] = toUsers_[i];
    owners_[source_] = target_;
    log_.line(". importing " + source + "'s objects into " + target_);
    if (!show_ && !indexFile_.is_open()) {
        try {
            db_.exec("ALTER SESSION SET CURRENT_SCHEMA = " + quoteName(target_));
        } catch (const OraFailure &f) {
            oracle(f);
            warn();
            return;
        }
    }
    active_ = true;
}

// The columns of a row whose value is an empty LOB.
std::vector<bool> emptyLobs(const std::vector<DumpColumn> &columns, const Row &cells)
{
    std::vector<bool> empty(columns.size(), false);
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i)
        empty[i] = (columns[i].kind == 'C' || columns[i].kind == 'B') && cells[i] &&
                   cells[i]->empty();
    return empty;
}

void Importer::flushRows()
{
    if (pending_.empty())
        return;
    // The statement for the pending rows' empty LOBs, and their other cells
    // bound in order.
    std::string names, values;
    std::vector<bool> binary;
    size_t position = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        names += (i ? ", " : "") + quoteName(columns_[i].name);
        values += i ? ", " : "";
        if (pendingEmpty_[i]) {
            values += columns_[i].kind == 'B' ? "EMPTY_BLOB()" : "EMPTY_CLOB()";
            continue;
        }
        values += bindExpression(columns_[i].kind, ++position);
        binary.push_back(columns_[i].kind == 'B');
    }
    const std::string insert =
        "INSERT INTO " + quoteName(table_) + " (" + names + ") VALUES (" + values + ")";
    std::vector<Row> bound;
    bound.reserve(pending_.size());
    for (const Row &row : pending_) {
        Row cells;
        for (size_t i = 0; i < row.size(); ++i)
            if (!pendingEmpty_[i])
                cells.push_back(row[i]);
        bound.push_back(std::move(cells));
    }
    size_t inserted = db_.insertAll(insert, bound, [&](size_t i, const OraFailure &f) {
        if (dotLine_) {
            log_.line();
            dotLine_ = false;
        }
        log_.line("IMP-00019: row rejected due to ORACLE error " + std::to_string(f.code));
        oracle(f);
        const Row &bad = pending_[i];
        for (size_t c = 0; c < bad.size(); ++c) {
            // bytes are named by their count: the log is text
            std::string shown = bad[c] ? *bad[c] : std::string();
            if (c < columns_.size() && columns_[c].kind == 'B' && bad[c])
                shown = std::to_string(bad[c]->size()) + " bytes";
            log_.line("Column " + std::to_string(c + 1) + " " + shown);
        }
        warn();
        return true;
    }, binary);
    const long long before = imported_;
    imported_ += static_cast<long long>(inserted);
    uncommitted_ += static_cast<long long>(inserted);
    if (feedback_ > 0 && imported_ / feedback_ > before / feedback_) {
        if (!dotted_)
            log_.line(". . importing table " + pad("\"" + table_ + "\"", 32));
        dotted_ = dotLine_ = true;
        log_.part(std::string(static_cast<size_t>(imported_ / feedback_ - before / feedback_), '.'));
    }
    if (commit_) {
        db_.commit();
        uncommitted_ = 0;
    }
    pending_.clear();
    pendingBytes_ = 0;
}

void Importer::finishTable()
{
    if (!tableWanted_ || !tableMade_)
        return;
    // Only listed or written to the index file: nothing was imported.
    if (show_ || indexFile_.is_open()) {
        log_.line(". . skipping table \"" + table_ + "\"");
        return;
    }
    flushRows();
    db_.commit();
    uncommitted_ = 0;
    if (dotLine_)
        log_.line();
    if (rows_ && dotted_)
        log_.line(pad(std::to_string(imported_), 62) + " rows imported");
    else if (rows_)
        log_.line(". . importing table " + pad("\"" + table_ + "\"", 32) +
                  pad(std::to_string(imported_), 10) + " rows imported");
    else
        log_.line(". . importing table " + pad("\"" + table_ + "\"", 32));
}

int Importer::run()
{
    full_ = p_.flag("FULL", false);
    show_ = p_.flag("SHOW", false);
    ignore_ = p_.flag("IGNORE", false);
    grants_ = p_.flag("GRANTS", true);
    indexes_ = p_.flag("INDEXES", true);
    rows_ = p_.flag("ROWS", true);
    constraints_ = p_.flag("CONSTRAINTS", true);
    commit_ = p_.flag("COMMIT", false);
    p_.flag("DESTROY", false);
    buffer_ = p_.integer("BUFFER", 1 << 20);
    feedback_ = p_.integer("FEEDBACK", 0);
    p_.integer("RECORDLENGTH", 0);
    for (auto &u : p_.items("FROMUSER"))
        fromUsers_.push_back(parseQualified(u).name);
    for (auto &u : p_.items("TOUSER"))
        toUsers_.push_back(parseQualified(u).name);
    for (auto &t : p_.items("TABLES")) {
        // an owner is named through FROMUSER; one of those users before the
        // table's name is taken as the window's picker writes it
        QualifiedName q = parseQualified(t);
        if (!q.owner.empty() &&
            std::find(fromUsers_.begin(), fromUsers_.end(), q.owner) == fromUsers_.end()) {
            log_.line("IMP-00029: cannot qualify table name by owner (" + q.owner +
                      "), use FROMUSER parameter");
            throw ToolFailed();
        }
        tablePatterns_.push_back(q.name);
    }
    if (full_ && (!fromUsers_.empty() || !tablePatterns_.empty())) {
        log_.line("IMP-00024: Only one mode (TABLES, FROMUSER, or FULL) can be specified");
        throw ToolFailed();
    }
    if (!toUsers_.empty() && fromUsers_.empty()) {
        log_.line("IMP-00025: for DBA export files, FROMUSER must be specified with TOUSER option");
        throw ToolFailed();
    }
    if (!full_ && fromUsers_.empty() && tablePatterns_.empty()) {
        log_.line("IMP-00031: Must specify FULL=Y or provide FROMUSER/TOUSER or TABLES arguments");
        throw ToolFailed();
    }

    toolLogon(db_, p_, log_, "IMP");
    log_.line();
    me_ = db_.user();
    dba_ =
        me_ == "SYS" ||
        !db_.query(
                "SELECT 1 FROM USER_ROLE_PRIVS WHERE GRANTED_ROLE IN ('DBA', 'IMP_FULL_DATABASE')")
             .empty();

    const std::string file = p_.text("FILE", "expdat.dmp");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log_.line("IMP-00002: failed to open " + file + " for read");
        throw ToolFailed();
    }
    if (p_.has("INDEXFILE")) {
        indexFile_.open(p_.text("INDEXFILE"), std::ios::binary | std::ios::trunc);
        if (!indexFile_) {
            log_.line(importOsError());
            throw ToolFailed();
        }
    }
    try {
        DumpReader reader(in);
        log_.line("Export file created by EXPORT:V" + reader.header().release +
                  " via conventional path");
        log_.line("import done in AL32UTF8 character set and AL16UTF16 NCHAR character set");
        if (reader.header().user != me_ && !dba_ && reader.header().mode == "FULL") {
            log_.line("IMP-00013: only a DBA can import a file exported by another DBA");
            throw ToolFailed();
        }
        DumpRecord r;
        bool enabling = false;
        while (reader.next(r)) {
            switch (r.tag) {
            case DumpTag::Connect:
                connectSection(r.text);
                break;
            case DumpTag::Sequence:
            case DumpTag::Synonym:
            case DumpTag::View:
            case DumpTag::Code:
            case DumpTag::Trigger:
                if (!active_ || !tablePatterns_.empty())
                    break;
                // a grant names its object unqualified and its grantee as is
                if (isGrant(r.text)) {
                    if (grants_)
                        execDdl(r.text);
                } else {
                    execDdl(mapped(r.tag == DumpTag::View ? forcedView(r.text) : r.text));
                }
                break;
            case DumpTag::ForeignKey:
                if (active_ && constraints_ && tablesMade_.count(alteredTable(r.text))) {
                    if (!enabling && !show_)
                        log_.line("About to enable constraints...");
                    enabling = true;
                    execDdl(mapped(r.text));
                }
                break;
            case DumpTag::Table:
                table_ = r.text;
                imported_ = 0;
                dotted_ = dotLine_ = false;
                tableMade_ = false;
                tableWanted_ =
                    active_ &&
                    (tablePatterns_.empty() ||
                     std::any_of(tablePatterns_.begin(), tablePatterns_.end(),
                                 [&](const std::string &p) { return likeMatch(p, table_); }));
                if (tableWanted_)
                    tablesSeen_.insert(table_);
                break;
            case DumpTag::Ddl:
                if (tableWanted_) {
                    if (indexFile_.is_open()) {
                        // Every line a remark, so that the file runs as a
                        // script making the indexes alone.
                        std::string remark = "REM  ";
                        for (char c : r.text)
                            remark += c == '\n' ? std::string("\nREM  ") : std::string(1, c);
                        indexFile_ << remark << " ;\n";
                    }
                    tableMade_ = execDdl(r.text);
                    if (tableMade_)
                        tablesMade_.insert(table_);
                }
                break;
            case DumpTag::Columns:
                columns_ = r.columns;
                break;
            case DumpTag::Row:
                if (tableWanted_ && tableMade_ && rows_ && !show_ && !indexFile_.is_open()) {
                    std::vector<bool> empty = emptyLobs(columns_, r.cells);
                    if (empty != pendingEmpty_) {
                        flushRows();
                        pendingEmpty_ = std::move(empty);
                    }
                    for (auto &c : r.cells)
                        pendingBytes_ += c ? c->size() + 1 : 1;
                    pending_.push_back(std::move(r.cells));
                    if (static_cast<long long>(pendingBytes_) >= buffer_)
                        flushRows();
                }
                break;
            case DumpTag::EndRows:
                finishTable();
                break;
            case DumpTag::Constraint:
                if (tableWanted_ && tableMade_ && constraints_)
                    execDdl(r.text);
                break;
            case DumpTag::Index:
                if (tableWanted_ && tableMade_ && indexes_) {
                    const std::string ddl = mapped(r.text);
                    if (indexFile_.is_open())
                        indexFile_ << ddl << " ;\n";
                    execDdl(ddl);
                }
                break;
            case DumpTag::Grant:
                if (tableWanted_ && tableMade_ && grants_)
                    execDdl(r.text);
                break;
            case DumpTag::Comment:
                if (tableWanted_ && tableMade_)
                    execDdl(r.text);
                break;
            case DumpTag::EndTable:
            case DumpTag::Exit:
                break;
            }
        }
    } catch (const DumpError &e) {
        log_.line(e.what());
        // a table cut short leaves nothing of its rows since the last commit
        db_.rollback();
        if (uncommitted_ > 0)
            log_.line("IMP-00028: partial import of previous table rolled back: " +
                      std::to_string(uncommitted_) + " rows rolled back");
        throw ToolFailed();
    }
    for (auto &u : fromUsers_)
        if (!fromSeen_.count(u)) {
            log_.line("IMP-00034: Warning: FromUser \"" + u + "\" not found in export file");
            warn();
        }
    for (auto &t : tablePatterns_)
        if (std::none_of(tablesSeen_.begin(), tablesSeen_.end(),
                         [&](const std::string &s) { return likeMatch(t, s); })) {
            log_.line("IMP-00033: Warning: Table \"" + t + "\" not found in export file");
            warn();
        }
    log_.line(warnings_ ? "Import terminated successfully with warnings."
                        : "Import terminated successfully without warnings.");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ToolFrame frame{"Import",
                    "IMP",
                    kKeywords,
                    "IMP SCOTT/TIGER FILE=expdat.dmp FROMUSER=scott TOUSER=blake",
                    "IMP-00022: failed to process parameters, type 'IMP HELP=Y' for help",
                    [](const std::string &) { return importOsError(); },
                    "IMP-00003"};
    return runTool(argc, argv, frame,
                   [](Params &p, ToolLog &log) { return Importer(p, log).run(); });
}
