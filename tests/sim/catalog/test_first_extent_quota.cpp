// A new segment's first extent answers to its owner's quota as the extents
// after it do: DDL that makes a segment in a tablespace where its owner has
// no quota (nor UNLIMITED TABLESPACE) or too little is refused and leaves
// the catalogue as it was.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

// Each statement makes segments of `bytes` in all in tablespace Q, owned by
// OWNER_Q; what it needs beforehand lies in R, where the owner's quota is
// unlimited.
struct Statement {
    const char *name;
    std::vector<const char *> before; // as the owner
    const char *sql;
    int64_t bytes;
};

// What the owner holds on Q.
struct Standing {
    const char *name;
    std::vector<const char *> grants; // as the DBA
    int refused;                      // whatever the statement needs (0: the quota decides)
    int64_t quota;                    // bytes the owner may still take in Q, -1: no bound
};

const Statement kStatements[] = {
    {"CreateTable", {}, "CREATE TABLE t (id NUMBER, name VARCHAR2(20))", 65536},
    {"CreateIndex",
     {"CREATE TABLE t (id NUMBER, name VARCHAR2(20)) TABLESPACE r",
      "INSERT INTO t VALUES (1, 'one')"},
     "CREATE INDEX t_name ON t (name) TABLESPACE q",
     65536},
    {"PrimaryKeyIndex",
     {},
     "CREATE TABLE t (id NUMBER CONSTRAINT t_pk PRIMARY KEY USING INDEX TABLESPACE q, name "
     "VARCHAR2(20)) "
     "TABLESPACE r",
     65536},
    {"AddedPrimaryKey",
     {"CREATE TABLE t (id NUMBER, name VARCHAR2(20)) TABLESPACE r"},
     "ALTER TABLE t ADD CONSTRAINT t_pk PRIMARY KEY (id) USING INDEX TABLESPACE q",
     65536},
    {"CreateTableAsSelect",
     {"CREATE TABLE src (id NUMBER, name VARCHAR2(20)) TABLESPACE r",
      "INSERT INTO src VALUES (1, 'one')"},
     "CREATE TABLE t TABLESPACE q AS SELECT * FROM src",
     65536},
    {"MoveIntoQ",
     {"CREATE TABLE t (id NUMBER, name VARCHAR2(20)) TABLESPACE r",
      "INSERT INTO t VALUES (1, 'one')"},
     "ALTER TABLE t MOVE TABLESPACE q",
     65536},
    {"IndexRebuiltIntoQ",
     {"CREATE TABLE t (id NUMBER, name VARCHAR2(20)) TABLESPACE r",
      "CREATE INDEX t_name ON t (name) TABLESPACE r"},
     "ALTER INDEX t_name REBUILD TABLESPACE q",
     65536},
    {"PartitionedTable",
     {},
     "CREATE TABLE t (id NUMBER) PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS THAN (10) "
     "TABLESPACE q, "
     "PARTITION p2 VALUES LESS THAN (MAXVALUE) TABLESPACE r)",
     65536},
    {"PartitionAdded",
     {"CREATE TABLE t (id NUMBER) TABLESPACE r PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS "
      "THAN (10))"},
     "ALTER TABLE t ADD PARTITION p2 VALUES LESS THAN (20) TABLESPACE q",
     65536},
    {"LobSegment",
     {},
     "CREATE TABLE t (id NUMBER, doc CLOB) TABLESPACE r LOB (doc) STORE AS (TABLESPACE q)",
     131072},
};

const Standing kStandings[] = {
    {"NoQuota", {}, 1950, -1},
    {"QuotaElsewhere", {"ALTER USER owner_q QUOTA UNLIMITED ON users"}, 1950, -1},
    {"QuotaTooSmall", {"ALTER USER owner_q QUOTA 32K ON q"}, 0, 32768},
    {"QuotaOfOneExtent", {"ALTER USER owner_q QUOTA 64K ON q"}, 0, 65536},
    {"QuotaEnough", {"ALTER USER owner_q QUOTA 1M ON q"}, 0, -1},
    {"QuotaUnlimited", {"ALTER USER owner_q QUOTA UNLIMITED ON q"}, 0, -1},
    {"UnlimitedTablespace", {"GRANT UNLIMITED TABLESPACE TO owner_q"}, 0, -1},
    {"ResourceGranted", {"GRANT RESOURCE TO owner_q"}, 0, -1},
    // The privilege comes with the role granted to the user, not to a role.
    {"ResourceThroughARole",
     {"CREATE ROLE builder", "GRANT RESOURCE TO builder", "GRANT builder TO owner_q"},
     1950,
     -1},
    {"ResourceRevoked", {"GRANT RESOURCE TO owner_q", "REVOKE RESOURCE FROM owner_q"}, 1950, -1},
    // A quota set to nothing binds: it is there, and nothing fits.
    {"QuotaTakenAway",
     {"ALTER USER owner_q QUOTA 1M ON q", "ALTER USER owner_q QUOTA 0 ON q"},
     0,
     0},
    {"QuotaTakenAwayWithASegmentThere",
     {"ALTER USER owner_q QUOTA 1M ON q", "CREATE TABLE owner_q.kept (x NUMBER) TABLESPACE q",
      "ALTER USER owner_q QUOTA 0 ON q"},
     0,
     0},
    // What the owner's segments hold there already counts.
    {"QuotaMostlyUsed",
     {"ALTER USER owner_q QUOTA 128K ON q", "CREATE TABLE owner_q.kept (x NUMBER) TABLESPACE q"},
     0,
     65536},
};

