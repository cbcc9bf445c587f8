// The yardstick: a Qt Widgets program linking the same libraries that shows
// one small dialog and ends.
#include "exitonshow.h"

#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ExitOnShow probe{QString()};
    app.installEventFilter(&probe);
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("ログオン")));
    dialog.exec();
    return 0;
}
