// The cluster editor's statements: CREATE, ALTER, re-creation and delete,
// and on the server an index cluster and a hash cluster made from them,
// each holding a table, then dropped with their tables.
#include "../../access/errorof.h"
#include "../editorsim.h"

#include "editors/tables/vnclusterddl.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vn;

namespace
{

// Gives a hash cluster with one NUMBER(4) key whose name is 30 characters long. It serves as the
// loaded state that the alter and re-creation cases change one field of, and as the hash cluster
// built on the server.
TClusterValues hashCluster()
{
    TClusterValues v;
    v.Keys = {{u"DEPT_ID_OF_A_RATHER_LONG_NAMEX"_qs, u"NUMBER"_qs, u"4"_qs}};
    v.Hash = true;
    v.HashKeys = u"10"_qs;
    v.HashIs = u"MOD(DEPT_ID_OF_A_RATHER_LONG_NAMEX, 10)"_qs;
    v.Size = u"2"_qs;
    // With unit 1 the CREATE test expects "SIZE 2K". Changing it to 2 in the ALTER test yields
    // "SIZE 2" with no suffix.
    v.SizeUnit = 1;
    return v;
}

} // namespace

TEST(ClusterRules, CreateLines)
{
    TClusterValues index;
    // The key without a name is expected to be left out. The lower-case name comes out quoted, and
    // the last key listed carries no comma. Names are padded to 30 characters plus a blank, so
    // "ID" is followed by 31 blanks in all before NUMBER.
    index.Keys = {{u"ID"_qs, u"NUMBER"_qs, {}},
                  {u""_qs, u"DATE"_qs, {}},
                  {u"code"_qs, u"VARCHAR2"_qs, u"10"_qs}};
    index.Cache = true;
    // With the last argument true an INDEX line follows the keys. The extra clauses come next,
    // then CACHE, then the closing "/".
    EXPECT_EQ(ClusterCreateLines(u"SCOTT.C"_qs, index, {u"PCTFREE 5"_qs}, true),
              (QStringList{u"CREATE CLUSTER SCOTT.C"_qs, u"("_qs,
                           u"    ID                             NUMBER,"_qs,
                           u"    \"code\"                         VARCHAR2(10)"_qs, u")"_qs,
                           u"INDEX"_qs, u"PCTFREE 5"_qs, u"CACHE"_qs, u"/"_qs}));
    // Types and the hash expression go as typed; a key name of the longest
    // kind still keeps a blank before its type.
    EXPECT_EQ(ClusterCreateLines(u"H"_qs, hashCluster(), {}, false),
              (QStringList{u"CREATE CLUSTER H"_qs, u"("_qs,
                           u"    DEPT_ID_OF_A_RATHER_LONG_NAMEX NUMBER(4)"_qs, u")"_qs,
                           u"HASHKEYS 10 HASH IS MOD(DEPT_ID_OF_A_RATHER_LONG_NAMEX, 10)"_qs,
                           u"SIZE 2K"_qs, u"/"_qs}));
}

TEST(ClusterRules, AlterRecreateAndDelete)
{
    const TClusterValues loaded = hashCluster();
    TClusterValues cache = loaded;
    cache.Cache = true;
    // Only the changed flag gives a clause, so a cache change alone is one CACHE line between the
    // header and "/".
    EXPECT_EQ(ClusterAlterLines(u"SCOTT"_qs, u"H"_qs, cache, loaded, {}),
              (QStringList{u"ALTER CLUSTER SCOTT.H"_qs, u"CACHE"_qs, u"/"_qs}));
    EXPECT_FALSE(ClusterNeedsRecreate(cache, loaded));
    TClusterValues size = loaded;
    size.SizeUnit = 2;
    // The extra clauses follow the changed SIZE clause even though only the size unit differs.
    EXPECT_EQ(ClusterAlterLines(u"SCOTT"_qs, u"H"_qs, size, loaded, {u"PCTFREE 5"_qs}),
              (QStringList{u"ALTER CLUSTER SCOTT.H"_qs, u"SIZE 2"_qs, u"PCTFREE 5"_qs, u"/"_qs}));
    // With nothing changed and no extra clauses the list is empty, so nothing is run.
    EXPECT_TRUE(ClusterAlterLines(u"SCOTT"_qs, u"H"_qs, loaded, loaded, {}).isEmpty());
    // Each entry changes one thing that ALTER cannot do: a key's type, the number of keys, the
    // cluster type, the hash key count or the hash expression.
    const struct {
        const char *what;
        void (*change)(TClusterValues &);
    } recreating[] = {
        {"key type", [](TClusterValues &v) { v.Keys[0].Type = u"VARCHAR2"_qs; }},
        {"key added",
         [](TClusterValues &v) {
             v.Keys.append({u"X"_qs, u"DATE"_qs, {}});
         }},
        {"index type", [](TClusterValues &v) { v.Hash = false; }},
        {"hash keys", [](TClusterValues &v) { v.HashKeys = u"20"_qs; }},
        {"hash function", [](TClusterValues &v) { v.HashIs.clear(); }},
    };
    for (const auto &c : recreating) {
        // Each change starts from a fresh copy, so exactly one field differs from the loaded
        // values.
        TClusterValues now = loaded;
        c.change(now);
        EXPECT_TRUE(ClusterNeedsRecreate(now, loaded)) << c.what;
    }
    EXPECT_EQ(ClusterDeleteStatement(u"SCOTT"_qs, u"H"_qs, false, true),
              u"DROP CLUSTER SCOTT.H"_qs);
    // The third argument adds both INCLUDING TABLES and CASCADE CONSTRAINTS.
    EXPECT_EQ(ClusterDeleteStatement(u"SCOTT"_qs, u"H"_qs, true, true),
              u"DROP CLUSTER SCOTT.H INCLUDING TABLES CASCADE CONSTRAINTS"_qs);
}

