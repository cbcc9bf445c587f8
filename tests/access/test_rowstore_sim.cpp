// The row store, field definitions and blob streams over statements run
// against the simulator.

#include "access/dberrors.h"
#include "access/dbfields.h"
#include "access/odora.h"
#include "access/odoraBuff.h"
#include "access/odoraFields.h"
#include "access/odoraFormat.h"
#include "access/odoraRowStore.h"
#include "access/odoraStatement.h"
#include "access/odoraWrapper.h"
#include "errorof.h"
#include "simhost.h"

#include <QBuffer>

#include <map>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

using namespace vn::access;
namespace db = vn::db;

namespace
{

// Exercises the row store end to end: each test logs on through RowstoreConnection, creates its
// tables with run or runWithText, and builds an Opened, which describes a SELECT and hangs one
// define variable per column on a TOCIDeadCursor before Open executes it. Reads go through the
// cursor's record number or a bookmark and GetValue with 1-based column numbers, and walk collects
// column 1 of every row in store order. The blob stream tests pair the cursor with a BlobHost that
// maps each field to its column and carries the row, the service handle and the dataset state,
// which decides whether a stream may be made for writing. Every test drops the tables it created
// at its end.
const char kRowstoreAlias[] = "VNROWS";

// SCOTT's connection to the suite's instance.
struct RowstoreConnection : simhost::Handles {
    // Logs on as soon as it is built, so every helper below can use env and svc directly; the
    // alias ties the connection to the suite's instance.
    RowstoreConnection() { logon(QString::fromLatin1(kRowstoreAlias), "scott", "tiger", amDefault); }
    // Prepares and executes sql once on the service handle and returns the statement's
    // RowsProcessed; the DDL, INSERT, COMMIT and ROLLBACK calls of the tests all go through here.
    int run(const QString &sql)
    {
        TOCIStatement st(env.get());
        st.Prepare(sql);
        st.Execute(svc.get(), 1, 0, false);
        return st.RowsProcessed;
    }
    // sql with text bound as :TXT (LONG), as a literal holds at most 4000 bytes.
    int runWithText(const QString &sql, const QString &text)
    {
        // Declared before the statement, so it is destroyed after it; the explicit Unbind after
        // Execute detaches it from st before either goes away.
        TOCIVariable txt;
        txt.Name = ":TXT";
        txt.SetDataType(otLong);
        txt.SetVarType(odIn);
        // Row 0 of the variable holds the whole text as LONG data, so its length is not bounded by
        // the SQL text.
        txt.SetValue(0, text);
        TOCIStatement st(env.get());
        st.Prepare(sql);
        txt.BindTo(&st);
        st.Execute(svc.get(), 1, 0, false);
        txt.Unbind();
        return st.RowsProcessed;
    }
    // A new table (N NUMBER(9), TXT LONG) with rows 1 .. count, the text of
    // row i being i * width copies of fill.
    void createLongTable(const QString &table, int count, int width, char fill)
    {
        run("CREATE TABLE " + table + " (N NUMBER(9), TXT LONG)");
        // Row i gets i * width characters, so with width 50 row 7 holds 350; the values go in as
        // literals, so count * width must stay within 4000.
        for (int i = 1; i <= count; ++i)
            run(QStringLiteral("INSERT INTO %1 VALUES (%2, '%3')")
                    .arg(table)
                    .arg(i)
                    .arg(QString(i * width, QLatin1Char(fill))));
    }
};

using RowStoreSim = simhost::SimSuite<kRowstoreAlias>;

// A described SELECT with one define variable per column, as a dataset
// makes them, added to a row store.
struct Opened {
    // Member order matters: members are destroyed in reverse, so cur goes before the variables it
    // points at and those before st.
    TOCIStatement st;
    // Owns the define variables; the cursor only receives raw pointers to them through
    // AddVariable.
    std::vector<std::unique_ptr<TOCIVariable>> vars;
    TOCIDeadCursor cur;

    // format may be null, and then defs.Describe gets no format switches; inrec goes to each
    // variable's SetInrecDataSize, and the LONG tests pass 100.
    Opened(RowstoreConnection &c, const QString &sql, const TOCIDataFormat *format = nullptr,
           int inrec = OCIDefaultInrecDataSize)
        : st(c.env.get())
    {
        st.Prepare(sql);
        // The statement is only described here, so the columns are known before any variable
        // exists; Open executes it later.
        st.Describe(c.svc.get());
        TOCIFieldDefs defs;
        defs.Describe(st, format);
        for (int i = 0; i < defs.Count(); ++i) {
            const TOCIFieldDef &d = defs.GetItems(i);
            auto v = std::make_unique<TOCIVariable>(&st);
            v->SetVarType(odDefine);
            v->SetInrecDataSize(inrec);
            v->SetDataType(d.DataType);
            v->SetDataSize(d.DataSize);
            // Type and size come from the described field, so a format switch changes what the
            // store keeps per value, and Position ties the variable to its select-list column.
            v->Position = d.Position;
            cur.AddVariable(v.get());
            vars.push_back(std::move(v));
        }
    }
    ~Opened()
    {
        // Closing first makes the store let go of the variables before clearing vars frees them.
        cur.Close();
        vars.clear();
    }

    // Every row fetched, `rowsPerBlock` a block, into a store whose writes
    // the server takes.
    void fetchAllEditable(RowstoreConnection &c, int rowsPerBlock)
    {
        // The hook marks every row write applied and sends nothing, so edits in these tests change
        // only the store.
        cur.OnUpdateRow = [](TOCICursor *, TOCIUpdateAction &a) { a = uaApplied; };
        // Fetch mode 0 and bidirectional; FetchAll then reads to the end, so every block exists
        // before a test writes into it.
        cur.Open(&st, c.svc.get(), rowsPerBlock, 0, false);
        cur.FetchAll();
    }
};

using vntest::errorOf;

// Reads from First to Eof and returns column 1 of each row as an int, leaving the cursor at Eof;
// tests compare the store's order and contents against a list of IDs with it.
std::vector<int> walk(TOCIDeadCursor &cur)
{
    std::vector<int> out;
    cur.First(false);
    while (!cur.Eof) {
        out.push_back(cur.GetValue(nullptr, 1).toInt());
        cur.Move(1);
    }
    return out;
}

} // namespace

