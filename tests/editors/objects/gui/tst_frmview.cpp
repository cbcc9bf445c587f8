// The view editor against the simulator, reached as the object list
// reaches it: new views with every option made from the source page and
// read back from the dictionary, comments changed on the definition page,
// an INSTEAD OF trigger kept in its disabled state through compiles, the
// data and plan pages, and a picture of the window.
#include "../../../main/gui/actionfixture.h"
#include "typing.h"

#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fview.h"
#include "editors/tables/rdatapage.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"
#include "sqltools/rexplan.h"

#include <QTabWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmviewAlias = "T10206";

} // namespace

class TestFrmView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newViewsWithEveryOption_data();
    void newViewsWithEveryOption();
    void commentsChangedOnTheDefinitionPage();
    void disabledInsteadOfTriggerStaysDisabled();
    void dataAndPlanPages();
    void screenshots();

private:
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmviewAlias));
    }
    TfrmView *open(TfrmObject *w, const QString &name, int page = 0)
    {
        return qobject_cast<TfrmView *>(w->OpenEditor(47, u"SCOTT"_qs, name, page, false, 0));
    }
    TfrmView *openNew(TfrmObject *w)
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        a.Kind = 47;
        a.New = true;
        return qobject_cast<TfrmView *>(main->OpenWindow(u"TfrmView"_qs, w, a));
    }
    void sql(const std::string &text) { Exec(sim, FrmviewAlias, "SCOTT", text); }
    void dropQuietly(const std::string &text) { ExecQuietly(sim, FrmviewAlias, "SCOTT", text); }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmView::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmviewAlias, "10.2.0.4");
    CreateSchema(sim, FrmviewAlias);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    sql("CREATE TABLE STAFF (ID NUMBER NOT NULL, NAME VARCHAR2(20), DEPT NUMBER(4) DEFAULT 10)");
    sql("INSERT INTO STAFF VALUES (1, '山田', 10)");
    sql("INSERT INTO STAFF VALUES (2, 'SMITH', 20)");
    sql("COMMIT");
}

void TestFrmView::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmviewAlias));
}

void TestFrmView::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmView::newViewsWithEveryOption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("constraint");
    QTest::newRow("column list") << u"V_LIST"_qs << u"(STAFF_ID, STAFF_NAME) AS\nSELECT ID, NAME FROM STAFF"_qs
                                 << QStringList{u"STAFF_ID"_qs, u"STAFF_NAME"_qs} << QString();
    QTest::newRow("check option") << u"V_CHECK"_qs
                                  << u"AS\nSELECT ID, DEPT FROM STAFF WHERE DEPT = 10\nWITH CHECK OPTION"_qs
                                  << QStringList{u"ID"_qs, u"DEPT"_qs} << u"V"_qs;
    QTest::newRow("read only") << u"V_RO"_qs << u"AS\nSELECT NAME FROM STAFF\nWITH READ ONLY"_qs
                               << QStringList{u"NAME"_qs} << u"O"_qs;
    QTest::newRow("japanese") << u"社員一覧"_qs << u"(番号, 氏名) AS\nSELECT ID, NAME FROM STAFF"_qs
                              << QStringList{u"番号"_qs, u"氏名"_qs} << QString();
}

void TestFrmView::newViewsWithEveryOption()
{
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(QStringList, columns);
    QFETCH(QString, constraint);
    TfrmObject *w = logon();
    TfrmView *e = openNew(w);
    QVERIFY(e);
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    QCOMPARE(e->windowTitle(), u"VIEW - 新規"_qs);
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabDefine)));
    QCOMPARE(e->pagObject->currentWidget(), e->tabSource);
    typeInto(e->txtName, name);
    // Leaving the name box as the user does: the template comes.
    e->txtName->setFocus();
    QApplication::processEvents();
    e->txtSource->setFocus();
    QApplication::processEvents();
    QCOMPARE(e->txtSource->text(), u"CREATE VIEW SCOTT."_qs + name + u" AS\nSELECT"_qs);
    const QString head = u"CREATE VIEW "_qs + QuoteIdentifier(u"SCOTT"_qs) + u'.' + QuoteIdentifier(name) + u' ';
    e->txtSource->setText(head + body);
    RecordedMessages messages;
    e->actCompile->trigger();
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QVERIFY(!e->IsNew());
    QCOMPARE(e->windowTitle(), u"VIEW - SCOTT."_qs + name + u" @ T10206"_qs);
    // What the server holds, read back by a second session.
    QCOMPARE(rowsOf(dba,
                    u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :N "
                    "ORDER BY COLUMN_ID"_qs,
                    {name}),
             columns);
    const QString text =
        rowsOf(dba, u"SELECT TEXT FROM ALL_VIEWS WHERE OWNER = 'SCOTT' AND VIEW_NAME = :N"_qs, {name}).value(0);
    QVERIFY2(text.startsWith(u"SELECT"_qs), qPrintable(text));
    if (!constraint.isEmpty())
        QCOMPARE(rowsOf(dba,
                        u"SELECT CONSTRAINT_TYPE FROM ALL_CONSTRAINTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = :N"_qs,
                        {name}),
                 QStringList{constraint});
    // The editor reads it back with its column list.
    e->pagObject->setCurrentWidget(e->tabDefine);
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(e->grdColumn->Cells(TfrmView::colName, i + 1), columns[i]);
    e->pagObject->setCurrentWidget(e->tabSource);
    const QStringList source = e->txtSource->text().split(u'\n');
    QCOMPARE(source[0], u"CREATE OR REPLACE VIEW SCOTT."_qs + QuoteIdentifier(name));
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QuoteIdentifier(c);
    QCOMPARE(source[1], u"    ("_qs + quoted.join(u',') + u')');
    QVERIFY(!e->Changed());
}

