// Bitmaps: compatible bitmaps for off-screen drawing, and bitmap resources
// (packed device-independent bitmaps: header, colour table, pixels) loaded
// from the embedded resources.
#include "gdi/Bitmaps.h"
#include "gdi/DeviceContext.h"
#include "res/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

using namespace winapi;

namespace winapi {

namespace {

// Pixel blocks of deleted large bitmaps, kept for the next ones. A block
// serves any bitmap that fits in it, so the display panel's paints, each
// the size of its own area, reuse the same one or two blocks instead of
// mapping (and faulting in) a new one every time. A new block is made as
// large as the largest bitmap so far, so that the kept ones fit whatever
// comes next.
struct PixelBlock {
    uchar* data = nullptr;
    size_t bytes = 0;
};
constexpr size_t kKeptBlocks = 2;
constexpr size_t kKeptMinBytes = 32 * 1024; // smaller bitmaps come from the heap
std::mutex g_keptMutex;
size_t g_largestBytes = 0;
std::vector<PixelBlock>& keptBlocks() {
    static auto* kept = new std::vector<PixelBlock>; // lives as long as the process
    return *kept;
}

// The cleanup of an image over a block: when the last image sharing the
// pixels goes, the block is kept (replacing the smallest kept one when full).
void giveBack(void* info) {
    auto* block = static_cast<PixelBlock*>(info);
    PixelBlock freed = *block;
    delete block;
    std::lock_guard<std::mutex> lock(g_keptMutex);
    auto& kept = keptBlocks();
    if (kept.size() >= kKeptBlocks) {
        auto smallest = std::min_element(
            kept.begin(), kept.end(),
            [](const PixelBlock& a, const PixelBlock& b) { return a.bytes < b.bytes; });
        if (smallest->bytes >= freed.bytes) {
            std::free(freed.data);
            return;
        }
        std::free(smallest->data);
        kept.erase(smallest);
    }
    kept.push_back(freed);
}

} // namespace

QImage takeBitmapImage(int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes < kKeptMinBytes) return QImage(width, height, QImage::Format_RGB32);
    PixelBlock block;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        g_largestBytes = std::max(g_largestBytes, bytes);
        auto& kept = keptBlocks();
        auto fit = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->bytes >= bytes && (fit == kept.end() || it->bytes < fit->bytes)) fit = it;
        if (fit != kept.end()) {
            block = *fit;
            kept.erase(fit);
        } else {
            block.bytes = g_largestBytes;
        }
    }
    if (!block.data) block.data = static_cast<uchar*>(std::malloc(block.bytes));
    if (!block.data) return QImage();
    return QImage(block.data, width, height, qsizetype(width) * 4, QImage::Format_RGB32, giveBack,
                  new PixelBlock(block));
}

} // namespace winapi

namespace {

constexpr int kMaxSide = 16384;
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Value of a channel under `mask`, scaled to 0..255.
int channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint32_t max = mask >> shift;
    uint32_t v = (pixel & mask) >> shift;
    return static_cast<int>((v * 255 + max / 2) / max);
}

// What a packed DIB's header says about its pixels.
struct DibLayout {
    int64_t width = 0;
    int64_t height = 0;
    int bpp = 0;
    uint32_t compression = kBiRgb;
    uint32_t colorsUsed = 0;
    size_t paletteEntrySize = 4;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    size_t offset = 0;
};

// Reads the bit-field masks of a header of `headerSize` bytes; false when the
// data is too short for them.
bool readBitfieldMasks(const uint8_t* data, size_t size, uint32_t headerSize, DibLayout& dib) {
    // Masks follow a plain header, or are part of a larger one.
    if (headerSize == 40) {
        if (size < 52) return false;
        dib.offset += 12;
    } else if (headerSize < 52) {
        return false;
    }
    for (int i = 0; i < 3; ++i)
        dib.masks[i] = rd32(data + 40 + 4 * i);
    return true;
}

// Reads a header of 40 bytes or more (an info header or a later version).
bool readInfoHeader(const uint8_t* data, size_t size, uint32_t headerSize, DibLayout& dib) {
    dib.width = static_cast<int32_t>(rd32(data + 4));
    dib.height = static_cast<int32_t>(rd32(data + 8));
    dib.bpp = rd16(data + 14);
    dib.compression = rd32(data + 16);
    dib.colorsUsed = rd32(data + 32);
    dib.offset = headerSize;
    if (dib.compression == kBiBitfields) {
        if (!readBitfieldMasks(data, size, headerSize, dib)) return false;
    } else if (dib.compression != kBiRgb) {
        return false;
    }
    if (dib.bpp == 32 && dib.compression == kBiRgb) {
        dib.masks[0] = 0xFF0000;
        dib.masks[1] = 0xFF00;
        dib.masks[2] = 0xFF;
    }
    return true;
}

