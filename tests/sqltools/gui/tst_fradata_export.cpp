// The result frame's export: the clipboard text with its headings,
// separators and quoting, the workbook output read back by an independent
// reader (directions, start cells, titles, text columns, a template's
// formatting kept, the column limit), the options dialog's checks and the
// re-read before an output.
#include "frafixture.h"

#include "main/vnsession.h"
#include "sqltools/fxlssql.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "../../controls/gui/drawntext.h"
#include "../../controls/gui/modalscript.h"
#include "../../platform/workbook/xlsxdump.h"

using namespace vn;
using namespace fratest;

namespace
{

QJsonObject sheetOf(const QJsonObject &book, const QString &name)
{
    for (const QJsonValue s : book.value(u"sheets"_qs).toArray())
        if (s.toObject().value(u"name"_qs).toString() == name)
            return s.toObject();
    return {};
}

QJsonObject cell(const QJsonObject &sheet, const char *ref)
{
    return sheet.value(u"cells"_qs).toObject().value(QLatin1String(ref)).toObject();
}

} // namespace

class TestFraDataExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void clipboardText_data();
    void clipboardText();
    void clipboardLeavesOutHiddenAndLobColumns();
    void verticalWorkbookFromAStartCell();
    void horizontalWorkbook();
    void templateKeepsItsFormatting();
    void columnLimit_data();
    void columnLimit();
    void reReadBeforeTheOutput();
    void optionsDialogChecks_data();
    void optionsDialogChecks();
    void optionsDialogStoresTheChoices();
    void numbersReachTheUserWhole();
    void timestampsReachTheWorkbookWhole();
    void specialNumbersReachTheUserAsTheServerWritesThem_data();
    void specialNumbersReachTheUserAsTheServerWritesThem();

private:
    QString runExcel(TestHost &host, const std::function<void(TfrmXlsSQL *)> &fill = {});
    maintest::RecordedMessages *m_messages = nullptr;
    QTemporaryDir m_dir;
};

void TestFraDataExport::cleanupTestCase()
{
    fratest::server().stop();
}

void TestFraDataExport::initTestCase()
{
    fratest::server().start();
    QVERIFY(m_dir.isValid());
    fratest::server().exec(u"CREATE TABLE NUMS (N NUMBER(6))"_qs);
    fratest::server().exec(u"INSERT INTO NUMS VALUES (1)"_qs);
    for (int k = 0; k < 9; ++k) // 512 rows
        fratest::server().exec(u"INSERT INTO NUMS SELECT N + %1 FROM NUMS"_qs.arg(1 << k));
    fratest::server().exec(u"COMMIT"_qs);
}

void TestFraDataExport::init()
{
    fratest::server().resetDemo();
    m_messages = new maintest::RecordedMessages;
    TvnOption &o = Settings().Option;
    o.PasteTitle = 0;
    o.PasteColumn = 0;
    o.PasteDialog = false;
    o.ExcelDialog = false;
    o.ExcelExt = u".XLSX"_qs;
    o.ExcelDir = m_dir.path() + u'/';
    o.ExcelSheet.clear();
    o.ExcelForm.clear();
    o.ExcelMode = 0;
    o.ExcelTitle = 0;
    o.ExcelRefresh = false;
    o.ExcelTop = 0;
    o.ExcelLeft = 0;
}

void TestFraDataExport::cleanup()
{
    delete m_messages;
    m_messages = nullptr;
}

const char *const kSql = "SELECT ID, NAME, NOTE FROM DEMO WHERE ID IN (1, 3, 4, 5) ORDER BY ID";

