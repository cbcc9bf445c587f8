// The index adviser through its real widgets against the simulator: the
// trees an analysis fills on a sales schema and on the demo schema, the
// messages of statements it refuses, bind variables, the cost test with its
// trial index gone however the test ends, creation through the preview and
// execution windows, drop and visibility, rename and the history.
#include "../../controls/gui/modalscript.h"
#include "../../main/gui/mainfixture.h"
#include "../../main/gui/objectfixture.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"
#include "tuning/findexadviser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QtTest>

#include <stdexcept>

using namespace vn;
using namespace vn::access;

namespace
{

// Drives the index adviser window against a simulated server and checks what it shows and what it
// changes there. initTestCase loads the simulator, builds the sales schema on one instance, shows
// a quiet main window and opens a second connection. Each test then gets a fresh SCOTT connection
// window and a fresh message-box recorder from init, and cleanup deletes every window again. The
// tests fill the adviser through analyse() and select(), read its trees as text with treeLines(),
// and confirm server state through column(), which queries over that second connection rather than
// through the window under test.
const char *const kAlias = "VNADVISER";
// Database name of the extra connection opened in initTestCase on the same instance as kAlias;
// column() reaches that connection by this name.
const QString kOther = QStringLiteral("ADVISEROTHER");

// A small sales schema of the kind the sample sales history holds: a large
// fact table and its dimensions, with keys and one index on the facts.
const char *const kSchema[] = {
    "CREATE TABLE CUSTOMERS (CUST_ID NUMBER PRIMARY KEY, CUST_LAST_NAME VARCHAR2(40), "
    "CUST_CITY VARCHAR2(30), CUST_YEAR_OF_BIRTH NUMBER(4))",
    "CREATE TABLE PRODUCTS (PROD_ID NUMBER PRIMARY KEY, PROD_NAME VARCHAR2(50), "
    "PROD_CATEGORY VARCHAR2(50))",
    "CREATE TABLE SALES (PROD_ID NUMBER NOT NULL, CUST_ID NUMBER NOT NULL, TIME_ID DATE NOT NULL, "
    "CHANNEL_ID NUMBER NOT NULL, QUANTITY_SOLD NUMBER(10,2), AMOUNT_SOLD NUMBER(10,2))",
    "CREATE INDEX SALES_PROD_IX ON SALES (PROD_ID)",
    "INSERT INTO CUSTOMERS SELECT LEVEL, 'Name' || LEVEL, 'City' || MOD(LEVEL, 300), "
    "1940 + MOD(LEVEL, 60) FROM DUAL CONNECT BY LEVEL <= 20000",
    "INSERT INTO PRODUCTS SELECT LEVEL, 'Product' || LEVEL, 'Cat' || MOD(LEVEL, 10) FROM DUAL "
    "CONNECT BY LEVEL <= 200",
    "INSERT INTO SALES SELECT TRUNC((LEVEL - 1) / 40) + 1, MOD(LEVEL * 7, 20000) + 1, DATE "
    "'2024-01-01' + "
    "MOD(LEVEL, 365), MOD(LEVEL, 4) + 1, MOD(LEVEL, 9) + 1, MOD(LEVEL, 97) * 3 FROM DUAL CONNECT "
    "BY "
    "LEVEL <= 8000",
    "COMMIT",
};

// Every message box: kept, questions answered with `answer`.
struct Messages {
    // Every request in the order it came; tests clear it between phases so texts() and the flag
    // checks see only the latest action.
    QList<MessageBoxRequest> shown;
    // Only boxes whose first button is IDYES get this value; tests set IDNO to decline a question
    // and set it back to IDYES afterwards.
    int answer = IDYES;
    // While this object lives, the lambda records and answers each request the scope receives;
    // init makes a new one and cleanup resets it, so recording spans one test.
    ScopedMessageBoxAnswers scope{[this](const MessageBoxRequest &r) {
        shown << r;
        // A Yes/No question gets `answer`, while a box whose first button is anything else gets
        // IDOK.
        return MessageBoxAnswer{r.buttons.front() == IDYES ? answer : IDOK, {}};
    }};
    QStringList texts() const
    {
        QStringList out;
        for (const MessageBoxRequest &r : shown)
            out << r.text;
        return out;
    }
};

// The tree as lines: a node's text, then its sub-items, joined by "|";
// children indented by two blanks.
QStringList treeLines(QTreeWidget *tree)
{
    // std::function rather than a plain lambda, because walk must call itself for the children.
    QStringList out;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        QStringList texts{item->text(0)};
        for (int c = 1; c < tree->columnCount(); ++c)
            texts << item->text(c);
        // Trailing empty columns are trimmed, so a table node prints as "SALES" and not as
        // "SALES|||".
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        // A child at depth 1 gets two leading blanks, as in "  SALES_PROD_IX|NONUNIQUE
        // INDEX|PROD_ID|…".
        out << QString(depth * 2, u' ') + texts.join(u'|');
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    // Pre-order over the top-level items, so the lines keep the tree's visible order.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

// Searches column 0 only, the default column of findItems, through every level, and returns the
// first exact match or null.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Test slots are run by QtTest, and the private members below are the fixture state they share.
class TestFrmIndexAdviser : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before all tests, init and cleanup around each test, and
    // cleanupTestCase once at the end.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void analysisShowsIndexesAndProposals();
    void functionBasedAndInvisibleIndexesShowAsTheyAre();
    void refusedStatementsGiveTheirMessages_data();
    void refusedStatementsGiveTheirMessages();
    void bindVariablesStopOnceThenTheStatementIsExplained();
    void costTestLowersTheCostAndDropsTheTrialIndex();
    void trialIndexIsDroppedWhateverStopsTheTest_data();
    void trialIndexIsDroppedWhateverStopsTheTest();
    void proposalIsCreatedThroughThePreview();
    void dropAndVisibilityChangeTheServer();
    void renameAsksUntilANameIsGiven();
    void historyStepsThroughAnalysedStatements();
    void demoSchemaProposalsLowerItsCosts();
    void beforeElevenThereIsNoVisibility();
    void picture();

private:
    // With no argument the adviser opens on m_scott, the connection window init created.
    TfrmIndexAdviser *open(TfrmObject *connection = nullptr);
    void analyse(TfrmIndexAdviser *w, const QString &text);
    void select(QTreeWidget *tree, const QString &text);
    // Runs one statement on the kAlias instance as the given user through the simulator's control
    // entry.
    void exec(const std::string &user, const std::string &sql)
    {
        maintest::Exec(m_control, kAlias, user, sql);
    }
    QStringList column(const QString &sql);

    // Set by LoadSimulator in initTestCase; every exec, Control and Statements call depends on it.
    maintest::ControlFn m_control = nullptr;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<TvnOraDatabase> m_other;
    // Not owned: init creates the window and cleanup deletes it through its MDI subwindow, then
    // clears this pointer.
    TfrmObject *m_scott = nullptr;
    // Replaced in init and reset in cleanup, which bounds message recording to one test.
    std::unique_ptr<Messages> m_messages;
};

void TestFrmIndexAdviser::initTestCase()
{
    QTemporaryDir &folders = maintest::PrepareFolders();
    Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
    QDir().mkpath(Settings().Option.TempDir);
    m_control = maintest::LoadSimulator();
    maintest::CreateInstance(m_control, kAlias, "11.1.0.7");
    // Runs the kSchema statements in order, so the tables exist before the inserts. SALES gets
    // 8000 rows and PROD_ID = TRUNC((LEVEL-1)/40)+1, so each product has 40 sales: levels 1–40
    // give 1, 41–80 give 2, and so on up to 200. That matches the 200 PRODUCTS rows. CUST_CITY
    // cycles over 300 values, about 67 customers per city.
    for (const char *sql : kSchema)
        exec("SCOTT", sql);
    // Registered before any window opens, since open() asks the main window for the adviser by its
    // class name.
    RegisterIndexAdviser();
    m_main = maintest::QuietMain();
    // A fixed size gives the maximized adviser windows and picture()'s screenshot a known area.
    m_main->resize(1100, 800);
    m_main->show();
    m_other = std::make_unique<TvnOraDatabase>();
    m_other->SetDatabaseName(kOther);
    m_other->SetServerName(QLatin1String(kAlias));
    m_other->SetUserName(u"SCOTT"_qs);
    m_other->SetPassword(u"tiger"_qs);
    m_other->SilentMode = true;
    // Opened once for the whole run; column() and its COUNT checks go through this connection.
    m_other->Open();
}

void TestFrmIndexAdviser::cleanupTestCase()
{
    // The extra connection is closed first, then the main window is destroyed with whatever child
    // windows remain.
    m_other.reset();
    m_main.reset();
}

void TestFrmIndexAdviser::init()
{
    // Resets options that individual tests change, for example ShowDDL, which the preview test
    // turns on.
    Settings().Option.ShowDDL = false;
    Settings().Option.SQLBuf = 32;
    Settings().Option.UsePartial = true;
    m_scott = TfrmObject::Create(m_main.get(), 0, u"tiger"_qs, u"scott"_qs, QLatin1String(kAlias));
    QVERIFY(m_scott);
    // A fresh recorder starts with no shown boxes and with answer back at IDYES.
    m_messages = std::make_unique<Messages>();
    // Cleared in case an earlier run left a hook; the trial-index test installs one that captures
    // its locals by reference.
    TfrmIndexAdviser::CostStep() = nullptr;
}

void TestFrmIndexAdviser::cleanup()
{
    // The hook captures the finished test's locals by reference, so it must not survive into the
    // next test.
    TfrmIndexAdviser::CostStep() = nullptr;
    m_messages.reset();
    // Tool windows such as the advisers are deleted through their MDI subwindows before any
    // connection window is touched.
    for (QWidget *form : m_main->ChildForms())
        if (!qobject_cast<TfrmObject *>(form))
            delete form->parentWidget();
    // Connection windows are first closed and the pending events run, and only then are their
    // subwindows deleted.
    for (TfrmObject *form : m_main->ConnectionWindows())
        form->parentWidget()->close();
    QApplication::processEvents();
    for (TfrmObject *form : m_main->ConnectionWindows())
        delete form->parentWidget();
    // Emptied so the next test's connection starts from an empty database combo.
    m_main->cmbDBName->clear();
    m_scott = nullptr;
}

// Returns null if the opened window is not an adviser; each caller checks with QVERIFY.
TfrmIndexAdviser *TestFrmIndexAdviser::open(TfrmObject *connection)
{
    auto *w = qobject_cast<TfrmIndexAdviser *>(
        m_main->OpenWindow(u"TfrmIndexAdviser"_qs, connection ? connection : m_scott));
    if (w)
        w->parentWidget()->showMaximized();
    return w;
}

// Replaces the text only when it differs, so passing w->txtSQL->text() re-runs the same statement
// without editing it; the bind-variable, preview and history tests rely on this.
void TestFrmIndexAdviser::analyse(TfrmIndexAdviser *w, const QString &text)
{
    if (w->txtSQL->text() != text) {
        w->txtSQL->selectAll();
        w->txtSQL->insertAtCaret(text);
    }
    w->txtSQL->setCursorPosition(0, 0);
    w->actExec->trigger();
    // Runs the queued events so the trees and recorded messages are complete before the caller
    // checks them.
    QApplication::processEvents();
}

// Focus, a cleared selection and the node as both current and selected leave exactly this one item
// active for the window's actions.
void TestFrmIndexAdviser::select(QTreeWidget *tree, const QString &text)
{
    QTreeWidgetItem *node = findNode(tree, text);
    QVERIFY2(node, qPrintable(text));
    tree->setFocus();
    tree->clearSelection();
    tree->setCurrentItem(node);
    node->setSelected(true);
    QApplication::processEvents();
}

// Collects column 0 of every row as text, so a COUNT(*) query yields a one-item list such as
// {"0"}.
QStringList TestFrmIndexAdviser::column(const QString &sql)
{
    TvnOraQuery q;
    q.SetDatabaseName(kOther);
    q.SetSQLText(sql);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.Fields()[0]->AsString();
    return out;
}

void TestFrmIndexAdviser::analysisShowsIndexesAndProposals()
{
    // The main window's command opens one on the current connection.
    QAction *command = m_main->findChild<QAction *>(u"actToolIndexAdviser"_qs);
    QVERIFY(command);
    QVERIFY(command->isEnabled());
    command->trigger();
    // The command opened one adviser, and open() below adds a second.
    QCOMPARE(m_main->findChildren<TfrmIndexAdviser *>().size(), 1);
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    QCOMPARE(m_main->findChildren<TfrmIndexAdviser *>().size(), 2);
    // The title joins the tool name with the user and alias, as "… - SCOTT @ VNADVISER".
    QCOMPARE(w->windowTitle(), u"インデックスアドバイザ - SCOTT @ VNADVISER"_qs);
    analyse(w, u"SELECT s.amount_sold, c.cust_last_name FROM sales s, customers c\r\n"
               u"WHERE s.cust_id = c.cust_id AND c.cust_city = 'City7' AND s.prod_id = 3"_qs);
    // An analysis that succeeds shows no message box at all.
    QCOMPARE(m_messages->texts(), QStringList());
    // The plan finds the sales of one product by the product index and
    // hashes them against the customers of the city.
    QCOMPARE(treeLines(w->lstIndex),
             (QStringList{
                 u"SALES"_qs, u"  SALES_PROD_IX|NONUNIQUE INDEX|PROD_ID|使用"_qs, u"CUSTOMERS"_qs,
                 column(u"SELECT '  ' || INDEX_NAME || '|UNIQUE INDEX|CUST_ID|未使用' FROM "
                        u"USER_INDEXES WHERE TABLE_NAME = 'CUSTOMERS'"_qs)
                     .value(0)}));
    // Each table gets both orders of the two columns the WHERE uses on it, named IDX_<table> and
    // IDX_<table>2. The CUSTOMERS line in the check above takes its index name from USER_INDEXES,
    // because the primary key's index is named by the server.
    QCOMPARE(
        treeLines(w->lstNewIndex),
        (QStringList{u"SALES"_qs, u"  IDX_SALES|NONUNIQUE INDEX|CUST_ID, PROD_ID|未作成"_qs,
                     u"  IDX_SALES2|NONUNIQUE INDEX|PROD_ID, CUST_ID|未作成"_qs, u"CUSTOMERS"_qs,
                     u"  IDX_CUSTOMERS|NONUNIQUE INDEX|CUST_ID, CUST_CITY|未作成"_qs,
                     u"  IDX_CUSTOMERS2|NONUNIQUE INDEX|CUST_CITY, CUST_ID|未作成"_qs}));
    // An unused index is drawn in red, and the limit shortens proposals.
    analyse(w, u"SELECT * FROM sales WHERE cust_id = 5"_qs);
    QTreeWidgetItem *unused = findNode(w->lstIndex, u"SALES_PROD_IX"_qs);
    QVERIFY(unused);
    QCOMPARE(unused->text(3), u"未使用"_qs);
    QCOMPARE(unused->foreground(0).color(), QColor(Qt::red));
    // With a limit of one column, the two columns give two single-column proposals instead of two
    // two-column orders.
    w->txtColCount->SetInteger(1);
    analyse(w, u"SELECT * FROM sales WHERE cust_id = 5 AND channel_id = 2"_qs);
    QCOMPARE(treeLines(w->lstNewIndex),
             (QStringList{u"SALES"_qs, u"  IDX_SALES|NONUNIQUE INDEX|CUST_ID|未作成"_qs,
                          u"  IDX_SALES2|NONUNIQUE INDEX|CHANNEL_ID|未作成"_qs}));
    // A proposal equal to an index there is shown under its name, greyed.
    analyse(w, u"SELECT * FROM sales WHERE prod_id = 5"_qs);
    // The one-column proposal matches SALES_PROD_IX, so it takes that name and the created status.
    QCOMPARE(treeLines(w->lstNewIndex),
             (QStringList{u"SALES"_qs, u"  SALES_PROD_IX|NONUNIQUE INDEX|PROD_ID|作成済"_qs}));
    QCOMPARE(findNode(w->lstNewIndex, u"SALES_PROD_IX"_qs)->foreground(0).color(),
             QColor(Qt::gray));
    select(w->lstNewIndex, u"SALES_PROD_IX"_qs);
    // Neither creation nor the cost test is offered for an index that already exists.
    QVERIFY(!w->actCreate->isEnabled());
    QVERIFY(!w->actTest->isEnabled());
    // No column limit: refused before anything runs.
    w->txtColCount->setText(u"0"_qs);
    m_messages->shown.clear();
    w->actExec->trigger();
    QCOMPARE(m_messages->texts(),
             QStringList{u"作成するインデックス列の上限数は1以上の整数で入力して下さい。"_qs});
}

void TestFrmIndexAdviser::functionBasedAndInvisibleIndexesShowAsTheyAre()
{
    exec("SCOTT",
         "CREATE INDEX PRODUCTS_UPPER_IX ON PRODUCTS (PROD_CATEGORY, UPPER(PROD_NAME) DESC)");
    exec("SCOTT", "CREATE INDEX PRODUCTS_CAT_IX ON PRODUCTS (PROD_CATEGORY) INVISIBLE");
    // Drops both indexes however the test ends, so later tests see only the kSchema indexes.
    auto drop = qScopeGuard([this] {
        exec("SCOTT", "DROP INDEX PRODUCTS_UPPER_IX");
        exec("SCOTT", "DROP INDEX PRODUCTS_CAT_IX");
    });
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    analyse(w, u"SELECT prod_id FROM products WHERE UPPER(prod_name) = 'X'"_qs);
    const QStringList lines = treeLines(w->lstIndex);
    QVERIFY2(lines.contains(u"  PRODUCTS_CAT_IX|NONUNIQUE INDEX|PROD_CATEGORY|未使用"_qs),
             qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(u"  PRODUCTS_UPPER_IX|NONUNIQUE INDEX|\"PROD_CATEGORY\", "
                            u"UPPER(\"PROD_NAME\") DESC|未使用"_qs),
             qPrintable(lines.join(u'\n')));
    // Only an invisible index can be made visible.
    select(w->lstIndex, u"PRODUCTS_CAT_IX"_qs);
    // The menu states are recomputed explicitly before each check.
    w->UpdateActions();
    QVERIFY(w->mnuVisible->isVisible() && w->mnuVisible->isEnabled());
    QVERIFY(w->mnuInvisible->isEnabled());
    select(w->lstIndex, u"PRODUCTS_UPPER_IX"_qs);
    w->UpdateActions();
    QVERIFY(!w->mnuVisible->isEnabled());
    QVERIFY(w->mnuOpen->isEnabled() && w->mnuDrop->isEnabled());
    select(w->lstIndex, u"PRODUCTS"_qs);
    w->UpdateActions();
    // A table node enables none of the index actions.
    QVERIFY(!w->mnuOpen->isEnabled() && !w->mnuDrop->isEnabled() && !w->mnuInvisible->isEnabled());
}

void TestFrmIndexAdviser::refusedStatementsGiveTheirMessages_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("messages");
    // Compared against the recorded flags masked with 0xF0, the MB_ICON bits.
    QTest::addColumn<unsigned>("icon");
    QTest::newRow("dual")
        << u"SELECT SYSDATE FROM dual"_qs
        << QStringList{u"対象のテーブルが見つかりません。\r\n(DUALテーブルは対象となりません。)"_qs}
        << unsigned(MB_ICONERROR);
    QTest::newRow("view") << u"SELECT * FROM user_tables WHERE table_name = 'X'"_qs
                          << QStringList{u"対象のテーブルが見つかりません。"_qs}
                          << unsigned(MB_ICONERROR);
    QTest::newRow("insert") << u"INSERT INTO products (prod_id, prod_name) VALUES (9999, 'x')"_qs
                            << QStringList{u"この SQL を解析することが出来ません。"_qs}
                            << unsigned(MB_ICONWARNING);
    QTest::newRow("union") << u"SELECT prod_id FROM products UNION SELECT cust_id FROM customers"_qs
                           << QStringList{u"この SQL を解析することは出来ません。"_qs}
                           << unsigned(MB_ICONWARNING);
    QTest::newRow("unknown table")
        << u"SELECT * FROM no_such_table"_qs
        << QStringList{u"ORA-00942: table or view does not exist"_qs} << unsigned(MB_ICONWARNING);
}

