// Partitioned tables and indexes, index-organized tables: their clauses in
// CREATE TABLE and CREATE INDEX, and the partition maintenance of ALTER
// TABLE (that of ALTER INDEX is in ddl_index_partitions.cpp). The catalogue
// they write is described in partitions.h; rows are never moved, the bounds
// decide where they belong.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"
#include "engine/catalog/partitions.h"
#include "engine/sql/sql.h"

#include <algorithm>
#include <cstdio>

namespace vnsim {

namespace {

// Encoded bound values compare as Oracle orders partition bounds: values,
// then NULL, then MAXVALUE.
int compareBound(const std::string &a, const std::string &b)
{
    // Bound encodings rank as plain values (0), "N" for NULL (1) or "M" for MAXVALUE (2). Any
    // other encoding ranks as a value, "D" included. The lower rank sorts first, so ("t5", "M")
    // gives -1 and ("N", "t5") gives 1.
    auto rank = [](const std::string &v) { return v == "M" ? 2 : v == "N" ? 1 : 0; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    // Two NULLs, or two MAXVALUEs, are equal to each other.
    if (rank(a))
        return 0;
    // Values compare as byte strings, so the prefix decides first: every "b" (hex) value sorts
    // before every "t" (text) value. Within "t" the text compares byte by byte, so "t10" < "t9"
    // because '1' < '9'.
    return a < b ? -1 : a > b ? 1 : 0;
}

// A JSON string of a text.
std::string jsonText(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            // The escape already stands for the byte, so the plain append below is skipped.
            continue;
        }
        out += c;
    }
    return out + "\"";
}

} // namespace

// Compares position by position up to the shorter list, and the first difference decides. Lists
// that agree on their common length compare equal, whatever their lengths. Example: {"t1", "M"}
// against {"t1", "t5"} ties on the first, then "M" outranks the value, giving 1.
int compareBounds(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (int c = compareBound(a[i], b[i]))
            return c;
    return 0;
}

// Each method and each composite pairing has a minimum s_.version(). An unknown method, an
// unlisted pairing or a version below the threshold all fail with 922. HASH as the top method
// allows no subpartitioning, since its subSince stays -1.
void DdlRunner::checkPartitionMethod(const std::string &method, const std::string &subMethod)
{
    const int v = s_.version();
    // RANGE is allowed from 80000, HASH from 80100 and LIST from 90000. Any other method gets -1
    // and always fails.
    int since = method == "RANGE" ? 80000 : method == "HASH" ? 80100 : method == "LIST" ? 90000 : -1;
    if (since < 0 || v < since)
        fail(922);
    // Simple partitioning needs no further check.
    if (subMethod.empty())
        return;
    int subSince = -1;
    // Under RANGE, HASH subpartitions are allowed from 80100, LIST from 90200 and RANGE from
    // 110000. Under LIST all three are allowed from 110000.
    if (method == "RANGE")
        subSince = subMethod == "HASH" ? 80100 : subMethod == "LIST" ? 90200 : subMethod == "RANGE" ? 110000 : -1;
    else if (method == "LIST")
        subSince = subMethod == "HASH" || subMethod == "LIST" || subMethod == "RANGE" ? 110000 : -1;
    if (subSince < 0 || v < subSince)
        fail(922);
}

// Reads one PARTITION or SUBPARTITION clause into a spec. The method it must obey comes from the
// scheme: s.method for partitions, s.subMethod when sub is set. p.at keeps the token index of the
// keyword, so insertPartition can report duplicate names and bad bound counts at the clause.
DdlRunner::PartitionSpec DdlRunner::parsePartitionSpec(const PartitionScheme &s, bool sub)
{
    PartitionSpec p;
    p.at = p_;
    expectKw(sub ? "SUBPARTITION" : "PARTITION");
    // The name is optional. An identifier counts as a name only when it is none of the keywords
    // that may open the rest of the clause, so "PARTITION TABLESPACE ts" gives an unnamed
    // partition.
    if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isKw("VALUES") && !isKw("TABLESPACE") &&
        !isKw("PCTFREE") && !isKw("PCTUSED") && !isKw("INITRANS") && !isKw("MAXTRANS") && !isKw("STORAGE") &&
        !isKw("LOGGING") && !isKw("NOLOGGING") && !isKw("COMPRESS") && !isKw("NOCOMPRESS") &&
        !isKw("SUBPARTITIONS") && !isKw("OVERFLOW"))
        p.name = name();
    const std::string &method = sub ? s.subMethod : s.method;
    // A range partition must be written VALUES LESS THAN. A missing VALUES, or VALUES not followed
    // by LESS, fails with 14311 before expectKw runs.
    if (method == "RANGE") {
        if (!isKw("VALUES"))
            fail(14311);
        // Steps over VALUES, which isKw only looked at.
        ++p_;
        if (!isKw("LESS"))
            fail(14311);
        expectKw("LESS");
        expectKw("THAN");
    } else if (method == "LIST") {
        // A list partition needs VALUES without LESS; either mistake fails with 14310.
        if (!acceptKw("VALUES"))
            fail(14310);
        if (isKw("LESS"))
            fail(14310);
    } else if (isKw("VALUES")) {
        // HASH, like any method other than RANGE and LIST, takes no bound, so VALUES here is 922.
        fail(922);
    }
    // Each value is stored as a pair. The first half is the SQL that tr_.expression produced. The
    // second is the source text from the first token's start to the end of the last consumed
    // token, which becomes HIGH_VALUE. MAXVALUE and DEFAULT keep the keyword's token text in both
    // halves.
    if (method == "RANGE" || method == "LIST") {
        p.hasValues = true;
        expectOp("(");
        do {
            size_t from = p_;
            if (acceptKw("MAXVALUE") || acceptKw("DEFAULT")) {
                p.values.push_back({t_[from].text, t_[from].text});
                continue;
            }
            std::string sql = tr_.expression(p_, nullptr);
            p.values.push_back(
                {sql, text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos)});
        } while (acceptOp(","));
        expectOp(")");
    }
    // Physical attributes, LOB storage and OVERFLOW may come in any order and any number of times.
    // The loop ends at the first token none of them takes.
    for (;;) {
        parsePhysicalAttributes(t_, p_, p.attrs);
        if (acceptKw("LOB")) {
            skipLobStorage();
        } else if (acceptKw("OVERFLOW")) {
            std::string overflow = "{}";
            parsePhysicalAttributes(t_, p_, overflow);
        } else {
            break;
        }
    }
    // Only a top-level partition may carry subpartitions. It may give a parenthesised list when
    // the scheme is composite. Or it may give SUBPARTITIONS n, which fails with 922 unless the
    // subpartitions are HASH and n is a number.
    if (!sub) {
        if (!s.subMethod.empty() && isOp("(")) {
            ++p_;
            do
                p.subs.push_back(parsePartitionSpec(s, true));
            while (acceptOp(","));
            expectOp(")");
        } else if (acceptKw("SUBPARTITIONS")) {
            if (s.subMethod != "HASH" || cur().kind != Token::Number)
                fail(922);
            // 0 here means no count was given; insertPartition then falls back to the scheme's
            // count.
            p.subCount = std::atoi(t_[p_++].text.c_str());
            if (acceptKw("STORE")) {
                expectKw("IN");
                expectOp("(");
                // The STORE IN list is consumed and not kept.
                skipListItem(t_, p_);
                expectOp(")");
            }
        }
    }
    return p;
}

// Parses what follows PARTITION BY: the method and key columns, then optional subpartitioning with
// its count or template. After that comes either a hash count or a list of partition specs. The
// scheme is returned to the caller, which records it later through recordPartitions.
DdlRunner::PartitionScheme DdlRunner::parsePartitioning(const TableDef &def)
{
    PartitionScheme s;
    // Each key must name a column of def. An unknown one fails with 904 at that key, quoted as
    // written.
    auto keyList = [&](std::vector<std::string> &keys) {
        expectOp("(");
        do {
            size_t at = p_;
            std::string k = name();
            if (std::none_of(def.cols.begin(), def.cols.end(), [&](const ColDef &c) { return c.name == k; }))
                failAt(at, 904, {"\"" + k + "\""});
            keys.push_back(k);
        } while (acceptOp(","));
        expectOp(")");
    };
    if (isKw("REFERENCE") || isKw("SYSTEM"))
        throw unimplemented("PARTITION BY " + cur().text);
    // Only an identifier is taken as the method. Anything else leaves it empty, which fails just
    // below with 922 without consuming the token.
    s.method = cur().kind == Token::Ident ? t_[p_++].text : "";
    if (s.method != "RANGE" && s.method != "LIST" && s.method != "HASH")
        fail(922);
    keyList(s.keys);
    // List partitioning has exactly one key; two or more fail with 14304.
    if (s.method == "LIST" && s.keys.size() != 1)
        fail(14304);
    if (isKw("INTERVAL"))
        throw unimplemented("interval partitioning");
    // The subpartition method is not checked here. checkPartitionMethod does that below, once both
    // methods are known.
    if (acceptKw("SUBPARTITION")) {
        expectKw("BY");
        s.subMethod = cur().kind == Token::Ident ? t_[p_++].text : "";
        keyList(s.subKeys);
        if (s.subMethod == "LIST" && s.subKeys.size() != 1)
            fail(14304);
        if (acceptKw("SUBPARTITIONS")) {
            if (cur().kind != Token::Number)
                fail(922);
            // A later SUBPARTITION TEMPLATE count replaces this one.
            s.subCount = std::atoi(t_[p_++].text.c_str());
            if (acceptKw("STORE")) {
                expectKw("IN");
                expectOp("(");
                skipListItem(t_, p_);
                expectOp(")");
            }
        }
        // SUBPARTITION TEMPLATE is either a bare count of hash subpartitions or a list of specs.
        // insertPartition later copies the list into each partition that lists no subpartitions of
        // its own.
        if (acceptKw("SUBPARTITION")) {
            expectKw("TEMPLATE");
            if (cur().kind == Token::Number) {
                s.subCount = std::atoi(t_[p_++].text.c_str());
            } else {
                expectOp("(");
                do
                    s.subTemplate.push_back(parsePartitionSpec(s, true));
                while (acceptOp(","));
                expectOp(")");
            }
        }
    }
    // Runs after the whole subpartition clause, so a bad pairing is reported only after all of it
    // has been parsed.
    checkPartitionMethod(s.method, s.subMethod);
    // HASH with PARTITIONS n makes n unnamed specs without bounds. insertPartition later names
    // each one SYS_P followed by its object id. An n outside 1..65535 fails with 922.
    if (s.method == "HASH" && acceptKw("PARTITIONS")) {
        if (cur().kind != Token::Number)
            fail(922);
        int n = std::atoi(cur().text.c_str());
        if (n < 1 || n > 65535)
            fail(922);
        ++p_;
        s.parts.resize(size_t(n));
        if (acceptKw("STORE")) {
            expectKw("IN");
            expectOp("(");
            std::vector<std::string> ts;
            do
                ts.push_back(name());
            while (acceptOp(","));
            expectOp(")");
            // Tablespaces are handed out round-robin: five partitions STORE IN (A, B) get A, B, A,
            // B, A.
            for (size_t i = 0; i < s.parts.size(); ++i)
                s.parts[i].attrs = "{\"tablespace\":\"" + ts[i % ts.size()] + "\"}";
        }
        return s;
    }
    // Otherwise a parenthesised list of specs follows. HASH written with explicit partitions also
    // takes this path.
    expectOp("(");
    do
        s.parts.push_back(parsePartitionSpec(s, false));
    while (acceptOp(","));
    expectOp(")");
    return s;
}

