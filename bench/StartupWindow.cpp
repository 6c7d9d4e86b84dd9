// The program's start-up up to the window's first paint.

#include "app/Application.h"
#include "app/SystemEnvironment.h"
#include "app/Unit6.h"
#include "app/WindowIcon.h"
#include "bench/FirstPaint.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    QApplication::setWindowIcon(WindowIcon());
    SystemEnvironment environment;
    // Form6 is given environment, which is declared first and so outlives it.
    TForm6 Form6(environment);
    FirstPaint firstPaint;
    // Installed before show(), so that the first paint cannot come before the filter.
    Form6.installEventFilter(&firstPaint);
    Form6.show();
    return TApplication::exec();
}
