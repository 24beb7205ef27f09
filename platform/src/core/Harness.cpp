// The public hooks of starvane/Harness.h that look at the UI thread's loop, a
// window's paint and image and the console's text (the others live with what they
// switch: Platform.cpp, SleepControl.cpp, FileDialog.cpp).
#include "starvane/Harness.h"

#include "controls/ConsoleView.h"
#include "core/Window.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>

namespace winapi {

long long eventLoopWakeups() {
    thread_local long long wakeups = 0;
    thread_local bool counting = false;
    if (!counting) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) return 0;
        counting = true;
        long long* count = &wakeups;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [count] { ++*count; });
    }
    return wakeups;
}

void paintNow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    QWidget* frame = w ? w->frame.data() : nullptr;
    QCoreApplication::processEvents();
    if (frame) frame->repaint();
}

bool saveWindowPng(HWND hwnd, const char* path) {
    ShowWindow(hwnd, SW_SHOW);
    Window* w = findWindow(hwnd);
    if (!w || !w->client) return false;
    const QImage image = w->client->grab().toImage();
    return image.save(QString::fromLocal8Bit(path), "PNG");
}

std::u16string consoleTail(HWND console, size_t chars) {
    Window* w = findWindow(console);
    auto* view = w ? dynamic_cast<ConsoleView*>(w->frame.data()) : nullptr;
    if (!view) return {};
    const ConsoleLines& text = view->lines();
    const qsizetype from = std::max<qsizetype>(0, text.length() - static_cast<qsizetype>(chars));
    return text.text(from, text.length(), u"\n").toStdU16String();
}

} // namespace winapi
