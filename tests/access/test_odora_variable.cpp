#include "access/odora.h"
#include "access/odoraStatement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vn::access;

namespace
{

QString layerErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EOCIDBError &e) {
        return e.message();
    }
    return QString();
}

std::unique_ptr<TOCIVariable> variable(TOCIVarDataType type, int size = -1, int arrayLen = 1)
{
    auto v = std::make_unique<TOCIVariable>();
    v->Name = ":V";
    v->SetDataType(type);
    if (size >= 0)
        v->SetDataSize(size);
    v->SetArrayLen(arrayLen);
    return v;
}

} // namespace

TEST(TOCIVariable, ValueRoundTripTable)
{
    const QDateTime when = OCIMakeDateTime(QDate(1800, 1, 1), QTime(12, 30));
    struct Case {
        const char *name;
        TOCIVarDataType type;
        int size;
        QVariant in, out;
    };
    const Case cases[] = {
        {"small integer", otSmallInt, -1, QVariant(12), QVariant::fromValue(short(12))},
        {"integer", otInteger, -1, QVariant(-70000), QVariant(-70000)},
        {"integer from text", otInteger, -1, QString("42"), QVariant(42)},
        {"float", otFloat, -1, QVariant(2.5), QVariant(2.5)},
        {"currency", otBCD, -1, QString("12.3456"), QVariant::fromValue(TCurrency{123456})},
        {"date", otDateTime, -1, QVariant(when), QVariant(when)},
        {"number text kept as stored", otNumber, -1, QString("12.50"), QVariant(QString("12.50"))},
        {"string", otString, 10, QString("abc"), QVariant(QString("abc"))},
        {"string of multi-byte text", otString, 6, QString("日本"), QVariant(QString("日本"))},
        {"fixed char padded", otChar, 5, QString("ab"), QVariant(QString("ab   "))},
        {"raw bytes", otRaw, 4, QVariant(QByteArray("\x01\x00\x02", 3)),
         QVariant(QByteArray("\x01\x00\x02", 3))},
        {"rowid", otROWID, -1, QString("AAAR3sAAEAAAACXAAA"),
         QVariant(QString("AAAR3sAAEAAAACXAAA"))},
        {"long", otLong, -1, QString(100000, QLatin1Char('x')),
         QVariant(QString(100000, QLatin1Char('x')))},
        {"long raw", otLongRaw, -1, QVariant(QByteArray(70000, 'y')),
         QVariant(QByteArray(70000, 'y'))},
        {"null", otString, 10, OCINullVariant(), OCINullVariant()},
        {"empty", otInteger, -1, QVariant(), OCINullVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto v = variable(c.type, c.size);
        v->SetValue(0, c.in);
        const QVariant got = v->GetValue(0);
        EXPECT_EQ(got.metaType(), c.out.metaType());
        EXPECT_TRUE(OCIVarEqual(got, c.out));
        EXPECT_EQ(v->IsNullAt(0), OCIIsNull(c.out));
    }
}

TEST(TOCIVariable, TrimmingAndEmptyToNullTable)
{
    struct Case {
        const char *name;
        TOCIVarDataType type;
        int size;
        bool trim, empty2Null;
        QString in;
        QVariant out;
    };
    const QString tail = QString("abc") + QChar(7) + QChar(10) + QChar(13) + QChar(32);
    const Case cases[] = {
        {"string kept without trimming", otString, 20, false, false, tail, QVariant(tail)},
        {"string trimmed", otString, 20, true, false, tail, QVariant(QString("abc"))},
        {"number always trimmed", otNumber, -1, false, false, "12 \r\n", QVariant(QString("12"))},
        {"blanks become null", otString, 20, true, true, "   ", OCINullVariant()},
        {"blanks stay without trimming", otString, 20, false, true, "   ",
         QVariant(QString("   "))},
        {"empty becomes null", otString, 20, false, true, "", OCINullVariant()},
        {"fixed char padded even when trimmed", otChar, 10, true, false, "AB",
         QVariant(QString("AB        "))},
        {"all-blank fixed char is null", otChar, 10, true, true, "   ", OCINullVariant()},
        {"long trimmed", otLong, -1, true, false, "text \n", QVariant(QString("text"))},
        {"raw never trimmed", otRaw, 10, true, true, "ab  ", QVariant(QByteArray("ab  "))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto v = variable(c.type, c.size);
        v->StrsTrim = c.trim;
        v->StrsEmpty2Null = c.empty2Null;
        v->SetValue(0, c.in);
        const QVariant got = v->GetValue(0);
        EXPECT_EQ(got.metaType(), c.out.metaType());
        EXPECT_TRUE(OCIVarEqual(got, c.out)) << got.toString().toStdString();
    }
}

TEST(TOCIVariable, LayerChecksTable)
{
    struct Case {
        const char *name;
        std::function<void()> action;
        QString message;
    };
    const Case cases[] = {
        {"value longer than the element",
         [] { variable(otString, 10)->SetValue(0, QString(11, QLatin1Char('a'))); },
         "内部エラー($111)"},
        {"multi-byte text counted in bytes",
         [] { variable(otString, 5)->SetValue(0, QString("日本")); }, "内部エラー($111)"},
        {"number text longer than its size",
         [] { variable(otNumber, 3)->SetValue(0, QString("1234")); }, "内部エラー($111)"},
        {"sized long longer than its size",
         [] { variable(otLong, 4)->SetValue(0, QString("12345")); }, "内部エラー($111)"},
        {"index beyond the array", [] { variable(otInteger, -1, 2)->SetValue(2, 1); },
         "内部エラー($104)"},
        {"negative index", [] { variable(otInteger)->GetValue(-1); }, "内部エラー($104)"},
        {"no array", [] { variable(otInteger, -1, 0)->AllocElements(-1, true); },
         "内部エラー($106)"},
        {"type not set", [] { variable(otUnknown)->AllocElements(-1, true); },
         "変数 :V にセットした値 0 が無効です。"},
        {"raw of size 0", [] { variable(otRaw, 0)->AllocElements(-1, true); },
         "列サイズが無効です。"},
        {"cursor element without a statement", [] { variable(otCursor)->GetValue(0); },
         "内部エラー($112)"},
        {"LOB element without a statement", [] { variable(otCLOB)->AllocElements(-1, true); },
         "内部エラー($112)"},
        {"piece on a static variable", [] { variable(otString, 10)->AppendPiece(0, "ab", 2); },
         "内部エラー($108)"},
        {"bind without a statement", [] { variable(otString, 10)->Bind(); }, "内部エラー($112)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layerErrorOf(c.action), c.message);
    }
    // A string of size 0 is allowed: only its values must fit.
    EXPECT_EQ(layerErrorOf([] { variable(otString, 0)->AllocElements(-1, true); }), QString());
    // Blanks that become null are never too long.
    auto v = variable(otString, 2);
    v->StrsTrim = v->StrsEmpty2Null = true;
    EXPECT_NO_THROW(v->SetValue(0, QString(5, QLatin1Char(' '))));
    EXPECT_TRUE(v->IsNullAt(0));
}

TEST(TOCIVariable, DynamicRuleAndPieces)
{
    auto v = variable(otLong);
    EXPECT_TRUE(v->Dynamic());
    v->AppendPiece(0, "abc", 3);
    v->AppendPiece(0, "def", 3);
    v->AppendPiece(0, "", 0);
    EXPECT_EQ(v->GetValue(0).toString(), "abcdef");
    v->SetData(0, "x", 1); // a first piece replaces the value
    EXPECT_EQ(v->GetValue(0).toString(), "x");
    v->SetData(0, nullptr, 0);
    EXPECT_TRUE(v->IsNullAt(0));

    auto s = variable(otString, 70001);
    EXPECT_TRUE(s->Dynamic());
    s->SetInrecDataSize(80000);
    EXPECT_FALSE(s->Dynamic());
    auto sized = variable(otLong, 100);
    EXPECT_FALSE(sized->Dynamic());

    char *owned = static_cast<char *>(std::malloc(4));
    std::memcpy(owned, "wxyz", 4);
    v->SetDataOwned(0, owned, 4);
    EXPECT_EQ(v->GetValue(0).toString(), "wxyz");
}

TEST(TOCIVariable, DefaultSizesAndLongStrings)
{
    TOCIVariable v;
    v.SetLongStrings(true);
    v.SetDataType(otString);
    EXPECT_EQ(v.DataSize(), 4000);
    v.SetDataType(otNumber);
    EXPECT_EQ(v.DataSize(), 64);
    TOCIVariable w;
    w.SetDataType(otChar);
    EXPECT_EQ(w.DataSize(), 255);
    EXPECT_EQ(w.OCIType(), SQLT_AFC);
}

TEST(TOCIVariable, ChangesReleaseTheValues)
{
    auto v = variable(otString, 10, 3);
    v->SetValue(0, QString("a"));
    v->SetValue(1, QString("b"));
    EXPECT_TRUE(v->IsNullAt(2));
    EXPECT_EQ(v->GetValue(1).toString(), "b");
    v->SetDataSize(20);
    EXPECT_TRUE(v->IsNullAt(0));
    EXPECT_TRUE(v->IsNullAt(1));
    v->SetValue(0, QString("c"));
    v->SetIsNull(0, true);
    EXPECT_TRUE(v->IsNullAt(0));
}

TEST(TOCIVariable, BlockSectionsArePointerAligned)
{
    auto v = variable(otString, 10, 3);
    v->SetValue(0, QString("a"));
    const auto base = reinterpret_cast<std::uintptr_t>(v->indicators());
    EXPECT_EQ(base % 8, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->lengths()) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->returnCodes()) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->dataArea()) % 8, 0u);
    EXPECT_GE(v->GetBufferSize(), 3 * (2 + 2 + 2 + 1) + 30);
    EXPECT_EQ(v->GetBufferSize() % 8, 0u);
    auto c = variable(otCLOB);
    EXPECT_EQ(c->elementSize(), int(sizeof(void *)));
    auto d = variable(otLong);
    EXPECT_EQ(d->elementSize(), int(sizeof(TOCIVariable::PieceValue)));
}

