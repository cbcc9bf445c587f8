// The table editor while another session works on the table: a DBA edits
// HR's "Tab '1' 名", the home's sqlplus changes it in a process of its own
// between the load and the compile (a column with values, a check, a
// comment, a default, a trigger's state, the storage, a grant, an index),
// and the re-creation then runs nothing: it says what changed and shows
// the table as it is now; done again, it keeps the other session's work.
// A change that slips in while the statements wait to run is caught under
// the table's lock. Beside that, what a re-creation must keep of its own:
// an index-organized table's key compression, and the grantors a DBA's
// re-creation leaves, said as the dictionary will show them.
#include "../../../main/gui/actionfixture.h"
#include "../../../controls/gui/modalscript.h"
#include "../../othersession.h"
#include "tablegui.h"

#include "controls/vngrid.h"
#include "editors/tables/ftable.h"
#include "main/fddlpreview.h"
#include "sqltext/vnmemo.h"
#include "main/fmain.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const MeanwhileAlias = "TBMEANWHILE";
const QString MeanwhileTableName = u"Tab '1' 名"_qs;
using tabletest::HrTableLiteral;
using tabletest::HrTableQuoted;

} // namespace

class TestFrmTableMeanwhile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void changeMeanwhileIsNamedAndNothingIsLost_data();
    void changeMeanwhileIsNamedAndNothingIsLost();
    void changeWhileThePreviewIsOpenIsCaughtUnderTheLock();
    void editorsOwnTreeChangesAreNoOtherSessions();
    void indexOrganizedKeyCompressionSurvives();
    void dbasRecreationSaysTheGrantorsTheDictionaryWillShow();

private:
    TfrmObject *logon() { return TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QLatin1String(MeanwhileAlias)); }
    TfrmTable *open(TfrmObject *w, const QString &name = MeanwhileTableName)
    {
        return qobject_cast<TfrmTable *>(w->OpenEditor(45, u"HR"_qs, name, 0, false, 0));
    }
    // Fixture SQL; the control command takes a double quote escaped.
    void sql(const std::string &user, const QString &text)
    {
        Exec(sim, MeanwhileAlias, user, text.toStdString());
    }
    // Moves C above B in the grid.
    void moveCUp(TfrmTable *e)
    {
        e->grdColumn->SetCurrentCell(0, 3);
        QVERIFY(e->actColUp->isEnabled());
        e->actColUp->trigger();
        QCOMPARE(e->grdColumn->Cells(0, 2), u"C"_qs);
    }
    QStringList columns()
    {
        return rowsOf(reader, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'HR' AND TABLE_NAME = "_qs +
                                  HrTableLiteral + u" ORDER BY COLUMN_ID"_qs);
    }
    // The other session, as HR in the home's sqlplus.
    void elsewhere(const QString &statements)
    {
        const QString out = othersession::RunSqlPlus(u"hr/hr@"_qs + QLatin1String(MeanwhileAlias), statements);
        QVERIFY2(othersession::RanCleanly(out), qPrintable(out));
    }
    // The text with %T for the table as SQL names it, %L as a literal.
    static QString named(QString text) { return text.replace(u"%T"_qs, HrTableQuoted).replace(u"%L"_qs, HrTableLiteral); }
    QStringList values()
    {
        return rowsOf(reader, u"SELECT ID, B, C FROM HR."_qs + HrTableQuoted + u" ORDER BY ID"_qs);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // The third session, which reads what the others left.
    TfrmObject *reader = nullptr;
};

