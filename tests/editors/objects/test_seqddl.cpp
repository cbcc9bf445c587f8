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

TEST(SeqRestore, StartsWhereTheServerAcceptsIt)
{
    struct
    {
        const char *what, *last, *min, *max, *inc;
        bool cycle;
        const char *start;
        bool drawOne;
    } cases[] = {
        {"inside the range", "8", "1", "10", "1", false, "8", false},
        {"at the end", "10", "1", "10", "1", false, "10", false},
        // MAXVALUE 10 CACHE 5 after 7 drawn: the dictionary says 11.
        {"past the end", "11", "1", "10", "1", false, "10", true},
        {"past the end, cycling", "11", "1", "10", "1", true, "1", false},
        {"descending past its end", "-11", "-10", "-1", "-1", false, "-10", true},
        {"descending inside", "-3", "-10", "-1", "-1", false, "-3", false},
        {"27 digits", "1000000000000000000000000000", "1", "999999999999999999999999999", "1", false,
         "999999999999999999999999999", true},
    };
    for (const auto &c : cases) {
        TSeqValues v;
        v.LastNo = QString::fromLatin1(c.last);
        v.Min = QString::fromLatin1(c.min);
        v.Max = QString::fromLatin1(c.max);
        v.Inc = QString::fromLatin1(c.inc);
        v.NoMin = v.NoMax = false;
        v.Cycle = c.cycle;
        const TSeqRestart r = SeqRestartValue(v);
        EXPECT_EQ(r.Start.toStdString(), c.start) << c.what;
        EXPECT_EQ(r.DrawOne, c.drawOne) << c.what;
    }
    TSeqValues v;
    v.LastNo = u"11"_qs;
    v.Min = u"1"_qs;
    v.Max = u"10"_qs;
    v.Inc = u"1"_qs;
    v.Cache = u"5"_qs;
    v.NoMin = v.NoMax = false;
    EXPECT_EQ(SeqRestoreLines(u"SCOTT.S"_qs, v),
              (QStringList{u"CREATE SEQUENCE SCOTT.S"_qs, u"INCREMENT BY 1"_qs, u"START WITH 10"_qs, u"MAXVALUE 10"_qs,
                           u"MINVALUE 1"_qs, u"NOCYCLE "_qs, u"CACHE 5"_qs, u"NOORDER "_qs, u"/"_qs, u"DECLARE"_qs,
                           u"  N NUMBER;"_qs, u"BEGIN"_qs, u"  SELECT SCOTT.S.NEXTVAL INTO N FROM DUAL;"_qs,
                           u"END;"_qs, u"/"_qs}));
}

TEST(SeqRestore, NumbersComparedWhateverTheirLength)
{
    struct
    {
        const char *a, *b;
        int sign;
    } cases[] = {{"9", "10", -1},     {"10", "9", 1},   {"-10", "-9", -1}, {"-1", "1", -1},
                 {"007", "7", 0},     {"-0", "0", 0},   {"+5", "5", 0},
                 {"999999999999999999999999999", "1000000000000000000000000000", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(SeqCompareNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.sign) << c.a << " " << c.b;
}

TEST(SeqSource, CreateTextReadBackAsValues)
{
    const QStringList names{u"SCOTT.S"_qs, u"S"_qs};
    const std::optional<TSeqValues> v = SeqParseCreate(
        {u"CREATE SEQUENCE SCOTT.S"_qs, u"INCREMENT BY 2"_qs, u"START WITH 11"_qs, u"MAXVALUE 10"_qs,
         u"NOMINVALUE"_qs, u"CYCLE "_qs, u"CACHE 5"_qs, u"ORDER "_qs, u"/"_qs},
        names);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->LastNo, u"11"_qs);
    EXPECT_EQ(v->Inc, u"2"_qs);
    EXPECT_EQ(v->Max, u"10"_qs);
    EXPECT_FALSE(v->NoMax);
    EXPECT_TRUE(v->NoMin);
    EXPECT_TRUE(v->Cycle);
    EXPECT_TRUE(v->Order);
    EXPECT_EQ(v->Cache, u"5"_qs);
    // Clauses left out take the server's defaults.
    const std::optional<TSeqValues> bare = SeqParseCreate({u"create sequence S;"_qs}, names);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->LastNo.isEmpty());
    EXPECT_EQ(bare->Cache, u"20"_qs);
    EXPECT_TRUE(bare->NoMax && bare->NoMin && !bare->Cycle && !bare->Order);
    // Another sequence, a second statement or an unknown clause is no
    // CREATE of this one.
    for (const QStringList &other : {QStringList{u"CREATE SEQUENCE SCOTT.T"_qs},
                                     QStringList{u"CREATE SEQUENCE S"_qs, u"/"_qs, u"GRANT SELECT ON S TO HR"_qs},
                                     QStringList{u"CREATE SEQUENCE S KEEP"_qs},
                                     QStringList{u"CREATE SEQUENCE S CACHE"_qs}, QStringList{u"DROP SEQUENCE S"_qs}})
        EXPECT_FALSE(SeqParseCreate(other, names)) << other.join(u' ').toStdString();
}