void TestFraDataExport::clipboardText_data()
{
    QTest::addColumn<int>("pasteTitle");
    QTest::addColumn<int>("pasteColumn");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<bool>>("boxes"); // heading, comma, as the user leaves them
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("storedColumn");
    const QString rows = u"1\tAnn\tplain\r\n3\tCid\t\"tab\there\"\r\n4\tDee\t\"line\r\nbreak\"\r\n"
                         "5\tEve\t\"say \"\"hi\"\"\"\r\n"_qs;
    QTest::newRow("field names, tabs") << 0 << 0 << false << 0 << QList<bool>{}
                                       << u"ID\tNAME\tNOTE\r\n"_qs + rows << 0;
    QTest::newRow("no heading") << 2 << 0 << false << 0 << QList<bool>{} << rows << 0;
    QTest::newRow("comments of the column grid")
        << 1 << 0 << false << 0 << QList<bool>{}
        << QString::fromUtf8("番号\tNAME\t備考\r\n") + rows << 0;
    QTest::newRow("commas") << 0 << 1 << false << 0 << QList<bool>{}
                            << u"ID,NAME,NOTE\r\n1,Ann,plain\r\n3,Cid,\"tab\there\"\r\n"
                               "4,Dee,\"line\r\nbreak\"\r\n5,Eve,\"say \"\"hi\"\"\"\r\n"_qs
                            << 1;
    QTest::newRow("dialog: heading checked over PasteTitle 2 gives names")
        << 2 << 0 << true << int(IDYES) << QList<bool>{true, false}
        << u"ID\tNAME\tNOTE\r\n"_qs + rows << 0;
    QTest::newRow("dialog: comma checked is stored")
        << 2 << 0 << true << int(IDYES) << QList<bool>{false, true}
        << u"1,Ann,plain\r\n3,Cid,\"tab\there\"\r\n4,Dee,\"line\r\nbreak\"\r\n"
           "5,Eve,\"say \"\"hi\"\"\"\r\n"_qs
        << 1;
    QTest::newRow("dialog: No copies nothing")
        << 0 << 0 << true << int(IDNO) << QList<bool>{true, true} << u"untouched"_qs << 0;
}

void TestFraDataExport::clipboardText()
{
    QFETCH(int, pasteTitle);
    QFETCH(int, pasteColumn);
    QFETCH(bool, dialog);
    QFETCH(int, answer);
    QFETCH(QList<bool>, boxes);
    QFETCH(QString, expected);
    QFETCH(int, storedColumn);
    TvnOption &o = Settings().Option;
    o.PasteTitle = quint8(pasteTitle);
    o.PasteColumn = pasteColumn;
    o.PasteDialog = dialog;
    QStringList asked;
    vn::ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        asked << r.text;
        if (r.checkCaptions.isEmpty())
            return MessageBoxAnswer{IDOK, {}};
        return MessageBoxAnswer{answer, std::vector<bool>(boxes.begin(), boxes.end())};
    });
    TestHost host{TDataHostKind::ViewEditor};
    TvnStringGrid grid;
    grid.SetRowCount(4);
    grid.SetColCount(6);
    grid.SetCells(0, 1, u"ID"_qs);
    grid.SetCells(5, 1, QString::fromUtf8("番号"));
    grid.SetCells(0, 3, u"NOTE"_qs);
    grid.SetCells(5, 3, QString::fromUtf8("備考"));
    host.grid = &grid;
    host.open(QLatin1String(kSql));
    QGuiApplication::clipboard()->setText(u"untouched"_qs);
    host.frame->btnCopy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(o.PasteColumn, storedColumn);
    if (dialog)
        QCOMPARE(asked.first(), QString::fromUtf8("結果をクリップボードにコピーしますか？"));
    if (answer != IDNO)
        QCOMPARE(asked.last(), QString::fromUtf8("クリップボードに出力しました。"));
    QVERIFY(!host.frame->qryData->ControlsDisabled());
    host.grid = nullptr;
}

void TestFraDataExport::clipboardLeavesOutHiddenAndLobColumns()
{
    fratest::server().exec(u"DELETE FROM DOCS"_qs);
    fratest::server().exec(u"INSERT INTO DOCS VALUES (7, HEXTORAW('0102'), 'clob text')"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::TableEditor};
    host.open(u"SELECT ID, B, C, ROWID FROM DOCS"_qs, u"SCOTT.DOCS"_qs);
    host.frame->btnCopy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"ID\tB\tC\r\n7\t\t\r\n"_qs);
}

QString TestFraDataExport::runExcel(TestHost &host, const std::function<void(TfrmXlsSQL *)> &fill)
{
    QString file;
    whenModal([&](QDialog *d) {
        auto *x = qobject_cast<TfrmXlsSQL *>(d);
        QVERIFY(x);
        if (fill)
            fill(x);
        file = x->txtFileName->text();
        x->btnOk->click();
    });
    host.frame->btnExcel->click();
    return file;
}

