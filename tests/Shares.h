#pragma once

#include "tests/Mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>

// Network shares on this machine, as Documents folders on a server are reached: an SSH server
// (for sshfs) and a Samba server (for GNOME's Samba mount and smbnetfs), each listening on
// 127.0.0.1 only, on a port of its own, with its configuration, keys and passwords in a folder
// the test gives.

namespace shares {

inline int connectToLoopback(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(socket);
    return connected;
}

// A port on 127.0.0.1 that nothing listens on now; 0 when none could be had.
inline int freeLoopbackPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound =
        ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(socket);
    return bound ? ntohs(address.sin_port) : 0;
}

inline bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace shares

// A server run in the foreground for the test's time, its output in a log file; stopped when it
// goes.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Started and taking connections on port within 20 s.
    bool start(const QString &program, const QStringList &arguments, const QString &log, int port)
    {
        m_log = log;
        m_process.setStandardOutputFile(log);
        m_process.setStandardErrorFile(log, QIODevice::Append);
        // In a session of its own: smbd ends by signalling its whole process group.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(findTool(program), arguments);
        if (!m_process.waitForStarted())
            return false;
        for (int i = 0; i < 200; ++i) {
            if (shares::connectToLoopback(port) == 0)
                return true;
            if (m_process.waitForFinished(100))
                return false;
        }
        return false;
    }
    QString log() const { return textOfLog(m_log); }

private:
    QProcess m_process;
    QString m_log;
};

// sshd on 127.0.0.1 that lets root in with a key made for it, serving files through Debian's own
// sftp-server, as a server where a home folder lives would.
class SshServer {
public:
    explicit SshServer(const QString &folder)
        : m_folder(folder)
        , m_port(shares::freeLoopbackPort())
    {
        const QString config = folder + QStringLiteral("/sshd_config");
        const QString sftpServer = QFile::exists(QStringLiteral("/usr/lib/openssh/sftp-server"))
                                       ? QStringLiteral("/usr/lib/openssh/sftp-server")
                                       : QStringLiteral("internal-sftp");
        // sshd refuses to start without its privilege separation folder.
        m_running =
            m_port != 0 && QDir().mkpath(folder) && QDir().mkpath(QStringLiteral("/run/sshd")) &&
            makeKey("host_key") && makeKey("client_key") &&
            QFile::copy(folder + QStringLiteral("/client_key.pub"),
                        folder + QStringLiteral("/authorized_keys")) &&
            shares::writeText(
                config, QStringLiteral("ListenAddress 127.0.0.1\nPort %1\nHostKey %2/host_key\n"
                                       "AuthorizedKeysFile %2/authorized_keys\nPidFile none\n"
                                       "StrictModes no\nPasswordAuthentication no\n"
                                       "KbdInteractiveAuthentication no\nUsePAM no\n"
                                       "PermitRootLogin prohibit-password\nSubsystem sftp %3\n")
                            .arg(m_port)
                            .arg(folder, sftpServer)) &&
            m_server.start(
                QStringLiteral("sshd"),
                {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config},
                folder + QStringLiteral("/sshd.log"), m_port);
    }

    bool isRunning() const { return m_running; }
    QString error() const { return QStringLiteral("sshd did not start: ") + m_server.log(); }

    // sshfs's arguments that mount remote (a folder on the server) at local, as root, with the
    // options a user would give: none that change how it caches.
    QStringList sshfsArguments(const QString &remote, const QString &local) const
    {
        return {
            QStringLiteral("root@127.0.0.1:") + remote,
            local,
            QStringLiteral("-F"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-o"),
            QStringLiteral("IdentityFile=%1/client_key,IdentitiesOnly=yes,Port=%2,BatchMode=yes,"
                           "StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null")
                .arg(m_folder)
                .arg(m_port)};
    }

private:
    bool makeKey(const char *name) const
    {
        return run(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                    QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                    m_folder + QStringLiteral("/") + QString::fromLatin1(name)});
    }

    QString m_folder;
    int m_port;
    ServerProcess m_server;
    bool m_running = false;
};

// smbd on 127.0.0.1 sharing one folder as "share" to one user with a password, as a Windows or
// NAS share would be. Its user is root, whom Samba maps to the server's root: the test needs no
// account of its own in the password file.
class SambaServer {
public:
    static inline const QString kUser = QStringLiteral("root");
    static inline const QString kPassword = QStringLiteral("kiroku-0710");

