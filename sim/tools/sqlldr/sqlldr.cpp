// sqlldr: loads the records of a data file into a table as a control file
// describes them, through array inserts. Rejected records go to the bad
// file with their reason in the log. Exit codes as Oracle documents them on
// UNIX: 0 all loaded, 2 rows rejected or discarded or the load
// discontinued, 1 command-line, syntax or unrecoverable Oracle errors,
// 3 files that cannot be opened.

#include "common/toolcommon_charset.h"
#include "common/toolcommon_log.h"
#include "common/toolcommon_oci.h"
#include "common/toolcommon_params.h"
#include "common/toolcommon_run.h"
#include "common/toolcommon_schema.h"
#include "sqlldr/sqlldr_control.h"
#include "sqlldr/sqlldr_fields.h"
#include "common/tooltext.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <iomanip>
#include <sstream>

using namespace vnsim::tools;

namespace
{

const std::vector<std::string> kKeywords = {"USERID",
                                            "CONTROL",
                                            "LOG",
                                            "BAD",
                                            "DATA",
                                            "DISCARD",
                                            "DISCARDMAX",
                                            "SKIP",
                                            "LOAD",
                                            "ERRORS",
                                            "ROWS",
                                            "BINDSIZE",
                                            "SILENT",
                                            "DIRECT",
                                            "PARFILE",
                                            "PARALLEL",
                                            "FILE",
                                            "SKIP_UNUSABLE_INDEXES",
                                            "SKIP_INDEX_MAINTENANCE",
                                            "COMMIT_DISCONTINUED",
                                            "READSIZE",
                                            "EXTERNAL_TABLE",
                                            "COLUMNARRAYROWS",
                                            "STREAMSIZE",
                                            "MULTITHREADING",
                                            "RESUMABLE",
                                            "RESUMABLE_NAME",
                                            "RESUMABLE_TIMEOUT",
                                            "DATE_CACHE",
                                            "NO_INDEX_ERRORS",
                                            "HELP"};

constexpr int kSucc = 0, kFail = 1, kWarn = 2, kFatal = 3;

struct Ended {
    int code;
};

// The load cannot go on (the server's space ran out, or a commit failed):
// why, and the logical records up to the last row committed.
struct Aborted {
    OraFailure why;
    long long committedThrough;
};

// Errors of space running out: the segment, file, quota or extents limit a
// row needed. They end the load rather than reject the record, as Oracle's
// loader discontinues on them; the rows before stay.
bool spaceRanOut(const OraFailure &f)
{
    switch (f.code) {
    case 1536: // quota exceeded
    case 1631:
    case 1632: // MAXEXTENTS
    case 1652:
    case 1653:
    case 1654:
    case 1688:
    case 1691: // unable to extend
    case 19502: // the disk refused a write
        return true;
    default:
        return false;
    }
}

std::string withExtension(const std::string &path, const std::string &ext)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

// Records in the stream record format: what stands between terminators,
// taken as it is (line breaks and carriage returns are data); text after
// the last terminator is a last record.
std::vector<std::string> splitStream(const std::string &data, const std::string &terminator)
{
    std::vector<std::string> records;
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find(terminator, start);
        if (end == std::string::npos) {
            records.push_back(data.substr(start));
            break;
        }
        records.push_back(data.substr(start, end - start));
        start = end + terminator.size();
    }
    return records;
}

std::vector<std::string> splitRecords(const std::string &data)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        std::string l = data.substr(start, nl - start);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(std::move(l));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// A data file's text as UTF-8, converted a piece at a time so that the
// conversion's room follows the piece, not the file. A piece ends after a
// line feed, which is a character of its own in every set (in UTF-16 the
// unit 00 0A of big-endian text).
std::string decodedInPieces(const Charsets &charsets, const std::string &bytes, ub2 from)
{
    constexpr size_t kPiece = size_t(1) << 20;
    const bool utf16 = from == OCI_AL16UTF16_ID;
    const std::string lineFeed = utf16 ? std::string("\0\n", 2) : std::string("\n");
    std::string out;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.size();
        if (end - start > kPiece) {
            size_t at = bytes.find(lineFeed, start + kPiece);
            while (utf16 && at != std::string::npos && (at - start) % 2)
                at = bytes.find(lineFeed, at + 1);
            if (at != std::string::npos)
                end = at + lineFeed.size();
        }
        out += charsets.convert(bytes.substr(start, end - start), from, OCI_AL32UTF8_ID);
        start = end;
    }
    return out;
}