void TestFraDataExport::verticalWorkbookFromAStartCell()
{
    fratest::server().exec(u"UPDATE DEMO SET NAME = '007' WHERE ID = 2"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::SQLWindow};
    host.open(u"SELECT ID, NAME, NOTE, AMT FROM DEMO ORDER BY ID"_qs, u"SQL"_qs);
    const QString file = runExcel(host, [](TfrmXlsSQL *x) {
        x->cmbColumn->setCurrentIndex(1); // B
        x->txtRow->setText(u"3"_qs);
        x->txtSheetName->setText(QString::fromUtf8("結果"));
    });
    QCOMPARE(QFileInfo(file).fileName(), u"SQL.xlsx"_qs);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QCOMPARE(m_messages->texts.last(), QString::fromUtf8("ファイルに出力しました。"));
    const QJsonObject sheet = sheetOf(DumpWorkbook(file), QString::fromUtf8("結果"));
    QVERIFY(!sheet.isEmpty());
    QCOMPARE(cell(sheet, "B3").value(u"v"_qs).toString(), u"ID"_qs);
    QCOMPARE(cell(sheet, "E3").value(u"v"_qs).toString(), u"AMT"_qs);
    QCOMPARE(cell(sheet, "B4").value(u"v"_qs).toDouble(), 1.0);
    QCOMPARE(cell(sheet, "C4").value(u"v"_qs).toString(), u"Ann"_qs);
    // A text column keeps a number-like value as text.
    QCOMPARE(cell(sheet, "C5").value(u"t"_qs).toString(), u"s"_qs);
    QCOMPARE(cell(sheet, "C5").value(u"v"_qs).toString(), u"007"_qs);
    QCOMPARE(cell(sheet, "D6").value(u"v"_qs).toString(), u"tab\there"_qs);
    QCOMPARE(cell(sheet, "D7").value(u"v"_qs).toString(), u"line\r\nbreak"_qs);
    QCOMPARE(cell(sheet, "D8").value(u"v"_qs).toString(), u"say \"hi\""_qs);
    QCOMPARE(cell(sheet, "E8").value(u"v"_qs).toDouble(), 50.0);
    QVERIFY(!sheet.value(u"cells"_qs).toObject().contains(u"B9"_qs));
    QVERIFY(sheet.value(u"widths"_qs).toObject().contains(u"C"_qs));
    // The choices are kept, and the next default name does not overwrite.
    QCOMPARE(Settings().Option.ExcelLeft, 1);
    QCOMPARE(Settings().Option.ExcelTop, 2);
    const QString second = runExcel(host);
    QCOMPARE(QFileInfo(second).fileName(), u"SQL01.xlsx"_qs);
}

void TestFraDataExport::horizontalWorkbook()
{
    Settings().Option.ExcelMode = 1;
    TestHost host{TDataHostKind::SQLWindow};
    host.open(u"SELECT ID, NAME FROM DEMO WHERE ID <= 3 ORDER BY ID"_qs, u"SQL"_qs);
    const QString file = runExcel(host, [](TfrmXlsSQL *x) { x->titles->button(0)->setChecked(true); });
    const QJsonObject book = DumpWorkbook(file);
    const QJsonObject sheet = book.value(u"sheets"_qs).toArray().first().toObject();
    QCOMPARE(cell(sheet, "A1").value(u"v"_qs).toString(), u"ID"_qs);
    QCOMPARE(cell(sheet, "A2").value(u"v"_qs).toString(), u"NAME"_qs);
    QCOMPARE(cell(sheet, "B1").value(u"v"_qs).toDouble(), 1.0);
    QCOMPARE(cell(sheet, "D2").value(u"v"_qs).toString(), u"Cid"_qs);
    QVERIFY(!sheet.value(u"cells"_qs).toObject().contains(u"E1"_qs));
    QCOMPARE(sheet.value(u"widths"_qs).toObject().value(u"A"_qs).toDouble(), 20.0);
}

