// The object comparison window through its widgets against the simulator:
// two schemas that differ in known ways compared with the editors' real
// script modes, each difference found and nothing else; the tables read
// over their owners scripted as their editors script them; the run checks; a
// script that fails shown as failed with the script options put back; the
// workbook read back by an independent reader; the clipboard text; opening
// a pair's objects; a screenshot.
#include "../../main/gui/mainfixture.h"
#include "../../platform/workbook/xlsxdump.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "datautil/fcomp.h"
#include "datautil/vncomptable.h"
#include "editors/objects/fseq.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

const char *const kFrmcompAlias = "VNCMPWIN";

struct CompAnswers : maintest::RecordedMessages {
    CompAnswers() { button = IDYES; }
};

// Answers every box and ticks the check boxes it offers.
struct CheckedAnswers
{
    QStringList texts;
    ScopedMessageBoxAnswers answers{[this](const MessageBoxRequest &r) {
        texts << r.text;
        MessageBoxAnswer a{r.buttons.front(), {}};
        for (size_t i = 0; i < r.checkStates.size(); ++i)
            a.checkStates.push_back(true);
        return a;
    }};
};

} // namespace

class TestFrmComp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void mainWindowActionOpensSeveral();
    void everyDifferenceFoundAndNothingElse();
    void tablesReadInBulkScriptAsTheirEditors_data();
    void tablesReadInBulkScriptAsTheirEditors();
    void runChecksRefuse_data();
    void runChecksRefuse();
    void allSchemasKeepOwners();
    void secondConnectionAndItsClosing();
    void failedScriptsAreShownAsFailedAndOptionsComeBack();
    void escapeStopsWithoutTheClosingMessage();
    void workbookReadBack();
    void clipboardQuotesTheSeparator();
    void openBothSidesOfAPair();
    void screenshot();

private:
    void sql(const char *user, const std::string &text)
    {
        maintest::Control(control, std::string("exec alias=") + kFrmcompAlias + " user=" + user + " sql=\"" +
                                       text + "\"");
    }
    TfrmComp *open()
    {
        auto *form = new TfrmComp(w);
        forms << form;
        return form;
    }
    // Sides 1 and 2 on the schemas given, the kinds of the buttons given (all
    // when none).
    TfrmComp *prepared(const QString &schema1, const QString &schema2, const QStringList &buttons = {})
    {
        TfrmComp *f = open();
        f->cmbSchema1->setEditText(schema1);
        f->cmbSchema2->setEditText(schema2);
        for (QToolButton *b : f->KindButtons)
            b->setChecked(buttons.contains(b->objectName()));
        return f;
    }
    static QSet<QString> rows(TfrmComp *f)
    {
        QSet<QString> out;
        for (int i = 0; i < f->lstComp->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = f->lstComp->topLevelItem(i);
            out << QStringList{it->text(0), it->text(1), it->text(2), it->text(3)}.join(u'|');
        }
        return out;
    }

    maintest::ControlFn control = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *w = nullptr;
    QList<QPointer<TfrmComp>> forms;
};

