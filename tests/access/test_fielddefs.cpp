// Field definitions from described columns, LONG streams over a row store
// and the update-object base, without a server.

#include "access/dbfields.h"
#include "access/odora.h"
#include "access/odoraFields.h"
#include "access/odoraRowStore.h"
#include "errorof.h"
#include "test_fielddefs_host.h"

#include <gtest/gtest.h>

using namespace vn::access;
namespace db = vn::db;

namespace
{

using vntest::errorOf;

TOCIFieldDef def(const char *name, TOCIVarDataType type, int size = 0, int precision = 0,
                 bool nullable = true)
{
    TOCIFieldDef d;
    d.Name = QString::fromLatin1(name);
    d.DataType = type;
    d.DataSize = size;
    d.Precision = precision;
    d.Nullable = nullable;
    return d;
}

} // namespace

TEST(FieldDefs, NamesAreMadeUniqueInOrder)
{
    struct Case {
        std::vector<const char *> described;
        std::vector<const char *> fields;
    };
    const Case cases[] = {
        {{"ID", "ID", "ID"}, {"ID", "ID_1", "ID_2"}},
        {{"NAME", "NAME_1", "NAME"}, {"NAME", "NAME_1", "NAME_2"}},
        {{"a", "A"}, {"a", "A_1"}}, // names compare without regard to case
        {{"X", "Y"}, {"X", "Y"}},
    };
    for (const Case &c : cases) {
        TOCIFieldDefs defs;
        int pos = 0;
        for (const char *n : c.described) {
            TOCIFieldDef &d = defs.Add();
            d = def(n, otString, 10);
            d.Position = ++pos;
        }
        db::TFieldDefs out;
        defs.BuildFieldDefs(out);
        ASSERT_EQ(out.Count(), int(c.fields.size()));
        for (int i = 0; i < out.Count(); ++i)
            EXPECT_EQ(out.Items(i).Name, QString::fromLatin1(c.fields[std::size_t(i)]));
    }
}

TEST(FieldDefs, SizesTypesAndAttributesByLayerType)
{
    struct Case {
        TOCIFieldDef d;
        db::TFieldType type;
        int size;
        int precision;
    };
    const Case cases[] = {
        {def("A", otNumber, 40, 15), db::ftString, 40, 15},
        {def("B", otBCD, 8, 12), db::ftBCD, 8, 12},
        {def("C", otString, 30, 5), db::ftString, 30, 0},
        {def("D", otChar, 10), db::ftFixedChar, 10, 0},
        {def("E", otRaw, 16), db::ftVarBytes, 16, 0},
        {def("F", otLong, 0), db::ftMemo, 0, 0},
        {def("G", otLongRaw, 0), db::ftBlob, 0, 0},
        {def("H", otROWID, 4000), db::ftString, 18, 0},
        {def("I", otInteger, 4, 9), db::ftInteger, 0, 0},
        {def("J", otSmallInt, 4, 3), db::ftSmallint, 0, 0},
        {def("K", otFloat, 8, 126), db::ftFloat, 0, 0},
        {def("L", otDateTime, 7), db::ftDateTime, 0, 0},
        {def("M", otCLOB, 8), db::ftOraClob, 8, 0},
        {def("N", otBFile, 8), db::ftOraBlob, 8, 0},
        {def("O", otCFile, 8), db::ftOraClob, 8, 0},
        {def("P", otCursor, 8), db::ftCursor, 0, 0},
        {def("Q", otNestedDataSet, 8), db::ftDataSet, 0, 0},
        {def("R", otROWID, 4000, 0, false), db::ftString, 18, 0},
        {def("S", otUnknown, 4), db::ftUnknown, 0, 0},
    };
    TOCIFieldDefs defs;
    int pos = 0;
    for (const Case &c : cases) {
        TOCIFieldDef &d = defs.Add();
        d = c.d;
        d.Position = ++pos;
    }
    db::TFieldDefs out;
    const TOCIFieldDefsInfo info = defs.BuildFieldDefs(out);
    EXPECT_TRUE(info.HasLobs);
    EXPECT_EQ(info.RowIdPosition, 8); // the first ROWID column
    ASSERT_EQ(out.Count(), int(std::size(cases)));
    for (int i = 0; i < out.Count(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.d.Name.toStdString());
        const db::TFieldDef &f = out.Items(i);
        EXPECT_EQ(f.DataType, c.type);
        EXPECT_EQ(f.Size, c.size);
        EXPECT_EQ(f.Precision, c.precision);
        EXPECT_EQ(f.FieldNo, i + 1);
        EXPECT_EQ(f.Required, !c.d.Nullable);
        EXPECT_EQ((f.Attributes & db::faFixed) != 0, c.d.DataType == otChar);
    }
    EXPECT_EQ(defs.FindByPosition(8)->Name, "H");
    EXPECT_EQ(defs.FindByPosition(99), nullptr);

    TOCIFieldDefs plain;
    plain.Add() = def("X", otString, 5);
    db::TFieldDefs none;
    const TOCIFieldDefsInfo noLobs = plain.BuildFieldDefs(none);
    EXPECT_FALSE(noLobs.HasLobs);
    EXPECT_EQ(noLobs.RowIdPosition, 0);
}