// Consumes the table clauses after the column list, filling attrs and org, until AS, CLUSTER, ';'
// or the end of the text. The index-organized options check org.indexOrganized when they are met.
// So ORGANIZATION INDEX must come before PCTTHRESHOLD, INCLUDING, OVERFLOW and MAPPING TABLE, or
// they fail with 922.
void DdlRunner::tableClauses(const TableDef &def, std::string &attrs, TableOrganization &org)
{
    for (;;) {
        // Physical attributes are read at the top of every pass, so they may sit between any of
        // the other clauses.
        parsePhysicalAttributes(t_, p_, attrs);
        if (acceptKw("ORGANIZATION")) {
            if (acceptKw("INDEX")) {
                // Index organization needs version 80000 or later.
                if (s_.version() < 80000)
                    fail(922);
                org.indexOrganized = true;
            } else if (acceptKw("EXTERNAL")) {
                throw unimplemented("external tables");
            } else {
                // The only other organization accepted is HEAP; anything else fails with 922.
                expectKw("HEAP", 922);
            }
        } else if (acceptKw("PCTTHRESHOLD")) {
            if (!org.indexOrganized || cur().kind != Token::Number)
                fail(922);
            int v = std::atoi(cur().text.c_str());
            // PCTTHRESHOLD must be 1..50. The token's text is kept, not the parsed number.
            if (v < 1 || v > 50)
                fail(922);
            org.pctThreshold = t_[p_++].text;
        } else if (acceptKw("INCLUDING")) {
            if (!org.indexOrganized)
                fail(922);
            size_t at = p_;
            org.including = name();
            // INCLUDING must name a column of def, else 904 at the name.
            if (std::none_of(def.cols.begin(), def.cols.end(), [&](const ColDef &c) { return c.name == org.including; }))
                failAt(at, 904, {"\"" + org.including + "\""});
        } else if (acceptKw("OVERFLOW")) {
            if (!org.indexOrganized)
                fail(922);
            org.overflow = true;
            parsePhysicalAttributes(t_, p_, org.overflowAttrs);
        } else if (isKw("MAPPING") && isKw("TABLE", 1)) {
            // MAPPING TABLE needs index organization and version 90000 or later.
            if (!org.indexOrganized || s_.version() < 90000)
                fail(922);
            org.mapping = true;
            // isKw only looked ahead, so both words are skipped here.
            p_ += 2;
        } else if (isKw("PARTITION") && isKw("BY", 1)) {
            // A table takes one PARTITION BY. A second one, or an older version, fails with 922.
            if (s_.version() < 80000 || org.partitioned())
                fail(922);
            p_ += 2;
            org.part = parsePartitioning(def);
        } else if (acceptKw("LOB")) {
            if (s_.version() < 80000)
                fail(922);
            org.lobs.push_back(parseLobStorage(def));
        } else if (isKw("AS") || isKw("CLUSTER") || cur().kind == Token::End || isOp(";")) {
            return;
        } else if (isKw("COMPRESS") || isKw("NOCOMPRESS") || isKw("NOPARALLEL")) {
            // These single-word clauses are skipped without effect.
            ++p_;
        } else if (acceptOp("(")) {
            // A parenthesised group is skipped as one list item, up to its closing parenthesis.
            skipListItem(t_, p_);
            expectOp(")");
        } else {
            // Clauses the simulator does not keep (NESTED TABLE ... STORE AS,
            // ENABLE / DISABLE ... of other kinds) pass as before.
            ++p_;
        }
    }
}

// Takes one more than the highest object id and inserts a placeholder row for it, so the next call
// sees a larger maximum. Without that insert, two partitions made in one statement would get the
// same id.
int64_t DdlRunner::reserveObjectId()
{
    // Partitions have object ids of their own, taken from the same sequence.
    auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
    int64_t id = std::atoll(r[0][0].c_str());
    db().rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created) VALUES (?1, 'SYS', 'vn$partition', "
              "'NONE', ?2)",
              {std::to_string(id), catalogNow()});
    return id;
}

// Writes one partition (parent empty) or one subpartition (parent names its partition) of object
// objectId at the given position. It checks the name, encodes the bound, checks list values
// against siblings and merges inherited attributes. Then it inserts the row and, for a composite
// partition, makes its subpartitions by recursion.
void DdlRunner::insertPartition(int64_t objectId, const TableDef &def, const PartitionScheme &s, const PartitionSpec &p,
                                const std::string &parent, int position)
{
    const bool sub = !parent.empty();
    const std::string &method = sub ? s.subMethod : s.method;
    const std::vector<std::string> &keys = sub ? s.subKeys : s.keys;
    int64_t partId = reserveObjectId();
    // An unnamed spec is named SYS_P or SYS_SUBP followed by the new part id, e.g. SYS_P1234 for
    // id 1234.
    std::string name = p.name.empty() ? std::string(sub ? "SYS_SUBP" : "SYS_P") + std::to_string(partId) : p.name;
    const std::string id = std::to_string(objectId);
    // Partition names are unique across the object's partitions, and subpartition names across all
    // of its subpartitions, not only those of one parent. A clash fails with 14013 or 14159 at the
    // clause.
    if (!db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND name = ?2 AND ((?3 = 'S' AND parent "
                   "<> '') OR (?3 = 'P' AND parent = ''))",
                   {id, name, sub ? "S" : "P"})
             .empty())
        failAt(p.at, sub ? 14159 : 14013);
    std::vector<std::string> bound;
    std::string high;
    // A range bound needs one value per key. With two keys, three values fail with 14017 and one
    // value fails with 14018.
    if (method == "RANGE") {
        if (p.values.size() > keys.size())
            failAt(p.at, 14017);
        if (p.values.size() < keys.size())
            failAt(p.at, 14018);
    }
    for (size_t i = 0; i < p.values.size(); ++i) {
        const auto &[sql, written] = p.values[i];
        std::string shown = written;
        // MAXVALUE is encoded "M" and is allowed only for RANGE (14310 otherwise). DEFAULT is
        // encoded "D" and is allowed only for LIST (936 otherwise).
        if (sql == "MAXVALUE" || sql == "DEFAULT") {
            if (sql == "MAXVALUE" && method != "RANGE")
                failAt(p.at, 14310);
            if (sql == "DEFAULT" && method != "LIST")
                fail(936);
            bound.push_back(sql == "MAXVALUE" ? "M" : "D");
        } else {
            // The i-th range value belongs to the i-th key; every list value belongs to the single
            // list key.
            const std::string &key = keys[method == "RANGE" ? i : 0];
            const ColDef *col = nullptr;
            for (const ColDef &c : def.cols)
                if (c.name == key)
                    col = &c;
            // The bound in the key column's type, evaluated once.
            const bool date = col->t.type == type::Date || col->t.type == type::Timestamp;
            // The value is converted through vn_col to the key column's declared type. It is then
            // read back as its SQLite type and hex, plus a formatted text for DATE and TIMESTAMP
            // keys. An invalid value thus fails the way storing it in that column would.
            std::string q = "SELECT typeof(x), hex(x)" +
                            std::string(date ? ", vn_to_char(x, 'YYYY-MM-DD HH24:MI:SS')" : "") +
                            " FROM (SELECT vn_col(" + sql + ", " + sqlString(typeSpec(col->t, "\"" + def.owner + "\".\"" + def.name + "\".\"" + key + "\"")) + ") AS x)";
            // Prepared directly on the connection, so the error text can be read after a failing
            // step.
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(s_.db(), q.c_str(), -1, &st, nullptr) != SQLITE_OK)
                throw unimplemented(sqlite3_errmsg(s_.db()));
            int rc = sqlite3_step(st);
            std::vector<std::string> r;
            if (rc == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const unsigned char *v = sqlite3_column_text(st, c);
                    r.push_back(v ? reinterpret_cast<const char *>(v) : "");
                }
            // The message is read before the statement is finalized.
            std::string msg = sqlite3_errmsg(s_.db());
            sqlite3_finalize(st);
            if (rc != SQLITE_ROW) {
                // A message beginning "ORA-" is rethrown as that error, so "ORA-12345: text" gives
                // OraError(12345, ...). Any other message becomes unimplemented.
                if (msg.rfind("ORA-", 0) == 0)
                    throw OraError(std::atoi(msg.c_str() + 4), msg);
                throw unimplemented(msg);
            }
            // SQL NULL becomes "N". Text becomes "t" plus its bytes, decoded from the hex pairs,
            // so "4142" gives "tAB". Every other type keeps its hex after "b".
            if (r[0] == "null")
                bound.push_back("N");
            else if (r[0] == "text") {
                std::string raw;
                for (size_t k = 0; k + 1 < r[1].size(); k += 2)
                    raw += char(std::stoi(r[1].substr(k, 2), nullptr, 16));
                bound.push_back("t" + raw);
            } else
                bound.push_back("b" + r[1]);
            // A date or timestamp that came back as a blob is shown in Oracle's HIGH_VALUE literal
            // form, built from the formatted text. All other values keep the text as written.
            if (date && r[0] == "blob")
                shown = col->t.type == type::Date
                            ? "TO_DATE(' " + r[2] + "', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')"
                            : "TIMESTAMP' " + r[2] + "'";
        }
        // Shown values are joined with ", ", e.g. "10, MAXVALUE".
        high += (high.empty() ? "" : ", ") + shown;
    }
    // Each value of the new list partition is compared with every encoded value of its siblings
    // under the same parent. A match fails with 14312, naming the value as written and the
    // sibling. Two DEFAULTs clash the same way, since both encode to "D".
    if (method == "LIST") {
        // A value lives in one partition (or subpartition of the same partition).
        for (auto &other : db().rows("SELECT name, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2",
                                     {id, parent}))
            for (auto &v : db().rows("SELECT value FROM json_each(?1)", {other[1]}))
                for (size_t i = 0; i < bound.size(); ++i)
                    if (v[0] == bound[i])
                        throw oraError(14312, {p.values[i].second, other[0]});
    }
    // Built with the same escaping as boundJson, so boundOf reads the values back unchanged.
    std::string json = "[";
    for (size_t i = 0; i < bound.size(); ++i) {
        std::string v;
        for (char ch : bound[i])
            v += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
        json += (i ? "," : "") + std::string("\"") + v + "\"";
    }
    json += "]";
    // A subpartition takes its partition's segment attributes where it
    // names none of its own.
    const std::string attrs =
        !sub ? p.attrs
             : db().rows("SELECT json_patch(coalesce((SELECT json_group_object(j.key, j.value) FROM "
                         "\"vn$partitions\" q, json_each(q.attrs) j WHERE q.object_id = ?1 AND q.parent = '' AND "
                         "q.name = ?2 AND j.key IN ('tablespace', 'pct_free', 'pct_used', 'ini_trans', 'max_trans', "
                         "'initial', 'next', 'minextents', 'maxextents', 'pctincrease', 'freelists', "
                         "'freelist_groups', 'buffer_pool', 'logging', 'compression')), '{}'), ?3)",
                         {id, parent, p.attrs.empty() ? "{}" : p.attrs})[0][0];
    // With the partition's {"tablespace":"A","pct_free":10} and the subpartition's own
    // {"tablespace":"B"}, attrs becomes {"tablespace":"B","pct_free":10}. high_value keeps the
    // shown text and bound the encoded array.
    db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, attrs) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
              {id, std::to_string(partId), name, parent, std::to_string(position), high, json, attrs});
    // Subpartitions are made only for a top-level partition of a composite scheme; the recursive
    // calls below stop here.
    if (sub || s.subMethod.empty())
        return;
    // Subpartitions: as written, else the template, else a count of hash
    // subpartitions, else one that takes every value.
    std::vector<PartitionSpec> subs = p.subs;
    // Template names get the partition's name and an underscore in front, so template SP1 under
    // partition P1 gives P1_SP1. at is reset to 0, so errors for these specs are reported at the
    // first token.
    if (subs.empty() && !s.subTemplate.empty())
        for (PartitionSpec t : s.subTemplate) {
            t.name = name + "_" + t.name;
            t.at = 0;
            subs.push_back(t);
        }
    // The partition's own SUBPARTITIONS count wins over the scheme's.
    int count = p.subCount ? p.subCount : s.subCount;
    // With nothing written and no template, HASH gets count subpartitions (at least one), so
    // SUBPARTITIONS 4 gives four SYS_SUBP ones. RANGE gets one MAXVALUE subpartition and LIST one
    // DEFAULT subpartition, so every value of the partition has a place.
    if (subs.empty()) {
        PartitionSpec one;
        if (s.subMethod == "RANGE")
            one.values.push_back({"MAXVALUE", "MAXVALUE"});
        else if (s.subMethod == "LIST")
            one.values.push_back({"DEFAULT", "DEFAULT"});
        subs.assign(s.subMethod == "HASH" ? size_t(std::max(count, 1)) : 1, one);
    }
    std::vector<std::string> previous;
    // Subpartitions are numbered 1..n in the order written.
    for (size_t i = 0; i < subs.size(); ++i)
        insertPartition(objectId, def, s, subs[i], name, int(i) + 1);
    // Range subpartitions must rise strictly by position. Each bound, read back in array order,
    // must compare above the one before, else 14037 names the subpartition out of order.
    if (s.subMethod == "RANGE")
        for (auto &r : db().rows("SELECT name, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 "
                                 "ORDER BY position",
                                 {id, name})) {
            std::vector<std::string> b;
            for (auto &v : db().rows("SELECT value FROM json_each(?1) ORDER BY key", {r[1]}))
                b.push_back(v[0]);
            if (!previous.empty() && compareBounds(b, previous) <= 0)
                throw oraError(14037, {"\"" + r[0] + "\""});
            previous = b;
        }
}