TEST(SeqMove, NumbersAddedWhateverTheirLength)
{
    struct
    {
        const char *a, *b, *sum;
    } cases[] = {{"99", "2", "101"},  {"101", "-2", "99"}, {"-5", "3", "-2"},   {"3", "-5", "-2"},
                 {"-3", "-4", "-7"},  {"5", "-5", "0"},    {"+007", "-0", "7"},
                 {"999999999999999999999999999", "1", "1000000000000000000000000000"},
                 {"-99999999999999999999999999", "-1", "-100000000000000000000000000"}};
    for (const auto &c : cases)
        EXPECT_EQ(SeqAddNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b)).toStdString(), c.sum)
            << c.a << " + " << c.b;
}

// Where a sequence must have given its last value for its next one to be
// the target: one increment before it, or the other end for a cycling
// sequence that starts again there; nothing outside the range.
TEST(SeqMove, LandingValueInsideTheRange)
{
    struct
    {
        const char *what;
        TSeqValues v;
        const char *target;
        const char *landing; // nullptr: none
    } cases[] = {
        {"ascending forward", {"", "1", "", "2", "3", true, true, false, false}, "101", "99"},
        {"ascending back to its start", {"", "1", "", "2", "3", true, true, false, false}, "1", nullptr},
        {"ascending, one increment above the start", {"", "1", "", "2", "3", true, true, false, false}, "3", "1"},
        {"past the maximum", {"", "1", "100", "1", "", false, false, false, false}, "101", nullptr},
        {"cycling, back to the minimum", {"", "5", "50", "5", "", false, false, true, false}, "5", "50"},
        {"descending", {"", "", "", "-10", "", true, true, false, false}, "-100", "-90"},
        {"descending at its maximum", {"", "", "", "-1", "", true, true, false, false}, "-1", nullptr},
        {"descending, cycling to its maximum", {"", "-50", "-1", "-1", "", false, false, true, false}, "-1", "-50"},
        {"not a number", {"", "1", "", "x", "", true, true, false, false}, "5", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> got = SeqLandingValue(c.v, QString::fromLatin1(c.target));
        if (!c.landing)
            EXPECT_FALSE(got) << c.what;
        else
            EXPECT_EQ(got.value_or(u"(none)"_qs).toStdString(), c.landing) << c.what;
    }
}

// A move is offered where the release can make it in place: a block with
// EXECUTE IMMEDIATE from 8.1, RESTART from 18c; otherwise only a drop.
TEST(SeqMove, OfferedByRelease)
{
    const TSeqValues was{"11", "1", "999999999999999999999999999", "2", "3", false, false, false, false};
    TSeqValues now = was;
    now.LastNo = u"101"_qs;
    EXPECT_TRUE(SeqMoveLines(u"SCOTT"_qs, u"KQ"_qs, now, was, 80000).Lines.isEmpty());
    const TSeqMove block = SeqMoveLines(u"SCOTT"_qs, u"KQ"_qs, now, was, 100200);
    ASSERT_FALSE(block.Lines.isEmpty());
    // The landing block, then the settings of the change, every one
    // written, as a statement of their own.
    EXPECT_EQ(block.Lines.first(), u"DECLARE"_qs);
    EXPECT_EQ(block.Lines.count(u"/"_qs), 2);
    const QString text = block.Lines.join(u'\n');
    const QString settings = text.section(u"\n/\n"_qs, 1);
    EXPECT_TRUE(settings.contains(u"EXECUTE IMMEDIATE 'ALTER SEQUENCE SCOTT.KQ INCREMENT BY 2 MINVALUE 1 MAXVALUE "
                                  "999999999999999999999999999 NOCYCLE CACHE 3 NOORDER';"_qs))
        << text.toStdString();
    // Refused, they leave the sequence as it was.
    EXPECT_TRUE(settings.contains(u"F := 9;"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"F := 99;"_qs)) << text.toStdString();
    EXPECT_FALSE(block.Repair.isEmpty());
    EXPECT_TRUE(block.Repair.join(u'\n').contains(u"F := 9;"_qs));
    const TSeqMove restart = SeqMoveLines(u"SCOTT"_qs, u"KQ"_qs, now, was, 180000);
    EXPECT_EQ(restart.Lines, (QStringList{u"ALTER SEQUENCE SCOTT.KQ INCREMENT BY 2 MINVALUE 1 MAXVALUE "
                                          "999999999999999999999999999 NOCYCLE CACHE 3 NOORDER RESTART START WITH 101"_qs,
                                          u"/"_qs}));
    // Back to its first value: nothing comes before it but a drop.
    now.LastNo = u"1"_qs;
    EXPECT_TRUE(SeqMoveLines(u"SCOTT"_qs, u"KQ"_qs, now, was, 100200).Lines.isEmpty());
    EXPECT_FALSE(SeqMoveLines(u"SCOTT"_qs, u"KQ"_qs, now, was, 180000).Lines.isEmpty());
}
