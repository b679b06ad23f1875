#include "IconPainter.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace {

const QColor kTileTop(0x26, 0xA6, 0x9A);
const QColor kTileBottom(0x00, 0x79, 0x6B);
const QColor kTileFlat(0x00, 0x89, 0x7B);
const QColor kPhone(0xFF, 0xFF, 0xFF);
const QColor kScreen(0x00, 0x4D, 0x40);
const QColor kArrow(0xFF, 0xC1, 0x07);
const QColor kTray(0xFF, 0xFF, 0xFF);

// Where each part goes, in pixels of the final image.
struct Layout {
    QRectF tile;
    qreal tileRadius = 0;
    bool gradient = false;

    QRectF phone;
    qreal phoneRadius = 0;
    QRectF screen;
    qreal screenRadius = 0;
    bool speaker = false;
    QRectF speakerRect;

    // A downward arrow: a shaft from shaftTop to headTop, then a triangular head
    // from headLeft..headRight at headTop down to the tip (with pixelArrow the
    // head is 45-degree steps and the tip follows from its width).
    qreal shaftLeft = 0;
    qreal shaftRight = 0;
    qreal shaftTop = 0;
    qreal headTop = 0;
    qreal headLeft = 0;
    qreal headRight = 0;
    qreal tip = 0;
    qreal arrowOutline = 0;   // width of the dark rim that parts the arrow from the bezel
    bool pixelArrow = false;  // draw the head as whole-pixel steps (small sizes)

    // An open tray (a U shape) under the phone.
    bool tray = false;
    QRectF trayRect;
    qreal trayThickness = 0;
};

// The master design, on a 256 x 256 canvas.
Layout MasterLayout() {
    Layout l;
    l.tile = QRectF(8, 8, 240, 240);
    l.tileRadius = 54;
    l.gradient = true;
    l.phone = QRectF(74, 22, 108, 170);
    l.phoneRadius = 20;
    l.screen = QRectF(84, 44, 88, 124);
    l.screenRadius = 8;
    l.speaker = true;
    l.speakerRect = QRectF(112, 30, 32, 6);
    l.shaftLeft = 114;
    l.shaftRight = 142;
    l.shaftTop = 62;
    l.headTop = 132;
    l.headLeft = 92;
    l.headRight = 164;
    l.tip = 206;
    l.arrowOutline = 8;
    l.tray = true;
    l.trayRect = QRectF(46, 176, 164, 54);
    l.trayThickness = 14;
    return l;
}

qreal Snap(qreal v) {
    return std::round(v);
}

QRectF SnapRect(const QRectF& r) {
    const qreal left = Snap(r.left());
    const qreal top = Snap(r.top());
    return QRectF(left, top, Snap(r.right()) - left, Snap(r.bottom()) - top);
}

