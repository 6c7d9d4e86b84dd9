/*
 * Sets the program's style and turns what a handler throws into an error box. runHandler catches
 * the error, finds the running TApplication and hands over to showCurrentException, which sorts
 * the error by type for showException.
 */
#include "app/Application.h"

#include "app/SpokenMessageBox.h"
#include "app/VisibleEdgesStyle.h"

#include "record/IniFileException.h"

#include <exception>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setStyle(new VisibleEdgesStyle);
}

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
        // Throws the error in hand again so that the clauses below can match its type.
        // EIniFileException stands first: matched as a plain std::exception, it would lose its
        // cause.
        throw;
    } catch (const EIniFileException &error) {
        showException(QString::fromUtf8(error.what()), error.cause());
    } catch (const std::exception &error) {
        showException(QString::fromUtf8(error.what()), QString());
    } catch (...) {
        showException(QString(), QString());
    }
}

void TApplication::showException(const QString &message, const QString &cause)
{
    SpokenMessageBox box(QMessageBox::Critical, message, cause, activeWindow());
    box.exec();
}