// For every result size and each fetch mode, a fresh Opened runs the same ordered SELECT and is
// checked for row order, counts, blocks and positioning.
TEST_F(RowStoreSim, FetchTableOfResultSizesAndModes)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_N (N NUMBER(9))");
    // Four rows a block: the sizes below give an empty result, one row, an exactly full block, one
    // row over, and 14 rows, which need four blocks with two in the last.
    constexpr int kRpb = 4;
    struct Mode {
        const char *name;
        int fetchExact;
        bool uni;
    };
    // The second member goes to Open as its fourth argument and the third as its fifth.
    const Mode modes[] = {{"on demand", 0, false},
                          {"all at open", -1, false},
                          {"unidirectional", 0, true},
                          {"exact 1", 1, false}};
    // The table only grows, so inserted carries what is already there; moving from size 5 to 14
    // inserts IDs 6 to 14.
    int inserted = 0;
    for (int size : {0, 1, kRpb, kRpb + 1, 3 * kRpb + 2}) {
        while (inserted < size)
            c.run(QStringLiteral("INSERT INTO RS_N VALUES (%1)").arg(++inserted));
        for (const Mode &m : modes) {
            SCOPED_TRACE(std::string(m.name) + ", rows " + std::to_string(size));
            Opened o(c, "SELECT N FROM RS_N ORDER BY N");
            if (m.fetchExact == 1 && size == 0) {
                // An exact fetch that finds nothing fails, and the store stays closed.
                EXPECT_ANY_THROW(o.cur.Open(&o.st, c.svc.get(), kRpb, m.fetchExact, m.uni));
                EXPECT_FALSE(o.cur.GetActive());
                continue;
            }
            o.cur.Open(&o.st, c.svc.get(), kRpb, m.fetchExact, m.uni);
            // Mode -1 has read the whole result by the time Open returns.
            if (m.fetchExact == -1) {
                EXPECT_TRUE(o.cur.AllFetched());
            }
            if (m.fetchExact == 1) {
                // The execute itself delivers the one row; the cursor is done.
                EXPECT_EQ(o.cur.RowsPerBlock(), 1);
                EXPECT_TRUE(o.cur.AllFetched());
                // With rows present only the first one arrives, whatever the table's size.
                EXPECT_EQ(walk(o.cur), size ? std::vector<int>{1} : std::vector<int>{});
                continue;
            }
            std::vector<int> expected;
            for (int i = 1; i <= size; ++i)
                expected.push_back(i);
            EXPECT_EQ(walk(o.cur), expected);
            EXPECT_TRUE(o.cur.Eof);
            EXPECT_TRUE(o.cur.AllFetched());
            EXPECT_EQ(o.cur.GetRowCount(), size);
            // A unidirectional store keeps one block and its record number ends equal to the row
            // count; once the start is marked passed, going back to First throws.
            if (m.uni) {
                EXPECT_EQ(o.cur.BlockCount(), 1);
                EXPECT_EQ(o.cur.GetRecNo(), size);
                o.cur.MarkStartPassed();
                EXPECT_THROW(o.cur.First(false), EOCIDBError);
            } else {
                // No empty block is left behind by the fetch that found the end.
                EXPECT_EQ(o.cur.BlockCount(), (size + kRpb - 1) / kRpb);
                // For 14 rows the count above is (14 + 3) / 4 = 4 blocks; size 0 gives 0 blocks
                // and skips the jumps below.
                if (size) {
                    o.cur.Last(false);
                    EXPECT_EQ(o.cur.GetRecNo(), size);
                    // Jumps back from the last row into the middle: for 14 rows record 8 must read
                    // ID 8, which lies in the second block.
                    o.cur.SetRecNo(size / 2 + 1);
                    EXPECT_EQ(o.cur.GetValue(nullptr, 1).toInt(), size / 2 + 1);
                }
            }
        }
    }
    c.run("DROP TABLE RS_N");
}

// A fetched row of short texts in wide columns costs about its values, not
// the columns' declared widths: 195 rows of a VARCHAR2(250) holding texts of
// up to 7 bytes, 10 rows a block.
TEST_F(RowStoreSim, FetchedShortTextsCostTheirValuesNotTheDeclaredWidth)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_W (ID NUMBER(9), T VARCHAR2(250))");
    // 195 rows at 10 a block make 20 blocks, the last holding 5.
    constexpr int kRows = 195;
    for (int id = 1; id <= kRows; ++id)
        c.run(QStringLiteral("INSERT INTO RS_W VALUES (%1, 'row %1')").arg(id));
    TOCIDataFormat format;
    // Integer mapping gives ID the 4 bytes the per-row count below assumes.
    format.SetEnableInteger(true);
    Opened o(c, "SELECT ID, T FROM RS_W ORDER BY ID", &format);
    // The define variable still declares 250 bytes, so any saving has to come from how the store
    // keeps the values.
    ASSERT_EQ(o.vars[1]->DataType(), otString);
    ASSERT_EQ(o.vars[1]->DataSize(), 250);
    o.cur.Open(&o.st, c.svc.get(), 10, 0, false);
    o.cur.FetchAll();
    ASSERT_EQ(o.cur.GetRowCount(), kRows);
    // Per row: the state byte, an indicator and a length per column, 4 bytes
    // of ID, at most 7 of text; the rest is what a block of 10 keeps once.
    const double perRow = double(o.cur.MemoryUsed()) / kRows;
    // The bound leaves room for each block's share but stays far below one declared width of 250
    // per row.
    EXPECT_LT(perRow, 48.0);
    // Record 1 is the first block, 99 and 100 the ninth and tenth slots of the tenth block, and
    // 195 the last row of the last block.
    for (int id : {1, 99, 100, 195}) {
        o.cur.SetRecNo(id);
        EXPECT_EQ(o.cur.GetValue(nullptr, 2).toString(), QStringLiteral("row %1").arg(id));
    }
    c.run("DROP TABLE RS_W");
}

// A fetched value of a type whose length is fixed (integer, float, currency,
// date) costs its indicator and its bytes: 300 rows, 100 a block, every
// fourth one all nulls, read back whole after a write widened a block.
TEST_F(RowStoreSim, FetchedFixedSizeValuesCostTheirIndicatorAndBytes)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_F (ID NUMBER(9), F NUMBER(12,2), B NUMBER(12,2), D DATE)");
    // Every fourth ID gets nulls in F, B and D, so each block of 100 holds 25 such rows.
    constexpr int kRows = 300;
    for (int id = 1; id <= kRows; ++id)
        c.run(id % 4 ? QStringLiteral("INSERT INTO RS_F VALUES (%1, %1.25, %1.5, "
                                      "DATE '2020-01-01' + %1)")
                           .arg(id)
                     : QStringLiteral("INSERT INTO RS_F VALUES (%1, NULL, NULL, NULL)").arg(id));
    TOCIDataFormat format;
    format.SetEnableInteger(true);
    // BCD off makes F a float; B is then turned into an 8-byte currency column by hand.
    format.SetEnableBCD(false);
    Opened o(c, "SELECT ID, F, B, D FROM RS_F ORDER BY ID", &format);
    ASSERT_EQ(o.vars[0]->DataType(), otInteger);
    ASSERT_EQ(o.vars[1]->DataType(), otFloat);
    ASSERT_EQ(o.vars[3]->DataType(), otDateTime);
    // The third column as currency.
    o.vars[2]->SetDataType(otBCD);
    o.vars[2]->SetDataSize(8);
    // Three blocks of 100, and the hook accepts the write below.
    o.fetchAllEditable(c, 100);
    ASSERT_EQ(o.cur.GetRowCount(), kRows);
    // Per row: the state byte, four indicators of 2 bytes, 4 + 8 + 8 + 7
    // bytes of values (36); with a length per value it would be 44.
    const double perRow = double(o.cur.MemoryUsed()) / kRows;
    EXPECT_LT(perRow, 40.0);

    // Record 150 is not a null row (150 % 4 is 2), so the write replaces a value inside the second
    // block.
    o.cur.SetRecNo(150);
    // The bookmark of the current row names where SetValue writes.
    const TOCIBookmark edited = o.cur.GetCurrentRow().value();
    o.cur.SetValue(&edited, 2, 7.75);
    // Every row is read after the write, so a block rebuilt by it must still give back all of its
    // other rows and nulls.
    for (int id = 1; id <= kRows; ++id) {
        SCOPED_TRACE(id);
        o.cur.SetRecNo(id);
        EXPECT_EQ(o.cur.GetValue(nullptr, 1).toInt(), id);
        if (id % 4 == 0) {
            for (int col = 2; col <= 4; ++col)
                EXPECT_TRUE(OCIIsNull(o.cur.GetValue(nullptr, col))) << col;
            continue;
        }
        EXPECT_DOUBLE_EQ(o.cur.GetValue(nullptr, 2).toDouble(), id == 150 ? 7.75 : id + 0.25);
        EXPECT_DOUBLE_EQ(o.cur.GetValue(nullptr, 3).toDouble(), id + 0.5);
        EXPECT_EQ(o.cur.GetValue(nullptr, 4).toDateTime().date(), QDate(2020, 1, 1).addDays(id));
    }
    c.run("DROP TABLE RS_F");
}

