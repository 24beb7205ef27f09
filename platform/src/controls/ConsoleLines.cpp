/*
 * Holds the console text as a deque of lines, each with its text, its runs sorted by column, and
 * its start: an absolute position that still counts what was trimmed off the front. append and
 * replace split new text at breaks, keep the character count m_chars in step, fix the starts, and
 * then trim to the bounds. They return the number of lines dropped so the caller can shift its
 * scroll position. Lookups add m_base to a position and binary-search the starts; trim keeps
 * m_base equal to the first line's start. Runs are added through pushRun, which merges a new run
 * into a neighbour that has the same format.
 */
#include "controls/ConsoleLines.h"

#include <algorithm>

namespace winapi {

namespace {

using Runs = QVarLengthArray<ConsoleRun, 1>;

bool isBreak(char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// The length of the break at `i` of `text` (0: none there).
qsizetype breakAt(QStringView text, qsizetype i) {
    // `i` must be inside `text`; a CR followed by LF is one break of length 2.
    const char16_t c = text[i].unicode();
    if (!isBreak(c)) return 0;
    return c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

// Adds a run starting at `start`, merged with the last one when the format
// is the same, replacing it when it starts there too.
void pushRun(Runs& runs, int start, int format) {
    // A run that starts where the last one starts replaces it, then merges backwards. Example:
    // runs {0:A, 5:B} and pushRun(5, A) give {0:A, 5:A}, and then {0:A}.
    if (!runs.isEmpty() && runs.back().start == start) {
        runs.back().format = format;
        if (runs.size() > 1 && runs[runs.size() - 2].format == format) runs.removeLast();
        return;
    }
    if (!runs.isEmpty() && runs.back().format == format) return;
    runs.append(ConsoleRun{start, format});
}

void appendText(ConsoleLine& line, QStringView text, int format) {
    if (text.isEmpty()) return;
    // The run starts at the old end of the text. Setting width to -1 makes the view measure the
    // line again.
    pushRun(line.runs, static_cast<int>(line.text.size()), format);
    line.text.append(text);
    line.width = -1;
}

// The index of the run holding column `column`.
qsizetype runAt(const Runs& runs, int column) {
    // upper_bound finds the first run that starts after `column`, and the run before it holds the
    // column. With runs at 0, 4 and 9, column 4 gives index 1. A result below 0 is clamped to run
    // 0.
    auto it = std::upper_bound(runs.begin(), runs.end(), column,
                               [](int c, const ConsoleRun& r) { return c < r.start; });
    return std::max<qsizetype>(0, (it - runs.begin()) - 1);
}

// Cuts `line` at `column`, returning what follows (with its runs).
ConsoleLine cutAt(ConsoleLine& line, int column) {
    ConsoleLine tail;
    tail.text = line.text.mid(column);
    // Clearing is needed because a new line starts with a default run at 0, and the tail's runs
    // must come only from `line`.
    tail.runs.clear();
    const qsizetype first = runAt(line.runs, column);
    for (qsizetype i = first; i < line.runs.size(); ++i)
        pushRun(tail.runs, std::max(0, line.runs[i].start - column), line.runs[i].format);
    line.text.truncate(column);
    // Runs at or after the cut go, but the run at 0 stays, so the head keeps a format even when it
    // becomes empty.
    while (line.runs.size() > 1 && line.runs.back().start >= column)
        line.runs.removeLast();
    line.width = -1;
    return tail;
}

void join(ConsoleLine& line, const ConsoleLine& tail) {
    if (tail.text.isEmpty()) return;
    // An empty line takes on the tail's formats rather than keeping its own run at 0.
    if (line.text.isEmpty()) line.runs.clear();
    const int offset = static_cast<int>(line.text.size());
    for (const ConsoleRun& r : tail.runs)
        pushRun(line.runs, offset + r.start, r.format);
    line.text.append(tail.text);
    line.width = -1;
}

} // namespace

ConsoleLines::ConsoleLines(int maxLines, qsizetype maxChars)
    : m_maxLines(std::max(1, maxLines)), m_maxChars(std::max<qsizetype>(1, maxChars)) {
    // Bounds below 1 are raised to 1. clear leaves one empty line, and the store keeps at least
    // one line from then on.
    clear(0);
}

int ConsoleLines::breaksIn(QStringView text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype b = breakAt(text, i);
        if (b == 0) continue;
        ++n;
        // Skipping the rest of a break counts CR LF once, so "a\r\nb\nc" holds 2 breaks.
        i += b - 1;
    }
    return n;
}

std::pair<int, int> ConsoleLines::locate(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, length()) + m_base;
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), pos,
                               [](qsizetype p, const ConsoleLine& l) { return p < l.start; });
    const int line = static_cast<int>(it - m_lines.begin()) - 1;
    const ConsoleLine& l = m_lines[static_cast<size_t>(line)];
    // The column is capped at the line's length, so a position on a break maps to the end of the
    // line before it.
    return {line, static_cast<int>(std::min(pos - l.start, l.text.size()))};
}

