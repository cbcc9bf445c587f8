// The statements of the rollback segment editor from plain values: the
// CREATE script with and without its script-mode parts, the ALTER of what
// changed, the drop before a re-creation, and which changes re-create.
#include "admin/vnrbsddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

TvnRbsDef loaded()
{
    // A segment as it would be read back from the server, with every clause filled. The ALTER
    // cases edit a copy of it and compare against a fresh one.
    TvnRbsDef d;
    d.Public = true;
    d.Tablespace = u"RBS_TS"_qs;
    d.Init = {u"100"_qs, u"KB"_qs};
    d.Next = {u"100"_qs, u"KB"_qs};
    d.Min = u"2"_qs;
    d.Max = u"121"_qs;
    d.Optimal = {u"1"_qs, u"MB"_qs};
    d.Online = true;
    return d;
}

struct CreateCase
{
    const char *name;
    TvnRbsDef def;
    // The three flags turn on script mode and then keep the TABLESPACE line and the STORAGE
    // clause. The last two matter only when the first is true.
    TvnRbsScript script;
    const char *expected;
};

void PrintTo(const CreateCase &c, std::ostream *os)
{
    *os << c.name;
}

class RbsCreate : public ::testing::TestWithParam<CreateCase>
{
};

TEST_P(RbsCreate, WritesTheScript)
{
    const CreateCase &c = GetParam();
    QStringList lines;
    // The name "rbs 1" is written double-quoted because of its blank. Each statement is followed
    // by its own "/" line.
    RbsCreateDDL(c.def, u"rbs 1"_qs, c.script, lines);
    EXPECT_EQ(lines.join(u'\n').toStdString(), c.expected);
}

TvnRbsDef bare()
{
    // An initial size in bytes is written without a suffix ("INITIAL 64"). A zero optimal size
    // leaves OPTIMAL out.
    TvnRbsDef d;
    d.Init = {u"64"_qs, u"B"_qs};
    d.Optimal = {u"0"_qs, u"MB"_qs};
    return d;
}

TvnRbsDef privateOffline()
{
    // Private leaves out PUBLIC, offline leaves out the ALTER ... ONLINE statement, and empty
    // initial and optimal sizes leave out both clauses.
    TvnRbsDef d = loaded();
    d.Public = false;
    d.Online = false;
    d.Optimal = {};
    d.Init = {};
    return d;
}

