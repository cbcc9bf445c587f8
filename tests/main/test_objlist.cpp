// The object tree's and object list's rules without a window: the kinds and
// users of the tree, the list target of a node, the owner clause and name
// pattern, the object query per kind, release and DBA flag, the column sets
// and the action states.
#include "main/vnobjlist.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

const QString kAllObjects =
    u"SELECT OBJECT_TYPE, OBJECT_NAME || DECODE(SUBOBJECT_NAME , NULL, NULL, '.' || "
    "SUBOBJECT_NAME) OBJECT_NAME, OWNER, OBJECT_TYPE, DECODE(STATUS, 'INVALID', '*', ' ') STATUS, "
    "CREATED, GREATEST(LAST_DDL_TIME, TO_DATE(DECODE(TIMESTAMP, '0000-00-00:00:00:00', "
    "TO_CHAR(LAST_DDL_TIME, 'YYYY-MM-DD:HH24:MI:SS'), TIMESTAMP), 'yyyy-mm-dd:hh24:mi:ss')), "
    "OBJECT_NAME, SUBOBJECT_NAME FROM ALL_OBJECTS WHERE OWNER "_qs;

struct QueryCase
{
    const char *name;
    TvnObjectQueryInput in;
    QStringList lines;
    const char *prefix;
};

} // namespace