// Writes into rows kept at their block's own text widths: the block takes
// longer values, and its other rows keep theirs.
TEST_F(RowStoreSim, RowsOfNarrowBlocksTakeLongerValues)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_E (ID NUMBER(9), T VARCHAR2(250), U VARCHAR2(20))");
    constexpr int kRows = 25; // the last block of 10 has 5 free slots
    // Fetched texts are 2 or 3 characters long, so the blocks start narrow.
    auto text = [](int id) { return QStringLiteral("t%1").arg(id); };
    for (int id = 1; id <= kRows; ++id)
        c.run(QStringLiteral("INSERT INTO RS_E VALUES (%1, '%2', %3)")
                  .arg(id)
                  .arg(text(id))
                  .arg(id % 4 ? QStringLiteral("'u'") : QStringLiteral("NULL")));
    TOCIDataFormat format;
    format.SetEnableInteger(true);
    Opened o(c, "SELECT ID, T, U FROM RS_E ORDER BY ID", &format);
    o.fetchAllEditable(c, 10);
    // Memory use straight after the fetch, before any value is widened.
    const std::size_t narrow = o.cur.MemoryUsed();
    std::map<int, QString> expected;
    for (int id = 1; id <= kRows; ++id)
        expected[id] = text(id);
    // 250 characters, the declared width of T and far beyond any fetched value.
    const QString longText(250, QChar(u'x'));

    struct Case {
        const char *name;
        int id;
        QString value;
    };
    // Row 3 is in the first block, 14 in the second and 22 in the third and last; s14 has the
    // length of t14, so its block need not grow.
    const Case cases[] = {
        {"a set value in the first block", 3, longText},
        {"an edit through a work row of the last block", 22, QStringLiteral("edited %1").arg(22)},
        {"a value of the same width", 14, QStringLiteral("s14")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        o.cur.SetRecNo(k.id);
        const TOCIBookmark row = o.cur.GetCurrentRow().value();
        if (k.id == 22) {
            // The work row takes a free slot of the row's own block, and the
            // copy reads the row while that block is rebuilt.
            const TOCIBookmark work = o.cur.AllocWorkRow();
            ASSERT_EQ(work.Block, row.Block);
            o.cur.CopyRow(&row, &work);
            EXPECT_EQ(o.cur.GetValue(&work, 2).toString(), text(22));
            // The change is made on the work row and EditRow carries it into the real row.
            o.cur.SetValue(&work, 2, k.value);
            o.cur.EditRow(&row, &work);
            o.cur.FreeRow(&work);
        } else {
            o.cur.SetValue(&row, 2, k.value);
        }
        expected[k.id] = k.value;
    }
    // A fresh work row becomes row 26 with a long text; its U is never set, so the null check
    // below covers only the fetched IDs.
    const TOCIBookmark fresh = o.cur.AllocWorkRow();
    o.cur.SetValue(&fresh, 1, 26);
    o.cur.SetValue(&fresh, 2, longText);
    o.cur.InsertRow(&fresh);
    o.cur.FreeRow(&fresh);
    expected[26] = longText;

    // Blocks widened for 250-character texts must raise memory use above the figure taken after
    // the fetch.
    EXPECT_GT(o.cur.MemoryUsed(), narrow);
    std::map<int, QString> held;
    // The walk collects by ID, so the comparison holds wherever the inserted row lands.
    for (o.cur.First(false); !o.cur.Eof; o.cur.Move(1)) {
        const int id = o.cur.GetValue(nullptr, 1).toInt();
        held[id] = o.cur.GetValue(nullptr, 2).toString();
        if (id <= kRows) {
            EXPECT_EQ(OCIIsNull(o.cur.GetValue(nullptr, 3)), id % 4 == 0) << id;
        }
    }
    EXPECT_EQ(held, expected);
    c.run("DROP TABLE RS_E");
}

// A column with no null among a fetched block's rows keeps no indicators
// there: 300 rows in blocks of 100, nulls only in the middle block. Every
// value and null reads back, also after writes that make a null in a block
// that had none and a value where a null was, and through a copied row.
TEST_F(RowStoreSim, ColumnsWithoutNullsInABlockCostNoIndicatorsThere)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_N (ID NUMBER(9), F NUMBER(12,2), T VARCHAR2(30))");
    constexpr int kRows = 300;
    // Nulls fall on the multiples of 7 from 105 to 196, fourteen rows, all inside the middle block
    // of 101 to 200.
    auto nullAt = [](int id) { return id > 100 && id <= 200 && id % 7 == 0; };
    for (int id = 1; id <= kRows; ++id)
        c.run(nullAt(id) ? QStringLiteral("INSERT INTO RS_N VALUES (%1, NULL, NULL)").arg(id)
                         : QStringLiteral("INSERT INTO RS_N VALUES (%1, %1.5, 'v%1')").arg(id));
    TOCIDataFormat format;
    format.SetEnableInteger(true);
    format.SetEnableBCD(false);
    Opened o(c, "SELECT ID, F, T FROM RS_N ORDER BY ID", &format);
    ASSERT_EQ(o.vars[0]->DataType(), otInteger);
    ASSERT_EQ(o.vars[1]->DataType(), otFloat);
    ASSERT_EQ(o.vars[2]->DataType(), otString);
    // Three blocks of 100, and only the middle one holds any null.
    o.fetchAllEditable(c, 100);
    ASSERT_EQ(o.cur.GetRowCount(), kRows);
    // Per row of the outer blocks: the state byte, 4 + 8 bytes of numbers, a
    // length and at most 4 bytes of text (17 to 19); the middle block adds
    // the indicators of F and T. With an indicator per value it would be 25.
    const double perRow = double(o.cur.MemoryUsed()) / kRows;
    EXPECT_LT(perRow, 23.0);

    // id -> F and T, or nothing for nulls.
    std::map<int, std::optional<std::pair<double, QString>>> expected;
    // Nulls map to nullopt, the other IDs to their F and T as inserted.
    for (int id = 1; id <= kRows; ++id)
        expected[id] = nullAt(id) ? std::nullopt
                                  : std::optional(std::pair(id + 0.5, QStringLiteral("v%1").arg(id)));
    // Walks the whole store, comparing nullness and values of both columns with expected, then
    // checks that all 300 rows were seen; it runs after each stage below.
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        int seen = 0;
        for (o.cur.First(false); !o.cur.Eof; o.cur.Move(1), ++seen) {
            const int id = o.cur.GetValue(nullptr, 1).toInt();
            SCOPED_TRACE(id);
            // at() throws on an ID the map lacks, so a row with a wrong ID fails the test instead
            // of adding an entry.
            const auto &want = expected.at(id);
            EXPECT_EQ(OCIIsNull(o.cur.GetValue(nullptr, 2)), !want);
            EXPECT_EQ(OCIIsNull(o.cur.GetValue(nullptr, 3)), !want);
            if (want) {
                EXPECT_DOUBLE_EQ(o.cur.GetValue(nullptr, 2).toDouble(), want->first);
                EXPECT_EQ(o.cur.GetValue(nullptr, 3).toString(), want->second);
            }
        }
        EXPECT_EQ(seen, kRows);
    };
    check("as fetched");

    struct Case {
        const char *name;
        int id;
        std::optional<std::pair<double, QString>> value;
    };
    // 42 is in the first block, 147 is one of the middle block's nulls, and 300 is the last row of
    // the last block.
    const Case cases[] = {
        {"a null in a block that had none", 42, std::nullopt},
        {"a value where a null was", 147, std::pair(7.25, QStringLiteral("now"))},
        {"a null in the last block", 300, std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        o.cur.SetRecNo(k.id);
        const TOCIBookmark row = o.cur.GetCurrentRow().value();
        // An empty QVariant writes a null; both columns are written alike, so expected holds one
        // optional per row.
        o.cur.SetValue(&row, 2, k.value ? QVariant(k.value->first) : QVariant());
        o.cur.SetValue(&row, 3, k.value ? QVariant(k.value->second) : QVariant());
        expected[k.id] = k.value;
    }
    check("after the writes");

    // A row of a block that kept no indicators, copied into a work row.
    o.cur.SetRecNo(250);
    // Row 250 is in the third block, whose F and T had no nulls when fetched.
    const TOCIBookmark row = o.cur.GetCurrentRow().value();
    const TOCIBookmark work = o.cur.AllocWorkRow();
    o.cur.CopyRow(&row, &work);
    EXPECT_EQ(o.cur.GetValue(&work, 1).toInt(), 250);
    EXPECT_FALSE(OCIIsNull(o.cur.GetValue(&work, 2)));
    EXPECT_EQ(o.cur.GetValue(&work, 3).toString(), QStringLiteral("v250"));
    o.cur.FreeRow(&work);
    check("after the copy");
    c.run("DROP TABLE RS_N");
}

