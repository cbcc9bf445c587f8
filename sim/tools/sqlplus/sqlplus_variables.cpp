// The simulator's SQL*Plus: substitution variables (DEFINE, ACCEPT, and the
// values COLUMN ... NEW_VALUE hands on), DESCRIBE, and bind variables
// (VARIABLE, PRINT).

#include "sqlplus/sqlplus.h"
#include "sqlplus/sqlplus_words.h"

#include "common/localtime.h"
#include "common/tooltext.h"
#include "common/tooltypes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace vnsim::tools {

std::optional<std::string> SqlPlus::defined(const std::string &name)
{
    auto it = defines_.find(upper(name));
    if (it == defines_.end())
        return std::nullopt;
    if (it->first == "_DATE" && dynamicDate_) {
        // Today in the session's date format, else in the default one.
        if (db_.connected()) {
            try {
                auto cur = db_.execute("SELECT TO_CHAR(SYSDATE) FROM DUAL");
                std::vector<Cell> row;
                if (cur->next(row) && !row.empty() && row[0])
                    return *row[0];
            } catch (const OraFailure &) {
            }
        }
        return upper(localTimeText("%d-%b-%y"));
    }
    return it->second;
}

void SqlPlus::predefine(const Account *acct)
{
    const bool on = db_.connected() && acct;
    std::string identifier;
    if (on) {
        identifier = acct->db;
        if (identifier.empty())
            if (const char *sid = std::getenv("ORACLE_SID"))
                identifier = sid;
    }
    const std::string banner = on ? db_.banner() : std::string();
    defines_["_DATE"];
    defines_["_CONNECT_IDENTIFIER"] = identifier;
    defines_["_USER"] = on ? db_.user() : std::string();
    defines_["_PRIVILEGE"] = !on                          ? std::string()
                             : acct->mode == OCI_SYSDBA  ? std::string("AS SYSDBA")
                             : acct->mode == OCI_SYSOPER ? std::string("AS SYSOPER")
                                                         : std::string();
    defines_["_SQLPLUS_RELEASE"] = releaseNumber("Release " + plusRelease());
    defines_["_EDITOR"] = "ed";
    defines_["_O_VERSION"] = banner.substr(0, banner.find_last_not_of('\n') + 1);
    defines_["_O_RELEASE"] = on ? releaseNumber(banner) : std::string();
}

std::string SqlPlus::substitute(const std::string &line, bool &changed)
{
    if (!set_.define)
        return line;
    std::string out;
    const char mark = set_.defineChar;
    for (size_t i = 0; i < line.size();) {
        if (set_.escape && line[i] == *set_.escape && i + 1 < line.size() && line[i + 1] == mark) {
            out += mark; // an escaped mark is text
            i += 2;
            continue;
        }
        if (line[i] != mark) {
            out += line[i++];
            continue;
        }
        bool keep = i + 1 < line.size() && line[i + 1] == mark;
        size_t b = i + (keep ? 2 : 1), e = b;
        while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) ||
                                   line[e] == '_' || line[e] == '$' || line[e] == '#'))
            ++e;
        if (e == b) {
            out += line[i++];
            continue;
        }
        std::string name = line.substr(b, e - b);
        auto value = defined(name);
        if (!value) {
            prompt("Enter value for " + name + ": ");
            value = readAnswer().value_or(std::string());
            if (keep)
                defines_[upper(name)] = *value;
        }
        out += *value;
        changed = true;
        i = e < line.size() && set_.concat && line[e] == *set_.concat ? e + 1 : e;
    }
    return out;
}

