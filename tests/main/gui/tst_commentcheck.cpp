// The comment check against the simulator: the comment lines of stored
// code read from ALL_SOURCE, the drawing of a row, opening the source at a
// line (once, then the same window again), clipboard and workbook output;
// a picture of the window.
#include "actionfixture.h"

#include "main/fcomment.h"
#include "main/vnfiledlg.h"
#include "platform/workbook.h"
#include "sqltext/vnmemo.h"

#include <QImage>
#include <QPainter>

namespace
{

// A stand-in source editor: captioned as the real one and holding the
// source in txtSource.
class SourceEditor : public TvnForm
{
public:
    SourceEditor(TfrmObject *connection, const TvnWindowArgs &args) : TvnForm(connection)
    {
        setWindowTitle(KindToObjectType(args.Kind) + u" - "_qs + args.Owner + u'.' + args.Name +
                       u" @ "_qs + connection->ServerName());
        memo = new TvnMemo(this);
        memo->setObjectName(u"txtSource"_qs);
        QStringList lines;
        for (int i = 1; i <= 40; ++i)
            lines << u"line "_qs + QString::number(i);
        memo->setText(lines.join(u'\n'));
        Page = args.Page;
        AfterConstruction();
    }
    int Line() const
    {
        int line = 0, index = 0;
        memo->getCursorPosition(&line, &index);
        return line + 1;
    }
    TvnMemo *memo;
    int Page;
};

} // namespace

class TestCommentCheck : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpCase();
        RegisterCommentWindow();
    }
    void init()
    {
        setUp();
        for (const QString &cls : {u"TfrmSource"_qs, u"TfrmTrigger"_qs}) {
            TvnWindowClass c;
            c.ClassName = cls;
            c.OwnedByConnection = true;
            c.Create = [this, cls](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
                opened << cls;
                return new SourceEditor(connection, args);
            };
            TvnWindowFactories::Register(c);
        }
        opened.clear();
    }
    void cleanup()
    {
        tearDown();
        TvnWindowFactories::Unregister(u"TfrmSource"_qs);
        TvnWindowFactories::Unregister(u"TfrmTrigger"_qs);
    }
    void listsCommentLines();
    void keepsItsOwnCopyOfTheSelection();
    void opensTheSourceAtTheLine();
    void rowsAreDrawnInTheirColours();
    void clipboardOutput();
    void workbookOutput();
    void screenshotCommentCheck();

private:
    std::string schema();
    TfrmComment *open(TfrmObject *w, const QStringList &captions);
    QStringList opened;
};

std::string TestCommentCheck::schema()
{
    const std::string db = newDatabase();
    Exec(sim, db, "SCOTT", "CREATE TABLE T1 (ID NUMBER)");
    // Statements of several lines go through the connection window, which
    // keeps the line breaks.
    return db;
}

TfrmComment *TestCommentCheck::open(TfrmObject *w, const QStringList &captions)
{
    select(w, {u"SCOTT"_qs});
    pick(w, captions);
    w->actCommentExecute();
    TfrmComment *found = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *c = qobject_cast<TfrmComment *>(form))
            found = c;
    return found;
}

namespace
{

void createCode(TfrmObject *w)
{
    w->ExecSQL(u"CREATE PROCEDURE P1 AS\n  N NUMBER; -- a counter\nBEGIN\n  /* start\n     of "
               "block\n  */ N := 1;\n  N := LENGTH('a--b');\nEND;"_qs);
    w->ExecSQL(u"CREATE PROCEDURE P2 AS\nBEGIN\n  NULL;\nEND;"_qs);
    w->ExecSQL(u"CREATE TRIGGER TR1 BEFORE INSERT ON T1 FOR EACH ROW\nBEGIN\n  NULL; -- "
               "nothing\nEND;"_qs);
}

} // namespace