void TestFrmComp::initTestCase()
{
    maintest::PrepareFolders();
    control = maintest::LoadSimulator();
    maintest::CreateInstance(control, kFrmcompAlias, "10.2.0.4");
    for (const char *user : {"cmpa", "cmpb"}) {
        sql("SYS", std::string("CREATE USER ") + user + " IDENTIFIED BY pw");
        sql("SYS", std::string("GRANT CONNECT, RESOURCE, CREATE VIEW TO ") + user);
    }
    for (const char *user : {"CMPA", "CMPB"}) {
        sql(user, "CREATE TABLE SAME_T (ID NUMBER(5) CONSTRAINT SAME_T_PK PRIMARY KEY, NAME VARCHAR2(20))");
        sql(user, "INSERT INTO SAME_T VALUES (1, 'one')");
        sql(user, "CREATE TABLE IDX_T (ID NUMBER, V NUMBER(3))");
        sql(user, "CREATE TABLE GR_T (ID NUMBER)");
        sql(user, "CREATE TABLE TRG_T (ID NUMBER, STAMP DATE)");
        sql(user, "CREATE TRIGGER TRG_T_BI BEFORE INSERT ON TRG_T FOR EACH ROW BEGIN :new.STAMP := SYSDATE; END;");
        sql(user, "CREATE VIEW V_SAME AS SELECT ID, NAME FROM SAME_T");
        sql(user, "COMMIT");
    }
    // The differences, one of each sort.
    sql("CMPB", "INSERT INTO SAME_T VALUES (2, 'two')");
    sql("CMPB", "COMMIT");
    sql("CMPA", "CREATE TABLE COL_T (ID NUMBER, V VARCHAR2(10))");
    sql("CMPB", "CREATE TABLE COL_T (ID NUMBER, V VARCHAR2(20))");
    sql("CMPA", "CREATE INDEX IDX_T_V ON IDX_T (V)");
    sql("CMPA", "GRANT SELECT ON GR_T TO SCOTT");
    sql("CMPB", "ALTER TRIGGER TRG_T_BI DISABLE");
    sql("CMPA", "CREATE VIEW V_TEXT AS SELECT ID FROM SAME_T");
    sql("CMPB", "CREATE VIEW V_TEXT AS SELECT ID, NAME FROM SAME_T");
    sql("CMPA", "CREATE TABLE ONLY_A (ID NUMBER)");
    sql("CMPA", "CREATE TABLE \\\"A,B\\\" (ID NUMBER)");
    sql("CMPB", "CREATE SEQUENCE ONLY_B_SEQ");
    RegisterObjectEditors();
    TfrmComp::Register();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    w = TfrmObject::Create(main.get(), 0, u"manager"_s, u"systemx"_s, QString::fromLatin1(kFrmcompAlias));
    QVERIFY(w);
}

void TestFrmComp::cleanupTestCase()
{
    main.reset();
}

void TestFrmComp::init()
{
    Settings().ScriptOption = TScriptOption{};
    Settings().CompareOption = TCompareOption{};
    maintest::Control(control, "fault.clear");
}

void TestFrmComp::cleanup()
{
    maintest::Control(control, "fault.clear");
    for (const auto &f : forms)
        delete f.data();
    forms.clear();
    for (QWidget *form : main->ChildForms())
        if (form != w)
            delete form->parentWidget();
}

void TestFrmComp::mainWindowActionOpensSeveral()
{
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actViewComp"_s);
    QVERIFY(act);
    QVERIFY2(act->isEnabled(), "enabled once the window exists");
    auto opened = [&] {
        QList<TfrmComp *> out;
        for (QWidget *form : main->ChildForms())
            if (auto *c = qobject_cast<TfrmComp *>(form))
                out << c;
        return out;
    };
    act->trigger();
    act->trigger();
    const QList<TfrmComp *> comps = opened();
    QCOMPARE(comps.size(), 2);
    for (TfrmComp *c : comps) {
        QCOMPARE(c->windowTitle(), u"オブジェクト比較"_s);
        QCOMPARE(c->Side1(), w);
        QCOMPARE(c->cmbSchema1->currentText(), u"(全て)"_s);
        QCOMPARE(c->lstComp->columnCount(), 4);
        QCOMPARE(c->KindButtons.size(), 21);
    }
}

