// Draws the three hand pictures and the application icon into the folder given as argument:
// the icon in the desktop's usual sizes and as an SVG (icons/), and the window's 64 × 64 one
// as plain RGBA bytes, which the window takes without a PNG decoder at start-up. Each hand is a
// white hand with a black outline on a rounded square tile.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cstdio>

namespace {

// The hicolor theme's usual sizes.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Hands are drawn on a 100 × 100 grid and scaled to the picture's size.
QPainterPath roundedBox(qreal x, qreal y, qreal width, qreal height, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    return path;
}

// A finger of the given length standing up from (x, bottom), tilted by degrees.
QPainterPath finger(qreal x, qreal bottom, qreal width, qreal length, qreal degrees)
{
    // Rotation turns about the origin, so the middle of the finger's foot is moved there and back
    // again; the calls act on a point in reverse order. With y pointing down, positive degrees
    // lean to the right: in scissors() the index at -14 leans left and the middle finger at 14
    // right.
    QTransform tilt;
    tilt.translate(x + width / 2, bottom);
    tilt.rotate(degrees);
    tilt.translate(-(x + width / 2), -bottom);
    // The box goes 6 units below bottom, so that the rounded foot sinks into the palm and leaves
    // no notch. Before the tilt, a finger of length 44 with its bottom at 58 runs from y 14 to 64.
    return tilt.map(roundedBox(x, bottom - length, width, length + 6, width / 2));
}

// Merges the parts into one path, so that the pen follows the edge of the whole hand and draws no
// lines where fingers, palm and wrist overlap.
QPainterPath unite(std::initializer_list<QPainterPath> parts)
{
    QPainterPath whole;
    for (const QPainterPath &part : parts)
        whole = whole.united(part);
    return whole.simplified();
}

// The parts in the order drawHand() paints them; a later part covers an earlier one.
struct Hand {
    QPainterPath outline;         // filled white, outlined
    QList<QPainterPath> overlays; // drawn on top the same way (a thumb across the palm)
    QList<QLineF> creases;
};

Hand rock()
{
    const QPainterPath wrist = roundedBox(38, 70, 24, 22, 3);
    QPainterPath fist = roundedBox(26, 40, 48, 38, 12);
    // Four knuckles of width 12 fill the fist's width from x 26 to 74. They run from y 26 to 50
    // and so overlap the fist, which begins at 40.
    for (int i = 0; i < 4; ++i)
        fist = fist.united(roundedBox(26 + i * 12, 26, 12, 24, 6));
    // The union has swallowed the borders between the knuckles; the creases at x 38, 50 and 62,
    // which are 26 plus 12, 24 and 36, draw them again.
    return {unite({wrist, fist}),
            {roundedBox(22, 52, 34, 12, 6)},
            {{38, 30, 38, 44}, {50, 30, 50, 44}, {62, 30, 62, 44}}};
}

Hand scissors()
{
    const QPainterPath wrist = roundedBox(38, 74, 24, 18, 3);
    const QPainterPath palm = roundedBox(30, 50, 40, 32, 12);
    const QPainterPath index = finger(36, 58, 11, 44, -14);
    const QPainterPath middle = finger(50, 58, 11, 46, 14);
    // Kept out of the union, the overlays have outlines of their own across the palm.
    return {unite({wrist, palm, index, middle}),
            {roundedBox(52, 48, 18, 12, 6), roundedBox(26, 60, 30, 11, 5.5)},
            {}};
}

Hand paper()
{
    const QPainterPath wrist = roundedBox(38, 76, 24, 16, 3);
    const QPainterPath palm = roundedBox(28, 44, 44, 40, 14);
    // Four fingers fan out from -10 to 10 degrees; the last part, at -48, is the thumb, set low on
    // the palm's left side.
    return {unite({wrist, palm, finger(28, 50, 9.5, 32, -10), finger(39, 48, 9.5, 38, -3),
                   finger(50.5, 48, 9.5, 38, 3), finger(61, 50, 9.5, 30, 10),
                   finger(26, 80, 10, 24, -48)}),
            {},
            {}};
}

QImage drawHand(const Hand &hand, const QColor &tile, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on everything is in grid units, the pen's width too: at 300 pixels a unit is 3
    // pixels, and the outline of 2.6 comes to 7.8.
    painter.scale(size / 100.0, size / 100.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(3, 3, 94, 94), 16, 16);

    QPen outline(Qt::black, 2.6);
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    painter.setPen(outline);
    painter.setBrush(Qt::white);
    painter.drawPath(hand.outline);
    for (const QPainterPath &overlay : hand.overlays)
        painter.drawPath(overlay);
    painter.drawLines(hand.creases);
    return image;
}

// The caption in letters of the icon's 64 × 64 grid, as outlines, so that no size and no SVG
// reader depends on a font.
struct IconLetters {
    QPainterPath path;
    QColor color;
};

QList<IconLetters> iconLetters()
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(27);
    font.setWeight(QFont::Black);
    // Centres the text by the bounds of its outlines and not by the font's metrics, so the blank
    // space round a glyph does not push it off the middle of its box.
    const auto centred = [&](const QString &text, const QRectF &box) {
        QPainterPath path;
        path.addText(QPointF(), font, text);
        // Where strokes of a glyph overlap, the default odd-even rule would leave holes. Winding
        // is also the default fill rule of SVG, so iconSvg() need not name one.
        path.setFillRule(Qt::WindingFill);
        return path.translated(box.center() - path.boundingRect().center());
    };
    const QColor red(0xD3, 0x1F, 0x2B);
    return {{centred(QStringLiteral("ポル"), QRectF(0, 0, 64, 32)), red},
            {centred(QStringLiteral("メ"), QRectF(0, 31, 32, 32)), red},
            {centred(QStringLiteral("リ"), QRectF(32, 31, 32, 32)), QColor(0x22, 0x22, 0x22)}};
}

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    for (const IconLetters &letters : iconLetters())
        painter.fillPath(letters.path, letters.color);
    return image;
}

