// What a table's script and its re-creation write without a window: every
// constraint with its states, foreign keys and what the rows may break after
// the table, NOT NULL only where a constraint of its own stands, the new
// table under its own names, column names renamed in the texts that name
// them, and the marks and the journal a killed run is found by.
#include "editors/tables/vntablerecreate.h"
#include "tablecolumn.h"

#include <gtest/gtest.h>

using namespace vn;
using tabletest::col;

namespace
{

// Sets the written text and the key columns to the same string, since a primary, unique or check
// constraint puts its columns or condition directly after the type.
TTableConstraint key(const QString &name, const QString &type, const QString &columns)
{
    TTableConstraint k;
    k.Name = name;
    k.Type = type;
    k.Parameter = k.KeyColumns = columns;
    return k;
}

// Parameter is the full text after FOREIGN KEY: the columns, REFERENCES, the target and the tail,
// which must begin with its own space, as in (MGR) REFERENCES SCOTT.EMP (ID). self marks a
// reference to the table itself, which the rebuild points at the new name; a reference to another
// table keeps its target.
TTableConstraint foreignKey(const QString &name, const QString &columns, const QString &target,
                            const QString &tail, bool self)
{
    TTableConstraint k;
    k.Name = name;
    k.Type = u"FOREIGN KEY"_qs;
    k.KeyColumns = columns;
    k.RefTarget = target;
    k.RefTail = tail;
    k.SelfReference = self;
    k.Parameter = columns + u" REFERENCES "_qs + target + tail;
    return k;
}

// EMP with a key of its own index, a unique key on an index made apart, a
// check enabled without validation, a deferrable foreign key to itself, a
// column mandatory through its key, and one with a NOT NULL of its own name.
TTableDefinition recreatedEmp()
{
    TTableDefinition t;
    t.Owner = u"SCOTT"_qs;
    t.Name = u"EMP"_qs;
    t.OwnerPrefix = u"SCOTT."_qs;
    t.ServerVersion = 110100;
    TTableColumn id = col(u"ID"_qs, u"NUMBER"_qs, u"6"_qs, 1, true);
    // ID is NOT NULL through the primary key, so the CREATE writes ID without a NOT NULL of its
    // own.
    id.KeyMandatory = true;
    TTableColumn name = col(u"NAME"_qs, u"VARCHAR2"_qs, u"20"_qs, 2, true);
    // A NOT NULL with a chosen name is written inline as CONSTRAINT EMP_NAME_NN NOT NULL.
    name.NotNullKey.Type = u"NOT NULL"_qs;
    name.NotNullKey.Name = u"EMP_NAME_NN"_qs;
    TTableColumn code = col(u"CODE"_qs, u"VARCHAR2"_qs, u"5"_qs, 3, true);
    code.NotNullKey.Type = u"NOT NULL"_qs;
    code.NotNullKey.Name = u"SYS_C0012"_qs;
    // Generated marks a server-made name, so CODE gets a bare NOT NULL, and the rebuild gives it
    // no temporary name and records no rename.
    code.NotNullKey.Generated = true;
    t.Columns = {id, name, code, col(u"MGR"_qs, u"NUMBER"_qs, u"6"_qs, 4)};
    TTableConstraint pk = key(u"EMP_PK"_qs, u"PRIMARY KEY"_qs, u"(ID)"_qs);
    // Rely adds RELY to the primary key inside the CREATE.
    pk.Rely = true;
    TTableConstraint uk = key(u"EMP_CODE_UK"_qs, u"UNIQUE"_qs, u"(CODE)"_qs);
    // With an index of its own, the unique key goes after the tables, written USING INDEX
    // owner.index.
    uk.IndexOwner = u"SCOTT"_qs;
    uk.IndexName = u"EMP_CODE_IX"_qs;
    TTableConstraint ck = key(u"EMP_NAME_CK"_qs, u"CHECK"_qs, u"(NAME <> 'x' AND CODE IS NOT NULL)"_qs);
    // An unvalidated check goes after the rows, with ENABLE NOVALIDATE.
    ck.Validated = u"NOT VALIDATED"_qs;
    TTableConstraint fk = foreignKey(u"EMP_MGR_FK"_qs, u"(MGR)"_qs, u"SCOTT.EMP"_qs, u" (ID)"_qs, true);
    // The foreign key to the table itself goes after the tables, with DEFERRABLE INITIALLY
    // DEFERRED.
    fk.Deferrable = true;
    fk.InitiallyDeferred = true;
    TTableConstraint off = foreignKey(u"EMP_DEPT_FK"_qs, u"(CODE)"_qs, u"SCOTT.DEPT"_qs, u" (CODE)"_qs, false);
    // Disabled and unvalidated is the state disabling leaves, so only DISABLE is written.
    off.Disabled = true;
    off.Validated = u"NOT VALIDATED"_qs;
    t.Constraints = {pk, uk, ck, fk, off};
    return t;
}

} // namespace

