// CREATE INDEX.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"

namespace vnsim {

void DdlRunner::createIndex(bool unique, bool bitmap)
{
    auto [owner, iname] = qname();
    expectKw("ON");
    size_t at = p_;
    auto [towner, tname] = qname();
    auto def = s_.table(towner, tname);
    if (!def || def->kind != "TABLE")
        failAt(at, 942);
    // Keys: columns, or expressions over them (function-based indexes).
    std::vector<IndexKey> keys;
    expectOp("(");
    do {
        IndexKey k;
        bool plain = (cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                     (t_[p_ + 1].kind == Token::Op && (t_[p_ + 1].text == "," || t_[p_ + 1].text == ")"));
        plain = plain || ((cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                          (isKw("ASC", 1) || isKw("DESC", 1)));
        if (plain) {
            size_t colAt = p_;
            k.column = name();
            bool found = false;
            for (const ColDef &d : def->cols)
                found = found || d.name == k.column;
            if (!found)
                failAt(colAt, 904, {"\"" + k.column + "\""});
            k.sql = quoteIdent(k.column);
        } else {
            if (s_.version() < 80100)
                throw unimplemented("function-based index");
            size_t from = p_;
            k.sql = indexableSql(tr_.expression(p_, &*def, &k.t));
            // Stored functions must be declared DETERMINISTIC to be indexed.
            if (k.sql.find("vn_call(") != std::string::npos)
                throw oraError(30553, {}, t_[from].pos);
            k.oracle = normaliseIndexExpression(t_, from, p_, *def, [&](const std::string &fn) {
                if (k.sql.find("vn_calld(") == std::string::npos)
                    return std::string();
                auto f = s_.sqlFunction(s_.currentSchema(), {fn});
                return f ? quoteIdent(f->owner) + "." + quoteIdent(f->unit) : std::string();
            });
        }
        if (!acceptKw("ASC") && acceptKw("DESC"))
            k.desc = true;
        keys.push_back(k);
    } while (acceptOp(","));
    expectOp(")");
    std::string attrs = "{}";
    parsePhysicalAttributes(t_, p_, attrs);
    skipClauses();
    end();
    s_.ddl([&] {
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
        if (plainKeys && !db().rows("SELECT 1 FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 AND "
                       "type IN ('P','U','X') AND columns = ?3",
                       {towner, tname, joinCols(cols, false)}).empty())
            throw OraError(1408, "ORA-01408: such column list already indexed");
        int64_t id = newObject(owner, iname, "INDEX", tname);
        std::string signature = recordIndexKeys(s_.db(), id, *def, keys);
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE type = 'INDEX' AND owner = ?1 AND table_name = ?2 AND "
                       "json_extract(attrs, '$.keys') = ?3",
                       {towner, tname, signature}).empty())
            throw OraError(1408, "ORA-01408: such column list already indexed");
        db().rows("UPDATE \"vn$objects\" SET attrs = json_set(?2, '$.keys', ?3, '$.bitmap', ?4) WHERE object_id = ?1",
                  {std::to_string(id), attrs, signature, bitmap ? "Y" : "N"});
        std::string list;
        for (const IndexKey &k : keys)
            list += (list.empty() ? "" : ", ") + k.sql + (k.desc ? " DESC" : "");
        try {
            db().exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                      quoteIdent(owner + "." + iname) + " ON " + def->sqlName() + " (" + list + ")");
        } catch (const OraError &e) {
            if (e.detail.find("UNIQUE constraint failed") != std::string::npos)
                throw OraError(1452, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
            throw;
        }
        for (auto &r : db().rows("SELECT position, column_name FROM \"vn$idxexprs\" WHERE object_id = ?1",
                                 {std::to_string(id)}))
            cols[size_t(std::atoi(r[0].c_str()) - 1)] = r[1];
        if (unique)
            db().rows("INSERT INTO \"vn$constraints\" VALUES (?1, ?2, ?3, ?4, 'X', ?5, '', '', '', '')",
                      {owner, iname, towner, tname, joinCols(cols, false)});
    });
}

} // namespace vnsim
