// Constraints: their clauses in CREATE and ALTER TABLE, the index a key
// uses, validation of the rows, and dropping them.
//
// vn$constraints keeps one row per constraint; a key's index is index_name
// (an index of the table's owner), own_index = 1 when the key made it and
// drops it again; key_index names an engine index made only to enforce the
// key when the index it uses cannot (a non-unique one, or one with more
// columns). Index and constraint names are separate namespaces.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"
#include "engine/catalog/partitions.h"

#include <algorithm>

namespace vnsim {

namespace {

// Compares two column lists as sets, ignoring order. The vectors are taken by value, so sorting
// never reorders the caller's lists. For example, {"B","A"} equals {"A","B"}, but {"A","A"} does
// not equal {"A"} because the sorted sizes differ.
bool sameSet(std::vector<std::string> a, std::vector<std::string> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// A constraint made INITIALLY DEFERRED is deferrable; one made NOT
// DEFERRABLE cannot start deferred.
template <class Constraint>
void constraintDeferrability(Constraint &c)
{
    // Slot 3 holds the deferment and slot 2 the deferrability, as parseConstraintState fills them.
    // Only an INITIALLY DEFERRED constraint is touched. An explicit NOT DEFERRABLE makes it an
    // error. An unset or DEFERRABLE slot becomes DEFERRABLE, so INITIALLY DEFERRED alone yields
    // DEFERRABLE DEFERRED.
    if (c.state[3] != "DEFERRED")
        return;
    if (c.state[2] == "NOT DEFERRABLE")
        throw OraError(2447, "ORA-02447: cannot defer a constraint that is not deferrable");
    c.state[2] = "DEFERRABLE";
}

} // namespace

// Reads the REFERENCES clause of a foreign key. The column list is optional, and an empty rCols
// makes addConstraint pick the parent's primary key. Without ON DELETE, deleteRule stays empty and
// addConstraint stores NO ACTION.
void DdlRunner::parseReferences(ConstraintDef &c)
{
    expectKw("REFERENCES");
    auto [ro, rt] = qname();
    c.rOwner = ro;
    c.rTable = rt;
    if (acceptOp("(")) {
        do
            c.rCols.push_back(name());
        while (acceptOp(","));
        expectOp(")");
    }
    if (acceptKw("ON")) {
        expectKw("DELETE");
        if (acceptKw("CASCADE"))
            c.deleteRule = "CASCADE";
        else {
            expectKw("SET");
            expectKw("NULL");
            c.deleteRule = "SET NULL";
        }
    }
}

// Consumes state clauses in any order and any number, and a later clause overwrites an earlier one
// in the same slot. The slots are: 0 status, 1 validation, 2 deferrability, 3 deferment. USING
// INDEX and RELY go to their own fields. The loop stops at the first token that starts none of
// these and leaves it unconsumed.
void DdlRunner::parseConstraintState(ConstraintDef &c)
{
    auto &st = c.state;
    for (;;) {
        if (isKw("ENABLE") || isKw("DISABLE")) {
            st[0] = isKw("ENABLE") ? "ENABLED" : "DISABLED";
            // DISABLE always resets validation to NOT VALIDATED. ENABLE sets VALIDATED only when
            // no validation clause has been seen yet. So "VALIDATE DISABLE" gives DISABLED NOT
            // VALIDATED, "NOVALIDATE ENABLE" gives ENABLED NOT VALIDATED, and "ENABLE NOVALIDATE"
            // ends NOT VALIDATED because the later NOVALIDATE overwrites.
            if (st[1].empty() || st[0] == "DISABLED")
                st[1] = st[0] == "ENABLED" ? "VALIDATED" : "NOT VALIDATED";
            // isKw only looks at the token, so the keyword is stepped past here by hand.
            ++p_;
        } else if (isKw("VALIDATE") || isKw("NOVALIDATE")) {
            st[1] = isKw("VALIDATE") ? "VALIDATED" : "NOT VALIDATED";
            ++p_;
        } else if (isKw("NOT") && isKw("DEFERRABLE", 1)) {
            st[2] = "NOT DEFERRABLE";
            p_ += 2;
        } else if (acceptKw("DEFERRABLE")) {
            st[2] = "DEFERRABLE";
        } else if (acceptKw("INITIALLY")) {
            if (acceptKw("DEFERRED"))
                st[3] = "DEFERRED";
            else {
                expectKw("IMMEDIATE");
                st[3] = "IMMEDIATE";
            }
        } else if (isKw("RELY") || isKw("NORELY")) {
            // RELY and NORELY fail with 922 when the session version is below 80100. Otherwise the
            // keyword's own text is kept in c.rely, and addConstraint hands it to
            // setConstraintRely.
            if (s_.version() < 80100)
                fail(922);
            c.rely = t_[p_++].text;
        } else if (acceptKw("USING")) {
            expectKw("INDEX");
            if (acceptOp("(")) {
                // USING INDEX (CREATE [UNIQUE] INDEX ...): made with the key.
                size_t from = p_;
                if (!isKw("CREATE"))
                    fail(928);
                skipListItem(t_, p_);
                // Keeps the raw source of the CREATE INDEX statement. It spans from the first
                // character of the CREATE token to the last character of the token just before
                // where skipListItem stopped. attachKeyIndex later lexes and runs this text.
                c.usingCreate = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
                expectOp(")");
            } else if (cur().kind == Token::QIdent ||
                       (cur().kind == Token::Ident && !isKw("TABLESPACE") && !isKw("PCTFREE") &&
                        !isKw("INITRANS") && !isKw("MAXTRANS") && !isKw("STORAGE") && !isKw("LOGGING") &&
                        !isKw("NOLOGGING") && !isKw("COMPUTE") && !isKw("ENABLE") && !isKw("DISABLE") &&
                        !isKw("VALIDATE") && !isKw("NOVALIDATE") && !isKw("LOCAL") && !isKw("GLOBAL") &&
                        !isKw("REVERSE") && !isKw("NOSORT") && !isKw("SORT") && !isKw("PARALLEL") &&
                        !isKw("NOPARALLEL") && !isKw("COMPRESS") && !isKw("NOCOMPRESS"))) {
                // A quoted identifier, or a plain one that is none of the index option keywords
                // tested above, is read as the name of an existing index to use.
                auto [io, in] = qname();
                c.usingOwner = io;
                c.usingIndex = in;
            } else {
                // What remains are index options. Sort, reverse and statistics keywords around the
                // physical attributes are consumed and ignored. The attributes go to indexAttrs,
                // which attachKeyIndex stores only on an index it creates itself.
                if (isKw("LOCAL") || isKw("GLOBAL"))
                    throw unimplemented("USING INDEX LOCAL / GLOBAL");
                while (acceptKw("COMPUTE") || acceptKw("STATISTICS") || acceptKw("REVERSE") ||
                       acceptKw("NOSORT") || acceptKw("SORT"))
                    ;
                parsePhysicalAttributes(t_, p_, c.indexAttrs);
                while (acceptKw("COMPUTE") || acceptKw("STATISTICS") || acceptKw("REVERSE") ||
                       acceptKw("NOSORT") || acceptKw("SORT"))
                    ;
            }
        } else if (acceptKw("EXCEPTIONS")) {
            throw unimplemented("EXCEPTIONS INTO");
        } else {
            return;
        }
    }
}

// Parses an out-of-line constraint clause. c.at keeps the token position where the clause started,
// and the type is one of the letters P, U, R or C.
DdlRunner::ConstraintDef DdlRunner::parseConstraint(const TableDef &def)
{
    ConstraintDef c;
    c.at = p_;
    if (acceptKw("CONSTRAINT"))
        c.name = name();
    if (acceptKw("PRIMARY")) {
        expectKw("KEY");
        c.type = "P";
    } else if (acceptKw("UNIQUE")) {
        c.type = "U";
    } else if (acceptKw("FOREIGN")) {
        expectKw("KEY");
        c.type = "R";
    } else if (acceptKw("CHECK")) {
        c.type = "C";
    } else {
        fail(902);
    }
    expectOp("(");
    if (c.type == "C") {
        size_t from = p_;
        // The CHECK expression is translated against the table definition only so that it must
        // parse, and the translation is discarded. What is stored is the source text between the
        // parentheses, which validateRows translates again.
        tr_.expression(p_, &def);
        c.checkText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
    } else {
        do
            c.cols.push_back(name());
        while (acceptOp(","));
    }
    expectOp(")");
    if (c.type == "R")
        parseReferences(c);
    parseConstraintState(c);
    // Applied after every state clause is read, so INITIALLY DEFERRED and NOT DEFERRABLE clash
    // whatever their order.
    constraintDeferrability(c);
    return c;
}

// Parses one constraint attached to a column definition and appends it to out. It returns false,
// consuming nothing, when the next token starts no constraint, which lets the caller end the
// column. A bare NULL returns true and adds nothing. A name followed by NULL, or by nothing valid,
// fails with 902.
bool DdlRunner::parseInlineConstraint(ColDef &col, TableDef &def, std::vector<ConstraintDef> &out)
{
    ConstraintDef c;
    c.at = p_;
    if (acceptKw("CONSTRAINT"))
        c.name = name();
    if (acceptKw("NOT")) {
        expectKw("NULL", 908);
        col.nullable = false;
        c.type = "C";
        // NOT NULL becomes a check constraint whose text ends in " IS NOT NULL". validateRows
        // looks for that suffix to report null values instead of a check violation.
        c.checkText = "\"" + col.name + "\" IS NOT NULL";
        c.cols = {col.name};
    } else if (acceptKw("NULL")) {
        if (!c.name.empty())
            fail(902);
        return true;
    } else if (acceptKw("PRIMARY")) {
        expectKw("KEY");
        c.type = "P";
        c.cols = {col.name};
    } else if (acceptKw("UNIQUE")) {
        c.type = "U";
        c.cols = {col.name};
    } else if (isKw("REFERENCES")) {
        // REFERENCES is left unconsumed because parseReferences expects to read it itself.
        c.type = "R";
        c.cols = {col.name};
        parseReferences(c);
    } else if (acceptKw("CHECK")) {
        c.type = "C";
        // The column being defined is not in def yet, so it is pushed for the time the expression
        // is parsed, letting the check name its own column, and popped afterwards.
        def.cols.push_back(col);
        expectOp("(");
        size_t from = p_;
        tr_.expression(p_, &def);
        c.checkText = text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos);
        expectOp(")");
        def.cols.pop_back();
    } else if (!c.name.empty()) {
        fail(902);
    } else {
        return false;
    }
    parseConstraintState(c);
    constraintDeferrability(c);
    out.push_back(c);
    return true;
}

// Parses which key a drop clause names: CONSTRAINT name, PRIMARY KEY, or UNIQUE (columns). It
// returns a function instead of a name. The catalog lookup, and the 2441 or 2442 error for a
// missing key, happen only when the function is called. Because the lambdas capture this, they
// must be called while the runner still exists.
std::function<std::string()> DdlRunner::constraintRef(const std::string &owner, const std::string &tname)
{
    if (acceptKw("CONSTRAINT")) {
        std::string n = name();
        return [n] { return n; };
    }
    if (acceptKw("PRIMARY")) {
        expectKw("KEY");
        return [this, owner, tname] { return constraintNamed(owner, tname, "P", {}); };
    }
    expectKw("UNIQUE");
    expectOp("(");
    std::vector<std::string> cols;
    do
        cols.push_back(name());
    while (acceptOp(","));
    expectOp(")");
    return [this, owner, tname, cols] { return constraintNamed(owner, tname, "U", cols); };
}

int DdlRunner::keepIndexClause()
{
    // Returns 0 when there is no clause, 1 for KEEP INDEX and 2 for DROP INDEX, the values
    // dropConstraint takes. KEEP or DROP is consumed only when INDEX follows it.
    if ((isKw("KEEP") || isKw("DROP")) && isKw("INDEX", 1)) {
        int which = isKw("KEEP") ? 1 : 2;
        p_ += 2;
        return which;
    }
    return 0;
}

std::string DdlRunner::constraintNamed(const std::string &owner, const std::string &tname, const std::string &type,
                                       const std::vector<std::string> &cols)
{
    // Returns the table's first primary key, or the first unique key whose stored column list
    // equals cols in the same order. Unlike the sameSet checks elsewhere, UNIQUE (B, A) does not
    // find a key on (A, B).
    for (auto &r : db().rows("SELECT name, columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                             "table_name = ?2 AND type = ?3",
                             {owner, tname, type}))
        if (type == "P" || splitList(r[1]) == cols)
            return r[0];
    if (type == "P")
        throw OraError(2441, "ORA-02441: Cannot drop nonexistent primary key");
    throw OraError(2442, "ORA-02442: Cannot drop nonexistent unique key");
}

// Picks or builds the index that enforces a primary or unique key. The candidates come, in this
// order, from a USING INDEX (CREATE ...) statement, from a named USING INDEX, or from a search of
// the table's indexes. When none exists, it creates one. It records index_name, key_index and
// own_index on the constraint row.
void DdlRunner::attachKeyIndex(const std::string &owner, const std::string &tname, const std::string &cname,
                               const std::string &type, const std::vector<std::string> &cols, bool validate,
                               const ConstraintDef *spec)
{
    const std::string table = quoteIdent(storeName(owner, tname));
    // A virtual column in the key is its expression.
    auto def = s_.table(owner, tname);
    // Returns the SQL an engine index uses for one key column. A virtual column is replaced by its
    // stored expression, passed through indexableSql, and any other column becomes its quoted
    // name.
    auto keySql = [&](const std::string &c) {
        if (def)
            for (const ColDef &d : def->cols)
                if (d.name == c && d.virt)
                    return indexableSql("(" + d.defaultSql + ")");
        return quoteIdent(c);
    };
    std::string colList;
    for (const auto &c : cols)
        colList += (colList.empty() ? "" : ", ") + keySql(c);
    auto duplicates = [&] {
        std::string nn;
        for (const auto &c : cols)
            nn += (nn.empty() ? "" : " AND ") + keySql(c) + " IS NOT NULL";
        // Counts only rows where every key column is non-null. For example, two rows (1, NULL) are
        // not duplicates, but two rows (1, 2) are.
        return !db().rows("SELECT 1 FROM " + table + " WHERE " + nn + " GROUP BY " + colList +
                          " HAVING count(*) > 1 LIMIT 1")
                    .empty();
    };
    auto violated = [&] {
        return OraError(type == "P" ? 2437 : 2299,
                        std::string(type == "P" ? "ORA-02437: cannot validate (" : "ORA-02299: cannot validate (") +
                            owner + "." + cname + (type == "P" ? ") - primary key violated" : ") - duplicate keys found"));
    };
    // The index's plain leading columns, in order, and its uniqueness.
    auto indexColumns = [&](const std::string &iname, bool &unique) {
        std::vector<std::string> out;
        // From the engine's schema in memory: its schema table is read
        // through every object of the database to find one.
        auto m = db().rows("SELECT \"unique\" FROM pragma_index_list(?1, 'main') WHERE name = ?2",
                           {storeName(owner, tname), storeName(owner, iname)});
        // unique is true only when the index is found and its unique flag reads "1". A missing
        // index gives false and an empty column list.
        unique = !m.empty() && m[0][0] == "1";
        for (auto &r : db().rows("SELECT name FROM pragma_index_info(?1) ORDER BY seqno", {storeName(owner, iname)}))
            out.push_back(r[0]);
        return out;
    };
    // An index can serve the key when its first cols.size() columns are exactly the key's columns,
    // in any order, and none of them has an empty name. For key (A, B), index (B, A, C) serves;
    // (A, C, B) and (A) do not.
    auto usable = [&](const std::vector<std::string> &icols) {
        if (icols.size() < cols.size())
            return false;
        return sameSet(std::vector<std::string>(icols.begin(), icols.begin() + long(cols.size())), cols) &&
               std::find(icols.begin(), icols.begin() + long(cols.size()), std::string()) ==
                   icols.begin() + long(cols.size());
    };
    // A deferrable key lives with duplicates until it is checked: its index
    // is not unique, and the engine checks the key.
    const bool deferrable = !db().rows("SELECT 1 FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2 AND "
                                       "(deferrability = 'DEFERRABLE' OR deferment = 'DEFERRED')",
                                       {owner, cname})
                                 .empty();
    std::string chosen;
    bool chosenUnique = false;
    std::vector<std::string> chosenCols;
    // The inner runner shares the session, so the index exists once run() returns. The index name
    // is the token after INDEX, or the one after the dot when it is qualified. The owner part is
    // dropped, and the onTable check below requires an index of the table's owner.
    if (spec && !spec->usingCreate.empty()) {
        // The statement inside USING INDEX (...) makes the index first.
        auto toks = lex(spec->usingCreate);
        DdlRunner inner(s_, toks, spec->usingCreate);
        inner.run();
        size_t k = 1;
        while (k < toks.size() && toks[k].text != "INDEX")
            ++k;
        std::string in = toks[k + 1].text;
        if (toks[k + 2].kind == Token::Op && toks[k + 2].text == ".")
            in = toks[k + 3].text;
        chosen = in;
    } else if (spec && !spec->usingIndex.empty()) {
        // The named index must belong to the table's owner and exist as an index object. Otherwise
        // it fails with 1418.
        if (spec->usingOwner != owner ||
            db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                      {spec->usingOwner, spec->usingIndex})
                .empty())
            throw OraError(1418, "ORA-01418: specified index does not exist");
        chosen = spec->usingIndex;
    }
    if (!chosen.empty()) {
        chosenCols = indexColumns(chosen, chosenUnique);
        auto onTable = db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX' "
                                 "AND table_name = ?3",
                                 {owner, chosen, tname});
        // A given index must be on this table and usable. If it is unique, the key must also be
        // non-deferrable and match its column count exactly. For key (A), a unique index on (A, B)
        // fails with 14196, while a non-unique index on (A, B) is accepted.
        if (onTable.empty() || !usable(chosenCols) || (chosenUnique && (deferrable || chosenCols.size() != cols.size())))
            throw OraError(14196, "ORA-14196: Specified index cannot be used to enforce the constraint.");
    } else {
        // An index of the table whose leading columns are the key's, a unique
        // one on exactly those columns first.
        for (auto &r : db().rows("SELECT name FROM \"vn$objects\" WHERE owner = ?1 AND table_name = ?2 AND "
                                 "type = 'INDEX' ORDER BY object_id",
                                 {owner, tname})) {
            bool unique = false;
            auto icols = indexColumns(r[0], unique);
            if (!usable(icols) || (unique && (deferrable || icols.size() != cols.size())))
                continue;
            if (chosen.empty() || (unique && !chosenUnique)) {
                chosen = r[0];
                chosenUnique = unique;
                chosenCols = icols;
            }
        }
    }
    std::string keyIndex;
    bool own = false;
    if (!chosen.empty()) {
        // For a deferrable key, the chosen index is non-unique, as the checks above ensure. Rows
        // are checked for duplicates only when validating, and the engine checks the key later.
        if (deferrable) {
            if (validate && duplicates())
                throw violated();
        } else if (!chosenUnique || chosenCols.size() != cols.size()) {
            if (validate && duplicates())
                throw violated();
            // A non-unique or wider index cannot enforce the key. A separate unique engine index
            // on exactly the key's columns is added and recorded in key_index, after the existing
            // rows pass the duplicate check. A unique index with exactly the key's columns needs
            // nothing more.
            keyIndex = "vn$key:" + storeName(owner, cname);
            db().exec("CREATE UNIQUE INDEX " + quoteIdent(keyIndex) + " ON " + table + " (" + colList + ")");
        }
    } else {
        // No index is usable, so one is made, named by USING INDEX's name or else by the
        // constraint. That name must be free among the owner's objects of the listed types, or it
        // fails with 955.
        chosen = spec && !spec->indexName.empty() ? spec->indexName : cname;
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN ('TABLE', 'VIEW', "
                       "'INDEX', 'SEQUENCE', 'SYNONYM', 'CLUSTER', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE')",
                       {owner, chosen})
                 .empty())
            throw oraError(955);
        // Duplicates are checked when validating, and always for a non-deferrable key, whose new
        // index is unique.
        if ((validate || !deferrable) && duplicates())
            throw violated();
        db().exec(std::string(deferrable ? "CREATE INDEX " : "CREATE UNIQUE INDEX ") +
                  quoteIdent(storeName(owner, chosen)) + " ON " + table + " (" + colList + ")");
        int64_t id = newObject(owner, chosen, "INDEX", tname);
        if (spec && spec->indexAttrs != "{}")
            db().rows("UPDATE \"vn$objects\" SET attrs = ?2 WHERE object_id = ?1",
                      {std::to_string(id), spec->indexAttrs});
        // own marks the index as made by the key, so detachKeyIndex drops it unless told to keep
        // it.
        own = true;
    }
    db().rows("UPDATE \"vn$constraints\" SET index_name = ?3, key_index = ?4, own_index = ?5 WHERE owner = ?1 AND "
              "name = ?2",
              {owner, cname, chosen, keyIndex, own ? "1" : "0"});
}

