// The storage frame's statements run on the server: CREATE texts of every
// storage type, loaded back into the frame's values and compared; the
// partition maintenance statements with the rows they move; grid edits
// turned into ALTER statements; and a range-partitioned sample table
// written again under another name with the same partitions.
#include "../../access/errorof.h"
#include "../../access/simhost.h"

#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "editors/tables/rstorageddl.h"
#include "editors/tables/vntableddl.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace vn;

namespace
{


// A fixture on a simulated server of the release named by Profile, reached through the connection
// named Alias. It makes the tablespaces the scenarios store into. It gives them helpers that run
// statement lists, read rows, and read back partitions, subpartitions, row counts and the frame's
// loaded model. Every query it builds names the Alias connection, so the connection opened in
// SetUp has to stay open for the whole test.
template <const char *Alias, const char *Profile> class StorageSimBase : public simhost::SimSuite<Alias>
{
    using Base = simhost::SimSuite<Alias>;

protected:
    std::string profile() const override { return Profile; }
    void prepareSchema() override
    {
        // Three tablespaces: TS1, and two written with escaped double quotes. The two quoted ones
        // are the lower-case, non-Latin ts_二 and the reserved word ORDER, which the scenarios
        // store into to check that the generated texts quote them. Each data file is named from
        // the hash of the tablespace's text.
        for (const char *ts : {"TS1", "\\\"ts_二\\\"", "\\\"ORDER\\\""})
            Base::execAs("SYS", std::string("CREATE TABLESPACE ") + ts + " DATAFILE '" +
                                    std::to_string(std::hash<std::string>{}(ts)) + ".dbf' SIZE 10M");
    }
    void SetUp() override
    {
        Base::SetUp();
        // gtest skips the test body after a fatal failure in SetUp, so no connection is opened in
        // that case.
        if (this->HasFatalFailure())
            return;
        // The connection takes the suite's Alias as its database name; query() finds it by that
        // same name.
        db = Base::newDatabase();
        db->SetDatabaseName(QString::fromLatin1(Alias));
        db->Open();
    }
    void TearDown() override
    {
        // The connection is released before the base tears down, the reverse of SetUp's order.
        db.reset();
        Base::TearDown();
    }

    // A query on the suite's connection; a statement text is taken as it
    // stands (a bound's text may hold colons), a query's markers are bound.
    std::unique_ptr<access::TvnOraQuery> query(const QString &sql, const QStringList &binds = {},
                                               bool markers = true)
    {
        auto q = std::make_unique<access::TvnOraQuery>();
        q->Name = "qryStorage";
        q->SetDatabaseName(QString::fromLatin1(Alias));
        q->ParamCheck = markers;
        q->SetSQLText(sql);
        // Binds go by position up to the shorter of the parameter list and the bind list. For
        // example, {"SCOTT", table} fills :O then :N in load(). Extra binds are ignored, and
        // parameters without a bind are left as they are.
        for (int i = 0; i < q->Params().Count() && i < binds.size(); ++i)
            q->Params().Items(i)->SetAsString(binds[i]);
        return q;
    }
    QList<QStringList> rows(const QString &sql, const QStringList &binds = {})
    {
        // Each row comes back as the AsString text of every field, in select-list order.
        auto q = query(sql, binds);
        q->Open();
        QList<QStringList> out;
        for (; !q->Eof(); q->Next()) {
            QStringList r;
            for (int i = 0; i < q->Fields().Count(); ++i)
                r << q->Fields()[i]->AsString();
            out << r;
        }
        return out;
    }
    TDictReader reader()
    {
        // The dictionary reader the frame's loaders call, from SQL and binds to rows. It captures
        // this fixture, so it can only be used while the test runs.
        return [this](const QString &sql, const QStringList &binds) { return rows(sql, binds); };
    }
    void exec(const QString &sql)
    {
        // Markers are off here, so a statement's text reaches the server as written.
        auto q = query(sql, {}, false);
        q->ExecSQL();
    }
    // Runs a statement list: each statement ends at its "/" line.
    void run(const QStringList &lines)
    {
        // Lines gather until a "/" line, and the gathered lines, joined by newlines, run as one
        // statement. For example, {"A", "B", "/", "C", "/"} runs "A\nB" and then "C".
        QStringList statement;
        for (const QString &line : lines) {
            if (line != u"/"_qs) {
                statement << line;
                continue;
            }
            // The statement's text is added to any failure reported while it runs.
            SCOPED_TRACE(statement.join(u'\n').toStdString());
            exec(statement.join(u'\n'));
            statement.clear();
        }
        // Lines left after the last "/" are never run. This assertion fails the test and returns
        // from run only, not from its caller.
        ASSERT_TRUE(statement.isEmpty()) << "a statement without its / line";
    }
    // The error text a statement list fails with; empty when it runs.
    QString failure(const QStringList &lines)
    {
        return vntest::errorOf([&] { run(lines); });
    }

    // The partitions as name=high value@tablespace, in position order.
    QStringList partitions(const QString &table)
    {
        QStringList out;
        // Each partition becomes text such as "p_a=60@TS1". A hash partition has no bound and
        // reads as "H1=@TS1".
        for (const QStringList &r :
             rows(u"SELECT PARTITION_NAME, HIGH_VALUE, TABLESPACE_NAME FROM USER_TAB_PARTITIONS WHERE "
                  "TABLE_NAME = :T ORDER BY PARTITION_POSITION"_qs,
                  {table}))
            out << r[0] + u'=' + r[1] + u'@' + r[2];
        return out;
    }
    QStringList subpartitions(const QString &table)
    {
        QStringList out;
        // The join to USER_TAB_PARTITIONS orders subpartitions by their parent's position, then by
        // their own. Each becomes "P1.S1=@TS1": parent, name, bound and tablespace.
        for (const QStringList &r :
             rows(u"SELECT B.PARTITION_NAME, B.SUBPARTITION_NAME, B.HIGH_VALUE, B.TABLESPACE_NAME FROM "
                  "USER_TAB_PARTITIONS A, USER_TAB_SUBPARTITIONS B WHERE A.TABLE_NAME = :T AND B.TABLE_NAME "
                  "= A.TABLE_NAME AND B.PARTITION_NAME = A.PARTITION_NAME ORDER BY A.PARTITION_POSITION, "
                  "B.SUBPARTITION_POSITION"_qs,
                  {table}))
            out << r[0] + u'.' + r[1] + u'=' + r[2] + u'@' + r[3];
        return out;
    }
    // The rows of each partition, in position order: name:count.
    QStringList rowCounts(const QString &table)
    {
        QStringList out;
        // One COUNT(*) runs per partition through a PARTITION clause. Both names pass through
        // QuoteIdentifier so that "p_a", "合併" and "GROUP" are found. value(0).value(0) gives an
        // empty count rather than failing if no row comes back.
        for (const QStringList &r :
             rows(u"SELECT PARTITION_NAME FROM USER_TAB_PARTITIONS WHERE TABLE_NAME = :T ORDER BY "
                  "PARTITION_POSITION"_qs,
                  {table}))
            out << r[0] + u':' +
                       rows(u"SELECT COUNT(*) FROM "_qs + QuoteIdentifier(table) + u" PARTITION ("_qs +
                            QuoteIdentifier(r[0]) + u')')
                           .value(0)
                           .value(0);
        return out;
    }

    // The frame's model of a table as its editor loads it: the table's
    // own row first, then the details.
    TStorageModel load(const QString &table, int kind = 45)
    {
        // The model starts empty and is filled in three steps: LoadStorage, then the table's own
        // ALL_TABLES row, then LoadStorageDetails.
        TStorageModel m;
        m.LoadStorage(u"SCOTT"_qs, table, kind, version(), version() * 100 + 4, {}, {}, reader());
        const QList<QStringList> own =
            rows(u"SELECT TABLESPACE_NAME, PCT_FREE, PCT_USED, INI_TRANS, MAX_TRANS, INITIAL_EXTENT, "
                 "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE, FREELISTS, FREELIST_GROUPS, "
                 "BUFFER_POOL, IOT_TYPE, CLUSTER_NAME, DURATION FROM ALL_TABLES WHERE OWNER = :O AND "
                 "TABLE_NAME = :N"_qs,
                 {u"SCOTT"_qs, table});
        // own[0] follows the select list. Index 13 is IOT_TYPE, 14 is CLUSTER_NAME and 15 is
        // DURATION; the leading columns go to SegmentAttrsFromRow.
        if (!own.isEmpty()) {
            m.Values.Attrs = SegmentAttrsFromRow(own[0]);
            m.Context.IndexOrganized = own[0][13] == u"IOT"_qs;
            m.Values.Cluster = own[0][14];
            m.Values.OnCommitSession = own[0][15] == u"SYS$SESSION"_qs;
            // Transaction is the negation of session, so any DURATION other than SYS$SESSION sets
            // OnCommitTransaction.
            m.Values.OnCommitTransaction = !m.Values.OnCommitSession;
        }
        m.LoadStorageDetails(reader());
        // The reference is taken last so it holds the own row and the details.
        // GetPartitionAlterDDL compares Values against Original, which is why a freshly loaded
        // table yields no ALTER lines in the reload checks.
        m.SaveOriginal();
        return m;
    }
    static int version()
    {
        const std::string p = Profile;
        const int major = std::stoi(p), minor = std::stoi(p.substr(p.find('.') + 1));
        return major * 10000 + minor * 100;
    }

    std::unique_ptr<access::TvnOraDatabase> db;
};

// Builds a CREATE statement list. The owner is always SCOTT, the name goes through
// QuoteIdentifier, and the column text is used as given. GetStorageDDL appends the storage
// clauses, and the closing "/" lets run() execute the whole text as one statement.
QStringList createTable(const QString &name, const QString &columns, const TStorageContext &ctx,
                        const TStorageValues &v, const TStorageOutput &out = {})
{
    // Only the Temporary storage type adds GLOBAL TEMPORARY; every other type writes a plain
    // CREATE TABLE.
    QStringList lines{u"CREATE "_qs + (StorageTypeCode(v.StorageType) == StorageType::Temporary
                                           ? u"GLOBAL TEMPORARY "_qs
                                           : QString()) +
                      u"TABLE SCOTT."_qs + QuoteIdentifier(name) + u" ("_qs + columns + u')'};
    GetStorageDDL(ctx, v, out, lines);
    lines << u"/"_qs;
    return lines;
}

// A table context whose full version is the short one times 100 plus 4, so 90200 gives 9020004.
TStorageContext tableContext(int version, const QString &name)
{
    TStorageContext c;
    c.ObjectKind = 45;
    c.ServerVersion = version;
    c.ServerVersionFull = version * 100 + 4;
    c.OwnerName = u"SCOTT"_qs;
    c.ObjectName = name;
    return c;
}

// A partition row of PartCol::Count empty cells with the name, bound and tablespace filled in.
// With the tablespace left empty, the server places the partition where the checks then read
// USERS, as in "P2=200@USERS".
TGridRow part(const QString &name, const QString &bound, const QString &ts = {})
{
    TGridRow r;
    for (int c = 0; c < PartCol::Count; ++c)
        r.Cells << QString();
    r.Cells[PartCol::Name] = name;
    r.Cells[PartCol::Bound] = bound;
    r.Cells[PartCol::Tablespace] = ts;
    return r;
}

// A subpartition row with tag 0, its cells given in the order parent, name, bound, tablespace.
TGridRow sub(const QString &parent, const QString &name, const QString &bound = {}, const QString &ts = {})
{
    return TGridRow{0, {parent, name, bound, ts}};
}

} // namespace

