// The table editor's statements without a window: which grid changes ALTER
// can make, the ALTER, RENAME and COMMENT texts for them, and the CREATE
// text the source page shows.
#include "editors/tables/vntableddl.h"
#include "tablecolumn.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vn;
using tabletest::col;

namespace
{

// EMP as loaded: ID NUMBER(6) NOT NULL, NAME VARCHAR2(20) DEFAULT 'x', HIRED DATE.
TTableLoaded loadedEmp()
{
    TTableLoaded l;
    // col takes name, type, size, load position, NOT NULL, default and comment, in the order these
    // calls use them. Loaded columns carry positions 1 to 3, and every row the tests add passes 0,
    // which is how a new row differs from a loaded one.
    l.Columns = {col(u"ID"_qs, u"NUMBER"_qs, u"6"_qs, 1, true),
                 col(u"NAME"_qs, u"VARCHAR2"_qs, u"20"_qs, 2, false, u"'x'"_qs, u"名前"_qs),
                 col(u"HIRED"_qs, u"DATE"_qs, {}, 3)};
    // The table-comment case compares against this stored comment: clearing it in the definition
    // must produce a COMMENT with an empty literal.
    l.Comment = u"社員"_qs;
    return l;
}

// Returns a definition that matches loadedEmp column for column, so an untouched copy makes no
// statements and each case only applies its own edit. version feeds ServerVersion, which decides
// what ALTER may do.
TTableDefinition emp(int version = 100200)
{
    TTableDefinition t;
    t.Owner = u"SCOTT"_qs;
    t.Name = u"EMP"_qs;
    // The prefix is supplied already quoted and with its trailing dot; the quoting case sets it
    // next to Owner so the two agree.
    t.OwnerPrefix = u"SCOTT."_qs;
    t.ServerVersion = version;
    // The columns are copied from loadedEmp rather than restated, which keeps the no-change cases
    // exact: any difference here would show up as a statement.
    t.Columns = loadedEmp().Columns;
    t.Comment = u"社員"_qs;
    return t;
}

} // namespace

// Each row of cases is a whole grid after an edit. TableNeedsRecreate must say true exactly where
// no ALTER can reach that grid from the loaded table on the given server version.
TEST(TableNeedsRecreate, WhichGridChangesAlterCanMake)
{
    const TTableLoaded loaded = loadedEmp();
    const TTableColumn id = loaded.Columns[0], name = loaded.Columns[1], hired = loaded.Columns[2];
    // Position 0 marks a row that was never loaded, so it can only be added, never matched to an
    // existing column.
    const TTableColumn added = col(u"NOTE"_qs, u"VARCHAR2"_qs, u"10"_qs, 0);
    // renamed and retyped keep NAME's load position 2, so they are read as the same column changed
    // rather than as a drop plus an add.
    TTableColumn renamed = name;
    renamed.Name = u"FULL_NAME"_qs;
    TTableColumn retyped = name;
    retyped.Size = u"40"_qs;
    // In the table below, rows appended after the loaded ones are ADDs, and any change in the
    // order of loaded columns forces a rebuild. A drop is an ALTER at 100200 but rebuilds at
    // 80000, a rename is an ALTER at 90002 but rebuilds at 90001, a type or size change is an
    // ALTER even at 80000, and an empty trailing row counts as no column.
    const struct
    {
        const char *what;
        QList<TTableColumn> rows;
        int version;
        bool recreate;
    } cases[] = {
        {"unchanged", {id, name, hired}, 100200, false},
        {"one column added at the end", {id, name, hired, added}, 100200, false},
        {"two columns added at the end", {id, name, hired, added, added}, 100200, false},
        {"a column inserted in the middle", {id, added, name, hired}, 100200, true},
        {"a column moved up", {id, hired, name}, 100200, true},
        {"a column moved to the end", {name, hired, id}, 100200, true},
        {"the last column dropped", {id, name}, 100200, false},
        {"a middle column dropped", {id, hired}, 100200, false},
        {"dropped before 8.1", {id, hired}, 80000, true},
        {"type and size changed", {id, retyped, hired}, 80000, false},
        {"renamed from 9.0.2", {id, renamed, hired}, 90002, false},
        {"renamed on 9.0.1", {id, renamed, hired}, 90001, true},
        {"an empty row is no column", {id, name, hired, TTableColumn{}}, 100200, false},
    };
    // Each case starts from a fresh emp so the version and rows of an earlier case cannot leak in;
    // the rows then replace the columns wholesale.
    for (const auto &c : cases) {
        TTableDefinition t = emp(c.version);
        t.Columns = c.rows;
        // All cases share one assertion, so the label is what names the failing case.
        EXPECT_EQ(TableNeedsRecreate(t, loaded), c.recreate) << c.what;
    }
}

