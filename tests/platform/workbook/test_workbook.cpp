#include "platform/workbook.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace vn::platform;

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// What python3-openpyxl reads from a file.
QJsonObject dump(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3),
            {QString::fromUtf8(XLSX_CHECK), QStringLiteral("dump"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << file.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    return doc.object();
}

QJsonObject sheetOf(const QJsonObject &book, const QString &name)
{
    for (const QJsonValue &s : book["sheets"].toArray())
        if (s["name"].toString() == name)
            return s.toObject();
    ADD_FAILURE() << "no sheet " << name.toStdString();
    return {};
}

QStringList sheetNames(const QJsonObject &book)
{
    QStringList out;
    for (const QJsonValue &s : book["sheets"].toArray())
        out << s["name"].toString();
    return out;
}

QStringList names(const Workbook &book)
{
    QStringList out;
    for (int i = 1; i <= book.Count(); ++i)
        out << book.Sheet(i)->Name();
    return out;
}

template <class F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const WorkbookError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

class WorkbookTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString makeTemplate()
    {
        const QString file = path(QStringLiteral("template.xlsx"));
        QProcess p;
        p.start(QStringLiteral(VN_PYTHON3),
                {QString::fromUtf8(XLSX_CHECK), QStringLiteral("template"), file});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return file;
    }

    QTemporaryDir m_dir;
};

TEST(WorkbookNames, ColumnsAndReferences)
{
    const struct {
        int column;
        const char *name;
    } columns[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto &c : columns) {
        EXPECT_EQ(ColumnName(c.column), QString(c.name));
        EXPECT_EQ(ColumnNumber(c.name), c.column);
    }
    EXPECT_EQ(ColumnNumber("XFE"), 0);
    EXPECT_EQ(ColumnNumber("A1"), 0);
    int row = 0, col = 0;
    EXPECT_TRUE(ParseCellReference("$B$12", row, col));
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 2);
    for (const char *bad : {"", "12", "B", "B0", "B1048577", "1B", "B-1"})
        EXPECT_FALSE(ParseCellReference(bad, row, col)) << bad;
    EXPECT_EQ(CellReference(1048576, 16384), QString("XFD1048576"));
    // Only .xlsx is ever written.
    EXPECT_EQ(ExcelExt(".XLS"), QString(".XLSX"));
    EXPECT_EQ(ExcelExt(""), QString(".XLSX"));
}

TEST(WorkbookNames, SheetNameRules)
{
    for (const char *ok : {"Sheet1", "定義書", "a'b", "0123456789012345678901234567890"})
        EXPECT_NO_THROW(CheckSheetName(u8(ok))) << ok;
    for (const char *bad : {"", "a:b", "a/b", "a\\b", "a?b", "a*b", "a[b", "a]b", "'ab", "ab'",
                            "History", "history", "01234567890123456789012345678901"}) {
        const QString message = errorOf([&] { CheckSheetName(u8(bad)); });
        EXPECT_NE(message, QString("no error")) << bad;
        EXPECT_TRUE(message.contains(u8(bad))) << message.toStdString();
    }
}