namespace
{

// StorageType holds the name that StorageTypeNames() gives for the code, the same form load()
// reports back. The type code is one of the StorageType values.
TStorageValues partitioned(int code, const QString &key, QList<TGridRow> parts, const QString &subKey = {},
                           QList<TGridRow> subs = {})
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[code];
    v.PartItem = key;
    v.SubPartItem = subKey;
    v.Partitions = parts;
    v.SubPartitions = subs;
    return v;
}

} // namespace

// Scenarios that run on every release the frame serves.
template <const char *Alias, const char *Profile> class StorageScenarios : public StorageSimBase<Alias, Profile>
{
    using B = StorageSimBase<Alias, Profile>;

protected:
    using B::failure;
    using B::load;
    using B::partitions;
    using B::reader;
    using B::rowCounts;
    using B::rows;
    using B::run;
    using B::subpartitions;
    using B::version;

    // One range table driven through split, merge, truncate, exchange, rename, move and drop. Each
    // step's row counts or catalogue rows are checked, along with the errors the server gives for
    // the refused steps.
    void maintenanceStatementsMoveRows()
    {
        const QString table = u"maint_表"_qs;
        TStorageValues v = partitioned(StorageType::Range, u"ID"_qs,
                                       {part(u"P1"_qs, u"100"_qs), part(u"P2"_qs, u"200"_qs), part(u"PMAX"_qs, u"MAXVALUE"_qs)});
        run(createTable(table, u"ID NUMBER, NOTE VARCHAR2(10)"_qs, tableContext(version(), table), v));
        // LEVEL*25 for levels 1 to 12 gives 25 to 300. Below 100 go 25, 50 and 75, so P1 has 3.
        // Below 200 go 100 to 175, so P2 has 4. The five from 200 to 300 go to PMAX.
        run({u"INSERT INTO SCOTT.\"maint_表\" SELECT LEVEL * 25, 'x' FROM DUAL CONNECT BY LEVEL <= 12"_qs, u"/"_qs});
        ASSERT_EQ(rowCounts(table), (QStringList{u"P1:3"_qs, u"P2:4"_qs, u"PMAX:5"_qs}));
        // The statement head every PartitionDDL builder below starts from.
        const QString h = PartitionStatementHead(45, u"SCOTT"_qs, table);

        // Splitting P1 at 60 keeps 25 and 50 in p_a and puts 75 in ORDER; both partitions go to
        // TS1.
        run(PartitionDDL::Split(h, u"RANGE"_qs, u"P1"_qs, u"60"_qs, u"p_a"_qs, u"ORDER"_qs, u"TS1"_qs));
        EXPECT_EQ(rowCounts(table), (QStringList{u"p_a:2"_qs, u"ORDER:1"_qs, u"P2:4"_qs, u"PMAX:5"_qs}));
        EXPECT_EQ(partitions(table).mid(0, 2), (QStringList{u"p_a=60@TS1"_qs, u"ORDER=100@TS1"_qs}));

        // The merged partition takes ORDER's 1 row and P2's 4 rows, so it holds 5.
        run(PartitionDDL::Merge(h, u"ORDER"_qs, u"P2"_qs, u"合併"_qs));
        EXPECT_EQ(rowCounts(table), (QStringList{u"p_a:2"_qs, u"合併:5"_qs, u"PMAX:5"_qs}));

        run(PartitionDDL::Truncate(h, u"p_a"_qs));
        EXPECT_EQ(rowCounts(table), (QStringList{u"p_a:0"_qs, u"合併:5"_qs, u"PMAX:5"_qs}));

        run({u"CREATE TABLE SCOTT.\"交換\" (ID NUMBER, NOTE VARCHAR2(10))"_qs, u"/"_qs,
             u"INSERT INTO SCOTT.\"交換\" VALUES (10, 'y')"_qs, u"/"_qs});
        // The exchange swaps p_a's empty segment with the table's one row. ID 10 lies below p_a's
        // bound of 60, so p_a ends with 1 row and 交換 with 0.
        run(PartitionDDL::Exchange(h, u"p_a"_qs, u"SCOTT"_qs, u"交換"_qs));
        EXPECT_EQ(rowCounts(table), (QStringList{u"p_a:1"_qs, u"合併:5"_qs, u"PMAX:5"_qs}));
        EXPECT_EQ(rows(u"SELECT COUNT(*) FROM SCOTT.\"交換\""_qs), (QList<QStringList>{{u"0"_qs}}));
        // A row outside the partition's range is refused with validation.
        run({u"INSERT INTO SCOTT.\"交換\" VALUES (500, 'z')"_qs, u"/"_qs});
        EXPECT_TRUE(failure(PartitionDDL::Exchange(h, u"p_a"_qs, u"SCOTT"_qs, u"交換"_qs)).contains(u"ORA-14099"_qs));

        run(PartitionDDL::Rename(h, u"合併"_qs, u"GROUP"_qs));
        run(PartitionDDL::Move(h, u"GROUP"_qs, u"ts_二"_qs));
        // The second partition is the merged one, now renamed and moved. Its bound is P2's 200.
        EXPECT_EQ(partitions(table).value(1), u"GROUP=200@ts_二"_qs);

        // Dropping PMAX discards its 5 rows with it.
        run(PartitionDDL::Drop(h, u"PMAX"_qs));
        EXPECT_EQ(rowCounts(table), (QStringList{u"p_a:1"_qs, u"GROUP:5"_qs}));
        // Dropping the last partition is refused.
        run(PartitionDDL::Drop(h, u"p_a"_qs));
        EXPECT_TRUE(failure(PartitionDDL::Drop(h, u"GROUP"_qs)).contains(u"ORA-14083"_qs));
        // NONE names no partition of the table.
        EXPECT_TRUE(failure(PartitionDDL::Drop(h, u"NONE"_qs)).contains(u"ORA-02149"_qs));
        // A range table refuses COALESCE.
        EXPECT_TRUE(failure(PartitionDDL::Coalesce(h)).contains(u"ORA-14259"_qs));
    }
    // Moves a table with a primary key and an index of its own through COMPRESS and NOCOMPRESS.
    void compressionChangeLeavesTheIndexesUsable()
    {
        // A mixed-case table with a key and an index of its own: the move
        // that compresses it leaves both usable, as the table's rows are.
        run({u"CREATE TABLE SCOTT.\"Comp t\" (ID NUMBER PRIMARY KEY, NOTE VARCHAR2(10))"_qs, u"/"_qs,
             u"CREATE INDEX SCOTT.\"Comp ix\" ON SCOTT.\"Comp t\" (NOTE)"_qs, u"/"_qs,
             u"INSERT INTO SCOTT.\"Comp t\" SELECT LEVEL, 'n' || LEVEL FROM DUAL CONNECT BY LEVEL <= 5"_qs,
             u"/"_qs});
        for (const char *clause : {"COMPRESS", "NOCOMPRESS"}) {
            SCOPED_TRACE(clause);
            // After each clause, the check is that both indexes stay VALID, none is UNUSABLE, and
            // all 5 rows are still there.
            run(TableStorageAlterLines(u"SCOTT"_qs, u"Comp t"_qs, {QString::fromLatin1(clause)}, 10020004));
            EXPECT_EQ(rows(u"SELECT INDEX_NAME, STATUS FROM USER_INDEXES WHERE TABLE_NAME = 'Comp t' "
                           "AND INDEX_NAME = 'Comp ix'"_qs),
                      (QList<QStringList>{{u"Comp ix"_qs, u"VALID"_qs}}));
            EXPECT_EQ(rows(u"SELECT COUNT(*) FROM USER_INDEXES WHERE TABLE_NAME = 'Comp t' AND "
                           "STATUS = 'UNUSABLE'"_qs),
                      (QList<QStringList>{{u"0"_qs}}));
            EXPECT_EQ(rows(u"SELECT COUNT(*) FROM SCOTT.\"Comp t\""_qs), (QList<QStringList>{{u"5"_qs}}));
        }
    }
    // Loads a range-hash table, edits its grids, and runs the ALTER text the frame writes. The
    // catalogue is then checked, and a reload must ask for nothing more.
    void gridEditsBecomeAlterStatements()
    {
        const QString table = u"edit_t"_qs;
        run(createTable(table, u"ID NUMBER, CODE NUMBER"_qs, tableContext(version(), table),
                        partitioned(StorageType::RangeHash, u"ID"_qs, {part(u"P1"_qs, u"100"_qs), part(u"P2"_qs, u"200"_qs)},
                                    u"CODE"_qs, {sub(u"P1"_qs, u"S1"_qs), sub(u"P2"_qs, u"S2"_qs)})));
        // IDs 30 to 180 fall as 30, 60 and 90 in P1 and 120, 150 and 180 in P2.
        run({u"INSERT INTO SCOTT.\"edit_t\" SELECT LEVEL * 30, LEVEL FROM DUAL CONNECT BY LEVEL <= 6"_qs, u"/"_qs});
        TStorageModel m = load(table);
        // Each loaded grid holds the table's two rows plus one empty row at its end. The edits
        // below fill that row as the new partition and the new subpartition.
        ASSERT_EQ(m.Values.Partitions.size(), 3);
        ASSERT_EQ(m.Values.SubPartitions.size(), 3);
        // Rename a partition (its subpartition rows still name it as loaded),
        // change another's free space, rename and move subpartitions, add
        // one to the renamed partition, and add a partition with a subpartition
        // of its own.
        m.Values.Partitions[0].Cells[PartCol::Name] = u"売上_1"_qs;
        m.Values.Partitions[1].Cells[PartCol::PctFree] = u"25"_qs;
        m.Values.SubPartitions[0].Cells[SubCol::Name] = u"s_one"_qs;
        m.Values.SubPartitions[1].Cells[SubCol::Tablespace] = u"ts_二"_qs;
        SetGridCell(m.Values.Partitions, 2, PartCol::Name, u"PMAX"_qs, true, PartCol::Count);
        SetGridCell(m.Values.SubPartitions, 2, SubCol::Partition, u"PMAX"_qs, false, SubCol::Count);
        m.Values.SubPartitions[2].Cells[SubCol::Name] = u"S3"_qs;
        // The added subpartition names its partition by the new name 売上_1, while the loaded rows
        // keep naming it P1.
        m.Values.SubPartitions.insert(1, sub(u"売上_1"_qs, u"S1B"_qs));
        // The edits only rename, change attributes, move and add, so no recreate is asked for and
        // the input check passes.
        EXPECT_FALSE(StorageNeedsRecreate(m.Values, m.Original));
        EXPECT_FALSE(CheckStorageInput(m.Context, m.Values).has_value());
        QStringList lines;
        GetPartitionAlterDDL(m.Context, m.Values, m.Original, TStorageOutput{}, lines);
        run(lines);
        EXPECT_EQ(partitions(table),
                  (QStringList{u"売上_1=100@USERS"_qs, u"P2=200@USERS"_qs, u"PMAX=MAXVALUE@USERS"_qs}));
        EXPECT_EQ(subpartitions(table),
                  (QStringList{u"売上_1.s_one=@USERS"_qs, u"売上_1.S1B=@USERS"_qs, u"P2.S2=@ts_二"_qs,
                               u"PMAX.S3=@USERS"_qs}));
        // Every ID is below 200, so nothing lands in PMAX.
        EXPECT_EQ(rowCounts(table), (QStringList{u"売上_1:3"_qs, u"P2:3"_qs, u"PMAX:0"_qs}));
        EXPECT_EQ(rows(u"SELECT PCT_FREE FROM USER_TAB_PARTITIONS WHERE TABLE_NAME = 'edit_t' AND "
                       "PARTITION_NAME = 'P2'"_qs),
                  (QList<QStringList>{{u"25"_qs}}));
        // Reloaded, the frame holds the new state as its reference.
        TStorageModel again = load(table);
        QStringList none;
        GetPartitionAlterDDL(again.Context, again.Values, again.Original, TStorageOutput{}, none);
        EXPECT_TRUE(none.isEmpty()) << none.join(u'\n').toStdString();
    }
    // A table made by hand with DATE bounds, one tablespace of its own on a partition and
    // table-level storage. It is loaded into the frame and written again under another name with
    // the same columns.
    void sampleSalesTableRoundTrips()
    {
        // The quarterly range partitions of the sales history sample, on DATE bounds.
        run({u"CREATE TABLE SCOTT.SALES (PROD_ID NUMBER NOT NULL, CUST_ID NUMBER NOT NULL, TIME_ID DATE NOT NULL, "
             "AMOUNT_SOLD NUMBER(10,2)) PCTFREE 5 NOLOGGING PARTITION BY RANGE (TIME_ID) ("
             "PARTITION SALES_1998 VALUES LESS THAN (TO_DATE('01-JAN-1999','DD-MON-YYYY')), "
             "PARTITION SALES_Q1_1999 VALUES LESS THAN (TO_DATE('01-APR-1999','DD-MON-YYYY')), "
             "PARTITION SALES_Q2_1999 VALUES LESS THAN (TO_DATE('01-JUL-1999','DD-MON-YYYY')) TABLESPACE TS1, "
             "PARTITION SALES_Q3_1999 VALUES LESS THAN (TO_DATE('01-OCT-1999','DD-MON-YYYY')), "
             "PARTITION SALES_Q4_1999 VALUES LESS THAN (TO_DATE('01-JAN-2000','DD-MON-YYYY')))"_qs,
             u"/"_qs});
        TStorageModel m = load(u"SALES"_qs);
        EXPECT_EQ(m.Values.StorageType, StorageTypeNames()[StorageType::Range]);
        QStringList lines{u"CREATE TABLE SCOTT.SALES_COPY (PROD_ID NUMBER NOT NULL, CUST_ID NUMBER NOT NULL, "
                          "TIME_ID DATE NOT NULL, AMOUNT_SOLD NUMBER(10,2))"_qs};
        // GetStorageDDL appends the loaded storage to the copy's column list.
        GetStorageDDL(m.Context, m.Values, TStorageOutput{}, lines);
        lines << u"/"_qs;
        run(lines);
        const QString catalogue =
            u"SELECT PARTITION_POSITION, PARTITION_NAME, HIGH_VALUE, TABLESPACE_NAME, PCT_FREE, PCT_USED, "
            "INI_TRANS, MAX_TRANS, INITIAL_EXTENT, NEXT_EXTENT FROM USER_TAB_PARTITIONS WHERE TABLE_NAME = :T "
            "ORDER BY PARTITION_POSITION"_qs;
        // The comparison covers position, name, bound, tablespace and segment attributes. So the
        // copy must repeat SALES_Q2_1999's TS1 and whatever the partitions took from the table's
        // PCTFREE 5.
        const QList<QStringList> original = rows(catalogue, {u"SALES"_qs});
        ASSERT_EQ(original.size(), 5);
        EXPECT_EQ(rows(catalogue, {u"SALES_COPY"_qs}), original);
        EXPECT_EQ(rows(u"SELECT PARTITIONING_TYPE, PARTITION_COUNT FROM USER_PART_TABLES WHERE TABLE_NAME = "
                       "'SALES_COPY'"_qs),
                  (QList<QStringList>{{u"RANGE"_qs, u"5"_qs}}));
        EXPECT_EQ(rows(u"SELECT COLUMN_NAME FROM USER_PART_KEY_COLUMNS WHERE NAME = 'SALES_COPY'"_qs),
                  (QList<QStringList>{{u"TIME_ID"_qs}}));
    }
    // A composite partition moved to another tablespace through the grid:
    // its defaults change and each subpartition moves, rows staying.
    void compositePartitionMovesThroughSubpartitions()
    {
        const QString table = u"comp_移動"_qs;
        run(createTable(table, u"ID NUMBER, CODE NUMBER"_qs, tableContext(version(), table),
                        partitioned(StorageType::RangeHash, u"ID"_qs,
                                    {part(u"P1"_qs, u"100"_qs), part(u"P2"_qs, u"MAXVALUE"_qs)}, u"CODE"_qs,
                                    {sub(u"P1"_qs, u"S1"_qs), sub(u"P1"_qs, u"S2"_qs, {}, u"TS1"_qs),
                                     sub(u"P2"_qs, u"S3"_qs)})));
        // IDs 30, 60 and 90 go to P1; 120, 150 and 180 go to P2's MAXVALUE.
        run({u"INSERT INTO SCOTT.\"comp_移動\" SELECT LEVEL * 30, LEVEL FROM DUAL CONNECT BY LEVEL <= 6"_qs,
             u"/"_qs});
        const QString h = PartitionStatementHead(45, u"SCOTT"_qs, table);
        // The server has no segment of a composite partition to move.
        EXPECT_TRUE(failure(PartitionDDL::Move(h, u"P1"_qs, u"TS1"_qs)).contains(u"ORA-14257"_qs));
        TStorageModel m = load(table);
        // Two partitions plus the grid's empty end row.
        ASSERT_EQ(m.Values.Partitions.size(), 3);
        // Only the partition's tablespace cell changes. The ALTER text has to move the partition's
        // default and both its subpartitions, including S2, which started in TS1.
        m.Values.Partitions[0].Cells[PartCol::Tablespace] = u"ts_二"_qs;
        QStringList lines;
        GetPartitionAlterDDL(m.Context, m.Values, m.Original, TStorageOutput{}, lines);
        run(lines);
        EXPECT_EQ(partitions(table), (QStringList{u"P1=100@ts_二"_qs, u"P2=MAXVALUE@USERS"_qs}));
        EXPECT_EQ(subpartitions(table),
                  (QStringList{u"P1.S1=@ts_二"_qs, u"P1.S2=@ts_二"_qs, u"P2.S3=@USERS"_qs}));
        // The move keeps every row where it was.
        EXPECT_EQ(rowCounts(table), (QStringList{u"P1:3"_qs, u"P2:3"_qs}));
        // Reloaded, nothing is left to change.
        TStorageModel again = load(table);
        QStringList none;
        GetPartitionAlterDDL(again.Context, again.Values, again.Original, TStorageOutput{}, none);
        EXPECT_TRUE(none.isEmpty()) << none.join(u'\n').toStdString();
    }

    // A table's LOB storage read back, written for a copy, and read again.
    void lobStorageRoundTrips()
    {
        run({u"CREATE TABLE SCOTT.\"doc_文書\" (ID NUMBER, \"本文\" CLOB, PIC BLOB) LOB (\"本文\") STORE AS "
             "\"doc_body\" (TABLESPACE \"ts_二\" DISABLE STORAGE IN ROW CHUNK 16384 PCTVERSION 20 CACHE "
             "STORAGE (INITIAL 128K NEXT 256K))"_qs,
             u"/"_qs});
        // The table has two LOB columns, 本文 and PIC. The body's storage is picked by column name
        // rather than by its place in the list.
        QList<TLobStorage> lobs = LoadLobStorage(u"SCOTT"_qs, u"doc_文書"_qs, false, reader());
        ASSERT_EQ(lobs.size(), 2);
        const TLobStorage &body = lobs[0].Column == u"本文"_qs ? lobs[0] : lobs[1];
        EXPECT_EQ(body.Segment, u"doc_body"_qs);
        EXPECT_EQ(body.Tablespace, u"ts_二"_qs);
        EXPECT_EQ(body.InRow, u"NO"_qs);
        EXPECT_EQ(body.Chunk, u"16384"_qs);
        EXPECT_EQ(body.PctVersion, u"20"_qs);
        EXPECT_EQ(body.Cache, u"YES"_qs);
        // INITIAL 128K is read back as "128".
        EXPECT_EQ(body.Initial, u"128"_qs);
        // The copy's segments and indexes take names of their own.
        QList<TLobStorage> named = lobs;
        for (TLobStorage &l : named) {
            l.Segment = u"copy_"_qs + l.Column;
            l.Index = u"copy_ix_"_qs + l.Column;
        }
        QStringList lines{u"CREATE TABLE SCOTT.DOC_COPY (ID NUMBER, \"本文\" CLOB, PIC BLOB)"_qs};
        GetLobStorageDDL(named, lines);
        lines << u"/"_qs;
        run(lines);
        QList<TLobStorage> copy = LoadLobStorage(u"SCOTT"_qs, u"DOC_COPY"_qs, false, reader());
        // Sorts a copy of the list by column, so the comparison does not depend on the order the
        // two loads return.
        auto byColumn = [](QList<TLobStorage> v) {
            std::sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.Column < b.Column; });
            return v;
        };
        EXPECT_EQ(byColumn(copy), byColumn(named));
    }

};

