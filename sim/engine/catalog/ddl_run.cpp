// The DDL runner's dispatch over CREATE, ALTER, DROP and the other verbs,
// and ALTER SESSION.
#include "engine/catalog/segment_space.h"
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/txn/hosts.h"

namespace vnsim {

uint64_t DdlRunner::run()
{
    const std::string &w = cur().text;
    if (acceptKw("CREATE")) {
        bool replace = false;
        if (acceptKw("OR")) {
            expectKw("REPLACE");
            replace = true;
        }
        bool force = false;
        if (acceptKw("FORCE"))
            force = true;
        else
            acceptKw("NOFORCE");
        bool compile = false;
        if (acceptKw("AND")) {
            if (!acceptKw("COMPILE"))
                expectKw("RESOLVE", 901);
            compile = true;
            acceptKw("NOFORCE");
        }
        if (compile || isKw("JAVA")) {
            expectKw("JAVA", 901);
            createJava(replace, compile);
            return 0;
        }
        if (acceptKw("TABLE"))
            createTable(false);
        else if (acceptKw("GLOBAL")) {
            expectKw("TEMPORARY");
            expectKw("TABLE");
            createTable(true);
        } else if (acceptKw("UNIQUE")) {
            expectKw("INDEX");
            createIndex(true);
        } else if (acceptKw("INDEX"))
            createIndex(false);
        else if (acceptKw("BITMAP")) {
            expectKw("INDEX");
            createIndex(false, true);
        }
        else if (acceptKw("SEQUENCE"))
            createSequence();
        else if (acceptKw("PUBLIC")) {
            if (acceptKw("DATABASE")) {
                createDbLink(true);
                return 0;
            }
            expectKw("SYNONYM");
            createSynonym(true, replace);
        } else if (acceptKw("DATABASE"))
            createDbLink(false);
        else if (s_.version() >= 80000 && acceptKw("DIRECTORY"))
            createDirectory(replace);
        else if (acceptKw("SYNONYM"))
            createSynonym(false, replace);
        else if (acceptKw("VIEW"))
            createView(replace, force);
        else if (acceptKw("USER"))
            createUser();
        else if (acceptKw("ROLE")) {
            createRole();
        } else {
            // Oracle's kinds this runner lacks are unimplemented; any other
            // word (text pasted with a no-break space glued to the kind, a
            // typing slip) is no CREATE command at all.
            static const std::set<std::string> kinds = {
                "AUDIT", "BIGFILE", "CLUSTER", "CONTEXT", "CONTROLFILE", "DIMENSION", "DISKGROUP",
                "EDITION", "FLASHBACK", "FUNCTION", "INDEXTYPE", "JAVA", "LIBRARY", "MATERIALIZED",
                "OPERATOR", "OUTLINE", "PACKAGE", "PFILE", "PROCEDURE", "PROFILE", "RESTORE",
                "ROLLBACK", "SCHEMA", "SMALLFILE", "SPFILE", "TABLESPACE", "TEMPORARY", "TRIGGER",
                "TYPE", "UNDO"};
            if (cur().kind != Token::Ident || !kinds.count(cur().text))
                fail(901);
            throw unimplemented("CREATE " + cur().text);
        }
        return 0;
    }
    if (acceptKw("DROP")) {
        if (acceptKw("TABLE"))
            dropTable();
        else if (acceptKw("INDEX")) {
            size_t at = p_;
            std::string owner, iname;
            std::tie(owner, iname) = qname();
            end();
            s_.ddl([&] {
                auto r = db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                                   {owner, iname});
                if (r.empty()) {
                    p_ = at;
                    throw OraError(1418, "ORA-01418: specified index does not exist", t_[at].pos);
                }
                if (owner != s_.user())
                    s_.requirePrivilege("DROP ANY INDEX");
                if (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE table_owner = ?1 AND type IN ('P','U') AND "
                               "coalesce(index_name, CASE WHEN own_index IS NULL THEN name END) = ?2",
                               {owner, iname}).empty())
                    throw OraError(2429, "ORA-02429: cannot drop index used for enforcement of unique/primary key");
                db().exec("DROP INDEX " + quoteIdent(storeName(owner, iname)));
                dropIndexKeys(s_.db(), owner, iname);
                db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'", {owner, iname});
                db().rows("DELETE FROM \"vn$constraints\" WHERE owner = ?1 AND name = ?2 AND type = 'X'", {owner, iname});
            });
        } else if (acceptKw("SEQUENCE")) {
            std::string owner, sname;
            std::tie(owner, sname) = qname();
            end();
            s_.ddl([&] {
                if (!removeObject(owner, sname, "SEQUENCE"))
                    fail(2289);
                if (owner != s_.user())
                    s_.requirePrivilege("DROP ANY SEQUENCE");
                s_.inst()->dropSequence(owner, sname);
                // Its grants go with it: a sequence made again starts with none.
                db().rows("DELETE FROM \"vn$objgrants\" WHERE owner = ?1 AND name = ?2", {owner, sname});
            });
        } else if ((isKw("PUBLIC") && isKw("DATABASE", 1)) || isKw("DATABASE")) {
            bool pub = acceptKw("PUBLIC");
            expectKw("DATABASE");
            dropDbLink(pub);
        } else if (s_.version() >= 80000 && acceptKw("DIRECTORY")) {
            dropDirectory();
        } else if (acceptKw("PUBLIC") || isKw("SYNONYM")) {
            bool pub = t_[p_ - 1].text == "PUBLIC";
            expectKw("SYNONYM");
            std::string owner = "PUBLIC", sname;
            if (pub)
                sname = name();
            else {
                auto q = qname();
                owner = q.first;
                sname = q.second;
            }
            acceptKw("FORCE");
            end();
            if (pub)
                s_.requirePrivilege("DROP PUBLIC SYNONYM");
            s_.ddl([&] {
                if (!pub && owner != s_.user() &&
                    !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'SYNONYM'",
                               {owner, sname})
                         .empty())
                    s_.requirePrivilege("DROP ANY SYNONYM");
                if (!removeObject(owner, sname, "SYNONYM"))
                    throw OraError(pub ? 1432 : 1434,
                                   pub ? "ORA-01432: public synonym to be dropped does not exist"
                                       : "ORA-01434: private synonym to be dropped does not exist");
            });
        } else if (acceptKw("VIEW")) {
            std::string owner, vname;
            std::tie(owner, vname) = qname();
            end();
            s_.ddl([&] {
                if (!removeObject(owner, vname, "VIEW"))
                    fail(942);
                if (owner != s_.user())
                    s_.requirePrivilege("DROP ANY VIEW");
                dropViewConstraints(owner, vname);
                db().rows("DELETE FROM \"vn$comments\" WHERE owner = ?1 AND table_name = ?2", {owner, vname});
            });
        } else if (acceptKw("USER"))
            dropUser();
        else if (acceptKw("ROLE")) {
            dropRole();
        } else
            throw unimplemented("DROP " + cur().text);
        return 0;
    }
    if (acceptKw("ALTER")) {
        if (acceptKw("SESSION")) {
            alterSession();
            return 0;
        }
        if (acceptKw("USER")) {
            alterUser();
            return 0;
        }
        if (acceptKw("ROLE")) {
            alterRole();
            return 0;
        }
        if (acceptKw("TABLE")) {
            alterTable();
            return 0;
        }
        if (acceptKw("SEQUENCE")) {
            alterSequence();
            return 0;
        }
        if (acceptKw("INDEX")) {
            alterIndex();
            return 0;
        }
        if (isKw("SYNONYM") || (isKw("PUBLIC") && isKw("SYNONYM", 1))) {
            alterSynonym();
            return 0;
        }
        throw unimplemented("ALTER " + cur().text);
    }
    if (acceptKw("GRANT")) {
        grant(false);
        return 0;
    }
    if (acceptKw("REVOKE")) {
        grant(true);
        return 0;
    }
    if (acceptKw("TRUNCATE")) {
        expectKw("TABLE");
        size_t at = p_;
        std::string owner, tname;
        std::tie(owner, tname) = qname();
        bool reuse = false;
        while (acceptKw("DROP") || acceptKw("STORAGE"))
            ;
        if (acceptKw("REUSE")) {
            reuse = true;
            expectKw("STORAGE");
        }
        end();
        s_.ddl([&] {
            auto def = s_.table(owner, tname);
            if (!def || def->kind != "TABLE")
                failAt(at, 942);
            if (owner != s_.user())
                s_.requirePrivilege("DROP ANY TABLE");
            db().exec("DELETE FROM " + def->sqlName());
            if (!reuse)
                releaseSegmentSpace(s_.db(), def->objectId);
        });
        return 0;
    }
    if (acceptKw("COMMENT")) {
        commentOn();
        return 0;
    }
    if (acceptKw("ANALYZE")) {
        SessionStatsHost host(s_);
        runAnalyze(host, t_, p_, s_.version());
        return 0;
    }
    if (acceptKw("RENAME")) {
        renameObject();
        return 0;
    }
    if (s_.version() >= 100000 && (isKw("FLASHBACK") || isKw("PURGE"))) {
        recycleBin();
        return 0;
    }
    if (acceptKw("COMMIT")) {
        acceptKw("WORK");
        if (acceptKw("COMMENT"))
            ++p_;
        end();
        dictCount(s_.inst().get(), s_.sid(), "user commits");
        s_.doCommit();
        return 0;
    }
    if (acceptKw("ROLLBACK")) {
        acceptKw("WORK");
        if (acceptKw("TO")) {
            acceptKw("SAVEPOINT");
            std::string n = name();
            end();
            s_.rollbackTo(n);
            return 0;
        }
        end();
        dictCount(s_.inst().get(), s_.sid(), "user rollbacks");
        s_.doRollback();
        return 0;
    }
    if (acceptKw("SAVEPOINT")) {
        std::string n = name();
        end();
        s_.savepoint(n);
        return 0;
    }
    if (acceptKw("SET")) {
        if (acceptKw("TRANSACTION")) {
            using Setting = SessionImpl::TxnSetting;
            Setting how = Setting::ReadWrite;
            if (acceptKw("READ")) {
                if (acceptKw("ONLY"))
                    how = Setting::ReadOnly;
                else
                    expectKw("WRITE");
            } else if (acceptKw("ISOLATION")) {
                expectKw("LEVEL");
                how = Setting::Serializable;
                if (!acceptKw("SERIALIZABLE")) {
                    expectKw("READ");
                    expectKw("COMMITTED");
                    how = Setting::ReadCommitted;
                }
            } else if (acceptKw("USE")) {
                expectKw("ROLLBACK");
                expectKw("SEGMENT");
                checkRollbackSegmentUsable(s_.db(), name());
            } else {
                fail(905);
            }
            if (acceptKw("NAME"))
                ++p_;
            end();
            s_.setTransaction(how);
            return 0;
        }
        if (acceptKw("ROLE")) {
            setRole();
            return 0;
        }
        if (acceptKw("CONSTRAINT") || acceptKw("CONSTRAINTS")) {
            std::vector<std::pair<std::string, std::string>> names; // none: ALL
            if (!acceptKw("ALL"))
                do
                    names.push_back(qname());
                while (acceptOp(","));
            const bool deferred = acceptKw("DEFERRED");
            if (!deferred)
                expectKw("IMMEDIATE");
            end();
            s_.setConstraints(names, deferred);
            return 0;
        }
        fail(922);
    }
    static const std::set<std::string> oracleVerbs = {
        "ANALYZE", "EXPLAIN", "AUDIT", "NOAUDIT", "LOCK", "RENAME", "CALL", "FLASHBACK",
        "PURGE", "ASSOCIATE", "DISASSOCIATE"};
    if (oracleVerbs.count(w))
        throw unimplemented(w);
    fail(900);
}

