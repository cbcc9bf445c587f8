#pragma once

// Ends the process once a dialog of the given object name (any dialog when
// empty) has been shown and the event loop has turned once, so that it was
// painted: the point a start-up measurement stops at.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

#include <cstdlib>

class ExitOnShow : public QObject
{
public:
    explicit ExitOnShow(QString name) : m_name(std::move(name)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<QDialog *>(o) &&
            (m_name.isEmpty() || o->objectName() == m_name))
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }

private:
    QString m_name;
};
