// Clusters: CREATE, ALTER and DROP CLUSTER and the cluster index.
#include "engine/catalog/ddl_storage_p.h"

namespace vnsim
{

// CREATE CLUSTER [o.]c (col type, ...) [attrs] [SIZE n] [INDEX | [SINGLE
// TABLE] HASHKEYS n [HASH IS expr]] [CACHE | NOCACHE]
void Runner::createCluster()
{
    std::string owner, c;
    std::tie(owner, c) = qname();
    expectOp("(");
    struct Key {
        std::string name, shown;
        ColType t;
    };
    std::vector<Key> keys;
    do {
        Key k;
        k.name = name();
        k.t = parseTypeName(t_, p_, &k.shown);
        acceptKw("SORT");
        for (const Key &o : keys)
            if (o.name == k.name)
                fail(957);
        keys.push_back(k);
    } while (acceptOp(","));
    expectOp(")");
    if (keys.size() > 32)
        raise(1794, "maximum number of cluster columns is 32");
    std::string attrs = "{}";
    int64_t keySize = 0, hashkeys = 0;
    std::string hashExpr;
    bool hashed = false, sawIndex = false;
    for (;;) {
        size_t before = p_;
        parsePhysicalAttributes(t_, p_, attrs);
        if (acceptKw("SIZE"))
            keySize = size();
        else if (acceptKw("INDEX"))
            sawIndex = true;
        else if (acceptKw("SINGLE")) {
            expectKw("TABLE");
            attrs = jsonSet(attrs, "single_table", "Y");
        } else if (acceptKw("HASHKEYS")) {
            unsigned at = cur().pos;
            hashkeys = integer();
            if (hashkeys < 1)
                raise(1772, "Must specify a value for HASHKEYS", at);
            hashed = true;
        } else if (acceptKw("HASH")) {
            expectKw("IS");
            size_t from = p_;
            int depth = 0;
            while (!atEnd() &&
                   !(depth == 0 && (isKw("SIZE") || isKw("TABLESPACE") || isKw("STORAGE") ||
                                    isKw("PCTFREE") || isKw("CACHE") || isKw("NOCACHE")))) {
                depth += isOp("(") - isOp(")");
                ++p_;
            }
            if (p_ == from)
                fail(936);
            // Names in the expression other than functions are key columns.
            for (size_t k = from; k < p_; ++k) {
                bool call = k + 1 < p_ && t_[k + 1].kind == Token::Op && t_[k + 1].text == "(";
                if ((t_[k].kind == Token::Ident || t_[k].kind == Token::QIdent) && !call &&
                    std::none_of(keys.begin(), keys.end(),
                                 [&](const Key &key) { return key.name == t_[k].text; }))
                    raise(2467, "Column referenced in expression not found in cluster definition",
                          t_[k].pos);
            }
            hashExpr = textFrom(from);
        } else if (p_ == before)
            break;
    }
    end();
    if (sawIndex && hashed)
        raise(2464, "Cluster definition can not be both HASH and INDEX");
    if (!hashExpr.empty() && !hashed)
        raise(1772, "Must specify a value for HASHKEYS");
    if (!hashExpr.empty() && keys.size() != 1)
        raise(2455, "The number of cluster key column must be 1");
    hashkeys = hashed ? nextPrime(hashkeys) : 0;
    attrs = jsonSet(attrs, "cluster_type", hashed ? "HASH" : "INDEX");
    if (hashed) {
        attrs = db().rows("SELECT json_set(?1, '$.hashkeys', ?2, '$.function', ?3)",
                          {attrs, std::to_string(hashkeys),
                           hashExpr.empty() ? "DEFAULT2" : "HASH EXPRESSION"})[0][0];
        if (!hashExpr.empty())
            attrs = jsonSet(attrs, "hash_expression", hashExpr);
    }
    if (keySize)
        attrs = db().rows("SELECT json_set(?1, '$.key_size', ?2)",
                          {attrs, std::to_string(keySize)})[0][0];
    h_.storageDdl([&] {
        requireFor(owner, "CREATE CLUSTER", "CREATE ANY CLUSTER");
        requireUser(owner);
        if (exists(
                "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
                {owner, c}))
            throw oraError(955);
        newObject(owner, c, "CLUSTER", "", attrs);
        for (size_t i = 0; i < keys.size(); ++i) {
            const ColType &t = keys[i].t;
            db().rows("INSERT INTO \"vn$columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                      "1, '', '', ?11)",
                      {owner, c, std::to_string(i + 1), keys[i].name, std::to_string(t.type),
                       std::to_string(t.size), std::to_string(t.precision), std::to_string(t.scale),
                       t.charUsed ? "1" : "0", std::to_string(t.charLength), keys[i].shown});
        }
    });
}

