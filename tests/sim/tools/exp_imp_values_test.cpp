// Values through exp and imp as a user runs them: LOBs from empty to a
// megabyte and LONG and LONG RAW values past 64 KiB come back whole, an empty LOB stays
// empty and a NULL one NULL, dates and times before Christ keep their sign,
// and a file of the earlier format still imports. A second session compares
// what the server holds afterwards.

#include "exp_toolfixture.h"

namespace
{

class ExpImpValuesTest : public exptest::ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        makeUser("SRC5", "src5pw");
        makeUser("DST5", "dst5pw");
    }

    // exp of SRC5 and imp into DST5, as the windows run them; both must end
    // without a warning.
    void carry()
    {
        auto exp = run("exp", {connect("system", "manager"), "OWNER=src5", "FILE=" + path("src5.dmp")});
        ASSERT_EQ(exp.code, 0) << exp.output;
        EXPECT_OUTPUT_HAS(exp, "Export terminated successfully without warnings.");
        importFile("src5.dmp");
    }

    void importFile(const std::string &file)
    {
        auto imp = run("imp", {connect("system", "manager"), "FILE=" + path(file), "FROMUSER=src5",
                               "TOUSER=dst5"});
        ASSERT_EQ(imp.code, 0) << imp.output;
        EXPECT_OUTPUT_HAS(imp, "Import terminated successfully without warnings.");
    }
};

// The sizes around the old cuts (32767 bytes of a BLOB, 64 KiB of fetched
// text) and far beyond; 0 is an empty LOB, distinct from the NULL row 7.
TEST_F(ExpImpValuesTest, LobsComeBackWholeAndEmptyStaysEmpty)
{
    sql("SRC5", "CREATE TABLE lobs (id NUMBER PRIMARY KEY, c CLOB, n NCLOB, b BLOB)");
    // Each run of 1000: Japanese and ASCII in the CLOB (UTF-8 widths 3 and 1),
    // Japanese and a character outside the BMP in the NCLOB, every byte value
    // in the BLOB.
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        static const char digits[] = "0123456789ABCDEF";
        bytes += digits[(i % 256) >> 4];
        bytes += digits[i % 16];
    }
    sql("SRC5", R"(DECLARE
  vc CLOB; vn NCLOB; vb BLOB; len NUMBER; k NUMBER;
  ct VARCHAR2(4000); nt NVARCHAR2(2000); bt RAW(1000);
BEGIN
  ct := RPAD('あ', 500, 'い') || RPAD('a', 500, 'b');
  nt := UNISTR('\D83D\DE00') || RPAD(N'漢', 500, N'字');
  bt := HEXTORAW(')" + bytes + R"(');
  FOR k IN 1 .. 6 LOOP
    len := CASE k WHEN 1 THEN 0 WHEN 2 THEN 1 WHEN 3 THEN 32767 WHEN 4 THEN 32768
                  WHEN 5 THEN 65536 ELSE 1048576 END;
    INSERT INTO lobs VALUES (k, EMPTY_CLOB(), EMPTY_CLOB(), EMPTY_BLOB());
    SELECT c, n, b INTO vc, vn, vb FROM lobs WHERE id = k FOR UPDATE;
    FOR i IN 1 .. TRUNC(len / 1000) LOOP
      DBMS_LOB.WRITEAPPEND(vc, 1000, ct);
      DBMS_LOB.WRITEAPPEND(vn, LENGTH(nt), nt);
      DBMS_LOB.WRITEAPPEND(vb, 1000, bt);
    END LOOP;
    IF MOD(len, 1000) > 0 THEN
      DBMS_LOB.WRITEAPPEND(vc, MOD(len, 1000), SUBSTR(ct, 1, MOD(len, 1000)));
      DBMS_LOB.WRITEAPPEND(vn, MOD(len, 1000), SUBSTR(RPAD(N'漢', 1000, N'字'), 1, MOD(len, 1000)));
      DBMS_LOB.WRITEAPPEND(vb, MOD(len, 1000), UTL_RAW.SUBSTR(bt, 1, MOD(len, 1000)));
    END IF;
  END LOOP;
  INSERT INTO lobs VALUES (7, NULL, NULL, NULL);
  COMMIT;
END;)");
    // the source is what the test means it to be
    EXPECT_EQ(exptest::joinedRows(query("SRC5", "src5pw",
                                        "SELECT id, DBMS_LOB.GETLENGTH(c), DBMS_LOB.GETLENGTH(b) "
                                        "FROM lobs ORDER BY id")),
              (std::vector<std::string>{"1|0|0", "2|1|1", "3|32767|32767", "4|32768|32768",
                                        "5|65536|65536", "6|1048576|1048576", "7|~|~"}));

    carry();

    // Equal lengths and equal content, column by column; NULL only in row 7.
    auto rows = query(
        "SYSTEM", "manager",
        "SELECT s.id, "
        "DBMS_LOB.GETLENGTH(d.c) - DBMS_LOB.GETLENGTH(s.c), DBMS_LOB.COMPARE(s.c, d.c), "
        "NVL2(d.c, 'V', 'N'), "
        "DBMS_LOB.GETLENGTH(d.n) - DBMS_LOB.GETLENGTH(s.n), DBMS_LOB.COMPARE(s.n, d.n), "
        "NVL2(d.n, 'V', 'N'), "
        "DBMS_LOB.GETLENGTH(d.b) - DBMS_LOB.GETLENGTH(s.b), DBMS_LOB.COMPARE(s.b, d.b), "
        "NVL2(d.b, 'V', 'N'), DBMS_LOB.GETLENGTH(d.c), DBMS_LOB.GETLENGTH(d.b) "
        "FROM src5.lobs s JOIN dst5.lobs d ON d.id = s.id ORDER BY s.id");
    EXPECT_EQ(exptest::joinedRows(rows),
              (std::vector<std::string>{
                  "1|0|0|V|0|0|V|0|0|V|0|0", "2|0|0|V|0|0|V|0|0|V|1|1",
                  "3|0|0|V|0|0|V|0|0|V|32767|32767", "4|0|0|V|0|0|V|0|0|V|32768|32768",
                  "5|0|0|V|0|0|V|0|0|V|65536|65536", "6|0|0|V|0|0|V|0|0|V|1048576|1048576",
                  "7|~|~|N|~|~|N|~|~|N|~|~"}));
    // the national text did not pass through a narrower form on its way (the
    // character outside the BMP is two of AL16UTF16's)
    EXPECT_EQ(exptest::joinedRows(query("DST5", "dst5pw",
                                        "SELECT DBMS_LOB.SUBSTR(n, 4, 1) FROM lobs WHERE id = 6")),
              std::vector<std::string>{"\xF0\x9F\x98\x80漢字"});
}