TEST_F(RowStoreSim, LongAndLobColumnsKeepTheirValuesThroughBlocksAndEdits)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_L (ID NUMBER(9), TXT LONG, C CLOB)");
    // IDs 2 and 5 get NULL; the others get id * 3000 + 1 copies of a character that differs by
    // row, so row 7 holds 21001 characters.
    auto text = [](int id) {
        return id % 3 == 2 ? QString() : QString(id * 3000 + 1, QChar(u'あ' + id));
    };
    for (int id = 1; id <= 7; ++id) {
        const QString t = text(id);
        if (t.isEmpty())
            c.run(QStringLiteral("INSERT INTO RS_L VALUES (%1, NULL, EMPTY_CLOB())").arg(id));
        else
            c.runWithText(QStringLiteral("INSERT INTO RS_L VALUES (%1, :TXT, EMPTY_CLOB())").arg(id), t);
    }
    TOCIDataFormat format;
    format.SetEnableInteger(true);
    // Each define variable gets an inrec size of 100, far below the LONG texts; after the fetch
    // the LONG variable must report Dynamic.
    Opened o(c, "SELECT ID, TXT, C FROM RS_L ORDER BY ID", &format, 100);
    ASSERT_EQ(o.vars[1]->DataType(), otLong);
    ASSERT_EQ(o.vars[2]->DataType(), otCLOB);
    // Seven rows at three a block make three blocks: IDs 1 to 3, 4 to 6 and 7.
    o.fetchAllEditable(c, 3);
    ASSERT_TRUE(o.vars[1]->Dynamic());
    ASSERT_EQ(o.cur.BlockCount(), 3);
    // Read in an order that moves the variables between blocks all the time.
    for (int id : {7, 1, 4, 2, 6, 3, 5}) {
        SCOPED_TRACE(id);
        o.cur.SetRecNo(id);
        ASSERT_EQ(o.cur.GetValue(nullptr, 1).toInt(), id);
        const QVariant v = o.cur.GetValue(nullptr, 2);
        if (text(id).isEmpty())
            EXPECT_TRUE(OCIIsNull(v));
        else
            EXPECT_EQ(v.toString(), text(id));
        const void *p = nullptr;
        int len = 0;
        // Every row, null CLOB or not, must give an address for column 3.
        EXPECT_TRUE(o.cur.GetDataAddress(nullptr, 3, len, p));
    }
    // An edit keeps the row's LOB locator and its LONG value.
    const TOCIBookmark work = o.cur.AllocWorkRow();
    o.cur.SetRecNo(4);
    const TOCIBookmark row = o.cur.GetCurrentRow().value();
    // The locator is taken as the pointer stored at the CLOB column's data address, before and
    // after the edit.
    const void *before = nullptr;
    int len = 0;
    o.cur.GetDataAddress(&row, 3, len, before);
    void *locator = *static_cast<void *const *>(before);
    o.cur.CopyRow(&row, &work);
    o.cur.SetValue(&work, 1, 40);
    // EditRow goes through the hook set by fetchAllEditable, which marks it applied, so the row
    // comes back unchanged.
    o.cur.EditRow(&row, &work);
    EXPECT_EQ(o.cur.RowState(&row), rsUnchanged);
    EXPECT_EQ(o.cur.GetValue(&row, 1).toInt(), 40);
    EXPECT_EQ(o.cur.GetValue(&row, 2).toString(), text(4));
    const void *after = nullptr;
    o.cur.GetDataAddress(&row, 3, len, after);
    EXPECT_EQ(*static_cast<void *const *>(after), locator);
    o.cur.FreeRow(&work);
    // The edited row now carries ID 40 and is deleted, so the walk lists the six others.
    o.cur.DeleteRow(&row);
    EXPECT_EQ(walk(o.cur), (std::vector<int>{1, 2, 3, 5, 6, 7}));
    c.run("DROP TABLE RS_L");
}

