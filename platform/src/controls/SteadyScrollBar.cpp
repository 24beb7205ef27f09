#include "controls/SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace winapi {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

SteadyScrollBar::Hold::Hold(QAbstractScrollArea* area)
    : m_bars{dynamic_cast<SteadyScrollBar*>(area->verticalScrollBar()),
             dynamic_cast<SteadyScrollBar*>(area->horizontalScrollBar())} {
    for (SteadyScrollBar* bar : m_bars)
        if (bar) ++bar->m_holds;
}

SteadyScrollBar::Hold::~Hold() {
    for (SteadyScrollBar* bar : m_bars)
        if (bar) bar->release();
}

// The base class only schedules a repaint here; a change of range, steps or
// value that leaves the picture as it was drawn needs none. A repaint already
// pending for an earlier change still draws the bar as it is by then.
void SteadyScrollBar::sliderChange(SliderChange change) {
    if (change != SliderOrientationChange) {
        if (m_holds > 0) {
            m_changedWhileHeld = true;
            return;
        }
        if (m_hasDrawn && look() == m_drawn) return;
    }
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::release() {
    if (m_holds == 0 || --m_holds > 0 || !m_changedWhileHeld) return;
    m_changedWhileHeld = false;
    if (!m_hasDrawn || look() != m_drawn) update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    m_drawn = look();
    m_hasDrawn = true;
    QScrollBar::paintEvent(event);
}

SteadyScrollBar::Look SteadyScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look l;
    l.thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    l.empty = minimum() == maximum();
    return l;
}

} // namespace winapi
