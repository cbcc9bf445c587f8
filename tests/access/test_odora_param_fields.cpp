// Parameters taken from fields, streams over parameters and the record form
// of variable values.
#include "access/odora.h"
#include "access/odoraParams.h"
#include "memdataset.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

using namespace vn::access;

namespace
{

// Returns the message of an EDatabaseError that f throws, or a null QString when f returns. Any
// other exception passes through.
QString errorOfOdoraParamFields(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return QString();
}

// A dataset of the layer in miniature: it describes its columns and hands
// out handles of its current record.
class LayerDataSet : public MemDataSet, public TOCIFieldSource
{
public:
    using MemDataSet::MemDataSet;
    // The type and size that FieldColumn reports for one column. handle is what FieldHandle
    // returns and stays null unless a test sets it.
    struct ColumnInfo {
        TOCIVarDataType type;
        int size;
        void *handle = nullptr;
    };
    // Keyed by field name. A field missing here makes FieldColumn return false and FieldHandle
    // return null.
    std::map<QString, ColumnInfo> columns;
    // mutable because AssignToParam is const. It counts how often this dataset was handed to a
    // parameter as a cursor.
    mutable int cursorAssigns = 0;

    // The expectation requires the parameter to be a cursor already when the dataset is asked to
    // fill it.
    void AssignToParam(TOciParam &param) const override
    {
        EXPECT_EQ(param.ODataType(), otCursor);
        ++cursorAssigns;
    }

    bool FieldColumn(const TField *field, TOCIVarDataType &type, int &size) const override
    {
        auto it = columns.find(field->FieldName);
        if (it == columns.end())
            return false;
        type = it->second.type;
        size = it->second.size;
        return true;
    }
    void *FieldHandle(const TField *field) const override
    {
        auto it = columns.find(field->FieldName);
        return it == columns.end() ? nullptr : it->second.handle;
    }
};

// Builds a date-time through OCIMakeDateTime. The time defaults to midnight.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return OCIMakeDateTime(QDate(y, m, d), QTime(h, mi, s));
}

} // namespace

