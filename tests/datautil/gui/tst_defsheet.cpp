// Definition sheets from the table and view editors against the simulator:
// the report entries of their menus, the workbook written from a template
// made here and read back independently (zipfile and ElementTree), and the
// sheets of the connection window's report output.
#include "../../main/gui/actionfixture.h"

#include "datautil/fdefsheet.h"
#include "datautil/vndefdoc.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fview.h"
#include "editors/tables/ftable.h"
#include "main/vnfiledlg.h"
#include "main/vnfactory.h"
#include "platform/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QToolButton>

using namespace actiontest;

namespace
{

QJsonObject readBack(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3), {QString::fromUtf8(DEFSHEET_XLSX), u"read"_qs, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonValue cell(const QJsonObject &sheet, const QString &ref)
{
    return sheet["cells"][ref]["v"];
}

TvnDefDocument definition(int type, const QList<TvnDefItem> &header)
{
    TvnDefDocument d;
    d.Present = d.HasBodyTop = d.HasBodyCount = true;
    d.XlsFile = u"form.xlsx"_qs;
    d.BodyTop = 5;
    d.BodyCount = 2;
    d.Type = type;
    d.Header = header;
    d.Body = {{diSeq, 1, 1}, {diColumnName, 1, 2}, {diDataType, 1, 3}, {diPK, 1, 4},
              {diLength, 2, 1}, {diNotNull, 2, 2}, {diComment, 2, 3}};
    if (type == diTable)
        d.Body2 = {{diSeq, 1, 1}, {diConstName, 1, 2}, {diConstValue, 1, 3}};
    return d;
}

QStringList reportEntries(QMenu *menu, bool enabledOnly = false)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (a->property("vnReport").isValid() && (!enabledOnly || a->isEnabled()))
            out << a->text();
    return out;
}

QAction *reportEntry(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->property("vnReport").toString() == name)
            return a;
    return nullptr;
}

} // namespace

class TestDefSheet : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tableSheetFromTheEditorsEntry();
    void viewSheetAndEntriesByType();
    void newTableHasNoUsableEntry();
    void connectionReportWritesOneSheetPerObject();

private:
    TfrmObject *prepare();
    QString m_out;
};

void TestDefSheet::initTestCase()
{
    setUpCase();
}

void TestDefSheet::init()
{
    setUp();
    // The real editors in place of the fixture's stand-ins.
    RegisterObjectEditors();
    RegisterDefinitionSheets();
    QDir(DefinitionFolder()).removeRecursively();
    QDir().mkpath(DefinitionFolder());
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3),
            {QString::fromUtf8(DEFSHEET_XLSX), u"template"_qs, DefinitionFolder() + u"form.xlsx"_qs});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    WriteDefinitionFile(DefinitionFolder() + u"表"_qs + u".def"_qs,
                        definition(diTable, {{diSchema, 2, 2}, {diTableName, 3, 2}, {diLogging, 2, 4},
                                             {diCoverCross, 3, 4}}));
    WriteDefinitionFile(DefinitionFolder() + u"ビュー"_qs + u".def"_qs,
                        definition(diView, {{diViewName, 3, 2}, {diDDL, 2, 4}}));
    m_out = QDir::tempPath() + u"/vn-defsheet-"_qs + QString::number(QCoreApplication::applicationPid());
    QDir(m_out).removeRecursively();
}

void TestDefSheet::cleanup()
{
    tearDown();
    QDir(DefinitionFolder()).removeRecursively();
    QDir(m_out).removeRecursively();
}

TfrmObject *TestDefSheet::prepare()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    for (const char *sql :
         {"CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY)",
          "CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), SAL NUMBER(7,2), "
          "DEPTNO NUMBER(2), CONSTRAINT PK_EMP PRIMARY KEY (EMPNO), CONSTRAINT CK_SAL CHECK (SAL > 0))",
          "CREATE INDEX IX_ENAME ON EMP (ENAME)",
          "COMMENT ON COLUMN EMP.ENAME IS '  =SUM(A1)'",
          "CREATE VIEW EMP_V AS SELECT EMPNO, ENAME FROM EMP",
          "CREATE VIEW EMP_V2 AS SELECT EMPNO, ENAME FROM EMP_V"})
        w->ExecSQL(QString::fromUtf8(sql));
    return w;
}

