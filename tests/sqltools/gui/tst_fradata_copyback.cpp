// The result frame's and the grid's copies taken back in: values holding
// the separator, double quotes, line breaks (CR LF among them) and blanks at
// their ends, copied with commas and with tabs, with and without the
// heading, the whole result and a selection of records; the comma copy
// loaded by the home's sqlldr, every copy read by Python's csv module, the
// workbook output read by openpyxl. Each value equals what a second session
// reads of the source.
#include "frafixture.h"

#include "sqltools/fxlssql.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "../../controls/gui/modalscript.h"
#include "../../platform/workbook/xlsxdump.h"

using namespace vn;
using namespace fratest;

namespace
{

// A database in a file, which the home's sqlldr opens too.
const char *const kCopyAlias = "VNCOPYBACK";
const QString kCopyDb = QStringLiteral("COPYBACKDB");
const QString kReaderDb = QStringLiteral("COPYBACKREADER");

// The source rows: ID, A VARCHAR2, B NVARCHAR2, N NUMBER. Rows 1 to 6 hold
// no CR LF (which ends the loader's records too); rows 7 and 8 do.
const char *const kSourceRows[] = {
    "1, 'a,b', '007', 1",
    "2, 'say ' || CHR(34) || 'hi' || CHR(34), CHR(34), -12.25",
    "3, 'line' || CHR(10) || 'break', ' lead', 12345678901234567890123456789012345678",
    "4, 'tab' || CHR(9) || 'here', 'trail ', .5",
    "5, '東京,大阪', NULL, NULL",
    "6, 'cr' || CHR(13) || 'only', 'x;y ''q''', 0",
    "7, 'crlf' || CHR(13) || CHR(10) || 'kept', 'a' || CHR(13) || CHR(10) || CHR(13) || CHR(10) || 'b', 7",
    "8, CHR(13) || CHR(10), CHR(10) || CHR(13), 8",
};

// Python's csv module: the rows of a tabular text.
QList<QStringList> csvRows(const QString &text, QChar separator)
{
    static const char *const script = "import csv, io, json, sys\n"
                                      "text = sys.stdin.buffer.read().decode('utf-8')\n"
                                      "rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[1]))\n"
                                      "json.dump(rows, sys.stdout, ensure_ascii=False)\n";
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3), {u"-c"_qs, QString::fromLatin1(script), QString(separator)});
    p.waitForStarted();
    p.write(text.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("csv: %s", p.readAllStandardError().constData());
    QList<QStringList> out;
    for (const QJsonValue row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList values;
        for (const QJsonValue v : row.toArray())
            values << v.toString();
        out << values;
    }
    return out;
}

QString rowsText(const QList<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &r : rows)
        lines << r.join(u" | "_qs).replace(u'\r', u"\\r"_qs).replace(u'\n', u"\\n"_qs);
    return lines.join(u'\n');
}

} // namespace

class TestFraDataCopyBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void resultCopiesReadBackWhole_data();
    void resultCopiesReadBackWhole();
    void gridCopiesReadBackWhole();
    void copyLoadsBackThroughTheLoader_data();
    void copyLoadsBackThroughTheLoader();
    void workbookKeepsLineBreaksAsStored();

private:
    void exec(const QString &sql);
    // Rows as the second session reads them: NULL as "".
    QList<QStringList> read(const QString &sql);
    QList<QStringList> source(const QString &where);
    // Loads `text` into SCOTT.COPYDST through the home's sqlldr: its exit
    // code, and the log.
    std::pair<int, QString> load(const QString &text, const QString &fields);
    QList<QStringList> heldRows(const QString &table, const QString &where);
    void openResult(TestHost &host, const QString &where);

    std::unique_ptr<TvnOraDatabase> m_db, m_reader;
    std::unique_ptr<maintest::RecordedMessages> m_messages;
    maintest::ControlFn m_control = nullptr;
    QTemporaryDir m_dir;
};

void TestFraDataCopyBack::initTestCase()
{
    QTemporaryDir &folders = maintest::PrepareFolders();
    Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
    m_control = maintest::LoadSimulator();
    const QString sim = folders.path() + u"/sim"_qs;
    QDir().mkpath(sim);
    maintest::Control(m_control, std::string("instance.create alias=") + kCopyAlias + " profile=10.2.0.4 file=" +
                                     (sim + u"/vncopyback.db"_qs).toStdString());
    for (const char *s : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO scott",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx"})
        maintest::Control(m_control, std::string("exec alias=") + kCopyAlias + " user=SYS sql=\"" + s + "\"");
    const auto open = [](const QString &name, const QString &user, const QString &password) {
        auto db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(name);
        db->SetServerName(QLatin1String(kCopyAlias));
        db->SetUserName(user);
        db->SetPassword(password);
        db->SilentMode = true;
        db->Open();
        return db;
    };
    m_db = open(kCopyDb, u"SCOTT"_qs, u"tiger"_qs);
    m_reader = open(kReaderDb, u"SYSTEMX"_qs, u"manager"_qs);
    exec(u"CREATE TABLE COPYSRC (ID NUMBER, A VARCHAR2(100), B NVARCHAR2(100), N NUMBER)"_qs);
    exec(u"CREATE TABLE COPYDST (ID NUMBER, A VARCHAR2(100), B NVARCHAR2(100), N NUMBER)"_qs);
    for (const char *row : kSourceRows)
        exec(u"INSERT INTO COPYSRC VALUES ("_qs + QString::fromUtf8(row) + u')');
    exec(u"INSERT INTO COPYSRC VALUES (9, 'plain text', 'ｶﾅ', 3)"_qs);
    exec(u"COMMIT"_qs);
}

