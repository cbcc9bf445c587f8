// Script writers and source backups without a window: path components from
// names out of the database, the script-name table setting, the GRANT
// statements of an object, the backup numbering, and what the connection
// window passes to an editor of each kind.
#include "main/vnfactory.h"
#include "main/vnobjact.h"
#include "main/vnscript.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

// Checks, without opening a window, the plain helpers behind script writing: cleaning names into
// path components and joining them under an output folder, checking and quoting the script-name
// table, numbering clashing script paths within one run, building GRANT statements, writing lines
// with CRLF, picking the next source backup name, and mapping an object kind to an editor class
// and its arguments. Each test feeds literal inputs and compares exact outputs, so a change in any
// helper's format shows up as a mismatch. Only two tests touch the disk, and both use a temporary
// folder.
TEST(ScriptPaths, ComponentsAreCleaned)
{
    // The cases show the cleaning rule. Slashes, backslashes, double quotes, control characters
    // and : * ? < > | are dropped. Spaces, apostrophes and non-ASCII letters are kept. A result
    // that is ".", ".." or empty becomes "_". Dots inside a longer result stay, so
    // "../../etc/passwd" becomes "....etcpasswd", which no longer refers to a parent folder.
    struct
    {
        const char *name, *component;
    } cases[] = {
        {"EMP", "EMP"},
        {"PACKAGE BODY", "PACKAGE BODY"},
        {"A/B", "AB"},
        {"..", "_"},
        {".", "_"},
        {"../../etc/passwd", "....etcpasswd"},
        {"a\\b", "ab"},
        {"\"Quoted\"", "Quoted"},
        {"O'BRIEN", "O'BRIEN"},
        {"社員/一覧", "社員一覧"},
        {"tab\there\n", "tabhere"},
        {"", "_"},
        {"///", "_"},
        {"a:b*c?d<e>f|g", "abcdefg"},
    };
    // Streaming the input name into each expectation reports which case failed, since all of them
    // run in one loop.
    for (const auto &c : cases)
        EXPECT_EQ(CleanPathComponent(QString::fromUtf8(c.name)), QString::fromUtf8(c.component))
            << c.name;
}

TEST(ScriptPaths, PathStaysUnderTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The trailing slash on root lets each expected path be written as root plus the relative
    // part.
    const QString root = dir.path() + u"/out/"_qs;
    ASSERT_TRUE(QDir().mkpath(root));
    EXPECT_EQ(PathUnder(root, {u"SCOTT"_qs, u"PACKAGE BODY"_qs, u"P.SQL"_qs}),
              root + u"SCOTT/PACKAGE BODY/P.SQL"_qs);
    // Each component is cleaned before joining: ".." becomes "_" and "../x" becomes "..x", so the
    // result stays under root.
    EXPECT_EQ(PathUnder(root, {u".."_qs, u"../x"_qs}), root + u"_/..x"_qs);
    // A folder given without a trailing slash gets exactly one separator added before the
    // component.
    EXPECT_EQ(PathUnder(dir.path() + u"/out"_qs, {u"社員"_qs}), dir.path() + u"/out/社員"_qs);

    // A folder inside that is a link to elsewhere does not count as inside.
    const QString outside = dir.path() + u"/elsewhere"_qs;
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, root + u"LINKED"_qs));
    // The joined text does lie under root, but its LINKED component is a link leading to
    // elsewhere, so PathUnder throws EPathOutside.
    EXPECT_THROW(PathUnder(root, {u"LINKED"_qs, u"A.SQL"_qs}), EPathOutside);
    // A folder itself reached through a link is fine.
    ASSERT_TRUE(QFile::link(root, dir.path() + u"/alias"_qs));
    // Here alias itself is the link, and it resolves to root, so A.SQL still lands inside the
    // folder it was asked for.
    EXPECT_NO_THROW(PathUnder(dir.path() + u"/alias/"_qs, {u"A.SQL"_qs}));
}

