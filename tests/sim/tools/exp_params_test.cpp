// Parameters as the export, import and loader programs take them from the
// command line and from the parameter files the front ends write.

#include "common/toolcommon_oci.h"
#include "common/toolcommon_params.h"

#include <gtest/gtest.h>

using namespace vnsim::tools;

namespace
{

// Builds a Params that knows only these eight keys; any other name, such as NOSUCH, is refused
// with LRM-00101. Each test and each refusal case builds its own, so nothing parsed earlier
// carries over.
Params exportParams()
{
    return Params({"USERID", "BUFFER", "FILE", "ROWS", "OWNER", "TABLES", "LOG", "PARFILE"});
}

TEST(ExpParams, ReadsTheExportWindowsParameterFile)
{
    Params p = exportParams();
    // The text is as a Windows front end writes it: CRLF line ends, a line opening with # skipped
    // even though it holds "=" and "(", and a TABLES list spread over several lines whose
    // backslash-escaped quotes keep the mixed-case names.
    p.parseText(
        "FILE=\"C:\\dump dir\\EXPDAT.DMP\"\r\nLOG=\"/tmp/EXP.LOG\"\r\nBUFFER=4096\r\nROWS=N\r\n"
        "# a comment = (\r\nTABLES=(\r\n\"SCOTT.EMP\",\r\n\\\"Scott\\\".\\\"My "
        "Table\\\",\r\n\\\"Dept\\\"\r\n)\r\n",
        false);
    EXPECT_EQ(p.text("FILE"), "C:\\dump dir\\EXPDAT.DMP");
    EXPECT_EQ(p.integer("BUFFER", 0), 4096);
    EXPECT_FALSE(p.flag("ROWS", true));
    EXPECT_TRUE(p.flag("USERID", true)) << "absent keys give the default";
    ASSERT_EQ(p.items("TABLES").size(), 3u);
    QualifiedName a = parseQualified(p.items("TABLES")[0]);
    QualifiedName b = parseQualified(p.items("TABLES")[1]);
    // "\"Dept\"" has no dot, so its owner comes back empty and only the quoted name remains.
    QualifiedName c = parseQualified(p.items("TABLES")[2]);
    EXPECT_EQ(a.owner + "|" + a.name, "SCOTT|EMP");
    EXPECT_EQ(b.owner + "|" + b.name, "Scott|My Table");
    EXPECT_EQ(c.owner + "|" + c.name, "|Dept");
}

TEST(ExpParams, CommandLineTakesPositionalUserAndUnbracketedLists)
{
    Params p = exportParams();
    // a1 has no key, so it is taken as USERID; its single quotes keep the space in the password
    // and "AS SYSDBA" inside one argument. The OWNER list has no brackets and is split at the
    // comma, keeping the case as typed.
    std::string a0 = "exp", a1 = "'scott/ti ger@db AS SYSDBA'", a2 = "owner=scott,blake",
                a3 = "tables=emp";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
    p.parseCommandLine(4, argv);
    EXPECT_EQ(p.items("OWNER"), (std::vector<std::string>{"scott", "blake"}));
    EXPECT_EQ(parseQualified(p.items("OWNER")[0]).name, "SCOTT") << "bare names are upper-cased";
    Credentials c = parseConnect(p.text("USERID"));
    EXPECT_EQ(c.user, "scott");
    EXPECT_EQ(c.password, "ti ger");
    EXPECT_EQ(c.service, "db");
    // "AS SYSDBA" in the connect text becomes the OCI_SYSDBA mode.
    EXPECT_EQ(c.mode, static_cast<ub4>(OCI_SYSDBA));
}

// The front ends write the account between single quotes with a quote of
// the password doubled, as the tools read a parameter file.
TEST(ExpParams, ADoubledQuoteInAQuotedValueIsOneQuote)
{
    Params p = exportParams();
    // The same doubling works inside double quotes: FILE's "" becomes one ".
    p.parseText("USERID='toold/it''s@AUDTOOL'\r\nFILE=\"/tmp/a\"\"b.dmp\"\r\nLOG='x'\r\n", false);
    EXPECT_EQ(p.text("USERID"), "toold/it's@AUDTOOL");
    const Credentials c = parseConnect(p.text("USERID"));
    EXPECT_EQ(c.user, "toold");
    EXPECT_EQ(c.password, "it's");
    EXPECT_EQ(c.service, "AUDTOOL");
    EXPECT_EQ(p.text("FILE"), "/tmp/a\"b.dmp");
    EXPECT_EQ(p.text("LOG"), "x");
    // Two quoted parts are not one string: only the outer pair goes.
    EXPECT_EQ(unquote("\"Owner\".\"Table\""), "Owner\".\"Table");
    // Four quotes: the outer pair goes and the doubled pair inside becomes one quote.
    EXPECT_EQ(unquote("''''"), "'");
    EXPECT_EQ(unquote("''"), "");
}

TEST(ExpParams, ConnectStrings)
{
    // given is expected passwordGiven. "scott@db" has no slash, so it gives false. "/" and "'/ as
    // sysdba'" give true with external set. In "scott/p@ss@db" the password keeps its "@".
    struct Case {
        const char *text, *user, *password, *service;
        bool given, external;
    } cases[] = {
        {"scott/tiger", "scott", "tiger", "", true, false},
        {"scott@db", "scott", "", "db", false, false},
        {"scott/p@ss@db", "scott", "p@ss", "db", true, false},
        {"/", "", "", "", true, true},
        {"'/ as sysdba'", "", "", "", true, true},
        {"", "", "", "", false, false},
    };
    for (const Case &k : cases) {
        Credentials c = parseConnect(k.text);
        EXPECT_EQ(c.user, k.user) << k.text;
        EXPECT_EQ(c.password, k.password) << k.text;
        EXPECT_EQ(c.service, k.service) << k.text;
        EXPECT_EQ(c.passwordGiven, k.given) << k.text;
        EXPECT_EQ(c.external, k.external) << k.text;
    }
}

TEST(ExpParams, RefusesWhatTheToolsRefuse)
{
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"NOSUCH=1", "LRM-00101: unknown parameter name 'NOSUCH'"},
        {"FILE=", "LRM-00116"},
        {"TABLES=(a b)", "LRM-00116"},
        {"TABLES=(a,", "LRM-00116"},
        {"FILE=\"open", "LRM-00113"},
        {"FILE=(a, b)", "LRM-00112"},
        {"ROWS=perhaps", "LRM-00121"},
        {"BUFFER=12k", "LRM-00108"},
        {"PARFILE=/no/such/file.prm", "LRM-00109"},
        {"scott/tiger", "LRM-00112"}, // positional values only on the command line
    };
    // The values are read after parsing so that a case counts as refused even if Params accepts
    // the text and only throws when ROWS is read as a flag or BUFFER as an integer, as with
    // "perhaps" or "12k".
    for (const Case &k : cases) {
        Params p = exportParams();
        try {
            p.parseText(k.text, false);
            p.text("FILE");
            p.flag("ROWS", true);
            p.integer("BUFFER", 0);
            ADD_FAILURE() << k.text << " accepted";
        } catch (const ParamError &e) {
            // Only the start of the message is compared, so "LRM-00116" matches whatever text
            // follows the code.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(k.message).size()), k.message)
                << k.text;
        }
    }
}

} // namespace
