#include "Application.h"

#include <QMessageBox>

#include <exception>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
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
