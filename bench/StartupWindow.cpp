// The program's start-up up to the window's first paint.

#include "Application.h"
#include "FirstPaint.h"
#include "SystemEnvironment.h"
#include "Unit6.h"
#include "WindowIcon.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    QApplication::setWindowIcon(WindowIcon());
    SystemEnvironment environment;
    TForm6 Form6(environment);
    FirstPaint firstPaint;
    Form6.installEventFilter(&firstPaint);
    Form6.show();
    return TApplication::exec();
}