inline constexpr char Alias11[] = "STOR111";
// The release every scenario below runs on; version() makes it 110100.
inline constexpr char Profile11[] = "11.1.0.6";
using StorageSim = StorageScenarios<Alias11, Profile11>;

// The scenarios every release runs.
#define STORAGE_RELEASE_SCENARIOS(Suite)                                                           \
    TEST_F(Suite, MaintenanceStatementsMoveRows) { maintenanceStatementsMoveRows(); }              \
    TEST_F(Suite, GridEditsBecomeAlterStatements) { gridEditsBecomeAlterStatements(); }            \
    TEST_F(Suite, SampleSalesTableRoundTrips) { sampleSalesTableRoundTrips(); }                    \
    TEST_F(Suite, CompositePartitionMovesThroughSubpartitions)                                     \
    {                                                                                              \
        compositePartitionMovesThroughSubpartitions();                                             \
    }                                                                                              \
    TEST_F(Suite, LobStorageRoundTrips) { lobStorageRoundTrips(); }

// Expands into five TEST_F cases, each calling one scenario. The compression scenario is added on
// its own just below, so it runs on this release only.
STORAGE_RELEASE_SCENARIOS(StorageSim)

TEST_F(StorageSim, CompressionChangeLeavesTheIndexesUsable) { compressionChangeLeavesTheIndexesUsable(); }

