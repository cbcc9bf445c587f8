#pragma once

// Runs a script on the value dialog once it shows; a dialog the script left
// open is cancelled, so a failed check never hangs the test.

#include "sqltools/flob.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>

inline void whenLobShown(std::function<void(vn::TfrmLob *)> script)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, script] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<vn::TfrmLob *>(w);
            if (!form || !form->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            script(form);
            if (form->isVisible())
                form->btnCancel->click();
            return;
        }
    });
    timer->start();
}