void Runner::alterCluster()
{
    std::string owner, c;
    std::tie(owner, c) = qname();
    std::string attrs = "{}";
    int64_t keySize = 0;
    for (;;) {
        size_t before = p_;
        parsePhysicalAttributes(t_, p_, attrs);
        if (acceptKw("SIZE"))
            keySize = size();
        else if (p_ == before)
            break;
    }
    end();
    h_.storageDdl([&] {
        std::string old = objectAttrs(owner, c, "CLUSTER");
        if (old.empty())
            raise(943, "cluster does not exist");
        requireFor(owner, "", "ALTER ANY CLUSTER");
        if (keySize &&
            db().rows("SELECT json_extract(?1, '$.cluster_type')", {old})[0][0] == "HASH")
            raise(2466, "The SIZE and INITRANS options cannot be altered for HASH CLUSTERS.");
        std::string merged = db().rows("SELECT json_patch(?1, ?2)", {old, attrs})[0][0];
        if (keySize)
            merged = db().rows("SELECT json_set(?1, '$.key_size', ?2)",
                               {merged, std::to_string(keySize)})[0][0];
        setAttrs(owner, c, "CLUSTER", merged);
    });
}

void Runner::dropCluster()
{
    std::string owner, c;
    std::tie(owner, c) = qname();
    bool tables = false, cascade = false;
    if (acceptKw("INCLUDING")) {
        expectKw("TABLES");
        tables = true;
        if (acceptKw("CASCADE")) {
            expectKw("CONSTRAINTS");
            cascade = true;
        }
    }
    end();
    h_.storageDdl([&] {
        if (!exists(
                "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
                {owner, c}))
            raise(943, "cluster does not exist");
        requireFor(owner, "", "DROP ANY CLUSTER");
        auto members = db().rows(
            "SELECT owner, name FROM \"vn$objects\" WHERE type = 'TABLE' AND "
            "json_extract(attrs, '$.cluster') = ?2 AND json_extract(attrs, '$.cluster_owner') "
            "= ?1",
            {owner, c});
        if (!members.empty() && !tables)
            raise(951, "cluster not empty");
        for (const auto &m : members)
            dropTableNested(m[0], m[1], cascade);
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND table_name = ?2 AND type = "
                  "'INDEX' AND "
                  "json_extract(attrs, '$.index_type') = 'CLUSTER'",
                  {owner, c});
        db().rows("DELETE FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2", {owner, c});
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
                  {owner, c});
    });
}

// CREATE INDEX [o.]i ON CLUSTER [o.]c [attrs]: the cluster's key index. The
// member tables' rows stay in their own engine tables, so it has no engine
// index of its own.
void Runner::clusterIndex(size_t nameAt)
{
    size_t save = p_;
    p_ = nameAt;
    std::string owner, i;
    std::tie(owner, i) = qname();
    p_ = save;
    std::string cowner, c;
    std::tie(cowner, c) = qname();
    std::string attrs = "{}";
    parsePhysicalAttributes(t_, p_, attrs);
    end();
    attrs = jsonSet(attrs, "index_type", "CLUSTER");
    h_.storageDdl([&] {
        requireFor(owner, "", "CREATE ANY INDEX");
        std::string cattrs = objectAttrs(cowner, c, "CLUSTER");
        if (cattrs.empty())
            raise(943, "cluster does not exist");
        if (db().rows("SELECT json_extract(?1, '$.cluster_type')", {cattrs})[0][0] == "HASH")
            raise(2464, "Cluster definition can not be both HASH and INDEX");
        if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                   {owner, i}))
            throw oraError(955);
        if (exists("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND table_name = ?2 AND type = "
                   "'INDEX' AND "
                   "json_extract(attrs, '$.index_type') = 'CLUSTER'",
                   {cowner, c}))
            raise(2033, "a cluster index for this cluster already exists");
        newObject(owner, i, "INDEX", c, jsonSet(attrs, "table_owner", cowner));
    });
}

bool Runner::dropClusterIndex()
{
    size_t at = p_;
    std::string owner, i;
    std::tie(owner, i) = qname();
    if (!exists(
            "SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX' AND "
            "json_extract(attrs, '$.index_type') = 'CLUSTER'",
            {owner, i})) {
        p_ = at;
        return false;
    }
    end();
    h_.storageDdl([&] {
        requireFor(owner, "", "DROP ANY INDEX");
        db().rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                  {owner, i});
    });
    return true;
}

} // namespace vnsim
