// Synonyms and views.
#include "engine/catalog/ddlrunner.h"
#include "engine/plsql/storedcode.h"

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
    auto [towner, tname] = qname();
    if (isOp("@"))
        throw unimplemented("database links");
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
    });
}

void DdlRunner::createView(bool replace)
{
    auto [owner, vname] = qname();
    if (isOp("("))
        throw unimplemented("view column list");
    expectKw("AS");
    size_t qstart = p_;
    // WITH READ ONLY / CHECK OPTION end the query.
    size_t qend = t_.size() - 1;
    for (size_t i = qstart; i + 1 < t_.size(); ++i)
        if (t_[i].kind == Token::Ident && t_[i].text == "WITH" && t_[i + 1].kind == Token::Ident &&
            (t_[i + 1].text == "READ" || t_[i + 1].text == "CHECK"))
            qend = i;
    std::string qtext = text_.substr(t_[qstart].pos, t_[qend - 1].pos + t_[qend - 1].len - t_[qstart].pos);
    {
        std::vector<Token> vt = lex(qtext);
        Translator check(s_, vt, qtext);
        if (!check.query(0).cursors.empty())
            throw oraError(22902);
        if (!check.placeholders().empty())
            throw OraError(1027, "ORA-01027: bind variables not allowed for data definition operations");
    }
    s_.ddl([&] {
        requireCreate(owner, "VIEW");
        if (nameUsed(owner, vname)) {
            if (!replace || !removeObject(owner, vname, "VIEW"))
                fail(955);
        }
        newObject(owner, vname, "VIEW");
        db().rows("UPDATE \"vn$objects\" SET view_text = ?3 WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'",
                  {owner, vname, qtext});
        recordViewDependencies(db().handle(), s_, owner, vname);
    });
}

} // namespace vnsim
