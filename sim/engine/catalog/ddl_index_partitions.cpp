// ALTER INDEX: rebuilds, renames and the partition maintenance of
// partitioned indexes.
#include "engine/catalog/ddlrunner.h"
#include "engine/catalog/indexing.h"
#include "engine/catalog/partitions.h"
#include "engine/catalog/segment_space.h"

#include <algorithm>

namespace vnsim {

// Each branch below parses its whole clause and makes the checks that need no privilege. It then
// leaves its catalogue change in action, which runs only inside s_.ddl after the privilege check.
// A form no branch knows rewinds to the index name and throws unimplemented.
void DdlRunner::alterIndex()
{
    // The position of the index name, so that a missing index (1418) and the unimplemented error
    // point at it.
    size_t at = p_;
    std::string owner, iname;
    std::tie(owner, iname) = qname();
    // obj[0][1] is the indexed table's name; only SPLIT uses it, to load the table definition.
    auto obj = db().rows("SELECT object_id, table_name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                         "'INDEX'",
                         {owner, iname});
    if (obj.empty())
        failAt(at, 1418);
    const std::string iid = obj[0][0];
    // local needs a partobjs row marked LOCAL, while partitioned needs any partobjs row, so every
    // local index also counts as partitioned.
    const bool local =
        !db().rows("SELECT 1 FROM \"vn$partobjs\" WHERE object_id = ?1 AND locality = 'LOCAL'", {iid}).empty();
    const bool partitioned = !db().rows("SELECT 1 FROM \"vn$partobjs\" WHERE object_id = ?1", {iid}).empty();
    // Each action captures what it needs by value, because it runs after parsing has finished,
    // inside the s_.ddl callback.
    std::function<void()> action;
    // [NO]PARALLEL [n]: how many servers would do the work, nothing kept.
    auto parseParallel = [this] {
        if (acceptKw("NOPARALLEL") || !acceptKw("PARALLEL"))
            return;
        if (t_[p_].kind == Token::Number)
            ++p_;
    };
    // Shared by REBUILD and MODIFY [SUB]PARTITION. sub picks the 'S' or 'P' kind, and rebuild adds
    // the composite check and the clearing of rebuilt state. The flag keywords are accepted but
    // store nothing; only physical attributes reach attrs.
    auto partitionAttrs = [&](bool sub, bool rebuild) {
        // Kept so that a partition that is not found reports 2149 at its name, not at the
        // statement start.
        size_t nameAt = p_;
        std::string n = name();
        std::string attrs = "{}";
        // Attributes and flag keywords may come in any order. Each pass parses attributes and
        // loops again only if a flag keyword follows; the first other token ends the clause.
        for (;;) {
            parsePhysicalAttributes(t_, p_, attrs);
            if (acceptKw("ONLINE") || acceptKw("NOREVERSE") || acceptKw("REVERSE") || acceptKw("COMPUTE") ||
                acceptKw("STATISTICS") || acceptKw("UNUSABLE"))
                continue;
            break;
        }
        end();
        action = [=, this] {
            // The third parameter, 'S' or 'P', selects subpartitions or partitions through
            // kPartOrSub.
            if (db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND name = ?2 AND " + kPartOrSub + "",
                          {iid, n, sub ? "S" : "P"})
                    .empty())
                failAt(nameAt, 2149);
            // A composite partition is rebuilt through its subpartitions.
            if (rebuild && !sub &&
                !db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2", {iid, n}).empty())
                throw oraError(14287);
            // json_patch lays the parsed attributes over the stored ones, so keys the clause
            // leaves out keep their values.
            db().rows("UPDATE \"vn$partitions\" SET attrs = json_patch(coalesce(attrs, '{}'), ?3) WHERE object_id = "
                      "?1 AND name = ?2",
                      {iid, n, attrs});
            // Built again from the rows: no deleted entries are left, and
            // an unusable partition is usable again.
            if (rebuild)
                db().rows("UPDATE \"vn$partitions\" SET attrs = json_remove(attrs, '$.del_lf_rows', '$.unusable') WHERE "
                          "object_id = ?1 AND name = ?2 AND " + kPartOrSub,
                          {iid, n, sub ? "S" : "P"});
        };
    };
    // The token after REBUILD decides sub. A non-partitioned index fails with 14501 before the
    // name is read.
    if (isKw("REBUILD") && (isKw("PARTITION", 1) || isKw("SUBPARTITION", 1))) {
        ++p_;
        bool sub = t_[p_++].text == "SUBPARTITION";
        if (!partitioned)
            fail(14501);
        partitionAttrs(sub, true);
    } else if (isKw("MODIFY") && (isKw("PARTITION", 1) || isKw("SUBPARTITION", 1))) {
        // The keyword at offset 1 is read before both tokens are skipped.
        bool sub = isKw("SUBPARTITION", 1);
        p_ += 2;
        if (!partitioned)
            fail(14501);
        partitionAttrs(sub, false);
    } else if (isKw("MODIFY") && isKw("DEFAULT", 1) && isKw("ATTRIBUTES", 2) && isKw("FOR", 3)) {
        p_ += 4;
        if (!partitioned)
            fail(14501);
        expectKw("PARTITION");
        partitionAttrs(false, false);
    } else if (isKw("RENAME") && (isKw("PARTITION", 1) || isKw("SUBPARTITION", 1))) {
        bool sub = isKw("SUBPARTITION", 1);
        p_ += 2;
        if (!partitioned)
            fail(14501);
        size_t nameAt = p_;
        std::string from = name();
        expectKw("TO");
        std::string to = name();
        end();
        // renamePartition reports a missing source partition by returning false, and the error is
        // placed at the old name.
        action = [=, this] {
            if (!renamePartition(db(), iid, from, to, sub))
                failAt(nameAt, 2149);
        };
    } else if (isKw("DROP") && isKw("PARTITION", 1)) {
        // Only a global partitioned index gets here; a local one fails with 14076 before its name
        // is read.
        p_ += 2;
        if (!partitioned)
            fail(14501);
        if (local)
            fail(14076);
        size_t nameAt = p_;
        std::string n = name();
        end();
        action = [=, this] {
            auto r = db().rows("SELECT position, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND "
                               "name = ?2",
                               {iid, n});
            if (r.empty())
                failAt(nameAt, 2149);
            // The highest partition of a global index cannot go.
            auto top = db().rows("SELECT max(position) FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ''",
                                 {iid});
            // Both values are the same column read as text, so plain string equality finds the top
            // partition.
            if (r[0][0] == top[0][0])
                throw OraError(14078, "ORA-14078: you may not drop the highest partition of a GLOBAL index");
            db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2", {iid, n});
            // Later positions move down by one and stay contiguous: dropping position 2 of 4 turns
            // 3 and 4 into 2 and 3.
            db().rows("UPDATE \"vn$partitions\" SET position = position - 1 WHERE object_id = ?1 AND parent = '' AND "
                      "position > ?2",
                      {iid, r[0][0]});
        };
    } else if (isKw("SPLIT") && isKw("PARTITION", 1)) {
        // Only a global range-partitioned index splits; a local one follows
        // its table.
        p_ += 2;
        if (!partitioned)
            fail(14501);
        if (local)
            fail(14076);
        const size_t nameAt = p_;
        std::string n = name();
        // The stored scheme is read while parsing. Anything other than RANGE fails with 14255
        // before AT is parsed.
        PartitionScheme scheme = loadScheme(std::stoll(iid));
        if (scheme.method != "RANGE")
            fail(14255);
        // The indexed table's definition is passed on to splitIndexPartition. If it is missing,
        // the error is 942 at the index name.
        auto def = s_.table(owner, obj[0][1]);
        if (!def)
            failAt(at, 942);
        PartitionSpec splitAt;
        expectKw("AT");
        expectOp("(");
        do {
            const size_t from = p_;
            if (acceptKw("MAXVALUE")) {
                // MAXVALUE is stored as both the SQL and the source text of a bound value.
                splitAt.values.push_back({"MAXVALUE", "MAXVALUE"});
                continue;
            }
            std::string sql = tr_.expression(p_, nullptr);
            // Each value keeps its translated SQL and its source text. The text runs from the
            // start of the first token to the end of the last token the expression consumed.
            splitAt.values.push_back({sql, text_.substr(t_[from].pos, t_[p_ - 1].pos + t_[p_ - 1].len - t_[from].pos)});
        } while (acceptOp(","));
        expectOp(")");
        std::vector<PartitionSpec> into;
        if (acceptKw("INTO")) {
            // The INTO specs are parsed as if the method were HASH, since the bound comes from AT.
            // There must be exactly two of them, or the statement fails with 14080.
            PartitionScheme bare = scheme;
            bare.method = "HASH";
            expectOp("(");
            do
                into.push_back(parsePartitionSpec(bare, false));
            while (acceptOp(","));
            expectOp(")");
            if (into.size() != 2)
                fail(14080);
        }
        parseParallel();
        end();
        action = [=, this] {
            try {
                // splitIndexPartition throws 2149 with no position; here it is thrown again at the
                // partition name, and other errors pass through unchanged.
                splitIndexPartition(std::stoll(iid), *def, scheme, n, splitAt, into);
            } catch (const OraError &e) {
                if (e.code == 2149)
                    failAt(nameAt, 2149);
                throw;
            }
        };
    } else if (isKw("COALESCE") && isKw("PARTITION", 1)) {
        // A global hash-partitioned index gives up its last partition.
        p_ += 2;
        if (!partitioned)
            fail(14501);
        if (local)
            fail(14076);
        parseParallel();
        end();
        // The HASH check runs during parsing, before privileges are checked; any other method
        // gives 14259.
        if (loadScheme(std::stoll(iid)).method != "HASH")
            throw oraError(14259);
        action = [=, this] {
            auto last = db().rows("SELECT name, position FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' "
                                  "ORDER BY position DESC LIMIT 1",
                                  {iid});
            // The last partition having position 1 means only one is left, and an index with no
            // partitions fails the same way: both give 14083.
            if (last.empty() || last[0][1] == "1")
                throw oraError(14083);
            db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2",
                      {iid, last[0][0]});
        };
    } else if (acceptKw("COALESCE")) {
        // The index's leaf blocks merged: nothing the catalogue shows.
        acceptKw("CLEANUP");
        parseParallel();
        end();
        // Nothing changes, but s_.ddl still checks the privilege and touches the index.
        action = [] {};
    } else if (acceptKw("REBUILD")) {
        // The whole index made again, in place or elsewhere: its attributes
        // and its key order may change, its keys stay.
        std::string attrs = "{}", reverse;
        for (;;) {
            parsePhysicalAttributes(t_, p_, attrs);
            if (isKw("REVERSE") || isKw("NOREVERSE")) {
                reverse = isKw("REVERSE") ? "Y" : "N";
                ++p_;
            } else if (isKw("ONLINE") || isKw("COMPUTE")) {
                // ONLINE needs version 80100 or later, or the statement fails with 2243. COMPUTE
                // must be followed by STATISTICS.
                if (isKw("ONLINE") && s_.version() < 80100)
                    fail(2243);
                if (acceptKw("COMPUTE"))
                    expectKw("STATISTICS");
                else
                    ++p_;
            } else {
                break;
            }
        }
        end();
        // Refused only after the whole clause has parsed: a partitioned index is rebuilt partition
        // by partition.
        if (partitioned)
            throw oraError(14086);
        action = [=, this] {
            db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?2) WHERE object_id = ?1",
                      {iid, attrs});
            if (!reverse.empty())
                db().rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.reverse', ?2) WHERE object_id = ?1",
                          {iid, reverse});
            // The status is set to VALID and the segment is charged before the deleted-entry and
            // unusable marks are cleared.
            db().rows("UPDATE \"vn$status\" SET status = 'VALID' WHERE object_id = ?1", {iid});
            chargeRebuiltSegment(s_.db(), std::stoll(iid));
            // Built again from the rows: no deleted entries are left, and
            // an unusable index is valid again.
            db().rows("UPDATE \"vn$objects\" SET attrs = json_remove(attrs, '$.del_lf_rows', '$.unusable') WHERE "
                      "object_id = ?1",
                      {iid});
        };
    } else if (isKw("RENAME") && isKw("TO", 1)) {
        p_ += 2;
        const size_t toAt = p_;
        std::string to = name();
        // The new name may not carry a schema. A dot after it rewinds to the name and fails with
        // 14047.
        if (isOp(".")) {
            p_ = toAt;
            fail(14047);
        }
        end();
        action = [=, this] {
            // The new name must be free among this owner's indexes; otherwise the statement fails
            // with 955 at the new name.
            if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                           {owner, to})
                     .empty())
                failAt(toAt, 955);
            renameIndex(s_.db(), owner, iname, to);
            // The index is touched under its new name. The lookup at the end of s_.ddl then finds
            // no index under the old name and touches nothing.
            touchObject(s_.db(), owner, to, "INDEX");
        };
    } else if (isKw("VISIBLE") || isKw("INVISIBLE")) {
        // Invisible indexes came with 11g.
        if (s_.version() < 110000)
            fail(2243);
        // The keyword itself, VISIBLE or INVISIBLE, becomes the stored visibility.
        const std::string visibility = t_[p_++].text;
        end();
        action = [=, this] {
            db().rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.visibility', ?2) WHERE "
                      "object_id = ?1",
                      {iid, visibility});
        };
    } else if (isKw("INITRANS") || isKw("MAXTRANS") || isKw("STORAGE") || isKw("LOGGING") || isKw("NOLOGGING") ||
               isKw("PCTFREE") || isKw("PCTUSED") || isKw("TABLESPACE") || isKw("PARALLEL") || isKw("NOPARALLEL")) {
        // Attributes changed in place; where the segment would have to be
        // built again the server asks for a rebuild (a partitioned index
        // keeps them as its partitions' defaults).
        const size_t from = p_;
        std::string attrs = "{}";
        parsePhysicalAttributes(t_, p_, attrs);
        end();
        // On a non-partitioned index, setting any of these five keys fails with 14070 at the start
        // of the clause. On a partitioned index they become the partitions' defaults.
        if (!partitioned)
            for (const char *key : {"pct_free", "tablespace", "initial", "freelists", "freelist_groups"})
                if (!db().rows("SELECT 1 WHERE json_extract(?1, '$.' || ?2) IS NOT NULL", {attrs, key}).empty())
                    failAt(from, 14070);
        // PCTUSED is refused with 2243 whether or not the index is partitioned.
        if (!db().rows("SELECT 1 WHERE json_extract(?1, '$.pct_used') IS NOT NULL", {attrs}).empty())
            failAt(from, 2243);
        action = [=, this] {
            db().rows("UPDATE \"vn$objects\" SET attrs = json_patch(coalesce(attrs, '{}'), ?2) WHERE object_id = ?1",
                      {iid, attrs});
        };
    } else {
        // MODIFY DEFAULT ATTRIBUTES without FOR PARTITION needs a
        // partitioned index before anything else.
        const bool partitionClause = isKw("MODIFY") && isKw("DEFAULT", 1) && isKw("ATTRIBUTES", 2);
        // MODIFY DEFAULT ATTRIBUTES on an unpartitioned index reports 14501 rather than
        // unimplemented.
        if (partitionClause && !partitioned)
            fail(14501);
        // Rewound so that the unimplemented error points at the index name.
        p_ = at;
        throw unimplemented("ALTER INDEX");
    }
    s_.ddl([&] {
        // Altering another schema's index needs ALTER ANY INDEX, and the check comes before action
        // runs.
        if (owner != s_.user())
            s_.requirePrivilege("ALTER ANY INDEX");
        action();
        if (!db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                       {owner, iname})
                 .empty())
            touchObject(s_.db(), owner, iname, "INDEX");
    });
}