// ALTER [PUBLIC] SYNONYM s COMPILE (from 10.2): the synonym is valid again
// when what it stands for exists.
void DdlRunner::alterSynonym()
{
    if (s_.version() < 100200)
        fail(940);
    bool pub = acceptKw("PUBLIC");
    expectKw("SYNONYM");
    size_t at = p_;
    std::string owner = "PUBLIC", sname;
    if (pub)
        sname = name();
    else
        std::tie(owner, sname) = qname();
    expectKw("COMPILE");
    end();
    // Altering another's synonym means being able to drop and create it.
    if (pub) {
        s_.requirePrivilege("CREATE PUBLIC SYNONYM");
        s_.requirePrivilege("DROP PUBLIC SYNONYM");
    }
    s_.ddl([&] {
        auto r = db().rows("SELECT object_id, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 AND "
                           "name = ?2 AND type = 'SYNONYM'",
                           {owner, sname});
        if (r.empty())
            throw OraError(4043, "ORA-04043: object " + sname + " does not exist", t_[at].pos);
        if (!pub && owner != s_.user()) {
            s_.requirePrivilege("CREATE ANY SYNONYM");
            s_.requirePrivilege("DROP ANY SYNONYM");
        }
        bool valid = !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type NOT IN "
                                "('INDEX', 'TRIGGER', 'PACKAGE BODY', 'TYPE BODY')",
                                {r[0][1], r[0][2]})
                           .empty();
        const std::string stamp = formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
        db().rows("INSERT OR REPLACE INTO \"vn$status\"(object_id, status, last_ddl, spec_time, spec_sig) SELECT ?1, "
                  "?2, ?3, coalesce((SELECT spec_time FROM \"vn$status\" WHERE object_id = ?1), ?3), (SELECT spec_sig "
                  "FROM \"vn$status\" WHERE object_id = ?1)",
                  {r[0][0], valid ? "VALID" : "INVALID", stamp});
    });
}