TEST(ObjectListQuery, TextsPerKindReleaseAndDBAFlag)
{
    const QString like = u"LIKE 'SCOTT'"_qs;
    const QString every = u"LIKE '%'"_qs;
    const QString recycleDBA =
        u"AND (OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM DBA_RECYCLEBIN) AND OBJECT_NAME NOT IN "
        "(SELECT OBJECT_NAME FROM DBA_RECYCLEBIN)) AND ((OBJECT_TYPE <> 'TABLE PARTITION' AND "
        "OBJECT_TYPE <> 'TABLE SUBPARTITION') OR (OBJECT_TYPE = 'TABLE PARTITION' AND OBJECT_NAME "
        "NOT IN (SELECT B.OBJECT_NAME FROM ALL_TAB_PARTITIONS A, DBA_RECYCLEBIN B WHERE  "
        "A.TABLE_NAME = B.OBJECT_NAME AND B.OWNER LIKE '%')) OR (OBJECT_TYPE = 'TABLE "
        "SUBPARTITION' AND OBJECT_NAME NOT IN (SELECT B.OBJECT_NAME FROM ALL_TAB_SUBPARTITIONS A, "
        "DBA_RECYCLEBIN B WHERE  A.TABLE_NAME = B.OBJECT_NAME AND B.OWNER LIKE '%')))"_qs;
    const QString recycleUser =
        u"AND (OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN) AND OBJECT_NAME NOT IN "
        "(SELECT OBJECT_NAME FROM USER_RECYCLEBIN)) AND ((OBJECT_TYPE <> 'TABLE PARTITION' AND "
        "OBJECT_TYPE <> 'TABLE SUBPARTITION') OR (OBJECT_TYPE = 'TABLE PARTITION' AND OBJECT_NAME "
        "NOT IN (SELECT B.OBJECT_NAME FROM ALL_TAB_PARTITIONS A, USER_RECYCLEBIN B WHERE  "
        "A.TABLE_NAME = B.OBJECT_NAME )) OR (OBJECT_TYPE = 'TABLE SUBPARTITION' AND OBJECT_NAME "
        "NOT IN (SELECT B.OBJECT_NAME FROM ALL_TAB_SUBPARTITIONS A, USER_RECYCLEBIN B WHERE  "
        "A.TABLE_NAME = B.OBJECT_NAME )))"_qs;
    auto unions = [](const QString &links, const QString &c) {
        return QStringList{u"UNION ALL"_qs,
                           u"SELECT 'DATABASE LINK', DB_LINK, OWNER, 'DATABASE LINK', '  ', CREATED, "
                           "CREATED, DB_LINK, NULL FROM "_qs +
                               links + u" WHERE OWNER "_qs + c + u" AND DB_LINK LIKE'%'"_qs,
                           u"UNION ALL"_qs,
                           u"SELECT 'REFRESH GROUP', RNAME, ROWNER, 'REFRESH GROUP', '  ', NEXT_DATE, "
                           "NEXT_DATE, RNAME, NULL FROM ALL_REFRESH WHERE ROWNER "_qs +
                               c + u" AND RNAME LIKE'%'"_qs};
    };
    const QString tableGeneral10 =
        u"SELECT B.OBJECT_TYPE, B.OBJECT_NAME || DECODE(B.SUBOBJECT_NAME , NULL, NULL, '.' || "
        "B.SUBOBJECT_NAME) OBJECT_NAME, B.OWNER, B.OBJECT_TYPE, DECODE(B.STATUS, 'INVALID', '*', ' "
        "') STATUS, B.CREATED, GREATEST(B.LAST_DDL_TIME, TO_DATE(DECODE(B.TIMESTAMP, "
        "'0000-00-00:00:00:00', TO_CHAR(B.LAST_DDL_TIME, 'YYYY-MM-DD:HH24:MI:SS'), B.TIMESTAMP), "
        "'yyyy-mm-dd:hh24:mi:ss')), C.COMMENTS, B.OBJECT_NAME, B.SUBOBJECT_NAME FROM ALL_OBJECTS B, "
        "ALL_TAB_COMMENTS C WHERE B.OWNER "
        "= C.OWNER AND B.OBJECT_NAME = C.TABLE_NAME AND B.OWNER LIKE 'SCOTT' AND B.OBJECT_TYPE LIKE "
        "'VIEW' AND B.OBJECT_NAME LIKE'%'"_qs;

    const QueryCase cases[] = {
        {"procedure under a user, 9.2",
         {u"PROCEDURE"_qs, like, u"%"_qs, 90200, false, false},
         {kAllObjects + u"LIKE 'SCOTT' AND OBJECT_TYPE LIKE 'PROCEDURE' AND OBJECT_NAME LIKE'%'"_qs},
         "SOURCE"},
        {"tables of a filter with TreeData, 10.2",
         {u"TABLE"_qs, u"IN ('HR','SCOTT')"_qs, u"%EMP%"_qs, 100200, false, true},
         {u"SELECT 'TABLE', B.TABLE_NAME, B.OWNER, 'TABLE', B.TABLESPACE_NAME, B.PCT_FREE, "
          "B.PCT_USED, B.NUM_ROWS, B.AVG_ROW_LEN, B.BACKED_UP, C.COMMENTS FROM ALL_TABLES B, "
          "ALL_TAB_COMMENTS C WHERE B.OWNER = C.OWNER AND B.TABLE_NAME = C.TABLE_NAME AND B.OWNER "
          "IN ('HR','SCOTT') AND B.TABLE_NAME LIKE'%EMP%'"_qs,
          u"AND B.DROPPED <> 'YES'"_qs},
         "TABLE"},
        {"tables with TreeData before 10g have no DROPPED line",
         {u"TABLE"_qs, like, u"%"_qs, 90200, false, true},
         {u"SELECT 'TABLE', B.TABLE_NAME, B.OWNER, 'TABLE', B.TABLESPACE_NAME, B.PCT_FREE, "
          "B.PCT_USED, B.NUM_ROWS, B.AVG_ROW_LEN, B.BACKED_UP, C.COMMENTS FROM ALL_TABLES B, "
          "ALL_TAB_COMMENTS C WHERE B.OWNER = C.OWNER AND B.TABLE_NAME = C.TABLE_NAME AND B.OWNER "
          "LIKE 'SCOTT' AND B.TABLE_NAME LIKE'%'"_qs},
         "TABLE"},
        {"views without TreeData, 10.2 DBA",
         {u"VIEW"_qs, like, u"%"_qs, 100200, true, false},
         {tableGeneral10, u"AND B.OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM DBA_RECYCLEBIN)"_qs},
         "SOURCE"},
        {"views before 8.0 name without subobject",
         {u"VIEW"_qs, like, u"%"_qs, 70300, false, false},
         {QString(tableGeneral10)
              .replace(u"B.OBJECT_NAME || DECODE(B.SUBOBJECT_NAME , NULL, NULL, '.' || "
                       "B.SUBOBJECT_NAME) OBJECT_NAME, "_qs,
                       u"B.OBJECT_NAME, "_qs)
              .replace(u", B.SUBOBJECT_NAME FROM"_qs, u", NULL FROM"_qs)},
         "SOURCE"},
        {"indexes without TreeData, 10.2 plain",
         {u"INDEX"_qs, like, u"%"_qs, 100200, false, false},
         {kAllObjects + u"LIKE 'SCOTT' AND OBJECT_TYPE LIKE 'INDEX' AND OBJECT_NAME LIKE'%'"_qs,
          u"AND (OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN) AND OBJECT_NAME NOT "
          "IN (SELECT OBJECT_NAME FROM USER_RECYCLEBIN))"_qs},
         "SOURCE"},
        {"indexes with TreeData",
         {u"INDEX"_qs, like, u"%"_qs, 100200, false, true},
         {u"SELECT 'INDEX', INDEX_NAME, OWNER, 'INDEX', TABLE_NAME, TABLE_OWNER, TABLE_TYPE, "
          "TABLESPACE_NAME, STATUS FROM ALL_INDEXES WHERE OWNER LIKE 'SCOTT' AND INDEX_NAME "
          "LIKE'%'"_qs},
         "INDEX"},
        {"every kind, 10.2 DBA",
         {u"%"_qs, every, u"%"_qs, 100200, true, false},
         QStringList{kAllObjects + u"LIKE '%' AND OBJECT_NAME LIKE'%'"_qs, recycleDBA} +
             unions(u"DBA_DB_LINKS"_qs, every),
         "SOURCE"},
        {"every kind, 10.2 plain",
         {u"%"_qs, every, u"%"_qs, 100200, false, false},
         QStringList{kAllObjects + u"LIKE '%' AND OBJECT_NAME LIKE'%'"_qs, recycleUser} +
             unions(u"ALL_DB_LINKS"_qs, every),
         "SOURCE"},
        {"every kind of a user, 9.2",
         {u"%"_qs, like, u"%"_qs, 90200, false, false},
         QStringList{kAllObjects + u"LIKE 'SCOTT' AND OBJECT_NAME LIKE'%'"_qs} +
             unions(u"ALL_DB_LINKS"_qs, like),
         "SOURCE"},
        {"synonyms with TreeData, DBA",
         {u"SYNONYM"_qs, like, u"%"_qs, 90200, true, true},
         {u"SELECT 'SYNONYM', SYNONYM_NAME, OWNER, 'SYNONYM', TABLE_NAME, TABLE_OWNER, DB_LINK FROM "
          "DBA_SYNONYMS WHERE OWNER LIKE 'SCOTT' AND SYNONYM_NAME LIKE'%'"_qs},
         "SYNONYM"},
        {"synonyms without TreeData",
         {u"SYNONYM"_qs, like, u"%"_qs, 90200, true, false},
         {kAllObjects + u"LIKE 'SCOTT' AND OBJECT_TYPE LIKE 'SYNONYM' AND OBJECT_NAME LIKE'%'"_qs},
         "SOURCE"},
        {"materialized view logs, plain",
         {u"MATERIALIZED VIEW LOG"_qs, like, u"%"_qs, 90200, false, false},
         {u"SELECT 'MATERIALIZED VIEW LOG', MASTER, LOG_OWNER, 'MATERIALIZED VIEW LOG', LOG_TABLE "
          "FROM USER_MVIEW_LOGS WHERE LOG_OWNER LIKE 'SCOTT' AND MASTER LIKE'%'"_qs},
         "MATERIALIZED VIEW LOG"},
        {"database links, DBA",
         {u"DATABASE LINK"_qs, like, u"%"_qs, 90200, true, false},
         {u"SELECT 'DATABASE LINK', DB_LINK, OWNER, 'DATABASE LINK', USERNAME, HOST, CREATED FROM "
          "DBA_DB_LINKS WHERE OWNER LIKE 'SCOTT' AND DB_LINK LIKE'%'"_qs},
         "DATABASELINK"},
        {"constraints before 10g",
         {u"CONSTRAINT"_qs, like, u"%"_qs, 90200, false, false},
         {u"SELECT 'CONSTRAINT', CONSTRAINT_NAME, OWNER, 'CONSTRAINT', CONSTRAINT_TYPE, TABLE_NAME, "
          "STATUS FROM ALL_CONSTRAINTS WHERE OWNER LIKE 'SCOTT' AND CONSTRAINT_NAME LIKE'%'"_qs},
         "CONSTRAINT"},
        {"constraints from 10g skip dropped tables",
         {u"CONSTRAINT"_qs, like, u"%"_qs, 100200, false, false},
         {u"SELECT 'CONSTRAINT', C.CONSTRAINT_NAME, C.OWNER, 'CONSTRAINT', C.CONSTRAINT_TYPE, "
          "C.TABLE_NAME, C.STATUS FROM ALL_TABLES B, ALL_CONSTRAINTS C WHERE C.OWNER LIKE 'SCOTT' "
          "AND C.CONSTRAINT_NAME LIKE'%' AND C.OWNER = B.OWNER AND C.TABLE_NAME = B.TABLE_NAME AND "
          "B.DROPPED <> 'YES'"_qs},
         "CONSTRAINT"},
        {"refresh groups",
         {u"REFRESH GROUP"_qs, like, u"A%"_qs, 90200, false, false},
         {u"SELECT 'REFRESH GROUP', RNAME, ROWNER, 'REFRESH GROUP', NEXT_DATE, INTERVAL FROM "
          "ALL_REFRESH WHERE ROWNER LIKE 'SCOTT' AND RNAME LIKE'A%'"_qs},
         "REFRESHGROUP"},
        {"a quote in the pattern stays inside the literal",
         {u"PROCEDURE"_qs, like, u"%O'X%"_qs, 90200, false, false},
         {kAllObjects + u"LIKE 'SCOTT' AND OBJECT_TYPE LIKE 'PROCEDURE' AND OBJECT_NAME "
                        "LIKE'%O''X%'"_qs},
         "SOURCE"},
    };
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TvnObjectQuery q = ObjectListQuery(c.in);
        ASSERT_EQ(q.Lines.size(), c.lines.size()) << q.Lines.join(u'\n').toStdString();
        for (int i = 0; i < q.Lines.size(); ++i)
            EXPECT_EQ(q.Lines[i].toStdString(), c.lines[i].toStdString()) << "line " << i;
        EXPECT_EQ(q.Columns.Prefix, QString::fromUtf8(c.prefix));
        // Only the object view's queries carry the names apart from the
        // caption, as their last two fields.
        EXPECT_EQ(q.NameFields, c.lines[0].contains(u"SUBOBJECT_NAME FROM"_qs) ||
                                    c.lines[0].contains(u", NULL FROM"_qs));
    }
}