void DdlRunner::detachKeyIndex(const std::string &owner, const std::string &cname, bool keepIndex)
{
    // coalesce makes a row with no own_index count as owning its index.
    auto r = db().rows("SELECT coalesce(index_name, ''), coalesce(key_index, ''), coalesce(own_index, 1), type "
                       "FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2",
                       {owner, cname});
    // Only primary and unique keys have indexes; any other constraint, or an unknown name, leaves
    // everything as is.
    if (r.empty() || (r[0][3] != "P" && r[0][3] != "U"))
        return;
    // Rows made before keys recorded their index: the index bears the key's name.
    std::string index = r[0][0];
    if (index.empty() && !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                                    "'INDEX'",
                                    {owner, cname})
                              .empty())
        index = cname;
    // The enforcing key_index is always dropped, even when KEEP INDEX keeps the index the key
    // used.
    if (!r[0][1].empty())
        db().exec("DROP INDEX IF EXISTS " + quoteIdent(r[0][1]));
    // Only an index the key owns is dropped, and not under KEEP INDEX. Its engine index, its index
    // keys and its object row all go.
    if (!index.empty() && r[0][2] == "1" && !keepIndex) {
        db().exec("DROP INDEX IF EXISTS " + quoteIdent(storeName(owner, index)));
        dropIndexKeys(s_.db(), owner, index);
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, index});
    }
    // Clears the three index columns so the constraint row no longer points at any index.
    db().rows("UPDATE \"vn$constraints\" SET index_name = NULL, key_index = NULL, own_index = NULL WHERE owner = ?1 "
              "AND name = ?2",
              {owner, cname});
}