void TestDefSheet::tableSheetFromTheEditorsEntry()
{
    TfrmObject *w = prepare();
    auto *e = qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, u"EMP"_qs, 0, false, 0));
    QVERIFY(e);
    QCOMPARE(reportEntries(e->mnuObject, true), QStringList{u"表"_qs});
    QCOMPARE(reportEntries(e->popOutput, true), QStringList{u"表"_qs});
    QStringList proposed;
    const QString target = m_out + u"/EMP.xlsx"_qs;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << QFileInfo(r.FileName).fileName();
        return target;
    });
    Answers answers;
    reportEntry(e->mnuObject, u"表"_qs)->trigger();
    QCOMPARE(proposed, QStringList{u"EMP.xlsx"_qs});
    QCOMPARE(answers.texts(), QStringList{u"ファイルが出力されました。"_qs});
    QCOMPARE(Settings().Option.ExcelDir, m_out + u'/');
    const QJsonObject s = readBack(target);
    QCOMPARE(cell(s, u"B2"_qs).toString(), u"SCOTT"_qs);
    QCOMPARE(cell(s, u"B3"_qs).toString(), u"EMP"_qs);
    QCOMPARE(s["cells"]["D2"]["t"].toString(), u"b"_qs);
    // Columns in grid order, the key's position, NOT NULL, LENGTH.
    const QStringList names{u"EMPNO"_qs, u"ENAME"_qs, u"SAL"_qs, u"DEPTNO"_qs};
    for (int k = 0; k < names.size(); ++k) {
        const int row = 5 + 2 * k;
        QCOMPARE(cell(s, u"A%1"_qs.arg(row)).toDouble(), double(k + 1));
        QCOMPARE(cell(s, u"B%1"_qs.arg(row)).toString(), names[k]);
    }
    QCOMPARE(cell(s, u"D5"_qs).toDouble(), 1.0);
    QVERIFY(cell(s, u"D7"_qs).isUndefined());
    QCOMPARE(cell(s, u"B6"_qs).toString(), u"Y"_qs);
    QCOMPARE(cell(s, u"A6"_qs).toString(), u"4"_qs);
    QCOMPARE(cell(s, u"C8"_qs).toString(), u"  =SUM(A1)"_qs);
    QVERIFY(!s["cells"]["C8"]["formula"].toBool());
    // A blank record, the two constraints, a blank record, the index.
    QVERIFY(cell(s, u"A13"_qs).isUndefined());
    QCOMPARE(cell(s, u"A15"_qs).toDouble(), 1.0);
    QCOMPARE(cell(s, u"B15"_qs).toString(), u"PK_EMP"_qs);
    QCOMPARE(cell(s, u"C15"_qs).toString(), u"(EMPNO)"_qs);
    QCOMPARE(cell(s, u"B17"_qs).toString(), u"CK_SAL"_qs);
    QVERIFY(cell(s, u"A19"_qs).isUndefined());
    QCOMPARE(cell(s, u"A21"_qs).toDouble(), 3.0);
    QCOMPARE(cell(s, u"B21"_qs).toString(), u"IX_ENAME"_qs);
    // The copied blocks keep the template's formats.
    QCOMPARE(s["cells"]["A21"]["format"].toString(), u"000"_qs);
    QCOMPARE(s["heights"]["21"].toDouble(), 21.0);
    // The views that use the table, one line each, indented by level.
    const QString referrers = cell(s, u"D3"_qs).toString();
    QVERIFY2(referrers.contains(u"EMP_V"_qs), qPrintable(referrers));
    QVERIFY2(referrers.contains(u"\n　"_qs), qPrintable(referrers));
}

void TestDefSheet::viewSheetAndEntriesByType()
{
    TfrmObject *w = prepare();
    auto *v = qobject_cast<TfrmView *>(w->OpenEditor(47, u"SCOTT"_qs, u"EMP_V"_qs, 0, false, 0));
    QVERIFY(v);
    QCOMPARE(reportEntries(v->mnuObject, true), QStringList{u"ビュー"_qs});
    const QString target = m_out + u"/v.xlsx"_qs;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) -> std::optional<QString> {
        return target;
    });
    Answers answers;
    reportEntry(v->btnOutput->menu(), u"ビュー"_qs)->trigger();
    const QJsonObject s = readBack(target);
    QCOMPARE(cell(s, u"B3"_qs).toString(), u"EMP_V"_qs);
    QVERIFY2(cell(s, u"D2"_qs).toString().contains(u"CREATE OR REPLACE"_qs),
             qPrintable(cell(s, u"D2"_qs).toString()));
    QVERIFY(cell(s, u"D2"_qs).toString().endsWith(u"\r\n"_qs));
    QCOMPARE(cell(s, u"B5"_qs).toString(), u"EMPNO"_qs);
    QCOMPARE(cell(s, u"B7"_qs).toString(), u"ENAME"_qs);
    QVERIFY(cell(s, u"D5"_qs).isUndefined()); // no key positions for a view
    QVERIFY(cell(s, u"B11"_qs).isUndefined());
}

void TestDefSheet::newTableHasNoUsableEntry()
{
    TfrmObject *w = prepare();
    auto *e = qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, QString(), 0, false, 0));
    QVERIFY(e);
    QCOMPARE(reportEntries(e->mnuObject), QStringList{u"表"_qs});
    QVERIFY(reportEntries(e->mnuObject, true).isEmpty());
}

void TestDefSheet::connectionReportWritesOneSheetPerObject()
{
    TfrmObject *w = prepare();
    const TvnWindowClass *view = TvnWindowFactories::Find(u"TfrmView"_qs);
    QVERIFY(view && view->CreateDocSheet);
    std::unique_ptr<platform::Workbook> book = platform::Workbook::Open(DefinitionFolder() + u"form.xlsx"_qs);
    view->CreateDocSheet(w, u"ビュー"_qs, u"SCOTT"_qs, u"EMP_V2"_qs, *book->ActiveSheet());
    platform::Worksheet *sheet = book->ActiveSheet();
    QCOMPARE(sheet->Value(3, 2).toString(), u"EMP_V2"_qs);
    QCOMPARE(sheet->Value(7, 2).toString(), u"ENAME"_qs);
    // A view that is not there writes nothing.
    std::unique_ptr<platform::Workbook> empty = platform::Workbook::New(1);
    view->CreateDocSheet(w, u"ビュー"_qs, u"SCOTT"_qs, u"NO_SUCH_VIEW"_qs, *empty->ActiveSheet());
    QCOMPARE(empty->ActiveSheet()->LastRow(), 0);
}

QTEST_MAIN(TestDefSheet)
#include "tst_defsheet.moc"