// A compact block, for blocks that keep many rows, has no return codes and
// keeps ownership flags only for elements that hold handles; values go in
// and out as in a full block.
TEST(TOCIVariable, CompactBlockLeavesOutWhatRowsDoNotNeed)
{
    struct Case {
        TOCIVarDataType type;
        int size;
        std::size_t saved; // bytes fewer for 9 elements
    } cases[] = {
        {otString, 10, 24 + 16}, // return codes and ownership flags
        // and the lengths, which a fixed-size type makes known
        {otInteger, 0, 24 + 24 + 16},
        {otFloat, -1, 24 + 24 + 16},
        {otDateTime, -1, 24 + 24 + 16},
        {otCLOB, 0, 24},         // a locator keeps its ownership flag
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        auto v = variable(c.type, c.size, 9);
        const std::size_t full = v->GetBufferSize();
        v->SetCompactBlock(true);
        EXPECT_EQ(full - v->GetBufferSize(), c.saved);
        EXPECT_EQ(v->GetBufferSize() % 8, 0u);
    }
    auto v = variable(otString, 10, 3);
    v->SetCompactBlock(true);
    v->SetValue(2, QString("abc"));
    EXPECT_EQ(v->returnCodes(), nullptr);
    EXPECT_EQ(v->GetValue(2).toString(), "abc");
    EXPECT_TRUE(v->IsNullAt(0));
    EXPECT_FALSE(v->IsTruncated(2));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->dataArea()) % 8, 0u);
    auto f = variable(otFloat, -1, 3);
    f->SetCompactBlock(true);
    f->SetValue(1, 2.5);
    EXPECT_EQ(f->lengths(), nullptr);
    EXPECT_DOUBLE_EQ(f->GetValue(1).toDouble(), 2.5);
    EXPECT_TRUE(f->IsNullAt(2));
}

TEST(TOCIVariable, ExternalBlockIsUsedInPlace)
{
    TOCIVariable v;
    v.SetDataType(otInteger);
    v.SetArrayLen(4);
    std::vector<std::uint64_t> block((v.GetBufferSize() + 7) / 8);
    v.SetExternalBuffer(reinterpret_cast<char *>(block.data()), true);
    v.SetValue(3, 99);
    EXPECT_EQ(v.GetValue(3).toInt(), 99);
    EXPECT_TRUE(v.IsNullAt(0));
    qint32 stored = 0;
    std::memcpy(&stored, v.dataArea() + 12, 4);
    EXPECT_EQ(stored, 99);
    EXPECT_GE(reinterpret_cast<char *>(v.dataArea()), reinterpret_cast<char *>(block.data()));
}
