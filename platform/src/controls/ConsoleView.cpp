/*
 * Draws a ConsoleLines store in a scroll area. It paints each line's format runs itself, with
 * fonts and character advances cached per format, instead of laying the text out as a document.
 * Text changes go through setPlainText and replaceSelection: they edit the store, place the caret,
 * send accessibility events and call changed(). changed() marks the range dirty and asks for at
 * most one viewport update until prepareFrame or paintEvent clears the request. updateRange then
 * brings the scroll bars up to date. The vertical bar's value is a line index. m_followEnd keeps
 * the last line in view as text arrives, until the user scrolls away from the end. The selection
 * is an anchor and a caret, both in the store's positions.
 */
#include "controls/ConsoleView.h"

#include "controls/SteadyScrollBar.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace winapi {

namespace {

// The line height and ascent a text layout gives the font, leading included,
// as a plain text view lays its lines.
std::pair<int, int> lineMetrics(const QFont& font) {
    // The height is rounded up so rows cannot overlap, and the ascent is rounded to place the
    // baseline. Width 1000 is only room for the one character.
    QTextLayout layout(QStringLiteral("X"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    layout.endLayout();
    return {static_cast<int>(std::ceil(line.height())),
            static_cast<int>(std::round(line.ascent()))};
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

ConsoleView::ConsoleView(QWidget* parent) : QAbstractScrollArea(parent) {
    auto* vertical = new SteadyScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(vertical);
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    // The area shows or hides its bars with a queued call on every change of
    // range; the view does it itself, only when a range turns empty or not.
    QObject::disconnect(vertical, SIGNAL(rangeChanged(int, int)), this,
                        SLOT(_q_showOrHideScrollBars()));
    QObject::disconnect(horizontalScrollBar(), SIGNAL(rangeChanged(int, int)), this,
                        SLOT(_q_showOrHideScrollBars()));
    // A single step is one line, because the bar's value counts lines.
    vertical->setSingleStep(1);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole area with the Base brush itself, so Qt does not need to clear it
    // first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // Format 0 is the plain widget font and text colour, and compactFormats always keeps it.
    m_formats.emplace_back();
    resolveAll();
    // This registration is undone in the destructor, so no frame call reaches a destroyed view.
    HostWidget::addFrameClient(this, this);
}

ConsoleView::~ConsoleView() {
    HostWidget::removeFrameClient(this);
}

// Formats -----------------------------------------------------------------

void ConsoleView::resolve(Format& f) const {
    f.font = font().resolve(f.format.font());
    // The pixel size is copied on its own after the resolve.
    if (f.format.hasProperty(QTextFormat::FontPixelSize))
        f.font.setPixelSize(f.format.intProperty(QTextFormat::FontPixelSize));
    f.font.setStyleStrategy(font().styleStrategy());
    // An invalid colour means drawLine uses the palette's Text colour.
    f.color = f.format.hasProperty(QTextFormat::ForegroundBrush) ? f.format.foreground().color()
                                                                 : QColor();
    QFontMetricsF metrics(f.font);
    // Advances of the 128 ASCII codes are stored in a table. Other characters are measured on
    // demand, and their cache is emptied because the font may have changed.
    for (int c = 0; c < 128; ++c)
        f.ascii[static_cast<size_t>(c)] = static_cast<float>(metrics.horizontalAdvance(QChar(c)));
    f.others.clear();
}

void ConsoleView::resolveAll() {
    for (Format& f : m_formats)
        resolve(f);
    std::tie(m_lineHeight, m_ascent) = lineMetrics(font());
    // visibleRows and positionAt divide by the line height, so it is kept at 1 or more.
    m_lineHeight = std::max(1, m_lineHeight);
    for (int i = 0; i < m_lines.lineCount(); ++i)
        m_lines.line(i).width = -1;
}

// Formats are compared by equality, so an existing format is reused. Compaction runs before the
// new entry is added, so the returned index is valid, but indices obtained earlier may have
// changed.
int ConsoleView::formatIndex(const QTextCharFormat& format) {
    for (size_t i = 0; i < m_formats.size(); ++i)
        if (m_formats[i].format == format) return static_cast<int>(i);
    // Formats are few (a colour or two per kind of line); a table that has
    // grown large keeps only those the text still uses.
    if (m_formats.size() >= kMaxFormats && !m_holdCompaction) compactFormats();
    Format f;
    f.format = format;
    resolve(f);
    m_formats.push_back(std::move(f));
    return static_cast<int>(m_formats.size() - 1);
}

// Keeps format 0 and those in use, renumbered; the generation tells holders
// of indices to ask again.
void ConsoleView::compactFormats() {
    std::vector<int> to(m_formats.size(), -1);
    to[0] = 0;
    // A used format is first marked with 0 and an unused one stays -1. The loop then gives the
    // kept formats new indices in order. Example: with formats 0 to 4 and only 3 in use, `to`
    // becomes {0,-1,-1,1,-1}.
    m_lines.forEachFormat([&](int f) { to[static_cast<size_t>(f)] = 0; });
    std::vector<Format> kept;
    for (size_t i = 0; i < m_formats.size(); ++i) {
        if (to[i] < 0) continue;
        to[i] = static_cast<int>(kept.size());
        kept.push_back(std::move(m_formats[i]));
    }
    m_formats = std::move(kept);
    m_lines.remapFormats([&](int f) { return to[static_cast<size_t>(f)]; });
    // Code holding format indices can compare this generation to learn that its indices are out of
    // date.
    ++m_formatGeneration;
}

void ConsoleView::changeAllFormats(
    const std::function<QTextCharFormat(const QTextCharFormat&)>& change) {
    for (Format& f : m_formats) {
        f.format = change(f.format);
        resolve(f);
    }
    for (int i = 0; i < m_lines.lineCount(); ++i)
        m_lines.line(i).width = -1;
    // The change is not at the end, so changed() asks for a repaint even when the end is out of
    // sight.
    changed(0, false);
}

float ConsoleView::advance(const Format& f, QChar c) const {
    const char16_t u = c.unicode();
    if (u < 128) return f.ascii[u];
    auto it = f.others.find(u);
    if (it != f.others.end()) return it->second;
    const auto a = static_cast<float>(QFontMetricsF(f.font).horizontalAdvance(c));
    // The cache of non-ASCII advances stops at 4096 entries. Characters beyond that are measured
    // each time they are needed.
    if (f.others.size() < 4096) f.others.emplace(u, a);
    return a;
}

// The width of the first `upTo` characters of `line`.
qreal ConsoleView::widthOf(const ConsoleLine& line, int upTo) const {
    // Widths are sums of the same cached advances that drawLine steps by, so selection bands and
    // hit-testing line up with the runs as drawn.
    qreal x = 0;
    const auto& runs = line.runs;
    for (qsizetype r = 0; r < runs.size() && runs[r].start < upTo; ++r) {
        const int end = std::min<int>(
            upTo, r + 1 < runs.size() ? runs[r + 1].start : static_cast<int>(line.text.size()));
        const Format& f = m_formats[static_cast<size_t>(runs[r].format)];
        for (int i = runs[r].start; i < end; ++i)
            x += advance(f, line.text[i]);
    }
    return x;
}

// The column whose left edge is nearest to `x`.
int ConsoleView::columnAt(const ConsoleLine& line, qreal x) const {
    qreal at = 0;
    const auto& runs = line.runs;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const int end =
            r + 1 < runs.size() ? runs[r + 1].start : static_cast<int>(line.text.size());
        const Format& f = m_formats[static_cast<size_t>(runs[r].format)];
        for (int i = runs[r].start; i < end; ++i) {
            const qreal a = advance(f, line.text[i]);
            // A click before the middle of a character lands before it. With two characters of
            // advance 8, x = 3 gives 0, x = 5 gives 1 and x = 13 gives 2.
            if (x < at + a / 2) return i;
            at += a;
        }
    }
    return static_cast<int>(line.text.size());
}

// Text ---------------------------------------------------------------------

QString ConsoleView::plainText(QStringView separator) const {
    return m_lines.text(0, m_lines.length(), separator);
}

void ConsoleView::setPlainText(QStringView text, int format) {
    // The removal event is sent before the clear, so it can carry the old text. The insertion
    // event is sent after the append.
    const bool tell = QAccessible::isActive();
    if (tell && m_lines.length() > 0) {
        QAccessibleTextRemoveEvent removed(this, 0, plainText(u"\n"));
        QAccessible::updateAccessibility(&removed);
    }
    m_lines.clear(format);
    m_lines.append(text, format);
    // The caret goes to the end of the new text, and the view follows the end.
    m_anchor = m_caret = m_lines.length();
    m_followEnd = true;
    if (tell && m_lines.length() > 0) {
        QAccessibleTextInsertEvent inserted(this, 0, plainText(u"\n"));
        QAccessible::updateAccessibility(&inserted);
    }
    changed(0, true);
}

void ConsoleView::replaceSelection(QStringView text, int format) {
    const qsizetype from = selectionStart(), to = selectionEnd();
    const bool tell = QAccessible::isActive();
    if (tell && from != to) {
        QAccessibleTextRemoveEvent removed(this, static_cast<int>(from),
                                           m_lines.text(from, to, u"\n"));
        QAccessible::updateAccessibility(&removed);
    }
    // The base is read before and after the edit. Their difference is how many positions the trim
    // took off the front, and the caret and events are shifted down by it.
    const qsizetype base = m_lines.base();
    const bool atEnd = from == m_lines.length();
    // An empty selection at the end takes the cheaper append path. Every other edit goes through
    // replace.
    const int dropped = atEnd && from == to ? m_lines.append(text, format)
                                            : m_lines.replace(from, to, text, format);
    const qsizetype shift = m_lines.base() - base;
    // The caret goes after the text, which takes a position per character
    // less one per CR LF pair.
    qsizetype taken = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n') --taken;
    // Example: inserting "a\r\nb" at 100 while 20 positions are trimmed gives taken 3 and a caret
    // at 83.
    const qsizetype inserted = from - shift + taken;
    m_anchor = m_caret = std::clamp<qsizetype>(inserted, 0, m_lines.length());
    if (tell && !text.isEmpty()) {
        QString shown = text.toString();
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Tools get the text with CR LF as "\n", which matches the one position the store gives
        // each break.
        QAccessibleTextInsertEvent ev(this, static_cast<int>(std::max<qsizetype>(0, from - shift)),
                                      shown);
        QAccessible::updateAccessibility(&ev);
    }
    changed(dropped, atEnd);
}

void ConsoleView::setFormatOfSelection(const std::function<int(int)>& remap) {
    // While setFormat rewrites runs, it still holds the old indices, so compaction is held off
    // until it returns.
    if (!hasSelection()) return;
    // The remapping asks for format indices: none may be renumbered meanwhile.
    m_holdCompaction = true;
    m_lines.setFormat(selectionStart(), selectionEnd(), remap);
    m_holdCompaction = false;
    changed(0, false);
}

// Marks the view after a change of text: `droppedLines` went at the front,
// `nearEnd` says the change was at the end of the text.
void ConsoleView::changed(int droppedLines, bool nearEnd) {
    // When the view is not following the end, the scroll value drops by the lines removed, so the
    // same text stays at the top. m_settingRange keeps scrollContentsBy from treating this as a
    // scroll by the user.
    if (droppedLines > 0 && !m_followEnd) {
        // The lines in view stay in view.
        m_settingRange = true;
        verticalScrollBar()->setValue(verticalScrollBar()->value() - droppedLines);
        m_settingRange = false;
    }
    m_dirty = true;
    if (!isVisible()) return;
    const int first = firstRow();
    const bool inSight = m_followEnd || !nearEnd ||
                         m_lines.lineCount() - 1 <= first + visibleRows() + droppedLines + 1;
    if (!inSight) {
        verticalScrollBar()->update(); // only the range changes: the frame comes still
    } else if (!m_updateAsked) {
        // One update a frame is enough: the whole view is repainted then.
        m_updateAsked = true;
        viewport()->update();
    }
}

// Selection ----------------------------------------------------------------

void ConsoleView::select(qsizetype anchor, qsizetype caret) {
    // Both ends are clamped to the text. The caret may come before the anchor, and selectionStart
    // and selectionEnd sort them.
    const qsizetype length = m_lines.length();
    m_anchor = std::clamp<qsizetype>(anchor, 0, length);
    m_caret = std::clamp<qsizetype>(caret, 0, length);
    selectionChanged();
}

QString ConsoleView::selectedText() const {
    return m_lines.text(selectionStart(), selectionEnd(), u"\n");
}

void ConsoleView::copy() const {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void ConsoleView::selectionChanged() {
    // The whole viewport is repainted, because the old band and the new band may be on any rows.
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent ev(const_cast<ConsoleView*>(this),
                                         static_cast<int>(selectionStart()),
                                         static_cast<int>(selectionEnd()));
        ev.setCursorPosition(static_cast<int>(m_caret));
        QAccessible::updateAccessibility(&ev);
    }
}

void ConsoleView::moveCaret(qsizetype to, bool extend) {
    to = std::clamp<qsizetype>(to, 0, m_lines.length());
    if (extend)
        m_caret = to;
    else
        m_anchor = m_caret = to;
    ensureCaretVisible();
    selectionChanged();
}

void ConsoleView::ensureCaretVisible() {
    const int line = m_lines.locate(m_caret).first;
    QScrollBar* bar = verticalScrollBar();
    // The range is updated first, because setValue clamps to a range that may not yet cover newly
    // added lines.
    if (m_dirty) updateRange();
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + visibleRows())
        bar->setValue(line - visibleRows() + 1);
}

// Frames and scrolling -----------------------------------------------------

int ConsoleView::visibleRows() const {
    return std::max(1, (viewport()->height() - m_margin) / m_lineHeight);
}

int ConsoleView::firstRow() const {
    // The value is clamped, because the store can have fewer lines than the bar's range still
    // allows.
    return std::clamp(verticalScrollBar()->value(), 0, m_lines.lineCount() - 1);
}

void ConsoleView::prepareFrame() {
    // Nothing is updated while the view is hidden. The range stays dirty until the view is shown
    // or painted.
    m_updateAsked = false; // updates asked for from now on belong to the next frame
    if (!m_dirty || !isVisible()) return;
    updateRange();
}

// Sets the scroll range for the text as it is, follows the end when the view
// showed it, and shows or hides the bars when a range turned empty or not.
void ConsoleView::updateRange() {
    m_dirty = false;
    QScrollBar* bar = verticalScrollBar();
    const int rows = visibleRows();
    const int maximum = std::max(0, m_lines.lineCount() - rows);
    {
        SteadyScrollBar::Hold hold(this);
        m_settingRange = true;
        const int before = bar->value();
        bar->setRange(0, maximum);
        bar->setPageStep(rows);
        // m_settingRange is set during these calls, so scrolls caused by the range do not clear
        // m_followEnd.
        if (m_followEnd) bar->setValue(maximum);
        m_settingRange = false;
        // The viewport is repainted when changing the range moved the value.
        if (bar->value() != before) viewport()->update();
    }
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        qreal widest = 0;
        for (int i = 0; i < m_lines.lineCount(); ++i) {
            const ConsoleLine& line = m_lines.line(i);
            // Line widths are cached, and a line is measured only when its width is -1, after an
            // edit or a font change.
            if (line.width < 0) line.width = widthOf(line, static_cast<int>(line.text.size()));
            widest = std::max(widest, line.width);
        }
        QScrollBar* h = horizontalScrollBar();
        // The range lets the widest line plus both margins scroll fully into view.
        h->setRange(0, std::max(0, static_cast<int>(std::ceil(widest)) + 2 * m_margin -
                                       viewport()->width()));
        h->setPageStep(viewport()->width());
    }
    const bool hasRange = maximum > 0 || horizontalScrollBar()->maximum() > 0;
    if (hasRange != m_barHasRange) {
        m_barHasRange = hasRange;
        // The area's own show-and-hide slot is called directly, and only when one of the ranges
        // has just turned empty or non-empty.
        QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::DirectConnection);
    }
}

