// The result frame's statement texts, cell texts and LOB chunks.
#include "sqltools/rdata.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vn;
using namespace vn::datatext;

namespace
{

QString u8Rdatatext(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(SortedSQL, AppendsTheOrdinalUnlessTheTextOrdersItself)
{
    const struct {
        const char *text;
        const char *column;
        bool descending;
        const char *expected;
    } cases[] = {
        {"SELECT * FROM T", "2", false, "SELECT * FROM T ORDER BY 2"},
        {"SELECT * FROM T", "2", true, "SELECT * FROM T ORDER BY 2 DESC"},
        // The final ";" goes as it goes to the server.
        {"SELECT * FROM T;\n", "1", false, "SELECT * FROM T ORDER BY 1"},
        {"SELECT * FROM T; -- all\n  ", "1", false, "SELECT * FROM T -- all\n ORDER BY 1"},
        {"SELECT * FROM T ORDER BY 3", "1", false, "SELECT * FROM T ORDER BY 3"},
        // The query's own clause in any case: the server refuses a second.
        {"select * from t order by 3", "1", false, "select * from t order by 3"},
        {"SELECT * FROM T\n  Order  By 3;", "1", false, "SELECT * FROM T\n  Order  By 3"},
        // A clause of an analytic function, a sub-query, a literal or a
        // comment is not the query's own.
        {"SELECT ROW_NUMBER() OVER (ORDER BY ID) R FROM T", "2", true,
         "SELECT ROW_NUMBER() OVER (ORDER BY ID) R FROM T ORDER BY 2 DESC"},
        {"SELECT * FROM T WHERE ID IN (SELECT ID FROM U ORDER BY 1)", "1", false,
         "SELECT * FROM T WHERE ID IN (SELECT ID FROM U ORDER BY 1) ORDER BY 1"},
        {"SELECT 'ORDER BY' X FROM T", "1", false, "SELECT 'ORDER BY' X FROM T ORDER BY 1"},
        {"SELECT * FROM T /* order by 2 */", "1", false,
         "SELECT * FROM T /* order by 2 */ ORDER BY 1"},
        // A line comment at the end must not swallow the clause.
        {"SELECT * FROM T -- all rows", "1", true, "SELECT * FROM T -- all rows\n ORDER BY 1 DESC"},
        {"SELECT '--' X FROM T", "1", false, "SELECT '--' X FROM T ORDER BY 1"},
        {"SELECT * FROM T", "", false, "SELECT * FROM T"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SortedSQL(QLatin1String(c.text), QLatin1String(c.column), c.descending),
                  QLatin1String(c.expected));
    }
}

TEST(LimitedSQL, WrapsWithRownumAndTakesNumbersOnly)
{
    EXPECT_EQ(LimitedSQL(u"SELECT A FROM T"_qs, u"50"_qs),
              u"SELECT * FROM (SELECT A FROM T\n) WHERE ROWNUM <= 50"_qs);
    EXPECT_EQ(LimitedSQL(u"SELECT A FROM T -- c\n"_qs, u" 7 "_qs),
              u"SELECT * FROM (SELECT A FROM T -- c\n) WHERE ROWNUM <= 7"_qs);
    // The statement's own final ";" cannot stand inside the parentheses; one
    // in a literal or a comment is no end.
    const struct
    {
        const char *text;
        const char *inner;
    } cases[] = {
        {"SELECT A FROM T;", "SELECT A FROM T"},
        {"SELECT A FROM T WHERE B = 1 ;  \r\n", "SELECT A FROM T WHERE B = 1"},
        {"SELECT A FROM T; -- done", "SELECT A FROM T -- done"},
        {"SELECT A FROM T WHERE B = ';'", "SELECT A FROM T WHERE B = ';'"},
        {"SELECT A FROM T -- ; x", "SELECT A FROM T -- ; x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LimitedSQL(QLatin1String(c.text), u"5"_qs),
                  u"SELECT * FROM ("_qs + QLatin1String(c.inner) + u"\n) WHERE ROWNUM <= 5"_qs);
    }
    for (const char *bad : {"1 OR 1=1", "-1", "abc", "1;DROP TABLE T"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(LimitedSQL(u"SELECT A FROM T"_qs, QLatin1String(bad)), std::invalid_argument);
    }
}

TEST(AggregateSQL, QuotesTheColumnAndUsesThePreparedText)
{
    EXPECT_EQ(AggregateSQL(TAggregate::Sum, u"AMT"_qs, u"  SELECT AMT FROM T;  "_qs),
              u"SELECT SUM(\"AMT\") FROM (SELECT AMT FROM T\n)"_qs);
    EXPECT_EQ(AggregateSQL(TAggregate::Sum, u"AMT"_qs, u"SELECT AMT FROM T; -- all\n"_qs),
              u"SELECT SUM(\"AMT\") FROM (SELECT AMT FROM T -- all\n)"_qs);
    EXPECT_EQ(AggregateSQL(TAggregate::Count, u"COUNT(*)"_qs, u"SELECT COUNT(*) FROM T"_qs),
              u"SELECT COUNT(\"COUNT(*)\") FROM (SELECT COUNT(*) FROM T\n)"_qs);
    EXPECT_EQ(AggregateSQL(TAggregate::Max, u"a\"b"_qs, u"SELECT 1 \"a\"\"b\" FROM DUAL"_qs),
              u"SELECT MAX(\"a\"\"b\") FROM (SELECT 1 \"a\"\"b\" FROM DUAL\n)"_qs);
    EXPECT_EQ(AggregateLabel(TAggregate::Average), u8Rdatatext("列の平均 = "));
    EXPECT_EQ(AggregateLabel(TAggregate::Min), u8Rdatatext("列の最小 = "));
}

TEST(CellTextOf, FollowsTheColumnClassAndTheShowMode)
{
    using C = TColumnClass;
    const struct {
        const char *name;
        C cls;
        bool isNull;
        const char *value;
        const char *display;
        bool showNull;
        int mode;
        const char *text;
        Qt::Alignment align;
        bool nullMark;
    } cases[] = {
        {"null shown", C::Text, true, "", "", true, 0, "(NULL)", Qt::AlignLeft, true},
        {"null hidden", C::Text, true, "", "", false, 0, "", Qt::AlignLeft, false},
        {"null right in mode 2", C::Numeric, true, "", "", true, 2, "(NULL)", Qt::AlignRight, true},
        {"leading point", C::Numeric, false, ".5", ".5", true, 0, "0.5", Qt::AlignRight, false},
        {"no prefix in mode 1", C::Numeric, false, ".5", ".5", true, 1, ".5", Qt::AlignRight, false},
        {"negative kept", C::Numeric, false, "-.5", "-.5", true, 0, "-.5", Qt::AlignRight, false},
        {"raw as hex", C::Raw, false, "AB", "AB", true, 0, "4142", Qt::AlignLeft, false},
        {"lob upper", C::Lob, false, "x", "(memo)", true, 0, "(MEMO)", Qt::AlignLeft, false},
        {"lob right in mode 2", C::Lob, false, "x", "(blob)", true, 2, "(BLOB)", Qt::AlignRight,
         false},
        {"text", C::Text, false, "abc", "abc", true, 0, "abc", Qt::AlignLeft, false},
        {"text right in mode 2", C::Text, false, "abc", "abc", true, 2, "abc", Qt::AlignRight,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TCellText t = CellTextOf(c.cls, c.isNull, QLatin1String(c.value),
                                       QLatin1String(c.display), c.showNull, c.mode);
        EXPECT_EQ(t.text, QLatin1String(c.text));
        EXPECT_EQ(t.align, c.align);
        EXPECT_EQ(t.nullMark, c.nullMark);
    }
    // 300 bytes of raw: the first 100 as 200 digits.
    const TCellText raw = CellTextOf(C::Raw, false, QString(300, u'A'), QString(), true, 0);
    EXPECT_EQ(raw.text, QString(100, u'4').replace(u"4"_qs, u"41"_qs));
    EXPECT_EQ(raw.text.size(), 200);
}

TEST(ColumnClassOf, MapsTheLayerTypes)
{
    using namespace vn::access;
    EXPECT_EQ(ColumnClassOf(otNumber, db::ftString), TColumnClass::Numeric);
    EXPECT_EQ(ColumnClassOf(otChar, db::ftFixedChar), TColumnClass::Text);
    EXPECT_EQ(ColumnClassOf(otLongRaw, db::ftBlob), TColumnClass::Raw);
    EXPECT_EQ(ColumnClassOf(otLong, db::ftMemo), TColumnClass::Long);
    EXPECT_EQ(ColumnClassOf(otDateTime, db::ftDateTime), TColumnClass::Date);
    EXPECT_EQ(ColumnClassOf(otBFile, db::ftOraBlob), TColumnClass::Lob);
    EXPECT_EQ(ColumnClassOf(otROWID, db::ftString), TColumnClass::Other);
    EXPECT_TRUE(IsValueDialogType(db::ftOraClob));
    EXPECT_TRUE(IsValueDialogType(db::ftMemo));
    EXPECT_FALSE(IsValueDialogType(db::ftString));
}

TEST(LobChunks, CutBlobsAt30720BytesAndClobsOnCharacters)
{
    const auto sizes = [](const QList<QByteArray> &chunks) {
        QList<qsizetype> out;
        for (const QByteArray &c : chunks)
            out << c.size();
        return out;
    };
    EXPECT_EQ(sizes(LobChunks(QByteArray(70000, 'x'), false)),
              (QList<qsizetype>{30720, 30720, 8560}));
    EXPECT_EQ(sizes(LobChunks(QByteArray(25000, 'x'), true)),
              (QList<qsizetype>{10240, 10240, 4520}));
    EXPECT_TRUE(LobChunks(QByteArray(), true).isEmpty());
    EXPECT_EQ(sizes(LobChunks(QByteArray(30720, 'x'), false)), (QList<qsizetype>{30720}));

    // One ASCII byte, then three-byte characters: a cut at 10240 would split
    // one; every chunk is whole text and they join to the value again.
    const QByteArray japanese = "a" + u8Rdatatext("日本語のテキスト").toUtf8().repeated(500);
    const QList<QByteArray> chunks = LobChunks(japanese, true);
    QByteArray joined;
    int characters = 0;
    for (const QByteArray &c : chunks) {
        EXPECT_LE(c.size(), 10240);
        EXPECT_EQ(QString::fromUtf8(c).toUtf8(), c);
        characters += LobChunkAmount(c, true);
        joined += c;
    }
    EXPECT_EQ(joined, japanese);
    EXPECT_EQ(characters, QString::fromUtf8(japanese).size());
    EXPECT_EQ(LobChunkAmount(u8Rdatatext("日本").toUtf8(), true), 2);
    EXPECT_EQ(LobChunkAmount(u8Rdatatext("日本").toUtf8(), false), 6);
}

TEST(LobStatements, QuoteNamesAndKeepThemWhole)
{
    EXPECT_EQ(LobEmptySQL(u"SCOTT.DOCS"_qs, u"PIC"_qs, false),
              u"UPDATE SCOTT.DOCS SET PIC = EMPTY_BLOB() WHERE ROWID = :c"_qs);
    EXPECT_EQ(LobEmptySQL(u"scott.My Docs"_qs, u"body"_qs, true),
              u"UPDATE \"scott\".\"My Docs\" SET \"body\" = EMPTY_CLOB() WHERE ROWID = :c"_qs);
    EXPECT_EQ(LobAppendSQL(u"SCOTT.DOCS"_qs, u"BLOB_DATA"_qs, true),
              u"DECLARE  LEN INTEGER := :a;  BUFFER CLOB := :b;  CLOB_COL CLOB;BEGIN  SELECT "
              "BLOB_DATA INTO CLOB_COL FROM SCOTT.DOCS WHERE ROWID = :c FOR UPDATE NOWAIT;  "
              "DBMS_LOB.WRITEAPPEND(CLOB_COL, LEN, BUFFER);END;"_qs);
    // A dot inside a quoted owner is part of the name.
    EXPECT_EQ(QuotedTableName(u"\"A.B\".T"_qs), u"\"A.B\".T"_qs);
    EXPECT_EQ(QuotedTableName(u"T"_qs), u"T"_qs);
}

TEST(UpdatableResult, OneTableWithoutGroupingOrJoins)
{
    const struct {
        const char *text;
        bool updatable;
    } cases[] = {
        {"SELECT ID, NAME FROM DEMO ORDER BY ID", true},
        {"select d.*, ROWID from scott.demo d where id > 1", true},
        {"SELECT \"ID\" FROM \"SCOTT\".\"DEMO\" WHERE NAME = 'A, B'", true},
        {"SELECT * FROM DEMO -- , OTHER\n WHERE 1 = 1", true},
        {"SELECT * FROM DEMO FOR UPDATE", true},
        {"SELECT A.ID FROM DEMO A, OTHER B WHERE A.ID = B.ID", false},
        {"SELECT * FROM DEMO JOIN OTHER USING (ID)", false},
        {"SELECT NAME, COUNT(*) FROM DEMO GROUP BY NAME", false},
        {"SELECT DISTINCT NAME FROM DEMO", false},
        {"SELECT COUNT(*) FROM DEMO", false},
        {"SELECT ID FROM DEMO UNION SELECT ID FROM OTHER", false},
        {"SELECT * FROM (SELECT ID FROM DEMO)", false},
        {"SELECT SYSDATE", false},
        {"SELECT * FROM DEMO WHERE NAME = q'[it's, (x) GROUP BY]'", true},
        {"SELECT 'it''s' FROM DEMO, OTHER", false},
        {"SELECT * FROM \"a, b\"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdatableResult(QString::fromUtf8(c.text)), c.updatable);
    }
}
