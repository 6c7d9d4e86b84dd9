/*
 * Swaps a focus-in by Tab or Backtab for one that selects nothing, then queues the selection for a
 * later turn of the event loop.
 */
#include "app/FocusToldFirst.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

void FocusToldFirst::install(QLineEdit *field)
{
    field->installEventFilter(new FocusToldFirst(field));
}

bool FocusToldFirst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return false;
    // The field takes the focus as if it were given otherwise, which selects nothing.
    QFocusEvent withoutSelecting(QEvent::FocusIn, Qt::OtherFocusReason);
    // This event passes through the filter again, but its reason fails the test above, so it
    // reaches the field without recursion.
    QCoreApplication::sendEvent(watched, &withoutSelecting);
    auto *field = static_cast<QLineEdit *>(watched);
    QMetaObject::invokeMethod(
        field,
        [field] {
            // The focus may have moved on before the queued call runs.
            if (field->hasFocus())
                field->selectAll();
        },
        Qt::QueuedConnection);
    return true;
}
