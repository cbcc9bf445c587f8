#pragma once
// The DDL and session-control statements that change the catalogue of
// tables and their relatives: one runner, its statements in one file per
// object family (ddl_tables.cpp, ddl_indexes.cpp ...), dispatched by
// ddl_run.cpp. Storage DDL (ddl_storage.h) and stored code
// (plsql/storedcode.h) have runners of their own.

#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/ddlparse.h"
#include "engine/txn/session.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vnsim {

// The type a column made by CREATE TABLE ... AS SELECT shows in the
// dictionary, from the query's column.
std::string copiedTypeText(const ColumnInfo &c);
// The engine table's columns (", name [NOT NULL]" each); a virtual column
// has none, and its NOT NULL checks its expression.
std::string storedColumnsSql(const std::vector<ColDef> &cols);
// The columns of def that a condition or expression text names, in the
// order they first appear.
std::vector<std::string> columnsNamed(const std::string &text, const TableDef &def);
// Whether a virtual column of def, other than those in `leaving`, computes
// from column `name`.
bool virtualColumnReads(const TableDef &def, const std::string &name, const std::vector<std::string> &leaving = {});

class DdlRunner : public DdlParser
{
public:
    DdlRunner(SessionImpl &s, const std::vector<Token> &t, const std::string &text)
        : DdlParser(s, t, text), s_(s), tr_(s, t, text)
    {
    }

