// CREATE INDEX.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"

namespace vnsim {

// Parses the key list and the options first. Inside s_.ddl it then checks privileges, reads the
// table again, refuses duplicates, records the object and its keys, creates the store index, and
// records a unique index as an 'X' constraint.
void DdlRunner::createIndex(bool unique, bool bitmap)
{
    std::string owner, iname;
    std::tie(owner, iname) = qname();
    expectKw("ON");
    // The position of the table name; errors 942 are reported here.
    size_t at = p_;
    std::string towner, tname;
    std::tie(towner, tname) = qname();
    auto def = s_.table(towner, tname);
    if (!def || def->kind != "TABLE")
        failAt(at, 942);
    // Keys: columns, or expressions over them (function-based indexes).
    std::vector<IndexKey> keys;
    expectOp("(");
    do {
        IndexKey k;
        // A key is a plain column when an identifier is followed by ",", ")", ASC or DESC. So "a
        // DESC" is a plain key, while "a + 1" and "upper(a)" take the expression path.
        bool plain = (cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                     (t_[p_ + 1].kind == Token::Op && (t_[p_ + 1].text == "," || t_[p_ + 1].text == ")"));
        plain = plain || ((cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                          (isKw("ASC", 1) || isKw("DESC", 1)));
        if (plain) {
            size_t colAt = p_;
            k.column = name();
            const ColDef *found = nullptr;
            for (const ColDef &d : def->cols)
                if (d.name == k.column)
                    found = &d;
            // The column name must match a column of the table exactly; otherwise the error is
            // 904, quoting the name.
            if (!found)
                failAt(colAt, 904, {"\"" + k.column + "\""});
            // A virtual column has no stored value: the key is its expression.
            k.sql = found->virt ? indexableSql("(" + found->defaultSql + ")") : quoteIdent(k.column);
        } else {
            // Before 80100, expression keys are unimplemented rather than refused.
            if (s_.version() < 80100)
                throw unimplemented("function-based index");
            size_t from = p_;
            k.sql = indexableSql(tr_.expression(p_, &*def, &k.t));
            // Stored functions must be declared DETERMINISTIC to be indexed.
            if (k.sql.find("vn_call(") != std::string::npos)
                throw oraError(30553, {}, t_[from].pos);
            // The resolver gives the quoted owner.unit of the function only when the translated
            // SQL holds vn_calld( and the function is found; otherwise it gives an empty string.
            k.oracle = normaliseIndexExpression(t_, from, p_, *def, [&](const std::vector<std::string> &fn) {
                if (k.sql.find("vn_calld(") == std::string::npos)
                    return std::string();
                auto f = s_.sqlFunction(s_.currentSchema(), fn);
                return f ? quoteIdent(f->owner) + "." + quoteIdent(f->unit) : std::string();
            });
        }
        // ASC is accepted and leaves desc false.
        if (!acceptKw("ASC") && acceptKw("DESC"))
            k.desc = true;
        keys.push_back(k);
    } while (acceptOp(","));
    expectOp(")");
    // Physical attributes, partitioning (LOCAL, GLOBAL PARTITION BY) and the
    // indextype of a domain index.
    std::string attrs = "{}";
    std::string locality, itypOwner, itypName, parameters;
    std::string reverse = "N", visibility = "VISIBLE";
    std::vector<PartitionSpec> localSpecs;
    PartitionScheme global;
    // The options may come in any order. Each pass parses physical attributes first, and the first
    // token no branch knows ends the loop and is left to end().
    for (;;) {
        parsePhysicalAttributes(t_, p_, attrs);
        if (acceptKw("LOCAL")) {
            if (s_.version() < 80000)
                fail(922);
            locality = "LOCAL";
            // The optional LOCAL specs are parsed in a HASH/HASH shape, which gives them names and
            // attributes.
            if (acceptOp("(")) {
                PartitionScheme shape;
                shape.method = "HASH";
                shape.subMethod = "HASH";
                do
                    localSpecs.push_back(parsePartitionSpec(shape, false));
                while (acceptOp(","));
                expectOp(")");
            }
        } else if (isKw("GLOBAL") && isKw("PARTITION", 1)) {
            if (s_.version() < 80000)
                fail(922);
            p_ += 2;
            expectKw("BY");
            locality = "GLOBAL";
            size_t methodAt = p_;
            global = parsePartitioning(*def);
            // Global indexes are range partitioned, hash from 10g; prefixed.
            if (global.method == "LIST" || !global.subMethod.empty() ||
                (global.method == "HASH" && s_.version() < 100000))
                failAt(methodAt, 922);
            // Global partition keys must be the leading index columns, in order. For keys (a, b),
            // BY (a) passes and BY (b) fails with 14038; an expression key has no column and so
            // never matches.
            for (size_t i = 0; i < global.keys.size(); ++i)
                if (i >= keys.size() || keys[i].column != global.keys[i])
                    throw oraError(14038);
            // Every value in the last range partition's bound must be MAXVALUE, or the statement
            // fails with 14021.
            if (global.method == "RANGE")
                for (const auto &[sql, text] : global.parts.back().values)
                    if (sql != "MAXVALUE")
                        throw oraError(14021);
        } else if (isKw("INDEXTYPE")) {
            if (s_.version() < 80100)
                fail(922);
            ++p_;
            expectKw("IS");
            auto [o, n] = qname();
            itypOwner = o;
            itypName = n;
            if (acceptKw("PARAMETERS")) {
                expectOp("(");
                // PARAMETERS takes only a string literal; anything else fails with 1780.
                if (cur().kind != Token::String)
                    fail(1780);
                parameters = t_[p_++].text;
                expectOp(")");
            }
        } else if (isKw("REVERSE") || isKw("NOREVERSE")) {
            reverse = isKw("REVERSE") ? "Y" : "N";
            ++p_;
        } else if (s_.version() >= 110000 && (isKw("VISIBLE") || isKw("INVISIBLE"))) {
            visibility = t_[p_++].text;
        } else if (acceptKw("NOSORT") || acceptKw("SORT") || acceptKw("ONLINE") ||
                   ((isKw("COMPUTE") && isKw("STATISTICS", 1)) && (p_ += 2))) {
        } else {
            break;
        }
    }
    end();
    if (!itypName.empty()) {
        // The indextypes Oracle's own options install.
        static const std::set<std::string> known = {"CTXSYS.CONTEXT", "CTXSYS.CTXCAT", "CTXSYS.CTXRULE",
                                                    "CTXSYS.CTXXPATH", "MDSYS.SPATIAL_INDEX"};
        // An indextype outside the known set, or CTXXPATH before 90200, fails with 29833.
        if (!known.count(itypOwner + "." + itypName) || (itypName == "CTXXPATH" && s_.version() < 90200))
            throw oraError(29833);
        if (keys.size() != 1)
            throw oraError(29851);
        // A domain index on its one key may not be unique, bitmap, on an expression or
        // partitioned; each of these fails with 922.
        if (unique || bitmap || keys[0].expression() || !locality.empty())
            fail(922);
    }
    s_.ddl([&] {
        // Another schema's index needs CREATE ANY INDEX; one's own on another
        // user's table the INDEX privilege on it.
        if (owner != s_.user() ||
            (towner != s_.user() && !s_.objectGranted(ObjectRef{towner, tname, "TABLE"}, "INDEX")))
            s_.requirePrivilege("CREATE ANY INDEX");
        // The table is read again inside the DDL, so the checks below use its current definition.
        def = s_.table(towner, tname);
        if (!def || def->kind != "TABLE")
            failAt(at, 942);
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                       {owner, iname}).empty())
            fail(955);
        std::vector<std::string> cols;
        bool plainKeys = true;
        for (const IndexKey &k : keys) {
            cols.push_back(k.column);
            plainKeys = plainKeys && !k.expression() && !k.desc;
        }
        // Keys count by the index they made (a disabled key has none).
        if (plainKeys && !db().rows("SELECT 1 FROM \"vn$constraints\" c WHERE table_owner = ?1 AND table_name = ?2 AND "
                       "columns = ?3 AND (type = 'X' OR (type IN ('P','U') AND coalesce(own_index, 1) = 1 AND "
                       "(index_name IS NOT NULL OR own_index IS NULL) AND NOT EXISTS (SELECT 1 FROM \"vn$consstate\" k "
                       "WHERE k.owner = c.owner AND k.name = c.name AND k.status = 'DISABLED')))",
                       {towner, tname, joinCols(cols, false)}).empty())
            throw OraError(1408, "ORA-01408: such column list already indexed");
        int64_t id = newObject(owner, iname, "INDEX", tname);
        // The key signature returned here is compared with the $.keys of other indexes on the same
        // table, which catches duplicate expression keys as well.
        std::string signature = recordIndexKeys(s_.db(), id, *def, keys);
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE type = 'INDEX' AND " + indexTableOwnerSql() +
                           " = ?1 AND table_name = ?2 AND json_extract(attrs, '$.keys') = ?3",
                       {towner, tname, signature}).empty())
            throw OraError(1408, "ORA-01408: such column list already indexed");
        // json_set starts from the parsed attrs, so the new row's attrs are built up from what was
        // parsed.
        db().rows("UPDATE \"vn$objects\" SET attrs = json_set(?2, '$.keys', ?3, '$.bitmap', ?4, '$.reverse', ?5, "
                  "'$.visibility', ?6) WHERE object_id = ?1",
                  {std::to_string(id), attrs, signature, bitmap ? "Y" : "N", reverse, visibility});
        // An index on another schema's table names that table's owner.
        if (towner != owner)
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.table_owner', ?2) WHERE object_id = ?1",
                      {std::to_string(id), towner});
        // A key on a virtual column is its expression to the engine; the
        // dictionary names the column by its position.
        std::string vkeys;
        // Builds one entry per key: the name for a virtual-column key, null for any other. Keys
        // (a, v) with v virtual give [null,"V"], and the array is stored only when some entry is a
        // string.
        for (const IndexKey &k : keys) {
            auto c = std::find_if(def->cols.begin(), def->cols.end(),
                                  [&](const ColDef &d) { return d.virt && d.name == k.column; });
            vkeys += (vkeys.empty() ? "[" : ",") + (c == def->cols.end() ? std::string("null") : jsonString(k.column));
        }
        if (vkeys.find('"') != std::string::npos)
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.vkeys', json(?2)) WHERE object_id = ?1",
                      {std::to_string(id), vkeys + "]"});
        if (!itypName.empty())
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.index_kind', 'DOMAIN', '$.ityp_owner', "
                      "?2, '$.ityp_name', ?3, '$.parameters', NULLIF(?4, '')) WHERE object_id = ?1",
                      {std::to_string(id), itypOwner, itypName, parameters});
        if (locality == "LOCAL") {
            // A LOCAL index needs a partitioned table; otherwise the statement fails with 14016.
            if (db().rows("SELECT 1 FROM \"vn$partobjs\" WHERE object_id = ?1", {std::to_string(def->objectId)})
                    .empty())
                throw oraError(14016);
            createLocalIndex(id, def->objectId, localSpecs);
        } else if (locality == "GLOBAL") {
            recordPartitions(id, *def, global, "INDEX", "GLOBAL");
        }
        std::string list;
        for (const IndexKey &k : keys)
            list += (list.empty() ? "" : ", ") + k.sql + (k.desc ? " DESC" : "");
        try {
            // A unique violation while building the store index is reported as 1452; other errors
            // pass through unchanged.
            db().exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                      quoteIdent(storeName(owner, iname)) + " ON " + def->sqlName() + " (" + list + ")");
        } catch (const OraError &e) {
            if (e.detail.find("UNIQUE constraint failed") != std::string::npos)
                throw OraError(1452, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
            throw;
        }
        // The recorded expression columns fill cols at their 1-based positions, so the 'X'
        // constraint names every key.
        for (auto &r : db().rows("SELECT position, column_name FROM \"vn$idxexprs\" WHERE object_id = ?1",
                                 {std::to_string(id)}))
            cols[size_t(std::atoi(r[0].c_str()) - 1)] = r[1];
        // Recording a unique index as an 'X' constraint lets the duplicate check above find it
        // later.
        if (unique)
            db().rows("INSERT INTO \"vn$constraints\"(owner, name, table_owner, table_name, type, columns, r_owner, "
                      "r_name, condition, delete_rule) VALUES (?1, ?2, ?3, ?4, 'X', ?5, '', '', '', '')",
                      {owner, iname, towner, tname, joinCols(cols, false)});
    });
}

} // namespace vnsim
