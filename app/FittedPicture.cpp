#include "FittedPicture.h"

#include <QPainter>

FittedPicture::FittedPicture(QWidget *parent)
    : QWidget(parent)
{}

void FittedPicture::setImage(const QImage &image)
{
    m_image = image;
    m_scaled = QPixmap();
    update();
}

void FittedPicture::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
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
