// The statements and paths of the object actions without a window: what
// recompile, drop, analyse and the constraint switches send, which drop
// errors count as "already gone", where script files go, and what the paste
// changes in a script.
#include "main/vnobjact.h"
#include "main/vnobjlist.h"
#include "main/vnscript.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TEST(ObjectActions, RecompileStatements)
{
    struct
    {
        int kind;
        const char *owner, *name;
        qint32 version;
        const char *sql; // nullptr: nothing runs
    } cases[] = {
        {47, "SCOTT", "EMP_V", 90200, "ALTER VIEW SCOTT.EMP_V COMPILE"},
        {48, "SCOTT", "Hello", 90200, "ALTER JAVA SOURCE SCOTT.\"Hello\" COMPILE"},
        {49, "SCOTT", "Hello", 90200, "ALTER JAVA CLASS  SCOTT.\"Hello\" COMPILE"},
        {51, "SCOTT", "P1", 90200, "ALTER PROCEDURE SCOTT.P1 COMPILE"},
        {52, "SCOTT", "F1", 90200, "ALTER FUNCTION SCOTT.F1 COMPILE"},
        {53, "SCOTT", "PK", 90200, "ALTER PACKAGE SCOTT.PK COMPILE PACKAGE"},
        {54, "SCOTT", "PK", 90200, "ALTER PACKAGE SCOTT.PK COMPILE BODY"},
        {55, "SCOTT", "T", 90200, "ALTER TYPE SCOTT.T COMPILE SPECIFICATION"},
        {56, "SCOTT", "T", 90200, "ALTER TYPE SCOTT.T COMPILE BODY"},
        {57, "SCOTT", "TR", 70300, "ALTER TRIGGER SCOTT.TR COMPILE"},
        {57, "SCOTT", "TR", 70200, nullptr},
        {60, "SCOTT", "S1", 90200, "ALTER SYNONYM SCOTT.S1 COMPILE"},
        {61, "SCOTT", "MV", 90200, "ALTER MATERIALIZED VIEW SCOTT.MV COMPILE"},
        {45, "SCOTT", "EMP", 90200, nullptr},
        {58, "SCOTT", "SEQ", 90200, nullptr},
        // A name that is not a plain identifier cannot change the statement.
        {51, "scott", "p; DROP TABLE x", 90200, "ALTER PROCEDURE \"scott\".\"p; DROP TABLE x\" COMPILE"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> sql = RecompileStatement(c.kind, s(c.owner), s(c.name), c.version);
        if (!c.sql)
            EXPECT_FALSE(sql) << c.kind << " " << c.version;
        else
            EXPECT_EQ(sql.value_or(u"<none>"_qs), s(c.sql)) << c.kind;
    }
}

TEST(ObjectActions, StatusAfterRecompile)
{
    EXPECT_TRUE(StatusIsValid(u"VALID"_qs));
    EXPECT_FALSE(StatusIsValid(u"INVALID"_qs));
    // No row: the object cannot be found, so it is not known to be valid.
    EXPECT_FALSE(StatusIsValid(std::nullopt));
}

TEST(ObjectActions, DropStatements)
{
    const TvnDropOptions none;
    TvnDropOptions all;
    all.IncludingTables = all.CascadeConstraints = all.Force = all.Purge = true;
    TvnDropOptions cascadeOnly;
    cascadeOnly.CascadeConstraints = true;
    struct
    {
        int kind;
        const char *owner, *name, *table;
        TvnDropOptions options;
        const char *sql;
    } cases[] = {
        {45, "SCOTT", "EMP", "", none, "DROP TABLE SCOTT.EMP"},
        {45, "SCOTT", "EMP", "", all, "DROP TABLE SCOTT.EMP CASCADE CONSTRAINTS PURGE"},
        // The name that must never read as a PURGE option.
        {45, "SCOTT", "EMP PURGE", "", none, "DROP TABLE SCOTT.\"EMP PURGE\""},
        {45, "SCOTT", "emp", "", none, "DROP TABLE SCOTT.\"emp\""},
        {45, "SCOTT", "社員", "", none, "DROP TABLE SCOTT.\"社員\""},
        {46, "SCOTT", "EMP_IX", "", all, "DROP INDEX SCOTT.EMP_IX"},
        {47, "SCOTT", "V", "", none, "DROP VIEW SCOTT.V"},
        {48, "SCOTT", "Hello", "", none, "DROP JAVA SOURCE SCOTT.\"Hello\""},
        {49, "SCOTT", "Hello", "", none, "DROP JAVA CLASS SCOTT.\"Hello\""},
        {50, "SCOTT", "r.txt", "", none, "DROP JAVA RESOURCE SCOTT.\"r.txt\""},
        {51, "SCOTT", "P", "", none, "DROP PROCEDURE SCOTT.P"},
        {52, "SCOTT", "F", "", none, "DROP FUNCTION SCOTT.F"},
        {53, "SCOTT", "PK", "", none, "DROP PACKAGE SCOTT.PK"},
        {54, "SCOTT", "PK", "", none, "DROP PACKAGE BODY SCOTT.PK"},
        {55, "SCOTT", "T", "", none, "DROP TYPE SCOTT.T"},
        {55, "SCOTT", "T", "", all, "DROP TYPE SCOTT.T FORCE"},
        {56, "SCOTT", "T", "", all, "DROP TYPE BODY SCOTT.T"},
        {57, "SCOTT", "TR", "", none, "DROP TRIGGER SCOTT.TR"},
        {58, "SCOTT", "SQ", "", none, "DROP SEQUENCE SCOTT.SQ"},
        {59, "SCOTT", "C", "", none, "DROP CLUSTER SCOTT.C"},
        {59, "SCOTT", "C", "", all, "DROP CLUSTER SCOTT.C INCLUDING TABLES CASCADE CONSTRAINTS"},
        // CASCADE CONSTRAINTS alone does not belong to a cluster.
        {59, "SCOTT", "C", "", cascadeOnly, "DROP CLUSTER SCOTT.C"},
        {60, "SCOTT", "S", "", none, "DROP SYNONYM SCOTT.S"},
        {60, "PUBLIC", "PS", "", none, "DROP PUBLIC SYNONYM PS"},
        {60, "PUBLIC", "ps x", "", none, "DROP PUBLIC SYNONYM \"ps x\""},
        {61, "SCOTT", "MV", "", none, "DROP MATERIALIZED VIEW SCOTT.MV"},
        {62, "SCOTT", "EMP", "", none, "DROP MATERIALIZED VIEW LOG ON SCOTT.EMP"},
        {63, "SCOTT", "RG", "", none, "BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.RG');COMMIT;END;"},
        // A quote in the group's name stays inside the literal.
        {63, "SCOTT", "R');DROP TABLE X;--", "", none,
         "BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.\"R'');DROP TABLE X;--\"');COMMIT;END;"},
        {64, "PUBLIC", "L.WORLD", "", none, "DROP PUBLIC DATABASE LINK \"L.WORLD\""},
        {64, "SCOTT", "L1", "", none, "DROP DATABASE LINK L1"},
        {65, "SCOTT", "LIB", "", none, "DROP LIBRARY SCOTT.LIB"},
        {66, "SCOTT", "PK_EMP", "EMP", none, "ALTER TABLE SCOTT.EMP DROP CONSTRAINT PK_EMP"},
        {66, "SCOTT", "c k", "my tab", none, "ALTER TABLE SCOTT.\"my tab\" DROP CONSTRAINT \"c k\""},
        {72, "SYS", "DIR1", "", none, "DROP DIRECTORY DIR1"},
        {97, "SCOTT", "1", "", none, ""},
    };
    for (const auto &c : cases) {
        TvnItemObject o{c.kind, s(c.owner), s(c.name), {}, s(c.table)};
        const TvnDropStatement d = DropStatement(o, c.options, u"SCOTT"_qs);
        EXPECT_EQ(d.Sql, s(c.sql)) << c.kind << " " << c.name;
        EXPECT_FALSE(d.Refused);
    }
    TvnItemObject link{64, u"HR"_qs, u"L2"_qs, {}, {}};
    const TvnDropStatement other = DropStatement(link, none, u"SCOTT"_qs);
    EXPECT_TRUE(other.Refused);
    EXPECT_TRUE(other.Sql.isEmpty());
}

TEST(ObjectActions, PartitionStatementsNameTheObjectAndThePartitionApart)
{
    struct
    {
        int kind;
        const char *name, *partition, *drop, *analyze;
    } cases[] = {
        {73, "SALES", "P1", "ALTER TABLE SCOTT.SALES DROP PARTITION P1",
         "ANALYZE TABLE SCOTT.SALES PARTITION (P1) COMPUTE STATISTICS "},
        {73, "Sales", "p 1", "ALTER TABLE SCOTT.\"Sales\" DROP PARTITION \"p 1\"",
         "ANALYZE TABLE SCOTT.\"Sales\" PARTITION (\"p 1\") COMPUTE STATISTICS "},
        {74, "SALES_IX", "P1", "ALTER INDEX SCOTT.SALES_IX DROP PARTITION P1",
         "ANALYZE INDEX SCOTT.SALES_IX PARTITION (P1) COMPUTE STATISTICS "},
        // Either name may hold a dot; the caption "a.b.P1" could be read
        // either way, the names cannot.
        {73, "a", "b.P1", "ALTER TABLE SCOTT.\"a\" DROP PARTITION \"b.P1\"",
         "ANALYZE TABLE SCOTT.\"a\" PARTITION (\"b.P1\") COMPUTE STATISTICS "},
        {73, "a.b", "P1", "ALTER TABLE SCOTT.\"a.b\" DROP PARTITION P1",
         "ANALYZE TABLE SCOTT.\"a.b\" PARTITION (P1) COMPUTE STATISTICS "},
        {74, "I.X", "P.2", "ALTER INDEX SCOTT.\"I.X\" DROP PARTITION \"P.2\"",
         "ANALYZE INDEX SCOTT.\"I.X\" PARTITION (\"P.2\") COMPUTE STATISTICS "},
    };
    for (const auto &c : cases) {
        const TvnItemObject o{c.kind, u"SCOTT"_qs, s(c.name), s(c.partition), {}};
        EXPECT_EQ(DropStatement(o, {}, u"SCOTT"_qs).Sql, s(c.drop)) << c.name << " " << c.partition;
        EXPECT_EQ(AnalyzeStatement(o, {}).value_or(u"<none>"_qs), s(c.analyze))
            << c.name << " " << c.partition;
    }
}

TEST(ObjectActions, ToleratedDropErrorsAreCheckedInTheDictionary)
{
    // Kinds the object view lists are looked for there, partitions by their
    // own name; the others cannot be.
    for (int kind : {45, 46, 47, 51, 58, 60, 61, 65, 73, 74})
        EXPECT_TRUE(ObjectExistsQuery(kind)) << kind;
    for (int kind : {62, 63, 64, 66, 72, 97})
        EXPECT_FALSE(ObjectExistsQuery(kind)) << kind;
    EXPECT_TRUE(ObjectExistsQuery(73)->contains(u"SUBOBJECT_NAME"_qs));
}

TEST(ObjectActions, ToleratedDropErrors)
{
    for (const char *code : {"ORA-00942", "ORA-01418", "ORA-04043", "ORA-04080", "ORA-02289",
                             "ORA-00943", "ORA-01432", "ORA-01434", "ORA-12003", "ORA-12002",
                             "ORA-02024"})
        EXPECT_TRUE(IsToleratedDropError(u"\n"_qs + s(code) + u": gone"_qs)) << code;
    for (const char *text : {"ORA-02449: unique/primary keys in table referenced by foreign keys",
                             "ORA-01031: insufficient privileges", "", "ORA-0094"})
        EXPECT_FALSE(IsToleratedDropError(s(text))) << text;
}

TEST(ObjectActions, ConstraintSwitchStatements)
{
    EXPECT_EQ(ConstraintEnableStatement(u"SCOTT"_qs, u"EMP"_qs, u"PK_EMP"_qs, false),
              u"ALTER TABLE SCOTT.EMP ENABLE CONSTRAINT PK_EMP"_qs);
    EXPECT_EQ(ConstraintEnableStatement(u"SCOTT"_qs, u"EMP"_qs, u"PK_EMP"_qs, true),
              u"ALTER TABLE SCOTT.EMP ENABLE NOVALIDATE CONSTRAINT PK_EMP"_qs);
    EXPECT_EQ(ConstraintDisableStatement(u"SCOTT"_qs, u"EMP"_qs, u"PK_EMP"_qs, false),
              u"ALTER TABLE SCOTT.EMP DISABLE CONSTRAINT PK_EMP"_qs);
    EXPECT_EQ(ConstraintDisableStatement(u"SCOTT"_qs, u"EMP"_qs, u"PK_EMP"_qs, true),
              u"ALTER TABLE SCOTT.EMP DISABLE CONSTRAINT PK_EMP CASCADE"_qs);
    // A listed name that is not a plain identifier is quoted, not pasted in.
    EXPECT_EQ(ConstraintDisableStatement(u"SCOTT"_qs, u"emp"_qs, u"pk emp CASCADE"_qs, false),
              u"ALTER TABLE SCOTT.\"emp\" DISABLE CONSTRAINT \"pk emp CASCADE\""_qs);
}

TEST(ObjectActions, AnalyzeStatements)
{
    using O = TvnAnalyzeOption;
    struct
    {
        int kind;
        const char *caption;
        O option;
        const char *sample;
        bool percent, cascade;
        const char *sql; // nullptr: the object is left alone
    } cases[] = {
        {45, "EMP", O::Compute, "", false, false, "ANALYZE TABLE SCOTT.EMP COMPUTE STATISTICS "},
        {46, "EMP_IX", O::Compute, "", false, false, "ANALYZE INDEX SCOTT.EMP_IX COMPUTE STATISTICS "},
        {59, "C1", O::Delete, "", false, false, "ANALYZE CLUSTER SCOTT.C1 DELETE STATISTICS "},
        {45, "EMP", O::Estimate, "1024", false, false,
         "ANALYZE TABLE SCOTT.EMP ESTIMATE STATISTICS SAMPLE 1024 ROWS"},
        {45, "EMP", O::Estimate, "20", true, false,
         "ANALYZE TABLE SCOTT.EMP ESTIMATE STATISTICS SAMPLE 20 PERCENT"},
        {45, "EMP", O::Structure, "", false, true, "ANALYZE TABLE SCOTT.EMP VALIDATE STRUCTURE CASCADE "},
        {46, "EMP_IX", O::Structure, "", false, true, "ANALYZE INDEX SCOTT.EMP_IX VALIDATE STRUCTURE "},
        {59, "C1", O::Structure, "", false, true, "ANALYZE CLUSTER SCOTT.C1 VALIDATE STRUCTURE CASCADE "},
        {45, "EMP", O::Structure, "", false, false, "ANALYZE TABLE SCOTT.EMP VALIDATE STRUCTURE "},
        {45, "EMP", O::Chain, "", false, false, "ANALYZE TABLE SCOTT.EMP LIST CHAINED ROWS "},
        {59, "C1", O::Chain, "", false, false, "ANALYZE CLUSTER SCOTT.C1 LIST CHAINED ROWS "},
        {46, "EMP_IX", O::Chain, "", false, false, nullptr},
        {73, "SALES", O::Chain, "", false, false, nullptr},
        {45, "EMP", O::Ref, "", false, false, "ANALYZE TABLE SCOTT.EMP VALIDATE REF UPDATE "},
        {46, "EMP_IX", O::Ref, "", false, false, nullptr},
        {74, "SALES_IX", O::Delete, "", false, false,
         "ANALYZE INDEX SCOTT.SALES_IX PARTITION (P1) DELETE STATISTICS "},
        {45, "EMP PURGE", O::Compute, "", false, false,
         "ANALYZE TABLE SCOTT.\"EMP PURGE\" COMPUTE STATISTICS "},
        {47, "EMP_V", O::Compute, "", false, false, nullptr},
        {51, "P1", O::Structure, "", false, false, nullptr},
    };
    for (const auto &c : cases) {
        TvnAnalyzeRequest r;
        r.Option = c.option;
        r.Sample = s(c.sample);
        r.Percent = c.percent;
        r.Cascade = c.cascade;
        const TvnItemObject o{c.kind, u"SCOTT"_qs, s(c.caption), u"P1"_qs, {}};
        const std::optional<QString> sql = AnalyzeStatement(o, r);
        if (!c.sql)
            EXPECT_FALSE(sql) << c.kind << " " << c.caption;
        else
            EXPECT_EQ(sql.value_or(u"<none>"_qs), s(c.sql)) << c.kind << " " << c.caption;
    }
}

TEST(ObjectActions, AnalyzeSampleRefusals)
{
    struct
    {
        const char *sample;
        bool percent, ok;
    } cases[] = {
        {"1024", false, true}, {"1", true, true},     {"100", true, true},
        {"101", true, false},  {"101", false, true},  {"0", false, false},
        {"", false, false},    {"  ", true, false},   {"-5", false, false},
        {"1e3", false, false}, {"10 ROWS; DROP", false, false},
        {"99999999999999999999999", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnalyzeSampleError(s(c.sample), c.percent).isEmpty(), c.ok)
            << c.sample << " " << c.percent;
}

TEST(ObjectActions, AnalyzeCompletionTexts)
{
    EXPECT_EQ(AnalyzeDoneMessage(TvnAnalyzeOption::Compute), u"統計情報の収集が完了しました。"_qs);
    EXPECT_EQ(AnalyzeDoneMessage(TvnAnalyzeOption::Estimate), u"統計情報の収集が完了しました。"_qs);
    EXPECT_EQ(AnalyzeDoneMessage(TvnAnalyzeOption::Delete), u"統計情報を削除しました。"_qs);
    EXPECT_EQ(AnalyzeDoneMessage(TvnAnalyzeOption::Ref), u"表中の REF の妥当性検査を完了しました。"_qs);
    EXPECT_EQ(AnalyzeDoneMessage(TvnAnalyzeOption::Structure), u"構造チェックを完了しました。"_qs);
    EXPECT_EQ(AnalyzeDoneMessage(TvnAnalyzeOption::Chain), u"連鎖行チェックを完了しました。"_qs);
}

TEST(ObjectActions, ScriptFilePaths)
{
    QTemporaryDir dir;
    const QString p = dir.path() + u'/';
    struct
    {
        bool one, sub;
        int sort, kind;
        const char *type, *name, *scriptName, *path;
    } cases[] = {
        {false, false, 0, 45, "TABLE", "EMP", "", "EMP.SQL"},
        {false, false, 0, 54, "PACKAGE BODY", "PK", "", "PKB.SQL"},
        {false, false, 0, 56, "TYPE BODY", "T", "", "TB.SQL"},
        {false, true, 0, 54, "PACKAGE BODY", "PK", "", "SCOTT/PACKAGE BODY/PK.SQL"},
        {false, true, 1, 54, "PACKAGE BODY", "PK", "", "PACKAGE BODY/SCOTT/PK.SQL"},
        {false, true, 0, 45, "TABLE", "EMP", "emp_table.sql", "SCOTT/TABLE/emp_table.sql"},
        {false, false, 0, 54, "PACKAGE BODY", "PK", "pk_body.sql", "pk_body.sql"},
        // Names out of the database cannot lead outside the folder.
        {false, false, 0, 45, "TABLE", "../../x", "", "....x.SQL"},
        {false, false, 0, 45, "TABLE", "EMP", "../evil.sql", "..evil.sql"},
    };
    for (const auto &c : cases) {
        TvnScriptPathInput in;
        in.Path = p;
        in.OneScript = c.one;
        in.SubDir = c.sub;
        in.TreeSort = c.sort;
        in.Owner = u"SCOTT"_qs;
        in.TypeText = s(c.type);
        in.Kind = c.kind;
        in.Name = s(c.name);
        in.ScriptName = s(c.scriptName);
        EXPECT_EQ(ScriptFilePath(in), p + s(c.path)) << c.name << " " << c.sub << " " << c.sort;
    }
    TvnScriptPathInput one;
    one.Path = p + u"all.sql"_qs;
    one.OneScript = true;
    one.Name = u"EMP"_qs;
    EXPECT_EQ(ScriptFilePath(one), p + u"all.sql"_qs);
}

TEST(ObjectActions, GrantFilePaths)
{
    QTemporaryDir dir;
    const QString p = dir.path() + u'/';
    struct
    {
        int mode, sort;
        bool sub;
        const char *path;
    } cases[] = {
        {1, 0, false, "SCOTT/GRANT/EMP.SQL"},
        {1, 1, true, "GRANT/SCOTT/EMP.SQL"},
        {2, 0, true, "SCOTT/_GRANT.SQL"},
        {2, 1, true, "TABLE/_GRANT.SQL"},
        {2, 0, false, "_GRANT.SQL"},
        {2, 1, false, "_GRANT.SQL"},
    };
    for (const auto &c : cases) {
        TvnScriptPathInput in;
        in.Path = p;
        in.SubDir = c.sub;
        in.TreeSort = c.sort;
        in.Owner = u"SCOTT"_qs;
        in.TypeText = u"TABLE"_qs;
        in.Kind = 45;
        in.Name = u"EMP"_qs;
        EXPECT_EQ(GrantFilePath(in, c.mode), p + s(c.path)) << c.mode << " " << c.sort << c.sub;
    }
}

TEST(ObjectActions, ExportAndLoaderPreset)
{
    EXPECT_EQ(ObjectListPreset({{u" SCOTT "_qs, u"EMP "_qs}, {u"HR"_qs, u"社員"_qs}}),
              u"SCOTT.EMP\r\nHR.社員\r\n"_qs);
    EXPECT_TRUE(ObjectListPreset({}).isEmpty());
}

TEST(ObjectActions, DdlSearch)
{
    const QString ddl = u"CREATE VIEW SCOTT.V AS\r\nSELECT ename FROM emp\r\n"_qs;
    // Without the case rule the word comes upper-cased from the dialog.
    EXPECT_TRUE(DdlContains(ddl, u"ENAME"_qs, false));
    EXPECT_TRUE(DdlContains(ddl, u"ename"_qs, true));
    EXPECT_FALSE(DdlContains(ddl, u"ENAME"_qs, true));
    EXPECT_FALSE(DdlContains(ddl, u"DEPT"_qs, false));
}

TEST(ObjectActions, PasteIndexRenamesKeepTheIndexKind)
{
    const QStringList script{
        u"CREATE TABLE HR.EMP2 ("_qs,
        u"  EMPNO NUMBER,"_qs,
        u"  CONSTRAINT PK_EMP PRIMARY KEY (EMPNO))"_qs,
        u"/"_qs,
        u"CREATE UNIQUE INDEX HR.EMP_NAME_IX ON HR.EMP2 (ENAME)"_qs,
        u"/"_qs,
        u"CREATE BITMAP INDEX HR.EMP_NAME_IX2 ON HR.EMP2 (DEPTNO)"_qs,
        u"/"_qs,
    };
    const QStringList out = RenamePastedIndexes(
        script, u"HR"_qs, {{u"PK_EMP"_qs, u"PK_EMP2"_qs}, {u"EMP_NAME_IX"_qs, u"EMP2_NAME_IX"_qs}});
    EXPECT_EQ(out[2], u"  CONSTRAINT PK_EMP2 PRIMARY KEY (EMPNO))"_qs);
    EXPECT_EQ(out[4], u"CREATE UNIQUE INDEX HR.EMP2_NAME_IX ON HR.EMP2 (ENAME)"_qs);
    // A longer name that starts with a renamed one is another index.
    EXPECT_EQ(out[6], script[6]);
    EXPECT_EQ(out.size(), script.size());
}

TEST(ObjectActions, PasteDataAndTargetOwner)
{
    EXPECT_EQ(PasteDataStatement(u"HR"_qs, u"emp 2"_qs, u"SCOTT"_qs, u"EMP"_qs),
              u"INSERT INTO HR.\"emp 2\" SELECT * FROM SCOTT.EMP"_qs);
    struct
    {
        int image, level;
        const char *text, *parent;
        int sort;
        const char *owner;
    } cases[] = {
        {3, 1, "SCOTT", "DB", 0, "SCOTT"},
        {2, 1, "HR", "DB", 0, "HR"},
        {45, 2, "TABLE", "HR", 0, "HR"},
        {1, 0, "DB", "", 0, "SCOTT"},
        {45, 1, "TABLE", "DB", 1, "SCOTT"},
        {2, 2, "HR", "TABLE", 1, "HR"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PasteTargetOwner(c.image, c.level, s(c.text), s(c.parent), c.sort, u"SCOTT"_qs),
                  s(c.owner))
            << c.image << " " << c.level;
}

TEST(ObjectActions, WindowsThatDoNotExistKeepTheirActionsOff)
{
    TvnObjectMenuContext c;
    c.SelectedCount = 1;
    c.FirstSelectedKind = 51;
    c.NodeImage = 1;
    QStringList present{u"TfrmExp"_qs, u"TfrmSession"_qs};
    c.HasWindow = [&](const QString &cls) { return present.contains(cls); };
    auto find = [](const std::vector<TvnControlState> &states, const char *name) {
        for (const TvnControlState &s : states)
            if (s.Name == QLatin1String(name))
                return s;
        ADD_FAILURE() << name << " has no state";
        return TvnControlState{};
    };
    const auto list = ObjectMenuStates(c);
    for (const char *name : {"actExec", "actScript", "actSynonym", "actCross", "actMatrix", "actGrant",
                             "actLoad", "actComment"})
        EXPECT_FALSE(find(list, name).Enabled) << name;
    for (const char *name : {"actExport", "actCompile", "actPrint", "actAnalyze", "actDelete", "actCopy",
                             "actAddWorkSpace", "actGrep"})
        EXPECT_TRUE(find(list, name).Enabled) << name;
    const auto tree = TreePopupStates(c);
    EXPECT_TRUE(find(tree, "actSession").Enabled);
    EXPECT_FALSE(find(tree, "actUser").Enabled);
    EXPECT_TRUE(find(tree, "actUser").Visible);
    EXPECT_TRUE(find(tree, "actDBExport").Enabled);

    // Without a selection nothing that works on items is on, whatever exists.
    present << u"TfrmExecProc"_qs << u"TfrmSource"_qs << u"TfrmComment"_qs;
    c.SelectedCount = 0;
    const auto none = ObjectMenuStates(c);
    for (const char *name : {"actExec", "actCross", "actComment", "actExport", "actCompile"})
        EXPECT_FALSE(find(none, name).Enabled) << name;
    c.SelectedCount = 1;
    const auto some = ObjectMenuStates(c);
    for (const char *name : {"actExec", "actCross", "actComment"})
        EXPECT_TRUE(find(some, name).Enabled) << name;
}
