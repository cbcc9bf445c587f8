// User commands and report definitions without a window: the order of the
// command menu, the envelope rules of both documents, what a command's
// markers become for crafted names and comments, and report sheet names.
#include "main/vnusercmd.h"

#include "access/dberrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QString sUsercmd(const char *text)
{
    return QString::fromUtf8(text);
}

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray command(const char *version, int seq, int shortcut, const char *sql = "SELECT 1 FROM DUAL")
{
    QByteArray v = version ? QByteArray(" VNDOC-VERSION=\"") + version + "\"" : QByteArray();
    return "<VNDOC" + v + "><USERCMD SEQ=\"" + QByteArray::number(seq) + "\" SHORTCUT=\"" +
           QByteArray::number(shortcut) + "\" DIALOG=\"0\" SQLWINDOW=\"0\" ERROR=\"1\"><SQL>" + sql +
           "</SQL></USERCMD></VNDOC>";
}

} // namespace

TEST(UserCommands, MenuOrderIsByNameThenExchangeSortOnSeq)
{
    QTemporaryDir dir;
    // By name A, b, C, D; SEQ 3, 1, 3, 2. The exchange sort leaves C before
    // A although both have SEQ 3.
    write(dir.filePath(u"A.cmd"_qs), command("2", 3, 0));
    write(dir.filePath(u"b.cmd"_qs), command("2", 1, 0));
    write(dir.filePath(u"C.cmd"_qs), command("2", 3, 0));
    write(dir.filePath(u"D.cmd"_qs), command("2", 2, 0));
    // Not commands: another extension and a folder named like one.
    write(dir.filePath(u"E.txt"_qs), command("2", 0, 0));
    QDir(dir.path()).mkdir(u"F.cmd"_qs);
    QStringList names;
    for (const TvnCommandEntry &e : ListUserCommands(dir.path()))
        names << e.Name;
    EXPECT_EQ(names, (QStringList{u"b"_qs, u"D"_qs, u"C"_qs, u"A"_qs}));
}

TEST(UserCommands, UnreadableDocumentsAreListedWithSeqZero)
{
    QTemporaryDir dir;
    write(dir.filePath(u"first.cmd"_qs), command("2", 5, 16384 + 0x4B));
    write(dir.filePath(u"broken.cmd"_qs), "<VNDOC><USERCMD SEQ=");
    write(dir.filePath(u"later.cmd"_qs), command("3", 1, 0));
    // A document without a version is listed with its SEQ and shortcut.
    write(dir.filePath(u"noversion.cmd"_qs), command(nullptr, 1, 8192 + 0x74));
    QMap<QString, TvnCommandEntry> byName;
    for (const TvnCommandEntry &e : ListUserCommands(dir.path()))
        byName[e.Name] = e;
    ASSERT_EQ(byName.size(), 4);
    EXPECT_EQ(byName[u"first"_qs].Seq, 5);
    EXPECT_EQ(ShortCutFromStored(byName[u"first"_qs].ShortCut), QKeySequence(u"Ctrl+K"_qs));
    EXPECT_EQ(byName[u"broken"_qs].Seq, 0);
    EXPECT_EQ(byName[u"later"_qs].Seq, 0);
    EXPECT_EQ(byName[u"noversion"_qs].Seq, 1);
    EXPECT_EQ(ShortCutFromStored(byName[u"noversion"_qs].ShortCut), QKeySequence(u"Shift+F5"_qs));
}