TEST(ObjectListQuery, ColumnSets)
{
    struct
    {
        const char *kind;
        bool treeData;
        int columns;
        QList<int> right;
        const char *last;
    } cases[] = {
        {"TABLE", true, 10, {4, 5, 6, 7}, "コメント"},
        {"INDEX", true, 8, {}, "状態"},
        {"TRIGGER", true, 8, {}, "使用"},
        {"SEQUENCE", true, 10, {3, 4, 5, 6}, "キャッシュ"},
        {"CLUSTER", true, 7, {5, 6}, "使用領域"},
        {"SYNONYM", true, 6, {}, "ＤＢリンク"},
        {"MATERIALIZED VIEW", false, 7, {}, "更新日"},
        {"MATERIALIZED VIEW LOG", false, 4, {}, "ログテーブル名"},
        {"REFRESH GROUP", false, 5, {}, "間隔"},
        {"DATABASE LINK", false, 6, {}, "作成日"},
        {"CONSTRAINT", false, 6, {}, "状態"},
        {"TABLE", false, 7, {}, "コメント"},
        {"%", false, 7, {}, "コメント"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.treeData ? " TreeData" : ""));
        const TvnObjectQuery q =
            ObjectListQuery({QString::fromLatin1(c.kind), u"LIKE '%'"_qs, u"%"_qs, 100200, false,
                             c.treeData});
        EXPECT_EQ(q.Columns.Captions.size(), c.columns);
        EXPECT_EQ(q.Columns.Widths.size(), c.columns);
        EXPECT_EQ(q.Columns.RightAligned, c.right);
        EXPECT_EQ(q.Columns.Captions.first(), u"オブジェクト名"_qs);
        EXPECT_EQ(q.Columns.Captions[1], u"所有者"_qs);
        EXPECT_EQ(q.Columns.Captions.last(), QString::fromUtf8(c.last));
        EXPECT_EQ(q.Columns.Widths.first(), 200);
    }
    const TvnObjectQuery general =
        ObjectListQuery({u"%"_qs, u"LIKE '%'"_qs, u"%"_qs, 90200, false, false});
    EXPECT_EQ(general.Columns.Widths, (QList<int>{200, 100, 140, 50, 160, 160, 200}));
}