TEST_F(RowStoreSim, MappingTableOfColumnTypesUnderTheFormatSwitches)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_T (N3 NUMBER(3), N9 NUMBER(9), N152 NUMBER(15,2), N122 NUMBER(12,2), "
          "NN NUMBER NOT NULL, F FLOAT, V VARCHAR2(300), V20 VARCHAR2(20), CH CHAR(10), "
          "R RAW(16), D DATE, L LONG, CL CLOB, BL BLOB)");
    // Each pass turns on exactly one switch, with Required on except in the NoRequired pass; Plain
    // turns none of the others on.
    enum Sw { Plain, Int, Bcd, Num, Fixed, LongStr, NoRequired };
    struct Expect {
        db::TFieldType type;
        int size;
    };
    using db::ftBCD, db::ftSmallint, db::ftInteger, db::ftFloat, db::ftString, db::ftFixedChar,
        db::ftVarBytes, db::ftDateTime, db::ftMemo, db::ftOraClob, db::ftOraBlob;
    // What a column maps to under every switch but those it names.
    struct Row {
        const char *column;
        Expect usual;
        // Overrides for single switches; a switch not listed leaves the usual mapping.
        std::vector<std::pair<Sw, Expect>> under;
        // N152 under Num gives a 64-character string, but under Int it stays a float, since only
        // Bcd and Num are listed for it.
        Expect expected(int sw) const
        {
            for (const auto &[which, e] : under)
                if (which == sw)
                    return e;
            return usual;
        }
    };
    // Rows follow the select list, so index i is field i + 1; a size of -1 marks the LONG and LOB
    // columns, whose size is not checked.
    const Row rows[] = {
        {"N3", {ftFloat, 0}, {{Int, {ftSmallint, 0}}, {Bcd, {ftBCD, 8}}}},
        {"N9", {ftFloat, 0}, {{Int, {ftInteger, 0}}, {Bcd, {ftBCD, 8}}}},
        {"N152", {ftFloat, 0}, {{Bcd, {ftBCD, 8}}, {Num, {ftString, 64}}}},
        {"N122", {ftFloat, 0}, {{Bcd, {ftBCD, 8}}}},
        {"NN", {ftFloat, 0}, {{Num, {ftString, 64}}}},
        {"F", {ftFloat, 0}, {{Num, {ftString, 64}}}},
        {"V", {ftMemo, 300}, {{LongStr, {ftString, 300}}}},
        {"V20", {ftString, 20}, {}},
        {"CH", {ftString, 10}, {{Fixed, {ftFixedChar, 10}}}},
        {"R", {ftVarBytes, 16}, {}},
        {"D", {ftDateTime, 0}, {}},
        {"L", {ftMemo, -1}, {}},
        {"CL", {ftOraClob, -1}, {}},
        {"BL", {ftOraBlob, -1}, {}},
        {"ROWID", {ftString, 18}, {}},
    };
    for (int sw = Plain; sw <= NoRequired; ++sw) {
        TOCIDataFormat format;
        format.SetEnableInteger(sw == Int);
        format.SetEnableBCD(sw == Bcd);
        format.SetEnableNumber(sw == Num);
        format.SetEnableFixedString(sw == Fixed);
        format.SetEnableLongString(sw == LongStr);
        format.SetEnableRequired(sw != NoRequired);
        TOCIStatement st(c.env.get());
        st.Prepare("SELECT N3, N9, N152, N122, NN, F, V, V20, CH, R, D, L, CL, BL, ROWID "
                   "FROM RS_T");
        st.Describe(c.svc.get());
        TOCIFieldDefs defs;
        defs.Describe(st, &format);
        db::TFieldDefs fields;
        // Besides filling fields, the call reports whether LOBs occur and where ROWID stands; here
        // it is the fifteenth select-list entry.
        const TOCIFieldDefsInfo info = defs.BuildFieldDefs(fields);
        EXPECT_TRUE(info.HasLobs);
        EXPECT_EQ(info.RowIdPosition, 15);
        ASSERT_EQ(fields.Count(), int(std::size(rows)));
        for (int i = 0; i < fields.Count(); ++i) {
            SCOPED_TRACE(std::string(rows[i].column) + " under switch " + std::to_string(sw));
            const db::TFieldDef &f = fields.Items(i);
            EXPECT_EQ(f.Name, QString::fromLatin1(rows[i].column));
            const Expect e = rows[i].expected(sw);
            EXPECT_EQ(f.DataType, e.type);
            if (e.size >= 0) {
                EXPECT_EQ(f.Size, e.size);
            }
            EXPECT_EQ(f.FieldNo, i + 1);
            // Only NN, index 4, is NOT NULL, and it is reported required unless that switch is
            // off.
            EXPECT_EQ(f.Required, i == 4 && sw != NoRequired);
            // The fixed attribute goes with ftFixedChar and nothing else.
            EXPECT_EQ((f.Attributes & db::faFixed) != 0, f.DataType == ftFixedChar);
        }
    }
    c.run("DROP TABLE RS_T");
}

// ---------------------------------------------------------------------------
// Blob streams of fields over fetched rows

#include "access/odoraParams.h"
#include "test_fielddefs_host.h"

namespace
{

// Every fifth character is '漢', three bytes in UTF-8, the rest lowercase letters shifted by seed;
// 1,200,000 characters thus make 240,000 * 3 + 960,000 = 1,680,000 bytes, so byte and character
// counts differ.
QString bigText(int chars, int seed)
{
    QString t;
    t.reserve(chars);
    for (int i = 0; i < chars; ++i)
        t += QChar(i % 5 == 0 ? u'漢' : char16_t(u'a' + (i * 7 + seed) % 26));
    return t;
}

} // namespace

TEST_F(RowStoreSim, LongStreamReadsAndReplacesMegabytes)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_LS (ID NUMBER(9), TXT LONG)");
    const QString text = bigText(1500000, 1); // about 2.4 MB of UTF-8
    {
        // The text goes in as a memo parameter rather than a literal.
        TOciParams params;
        params.Add()->SetName("TXT");
        params.Items(0)->SetAsMemo(text);
        TOCIStatement st(c.env.get());
        st.Prepare("INSERT INTO RS_LS VALUES (1, :TXT)");
        params.Items(0)->Variable().BindTo(&st);
        st.Execute(c.svc.get(), 1, 0, false);
        params.Bind(nullptr, false);
    }
    Opened o(c, "SELECT ID, TXT FROM RS_LS");
    o.cur.Open(&o.st, c.svc.get(), 10, 0, false);
    o.cur.First(false);
    // The host points one memo field at column 2 of the first row, which is all the stream sees of
    // a dataset.
    BlobHost host;
    host.store = &o.cur;
    host.row = o.cur.GetCurrentRow();
    db::TField field(db::ftMemo);
    host.columns[&field] = 2;
    {
        TOCILongStream r(&field, &host, db::bmRead);
        // The LONG stream counts UTF-8 bytes, not characters.
        EXPECT_EQ(r.size(), text.toUtf8().size());
        EXPECT_EQ(QString::fromUtf8(r.readAll()), text);
    }
    const QString other = bigText(2000000, 2);
    // Edit state lets a stream be made for writing; Commit then puts the written bytes into the
    // row.
    host.state = db::dsEdit;
    {
        TOCILongStream w(&field, &host, db::bmWrite);
        const QByteArray bytes = other.toUtf8();
        // 2,000,000 characters make 2,800,000 bytes, written in 43 pieces of up to 64 KiB.
        for (qsizetype at = 0; at < bytes.size(); at += 65536)
            w.write(bytes.mid(at, 65536));
        w.Commit();
    }
    EXPECT_EQ(o.cur.GetValue(nullptr, 2).toString(), other);
    // One change is counted for the whole stream, not one per piece.
    EXPECT_EQ(host.changed, 1);
    c.run("DROP TABLE RS_LS");
}