// Records the partitioning of object objectId. One vn$partobjs row holds the method, keys and
// locality, replacing any earlier row for that id. Then each top-level partition goes in at
// positions 1..n through insertPartition, which also makes its subpartitions.
void DdlRunner::recordPartitions(int64_t objectId, const TableDef &def, const PartitionScheme &s,
                                 const std::string &kind, const std::string &locality)
{
    db().rows("INSERT OR REPLACE INTO \"vn$partobjs\"(object_id, kind, method, keys, sub_method, sub_keys, locality) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
              {std::to_string(objectId), kind, s.method, joinCols(s.keys, false), s.subMethod,
               joinCols(s.subKeys, false), locality});
    for (size_t i = 0; i < s.parts.size(); ++i)
        insertPartition(objectId, def, s, s.parts[i], "", int(i) + 1);
    // Only range partitions need ordered bounds.
    if (s.method != "RANGE")
        return;
    std::vector<std::string> previous;
    // Each bound must compare strictly above the one before it. A first partition of MAXVALUE
    // followed by any second fails with 14037 naming the second, since "M" is never below
    // anything.
    for (auto &r : db().rows("SELECT name, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' "
                             "ORDER BY position",
                             {std::to_string(objectId)})) {
        std::vector<std::string> b;
        for (auto &v : db().rows("SELECT value FROM json_each(?1) ORDER BY key", {r[1]}))
            b.push_back(v[0]);
        if (!previous.empty() && compareBounds(b, previous) <= 0)
            throw oraError(14037, {"\"" + r[0] + "\""});
        previous = b;
    }
}

// Stores the subpartition template and count in the vn$partobjs attrs, under $.template and
// $.subcount. loadScheme reads them back for partitions added later. It must run after
// recordPartitions, whose INSERT OR REPLACE makes the row this UPDATE changes.
void DdlRunner::recordSubpartitionTemplate(int64_t tableId, const PartitionScheme &s)
{
    // Each subpartition as written: its name, its values (the SQL and the
    // text), the bound's text and its attributes.
    std::string json = "[";
    for (size_t i = 0; i < s.subTemplate.size(); ++i) {
        const PartitionSpec &t = s.subTemplate[i];
        std::string values, high;
        for (const auto &[sql, text] : t.values) {
            // Each value is a two-element array [sql, text].
            values += (values.empty() ? "" : ",") + std::string("[") + jsonText(sql) + "," + jsonText(text) + "]";
            high += (high.empty() ? "" : ", ") + text;
        }
        json += (i ? "," : "") + std::string("{\"name\":") + jsonText(t.name) + ",\"values\":[" + values +
                "],\"high\":" + jsonText(high) + ",\"attrs\":" + (t.attrs.empty() ? "{}" : t.attrs) + "}";
    }
    json += "]";
    // json(?2) stores the template as a JSON array rather than as a string holding JSON. The count
    // is bound as text.
    db().rows("UPDATE \"vn$partobjs\" SET attrs = json_set(coalesce(attrs, '{}'), '$.template', json(?2), "
              "'$.subcount', ?3) WHERE object_id = ?1",
              {std::to_string(tableId), json, std::to_string(s.subCount)});
}

void DdlRunner::createTablePartitions(const std::string &owner, const std::string &tname, int64_t id,
                                      const TableDef &def, const TableOrganization &org)
{
    (void)owner;
    (void)tname;
    // Partitions come first, so the vn$partobjs row exists when the template is added to it.
    recordPartitions(id, def, org.part, "TABLE", "");
    if (!org.part.subMethod.empty())
        recordSubpartitionTemplate(id, org.part);
}

// Turns a new table into an index-organized one. Its primary key index takes the IOT attributes
// and the table's own physical attributes, and the table is marked IOT. OVERFLOW and MAPPING TABLE
// each add a companion table object with a storage table of its own.
void DdlRunner::createIndexOrganization(const std::string &owner, const std::string &tname, int64_t id,
                                        const TableOrganization &org)
{
    // The table's segment is its primary key index ('IOT - TOP'), which takes
    // the physical attributes written for the table.
    auto pk = db().rows("SELECT index_name FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 AND "
                        "type = 'P'",
                        {owner, tname});
    // The table's attributes are read before any update here changes them.
    auto tab = db().rows("SELECT attrs FROM \"vn$objects\" WHERE object_id = ?1", {std::to_string(id)});
    std::string attrs = tab.empty() || tab[0][0].empty() ? "{}" : tab[0][0];
    // The primary key index gets index_kind, a pct_threshold (50 when none was written) and the
    // column id of the INCLUDING column (NULL when none matches). With no primary key the bound
    // index name is empty.
    db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), json_object('index_kind', "
              "'IOT - TOP', 'pct_threshold', ?3, 'include_column', (SELECT column_id FROM \"vn$columns\" WHERE "
              "owner = ?1 AND table_name = ?5 AND name = ?4))) WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
              {owner, pk.empty() ? "" : pk[0][0], org.pctThreshold.empty() ? "50" : org.pctThreshold, org.including,
               tname});
    // json_patch(?3, existing) lets the index's own attributes win over the table's where both set
    // a key.
    db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(?3, coalesce(attrs, '{}')) WHERE owner = ?1 AND name = "
              "?2 AND type = 'INDEX'",
              {owner, pk.empty() ? "" : pk[0][0], attrs});
    // The table itself is marked IOT. markIndexesUnusable tests this mark and leaves such tables
    // alone.
    db().rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.iot_type', 'IOT') WHERE "
              "object_id = ?1",
              {std::to_string(id)});
    // A companion is a TABLE object named the prefix plus the table's object id, e.g.
    // SYS_IOT_OVER_5001 for id 5001. Its attrs carry its iot_type and the IOT's name. It also gets
    // an SQLite table holding only a row id column.
    auto companion = [&](const std::string &prefix, const std::string &iotType, const std::string &a) {
        std::string n = prefix + std::to_string(id);
        int64_t cid = newObject(owner, n, "TABLE");
        db().rows("UPDATE \"vn$objects\" SET attrs = json_set(?2, '$.iot_type', ?3, '$.iot_name', ?4) WHERE "
                  "object_id = ?1",
                  {std::to_string(cid), a, iotType, tname});
        db().exec("CREATE TABLE " + quoteIdent(storeName(owner, n)) + " (\"vn$rid\" INTEGER PRIMARY KEY AUTOINCREMENT)");
    };
    if (org.overflow)
        companion("SYS_IOT_OVER_", "IOT_OVERFLOW", org.overflowAttrs);
    if (org.mapping)
        companion("SYS_IOT_MAP_", "IOT_MAPPING", "{}");
}

} // namespace vnsim