void TestFrmIndexAdviser::refusedStatementsGiveTheirMessages()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, messages);
    QFETCH(unsigned, icon);
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    analyse(w, sql);
    QCOMPARE(m_messages->texts(), messages);
    QCOMPARE(m_messages->shown.first().flags & 0xF0u, icon);
    QCOMPARE(w->lstIndex->topLevelItemCount(), 0);
    QCOMPARE(w->lstNewIndex->topLevelItemCount(), 0);
    // Whatever was refused, the explain left no open savepoint work.
    QCOMPARE(column(u"SELECT COUNT(*) FROM PLAN_TABLE"_qs), QStringList{u"0"_qs});
}

void TestFrmIndexAdviser::bindVariablesStopOnceThenTheStatementIsExplained()
{
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    analyse(w, u"SELECT * FROM sales WHERE prod_id = :prod"_qs);
    // The bind variable appears in row 1 of the parameter grid, upper-cased, and the analysis
    // waits for a value.
    QVERIFY(w->grdParam->isVisible());
    QCOMPARE(w->grdParam->Cells(0, 1), u"PROD"_qs);
    QCOMPARE(w->lstIndex->topLevelItemCount(), 0);
    QCOMPARE(m_main->StatusText(2), u"バインド変数値を入力して下さい。"_qs);
    // The value goes into column 1 of that row, and the next analysis uses it.
    w->grdParam->SetCells(1, 1, u"3"_qs);
    analyse(w, w->txtSQL->text());
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(findNode(w->lstIndex, u"SALES_PROD_IX"_qs)->text(3), u"使用"_qs);
}