TEST_F(RowStoreSim, LobStreamsWriteReadSeekAndResizeInTheirOwnUnits)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_C (ID NUMBER(9), C CLOB, B BLOB)");
    c.run("INSERT INTO RS_C VALUES (1, EMPTY_CLOB(), EMPTY_BLOB())");
    c.run("INSERT INTO RS_C VALUES (2, NULL, NULL)");
    const QString text = bigText(1200000, 3); // about 2 MB of UTF-8
    Opened o(c, "SELECT ID, C, B FROM RS_C ORDER BY ID FOR UPDATE");
    o.cur.Open(&o.st, c.svc.get(), 10, 0, false);
    o.cur.First(false);
    BlobHost host;
    host.store = &o.cur;
    host.service = c.svc.get();
    host.row = o.cur.GetCurrentRow();
    db::TField clob(db::ftOraClob), blob(db::ftOraBlob);
    host.columns[&clob] = 2;
    host.columns[&blob] = 3;

    host.state = db::dsEdit;
    {
        // A CLOB counts characters: Write returns characters written and Position, Size and Seek
        // use them too, though the pieces are passed as UTF-8.
        TOCIILOBStream w(&clob, &host, db::bmWrite);
        EXPECT_TRUE(w.IsCharacter());
        qint64 written = 0;
        // Twelve pieces of 100,000 characters.
        for (qsizetype at = 0; at < text.size(); at += 100000)
            written += w.Write(text.mid(at, 100000).toUtf8());
        EXPECT_EQ(written, text.size());
        EXPECT_EQ(w.Position(), text.size());
        EXPECT_EQ(w.Size(), text.size());
        EXPECT_EQ(w.Seek(0, TOCILOBStream::soEnd), text.size());
        w.Finish();
    }
    EXPECT_EQ(host.changed, 1);
    host.state = db::dsBrowse;
    {
        TOCIILOBStream r(&clob, &host, db::bmRead);
        QByteArray all;
        // Read returns an empty array at the end, which ends the loop.
        for (;;) {
            const QByteArray part = r.Read(250000);
            if (part.isEmpty())
                break;
            all += part;
        }
        EXPECT_EQ(QString::fromUtf8(all), text);
        // From the middle, by characters: past the end gives what is left.
        r.Seek(-3, TOCILOBStream::soEnd);
        EXPECT_EQ(QString::fromUtf8(r.Read(10)), text.right(3));
        r.Seek(5, TOCILOBStream::soBeginning);
        EXPECT_EQ(QString::fromUtf8(r.Read(6)), text.mid(5, 6));
        EXPECT_EQ(r.Position(), 11);
        // A stream opened for reading refuses writes and truncation with the read-only error.
        EXPECT_EQ(errorOf<EOCIDBError>([&] { r.Write("x"); }), "LOB項目は読込み専用です。");
        EXPECT_EQ(errorOf<EOCIDBError>([&] { r.Truncate(); }), "LOB項目は読込み専用です。");
    }
    host.state = db::dsEdit;
    {
        TOCIILOBStream w(&clob, &host, db::bmReadWrite);
        // Shrinks to 10 characters, then grows back to 20.
        w.SetSize(10);
        EXPECT_EQ(w.Size(), 10);
        w.SetSize(20); // grows by a blank at the new end
        EXPECT_EQ(w.Size(), 20);
        w.Seek(0, TOCILOBStream::soBeginning);
        // Only the first 10 characters survive the shrink.
        EXPECT_EQ(QString::fromUtf8(w.Read(20)).left(10), text.left(10));
        w.Seek(19, TOCILOBStream::soBeginning);
        EXPECT_EQ(w.Read(1), " ");
    }
    {
        TOCIILOBStream w(&blob, &host, db::bmReadWrite);
        EXPECT_FALSE(w.IsCharacter());
        // Binary lengths are bytes: two written, then grown to six.
        w.Write(QByteArray("\x01\x02", 2));
        w.SetSize(6); // binary data grows by a zero byte, never a blank
        w.Seek(0, TOCILOBStream::soBeginning);
        const QByteArray got = w.Read(100);
        ASSERT_EQ(got.size(), 6);
        EXPECT_EQ(got.left(2), QByteArray("\x01\x02", 2));
        EXPECT_EQ(got.at(5), '\0');
        EXPECT_EQ(got.indexOf(' '), -1);
    }
    // The null CLOB of the second row reads nothing and refuses writes.
    o.cur.Move(1);
    // Row 2 was inserted with NULL for both LOBs.
    host.row = o.cur.GetCurrentRow();
    {
        TOCIILOBStream n(&clob, &host, db::bmReadWrite);
        EXPECT_TRUE(n.IsNull());
        EXPECT_TRUE(n.Read(10).isEmpty());
        EXPECT_EQ(n.Seek(0, TOCILOBStream::soEnd), 0);
        EXPECT_EQ(errorOf<EOCIDBError>([&] { n.Write("x"); }), "LOB項目は読込み専用です。");
    }
    // While inserting there is no locator yet.
    host.state = db::dsInsert;
    {
        TOCIILOBStream n(&clob, &host, db::bmWrite);
        EXPECT_TRUE(n.IsNull());
        EXPECT_TRUE(n.Read(10).isEmpty());
        EXPECT_EQ(errorOf<EOCIDBError>([&] { n.Write("x"); }), "LOB項目は読込み専用です。");
    }
    // Refusals when the stream is made.
    db::TField idField(db::ftInteger);
    host.columns[&idField] = 1;
    db::TField readOnly(db::ftOraClob);
    readOnly.ReadOnly = true;
    host.columns[&readOnly] = 2;
    host.state = db::dsBrowse;
    // Each message is compared as it stands: the stream refuses to be made for a non-LOB field,
    // for writing in browse state, and for writing a read-only field.
    EXPECT_EQ(errorOf<EOCIDBError>([&] { TOCIILOBStream s(&idField, &host, db::bmRead); }),
              "内部エラー($171)");
    EXPECT_EQ(errorOf<EOCIDBError>([&] { TOCIILOBStream s(&clob, &host, db::bmWrite); }),
              "内部エラー($159)");
    host.state = db::dsEdit;
    EXPECT_EQ(errorOf<EOCIDBError>([&] { TOCIILOBStream s(&readOnly, &host, db::bmWrite); }),
              "LOB項目は読込み専用です。");
    // Back to row 1, whose CLOB was written above.
    o.cur.First(false);
    host.row = o.cur.GetCurrentRow();
    {
        // A file stream over the CLOB's locator refuses every write.
        TOCIFILEStream f(&clob, &host, db::bmRead);
        EXPECT_EQ(errorOf<EOCIDBError>([&] { f.Write("x"); }), "LOB項目は読込み専用です。");
    }
    c.run("DROP TABLE RS_C");
}

