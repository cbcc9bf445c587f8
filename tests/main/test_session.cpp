/*
 * Checks the session helpers that turn server facts and user options into text, none of which
 * needs a database. They parse the server version string into two comparable numbers and choose
 * between two forms by a threshold. They build the ALTER SESSION statements for date and timestamp
 * formats, name trace files, and read and write per-server folder settings. They also cut a script
 * into statements at slash lines, list data types by version and object kind, and compose
 * connection captions and keys. Each test compares exact results for literal inputs.
 */
#include "main/vnsession.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(ServerVersion, ParsesFivePartsOnly)
{
    const struct
    {
        const char *text;
        qint32 version, full;
    } cases[] = {
        {"9.2.0.1.0", 90200, 9020001},
        {"10.2.0.4.0", 100200, 10020004},
        {"11.1.0.7.0", 110100, 11010007},
        {"8.1.7.4.0", 80107, 8010704},
        {"9.2.0.1", 999999, 99999999},
        {"9.2.x.1.0", 999999, 99999999},
        {"9..0.1.0", 999999, 99999999},
        {"", 999999, 99999999},
    };
    // A string of five numeric parts a.b.c.d.e gives Version = a*10000 + b*100 + c and VersionFull
    // = a*1000000 + b*10000 + c*100 + d. For example, 10.2.0.4.0 gives 100200 and 10020004. Four
    // parts, a letter or an empty part all yield 999999 and 99999999 instead.
    for (const auto &c : cases) {
        const TvnServerVersion v = ParseServerVersion(QString::fromLatin1(c.text));
        EXPECT_EQ(v.Version, c.version) << c.text;
        EXPECT_EQ(v.VersionFull, c.full) << c.text;
    }
}

TEST(ServerVersion, SelectByVersionUsesTheFormMatchingTheThreshold)
{
    const struct
    {
        qint32 threshold, version, full;
        bool reached;
    } cases[] = {
        {90000, 90001, 9000100, true},  // 9.0.1
        {90000, 80107, 8010704, false}, // 8.1.7
        {9020003, 90200, 9020001, false},
        {9020003, 90200, 9020004, true},
        // A forced version replaces both numbers: four-part thresholds are
        // then compared with a three-part number and never reached.
        {9020003, 90200, 90200, false},
        {90200, 90200, 90200, true},
    };
    // The cases show a five-digit threshold compared with Version and a seven-digit one with
    // VersionFull. So 80107 misses 90000, although its full 8010704 would pass. And 9020003 is
    // missed by 9020001 but reached by 9020004.
    for (const auto &c : cases)
        EXPECT_EQ(SelectByVersion(c.threshold, c.version, c.full, u"R"_qs, u"B"_qs),
                  c.reached ? u"R"_qs : u"B"_qs)
            << c.threshold << " " << c.version << " " << c.full;
}

TEST(Session, DateFormatStatement)
{
    // Mode 0 gives no statement, 1 joins the date and time settings, 2 uses the date alone, and 3
    // gives an empty string as well.
    EXPECT_EQ(SessionDateFormatSQL(0, u"yyyy/MM/dd"_qs, u"HH:mm:ss"_qs), QString());
    // The time option HH:mm:ss is rewritten as hh24:mi:ss, while the date yyyy/MM/dd passes
    // through unchanged.
    EXPECT_EQ(SessionDateFormatSQL(1, u"yyyy/MM/dd"_qs, u"HH:mm:ss"_qs),
              u"ALTER SESSION SET NLS_DATE_FORMAT = 'yyyy/MM/dd hh24:mi:ss'"_qs);
    EXPECT_EQ(SessionDateFormatSQL(2, u"yyyy/MM/dd"_qs, u"HH:mm:ss"_qs),
              u"ALTER SESSION SET NLS_DATE_FORMAT = 'yyyy/MM/dd'"_qs);
    // A quote in the setting stays inside the literal.
    EXPECT_EQ(SessionDateFormatSQL(2, u"dd'x"_qs, u""_qs),
              u"ALTER SESSION SET NLS_DATE_FORMAT = 'dd''x'"_qs);
    EXPECT_EQ(SessionDateFormatSQL(3, u"yyyy"_qs, u"HH"_qs), QString());
}

