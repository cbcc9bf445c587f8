// CREATE, ALTER and DROP DIMENSION. A dimension only declares relations
// between columns of existing tables (the server never checks them against
// the rows): its levels, hierarchies, join keys and attributes are kept in
// the object's attrs and shown by the DIM_ views.
#include "engine/catalog/ddl_storage_p.h"

#include <algorithm>
#include <set>

namespace vnsim
{

namespace
{

std::string jsonList(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + std::string("\"") + items[i] + "\"";
    return out + "]";
}

} // namespace

// The clauses after the dimension's name; their JSON goes into `levels`,
// `hierarchies` and `attributes` (arrays of objects), checked against the
// tables and against each other.
void Runner::dimensionClauses(const std::string &owner, std::string &levels,
                              std::string &hierarchies, std::string &attributes, bool alter)
{
    struct Level {
        std::string name, tableOwner, table;
        std::vector<std::string> columns;
        bool skip = false;
    };
    std::vector<Level> known;
    for (auto &r : db().rows("SELECT json_extract(value, '$.name'), json_extract(value, '$.owner'), "
                             "json_extract(value, '$.table'), json_extract(value, '$.columns') FROM json_each(?1)",
                             {levels}))
        known.push_back({r[0], r[1], r[2], {}, false});
    std::set<std::string> hierarchyNames;
    for (auto &r : db().rows("SELECT json_extract(value, '$.name') FROM json_each(?1)", {hierarchies}))
        hierarchyNames.insert(r[0]);
    auto levelOf = [&](const std::string &n) -> const Level * {
        for (const Level &l : known)
            if (l.name == n)
                return &l;
        return nullptr;
    };
    auto requireLevel = [&](size_t at, const std::string &n) {
        if (!levelOf(n))
            failAt(at, 30342);
    };
    // table.column, or column alone when one table is implied.
    auto columnRef = [&](std::string &tableOwner, std::string &table, std::string &column) {
        size_t at = p_;
        std::vector<std::string> parts{name()};
        while (acceptOp("."))
            parts.push_back(name());
        if (parts.size() > 3)
            failAt(at, 904);
        column = parts.back();
        if (parts.size() >= 2) {
            table = parts[parts.size() - 2];
            tableOwner = parts.size() == 3 ? parts[0] : owner;
        }
        auto def = table.empty() ? std::nullopt : catalog_.table(tableOwner, table);
        if (!def)
            failAt(at, 942);
        if (std::none_of(def->cols.begin(), def->cols.end(), [&](const ColDef &c) { return c.name == column; }))
            failAt(at, 904, {"\"" + table + "\".\"" + column + "\""});
    };
    auto columnList = [&](std::string &tableOwner, std::string &table) {
        std::vector<std::string> cols;
        const bool bracket = acceptOp("(");
        do {
            std::string o = tableOwner, tb = table, c;
            columnRef(o, tb, c);
            // Every column of one level comes from one table.
            if (!table.empty() && (o != tableOwner || tb != table))
                fail(30363);
            tableOwner = o;
            table = tb;
            cols.push_back(c);
        } while (bracket && acceptOp(","));
        if (bracket)
            expectOp(")");
        return cols;
    };
    std::string newLevels, newHierarchies, newAttributes;
    auto append = [](std::string &list, const std::string &item) { list += (list.empty() ? "" : ",") + item; };
    bool any = false, relation = false;
    for (;;) {
        if (alter && !(isKw("ADD") || isKw("DROP")))
            break;
        if (alter)
            ++p_;
        if (acceptKw("LEVEL")) {
            size_t at = p_;
            Level l;
            l.name = name();
            if (levelOf(l.name))
                failAt(at, 30343);
            expectKw("IS");
            l.columns = columnList(l.tableOwner, l.table);
            if (version_ >= 100000 && isKw("SKIP") && isKw("WHEN", 1) && isKw("NULL", 2)) {
                p_ += 3;
                l.skip = true;
            }
            known.push_back(l);
            append(newLevels, "{\"name\":\"" + l.name + "\",\"owner\":\"" + l.tableOwner + "\",\"table\":\"" +
                                  l.table + "\",\"columns\":" + jsonList(l.columns) +
                                  ",\"skip\":" + (l.skip ? "true" : "false") + "}");
        } else if (acceptKw("HIERARCHY")) {
            size_t at = p_;
            std::string h = name();
            if (!hierarchyNames.insert(h).second)
                failAt(at, 30346);
            expectOp("(");
            std::vector<std::string> chain;
            do {
                size_t lat = p_;
                chain.push_back(name());
                requireLevel(lat, chain.back());
            } while (acceptKw("CHILD") && (expectKw("OF"), true));
            std::string joins;
            while (acceptKw("JOIN")) {
                expectKw("KEY");
                std::string to, tb;
                std::vector<std::string> cols = columnList(to, tb);
                expectKw("REFERENCES");
                size_t lat = p_;
                std::string parent = name();
                requireLevel(lat, parent);
                if (std::find(chain.begin(), chain.end(), parent) == chain.end())
                    failAt(lat, 30335);
                append(joins, "{\"columns\":" + jsonList(cols) + ",\"owner\":\"" + to + "\",\"table\":\"" + tb +
                                  "\",\"parent\":\"" + parent + "\"}");
            }
            expectOp(")");
            relation = true;
            append(newHierarchies, "{\"name\":\"" + h + "\",\"levels\":" + jsonList(chain) + ",\"joins\":[" +
                                       joins + "]}");
        } else if (acceptKw("ATTRIBUTE")) {
            relation = true;
            size_t at = p_;
            std::string first = name();
            // ATTRIBUTE level DETERMINES ..., or (10g) ATTRIBUTE a LEVEL l DETERMINES ...
            std::string attribute, level = first;
            std::vector<std::pair<std::string, size_t>> parts;
            if (version_ >= 100000 && isKw("LEVEL")) {
                attribute = first;
                while (acceptKw("LEVEL")) {
                    size_t lat = p_;
                    parts.push_back({name(), lat});
                    expectKw("DETERMINES");
                    std::string lo = levelOf(parts.back().first) ? levelOf(parts.back().first)->tableOwner : owner;
                    std::string lt = levelOf(parts.back().first) ? levelOf(parts.back().first)->table : "";
                    requireLevel(lat, parts.back().first);
                    std::vector<std::string> cols = columnList(lo, lt);
                    append(newAttributes, "{\"name\":\"" + attribute + "\",\"level\":\"" + parts.back().first +
                                              "\",\"columns\":" + jsonList(cols) + "}");
                }
            } else {
                requireLevel(at, level);
                expectKw("DETERMINES");
                std::string lo = levelOf(level)->tableOwner, lt = levelOf(level)->table;
                std::vector<std::string> cols = columnList(lo, lt);
                append(newAttributes,
                       "{\"name\":\"\",\"level\":\"" + level + "\",\"columns\":" + jsonList(cols) + "}");
            }
        } else {
            break;
        }
        any = true;
    }
    // A new dimension relates its levels by at least one hierarchy or
    // attribute.
    if (!any || (!alter && !relation))
        fail(alter ? 922 : 905);
    auto concat = [this](const std::string &list, const std::string &more) {
        return more.empty() ? list
                            : db().rows("SELECT json_group_array(json(value)) FROM (SELECT value FROM json_each(?1) "
                                        "UNION ALL SELECT value FROM json_each(?2))",
                                        {list, "[" + more + "]"})[0][0];
    };
    levels = concat(levels, newLevels);
    hierarchies = concat(hierarchies, newHierarchies);
    attributes = concat(attributes, newAttributes);
}

void Runner::createDimension()
{
    std::string owner, dimension;
    std::tie(owner, dimension) = qname();
    std::string levels = "[]", hierarchies = "[]", attributes = "[]";
    dimensionClauses(owner, levels, hierarchies, attributes, false);
    end();
    h_.storageDdl([&] {
        requireFor(owner, "CREATE DIMENSION", "CREATE ANY DIMENSION");
        requireUser(owner);
        if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', 'VIEW', "
                   "'SEQUENCE', 'SYNONYM', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE', 'LIBRARY', 'MATERIALIZED "
                   "VIEW', 'DIMENSION', 'CLUSTER', 'JAVA SOURCE', 'JAVA CLASS', 'JAVA RESOURCE')",
                   {owner, dimension}))
            throw oraError(955);
        const std::string attrs = db().rows("SELECT json_object('levels', json(?1), 'hierarchies', json(?2), "
                                            "'attributes', json(?3), 'revision', 1)",
                                            {levels, hierarchies, attributes})[0][0];
        newObject(owner, dimension, "DIMENSION", "", attrs);
    });
}