void TestFraDataExport::templateKeepsItsFormatting()
{
    const QString form = m_dir.filePath(u"form.xlsx"_qs);
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3), {QString::fromUtf8(XLSX_CHECK), u"template"_qs, form});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    TestHost host{TDataHostKind::SQLWindow};
    host.open(u"SELECT ID, NAME, NOTE FROM DEMO WHERE ID <= 2 ORDER BY ID"_qs, u"SQL"_qs);
    const QString file = runExcel(host, [&](TfrmXlsSQL *x) {
        x->txtFormFile->setText(form);
        x->txtSheetName->setText(QString::fromUtf8("データ"));
        x->txtRow->setText(u"2"_qs);
        x->titles->button(2)->setChecked(true);
    });
    const QJsonObject book = DumpWorkbook(file);
    const QJsonObject data = sheetOf(book, QString::fromUtf8("データ"));
    // The data went into the formatted cells, which keep their fill.
    QCOMPARE(cell(data, "A2").value(u"v"_qs).toDouble(), 1.0);
    QCOMPARE(cell(data, "A2").value(u"fill"_qs).toString(), u"FFEEEEEE"_qs);
    QCOMPARE(cell(data, "B3").value(u"v"_qs).toString(), u"Ben"_qs);
    // The titles of the template and its other sheets are as they were.
    QCOMPARE(cell(data, "A1").value(u"v"_qs).toString(), QString::fromUtf8("列名"));
    QVERIFY(cell(data, "A1").value(u"bold"_qs).toBool());
    const QJsonObject cover = sheetOf(book, QString::fromUtf8("表紙"));
    QVERIFY(cell(cover, "A1").value(u"bold"_qs).toBool());
    QCOMPARE(cover.value(u"merged"_qs).toArray().first().toString(), u"A1:C1"_qs);
    QCOMPARE(sheetOf(book, QString::fromUtf8("設定")).value(u"state"_qs).toString(), u"hidden"_qs);
    QVERIFY(QFile::exists(form));
}

void TestFraDataExport::columnLimit_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("written");
    QTest::newRow("300 fields to .xls") << ".XLS" << 0 << 300 << false;
    QTest::newRow("300 fields to .xlsx") << ".XLSX" << 0 << 300 << true;
    QTest::newRow("255 records across to .xls") << ".XLS" << 1 << 255 << true;
    QTest::newRow("256 records across to .xls") << ".XLS" << 1 << 256 << false;
}

void TestFraDataExport::columnLimit()
{
    QFETCH(QString, ext);
    QFETCH(int, mode);
    QFETCH(int, count);
    QFETCH(bool, written);
    Settings().Option.ExcelExt = ext;
    Settings().Option.ExcelMode = mode;
    QString sql;
    if (mode == 0) {
        QStringList cols;
        for (int i = 1; i <= count; ++i)
            cols << u"%1 C%1"_qs.arg(i);
        sql = u"SELECT "_qs + cols.join(u", "_qs) + u" FROM DUAL"_qs;
    } else {
        sql = u"SELECT N FROM NUMS WHERE N <= %1 ORDER BY N"_qs.arg(count);
    }
    TestHost host{TDataHostKind::SQLWindow};
    host.open(sql, u"LIMIT"_qs);
    const QString file = runExcel(host);
    QCOMPARE(QFile::exists(file), written);
    const QString refusal = QString::fromUtf8("Excelの最大列数を超えているため、出力できません。");
    QCOMPARE(m_messages->texts.contains(refusal), !written);
    if (written)
        QFile::remove(file);
}

void TestFraDataExport::reReadBeforeTheOutput()
{
    Settings().Option.ExcelDialog = true;
    const QString target = m_dir.filePath(u"reread.xlsx"_qs);
    vn::ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) { return target; });
    // A closed query: the host reads again ($8002 for an editor).
    TestHost host{TDataHostKind::TableEditor};
    host.open(u"SELECT ID, NAME, ROWID FROM DEMO"_qs, u"SCOTT.DEMO"_qs);
    host.frame->qryData->Close();
    host.frame->btnExcel->click();
    QCOMPARE(host.reloads, 1);
    QVERIFY(QFile::exists(target));
    QFile::remove(target);
    // The SQL window runs its text again when the setting asks for it.
    Settings().Option.ExcelRefresh = true;
    TestHost sql{TDataHostKind::SQLWindow};
    sql.open(u"SELECT ID FROM DEMO"_qs, u"SQL"_qs);
    sql.frame->btnExcel->click();
    QCOMPARE(sql.reruns, 1);
    QVERIFY(QFile::exists(target));
    QFile::remove(target);
    // A host that has nothing to show.
    Settings().Option.ExcelRefresh = false;
    TestHost other{TDataHostKind::Other};
    other.frame->SetHost(nullptr);
    other.frame->SetSQL(u"SELECT ID FROM DEMO"_qs);
    other.frame->btnExcel->click();
    QCOMPARE(m_messages->texts.last(), QString::fromUtf8("SQL が結果を返しませんでした。"));
    QVERIFY(!QFile::exists(target));
}