// TableCreateText splits the table into three lists. Create holds the columns and the primary key,
// AfterRows holds the unvalidated check, and AfterTables holds the unique key on its own index and
// both foreign keys, in the order the constraints were given.
TEST(TableCreateText, StatesForeignKeysAndWaitingConstraintsInTheirPlaces)
{
    const TTableCreateText text = TableCreateText(recreatedEmp(), {u"TABLESPACE USERS"_qs});
    EXPECT_EQ(text.Create,
              (QStringList{"CREATE TABLE SCOTT.EMP", "(", "    ID                             NUMBER(6),",
                           "    NAME                           VARCHAR2(20) CONSTRAINT EMP_NAME_NN NOT NULL,",
                           "    CODE                           VARCHAR2(5) NOT NULL,",
                           "    MGR                            NUMBER(6),",
                           "    CONSTRAINT EMP_PK PRIMARY KEY (ID) RELY", ")", "TABLESPACE USERS", "/"}));
    EXPECT_EQ(text.AfterRows,
              (QStringList{"ALTER TABLE SCOTT.EMP",
                           "ADD CONSTRAINT EMP_NAME_CK CHECK (NAME <> 'x' AND CODE IS NOT NULL) ENABLE NOVALIDATE",
                           "/"}));
    EXPECT_EQ(text.AfterTables,
              (QStringList{"ALTER TABLE SCOTT.EMP", "ADD CONSTRAINT EMP_CODE_UK UNIQUE (CODE) USING INDEX SCOTT.EMP_CODE_IX",
                           "/", "ALTER TABLE SCOTT.EMP",
                           "ADD CONSTRAINT EMP_MGR_FK FOREIGN KEY (MGR) REFERENCES SCOTT.EMP (ID) DEFERRABLE "
                           "INITIALLY DEFERRED",
                           "/", "ALTER TABLE SCOTT.EMP",
                           "ADD CONSTRAINT EMP_DEPT_FK FOREIGN KEY (CODE) REFERENCES SCOTT.DEPT (CODE) DISABLE", "/"}));
}

// The head carries DEFERRABLE, INITIALLY DEFERRED and RELY. The tail carries the enable and
// validate words, only where they differ from what the state implies: an enabled validated
// constraint writes nothing, a disabled one adds VALIDATE only when still validated, and an
// enabled one writes NOVALIDATE only when not validated. Each text starts with a space when not
// empty.
TEST(TableCreateText, StatesOfEachKind)
{
    const struct
    {
        const char *what;
        bool disabled, deferrable, deferred, rely;
        const char *validated;
        const char *head, *tail;
    } cases[] = {
        {"defaults", false, false, false, false, "VALIDATED", "", ""},
        {"disabled as disabling leaves it", true, false, false, false, "NOT VALIDATED", "", " DISABLE"},
        {"disabled but validated", true, false, false, false, "VALIDATED", "", " DISABLE VALIDATE"},
        {"enabled without validation", false, false, false, false, "NOT VALIDATED", "", " ENABLE NOVALIDATE"},
        {"deferrable, deferred, relied on", false, true, true, true, "", " DEFERRABLE INITIALLY DEFERRED RELY", ""},
    };
    for (const auto &c : cases) {
        // A bare constraint with only its state fields set; neither text depends on name, type or
        // columns.
        TTableConstraint k;
        k.Disabled = c.disabled;
        k.Deferrable = c.deferrable;
        k.InitiallyDeferred = c.deferred;
        k.Rely = c.rely;
        k.Validated = QString::fromLatin1(c.validated);
        EXPECT_EQ(ConstraintStateHead(k), QString::fromLatin1(c.head)) << c.what;
        EXPECT_EQ(ConstraintStateTail(k), QString::fromLatin1(c.tail)) << c.what;
    }
}

