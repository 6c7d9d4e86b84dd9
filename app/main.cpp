#include "app/Application.h"
#include "app/Startup.h"
#include "app/SystemEnvironment.h"
#include "app/WindowIcon.h"

int main(int argc, char *argv[])
{
    // Unless the user chose a platform: X first, XWayland in a Wayland session, where the
    // program can centre its window as it must; Wayland itself where no X server answers.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    TApplication application(argc, argv);
    QApplication::setWindowIcon(WindowIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("porumeri"));
    SystemEnvironment environment;
    return RunMainWindow(application, environment);
}