    SambaServer(const QString &folder, const QString &shared)
        : m_port(shares::freeLoopbackPort())
    {
        const QString config = folder + QStringLiteral("/smb.conf");
        QString settings = QStringLiteral("[global]\n"
                                          "interfaces = 127.0.0.1\nbind interfaces only = yes\n"
                                          "smb ports = %1\ndisable netbios = yes\n"
                                          "server role = standalone server\n"
                                          "passdb backend = tdbsam:%2/private/passdb.tdb\n"
                                          "load printers = no\nprinting = bsd\n"
                                          "printcap name = /dev/null\ndisable spoolss = yes\n")
                               .arg(m_port)
                               .arg(folder);
        for (const char *kind : {"private dir", "lock directory", "state directory",
                                 "cache directory", "pid directory", "ncalrpc dir"}) {
            const QString path =
                folder + QStringLiteral("/") + QString::fromLatin1(kind).section(u' ', 0, 0);
            QDir().mkpath(path);
            settings += QString::fromLatin1(kind) + QStringLiteral(" = ") + path + u'\n';
        }
        settings += QStringLiteral("[share]\npath = %1\nread only = no\n").arg(shared);
        m_running =
            m_port != 0 && shares::writeText(config, settings) && addUser(config) &&
            m_server.start(QStringLiteral("smbd"),
                           {QStringLiteral("--foreground"), QStringLiteral("--no-process-group"),
                            QStringLiteral("--debug-stdout"),
                            QStringLiteral("--configfile=") + config},
                           folder + QStringLiteral("/smbd.log"), m_port);
    }

    bool isRunning() const { return m_running; }
    QString error() const { return QStringLiteral("smbd did not start: ") + m_server.log(); }
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("smb://127.0.0.1:%1/share").arg(m_port); }

private:
    static bool addUser(const QString &config)
    {
        QProcess smbpasswd;
        smbpasswd.start(
            findTool(QStringLiteral("smbpasswd")),
            {QStringLiteral("-c"), config, QStringLiteral("-s"), QStringLiteral("-a"), kUser});
        smbpasswd.write((kPassword + u'\n' + kPassword + u'\n').toUtf8());
        smbpasswd.closeWriteChannel();
        return smbpasswd.waitForFinished() && smbpasswd.exitStatus() == QProcess::NormalExit &&
               smbpasswd.exitCode() == 0;
    }

    int m_port;
    ServerProcess m_server;
    bool m_running = false;
};

// GNOME's Samba mount: a D-Bus session of its own in which "gio mount" mounts the share, answering
// the password prompt on its standard input as a user types it into GNOME Files' dialog, and
// gvfsd-fuse shows the share to other programs under $XDG_RUNTIME_DIR/gvfs. Unmounted, and the
// session ended, when it goes.
class GvfsSambaMount {
public:
    GvfsSambaMount(const SambaServer &server, const QString &folder)
        : m_runtime(folder + QStringLiteral("/runtime"))
        , m_url(server.url())
    {
        if (!QDir().mkpath(m_runtime) || ::chmod(QFile::encodeName(m_runtime), 0700) != 0 ||
            !QDir().mkpath(folder + QStringLiteral("/home")))
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_session.setProcessEnvironment(environment);
        m_session.setStandardErrorFile(folder + QStringLiteral("/session.log"));
        // The answers: user, domain, password. The session lasts until its input closes.
        m_session.start(
            findTool(QStringLiteral("dbus-run-session")),
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("printf '%s\\n' \"$1\" WORKGROUP \"$2\" | gio mount \"$3\" &&"
                            " echo mounted && read _; gio mount -u \"$3\""),
             QStringLiteral("sh"), SambaServer::kUser, SambaServer::kPassword, m_url});
        while (!m_said.contains("mounted\n") && m_session.waitForReadyRead(30000))
            m_said += m_session.readAllStandardOutput();
        m_folder = QStringLiteral("%1/gvfs/smb-share:port=%2,server=127.0.0.1,share=share")
                       .arg(m_runtime)
                       .arg(server.port());
        for (int i = 0; i < 200 && m_said.contains("mounted\n") && !QFileInfo::exists(m_folder);
             ++i)
            QThread::msleep(50);
        m_mounted = QFileInfo(m_folder).isDir();
    }
    ~GvfsSambaMount()
    {
        if (m_session.state() != QProcess::NotRunning) {
            m_session.closeWriteChannel();
            if (!m_session.waitForFinished(20000)) {
                m_session.kill();
                m_session.waitForFinished();
            }
        }
        // gvfsd-fuse unmounts as its session ends; lazily here, should it not.
        const QString fuse = m_runtime + QStringLiteral("/gvfs");
        for (int i = 0; i < 100 && isMountPoint(fuse); ++i)
            QThread::msleep(50);
        if (isMountPoint(fuse))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), fuse});
    }
    GvfsSambaMount(const GvfsSambaMount &) = delete;
    GvfsSambaMount &operator=(const GvfsSambaMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const
    {
        return QStringLiteral("gio mount %1 did not mount: %2")
            .arg(m_url, QString::fromLocal8Bit(m_said));
    }
    // The share as other programs see it.
    const QString &folder() const { return m_folder; }

private:
    QString m_runtime;
    QString m_url;
    QString m_folder;
    QProcess m_session;
    QByteArray m_said;
    bool m_mounted = false;
};