void Runner::alterDimension()
{
    std::string owner, dimension;
    size_t at = p_;
    std::tie(owner, dimension) = qname();
    const std::string attrs = objectAttrs(owner, dimension, "DIMENSION");
    if (attrs.empty())
        failAt(at, 942);
    auto part = [&](const char *key) {
        return db().rows("SELECT coalesce(json_extract(?1, '$." + std::string(key) + "'), '[]')", {attrs})[0][0];
    };
    std::string levels = part("levels"), hierarchies = part("hierarchies"), attributes = part("attributes");
    if (acceptKw("COMPILE")) {
        end();
    } else if (isKw("DROP")) {
        // DROP LEVEL l [RESTRICT | CASCADE], DROP HIERARCHY h, DROP ATTRIBUTE l.
        ++p_;
        const std::string what = t_[p_].text;
        if (what != "LEVEL" && what != "HIERARCHY" && what != "ATTRIBUTE")
            fail(922);
        ++p_;
        size_t nameAt = p_;
        const std::string n = name();
        bool cascade = false;
        if (what == "LEVEL" && !acceptKw("RESTRICT"))
            cascade = acceptKw("CASCADE");
        end();
        const char *field = what == "ATTRIBUTE" ? "level" : "name";
        std::string &list = what == "LEVEL" ? levels : what == "HIERARCHY" ? hierarchies : attributes;
        if (db().rows("SELECT 1 FROM json_each(?1) WHERE json_extract(value, '$." + std::string(field) + "') = ?2",
                      {list, n})
                .empty())
            failAt(nameAt, what == "HIERARCHY" ? 30349 : 30342);
        if (what == "LEVEL") {
            const bool used =
                !db().rows("SELECT 1 FROM json_each(?1) h, json_each(json_extract(h.value, '$.levels')) l WHERE "
                           "l.value = ?3 UNION SELECT 1 FROM json_each(?2) WHERE json_extract(value, '$.level') = ?3",
                           {hierarchies, attributes, n})
                     .empty();
            if (used && !cascade)
                failAt(nameAt, 30341);
            // CASCADE takes the hierarchies and attributes that named it.
            hierarchies = db().rows("SELECT json_group_array(json(h.value)) FROM json_each(?1) h WHERE NOT EXISTS "
                                    "(SELECT 1 FROM json_each(json_extract(h.value, '$.levels')) l WHERE l.value = ?2)",
                                    {hierarchies, n})[0][0];
            attributes = db().rows("SELECT json_group_array(json(value)) FROM json_each(?1) WHERE "
                                   "json_extract(value, '$.level') <> ?2",
                                   {attributes, n})[0][0];
        }
        list = db().rows("SELECT json_group_array(json(value)) FROM json_each(?1) WHERE json_extract(value, '$." +
                             std::string(field) + "') <> ?2",
                         {list, n})[0][0];
    } else {
        dimensionClauses(owner, levels, hierarchies, attributes, true);
        end();
    }
    h_.storageDdl([&] {
        requireFor(owner, "", "ALTER ANY DIMENSION");
        setAttrs(owner, dimension, "DIMENSION",
                 db().rows("SELECT json_object('levels', json(?1), 'hierarchies', json(?2), 'attributes', json(?3), "
                           "'revision', coalesce(json_extract(?4, '$.revision'), 0) + 1)",
                           {levels, hierarchies, attributes, attrs})[0][0]);
    });
}

void Runner::dropDimension()
{
    std::string owner, dimension;
    size_t at = p_;
    std::tie(owner, dimension) = qname();
    end();
    h_.storageDdl([&] {
        if (!exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'DIMENSION'",
                    {owner, dimension}))
            failAt(at, 942);
        requireFor(owner, "", "DROP ANY DIMENSION");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'DIMENSION'",
                  {owner, dimension});
    });
}

} // namespace vnsim