void ConsoleView::scrollContentsBy(int, int) {
    // Every scroll repaints the whole viewport instead of moving pixels.
    viewport()->update();
    if (m_settingRange) return;
    // The user scrolled: the view follows new lines again once it shows the end.
    QScrollBar* bar = verticalScrollBar();
    // A scroll by the user starts following the end when it reaches the maximum, and stops
    // following it anywhere else.
    m_followEnd = bar->value() >= bar->maximum();
}

void ConsoleView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void ConsoleView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // changed() does not ask for an update while the view is hidden. Clearing the flag here means
    // the first change after showing can ask for one.
    m_updateAsked = false;
    updateRange();
}

void ConsoleView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // New fonts change every advance and the line height, so the formats are resolved again
        // and the range is marked dirty.
        resolveAll();
        m_dirty = true;
        viewport()->update();
    }
}

// Painting -----------------------------------------------------------------

void ConsoleView::paintEvent(QPaintEvent* event) {
    m_updateAsked = false;
    if (m_dirty) updateRange();
    QPainter p(viewport());
    const QRect area = event->rect();
    // The area is filled first, because the viewport is opaque and is not cleared by Qt.
    p.fillRect(area, palette().brush(QPalette::Base));
    const int first = firstRow();
    const qreal x = m_margin - horizontalScrollBar()->value();
    for (int row = 0;; ++row) {
        const int index = first + row;
        const int top = (first == 0 ? m_margin : 0) + row * m_lineHeight;
        if (index >= m_lines.lineCount() || top > area.bottom()) break;
        // Rows above the area being painted are skipped, and the loop stops below it or after the
        // last line.
        if (top + m_lineHeight <= area.top()) continue;
        const ConsoleLine& line = m_lines.line(index);
        drawLine(p, line, x, top, top + m_ascent);
        if (hasSelection()) drawSelection(p, row, index, top);
    }
}

