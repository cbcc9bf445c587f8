// A look at the program from outside on the same X display: a picture of one
// of its top-level windows, or the text it put on the clipboard.
//   x11_grab window <id> <file.png>
//   x11_grab clipboard
#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("window")) {
        bool ok = false;
        const WId id = args[2].toULongLong(&ok, 0);
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!ok || !screen)
            return 2;
        const QPixmap picture = screen->grabWindow(id);
        if (picture.isNull() || !picture.save(args[3]))
            return 1;
        return 0;
    }
    if (args.size() == 2 && args[1] == QLatin1String("clipboard")) {
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: x11_grab window <id> <file.png> | clipboard\n");
    return 2;
}