void SqlPlus::define(const std::string &args)
{
    std::string t = trim(args);
    auto show1 = [&](const std::string &name, const std::string &value) {
        std::string n = name;
        if (n.size() < 15)
            n += std::string(15 - n.size(), ' ');
        printLine("DEFINE " + n + " = \"" + value + "\" (CHAR)");
    };
    if (t.empty()) {
        // The predefined variables first, as SQL*Plus made them.
        static const char *const kPredefined[] = {"_DATE",     "_CONNECT_IDENTIFIER", "_USER",      "_PRIVILEGE",
                                                  "_SQLPLUS_RELEASE", "_EDITOR",      "_O_VERSION", "_O_RELEASE"};
        for (const char *n : kPredefined)
            if (auto v = defined(n))
                show1(n, *v);
        std::vector<std::pair<std::string, std::string>> rest;
        for (auto &[n, v] : defines_)
            if (std::find(std::begin(kPredefined), std::end(kPredefined), n) == std::end(kPredefined))
                rest.emplace_back(n, v);
        for (auto &[n, v] : rest)
            show1(n, v);
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
        std::string n = upper(trim(t));
        auto v = defined(n);
        if (v)
            show1(n, *v);
        else
            printLine("SP2-0135: symbol " + trim(t) + " is UNDEFINED");
        return;
    }
    std::string name = upper(trim(t.substr(0, eq))), value = trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    defines_[name] = value;
    if (name == "_DATE")
        dynamicDate_ = false;
}

void SqlPlus::accept(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        printLine("SP2-0003: Ill-formed ACCEPT command starting as ");
        return;
    }
    std::string var = upper(w[0]), type = "CHAR";
    std::optional<std::string> text, dflt, format;
    bool noPrompt = false;
    for (size_t k = 1; k < w.size(); ++k) {
        std::string o = upper(w[k]);
        if (abbrev(o, "NUM", "NUMBER") || o == "CHAR" || o == "DATE" || o == "BINARY_FLOAT" ||
            o == "BINARY_DOUBLE")
            type = o.rfind("NUM", 0) == 0 ? "NUMBER" : o;
        else if (abbrev(o, "FOR", "FORMAT") && k + 1 < w.size())
            format = w[++k];
        else if (abbrev(o, "DEF", "DEFAULT") && k + 1 < w.size())
            dflt = w[++k];
        else if (o == "PROMPT" && k + 1 < w.size())
            text = w[++k];
        else if (abbrev(o, "NOPR", "NOPROMPT"))
            noPrompt = true;
        else if (o == "HIDE") {
        } else {
            printLine("SP2-0003: Ill-formed ACCEPT command starting as " + w[k]);
            return;
        }
    }
    while (true) {
        if (text)
            prompt(*text);
        else if (noPrompt)
            prompt("\n");
        else
            prompt("Enter value for " + w[0] + ": ");
        auto a = readAnswer();
        std::string v = a.value_or(std::string());
        if (v.empty() && dflt)
            v = *dflt;
        if ((type == "NUMBER" || type == "BINARY_FLOAT" || type == "BINARY_DOUBLE") &&
            !isNumberText(v) && a) {
            printLine("SP2-0425: \"" + v + "\" is not a valid " + type);
            continue;
        }
        if (a && !acceptFits(type, format, v))
            continue;
        defines_[var] = v;
        return;
    }
}

// Whether an answer fits ACCEPT's FORMAT (and a DATE the date format); the
// message when it does not.
bool SqlPlus::acceptFits(const std::string &type, const std::optional<std::string> &format, const std::string &v)
{
    if (type == "DATE") {
        if (!db_.connected())
            return true;
        std::vector<TextBind> b{{"V", v, 4000}};
        std::string shown = format.value_or(std::string());
        if (format)
            b.push_back({"F", *format, 4000});
        try {
            std::vector<Cell> row;
            db_.execute(format ? "SELECT TO_DATE(:V, :F) FROM DUAL" : "SELECT TO_DATE(:V) FROM DUAL", &b)->next(row);
            return true;
        } catch (const OraFailure &) {
        }
        if (!format) {
            try {
                auto cur = db_.execute("SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER = 'NLS_DATE_FORMAT'");
                std::vector<Cell> row;
                if (cur->next(row) && !row.empty() && row[0])
                    shown = *row[0];
            } catch (const OraFailure &) {
            }
        }
        printLine("SP2-0685: The date \"" + v + "\" is invalid or format mismatched \"" + shown + "\"");
        return false;
    }
    if (!format)
        return true;
    const std::string model = upper(*format);
    bool fits = true;
    if (model.size() > 1 && model[0] == 'A' && isInteger(model.substr(1)))
        fits = static_cast<size_t>(std::count_if(v.begin(), v.end(), [](char c) {
                   return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
               })) <= static_cast<size_t>(std::atoi(model.c_str() + 1));
    else if (auto number = NumberFormat::parse(model))
        fits = isNumberText(v) && number->apply(v).find('#') == std::string::npos;
    if (!fits)
        printLine("SP2-0598: \"" + v + "\" does not match input format \"" + *format + "\"");
    return fits;
}

