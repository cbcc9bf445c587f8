// F6 in an editor whose form answers with code assistance on a connection to
// the simulator's demo database: the keys go through the real widgets, the
// names come from the server's dictionary, and the editor's text is checked
// after the popup accepted or closed.
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "../../access/simcontrol.h"
#include "common/vnreg.h"
#include "main/vnicons.h"
#include "platform/vnevents.h"
#include "sqltext/vnassistform.h"
#include "sqltext/vncodeassist.h"
#include "sqltext/vnmemo.h"

#include <QFile>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace vn;
using namespace vn::access;

namespace
{

// Set once in initTestCase from the loaded simulator library; every control() call passes through
// it, so none of the helpers below works before initTestCase has run.
vn::test::SimControlFn g_control = nullptr;
// The instance seeded with the demo schema, shared by the shop and clerk connections.
const char *const kAlias = "VNASSIST";
// A second, empty instance with an eleven profile, where only KEEPER's table and index exist.
const char *const kAlias11 = "VNASSIST11";

// Sends one command line to the simulator and returns its reply text. A nonzero status only prints
// a warning and never fails the test, so a broken setup command shows up later as a wrong list of
// names.
QString control(const QString &command)
{
    int rc = 0;
    const std::string reply = vn::test::SimControl(g_control, command.toStdString(), &rc);
    if (rc != 0)
        qWarning("%s: %s", qPrintable(command), reply.c_str());
    return QString::fromStdString(reply);
}

// Runs one statement on the instance as the given user. The SQL is placed inside double quotes in
// the command line.
void exec(const char *alias, const char *user, const QString &sql)
{
    control(QStringLiteral("exec alias=%1 user=%2 sql=\"%3\"")
                .arg(QLatin1String(alias), QLatin1String(user), sql));
}

// What the server received since the journal was last cleared.
QString journal(const char *alias)
{
    // The journal.clear command empties it; secondRequestAsksTheServerNothing compares the reply
    // with an empty string to show that a request made no round trip.
    return control(QStringLiteral("journal.read alias=%1").arg(QLatin1String(alias)));
}

// A source window of a stored program: F6 offers the program's arguments.
class SourceForm : public QWidget, public TvnCodeAssistProgramSource
{
public:
    // Left default in most tests; a test sets it before pressing F6 when the program's arguments
    // should be offered ahead of the dictionary's names.
    TvnAssistProgram program;
    TvnAssistProgram CodeAssistProgram() const override { return program; }
};

// One open session for one user, with the query object the code assist runs its dictionary reads
// through.
struct Connection
{
    std::unique_ptr<TvnOraDatabase> db;
    std::unique_ptr<TvnOraQuery> query;
    QString user;
    // Reported to the code assist at every request; it stays 0 until open() runs.
    int version = 0;

    void open(const char *alias, const QString &dbName, const QString &userName,
              const QString &password, int serverVersion)
    {
        // A second open() replaces the previous database, and the old one is destroyed with its
        // unique_ptr.
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(dbName);
        db->SetServerName(QLatin1String(alias));
        db->SetUserName(userName);
        db->SetPassword(password);
        db->SilentMode = true;
        db->Open();
        // The query gets only the database name, not a pointer to db. This is why each Connection
        // opens under its own name (ASSISTSHOP, ASSISTCLERK, ASSIST11).
        query = std::make_unique<TvnOraQuery>();
        query->Name = QStringLiteral("qryAssist");
        query->SetDatabaseName(dbName);
        user = userName;
        version = serverVersion;
    }
};

// A form with an editor; "^" in the text marks the caret.
struct Window
{
    SourceForm form;
    // Created without a parent. addWidget in the constructor reparents it into form, so form
    // deletes it and the pointer is valid for the life of the Window.
    TvnMemo *memo = new TvnMemo;

