// A table's rows as a script without a window: the kinds of the dictionary
// types, the query that reads them, the INSERT statement of a row with its
// line breaks and literals, and where the data files go.
#include "editors/tables/vntablescript.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(TableScriptKind, DictionaryTypes)
{
    const struct
    {
        const char *type;
        TScriptValueKind kind;
    } cases[] = {
        {"VARCHAR2", TScriptValueKind::Text},        {"CHAR", TScriptValueKind::Text},
        {"NUMBER", TScriptValueKind::Number},        {"FLOAT", TScriptValueKind::Number},
        {"DATE", TScriptValueKind::Date},            {"TIMESTAMP(6)", TScriptValueKind::Timestamp},
        {"RAW", TScriptValueKind::Raw},              {"CLOB", TScriptValueKind::Clob},
        {"BLOB", TScriptValueKind::Blob},            {"LONG", TScriptValueKind::Unscriptable},
        {"LONG RAW", TScriptValueKind::Unscriptable}, {"SCOTT.ADDR_T", TScriptValueKind::Unscriptable},
        {"TIMESTAMP(6) WITH TIME ZONE", TScriptValueKind::TimestampTz},
        {"TIMESTAMP(3) WITH LOCAL TIME ZONE", TScriptValueKind::TimestampLtz},
        {"INTERVAL YEAR(2) TO MONTH", TScriptValueKind::IntervalYM},
        {"INTERVAL DAY(2) TO SECOND(6)", TScriptValueKind::IntervalDS},
        {"BINARY_FLOAT", TScriptValueKind::BinaryFloat},  {"BINARY_DOUBLE", TScriptValueKind::BinaryDouble},
        {"BFILE", TScriptValueKind::Unscriptable},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptValueKind(QString::fromLatin1(c.type)), c.kind) << c.type;
}

TEST(TableScriptSelect, ConversionsByKind)
{
    const QList<TScriptColumn> cols = {{u"ID"_qs, TScriptValueKind::Number},
                                       {u"d"_qs, TScriptValueKind::Date},
                                       {u"R"_qs, TScriptValueKind::Raw},
                                       {u"B"_qs, TScriptValueKind::Blob},
                                       {u"L"_qs, TScriptValueKind::Unscriptable},
                                       {u"C"_qs, TScriptValueKind::Clob},
                                       {u"T"_qs, TScriptValueKind::Text}};
    EXPECT_EQ(ScriptSelect(u"SCOTT.T1"_qs, cols, {}),
              u"SELECT ID, DECODE(\"d\", TRUNC(\"d\"), LTRIM(TO_CHAR(\"d\", 'syyyy/MM/dd')), LTRIM(TO_CHAR(\"d\", "
              "'syyyy/MM/dd hh24:mi:ss'))), RAWTOHEX(R), CASE WHEN B IS NULL THEN NULL WHEN DBMS_LOB.GETLENGTH(B) <= "
              "2000 THEN RAWTOHEX(DBMS_LOB.SUBSTR(B, 2000, 1)) ELSE '-' END, NULL, CASE WHEN C IS NULL THEN NULL "
              "WHEN DBMS_LOB.GETLENGTH(C) <= 1000 THEN 'V' || DBMS_LOB.SUBSTR(C, 1000, 1) ELSE 'L' END, T FROM "
              "SCOTT.T1"_qs);
}