// Reads the header and checks that its sizes and formats are ones we decode.
bool readDibHeader(const uint8_t* data, size_t size, DibLayout& dib) {
    if (size < 12) return false;
    uint32_t headerSize = rd32(data);
    if (headerSize == 12) {
        dib.width = rd16(data + 4);
        dib.height = static_cast<int16_t>(rd16(data + 6));
        dib.bpp = rd16(data + 10);
        dib.paletteEntrySize = 3;
        dib.offset = 12;
    } else if (headerSize >= 40 && headerSize <= size) {
        if (!readInfoHeader(data, size, headerSize, dib)) return false;
    } else {
        return false;
    }
    int64_t height = dib.height < 0 ? -dib.height : dib.height;
    if (dib.width <= 0 || height <= 0 || dib.width > kMaxSide || height > kMaxSide) return false;
    int bpp = dib.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    return dib.compression != kBiBitfields || bpp == 16 || bpp == 32;
}

// Reads the colour table of an indexed image and moves the offset past it.
bool readPalette(const uint8_t* data, size_t size, DibLayout& dib, QList<QRgb>& palette) {
    if (dib.bpp > 8) return true;
    uint32_t count = dib.colorsUsed ? dib.colorsUsed : (1u << dib.bpp);
    if (count > 256) return false;
    if (dib.offset + count * dib.paletteEntrySize > size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + dib.offset + i * dib.paletteEntrySize;
        palette.append(qRgb(e[2], e[1], e[0]));
    }
    dib.offset += count * dib.paletteEntrySize;
    return true;
}

// Colour of pixel `x` of the row at `src`.
QRgb dibPixel(const uint8_t* src, int x, const DibLayout& dib, const QList<QRgb>& palette) {
    int bpp = dib.bpp;
    if (bpp <= 8) {
        int bit = x * bpp;
        int index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
    }
    if (bpp == 24) {
        const uint8_t* p = src + x * 3;
        return qRgb(p[2], p[1], p[0]);
    }
    uint32_t v = bpp == 16 ? rd16(src + x * 2) : rd32(src + x * 4);
    return qRgb(channel(v, dib.masks[0]), channel(v, dib.masks[1]), channel(v, dib.masks[2]));
}

} // namespace

namespace winapi {

// Decodes a packed DIB (no file header). Uncompressed 1, 4, 8, 16, 24 and 32
// bits per pixel, and bit fields for 16 and 32; a null image otherwise, or
// when the data is too short for what the header announces.
QImage decodePackedDib(const uint8_t* data, size_t size) {
    DibLayout dib;
    QList<QRgb> palette;
    if (!readDibHeader(data, size, dib) || !readPalette(data, size, dib, palette)) return {};
    bool bottomUp = dib.height > 0;
    int64_t height = bottomUp ? dib.height : -dib.height;
    size_t stride = ((static_cast<size_t>(dib.width) * dib.bpp + 31) / 32) * 4;
    if (dib.offset > size || stride * static_cast<size_t>(height) > size - dib.offset) return {};

    QImage image(static_cast<int>(dib.width), static_cast<int>(height), QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = data + dib.offset + stride * static_cast<size_t>(row);
        auto* dst = reinterpret_cast<QRgb*>(
            image.scanLine(bottomUp ? static_cast<int>(height) - 1 - row : row));
        for (int x = 0; x < dib.width; ++x)
            dst[x] = dibPixel(src, x, dib, palette);
    }
    return image;
}

} // namespace winapi

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (!findDc(hdc) || cx < 0 || cy < 0 || cx > kMaxSide || cy > kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A zero size gives a 1 x 1 bitmap, as on Windows.
    if (cx == 0 || cy == 0) cx = cy = 1;
    auto* bmp = new Bitmap;
    bmp->image = takeBitmapImage(cx, cy);
    if (bmp->image.isNull()) {
        delete bmp;
        return nullptr;
    }
    bmp->image.fill(Qt::black);
    countCompatibleBitmap();
    return static_cast<HBITMAP>(addGdiObject(bmp));
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    // A null instance names the system's own bitmaps, which the layer has none of.
    ResourceData res;
    if (!hInstance || !findResource(hInstance, kRtBitmap, lpBitmapName, &res)) return nullptr;
    QImage image = decodePackedDib(res.data, res.size);
    if (image.isNull()) return nullptr;
    auto* bmp = new Bitmap;
    bmp->image = std::move(image);
    return static_cast<HBITMAP>(addGdiObject(bmp));
}
