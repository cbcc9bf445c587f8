/*
 * Turns the connection's settings into the object tree's shape and the object list's queries,
 * without touching widgets or the server. TreeKinds picks the kinds by option flags and server
 * version, and BuildTreeNodes lays users and kinds out in either order. ListTargetOf maps a
 * clicked node to a kind and an owner pattern; OwnerClause and NamePattern turn those into WHERE
 * fragments, and ObjectListQuery puts them into the SQL lines and column layout of the list. The
 * menu-state functions decide which actions are on and shown, from a context of counts and
 * optional callbacks.
 */
#include "main/vnobjlist.h"

#include "common/vnsub.h"
#include "main/vnsession.h"

#include <QSet>

namespace vn
{

namespace
{

// One row of the kind table. It holds the kind, the TvnOption flag that turns its tree node on,
// and the lowest server version that gets it (0 for any).
struct KindGate
{
    int kind;
    bool TvnOption::*setting;
    qint32 since;
};

// Order here is the order of TreeKinds' result, and so of the kind nodes. A kind with no row never
// gets a node.
const KindGate kKinds[] = {
    {45, &TvnOption::TypeTable, 0},        {46, &TvnOption::TypeIndex, 0},
    {47, &TvnOption::TypeView, 0},         {48, &TvnOption::TypeJavaS, 80100},
    {49, &TvnOption::TypeJavaC, 80100},    {50, &TvnOption::TypeJavaR, 80100},
    {51, &TvnOption::TypeProc, 0},         {52, &TvnOption::TypeFunc, 0},
    {53, &TvnOption::TypePack, 0},         {54, &TvnOption::TypePackB, 0},
    {55, &TvnOption::TypeType, 80000},     {56, &TvnOption::TypeTypeB, 80000},
    {57, &TvnOption::TypeTrigger, 0},      {58, &TvnOption::TypeSeq, 0},
    {59, &TvnOption::TypeCluster, 0},      {60, &TvnOption::TypeSynonym, 0},
    {61, &TvnOption::TypeMView, 0},        {62, &TvnOption::TypeMViewlog, 0},
    {63, &TvnOption::TypeRefresh, 0},      {64, &TvnOption::TypeDBLink, 0},
    {65, &TvnOption::TypeLibrary, 80000},  {66, &TvnOption::TypeConst, 0},
};

// PUBLIC is kept out of the sorted user list and added back as a node of its own.
const QString kPublic = QStringLiteral("PUBLIC");

// Mode 1 shows only the login user. Mode 2 shows the users in the filter, or every user when the
// filter is empty. Any other mode shows every user.
bool userShown(const QString &user, const TvnTreeInput &in)
{
    if (in.UserDisplayMode == 1 && user != in.LoginUser)
        return false;
    if (in.UserDisplayMode == 2 && !in.Filter.isEmpty() && !in.Filter.contains(user))
        return false;
    return true;
}

// The object-name caption is always put first, so Captions holds one more entry than the list
// passed in, and the widths must count that column. In generalColumns, six captions plus the name
// make seven, matching its seven widths.
TvnListColumns columns(const char *prefix, std::initializer_list<const char *> captions,
                       std::initializer_list<int> widths, std::initializer_list<int> right = {})
{
    TvnListColumns c;
    c.Prefix = QString::fromUtf8(prefix);
    c.Captions << u"オブジェクト名"_qs;
    for (const char *caption : captions)
        c.Captions << QString::fromUtf8(caption);
    c.Widths = widths;
    c.RightAligned = right;
    return c;
}

TvnListColumns generalColumns()
{
    return columns("SOURCE", {"所有者", "タイプ", "状態", "作成日時", "更新日時", "コメント"},
                   {200, 100, 140, 50, 160, 160, 200});
}

// The owner is LIKE-compared only where the clause comes from the window;
// every literal goes through the one quoting helper.
QString like(const QString &pattern)
{
    return u"LIKE"_qs + QuoteSQLString(pattern);
}

} // namespace

// A kind needs both its option flag and the version. Example: TypeJavaS set on a server at 80000
// leaves 48 out, since its gate is 80100.
QList<int> TreeKinds(const TvnOption &option, qint32 serverVersion)
{
    QList<int> out;
    for (const KindGate &g : kKinds)
        if (option.*(g.setting) && serverVersion >= g.since)
            out << g.kind;
    return out;
}

// Works on a copy of the users: PUBLIC is removed, then the rest are sorted. UserFirst moves the
// login user to the front only when the list holds it. The login user's node gets image 3 and
// other users get 2.
TvnTreeNodeDef BuildTreeNodes(const TvnTreeInput &in)
{
    TvnTreeNodeDef root{in.Server, 1, {}, false};
    QStringList users = in.Users;
    users.removeAll(kPublic);
    users.sort();
    if (in.UserFirst && users.removeAll(in.LoginUser) > 0)
        users.prepend(in.LoginUser);
    const bool publicInFilter = in.Filter.contains(kPublic);
    auto userNode = [&](const QString &user) {
        return TvnTreeNodeDef{user, user == in.LoginUser ? 3 : 2, {}, false};
    };

    if (in.TreeSort == 0) {
        // OpenUser is chosen only when it is listed and passes the display filter; otherwise the
        // login user is chosen. If that user is not shown either, no node ends up selected.
        const QString opened =
            !in.OpenUser.isEmpty() && users.contains(in.OpenUser) && userShown(in.OpenUser, in)
                ? in.OpenUser
                : in.LoginUser;
        bool selected = false;
        for (const QString &user : users) {
            if (!userShown(user, in))
                continue;
            TvnTreeNodeDef node = userNode(user);
            for (int kind : in.Kinds)
                node.Children.push_back({KindToObjectType(kind), kind, {}, false});
            // The flag keeps the selection on the first matching node, should the user list repeat
            // a name.
            if (user == opened && !selected) {
                node.Selected = true;
                selected = true;
            }
            root.Children.push_back(node);
        }
        // Mode 0 always adds PUBLIC, mode 2 only when the filter names it, and mode 1 never does.
        // PUBLIC gets only the synonym (60) and link (64) nodes, each when its setting is on.
        if (in.UserDisplayMode == 0 || (in.UserDisplayMode == 2 && publicInFilter)) {
            TvnTreeNodeDef pub{kPublic, 2, {}, false};
            if (in.ShowSynonyms)
                pub.Children.push_back({KindToObjectType(60), 60, {}, false});
            if (in.ShowDBLinks)
                pub.Children.push_back({KindToObjectType(64), 64, {}, false});
            root.Children.push_back(pub);
        }
    } else {
        // By kind, each kind node lists the shown users. The root is the selected node here, not a
        // user.
        for (int kind : in.Kinds) {
            TvnTreeNodeDef node{KindToObjectType(kind), kind, {}, false};
            for (const QString &user : users)
                if (userShown(user, in))
                    node.Children.push_back(userNode(user));
            // Public synonyms and links follow the filter alone.
            if ((kind == 60 || kind == 64) && publicInFilter)
                node.Children.push_back({kPublic, 2, {}, false});
            root.Children.push_back(node);
        }
        root.Selected = true;
    }
    return root;
}

// Picks the owner with the most objects, skipping the listed built-in accounts and the APEX_ and
// FLOWS_ prefixes. Zero counts never win, so the result is empty when no other owner has objects.
QString SchemaToOpen(const QList<QPair<QString, qint64>> &ownerCounts)
{
    // The accounts a database brings with it, whose objects are no user's work.
    static const QSet<QString> oracleOwn{
        u"SYS"_qs,         u"SYSTEM"_qs,   u"PUBLIC"_qs,      u"OUTLN"_qs,     u"DBSNMP"_qs,
        u"XDB"_qs,         u"MDSYS"_qs,    u"CTXSYS"_qs,      u"ORDSYS"_qs,    u"ORDPLUGINS"_qs,
        u"ORDDATA"_qs,     u"WMSYS"_qs,    u"EXFSYS"_qs,      u"OLAPSYS"_qs,   u"DMSYS"_qs,
        u"SYSMAN"_qs,      u"MGMT_VIEW"_qs, u"ANONYMOUS"_qs,  u"ORACLE_OCM"_qs, u"APPQOSSYS"_qs,
        u"DIP"_qs,         u"TSMSYS"_qs,   u"XS$NULL"_qs,     u"MDDATA"_qs,    u"OWBSYS"_qs,
        u"LBACSYS"_qs,     u"DVSYS"_qs,    u"AUDSYS"_qs,      u"OJVMSYS"_qs,   u"PERFSTAT"_qs,
        u"SI_INFORMTN_SCHEMA"_qs, u"SPATIAL_CSW_ADMIN_USR"_qs, u"SPATIAL_WFS_ADMIN_USR"_qs,
        u"GSMADMIN_INTERNAL"_qs, u"WK_TEST"_qs, u"WKSYS"_qs, u"WKPROXY"_qs, u"SYSBACKUP"_qs,
        u"SYSDG"_qs, u"SYSKM"_qs, u"DBSFWUSER"_qs, u"REMOTE_SCHEDULER_AGENT"_qs};
    QString best;
    qint64 most = 0;
    for (const auto &[owner, count] : ownerCounts) {
        if (oracleOwn.contains(owner) || owner.startsWith(u"APEX_"_qs) ||
            owner.startsWith(u"FLOWS_"_qs))
            continue;
        // Ties go to the alphabetically smaller name. Example: (HR,12), (APP,12), (SYS,900) → SYS
        // is skipped, HR is taken, then APP replaces it.
        if (count > most || (count == most && count > 0 && owner < best)) {
            best = owner;
            most = count;
        }
    }
    return best;
}

// Splits on LF and drops a trailing CR and empty lines. Example: "HR\r\nAPP\r\n\r\n" → [HR, APP].
QStringList FilterUsers(const QString &schemaValue)
{
    QStringList out;
    for (QString line : schemaValue.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

// A target with Show false comes back when the level's display is off, or for levels past 2.
// Example: tree by kind, node SCOTT under TABLE at level 2 → Kind TABLE, Owner SCOTT. At level 0
// or 1, every owner means only the login user in mode 1, else "%".
TvnListTarget ListTargetOf(int level, const QString &text, const QString &parentText,
                           int treeSort, bool showLevel0, bool showLevel1, int userDisplayMode,
                           const QString &loginUser)
{
    TvnListTarget t;
    const QString everyOwner = userDisplayMode == 1 ? loginUser : u"%"_qs;
    switch (level) {
    case 0:
        if (!showLevel0)
            return t;
        t.Kind = u"%"_qs;
        t.Owner = everyOwner;
        break;
    case 1:
        if (!showLevel1)
            return t;
        if (treeSort == 0) {
            t.Kind = u"%"_qs;
            t.Owner = text;
        } else {
            t.Kind = text;
            t.Owner = everyOwner;
        }
        break;
    case 2:
        t.Kind = treeSort == 0 ? text : parentText;
        t.Owner = treeSort == 0 ? parentText : text;
        break;
    default:
        return t;
    }
    t.Show = true;
    return t;
}

// Only the every-owner pattern, in mode 2 with a non-empty filter, becomes a list. Example: "%"
// with filter [HR, APP] → IN with both quoted names. Anything else is compared with LIKE against
// the quoted owner.
QString OwnerClause(const QString &owner, int userDisplayMode, const QStringList &filter)
{
    if (owner == u"%"_qs && userDisplayMode == 2 && !filter.isEmpty()) {
        QStringList quoted;
        for (const QString &user : filter)
            quoted << QuoteSQLString(user);
        return u"IN ("_qs + quoted.join(u',') + u')';
    }
    return u"LIKE "_qs + QuoteSQLString(owner);
}

// Empty input matches everything. With findAuto, text that holds no % is wrapped: "EMP" → "%EMP%",
// while "EMP%" stays as given.
QString NamePattern(const QString &findText, bool findAuto)
{
    const QString text = TrimBlanks(findText);
    if (text.isEmpty())
        return u"%"_qs;
    if (findAuto && !text.contains(u'%'))
        return u'%' + text + u'%';
    return text;
}

// With TreeData, tables, indexes, triggers, sequences, clusters and synonyms read their own
// dictionary views. Materialized views, their logs, refresh groups, links and constraints always
// do. Everything else goes through ALL_OBJECTS with NameFields set. C and P arrive already quoted,
// and later entries of Lines continue the first one's WHERE.
TvnObjectQuery ObjectListQuery(const TvnObjectQueryInput &in)
{
    const QString &K = in.Kind;
    const QString &C = in.OwnerClause;
    const QString P = like(in.Pattern);
    const qint32 V = in.ServerVersion;
    TvnObjectQuery q;
    QStringList &L = q.Lines;

    if (in.TreeData && K == u"TABLE"_qs) {
        L << u"SELECT 'TABLE', B.TABLE_NAME, B.OWNER, 'TABLE', B.TABLESPACE_NAME, B.PCT_FREE, "
             "B.PCT_USED, B.NUM_ROWS, B.AVG_ROW_LEN, B.BACKED_UP, C.COMMENTS FROM ALL_TABLES B, "
             "ALL_TAB_COMMENTS C WHERE B.OWNER = C.OWNER AND B.TABLE_NAME = C.TABLE_NAME AND "
             "B.OWNER "_qs + C + u" AND B.TABLE_NAME "_qs + P;
        // From 100000, tables in the recycle bin still appear in ALL_TABLES, so the DROPPED flag
        // keeps them out.
        if (V >= 100000)
            L << u"AND B.DROPPED <> 'YES'"_qs;
        q.Columns = columns("TABLE",
                            {"所有者", "タイプ", "表領域名", "空き領域", "使用領域", "行数", "REC長",
                             "バックアップ", "コメント"},
                            {200, 100, 140, 100, 70, 70, 80, 60, 100, 200}, {4, 5, 6, 7});
        return q;
    }
    if (in.TreeData && K == u"INDEX"_qs) {
        L << u"SELECT 'INDEX', INDEX_NAME, OWNER, 'INDEX', TABLE_NAME, TABLE_OWNER, TABLE_TYPE, "
             "TABLESPACE_NAME, STATUS FROM ALL_INDEXES WHERE OWNER "_qs + C +
                 u" AND INDEX_NAME "_qs + P;
        q.Columns = columns("INDEX",
                            {"所有者", "タイプ", "テーブル名", "テーブル所有者", "テーブルタイプ",
                             "表領域名", "状態"},
                            {200, 100, 140, 200, 110, 110, 100, 50});
        return q;
    }
    if (in.TreeData && K == u"TRIGGER"_qs) {
        L << u"SELECT 'TRIGGER', TRIGGER_NAME, OWNER, 'TRIGGER', TRIGGER_TYPE, TRIGGERING_EVENT, "
             "TABLE_NAME, TABLE_OWNER, STATUS FROM ALL_TRIGGERS WHERE OWNER "_qs + C +
                 u" AND TRIGGER_NAME "_qs + P;
        q.Columns = columns("TRIGGER",
                            {"所有者", "タイプ", "トリガータイプ", "イベント", "テーブル名",
                             "テーブル所有者", "使用"},
                            {200, 100, 140, 110, 100, 100, 110, 80});
        return q;
    }
    if (in.TreeData && K == u"SEQUENCE"_qs) {
        L << u"SELECT 'SEQUENCE', SEQUENCE_NAME, SEQUENCE_OWNER, 'SEQUENCE', LAST_NUMBER, "
             "MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE FROM "
             "ALL_SEQUENCES WHERE SEQUENCE_OWNER "_qs + C + u" AND SEQUENCE_NAME "_qs + P;
        q.Columns = columns("SEQUENCE",
                            {"所有者", "タイプ", "最終番号", "最小値", "最大値", "増分", "サイクル",
                             "順序生成", "キャッシュ"},
                            {200, 100, 140, 70, 60, 60, 50, 100, 100, 100}, {3, 4, 5, 6});
        return q;
    }
    if (in.TreeData && K == u"CLUSTER"_qs) {
        L << u"SELECT 'CLUSTER', CLUSTER_NAME, OWNER, 'CLUSTER', CLUSTER_TYPE, TABLESPACE_NAME, "
             "PCT_FREE, PCT_USED FROM ALL_CLUSTERS WHERE OWNER "_qs + C +
                 u" AND CLUSTER_NAME "_qs + P;
        q.Columns = columns("CLUSTER",
                            {"所有者", "タイプ", "クラスタタイプ", "表領域名", "空き領域",
                             "使用領域"},
                            {200, 100, 140, 110, 100, 70, 70}, {5, 6});
        return q;
    }
    if (in.TreeData && K == u"SYNONYM"_qs) {
        // A DBA reads the DBA_ view and so sees every owner's synonyms, not just those visible to
        // the account.
        L << u"SELECT 'SYNONYM', SYNONYM_NAME, OWNER, 'SYNONYM', TABLE_NAME, TABLE_OWNER, DB_LINK "
             "FROM "_qs + (in.IsDBA ? u"DBA_SYNONYMS"_qs : u"ALL_SYNONYMS"_qs) + u" WHERE OWNER "_qs +
                 C + u" AND SYNONYM_NAME "_qs + P;
        q.Columns = columns("SYNONYM",
                            {"所有者", "タイプ", "テーブル名", "テーブル所有者", "ＤＢリンク"},
                            {200, 100, 140, 200, 110, 100});
        return q;
    }
    if (K == u"MATERIALIZED VIEW"_qs) {
        L << u"SELECT 'MATERIALIZED VIEW', MVIEW_NAME, OWNER, 'MATERIALIZED VIEW', UPDATABLE, "
             "REFRESH_MODE, REFRESH_METHOD, LAST_REFRESH_DATE FROM ALL_MVIEWS WHERE OWNER "_qs +
                 C + u" AND MVIEW_NAME "_qs + P;
        q.Columns = columns("MATERIALIZED VIEW",
                            {"所有者", "タイプ", "変更可能", "更新属性", "更新方法", "更新日"},
                            {200, 100, 140, 90, 140, 140, 160});
        return q;
    }
    if (K == u"MATERIALIZED VIEW LOG"_qs) {
        L << u"SELECT 'MATERIALIZED VIEW LOG', MASTER, LOG_OWNER, 'MATERIALIZED VIEW LOG', "
             "LOG_TABLE FROM "_qs + (in.IsDBA ? u"DBA_MVIEW_LOGS"_qs : u"USER_MVIEW_LOGS"_qs) +
                 u" WHERE LOG_OWNER "_qs + C + u" AND MASTER "_qs + P;
        q.Columns = columns("MATERIALIZED VIEW LOG", {"所有者", "タイプ", "ログテーブル名"},
                            {200, 100, 140, 200});
        return q;
    }
    if (K == u"REFRESH GROUP"_qs) {
        L << u"SELECT 'REFRESH GROUP', RNAME, ROWNER, 'REFRESH GROUP', NEXT_DATE, INTERVAL FROM "
             "ALL_REFRESH WHERE ROWNER "_qs + C + u" AND RNAME "_qs + P;
        q.Columns = columns("REFRESHGROUP", {"所有者", "タイプ", "次回更新日", "間隔"},
                            {200, 100, 140, 200, 140});
        return q;
    }
    if (K == u"DATABASE LINK"_qs) {
        L << u"SELECT 'DATABASE LINK', DB_LINK, OWNER, 'DATABASE LINK', USERNAME, HOST, CREATED "
             "FROM "_qs + (in.IsDBA ? u"DBA_DB_LINKS"_qs : u"ALL_DB_LINKS"_qs) + u" WHERE OWNER "_qs +
                 C + u" AND DB_LINK "_qs + P;
        q.Columns = columns("DATABASELINK",
                            {"所有者", "タイプ", "ユーザーＩＤ", "接続先名", "作成日"},
                            {200, 100, 140, 200, 200, 160});
        return q;
    }
    if (K == u"CONSTRAINT"_qs) {
        // From 100000 the join to ALL_TABLES drops constraints whose table sits in the recycle
        // bin.
        if (V < 100000)
            L << u"SELECT 'CONSTRAINT', CONSTRAINT_NAME, OWNER, 'CONSTRAINT', CONSTRAINT_TYPE, "
                 "TABLE_NAME, STATUS FROM ALL_CONSTRAINTS WHERE OWNER "_qs + C +
                     u" AND CONSTRAINT_NAME "_qs + P;
        else
            L << u"SELECT 'CONSTRAINT', C.CONSTRAINT_NAME, C.OWNER, 'CONSTRAINT', "
                 "C.CONSTRAINT_TYPE, C.TABLE_NAME, C.STATUS FROM ALL_TABLES B, ALL_CONSTRAINTS C "
                 "WHERE C.OWNER "_qs + C + u" AND C.CONSTRAINT_NAME "_qs + P +
                     u" AND C.OWNER = B.OWNER AND C.TABLE_NAME = B.TABLE_NAME AND B.DROPPED <> "
                     "'YES'"_qs;
        q.Columns = columns("CONSTRAINT",
                            {"所有者", "タイプ", "制約タイプ", "テーブル名", "状態"},
                            {200, 100, 140, 90, 110, 70});
        return q;
    }

    // The general query over ALL_OBJECTS; from 8.0 partitions show as
    // table "." partition.
    const QString N = SelectByVersion(
        80000, V, 0,
        u"OBJECT_NAME || DECODE(SUBOBJECT_NAME , NULL, NULL, '.' || SUBOBJECT_NAME) OBJECT_NAME, "_qs,
        u"OBJECT_NAME, "_qs);
    // The change time is the later of LAST_DDL_TIME and TIMESTAMP. An all-zero TIMESTAMP text is
    // swapped for LAST_DDL_TIME's own text first, so TO_DATE always gets a parsable value.
    const QString T =
        u"CREATED, GREATEST(LAST_DDL_TIME, TO_DATE(DECODE(TIMESTAMP, '0000-00-00:00:00:00', "
        "TO_CHAR(LAST_DDL_TIME, 'YYYY-MM-DD:HH24:MI:SS'), TIMESTAMP), 'yyyy-mm-dd:hh24:mi:ss')) "_qs;
    // The object's and the partition's names on their own, after the shown
    // fields: the caption is no name to act on.
    const QString names = SelectByVersion(80000, V, 0, u", OBJECT_NAME, SUBOBJECT_NAME "_qs,
                                          u", OBJECT_NAME, NULL "_qs);
    // A DBA filters against the whole recycle bin; other accounts against their own.
    const QString bin = in.IsDBA ? u"DBA_RECYCLEBIN"_qs : u"USER_RECYCLEBIN"_qs;
    q.Columns = generalColumns();
    q.NameFields = true;
    // Tables and views join their comments. They are also the only general query with a tenth
    // column, and no UNION follows.
    if (K == u"TABLE"_qs || K == u"VIEW"_qs) {
        const QString BN = SelectByVersion(80000, V, 0,
                                           u"B.OBJECT_NAME || DECODE(B.SUBOBJECT_NAME , NULL, NULL, "
                                           "'.' || B.SUBOBJECT_NAME) OBJECT_NAME, "_qs,
                                           u"B.OBJECT_NAME, "_qs);
        L << u"SELECT B.OBJECT_TYPE, "_qs + BN +
                 u"B.OWNER, B.OBJECT_TYPE, DECODE(B.STATUS, 'INVALID', '*', ' ') STATUS, "
                 "B.CREATED, GREATEST(B.LAST_DDL_TIME, TO_DATE(DECODE(B.TIMESTAMP, "
                 "'0000-00-00:00:00:00', TO_CHAR(B.LAST_DDL_TIME, 'YYYY-MM-DD:HH24:MI:SS'), "
                 "B.TIMESTAMP), 'yyyy-mm-dd:hh24:mi:ss')), C.COMMENTS"_qs +
                 SelectByVersion(80000, V, 0, u", B.OBJECT_NAME, B.SUBOBJECT_NAME "_qs,
                                 u", B.OBJECT_NAME, NULL "_qs) +
                 u"FROM ALL_OBJECTS B, "
                 "ALL_TAB_COMMENTS C WHERE B.OWNER = C.OWNER AND B.OBJECT_NAME = C.TABLE_NAME "
                 "AND B.OWNER "_qs + C + u" AND B.OBJECT_TYPE LIKE "_qs + QuoteSQLString(K) +
                 u" AND B.OBJECT_NAME "_qs + P;
        if (V >= 100000)
            L << u"AND B.OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM "_qs + bin + u')';
        return q;
    }
    // chopped(1) drops T's trailing blank, so the name fields' leading comma follows the change
    // time directly.
    const QString head = u"SELECT OBJECT_TYPE, "_qs + N +
                         u"OWNER, OBJECT_TYPE, DECODE(STATUS, 'INVALID', '*', ' ') STATUS, "_qs +
                         T.chopped(1) + names + u"FROM ALL_OBJECTS WHERE OWNER "_qs + C;
    if (K != u"%"_qs) {
        L << head + u" AND OBJECT_TYPE LIKE "_qs + QuoteSQLString(K) + u" AND OBJECT_NAME "_qs + P;
        // Indexes and triggers of a dropped table are hidden by the bin's object id and by name.
        if (V >= 100000 && (K == u"INDEX"_qs || K == u"TRIGGER"_qs))
            L << u"AND (OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM "_qs + bin +
                     u") AND OBJECT_NAME NOT IN (SELECT OBJECT_NAME FROM "_qs + bin + u"))"_qs;
        return q;
    }
    L << head + u" AND OBJECT_NAME "_qs + P;
    // Partitions and subpartitions of dropped tables are hidden through the partition views joined
    // on the bin's names. Only the DBA_ bin needs the owner condition, since USER_RECYCLEBIN is
    // the account's own.
    if (V >= 100000) {
        // The dropped tables' partitions keep their names in the recycle bin.
        const QString owner = in.IsDBA ? u" AND B.OWNER "_qs + C : u" "_qs;
        L << u"AND (OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM "_qs + bin +
                 u") AND OBJECT_NAME NOT IN (SELECT OBJECT_NAME FROM "_qs + bin +
                 u")) AND ((OBJECT_TYPE <> 'TABLE PARTITION' AND OBJECT_TYPE <> 'TABLE "
                 "SUBPARTITION') OR (OBJECT_TYPE = 'TABLE PARTITION' AND OBJECT_NAME NOT IN "
                 "(SELECT B.OBJECT_NAME FROM ALL_TAB_PARTITIONS A, "_qs +
                 bin + u" B WHERE  A.TABLE_NAME = B.OBJECT_NAME"_qs + owner +
                 u")) OR (OBJECT_TYPE = 'TABLE SUBPARTITION' AND OBJECT_NAME NOT IN (SELECT "
                 "B.OBJECT_NAME FROM ALL_TAB_SUBPARTITIONS A, "_qs +
                 bin + u" B WHERE  A.TABLE_NAME = B.OBJECT_NAME"_qs + owner + u")))"_qs;
    }
    // Links and refresh groups are padded to the general query's nine columns. Each gets a blank
    // status and its creation or next date twice, and its name with NULL partition fills the name
    // fields.
    L << u"UNION ALL"_qs
      << u"SELECT 'DATABASE LINK', DB_LINK, OWNER, 'DATABASE LINK', '  ', CREATED, CREATED, "
         "DB_LINK, NULL FROM "_qs +
             (in.IsDBA ? u"DBA_DB_LINKS"_qs : u"ALL_DB_LINKS"_qs) + u" WHERE OWNER "_qs + C +
             u" AND DB_LINK "_qs + P
      << u"UNION ALL"_qs
      << u"SELECT 'REFRESH GROUP', RNAME, ROWNER, 'REFRESH GROUP', '  ', NEXT_DATE, NEXT_DATE, "
         "RNAME, NULL FROM ALL_REFRESH WHERE ROWNER "_qs + C + u" AND RNAME "_qs + P;
    return q;
}

// RENAME takes no owner, so it only ever acts on the login user's objects. CanRenameInPlace
// enforces that.
QString RenameStatement(const QString &oldName, const QString &newName)
{
    return u"RENAME "_qs + QuoteIdentifier(oldName) + u" TO "_qs + QuoteIdentifier(newName);
}

// Each action is named from its button's name with the first three characters replaced by "act".
// Its caption is the hint without its first two characters plus the access key as "(&K)". The key
// table is read by button position.
QList<TvnNewAction> NewObjectActions()
{
    // One access key per kind, in the order of the new-object buttons.
    static const char keys[] = "TIVJCRPFKBYEGSLOMWHDAN";
    QList<TvnNewAction> out;
    int i = 0;
    for (const TvnNewObjectButton &b : NewObjectButtons()) {
        QString name = QString::fromLatin1(b.Name);
        name.replace(0, 3, u"act"_qs);
        const QString caption = QString::fromUtf8(b.Hint).mid(2) + u"(&"_qs + QChar::fromLatin1(keys[i++]) + u')';
        out.push_back({name, caption, b.Kind});
    }
    return out;
}

// Without HasEditor no kind counts as editable. A non-zero NewKind means the selected node stands
// for one kind, so actNew and mnuNew get opposite second flags.
std::vector<TvnControlState> ObjectMenuStates(const TvnObjectMenuContext &c)
{
    std::vector<TvnControlState> out;
    auto has = [&](int kind) { return c.HasEditor && c.HasEditor(kind); };
    const bool single = c.NewKind != 0;
    out.push_back({u"actNew"_qs, has(c.NewKind), single});
    out.push_back({u"mnuNew"_qs, true, !single});
    for (const TvnNewAction &a : NewObjectActions()) {
        // The same version gates as the kind table for Java (80100), and 80000 for kinds 55, 65
        // and 66.
        qint32 since = 0;
        if (a.Kind >= 48 && a.Kind <= 50)
            since = 80100;
        else if (a.Kind == 55 || a.Kind == 65 || a.Kind == 66)
            since = 80000;
        out.push_back({a.Name, c.Version >= since && has(a.Kind), true});
    }
    const bool any = c.SelectedCount > 0;
    // Unset: every window counts as present.
    auto window = [&](const char *cls) { return !c.HasWindow || c.HasWindow(QString::fromLatin1(cls)); };
    // These act on the selection and are on whenever anything is selected.
    for (const char *name : {"actOpen", "actOpenDefine", "actOpenSource", "actOpenData",
                             "actOpenDataTop", "actCompile", "actPrint", "actAnalyze", "actCopy",
                             "actDelete", "actAddWorkSpace"})
        out.push_back({QString::fromLatin1(name), any, true});
    // The actions that hand objects to windows of their own stay off while
    // those windows do not exist.
    const std::pair<const char *, const char *> tools[] = {
        {"actExec", "TfrmExecProc"},    {"actScript", "TfrmScriptOption"},
        {"actSynonym", "TfrmSynonym"},  {"actMatrix", "TfrmMatrix"},
        {"actGrant", "TfrmGrant"},      {"actExport", "TfrmExp"},
        {"actLoad", "TfrmLoader"},
    };
    for (const auto &[name, cls] : tools)
        out.push_back({QString::fromLatin1(name), any && window(cls), true});
    // Cross-reference needs any one of the editor windows to exist.
    bool anyEditor = false;
    for (const char *cls : {"TfrmTable", "TfrmView", "TfrmSource", "TfrmTrigger", "TfrmSeq"})
        anyEditor = anyEditor || window(cls);
    out.push_back({u"actCross"_qs, any && anyEditor, true});
    out.push_back({u"actGrep"_qs, true, true});
    out.push_back({u"actPaste"_qs, !c.CopyListEmpty, true});
    // The constraint switches get their second flag only on a constraint-kind node (66).
    out.push_back({u"actConstEnable"_qs, true, c.NodeImage == 66});
    out.push_back({u"actConstDisable"_qs, true, c.NodeImage == 66});
    // Comments apply when the first selected item is of kind 51 to 57 and the comment window
    // exists.
    out.push_back({u"actComment"_qs,
                   any && c.FirstSelectedKind >= 51 && c.FirstSelectedKind <= 57 && window("TfrmComment"),
                   true});
    return out;
}

// Login entries get their second flag on user nodes (image 2 or 3), the server tools only on the
// root (image 1), and the database export on either. Each is on when its window exists, or always
// when HasWindow is unset.
std::vector<TvnControlState> TreePopupStates(const TvnObjectMenuContext &c)
{
    std::vector<TvnControlState> out;
    auto window = [&](const char *cls) { return !c.HasWindow || c.HasWindow(QString::fromLatin1(cls)); };
    const bool user = c.NodeImage == 2 || c.NodeImage == 3;
    const bool root = c.NodeImage == 1;
    out.push_back({u"actLogon"_qs, true, user});
    out.push_back({u"sepLogon"_qs, true, user});
    const std::pair<const char *, const char *> tools[] = {
        {"actUser", "TfrmUserList"}, {"actStorage", "TfrmStorage"}, {"actSession", "TfrmSession"},
        {"actLock", "TfrmLock"},     {"actJob", "TfrmJobList"},     {"actDatabase", "TfrmDB"},
    };
    for (const auto &[name, cls] : tools)
        out.push_back({QString::fromLatin1(name), window(cls), root});
    out.push_back({u"actDBExport"_qs, window("TfrmExp"), root || user});
    return out;
}

// Only kinds 45, 47, 58 and 60 owned by the login user qualify, because RenameStatement names no
// owner.
bool CanRenameInPlace(int kind, const QString &owner, const QString &loginUser)
{
    return (kind == 45 || kind == 47 || kind == 58 || kind == 60) && owner == loginUser;
}

} // namespace vn
