/*
 * Builds and runs the main window in one try block; an exception destroys the window before the
 * error box opens.
 */
#include "app/Startup.h"

#include "app/Application.h"
#include "app/Unit6.h"

int RunMainWindow(TApplication &application, Environment &environment)
{
    try {
        TForm6 Form6(environment);
        Form6.show();
        TApplication::exec();
    } catch (...) {
        application.showCurrentException();
    }
    return 0;
}