// LONG and LONG RAW values are fetched in pieces, so values longer than the
// text buffer of 64 KiB go out and come back whole.
TEST_F(ExpImpValuesTest, LongAndLongRawValuesPast64KiBComeBackWhole)
{
    sql("SRC5", "CREATE TABLE longs (id NUMBER, l LONG)");
    sql("SRC5", "CREATE TABLE raws (id NUMBER, r LONG RAW)");
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "line " + std::to_string(i) + " 漢字\n";
    std::string bytes, hex;
    for (int i = 0; i < 100000; ++i) {
        static const char digits[] = "0123456789ABCDEF";
        const unsigned char b = static_cast<unsigned char>((i * 7) % 256);
        bytes += static_cast<char>(b);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    {
        control("instance.drop");
        vnsim::tools::Connection src;
        src.logon(vnsim::tools::parseConnect(connect("SRC5", "src5pw")));
        src.exec("INSERT INTO longs VALUES (1, :1)", {text});
        src.exec("INSERT INTO longs VALUES (2, NULL)");
        src.exec("INSERT INTO raws VALUES (1, HEXTORAW(:1))", {hex});
        src.commit();
    }

    carry();

    auto rows = query("DST5", "dst5pw", "SELECT id, l FROM longs ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0][1].has_value());
    EXPECT_EQ(rows[0][1]->size(), text.size());
    EXPECT_TRUE(*rows[0][1] == text) << "the LONG came back changed";
    EXPECT_FALSE(rows[1][1].has_value());
    auto raws = query("DST5", "dst5pw", "SELECT r FROM raws");
    ASSERT_EQ(raws.size(), 1u);
    ASSERT_TRUE(raws[0][0].has_value());
    EXPECT_EQ(raws[0][0]->size(), bytes.size());
    EXPECT_TRUE(*raws[0][0] == bytes) << "the LONG RAW came back changed";
}

// DATE and the TIMESTAMP kinds keep the sign of a year before Christ, and
// the years at the ends of the range stay as they were.
TEST_F(ExpImpValuesTest, DatesBeforeChristKeepTheirSign)
{
    sql("SRC5", "CREATE TABLE days (id NUMBER, d DATE, ts TIMESTAMP(9), tz TIMESTAMP(9) WITH TIME ZONE)");
    const char *const values[] = {
        "1, TO_DATE('-4712-01-01', 'SYYYY-MM-DD'), "
        "TO_TIMESTAMP('-4712-01-01 00:00:00.000000001', 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
        "TO_TIMESTAMP_TZ('-4712-01-01 12:00:00.5 +01:00', 'SYYYY-MM-DD HH24:MI:SS.FF TZH:TZM')",
        "2, TO_DATE('-0044-03-15 10:20:30', 'SYYYY-MM-DD HH24:MI:SS'), "
        "TO_TIMESTAMP('-0044-03-15 10:20:30.123456789', 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
        "TO_TIMESTAMP_TZ('-0044-03-15 10:20:30.123456789 -05:00', 'SYYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM')",
        "3, TO_DATE('0001-01-01', 'YYYY-MM-DD'), TIMESTAMP '0001-01-01 00:00:00', NULL",
        "4, TO_DATE('9999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS'), "
        "TIMESTAMP '9999-12-31 23:59:59.999999999', NULL"};
    for (const char *v : values)
        sql("SRC5", std::string("INSERT INTO days VALUES (") + v + ")");
    sql("SRC5", "COMMIT");

    carry();

    // The dump writes a year of our era as before, without the blank the
    // server leaves where a sign would stand.
    const std::string dump = exptest::readFile(path("src5.dmp"));
    EXPECT_NE(dump.find("ROW 3\t0001-01-01 00:00:00\t0001-01-01 00:00:00.000000000\t"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t9999-12-31 23:59:59\t9999-12-31 23:59:59.999999999\t"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t-0044-03-15 10:20:30\t"), std::string::npos) << dump;

    EXPECT_EQ(exptest::joinedRows(query(
                  "DST5", "dst5pw",
                  "SELECT id, TO_CHAR(d, 'SYYYY-MM-DD HH24:MI:SS'), "
                  "TO_CHAR(ts, 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
                  "TO_CHAR(tz, 'SYYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM') FROM days WHERE id <= 2 "
                  "ORDER BY id")),
              (std::vector<std::string>{
                  "1|-4712-01-01 00:00:00|-4712-01-01 00:00:00.000000001|-4712-01-01 "
                  "12:00:00.500000000 +01:00",
                  "2|-0044-03-15 10:20:30|-0044-03-15 10:20:30.123456789|-0044-03-15 "
                  "10:20:30.123456789 -05:00"}));
    // every row equal to its source, the ends of the range included
    EXPECT_EQ(exptest::joinedRows(query(
                  "SYSTEM", "manager",
                  "SELECT s.id, CASE WHEN s.d = d.d AND s.ts = d.ts AND "
                  "(s.tz = d.tz OR (s.tz IS NULL AND d.tz IS NULL)) THEN 'same' ELSE 'changed' END "
                  "FROM src5.days s JOIN dst5.days d ON d.id = s.id ORDER BY s.id")),
              (std::vector<std::string>{"1|same", "2|same", "3|same", "4|same"}));
}

// A file the earlier exp wrote: CLOB text as a plain text column, a BLOB's
// bytes as hex and dates of unsigned years. It imports as it did.
TEST_F(ExpImpValuesTest, AFileOfTheEarlierFormatStillImports)
{
    exptest::writeFile(
        path("old.dmp"),
        std::string("\x03\x01", 2) +
            "VNEXPORT:V11.1.0.0.0\nDSYSTEM\nRUSERS\nCONNECT SRC5\nTABLE \"OLD\"\n"
            "DDL CREATE TABLE \"OLD\" (\\n  \"ID\" NUMBER,\\n  \"C\" CLOB,\\n  \"B\" BLOB,\\n  "
            "\"D\" DATE\\n)\n"
            "COLUMNS ID\tT\tC\tT\tB\tB\tD\tD\n"
            "ROW 1\tclob\\ttext\t00FF10\t2020-01-02 03:04:05\n"
            "ROW 2\t\\N\t\\N\t\\N\n"
            "ENDROWS 2\nENDTABLE\nEXIT\n");

    importFile("old.dmp");

    EXPECT_EQ(exptest::joinedRows(query("DST5", "dst5pw",
                                        "SELECT id, TO_CHAR(c), RAWTOHEX(DBMS_LOB.SUBSTR(b, 10, 1)), "
                                        "TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS') FROM old ORDER BY id")),
              (std::vector<std::string>{"1|clob\ttext|00FF10|2020-01-02 03:04:05", "2|~|~|~"}));
}

// The tools fetch a value that is neither a LOB nor a LONG as text in a
// buffer of 64 KiB: one longer than that is an error, never a cut value.
TEST_F(ExpImpValuesTest, ATextLongerThanTheFetchBufferIsAnErrorNotACut)
{
    sql("SRC5", "CREATE TABLE big (c CLOB)");
    sql("SRC5", R"(DECLARE vc CLOB; BEGIN
  INSERT INTO big VALUES (EMPTY_CLOB());
  SELECT c INTO vc FROM big FOR UPDATE;
  FOR i IN 1 .. 70 LOOP DBMS_LOB.WRITEAPPEND(vc, 1000, RPAD('x', 1000, 'y')); END LOOP;
  COMMIT;
END;)");
    control("instance.drop");
    vnsim::tools::Connection c;
    c.logon(vnsim::tools::parseConnect(connect("SRC5", "src5pw")));
    // the CLOB itself comes whole; its text through TO_CHAR would not fit
    auto whole = c.query("SELECT c FROM big");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0][0]->size(), 70000u);
    try {
        auto rows = c.query("SELECT TO_CHAR(c) FROM big");
        ADD_FAILURE() << "fetched " << (rows.empty() || !rows[0][0] ? 0 : rows[0][0]->size()) << " bytes";
    } catch (const vnsim::tools::OraFailure &f) {
        EXPECT_EQ(f.code, 1406) << f.what();
    }
}

} // namespace