// UsingIndex lines are written under USING INDEX as given, indentation included. A named NOT NULL
// that is not validated leaves the column line and comes back after the rows as MODIFY (... ENABLE
// NOVALIDATE).
TEST(TableCreateText, AKeysUsingIndexLinesAndAnUnvalidatedNotNull)
{
    TTableDefinition t = recreatedEmp();
    t.Constraints = {key(u"EMP_PK"_qs, u"PRIMARY KEY"_qs, u"(ID)"_qs)};
    t.Constraints[0].UsingIndex = {u"        TABLESPACE USERS"_qs, u"        PCTFREE 10"_qs};
    t.Columns[1].NotNullKey.Validated = u"NOT VALIDATED"_qs;
    // resize(2) keeps ID and NAME; the check naming CODE already went when the constraint list was
    // replaced.
    t.Columns.resize(2);
    const TTableCreateText text = TableCreateText(t, {});
    EXPECT_EQ(text.Create, (QStringList{"CREATE TABLE SCOTT.EMP", "(", "    ID                             NUMBER(6),",
                                        "    NAME                           VARCHAR2(20),",
                                        "    CONSTRAINT EMP_PK PRIMARY KEY (ID) USING INDEX",
                                        "        TABLESPACE USERS", "        PCTFREE 10", ")", "/"}));
    EXPECT_EQ(text.AfterRows, (QStringList{"ALTER TABLE SCOTT.EMP",
                                           "MODIFY (NAME CONSTRAINT EMP_NAME_NN NOT NULL ENABLE NOVALIDATE)", "/"}));
}

// The rebuild writes the table under NewName and swaps every kept name for a temporary one from
// NextTemp. Column texts are rewritten through ColumnRenames, and Renames lists temporary-to-real
// pairs for restoring the names.
TEST(TableRecreateBuild, TheNewTableTakesTemporaryNamesAndTheNewColumnNames)
{
    TRecreateBuildInput in;
    in.Table = recreatedEmp();
    // NAME and CODE trade places' names, MGR is now BOSS.
    in.Table.Columns[1].Name = u"CODE"_qs;
    in.Table.Columns[2].Name = u"NAME"_qs;
    in.Table.Columns[3].Name = u"BOSS"_qs;
    in.NewName = u"EMP$0307150409"_qs;
    // ColumnRenames pairs old with new column names; IndexTemps pairs an existing index name with
    // its temporary one.
    in.ColumnRenames = {{u"NAME"_qs, u"CODE"_qs}, {u"CODE"_qs, u"NAME"_qs}, {u"MGR"_qs, u"BOSS"_qs}};
    in.IndexTemps = {{u"EMP_CODE_IX"_qs, u"VN$T_IX"_qs}};
    int n = 0;
    // Each call returns the next number, so names follow the order the rebuild asks for them. The
    // named NOT NULL takes VN$T_1 and the primary key 2, then the unique key, the check and the
    // two foreign keys take 3 to 6.
    in.NextTemp = [&n] { return u"VN$T_"_qs + QString::number(++n); };
    const TRecreateBuild b = TableRecreateBuild(in);
    // The CREATE ends with a table comment carrying a marker with state copy and the old name
    // quoted. The column now called NAME had a generated NOT NULL, so it stays bare.
    EXPECT_EQ(b.Create, (QStringList{"CREATE TABLE SCOTT.EMP$0307150409", "(",
                                     "    ID                             NUMBER(6),",
                                     "    CODE                           VARCHAR2(20) CONSTRAINT VN$T_1 NOT NULL,",
                                     "    NAME                           VARCHAR2(5) NOT NULL,",
                                     "    BOSS                           NUMBER(6)", ")", "/",
                                     "COMMENT ON TABLE SCOTT.EMP$0307150409 IS 'VARNOLT RECREATE copy \"EMP\" "
                                     "(表の作り直しに使うコピーです)'",
                                     "/"}));
    EXPECT_EQ(b.OwnKeys,
              (QStringList{"ALTER TABLE SCOTT.EMP$0307150409", "ADD CONSTRAINT VN$T_2 PRIMARY KEY (ID) RELY", "/"}));
    // Column texts follow the new names: UNIQUE (CODE) becomes (NAME), the check swaps NAME and
    // CODE, and (MGR) becomes (BOSS). The self reference points at the new table, while SCOTT.DEPT
    // (CODE) keeps the other table's column. The unique key uses the temporary index name from
    // IndexTemps.
    EXPECT_EQ(b.Constraints,
              (QStringList{"ALTER TABLE SCOTT.EMP$0307150409",
                           "ADD CONSTRAINT VN$T_3 UNIQUE (NAME) USING INDEX SCOTT.VN$T_IX", "/",
                           "ALTER TABLE SCOTT.EMP$0307150409",
                           "ADD CONSTRAINT VN$T_4 CHECK (CODE <> 'x' AND NAME IS NOT NULL) ENABLE NOVALIDATE", "/",
                           "ALTER TABLE SCOTT.EMP$0307150409",
                           "ADD CONSTRAINT VN$T_5 FOREIGN KEY (BOSS) REFERENCES SCOTT.EMP$0307150409 (ID) "
                           "DEFERRABLE INITIALLY DEFERRED",
                           "/", "ALTER TABLE SCOTT.EMP$0307150409",
                           "ADD CONSTRAINT VN$T_6 FOREIGN KEY (NAME) REFERENCES SCOTT.DEPT (CODE) DISABLE", "/"}));
    using R = TRecreateRename;
    // The primary key creates its index with it, so besides its Constraint rename it has an Index
    // rename, which has no table. The unique key's index is named through IndexTemps and has no
    // entry here.
    EXPECT_EQ(b.Renames, (QList<R>{{R::Constraint, u"SCOTT"_qs, u"EMP"_qs, u"VN$T_1"_qs, u"EMP_NAME_NN"_qs},
                                  {R::Constraint, u"SCOTT"_qs, u"EMP"_qs, u"VN$T_2"_qs, u"EMP_PK"_qs},
                                  {R::Index, u"SCOTT"_qs, {}, u"VN$T_2"_qs, u"EMP_PK"_qs},
                                  {R::Constraint, u"SCOTT"_qs, u"EMP"_qs, u"VN$T_3"_qs, u"EMP_CODE_UK"_qs},
                                  {R::Constraint, u"SCOTT"_qs, u"EMP"_qs, u"VN$T_4"_qs, u"EMP_NAME_CK"_qs},
                                  {R::Constraint, u"SCOTT"_qs, u"EMP"_qs, u"VN$T_5"_qs, u"EMP_MGR_FK"_qs},
                                  {R::Constraint, u"SCOTT"_qs, u"EMP"_qs, u"VN$T_6"_qs, u"EMP_DEPT_FK"_qs}}));
}