// smbnetfs's configuration in home: the password for the server, kept as a user keeps it there.
inline bool configureSmbnetfs(const QString &home)
{
    const QString folder = home + QStringLiteral("/.smb");
    const QString config = folder + QStringLiteral("/smbnetfs.conf");
    return QDir().mkpath(folder) &&
           // The password goes with the host's name, without the port.
           shares::writeText(config, QStringLiteral("auth \"127.0.0.1\" \"%1\" \"%2\"\n"
                                                    "log_file \"%3/smbnetfs.log\"\n")
                                         .arg(SambaServer::kUser, SambaServer::kPassword, home)) &&
           ::chmod(QFile::encodeName(config), 0600) == 0;
}

// Where smbnetfs mounted at mountPoint shows the server's share: the port goes with the host's
// name.
inline QString smbnetfsShare(const SambaServer &server, const QString &mountPoint)
{
    return QStringLiteral("%1/127.0.0.1:%2/share").arg(mountPoint).arg(server.port());
}

// One folder reached two ways at once, as a record file is through a FUSE view and the folder
// behind it, or by two machines that share a home folder.
class TwoWaysToAFolder {
public:
    enum class Kind {
        BindfsView,     // the folder itself and a bindfs view of it
        TwoSshfsMounts, // two sshfs mounts of it through sshd on 127.0.0.1
    };

    // Why they cannot be had here, or empty.
    static QString whyNot(Kind kind)
    {
        return whyNoFuseMounts(kind == Kind::BindfsView ? QStringList{QStringLiteral("bindfs")}
                                                        : QStringList{QStringLiteral("sshd"),
                                                                      QStringLiteral("ssh-keygen"),
                                                                      QStringLiteral("sshfs")});
    }

    // The ways to folder, with what they need kept in dir.
    TwoWaysToAFolder(Kind kind, const QString &folder, const QString &dir)
    {
        if (kind == Kind::BindfsView) {
            m_ways[0] = folder;
            m_second.emplace(dir + QStringLiteral("/view"), QStringLiteral("bindfs"),
                             QStringList{folder, dir + QStringLiteral("/view")},
                             Driver::Foreground);
        } else {
            m_server.emplace(dir + QStringLiteral("/ssh"));
            if (!m_server->isRunning()) {
                m_error = m_server->error();
                return;
            }
            m_first.emplace(dir + QStringLiteral("/a"), QStringLiteral("sshfs"),
                            m_server->sshfsArguments(folder, dir + QStringLiteral("/a")),
                            Driver::Foreground);
            if (!m_first->isMounted()) {
                m_error = m_first->error();
                return;
            }
            m_ways[0] = m_first->folder();
            m_second.emplace(dir + QStringLiteral("/b"), QStringLiteral("sshfs"),
                             m_server->sshfsArguments(folder, dir + QStringLiteral("/b")),
                             Driver::Foreground);
        }
        if (!m_second->isMounted())
            m_error = m_second->error();
        m_ways[1] = m_second->folder();
    }

    // Why they could not be made, or empty.
    const QString &error() const { return m_error; }
    // The folder's two ways.
    const QString &way(int which) const { return m_ways[which]; }

private:
    std::optional<SshServer> m_server;
    std::optional<FuseMount> m_first, m_second;
    QString m_ways[2];
    QString m_error;
};
