// The RICHEDIT console: insertion at the selection in the format set last,
// line breaks and colour runs, line count, replacing everything, following
// the end, selection and copying, and the default character format; and the
// line store under it with its bounds.
#include <gtest/gtest.h>

#include <richedit.h>

#include "ControlsTestSupport.h"
#include "controls/ConsoleLines.h"
#include "controls/ConsoleView.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace controlstest;

namespace {

constexpr DWORD kConsoleStyle =
    WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY;

class ConsoleTest : public testing::Test {
  protected:
    NotifyRecorder parent;
    HWND console = nullptr;

    void SetUp() override {
        console = CreateWindowExW(0, u"RICHEDIT", u"RichEdit", kConsoleStyle, 20, 150, 530, 140,
                                  parent.hwnd, nullptr, nullptr, nullptr);
        ASSERT_NE(console, nullptr);
        ShowWindow(console, SW_SHOW);
    }

    void insert(const char16_t* line) {
        SendMessageW(console, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line));
    }
    LRESULT lines() { return SendMessageW(console, EM_GETLINECOUNT, 0, 0); }
    // What SetConsoleColor hands the console: the default record with a colour.
    void setColor(COLORREF color) {
        CHARFORMATW cf{};
        cf.cbSize = sizeof cf;
        SendMessageW(console, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
        cf.dwEffects = 0;
        cf.crTextColor = color;
        SendMessageW(console, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    }
    winapi::ConsoleView* view() { return dynamic_cast<winapi::ConsoleView*>(widgetOf(console)); }
    // The colour of the character at `pos`, read back through the control.
    COLORREF colorAt(int pos) {
        SendMessageW(console, EM_SETSEL, pos, pos + 1);
        CHARFORMATW cf{};
        cf.cbSize = sizeof cf;
        SendMessageW(console, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return (cf.dwEffects & CFE_AUTOCOLOR) ? 0xFFFFFFFF : cf.crTextColor;
    }
    QColor colorOfLine(int n) {
        const winapi::ConsoleLines& l = view()->lines();
        return view()->format(l.line(n).runs[0].format).foreground().color();
    }
    QScrollBar* bar() { return view()->verticalScrollBar(); }
};

} // namespace

TEST_F(ConsoleTest, CreatedAsReadOnlyNonWrappingTextArea) {
    auto* edit = view();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(text(console), u"RichEdit"); // the window name is its first text
    EXPECT_EQ(parent.seen.size(), 0u);
}

TEST_F(ConsoleTest, InsertionsAfterEmptyingReadInOrder) {
    SetWindowTextW(console, u"ComPort ERROR!!");
    SetWindowTextW(console, u"");
    EXPECT_EQ(text(console), u"");
    EXPECT_EQ(lines(), 1);
    insert(u"$GPGGA,1*00\r\n");
    EXPECT_EQ(text(console), u"$GPGGA,1*00\r\n"); // that line alone
    EXPECT_EQ(lines(), 2);
    insert(u"$GPRMC,2*00\r\n");
    insert(u"$PSRF\r\n...OK\r\n");
    EXPECT_EQ(text(console), u"$GPGGA,1*00\r\n$GPRMC,2*00\r\n$PSRF\r\n...OK\r\n");
    EXPECT_EQ(lines(), 5);
}

TEST_F(ConsoleTest, EachInsertionTakesTheColourSetBeforeIt) {
    SetWindowTextW(console, u"");
    const COLORREF red = 0x0000FF, black = 0x000000, green = 0x00FF00;
    setColor(red);
    insert(u"bad\r\n");
    setColor(black);
    insert(u"good\r\n");
    setColor(green);
    insert(u"fast\r\n");
    setColor(red); // set last, but nothing inserted after it
    EXPECT_EQ(colorOfLine(0), QColor(255, 0, 0));
    EXPECT_EQ(colorOfLine(1), QColor(0, 0, 0));
    EXPECT_EQ(colorOfLine(2), QColor(0, 255, 0));

    // Read back through the control: select the first line.
    SendMessageW(console, EM_SETSEL, 0, 3);
    CHARFORMATW cf{};
    cf.cbSize = sizeof cf;
    SendMessageW(console, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    EXPECT_EQ(cf.crTextColor, red);
    EXPECT_FALSE(cf.dwEffects & CFE_AUTOCOLOR);
}

TEST_F(ConsoleTest, DefaultFormatCarriesTheCharacterHeight) {
    CHARFORMATW cf{};
    cf.cbSize = 92;
    EXPECT_NE(SendMessageW(console, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)),
              0);
    EXPECT_EQ(cf.cbSize, 92u);
    EXPECT_EQ(cf.yHeight, 12 * 15); // the 12-pixel font in twips
    EXPECT_TRUE(cf.dwMask & CFM_SIZE);
    EXPECT_TRUE(cf.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(std::u16string(cf.szFaceName), u"System");

    // The height given back keeps the font size of inserted text.
    setColor(0x0000FF);
    insert(u"x\r\n");
    text(console);
    const winapi::ConsoleLines& l = view()->lines();
    EXPECT_EQ(view()->format(l.line(0).runs.back().format).intProperty(QTextFormat::FontPixelSize),
              12);

    // A record of the wrong size is refused and left alone.
    CHARFORMATW small{};
    small.cbSize = 60;
    EXPECT_EQ(
        SendMessageW(console, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&small)),
        0);
    EXPECT_EQ(small.yHeight, 0);
    EXPECT_EQ(
        SendMessageW(console, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&small)),
        0);
}

TEST_F(ConsoleTest, LineCountGrowsPastTheEmptyingThreshold) {
    SetWindowTextW(console, u"");
    for (int i = 0; i < 2001; ++i) {
        setColor(i % 2 ? 0x0000FF : 0);
        insert(u"$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n");
    }
    EXPECT_EQ(lines(), 2002);
    SetWindowTextW(console, u"");
    insert(u"last\r\n");
    EXPECT_EQ(lines(), 2);
    EXPECT_EQ(text(console), u"last\r\n");
}

TEST_F(ConsoleTest, AppendedTextIsCountedAtOnceAndAMovedCaretIsRespected) {
    SetWindowTextW(console, u"");
    insert(u"a\r\n");
    insert(u"b\r\n");
    EXPECT_EQ(lines(), 3); // counted at once

    // The operator put the caret at the start: the next line goes there.
    SendMessageW(console, EM_SETSEL, 0, 0);
    insert(u"c\r\n");
    EXPECT_EQ(text(console), u"c\r\na\r\nb\r\n");
    EXPECT_EQ(lines(), 4);
}

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
    std::map<QObject*, int> paints;
};

} // namespace