namespace vnsim {

// Decodes a stored bound into the JSON array's elements in array order; ORDER BY key sorts by
// element index.
std::vector<std::string> boundOf(Db &d, const std::string &json)
{
    std::vector<std::string> out;
    for (auto &v : d.rows("SELECT value FROM json_each(?1) ORDER BY key", {json}))
        out.push_back(v[0]);
    return out;
}

namespace {

// The inverse of boundOf: {"tA\"B", "M"} becomes ["tA\"B","M"].
std::string boundJson(const std::vector<std::string> &values)
{
    std::string json = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        std::string v;
        for (char ch : values[i])
            v += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
        json += (i ? "," : "") + std::string("\"") + v + "\"";
    }
    return json + "]";
}

// Oracle's text of one recorded bound value (for bounds made by SPLIT and
// MERGE rather than written).
std::string boundText(Db &d, const std::string &v)
{
    // "M", "D" and "N" map back to their keywords, and text values become SQL string literals.
    if (v == "M")
        return "MAXVALUE";
    if (v == "D")
        return "DEFAULT";
    if (v == "N")
        return "NULL";
    if (v[0] == 't')
        return sqlString(v.substr(1));
    // A blob encoding whose hex begins 44 is shown as a TO_DATE literal of its formatted text.
    // Other blobs are shown through vn_to_char.
    if (v.size() > 3 && v.substr(1, 2) == "44")
        return "TO_DATE(' " + d.rows("SELECT vn_to_char(X'" + v.substr(1) + "', 'YYYY-MM-DD HH24:MI:SS')")[0][0] +
               "', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')";
    return d.rows("SELECT vn_to_char(X'" + v.substr(1) + "')")[0][0];
}

// Oracle's HIGH_VALUE text of a list partition's recorded values.
std::string listHighValue(Db &d, const std::vector<std::string> &values)
{
    // Joins the texts with ", ", so {"tA", "N"} gives the string literal for A, then NULL.
    std::string high;
    for (const std::string &v : values)
        high += (high.empty() ? "" : ", ") + boundText(d, v);
    return high;
}

// The recorded bound and HIGH_VALUE text of two list partitions (or
// subpartitions) merged into one: their values together, or DEFAULT alone
// when either was the default.
void mergedListBound(Db &d, const std::string &first, const std::string &second, std::string &bound,
                     std::string &high)
{
    // {"tA"} and {"tB"} give {"tA","tB"}. {"tA"} and {"D"} give {"D"} and a HIGH_VALUE of DEFAULT.
    std::vector<std::string> all = boundOf(d, first), more = boundOf(d, second);
    all.insert(all.end(), more.begin(), more.end());
    if (std::find(all.begin(), all.end(), "D") != all.end())
        all = {"D"};
    bound = boundJson(all);
    high = listHighValue(d, all);
}

// The values of list partition `part` (`mine`) without those `taken` from
// it: ORA-14313 for a value it does not have (`shown` holds their texts),
// `emptyError` when none would remain.
std::vector<std::string> listRemainder(const std::vector<std::string> &mine, const std::vector<std::string> &taken,
                                       const std::vector<std::pair<std::string, std::string>> &shown,
                                       const std::string &part, int emptyError)
{
    // Mine {"t1","t2","t3"} less {"t2"} gives {"t1","t3"}. Less {"t4"} fails with 14313, naming
    // the written value. Less all three fails with emptyError.
    for (size_t i = 0; i < taken.size(); ++i)
        if (std::find(mine.begin(), mine.end(), taken[i]) == mine.end())
            throw oraError(14313, {i < shown.size() ? shown[i].second : taken[i], part});
    std::vector<std::string> rest;
    for (const std::string &m : mine)
        if (std::find(taken.begin(), taken.end(), m) == taken.end())
            rest.push_back(m);
    if (rest.empty())
        throw oraError(emptyError);
    return rest;
}

} // namespace

// Renames a partition (sub false) or a subpartition of object id. It returns false when the object
// has none of that kind named from. The new name must be free among all the object's partitions
// and subpartitions, else 14263 for a subpartition and 14082 for a partition.
bool renamePartition(Db d, const std::string &id, const std::string &from, const std::string &to, bool sub)
{
    if (d.rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND name = ?2 AND " + kPartOrSub,
               {id, from, sub ? "S" : "P"})
            .empty())
        return false;
    if (!d.rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND name = ?2", {id, to}).empty())
        throw oraError(sub ? 14263 : 14082);
    d.rows("UPDATE \"vn$partitions\" SET name = ?3 WHERE object_id = ?1 AND name = ?2", {id, from, to});
    // A partition's subpartitions refer to it by name, so their parent follows the rename. Without
    // this they would belong to no partition.
    if (!sub)
        d.rows("UPDATE \"vn$partitions\" SET parent = ?3 WHERE object_id = ?1 AND parent = ?2", {id, from, to});
    return true;
}

// Rebuilds the recorded scheme of an object: methods and keys from vn$partobjs, plus the template
// and count that recordSubpartitionTemplate stored. An object with no row gives an empty scheme,
// which callers test through method.empty().
DdlRunner::PartitionScheme DdlRunner::loadScheme(int64_t objectId)
{
    PartitionScheme s;
    auto r = db().rows("SELECT method, keys, coalesce(sub_method, ''), coalesce(sub_keys, '') FROM \"vn$partobjs\" "
                       "WHERE object_id = ?1",
                       {std::to_string(objectId)});
    if (r.empty())
        return s;
    s.method = r[0][0];
    s.keys = splitList(r[0][1]);
    s.subMethod = r[0][2];
    s.subKeys = splitList(r[0][3]);
    // The subpartitions a new partition gets.
    const std::string id = std::to_string(objectId);
    auto count = db().rows("SELECT coalesce(json_extract(attrs, '$.subcount'), 0) FROM \"vn$partobjs\" WHERE "
                           "object_id = ?1",
                           {id});
    // A missing count reads as 0, meaning none.
    s.subCount = std::atoi(count[0][0].c_str());
    for (auto &t : db().rows("SELECT json_extract(j.value, '$.name'), json_extract(j.value, '$.values'), "
                             "json_extract(j.value, '$.attrs') FROM \"vn$partobjs\" k, json_each(k.attrs, "
                             "'$.template') j WHERE k.object_id = ?1 ORDER BY j.key",
                             {id})) {
        // Each template entry comes back as a spec with its name, attributes ({} when none) and
        // [sql, text] value pairs in order. hasValues is set when it has any values.
        PartitionSpec spec;
        spec.name = t[0];
        spec.attrs = t[2].empty() ? "{}" : t[2];
        for (auto &v : db().rows("SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?1) "
                                 "ORDER BY key",
                                 {t[1]}))
            spec.values.push_back({v[0], v[1]});
        spec.hasValues = !spec.values.empty();
        s.subTemplate.push_back(spec);
    }
    return s;
}

// Creates the partitions of local index indexId on table tableId. specs is either empty, leaving
// every index partition to syncLocalIndexes, or holds one spec per table partition in position
// order. Any other count fails with 14024.
void DdlRunner::createLocalIndex(int64_t indexId, int64_t tableId, const std::vector<PartitionSpec> &specs)
{
    const std::string tid = std::to_string(tableId), iid = std::to_string(indexId);
    auto parts = db().rows("SELECT part_id, name FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' ORDER BY "
                           "position",
                           {tid});
    if (!specs.empty() && specs.size() != parts.size())
        throw oraError(14024);
    PartitionScheme t = loadScheme(tableId);
    // The index copies the table's methods and keys, and $.table_id ties it to the table for
    // syncLocalIndexes.
    db().rows("INSERT OR REPLACE INTO \"vn$partobjs\"(object_id, kind, method, keys, sub_method, sub_keys, locality, "
              "attrs) VALUES (?1, 'INDEX', ?2, ?3, ?4, ?5, 'LOCAL', json_object('table_id', ?6))",
              {iid, t.method, joinCols(t.keys, false), t.subMethod, joinCols(t.subKeys, false), tid});
    // Partitions named as written, else as the table's; linked to the
    // table's partition they index.
    for (size_t i = 0; i < specs.size(); ++i) {
        // Rows go in with position 0 and an empty bound. syncLocalIndexes below fills these from
        // the table partition named in $.table_part.
        std::string n = specs[i].name.empty() ? parts[i][1] : specs[i].name;
        int64_t id = reserveObjectId();
        db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, attrs) "
                  "VALUES (?1, ?2, ?3, '', 0, '', '[]', json_set(?4, '$.table_part', ?5))",
                  {iid, std::to_string(id), n, specs[i].attrs, parts[i][0]});
        auto subs = db().rows("SELECT part_id FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 ORDER BY "
                              "position",
                              {tid, parts[i][1]});
        // Written subpartitions pair with the table's by order. Those beyond the shorter list are
        // not written, and syncLocalIndexes makes any still missing.
        for (size_t k = 0; k < specs[i].subs.size() && k < subs.size(); ++k) {
            int64_t sid = reserveObjectId();
            db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, "
                      "attrs) VALUES (?1, ?2, ?3, ?4, 0, '', '[]', json_set(?5, '$.table_part', ?6))",
                      {iid, std::to_string(sid), specs[i].subs[k].name, n, specs[i].subs[k].attrs, subs[k][0]});
        }
    }
    syncLocalIndexes(tableId);
}

// Brings every local index of the table in line with the table's partitions after a change. Index
// partitions are matched to table partitions by $.table_part, and missing ones are created. All
// take the table partition's position, HIGH_VALUE and bound. Those whose table partition is gone
// are deleted with their subpartitions.
void DdlRunner::syncLocalIndexes(int64_t tableId)
{
    const std::string tid = std::to_string(tableId);
    for (auto &ix : db().rows("SELECT object_id FROM \"vn$partobjs\" WHERE kind = 'INDEX' AND locality = 'LOCAL' AND "
                              "json_extract(attrs, '$.table_id') = CAST(?1 AS INTEGER)",
                              {tid})) {
        const std::string iid = ix[0];
        // A std::function, so follow can call itself for the subpartitions of each top-level
        // partition.
        std::function<void(const std::string &, const std::string &)> follow = [&](const std::string &tableParent,
                                                                                    const std::string &indexParent) {
            auto rows = db().rows("SELECT part_id, name, position, high_value, bound FROM \"vn$partitions\" WHERE "
                                  "object_id = ?1 AND parent = ?2 ORDER BY position",
                                  {tid, tableParent});
            std::vector<std::string> kept;
            for (auto &tp : rows) {
                auto have = db().rows("SELECT name FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 AND "
                                      "json_extract(attrs, '$.table_part') = CAST(?3 AS INTEGER)",
                                      {iid, indexParent, tp[0]});
                std::string n;
                if (have.empty()) {
                    // A new table partition: an index partition of its name.
                    int64_t id = reserveObjectId();
                    // A new index partition takes the table partition's name. If that name is
                    // already used anywhere in the index, it gets SYS_P or SYS_SUBP plus its new
                    // id instead.
                    n = tp[1];
                    if (!db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND name = ?2",
                                   {iid, n})
                             .empty())
                        n = (indexParent.empty() ? "SYS_P" : "SYS_SUBP") + std::to_string(id);
                    db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, "
                              "bound, attrs) VALUES (?1, ?2, ?3, ?4, 0, '', '[]', json_object('table_part', "
                              "CAST(?5 AS INTEGER)))",
                              {iid, std::to_string(id), n, indexParent, tp[0]});
                } else {
                    n = have[0][0];
                }
                // Position, HIGH_VALUE and bound are copied every time, so splits, merges and
                // drops that renumber the table show up in the index.
                db().rows("UPDATE \"vn$partitions\" SET position = ?4, high_value = ?5, bound = ?6 WHERE object_id = "
                          "?1 AND parent = ?2 AND name = ?3",
                          {iid, indexParent, n, tp[2], tp[3], tp[4]});
                kept.push_back(tp[0]);
                // Only the top level recurses, as subpartitions have no children.
                if (indexParent.empty())
                    follow(tp[1], n);
            }
            // Index partitions whose table partition went go with it.
            for (auto &gone : db().rows("SELECT name FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 AND "
                                        "json_extract(attrs, '$.table_part') NOT IN (SELECT part_id FROM "
                                        "\"vn$partitions\" WHERE object_id = ?3)",
                                        {iid, indexParent, tid})) {
                // Children go first, then the partition itself, so a top-level index partition
                // deleted here takes its subpartitions with it.
                db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2", {iid, gone[0]});
                db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 AND name = ?3",
                          {iid, indexParent, gone[0]});
            }
        };
        follow("", "");
    }
}