void TestFrmComp::everyDifferenceFoundAndNothingElse()
{
    // Options a user may have set: the comparison writes no owner, no
    // indexes with tables and no rows, and puts them back afterwards.
    TScriptOption &so = Settings().ScriptOption;
    so.Schema = 0;
    so.Index = true;
    so.Insert = true;
    so.Grant = true;
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s);
    QCOMPARE(f->cmbDBName1->currentText(), w->ConnectionKey());
    QCOMPARE(f->cmbDBName2->currentText(), w->ConnectionKey());
    CompAnswers messages;
    f->btnExec->click();
    QCOMPARE(messages.texts, QStringList{u"オブジェクト比較を終了しました。"_s});
    const QSet<QString> expected{
        u"SAME_T|CMPA|TABLE|内容一致"_s,
        u"SAME_T_PK|CMPA|INDEX|内容一致"_s,
        u"IDX_T|CMPA|TABLE|内容一致"_s,
        u"GR_T|CMPA|TABLE|内容不一致"_s,
        u"TRG_T|CMPA|TABLE|内容一致"_s,
        u"TRG_T_BI|CMPA|TRIGGER|内容不一致"_s,
        u"V_SAME|CMPA|VIEW|内容一致"_s,
        u"COL_T|CMPA|TABLE|内容不一致"_s,
        u"V_TEXT|CMPA|VIEW|内容不一致"_s,
        u"IDX_T_V|CMPA|INDEX|比較先１にのみ存在"_s,
        u"ONLY_A|CMPA|TABLE|比較先１にのみ存在"_s,
        u"A,B|CMPA|TABLE|比較先１にのみ存在"_s,
        u"ONLY_B_SEQ|CMPB|SEQUENCE|比較先２にのみ存在"_s,
    };
    QCOMPARE(rows(f), expected);
    QVERIFY2(!main->StatusText(2).contains(u"比較中"_s), qPrintable(main->StatusText(2)));
    QCOMPARE(so.Schema, 0);
    QVERIFY(so.Index);
    QVERIFY(so.Insert);
    // The result boxes are kept for the next window.
    f->chkEqurl->setChecked(false);
    f->btnExec->click();
    QVERIFY(!Settings().CompareOption.Equrl);
    QVERIFY(Settings().CompareOption.NotEqurl);
    QVERIFY(!rows(f).contains(u"SAME_T|CMPA|TABLE|内容一致"_s));
    QVERIFY(rows(f).contains(u"COL_T|CMPA|TABLE|内容不一致"_s));
    QCOMPARE(open()->chkEqurl->isChecked(), false);

    // Without the grants in the script output, tables that differ only by
    // them are equal.
    so.Grant = false;
    Settings().CompareOption.Equrl = true;
    TfrmComp *g = prepared(u"CMPA"_s, u"CMPB"_s, {u"btnTable"_s});
    g->btnExec->click();
    QVERIFY(rows(g).contains(u"GR_T|CMPA|TABLE|内容一致"_s));
    QVERIFY(!rows(g).contains(u"TRG_T_BI|CMPA|TRIGGER|内容不一致"_s));
    QVERIFY(f->actExcel->isEnabled());
}

void TestFrmComp::tablesReadInBulkScriptAsTheirEditors_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("schema");
    QTest::addColumn<bool>("physical");
    QTest::addColumn<bool>("nullLine");
    QTest::newRow("10.2, no owner") << u"10.2.0.4"_s << 3 << true << false;
    QTest::newRow("10.2, owner always, no storage") << u"10.2.0.4"_s << 0 << false << true;
    QTest::newRow("11.1, other owners") << u"11.1.0.7"_s << 2 << true << false;
    QTest::newRow("9.2, no owner") << u"9.2.0.4.0"_s << 3 << true << true;
}

