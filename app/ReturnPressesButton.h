#pragma once

#include <QObject>

class QAbstractButton;

// Return and Enter press the focused button as Space does: it is down while the key is held
// and clicks once when the key is released, as GNOME's and KDE's own programs let them.
class ReturnPressesButton : public QObject {
    Q_OBJECT

public:
    static void install(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