// Marks a table's indexes unusable after rows left it; globalOnly spares local indexes.
// Index-organized tables are skipped.
void markIndexesUnusable(Db d, const std::string &owner, const std::string &table, bool globalOnly)
{
    if (!d.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE' AND "
                "json_extract(attrs, '$.iot_type') IS NOT NULL",
                {owner, table})
             .empty())
        return;
    for (auto &ix : d.rows("SELECT o.object_id, k.locality FROM \"vn$objects\" o LEFT JOIN \"vn$partobjs\" k ON "
                           "k.object_id = o.object_id AND k.kind = 'INDEX' WHERE o.type = 'INDEX' AND o.table_name = "
                           "?2 AND " + indexTableOwnerSql("o") + " = ?1",
                           {owner, table})) {
        if (globalOnly && ix[1] == "LOCAL")
            continue;
        // Where the locality reads empty, the flag goes on the index object. Otherwise it goes on
        // every partition and subpartition row of the index.
        if (ix[1].empty())
            d.rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.unusable', 'Y') WHERE "
                   "object_id = ?1",
                   {ix[0]});
        else
            d.rows("UPDATE \"vn$partitions\" SET attrs = json_set(coalesce(attrs, '{}'), '$.unusable', 'Y') WHERE "
                   "object_id = ?1",
                   {ix[0]});
    }
}

void markLocalIndexPartitions(Db d, const std::string &tablePartId, bool unusable)
{
    d.rows(std::string("UPDATE \"vn$partitions\" SET attrs = ") +
               (unusable ? "json_set(coalesce(attrs, '{}'), '$.unusable', 'Y')" : "json_remove(attrs, '$.unusable')") +
               " WHERE json_extract(attrs, '$.table_part') = CAST(?1 AS INTEGER) AND object_id IN (SELECT object_id "
               "FROM \"vn$partobjs\" WHERE kind = 'INDEX' AND locality = 'LOCAL')",
           {tablePartId});
}