TEST(ScriptNameTable, OnlyTableNamesAreAccepted)
{
    // A null quoted value means the setting is refused and QuotedScriptNameTable returns no value.
    // An accepted value comes back trimmed and upper-cased, with at most two dot-separated parts.
    // The reserved word TABLE is put in double quotes. Unquoted parts are checked character by
    // character: 1ABC, the empty part after "SCOTT." and the non-ASCII 社員 are refused, while $ and
    // # pass, as in A$B#1. A quoted part must be non-empty and closed, with nothing after its
    // closing quote, and it may hold a doubled quote.
    struct
    {
        const char *value;
        const char *quoted; // nullptr: refused
    } cases[] = {
        {"SCRIPTS", "SCRIPTS"},
        {"scott.scripts", "SCOTT.SCRIPTS"},
        {" SCRIPT_NAMES ", "SCRIPT_NAMES"},
        {"A$B#1", "A$B#1"},
        {"TABLE", "\"TABLE\""},
        {"a.b.c", nullptr},
        {"SCRIPTS WHERE 1=1 --", nullptr},
        {"X; DROP TABLE Y", nullptr},
        // A part in double quotes is the name as the dictionary holds it.
        {"\"Scripts\"", "\"Scripts\""},
        {"SCOTT.\"names4\"", "SCOTT.\"names4\""},
        {"\"a\"\"b\".T", "\"a\"\"b\".T"},
        {"\"\"", nullptr},
        {"\"x\"y", nullptr},
        {"\"open", nullptr},
        {"1ABC", nullptr},
        {"SCOTT.", nullptr},
        {"", nullptr},
        {"社員", nullptr},
    };
    for (const auto &c : cases) {
        const auto q = QuotedScriptNameTable(QString::fromUtf8(c.value));
        // value_or supplies "-", so a refusal where a name was expected fails the comparison
        // instead of throwing.
        if (!c.quoted)
            EXPECT_FALSE(q.has_value()) << c.value;
        else
            EXPECT_EQ(q.value_or(u"-"_qs), QString::fromUtf8(c.quoted)) << c.value;
    }
    // The table name is the only part placed in the statement text as given; owner, object name
    // and type are bind variables.
    EXPECT_EQ(ScriptNameQuery(u"SCRIPTS"_qs),
              u"SELECT SCRIPT_NAME FROM SCRIPTS WHERE OWNER = :OWNER AND OBJECT_NAME = :OBJECT_NAME "
              "AND OBJECT_TYPE = :OBJECT_TYPE"_qs);
    // Lines are SERVER=TABLE settings, and a line without "=" is skipped. The server is matched
    // without regard to case, so DEMO finds demo and orcl finds ORCL.
    const QStringList lines{u"ORCL=SCRIPTS"_qs, u"garbage"_qs, u"demo=OTHER"_qs};
    EXPECT_EQ(ScriptNameTableFor(lines, u"DEMO"_qs), u"OTHER"_qs);
    EXPECT_EQ(ScriptNameTableFor(lines, u"orcl"_qs), u"SCRIPTS"_qs);
    // A server with no line yields an empty string, not a default table.
    EXPECT_TRUE(ScriptNameTableFor(lines, u"TEST"_qs).isEmpty());
}

TEST(ScriptPaths, ARunGivesEveryObjectAFileOfItsOwn)
{
    // used collects every path handed out in this run and is shared by all cases, so their order
    // matters.
    QSet<QString> used;
    struct
    {
        const char *wanted, *given;
    } cases[] = {
        {"/out/AB.SQL", "/out/AB.SQL"},
        {"/out/AB.SQL", "/out/AB_2.SQL"},
        // Names that differ in case only are one file on Windows.
        {"/out/ab.SQL", "/out/ab_3.SQL"},
        {"/out/Mixed.SQL", "/out/Mixed.SQL"},
        {"/out/Mixed.SQL", "/out/Mixed_2.SQL"},
        {"/out/sub/AB.SQL", "/out/sub/AB.SQL"},
        {"/out/AB_2.SQL", "/out/AB_2_2.SQL"},
    };
    // Trace: the second /out/AB.SQL becomes AB_2. Then /out/ab.SQL clashes without regard to case,
    // so it goes on to ab_3. Mixed starts again at _2, and a different folder is no clash. A
    // wanted AB_2.SQL was already given out, so it gets its own suffix as AB_2_2.
    for (const auto &c : cases)
        EXPECT_EQ(DistinctScriptPath(QString::fromUtf8(c.wanted), used), QString::fromUtf8(c.given)) << c.wanted;
}