    // ORDER and OR are the keywords expected at the end of the "a prefix" row of offers_data. The
    // lambda captures the Connection by reference and reads it only when it is called, so the
    // Connection must outlive the window. The form is shown and made active before the memo takes
    // focus, so the key clicks that follow reach the editor.
    Window(Connection &c, const QString &text)
    {
        auto *layout = new QVBoxLayout(&form);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(memo);
        QStringList words;
        words << QStringLiteral("ORDER") << QStringLiteral("OR") << QStringLiteral("SELECT");
        memo->setReserveWordList(words);
        setText(text);
        InstallCodeAssist(&form, [&c] {
            return TvnCodeAssistConnection{c.query.get(), c.user, c.version, false};
        });
        form.resize(560, 300);
        form.show();
        if (!QTest::qWaitForWindowActive(&form))
            qWarning("form not active");
        memo->setFocus();
    }
    // Every "^" is removed, but only the first one places the caret. Example: "ab\ncd^e" has the
    // caret at index 5, so before is "ab\ncd". That gives row 1 (one newline) and column 5 - (2 +
    // 1) = 2. Without a "^", indexOf returns -1 and left(-1) returns the whole string, so the
    // caret goes to the end.
    void setText(const QString &text)
    {
        const qsizetype caret = text.indexOf(u'^');
        QString plain = text;
        plain.remove(u'^');
        memo->setText(plain);
        const QString before = text.left(caret);
        memo->SetCaretPos(int(before.count(u'\n')),
                          int(before.size() - (before.lastIndexOf(u'\n') + 1)));
    }
    // Undoes setText: it finds where the caret's row starts by skipping caretRow newlines, then
    // adds the column. Example: for "ab\ncd" with the caret at row 1, column 2, at becomes 3 and
    // "^" goes in at 5, giving "ab\ncd^". This relies on memo->text() separating rows with "\n".
    QString text() const
    {
        QString plain = memo->text();
        qsizetype at = 0;
        for (int r = 0; r < memo->caretRow(); ++r)
            at = plain.indexOf(u'\n', at) + 1;
        plain.insert(at + memo->caretColumn(), u'^');
        return plain;
    }
    // Null when no popup is open. The tests use null as the sign that the popup closed or never
    // opened.
    TvnCodeAssist *popup() const { return qobject_cast<TvnCodeAssist *>(memo->codeAssist()); }
    // Every name the open popup offers ("caption type image"), after End
    // put them all into the list.
    QStringList offered() const
    {
        QStringList out;
        TvnCodeAssist *p = popup();
        if (!p)
            return out;
        // Reads the widget's rows, not candidates(). So the result follows the narrowing done by
        // typing, while candidates() can still hold names the prefix has excluded (see the package
        // body case).
        p->lazyAdd(-1);
        for (int i = 0; i < p->topLevelItemCount(); ++i)
            out.append(p->topLevelItem(i)->text(0));
        return out;
    }
};

} // namespace

// Qt Test runs these slots in the order they are declared. The three connections are opened once
// in initTestCase and shared by every test.
class TestCodeAssistSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void offers_data();
    void offers();
    void columnsCarryTypeAndKey();
    void subProgramsAndArguments();
    void singleMatchIsInsertedAtOnce();
    void typingNarrowsAndAccepts();
    void nothingWhenSwitchedOff();
    void secondRequestAsksTheServerNothing();
    void hiddenColumnsOnAnElevenServer();
    void screenshot();

private:
    Connection shop;
    Connection clerk;
    Connection shop11;
};