// Parses one partition-maintenance clause of ALTER TABLE and leaves the work in action, which runs
// later. Syntax errors fail at once. Checks against the catalogue (names, counts, bounds, rows)
// happen when action runs. Most actions that change partitions end with syncLocalIndexes, so local
// indexes follow the table.
void DdlRunner::alterTablePartition(const std::string &owner, const std::string &tname, std::function<void()> &action)
{
    size_t verbAt = p_;
    std::string verb = t_[p_++].text;
    // SUBPARTITION or SUBPARTITIONS after the verb selects the subpartition form of the verb.
    bool sub = isKw("SUBPARTITION") || isKw("SUBPARTITIONS");
    auto tdef = s_.table(owner, tname);
    // Reported two tokens before the verb.
    if (!tdef || tdef->kind != "TABLE")
        failAt(verbAt - 2, 942);
    const TableDef def = *tdef;
    const int64_t tableId = def.objectId;
    const std::string tid = std::to_string(tableId);
    PartitionScheme scheme = loadScheme(tableId);
    // A table without a recorded scheme is not partitioned, which fails with 14501.
    if (scheme.method.empty())
        fail(14501);
    const std::string table = def.sqlName();
    // Builds the SQL condition that selects a partition's or subpartition's rows from its bounds;
    // 2149 when there is no such partition.
    auto rowsOf = [this, tableId](const std::string &n, bool s) {
        auto c = partitionCondition(s_.db(), tableId, n, s, [](const std::string &col) { return quoteIdent(col); });
        if (!c)
            throw oraError(2149);
        return *c;
    };
    // A partition's row (position, high_value, bound, attrs, part_id); empty
    // when the table has none of that name.
    auto findPart = [this, tid](const std::string &n) {
        auto r = db().rows("SELECT position, high_value, bound, attrs, part_id FROM \"vn$partitions\" WHERE object_id "
                           "= ?1 AND parent = '' AND name = ?2",
                           {tid, n});
        return r.empty() ? std::vector<std::string>{} : r[0];
    };
    // Like findPart, but a missing partition fails with 2149.
    auto partRow = [findPart](const std::string &n) {
        auto r = findPart(n);
        if (r.empty())
            throw oraError(2149);
        return r;
    };
    // The bound of the partition at a position (empty when there is none).
    auto boundAt = [this, tid](int pos) {
        auto r = db().rows("SELECT bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND position = ?2",
                           {tid, std::to_string(pos)});
        return r.empty() ? std::string() : r[0][0];
    };
    // The subpartitions of a partition (high_value, bound, attrs) in order.
    auto subsOf = [this, tid](const std::string &n) {
        return db().rows("SELECT high_value, bound, attrs FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 "
                         "ORDER BY position",
                         {tid, n});
    };
    // A partition SPLIT or MERGE makes, with a new object id (and a SYS_P
    // name when none was given) and copies of the subpartitions it inherits.
    auto addPart = [this, tid](std::string n, int pos, const std::string &high, const std::string &bound,
                               const std::string &attrs) {
        int64_t id = reserveObjectId();
        if (n.empty())
            n = "SYS_P" + std::to_string(id);
        if (!db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2", {tid, n})
                 .empty())
            throw oraError(14013);
        db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, "
                  "attrs) VALUES (?1, ?2, ?3, '', ?4, ?5, ?6, ?7)",
                  {tid, std::to_string(id), n, std::to_string(pos), high, bound, attrs});
        return n;
    };
    // Copies the given subpartition rows under parent with new ids, SYS_SUBP names and positions
    // 1..n. They keep their HIGH_VALUE, bound and attributes.
    auto copySubs = [this, tid](const std::string &parent, const std::vector<std::vector<std::string>> &subs) {
        int k = 0;
        for (auto &sp : subs) {
            int64_t sid = reserveObjectId();
            db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, "
                      "attrs) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                      {tid, std::to_string(sid), "SYS_SUBP" + std::to_string(sid), parent, std::to_string(++k), sp[0],
                       sp[1], sp[2]});
        }
    };
    // UPDATE [GLOBAL] INDEXES: indexes always follow here.
    auto indexClauses = [this] {
        while (acceptKw("UPDATE") || acceptKw("GLOBAL") || acceptKw("INDEXES"))
            ;
    };
    // Moves every top-level position at or after from by the amount by: +1 opens a gap, -1 closes
    // one. With five partitions, shift(4, 1) moves 4 and 5 to 5 and 6.
    auto shift = [this, tid](int from, int by) {
        db().rows("UPDATE \"vn$partitions\" SET position = position + ?3 WHERE object_id = ?1 AND parent = '' AND "
                  "position >= ?2",
                  {tid, std::to_string(from), std::to_string(by)});
    };
    // A subpartition leaves its partition; the later ones move up.
    auto removeSub = [this, tid](const std::string &parent, const std::string &n, int pos) {
        db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 AND name = ?3", {tid, parent, n});
        db().rows("UPDATE \"vn$partitions\" SET position = position - 1 WHERE object_id = ?1 AND parent = ?2 AND "
                  "position > ?3",
                  {tid, parent, std::to_string(pos)});
    };
    // Deletes a partition and its subpartitions in one statement; positions are left to shift.
    auto removePart = [this, tid](const std::string &n) {
        db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND (parent = ?2 OR (parent = '' AND name = "
                  "?2))",
                  {tid, n});
    };
    // PARTITION p [attrs] of SPLIT ... INTO and MERGE ... INTO: no bound.
    PartitionScheme bare = scheme;
    // HASH makes parsePartitionSpec refuse VALUES, and with no subMethod it reads no subpartition
    // list.
    bare.method = "HASH";
    bare.subMethod.clear();
    // ADD PARTITION appends after the last position. The former last bound is read before the
    // insert, since afterwards the new partition would be last.
    if (verb == "ADD") {
        if (sub)
            throw unimplemented("ADD SUBPARTITION");
        PartitionSpec spec = parsePartitionSpec(scheme, false);
        indexClauses();
        end();
        action = [=, this]() mutable {
            auto last = db().rows("SELECT coalesce(max(position), 0), (SELECT bound FROM \"vn$partitions\" WHERE "
                                  "object_id = ?1 AND parent = '' ORDER BY position DESC LIMIT 1) FROM "
                                  "\"vn$partitions\" WHERE object_id = ?1 AND parent = ''",
                                  {tid});
            int pos = std::atoi(last[0][0].c_str()) + 1;
            // A list table with a DEFAULT partition has no value left to give, which fails with
            // 14323.
            if (scheme.method == "LIST" &&
                !db().rows("SELECT 1 FROM \"vn$partitions\" p, json_each(p.bound) j WHERE p.object_id = ?1 AND "
                           "p.parent = '' AND j.value = 'D'",
                           {tid})
                     .empty())
                throw oraError(14323);
            // The table's default attributes under what the clause names.
            spec.attrs = db().rows("SELECT json_patch(coalesce((SELECT json_extract(attrs, '$.defaults') FROM "
                                   "\"vn$partobjs\" WHERE object_id = ?1 AND kind = 'TABLE'), '{}'), ?2)",
                                   {tid, spec.attrs.empty() ? "{}" : spec.attrs})[0][0];
            // The bound is encoded and written first. For range it is then compared with the
            // former last, so adding after a MAXVALUE partition always fails with 14074.
            insertPartition(tableId, def, scheme, spec, "", pos);
            if (scheme.method == "RANGE") {
                Db d(s_.db());
                if (pos > 1 && compareBounds(boundOf(d, boundAt(pos)), boundOf(d, last[0][1])) <= 0)
                    throw oraError(14074);
            }
            syncLocalIndexes(tableId);
        };
        return;
    }
    // DROP and TRUNCATE share their parsing. UPDATE sets updateIndexes. DROP or REUSE STORAGE,
    // INVALIDATE and GLOBAL INDEXES are accepted without effect.
    if (verb == "DROP" || verb == "TRUNCATE") {
        ++p_;
        size_t nameAt = p_;
        std::string n = name();
        bool updateIndexes = false;
        for (;;) {
            if (acceptKw("UPDATE"))
                updateIndexes = true;
            else if (!(acceptKw("DROP") || acceptKw("REUSE") || acceptKw("STORAGE") || acceptKw("INVALIDATE") ||
                       acceptKw("GLOBAL") || acceptKw("INDEXES")))
                break;
        }
        end();
        action = [=, this] {
            // Rows leaving the table leave global index entries behind.
            auto leavesEntries = [&](const std::string &cond) {
                // Global indexes are marked only when UPDATE INDEXES was not written and the
                // partition actually holds rows.
                if (!updateIndexes && !db().rows("SELECT 1 FROM " + table + " WHERE " + cond + " LIMIT 1").empty())
                    markIndexesUnusable(db(), def.owner, def.name, true);
            };
            std::string cond;
            try {
                // A missing partition is reported at its name.
                cond = rowsOf(n, sub);
            } catch (const OraError &) {
                failAt(nameAt, 2149);
            }
            // Enabled foreign keys of other tables that reference this table block both verbs with
            // 2266. Self-references and disabled keys do not.
            if (!db().rows("SELECT 1 FROM \"vn$constraints\" c JOIN \"vn$constraints\" k ON k.owner = c.r_owner AND "
                           "k.name = c.r_name WHERE c.type = 'R' AND k.table_owner = ?1 AND k.table_name = ?2 AND NOT "
                           "(c.table_owner = ?1 AND c.table_name = ?2) AND NOT EXISTS (SELECT 1 FROM "
                           "\"vn$consstate\" s WHERE s.owner = c.owner AND s.name = c.name AND s.status = "
                           "'DISABLED')",
                           {def.owner, def.name})
                     .empty())
                throw oraError(2266);
            // DROP SUBPARTITION fails with 14206 for HASH, and with 14629 for the last
            // subpartition of a partition. Otherwise its rows are deleted and the later
            // subpartitions move up.
            if (verb == "DROP" && sub) {
                // Hash subpartitions go only by COALESCE; a partition keeps one.
                if (scheme.subMethod == "HASH")
                    throw oraError(14206);
                auto at = db().rows("SELECT parent, position FROM \"vn$partitions\" WHERE object_id = ?1 AND parent "
                                    "<> '' AND name = ?2",
                                    {tid, n});
                auto count = db().rows("SELECT count(*) FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2",
                                       {tid, at[0][0]});
                if (count[0][0] == "1")
                    throw oraError(14629);
                leavesEntries(cond);
                db().exec("DELETE FROM " + table + " WHERE " + cond);
                removeSub(at[0][0], n, std::atoi(at[0][1].c_str()));
                syncLocalIndexes(tableId);
                return;
            }
            if (verb == "DROP") {
                // DROP PARTITION fails with 14255 for HASH, and with 14083 for the table's last
                // partition.
                if (scheme.method == "HASH")
                    throw oraError(14255);
                auto count = db().rows("SELECT count(*) FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ''",
                                       {tid});
                if (count[0][0] == "1")
                    throw oraError(14083);
            }
            leavesEntries(cond);
            // TRUNCATE ends after deleting the rows; the partition stays.
            db().exec("DELETE FROM " + table + " WHERE " + cond);
            if (verb == "DROP") {
                // The position is read before the row goes, then the later partitions move down:
                // dropping 2 of 4 leaves 1, 2, 3.
                int pos = std::atoi(partRow(n)[0].c_str());
                removePart(n);
                shift(pos + 1, -1);
                syncLocalIndexes(tableId);
            }
        };
        return;
    }
    if (verb == "RENAME") {
        ++p_;
        size_t nameAt = p_;
        std::string from = name();
        expectKw("TO");
        std::string to = name();
        end();
        action = [=, this] {
            // renamePartition does the checks; false means no such name, reported at the old name.
            if (!renamePartition(db(), tid, from, to, sub))
                failAt(nameAt, 2149);
        };
        return;
    }
    // MOVE and MODIFY take one of four forms: ADD or DROP VALUES of a list partition, ADD
    // SUBPARTITION, COALESCE SUBPARTITION, or attributes with index options. The first and last
    // forms share the action below.
    if (verb == "MOVE" || verb == "MODIFY") {
        ++p_;
        size_t nameAt = p_;
        std::string n = name();
        std::string attrs = "{}";
        std::vector<PartitionSpec> values; // MODIFY PARTITION p ADD | DROP VALUES (...)
        bool addValues = false, dropValues = false, keepIndexes = false;
        std::string localIndexes; // UNUSABLE | REBUILD [UNUSABLE] LOCAL INDEXES

        // The values are parsed like a list bound into a spec named vn$values. Only a list
        // partition takes them, else 14310.
        if (verb == "MODIFY" && (isKw("ADD") || isKw("DROP")) && isKw("VALUES", 1)) {
            if (scheme.method != "LIST" || sub)
                fail(14310);
            addValues = isKw("ADD");
            dropValues = !addValues;
            ++p_;
            PartitionScheme s2 = scheme;
            PartitionSpec v;
            expectKw("VALUES");
            expectOp("(");
            do {
                size_t from = p_;
                std::string sql = tr_.expression(p_, nullptr);
                v.values.push_back({sql, text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos)});
            } while (acceptOp(","));
            expectOp(")");
            v.name = "vn$values";
            values.push_back(v);
        } else if (verb == "MODIFY" && !sub && isKw("ADD") && isKw("SUBPARTITION", 1)) {
            ++p_;
            if (scheme.subMethod.empty())
                fail(14253);
            PartitionSpec spec = parsePartitionSpec(scheme, true);
            indexClauses();
            end();
            // ADD SUBPARTITION appends after the partition's last subpartition. As for ADD
            // PARTITION, the former last bound is read first.
            action = [=, this] {
                if (findPart(n).empty())
                    failAt(nameAt, 2149);
                auto last = db().rows("SELECT coalesce(max(position), 0), (SELECT bound FROM \"vn$partitions\" WHERE "
                                      "object_id = ?1 AND parent = ?2 ORDER BY position DESC LIMIT 1) FROM "
                                      "\"vn$partitions\" WHERE object_id = ?1 AND parent = ?2",
                                      {tid, n});
                const int pos = std::atoi(last[0][0].c_str()) + 1;
                // A DEFAULT list subpartition leaves no value for another, which fails with 14621.
                if (scheme.subMethod == "LIST" &&
                    !db().rows("SELECT 1 FROM \"vn$partitions\" p, json_each(p.bound) j WHERE p.object_id = ?1 AND "
                               "p.parent = ?2 AND j.value = 'D'",
                               {tid, n})
                         .empty())
                    throw oraError(14621);
                insertPartition(tableId, def, scheme, spec, n, pos);
                // A new range subpartition must bound above the former last, or it fails with
                // 14074.
                if (scheme.subMethod == "RANGE" && pos > 1) {
                    Db d(s_.db());
                    auto mine = db().rows("SELECT bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 "
                                          "AND position = ?3",
                                          {tid, n, std::to_string(pos)});
                    if (compareBounds(boundOf(d, mine[0][0]), boundOf(d, last[0][1])) <= 0)
                        throw oraError(14074);
                }
                syncLocalIndexes(tableId);
            };
            return;
        } else if (verb == "MODIFY" && !sub && isKw("COALESCE") && isKw("SUBPARTITION", 1)) {
            p_ += 2;
            indexClauses();
            end();
            action = [=, this] {
                if (findPart(n).empty())
                    failAt(nameAt, 2149);
                // COALESCE SUBPARTITION works only on HASH subpartitioning (14259), and a
                // partition keeps at least one subpartition (14286). The last one by position is
                // removed.
                if (scheme.subMethod != "HASH")
                    throw oraError(14259);
                auto last = db().rows("SELECT name, position FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = "
                                      "?2 ORDER BY position DESC LIMIT 1",
                                      {tid, n});
                if (last.empty() || last[0][1] == "1")
                    throw oraError(14286);
                // The rows of the last hash subpartition hash into the others.
                removeSub(n, last[0][0], std::atoi(last[0][1].c_str()));
                syncLocalIndexes(tableId);
            };
            return;
        } else if (verb == "MODIFY" && (isKw("ADD") || isKw("COALESCE"))) {
            throw unimplemented("MODIFY PARTITION " + cur().text);
        } else {
            // Attributes and index options may alternate. A later UNUSABLE or REBUILD LOCAL
            // INDEXES replaces an earlier one.
            for (;;) {
                parsePhysicalAttributes(t_, p_, attrs);
                if (isKw("UNUSABLE") && isKw("LOCAL", 1) && isKw("INDEXES", 2)) {
                    p_ += 3;
                    localIndexes = "UNUSABLE";
                    continue;
                }
                if (isKw("REBUILD") && isKw("UNUSABLE", 1) && isKw("LOCAL", 2) && isKw("INDEXES", 3)) {
                    p_ += 4;
                    localIndexes = "REBUILD";
                    continue;
                }
                // An online move, like UPDATE INDEXES, keeps the indexes in step.
                if (acceptKw("UPDATE") || acceptKw("ONLINE")) {
                    keepIndexes = true;
                    continue;
                }
                if (acceptKw("GLOBAL") || acceptKw("INDEXES") || acceptKw("UNUSABLE") || acceptKw("REBUILD") ||
                    acceptKw("LOCAL") || acceptKw("ALLOCATE") || acceptKw("DEALLOCATE") || acceptKw("UNUSED"))
                    continue;
                break;
            }
        }
        end();
        action = [=, this] {
            // kPartOrSub with 'S' or 'P' picks subpartitions or partitions.
            auto r = db().rows("SELECT attrs, bound, high_value, part_id FROM \"vn$partitions\" WHERE object_id = ?1 "
                               "AND name = ?2 AND " + kPartOrSub,
                               {tid, n, sub ? "S" : "P"});
            if (r.empty())
                failAt(nameAt, 2149);
            // A composite partition has no segment to move: its
            // subpartitions do.
            if (verb == "MOVE" && !sub && !scheme.subMethod.empty())
                throw oraError(14257);
            // The moved rows get new addresses: the entries pointing at them
            // are stale.
            if (verb == "MOVE" && !keepIndexes) {
                // Stale entries are marked first, so REBUILD UNUSABLE LOCAL INDEXES written with
                // MOVE clears the local marks just set.
                markLocalIndexPartitions(db(), r[0][3], true);
                markIndexesUnusable(db(), def.owner, def.name, true);
            }
            if (!localIndexes.empty())
                markLocalIndexPartitions(db(), r[0][3], localIndexes == "UNUSABLE");
            if (!addValues && !dropValues) {
                // Attributes are merged into the existing ones, and keys written replace the same
                // keys.
                db().rows("UPDATE \"vn$partitions\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE object_id "
                          "= ?1 AND name = ?2",
                          {tid, n, attrs});
                return;
            }
            // The values evaluated as a partition of a scratch object.
            PartitionSpec v = values[0];
            // The values are encoded by insertPartition as a list partition of object -1, read
            // back and deleted. They thus get the same type conversion and encoding as a real
            // bound.
            v.name = "vn$probe";
            insertPartition(-1, def, scheme, v, "", 0);
            Db d(s_.db());
            auto pr = db().rows("SELECT bound FROM \"vn$partitions\" WHERE object_id = -1");
            db().exec("DELETE FROM \"vn$partitions\" WHERE object_id = -1");
            std::vector<std::string> mine = boundOf(d, r[0][1]), given = boundOf(d, pr[0][0]);
            std::vector<std::string> result;
            // ADD VALUES: a value already in any partition, this one included, fails with 14312
            // naming it as written. Otherwise the values are appended.
            if (addValues) {
                for (size_t i = 0; i < given.size(); ++i)
                    for (auto &o : db().rows("SELECT p.name FROM \"vn$partitions\" p, json_each(p.bound) j WHERE "
                                             "p.object_id = ?1 AND p.parent = '' AND j.value = ?2",
                                             {tid, given[i]}))
                        throw oraError(14312, {v.values[i].second, o[0]});
                result = mine;
                result.insert(result.end(), given.begin(), given.end());
            } else {
                // DROP VALUES keeps the remainder. A value the partition lacks fails with 14313,
                // and dropping all of them fails with 14083.
                result = listRemainder(mine, given, v.values, n, 14083);
            }
            // HIGH_VALUE is rebuilt from the encodings, in boundText's forms rather than as
            // written.
            std::string high = listHighValue(d, result);
            // The bound is replaced before the rows are checked, so partitionPosition judges them
            // against the new list.
            db().rows("UPDATE \"vn$partitions\" SET bound = ?3, high_value = ?4 WHERE object_id = ?1 AND parent = '' AND "
                      "name = ?2",
                      {tid, n, boundJson(result), high});
            // Rows of the values dropped would belong to no partition.
            if (dropValues &&
                !db().rows("SELECT 1 FROM " + table + " WHERE (" +
                           partitionPosition(s_.db(), tableId, false,
                                             [](const std::string &c) { return quoteIdent(c); }) +
                           ") IS NULL LIMIT 1")
                     .empty())
                throw oraError(14518);
            // Local index partitions take the new bound and HIGH_VALUE.
            syncLocalIndexes(tableId);
        };
        return;
    }
    // COALESCE PARTITION works only on HASH (14259). The last partition by position goes with its
    // subpartitions, unless it is the only one (14083).
    if (verb == "COALESCE") {
        if (sub)
            throw unimplemented("COALESCE SUBPARTITION");
        ++p_;
        end();
        action = [=, this] {
            if (scheme.method != "HASH")
                throw oraError(14259);
            auto last = db().rows("SELECT name, position FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' "
                                  "ORDER BY position DESC LIMIT 1",
                                  {tid});
            if (last[0][1] == "1")
                throw oraError(14083);
            removePart(last[0][0]);
            syncLocalIndexes(tableId);
        };
        return;
    }
    // A subpartition's row (parent, position, high_value, bound, attrs);
    // empty when there is none of that name.
    auto findSub = [this, tid](const std::string &n) {
        auto r = db().rows("SELECT parent, position, high_value, bound, attrs FROM \"vn$partitions\" WHERE object_id "
                           "= ?1 AND parent <> '' AND name = ?2",
                           {tid, n});
        return r.empty() ? std::vector<std::string>{} : r[0];
    };
    // A subpartition SPLIT or MERGE makes, at a position of its partition.
    auto addSub = [this, tid](std::string n, const std::string &parent, int pos, const std::string &high,
                              const std::string &bound, const std::string &attrs) {
        int64_t id = reserveObjectId();
        if (n.empty())
            n = "SYS_SUBP" + std::to_string(id);
        if (!db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND parent <> '' AND name = ?2", {tid, n})
                 .empty())
            throw oraError(14159);
        db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, "
                  "attrs) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                  {tid, std::to_string(id), n, parent, std::to_string(pos), high, bound, attrs});
    };
    auto shiftSubs = [this, tid](const std::string &parent, int from, int by) {
        db().rows("UPDATE \"vn$partitions\" SET position = position + ?4 WHERE object_id = ?1 AND parent = ?2 AND "
                  "position >= ?3",
                  {tid, parent, std::to_string(from), std::to_string(by)});
    };
    // The bound values of SPLIT: AT (...) for range, VALUES (...) for list.
    auto splitValues = [this, sub](const std::string &method) {
        // HASH has no split point: 14206 for subpartitions, 14255 for partitions.
        PartitionSpec at;
        if (method == "RANGE")
            expectKw("AT");
        else if (method == "LIST")
            expectKw("VALUES");
        else
            fail(sub ? 14206 : 14255);
        expectOp("(");
        do {
            size_t from = p_;
            if (method == "RANGE" && acceptKw("MAXVALUE")) {
                at.values.push_back({"MAXVALUE", "MAXVALUE"});
                continue;
            }
            std::string sql = tr_.expression(p_, nullptr);
            at.values.push_back({sql, text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos)});
        } while (acceptOp(","));
        expectOp(")");
        return at;
    };
    // INTO (two partitions or subpartitions without bounds), when written.
    auto splitInto = [this](const PartitionScheme &bareScheme, bool subs) {
        std::vector<PartitionSpec> into;
        if (acceptKw("INTO")) {
            expectOp("(");
            do
                into.push_back(parsePartitionSpec(bareScheme, subs));
            while (acceptOp(","));
            expectOp(")");
            // INTO needs exactly two specs (14080). Without INTO the list is empty, and the
            // actions fill in two unnamed ones.
            if (into.size() != 2)
                fail(14080);
        }
        return into;
    };
    PartitionScheme bareSub = scheme;
    // HASH keeps VALUES out of the INTO specs.
    bareSub.subMethod = "HASH";
    if (verb == "SPLIT" && sub) {
        // SPLIT SUBPARTITION s AT | VALUES (...) INTO (SUBPARTITION a, SUBPARTITION b):
        // the first takes the values given (the lower range), the second the rest.
        ++p_;
        size_t nameAt = p_;
        std::string n = name();
        if (scheme.subMethod.empty())
            fail(14253);
        PartitionSpec at = splitValues(scheme.subMethod);
        std::vector<PartitionSpec> into = splitInto(bareSub, true);
        indexClauses();
        end();
        action = [=, this] {
            auto old = findSub(n);
            if (old.empty())
                failAt(nameAt, 2149);
            const std::string parent = old[0];
            const int pos = std::atoi(old[1].c_str());
            std::vector<PartitionSpec> two = into;
            // Unnamed halves get SYS_SUBP names from insertPartition or addSub.
            two.resize(2);
            // removeSub moves later subpartitions up by one, and shifting them by two then leaves
            // positions pos and pos+1 free. With 1, 2, 3 and 2 split, 3 goes to 2 and then to 4.
            removeSub(parent, n, pos);
            shiftSubs(parent, pos, 2);
            Db d(s_.db());
            const std::vector<std::string> oldBound = boundOf(d, old[3]);
            PartitionSpec first = two[0];
            first.values = at.values;
            first.hasValues = true;
            // The old subpartition's attributes, with the first half's own over them.
            first.attrs = db().rows("SELECT json_patch(?1, ?2)", {old[4], first.attrs})[0][0];
            insertPartition(tableId, def, scheme, first, parent, pos);
            auto firstRow = db().rows("SELECT bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 AND "
                                      "position = ?3",
                                      {tid, parent, std::to_string(pos)});
            const std::vector<std::string> firstBound = boundOf(d, firstRow[0][0]);
            std::vector<std::string> rest = oldBound;
            // A range split point must lie below the old bound and above the previous
            // subpartition's, else 14080. The second half keeps the old bound and HIGH_VALUE.
            if (scheme.subMethod == "RANGE") {
                auto prev = db().rows("SELECT bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 AND "
                                      "position = ?3",
                                      {tid, parent, std::to_string(pos - 1)});
                if (compareBounds(firstBound, oldBound) >= 0 ||
                    (!prev.empty() && compareBounds(firstBound, boundOf(d, prev[0][0])) <= 0))
                    throw oraError(14080);
            } else if (oldBound != std::vector<std::string>{"D"}) {
                // A DEFAULT subpartition gives values and stays DEFAULT.
                rest = listRemainder(oldBound, firstBound, at.values, n, 14080);
            }
            // For list, the second half's HIGH_VALUE is rebuilt from the values left. A DEFAULT
            // subpartition keeps "D".
            const std::string high = scheme.subMethod == "RANGE" ? old[2] : listHighValue(d, rest);
            const std::string attrs = db().rows("SELECT json_patch(?1, ?2)", {old[4], two[1].attrs})[0][0];
            addSub(two[1].name, parent, pos + 1, high, boundJson(rest), attrs);
            syncLocalIndexes(tableId);
        };
        return;
    }
    if (verb == "MERGE" && sub) {
        // MERGE SUBPARTITIONS a, b INTO SUBPARTITION c: two of one partition,
        // range ones next to each other.
        ++p_;
        size_t nameAt = p_;
        std::string a = name();
        expectOp(",");
        std::string b = name();
        PartitionSpec into;
        if (acceptKw("INTO"))
            into = parsePartitionSpec(bareSub, true);
        indexClauses();
        end();
        action = [=, this] {
            // HASH subpartitions are not merged (14206). Both must belong to one partition, and
            // range ones must be neighbours, else 14274.
            if (scheme.subMethod == "HASH")
                throw oraError(14206);
            auto ra = findSub(a), rb = findSub(b);
            if (ra.empty() || rb.empty())
                failAt(nameAt, 2149);
            const int pa = std::atoi(ra[1].c_str()), pb = std::atoi(rb[1].c_str());
            if (ra[0] != rb[0] || (scheme.subMethod == "RANGE" && std::abs(pa - pb) != 1))
                throw oraError(14274);
            // A range merge keeps the bound of the higher one; a list merge joins both value sets.
            auto &hi = pa < pb ? rb : ra;
            Db d(s_.db());
            std::string bound = hi[3], high = hi[2];
            if (scheme.subMethod == "LIST")
                mergedListBound(d, ra[3], rb[3], bound, high);
            const std::string parent = ra[0];
            // The higher one goes first, then the lower, then one slot reopens at the lower
            // position. Merging 2 and 3 of 1..4 leaves 4 at 3 and the new subpartition at 2.
            removeSub(parent, pa < pb ? b : a, std::max(pa, pb));
            removeSub(parent, pa < pb ? a : b, std::min(pa, pb));
            shiftSubs(parent, std::min(pa, pb), 1);
            addSub(into.name, parent, std::min(pa, pb), high, bound, into.attrs);
            syncLocalIndexes(tableId);
        };
        return;
    }
    // SPLIT PARTITION puts the first half, with the split values, at the old position. The second
    // half takes the old bound (range) or the remaining values (list) just after it.
    if (verb == "SPLIT") {
        ++p_;
        size_t nameAt = p_;
        std::string n = name();
        PartitionSpec at = splitValues(scheme.method);
        std::vector<PartitionSpec> into = splitInto(bare, false);
        indexClauses();
        end();
        action = [=, this] {
            auto old = findPart(n);
            if (old.empty())
                failAt(nameAt, 2149);
            int pos = std::atoi(old[0].c_str());
            // Read before removePart deletes them.
            auto subs = subsOf(n);
            std::vector<PartitionSpec> two = into;
            two.resize(2);
            removePart(n);
            // Later partitions move up one, and with pos freed by the removal, pos and pos+1 are
            // open. Splitting 2 of 1..4 puts 3 and 4 at 4 and 5.
            shift(pos + 1, 1);
            Db d(s_.db());
            std::vector<std::string> oldBound = boundOf(d, old[2]);
            // The first partition takes the split values, the second the rest.
            PartitionSpec first = two[0];
            first.values = at.values;
            first.hasValues = true;
            PartitionScheme s2 = scheme;
            // Without subMethod, insertPartition makes no subpartitions for the first half; both
            // halves get copies below.
            s2.subMethod.clear();
            insertPartition(tableId, def, s2, first, "", pos);
            auto firstRow = db().rows("SELECT name, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' "
                                      "AND position = ?2",
                                      {tid, std::to_string(pos)});
            std::vector<std::string> firstBound = boundOf(d, firstRow[0][1]), rest;
            if (scheme.method == "RANGE") {
                std::string prev = boundAt(pos - 1);
                // The split point must lie below the old bound and above the previous partition's,
                // else 14080.
                if (compareBounds(firstBound, oldBound) >= 0 ||
                    (!prev.empty() && compareBounds(firstBound, boundOf(d, prev)) <= 0))
                    throw oraError(14080);
                rest = oldBound;
            } else {
                rest = listRemainder(oldBound, firstBound, at.values, n, 14080);
            }
            std::string high = scheme.method == "RANGE" ? old[1] : listHighValue(d, rest);
            // The old partition's attributes, with the second half's own over them.
            auto attrs = db().rows("SELECT json_patch(?1, ?2)", {old[3], two[1].attrs});
            std::string second = addPart(two[1].name, pos + 1, high, boundJson(rest), attrs[0][0]);
            // Both halves take the subpartitions the partition had.
            for (const std::string &half : {firstRow[0][0], second})
                copySubs(half, subs);
            syncLocalIndexes(tableId);
        };
        return;
    }
    // MERGE PARTITIONS a, b INTO c requires INTO. The merged partition takes the lower position,
    // the higher one's range bound or the joined list values, and copies of the higher one's
    // subpartitions.
    if (verb == "MERGE") {
        ++p_;
        size_t nameAt = p_;
        std::string a = name();
        expectOp(",");
        std::string b = name();
        expectKw("INTO");
        PartitionSpec into = parsePartitionSpec(bare, false);
        indexClauses();
        end();
        action = [=, this] {
            // HASH partitions cannot be merged (14255), and range ones must be neighbours (14274).
            if (scheme.method == "HASH")
                throw oraError(14255);
            auto ra = findPart(a), rb = findPart(b);
            if (ra.empty() || rb.empty())
                failAt(nameAt, 2149);
            int pa = std::atoi(ra[0].c_str()), pb = std::atoi(rb[0].c_str());
            auto &lo = pa < pb ? ra : rb, &hi = pa < pb ? rb : ra;
            if (scheme.method == "RANGE" && std::abs(pa - pb) != 1)
                throw oraError(14274);
            Db d(s_.db());
            std::string bound = hi[2], high = hi[1];
            if (scheme.method == "LIST")
                mergedListBound(d, lo[2], hi[2], bound, high);
            // Read before both partitions are removed.
            auto subs = subsOf(pa < pb ? b : a);
            int pos = std::min(pa, pb);
            removePart(a);
            removePart(b);
            // One slot closes: merging 2 and 3 of 1..4 moves 4 to 3, and the new partition takes
            // 2.
            shift(std::max(pa, pb) + 1, -1);
            copySubs(addPart(into.name, pos, high, bound, into.attrs), subs);
            syncLocalIndexes(tableId);
        };
        return;
    }
    // EXCHANGE PARTITION p WITH TABLE t swaps their rows. WITH VALIDATION is the default, and
    // index options are accepted without being kept.
    if (verb == "EXCHANGE") {
        ++p_;
        size_t nameAt = p_;
        std::string n = name();
        expectKw("WITH");
        expectKw("TABLE");
        size_t otherAt = p_;
        std::string oOwner, oName;
        std::tie(oOwner, oName) = qname();
        bool validate = true;
        for (;;) {
            if (acceptKw("INCLUDING") || acceptKw("EXCLUDING")) {
                expectKw("INDEXES");
            } else if (acceptKw("WITH")) {
                expectKw("VALIDATION");
                validate = true;
            } else if (acceptKw("WITHOUT")) {
                expectKw("VALIDATION");
                validate = false;
            } else if (acceptKw("UPDATE")) {
                acceptKw("GLOBAL");
                expectKw("INDEXES");
            } else {
                break;
            }
        }
        end();
        action = [=, this] {
            std::string cond;
            try {
                cond = rowsOf(n, sub);
            } catch (const OraError &) {
                failAt(nameAt, 2149);
            }
            auto other = s_.table(oOwner, oName);
            if (!other || other->kind != "TABLE")
                failAt(otherAt, 942);
            // The other table may be neither partitioned nor clustered (14095) and must have as
            // many columns (14096). Each column must match by position in type, size, precision
            // and scale (14097).
            if (!db().rows("SELECT 1 FROM \"vn$partobjs\" WHERE object_id = ?1", {std::to_string(other->objectId)})
                     .empty() ||
                !db().rows("SELECT 1 FROM \"vn$objects\" WHERE object_id = ?1 AND json_extract(attrs, '$.cluster') IS "
                           "NOT NULL",
                           {std::to_string(other->objectId)})
                     .empty())
                throw oraError(14095);
            if (other->cols.size() != def.cols.size())
                throw oraError(14096);
            std::string cols;
            for (size_t i = 0; i < def.cols.size(); ++i) {
                const ColType &x = def.cols[i].t, &y = other->cols[i].t;
                if (x.type != y.type || x.size != y.size || x.precision != y.precision || x.scale != y.scale)
                    throw oraError(14097);
                cols += (i ? ", " : "") + quoteIdent(def.cols[i].name);
            }
            std::string otherCols;
            for (const ColDef &c : other->cols)
                otherCols += (otherCols.empty() ? "" : ", ") + quoteIdent(c.name);
            const std::string otherTable = other->sqlName();
            // With validation, any row of the other table outside the partition's bounds fails
            // with 14099.
            if (validate && !db().rows("SELECT 1 FROM " + otherTable + " WHERE NOT " + cond + " LIMIT 1").empty())
                throw oraError(14099);
            // The swap goes through a temporary table. The partition's rows are saved and deleted,
            // the other table's rows are copied in, and the saved rows then fill the emptied other
            // table. Columns pair by position, not by name.
            db().exec("DROP TABLE IF EXISTS temp.\"vn$exchange\"");
            db().exec("CREATE TEMP TABLE \"vn$exchange\" AS SELECT " + cols + " FROM " + table + " WHERE " + cond);
            db().exec("DELETE FROM " + table + " WHERE " + cond);
            db().exec("INSERT INTO " + table + " (" + cols + ") SELECT " + otherCols + " FROM " + otherTable);
            db().exec("DELETE FROM " + otherTable);
            db().exec("INSERT INTO " + otherTable + " (" + otherCols + ") SELECT * FROM temp.\"vn$exchange\"");
            db().exec("DROP TABLE temp.\"vn$exchange\"");
        };
        return;
    }
    // An unknown verb is reported with the verb and the token after it.
    p_ = verbAt;
    throw unimplemented("ALTER TABLE " + verb + " " + cur().text);
}