// The comparison reads a schema's tables from a few queries over the whole
// owner instead of an editor per table: for every shape it takes, its
// script is the editor's, byte for byte, whatever the script options; the
// shapes it does not take are left to the editor.
void TestFrmComp::tablesReadInBulkScriptAsTheirEditors()
{
    QFETCH(QString, profile);
    QFETCH(int, schema);
    QFETCH(bool, physical);
    QFETCH(bool, nullLine);
    static int cases = 0;
    const std::string alias = "VNCMPBULK" + std::to_string(++cases);
    maintest::CreateInstance(control, alias, profile.toStdString());
    auto exec = [&](const char *user, const QString &text) {
        QString quoted = text;
        quoted.replace(u'"', u"\\\""_s);
        maintest::Control(control, "exec alias=" + alias + " user=" + user + " sql=\"" + quoted.toStdString() + "\"");
    };
    for (const char *user : {"BULK", "OTHER"}) {
        exec("SYS", u"CREATE USER %1 IDENTIFIED BY pw"_s.arg(QString::fromLatin1(user)));
        exec("SYS", u"GRANT CONNECT, RESOURCE, CREATE CLUSTER TO %1"_s.arg(QString::fromLatin1(user)));
    }
    exec("OTHER", u"CREATE TABLE PARENT (ID NUMBER CONSTRAINT PARENT_PK PRIMARY KEY, K NUMBER UNIQUE)"_s);
    exec("OTHER", u"GRANT REFERENCES ON PARENT TO BULK"_s);
    const bool v9 = profile.startsWith(u"9."_s), v11 = profile.startsWith(u"11."_s);
    QStringList covered{
        u"CREATE TABLE SCALARS (N NUMBER, N2 NUMBER(10,2), N3 NUMBER(*,0), F FLOAT(20), V VARCHAR2(30 CHAR), "
        "VB VARCHAR2(40 BYTE), NV NVARCHAR2(10), C CHAR(3), NC NCHAR(2), D DATE, T TIMESTAMP(3), "
        "TZ TIMESTAMP WITH TIME ZONE, LTZ TIMESTAMP WITH LOCAL TIME ZONE, YM INTERVAL YEAR(3) TO MONTH, "
        "DS INTERVAL DAY(2) TO SECOND(4), R RAW(16), RID ROWID)"_s,
        u"CREATE TABLE DEFAULTS (ID NUMBER NOT NULL, MADE DATE DEFAULT SYSDATE NOT NULL, "
        "NOTE VARCHAR2(20) DEFAULT 'it''s', QTY NUMBER(5) DEFAULT 0)"_s,
        u"COMMENT ON TABLE DEFAULTS IS 'rows with ''defaults'''"_s,
        u"COMMENT ON COLUMN DEFAULTS.NOTE IS 'a note'"_s,
        u"CREATE TABLE KEYED (ID NUMBER, A NUMBER, B VARCHAR2(10), P NUMBER, Q NUMBER, "
        "CONSTRAINT KEYED_PK PRIMARY KEY (ID), CONSTRAINT KEYED_AB UNIQUE (A, B), "
        "CONSTRAINT KEYED_CK CHECK (A > 0), CHECK (B <> 'x'), "
        "CONSTRAINT KEYED_FK FOREIGN KEY (P) REFERENCES KEYED (ID) ON DELETE CASCADE, "
        "CONSTRAINT KEYED_OTHER FOREIGN KEY (Q) REFERENCES OTHER.PARENT (K) ON DELETE SET NULL)"_s,
        u"ALTER TABLE KEYED DISABLE CONSTRAINT KEYED_CK"_s,
        u"CREATE TABLE STORED (ID NUMBER) PCTFREE 20 INITRANS 3 NOLOGGING CACHE"_s,
        // Comments over two lines (the control's escape of a line feed).
        u"COMMENT ON TABLE STORED IS 'line one\\nline two'"_s,
        u"COMMENT ON COLUMN STORED.ID IS 'first\\nsecond'"_s,
        u"CREATE TABLE \"Mixed Case\" (\"lower\" NUMBER, \"SELECT\" VARCHAR2(5))"_s,
        u"CREATE TABLE LOBS (ID NUMBER, C CLOB, B BLOB)"_s,
        u"CREATE GLOBAL TEMPORARY TABLE TEMPS (ID NUMBER) ON COMMIT PRESERVE ROWS"_s,
        u"CREATE TABLE EMPTYISH (X NUMBER)"_s,
        // The states of each sort of constraint, named and generated NOT
        // NULL constraints, a key's index storage, a key on an index made
        // before it.
        u"CREATE TABLE STATES (ID NUMBER, A NUMBER, B NUMBER, C NUMBER NOT NULL, "
        "D NUMBER CONSTRAINT STATES_D_NN NOT NULL, "
        "CONSTRAINT STATES_PK PRIMARY KEY (ID) DEFERRABLE INITIALLY DEFERRED, "
        "CONSTRAINT STATES_U UNIQUE (A) DISABLE, CONSTRAINT STATES_FK FOREIGN KEY (B) "
        "REFERENCES STATES (ID) DEFERRABLE)"_s,
        u"ALTER TABLE STATES ADD CONSTRAINT STATES_CK CHECK (B > 0) ENABLE NOVALIDATE"_s,
        u"CREATE TABLE KEYSTORE (ID NUMBER, CONSTRAINT KEYSTORE_PK PRIMARY KEY (ID) USING INDEX PCTFREE 5 "
        "INITRANS 4)"_s,
        u"CREATE TABLE APART (ID NUMBER, V NUMBER)"_s,
        u"CREATE UNIQUE INDEX APART_IX ON APART (ID)"_s,
        u"ALTER TABLE APART ADD CONSTRAINT APART_PK PRIMARY KEY (ID) USING INDEX APART_IX"_s,
        // Names in both cases, with blanks and in Japanese, as keys,
        // constraints and comments.
        u"CREATE TABLE \"受注 明細\" (\"品番\" NUMBER CONSTRAINT \"受注 明細_PK\" PRIMARY KEY, "
        "\"数 量\" NUMBER(5) CONSTRAINT \"数量 必須\" NOT NULL, \"Note\" VARCHAR2(20 CHAR), "
        "\"親\" NUMBER CONSTRAINT \"親 FK\" REFERENCES \"受注 明細\" (\"品番\"), "
        "CONSTRAINT \"数量 Check\" CHECK (\"数 量\" > 0))"_s,
        u"COMMENT ON TABLE \"受注 明細\" IS '受注の明細'"_s,
        u"COMMENT ON COLUMN \"受注 明細\".\"数 量\" IS '個数'"_s,
    };
    if (!v9)
        covered << u"ALTER TABLE KEYED ADD CONSTRAINT KEYED_RELY UNIQUE (P, Q) RELY"_s;
    if (!v9)
        covered << u"CREATE TABLE MOVING (ID NUMBER) ENABLE ROW MOVEMENT COMPRESS"_s;
    if (v11)
        covered << u"CREATE TABLE VIRT (A NUMBER, B NUMBER GENERATED ALWAYS AS (A * 2) VIRTUAL, C NUMBER)"_s;
    for (const QString &text : covered)
        exec("BULK", text);
    const QStringList left{u"CREATE TABLE PARTED (ID NUMBER) PARTITION BY RANGE (ID) (PARTITION P1 VALUES LESS "
                           "THAN (10), PARTITION P2 VALUES LESS THAN (MAXVALUE))"_s,
                           u"CREATE TABLE IOT (ID NUMBER PRIMARY KEY, V NUMBER) ORGANIZATION INDEX"_s,
                           u"CREATE CLUSTER CL (K NUMBER)"_s,
                           u"CREATE TABLE CLUSTERED (K NUMBER, V NUMBER) CLUSTER CL (K)"_s};
    for (const QString &text : left)
        exec("BULK", text);

    TfrmObject *conn =
        TfrmObject::Create(main.get(), 0, u"manager"_s, u"systemx"_s, QString::fromStdString(alias));
    QVERIFY(conn);
    TScriptOption &so = Settings().ScriptOption;
    so.Schema = schema;
    so.Index = false;
    so.Insert = false;
    so.NullLine = nullLine;
    so.Pct = so.Trn = so.Tablespace = so.Storage = so.CacheLog = physical;
    int compared = 0;
    for (const QString &owner : {u"BULK"_s, u"OTHER"_s}) {
        TCompareTableScripts bulk(conn, owner);
        QStringList tables;
        access::TvnOraQuery *q = conn->OpenQueryParams(
            u"SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :OWNER ORDER BY TABLE_NAME"_s, {owner});
        for (; !q->Eof(); q->Next())
            tables << q->Fields()[0]->AsString();
        q->Close();
        QVERIFY(!tables.isEmpty());
        for (const QString &table : tables) {
            QBuffer editor;
            editor.open(QIODevice::WriteOnly);
            QVERIFY2(conn->WriteObjectScript(45, owner, table, editor), qPrintable(table));
            const std::optional<QByteArray> read = bulk.Script(table);
            const bool leftToTheEditor = table == u"PARTED"_s || table == u"IOT"_s || table == u"CLUSTERED"_s;
            QVERIFY2(read.has_value() != leftToTheEditor, qPrintable(table));
            if (read) {
                QCOMPARE(QString::fromUtf8(*read), QString::fromUtf8(editor.data()));
                ++compared;
            }
        }
    }
    // Every table made, and the other schema's PARENT.
    QCOMPARE(compared, int(covered.filter(QRegularExpression(u"^CREATE (GLOBAL TEMPORARY )?TABLE"_s)).size()) + 1);
    conn->parentWidget()->close();
}

