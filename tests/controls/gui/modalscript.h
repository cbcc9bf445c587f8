#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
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

// Deletes `owner` as a closed window goes (at the next event loop, the
// dialog's own) once a modal dialog is up; `owned` tells whether the dialog
// belonged to it. A dialog of another window is cancelled instead.
inline void deleteOwnerUnderTheDialog(QWidget *owner, bool &owned)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, owner, &owned] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        owned = dialog->parentWidget() == owner;
        owner->deleteLater();
        if (!owned)
            dialog->reject();
    });
    timer->start();
}

// A window shown and made the active one, deleted as a closed window goes
// once a modal dialog is up (deleteOwnerUnderTheDialog).
struct OwnerUnderTheDialog {
    QWidget *owner = new QWidget;
    QPointer<QWidget> watch = owner;
    bool owned = false;
    OwnerUnderTheDialog()
    {
        owner->show();
        QApplication::setActiveWindow(owner);
        deleteOwnerUnderTheDialog(owner, owned);
    }
};