// Order matters here. The instance has to exist before the users, and CLERK needs both the CREATE
// SYNONYM grant and SELECT on EMPLOYEES before the STAFF synonym can be made. The connections open
// last, after all the schema changes.
void TestCodeAssistSim::initTestCase()
{
    // The demo's passwords come from here rather than from a file.
    qputenv("VARNOLT_SIM_SYS_PASSWORD", "sys_pw");
    // The variables are set before LoadSimControl and before any instance is created.
    qputenv("VARNOLT_SIM_SYSTEM_PASSWORD", "system_pw");
    qputenv("VARNOLT_SIM_SHOP_PASSWORD", "shop_pw");
    g_control = vn::test::LoadSimControl(QString::fromUtf8(SIM_HOME_DIR));
    QVERIFY(g_control);
    control(QStringLiteral("instance.create alias=%1 profile=10.2.0.4 file=:memory: seed=demo")
                .arg(QLatin1String(kAlias)));
    // Run as SYS because they create a user and grant system privileges.
    for (const char *sql : {"CREATE USER CLERK IDENTIFIED BY clerk", "GRANT CONNECT TO CLERK",
                            "GRANT CREATE SYNONYM TO CLERK"})
        exec(kAlias, "SYS", QLatin1String(sql));
    exec(kAlias, "SHOP", QStringLiteral("GRANT SELECT ON EMPLOYEES TO CLERK"));
    // The synonym that the "a synonym to another schema's table" row of offers_data resolves
    // through.
    exec(kAlias, "CLERK", QStringLiteral("CREATE SYNONYM STAFF FOR SHOP.EMPLOYEES"));

    // No seed here, so this instance holds only what the next statements create.
    control(QStringLiteral("instance.create alias=%1 profile=11.1.0.7 file=:memory:")
                .arg(QLatin1String(kAlias11)));
    exec(kAlias11, "SYS", QStringLiteral("CREATE USER KEEPER IDENTIFIED BY keeper"));
    exec(kAlias11, "SYS", QStringLiteral("GRANT CONNECT, RESOURCE TO KEEPER"));
    exec(kAlias11, "KEEPER",
         QStringLiteral("CREATE TABLE BOOKS (ID NUMBER(6) PRIMARY KEY, TITLE VARCHAR2(40 CHAR))"));
    // An index on an expression adds a column to BOOKS that was never declared.
    // hiddenColumnsOnAnElevenServer expects only ID and TITLE to be offered.
    exec(kAlias11, "KEEPER", QStringLiteral("CREATE INDEX BOOKS_UPPER_IX ON BOOKS (UPPER(TITLE))"));

    // The version passed here is what the assist callback reports. shop and clerk are separate
    // sessions on the same instance.
    shop.open(kAlias, QStringLiteral("ASSISTSHOP"), QStringLiteral("SHOP"),
              QStringLiteral("shop_pw"), 100204);
    clerk.open(kAlias, QStringLiteral("ASSISTCLERK"), QStringLiteral("CLERK"),
               QStringLiteral("clerk"), 100204);
    shop11.open(kAlias11, QStringLiteral("ASSIST11"), QStringLiteral("KEEPER"),
                QStringLiteral("keeper"), 110107);
}

// Each query is released before its database, and FinalizeOCI runs only after all three
// connections are gone.
void TestCodeAssistSim::cleanupTestCase()
{
    for (Connection *c : {&shop, &clerk, &shop11}) {
        c->query.reset();
        c->db.reset();
    }
    FinalizeOCI();
    qunsetenv("VARNOLT_SIM_SYS_PASSWORD");
    qunsetenv("VARNOLT_SIM_SYSTEM_PASSWORD");
    qunsetenv("VARNOLT_SIM_SHOP_PASSWORD");
}