void TestFrmIndexAdviser::costTestLowersTheCostAndDropsTheTrialIndex()
{
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    w->txtColCount->SetInteger(1);
    analyse(w, u"SELECT * FROM customers WHERE cust_last_name = 'Name7'"_qs);
    select(w->lstNewIndex, u"IDX_CUSTOMERS"_qs);
    QVERIFY(w->actTest->isEnabled());
    // Clears the simulator's statement journal so Statements() later lists only what the cost test
    // sent.
    maintest::Control(m_control, std::string("journal.clear alias=") + kAlias);
    w->actTest->trigger();
    // The two boxes are the confirmation question and then the result.
    QCOMPARE(m_messages->shown.size(), 2);
    QVERIFY(m_messages->shown[0].text.startsWith(u"作成前と作成後でコストを比較します。"_qs));
    const QString result = m_messages->shown[1].text;
    const QStringList parts = result.split(u"\r\n"_qs);
    QVERIFY2(parts.size() > 5, qPrintable(result));
    const qint64 before = parts[2].mid(parts[2].lastIndexOf(u'　') + 1).toLongLong();
    const qint64 after = parts[3].mid(parts[3].lastIndexOf(u'　') + 1).toLongLong();
    QVERIFY2(after < before, qPrintable(result));
    QCOMPARE(parts[5], u"[　 　 　結果      　] 　-"_qs + QString::number(before - after));
    QCOMPARE(column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_CUSTOMERS'"_qs),
             QStringList{u"0"_qs});
    const QStringList sent = maintest::Statements(m_control, kAlias);
    // The trial index is created and dropped with schema-qualified names.
    QVERIFY(sent.contains(u"CREATE INDEX IDX_CUSTOMERS ON SCOTT.CUSTOMERS(CUST_LAST_NAME)"_qs));
    QVERIFY(sent.contains(u"DROP INDEX SCOTT.IDX_CUSTOMERS"_qs));
    // Answering No runs nothing.
    m_messages->answer = IDNO;
    maintest::Control(m_control, std::string("journal.clear alias=") + kAlias);
    w->actTest->trigger();
    QCOMPARE(maintest::Statements(m_control, kAlias), QStringList());
}