// Each case edits a fresh emp and expects the exact lines, with "/" ending each statement. Two
// MODIFY clauses share one ALTER TABLE, while DROP and ADD each get their own; an empty list means
// the edit needs no statement.
TEST(TableAlter, StatementsForEachChange)
{
    const TTableLoaded loaded = loadedEmp();
    const struct
    {
        const char *what;
        // The edit runs on a definition that still equals loaded, so whatever it changes is the
        // only difference TableAlterLines sees.
        std::function<void(TTableDefinition &)> edit;
        QStringList lines;
    } cases[] = {
        {"nothing changed", [](TTableDefinition &) {}, {}},
        {"a column added at the end",
         [](TTableDefinition &t) { t.Columns << col(u"SAL"_qs, u"NUMBER"_qs, u"10"_qs, 0); },
         {"ALTER TABLE SCOTT.EMP", "ADD(SAL                            NUMBER(10))", "/"}},
        {"a new column with default, NOT NULL and comment",
         [](TTableDefinition &t) {
             // DEFAULT comes before NOT NULL in the ADD clause. The column comment becomes a
             // separate COMMENT ON COLUMN after the ALTER, since ADD has no place for it.
             t.Columns << col(u"FLAG"_qs, u"CHAR"_qs, u"1"_qs, 0, true, u"'N'"_qs, u"印"_qs);
         },
         {"ALTER TABLE SCOTT.EMP", "ADD(FLAG                           CHAR(1) DEFAULT 'N' NOT NULL)", "/",
          "COMMENT ON COLUMN SCOTT.EMP.FLAG IS '印'", "/"}},
        {"default emptied restates type and size",
         [](TTableDefinition &t) { t.Columns[1].Default.clear(); },
         {"ALTER TABLE SCOTT.EMP", "MODIFY(NAME                           VARCHAR2(20) DEFAULT NULL)", "/"}},
        {"NOT NULL unchecked and checked",
         [](TTableDefinition &t) {
             // Unchecking writes an explicit NULL. Clearing a default, in the case above, likewise
             // restates type and size and adds DEFAULT NULL instead of dropping the clause.
             t.Columns[0].NotNull = false;
             t.Columns[2].NotNull = true;
         },
         {"ALTER TABLE SCOTT.EMP", "MODIFY(ID                             NUMBER(6) NULL)",
          "MODIFY(HIRED                          DATE NOT NULL)", "/"}},
        {"only a column comment",
         [](TTableDefinition &t) { t.Columns[1].Comment = u"it's"_qs; },
         {"COMMENT ON COLUMN SCOTT.EMP.NAME IS 'it''s'", "/"}},
        {"table comment emptied",
         [](TTableDefinition &t) { t.Comment.clear(); },
         {"COMMENT ON TABLE SCOTT.EMP IS ''", "/"}},
        {"renamed and resized: MODIFY under the old name, then the rename",
         [](TTableDefinition &t) {
             // The MODIFY still names NAME because it runs first, while the column has its old
             // name. The RENAME COLUMN follows as its own statement; the reverse order would
             // MODIFY a name the table no longer has.
             t.Columns[1].Name = u"FULL_NAME"_qs;
             t.Columns[1].Size = u"40"_qs;
         },
         {"ALTER TABLE SCOTT.EMP", "MODIFY(NAME                           VARCHAR2(40))", "/",
          "ALTER TABLE SCOTT.EMP RENAME COLUMN NAME TO FULL_NAME", "/"}},
        {"dropped columns first, in load order",
         [](TTableDefinition &t) {
             // HIRED (index 2) is removed before ID (index 0): removing 0 first would shift HIRED
             // to index 1, and the second call would take NAME. The new ID has position 0, so it
             // is an added column, not the old ID retyped. The DROP of ID and HIRED, in load
             // order, comes first, which lets the ADD reuse the name ID.
             t.Columns.removeAt(2);
             t.Columns.removeAt(0);
             t.Columns << col(u"ID"_qs, u"VARCHAR2"_qs, u"8"_qs, 0);
         },
         {"ALTER TABLE SCOTT.EMP", "DROP (ID, HIRED)", "/", "ALTER TABLE SCOTT.EMP",
          "ADD(ID                             VARCHAR2(8))", "/"}},
        {"names quoted where they must be",
         [](TTableDefinition &t) {
             // A lowercase owner, a table name with a space and non-ASCII letters, and the
             // reserved word select all come out in double quotes, while the uppercase names
             // elsewhere stay bare.
             t.Owner = u"Lower"_qs;
             t.Name = u"表 1"_qs;
             t.OwnerPrefix = u"\"Lower\"."_qs;
             t.Columns << col(u"select"_qs, u"NUMBER"_qs, {}, 0, false, {}, u"x"_qs);
         },
         {"ALTER TABLE \"Lower\".\"表 1\"", "ADD(\"select\"                       NUMBER)", "/",
          "COMMENT ON COLUMN \"Lower\".\"表 1\".\"select\" IS 'x'", "/"}},
    };
    for (const auto &c : cases) {
        TTableDefinition t = emp();
        // c.edit is applied before the call, so the lambda that edits nothing exercises the
        // no-change path.
        c.edit(t);
        EXPECT_EQ(TableAlterLines(t, loaded), c.lines) << c.what;
    }
}