// A row with an empty names list means F6 must open no popup and must leave the text exactly as it
// was.
void TestCodeAssistSim::offers_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names"); // empty: no popup

    // %1 is replaced with "^", so the caret lands right after "oi." inside the subquery.
    const QString joins = QStringLiteral(
        "SELECT o.ORDER_ID, c.NAME\n"
        "  FROM ORDERS o JOIN CUSTOMERS c ON c.CUSTOMER_ID = o.CUSTOMER_ID\n"
        " WHERE o.ORDER_ID IN (SELECT oi.ORDER_ID FROM ORDER_ITEMS oi\n"
        "                       WHERE oi.%1)");
    // QCOMPARE checks the order as well as the content, so each list states the exact order the
    // popup shows.
    QTest::newRow("an owner and a prefix")
        << false << "SELECT * FROM shop.cust^"
        << QStringList{"CUSTOMERS", "CUSTOMER_ORDERS", "CUSTOMERS_NAME_IX", "CUSTOMERS_PK",
                       "CUSTOMER_CREDIT", "CUSTOMERS_SEQ"};
    // The schema's objects come first, then the keywords from the memo's reserve list. SELECT is
    // left out because it does not start with "or".
    QTest::newRow("a prefix: own objects, then keywords")
        << false << "SELECT * FROM or^"
        << QStringList{"ORDERS", "ORDER_ITEMS", "ORDER_TOTALS", "ORDERS_CUSTOMER_IX", "ORDERS_PK",
                       "ORDER_ITEMS_PK", "ORDER_ITEMS_PRODUCT_IX", "ORDERS_AUDIT", "ORDERS_SEQ",
                       "ORDER", "OR"};
    // Column lists start with a "*" row, followed by the columns in table order.
    QTest::newRow("an alias of a subquery's table")
        << false << joins.arg(QStringLiteral("^"))
        << QStringList{"*", "ORDER_ID", "LINE_NO", "PRODUCT_ID", "QUANTITY", "UNIT_PRICE"};
    QTest::newRow("an alias of a joined table")
        << false << "SELECT c.^ FROM ORDERS o JOIN CUSTOMERS c ON c.CUSTOMER_ID = o.CUSTOMER_ID"
        << QStringList{"*", "CUSTOMER_ID", "NAME", "EMAIL", "COUNTRY_CODE", "CREDIT_LIMIT",
                       "CREATED"};
    // Run as CLERK: STAFF is CLERK's own synonym, created in initTestCase, for SHOP.EMPLOYEES.
    QTest::newRow("a synonym to another schema's table")
        << true << "SELECT staff.^ FROM DUAL"
        << QStringList{"*", "EMP_ID", "FIRST_NAME", "LAST_NAME", "EMAIL", "HIRE_DATE", "SALARY",
                       "DEPT_ID", "MANAGER_ID"};
    // SHOP_PRODUCTS is not created here, so it comes from the demo seed. The "s" prefix leaves two
    // of its columns.
    QTest::newRow("a public synonym and a prefix")
        << true << "SELECT shop_products.s^ FROM DUAL"
        << QStringList{"SUPPLIER_ID", "STATUS"};
    QTest::newRow("an unreadable statement still offers the schema's tables")
        << false << "SELECT ((( FROM 'x\n  FROM shop.ware^"
        << QStringList{"WAREHOUSES", "WAREHOUSES_PK"};
    QTest::newRow("an unreadable statement still offers a table's columns")
        << false << "SELECT ((( FROM 'x, regions.^"
        << QStringList{"*", "REGION_ID", "NAME"};
    // Each of these four rows expects no popup and no change to the text.
    QTest::newRow("five parts") << false << "SELECT A.B.C.D.E^" << QStringList{};
    QTest::newRow("a lone dot") << false << "SELECT .^" << QStringList{};
    QTest::newRow("an unknown name") << false << "SELECT nope.^" << QStringList{};
    // SHOP_API belongs to SHOP, and CLERK is given no grant on it.
    QTest::newRow("a name that only another user has") << true << "SELECT shop_api.^"
                                                        << QStringList{};
}

// After the list is checked, Escape must close the popup and leave the text unchanged, caret
// included.
void TestCodeAssistSim::offers()
{
    QFETCH(bool, asClerk);
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    Window w(asClerk ? clerk : shop, text);
    QTest::keyClick(w.memo, Qt::Key_F6);
    if (names.isEmpty()) {
        QVERIFY(!w.popup());
        QCOMPARE(w.text(), text);
        return;
    }
    QVERIFY(w.popup());
    QVERIFY(w.popup()->isVisible());
    QCOMPARE(w.offered(), names);
    QTest::keyClick(w.memo, Qt::Key_Escape);
    QVERIFY(!w.popup());
    QCOMPARE(w.text(), text);
}