void SqlPlus::column(const std::string &args)
{
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        for (const auto &[name, f] : columns_)
            listColumn(name, f);
        return;
    }
    if (w.size() == 1) {
        auto it = columns_.find(trim(args)[0] == '"' ? w[0] : upper(w[0]));
        if (it == columns_.end())
            printLine("SP2-0046: COLUMN '" + w[0] + "' not defined");
        else
            listColumn(it->first, it->second);
        return;
    }
    // A name in double quotes keeps its case, as the query gives it.
    const bool quotedName = !trim(args).empty() && trim(args)[0] == '"';
    const std::string key = columnByAlias(quotedName ? w[0] : upper(w[0]));
    const bool known = columns_.count(key) > 0;
    ColumnFormat &f = columns_[key];
    if (!known || key == (quotedName ? w[0] : upper(w[0])))
        f.typed = w[0];
    // LIKE's column gives what this command sets no other way.
    std::optional<ColumnFormat> like;
    std::set<std::string> touched;
    for (size_t k = 1; k < w.size(); ++k) {
        std::string o = upper(w[k]);
        touched.insert(o.substr(0, 3));
        if (abbrev(o, "LIK", "LIKE") && k + 1 < w.size()) {
            auto source = columns_.find(columnByAlias(upper(w[++k])));
            if (source == columns_.end()) {
                printLine("SP2-0046: COLUMN '" + w[k] + "' not defined");
                return;
            }
            like = source->second;
        } else if (abbrev(o, "ALI", "ALIAS") && k + 1 < w.size()) {
            f.alias = upper(w[++k]);
        } else if (abbrev(o, "FOLD_A", "FOLD_AFTER")) {
            f.foldAfter = true;
        } else if (abbrev(o, "FOLD_B", "FOLD_BEFORE") || abbrev(o, "NEWL", "NEWLINE")) {
            f.foldBefore = true;
        } else if (o == "ON" || o == "OFF") {
            f.off = o == "OFF";
        } else if (abbrev(o, "FOR", "FORMAT") && k + 1 < w.size()) {
            f.formatText = w[k + 1];
            std::string fmt = upper(w[++k]);
            if (fmt.size() > 1 && fmt[0] == 'A' && isInteger(fmt.substr(1))) {
                f.width = std::atoi(fmt.c_str() + 1);
                f.number.reset();
            } else if (std::optional<NumberFormat> model = NumberFormat::parse(fmt)) {
                f.width = model->width();
                f.number = model;
            } else if (!fmt.empty() && (fmt[0] == '9' || fmt[0] == '0' || fmt[0] == '$')) {
                f.width = static_cast<int>(fmt.size()) + 1;
                f.number.reset();
            } else
                printLine("SP2-0246: Illegal FORMAT string \"" + w[k] + "\"");
        } else if (abbrev(o, "HEA", "HEADING") && k + 1 < w.size()) {
            f.heading = w[++k];
        } else if ((abbrev(o, "NEW_V", "NEW_VALUE") || abbrev(o, "OLD_V", "OLD_VALUE")) && k + 1 < w.size()) {
            (o[0] == 'N' ? f.newValue : f.oldValue) = upper(w[++k]);
        } else if (abbrev(o, "TRU", "TRUNCATED")) {
            f.truncated = true;
            f.wordWrapped = false;
        } else if (abbrev(o, "WOR", "WORD_WRAPPED")) {
            f.wordWrapped = true;
            f.truncated = false;
        } else if (abbrev(o, "WRA", "WRAPPED")) {
            f.truncated = f.wordWrapped = false;
        } else if (upper(o) == "NULL" && k + 1 < w.size()) {
            f.nullText = w[++k];
        } else if (abbrev(o, "JUS", "JUSTIFY") && k + 1 < w.size()) {
            const std::string j = upper(w[++k]);
            if (abbrev(j, "L", "LEFT") || abbrev(j, "C", "CENTER") || abbrev(j, "C", "CENTRE") ||
                abbrev(j, "R", "RIGHT")) {
                f.justify = j[0];
            } else {
                printLine("SP2-0158: unknown COLUMN option \"" + w[k] + "\"");
                return;
            }
        } else if (abbrev(o, "NOPRI", "NOPRINT")) {
            f.noPrint = true;
        } else if (abbrev(o, "PRI", "PRINT")) {
            f.noPrint = false;
        } else if (abbrev(o, "CLE", "CLEAR")) {
            columns_.erase(key);
            return;
        } else {
            printLine("SP2-0158: unknown COLUMN option \"" + w[k] + "\"");
            return;
        }
    }
    if (like) {
        auto set = [&](const char *clause) { return touched.count(clause) > 0; };
        if (!set("FOR")) {
            f.width = like->width;
            f.number = like->number;
            f.formatText = like->formatText;
        }
        if (!set("HEA"))
            f.heading = like->heading;
        if (!set("JUS"))
            f.justify = like->justify;
        if (!set("NUL"))
            f.nullText = like->nullText;
        if (!set("TRU") && !set("WOR") && !set("WRA")) {
            f.truncated = like->truncated;
            f.wordWrapped = like->wordWrapped;
        }
    }
}