// In an index-organized table the primary key has to be part of the CREATE, so the key moves into
// Create and OwnKeys stays empty. A constant NextTemp suffices because the check looks only for
// the key line.
TEST(TableRecreateBuild, AnIndexOrganizedTableTakesItsKeyInTheCreate)
{
    TRecreateBuildInput in;
    in.Table = recreatedEmp();
    in.Table.IndexOrganized = true;
    in.Table.Constraints = {key(u"EMP_PK"_qs, u"PRIMARY KEY"_qs, u"(ID)"_qs)};
    in.NewName = u"EMP$1"_qs;
    in.NextTemp = [] { return u"VN$T"_qs; };
    const TRecreateBuild b = TableRecreateBuild(in);
    EXPECT_TRUE(b.Create.contains(u"    CONSTRAINT VN$T PRIMARY KEY (ID)"_qs)) << b.Create.join(u'\n').toStdString();
    EXPECT_TRUE(b.OwnKeys.isEmpty());
}

TEST(RenameColumnsIn, NamesOutsideLiteralsAndCalls)
{
    // A and B swap, so the rewrite must map each name once rather than apply the pairs in turn.
    const QHash<QString, QString> renames = {{u"A"_qs, u"B"_qs}, {u"B"_qs, u"A"_qs}, {u"low"_qs, u"Mixed"_qs},
                                             {u"LENGTH"_qs, u"LEN"_qs}};
    const struct
    {
        const char *text, *renamed;
    } cases[] = {
        {"(A, B)", "(B, A)"},
        {"(\"A\" > 'A' AND b < 'it''s B')", "(B > 'A' AND A < 'it''s B')"},
        {"(\"low\" IS NOT NULL AND LOW = 1)", "(\"Mixed\" IS NOT NULL AND LOW = 1)"},
        {"(LENGTH(A) > LENGTH)", "(LENGTH(B) > LEN)"},
        {"(AB + A_B + A)", "(AB + A_B + B)"},
    };
    // Unquoted names match in any case and are written bare. Quoted ones match exactly: "low" is
    // renamed, while LOW, read as uppercase, is not, and the replacement Mixed is written quoted.
    // Text in single quotes, doubled quotes included, is skipped. A name followed by "(" is a call
    // and stays, and only whole names match, so AB and A_B are left alone.
    for (const auto &c : cases)
        EXPECT_EQ(RenameColumnsIn(QString::fromUtf8(c.text), renames), QString::fromUtf8(c.renamed)) << c.text;
    // An empty map returns the text unchanged.
    EXPECT_EQ(RenameColumnsIn(u"(A)"_qs, {}), u"(A)"_qs);
}