void TestCodeAssistSim::columnsCarryTypeAndKey()
{
    Window w(shop, QStringLiteral("SELECT shop.order_items.^"));
    QTest::keyClick(w.memo, Qt::Key_F6);
    TvnCodeAssist *p = w.popup();
    QVERIFY(p);
    // The header captions are compared literally with the interface's Japanese text.
    QCOMPARE(p->headerItem()->text(0), QStringLiteral("列名"));
    QCOMPARE(p->headerItem()->text(1), QStringLiteral("データ型"));
    QCOMPARE(w.offered(), (QStringList{"*", "ORDER_ID", "LINE_NO", "PRODUCT_ID", "QUANTITY",
                                       "UNIT_PRICE"}));
    // The "*" row has an empty type and image -1.
    QCOMPARE(p->candidates()[0].type, QString());
    QCOMPARE(p->candidates()[0].image, -1);
    // The two key columns, and no other, carry the index image.
    QList<int> images;
    QStringList types;
    for (const TvnAssistCandidate &c : p->candidates()) {
        images.append(c.image);
        types.append(c.type);
    }
    QCOMPARE(images, (QList<int>{-1, 46, 46, -1, -1, -1}));
    // mid(1) skips the "*" row. Each column's type carries its precision and scale.
    QCOMPARE(types.mid(1), (QStringList{"NUMBER(10,0)", "NUMBER(4,0)", "NUMBER(8,0)",
                                        "NUMBER(6,0)", "NUMBER(10,2)"}));
}

// Each block builds its own Window, so each form is destroyed at the end of its block before the
// next one opens.
void TestCodeAssistSim::subProgramsAndArguments()
{
    {
        Window w(shop, QStringLiteral("BEGIN shop.shop_api.^"));
        QTest::keyClick(w.memo, Qt::Key_F6);
        QVERIFY(w.popup());
        QCOMPARE(w.popup()->headerItem()->text(0), QStringLiteral("プログラム名"));
        QStringList rows;
        for (const TvnAssistCandidate &c : w.popup()->candidates())
            rows.append(c.caption + u' ' + c.type + u' ' + QString::number(c.image));
        // The rows come in name order, and the type column tells procedures and functions apart.
        QCOMPARE(rows, (QStringList{"ADD_ITEM PROCEDURE 51", "CANCEL_ORDER PROCEDURE 51",
                                    "CUSTOMER_ORDER_COUNT FUNCTION 52",
                                    "ORDER_TOTAL FUNCTION 52", "PLACE_ORDER PROCEDURE 51"}));
    }
    {
        // With no owner given, the package is found in the connected user's schema, and the "c"
        // prefix keeps two of its programs.
        Window w(shop, QStringLiteral("BEGIN shop_api.c^"));
        QTest::keyClick(w.memo, Qt::Key_F6);
        QCOMPARE(w.offered(), (QStringList{"CANCEL_ORDER", "CUSTOMER_ORDER_COUNT"}));
    }
    {
        // The source window of the function: its argument comes first.
        Window w(shop, QStringLiteral("  SELECT credit_limit INTO v FROM customers WHERE x = p^"));
        // Set after construction but before F6, which is enough because the assist consults the
        // form when the request is made.
        w.form.program = {52, QStringLiteral("SHOP"), QStringLiteral("CUSTOMER_CREDIT")};
        QTest::keyClick(w.memo, Qt::Key_F6);
        QVERIFY(w.popup());
        const TvnAssistCandidate first = w.popup()->candidates().first();
        QCOMPARE(first.caption, QStringLiteral("P_CUSTOMER_ID"));
        QCOMPARE(first.type, QStringLiteral("NUMBER"));
        QCOMPARE(first.image, 80);
        // After the argument come the schema's names that start with P.
        QCOMPARE(w.offered().mid(0, 3),
                 (QStringList{"P_CUSTOMER_ID", "PRODUCTS", "PRODUCT_STOCK"}));
        // Return accepts the selected row, which is the argument. Its caption replaces the typed
        // "p" in upper case.
        QTest::keyClick(w.memo, Qt::Key_Return);
        QCOMPARE(w.text(),
                 QStringLiteral("  SELECT credit_limit INTO v FROM customers WHERE x = P_CUSTOMER_ID^"));
    }
    {
        // The package body: the arguments of every program, IN and OUT apart.
        Window w(shop, QStringLiteral("p_^"));
        // The program is now the package body.
        w.form.program = {54, QStringLiteral("SHOP"), QStringLiteral("SHOP_API")};
        QTest::keyClick(w.memo, Qt::Key_F6);
        QVERIFY(w.popup());
        QStringList rows;
        for (const TvnAssistCandidate &c : w.popup()->candidates())
            rows.append(c.caption + u' ' + QString::number(c.image));
        // In the order of their names; the two directions of one name in any.
        std::sort(rows.begin() + 1, rows.begin() + 3);
        QCOMPARE(rows.mid(0, 6), (QStringList{"P_CUSTOMER_ID 80", "P_ORDER_ID 80", "P_ORDER_ID 81",
                                              "P_PRODUCT_ID 80", "P_QUANTITY 80",
                                              "AUDIT_LOG 45"}));
        // The "p_" prefix hides AUDIT_LOG and the other rows that follow the arguments, even
        // though candidates() still holds them.
        QCOMPARE(w.offered(), (QStringList{"P_CUSTOMER_ID", "P_ORDER_ID", "P_ORDER_ID",
                                           "P_PRODUCT_ID", "P_QUANTITY"}));
    }
}