void TestFrmIndexAdviser::trialIndexIsDroppedWhateverStopsTheTest_data()
{
    // failAt is the statement prefix at which the hook throws; escape picks an EAbort instead of
    // an ordinary exception.
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<bool>("escape");
    QTest::newRow("error before the second plan") << u"EXPLAIN PLAN"_qs << false;
    QTest::newRow("error reading the second cost") << u"SELECT MAX(COST)"_qs << false;
    QTest::newRow("escape at the second savepoint") << u"SAVEPOINT SV1"_qs << true;
}

void TestFrmIndexAdviser::trialIndexIsDroppedWhateverStopsTheTest()
{
    QFETCH(QString, failAt);
    QFETCH(bool, escape);
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    w->txtColCount->SetInteger(1);
    analyse(w, u"SELECT * FROM customers WHERE cust_city = 'City7'"_qs);
    select(w->lstNewIndex, u"IDX_CUSTOMERS"_qs);
    bool created = false, failed = false;
    // The hook sees each statement of the test. It notes the CREATE INDEX and throws once, only at
    // the first later statement starting with failAt.
    TfrmIndexAdviser::CostStep() = [&](const QString &statement) {
        if (statement.startsWith(u"CREATE INDEX"_qs))
            created = true;
        else if (created && !failed && statement.startsWith(failAt)) {
            failed = true;
            // The trial index exists at this point.
            QCOMPARE(
                column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_CUSTOMERS'"_qs),
                QStringList{u"1"_qs});
            // EAbort stands for the user pressing Escape.
            if (escape)
                throw db::EAbort();
            throw std::runtime_error("injected failure");
        }
    };
    w->actTest->trigger();
    // Confirms the hook reached its failure point.
    QVERIFY(failed);
    QCOMPARE(column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'IDX_CUSTOMERS'"_qs),
             QStringList{u"0"_qs});
    // An error is shown; Escape ends quietly; no result either way.
    QStringList expected{m_messages->shown.first().text};
    if (!escape)
        expected << u"injected failure"_qs;
    QCOMPARE(m_messages->texts(), expected);
}

