// The widget of the console control: shows a ConsoleLines store in a
// non-wrapping, vertically scrolling area, one row per line.
//
// Changes to the text are cheap: they only mark the view. Once a frame,
// just before its window paints, the view sets its scroll range, follows
// the end when it was showing the end, and repaints; a paint draws only the
// rows in sight, with widths from a table of advances kept per format. The
// user selects with the mouse (drag, double-click for a word) and the keys
// (arrows, Home, End, Page Up/Down, with Shift to extend; Ctrl+A), copies
// with Ctrl+C, Ctrl+Insert or the context menu, and scrolls with the wheel,
// the bar and the keys.
#pragma once

#include "controls/ConsoleLines.h"
#include "core/HostWidget.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <array>
#include <unordered_map>
#include <vector>

namespace winapi {

class ConsoleView : public QAbstractScrollArea, public FrameClient {
  public:
    // Bounds of the store: far above what the program keeps (it empties the
    // console past 2,000 lines), so only a caller that never empties it meets
    // them.
    static constexpr int kMaxLines = 20000;
    static constexpr qsizetype kMaxChars = 4 * 1024 * 1024;

    explicit ConsoleView(QWidget* parent);
    ~ConsoleView() override;

    const ConsoleLines& lines() const { return m_lines; }

    // Formats: index 0 is the widget's own font and colour. A format equal
    // to one already known gets that one's index.
    int formatIndex(const QTextCharFormat& format);
    const QTextCharFormat& format(int index) const {
        return m_formats[static_cast<size_t>(index)].format;
    }
    // Grows when indices given before are no longer valid (the table was
    // compacted): ask for them again.
    int formatGeneration() const { return m_formatGeneration; }
    // Changes every known format with `change` (a format for the whole text).
    void changeAllFormats(const std::function<QTextCharFormat(const QTextCharFormat&)>& change);

    // The text as a whole, lines joined by `separator`.
    QString plainText(QStringView separator) const;
    void setPlainText(QStringView text, int format);
    // Replaces the selection with `text` in `format`; the caret goes after it.
    void replaceSelection(QStringView text, int format);
    // Gives the selected text the formats `remap` makes of its formats.
    void setFormatOfSelection(const std::function<int(int)>& remap);

    qsizetype anchor() const { return m_anchor; }
    qsizetype caret() const { return m_caret; }
    qsizetype selectionStart() const { return std::min(m_anchor, m_caret); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_caret); }
    bool hasSelection() const { return m_anchor != m_caret; }
    void select(qsizetype anchor, qsizetype caret);
    QString selectedText() const; // lines joined by '\n'
    void copy() const;

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The view was showing the end of the text (it follows the end then).
    bool followsEnd() const { return m_followEnd; }
    int lineHeight() const { return m_lineHeight; }
    // Where the character at `pos` is drawn, and the position nearest to a
    // point (viewport coordinates).
    QRect characterRect(qsizetype pos) const;
    qsizetype positionAt(QPoint viewportPoint) const;

    // Brings scroll range, following and repaint up to date at once
    // (normally done once a frame).
    void prepareFrame() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    struct Format {
        QTextCharFormat format;
        QFont font;
        QColor color; // invalid: the palette's text colour
        std::array<float, 128> ascii{};
        mutable std::unordered_map<char16_t, float> others;
    };
    void resolve(Format& f) const;
    void resolveAll();
    void compactFormats();
    float advance(const Format& f, QChar c) const;
    qreal widthOf(const ConsoleLine& line, int upTo) const;
    int columnAt(const ConsoleLine& line, qreal x) const;
    int visibleRows() const;
    int firstRow() const;
    void changed(int droppedLines, bool nearEnd);
    void updateRange();
    void moveCaret(qsizetype to, bool extend);
    void ensureCaretVisible();
    void selectionChanged();
    void drawLine(QPainter& p, const ConsoleLine& line, qreal x, int top, int baseline) const;
    void drawSelection(QPainter& p, int row, int lineIndex, int top) const;
    void accessibleTextChanged();

    ConsoleLines m_lines{kMaxLines, kMaxChars};
    static constexpr size_t kMaxFormats = 1024;
    std::vector<Format> m_formats;
    int m_formatGeneration = 0;
    bool m_holdCompaction = false;
    qsizetype m_anchor = 0, m_caret = 0;
    bool m_readOnly = false;
    bool m_followEnd = true;    // the view shows the end of the text
    bool m_dirty = false;       // the text changed since the last frame
    bool m_updateAsked = false; // a repaint for changes of the text is on its way
    bool m_settingRange = false;
    bool m_dragging = false;
    bool m_barHasRange = false;
    int m_lineHeight = 14;
    int m_ascent = 11;
    int m_margin = 2;
};

} // namespace winapi