std::string SqlPlus::columnByAlias(const std::string &name) const
{
    if (columns_.count(name))
        return name;
    for (const auto &[column, f] : columns_)
        if (f.alias == name)
            return column;
    return name;
}

// COLUMN with a name alone lists what is set for it.
void SqlPlus::listColumn(const std::string &name, const ColumnFormat &f)
{
    printLine("COLUMN   " + (f.typed.empty() ? name : f.typed) + (f.off ? " OFF" : " ON"));
    if (f.heading)
        printLine("HEADING  '" + *f.heading + "' headsep '|'");
    if (!f.formatText.empty())
        printLine("FORMAT   " + f.formatText);
    if (f.noPrint)
        printLine("NOPRINT");
    if (f.nullText)
        printLine("NULL     '" + *f.nullText + "'");
    if (!f.newValue.empty())
        printLine("NEW_VALUE " + f.newValue);
    if (!f.oldValue.empty())
        printLine("OLD_VALUE " + f.oldValue);
    if (!f.alias.empty())
        printLine("ALIAS    " + f.alias);
    if (f.justify)
        printLine(std::string("JUSTIFY  ") + (*f.justify == 'L' ? "LEFT" : *f.justify == 'C' ? "CENTER" : "RIGHT"));
    if (f.foldBefore)
        printLine("FOLD_BEFORE");
    if (f.foldAfter)
        printLine("FOLD_AFTER");
    if (f.truncated)
        printLine("truncate");
    else if (f.wordWrapped)
        printLine("word_wrap");
    else
        printLine("wrap");
}

std::map<std::string, ColumnFormat> SqlPlus::activeColumns() const
{
    std::map<std::string, ColumnFormat> on;
    for (const auto &[name, f] : columns_)
        if (!f.off)
            on.emplace(name, f);
    return on;
}

