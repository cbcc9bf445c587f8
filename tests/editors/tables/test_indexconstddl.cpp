// The index and constraint editors' rules without a window: the type of a
// catalogue row, expression lines, and the CREATE, ALTER, ADD and DROP texts.
#include "editors/tables/vnconstddl.h"
#include "editors/tables/vnindexddl.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(IndexLoad, TypeOfRowAndExpressionLines)
{
    const struct
    {
        const char *tableType, *indexType;
        int type;
    } types[] = {
        {"TABLE", "NORMAL", itTable},
        {"TABLE", "BITMAP", itTable},
        {"TABLE", "NORMAL/REV", itTable},
        {"CLUSTER", "CLUSTER", itCluster},
        {"TABLE", "FUNCTION-BASED NORMAL", itFunction},
        {"TABLE", "DOMAIN", itFunction},
    };
    for (const auto &c : types)
        EXPECT_EQ(IndexTypeOfRow(QString::fromLatin1(c.tableType), QString::fromLatin1(c.indexType)),
                  c.type)
            << c.indexType;

    const struct
    {
        QString column, expression, descend, line;
    } lines[] = {
        {u"ENAME"_qs, {}, u"ASC"_qs, u"\"ENAME\""_qs},
        {u"名前"_qs, {}, u"ASC"_qs, u"\"名前\""_qs},
        {u"SYS_NC00005$"_qs, u"UPPER(\"ENAME\")"_qs, u"ASC"_qs, u"UPPER(\"ENAME\")"_qs},
        {u"SYS_NC00006$"_qs, u"\"EMPNO\""_qs, u"DESC"_qs, u"\"EMPNO\" DESC"_qs},
        {u"SYS_NC00007$"_qs, {}, u"ASC"_qs, {}},
    };
    for (const auto &c : lines)
        EXPECT_EQ(IndexExpressionLine(c.column, c.expression, c.descend), c.line) << c.column.toStdString();
}

TEST(IndexCreate, ExpressionListJoinsLines)
{
    EXPECT_EQ(IndexExpressionList(u"UPPER(ENAME)\nSAL * 2"_qs), u"UPPER(ENAME), SAL * 2"_qs);
    // A line ending in a comma is joined with nothing between.
    EXPECT_EQ(IndexExpressionList(u"UPPER(ENAME),\n  SAL * 2  "_qs), u"UPPER(ENAME),SAL * 2"_qs);
    EXPECT_EQ(IndexExpressionList(u"\n  \nA\n\nB\n"_qs), u"A, B"_qs);
}

