// Synonyms and views.
#include "engine/catalog/ddlrunner.h"
#include "engine/plsql/storedcode.h"

#include <algorithm>
#include <optional>
#include <set>

namespace vnsim {

void DdlRunner::createSynonym(bool pub, bool replace)
{
    std::string owner, sname;
    if (pub) {
        owner = "PUBLIC";
        sname = name();
        s_.requirePrivilege("CREATE PUBLIC SYNONYM");
    } else {
        auto q = qname();
        owner = q.first;
        sname = q.second;
    }
    expectKw("FOR");
    std::string towner, tname;
    const size_t targetAt = p_;
    std::tie(towner, tname) = qname();
    // FOR [owner.]object@link: the link is only followed when the synonym
    // is used; an unqualified remote name is the link user's.
    std::string link;
    if (acceptOp("@")) {
        if (p_ - targetAt == 2)
            towner.clear();
        link = name();
        while (acceptOp("."))
            link += "." + name();
    }
    end();
    s_.ddl([&] {
        if (!pub)
            requireCreate(owner, "SYNONYM");
        if (nameUsed(owner, sname)) {
            if (!replace || !removeObject(owner, sname, "SYNONYM"))
                fail(955);
        }
        newObject(owner, sname, "SYNONYM");
        db().rows("UPDATE \"vn$objects\" SET target_owner = ?3, target_name = ?4 WHERE owner = ?1 AND "
                  "name = ?2 AND type = 'SYNONYM'",
                  {owner, sname, towner, tname});
        if (!link.empty())
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.db_link', ?3) "
                      "WHERE owner = ?1 AND name = ?2 AND type = 'SYNONYM'",
                      {owner, sname, link});
    });
}

