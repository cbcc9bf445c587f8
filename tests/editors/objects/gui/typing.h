#pragma once

// Typing into an edit box as the user does: the box focused, its text
// replaced key by key, Japanese included (QTest's key clicks take Latin-1
// only).

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}
