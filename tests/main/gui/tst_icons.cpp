// The main image list: every index the program shows, and every literal
// index its sources hand to the list, has a drawing of its own, the drawings
// follow the palette, an action takes the icon theme's
// picture first and ours when the theme has none, and a bare X server gets
// an installed theme. The sheet of the whole list, light and dark, at 16 and
// 24 pixels, is written for a person to look at.

#include "common/vnsub.h"
#include "main/vnicons.h"
#include "main/vnicons_p.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <algorithm>

using namespace vn;

namespace
{

QImage pictureIcons(const QIcon &icon, int size = 24)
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

// A call's arguments or an initialiser's items, split at their top-level
// commas up to the bracket that closes them; literals are skipped whole.
QStringList topLevelItems(QStringView text)
{
    QStringList items;
    QString item;
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            item += c;
            if (c == u'\\' && i + 1 < text.size())
                item += text[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(' || c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u'}' || c == u']') {
            if (depth-- == 0)
                break;
        } else if (c == u',' && depth == 0) {
            items << item.trimmed();
            item.clear();
            continue;
        }
        item += c;
    }
    items << item.trimmed();
    return items;
}

struct SourceIndexes
{
    QMap<int, QString> where; // index -> first file naming it
    QSet<QString> routes;     // "call", "helper", "table": how they were found
};

