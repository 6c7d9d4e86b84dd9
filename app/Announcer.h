#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class QWidget;

// Tells a screen reader of a change that the focus does not show: the page brought to the
// front, the outcome of a game, the figures after a save. Nothing changes on screen.
//
// Qt 6.8 and later announce the text from the window. Qt 6.4 has no announcement event, so the
// text becomes the name of an accessible notification with no place on the screen, shown anew at
// each announcement; Orca speaks a notification when it is shown, wherever the focus is.
class Announcer : public QObject {
    Q_OBJECT

public:
    explicit Announcer(QWidget *window);

    void announce(const QString &text);

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QString text() const
    {
        return m_text;
    }

private:
    QString m_text;
#endif
};
