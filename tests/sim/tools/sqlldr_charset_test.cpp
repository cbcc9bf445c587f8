// sqlldr on data files in other character sets and with byte-order marks:
// the control file's CHARACTERSET names the data file's encoding, NLS_LANG
// or not; a set the loader does not know is refused; a UTF-8 or UTF-16
// mark at the start of a file is no data. Each load is read back through a
// session of its own and compared with the source text character for
// character.

#include "../oci/ocitest.h"
#include "exp_toolfixture.h"

namespace
{

using ocitest::ScopedNlsLang;

// UTF-8 text in another encoding, as a file written by another program holds it.
std::string encoded(const std::string &utf8, const char *encoding)
{
    const std::optional<std::string> bytes = ocitest::byConverter(encoding, "UTF-8", utf8);
    EXPECT_TRUE(bytes) << encoding;
    return bytes.value_or(std::string());
}

const std::string kBomUtf8 = "\xEF\xBB\xBF";

size_t characters(const std::string &utf8)
{
    size_t n = 0;
    for (const char ch : utf8)
        n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

class SqlldrCharsetTest : public exptest::ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        makeUser("SCOTT", "tiger");
        sql("SCOTT", "CREATE TABLE texts (id NUMBER, v VARCHAR2(60), nv NVARCHAR2(40), c CLOB)");
    }

    exptest::ToolRun load(const std::string &control, const std::string &data)
    {
        exptest::writeFile(path("t.ctl"), control);
        exptest::writeFile(path("t.dat"), data);
        return run("sqlldr", {"'" + connect("scott", "tiger") + "'", "CONTROL=" + path("t.ctl"),
                              "DATA=" + path("t.dat"), "LOG=" + path("t.log")});
    }

    std::vector<std::string> texts()
    {
        return exptest::joinedRows(
            query("SCOTT", "tiger",
                  "SELECT id, v, LENGTH(v), nv, LENGTH(nv), TO_CHAR(c) FROM texts ORDER BY id"));
    }

    std::string log() { return exptest::readFile(path("t.log")); }

    ScopedNlsLang noLang_{nullptr};
};

// The text of each row as the source has it, the character set it is
// written in, and what that set calls the bytes of the record terminator.
TEST_F(SqlldrCharsetTest, TheControlFilesCharacterSetNamesTheDataFilesEncoding)
{
    struct Case {
        const char *charset;  // as the control file names it
        const char *encoding; // as iconv names the bytes written
        std::string text;
        std::string bom; // written before the first record
    } cases[] = {
        // ソ and ポ have a second byte of 0x5C and 0x7C in Shift-JIS: the
        // terminator '|' must not be found inside a character
        {"JA16SJIS", "CP932", "日本語テキスト ソポ", ""},
        {"ja16sjis", "CP932", "全角ｶﾅ①", ""},
        {"JA16EUC", "EUC-JP", "東京都 表示", ""},
        {"AL32UTF8", "UTF-8", "Ünïcödé 日本 😀", ""},
        {"UTF8", "UTF-8", "Ünïcödé 日本", kBomUtf8},
        {"WE8MSWIN1252", "CP1252", "Ünïcödé €‰", ""},
        {"AL16UTF16", "UTF-16BE", "日本語 Ü", ""},
        // the mark says the order: little-endian data named UTF16
        {"UTF16", "UTF-16LE", "日本語 Ü", "\xFF\xFE"},
        {"AL16UTF16", "UTF-16BE", "日本語 Ü", "\xFE\xFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset + std::string(" ") + c.encoding);
        sql("SCOTT", "DELETE FROM texts");
        sql("SCOTT", "COMMIT");
        const std::string records = "1|\"" + c.text + "\"|" + c.text + "|\"" + c.text + "\"\n" +
                                    "2|" + c.text + "||" + c.text + "\n";
        auto r = load(std::string("LOAD DATA\nCHARACTERSET ") + c.charset +
                          "\nINFILE 't.dat'\nAPPEND INTO TABLE texts\n"
                          "FIELDS TERMINATED BY '|' OPTIONALLY ENCLOSED BY '\"'\n"
                          "TRAILING NULLCOLS (id, v, nv, c CHAR(1000))\n",
                      c.bom + encoded(records, c.encoding));
        EXPECT_EQ(r.code, 0) << r.output << log();
        const std::string len = std::to_string(characters(c.text));
        EXPECT_EQ(texts(), (std::vector<std::string>{
                               "1|" + c.text + "|" + len + "|" + c.text + "|" + len + "|" + c.text,
                               "2|" + c.text + "|" + len + "|~|~|" + c.text}));
    }
}

// NLS_LANG names the control file's set and the data's when the control
// file names none; the control file's CHARACTERSET overrides it for the data.
TEST_F(SqlldrCharsetTest, CharacterSetOverridesNlsLangForTheDataOnly)
{
    const std::string text = "日本語テキスト";
    {
        ScopedNlsLang lang("AMERICAN_AMERICA.WE8MSWIN1252");
        // the control file in NLS_LANG's set: a constant of it arrives whole
        auto r = load(encoded("LOAD DATA\nCHARACTERSET JA16SJIS\nINFILE 't.dat'\nAPPEND INTO TABLE "
                              "texts\nFIELDS TERMINATED BY ','\n(id, nv, v CONSTANT 'Ü€')\n",
                              "CP1252"),
                      encoded("1," + text + "\n", "CP932"));
        EXPECT_EQ(r.code, 0) << r.output << log();
        sql("SCOTT", "COMMIT");
        // no CHARACTERSET: the data is in NLS_LANG's set
        ScopedNlsLang sjis("JAPANESE_JAPAN.JA16SJIS");
        auto plain = load("LOAD DATA\nINFILE 't.dat'\nAPPEND INTO TABLE texts\n"
                          "FIELDS TERMINATED BY ','\n(id, nv)\n",
                          encoded("2," + text + "\n", "CP932"));
        EXPECT_EQ(plain.code, 0) << plain.output << log();
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"1|Ü€|2|" + text + "|7|~", "2|~|~|" + text + "|7|~"}));
}

