// Renders the editor with Japanese text and the default editor settings into
// a PNG under the build folder, for a person to look at. Only crude checks:
// the keyword and comment colours must appear somewhere in the picture.
#include "common/vnreserve.h"
#include "common/vnsettings.h"
#include "sqltext/vnmemo.h"

#include <QImage>
#include <QtTest>

class TestMemoScreenshot : public QObject
{
    Q_OBJECT
private slots:
    void editorPicture();
    void wrappedPicture();
};

namespace
{

int countNear(const QImage &image, const QColor &wanted)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - wanted.red()) < 40 && qAbs(c.green() - wanted.green()) < 40 &&
                qAbs(c.blue() - wanted.blue()) < 40)
                ++n;
        }
    return n;
}

} // namespace

void TestMemoScreenshot::editorPicture()
{
    vn::TvnMemoProp prop;
    vn::AddReservedWords(prop.ReserveWordList);
    vn::TvnMemo memo;
    memo.AssignProp(prop);
    memo.setText(QString::fromUtf8("-- 社員一覧を部署ごとに表示する\n"
                                   "SELECT e.EMPNO, e.ENAME AS \"社員名\", d.DNAME\n"
                                   "  FROM scott.emp e, scott.dept d\n"
                                   " WHERE e.DEPTNO = d.DEPTNO\n"
                                   "   AND e.ENAME LIKE 'ｽｽﾞｷ%'\t-- 半角カナ\n"
                                   "   AND e.HIREDATE < SYSDATE　/* 全角空白の後 */\n"
                                   " ORDER BY d.DNAME;\n"));
    memo.resize(640, 220);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QImage image = memo.grab().toImage();
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_memo_screenshot.png");
    QVERIFY(image.save(path));
    qInfo("editor picture written to %s", qPrintable(path));
    QVERIFY(countNear(image, QColor(0, 0, 255)) > 20); // reserved words
    QVERIFY(countNear(image, QColor(0, 128, 0)) > 20); // comments
}

// With word wrap on, the rows the editor counts must be the rows it shows.
void TestMemoScreenshot::wrappedPicture()
{
    vn::TvnMemoProp prop;
    vn::AddReservedWords(prop.ReserveWordList);
    vn::TvnMemo memo;
    memo.AssignProp(prop);
    memo.setWrapByte(30);
    memo.setWordWrap(true);
    memo.setText(
        QString::fromUtf8("SELECT EMPNO, ENAME, JOB, MGR, HIREDATE, SAL, COMM, DEPTNO FROM EMP\n"
                          "012345678901234567890123456789012345678901234567890123456789\n"
                          "全角文字だけで三十桁ちょうど。\n"
                          "-- 全角文字だけで三十桁を超える長い注釈の行です\n"
                          "SELECT 1 FROM DUAL\n"));
    memo.resize(640, 260);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QImage image = memo.grab().toImage();
    QVERIFY(
        image.save(QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_memo_wrapped.png")));
    QList<int> ours(5, 0);
    for (int row = 0; row < memo.rowCount(); ++row)
        if (memo.rowLine(row) < 5)
            ++ours[memo.rowLine(row)];
    // The comment row breaks after "-- ": the kanji run is one word.
    QCOMPARE(ours, (QList<int>{3, 2, 1, 3, 1}));
    for (int line = 0; line < 5; ++line)
        QCOMPARE(int(memo.SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, long(line))), ours[line]);
    // Every row starts at the left edge of a display line.
    const long left = memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L);
    for (int row = 0; row < memo.rowCount(); ++row) {
        memo.SetCaretPos(row, 0);
        const long pos = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        QVERIFY2(memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos) == left,
                 qPrintable(QStringLiteral("row %1: %2").arg(row).arg(memo.rowText(row))));
    }
}

QTEST_MAIN(TestMemoScreenshot)
#include "tst_memo_screenshot.moc"
