#include "record/IniFileException.h"

#include <cstring>

namespace {

// What a user can act on: the system's reason in their words, its errno name where no plainer
// word fits.
QString causeText(const FileError &error)
{
    switch (error.cause) {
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
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます。");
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
    case EISDIR:
        return QStringLiteral("通常のファイルではありません。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが多すぎます。");
    case EIO:
        return QStringLiteral("ディスクの読み書きに失敗しました。");
    }
    const char *name = error.error ? ::strerrorname_np(error.error) : nullptr;
    return QStringLiteral("システムのエラーです (%1)。")
        .arg(name ? QString::fromLatin1(name) : QString::number(error.error));
}

} // namespace

EIniFileException::EIniFileException(const QString &message, const FileError &error)
    : std::runtime_error(message.toStdString())
    , m_cause(causeText(error))
{}

EIniFileException EIniFileException::cannotWrite(const QString &path, const FileError &error)
{
    return EIniFileException(path + QStringLiteral(" に書き込めません"), error);
}

EIniFileException EIniFileException::cannotRead(const QString &path, const FileError &error)
{
    return EIniFileException(path + QStringLiteral(" を読み込めません"), error);
}