void TestFraDataCopyBack::cleanupTestCase()
{
    m_reader.reset();
    m_db.reset();
}

void TestFraDataCopyBack::init()
{
    m_messages = std::make_unique<maintest::RecordedMessages>();
    TvnOption &o = Settings().Option;
    o.PasteTitle = 0;
    o.PasteColumn = 0;
    o.PasteDialog = false;
    o.ExcelDialog = false;
    o.ExcelExt = u".XLSX"_qs;
    o.ExcelDir = m_dir.path() + u'/';
    o.ExcelMode = 0;
    o.ExcelTitle = 0;
    o.ExcelRefresh = false;
    o.ExcelTop = 0;
    o.ExcelLeft = 0;
    exec(u"DELETE FROM COPYDST"_qs);
    exec(u"COMMIT"_qs);
}

void TestFraDataCopyBack::cleanup()
{
    m_messages.reset();
}

void TestFraDataCopyBack::exec(const QString &sql)
{
    m_db->ExecSQL(sql);
}

QList<QStringList> TestFraDataCopyBack::read(const QString &sql)
{
    TvnOraQuery q;
    q.SetDatabaseName(kReaderDb);
    q.SetSQLText(sql);
    q.Open();
    QList<QStringList> out;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << q.Fields()[i]->AsString();
        out << row;
    }
    return out;
}

QList<QStringList> TestFraDataCopyBack::source(const QString &where)
{
    return read(u"SELECT ID, A, B, N FROM SCOTT.COPYSRC WHERE "_qs + where + u" ORDER BY ID"_qs);
}

QList<QStringList> TestFraDataCopyBack::heldRows(const QString &table, const QString &where)
{
    // Every byte of the texts; a NULL apart from an empty text.
    return read(u"SELECT ID, NVL(RAWTOHEX(UTL_RAW.CAST_TO_RAW(A)), '<null>'), "
                "NVL(RAWTOHEX(UTL_RAW.CAST_TO_RAW(TO_CHAR(B))), '<null>'), NVL(TO_CHAR(N), '<null>') "
                "FROM SCOTT.%1 WHERE %2 ORDER BY ID"_qs.arg(table, where));
}

void TestFraDataCopyBack::openResult(TestHost &host, const QString &where)
{
    host.frame->qryData->SetDatabaseName(kCopyDb);
    host.open(u"SELECT ID, A, B, N FROM COPYSRC WHERE "_qs + where + u" ORDER BY ID"_qs, u"COPYSRC"_qs);
}

std::pair<int, QString> TestFraDataCopyBack::load(const QString &text, const QString &fields)
{
    static int n = 0;
    ++n;
    const QString data = m_dir.filePath(u"copy%1.txt"_qs.arg(n));
    const QString control = m_dir.filePath(u"copy%1.ctl"_qs.arg(n));
    const QString log = m_dir.filePath(u"copy%1.log"_qs.arg(n));
    {
        QFile f(data);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        QFile c(control);
        c.open(QIODevice::WriteOnly);
        // The copy's records end in CR LF; a lone LF or CR is a value's.
        c.write((u"LOAD DATA\nINFILE '"_qs + data + u"' \"str '\\r\\n'\"\nAPPEND INTO TABLE COPYDST\n"_qs + fields +
                 u"\nTRAILING NULLCOLS\n(ID, A CHAR(100), B CHAR(100), N)\n"_qs)
                    .toUtf8());
    }
    QProcess p;
    p.start(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/sqlldr"_qs,
            {u"scott/tiger@"_qs + QLatin1String(kCopyAlias), u"control="_qs + control, u"log="_qs + log});
    p.waitForStarted();
    p.closeWriteChannel();
    p.waitForFinished(-1);
    QFile l(log);
    l.open(QIODevice::ReadOnly);
    return {p.exitCode(), QString::fromUtf8(l.readAll())};
}

void TestFraDataCopyBack::resultCopiesReadBackWhole_data()
{
    QTest::addColumn<int>("pasteColumn");
    QTest::addColumn<int>("pasteTitle");
    QTest::newRow("commas, field names") << 1 << 0;
    QTest::newRow("commas, no heading") << 1 << 2;
    QTest::newRow("tabs, field names") << 0 << 0;
    QTest::newRow("tabs, no heading") << 0 << 2;
}