TEST(UserCommands, RunningRefusesWhatTheMenuListed)
{
    QTemporaryDir dir;
    struct
    {
        const char *file;
        QByteArray content;
    } refused[] = {
        {"noversion.cmd", command(nullptr, 1, 0)},
        {"later.cmd", command("2.5", 1, 0)},
        {"broken.cmd", "<VNDOC VNDOC-VERSION=\"2\"><USERCMD>"},
        {"root.cmd", "<OTHER VNDOC-VERSION=\"2\"><USERCMD/></OTHER>"},
    };
    for (const auto &r : refused) {
        write(dir.filePath(QString::fromLatin1(r.file)), r.content);
        EXPECT_THROW(LoadUserCommandFile(dir.filePath(QString::fromLatin1(r.file))), db::EAbort)
            << r.file;
    }
    EXPECT_THROW(LoadUserCommandFile(dir.filePath(u"missing.cmd"_qs)), db::EAbort);

    write(dir.filePath(u"ok.cmd"_qs),
          "<VNDOC VNDOC-VERSION=\"1\"><USERCMD><DIALOG>true</DIALOG><SQLWINDOW>0</SQLWINDOW>"
          "<ERROR>1</ERROR><SQL>DROP TABLE &amp;NAME</SQL></USERCMD></VNDOC>");
    const TvnUserCommand c = LoadUserCommandFile(dir.filePath(u"ok.cmd"_qs));
    EXPECT_TRUE(c.Dialog);
    EXPECT_FALSE(c.SQLWindow);
    EXPECT_TRUE(c.GoOnAfterError);
    EXPECT_EQ(c.SQL, u"DROP TABLE &NAME"_qs);
    // Without a command element the flags are off and there is no statement.
    write(dir.filePath(u"empty.cmd"_qs), "<VNDOC VNDOC-VERSION=\"2\"/>");
    const TvnUserCommand e = LoadUserCommandFile(dir.filePath(u"empty.cmd"_qs));
    EXPECT_FALSE(e.Dialog || e.SQLWindow || e.GoOnAfterError);
    EXPECT_TRUE(e.SQL.isEmpty());
}