// ---------------------------------------------------------------------------
// LONG streams over a store without a server

namespace
{

struct LongStore {
    TOCIVariable id, txt;
    TOCIDeadCursor cur;
    BlobHost host;
    db::TField field{db::ftMemo};
    TOCIBookmark row;

    LongStore()
    {
        id.SetDataType(otInteger);
        id.Position = 1;
        txt.SetDataType(otLong);
        txt.Position = 2;
        cur.AddVariable(&id);
        cur.AddVariable(&txt);
        cur.OnUpdateRow = [](TOCICursor *, TOCIUpdateAction &a) { a = uaApplied; };
        cur.Open(nullptr, nullptr, 4, 0, false);
        const TOCIBookmark work = cur.AllocWorkRow();
        cur.SetValue(&work, 1, 1);
        cur.SetValue(&work, 2, QStringLiteral("first text"));
        cur.InsertRow(&work);
        cur.First(false);
        row = cur.GetCurrentRow().value();
        host.store = &cur;
        host.row = row;
        host.columns[&field] = 2;
    }
};

} // namespace

TEST(LongStream, ReadsTheRowValueAndStoresAChangeOnCommit)
{
    LongStore s;
    {
        TOCILongStream r(&s.field, &s.host, db::bmRead);
        EXPECT_EQ(r.data(), "first text");
        EXPECT_EQ(r.pos(), 0);
        EXPECT_EQ(r.readAll(), "first text");
        EXPECT_FALSE(r.Modified());
    }
    s.host.state = db::dsEdit;
    {
        TOCILongStream w(&s.field, &s.host, db::bmReadWrite);
        w.seek(6);
        w.write("TEXT, longer now");
        EXPECT_TRUE(w.Modified());
        w.Commit();
        EXPECT_FALSE(w.Modified());
    }
    EXPECT_EQ(s.cur.GetValue(&s.row, 2).toString(), "first TEXT, longer now");
    EXPECT_EQ(s.host.changed, 1);
    {
        TOCILongStream w(&s.field, &s.host, db::bmWrite);
        EXPECT_EQ(w.size(), 0); // write mode starts empty
        w.write("replaced");
        // stored when the stream goes
    }
    EXPECT_EQ(s.cur.GetValue(&s.row, 2).toString(), "replaced");
    {
        TOCILongStream w(&s.field, &s.host, db::bmReadWrite);
        w.SetSize(3);
    }
    EXPECT_EQ(s.cur.GetValue(&s.row, 2).toString(), "rep");
    EXPECT_EQ(s.host.changed, 3);
}

