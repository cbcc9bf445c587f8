// The SQL history through the widgets: stepping an editor through the
// entries, the history dialog's rows, choice, deletion, moves and search, and
// the history across a restart of the main window, with a damaged index too.
#include "../../main/gui/mainfixture.h"

#include "common/vnreg.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsqllog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace vn;

namespace
{

QString entry(int n)
{
    return SQLHistoryEntryName(n);
}

QStringList entries(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << entry(n);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Types a text into the editor as the user would, so that it is modified.
void typeIntoSqllog(TvnMemo *editor, const QString &text)
{
    editor->selectAll();
    editor->removeSelectedText();
    editor->insertAtCaret(text);
}

} // namespace

class TestSQLLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runRecordsOnlyAModifiedText_data();
    void runRecordsOnlyAModifiedText();
    void olderAndNewerStepThroughTheEntries();
    void loadingLeavesAFreshEditor();
    void missingEntryLoadsAnEmptyEditor();

    void rowsShowFirstFiveLines();
    void clickShowsTheEntry();
    void chooseExitAndClose_data();
    void chooseExitAndClose();
    void chooseLoadsTheEntryIntoTheEditor();
    void deleteForgetsRowsAndFreesTheirNumbers();
    void moveUpAndDown_data();
    void moveUpAndDown();
    void searchMarksRowsInUpperCase();
    void oldEntriesLoseTheirPasswordsAtTheNextWrite_data();
    void oldEntriesLoseTheirPasswordsAtTheNextWrite();
    void layoutPlacementAndSettings();
    void screenshot();