// Checks the existing rows against a foreign key or check constraint. The query yields nothing,
// and the method returns, when the constraint is missing or its state row says DISABLED or NOT
// VALIDATED. A constraint with no state row is checked.
void DdlRunner::validateRows(const std::string &owner, const std::string &tname, const std::string &cname)
{
    auto r = db().rows("SELECT c.type, c.columns, c.r_owner, c.r_name, c.condition FROM \"vn$constraints\" c WHERE "
                       "c.owner = ?1 AND c.name = ?2 AND NOT EXISTS (SELECT 1 FROM \"vn$consstate\" k WHERE "
                       "k.owner = c.owner AND k.name = c.name AND (k.status = 'DISABLED' OR k.validated = 'NOT "
                       "VALIDATED'))",
                       {owner, cname});
    if (r.empty())
        return;
    const std::string table = quoteIdent(storeName(owner, tname));
    if (r[0][0] == "R") {
        auto parent = db().rows("SELECT table_owner, table_name, columns FROM \"vn$constraints\" WHERE owner = ?1 "
                                "AND name = ?2",
                                {r[0][2], r[0][3]});
        // A foreign key whose referenced constraint is gone is not checked.
        if (parent.empty())
            return;
        auto mine = splitList(r[0][1]), theirs = splitList(parent[0][2]);
        std::string notNull, match;
        // Pairs child and parent columns by position, up to the shorter list. A child row is
        // checked only when all its key columns are non-null.
        for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
            notNull += (i ? " AND " : "") + std::string("c.") + quoteIdent(mine[i]) + " IS NOT NULL";
            match += (i ? " AND " : "") + std::string("p.") + quoteIdent(theirs[i]) + " = c." + quoteIdent(mine[i]);
        }
        if (!db().rows("SELECT 1 FROM " + table + " c WHERE " + notNull + " AND NOT EXISTS (SELECT 1 FROM " +
                       quoteIdent(storeName(parent[0][0], parent[0][1])) + " p WHERE " + match + ") LIMIT 1")
                 .empty())
            throw OraError(2298, "ORA-02298: cannot validate (" + owner + "." + cname + ") - parent keys not found");
    } else if (r[0][0] == "C") {
        auto def = s_.table(owner, tname);
        std::vector<Token> ct = lex(r[0][4]);
        Translator tr(s_, ct, r[0][4]);
        size_t pos = 0;
        // The stored source text is translated again against the current table definition, so a
        // check sees the table's columns as they are now.
        std::string cond = tr.expression(pos, &*def);
        // A condition that is unknown (NULL) passes, as Oracle's checks do.
        if (!db().rows("SELECT 1 FROM " + table + " WHERE NOT (" + cond + ") LIMIT 1").empty()) {
            // " IS NOT NULL" is 12 characters long. Any condition ending so, whether from a NOT
            // NULL column or a user's CHECK (x IS NOT NULL), is reported as 2296 rather than 2293.
            if (r[0][4].size() > 12 && r[0][4].substr(r[0][4].size() - 12) == " IS NOT NULL")
                throw OraError(2296, "ORA-02296: cannot enable (" + owner + "." + cname + ") - null values found");
            throw OraError(2293, "ORA-02293: cannot validate (" + owner + "." + cname +
                                     ") - check constraint violated");
        }
    }
}