// The options' date and time format extended as Oracle extends a date
// format for timestamps: the fraction after the seconds, the zone last; the
// four-digit year signed, so that a year before Christ keeps its sign.
TEST(Session, TimestampFormatStatements)
{
    // The cases trace the rules. HH or hh becomes hh24 and mm becomes mi, with XFF placed after
    // the last time field and before a trailing AM. A four-digit yyyy or YYYY becomes SYYYY, while
    // syyyy and a two-digit yy are left alone. A quote is doubled.
    const struct {
        const char *date, *time, *plain;
    } cases[] = {
        {"yyyy/MM/dd", "HH:mm:ss", "SYYYY/MM/dd hh24:mi:ssXFF"},
        {"yyyy-MM-dd", "hh:mm:ss AM", "SYYYY-MM-dd hh24:mi:ssXFF AM"},
        {"dd.MM.YYYY", "HH:mm", "dd.MM.SYYYY hh24:miXFF"},
        {"syyyy/MM/dd", "HH:mm", "syyyy/MM/dd hh24:miXFF"},
        {"yy/MM/dd", "HH:mm", "yy/MM/dd hh24:miXFF"},
        {"dd'x", "HH:mm", "dd''x hh24:miXFF"},
    };
    for (const auto &c : cases) {
        const QStringList sql =
            SessionTimestampFormatSQL(QString::fromUtf8(c.date), QString::fromUtf8(c.time));
        const QString plain = QString::fromUtf8(c.plain);
        // Both statements share one mask, and the list must hold them in this order for the
        // comparison to pass.
        EXPECT_EQ(sql, (QStringList{u"ALTER SESSION SET NLS_TIMESTAMP_FORMAT = '"_qs + plain + u"'"_qs,
                                    u"ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = '"_qs + plain +
                                        u" TZR'"_qs}))
            << c.date << " " << c.time;
    }
}

TEST(Session, TraceFileNames)
{
    const QString spidHex = u"1a2b3"_qs; // low 16 bits: 0xa2b3 = 41651
    const QString spidDec = u" 1234 "_qs;
    const QString bad = u"zz"_qs;
    // From 90200 up the name is instance_ora_spid.trc with the decimal spid trimmed; at 80107 it
    // is ora plus the spid in five zero-padded digits.
    EXPECT_EQ(TraceFileName(u"/tr/"_qs, u"orcl"_qs, &spidDec, 90200), u"/tr/orcl_ora_1234.trc"_qs);
    EXPECT_EQ(TraceFileName(u"/tr/"_qs, u"orcl"_qs, &spidDec, 80107), u"/tr/ora01234.trc"_qs);
    // At 80006 the spid is read as hexadecimal instead. Text that cannot be read, such as zz,
    // gives 00000.
    EXPECT_EQ(TraceFileName(u"/tr/"_qs, u"orcl"_qs, &spidHex, 80006), u"/tr/ora41651.trc"_qs);
    EXPECT_EQ(TraceFileName(u"/tr/"_qs, u"orcl"_qs, &bad, 80006), u"/tr/ora00000.trc"_qs);
    // Without a spid only the folder and ".trc" remain.
    EXPECT_EQ(TraceFileName(u"/tr/"_qs, u"orcl"_qs, nullptr, 100200), u"/tr/.trc"_qs);
    // TraceFolderFor reads SERVER=FOLDER lines and matches the server without regard to case; no
    // match gives an empty string.
    EXPECT_EQ((TraceFolderFor({u"ORCL=/a/"_qs, u"demo=/b/"_qs}, u"DEMO"_qs)), u"/b/"_qs);
    EXPECT_EQ(TraceFolderFor({u"ORCL=/a/"_qs}, u"OTHER"_qs), QString());
}

TEST(Session, FolderSetPerServerWithoutRegardToCase)
{
    QStringList lines{u"orcl=/a/"_qs, u"DEMO=/b/"_qs, u"ORCL=/c/"_qs};
    // Every line for the server goes, whatever its case, so both orcl and ORCL are removed. One
    // line with the server name as passed, Orcl=/d/, is then appended at the end.
    SetFolderFor(lines, u"Orcl"_qs, u"/d/"_qs);
    EXPECT_EQ(lines, (QStringList{u"DEMO=/b/"_qs, u"Orcl=/d/"_qs}));
    // An empty folder leaves the server without one.
    SetFolderFor(lines, u"demo"_qs, QString());
    EXPECT_EQ(lines, QStringList{u"Orcl=/d/"_qs});
}

TEST(Session, ScriptCutAtTrimmedSlashLines)
{
    const struct
    {
        QStringList lines;
        QStringList statements;
    } cases[] = {
        {{u"a"_qs, u"  /\t"_qs, u"b"_qs}, {u"a"_qs, u"b"_qs}},
        {{u"a"_qs, u"b"_qs}, {u"a\nb"_qs}},
        {{u"/"_qs, u" "_qs, u"/"_qs, u"x"_qs, u"/"_qs}, {u"x"_qs}},
        {{u"select 1/2"_qs, u"from dual"_qs, u"/"_qs}, {u"select 1/2\nfrom dual"_qs}},
        {{u"//"_qs}, {u"//"_qs}},
        {{}, {}},
    };
    // A line is a cut when it is a single "/" after trimming blanks and tabs. Lines within a
    // statement are joined with LF. Blank statements between cuts are dropped, and a last
    // statement without a cut is kept. A "/" inside a line, or a "//" line, is no cut.
    for (const auto &c : cases)
        EXPECT_EQ(SplitScriptAtSlashLines(c.lines), c.statements) << c.lines.join(u'|').toStdString();
}