// Only one column starts with "quan", so it is inserted straight away without a popup. The text
// after the caret is untouched.
void TestCodeAssistSim::singleMatchIsInsertedAtOnce()
{
    Window w(shop, QStringLiteral("SELECT oi.quan^ x FROM ORDER_ITEMS oi"));
    QTest::keyClick(w.memo, Qt::Key_F6);
    QVERIFY(!w.popup());
    QCOMPARE(w.text(), QStringLiteral("SELECT oi.QUANTITY^ x FROM ORDER_ITEMS oi"));
}

// Typing while the popup is open narrows the list. Space accepts the top row and then inserts
// itself.
void TestCodeAssistSim::typingNarrowsAndAccepts()
{
    Window w(shop, QStringLiteral("SELECT * FROM ^"));
    QTest::keyClick(w.memo, Qt::Key_F6);
    QVERIFY(w.popup());
    QTest::keyClicks(w.memo, QStringLiteral("de"));
    QCOMPARE(w.offered(), (QStringList{"DEPARTMENTS", "DEPARTMENTS_NAME_UK", "DEPARTMENTS_PK"}));
    QTest::keyClick(w.memo, Qt::Key_Space);
    QCOMPARE(w.text(), QStringLiteral("SELECT * FROM DEPARTMENTS ^"));
    QVERIFY(!w.popup());
    // The alias of the table just typed now works.
    QTest::keyClicks(w.memo, QStringLiteral("d WHERE d."));
    QTest::keyClick(w.memo, Qt::Key_F6);
    QCOMPARE(w.text(), QStringLiteral("SELECT * FROM DEPARTMENTS d WHERE d.^"));
    QCOMPARE(w.offered(), (QStringList{"*", "DEPT_ID", "NAME", "LOCATION"}));
    // Selection starts on the "*" row. The first Down moves to DEPT_ID and the second to NAME,
    // which Return then inserts.
    QTest::keyClick(w.memo, Qt::Key_Down);
    QTest::keyClick(w.memo, Qt::Key_Down);
    QTest::keyClick(w.memo, Qt::Key_Return);
    QCOMPARE(w.text(), QStringLiteral("SELECT * FROM DEPARTMENTS d WHERE d.NAME^"));
}

void TestCodeAssistSim::nothingWhenSwitchedOff()
{
    // The switch is a global setting. It is turned back on before the checks, because a failing
    // QVERIFY returns at once and would otherwise leave it off for the tests that follow.
    Settings().Option.CodeAssist = false;
    Window w(shop, QStringLiteral("SELECT * FROM ord^"));
    QTest::keyClick(w.memo, Qt::Key_F6);
    Settings().Option.CodeAssist = true;
    QVERIFY(!w.popup());
    QCOMPARE(w.text(), QStringLiteral("SELECT * FROM ord^"));
}

