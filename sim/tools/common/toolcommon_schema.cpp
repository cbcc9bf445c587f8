#include "common/toolcommon_schema.h"
#include "common/tooltypes.h"

#include <algorithm>
#include <map>
#include <set>

namespace vnsim::tools
{

namespace
{

// SYYYY: a year before Christ keeps its minus sign (the masks read the
// unsigned years of older files the same). The blank it writes for a year
// of our era is trimmed, so that such a value is written as before.
const char *const kDateMask = "SYYYY-MM-DD HH24:MI:SS";
const char *const kStampMask = "SYYYY-MM-DD HH24:MI:SS.FF9";
// TZR keeps a region name as the region (an offset stays an offset), so
// that daylight saving still applies to the copy.
const char *const kZoneMask = "SYYYY-MM-DD HH24:MI:SS.FF9 TZR";

std::string val(const Cell &c)
{
    return c ? *c : std::string();
}

std::string trim(std::string s)
{
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
        ++i;
    return s.substr(i);
}

std::string typeText(const Row &r)
{
    // DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, CHAR_USED
    return columnTypeText(val(r[0]), val(r[1]), val(r[2]), val(r[3]), val(r[4]), val(r[5]));
}

char kindOf(const std::string &type)
{
    if (type == "DATE")
        return 'D';
    if (type.rfind("TIMESTAMP", 0) == 0)
        return type.find("WITH TIME ZONE") != std::string::npos ? 'Z' : 'S';
    if (type == "RAW")
        return 'R';
    if (type == "BLOB" || type == "LONG RAW")
        return 'B';
    if (type == "CLOB" || type == "NCLOB")
        return 'C';
    return 'T';
}

std::string columnList(const std::vector<std::string> &cols)
{
    std::string s;
    for (size_t i = 0; i < cols.size(); ++i)
        s += (i ? ", " : "") + cols[i];
    return s;
}

std::vector<std::string> consColumns(Connection &c, const std::string &owner,
                                     const std::string &name)
{
    std::vector<std::string> cols;
    for (auto &r : c.query(
             "SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :1 AND CONSTRAINT_NAME = :2 "
             "ORDER BY POSITION",
             {owner, name}))
        cols.push_back(quoteName(val(r[0])));
    return cols;
}

// The partition clause of a partitioned table: its method and key, its
// subpartition method and key, and each partition with its bound, its
// PCTFREE and its subpartitions.
std::string partitionClause(Connection &c, const std::string &owner, const std::string &table,
                            std::vector<std::string> &lost)
{
    auto kind = c.query("SELECT PARTITIONING_TYPE, SUBPARTITIONING_TYPE FROM ALL_PART_TABLES "
                        "WHERE OWNER = :1 AND TABLE_NAME = :2",
                        {owner, table});
    if (kind.empty()) {
        lost.push_back("its partitions");
        return {};
    }
    const std::string method = val(kind[0][0]);
    std::string sub = val(kind[0][1]);
    if (sub == "NONE")
        sub.clear();
    auto keys = [&](const char *view) {
        std::vector<std::string> cols;
        for (auto &r : c.query(std::string("SELECT COLUMN_NAME FROM ") + view +
                                   " WHERE OWNER = :1 AND NAME = :2 AND OBJECT_TYPE = 'TABLE' "
                                   "ORDER BY COLUMN_POSITION",
                               {owner, table}))
            cols.push_back(quoteName(val(r[0])));
        return columnList(cols);
    };
    if (method != "RANGE" && method != "LIST" && method != "HASH") {
        lost.push_back("its partitioning by " + method);
        return {};
    }
    std::string out = "\nPARTITION BY " + method + " (" + keys("ALL_PART_KEY_COLUMNS") + ")";
    if (!sub.empty()) {
        if (sub != "LIST" && sub != "HASH" && sub != "RANGE") {
            lost.push_back("its subpartitioning by " + sub);
            return {};
        }
        out += "\nSUBPARTITION BY " + sub + " (" + keys("ALL_SUBPART_KEY_COLUMNS") + ")";
    }
    auto bound = [](const std::string &m, const std::string &high) {
        if (m == "RANGE")
            return " VALUES LESS THAN (" + high + ")";
        if (m == "LIST")
            return " VALUES (" + high + ")";
        return std::string();
    };
    std::string parts;
    for (auto &p : c.query("SELECT PARTITION_NAME, HIGH_VALUE, PCT_FREE FROM ALL_TAB_PARTITIONS "
                           "WHERE TABLE_OWNER = :1 AND TABLE_NAME = :2 ORDER BY PARTITION_POSITION",
                           {owner, table})) {
        std::string one = "PARTITION " + quoteName(val(p[0])) + bound(method, trim(val(p[1])));
        if (!val(p[2]).empty() && sub.empty())
            one += " PCTFREE " + val(p[2]);
        if (!sub.empty()) {
            std::string subs;
            for (auto &s :
                 c.query("SELECT SUBPARTITION_NAME, HIGH_VALUE FROM ALL_TAB_SUBPARTITIONS "
                         "WHERE TABLE_OWNER = :1 AND TABLE_NAME = :2 AND PARTITION_NAME = :3 "
                         "ORDER BY SUBPARTITION_POSITION",
                         {owner, table, val(p[0])}))
                subs += (subs.empty() ? "" : ", ") +
                        ("SUBPARTITION " + quoteName(val(s[0])) + bound(sub, trim(val(s[1]))));
            if (!subs.empty())
                one += " (" + subs + ")";
        }
        parts += (parts.empty() ? "\n  " : ",\n  ") + one;
    }
    return out + " (" + parts + "\n)";
}

// What CREATE TABLE says after its columns: a temporary table's kind, the
// block settings, the partitions. A release without temporary tables or
// partitions answers the plain query.
void physicalClauses(Connection &c, const std::string &owner, const std::string &table,
                     TableShape &t)
{
    std::vector<Row> rows;
    try {
        rows = c.query(
            "SELECT TEMPORARY, DURATION, PCT_FREE, PCT_USED, INI_TRANS, IOT_TYPE, PARTITIONED, "
            "CLUSTER_NAME FROM ALL_TABLES WHERE OWNER = :1 AND TABLE_NAME = :2",
            {owner, table});
    } catch (const OraFailure &) {
        rows = c.query("SELECT 'N', NULL, PCT_FREE, PCT_USED, INI_TRANS, NULL, 'NO', CLUSTER_NAME "
                       "FROM ALL_TABLES WHERE OWNER = :1 AND TABLE_NAME = :2",
                       {owner, table});
    }
    if (rows.empty())
        return;
    const Row &r = rows[0];
    if (val(r[0]) == "Y") {
        t.ddl = "CREATE GLOBAL TEMPORARY TABLE" + t.ddl.substr(std::string("CREATE TABLE").size());
        t.ddl += val(r[1]) == "SYS$SESSION" ? " ON COMMIT PRESERVE ROWS" : " ON COMMIT DELETE ROWS";
        return;
    }
    if (!val(r[5]).empty())
        t.lost.push_back("its index organization");
    if (!val(r[7]).empty())
        t.lost.push_back("its cluster " + val(r[7]));
    std::string attrs;
    if (!val(r[2]).empty())
        attrs += " PCTFREE " + val(r[2]);
    if (!val(r[3]).empty())
        attrs += " PCTUSED " + val(r[3]);
    if (!val(r[4]).empty())
        attrs += " INITRANS " + val(r[4]);
    if (val(r[6]) == "YES") {
        // The table's own settings are the defaults of its partitions.
        auto defs = c.query("SELECT DEF_PCT_FREE, DEF_PCT_USED, DEF_INI_TRANS FROM ALL_PART_TABLES "
                            "WHERE OWNER = :1 AND TABLE_NAME = :2",
                            {owner, table});
        attrs.clear();
        if (!defs.empty()) {
            const char *names[] = {" PCTFREE ", " PCTUSED ", " INITRANS "};
            for (size_t i = 0; i < 3; ++i)
                if (!val(defs[0][i]).empty())
                    attrs += names[i] + val(defs[0][i]);
        }
        t.ddl += attrs + partitionClause(c, owner, table, t.lost);
        return;
    }
    t.ddl += attrs;
}

} // namespace

namespace
{

// The grants on each of `objects`, after their DDL.
void appendGrants(Connection &c, const std::string &owner, const std::vector<std::string> &objects,
                  std::vector<std::string> &out)
{
    for (const std::string &object : objects)
        for (std::string &grant : objectGrants(c, owner, object))
            out.push_back(std::move(grant));
}

} // namespace

std::string quoteName(const std::string &name)
{
    std::string out = "\"";
    for (char ch : name) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    return out + "\"";
}

std::string quoteText(const std::string &text)
{
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'')
            out += '\'';
        out += ch;
    }
    return out + "'";
}