// A virtual column is a row of type VIRTUAL whose expression sits in the default slot. From 110100
// it is written AS (expression); at 100200 the row passes through as an ordinary type with a
// DEFAULT.
TEST(TableAlter, VirtualColumnsFrom11)
{
    TTableLoaded loaded = loadedEmp();
    const struct
    {
        int version;
        QStringList lines;
    } cases[] = {
        {110100, {"ALTER TABLE SCOTT.EMP", "ADD(TWICE                          AS (ID * 2))", "/"}},
        // Before 11 "VIRTUAL" is no column kind: written as the type it says.
        {100200, {"ALTER TABLE SCOTT.EMP", "ADD(TWICE                          VIRTUAL DEFAULT ID * 2)", "/"}},
    };
    for (const auto &c : cases) {
        TTableDefinition t = emp(c.version);
        // Position 0 makes TWICE a new column, so both cases test the ADD form.
        t.Columns << col(u"TWICE"_qs, u"VIRTUAL"_qs, {}, 0, false, u"ID * 2"_qs);
        EXPECT_EQ(TableAlterLines(t, loaded), c.lines) << c.version;
    }
}

// TableCreateLines writes the columns and then each constraint as a CONSTRAINT line, closes the
// list and adds the given storage lines after ")". It ends with the table comment and a COMMENT
// for each column that has one; only NAME has one here, so ID and HIRED get none.
TEST(TableCreate, RelationalObjectAndTemporary)
{
    TTableDefinition t = emp();
    // The last field of a constraint turns on DISABLE: CK_NAME is written with DISABLE and PK_EMP
    // with no state.
    t.Constraints = {{u"PK_EMP"_qs, u"PRIMARY KEY"_qs, u"(ID)"_qs, false},
                     {u"CK_NAME"_qs, u"CHECK"_qs, u"(NAME <> 'x')"_qs, true}};
    EXPECT_EQ(TableCreateLines(t, {u"TABLESPACE USERS"_qs}),
              (QStringList{"CREATE TABLE SCOTT.EMP", "(", "    ID                             NUMBER(6) NOT NULL,",
                           "    NAME                           VARCHAR2(20) DEFAULT 'x',",
                           "    HIRED                          DATE,", "    CONSTRAINT PK_EMP PRIMARY KEY (ID),",
                           "    CONSTRAINT CK_NAME CHECK (NAME <> 'x') DISABLE", ")", "TABLESPACE USERS", "/",
                           "COMMENT ON TABLE SCOTT.EMP IS '社員'", "/",
                           "COMMENT ON COLUMN SCOTT.EMP.NAME IS '名前'", "/"}));

    // For a table OF an object type the columns take their types from the type. A column line
    // keeps only its DEFAULT or NOT NULL, and HIRED, which has neither, is left out. Both comments
    // are cleared so no COMMENT lines follow.
    TTableDefinition o = emp();
    o.OfType = u"SCOTT.PERSON_T"_qs;
    o.Comment.clear();
    o.Columns[1].Comment.clear();
    EXPECT_EQ(TableCreateLines(o, {}),
              (QStringList{"CREATE TABLE SCOTT.EMP OF SCOTT.PERSON_T", "(",
                           "    ID                              NOT NULL,",
                           "    NAME                            DEFAULT 'x'", ")", "/"}));
    // With no column carrying a default or NOT NULL, the parenthesised list disappears and only
    // the OF clause remains.
    o.Columns = {col(u"A"_qs, u"NUMBER"_qs, {}, 1)};
    EXPECT_EQ(TableCreateLines(o, {}), (QStringList{"CREATE TABLE SCOTT.EMP OF SCOTT.PERSON_T", "/"}));

    TTableDefinition g = emp();
    // Temporary adds GLOBAL TEMPORARY. The ON COMMIT clause is not produced by the function; it is
    // passed in with the storage lines and lands after ")".
    g.Temporary = true;
    g.Comment.clear();
    g.Columns = {col(u"A"_qs, u"NUMBER"_qs, {}, 1)};
    EXPECT_EQ(TableCreateLines(g, {u"ON COMMIT PRESERVE ROWS"_qs}),
              (QStringList{"CREATE GLOBAL TEMPORARY TABLE SCOTT.EMP", "(", "    A                              NUMBER",
                           ")", "ON COMMIT PRESERVE ROWS", "/"}));
}