void TestFrmIndexAdviser::proposalIsCreatedThroughThePreview()
{
    // With ShowDDL on, creation first shows the statement in a preview dialog.
    Settings().Option.ShowDDL = true;
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    w->txtColCount->SetInteger(2);
    analyse(
        w, u"SELECT * FROM customers c WHERE c.cust_year_of_birth = 1970 AND c.cust_city = 'x'"_qs);
    select(w->lstNewIndex, u"IDX_CUSTOMERS2"_qs);
    QStringList shown;
    // Handles the next modal dialog by taking its memo text and accepting it.
    whenModal([&](QDialog *d) {
        if (auto *memo = d->findChild<TvnMemo *>())
            shown = memo->text().split(u'\n');
        d->accept();
    });
    // The button gets focus and the actions are recomputed before clicking.
    w->btnCreate->setFocus();
    w->UpdateActions();
    QVERIFY(w->actCreate->isEnabled());
    w->btnCreate->click();
    // Carriage returns are stripped so the lines compare equal whatever line ends the memo uses.
    for (QString &line : shown)
        line.remove(u'\r');
    // IDX_CUSTOMERS2 keeps its own column order, city first, and the statement ends with "/".
    QCOMPARE(shown,
             (QStringList{u"CREATE INDEX IDX_CUSTOMERS2"_qs,
                          u"ON SCOTT.CUSTOMERS(CUST_CITY, CUST_YEAR_OF_BIRTH)"_qs, u"/"_qs}));
    QCOMPARE(column(u"SELECT COLUMN_NAME FROM USER_IND_COLUMNS WHERE INDEX_NAME = 'IDX_CUSTOMERS2' "
                    u"ORDER BY COLUMN_POSITION"_qs),
             (QStringList{u"CUST_CITY"_qs, u"CUST_YEAR_OF_BIRTH"_qs}));
    // The analysis ran again: the new index exists, the proposal is created.
    QCOMPARE(findNode(w->lstNewIndex, u"IDX_CUSTOMERS2"_qs)->text(3), u"作成済"_qs);
    QVERIFY(findNode(w->lstIndex, u"IDX_CUSTOMERS2"_qs));
    // Restores the schema, then re-analyses so the proposals return to not created.
    exec("SCOTT", "DROP INDEX IDX_CUSTOMERS2");
    // A preview cancelled creates nothing and still analyses again.
    analyse(w, w->txtSQL->text());
    select(w->lstNewIndex, u"IDX_CUSTOMERS"_qs);
    bool previewed = false;
    whenModal([&previewed](QDialog *d) {
        previewed = true;
        d->reject();
    });
    // The first preview took the activation with it.
    w->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    w->btnCreate->setFocus();
    w->UpdateActions();
    QVERIFY(w->actCreate->isEnabled());
    w->btnCreate->click();
    QVERIFY(previewed);
    // The LIKE counts both proposals, and after the rejected preview neither exists.
    QCOMPARE(column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME LIKE 'IDX_CUSTOMERS%'"_qs),
             QStringList{u"0"_qs});
    QVERIFY(findNode(w->lstNewIndex, u"IDX_CUSTOMERS"_qs));
}