class Loader
{
public:
    Loader(Params &p, ToolLog &log) : p_(p), log_(log) {}
    int run();

private:
    // The fields of one record; false with `why` and the failing field's
    // name when the record cannot be read. `present` tells the fields the
    // record holds, empty ones included (TRAILING NULLCOLS leaves the rest
    // out); NULLIF conditions are applied. `selected` tells whether the
    // WHEN conditions hold for it.
    bool split(const std::string &line, std::vector<Cell> &values, std::vector<bool> &present,
               std::string &column, std::string &why, bool &selected) const;
    // The control file's text, decoded from the session's character set
    // (a UTF-8 byte-order mark at its start is none of it), and parsed.
    void readControlFile();
    // The data file's records as text: decoded from the data's character
    // set, a byte-order mark of a Unicode set skipped as Oracle's loader
    // skips it by default.
    std::string dataText(std::string bytes);
    // A record as the data file holds it, for the bad and discard files.
    std::string asRead(const std::string &text) const;
    // A value's length in the data file's bytes (its characters for UTF-16).
    size_t dataBytes(const std::string &text) const;
    void buildInsert();
    void flush();
    std::string continuationText() const;
    void reject(long long record, const std::string &line, const std::string &message);
    void header();
    void summary();
    long long option(const std::string &key, long long def);
    // SILENT's words, from the command line, else the control file's OPTIONS.
    std::set<std::string> silentWords();
    bool silent(const char *what) const { return silent_.count(what) || silent_.count("ALL"); }
    // The program's banner: on the terminal unless SILENT=HEADER, in the log always.
    void showBanner();
    [[noreturn]] void cannotOpen(const std::string &file)
    {
        log_.line("SQL*Loader-500: Unable to open file (" + file + ")");
        log_.line("SQL*Loader-553: file not found");
        log_.line("SQL*Loader-509: System error: No such file or directory");
        throw Ended{kFatal};
    }

    Params &p_;
    ToolLog &log_;
    Connection db_;
    std::shared_ptr<Charsets> charsets_;
    ub2 client_ = OCI_AL32UTF8_ID;
    // The set the records were read in: the data file's, or the session's
    // for the data after BEGINDATA; UTF-16 of the other order is swapped.
    ub2 dataCharset_ = OCI_AL32UTF8_ID;
    bool swappedUtf16_ = false;
    ControlFile cf_;
    std::string control_, data_, bad_, discard_, table_;
    long long skip_ = 0, load_ = -1, errors_ = 50, rows_ = 64, bindsize_ = 256000, discardmax_ = -1;
    bool direct_ = false;
    std::string insert_;
    std::string recordEnd_ = "\n";
    // The field each placeholder takes, in order; with kEmptyMark, whether
    // that field is an empty LOB ("E") rather than its value.
    std::vector<size_t> binds_;
    static constexpr size_t kEmptyMark = size_t(1) << 62;
    std::map<std::string, std::string> columnTypes_; // DATA_TYPE by column name
    std::vector<size_t> nullifFields_;               // the field each NULLIF condition names
    std::vector<size_t> whenFields_;                 // the field each WHEN condition names
    size_t batchRows_ = 64;
    size_t rowBytes_ = 0; // bind array bytes a row takes
    std::vector<Row> batch_;
    std::vector<std::pair<long long, std::string>> batchRecords_;
    std::ofstream badFile_, discardFile_;
    long long loaded_ = 0, rejected_ = 0, discarded_ = 0, read_ = 0, skipped_ = 0, lastRecord_ = 0,
              lastCommitted_ = 0;
    long long failedWhen_ = 0; // of the discarded, those WHEN left out
    bool discontinued_ = false;
    bool discardLimit_ = false; // DISCARDMAX reached: no further record is read
    std::string began_;
    std::set<std::string> silent_;
    bool bannerShown_ = false;
};

std::set<std::string> Loader::silentWords()
{
    Params one({"SILENT"});
    if (!p_.has("SILENT"))
        for (auto &[k, v] : cf_.options)
            if (k == "SILENT")
                one.parseText("SILENT=" + v, false);
    const Params &from = p_.has("SILENT") ? p_ : one;
    std::set<std::string> words;
    if (!from.has("SILENT"))
        return words;
    static const char *const kWords[] = {"ALL", "HEADER", "FEEDBACK", "ERRORS", "DISCARDS", "PARTITIONS"};
    for (const std::string &item : from.items("SILENT")) {
        const std::string w = upper(unquote(item));
        if (std::none_of(std::begin(kWords), std::end(kWords), [&](const char *k) { return w == k; }))
            throw ParamError("LRM-00121: '" + unquote(item) + "' is not an allowable value for 'silent'");
        words.insert(w);
    }
    return words;
}

void Loader::showBanner()
{
    if (bannerShown_)
        return;
    bannerShown_ = true;
    const std::string text = "SQL*Loader: Release " + toolRelease() + " - Production on " + began_;
    if (silent("HEADER") && log_.isOpen()) {
        log_.fileOnly("");
        log_.fileOnly(text);
        log_.fileOnly("");
        return;
    }
    log_.line();
    log_.line(text);
    log_.line();
}

long long Loader::option(const std::string &key, long long def)
{
    if (p_.has(key))
        return p_.integer(key, def);
    for (auto &[k, v] : cf_.options)
        if (k == key) {
            Params one({key});
            one.parseText(key + "=" + v, false);
            return one.integer(key, def);
        }
    return def;
}