QByteArray svgPathData(const QPainterPath &path)
{
    QByteArray data;
    const auto point = [&](const QPainterPath::Element &element) {
        data += QByteArray::number(element.x, 'f', 2) + ' ' +
                QByteArray::number(element.y, 'f', 2) + ' ';
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            data += "M ";
            point(element);
        } else if (element.isLineTo()) {
            data += "L ";
            point(element);
        } else if (element.isCurveTo()) {
            // A cubic curve takes three elements: this one holds the first control point, the next
            // two the second control point and the end point, in the order that C expects. Both
            // ++i consume them, so the loop does not meet them on their own.
            data += "C ";
            point(element);
            point(path.elementAt(++i));
            point(path.elementAt(++i));
        }
    }
    // No closing command is written, since filling closes each subpath by itself.
    return data.trimmed();
}

QByteArray iconSvg()
{
    QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
        "viewBox=\"0 0 64 64\">\n<rect width=\"64\" height=\"64\" fill=\"#ffffff\"/>\n";
    for (const IconLetters &letters : iconLetters()) {
        svg += "<path fill=\"" + letters.color.name().toLatin1() + "\" d=\"" +
               svgPathData(letters.path) + "\"/>\n";
    }
    return svg + "</svg>\n";
}

QByteArray rgbaBytes(const QImage &image)
{
    // This format keeps the bytes in the order R, G, B, A on every machine, as WindowIcon() reads
    // them. A row of 64 pixels takes 256 bytes without padding, so the 64 × 64 icon gives 16384.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
}

bool saveFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts need a QGuiApplication, and iconLetters() uses one for its outlines.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: porumeri_draw_pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The chain stops at the first failure. Neither way of saving creates a folder, so FOLDER and
    // the icons folder in it must be there already.
    const bool saved =
        drawHand(rock(), QColor(0xE5, 0x39, 0x35), 300).save(folder.filePath("gu.png")) &&
        drawHand(scissors(), QColor(0xF9, 0xC2, 0x2E), 334).save(folder.filePath("tyoki.png")) &&
        drawHand(paper(), QColor(0x1E, 0x88, 0xE5), 334).save(folder.filePath("pa.png")) &&
        saveFile(folder.filePath("icons/porumeri.svg"), iconSvg()) &&
        saveFile(folder.filePath("icons/porumeri-64.rgba"), rgbaBytes(drawIcon(64)));
    bool sized = saved;
    for (const int size : kIconSizes) {
        // After one failure the remaining sizes are skipped and the exit code is 1.
        sized = sized && drawIcon(size).save(
                             folder.filePath(QStringLiteral("icons/porumeri-%1.png").arg(size)));
    }
    return sized ? 0 : 1;
}