void TestFraDataExport::optionsDialogChecks_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("accepted");
    const QString range = QString::fromUtf8("行は 1 ～ 65536 の範囲で指定して下さい。");
    QTest::newRow("row 0") << "0" << "" << false << range << false;
    QTest::newRow("row 65537") << "65537" << "" << false << range << false;
    QTest::newRow("row not a number") << "x" << "" << false << range << false;
    QTest::newRow("row 65536") << "65536" << "" << false << "" << true;
    QTest::newRow("missing template") << "1" << "nofile.xlsx" << false << "nofile.xlsx"
                                      << false;
    QTest::newRow("existing file, answered No") << "1" << "" << true << "上書きしますか？" << false;
}

void TestFraDataExport::optionsDialogChecks()
{
    QFETCH(QString, row);
    QFETCH(QString, form);
    QFETCH(bool, existing);
    QFETCH(QString, message);
    QFETCH(bool, accepted);
    m_messages->button = IDNO;
    TfrmXlsSQL dialog;
    const QString file = m_dir.filePath(u"exists.xlsx"_qs);
    if (existing) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    dialog.txtFileName->setText(existing ? file : m_dir.filePath(u"new.xlsx"_qs));
    dialog.txtRow->setText(row);
    dialog.txtFormFile->setText(form.isEmpty() ? QString() : m_dir.filePath(form));
    dialog.show();
    dialog.btnOk->click();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    if (message.isEmpty())
        QVERIFY(m_messages->texts.isEmpty());
    else
        QVERIFY2(m_messages->texts.size() == 1 && m_messages->texts.first().contains(message),
                 qPrintable(m_messages->texts.join(u'|')));
    QFile::remove(file);
}

void TestFraDataExport::optionsDialogStoresTheChoices()
{
    TvnOption &o = Settings().Option;
    o.ExcelSheet = u"S"_qs;
    o.ExcelMode = 1;
    o.ExcelTitle = 1;
    o.ExcelRefresh = true;
    o.ExcelTop = 4;
    o.ExcelLeft = 27;
    TfrmXlsSQL dialog;
    QCOMPARE(dialog.txtSheetName->text(), u"S"_qs);
    QCOMPARE(dialog.directions->checkedId(), 1);
    QCOMPARE(dialog.titles->checkedId(), 1);
    QVERIFY(dialog.chkRefresh->isChecked());
    QCOMPARE(dialog.txtRow->text(), u"5"_qs);
    QCOMPARE(dialog.cmbColumn->currentText(), u"AB"_qs);
    QCOMPARE(dialog.cmbColumn->count(), 256);
    QCOMPARE(dialog.cmbColumn->itemText(255), u"IV"_qs);
    // The file button adds the extension a name lacks.
    auto saved = TfrmXlsSQL::FileNameProvider();
    TfrmXlsSQL::FileNameProvider() = [](bool, const QString &start, const QString &) {
        return start + u"/out"_qs;
    };
    dialog.txtFileName->setText(m_dir.path() + u"/"_qs);
    dialog.btnSaveFile->click();
    TfrmXlsSQL::FileNameProvider() = saved;
    QCOMPARE(dialog.txtFileName->text(), m_dir.path() + u"/out.xlsx"_qs);
    dialog.directions->button(0)->setChecked(true);
    dialog.titles->button(2)->setChecked(true);
    dialog.chkRefresh->setChecked(false);
    dialog.cmbColumn->setCurrentIndex(2);
    dialog.txtRow->setText(u"10"_qs);
    dialog.txtSheetName->setText(u"T"_qs);
    dialog.btnOk->click();
    QCOMPARE(o.ExcelMode, 0);
    QCOMPARE(int(o.ExcelTitle), 2);
    QVERIFY(!o.ExcelRefresh);
    QCOMPARE(o.ExcelLeft, 2);
    QCOMPARE(o.ExcelTop, 9);
    QCOMPARE(o.ExcelSheet, u"T"_qs);
    dialog.resize(dialog.sizeHint());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                               QStringLiteral("/tst_frmxlssql.png")));
}