bool Loader::split(const std::string &line, std::vector<Cell> &values, std::vector<bool> &present,
                   std::string &column, std::string &why, bool &selected) const
{
    RecordFields fields;
    FieldError error;
    if (!splitRecord(cf_, line, [this](const std::string &v) { return dataBytes(v); }, fields,
                     error)) {
        column = error.column;
        why = error.why;
        return false;
    }
    values = std::move(fields.values);
    present = std::move(fields.present);
    // A NULLIF condition compares the field it names, blanks at the end not
    // counted; a field that holds makes its column NULL.
    auto rtrim = [](std::string v) {
        while (!v.empty() && blank(v.back()))
            v.pop_back();
        return v;
    };
    auto holds = [&](const FieldCondition &c, const Cell &ref) {
        const std::string v = rtrim(ref ? *ref : std::string());
        const bool same = c.text ? v == rtrim(*c.text) : v.empty();
        return c.equal ? same : !same;
    };
    // WHEN compares the fields as read, before NULLIF.
    selected = true;
    for (size_t k = 0; k < cf_.when.size(); ++k)
        if (!holds(cf_.when[k], values[whenFields_[k]]))
            selected = false;
    for (size_t i = 0; i < cf_.fields.size(); ++i) {
        const std::optional<FieldCondition> &c = cf_.fields[i].nullif;
        if (!c)
            continue;
        if (holds(*c, values[nullifFields_[i]])) {
            values[i].reset();
            present[i] = false;
        }
    }
    return true;
}

std::string Loader::asRead(const std::string &text) const
{
    if (!Charsets::isUtf16(dataCharset_))
        return charsets_->convert(text, OCI_AL32UTF8_ID, dataCharset_);
    std::string out = charsets_->convert(text, OCI_AL32UTF8_ID, OCI_AL16UTF16_ID);
    if (swappedUtf16_)
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
    return out;
}

size_t Loader::dataBytes(const std::string &text) const
{
    if (Charsets::isUtf8(dataCharset_))
        return text.size();
    if (Charsets::isUtf16(dataCharset_))
        return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    return charsets_->convert(text, OCI_AL32UTF8_ID, dataCharset_).size();
}

void Loader::readControlFile()
{
    std::ifstream in(control_, std::ios::binary);
    if (!in)
        cannotOpen(control_);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (Charsets::isUtf8(client_)) {
        if (text.rfind(kUtf8Mark, 0) == 0)
            text.erase(0, kUtf8Mark.size());
    } else {
        text = charsets_->convert(text, client_, OCI_AL32UTF8_ID);
    }
    // A hexadecimal string names bytes of the data file's set (UTF-16 ones
    // in big-endian order, as Oracle's loader takes them).
    const HexText hexText = [this](const std::string &charset,
                                   const std::string &hex) -> std::optional<std::string> {
        ub2 set = charset.empty() ? client_ : charsets_->id(charset);
        if (set == 0 || Charsets::isUtf8(set))
            return hex;
        if (Charsets::isUtf16(set))
            set = OCI_AL16UTF16_ID;
        std::string text = charsets_->convert(hex, set, OCI_AL32UTF8_ID);
        if (charsets_->convert(text, OCI_AL32UTF8_ID, set) != hex)
            return std::nullopt;
        return text;
    };
    cf_ = parseControlFile(text, hexText);
}

std::string Loader::dataText(std::string bytes)
{
    const bool mark = cf_.checkByteOrderMark;
    if (Charsets::isUtf16(dataCharset_)) {
        // The mark says the order; else BYTEORDER; else AL16UTF16 is
        // big-endian and UTF16 this machine's.
        bool big = cf_.bigEndian ? *cf_.bigEndian
                                 : dataCharset_ == OCI_AL16UTF16_ID ||
                                       __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
        if (mark && bytes.rfind("\xFE\xFF", 0) == 0) {
            big = true;
            bytes.erase(0, 2);
        } else if (mark && bytes.rfind("\xFF\xFE", 0) == 0) {
            big = false;
            bytes.erase(0, 2);
        }
        swappedUtf16_ = !big;
        if (swappedUtf16_)
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        return decodedInPieces(*charsets_, bytes, OCI_AL16UTF16_ID);
    }
    if (!Charsets::isUtf8(dataCharset_))
        return decodedInPieces(*charsets_, bytes, dataCharset_);
    if (mark && bytes.rfind(kUtf8Mark, 0) == 0)
        bytes.erase(0, kUtf8Mark.size());
    return bytes;
}

