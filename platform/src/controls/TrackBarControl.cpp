// TRACKBAR_CLASS: a horizontal track bar (slider) with a range and a
// position. The user's changes send WM_HSCROLL to the parent, with the
// track bar as lParam: TB_THUMBTRACK with the position while the thumb is
// dragged, then TB_THUMBPOSITION with the position and TB_ENDTRACK when it
// is let go; a key, a click beside the thumb or an accessibility tool
// setting the value sends TB_THUMBPOSITION and TB_ENDTRACK at once.
// TBM_SETPOS and the range messages change it silently. A tool reads the
// position as the track bar's value.
#include "controls/Controls.h"
#include "core/Window.h"

#include <commctrl.h>

#include <QSignalBlocker>
#include <QSlider>

namespace winapi {

namespace {

class TrackBarControl : public Control {
  public:
    explicit TrackBarControl(QSlider* slider) : m_slider(slider) {}
    QSlider* slider() const { return m_slider; }

  private:
    QPointer<QSlider> m_slider;
};

QSlider* sliderOf(HWND hwnd) {
    Window* w = findWindow(hwnd);
    auto* c = w ? dynamic_cast<TrackBarControl*>(w->control.get()) : nullptr;
    return c ? c->slider() : nullptr;
}

void notifyScroll(HWND hwnd, WORD code, int pos) {
    Window* w = findWindow(hwnd);
    if (!w || w->destroying || !w->parent) return;
    SendMessageW(w->parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(hwnd));
}

QWidget* createTrackBarWidget(Window& w, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 100);
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setTickPosition((w.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    HWND hwnd = w.hwnd;
    // Code changes block the slider's signals, so every change heard here
    // is the user's.
    QObject::connect(slider, &QSlider::valueChanged, slider, [hwnd, slider](int value) {
        if (slider->isSliderDown()) {
            notifyScroll(hwnd, TB_THUMBTRACK, value);
            return;
        }
        notifyScroll(hwnd, TB_THUMBPOSITION, value);
        notifyScroll(hwnd, TB_ENDTRACK, value);
    });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [hwnd, slider] {
        notifyScroll(hwnd, TB_THUMBPOSITION, slider->value());
        notifyScroll(hwnd, TB_ENDTRACK, slider->value());
    });
    w.control = std::make_unique<TrackBarControl>(slider);
    return slider;
}

LRESULT CALLBACK trackBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return DLGC_WANTARROWS; // arrows move the thumb
    QSlider* slider = sliderOf(hwnd);
    if (!slider || message < TBM_GETPOS || message > TBM_SETLINESIZE)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // What code changes, nobody hears of.
    QSignalBlocker block(slider);
    switch (message) {
    case TBM_GETPOS: return slider->value();
    case TBM_GETRANGEMIN: return slider->minimum();
    case TBM_GETRANGEMAX: return slider->maximum();
    case TBM_SETPOS: slider->setValue(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGE:
        slider->setRange(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case TBM_SETRANGEMIN: slider->setMinimum(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGEMAX: slider->setMaximum(static_cast<int>(lParam)); return 0;
    case TBM_SETPAGESIZE: {
        const int old = slider->pageStep();
        slider->setPageStep(static_cast<int>(lParam));
        return old;
    }
    case TBM_SETLINESIZE: {
        const int old = slider->singleStep();
        slider->setSingleStep(static_cast<int>(lParam));
        return old;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void registerTrackBarClass() {
    registerBuiltinClass(TRACKBAR_CLASSW, trackBarProc, createTrackBarWidget);
}

} // namespace winapi