TEST(GrantScript, StatementsAndQualification)
{
    // With the DBA view (true) the owner column is OWNER, while the ALL view calls it
    // TABLE_SCHEMA. RPAD pads or cuts the privilege to ten characters.
    EXPECT_EQ(GrantScriptQuery(true),
              u"SELECT GRANTEE, RPAD(PRIVILEGE, 10), GRANTABLE, TABLE_NAME FROM DBA_TAB_PRIVS WHERE "
              "OWNER = :OWNER AND TABLE_NAME = :NAME ORDER BY 1, 2, 3"_qs);
    EXPECT_EQ(GrantScriptQuery(false),
              u"SELECT GRANTEE, RPAD(PRIVILEGE, 10), GRANTABLE, TABLE_NAME FROM ALL_TAB_PRIVS WHERE "
              "TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME ORDER BY 1, 2, 3"_qs);
    // The privileges arrive as RPAD leaves them. QUERY REWR and ON COMMIT are expanded back to
    // their full names, and trailing blanks go. YES in GRANTABLE adds WITH GRANT OPTION. The
    // grantee "app user" is double-quoted.
    const QList<TvnGrantRow> rows = {
        {u"HR"_qs, u"QUERY REWR"_qs, u"NO"_qs, u"MV1"_qs},
        {u"HR"_qs, u"ON COMMIT "_qs, u"NO"_qs, u"MV1"_qs},
        {u"PUBLIC"_qs, u"SELECT    "_qs, u"YES"_qs, u"MV1"_qs},
        {u"app user"_qs, u"UPDATE    "_qs, u"NO"_qs, u"MV1"_qs},
    };
    // Each GRANT is followed by a "/" line of its own.
    const QStringList plain = {
        u"GRANT QUERY REWRITE ON MV1 TO HR"_qs,      u"/"_qs,
        u"GRANT ON COMMIT REFRESH ON MV1 TO HR"_qs,  u"/"_qs,
        u"GRANT SELECT ON MV1 TO PUBLIC WITH GRANT OPTION"_qs, u"/"_qs,
        u"GRANT UPDATE ON MV1 TO \"app user\""_qs,   u"/"_qs,
    };
    // The third and fourth arguments decide whether the owner prefixes the object. The cases trace
    // this: no prefix with 2 or 1 when the user is the owner SCOTT, and none with 3 for HR. There
    // is a prefix with 1 for HR, and with 0 even for SCOTT.
    EXPECT_EQ(GrantScriptLines(rows, u"SCOTT"_qs, 2, u"SCOTT"_qs), plain);
    EXPECT_EQ(GrantScriptLines(rows, u"SCOTT"_qs, 1, u"SCOTT"_qs), plain);
    EXPECT_EQ(GrantScriptLines(rows, u"SCOTT"_qs, 3, u"HR"_qs), plain);
    const QStringList qualified = GrantScriptLines(rows, u"SCOTT"_qs, 1, u"HR"_qs);
    EXPECT_EQ(qualified[0], u"GRANT QUERY REWRITE ON SCOTT.MV1 TO HR"_qs);
    // Index 4 is the third GRANT, since every statement is followed by its "/" line.
    EXPECT_EQ(GrantScriptLines(rows, u"SCOTT"_qs, 0, u"SCOTT"_qs)[4],
              u"GRANT SELECT ON SCOTT.MV1 TO PUBLIC WITH GRANT OPTION"_qs);
    // Owner and object that are not plain upper-case names are each double-quoted on their own.
    EXPECT_EQ(GrantScriptLines({{u"HR"_qs, u"SELECT"_qs, u"NO"_qs, u"my table"_qs}},
                               u"Mixed"_qs, 0, u"HR"_qs)
                  .first(),
              u"GRANT SELECT ON \"Mixed\".\"my table\" TO HR"_qs);
    // No rows give no lines at all, not a lone "/".
    EXPECT_TRUE(GrantScriptLines({}, u"SCOTT"_qs, 0, u"SCOTT"_qs).isEmpty());
}

TEST(ScriptFiles, LinesEndWithCRLF)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The null last string still ends with its own CRLF, so the output ends in a blank line, and
    // no line ends in a bare LF.
    WriteScriptLines(buffer, {u"CREATE TABLE 社員 (A NUMBER)"_qs, u"/"_qs, QString()});
    EXPECT_EQ(buffer.data(), QByteArray("CREATE TABLE \xe7\xa4\xbe\xe5\x93\xa1 (A NUMBER)\r\n/\r\n\r\n"));
}