qsizetype ConsoleLines::positionOf(int line, int column) const {
    line = std::clamp(line, 0, lineCount() - 1);
    const ConsoleLine& l = m_lines[static_cast<size_t>(line)];
    return l.start - m_base + std::clamp<qsizetype>(column, 0, l.text.size());
}

void ConsoleLines::clear(int format) {
    m_lines.clear();
    m_lines.emplace_back();
    m_lines.back().runs[0].format = format;
    m_chars = 0;
    m_base = 0;
}

int ConsoleLines::append(QStringView text, int format) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype b = breakAt(text, i);
        if (b == 0) continue;
        appendText(m_lines.back(), text.mid(from, i - from), format);
        m_chars += i - from;
        const ConsoleLine& last = m_lines.back();
        ConsoleLine next;
        next.runs[0].format = format;
        // The new line starts one position after the last character of the previous line, since
        // every break takes one position, even CR LF.
        next.start = last.start + last.text.size() + 1;
        m_lines.push_back(std::move(next));
        i += b - 1;
        from = i + 1;
    }
    appendText(m_lines.back(), text.mid(from), format);
    m_chars += text.size() - from;
    return trim();
}

int ConsoleLines::replace(qsizetype from, qsizetype to, QStringView text, int format) {
    if (to < from) std::swap(from, to);
    // When both ends are at or past the end, the call is the same as an append.
    if (from >= length() && to >= length()) return append(text, format);
    const auto [la, ca] = locate(from);
    const auto [lb, cb] = locate(to);
    // The tail is cut from the last line first, so that line's text is now [0, cb). The counts
    // below subtract exactly the removed positions.
    ConsoleLine tail = cutAt(m_lines[static_cast<size_t>(lb)], cb);
    ConsoleLine& first = m_lines[static_cast<size_t>(la)];
    if (la != lb) {
        for (int i = la + 1; i <= lb; ++i)
            m_chars -= m_lines[static_cast<size_t>(i)].text.size();
        m_chars -= first.text.size() - ca;
        cutAt(first, ca);
        m_lines.erase(m_lines.begin() + la + 1, m_lines.begin() + lb + 1);
    } else {
        // Example: lines "abc" and "def" with [2,5) replaced by "X" give a tail "ef" and a head
        // "ab". The new text makes "abXef", and 6 characters become 5.
        m_chars -= cb - ca;
        cutAt(first, ca);
    }
    // The new text goes after the first line's head, the tail after it.
    int at = la;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype b = breakAt(text, i);
        if (b == 0) continue;
        appendText(m_lines[static_cast<size_t>(at)], text.mid(start, i - start), format);
        m_chars += i - start;
        ConsoleLine next;
        next.runs[0].format = format;
        m_lines.insert(m_lines.begin() + at + 1, std::move(next));
        ++at;
        i += b - 1;
        start = i + 1;
    }
    appendText(m_lines[static_cast<size_t>(at)], text.mid(start), format);
    m_chars += text.size() - start;
    join(m_lines[static_cast<size_t>(at)], tail);
    // Lines inserted above start with start 0, and the lines after them have moved, so starts are
    // rebuilt from `la`.
    renumberFrom(la);
    return trim();
}