void SqlPlus::keepColumnValues(const std::vector<ColumnDesc> &cols, const std::vector<Cell> &row)
{
    if (columns_.empty())
        return;
    for (size_t i = 0; i < cols.size() && i < row.size(); ++i) {
        auto f = columns_.find(cols[i].name);
        if (f == columns_.end() || f->second.off)
            continue;
        const std::string value = row[i].value_or("");
        if (!f->second.newValue.empty())
            defines_[f->second.newValue] = value;
        if (!f->second.oldValue.empty())
            defines_[f->second.oldValue] = value;
    }
}

namespace {

// A column as a statement's describe gives it, in the dictionary's terms:
// name, NULLABLE, DATA_TYPE, DATA_LENGTH,
// DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, CHAR_USED.
std::vector<Cell> describedColumn(const ColumnDesc &c)
{
    const std::string size = std::to_string(c.size), scale = std::to_string(c.scale);
    const std::string fraction = "(" + std::to_string(c.scale > 0 ? c.scale : 6) + ")";
    std::string type, prec, sc;
    switch (c.type) {
    case SQLT_CHR: case SQLT_VCS: type = "VARCHAR2"; break;
    case SQLT_AFC: type = "CHAR"; break;
    case SQLT_NUM:
        if (c.scale == -127 && c.precision > 0) {
            type = "FLOAT";
            prec = std::to_string(c.precision);
        } else {
            type = "NUMBER";
            if (c.precision > 0)
                prec = std::to_string(c.precision);
            if (!(c.precision == 0 && c.scale == -127))
                sc = scale;
        }
        break;
    case SQLT_DAT: type = "DATE"; break;
    case SQLT_BIN: type = "RAW"; break;
    case SQLT_LNG: type = "LONG"; break;
    case SQLT_LBI: type = "LONG RAW"; break;
    case SQLT_CLOB: type = "CLOB"; break;
    case SQLT_BLOB: type = "BLOB"; break;
    case SQLT_BFLOAT: case SQLT_IBFLOAT: type = "BINARY_FLOAT"; break;
    case SQLT_BDOUBLE: case SQLT_IBDOUBLE: type = "BINARY_DOUBLE"; break;
    case SQLT_RID: case SQLT_RDD: type = "ROWID"; break;
    case 180: case 187: type = "TIMESTAMP" + fraction; break;
    case 181: case 188: type = "TIMESTAMP" + fraction + " WITH TIME ZONE"; break;
    case 231: case 232: type = "TIMESTAMP" + fraction + " WITH LOCAL TIME ZONE"; break;
    case 182: case 189: type = "INTERVAL YEAR(2) TO MONTH"; break;
    case 183: case 190: type = "INTERVAL DAY(2) TO SECOND" + fraction; break;
    default: type = "UNDEFINED"; break;
    }
    return {c.name, std::string(c.nullable ? "Y" : "N"), type, size, prec.empty() ? Cell() : Cell(prec),
            sc.empty() ? Cell() : Cell(sc), size, std::string("B")};
}

} // namespace

