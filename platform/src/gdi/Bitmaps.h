// Decoding of bitmap resources.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace winapi {

// A packed device-independent bitmap (header, colour table, pixels; no file
// header) as an RGB32 image; a null image when it cannot be read.
QImage decodePackedDib(const uint8_t* data, size_t size);

// Off-screen bitmaps are made and deleted with every paint. A large
// bitmap's pixels live in a block that is kept when the bitmap (and every
// image sharing its pixels) is gone, and serves the next bitmap that fits
// in it, so a paint does not map (and fault in) up to half a megabyte each
// time. An RGB32 image of the size; its contents are undefined.
QImage takeBitmapImage(int width, int height);

} // namespace winapi