void TestFrmComp::runChecksRefuse_data()
{
    QTest::addColumn<QString>("schema1");
    QTest::addColumn<QString>("schema2");
    QTest::addColumn<bool>("noResults");
    QTest::addColumn<QString>("message");
    QTest::newRow("no result chosen") << u"CMPA"_s << u"CMPB"_s << true
                                      << u"表示するオブジェクト条件を指定して下さい。"_s;
    QTest::newRow("schema 1 empty") << QString() << u"CMPB"_s << false << u"比較先１のスキーマを指定して下さい。"_s;
    QTest::newRow("schema 2 empty") << u"CMPA"_s << QString() << false << u"比較先２のスキーマを指定して下さい。"_s;
    QTest::newRow("same place") << u"CMPA"_s << u"CMPA"_s << false << u"比較先が同一の場所を示しています。"_s;
    QTest::newRow("all on both") << u"(全て)"_s << u"(全て)"_s << false << u"比較先が同一の場所を示しています。"_s;
}

void TestFrmComp::runChecksRefuse()
{
    QFETCH(QString, schema1);
    QFETCH(QString, schema2);
    QFETCH(bool, noResults);
    QFETCH(QString, message);
    TfrmComp *f = prepared(schema1, schema2);
    if (noResults)
        for (QCheckBox *c : {f->chkEqurl, f->chkNotEqurl, f->chkOnly1, f->chkOnly2})
            c->setChecked(false);
    maintest::Control(control, std::string("journal.clear alias=") + kFrmcompAlias);
    CompAnswers messages;
    f->btnExec->click();
    QCOMPARE(messages.texts, QStringList{message});
    QCOMPARE(f->lstComp->topLevelItemCount(), 0);
    QVERIFY2(maintest::Journal(control, kFrmcompAlias).filter(u"ALL_OBJECTS"_s).isEmpty(), "nothing was read");
}