std::string bindExpression(char kind, size_t position)
{
    std::string b = ":" + std::to_string(position);
    switch (kind) {
    case 'D':
        return "TO_DATE(" + b + ", '" + kDateMask + "')";
    case 'S':
        return "TO_TIMESTAMP(" + b + ", '" + kStampMask + "')";
    case 'Z':
        return "TO_TIMESTAMP_TZ(" + b + ", '" + kZoneMask + "')";
    case 'R':
        return "HEXTORAW(" + b + ")";
    default:
        // LOB text and bytes go straight into their column, bound whole
        return b;
    }
}

TableShape describeTable(Connection &c, const std::string &owner, const std::string &table)
{
    auto rows = c.query(
        "SELECT DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, CHAR_USED, "
        "COLUMN_NAME, NULLABLE, DATA_DEFAULT FROM ALL_TAB_COLUMNS "
        "WHERE OWNER = :1 AND TABLE_NAME = :2 ORDER BY COLUMN_ID",
        {owner, table});
    if (rows.empty())
        throw OraFailure(942, "ORA-00942: table or view does not exist");
    // The columns with a NOT NULL check of their own, by the condition that
    // names them: a key makes its columns mandatory without one, and the
    // copy must not gain one. A name its user gave goes along.
    std::map<std::string, std::string> notNull;
    for (const Row &r : c.query("SELECT CONSTRAINT_NAME, SEARCH_CONDITION, GENERATED, STATUS FROM ALL_CONSTRAINTS "
                                "WHERE OWNER = :1 AND TABLE_NAME = :2 AND CONSTRAINT_TYPE = 'C'",
                                {owner, table}))
        if (val(r[3]) != "DISABLED")
            notNull.emplace(trim(val(r[1])), val(r[2]) == "GENERATED NAME" ? std::string() : val(r[0]));
    TableShape t;
    t.ddl = "CREATE TABLE " + quoteName(table) + " (";
    std::string cells;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        const std::string name = val(r[6]);
        t.ddl += (i ? ",\n  " : "\n  ") + quoteName(name) + " " + typeText(r);
        if (std::string def = trim(val(r[8])); !def.empty())
            t.ddl += " DEFAULT " + def;
        if (auto check = notNull.find(quoteName(name) + " IS NOT NULL"); check != notNull.end())
            t.ddl += (check->second.empty() ? std::string() : " CONSTRAINT " + quoteName(check->second)) +
                     " NOT NULL";
        DumpColumn col{name, kindOf(val(r[0]))};
        std::string q = quoteName(name);
        switch (col.kind) {
        case 'D':
            q = "LTRIM(TO_CHAR(" + q + ", '" + kDateMask + "'))";
            break;
        case 'S':
            q = "LTRIM(TO_CHAR(" + q + ", '" + kStampMask + "'))";
            break;
        case 'Z':
            q = "LTRIM(TO_CHAR(" + q + ", '" + kZoneMask + "'))";
            break;
        case 'R':
            q = "RAWTOHEX(" + q + ")";
            break;
        default:
            // LOBs, LONG and LONG RAW are fetched whole as they are
            break;
        }
        cells += (i ? ", " : "") + q;
        t.columns.push_back(col);
    }
    t.ddl += "\n)";
    physicalClauses(c, owner, table, t);
    t.select = "SELECT " + cells + " FROM " + quoteName(owner) + "." + quoteName(table);
    return t;
}

