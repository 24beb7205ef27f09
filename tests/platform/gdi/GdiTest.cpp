// The layer's GDI: rectangles, selection, bitmaps, text and ellipses drawn
// into memory DCs and read back pixel by pixel.
#include <gtest/gtest.h>

#include "gdi/GdiObjects.h"
#include "gdi/Sprites.h"
#include "res/Resources.h"
#include "resource.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <climits>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kInvalid = 0xFFFFFFFF;
constexpr int kPsInsideFrame = 6; // PS_INSIDEFRAME, which the system never uses

// A memory DC drawing on a bitmap of its own, filled with one colour.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width, height;

    Surface(int w, int h, COLORREF fill = kWhite) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        previous = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Surface() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    // Pixels of `color` inside [left, right) x [top, bottom).
    int count(COLORREF color, int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += at(x, y) == color;
        return n;
    }
    // Bounding box of the pixels that differ from `background`.
    RECT inkBox(COLORREF background) const {
        RECT box{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
};

} // namespace

TEST(Gdi, FillRectCoversLeftTopButNotRightBottom) {
    struct Case {
        RECT rc;
        int filled; // pixels that change
    } cases[] = {
        {{2, 3, 7, 9}, 5 * 6}, {{4, 4, 5, 5}, 1}, {{4, 4, 4, 8}, 0}, // empty
        {{7, 9, 2, 3}, 0},                                           // inverted
        {{-5, -5, 2, 2}, 4},                                         // clipped at the surface
    };
    for (const Case& c : cases) {
        Surface s(12, 12);
        HBRUSH blue = CreateSolidBrush(kBlue);
        EXPECT_TRUE(FillRect(s.dc, &c.rc, blue));
        DeleteObject(blue);
        EXPECT_EQ(s.count(kBlue, 0, 0, 12, 12), c.filled) << c.rc.left << "," << c.rc.top;
    }
    Surface s(12, 12);
    HBRUSH blue = CreateSolidBrush(kBlue);
    RECT rc{2, 3, 7, 9};
    FillRect(s.dc, &rc, blue);
    DeleteObject(blue);
    EXPECT_EQ(s.at(2, 3), kBlue);
    EXPECT_EQ(s.at(6, 8), kBlue);
    EXPECT_EQ(s.at(7, 8), kWhite);
    EXPECT_EQ(s.at(6, 9), kWhite);
    EXPECT_EQ(s.at(1, 3), kWhite);
    EXPECT_EQ(s.at(2, 2), kWhite);
    EXPECT_EQ(s.at(12, 0), kInvalid);
}