void TestFrmComp::allSchemasKeepOwners()
{
    // All schemas against one: only that schema's objects pair, by owner.
    TfrmComp *f = prepared(u"(全て)"_s, u"CMPA"_s, {u"btnView"_s});
    CompAnswers messages;
    f->btnExec->click();
    // The dictionary's own views are SYS's, listed as any schema's are.
    QSet<QString> found = rows(f);
    QVERIFY(found.contains(u"ALL_TABLES|SYS|VIEW|比較先１にのみ存在"_s));
    found.removeIf([](const QString &row) { return row.section(u'|', 1, 1) == u"SYS"_s; });
    QCOMPARE(found, (QSet<QString>{u"V_SAME|CMPA|VIEW|内容一致"_s, u"V_TEXT|CMPA|VIEW|内容一致"_s,
                                   u"V_SAME|CMPB|VIEW|比較先１にのみ存在"_s,
                                   u"V_TEXT|CMPB|VIEW|比較先１にのみ存在"_s}));
}

void TestFrmComp::secondConnectionAndItsClosing()
{
    TfrmObject *b = TfrmObject::Create(main.get(), 0, u"pw"_s, u"cmpb"_s, QString::fromLatin1(kFrmcompAlias));
    QVERIFY(b);
    QPointer<TfrmComp> f = qobject_cast<TfrmComp *>(main->OpenWindow(u"TfrmComp"_s, w));
    QVERIFY(f);
    QCOMPARE(f->Side1(), w);
    QCOMPARE(f->Side2(), w);
    const int i = f->cmbDBName2->findText(b->ConnectionKey());
    QVERIFY(i >= 0);
    f->cmbDBName2->setCurrentIndex(i);
    emit f->cmbDBName2->activated(i);
    QCOMPARE(f->Side2(), b);
    QCOMPARE(f->cmbSchema2->currentText(), u"(全て)"_s);
    // Each side's schemas come from its own connection.
    f->cmbSchema2DropDown();
    QCOMPARE(f->cmbSchema2->itemText(0), u"(全て)"_s);
    QVERIFY(f->cmbSchema2->findText(u"CMPB"_s) > 0);
    QCOMPARE(f->cmbSchema2->findText(u"PUBLIC"_s), -1);
    f->cmbSchema1->setEditText(u"CMPA"_s);
    f->cmbSchema2->setEditText(u"CMPB"_s);
    for (QToolButton *button : f->KindButtons)
        button->setChecked(button->objectName() == u"btnView"_s);
    CompAnswers messages;
    f->btnExec->click();
    QCOMPARE(rows(f), (QSet<QString>{u"V_SAME|CMPA|VIEW|内容一致"_s, u"V_TEXT|CMPA|VIEW|内容不一致"_s}));
    // Side 2's connection going closes the window.
    b->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QVERIFY(f.isNull());
}