TEST(CheckTableColumns, NamesTheServerWouldRefuse)
{
    TTableDefinition t = recreatedEmp();
    // The unchanged definition has no problem, which is the baseline each case edits.
    EXPECT_TRUE(CheckTableColumns(t).Message.isEmpty());
    const struct
    {
        const char *name;
        int row;
        const char *message;
    } cases[] = {
        {"NAME", 3, "列名 NAME が重複しています。"},
        {"A\"B", 3, "列名 A\"B には二重引用符を使えません。"},
        {"ABCDEFGHIJ_ABCDEFGHIJ_ABCDEFGHI", 3, "列名 ABCDEFGHIJ_ABCDEFGHIJ_ABCDEFGHI が長すぎます（30 バイトまでです）。"},
        {"受注番号受注番号受注番号", 3, "列名 受注番号受注番号受注番号 が長すぎます（30 バイトまでです）。"},
    };
    // Every case renames the fourth column, and the reported row is its index, 3; for the
    // duplicate NAME that is the later of the two columns. The ASCII name is 31 bytes and the
    // twelve three-byte characters are 36, both over the limit.
    for (const auto &c : cases) {
        TTableDefinition d = t;
        d.Columns[3].Name = QString::fromUtf8(c.name);
        const TColumnProblem p = CheckTableColumns(d);
        EXPECT_EQ(p.Message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(p.Column, c.row) << c.name;
    }
    // Ten three-byte characters are thirty bytes.
    t.Columns[3].Name = u"受注番号受注番号受注"_qs;
    // So exactly 30 bytes is still accepted.
    EXPECT_TRUE(CheckTableColumns(t).Message.isEmpty());
}

TEST(RecreateNames, MarkerNewNameAndTemporaryNames)
{
    // The marker written into a copy's table comment must read back to the same state and table,
    // quotes and non-ASCII names included. Plain comment text and an unknown state parse to
    // nothing.
    for (const QString &table : {u"EMP"_qs, u"say \"hi\""_qs, u"受注"_qs}) {
        const std::optional<TRecreateMark> m = ParseRecreateMarker(RecreateMarker(u"ready"_qs, table));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->State, u"ready"_qs);
        EXPECT_EQ(m->Table, table);
    }
    EXPECT_FALSE(ParseRecreateMarker(u"社員"_qs));
    EXPECT_FALSE(ParseRecreateMarker(u"VARNOLT RECREATE gone \"EMP\""_qs));
    const QDateTime at(QDate(2026, 3, 7), QTime(15, 4, 9));
    // The new name is the table name, "$" and the ten-digit stamp from at. An empty callback
    // treats no name as taken.
    EXPECT_EQ(RecreateNewTableName(u"EMP"_qs, at, {}), u"EMP$0307150409"_qs);
    // A name in use: the next second.
    EXPECT_EQ(RecreateNewTableName(u"EMP"_qs, at, [](const QString &n) { return n == u"EMP$0307150409"_qs; }),
              u"EMP$0307150410"_qs);
    // Thirty bytes at most, no character cut.
    const QString longName = RecreateNewTableName(u"受注明細受注明細受注明細"_qs, at, {});
    // The suffix takes 11 bytes, leaving 19 for the name. Six three-byte characters are 18 bytes
    // and a seventh would make 21, so the 36-byte name is cut to six characters.
    EXPECT_EQ(longName, u"受注明細受注$0307150409"_qs);
    EXPECT_LE(longName.toUtf8().size(), 30);
    // Temporary names join VN$, the stamp, "_" and the counter.
    EXPECT_EQ(RecreateTempName(at, 12), u"VN$0307150409_12"_qs);
}

TEST(RecreateJournal, TheJobComesBackWhole)
{
    // The journal text must rebuild an equal job with every field intact. This covers a row count
    // past the 32-bit range, non-ASCII names, a quote in the comment, and the lists of renames,
    // child keys and after-steps with their statement lines.
    TRecreateJob job;
    job.Server = u"ORCL"_qs;
    job.Owner = u"SCOTT"_qs;
    job.Name = u"社員"_qs;
    job.NewName = u"社員$1"_qs;
    job.OldId = u"100"_qs;
    job.NewId = u"200"_qs;
    job.CopyRows = true;
    job.Rows = 123456789012;
    job.Purge = true;
    job.ServerVersion = 110100;
    job.Renames = {{TRecreateRename::Index, u"SCOTT"_qs, {}, u"VN$1"_qs, u"I1"_qs},
                   {TRecreateRename::Constraint, u"HR"_qs, u"CHILD"_qs, u"VN$2"_qs, u"FK"_qs}};
    job.ChildKeys = {{u"HR"_qs, u"CHILD"_qs, u"FK"_qs, u"VN$2"_qs, u"ALTER TABLE HR.CHILD ADD ..."_qs}};
    job.After = {{TRecreateAfter::Trigger, u"SCOTT"_qs, u"T1"_qs, {u"CREATE TRIGGER ..."_qs, u"/"_qs}},
                 {TRecreateAfter::MViewLog, u"SCOTT"_qs, u"社員"_qs, {u"CREATE MATERIALIZED VIEW LOG ..."_qs}},
                 {TRecreateAfter::Statistics, u"SCOTT"_qs, u"社員"_qs, {u"BEGIN DBMS_STATS.SET_TABLE_STATS ..."_qs}}};
    job.Comment = u"it's"_qs;
    job.Backup = u"社員_0307150409"_qs;
    job.Ready = true;
    const std::optional<TRecreateJob> back = ParseRecreateJournal(RecreateJournalText(job));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, job);
    // Text that does not parse, and an object carrying only an owner, both give no job.
    EXPECT_FALSE(ParseRecreateJournal("{"));
    EXPECT_FALSE(ParseRecreateJournal("{\"owner\": \"SCOTT\"}"));
}