void TestFrmIndexAdviser::dropAndVisibilityChangeTheServer()
{
    // The guard drops the index only if it is still there, because the test drops it itself at the
    // end.
    exec("SCOTT", "CREATE INDEX SALES_CHANNEL_IX ON SALES (CHANNEL_ID)");
    auto drop = qScopeGuard([this] {
        if (column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'SALES_CHANNEL_IX'"_qs) ==
            QStringList{u"1"_qs})
            exec("SCOTT", "DROP INDEX SALES_CHANNEL_IX");
    });
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    analyse(w, u"SELECT * FROM sales WHERE prod_id = 4"_qs);
    // Enter opens the index editor on the index.
    QList<TvnWindowArgs> opened;
    TvnWindowClass editor;
    editor.ClassName = u"TfrmIndex"_qs;
    editor.Create = [&](TfrmObject *, const TvnWindowArgs &args) -> QWidget * {
        opened << args;
        throw db::EAbort();
    };
    TvnWindowFactories::Register(editor);
    auto unregister = qScopeGuard([] { TvnWindowFactories::Unregister(u"TfrmIndex"_qs); });
    // With OpenMode 2, Enter passes page 2 to the editor, as the checks below show.
    Settings().Option.OpenMode = 2;
    select(w->lstIndex, u"SALES_CHANNEL_IX"_qs);
    QTest::keyClick(w->lstIndex, Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].Owner, u"SCOTT"_qs);
    QCOMPARE(opened[0].Name, u"SALES_CHANNEL_IX"_qs);
    QCOMPARE(opened[0].Page, 2);
    // Reset before the menu actions so later steps do not go through the editor.
    Settings().Option.OpenMode = 0;
    select(w->lstIndex, u"SALES_CHANNEL_IX"_qs);
    w->mnuInvisible->trigger();
    QCOMPARE(
        column(u"SELECT VISIBILITY FROM USER_INDEXES WHERE INDEX_NAME = 'SALES_CHANNEL_IX'"_qs),
        QStringList{u"INVISIBLE"_qs});
    // Making the index invisible asks one question, which the default IDYES answers.
    QCOMPARE(m_messages->texts(), QStringList{u"インデックスを無効にしますか？"_qs});
    select(w->lstIndex, u"SALES_CHANNEL_IX"_qs);
    w->UpdateActions();
    QVERIFY(w->mnuVisible->isEnabled());
    w->mnuVisible->trigger();
    QCOMPARE(
        column(u"SELECT VISIBILITY FROM USER_INDEXES WHERE INDEX_NAME = 'SALES_CHANNEL_IX'"_qs),
        QStringList{u"VISIBLE"_qs});
    // An unused index asks with the warning that other statements may use it.
    m_messages->shown.clear();
    m_messages->answer = IDNO;
    select(w->lstIndex, u"SALES_CHANNEL_IX"_qs);
    QTest::keyClick(w->lstIndex, Qt::Key_Delete);
    QCOMPARE(m_messages->texts(),
             QStringList{u"このインデックスが他のSQLで使用される場合もありますが、\r\n"
                         u"インデックスを削除しますか？"_qs});
    QCOMPARE(m_messages->shown.first().flags & 0xF00u, unsigned(MB_DEFBUTTON2));
    QCOMPARE(column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'SALES_CHANNEL_IX'"_qs),
             QStringList{u"1"_qs});
    m_messages->answer = IDYES;
    m_messages->shown.clear();
    // Answering Yes drops the index, reports it and removes its node.
    w->mnuDrop->trigger();
    QCOMPARE(column(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = 'SALES_CHANNEL_IX'"_qs),
             QStringList{u"0"_qs});
    QCOMPARE(m_messages->texts().last(), u"インデックスが削除されました。"_qs);
    QVERIFY(!findNode(w->lstIndex, u"SALES_CHANNEL_IX"_qs));
}

