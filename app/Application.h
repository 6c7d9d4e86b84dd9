#pragma once

#include <QApplication>

#include <functional>

// The application object, its style (VisibleEdgesStyle) and its error box. An error that
// escapes an event handler ends that handler only: it is shown in the error box and the event
// loop goes on. Errors are caught where a handler is entered, never let through Qt's own
// frames, which do not unwind cleanly.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);

    // Runs a handler, showing what it throws in the error box of the running TApplication.
    // Without one, the error goes on to the caller.
    static void runHandler(const std::function<void()> &handler);

    // Shows the exception being handled; a thrown object that is no std::exception shows an
    // empty message. Call only from within a catch block.
    void showCurrentException();

protected:
    // The message, and below it in shorter words what caused it, where the error says.
    virtual void showException(const QString &message, const QString &cause);
};