TEST(SourceBackups, NumberedWithoutLimit)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/SCOTT/PACKAGE BODY"_qs;
    ASSERT_TRUE(QDir().mkpath(folder));
    // touch creates an empty file; only the names present in the folder matter to BackupFileName.
    auto touch = [&](const QString &name) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // Without numbering the name is NAME.SQL; with numbering the count starts at _00.
    EXPECT_EQ(BackupFileName(folder, u"PKG"_qs, false), folder + u"/PKG.SQL"_qs);
    EXPECT_EQ(BackupFileName(folder, u"PKG"_qs, true), folder + u"/PKG_00.SQL"_qs);
    for (int i = 0; i < 5; ++i)
        touch(QStringLiteral("PKG_%1.SQL").arg(i, 2, 10, QLatin1Char('0')));
    // A trailing slash on the folder gives the same result; with _00 to _04 present the next is
    // _05.
    EXPECT_EQ(BackupFileName(folder + u'/', u"PKG"_qs, true), folder + u"/PKG_05.SQL"_qs);
    for (int i = 5; i < 100; ++i)
        touch(QStringLiteral("PKG_%1.SQL").arg(i, 2, 10, QLatin1Char('0')));
    // The number is padded to two digits but not capped: after _99 comes _100, then _101.
    EXPECT_EQ(BackupFileName(folder, u"PKG"_qs, true), folder + u"/PKG_100.SQL"_qs);
    touch(u"PKG_100.SQL"_qs);
    EXPECT_EQ(BackupFileName(folder, u"PKG"_qs, true), folder + u"/PKG_101.SQL"_qs);
    // Another object's copies do not count.
    EXPECT_EQ(BackupFileName(folder, u"PKG2"_qs, true), folder + u"/PKG2_00.SQL"_qs);
}

TEST(EditorFactory, ArgumentsPerKind)
{
    // A partition opens its table or index, named by the caller; a dot in
    // that name is the name's own.
    TvnWindowArgs a = EditorArgs(73, u"SCOTT"_qs, u"SALES.2024"_qs, 2, 500);
    EXPECT_EQ(EditorClassForKind(73), u"TfrmTable"_qs);
    EXPECT_EQ(a.Name, u"SALES.2024"_qs);
    EXPECT_EQ(a.Owner, u"SCOTT"_qs);
    // The row limit of 500 is dropped to 0 for this kind, while the page is passed through.
    EXPECT_EQ(a.RowLimit, 0);
    EXPECT_EQ(a.Page, 2);
    a = EditorArgs(74, u"SCOTT"_qs, u"IX1"_qs, 0, 0);
    EXPECT_EQ(EditorClassForKind(74), u"TfrmIndex"_qs);
    EXPECT_EQ(a.Name, u"IX1"_qs);

    // The row limit passes through for kinds 45, 47 and 61, is 0 for 46, and kind 66 gets page 0
    // whatever page was asked.
    a = EditorArgs(45, u"SCOTT"_qs, u"EMP"_qs, 2, 500);
    EXPECT_EQ(a.RowLimit, 500);
    EXPECT_FALSE(a.New);
    EXPECT_EQ(EditorArgs(47, u"S"_qs, u"V"_qs, 2, 7).RowLimit, 7);
    EXPECT_EQ(EditorArgs(61, u"S"_qs, u"M"_qs, 2, 7).RowLimit, 7);
    EXPECT_EQ(EditorArgs(46, u"S"_qs, u"I"_qs, 2, 7).RowLimit, 0);
    EXPECT_EQ(EditorArgs(66, u"S"_qs, u"C"_qs, 1, 0).Page, 0);
    // For kinds 3 and 97 the owner is left empty. Kind 3 keeps the page, while kind 97 gets page
    // 0.
    a = EditorArgs(3, u"SCOTT"_qs, u"HR"_qs, 1, 0);
    EXPECT_EQ(EditorClassForKind(3), u"TfrmUser"_qs);
    EXPECT_TRUE(a.Owner.isEmpty());
    EXPECT_EQ(a.Name, u"HR"_qs);
    EXPECT_EQ(a.Page, 1);
    a = EditorArgs(97, u"SCOTT"_qs, u"42"_qs, 1, 0);
    EXPECT_TRUE(a.Owner.isEmpty());
    EXPECT_EQ(a.Page, 0);
    // An empty name sets New, and the kind travels with the arguments.
    a = EditorArgs(58, u"SCOTT"_qs, QString(), 0, 0);
    EXPECT_TRUE(a.New);
    EXPECT_EQ(a.Kind, 58);
    EXPECT_EQ(EditorClassForKind(58), u"TfrmSeq"_qs);
    // Kinds without an editor give an empty class name.
    EXPECT_TRUE(EditorClassForKind(71).isEmpty());
    EXPECT_TRUE(EditorClassForKind(1).isEmpty());

    // The kinds are checked in both directions, including 255; kinds listed in neither loop are
    // not covered here.
    for (int kind : {49, 50, 62, 73, 74, 97, 1, 71, 255})
        EXPECT_FALSE(KindHasScript(kind)) << kind;
    for (int kind : {2, 3, 45, 46, 47, 48, 51, 56, 57, 58, 59, 60, 61, 63, 64, 65, 66, 67, 70, 72})
        EXPECT_TRUE(KindHasScript(kind)) << kind;
}
