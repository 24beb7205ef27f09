// The widget behind a window of a registered class or a dialog: it forwards
// painting, closing and activation to the window's procedure.
#pragma once

#include <windows.h>

#include <QBasicTimer>
#include <QRegion>
#include <QWidget>
#include <chrono>

namespace winapi {

// A widget that brings what it shows up to date once per frame: just before
// its window paints, so that changes made between frames (a stream of lines)
// cost one layout and one paint per frame.
class FrameClient {
  public:
    virtual ~FrameClient() = default;
    virtual void prepareFrame() = 0;
};

class HostWidget : public QWidget {
  public:
    // `isFrame`: the outer widget of a top-level window (menu bar + client);
    // it takes close and activation but the client paints.
    HostWidget(HWND hwnd, QWidget* parent, bool isFrame);
    ~HostWidget() override;
    HWND hwnd() const { return m_hwnd; }

    // Top-level windows repaint at most once per frame interval: updates
    // asked for within one interval are painted together when it ends. A
    // receiver's lines and fixes come in bursts several times a second; ten
    // frames a second show each of its epochs at a third of the cost of
    // thirty. What the user does is answered at once (noteUserInput).
    static constexpr std::chrono::milliseconds kFrameInterval{100};

    // Records a keystroke, click, pointer move or wheel turn: the updates
    // that follow it are painted without waiting for the frame interval, so
    // typing and dragging stay immediate while a stream of lines is paced.
    static void noteUserInput();

    // Paints the frames held back whose interval has ended. Called when the
    // UI thread has served what other threads sent it (a received line): it
    // is awake then, so a due frame costs no wake-up of its own. The frame
    // timer is the fallback for a stream that pauses.
    static void paintDueFrames();

    // Registers `client` (the widget `widget`) to be prepared before each
    // paint of the window holding it, until it is removed.
    static void addFrameClient(QWidget* widget, FrameClient* client);
    static void removeFrameClient(FrameClient* client);

    // Records an InvalidateRect of `area` (client coordinates). As on
    // Windows, the background is erased before the window paints only when
    // something asked for it: an invalidation with `erase`, or an area the
    // window system exposed (a first show, a resize, an uncovered part).
    // Areas invalidated without erasing are the window's own to paint.
    void invalidated(const QRect& area, bool erase);

  protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void flushUpdates();
    void prepareClients();
    void stopHolding();

    HWND m_hwnd;
    bool m_isFrame;
    QRegion m_noErase;    // invalidated without erasing since the last paint there
    bool m_erase = false; // an invalidation asked for erasing
    std::chrono::steady_clock::time_point m_lastFlush{};
    QBasicTimer m_flushTimer;
};

// Property on every widget that belongs to a window (frame, client, control).
constexpr const char* kHwndProperty = "winapi_hwnd";

} // namespace winapi