void DdlRunner::createView(bool replace, bool force)
{
    std::string owner, vname;
    std::tie(owner, vname) = qname();
    std::vector<std::string> columns;
    if (acceptOp("(")) {
        do {
            std::string c = name();
            if (std::find(columns.begin(), columns.end(), c) != columns.end())
                fail(957);
            columns.push_back(c);
        } while (acceptOp(","));
        expectOp(")");
    }
    expectKw("AS");
    size_t qstart = p_;
    // WITH READ ONLY / CHECK OPTION end the query.
    size_t qend = t_.size() - 1;
    for (size_t i = qstart; i + 1 < t_.size(); ++i)
        if (t_[i].kind == Token::Ident && t_[i].text == "WITH" && t_[i + 1].kind == Token::Ident &&
            (t_[i + 1].text == "READ" || t_[i + 1].text == "CHECK"))
            qend = i;
    std::string qtext = text_.substr(t_[qstart].pos, t_[qend - 1].pos + t_[qend - 1].len - t_[qstart].pos);
    // The view's own constraint: O for READ ONLY, V for CHECK OPTION.
    std::string consType, consName;
    if (qend < t_.size() - 1) {
        p_ = qend + 1;
        if (acceptKw("READ")) {
            expectKw("ONLY");
            consType = "O";
        } else {
            expectKw("CHECK");
            expectKw("OPTION");
            consType = "V";
        }
        if (acceptKw("CONSTRAINT"))
            consName = name();
        end();
    }
    // What a forced view could not resolve: the error its compile stores.
    std::optional<OraError> compileError;
    try {
        // What the query reads may not lead back to the view itself.
        const ViewInUse defining(owner, vname);
        std::vector<Token> vt = lex(qtext);
        Translator check(s_, vt, qtext);
        Translation q = check.query(0);
        if (!q.cursors.empty())
            throw oraError(22902);
        if (!check.placeholders().empty())
            throw OraError(1027, "ORA-01027: bind variables not allowed for data definition operations");
        if (!columns.empty() && columns.size() != q.columns.size())
            throw oraError(1730);
        // The view reads with what its owner was granted himself: what the
        // creator sees through a role, or the owner not at all, is refused.
        SessionImpl::DefinerScope asOwner(s_, owner);
        try {
            Translator(s_, vt, qtext).query(0);
        } catch (const OraError &e) {
            if (e.code != 942 && e.code != 980)
                throw;
            OraError refused = oraError(1031);
            refused.parseOffset = e.parseOffset;
            throw refused;
        }
    } catch (const OraError &e) {
        // Only missing objects, columns and rights make an invalid view;
        // a query that does not parse is refused even with FORCE.
        static const std::set<int> missing = {942, 904, 980, 1031, 4063};
        if (!force || !missing.count(e.code)) {
            // The query was checked as a text of its own: its error points
            // into the whole statement.
            OraError refused = e;
            if (refused.parseOffset > 0)
                refused.parseOffset += unsigned(t_[qstart].pos);
            throw refused;
        }
        compileError = e;
    }
    s_.ddl([&] {
        requireCreate(owner, "VIEW");
        if (nameUsed(owner, vname)) {
            if (!replace || !removeObject(owner, vname, "VIEW"))
                fail(955);
            dropViewConstraints(owner, vname);
            // A re-created view loses its INSTEAD OF triggers; the rest of
            // what they left goes with the status refresh of the DDL.
            const std::vector<std::string> view{owner, vname};
            db().rows("DELETE FROM \"vn$status\" WHERE object_id IN (SELECT object_id FROM \"vn$objects\" WHERE "
                      "type = 'TRIGGER' AND target_owner = ?1 AND table_name = ?2)",
                      view);
            db().rows("DELETE FROM \"vn$objects\" WHERE type = 'TRIGGER' AND target_owner = ?1 AND table_name = ?2",
                      view);
        }
        int64_t id = newObject(owner, vname, "VIEW");
        db().rows("UPDATE \"vn$objects\" SET view_text = ?3 WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'",
                  {owner, vname, qtext});
        if (!columns.empty()) {
            std::string list;
            for (const auto &c : columns)
                list += (list.empty() ? "" : ",") + sqlString(c);
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.columns', "
                      "json_array(" + list + ")) WHERE object_id = ?1",
                      {std::to_string(id)});
        }
        if (!consType.empty()) {
            bool generated = consName.empty();
            if (generated)
                consName = sysName();
            if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2", {owner, consName})
                     .empty())
                throw oraError(2264);
            db().rows("INSERT INTO \"vn$constraints\"(owner, name, table_owner, table_name, type, columns, r_owner, "
                      "r_name, condition, delete_rule) VALUES (?1, ?2, ?1, ?3, ?4, '', '', '', NULL, NULL)",
                      {owner, consName, vname, consType});
            db().rows("INSERT OR REPLACE INTO \"vn$consstate\"(owner, name, status, validated, deferrability, "
                      "deferment, generated, last_change) VALUES (?1, ?2, 'ENABLED', 'NOT VALIDATED', 'NOT "
                      "DEFERRABLE', 'IMMEDIATE', ?3, ?4)",
                      {owner, consName, generated ? "GENERATED NAME" : "USER NAME",
                       formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
        }
        {
            SessionImpl::DefinerScope asOwner(s_, owner);
            recordViewDependencies(db().handle(), s_, owner, vname);
        }
        if (compileError) {
            const std::string stamp = formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
            db().rows("INSERT OR REPLACE INTO \"vn$status\"(object_id, status, last_ddl, spec_time) VALUES "
                      "(?1, 'INVALID', ?2, ?2)",
                      {std::to_string(id), stamp});
        }
    });
    if (compileError)
        throw OraError(24344, "ORA-24344: success with compilation error");
}

void DdlRunner::dropViewConstraints(const std::string &owner, const std::string &vname)
{
    db().rows("DELETE FROM \"vn$consstate\" WHERE owner = ?1 AND name IN (SELECT name FROM \"vn$constraints\" "
              "WHERE table_owner = ?1 AND table_name = ?2 AND type IN ('O', 'V'))",
              {owner, vname});
    db().rows("DELETE FROM \"vn$constraints\" WHERE table_owner = ?1 AND table_name = ?2 AND type IN ('O', 'V')",
              {owner, vname});
}

} // namespace vnsim
