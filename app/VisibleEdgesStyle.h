#pragma once

#include <QProxyStyle>

// Fusion with every field, box and button edged from the palette, so that edges show under
// any colour scheme, pure black and pure white ones included (Fusion shades them from the
// window colour, which leaves none on black).
//
//   unfocused  a 1-pixel edge halfway between the window's text and its background
//   focused    a 2-pixel ring in the window's text colour, whatever gave the focus
//
// Halfway keeps the edge at least 3:1 against the background and the ring at least 3:1
// against the edge for the default palette and both pure schemes.
class VisibleEdgesStyle : public QProxyStyle {
    Q_OBJECT

public:
    VisibleEdgesStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    static QColor edgeColor(const QPalette &palette);
    static QColor ringColor(const QPalette &palette);
};