TEST(Gdi, SelectObjectReturnsWhatItReplaced) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 4, 3);
    HBRUSH brush = CreateSolidBrush(kRed);
    HPEN pen = CreatePen(PS_DASH, 2, kRed);

    // A new memory DC has the stock white brush, black pen and system font,
    // and a 1 x 1 bitmap of its own.
    HGDIOBJ defaultBitmap = SelectObject(dc, bmp);
    ASSERT_NE(defaultBitmap, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(defaultBitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);

    // The selected bitmap is the surface; it can be in one DC only, and it
    // cannot be deleted while selected.
    ASSERT_EQ(GetObjectW(bmp, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(GetPixel(dc, 3, 2), kBlack);
    EXPECT_EQ(GetPixel(dc, 4, 2), kInvalid);
    HDC other = CreateCompatibleDC(dc);
    EXPECT_EQ(SelectObject(other, bmp), nullptr);
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(SelectObject(dc, defaultBitmap), bmp);
    EXPECT_NE(SelectObject(other, bmp), nullptr);
    EXPECT_EQ(GetPixel(other, 3, 2), kBlack);
    DeleteDC(other); // releases the bitmap
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));

    // Deleted and foreign handles are refused.
    EXPECT_EQ(SelectObject(dc, brush), nullptr);
    EXPECT_FALSE(DeleteObject(brush));
    int notAnObject = 0;
    EXPECT_EQ(SelectObject(dc, &notAnObject), nullptr);
    EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&notAnObject), GetStockObject(WHITE_BRUSH)),
              nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))); // stock: nothing happens
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(Gdi, SetBkModeAndSetTextColorReturnThePreviousValue) {
    Surface s(2, 2);
    EXPECT_EQ(SetBkMode(s.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(s.dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetBkMode(s.dc, 7), 0);
    EXPECT_EQ(SetTextColor(s.dc, kRed), kBlack);
    EXPECT_EQ(SetTextColor(s.dc, kBlue), kRed);
    EXPECT_EQ(SetTextColor(nullptr, kBlue), kInvalid);
}

TEST(Gdi, LoadBitmapReadsThePaletteImageExactly) {
    HBITMAP sky = LoadBitmapW(winapi::mainInstance(), MAKEINTRESOURCEW(IDB_SKYPLOT));
    ASSERT_NE(sky, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(sky, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 155);
    EXPECT_EQ(bm.bmHeight, 155);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, sky);
    // Every pixel against Qt's own reading of the bitmap file.
    QImage reference(STARVANE_SOURCE_DIR "/res/skyplot.bmp");
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(reference.size(), QSize(155, 155));
    int wrong = 0;
    for (int y = 0; y < 155; ++y)
        for (int x = 0; x < 155; ++x) {
            QRgb c = reference.pixel(x, y);
            wrong += GetPixel(dc, x, y) != RGB(qRed(c), qGreen(c), qBlue(c));
        }
    EXPECT_EQ(wrong, 0);
    // Black sky in the corner, the white cross-hair through the centre.
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(dc, 77, 40), kWhite);
    EXPECT_EQ(GetPixel(dc, 40, 78), kWhite);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(sky));

    EXPECT_EQ(LoadBitmapW(winapi::mainInstance(), MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_SKYPLOT)), nullptr);
}