// A function's, a procedure's or a package's subprograms with their
// arguments, as DESCRIBE lists them; false when the name is none of these.
bool SqlPlus::describeCode(const std::string &typed, const std::string &owner, const std::string &name)
{
    std::vector<TextBind> b{{"O", owner, 128}, {"N", name, 128}};
    auto kind = db_.execute("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :O AND OBJECT_NAME = :N AND "
                            "OBJECT_TYPE IN ('FUNCTION', 'PROCEDURE', 'PACKAGE')",
                            &b);
    std::vector<Cell> r;
    if (!kind->next(r) || !r[0])
        return false;
    const bool package = *r[0] == "PACKAGE";
    std::vector<TextBind> a{{"O", owner, 128}, {"N", name, 128}};
    auto cur = db_.execute(
        package ? "SELECT OBJECT_NAME, NVL(OVERLOAD, '0'), ARGUMENT_NAME, POSITION, DATA_TYPE, IN_OUT, "
                  "DEFAULT_LENGTH FROM ALL_ARGUMENTS WHERE OWNER = :O AND PACKAGE_NAME = :N AND DATA_LEVEL = 0 "
                  "ORDER BY OBJECT_NAME, OVERLOAD, SEQUENCE"
                : "SELECT OBJECT_NAME, NVL(OVERLOAD, '0'), ARGUMENT_NAME, POSITION, DATA_TYPE, IN_OUT, "
                  "DEFAULT_LENGTH FROM ALL_ARGUMENTS WHERE OWNER = :O AND OBJECT_NAME = :N AND "
                  "PACKAGE_NAME IS NULL AND DATA_LEVEL = 0 ORDER BY SEQUENCE",
        &a);
    struct Unit {
        std::string name, returns;
        std::vector<std::vector<Cell>> arguments;
    };
    std::vector<Unit> units;
    std::string last;
    while (cur->next(r)) {
        const std::string key = r[0].value_or("") + "/" + r[1].value_or("");
        if (units.empty() || key != last)
            units.push_back(Unit{package ? r[0].value_or("") : typed, {}, {}});
        last = key;
        if (r[3].value_or("") == "0" && !r[2])
            units.back().returns = r[4].value_or("");
        else if (r[2])
            units.back().arguments.push_back(r);
    }
    if (units.empty())
        units.push_back(Unit{typed, {}, {}});
    auto cell = [](std::string text, size_t width) {
        if (text.size() < width)
            text += std::string(width - text.size(), ' ');
        return text;
    };
    for (const Unit &u : units) {
        printLine((u.returns.empty() ? "PROCEDURE " : "FUNCTION ") + u.name +
                  (u.returns.empty() ? "" : " RETURNS " + u.returns));
        if (!u.arguments.empty()) {
            printLine(" " + cell("Argument Name", 30) + " " + cell("Type", 23) + " In/Out Default?");
            printLine(" " + std::string(30, '-') + " " + std::string(23, '-') + " ------ --------");
            for (const auto &arg : u.arguments)
                printLine(rtrim(" " + cell(arg[2].value_or(""), 30) + " " + cell(arg[4].value_or(""), 23) + " " +
                                cell(arg[5].value_or(""), 6) + " " + (arg[6] ? "DEFAULT" : "")));
        }
        if (package)
            printLine("");
    }
    return true;
}