TEST(TableCreate, TypesLineUpAfterFullWidthNames)
{
    // In a fixed-pitch view a full-width character takes two columns: the
    // types start at one column whatever the names are written in.
    TTableDefinition t = emp();
    t.Comment.clear();
    t.Columns = {col(u"受注番号"_qs, u"NUMBER"_qs, u"10"_qs, 1), col(u"NOTE"_qs, u"VARCHAR2"_qs, u"20"_qs, 2),
                 col(u"ｶﾅ名"_qs, u"DATE"_qs, {}, 3)};
    const QStringList lines = TableCreateLines(t, {});
    ASSERT_GE(lines.size(), 5);
    for (int i = 2; i <= 4; ++i) {
        const QString &line = lines[i];
        // type is where the type name starts; everything before it is the indent plus the padded
        // name.
        const qsizetype type = line.indexOf(QRegularExpression(u"(NUMBER|VARCHAR2|DATE)"_qs));
        int width = 0;
        // The test counts U+3000 to U+FF60 as two columns and anything else as one, so the
        // half-width kana in ｶﾅ名 count one each and 名 counts two. For 受注番号 the 4-column indent
        // plus 8 for the name leaves 23 spaces to reach 35, where NOTE needs 27.
        for (QChar c : line.left(type))
            width += c.unicode() >= 0x3000 && c.unicode() < 0xFF61 ? 2 : 1;
        EXPECT_EQ(width, 35) << line.toStdString();
    }
}

// Only the listed uppercase built-in names take a size. The match is case-sensitive, so number
// fails, and VIRTUAL, an owner-qualified type and the empty string take none.
TEST(TableColumnType, SizeTakingTypes)
{
    for (const char *t : {"CHAR", "FLOAT", "NCHAR", "NUMBER", "NVARCHAR2", "RAW", "VARCHAR2"})
        EXPECT_TRUE(TypeTakesSize(QString::fromLatin1(t))) << t;
    for (const char *t : {"DATE", "CLOB", "VIRTUAL", "number", "SCOTT.PERSON_T", ""})
        EXPECT_FALSE(TypeTakesSize(QString::fromLatin1(t))) << t;
}

TEST(TableDrop, CascadeAndPurge)
{
    // Bare uppercase names stay unquoted; lowercase and non-ASCII ones get double quotes. The two
    // flags add CASCADE CONSTRAINTS and PURGE, in that order, to the single DROP statement.
    EXPECT_EQ(TableDropLines(u"SCOTT"_qs, u"EMP"_qs, false, false), (QStringList{"DROP TABLE SCOTT.EMP", "/"}));
    EXPECT_EQ(TableDropLines(u"scott"_qs, u"表"_qs, true, true),
              (QStringList{"DROP TABLE \"scott\".\"表\" CASCADE CONSTRAINTS PURGE", "/"}));
}