void TestFrmTableMeanwhile::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    // In a file, which the home's sqlplus opens too.
    Control(sim, std::string("instance.create alias=") + MeanwhileAlias + " profile=11.1.0.7");
    for (const char *s : {"CREATE USER hr IDENTIFIED BY hr", "GRANT CONNECT, RESOURCE TO hr",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE USER U1 IDENTIFIED BY p", "GRANT CONNECT TO U1", "CREATE USER U2 IDENTIFIED BY p"})
        sql("SYS", QString::fromLatin1(s));
    tabletest::registerTableEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmTableMeanwhile::init()
{
    tabletest::quietDdlOptions();
    // HR's table with three rows, a trigger, a comment and a grant.
    for (const QString &s : {u"CREATE TABLE %1 (ID NUMBER CONSTRAINT \\\"Tab_Pk\\\" PRIMARY KEY, B VARCHAR2(10), C "
                             "VARCHAR2(10))"_qs,
                             u"INSERT INTO %1 VALUES (1, 'b1', 'c1')"_qs, u"INSERT INTO %1 VALUES (2, 'b2', 'c2')"_qs,
                             u"INSERT INTO %1 VALUES (3, 'b3', 'c3')"_qs, u"COMMIT"_qs,
                             u"COMMENT ON TABLE %1 IS 'it''s'"_qs,
                             u"CREATE TRIGGER \\\"Tab_Bi\\\" BEFORE INSERT ON %1 FOR EACH ROW BEGIN NULL; END;"_qs,
                             u"GRANT SELECT ON %1 TO U1"_qs})
        sql("HR", QString(s).replace(u"%1"_qs, tabletest::HrTableEscaped));
    reader = logon();
}

void TestFrmTableMeanwhile::cleanup()
{
    closeAllWindows(main.get());
    for (const QString &t : {MeanwhileTableName, u"Iot '1'"_qs})
        ExecQuietly(sim, MeanwhileAlias, "HR", (u"DROP TABLE \\\""_qs + t + u"\\\" CASCADE CONSTRAINTS PURGE"_qs).toStdString());
}

void TestFrmTableMeanwhile::changeMeanwhileIsNamedAndNothingIsLost_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("column with values")
        << u"ALTER TABLE %T ADD (D VARCHAR2(10));\nUPDATE %T SET D = 'x' || ID;\nCOMMIT;"_qs
        << u"列 D が追加されました。"_qs << u"SELECT ID, D FROM HR.%T ORDER BY ID"_qs
        << QStringList{u"1|x1"_qs, u"2|x2"_qs, u"3|x3"_qs};
    QTest::newRow("check") << u"ALTER TABLE %T ADD CONSTRAINT \"Tab_Ck\" CHECK (ID > 0);"_qs
                           << u"制約 \"Tab_Ck\" が追加されました。"_qs
                           << u"SELECT CONSTRAINT_TYPE, SEARCH_CONDITION, STATUS FROM DBA_CONSTRAINTS WHERE OWNER = 'HR' "
                              "AND CONSTRAINT_NAME = 'Tab_Ck'"_qs
                           << QStringList{u"C|ID > 0|ENABLED"_qs};
    QTest::newRow("column comment") << u"COMMENT ON COLUMN %T.C IS 'シー';"_qs
                                    << u"列 C のコメントが追加されました。"_qs
                                    << u"SELECT COLUMN_NAME, COMMENTS FROM DBA_COL_COMMENTS WHERE OWNER = 'HR' AND "
                                       "TABLE_NAME = %L AND COMMENTS IS NOT NULL"_qs
                                    << QStringList{u"C|シー"_qs};
    QTest::newRow("default") << u"ALTER TABLE %T MODIFY (B DEFAULT 'dflt');"_qs
                             << u"列 B の既定値が変更されました（なし → 'dflt'）。"_qs
                             << u"SELECT TRIM(DATA_DEFAULT) FROM DBA_TAB_COLUMNS WHERE OWNER = 'HR' AND TABLE_NAME = %L "
                                "AND COLUMN_NAME = 'B'"_qs
                             << QStringList{u"'dflt'"_qs};
    QTest::newRow("trigger state") << u"ALTER TRIGGER \"Tab_Bi\" DISABLE;"_qs
                                   << u"トリガー HR.\"Tab_Bi\" の状態が変更されました（ENABLED → DISABLED）。"_qs
                                   << u"SELECT STATUS FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = 'Tab_Bi'"_qs
                                   << QStringList{u"DISABLED"_qs};
    QTest::newRow("storage") << u"ALTER TABLE %T PCTFREE 30;"_qs << u"表のPCTFREEが変更されました（10 → 30）。"_qs
                             << u"SELECT PCT_FREE FROM DBA_TABLES WHERE OWNER = 'HR' AND TABLE_NAME = %L"_qs
                             << QStringList{u"30"_qs};
    QTest::newRow("grant") << u"GRANT UPDATE (B) ON %T TO U2;"_qs
                           << u"権限 U2 の UPDATE (B)（付与者 HR） が追加されました。"_qs
                           << u"SELECT GRANTEE, PRIVILEGE, COLUMN_NAME, GRANTOR FROM DBA_COL_PRIVS WHERE OWNER = 'HR' "
                              "AND TABLE_NAME = %L"_qs
                           << QStringList{u"U2|UPDATE|B|HR"_qs};
    QTest::newRow("index") << u"CREATE INDEX \"Tab_C_Ix\" ON %T (C) PCTFREE 20;"_qs
                           << u"索引 HR.\"Tab_C_Ix\" が追加されました。"_qs
                           << u"SELECT INDEX_NAME, PCT_FREE FROM DBA_INDEXES WHERE OWNER = 'HR' AND TABLE_NAME = %L "
                              "AND INDEX_NAME <> 'Tab_Pk'"_qs
                           << QStringList{u"Tab_C_Ix|20"_qs};
}

void TestFrmTableMeanwhile::changeMeanwhileIsNamedAndNothingIsLost()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    QFETCH(QString, check);
    QFETCH(QStringList, kept);
    TfrmTable *e = open(logon());
    QVERIFY(e);
    moveCUp(e);
    elsewhere(named(change));
    const QStringList before = columns();
    {
        // Any question answered Yes: only what changed may stop the run.
        RecordedMessages messages;
        messages.button = IDYES;
        QCOMPARE(tabletest::compileAndClose(e), QStringList());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(u"表 HR.\"Tab '1' 名\" は、この画面に読み込んだ後で"_qs) &&
                     messages.texts[0].contains(u"\r\n"_qs + said + u"\r\n"_qs) &&
                     messages.texts[0].contains(u"変更は実行していません。"_qs),
                 qPrintable(messages.texts[0]));
    }
    // Nothing ran: the table as the other session left it, and the editor
    // shows it so.
    QCOMPARE(columns(), before);
    QCOMPARE(values(), (QStringList{u"1|b1|c1"_qs, u"2|b2|c2"_qs, u"3|b3|c3"_qs}));
    QCOMPARE(rowsOf(reader, named(check)), kept);
    QVERIFY(!e->Changed());
    QCOMPARE(e->grdColumn->Cells(0, 2), u"B"_qs);
    // The move done again keeps what the other session did.
    moveCUp(e);
    {
        RecordedMessages messages;
        QCOMPARE(tabletest::compileAndClose(e), QStringList());
        QCOMPARE(messages.texts, QStringList());
    }
    QStringList moved = before;
    moved.swapItemsAt(1, 2);
    QCOMPARE(columns(), moved);
    QCOMPARE(values(), (QStringList{u"1|b1|c1"_qs, u"2|b2|c2"_qs, u"3|b3|c3"_qs}));
    QCOMPARE(rowsOf(reader, named(check)), kept);
}