TEST(ObjectList, OwnerClauseAndNamePattern)
{
    EXPECT_EQ(OwnerClause(u"%"_qs, 2, {u"SCOTT"_qs, u"HR"_qs}), u"IN ('SCOTT','HR')"_qs);
    EXPECT_EQ(OwnerClause(u"%"_qs, 2, {}), u"LIKE '%'"_qs);
    EXPECT_EQ(OwnerClause(u"%"_qs, 0, {u"SCOTT"_qs}), u"LIKE '%'"_qs);
    EXPECT_EQ(OwnerClause(u"HR"_qs, 2, {u"SCOTT"_qs}), u"LIKE 'HR'"_qs);
    EXPECT_EQ(OwnerClause(u"O'NEIL"_qs, 0, {}), u"LIKE 'O''NEIL'"_qs);
    EXPECT_EQ(OwnerClause(u"%"_qs, 2, {u"A'B"_qs}), u"IN ('A''B')"_qs);

    struct
    {
        const char *text;
        bool findAuto;
        const char *pattern;
    } cases[] = {{"EMP", true, "%EMP%"}, {"EMP%", true, "EMP%"}, {"  EMP \t", true, "%EMP%"},
                 {"EMP", false, "EMP"},  {"", true, "%"},       {"   ", true, "%"},
                 {"社員", true, "%社員%"}};
    for (const auto &c : cases)
        EXPECT_EQ(NamePattern(QString::fromUtf8(c.text), c.findAuto), QString::fromUtf8(c.pattern))
            << c.text;
}