    void historySurvivesARestart();
    void damagedIndexAtStart_data();
    void damagedIndexAtStart();

private:
    // Records the texts in turn, the last one newest.
    void record(const QStringList &texts);
    std::unique_ptr<TfrmSQLLog> dialog();
    QString temp(const QString &name = QString()) const
    {
        return Settings().Option.TempDir + name;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_form;
    std::unique_ptr<TvnMemo> m_editor;
};

void TestSQLLog::initTestCase()
{
    maintest::PrepareFolders();
    QVERIFY(m_dir.isValid());
}

void TestSQLLog::init()
{
    Settings().Option.TempDir = m_dir.path() + QStringLiteral("/temp/");
    Settings().Option.SQLBuf = 32;
    QDir(temp()).removeRecursively();
    SQLHistoryList().clear();
    SettingsRegistry().deleteKey(SettingsKey(QStringLiteral("GUI\\SQLLOG")));
    m_form = std::make_unique<QWidget>();
    m_form->setWindowTitle(QStringLiteral("SQL 実行"));
    m_form->setGeometry(120, 90, 640, 480);
    m_editor = std::make_unique<TvnMemo>(m_form.get());
    m_form->show();
}

void TestSQLLog::cleanup()
{
    m_editor.reset();
    m_form.reset();
}

void TestSQLLog::record(const QStringList &texts)
{
    for (const QString &text : texts)
        RecordHistoryEntry(text.split(u'\n'));
}

std::unique_ptr<TfrmSQLLog> TestSQLLog::dialog()
{
    auto d = std::make_unique<TfrmSQLLog>(m_form.get());
    d->Prepare();
    d->show();
    return d;
}

// --- The SQL window's steps ----------------------------------------------------------------

void TestSQLLog::runRecordsOnlyAModifiedText_data()
{
    QTest::addColumn<int>("buffer");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("newPosition");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("modified") << 32 << true << 3 << 0 << entries({1});
    QTest::newRow("unchanged") << 32 << false << 3 << 3 << QStringList();
    QTest::newRow("history off") << 0 << true << 3 << 3 << QStringList();
}

void TestSQLLog::runRecordsOnlyAModifiedText()
{
    QFETCH(int, buffer);
    QFETCH(bool, edit);
    QFETCH(int, position);
    QFETCH(int, newPosition);
    QFETCH(QStringList, list);
    Settings().Option.SQLBuf = buffer;
    m_editor->setText(QStringLiteral("SELECT * FROM DEPT"));
    m_editor->setModified(false);
    if (edit)
        typeIntoSqllog(m_editor.get(), QStringLiteral("SELECT *\n  FROM EMP\n"));
    QCOMPARE(HistoryRecordRun(m_editor.get(), position), newPosition);
    QCOMPARE(SQLHistoryList(), list);
    QVERIFY(!m_editor->isModified());
    if (!list.isEmpty())
        QCOMPARE(readFile(temp(entry(1))), QByteArray("SELECT *\r\n  FROM EMP\r\n"));
    // The same text run again is not recorded again.
    QCOMPARE(HistoryRecordRun(m_editor.get(), 5), 5);
    QCOMPARE(SQLHistoryList(), list);
}

void TestSQLLog::olderAndNewerStepThroughTheEntries()
{
    int position = -1;
    typeIntoSqllog(m_editor.get(), QStringLiteral("SELECT 1 FROM DUAL"));
    position = HistoryRecordRun(m_editor.get(), position);
    typeIntoSqllog(m_editor.get(), QStringLiteral("SELECT 2\n  FROM DUAL"));
    position = HistoryRecordRun(m_editor.get(), position);
    QCOMPARE(position, 0);

    struct Step {
        bool older;
        int position;
        QString text;
    };
    const QList<Step> steps = {
        {true, 1, QStringLiteral("SELECT 1 FROM DUAL")},
        {true, 1, QStringLiteral("SELECT 1 FROM DUAL")}, // the oldest stays
        {false, 0, QStringLiteral("SELECT 2\n  FROM DUAL")},
        {false, -1, QString()},
        {false, -1, QString()},
        {true, 0, QStringLiteral("SELECT 2\n  FROM DUAL")},
    };
    for (const Step &s : steps) {
        if (s.older)
            position = HistoryOlder(m_editor.get(), position);
        else
            position = HistoryNewer(m_editor.get(), position);
        QCOMPARE(position, s.position);
        QCOMPARE(m_editor->text(), s.text);
    }
}

void TestSQLLog::loadingLeavesAFreshEditor()
{
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("SELECT %1 FROM DUAL UNION ALL").arg(i);
    RecordHistoryEntry(lines);
    m_editor->setText(lines.join(u'\n') + QStringLiteral("\nextra"));
    m_editor->insertAtCaret(QStringLiteral("typed"));
    m_editor->setCursorPosition(150, 4);
    m_editor->setTopRow(120);
    QVERIFY(m_editor->topRow() > 0);
    QVERIFY(m_editor->isUndoAvailable());
    LoadHistoryEntry(m_editor.get(), 0);
    QCOMPARE(m_editor->text().split(u'\n'), lines);
    QVERIFY(!m_editor->isModified());
    QVERIFY(!m_editor->isUndoAvailable());
    QVERIFY(!m_editor->isRedoAvailable());
    QCOMPARE(m_editor->caretRow(), 0);
    QCOMPARE(m_editor->caretColumn(), 0);
    QCOMPARE(m_editor->topRow(), 0);
    LoadHistoryEntry(m_editor.get(), -1);
    QCOMPARE(m_editor->text(), QString());
    QVERIFY(!m_editor->isUndoAvailable());
    LoadHistoryEntry(m_editor.get(), 7);
    QCOMPARE(m_editor->text(), QString());
}

void TestSQLLog::missingEntryLoadsAnEmptyEditor()
{
    record({QStringLiteral("SELECT 1 FROM DUAL"), QStringLiteral("SELECT 2 FROM DUAL")});
    QVERIFY(QFile::remove(temp(entry(2))));
    m_editor->setText(QStringLiteral("left over"));
    QCOMPARE(HistoryOlder(m_editor.get(), -1), 0);
    QCOMPARE(m_editor->text(), QString());
    QCOMPARE(HistoryOlder(m_editor.get(), 0), 1);
    QCOMPARE(m_editor->text(), QStringLiteral("SELECT 1 FROM DUAL"));
}

// --- The dialog ----------------------------------------------------------------------------

void TestSQLLog::rowsShowFirstFiveLines()
{
    record({QStringLiteral("1\n2\n3\n4\n5\n6\n7"), QStringLiteral("SELECT *\n  FROM EMP"),
            QStringLiteral("gone")});
    QVERIFY(QFile::remove(temp(entry(3))));
    auto d = dialog();
    QCOMPARE(d->windowTitle(), QStringLiteral("SQL 一覧"));
    QCOMPARE(d->lstSQL->count(), 3);
    QCOMPARE(d->lstSQL->item(0)->text(), QString());
    QCOMPARE(d->lstSQL->item(1)->text(), QStringLiteral("SELECT *   FROM EMP"));
    QCOMPARE(d->lstSQL->item(2)->text(), QStringLiteral("1 2 3 4 5"));
    QCOMPARE(d->lstSQL->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(d->lstSQL->currentRow(), -1);
}

void TestSQLLog::clickShowsTheEntry()
{
    record({QStringLiteral("SELECT 1\n  FROM DUAL"), QStringLiteral("SELECT 2 FROM DUAL")});
    auto d = dialog();
    QVERIFY(d->txtSQL->isReadOnly());
    QTest::mouseClick(d->lstSQL->viewport(), Qt::LeftButton, {},
                      d->lstSQL->visualItemRect(d->lstSQL->item(1)).center());
    QCOMPARE(d->txtSQL->text(), QStringLiteral("SELECT 1\n  FROM DUAL"));
    QVERIFY(!d->txtSQL->isUndoAvailable());
    QTest::keyClick(d->lstSQL, Qt::Key_Up);
    QCOMPARE(d->txtSQL->text(), QStringLiteral("SELECT 2 FROM DUAL"));
    QCOMPARE(d->txtSQL->caretRow(), 0);
}

void TestSQLLog::chooseExitAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("select button") << "select" << 1;
    QTest::newRow("double click") << "double" << 1;
    QTest::newRow("Enter in the list") << "enter" << 1;
    QTest::newRow("select without a row") << "select-none" << -1;
    QTest::newRow("exit button") << "exit" << -1;
    QTest::newRow("Escape") << "escape" << -1;
    QTest::newRow("window closed") << "close" << -1;
}

void TestSQLLog::chooseExitAndClose()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    record({QStringLiteral("SELECT 1 FROM DUAL"), QStringLiteral("SELECT 2 FROM DUAL")});
    whenModal([how](QDialog *dlg) {
        auto *d = qobject_cast<TfrmSQLLog *>(dlg);
        QVERIFY(d);
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        if (how != QLatin1String("select-none"))
            d->lstSQL->setCurrentRow(1);
        const QRect row = d->lstSQL->visualItemRect(d->lstSQL->item(1));
        if (how == QLatin1String("select") || how == QLatin1String("select-none"))
            d->btnSelect->click();
        else if (how == QLatin1String("double")) {
            // A real double click starts with a click.
            QTest::mouseClick(d->lstSQL->viewport(), Qt::LeftButton, {}, row.center());
            QTest::mouseDClick(d->lstSQL->viewport(), Qt::LeftButton, {}, row.center());
        }
        else if (how == QLatin1String("enter"))
            QTest::keyClick(d->lstSQL, Qt::Key_Return);
        else if (how == QLatin1String("exit"))
            d->btnExit->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            d->close();
        // Choosing without a row leaves the dialog open.
        if (how == QLatin1String("select-none")) {
            QVERIFY(d->isVisible());
            d->close();
        }
    });
    QCOMPARE(TfrmSQLLog::Execute(m_form.get()), result);
}