void ConsoleView::drawLine(QPainter& p, const ConsoleLine& line, qreal x, int, int baseline) const {
    const QColor text = palette().color(QPalette::Text);
    const auto& runs = line.runs;
    const int size = static_cast<int>(line.text.size());
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const int start = runs[r].start;
        const int end = r + 1 < runs.size() ? runs[r + 1].start : size;
        if (end <= start) continue;
        const Format& f = m_formats[static_cast<size_t>(runs[r].format)];
        const QString part = line.text.mid(start, end - start);
        p.setFont(f.font);
        // Each run is drawn as one string, and x moves on by the run's summed advances, so each
        // run starts where widthOf puts it.
        p.setPen(f.color.isValid() ? f.color : text);
        p.drawText(QPointF(x, baseline), part);
        for (QChar c : part)
            x += advance(f, c);
    }
}

// The selected part of a line: highlighted, its text redrawn over it in the
// highlighted text colour. A selection that goes on past the line's end
// covers a space's width there.
void ConsoleView::drawSelection(QPainter& p, int, int index, int top) const {
    const qsizetype lineStart = m_lines.positionOf(index, 0);
    const ConsoleLine& line = m_lines.line(index);
    const qsizetype lineEnd = lineStart + line.text.size();
    const qsizetype s = selectionStart(), e = selectionEnd();
    // The line covers [lineStart, lineEnd], its end included. A selection that only touches the
    // line's end still counts, so a selected break shows.
    if (e < lineStart || s > lineEnd || s == e) return;
    const int c0 = static_cast<int>(std::max<qsizetype>(s, lineStart) - lineStart);
    const int c1 = static_cast<int>(std::min<qsizetype>(e, lineEnd) - lineStart);
    const qreal x0 = m_margin - horizontalScrollBar()->value();
    qreal left = x0 + widthOf(line, c0);
    qreal right = x0 + widthOf(line, c1);
    // Example: a line at positions 10 to 15 with selection 12 to 20 gives columns 2 to 5, plus a
    // space's width of the widget font for the break.
    if (e > lineEnd) right += QFontMetricsF(font()).horizontalAdvance(u' ');
    if (right <= left) return;
    const QRectF band(left, top, right - left, m_lineHeight);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    p.fillRect(band, palette().brush(group, QPalette::Highlight));
    p.save();
    // The whole line is redrawn in the highlighted colour, but the clip keeps the change inside
    // the band.
    p.setClipRect(band);
    const QColor pen = palette().color(group, QPalette::HighlightedText);
    const auto& runs = line.runs;
    qreal x = x0;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const int start = runs[r].start;
        const int end =
            r + 1 < runs.size() ? runs[r + 1].start : static_cast<int>(line.text.size());
        const Format& f = m_formats[static_cast<size_t>(runs[r].format)];
        const QString part = line.text.mid(start, end - start);
        p.setFont(f.font);
        p.setPen(pen);
        p.drawText(QPointF(x, top + m_ascent), part);
        for (QChar c : part)
            x += advance(f, c);
    }
    p.restore();
}

