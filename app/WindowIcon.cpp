/*
 * Builds the icon from 64 × 64 × 4 = 16384 raw resource bytes; any other length, such as the empty
 * array of a missing resource, gives an empty icon.
 */
#include "app/WindowIcon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

namespace {

constexpr int kIconSize = 64;

} // namespace

QIcon WindowIcon()
{
    const QByteArray rgba =
        QResource(QStringLiteral(":/icons/porumeri-64.rgba")).uncompressedData();
    if (rgba.size() != kIconSize * kIconSize * 4)
        return QIcon();
    // The image only borrows the bytes, so rgba has to live until the pixmap is made.
    const QImage image(reinterpret_cast<const uchar *>(rgba.constData()), kIconSize, kIconSize,
                       kIconSize * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image));
}