void TestSQLLog::chooseLoadsTheEntryIntoTheEditor()
{
    record({QStringLiteral("SELECT 1 FROM DUAL"), QStringLiteral("SELECT 2 FROM DUAL"),
            QStringLiteral("SELECT 3 FROM DUAL")});
    typeIntoSqllog(m_editor.get(), QStringLiteral("unsaved"));
    whenModal([](QDialog *dlg) {
        auto *d = qobject_cast<TfrmSQLLog *>(dlg);
        d->lstSQL->setCurrentRow(2);
        d->btnSelect->click();
    });
    QCOMPARE(HistoryChoose(m_form.get(), m_editor.get(), 0), 2);
    QCOMPARE(m_editor->text(), QStringLiteral("SELECT 1 FROM DUAL"));
    QVERIFY(!m_editor->isModified());
    // Leaving without a choice keeps the editor and the position.
    whenModal([](QDialog *dlg) { qobject_cast<TfrmSQLLog *>(dlg)->btnExit->click(); });
    QCOMPARE(HistoryChoose(m_form.get(), m_editor.get(), 2), 2);
    QCOMPARE(m_editor->text(), QStringLiteral("SELECT 1 FROM DUAL"));
}

void TestSQLLog::deleteForgetsRowsAndFreesTheirNumbers()
{
    record({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
            QStringLiteral("four")});
    {
        auto d = dialog();
        // Rows 1 ("three", SQLLOG3) and 3 ("one", SQLLOG1) selected.
        d->lstSQL->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
        d->lstSQL->setCurrentRow(3, QItemSelectionModel::Select);
        d->btnDel->click();
        QCOMPARE(SQLHistoryList(), entries({4, 2}));
        QCOMPARE(d->lstSQL->count(), 2);
        QCOMPARE(d->lstSQL->item(0)->text(), QStringLiteral("four"));
        QCOMPARE(d->lstSQL->item(1)->text(), QStringLiteral("two"));
        // The Delete key does the same.
        d->lstSQL->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(d->lstSQL, Qt::Key_Delete);
        QCOMPARE(SQLHistoryList(), entries({2}));
        QCOMPARE(d->lstSQL->count(), 1);
    }
    // The files stay; the index on the disk forgets the rows at once, for
    // another copy of the program as for this one.
    QVERIFY(QFile::exists(temp(entry(1))));
    QVERIFY(QFile::exists(temp(entry(3))));
    QCOMPARE(readFile(temp(QStringLiteral("SQLLOG.IDX"))), QByteArray("SQLLOG2.SQL\r\n"));
    // The next recording writes over the first freed file.
    RecordHistoryEntry({QStringLiteral("five")});
    QCOMPARE(SQLHistoryList(), entries({1, 2}));
    QCOMPARE(readFile(temp(entry(1))), QByteArray("five\r\n"));
}

