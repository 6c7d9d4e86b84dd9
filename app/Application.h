#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler ends that handler only: it is
// shown in an error box and the event loop goes on.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the exception being handled; a thrown object that is no std::exception shows an
    // empty message. Call only from within a catch block.
    void showCurrentException();

protected:
    virtual void showException(const QString &message);
};