void TestFraDataCopyBack::resultCopiesReadBackWhole()
{
    QFETCH(int, pasteColumn);
    QFETCH(int, pasteTitle);
    Settings().Option.PasteColumn = pasteColumn;
    Settings().Option.PasteTitle = quint8(pasteTitle);
    TestHost host{TDataHostKind::SQLWindow};
    openResult(host, u"1 = 1"_qs);
    QVERIFY(host.frame->qryData->Active());
    host.frame->btnCopy->click();
    const QString text = QGuiApplication::clipboard()->text();
    QList<QStringList> expected = source(u"1 = 1"_qs);
    if (pasteTitle == 0)
        expected.prepend({u"ID"_qs, u"A"_qs, u"B"_qs, u"N"_qs});
    const QList<QStringList> read = csvRows(text, pasteColumn == 1 ? u',' : u'\t');
    QVERIFY2(read == expected, qPrintable(u"read:\n"_qs + rowsText(read) + u"\nheld:\n"_qs + rowsText(expected)));
}

void TestFraDataCopyBack::gridCopiesReadBackWhole()
{
    TestHost host{TDataHostKind::SQLWindow};
    openResult(host, u"1 = 1"_qs);
    TvnCustomDBGrid *grid = host.frame->grdData1;
    // Every record.
    grid->SelectAll();
    grid->CopyToClipboard();
    QList<QStringList> read = csvRows(QGuiApplication::clipboard()->text(), u'\t');
    QList<QStringList> held = source(u"1 = 1"_qs);
    QVERIFY2(read == held, qPrintable(u"read:\n"_qs + rowsText(read) + u"\nheld:\n"_qs + rowsText(held)));
    // Two records picked out.
    grid->SelectedRows()->Clear();
    db::TDataSet *ds = host.frame->qryData.get();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (ds->Fields()[0]->AsString() == u"3"_qs || ds->Fields()[0]->AsString() == u"7"_qs)
            grid->SelectedRows()->SetCurrentRowSelected(true);
    QCOMPARE(grid->SelectedRows()->Count(), 2);
    grid->CopyToClipboard();
    read = csvRows(QGuiApplication::clipboard()->text(), u'\t');
    held = source(u"ID IN (3, 7)"_qs);
    QVERIFY2(read == held, qPrintable(u"read:\n"_qs + rowsText(read) + u"\nheld:\n"_qs + rowsText(held)));
}

void TestFraDataCopyBack::copyLoadsBackThroughTheLoader_data()
{
    QTest::addColumn<int>("pasteColumn");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("text"); // the copy's text, where it is checked
    QTest::addColumn<int>("rows");
    QTest::newRow("commas") << 1 << u"ID <= 6"_qs << u"FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'"_qs
                            << QString() << 6;
    // Values that need no quotes: tabs with quoted fields wait for the
    // loader.
    QTest::newRow("tabs, plain values")
        << 0 << u"ID IN (1, 9)"_qs << u"FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY '\"'"_qs
        << u"1\ta,b\t007\t1\r\n9\tplain text\tｶﾅ\t3\r\n"_qs << 2;
}

void TestFraDataCopyBack::copyLoadsBackThroughTheLoader()
{
    QFETCH(int, pasteColumn);
    QFETCH(QString, where);
    QFETCH(QString, fields);
    QFETCH(QString, text);
    QFETCH(int, rows);
    Settings().Option.PasteColumn = pasteColumn;
    Settings().Option.PasteTitle = 2;
    TestHost host{TDataHostKind::SQLWindow};
    openResult(host, where);
    host.frame->btnCopy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        QCOMPARE(copied, text);
    const auto [code, log] = load(copied, fields);
    QVERIFY2(code == 0 && log.contains(u"%1 Rows successfully loaded."_qs.arg(rows)), qPrintable(log));
    QCOMPARE(heldRows(u"COPYDST"_qs, u"1 = 1"_qs), heldRows(u"COPYSRC"_qs, where));
}

void TestFraDataCopyBack::workbookKeepsLineBreaksAsStored()
{
    TestHost host{TDataHostKind::SQLWindow};
    openResult(host, u"1 = 1"_qs);
    QString file;
    whenModal([&](QDialog *d) {
        auto *x = qobject_cast<TfrmXlsSQL *>(d);
        QVERIFY(x);
        x->titles->button(2)->setChecked(true);
        file = x->txtFileName->text();
        x->btnOk->click();
    });
    host.frame->btnExcel->click();
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const QJsonObject sheet = DumpWorkbook(file).value(u"sheets"_qs).toArray().first().toObject();
    const QJsonObject cells = sheet.value(u"cells"_qs).toObject();
    const QList<QStringList> held = source(u"1 = 1"_qs);
    for (int r = 0; r < held.size(); ++r)
        for (int c = 1; c <= 2; ++c) {
            const QString ref = QChar(u'A' + c) + QString::number(r + 1);
            const QString value = cells.value(ref).toObject().value(u"v"_qs).toString();
            QVERIFY2(value == held[r][c], qPrintable(ref + u": "_qs + rowsText({{value}}) + u" held: "_qs +
                                                     rowsText({{held[r][c]}})));
        }
}

QTEST_MAIN(TestFraDataCopyBack)
#include "tst_fradata_copyback.moc"