void TestFrmTableMeanwhile::changeWhileThePreviewIsOpenIsCaughtUnderTheLock()
{
    Settings().Option.ShowDDL = true;
    TfrmTable *e = open(logon());
    QVERIFY(e);
    moveCUp(e);
    bool previewed = false;
    whenModal([&](QDialog *d) {
        auto *preview = qobject_cast<TfrmDDLPreview *>(d);
        if (!preview)
            return;
        previewed = true;
        elsewhere(named(u"ALTER TABLE %T ADD (D VARCHAR2(10));\nUPDATE %T SET D = 'x' || ID;\nCOMMIT;"_qs));
        preview->btnOK->click();
    });
    RecordedMessages messages;
    messages.button = IDYES;
    QCOMPARE(tabletest::compileAndClose(e), QStringList());
    QVERIFY(previewed);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].contains(u"\r\n列 D が追加されました。\r\n"_qs), qPrintable(messages.texts[0]));
    QCOMPARE(columns(), (QStringList{u"ID"_qs, u"B"_qs, u"C"_qs, u"D"_qs}));
    QCOMPARE(rowsOf(reader, u"SELECT ID, B, C, D FROM HR."_qs + HrTableQuoted + u" ORDER BY ID"_qs),
             (QStringList{u"1|b1|c1|x1"_qs, u"2|b2|c2|x2"_qs, u"3|b3|c3|x3"_qs}));
    // No copy was left behind, and the lock went with the guard.
    QCOMPARE(rowsOf(reader, u"SELECT COUNT(*) FROM DBA_TABLES WHERE OWNER = 'HR' AND TABLE_NAME LIKE 'Tab%'"_qs),
             QStringList{u"1"_qs});
    reader->ExecSQL(u"LOCK TABLE HR."_qs + HrTableQuoted + u" IN EXCLUSIVE MODE NOWAIT"_qs);
    reader->ExecSQL(u"ROLLBACK"_qs);
}