TEST(TableScriptInsert, ValuesAndLineBreaks)
{
    const TScriptDateMasks masks;
    const QList<TScriptColumn> cols = {{u"ID"_qs, TScriptValueKind::Number},
                                       {u"NAME"_qs, TScriptValueKind::Text},
                                       {u"HIRED"_qs, TScriptValueKind::Date},
                                       {u"R"_qs, TScriptValueKind::Raw}};
    const struct
    {
        const char *what;
        QList<std::optional<QString>> values;
        QStringList lines;
    } cases[] = {
        {"null, quote, midnight date, raw",
         {u"1.5"_qs, u"it's"_qs, u"2026/03/07"_qs, u"0A0B"_qs},
         {"INSERT INTO EMP VALUES(1.5,'it''s',to_date('2026/03/07', 'syyyy/MM/dd'),",
          "HEXTORAW('0A0B'))", "/"}},
        {"nulls and a date with a time",
         {std::nullopt, u""_qs, u"2026/03/07 15:04:09"_qs, std::nullopt},
         {"INSERT INTO EMP VALUES(null,' ',to_date('2026/03/07 15:04:09', 'syyyy/MM/dd hh24:mi:ss'),",
          "null)", "/"}},
        {"a year before Christ, at midnight and with a time",
         {u"2"_qs, u"x"_qs, u"-0044/03/15"_qs, std::nullopt},
         {"INSERT INTO EMP VALUES(2,'x',to_date('-0044/03/15', 'syyyy/MM/dd'),null)", "/"}},
        {"a year before Christ with a time",
         {u"3"_qs, u"x"_qs, u"-4712/01/01 00:00:01"_qs, std::nullopt},
         {"INSERT INTO EMP VALUES(3,'x',to_date('-4712/01/01 00:00:01', 'syyyy/MM/dd hh24:mi:ss'),",
          "null)", "/"}},
        {"line breaks, a blank line and lines of / and . in a text",
         {u"4"_qs, u"a\r\n\r\n/\n.\rb"_qs, std::nullopt, std::nullopt},
         {"INSERT INTO EMP VALUES(4,'a'||CHR(13)||CHR(10)||CHR(13)||CHR(10)||'/'||CHR(10)||'.'||CHR(13)||'b',",
          "null,null)", "/"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptInsertLines(u"EMP"_qs, cols, c.values, masks), c.lines) << c.what;

    // Many columns: a line ends after the value that takes it past 70
    // characters, and the last line holds what is left.
    QList<TScriptColumn> many;
    QList<std::optional<QString>> values;
    for (int i = 0; i < 12; ++i) {
        many << TScriptColumn{u"C"_qs + QString::number(i), TScriptValueKind::Text};
        values << QString(8, QChar(u'a' + i));
    }
    const QStringList lines = ScriptInsertLines(u"SCOTT.WIDE"_qs, many, values, masks);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.last(), u"/"_qs);
    for (int i = 0; i + 2 < lines.size(); ++i) {
        EXPECT_GT(lines[i].size(), 70) << i;
        EXPECT_LE(lines[i].size() - 11, 70) << i;
        EXPECT_TRUE(lines[i].endsWith(u','));
    }
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(u"'llllllll')"_qs));
    EXPECT_EQ(lines.mid(0, lines.size() - 1).join(QString()).count(u','), 11);
}

TEST(TableScriptSelect, ZonedTimestampsIntervalsAndBinaryNumbersReadExactly)
{
    const QList<TScriptColumn> cols = {{u"Z"_qs, TScriptValueKind::TimestampTz},
                                       {u"L"_qs, TScriptValueKind::TimestampLtz},
                                       {u"Y"_qs, TScriptValueKind::IntervalYM},
                                       {u"F"_qs, TScriptValueKind::BinaryFloat}};
    EXPECT_EQ(ScriptSelect(u"T"_qs, cols, {}),
              u"SELECT CASE WHEN Z IS NULL THEN NULL ELSE LTRIM(TO_CHAR(SYS_EXTRACT_UTC(Z), "
              "'syyyy/mm/dd hh24:mi:ss.ff9')) || ' ' || TO_CHAR(Z, 'TZR') END, "
              "LTRIM(TO_CHAR(SYS_EXTRACT_UTC(CAST(L AS TIMESTAMP WITH TIME ZONE)), 'syyyy/mm/dd hh24:mi:ss.ff9')), "
              "TO_CHAR(Y), TO_CHAR(F) FROM T"_qs);
}