TEST(RewriteSourceForNewTable, TheTypedTextBuildsTheNewTable)
{
    // The typed source becomes a script for the new table. Each place naming this table, qualified
    // or not, becomes SCOTT.EMP$9 with the owner added, while the column EMP, the literal 'EMP', a
    // "--" inside a literal and the line comment stay. Named constraints get temporary names from
    // the callback.
    const QStringList typed = {
        u"CREATE TABLE SCOTT.EMP"_qs,
        u"("_qs,
        u"    ID NUMBER CONSTRAINT EMP_PK PRIMARY KEY,"_qs,
        u"    EMP VARCHAR2(5) CONSTRAINT \"Emp Ck\" CHECK (EMP <> 'EMP'),"_qs,
        u"    MGR NUMBER REFERENCES EMP (ID)"_qs,
        u")"_qs,
        u"/"_qs,
        u"COMMENT ON TABLE SCOTT.EMP IS 'it''s EMP'"_qs,
        u"/"_qs,
        u"COMMENT ON COLUMN EMP.EMP IS '-- not a comment'"_qs,
        u"/"_qs,
        u"-- EMP stays in a comment"_qs,
    };
    int n = 0;
    const TSourceRewrite r = RewriteSourceForNewTable(typed, u"SCOTT"_qs, u"EMP"_qs, u"EMP$9"_qs,
                                                      [&n] { return u"VN$"_qs + QString::number(++n); });
    // CreatesTable is set because the text creates this very table; Comment is the table comment
    // with its doubled quote undone.
    EXPECT_TRUE(r.CreatesTable);
    EXPECT_EQ(r.Comment, u"it's EMP"_qs);
    EXPECT_EQ(r.Lines, (QStringList{u"CREATE TABLE SCOTT.EMP$9"_qs, u"("_qs,
                                    u"    ID NUMBER CONSTRAINT VN$1 PRIMARY KEY,"_qs,
                                    u"    EMP VARCHAR2(5) CONSTRAINT VN$2 CHECK (EMP <> 'EMP'),"_qs,
                                    u"    MGR NUMBER REFERENCES SCOTT.EMP$9 (ID)"_qs, u")"_qs, u"/"_qs,
                                    u"COMMENT ON TABLE SCOTT.EMP$9 IS 'it''s EMP'"_qs, u"/"_qs,
                                    u"COMMENT ON COLUMN SCOTT.EMP$9.EMP IS '-- not a comment'"_qs, u"/"_qs,
                                    u"-- EMP stays in a comment"_qs}));
    // Four renames are recorded; the third is the check's, with its real name stripped of the
    // quotes it was typed in.
    ASSERT_EQ(r.Renames.size(), 4);
    EXPECT_EQ(r.Renames[2].Real, u"Emp Ck"_qs);
    EXPECT_EQ(r.Renames[2].Temp, u"VN$2"_qs);
    // Another table's CREATE is no re-creation of this one.
    EXPECT_FALSE(RewriteSourceForNewTable({u"CREATE TABLE DEPT (A NUMBER)"_qs}, u"SCOTT"_qs, u"EMP"_qs,
                                          u"EMP$9"_qs, [] { return QString(); })
                     .CreatesTable);
}

TEST(RecreateNames, MarkerCarriesTheOtherTablesKeys)
{
    // A marker can carry the keys of other tables that point at this one. Each key has an owner,
    // table, constraint name, temporary name and its ADD statement; the second has a generated
    // name and no temporary one.
    const QList<TRecreateChildKey> keys{
        {u"HR"_qs, u"HC"_qs, u"HC_FK"_qs, u"VN$0101000000_1"_qs,
         u"ALTER TABLE HR.HC ADD CONSTRAINT HC_FK FOREIGN KEY (P_ID) REFERENCES Q1.\"p q\" (ID) ON DELETE CASCADE"_qs},
        {u"Q1"_qs, u"受注"_qs, u"SYS_C0042"_qs, QString(),
         u"ALTER TABLE Q1.受注 ADD FOREIGN KEY (A) REFERENCES Q1.\"p q\" (ID)"_qs},
    };
    const QString marker = RecreateMarker(u"copy"_qs, u"p q"_qs, keys);
    // The fixed head, with the state and the quoted name, still comes first when keys follow.
    EXPECT_TRUE(marker.startsWith(u"VARNOLT RECREATE copy \"p q\""_qs)) << marker.toStdString();
    const std::optional<TRecreateMark> m = ParseRecreateMarker(marker);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Table, u"p q"_qs);
    EXPECT_EQ(m->ChildKeys, keys);
    // Without keys nothing follows the name.
    EXPECT_EQ(ParseRecreateMarker(RecreateMarker(u"ready"_qs, u"EMP"_qs))->ChildKeys, QList<TRecreateChildKey>());
}

