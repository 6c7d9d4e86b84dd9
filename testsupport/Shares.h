#pragma once

#include "testsupport/Mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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

// rclone's arguments that mount remote at local, its own cache (cacheMode: "off", "writes")
// beside local, and otherwise its defaults. remote is "NAME:path" of config, or a folder here.
inline QStringList rcloneArguments(const QString &config, const QString &remote,
                                   const QString &local, const QString &cacheMode)
{
    return {QStringLiteral("mount"),
            QStringLiteral("--config"),
            config,
            QStringLiteral("--cache-dir"),
            local + QStringLiteral(".cache"),
            QStringLiteral("--vfs-cache-mode"),
            cacheMode,
            remote,
            local};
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

    // rclone's arguments that mount remote at local through an sftp remote of this server, its
    // own cache (cacheMode: "off", "writes") beside local, and otherwise its defaults.
    QStringList rcloneArguments(const QString &remote, const QString &local,
                                const QString &cacheMode) const
    {
        const QString config = m_folder + QStringLiteral("/rclone.conf");
        shares::writeText(config, QStringLiteral("[server]\ntype = sftp\nhost = 127.0.0.1\n"
                                                 "port = %1\nuser = root\nkey_file = %2\n")
                                      .arg(m_port)
                                      .arg(clientKey()));
        return shares::rcloneArguments(config, QStringLiteral("server:") + remote, local,
                                       cacheMode);
    }
    int port() const { return m_port; }
    // The key that lets root in, for an SSH agent.
    QString clientKey() const { return m_folder + QStringLiteral("/client_key"); }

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

// A share as GNOME's mount reaches it: its address, what "gio mount" is answered (as a user types
// it into GNOME Files' dialog), the key an SSH agent of the session offers, and the folder's name
// under which gvfsd-fuse shows the share.
struct GvfsShare {
    QString url;
    QStringList answers;
    QString agentKey; // none for Samba
    QString fuseName;
};

// The Samba server's share: user, domain, password.
inline GvfsShare gvfsShareOf(const SambaServer &server)
{
    return {server.url(),
            {SambaServer::kUser, QStringLiteral("WORKGROUP"), SambaServer::kPassword},
            QString(),
            QStringLiteral("smb-share:port=%1,server=127.0.0.1,share=share").arg(server.port())};
}

// The SSH server's files, root's key in the session's agent as a desktop's keyring holds it.
inline GvfsShare gvfsShareOf(const SshServer &server)
{
    return {QStringLiteral("sftp://root@127.0.0.1:%1/").arg(server.port()),
            {},
            server.clientKey(),
            QStringLiteral("sftp:host=127.0.0.1,port=%1,user=root").arg(server.port())};
}

// GNOME's mount of a share: a D-Bus session of its own (in an SSH agent, where the share needs a
// key) in which "gio mount" mounts it, and gvfsd-fuse shows it to other programs under
// $XDG_RUNTIME_DIR/gvfs. Unmounted, and the session ended, when it goes.
class GvfsMount {
public:
    GvfsMount(const GvfsShare &share, const QString &folder)
        : m_runtimeDir(QDir::tempPath() + QStringLiteral("/gvfs-XXXXXX"))
        , m_runtime(m_runtimeDir.path())
        , m_log(folder + QStringLiteral("/session.log"))
        , m_url(share.url)
    {
        if (!m_runtimeDir.isValid() || ::chmod(QFile::encodeName(m_runtime), 0700) != 0 ||
            !QDir().mkpath(folder + QStringLiteral("/home")))
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
        m_session.setProcessEnvironment(environment);
        m_session.setStandardErrorFile(m_log);
        // The session lasts until its input closes. The agent is started first, so that gvfsd,
        // which the session's bus starts, finds it.
        const QStringList session{
            findTool(QStringLiteral("dbus-run-session")),
            QStringLiteral("--"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("url=$1 key=$2; shift 2; { [ -z \"$key\" ] || ssh-add -q \"$key\"; } &&"
                           " printf '%s\\n' \"$@\" | gio mount \"$url\" && echo mounted &&"
                           " read _; gio mount -u \"$url\""),
            QStringLiteral("sh"),
            m_url,
            share.agentKey};
        const QStringList command =
            share.agentKey.isEmpty() ? session
                                     : QStringList{findTool(QStringLiteral("ssh-agent"))} + session;
        m_session.start(command.first(), command.mid(1) + share.answers);
        while (!m_said.contains("mounted\n") && m_session.waitForReadyRead(30000))
            m_said += m_session.readAllStandardOutput();
        m_folder = m_runtime + QStringLiteral("/gvfs/") + share.fuseName;
        for (int i = 0; i < 200 && m_said.contains("mounted\n") && !QFileInfo::exists(m_folder);
             ++i)
            QThread::msleep(50);
        m_mounted = QFileInfo(m_folder).isDir();
    }
    ~GvfsMount()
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
    GvfsMount(const GvfsMount &) = delete;
    GvfsMount &operator=(const GvfsMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const
    {
        return QStringLiteral("gio mount %1 did not mount: %2%3")
            .arg(m_url, QString::fromLocal8Bit(m_said), textOfLog(m_log).right(600));
    }
    // The share as other programs see it: for sftp, the server's root folder.
    const QString &folder() const { return m_folder; }

private:
    // Short: ssh's control socket for an sftp mount lies in it, and a socket's path has at most
    // 107 bytes.
    QTemporaryDir m_runtimeDir;
    QString m_runtime;
    QString m_log;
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
// behind it, by two machines that share a home folder, or through a network mount on one machine
// and the server's own folder.
class TwoWaysToAFolder {
public:
    enum class Kind {
        BindfsView,                   // the folder itself and a bindfs view of it
        TwoSshfsMounts,               // two sshfs mounts of it through sshd on 127.0.0.1
        GvfsSambaBesideServer,        // GNOME's Samba mount of it, and the folder itself
        GvfsSftpBesideServer,         // GNOME's sftp mount of it, and the folder itself
        SmbnetfsBesideServer,         // its Samba share through smbnetfs, and the folder
        TwoRcloneMounts,              // two rclone mounts of it (sftp), without their cache
        TwoRcloneMountsCachingWrites, // the same with --vfs-cache-mode writes
        RcloneBesideServer,           // rclone mounting the folder here, no cache, and the folder
        RcloneCachingWritesBesideServer, // the same with --vfs-cache-mode writes
        // rclone mounting it through sftp, no cache, and the folder: from here as another
        // machine's server would be, which the program cannot see
        RcloneOverSftpBesideServer
    };

    // Why they cannot be had here, or empty.
    static QString whyNot(Kind kind)
    {
        const QStringList ssh{QStringLiteral("sshd"), QStringLiteral("ssh-keygen")};
        const QStringList gvfs{QStringLiteral("gio"), QStringLiteral("dbus-run-session"),
                               QStringLiteral("gvfsd-fuse")};
        switch (kind) {
        case Kind::BindfsView:
            return whyNoFuseMounts({QStringLiteral("bindfs")});
        case Kind::TwoSshfsMounts:
            return whyNoFuseMounts(ssh + QStringList{QStringLiteral("sshfs")});
        case Kind::GvfsSambaBesideServer:
            return whyNoFuseMounts(gvfs + QStringList{QStringLiteral("smbd"),
                                                      QStringLiteral("smbpasswd"),
                                                      QStringLiteral("gvfsd-smb")});
        case Kind::SmbnetfsBesideServer:
            return whyNoFuseMounts(
                {QStringLiteral("smbd"), QStringLiteral("smbpasswd"), QStringLiteral("smbnetfs")});
        case Kind::GvfsSftpBesideServer:
            return whyNoFuseMounts(ssh + gvfs +
                                   QStringList{QStringLiteral("ssh-agent"),
                                               QStringLiteral("ssh-add"),
                                               QStringLiteral("gvfsd-sftp")});
        case Kind::TwoRcloneMounts:
        case Kind::TwoRcloneMountsCachingWrites:
        case Kind::RcloneOverSftpBesideServer:
            return whyNoFuseMounts(ssh + QStringList{QStringLiteral("rclone")});
        case Kind::RcloneBesideServer:
        case Kind::RcloneCachingWritesBesideServer:
            return whyNoFuseMounts({QStringLiteral("rclone")});
        }
        return QString();
    }

    // Whether the way is an rclone mount, where the program refuses to save: this machine shows
    // the same files another way.
    static bool isRclone(Kind kind, int which)
    {
        switch (kind) {
        case Kind::TwoRcloneMounts:
        case Kind::TwoRcloneMountsCachingWrites:
            return true;
        case Kind::RcloneBesideServer:
        case Kind::RcloneCachingWritesBesideServer:
            return which == 0;
        default:
            return false;
        }
    }

    // The ways to folder, with what they need kept in dir.
    TwoWaysToAFolder(Kind kind, const QString &folder, const QString &dir)
    {
        switch (kind) {
        case Kind::BindfsView:
            m_ways[0] = folder;
            mount(1, dir + QStringLiteral("/view"), QStringLiteral("bindfs"),
                  {folder, dir + QStringLiteral("/view")}, Driver::Foreground);
            return;
        case Kind::GvfsSambaBesideServer:
        case Kind::SmbnetfsBesideServer:
            m_ways[1] = folder;
            if (!QDir().mkpath(dir + QStringLiteral("/samba"))) {
                m_error = QStringLiteral("no folder for the server");
                return;
            }
            m_samba.emplace(dir + QStringLiteral("/samba"), folder);
            if (!m_samba->isRunning()) {
                m_error = m_samba->error();
                return;
            }
            if (kind == Kind::GvfsSambaBesideServer)
                mountGvfs(gvfsShareOf(*m_samba), dir, QString());
            else
                mountSmbnetfs(dir);
            return;
        case Kind::RcloneBesideServer:
        case Kind::RcloneCachingWritesBesideServer:
            m_ways[1] = folder;
            mount(0, dir + QStringLiteral("/a"), QStringLiteral("rclone"),
                  shares::rcloneArguments(
                      QStringLiteral("/dev/null"), folder, dir + QStringLiteral("/a"),
                      kind == Kind::RcloneBesideServer ? QStringLiteral("off")
                                                       : QStringLiteral("writes")),
                  Driver::ForegroundUntold);
            return;
        default:
            break;
        }
        m_server.emplace(dir + QStringLiteral("/ssh"));
        if (!m_server->isRunning()) {
            m_error = m_server->error();
            return;
        }
        const auto mountRclone = [&](int which, const QString &local, const char *cacheMode) {
            mount(which, local, QStringLiteral("rclone"),
                  m_server->rcloneArguments(folder, local, QString::fromLatin1(cacheMode)),
                  Driver::ForegroundUntold);
        };
        const QString a = dir + QStringLiteral("/a"), b = dir + QStringLiteral("/b");
        switch (kind) {
        case Kind::TwoSshfsMounts:
            mount(0, a, QStringLiteral("sshfs"), m_server->sshfsArguments(folder, a),
                  Driver::Foreground) &&
                mount(1, b, QStringLiteral("sshfs"), m_server->sshfsArguments(folder, b),
                      Driver::Foreground);
            return;
        case Kind::GvfsSftpBesideServer:
            m_ways[1] = folder;
            mountGvfs(gvfsShareOf(*m_server), dir, folder);
            return;
        case Kind::TwoRcloneMounts:
        case Kind::TwoRcloneMountsCachingWrites: {
            const char *cacheMode = kind == Kind::TwoRcloneMounts ? "off" : "writes";
            mountRclone(0, a, cacheMode);
            if (m_error.isEmpty())
                mountRclone(1, b, cacheMode);
            return;
        }
        case Kind::RcloneOverSftpBesideServer:
            m_ways[1] = folder;
            mountRclone(0, a, "off");
            return;
        default:
            return;
        }
    }

    // Why they could not be made, or empty.
    const QString &error() const { return m_error; }
    // The folder's two ways.
    const QString &way(int which) const { return m_ways[which]; }

private:
    bool mount(int which, const QString &folder, const QString &program,
               const QStringList &arguments, Driver driver,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_mounts[which].emplace(folder, program, arguments, driver, environment);
        if (!m_mounts[which]->isMounted()) {
            m_error = m_mounts[which]->error();
            return false;
        }
        m_ways[which] = folder;
        return true;
    }
    // The way in is the share as gvfsd-fuse shows it, and below it path on the server.
    void mountGvfs(const GvfsShare &share, const QString &dir, const QString &path)
    {
        m_gvfs.emplace(share, dir + QStringLiteral("/gvfs"));
        if (!m_gvfs->isMounted()) {
            m_error = m_gvfs->error();
            return;
        }
        m_ways[0] = m_gvfs->folder() + path;
    }

    // The way in is the share as smbnetfs shows it.
    void mountSmbnetfs(const QString &dir)
    {
        const QString home = dir + QStringLiteral("/home");
        if (!configureSmbnetfs(home)) {
            m_error = QStringLiteral("smbnetfs's configuration could not be written");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        const QString mountPoint = dir + QStringLiteral("/network");
        if (mount(0, mountPoint, QStringLiteral("smbnetfs"), {mountPoint}, Driver::Foreground,
                  environment))
            m_ways[0] = smbnetfsShare(*m_samba, mountPoint);
    }

    std::optional<SshServer> m_server;
    std::optional<SambaServer> m_samba;
    std::optional<GvfsMount> m_gvfs;
    std::optional<FuseMount> m_mounts[2];
    QString m_ways[2];
    QString m_error;
};