void TestCommentCheck::listsCommentLines()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P1"_qs, u"P2"_qs, u"TR1"_qs});
    QVERIFY(c);
    QCOMPARE(c->windowTitle(), u"コメントチェック - SCOTT @ "_qs + QString::fromStdString(db));
    QStringList rows;
    for (const TvnCommentRow &r : c->Rows)
        rows << QStringList{r.Program, r.Type, r.Line, r.Comment, QString::number(r.StartState)}
                    .join(u'|');
    QCOMPARE(rows, (QStringList{
                       u"P1|PROCEDURE|2|  N NUMBER; -- a counter|0"_qs,
                       u"||4|  /* start|0"_qs,
                       u"||5|     of block|1"_qs,
                       u"||6|  */ N := 1;|1"_qs,
                       u"P2|PROCEDURE|-|（コメントはありません）|0"_qs,
                       u"TR1|TRIGGER|3|  NULL; -- nothing|0"_qs,
                   }));
    QCOMPARE(c->grdComment->rowCount(), 6);
    QCOMPARE(c->grdComment->item(2, 3)->text(), u"     of block"_qs);
    QCOMPARE(c->grdComment->horizontalHeaderItem(3)->text(), u"コメント"_qs);
    // The query of each object as the dictionary gets it.
    Control(sim, "journal.clear alias=" + db);
    c->actRefresh->trigger();
    QCOMPARE(c->Rows.size(), 6);
}

void TestCommentCheck::keepsItsOwnCopyOfTheSelection()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P2"_qs});
    QVERIFY(c);
    pick(w, {u"P1"_qs});
    c->actRefresh->trigger();
    QCOMPARE(c->Rows.size(), 1);
    QCOMPARE(c->Rows[0].Program, u"P2"_qs);
    // Several checks may be open on one connection.
    w->actCommentExecute();
    int windows = 0;
    for (QWidget *form : main->ChildForms())
        windows += qobject_cast<TfrmComment *>(form) != nullptr;
    QCOMPARE(windows, 2);
}

void TestCommentCheck::opensTheSourceAtTheLine()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P1"_qs, u"TR1"_qs});
    QVERIFY(c);
    c->grdComment->setCurrentCell(2, 3);
    c->mnuSourceClick();
    QCOMPARE(opened, QStringList{u"TfrmSource"_qs});
    SourceEditor *editor = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *e = dynamic_cast<SourceEditor *>(form))
            editor = e;
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"PROCEDURE - SCOTT.P1 @ "_qs + QString::fromStdString(db));
    QCOMPARE(editor->Page, 1);
    QCOMPARE(editor->Line(), 5);
    // The same object again: that window, at the new line.
    c->grdComment->setCurrentCell(0, 3);
    emit c->grdComment->cellDoubleClicked(0, 3);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(editor->Line(), 2);
    // A trigger opens the trigger editor.
    c->grdComment->setCurrentCell(4, 0);
    c->mnuSourceClick();
    QCOMPARE(opened, (QStringList{u"TfrmSource"_qs, u"TfrmTrigger"_qs}));
    // An editor that fails to open is passed over silently.
    TvnWindowClass failing;
    failing.ClassName = u"TfrmTrigger"_qs;
    failing.Create = [](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
        throw std::runtime_error("no editor");
    };
    TvnWindowFactories::Register(failing);
    for (QWidget *form : main->ChildForms())
        if (form->windowTitle().startsWith(u"TRIGGER"_qs))
            delete form->parentWidget();
    Answers answers;
    c->mnuSourceClick();
    QVERIFY(answers.texts().isEmpty());
}