void ConsoleLines::setFormat(qsizetype from, qsizetype to, const std::function<int(int)>& remap) {
    if (to < from) std::swap(from, to);
    const auto [la, ca] = locate(from);
    const auto [lb, cb] = locate(to);
    for (int i = la; i <= lb; ++i) {
        ConsoleLine& line = m_lines[static_cast<size_t>(i)];
        const int c0 = i == la ? ca : 0;
        const int c1 = i == lb ? cb : static_cast<int>(line.text.size());
        // A line where the range ends at column 0, or starts at the line's end, keeps its runs.
        if (c0 >= c1) continue;
        Runs out;
        const auto size = static_cast<int>(line.text.size());
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            const int s = line.runs[r].start;
            const int e = r + 1 < line.runs.size() ? line.runs[r + 1].start : size;
            const int f = line.runs[r].format;
            if (e <= c0 || s >= c1) {
                pushRun(out, s, f);
                continue;
            }
            if (s < c0) pushRun(out, s, f);
            // An overlapping run splits into a part before, a remapped middle and a part after.
            // Example: run 0:A on "hello", with [1,3) remapped A to B, gives {0:A, 1:B, 3:A}.
            pushRun(out, std::max(s, c0), remap(f));
            if (e > c1) pushRun(out, c1, f);
        }
        line.runs = out;
    }
}

int ConsoleLines::formatAt(qsizetype pos) const {
    const auto [l, c] = locate(pos);
    const ConsoleLine& line = m_lines[static_cast<size_t>(l)];
    // At a line's end the column equals the text size, and runAt picks the line's last run.
    return line.runs[runAt(line.runs, c)].format;
}

QString ConsoleLines::text(qsizetype from, qsizetype to, QStringView separator) const {
    if (to < from) std::swap(from, to);
    const auto [la, ca] = locate(from);
    const auto [lb, cb] = locate(to);
    QString out;
    // Example: lines "ab" and "cd", with text(1, 4, "\n"), give "b\nc". Position 2 is the break.
    if (la == lb) return m_lines[static_cast<size_t>(la)].text.mid(ca, cb - ca);
    out.reserve(to - from + (lb - la) * separator.size());
    out += QStringView(m_lines[static_cast<size_t>(la)].text).mid(ca);
    for (int i = la + 1; i < lb; ++i) {
        out += separator;
        out += m_lines[static_cast<size_t>(i)].text;
    }
    out += separator;
    out += QStringView(m_lines[static_cast<size_t>(lb)].text).left(cb);
    return out;
}

void ConsoleLines::remapFormats(const std::function<int(int)>& remap) {
    for (ConsoleLine& line : m_lines)
        for (ConsoleRun& r : line.runs)
            r.format = remap(r.format);
}

void ConsoleLines::forEachFormat(const std::function<void(int)>& visit) const {
    for (const ConsoleLine& line : m_lines)
        for (const ConsoleRun& r : line.runs)
            visit(r.format);
}

// Drops the oldest lines beyond the bounds, and the beginning of a single
// line longer than the character bound.
int ConsoleLines::trim() {
    int dropped = 0;
    // The condition compares length() with maxChars. At least one line is kept, however long it
    // is.
    while (m_lines.size() > 1 &&
           (lineCount() > m_maxLines || m_chars + lineCount() - 1 > m_maxChars)) {
        m_chars -= m_lines.front().text.size();
        m_lines.pop_front();
        ++dropped;
    }
    // The new first line's start becomes the base, so positions count from 0 again.
    if (dropped) m_base = m_lines.front().start;
    ConsoleLine& only = m_lines.front();
    if (m_lines.size() == 1 && only.text.size() > m_maxChars) {
        const int cut = static_cast<int>(only.text.size() - m_maxChars);
        ConsoleLine rest = cutAt(only, cut);
        // Example: maxChars 5 and a single line "abcdefgh" keep "defgh", and both start and base
        // grow by 3. This cut does not add to the count of dropped lines.
        rest.start = only.start + cut;
        only = std::move(rest);
        m_chars -= cut;
        m_base = only.start;
    }
    return dropped;
}

void ConsoleLines::renumberFrom(int line) {
    for (size_t i = static_cast<size_t>(std::max(1, line)); i < m_lines.size(); ++i)
        m_lines[i].start = m_lines[i - 1].start + m_lines[i - 1].text.size() + 1;
}

} // namespace winapi