TEST(TableStorageAlter, CompressionMovesTheRowsFrom9203)
{
    // A move is followed by the rebuild of every index it left unusable.
    const QStringList rebuild{
        "BEGIN",
        "  FOR i IN (SELECT OWNER, INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = 'SCOTT' AND "
        "TABLE_NAME = 'EMP' AND STATUS = 'UNUSABLE') LOOP",
        "    EXECUTE IMMEDIATE 'ALTER INDEX \"' || i.OWNER || '\".\"' || i.INDEX_NAME || '\" REBUILD';",
        "  END LOOP;",
        "END;",
        "/"};
    const struct
    {
        const char *what;
        QStringList clauses;
        qint32 version;
        QStringList lines;
    } cases[] = {
        {"nothing", {}, 9020003, {}},
        {"attributes only", {"PCTFREE 20"}, 9020003, {"ALTER TABLE SCOTT.EMP", "PCTFREE 20", "/"}},
        {"compression off goes first",
         {"PCTFREE 20", "NOCOMPRESS"},
         9020003,
         QStringList{"ALTER TABLE SCOTT.EMP", "MOVE NOCOMPRESS", "/"} + rebuild +
             QStringList{"ALTER TABLE SCOTT.EMP", "PCTFREE 20", "/"}},
        {"compression on goes last",
         {"COMPRESS", "PCTFREE 20"},
         10020004,
         QStringList{"ALTER TABLE SCOTT.EMP", "PCTFREE 20", "/", "ALTER TABLE SCOTT.EMP", "MOVE COMPRESS", "/"} +
             rebuild},
        {"compression alone", {"COMPRESS"}, 9020003,
         QStringList{"ALTER TABLE SCOTT.EMP", "MOVE COMPRESS", "/"} + rebuild},
        {"before 9.2.0.3 an attribute", {"COMPRESS"}, 9020002, {"ALTER TABLE SCOTT.EMP", "COMPRESS", "/"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableStorageAlterLines(u"SCOTT"_qs, u"EMP"_qs, c.clauses, c.version), c.lines) << c.what;
}

// The backup name keeps at most 19 UTF-8 bytes of the table name, cut only between characters.
// Then come "_" and ten digits for month, day, hour, minute and second from at, so 19 + 1 + 10 =
// 30 bytes at most. A 25-letter name keeps its first 19 letters, and EMP is kept whole.
TEST(TableBackupName, NineteenBytesWithoutSplittingACharacter)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(15, 4, 9));
    const struct
    {
        QString table;
        QString backup;
    } cases[] = {
        {u"ABCDEFGHIJKLMNOPQRSTUVWXY"_qs, u"ABCDEFGHIJKLMNOPQRS_0307150409"_qs},
        {u"EMP"_qs, u"EMP_0307150409"_qs},
        // 6 three-byte characters are 18 bytes; the 7th would make 21.
        {u"社員一覧表台帳記録"_qs, u"社員一覧表台_0307150409"_qs},
        // "A" + 6 characters is 19 bytes exactly.
        {u"A社員一覧表台帳"_qs, u"A社員一覧表台_0307150409"_qs},
    };
    for (const auto &c : cases) {
        const QString name = BackupTableName(c.table, at);
        EXPECT_EQ(name, c.backup) << c.table.toStdString();
        // The limit is checked on UTF-8 bytes; a character count would let the three-byte names
        // through too long.
        EXPECT_LE(name.toUtf8().size(), 30) << c.table.toStdString();
    }
}

// EMP with a virtual column TWICE (ID * 2) loaded fourth.
TEST(TableAlter, LoadedVirtualColumn)
{
    TTableLoaded loaded = loadedEmp();
    // TWICE is loaded with its expression in the server's spelling, "ID"*2. The NOT NULL-only case
    // leaves that text untouched, and the ALTER then omits the expression.
    loaded.Columns << col(u"TWICE"_qs, u"VIRTUAL"_qs, {}, 4, false, u"\"ID\"*2"_qs);
    const struct
    {
        const char *what;
        std::function<void(TTableColumn &)> edit;
        QStringList lines;
        bool recreate;
    } cases[] = {
        {"expression changed", [](TTableColumn &c) { c.Default = u"ID * 3"_qs; },
         {"ALTER TABLE SCOTT.EMP", "MODIFY(TWICE                          AS (ID * 3))", "/"}, false},
        // The expression is not restated: an index on the column would refuse it.
        {"NOT NULL alone", [](TTableColumn &c) { c.NotNull = true; },
         {"ALTER TABLE SCOTT.EMP", "MODIFY(TWICE NOT NULL)", "/"}, false},
        {"expression and NOT NULL",
         [](TTableColumn &c) {
             c.Default = u"ID * 3"_qs;
             c.NotNull = true;
         },
         {"ALTER TABLE SCOTT.EMP", "MODIFY(TWICE                          AS (ID * 3) NOT NULL)", "/"}, false},
        {"made a stored column",
         [](TTableColumn &c) {
             c.Type = u"NUMBER"_qs;
             c.Default.clear();
         },
         {}, true},
    };
    for (const auto &c : cases) {
        TTableDefinition t = emp(110100);
        t.Columns = loaded.Columns;
        // Index 3 is TWICE, the fourth loaded column.
        c.edit(t.Columns[3]);
        // Cases that need a rebuild expect no ALTER lines, so only TableNeedsRecreate is checked
        // for them.
        if (!c.recreate)
            EXPECT_EQ(TableAlterLines(t, loaded), c.lines) << c.what;
        EXPECT_EQ(TableNeedsRecreate(t, loaded), c.recreate) << c.what;
    }
    // A stored column made virtual is no ALTER either.
    TTableDefinition t = emp(110100);
    t.Columns = loaded.Columns;
    // The reverse direction: HIRED turned into a virtual column also needs the table rebuilt.
    t.Columns[2].Type = u"VIRTUAL"_qs;
    t.Columns[2].Default = u"ID + 1"_qs;
    EXPECT_TRUE(TableNeedsRecreate(t, loaded));
}

