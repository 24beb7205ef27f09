// STATIC: a left-aligned label showing the window text.
#include "controls/Controls.h"
#include "core/Window.h"

#include <QLabel>

namespace winapi {

namespace {

class StaticControl : public Control {
  public:
    explicit StaticControl(QLabel* label) : m_label(label) {}
    // DefWindowProcW calls this for WM_SETTEXT after storing the new text in w.text; the QPointer
    // becomes null once the label is deleted, so the label is then skipped.
    void textChanged(Window& w) override {
        if (m_label) m_label->setText(toQString(w.text));
    }

  private:
    QPointer<QLabel> m_label;
};

} // namespace

QWidget* createLabelWidget(Window& w, QWidget* parent) {
    auto* label = new QLabel(toQString(w.text), parent);
    // Plain text, so markup in a window's text is shown as written rather than rendered.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    // Once w.control is set, WM_SETTEXT goes to this control instead of setting a frame title or
    // accessible name.
    w.control = std::make_unique<StaticControl>(label);
    return label;
}

namespace {

LRESULT CALLBACK staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return DLGC_STATIC;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void registerStaticClass() {
    registerBuiltinClass(u"STATIC", staticProc, createLabelWidget);
}

} // namespace winapi
