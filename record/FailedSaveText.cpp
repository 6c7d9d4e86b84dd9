/*
 * Translates a FileError into the sentence shown to the user. FailureCauseText first lets causeOf
 * fold certain errno values into the program's own causes, then picks the text by cause, and looks
 * at the errno only when the cause is still System. The two short functions at the end build the
 * headline that names the path.
 */
#include "record/FailedSaveText.h"

#include <cstring>
#include <pwd.h>
#include <sys/stat.h>

namespace {

// What stands at a name, in the words of a file manager.
QString kindOf(mode_t fileType)
{
    // The whole value is compared, so fileType must hold the file type bits alone: with permission
    // bits left in, even a folder would get the last wording. Sockets and devices end there too.
    switch (fileType) {
    case S_IFDIR:
        return QStringLiteral("フォルダー");
    case S_IFLNK:
        return QStringLiteral("シンボリックリンク");
    case S_IFIFO:
        return QStringLiteral("名前付きパイプ");
    case S_IFREG:
        return QStringLiteral("ファイル");
    }
    return QStringLiteral("特殊なファイル");
}

// The user's login name, or the number where no name is known.
QString userName(uid_t uid)
{
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    // An unknown user gives 0 with found left null, and an entry too big for the buffer gives an
    // error; both fall back to the number. pw_name points into the local buffer, so it is copied
    // before returning.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// The cause an errno means where the program names that cause itself too, so that its text
// stands once.
FileError::Cause causeOf(const FileError &error)
{
    // For example, a System error with EFBIG gets the same sentence as a file over the reader's
    // limit.
    if (error.cause == FileError::Cause::System && error.error == EFBIG)
        return FileError::Cause::TooLarge;
    if (error.cause == FileError::Cause::System && error.error == EISDIR)
        return FileError::Cause::NotRegularFile;
    return error.cause;
}

} // namespace

QString FailureCauseText(const FileError &error, const QString &lockedName)
{
    switch (causeOf(error)) {
    case FileError::Cause::Busy:
        return QStringLiteral(
            "ほかのポルメリがこのファイルを保存しています。しばらくしてからもう一度保存してください。");
    case FileError::Cause::TooLarge:
        return QStringLiteral("ファイルが大きすぎます。");
    case FileError::Cause::ReadOnly:
        return QStringLiteral("ファイルが読み取り専用です。");
    case FileError::Cause::NotRegularFile:
        return QStringLiteral("通常のファイルではありません。");
    case FileError::Cause::UntrustedLink:
        return QStringLiteral("ほかのユーザーが作ったシンボリックリンクはたどりません。");
    case FileError::Cause::Changed:
        return QStringLiteral(
            "保存中にほかのプログラムがファイルを変えました。もう一度保存してください。");
    case FileError::Cause::AccessNotKept:
        return QStringLiteral("このファイルシステムではファイルのアクセス権を保てません。");
    case FileError::Cause::LockLost:
        return QStringLiteral(
            "このポルメリが止まっているあいだに、ほかのポルメリが保存の順番を引き継ぎました。もう一度保存してください。");
    // Both values go into one arg call, which does not search inserted text again, so a file name
    // containing "%2" is shown unchanged. Chained calls would replace it.
    case FileError::Cause::NotALock:
        return QStringLiteral(
                   "ロックファイル (%1.lock) の名前に、ポルメリが作ったものではない%2があります。取り除いてから保存してください。")
            .arg(lockedName, kindOf(error.fileType));
    case FileError::Cause::LockOfAnotherUser:
        return QStringLiteral(
                   "ユーザー %1 のポルメリが残したロックファイル (%2.lock) を消せません。%1 が保存し直すか、フォルダーの持ち主が消してください。")
            .arg(userName(error.owner), lockedName);
    case FileError::Cause::RcloneBesideAnotherView:
        return QStringLiteral(
            "このフォルダーは rclone のマウントにあり、このマシンでは同じファイルをほかの経路 (もうひとつの rclone のマウントか、マウントしたフォルダーそのもの) からも開けます。rclone はほかの経路での変更を遅れて見せるため、そこで保存した記録を消してしまうことがあります。rclone のマウントをひとつだけにするか、フォルダーそのものに保存してください。");
    // Only this cause goes on to the errno switch; the cases above have returned.
    case FileError::Cause::System:
        break;
    }
    switch (error.error) {
    case EROFS:
        return QStringLiteral("ディスクが読み取り専用です。");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクがいっぱいです。");
    // A path that no longer resolves, a device that is gone and a server that does not answer
    // share one text, because the user checks the same things for each.
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
        return QStringLiteral(
            "フォルダーに届きません。ディスクやネットワークのつながりを確かめてください。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが多すぎます。");
    case EIO:
        return QStringLiteral("ディスクの読み書きに失敗しました。");
    }
    // strerrorname_np is a GNU extension that gives a name such as "EMFILE", or null for a number
    // it does not know, which is then shown in digits.
    const char *name = error.error ? ::strerrorname_np(error.error) : nullptr;
    return QStringLiteral("システムのエラーです (%1)。")
        .arg(name ? QString::fromLatin1(name) : QString::number(error.error));
}

QString CannotWriteText(const QString &path)
{
    // Joined rather than filled in with arg, so percent signs in the path need no care.
    return path + QStringLiteral(" に書き込めません");
}

QString CannotReadText(const QString &path)
{
    return path + QStringLiteral(" を読み込めません");
}
