// Filling rectangles, ellipses and bit-block transfer. Everything is drawn
// without antialiasing, on whole pixels, the way GDI draws.
#include "core/Rects.h"
#include "gdi/DeviceContext.h"
#include "gdi/Sprites.h"

#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <utility>

using namespace winapi;

namespace {

// A figure whose box with its outline is larger than this either way is
// drawn directly rather than kept as an image.
constexpr long long kMaxSpriteSide = 2048;
// Pens wider than this draw as this wide: wider than any surface the layer
// makes (and a margin of this much never overflows).
constexpr int kMaxPenWidth = 16384;

} // namespace

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Dc* dc = findDc(hDC);
    Brush* brush = findGdi<Brush>(hbr, GdiType::Brush);
    if (!dc || !lprc || !brush) return 0;
    // Left and top edges are inside, right and bottom outside; an empty or
    // inverted rectangle fills nothing, and only the part on the surface is
    // filled, however far the rectangle reaches.
    if (brush->hollow) return 1;
    const QRect r = clippedRect(*lprc, logicalSurface(*dc));
    if (r.isEmpty()) return 1;
    QColor color = brush->color;
    paintOn(*dc, [&](QPainter& p) { p.fillRect(r, color); });
    return 1;
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Sizes in 64 bits: the box may span the whole 32-bit range.
    const long long width = static_cast<long long>(right) - left;
    const long long height = static_cast<long long>(bottom) - top;
    if (width <= 0 || height <= 0) return TRUE;
    Brush* brush = dc->brush;
    Pen* pen = dc->pen;
    bool filled = brush && !brush->hollow;
    bool outlined = pen && pen->style != PS_NULL;
    int w = outlined ? std::clamp(pen->width, 1, kMaxPenWidth) : 0;
    if (!filled && !outlined) return TRUE;
    // The figure covers the bounding box without its right and bottom edges,
    // the interior filled with the brush. A one-pixel outline runs along the
    // figure's border pixels. A wider pen is centred on that border and
    // reaches out of the box, the extra pixel of an even width going left and
    // up; only PS_INSIDEFRAME shrinks the figure so the outline stays inside.
    // It is drawn once per size, pen and brush into a sprite with a margin
    // for the outline. A figure that does not reach the surface draws nothing.
    const bool insideFrame = outlined && pen->style == PS_INSIDEFRAME;
    const int margin = w + 1;
    const long long x0 = static_cast<long long>(left) - margin;
    const long long y0 = static_cast<long long>(top) - margin;
    const long long spanX = width + 2 * margin, spanY = height + 2 * margin;
    if (clippedRect(x0, y0, x0 + spanX, y0 + spanY, logicalSurface(*dc)).isEmpty()) return TRUE;
    const qreal fw = static_cast<qreal>(width), fh = static_cast<qreal>(height);
    auto render = [=](QPainter& p) {
        QRectF box = insideFrame ? QRectF(w / 2.0, w / 2.0, fw - w, fh - w)
                                 : QRectF(w % 2 ? 0.5 : 0.0, w % 2 ? 0.5 : 0.0, fw - 1, fh - 1);
        box.translate(margin, margin);
        if (filled) {
            // Filled up to the middle of the outline, which covers the rest.
            p.setPen(Qt::NoPen);
            p.setBrush(brush->color);
            p.drawEllipse(box);
        }
        if (outlined) {
            QPen qpen(pen->color);
            qpen.setWidth(w);
            if (w == 1 && pen->style != PS_SOLID && pen->style != PS_INSIDEFRAME) {
                // The cosmetic dash of a one-pixel pen: 18 on, 6 off (dots 3 on, 3 off).
                qpen.setDashPattern(pen->style == PS_DOT ? QList<qreal>{3, 3}
                                                         : QList<qreal>{18, 6});
            }
            p.setPen(qpen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        }
    };
    if (spanX > kMaxSpriteSide || spanY > kMaxSpriteSide || x0 < INT_MIN || y0 < INT_MIN) {
        // Larger than any kept image: drawn straight onto the surface.
        paintOn(*dc, [&](QPainter& p) {
            p.save();
            p.translate(QPointF(static_cast<qreal>(x0), static_cast<qreal>(y0)));
            render(p);
            p.restore();
        });
        return TRUE;
    }
    const QString key =
        QString::asprintf("ellipse %dx%d pen %d/%d/%08x brush %08x", static_cast<int>(width),
                          static_cast<int>(height), outlined ? pen->style : -1, w,
                          outlined ? pen->color.rgba() : 0u, filled ? brush->color.rgba() : 0u);
    QSize size(static_cast<int>(spanX), static_cast<int>(spanY));
    QPoint at(static_cast<int>(x0), static_cast<int>(y0));
    paintOn(*dc, [&](QPainter& p) { drawSprite(p, key, size, at, render); });
    return TRUE;
}

// Lines through the points with the DC's pen (solid, pen width thick); the
// current position is neither used nor changed. Fewer than two points draw
// nothing and fail.
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    Dc* dc = findDc(hdc);
    if (!dc || !apt || cpt < 2) return FALSE;
    Pen* pen = dc->pen;
    if (!pen || pen->style == PS_NULL) return TRUE;
    QPolygon points;
    points.reserve(cpt);
    for (int i = 0; i < cpt; ++i)
        points << QPoint(apt[i].x, apt[i].y);
    QPen qpen(pen->color);
    qpen.setWidth(std::max(pen->width, 1));
    paintOn(*dc, [&](QPainter& p) {
        p.setPen(qpen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points);
    });
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    Dc* dst = findDc(hdc);
    Dc* src = findDc(hdcSrc);
    if (!dst || !src || rop != SRCCOPY) return FALSE;
    QImage* image = src->image();
    if (!image) return FALSE; // a widget cannot be read back
    // Copy only the part of the source rectangle that lies on the source
    // and lands on the destination; the source corner is logical, moved by
    // the source DC's viewport origin. Sums in 64 bits: any corner and size
    // are taken.
    const long long sx = static_cast<long long>(x1) + src->viewportOrg.x();
    const long long sy = static_cast<long long>(y1) + src->viewportOrg.y();
    QRect from = clippedRect(sx, sy, sx + cx, sy + cy, image->rect());
    if (from.isEmpty()) return TRUE;
    const long long tx = x + (from.left() - sx), ty = y + (from.top() - sy);
    const QRect onto =
        clippedRect(tx, ty, tx + from.width(), ty + from.height(), logicalSurface(*dst));
    if (onto.isEmpty()) return TRUE;
    from = QRect(from.topLeft() +
                     QPoint(static_cast<int>(onto.left() - tx), static_cast<int>(onto.top() - ty)),
                 onto.size());
    const QPoint to = onto.topLeft();
    // Copying within one surface reads a snapshot, so overlaps come out
    // right; any other copy reads the source directly, with no image between.
    bool sameSurface = dst->image() == image;
    QImage snapshot = sameSurface ? image->copy(from) : QImage();
    paintOn(*dst, [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (sameSurface)
            p.drawImage(to, snapshot);
        else
            p.drawImage(to, *image, from);
    });
    return TRUE;
}
