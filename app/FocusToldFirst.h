#pragma once

#include <QObject>

class QLineEdit;

// A field entered by Tab selects its text one turn of the event loop after it took the focus.
// A line edit selects on the focus-in event itself, so Qt 6.4 reports the selection's caret
// move before the focus; Orca 43 then takes the move for the caret event and never speaks the
// field's name on the first entry into an empty field.
class FocusToldFirst : public QObject {
    Q_OBJECT

public:
    static void install(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