TEST(TableCopyColumns, RowsFollowTheirLoadPosition)
{
    // dict maps each loaded column name to its load position. Grid rows are matched by that
    // position, not by name, so FULL_NAME (position 2) copies from NAME, while NEW (position 0)
    // and the vanished HIRED get nothing. Targets follow load order (1, 2, 4) rather than grid
    // order, and the lowercase note is quoted on both sides.
    const QList<QPair<QString, int>> dict = {{u"ID"_qs, 1}, {u"NAME"_qs, 2}, {u"HIRED"_qs, 3}, {u"note"_qs, 4}};
    // NAME renamed and moved last, HIRED deleted, a new column inserted.
    const QList<TTableColumn> grid = {col(u"ID"_qs, u"NUMBER"_qs, {}, 1), col(u"NEW"_qs, u"DATE"_qs, {}, 0),
                                      col(u"note"_qs, u"VARCHAR2"_qs, u"5"_qs, 4),
                                      col(u"FULL_NAME"_qs, u"VARCHAR2"_qs, u"20"_qs, 2)};
    const TColumnCopy copy = TableCopyColumns(dict, grid);
    EXPECT_EQ(copy.Targets, (QStringList{"ID", "FULL_NAME", "\"note\""}));
    EXPECT_EQ(copy.Sources, (QStringList{"ID", "NAME", "\"note\""}));
    // A grid with no loaded row leaves nothing to copy.
    EXPECT_TRUE(TableCopyColumns(dict, {col(u"X"_qs, u"DATE"_qs, {}, 0)}).Targets.isEmpty());
    // A virtual column takes no value; one that was virtual and is stored
    // now takes what it computed.
    const TColumnCopy virt = TableCopyColumns(dict, {col(u"ID"_qs, u"VIRTUAL"_qs, {}, 1, false, u"1"_qs),
                                                     col(u"NAME"_qs, u"VARCHAR2"_qs, u"20"_qs, 2)});
    // ID keeps position 1 but is virtual now, so it takes no value and only NAME remains a target.
    EXPECT_EQ(virt.Targets, QStringList{u"NAME"_qs});
}

TEST(TableGrants, RolesGetTheirGrantsWithoutTheOption)
{
    // Grant rows read as grantee, privilege, grant option, role flag and column list. A role's
    // grant option is left out of its GRANT, and the role is reported in told once even though
    // READERS has two grants. A user keeps WITH GRANT OPTION, a column list goes in parentheses
    // after the privilege, and a lowercase grantee is quoted.
    const QList<TTableGrant> grants = {{u"ALLEN"_qs, u"SELECT"_qs, true, false, {}},
                                       {u"READERS"_qs, u"SELECT"_qs, true, true, {}},
                                       {u"READERS"_qs, u"INSERT"_qs, true, true, {}},
                                       {u"PUBLIC"_qs, u"SELECT"_qs, false, false, {}},
                                       {u"ward"_qs, u"UPDATE"_qs, false, false, u"SAL"_qs}};
    QStringList told;
    EXPECT_EQ(TableGrantLines(u"SCOTT"_qs, u"EMP"_qs, grants, &told),
              (QStringList{"GRANT SELECT ON SCOTT.EMP TO ALLEN WITH GRANT OPTION", "/",
                           "GRANT SELECT ON SCOTT.EMP TO READERS", "/", "GRANT INSERT ON SCOTT.EMP TO READERS", "/",
                           "GRANT SELECT ON SCOTT.EMP TO PUBLIC", "/", "GRANT UPDATE (SAL) ON SCOTT.EMP TO \"ward\"",
                           "/"}));
    EXPECT_EQ(told, QStringList{"READERS"});
}