// What the editor's own tree changes (a trigger disabled, a key dropped)
// is not another session's work: the re-creation that follows runs, with
// the tree's state.
void TestFrmTableMeanwhile::editorsOwnTreeChangesAreNoOtherSessions()
{
    TfrmTable *e = open(logon());
    QVERIFY(e);
    auto select = [e](int root, const QString &name) {
        QTreeWidgetItem *r = e->lstConst->topLevelItem(root);
        for (int i = 0; r && i < r->childCount(); ++i)
            if (r->child(i)->text(0) == name) {
                e->lstConst->clearSelection();
                e->lstConst->setCurrentItem(r->child(i));
                r->child(i)->setSelected(true);
                return true;
            }
        return false;
    };
    {
        RecordedMessages yes;
        yes.button = IDYES;
        QVERIFY(select(2, u"Tab_Bi"_qs));
        e->mnuConstDisable->trigger();
        QVERIFY(select(0, u"Tab_Pk"_qs));
        e->mnuConstDelete->trigger();
        QCOMPARE(yes.texts.size(), 3);
    }
    moveCUp(e);
    RecordedMessages messages;
    QCOMPARE(tabletest::compileAndClose(e), QStringList());
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(columns(), (QStringList{u"ID"_qs, u"C"_qs, u"B"_qs}));
    QCOMPARE(rowsOf(reader, u"SELECT STATUS FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = 'Tab_Bi'"_qs),
             QStringList{u"DISABLED"_qs});
    QCOMPARE(rowsOf(reader, u"SELECT COUNT(*) FROM DBA_CONSTRAINTS WHERE OWNER = 'HR' AND TABLE_NAME = "_qs +
                                HrTableLiteral + u" AND CONSTRAINT_TYPE = 'P'"_qs),
             QStringList{u"0"_qs});
}

