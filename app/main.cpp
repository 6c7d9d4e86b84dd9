#include "app/Application.h"
#include "app/Startup.h"
#include "app/SystemEnvironment.h"
#include "app/WindowIcon.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    QApplication::setWindowIcon(WindowIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("porumeri"));
    SystemEnvironment environment;
    return RunMainWindow(application, environment);
}