TEST(RecreateConversion, EveryValueKeptOrTheChangedRowsFound)
{
    using tabletest::col;
    // For each old and new column, the conversion gives Source, the expression that reads the old
    // value for the copy, and Changes, a condition true for rows whose value the new type would
    // alter. An empty Changes means every value is kept.
    struct Case
    {
        const char *name;
        vn::TTableColumn was, now;
        QString source, changes;
    };
    // Narrowing a NUMBER scale compares with ROUND at the new scale, and NUMBER without a size to
    // INTEGER rounds to 0 places; widening needs no check. Dates and timestamps turned to text go
    // through TO_CHAR with a format keeping every field. A shorter fraction, or DATE, compares
    // with a CAST, and dropping the zone flags every non-null row.
    const Case cases[] = {
        {"same type", col(u"A"_qs, u"NUMBER"_qs, u"9,2"_qs, 1), col(u"A"_qs, u"NUMBER"_qs, u"9,2"_qs, 1), u"A"_qs, {}},
        {"scale smaller", col(u"A"_qs, u"NUMBER"_qs, u"9,2"_qs, 1), col(u"A"_qs, u"NUMBER"_qs, u"9,1"_qs, 1), u"A"_qs,
         u"A <> ROUND(A, 1)"_qs},
        {"any scale to integer", col(u"A"_qs, u"NUMBER"_qs, {}, 1), col(u"A"_qs, u"INTEGER"_qs, {}, 1), u"A"_qs,
         u"A <> ROUND(A, 0)"_qs},
        {"scale wider", col(u"A"_qs, u"NUMBER"_qs, u"9,2"_qs, 1), col(u"A"_qs, u"NUMBER"_qs, u"12,4"_qs, 1), u"A"_qs,
         {}},
        {"date to text", col(u"D"_qs, u"DATE"_qs, {}, 1), col(u"D"_qs, u"VARCHAR2"_qs, u"30"_qs, 1),
         u"TO_CHAR(D, 'YYYY-MM-DD HH24:MI:SS')"_qs, {}},
        {"zoned timestamp to text", col(u"T"_qs, u"TIMESTAMP(3) WITH TIME ZONE"_qs, {}, 1),
         col(u"T"_qs, u"VARCHAR2"_qs, u"60"_qs, 1), u"TO_CHAR(T, 'YYYY-MM-DD HH24:MI:SS.FF3 TZR')"_qs, {}},
        {"timestamp to date", col(u"T"_qs, u"TIMESTAMP(6)"_qs, {}, 1), col(u"T"_qs, u"DATE"_qs, {}, 1), u"T"_qs,
         u"T <> CAST(T AS DATE)"_qs},
        {"finer fraction", col(u"T"_qs, u"TIMESTAMP(6)"_qs, {}, 1), col(u"T"_qs, u"TIMESTAMP(2)"_qs, {}, 1), u"T"_qs,
         u"T <> CAST(T AS TIMESTAMP(2))"_qs},
        {"zone dropped", col(u"T"_qs, u"TIMESTAMP(6) WITH TIME ZONE"_qs, {}, 1),
         col(u"T"_qs, u"TIMESTAMP(6)"_qs, {}, 1), u"T"_qs, u"T IS NOT NULL"_qs},
    };
    for (const Case &c : cases) {
        // The third argument is the name the old value is read under; here it is always the old
        // column's own.
        const TColumnConversion v = RecreateColumnConversion(c.was, c.now, c.was.Name);
        EXPECT_EQ(v.Source, c.source) << c.name;
        EXPECT_EQ(v.Changes, c.changes) << c.name;
    }
}

