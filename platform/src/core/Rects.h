// Rectangles and points the program hands to the layer, taken in 64-bit
// arithmetic. Windows accepts any RECT (edges anywhere in the 32-bit range,
// right before left) and uses only the part that lies on the window or the
// surface; so does the layer, without ever computing a width or a sum that
// leaves the 32-bit range.
#pragma once

#include <windows.h>

#include <QRect>
#include <algorithm>
#include <climits>

namespace winapi {

// The part of the rectangle left, top, right, bottom (left and top inside,
// right and bottom outside) that lies within `bounds`; a null QRect when
// nothing does, or when the rectangle is empty or inverted.
inline QRect clippedRect(long long left, long long top, long long right, long long bottom,
                         const QRect& bounds) {
    if (bounds.isEmpty()) return QRect();
    const long long l = std::max<long long>(left, bounds.left());
    const long long t = std::max<long long>(top, bounds.top());
    const long long r =
        std::min<long long>(right, static_cast<long long>(bounds.left()) + bounds.width());
    const long long b =
        std::min<long long>(bottom, static_cast<long long>(bounds.top()) + bounds.height());
    if (r <= l || b <= t) return QRect();
    return QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
                 static_cast<int>(b - t));
}

inline QRect clippedRect(const RECT& rc, const QRect& bounds) {
    return clippedRect(rc.left, rc.top, rc.right, rc.bottom, bounds);
}

// A 64-bit value brought into the 32-bit range, its nearer end when outside.
inline int saturatedInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// `bounds` seen from a coordinate system whose origin lies at `origin` in
// it (a DC's logical coordinates, moved by its viewport origin), its edges
// kept within the 32-bit range.
inline QRect shiftedBounds(const QRect& bounds, QPoint origin) {
    if (bounds.isEmpty()) return QRect();
    const long long l = static_cast<long long>(bounds.left()) - origin.x();
    const long long t = static_cast<long long>(bounds.top()) - origin.y();
    const long long r = l + bounds.width(), b = t + bounds.height();
    const int left = saturatedInt(l), top = saturatedInt(t);
    // The width of a QRect reaching the top of the range would overflow in
    // Qt's own arithmetic; its right edge stops one short of INT_MAX.
    const long long right = std::min<long long>(r, INT_MAX - 1);
    const long long bottom = std::min<long long>(b, INT_MAX - 1);
    if (right <= left || bottom <= top) return QRect();
    return QRect(left, top, static_cast<int>(right - left), static_cast<int>(bottom - top));
}

} // namespace winapi
