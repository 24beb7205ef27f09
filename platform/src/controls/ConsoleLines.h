// The console's text: a bounded list of lines, each with its colour runs.
//
// Positions count the characters of the lines and one for each break
// between two lines, as a text cursor counts them. Text is broken into lines
// where a text cursor breaks it: CR LF, a lone CR or LF, and the Unicode
// paragraph and frame separators. A run is where a format (an index the
// owner gives meaning to) starts in its line; a line always has one run at
// 0, also when empty (the format of text typed there).
//
// The store keeps at most `maxLines` lines and `maxChars` characters: beyond
// either, the oldest lines go (of a single line too long, its beginning),
// and `base()` grows by the positions they took.
#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <deque>
#include <functional>
#include <utility>

namespace winapi {

struct ConsoleRun {
    int start;
    int format;
};

struct ConsoleLine {
    QString text;
    QVarLengthArray<ConsoleRun, 1> runs{ConsoleRun{0, 0}};
    qsizetype start = 0;      // position of its first character, plus the store's base
    mutable qreal width = -1; // in pixels, kept by the view; -1: not measured yet
};

class ConsoleLines {
  public:
    ConsoleLines(int maxLines, qsizetype maxChars);

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    const ConsoleLine& line(int i) const { return m_lines[static_cast<size_t>(i)]; }
    // The positions in the store: characters plus breaks.
    qsizetype length() const { return m_chars + lineCount() - 1; }
    // Positions dropped at the front since the store was made or cleared.
    qsizetype base() const { return m_base; }

    // Line and column of position `pos` (clamped to the text).
    std::pair<int, int> locate(qsizetype pos) const;
    qsizetype positionOf(int line, int column) const;

    // Empties the store; the one empty line left has `format`.
    void clear(int format);
    // Appends `text` in `format` at the end. Returns the lines dropped at the
    // front to stay within the bounds.
    int append(QStringView text, int format);
    // Replaces positions [from, to) with `text` in `format`. Returns the
    // lines dropped at the front.
    int replace(qsizetype from, qsizetype to, QStringView text, int format);
    // Gives the characters in [from, to) the format `remap` makes of theirs.
    void setFormat(qsizetype from, qsizetype to, const std::function<int(int)>& remap);
    // The format of the character at `pos` (at a line's end: its last run's).
    int formatAt(qsizetype pos) const;
    // The text of [from, to), lines joined by `separator`.
    QString text(qsizetype from, qsizetype to, QStringView separator) const;

    // Replaces every format with what `remap` makes of it.
    void remapFormats(const std::function<int(int)>& remap);
    // Calls `visit` with every format in use.
    void forEachFormat(const std::function<void(int)>& visit) const;

    // How many breaks `text` holds as the store counts them.
    static int breaksIn(QStringView text);

  private:
    int trim();
    void renumberFrom(int line);

    std::deque<ConsoleLine> m_lines;
    qsizetype m_chars = 0;
    qsizetype m_base = 0;
    int m_maxLines;
    qsizetype m_maxChars;
};

} // namespace winapi