TEST_F(RowStoreSim, CachedUpdatesAreWrittenByTheHookOrCancelledAfterAServerError)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_U (ID NUMBER(9) PRIMARY KEY, QTY NUMBER(9))");
    for (int id = 1; id <= 5; ++id)
        c.run(QStringLiteral("INSERT INTO RS_U VALUES (%1, %2)").arg(id).arg(id * 10));
    // This COMMIT and the one after the first apply give the later ROLLBACK its point to return
    // to.
    c.run("COMMIT");
    TOCIDataFormat format;
    format.SetEnableInteger(true);
    Opened o(c, "SELECT ID, QTY FROM RS_U ORDER BY ID", &format);
    // Two rows a block spread the five rows over three blocks.
    o.cur.Open(&o.st, c.svc.get(), 2, 0, false);
    o.cur.FetchAll();
    TOCIUpdatesJournal journal;
    o.cur.SetCachedUpdates(true);
    // In cached mode each change waits in the journal until ApplyUpdates.
    o.cur.SetJournal(&journal);
    // The hook writes the current row as its state asks, with the old key.
    QStringList written;
    o.cur.OnUpdateRow = [&](TOCICursor *cur, TOCIUpdateAction &a) {
        auto *store = static_cast<TOCIDeadCursor *>(cur);
        const TOCIBookmark row = store->GetCurrentRow().value();
        // The key in the WHERE clause comes from the old version, so an UPDATE that changes ID
        // still finds its row.
        const TOCIBookmark old = store->GetOldVersion(&row).value();
        const int id = store->GetValue(&old, 1).toInt();
        QString sql;
        if (store->RowState(&row) == rsModified) {
            const TOCIBookmark now = store->GetNewVersion(&row).value();
            sql = QStringLiteral("UPDATE RS_U SET ID = %1, QTY = %2 WHERE ID = %3")
                      .arg(store->GetValue(&now, 1).toInt())
                      .arg(store->GetValue(&now, 2).toInt())
                      .arg(id);
        } else if (store->RowState(&row) == rsDeleted) {
            sql = QStringLiteral("DELETE FROM RS_U WHERE ID = %1").arg(id);
        } else {
            sql = QStringLiteral("INSERT INTO RS_U VALUES (%1, %2)")
                      .arg(id)
                      .arg(store->GetValue(&row, 2).toInt());
        }
        // Only the verb is recorded, enough to count the statements written.
        written << sql.section(' ', 0, 0);
        c.run(sql);
        a = uaApplied;
    };
    // One work row serves every change below; edit overwrites both of its columns each time.
    const TOCIBookmark work = o.cur.AllocWorkRow();
    auto edit = [&](int recNo, int id, int qty) {
        o.cur.SetRecNo(recNo);
        const TOCIBookmark row = o.cur.GetCurrentRow().value();
        o.cur.SetValue(&work, 1, id);
        o.cur.SetValue(&work, 2, qty);
        o.cur.EditRow(&row, &work);
    };
    edit(2, 2, 222);
    edit(4, 4, 444);
    o.cur.SetRecNo(5);
    // A null bookmark deletes the current row, record 5, which holds ID 5.
    o.cur.DeleteRow(nullptr);
    o.cur.SetValue(&work, 1, 6);
    o.cur.SetValue(&work, 2, 60);
    // The work row still holds ID 6 and QTY 60 when inserted.
    o.cur.InsertRow(&work);
    // Two edits, a delete and an insert make four entries and no SQL yet.
    EXPECT_EQ(journal.Count(), 4);
    EXPECT_TRUE(written.isEmpty());

    // The hook runs for each entry during ApplyUpdates; after CommitUpdates the journal is empty.
    o.cur.ApplyUpdates(nullptr);
    o.cur.CommitUpdates(nullptr);
    c.run("COMMIT");
    EXPECT_EQ(written.size(), 4);
    EXPECT_EQ(journal.Count(), 0);
    auto serverRows = [&] {
        Opened check(c, "SELECT ID, QTY FROM RS_U ORDER BY ID", &format);
        // Mode -1 reads the whole result at Open; this store is separate from o and closes when
        // the lambda returns.
        check.cur.Open(&check.st, c.svc.get(), 10, -1, false);
        QStringList rows;
        check.cur.First(false);
        while (!check.cur.Eof) {
            rows << QStringLiteral("%1:%2")
                        .arg(check.cur.GetValue(nullptr, 1).toInt())
                        .arg(check.cur.GetValue(nullptr, 2).toInt());
            check.cur.Move(1);
        }
        return rows;
    };
    const QStringList afterApply{"1:10", "2:222", "3:30", "4:444", "6:60"};
    EXPECT_EQ(serverRows(), afterApply);

    // A key that collides on the server: the first change is written, the
    // second fails; the store cancels what is pending and the server rolls back.
    edit(1, 1, 11);
    edit(2, 3, 33); // ID 3 exists: a unique-key violation
    EXPECT_ANY_THROW(o.cur.ApplyUpdates(nullptr));
    // The failure leaves the changes pending until CancelUpdates.
    EXPECT_TRUE(o.cur.UpdatesPending());
    // The server rolls back before the cancel, dropping the UPDATE that did reach it for ID 1.
    c.run("ROLLBACK");
    o.cur.CancelUpdates(nullptr);
    EXPECT_EQ(journal.Count(), 0);
    EXPECT_FALSE(o.cur.UpdatesPending());
    QStringList inStore;
    o.cur.First(false);
    while (!o.cur.Eof) {
        inStore << QStringLiteral("%1:%2")
                       .arg(o.cur.GetValue(nullptr, 1).toInt())
                       .arg(o.cur.GetValue(nullptr, 2).toInt());
        o.cur.Move(1);
    }
    // Row 1 had been written (modify applied): cancel leaves it as written,
    // which the rolled-back server no longer has.
    EXPECT_EQ(inStore, (QStringList{"1:11", "2:222", "3:30", "4:444", "6:60"}));
    EXPECT_EQ(serverRows(), afterApply);
    // journal is declared after o, so it is destroyed first; detaching it keeps the store from
    // holding a pointer to it while o is torn down.
    o.cur.SetJournal(nullptr);
    c.run("DROP TABLE RS_U");
}

TEST_F(RowStoreSim, LobStreamAssignTakesAnotherLocatorOrAStreamsContents)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_A (ID NUMBER(9), C CLOB)");
    // Row 1 has a value, row 2 an empty CLOB and row 3 a null.
    c.run("INSERT INTO RS_A VALUES (1, 'first value')");
    c.run("INSERT INTO RS_A VALUES (2, EMPTY_CLOB())");
    c.run("INSERT INTO RS_A VALUES (3, NULL)");
    Opened o(c, "SELECT ID, C FROM RS_A ORDER BY ID FOR UPDATE");
    o.cur.Open(&o.st, c.svc.get(), 10, 0, false);
    db::TField clob(db::ftOraClob);
    BlobHost one, two, three;
    for (BlobHost *h : {&one, &two, &three}) {
        h->store = &o.cur;
        h->service = c.svc.get();
        h->columns[&clob] = 2;
        h->state = db::dsEdit;
    }
    // The hosts point at the fetched rows through RowAt without moving the cursor.
    one.row = o.cur.RowAt(0, 0);
    two.row = o.cur.RowAt(0, 1);
    three.row = o.cur.RowAt(0, 2);
    {
        TOCIILOBStream source(&clob, &one, db::bmRead);
        TOCIILOBStream target(&clob, &two, db::bmReadWrite);
        // After Assign the target stands at position 0, is marked modified and reads the source's
        // text.
        target.Assign(source);
        EXPECT_EQ(target.Position(), 0);
        EXPECT_TRUE(target.Modified());
        EXPECT_EQ(target.Read(100), "first value");
        // A null value's descriptor takes the locator as well.
        TOCIILOBStream null(&clob, &three, db::bmReadWrite);
        EXPECT_TRUE(null.IsNull());
        null.Assign(source);
        EXPECT_FALSE(null.IsNull());
        EXPECT_EQ(null.Read(5), "first");
        // While inserting the stream has no locator to take another one.
        three.state = db::dsInsert;
        TOCIILOBStream none(&clob, &three, db::bmWrite);
        EXPECT_EQ(errorOf<EOCIDBError>([&] { none.Assign(source); }), "LOB項目は読込み専用です。");
        // Nor does a stream opened for reading take one.
        TOCIILOBStream reading(&clob, &two, db::bmRead);
        EXPECT_EQ(errorOf<EOCIDBError>([&] { reading.Assign(source); }),
                  "LOB項目は読込み専用です。");
    }
    {
        QByteArray bytes("contents of a device");
        // A QBuffer opened read-only over bytes is the device whose contents Assign copies.
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        TOCIILOBStream target(&clob, &two, db::bmWrite);
        target.Assign(device);
        // Seeks to the start before reading back what Assign copied.
        target.Seek(0, TOCILOBStream::soBeginning);
        EXPECT_EQ(target.Read(100), bytes);
    }
    c.run("DROP TABLE RS_A");
}