// NUMBER values of up to 40 digits, the extremes of the range and Oracle's
// scientific form read back as the server gives them through the grid's copy,
// the clipboard export and the workbook (as text where a cell's double would
// lose digits).
void TestFraDataExport::numbersReachTheUserWhole()
{
    const struct {
        const char *expr;
        QString text;
        bool cellNumber; // the workbook holds it as a number
    } cases[] = {
        {"1/30", u".0333333333333333333333333333333333333333"_qs, false},
        {"1/3", u".3333333333333333333333333333333333333333"_qs, false},
        {"2/3*1000", u"666.666666666666666666666666666666666667"_qs, false},
        {"1e-130", u"1E-130"_qs, false},
        {"9.999999999999999999999999999999999999999e125",
         u"9.999999999999999999999999999999999999999E+125"_qs, false},
        {"-1/3*1e-20", u"-.000000000000000000003333333333333333333333333333333333333333"_qs, false},
        {"-1e-62", u"-."_qs + QString(61, u'0') + u"1"_qs, true},
        {"12345678901234567890123456789012345678", u"12345678901234567890123456789012345678"_qs, false},
        {"18446744073709551616", u"18446744073709551616"_qs, false},
        {"-12.25", u"-12.25"_qs, true},
        {"0.5", u".5"_qs, true},
    };
    server().exec(u"CREATE TABLE NUMTEXT (K NUMBER, X NUMBER)"_qs);
    int k = 0;
    for (const auto &c : cases)
        server().exec(u"INSERT INTO NUMTEXT VALUES (%1, %2)"_qs.arg(++k).arg(QLatin1String(c.expr)));
    server().exec(u"COMMIT"_qs);
    QString lines;
    for (const auto &c : cases)
        lines += c.text + u"\r\n"_qs;

    TestHost host{TDataHostKind::SQLWindow};
    host.open(u"SELECT X FROM NUMTEXT ORDER BY K"_qs, u"NUMTEXT"_qs);
    QVERIFY(host.frame->qryData->Active());
    // The grid's own copy of every row.
    TvnCustomDBGrid *grid = host.frame->grdData1;
    grid->SelectAll();
    grid->CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    // The result export to the clipboard, without a heading.
    Settings().Option.PasteTitle = 2;
    host.frame->btnCopy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    // The workbook.
    const QString file = runExcel(host, [](TfrmXlsSQL *x) { x->titles->button(2)->setChecked(true); });
    const QJsonObject sheet = DumpWorkbook(file).value(u"sheets"_qs).toArray().first().toObject();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QByteArray ref = "A" + QByteArray::number(i + 1);
        const QJsonValue v = cell(sheet, ref.constData()).value(u"v"_qs);
        if (cases[i].cellNumber)
            QCOMPARE(v.toDouble(), cases[i].text.toDouble());
        else
            QCOMPARE(v.toString(), cases[i].text);
    }
    server().exec(u"DROP TABLE NUMTEXT"_qs);
}