TEST(UserCommands, MarkersBecomeSafeValues)
{
    // Caption, then owner, type and three more columns; the last one has no
    // marker.
    const QStringList sub{u"SCOTT"_qs, u"TABLE"_qs, u"O'Brien; DROP"_qs, u"x"_qs, u"last"_qs};
    struct
    {
        const char *caption;
        const char *sql;
        const char *expected;
    } cases[] = {
        {"EMP", "DROP TABLE &OWNER.&NAME", "DROP TABLE SCOTT.EMP"},
        {"EMP", "drop table &owner.&name", "drop table SCOTT.EMP"},
        {"EMP", "SELECT '&0', '&1', '&TYPE' FROM DUAL", "SELECT 'EMP', 'SCOTT', 'TABLE' FROM DUAL"},
        // A name that is not a plain identifier is quoted outside a literal
        // and has its quotes doubled inside one.
        {"X'Y", "ANALYZE TABLE &OWNER.&NAME COMPUTE STATISTICS",
         "ANALYZE TABLE SCOTT.\"X'Y\" COMPUTE STATISTICS"},
        {"X'Y", "SELECT * FROM ALL_OBJECTS WHERE OBJECT_NAME = '&NAME'",
         "SELECT * FROM ALL_OBJECTS WHERE OBJECT_NAME = 'X''Y'"},
        {"EMP; DROP", "DROP TABLE &NAME", "DROP TABLE \"EMP; DROP\""},
        {"A\"B", "SELECT * FROM \"&NAME\"", "SELECT * FROM \"A\"\"B\""},
        // A comment of the list inside a literal.
        {"EMP", "COMMENT ON TABLE &NAME IS '&3'", "COMMENT ON TABLE EMP IS 'O''Brien; DROP'"},
        // A literal that holds a doubled quote is still a literal after it.
        {"EMP", "SELECT 'it''s &3' FROM DUAL", "SELECT 'it''s O''Brien; DROP' FROM DUAL"},
        {"EMP", "SELECT &4 FROM DUAL", "SELECT x FROM DUAL"},
        // The last sub-item has no marker; an "&" that is no marker stays.
        {"EMP", "SELECT '&5 & &x' FROM DUAL", "SELECT '&5 & &x' FROM DUAL"},
        // Markers inside comments do not start literals.
        {"EMP", "-- it's &NAME\nSELECT 1 FROM DUAL", "-- it's EMP\nSELECT 1 FROM DUAL"},
        {"EMP", "/* it's */ SELECT '&NAME' FROM DUAL", "/* it's */ SELECT 'EMP' FROM DUAL"},
        // Inside a q-quote an apostrophe is itself: the value goes in as it
        // is, and the text after the q-quote is still read right.
        {"O'Neil", "SELECT q'[it's &NAME]' FROM DUAL", "SELECT q'[it's O'Neil]' FROM DUAL"},
        {"EMP", "SELECT q'[it's]', '&NAME' FROM DUAL", "SELECT q'[it's]', 'EMP' FROM DUAL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubstituteMarkers(sUsercmd(c.sql), sUsercmd(c.caption), sub), sUsercmd(c.expected)) << c.sql;
}

TEST(UserCommands, ValuesAreNeverReadAsMarkers)
{
    // A caption that looks like a marker stays as it is.
    const QStringList sub{u"SCOTT"_qs, u"TABLE"_qs};
    EXPECT_EQ(SubstituteMarkers(u"SELECT '&NAME' FROM DUAL"_qs, u"&OWNER"_qs, sub),
              u"SELECT '&OWNER' FROM DUAL"_qs);
}

TEST(UserCommands, HigherNumbersComeFirst)
{
    QStringList sub;
    for (int i = 0; i < 13; ++i)
        sub << u"v"_qs + QString::number(i);
    // Thirteen sub-items: "&12" is sub-item 11, not "&1" and a digit; "&13"
    // is beyond them, so its "&1" is taken.
    EXPECT_EQ(SubstituteMarkers(u"SELECT '&12', '&1', '&13' FROM DUAL"_qs, u"N"_qs, sub),
              u"SELECT 'v11', 'v0', 'v03' FROM DUAL"_qs);
    // Seven sub-items: "&6" is sub-item 5; nothing reaches sub-item 6.
    EXPECT_EQ(SubstituteMarkers(u"SELECT '&6', '&7' FROM DUAL"_qs, u"N"_qs, sub.mid(0, 7)),
              u"SELECT 'v5', '&7' FROM DUAL"_qs);
}

TEST(UserCommands, UnsafeValuesOutsideLiteralsAreRefused)
{
    // Each value could end or start a literal, a name or a comment, or end
    // the statement, were it put in as it stands.
    const char *const unsafe[] = {
        "a comment; with semicolon", "it's", "x -- the rest is gone", "x /* the rest",
        "x */ DROP TABLE T", "\"A\"", "1\nDROP TABLE T", "1\rDROP TABLE T",
    };
    for (const char *value : unsafe) {
        const QStringList sub{u"SCOTT"_qs, u"TABLE"_qs, sUsercmd(value), u"end"_qs};
        // Plainly in the text, in a line comment and in a block comment.
        for (const char *sql : {"SELECT &3 FROM DUAL", "SELECT 1 FROM DUAL -- &3",
                                "SELECT 1 /* &3 */ FROM DUAL"}) {
            try {
                SubstituteMarkers(sUsercmd(sql), u"EMP"_qs, sub);
                ADD_FAILURE() << sql << " with " << value << " was not refused";
            } catch (const EMarkerRefused &e) {
                EXPECT_TRUE(e.message().contains(u"EMP"_qs)) << e.what();
            }
        }
        // Inside a literal the same value is data.
        EXPECT_NO_THROW(SubstituteMarkers(u"SELECT '&3' FROM DUAL"_qs, u"EMP"_qs, sub)) << value;
    }
    // Only the closing pair of a q-quote, also one the value makes with the
    // text beside it, could end one; anything else goes in as it is.
    const struct
    {
        const char *sql;
        const char *value;
        const char *expected; // nullptr: refused
    } qQuotes[] = {
        {"SELECT q'[&3]' FROM DUAL", "x]' || 1", nullptr},
        {"SELECT q'[&3' ]' FROM DUAL", "x]", nullptr},
        {"SELECT q'[&3]' FROM DUAL", "'y]", "SELECT q'['y]]' FROM DUAL"},
        {"SELECT q'{&3}' FROM DUAL", "x]' || 1", "SELECT q'{x]' || 1}' FROM DUAL"},
    };
    for (const auto &c : qQuotes) {
        const QStringList sub{u"SCOTT"_qs, u"TABLE"_qs, sUsercmd(c.value), u"end"_qs};
        if (c.expected)
            EXPECT_EQ(SubstituteMarkers(sUsercmd(c.sql), u"EMP"_qs, sub), sUsercmd(c.expected)) << c.sql;
        else
            EXPECT_THROW(SubstituteMarkers(sUsercmd(c.sql), u"EMP"_qs, sub), EMarkerRefused) << c.sql;
    }
    const QStringList sub{u"SCOTT"_qs, u"TABLE"_qs, u"a - b / c * d"_qs, u"plain"_qs, u"end"_qs};
    EXPECT_EQ(SubstituteMarkers(u"SELECT &4, &3 FROM DUAL"_qs, u"EMP"_qs, sub),
              u"SELECT plain, a - b / c * d FROM DUAL"_qs);
}

// A value, even an empty one, must not join the characters beside its marker
// into a comment mark or a doubled quote that merges two literals or names.
TEST(UserCommands, ValuesThatJoinTheirNeighboursAreRefused)
{
    const struct
    {
        const char *sql, *value;
    } joins[] = {
        {"SELECT 1 -&3- 1 FROM DUAL", ""},      {"SELECT 1 /&3* x */ FROM DUAL", ""},
        {"SELECT 'a'&3'b' FROM DUAL", ""},      {"SELECT \"A\"&3\"B\" FROM DUAL", ""},
        // A name that needs quotes, right after a quoted name.
        {"SELECT \"A\"&1 FROM DUAL", "Mixed Case"},
    };
    for (const auto &j : joins) {
        const QStringList sub{sUsercmd(j.value), u"TABLE"_qs, sUsercmd(j.value), u"end"_qs};
        EXPECT_THROW(SubstituteMarkers(sUsercmd(j.sql), u"EMP"_qs, sub), EMarkerRefused)
            << j.sql << " with \"" << j.value << '"';
    }
    // Apart from its neighbours an empty value is harmless.
    EXPECT_EQ(SubstituteMarkers(u"SELECT 'a' &3 'b' FROM DUAL"_qs, u"EMP"_qs,
                                {u"SCOTT"_qs, u"TABLE"_qs, QString(), u"end"_qs}),
              u"SELECT 'a'  'b' FROM DUAL"_qs);
}

TEST(Reports, TagsFromTheDefinitions)
{
    QTemporaryDir dir;
    struct
    {
        const char *name;
        QByteArray content;
        int tag;
    } cases[] = {
        {"list", "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\"/></VNDOC>", 0},
        {"files", "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\"/></VNDOC>", 1},
        {"sheets", "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"VIEW\" OUTPUTTYPE=\"1\"/></VNDOC>", 2},
        {"unknown", "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"NOPE\" OUTPUTTYPE=\"1\"/></VNDOC>", 0},
        // A report without a version is refused here and runs as a list.
        {"noversion", "<VNDOC><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"1\"/></VNDOC>", 0},
        {"broken", "<VNDOC", 0},
    };
    for (const auto &c : cases)
        write(dir.filePath(QString::fromLatin1(c.name) + u".def"_qs), c.content);
    const QList<TvnReportEntry> list = ListReports(dir.path());
    QStringList names;
    for (const TvnReportEntry &e : list)
        names << e.Name;
    EXPECT_EQ(names, (QStringList{u"broken"_qs, u"files"_qs, u"list"_qs, u"noversion"_qs,
                                  u"sheets"_qs, u"unknown"_qs}));
    for (const auto &c : cases)
        for (const TvnReportEntry &e : list)
            if (e.Name == QString::fromLatin1(c.name))
                EXPECT_EQ(e.Tag, c.tag) << c.name;
}

TEST(Reports, ListDefinitionAndItsErrors)
{
    QTemporaryDir dir;
    write(dir.filePath(u"ok.def"_qs),
          sUsercmd("<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\" XLSFILE=\"list.xls\" BODYTOP=\"4\" "
            "BODYCOUNT=\"2\"><HEADER NAME=\"OBJECTTYPE\" ROW=\"1\" COL=\"2\"/>"
            "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/><BODY NAME=\"OBJECTNAME\" COL=\"2\"/>"
            "<BODY NAME=\"NOPE\" ROW=\"1\" COL=\"9\"/></XLSDEF></VNDOC>")
              .toUtf8());
    const TvnListDefinition d = ReadListDefinition(dir.filePath(u"ok.def"_qs));
    EXPECT_EQ(d.Template, u"list.xls"_qs);
    EXPECT_EQ(d.BodyTop, 4);
    EXPECT_EQ(d.BodyCount, 2);
    ASSERT_EQ(d.Header.size(), 1);
    EXPECT_EQ(d.Header[0].Item, 4);
    ASSERT_EQ(d.Body.size(), 3);
    EXPECT_EQ(d.Body[1].Item, 6);
    EXPECT_EQ(d.Body[1].Row, 0);
    EXPECT_EQ(d.Body[2].Item, 0);

    write(dir.filePath(u"nobody.def"_qs),
          "<VNDOC VNDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\" BODYTOP=\"4\"/></VNDOC>");
    write(dir.filePath(u"noversion.def"_qs),
          "<VNDOC><XLSDEF TYPE=\"OBJECT\" BODYTOP=\"4\" BODYCOUNT=\"1\"/></VNDOC>");
    write(dir.filePath(u"broken.def"_qs), "<VNDOC");
    struct
    {
        const char *file;
        EDocumentError::Kind kind;
        const char *text; // nullptr: any
    } errors[] = {
        {"nobody.def", EDocumentError::Malformed, nullptr},
        {"noversion.def", EDocumentError::Refused, UnsupportedVersionText},
        {"broken.def", EDocumentError::Malformed, UnknownFormatText},
    };
    for (const auto &e : errors) {
        try {
            ReadListDefinition(dir.filePath(QString::fromLatin1(e.file)));
            ADD_FAILURE() << e.file;
        } catch (const EDocumentError &x) {
            EXPECT_EQ(x.kind(), e.kind) << e.file;
            if (e.text)
                EXPECT_EQ(x.message(), sUsercmd(e.text)) << e.file;
        }
    }
}

TEST(Reports, TemplateFoundUnderTheOutputsExtension)
{
    QTemporaryDir dir;
    const QString defs = dir.path() + u"/xlsdef/"_qs;
    QDir().mkpath(defs);
    write(defs + u"list.xlsx"_qs, "x");
    EXPECT_EQ(ResolveTemplate(u"list.xls"_qs, defs, u"/out/a.xlsx"_qs), defs + u"list.xlsx"_qs);
    EXPECT_EQ(ResolveTemplate(u"other.xls"_qs, defs, u"/out/a.xlsx"_qs), defs + u"other.xls"_qs);
    EXPECT_EQ(ResolveTemplate(dir.path() + u"/t.xlsx"_qs, defs, u"/out/a.xlsx"_qs),
              dir.path() + u"/t.xlsx"_qs);
    EXPECT_TRUE(ResolveTemplate(u" "_qs, defs, u"/out/a.xlsx"_qs).isEmpty());
}

TEST(Reports, SheetNamesAreCutToCharactersAndUnique)
{
    const QString longJapanese = u"SCOTT."_qs + QString(40, QChar(0x8868)); // 表
    struct
    {
        QString text;
        QStringList taken;
        QString expected;
    } cases[] = {
        {u"SCOTT.EMP"_qs, {}, u"SCOTT.EMP"_qs},
        {longJapanese, {}, longJapanese.left(31)},
        {longJapanese, {longJapanese.left(31)}, longJapanese.left(29) + u"_2"_qs},
        {longJapanese, {longJapanese.left(31), longJapanese.left(29) + u"_2"_qs},
         longJapanese.left(29) + u"_3"_qs},
        {u"scott.emp"_qs, {u"SCOTT.EMP"_qs}, u"scott.emp_2"_qs},
        {u"A/B:C*D?[E]"_qs, {}, u"ABCDE"_qs},
        {u"'quoted'"_qs, {}, u"quoted"_qs},
        {u"[]"_qs, {}, u"Sheet"_qs},
        {u"history"_qs, {}, u"history_2"_qs},
    };
    for (const auto &c : cases) {
        const QString name = UniqueSheetName(c.text, c.taken);
        EXPECT_EQ(name, c.expected) << qPrintable(c.text);
        EXPECT_LE(name.size(), 31);
    }
    // A character outside the basic plane is never cut in half.
    const QString wide = QString(30, u'A') + QString::fromUcs4(U"\U00020B9F");
    EXPECT_EQ(UniqueSheetName(wide, {}), QString(30, u'A'));
}
