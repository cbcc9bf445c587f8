// The sequence editor's rules without a window: the NOMAXVALUE and
// NOMINVALUE boxes of a loaded sequence and the CREATE and ALTER texts.
#include "editors/objects/vnseqddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

const QString nines27 = u"999999999999999999999999999"_qs;
const QString nines26 = u"99999999999999999999999999"_qs;

} // namespace

TEST(SeqLoad, NoMaxAndNoMinBoxes)
{
    const struct
    {
        const char *what;
        QString inc, min, max;
        bool noMin, noMax;
    } cases[] = {
        {"ascending defaults", "1", "1", nines27, true, true},
        {"ascending 26 nines", "1", "1", nines26, true, false},
        {"ascending own range", "5", "2", "100", false, false},
        {"descending defaults", "-1", u"-"_qs + nines26, "-1", true, true},
        {"descending own range", "-1", "-100", "-2", false, false},
        {"descending, maximum 1 is no stand-in", "-1", "-100", "1", false, false},
        {"not a number counts as 0", "x", "1", nines27, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SeqNoMinValue(c.inc, c.min), c.noMin) << c.what;
        EXPECT_EQ(SeqNoMaxValue(c.inc, c.max), c.noMax) << c.what;
    }
}

TEST(SeqCreate, FormDefaults)
{
    const TSeqValues defaults{"1", "1", nines27, "1", "20", true, true, false, false};
    EXPECT_EQ(SeqCreateLines(u"SCOTT.S1"_qs, defaults),
              (QStringList{"CREATE SEQUENCE SCOTT.S1", "INCREMENT BY 1", "START WITH 1",
                           "NOMAXVALUE", "NOMINVALUE", "NOCYCLE ", "CACHE 20", "NOORDER ", "/"}));
}

TEST(SeqCreate, EveryOption)
{
    const struct
    {
        const char *what;
        TSeqValues v;
        QStringList lines;
    } cases[] = {
        {"range, cycle, order, no cache",
         {"10", "-5", "500", "-2", "", false, false, true, true},
         {"CREATE SEQUENCE S", "INCREMENT BY -2", "START WITH 10", "MAXVALUE 500",
          "MINVALUE -5", "CYCLE ", "NOCACHE", "ORDER ", "/"}},
        {"empty boxes leave their clauses out",
         {"", "", "", "", "3", false, false, false, false},
         {"CREATE SEQUENCE S", "NOCYCLE ", "CACHE 3", "NOORDER ", "/"}},
        {"checked boxes win over typed limits",
         {"1", "7", "70", "1", "20", true, true, false, false},
         {"CREATE SEQUENCE S", "INCREMENT BY 1", "START WITH 1", "NOMAXVALUE", "NOMINVALUE",
          "NOCYCLE ", "CACHE 20", "NOORDER ", "/"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SeqCreateLines(u"S"_qs, c.v), c.lines) << c.what;
}

TEST(SeqAlter, ChangedClausesOnly)
{
    const TSeqValues loaded{"21", "1", nines27, "1", "20", true, true, false, false};
    auto with = [&](auto change) {
        TSeqValues v = loaded;
        change(v);
        return v;
    };
    const struct
    {
        const char *what;
        TSeqValues now;
        QStringList clauses;
    } cases[] = {
        {"nothing", loaded, {}},
        {"cache", with([](TSeqValues &v) { v.Cache = "50"; }), {"CACHE 50"}},
        {"cache emptied", with([](TSeqValues &v) { v.Cache = ""; }), {"NOCACHE"}},
        {"increment", with([](TSeqValues &v) { v.Inc = "3"; }), {"INCREMENT BY 3"}},
        {"increment emptied", with([](TSeqValues &v) { v.Inc = ""; }), {}},
        {"maximum",
         with([](TSeqValues &v) {
             v.NoMax = false;
             v.Max = "900";
         }),
         {"MAXVALUE 900"}},
        {"no-max box unchecked alone", with([](TSeqValues &v) { v.NoMax = false; }), {}},
        {"minimum",
         with([](TSeqValues &v) {
             v.NoMin = false;
             v.Min = "-9";
         }),
         {"MINVALUE -9"}},
        {"cycle and order",
         with([](TSeqValues &v) {
             v.Cycle = true;
             v.Order = true;
         }),
         {"CYCLE ", "ORDER "}},
        // The last number is no ALTER clause: it needs a re-creation.
        {"last number", with([](TSeqValues &v) { v.LastNo = "500"; }), {}},
    };
    for (const auto &c : cases) {
        QStringList expected;
        if (!c.clauses.isEmpty())
            expected = QStringList{"ALTER SEQUENCE SCOTT.\"s\""} + c.clauses + QStringList{"/"};
        EXPECT_EQ(SeqAlterLines(u"SCOTT.\"s\""_qs, c.now, loaded), expected) << c.what;
    }
    // Back to no limits from a loaded range.
    TSeqValues ranged = loaded;
    ranged.NoMax = ranged.NoMin = false;
    ranged.Max = "900";
    ranged.Min = "5";
    TSeqValues unlimited = ranged;
    unlimited.NoMax = unlimited.NoMin = true;
    EXPECT_EQ(SeqAlterLines(u"S"_qs, unlimited, ranged),
              (QStringList{"ALTER SEQUENCE S", "NOMAXVALUE", "NOMINVALUE", "/"}));
}
