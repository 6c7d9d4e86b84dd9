/*
 * Swallows a button's Return and Enter and sends it the same press or release as Space.
 */
#include "app/ReturnPressesButton.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

void ReturnPressesButton::install(QAbstractButton *button)
{
    button->installEventFilter(new ReturnPressesButton(button));
}

bool ReturnPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the keypad carries KeypadModifier, which must not count here; Shift+Return is still
    // let through.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers)
        return false;
    // Space fails the test above, so it passes this filter. The repeat flag lets the button tell a
    // held key from a new press.
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                    key->isAutoRepeat());
    QCoreApplication::sendEvent(watched, &space);
    return true;
}