void SqlPlus::describe(const std::string &args)
{
    const std::string typed = trim(args);
    if (typed.empty()) {
        printLine("Usage: DESCRIBE [schema.]object[@db_link]");
        return;
    }
    if (!db_.connected()) {
        printLine("SP2-0640: Not connected");
        return;
    }
    // [schema.]object, each part upper-cased unless quoted.
    std::vector<std::string> parts{std::string()};
    bool quoted = false;
    for (char c : typed) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '.' && !quoted)
            parts.emplace_back();
        else
            parts.back() += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto notFound = [&] {
        printLine("ERROR:");
        printLine("ORA-04043: object " + typed + " does not exist");
        printLine("");
    };
    if (parts.size() > 2 || parts.back().empty()) {
        notFound();
        return;
    }
    try {
        std::string owner = parts.size() == 2 ? parts[0] : std::string(), name = parts.back();
        if (owner.empty()) {
            auto cur = db_.execute("SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL");
            std::vector<Cell> r;
            if (cur->next(r))
                owner = r[0].value_or("");
        }
        auto columnsOf = [&](const std::string &o, const std::string &n) {
            std::vector<TextBind> b{{"O", o, 128}, {"N", n, 128}};
            auto cur = db_.execute("SELECT COLUMN_NAME, NULLABLE, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, "
                                   "DATA_SCALE, CHAR_LENGTH, CHAR_USED FROM ALL_TAB_COLUMNS WHERE OWNER = :O AND "
                                   "TABLE_NAME = :N ORDER BY COLUMN_ID",
                                   &b);
            std::vector<std::vector<Cell>> rows;
            std::vector<Cell> r;
            while (cur->next(r))
                rows.push_back(r);
            return rows;
        };
        // A synonym of the schema, or a public one when no schema was named,
        // stands for what it names, which may be a synonym in turn.
        bool publicToo = parts.size() != 2;
        for (int hops = 0; hops < 32; ++hops) {
            std::vector<TextBind> o{{"O", owner, 128}, {"N", name, 128}};
            std::vector<Cell> r;
            if (db_.execute("SELECT 1 FROM ALL_OBJECTS WHERE OWNER = :O AND OBJECT_NAME = :N AND "
                            "OBJECT_TYPE <> 'SYNONYM'",
                            &o)
                    ->next(r))
                break;
            std::vector<TextBind> b{{"O", owner, 128}, {"N", name, 128}};
            auto cur = db_.execute("SELECT TABLE_OWNER, TABLE_NAME FROM ALL_SYNONYMS WHERE SYNONYM_NAME = :N AND "
                                   "DB_LINK IS NULL AND (OWNER = :O" +
                                       std::string(publicToo ? " OR OWNER = 'PUBLIC'" : "") +
                                       ") ORDER BY DECODE(OWNER, 'PUBLIC', 1, 0)",
                                   &b);
            if (!cur->next(r) || !r[0] || !r[1])
                break;
            owner = *r[0];
            name = *r[1];
            publicToo = false;
        }
        auto rows = columnsOf(owner, name);
        if (rows.empty() && describeCode(typed, owner, name))
            return;
        if (rows.empty()) {
            // A view of the dictionary, or anything else a query names: the
            // columns as the statement's describe gives them.
            std::string quotedName = (parts.size() == 2 ? "\"" + owner + "\"." : std::string()) + "\"" + name + "\"";
            try {
                auto cur = db_.execute("SELECT * FROM " + quotedName + " WHERE 1 = 0");
                for (const ColumnDesc &c : cur->columns())
                    rows.push_back(describedColumn(c));
            } catch (const OraFailure &) {
                rows.clear();
            }
        }
        if (rows.empty()) {
            notFound();
            return;
        }
        // The name takes 41 places and the null mark 8; the type the rest
        // of the line.
        const size_t typeWidth = static_cast<size_t>(std::max(set_.lineSize - 52, 4));
        auto cell = [](std::string text, size_t width) {
            if (text.size() < width)
                text += std::string(width - text.size(), ' ');
            return text;
        };
        printLine(" " + cell("Name", 41) + " " + cell("Null?", 8) + " Type");
        printLine(" " + std::string(41, '-') + " " + std::string(8, '-') + " " + std::string(typeWidth, '-'));
        for (const auto &r : rows) {
            const std::string type = columnTypeText(r[2].value_or(""), r[3].value_or(""), r[4].value_or(""),
                                                    r[5].value_or(""), r[6].value_or(""), r[7].value_or(""));
            const std::string line =
                " " + cell(r[0].value_or(""), 41) + " " + cell(r[1].value_or("") == "N" ? "NOT NULL" : "", 8) + " " + type;
            printLine(rtrim(line));
        }
        printLine("");
    } catch (const OraFailure &f) {
        printLine("ERROR:");
        printLine(f.what());
        printLine("");
    }
}

