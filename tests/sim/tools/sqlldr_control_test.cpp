// The loader's control-file reader on the forms the unload writes and the
// common hand-written ones.

#include "sqlldr/sqlldr_control.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vnsim::tools;

namespace
{

TEST(SqlldrControl, ReadsTheUnloadsControlFileWithAVirtualLastColumn)
{
    ControlFile cf = parseControlFile(
        "LOAD DATA\r\nINFILE 'SCOTT.O''NEIL.DAT'\r\nAPPEND\r\nINTO TABLE SCOTT.O_NEIL\r\n"
        "FIELDS TERMINATED BY \",\" OPTIONALLY ENCLOSED BY '\"'\r\nTRAILING NULLCOLS\r\n(\r\n"
        "  \"ID\",\r\n  \"Born\" DATE \"yyyy/MM/dd hh24:mi:ss\",\r\n  \"V\" filler \r\n)\r\n");
    EXPECT_EQ(cf.infile, "SCOTT.O'NEIL.DAT");
    EXPECT_EQ(cf.method, "APPEND");
    EXPECT_EQ(cf.owner, "SCOTT");
    EXPECT_EQ(cf.table, "O_NEIL");
    EXPECT_EQ(cf.terminator, ",");
    ASSERT_TRUE(cf.enclosure);
    EXPECT_EQ(*cf.enclosure, "\"");
    EXPECT_TRUE(cf.trailingNullcols);
    ASSERT_EQ(cf.fields.size(), 3u);
    EXPECT_EQ(cf.fields[1].name, "Born") << "quoted names keep their case";
    EXPECT_EQ(cf.fields[1].type, "DATE");
    EXPECT_EQ(cf.fields[1].mask, "yyyy/MM/dd hh24:mi:ss");
    EXPECT_TRUE(cf.fields[2].filler);
    EXPECT_FALSE(cf.fields[0].filler);
}

TEST(SqlldrControl, ReadsOptionsFieldClausesAndInlineData)
{
    ControlFile cf = parseControlFile(
        "options (skip=2, errors=9)\nload data\ninfile *\nbadfile 'b.bad' "
        "discardfile 'd.dsc' discardmax 4\ninto table emp replace\n"
        "fields terminated by X'09' enclosed by '<' and '>'\n"
        "(a char(10) terminated by whitespace, b integer external, c constant 'k',\n"
        " d \"upper(:a)\", e timestamp \"YYYY-MM-DD HH24:MI:SS.FF\")\n"
        "BEGINDATA\nx\ty\r\nz\n");
    EXPECT_EQ(cf.options,
              (std::vector<std::pair<std::string, std::string>>{{"SKIP", "2"}, {"ERRORS", "9"}}));
    EXPECT_EQ(cf.infile, "*");
    EXPECT_EQ(cf.badfile, "b.bad");
    EXPECT_EQ(cf.discardfile, "d.dsc");
    EXPECT_EQ(cf.discardmax, 4);
    EXPECT_EQ(cf.method, "REPLACE");
    EXPECT_EQ(cf.owner, "");
    EXPECT_EQ(cf.table, "EMP");
    EXPECT_EQ(cf.terminator, "\t");
    EXPECT_EQ(cf.enclosure, std::optional<std::string>("<"));
    EXPECT_EQ(cf.closing, std::optional<std::string>(">"));
    ASSERT_EQ(cf.fields.size(), 5u);
    EXPECT_EQ(cf.fields[0].length, 10);
    EXPECT_TRUE(cf.fields[0].whitespace);
    EXPECT_EQ(cf.fields[0].terminator, std::nullopt);
    EXPECT_EQ(cf.fields[1].type, "INTEGER");
    EXPECT_EQ(cf.fields[2].constant, std::optional<std::string>("k"));
    EXPECT_EQ(cf.fields[3].expression, "upper(:a)");
    EXPECT_EQ(cf.fields[4].mask, "YYYY-MM-DD HH24:MI:SS.FF");
    EXPECT_EQ(cf.inlineData, "x\ty\r\nz\n");
}

// The data file's processing string: "str" and the record terminator, as a
// quoted string with its backslash escapes or as hexadecimal bytes.
TEST(SqlldrControl, ReadsTheStreamRecordTerminatorOfTheDataFile)
{
    const struct {
        const char *infile;
        std::optional<std::string> terminator;
    } cases[] = {
        {"INFILE 'a.dat' \"str X'7C220D0A'\"", std::string("|\"\r\n")},
        {"INFILE 'a.dat' \"str '|\\n'\"", std::string("|\n")},
        {"INFILE 'a.dat' \"STR  '\\r\\n'\"", std::string("\r\n")},
        {"INFILE 'a.dat' \"str x'00'\"", std::string(1, '\0')},
        {"INFILE * \"str ';'\"", std::string(";")},
        {"INFILE 'a.dat'", std::nullopt},
    };
    for (const auto &c : cases) {
        const ControlFile cf =
            parseControlFile(std::string("LOAD DATA\n") + c.infile + "\nINTO TABLE t\n(a)\n");
        EXPECT_EQ(cf.recordTerminator, c.terminator) << c.infile;
    }
    for (const char *bad : {"\"str\"", "\"str ''\"", "\"fix 10\"", "\"str X'7'\"", "\"str '|' x\""}) {
        EXPECT_THROW(parseControlFile(std::string("LOAD DATA INFILE 'a' ") + bad + " INTO TABLE t (a)"),
                     ControlError)
            << bad;
    }
}

// A SQL string names a field whose name is quoted with escaped quotes, as
// Oracle's loader reads them.
TEST(SqlldrControl, ASqlStringNamesAQuotedFieldWithEscapedQuotes)
{
    const ControlFile cf = parseControlFile(
        "LOAD DATA INTO TABLE t (\"At zone\" CHAR \"TO_TIMESTAMP_TZ(:\\\"At zone\\\", 'TZR')\", b)");
    ASSERT_EQ(cf.fields.size(), 2u);
    EXPECT_EQ(cf.fields[0].name, "At zone");
    EXPECT_EQ(cf.fields[0].expression, "TO_TIMESTAMP_TZ(:\"At zone\", 'TZR')");
}

// The data file's character set and byte order, blanks preserved, and
// whether an enclosure is optional, as the LOAD statement names them.
TEST(SqlldrControl, ReadsTheDataFilesCharacterSetAndTheDelimitersKinds)
{
    const ControlFile cf = parseControlFile(
        "LOAD DATA CHARACTERSET ja16sjis BYTEORDER LITTLE ENDIAN BYTEORDERMARK NOCHECK\n"
        "INFILE 'a.dat' PRESERVE BLANKS INTO TABLE t FIELDS ENCLOSED BY '\"'\n"
        "(a, b TERMINATED BY WHITESPACE OPTIONALLY ENCLOSED BY '<' AND '>' NO PRESERVE BLANKS)");
    EXPECT_EQ(cf.characterset, "ja16sjis");
    EXPECT_EQ(cf.bigEndian, false);
    EXPECT_FALSE(cf.checkByteOrderMark);
    EXPECT_TRUE(cf.preserveBlanks);
    EXPECT_EQ(cf.terminator, std::nullopt) << "the FIELDS clause names no terminator";
    EXPECT_FALSE(cf.optionallyEnclosed);
    ASSERT_EQ(cf.fields.size(), 2u);
    EXPECT_TRUE(cf.fields[1].whitespace);
    EXPECT_TRUE(cf.fields[1].optionallyEnclosed);
    EXPECT_EQ(cf.fields[1].closing, std::optional<std::string>(">"));
    EXPECT_EQ(cf.fields[1].preserveBlanks, false);
    EXPECT_EQ(cf.fields[0].preserveBlanks, std::nullopt);

    const ControlFile plain = parseControlFile("LOAD DATA INTO TABLE t (a)");
    EXPECT_EQ(plain.characterset, "");
    EXPECT_TRUE(plain.checkByteOrderMark);
    EXPECT_EQ(plain.terminator, std::optional<std::string>(","));
}

// A hexadecimal string names bytes of the data file's set: the reader hands
// them to the caller with the set's name, and refuses bytes that are no
// whole characters of it.
TEST(SqlldrControl, HexadecimalStringsAreTheDataFilesBytes)
{
    std::vector<std::string> asked;
    const HexText utf16 = [&](const std::string &set, const std::string &bytes) -> std::optional<std::string> {
        asked.push_back(set + ":" + std::to_string(bytes.size()));
        if (bytes.size() % 2)
            return std::nullopt;
        std::string text;
        for (size_t i = 1; i < bytes.size(); i += 2)
            text += bytes[i];
        return text;
    };
    const ControlFile cf = parseControlFile(
        "LOAD DATA CHARACTERSET UTF16 INFILE 'a' \"str X'000A'\" INTO TABLE t "
        "FIELDS TERMINATED BY X'0009' (a NULLIF a = X'002D', b)",
        utf16);
    EXPECT_EQ(cf.recordTerminator, std::optional<std::string>("\n"));
    EXPECT_EQ(cf.terminator, std::optional<std::string>("\t"));
    ASSERT_TRUE(cf.fields[0].nullif);
    EXPECT_EQ(cf.fields[0].nullif->text, std::optional<std::string>("-"));
    EXPECT_EQ(asked, (std::vector<std::string>{"UTF16:2", "UTF16:2", "UTF16:2"}));
    try {
        parseControlFile("LOAD DATA CHARACTERSET UTF16\nINTO TABLE t\nFIELDS TERMINATED BY X'09' (a)",
                         utf16);
        ADD_FAILURE() << "half a character accepted";
    } catch (const ControlError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "SQL*Loader-350: Syntax error at line 3.\nIllegal hexadecimal literal specified "
                  "for delimiter - not valid characters\nFIELDS TERMINATED BY X'09' (a)");
    }
}

