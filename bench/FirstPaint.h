#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>

// Ends the program once the watched window has painted for the first time, telling the
// benchmark on standard output.
class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const bool handled = QObject::eventFilter(watched, event);
            std::puts("painted");
            std::fflush(stdout);
            QCoreApplication::exit(0);
            return handled;
        }
        return QObject::eventFilter(watched, event);
    }
};
