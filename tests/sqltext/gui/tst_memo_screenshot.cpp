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
    const QString path = QStringLiteral(TEST_BINARY_DIR "/tst_memo_screenshot.png");
    QVERIFY(image.save(path));
    qInfo("editor picture written to %s", qPrintable(path));
    QVERIFY(countNear(image, QColor(0, 0, 255)) > 20); // reserved words
    QVERIFY(countNear(image, QColor(0, 128, 0)) > 20); // comments
}

QTEST_MAIN(TestMemoScreenshot)
#include "tst_memo_screenshot.moc"