void TestCodeAssistSim::secondRequestAsksTheServerNothing()
{
    // Clearing the cache makes sure the first F6 reaches the server whatever earlier tests have
    // already read.
    ClearCodeAssistCache(shop.db.get());
    Window w(shop, QStringLiteral("SELECT * FROM shop.products.^"));
    // Cleared after the window is built, so the journal holds only what the F6 request sent.
    control(QStringLiteral("journal.clear alias=%1").arg(QLatin1String(kAlias)));
    QTest::keyClick(w.memo, Qt::Key_F6);
    QVERIFY(w.popup());
    const QString first = journal(kAlias);
    // The names travel as bind values, never inside the statement's text.
    QVERIFY(first.contains(QStringLiteral("OWNER = :OWNER")));
    QVERIFY(!first.contains(QStringLiteral("'PRODUCTS'")));
    const QStringList names = w.offered();
    QTest::keyClick(w.memo, Qt::Key_Escape);
    control(QStringLiteral("journal.clear alias=%1").arg(QLatin1String(kAlias)));
    QTest::keyClick(w.memo, Qt::Key_F6);
    QCOMPARE(w.offered(), names);
    // The same names with an empty journal show that the second request was answered from the
    // cache.
    QCOMPARE(journal(kAlias), QString());
    QTest::keyClick(w.memo, Qt::Key_Escape);
    // A reload of the window reads the dictionary afresh.
    platform::sendMessage(&w.form, platform::WM_RELOAD, 0, 0);
    QTest::keyClick(w.memo, Qt::Key_F6);
    QCOMPARE(w.offered(), names);
    // The reloaded window reads the columns from the dictionary again.
    QVERIFY(journal(kAlias).contains(QStringLiteral("ALL_TAB_COLUMNS")));
}

void TestCodeAssistSim::hiddenColumnsOnAnElevenServer()
{
    // Runs on the connection reported with the eleven version.
    Window w(shop11, QStringLiteral("SELECT b.^ FROM BOOKS b"));
    QTest::keyClick(w.memo, Qt::Key_F6);
    QCOMPARE(w.offered(), (QStringList{"*", "ID", "TITLE"}));
    // Index 2 is TITLE, after "*" and ID. The CHAR length semantics is kept in the type text.
    QCOMPARE(w.popup()->candidates()[2].type, QStringLiteral("VARCHAR2(40 CHAR)"));
}

void TestCodeAssistSim::screenshot()
{
    Window w(shop, QStringLiteral("-- 受注の一覧\nSELECT o.^\n  FROM ORDERS o"));
    w.form.setWindowTitle(QStringLiteral("SQL 実行"));
    // Set before F6 so the popup's rows are built with icons, and reset to an empty set at the end
    // for the tests that follow.
    SetCodeAssistImages(MainImage);
    QTest::keyClick(w.memo, Qt::Key_F6);
    QVERIFY(w.popup());
    // Typing "o" narrows the list before the picture is taken.
    QTest::keyClicks(w.memo, QStringLiteral("o"));
    const QImage image = w.form.grab().toImage();
    // The picture is written next to the test binary so it can be looked at after the run.
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_codeassist_sim.png");
    QVERIFY(image.save(path));
    qInfo("picture written to %s", qPrintable(path));
    // The popup stands inside the window, below the caret's row.
    const QRect popup = w.popup()->geometry();
    QVERIFY(w.form.rect().contains(popup));
    // The popup's top may sit up to one pixel above the caret's position in form coordinates.
    QVERIFY(popup.top() > w.memo->viewport()->mapTo(&w.form, w.memo->caretPixelPos()).y() - 2);
    // The key column shows the index image.
    QVERIFY(!w.popup()->topLevelItem(0)->icon(0).isNull());
    SetCodeAssistImages({});
}

QTEST_MAIN(TestCodeAssistSim)
#include "tst_codeassist_sim.moc"