// TIMESTAMP values go to the workbook as text whole: the fraction to the
// column's precision, a zoned value's zone, in the options' date and time
// format as the logon gives the session; each cell equals what a second
// session reads of the value.
void TestFraDataExport::timestampsReachTheWorkbookWhole()
{
    server().exec(u"CREATE TABLE TSTEXT (K NUMBER, TS TIMESTAMP(6), TZ TIMESTAMP(3) WITH TIME "
                  "ZONE, T0 TIMESTAMP(0), TL TIMESTAMP(2) WITH LOCAL TIME ZONE)"_qs);
    server().exec(u"INSERT INTO TSTEXT VALUES (1, TIMESTAMP '2024-02-29 13:14:15.123456', "
                  "TIMESTAMP '2024-02-29 13:14:15.5 +09:30', TIMESTAMP '2024-02-29 13:14:15', "
                  "TIMESTAMP '2024-02-29 13:14:15.25 +00:00')"_qs);
    server().exec(u"INSERT INTO TSTEXT VALUES (2, TIMESTAMP '0099-01-02 03:04:05.000009', "
                  "TIMESTAMP '2024-07-01 00:00:00.001 -03:00', NULL, NULL)"_qs);
    server().exec(u"COMMIT"_qs);
    // the frame's session as the logon leaves it
    for (const QString &sql : SessionTimestampFormatSQL(u"yyyy/MM/dd"_qs, u"HH:mm:ss"_qs))
        server().exec(sql);
    auto restore = qScopeGuard([&] {
        server().exec(u"ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'DD-MON-RR HH.MI.SSXFF AM'"_qs);
        server().exec(
            u"ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'DD-MON-RR HH.MI.SSXFF AM TZR'"_qs);
        server().exec(u"DROP TABLE TSTEXT"_qs);
    });
    TestHost host{TDataHostKind::SQLWindow};
    host.open(u"SELECT TS, TZ, T0, TL FROM TSTEXT ORDER BY K"_qs, u"TSTEXT"_qs);
    QVERIFY(host.frame->qryData->Active());
    const QStringList held = server().column(
        u"SELECT TO_CHAR(TS, 'YYYY/MM/DD HH24:MI:SS.FF6') || '|' || "
        "TO_CHAR(TZ, 'YYYY/MM/DD HH24:MI:SS.FF3 TZH:TZM') || '|' || "
        "TO_CHAR(T0, 'YYYY/MM/DD HH24:MI:SS') || '|' || "
        "TO_CHAR(TL, 'YYYY/MM/DD HH24:MI:SS.FF2') FROM TSTEXT ORDER BY K"_qs);
    // (a local time zone value in the sessions' own zone, which both share)
    QCOMPARE(held.size(), 2);
    QVERIFY2(held[0].startsWith(u"2024/02/29 13:14:15.123456|2024/02/29 13:14:15.500 +09:30|"
                                "2024/02/29 13:14:15|"_qs),
             qPrintable(held[0]));
    QVERIFY2(held[0].endsWith(u".25"_qs), qPrintable(held[0]));
    QCOMPARE(held[1], u"0099/01/02 03:04:05.000009|2024/07/01 00:00:00.001 -03:00||"_qs);
    const QString file =
        runExcel(host, [](TfrmXlsSQL *x) { x->titles->button(2)->setChecked(true); });
    const QJsonObject sheet = DumpWorkbook(file).value(u"sheets"_qs).toArray().first().toObject();
    for (int r = 0; r < held.size(); ++r) {
        const QStringList values = held[r].split(u'|');
        for (int c = 0; c < values.size(); ++c) {
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
            const QJsonValue v = cell(sheet, ref.constData()).value(u"v"_qs);
            if (values[c].isEmpty())
                QVERIFY2(v.isNull() || v.toString().isEmpty(), ref.constData());
            else
                QCOMPARE(v.toString(), values[c]);
        }
    }
}

void TestFraDataExport::specialNumbersReachTheUserAsTheServerWritesThem_data()
{
    QTest::addColumn<QString>("numericCharacters");
    QTest::newRow("point") << ".,";
    QTest::newRow("comma") << ",.";
}

