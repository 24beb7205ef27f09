/*
 * Presents a ConsoleView to assistive tools as multi-line editable text, answering every query
 * from the view at the time it is asked. Offsets are the view's own positions, so text, selection,
 * caret, hit-testing and scrolling calls go straight through to the view and its line store.
 * interface_cast hands out this same object as the text interface.
 */
#include "controls/ConsoleAccessible.h"

#include "controls/ConsoleView.h"

#include <QAccessibleWidget>
#include <QScrollBar>

namespace winapi {

namespace {

// Offsets are the view's positions: the lines joined by one '\n' each.
class ConsoleAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ConsoleAccessible(ConsoleView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    ConsoleView* view() const { return static_cast<ConsoleView*>(widget()); }

    // Tools reach the text interface through this cast, so the object serves as both the widget
    // and the text interface.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only and editable are read from the view on each query, so they always match its
    // current flag.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = view()->isReadOnly();
        s.editable = !view()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return view()->plainText(u"\n");
        return QAccessibleWidget::text(t);
    }

    // The view has at most one selection, so only index 0 gets an answer; in every other case both
    // ends are 0.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !view()->hasSelection()) return;
        *start = static_cast<int>(view()->selectionStart());
        *end = static_cast<int>(view()->selectionEnd());
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) view()->select(view()->caret(), view()->caret());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) view()->select(start, end);
    }
    int cursorPosition() const override { return static_cast<int>(view()->caret()); }
    void setCursorPosition(int position) override { view()->select(position, position); }

    // An end that is negative or past the text means the end of the text: with 10 positions,
    // text(3, -1) returns positions 3 to 10. A start at or past the end gives an empty string.
    QString text(int start, int end) const override {
        const qsizetype length = view()->lines().length();
        if (end < 0 || end > length) end = static_cast<int>(length);
        if (start < 0 || start >= end) return QString();
        return view()->lines().text(start, end, u"\n");
    }
    int characterCount() const override { return static_cast<int>(view()->lines().length()); }

    // The view answers in viewport coordinates, and the result is mapped to screen coordinates.
    QRect characterRect(int offset) const override {
        const QRect r = view()->characterRect(offset);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(at)) return -1;
        return static_cast<int>(view()->positionAt(at));
    }
    // The vertical bar's value counts lines, so setting it to the line holding `start` brings that
    // line to the top, as far as the bar's range allows.
    void scrollToSubstring(int start, int) override {
        const int line = view()->lines().locate(start).first;
        view()->verticalScrollBar()->setValue(line);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }
};

} // namespace

QAccessibleInterface* createConsoleAccessible(ConsoleView* view) {
    return new ConsoleAccessible(view);
}

} // namespace winapi