// Input ----------------------------------------------------------------------

QRect ConsoleView::characterRect(qsizetype pos) const {
    const auto [index, column] = m_lines.locate(pos);
    const ConsoleLine& line = m_lines.line(index);
    const int first = firstRow();
    // Lines above the first row get a negative top, measured the same way paintEvent places rows.
    const int top = (first == 0 ? m_margin : 0) + (index - first) * m_lineHeight;
    const qreal x = m_margin - horizontalScrollBar()->value() + widthOf(line, column);
    qreal width = QFontMetricsF(font()).horizontalAdvance(u' ');
    // At a line's end the rectangle is a space wide. Inside the line it is as wide as the
    // character in its run's format.
    if (column < line.text.size()) {
        const int run = static_cast<int>(
            std::upper_bound(line.runs.begin(), line.runs.end(), column,
                             [](int c, const ConsoleRun& r) { return c < r.start; }) -
            line.runs.begin() - 1);
        width = advance(m_formats[static_cast<size_t>(line.runs[run].format)], line.text[column]);
    }
    return QRect(static_cast<int>(x), top, std::max(1, static_cast<int>(std::ceil(width))),
                 m_lineHeight);
}

qsizetype ConsoleView::positionAt(QPoint point) const {
    const int first = firstRow();
    const int top = first == 0 ? m_margin : 0;
    const int row = point.y() < top ? -1 : (point.y() - top) / m_lineHeight;
    const int index = std::clamp(first + row, 0, m_lines.lineCount() - 1);
    if (first + row < 0) return 0;
    // A point below the last line means the end of the text.
    if (first + row >= m_lines.lineCount()) return m_lines.length();
    const ConsoleLine& line = m_lines.line(index);
    const qreal x = point.x() - (m_margin - horizontalScrollBar()->value());
    return m_lines.positionOf(index, columnAt(line, x));
}

void ConsoleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // With Shift, only the caret moves, which extends the selection from the old anchor.
    const qsizetype at = positionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier)
        m_caret = at;
    else
        m_anchor = m_caret = at;
    m_dragging = true;
    selectionChanged();
}

void ConsoleView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    QScrollBar* bar = verticalScrollBar();
    // Dragging above or below the viewport scrolls one line for each move event.
    if (at.y() < 0) bar->setValue(bar->value() - 1);
    if (at.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    m_caret = positionAt(at);
    selectionChanged();
}

void ConsoleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    // Where the platform has a selection clipboard, the finished drag selection is also copied
    // there.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const qsizetype at = positionAt(event->position().toPoint());
    const auto [index, column] = m_lines.locate(at);
    const QString& text = m_lines.line(index).text;
    // Word characters are letters, digits and '_'. Example: on "foo_bar baz", a click at column 5
    // selects columns 0 to 7.
    int s = column, e = column;
    while (s > 0 && isWordChar(text[s - 1]))
        --s;
    while (e < text.size() && isWordChar(text[e]))
        ++e;
    // A click on a non-word character selects that one character. A click at the end of the line
    // selects nothing.
    if (s == e && e < text.size()) ++e; // not a word: the character itself
    m_anchor = m_lines.positionOf(index, s);
    m_caret = m_lines.positionOf(index, e);
    m_dragging = false;
    selectionChanged();
}