void PrintTo(const Statement &s, std::ostream *os)
{
    *os << s.name;
}

void PrintTo(const Standing &s, std::ostream *os)
{
    *os << s.name;
}

using Case = std::tuple<Statement, Standing>;

class FirstExtentQuotaTest : public SimTest, public ::testing::WithParamInterface<Case>
{
protected:
    // The owner's catalogue as the owner sees it.
    Rows catalogue(vnsim::Session &s)
    {
        Rows out;
        for (const char *sql :
             {"SELECT 'T', table_name, tablespace_name FROM user_tables ORDER BY 2",
              "SELECT 'I', index_name, tablespace_name FROM user_indexes ORDER BY 2",
              "SELECT 'P', table_name || ' ' || partition_name, tablespace_name FROM "
              "user_tab_partitions ORDER BY 2",
              "SELECT 'S', segment_name || ' ' || partition_name, segment_type || ' ' || "
              "tablespace_name || ' ' || "
              "bytes FROM user_segments ORDER BY 2, 3",
              "SELECT 'Q', tablespace_name, bytes || ' ' || max_bytes FROM user_ts_quotas ORDER BY "
              "2"})
            for (auto &r : query(s, sql))
                out.push_back(r);
        return out;
    }
    int64_t bytesIn(vnsim::Session &s, const std::string &sql)
    {
        Rows r = query(s, sql);
        return r.empty() || r[0][0] == "<null>" ? 0 : std::stoll(r[0][0]);
    }
};

TEST_P(FirstExtentQuotaTest, NewSegmentAnswersToTheOwnersQuota)
{
    const auto &[statement, standing] = GetParam();
    auto d = dba();
    exec(
        *d,
        "CREATE TABLESPACE q DATAFILE '/d/q.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(
        *d,
        "CREATE TABLESPACE r DATAFILE '/d/r.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(*d, "CREATE USER owner_q IDENTIFIED BY p DEFAULT TABLESPACE q QUOTA UNLIMITED ON r");
    exec(*d, "GRANT CREATE SESSION, CREATE TABLE TO owner_q");
    for (const char *sql : standing.grants)
        exec(*d, sql);
    auto o = vnsim::Session::logon(inst_, "owner_q", "p");
    for (const char *sql : statement.before)
        exec(*o, sql);
    exec(*o, "COMMIT");
    const Rows before = catalogue(*o);
    const int64_t usedBefore =
        bytesIn(*o, "SELECT sum(bytes) FROM user_segments WHERE tablespace_name = 'Q'");

    int expected = standing.refused;
    if (!expected && standing.quota >= 0 && statement.bytes > standing.quota)
        expected = 1536;
    std::string message;
    const int error = errorOf(*o, statement.sql, &message);
    ASSERT_EQ(error, expected) << message;
    if (expected == 1950) {
        EXPECT_EQ(message, "ORA-01950: no privileges on tablespace 'Q'");
    } else if (expected == 1536) {
        EXPECT_EQ(message, "ORA-01536: space quota exceeded for tablespace 'Q'");
    }

    if (expected) {
        // Refused whole: no table, index, segment or charge is left.
        EXPECT_EQ(catalogue(*o), before);
        return;
    }
    EXPECT_EQ(bytesIn(*o, "SELECT sum(bytes) FROM user_segments WHERE tablespace_name = 'Q'"),
              usedBefore + statement.bytes);
    // Where the owner has a quota on Q, the new segments are charged to it.
    Rows charged = query(*o, "SELECT bytes FROM user_ts_quotas WHERE tablespace_name = 'Q'");
    if (!charged.empty()) {
        EXPECT_EQ(charged, (Rows{{std::to_string(usedBefore + statement.bytes)}}));
    }
    EXPECT_EQ(
        bytesIn(
            *d,
            "SELECT sum(bytes) FROM dba_ts_quotas WHERE username = 'OWNER_Q' AND tablespace_name = "
            "'Q'"),
        charged.empty() ? 0 : usedBefore + statement.bytes);
}

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstExtentQuotaTest,
                         ::testing::Combine(::testing::ValuesIn(kStatements),
                                            ::testing::ValuesIn(kStandings)),
                         caseName);

