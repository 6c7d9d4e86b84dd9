#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A picture drawn scaled to fit its box with its proportions kept, centred. The image file is
// decoded when the picture is first needed, not when the window is built, so that pictures on
// pages not yet shown cost nothing at start-up.
class FittedPicture : public QWidget {
    Q_OBJECT

public:
    explicit FittedPicture(QWidget *parent = nullptr);

    void setImageFile(const QString &fileName);
    const QImage &image() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fileName;
    mutable QImage m_image;
    QPixmap m_scaled; // m_image at the size last painted
};