TEST(Gdi, BitBltCopiesTheSourceRectangle) {
    Surface src(6, 6, kBlue);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT corner{0, 0, 2, 2};
    FillRect(src.dc, &corner, red);
    DeleteObject(red);
    Surface dst(10, 10);
    EXPECT_TRUE(BitBlt(dst.dc, 3, 4, 6, 6, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.at(3, 4), kRed);
    EXPECT_EQ(dst.at(5, 6), kBlue);
    EXPECT_EQ(dst.at(8, 9), kBlue);
    EXPECT_EQ(dst.at(2, 4), kWhite);
    EXPECT_EQ(dst.count(kWhite, 0, 0, 10, 10), 100 - 36 + 6 * 0); // 6x6 copied, the rest untouched
    // A source rectangle that runs off the source copies only what exists.
    Surface part(10, 10);
    EXPECT_TRUE(BitBlt(part.dc, 0, 0, 10, 10, src.dc, 4, 4, SRCCOPY));
    EXPECT_EQ(part.count(kBlue, 0, 0, 10, 10), 4);
    EXPECT_FALSE(BitBlt(part.dc, 0, 0, 2, 2, src.dc, 0, 0, 0x00EE0086)); // SRCPAINT: not provided
    // Within one surface, overlapping: the source is read before it is overwritten.
    EXPECT_TRUE(BitBlt(src.dc, 1, 1, 5, 5, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(src.count(kRed, 0, 0, 6, 6), 7); // the red 2 x 2 moved by one over itself
    EXPECT_EQ(src.at(2, 2), kRed);
    EXPECT_EQ(src.at(3, 3), kBlue);
}

// Text of the system font: a clipped, unwrapped block at the top left of
// its rectangle for format 0 and DT_VCENTER alone; DT_CENTER centres it
// across the rectangle, still at the top.
TEST(Gdi, DrawTextPlacesAndClipsText) {
    auto draw = [](LPCWSTR text, RECT rc, UINT format) {
        auto s = std::make_unique<Surface>(120, 60);
        SetBkMode(s->dc, TRANSPARENT);
        EXPECT_GT(DrawTextW(s->dc, text, -1, &rc, format), 0);
        return s;
    };
    RECT wide{10, 10, 110, 50};
    auto topLeft = draw(u"88", wide, 0);
    RECT ink = topLeft->inkBox(kWhite);
    EXPECT_GE(ink.left, 10);
    EXPECT_LT(ink.left, 13);
    EXPECT_GE(ink.top, 10);
    EXPECT_LT(ink.top, 16);
    EXPECT_EQ(topLeft->count(kBlack, 0, 0, 120, 60) > 0, true);

    auto vcenter = draw(u"88", wide, DT_VCENTER);
    EXPECT_EQ(vcenter->inkBox(kWhite).top, ink.top);
    EXPECT_EQ(vcenter->inkBox(kWhite).left, ink.left);

    auto centred = draw(u"88", wide, DT_CENTER | DT_VCENTER);
    RECT c = centred->inkBox(kWhite);
    EXPECT_EQ(c.top, ink.top);
    EXPECT_NEAR((c.left + c.right) / 2.0, 60, 2);

    // Clipped to the rectangle, no wrapping onto a second line.
    RECT small{10, 10, 24, 16};
    auto clipped = draw(u"WWWWWWWW WWWW", small, 0);
    RECT k = clipped->inkBox(kWhite);
    EXPECT_GE(k.left, 10);
    EXPECT_GE(k.top, 10);
    EXPECT_LE(k.right, 24);
    EXPECT_LE(k.bottom, 16);
    EXPECT_GT(k.right, 20);

    // The text colour, exactly: the system font is not smoothed.
    Surface coloured(40, 20);
    SetBkMode(coloured.dc, TRANSPARENT);
    SetTextColor(coloured.dc, 0xFF00FF);
    RECT rc{0, 0, 40, 20};
    DrawTextW(coloured.dc, u"50", -1, &rc, 0);
    EXPECT_EQ(coloured.count(0xFF00FF, 0, 0, 40, 20) + coloured.count(kWhite, 0, 0, 40, 20), 800);
    EXPECT_GT(coloured.count(0xFF00FF, 0, 0, 40, 20), 10);
}

// A memory DC fills an ellipse with its default white brush. A one-pixel
// outline runs along the figure's border (right and bottom edges outside); a
// wider pen is centred on that border and reaches out of the box, the extra
// pixel of an even width left and up (the pixels Wine's GDI draws); only
// PS_INSIDEFRAME keeps the outline inside. A dashed pen wider than one pixel
// draws a solid outline, as on Windows.
TEST(Gdi, EllipseFillsWithTheBrushAndCentresAWidePenOnTheBorder) {
    struct Case {
        int style, width;
        RECT ink; // covered pixels, right and bottom exclusive
    } cases[] = {
        {PS_SOLID, 1, {9, 11, 31, 29}},       {PS_DASH, 2, {8, 10, 31, 29}},
        {PS_SOLID, 2, {8, 10, 31, 29}},       {PS_SOLID, 3, {8, 10, 32, 30}},
        {PS_SOLID, 4, {7, 9, 32, 30}},        {kPsInsideFrame, 2, {9, 11, 31, 29}},
        {kPsInsideFrame, 4, {9, 11, 31, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " width " + std::to_string(c.width));
        Surface s(40, 40, kBlack);
        HPEN pen = CreatePen(c.style, c.width, kRed);
        HGDIOBJ old = SelectObject(s.dc, pen);
        EXPECT_TRUE(Ellipse(s.dc, 9, 11, 31, 29));
        SelectObject(s.dc, old);
        DeleteObject(pen);
        RECT ink = s.inkBox(kBlack);
        EXPECT_EQ(ink.left, c.ink.left);
        EXPECT_EQ(ink.top, c.ink.top);
        EXPECT_EQ(ink.right, c.ink.right);
        EXPECT_EQ(ink.bottom, c.ink.bottom);
        EXPECT_EQ(s.at(20, 20), kWhite);
        // Every row and every column of the figure starts with the outline, as
        // thick as the pen across the middle: no gaps, no dashes.
        for (int y = ink.top; y < ink.bottom; ++y) {
            int x = 0;
            while (x < 40 && s.at(x, y) == kBlack)
                ++x;
            EXPECT_EQ(s.at(x, y), kRed) << "row " << y;
            if (c.width > 1) {
                EXPECT_EQ(s.at(x + 1, y), kRed) << "row " << y;
            }
        }
        for (int x = ink.left; x < ink.right; ++x) {
            int y = 0;
            while (y < 40 && s.at(x, y) == kBlack)
                ++y;
            EXPECT_EQ(s.at(x, y), kRed) << "column " << x;
        }
        EXPECT_EQ(s.count(kRed, 0, 20, 40, 21), 2 * c.width);
    }
}

// Markers and labels are copied from images drawn once. The copies must be
// exactly what drawing gives, over any background and at any position, and
// a figure must never be taken for another (other pen, brush, colour, text).
TEST(Gdi, RepeatedFiguresAndTextsEqualDirectDrawing) {
    struct Case {
        const char* name;
        int penStyle, penWidth;
        COLORREF penColor, brushColor, textColor;
        const char16_t* text; // null: an ellipse
        UINT format;
    } cases[] = {
        {"wide dashed red ellipse", PS_DASH, 2, kRed, kWhite, 0, nullptr, 0},
        {"same size, blue pen", PS_DASH, 2, kBlue, kWhite, 0, nullptr, 0},
        {"same pen, green brush", PS_DASH, 2, kBlue, 0x00FF00, 0, nullptr, 0},
        {"thin dashed ellipse", PS_DASH, 1, kBlack, kWhite, 0, nullptr, 0},
        {"magenta number", PS_SOLID, 1, 0, kWhite, 0xFF00FF, u"07", 0},
        {"same number, black", PS_SOLID, 1, 0, kWhite, kBlack, u"07", 0},
        {"centred label", PS_SOLID, 1, 0, kWhite, kBlue, u"Lat 48.1173",
         DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    };
    // Reference: the same figure drawn straight with Qt on the same background.
    auto reference = [](const Case& c, QImage image, int left, int top) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        auto qcolor = [](COLORREF v) { return QColor(GetRValue(v), GetGValue(v), GetBValue(v)); };
        if (!c.text) {
            // The outline centred on the figure's border pixels (even widths
            // half a pixel further left and up).
            int w = c.penWidth;
            qreal o = w % 2 ? 0.5 : 0.0;
            QRectF box(left + o, top + o, 21, 17);
            p.setPen(Qt::NoPen);
            p.setBrush(qcolor(c.brushColor));
            p.drawEllipse(box);
            QPen pen(qcolor(c.penColor));
            pen.setWidth(w);
            if (w == 1) pen.setDashPattern({18, 6});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        } else {
            const QFont& font = winapi::systemFont()->font;
            QFontMetrics m(font);
            QString text = QString::fromUtf16(c.text);
            int x = left, y = top;
            if (c.format & DT_CENTER) x = left + (60 - m.horizontalAdvance(text)) / 2;
            if (c.format & DT_VCENTER) y = top + (18 - m.height()) / 2;
            p.setClipRect(QRect(left, top, 60, 18));
            p.setFont(font);
            p.setPen(qcolor(c.textColor));
            p.drawText(QPoint(x, y + m.ascent()), text);
        }
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(100, 60);
        // A striped background shows any pixel the copy would wrongly cover.
        HBRUSH stripe = CreateSolidBrush(0x808080);
        for (int x = 0; x < 100; x += 3) {
            RECT r{x, 0, x + 1, 60};
            FillRect(s.dc, &r, stripe);
        }
        DeleteObject(stripe);
        QImage before =
            winapi::findGdi<winapi::Bitmap>(s.bitmap, winapi::GdiType::Bitmap)->image.copy();
        HPEN pen = CreatePen(c.penStyle, c.penWidth, c.penColor);
        HBRUSH brush = CreateSolidBrush(c.brushColor);
        HGDIOBJ oldPen = SelectObject(s.dc, pen);
        HGDIOBJ oldBrush = SelectObject(s.dc, brush);
        SetBkMode(s.dc, TRANSPARENT);
        SetTextColor(s.dc, c.textColor);
        QImage expected = before;
        // At three places: drawn straight, then into the image, then copied.
        for (QPoint at : {QPoint(5, 7), QPoint(37, 30), QPoint(70, 2)}) {
            if (c.text) {
                RECT rc{at.x(), at.y(), at.x() + 60, at.y() + 18};
                DrawTextW(s.dc, reinterpret_cast<LPCWSTR>(c.text), -1, &rc, c.format);
            } else {
                Ellipse(s.dc, at.x(), at.y(), at.x() + 22, at.y() + 18);
            }
            expected = reference(c, expected, at.x(), at.y());
        }
        SelectObject(s.dc, oldPen);
        SelectObject(s.dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        QImage got =
            winapi::findGdi<winapi::Bitmap>(s.bitmap, winapi::GdiType::Bitmap)->image.copy();
        int differing = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                differing += got.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(got, before);
    }
}

// A panel shows ever new texts (a moving position, each drawn a few times
// before it changes) beside figures it draws in every paint. The kept
// images stay within their bound, and making room drops the texts that are
// no longer shown, not the figure still in use.
TEST(Gdi, KeptFiguresStayBoundedAndTheOnesInUseSurvive) {
    QImage target(100, 30, QImage::Format_RGB32);
    QPainter p(&target);
    auto render = [](QPainter& q) { q.fillRect(0, 0, 8, 8, Qt::red); };
    const QString marker = QStringLiteral("test marker");
    int markerDropped = 0;
    for (int i = 0; i < 1500; ++i) {
        const QString position = QStringLiteral("test position %1").arg(i);
        for (int draw = 0; draw < 2; ++draw)
            winapi::drawSprite(p, position, QSize(88, 20), QPoint(0, 0), render);
        winapi::drawSprite(p, marker, QSize(28, 24), QPoint(0, 0), render);
        if (i >= 2 && !winapi::spriteCached(marker)) ++markerDropped;
        ASSERT_LE(winapi::spriteCacheBytes(), 256 * 1024) << "after position " << i;
    }
    EXPECT_EQ(markerDropped, 0);
    EXPECT_FALSE(winapi::spriteCached(QStringLiteral("test position 0")));
}

// Off-screen bitmaps are made and deleted with every paint, and a deleted
// one's pixels are reused, also by a smaller bitmap: a new bitmap must still
// start black, whatever was drawn on the one before, and one still in use is
// never handed out again.
TEST(Gdi, NewBitmapStartsBlackAfterALargerOrEqualOneWasDeleted) {
    const SIZE seconds[] = {{300, 300}, {150, 120}};
    for (SIZE size : seconds) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP first = CreateCompatibleBitmap(dc, 300, 300);
        HGDIOBJ old = SelectObject(dc, first);
        HBRUSH white = CreateSolidBrush(kWhite);
        RECT all{0, 0, 300, 300};
        FillRect(dc, &all, white);
        SelectObject(dc, old);
        HBITMAP kept = CreateCompatibleBitmap(dc, 300, 300);
        EXPECT_TRUE(DeleteObject(first));
        HBITMAP second = CreateCompatibleBitmap(dc, size.cx, size.cy);
        for (HBITMAP b : {second, kept}) {
            old = SelectObject(dc, b);
            int black = 0, probed = 0;
            for (int y = 0; y < size.cy; y += 7)
                for (int x = 0; x < size.cx; x += 7, ++probed)
                    black += GetPixel(dc, x, y) == kBlack;
            EXPECT_EQ(black, probed);
            SelectObject(dc, old);
        }
        // Drawing on one does not show on the other.
        old = SelectObject(dc, second);
        FillRect(dc, &all, white);
        EXPECT_EQ(GetPixel(dc, size.cx - 1, size.cy - 1), kWhite);
        SelectObject(dc, kept);
        EXPECT_EQ(GetPixel(dc, 150, 150), kBlack);
        SelectObject(dc, old);
        DeleteObject(white);
        DeleteObject(second);
        DeleteObject(kept);
        DeleteDC(dc);
    }
}

// WM_PAINT sent by hand (no paint event running): BeginPaint still hands
// out a DC, on an image nobody sees, and EndPaint releases it.
TEST(Gdi, BeginPaintOutsideAPaintEventIsHarmless) {
    size_t before = winapi::liveGdiObjectCount();
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    PAINTSTRUCT ps{};
    EXPECT_EQ(BeginPaint(nullptr, &ps), nullptr);
    EXPECT_EQ(winapi::liveGdiObjectCount(), before);
}

// A DC whose viewport origin is moved draws, reads and copies in its logical
// coordinates: a bitmap the size of a part of a window, its origin moved to
// that part's corner, ends up as the same part of a whole-window bitmap.
TEST(Gdi, MovedViewportOriginDrawsAsTheSamePartOfAWholeSurface) {
    const int left = 100, top = 50; // the part: 80 x 40 at 100, 50
    Surface whole(200, 100), part(80, 40);
    Surface source(30, 20, kRed);
    RECT spot{5, 5, 15, 12};
    HBRUSH black = CreateSolidBrush(kBlack);
    FillRect(source.dc, &spot, black);
    DeleteObject(black);
    POINT previous{1, 1};
    ASSERT_TRUE(SetViewportOrgEx(part.dc, -left, -top, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    // The source's origin moved too: its logical 0, 0 is its pixel 3, 2.
    SetViewportOrgEx(source.dc, 3, 2, nullptr);
    HBRUSH blue = CreateSolidBrush(kBlue);
    for (HDC dc : {whole.dc, part.dc}) {
        RECT fill{90, 45, 130, 70}; // reaches over the part's top-left edge
        FillRect(dc, &fill, blue);
        Ellipse(dc, 140, 60, 185, 95); // over its right and bottom edges
        RECT text{104, 70, 170, 88};
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, u"4807.038 N", -1, &text, 0);
        BitBlt(dc, 150, 52, 20, 12, source.dc, 0, 0, SRCCOPY);
    }
    DeleteObject(blue);
    SetViewportOrgEx(part.dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, -left);
    EXPECT_EQ(previous.y, -top);
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            differing += part.at(x, y) != whole.at(left + x, top + y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(part.count(kBlue, 0, 0, 80, 40), 0);
    EXPECT_GT(part.count(kBlack, 0, 0, 80, 40), 0);
    EXPECT_GT(part.count(kRed, 0, 0, 80, 40), 0);
    // Reading goes through the origin as well.
    SetViewportOrgEx(part.dc, -left, -top, nullptr);
    EXPECT_EQ(part.at(150 + 2, 52 + 3), kBlack); // source pixel 5, 5
    EXPECT_EQ(part.at(0, 0), kInvalid);
    SetViewportOrgEx(part.dc, 0, 0, nullptr);
}

namespace {

constexpr int kMin = INT_MIN, kMax = INT_MAX;

// FillRect in blue.
int FillBlue(HDC dc, RECT rc) {
    HBRUSH blue = CreateSolidBrush(kBlue);
    const int result = FillRect(dc, &rc, blue);
    DeleteObject(blue);
    return result;
}

// Ellipse filled blue with the display panel's dashed two-pixel red pen.
int EllipseBlue(HDC dc, int left, int top, int right, int bottom) {
    HBRUSH blue = CreateSolidBrush(kBlue);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    HPEN pen = CreatePen(PS_DASH, 2, kRed);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int result = Ellipse(dc, left, top, right, bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(blue);
    return result;
}

} // namespace

// Windows takes any rectangle and coordinates anywhere in the 32-bit range,
// and draws the part of them on the surface; so does the layer, without a
// width or a sum that leaves the range (the sanitizer build checks that).
TEST(Gdi, FiguresAcrossTheWholeRangeDrawTheirPartOnTheSurface) {
    struct Case {
        const char* name;
        int originX, originY; // the viewport origin
        int (*draw)(HDC dc);
        int blue; // pixels of the 12 x 12 surface that turn blue
    };
    const Case cases[] = {
        {"fill everything", 0, 0,
         [](HDC dc) {
             return FillBlue(dc, {kMin, kMin, kMax, kMax});
         },
         144},
        {"fill a band", 0, 0,
         [](HDC dc) {
             return FillBlue(dc, {-2000000000, 3, 2000000000, 5});
         },
         24},
        {"fill past the end", 0, 0,
         [](HDC dc) {
             return FillBlue(dc, {kMax - 1, 0, kMax, 5});
         },
         0},
        {"fill inverted", 0, 0,
         [](HDC dc) {
             return FillBlue(dc, {kMax, kMax, kMin, kMin});
         },
         0},
        {"fill with the origin far out", kMax, kMin,
         [](HDC dc) {
             return FillBlue(dc, {kMin, kMin, kMax, kMax});
         },
         0},
        {"fill with the origin near the end", -2000000000, 2000000000,
         [](HDC dc) {
             return FillBlue(dc, {2000000000, -2000000000, 2000000004, -1999999998});
         },
         8},
        // The middle of an ellipse as wide as the range: all brush.
        {"ellipse around the surface", 0, 0,
         [](HDC dc) { return EllipseBlue(dc, kMin, kMin, kMax, kMax); }, 144},
        {"ellipse reversed", 0, 0,
         [](HDC dc) { return EllipseBlue(dc, kMax, kMax, kMin + 1, kMin + 1); }, 144},
        {"ellipse off the surface", 0, 0,
         [](HDC dc) { return EllipseBlue(dc, kMax - 30, kMax - 30, kMax, kMax); }, 0},
        {"ellipse with the origin far out", kMin, kMin,
         [](HDC dc) { return EllipseBlue(dc, kMax - 30, kMax - 30, kMax, kMax); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(12, 12);
        SetViewportOrgEx(s.dc, c.originX, c.originY, nullptr);
        EXPECT_TRUE(c.draw(s.dc));
        SetViewportOrgEx(s.dc, 0, 0, nullptr);
        EXPECT_EQ(s.count(kBlue, 0, 0, 12, 12), c.blue);
    }

    // Text: a line centred in a rectangle across the range lands about the
    // middle of it (0, 0 here); one beyond the surface draws nothing.
    Surface s(40, 40);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, kBlue);
    RECT across{kMin, kMin, kMax, kMax};
    EXPECT_GT(DrawTextW(s.dc, u"88", -1, &across, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 0);
    EXPECT_GT(s.count(kBlue, 0, 0, 40, 40), 0);
    Surface t(40, 40);
    SetTextColor(t.dc, kBlue);
    RECT beyond{kMax - 10, kMax - 10, kMax, kMax};
    for (UINT format : {0u, UINT(DT_RIGHT | DT_NOCLIP), UINT(DT_SINGLELINE | DT_BOTTOM)})
        EXPECT_GT(DrawTextW(t.dc, u"88", -1, &beyond, format), 0);
    RECT before{kMin, kMin, kMin + 10, kMin + 10};
    DrawTextW(t.dc, u"88", -1, &before, DT_RIGHT | DT_NOCLIP);
    EXPECT_EQ(t.count(kBlue, 0, 0, 40, 40), 0);

    // Copies: only the part that lies on both surfaces.
    Surface from(6, 6, kBlue), to(12, 12);
    EXPECT_TRUE(BitBlt(to.dc, -3, -3, kMax, kMax, from.dc, -3, -3, SRCCOPY));
    EXPECT_EQ(to.count(kBlue, 0, 0, 12, 12), 36);
    Surface none(12, 12);
    EXPECT_TRUE(BitBlt(none.dc, 0, 0, kMax, kMax, from.dc, kMin, kMin, SRCCOPY));
    EXPECT_TRUE(BitBlt(none.dc, kMax - 2, kMax - 2, 6, 6, from.dc, 0, 0, SRCCOPY));
    SetViewportOrgEx(from.dc, kMax, kMax, nullptr);
    EXPECT_TRUE(BitBlt(none.dc, 0, 0, 6, 6, from.dc, kMax, kMax, SRCCOPY));
    EXPECT_EQ(none.count(kBlue, 0, 0, 12, 12), 0);
    EXPECT_EQ(GetPixel(from.dc, kMax, kMax), kInvalid);
    EXPECT_EQ(GetPixel(from.dc, kMin, kMin), kInvalid);
    EXPECT_EQ(GetPixel(from.dc, kMin + 1, kMin + 1), kBlue); // pixel 0, 0
}