std::vector<std::string> tableConstraints(Connection &c, const std::string &owner,
                                          const std::string &table, bool foreign)
{
    std::vector<std::string> out;
    auto rows = c.query(
        "SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME, "
        "DELETE_RULE, STATUS, GENERATED FROM ALL_CONSTRAINTS "
        "WHERE OWNER = :1 AND TABLE_NAME = :2 ORDER BY CONSTRAINT_NAME",
        {owner, table});
    // NOT NULL columns: their checks are in CREATE TABLE already
    std::set<std::string> notNull;
    for (auto &r :
         c.query("SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :1 AND TABLE_NAME = :2 "
                 "AND NULLABLE = 'N'",
                 {owner, table}))
        notNull.insert(quoteName(val(r[0])) + " IS NOT NULL");
    for (const Row &r : rows) {
        const std::string name = val(r[0]), type = val(r[1]);
        if ((type == "R") != foreign)
            continue;
        std::string head = "ALTER TABLE " + quoteName(table) + " ADD ";
        if (val(r[7]) != "GENERATED NAME")
            head += "CONSTRAINT " + quoteName(name) + " ";
        std::string body;
        if (type == "P" || type == "U") {
            body = (type == "P" ? "PRIMARY KEY (" : "UNIQUE (") +
                   columnList(consColumns(c, owner, name)) + ")";
        } else if (type == "C") {
            std::string cond = trim(val(r[2]));
            if (cond.empty() || notNull.count(cond))
                continue;
            body = "CHECK (" + cond + ")";
        } else if (type == "R") {
            const std::string rOwner = val(r[3]), rName = val(r[4]);
            auto target = c.query(
                "SELECT TABLE_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :1 AND CONSTRAINT_NAME = :2",
                {rOwner, rName});
            if (target.empty())
                continue;
            // a key of the same schema stays unqualified, so it follows the
            // table into whichever user imports it
            std::string ref = (rOwner == owner ? std::string() : quoteName(rOwner) + ".") +
                              quoteName(val(target[0][0]));
            body = "FOREIGN KEY (" + columnList(consColumns(c, owner, name)) + ") REFERENCES " +
                   ref + " (" + columnList(consColumns(c, rOwner, rName)) + ")";
            if (val(r[5]) == "CASCADE")
                body += " ON DELETE CASCADE";
            else if (val(r[5]) == "SET NULL")
                body += " ON DELETE SET NULL";
        } else {
            continue;
        }
        if (val(r[6]) == "DISABLED")
            body += " DISABLE";
        out.push_back(head + body);
    }
    return out;
}