// A rejected record goes to the bad file as the data file holds it: in its
// own encoding and byte order.
TEST_F(SqlldrCharsetTest, ARejectedRecordKeepsTheDataFilesEncoding)
{
    const struct {
        const char *charset, *encoding;
        std::string bom;
    } cases[] = {{"JA16SJIS", "CP932", ""}, {"UTF16", "UTF-16LE", "\xFF\xFE"}, {"AL16UTF16", "UTF-16BE", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset);
        sql("SCOTT", "DELETE FROM texts");
        sql("SCOTT", "COMMIT");
        std::filesystem::remove(path("t.bad"));
        auto r = load(std::string("LOAD DATA CHARACTERSET ") + c.charset +
                          " INFILE 't.dat' BADFILE 't.bad' APPEND INTO TABLE texts "
                          "FIELDS TERMINATED BY ',' (id, v)",
                      c.bom + encoded("1,ソ表\nx2,能ポ\n3,十\n", c.encoding));
        EXPECT_EQ(r.code, 2) << r.output << log();
        EXPECT_EQ(exptest::readFile(path("t.bad")), encoded("x2,能ポ\n", c.encoding));
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT id, v FROM texts ORDER BY id")),
                  (std::vector<std::string>{"1|ソ表", "3|十"}));
    }
}

// A data file of some megabytes converts whole: no character is cut where
// the loader takes the file in pieces.
TEST_F(SqlldrCharsetTest, ALargeFileConvertsWholeAcrossItsPieces)
{
    sql("SCOTT", "CREATE TABLE big (id NUMBER, v VARCHAR2(1000))");
    std::string text;
    for (int i = 0; i < 15; ++i)
        text += "日本語のテキスト、ソポ表能。";
    std::string records;
    for (int id = 1; id <= 6000; ++id)
        records += std::to_string(id) + "," + text + "\n";
    for (const auto &[charset, encoding] :
         {std::pair<const char *, const char *>{"JA16SJIS", "CP932"}, {"AL16UTF16", "UTF-16BE"}}) {
        SCOPED_TRACE(charset);
        sql("SCOTT", "DELETE FROM big");
        sql("SCOTT", "COMMIT");
        const std::string data = encoded(records, encoding);
        ASSERT_GT(data.size(), 2u << 20);
        auto r = load(std::string("LOAD DATA CHARACTERSET ") + charset +
                          " INFILE 't.dat' APPEND INTO TABLE big FIELDS TERMINATED BY ',' "
                          "(id, v CHAR(1000))",
                      data);
        EXPECT_EQ(r.code, 0) << r.output << log();
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger",
                                            "SELECT COUNT(*), COUNT(DISTINCT id), MAX(id) FROM big "
                                            "WHERE v = '" + text + "'")),
                  std::vector<std::string>{"6000|6000|6000"});
    }
}

