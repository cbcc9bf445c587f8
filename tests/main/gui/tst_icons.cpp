// The main image list: every index the program shows has a drawing of its
// own, the drawings follow the palette, an action takes the icon theme's
// picture first and ours when the theme has none, and a bare X server gets
// an installed theme. The sheet of all drawings, light and dark, at 16 and
// 24 pixels, is written for a person to look at.

#include "common/vnsub.h"
#include "main/vnicons.h"
#include "main/vnicons_p.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;

namespace
{

QImage picture(const QIcon &icon, int size = 24)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// A theme of one icon, document-open, drawn as a plain red square.
void writeTheme(const QString &root, const QString &name, bool withOpen)
{
    QDir(root).mkpath(name + u"/scalable/actions"_qs);
    QFile index(root + u'/' + name + u"/index.theme"_qs);
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=" + name.toUtf8() +
                "\nDirectories=scalable/actions\n\n[scalable/actions]\nSize=16\nMinSize=8\n"
                "MaxSize=512\nType=Scalable\n");
    if (!withOpen)
        return;
    QFile svg(root + u'/' + name + u"/scalable/actions/document-open.svg"_qs);
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
              "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>");
}

QPalette darkPalette()
{
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x3a, 0x3a, 0x3a));
    return dark;
}

class ThemeScope
{
public:
    ThemeScope() : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName()) {}
    ~ThemeScope()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }

private:
    QStringList m_paths;
    QString m_name;
};

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyShownIndexHasADrawing_data();
    void everyShownIndexHasADrawing();
    void objectKindsLookDifferent();
    void drawingsFollowThePalette();
    void themeIconFirstThenOurs();
    void bareServerTakesAnInstalledTheme();
    void sheetOfAllDrawings();
};

void TestIcons::everyShownIndexHasADrawing_data()
{
    QTest::addColumn<int>("index");
    // What the windows and menus show: the object kinds, the tree's levels,
    // the pop-up menus' commands (print, cross reference, export, load,
    // logon, session, lock) and the main window's commands.
    const QList<int> shown = {0,   1,   2,   3,   5,   6,   7,   8,   9,   10,  13,  15,  16,
                              17,  18,  21,  22,  23,  24,  28,  29,  30,  35,  36,  37,  38,
                              39,  40,  41,  42,  44,  75,  76,  80,  81,  82,  86,  87,  88,
                              89,  90,  91,  92,  94,  95,  97,  98,  100, 101, 102, 103, 104,
                              105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117,
                              118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130,
                              131, 132, 133, 134, 135, 136};
    for (int index : shown)
        QTest::addRow("%d", index) << index;
    for (TvnObjectKind kind = 0; kind < ObjectKind::Unknown; ++kind)
        if (!KindToObjectType(kind).isEmpty())
            QTest::addRow("%d %s", kind, qPrintable(KindToObjectType(kind))) << kind;
}

void TestIcons::everyShownIndexHasADrawing()
{
    QFETCH(int, index);
    QVERIFY(HasDrawing(index));
    const QImage drawn = picture(DrawnImage(index));
    QCOMPARE(drawn.size(), QSize(24, 24));
    QVERIFY2(opaquePixels(drawn) > 24, "the drawing is (nearly) empty");
    // The question mark is what an index without a drawing shows.
    QVERIFY(drawn != picture(DrawnImage(-1)));
    QVERIFY(!HasDrawing(-1));
}

void TestIcons::objectKindsLookDifferent()
{
    // The tree and the list tell kinds apart by their pictures alone.
    QHash<QByteArray, int> seen;
    for (TvnObjectKind kind = 0; kind < ObjectKind::Unknown; ++kind) {
        if (KindToObjectType(kind).isEmpty())
            continue;
        const QImage image = picture(DrawnImage(kind), 16);
        const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()),
                               image.sizeInBytes());
        QVERIFY2(!seen.contains(bytes), qPrintable(KindToObjectType(kind) + u" looks like "_qs +
                                                   KindToObjectType(seen.value(bytes))));
        seen.insert(bytes, kind);
    }
    QVERIFY(seen.size() >= 28);
}