// A default TvnRbsDef gives only the CREATE line and its "/". The default script value writes
// everything, just as script mode off does.
const CreateCase kCreate[] = {
    {"PublicOnlineWithEveryClause", loaded(), {},
     "CREATE PUBLIC ROLLBACK SEGMENT \"rbs 1\"\nTABLESPACE RBS_TS\n"
     "STORAGE(INITIAL 100K NEXT 100K MINEXTENTS 2 MAXEXTENTS 121 OPTIMAL 1M)\n/\n"
     "ALTER ROLLBACK SEGMENT \"rbs 1\" ONLINE\n/"},
    // Without an initial size the clauses start with their blank; without
    // an optimal size there is no OPTIMAL, and offline no ALTER.
    {"PrivateOfflineWithoutOptimal", privateOffline(), {},
     "CREATE ROLLBACK SEGMENT \"rbs 1\"\nTABLESPACE RBS_TS\n"
     "STORAGE( NEXT 100K MINEXTENTS 2 MAXEXTENTS 121)\n/"},
    {"ZeroOptimalAndBytes", bare(), {}, "CREATE ROLLBACK SEGMENT \"rbs 1\"\nSTORAGE(INITIAL 64)\n/"},
    {"NothingButTheName", TvnRbsDef{}, {}, "CREATE ROLLBACK SEGMENT \"rbs 1\"\n/"},
    {"ScriptWithoutTablespace", loaded(), {true, false, true},
     "CREATE PUBLIC ROLLBACK SEGMENT \"rbs 1\"\n"
     "STORAGE(INITIAL 100K NEXT 100K MINEXTENTS 2 MAXEXTENTS 121 OPTIMAL 1M)\n/\n"
     "ALTER ROLLBACK SEGMENT \"rbs 1\" ONLINE\n/"},
    {"ScriptWithoutStorage", loaded(), {true, true, false},
     "CREATE PUBLIC ROLLBACK SEGMENT \"rbs 1\"\nTABLESPACE RBS_TS\n/\n"
     "ALTER ROLLBACK SEGMENT \"rbs 1\" ONLINE\n/"},
    // Outside script mode the settings do not shorten the statement.
    {"SettingsOnlyInScriptMode", loaded(), {false, false, false},
     "CREATE PUBLIC ROLLBACK SEGMENT \"rbs 1\"\nTABLESPACE RBS_TS\n"
     "STORAGE(INITIAL 100K NEXT 100K MINEXTENTS 2 MAXEXTENTS 121 OPTIMAL 1M)\n/\n"
     "ALTER ROLLBACK SEGMENT \"rbs 1\" ONLINE\n/"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RbsCreate, ::testing::ValuesIn(kCreate),
                         [](const auto &info) { return std::string(info.param.name); });

struct RbsddlAlterCase
{
    const char *name;
    // The edit is applied to a copy of loaded(). recreate tells whether the edit may only be made
    // by creating the segment anew.
    std::function<void(TvnRbsDef &)> edit;
    const char *expected;
    bool recreate;
};

void PrintTo(const RbsddlAlterCase &c, std::ostream *os)
{
    *os << c.name;
}

class RbsAlter : public ::testing::TestWithParam<RbsddlAlterCase>
{
};

TEST_P(RbsAlter, WritesTheChangesOrRecreates)
{
    const RbsddlAlterCase &c = GetParam();
    TvnRbsDef now = loaded();
    // RbsNeedsRecreate and RbsAlterDDL both compare the untouched loaded() with the edited copy.
    c.edit(now);
    EXPECT_EQ(RbsNeedsRecreate(loaded(), now), c.recreate);
    QStringList lines;
    // "RBS1" needs no quoting, so it is written bare, unlike "rbs 1" above.
    RbsAlterDDL(loaded(), now, u"RBS1"_qs, lines);
    EXPECT_EQ(lines.join(u'\n').toStdString(), c.expected);
}

// Only the changed storage parts are written, each with a leading blank except INITIAL. A changed
// unit alone resends the number with the new suffix. Emptying Next sends nothing, while clearing
// Optimal's number sends OPTIMAL NULL. A storage change comes before the OFFLINE statement.
const RbsddlAlterCase kAlter[] = {
    {"Nothing", [](TvnRbsDef &) {}, "", false},
    {"NextAndMaximum",
     [](TvnRbsDef &d) {
         d.Next = {u"200"_qs, u"KB"_qs};
         d.Max = u"300"_qs;
     },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE( NEXT 200K MAXEXTENTS 300)\n/", false},
    {"NextUnitAlone", [](TvnRbsDef &d) { d.Next.Unit = u"MB"_qs; },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE( NEXT 100M)\n/", false},
    {"EmptiedNextSendsNothing", [](TvnRbsDef &d) { d.Next = {}; }, "", false},
    {"OptimalCleared", [](TvnRbsDef &d) { d.Optimal.Number.clear(); },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE( OPTIMAL NULL)\n/", false},
    {"OptimalUnitAlone", [](TvnRbsDef &d) { d.Optimal.Unit = u"KB"_qs; },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE( OPTIMAL 1K)\n/", false},
    {"Offline", [](TvnRbsDef &d) { d.Online = false; }, "ALTER ROLLBACK SEGMENT RBS1 OFFLINE\n/",
     false},
    {"StorageThenOnlineState",
     [](TvnRbsDef &d) {
         d.Max = u"99"_qs;
         d.Online = false;
     },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE( MAXEXTENTS 99)\n/\nALTER ROLLBACK SEGMENT RBS1 OFFLINE\n/",
     false},
    // The server keeps these from the creation on: only a new segment
    // changes them.
    {"Tablespace", [](TvnRbsDef &d) { d.Tablespace = u"USERS"_qs; }, "", true},
    {"Public", [](TvnRbsDef &d) { d.Public = false; }, "", true},
    {"MinExtents", [](TvnRbsDef &d) { d.Min = u"4"_qs; },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE( MINEXTENTS 4)\n/", true},
    {"InitialUnitAlone", [](TvnRbsDef &d) { d.Init.Unit = u"MB"_qs; },
     "ALTER ROLLBACK SEGMENT RBS1\nSTORAGE(INITIAL 100M)\n/", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RbsAlter, ::testing::ValuesIn(kAlter),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RbsDrop, TakesTheSegmentOfflineFirst)
{
    QStringList lines;
    RbsDropDDL(u"rbs 1"_qs, lines);
    // The segment is taken offline before it is dropped, and each statement gets its own "/".
    EXPECT_EQ(lines.join(u'\n').toStdString(),
              "ALTER ROLLBACK SEGMENT \"rbs 1\" OFFLINE\n/\nDROP ROLLBACK SEGMENT \"rbs 1\"\n/");
}

} // namespace