// Parses default partition attributes for the whole table, or for one partition after FOR
// PARTITION, and leaves the change in action. A table that is not partitioned fails at once with
// 14501.
void DdlRunner::alterDefaultAttributes(const std::string &owner, const std::string &tname,
                                       std::function<void()> &action)
{
    // The partitions' default attributes: a table without partitions has none.
    auto existing = s_.table(owner, tname);
    if (!existing || existing->kind != "TABLE")
        failAt(p_ - 2, 942);
    const PartitionScheme scheme = loadScheme(existing->objectId);
    if (scheme.method.empty())
        fail(14501);
    // Skips the three tokens that open the clause.
    p_ += 3;
    const std::string tid = std::to_string(existing->objectId);
    if (!acceptKw("FOR")) {
        // The table's: what partitions added later take where they name
        // nothing of their own; the partitions there keep theirs. Hash
        // partitions share every attribute but their tablespace.
        const size_t attrsAt = p_;
        std::string attrs = "{}";
        parsePhysicalAttributes(t_, p_, attrs);
        end();
        // HASH tables take only a tablespace here; any other attribute fails with 14176 at the
        // attributes.
        if (scheme.method == "HASH" &&
            db().rows("SELECT 1 FROM json_each(?1) WHERE key <> 'tablespace'", {attrs}).size() > 0)
            failAt(attrsAt, 14176);
        action = [=, this] {
            // Merged into $.defaults, which ADD PARTITION reads. json() keeps the result an object
            // rather than a string.
            db().rows("UPDATE \"vn$partobjs\" SET attrs = json_set(coalesce(attrs, '{}'), '$.defaults', "
                      "json(json_patch(coalesce(json_extract(attrs, '$.defaults'), '{}'), ?2))) WHERE object_id = "
                      "?1 AND kind = 'TABLE'",
                      {tid, attrs});
        };
        return;
    }
    expectKw("PARTITION");
    const size_t nameAt = p_;
    const std::string part = name();
    std::string attrs = "{}";
    parsePhysicalAttributes(t_, p_, attrs);
    end();
    // What a partition's later subpartitions inherit; those it has stay
    // where they are.
    action = [=, this] {
        // The partition must exist (2149 at its name) and the table must be composite (14253). The
        // attributes are merged into the partition's own, which subpartitions later made by
        // insertPartition inherit.
        if (db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2",
                      {tid, part})
                .empty())
            failAt(nameAt, 2149);
        if (scheme.subMethod.empty())
            throw oraError(14253);
        db().rows("UPDATE \"vn$partitions\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE object_id "
                  "= ?1 AND parent = '' AND name = ?2",
                  {tid, part, attrs});
    };
}

} // namespace vnsim