std::vector<std::string> tableIndexes(Connection &c, const std::string &owner,
                                      const std::string &table)
{
    std::set<std::string> keyIndexes;
    for (auto &r :
         c.query("SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :1 AND TABLE_NAME = :2 "
                 "AND CONSTRAINT_TYPE IN ('P', 'U')",
                 {owner, table}))
        keyIndexes.insert(val(r[0]));
    try {
        for (auto &r :
             c.query("SELECT INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :1 AND TABLE_NAME = :2 "
                     "AND CONSTRAINT_TYPE IN ('P', 'U') AND INDEX_NAME IS NOT NULL",
                     {owner, table}))
            keyIndexes.insert(val(r[0]));
    } catch (const OraFailure &) {
        // servers before INDEX_NAME: the key's index bears the key's name
    }
    std::vector<std::string> out;
    for (auto &ix : c.query("SELECT INDEX_NAME, UNIQUENESS, INDEX_TYPE, OWNER FROM ALL_INDEXES "
                            "WHERE TABLE_OWNER = :1 AND TABLE_NAME = :2 ORDER BY INDEX_NAME",
                            {owner, table})) {
        const std::string name = val(ix[0]), type = val(ix[2]), ixOwner = val(ix[3]);
        if (keyIndexes.count(name) || ixOwner != owner || type == "LOB" ||
            type.find("IOT") != std::string::npos)
            continue;
        std::map<std::string, std::string> expressions;
        if (type.find("FUNCTION") != std::string::npos) {
            for (auto &e :
                 c.query("SELECT COLUMN_POSITION, COLUMN_EXPRESSION FROM ALL_IND_EXPRESSIONS "
                         "WHERE INDEX_OWNER = :1 AND INDEX_NAME = :2",
                         {owner, name}))
                expressions[val(e[0])] = trim(val(e[1]));
        }
        std::vector<std::string> cols;
        for (auto &col :
             c.query("SELECT COLUMN_NAME, DESCEND, COLUMN_POSITION FROM ALL_IND_COLUMNS "
                     "WHERE INDEX_OWNER = :1 AND INDEX_NAME = :2 ORDER BY COLUMN_POSITION",
                     {owner, name})) {
            auto e = expressions.find(val(col[2]));
            std::string item = e != expressions.end() ? e->second : quoteName(val(col[0]));
            if (val(col[1]) == "DESC")
                item += " DESC";
            cols.push_back(item);
        }
        if (cols.empty())
            continue;
        std::string kind = val(ix[1]) == "UNIQUE" ? "UNIQUE " : type == "BITMAP" ? "BITMAP " : "";
        out.push_back("CREATE " + kind + "INDEX " + quoteName(name) + " ON " + quoteName(table) +
                      " (" + columnList(cols) + ")");
    }
    return out;
}