// Each case stores a value in the record form and reads it back in both forms. BCD 12.34567 must
// come back as 12.3457 in the record and as TCurrency{123457} plainly. Char of size 4 pads "ab" to
// "ab  ". Setting null afterwards must read back null in the record form.
TEST(TOCIVariable, RecordFormTable)
{
    struct Case {
        const char *name;
        TOCIVarDataType type;
        int size;
        QVariant stored; // given in the record form
        QVariant record; // read back in the record form
        QVariant plain;  // read back in the plain value form
    };
    const Case cases[] = {
        {"small integer is a 64-bit integer in the record", otSmallInt, 0, qint64(-7), qint64(-7),
         QVariant::fromValue(short(-7))},
        {"integer", otInteger, 0, qint64(2000000000), qint64(2000000000), 2000000000},
        {"float", otFloat, 0, 2.5, 2.5, 2.5},
        {"BCD is a double of four decimals in the record", otBCD, 0, 12.34567, 12.3457,
         QVariant::fromValue(TCurrency{123457})},
        {"date", otDateTime, 0, at(1800, 1, 1, 12, 30), at(1800, 1, 1, 12, 30),
         at(1800, 1, 1, 12, 30)},
        {"text", otString, 10, QString("日本"), QString("日本"), QString("日本")},
        {"raw keeps every byte", otRaw, 4, QByteArray("\x00\xff\x80\x01", 4),
         QByteArray("\x00\xff\x80\x01", 4), QByteArray("\x00\xff\x80\x01", 4)},
        {"fixed char is padded", otChar, 4, QString("ab"), QString("ab  "), QString("ab  ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TOCIVariable v;
        v.SetDataType(c.type);
        // A size of 0 leaves the type's default size.
        if (c.size)
            v.SetDataSize(c.size);
        v.SetValue(0, c.stored);
        const QVariant record = v.GetValue(0, vfRecord);
        // Checks the variant type separately, because OCIVarEqual alone would not show a 64-bit
        // integer coming back as a short.
        EXPECT_EQ(record.metaType(), c.record.metaType());
        EXPECT_TRUE(OCIVarEqual(record, c.record)) << record.toString().toStdString();
        EXPECT_TRUE(OCIVarEqual(v.GetValue(0), c.plain));
        v.SetValue(0, OCINullVariant());
        EXPECT_TRUE(OCIIsNull(v.GetValue(0, vfRecord)));
    }
}

// One parameter per field. Each must take the name, Oracle type, size and value listed in the
// case, and end as a bound single value. For example, BCD 1.25 becomes TCurrency{12500} with size
// 8, and the 3-byte VarBytes field gets size 5.
TEST(TOciParam, TypeAndValueFromAFieldTable)
{
    using vn::db::TFieldType;
    MemDataSet ds({{"S", vn::db::ftString, 5},
                   {"FC", vn::db::ftFixedChar, 4},
                   {"MEMO", vn::db::ftMemo, 300},
                   {"SMALLMEMO", vn::db::ftMemo, 0},
                   {"I", vn::db::ftInteger},
                   {"B", vn::db::ftBCD, 4},
                   {"D", vn::db::ftDateTime},
                   {"VB", vn::db::ftVarBytes, 3},
                   {"BLOB", vn::db::ftBlob},
                   {"NUL", vn::db::ftInteger}});
    ds.AddRow({QString("héllo"), QString("ab"), QString("long text"), QString("memo"), qint64(42),
               1.25, at(2024, 2, 29, 13, 5), QByteArray("\x01\x00\x02", 3),
               QByteArray("\x00\x01", 2), QVariant()});
    ds.Open();
    // MEMO's size is set again after Open. The case expects a 300-size memo to become otString
    // 300, while the size-0 memo becomes otLong.
    ds.FieldByName("MEMO")->SetSize(300);
    struct Case {
        const char *field;
        TOCIVarDataType type;
        int size;
        QVariant value;
    };
    const Case cases[] = {
        {"S", otString, 6, QString("héllo")},
        {"FC", otChar, 4, QString("ab  ")},
        {"MEMO", otString, 300, QString("long text")},
        {"SMALLMEMO", otLong, 0, QString("memo")},
        {"I", otInteger, 4, 42},
        {"B", otBCD, 8, QVariant::fromValue(TCurrency{12500})},
        {"D", otDateTime, 7, at(2024, 2, 29, 13, 5)},
        {"VB", otRaw, 5, QByteArray("\x01\x00\x02", 3)},
        {"BLOB", otLongRaw, 0, QByteArray("\x00\x01", 2)},
        {"NUL", otInteger, 4, OCINullVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        TOciParams params;
        TOciParam *p = params.Add();
        // The array length of 3 set here must come back as 1 after Assign.
        p->SetArrayLen(3);
        p->Assign(*ds.FieldByName(c.field));
        EXPECT_EQ(p->Name(), c.field);
        EXPECT_EQ(p->ODataType(), c.type);
        EXPECT_EQ(p->ODataSize(), c.size);
        EXPECT_EQ(p->ArrayLen(), 1);
        EXPECT_TRUE(p->Bound());
        EXPECT_TRUE(OCIVarEqual(p->Value(), c.value)) << p->AsString().toStdString();
    }
}

// An empty QVariant takes the field's own value into the element, while a given value wins over
// it. Element 0 is never written and stays null. The name was given with a leading colon and is
// expected without it.
TEST(TOciParam, FieldValueGivenOrTakenIntoAnElement)
{
    MemDataSet ds({{"S", vn::db::ftString, 3}, {"I", vn::db::ftInteger}});
    ds.AddRow({QString("abc"), qint64(7)});
    ds.Open();
    TOciParams params;
    TOciParam *p = params.AddParam(otString, 20, ":P", odIn, true);
    p->SetArrayLen(3);
    p->AssignFieldValue(*ds.FieldByName("S"), QVariant(), 1);
    p->AssignFieldValue(*ds.FieldByName("S"), QString("given"), 2);
    EXPECT_TRUE(p->IsNullAt(0));
    EXPECT_EQ(p->AsString(1), "abc");
    EXPECT_EQ(p->AsString(2), "given");
    EXPECT_EQ(p->ODataType(), otString);
    EXPECT_EQ(p->Name(), "P");

    // A text longer in bytes than the field's size in characters still fits.
    TOciParam *q = params.Add();
    // Index -1 addresses the parameter as a whole. The field holds 3 characters, and the three
    // Japanese characters must fit whole.
    q->AssignFieldValue(*ds.FieldByName("S"), QString("日本語"), -1);
    EXPECT_EQ(q->ODataType(), otString);
    EXPECT_EQ(q->AsString(), "日本語");
}

// The layer dataset's FieldColumn overrides the field types. N, a string field, becomes otNumber
// 40, and its text stays "12.50". TXT, a memo, becomes a dynamic otLong holding all 100000
// characters.
TEST(TOciParam, FieldOfALayerDataSetGivesItsColumnTypeAndStreamsLongValues)
{
    LayerDataSet ds({{"N", vn::db::ftString, 40}, {"TXT", vn::db::ftMemo}});
    ds.columns["N"] = {otNumber, 40};
    ds.columns["TXT"] = {otLong, 0};
    const QString big(100000, QLatin1Char('x'));
    ds.AddRow({QString("12.50"), big});
    ds.Open();
    TOciParams params;
    TOciParam *n = params.Add();
    n->Assign(*ds.FieldByName("N"));
    EXPECT_EQ(n->ODataType(), otNumber);
    EXPECT_EQ(n->ODataSize(), 40);
    EXPECT_EQ(n->Value(), QVariant(QString("12.50")));
    TOciParam *txt = params.Add();
    txt->Assign(*ds.FieldByName("TXT"));
    EXPECT_EQ(txt->ODataType(), otLong);
    EXPECT_TRUE(txt->Variable().Dynamic());
    EXPECT_EQ(txt->AsString(), big);
}

// AssignFieldData must refuse a column whose handle is null, whether left null (C) or given as
// null (NOHANDLE). It must also refuse a dataset without column info, and a parameter used as the
// source. The message carries the dataset's Name when there is one, and the target parameter stays
// otUnknown.
TEST(TOciParam, FieldDataRefusalsTable)
{
    LayerDataSet layer({{"C", vn::db::ftInteger}, {"NOHANDLE", vn::db::ftCursor}});
    layer.Name = QStringLiteral("qryLayer");
    layer.columns["C"] = {otInteger, 4};
    layer.columns["NOHANDLE"] = {otCursor, 4, nullptr};
    layer.AddRow({qint64(1), QVariant()});
    layer.Open();
    MemDataSet plain({{"C", vn::db::ftInteger}});
    plain.Name = QStringLiteral("tblPlain");
    plain.AddRow({qint64(1)});
    plain.Open();

    TOciParams params;
    TOciParam *p = params.Add();
    TOciParam *scalar = params.AddParam(otInteger, 4, ":I", odIn);
    scalar->SetAsInteger(5);
    EXPECT_EQ(errorOfOdoraParamFields([&] { p->AssignFieldData(*layer.FieldByName("C"), -1); }),
              "qryLayer: 内部エラー($144)");
    EXPECT_EQ(errorOfOdoraParamFields([&] { p->AssignFieldData(*layer.FieldByName("NOHANDLE"), -1); }),
              "qryLayer: 内部エラー($144)");
    EXPECT_EQ(errorOfOdoraParamFields([&] { p->AssignFieldData(*plain.FieldByName("C"), -1); }),
              "tblPlain: 内部エラー($144)");
    EXPECT_EQ(errorOfOdoraParamFields([&] { p->AssignFieldData(*scalar, -1); }), "内部エラー($144)");
    EXPECT_EQ(p->ODataType(), otUnknown);
}

// A read stream over a memo yields its UTF-8 bytes and refuses writes. A read-write stream seeked
// to the end appends. A write stream starts empty and replaces the value, even without close().
TEST(TOciParam, StreamsOverLongValues)
{
    TOciParams params;
    TOciParam *txt = params.Add();
    txt->SetAsMemo(QStringLiteral("日本語のテキスト"));
    {
        std::unique_ptr<TOciParamStream> in = txt->CreateStream(0, bmRead);
        EXPECT_EQ(QString::fromUtf8(in->readAll()), "日本語のテキスト");
        EXPECT_EQ(in->write("x"), -1); // a read stream takes nothing
    }
    EXPECT_EQ(txt->AsString(), "日本語のテキスト");
    {
        std::unique_ptr<TOciParamStream> rw = txt->CreateStream(0, bmReadWrite);
        rw->seek(rw->size());
        rw->write(QStringLiteral("です").toUtf8());
        rw->close();
    }
    EXPECT_EQ(txt->AsString(), "日本語のテキストです");
    {
        // Written back also when the stream goes without close().
        std::unique_ptr<TOciParamStream> w = txt->CreateStream(0, bmWrite);
        EXPECT_EQ(w->size(), 0);
        w->write("new");
    }
    EXPECT_EQ(txt->AsString(), "new");

    // Long raw bytes, zeros included, must pass through a write stream unchanged and leave the
    // parameter bound.
    TOciParam *raw = params.AddParam(otLongRaw, 0, ":R", odIn);
    const QByteArray bytes("\x00\xff\xfe\x00", 4);
    {
        std::unique_ptr<TOciParamStream> w = raw->CreateStream(0, bmWrite);
        w->write(bytes);
        w->close();
    }
    EXPECT_EQ(raw->Value().toByteArray(), bytes);
    EXPECT_TRUE(raw->Bound());

    // A string whose size this parameter chose grows with what is written.
    TOciParam *s = params.Add();
    s->SetAsString(QStringLiteral("a"));
    {
        std::unique_ptr<TOciParamStream> w = s->CreateStream(0, bmWrite);
        w->write(QByteArray(3000, 'q'));
    }
    EXPECT_EQ(s->AsString(), QString(3000, QLatin1Char('q')));
}

// Non-LOB types, and file types in any writing mode, get the read-only refusal. Reading a CLOB or
// BFILE element gets the statement-only error, because no statement supplies its locator.
TEST(TOciParam, StreamRefusalsTable)
{
    struct Case {
        TOCIVarDataType type;
        TBlobStreamMode mode;
        const char *error;
    };
    const Case cases[] = {
        {otInteger, bmRead, "LOB項目は読込み専用です。"},
        {otDateTime, bmWrite, "LOB項目は読込み専用です。"},
        {otCursor, bmRead, "LOB項目は読込み専用です。"},
        {otBFile, bmWrite, "LOB項目は読込み専用です。"},
        {otCFile, bmReadWrite, "LOB項目は読込み専用です。"},
        // A LOB element has its locator only on a statement.
        {otCLOB, bmRead, "内部エラー($112)"},
        {otBFile, bmRead, "内部エラー($112)"},
    };
    for (const Case &c : cases) {
        // The trace shows the type's numeric enum value.
        SCOPED_TRACE(int(c.type));
        TOciParams params;
        TOciParam *p = params.AddParam(c.type, 0, ":P", odIn);
        EXPECT_EQ(errorOfOdoraParamFields([&] { p->CreateStream(0, c.mode); }), c.error);
    }
}

TEST(TOciParam, PictureBytesGoInUnchanged)
{
    // The start of a bitmap file: bytes that are no text.
    const QByteArray bmp("BM\x3e\x00\x00\x00\x00\x00\x00\x00\x3e\x00\x00\x00\x28\x00\xff\xfe", 18);
    QBuffer image;
    image.setData(bmp);
    image.open(QIODevice::ReadOnly);
    TOciParams params;
    TOciParam *p = params.Add();
    // The bytes must go in as long raw, exactly as read from the device, with no conversion as
    // text.
    p->AssignGraphic(image);
    EXPECT_EQ(p->ODataType(), otLongRaw);
    EXPECT_TRUE(p->Bound());
    EXPECT_EQ(p->Value().toByteArray(), bmp);
}

// A layer dataset turns the parameter into a cursor and is asked to fill it exactly once. A plain
// dataset must throw EConvertError and leave the parameter's integer type alone.
TEST(TOciParam, DataSetOfTheLayerBecomesACursorParameter)
{
    LayerDataSet layer({{"C", vn::db::ftInteger}});
    MemDataSet plain({{"C", vn::db::ftInteger}});
    plain.Name = QStringLiteral("tblPlain");
    TOciParams params;
    TOciParam *p = params.Add();
    p->Assign(layer);
    EXPECT_EQ(p->ODataType(), otCursor);
    EXPECT_EQ(layer.cursorAssigns, 1);
    TOciParam *q = params.AddParam(otInteger, 4, ":Q", odIn);
    EXPECT_THROW(q->Assign(plain), vn::access::EConvertError);
    EXPECT_EQ(q->ODataType(), otInteger);
}

// Each value is set into a typed parameter and read back three ways. 41.75 into an integer rounds
// to 42. 12.345678 into currency keeps 12.3457, whose AsInteger is 12. A date reads as the day
// number 44259, and noon adds .5 to its float.
TEST(TOciParam, ConversionsThroughTypedParametersTable)
{
    const QDateTime noon = at(2021, 3, 4, 12);
    struct Case {
        const char *name;
        TOCIVarDataType type;
        int size;
        QVariant given;
        QString asString;
        int asInteger;
        double asFloat;
    };
    const Case cases[] = {
        {"text into integer", otInteger, 0, QString("42"), "42", 42, 42.0},
        {"double into integer rounds", otInteger, 0, 41.75, "42", 42, 42.0},
        {"text into float", otFloat, 0, QString("1.25"), "1.25", 1, 1.25},
        {"double into currency keeps four decimals", otBCD, 0, 12.345678, "12.3457", 12, 12.3457},
        {"integer into text", otString, 10, 12, "12", 12, 12.0},
        {"currency into number text", otNumber, 40, QVariant::fromValue(TCurrency{120000}), "12",
         12, 12.0},
        {"text into fixed char pads", otChar, 5, QString("7"), "7    ", 7, 7.0},
        {"date text into date", otDateTime, 0, QString("2021/03/04 12:00:00"),
         "2021/03/04 12:00:00", 44259, 44259.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TOciParams params;
        TOciParam *p = params.AddParam(c.type, c.size, ":P", odIn);
        p->SetValue(c.given);
        EXPECT_EQ(p->ODataType(), c.type);
        EXPECT_EQ(p->AsString(), c.asString);
        EXPECT_EQ(p->AsInteger(), c.asInteger);
        EXPECT_NEAR(p->AsFloat(), c.asFloat, 1e-9);
    }
    TOciParams params;
    TOciParam *d = params.AddParam(otDateTime, 0, ":D", odIn);
    d->SetValue(QString("2021/03/04 12:00:00"));
    EXPECT_EQ(d->AsDateTime(), noon);
    TOciParam *small = params.AddParam(otSmallInt, 0, ":S", odIn);
    // 70000 does not fit a small integer, and "abc" is no number. Both must throw, and the failed
    // sets leave the parameter null.
    EXPECT_THROW(small->SetValue(70000), vn::access::EConvertError);
    EXPECT_THROW(small->SetValue(QString("abc")), vn::access::EConvertError);
    EXPECT_TRUE(small->IsNull());
    // Number text is read as stored: a fraction is no integer.
    TOciParam *n = params.AddParam(otNumber, 40, ":N", odIn);
    // TCurrency{125000} is written as the number text "12.5". AsFloat parses it, but AsInteger
    // refuses the fraction.
    n->SetValue(QVariant::fromValue(TCurrency{125000}));
    EXPECT_EQ(n->AsString(), "12.5");
    EXPECT_DOUBLE_EQ(n->AsFloat(), 12.5);
    EXPECT_THROW(n->AsInteger(), vn::access::EConvertError);
}

TEST(TOciParam, ValueGoesIntoAField)
{
    MemDataSet ds({{"I", vn::db::ftInteger}, {"S", vn::db::ftString, 10}});
    ds.AddRow({qint64(1), QString("old")});
    ds.Open();
    TOciParams params;
    TOciParam *i = params.Add();
    i->SetAsInteger(99);
    TOciParam *s = params.AddParam(otString, 10, ":S", odOut);
    // AssignTo writes into the current record, so it sits between Edit and Post. The output
    // parameter was never given a value, so its null must reach the field.
    ds.Edit();
    i->AssignTo(*ds.FieldByName("I"));
    s->AssignTo(*ds.FieldByName("S")); // null
    ds.Post();
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 99);
    EXPECT_TRUE(ds.FieldByName("S")->IsNull());
}
