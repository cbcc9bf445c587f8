#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Runs `script` on the modal dialog as soon as it is shown; closes the
// dialog with Cancel when the script left it open (a failed check inside the
// script must not leave the test hanging).
inline void whenModal(std::function<void(QDialog *)> script)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, script] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        script(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}