// Adds a constraint to an existing table. The steps are: name it (a generated name when absent),
// check the name is free among constraints not of type X, check the columns exist, run the type's
// own checks, then insert the catalog row and the state row. After that it applies RELY, makes
// primary key columns NOT NULL, attaches the key index and validates rows. The state row must be
// written before attachKeyIndex and validateRows, since both read it.
void DdlRunner::addConstraint(const std::string &owner, const std::string &tname, ConstraintDef &c)
{
    auto def = s_.table(owner, tname);
    if (!def)
        throw oraError(942);
    if (c.name.empty()) {
        c.name = sysName();
        c.sysNamed = true;
    }
    if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type <> 'X'", {owner, c.name})
             .empty())
        throw OraError(2264, "ORA-02264: name already used by an existing constraint");
    for (const std::string &cn : c.cols)
        if (std::none_of(def->cols.begin(), def->cols.end(), [&](const ColDef &d) { return d.name == cn; }))
            throw oraError(904, {"\"" + cn + "\""});
    // Enabled unless DISABLE was given. Validation needs an enabled constraint without NOVALIDATE,
    // so ENABLE NOVALIDATE gives enabled and not validated.
    const bool enabled = c.state[0] != "DISABLED";
    const bool validate = enabled && c.state[1] != "NOT VALIDATED";
    std::string rOwner, rName;
    if (c.type == "P" || c.type == "U") {
        // A table may have one primary key, and no two keys may share a column set in any order.
        // For example, UNIQUE (B, A) next to PRIMARY KEY (A, B) fails with 2261.
        for (auto &k : db().rows("SELECT type, columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                 "table_name = ?2 AND type IN ('P', 'U')",
                                 {owner, tname})) {
            if (c.type == "P" && k[0] == "P")
                throw OraError(2260, "ORA-02260: table can have only one primary key");
            if (sameSet(splitList(k[1]), c.cols))
                throw OraError(2261, "ORA-02261: such unique or primary key already exists in the table");
        }
    } else if (c.type == "R") {
        // A key that references its own table reuses the definition already loaded. The parent
        // must be a table, not another kind of object.
        auto parent = c.rOwner == owner && c.rTable == tname ? def : s_.table(c.rOwner, c.rTable);
        if (!parent || parent->kind != "TABLE")
            throw oraError(942);
        std::vector<std::string> rcols = c.rCols;
        for (const std::string &cn : rcols)
            if (std::none_of(parent->cols.begin(), parent->cols.end(), [&](const ColDef &d) { return d.name == cn; }))
                throw oraError(904, {"\"" + cn + "\""});
        // ORDER BY type lists P before U. Without a column list the primary key is taken.
        // Otherwise the parent key must list the same columns in the same order. rcols then
        // becomes that key's list.
        for (auto &k : db().rows("SELECT name, columns, type FROM \"vn$constraints\" WHERE table_owner = ?1 AND "
                                 "table_name = ?2 AND type IN ('P', 'U') ORDER BY type",
                                 {c.rOwner, c.rTable}))
            if ((rcols.empty() && k[2] == "P") || (!rcols.empty() && splitList(k[1]) == rcols)) {
                rName = k[0];
                rcols = splitList(k[1]);
                break;
            }
        if (rName.empty())
            throw OraError(2270, "ORA-02270: no matching unique or primary key for this column-list");
        if (rcols.size() != c.cols.size())
            throw OraError(2256, "ORA-02256: number of referencing columns must match referenced columns");
        // One foreign key from the same columns to the same key: a second
        // would only check every row twice.
        for (auto &k : db().rows("SELECT columns FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 "
                                 "AND type = 'R' AND r_owner = ?3 AND r_name = ?4",
                                 {owner, tname, c.rOwner, rName}))
            if (splitList(k[0]) == c.cols)
                throw OraError(2275, "ORA-02275: such a referential constraint already exists in the table");
        // The key is the child table owner's, whoever makes it: that owner
        // needs REFERENCES on the parent, granted to the owner (a role's
        // does not count), on the table or on each referenced column.
        if (c.rOwner != owner) {
            // The privilege is met either by a table-level grant to the owner or PUBLIC, or by a
            // column REFERENCES grant for every referenced column. The column loop runs only
            // without a table grant and stops at the first column lacking one.
            bool onTable = !db().rows("SELECT 1 FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2 AND grantee IN "
                                      "(?3, 'PUBLIC') AND privilege IN ('REFERENCES', 'ALL', 'ALL PRIVILEGES')",
                                      {c.rOwner, c.rTable, owner})
                                 .empty();
            bool onColumns = !onTable;
            for (size_t i = 0; onColumns && i < rcols.size(); ++i)
                onColumns = !db().rows("SELECT 1 FROM \"vn$colgrants\" WHERE owner = ?1 AND name = ?2 AND grantee "
                                       "IN (?3, 'PUBLIC') AND privilege = 'REFERENCES' AND column_name = ?4",
                                       {c.rOwner, c.rTable, owner, rcols[i]})
                                  .empty();
            if (!onTable && !onColumns)
                throw oraError(1031);
        }
        rOwner = c.rOwner;
    }
    // table_owner reuses ?1, so a constraint always lives in its table's owner's schema. r_owner
    // and r_name stay empty except for foreign keys.
    db().rows("INSERT INTO \"vn$constraints\"(owner, name, table_owner, table_name, type, columns, r_owner, r_name, "
              "condition, delete_rule) VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
              {owner, c.name, tname, c.type, joinCols(c.cols, false), rOwner, rName, c.checkText,
               c.deleteRule.empty() ? "NO ACTION" : c.deleteRule});
    // A state row is written only when some state clause was given or the name was generated.
    // Without one, the readers treat the constraint as enabled, validated, not deferrable and
    // immediate. Unset slots get those same defaults here.
    bool anyState = std::any_of(c.state.begin(), c.state.end(), [](const std::string &x) { return !x.empty(); });
    if (anyState || c.sysNamed)
        db().rows("INSERT OR REPLACE INTO \"vn$consstate\"(owner, name, status, validated, deferrability, "
                  "deferment, generated, last_change) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                  {owner, c.name, enabled ? "ENABLED" : "DISABLED",
                   c.state[1].empty() ? (enabled ? "VALIDATED" : "NOT VALIDATED") : c.state[1],
                   c.state[2].empty() ? "NOT DEFERRABLE" : c.state[2], c.state[3].empty() ? "IMMEDIATE" : c.state[3],
                   c.sysNamed ? "GENERATED NAME" : "USER NAME", formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
    // Runs after the state row is written, so setConstraintRely's INSERT OR IGNORE keeps the
    // states just stored and only sets rely.
    if (!c.rely.empty())
        setConstraintRely(owner, c.name, c.rely);
    if (c.type == "P") {
        // The key's columns become mandatory.
        std::string nulls;
        for (const auto &cn : c.cols)
            nulls += (nulls.empty() ? "" : " OR ") + quoteIdent(cn) + " IS NULL";
        // Existing rows with a null in any key column block an enabled primary key. The columns
        // are marked not nullable even when the key is disabled.
        if (enabled &&
            !db().rows("SELECT 1 FROM " + quoteIdent(storeName(owner, tname)) + " WHERE " + nulls + " LIMIT 1").empty())
            throw OraError(1449, "ORA-01449: column contains NULL values; cannot alter to NOT NULL");
        for (const auto &cn : c.cols)
            db().rows("UPDATE \"vn$columns\" SET nullable = 0 WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                      {owner, tname, cn});
    }
    // A disabled key gets no index. attachKeyIndex runs after the NOT NULL step, so its duplicate
    // check sees only the non-null rows it counts.
    if ((c.type == "P" || c.type == "U") && enabled)
        attachKeyIndex(owner, tname, c.name, c.type, c.cols, validate, &c);
    if ((c.type == "R" || c.type == "C") && validate)
        validateRows(owner, tname, c.name);
}

void DdlRunner::dropConstraint(const std::string &owner, const std::string &tname, const std::string &cname,
                               bool cascade, int keepIndex)
{
    // Looks up the constraint by name on this table, excluding type X rows, and reports whether it
    // owns its index.
    auto r = db().rows("SELECT type, coalesce(own_index, 1) FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 "
                       "AND table_name = ?3 AND type <> 'X'",
                       {owner, cname, tname});
    if (r.empty())
        throw OraError(2443, "ORA-02443: Cannot drop constraint  - nonexistent constraint");
    if (r[0][0] == "P" || r[0][0] == "U") {
        auto refs = db().rows("SELECT owner, name, table_owner, table_name FROM \"vn$constraints\" WHERE type = 'R' "
                              "AND r_owner = ?1 AND r_name = ?2",
                              {owner, cname});
        // Without CASCADE, a key that some foreign key references cannot be dropped. With it,
        // every such foreign key and its state row are removed. Each child table other than this
        // one is rebuilt.
        if (!refs.empty() && !cascade)
            throw OraError(2273, "ORA-02273: this unique/primary key is referenced by some foreign keys");
        for (auto &f : refs) {
            db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {f[0], f[1]});
            db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2", {f[0], f[1]});
            if (!(f[2] == owner && f[3] == tname))
                rebuildTable(f[2], f[3], {});
        }
        // KEEP INDEX keeps an index the key made; DROP INDEX drops one it found.
        bool keep = keepIndex == 1;
        // DROP INDEX sets own_index to 1, so detachKeyIndex drops even an index the key found
        // rather than made. Only KEEP INDEX (1) keeps an owned one.
        if (keepIndex == 2)
            db().rows("UPDATE \"vn$constraints\" SET own_index = 1 WHERE owner = ?1 AND name = ?2", {owner, cname});
        detachKeyIndex(owner, cname, keep);
    }
    // Both rows go for every type; for keys this happens after the index is detached.
    db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, cname});
    db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name = ?2", {owner, cname});
}

void DdlRunner::setConstraintRely(const std::string &owner, const std::string &cname, const std::string &rely)
{
    // Makes sure a state row exists with the default states. The name decides the generated flag:
    // a name matching SYS_C followed by a digit is marked generated. An existing row keeps its
    // states, and only rely changes.
    db().rows("INSERT OR IGNORE INTO \"vn$consstate\"(owner, name, status, validated, deferrability, deferment, "
              "generated) VALUES (?1, ?2, 'ENABLED', 'VALIDATED', 'NOT DEFERRABLE', 'IMMEDIATE', CASE WHEN ?2 "
              "GLOB 'SYS_C[0-9]*' THEN 'GENERATED NAME' ELSE 'USER NAME' END)",
              {owner, cname});
    db().rows("UPDATE \"vn$consstate\" SET rely = ?3 WHERE owner = ?1 AND name = ?2", {owner, cname, rely});
}

} // namespace vnsim