void TestFrmIndexAdviser::renameAsksUntilANameIsGiven()
{
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    analyse(w, u"SELECT * FROM customers WHERE cust_last_name = 'x'"_qs);
    select(w->lstNewIndex, u"IDX_CUSTOMERS"_qs);
    // The first answer is blanks only and is refused, so the prompt returns with "   " preset; the
    // second answer, "cust_name_ix", is taken as typed, lower case included.
    QStringList answers{u"   "_qs, u"cust_name_ix"_qs};
    QStringList presets;
    TfrmIndexAdviser::NameInput() = [&](QWidget *, QString &name) {
        presets << name;
        if (answers.isEmpty())
            return false;
        name = answers.takeFirst();
        return true;
    };
    w->actNameChange->trigger();
    QCOMPARE(presets, (QStringList{u"IDX_CUSTOMERS"_qs, u"   "_qs}));
    QVERIFY(findNode(w->lstNewIndex, u"cust_name_ix"_qs));
    QCOMPARE(w->ProposalOf(findNode(w->lstNewIndex, u"cust_name_ix"_qs))->Name, u"cust_name_ix"_qs);
    // Cancel keeps the name.
    w->actNameChange->trigger();
    QVERIFY(findNode(w->lstNewIndex, u"cust_name_ix"_qs));
    // Replaced by a hook that always cancels, because this one captures locals by reference and
    // cleanup does not reset it.
    TfrmIndexAdviser::NameInput() = [](QWidget *, QString &) { return false; };
}