// --- CREATE texts ----------------------------------------------------------------------

TEST_F(StorageSim, RangeTableWithQuotedNamesRoundTrips)
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[StorageType::Range];
    // The key is written with its quotes, and the loaded PartItem must equal it as written.
    v.PartItem = u"\"売上日\""_qs;
    v.RowMovement = true;
    // Partition names that are lower-case, non-Latin and a reserved word, in tablespaces of the
    // same kinds. The last row is a blank one of PartCol::Count cells, like the grid's end row,
    // and the catalogue then shows only three partitions.
    v.Partitions = {part(u"p_low"_qs, u"100"_qs, u"ts_二"_qs), part(u"売上"_qs, u"200"_qs, u"ORDER"_qs),
                    part(u"GROUP"_qs, u"MAXVALUE"_qs, u"TS1"_qs), TGridRow{0, QStringList(PartCol::Count)}};
    v.Partitions[0].Cells[PartCol::PctFree] = u"5"_qs;
    const QString table = u"sales_売上"_qs;
    run(createTable(table, u"\"売上日\" NUMBER, AMT NUMBER"_qs, tableContext(version(), table), v));
    EXPECT_EQ(partitions(table), (QStringList{u"p_low=100@ts_二"_qs, u"売上=200@ORDER"_qs,
                                              u"GROUP=MAXVALUE@TS1"_qs}));
    EXPECT_EQ(rows(u"SELECT PCT_FREE FROM USER_TAB_PARTITIONS WHERE TABLE_NAME = :T AND PARTITION_NAME = "
                   "'p_low'"_qs,
                   {table}),
              (QList<QStringList>{{u"5"_qs}}));
    // LEVEL*40 gives 40 and 80 below 100, then 120 and 160 below 200, then 200, 240 and 280 into
    // GROUP.
    run({u"INSERT INTO SCOTT.\"sales_売上\" SELECT LEVEL * 40, 1 FROM DUAL CONNECT BY LEVEL <= 7"_qs, u"/"_qs});
    EXPECT_EQ(rowCounts(table), (QStringList{u"p_low:2"_qs, u"売上:2"_qs, u"GROUP:3"_qs}));

    // Loaded back, the frame shows what it wrote and asks for nothing.
    TStorageModel m = load(table);
    EXPECT_EQ(m.Values.StorageType, StorageTypeNames()[StorageType::Range]);
    EXPECT_EQ(m.Values.PartItem, v.PartItem);
    // Three partitions plus the empty end row. Each loaded row's tag is its position, 1 to 3.
    ASSERT_EQ(m.Values.Partitions.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.Values.Partitions[i].Tag, i + 1);
        EXPECT_EQ(m.Values.Partitions[i].Cell(PartCol::Name), v.Partitions[i].Cell(PartCol::Name));
        EXPECT_EQ(m.Values.Partitions[i].Cell(PartCol::Bound), v.Partitions[i].Cell(PartCol::Bound));
        EXPECT_EQ(m.Values.Partitions[i].Cell(PartCol::Tablespace), v.Partitions[i].Cell(PartCol::Tablespace));
    }
    EXPECT_FALSE(CheckStorageInput(m.Context, m.Values).has_value());
}