TEST_F(WorkbookTest, NewWorkbookValuesRoundTrip)
{
    auto book = Workbook::New();
    ASSERT_EQ(book->Count(), 1);
    Worksheet *s = book->ActiveSheet();
    EXPECT_EQ(s->Name(), QString("Sheet1"));
    const QDate date(2024, 2, 29);
    const QDateTime stamp(QDate(2024, 3, 1), QTime(13, 45, 30));
    const QString special = u8("a&b<c>\"d\" 'e'\n二行目\tタブ");
    const QList<std::pair<QString, QVariant>> values{
        {"A1", u8("社員番号")},
        {"B1", 42},
        {"C1", -1.5},
        {"D1", 1e-7},
        {"E1", 123456789012345.0},
        {"F1", true},
        {"G1", date},
        {"H1", stamp},
        {"I1", QString("001")},
        {"J1", special},
        {"K1", u8(" 前後の空白 ")},
        {"L1", u8("𠮷野家")},
        {"M1", QString("_x0041_")},
        {"N1", 0.1},
        {"A3", false},
        {"XFD1048576", u8("最後のセル")},
    };
    for (const auto &[ref, v] : values)
        s->Range(ref).SetValue(v);
    s->Range("B2").SetValue(u8("消える"));
    s->Range("B2").SetValue(QVariant());
    s->Range("C2").SetValue(QString());
    const QString file = path("new.xlsx");
    book->SaveAs(file);
    EXPECT_EQ(book->FileName(), file);

    auto back = Workbook::Open(file);
    Worksheet *r = back->ActiveSheet();
    for (const auto &[ref, v] : values) {
        const QVariant got = r->Range(ref).Value();
        if (v.typeId() == QMetaType::Int)
            EXPECT_EQ(got.toDouble(), v.toDouble()) << ref.toStdString();
        else
            EXPECT_EQ(got, v) << ref.toStdString() << " got " << got.toString().toStdString();
    }
    EXPECT_FALSE(r->Range("B2").Value().isValid());
    EXPECT_FALSE(r->Range("C2").Value().isValid());
    EXPECT_EQ(r->LastRow(), 1048576);
    EXPECT_EQ(r->LastColumn(), 16384);

    const QJsonObject cells = sheetOf(dump(file), "Sheet1")["cells"].toObject();
    EXPECT_EQ(cells["A1"]["v"].toString(), u8("社員番号"));
    EXPECT_EQ(cells["B1"]["t"].toString(), QString("n"));
    EXPECT_EQ(cells["B1"]["v"].toDouble(), 42);
    EXPECT_EQ(cells["D1"]["v"].toDouble(), 1e-7);
    EXPECT_EQ(cells["E1"]["v"].toDouble(), 123456789012345.0);
    EXPECT_EQ(cells["N1"]["v"].toDouble(), 0.1);
    EXPECT_EQ(cells["F1"]["t"].toString(), QString("b"));
    EXPECT_TRUE(cells["F1"]["v"].toBool());
    EXPECT_FALSE(cells["A3"]["v"].toBool());
    EXPECT_EQ(cells["G1"]["t"].toString(), QString("d"));
    EXPECT_EQ(cells["G1"]["v"].toString(), QString("2024-02-29T00:00:00"));
    EXPECT_EQ(cells["H1"]["v"].toString(), QString("2024-03-01T13:45:30"));
    EXPECT_EQ(cells["I1"]["t"].toString(), QString("s"));
    EXPECT_EQ(cells["I1"]["v"].toString(), QString("001"));
    EXPECT_EQ(cells["J1"]["v"].toString(), special);
    EXPECT_EQ(cells["K1"]["v"].toString(), u8(" 前後の空白 "));
    EXPECT_EQ(cells["L1"]["v"].toString(), u8("𠮷野家"));
    EXPECT_EQ(cells["XFD1048576"]["v"].toString(), u8("最後のセル"));
    EXPECT_FALSE(cells.contains("B2"));
}

TEST_F(WorkbookTest, DatesKeepTheCellsFormat)
{
    const QString file = makeTemplate();
    auto book = Workbook::Open(file);
    Worksheet *cover = book->Sheets(u8("表紙"));
    // B3 carries "0.00": the date goes in as its serial number, shown as
    // the template says.
    cover->Range("B3").SetValue(QDate(2000, 1, 1));
    cover->Range("B4").SetValue(QDate(2000, 1, 1));
    book->SaveAs(path("dates.xlsx"));
    const QJsonObject cells = sheetOf(dump(path("dates.xlsx")), u8("表紙"))["cells"].toObject();
    EXPECT_EQ(cells["B3"]["format"].toString(), QString("0.00"));
    EXPECT_EQ(cells["B3"]["v"].toDouble(), 36526);
    EXPECT_EQ(cells["B4"]["t"].toString(), QString("d"));
}