namespace
{

inline constexpr char AliasCluster[] = "CLUSTED";

class ClusterSimTest : public vntest::EditorSimSuite<AliasCluster>
{
};

TEST_F(ClusterSimTest, IndexAndHashClustersWithTheirTables)
{
    TClusterValues index;
    index.Keys = {{u"DEPTNO"_qs, u"NUMBER"_qs, u"2"_qs}};
    run(ClusterCreateLines(u"SCOTT.EMP_DEPT"_qs, index, {}, true));
    // The cluster index is created before the DEPT row goes in, since an index cluster takes no
    // rows without one.
    run({u"CREATE INDEX EMP_DEPT_IX ON CLUSTER EMP_DEPT"_qs, u"/"_qs,
         u"CREATE TABLE DEPT (DEPTNO NUMBER(2), DNAME VARCHAR2(14)) CLUSTER EMP_DEPT (DEPTNO)"_qs,
         u"/"_qs, u"INSERT INTO DEPT VALUES (10, 'ACCOUNTING')"_qs, u"/"_qs});
    run(ClusterCreateLines(u"SCOTT.BY_DEPT"_qs, hashCluster(), {}, true));
    run({u"CREATE TABLE EMP (EMPNO NUMBER, DEPT_ID_OF_A_RATHER_LONG_NAMEX NUMBER(4)) "
         "CLUSTER BY_DEPT (DEPT_ID_OF_A_RATHER_LONG_NAMEX)"_qs,
         u"/"_qs, u"INSERT INTO EMP VALUES (1, 10)"_qs, u"/"_qs, u"COMMIT"_qs, u"/"_qs});
    // The hash cluster asked for 10 hash keys but the server reports 11, as Oracle rounds HASHKEYS
    // up to a prime. The index cluster reports 0.
    EXPECT_EQ(
        column(u"SELECT CLUSTER_NAME || ' ' || CLUSTER_TYPE || ' ' || HASHKEYS FROM USER_CLUSTERS "
               "ORDER BY 1"_qs),
        (QStringList{u"BY_DEPT HASH 11"_qs, u"EMP_DEPT INDEX 0"_qs}));
    EXPECT_EQ(
        column(u"SELECT TABLE_NAME || '@' || CLUSTER_NAME FROM USER_TABLES WHERE CLUSTER_NAME IS "
               "NOT NULL ORDER BY 1"_qs),
        (QStringList{u"DEPT@EMP_DEPT"_qs, u"EMP@BY_DEPT"_qs}));
    EXPECT_EQ(column(u"SELECT HASH_EXPRESSION FROM USER_CLUSTER_HASH_EXPRESSIONS"_qs),
              (QStringList{u"MOD(DEPT_ID_OF_A_RATHER_LONG_NAMEX, 10)"_qs}));

    TClusterValues cached = index;
    cached.Cache = true;
    run(ClusterAlterLines(u"SCOTT"_qs, u"EMP_DEPT"_qs, cached, index, {}));
    // TRIM drops any blanks around the cache flag before it is compared with "Y".
    EXPECT_EQ(column(u"SELECT TRIM(CACHE) FROM USER_CLUSTERS WHERE CLUSTER_NAME = 'EMP_DEPT'"_qs),
              (QStringList{u"Y"_qs}));

    // A cluster holding tables is not dropped without them.
    EXPECT_TRUE(vntest::errorOf([&] {
                    // The plain drop lines are run while EMP_DEPT still holds DEPT. The server's
                    // error text must carry that code.
                    run(ClusterDropLines(u"SCOTT"_qs, u"EMP_DEPT"_qs));
                }).contains(u"ORA-00951"_qs));
    // Dropping with the tables included removes both clusters together with DEPT and EMP, as the
    // two checks below confirm.
    for (const char *c : {"EMP_DEPT", "BY_DEPT"})
        exec(ClusterDeleteStatement(u"SCOTT"_qs, QString::fromLatin1(c), true, true));
    EXPECT_TRUE(column(u"SELECT CLUSTER_NAME FROM USER_CLUSTERS"_qs).isEmpty());
    EXPECT_TRUE(column(u"SELECT TABLE_NAME FROM USER_TABLES WHERE TABLE_NAME IN ('EMP', 'DEPT')"_qs)
                    .isEmpty());
}

} // namespace