TEST(LongStream, RefusalsTable)
{
    LongStore s;
    db::TField readOnlyField(db::ftMemo);
    readOnlyField.ReadOnly = true;
    s.host.columns[&readOnlyField] = 2;
    db::TField idField(db::ftInteger);
    s.host.columns[&idField] = 1;
    db::TField calc(db::ftMemo);
    calc.FieldKind = db::fkCalculated;
    s.host.columns[&calc] = 2;
    struct Case {
        const char *what;
        db::TDataSetState state;
        db::TField *field;
        db::TBlobStreamMode mode;
        const char *message;
    };
    const Case cases[] = {
        {"write while browsing", db::dsBrowse, &s.field, db::bmWrite, "内部エラー($159)"},
        {"read-write while browsing", db::dsBrowse, &s.field, db::bmReadWrite, "内部エラー($159)"},
        {"write of a read-only field", db::dsEdit, &readOnlyField, db::bmWrite,
         "LOB項目は読込み専用です。"},
        {"an integer column", db::dsBrowse, &idField, db::bmRead, "内部エラー($170)"},
        {"a calculated field", db::dsBrowse, &calc, db::bmRead, "内部エラー($170)"},
        {"read of a read-only field", db::dsBrowse, &readOnlyField, db::bmRead, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.host.state = c.state;
        EXPECT_EQ(errorOf<EOCIDBError>([&] { TOCILongStream st(c.field, &s.host, c.mode); }),
                  QString::fromUtf8(c.message));
    }
    // A stream opened for reading refuses writes and keeps the value.
    s.host.state = db::dsEdit;
    TOCILongStream r(&s.field, &s.host, db::bmRead);
    EXPECT_EQ(errorOf<EOCIDBError>([&] { r.write("x"); }), "LOB項目は読込み専用です。");
    EXPECT_EQ(errorOf<EOCIDBError>([&] { r.SetSize(0); }), "LOB項目は読込み専用です。");
    EXPECT_EQ(s.cur.GetValue(&s.row, 2).toString(), "first text");
}

TEST(LongStream, FailureToStoreOnDestructionIsShownNotRaised)
{
    LongStore s;
    s.host.state = db::dsEdit;
    std::vector<std::string> shown;
    SetOCIExceptionHandler([&](const std::exception &e) { shown.push_back(e.what()); });
    {
        auto w = std::make_unique<TOCILongStream>(&s.field, &s.host, db::bmWrite);
        w->write("lost?");
        s.host.failOnChange = true;
        EXPECT_NO_THROW(w.reset());
    }
    SetOCIExceptionHandler(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "field change refused");
    // Commit raises the same failure to a caller that asks.
    s.host.failOnChange = true;
    TOCILongStream w(&s.field, &s.host, db::bmWrite);
    w.write("x");
    EXPECT_THROW(w.Commit(), std::runtime_error);
    s.host.failOnChange = false;
}

// ---------------------------------------------------------------------------
// Update objects

namespace
{

struct Target : TOCIUpdateTarget {
    TOCICursor *store = nullptr;
    const void *row = nullptr;
    int checks = 0;
    TOCIUpdateObject *gone = nullptr;
    TOCICursor *UpdateRowStore() override { return store; }
    const void *UpdateBufferRow() override { return row; }
    void CheckUpdateHandling() override { ++checks; }
    void UpdateObjectGone(TOCIUpdateObject *o) override { gone = o; }
};

struct Writer : TOCIUpdateObject {
    std::vector<TOCISQLKind> applied;
    bool can = true;
    bool CanApply(TOCISQLKind) override { return can; }
    bool ApplyKind(TOCISQLKind kind) override
    {
        applied.push_back(kind);
        return true;
    }
    void Disconnect() override {}
};

} // namespace

TEST(UpdateObject, LockAndUnlockAreMarkedOnTheRowAndNotRepeated)
{
    LongStore s;
    Target t;
    t.store = &s.cur;
    t.row = &s.row;
    Writer w;
    w.SetDataSet(&t);
    EXPECT_TRUE(w.Apply(skUnlock, 0)); // not locked: nothing to undo
    EXPECT_TRUE(w.applied.empty());
    EXPECT_TRUE(w.Apply(skLock, 3));
    EXPECT_EQ(w.ApplyOptions(), 3);
    EXPECT_TRUE(s.cur.GetRowLocked(&s.row));
    EXPECT_TRUE(w.Apply(skLock, 0)); // locked already
    EXPECT_TRUE(w.Apply(skUpdate, 0));
    EXPECT_TRUE(w.Apply(skUnlock, 0));
    EXPECT_FALSE(s.cur.GetRowLocked(&s.row));
    EXPECT_EQ(w.applied, (std::vector<TOCISQLKind>{skLock, skUpdate, skUnlock}));
    w.can = false;
    EXPECT_FALSE(w.Apply(skUpdate, 0));
    EXPECT_EQ(w.applied.size(), 3u);
    w.CheckDataSet();
    EXPECT_EQ(t.checks, 1);
    w.SetUpdateMode(db::upWhereKeyOnly);
    EXPECT_EQ(w.UpdateMode(), db::upWhereKeyOnly);
    {
        Writer other;
        other.SetDataSet(&t);
    }
    EXPECT_NE(t.gone, nullptr);
    w.Notification(&t);
    EXPECT_EQ(w.DataSet(), nullptr);
}