TEST_F(WorkbookTest, SheetsAddCopyRenameDelete)
{
    auto book = Workbook::New(2);
    EXPECT_EQ(names(*book), (QStringList{"Sheet1", "Sheet2"}));
    book->Sheet(2)->Activate();
    // A new sheet goes before the active one and becomes active.
    Worksheet *added = book->Add();
    EXPECT_EQ(added->Name(), QString("Sheet3"));
    EXPECT_EQ(names(*book), (QStringList{"Sheet1", "Sheet3", "Sheet2"}));
    EXPECT_EQ(book->ActiveSheet(), added);
    added->SetName(u8("一覧"));
    added->Range("A1").SetValue(u8("元"));
    added->SetColumnWidth(2, 20);
    // The copy goes before its source and becomes active.
    Worksheet *copy = added->Copy();
    EXPECT_EQ(copy->Name(), u8("一覧 (2)"));
    EXPECT_EQ(names(*book), (QStringList{"Sheet1", u8("一覧 (2)"), u8("一覧"), "Sheet2"}));
    EXPECT_EQ(book->ActiveSheet(), copy);
    EXPECT_EQ(copy->Range("A1").Value().toString(), u8("元"));
    EXPECT_EQ(copy->ColumnWidth(2), 20);
    copy->Range("A1").SetValue(u8("写し"));
    EXPECT_EQ(added->Range("A1").Value().toString(), u8("元"));
    EXPECT_EQ(added->Copy()->Name(), u8("一覧 (3)"));
    // Names are unique without regard to case; a missing one is an error.
    EXPECT_EQ(book->FindSheet("SHEET1"), book->Sheet(1));
    EXPECT_NE(errorOf([&] { copy->SetName("sheet2"); }), QString("no error"));
    EXPECT_EQ(copy->Name(), u8("一覧 (2)"));
    EXPECT_NO_THROW(copy->SetName(u8("一覧 (2)")));
    EXPECT_TRUE(errorOf([&] { book->Sheets("nothing"); }).contains("nothing"));
    // A long name is shortened for its copy's number.
    Worksheet *longName = book->Sheet(1);
    longName->SetName("0123456789012345678901234567890");
    EXPECT_EQ(longName->Copy()->Name(), QString("012345678901234567890123456 (2)"));
    book->Sheet(1)->Delete();
    book->Sheets(u8("一覧 (3)"))->Delete();
    EXPECT_EQ(names(*book),
              (QStringList{"0123456789012345678901234567890", u8("一覧 (2)"), u8("一覧"), "Sheet2"}));
    book->Sheets(u8("一覧"))->Activate();
    const QString file = path("sheets.xlsx");
    book->SaveAs(file);

    const QJsonObject dumped = dump(file);
    EXPECT_EQ(sheetNames(dumped), names(*book));
    EXPECT_EQ(dumped["active"].toInt(), 2);
    EXPECT_TRUE(sheetOf(dumped, u8("一覧"))["selected"].toBool());
    EXPECT_FALSE(sheetOf(dumped, "Sheet2")["selected"].toBool());
    EXPECT_EQ(sheetOf(dumped, u8("一覧 (2)"))["cells"][QStringLiteral("A1")][QStringLiteral("v")].toString(), u8("写し"));
    EXPECT_EQ(sheetOf(dumped, u8("一覧"))["widths"][QStringLiteral("B")].toDouble(), 20);

    auto back = Workbook::Open(file);
    EXPECT_EQ(names(*back), names(*book));
    EXPECT_EQ(back->ActiveSheet()->Name(), u8("一覧"));
    // The last sheet stays.
    while (back->Count() > 1)
        back->Sheet(1)->Delete();
    EXPECT_NE(errorOf([&] { back->Sheet(1)->Delete(); }), QString("no error"));
}