// Binary floats' special values, the ends of each type's range and NUMBER's
// ends, under either decimal character of the session: the grid, the record
// per column grid, both copies and the workbook show each as the server
// writes it with a point, never a decimal character put into a word.
void TestFraDataExport::specialNumbersReachTheUserAsTheServerWritesThem()
{
    QFETCH(QString, numericCharacters);
    const struct {
        const char *bd, *bf, *n;
        const char *shown[3];
    } rows[] = {
        {"TO_BINARY_DOUBLE('NaN')", "TO_BINARY_FLOAT('NaN')", "1.5", {"Nan", "Nan", "1.5"}},
        {"TO_BINARY_DOUBLE('Inf')", "TO_BINARY_FLOAT('Inf')",
         "9.999999999999999999999999999999999999999e125",
         {"Inf", "Inf", "9.999999999999999999999999999999999999999E+125"}},
        {"TO_BINARY_DOUBLE('-Inf')", "TO_BINARY_FLOAT('-Inf')",
         "-9.999999999999999999999999999999999999999e125",
         {"-Inf", "-Inf", "-9.999999999999999999999999999999999999999E+125"}},
        {"TO_BINARY_DOUBLE('-0')", "TO_BINARY_FLOAT('-0')", "1e-130", {"0", "0", "1E-130"}},
        {"1.7976931348623157E+308d", "3.40282347E+38f", "-1e-130",
         {"1.7976931348623157E+308", "3.40282346638529e+38", "-1E-130"}},
        {"-4.9E-324d", "1.4E-45f", "-0.5", {"-5.0E-324", "1.40129846432482e-45", "-.5"}},
        {"2.2250738585072014E-308d", "-1.17549435E-38f", "0",
         {"2.2250738585072014E-308", "-1.17549435082229e-38", "0"}},
    };
    server().exec(u"CREATE TABLE SPECIALS (K NUMBER, BD BINARY_DOUBLE, BF BINARY_FLOAT, N NUMBER)"_qs);
    const auto drop = qScopeGuard([] {
        server().exec(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'"_qs);
        server().exec(u"DROP TABLE SPECIALS"_qs);
    });
    int k = 0;
    QString lines;
    QStringList cells;
    for (const auto &r : rows) {
        server().exec(u"INSERT INTO SPECIALS VALUES (%1, %2, %3, %4)"_qs.arg(++k).arg(
            QLatin1String(r.bd), QLatin1String(r.bf), QLatin1String(r.n)));
        QStringList shown;
        for (const char *text : r.shown)
            shown << QLatin1String(text);
        lines += shown.join(u'\t') + u"\r\n"_qs;
        cells << shown;
    }
    server().exec(u"COMMIT"_qs);
    server().exec(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '%1'"_qs.arg(numericCharacters));

    TestHost host{TDataHostKind::SQLWindow};
    host.resize(1200, 400);
    host.show();
    host.open(u"SELECT BD, BF, N FROM SPECIALS ORDER BY K"_qs, u"SPECIALS"_qs);
    TfraData *f = host.frame;
    QVERIFY(f->qryData->Active());
    // What each grid paints: every value as a cell of its own.
    for (TvnCustomDBGrid *grid : {static_cast<TvnCustomDBGrid *>(f->grdData1),
                                  static_cast<TvnCustomDBGrid *>(f->grdData2)}) {
        if (!grid->isVisible())
            f->btnGridTypeClick();
        QVERIFY(grid->isVisible());
        grid->resize(1100, 300);
        const QStringList painted = vn::test::PaintedTexts(grid->viewport());
        for (const QString &text : std::as_const(cells))
            QVERIFY2(painted.contains(text), qPrintable(text + u" not in "_qs + painted.join(u'|')));
    }
    f->btnGridTypeClick();
    // The grid's own copy and the frame's.
    f->grdData1->SelectAll();
    f->grdData1->CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    Settings().Option.PasteTitle = 2;
    f->btnCopy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    // The workbook: a plain decimal as a number, every other value as its
    // text.
    const QString file = runExcel(host, [](TfrmXlsSQL *x) { x->titles->button(2)->setChecked(true); });
    const QJsonObject sheet = DumpWorkbook(file).value(u"sheets"_qs).toArray().first().toObject();
    const QRegularExpression plain(u"^-?[0-9]*\\.?[0-9]+$"_qs);
    for (int i = 0; i < cells.size(); ++i) {
        const QByteArray ref = QByteArray(1, char('A' + i % 3)) + QByteArray::number(i / 3 + 1);
        const QJsonValue v = cell(sheet, ref.constData()).value(u"v"_qs);
        if (plain.match(cells[i]).hasMatch())
            QCOMPARE(v.toDouble(), cells[i].toDouble());
        else
            QCOMPARE(v.toString(), cells[i]);
    }
}

QTEST_MAIN(TestFraDataExport)
#include "tst_fradata_export.moc"
