#include "controls/ButtonAccessible.h"

#include "core/Window.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QPushButton>

namespace winapi {

namespace {

// The text without its mnemonic marks: "&Send" is heard as "Send", "&&" as "&".
QString withoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 == text.size()) break; // a mark with nothing after it
            ++i;                             // the marked character, or the second '&'
        }
        out += text[i];
    }
    return out;
}

class ButtonAccessible : public QAccessibleWidget {
  public:
    explicit ButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, qobject_cast<QCheckBox*>(button) ? QAccessible::CheckBox
                                                                     : QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            QString name = button()->accessibleName();
            return name.isEmpty() ? withoutMnemonics(button()->text()) : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        if (auto* push = qobject_cast<QPushButton*>(button())) s.defaultButton = push->isDefault();
        return s;
    }

    // One action, the click: "Toggle" on a check box, "Press" on a button.
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << clickAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction()) {
            // Queued as Windows' accessibility queues BM_CLICK: the tool
            // returns at once, and the click runs from the message loop
            // exactly as the button's own BM_CLICK, so the parent hears
            // BN_CLICKED as after a mouse click (after the automatic box
            // toggled). A disabled button ignores it there.
            if (Window* w = findWindowForWidget(widget())) PostMessageW(w->hwnd, BM_CLICK, 0, 0);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    const QString& clickAction() const {
        return button()->isCheckable() ? toggleAction() : pressAction();
    }
};

} // namespace

QAccessibleInterface* createButtonAccessible(QAbstractButton* button) {
    return new ButtonAccessible(button);
}

} // namespace winapi