TEST_F(WorkbookTest, RangesWidthsMergesAndPaste)
{
    auto book = Workbook::New();
    Worksheet *s = book->ActiveSheet();
    // A larger array: its top-left part fills the block.
    s->Range("B2:C3").SetValues({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    EXPECT_EQ(s->Value(2, 2).toDouble(), 1);
    EXPECT_EQ(s->Value(3, 3).toDouble(), 5);
    EXPECT_FALSE(s->Value(2, 4).isValid());
    EXPECT_FALSE(s->Value(4, 2).isValid());
    s->Range("E1:F2").SetValue(u8("同じ"));
    EXPECT_EQ(s->Value(2, 6).toString(), u8("同じ"));
    // Pasted text: numbers become numbers, quoted fields keep tabs and line
    // breaks, codes with leading zeros stay text.
    s->Cells(10, 1).PasteText(u8("ID\t名前\tコード\r\n1\t\"田中\t\"\"一郎\"\"\"\t007\r\n2.5\t\"二\r\n行\"\t-3\r\n"));
    EXPECT_EQ(s->Value(10, 2).toString(), u8("名前"));
    EXPECT_EQ(s->Value(11, 1), QVariant(1.0));
    EXPECT_EQ(s->Value(11, 2).toString(), u8("田中\t\"一郎\""));
    EXPECT_EQ(s->Value(11, 3).toString(), QString("007"));
    EXPECT_EQ(s->Value(12, 1), QVariant(2.5));
    EXPECT_EQ(s->Value(12, 2).toString(), u8("二\r\n行"));
    EXPECT_EQ(s->Value(12, 3), QVariant(-3.0));
    EXPECT_FALSE(s->Value(13, 1).isValid());
    // Widths: set, read, the default for others.
    s->SetColumnWidth(3, 33.5);
    EXPECT_EQ(s->ColumnWidth(3), 33.5);
    EXPECT_NEAR(s->ColumnWidth(4), 8.43, 0.01);
    // A block copy takes values and merged areas.
    Worksheet *other = book->Add();
    other->Range("A1").SetValue("head");
    book->SaveAs(path("pre-merge.xlsx")); // a save in between changes nothing
    s->Range("B2:C3").Copy(other->Range("D5"));
    EXPECT_EQ(other->Value(5, 4).toDouble(), 1);
    EXPECT_EQ(other->Value(6, 5).toDouble(), 5);
    s->Range("B2:C3").Select();
    EXPECT_EQ(s->Selection(), QString("B2:C3"));
    EXPECT_EQ(s->ActiveCell(), QString("B2"));
    book->SaveAs(path("ranges.xlsx"));
    const QJsonObject dumped = dump(path("ranges.xlsx"));
    const QJsonObject sheet1 = sheetOf(dumped, "Sheet1");
    EXPECT_EQ(sheet1["widths"]["C"].toDouble(), 33.5);
    EXPECT_EQ(sheet1["selection"].toString(), QString("B2:C3"));
    EXPECT_EQ(sheet1["cells"]["A11"]["v"].toDouble(), 1);
    EXPECT_EQ(sheet1["cells"]["C11"]["v"].toString(), QString("007"));
    EXPECT_EQ(sheetOf(dumped, "Sheet2")["cells"][QStringLiteral("E6")][QStringLiteral("v")].toDouble(), 5);
}

// A pasted number goes in as a number only when the cell's double gives
// back each of its digits; a NUMBER of up to 40 digits stays text, whole,
// in the saved file too.
TEST_F(WorkbookTest, PastedNumbersKeepEveryDigit)
{
    const struct {
        const char *text;
        QVariant value;
    } cases[] = {
        {"12345.25", QVariant(12345.25)},
        {".5", QVariant(0.5)},
        {"-.25", QVariant(-0.25)},
        {"123456789012345", QVariant(123456789012345.0)},
        {"0.000000000000000000012345", QVariant(0.000000000000000000012345)},
        {"1.50000000000000000000", QVariant(1.5)},
        {"1234567890123456", QVariant(QString("1234567890123456"))},
        {".3333333333333333333333333333333333333333",
         QVariant(QString(".3333333333333333333333333333333333333333"))},
        {"666.666666666666666666666666666666666667",
         QVariant(QString("666.666666666666666666666666666666666667"))},
        {"-12345678901234567890123456789012345678", QVariant(QString("-12345678901234567890123456789012345678"))},
        {"1E-130", QVariant(QString("1E-130"))},
        {"-", QVariant(QString("-"))},
    };
    auto book = Workbook::New();
    Worksheet *s = book->ActiveSheet();
    QString text;
    for (const auto &c : cases)
        text += QString::fromLatin1(c.text) + "\r\n";
    s->Cells(1, 1).PasteText(text);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(s->Value(i + 1, 1), cases[i].value);
    }
    book->SaveAs(path("digits.xlsx"));
    const QJsonObject cells = sheetOf(dump(path("digits.xlsx")), "Sheet1")["cells"].toObject();
    EXPECT_EQ(cells["A8"]["v"].toString(), QString(".3333333333333333333333333333333333333333"));
    EXPECT_EQ(cells["A2"]["v"].toDouble(), 0.5);
}

TEST_F(WorkbookTest, TemplateIsPatchedInPlace)
{
    const QString file = makeTemplate();
    auto book = Workbook::Open(file);
    EXPECT_EQ(names(*book), (QStringList{u8("表紙"), u8("データ"), u8("設定"), u8("表")}));
    EXPECT_EQ(book->ActiveSheet()->Name(), u8("データ"));
    // A sheet with a table cannot be copied; the workbook is as before.
    const QString refused = errorOf([&] { book->Sheets(u8("表"))->Copy(); });
    EXPECT_TRUE(refused.contains(u8("表"))) << refused.toStdString();
    EXPECT_EQ(book->Count(), 4);
    EXPECT_FALSE(book->Sheet(3)->Visible());
    // Values of the template read through its shared strings.
    Worksheet *cover = book->Sheet(1);
    EXPECT_EQ(cover->Value(1, 1).toString(), u8("テーブル定義書"));
    EXPECT_EQ(book->Sheet(3)->Value(1, 2).toDouble(), 3);
    EXPECT_EQ(cover->MergedCells().size(), 1);
    EXPECT_EQ(cover->MergedCells().first().Address(), QString("A1:C1"));
    EXPECT_EQ(cover->ColumnWidth(2), 30);

    Worksheet *data = book->Sheets(u8("データ"));
    const QStringList rows[] = {{"EMPNO", "NUMBER", "4"}, {"ENAME", "VARCHAR2", "10"},
                                {"SAL", "NUMBER", "7"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            data->SetValue(r + 2, c + 1, rows[r][c]);
    data->SetColumnWidth(3, 9);
    // A block with a merged area: the copy is merged alike.
    data->Range("E1:F2").Copy(data->Range("H5"));
    cover->Range("B2").SetValue(QDate(2024, 4, 1));
    Worksheet *copy = data->Copy();
    copy->SetName("EMP");
    copy->Range("A2").SetValue("MGR");
    // The cover's comment goes with its copy.
    cover->Copy()->SetName(u8("表紙2"));
    book->SaveAs(path("patched.xlsx"));

    const QJsonObject dumped = dump(path("patched.xlsx"));
    EXPECT_EQ(sheetNames(dumped),
              (QStringList{u8("表紙2"), u8("表紙"), "EMP", u8("データ"), u8("設定"), u8("表")}));
    for (const char *name : {"表紙", "表紙2"}) {
        const QJsonObject cells = sheetOf(dumped, u8(name))["cells"].toObject();
        EXPECT_EQ(cells["C3"]["comment"].toString(), u8("確認済み")) << name;
    }
    EXPECT_EQ(sheetOf(dumped, u8("表"))["cells"][QStringLiteral("A2")][QStringLiteral("v")].toString(), QString("a"));
    const QJsonObject c = sheetOf(dumped, u8("表紙"));
    EXPECT_TRUE(c["cells"]["A1"]["bold"].toBool());
    EXPECT_EQ(c["merged"].toArray().first().toString(), QString("A1:C1"));
    EXPECT_EQ(c["widths"]["B"].toDouble(), 30);
    EXPECT_EQ(c["cells"]["A2"]["fill"].toString(), QString("FFFFCC00"));
    EXPECT_EQ(c["cells"]["B2"]["v"].toString(), QString("2024-04-01T00:00:00"));
    for (const QString &name : {u8("データ"), QString("EMP")}) {
        const QJsonObject d = sheetOf(dumped, name);
        const QJsonObject cells = d["cells"].toObject();
        EXPECT_TRUE(cells["A1"]["bold"].toBool()) << name.toStdString();
        EXPECT_EQ(cells["B1"]["fill"].toString(), QString("FFCCE5FF"));
        // Our values went into the formatted cells without losing the fill.
        EXPECT_EQ(cells["B2"]["fill"].toString(), QString("FFEEEEEE"));
        EXPECT_EQ(cells["B3"]["v"].toString(), QString("VARCHAR2"));
        EXPECT_EQ(cells["D2"]["v"].toString(), QString("=C2*2"));
        EXPECT_EQ(d["widths"]["A"].toDouble(), 24);
        EXPECT_EQ(d["widths"]["C"].toDouble(), 9);
        EXPECT_EQ(d["merged"].toArray().first().toString(), QString("E1:F1"));
        EXPECT_EQ(d["freeze"].toString(), QString("A2"));
        EXPECT_TRUE(d["print_area"].toString().contains("$A$1:$F$40"))
            << d["print_area"].toString().toStdString();
    }
    const QJsonArray merged = sheetOf(dumped, u8("データ"))["merged"].toArray();
    EXPECT_EQ(merged.size(), 2);
    EXPECT_EQ(merged.last().toString(), QString("H5:I5"));
    EXPECT_EQ(sheetOf(dumped, "EMP")["cells"][QStringLiteral("A2")][QStringLiteral("v")].toString(), QString("MGR"));
    EXPECT_EQ(sheetOf(dumped, u8("データ"))["cells"][QStringLiteral("A2")][QStringLiteral("v")].toString(), QString("EMPNO"));
    const QJsonObject hidden = sheetOf(dumped, u8("設定"));
    EXPECT_EQ(hidden["state"].toString(), QString("hidden"));
    EXPECT_EQ(hidden["cells"]["B1"]["v"].toDouble(), 3);

    // And through our own reader once more.
    auto back = Workbook::Open(path("patched.xlsx"));
    EXPECT_EQ(back->Sheets("EMP")->Value(4, 1).toString(), QString("SAL"));
    EXPECT_EQ(back->Sheets(u8("表紙"))->Value(1, 1).toString(), u8("テーブル定義書"));
    EXPECT_EQ(back->Sheets(u8("表紙"))->Value(2, 2), QVariant(QDate(2024, 4, 1)));
}

TEST_F(WorkbookTest, LimitsAreCheckedBeforeWriting)
{
    auto book = Workbook::New();
    Worksheet *s = book->ActiveSheet();
    const struct {
        int row, column;
    } outside[] = {{0, 1}, {1, 0}, {MaxRows + 1, 1}, {1, MaxColumns + 1}};
    for (const auto &c : outside) {
        EXPECT_THROW(s->SetValue(c.row, c.column, 1), WorkbookError) << c.row << "," << c.column;
        EXPECT_THROW(s->Value(c.row, c.column), WorkbookError);
    }
    EXPECT_NO_THROW(s->SetValue(1, 1, QString(MaxCellText, u'x')));
    const QString tooLong = errorOf([&] { s->SetValue(1, 2, QString(MaxCellText + 1, u'x')); });
    EXPECT_TRUE(tooLong.contains("B1")) << tooLong.toStdString();
    EXPECT_THROW(s->SetValue(1, 3, std::nan("")), WorkbookError);
    EXPECT_THROW(s->SetColumnWidth(1, 256), WorkbookError);
    EXPECT_THROW(s->Range("A1:B"), WorkbookError);
    EXPECT_THROW(s->SetName("a/b"), WorkbookError);
    EXPECT_EQ(s->Name(), QString("Sheet1"));
    EXPECT_FALSE(s->Value(1, 2).isValid());
    // The older format is never written.
    EXPECT_TRUE(errorOf([&] { book->SaveAs(path("old.xls")); }).contains("old.xls"));
    EXPECT_FALSE(QFile::exists(path("old.xls")));
}

// Copies a package, leaving out or replacing parts.
void rewritePackage(const QString &from, const QString &to, const QString &drop,
                    const QString &replace = {}, const QByteArray &with = {})
{
    QuaZip in(from), out(to);
    ASSERT_TRUE(in.open(QuaZip::mdUnzip));
    ASSERT_TRUE(out.open(QuaZip::mdCreate));
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        const QString name = in.getCurrentFileName();
        if (name == drop)
            continue;
        QuaZipFile src(&in);
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        QByteArray data = src.readAll();
        src.close();
        if (name == replace)
            data = with;
        QuaZipFile dst(&out);
        ASSERT_TRUE(dst.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        dst.write(data);
        dst.close();
    }
    out.close();
}

TEST_F(WorkbookTest, DamagedPackagesAreRefused)
{
    auto book = Workbook::New();
    book->ActiveSheet()->Range("A1").SetValue("x");
    const QString good = path("good.xlsx");
    book->SaveAs(good);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path(name);
    };
    struct Case {
        QString file;
        const char *expect; // a part of the message besides the file name
    };
    QList<Case> cases{
        {write("text.xlsx", "SELECT * FROM EMP;\n"), "ZIP"},
        {write("truncated.xlsx", bytes.left(bytes.size() / 2)), "ZIP"},
        {write("old.xls", bytes), ".xls"},
        {write("ole.xlsx", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, 0)),
         ".xls"},
        {path("missing.xlsx"), ""},
    };
    rewritePackage(good, path("noworkbook.xlsx"), "xl/workbook.xml");
    cases.append({path("noworkbook.xlsx"), "xl/workbook.xml"});
    rewritePackage(good, path("nosheet.xlsx"), "xl/worksheets/sheet1.xml");
    cases.append({path("nosheet.xlsx"), "xl/worksheets/sheet1.xml"});
    rewritePackage(good, path("notypes.xlsx"), "[Content_Types].xml");
    cases.append({path("notypes.xlsx"), "[Content_Types].xml"});
    rewritePackage(good, path("badsheet.xlsx"), "", "xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"></row></sheetData>");
    cases.append({path("badsheet.xlsx"), "xl/worksheets/sheet1.xml"});
    rewritePackage(good, path("badbook.xlsx"), "", "xl/workbook.xml", "<workbook><sheets>");
    cases.append({path("badbook.xlsx"), "xl/workbook.xml"});
    rewritePackage(good, path("badref.xlsx"), "", "xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row r=\"1\"><c r=\"1A\"/></row></sheetData></worksheet>");
    cases.append({path("badref.xlsx"), "1A"});
    // A damaged entry: flip bytes inside the compressed sheet data.
    QByteArray flipped = bytes;
    const qsizetype at = flipped.indexOf("xl/worksheets/sheet1.xml");
    ASSERT_GT(at, 0);
    for (qsizetype i = at + 40; i < at + 60 && i < flipped.size(); ++i)
        flipped[i] = char(flipped[i] ^ 0x5A);
    cases.append({write("flipped.xlsx", flipped), ""});

    for (const Case &c : cases) {
        const QString message = errorOf([&] { Workbook::Open(c.file); });
        EXPECT_NE(message, QString("no error")) << c.file.toStdString();
        EXPECT_TRUE(message.contains(c.file)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.expect))) << message.toStdString();
    }
}