TEST(ObjectList, ListTargetOfANode)
{
    struct
    {
        int level;
        const char *text, *parent;
        int treeSort;
        bool level0, level1;
        int mode;
        bool show;
        const char *kind, *owner;
    } cases[] = {
        {0, "DB", "", 0, true, true, 0, true, "%", "%"},
        {0, "DB", "", 0, false, true, 0, false, "", ""},
        {0, "DB", "", 1, true, true, 1, true, "%", "SCOTT"},
        {1, "HR", "DB", 0, true, true, 0, true, "%", "HR"},
        {1, "HR", "DB", 0, true, false, 0, false, "", ""},
        {1, "TABLE", "DB", 1, true, true, 0, true, "TABLE", "%"},
        {1, "TABLE", "DB", 1, true, true, 1, true, "TABLE", "SCOTT"},
        {2, "VIEW", "HR", 0, false, false, 0, true, "VIEW", "HR"},
        {2, "HR", "VIEW", 1, false, false, 2, true, "VIEW", "HR"},
    };
    for (const auto &c : cases) {
        const TvnListTarget t =
            ListTargetOf(c.level, QString::fromLatin1(c.text), QString::fromLatin1(c.parent),
                         c.treeSort, c.level0, c.level1, c.mode, u"SCOTT"_qs);
        SCOPED_TRACE(std::to_string(c.level) + " " + c.text);
        EXPECT_EQ(t.Show, c.show);
        EXPECT_EQ(t.Kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(t.Owner, QString::fromLatin1(c.owner));
    }
}

namespace
{

QStringList texts(const QList<TvnTreeNodeDef> &nodes)
{
    QStringList out;
    for (const TvnTreeNodeDef &n : nodes)
        out << n.Text;
    return out;
}

} // namespace

TEST(ObjectTree, KindsFollowSettingsAndRelease)
{
    TvnOption o;
    EXPECT_EQ(TreeKinds(o, 100200).size(), 22);
    const QList<int> old = TreeKinds(o, 80006);
    EXPECT_FALSE(old.contains(48));
    EXPECT_FALSE(old.contains(50));
    EXPECT_TRUE(old.contains(55));
    EXPECT_TRUE(old.contains(65));
    const QList<int> v7 = TreeKinds(o, 70304);
    EXPECT_FALSE(v7.contains(55));
    EXPECT_FALSE(v7.contains(56));
    EXPECT_FALSE(v7.contains(65));
    EXPECT_EQ(v7.size(), 16);
    o.TypeIndex = false;
    o.TypeConst = false;
    const QList<int> some = TreeKinds(o, 100200);
    EXPECT_EQ(some.first(), 45);
    EXPECT_EQ(some[1], 47);
    EXPECT_EQ(some.last(), 65);
}

TEST(ObjectTree, ByUserModesFilterAndPublic)
{
    TvnTreeInput in;
    in.Server = u"ORCL"_qs;
    in.Users = {u"SYS"_qs, u"HR"_qs, u"SCOTT"_qs, u"PUBLIC"_qs, u"ADAM"_qs};
    in.LoginUser = u"SCOTT"_qs;
    in.Kinds = {45, 60, 64};

    TvnTreeNodeDef root = BuildTreeNodes(in);
    EXPECT_EQ(root.Text, u"ORCL"_qs);
    EXPECT_EQ(root.Image, 1);
    EXPECT_EQ(texts(root.Children),
              (QStringList{u"ADAM"_qs, u"HR"_qs, u"SCOTT"_qs, u"SYS"_qs, u"PUBLIC"_qs}));
    const TvnTreeNodeDef &scott = root.Children[2];
    EXPECT_EQ(scott.Image, 3);
    EXPECT_TRUE(scott.Selected);
    EXPECT_EQ(texts(scott.Children), (QStringList{u"TABLE"_qs, u"SYNONYM"_qs, u"DATABASE LINK"_qs}));
    EXPECT_EQ(scott.Children[0].Image, 45);
    EXPECT_EQ(root.Children[0].Image, 2);
    EXPECT_EQ(texts(root.Children.last().Children), (QStringList{u"SYNONYM"_qs, u"DATABASE LINK"_qs}));

    in.UserFirst = true;
    EXPECT_EQ(texts(BuildTreeNodes(in).Children).first(), u"SCOTT"_qs);
    in.UserFirst = false;

    in.UserDisplayMode = 1;
    EXPECT_EQ(texts(BuildTreeNodes(in).Children), QStringList{u"SCOTT"_qs});

    in.UserDisplayMode = 2; // an empty filter shows every user, PUBLIC only when named
    EXPECT_EQ(texts(BuildTreeNodes(in).Children),
              (QStringList{u"ADAM"_qs, u"HR"_qs, u"SCOTT"_qs, u"SYS"_qs}));
    in.Filter = {u"HR"_qs, u"PUBLIC"_qs};
    root = BuildTreeNodes(in);
    EXPECT_EQ(texts(root.Children), (QStringList{u"HR"_qs, u"PUBLIC"_qs}));
    // The login user is not shown: nothing starts selected.
    EXPECT_FALSE(root.Selected);
    EXPECT_FALSE(root.Children[0].Selected);

    in.ShowDBLinks = false;
    EXPECT_EQ(texts(BuildTreeNodes(in).Children.last().Children), QStringList{u"SYNONYM"_qs});
}

TEST(ObjectTree, ALoginUserWhoOwnsNothingOpensOnTheSchemaWithTheWork)
{
    TvnTreeInput in;
    in.Server = u"DEMO"_qs;
    in.Users = {u"OPS$ROOT"_qs, u"SHOP"_qs, u"SYS"_qs, u"SYSTEM"_qs};
    in.LoginUser = u"OPS$ROOT"_qs;
    in.OpenUser = u"SHOP"_qs;
    in.Kinds = {45};
    auto selected = [](const TvnTreeNodeDef &root) {
        QStringList out;
        for (const TvnTreeNodeDef &n : root.Children)
            if (n.Selected)
                out << n.Text;
        return out;
    };
    TvnTreeNodeDef root = BuildTreeNodes(in);
    EXPECT_EQ(selected(root), QStringList{u"SHOP"_qs});
    // The login user keeps its own picture.
    EXPECT_EQ(root.Children[0].Image, 3);
    // Where the opened schema is not shown, the login user's node is.
    in.UserDisplayMode = 1;
    EXPECT_EQ(selected(BuildTreeNodes(in)), QStringList{u"OPS$ROOT"_qs});
    in.UserDisplayMode = 0;
    in.OpenUser = u"GONE"_qs;
    EXPECT_EQ(selected(BuildTreeNodes(in)), QStringList{u"OPS$ROOT"_qs});
}

TEST(ObjectTree, SchemaToOpenIsTheBusiestUserSchema)
{
    using Counts = QList<QPair<QString, qint64>>;
    const struct
    {
        Counts counts;
        const char *expected;
    } cases[] = {
        {{{u"SYS"_qs, 9000}, {u"SYSTEM"_qs, 500}, {u"SHOP"_qs, 40}, {u"PUBLIC"_qs, 3000}}, "SHOP"},
        {{{u"HR"_qs, 30}, {u"SCOTT"_qs, 30}, {u"OE"_qs, 12}}, "HR"},
        {{{u"Mixed Case"_qs, 5}, {u"XDB"_qs, 800}, {u"APEX_040000"_qs, 900}}, "Mixed Case"},
        {{{u"SYS"_qs, 9000}, {u"OUTLN"_qs, 9}}, ""},
        {{}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SchemaToOpen(c.counts), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ObjectTree, ByKindPublicFollowsTheFilterAlone)
{
    TvnTreeInput in;
    in.Server = u"ORCL"_qs;
    in.Users = {u"SCOTT"_qs, u"HR"_qs};
    in.LoginUser = u"SCOTT"_qs;
    in.Kinds = {45, 60, 64};
    in.TreeSort = 1;
    TvnTreeNodeDef root = BuildTreeNodes(in);
    EXPECT_TRUE(root.Selected);
    EXPECT_EQ(texts(root.Children), (QStringList{u"TABLE"_qs, u"SYNONYM"_qs, u"DATABASE LINK"_qs}));
    EXPECT_EQ(texts(root.Children[1].Children), (QStringList{u"HR"_qs, u"SCOTT"_qs}));
    EXPECT_EQ(root.Children[1].Children[1].Image, 3);

    in.UserDisplayMode = 1;
    in.Filter = {u"PUBLIC"_qs};
    root = BuildTreeNodes(in);
    EXPECT_EQ(texts(root.Children[0].Children), QStringList{u"SCOTT"_qs});
    EXPECT_EQ(texts(root.Children[1].Children), (QStringList{u"SCOTT"_qs, u"PUBLIC"_qs}));
    EXPECT_EQ(texts(root.Children[2].Children), (QStringList{u"SCOTT"_qs, u"PUBLIC"_qs}));
}

TEST(ObjectTree, FilterLines)
{
    EXPECT_EQ(FilterUsers(u"SCOTT\r\nHR\r\n\r\n"_qs), (QStringList{u"SCOTT"_qs, u"HR"_qs}));
    EXPECT_EQ(FilterUsers(u"A\nB"_qs), (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_TRUE(FilterUsers(QString()).isEmpty());
}

TEST(ObjectList, RenameOfferedAndStatement)
{
    EXPECT_TRUE(CanRenameInPlace(45, u"SCOTT"_qs, u"SCOTT"_qs));
    EXPECT_TRUE(CanRenameInPlace(60, u"SCOTT"_qs, u"SCOTT"_qs));
    EXPECT_FALSE(CanRenameInPlace(47, u"HR"_qs, u"SCOTT"_qs));
    EXPECT_FALSE(CanRenameInPlace(51, u"SCOTT"_qs, u"SCOTT"_qs));
    EXPECT_EQ(RenameStatement(u"EMP"_qs, u"EMP2"_qs), u"RENAME EMP TO EMP2"_qs);
    EXPECT_EQ(RenameStatement(u"EMP"_qs, u"EMP PURGE"_qs), u"RENAME EMP TO \"EMP PURGE\""_qs);
}

namespace
{

TvnControlState stateOf(const std::vector<TvnControlState> &states, const char *name)
{
    for (const TvnControlState &s : states)
        if (s.Name == QLatin1String(name))
            return s;
    ADD_FAILURE() << name << " has no state";
    return {};
}

} // namespace

TEST(ObjectList, MenuStates)
{
    TvnObjectMenuContext c;
    c.Version = 80006;
    c.HasEditor = [](int kind) { return kind == 45 || kind == 48 || kind == 58; };
    auto s = ObjectMenuStates(c);
    EXPECT_FALSE(stateOf(s, "actNew").Visible);
    EXPECT_TRUE(stateOf(s, "mnuNew").Visible);
    EXPECT_TRUE(stateOf(s, "actNewTable").Enabled);
    EXPECT_FALSE(stateOf(s, "actNewView").Enabled);   // no editor
    EXPECT_FALSE(stateOf(s, "actNewJavaS").Enabled);  // before 8.1.1
    EXPECT_FALSE(stateOf(s, "actOpen").Enabled);
    EXPECT_FALSE(stateOf(s, "actPaste").Enabled);
    EXPECT_FALSE(stateOf(s, "actConstEnable").Visible);

    c.Version = 100200;
    c.NewKind = 58;
    c.NodeImage = 58;
    c.SelectedCount = 2;
    c.FirstSelectedKind = 54;
    c.CopyListEmpty = false;
    s = ObjectMenuStates(c);
    EXPECT_TRUE(stateOf(s, "actNew").Visible);
    EXPECT_TRUE(stateOf(s, "actNew").Enabled);
    EXPECT_FALSE(stateOf(s, "mnuNew").Visible);
    EXPECT_TRUE(stateOf(s, "actNewJavaS").Enabled);
    EXPECT_TRUE(stateOf(s, "actOpenDataTop").Enabled);
    EXPECT_TRUE(stateOf(s, "actPaste").Enabled);
    EXPECT_TRUE(stateOf(s, "actComment").Enabled);

    c.NodeImage = 66;
    c.NewKind = 66;
    c.FirstSelectedKind = 45;
    s = ObjectMenuStates(c);
    EXPECT_TRUE(stateOf(s, "actConstDisable").Visible);
    EXPECT_FALSE(stateOf(s, "actNew").Enabled);
    EXPECT_FALSE(stateOf(s, "actComment").Enabled);

    c.NodeImage = 1;
    auto t = TreePopupStates(c);
    EXPECT_TRUE(stateOf(t, "actSession").Visible);
    EXPECT_FALSE(stateOf(t, "actLogon").Visible);
    EXPECT_TRUE(stateOf(t, "actDBExport").Visible);
    c.NodeImage = 3;
    t = TreePopupStates(c);
    EXPECT_FALSE(stateOf(t, "actSession").Visible);
    EXPECT_TRUE(stateOf(t, "actLogon").Visible);
}

TEST(ObjectList, NewObjectActionsFollowTheButtons)
{
    const QList<TvnNewAction> actions = NewObjectActions();
    ASSERT_EQ(actions.size(), 22);
    EXPECT_EQ(actions.first().Name, u"actNewTable"_qs);
    EXPECT_EQ(actions.first().Caption, u"テーブル(&T)"_qs);
    EXPECT_EQ(actions.first().Kind, 45);
    EXPECT_EQ(actions.last().Name, u"actNewConst"_qs);
    EXPECT_EQ(actions.last().Caption, u"制約(&N)"_qs);
    QSet<QChar> keys;
    for (const TvnNewAction &a : actions)
        keys.insert(a.Caption.at(a.Caption.indexOf(u'&') + 1));
    EXPECT_EQ(keys.size(), 22);
}
