// The home's programs take the session's settings from the environment as
// an Oracle client does at logon: NLS_LANG's language and territory, then
// NLS_DATE_FORMAT, NLS_TIMESTAMP_FORMAT and the other NLS_* variables, but
// only when NLS_LANG is set; a value the server refuses ends the logon.
#include "toolrun.h"

#include <cstdlib>
#include <optional>

using namespace tooltest;

namespace {

// Environment variables set for a scope, given back afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>> &values)
    {
        for (const auto &[name, value] : values) {
            const char *old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ClientNlsTest : public ToolFixture {
protected:
    ToolRun sqlplus(const std::string &text)
    {
        writeFile(dir_ + "/s.sql", "set feedback off\n" + text + "\nexit\n");
        return run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, {}, dir_);
    }
};

TEST_F(ClientNlsTest, SqlplusSessionTakesTheEnvironmentsFormatsWhenNlsLangIsSet)
{
    const std::string query = "column t format a30\ncolumn z format a30\n"
                              "select date '2024-03-05' d, to_char(timestamp '2024-03-05 06:07:08') t, "
                              "to_char(timestamp '2024-03-05 06:07:08 +09:00') z from dual;";
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> env;
        const char *shown;
    } cases[] = {
        {"no_nls_lang_leaves_the_defaults",
         {{"NLS_DATE_FORMAT", "YYYY-MM-DD"}, {"NLS_TIMESTAMP_FORMAT", "YYYY HH24"}},
         "\nD         T                              Z\n"
         "--------- ------------------------------ ------------------------------\n"
         "05-MAR-24 05-MAR-24 06.07.08.000000 AM   05-MAR-24 06.07.08.000000 AM +\n"
         "                                         09:00\n\n\n"},
        {"nls_lang_lets_the_formats_act",
         {{"NLS_LANG", "AMERICAN_AMERICA.AL32UTF8"},
          {"NLS_DATE_FORMAT", "YYYY-MM-DD"},
          {"NLS_TIMESTAMP_FORMAT", "YYYY-MM-DD HH24:MI:SS"},
          {"NLS_TIMESTAMP_TZ_FORMAT", "DD.MM.YYYY HH24:MI TZH:TZM"}},
         "\nD          T                              Z\n"
         "---------- ------------------------------ ------------------------------\n"
         "2024-03-05 2024-03-05 06:07:08            05.03.2024 06:07 +09:00\n\n"},
    };
    for (const auto &c : cases) {
        ScopedEnvironment env(c.env);
        ToolRun r = sqlplus(query);
        EXPECT_EQ(r.code, 0) << c.name << r.out;
        EXPECT_EQ(r.out, c.shown) << c.name;
    }
}

// A format the server refuses fails the logon with the server's error.
TEST_F(ClientNlsTest, AFormatTheServerRefusesEndsTheLogon)
{
    ScopedEnvironment env({{"NLS_LANG", "AMERICAN_AMERICA.AL32UTF8"}, {"NLS_DATE_FORMAT", "XYZ"}});
    ToolRun r = sqlplus("select 1 from dual;");
    EXPECT_NE(r.out.find("ORA-01821"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\n         1\n"), std::string::npos) << r.out;
}

// A language, territory or setting the server does not model (it has no
// Japanese names) goes by: the session logs on with the server's own, and
// the settings it does take still act.
TEST_F(ClientNlsTest, SettingsTheServerDoesNotModelGoBy)
{
    for (const char *lang : {"JAPANESE_JAPAN.AL32UTF8", "GERMAN_GERMANY.WE8ISO8859P1"}) {
        ScopedEnvironment env({{"NLS_LANG", lang}, {"NLS_DATE_LANGUAGE", "JAPANESE"}, {"NLS_DATE_FORMAT", "YYYY/MM/DD"}});
        ToolRun r = sqlplus("select date '2024-03-05' d from dual;");
        EXPECT_EQ(r.code, 0) << lang << r.out;
        EXPECT_NE(r.out.find("2024/03/05"), std::string::npos) << lang << r.out;
        EXPECT_EQ(r.out.find("ORA-"), std::string::npos) << lang << r.out;
    }
}

// The loader's DATE field without a mask is read through the session's
// date format, which the environment sets.
TEST_F(ClientNlsTest, LoaderReadsUnmaskedDatesThroughTheEnvironmentsFormat)
{
    scott("CREATE TABLE days (id NUMBER, d DATE)");
    writeFile(dir_ + "/d.ctl", "LOAD DATA\nINFILE *\nINTO TABLE days\nFIELDS TERMINATED BY ','\n"
                               "(id, d DATE)\nBEGINDATA\n1,2024/03/05\n");
    ScopedEnvironment env({{"NLS_LANG", "AMERICAN_AMERICA.AL32UTF8"}, {"NLS_DATE_FORMAT", "YYYY/MM/DD"}});
    ToolRun r = run("sqlldr", {"scott/tiger@tools", "control=d.ctl"}, {}, dir_);
    EXPECT_EQ(r.code, 0) << r.out << readFile(dir_ + "/d.log");
    EXPECT_EQ(count("SELECT COUNT(*) FROM days WHERE id = 1 AND d = DATE '2024-03-05'"), 1);
}

// An export file is read back under any settings: the decimal character of
// the user's NLS_NUMERIC_CHARACTERS on either side never reaches the file.
TEST_F(ClientNlsTest, ExportAndImportKeepNumbersWhateverTheDecimalCharacter)
{
    const std::vector<std::pair<std::string, std::string>> comma = {
        {"NLS_LANG", "AMERICAN_AMERICA.AL32UTF8"}, {"NLS_NUMERIC_CHARACTERS", ",."}};
    const std::vector<std::pair<std::string, std::string>> point = {
        {"NLS_LANG", "AMERICAN_AMERICA.AL32UTF8"}, {"NLS_NUMERIC_CHARACTERS", ".,"}};
    const struct {
        const char *name;
        const std::vector<std::pair<std::string, std::string>> &exporting, &importing;
    } cases[] = {{"comma to point", comma, point}, {"point to comma", point, comma},
                 {"comma to comma", comma, comma}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scott("CREATE TABLE nums (n NUMBER, f NUMBER(10,3), d BINARY_DOUBLE)");
        scott("INSERT INTO nums VALUES (1.5, -0.25, 2.75)");
        scott("INSERT INTO nums VALUES (-1.5E-100, 1234567.125, -0.5)");
        scott("COMMIT");
        {
            ScopedEnvironment env(c.exporting);
            ToolRun r = run("exp", {"scott/tiger@tools", "TABLES=nums", "FILE=nums.dmp"}, {}, dir_);
            ASSERT_EQ(r.code, 0) << r.out;
        }
        scott("DROP TABLE nums PURGE");
        {
            ScopedEnvironment env(c.importing);
            ToolRun r = run("imp", {"scott/tiger@tools", "FULL=Y", "FILE=nums.dmp"}, {}, dir_);
            EXPECT_EQ(r.code, 0) << r.out;
            EXPECT_EQ(r.out.find("IMP-00019"), std::string::npos) << r.out;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM nums WHERE (n = 1.5 AND f = -0.25 AND d = 2.75d) OR "
                        "(n = -1.5E-100 AND f = 1234567.125 AND d = -0.5d)"),
                  2);
        scott("DROP TABLE nums PURGE");
    }
}

} // namespace
