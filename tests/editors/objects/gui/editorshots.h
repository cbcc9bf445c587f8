#pragma once
// Pictures of editor windows for the screenshot tests: the MDI frame sized,
// the main window exposed, the form grabbed into the build folder.
#include <QString>
#include <QWidget>
#include <QtTest>

namespace editortest
{

// False when the window never showed or the picture could not be written.
inline bool ShootEditor(QWidget *main, QWidget *form, const QSize &frameSize, const char *file)
{
    QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
    frame->resize(frameSize);
    if (!QTest::qWaitForWindowExposed(main))
        return false;
    QTest::qWait(50);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
    if (!form->grab().save(path))
        return false;
    qInfo("picture written to %s", qPrintable(path));
    return true;
}

} // namespace editortest
