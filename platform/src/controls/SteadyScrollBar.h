// A scroll bar that repaints only when what it shows changes.
//
// A text view's range grows with every line appended to it. Once the thumb
// has shrunk to its smallest size and follows the end, the bar looks the
// same line after line, yet each change of range, page step or value would
// repaint it. This bar compares what it would draw (the thumb's place, the
// range empty or not) with what it drew last and skips the repaint when they
// are equal. While a `Hold` lasts, changes are only noted and the
// comparison is made once when it ends, so the passing states of one edit
// (range and page step set one after the other) cost nothing. Signals,
// accessibility and input are the standard scroll bar's.
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QScrollBar>

namespace winapi {

class SteadyScrollBar : public QScrollBar {
  public:
    SteadyScrollBar(Qt::Orientation orientation, QWidget* parent);

    // Holds the repaints of a scroll area's steady bars for its lifetime.
    class Hold {
      public:
        explicit Hold(QAbstractScrollArea* area);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        SteadyScrollBar* m_bars[2];
    };

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // What the classic style draws a bar from besides its size and state:
    // the thumb's place and whether there is a range at all (arrows and
    // troughs look the same at the ends of the range as within it).
    struct Look {
        QRect thumb;
        bool empty = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void release();

    Look m_drawn;
    bool m_hasDrawn = false;
    int m_holds = 0;
    bool m_changedWhileHeld = false;
};

} // namespace winapi