void SqlPlus::variable(const std::string &args)
{
    auto listing = [&](const std::string &name) {
        printLine("\nvariable   " + name + "\ndatatype   " + variableTypes_[name]);
    };
    std::vector<std::string> w = words(args);
    if (w.empty()) {
        for (auto &[n, b] : variables_)
            listing(n);
        return;
    }
    TextBind b;
    b.name = upper(w[0]);
    std::string type;
    for (size_t k = 1; k < w.size(); ++k)
        type += (k > 1 ? " " : "") + upper(w[k]);
    if (type.empty()) {
        if (variables_.count(b.name))
            listing(b.name);
        else
            printLine("SP2-0553: Illegal variable name \"" + w[0] + "\".");
        return;
    }
    // The type's name and its length in parentheses, CHAR or BYTE after it.
    const size_t open = type.find('(');
    const std::string base = trim(type.substr(0, open));
    std::optional<long> length;
    std::string unit;
    if (open != std::string::npos) {
        const size_t close = type.find(')', open);
        const std::vector<std::string> inside =
            words(type.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        if (close == std::string::npos || inside.empty() || !isInteger(inside[0]) || inside.size() > 2 ||
            (inside.size() == 2 && inside[1] != "CHAR" && inside[1] != "BYTE") ||
            !trim(type.substr(close + 1)).empty())
            length = -1;
        else {
            length = std::strtol(inside[0].c_str(), nullptr, 10);
            if (inside.size() == 2)
                unit = " " + inside[1];
        }
    }
    const bool numeric = base == "NUMBER" || base == "BINARY_FLOAT" || base == "BINARY_DOUBLE";
    const bool sized = base == "CHAR" || base == "NCHAR" || base == "VARCHAR2" || base == "NVARCHAR2";
    const bool lob = base == "CLOB" || base == "NCLOB" || base == "REFCURSOR";
    const bool fits = (numeric || lob) ? !length : sized && (length ? *length > 0 : base.find("CHAR") == 0 || base == "NCHAR");
    if (!fits) {
        printLine("Usage: VAR[IABLE] [ <variable> [ NUMBER | CHAR | CHAR (n [CHAR|BYTE]) |");
        printLine("                    VARCHAR2 (n [CHAR|BYTE]) | NCHAR | NCHAR (n) |");
        printLine("                    NVARCHAR2 (n) | CLOB | NCLOB | REFCURSOR |");
        printLine("                    BINARY_FLOAT | BINARY_DOUBLE ] ]");
        return;
    }
    textLimits_.erase(b.name);
    if (numeric) {
        b.capacity = 130;
    } else if (sized) {
        // The buffer holds the longest text of that many characters, so that
        // a value too long arrives whole to be refused, never cut.
        const long declared = length.value_or(1);
        textLimits_[b.name] = {declared, base[0] == 'N' || unit == " CHAR"};
        b.capacity = static_cast<ub4>(declared * 4);
    } else {
        b.capacity = 32767;
    }
    b.refCursor = base == "REFCURSOR";
    b.clob = base == "CLOB" || base == "NCLOB";
    b.number = base == "NUMBER";
    if (numeric)
        numericVariables_.insert(b.name);
    else
        numericVariables_.erase(b.name);
    variableTypes_[b.name] = sized ? base + "(" + std::to_string(length.value_or(1)) + unit + ")" : base;
    variables_[b.name] = b;
}

void SqlPlus::printVariables(const std::string &args)
{
    std::vector<std::string> names = words(args);
    if (names.empty())
        for (auto &[n, b] : variables_)
            names.push_back(n);
    for (const std::string &raw : names) {
        std::string n = upper(raw[0] == ':' ? raw.substr(1) : raw);
        auto it = variables_.find(n);
        if (it == variables_.end()) {
            printLine("SP2-0552: Bind variable \"" + n + "\" not declared.");
            continue;
        }
        if (it->second.refCursor) {
            // A cursor is printed once: its rows are read to the end.
            std::shared_ptr<Cursor> cursor = std::move(it->second.cursor);
            it->second.cursor.reset();
            if (!cursor) {
                printLine("ERROR:");
                printLine("ORA-24338: statement handle not executed");
                printLine("");
                printLine("SP2-0625: Error printing variable \"" + n + "\"");
                continue;
            }
            showQuery(*cursor);
            continue;
        }
        const auto limit = textLimits_.find(n);
        // A CLOB shows as a LOB column does: as much as SET LONG says.
        const bool lob = variableTypes_[n] == "CLOB" || variableTypes_[n] == "NCLOB";
        ColumnDesc d{n, static_cast<ub2>(numericVariables_.count(n) ? SQLT_NUM : lob ? SQLT_CLOB : SQLT_CHR),
                     limit != textLimits_.end() ? static_cast<ub4>(limit->second.length) : it->second.capacity, 0, 0};
        QueryLayout layout(set_, {d}, activeColumns());
        printRows(layout.row({it->second.value}));
        print("\n");
    }
}

} // namespace vnsim::tools