TEST(IndexCreate, Statements)
{
    TIndexValues table;
    table.Columns = {u"deptno"_qs, u"名前"_qs};
    TIndexValues unique = table;
    unique.Unique = true;
    unique.Reverse = true;
    TIndexValues bitmap = table;
    bitmap.Bitmap = true;
    bitmap.Visible = false;
    TIndexValues cluster;
    cluster.Type = itCluster;
    cluster.Unique = true; // not written for a cluster index
    TIndexValues func;
    func.Type = itFunction;
    func.Expressions = u"UPPER(ENAME)\nSAL DESC"_qs;
    const QString name = u"\"S\".\"ix\""_qs, on = u"\"S\".\"t\""_qs;
    const struct
    {
        const char *what;
        TIndexValues v;
        QStringList storage;
        bool visibility;
        QStringList want;
    } cases[] = {
        {"table columns quoted", table, {}, false,
         {u"CREATE INDEX \"S\".\"ix\""_qs, u"ON \"S\".\"t\""_qs, u"(\"deptno\", \"名前\")"_qs, u"/"_qs}},
        {"unique reverse with storage", unique, {u"PCTFREE 10"_qs, u"TABLESPACE USERS"_qs}, false,
         {u"CREATE UNIQUE INDEX \"S\".\"ix\""_qs, u"ON \"S\".\"t\""_qs, u"(\"deptno\", \"名前\") REVERSE"_qs,
          u"PCTFREE 10"_qs, u"TABLESPACE USERS"_qs, u"/"_qs}},
        {"bitmap invisible", bitmap, {}, true,
         {u"CREATE BITMAP INDEX \"S\".\"ix\""_qs, u"ON \"S\".\"t\""_qs, u"(\"deptno\", \"名前\")"_qs,
          u"INVISIBLE"_qs, u"/"_qs}},
        {"cluster", cluster, {}, true,
         {u"CREATE INDEX \"S\".\"ix\""_qs, u"ON CLUSTER \"S\".\"t\""_qs, u"VISIBLE"_qs, u"/"_qs}},
        {"function-based", func, {}, false,
         {u"CREATE INDEX \"S\".\"ix\""_qs, u"ON \"S\".\"t\""_qs, u"(UPPER(ENAME), SAL DESC)"_qs, u"/"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IndexCreateLines(name, on, c.v, c.storage, c.visibility), c.want) << c.what;
}

TEST(IndexAlter, AttributesAndVisibilityAreStatementsOfTheirOwn)
{
    const QString name = u"\"S\".\"IX\""_qs;
    EXPECT_EQ(IndexAlterLines(name, {}, false, true), QStringList{});
    EXPECT_EQ(IndexAlterLines(name, {u"INITRANS 3"_qs}, false, false),
              (QStringList{u"ALTER INDEX \"S\".\"IX\""_qs, u"INITRANS 3"_qs, u"/"_qs}));
    EXPECT_EQ(IndexAlterLines(name, {}, true, false),
              (QStringList{u"ALTER INDEX \"S\".\"IX\""_qs, u"INVISIBLE"_qs, u"/"_qs}));
    EXPECT_EQ(IndexAlterLines(name, {u"NOLOGGING"_qs}, true, true),
              (QStringList{u"ALTER INDEX \"S\".\"IX\""_qs, u"NOLOGGING"_qs, u"/"_qs,
                           u"ALTER INDEX \"S\".\"IX\""_qs, u"VISIBLE"_qs, u"/"_qs}));
}

TEST(IndexLoad, RowToStorage)
{
    const QStringList row{u"UNIQUE"_qs, u"20"_qs, u"2"_qs, u"255"_qs, u"USERS"_qs, u"65536"_qs,
                          u"1048576"_qs, u"1"_qs, u"2147483645"_qs, u"0"_qs, u"1"_qs, u"1"_qs,
                          u"KEEP"_qs, u"NO"_qs, u"SYS$SESSION"_qs};
    TStorageValues v;
    IndexRowToStorage(row, 1, v);
    EXPECT_EQ(v.Attrs.PctFree, u"20"_qs);
    EXPECT_EQ(v.Attrs.Tablespace, u"USERS"_qs);
    EXPECT_EQ(v.Attrs.Init, u"64"_qs);
    EXPECT_EQ(v.Attrs.Max, u"2147483645"_qs);
    EXPECT_EQ(v.Attrs.BufPool, BufferPoolItem(u"KEEP"_qs));
    EXPECT_FALSE(v.Logging);
    EXPECT_TRUE(v.OnCommitSession);
    EXPECT_FALSE(v.OnCommitTransaction);
    EXPECT_TRUE(v.KeyCompress.isEmpty());
    // The key compression follows the segment columns.
    IndexRowToStorage(row + QStringList{u"ENABLED"_qs, u"2"_qs}, 1, v);
    EXPECT_EQ(v.KeyCompress, u"COMPRESS 2"_qs);
}

TEST(IndexLoad, KeyCompressionClause)
{
    const struct
    {
        const char *compression, *prefix, *clause;
    } cases[] = {{"ENABLED", "1", "COMPRESS 1"},   {"ENABLED", "", "COMPRESS"}, {"DISABLED", "", ""},
                 {"DISABLED", "2", ""},           {"", "", ""},               {" ENABLED ", " 3 ", "COMPRESS 3"}};
    for (const auto &c : cases)
        EXPECT_EQ(IndexKeyCompression(QString::fromLatin1(c.compression), QString::fromLatin1(c.prefix)).toStdString(),
                  c.clause)
            << c.compression << "/" << c.prefix;
}

TEST(ConstCreate, Statements)
{
    TConstValues pk;
    pk.Columns = {u"id"_qs, u"番号"_qs};
    TConstValues uk = pk;
    uk.Type = ctUnique;
    uk.Enabled = false;
    uk.Validated = false;
    TConstValues check;
    check.Type = ctCheck;
    check.Check = u"SAL > 0\r\nAND COMM >= 0"_qs;
    check.Validated = false;
    TConstValues fk;
    fk.Type = ctForeign;
    fk.RefTable = u"\"P\".\"dept\""_qs;
    fk.Pairs = {{u"DEPTNO"_qs, u"dept_no"_qs}, {u"LOC"_qs, u"場所"_qs}};
    fk.DeleteAction = daCascade;
    fk.Deferrable = true;
    fk.InitiallyDeferred = true;
    fk.Rely = true;
    TConstValues setNull = fk;
    setNull.DeleteAction = daSetNull;
    setNull.Deferrable = false;
    setNull.Rely = false;
    setNull.Enabled = false;
    setNull.Validated = true;
    const QString head = u"ALTER TABLE \"S\".\"t\" ADD CONSTRAINT \"c\""_qs;
    const struct
    {
        const char *what;
        TConstValues v;
        bool usingIndex;
        QStringList want;
    } cases[] = {
        {"primary key", pk, false, {head, u"PRIMARY KEY (\"id\", \"番号\")"_qs, u"ENABLE"_qs, u"/"_qs}},
        {"primary key using index", pk, true,
         {head, u"PRIMARY KEY (\"id\", \"番号\")"_qs, u"USING INDEX"_qs, u"PCTFREE 10"_qs, u"ENABLE"_qs,
          u"/"_qs}},
        {"disabled unique", uk, false, {head, u"UNIQUE (\"id\", \"番号\")"_qs, u"DISABLE"_qs, u"/"_qs}},
        {"check on one line, not validated", check, true,
         {head, u"CHECK (SAL > 0 AND COMM >= 0 )"_qs, u"ENABLE"_qs, u"NOVALIDATE"_qs, u"/"_qs}},
        {"foreign key with states", fk, true,
         {head,
          u"FOREIGN KEY (\"dept_no\", \"場所\") REFERENCES \"P\".\"dept\"(DEPTNO, LOC) ON DELETE "
          "CASCADE"_qs,
          u"DEFERRABLE INITIALLY DEFERRED"_qs, u"RELY"_qs, u"ENABLE"_qs, u"/"_qs}},
        {"foreign key set null, disable validate", setNull, false,
         {head,
          u"FOREIGN KEY (\"dept_no\", \"場所\") REFERENCES \"P\".\"dept\"(DEPTNO, LOC) ON DELETE SET "
          "NULL"_qs,
          u"DISABLE"_qs, u"VALIDATE"_qs, u"/"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConstCreateLines(u"\"S\".\"t\""_qs, u"c"_qs, c.v, c.usingIndex, {u"PCTFREE 10"_qs}), c.want)
            << c.what;
}

// The key's states are the table text's to write, once, after the clause.
TEST(ConstCreate, UsingIndexLinesForTheTable)
{
    TConstValues pk;
    pk.Columns = {u"ID"_qs};
    pk.Validated = false;
    const QStringList create =
        ConstCreateLines(u"T"_qs, u"PK"_qs, pk, true, {u"PCTFREE 10"_qs, u"TABLESPACE USERS"_qs});
    EXPECT_EQ(UsingIndexLines(create),
              (QStringList{u"        PCTFREE 10"_qs, u"        TABLESPACE USERS"_qs}));
    EXPECT_EQ(UsingIndexLines(ConstCreateLines(u"T"_qs, u"PK"_qs, pk, false, {})), QStringList{});
}

TEST(ConstDrop, NamesQuoted)
{
    EXPECT_EQ(ConstDropLines(u"scott"_qs, u"表"_qs, u"c1"_qs),
              (QStringList{u"ALTER TABLE \"scott\".\"表\" DROP CONSTRAINT \"c1\""_qs, u"/"_qs}));
    EXPECT_EQ(DeleteActionOfRule(u"CASCADE"_qs), daCascade);
    EXPECT_EQ(DeleteActionOfRule(u"SET NULL"_qs), daSetNull);
    EXPECT_EQ(DeleteActionOfRule(u"NO ACTION"_qs), daNoAction);
}

TEST(ConstState, StatesChangeInPlaceShapeNeedsTheDrop)
{
    TConstValues loaded;
    loaded.Type = ctForeign;
    loaded.RefTable = u"\"Dept x\""_qs;
    loaded.Pairs = {qMakePair(u"ID"_qs, u"DEPT_ID"_qs)};
    loaded.Deferrable = true;
    struct
    {
        const char *what;
        void (*change)(TConstValues &);
        bool sameShape;
        QStringList lines;
    } cases[] = {
        {"disabled", [](TConstValues &v) { v.Enabled = v.Validated = false; }, true,
         {u"ALTER TABLE SCOTT.\"Emp x\" DISABLE NOVALIDATE CONSTRAINT \"Emp_Fk\""_qs, u"/"_qs}},
        {"enabled without checking the rows", [](TConstValues &v) { v.Validated = false; }, true,
         {u"ALTER TABLE SCOTT.\"Emp x\" ENABLE NOVALIDATE CONSTRAINT \"Emp_Fk\""_qs, u"/"_qs}},
        {"rely and deferred",
         [](TConstValues &v) {
             v.Rely = true;
             v.InitiallyDeferred = true;
         },
         true,
         {u"ALTER TABLE SCOTT.\"Emp x\" MODIFY CONSTRAINT \"Emp_Fk\" INITIALLY DEFERRED"_qs, u"/"_qs,
          u"ALTER TABLE SCOTT.\"Emp x\" MODIFY CONSTRAINT \"Emp_Fk\" RELY"_qs, u"/"_qs}},
        {"nothing", [](TConstValues &) {}, true, {}},
        {"not deferrable", [](TConstValues &v) { v.Deferrable = false; }, false, {}},
        {"another column", [](TConstValues &v) { v.Pairs[0].second = u"X"_qs; }, false, {}},
        {"delete rule", [](TConstValues &v) { v.DeleteAction = daCascade; }, false, {}},
    };
    for (const auto &c : cases) {
        TConstValues now = loaded;
        c.change(now);
        EXPECT_EQ(ConstSameShape(loaded, now), c.sameShape) << c.what;
        if (c.sameShape)
            EXPECT_EQ(ConstStateLines(u"SCOTT"_qs, u"Emp x"_qs, u"Emp_Fk"_qs, loaded, now), c.lines) << c.what;
    }
}
