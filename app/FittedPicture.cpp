/*
 * Draws an image file scaled into the widget. setImageFile() only remembers the name and drops
 * both cached images; image() decodes on demand, and paintEvent() reuses the scaled copy until its
 * size in device pixels changes.
 */
#include "app/FittedPicture.h"

#include <QPainter>

FittedPicture::FittedPicture(QWidget *parent)
    : QWidget(parent)
{}

void FittedPicture::setImageFile(const QString &fileName)
{
    m_fileName = fileName;
    m_image = QImage();
    m_scaled = QPixmap();
    update();
}

const QImage &FittedPicture::image() const
{
    if (m_image.isNull() && !m_fileName.isEmpty())
        m_image.load(m_fileName);
    return m_image;
}

void FittedPicture::paintEvent(QPaintEvent *)
{
    if (image().isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    // Scaled in device pixels to stay sharp: a square image in an 81 × 75 box is fitted to 75 ×
    // 75, at ratio 2 to 150 × 150.
    const QSize device = fitted * ratio;
    if (m_scaled.size() != device) {
        m_scaled = QPixmap::fromImage(
            m_image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QRect target(QPoint(), fitted);
    target.moveCenter(rect().center());
    QPainter(this).drawPixmap(target.topLeft(), m_scaled);
}
