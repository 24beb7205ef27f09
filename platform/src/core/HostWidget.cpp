#include "core/HostWidget.h"

#include "core/MessageQueue.h"
#include "core/Window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTimerEvent>
#include <vector>

namespace winapi {

namespace {
// At most this many separate areas of one paint are painted one by one.
constexpr int kSeparatePaints = 8;
// How long after its interval a held frame waits for the UI thread to be
// awake for a received line (paintDueFrames) before its timer wakes it.
constexpr auto kFrameGrace = std::chrono::milliseconds(40);
// When the user last gave input, and the windows holding back a paint; UI
// thread only.
std::chrono::steady_clock::time_point g_lastUserInput{};
std::vector<HostWidget*> g_holding;
struct FrameClientEntry {
    QWidget* widget;
    FrameClient* client;
};
std::vector<FrameClientEntry> g_frameClients;
} // namespace

void HostWidget::addFrameClient(QWidget* widget, FrameClient* client) {
    g_frameClients.push_back(FrameClientEntry{widget, client});
}

void HostWidget::removeFrameClient(FrameClient* client) {
    std::erase_if(g_frameClients,
                  [client](const FrameClientEntry& e) { return e.client == client; });
}

// The clients inside this window, before it paints. A client may change
// what it shows (scroll bars, geometry): those updates join this paint.
void HostWidget::prepareClients() {
    for (size_t i = 0; i < g_frameClients.size(); ++i)
        if (g_frameClients[i].widget->window() == this) g_frameClients[i].client->prepareFrame();
}

// Input ends the wait of every window holding back a paint: the answer to a
// keystroke may be anywhere on screen.
void HostWidget::noteUserInput() {
    g_lastUserInput = std::chrono::steady_clock::now();
    for (HostWidget* host : g_holding)
        host->m_flushTimer.start(0, Qt::PreciseTimer, host);
}

void HostWidget::paintDueFrames() {
    if (g_holding.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    // A flush takes the window off the list: work on a copy.
    const std::vector<HostWidget*> holding = g_holding;
    for (HostWidget* host : holding)
        if (now >= host->m_lastFlush + kFrameInterval) host->flushUpdates();
}

HostWidget::~HostWidget() {
    std::erase(g_holding, this);
}

HostWidget::HostWidget(HWND hwnd, QWidget* parent, bool isFrame)
    : QWidget(parent), m_hwnd(hwnd), m_isFrame(isFrame) {
    setProperty(kHwndProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(hwnd)));
    // The background is filled here, and only when it is to be erased
    // (paintEvent), not by Qt before every paint.
    if (!isFrame) setAttribute(Qt::WA_OpaquePaintEvent);
}

void HostWidget::invalidated(const QRect& area, bool erase) {
    if (erase)
        m_erase = true;
    else
        m_noErase += area;
}

// Qt asks a top-level widget to paint its dirty region with an update
// request; while the last paint is younger than a frame interval the request
// is held back (the dirty region stays recorded) and served when the interval
// ends. A stream of received lines thus costs a few paints per second of
// screen time instead of one per line. Paints asked for synchronously
// (UpdateWindow), and those after user input, are not held back.
bool HostWidget::event(QEvent* event) {
    // A window being shown is erased whole at its first paint, as on
    // Windows; what was invalidated while it was hidden does not count.
    if (event->type() == QEvent::Show) {
        m_noErase = QRegion();
        m_erase = true;
    }
    if (event->type() == QEvent::UpdateRequest && isWindow()) {
        auto now = std::chrono::steady_clock::now();
        auto due = m_lastFlush + kFrameInterval;
        if (now < due && g_lastUserInput <= m_lastFlush) {
            if (!m_flushTimer.isActive()) {
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now + kFrameGrace);
                m_flushTimer.start(static_cast<int>(wait.count()), Qt::PreciseTimer, this);
                g_holding.push_back(this);
            }
            return true;
        }
        stopHolding();
        m_lastFlush = now;
        prepareClients();
    }
    return QWidget::event(event);
}

void HostWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_flushTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    flushUpdates();
}

void HostWidget::stopHolding() {
    m_flushTimer.stop();
    std::erase(g_holding, this);
}

void HostWidget::flushUpdates() {
    stopHolding();
    m_lastFlush = std::chrono::steady_clock::now();
    prepareClients();
    QEvent request(QEvent::UpdateRequest);
    QWidget::event(&request);
}

void HostWidget::paintEvent(QPaintEvent* event) {
    if (m_isFrame) return;
    const QRegion& region = event->region();
    if (m_erase || !(region - m_noErase).isEmpty()) {
        QPainter painter(this);
        for (const QRect& r : region)
            painter.fillRect(r, palette().brush(backgroundRole()));
    }
    m_erase = false;
    m_noErase -= region;
    Window* w = findWindow(m_hwnd);
    if (!w) return;
    // Areas invalidated apart (a few texts in different places) are painted
    // one by one when together they are much smaller than the rectangle
    // around them: each WM_PAINT then composes only its own area.
    if (region.rectCount() > 1 && region.rectCount() <= kSeparatePaints) {
        qint64 parts = 0;
        for (const QRect& r : region)
            parts += qint64(r.width()) * r.height();
        const QRect box = region.boundingRect();
        if (parts * 2 < qint64(box.width()) * box.height()) {
            for (const QRect& r : region)
                paintWindow(*w, this, r);
            return;
        }
    }
    paintWindow(*w, this, event->rect());
}

void HostWidget::closeEvent(QCloseEvent* event) {
    // The close box: Windows turns it into WM_SYSCOMMAND SC_CLOSE, whose
    // default processing sends WM_CLOSE. The window decides; Qt never closes.
    event->ignore();
    Window* w = findWindow(m_hwnd);
    if (w) PostMessageW(m_hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void HostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_isFrame) return;
    Window* w = findWindow(m_hwnd);
    if (w && !w->destroying) frameResized(*w, event->size().width(), event->size().height());
}

void HostWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isWindow()) {
        Window* w = findWindow(m_hwnd);
        if (w && !w->destroying) {
            bool active = isActiveWindow();
            SendMessageW(m_hwnd, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
            // As Windows does after activation: when the focus is not inside
            // the newly active window, the window itself takes it.
            if (active) {
                HWND focus = GetFocus();
                Window* f = findWindow(focus);
                bool inside = false;
                for (Window* p = f; p; p = findWindow(p->parent)) {
                    if (p->hwnd == m_hwnd) {
                        inside = true;
                        break;
                    }
                    if (p->isTopLevel()) break;
                }
                if (!inside) SetFocus(m_hwnd);
            }
        }
    }
    QWidget::changeEvent(event);
}

} // namespace winapi