// One CREATE case. The table name is upper-cased for the catalogue. It also holds the column text,
// the values to write, the expected partition and subpartition texts, a SELECT to insert ("" skips
// that step) and the expected per-partition counts.
struct CreateRun
{
    const char *name;
    const char *columns;
    TStorageValues values;
    QStringList partitions;
    QStringList subpartitions;
    const char *insert; // rows to route ("" none)
    QStringList counts;
};

// gtest prints a failing case by this function, so a case shows as its name.
void PrintTo(const CreateRun &c, std::ostream *os)
{
    *os << c.name;
}

class StorageSimCreate : public StorageSim, public ::testing::WithParamInterface<CreateRun>
{
};

TEST_P(StorageSimCreate, CatalogueHoldsWhatTheFrameShows)
{
    const CreateRun &c = GetParam();
    // The name is upper-cased, so "list_t" becomes LIST_T. The unquoted name in the INSERT below
    // then resolves to the table createTable wrote.
    const QString table = QString::fromUtf8(c.name).toUpper();
    run(createTable(table, QString::fromUtf8(c.columns), tableContext(version(), table), c.values));
    EXPECT_EQ(partitions(table), c.partitions);
    EXPECT_EQ(subpartitions(table), c.subpartitions);
    // An empty insert text skips routing rows and the count check.
    if (*c.insert) {
        run({u"INSERT INTO SCOTT."_qs + table + u' ' + QString::fromUtf8(c.insert), u"/"_qs});
        EXPECT_EQ(rowCounts(table), c.counts);
    }
    TStorageModel m = load(table);
    EXPECT_EQ(m.Values.StorageType, c.values.StorageType);
    EXPECT_EQ(m.Values.PartItem, c.values.PartItem);
    EXPECT_EQ(m.Values.SubPartItem, c.values.SubPartItem);
    // The grids hold the partitions and subpartitions written, in order and
    // tagged by their load position.
    auto shown = [](const QList<TGridRow> &rows, int nameCol, int boundCol, bool tags) {
        QStringList out;
        for (const TGridRow &r : rows)
            if (!r.Cell(nameCol).isEmpty())
                out << (tags ? QString::number(r.Tag) : QString()) + r.Cell(0) + u'/' + r.Cell(nameCol) + u'=' +
                           r.Cell(boundCol);
        return out;
    };
    // Each expected partition is prefixed with its position, 1 to n. So the loaded grid must keep
    // the written order and tag each row with its load position.
    QStringList expected;
    for (int i = 0; i < c.values.Partitions.size(); ++i)
        expected << QString::number(i + 1) +
                        shown({c.values.Partitions[i]}, PartCol::Name, PartCol::Bound, false).value(0);
    EXPECT_EQ(shown(m.Values.Partitions, PartCol::Name, PartCol::Bound, true), expected);
    EXPECT_EQ(shown(m.Values.SubPartitions, SubCol::Name, SubCol::Bound, false),
              shown(c.values.SubPartitions, SubCol::Name, SubCol::Bound, false));
}

