// DrawTextW: text in a rectangle, in the DC's font and text colour.
//
// Without DT_SINGLELINE the text is broken into lines at CR, LF and CR LF and
// laid out from the top of the rectangle; DT_VCENTER and DT_BOTTOM act only
// together with DT_SINGLELINE, as on Windows. DT_CENTER and DT_RIGHT align
// each line. Nothing wraps; the text is clipped to the rectangle unless
// DT_NOCLIP is given.
#include "core/Rects.h"
#include "core/Window.h"
#include "gdi/DeviceContext.h"
#include "gdi/Sprites.h"

#include <QFontMetrics>
#include <QHash>
#include <QStringList>
#include <mutex>

using namespace winapi;

namespace {

// Widths of the lines drawn, per font: measuring shapes the text, and a
// window repaints the same labels and numbers over and over. Bounded; when
// full it starts again from empty.
int lineWidth(const QFontMetrics& metrics, const QString& fontKey, const QString& line) {
    static std::mutex mutex;
    static auto* widths = new QHash<QString, int>; // lives as long as the process
    const QString key = fontKey + QLatin1Char('\n') + line;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = widths->constFind(key);
        if (it != widths->constEnd()) return *it;
    }
    int width = metrics.horizontalAdvance(line);
    std::lock_guard<std::mutex> lock(mutex);
    if (widths->size() >= 1024) widths->clear();
    widths->insert(key, width);
    return width;
}

} // namespace

// Long: the lines, their place in the rectangle, the clip and the drawing
// of each line share one set of positions (64-bit, any rectangle taken);
// apart they would pass a dozen values between them.
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    Dc* dc = findDc(hdc);
    if (!dc || !lpchText || !lprc) return 0;
    int length = cchText < 0 ? lstrlenW(lpchText) : cchText;
    QString text = QString::fromUtf16(lpchText, length);

    QStringList lines;
    if (format & DT_SINGLELINE) {
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        lines << text;
    } else {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines = text.split(QLatin1Char('\n'));
    }

    const QFont& font = dc->font ? dc->font->font : systemFont()->font;
    QFontMetrics metrics(font);
    int lineHeight = metrics.height();
    // Positions in 64 bits: the rectangle may span the whole 32-bit range.
    const RECT rc = *lprc;
    long long top = rc.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rc.top + (static_cast<long long>(rc.bottom) - rc.top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = static_cast<long long>(rc.bottom) - lineHeight;
    }
    // What the text may touch: the surface, and within it the rectangle
    // unless DT_NOCLIP.
    const QRect surface = logicalSurface(*dc);
    const QRect clip = (format & DT_NOCLIP) ? surface : clippedRect(rc, surface);

    QColor color = fromColorRef(dc->textColor);
    QColor background = fromColorRef(dc->bkColor);
    bool opaque = dc->bkMode == OPAQUE;
    // The stock font's key is worked out once: building it is not cheap.
    static const QString systemKey = systemFont()->font.key();
    const QString fontKey = (!dc->font || dc->font == systemFont()) ? systemKey : font.key();
    // Unsmoothed text is drawn from sprites: its pixels are the text colour
    // or untouched, so a copy equals drawing it.
    const bool sprites = (font.styleStrategy() & QFont::NoAntialias) != 0;
    // Room around the advance for ink that overhangs it.
    const int margin = lineHeight / 2;
    const int vmargin = 3;
    const int ascent = metrics.ascent();
    paintOn(*dc, [&](QPainter& p) {
        if (clip.isEmpty()) return; // nothing of it can show
        if (!(format & DT_NOCLIP)) p.setClipRect(clip, Qt::IntersectClip);
        p.setFont(font);
        p.setPen(color);
        long long lineTop = top;
        for (const QString& line : lines) {
            const int width = lineWidth(metrics, fontKey, line);
            long long lineLeft = rc.left;
            if (format & DT_CENTER)
                lineLeft = rc.left + (static_cast<long long>(rc.right) - rc.left - width) / 2;
            else if (format & DT_RIGHT)
                lineLeft = static_cast<long long>(rc.right) - width;
            // A line with no pixel on what it may touch is not drawn.
            const bool seen =
                !clippedRect(lineLeft - margin, lineTop - vmargin, lineLeft + width + margin,
                             lineTop + lineHeight + vmargin, clip)
                     .isEmpty();
            const int x = static_cast<int>(lineLeft), y = static_cast<int>(lineTop);
            lineTop += lineHeight;
            if (!seen) continue;
            if (opaque) p.fillRect(QRect(x, y, width, lineHeight), background);
            if (sprites && !line.isEmpty()) {
                QString key = fontKey + QLatin1Char(' ') + QString::number(color.rgba()) +
                              QLatin1Char(' ') + line;
                drawSprite(p, key, QSize(width + 2 * margin, lineHeight + 2 * vmargin),
                           QPoint(x - margin, y - vmargin), [&](QPainter& sp) {
                               sp.setFont(font);
                               sp.setPen(color);
                               sp.drawText(QPoint(margin, vmargin + ascent), line);
                           });
            } else {
                p.drawText(QPoint(x, y + ascent), line);
            }
        }
    });
    const long long bottom = top + static_cast<long long>(lineHeight) * lines.size();
    // The height of the text; with vertical alignment, the offset from the
    // rectangle's top to the bottom of the text.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return saturatedInt(bottom - rc.top);
    return saturatedInt(bottom - top);
}