std::vector<std::string> objectGrants(Connection &c, const std::string &owner,
                                      const std::string &object)
{
    // ALL_TAB_PRIVS hides grants between two other users from a DBA;
    // DBA_TAB_PRIVS, when the session may read it, shows them all
    const auto privileges = [&](const std::string &columns, const char *view, const char *ownerColumn) {
        return c.query("SELECT " + columns + " FROM " + view + " WHERE " + ownerColumn +
                           " = :1 AND TABLE_NAME = :2 AND GRANTOR = :3 ORDER BY GRANTEE, PRIVILEGE" +
                           (columns.find("COLUMN_NAME") != std::string::npos ? ", COLUMN_NAME" : ""),
                       {owner, object, owner});
    };
    const auto read = [&](const std::string &columns, const char *dba, const char *all) {
        try {
            return privileges(columns, dba, "OWNER");
        } catch (const OraFailure &) {
            return privileges(columns, all, "TABLE_SCHEMA");
        }
    };
    std::vector<std::string> out;
    const auto grant = [&](const std::string &privilege, const Row &r) {
        out.push_back("GRANT " + privilege + " ON " + quoteName(object) + " TO " +
                      quoteName(val(r[1])) + (val(r[2]) == "YES" ? " WITH GRANT OPTION" : ""));
    };
    for (const Row &r : read("PRIVILEGE, GRANTEE, GRANTABLE", "DBA_TAB_PRIVS", "ALL_TAB_PRIVS"))
        grant(val(r[0]), r);
    for (const Row &r :
         read("PRIVILEGE, GRANTEE, GRANTABLE, COLUMN_NAME", "DBA_COL_PRIVS", "ALL_COL_PRIVS"))
        grant(val(r[0]) + " (" + quoteName(val(r[3])) + ")", r);
    return out;
}

std::vector<std::string> tableComments(Connection &c, const std::string &owner,
                                       const std::string &table)
{
    std::vector<std::string> out;
    for (auto &r :
         c.query("SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :1 AND TABLE_NAME = :2 "
                 "AND COMMENTS IS NOT NULL",
                 {owner, table}))
        out.push_back("COMMENT ON TABLE " + quoteName(table) + " IS " + quoteText(val(r[0])));
    for (auto &r : c.query("SELECT COLUMN_NAME, COMMENTS FROM ALL_COL_COMMENTS WHERE OWNER = :1 "
                           "AND TABLE_NAME = :2 AND COMMENTS IS NOT NULL ORDER BY COLUMN_NAME",
                           {owner, table}))
        out.push_back("COMMENT ON COLUMN " + quoteName(table) + "." + quoteName(val(r[0])) +
                      " IS " + quoteText(val(r[1])));
    return out;
}

std::vector<std::string> schemaSequences(Connection &c, const std::string &owner, bool grants)
{
    std::vector<std::string> out, names;
    for (auto &r : c.query(
             "SELECT SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, "
             "CACHE_SIZE, LAST_NUMBER FROM ALL_SEQUENCES WHERE SEQUENCE_OWNER = :1 "
             "ORDER BY SEQUENCE_NAME",
             {owner})) {
        std::string cache = val(r[6]);
        out.push_back("CREATE SEQUENCE " + quoteName(val(r[0])) + " MINVALUE " + val(r[1]) +
                      " MAXVALUE " + val(r[2]) + " INCREMENT BY " + val(r[3]) + " START WITH " +
                      val(r[7]) + (cache.empty() || cache == "0" ? " NOCACHE" : " CACHE " + cache) +
                      (val(r[5]) == "Y" ? " ORDER" : " NOORDER") +
                      (val(r[4]) == "Y" ? " CYCLE" : " NOCYCLE"));
        names.push_back(val(r[0]));
    }
    if (grants)
        appendGrants(c, owner, names, out);
    return out;
}