void TestFrmComp::failedScriptsAreShownAsFailedAndOptionsComeBack()
{
    TScriptOption &so = Settings().ScriptOption;
    so.Schema = 1;
    so.Index = true;
    so.Insert = true;
    // The view editor cannot read any view's text: two scripts that were
    // never written are not equal.
    maintest::Control(control, "fault.add call=any match=\"FROM ALL_VIEWS WHERE\" code=1031 count=always");
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s, {u"btnView"_s, u"btnSeq"_s});
    CompAnswers messages;
    f->btnExec->click();
    QCOMPARE(messages.texts, QStringList{u"オブジェクト比較を終了しました。"_s});
    QCOMPARE(rows(f), (QSet<QString>{u"V_SAME|CMPA|VIEW|スクリプト作成失敗"_s,
                                     u"V_TEXT|CMPA|VIEW|スクリプト作成失敗"_s,
                                     u"ONLY_B_SEQ|CMPB|SEQUENCE|比較先２にのみ存在"_s}));
    QCOMPARE(so.Schema, 1);
    QVERIFY(so.Index);
    QVERIFY(so.Insert);

    // An object list that cannot be read ends the run with the error; the
    // options come back all the same.
    maintest::Control(control, "fault.add call=any match=\"FROM ALL_OBJECTS WHERE\" code=1031 count=1");
    CompAnswers second;
    f->btnExec->click();
    QCOMPARE(second.texts.size(), 1);
    QVERIFY2(second.texts.first().contains(u"ORA-01031"_s), qPrintable(second.texts.first()));
    QCOMPARE(so.Schema, 1);
    QVERIFY(so.Index);
    QVERIFY(so.Insert);
}

void TestFrmComp::escapeStopsWithoutTheClosingMessage()
{
    Settings().ScriptOption.Schema = 1;
    main->show();
    QApplication::setActiveWindow(main.get());
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s);
    QCoreApplication::postEvent(main->cmbDBName, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    CompAnswers messages;
    f->Compare();
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    QCOMPARE(f->lstComp->topLevelItemCount(), 0);
    QCOMPARE(Settings().ScriptOption.Schema, 1);
    main->hide();
}