// In list_t, MOD(LEVEL,3) sends 3, 6 and 9 to EAST, 1, 4 and 7 to WEST, and 2, 5 and 8 to NORTH.
// PE therefore takes 6 and DEFAULT PD takes 3. range_hash_t and range_list_t route 30 to 150 as
// 30, 60 and 90 below 100, with 120 and 150 above. In list_list_t, even levels 2 and 4 are EAST
// and odd levels 1, 3 and 5 fall to PW. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Types, StorageSimCreate,
    ::testing::Values(
        CreateRun{"list_t",
                  "REGION VARCHAR2(10), AMT NUMBER",
                  partitioned(StorageType::List, u"REGION"_qs,
                              {part(u"PE"_qs, u"'EAST', 'NORTH'"_qs, u"TS1"_qs), part(u"PD"_qs, u"DEFAULT"_qs)}),
                  {u"PE='EAST', 'NORTH'@TS1"_qs, u"PD=DEFAULT@USERS"_qs},
                  {},
                  "SELECT DECODE(MOD(LEVEL, 3), 0, 'EAST', 1, 'WEST', 'NORTH'), LEVEL FROM DUAL CONNECT BY LEVEL <= 9",
                  {u"PE:6"_qs, u"PD:3"_qs}},
        CreateRun{"hash_t",
                  "ID NUMBER",
                  partitioned(StorageType::Hash, u"ID"_qs,
                              {part(u"H1"_qs, {}, u"TS1"_qs), part(u"h2"_qs, {}), part(u"H3"_qs, {}),
                               part(u"H4"_qs, {})}),
                  {u"H1=@TS1"_qs, u"h2=@USERS"_qs, u"H3=@USERS"_qs, u"H4=@USERS"_qs},
                  {},
                  "",
                  {}},
        CreateRun{"range_hash_t",
                  "ID NUMBER, CODE NUMBER",
                  partitioned(StorageType::RangeHash, u"ID"_qs,
                              {part(u"P1"_qs, u"100"_qs, u"TS1"_qs), part(u"P2"_qs, u"MAXVALUE"_qs)}, u"CODE"_qs,
                              {sub(u"P1"_qs, u"S1"_qs, {}, u"TS1"_qs), sub(u"P1"_qs, u"S2"_qs, {}, u"ts_二"_qs),
                               sub(u"P2"_qs, u"S3"_qs)}),
                  {u"P1=100@TS1"_qs, u"P2=MAXVALUE@USERS"_qs},
                  {u"P1.S1=@TS1"_qs, u"P1.S2=@ts_二"_qs, u"P2.S3=@USERS"_qs},
                  "SELECT LEVEL * 30, LEVEL FROM DUAL CONNECT BY LEVEL <= 5",
                  {u"P1:3"_qs, u"P2:2"_qs}},
        CreateRun{"range_list_t",
                  "ID NUMBER, REGION VARCHAR2(10)",
                  partitioned(StorageType::RangeList, u"ID"_qs,
                              {part(u"P1"_qs, u"100"_qs), part(u"P2"_qs, u"MAXVALUE"_qs)}, u"REGION"_qs,
                              {sub(u"P1"_qs, u"東"_qs, u"'EAST'"_qs), sub(u"P1"_qs, u"P1_REST"_qs, u"DEFAULT"_qs),
                               sub(u"P2"_qs, u"P2_ALL"_qs, u"DEFAULT"_qs, u"TS1"_qs)}),
                  {u"P1=100@USERS"_qs, u"P2=MAXVALUE@USERS"_qs},
                  {u"P1.東='EAST'@USERS"_qs, u"P1.P1_REST=DEFAULT@USERS"_qs, u"P2.P2_ALL=DEFAULT@TS1"_qs},
                  "SELECT LEVEL * 30, 'EAST' FROM DUAL CONNECT BY LEVEL <= 5",
                  {u"P1:3"_qs, u"P2:2"_qs}},
        CreateRun{"list_list_t",
                  "REGION VARCHAR2(10), KIND VARCHAR2(1)",
                  partitioned(StorageType::ListList, u"REGION"_qs,
                              {part(u"PE"_qs, u"'EAST'"_qs), part(u"PW"_qs, u"DEFAULT"_qs)}, u"KIND"_qs,
                              {sub(u"PE"_qs, u"PE_A"_qs, u"'A'"_qs), sub(u"PE"_qs, u"PE_B"_qs, u"DEFAULT"_qs),
                               sub(u"PW"_qs, u"PW_ALL"_qs, u"DEFAULT"_qs)}),
                  {u"PE='EAST'@USERS"_qs, u"PW=DEFAULT@USERS"_qs},
                  {u"PE.PE_A='A'@USERS"_qs, u"PE.PE_B=DEFAULT@USERS"_qs, u"PW.PW_ALL=DEFAULT@USERS"_qs},
                  "SELECT DECODE(MOD(LEVEL, 2), 0, 'EAST', 'WEST'), 'A' FROM DUAL CONNECT BY LEVEL <= 5",
                  {u"PE:2"_qs, u"PW:3"_qs}},
        CreateRun{"range_range_t",
                  "ID NUMBER, CODE NUMBER",
                  partitioned(StorageType::RangeRange, u"ID"_qs, {part(u"P1"_qs, u"MAXVALUE"_qs)}, u"CODE"_qs,
                              {sub(u"P1"_qs, u"S_LOW"_qs, u"10"_qs), sub(u"P1"_qs, u"S_HIGH"_qs, u"MAXVALUE"_qs)}),
                  {u"P1=MAXVALUE@USERS"_qs},
                  {u"P1.S_LOW=10@USERS"_qs, u"P1.S_HIGH=MAXVALUE@USERS"_qs},
                  "",
                  {}}),
    [](const auto &info) { return std::string(info.param.name); });

