// Text helpers: upper-casing, trimming, code page 932 counting, search,
// variant conversions, column sizes.

#include "common/vnreg.h"
#include "common/vnsubsettings.h"
#include "common/vnsubtext.h"

#include "access/dbvalue.h"
#include "access/odoraTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vn;

TEST(SubText, AsciiUpperChangesOnlyAsciiLetters)
{
    const std::pair<QString, QString> cases[] = {
        {u"abc xyz"_qs, u"ABC XYZ"_qs}, {u"Mixed_123$#"_qs, u"MIXED_123$#"_qs},
        {u"ｅｍｐ"_qs, u"ｅｍｐ"_qs}, // full-width letters stay
        {u"straße"_qs, u"STRAßE"_qs}, // no length change
        {u"éa"_qs, u"éA"_qs},           {u"社員emp"_qs, u"社員EMP"_qs},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(AsciiUpper(in), out) << in.toStdString();
}

TEST(SubText, Trimming)
{
    const QString text = u"\t\r\n \x01 a b \x1f\u3000 \r\n"_qs;
    // Controls and blanks <= U+0020 go; the full-width blank stays.
    EXPECT_EQ(TrimControls(text), u"a b \x1f\u3000"_qs);
    // TrimBlanks removes blank, tab, CR, LF only.
    EXPECT_EQ(TrimBlanks(text), u"\x01 a b \x1f\u3000"_qs);
    EXPECT_EQ(TrimBlanks(u"   "_qs), QString());
    EXPECT_EQ(TrimControls(QString()), QString());
    EXPECT_EQ(TrimBlanks(u"\u3000x\u3000"_qs), u"\u3000x\u3000"_qs);
}

TEST(SubText, Cp932ByteLengthAndWidth)
{
    struct Case {
        QString text;
        int bytes;
        int width;
    };
    const Case cases[] = {
        {QString(), 0, 0},    {u"ABC"_qs, 3, 3},
        {u"ｱｲｳ"_qs, 3, 3}, // half-width katakana: one byte, one column
        {u"アイウ"_qs, 6, 6}, {u"日本語abc"_qs, 9, 9},
        {u"ソ表"_qs, 4, 4}, // trail byte 0x5C
        {u"①"_qs, 2, 2},    // NEC special character
        {u"é"_qs, 1, 2},    // not in the code page: written as "?"
        {u"😀"_qs, 1, 2},    // one character, one "?"
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cp932ByteLength(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(Cp932Width(c.text), c.width) << c.text.toStdString();
    }
    EXPECT_EQ(Cp932Width(char32_t(0x7F)), 1);
    EXPECT_EQ(Cp932Width(char32_t(0xFF60)), 2);
    EXPECT_EQ(Cp932Width(char32_t(0xFF61)), 1);
    EXPECT_EQ(Cp932Width(char32_t(0xFF9F)), 1);
    EXPECT_EQ(Cp932Width(char32_t(0xFFA0)), 2);
}

TEST(SubText, Cp932Conversions)
{
    QByteArray bytes;
    ASSERT_TRUE(TryToCp932(u"ソ表ｱA"_qs, bytes));
    EXPECT_EQ(bytes, QByteArray("\x83\x5C\x95\x5C\xB1"
                                "A"));
    QString back;
    ASSERT_TRUE(TryFromCp932(bytes, back));
    EXPECT_EQ(back, u"ソ表ｱA"_qs);

    EXPECT_FALSE(TryToCp932(u"aé"_qs, bytes));
    EXPECT_EQ(ToCp932(u"aéb"_qs), QByteArray("a?b"));
    // A lead byte without its trail byte is malformed.
    EXPECT_FALSE(TryFromCp932(QByteArray("a\x83"), back));

    // Files of older installations: UTF-8 when valid, else code page 932.
    EXPECT_EQ(TextFromLegacyBytes(u"日本"_qs.toUtf8()), u"日本"_qs);
    EXPECT_EQ(TextFromLegacyBytes(QByteArray("\x93\xfa\x96\x7b")), u"日本"_qs);
}

TEST(SubText, CopyRangeAndPosFrom)
{
    EXPECT_EQ(CopyRange(u"abcdef"_qs, 2, 4), u"bcd"_qs);
    EXPECT_EQ(CopyRange(u"abcdef"_qs, 5, 10), u"ef"_qs);
    EXPECT_EQ(CopyRange(u"abcdef"_qs, 4, 3), QString());
    EXPECT_EQ(CopyRange(u"abcdef"_qs, 7, 8), QString());
    EXPECT_EQ(CopyRange(u"日本語テキスト"_qs, 3, 4), u"語テ"_qs);

    struct Case {
        QString sub, text;
        int start, expected;
    };
    const Case cases[] = {
        {u"b"_qs, u"abcabc"_qs, 1, 2},
        {u"b"_qs, u"abcabc"_qs, 2, 2},
        {u"b"_qs, u"abcabc"_qs, 3, 5},
        {u"b"_qs, u"abcabc"_qs, 6, 0},
        {u"b"_qs, u"abcabc"_qs, 7, 0},
        {u"B"_qs, u"abcabc"_qs, 1, 0},
        {u"x"_qs, u"abc"_qs, 1, 0},
        // double-byte aware: the trail byte of "ソ" (0x5C) is no "\"
        {u"\\"_qs, u"ソ\\"_qs, 1, 2},
        {u"表"_qs, u"表ソ表"_qs, 2, 3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PosFrom(c.sub, c.text, c.start), c.expected)
            << c.sub.toStdString() << " in " << c.text.toStdString() << " from " << c.start;
    }
}

TEST(SubText, ArrayMatching)
{
    const QStringList items = {u"CHAR"_qs, u"VARCHAR2"_qs, QString()};
    EXPECT_TRUE(StrInArray(u"CHAR"_qs, items));
    EXPECT_FALSE(StrInArray(u"char"_qs, items));
    EXPECT_FALSE(StrInArray(u"VARCHAR"_qs, items));
    EXPECT_TRUE(StrInArray(QString(), items));

    EXPECT_TRUE(StrMatchesAny(u"VARCHAR2"_qs, items, true));
    EXPECT_FALSE(StrMatchesAny(u"NVARCHAR2(10)"_qs, items, true));
    EXPECT_TRUE(StrMatchesAny(u"NVARCHAR2(10)"_qs, items, false));
    // the empty element never matches by containment
    EXPECT_FALSE(StrMatchesAny(u"NUMBER"_qs, items, false));
    EXPECT_FALSE(StrMatchesAny(u"x"_qs, {QString()}, false));
}

TEST(SubText, StrToHex)
{
    EXPECT_EQ(StrToHex(QByteArray("\x00\x0f\xab\xff", 4)), u"000FABFF"_qs);
    EXPECT_EQ(StrToHex(u"A日"_qs), u"4193FA"_qs);
    EXPECT_EQ(StrToHex(QString()), QString());
}

TEST(SubText, QuoteTabularValue)
{
    const struct {
        QString value;
        QChar separator;
        QString quoted;
    } cases[] = {
        {u"abc"_qs, u'\t', u"abc"_qs},
        {QString(), u'\t', QString()},
        {u"a,b"_qs, u'\t', u"a,b"_qs},
        {u"a,b"_qs, u',', u"\"a,b\""_qs},
        {u"a\tb"_qs, u'\t', u"\"a\tb\""_qs},
        {u"a\tb"_qs, u',', u"\"a\tb\""_qs},
        {u"a;b"_qs, u';', u"\"a;b\""_qs},
        {u"a\"b"_qs, u',', u"\"a\"\"b\""_qs},
        {u"\"\""_qs, u'\t', u"\"\"\"\"\"\""_qs},
        // Line breaks as stored.
        {u"a\r\nb"_qs, u'\t', u"\"a\r\nb\""_qs},
        {u"a\rb"_qs, u',', u"\"a\rb\""_qs},
        {u"a\nb"_qs, u',', u"\"a\nb\""_qs},
        {u"\r\n"_qs, u',', u"\"\r\n\""_qs},
        // Padding a loader would trim.
        {u" a"_qs, u',', u"\" a\""_qs},
        {u"a  "_qs, u'\t', u"\"a  \""_qs},
        {u"a\t"_qs, u',', u"\"a\t\""_qs},
        {u"a b"_qs, u',', u"a b"_qs},
        {u"007"_qs, u',', u"007"_qs},
        {u"社員,名"_qs, u',', u"\"社員,名\""_qs},
        {u"社員\t名"_qs, u'\t', u"\"社員\t名\""_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteTabularValue(c.value, c.separator), c.quoted)
            << c.value.toStdString() << " / " << QString(c.separator).toStdString();
}

TEST(SubText, VariantConversions)
{
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(1.5), 9), 1.5);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(u"2.25"_qs), 9), 2.25);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(u"abc"_qs), 9), 9);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(), 9), 9);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(QMetaType::fromType<double>()), 9), 9);

    EXPECT_EQ(VarToIntDef(QVariant(42), -1), 42);
    EXPECT_EQ(VarToIntDef(QVariant(u" 17 "_qs), -1), 17);
    EXPECT_EQ(VarToIntDef(QVariant(u"1.5"_qs), -1), -1);
    EXPECT_EQ(VarToIntDef(QVariant(u"3000000000"_qs), -1), -1);
    EXPECT_EQ(VarToIntDef(QVariant(3000000000.0), -1), -1);
    EXPECT_EQ(VarToIntDef(QVariant(), -1), -1);
    EXPECT_EQ(VarToIntDef(QVariant(qint64(-5)), 0), -5);

    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    EXPECT_EQ(VarToDateTimeDef(QVariant(when), def), when);
    EXPECT_EQ(VarToDateTimeDef(QVariant(QDate(2024, 5, 6)), def), QDate(2024, 5, 6).startOfDay());
    EXPECT_EQ(VarToDateTimeDef(QVariant(u"2024-05-06T07:08:09"_qs), def), when);
    EXPECT_EQ(VarToDateTimeDef(QVariant(u"no date"_qs), def), def);
    EXPECT_EQ(VarToDateTimeDef(QVariant(), def), def);
    EXPECT_EQ(VarToDateTimeDef(QVariant(12), def), def);
}

