#include "Application.h"
#include "Startup.h"
#include "SystemEnvironment.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/porumeri-64.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("porumeri"));
    SystemEnvironment environment;
    return RunMainWindow(application, environment);
}