void TestSQLLog::moveUpAndDown_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("warned");
    // The list starts as SQLLOG3, SQLLOG2, SQLLOG1.
    QTest::newRow("middle up") << QList<int>{1} << true << entries({2, 3, 1}) << 0 << false;
    QTest::newRow("middle down") << QList<int>{1} << false << entries({3, 1, 2}) << 2 << false;
    QTest::newRow("first up") << QList<int>{0} << true << entries({3, 2, 1}) << 0 << false;
    QTest::newRow("last down") << QList<int>{2} << false << entries({3, 2, 1}) << 2 << false;
    QTest::newRow("two rows up") << QList<int>{1, 2} << true << entries({3, 2, 1}) << 2 << true;
    QTest::newRow("two rows down") << QList<int>{0, 1} << false << entries({3, 2, 1}) << 1
                                   << true;
    QTest::newRow("none") << QList<int>{} << false << entries({3, 2, 1}) << -1 << false;
}

void TestSQLLog::moveUpAndDown()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, up);
    QFETCH(QStringList, list);
    QFETCH(int, current);
    QFETCH(bool, warned);
    maintest::RecordedMessages messages;
    record({QStringLiteral("SQL one"), QStringLiteral("SQL two"), QStringLiteral("SQL three")});
    auto d = dialog();
    for (int row : selected)
        d->lstSQL->setCurrentRow(row, QItemSelectionModel::Select);
    (up ? d->btnUp : d->btnDown)->click();
    QCOMPARE(SQLHistoryList(), list);
    QCOMPARE(d->lstSQL->currentRow(), current);
    for (int row = 0; row < list.size(); ++row)
        QCOMPARE(d->lstSQL->item(row)->text(), ReadHistoryEntry(list[row]).join(u' '));
    if (!warned && !selected.isEmpty()) {
        QCOMPARE(d->lstSQL->selectedItems().size(), 1);
        QVERIFY(d->lstSQL->item(current)->isSelected());
        QCOMPARE(d->txtSQL->text(), d->lstSQL->item(current)->text());
    }
    QCOMPARE(messages.texts,
             warned ? QStringList{QStringLiteral("同時に複数行を移動する事は出来ません。"
                                                 "１行だけ選択して下さい。")}
                    : QStringList());
}