void TestFrmIndexAdviser::historyStepsThroughAnalysedStatements()
{
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    const QString first = u"SELECT * FROM sales WHERE cust_id = 1"_qs;
    const QString second = u"SELECT * FROM customers WHERE cust_city = 'x'"_qs;
    analyse(w, first);
    analyse(w, second);
    // Index 0 is the newest entry; Prev moves to 1, the older one. Next past the newest gives -1
    // with an empty text, which disables execution.
    QCOMPARE(w->HistoryIndex, 0);
    w->actPrev->trigger();
    QCOMPARE(w->txtSQL->text(), first);
    QCOMPARE(w->HistoryIndex, 1);
    w->actNext->trigger();
    QCOMPARE(w->txtSQL->text(), second);
    w->actNext->trigger();
    QCOMPARE(w->HistoryIndex, -1);
    QCOMPARE(w->txtSQL->text(), QString());
    QVERIFY(!w->actExec->isEnabled());
    // Analysing an unchanged text records nothing new.
    w->actPrev->trigger();
    // Prev brings back the second statement. Re-analysing it leaves the index at 0 with the first
    // statement still one step back, so no duplicate entry was added.
    analyse(w, w->txtSQL->text());
    QCOMPARE(w->HistoryIndex, 0);
    w->actPrev->trigger();
    QCOMPARE(w->txtSQL->text(), first);
}

void TestFrmIndexAdviser::demoSchemaProposalsLowerItsCosts()
{
    // Set before the connection is created; the simulator's shop account takes its password from
    // this variable.
    qputenv("VARNOLT_SIM_SHOP_PASSWORD", "shop_pw");
    // This connection window is closed by cleanup along with the others.
    TfrmObject *shop = TfrmObject::Create(m_main.get(), 0, u"shop_pw"_qs, u"shop"_qs, u"demo"_qs);
    QVERIFY(shop);
    TfrmIndexAdviser *w = open(shop);
    QVERIFY(w);
    w->txtColCount->SetInteger(2);
    analyse(
        w, u"SELECT order_id FROM orders WHERE emp_id = 101 AND order_date = DATE '2023-03-01'"_qs);
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(
        treeLines(w->lstNewIndex),
        (QStringList{u"ORDERS"_qs, u"  IDX_ORDERS|NONUNIQUE INDEX|EMP_ID, ORDER_DATE|未作成"_qs,
                     u"  IDX_ORDERS2|NONUNIQUE INDEX|ORDER_DATE, EMP_ID|未作成"_qs}));
    QVERIFY(
        treeLines(w->lstIndex)
            .contains(u"  ORDERS_CUSTOMER_IX|NONUNIQUE INDEX|CUSTOMER_ID, ORDER_DATE|未使用"_qs));
    // The two columns together find a handful of the orders.
    select(w->lstNewIndex, u"IDX_ORDERS"_qs);
    w->actTest->trigger();
    // The second box is the result, and its result line shows a reduction.
    const QString result = m_messages->texts().value(1);
    QVERIFY2(result.contains(u"結果      　] 　-"_qs), qPrintable(result));
    // Checked on the shop connection's own database, since column() queries kAlias; no trial IDX
    // index remains.
    TvnOraQuery q;
    q.SetDatabaseName(shop->dbsMain()->DatabaseName());
    q.SetSQLText(u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME LIKE 'IDX%'"_qs);
    q.Open();
    QCOMPARE(q.Fields()[0]->AsString(), u"0"_qs);
    q.Close();
}

void TestFrmIndexAdviser::beforeElevenThereIsNoVisibility()
{
    const std::string alias = "VNADVISER10";
    maintest::CreateInstance(m_control, alias, "10.2.0.4");
    maintest::Exec(m_control, alias, "SCOTT", "CREATE TABLE T (A NUMBER, B NUMBER)");
    maintest::Exec(m_control, alias, "SCOTT", "CREATE INDEX T_A ON T (A)");
    TfrmObject *old = TfrmObject::Create(m_main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                         QString::fromStdString(alias));
    QVERIFY(old);
    TfrmIndexAdviser *w = open(old);
    QVERIFY(w);
    analyse(w, u"SELECT * FROM t WHERE a = 1 AND b = 2"_qs);
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(treeLines(w->lstIndex), (QStringList{u"T"_qs, u"  T_A|NONUNIQUE INDEX|A|使用"_qs}));
    select(w->lstIndex, u"T_A"_qs);
    w->UpdateActions();
    QVERIFY(w->mnuDrop->isEnabled());
    // On this instance the visibility items are hidden, not merely disabled.
    QVERIFY(!w->mnuVisible->isVisible());
    QVERIFY(!w->mnuInvisible->isVisible());
}

void TestFrmIndexAdviser::picture()
{
    TfrmIndexAdviser *w = open();
    QVERIFY(w);
    analyse(
        w,
        u"SELECT s.amount_sold, c.cust_last_name\r\n  FROM sales s, customers c\r\n"
        u" WHERE s.cust_id = c.cust_id\r\n   AND c.cust_city = :city\r\n   AND s.prod_id = 3"_qs);
    // The bind value goes in before the second analysis, so the screenshot shows the finished
    // trees.
    w->grdParam->SetCells(1, 1, u"City7"_qs);
    analyse(w, w->txtSQL->text());
    // Waiting for exposure makes sure the window has painted before it is grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QApplication::processEvents();
    // TEST_BINARY_DIR comes from the build; the image is written next to the test binary.
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmindexadviser.png"_qs;
    QVERIFY(m_main->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmIndexAdviser)
#include "tst_frmindexadviser.moc"