void Loader::buildInsert()
{
    std::string cols, vals;
    size_t placeholder = 0;
    auto fieldIndex = [&](const std::string &ref) -> size_t {
        for (size_t i = 0; i < cf_.fields.size(); ++i)
            if (cf_.fields[i].name == ref || cf_.fields[i].name == upper(ref))
                return i;
        throw ControlError("SQL*Loader-291: Invalid bind variable " + ref +
                           " in SQL string for column.");
    };
    auto bind = [&](size_t field) {
        binds_.push_back(field);
        return ":" + std::to_string(++placeholder);
    };
    nullifFields_.assign(cf_.fields.size(), 0);
    for (size_t i = 0; i < cf_.fields.size(); ++i)
        if (cf_.fields[i].nullif)
            nullifFields_[i] = fieldIndex(cf_.fields[i].nullif->field);
    whenFields_.clear();
    for (const FieldCondition &c : cf_.when)
        whenFields_.push_back(fieldIndex(c.field));
    for (size_t i = 0; i < cf_.fields.size(); ++i) {
        const LoadField &f = cf_.fields[i];
        if (f.filler)
            continue;
        cols += (cols.empty() ? "" : ", ") + quoteName(f.name);
        std::string v;
        if (f.generated == "SYSDATE") {
            v = "SYSDATE";
        } else if (!f.generated.empty() && f.generated != "EXPRESSION") {
            v = bind(i);
        } else if (f.constant) {
            v = quoteText(*f.constant);
        } else if (!f.expression.empty()) {
            // ":name" in the SQL string: the named field's value
            const std::string &e = f.expression;
            for (size_t k = 0; k < e.size();) {
                // A single-quoted literal is text, colons and all ('HH24:MI').
                if (e[k] == '\'') {
                    const size_t close = e.find('\'', k + 1);
                    const size_t end = close == std::string::npos ? e.size() : close + 1;
                    v += e.substr(k, end - k);
                    k = end;
                    continue;
                }
                if (e[k] == ':' && k + 1 < e.size() &&
                    (std::isalpha(static_cast<unsigned char>(e[k + 1])) || e[k + 1] == '"')) {
                    size_t j = k + 1;
                    std::string ref;
                    if (e[j] == '"') {
                        size_t q = e.find('"', j + 1);
                        ref =
                            e.substr(j + 1, q == std::string::npos ? std::string::npos : q - j - 1);
                        j = q == std::string::npos ? e.size() : q + 1;
                    } else {
                        while (j < e.size() && (std::isalnum(static_cast<unsigned char>(e[j])) ||
                                                e[j] == '_' || e[j] == '$' || e[j] == '#'))
                            ++j;
                        ref = e.substr(k + 1, j - k - 1);
                    }
                    v += bind(fieldIndex(ref));
                    k = j;
                } else {
                    v += e[k++];
                }
            }
        } else if (f.type == "DATE") {
            v = "TO_DATE(" + bind(i) + (f.mask.empty() ? "" : ", " + quoteText(f.mask)) + ")";
        } else if (f.type == "TIMESTAMP") {
            v = "TO_TIMESTAMP(" + bind(i) + (f.mask.empty() ? "" : ", " + quoteText(f.mask)) + ")";
        } else if (auto type = columnTypes_.find(f.name);
                   type != columnTypes_.end() &&
                   (type->second == "CLOB" || type->second == "NCLOB" || type->second == "BLOB")) {
            // A field of no length makes an empty LOB, not a NULL one: only
            // NULLIF (or a field the record lacks) makes a LOB NULL.
            const std::string mark = bind(i | kEmptyMark);
            const std::string value = bind(i);
            v = "CASE WHEN " + mark + " = 'E' THEN " +
                (type->second == "BLOB" ? "EMPTY_BLOB()" : "EMPTY_CLOB()") + " ELSE " + value +
                " END";
        } else {
            v = bind(i);
        }
        vals += (vals.empty() ? "" : ", ") + v;
    }
    insert_ = "INSERT INTO " + quoteName(cf_.owner) + "." + quoteName(cf_.table) + " (" + cols +
              ") VALUES (" + vals + ")";
}

void Loader::reject(long long record, const std::string &line, const std::string &message)
{
    if (!silent("ERRORS"))
        log_.fileOnly("Record " + std::to_string(record) + ": Rejected - Error on table " + table_ +
                      message);
    if (!badFile_.is_open()) {
        badFile_.open(bad_, std::ios::binary | std::ios::trunc);
        if (!badFile_) {
            log_.line("SQL*Loader-522: lfiopn failed for file (" + bad_ + ")");
            throw Ended{kFatal};
        }
    }
    badFile_ << asRead(line + recordEnd_) << std::flush;
    ++rejected_;
    if (rejected_ > errors_) {
        discontinued_ = true;
    }
}

void Loader::flush()
{
    size_t inserted = 0;
    std::optional<std::pair<size_t, OraFailure>> noRoom;
    if (!discontinued_)
        inserted = db_.insertAll(insert_, batch_, [&](size_t i, const OraFailure &f) {
            if (spaceRanOut(f)) {
                noRoom.emplace(i, f);
                return false;
            }
            reject(batchRecords_[i].first, batchRecords_[i].second, ".\n" + std::string(f.what()) + "\n");
            return !discontinued_;
        });
    // The rows the array put in before the space ran out are committed; a
    // commit that fails keeps none of the array's.
    try {
        db_.commit();
    } catch (const OraFailure &f) {
        try {
            db_.rollback();
        } catch (const OraFailure &) {
            // the transaction goes with the session
        }
        throw Aborted{f, lastCommitted_};
    }
    loaded_ += static_cast<long long>(inserted);
    if (noRoom) {
        lastCommitted_ = batchRecords_[noRoom->first].first - 1;
        throw Aborted{noRoom->second, lastCommitted_};
    }
    // A direct load tells only its end.
    if (lastRecord_ > lastCommitted_ && !direct_ && !silent("FEEDBACK"))
        std::cout << "Commit point reached - logical record count " << lastRecord_ << '\n'
                  << std::flush;
    lastCommitted_ = lastRecord_;
    batch_.clear();
    batchRecords_.clear();
}