void TestFrmComp::workbookReadBack()
{
    QTemporaryDir dir;
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s, {u"btnView"_s, u"btnSeq"_s});
    QVERIFY(!f->actExcel->isEnabled());
    CompAnswers messages;
    f->btnExec->click();
    QVERIFY(f->actExcel->isEnabled());
    Settings().Option.ExcelDir = dir.path() + u"/before"_s;
    QStringList proposed;
    const QString target = dir.path() + u"/out/comp.xlsx"_s;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << r.FileName;
        return target;
    });
    f->actExcel->trigger();
    QCOMPARE(messages.texts.last(), u"ファイルに出力しました。"_s);
    QCOMPARE(proposed, QStringList{dir.path() + u"/before/OBJECTCOMP.xlsx"_s});
    QCOMPARE(Settings().Option.ExcelDir, dir.path() + u"/out/"_s);
    const QJsonObject cells =
        DumpWorkbook(target).value(u"sheets"_s).toArray().at(0).toObject().value(u"cells"_s).toObject();
    auto text = [&](const QString &ref) { return cells.value(ref).toObject().value(u"v"_s).toVariant().toString(); };
    QCOMPARE((QStringList{text(u"A1"_s), text(u"B1"_s), text(u"C1"_s), text(u"D1"_s)}),
             (QStringList{u"オブジェクト名"_s, u"スキーマ"_s, u"タイプ"_s, u"比較結果"_s}));
    QSet<QString> written;
    for (int r = 2; r <= 4; ++r) {
        const QString n = QString::number(r);
        written << QStringList{text(u"A"_s + n), text(u"B"_s + n), text(u"C"_s + n), text(u"D"_s + n)}.join(u'|');
    }
    QCOMPARE(written, rows(f));
    QVERIFY(!cells.contains(u"A5"_s));
    QVERIFY(!cells.contains(u"E1"_s));
}

void TestFrmComp::clipboardQuotesTheSeparator()
{
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s, {u"btnTable"_s});
    f->chkEqurl->setChecked(false);
    f->chkNotEqurl->setChecked(false);
    f->chkOnly2->setChecked(false);
    {
        CompAnswers messages;
        f->btnExec->click();
    }
    Settings().Option.PasteDialog = true;
    Settings().Option.PasteColumn = 0;
    CheckedAnswers answers;
    f->actCopy->trigger();
    QCOMPARE(answers.texts, (QStringList{u"結果をクリップボードにコピーしますか？"_s, u"クリップボードに出力しました。"_s}));
    QCOMPARE(Settings().Option.PasteColumn, 1);
    QStringList lines = QApplication::clipboard()->text().split(u"\r\n"_s);
    QCOMPARE(lines.takeLast(), QString());
    lines.sort();
    QCOMPARE(lines, (QStringList{u"\"A,B\",CMPA,TABLE,比較先１にのみ存在"_s,
                                 u"ONLY_A,CMPA,TABLE,比較先１にのみ存在"_s}));
}

void TestFrmComp::openBothSidesOfAPair()
{
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s, {u"btnTable"_s});
    CompAnswers messages;
    f->btnExec->click();
    auto select = [&](const QString &name) {
        f->lstComp->clearSelection();
        for (int i = 0; i < f->lstComp->topLevelItemCount(); ++i)
            if (f->lstComp->topLevelItem(i)->text(0) == name)
                f->lstComp->topLevelItem(i)->setSelected(true);
    };
    auto captions = [&] {
        QStringList out;
        for (QWidget *form : main->ChildForms())
            if (form != f && form != w)
                out << form->windowTitle();
        out.sort();
        return out;
    };
    select(u"COL_T"_s);
    f->mnuOpenClick();
    const QStringList both = captions();
    QCOMPARE(both.size(), 2);
    QVERIFY2(both.filter(u"CMPA.COL_T"_s).size() == 1 && both.filter(u"CMPB.COL_T"_s).size() == 1,
             qPrintable(both.join(u',')));
    QVERIFY(f->lstComp->selectedItems().isEmpty());
    // A table on side 1 alone opens there only, also from side 2's entry.
    select(u"ONLY_A"_s);
    f->mnuOpen2Click();
    QCOMPARE(captions(), both);
    QVERIFY(f->lstComp->selectedItems().isEmpty());
    select(u"ONLY_A"_s);
    f->mnuOpen1Click();
    QCOMPARE(captions().filter(u"CMPA.ONLY_A"_s).size(), 1);
}

void TestFrmComp::screenshot()
{
    TfrmComp *f = prepared(u"CMPA"_s, u"CMPB"_s);
    CompAnswers messages;
    f->btnExec->click();
    main->show();
    QWidget *frame = f->parentWidget() ? f->parentWidget() : f;
    frame->resize(760, 460);
    f->show();
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmcomp.png"_s;
    QVERIFY(f->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
    main->hide();
}

QTEST_MAIN(TestFrmComp)
#include "tst_frmcomp.moc"