void TestSQLLog::oldEntriesLoseTheirPasswordsAtTheNextWrite_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("recording") << QStringLiteral("record");
    QTest::newRow("move in the dialog") << QStringLiteral("move");
    // The entry leaves the list but its file stays: masked before it goes.
    QTest::newRow("deletion of the entry") << QStringLiteral("delete");
}

void TestSQLLog::oldEntriesLoseTheirPasswordsAtTheNextWrite()
{
    QFETCH(QString, write);
    // As an earlier version left them: passwords in the clear, a Shift_JIS
    // entry, an entry with bare line feeds.
    QVERIFY(QDir().mkpath(temp()));
    const QByteArray plain("SELECT '\x93\xFA\x96\x7B' FROM DUAL\r\n");
    writeFile(temp(entry(1)), "CONNECT scott/Tiger_9@orcl\r\nSELECT 1 FROM DUAL\r\n");
    writeFile(temp(entry(2)), plain);
    writeFile(temp(entry(3)), "CREATE USER U IDENTIFIED BY Sekret_77\nDEFAULT TABLESPACE USERS;\n");
    writeFile(temp(QStringLiteral("SQLLOG.IDX")), "SQLLOG1.SQL\r\nSQLLOG2.SQL\r\nSQLLOG3.SQL\r\n");
    SQLHistoryList() = ReadSQLHistoryIndex(temp(), 32);
    if (write == u"record") {
        RecordHistoryEntry({QStringLiteral("SELECT 9 FROM DUAL")});
        QCOMPARE(SQLHistoryList(), entries({4, 1, 2, 3}));
    } else {
        auto d = dialog();
        d->lstSQL->setCurrentRow(write == u"move" ? 2 : 0, QItemSelectionModel::ClearAndSelect);
        (write == u"move" ? d->btnUp : d->btnDel)->click();
        QCOMPARE(SQLHistoryList(), write == u"move" ? entries({1, 3, 2}) : entries({2, 3}));
    }
    const QDir folder(temp());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = readFile(folder.filePath(name));
        QVERIFY2(!bytes.contains("Tiger_9") && !bytes.contains("Sekret_77"), qPrintable(name));
    }
    QCOMPARE(readFile(temp(entry(1))), QByteArray("CONNECT scott/********@orcl\r\nSELECT 1 FROM DUAL\r\n"));
    QCOMPARE(readFile(temp(entry(2))), plain);
    QCOMPARE(readFile(temp(entry(3))),
             QByteArray("CREATE USER U IDENTIFIED BY ********\nDEFAULT TABLESPACE USERS;\n"));
    QCOMPARE(QFile::permissions(temp(entry(1))) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestSQLLog::searchMarksRowsInUpperCase()
{
    record({QStringLiteral("select ename\n  from emp"), QStringLiteral("SELECT dname FROM dept"),
            QStringLiteral("update emp set sal = 0"), QStringLiteral("-- header\nselect 1"),
            QStringLiteral("insert into emp values (1)")});
    auto d = dialog();
    d->txtFind->setFocus();
    QTest::keyClicks(d->txtFind, QStringLiteral("from emp"));
    QCOMPARE(d->txtFind->text(), QStringLiteral("FROM EMP"));
    QTest::keyClick(d->txtFind, Qt::Key_Return);
    // Rows newest first: insert, header, update, dept, ename.
    QList<bool> marks;
    for (int row = 0; row < d->lstSQL->count(); ++row)
        marks << d->IsMarked(row);
    QCOMPARE(marks, (QList<bool>{false, false, false, false, true}));

    // A row whose file is gone keeps its mark; a blank search changes nothing.
    QVERIFY(QFile::remove(temp(entry(1))));
    d->txtFind->setText(QStringLiteral("EMP"));
    d->btnFind->click();
    marks.clear();
    for (int row = 0; row < d->lstSQL->count(); ++row)
        marks << d->IsMarked(row);
    QCOMPARE(marks, (QList<bool>{true, false, true, false, true}));
    d->txtFind->setText(QStringLiteral("   "));
    d->btnFind->click();
    QVERIFY(d->IsMarked(0));
    // A match across a line break is no match.
    d->txtFind->setText(QStringLiteral("HEADER"));
    d->btnFind->click();
    QVERIFY(d->IsMarked(1));
    d->txtFind->setText(QStringLiteral("HEADER SELECT"));
    d->btnFind->click();
    QVERIFY(!d->IsMarked(1));
}

void TestSQLLog::layoutPlacementAndSettings()
{
    Settings().MemoProp.TabSize = 3;
    record({QStringLiteral("SELECT 1 FROM DUAL")});
    m_form->setWindowIcon(QIcon(QPixmap(16, 16)));
    {
        auto d = dialog();
        QApplication::processEvents();
        const int caption = d->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        QCOMPARE(d->pos(), m_form->mapToGlobal(QPoint(0, 0)) + QPoint(caption, 0));
        QCOMPARE(d->txtSQL->TabSpaceCount(), 3);
        QVERIFY(!d->windowIcon().isNull());
        QCOMPARE(d->btnSelect->width(), 78);
        QCOMPARE(d->btnExit->width(), 78);
        // The search box fills the bar after the buttons and is never folded
        // away, whatever the width.
        for (const int width : {900, 560, 610}) {
            d->resize(width, 455);
            QTRY_VERIFY2(d->pnlFind->isVisible(), qPrintable(QStringLiteral("width %1: box %2 at %3").arg(width).arg(d->pnlFind->width()).arg(d->pnlFind->x())));
            QVERIFY(d->txtFind->isVisible());
            QVERIFY(d->pnlFind->geometry().right() < d->tolCmd->width());
            QVERIFY(d->pnlFind->width() <= d->tolCmd->contentsRect().width() - 271);
            QVERIFY(d->pnlFind->width() >= d->tolCmd->contentsRect().width() - 320);
        }
    }
    Settings().MemoProp.TabSize = 8;
    auto again = dialog();
    QCOMPARE(again->size(), QSize(610, 455));
    // A maximized dialog does not overwrite the kept size.
    again->showMaximized();
    again.reset();
    auto third = std::make_unique<TfrmSQLLog>(m_form.get());
    third->Prepare();
    QCOMPARE(third->size(), QSize(610, 455));
}

void TestSQLLog::screenshot()
{
    record({QStringLiteral("SELECT EMPNO, ENAME, SAL\n  FROM EMP\n WHERE DEPTNO = 10\n ORDER BY "
                           "ENAME"),
            QStringLiteral("UPDATE 社員 SET 給与 = 給与 * 1.1\n WHERE 部署 = '営業部'"),
            QStringLiteral("BEGIN\n  DBMS_OUTPUT.PUT_LINE('こんにちは');\nEND;"),
            QStringLiteral("SELECT * FROM DEPT"),
            QStringLiteral("SELECT d.DNAME, COUNT(*)\n  FROM DEPT d JOIN EMP e ON e.DEPTNO = "
                           "d.DEPTNO\n GROUP BY d.DNAME")});
    auto d = dialog();
    d->resize(560, 420);
    d->txtFind->setText(QStringLiteral("EMP"));
    d->btnFind->click();
    d->lstSQL->setCurrentRow(1);
    QApplication::processEvents();
    QVERIFY(d->grab().save(QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_sqllog.png")));
}

// --- Across a restart of the main window ---------------------------------------------------

void TestSQLLog::historySurvivesARestart()
{
    maintest::RecordedMessages messages;
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    SaveSettings();
    {
        TfrmMain m({}, o);
        QCOMPARE(SQLHistoryList(), QStringList());
        record({QStringLiteral("SELECT 1 FROM DUAL"), QStringLiteral("SELECT 2 FROM DUAL"),
                QStringLiteral("SELECT 3 FROM DUAL")});
        // A reorder and a deletion in the dialog reach the disk.
        auto d = dialog();
        d->lstSQL->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
        d->btnUp->click();
        d->btnUp->click();
        d->lstSQL->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
        d->btnDel->click();
        QCOMPARE(SQLHistoryList(), entries({1, 3}));
        d.reset();
        m.show();
        QVERIFY(m.close());
    }
    SQLHistoryList() = entries({9});
    {
        TfrmMain m({}, o);
        QCOMPARE(SQLHistoryList(), entries({1, 3}));
        LoadHistoryEntry(m_editor.get(), 1);
        QCOMPARE(m_editor->text(), QStringLiteral("SELECT 3 FROM DUAL"));
        m.show();
        QVERIFY(m.close());
    }
    QCOMPARE(messages.texts, QStringList());
}

void TestSQLLog::damagedIndexAtStart_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("paths and other names")
        << QByteArray("../SQLLOG1.SQL\r\n/etc/passwd\r\nSQLLOG2.SQL\r\nSQLLOG.IDX\r\n"
                      "..\\..\\SQLLOG3.SQL\r\n")
        << 32 << entries({2});
    QTest::newRow("duplicates in any case")
        << QByteArray("sqllog4.sql\r\nSQLLOG4.SQL\r\nSQLLOG2.SQL\r\n") << 32 << entries({4, 2});
    QTest::newRow("binary junk") << QByteArray("\x00\x01\xff\r\nSQLLOG2.SQL\x00\r\n", 18) << 32
                                 << QStringList();
    QTest::newRow("more names than the buffer")
        << QByteArray("SQLLOG5.SQL\r\nSQLLOG4.SQL\r\nSQLLOG2.SQL\r\n") << 2 << entries({5, 4});
}

void TestSQLLog::damagedIndexAtStart()
{
    QFETCH(QByteArray, index);
    QFETCH(int, buffer);
    QFETCH(QStringList, list);
    maintest::RecordedMessages messages;
    Settings().Option.SQLBuf = buffer;
    SaveSettings();
    QVERIFY(QDir().mkpath(temp()));
    writeFile(temp(QStringLiteral("SQLLOG.IDX")), index);
    // Files the damaged names point at, outside the work folder.
    writeFile(m_dir.path() + QStringLiteral("/SQLLOG1.SQL"), "outside\r\n");
    for (int n : {2, 4, 5})
        writeFile(temp(entry(n)), QStringLiteral("SELECT %1 FROM DUAL\r\n").arg(n).toUtf8());
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    {
        TfrmMain m({}, o);
        QCOMPARE(SQLHistoryList(), list);
        auto d = dialog();
        QCOMPARE(d->lstSQL->count(), list.size());
        for (int row = 0; row < list.size(); ++row)
            QCOMPARE(d->lstSQL->item(row)->text(), ReadHistoryEntry(list[row]).join(u' '));
        d.reset();
        // A recording after it writes inside the work folder only.
        RecordHistoryEntry({QStringLiteral("SELECT 9 FROM DUAL")});
        m.show();
        QVERIFY(m.close());
    }
    QCOMPARE(readFile(m_dir.path() + QStringLiteral("/SQLLOG1.SQL")), QByteArray("outside\r\n"));
    // The index is sound again after the exit.
    const QStringList names = QString::fromLatin1(readFile(temp(QStringLiteral("SQLLOG.IDX"))))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(names, SQLHistoryList());
    for (const QString &name : names)
        QVERIFY2(SQLHistoryEntryNumber(name) > 0, qPrintable(name));
    QCOMPARE(messages.texts, QStringList());
}

QTEST_MAIN(TestSQLLog)
#include "tst_sqllog.moc"