// Replaces partition name with two partitions. The first takes the old position with the AT bound,
// and its attrs are the old ones patched by INTO's first spec. The second goes one position higher
// and keeps the old high_value, bound and attrs, patched by INTO's second spec.
void DdlRunner::splitIndexPartition(int64_t indexId, const TableDef &def, const PartitionScheme &scheme,
                                    const std::string &name, const PartitionSpec &at,
                                    const std::vector<PartitionSpec> &into)
{
    const std::string id = std::to_string(indexId);
    auto old = db().rows("SELECT position, high_value, bound, coalesce(attrs, '{}') FROM \"vn$partitions\" WHERE "
                         "object_id = ?1 AND parent = '' AND name = ?2",
                         {id, name});
    if (old.empty())
        throw oraError(2149);
    // Filled from the first INTO spec, or a default one; insertPartition puts it at pos with the
    // AT values.
    const int pos = std::atoi(old[0][0].c_str());
    // Resized to two, so a split without INTO works on two default specs with no name and no
    // attrs.
    std::vector<PartitionSpec> two = into;
    two.resize(2);
    db().rows("DELETE FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2", {id, name});
    // This frees pos and pos + 1. Splitting position 2 of 3 moves the old position 3 to 4, leaving
    // 2 and 3 for the two halves.
    db().rows("UPDATE \"vn$partitions\" SET position = position + 1 WHERE object_id = ?1 AND parent = '' AND "
              "position > ?2",
              {id, std::to_string(pos)});
    PartitionSpec first = two[0];
    first.values = at.values;
    first.hasValues = true;
    // What the clause leaves out the halves take from the partition split.
    first.attrs = db().rows("SELECT json_patch(?1, ?2)", {old[0][3], first.attrs.empty() ? "{}" : first.attrs})[0][0];
    insertPartition(indexId, def, scheme, first, "", pos);
    Db d(s_.db());
    // When the first partition is split, there is no row at pos - 1, so previous stays empty and
    // only the upper check applies.
    auto bounds = db().rows("SELECT position, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND "
                            "position IN (?2, ?3)",
                            {id, std::to_string(pos - 1), std::to_string(pos)});
    std::vector<std::string> firstBound, previous;
    for (auto &b : bounds)
        (std::atoi(b[0].c_str()) == pos ? firstBound : previous) = boundOf(d, b[1]);
    // The AT bound must lie strictly below the old partition's bound and strictly above the
    // previous partition's bound; otherwise the split fails with 14080.
    if (compareBounds(firstBound, boundOf(d, old[0][2])) >= 0 ||
        (!previous.empty() && compareBounds(firstBound, previous) <= 0))
        throw oraError(14080);
    // An id is reserved for the second partition. If INTO names none, the partition is named SYS_P
    // followed by that id.
    const int64_t partId = reserveObjectId();
    const std::string second = two[1].name.empty() ? "SYS_P" + std::to_string(partId) : two[1].name;
    // A name already used among the top-level partitions fails with 14013.
    if (!db().rows("SELECT 1 FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2", {id, second})
             .empty())
        throw oraError(14013);
    db().rows("INSERT INTO \"vn$partitions\"(object_id, part_id, name, parent, position, high_value, bound, attrs) "
              "VALUES (?1, ?2, ?3, '', ?4, ?5, ?6, json_patch(?7, ?8))",
              {id, std::to_string(partId), second, std::to_string(pos + 1), old[0][1], old[0][2], old[0][3],
               two[1].attrs.empty() ? "{}" : two[1].attrs});
}

} // namespace vnsim