// An index-organized table with a mapping table and an overflow segment on its own storage. It is
// written, then loaded, and each value set is read back.
TEST_F(StorageSim, IndexOrganizedTableWithOverflow)
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[StorageType::IndexOrganized];
    v.Attrs.Tablespace = u"TS1"_qs;
    v.Attrs.PctFree = u"7"_qs;
    v.OverFlow = true;
    v.Mapping = true;
    v.PctThreshold = u"30"_qs;
    v.Overflow.Tablespace = u"ts_二"_qs;
    v.Overflow.PctFree = u"5"_qs;
    run(createTable(u"IOT_T"_qs, u"ID NUMBER PRIMARY KEY, NOTE VARCHAR2(100)"_qs, tableContext(version(), u"IOT_T"_qs),
                    v));
    TStorageModel m = load(u"IOT_T"_qs);
    EXPECT_EQ(m.Values.StorageType, StorageTypeNames()[StorageType::IndexOrganized]);
    EXPECT_TRUE(m.Values.OverFlow);
    EXPECT_TRUE(m.Values.Mapping);
    EXPECT_EQ(m.Values.PctThreshold, u"30"_qs);
    EXPECT_EQ(m.Values.Overflow.Tablespace, u"ts_二"_qs);
    EXPECT_EQ(m.Values.Overflow.PctFree, u"5"_qs);
    EXPECT_EQ(m.Values.Attrs.Tablespace, u"TS1"_qs);
    EXPECT_EQ(m.Values.Attrs.PctFree, u"7"_qs);
}

TEST_F(StorageSim, TemporaryAndClusteredTables)
{
    TStorageValues gtt;
    gtt.StorageType = StorageTypeNames()[StorageType::Temporary];
    // ON COMMIT for the session; load() reads it back from DURATION SYS$SESSION.
    gtt.OnCommitTransaction = false;
    gtt.OnCommitSession = true;
    run(createTable(u"GTT_T"_qs, u"ID NUMBER"_qs, tableContext(version(), u"GTT_T"_qs), gtt));
    TStorageModel m = load(u"GTT_T"_qs);
    EXPECT_EQ(m.Values.StorageType, StorageTypeNames()[StorageType::Temporary]);
    EXPECT_TRUE(m.Values.OnCommitSession);

    run({u"CREATE CLUSTER SCOTT.\"emp_dept\" (DEPTNO NUMBER(2))"_qs, u"/"_qs,
         u"CREATE INDEX SCOTT.EMP_DEPT_IX ON CLUSTER SCOTT.\"emp_dept\""_qs, u"/"_qs});
    TStorageValues clu;
    clu.StorageType = StorageTypeNames()[StorageType::Cluster];
    clu.Cluster = u"emp_dept"_qs;
    // A model loaded for a table named X, which is never made, used only to call
    // LoadClusterColumns. That call reads the cluster's key columns once Values.Cluster is set.
    // The full version here is version()*100 with no added 4.
    TStorageModel probe;
    probe.LoadStorage(u"SCOTT"_qs, u"X"_qs, 45, version(), version() * 100, {}, {}, reader());
    probe.Values.Cluster = clu.Cluster;
    probe.LoadClusterColumns(reader());
    ASSERT_EQ(probe.Values.ClusterColumns.size(), 1);
    EXPECT_EQ(probe.Values.ClusterColumns[0].Name, u"DEPTNO"_qs);
    EXPECT_EQ(probe.Values.ClusterColumns[0].Type, u"NUMBER"_qs);
    // The cluster's key columns are copied into the values, so the CREATE text names the cluster
    // with its key.
    clu.ClusterColumns = probe.Values.ClusterColumns;
    run(createTable(u"EMP_C"_qs, u"ID NUMBER, DEPTNO NUMBER(2)"_qs, tableContext(version(), u"EMP_C"_qs), clu));
    TStorageModel c = load(u"EMP_C"_qs);
    EXPECT_EQ(c.Values.StorageType, StorageTypeNames()[StorageType::Cluster]);
    EXPECT_EQ(c.Values.Cluster, u"emp_dept"_qs);
}

// --- Maintenance ---------------------------------------------------------------------------

