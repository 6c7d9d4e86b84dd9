#include "app/SystemEnvironment.h"

#include "app/SpokenMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The locale of a category, found as Qt's system locale finds it.
QLocale categoryLocale(const char *category)
{
    for (const char *variable : {"LC_ALL", category, "LANG"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return QLocale(name);
    }
    return QLocale::c();
}

} // namespace

SystemEnvironment::SystemEnvironment()
    : m_regionalSettings(RegionalSettings::fromSystemLocale(categoryLocale("LC_TIME"),
                                                            categoryLocale("LC_NUMERIC")))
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
    // is set up or there, but out of reach (a link to a disk that is not mounted), is still
    // named, so that saving fails rather than start a second record file in the home folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QFileInfo info(folder);
    return info.isDir() || info.isSymLink() || documentsFolderIsSetUp() ? folder : QString();
}

bool SystemEnvironment::documentsFolderIsSetUp()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!userDirs.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!userDirs.atEnd()) {
        if (userDirs.readLine().trimmed().startsWith("XDG_DOCUMENTS_DIR="))
            return true;
    }
    return false;
}

void SystemEnvironment::showMessage(const QString &text)
{
    SpokenMessageBox box(QMessageBox::NoIcon, text, QString(), QApplication::activeWindow());
    box.exec();
}