void TestFrmView::commentsChangedOnTheDefinitionPage()
{
    sql("CREATE OR REPLACE VIEW V_NOTE AS SELECT ID, NAME, DEPT FROM STAFF");
    sql("COMMENT ON TABLE V_NOTE IS 'old'");
    sql("COMMENT ON COLUMN V_NOTE.NAME IS 'name'");
    TfrmObject *w = logon();
    TfrmView *e = open(w, u"V_NOTE"_qs);
    QVERIFY(e);
    QCOMPARE(e->txtComment->text(), u"old"_qs);
    QCOMPARE(e->grdColumn->Cells(TfrmView::colComment, 2), u"name"_qs);
    QCOMPARE(e->grdColumn->Cells(TfrmView::colSize, 3), u"4,0"_qs);
    QCOMPARE(e->grdColumn->Cells(TfrmView::colType, 2), u"VARCHAR2"_qs);
    // The owner's session edits; the comment has a quote, the column one is Japanese.
    typeInto(e->txtComment, u"staff's view"_qs);
    e->grdColumn->SetEditText(TfrmView::colComment, 3, u"部署"_qs);
    QVERIFY(e->Changed());
    Control(sim, std::string("journal.clear alias=") + FrmviewAlias);
    RecordedMessages messages;
    e->actCompile->trigger();
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QStringList comments;
    for (const QString &s : Statements(sim, FrmviewAlias))
        if (s.startsWith(u"COMMENT"_qs))
            comments << s;
    QCOMPARE(comments, (QStringList{u"COMMENT ON TABLE SCOTT.V_NOTE IS 'staff''s view'"_qs,
                                    u"COMMENT ON COLUMN SCOTT.V_NOTE.DEPT IS '部署'"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'V_NOTE'"_qs),
             QStringList{u"staff's view"_qs});
    QCOMPARE(rowsOf(dba,
                    u"SELECT COLUMN_NAME || '=' || COMMENTS FROM ALL_COL_COMMENTS WHERE OWNER = 'SCOTT' AND "
                    "TABLE_NAME = 'V_NOTE' AND COMMENTS IS NOT NULL ORDER BY COLUMN_NAME"_qs),
             (QStringList{u"DEPT=部署"_qs, u"NAME=name"_qs}));
    QVERIFY(!e->Changed());
    // Emptied: IS ''.
    e->txtComment->clear();
    QVERIFY(e->Changed());
    Control(sim, std::string("journal.clear alias=") + FrmviewAlias);
    e->actCompile->trigger();
    QVERIFY(Statements(sim, FrmviewAlias).contains(u"COMMENT ON TABLE SCOTT.V_NOTE IS ''"_qs));
    QCOMPARE(rowsOf(dba, u"SELECT NVL(COMMENTS, '-') FROM ALL_TAB_COMMENTS WHERE OWNER = 'SCOTT' AND "
                         "TABLE_NAME = 'V_NOTE'"_qs),
             QStringList{u"-"_qs});
    // Nothing changed: the action is off, and a compile says so.
    QVERIFY(!e->actCompile->isEnabled());
    messages.texts.clear();
    e->Compile(nullptr);
    QCOMPARE(messages.texts, QStringList{u"変更箇所が見つかりませんでした。"_qs});
}

void TestFrmView::disabledInsteadOfTriggerStaysDisabled()
{
    sql("CREATE OR REPLACE VIEW V_TRG AS SELECT ID, NAME FROM STAFF");
    sql("CREATE OR REPLACE TRIGGER V_TRG_OFF INSTEAD OF INSERT ON V_TRG FOR EACH ROW\n"
        "BEGIN\n  INSERT INTO STAFF (ID, NAME) VALUES (:NEW.ID, 'by trigger');\nEND;");
    sql("CREATE OR REPLACE TRIGGER V_TRG_ON INSTEAD OF DELETE ON V_TRG FOR EACH ROW\n"
        "BEGIN\n  UPDATE STAFF SET NAME = 'by trigger' WHERE ID = :OLD.ID;\nEND;");
    sql("ALTER TRIGGER V_TRG_OFF DISABLE");
    auto states = [this] {
        return rowsOf(dba, u"SELECT TRIGGER_NAME || '=' || STATUS FROM ALL_TRIGGERS WHERE TABLE_OWNER = 'SCOTT' "
                           "AND TABLE_NAME = 'V_TRG' ORDER BY TRIGGER_NAME"_qs);
    };
    const QStringList before{u"V_TRG_OFF=DISABLED"_qs, u"V_TRG_ON=ENABLED"_qs};
    QCOMPARE(states(), before);
    TfrmObject *w = logon();
    TfrmView *e = open(w, u"V_TRG"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QCOMPARE(e->pagObject->currentWidget(), e->tabSource);
    // The view made again from its source, a column added.
    e->txtSource->setText(e->txtSource->text().replace(u"(ID,NAME)"_qs, u"(ID,NAME,DEPT)"_qs)
                              .replace(u"SELECT ID, NAME FROM STAFF"_qs, u"SELECT ID, NAME, DEPT FROM STAFF"_qs));
    RecordedMessages messages;
    e->actCompile->trigger();
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'V_TRG'"_qs),
             QStringList{u"3"_qs});
    QCOMPARE(states(), before);
    // A comment change re-runs them too, and they still work as before.
    e->pagObject->setCurrentWidget(e->tabDefine);
    typeInto(e->txtComment, u"with triggers"_qs);
    e->actCompile->trigger();
    QCOMPARE(states(), before);
    // The disabled trigger does not fire: the row goes into the view's
    // table as typed. The enabled one does: the row stays, marked.
    w->ExecSQL(u"INSERT INTO V_TRG (ID, NAME) VALUES (9, 'X')"_qs);
    const QStringList inserted = rowsOf(w, u"SELECT NAME FROM STAFF WHERE ID = 9"_qs);
    w->ExecSQL(u"DELETE FROM V_TRG WHERE ID = 2"_qs);
    const QStringList deleted = rowsOf(w, u"SELECT NAME FROM STAFF WHERE ID = 2"_qs);
    w->ExecSQL(u"ROLLBACK"_qs);
    QCOMPARE(inserted, QStringList{u"X"_qs});
    QCOMPARE(deleted, QStringList{u"by trigger"_qs});
}

void TestFrmView::dataAndPlanPages()
{
    sql("CREATE OR REPLACE VIEW V_DATA AS SELECT ID, NAME FROM STAFF");
    TfrmObject *w = logon();
    TfrmView *e = open(w, u"V_DATA"_qs, TvnObjectEditor::pageData);
    QVERIFY(e);
    QCOMPARE(e->pagObject->currentWidget(), e->tabData);
    QTRY_COMPARE(e->fraDataPage->fraData->qryData->RecordCount(), 2);
    // Nothing to compile on the data page (the action is off there; the
    // page-change question can still ask for a compile).
    QVERIFY(!e->actCompile->isEnabled());
    RecordedMessages messages;
    e->Compile(nullptr);
    QCOMPARE(messages.texts, QStringList{u"変更箇所が見つかりませんでした。"_qs});
    e->pagObject->setCurrentWidget(e->tabExplan);
    const QString statement = e->fraExplan->StatementText();
    QVERIFY2(statement.contains(u"V_DATA"_qs) && statement.startsWith(u"SELECT"_qs, Qt::CaseInsensitive),
             qPrintable(statement));
    QCOMPARE(statement, e->fraDataPage->BuildDataQuery().SQL);
    // Printing and saving write the full DDL whatever page is shown.
    const QString file = QDir(QDir::tempPath()).filePath(u"tst_frmview_v_data.sql"_qs);
    e->SaveScript(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromLocal8Bit(f.readAll());
    QVERIFY2(saved.startsWith(u"CREATE OR REPLACE VIEW SCOTT.V_DATA\r\n    (ID,NAME)\r\nAS\r\n"_qs), qPrintable(saved));
    QVERIFY(saved.endsWith(u"/\r\n"_qs));
}

void TestFrmView::screenshots()
{
    sql("CREATE OR REPLACE VIEW 社員ビュー (番号, 氏名, 部署) AS SELECT ID, NAME, DEPT FROM STAFF");
    sql("COMMENT ON TABLE 社員ビュー IS '社員の一覧'");
    sql("COMMENT ON COLUMN 社員ビュー.氏名 IS '漢字の氏名'");
    TfrmObject *w = logon();
    TfrmView *e = open(w, u"社員ビュー"_qs);
    QVERIFY(e);
    QWidget *frame = e->parentWidget() ? e->parentWidget() : e;
    frame->resize(760, 480);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    auto shoot = [&](const char *file) {
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/"_qs + QLatin1String(file);
        QVERIFY(e->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    shoot("tst_frmview_define.png");
    e->pagObject->setCurrentWidget(e->tabSource);
    shoot("tst_frmview_source.png");
    e->pagObject->setCurrentWidget(e->tabData);
    QTRY_COMPARE(e->fraDataPage->fraData->qryData->RecordCount(), 2);
    shoot("tst_frmview_data.png");
}

QTEST_MAIN(TestFrmView)
#include "tst_frmview.moc"