TEST_F(StorageSim, HashAndListMaintenance)
{
    run(createTable(u"H_T"_qs, u"ID NUMBER"_qs, tableContext(version(), u"H_T"_qs),
                    partitioned(StorageType::Hash, u"ID"_qs,
                                {part(u"H1"_qs, {}), part(u"H2"_qs, {}), part(u"H3"_qs, {})})));
    run({u"INSERT INTO SCOTT.H_T SELECT LEVEL FROM DUAL CONNECT BY LEVEL <= 30"_qs, u"/"_qs});
    const QString hh = PartitionStatementHead(45, u"SCOTT"_qs, u"H_T"_qs);
    // COALESCE takes three hash partitions down to two and keeps all 30 rows.
    run(PartitionDDL::Coalesce(hh));
    EXPECT_EQ(partitions(u"H_T"_qs).size(), 2);
    EXPECT_EQ(rows(u"SELECT COUNT(*) FROM SCOTT.H_T"_qs), (QList<QStringList>{{u"30"_qs}}));
    // A hash table refuses MERGE.
    EXPECT_TRUE(failure(PartitionDDL::Merge(hh, u"H1"_qs, u"H2"_qs, u"H12"_qs)).contains(u"ORA-14255"_qs));

    run(createTable(u"L_T"_qs, u"REGION VARCHAR2(10)"_qs, tableContext(version(), u"L_T"_qs),
                    partitioned(StorageType::List, u"REGION"_qs,
                                {part(u"PE"_qs, u"'EAST', 'NORTH'"_qs), part(u"PW"_qs, u"'WEST'"_qs)})));
    run({u"INSERT INTO SCOTT.L_T VALUES ('EAST')"_qs, u"/"_qs, u"INSERT INTO SCOTT.L_T VALUES ('NORTH')"_qs,
         u"/"_qs, u"INSERT INTO SCOTT.L_T VALUES ('WEST')"_qs, u"/"_qs});
    const QString hl = PartitionStatementHead(45, u"SCOTT"_qs, u"L_T"_qs);
    // Splitting PE on 'NORTH' puts the NORTH row in PN and leaves the EAST row in PE2.
    run(PartitionDDL::Split(hl, u"LIST"_qs, u"PE"_qs, u"'NORTH'"_qs, u"PN"_qs, u"PE2"_qs));
    EXPECT_EQ(rowCounts(u"L_T"_qs), (QStringList{u"PN:1"_qs, u"PE2:1"_qs, u"PW:1"_qs}));
    // true adds 'SOUTH' to PW's values, so the SOUTH row inserted next lands in PW.
    run(PartitionDDL::ModifyValues(hl, u"PW"_qs, true, u"'SOUTH'"_qs));
    run({u"INSERT INTO SCOTT.L_T VALUES ('SOUTH')"_qs, u"/"_qs});
    EXPECT_EQ(rowCounts(u"L_T"_qs), (QStringList{u"PN:1"_qs, u"PE2:1"_qs, u"PW:2"_qs}));
    // Values whose rows would belong nowhere cannot be dropped.
    EXPECT_TRUE(failure(PartitionDDL::ModifyValues(hl, u"PW"_qs, false, u"'SOUTH'"_qs)).contains(u"ORA-14518"_qs));
}

// --- Grid edits -----------------------------------------------------------------------------

// --- Round trip of a sample schema's range-partitioned table -----------------------------------

// --- Releases ---------------------------------------------------------------------------------

inline constexpr char Alias817[] = "STOR817";
// version() makes this 80100.
inline constexpr char Profile817[] = "8.1.7.4";
using StorageSim817 = StorageSimBase<Alias817, Profile817>;

// 8.1 has range, hash and range-hash partitions but no list partitions.
TEST_F(StorageSim817, ReleaseLimitsTheChoices)
{
    TStorageModel m;
    // The choices offered depend on the release the model is loaded for; here the full version is
    // 80174.
    m.LoadStorage(u"SCOTT"_qs, u"T"_qs, 45, version(), 80174, {}, {}, reader());
    EXPECT_FALSE(m.Choices.contains(StorageTypeNames()[StorageType::List]));
    EXPECT_TRUE(m.Choices.contains(StorageTypeNames()[StorageType::Hash]));
    run(createTable(u"R81"_qs, u"ID NUMBER"_qs, tableContext(version(), u"R81"_qs),
                    partitioned(StorageType::Range, u"ID"_qs, {part(u"P1"_qs, u"10"_qs), part(u"P2"_qs, u"MAXVALUE"_qs)})));
    TStorageModel r = load(u"R81"_qs);
    EXPECT_EQ(r.Values.StorageType, StorageTypeNames()[StorageType::Range]);
    // Two partitions plus the grid's empty end row.
    EXPECT_EQ(r.Values.Partitions.size(), 3);
    // The list text of a later release is refused by this one.
    const QString refused = failure(createTable(u"L81"_qs, u"ID NUMBER"_qs, tableContext(90000, u"L81"_qs),
                                                partitioned(StorageType::List, u"ID"_qs, {part(u"P1"_qs, u"1"_qs)})));
    EXPECT_FALSE(refused.isEmpty());
}

// The same scenarios on the releases between.
inline constexpr char Alias102[] = "STOR102";
// version() makes this 100200.
inline constexpr char Profile102[] = "10.2.0.4";
using StorageSim102 = StorageScenarios<Alias102, Profile102>;
STORAGE_RELEASE_SCENARIOS(StorageSim102)

inline constexpr char Alias92[] = "STOR92";
// version() makes this 90200.
inline constexpr char Profile92[] = "9.2.0.4";
using StorageSim92 = StorageScenarios<Alias92, Profile92>;
STORAGE_RELEASE_SCENARIOS(StorageSim92)

// 9.2 writes range-list partitions, the first composite of list
// subpartitions; list-list waits for 11.1.
TEST_F(StorageSim92, RangeListTableRoundTrips)
{
    // Loaded for 9.2 with full version 90204, the choices include range-list but not list-list.
    TStorageModel m;
    m.LoadStorage(u"SCOTT"_qs, u"T"_qs, 45, version(), 90204, {}, {}, reader());
    EXPECT_TRUE(m.Choices.contains(StorageTypeNames()[StorageType::RangeList]));
    EXPECT_FALSE(m.Choices.contains(StorageTypeNames()[StorageType::ListList]));
    run(createTable(u"RL92"_qs, u"ID NUMBER, REGION VARCHAR2(5)"_qs, tableContext(version(), u"RL92"_qs),
                    partitioned(StorageType::RangeList, u"ID"_qs, {part(u"P1"_qs, u"10"_qs), part(u"P2"_qs, u"MAXVALUE"_qs)},
                                u"REGION"_qs,
                                {sub(u"P1"_qs, u"P1_E"_qs, u"'E'"_qs), sub(u"P1"_qs, u"P1_D"_qs, u"DEFAULT"_qs),
                                 sub(u"P2"_qs, u"P2_D"_qs, u"DEFAULT"_qs, u"TS1"_qs)})));
    EXPECT_EQ(subpartitions(u"RL92"_qs), (QStringList{u"P1.P1_E='E'@USERS"_qs, u"P1.P1_D=DEFAULT@USERS"_qs,
                                                       u"P2.P2_D=DEFAULT@TS1"_qs}));
    TStorageModel r = load(u"RL92"_qs);
    EXPECT_EQ(r.Values.StorageType, StorageTypeNames()[StorageType::RangeList]);
    // Three subpartitions plus the grid's empty end row.
    EXPECT_EQ(r.Values.SubPartitions.size(), 4);
    // A list-list text written for a context of 110000 is refused by this release.
    EXPECT_FALSE(failure(createTable(u"LL92"_qs, u"ID NUMBER"_qs, tableContext(110000, u"LL92"_qs),
                                     partitioned(StorageType::ListList, u"ID"_qs, {part(u"P1"_qs, u"1"_qs)}, u"ID"_qs,
                                                 {sub(u"P1"_qs, u"S1"_qs, u"1"_qs)})))
                     .isEmpty());
}