std::vector<std::string> schemaSynonyms(Connection &c, const std::string &owner)
{
    std::vector<std::string> out;
    for (auto &r :
         c.query("SELECT SYNONYM_NAME, TABLE_OWNER, TABLE_NAME, DB_LINK FROM ALL_SYNONYMS "
                 "WHERE OWNER = :1 ORDER BY SYNONYM_NAME",
                 {owner})) {
        std::string target =
            (val(r[1]).empty() ? std::string() : quoteName(val(r[1])) + ".") + quoteName(val(r[2]));
        if (!val(r[3]).empty())
            target += "@" + val(r[3]);
        out.push_back("CREATE SYNONYM " + quoteName(val(r[0])) + " FOR " + target);
    }
    return out;
}

std::vector<std::string> schemaViews(Connection &c, const std::string &owner, bool grants)
{
    std::vector<std::string> out, names;
    for (auto &r : c.query(
             "SELECT VIEW_NAME, TEXT FROM ALL_VIEWS WHERE OWNER = :1 ORDER BY VIEW_NAME", {owner})) {
        // FORCE, as Oracle's export writes it: a view whose query the
        // importing owner may not read yet is made all the same, uncompiled.
        out.push_back("CREATE FORCE VIEW " + quoteName(val(r[0])) + " AS " + trim(val(r[1])));
        names.push_back(val(r[0]));
    }
    if (grants)
        appendGrants(c, owner, names, out);
    return out;
}

namespace
{

// Each unit of stored code (or each trigger) as CREATE OR REPLACE and its
// source; the units' names in `names`, each once.
std::vector<std::string> codeUnits(Connection &c, const std::string &owner, bool triggers,
                                   std::vector<std::string> &names)
{
    std::string kinds =
        triggers ? "'TRIGGER'"
                 : "'TYPE', 'PACKAGE', 'FUNCTION', 'PROCEDURE', 'PACKAGE BODY', 'TYPE BODY'";
    auto rows = c.query(
        "SELECT TYPE, NAME, TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND TYPE IN (" + kinds +
            ") ORDER BY DECODE(TYPE, 'TYPE', 1, 'PACKAGE', 2, 'FUNCTION', 3, 'PROCEDURE', 4, "
            "'PACKAGE BODY', 5, 'TYPE BODY', 6, 7), NAME, LINE",
        {owner});
    std::vector<std::string> out;
    std::string key, text;
    auto flush = [&]() {
        if (!key.empty())
            out.push_back("CREATE OR REPLACE " + trim(text));
    };
    for (const Row &r : rows) {
        std::string k = val(r[0]) + "\n" + val(r[1]);
        if (k != key) {
            flush();
            key = k;
            text.clear();
            if (std::find(names.begin(), names.end(), val(r[1])) == names.end())
                names.push_back(val(r[1]));
        }
        text += val(r[2]);
    }
    flush();
    return out;
}

} // namespace

std::vector<std::string> schemaCode(Connection &c, const std::string &owner, bool grants)
{
    std::vector<std::string> names;
    std::vector<std::string> out = codeUnits(c, owner, false, names);
    if (grants)
        appendGrants(c, owner, names, out);
    return out;
}

std::vector<std::string> schemaTriggers(Connection &c, const std::string &owner)
{
    std::vector<std::string> names;
    const std::vector<std::string> units = codeUnits(c, owner, true, names);
    std::set<std::string> disabled;
    for (const Row &r : c.query("SELECT TRIGGER_NAME FROM ALL_TRIGGERS WHERE OWNER = :1 AND "
                                "STATUS = 'DISABLED'",
                                {owner}))
        disabled.insert(val(r[0]));
    std::vector<std::string> out;
    for (size_t i = 0; i < units.size(); ++i) {
        out.push_back(units[i]);
        if (i < names.size() && disabled.count(names[i]))
            out.push_back("ALTER TRIGGER " + quoteName(names[i]) + " DISABLE");
    }
    return out;
}

} // namespace vnsim::tools