TEST(Session, ScriptCutKeepsASlashLineInsideANameOrLiteral)
{
    // A trigger's or a stored program's text run through the script
    // service: a "/" line inside a name or a literal is no cut, however the
    // text came in lines, so that no statement hidden there runs alone.
    const struct
    {
        QStringList lines;
        QStringList statements;
    } cases[] = {
        {{u"DROP TABLE \"N"_qs, u"/"_qs, u"CREATE TABLE I(X INT)"_qs, u"/"_qs, u"X\""_qs, u"/"_qs},
         {u"DROP TABLE \"N\n/\nCREATE TABLE I(X INT)\n/\nX\""_qs}},
        {{u"DROP TABLE \"N\n/\nCREATE TABLE I(X INT)\n/\nX\""_qs, u"/"_qs, u"SELECT 1 FROM DUAL"_qs},
         {u"DROP TABLE \"N\n/\nCREATE TABLE I(X INT)\n/\nX\""_qs, u"SELECT 1 FROM DUAL"_qs}},
        {{u"BEGIN P('a;"_qs, u"/"_qs, u"b'); END;"_qs, u"/"_qs},
         {u"BEGIN P('a;\n/\nb'); END;"_qs}},
    };
    // In the second case a list element already holding several lines is one piece of text: its
    // inner "/" lines sit inside the quoted name and stay, and only the "/" element after it cuts.
    for (const auto &c : cases)
        EXPECT_EQ(SplitScriptAtSlashLines(c.lines), c.statements) << c.lines.join(u'|').toStdString();
}

TEST(Session, DataTypeListByVersionAndKind)
{
    const QStringList user{u"SCOTT.ADDR"_qs};
    const QStringList base{u"CHAR"_qs, u"VARCHAR2"_qs, u"NUMBER"_qs, u"DATE"_qs,
                           u"FLOAT"_qs, u"MLSLABEL"_qs, u"RAW"_qs};
    const QStringList table73 = base + QStringList{u"LONG"_qs, u"LONG RAW"_qs, u"CLOB"_qs,
                                                   u"NCLOB"_qs, u"BLOB"_qs, u"BFILE"_qs,
                                                   u"ROWID"_qs};
    // At 70300, kind 45 gets the base types plus LONG through ROWID, and the user type SCOTT.ADDR
    // is not added.
    EXPECT_EQ(DataTypeList(70300, 45, user), table73);
    const QStringList view80 = base + QStringList{u"NCHAR"_qs, u"NVARCHAR2"_qs};
    // At 80000, kind 47 gets the base types plus the national character types, without LONG or
    // LOBs.
    EXPECT_EQ(DataTypeList(80000, 47, user), view80);
    const QStringList t11 = DataTypeList(110100, 45, user);
    // At 110100, LONG, LONG RAW and VIRTUAL follow the first nine entries, and the user types come
    // last.
    EXPECT_EQ(t11.mid(9, 3), (QStringList{u"LONG"_qs, u"LONG RAW"_qs, u"VIRTUAL"_qs}));
    EXPECT_EQ(t11.last(), u"SCOTT.ADDR"_qs);
    EXPECT_TRUE(t11.contains(u"BINARY_DOUBLE"_qs));
    EXPECT_TRUE(t11.contains(u"TIMESTAMP(6) WITH LOCAL TIME ZONE"_qs));
    // Kind 55 at 90200 has the interval types but neither LONG nor BINARY_FLOAT, and it still ends
    // with the user type.
    const QStringList ty92 = DataTypeList(90200, 55, user);
    EXPECT_FALSE(ty92.contains(u"LONG"_qs));
    EXPECT_TRUE(ty92.contains(u"INTERVAL DAY(2) TO SECOND(6)"_qs));
    EXPECT_FALSE(ty92.contains(u"BINARY_FLOAT"_qs));
    EXPECT_EQ(ty92.last(), u"SCOTT.ADDR"_qs);
    EXPECT_FALSE(DataTypeListReadsTypes(73400, 45));
    EXPECT_FALSE(DataTypeListReadsTypes(100200, 47));
    EXPECT_TRUE(DataTypeListReadsTypes(80000, 55));
}

TEST(Session, TaskCaptionCutAfterTwelveCharacters)
{
    // A caption longer than twelve characters keeps its first eleven and ends with an ellipsis
    // character. So the 13-character scott@orcl921 becomes scott@orcl….
    EXPECT_EQ(ConnectionTaskCaption(u"scott"_qs, u"orcl92"_qs), u"scott@orcl92"_qs); // 12
    EXPECT_EQ(ConnectionTaskCaption(u"scott"_qs, u"orcl921"_qs), u"scott@orcl…"_qs); // 13
    // The key joins user and server with " @ ", spaces included, unlike the caption's bare "@".
    EXPECT_EQ(ConnectionKey(u"SCOTT"_qs, u"ORCL"_qs), u"SCOTT @ ORCL"_qs);
}