TEST(TableScriptInsert, ValuesLoadBackWithTheirZoneAndExactly)
{
    const QList<TScriptColumn> cols = {{u"Z"_qs, TScriptValueKind::TimestampTz},
                                       {u"L"_qs, TScriptValueKind::TimestampLtz},
                                       {u"Y"_qs, TScriptValueKind::IntervalYM},
                                       {u"D"_qs, TScriptValueKind::IntervalDS},
                                       {u"F"_qs, TScriptValueKind::BinaryFloat},
                                       {u"G"_qs, TScriptValueKind::BinaryDouble}};
    const QStringList lines = ScriptInsertLines(
        u"T"_qs, cols,
        {u"2024/03/10 16:30:00.500000000 America/New_York"_qs, u"2024/01/02 03:04:05.000000000"_qs, u"+01-02"_qs,
         u"+04 05:12:10.222000"_qs, u"Nan"_qs, u"1.0E-001"_qs},
        {});
    EXPECT_EQ(lines.join(QString()),
              u"INSERT INTO T VALUES(to_timestamp_tz('2024/03/10 16:30:00.500000000 +00:00', "
              "'syyyy/mm/dd hh24:mi:ss.ff9 tzh:tzm') AT TIME ZONE 'America/New_York',"
              "to_timestamp_tz('2024/01/02 03:04:05.000000000 +00:00', 'syyyy/mm/dd hh24:mi:ss.ff9 tzh:tzm'),"
              "to_yminterval('+01-02'),to_dsinterval('+04 05:12:10.222000'),to_binary_float('Nan'),"
              "to_binary_double('1.0E-001'))/"_qs);
}

TEST(TableScriptInsert, LongLobsGoInPieces)
{
    const QList<TScriptColumn> cols = {{u"ID"_qs, TScriptValueKind::Number},
                                       {u"BODY"_qs, TScriptValueKind::Clob},
                                       {u"PIC"_qs, TScriptValueKind::Blob},
                                       {u"NOTE"_qs, TScriptValueKind::Clob}};
    // A surrogate pair at a piece's end moves to the next piece whole; a
    // line break is written as CHR.
    QString text = QString(ScriptClobPiece - 1, u'a') + u"\U0001F600"_qs + u"it's\r\n"_qs;
    QByteArray bytes(ScriptBlobPiece + 2, '\x5A');
    const QStringList lines =
        ScriptInsertLines(u"T"_qs, cols, {u"1"_qs, u"L"_qs, u"-"_qs, u"Vshort"_qs}, {},
                          {TScriptLob{1, text, {}}, TScriptLob{2, {}, bytes}});
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"DECLARE", "  L1 CLOB;", "  L2 BLOB;", "BEGIN",
                                            "INSERT INTO T VALUES(1,EMPTY_CLOB(),EMPTY_BLOB(),'short')",
                                            "RETURNING BODY, PIC INTO L1, L2;"}));
    EXPECT_EQ(lines[6], u"DBMS_LOB.WRITEAPPEND(L1, %1, '%2');"_qs.arg(ScriptClobPiece - 1).arg(QString(ScriptClobPiece - 1, u'a')));
    EXPECT_EQ(lines[7], u"DBMS_LOB.WRITEAPPEND(L1, 8, '\U0001F600it''s'||CHR(13)||CHR(10));"_qs);
    EXPECT_EQ(lines[8], u"DBMS_LOB.WRITEAPPEND(L2, %1, HEXTORAW('%2'));"_qs.arg(ScriptBlobPiece)
                            .arg(QString(ScriptBlobPiece * 2, u'5').replace(u"55"_qs, u"5A"_qs)));
    EXPECT_EQ(lines[9], u"DBMS_LOB.WRITEAPPEND(L2, 2, HEXTORAW('5A5A'));"_qs);
    EXPECT_EQ(lines.mid(10), (QStringList{"END;", "/"}));
}

TEST(TableScriptDates, YearsAreSigned)
{
    const std::pair<QString, QString> cases[] = {
        {u"yyyy/MM/dd"_qs, u"syyyy/MM/dd"_qs},
        {u"YYYY-MM-DD HH24:MI:SS"_qs, u"SYYYY-MM-DD HH24:MI:SS"_qs},
        {u"dd.MM.yyyy"_qs, u"dd.MM.syyyy"_qs},
        {u"syyyy/MM/dd"_qs, u"syyyy/MM/dd"_qs},
        {u"SYYYY/MM/DD"_qs, u"SYYYY/MM/DD"_qs},
        {u"dd/MM/yy"_qs, u"dd/MM/yy"_qs},
    };
    for (const auto &[mask, signedMask] : cases)
        EXPECT_EQ(SignedYearMask(mask), signedMask) << mask.toStdString();
}