TEST(SqlldrControl, SyntaxErrorsNameTheLine)
{
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"LOAD DATA\nINFILE 'a'\nINTO TABEL t (a)",
         "SQL*Loader-350: Syntax error at line 3.\nExpecting keyword TABLE, found \"TABEL\".\nINTO "
         "TABEL t (a)"},
        {"LOAD DATA INTO TABLE t (a b)", "Expecting \",\" or \")\", found \"b\""},
        {"LOAD DATA INTO TABLE t (a) extra", "Expecting end of file or BEGINDATA"},
        {"LOAD DATA INTO TABLE t", "found end of file"},
        {"LOAD DATA INTO TABLE t FIELDS TERMINATED BY '' (a)", "a non-empty delimiter"},
        {"LOAD DATA INTO TABLE t FIELDS (a)", "Expecting TERMINATED BY or ENCLOSED BY"},
        {"LOAD DATA CHARACTERSET 'x' INTO TABLE t (a)", "Expecting a character set name"},
        {"LOAD DATA BYTEORDERMARK MAYBE INTO TABLE t (a)", "Expecting CHECK or NOCHECK"},
        {"LOAD DATA PRESERVE INTO TABLE t (a)", "Expecting keyword BLANKS"},
        {"LOAD DATA INTO TABLE t (a CHAR(x))", "Expecting a number"},
        {"OPTIONS (SKIP) LOAD DATA INTO TABLE t (a)", "Expecting \"=\""},
        {"LOAD DATA INTO TABLE t (a \"open)", "a closing quote"},
    };
    for (const Case &c : cases) {
        try {
            parseControlFile(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const ControlError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << "\n"
                                                                                << e.what();
        }
    }
}

} // namespace
