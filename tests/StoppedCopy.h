#pragma once

#include "tests/TestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QString>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

// A real copy of the program's save (record_writer), saving over and over into path and stopped
// (SIGSTOP) while it holds the lock: its lock file's line, or nothing when it never got there.
// Killed when it goes.
class StoppedCopy {
public:
    // In a process group of its own: when the group the tests run in loses its last link to its
    // session (the shell that started them exits), the kernel sends SIGHUP and SIGCONT to every
    // process of the group if one of them is stopped, which would end this copy.
    StoppedCopy()
    {
        m_copy.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    QByteArray stopWhileLocked(const QString &writer, const QString &path)
    {
        m_copy.start(writer, arguments(path));
        return stopOnceLocked(path);
    }
    // The same for a copy started on m_copy by the caller (as another user, say) with arguments().
    static QStringList arguments(const QString &path)
    {
        return {path, QStringLiteral("stopped"), QStringLiteral("1000000")};
    }
    QProcess &process() { return m_copy; }
    // The copy runs freely while its folder is watched; it is stopped once its lock file is seen
    // and let go again when, stopped, it no longer holds it. A copy let run only in short slices
    // may never reach its lock where it runs slowly (emulated, sanitized, on a busy machine).
    QByteArray stopOnceLocked(const QString &path)
    {
        if (!m_copy.waitForStarted())
            return QByteArray();
        const auto pid = pid_t(m_copy.processId());
        const QString lock = path + QStringLiteral(".lock");
        const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const auto closeChanges = qScopeGuard([&] { ::close(changes); });
        ::inotify_add_watch(changes, QFile::encodeName(QFileInfo(path).path()).constData(),
                            IN_CREATE | IN_MODIFY);
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
            if (!readFile(lock).isEmpty()) {
                ::kill(pid, SIGSTOP);
                if (!isStopped(pid))
                    return QByteArray();
                const QByteArray line = readFile(lock);
                if (!line.isEmpty())
                    return line;
                ::kill(pid, SIGCONT);
            }
            // Woken when a file in the folder is made or written; now and then anyway, where
            // the folder cannot be watched.
            pollfd changed{changes, POLLIN, 0};
            if (::poll(&changed, 1, 100) > 0) {
                char events[4096];
                while (::read(changes, events, sizeof events) > 0) {
                }
            }
        }
        return QByteArray();
    }
    ~StoppedCopy() { kill(); }
    void kill()
    {
        if (m_copy.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_copy.processId()), SIGKILL);
        m_copy.waitForFinished();
    }

private:
    // Waits for the stop to take effect: kill() returns while a copy running on another core may
    // still finish its save and let the lock go. False when the copy is gone.
    static bool isStopped(pid_t pid)
    {
        const QString status = QStringLiteral("/proc/%1/stat").arg(pid);
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
            const QByteArray line = readFile(status);
            const qsizetype name = line.lastIndexOf(')'); // the state follows the name
            if (name < 0 || line.size() < name + 3)
                return false;
            if (line[name + 2] == 'T' || line[name + 2] == 't')
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    QProcess m_copy;
};