class QuotaGrantTest : public SimTest
{
};

// A quota set to nothing stays with the user, who sees it; the DBA's view
// leaves it out. The user's segments stay charged to it and grow no more.
TEST_F(QuotaGrantTest, QuotaOfNothingStaysAndBinds)
{
    auto d = dba();
    exec(*d, "CREATE USER ann IDENTIFIED BY p QUOTA 1M ON users QUOTA 1M ON system");
    exec(*d, "GRANT CREATE SESSION TO ann");
    exec(*d, "CREATE TABLE ann.t (x NUMBER) TABLESPACE users");
    exec(*d, "ALTER USER ann QUOTA 0 ON users QUOTA 0 ON system");
    EXPECT_TRUE(query(*d, "SELECT 1 FROM dba_ts_quotas WHERE username = 'ANN'").empty());
    auto a = vnsim::Session::logon(inst_, "ann", "p");
    EXPECT_EQ(
        query(
            *a,
            "SELECT tablespace_name, bytes, max_bytes, max_blocks FROM user_ts_quotas ORDER BY 1"),
        (Rows{{"SYSTEM", "0", "0", "0"}, {"USERS", "65536", "0", "0"}}));
    // The segment stays, and takes nothing more.
    EXPECT_EQ(errorOf(*d, "INSERT INTO ann.t SELECT level FROM dual CONNECT BY level <= 20000"),
              1536);
    EXPECT_EQ(query(*d, "SELECT count(*) FROM ann.t"), (Rows{{"0"}}));
    // Nor may a new one come.
    EXPECT_EQ(errorOf(*d, "CREATE TABLE ann.u (x NUMBER) TABLESPACE users"), 1536);
    EXPECT_EQ(errorOf(*d, "CREATE TABLE ann.u (x NUMBER) TABLESPACE system"), 1536);
    // A quota given again frees it.
    exec(*d, "ALTER USER ann QUOTA 128K ON users");
    EXPECT_EQ(errorOf(*d, "CREATE TABLE ann.u (x NUMBER) TABLESPACE users"), 0);
    EXPECT_EQ(query(*d, "SELECT bytes, max_bytes FROM dba_ts_quotas WHERE username = 'ANN'"),
              (Rows{{"131072", "131072"}}));
}

// UNLIMITED TABLESPACE goes to users, never to a role.
TEST_F(QuotaGrantTest, UnlimitedTablespaceIsNotForRoles)
{
    auto d = dba();
    exec(*d, "CREATE ROLE builder");
    std::string message;
    EXPECT_EQ(errorOf(*d, "GRANT UNLIMITED TABLESPACE TO builder", &message), 1931);
    EXPECT_EQ(message, "ORA-01931: cannot grant UNLIMITED TABLESPACE to a role");
    EXPECT_TRUE(query(*d, "SELECT 1 FROM dba_sys_privs WHERE grantee = 'BUILDER'").empty());
    EXPECT_EQ(errorOf(*d, "GRANT UNLIMITED TABLESPACE TO scott"), 0);
}

// The quota checked is the owner's, whoever runs the statement.
TEST_F(QuotaGrantTest, AnotherUsersSchemaIsChargedToItsOwner)
{
    auto d = dba();
    exec(*d, "CREATE USER ann IDENTIFIED BY p");
    std::string message;
    EXPECT_EQ(errorOf(*d, "CREATE TABLE ann.t (x NUMBER)", &message), 1950);
    EXPECT_EQ(message, "ORA-01950: no privileges on tablespace 'USERS'");
    EXPECT_TRUE(query(*d, "SELECT 1 FROM dba_tables WHERE owner = 'ANN'").empty());
    // SYSTEM's own tables need nothing.
    EXPECT_EQ(errorOf(*d, "CREATE TABLE mine (x NUMBER) TABLESPACE users"), 0);
    exec(*d, "ALTER USER ann QUOTA 64K ON users");
    EXPECT_EQ(errorOf(*d, "CREATE TABLE ann.t (x NUMBER)"), 0);
    // Full: the table's index finds no room.
    EXPECT_EQ(errorOf(*d, "CREATE INDEX ann.t_x ON ann.t (x)", &message), 1536);
    EXPECT_EQ(query(*d, "SELECT owner, segment_name, bytes FROM dba_segments WHERE owner = 'ANN'"),
              (Rows{{"ANN", "T", "65536"}}));
}

} // namespace