void TestIcons::drawingsFollowThePalette()
{
    const QPalette light = QApplication::palette();
    const QImage onLight = picture(DrawnImage(ObjectKind::Table));
    QApplication::setPalette(darkPalette());
    const QImage onDark = picture(DrawnImage(ObjectKind::Table));
    QApplication::setPalette(light);
    QVERIFY(onLight != onDark);
    // The table's sheet is paper: the base colour of each palette.
    const QRgb sheetOnDark = onDark.pixel(5, 17);
    QCOMPARE(qGray(sheetOnDark) < 100, true);
    QCOMPARE(qGray(onLight.pixel(5, 17)) > 200, true);
    // Back on the light palette the light drawing comes back.
    QCOMPARE(picture(DrawnImage(ObjectKind::Table)), onLight);
}

void TestIcons::themeIconFirstThenOurs()
{
    ThemeScope scope;
    QTemporaryDir root;
    writeTheme(root.path(), u"vntest"_qs, true);
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(u"vntest"_qs);

    // "Open" has a Freedesktop name and the theme draws it.
    const QImage open = picture(MainImage(17));
    QCOMPARE(QColor(open.pixel(12, 12)), QColor(Qt::red));
    QCOMPARE(QColor(picture(ActionIcon(u"document-open"_qs, 17)).pixel(12, 12)),
             QColor(Qt::red));
    // "Copy" has a name the theme lacks; a table has no name: both are ours.
    QCOMPARE(picture(MainImage(21)), picture(DrawnImage(21)));
    QCOMPARE(picture(MainImage(ObjectKind::Table)), picture(DrawnImage(ObjectKind::Table)));
    // An action named nowhere falls back on the index.
    QCOMPARE(picture(ActionIcon(QString(), 102)), picture(DrawnImage(102)));

    // Without the theme, "open" is ours.
    QIcon::setThemeName(QString());
    QCOMPARE(picture(MainImage(17)), picture(DrawnImage(17)));
}

void TestIcons::bareServerTakesAnInstalledTheme()
{
    ThemeScope scope;
    QTemporaryDir root;
    writeTheme(root.path(), u"Adwaita"_qs, false);
    QIcon::setThemeSearchPaths({root.path()});

    QIcon::setThemeName(u"hicolor"_qs);
    UseInstalledIconTheme();
    QCOMPARE(QIcon::themeName(), u"Adwaita"_qs);

    // A theme the desktop named is kept.
    QIcon::setThemeName(u"mydesk"_qs);
    UseInstalledIconTheme();
    QCOMPARE(QIcon::themeName(), u"mydesk"_qs);

    // With none installed nothing changes.
    QIcon::setThemeSearchPaths({root.path() + u"/none"_qs});
    QIcon::setThemeName(u"hicolor"_qs);
    UseInstalledIconTheme();
    QCOMPARE(QIcon::themeName(), u"hicolor"_qs);
}

void TestIcons::sheetOfAllDrawings()
{
    const QList<int> indexes = DrawnImageIndexes();
    const int columns = 8;
    const int cell = 72;
    const int rows = int(indexes.size() + columns - 1) / columns;
    QImage sheet(columns * cell, 2 * rows * 40, QImage::Format_ARGB32);
    const QPalette light = QApplication::palette();
    const QPalette dark = darkPalette();
    QPainter p(&sheet);
    for (int half = 0; half < 2; ++half) {
        const QPalette &palette = half ? dark : light;
        QApplication::setPalette(palette);
        const int top = half * rows * 40;
        p.fillRect(0, top, sheet.width(), rows * 40, half ? QColor(0x2b, 0x2b, 0x2b) : Qt::white);
        p.setPen(palette.color(QPalette::WindowText));
        for (int i = 0; i < indexes.size(); ++i) {
            const int x = (i % columns) * cell;
            const int y = top + (i / columns) * 40;
            const QIcon icon = DrawnImage(indexes[i]);
            p.drawPixmap(x + 4, y + 12, icon.pixmap(16, 16));
            p.drawPixmap(x + 24, y + 8, icon.pixmap(24, 24));
            p.drawText(x + 50, y + 26, QString::number(indexes[i]));
        }
    }
    p.end();
    QApplication::setPalette(light);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_icons_sheet.png");
    QVERIFY(sheet.save(path));
    qInfo("drawings written to %s", qPrintable(path));
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
