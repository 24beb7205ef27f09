/*
 * Writes the Accuracy window's data to files: the points as CSV text and a device context's pixels
 * as a PNG image, both built in memory as bytes and sent through WriteAll. The CSV is flushed
 * every 256 KiB so memory stays bounded. The PNG is made of IHDR, IDAT and IEND chunks whose image
 * data is a zlib stream of uncompressed stored blocks, so no compressor is needed.
 */
#include "ui/accuracy/AccuracySave.h"

#include "nmea/NmeaText.h"
#include "ui/accuracy/AccuracyPaint.h"

#include <vector>

namespace {

BOOL WriteAll(HANDLE file, const BYTE* data, size_t size) {
    while (size > 0) {
        // At most 1 MiB per call, so each size fits a DWORD; a short write fails the whole call.
        const DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written != chunk) return FALSE;
        data += chunk;
        size -= chunk;
    }
    return TRUE;
}

void Append(std::vector<BYTE>& out, LPCWSTR text) {
    // Each UTF-16 unit is cut to its low byte, so only ASCII text comes out right.
    for (; *text; ++text)
        out.push_back(static_cast<BYTE>(*text));
}

void AppendFixed(std::vector<BYTE>& out, double value, int decimals) {
    WCHAR szText[48];
    FormatDecimal(value, decimals, FALSE, szText, 48);
    Append(out, szText);
}

void AppendTime(std::vector<BYTE>& out, LONG ms) {
    // A negative time leaves the field empty.
    if (ms < 0) return;
    WCHAR szText[24];
    // Hours do not wrap at 24: 3723004 ms gives "01:02:03.004".
    wsprintfW(szText, TEXT("%02d:%02d:%02d.%03d"), ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
              ms % 1000);
    Append(out, szText);
}

// --------------------------------------------------------------- PNG

DWORD Crc32(const BYTE* data, size_t size, DWORD crc = 0) {
    static DWORD table[256];
    static BOOL made = FALSE;
    // The lookup table is filled on the first call and reused afterwards.
    if (!made) {
        for (DWORD n = 0; n < 256; ++n) {
            DWORD c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = TRUE;
    }
    // The crc argument lets a checksum continue over further data, since this inversion undoes the
    // one at the end of the previous call.
    crc ^= 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PutBig(std::vector<BYTE>& out, DWORD v) {
    out.push_back(static_cast<BYTE>(v >> 24));
    out.push_back(static_cast<BYTE>(v >> 16));
    out.push_back(static_cast<BYTE>(v >> 8));
    out.push_back(static_cast<BYTE>(v));
}

void Chunk(std::vector<BYTE>& out, const char* type, const std::vector<BYTE>& data) {
    // The length counts only the data, while the CRC covers the type and the data, from start to
    // the end.
    PutBig(out, static_cast<DWORD>(data.size()));
    const size_t start = out.size();
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(type[i]));
    out.insert(out.end(), data.begin(), data.end());
    PutBig(out, Crc32(out.data() + start, out.size() - start));
}

// The rows (each a filter byte 0 and the pixels) as a zlib stream of stored
// blocks.
std::vector<BYTE> StoredZlib(const std::vector<BYTE>& raw) {
    std::vector<BYTE> z = {0x78, 0x01};
    DWORD a = 1, b = 0;
    for (BYTE c : raw) {
        // Adler-32 of the raw bytes, which ends a zlib stream, appended big-endian below.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    do {
        // A stored block holds at most 65535 bytes: 200000 raw bytes become blocks of 65535,
        // 65535, 65535 and 3395.
        const size_t n = raw.size() - at > 65535 ? 65535 : raw.size() - at;
        // The block's first byte is 1 only on the last block, then come the length little-endian
        // and its ones' complement.
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<BYTE>(n));
        z.push_back(static_cast<BYTE>(n >> 8));
        z.push_back(static_cast<BYTE>(~n));
        z.push_back(static_cast<BYTE>(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    PutBig(z, (b << 16) | a);
    return z;
}

} // namespace

BOOL WriteAccuracyCsv(HANDLE file, const CAccuracyObserver& obs, const AccuracyOffsets& points) {
    std::vector<BYTE> out;
    Append(out, TEXT("time,lat,lon,h,quality,satellites,hdop,e,n,u\r\n"));
    for (size_t k = 0; k < points.index.size(); ++k) {
        const AccuracyPoint p = obs.Point(points.index[k]);
        WCHAR szText[24];
        AppendTime(out, p.nTimeOfDayMs);
        Append(out, TEXT(","));
        AppendFixed(out, p.dLat, 9);
        Append(out, TEXT(","));
        AppendFixed(out, p.dLon, 9);
        Append(out, TEXT(","));
        if (p.bHeight) AppendFixed(out, p.dHeight, 4);
        wsprintfW(szText, TEXT(",%d,"), p.nQuality);
        Append(out, szText);
        if (p.nSatellites >= 0) {
            wsprintfW(szText, TEXT("%d"), p.nSatellites);
            Append(out, szText);
        }
        Append(out, TEXT(","));
        // HDOP is kept in hundredths: 150 is written as 1.50.
        if (p.wHdop != ACC_NO_HDOP) AppendFixed(out, p.wHdop / 100.0, 2);
        Append(out, TEXT(","));
        AppendFixed(out, points.e[k], 4);
        Append(out, TEXT(","));
        AppendFixed(out, points.n[k], 4);
        Append(out, TEXT(","));
        // A NaN up offset, for a point without height, leaves the field empty.
        if (points.u[k] == points.u[k]) AppendFixed(out, points.u[k], 4);
        Append(out, TEXT("\r\n"));
        if (out.size() > 0x40000) {
            if (!WriteAll(file, out.data(), out.size())) return FALSE;
            out.clear();
        }
    }
    return WriteAll(file, out.data(), out.size());
}

BOOL WritePng(HANDLE file, HDC hdc, int width, int height) {
    if (width <= 0 || height <= 0) return FALSE;
    std::vector<BYTE> raw;
    raw.reserve(static_cast<size_t>(width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        // Filter byte 0 before each row: the row is stored unfiltered.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // COLORREF keeps red in the low byte, so the bytes come out red, green, blue as PNG's
            // RGB order needs.
            const COLORREF c = GetPixel(hdc, x, y);
            raw.push_back(static_cast<BYTE>(c & 0xFF));
            raw.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
            raw.push_back(static_cast<BYTE>((c >> 16) & 0xFF));
        }
    }
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<BYTE> header;
    PutBig(header, static_cast<DWORD>(width));
    PutBig(header, static_cast<DWORD>(height));
    for (BYTE b : {8, 2, 0, 0, 0}) // 8 bits, RGB, deflate, no filter method, no interlace
        header.push_back(b);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", StoredZlib(raw));
    Chunk(png, "IEND", {});
    return WriteAll(file, png.data(), png.size());
}