// The master design scaled to `size`; below 96 px the edges are put on whole pixels.
Layout ScaledLayout(int size) {
    Layout l = MasterLayout();
    const qreal k = size / 256.0;
    const bool snap = size < 96;
    auto rect = [&](const QRectF& r) {
        const QRectF s(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
        return snap ? SnapRect(s) : s;
    };
    auto coord = [&](qreal v) { return snap ? Snap(v * k) : v * k; };
    l.tile = rect(l.tile);
    l.tileRadius *= k;
    l.phone = rect(l.phone);
    l.phoneRadius *= k;
    l.screen = rect(l.screen);
    l.screenRadius *= k;
    l.speakerRect = rect(l.speakerRect);
    l.speaker = size >= 64;
    l.shaftLeft = coord(l.shaftLeft);
    l.shaftRight = coord(l.shaftRight);
    l.shaftTop = coord(l.shaftTop);
    l.headTop = coord(l.headTop);
    l.headLeft = coord(l.headLeft);
    l.headRight = coord(l.headRight);
    l.tip = coord(l.tip);
    l.arrowOutline = snap ? std::max<qreal>(1, Snap(l.arrowOutline * k)) : l.arrowOutline * k;
    l.trayRect = rect(l.trayRect);
    l.trayThickness = snap ? std::max<qreal>(1, Snap(l.trayThickness * k)) : l.trayThickness * k;
    return l;
}

// 16 px: no tray, no gradient; the arrow stays on the screen.
Layout Layout16() {
    Layout l;
    l.tile = QRectF(0, 0, 16, 16);
    l.tileRadius = 3;
    l.phone = QRectF(4, 1, 8, 14);
    l.phoneRadius = 1.5;
    l.screen = QRectF(5, 3, 6, 9);
    l.shaftLeft = 7;
    l.shaftRight = 9;
    l.shaftTop = 4;
    l.headTop = 8;
    l.headLeft = 5;
    l.headRight = 11;
    l.tip = 11;
    l.pixelArrow = true;
    return l;
}

// 24 px: the arrow stays on the screen; a thin tray sits under the phone.
Layout Layout24() {
    Layout l;
    l.tile = QRectF(1, 1, 22, 22);
    l.tileRadius = 4.5;
    l.phone = QRectF(7, 2, 10, 17);
    l.phoneRadius = 2;
    l.screen = QRectF(8, 4, 8, 12);
    l.shaftLeft = 11;
    l.shaftRight = 13;
    l.shaftTop = 5;
    l.headTop = 11;
    l.headLeft = 8;
    l.headRight = 16;
    l.tip = 15;
    l.pixelArrow = true;
    l.tray = true;
    l.trayRect = QRectF(4, 15, 16, 6);
    l.trayThickness = 1;
    return l;
}

// 32 px: like 24 px, with a gradient and a thicker tray.
Layout Layout32() {
    Layout l;
    l.tile = QRectF(1, 1, 30, 30);
    l.tileRadius = 6.5;
    l.gradient = true;
    l.phone = QRectF(9, 2, 14, 22);
    l.phoneRadius = 2.5;
    l.screen = QRectF(10, 5, 12, 16);
    l.screenRadius = 0.5;
    l.shaftLeft = 14;
    l.shaftRight = 18;
    l.shaftTop = 7;
    l.headTop = 14;
    l.headLeft = 11;
    l.headRight = 21;
    l.tip = 19;
    l.pixelArrow = true;
    l.tray = true;
    l.trayRect = QRectF(5, 19, 22, 9);
    l.trayThickness = 2;
    return l;
}

Layout LayoutFor(int size) {
    switch (size) {
        case 16:
            return Layout16();
        case 24:
            return Layout24();
        case 32:
            return Layout32();
        default:
            return ScaledLayout(size);
    }
}

QPolygonF ArrowPolygon(const Layout& l) {
    const qreal mid = (l.headLeft + l.headRight) / 2;
    return QPolygonF({QPointF(l.shaftLeft, l.shaftTop), QPointF(l.shaftRight, l.shaftTop),
                      QPointF(l.shaftRight, l.headTop), QPointF(l.headRight, l.headTop),
                      QPointF(mid, l.tip), QPointF(l.headLeft, l.headTop),
                      QPointF(l.shaftLeft, l.headTop)});
}

QPainterPath TrayPath(const Layout& l) {
    const QRectF& r = l.trayRect;
    const qreal t = l.trayThickness;
    QPainterPath outer;
    outer.addRoundedRect(r, t, t);
    QPainterPath inner;
    // The inner cut runs past the top so that the tray is open there.
    inner.addRoundedRect(QRectF(r.left() + t, r.top() - t, r.width() - 2 * t, r.height()), t / 2,
                         t / 2);
    return outer.subtracted(inner);
}

// A crisp arrow for small sizes: the head is a stack of one-pixel rows, each a
// pixel narrower on both sides than the one above.
void DrawPixelArrow(QPainter& p, const Layout& l) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    p.drawRect(QRectF(l.shaftLeft, l.shaftTop, l.shaftRight - l.shaftLeft, l.headTop - l.shaftTop));
    for (qreal row = 0; l.headRight - l.headLeft - 2 * row > 0; ++row) {
        p.drawRect(
            QRectF(l.headLeft + row, l.headTop + row, l.headRight - l.headLeft - 2 * row, 1));
    }
    p.restore();
}

}  // namespace

QImage PaintDravikIcon(int size) {
    if (size < 1 || size > kMaxDravikIconSize) {
        return QImage();
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Layout l = LayoutFor(size);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);

    // Tile.
    if (l.gradient) {
        QLinearGradient g(l.tile.topLeft(), l.tile.bottomLeft());
        g.setColorAt(0, kTileTop);
        g.setColorAt(1, kTileBottom);
        p.setBrush(g);
    } else {
        p.setBrush(kTileFlat);
    }
    p.drawRoundedRect(l.tile, l.tileRadius, l.tileRadius);

    // Tray under the phone.
    if (l.tray) {
        p.setBrush(kTray);
        p.drawPath(TrayPath(l));
    }

    // Phone body, screen and speaker slot.
    p.setBrush(kPhone);
    p.drawRoundedRect(l.phone, l.phoneRadius, l.phoneRadius);
    p.setBrush(kScreen);
    p.drawRoundedRect(l.screen, l.screenRadius, l.screenRadius);
    if (l.speaker) {
        const qreal r = l.speakerRect.height() / 2;
        p.setBrush(kScreen);
        p.drawRoundedRect(l.speakerRect, r, r);
    }

    // Arrow, with a dark rim where it leaves the screen.
    if (l.pixelArrow) {
        DrawPixelArrow(p, l);
        p.end();
        return image;
    }
    const QPolygonF arrow = ArrowPolygon(l);
    if (l.arrowOutline > 0) {
        QPen rim(kScreen, 2 * l.arrowOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(rim);
        p.setBrush(kScreen);
        p.drawPolygon(arrow);
        p.setPen(Qt::NoPen);
    }
    p.setBrush(kArrow);
    p.drawPolygon(arrow);

    p.end();
    return image;
}
