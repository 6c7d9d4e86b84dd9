#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

// Users that need not exist in the password file: setpriv gives a process their ids, and the
// umask a shell sets before it runs the program.
struct TestUser {
    uid_t uid;
    const char *umask;
};
inline constexpr gid_t kSharedGroup = 60100; // every test user is a member
inline constexpr TestUser kRoot{0, "077"};
inline constexpr TestUser kOwner{60001, "077"};
inline constexpr TestUser kMember{60002, "022"};
inline constexpr TestUser kIntruder{60003, "022"};

inline bool canActAsOtherUsers()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

// A copy of program in folder that every user may run: the build folder may lie where other
// users cannot reach it (in /root, say). Empty when it cannot be made.
inline QString copyForAllUsers(const QString &program, const QString &folder)
{
    const QString copy = folder + QStringLiteral("/") + program.section(u'/', -1);
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther;
    return QFile::copy(program, copy) && QFile::setPermissions(copy, everyone) ? copy : QString();
}

// Starts program as user, its own group its primary one and the shared group beside it.
inline void startAs(QProcess &process, const TestUser &user, const QString &program,
                    const QStringList &arguments)
{
    QStringList command;
    if (user.uid != 0) {
        const QString id = QString::number(user.uid);
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid") << id
                << QStringLiteral("--regid") << id << QStringLiteral("--groups")
                << QString::number(kSharedGroup) << QStringLiteral("--");
    }
    command << QStringLiteral("sh") << QStringLiteral("-c")
            << QStringLiteral("umask \"$0\" && exec \"$@\"") << QString::fromLatin1(user.umask)
            << program << arguments;
    process.start(command.takeFirst(), command);
}