TEST(RecreateStatistics, SetUnderTheirNamesWithTheLockLast)
{
    // Statistics are restored by name in one block: unlock first, then the table, column and index
    // values, and the lock last so the sets are not refused. Names go in double quotes inside
    // single-quoted strings, with single quotes doubled, so R'C becomes '"R''C"'. The index
    // flagged true is not named; its row count is set through a loop over the table's primary key
    // constraint.
    TRecreateStatistics s;
    s.Rows = u"61"_qs;
    s.Blocks = u"5"_qs;
    // Column values read as name, distinct count, density, null count and a last field that is
    // empty here and so not written.
    s.Columns = {{u"Amount 額"_qs, u"7"_qs, u".125"_qs, u"2"_qs, u""_qs}};
    s.Indexes = {{u"SCOTT"_qs, u"RC_IX"_qs, false, u"58"_qs, u"1"_qs, u"40"_qs, u"1"_qs, u"1"_qs, u"9"_qs, u"0"_qs},
                 {u"SCOTT"_qs, u"SYS_C0042"_qs, true, u"61"_qs, {}, {}, {}, {}, {}, {}}};
    s.Locked = true;
    EXPECT_EQ(RecreateStatisticsLines(u"SCOTT"_qs, u"R'C"_qs, s),
              (QStringList{
                  u"BEGIN"_qs,
                  u"  DBMS_STATS.UNLOCK_TABLE_STATS(OWNNAME => '\"SCOTT\"', TABNAME => '\"R''C\"');"_qs,
                  u"  DBMS_STATS.SET_TABLE_STATS(OWNNAME => '\"SCOTT\"', TABNAME => '\"R''C\"', NUMROWS => 61, "
                  "NUMBLKS => 5);"_qs,
                  u"  DBMS_STATS.SET_COLUMN_STATS(OWNNAME => '\"SCOTT\"', TABNAME => '\"R''C\"', COLNAME => '\"Amount "
                  "額\"', DISTCNT => 7, DENSITY => .125, NULLCNT => 2);"_qs,
                  u"  DBMS_STATS.SET_INDEX_STATS(OWNNAME => '\"SCOTT\"', INDNAME => '\"RC_IX\"', NUMROWS => 58, "
                  "NUMLBLKS => 1, NUMDIST => 40, AVGLBLK => 1, AVGDBLK => 1, CLSTFCT => 9, INDLEVEL => 0);"_qs,
                  u"  FOR K IN (SELECT INDEX_OWNER, INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = 'SCOTT' AND "
                  "TABLE_NAME = 'R''C' AND CONSTRAINT_TYPE = 'P') LOOP"_qs,
                  u"    DBMS_STATS.SET_INDEX_STATS(OWNNAME => '\"' || K.INDEX_OWNER || '\"', INDNAME => '\"' || "
                  "K.INDEX_NAME || '\"', NUMROWS => 61);"_qs,
                  u"  END LOOP;"_qs,
                  u"  DBMS_STATS.LOCK_TABLE_STATS(OWNNAME => '\"SCOTT\"', TABNAME => '\"R''C\"');"_qs,
                  u"END;"_qs,
                  u"/"_qs}));
    // Nothing gathered, nothing locked: nothing to set.
    EXPECT_EQ(RecreateStatisticsLines(u"SCOTT"_qs, u"RC"_qs, TRecreateStatistics{}), QStringList());
}

TEST(RecreateTriggers, DisabledTriggerIsMadeDisabled)
{
    // A trigger script ending in ALTER TRIGGER ... DISABLE becomes one created disabled: the ALTER
    // and its "/" go. DISABLE goes after FOR EACH ROW and before WHEN for a row trigger, or on its
    // own line before the body for a statement trigger.
    const QStringList row{u"CREATE OR REPLACE TRIGGER SCOTT.T_BI"_qs, u"BEFORE INSERT "_qs, u"ON SCOTT.T"_qs,
                          u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW WHEN (NEW.A > 0)"_qs,
                          u"BEGIN NULL; END;"_qs, u"/"_qs, u"ALTER TRIGGER SCOTT.T_BI DISABLE"_qs, u"/"_qs};
    EXPECT_EQ(TriggerMadeDisabled(row),
              (QStringList{u"CREATE OR REPLACE TRIGGER SCOTT.T_BI"_qs, u"BEFORE INSERT "_qs, u"ON SCOTT.T"_qs,
                           u"REFERENCING OLD AS OLD NEW AS NEW"_qs, u"FOR EACH ROW DISABLE WHEN (NEW.A > 0)"_qs,
                           u"BEGIN NULL; END;"_qs, u"/"_qs}));
    const QStringList statement{u"CREATE OR REPLACE TRIGGER SCOTT.T_AS"_qs, u"AFTER DELETE "_qs, u"ON SCOTT.T"_qs,
                                u"BEGIN NULL; END;"_qs, u"/"_qs, u"ALTER TRIGGER SCOTT.T_AS DISABLE"_qs, u"/"_qs};
    EXPECT_EQ(TriggerMadeDisabled(statement),
              (QStringList{u"CREATE OR REPLACE TRIGGER SCOTT.T_AS"_qs, u"AFTER DELETE "_qs, u"ON SCOTT.T"_qs,
                           u"DISABLE"_qs, u"BEGIN NULL; END;"_qs, u"/"_qs}));
    // An enabled trigger's script stays as it is.
    EXPECT_EQ(TriggerMadeDisabled(statement.mid(0, 5)), statement.mid(0, 5));
}
