#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Tells a screen reader of a change that the focus does not show: the outcome of a game, the
// figures after a save. Qt 6.4 has no announcement event, so the text becomes the name of an
// accessible notification with no place on the screen, shown anew at each announcement; Orca
// speaks a notification when it is shown, wherever the focus is. Nothing changes on screen.
class Announcer : public QObject {
    Q_OBJECT

public:
    explicit Announcer(QWidget *window);

    void announce(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};
