/*
 * Lays its own edges over the Fusion style. drawPrimitive picks out line edits, scroll areas and
 * push buttons, and drawEdge paints them in edgeColor or, with the focus, in ringColor; other
 * elements go to Fusion unchanged.
 */
#include "app/VisibleEdgesStyle.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

void drawEdge(const QStyleOption &option, QPainter &painter)
{
    const bool focused = option.state & QStyle::State_HasFocus;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(focused ? VisibleEdgesStyle::ringColor(option.palette)
                           : VisibleEdgesStyle::edgeColor(option.palette));
    // A 1-pixel outline covers one pixel more than its rectangle each way, so an 80 by 22 button
    // needs 79 by 21 to stay inside its box.
    const QRect outer = option.rect.adjusted(0, 0, -1, -1);
    painter.drawRect(outer);
    // A second outline one pixel further in makes the ring 2 pixels wide.
    if (focused)
        painter.drawRect(outer.adjusted(1, 1, -1, -1));
    painter.restore();
}

} // namespace

VisibleEdgesStyle::VisibleEdgesStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

QColor VisibleEdgesStyle::edgeColor(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Black on white gives (0 + 255) / 2 = 127 in each channel, and so does white on black.
    return QColor((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                  (text.blue() + window.blue()) / 2);
}

QColor VisibleEdgesStyle::ringColor(const QPalette &palette)
{
    return palette.color(QPalette::WindowText);
}

void VisibleEdgesStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                      QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_FrameLineEdit:
        drawEdge(*option, *painter);
        return;
    case PE_Frame:
        // Other widgets draw PE_Frame too; they keep Fusion's frame.
        if (qobject_cast<const QAbstractScrollArea *>(widget)) {
            drawEdge(*option, *painter);
            return;
        }
        break;
    case PE_PanelButtonCommand:
        // The panel goes first, or it would paint over the edge.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        drawEdge(*option, *painter);
        return;
    case PE_FrameFocusRect:
        // A button's ring is its edge.
        if (qobject_cast<const QAbstractButton *>(widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