// Copies a package and adds a part after the others.
void addPart(const QString &from, const QString &to, const QString &name, const QByteArray &data)
{
    rewritePackage(from, to, QString());
    QuaZip out(to);
    ASSERT_TRUE(out.open(QuaZip::mdAdd));
    QuaZipFile dst(&out);
    ASSERT_TRUE(dst.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
    dst.write(data);
    dst.close();
    out.close();
}

QuaZipFileInfo64 entryInfo(const QString &file, const QString &name)
{
    QuaZip zip(file);
    QuaZipFileInfo64 info;
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    EXPECT_TRUE(zip.setCurrentFile(name)) << name.toStdString();
    EXPECT_TRUE(zip.getCurrentFileInfo(&info));
    return info;
}

TEST_F(WorkbookTest, PartThatUnpacksFarBeyondItsSizeIsRefused)
{
    auto book = Workbook::New();
    const QString good = path("good.xlsx");
    book->SaveAs(good);
    // A sheet of a few kilobytes that unpacks to 24 MB of blanks.
    const QByteArray bomb =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>" +
        QByteArray(24 << 20, ' ') + "</sheetData></worksheet>";
    rewritePackage(good, path("bomb.xlsx"), "", "xl/worksheets/sheet1.xml", bomb);
    ASSERT_LT(QFileInfo(path("bomb.xlsx")).size(), (24 << 20) / MaxPartRatio);
    const QString message = errorOf([&] { Workbook::Open(path("bomb.xlsx")); });
    EXPECT_TRUE(message.contains(path("bomb.xlsx"))) << message.toStdString();
    EXPECT_TRUE(message.contains("xl/worksheets/sheet1.xml")) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::number(MaxPartRatio))) << message.toStdString();

    // The same bytes in a part the layer never reads cost nothing: the part
    // is saved again as it was stored.
    addPart(good, path("unread.xlsx"), "xl/media/blank.bin", bomb);
    auto opened = Workbook::Open(path("unread.xlsx"));
    opened->ActiveSheet()->SetValue(1, 1, "x");
    opened->SaveAs(path("again.xlsx"));
    const QuaZipFileInfo64 before = entryInfo(path("unread.xlsx"), "xl/media/blank.bin");
    const QuaZipFileInfo64 after = entryInfo(path("again.xlsx"), "xl/media/blank.bin");
    EXPECT_EQ(after.crc, before.crc);
    EXPECT_EQ(after.uncompressedSize, before.uncompressedSize);
    EXPECT_EQ(after.compressedSize, before.compressedSize);
    EXPECT_EQ(Workbook::Open(path("again.xlsx"))->ActiveSheet()->Value(1, 1).toString(),
              QString("x"));
}

