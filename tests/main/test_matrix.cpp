#include "main/fmatrix.h"

#include "platform/workbook.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QStringList row(const TvnMatrixCells &m, int r)
{
    QStringList out;
    for (int c = 0; c < m.ColCount(); ++c)
        out << m.Cell(c, r);
    return out;
}

TEST(MatrixCells, EmptyMatrixIsThreeByThree)
{
    TvnMatrixCells m;
    m.AddObjectRow(u"SCOTT"_qs, u"EMP"_qs, 45);
    m.Finish();
    EXPECT_EQ(m.RowCount(), 3);
    EXPECT_EQ(m.ColCount(), 3);
    EXPECT_EQ(row(m, 2), (QStringList{u"EMP"_qs, u"SCOTT"_qs, QString()}));
    EXPECT_EQ(m.RowKind(2), 45);

    TvnMatrixCells none;
    none.Finish();
    EXPECT_EQ(none.RowCount(), 3);
    EXPECT_EQ(none.ColCount(), 3);
}

TEST(MatrixCells, RelatedColumnsStayInOrderOfOwnerAndName)
{
    TvnMatrixCells m;
    const int r1 = m.AddObjectRow(u"SCOTT"_qs, u"EMP"_qs, 45);
    m.SetCell(m.RelatedColumn(u"SCOTT"_qs, u"V2"_qs, 47), r1, u"○"_qs);
    m.SetCell(m.RelatedColumn(u"HR"_qs, u"Z"_qs, 47), r1, u"○"_qs);
    const int r2 = m.AddObjectRow(u"SCOTT"_qs, u"DEPT"_qs, 45);
    // The same object again reuses its column; a package and its body with
    // the same owner and name take two.
    m.SetCell(m.RelatedColumn(u"SCOTT"_qs, u"V2"_qs, 47), r2, u"○"_qs);
    m.SetCell(m.RelatedColumn(u"SCOTT"_qs, u"PK"_qs, 54), r2, u"○"_qs);
    m.SetCell(m.RelatedColumn(u"SCOTT"_qs, u"PK"_qs, 53), r2, u"○"_qs);
    // "SCOTT" + tab sorts before "SCOTT2": the owner ends at the tab.
    m.SetCell(m.RelatedColumn(u"SCOTT2"_qs, u"A"_qs, 45), r2, u"○"_qs);
    EXPECT_EQ(row(m, 0), (QStringList{QString(), QString(), u"HR"_qs, u"SCOTT"_qs, u"SCOTT"_qs,
                                      u"SCOTT"_qs, u"SCOTT2"_qs}));
    EXPECT_EQ(row(m, 1), (QStringList{QString(), QString(), u"Z"_qs, u"PK"_qs, u"PK"_qs, u"V2"_qs,
                                      u"A"_qs}));
    // The later kind is inserted at the first equal key, before the earlier.
    EXPECT_EQ(m.ColKind(3), 53);
    EXPECT_EQ(m.ColKind(4), 54);
    EXPECT_EQ(row(m, r1), (QStringList{u"EMP"_qs, u"SCOTT"_qs, u"○"_qs, QString(), QString(),
                                       u"○"_qs, QString()}));
    EXPECT_EQ(row(m, r2), (QStringList{u"DEPT"_qs, u"SCOTT"_qs, QString(), u"○"_qs, u"○"_qs,
                                       u"○"_qs, u"○"_qs}));
}

TEST(MatrixCells, ColumnRowsStayInOrderOfNameAndType)
{
    TvnMatrixCells m;
    const int c1 = m.AddObjectColumn(u"SCOTT"_qs, u"EMP"_qs, 45);
    m.SetCell(c1, m.ColumnRow(u"ID"_qs, u"NUMBER"_qs), u"◎"_qs);
    m.SetCell(c1, m.ColumnRow(u"ENAME"_qs, u"VARCHAR2(20)"_qs), u"○"_qs);
    const int c2 = m.AddObjectColumn(u"SCOTT"_qs, u"DEPT"_qs, 45);
    m.SetCell(c2, m.ColumnRow(u"ID"_qs, u"NUMBER"_qs), u"○"_qs);
    m.SetCell(c2, m.ColumnRow(u"ID"_qs, u"NUMBER(4)"_qs), u"○"_qs);
    m.Finish();
    QStringList names, types;
    for (int r = 2; r < m.RowCount(); ++r) {
        names << m.Cell(0, r);
        types << m.Cell(1, r);
    }
    EXPECT_EQ(names, (QStringList{u"ENAME"_qs, u"ID"_qs, u"ID"_qs}));
    EXPECT_EQ(types, (QStringList{u"VARCHAR2(20)"_qs, u"NUMBER"_qs, u"NUMBER(4)"_qs}));
    EXPECT_EQ(row(m, 3), (QStringList{u"ID"_qs, u"NUMBER"_qs, u"◎"_qs, u"○"_qs}));
    EXPECT_EQ(row(m, 4), (QStringList{u"ID"_qs, u"NUMBER(4)"_qs, QString(), u"○"_qs}));
}

TEST(MatrixCells, TextJoinsEveryRow)
{
    TvnMatrixCells m;
    const int r = m.AddObjectRow(u"S"_qs, u"T"_qs, 45);
    m.SetCell(m.RelatedColumn(u"S"_qs, u"V"_qs, 47), r, u"○"_qs);
    EXPECT_EQ(m.Text(u','), u",,S\r\n,,V\r\nT,S,○\r\n"_qs);
    EXPECT_EQ(m.Text(u'\t'), u"\t\tS\r\n\t\tV\r\nT\tS\t○\r\n"_qs);
}

TEST(MatrixPages, TemplateBlocksRepeatDownThenRight)
{
    auto book = platform::Workbook::New(1);
    platform::Worksheet &sheet = *book->ActiveSheet();
    // Pages of 2 rows and 2 columns; the template marks its first block.
    sheet.SetValue(1, 3, u"owner"_qs);
    sheet.SetValue(3, 1, u"name"_qs);
    sheet.SetValue(3, 3, u"r1c1"_qs);
    sheet.SetValue(4, 4, u"r2c2"_qs);
    // 5 data rows (three pages down), 3 data columns (two pages across).
    LayOutMatrixPages(sheet, 5, 3, 2, 2);
    EXPECT_EQ(sheet.Value(5, 1).toString(), u"name"_qs);
    EXPECT_EQ(sheet.Value(7, 1).toString(), u"name"_qs);
    EXPECT_EQ(sheet.Value(8, 4).toString(), u"r2c2"_qs);
    EXPECT_FALSE(sheet.Value(9, 1).isValid() && !sheet.Value(9, 1).toString().isEmpty());
    EXPECT_EQ(sheet.Value(1, 5).toString(), u"owner"_qs);
    EXPECT_EQ(sheet.Value(7, 5).toString(), u"r1c1"_qs);
    EXPECT_EQ(sheet.Value(8, 6).toString(), u"r2c2"_qs);
    EXPECT_TRUE(sheet.Value(1, 7).toString().isEmpty());
}

TEST(MatrixPages, OnePageLeavesTheTemplateAlone)
{
    auto book = platform::Workbook::New(1);
    platform::Worksheet &sheet = *book->ActiveSheet();
    sheet.SetValue(3, 3, u"x"_qs);
    LayOutMatrixPages(sheet, 60, 30, 60, 30);
    EXPECT_EQ(sheet.LastRow(), 3);
    EXPECT_EQ(sheet.LastColumn(), 3);
}

} // namespace
