#include "gdi/Sprites.h"

#include <QHash>
#include <array>
#include <mutex>

namespace winapi {

namespace {

// Bounded in bytes, each entry counted with its bookkeeping (the image's
// header, the hash node, the key text), not only its pixels. A sky plot's
// working set (markers, numbers, labels in a few colours) is around a
// hundred kilobytes.
constexpr qsizetype kMaxBytes = 256 * 1024;
constexpr qsizetype kEntryOverhead = 512;

struct Sprite {
    QImage image;
    bool used = false; // drawn from the cache since the last sweep
};

struct Cache {
    QHash<QString, Sprite> sprites;
    qsizetype bytes = 0;
    // Keys drawn once, by hash, in a fixed table: a window that draws ever
    // new texts (a moving position, the time of day) fills it without
    // growing. A collision only makes a figure an image one draw early.
    std::array<size_t, 1024> seen{};
};

std::mutex g_mutex;
Cache& cache() {
    static auto* c = new Cache; // lives as long as the process
    return *c;
}

qsizetype footprint(const QString& key, const QImage& image) {
    return image.sizeInBytes() + key.size() * qsizetype(sizeof(QChar)) + kEntryOverhead;
}

// Makes room for `need` bytes: entries not drawn from the cache since the
// last sweep go (a position shown twice and then never again), the others
// stay and must be drawn again to survive the next one. If that is not
// enough (everything kept is in use), all go.
void makeRoom(Cache& c, qsizetype need) {
    if (c.bytes + need <= kMaxBytes) return;
    for (auto it = c.sprites.begin(); it != c.sprites.end();) {
        if (it->used) {
            it->used = false;
            ++it;
        } else {
            c.bytes -= footprint(it.key(), it->image);
            it = c.sprites.erase(it);
        }
    }
    if (c.bytes + need > kMaxBytes) {
        c.sprites.clear();
        c.bytes = 0;
    }
}

} // namespace

void drawSprite(QPainter& painter, const QString& key, QSize size, QPoint at,
                const std::function<void(QPainter&)>& render) {
    if (size.isEmpty()) return;
    QImage image;
    bool firstUse = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Cache& c = cache();
        auto it = c.sprites.find(key);
        if (it != c.sprites.end()) {
            it->used = true;
            image = it->image;
        } else {
            // Drawn once only (a changing number, a time of day): not worth
            // an image. Kept when it comes again.
            const size_t h = qHash(key, size_t(0x5EED)) | 1; // 0 marks an empty slot
            size_t& slot = c.seen[h % c.seen.size()];
            firstUse = slot != h;
            slot = firstUse ? h : 0;
        }
    }
    if (firstUse) {
        painter.save();
        painter.translate(at);
        render(painter);
        painter.restore();
        return;
    }
    if (image.isNull()) {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, false);
        render(p);
        p.end();
        // The copy carries the pixels only: the canvas keeps the paint
        // engine it was drawn with, a few hundred bytes per image.
        image = canvas.copy();
        std::lock_guard<std::mutex> lock(g_mutex);
        Cache& c = cache();
        const qsizetype need = footprint(key, image);
        if (!c.sprites.contains(key) && need <= kMaxBytes) {
            makeRoom(c, need);
            c.sprites.insert(key, Sprite{image, false});
            c.bytes += need;
        }
    }
    painter.drawImage(at, image);
}

qsizetype spriteCacheBytes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return cache().bytes;
}

bool spriteCached(const QString& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return cache().sprites.contains(key);
}

} // namespace winapi
