// Draws the tray icon (32 x 32) and the page icon (128 x 128) as PNGs with
// alpha: a speech bubble in the accent blue with its tail at the lower left
// and three text lines of decreasing length.
//
// Usage: make_icons <tray-icon.png> <page-icon.png>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cstdio>
#include <initializer_list>

namespace
{

const QColor accent(37, 99, 235);

struct Bubble {
    QRectF body;
    qreal radius;
    QPointF tail_left, tail_tip, tail_right; // the tail's corners, on the body's lower edge and below it
};

QPainterPath bubble_path(const Bubble& bubble)
{
    QPainterPath body;
    body.addRoundedRect(bubble.body, bubble.radius, bubble.radius);
    QPainterPath tail;
    tail.moveTo(bubble.tail_left);
    tail.lineTo(bubble.tail_tip);
    tail.lineTo(bubble.tail_right);
    tail.closeSubpath();
    return body.united(tail).simplified();
}

QPainterPath text_lines(QPointF start, qreal height, qreal gap, std::initializer_list<qreal> lengths, qreal radius)
{
    QPainterPath lines;
    qreal y = start.y();
    for (qreal length : lengths) {
        lines.addRoundedRect(QRectF(start.x(), y, length, height), radius, radius);
        y += height + gap;
    }
    return lines;
}

QImage blank(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Blue bubble filling most of the square, text lines cut out (transparent).
QImage tray_icon()
{
    QImage image = blank(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(bubble_path({QRectF(1, 2, 30, 22), 6, QPointF(6, 22), QPointF(4.5, 30.5), QPointF(15, 22)}),
                     accent);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(text_lines(QPointF(6, 7), 3, 2, {20, 15, 10}, 1), Qt::black);
    return image;
}

// Blue rounded square holding a white bubble with blue text lines.
QImage page_icon()
{
    QImage image = blank(128);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 128, 128), 28, 28);
    painter.fillPath(square, accent);
    painter.fillPath(bubble_path({QRectF(22, 28, 84, 58), 16, QPointF(32, 80), QPointF(28, 104), QPointF(58, 84)}),
                     Qt::white);
    painter.fillPath(text_lines(QPointF(38, 40), 7, 7, {52, 40, 26}, 3.5), accent);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons <tray-icon.png> <page-icon.png>\n");
        return 2;
    }
    if (!tray_icon().save(argv[1], "PNG") || !page_icon().save(argv[2], "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write the icons\n");
        return 1;
    }
    return 0;
}