TEST(TableScriptText, LiteralsHoldNoLineBreak)
{
    const std::pair<QString, QString> cases[] = {
        {u"plain"_qs, u"'plain'"_qs},
        {u"R&D &amp it's"_qs, u"'R&D &amp it''s'"_qs},
        {QString(), u"''"_qs},
        {u"a\r\nb"_qs, u"'a'||CHR(13)||CHR(10)||'b'"_qs},
        {u"\n"_qs, u"CHR(10)"_qs},
        {u"x\n\ny"_qs, u"'x'||CHR(10)||CHR(10)||'y'"_qs},
        {u"end;\n/\n"_qs, u"'end;'||CHR(10)||'/'||CHR(10)"_qs},
        {u"\r."_qs, u"CHR(13)||'.'"_qs},
        {u"行1\n行2"_qs, u"'行1'||CHR(10)||'行2'"_qs},
    };
    for (const auto &[text, literal] : cases)
        EXPECT_EQ(ScriptTextLiteral(text), literal) << text.toStdString();
}

TEST(TableScriptDates, MasksThatLoseADateAreNotKept)
{
    EXPECT_TRUE(ScriptMasksKeepDates({}));
    EXPECT_FALSE(ScriptMasksKeepDates({u"yy/MM/dd"_qs, u"yy/MM/dd hh24:mi:ss"_qs}));
    EXPECT_FALSE(ScriptMasksKeepDates({u"yyyy/MM/dd"_qs, u"yyyy/MM/dd hh24:mi"_qs}));
    EXPECT_TRUE(ScriptMasksKeepDates({u"YYYY-MM-DD"_qs, u"YYYY-MM-DD HH24:MI:SS"_qs}));
}

TEST(TableScriptInsert, ValuesNoLiteralCarriesAreNamed)
{
    const QList<TScriptColumn> cols = {{u"ID"_qs, TScriptValueKind::Number},
                                       {u"PIC"_qs, TScriptValueKind::Blob},
                                       {u"OLD"_qs, TScriptValueKind::Unscriptable},
                                       {u"BODY"_qs, TScriptValueKind::Clob}};
    EXPECT_EQ(ScriptInsertLines(u"T"_qs, cols, {u"1"_qs, u"-"_qs, std::nullopt, u"L"_qs}, {}),
              (QStringList{"-- PIC: 値を出力できない列です。", "-- OLD: 値を出力できない列です。",
                           "-- BODY: 値を出力できない列です。", "INSERT INTO T VALUES(1,null,null,null)", "/"}));
    EXPECT_EQ(ScriptInsertLines(u"T"_qs, cols, {u"1"_qs, u"FF00"_qs, std::nullopt, u"Vit's"_qs}, {}),
              (QStringList{"-- OLD: 値を出力できない列です。",
                           "INSERT INTO T VALUES(1,HEXTORAW('FF00'),null,'it''s')", "/"}));
    EXPECT_EQ(ScriptInsertLines(u"T"_qs, cols, {u"1"_qs, std::nullopt, std::nullopt, u"V"_qs}, {}).value(1),
              u"INSERT INTO T VALUES(1,null,null,EMPTY_CLOB())"_qs);
}

TEST(TableScriptDataFile, ByInsertModeAndFolders)
{
    const struct
    {
        int mode;
        bool subDir, userFirst;
        const char *file;
    } cases[] = {
        {1, false, false, "/out/DATA/SCOTT/EMP.SQL"}, {1, false, true, "/out/SCOTT/DATA/EMP.SQL"},
        {2, false, false, "/out/_DATA.SQL"},          {2, true, false, "/out/TABLE/_DATA.SQL"},
        {2, true, true, "/out/SCOTT/_DATA.SQL"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptDataFile(c.mode, c.subDir, c.userFirst, u"/out"_qs, u"SCOTT"_qs, u"EMP"_qs),
                  QString::fromLatin1(c.file))
            << c.mode << c.subDir << c.userFirst;
}
