#include "SystemEnvironment.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

SystemEnvironment::SystemEnvironment()
    : m_regionalSettings(RegionalSettings::fromLocale(QLocale::system()))
{}

QDateTime SystemEnvironment::now() const
{
    return QDateTime::currentDateTime();
}

std::int64_t SystemEnvironment::secondsSinceEpoch() const
{
    return QDateTime::currentSecsSinceEpoch();
}

const RegionalSettings &SystemEnvironment::regionalSettings() const
{
    return m_regionalSettings;
}

QString SystemEnvironment::documentsFolder() const
{
    // Follows the user-dirs setting, so a moved folder is found where it now is. A folder that
    // does not exist counts as unknown: the program never creates it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(folder).isDir() ? folder : QString();
}

void SystemEnvironment::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