    uint64_t run();
    // A new column's name: ROWID, even quoted, names the pseudocolumn.
    std::string columnName()
    {
        const size_t at = p_;
        std::string n = name();
        if (n == "ROWID")
            failAt(at, 904, {"\"ROWID\""});
        return n;
    }

private:
    // The translator names the failing token the way the SQL layer does.
    OraError errorAt(int code, const std::vector<std::string> &args) override
    {
        tr_.fail(code, p_, args);
    }
    Db db() { return Db(s_.db()); }
    // Runs an INSERT ... SELECT that copies rows. An ORA- error raised by a
    // value on the way is thrown as it is, and so is a write the disk
    // refused, as any statement's (the DDL's bracket names the segment it
    // was building); another failure comes back as SQLite's message (""
    // when all rows went).
    std::string copyRows(const std::string &insert)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(s_.db(), insert.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw unimplemented(sqlite3_errmsg(s_.db()));
        int rc = sqlite3_step(st);
        std::string msg = sqlite3_errmsg(s_.db());
        std::optional<OraError> disk =
            rc == SQLITE_DONE ? std::nullopt : fileError(s_.db(), rc, s_.temporaryTablespace());
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE)
            return {};
        if (msg.rfind("ORA-", 0) == 0)
            throw OraError(std::atoi(msg.c_str() + 4), msg);
        if (disk)
            throw *disk;
        return msg;
    }
    bool userExists(const std::string &u)
    {
        return !db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1", {u}).empty();
    }
    bool nameUsed(const std::string &owner, const std::string &n)
    {
        return !db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                          "('TABLE','VIEW','SEQUENCE','SYNONYM')",
                          {owner, n})
                    .empty();
    }
    // Takes owner.n of that type out of the catalogue; false when it is not there.
    bool removeObject(const std::string &owner, const std::string &n, const std::string &type)
    {
        const std::string where = " FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3";
        if (db().rows("SELECT 1" + where, {owner, n, type}).empty())
            return false;
        db().rows("DELETE" + where, {owner, n, type});
        return true;
    }
    int64_t newObject(const std::string &owner, const std::string &n, const std::string &type,
                      const std::string &tableName = {})
    {
        auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
        int64_t id = std::atoll(r[0][0].c_str());
        db().rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created, table_name) VALUES "
                  "(?1, ?2, ?3, ?4, ?5, ?6)",
                  {std::to_string(id), owner, n, type,
                   formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS"), tableName});
        return id;
    }
    std::string sysName()
    {
        // Unique across the database: several NOT NULL checks of one table take
        // numbers the table's later objects would otherwise be named from.
        auto r = db().rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
        char buf[32];
        do
            std::snprintf(buf, sizeof buf, "SYS_C%07lld", std::atoll(r[0][0].c_str()) + int64_t(counter_++));
        while (!db().rows("SELECT 1 FROM \"vn$constraints\" WHERE name = ?1", {buf}).empty());
        return buf;
    }
    // After LOB: "(columns) STORE AS [segment] [(storage)]", accepted and
    // not recorded.
    void skipLobStorage()
    {
        expectOp("(");
        skipListItem(t_, p_);
        expectOp(")");
        expectKw("STORE");
        expectKw("AS");
        if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isOp("("))
            ++p_;
        if (acceptOp("(")) {
            skipListItem(t_, p_);
            expectOp(")");
        }
    }
    void skipClauses()
    {
        // Physical attributes (TABLESPACE, STORAGE (...), PCTFREE n, LOGGING ...).
        p_ = scanTokens(t_, p_, t_.size(), [](const Token &k, int depth) {
            return depth == 0 && (isKeyword(k, "AS") || isOperator(k, ";"));
        });
    }

    // CREATE <what> in one's own schema, or CREATE ANY <what> elsewhere.
    void requireCreate(const std::string &owner, const std::string &what)
    {
        if (owner == s_.user())
            s_.requirePrivilege("CREATE " + what);
        else
            s_.requirePrivilege("CREATE ANY " + what);
    }
    // A partition or subpartition as written.
    struct PartitionSpec {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values; // (SQL | MAXVALUE | DEFAULT, text)
        bool hasValues = false;
        std::string attrs = "{}";
        std::vector<PartitionSpec> subs;
        int subCount = 0; // SUBPARTITIONS n
        size_t at = 0;
    };
    struct PartitionScheme {
        std::string method, subMethod; // RANGE, LIST, HASH; "" none
        std::vector<std::string> keys, subKeys;
        std::vector<PartitionSpec> parts;
        std::vector<PartitionSpec> subTemplate;
        int subCount = 0; // SUBPARTITIONS n for every partition
    };
    // LOB (c, ...) STORE AS [segment] (parameters), or the (c) (parameters)
    // of MODIFY LOB: attrs as lobs.h keeps them.
    struct LobStorage {
        std::vector<std::string> columns;
        std::string segment, index;
        std::string attrs = "{}";
    };
    LobStorage parseLobStorage(const TableDef &def, bool modify = false);
    void recordLobStorage(int64_t tableId, const LobStorage &l);
    // How a new table is stored: index-organized, partitioned.
    struct TableOrganization {
        bool indexOrganized = false;
        std::string pctThreshold, including, overflowAttrs = "{}";
        bool overflow = false, mapping = false;
        PartitionScheme part;
        std::vector<LobStorage> lobs;
        bool partitioned() const { return !part.method.empty(); }
    };
    // Physical attributes and the organization and partitioning clauses of
    // CREATE TABLE, up to CLUSTER, AS or the end.
    void tableClauses(const TableDef &def, std::string &attrs, TableOrganization &org);
    PartitionScheme parsePartitioning(const TableDef &def);
    PartitionSpec parsePartitionSpec(const PartitionScheme &s, bool sub);
    void checkPartitionMethod(const std::string &method, const std::string &subMethod);
    void createTablePartitions(const std::string &owner, const std::string &tname, int64_t id, const TableDef &def,
                               const TableOrganization &org);
    void createIndexOrganization(const std::string &owner, const std::string &tname, int64_t id,
                                 const TableOrganization &org);
    // Records the partitions of s (kind TABLE or INDEX) with their bounds.
    void recordPartitions(int64_t objectId, const TableDef &def, const PartitionScheme &s, const std::string &kind,
                          const std::string &locality);
    void insertPartition(int64_t objectId, const TableDef &def, const PartitionScheme &s, const PartitionSpec &p,
                         const std::string &parent, int position);
    int64_t reserveObjectId();
    // A composite table's SUBPARTITION TEMPLATE and default count of hash
    // subpartitions, for the partitions added later.
    void recordSubpartitionTemplate(int64_t tableId, const PartitionScheme &s);
    // The partitioning of a table or index as recorded (method "" when none).
    PartitionScheme loadScheme(int64_t objectId);
    // SPLIT PARTITION of a global range-partitioned index: the first new
    // partition ends at `at`, the second keeps the old bound.
    void splitIndexPartition(int64_t indexId, const TableDef &def, const PartitionScheme &scheme,
                             const std::string &name, const PartitionSpec &at,
                             const std::vector<PartitionSpec> &into);
    void alterTablePartition(const std::string &owner, const std::string &tname, std::function<void()> &action);
    // MODIFY DEFAULT ATTRIBUTES [FOR PARTITION p] of a partitioned table.
    void alterDefaultAttributes(const std::string &owner, const std::string &tname, std::function<void()> &action);
    // Local indexes of the table follow its partitions: kept, added, dropped.
    void syncLocalIndexes(int64_t tableId);
    void createLocalIndex(int64_t indexId, int64_t tableId, const std::vector<PartitionSpec> &specs);
    void alterIndex();
    // After an ADD or MODIFY column clause of ALTER TABLE: the statement
    // ends, or a further ADD or MODIFY clause begins (its start goes to
    // `next`).
    void endOrNextColumnClause(size_t &next);
    // A constraint as CREATE TABLE and ALTER TABLE ADD write it.
    struct ConstraintDef {
        std::string name, type; // P, U, R, C
        std::vector<std::string> cols;
        std::string rOwner, rTable;
        std::vector<std::string> rCols;
        std::string checkText, deleteRule;
        // status, validated, deferrable, deferred; empty: Oracle's default
        std::array<std::string, 4> state;
        // RELY or NORELY as written; empty when not
        std::string rely;
        // USING INDEX [o.]i, USING INDEX (CREATE INDEX ...) or its attributes
        std::string usingOwner, usingIndex, usingCreate;
        std::string indexAttrs = "{}";
        std::string indexName; // the name of an index made for it (else its own)
        bool sysNamed = false;
        size_t at = 0;
    };
    bool atConstraint() const
    {
        return isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE") || isKw("FOREIGN") || isKw("CHECK");
    }
    // An out-of-line constraint; `def` resolves the columns of a CHECK.
    ConstraintDef parseConstraint(const TableDef &def);
    // The attributes of an object type as the columns of a table OF it;
    // ORA-00902 at `at` when there is no such object type. Each type as
    // written goes to `shown`.
    std::vector<ColDef> objectTypeAttributes(const std::string &owner, const std::string &type, size_t at,
                                             std::vector<std::string> &shown);
    // [CONSTRAINT n] NOT NULL | NULL | PRIMARY KEY | UNIQUE | REFERENCES ... |
    // CHECK (...) after a column; false when none follows.
    bool parseInlineConstraint(ColDef &col, TableDef &def, std::vector<ConstraintDef> &out);
    // DEFAULT and inline constraints after a column's name or datatype; the
    // default as written goes to defaultText.
    // A column written without a data type, part of a foreign key: the type
    // of the parent's key column it references (false: no key names it).
    bool referencedType(const std::string &owner, const std::string &tname, const TableDef &def,
                        const std::vector<std::string> &typeTexts, const std::vector<ConstraintDef> &cons,
                        ColDef &col, std::string &typeText);
    void columnAttributes(ColDef &col, std::string &defaultText, TableDef &def,
                          std::vector<ConstraintDef> &out);
    void parseReferences(ConstraintDef &c);
    void parseConstraintState(ConstraintDef &c);
    // Records the constraint on owner.tname (its index for a key), checking
    // the rows when it is enabled and validated. The caller rebuilds the
    // engine table afterwards for checks and foreign keys.
    void addConstraint(const std::string &owner, const std::string &tname, ConstraintDef &c);
    // The index a key uses: an existing one whose leading columns are the
    // key's, else a new one named after it. Returns the index name.
    void attachKeyIndex(const std::string &owner, const std::string &tname, const std::string &cname,
                        const std::string &type, const std::vector<std::string> &cols, bool validate,
                        const ConstraintDef *spec);
    // Drops what a key made for itself (its own index, its enforcement index).
    void detachKeyIndex(const std::string &owner, const std::string &cname, bool keepIndex);
    // ORA-02298 / 02293 when the rows break an enabled, validated constraint.
    void validateRows(const std::string &owner, const std::string &tname, const std::string &cname);
    void dropConstraint(const std::string &owner, const std::string &tname, const std::string &cname, bool cascade,
                        int keepIndex);
    // MODIFY / ENABLE / DISABLE by PRIMARY KEY, UNIQUE (cols) or CONSTRAINT n.
    std::string constraintNamed(const std::string &owner, const std::string &tname, const std::string &type,
                                const std::vector<std::string> &cols);
    // The READ ONLY / CHECK OPTION constraint of a view, when it goes.
    void dropViewConstraints(const std::string &owner, const std::string &vname);
    void createTable(bool temporary);
    // Virtual columns (virtual_columns.cpp). At [GENERATED ALWAYS] AS (: the
    // clause is skipped and the token starting its expression returned.
    bool atVirtualColumn();
    size_t virtualColumnClause(bool typed);
    // The table's virtual columns in its object's attributes.
    void recordVirtualColumns(int64_t objectId, const TableDef &def);
    // Translates the expression of virtual column def.cols[i] (begun at token
    // `from`) over the stored columns, checks Oracle's rules and fills its
    // expression, its type when none was declared and its dictionary text.
    void completeVirtualColumn(TableDef &def, size_t i, size_t from, bool typed, std::string &typeText,
                               std::string &defaultText);
    // MODIFY col [type] AS (expr): at the clause, col's new expression and
    // type over the table's present columns (ORA-54026 for a stored column).
    void modifyVirtualColumn(ColDef &col, const std::string &owner, const std::string &tname, size_t at,
                             std::string &typeText, std::string &defaultText);
    // ORA-54022 / 54023 when an index or a constraint is built on the
    // virtual column whose expression is to change.
    void requireExpressionFree(const std::string &owner, const std::string &tname, const ColDef &col);
    void commentOn();
    void createDbLink(bool pub);
    void dropDbLink(bool pub);
    void createDirectory(bool replace);
    void dropDirectory();
    // CREATE [OR REPLACE] [AND RESOLVE|COMPILE] JAVA CLASS|RESOURCE ... USING
    // BFILE (directory, 'file'): the file read through the directory object.
    void createJava(bool replace, bool compile);
    // The content of a file a directory object names, read for the session's
    // user; Oracle's errors for a missing directory, privilege or file.
    std::string readBfile(const std::string &dir, const std::string &file);
    void setConstraintState(const std::string &owner, const std::string &tname, const std::string &cname,
                            bool enable, bool validate, bool cascade, int keepIndex = 0,
                            const ConstraintDef *spec = nullptr);
    // RELY or NORELY: whether the optimizer may trust a constraint it does
    // not enforce.
    void setConstraintRely(const std::string &owner, const std::string &cname, const std::string &rely);
    // CONSTRAINT n | PRIMARY KEY | UNIQUE (cols): the name, looked up when run.
    std::function<std::string()> constraintRef(const std::string &owner, const std::string &tname);
    // KEEP INDEX (1), DROP INDEX (2) or neither (0).
    int keepIndexClause();
    void renameObject();
    void recycleBin();
    void alterTable();
    void rebuildTable(const std::string &owner, const std::string &tname,
                      const std::map<std::string, std::string> &sourceOf);
    // How the engine table enforces an enabled, immediate foreign key ("R":
    // its columns and the parent's key) or check ("C": its condition, ""
    // for NOT NULL) of def: the clause its CREATE TABLE lists.
    std::string enforcedConstraintSql(const TableDef &def, const std::string &name, const std::string &type,
                                      const std::vector<std::string> &cols, const std::string &parentOwner,
                                      const std::string &parentTable, const std::vector<std::string> &parentCols,
                                      const std::string &condition, const std::string &deleteRule);
    static std::vector<std::string> splitColumns(const std::string &list);
    // The clauses of a new table's foreign keys and checks, for its first
    // CREATE TABLE; false when a foreign key's parent key is not found (adding
    // the key then says why).
    bool newTableClauses(const std::string &owner, const std::string &tname, const std::vector<ConstraintDef> &cons,
                         std::string &clauses);
    void dropTable();
    void createIndex(bool unique, bool bitmap = false);
    void createSequence();
    void alterSequence();
    // The options of CREATE and ALTER SEQUENCE.
    struct SequenceOptions {
        Decimal incr, start, minv, maxv, cache;
        bool cycle = false, order = false, any = false, haveStart = false;
        bool newMin = false, newMax = false, noMin = false, noMax = false;
    };
    void sequenceOptions(SequenceOptions &o, bool alter);
    void checkSequenceCache(const SequenceOptions &o);
    void createSynonym(bool pub, bool replace);
    // FORCE: a query naming what is missing or not allowed still makes a
    // view, INVALID, and the statement answers ORA-24344.
    void createView(bool replace, bool force = false);
    struct UserStorage {
        std::string defaultTs, tempTs, profile;
        std::vector<std::pair<int64_t, std::string>> quotas;
    };
    // DEFAULT / TEMPORARY TABLESPACE, QUOTA n [K | M | G] | UNLIMITED ON ts,
    // PROFILE p of CREATE and ALTER USER.
    bool userStorageClause(UserStorage &st)
    {
        if (isKw("DEFAULT") && isKw("TABLESPACE", 1)) {
            p_ += 2;
            st.defaultTs = name();
        } else if (isKw("TEMPORARY") && isKw("TABLESPACE", 1)) {
            p_ += 2;
            st.tempTs = name();
        } else if (acceptKw("QUOTA")) {
            int64_t bytes = acceptKw("UNLIMITED") ? -1 : parseSize(t_, p_);
            expectKw("ON");
            st.quotas.push_back({bytes, name()});
        } else if (acceptKw("PROFILE")) {
            st.profile = name();
        } else {
            return false;
        }
        return true;
    }
    void createUser();
    void alterUser();
    std::pair<std::string, std::vector<std::string>> defaultRoleClause();
    void setDefaultRoles(const std::string &user, const std::string &mode, const std::vector<std::string> &roles);
    void dropUser();
    // DROP USER ... CASCADE: every object of the schema.
    void dropSchemaObjects(const std::string &user);
    void createRole();
    void alterRole();
    void dropRole();
    void setRole();
    // ORA-01919 for a missing role; a holder WITH ADMIN OPTION may act on
    // it, anyone else needs the ANY privilege.
    void requireRoleAdmin(const std::string &role, const char *anyPrivilege);
    // Whether the user, or a role he holds, has the role or system
    // privilege WITH ADMIN OPTION (SYS and SYSDBA hold every one so).
    bool heldWithAdmin(const std::string &privilege);
    // Whether `name` is the role or one it holds, through any chain of roles.
    bool roleReaches(const std::string &role, const std::string &name);
    // How a user or role proves itself: IDENTIFIED BY, BY VALUES (the
    // verifiers as the dictionary shows them), EXTERNALLY, GLOBALLY [AS
    // 'name'] (users), NOT IDENTIFIED (roles), after the first keyword.
    struct Identification
    {
        enum Kind { None, Password, Verifier, External, Global } kind = None;
        std::string password, externalName;
        // BY VALUES: the salt the verifiers share, the case-sensitive hash
        // and the hash of the upper-case form; either may be empty.
        std::string salt, hash, hashUpper;
    };
    Identification identification(bool user);
    // Stores an identification: the password's hash, or the external or
    // global mark (vn$users.external 1 or 2) without a password.
    void identify(const std::string &name, const Identification &id);
    void grant(bool revoke);
    bool columnGrantsOf(const std::string &owner, const std::string &obj);
    void checkPrivilegeKinds(const std::string &type, const std::vector<std::string> &privs);
    // ORA-01720 when the view's owner lacks the grant option on what the
    // view reads in another schema.
    void checkViewGrantOption(const std::string &owner, const std::string &view,
                              const std::vector<std::string> &privs, int depth);
    // revokeOption: where a REVOKE of object privileges may end in CASCADE
    // CONSTRAINTS (1) or FORCE (2).
    std::pair<std::vector<std::string>, bool> granteeList(bool revoke, const char *option,
                                                          int *revokeOption = nullptr);
    // Grantees of a GRANT named with IDENTIFIED BY: a user made with that
    // password if there is none, else given it.
    std::vector<std::pair<std::string, Identification>> identifiedGrantees_;
    void identifyGrantees();
    // A new user as CREATE USER makes it, in the transaction of the caller's DDL.
    void addUser(const std::string &name, const Identification &id, bool expire, const std::string &lock,
                 const UserStorage &storage);
    // The grantee's foreign keys on owner.obj, which rely on his REFERENCES.
    void dropReferencingKeys(const std::string &owner, const std::string &obj, const std::string &grantee,
                             bool cascade);
    void checkGrantColumns(const std::string &owner, const std::string &obj,
                           const std::map<std::string, std::vector<std::string>> &columns);
    void grantColumns(const std::string &owner, const std::string &obj, const std::string &grantee,
                      const std::string &priv, const std::vector<std::string> &cols,
                      bool grantOption, bool mayActForOwner);
    void revokeObjectCascade(const std::string &owner, const std::string &obj,
                             const std::string &grantor, const std::string &priv);
    void alterSession();
    void alterSynonym();
    void setPassword(const std::string &user, const std::string &password);

    SessionImpl &s_;
    Translator tr_;
    int counter_ = 0;
};

// Column names joined by commas, quoted (", ") or as written (",").
std::string joinCols(const std::vector<std::string> &cols, bool quote);

} // namespace vnsim
