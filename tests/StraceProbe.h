#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Why strace cannot pause a copy at a chosen call here, or nothing when it can: it is not
// installed, or ptrace does not work, as under qemu-user, which emulates none. Tried once on a
// child, so that a machine without ptrace is told from its failure, not from its architecture.
inline QString whyStraceCannotPause(const QString &strace)
{
    if (strace.isEmpty())
        return QStringLiteral("needs strace to pause a copy");
    static const QString why = [&strace] {
        QProcess child;
        child.start(strace,
                    {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
        if (child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit &&
            child.exitCode() == 0)
            return QString();
        return QStringLiteral(
                   "strace cannot trace a child here (no ptrace, as under qemu-user): ") +
               QString::fromLocal8Bit(child.readAllStandardError()).section(u'\n', 0, 0);
    }();
    return why;
}

// The environment for a copy run under strace: LeakSanitizer, where built in, cannot check a
// traced process.
inline QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    return environment;
}