TEST_F(RowStoreSim, ClosingEarlyCancelsTheCursorAndTheStoreOpensAgain)
{
    RowstoreConnection c;
    c.createLongTable("RS_R", 9, 50, 'x');
    // Nine rows of i * 50 characters read in blocks of 4, so after Open only part of the result is
    // held.
    Opened o(c, "SELECT N, TXT FROM RS_R ORDER BY N", nullptr, 100);
    o.cur.Open(&o.st, c.svc.get(), 4, 0, false);
    o.cur.First(false);
    EXPECT_EQ(o.cur.GetValue(nullptr, 1).toInt(), 1);
    EXPECT_FALSE(o.cur.AllFetched());
    // Closing before the end cancels the statement, which then reports Finished.
    o.cur.Close();
    EXPECT_FALSE(o.cur.GetActive());
    EXPECT_TRUE(o.st.Finished);
    // The variables are the store's no longer: they work on their own.
    o.vars[0]->SetValue(0, 5);
    EXPECT_EQ(o.vars[0]->GetValue(0).toInt(), 5);
    // The same statement and variables open again and deliver all nine rows from the start.
    o.cur.Open(&o.st, c.svc.get(), 4, 0, false);
    EXPECT_EQ(walk(o.cur), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    o.cur.SetRecNo(7);
    // Row 7 holds 7 * 50 = 350 characters.
    EXPECT_EQ(o.cur.GetValue(nullptr, 2).toString(), QString(350, 'x'));
    o.cur.Close();
    // Unidirectional: the one block is refilled, LONG values with it.
    o.cur.Open(&o.st, c.svc.get(), 4, 0, true);
    o.cur.MarkStartPassed();
    int n = 0;
    // Starting with Move(1) and stopping at Eof, the loop counts rows 1 to 9 with LONG texts of n
    // * 50 characters.
    for (o.cur.Move(1); !o.cur.Eof; o.cur.Move(1)) {
        ++n;
        EXPECT_EQ(o.cur.GetValue(nullptr, 1).toInt(), n);
        EXPECT_EQ(o.cur.GetValue(nullptr, 2).toString(), QString(n * 50, 'x'));
    }
    EXPECT_EQ(n, 9);
    EXPECT_EQ(o.cur.BlockCount(), 1);
    c.run("DROP TABLE RS_R");
}

// A result of many megabytes lands in slabs of 2 MB, the next one readied
// while the fetch goes on: every row keeps its own value, and the store
// closes in the middle of it (a slab being readied) and opens again.
TEST_F(RowStoreSim, RowsOfManyMegabytesKeepTheirValuesAndCloseMidway)
{
    RowstoreConnection c;
    constexpr int kRows = 6000;
    c.run("CREATE TABLE RS_M (N NUMBER(9), T VARCHAR2(4000))");
    // Row n holds CHR(65 + n mod 26) padded with the matching lowercase letter to 1000 + n mod 7
    // characters; for n = 27 that is B and 1005 b's, 1006 in all.
    c.run(QStringLiteral("INSERT INTO RS_M SELECT LEVEL, RPAD(CHR(65 + MOD(LEVEL, 26)), 1000 + MOD(LEVEL, "
                         "7), CHR(97 + MOD(LEVEL, 26))) FROM DUAL CONNECT BY LEVEL <= %1")
              .arg(kRows));
    // Rebuilds the same text on the client: one capital, then 1000 + n % 7 - 1 lowercase letters.
    const auto text = [](int n) {
        return QChar(u'A' + n % 26) + QString(1000 + n % 7 - 1, QChar(u'a' + n % 26));
    };
    Opened o(c, "SELECT N, T FROM RS_M ORDER BY N");
    // The first pass reads all 6000 rows; the second stops at row 2500 and closes while the fetch
    // is still going.
    for (int closeAfter : {kRows, 2500}) {
        SCOPED_TRACE(closeAfter);
        o.cur.Open(&o.st, c.svc.get(), 100, 0, false);
        o.cur.First(false);
        int n = 0;
        while (!o.cur.Eof && n < closeAfter) {
            ++n;
            ASSERT_EQ(o.cur.GetValue(nullptr, 1).toInt(), n);
            ASSERT_EQ(o.cur.GetValue(nullptr, 2).toString(), text(n));
            o.cur.Move(1);
        }
        EXPECT_EQ(n, closeAfter);
        // Back over what the slabs hold, not the block being fetched into.
        for (int at : {1, 777, closeAfter / 2, closeAfter}) {
            o.cur.SetRecNo(at);
            ASSERT_EQ(o.cur.GetValue(nullptr, 2).toString(), text(at));
        }
        // Every text has at least 1000 characters, so the store must hold at least that many bytes
        // a row read.
        EXPECT_GT(o.cur.MemoryUsed(), std::size_t(closeAfter) * 1000);
        o.cur.Close();
    }
    c.run("DROP TABLE RS_M");
}

TEST_F(RowStoreSim, FailedFetchLeavesNoHalfFilledBlock)
{
    RowstoreConnection c;
    c.createLongTable("RS_F", 10, 30, 'y');
    Opened o(c, "SELECT N, TXT FROM RS_F ORDER BY N", nullptr, 100);
    // Open fills the first block of four before the failure is armed, and the reads up to row 4
    // need no further fetch.
    o.cur.Open(&o.st, c.svc.get(), 4, 0, false);
    // The control string arms a failure on fetch calls with the code and count it gives.
    control("fault.add call=fetch code=1013 count=1");
    o.cur.First(false);
    o.cur.Move(3);
    EXPECT_EQ(o.cur.GetValue(nullptr, 1).toInt(), 4);
    // Moving past row 4 needs the next block, and that fetch fails with a native error.
    EXPECT_THROW(o.cur.Move(1), EOCINativeError);
    control("fault.clear");
    // The failed fetch adds no block and no rows.
    EXPECT_EQ(o.cur.BlockCount(), 1);
    EXPECT_EQ(o.cur.GetRowCount(), 4);
    // The rows fetched before are intact.
    o.cur.SetRecNo(2);
    // Row 2 holds 2 * 30 = 60 characters.
    EXPECT_EQ(o.cur.GetValue(nullptr, 2).toString(), QString(60, 'y'));
    c.run("DROP TABLE RS_F");
}

TEST_F(RowStoreSim, LobDevicesMoveBytesAndWholeCharacters)
{
    RowstoreConnection c;
    c.run("CREATE TABLE RS_D (ID NUMBER(9), C CLOB, B BLOB)");
    c.run("INSERT INTO RS_D VALUES (1, EMPTY_CLOB(), EMPTY_BLOB())");
    Opened o(c, "SELECT ID, C, B FROM RS_D FOR UPDATE");
    o.cur.Open(&o.st, c.svc.get(), 10, 0, false);
    db::TField clob(db::ftOraClob), blob(db::ftOraBlob);
    BlobHost host;
    host.store = &o.cur;
    host.service = c.svc.get();
    host.columns[&clob] = 2;
    host.columns[&blob] = 3;
    host.row = o.cur.RowAt(0, 0);
    host.state = db::dsEdit;
    // 700,000 characters make 980,000 UTF-8 bytes by bigText's pattern.
    const QByteArray text = bigText(700000, 5).toUtf8();
    // 3 MiB whose pattern repeats every 251 bytes, so a read from a shifted offset gives other
    // bytes.
    QByteArray bytes(3 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 % 251);
    {
        // The device takes ownership of the stream it is given; the CLOB device reports itself
        // sequential, the BLOB one does not, and only the BLOB device is sought below.
        TOCILOBDevice d(std::make_unique<TOCIILOBStream>(&clob, &host, db::bmWrite));
        EXPECT_TRUE(d.isSequential());
        // Pieces of 9998 bytes cut the three-byte characters apart.
        for (qsizetype at = 0; at < text.size(); at += 9998)
            ASSERT_EQ(d.write(text.mid(at, 9998)), qMin<qsizetype>(9998, text.size() - at));
        // Closing ends the write, after which the text must read back whole.
        d.close();
    }
    {
        TOCILOBDevice d(std::make_unique<TOCIILOBStream>(&blob, &host, db::bmWrite));
        EXPECT_FALSE(d.isSequential());
        EXPECT_EQ(d.write(bytes), bytes.size());
        EXPECT_EQ(d.size(), bytes.size());
        // Seeking to 1 MiB and reading five bytes checks random access on the binary device.
        ASSERT_TRUE(d.seek(1 << 20));
        EXPECT_EQ(d.read(5), bytes.mid(1 << 20, 5));
    }
    host.state = db::dsBrowse;
    {
        TOCILOBDevice d(std::make_unique<TOCIILOBStream>(&clob, &host, db::bmRead));
        EXPECT_EQ(d.readAll(), text);
        TOCILOBDevice b(std::make_unique<TOCIILOBStream>(&blob, &host, db::bmRead));
        // Both columns read back whole in browse state, byte for byte.
        EXPECT_EQ(b.readAll(), bytes);
    }
    c.run("DROP TABLE RS_D");
}
