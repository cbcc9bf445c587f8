// The export file's reader: what the writer wrote reads back cell for cell,
// and a damaged or cut file is refused with the import tool's message.

#include "common/toolcommon_dump.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vnsim::tools;

namespace
{

std::string sample()
{
    std::ostringstream out;
    DumpWriter w(out, {"11.1.0.7.0", "SYSTEM", "USERS"});
    w.connect("SCOTT");
    w.record(DumpTag::Sequence, "CREATE SEQUENCE \"S\"");
    w.beginTable("EMP", "CREATE TABLE \"EMP\" (\n  \"A\" NUMBER\n)", {{"A", 'T'}, {"B\tC", 'D'}});
    w.row({std::string("1"), std::nullopt});
    w.row({std::string("a\\b\nc\r\td"), std::string("\\N")});
    w.row({std::string(), std::string("2020-01-02 03:04:05")});
    w.endRows(3);
    w.record(DumpTag::Index, "CREATE INDEX \"I\" ON \"EMP\" (\"A\")");
    w.endTable();
    w.record(DumpTag::ForeignKey, "ALTER TABLE \"EMP\" ADD FOREIGN KEY");
    w.exit();
    return out.str();
}

TEST(ImpDumpReader, ReadsBackWhatTheWriterWrote)
{
    std::istringstream in(sample());
    DumpReader r(in);
    EXPECT_EQ(r.header().release, "11.1.0.7.0");
    EXPECT_EQ(r.header().user, "SYSTEM");
    EXPECT_EQ(r.header().mode, "USERS");
    std::vector<DumpRecord> recs;
    DumpRecord rec;
    while (r.next(rec))
        recs.push_back(rec);
    ASSERT_EQ(recs.size(), 13u);
    EXPECT_EQ(recs[0].tag, DumpTag::Connect);
    EXPECT_EQ(recs[3].text, "CREATE TABLE \"EMP\" (\n  \"A\" NUMBER\n)");
    ASSERT_EQ(recs[4].columns.size(), 2u);
    EXPECT_EQ(recs[4].columns[1].name, "B\tC");
    EXPECT_EQ(recs[4].columns[1].kind, 'D');
    EXPECT_EQ(recs[5].cells, (Row{std::string("1"), std::nullopt}));
    // a text that reads like the NULL mark stays a text
    EXPECT_EQ(recs[6].cells, (Row{std::string("a\\b\nc\r\td"), std::string("\\N")}));
    EXPECT_EQ(recs[7].cells, (Row{std::string(), std::string("2020-01-02 03:04:05")}));
    EXPECT_EQ(recs[8].count, 3);
    EXPECT_EQ(recs[11].tag, DumpTag::ForeignKey);
    EXPECT_EQ(recs[12].tag, DumpTag::Exit);
    EXPECT_FALSE(r.next(rec));
}

// A table of LOB columns: a BLOB's bytes, every value of a byte among them,
// and a CLOB's text; empty values beside NULL ones.
std::string lobBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

std::string lobSample()
{
    std::ostringstream out;
    DumpWriter w(out, {"11.1.0.7.0", "SYSTEM", "USERS"});
    w.connect("SCOTT");
    w.beginTable("DOCS", "CREATE TABLE \"DOCS\" (\"B\" BLOB, \"C\" CLOB)", {{"B", 'B'}, {"C", 'C'}});
    w.row({lobBytes(), std::string("line\nnext\t\\")});
    w.row({std::string(), std::string()});
    w.row({std::nullopt, std::nullopt});
    w.endRows(3);
    w.endTable();
    w.exit();
    return out.str();
}

TEST(ImpDumpReader, LobCellsComeBackWholeWithEmptyApartFromNull)
{
    const std::string text = lobSample();
    // bytes travel as hex digits, so no byte of them can end or split a line
    EXPECT_NE(text.find("ROW 000102030405"), std::string::npos);
    EXPECT_NE(text.find("FCFDFEFF\tline\\nnext\\t\\\\\n"), std::string::npos);
    std::istringstream in(text);
    DumpReader r(in);
    std::vector<DumpRecord> recs;
    DumpRecord rec;
    while (r.next(rec))
        recs.push_back(rec);
    ASSERT_EQ(recs.size(), 10u);
    EXPECT_EQ(recs[3].columns[0].kind, 'B');
    EXPECT_EQ(recs[3].columns[1].kind, 'C');
    EXPECT_EQ(recs[4].cells, (Row{lobBytes(), std::string("line\nnext\t\\")}));
    EXPECT_EQ(recs[5].cells, (Row{std::string(), std::string()}));
    EXPECT_EQ(recs[6].cells, (Row{std::nullopt, std::nullopt}));
}

struct Damage {
    const char *name;
    const char *from; // replaced in the sample
    const char *to;
    const char *message;
    bool lobs = false; // in the sample of LOB columns
};

void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

class ImpDumpDamage : public ::testing::TestWithParam<Damage>
{
};

TEST_P(ImpDumpDamage, IsRefusedWithTheImportMessage)
{
    const Damage &d = GetParam();
    std::string text = d.lobs ? lobSample() : sample();
    size_t at = text.find(d.from);
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string(d.from).size(), d.to);
    std::istringstream in(text);
    try {
        DumpReader r(in);
        DumpRecord rec;
        while (r.next(rec)) {
        }
        ADD_FAILURE() << "accepted";
    } catch (const DumpError &e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 9), d.message) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImpDumpDamage,
    ::testing::Values(Damage{"ForeignMagic", "VNEXPORT", "EXPORT:V", "IMP-00010"},
                      Damage{"NoUserLine", "\nDSYSTEM\n", "\nXSYSTEM\n", "IMP-00010"},
                      Damage{"UnknownMode", "RUSERS", "RSOME", "IMP-00010"},
                      Damage{"CutBeforeExit", "EXIT\n", "", "IMP-00009"},
                      Damage{"CutInsideALine", "EXIT\n", "EX", "IMP-00009"},
                      Damage{"UnknownTag", "SEQUENCE ", "SEQUINS ", "IMP-00008"},
                      Damage{"TableBeforeConnect", "CONNECT SCOTT\n", "", "IMP-00008"},
                      Damage{"RowWithTooFewCells", "ROW 1\t\\N\n", "ROW 1\n", "IMP-00008"},
                      Damage{"BadEscape", "a\\\\b", "a\\qb", "IMP-00008"},
                      Damage{"RowCountDiffers", "ENDROWS 3", "ENDROWS 4", "IMP-00008"},
                      Damage{"RowAfterEndRows", "ENDROWS 3\n", "ENDROWS 3\nROW 1\t2\n",
                             "IMP-00008"},
                      Damage{"UnknownColumnKind", "\tD\n", "\tQ\n", "IMP-00008"},
                      Damage{"MissingEndTable", "ENDTABLE\n", "", "IMP-00008"},
                      Damage{"UnquotedTable", "TABLE \"EMP\"", "TABLE EMP", "IMP-00008"},
                      Damage{"BytesWithAnOddDigit", "ROW 00", "ROW 0", "IMP-00008", true},
                      Damage{"BytesWithALetterNotHex", "ROW 00", "ROW 0G", "IMP-00008", true},
                      Damage{"BytesEscapedAsText", "ROW 00", "ROW \\n", "IMP-00008", true}),
    [](const ::testing::TestParamInfo<Damage> &i) { return std::string(i.param.name); });

} // namespace
