#include "Application.h"
#include "Startup.h"
#include "SystemEnvironment.h"
#include "WindowIcon.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    QApplication::setWindowIcon(WindowIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("porumeri"));
    SystemEnvironment environment;
    return RunMainWindow(application, environment);
}