TEST_F(WorkbookTest, PartNamesThatLeaveThePackageAreRefused)
{
    auto book = Workbook::New();
    const QString good = path("good.xlsx");
    book->SaveAs(good);
    const char *const names[] = {"/etc/evil.xml", "xl\\evil.xml", "../evil.xml",
                                 "xl/../../evil.xml", "xl/media/.."};
    int n = 0;
    for (const char *name : names) {
        const QString file = path(QStringLiteral("named%1.xlsx").arg(++n));
        addPart(good, file, QString::fromLatin1(name), "x");
        const QString message = errorOf([&] { Workbook::Open(file); });
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(name))) << message.toStdString();
    }
    // A name merely holding two dots is a name.
    addPart(good, path("dots.xlsx"), "xl/media/a..b.bin", "x");
    EXPECT_NO_THROW(Workbook::Open(path("dots.xlsx")));
}

TEST_F(WorkbookTest, FailedSaveLeavesTheEarlierFile)
{
    const QString file = path("report.xlsx");
    {
        auto book = Workbook::New();
        book->ActiveSheet()->Range("A1").SetValue("good");
        book->SaveAs(file);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // A file-size limit makes the save fail half-way through its writing.
    auto big = Workbook::New();
    Worksheet *s = big->ActiveSheet();
    quint32 seed = 12345;
    for (int r = 1; r <= 2000; ++r)
        for (int c = 1; c <= 8; ++c) {
            seed = seed * 1103515245 + 12345;
            s->SetValue(r, c, QString::number(seed, 36) + QString::number(seed % 977, 16));
        }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString message = errorOf([&] { big->SaveAs(file); });
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(message.contains(file)) << message.toStdString();

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(Workbook::Open(file)->ActiveSheet()->Value(1, 1).toString(), QString("good"));
    // Nothing half-written stays beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"report.xlsx"});
    // Without its folder nothing is written at all.
    const QString nowhere = path("no/such/folder/report.xlsx");
    EXPECT_TRUE(errorOf([&] { big->SaveAs(nowhere); }).contains(nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));
}

QByteArray workbookBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(WorkbookTest, ASaveThatFailsInItsLastBytesLeavesTheEarlierFile)
{
    // A small workbook, so that its end reaches the disk only as the save
    // finishes: the failure there is as much a failure as any other.
    const QString file = path("small.xlsx");
    {
        auto book = Workbook::New();
        book->ActiveSheet()->Range("A1").SetValue("old");
        book->SaveAs(file);
    }
    const QByteArray before = workbookBytes(file);
    auto book = Workbook::New();
    book->ActiveSheet()->Range("A1").SetValue("new");
    const QString probe = path("probe.xlsx");
    book->SaveAs(probe);
    const qint64 size = QFileInfo(probe).size();
    ASSERT_TRUE(QFile::remove(probe));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = rlim_t(size - 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString message = errorOf([&] { book->SaveAs(file); });
    setrlimit(RLIMIT_FSIZE, &old);
    // The system's reason, not the package's.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    EXPECT_EQ(workbookBytes(file), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"small.xlsx"});
}

TEST_F(WorkbookTest, AReadOnlyFileIsRefusedAndALinkIsWrittenThrough)
{
    const auto saved = [](const QString &text) {
        auto book = Workbook::New();
        book->ActiveSheet()->Range("A1").SetValue(text);
        return book;
    };
    const QString locked = path("locked.xlsx");
    saved("locked")->SaveAs(locked);
    const QByteArray lockedBytes = workbookBytes(locked);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Refused by its mode, also where the superuser could write it.
    const QString message = errorOf([&] { saved("new")->SaveAs(locked); });
    EXPECT_TRUE(message.contains(locked) && message.contains(u8("読み取り専用"))) << message.toStdString();
    EXPECT_EQ(workbookBytes(locked), lockedBytes);
    EXPECT_EQ(QFileInfo(locked).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                 QFileDevice::WriteOther),
              QFileDevice::Permissions());

    ASSERT_TRUE(QDir(m_dir.path()).mkdir("real"));
    const QString target = path("real/book.xlsx"), link = path("link.xlsx");
    saved("old")->SaveAs(target);
    ASSERT_TRUE(QFile::link("real/book.xlsx", link));
    saved("new")->SaveAs(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(link), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(Workbook::Open(target)->ActiveSheet()->Value(1, 1).toString(), QString("new"));
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files), QStringList{"book.xlsx"});
}

} // namespace