void TestFrmTableMeanwhile::indexOrganizedKeyCompressionSurvives()
{
    sql("HR", u"CREATE TABLE \\\"Iot '1'\\\" (K1 NUMBER, K2 VARCHAR2(10), V VARCHAR2(10), CONSTRAINT \\\"Iot_Pk\\\" "
              "PRIMARY KEY (K1, K2)) ORGANIZATION INDEX COMPRESS 1"_qs);
    sql("HR", u"INSERT INTO \\\"Iot '1'\\\" VALUES (1, 'a', 'v1')"_qs);
    sql("HR", u"INSERT INTO \\\"Iot '1'\\\" VALUES (1, 'b', 'v2')"_qs);
    sql("HR", u"COMMIT"_qs);
    const QString index = u"SELECT INDEX_NAME, INDEX_TYPE, COMPRESSION, PREFIX_LENGTH FROM DBA_INDEXES WHERE OWNER = "
                          "'HR' AND TABLE_NAME = 'Iot ''1'''"_qs;
    QCOMPARE(rowsOf(reader, index), QStringList{u"Iot_Pk|IOT - TOP|ENABLED|1"_qs});
    TfrmTable *e = open(logon(), u"Iot '1'"_qs);
    QVERIFY(e);
    e->grdColumn->SetCurrentCell(0, 3);
    e->actColUp->trigger();
    RecordedMessages messages;
    QCOMPARE(tabletest::compileAndClose(e), QStringList());
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(rowsOf(reader, u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'HR' AND TABLE_NAME = 'Iot ''1''' "
                            "ORDER BY COLUMN_ID"_qs),
             (QStringList{u"K1"_qs, u"V"_qs, u"K2"_qs}));
    QCOMPARE(rowsOf(reader, index), QStringList{u"Iot_Pk|IOT - TOP|ENABLED|1"_qs});
    QCOMPARE(rowsOf(reader, u"SELECT K1, K2, V FROM HR.\"Iot '1'\" ORDER BY K2"_qs),
             (QStringList{u"1|a|v1"_qs, u"1|b|v2"_qs}));
    // The script says so as well.
    e->pagObject->setCurrentWidget(e->tabSource);
    QVERIFY2(e->txtSource->text().contains(u"ORGANIZATION INDEX"_qs) && e->txtSource->text().contains(u"COMPRESS 1"_qs),
             qPrintable(e->txtSource->text()));
}

void TestFrmTableMeanwhile::dbasRecreationSaysTheGrantorsTheDictionaryWillShow()
{
    // HR's own grant, and one U1 made with the option HR gave.
    sql("HR", u"GRANT SELECT ON \\\"Tab '1' 名\\\" TO U1 WITH GRANT OPTION"_qs);
    sql("U1", u"GRANT SELECT ON HR.\\\"Tab '1' 名\\\" TO U2"_qs);
    const QString grants = u"SELECT GRANTEE, PRIVILEGE, GRANTOR FROM DBA_TAB_PRIVS WHERE OWNER = 'HR' AND TABLE_NAME "
                           "= "_qs +
                           HrTableLiteral + u" ORDER BY 1, 2"_qs;
    QCOMPARE(rowsOf(reader, grants), (QStringList{u"U1|SELECT|HR"_qs, u"U2|SELECT|U1"_qs}));
    TfrmTable *e = open(logon());
    QVERIFY(e);
    moveCUp(e);
    RecordedMessages messages;
    messages.button = IDYES;
    QCOMPARE(tabletest::compileAndClose(e), QStringList());
    // HR's own grant keeps its grantor; U1's can only come back as HR's,
    // which the dictionary records for a DBA's GRANT on HR's table.
    const QString line = u"U2 の SELECT（付与者 U1） → HR"_qs;
    QCOMPARE(messages.texts.size(), 2);
    QVERIFY2(messages.texts[0].endsWith(u"\r\n"_qs + line + u"\r\n処理を続行しますか？"_qs), qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[1].endsWith(u"変わっています。\r\n"_qs + line), qPrintable(messages.texts[1]));
    for (const QString &t : messages.texts)
        QVERIFY2(!t.contains(u"SYSTEMX"_qs) && !t.contains(u"U1 の SELECT"_qs), qPrintable(t));
    QCOMPARE(rowsOf(reader, grants), (QStringList{u"U1|SELECT|HR"_qs, u"U2|SELECT|HR"_qs}));
    QCOMPARE(columns(), (QStringList{u"ID"_qs, u"C"_qs, u"B"_qs}));
}

QTEST_MAIN(TestFrmTableMeanwhile)
#include "tst_frmtable_meanwhile.moc"
