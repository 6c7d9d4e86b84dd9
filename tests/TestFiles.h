#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

// A file's bytes; empty when it is missing.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text in UTF-16, after bom (none, "\xFF\xFE" or "\xFE\xFF"), whose order it takes: big-endian
// only after "\xFE\xFF".
inline QByteArray utf16(const QString &text, const QByteArray &bom)
{
    const bool bigEndian = bom == "\xFE\xFF";
    QByteArray bytes = bom;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        bigEndian ? bytes.append(high).append(low) : bytes.append(low).append(high);
    }
    return bytes;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything in a folder, hidden entries, links and special files included.
inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Whom the tests make the owner of another user's files, and as whom they act when the
// permission bits must count even though the tests run as root.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// While it lives, this thread's file access is checked as for kOtherUser (the kernel drops
// root's file capabilities with the file-system uid), so that permissions count for root too.
// Without root it changes nothing: the tests' user is then an ordinary user already.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (runningAsRoot()) {
            ::setfsgid(kOtherGroup);
            ::setfsuid(kOtherUser);
        }
    }
    ~AsOrdinaryUser()
    {
        if (runningAsRoot()) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

    // The user the files of an ordinary user's folder belong to.
    static uid_t uid() { return runningAsRoot() ? kOtherUser : ::geteuid(); }
    static gid_t gid() { return runningAsRoot() ? kOtherGroup : ::getegid(); }
};
