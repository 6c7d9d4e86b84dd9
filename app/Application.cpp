#include "app/Application.h"

#include <QMessageBox>

#include <exception>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

void TApplication::runHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        auto *application = dynamic_cast<TApplication *>(QCoreApplication::instance());
        if (!application)
            throw;
        application->showCurrentException();
    }
}

void TApplication::showCurrentException()
{
    try {
        throw;
    } catch (const std::exception &error) {
        showException(QString::fromUtf8(error.what()));
    } catch (...) {
        showException(QString());
    }
}

void TApplication::showException(const QString &message)
{
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}