void DdlRunner::alterSession()
{
    expectKw("SET");
    do {
        std::string param = name();
        expectOp("=");
        const Token &v = cur();
        if (v.kind == Token::End)
            fail(922);
        std::string value = v.kind == Token::String ? v.text : v.text;
        ++p_;
        if (param == "NLS_DATE_FORMAT") {
            s_.setDateFormat(value);
        } else if ((param == "NLS_TIMESTAMP_FORMAT" || param == "NLS_TIMESTAMP_TZ_FORMAT") &&
                   s_.version() >= 90000) {
            s_.setTimestampFormat(value, param == "NLS_TIMESTAMP_TZ_FORMAT");
        } else if (param == "TIME_ZONE" && s_.version() >= 90000) {
            if (v.kind != Token::String && value == "LOCAL")
                s_.setTimeZone(localTimeZone());
            else if (v.kind != Token::String && value == "DBTIMEZONE")
                s_.setTimeZone(databaseTimeZone());
            else if (v.kind == Token::String)
                s_.setTimeZone(parseTimeZone(value));
            else
                fail(922);
        } else if (param == "RECYCLEBIN" && s_.version() >= 100200 && (value == "ON" || value == "OFF") &&
                   v.kind != Token::String) {
            s_.setRecycleBin(value == "ON");
        } else if (param == "ISOLATION_LEVEL" && v.kind != Token::String &&
                   (value == "SERIALIZABLE" || (value == "READ" && acceptKw("COMMITTED")))) {
            s_.setSessionSerializable(value == "SERIALIZABLE");
        } else if (param == "CURRENT_SCHEMA") {
            if (!userExists(value))
                throw OraError(1435, "ORA-01435: user does not exist");
            s_.setSchema(value);
        } else if (param == "CONSTRAINTS" && v.kind != Token::String) {
            s_.setSessionConstraints(value);
        } else if (param == "SQL_TRACE") {
            if (value != "TRUE" && value != "FALSE")
                throw OraError(96, "ORA-00096: invalid value " + value +
                                       " for parameter sql_trace, must be from among FALSE, TRUE");
            setSessionTrace(s_.activity(), value == "TRUE");
        } else if (param == "NLS_NUMERIC_CHARACTERS") {
            s_.nls.numeric = numericCharsOf(value);
            if (s_.nls.numeric.decimal != '.' || s_.nls.numeric.group != ',')
                numericCharsChanged.store(true, std::memory_order_relaxed);
        } else if (param == "NLS_LANGUAGE" || param == "NLS_DATE_LANGUAGE" || param == "NLS_TERRITORY" ||
                   param == "NLS_SORT" || param == "NLS_COMP") {
            std::string upper = value;
            for (char &c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            checkNlsValue(param == "NLS_LANGUAGE" ? "NLS_DATE_LANGUAGE" : param, upper);
            // A language brings its date language and sort, a territory its
            // numeric characters.
            if (param == "NLS_LANGUAGE") {
                s_.nls.language = s_.nls.dateLanguage = upper;
                s_.nls.sort = "BINARY";
            } else if (param == "NLS_DATE_LANGUAGE") {
                s_.nls.dateLanguage = upper;
            } else if (param == "NLS_TERRITORY") {
                s_.nls.territory = upper;
                s_.nls.numeric = NumericChars{};
            } else if (param == "NLS_SORT") {
                s_.nls.sort = upper;
            } else {
                s_.nls.comp = upper;
            }
        } else if (param == "OPTIMIZER_MODE" ||
                   param == "TIME_ZONE" || param == "EVENTS" || param == "TIMED_STATISTICS" ||
                   param == "STATISTICS_LEVEL" || param == "CURSOR_SHARING" || param == "PLSQL_DEBUG") {
        } else {
            throw OraError(2248, "ORA-02248: invalid option for ALTER SESSION");
        }
    } while (cur().kind != Token::End && !isOp(";"));
    end();
}

} // namespace vnsim