// A console that has scrolled far keeps the same scroll bar picture line after
// line (thumb at its smallest, at the end): its bar is not repainted for each
// line while the text is. Scrolling back to the start repaints it.
TEST_F(ConsoleTest, ScrollBarRepaintsOnlyWhenItLooksDifferent) {
    auto* edit = view();
    for (int i = 0; i < 500; ++i)
        insert(u"$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n");
    // The bar's first appearance is painted in two frames, the second held
    // back by the pacing for up to 140 ms.
    testsupport::pumpMessages(600);
    QScrollBar* bar = edit->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    PaintCounter counter;
    bar->installEventFilter(&counter);
    edit->viewport()->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        insert(u"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
        testsupport::pumpMessages(250);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GE(counter.paints[edit->viewport()], 1);
    EXPECT_EQ(counter.paints[bar], 0);

    bar->setValue(0);
    testsupport::pumpMessages(250);
    EXPECT_GE(counter.paints[bar], 1);
    bar->removeEventFilter(&counter);
    edit->viewport()->removeEventFilter(&counter);
}

// The console is emptied whenever it is full, for as long as the program
// runs: each clear must give back what the text before it took, also for a
// caller that runs no message loop between lines (as the fuzzer does, with
// the window hidden). Measured as the heap in use after many fill-and-clear
// cycles of coloured lines, garbled bytes among them, against the same after
// a warm-up.
#ifdef __GLIBC__
TEST_F(ConsoleTest, FillingAndClearingManyTimesKeepsTheHeapFlat) {
    ShowWindow(console, SW_HIDE);
    auto cycle = [&] {
        SetWindowTextW(console, u"");
        for (int i = 0; i < 20; ++i) {
            setColor(i % 3 ? 0x0000FF : 0x008000);
            insert(i % 7 ? u"$GNGSV,3,1,12,01,40,083,46,02,17,308,41*75\r\n"
                         : u"$GP\xFF83\xFFC1\xFFFE,garbled\r\n");
        }
        DWORD start = 0, end = 0; // the control's own reading puts the lines in
        SendMessageW(console, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        SetWindowTextW(console, u"");
    };
    for (int n = 0; n < 300; ++n)
        cycle();
    size_t warm = mallinfo2().uordblks;
    for (int n = 0; n < 5000; ++n)
        cycle();
    size_t after = mallinfo2().uordblks;
    // A leak of 16 bytes a clear shows; what stays is a few kB of noise.
    EXPECT_LT(after, warm + 80 * 1024) << "heap in use " << warm << " -> " << after;
}
#endif

// How inserted text becomes lines: each kind of break, text split across
// insertions, and a line left open at the end.
TEST_F(ConsoleTest, LineBreaksAndPartialLines) {
    struct Case {
        const char* name;
        std::vector<const char16_t*> inserts;
        const char16_t* text; // as WM_GETTEXT gives it
        LRESULT lines;
    };
    const Case cases[] = {
        {"CR LF", {u"a\r\nb\r\n"}, u"a\r\nb\r\n", 3},
        {"lone CR", {u"a\rb\r"}, u"a\r\nb\r\n", 3},
        {"lone LF", {u"a\nb\n"}, u"a\r\nb\r\n", 3},
        {"mixed", {u"a\n\rb\r\r\nc"}, u"a\r\n\r\nb\r\n\r\nc", 5},
        {"paragraph separator", {u"a\u2029b"}, u"a\r\nb", 2},
        {"partial lines",
         {u"$GPG", u"GA,1", u"*00\r\n$GP", u"RMC\r\n"},
         u"$GPGGA,1*00\r\n$GPRMC\r\n",
         3},
        {"open last line", {u"a\r\n", u"b"}, u"a\r\nb", 2},
        {"empty lines", {u"\r\n", u"\r\n"}, u"\r\n\r\n", 3},
        {"nothing", {u""}, u"", 1},
    };
    for (const Case& c : cases) {
        SetWindowTextW(console, u"");
        for (const char16_t* part : c.inserts)
            insert(part);
        EXPECT_EQ(text(console), c.text) << c.name;
        EXPECT_EQ(lines(), c.lines) << c.name;
        EXPECT_EQ(view()->lines().length(),
                  static_cast<qsizetype>(std::u16string(c.text).size()) - (c.lines - 1))
            << c.name; // positions: one per break
    }
}

// Colour runs within and across lines, read back per character; clearing
// leaves one empty line that takes the colour set last.
TEST_F(ConsoleTest, ColourRunsAndClearing) {
    const COLORREF red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    SetWindowTextW(console, u"");
    setColor(red);
    insert(u"ab");
    setColor(green);
    insert(u"cd\r\nef");
    setColor(blue);
    insert(u"g\r\n");
    // "abcd" "efg" "": positions 0-3, break 4, 5-7, break 8.
    const std::pair<int, COLORREF> expected[] = {{0, red},   {1, red},   {2, green}, {3, green},
                                                 {5, green}, {6, green}, {7, blue}};
    for (auto [pos, color] : expected)
        EXPECT_EQ(colorAt(pos), color) << "at " << pos;
    EXPECT_EQ(view()->lines().line(0).runs.size(), 2);
    EXPECT_EQ(view()->lines().line(1).runs.size(), 2);

    // Recolouring a selection splits the runs it cuts.
    SendMessageW(console, EM_SETSEL, 1, 6);
    CHARFORMATW cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = blue;
    SendMessageW(console, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    for (auto [pos, color] : std::vector<std::pair<int, COLORREF>>{
             {0, red}, {1, blue}, {3, blue}, {5, blue}, {6, green}, {7, blue}})
        EXPECT_EQ(colorAt(pos), color) << "recoloured, at " << pos;
    EXPECT_EQ(text(console), u"abcd\r\nefg\r\n");

    SendMessageW(console, EM_SETSEL, 9, 9);
    setColor(green);
    SetWindowTextW(console, u"");
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(text(console), u"");
    insert(u"x");
    EXPECT_EQ(colorAt(0), green);
}

// The view follows new lines while it shows the end; scrolled back by the
// user it stays where it is (lines arriving meanwhile) and follows again
// once scrolled to the end.
TEST_F(ConsoleTest, FollowsTheEndOnlyWhileShowingIt) {
    SetWindowTextW(console, u"");
    auto fill = [&](int n) {
        for (int i = 0; i < n; ++i)
            insert(u"$GPGSV,3,1,12,01,40,083,46*75\r\n");
        testsupport::pumpMessages(250); // a frame passes
    };
    fill(50);
    ASSERT_GT(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(view()->followsEnd());

    bar()->setValue(10); // the user scrolls back
    fill(20);
    EXPECT_EQ(bar()->value(), 10);
    EXPECT_FALSE(view()->followsEnd());
    EXPECT_EQ(bar()->maximum(), 71 - (bar()->pageStep()));

    bar()->setValue(bar()->maximum()); // and to the end again
    fill(20);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(bar()->maximum(), 91 - bar()->pageStep());

    // Emptying shows the end again, wherever the view was.
    bar()->setValue(0);
    SetWindowTextW(console, u"");
    fill(30);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

// What is selected, by code, keyboard or mouse, is copied exactly: lines
// joined by a line feed, partial first and last lines.
TEST_F(ConsoleTest, SelectionCopiesExactlyTheSelectedText) {
    SetWindowTextW(console, u"");
    insert(u"$GPGGA,1*00\r\n$GPRMC,2*00\r\n$PSRF\r\n");
    testsupport::pumpMessages(150);
    QClipboard* clipboard = QApplication::clipboard();
    winapi::ConsoleView* v = view();
    v->setFocus();
    auto copyKeys = [&](Qt::KeyboardModifiers mods, int key) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(v, &press);
        testsupport::pumpMessages(); // keys reach the control as messages
    };
    struct Case {
        int start, end;
        const char16_t* copied;
    };
    const Case cases[] = {
        {0, 3, u"$GP"},
        {7, 16, u"1*00\n$GPR"},
        {12, 12, nullptr}, // nothing selected: the clipboard keeps what it had
        {0, -1, u"$GPGGA,1*00\n$GPRMC,2*00\n$PSRF\n"},
        {23, 29, u"\n$PSRF"},
    };
    for (const Case& c : cases) {
        clipboard->setText(QStringLiteral("before"));
        SendMessageW(console, EM_SETSEL, c.start, c.end);
        copyKeys(Qt::ControlModifier, Qt::Key_C);
        EXPECT_EQ(clipboard->text().toStdU16String(), c.copied ? c.copied : u"before")
            << c.start << "-" << c.end;
    }

    // Select all, then extend a selection with Shift and the arrow keys.
    copyKeys(Qt::ControlModifier, Qt::Key_A);
    copyKeys(Qt::ControlModifier, Qt::Key_Insert);
    EXPECT_EQ(clipboard->text(), QStringLiteral("$GPGGA,1*00\n$GPRMC,2*00\n$PSRF\n"));
    SendMessageW(console, EM_SETSEL, 2, 2);
    copyKeys(Qt::ShiftModifier, Qt::Key_Down);
    copyKeys(Qt::ShiftModifier, Qt::Key_Right);
    copyKeys(Qt::ControlModifier, Qt::Key_C);
    EXPECT_EQ(clipboard->text(), QStringLiteral("PGGA,1*00\n$GP"));
    DWORD start = 0, end = 0;
    SendMessageW(console, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 15u);

    // A drag from the start of the first line into the second.
    QWidget* port = v->viewport();
    const int row = v->lineHeight();
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, port->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &e);
    };
    mouse(QEvent::MouseButtonPress, QPoint(1, 2 + row / 2), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(1, 2 + row + row / 2), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(1, 2 + row + row / 2), Qt::NoButton);
    copyKeys(Qt::ControlModifier, Qt::Key_C);
    EXPECT_EQ(clipboard->text(), QStringLiteral("$GPGGA,1*00\n"));
}

// The store's bounds: the oldest lines go past the line or character bound,
// a single line too long loses its beginning, and positions move with them.
TEST(ConsoleLines, KeepsWithinItsBounds) {
    struct Case {
        const char* name;
        std::vector<const char16_t*> appends;
        int maxLines;
        qsizetype maxChars;
        std::u16string text; // lines joined by '|'
        qsizetype base;
    };
    const Case cases[] = {
        {"within", {u"ab\n", u"cd\n"}, 3, 100, u"ab|cd|", 0},
        {"line bound", {u"ab\n", u"cd\n", u"ef\n"}, 3, 100, u"cd|ef|", 3},
        {"character bound", {u"abcd\n", u"efgh\n", u"ij"}, 10, 8, u"efgh|ij", 5},
        {"one long line", {u"abcdefghij", u"klm"}, 10, 5, u"ijklm", 8},
    };
    for (const Case& c : cases) {
        winapi::ConsoleLines lines(c.maxLines, c.maxChars);
        int dropped = 0;
        for (const char16_t* a : c.appends)
            dropped += lines.append(QStringView(a), 0);
        EXPECT_EQ(lines.text(0, lines.length(), u"|").toStdU16String(), c.text) << c.name;
        EXPECT_EQ(lines.base(), c.base) << c.name;
        EXPECT_LE(lines.lineCount(), c.maxLines) << c.name;
        EXPECT_LE(lines.length(), c.maxChars) << c.name;
        EXPECT_EQ(lines.positionOf(lines.lineCount() - 1, 0),
                  lines.length() - lines.line(lines.lineCount() - 1).text.size())
            << c.name;
    }
}

// Replacing inside the text joins and splits lines and keeps the colour runs
// on either side.
TEST(ConsoleLines, ReplaceJoinsAndSplitsLines) {
    winapi::ConsoleLines lines(100, 1000);
    lines.append(u"abc\n", 1);
    lines.append(u"def\n", 2);
    lines.append(u"ghi", 3);
    lines.replace(2, 9, u"X\nY", 4); // "ab" + "X" | "Y" + "hi"
    EXPECT_EQ(lines.text(0, lines.length(), u"|"), QStringLiteral("abX|Yhi"));
    EXPECT_EQ(lines.lineCount(), 2);
    const int formats[] = {1, 1, 4, -1, 4, 3, 3};
    for (int pos = 0; pos < 7; ++pos)
        if (formats[pos] >= 0) {
            EXPECT_EQ(lines.formatAt(pos), formats[pos]) << pos;
        }
    lines.replace(0, lines.length(), u"", 5);
    EXPECT_EQ(lines.lineCount(), 1);
    EXPECT_EQ(lines.length(), 0);
}
