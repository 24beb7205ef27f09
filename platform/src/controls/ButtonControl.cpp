// BUTTON: a push button, or a check box (automatic or not). A click by the
// user sends BN_CLICKED to the parent; an automatic check box has already
// toggled when the parent hears of it. BM_SETCHECK and SetWindowTextW change
// the widget silently. BM_CLICK is the user's click, and so is an
// accessibility tool's action on the button.
#include "controls/ButtonAccessible.h"
#include "controls/Controls.h"
#include "core/Window.h"

#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace winapi {

namespace {

// The widgets are made without text and given it once they are whole: a
// tool listening while a widget is built asks for its accessible interface at
// the first text change, and the type it has then decides which it gets.

// A check box that toggles on a click only when it is automatic.
class CheckBoxWidget : public QCheckBox {
  public:
    CheckBoxWidget(bool automatic, QWidget* parent) : QCheckBox(parent), m_automatic(automatic) {}

  protected:
    void nextCheckState() override {
        if (m_automatic) QCheckBox::nextCheckState();
    }

  private:
    bool m_automatic;
};

// A push button of the layer; its type is what the accessibility factory
// below recognises.
class PushButtonWidget : public QPushButton {
  public:
    using QPushButton::QPushButton;
};

class ButtonControl : public Control {
  public:
    explicit ButtonControl(QAbstractButton* button) : m_button(button) {}
    void textChanged(Window& w) override {
        if (!m_button) return;
        QSignalBlocker block(m_button);
        m_button->setText(toQString(w.text));
    }
    QAbstractButton* button() const { return m_button; }
    bool isCheckBox() const { return qobject_cast<QCheckBox*>(m_button.data()) != nullptr; }

  private:
    QPointer<QAbstractButton> m_button;
};

ButtonControl* buttonOf(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? dynamic_cast<ButtonControl*>(w->control.get()) : nullptr;
}

QWidget* createButtonWidget(Window& w, QWidget* parent) {
    QAbstractButton* button;
    DWORD type = w.style & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
        button = new CheckBoxWidget(type == BS_AUTOCHECKBOX, parent);
    else
        button = new PushButtonWidget(parent);
    button->setText(toQString(w.text));
    // Buttons and check boxes take the focus when clicked, as on Windows.
    button->setFocusPolicy(Qt::StrongFocus);
    HWND hwnd = w.hwnd;
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [hwnd] { notifyParent(hwnd, BN_CLICKED); });
    w.control = std::make_unique<ButtonControl>(button);
    return button;
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        // A push button is pressed by Enter while it has the focus.
        const LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    }
    case BM_GETCHECK: {
        ButtonControl* b = buttonOf(hwnd);
        if (!b || !b->button() || !b->isCheckBox()) return BST_UNCHECKED;
        return b->button()->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    }
    case BM_SETCHECK: {
        ButtonControl* b = buttonOf(hwnd);
        if (b && b->button() && b->isCheckBox()) {
            QSignalBlocker block(b->button());
            b->button()->setChecked(wParam == BST_CHECKED);
        }
        return 0;
    }
    case BM_CLICK: {
        // As if the user clicked: a shown, enabled button takes the focus,
        // an automatic box toggles, the parent hears.
        ButtonControl* b = buttonOf(hwnd);
        if (!b || !b->button()) return 0;
        QAbstractButton* button = b->button();
        if (button->isVisible() && button->isEnabled()) button->setFocus(Qt::MouseFocusReason);
        button->click();
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The layer's buttons get their own accessible interface; other buttons (in
// a file dialog, say) keep Qt's.
QAccessibleInterface* buttonAccessibleFactory(const QString&, QObject* object) {
    if (auto* box = dynamic_cast<CheckBoxWidget*>(object)) return createButtonAccessible(box);
    if (auto* push = dynamic_cast<PushButtonWidget*>(object)) return createButtonAccessible(push);
    return nullptr;
}

} // namespace

void registerButtonClass() {
    registerBuiltinClass(u"BUTTON", buttonProc, createButtonWidget);
    QAccessible::installFactory(buttonAccessibleFactory);
}

} // namespace winapi