// A set the loader does not know is refused before anything is read, with
// Oracle's message on the terminal and in the log; nothing is loaded raw.
TEST_F(SqlldrCharsetTest, AnUnknownCharacterSetIsRefused)
{
    for (const char *name : {"KLINGON", "SHIFT_JIS", "WE8PC850"}) {
        SCOPED_TRACE(name);
        auto r = load(std::string("LOAD DATA CHARACTERSET ") + name +
                          " INFILE 't.dat' APPEND INTO TABLE texts FIELDS TERMINATED BY ',' (id, v)",
                      "1,\x93\xFA\x96\x7B\n");
        EXPECT_EQ(r.code, 1) << r.output;
        const std::string message =
            std::string("SQL*Loader-266: Unable to locate character set handle for ") + name + ".";
        EXPECT_OUTPUT_HAS(r, message);
        EXPECT_NE(log().find(message), std::string::npos) << log();
        EXPECT_EQ(texts(), std::vector<std::string>{});
    }
}

// A UTF-8 data file that starts with a byte-order mark: the mark is no part
// of the first value, whether that is text or a number; BYTEORDERMARK
// NOCHECK reads it as data.
TEST_F(SqlldrCharsetTest, AByteOrderMarkAtTheStartOfTheDataIsSkipped)
{
    sql("SCOTT", "CREATE TABLE offices (name VARCHAR2(20), id NUMBER)");
    struct Case {
        const char *fields;
        std::string data;
        const char *mark; // BYTEORDERMARK clause
        std::vector<std::string> rows;
    } cases[] = {
        {"(name, id)", kBomUtf8 + "東京本社,1\n大阪支社,2\n", "", {"大阪支社|4|2", "東京本社|4|1"}},
        {"(id, name)", kBomUtf8 + "1,東京本社\n", "", {"東京本社|4|1"}},
        {"(id, name)", kBomUtf8 + "1,東京本社\n", "BYTEORDERMARK CHECK", {"東京本社|4|1"}},
        // read as data: the mark is the first character of the text
        {"(name, id)", kBomUtf8 + "東京,1\n", "BYTEORDERMARK NOCHECK", {kBomUtf8 + "東京|3|1"}},
        // only at the start of the file
        {"(name, id)", "a,1\n" + kBomUtf8 + "b,2\n", "", {kBomUtf8 + "b|2|2", "a|1|1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        sql("SCOTT", "DELETE FROM offices");
        sql("SCOTT", "COMMIT");
        auto r = load(std::string("LOAD DATA CHARACTERSET AL32UTF8 ") + c.mark +
                          " INFILE 't.dat' APPEND INTO TABLE offices FIELDS TERMINATED BY ',' " +
                          c.fields,
                      c.data);
        EXPECT_EQ(r.code, 0) << r.output << log();
        EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger",
                                            "SELECT name, LENGTH(name), id FROM offices ORDER BY id DESC")),
                  c.rows);
    }
    // the tools' own set when NLS_LANG names none is UTF-8: its mark is skipped too
    sql("SCOTT", "DELETE FROM offices");
    sql("SCOTT", "COMMIT");
    auto r = load("LOAD DATA INFILE 't.dat' APPEND INTO TABLE offices FIELDS TERMINATED BY ',' "
                  "(id, name)",
                  kBomUtf8 + "7,京都\n");
    EXPECT_EQ(r.code, 0) << r.output << log();
    EXPECT_EQ(exptest::joinedRows(query("SCOTT", "tiger", "SELECT name, LENGTH(name), id FROM offices")),
              std::vector<std::string>{"京都|2|7"});
}

// A control file saved with a byte-order mark is read; one that is refused
// still writes the log it was given.
TEST_F(SqlldrCharsetTest, AControlFileWithAMarkIsReadAndARefusedOneStillWritesItsLog)
{
    auto r = load(kBomUtf8 + "LOAD DATA\nINFILE 't.dat'\nAPPEND INTO TABLE texts\n"
                             "FIELDS TERMINATED BY ','\n(id, v)\n",
                  "1,一\n");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(texts(), std::vector<std::string>{"1|一|1|~|~|~"});

    std::filesystem::remove(path("t.log"));
    auto refused = load(kBomUtf8 + "LOAD DATA\nINFILE 't.dat'\nINTO TABEL texts (id)\n", "1\n");
    EXPECT_EQ(refused.code, 1) << refused.output;
    EXPECT_OUTPUT_HAS(refused, "SQL*Loader-350: Syntax error at line 3.");
    EXPECT_NE(log().find("SQL*Loader-350: Syntax error at line 3.\nExpecting keyword TABLE, found "
                         "\"TABEL\"."),
              std::string::npos)
        << log();
    // the mark is not quoted back as part of the first word
    EXPECT_EQ(refused.output.find(kBomUtf8), std::string::npos) << refused.output;
}

} // namespace