void TestCommentCheck::rowsAreDrawnInTheirColours()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P1"_qs, u"P2"_qs});
    QVERIFY(c);
    main->resize(900, 600);
    main->show();
    c->parentWidget()->resize(800, 300);
    c->parentWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    // Paint the comment cells and look for the colours each must hold.
    auto colours = [&](int row) {
        // The cell's inside: its border lines are the grid's.
        const QRect rect = c->grdComment->visualRect(c->grdComment->model()->index(row, 3))
                               .adjusted(2, 2, -2, -2);
        QImage image(c->grdComment->viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        c->grdComment->clearSelection();
        c->grdComment->setCurrentCell(-1, -1);
        c->grdComment->viewport()->render(&image);
        QSet<QRgb> seen;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                seen.insert(image.pixel(x, y) & 0xFFFFFF);
        auto has = [&](QRgb rgb) {
            for (QRgb p : seen) {
                const int dr = qRed(p) - qRed(rgb), dg = qGreen(p) - qGreen(rgb),
                          db = qBlue(p) - qBlue(rgb);
                if (dr * dr + dg * dg + db * db < 40 * 40)
                    return true;
            }
            return false;
        };
        return std::tuple{has(qRgb(255, 0, 0)), has(qRgb(0, 128, 0)), has(qRgb(0, 0, 0))};
    };
    // Inside the block: green; its last line green, then black; no comment
    // at all: red.
    QCOMPARE(colours(2), std::tuple(false, true, false));
    QCOMPARE(colours(3), std::tuple(false, true, true));
    QCOMPARE(colours(4), std::tuple(true, false, false));
}

void TestCommentCheck::clipboardOutput()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P2"_qs, u"TR1"_qs});
    QVERIFY(c);
    Settings().Option.PasteDialog = false;
    Settings().Option.PasteColumn = 1;
    Answers answers;
    c->actCopy->trigger();
    // No title row, no question, the stored separator.
    QCOMPARE(QApplication::clipboard()->text(),
             u"P2,PROCEDURE,-,（コメントはありません）\r\nTR1,TRIGGER,3,  NULL; -- nothing\r\n"_qs);
    QCOMPARE(answers.texts(), QStringList{u"クリップボードに出力しました。"_qs});
}

void TestCommentCheck::workbookOutput()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P1"_qs});
    QVERIFY(c);
    QTemporaryDir dir;
    Settings().Option.ExcelDir = dir.path() + u'/';
    const QString target = dir.filePath(u"sub/comment.xlsx"_qs);
    QString proposed;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) {
        proposed = r.FileName;
        return std::optional(target);
    });
    Answers answers;
    c->actExcel->trigger();
    QCOMPARE(answers.texts(), QStringList{u"ファイルに出力しました。"_qs});
    QCOMPARE(proposed, dir.path() + u"/COMMENT.XLSX"_qs);
    QCOMPARE(Settings().Option.ExcelDir, dir.path() + u"/sub/"_qs);
    auto book = platform::Workbook::Open(target);
    platform::Worksheet *sheet = book->ActiveSheet();
    QCOMPARE(sheet->Value(1, 1).toString(), u"プログラム名"_qs);
    QCOMPARE(sheet->Value(1, 4).toString(), u"コメント"_qs);
    QCOMPARE(sheet->Value(2, 1).toString(), u"P1"_qs);
    QCOMPARE(sheet->Value(2, 3).toString(), u"2"_qs);
    QCOMPARE(sheet->Value(5, 4).toString(), u"  */ N := 1;"_qs);
    QCOMPARE(sheet->LastRow(), 5);
    QCOMPARE(sheet->ColumnWidth(4), 100.0);
}

void TestCommentCheck::screenshotCommentCheck()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    createCode(w);
    TfrmComment *c = open(w, {u"P1"_qs, u"P2"_qs, u"TR1"_qs});
    QVERIFY(c);
    main->resize(900, 600);
    main->show();
    QWidget *frame = c->parentWidget();
    frame->resize(760, 320);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_commentcheck.png");
    QVERIFY(frame->grab().save(path));
    qInfo("comment check written to %s", qPrintable(path));
}

QTEST_MAIN(TestCommentCheck)
#include "tst_commentcheck.moc"
