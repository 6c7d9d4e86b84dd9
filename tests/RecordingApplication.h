/*
 * Failures passed to showException end up in two lists on the application object, which the main
 * function built by the macro hands to the test class for checking.
 */
#pragma once

#include "app/Application.h"

#include <QStringList>

// The application object with an error box that records its messages instead of waiting for a
// click.
class RecordingApplication final : public TApplication {
public:
    using TApplication::TApplication;
    // Entry i here and entry i of causes come from the same call; nothing in this class clears
    // them, so they add up across test functions.
    QStringList errors;
    QStringList causes;

protected:
    void showException(const QString &message, const QString &cause) override
    {
        errors.append(message);
        causes.append(cause);
    }
};

// TestClass needs a constructor that accepts the application, which is built first and destroyed
// last, so a reference kept by the test stays valid throughout. QTest must be declared where the
// macro is used.
#define RECORDING_APPLICATION_MAIN(TestClass)                                                      \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        RecordingApplication application(argc, argv);                                              \
        TestClass test(application);                                                               \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