TEST(SubText, VarToIntDefRoundsAsTheAccessLayerDoes)
{
    // One value must give one integer whichever conversion a window uses:
    // this helper, a parameter's or a field's.
    const struct {
        QVariant value;
        qint32 expected;
    } cases[] = {
        {2.7, 3},
        {-2.7, -3},
        {2.5, 3},
        {-2.5, -3},
        {0.49999, 0},
        {QVariant::fromValue(2147483647.4), 2147483647},
        {QVariant::fromValue(float(1.5)), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(VarToIntDef(c.value, -99), c.expected);
        EXPECT_EQ(db::VarToInt(c.value), c.expected);
        EXPECT_EQ(access::OCIVarAsType(c.value, access::otInteger).toInt(), c.expected);
    }
    // Just past the 32-bit range once rounded: the default.
    EXPECT_EQ(VarToIntDef(2147483647.5, -99), -99);
    EXPECT_EQ(VarToIntDef(std::nan(""), -99), -99);
    EXPECT_EQ(VarToIntDef(HUGE_VAL, -99), -99);
}

TEST(SubText, RemoveEmptyLines)
{
    const QStringList lines = {u"a"_qs, QString(), u"  "_qs, u"b"_qs, QString()};
    QStringList kept = lines;
    RemoveEmptyLines(kept, false);
    EXPECT_EQ(kept, lines);
    RemoveEmptyLines(kept, true);
    EXPECT_EQ(kept, (QStringList{u"a"_qs, u"  "_qs, u"b"_qs}));

    // Through the script option NullLine.
    SubSettingsReaders old = SubSettings::install({});
    const bool saved = Settings().ScriptOption.NullLine;
    Settings().ScriptOption.NullLine = true;
    QStringList on = lines;
    RemoveEmptyLines(on);
    Settings().ScriptOption.NullLine = false;
    QStringList off = lines;
    RemoveEmptyLines(off);
    Settings().ScriptOption.NullLine = saved;
    SubSettings::install(std::move(old));
    EXPECT_EQ(on, (QStringList{u"a"_qs, u"  "_qs, u"b"_qs}));
    EXPECT_EQ(off, lines);
}

TEST(SubText, FormatColumnSize)
{
    struct Case {
        QString type, length, precision, scale, charLength, charUsed, expected;
    };
    const Case cases[] = {
        {u"NUMBER"_qs, u"22"_qs, u"10"_qs, u"2"_qs, {}, {}, u"10,2"_qs},
        {u"NUMBER"_qs, u"22"_qs, u"10"_qs, {}, {}, {}, u"10"_qs},
        {u"NUMBER"_qs, u"22"_qs, {}, {}, {}, {}, QString()},
        {u"NUMBER"_qs, u"22"_qs, {}, u"0"_qs, {}, {}, QString()},
        {u"FLOAT"_qs, u"22"_qs, u"126"_qs, {}, {}, {}, u"126"_qs},
        {u"FLOAT"_qs, u"22"_qs, {}, {}, {}, {}, QString()},
        {u"RAW"_qs, u"16"_qs, {}, {}, {}, {}, u"16"_qs},
        {u"VARCHAR2"_qs, u"80"_qs, {}, {}, u"20"_qs, u"C"_qs, u"20 CHAR"_qs},
        {u"VARCHAR2"_qs, u"20"_qs, {}, {}, u"20"_qs, u"B"_qs, u"20"_qs},
        {u"CHAR"_qs, u"12"_qs, {}, {}, u"3"_qs, u"C"_qs, u"3 CHAR"_qs},
        {u"NCHAR"_qs, u"20"_qs, {}, {}, u"10"_qs, u"C"_qs, u"10"_qs},
        {u"NVARCHAR2"_qs, u"40"_qs, {}, {}, u"20"_qs, {}, u"20"_qs},
        // a character length below 1 or missing falls back to the byte length
        {u"VARCHAR2"_qs, u"30"_qs, {}, {}, u"0"_qs, u"B"_qs, u"30"_qs},
        {u"VARCHAR2"_qs, u"30"_qs, {}, {}, {}, {}, u"30"_qs},
        {u"DATE"_qs, u"7"_qs, {}, {}, {}, {}, QString()},
        {u"CLOB"_qs, u"4000"_qs, {}, {}, {}, {}, QString()},
        {u"varchar2"_qs, u"30"_qs, {}, {}, u"30"_qs, {}, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            FormatColumnSize(c.type, c.length, c.precision, c.scale, c.charLength, c.charUsed),
            c.expected)
            << c.type.toStdString() << " " << c.length.toStdString();
    }
}

TEST(SubText, SplitSizeWithUnit)
{
    struct Case {
        QString text;
        bool empty;
        qint64 number;
        QString unit;
    };
    const Case cases[] = {
        {u"2097152"_qs, false, 2, u"MB"_qs},
        {u"3072"_qs, false, 3, u"KB"_qs},
        {u"1000"_qs, false, 1000, u"B"_qs},
        {u"0"_qs, false, 0, u"MB"_qs},
        {u"abc"_qs, false, 0, u"MB"_qs},
        {u"10737418240"_qs, false, 10240, u"MB"_qs}, // beyond 32 bits
        {u"1049600"_qs, false, 1025, u"KB"_qs},
        {QString(), true, 0, QString()},
        {u"   "_qs, true, 0, QString()},
    };
    for (const Case &c : cases) {
        const SizeWithUnit s = SplitSizeWithUnit(c.text);
        EXPECT_EQ(s.empty, c.empty) << c.text.toStdString();
        if (!c.empty) {
            EXPECT_EQ(s.number, c.number) << c.text.toStdString();
            EXPECT_EQ(s.unit, c.unit) << c.text.toStdString();
        }
    }
}

TEST(SubText, WithoutPasswordsMasksEveryPasswordAStatementCarries)
{
    const std::pair<QString, QString> cases[] = {
        {u"CREATE USER HIST_U IDENTIFIED BY Sekret_77"_qs, u"CREATE USER HIST_U IDENTIFIED BY ********"_qs},
        {u"create user u identified by \"p w;x\" default tablespace users"_qs,
         u"create user u identified by ******** default tablespace users"_qs},
        {u"ALTER USER U IDENTIFIED BY new_pw REPLACE old_pw;"_qs,
         u"ALTER USER U IDENTIFIED BY ******** REPLACE ********;"_qs},
        {u"ALTER USER U IDENTIFIED BY VALUES 'S:0A1B'"_qs, u"ALTER USER U IDENTIFIED BY ********"_qs},
        // Broken over lines as a user types it; the statement's end stays.
        {u"CREATE DATABASE LINK L CONNECT TO HR IDENTIFIED\r\n  BY hrpw USING 'x';"_qs,
         u"CREATE DATABASE LINK L CONNECT TO HR IDENTIFIED\r\n  BY ******** USING 'x';"_qs},
        {u"EXECUTE IMMEDIATE 'ALTER ROLE R IDENTIFIED BY rpw';"_qs,
         u"EXECUTE IMMEDIATE 'ALTER ROLE R IDENTIFIED BY ********';"_qs},
        {u"SELECT 1 FROM DUAL;\nconnect scott/tiger@orcl as sysdba\nCONN hr/\"h r\"\n"_qs,
         u"SELECT 1 FROM DUAL;\nconnect scott/********@orcl as sysdba\nCONN hr/********\n"_qs},
        // What only looks alike keeps its text.
        {u"SELECT LEVEL FROM DUAL\nCONNECT BY LEVEL <= 10/2"_qs, u"SELECT LEVEL FROM DUAL\nCONNECT BY LEVEL <= 10/2"_qs},
        {u"CONNECT / AS SYSDBA"_qs, u"CONNECT / AS SYSDBA"_qs},
        {u"SELECT 'IDENTIFIED' FROM DUAL"_qs, u"SELECT 'IDENTIFIED' FROM DUAL"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(WithoutPasswords(in), out) << in.toStdString();
}

TEST(SubText, SessionGoneIsToldByTheServersCodes)
{
    const std::pair<const char *, bool> cases[] = {
        {"ORA-00028: your session has been killed", true},
        {"\nORA-03113: end-of-file on communication channel", true},
        {"ORA-03114: not connected to ORACLE", true},
        {"ORA-01012: not logged on", true},
        {"ORA-00041: active time limit exceeded - session terminated", true},
        {"ORA-02396: exceeded maximum idle time, please connect again", true},
        {"ORA-01092: ORACLE instance terminated. Disconnection forced", true},
        {"ORA-00942: table or view does not exist", false},
        {"ORA-01031: insufficient privileges", false},
        {"ORA-000280: not a code of ours", false},
        {"ORA-12899: value too large for column", false},
        {"", false},
    };
    for (const auto &[text, gone] : cases)
        EXPECT_EQ(IsSessionGone(QString::fromUtf8(text)), gone) << text;
}