// How physical records make a logical one, as the log's header tells it.
std::string Loader::continuationText() const
{
    if (cf_.concatenate > 0)
        return std::to_string(cf_.concatenate) + " physical records concatenated";
    if (!cf_.continueIf)
        return "none specified";
    const Continuation &c = *cf_.continueIf;
    std::string text;
    for (unsigned char b : c.text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    const std::string compared = (c.equal ? " = 0X" : " != 0X") + text + "(character '" + c.text + "')";
    const char *preserved = c.preserve ? ", preserved" : "";
    if (c.kind == Continuation::Kind::Last)
        return "Last non-white character" + compared + preserved + ", in current physical record";
    const long end = c.end > 0 ? c.end : c.start + static_cast<long>(c.text.size()) - 1;
    return std::to_string(c.start) + ":" + std::to_string(end) + compared + preserved +
           (c.kind == Continuation::Kind::Next ? ", in next physical record" : ", in current physical record");
}

void Loader::header()
{
    log_.fileOnly("Control File:   " + control_);
    log_.fileOnly("Data File:      " + data_);
    log_.fileOnly("  Bad File:     " + bad_);
    log_.fileOnly(discard_.empty() ? "  Discard File:  none specified"
                                   : "  Discard File: " + discard_);
    log_.fileOnly(" ");
    log_.fileOnly(discardmax_ < 0 ? " (Allow all discards)"
                                  : " (Allow " + std::to_string(discardmax_) + " discards)");
    log_.fileOnly("");
    log_.fileOnly("Number to load: " + (load_ < 0 ? std::string("ALL") : std::to_string(load_)));
    log_.fileOnly("Number to skip: " + std::to_string(skip_));
    log_.fileOnly("Errors allowed: " + std::to_string(errors_));
    log_.fileOnly("Bind array:     " + std::to_string(rows_) + " rows, maximum of " +
                  std::to_string(bindsize_) + " bytes");
    log_.fileOnly("Continuation:    " + continuationText());
    log_.fileOnly(std::string("Path used:      ") + (direct_ ? "Direct" : "Conventional"));
    log_.fileOnly("");
    if (cf_.when.empty()) {
        log_.fileOnly("Table " + table_ + ", loaded from every logical record.");
    } else {
        // Each condition as the loader states it: the field, the operator
        // and the text in hexadecimal and as characters.
        std::string when;
        for (const FieldCondition &c : cf_.when) {
            std::string text = c.text ? *c.text : std::string();
            std::string hex = "0X";
            static const char digits[] = "0123456789ABCDEF";
            for (unsigned char b : text) {
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            when += std::string(when.empty() ? "" : " AND ") + quoteName(c.field) +
                    (c.equal ? " = " : " != ") +
                    (c.text ? hex + "(character '" + text + "')" : std::string("BLANKS"));
        }
        log_.fileOnly("Table " + table_ + ", loaded when " + when);
    }
    log_.fileOnly("Insert option in effect for this table: " + cf_.method);
    if (cf_.trailingNullcols)
        log_.fileOnly("TRAILING NULLCOLS option in effect");
    log_.fileOnly("");
    log_.fileOnly("   Column Name                  Position   Len  Term Encl Datatype");
    log_.fileOnly(
        "------------------------------ ---------- ----- ---- ---- ---------------------");
    bool firstField = true;
    for (const LoadField &f : cf_.fields) {
        std::string name = quoteName(f.name);
        name.resize(std::max<size_t>(name.size(), 30), ' ');
        const bool whitespace = f.terminator || f.whitespace ? f.whitespace : cf_.whitespace;
        const std::optional<std::string> terminator =
            f.terminator || f.whitespace ? f.terminator : cf_.terminator;
        std::string term = whitespace ? "WHT" : terminator.value_or("");
        std::optional<std::string> enc = f.enclosure ? f.enclosure : cf_.enclosure;
        const bool optional = f.enclosure ? f.optionallyEnclosed : cf_.optionallyEnclosed;
        std::string type = f.constant ? "CONSTANT" : f.type == "CHAR" ? "CHARACTER" : f.type;
        if (f.generated == "SEQUENCE")
            type = "SEQUENCE (" + (f.sequenceFrom.empty() ? std::to_string(f.sequenceStart) : f.sequenceFrom) +
                   ", " + std::to_string(f.sequenceStep) + ")";
        else if (!f.generated.empty())
            type = f.generated;
        if (!f.mask.empty())
            type += " " + f.mask;
        // A field at a fixed place shows where it starts and its length.
        const bool fixed = !f.constant && !f.whitespace && !f.terminator && !f.enclosure &&
                           ((f.position && f.position->end > 0) ||
                            (!cf_.fieldsClause && (f.position || f.length > 0)));
        std::string position = f.constant || !f.generated.empty() ? "" : firstField ? "FIRST" : "NEXT";
        if (f.position)
            position = f.position->relative
                           ? "*+" + std::to_string(f.position->start)
                           : std::to_string(f.position->start) +
                                 (f.position->end ? ":" + std::to_string(f.position->end) : "");
        std::string length = "*";
        if (fixed) {
            length = std::to_string(f.position && f.position->end
                                        ? f.position->end - f.position->start + 1
                                        : std::max(f.length, 1L));
            term.clear();
            enc.reset();
        }
        std::ostringstream row;
        if (f.constant || !f.generated.empty())
            row << name << std::string(29, ' ') << type; // no place, length or delimiters
        else
            row << name << std::setw(11) << position << std::setw(6) << length << "  "
                << (fixed ? "    " : term.size() == 1 ? " " + term + " " : term) << "  "
                << (enc ? std::string(optional ? "O(" : "(") + *enc + ")" : "    ")
                << " " << type;
        log_.fileOnly(row.str());
        if (f.filler)
            log_.fileOnly("  (FILLER FIELD)");
        if (!f.expression.empty())
            log_.fileOnly("    SQL string for column : \"" + f.expression + "\"");
        if (!f.constant && f.generated.empty())
            firstField = false;
    }
    log_.fileOnly("");
}

void Loader::summary()
{
    auto rows = [](long long n, const char *what) {
        return "  " + std::to_string(n) + (n == 1 ? " Row " : " Rows ") + what;
    };
    if (discontinued_) {
        log_.fileOnly("");
        log_.fileOnly("MAXIMUM ERROR COUNT EXCEEDED - Above statistics reflect partial run.");
    }
    log_.fileOnly("");
    log_.fileOnly("Table " + table_ + ":");
    log_.fileOnly(rows(loaded_, "successfully loaded."));
    log_.fileOnly(rows(rejected_, "not loaded due to data errors."));
    log_.fileOnly(rows(failedWhen_, "not loaded because all WHEN clauses were failed."));
    log_.fileOnly(rows(discarded_ - failedWhen_, "not loaded because all fields were null."));
    log_.fileOnly("");
    log_.fileOnly("");
    log_.fileOnly(
        "Space allocated for bind array:          " + std::to_string(batchRows_ * rowBytes_) +
        " bytes(" + std::to_string(batchRows_) + " rows)");
    log_.fileOnly("");
    log_.fileOnly("Total logical records skipped:   " + std::to_string(skipped_));
    log_.fileOnly("Total logical records read:      " + std::to_string(read_));
    log_.fileOnly("Total logical records rejected:  " + std::to_string(rejected_));
    log_.fileOnly("Total logical records discarded: " + std::to_string(discarded_));
    log_.fileOnly("");
    log_.fileOnly("Run began on " + began_);
    log_.fileOnly("Run ended on " + bannerTime());
}

int Loader::run()
{
    began_ = bannerTime();
    control_ = p_.text("CONTROL");
    if (control_.empty()) {
        showBanner();
        log_.line("SQL*Loader-100: Syntax error on command-line");
        throw Ended{kFail};
    }
    if (control_.find('.') == std::string::npos ||
        control_.find_last_of('.') < control_.find_last_of('/') + 1)
        control_ += ".ctl";
    // The log is written whatever becomes of the control file.
    const std::string log = p_.text("LOG", withExtension(control_, ".log"));
    if (!log_.open(log)) {
        showBanner();
        log_.line("SQL*Loader-522: lfiopn failed for file (" + log + ")");
        throw Ended{kFatal};
    }
    // The loader's own text is UTF-8; the terminal, the log and the control
    // file are in the session's set.
    charsets_ = std::make_shared<Charsets>();
    client_ = charsets_->client();
    if (!Charsets::isUtf8(client_))
        log_.encodeWith([charsets = charsets_, client = client_](const std::string &text) {
            return charsets->convert(text, OCI_AL32UTF8_ID, client);
        });
    // SILENT may stand in the control file: the banner waits for it.
    std::optional<std::string> controlError;
    try {
        readControlFile();
    } catch (const ControlError &e) {
        controlError = e.what();
    }
    try {
        silent_ = silentWords();
    } catch (const ParamError &e) {
        showBanner();
        log_.line(e.what());
        throw Ended{kFail};
    }
    showBanner();
    if (controlError) {
        log_.line(*controlError);
        throw Ended{kFail};
    }
    // The data's set: the control file's CHARACTERSET, else the session's.
    dataCharset_ = cf_.characterset.empty() ? client_ : charsets_->id(cf_.characterset);
    if (dataCharset_ == 0) {
        log_.line("SQL*Loader-266: Unable to locate character set handle for " +
                  cf_.characterset + ".");
        throw Ended{kFail};
    }
    try {
        skip_ = option("SKIP", 0);
        load_ = option("LOAD", -1);
        errors_ = option("ERRORS", 50);
        rows_ = std::max(1LL, option("ROWS", 64));
        bindsize_ = std::max(1LL, option("BINDSIZE", 256000));
        discardmax_ = p_.has("DISCARDMAX") ? p_.integer("DISCARDMAX", -1)
                      : cf_.discardmax     ? *cf_.discardmax
                                           : -1;
        direct_ = p_.flag("DIRECT", false);
        // The external table path needs ORGANIZATION EXTERNAL of the
        // server, which it does not have: the load is refused rather than
        // made by another path than the one asked for. A direct load takes
        // precedence over it, as it does in Oracle's loader.
        std::string external = p_.text("EXTERNAL_TABLE");
        for (auto &[k, v] : cf_.options)
            if (k == "EXTERNAL_TABLE" && !p_.has("EXTERNAL_TABLE"))
                external = v;
        external = upper(trim(external));
        if (!external.empty() && external != "NOT_USED" && external != "GENERATE_ONLY" && external != "EXECUTE") {
            log_.line("SQL*Loader-134: invalid option specified for EXTERNAL_TABLE parameter");
            throw Ended{kFail};
        }
        if ((external == "GENERATE_ONLY" || external == "EXECUTE") && !direct_) {
            log_.line("ORA-03001: unimplemented feature");
            throw Ended{kFail};
        }
    } catch (const ParamError &e) {
        log_.line(e.what());
        log_.line("SQL*Loader-100: Syntax error on command-line");
        throw Ended{kFail};
    }
    // the files: the command line first, then the control file, then names
    // made from the control or data file's name
    data_ = p_.text("DATA", cf_.infile == "*" ? control_ : cf_.infile);
    if (data_.empty())
        data_ = withExtension(control_, ".dat");
    bad_ = p_.text("BAD", cf_.badfile.empty() ? withExtension(data_, ".bad") : cf_.badfile);
    discard_ = p_.text("DISCARD", cf_.discardfile);
    // A limit on discards asks for the discard file too: when no name is
    // given, the data file's name with ".dsc", beside the control file.
    if (discard_.empty() && discardmax_ >= 0) {
        const size_t dataSlash = data_.find_last_of('/'), controlSlash = control_.find_last_of('/');
        const std::string folder = controlSlash == std::string::npos ? std::string() : control_.substr(0, controlSlash + 1);
        discard_ = folder + withExtension(dataSlash == std::string::npos ? data_ : data_.substr(dataSlash + 1), ".dsc");
    }

    Credentials cred;
    if (!completeCredentials(p_.text("USERID"), cred)) {
        log_.line("SQL*Loader-128: unable to begin a session");
        throw Ended{kFail};
    }
    try {
        db_.logon(cred, OCI_AL32UTF8_ID);
    } catch (const OraFailure &f) {
        log_.line("SQL*Loader-128: unable to begin a session");
        log_.line(f.what());
        throw Ended{kFail};
    }
    if (cf_.owner.empty())
        cf_.owner = db_.user();
    table_ = cf_.owner + "." + cf_.table;

    // the table and its columns must be there
    auto columns = db_.query(
        "SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = :1 AND TABLE_NAME = :2",
        {cf_.owner, cf_.table});
    for (const Row &r : columns)
        if (r[0] && r[1])
            columnTypes_[*r[0]] = *r[1];
    if (columns.empty()) {
        log_.line("SQL*Loader-941: Error during describe of table " + table_);
        log_.line("ORA-04043: object " + table_ + " does not exist");
        throw Ended{kFail};
    }
    for (const LoadField &f : cf_.fields) {
        if (f.filler)
            continue;
        if (std::none_of(columns.begin(), columns.end(),
                         [&](const Row &r) { return r[0] && *r[0] == f.name; })) {
            log_.line("SQL*Loader-466: Column " + f.name + " does not exist in table " + table_ +
                      ".");
            throw Ended{kFail};
        }
    }
    try {
        buildInsert();
    } catch (const ControlError &e) {
        log_.line(e.what());
        throw Ended{kFail};
    }
    for (const LoadField &f : cf_.fields)
        if (!f.constant)
            rowBytes_ += (f.length > 0 ? static_cast<size_t>(f.length) : kDefaultCharLength) + 4;
    batchRows_ = static_cast<size_t>(std::max<long long>(
        1, std::min<long long>(rows_, bindsize_ /
                                          static_cast<long long>(std::max<size_t>(rowBytes_, 1)))));
    header();

    std::string data;
    if (cf_.infile == "*" && !p_.has("DATA")) {
        // In the control file's set, whatever CHARACTERSET says.
        data = cf_.inlineData;
        dataCharset_ = client_;
    } else {
        std::ifstream din(data_, std::ios::binary);
        if (!din) {
            cannotOpen(data_);
        }
        std::stringstream ss;
        ss << din.rdbuf();
        data = dataText(ss.str());
    }

    const std::string target = quoteName(cf_.owner) + "." + quoteName(cf_.table);
    try {
        if (cf_.method == "INSERT") {
            if (!db_.query("SELECT 1 FROM " + target + " WHERE ROWNUM = 1").empty()) {
                log_.line(
                    "SQL*Loader-601: For INSERT option, table must be empty.  Error on table " +
                    table_);
                throw Ended{kFail};
            }
        } else if (cf_.method == "REPLACE") {
            db_.exec("DELETE FROM " + target);
        } else if (cf_.method == "TRUNCATE") {
            try {
                db_.exec("TRUNCATE TABLE " + target);
            } catch (const OraFailure &) {
                db_.exec("DELETE FROM " + target);
            }
        }
    } catch (const OraFailure &f) {
        log_.line("SQL*Loader-926: OCI error while executing delete/truncate (due to "
                  "REPLACE/TRUNCATE keyword) for table " +
                  table_);
        log_.line(f.what());
        throw Ended{kFail};
    }

    // SEQUENCE(MAX) and SEQUENCE(COUNT) go on from the rows the table has
    // once the load method has acted.
    std::vector<long long> sequences(cf_.fields.size(), 0);
    try {
        for (size_t i = 0; i < cf_.fields.size(); ++i) {
            const LoadField &f = cf_.fields[i];
            if (f.generated != "SEQUENCE")
                continue;
            sequences[i] = f.sequenceStart;
            if (f.sequenceFrom.empty())
                continue;
            auto found = db_.query(f.sequenceFrom == "MAX"
                                       ? "SELECT NVL(MAX(" + quoteName(f.name) + "), 0) FROM " + target
                                       : "SELECT COUNT(*) FROM " + target);
            const Cell base = found.empty() || found[0].empty() ? Cell() : found[0][0];
            sequences[i] = std::atoll(base.value_or("0").c_str()) + f.sequenceStep;
        }
    } catch (const OraFailure &f) {
        log_.line(f.what());
        throw Ended{kFail};
    }
    const auto records =
        logicalRecords(cf_.recordTerminator ? splitStream(data, *cf_.recordTerminator) : splitRecords(data),
                       cf_.concatenate, cf_.continueIf);
    // A rejected or discarded record is written as it was read.
    recordEnd_ = cf_.recordTerminator ? *cf_.recordTerminator : std::string("\n");
    try {
        for (size_t n = 0; n < records.size() && !discontinued_ && !discardLimit_; ++n) {
            long long number = static_cast<long long>(n) + 1;
            if (skipped_ < skip_) {
                ++skipped_;
                continue;
            }
            if (load_ >= 0 && read_ >= load_)
                break;
            ++read_;
            lastRecord_ = number;
            std::vector<Cell> values;
            std::vector<bool> present;
            std::string column, why;
            bool selected = true;
            if (!split(records[n], values, present, column, why, selected)) {
                for (size_t i = 0; i < cf_.fields.size(); ++i)
                    if (cf_.fields[i].generated == "SEQUENCE")
                        sequences[i] += cf_.fields[i].sequenceStep;
                reject(number, records[n], ", column " + column + ".\n" + why + "\n");
                continue;
            }
            bool allNull = true;
            for (size_t i = 0; i < cf_.fields.size(); ++i)
                if (!cf_.fields[i].filler &&
                    (values[i] || cf_.fields[i].constant || !cf_.fields[i].generated.empty()))
                    allNull = false;
            for (size_t f : binds_)
                if ((f & kEmptyMark) && present[f & ~kEmptyMark])
                    allNull = false; // an empty LOB is a value
            if (!selected || allNull) {
                if (!silent("DISCARDS"))
                    log_.fileOnly("Record " + std::to_string(number) +
                                  (selected ? ": Discarded - all columns null."
                                            : ": Discarded - failed all WHEN clauses."));
                failedWhen_ += selected ? 0 : 1;
                if (!discard_.empty()) {
                    if (!discardFile_.is_open())
                        discardFile_.open(discard_, std::ios::binary | std::ios::trunc);
                    discardFile_ << asRead(records[n] + recordEnd_) << std::flush;
                }
                ++discarded_;
                // The limit reached ends the reading of the data file; what
                // was accepted before it is loaded.
                if (discardmax_ >= 0 && discarded_ >= discardmax_)
                    discardLimit_ = true;
                continue;
            }
            // The values the loader makes: a rejected record still takes
            // its sequence number, a discarded one none.
            for (size_t i = 0; i < cf_.fields.size(); ++i) {
                if (cf_.fields[i].generated == "RECNUM")
                    values[i] = std::to_string(number);
                if (cf_.fields[i].generated == "SEQUENCE") {
                    values[i] = std::to_string(sequences[i]);
                    sequences[i] += cf_.fields[i].sequenceStep;
                }
            }
            Row row;
            for (size_t f : binds_) {
                if (f & kEmptyMark) {
                    const size_t field = f & ~kEmptyMark;
                    row.push_back(present[field] && !values[field] ? Cell(std::string("E"))
                                                                   : Cell());
                } else {
                    row.push_back(values[f]);
                }
            }
            batch_.push_back(std::move(row));
            batchRecords_.push_back({number, records[n]});
            if (batch_.size() >= batchRows_)
                flush();
        }
        if (!discontinued_) {
            flush();
            if (direct_ && !silent("FEEDBACK"))
                std::cout << "Load completed - logical record count " << lastRecord_ << ".\n" << std::flush;
        } else {
            db_.commit();
        }
    } catch (const Aborted &a) {
        // What the last commit saved stays, and the log says where to go on
        // from: a run that loads again from the start would load it twice.
        log_.line("SQL*Loader-2026: the load was aborted because SQL Loader cannot continue.");
        log_.line(a.why.what());
        log_.line("Specify SKIP=" + std::to_string(std::max(a.committedThrough, skip_)) +
                  " when continuing the load.");
        summary();
        throw Ended{kFail};
    } catch (const OraFailure &f) {
        // what the last commit point saved stays; the array in flight does not
        db_.rollback();
        log_.line("SQL*Loader-2026: the load was aborted because SQL Loader cannot continue.");
        log_.line(f.what());
        summary();
        throw Ended{kFail};
    }
    summary();
    if (discontinued_)
        log_.line("SQL*Loader-2026: the load was aborted because SQL Loader cannot continue.");
    return rejected_ || discarded_ || discontinued_ ? kWarn : kSucc;
}

} // namespace

int main(int argc, char **argv)
{
    ToolLog log;
    Params params(kKeywords);
    try {
        try {
            params.parseCommandLine(argc, argv);
        } catch (const ParamError &) {
            banner(log, "SQL*Loader");
            throw;
        }
        if (params.flag("HELP", false) || argc < 2) {
            banner(log, "SQL*Loader");
            log.line("Usage: SQLLDR keyword=value [,keyword=value,...]");
            log.line("Valid Keywords: " + keywordList(kKeywords));
            return argc < 2 ? kFail : kSucc;
        }
        Loader l(params, log);
        return l.run();
    } catch (const ParamError &e) {
        log.line(e.what());
        log.line("SQL*Loader-100: Syntax error on command-line");
        return kFail;
    } catch (const Ended &e) {
        return e.code;
    } catch (const OraFailure &f) {
        log.line(f.what());
        return kFail;
    } catch (const std::exception &e) {
        log.line(std::string("SQL*Loader-704: Internal error: ") + e.what());
        return kFail;
    }
}
