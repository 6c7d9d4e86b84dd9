#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture drawn scaled to fit its box with its proportions kept, centred.
class FittedPicture : public QWidget {
    Q_OBJECT

public:
    explicit FittedPicture(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled; // m_image at the size last painted
};
