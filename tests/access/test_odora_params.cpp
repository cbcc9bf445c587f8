/*
 * Tests TOciParam and TOciParams without a client: type and size inference from values, the
 * parameter kind derived from name and direction, the rules for null, empty and Bound,
 * owner-mapped Booleans, refusals, lookup by name, copying between parameters, PL/SQL table
 * strings, exchange with a base TParam, and loading from streams. FakeQuery is the parameters'
 * owner. It supplies the name prefix of errors, maps Booleans to 1 and 0, and applies its trim
 * flag to each variable it is given. errorOfOdoraParams turns a thrown EDatabaseError into its
 * message, so a refusal can be compared as text.
 */
#include "access/odora.h"
#include "access/odoraParams.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

using namespace vn::access;

namespace
{

// A query whose data format stores Booleans as 1 and 0.
class FakeQuery : public TOciParamsOwner
{
public:
    // Becomes the prefix of the not-found message checked in FindParamByNameAndErrors.
    QString ownerName() const override { return QStringLiteral("qryTest"); }
    // Mapping to an int is why a Boolean value ends up as otInteger holding 1 or 0.
    QVariant booleanValue(bool value) const override { return QVariant(value ? 1 : 0); }
    // Copies the owner's trim flag into the variable.
    // AddParamKeepsTheGivenSizeAndNewParamsTakeTheQueryFormat checks it arrives.
    void applyToVariable(TOCIVariable &v) const override { v.StrsTrim = trim; }
    bool trim = false;
};

// Same contract as the helper in the field tests: the message, or a null QString when nothing is
// thrown.
QString errorOfOdoraParams(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// SetAsString chooses the type and size from the text and the current type. A fresh parameter gets
// 1024 for 10 characters but 2001 for 2000. A char or integer parameter gets 255, and char stays
// char.
TEST(TOciParam, SetAsStringTable)
{
    struct Case {
        const char *name;
        TOCIVarDataType before;
        int length;
        TOCIVarDataType after;
        int size;
    };
    const Case cases[] = {
        {"short text on a fresh parameter", otUnknown, 10, otString, 1024},
        {"long text on a fresh parameter", otUnknown, 2000, otString, 2001},
        {"fixed char stays fixed char", otChar, 10, otChar, 255},
        {"integer becomes string", otInteger, 10, otString, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TOciParams params;
        TOciParam *p = params.Add();
        p->SetName("P");
        if (c.before != otUnknown)
            p->SetODataType(c.before);
        const QString text(c.length, QLatin1Char('a'));
        p->SetAsString(text);
        EXPECT_EQ(p->ODataType(), c.after);
        EXPECT_EQ(p->ODataSize(), c.size);
        EXPECT_TRUE(p->Bound());
        // left() because a fixed char may come back padded beyond the text.
        EXPECT_EQ(p->AsString().left(c.length), text);
    }
}

// A size that SetAsString inferred grows to hold a longer value. A size given to AddParam stays
// fixed, and 11 characters into size 10 must fail.
TEST(TOciParam, InferredStringSizeGrowsForLongerValues)
{
    TOciParams params;
    TOciParam *p = params.Add();
    p->SetAsString("short");
    const QString longer(5000, QLatin1Char('z'));
    p->SetAsString(longer);
    EXPECT_EQ(p->AsString(), longer);
    EXPECT_GE(p->ODataSize(), 5000);
    // A size the caller chose stays a limit.
    TOciParam *q = params.AddParam(otString, 10, ":Q", odIn);
    EXPECT_EQ(q->ODataSize(), 10);
    EXPECT_EQ(errorOfOdoraParams([&] { q->SetAsString(QString(11, QLatin1Char('a'))); }), "内部エラー($111)");
}

// Output or return direction with the name RESULT, matched in any case and also before '$', gives
// ptResult. RESULTS stays ptOutput, and input stays input. Setting ptResult the other way must
// give odOut.
TEST(TOciParam, ParamTypeNamingTable)
{
    struct Case {
        QString name;
        TOCIVarType direction;
        TParamType type;
    };
    const Case cases[] = {
        {"RESULT$1", odOut, ptResult}, {"result", odOut, ptResult}, {"Result", odRet, ptResult},
        {"RESULTS", odOut, ptOutput},  {"RESULT", odIn, ptInput},   {"X", odInOut, ptInputOutput},
        {"X", odDefine, ptUnknown},    {"X", odUnknown, ptUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TOciParams params;
        TOciParam *p = params.Add();
        p->SetName(c.name);
        p->SetOParamType(c.direction);
        EXPECT_EQ(p->ParamType(), c.type);
    }
    TOciParams params;
    TOciParam *p = params.Add();
    p->SetParamType(ptResult);
    EXPECT_EQ(p->OParamType(), odOut);
}

// A fresh parameter is null and reads as an empty string and zeros. A null variant keeps Bound,
// but an empty QVariant clears both Bound and the value.
TEST(TOciParam, NullEmptyAndBound)
{
    TOciParams params;
    TOciParam *p = params.Add();
    p->SetName("N");
    EXPECT_TRUE(OCIIsNull(p->Value()));
    EXPECT_EQ(p->AsString(), QString());
    EXPECT_EQ(p->AsInteger(), 0);
    EXPECT_EQ(p->AsFloat(), 0.0);

    p->SetValue(QVariant(5));
    EXPECT_EQ(p->ODataType(), otInteger);
    EXPECT_TRUE(p->Bound());
    EXPECT_TRUE(p->IsValueStored());

    p->SetValue(OCINullVariant()); // null keeps Bound
    EXPECT_TRUE(p->Bound());
    EXPECT_TRUE(p->IsNull());
    EXPECT_FALSE(p->IsValueStored());

    p->SetValue(5);
    p->SetValue(QVariant()); // empty clears Bound and the value
    EXPECT_FALSE(p->Bound());
    EXPECT_TRUE(p->IsNull());
}

// Each variant type chooses an Oracle type on an untyped parameter. short and uchar become small
// integers, and float and double both become otFloat.
TEST(TOciParam, ValueTypesFromVariants)
{
    struct Case {
        const char *name;
        QVariant value;
        TOCIVarDataType type;
    };
    const Case cases[] = {
        {"small integer", QVariant::fromValue(short(3)), otSmallInt},
        {"byte", QVariant::fromValue(uchar(3)), otSmallInt},
        {"integer", QVariant(3), otInteger},
        {"double", QVariant(3.5), otFloat},
        {"single", QVariant::fromValue(3.5f), otFloat},
        {"currency", QVariant::fromValue(TCurrency{35000}), otBCD},
        {"date", QVariant(OCIMakeDateTime(QDate(2020, 1, 2))), otDateTime},
        {"text", QVariant(QString("x")), otString},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TOciParams params;
        TOciParam *p = params.Add();
        p->SetValue(c.value);
        EXPECT_EQ(p->ODataType(), c.type);
        EXPECT_FALSE(p->IsNull());
    }
}

// The text "12.50" is stored as given, trailing zero included. AsFloat still parses it as 12.5.
TEST(TOciParam, NumberTextIsReadAsStored)
{
    TOciParams params;
    TOciParam *p = params.AddParam(otNumber, 40, ":N", odOut);
    p->SetValue(QString("12.50"));
    EXPECT_EQ(p->Value(), QVariant(QString("12.50")));
    EXPECT_DOUBLE_EQ(p->AsFloat(), 12.5);
}

// With the owner, true and false become the integers 1 and 0. A parameter list without an owner
// has no Boolean mapping and must refuse both ways of setting one.
TEST(TOciParam, BooleansGoThroughTheQueryMapping)
{
    FakeQuery query;
    TOciParams params(&query);
    TOciParam *p = params.Add();
    p->SetValue(QVariant(true));
    EXPECT_EQ(p->ODataType(), otInteger);
    EXPECT_EQ(p->AsInteger(), 1);
    p->SetAsBoolean(false);
    EXPECT_EQ(p->AsInteger(), 0);

    TOciParams free;
    TOciParam *q = free.Add();
    EXPECT_EQ(errorOfOdoraParams([&] { q->SetValue(QVariant(true)); }), "内部エラー($141)");
    EXPECT_EQ(errorOfOdoraParams([&] { q->SetAsBoolean(true); }), "内部エラー($141)");
}

// Cursors and nested datasets refuse plain values, and AsHandle refuses a scalar. On a CLOB, an
// empty QVariant changes nothing, leaving it unbound, and reading its null value throws nothing.
TEST(TOciParam, HandleAndVariantRefusals)
{
    TOciParams params;
    TOciParam *cursor = params.AddParam(otCursor, 0, ":C", odOut);
    EXPECT_EQ(errorOfOdoraParams([&] { cursor->SetValue(1); }), "内部エラー($142)");
    TOciParam *scalar = params.AddParam(otInteger, 4, ":I", odIn);
    EXPECT_EQ(errorOfOdoraParams([&] { scalar->AsHandle(); }), "内部エラー($145)");
    TOciParam *nested = params.AddParam(otNestedDataSet, 0, ":D", odOut);
    EXPECT_EQ(errorOfOdoraParams([&] { nested->SetValue(1); }), "内部エラー($141)");
    TOciParam *clob = params.AddParam(otCLOB, 0, ":L", odIn);
    EXPECT_NO_THROW(clob->SetValue(QVariant())); // empty leaves a LOB alone
    EXPECT_FALSE(clob->Bound());
    EXPECT_EQ(errorOfOdoraParams([&] { clob->Value(); }), QString()); // null: no value to refuse
}

TEST(TOciParam, UnconvertibleTextIsAConversionError)
{
    TOciParams params;
    TOciParam *scalar = params.AddParam(otInteger, 4, ":I", odIn);
    EXPECT_THROW(scalar->SetValue(QString("abc")), vn::access::EConvertError);
}

// Lookup ignores case and the leading colon. FindParam returns null for a miss, while ParamByName
// throws, with the owner's name prefixed when there is an owner.
TEST(TOciParams, FindParamByNameAndErrors)
{
    FakeQuery query;
    TOciParams params(&query);
    params.AddParam(otInteger, 4, ":EMP_ID", odIn);
    params.AddParam(otString, 10, ":ENAME", odIn);
    ASSERT_NE(params.FindParam("emp_id"), nullptr);
    EXPECT_EQ(params.FindParam("emp_id")->Name(), "EMP_ID");
    EXPECT_EQ(params.FindParam("nothing"), nullptr);
    EXPECT_EQ(errorOfOdoraParams([&] { params.ParamByName("nothing"); }),
              "qryTest: パラメータ 'nothing' が見つかりません");
    TOciParams free;
    EXPECT_EQ(errorOfOdoraParams([&] { free.ParamByName("x"); }), "パラメータ 'x' が見つかりません");
}

// The two trailing flags mark the parameter as a PL/SQL table and as case-sensitive. A size of
// 2000 is kept as given, and the owner's trim reaches the variable.
TEST(TOciParams, AddParamKeepsTheGivenSizeAndNewParamsTakeTheQueryFormat)
{
    FakeQuery query;
    query.trim = true;
    TOciParams params(&query);
    TOciParam *p = params.AddParam(otString, 2000, ":S", odIn, true, true);
    EXPECT_EQ(p->ODataType(), otString);
    EXPECT_EQ(p->ODataSize(), 2000);
    EXPECT_EQ(p->OParamType(), odIn);
    EXPECT_TRUE(p->IsPLSQLTable());
    EXPECT_TRUE(p->IsCaseSensitive());
    EXPECT_TRUE(p->Variable().StrsTrim);
}

// Empty strings become null elements, and the array grows to fit three strings. Assigning a single
// string keeps the length at 3, yet ToStrings returns just that one. On a long parameter the
// strings are joined as lines, each ending in CRLF.
TEST(TOciParam, PLSQLTableFromAndToStrings)
{
    TOciParams params;
    TOciParam *p = params.AddParam(otString, 20, ":T", odIn, true);
    p->SetArrayLen(2);
    p->AssignStrings({"one", "", "three"});
    EXPECT_EQ(p->ArrayLen(), 3);
    EXPECT_EQ(p->AsString(0), "one");
    EXPECT_TRUE(p->IsNullAt(1));
    EXPECT_EQ(p->AsString(2), "three");
    EXPECT_EQ(p->ToStrings(), (QStringList{"one", "", "three"}));

    p->AssignStrings({"x"});
    EXPECT_EQ(p->ArrayLen(), 3);
    EXPECT_EQ(p->ToStrings(), QStringList{"x"});

    TOciParam *memo = params.AddParam(otLong, 0, ":M", odIn);
    memo->AssignStrings({"line 1", "line 2"});
    EXPECT_EQ(memo->AsMemo(), "line 1\r\nline 2\r\n");
    EXPECT_EQ(memo->ToStrings(), (QStringList{"line 1", "line 2"}));
}

// Assign copies the name, type, size, array shape, table flag and element values. An output target
// keeps its direction and takes no values, and a long value is not copied.
TEST(TOciParam, AssignCopiesShapeAndValues)
{
    TOciParams params;
    TOciParam *src = params.AddParam(otString, 30, ":A", odIn, true);
    src->SetArrayLen(2);
    src->SetValueAt(0, QString("first"));
    src->SetValueAt(1, OCINullVariant());
    TOciParam *dst = params.Add();
    dst->Assign(*src);
    EXPECT_EQ(dst->OName(), ":A");
    EXPECT_EQ(dst->ODataType(), otString);
    EXPECT_EQ(dst->ODataSize(), 30);
    EXPECT_EQ(dst->ArrayLen(), 2);
    EXPECT_TRUE(dst->IsPLSQLTable());
    EXPECT_TRUE(dst->Bound());
    EXPECT_EQ(dst->AsString(0), "first");
    EXPECT_TRUE(dst->IsNullAt(1));

    // An output parameter keeps its direction and takes no values.
    TOciParam *out = params.Add();
    out->SetOParamType(odOut);
    out->Assign(*src);
    EXPECT_EQ(out->OParamType(), odOut);
    EXPECT_TRUE(out->IsNullAt(0));

    // Long values are not copied.
    TOciParam *longSrc = params.Add();
    longSrc->SetAsMemo("long text");
    TOciParam *longDst = params.Add();
    longDst->Assign(*longSrc);
    EXPECT_EQ(longDst->ODataType(), otLong);
    EXPECT_TRUE(longDst->IsNull());
}

// Values pass by name, case ignored. A name that exists only in the source adds no parameter to
// the target.
TEST(TOciParams, AssignValuesByName)
{
    TOciParams a, b;
    a.AddParam(otInteger, 4, ":X", odIn)->SetAsInteger(7);
    a.AddParam(otInteger, 4, ":ONLY_A", odIn)->SetAsInteger(8);
    TOciParam *x = b.AddParam(otInteger, 4, ":x", odIn);
    b.AssignValues(a);
    EXPECT_EQ(x->AsInteger(), 7);
    EXPECT_EQ(b.Count(), 1);
}

// Field types with no Oracle counterpart map to otUnknown. Several Oracle types map to string
// fields, and file types map to Oracle LOB fields.
TEST(OCIFieldTypes, CorrespondenceTables)
{
    EXPECT_EQ(OCIFieldTypeToVarType(ftWord), otInteger);
    EXPECT_EQ(OCIFieldTypeToVarType(ftLargeint), otInteger);
    EXPECT_EQ(OCIFieldTypeToVarType(ftCurrency), otBCD);
    EXPECT_EQ(OCIFieldTypeToVarType(ftTime), otDateTime);
    EXPECT_EQ(OCIFieldTypeToVarType(ftBytes), otRaw);
    EXPECT_EQ(OCIFieldTypeToVarType(ftBlob), otLongRaw);
    EXPECT_EQ(OCIFieldTypeToVarType(ftMemo), otLong);
    EXPECT_EQ(OCIFieldTypeToVarType(ftBoolean), otUnknown);
    EXPECT_EQ(OCIFieldTypeToVarType(ftWideString), otUnknown);
    EXPECT_EQ(OCIVarTypeToFieldType(otNumber), ftString);
    EXPECT_EQ(OCIVarTypeToFieldType(otROWID), ftString);
    EXPECT_EQ(OCIVarTypeToFieldType(otRaw), ftVarBytes);
    EXPECT_EQ(OCIVarTypeToFieldType(otCFile), ftOraClob);
    EXPECT_EQ(OCIVarTypeToFieldType(otBFile), ftOraBlob);
    EXPECT_EQ(OCIVarTypeToFieldType(otNestedDataSet), ftDataSet);
}

// A base parameter's name gains a leading colon, and its type, direction, value and Bound come
// across. AssignTo keeps a ParamType the target already has. A fresh target takes ptResult from
// the name RESULT.
TEST(TOciParam, FromAndToABaseParameter)
{
    TParam base;
    base.Name = "DEPTNO";
    base.DataType = ftInteger;
    base.ParamType = ptInput;
    base.SetValue(10);
    base.Bound = true;
    TOciParams params;
    TOciParam *p = params.Add();
    p->Assign(base);
    EXPECT_EQ(p->OName(), ":DEPTNO");
    EXPECT_EQ(p->ODataType(), otInteger);
    EXPECT_EQ(p->OParamType(), odIn);
    EXPECT_EQ(p->AsInteger(), 10);
    EXPECT_TRUE(p->Bound());

    TParam out;
    out.ParamType = ptInputOutput;
    out.SetValue(99);
    p->SetValue(OCINullVariant());
    p->AssignTo(out);
    EXPECT_EQ(out.Name, "DEPTNO");
    EXPECT_EQ(out.DataType, ftInteger);
    EXPECT_EQ(out.ParamType, ptInputOutput); // kept: it was set
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(out.Bound);

    TParam fresh;
    TOciParam *q = params.AddParam(otString, 10, ":RESULT", odOut);
    q->SetValue(QString("ok"));
    q->AssignTo(fresh);
    EXPECT_EQ(fresh.ParamType, ptResult);
    EXPECT_EQ(fresh.DataType, ftString);
    EXPECT_EQ(fresh.Value(), QVariant(QString("ok")));
}

TEST(TOciParam, LoadFromStreamTable)
{
    struct Case {
        const char *name;
        TFieldType fieldType;
        QByteArray content;
        TOCIVarDataType type;
        QVariant value;
    };
    // 100000 bytes is well beyond the short text sizes, so the memo case exercises a long value.
    const QByteArray big(100000, 'b');
    const Case cases[] = {
        {"memo goes whole into a piecewise element", ftMemo, big, otLong,
         QVariant(QString::fromLatin1(big))},
        {"blob bytes go whole into a piecewise element", ftBlob, QByteArray("\x00\x01\x02", 3),
         otLongRaw, QVariant(QByteArray("\x00\x01\x02", 3))},
        {"a string field reads the stream as text", ftString, QByteArray("日本"), otString,
         QVariant(QString("日本"))},
        {"an integer field converts the text", ftInteger, QByteArray("42"), otInteger,
         QVariant(42)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TOciParams params;
        TOciParam *p = params.Add();
        QBuffer stream;
        stream.setData(c.content);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        // The stream is left at its end, so the load must rewind to read the whole content.
        stream.seek(stream.size()); // read from the start whatever the position
        // The field type decides the parameter's type. Memo and blob content goes in whole as long
        // types, while a string or integer field converts the text.
        p->LoadFromStream(stream, c.fieldType);
        EXPECT_EQ(p->ODataType(), c.type);
        EXPECT_TRUE(p->Bound());
        EXPECT_TRUE(OCIVarEqual(p->Value(), c.value));
    }
    // An empty stream is enough, since the CLOB load must fail before reading for want of a
    // locator.
    TOciParams params;
    QBuffer stream;
    stream.open(QIODevice::ReadOnly);
    // A LOB goes in through its locator, which only a statement provides.
    EXPECT_EQ(errorOfOdoraParams([&] { params.Add()->LoadFromStream(stream, ftOraClob); }),
              "内部エラー($112)");
}