void ConsoleView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The labels are looked up in QWidgetTextControl's translation context, the same one Qt's text
    // widgets use.
    QAction* copyAction = menu.addAction(QApplication::translate("QWidgetTextControl", "&Copy"));
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction* all = menu.addAction(QApplication::translate("QWidgetTextControl", "Select All"));
    all->setEnabled(m_lines.length() > 0);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copyAction)
        copy();
    else if (chosen == all)
        select(0, m_lines.length());
}

void ConsoleView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The band changes between the inactive and the active highlight, so a view with a selection
    // is repainted.
    if (hasSelection()) viewport()->update();
}

// Long: one table of keys: copying, selecting all, caret moves with and
// without Shift, and (read-only) scrolling with the unshifted moves.
void ConsoleView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        select(0, m_lines.length());
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Plain copies of the caret's line and column: a lambda below takes the
    // column, and structured bindings cannot be captured before C++20's
    // later compilers.
    const auto located = m_lines.locate(m_caret);
    const auto line = located.first;
    const auto column = located.second;
    const qsizetype lineStart = m_lines.positionOf(line, 0);
    const qsizetype lineEnd = lineStart + m_lines.line(line).text.size();
    const int page = visibleRows();
    struct Move {
        QKeySequence::StandardKey move, extend;
        qsizetype to;
    };
    // The target line keeps the caret's column, clamped by positionOf to that line's length.
    auto lineTo = [&](int n) {
        n = std::clamp(n, 0, m_lines.lineCount() - 1);
        return m_lines.positionOf(n, column);
    };
    // Every target is worked out before the key is matched. Targets past either end are clamped
    // later by moveCaret.
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, m_caret + 1},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, m_caret - 1},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, lineTo(line + 1)},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, lineTo(line - 1)},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, lineTo(line + page)},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, lineTo(line - page)},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, lineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, lineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 0},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, m_lines.length()},
    };
    for (const Move& m : moves) {
        // The Shift variants move the caret even in a read-only view, so text can be selected from
        // the keyboard.
        if (event == m.extend) {
            moveCaret(m.to, true);
            return;
        }
        if (event != m.move) continue;
        if (!m_readOnly) {
            moveCaret(m.to, false);
            return;
        }
        // Read-only: the keys scroll the view, as in a text view without a caret.
        switch (m.move) {
        case QKeySequence::MoveToNextLine:
            bar->triggerAction(QScrollBar::SliderSingleStepAdd);
            break;
        case QKeySequence::MoveToPreviousLine:
            bar->triggerAction(QScrollBar::SliderSingleStepSub);
            break;
        case QKeySequence::MoveToNextPage: bar->triggerAction(QScrollBar::SliderPageStepAdd); break;
        case QKeySequence::MoveToPreviousPage:
            bar->triggerAction(QScrollBar::SliderPageStepSub);
            break;
        case QKeySequence::MoveToStartOfDocument:
            bar->triggerAction(QScrollBar::SliderToMinimum);
            break;
        case QKeySequence::MoveToEndOfDocument:
            bar->triggerAction(QScrollBar::SliderToMaximum);
            break;
        default: break;
        }
        return;
    }
    if (!m_readOnly) {
        const QString typed = event->text();
        // Without a selection, the anchor moves one position away, so one character or break is
        // removed. Deleting a break joins two lines. At either end of the text the clamp leaves
        // nothing to remove.
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            if (!hasSelection())
                m_anchor = event->key() == Qt::Key_Backspace ? m_caret - 1 : m_caret + 1;
            m_anchor = std::clamp<qsizetype>(m_anchor, 0, m_lines.length());
            replaceSelection(u"", m_lines.formatAt(selectionStart()));
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter inserts a break in the format of the text where it goes.
            replaceSelection(u"\n", m_lines.formatAt(selectionStart()));
            return;
        }
        if (!typed.isEmpty() && typed[0].isPrint()) {
            // Typed text takes the format of the character before it, so it continues that
            // character's colour. At position 0 it takes the format of the first character.
            replaceSelection(typed, m_lines.formatAt(std::max<qsizetype>(0, selectionStart() - 1)));
            return;
        }
    }
    // Keys that are not handled are ignored, so they can reach the parent.
    event->ignore();
}

} // namespace winapi