// Every literal index the program's sources give the main image list: to
// the image functions themselves, to a helper or lambda whose parameter is
// named image (its calls in the same file, or anywhere for one declared in a
// header), and in a table of a struct with a field named image.
SourceIndexes indexesInSources(const QString &root)
{
    static const QRegularExpression literal(u"^\\d+$"_qs);
    static const QRegularExpression comment(u"//[^\\n]*"_qs);
    static const QRegularExpression helper(
        u"\\b(\\w+)\\s*(?:=\\s*\\[[^\\]]*\\]\\s*)?\\(([^()]*\\bint\\s+image\\b[^()]*)\\)"_qs);
    static const QRegularExpression structBody(u"\\bstruct\\s+\\w*\\s*\\{([^{}]*)\\}"_qs);
    static const QRegularExpression braces(u"\\{([^{}]*)\\}"_qs);
    static const QRegularExpression imageField(u"\\b[Ii]mage\\s*$"_qs);
    static const QRegularExpression imageParam(u"\\bint\\s+image\\b"_qs);

    QMap<QString, QString> texts;
    QDirIterator it(root, {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The list's own table defines the drawings rather than using them.
        if (path.endsWith(u"/main/vnicons.cpp"_qs))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            texts.insert(QDir(root).relativeFilePath(path),
                         QString::fromUtf8(f.readAll()).remove(comment));
    }
    using Helpers = QList<std::pair<QString, int>>; // name, position of the image
    const auto helpersOf = [&](const QString &text) {
        Helpers found;
        for (auto m = helper.globalMatch(text); m.hasNext();) {
            const auto hit = m.next();
            const QStringList params = topLevelItems(hit.captured(2));
            for (int i = 0; i < params.size(); ++i)
                if (params[i].contains(imageParam))
                    found.push_back({hit.captured(1), i});
        }
        return found;
    };
    Helpers shared = {{u"MainImage"_qs, 0}, {u"DrawnImage"_qs, 0}, {u"SetImageIndex"_qs, 0},
                      {u"UpdateIcon"_qs, 0},  {u"ActionIcon"_qs, 1}};
    const int direct = int(shared.size());
    for (auto t = texts.cbegin(); t != texts.cend(); ++t)
        if (t.key().endsWith(u".h"_qs))
            shared += helpersOf(*t);

    SourceIndexes out;
    const auto note = [&](const QString &value, const QString &file, const QString &route) {
        if (!literal.match(value).hasMatch())
            return;
        if (!out.where.contains(value.toInt()))
            out.where.insert(value.toInt(), file);
        out.routes.insert(route);
    };
    for (auto t = texts.cbegin(); t != texts.cend(); ++t) {
        const QString &text = *t;
        Helpers helpers = shared;
        if (t.key().endsWith(u".cpp"_qs))
            helpers += helpersOf(text);
        for (int h = 0; h < helpers.size(); ++h) {
            const auto &[name, position] = helpers[h];
            const QRegularExpression call(u"\\b"_qs + name + u"\\("_qs);
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QStringList args =
                    topLevelItems(QStringView(text).mid(m.next().capturedEnd()));
                if (position < args.size())
                    note(args[position], t.key(), h < direct ? u"call"_qs : u"helper"_qs);
            }
        }
        // Tables of a struct of the same file: rows with as many items as it
        // has fields.
        for (auto s = structBody.globalMatch(text); s.hasNext();) {
            QStringList fields;
            for (const QString &decl : s.next().captured(1).split(u';'))
                if (!decl.trimmed().isEmpty() && !decl.contains(u'('))
                    fields << decl.section(u'=', 0, 0).trimmed();
            const auto image = std::find_if(fields.cbegin(), fields.cend(), [](const QString &f) {
                return f.contains(imageField);
            });
            if (image == fields.cend())
                continue;
            for (auto b = braces.globalMatch(text); b.hasNext();) {
                const QStringList items = topLevelItems(b.next().captured(1));
                if (items.size() == fields.size())
                    note(items[image - fields.cbegin()], t.key(), u"table"_qs);
            }
        }
    }
    return out;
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

// The icon `make` gives under the dark palette, pictured there; the
// application's palette is kept.
QImage pictureOnDark(const std::function<QIcon()> &make)
{
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    const QImage image = pictureIcons(make());
    QApplication::setPalette(light);
    return image;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyShownIndexHasADrawing_data();
    void everyShownIndexHasADrawing();
    void everyIndexInTheSourcesHasADrawing();
    void objectKindsLookDifferent();
    void drawingsFollowThePalette();
    void actionIconsAreDrawnWhenFirstShown();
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
    const QImage drawn = pictureIcons(DrawnImage(index));
    QCOMPARE(drawn.size(), QSize(24, 24));
    QVERIFY2(opaquePixels(drawn) > 24, "the drawing is (nearly) empty");
    // The question mark is what an index without a drawing shows.
    QVERIFY(drawn != pictureIcons(DrawnImage(-1)));
    QVERIFY(!HasDrawing(-1));
}

void TestIcons::everyIndexInTheSourcesHasADrawing()
{
    const SourceIndexes found = indexesInSources(QString::fromUtf8(PROGRAM_SOURCES));
    // The scan itself must see the program: its three routes and the bulk
    // of the indexes the windows and menus show.
    QCOMPARE(found.routes, (QSet<QString>{u"call"_qs, u"helper"_qs, u"table"_qs}));
    QVERIFY2(found.where.size() >= 40, qPrintable(QString::number(found.where.size())));
    QStringList missing;
    for (auto it = found.where.cbegin(); it != found.where.cend(); ++it)
        if (!HasDrawing(it.key()))
            missing << u"%1 (%2)"_qs.arg(it.key()).arg(it.value());
    QVERIFY2(missing.isEmpty(), qPrintable(u"no drawing: "_qs + missing.join(u", "_qs)));
}

void TestIcons::objectKindsLookDifferent()
{
    // The tree and the list tell kinds apart by their pictures alone.
    QHash<QByteArray, int> seen;
    for (TvnObjectKind kind = 0; kind < ObjectKind::Unknown; ++kind) {
        if (KindToObjectType(kind).isEmpty())
            continue;
        const QImage image = pictureIcons(DrawnImage(kind), 16);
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
    const QImage onLight = pictureIcons(DrawnImage(ObjectKind::Table));
    const QImage onDark = pictureOnDark([] { return DrawnImage(ObjectKind::Table); });
    QVERIFY(onLight != onDark);
    // The table's sheet is paper: the base colour of each palette.
    const QRgb sheetOnDark = onDark.pixel(5, 17);
    QCOMPARE(qGray(sheetOnDark) < 100, true);
    QCOMPARE(qGray(onLight.pixel(5, 17)) > 200, true);
    // Back on the light palette the light drawing comes back.
    QCOMPARE(pictureIcons(DrawnImage(ObjectKind::Table)), onLight);
}

// An action's icon made under one palette and first shown under another is
// drawn for the one it is shown under: nothing was drawn when it was made.
void TestIcons::actionIconsAreDrawnWhenFirstShown()
{
    const QImage onLight = pictureIcons(DrawnImage(ObjectKind::Table));
    const QImage onDark = pictureOnDark([] { return DrawnImage(ObjectKind::Table); });
    QVERIFY(onLight != onDark);

    const QIcon madeOnLight = ActionIcon(QString(), ObjectKind::Table);
    QVERIFY(!madeOnLight.isNull());
    QCOMPARE(pictureOnDark([&] { return madeOnLight; }), onDark);
    // Once drawn it goes on following the palette it is shown under.
    QCOMPARE(pictureIcons(madeOnLight), onLight);
    QCOMPARE(pictureIcons(MainImage(ObjectKind::Table)), onLight);
}

void TestIcons::themeIconFirstThenOurs()
{
    ThemeScope scope;
    QTemporaryDir root;
    writeTheme(root.path(), u"vntest"_qs, true);
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(u"vntest"_qs);

    // "Open" has a Freedesktop name and the theme draws it.
    const QImage open = pictureIcons(MainImage(17));
    QCOMPARE(QColor(open.pixel(12, 12)), QColor(Qt::red));
    QCOMPARE(QColor(pictureIcons(ActionIcon(u"document-open"_qs, 17)).pixel(12, 12)),
             QColor(Qt::red));
    // "Copy" has a name the theme lacks; a table has no name: both are ours.
    QCOMPARE(pictureIcons(MainImage(21)), pictureIcons(DrawnImage(21)));
    QCOMPARE(pictureIcons(MainImage(ObjectKind::Table)), pictureIcons(DrawnImage(ObjectKind::Table)));
    // An action named nowhere falls back on the index.
    QCOMPARE(pictureIcons(ActionIcon(QString(), 102)), pictureIcons(DrawnImage(102)));

    // Without the theme, "open" is ours.
    QIcon::setThemeName(QString());
    QCOMPARE(pictureIcons(MainImage(17)), pictureIcons(DrawnImage(17)));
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
    // The whole list up to its last drawing: a gap shows its question mark.
    QList<int> indexes;
    const QList<int> drawn = DrawnImageIndexes();
    for (int i = 0; i <= *std::max_element(drawn.cbegin(), drawn.cend()); ++i)
        indexes << i;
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
